#include "tests/support/hard_fits.h"

#include <cmath>

#include "core/shared_state.h"
#include "engine/models.h"
#include "fit/fit_loop.h"
#include "fit/fit_run.h"
#include "fit/copy_back.h"
#include "fit/fit_state.h"
#include "fit/parameter_vector.h"
#include "tests/support/synthetic_fit.h"
#include "tests/support/shared_fit.h"

namespace kv {

const std::vector<HardFit>& HardFits()
{
    static const std::vector<HardFit> fits = {
        {"ideal", 0, 0.3, {{1, 4000}}, {}, 2, {1}},
        {"monomer-dimer, K strong", 2, 0.03, {{1, 4000}, {3, 4.0}}, {}, 4, {1, 3}},
        {"monomer-dimer, K weak", 2, 0.05, {{1, 4000}, {3, 2.0}}, {}, 1, {1, 3}},
        {"monomer-dimer, K very weak", 2, 0.3, {{1, 4000}, {3, -3.0}}, {}, 3, {1, 3}},
        {"monomer-Nmer, N fitted", 2, 0.3, {{1, 4000}, {3, 0.0}}, {2}, 2, {3}},
        {"monomer-dimer-tetramer, tetramer weak", 3, 0.2, {{1, 4000}, {3, 0.0}, {5, -2.0}}, {}, 2, {1, 3, 5}},
        // Its bracketing of ln K2 upward under the second criterion steps from
        // 8.73, inside, to 62.5, where the model overflows, past the
        // profile's crossing at 9.21.
        {"monomer-dimer-tetramer, tetramer weak, noisy", 3, 0.2, {{1, 4000}, {3, 0.0}, {5, -2.0}}, {}, 4, {5}, 0.02},
        {"incompetent N-mer, K weak", 5, 0.3, {{1, 4000}, {3, 0.0}, {4, 0.2}}, {}, 5, {3, 4}},
        {"incompetent N-mer, K very weak", 5, 0.3, {{1, 4000}, {3, -2.0}, {4, 0.1}}, {}, 6, {1, 3, 4}},
        {"incompetent monomer, K weak", 4, 0.3, {{1, 4000}, {3, 0.5}, {4, 0.2}}, {}, 7, {1, 3, 4}},
        {"isodesmic", 9, 0.1, {{1, 4000}, {2, 0.0}}, {}, 22, {1, 2}, 0.002},
        {"isodesmic, larger molar mass", 9, 0.1, {{1, 8000}, {2, -1.0}}, {}, 23, {1, 2}, 0.004},
        // Noise as in real cells: the profile of MWA runs flat, close to the
        // criterion, down to about 150, as K c -> 1 (ln Ki near 8). Only MWA
        // is compared: beyond ln Ki = 1 or so the refits put K c = 1 inside
        // the cell, between two points, and the profile of ln Ki is a row of
        // spikes, one where that pole passes a point, whose heights the
        // refits reach only roughly (1.28 and 1.42 times the best chi-square
        // at 7.973 from two starts). The search's lower limits of ln Ki are
        // the profile's (-0.8000 and -0.5481); its upper ones, 7.9642 and
        // 8.0648, are not its first crossings (8.591 and 7.905): at 7.9645
        // its refits end at 1.38 times the best chi-square, where the profile
        // reaches 1.26, and under the second criterion its bisection ends on
        // the far side of the first spike.
        // Near the pole the refits stalled short of the valley floor: the
        // derivative rule's error grows like (1 - K c1)^-3 and outweighs the
        // gradient (at MWA 339.6 one set's ln c derivative came out -0.132
        // where chi-square's own difference gives +0.055), the damping ran
        // up to its ceiling and the refit ended 1.03 to 1.19 times the best
        // chi-square depending on its start, so the search and the
        // reference both crossed on such stalls (near 330 and 350). The fit
        // loop now goes on there with derivative steps ten times as short
        // (fit/fit_loop.h), and the profile stays level at 1.032 down to
        // 123; below, the refits from every start meet spikes where the
        // pole passes a point (2.37 times the best chi-square at 118.0,
        // between 1.032 at 123.0 and 1.034 at 113.0). The search and the
        // reference both cross on the first one: MWA lower 113.97 and
        // 114.53 (reference 120.40 and 122.06).
        {"isodesmic, flat valley", 9, 0.1, {{1, 4000}, {2, 0.1}}, {}, 22, {1}, 0.01},
        {"nonideal, B weak", 1, 0.3, {{1, 4000}, {2, 2e-6}}, {}, 10, {1, 2}},
        {"A + B <> AB, K moderate", 6, 0.3, {{1, 12000}, {2, 4000}, {3, 0.5}}, {}, 17, {1, 2, 3}, 0.002},
        {"A + B <> AB, K weak", 6, 0.3, {{1, 12000}, {2, 4000}, {3, -1.0}}, {}, 18, {1, 2, 3}, 0.002},
        {"A + B <> AB + B <> AB2", 7, 0.3, {{1, 12000}, {2, 4000}, {3, 1.0}, {4, 0.5}}, {}, 31, {3, 4}, 0.002},
        // Over ln K2 from 1.44 to 3.2 its profile lies in a second basin
        // (buoyant masses near 6800 and 5600, ln K1 near 3.5: a strong
        // complex of lighter components) below the best fit's.
        {"A + B <> AB, AB2, AB3", 8, 0.3, {{1, 12000}, {2, 4000}, {3, 1.0}, {4, 0.5}, {5, 0.2}}, {}, 32, {3, 4, 5}, 0.002},
        {"heterogeneous n-mer", 10, 0.3, {{1, 12000}, {2, 4000}, {4, 0.5}, {5, 0.8}}, {}, 33, {5}, 0.002},
        // Noise as in real cells, ln K 0.8: the profile of ln Ki ends inside
        // the criterion where K c reaches 1 (the model cannot be computed
        // beyond); the search's side ends there, not found.
        // Its LnKi profile upward met the same stalls (refits between 6.5
        // and 9.3 depending on the start). With the fit loop going on there
        // with shorter derivative steps, the reference's path stays level
        // at 1.0013 to 1.0015 times the best chi-square up to 10.355, where
        // the model's wall ends it, and its crossing (10.368) lies in the
        // jump of its last step; the search: not found. Below MWA 135 the
        // reference's path of MWA is a row of spikes between refits that
        // stay inside both criteria (1.0042 times the best chi-square at
        // 106.2, 1.0014 at 93.9; 1.46 at 83.4, 2.63 at 71.4), and the
        // search gave MWA lower 108.79 under the first criterion. The
        // spikes are refits that do not follow the profile: searched
        // without derivatives, it lies at 1.0013 times the best chi-square
        // at the search's 108.1, and under the criteria by more than a
        // quarter of their margins at the reference's first values past
        // them, MWA's and LnKi's: both sides not found, in both.
        {"isodesmic, flat valley, noise 0.012", 9, 0.05, {{1, 4000}, {2, 0.8}}, {}, 41, {1, 2}, 0.012},
        // Alpha's profile stays at 1.29 times the best chi-square up to 1,
        // where the incompetent material's share alpha / (1 - alpha) passes
        // its pole, and jumps to 1.2E+5 beyond: the bisection once narrowed
        // down to that jump and reported 0.99998 as a limit.
        {"incompetent monomer, alpha near 1", 4, 0.3, {{1, 4000}, {3, -1.0}, {4, 0.947}}, {}, 42, {4}, 0.03},
        // Noise as in real cells, K strong: a fit of several basins. A and B
        // play the same part in the model, so each molar mass's profile
        // passes, over a barrier inside the criterion, into the basin where
        // they trade places; upward it passes the first crossing (MWA 15640
        // and 15569) and then an island inside the criterion (15918 to
        // 16005, a species of negative molar mass at e^-132 fitting the last
        // points); ln K1's profile climbs over a barrier (2.3 times the best
        // chi-square near -4.2) into a level basin where the complex is gone.
        // The search that believed the first trial it refitted outside, and
        // stepped from trial to trial inside over a barrier, gave ln K1
        // lower not found (profile: -3.1803 and -2.5765), MWA lower 7281
        // under the second criterion (1552), MWB upper 16044 under the first
        // (15640, the bisection narrowed down into the island) and 8266
        // under the second (15569, a trial refitted outside in a basin above
        // the profile's, before the profile's was found, ended it).
        {"A + B <> AB, K strong, noise 0.01", 6, 0.3, {{1, 12000}, {2, 4000}, {3, 3.0}}, {}, 48, {1, 2, 3}, 0.01},
        // The same with another draw of the noise: the bracketing of ln K1
        // downward steps from -0.80 to -10.98, both inside (1.075 and 1.116
        // times the best chi-square), over a barrier that passes both
        // criteria (profile: -3.4744 and -3.1130); the first step's middle,
        // -5.89, lies inside at 1.35 and the barrier's top is climbed to.
        // Upward, MWA's profile passes the criterion at 15672 (2.3 times
        // the best chi-square at 15729) and comes back inside beyond it, in
        // another basin (MWB 6630 for 2920): a walk's step from 15606 to
        // 15841, both inside, stepped over that barrier and the search
        // reported 16010, the crossing beyond.
        {"A + B <> AB, K strong, noise 0.01, another draw", 6, 0.3, {{1, 12000}, {2, 4000}, {3, 3.0}}, {}, 49, {1, 2, 3}, 0.01},
        // A weaker constant: MWB's profile upward passes from the best fit's
        // basin into the one where A and B trade places (near MWB 7200-8100
        // ln K runs off to 30, and back) without passing the criterion
        // (profile: 14292 and 14143). The bracketing steps from 6566 to
        // 8508 and 12549, inside, over a rise that the refits from the best
        // fit's side follow past the criterion near 10000 (1.39 and more);
        // followed back from 12549 that value lies inside (1.01). Downward,
        // MWA's bisection meets trials outside near 5000 refitted in a basin
        // above the profile's (1.43 and more), which the trials beyond them
        // do not reach but the bisection's inside end does (1.01; profile:
        // 2792.4 and 2972.7).
        {"A + B <> AB, K 1, noise 0.01", 6, 0.3, {{1, 12000}, {2, 4000}, {3, 1.0}}, {}, 50, {1, 2}, 0.01},
        // Masses close together: A and B trade places (a minimum as deep as
        // the best fit's at MWA = 6451, the best MWB) near MWA 6980, where ln
        // K runs off to 15 and back; the refits from the best fit's side
        // follow ln K's run-off instead (to 365 at MWA 4558, 1.6 times the
        // best chi-square), and the search reported MWA lower 4140 and 4912
        // (profile: 1609.0 and 1788.0), MWB upper 9045 under the second
        // criterion (13006) and ln K1 lower not found (-3.2694). Upward, the
        // profile of MWA passes a narrow peak (1.57 at 13691) between 13612
        // and 13750 and falls back inside beyond (1.005 at 14005): a walk's
        // step from 13611.6, just inside, to 14015.7, lower, went over it (in
        // MWB's search: the two masses' profiles are one) and both searches
        // reported 14130 (13612).
        {"A + B <> AB, masses 8000 and 6000", 6, 0.3, {{1, 8000}, {2, 6000}, {3, 3.0}}, {}, 64, {1, 2, 3}, 0.01},
        // Downward under the second criterion the profile of MWA passes from
        // a basin where one set's A and B have traded places (1.04 at 2423)
        // into the one where every set's have (1.006 at 2730), which only a
        // refit from the traded best fit reaches: the search followed the
        // first and reported 1761.5 (profile: 1509.8).
        {"A + B <> AB, K strong, noise 0.01, a third draw", 6, 0.3, {{1, 12000}, {2, 4000}, {3, 3.0}}, {}, 47, {1}, 0.01},
        // Upward, MWA's profile crosses at 14861 on the way up a narrow peak
        // (1.53 times the best chi-square at 14877) and falls back inside
        // beyond it (1.0 at 14988, MWB negative). A walk's step from 14847
        // (1.286) to 14906 (1.336) went over the peak, rising at both ends
        // but less than the line through the step before (1.42, outside),
        // and the search reported 15027.6.
        {"A + B <> AB, masses 8000 and 7000, K 4", 6, 0.3, {{1, 8000}, {2, 7000}, {3, 4.0}}, {}, 75, {1}, 0.01},
        // Noise 0.012, masses close together, K 2: the fit is not at its lowest
        // minimum (ln K1 near -5, the complex gone, masses near 5000 and 12700:
        // 0.66 % lower; the log says so). Downward under the first criterion,
        // the profile of MWA (and of MWB: the same profile, A and B traded) lies
        // in a basin of ln K1 near -2.3 and the other mass near 12240 (1.340
        // times the best chi-square at 1767.2, passing 1.3868 at 1645.3), next
        // to the continuation's basin (ln K1 -1.28, the other mass 11846: 1.3868
        // at 1767.2). The starts from the best fit reach that basin's masses and
        // constant (the other mass x4 ends at 12242, ln K1 -2.31) but not its
        // reference concentrations (two scans' A runs off: 2.8 times the best
        // chi-square), so the walk reported 1767.2; the continuation's solution
        // moved as they move the best fit reaches it. Downward under the second
        // criterion, the profile of ln K1 climbs over a barrier within the best
        // fit's basin (1.256 at -2.2, passing 1.2087 at -2.0356) and falls back
        // inside beyond it (1.104 at -2.90): a step from -0.509 (1.076) to
        // -2.899 (1.104) rises by 13 % of the margin over the barrier, and the
        // walk reported not found, until a step at whose end the profile
        // falls steeply (its tangent there passes the criterion half a unit
        // back) was halved to look.
        {"A + B <> AB, masses 7000 and 6000, K 2, noise 0.012", 6, 0.3, {{1, 7000}, {2, 6000}, {3, 2.0}}, {}, 168,
         {1, 2, 3}, 0.012},
        // The best fit has next to no AB (ln K1 -15.1) and AB2 at K1 K2 = e^1.09.
        // Upward, MWB's profile follows that basin as ln K1 climbs to 20 and
        // ln K2 falls (1.43 times the best chi-square at 6237); from about 5500
        // on, a basin in which AB2 is gone (ln K1 near 1.2, ln K2 near -3.5)
        // forks from it and stays inside (1.104 at 6188), crossing the first
        // criterion at 7829.7. Where the two part, the last value's solution
        // with ln K2 moved down reaches the second; where the first passes the
        // criterion, no start does, and the walk reported 6188.1 (under the
        // second criterion, which it passes sooner, 7238.5: the wider limit).
        {"A + B <> AB2, a basin forking", 7, 0.3, {{1, 12000}, {2, 4000}, {3, 1.5}, {4, 0.5}}, {}, 3171, {2}, 0.006},
    };
    return fits;
}

Array<double> FitHardFit(const HardFit& f)
{
    ResetSharedState();
    InitConstants();
    ResetFitState();
    Array<double> truth =
        BuildSyntheticFit({.model = f.model, .numSets = f.sets, .pointsPerSet = f.points, .linkPairs = f.linked}).truth;
    const int S = gNumSets, b = S * gParPerSet;
    // A linked pair is one cell at two speeds: one loading.
    for (int k = 1; k <= S; ++k) truth(S + k) = std::log(f.c0 * (1 + 0.5 * ((f.linked ? (k - 1) / 2 : k - 1) % 4)));
    for (const auto& [k, v] : f.globals) truth(b + k) = v;
    for (const int k : f.freed) gIA(b + k) = 1;
    SyntheticNoise noise(f.seed);
    // Model 1 reads each point's own signal: its scans are the fixed point
    // y = f(y), reached by iterating from the scans of the plan.
    FitProblem problem = FitProblemFromSharedState(f.model);
    for (int i = 1; i <= gNumPoints; ++i) {
        double y = ModelValue(problem, i, truth);
        for (int it = 0; f.model == 1 && it < 60; ++it) {
            problem.y(i) = y;
            y = ModelValue(problem, i, truth);
        }
        gY(i) = y + f.noise * noise.Normal();
    }
    gA = truth;
    for (int l = 1; l <= gMA; ++l) {
        if (gIA(l) != 0) gA(l) = l <= b ? truth(l) + 0.003 : truth(l) != 0.0 ? truth(l) * 1.04 : 0.02;
    }
    // The fit command's loop and its bound, which it goes on past while
    // chi-square still falls; a fit that runs a parameter off stops there and
    // is marked as not converged, as the command marks it.
    int iterations = 0;
    gFitRunning = true;
    MrqState lm;
    const FitProblem fitted = FitProblemFromSharedState(ActiveFitModel());
    FitTrail trail = FitCommandTrail(fitted);
    const FitLoopEnd end =
        FitData(fitted, gA, gChiSq, gCovar, lm, iterations, kMaxFitIterations, AtLimit::Finish, &trail);
    gCovarSingular = lm.covarSingular;
    gFitRunning = false;
    KeepSharedFitAsLast(iterations > 0 && !gCovarSingular, end == FitLoopEnd::Converged);
    return truth;
}

ConfidenceChoices CheckedChoices(const HardFit& f, bool sameDegrees)
{
    const std::vector<std::string> names = GlobalParamNames(f.model);
    ConfidenceChoices choices;
    choices.sameDegreesRatio = sameDegrees;
    for (const int k : f.checked) {
        choices.ticked[static_cast<std::size_t>(k - 1)] = true;
        choices.names[static_cast<std::size_t>(k - 1)] = names[static_cast<std::size_t>(k - 1)];
    }
    return choices;
}

}  // namespace kv
