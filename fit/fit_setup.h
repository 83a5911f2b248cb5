// A fit as the data window's presenter hands it over: the model, the chosen
// data sets with their points and starting values, the links, the options,
// the starting values of the global parameters and every fix/float box.
//
// The fit, the preview and the reference-concentration tool build the
// engine's problem from a setup (fit/point_arrays.h, fit/parameter_vector.h)
// and read nothing else of the windows or of the shared records: the
// presenter (datapresenter/fit_commands.h) fills it from the records, the
// selection of "Setup Fit" and the boxes of the "Fit Control" tab when a
// command starts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model_table.h"
#include "core/records.h"

namespace kv {

// One fit position: its fit row and data set, as the record holds it when
// the command starts.
struct FitSetSetup {
    int row = 0;        // fit row, 0-based
    int dataSet = 0;    // index of its data set in the loaded sets
    std::string name;   // its name, trimmed
    // Every point of the record: radius (cm), signal, and whether it is in use.
    std::vector<double> radius, signal;
    std::vector<bool> use;
    double refRadius = 0.0;  // cm
    // The row whose reference concentrations it shares (its own row when
    // unlinked), and that row's reference radius, from which xi is measured;
    // empty when the link names no set.
    int link = 0;
    std::optional<double> linkedRefRadius;
    std::int32_t runSpeed = 0;        // rpm
    double extA = 0.0, extB = 0.0;    // extinction coefficients of A and B
    double rMen = 0.0, rBase = 0.0;   // meniscus and base radius, cm
    double aLoad = 0.0, bLoad = 0.0;  // loading concentrations of A and B
    double offset = 0.0, refConc = 0.0, refConc2 = 0.0;  // starting values
    int cellType = 0;                 // cell-geometry index
    std::string cellName;             // that geometry's name, trimmed
    // The row's fix/float boxes chkOffset, chkRefC, chkRefC2: 0 unticked,
    // 1 ticked, 2 greyed.
    int offsetBox = 0, refCBox = 0, refC2Box = 0;
};

struct FitSetup {
    int model = -1;                 // the model list's index, 0..10
    std::vector<FitSetSetup> sets;  // fit positions 1..n, in order
    // One fit row evaluated alone as fit position 1 (the reference-
    // concentration tool): sets holds that row; the build names its steps
    // and its warnings after the row and gives the parameters no names.
    bool singleRow = false;

    bool twoComponent = false;  // a two-component model was set up
    bool useMassCons = false;   // soft mass conservation (two-component models)
    double massConsTol = 0.25;
    bool calcLoadConc = false;  // loading concentrations (one-component models)
    bool constrainKRatios = false;
    double vbar = 0.0, vbarB = 0.0, density = 0.0;

    // The run temperature in kelvin, from the temperature box; empty when
    // its text is not a number.
    std::optional<double> tempK;

    // Starting values of the global parameters (gFitParams as stored) and
    // their fix/float boxes, by ModelGlobal.
    FitParamsRecord params;
    std::array<int, kModelGlobalCount> globalBoxes{};
};

}  // namespace kv
