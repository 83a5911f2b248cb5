#include "engine/damped_step.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/checked.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/shared_state.h"
#include "engine/gauss_jordan.h"
#include "engine/raw_block.h"

namespace kv {

namespace {

// A pivot counts as clearly positive above this fraction of the element's
// value before the elimination; below it the step is left to GAUSSJ.
constexpr double kRelativePivot = 1e-12;

// GAUSSJ's report of the zero pivot in row (and column) `at`, counted from 0.
void WriteSingular(int at)
{
    const std::string pos = std::to_string(at + 1);
    PrintIt("GAUSSJ - aa(" + pos + "," + pos + ")=0 :: Singular matrix.");
}

// Two doubles at a time, each with its own IEEE operations (the results are
// those of the scalar operations, element by element).
using Pair = double __attribute__((vector_size(16)));
using PairMask = long long __attribute__((vector_size(16)));

Pair Load(const double* p)
{
    Pair x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

void Store(double* p, Pair x) { std::memcpy(p, &x, sizeof x); }

Pair Abs(Pair x)  // std::fabs of each: the sign bit cleared
{
    const PairMask magnitude = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL};
    return reinterpret_cast<Pair>(reinterpret_cast<PairMask>(x) & magnitude);
}

Pair Larger(Pair m, Pair largest) { return m > largest ? m : largest; }

double Larger(Pair largest) { return std::max(largest[0], largest[1]); }

// p[0..count) ·= f; returns their largest magnitude (−1 for none).
double Scale(double* p, int count, double f)
{
    const Pair ff = {f, f};
    Pair largest = {-1.0, -1.0};
    int c = 0;
    for (; c + 2 <= count; c += 2) {
        const Pair x = Load(p + c) * ff;
        Store(p + c, x);
        largest = Larger(Abs(x), largest);
    }
    double big = Larger(largest);
    for (; c < count; ++c) {
        p[c] = p[c] * f;
        big = std::max(big, std::fabs(p[c]));
    }
    return big;
}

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

    // Left to GAUSSJ where a pivot leaves the diagonal (GAUSSJ's row
    // interchanges are its own) or is not clearly positive, or a value is
    // not finite. Singular where the pivot, on the diagonal, is 0 in single
    // precision: GAUSSJ stops there, the increments as far as it came in its
    // right-hand side, and so does this elimination, which has made every
    // operation on them that GAUSSJ made (singularAt() is the pivot's row).
    GaussJordanEnd Run()
    {
        if (!finiteInput_) return GaussJordanEnd::LeftToGaussJordan;
        for (int step = 0; step < n_; ++step) {
            const int p = Pivot();
            if (p < 0) return GaussJordanEnd::LeftToGaussJordan;
            const double pivot = at(p, posOf_[p]);
            if (CSng(pivot) == 0.0f) {
                singularAt_ = p;
                return GaussJordanEnd::Singular;
            }
            if (!(pivot > 0.0) || !(pivot > kRelativePivot * diag_[p])) return GaussJordanEnd::LeftToGaussJordan;
            const double pivinv = Div(1.0, pivot);
            pivoted_[p] = 1;
            Close(p);
            const int pc = posOf_[p];  // the pivot column, now just behind the open ones
            double* prow = row(p);
            double largest = Scale(prow, open_, pivinv);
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
            if (!(largest <= std::numeric_limits<double>::max())) return GaussJordanEnd::LeftToGaussJordan;
        }
        return GaussJordanEnd::Solved;
    }

    double solution(int j) const { return b_[j]; }
    int singularAt() const { return singularAt_; }

private:
    double& at(int j, int k) { return a_[static_cast<std::size_t>(j) * n_ + k]; }
    double* row(int j) { return a_.data() + static_cast<std::size_t>(j) * n_; }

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
    int singularAt_ = -1;
};

// GAUSSJ itself, every step of it (full pivoting, row interchanges, the
// inverse built in place, every row updated over all its columns and the
// right-hand sides, but where the update leaves a row as it is), with the
// rows kept as one contiguous range each and updated two elements at a
// time. The products and differences are unchecked; from finite operands
// they are finite or infinite, never NaN, and each row's largest magnitude
// (over the columns not yet pivoted, for the pivot search, and over all, for
// the check) shows an infinite one. A value that GAUSSJ would raise for, or
// a pivot whose single-precision test GAUSSJ would have to make in its own
// way, leaves the solve to GAUSSJ, with the matrix untouched; a pivot whose
// single-precision value is 0 stops it where GAUSSJ stops (Singular).
class DenseGaussJordan {
public:
    DenseGaussJordan(const Array2<double>& aa, const Array2<double>& b, int n, int m)
        : n_(n), w_(n + m), a_(static_cast<std::size_t>(n) * (n + m)), open_(static_cast<std::size_t>(n + m), 0),
          rowMax_(n), ipiv_(n, 0), indxr_(n), indxc_(n)
    {
        for (int j = 0; j < n; ++j) {
            double* r = row(j);
            for (int k = 0; k < n; ++k) r[k] = aa(j + 1, k + 1);
            for (int k = 0; k < m; ++k) r[n + k] = b(j + 1, k + 1);
            for (int k = 0; k < w_; ++k) finiteInput_ = finiteInput_ && std::isfinite(r[k]);
        }
        for (int k = 0; k < n; ++k) open_[k] = -1;  // all bits: a column not yet pivoted
    }

    // Left to GAUSSJ where it must solve the system itself; Singular where
    // GAUSSJ stops at a pivot whose single-precision value is 0, with the
    // rows as GAUSSJ leaves them there (that step's interchange made) and
    // the pivot's column in singularAt().
    GaussJordanEnd Run()
    {
        constexpr GaussJordanEnd kLeft = GaussJordanEnd::LeftToGaussJordan;
        if (!finiteInput_) return kLeft;
        double largest = 0.0;
        for (int j = 0; j < n_; ++j) largest = std::max(largest, Magnitudes(row(j), rowMax_[j]));
        if (!Finite(largest)) return kLeft;
        for (int i = 0; i < n_; ++i) {
            double big = 0.0;
            int irow = -1;
            for (int j = 0; j < n_; ++j) {
                if (ipiv_[j] == 0 && rowMax_[j] >= big) {
                    big = rowMax_[j];
                    irow = j;
                }
            }
            if (irow < 0) return kLeft;
            const int icol = LastHolding(row(irow), big);
            ipiv_[icol] = 1;
            open_[icol] = 0;
            if (irow != icol) std::swap_ranges(row(irow), row(irow) + w_, row(icol));
            indxr_[i] = irow;
            indxc_[i] = icol;
            double* prow = row(icol);
            const double pivot = prow[icol];
            // GAUSSJ tests the pivot's single-precision value (CSng), which
            // raises beyond the single-precision range.
            if (!(std::fabs(pivot) <= static_cast<double>(std::numeric_limits<float>::max()))) return kLeft;
            if (static_cast<float>(pivot) == 0.0f) {
                singularAt_ = icol;
                return GaussJordanEnd::Singular;
            }
            const double pivinv = 1.0 / pivot;
            if (!Finite(pivinv)) return kLeft;
            prow[icol] = 1.0;
            largest = Scale(prow, w_, pivinv);
            for (int ll = 0; ll < n_; ++ll) {
                if (ll == icol) continue;
                double* r = row(ll);
                const double dum = r[icol];
                r[icol] = 0.0;
                // A row with 0 in the pivot's column keeps its values:
                // r − prow·(±0) is r, its pivot column +0 as set, except a
                // −0 of r where the product is −0, which becomes +0; its
                // largest magnitudes stay too (the column that closed held
                // 0; the row interchanged, which holds another row's, is
                // updated).
                if (dum == 0.0 && ll != irow && !HasNegativeZero(r)) continue;
                largest = std::max(largest, Update(r, prow, dum, rowMax_[ll]));
            }
            if (!Finite(largest)) return kLeft;
        }
        for (int l = n_ - 1; l >= 0; --l) {
            if (indxr_[l] == indxc_[l]) continue;
            for (int j = 0; j < n_; ++j) std::swap(row(j)[indxr_[l]], row(j)[indxc_[l]]);
        }
        return GaussJordanEnd::Solved;
    }

    int singularAt() const { return singularAt_; }

    void CopyTo(Array2<double>& aa, Array2<double>& b, int m)
    {
        for (int j = 0; j < n_; ++j) {
            const double* r = row(j);
            for (int k = 0; k < n_; ++k) aa(j + 1, k + 1) = r[k];
            for (int k = 0; k < m; ++k) b(j + 1, k + 1) = r[n_ + k];
        }
    }

private:
    double* row(int j) { return a_.data() + static_cast<std::size_t>(j) * w_; }

    static bool Finite(double magnitude) { return magnitude <= std::numeric_limits<double>::max(); }

    Pair OpenMask(int c) const
    {
        PairMask m;
        std::memcpy(&m, open_.data() + c, sizeof m);
        return reinterpret_cast<Pair>(m);
    }

    static Pair Masked(Pair magnitude, Pair mask)
    {
        return reinterpret_cast<Pair>(reinterpret_cast<PairMask>(magnitude) & reinterpret_cast<PairMask>(mask));
    }

    double OpenMagnitude(double v, int c) const { return open_[c] != 0 ? std::fabs(v) : 0.0; }

    // The largest magnitude of row r over the open columns (into open) and
    // over all its elements (returned).
    double Magnitudes(const double* r, double& open) const
    {
        Pair all = {0.0, 0.0}, inOpen = {0.0, 0.0};
        int c = 0;
        for (; c + 2 <= w_; c += 2) {
            const Pair m = Abs(Load(r + c));
            all = Larger(m, all);
            inOpen = Larger(Masked(m, OpenMask(c)), inOpen);
        }
        double big = Larger(all), bigOpen = Larger(inOpen);
        for (; c < w_; ++c) {
            big = std::max(big, std::fabs(r[c]));
            bigOpen = std::max(bigOpen, OpenMagnitude(r[c], c));
        }
        open = bigOpen;
        return big;
    }

    // r −= prow·dum; open receives the largest magnitude over the open
    // columns, the largest over all is returned.
    double Update(double* r, const double* prow, double dum, double& open) const
    {
        const Pair d = {dum, dum};
        Pair all = {0.0, 0.0}, inOpen = {0.0, 0.0};
        int c = 0;
        for (; c + 2 <= w_; c += 2) {
            const Pair x = Load(r + c) - Load(prow + c) * d;
            Store(r + c, x);
            const Pair m = Abs(x);
            all = Larger(m, all);
            inOpen = Larger(Masked(m, OpenMask(c)), inOpen);
        }
        double big = Larger(all), bigOpen = Larger(inOpen);
        for (; c < w_; ++c) {
            r[c] = r[c] - prow[c] * dum;
            big = std::max(big, std::fabs(r[c]));
            bigOpen = std::max(bigOpen, OpenMagnitude(r[c], c));
        }
        open = bigOpen;
        return big;
    }

    // Whether row r holds a −0: the bits of its zeros, or'ed, hold the sign
    // bit (bitwise operations and a floating comparison, two at a time).
    bool HasNegativeZero(const double* r) const
    {
        const Pair zero = {0.0, 0.0};
        PairMask signs = {0, 0};
        int c = 0;
        for (; c + 2 <= w_; c += 2) {
            const Pair x = Load(r + c);
            signs |= reinterpret_cast<PairMask>(x) & (x == zero);
        }
        bool found = (signs[0] | signs[1]) != 0;
        for (; c < w_; ++c) found = found || (r[c] == 0.0 && std::signbit(r[c]));
        return found;
    }

    // The last open column of row r whose magnitude is big (GAUSSJ's scan
    // takes ties to the last); big is the row's largest over the open ones.
    int LastHolding(const double* r, double big) const
    {
        for (int c = n_ - 1; c >= 0; --c)
            if (open_[c] != 0 && std::fabs(r[c]) == big) return c;
        return -1;
    }

    int n_, w_;  // w_: a row holds n_ matrix columns, then the right-hand sides
    std::vector<double> a_;
    std::vector<long long> open_;  // per column: all bits while not pivoted, else 0 (right-hand sides: 0)
    std::vector<double> rowMax_;   // largest magnitude over the open columns
    std::vector<int> ipiv_, indxr_, indxc_;
    bool finiteInput_ = true;
    int singularAt_ = -1;
};

}  // namespace

StepSolver& DampedStepSolver()
{
    static StepSolver solver = StepSolver::Structured;
    return solver;
}

GaussJordanEnd StructuredDampedSolve(const Array2<double>& covar, int mfit, Array2<double>& da)
{
    if (mfit < 1) return GaussJordanEnd::LeftToGaussJordan;
    GaussJordanEnd end = GaussJordanEnd::LeftToGaussJordan;
    int singularAt = -1;
    try {
        SparseGaussJordan gj(covar, da, mfit);
        end = gj.Run();
        if (end == GaussJordanEnd::LeftToGaussJordan) return end;
        for (int j = 1; j <= mfit; ++j) da(j, 1) = gj.solution(j - 1);
        singularAt = gj.singularAt();
    } catch (const RuntimeError&) {
        return GaussJordanEnd::LeftToGaussJordan;  // GAUSSJ meets the same trouble and raises it as it always has
    }
    if (end == GaussJordanEnd::Singular) WriteSingular(singularAt);
    return end;
}

GaussJordanEnd GaussJordanUnchecked(Array2<double>& aa, int n, Array2<double>& b, int m)
{
    if (n < 1 || m < 0 || aa.lbound(1) > 1 || aa.ubound(1) < n || aa.lbound(2) > 1 || aa.ubound(2) < n ||
        (m > 0 && (b.lbound(1) > 1 || b.ubound(1) < n || b.lbound(2) > 1 || b.ubound(2) < m)))
        return GaussJordanEnd::LeftToGaussJordan;
    DenseGaussJordan gj(aa, b, n, m);
    const GaussJordanEnd end = gj.Run();
    if (end == GaussJordanEnd::LeftToGaussJordan) return end;
    gj.CopyTo(aa, b, m);
    if (end == GaussJordanEnd::Singular) WriteSingular(gj.singularAt());
    return end;
}

bool SolveDampedSystem(Array2<double>& covar, int mfit, int nca, Array2<double>& da, bool finalCall)
{
    if (DampedStepSolver() == StepSolver::Structured) {
        gCurProc = "GAUSSJ";  // what an error right after the solve is quoted under, as before
        if (!finalCall) {
            const GaussJordanEnd end = StructuredDampedSolve(covar, mfit, da);
            if (end != GaussJordanEnd::LeftToGaussJordan) return end == GaussJordanEnd::Solved;
        }
        // Otherwise GAUSSJ's own elimination, unchecked wherever no check
        // would matter.
        const GaussJordanEnd end = GaussJordanUnchecked(covar, mfit, da, 1);
        if (end != GaussJordanEnd::LeftToGaussJordan) return end == GaussJordanEnd::Solved;
    }
    return GAUSSJ(covar, mfit, nca, da, 1, 1);
}

}  // namespace kv
