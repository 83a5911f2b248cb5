// The display formats of equilibrium constants and molar masses: the Fitting
// submenu's items and the popups mnuKDisplay and mnuMWDisplay. They store the
// choice, move the check marks and rewrite the boxes and labels of the data
// window and, for K, of the simulation window when it is loaded.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QWidget>

#include "core/common.h"
#include "core/format.h"
#include "core/qt/text.h"
#include "core/model_table.h"
#include "core/shared_state.h"
#include "mainwindow/display_values.h"
#include "mainwindow/frm_main.h"

namespace kv {

namespace {

void SetText(QWidget* window, const std::string& control, const std::string& text)
{
    QWidget* w = window ? window->findChild<QWidget*>(QString::fromStdString(control)) : nullptr;
    if (w && !text.empty()) w->setProperty("text", Q(text));
}

void SetToolTip(QWidget* window, const std::string& control, const std::string& text)
{
    QWidget* w = window ? window->findChild<QWidget*>(QString::fromStdString(control)) : nullptr;
    if (w) w->setToolTip(Q(text));
}

// The simulation window's tool tip of constant `which` for format f and model s.
std::string SimToolTip(int which, int format, int model)
{
    static const char* kPrefix[] = {"natural log of ", "Base 10 log of ", ""};
    return kPrefix[format] + std::string(ModelRowOf(model).simConstants[static_cast<std::size_t>(which - 1)].toolTip);
}

void RewriteSimulationK(QWidget* sim, int format)
{
    int model = 0;
    for (int i = 0; i < kModelCount; ++i) {
        auto* b = sim->findChild<QAbstractButton*>(QString("optSimModel_%1").arg(i));
        if (b && b->isChecked()) {
            model = i;
            break;
        }
    }
    const double k[] = {gSimK1, gSimK2, gSimK3};
    for (int i = 1; i <= 3; ++i) SetText(sim, "txtLnK" + std::to_string(i), KDisplay(k[i - 1], format));
    for (int i = 1; i <= ModelRowOf(model).simConstantCount; ++i) {
        SetText(sim, "lblLnK" + std::to_string(i), KLabel(i, format, model));
        SetToolTip(sim, "txtLnK" + std::to_string(i), SimToolTip(i, format, model));
    }
}

}  // namespace

void frmMain::SetKFormat(int format)
{
    if (format < 0 || format > 2) return;
    Item("mnuOptionDispLnK")->setChecked(format == 0);
    Item("mnuOptionDispLog10K")->setChecked(format == 1);
    Item("mnuOptionDispK")->setChecked(format == 2);
    gKFormat = format;

    if (QWidget* data = FindWindow("frmData")) {
        const auto* list = data->findChild<QComboBox*>("cmbModel");
        const int model = list ? list->currentIndex() : -1;
        SetText(data, "txtLnK1", LnKDisplay(gFitParams.LnK1, format));
        SetText(data, "lblLnK1", KLabel(1, format, model));
        // While K2 and K3 are held as ratios to K1 they are no logarithms.
        if (!gConstrainKRatios) {
            SetText(data, "txtLnK2", LnKDisplay(gFitParams.LnK2, format));
            SetText(data, "txtLnK3", LnKDisplay(gFitParams.LnK3, format));
            SetText(data, "lblLnK2", KLabel(2, format, model));
            SetText(data, "lblLnK3", KLabel(3, format, model));
        }
    }
    if (IsFormLoaded("frmSim"))
        if (QWidget* sim = FindWindow("frmSim")) RewriteSimulationK(sim, format);
}

void frmMain::SetBuoyantMW(bool buoyant)
{
    gUseBuoyantMW = buoyant;
    Item("mnuUseBuoyant")->setChecked(buoyant);
    Item("mnuUseMW")->setChecked(!buoyant);
    QWidget* data = FindWindow("frmData");
    if (!data) return;
    const std::string prefix = buoyant ? "Buoy. " : "";
    SetText(data, "lblMWB", prefix + (gHeteroModel ? "MW-A" : "MW"));
    SetText(data, "lblMWB2", prefix + "MW-B");
    if (buoyant) {
        SetText(data, "txtMWB", FormatForDisplay(gFitParams.MWB));
        SetText(data, "txtMWB2", FormatForDisplay(gFitParams.MWB2));
    } else {
        SetText(data, "txtMWB", MolarMassDisplay(gFitParams.MWB, gVbar, gDensity));
        SetText(data, "txtMWB2", MolarMassDisplay(gFitParams.MWB2, gVbarB, gDensity));
    }
}

}  // namespace kv
