// The peer solver of fitbench: the same synthetic fit state (points, model,
// starting parameters, free flags) solved by another least-squares library,
// for a side-by-side time. Only where the library was found at build time.
#pragma once

#include <string>
#include <vector>

namespace fitbench {

struct PeerResult {
    bool ran = false;      // false: no peer built, or it cannot solve this model
    std::string name;      // "ceres"
    double seconds = 0.0;  // the solve alone
    double chisq = 0.0;    // residual sum of squares at its solution
    int iterations = 0;
    std::vector<double> a;  // its solution, 1..gMA at [1..], [0] unused
};

// Solves the fit state now in the shared state (gA as the start) without
// changing it, on `threads` threads where the peer can use them.
PeerResult SolveWithPeer(int threads);

}  // namespace fitbench
