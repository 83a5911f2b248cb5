#include "mainwindow/display_values.h"

#include <cmath>

#include "core/checked.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/model_table.h"

namespace kv {

namespace {

const double kLn10 = std::log(10.0);

template <class F>
std::string Shown(F value)
{
    try {
        return FormatForDisplay(value());
    } catch (const RuntimeError& e) {
        return e.description();
    }
}

}  // namespace

std::string LnKDisplay(double lnK, int format)
{
    return Shown([&] {
        if (format == 1) return Div(lnK, kLn10);
        if (format == 2) return Exp(lnK);
        return lnK;
    });
}

std::string KDisplay(double k, int format)
{
    return Shown([&] {
        if (format == 0) return Log(k);
        if (format == 1) return Div(Log(k), kLn10);
        return k;
    });
}

std::string MolarMassDisplay(double buoyantMass, double vbar, double density)
{
    return Shown([&] { return Div(buoyantMass, Sub(1.0, Mul(vbar, density))); });
}

std::string KLabel(int which, int format, int model)
{
    static const char* kPrefix[] = {"Ln", "Log", ""};
    if (format < 0 || format > 2 || !IsModel(model)) return {};
    const ModelRow& row = ModelRowOf(model);
    if (which < 1 || which > row.simConstantCount) return {};
    return std::string(kPrefix[format]) + row.simConstants[static_cast<std::size_t>(which - 1)].name;
}

}  // namespace kv
