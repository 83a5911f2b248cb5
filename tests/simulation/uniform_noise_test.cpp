// The uniform source, the Gaussian deviate and the noise of a profile.
#include <cmath>
#include <vector>

#include "simulation/profile_numerics.h"
#include "simulation/profiles.h"
#include "simulation/uniform_source.h"
#include "tests/simulation/sim_fixture.h"

namespace kvtest {
namespace {

// Hands out fixed values, counting them.
class QueueUniform final : public kv::UniformSource {
public:
    explicit QueueUniform(std::vector<float> v) : v_(std::move(v)) {}
    float Next() override { return v_.at(used++); }
    std::size_t used = 0;

private:
    std::vector<float> v_;
};

TEST(UniformSource, SameSeedSameNumbersOnEveryMachine)
{
    // The standard fixes the Mersenne Twister's output: seed 5489 starts
    // with 3499211612, whose top 24 bits are 13668795.
    kv::MersenneUniform a(5489);
    EXPECT_EQ(a.Next(), 13668795.0f / 16777216.0f);
    kv::MersenneUniform b(42), c(42);
    for (int i = 0; i < 1000; ++i) {
        const float x = b.Next();
        EXPECT_EQ(x, c.Next());
        ASSERT_GE(x, 0.0f);
        ASSERT_LT(x, 1.0f);
    }
}

TEST(GasDev, RejectsPairsOutsideTheOpenUnitDisc)
{
    // (0.5, 0.5) gives s = 0 (log of 0), (0, 0) gives s = 2: both are drawn
    // again; (0.75, 0.5) gives y1 = 0.5, y2 = 0, s = 0.25.
    QueueUniform q({0.5f, 0.5f, 0.0f, 0.0f, 0.75f, 0.5f});
    EXPECT_DOUBLE_EQ(kv::GasDev(q), 0.5 * std::sqrt(-2.0 * std::log(0.25) / 0.25));
    EXPECT_EQ(q.used, 6u);
}

TEST(GasDev, MeanAndSpreadOverManyDraws)
{
    // 200000 draws: the mean's standard error is 0.0022, the standard
    // deviation's about 0.0016; 4 standard errors allowed.
    kv::MersenneUniform rng(20261212);
    const int n = 200000;
    double sum = 0, sum2 = 0;
    for (int i = 0; i < n; ++i) {
        const double g = kv::GasDev(rng);
        sum += g;
        sum2 += g * g;
    }
    const double mean = sum / n;
    const double sd = std::sqrt(sum2 / n - mean * mean);
    EXPECT_NEAR(mean, 0.0, 0.009);
    EXPECT_NEAR(sd, 1.0, 0.0065);
}

TEST_F(SimTest, ProfileNoiseHasTheEnteredSpreadInSignalUnits)
{
    // Ideal profile with RMS 0.05 on the widest cell (1401 points), against
    // the same profile with RMS 0: the signal differences have mean 0 and
    // spread 0.05 (standard errors 0.0013 and 0.0009; 4 allowed).
    s.m_Rmen = 5.8;
    s.m_Rbase = 7.2;
    Derive();
    ASSERT_EQ(s.m_NumPts, 1401);
    kv::MersenneUniform quiet(7);
    kv::SimIdeal(s, quiet);
    const std::vector<double> clean(s.m_Signal.begin(), s.m_Signal.begin() + s.m_NumPts);
    s.m_RMS = 0.05;
    kv::MersenneUniform noisy(7);
    kv::SimIdeal(s, noisy);
    double sum = 0, sum2 = 0;
    for (long i = 0; i < s.m_NumPts; ++i) {
        const double d = s.m_Signal(i) - clean[static_cast<std::size_t>(i)];
        sum += d;
        sum2 += d * d;
        EXPECT_DOUBLE_EQ(s.m_Signal(i), s.m_Conc(i) * s.m_ExtCoeff);
    }
    const double mean = sum / s.m_NumPts;
    EXPECT_NEAR(mean, 0.0, 0.0055);
    EXPECT_NEAR(std::sqrt(sum2 / s.m_NumPts - mean * mean), 0.05, 0.0038);
}

TEST_F(SimTest, NoiseLevelZeroStillDrawsOneDeviatePerPoint)
{
    // Two generators with the same seed, one run at RMS 0 in between: the
    // next value of both agrees only if the run drew as many as a noisy run.
    kv::MersenneUniform a(3), b(3);
    kv::SimIdeal(s, a);
    for (long i = 0; i < s.m_NumPts; ++i) kv::GasDev(b);
    EXPECT_EQ(a.Next(), b.Next());
    for (long i = 0; i < s.m_NumPts; ++i) EXPECT_EQ(s.m_Signal(i), s.m_Conc(i) * s.m_ExtCoeff);
}

}  // namespace
}  // namespace kvtest
