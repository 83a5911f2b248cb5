#include "engine/damped_step.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "core/checked.h"
#include "core/errors.h"
#include "core/shared_state.h"
#include "engine/gauss_jordan.h"
#include "engine/raw_block.h"

namespace kv {

namespace {

// A pivot counts as clearly positive above this fraction of the element's
// value before the elimination; below it the step is left to GAUSSJ.
constexpr double kRelativePivot = 1e-12;

// GAUSSJ's elimination of the right-hand side, done only where it changes a
// value. Gauss-Jordan with full pivoting updates every element of every row
// at every pivot; for the solution only the columns not yet pivoted matter,
// and a row whose element in the pivot column is exactly zero is left as it
// is (its update subtracts ±0 from each element, which changes none: the
// sums hold no −0, since they start at +0 and every pivot is positive). What
// remains is done in GAUSSJ's order with the same operations, so the
// solution is GAUSSJ's bit for bit.
//
// For the curvature matrix of a global fit the nonzero elements are the
// per-set blocks (a set's baseline and ln reference concentrations, with
// the sets linked to them), their global columns and the globals' own
// block. Eliminating a per-set parameter then touches only its block's rows
// and the global rows, where the Schur complement of the blocks builds up.
//
// The columns not yet pivoted are kept together at the front of each row
// (a pivoted column changes place with the last of them), so that an update
// runs over one contiguous range, two elements at a time, each with its own
// operations. The products and differences there are unchecked: from finite
// operands they give a finite value or an infinite one, never NaN, and the
// largest magnitude of each updated row, which the pivot search needs
// anyway, shows an infinite one; a step that met one leaves the solve to
// GAUSSJ, as an error of the checked operations does. Of the column that
// holds a row's largest magnitude only the pivot's row is needed: it is
// found when that row is chosen.
class SparseGaussJordan {
public:
    SparseGaussJordan(const Array2<double>& covar, const Array2<double>& rhs, int n)
        : n_(n), a_(static_cast<std::size_t>(n) * n), diag_(n), b_(n), pivoted_(n, 0), rowMax_(n), colAt_(n),
          posOf_(n), open_(n)
    {
        for (int j = 0; j < n; ++j) {
            for (int k = 0; k < n; ++k) {
                at(j, k) = covar(j + 1, k + 1);
                finiteInput_ = finiteInput_ && std::isfinite(at(j, k));
            }
            diag_[j] = at(j, j);
            b_[j] = rhs(j + 1, 1);
            colAt_[j] = posOf_[j] = j;
        }
        for (int j = 0; j < n; ++j) rowMax_[j] = Largest(row(j));
    }

    // False when a pivot leaves the diagonal or is not clearly positive
    // (GAUSSJ's row interchanges and its singular-matrix report are its
    // own), or a value is not finite.
    bool Run()
    {
        if (!finiteInput_) return false;
        for (int step = 0; step < n_; ++step) {
            const int p = Pivot();
            if (p < 0) return false;
            const double pivot = at(p, posOf_[p]);
            if (CSng(pivot) == 0.0f || !(pivot > 0.0) || !(pivot > kRelativePivot * diag_[p])) return false;
            const double pivinv = Div(1.0, pivot);
            pivoted_[p] = 1;
            Close(p);
            const int pc = posOf_[p];  // the pivot column, now just behind the open ones
            double* prow = row(p);
            double largest = Scale(prow, pivinv);
            b_[p] = Mul(b_[p], pivinv);
            for (int ll = 0; ll < n_; ++ll) {
                double* r = row(ll);
                const double dum = r[pc];
                if (ll == p || dum == 0.0) {
                    // A row whose largest magnitude was 0 may have held it in the pivot column.
                    if (!pivoted_[ll] && rowMax_[ll] == 0.0) rowMax_[ll] = Largest(r);
                    continue;
                }
                const double big = Update(r, prow, dum);
                largest = std::max(largest, big);
                b_[ll] = Sub(b_[ll], Mul(b_[p], dum));
                if (!pivoted_[ll]) rowMax_[ll] = big;
            }
            if (!(largest <= std::numeric_limits<double>::max())) return false;
        }
        return true;
    }

    double solution(int j) const { return b_[j]; }

private:
    double& at(int j, int k) { return a_[static_cast<std::size_t>(j) * n_ + k]; }
    double* row(int j) { return a_.data() + static_cast<std::size_t>(j) * n_; }

    using Pair = double __attribute__((vector_size(16)));
    using PairMask = long long __attribute__((vector_size(16)));

    static Pair Load(const double* p)
    {
        Pair x;
        std::memcpy(&x, p, sizeof x);
        return x;
    }

    static void Store(double* p, Pair x) { std::memcpy(p, &x, sizeof x); }

    static Pair Abs(Pair x)  // std::fabs of each: the sign bit cleared
    {
        const PairMask magnitude = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL};
        return reinterpret_cast<Pair>(reinterpret_cast<PairMask>(x) & magnitude);
    }

    static Pair Larger(Pair m, Pair largest) { return m > largest ? m : largest; }

    static double Larger(Pair largest) { return std::max(largest[0], largest[1]); }

    // prow[c] ·= pivinv over the open columns; returns their largest magnitude.
    double Scale(double* prow, double pivinv) const
    {
        const Pair f = {pivinv, pivinv};
        Pair largest = {-1.0, -1.0};
        int c = 0;
        for (; c + 2 <= open_; c += 2) {
            const Pair x = Load(prow + c) * f;
            Store(prow + c, x);
            largest = Larger(Abs(x), largest);
        }
        double big = Larger(largest);
        for (; c < open_; ++c) {
            prow[c] = prow[c] * pivinv;
            big = std::max(big, std::fabs(prow[c]));
        }
        return big;
    }

    // r[c] −= prow[c]·dum over the open columns; returns the largest
    // magnitude among the results (−1 for no open column).
    double Update(double* r, const double* prow, double dum) const
    {
        const Pair d = {dum, dum};
        Pair largest = {-1.0, -1.0}, largest2 = {-1.0, -1.0};
        int c = 0;
        for (; c + 4 <= open_; c += 4) {
            const Pair x = Load(r + c) - Load(prow + c) * d;
            const Pair x2 = Load(r + c + 2) - Load(prow + c + 2) * d;
            Store(r + c, x);
            Store(r + c + 2, x2);
            largest = Larger(Abs(x), largest);
            largest2 = Larger(Abs(x2), largest2);
        }
        for (; c + 2 <= open_; c += 2) {
            const Pair x = Load(r + c) - Load(prow + c) * d;
            Store(r + c, x);
            largest = Larger(Abs(x), largest);
        }
        double big = std::max(Larger(largest), Larger(largest2));
        for (; c < open_; ++c) {
            r[c] = r[c] - prow[c] * dum;
            big = std::max(big, std::fabs(r[c]));
        }
        return big;
    }

    // The largest magnitude over the open columns of row r (−1 for none).
    double Largest(const double* r) const
    {
        Pair largest = {-1.0, -1.0};
        int c = 0;
        for (; c + 2 <= open_; c += 2) largest = Larger(Abs(Load(r + c)), largest);
        double big = Larger(largest);
        for (; c < open_; ++c) big = std::max(big, std::fabs(r[c]));
        return big;
    }

    // The last column (in the matrix's order) of row j holding its largest
    // magnitude: GAUSSJ's scan takes ties to the last.
    int LargestColumn(int j)
    {
        const double* r = row(j);
        const double big = rowMax_[j];
        const Pair b = {big, big};
        int arg = -1, c = 0;
        for (; c + 2 <= open_; c += 2) {
            const PairMask hit = Abs(Load(r + c)) == b;
            if ((hit[0] | hit[1]) == 0) continue;
            if (hit[0] != 0) arg = std::max(arg, colAt_[c]);
            if (hit[1] != 0) arg = std::max(arg, colAt_[c + 1]);
        }
        for (; c < open_; ++c)
            if (std::fabs(r[c]) == big) arg = std::max(arg, colAt_[c]);
        return arg;
    }

    // Column col leaves the open ones: it changes place with the last open
    // column in every row.
    void Close(int col)
    {
        const int from = posOf_[col], to = open_ - 1;
        if (from != to) {
            for (int j = 0; j < n_; ++j) std::swap(at(j, from), at(j, to));
            const int other = colAt_[to];
            colAt_[from] = other;
            posOf_[other] = from;
            colAt_[to] = col;
            posOf_[col] = to;
        }
        --open_;
    }

    // GAUSSJ's pivot: the largest magnitude over the rows and columns not yet
    // pivoted, the last one in row-major order on ties. -1 unless it lies on
    // the diagonal.
    int Pivot()
    {
        double big = 0.0;
        int row = -1;
        for (int j = 0; j < n_; ++j) {
            if (pivoted_[j] || rowMax_[j] < 0.0) continue;  // < 0: no open column
            if (rowMax_[j] >= big) {
                big = rowMax_[j];
                row = j;
            }
        }
        return row >= 0 && LargestColumn(row) == row ? row : -1;
    }

    int n_;
    std::vector<double> a_, diag_, b_;
    std::vector<char> pivoted_;
    std::vector<double> rowMax_;      // largest magnitude over the open columns, −1 for none
    std::vector<int> colAt_, posOf_;  // the column at each place, the place of each column
    int open_;                        // columns not yet pivoted: places 0 .. open_ - 1
    bool finiteInput_ = true;
};

}  // namespace

StepSolver& DampedStepSolver()
{
    static StepSolver solver = StepSolver::Structured;
    return solver;
}

bool StructuredDampedSolve(const Array2<double>& covar, int mfit, Array2<double>& da)
{
    if (mfit < 1) return false;
    try {
        SparseGaussJordan gj(covar, da, mfit);
        if (!gj.Run()) return false;
        for (int j = 1; j <= mfit; ++j) da(j, 1) = gj.solution(j - 1);
    } catch (const RuntimeError&) {
        return false;  // GAUSSJ meets the same trouble and raises it as it always has
    }
    return true;
}

bool SolveDampedSystem(Array2<double>& covar, int mfit, int nca, Array2<double>& da, bool finalCall)
{
    if (!finalCall && DampedStepSolver() == StepSolver::Structured) {
        gCurProc = "GAUSSJ";  // what an error right after the solve is quoted under, as before
        if (StructuredDampedSolve(covar, mfit, da)) return true;
    }
    return GAUSSJ(covar, mfit, nca, da, 1, 1);
}

}  // namespace kv
