// Without Ceres: no peer.
#include "bench/peer.h"

#ifndef KV_HAVE_CERES
namespace fitbench {
PeerResult SolveWithPeer(int) { return {}; }
}  // namespace fitbench
#endif
