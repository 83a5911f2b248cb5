// Gauss-Jordan elimination and the covariance spreading.
#include "core/errors.h"
#include "core/shared_state.h"
#include "engine/gauss_jordan.h"
#include "tests/support/kv_test.h"

namespace {

using kv::Array2;

class GaussJordanTest : public kvtest::KvTest {};

Array2<double> Matrix(long rows, long cols, std::initializer_list<double> v)
{
    Array2<double> m(1, rows, 1, cols);
    auto it = v.begin();
    for (long i = 1; i <= rows; ++i)
        for (long j = 1; j <= cols; ++j) m(i, j) = *it++;
    return m;
}

TEST_F(GaussJordanTest, InvertsAndSolvesASymmetricPositiveDefiniteSystem)
{
    // A = [[4,1,2],[1,3,0],[2,0,5]], det = 4·15 − 1·5 + 2·(−6) = 43;
    // inverse = adj(A)/43 with adj = [[15,−5,−6],[−5,16,2],[−6,2,11]].
    Array2<double> a = Matrix(3, 3, {4, 1, 2, 1, 3, 0, 2, 0, 5});
    Array2<double> b = Matrix(3, 1, {1, 2, 3});
    ASSERT_TRUE(kv::GAUSSJ(a, 3, 3, b, 1, 1));
    const double adj[3][3] = {{15, -5, -6}, {-5, 16, 2}, {-6, 2, 11}};
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) EXPECT_NEAR(a(i, j), adj[i - 1][j - 1] / 43, 1e-15);
    // x = inverse·(1,2,3) = (15 − 10 − 18, −5 + 32 + 6, −6 + 4 + 33)/43
    EXPECT_NEAR(b(1, 1), -13.0 / 43, 1e-15);
    EXPECT_NEAR(b(2, 1), 33.0 / 43, 1e-15);
    EXPECT_NEAR(b(3, 1), 31.0 / 43, 1e-15);
    EXPECT_EQ(kv::gCurProc, "GAUSSJ");
    EXPECT_TRUE(log.empty());
}

TEST_F(GaussJordanTest, RowInterchangeWithRightHandSidesInStep)
{
    Array2<double> a = Matrix(2, 2, {0, 1, 1, 0});
    Array2<double> b = Matrix(2, 2, {2, 5, 3, 7});
    ASSERT_TRUE(kv::GAUSSJ(a, 2, 2, b, 2, 2));
    EXPECT_EQ(a, Matrix(2, 2, {0, 1, 1, 0}));
    EXPECT_EQ(b, Matrix(2, 2, {3, 7, 2, 5}));
}

TEST_F(GaussJordanTest, SingularMatrixIsLoggedAndLeftAsItWas)
{
    Array2<double> a(1, 3, 1, 3), b(1, 3, 1, 1);
    b(2, 1) = 4.0;
    const Array2<double> a0 = a, b0 = b;
    EXPECT_FALSE(kv::GAUSSJ(a, 3, 3, b, 1, 1));
    EXPECT_EQ(log, std::vector<std::string>{"GAUSSJ - aa(3,3)=0 :: Singular matrix."});
    EXPECT_EQ(a, a0);
    EXPECT_EQ(b, b0);
}

TEST_F(GaussJordanTest, PivotTestUsesSinglePrecision)
{
    struct Case {
        double pivot;
        bool solved;
    };
    for (const Case c : {Case{1e-50, false}, Case{1e-40, true}}) {
        Array2<double> a = Matrix(1, 1, {c.pivot}), b = Matrix(1, 1, {c.pivot});
        EXPECT_EQ(kv::GAUSSJ(a, 1, 1, b, 1, 1), c.solved) << c.pivot;
        if (c.solved) {
            EXPECT_DOUBLE_EQ(b(1, 1), 1.0);
        }
    }
    EXPECT_EQ(log, std::vector<std::string>{"GAUSSJ - aa(1,1)=0 :: Singular matrix."});
}

TEST_F(GaussJordanTest, CovsrtSpreadsTheFreeBlockOverParameterOrder)
{
    kv::gIA.ReDim(1, 3);
    kv::gIA(1) = 1;
    kv::gIA(3) = 1;
    Array2<double> c = Matrix(3, 3, {1, 2, 9, 3, 4, 9, 9, 9, 9});
    kv::COVSRT(c, 3, 2, kv::gIA);
    EXPECT_EQ(c, Matrix(3, 3, {1, 0, 2, 0, 0, 0, 3, 0, 4}));
    EXPECT_EQ(kv::gCurProc, "COVSRT");

    // All free: unchanged.
    kv::gIA(2) = 1;
    Array2<double> all = Matrix(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    const Array2<double> before = all;
    kv::COVSRT(all, 3, 3, kv::gIA);
    EXPECT_EQ(all, before);
}

}  // namespace
