// Curvature matrix, gradient and chi-square of the unweighted fit:
//   alpha(j,k) = Σ_i dy_i/da_j · dy_i/da_k     (JᵀJ over the free parameters)
//   beta(j,1)  = Σ_i (y_i − ymod_i) · dy_i/da_j (Jᵀr)
//   chisq      = Σ_i (y_i − ymod_i)²
// j and k in compact order (the free parameters numbered in ascending
// parameter order); only the lower triangle is summed, then mirrored.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <thread>
#include <vector>

#include "core/checked.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/shared_state.h"  // gCurProc, kMaxParams, IsTwoComponentModel
#include "engine/levenberg_marquardt.h"
#include "engine/model_point.h"
#include "engine/models.h"
#include "engine/partials.h"
#include "engine/cdouble.h"
#include "engine/raw_block.h"
#include "engine/step_rule.h"
#include "engine/worker_pool.h"

namespace kv {

namespace {

// Compact number of every parameter (0 for a held one); returns mfit.
int CompactOrder(const Array<int>& ia, int ma, std::vector<int>& compact)
{
    compact.assign(static_cast<std::size_t>(ma) + 1, 0);
    int mfit = 0;
    for (long l = 1; l <= ma; ++l)
        if (ia(l) != 0) compact[l] = ++mfit;
    return mfit;
}

void ClearSums(Array2<double>& alpha, Array2<double>& beta, int mfit, double& chisq)
{
    for (long j = 1; j <= mfit; ++j) {
        for (long k = 1; k <= j; ++k) alpha(j, k) = 0.0;
        beta(j, 1) = 0.0;
    }
    chisq = 0.0;
}

void MirrorLowerTriangle(Array2<double>& alpha, int mfit)
{
    for (long j = 2; j <= mfit; ++j)
        for (long k = 1; k <= j - 1; ++k) alpha(k, j) = alpha(j, k);
}

// The parameters that the values of one set's points can depend on.
struct SetParams {
    std::vector<int> all;       // ascending, held ones included
    std::vector<int> free;      // the free ones among them
    std::vector<long> compact;  // their compact numbers, 1..mfit
};

// A point of set ds reads only its set's baseline a(ds), the ln reference
// concentration(s) the model takes for the set (its own a(S + ds); in the
// two-component models a(S + L + 1) and a(2S + L + 1) of the set L it is
// linked to) and the global parameters a(NP·S + 1 .. ma). Any other
// parameter's trial values leave the model value unchanged, so its central
// difference is exactly 0 and its products add nothing to the sums.
// Element 0 (used for a point whose set is out of range) lists every parameter.
std::vector<SetParams> ParamsBySet(const FitProblem& pr, int ma, const std::vector<int>& compact)
{
    const Array<int>& linkTo = pr.linkTo;
    const long S = pr.numSets, G = static_cast<long>(pr.parPerSet) * pr.numSets;
    const bool twoComponent = IsTwoComponentModel(pr.model);
    std::vector<SetParams> sets(static_cast<std::size_t>(std::max(S, 0L)) + 1);
    std::vector<char> used;
    for (long ds = 0; ds <= S; ++ds) {
        used.assign(static_cast<std::size_t>(ma) + 1, ds == 0 ? 1 : 0);
        auto use = [&](long l) {
            if (l >= 1 && l <= ma) used[l] = 1;
        };
        const bool linkKnown = ds >= 1 && ds - 1 >= linkTo.lbound() && ds - 1 <= linkTo.ubound();
        if (ds >= 1 && twoComponent && !linkKnown) used.assign(used.size(), 1);
        if (ds >= 1) {
            use(ds);
            if (twoComponent && linkKnown) {
                use(S + linkTo(ds - 1) + 1);
                use(2 * S + linkTo(ds - 1) + 1);
            } else if (!twoComponent) {
                use(S + ds);
            }
            for (long l = std::max(G + 1, 1L); l <= ma; ++l) use(l);
        }
        for (int l = 1; l <= ma; ++l) {
            if (!used[l]) continue;
            sets[ds].all.push_back(l);
            if (compact[l] == 0) continue;
            sets[ds].free.push_back(l);
            sets[ds].compact.push_back(compact[l]);
        }
    }
    return sets;
}

// Whether the unchecked evaluations may read the parameters of set ds's
// points without bounds checks (model_point.h, RawParams): a starts at a(1)
// and every index they can read lies within it (and the trial vector,
// 1..ma). Element 0 stands for a point whose set is out of range: never.
std::vector<char> IndicesInRange(const FitProblem& pr, const ModelInfo& entry, int ma, const Array<double>& a)
{
    const Array<int>& linkTo = pr.linkTo;
    const long S = pr.numSets, perSet = static_cast<long>(pr.parPerSet) * S;
    const bool twoComponent = IsTwoComponentModel(pr.model);
    const long highest = std::max(perSet + entry.globals, (twoComponent ? 3 : 2) * S);
    const bool vector = a.lbound() == 1 && highest <= ma && ma <= a.ubound();
    std::vector<char> ok(static_cast<std::size_t>(std::max(S, 0L)) + 1, 0);
    for (long ds = 1; ds <= S; ++ds) {
        ok[ds] = vector;
        if (twoComponent) {
            const bool linkKnown = ds - 1 >= linkTo.lbound() && ds - 1 <= linkTo.ubound();
            ok[ds] = ok[ds] && linkKnown && linkTo(ds - 1) >= 0 && linkTo(ds - 1) < S;
        }
    }
    return ok;
}

}  // namespace

void MRQCOF_Reference(const FitProblem& pr, Array<double>& a, int ma, Array2<double>& alpha, Array2<double>& beta,
                      int, double& chisq, double stepScale)
{
    gCurProc = "MRQCOF";
    CheckParameterCount(ma);
    Array<double> dyda(1, kMaxParams);
    std::vector<int> compact;
    const int mfit = CompactOrder(pr.ia, ma, compact);
    ClearSums(alpha, beta, mfit, chisq);
    const ModelInfo& entry = ModelEntry(pr.model);
    for (long i = 1; i <= pr.numPoints; ++i) {
        const double ymod = EvaluateModel(entry, pr, i, a);
        const double dy = Sub(pr.y(i), ymod);
        ModelPartials(pr, pr.x(i), a, ymod, dyda, ma, i, stepScale);
        for (long l = 1; l <= ma; ++l) {
            if (pr.ia(l) == 0) continue;
            const long j = compact[l];
            const double wt = dyda(l);
            for (long m = 1; m <= l; ++m) {
                if (pr.ia(m) == 0) continue;
                alpha(j, compact[m]) = Add(alpha(j, compact[m]), Mul(wt, dyda(m)));
            }
            beta(j, 1) = Add(beta(j, 1), Mul(dy, wt));
        }
        chisq = Add(chisq, Mul(dy, dy));
    }
    MirrorLowerTriangle(alpha, mfit);
}

namespace {

// Whether the step rule of a parameter that point i's value does not read
// might raise there. The literal loop derives every parameter at every
// point; for an unread one y1 = y2 = y0, so its derivative is 0 and adds
// nothing to the sums, and its rule raises only where aj ± h overflows or h
// vanishes (|aj| beyond 1e300, or below 1e-300 and not 0), or where y0 and
// aj are both exactly 0 (r = 0, then h·0.01/r).
struct UnreadRisk {
    bool zero = false;     // some parameter is exactly 0
    bool extreme = false;  // some parameter is beyond those bounds (or NaN)

    UnreadRisk(const Array<double>& a, int ma)
    {
        for (long l = 1; l <= ma; ++l) {
            const double v = std::fabs(a(l));
            zero = zero || v == 0.0;
            extreme = extreme || (v != 0.0 && !(v > 1e-300 && v < 1e300));
        }
    }
    bool At(double y0) const { return extreme || (zero && y0 == 0.0); }
};

// The point through the checked path: raises exactly what the literal loop
// raises for it, under the same label. Where an unread parameter's rule
// might raise, every parameter is derived, in order (all).
void CheckedPoint(const ModelInfo& entry, const FitProblem& pr, long i, Array<double>& a, Array<double>& trial,
                  const SetParams& p, const SetParams& all, const UnreadRisk& risk, double stepScale, double& y0,
                  double& dy, std::vector<double>& dyda)
{
    y0 = EvaluateModel(entry, pr, i, a);
    dy = Sub(pr.y(i), y0);
    (void)pr.x(i);  // passed to the derivative routine by the literal loop, never read
    for (int l : (risk.At(y0) ? all : p).all) dyda[l] = CentralDifference(entry, pr, i, a, trial, l, y0, stepScale);
}

}  // namespace

namespace {

// What every point of one curvature call reads, set up once by the calling
// thread; the threads of a call only read it.
struct Pass {
    const FitProblem& pr;
    Array<double>& a;
    int ma;
    const ModelInfo& entry;
    std::vector<int> compact;
    int mfit;
    std::vector<SetParams> bySet;
    std::vector<char> unchecked;
    UnreadRisk risk;
    double stepScale;  // of the derivative steps (engine/step_rule.h)
    // The point arrays that the unchecked evaluations read without bounds
    // checks, when they hold every point (and so does x, which the literal
    // loop reads); otherwise every point is computed checked and raises
    // where the literal loop raises.
    PointArrays arrays;
    bool arraysHoldThePoints = false;

    Pass(const FitProblem& problem, Array<double>& params, int count, double scale = 1.0)
        : pr(problem), a(params), ma(count), entry(ModelEntry(problem.model)), mfit(CompactOrder(pr.ia, ma, compact)),
          bySet(ParamsBySet(pr, ma, compact)), unchecked(IndicesInRange(pr, entry, ma, a)), risk(a, ma),
          stepScale(scale)
    {
        const long n = pr.numPoints;
        const auto holds = [n](const auto& arr) { return n < 1 || (arr.lbound() <= 1 && arr.ubound() >= n); };
        arraysHoldThePoints = holds(pr.pointSet) && holds(pr.noPlot) && holds(pr.y) && holds(pr.x);
        if (arraysHoldThePoints && n >= 1) arrays = {&pr.pointSet(1), &pr.noPlot(1), &pr.y(1)};
    }
};

// One thread's trial vector (equal to a between points) and derivatives.
struct PointWork {
    Array<double> trial;
    std::vector<double> dyda;

    explicit PointWork(const Pass& c) : trial(1, c.ma), dyda(static_cast<std::size_t>(c.ma) + 1, 0.0) { Reset(c); }
    void Reset(const Pass& c)
    {
        for (long l = 1; l <= c.ma; ++l) trial(l) = c.a(l);
    }
};

// The element of c.bySet (and c.unchecked) for point i's set: 0 for a set
// out of range.
std::size_t SetOf(const Pass& c, long i)
{
    const long ds = c.arraysHoldThePoints ? c.arrays.pointSet[i - 1] : c.pr.pointSet(i);
    return ds >= 1 && ds < static_cast<long>(c.bySet.size()) ? static_cast<std::size_t>(ds) : 0;
}

// dy and the derivatives of point i (into w.dyda, by parameter); returns
// the parameters the point's products are summed over. Raises what the
// literal loop raises at the point.
const SetParams& ComputePoint(const Pass& c, long i, PointWork& w, double& dy)
{
    const std::size_t set = SetOf(c, i);
    const SetParams& p = c.bySet[set];
    double y0 = 0.0;
    if (c.risk.extreme || !c.unchecked[set] || !c.arraysHoldThePoints ||
        !c.entry.uncheckedPoint(c.entry, c.pr, c.arrays, i, c.a, w.trial, p.all.data(), static_cast<int>(p.all.size()),
                                y0, dy, w.dyda.data(), c.stepScale) ||
        c.risk.At(y0))
        CheckedPoint(c.entry, c.pr, i, c.a, w.trial, p, c.bySet[0], c.risk, c.stepScale, y0, dy, w.dyda);
    return p;
}

// The sums being accumulated, in the literal loop's order.
struct Sums {
    RawBlock al, be;
    double& chisq;

    // One point's products: derivative(u) is that of parameter p.free[u].
    // The literal loop checks each product, then each sum: Add(s, Mul(x, y)).
    // dy and the derivatives are finite, so a product is finite or infinite,
    // never NaN, and an infinite product makes the sum infinite: checking the
    // sum alone raises the same error 6 at the same step, with the same sums
    // left behind.
    // The loops are unrolled for the usual counts of a point's free
    // parameters (the same operations in the same order).
    template <class Derivative>
    void Add(const SetParams& p, double dy, const Derivative& derivative)
    {
        switch (p.compact.size()) {
        case 1: AddFixed<1>(p, dy, derivative); return;
        case 2: AddFixed<2>(p, dy, derivative); return;
        case 3: AddFixed<3>(p, dy, derivative); return;
        case 4: AddFixed<4>(p, dy, derivative); return;
        case 5: AddFixed<5>(p, dy, derivative); return;
        case 6: AddFixed<6>(p, dy, derivative); return;
        default: AddProducts(p.compact.data(), p.compact.size(), dy, derivative);
        }
    }

private:
    template <std::size_t N, class Derivative>
    void AddFixed(const SetParams& p, double dy, const Derivative& derivative)
    {
        AddProducts(p.compact.data(), N, dy, derivative);
    }

    template <class Derivative>
    [[gnu::always_inline]] void AddProducts(const long* compact, std::size_t n, double dy, const Derivative& derivative)
    {
        for (std::size_t u = 0; u < n; ++u) {
            const long j = compact[u];
            const double wt = derivative(u);
            double* row = al.row(j);
            for (std::size_t v = 0; v <= u; ++v) row[compact[v] - 1] = kv::Add(row[compact[v] - 1], wt * derivative(v));
            be(j, 1) = kv::Add(be(j, 1), dy * wt);
        }
        chisq = kv::Add(chisq, dy * dy);
    }
};

// Lets the user-interface events run when they are due (a long sum on the
// program's thread keeps the windows painted and sees the halt click). What
// they run may evaluate a model on this thread: the point memo is forgotten,
// so the next point is computed whole, to the same bits.
constexpr long kPointsBetweenEvents = 256;  // a few hundred microseconds of points

void LetEventsRun()
{
    if (DoEventsIfDue()) model::ForgetPoint();
}

void SumOnOneThread(const Pass& c, Sums& sums)
{
    PointWork w(c);
    for (long i = 1; i <= c.pr.numPoints; ++i) {
        if (i % kPointsBetweenEvents == 0) LetEventsRun();
        double dy = 0.0;
        const SetParams& p = ComputePoint(c, i, w, dy);
        sums.Add(p, dy, [&w, &p](std::size_t u) { return w.dyda[p.free[u]]; });
    }
}

// The points' work on several threads, in blocks of consecutive points
// taken in order by whichever thread is free; the calling thread adds the
// blocks' products to the sums in point order (and computes the next block
// left itself while the one it needs is not ready), so every sum receives
// the same additions in the same order as on one thread. A point that
// raises ends its block with the error, which the calling thread raises when
// the sums reach that point, after every point before it: the literal loop's
// first error, with the sums it leaves.
class ParallelSums {
public:
    // Points a block: kBlock, or half as many where that would give a thread
    // fewer than kBlocksPerThread blocks. A fit of a few thousand points then
    // makes blocks enough for the threads to end their last ones at nearly
    // the same time (a thread done early waits for the others), and a large
    // one keeps each block's bookkeeping a small part of its work.
    static constexpr long kBlock = 128;
    static constexpr long kBlocksPerThread = 8;

    ParallelSums(const Pass& c, int threads)
        : c_(c),
          block_(c.pr.numPoints >= kBlock * kBlocksPerThread * threads ? kBlock : kBlock / 2),
          blocks_((c.pr.numPoints + block_ - 1) / block_),
          slots_(static_cast<std::size_t>(blocks_))
    {
    }

    long Blocks() const { return blocks_; }

    void Run(Sums& sums, int threads)
    {
        std::exception_ptr error;
        RunOnThreads(threads, [&](int worker) {
            model::ForgetPoint();  // the thread's memos may hold another problem's points
            if (worker != 0) {
                Work();
                return;
            }
            try {
                Accumulate(sums);
            } catch (...) {
                error = std::current_exception();
            }
            stop_.store(true);
        });
        if (error) std::rethrow_exception(error);
    }

private:
    // The calling thread reads `ready` while another thread fills the rest:
    // each on a cache line of its own.
    struct alignas(64) Slot {
        alignas(64) std::atomic<bool> ready{false};
        alignas(64) long computed = 0;  // points computed, up to the error
        std::vector<const SetParams*> params;
        std::vector<double> values;  // per point: dy, then the derivatives of params->free
        std::exception_ptr error;
    };

    // Until the block is computed: a block takes some microseconds, so the
    // thread stays on its processor a while before it sleeps.
    static void AwaitReady(const Slot& s)
    {
        for (int k = 0; k < 4096; ++k) {
            if (s.ready.load(std::memory_order_acquire)) return;
            Pause();
        }
        s.ready.wait(false, std::memory_order_acquire);
    }

    // The next block in order, if any is left and no error has been met.
    bool Claim(long& b)
    {
        if (stop_.load(std::memory_order_relaxed)) return false;
        b = next_.fetch_add(1);
        return b < blocks_;
    }

    void Compute(long b, PointWork& w)
    {
        Slot& s = slots_[static_cast<std::size_t>(b)];
        const long first = b * block_ + 1, last = std::min(first + block_ - 1, static_cast<long>(c_.pr.numPoints));
        s.params.reserve(static_cast<std::size_t>(last - first + 1));
        long i = first;
        try {
            for (; i <= last; ++i) {
                double dy = 0.0;
                const SetParams& p = ComputePoint(c_, i, w, dy);
                s.params.push_back(&p);
                s.values.push_back(dy);
                for (int l : p.free) s.values.push_back(w.dyda[l]);
            }
        } catch (...) {
            s.error = std::current_exception();
            w.Reset(c_);
            stop_.store(true);  // nothing after the error is needed
        }
        s.computed = i - first;
        s.ready.store(true, std::memory_order_release);
        s.ready.notify_all();
    }

    void Work()
    {
        PointWork w(c_);
        long b = 0;
        while (Claim(b)) Compute(b, w);
    }

    void Accumulate(Sums& sums)
    {
        PointWork w(c_);
        for (long b = 0; b < blocks_; ++b) {
            LetEventsRun();  // while the other threads go on with their blocks
            Slot& s = slots_[static_cast<std::size_t>(b)];
            // Until the block is ready this thread computes the next one
            // left, if any: adding a block's products takes a small part of
            // computing them, so the sums soon catch up.
            while (!s.ready.load(std::memory_order_acquire)) {
                long mine = 0;
                if (Claim(mine))
                    Compute(mine, w);
                else
                    AwaitReady(s);
            }
            std::size_t at = 0;
            for (long k = 0; k < s.computed; ++k) {
                const SetParams& p = *s.params[static_cast<std::size_t>(k)];
                const double* d = s.values.data() + at + 1;
                sums.Add(p, s.values[at], [d](std::size_t u) { return d[u]; });
                at += 1 + p.free.size();
            }
            if (s.error) std::rethrow_exception(s.error);
        }
    }

    const Pass& c_;
    const long block_;
    const long blocks_;
    std::vector<Slot> slots_;
    std::atomic<long> next_{0};
    std::atomic<bool> stop_{false};
};

// dy of point i as ComputePoint gives it, without the derivatives: the
// same model value by the same route, unchecked where it can be.
double PointResidual(const Pass& c, long i, PointWork& w)
{
    const std::size_t set = SetOf(c, i);
    double y0 = 0.0, dy = 0.0;
    if (c.risk.extreme || !c.unchecked[set] || !c.arraysHoldThePoints ||
        !c.entry.uncheckedPoint(c.entry, c.pr, c.arrays, i, c.a, w.trial, nullptr, 0, y0, dy, nullptr, 1.0)) {
        y0 = EvaluateModel(c.entry, c.pr, i, c.a);
        dy = Sub(c.pr.y(i), y0);
    }
    return dy;
}

// The residuals of the points on several threads, in blocks taken by
// whichever thread is free, each into its own place; the first error in
// point order is raised.
std::vector<double> ResidualsOnThreads(const Pass& c, int threads)
{
    constexpr long kBlock = 64;
    const long n = c.pr.numPoints, blocks = (n + kBlock - 1) / kBlock;
    std::vector<double> dy(static_cast<std::size_t>(n));
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(blocks));
    std::atomic<long> next{0};
    std::atomic<bool> failed{false};
    RunOnThreads(static_cast<int>(std::min<long>(threads, blocks)), [&](int worker) {
        model::ForgetPoint();
        PointWork w(c);
        for (long b = next.fetch_add(1); b < blocks && !failed.load(std::memory_order_relaxed); b = next.fetch_add(1)) {
            if (worker == 0) LetEventsRun();
            try {
                for (long i = b * kBlock + 1; i <= std::min((b + 1) * kBlock, n); ++i)
                    dy[static_cast<std::size_t>(i - 1)] = PointResidual(c, i, w);
            } catch (...) {
                errors[static_cast<std::size_t>(b)] = std::current_exception();
                w.Reset(c);
                failed.store(true);
            }
        }
    });
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
    return dy;
}

}  // namespace

double ChiSquare(const FitProblem& pr, Array<double>& a, int ma, int threads)
{
    gCurProc = "MRQCOF";
    CheckParameterCount(ma);
    const Pass c(pr, a, ma);
    model::ForgetPoint();
    if (pr.numPoints >= 1) gCurProc = c.entry.funcName;
    double chisq = 0.0;
    if (threads > 1 && pr.numPoints >= kMinPointsPerThreadedCall) {
        for (const double dy : ResidualsOnThreads(c, threads)) chisq = Add(chisq, dy * dy);
        return chisq;
    }
    PointWork w(c);
    for (long i = 1; i <= pr.numPoints; ++i) {
        if (i % kPointsBetweenEvents == 0) LetEventsRun();
        const double dy = PointResidual(c, i, w);
        chisq = Add(chisq, dy * dy);
    }
    return chisq;
}

// The same sums as MRQCOF_Reference, bit for bit, and the same errors with
// the same numbers and labels: every nonzero product is added to the same
// element in the same point order, and the skipped ones are exact zeros
// (adding ±0 to a sum that starts at +0 never changes it).
// Per point: y0 once, the central differences of the set's parameters only,
// their products only; nothing is allocated inside the point loop. The model
// values are computed unchecked; a point where a step might have raised is
// computed again through the checked path, which raises as the literal loop
// does. Every error inside the point loop carries the model function's
// label, as in the literal loop, so gCurProc is set once before it (on the
// calling thread, which raises every error of the call).
void MRQCOF(const FitProblem& pr, Array<double>& a, int ma, Array2<double>& alpha, Array2<double>& beta, int,
            double& chisq, int threads, double stepScale)
{
    gCurProc = "MRQCOF";
    CheckParameterCount(ma);
    const Pass c(pr, a, ma, stepScale);
    ClearSums(alpha, beta, c.mfit, chisq);
    Sums sums{RawBlock(alpha, c.mfit, c.mfit), RawBlock(beta, c.mfit, 1), chisq};
    model::ForgetPoint();
    if (pr.numPoints >= 1) gCurProc = c.entry.funcName;
    if (threads > 1 && pr.numPoints >= kMinPointsPerThreadedCall) {
        ParallelSums parallel(c, threads);
        parallel.Run(sums, static_cast<int>(std::min<long>(threads, parallel.Blocks())));
    } else {
        SumOnOneThread(c, sums);
    }
    MirrorLowerTriangle(alpha, c.mfit);
}

void MRQCOF(const FitProblem& pr, Array<double>& a, int ma, Array2<double>& alpha, Array2<double>& beta, int nca,
            double& chisq, int threads)
{
    MRQCOF(pr, a, ma, alpha, beta, nca, chisq, threads, 1.0);
}

void MRQCOF(const FitProblem& pr, Array<double>& a, int ma, Array2<double>& alpha, Array2<double>& beta, int nca,
            double& chisq)
{
    MRQCOF(pr, a, ma, alpha, beta, nca, chisq, 1, 1.0);
}

void MRQCOF_Reference(const FitProblem& pr, Array<double>& a, int ma, Array2<double>& alpha, Array2<double>& beta,
                      int nca, double& chisq)
{
    MRQCOF_Reference(pr, a, ma, alpha, beta, nca, chisq, 1.0);
}

}  // namespace kv
