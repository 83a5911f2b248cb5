#include "engine/damped_step.h"

#include <cmath>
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
// and an update whose factor or pivot-row element is exactly zero subtracts
// ±0, which leaves the element as it is (the sums hold no −0: they start at
// +0 and every pivot is positive). What remains is done in GAUSSJ's order with
// the same checked operations, so the solution is GAUSSJ's bit for bit.
//
// For the curvature matrix of a global fit the nonzero elements are the
// per-set blocks (a set's baseline and ln reference concentrations, with
// the sets linked to them), their global columns and the globals' own
// block. Eliminating a per-set parameter then touches only its block's rows
// and the global rows, where the Schur complement of the blocks builds up.
class SparseGaussJordan {
public:
    SparseGaussJordan(const Array2<double>& covar, const Array2<double>& rhs, int n)
        : n_(n), a_(static_cast<std::size_t>(n) * n), diag_(n), b_(n), pivoted_(n, 0), rowMax_(n), rowArg_(n)
    {
        for (int j = 0; j < n; ++j) {
            for (int k = 0; k < n; ++k) at(j, k) = covar(j + 1, k + 1);
            diag_[j] = at(j, j);
            b_[j] = rhs(j + 1, 1);
        }
        for (int j = 0; j < n; ++j) RowMax(j);
    }

    // False when a pivot leaves the diagonal or is not clearly positive:
    // GAUSSJ's row interchanges and its singular-matrix report are its own.
    bool Run()
    {
        std::vector<int> live;  // nonzero pivot-row elements in columns not yet pivoted
        for (int step = 0; step < n_; ++step) {
            const int p = Pivot();
            if (p < 0) return false;
            const double pivot = at(p, p);
            if (CSng(pivot) == 0.0f || !(pivot > 0.0) || !(pivot > kRelativePivot * diag_[p])) return false;
            const double pivinv = Div(1.0, pivot);
            pivoted_[p] = 1;
            live.clear();
            for (int l = 0; l < n_; ++l) {
                if (pivoted_[l] || at(p, l) == 0.0) continue;
                at(p, l) = Mul(at(p, l), pivinv);
                live.push_back(l);
            }
            b_[p] = Mul(b_[p], pivinv);
            for (int ll = 0; ll < n_; ++ll) {
                const double dum = at(ll, p);
                if (ll == p || dum == 0.0) {
                    if (!pivoted_[ll] && rowArg_[ll] == p) RowMax(ll);
                    continue;
                }
                for (int l : live) at(ll, l) = Sub(at(ll, l), Mul(at(p, l), dum));
                b_[ll] = Sub(b_[ll], Mul(b_[p], dum));
                if (!pivoted_[ll]) RowMax(ll);
            }
        }
        return true;
    }

    double solution(int j) const { return b_[j]; }

private:
    double& at(int j, int k) { return a_[static_cast<std::size_t>(j) * n_ + k]; }

    // The largest magnitude in row j over the columns not yet pivoted, and
    // the last column holding it (GAUSSJ's scan takes ties to the last).
    void RowMax(int j)
    {
        rowMax_[j] = -1.0;
        rowArg_[j] = -1;
        for (int k = 0; k < n_; ++k) {
            if (pivoted_[k]) continue;
            const double v = std::fabs(at(j, k));
            if (v >= rowMax_[j]) {
                rowMax_[j] = v;
                rowArg_[j] = k;
            }
        }
    }

    // GAUSSJ's pivot: the largest magnitude over the rows and columns not yet
    // pivoted, the last one in row-major order on ties. -1 unless it lies on
    // the diagonal.
    int Pivot() const
    {
        double big = 0.0;
        int row = -1, col = -1;
        for (int j = 0; j < n_; ++j) {
            if (pivoted_[j] || rowArg_[j] < 0) continue;
            if (rowMax_[j] >= big) {
                big = rowMax_[j];
                row = j;
                col = rowArg_[j];
            }
        }
        return row >= 0 && row == col ? row : -1;
    }

    int n_;
    std::vector<double> a_, diag_, b_;
    std::vector<char> pivoted_;
    std::vector<double> rowMax_;
    std::vector<int> rowArg_;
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
