#include "engine/gauss_jordan.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/checked.h"
#include "core/hooks.h"
#include "core/shared_state.h"
#include "engine/raw_block.h"

namespace kv {

namespace {

void SwapRows(RawBlock& m, long r1, long r2, long cols)
{
    for (long l = 1; l <= cols; ++l) std::swap(m(r1, l), m(r2, l));
}

void SwapColumns(RawBlock& m, long c1, long c2, long rows)
{
    for (long k = 1; k <= rows; ++k) std::swap(m(k, c1), m(k, c2));
}

}  // namespace

// Gauss-Jordan elimination with full pivoting. Each step takes as pivot the
// largest remaining element (ties to the one met last, rows outer, columns
// inner), moves it to the diagonal by a row interchange, divides its row by
// it and eliminates its column from every other row; the column
// interchanges are undone at the end.
bool GAUSSJ(Array2<double>& aa, int n, int, Array2<double>& b, int m, int)
{
    gCurProc = "GAUSSJ";
    std::vector<int> ipiv(n + 1, 0), indxr(n + 1, 0), indxc(n + 1, 0);
    RawBlock A(aa, n, n), B(b, n, m);
    for (long i = 1; i <= n; ++i) {
        double big = 0.0;
        long irow = 0, icol = 0;
        for (long j = 1; j <= n; ++j) {
            if (ipiv[j] == 1) continue;
            for (long k = 1; k <= n; ++k) {
                if (ipiv[k] == 0) {
                    if (std::fabs(A(j, k)) >= big) {
                        big = std::fabs(A(j, k));
                        irow = j;
                        icol = k;
                    }
                } else if (ipiv[k] > 1) {
                    PrintIt("GAUSSJ - IPIV(k) > 1 :: Singular matrix");
                    return false;
                }
            }
        }
        if (icol == 0) Raise(err::Subscript);  // only with no pivot candidate at all
        ++ipiv[icol];
        if (irow != icol) {
            SwapRows(A, irow, icol, n);
            SwapRows(B, irow, icol, m);
        }
        indxr[i] = static_cast<int>(irow);
        indxc[i] = static_cast<int>(icol);
        // The zero test is made on the single-precision value of the pivot.
        if (CSng(A(icol, icol)) == 0.0f) {
            const std::string pos = std::to_string(icol);
            PrintIt("GAUSSJ - aa(" + pos + "," + pos + ")=0 :: Singular matrix.");
            return false;
        }
        const double pivinv = Div(1.0, A(icol, icol));
        A(icol, icol) = 1.0;
        for (long l = 1; l <= n; ++l) A(icol, l) = Mul(A(icol, l), pivinv);
        for (long l = 1; l <= m; ++l) B(icol, l) = Mul(B(icol, l), pivinv);
        for (long ll = 1; ll <= n; ++ll) {
            if (ll == icol) continue;
            const double dum = A(ll, icol);
            A(ll, icol) = 0.0;
            for (long l = 1; l <= n; ++l) A(ll, l) = Sub(A(ll, l), Mul(A(icol, l), dum));
            for (long l = 1; l <= m; ++l) B(ll, l) = Sub(B(ll, l), Mul(B(icol, l), dum));
        }
    }
    for (long l = n; l >= 1; --l) {
        if (indxr[l] != indxc[l]) SwapColumns(A, indxr[l], indxc[l], n);
    }
    return true;
}

// Spreads the leading mfit x mfit block (compact order) over parameter
// order: rows and columns beyond mfit are zeroed, then, from the last
// parameter down, each free parameter's row and column are exchanged with
// those of its compact position.
void COVSRT(Array2<double>& covar, int ma, int mfit, const Array<int>& ia)
{
    gCurProc = "COVSRT";
    for (long i = mfit + 1; i <= ma; ++i) {
        for (long j = 1; j <= i; ++j) {
            covar(i, j) = 0.0;
            covar(j, i) = 0.0;
        }
    }
    long k = mfit;
    for (long j = ma; j >= 1; --j) {
        if (ia(j) == 0) continue;
        for (long i = 1; i <= ma; ++i) std::swap(covar(i, k), covar(i, j));
        for (long i = 1; i <= ma; ++i) std::swap(covar(k, i), covar(j, i));
        --k;
    }
}

}  // namespace kv
