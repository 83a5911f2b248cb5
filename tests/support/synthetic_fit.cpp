#include "tests/support/synthetic_fit.h"

#include <cmath>

#include "core/checked.h"
#include "core/shared_state.h"
#include "engine/levenberg_marquardt.h"
#include "engine/models.h"
#include "fit/copy_back.h"
#include "fit/fit_loop.h"
#include "tests/support/shared_fit.h"

namespace kv {

SyntheticNoise::SyntheticNoise(std::uint64_t seed) : gen_(seed) {}

double SyntheticNoise::Uniform() { return static_cast<double>(gen_() >> 11) * 0x1.0p-53; }

double SyntheticNoise::Normal()
{
    double sum = 0.0;
    for (int k = 0; k < 12; ++k) sum += Uniform();
    return sum - 6.0;
}

namespace {

constexpr double kMeniscus = 6.9, kBase = 7.2, kRefRadius = 7.05;  // cm
constexpr double kTempK = 293.15;

// True global parameters g1..g5 of every model (buoyant masses in g/mol,
// ln K in the signal's concentration units).
const double kGlobals[kModelCount][5] = {
    {12000, 0, 0, 0, 0},         // 0 Mb
    {12000, 1e-6, 0, 0, 0},      // 1 Mb, B
    {12000, 2, 0.5, 0, 0},       // 2 Mb, N, ln K
    {12000, 2, 0.5, 4, 0.2},     // 3 Mb, N, ln K1, M, ln K2
    {12000, 2, 0.5, 0.1, 0},     // 4 Mb, N, ln K, alpha
    {12000, 2, 0.5, 0.1, 0},     // 5 Mb, N, ln K, alpha
    {12000, 8000, 1.0, 0, 0},    // 6 MbA, MbB, ln K1
    {12000, 8000, 1.0, 0.5, 0},  // 7 + ln K2
    {12000, 8000, 1.0, 0.5, 0.2},  // 8 + ln K3
    {12000, -3.0, 0, 0, 0},      // 9 Mb, ln K (K·c1 below 0.3, short of the pole at 1)
    {12000, 8000, 2, 0.5, 0.8},  // 10 MbA, MbB, n, ln Ks, ln Kh
};
const int kGlobalCount[kModelCount] = {1, 2, 3, 5, 4, 4, 3, 4, 5, 2, 5};

// Stoichiometries are held in a usual fit: N and M (models 2-5), n (model 10).
bool GlobalHeld(int model, int k)
{
    if (model >= 2 && model <= 5 && (k == 2 || k == 4)) return !(model >= 4 && k == 4);
    return model == 10 && k == 3;
}

void SetUpSets(const SyntheticFitPlan& plan)
{
    const int S = plan.numSets;
    const int rpm[3] = {15000, 20000, 25000};
    gDataSets.ReDim(0, S - 1);
    gDataSetCount = S;
    gNumSets = S;
    gFitSetIndex.ReDim(0, kMaxFitSets - 1);
    gLinkTo.ReDim(0, S - 1);
    gCellType.ReDim(0, S - 1);
    for (Array<double>* arr : {&gRefRadius, &gSetSpeed, &gSetExtA, &gSetExtB, &gSetRBase, &gSetRMen,
                               &gOmegaFactor, &gLoadConcCalc})
        arr->ReDim(1, S);
    gSetPoints.ReDim(1, S);
    gTempK = kTempK;
    for (int k = 1; k <= S; ++k) {
        gFitSetIndex(k - 1) = k - 1;
        const bool linked = plan.linkPairs && IsTwoComponentModel(plan.model) && k % 2 == 0;
        gLinkTo(k - 1) = linked ? k - 2 : k - 1;
        DataSetRecord& set = gDataSets(k - 1);
        set.RunSpeed = rpm[(k - 1) % 3];
        set.Temperature = static_cast<float>(kTempK - 273.15);
        set.RefRadius = kRefRadius;
        set.ExtCoeff = 1.0;
        set.ExtCoeff2 = 0.8;
        set.Rmen = kMeniscus;
        set.Rbase = kBase;
        set.ALoad = set.BLoad = 1.0;
        gRefRadius(k) = kRefRadius;
        gSetSpeed(k) = set.RunSpeed;
        gSetExtA(k) = set.ExtCoeff;
        gSetExtB(k) = set.ExtCoeff2;
        gSetRMen(k) = kMeniscus;
        gSetRBase(k) = kBase;
        gOmegaFactor(k) = static_cast<double>(set.RunSpeed) * set.RunSpeed * kOmegaSqPerRpmSqOverR / kTempK;
        gSetPoints(k) = plan.pointsPerSet + (plan.massConservation ? 2 : 0);
    }
}

void SetUpPoints(const SyntheticFitPlan& plan)
{
    const long perSet = plan.pointsPerSet + (plan.massConservation ? 2 : 0);
    gNumPoints = static_cast<int>(perSet * plan.numSets);
    for (Array<double>* arr : {&gX, &gY, &gYFit, &gXi, &gCellFactor}) arr->ReDim(1, gNumPoints);
    gPointSet.ReDim(1, gNumPoints);
    gNoPlot.ReDim(1, gNumPoints);
    long i = 0;
    for (int k = 1; k <= plan.numSets; ++k) {
        for (int p = 0; p < perSet; ++p) {
            ++i;
            const int q = std::min(p, plan.pointsPerSet - 1);  // mass-conservation points copy the last
            const double r = kMeniscus + 0.01 + (kBase - kMeniscus - 0.02) * q / (plan.pointsPerSet - 1);
            gX(i) = r;
            gXi(i) = (r * r - kRefRadius * kRefRadius) / 2;
            gPointSet(i) = k;
            gNoPlot(i) = p < plan.pointsPerSet ? 0 : p - plan.pointsPerSet + 1;
            gCellFactor(i) = gNoPlot(i) == 0 ? 1.0 : 0.0;
        }
    }
}

void SetUpParameters(const SyntheticFitPlan& plan, SyntheticFit& fit)
{
    const int S = plan.numSets, model = plan.model;
    gParPerSet = IsTwoComponentModel(model) ? 3 : 2;
    gMA = gParPerSet * S + kGlobalCount[model];
    gA.ReDim(1, gMA);
    gIA.ReDim(1, gMA);
    gCovar.ReDim(1, gMA, 1, gMA);
    fit.truth.ReDim(1, gMA);
    fit.start.ReDim(1, gMA);
    const double c0 = model == 9 ? 0.05 : 0.3;
    for (int k = 1; k <= S; ++k) {
        const bool linked = gLinkTo(k - 1) != k - 1;
        // Never 0: a baseline that converges to ~1e-17 gets a relative step
        // too small to change the model value, a zero derivative column and a
        // singular final system.
        fit.truth(k) = 0.005 + 0.01 * (k % 3);
        fit.start(k) = fit.truth(k) + 0.004;
        fit.truth(S + k) = std::log(c0 + 0.05 * (k % 4));
        fit.start(S + k) = fit.truth(S + k) + 0.05;
        gIA(k) = 1;
        gIA(S + k) = linked ? 0 : 1;
        if (gParPerSet == 3) {
            fit.truth(2 * S + k) = std::log(0.25 + 0.03 * (k % 3));
            fit.start(2 * S + k) = fit.truth(2 * S + k) - 0.04;
            gIA(2 * S + k) = linked ? 0 : 1;
        }
    }
    for (int g = 1; g <= kGlobalCount[model]; ++g) {
        const long l = static_cast<long>(gParPerSet) * S + g;
        fit.truth(l) = kGlobals[model][g - 1];
        for (const auto& [k, v] : plan.globals)
            if (k == g) fit.truth(l) = v;
        gIA(l) = GlobalHeld(model, g) ? 0 : 1;
        fit.start(l) = gIA(l) == 0 ? fit.truth(l) : fit.truth(l) != 0.0 ? fit.truth(l) * 1.04 : 0.02;
    }
}

// Signals at the true parameters. Model 1 reads the measured signal itself,
// so the data points are iterated to the fixed point y = f(y).
void ComputeSignals(const SyntheticFitPlan& plan, const SyntheticFit& fit)
{
    SyntheticNoise noise(plan.seed);
    // Model 1 reads the point's own signal: the problem's copy follows gY.
    FitProblem problem = FitProblemFromSharedState(plan.model);
    for (long i = 1; i <= gNumPoints; ++i) {
        if (gNoPlot(i) != 0) continue;
        gY(i) = 0.0;
        for (int it = 0; it < (plan.model == 1 ? 60 : 1); ++it) {
            problem.y(i) = gY(i);
            gY(i) = ModelValue(problem, i, fit.truth);
        }
        gY(i) += plan.noise * noise.Normal();
    }
    if (!plan.massConservation) return;
    const long perSet = plan.pointsPerSet + 2;
    for (int k = 1; k <= plan.numSets; ++k) {
        const long first = (k - 1) * perSet + 1, last = first + plan.pointsPerSet - 1;
        gY(last + 1) = gY(last + 2) = (gY(last) - gY(first)) / gMassConsTol;
    }
    // Loading concentrations that the true parameters conserve exactly:
    // with load 1 the model gives mean·y, so the mean is value/y.
    problem = FitProblemFromSharedState(plan.model);
    for (int k = 1; k <= plan.numSets; ++k) {
        const long last = k * perSet - 2;
        DataSetRecord& set = gDataSets(k - 1);
        set.ALoad = ModelValue(problem, last + 1, fit.truth) / gY(last + 1);
        set.BLoad = ModelValue(problem, last + 2, fit.truth) / gY(last + 2);
    }
}

}  // namespace

SyntheticFit BuildSyntheticFit(const SyntheticFitPlan& plan)
{
    if (plan.model < 0 || plan.model >= kModelCount || plan.numSets < 1 || plan.numSets > kMaxFitSets ||
        plan.pointsPerSet < 2 || plan.pointsPerSet > kMaxPoints)
        Raise(err::InvalidCall);
    SyntheticFit fit;
    gFitModel = plan.model;
    gUseMassCons = plan.massConservation;
    if (gMassConsTol == 0.0) gMassConsTol = 0.25;
    if (gVbar == 0.0) gVbar = 0.73;
    if (gDensity == 0.0) gDensity = 1.0;
    SetUpSets(plan);
    SetUpPoints(plan);
    SetUpParameters(plan, fit);
    ComputeSignals(plan, fit);
    for (long l = 1; l <= gMA; ++l) gA(l) = fit.start(l);
    return fit;
}

SimpleFitResult RunSimpleFit(double tol, int maxSteps)
{
    const FitProblem problem = FitProblemFromSharedState(ActiveFitModel());
    MrqState lm;
    Array2<double> alpha(1, gMA, 1, gMA);
    SimpleFitResult r;
    r.alamda = -1.0;
    MRQMIN1(problem, gA, gMA, gCovar, alpha, gMA, gChiSq, r.alamda, lm);
    r.steps = 1;
    int small = 0;
    double previous = gChiSq;
    while (small < 2 && r.steps < maxSteps) {
        MRQMIN1(problem, gA, gMA, gCovar, alpha, gMA, gChiSq, r.alamda, lm);
        ++r.steps;
        if (gChiSq > previous)
            small = 0;
        else if (previous - gChiSq < tol * gChiSq)
            ++small;
        previous = gChiSq;
    }
    double zero = 0.0;
    MRQMIN1(problem, gA, gMA, gCovar, alpha, gMA, gChiSq, zero, lm);
    gCovarSingular = lm.covarSingular;
    return r;
}

void FitData(const FitProblem& pr, MrqState& lm, int& iterations, int maxIterations)
{
    // The flag is the last MRQMIN1 call's, as the fit leaves it in any case.
    lm.covarSingular = gCovarSingular;
    try {
        FitData(pr, gA, gChiSq, gCovar, lm, iterations, maxIterations);
    } catch (...) {
        gCovarSingular = lm.covarSingular;
        throw;
    }
    gCovarSingular = lm.covarSingular;
}

void FitData(int& iterations, int maxIterations)
{
    MrqState lm;
    FitData(FitProblemFromSharedState(ActiveFitModel()), lm, iterations, maxIterations);
}

}  // namespace kv
