// The walk along the profile that finds one confidence limit (the rule is at the top of fit/confidence.h).
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include "core/checked.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/hooks.h"
#include "core/shared_state.h"
#include "engine/levenberg_marquardt.h"
#include "engine/models.h"
#include "engine/simplex_search.h"
#include "fit/confidence.h"
#include "fit/confidence_searches.h"
#include "fit/fit_loop.h"
#include "fit/parameter_vector.h"

namespace kv {

namespace {

const char* SideOf(int dir) { return dir > 0 ? "upper" : "lower"; }

// Every value is written with FormatForDisplay, as the report writes it.
std::string At(double x) { return FormatForDisplay(x); }

// How far the chi-square at `a` moves, as a share of itself, when every parameter moves by kChiNudge of its value
// (the larger of two such moves; 0 where it cannot be computed). So small a move changes a faithfully computed
// chi-square only in its last digits; where the model's terms all but cancel, their rounding moves it.
constexpr double kChiNudge = 1e-13;

double ChiScatter(const Array<double>& a, const std::function<double(const Array<double>&)>& chiAt)
{
    try {
        const double chi = chiAt(a);
        double scatter = 0.0;
        // Every parameter up and down by turns, then the other way round.
        for (const double first : {1.0, -1.0}) {
            Array<double> nudged = a;
            double sign = first;
            for (long l = a.lbound(); l <= a.ubound(); ++l) {
                nudged(l) = a(l) * (1.0 + sign * kChiNudge);
                sign = -sign;
            }
            const double moved = std::fabs(chiAt(nudged) - chi) / chi;
            if (!std::isfinite(moved)) return 0.0;
            scatter = std::max(scatter, moved);
        }
        return scatter;
    } catch (const RuntimeError&) {
        return 0.0;  // no measure, no evidence
    }
}

// A constant's share of the model shrinks geometrically with its logarithm, by e per unit, and so does the distance
// of the profile to its level where the constant's terms fade: the profile's rise over the rest of the way (the
// integral of its last rate) where each of the last `steps` rises along `walked` (x, chi-square; at least steps + 1
// points) rose less per unit of x than the one before, by a factor within kPaceDecay of e per unit between the
// steps' middles; infinity where the profile does not rise so.
double RestAtPace(const std::vector<std::pair<double, double>>& walked, std::size_t steps, double paceDecay)
{
    constexpr double kNone = std::numeric_limits<double>::infinity();
    if (steps < 2 || walked.size() < steps + 1) return kNone;
    double slowest = kNone, rate = 0.0, middle = 0.0;
    for (std::size_t i = walked.size() - steps; i < walked.size(); ++i) {
        const auto& [x0, chi0] = walked[i - 1];
        const auto& [x1, chi1] = walked[i];
        const double r = (chi1 - chi0) / std::fabs(x1 - x0), m = 0.5 * (x0 + x1);
        if (i > walked.size() - steps) {
            if (!(r > 0.0 && r < rate)) return kNone;
            const double decay = std::log(rate / r) / std::fabs(m - middle);
            if (!(decay >= paceDecay && decay * paceDecay <= 1.0)) return kNone;
            slowest = std::min(slowest, decay);
        }
        rate = r;
        middle = m;
    }
    return rate / slowest;
}

// The walk of one side (dir +1 upper, -1 lower) of parameter p (an index in fit.a) on its own copy of the fit,
// which holds the best fit on entry: the rule at the top of fit/confidence.h.
class ProfileWalk : WalkRules {
public:
    ProfileWalk(SearchFit fit, double chisqMin, double ratio, int p, int dir, const RefitFn& refit,
                RefitsAhead* ahead);
    LimitResult Run();
    long refits() const { return refits_; }
    const std::optional<Trial>& below() const { return below_; }
    long refitsBeforeBisection() const { return refitsBeforeBisection_ >= 0 ? refitsBeforeBisection_ : refits_; }

private:
    struct Point {
        double x = 0.0, chi = 0.0;
        Array<double> a;
        // The lowest refit lies apart from the last point's solution (both converged), or from the continued
        // refit's and lower by kBasinGain of the margin.
        bool changedBasin = false;
        bool probed = false;  // refitted from every start
        bool converged = true;  // its lowest refit
        std::vector<Array<double>> others;  // the lowest refits at x in other basins, which the next point follows
    };
    enum class RefitEnd { Done, Halted, Failed, Exhausted };
    struct Made {
        RefitEnd end;
        double chi = 0.0;
        Array<double> solution;
        std::string why;  // of a failed refit
        // False for one that did not converge (given up at its iteration limit or short of its goal, counted where
        // its chi-square tells): it stopped somewhere along its valley, in no basin of its own to follow or step into.
        bool converged = true;
        int ran = 0;  // the iterations a failed refit ran (none where it could not be computed)
    };
    // A refit from `from` at x.
    Made RefitFrom(const Array<double>& from, double x, double goal);
    // Which free global parameters tell basins apart: a copy that refits on other threads may read.
    struct Basins {
        long first = 0;
        int p = 0;
        std::vector<char> free, isLn;
        bool Apart(const Array<double>& a, const Array<double>& b) const;
    };
    Basins basins_;
    // x refitted from `from`'s solutions (and `other`'s) and, by `probe`, from the other starts: the lowest
    // (Failed: none converged, `why` says why, of the start at x that ran longest). Where every continuation fails,
    // from the other starts whatever `probe` says. OnLongStep is WhereNeeded on a step the walk may still halve: not
    // where the continuation rose by more than the step may (the walk halves that step and looks again from nearer).
    enum class Probe { Always, WhereNeeded, OnLongStep, Never };
    RefitEnd Refit(double x, const Point& from, Point& out, std::string& why, Probe probe,
                   const Point* other = nullptr);
    std::vector<Array<double>> OtherStarts();
    // A refit from `from` with the held value x, towards `goal`; the refits from `starts` made on idle threads
    // meanwhile (in place of those queued before, but for those queued again), where none was made before.
    RefitStart Held(const Array<double>& from, double x, double goal,
                    std::function<bool(const Array<double>& a, double chi)> giveUp = {}) const;
    void Ahead(std::vector<RefitStart> starts);
    // `base` with each other free constant moved and each other free molar mass scaled, one at a time.
    std::vector<Array<double>> Spread(const Array<double>& base) const;
    // `a` with set ds's reference concentrations of A and B traded, scaled so that each species' signal stays.
    Array<double> TradedSet(const Array<double>& a, int ds) const;
    bool Apart(const Array<double>& a, const Array<double>& b) const { return basins_.Apart(a, b); }
    bool Outside(double chi) const { return chi > chisqMin_ * ratio_; }
    // How far a step may rise to a refit's chi-square and stand: inside, kStepChange of the margin; through the
    // criterion, kCrossRise. A longer step's rise halves it.
    double MayRise(double chi) const { return (Outside(chi) ? kCrossRise : kStepChange) * margin_; }
    // The profile's slope at a point (per unit of the held value): chi-square's rate along the held value as the
    // other free parameters follow it, to first order, from the point's solution (the Gauss-Newton model's profile:
    // the rate along the held value alone is not, where they are tied to it); none where the solution is not a
    // minimum of the others by the stop rule's test, or it cannot be computed.
    std::optional<double> SlopeAt(const Point& pt);
    // Whether the profile's tangent at either end of the step from `a` to `b` (both inside) passes the criterion
    // before the other end: the profile turned between them, and may have passed the criterion there.
    bool TurnsBetween(const Point& a, const Point& b);
    double ChiAt(const Array<double>& v) const;
    // The lowest chi-square SimplexSearch finds from `a` with the held value as it is (`a` receives its point).
    double SearchWithoutDerivatives(Array<double>& a) const;
    double MinStep(double x) const { return kRelativeTolerance * std::max(std::fabs(x), scale_); }

    SearchFit fit_;
    Array<double> best_;
    double chisqMin_, ratio_, margin_;
    int p_, dir_;
    RefitFn refit_;
    RefitsAhead* ahead_;
    std::vector<Array<double>> starts_;
    bool tradable_ = false;  // A and B trade where the model allows
    bool lnConstant_ = false;  // the value walked is a constant's logarithm
    double scale_ = 0.0, firstStep_ = 0.0;
    double end_ = 0.0;  // the last value of the range of numbers on this side
    double probedChi_ = 0.0;  // of the last point inside refitted from every start
    Array<double> probedA_;   // its solution
    // The value of the step halved, whose continuation idle threads make while the step's is made (none: NaN), and
    // the refits guessed so, queued after every other while this value is refitted.
    double spareX_ = std::numeric_limits<double>::quiet_NaN();
    std::vector<RefitStart> maybe_;
    std::map<RefitKey, Made> made_;
    long refits_ = 0, iterations_ = 0, refitsBeforeBisection_ = -1;
    // The value whose failed refits `why` last named, and the most iterations one of them ran.
    double whyX_ = std::numeric_limits<double>::quiet_NaN();
    int whyRan_ = 0;
    std::optional<Trial> below_;
};

}  // namespace

ProfileWalk::ProfileWalk(SearchFit fit, double chisqMin, double ratio, int p, int dir, const RefitFn& refit,
                         RefitsAhead* ahead)
    : fit_(std::move(fit)),
      best_(fit_.a),
      chisqMin_(chisqMin),
      ratio_(ratio),
      margin_((ratio - 1.0) * chisqMin),
      p_(p),
      dir_(dir),
      refit_(refit),
      ahead_(ahead)
{
    fit_.problem.ia(p) = 0;
    probedChi_ = chisqMin;
    probedA_ = best_;
    const std::vector<std::string> names = GlobalParamNames(fit_.problem.model);
    basins_.first = fit_.problem.numSets * fit_.problem.parPerSet + 1;
    basins_.p = p;
    for (std::size_t k = 0; k < names.size(); ++k) {
        const long l = basins_.first + static_cast<long>(k);
        basins_.free.push_back(l <= best_.ubound() && l <= fit_.problem.ma && fit_.problem.ia(l) != 0);
        basins_.isLn.push_back(names[k].rfind("Ln", 0) == 0);
    }
    starts_ = OtherStarts();
    // The range of numbers: a constant's logarithm as far as the constant's square is a normal number (so far the
    // model's products of the constant keep their digits), any other value (and a logarithm fitted beyond that) to
    // 1e300.
    const std::size_t k = static_cast<std::size_t>(p - basins_.first);
    double range = 0.5 * (dir > 0 ? std::log(std::numeric_limits<double>::max())
                                  : -std::log(std::numeric_limits<double>::min()));
    lnConstant_ = p >= basins_.first && k < basins_.isLn.size() && basins_.isLn[k];
    if (!lnConstant_ || !(dir * best_(p) < range)) range = 1e300;
    end_ = dir * range;
    // The profile near the best value is the parabola of the fit's covariance: it passes the criterion about
    // sqrt(margin * covar(p, p)) away. The first step is a quarter of that; where the covariance tells nothing,
    // 0.3 % of the value.
    double reach = 0.0;
    if (fit_.covar.ubound(1) >= p && fit_.covar.ubound(2) >= p) {
        const double c = fit_.covar(p, p);
        if (std::isfinite(c) && c > 0.0) reach = std::sqrt(margin_ * c);
    }
    if (!(std::isfinite(reach) && reach > 0.0)) reach = 0.012 * std::max(std::fabs(best_(p)), 1e-3);
    scale_ = std::max(std::fabs(best_(p)), reach);
    // The covariance of some fits overstates the reach many times over.
    firstStep_ = std::min(reach / 4.0, kFirstStep * std::max(std::fabs(best_(p)), 1.0));
    if (ahead_) ahead_->Start(fit_);
}

double ProfileWalk::ChiAt(const Array<double>& v) const
{
    const FitProblem& pr = fit_.problem;
    double chi = 0.0;
    for (long i = 1; i <= pr.numPoints; ++i) {
        const double d = pr.y(i) - ModelValue(pr, i, v);
        chi += d * d;
    }
    return chi;
}

double ProfileWalk::SearchWithoutDerivatives(Array<double>& a) const
{
    std::vector<long> free;
    for (long l = 1; l <= fit_.problem.ma && l <= a.ubound(); ++l)
        if (fit_.problem.ia(l) != 0) free.push_back(l);
    const long most = kSimplexPointValues / std::max(static_cast<long>(fit_.problem.numPoints), 1L);
    const int evaluations =
        static_cast<int>(std::min<long>(kSimplexEvaluations * (static_cast<long>(free.size()) + 1), most));
    // Chi-square from the refits' own fast evaluation (ChiSquare, engine/levenberg_marquardt.h), events let through
    // as in the refits (the log repaints, the halt click arrives); after the halt the rest of the search costs nothing.
    Array<double> trial;
    const auto chi = [this, &trial](const Array<double>& v) {
        DoEventsIfDue();
        if (!gFitRunning) return std::numeric_limits<double>::infinity();
        trial = v;
        return ChiSquare(fit_.problem, trial, fit_.problem.ma, 1);
    };
    return SimplexSearch(chi, a, free, evaluations);
}

Array<double> ProfileWalk::TradedSet(const Array<double>& a, int ds) const
{
    const FitProblem& pr = fit_.problem;
    const int S = pr.numSets;
    const double shift = std::log(Div(pr.extB(ds), pr.extA(ds)));
    Array<double> t = a;
    t(S + ds) = a(2 * S + ds) + shift;
    t(2 * S + ds) = a(S + ds) - shift;
    return t;
}

std::vector<Array<double>> ProfileWalk::OtherStarts()
{
    std::vector<Array<double>> starts{best_};
    const FitProblem& pr = fit_.problem;
    const std::vector<std::string> names = GlobalParamNames(pr.model);
    const int b = pr.numSets * pr.parPerSet;
    // A and B traded, where the trade leaves every point's value as it was (A + B <> AB without mass conservation):
    // each molar mass takes the other's value, and each set's reference concentrations trade, scaled so that each
    // species' signal stays (eA·cA' = eB·cB, eB·cB' = eA·cA).
    int ga = 0, gb = 0;
    for (std::size_t k = 0; k < names.size(); ++k) {
        if (names[k] == "MWA") ga = b + static_cast<int>(k) + 1;
        if (names[k] == "MWB") gb = b + static_cast<int>(k) + 1;
    }
    if (pr.parPerSet == 3 && ga != 0 && gb != 0 && (pr.ia(ga) != 0 || ga == p_) && (pr.ia(gb) != 0 || gb == p_)) {
        Array<double> t = best_;
        std::swap(t(ga), t(gb));
        try {
            for (int ds = 1; ds <= pr.numSets; ++ds) t = TradedSet(t, ds);
            const double traded = ChiAt(t), best = ChiAt(best_);
            tradable_ = std::fabs(traded - best) <= 1e-5 * best;
            if (tradable_) starts.push_back(t);
        } catch (const RuntimeError&) {
            // no trade where it cannot be computed
        }
    }
    for (Array<double>& spread : Spread(best_)) starts.push_back(std::move(spread));
    return starts;
}

// Each other free constant moved far either way and down until its complex is all but gone, each other free molar
// mass four times and a quarter as large: another species may take over the work of the one the held value pushes
// out, or one may go.
std::vector<Array<double>> ProfileWalk::Spread(const Array<double>& base) const
{
    std::vector<Array<double>> starts;
    const FitProblem& pr = fit_.problem;
    const std::vector<std::string> names = GlobalParamNames(pr.model);
    const int b = pr.numSets * pr.parPerSet;
    for (std::size_t k = 0; k < names.size(); ++k) {
        const int g = b + static_cast<int>(k) + 1;
        if (g == p_ || g > pr.ma || pr.ia(g) == 0) continue;
        if (names[k].rfind("Ln", 0) == 0) {
            for (const double move : {kSpreadLnK, -kSpreadLnK, -kRemoveLnK}) {
                starts.push_back(base);
                starts.back()(g) += move;
            }
        } else if (names[k].rfind("MW", 0) == 0) {
            for (const double factor : {kSpreadMass, 1.0 / kSpreadMass}) {
                starts.push_back(base);
                starts.back()(g) = base(g) * factor;
            }
        }
    }
    return starts;
}

bool ProfileWalk::Basins::Apart(const Array<double>& a, const Array<double>& b) const
{
    for (long l = first; l <= a.ubound() && l <= b.ubound(); ++l) {
        const std::size_t k = static_cast<std::size_t>(l - first);
        if (l == p || k >= free.size() || !free[k]) continue;
        // A constant moved by more than kApartLnK, any other parameter halved or changing sign.
        const double d = std::fabs(a(l) - b(l));
        if (isLn[k] ? d > kApartLnK : d > 0.5 * std::max(std::fabs(a(l)), std::fabs(b(l)))) return true;
    }
    return false;
}

RefitStart ProfileWalk::Held(const Array<double>& from, double x, double goal,
                              std::function<bool(const Array<double>& a, double chi)> giveUp) const
{
    RefitStart start{from, goal, std::move(giveUp)};
    start.a(p_) = x;
    return start;
}

void ProfileWalk::Ahead(std::vector<RefitStart> starts)
{
    starts.insert(starts.end(), maybe_.begin(), maybe_.end());
    std::erase_if(starts, [&](const RefitStart& s) { return made_.count(KeyOfRefit(s.a, s.goal)) != 0; });
    ahead_->Queue(std::move(starts));
}

ProfileWalk::Made ProfileWalk::RefitFrom(const Array<double>& from, double x, double goal)
{
    fit_.a = from;
    fit_.a(p_) = x;
    fit_.giveUpAbove = goal;
    // A refit from the same start towards the same goal ends the same way: it is made once.
    RefitKey key = KeyOfRefit(fit_.a, goal);
    if (const auto done = made_.find(key); done != made_.end()) return done->second;
    if (iterations_ >= kMaxSideIterations) return {RefitEnd::Exhausted, 0.0, {}, {}};
    const auto kept = [&](Made m) { return made_[std::move(key)] = std::move(m); };
    ++refits_;
    int iterations = 0;
    try {
        refit_(fit_, iterations);
        iterations_ += iterations;
    } catch (const FitNotConverged& e) {
        iterations_ += e.iterations();
        // The chi-square it reached is one the profile reaches at least; outside, it counts where the refit's pace
        // would not bring it inside (RefitCapped).
        const auto* capped = dynamic_cast<const RefitCapped*>(&e);
        if (e.chiSq() && (!Outside(*e.chiSq()) || (capped && Outside(capped->atPace()))))
            return kept({RefitEnd::Done, *e.chiSq(), fit_.a, {}, false});
        const std::string why = "did not converge within " + std::to_string(e.iterations()) + " iterations";
        return kept({RefitEnd::Failed, 0.0, {}, why, true, e.iterations()});
    } catch (const RuntimeError& e) {
        if (!IsArithmeticError(e)) throw;
        return kept({RefitEnd::Failed, 0.0, {}, "cannot be computed (" + e.description() + ")"});
    }
    if (iterations == 0) return {RefitEnd::Halted, 0.0, {}, {}};
    return kept({RefitEnd::Done, fit_.chiSq, fit_.a, {}});
}

ProfileWalk::RefitEnd ProfileWalk::Refit(double x, const Point& from, Point& out, std::string& why, Probe probe,
                                         const Point* other)
{
    out = {x, 0.0, {}, false, false, true, {}};
    bool any = false;
    std::vector<std::pair<double, Array<double>>> ended;  // every refit that ended inside
    const auto take = [&](const Array<double>& start, double goal, bool continued, double gain = 0.0) {
        const Made m = RefitFrom(start, x, goal);
        const double chi = m.chi;
        if (m.end == RefitEnd::Done) {
            if (m.converged || !Outside(chi)) ended.emplace_back(chi, m.solution);
            if (chi < chisqMin_ * (1.0 - StopRule::kRelativeTolerance) && (!below_ || chi < below_->chi))
                below_ = Trial{x, chi, m.solution};
        }
        if (m.end == RefitEnd::Done && (!any || chi < out.chi - gain)) {
            // Another basin only where it lies lower by a share of the margin: starts that end about equally low
            // along a level valley follow one profile.
            if (any && !continued && Apart(m.solution, out.a) && out.chi - chi > kBasinGain * margin_)
                out.changedBasin = true;
            any = true;
            out.chi = chi;
            out.a = m.solution;
            out.converged = m.converged;
        }
        if (m.end == RefitEnd::Failed && (whyX_ != x || m.ran > whyRan_)) {
            why = m.why;
            whyX_ = x;
            whyRan_ = m.ran;
        }
        return m.end;
    };
    // A goal for a start that only counts below what is known (and inside).
    const auto goal = [&] { return any ? std::min(out.chi, chisqMin_ * ratio_) : chisqMin_ * ratio_; };
    // The continuation first, to the end; then, in the bisection, the continuation from the outer end. Idle threads
    // make meanwhile the other basins' continuations, which do not depend on it, and the one from the outer end
    // towards the criterion (its goal unless the continuation ends inside). The continuation itself is made ahead
    // only where it was guessed (the last step halved): it stays with the thread making it.
    if (ahead_) {
        const RefitStart continued = Held(from.a, x, 0.0);
        const RefitKey key = KeyOfRefit(continued.a, continued.goal);
        const bool guessed = std::any_of(maybe_.begin(), maybe_.end(),
                                         [&](const RefitStart& m) { return KeyOfRefit(m.a, m.goal) == key; });
        maybe_.clear();
        if (!std::isnan(spareX_)) maybe_.push_back(Held(from.a, spareX_, 0.0));
        std::vector<RefitStart> queued;
        if (guessed) queued.push_back(continued);
        for (const Array<double>& o : from.others) queued.push_back(Held(o, x, 0.0));
        if (other) queued.push_back(Held(other->a, x, chisqMin_ * ratio_));
        Ahead(std::move(queued));
    }
    RefitEnd e = take(from.a, 0.0, true);
    if (e == RefitEnd::Halted || e == RefitEnd::Exhausted) return e;
    // The other basins found at the last point followed too, to the end (each starts at its own minimum there):
    // where one comes to lie lowest, the walk follows it.
    for (const Array<double>& o : from.others) {
        e = take(o, 0.0, true);
        if (e == RefitEnd::Halted || e == RefitEnd::Exhausted) return e;
    }
    if (other) {
        e = take(other->a, goal(), true);
        if (e == RefitEnd::Halted || e == RefitEnd::Exhausted) return e;
    }
    if (!any) out.changedBasin = true;
    // The other starts where the continuation failed, or (WhereNeeded) passed the criterion or rose by kProbeRise;
    // on a long step, not where it rose by more than the step may (inside, kStepChange of the margin; through the
    // criterion, kCrossRise), for the walk halves that step: they are made where the shorter one ends.
    const bool whereNeeded = probe == Probe::WhereNeeded || probe == Probe::OnLongStep;
    const bool halved = probe == Probe::OnLongStep && any && out.chi - from.chi > MayRise(out.chi);
    const bool probed = probe == Probe::Always || !any ||
                        (whereNeeded && !halved && (Outside(out.chi) || out.chi > probedChi_ + kProbeRise * margin_));
    // Where the profile has only risen, from the near starts alone (the best fit, and it with A and B traded:
    // OtherStarts puts them first); the far ones where the continuation failed or passed the criterion, or the
    // probe was asked for.
    const bool risenOnly = whereNeeded && any && !Outside(out.chi);
    const std::size_t startsMade = risenOnly ? std::min<std::size_t>(tradable_ ? 2 : 1, starts_.size()) : starts_.size();
    // Each given up once it could no longer come below the lowest continuation (and the criterion), or once it has
    // come into that refit's basin, where it cannot end lower by kBasinGain of the margin: the same goal for every
    // start, whatever the others found.
    if (probed) {
        const double known = goal();
        std::function<bool(const Array<double>& a, double chi)> giveUp;
        if (any) {
            const Array<double> lowest = out.a;
            const double below = out.chi - kBasinGain * margin_;
            giveUp = [basins = basins_, lowest, below](const Array<double>& a, double chi) {
                return chi > below && !basins.Apart(a, lowest);
            };
        }
        fit_.giveUpWhere = giveUp;
        // The same refits on idle threads meanwhile, the refit from each start taking it made.
        const auto fromEach = [&](const std::vector<Array<double>>& starts, std::size_t count) {
            if (ahead_) {
                std::vector<RefitStart> queued;
                for (std::size_t k = 0; k < count; ++k) queued.push_back(Held(starts[k], x, known, giveUp));
                Ahead(std::move(queued));
            }
            for (std::size_t k = 0; k < count; ++k) {
                e = take(starts[k], known, false);
                if (e == RefitEnd::Halted || e == RefitEnd::Exhausted) return;
            }
        };
        fromEach(starts_, startsMade);
        // Still outside the criterion, or risen by kProbeRise of the margin in another basin than the last point
        // so refitted (by a solution that converged: one that stopped short says nothing of basins): the last
        // value's solution spread as the best fit is (a basin next to the continuation's that no start from the
        // best fit reaches, which may fork from it well inside the criterion and stay there as the continuation
        // climbs out).
        const bool forks = risenOnly && from.converged && Apart(from.a, probedA_);
        if (any && (Outside(out.chi) || forks) && !(from.a == best_) && e != RefitEnd::Halted &&
            e != RefitEnd::Exhausted) {
            const std::vector<Array<double>> spread = Spread(from.a);
            fromEach(spread, spread.size());
        }
        fit_.giveUpWhere = nullptr;
        // Where A and B trade, each set may trade on its own: the lowest refit with one set's A and B traded (its
        // molar masses as they are), for every set, taken where it ends lower by kBasinGain of the margin (a refit
        // that trades every set ends as low, in the mirror of the same basin). These share the lowest refit's
        // global parameters, so only the goal gives them up.
        if (tradable_ && any && e != RefitEnd::Halted && e != RefitEnd::Exhausted) {
            std::vector<Array<double>> traded;
            for (int ds = 1; ds <= fit_.problem.numSets; ++ds) {
                try {
                    traded.push_back(TradedSet(out.a, ds));
                } catch (const RuntimeError& err) {
                    if (!IsArithmeticError(err)) throw;
                }
            }
            // Made ahead towards the goal now (after one taken lower, the rest towards a lower goal: made again).
            if (ahead_) {
                std::vector<RefitStart> queued;
                for (const Array<double>& t : traded) queued.push_back(Held(t, x, goal()));
                Ahead(std::move(queued));
            }
            for (const Array<double>& t : traded) {
                e = take(t, goal(), false, kBasinGain * margin_);
                if (e == RefitEnd::Halted || e == RefitEnd::Exhausted) break;
            }
        }
        if (e == RefitEnd::Halted || e == RefitEnd::Exhausted) return e;
    }
    out.probed = probed;
    // The other basins: the lowest refits apart from the lowest and from each other, kTrackedBasins at most.
    std::stable_sort(ended.begin(), ended.end(), [](const auto& u, const auto& v) { return u.first < v.first; });
    for (const auto& [c, a] : ended) {
        if (!any || out.others.size() >= kTrackedBasins || !Apart(a, out.a)) continue;
        bool known = false;
        for (const Array<double>& o : out.others) known = known || !Apart(a, o);
        if (!known) out.others.push_back(a);
    }
    // The continued refit too may have left the last point's basin (where both converged: a solution that stopped
    // short of its minimum, along a valley it crawls down, says nothing of basins).
    if (any && out.converged && from.converged && Apart(out.a, from.a)) out.changedBasin = true;
    return any ? RefitEnd::Done : RefitEnd::Failed;
}

std::optional<double> ProfileWalk::SlopeAt(const Point& pt)
{
    // The held value freed for the sums alone, held again however they end.
    FitProblem& pr = fit_.problem;
    struct Freed {
        Array<int>& ia;
        int p;
        ~Freed() { ia(p) = 0; }
    } freed{pr.ia, p_};
    pr.ia(p_) = 1;
    const int ma = pr.ma;
    Array<double> a = pt.a;
    Array2<double> alpha(1, ma, 1, ma), beta(1, ma, 1, 1);
    double chi = 0.0;
    try {
        MRQCOF(pr, a, ma, alpha, beta, ma, chi);
    } catch (const RuntimeError&) {
        return std::nullopt;  // no slope, no evidence
    }
    // The model's slope is the profile's only where its chi-square is the one the refit reported.
    if (!(std::fabs(chi - pt.chi) <= StopRule::kRelativeTolerance * pt.chi)) return std::nullopt;
    // The held value's place among the free parameters (alpha and beta in their order), the others' places.
    int ix = 0;
    std::vector<int> others;
    for (int l = 1, k = 0; l <= ma; ++l) {
        if (pr.ia(l) == 0) continue;
        ++k;
        if (l == p_) {
            ix = k;
        } else {
            others.push_back(k);
        }
    }
    const int nb = static_cast<int>(others.size());
    const auto other = [&](int i) { return others[static_cast<std::size_t>(i - 1)]; };
    // Its gradient less what the others' Gauss-Newton step takes up: -2 (beta_x - alpha_xb alpha_bb^-1 beta_b).
    double g = beta(ix, 1);
    if (nb > 0) {
        Array2<double> abb(1, nb, 1, nb), bb(1, nb, 1, 1);
        for (int i = 1; i <= nb; ++i) {
            bb(i, 1) = beta(other(i), 1);
            for (int j = 1; j <= nb; ++j) abb(i, j) = alpha(other(i), other(j));
        }
        // Only where the point's solution is a minimum of the others by the stop rule's test: elsewhere their step
        // may reach beyond where the model is linear (a refit that crawls down a curved valley), and says nothing.
        if (!StopRule::AtMinimum(pt.chi, GaussNewtonGain(abb, bb, nb))) return std::nullopt;
        const std::vector<double> step = GaussNewtonStep(abb, bb, nb);
        if (step.empty()) return std::nullopt;
        for (int i = 1; i <= nb; ++i) g -= alpha(ix, other(i)) * step[static_cast<std::size_t>(i - 1)];
    }
    if (!std::isfinite(g)) return std::nullopt;
    return -2.0 * g;
}

bool ProfileWalk::TurnsBetween(const Point& a, const Point& b)
{
    const std::optional<double> slopeA = SlopeAt(a), slopeB = SlopeAt(b);
    if (!slopeA || !slopeB) return false;
    const double step = b.x - a.x;
    return Outside(a.chi + *slopeA * step) || Outside(b.chi - *slopeB * step);
}

LimitResult ProfileWalk::Run()
{
    LimitResult r;
    const std::string side = SideOf(dir_);
    const auto notFound = [&](const std::string& where) {
        r.bracketLines.push_back(where + ": the " + side + " limit is not searched further.");
        r.notBracketed = true;
    };
    const auto exhausted = [&](double x, const std::string& known) {
        r.bracketLines.push_back("The search of the " + side + " limit stops before " + At(x) + ": its " +
                                 std::to_string(refits_) + " refits took " + std::to_string(iterations_) +
                                 " iterations, its most; " + known + ". The " + side + " limit is not found.");
    };
    const auto wall = [&](double x, const std::string& why) {
        r.bisectionLines.push_back("The refits at " + At(x) + " " + why + " from any start: the " + side +
                                   " limit is not found.");
    };
    const double criterion = chisqMin_ * ratio_;
    Point in{best_(p_), chisqMin_, best_, false, true, true, {}};
    double h = firstStep_;
    std::vector<std::pair<double, double>> walked;  // the points inside: x, chi-square
    std::string why;
    Point out, before = in;  // before: the point inside before `in`
    bool jumped = false;     // the step now tried was halved for a jump through the criterion
    // The refits cannot follow the profile from `in` to `to`: no limit.
    const auto jump = [&](const Point& to) {
        notFound("The profile jumps from " + At(in.chi / chisqMin_) + " times the best fit's chi-square at " +
                 At(in.x) + " to " + At(to.chi / chisqMin_) + " at " + At(to.x) +
                 ", where the refits cannot follow it");
    };
    // A side ends "not found" below the criterion only at a point refitted from every start: `in` refitted so where
    // it was not; false where that found a lower basin (the walk goes on from there) or the halt came (r says so).
    const auto confirmed = [&]() {
        if (in.probed) return true;
        Point again;
        const RefitEnd e = Refit(in.x, before, again, why, Probe::Always);
        if (e == RefitEnd::Halted) {
            r.halted = true;
            return false;
        }
        if (e != RefitEnd::Done || !(again.chi < in.chi - kBasinGain * margin_)) {
            in.probed = true;
            return true;
        }
        in = again;
        if (!walked.empty()) walked.back().second = in.chi;
        return false;
    };
    int wallHalvings = 0, basinHalvings = 0;
    // The outer end of a step halved to look for a barrier (the first one's, or where another basin came lowest or
    // the profile fell): the shorter step is refitted from its solution too, so that the basin found there is not
    // left behind.
    std::optional<Point> dropped;
    // The walk: out to the first value outside the criterion, stepping short from the inside.
    for (int n = 1;; ++n) {
        if (r.halted) return r;
        if (n > kMaxWalkPoints && confirmed()) {
            notFound("The profile stays under the criterion up to " + At(in.x) + " after " +
                     std::to_string(kMaxWalkPoints) + " refitted values");
            return r;
        }
        if (in.x == end_ && confirmed()) {
            notFound("The value after " + At(in.x) + " leaves the range of numbers");
            return r;
        }
        if (n > kMaxWalkPoints || in.x == end_) continue;  // another basin found
        // The step goes no further than the end of the range.
        if (!(dir_ * (in.x + dir_ * h - end_) < 0.0)) h = std::fabs(end_ - in.x);
        const double x = in.x + dir_ * h;
        const bool shortest = h <= MinStep(in.x);
        DoEvents();
        // Every start on the first step (they find basins the continuation cannot reach), else where needed.
        const bool probeAll = n == 1;
        // The continuation of this step halved, guessed (not on the first, whose every start the threads make).
        if (!shortest && !probeAll) spareX_ = in.x + dir_ * (h / 2.0);
        RefitEnd e = Refit(x, in, out, why, probeAll ? Probe::Always : shortest ? Probe::WhereNeeded : Probe::OnLongStep,
                           dropped ? &*dropped : nullptr);
        spareX_ = std::numeric_limits<double>::quiet_NaN();
        // Where no start converges (as where the last solution with the held value moved cannot be computed, past a
        // pole), the refit starts too on the line through the last two points' solutions.
        if (e == RefitEnd::Failed && before.x != in.x && before.a.size() == in.a.size()) {
            Point ahead = in;
            const double t = (x - in.x) / (in.x - before.x);
            for (long l = ahead.a.lbound(); l <= ahead.a.ubound(); ++l) ahead.a(l) = in.a(l) + t * (in.a(l) - before.a(l));
            e = Refit(x, in, out, why, Probe::Never, &ahead);
        }
        if (e == RefitEnd::Halted) {
            // Halted on the walk: where it stood depends on the refits made ahead on other threads, so it is not
            // reported (the side is not finished, with no value known inside).
            r.halted = true;
            return r;
        }
        if (e == RefitEnd::Exhausted) {
            exhausted(x, "the profile stays under the criterion up to " + At(in.x));
            return r;
        }
        if (e == RefitEnd::Failed) {
            // Short of a wall the steps shrink kWallHalvings times in all.
            if (!shortest && ++wallHalvings <= kWallHalvings) {
                h /= 2.0;
                continue;
            }
            wall(x, why);  // a value the model cannot pass, however short the step
            return r;
        }
        const double change = out.chi - in.chi;
        if (Outside(out.chi)) {
            if (change <= MayRise(out.chi)) {
                // Risen through the criterion, unless only rounding rose.
                const double scatter = ChiScatter(out.a, [&](const Array<double>& v) { return ChiAt(v); });
                if (scatter <= StopRule::kRelativeTolerance) break;
                notFound("The refits at " + At(x) + " lose the precision of double arithmetic (their chi-square moves by " +
                         At(scatter) + " of itself as the parameters move by " + At(kChiNudge) + " of theirs)");
                return r;
            }
            if (!shortest) {
                h /= 2.0;
                jumped = true;
                continue;
            }
            jump(out);
            return r;
        }
        if (change > MayRise(out.chi) && !shortest) {
            h /= 2.0;
            continue;
        }
        // A step into another basin, over which the profile fell, or at whose ends its tangents pass the criterion
        // between them, may pass a barrier: shortened to look (for the first two, down to kBarrierStep of the scale;
        // for the tangents, which may show a narrow one, as short as a step may be).
        const bool leftBasin = out.changedBasin || change < -kStepChange * margin_;
        if (basinHalvings < kBasinHalvings && !shortest &&
            ((h > kBarrierStep * scale_ && leftBasin) || TurnsBetween(in, out))) {
            ++basinHalvings;
            if (leftBasin || !dropped) dropped = out;
            h /= 2.0;
            continue;
        }
        basinHalvings = 0;
        dropped.reset();
        // A step inside that holds.
        before = in;
        in = out;
        if (in.probed) {
            probedChi_ = in.chi;
            probedA_ = in.a;
        }
        try {
            Array<double> moved = in.a;
            moved(p_) = in.x + dir_ * 1e-3 * std::max(std::fabs(in.x), 1.0);
            if (ChiAt(moved) == ChiAt(in.a) && confirmed()) {
                notFound("The refits at " + At(in.x) + " end where the held value no longer moves the model");
                return r;
            }
        } catch (const RuntimeError&) {
            // beyond it the model cannot be computed: the next step tells
        }
        // Level: over the last half of the way walked, the profile moved by at most kLevel of the margin and of its
        // own rise above the best fit's chi-square (near the best value it moves by a good share of that).
        walked.emplace_back(in.x, in.chi);
        double lo = in.chi, hi = in.chi;
        int within = 0;
        for (const auto& [wx, wchi] : walked) {
            if (std::fabs(wx - best_(p_)) < 0.5 * std::fabs(in.x - best_(p_))) continue;
            lo = std::min(lo, wchi);
            hi = std::max(hi, wchi);
            ++within;
        }
        // A constant's logarithm where its terms fade: the rest of the way at the pace of the last kPaceSteps rises
        // stays short of the criterion by far (RestAtPace).
        const bool behind = within >= 2 && walked.size() >= 3 &&
                            hi - lo <= kLevel * std::min(margin_, std::fabs(in.chi - chisqMin_));
        const double rest =
            lnConstant_ ? RestAtPace(walked, kPaceSteps, kPaceDecay) : std::numeric_limits<double>::infinity();
        if ((behind || rest <= kPaceShare * (criterion - in.chi)) && confirmed()) {
            // Ahead it is a forecast, and the line says so: a plateau before another species' terms fade looks alike.
            // Before it is made, the constant's logarithm is refitted at the end of the range (its terms or the
            // others' all but gone) from this point, from the best fit and from this point with each other free
            // constant making up for the held one (their sum kept): where all end outside, the forecast is not made.
            std::string gone;
            if (!behind && in.x != end_) {
                std::vector<Array<double>> others{best_};
                for (std::size_t k = 0; k < basins_.free.size(); ++k) {
                    const long g = basins_.first + static_cast<long>(k);
                    if (g == p_ || !basins_.free[k] || !basins_.isLn[k]) continue;
                    others.push_back(in.a);
                    others.back()(g) -= end_ - in.x;
                }
                double lowest = std::numeric_limits<double>::infinity();
                bool allEnded = true;
                for (const Array<double>& o : others) {
                    Point far, other;
                    other.a = o;
                    const RefitEnd e = Refit(end_, in, far, why, Probe::Never, &other);
                    if (e == RefitEnd::Halted) {
                        r.halted = true;
                        return r;
                    }
                    allEnded = allEnded && e == RefitEnd::Done;
                    lowest = std::min(lowest, far.chi);
                }
                if (allEnded && Outside(lowest))
                    gone = ", but the refits at the end of the range, " + At(end_) + ", reach no lower than " +
                           At(lowest / chisqMin_) + " times the best fit's chi-square, above the criterion, so the "
                           "profile may cross it further out";
            }
            const auto approaching = [&] {
                return "approaching " + At((in.chi + rest) / chisqMin_) + " times the best fit's chi-square";
            };
            const std::string fade = "The profile's last rises fade as the constant's terms do";
            notFound(behind        ? "The profile levels off below the criterion at " + At(in.x)
                     : gone.empty() ? fade + ": at their pace it would stay under the criterion beyond " + At(in.x) +
                                          ", " + approaching()
                                    : fade + " beyond " + At(in.x) + ", " + approaching() + gone);
            return r;
        }
        // The next step moves the profile by about kGrowChange of the margin (half to twice this one).
        const double moved = std::fabs(change);
        // After a step halved for a jump through the criterion, no longer
        // than it.
        const double most = jumped ? 1.0 : 2.0;
        h *= moved > 0.0 ? std::clamp(kGrowChange * margin_ / moved, 0.5, most) : most;
        jumped = false;
    }
    // The crossing's outer end searched without derivatives from its lowest refit: where the profile lies under the
    // criterion there by more than kStepChange of the margin, the refits could not follow it (next to a pole, along
    // a narrow curved valley) and the rise is not the profile's.
    Array<double> searched = out.a;
    const double lowest = SearchWithoutDerivatives(searched);
    if (lowest < criterion - kStepChange * margin_) {
        notFound("The refits cannot follow the profile at " + At(out.x) + ": a search without derivatives finds " +
                 At(lowest / chisqMin_) + " times the best fit's chi-square there, under the criterion, where they " +
                 "end at " + At(out.chi / chisqMin_));
        return r;
    }
    bool outFailed = false;
    std::string outWhy;
    refitsBeforeBisection_ = refits_;
    // The crossing lies between in and out: narrowed down by regula falsi on the chi-square, each new point placed
    // just past the estimate on the side the last one did not move (so the two ends close in), and halved where two
    // steps in a row did not halve the interval. Each point is refitted from both ends' solutions alone (from every
    // start where both fail): the outer end was refitted from every start as it passed the criterion, and no other
    // start has ended lowest between.
    int slow = 0;
    bool movedIn = true;
    for (int j = 1; j <= kMaxBisections; ++j) {
        const double width = std::fabs(out.x - in.x);
        const double tol = kRelativeTolerance * std::max(std::fabs(0.5 * (in.x + out.x)), 1e-3 * scale_);
        if (width < tol) break;
        double t = 0.5;
        if (!outFailed && slow < 2 && out.chi > in.chi) {
            t = (criterion - in.chi) / (out.chi - in.chi) + (movedIn ? 0.4 : -0.4) * tol / width;
            t = std::clamp(t, 0.3 * tol / width, 1.0 - 0.3 * tol / width);
        }
        const double mid = in.x + t * (out.x - in.x);
        if (mid == in.x || mid == out.x) break;
        DoEvents();
        Point m, from = in;
        from.others.clear();
        const RefitEnd e = Refit(mid, from, m, why, Probe::Never, outFailed ? nullptr : &out);
        if (e == RefitEnd::Halted) {
            r.halted = true;
            if (in.x != best_(p_)) r.limit = in.x;
            return r;
        }
        if (e == RefitEnd::Exhausted) {
            exhausted(mid, "the limit lies between " + At(std::min(in.x, out.x)) + " and " + At(std::max(in.x, out.x)));
            return r;
        }
        movedIn = e == RefitEnd::Done && !Outside(m.chi);
        if (movedIn) {
            in = m;
        } else {
            out = m;
            outFailed = e == RefitEnd::Failed;
            if (outFailed) {
                out.chi = criterion;
                outWhy = why;
            }
        }
        slow = std::fabs(out.x - in.x) > 0.5 * width ? slow + 1 : 0;
        if (j == kMaxBisections) r.bisectionLines.emplace_back("too many bisections");
    }
    if (outFailed) {
        wall(out.x, outWhy);
    } else if (out.chi - in.chi > kStepChange * margin_) {
        jump(out);
    } else if (in.x != best_(p_)) {
        r.limit = in.x;
    }
    return r;
}

LimitResult SearchLimit(SearchFit fit, double chisqMin, double ratio, int p, int dir, const RefitFn& refit,
                        RefitsAhead* ahead)
{
    ProfileWalk walk(std::move(fit), chisqMin, ratio, p, dir, refit, ahead);
    LimitResult r;
    try {
        r = walk.Run();
    } catch (const RuntimeError& e) {
        r = {};
        r.bracketLines.push_back("!Error# " + std::to_string(e.number()) + " :: " + e.description());
    }
    r.refits = walk.refits();
    r.bracketRefits = walk.refitsBeforeBisection();
    r.below = walk.below();
    return r;
}

}  // namespace kv
