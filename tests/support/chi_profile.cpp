#include "tests/support/chi_profile.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

#include "core/checked.h"
#include "core/shared_state.h"
#include "engine/models.h"
#include "engine/simplex_search.h"
#include "fit/fit_loop.h"

namespace kv {

namespace {

thread_local long profileRefits = 0;

// gFitRunning holds while any profile's refit runs: profiles may be followed
// on several threads at once, and one refit ending must not halt another's.
std::mutex gRunningLock;
int gRunningRefits = 0;

struct RefitRunning {
    RefitRunning()
    {
        const std::lock_guard<std::mutex> hold(gRunningLock);
        ++gRunningRefits;
        gFitRunning = true;
    }
    ~RefitRunning()
    {
        const std::lock_guard<std::mutex> hold(gRunningLock);
        if (--gRunningRefits == 0) gFitRunning = false;
    }
    RefitRunning(const RefitRunning&) = delete;
    RefitRunning& operator=(const RefitRunning&) = delete;
};

constexpr int kRound = 100;
constexpr int kRounds = 5;

struct Refitted {
    double chi;
    bool crept;  // ended without meeting the stop rule
};

// The fit loop on f to its stop rule, in rounds; empty where the model
// cannot be computed.
std::optional<Refitted> ToStopRule(SearchFit& f, int rounds = kRounds)
{
    ++profileRefits;
    const RefitRunning running;
    std::optional<Refitted> out;
    double before = -1.0;
    // Each round goes on with the damping the last one reached.
    f.lm.startDamping = kStartDamping;
    try {
        for (int round = 0; round < rounds && !out; ++round) {
            int iterations = 0;
            if (round > 0) f.lm.startDamping = std::clamp(f.lm.damping, kMinDamping, kStartDamping);
            try {
                FitData(f.problem, f.a, f.chiSq, f.covar, f.lm, iterations, kRound);
                out = Refitted{f.chiSq, false};
            } catch (const FitNotConverged& e) {
                f.chiSq = *e.chiSq();  // of the parameters in f.a
                if (before >= 0.0 && before - f.chiSq < 1e-9 * f.chiSq) out = Refitted{f.chiSq, true};
                before = f.chiSq;
            }
        }
        if (!out) out = Refitted{f.chiSq, true};
    } catch (const RuntimeError& e) {
        if (!IsArithmeticError(e)) throw;
        out.reset();
    }
    f.lm.startDamping = kStartDamping;
    return out;
}

// The lowest chi-square of refits with parameter p held at x from the starts
// (and of the runaway parameters' pushes where a refit creeps, unless `push`
// is false), and its solution; empty when none converges. `first`, where
// given, receives the lowest of the first start's alone. Each refit goes on
// for `rounds` rounds at most.
std::optional<double> Lowest(const SearchFit& best, const ProfileRun& run, double x,
                             const std::vector<const Array<double>*>& starts, Array<double>& solution,
                             std::optional<double>* first = nullptr, bool push = true, int rounds = kRounds)
{
    std::optional<double> lowest;
    const auto keep = [&](const SearchFit& f, double chi) {
        if (!lowest || chi < *lowest) {
            lowest = chi;
            solution = f.a;
        }
    };
    for (std::size_t k = 0; k < starts.size(); ++k) {
        const Array<double>* from = starts[k];
        if (first && k == 1) *first = lowest;
        SearchFit f = best;
        f.a = *from;
        f.a(run.p) = x;
        f.problem.ia(run.p) = 0;
        const std::optional<Refitted> r = ToStopRule(f, rounds);
        if (!r) continue;
        keep(f, r->chi);
        if (!r->crept || !push) continue;
        for (const auto& [g, fraction] : run.runaway) {
            if (g == run.p || f.problem.ia(g) == 0) continue;
            const double v = f.a(g), moved = v - best.a(g);
            if (fraction ? !(std::fabs(v) > 10.0 * std::max(1.0, std::fabs(best.a(g)))) : !(std::fabs(moved) > 5.0))
                continue;
            for (const double push : {1.0, 2.0, 4.0}) {
                SearchFit h = f;
                h.a(g) = fraction ? v * std::pow(10.0, push) : v + (moved > 0.0 ? 10.0 : -10.0) * push;
                h.problem.ia(g) = 0;
                if (const std::optional<Refitted> q = ToStopRule(h)) keep(h, q->chi);
            }
        }
    }
    return lowest;
}

// A start at x drawn on from the solutions at `at` and `before`.
Array<double> Drawn(const ChiProfile::Point& at, const ChiProfile::Point* before, double x)
{
    Array<double> drawn = at.a;
    if (!before) return drawn;
    const double t = (x - at.x) / (at.x - before->x);
    for (long l = drawn.lbound(); l <= drawn.ubound(); ++l) drawn(l) = at.a(l) + t * (at.a(l) - before->a(l));
    return drawn;
}

// Whether a free global parameter other than the held one lies far apart in
// the solutions `from` and `to`: more than half the larger of the two away
// (a molar mass halved or changing sign, a constant off to another basin).
bool Moved(const SearchFit& best, const ProfileRun& run, const Array<double>& from, const Array<double>& to)
{
    for (int g = best.problem.numSets * best.problem.parPerSet + 1; g <= best.problem.ma; ++g) {
        if (g == run.p || best.problem.ia(g) == 0) continue;
        if (std::fabs(to(g) - from(g)) > 0.5 * std::max(std::fabs(to(g)), std::fabs(from(g)))) return true;
    }
    return false;
}

// Flat over the last half of the distance followed, at least flatFrom out.
bool Flat(const std::vector<ChiProfile::Point>& path, const ProfileRun& run)
{
    const double x0 = path.front().x, d = std::fabs(path.back().x - x0);
    if (d < run.flatFrom || path.size() < 3) return false;
    double lo = path.back().chi, hi = lo;
    for (const ChiProfile::Point& q : path) {
        if (std::fabs(q.x - x0) < d / 2) continue;
        lo = std::min(lo, q.chi);
        hi = std::max(hi, q.chi);
    }
    return hi - lo < run.flat;
}

}  // namespace

long ProfileRefitsOnThisThread() { return profileRefits; }

std::optional<double> ChiProfile::Crossing(double level) const
{
    for (std::size_t k = 1; k < path.size(); ++k) {
        const double g0 = path[k - 1].chi - level, g1 = path[k].chi - level;
        if (g0 <= 0.0 && g1 > 0.0) return path[k - 1].x + (path[k].x - path[k - 1].x) * (-g0) / (g1 - g0);
    }
    return std::nullopt;
}

std::optional<double> RefinedCrossing(const ChiProfile& profile, const SearchFit& best, const ProfileRun& run,
                                      double level, bool* unfollowed)
{
    const std::vector<ChiProfile::Point>& path = profile.path;
    if (unfollowed) *unfollowed = false;
    for (std::size_t k = 1; k < path.size(); ++k) {
        if (!(path[k - 1].chi <= level && path[k].chi > level)) continue;
        ChiProfile::Point in = path[k - 1], out = path[k];
        // The first value past the level searched without derivatives from its solution: where that finds it under
        // the level by more than a quarter of the level's margin, the refits did not follow the profile there.
        const FitProblem& pr = best.problem;
        std::vector<long> free;
        for (long l = 1; l <= pr.ma; ++l)
            if (l != run.p && pr.ia(l) != 0) free.push_back(l);
        Array<double> searched = out.a;
        const double lowest = SimplexSearch(
            [&pr](const Array<double>& v) {
                double chi = 0.0;
                for (long i = 1; i <= pr.numPoints; ++i) {
                    const double d = pr.y(i) - ModelValue(pr, i, v);
                    chi += d * d;
                }
                return chi;
            },
            searched, free, 250 * (static_cast<int>(free.size()) + 1));
        if (lowest < level - 0.25 * (level - best.chiSq)) {
            if (unfollowed) *unfollowed = true;
            return std::nullopt;
        }
        const double x0 = path.front().x;
        while (std::fabs(out.x - in.x) > 1e-3 * std::fabs(out.x - x0)) {
            const double x = 0.5 * (in.x + out.x);
            Array<double> solution;
            const std::optional<double> chi = Lowest(best, run, x, {&in.a, &out.a}, solution);
            if (!chi) break;
            (*chi <= level ? in : out) = {x, *chi, solution};
        }
        return in.x + (out.x - in.x) * (level - in.chi) / (out.chi - in.chi);
    }
    return std::nullopt;
}

namespace {

// One profile's path and the work on it (see the top of chi_profile.h).
class Walk {
public:
    using Point = ChiProfile::Point;

    Walk(const SearchFit& best, const ProfileRun& run, ChiProfile& out)
        : best_(best), run_(run), out_(out), path_(out.path), x0_(best.a(run.p)),
          lower_(run.lower > 0.0 ? run.lower : run.top)
    {
    }

    // Follows the path outward from the best fit to the end of the reach, a
    // level or a wall.
    void Outward();
    // Whether Outward stopped where the path had levelled off.
    bool Levelled() const { return levelled_; }
    void Inward();
    // Grids the ends of the first crossings' steps and climbs the peaks of the
    // steps before them, carrying what comes lower, until nothing changes.
    void Settle();

private:
    const SearchFit& best_;
    const ProfileRun& run_;
    ChiProfile& out_;
    std::vector<Point>& path_;
    const double x0_;
    const double lower_;  // the lower criterion (top where none is given)
    std::set<double> gridded_;  // held values refitted from the grid
    std::vector<double> lifted_;  // those of the outward path that came lower so
    double h_ = 0.0, reach_ = 0.0;  // the outward path's step and reach
    bool passed_ = false;           // the outward path has passed top
    int count_ = 0;                 // values of the outward path inside top
    bool levelled_ = false;

    // Lower than `than` by more than rounding and the refits' stop rule.
    bool Improves(double chi, double than) const { return chi < than - run_.flat / 100.0; }
    // The lowest refit at q from the grid (without the runaway pushes: a
    // point that comes lower so is carried on with them); true where q came
    // lower.
    bool Grid(Point& q, bool thorough = true);
    // Carries the solution at k on to its neighbours, either way, and theirs
    // on while they come lower.
    void Carry(std::size_t k);
    // The index of the first value above level, the path's size where none.
    std::size_t FirstAbove(double level) const;
    // Halves the step from a to b, both inside `level`, in search of a peak
    // above it; the middles refitted are added to `found`. True where one
    // lies above. `fallsAfter`: the profile falls from b on.
    bool Halve(const Point& a, const Point& b, double level, bool fallsAfter, std::vector<Point>& found,
               int& budget);
    bool Falls(const Point& a, const Point& b) const { return b.chi < a.chi - run_.flat; }
    // A step that falls, or changes basin, may hide a peak, and so may one
    // followed by a fall (`fallsAfter`: the peak lies near a highest value).
    bool Steep(const Point& a, const Point& b) const { return Falls(a, b) || Moved(best_, run_, a.a, b.a); }
    // Halves the steps up to the first crossing of level that start inside
    // and rise by more than the margin (values nearer in that came lower
    // since the outward path passed them); true where the path changed.
    bool Fill(double level);
    // Climbs the peaks of the steps before the first crossing of level; true
    // where the path changed.
    bool Climb(double level);
};

bool Walk::Grid(Point& q, bool thorough)
{
    if (thorough) gridded_.insert(q.x);
    std::vector<Array<double>> starts;
    for (const Array<double>* base : std::initializer_list<const Array<double>*>{&q.a, &best_.a}) {
        for (const auto& [g, values] : run_.grid) {
            if (g == run_.p || best_.problem.ia(g) == 0) continue;
            for (const double v : values) {
                starts.push_back(*base);
                starts.back()(g) = v;
            }
        }
        for (const int g : run_.masses) {
            if (g == run_.p || best_.problem.ia(g) == 0 ||
                std::find(run_.masses.begin(), run_.masses.end(), run_.p) == run_.masses.end())
                continue;
            starts.push_back(*base);
            starts.back()(g) = q.x;
        }
    }
    std::vector<const Array<double>*> from;
    for (const Array<double>& s : starts) from.push_back(&s);
    Array<double> solution;
    // A probe: one round at the sparse values, two at a crossing's ends (a
    // lower chi-square it reaches counts as far as it got).
    const std::optional<double> chi = Lowest(best_, run_, q.x, from, solution, nullptr, false, thorough ? 2 : 1);
    if (!chi || !Improves(*chi, q.chi)) return false;
    q = {q.x, *chi, solution};
    return true;
}

void Walk::Carry(std::size_t k)
{
    for (const int step : {-1, +1}) {
        for (std::size_t at = k;;) {
            const std::size_t n = at + step;  // wraps round below 0
            if (n == 0 || n >= path_.size()) break;
            Array<double> solution;
            const std::optional<double> chi = Lowest(best_, run_, path_[n].x, {&path_[at].a}, solution);
            if (!chi || !Improves(*chi, path_[n].chi)) break;
            path_[n] = {path_[n].x, *chi, solution};
            at = n;
        }
    }
}

std::size_t Walk::FirstAbove(double level) const
{
    for (std::size_t k = 0; k < path_.size(); ++k)
        if (path_[k].chi > level) return k;
    return path_.size();
}

bool Walk::Halve(const Point& a, const Point& b, double level, bool fallsAfter, std::vector<Point>& found,
                 int& budget)
{
    if (std::fabs(b.x - a.x) < 2.0 * run_.peakTol || budget-- <= 0) return false;
    const double x = 0.5 * (a.x + b.x);
    Array<double> solution;
    const std::optional<double> chi = Lowest(best_, run_, x, {&a.a, &b.a}, solution);
    if (!chi) return false;
    Point m{x, *chi, solution};
    if (m.chi > level) Grid(m);
    found.push_back(m);
    if (m.chi > level) return true;
    return ((Steep(a, m) || Falls(m, b)) && Halve(a, m, level, Falls(m, b), found, budget)) ||
           ((Steep(m, b) || fallsAfter) && Halve(m, b, level, fallsAfter, found, budget));
}

bool Walk::Fill(double level)
{
    bool changed = false;
    int budget = 60;
    for (std::size_t k = 1; k < path_.size() && k <= FirstAbove(level) && budget > 0; ++k) {
        const Point& a = path_[k - 1];
        const Point& b = path_[k];
        if (a.chi > level || b.chi - a.chi <= run_.margin || std::fabs(b.x - a.x) < 2.0 * run_.peakTol) continue;
        const double x = 0.5 * (a.x + b.x);
        Array<double> solution;
        const std::optional<double> chi = Lowest(best_, run_, x, {&a.a, &b.a}, solution);
        --budget;
        if (!chi) continue;
        Point m{x, *chi, solution};
        if (m.chi > level) Grid(m);
        path_.insert(path_.begin() + static_cast<long>(k), m);
        changed = true;
        --k;  // the step's first half next
    }
    return changed;
}

bool Walk::Climb(double level)
{
    int total = 60;  // refits of one climb at most
    for (std::size_t k = 1; k < FirstAbove(level) && total > 0; ++k) {
        const bool fallsAfter = k + 1 < path_.size() && Falls(path_[k], path_[k + 1]);
        if (!Steep(path_[k - 1], path_[k]) && !fallsAfter) continue;
        std::vector<Point> found;
        int budget = std::min(10, total);
        const int before = budget;
        const bool peak = Halve(path_[k - 1], path_[k], level, fallsAfter, found, budget);
        total -= before - std::max(budget, 0);
        if (found.empty()) continue;
        path_.insert(path_.begin() + static_cast<long>(k), found.begin(), found.end());
        std::sort(path_.begin() + static_cast<long>(k - 1), path_.begin() + static_cast<long>(k + found.size() + 1),
                  [&](const Point& u, const Point& v) { return run_.dir * u.x < run_.dir * v.x; });
        if (peak) return true;
        k += found.size();
    }
    return false;
}

void Walk::Outward()
{
    if (path_.empty()) {
        path_.push_back({x0_, best_.chiSq, best_.a});
        gridded_.insert(x0_);
        h_ = run_.firstStep > 0.0 ? run_.firstStep : run_.reach / 200.0;
        reach_ = run_.reach;
    }
    double& h = h_;
    double& reach = reach_;
    bool& passed = passed_;
    int& count = count_;
    levelled_ = false;
    for (;;) {
        const Point& at = path_.back();
        const double d = std::fabs(at.x - x0_);
        // Beyond top, three times as far out as where it was first passed;
        // half as far again while it ends below top and not level, up to 8
        // times the reach given.
        if (!passed && at.chi > run_.top) {
            passed = true;
            reach = 3.0 * d;
        }
        if (!passed && d >= reach && reach < 8.0 * run_.reach && !Flat(path_, run_)) reach *= 1.5;
        levelled_ = Flat(path_, run_);
        if (d >= reach || levelled_) break;
        const double x = at.x + run_.dir * std::min(h, reach - d);
        if (x == at.x) break;  // what is left of the reach is below the last digit of x
        const Array<double> drawn = Drawn(at, path_.size() >= 2 ? &path_[path_.size() - 2] : nullptr, x);
        std::vector<const Array<double>*> starts = {&drawn, &best_.a};
        starts.insert(starts.end(), run_.extraStarts.begin(), run_.extraStarts.end());
        Array<double> solution;
        // The profile followed from `at` (the drawn start) must rise by no
        // more than the margin as well: where another start finds a lower
        // basin at x, the basin followed may pass the criterion between them
        // and the profile with it, unless a step short enough shows it (where
        // it ends inside the lower criterion, the peaks are climbed later).
        std::optional<double> followed;
        std::optional<double> chi = Lowest(best_, run_, x, starts, solution, &followed);
        const bool small = h < (run_.shortest > 0.0 ? run_.shortest : 1e-6 * std::max(std::fabs(x0_), run_.reach));
        const bool free = at.chi > run_.top;
        if (!free && (!chi || *chi - at.chi > run_.margin)) {
            // The drawn start may have been drawn far off where the other
            // parameters are poorly defined: from the last solution as it is.
            Array<double> plain;
            const std::optional<double> again = Lowest(best_, run_, x, {&at.a}, plain);
            if (again && (!chi || *again < *chi)) {
                chi = again;
                solution = plain;
                if (!followed || *again < *followed) followed = again;
            }
        }
        const bool holds = !followed || *followed - at.chi <= run_.margin || *followed <= lower_;
        if (chi && (free || (*chi - at.chi <= run_.margin && holds) || small)) {
            if (free || *chi - at.chi < run_.margin / 4.0) h *= 1.6;
            path_.push_back({x, *chi, solution});
            if (!free && ++count % std::max(1, run_.gridEvery) == 0 && Grid(path_.back(), false))
                lifted_.push_back(x);
        } else if (small) {
            out_.wall = true;
            break;  // the profile cannot be followed further
        } else {
            h *= 0.5;
        }
    }
}

void Walk::Inward()
{
    for (std::size_t k = path_.size() - 1; k-- > 1;) {
        Array<double> solution;
        const std::optional<double> chi = Lowest(best_, run_, path_[k].x, {&path_[k + 1].a}, solution);
        if (chi && Improves(*chi, path_[k].chi)) path_[k] = {path_[k].x, *chi, solution};
    }
}

void Walk::Settle()
{
    // What the grid found along the way, carried back inward too.
    for (const double x : lifted_)
        for (std::size_t k = 1; k < path_.size(); ++k)
            if (path_[k].x == x) Carry(k);
    for (int round = 0; round < 12; ++round) {
        bool changed = false;
        for (const double level : {lower_, run_.top}) {
            const std::size_t c = FirstAbove(level);
            if (c >= path_.size()) continue;
            for (const std::size_t k : {c - 1, c}) {
                if (k == 0 || gridded_.count(path_[k].x) != 0 || !Grid(path_[k])) continue;
                Carry(k);
                changed = true;
            }
        }
        if (!changed) changed = Fill(lower_) || Fill(run_.top) || Climb(lower_) || Climb(run_.top);
        if (!changed) break;
    }
}

}  // namespace

std::optional<double> LowestRefit(const SearchFit& best, const ProfileRun& run, double x,
                                  const std::vector<const Array<double>*>& starts, Array<double>& solution)
{
    return Lowest(best, run, x, starts, solution);
}

ChiProfile FollowProfile(const SearchFit& best, const ProfileRun& run)
{
    ChiProfile out;
    Walk walk(best, run, out);
    walk.Outward();
    walk.Inward();
    walk.Settle();
    // Levelled off as the outward path went: values nearer in that came
    // lower since do not make it follow on into the plateau where refits
    // lose precision.
    out.levelled = walk.Levelled() || Flat(out.path, run);
    out.far = std::fabs(out.path.back().x - best.a(run.p)) >= 8.0 * run.reach;
    return out;
}

}  // namespace kv
