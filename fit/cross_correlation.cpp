#include "fit/cross_correlation.h"

#include <cmath>

#include "core/format.h"
#include "core/shared_state.h"
#include "fit/fit_state.h"
#include "fit/last_fit.h"

namespace kv {

namespace {

constexpr const char* kTitle = "Cross-Correlation Coefficients";
constexpr int kField = 11;

// Trimmed name, centred in an 11-character field (the odd blank to the right).
std::string Centred(const std::string& name)
{
    const std::string t = name.substr(0, kField);
    const std::size_t left = (kField - t.size()) / 2;
    return std::string(left, ' ') + t + std::string(kField - left - t.size(), ' ');
}

std::string RightAligned(const std::string& name)
{
    const std::string t = name.substr(0, kField);
    return std::string(kField - t.size(), ' ') + t;
}

}  // namespace

std::optional<double> CrossCorrelation(const Array2<double>& covar, long i, long j)
{
    const double cij = covar(i, j);
    const double cii = covar(i, i);
    const double cjj = covar(j, j);
    if (cij == 0.0 || cii == 0.0 || cjj == 0.0) return 0.0;
    const double product = cii * cjj;
    if (!(product > 0.0) || !std::isfinite(product)) return std::nullopt;
    const double r = cij / std::sqrt(product);
    if (!std::isfinite(r)) return std::nullopt;
    return r;
}

std::string CccRefusal()
{
    // A running fit or confidence search changes the covariance step by step.
    if (FitBusy() || gFitRunning) return kCalculationRunningText;
    const LastFit* last = TheLastFit();
    if (!last) return {};  // no fit: an empty table
    const FitResult& fit = last->fit;
    if (!fit.converged) return kNotConvergedText;
    if (fit.covarSingular) {
        return "The covariance matrix of the last fit is singular: its cross-correlation coefficients "
               "are not valid. Change the parameters held and fit again.";
    }
    const int ma = fit.problem.ma;
    if (ma > 0 && (fit.covar.lbound(1) > 1 || fit.covar.ubound(1) < ma || fit.covar.lbound(2) > 1 ||
                   fit.covar.ubound(2) < ma || fit.problem.ia.lbound() > 1 || fit.problem.ia.ubound() < ma ||
                   fit.names.lbound() > 1 || fit.names.ubound() < ma)) {
        return "The covariance matrix does not match the parameters of the last fit: run the fit again.";
    }
    return {};
}

bool CccTable::Strong(int i, int j) const
{
    const std::optional<double> r = Value(i, j);
    if (!r) return false;
    const double a = std::fabs(*r);
    return critical < a && a < 1.0;
}

CccTable CurrentCccTable()
{
    CccTable t;
    t.critical = gCriticalCCC;
    const LastFit* last = TheLastFit();
    if (!last) return t;
    const FitResult& fit = last->fit;
    t.count = fit.problem.ma > 0 ? fit.problem.ma : 0;
    for (int i = 1; i <= t.count; ++i) {
        t.names.push_back(fit.names(i).str());
        t.held.push_back(fit.problem.ia(i) == 0);
    }
    for (int i = 1; i <= t.count; ++i)
        for (int j = 1; j <= t.count; ++j) t.values.push_back(CrossCorrelation(fit.covar, i, j));
    return t;
}

std::string CccGridText(const std::optional<double>& r)
{
    return r ? Format(*r, "  0.000; -0.000") : "    n/a";
}

std::string CccLogField(const std::optional<double>& r)
{
    return r ? Format(*r, "   0.000   ;  -0.000   ") : "     n/a   ";
}

std::vector<std::string> CccLogLines()
{
    std::vector<std::string> lines{" ", std::string(30, '='), kTitle, std::string(30, '=')};
    const std::string refusal = CccRefusal();
    if (!refusal.empty()) {
        lines.push_back(refusal);
        lines.emplace_back(" ");
        return lines;
    }
    const CccTable t = CurrentCccTable();
    std::string heading(kField, ' ');
    for (int j = 1; j <= t.count; ++j) heading += Centred(Trim(t.names[static_cast<std::size_t>(j - 1)]));
    lines.push_back(heading);
    for (int i = 1; i <= t.count; ++i) {
        std::string line = RightAligned(Trim(t.names[static_cast<std::size_t>(i - 1)]));
        for (int j = 1; j <= t.count; ++j) line += CccLogField(t.Value(i, j));
        lines.push_back(line);
    }
    lines.emplace_back(" ");
    return lines;
}

}  // namespace kv
