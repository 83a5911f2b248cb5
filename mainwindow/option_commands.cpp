// The Graphs and Options menus: on/off options, cell geometry, the point
// colours of the edit chart, and the numeric options asked in input boxes.
#include <QAction>
#include <QMenu>
#include <QWidget>

#include "core/dialogs.h"
#include "core/format.h"
#include "core/qt/text.h"
#include "core/shared_state.h"
#include "core/val.h"
#include "fit/fit_state.h"
#include "mainwindow/display_values.h"
#include "mainwindow/frm_main.h"

namespace kv {

struct NumericOptionPrompt {
    const char* title;
    const char* prompt;       // lines separated by CR LF
    const char* pattern;      // format of the current value shown as the default text
    double low;               // accepted: low < v (or low <= v with lowInclusive) ...
    double high;              // ... and v < high (v <= high with highInclusive); high 0 = no upper bound
    bool highInclusive;
    const char* valueTitle;   // title of "Out-of-range Value Entered"
    const char* entryTitle;   // title of "Illegal Value Entered"
};

namespace {

// The toggle rule: the check mark decides, and mark and flag change together.
void Toggle(QAction* item, bool& flag)
{
    const bool was = item->isChecked();
    item->setChecked(!was);
    flag = !was;
}

bool InRange(const NumericOptionPrompt& s, double v)
{
    if (!(v > s.low)) return false;
    if (s.high == 0.0) return true;
    return s.highInclusive ? v <= s.high : v < s.high;
}

const NumericOptionPrompt kCritCCC{"Set critical CCC value",
                                 "Enter a value for the absolute value of the \r\n"
                                 "critical cross-correlation coefficient\r\n"
                                 "(for display purposes only)",
                                 "0.######", 0.0, 1.0, false, "Critical CCC Value Error", "Critical CCC Value Error"};
const NumericOptionPrompt kMCTol{" Set mass conservation fitting tolerance ",
                               "Enter a value for MC tolerance\r\n[ (tight) 0 < MCTol <= 10 (loose) ]",
                               "#0.######", 0.0, 10.0, true, "MC Tolerance Value Error", "MC Tolerance Entry Error"};
const NumericOptionPrompt kDensity{"Set solution density", "Enter a value for density", "0.######", 0.5, 0.0, false,
                                 "Density Value Error", "Density Entry Error"};
const NumericOptionPrompt kVbar{"Set vbar / vbar(A)",
                              "Enter a value for vbar for single component models, or vbar(A) for hetero-models",
                              "0.###0", 0.25, 0.0, false, "Vbar Value Error", "Vbar Entry Error"};
const NumericOptionPrompt kVbarB{"Set vbar(B)", "Enter a value for vbar(B) for hetero-models", "0.###0", 0.25, 0.0,
                               false, "Vbar Value Error", "Vbar Entry Error"};

}  // namespace

void frmMain::mnuLogGraphs_Click() { Toggle(Item("mnuLogGraphs"), gLogGraphs); }
void frmMain::mnuGraphSave_Click() { Toggle(Item("mnuGraphSave"), gSaveGraphs); }
void frmMain::mnuPlotSubOffsets_Click() { Toggle(Item("mnuPlotSubOffsets"), gSubtractOffsets); }
void frmMain::mnuPlotUsePSI_Click() { Toggle(Item("mnuPlotUsePSI"), gPlotUsingPSI); }

void frmMain::mnuCellGeom_Click(int index)
{
    const QList<QAction*> items = mnuOptionCellGeom_->actions();
    for (int i = 0; i < gCellGeomCount && i < items.size(); ++i) items[i]->setChecked(false);
    if (index >= 0 && index < items.size()) items[index]->setChecked(true);
}

void frmMain::mnuSetGoodPointsColor_Click()
{
    if (const auto c = dialogs().ChooseColor(gGoodColor)) gGoodColor = *c;
}

void frmMain::mnuSetDeletedPointsColor_Click()
{
    if (const auto c = dialogs().ChooseColor(gDeletedColor)) gDeletedColor = *c;
}

// Asks for the value; true with value set when a number in range was entered.
bool frmMain::NumericOption(const NumericOptionPrompt& plan, double& value)
{
    const auto answer = dialogs().InputBox(plan.prompt, plan.title, Format(value, plan.pattern));
    if (!answer || answer->empty()) return false;  // Cancel, or an emptied box
    const auto v = ToNumber(*answer);
    if (!v) {
        dialogs().MsgBox(EntryRefusal("Illegal Value Entered", *answer), mb::OKOnly | mb::Exclamation, plan.entryTitle);
        return false;
    }
    if (!InRange(plan, *v)) {
        dialogs().MsgBox(EntryRefusal("Out-of-range Value Entered", *answer), mb::OKOnly | mb::Exclamation, plan.valueTitle);
        return false;
    }
    value = *v;
    return true;
}

void frmMain::mnuSetCritCCC_Click() { NumericOption(kCritCCC, gCriticalCCC); }

// vbar, density and the mass-conservation tolerance feed the fit and its
// report: refused while a fit or a confidence search runs.
void frmMain::mnuSetMCTol_Click()
{
    if (RefusedWhileBusy(kProgramTitle)) return;
    NumericOption(kMCTol, gMassConsTol);
}

void frmMain::mnuSetRho_Click()
{
    if (RefusedWhileBusy(kProgramTitle)) return;
    if (!NumericOption(kDensity, gDensity)) return;
    gFitParams.Density = gDensity;
    RefreshMolarMassBoxes(true, true);
}

void frmMain::mnuSetVbar_Click()
{
    if (RefusedWhileBusy(kProgramTitle)) return;
    if (!NumericOption(kVbar, gVbar)) return;
    gFitParams.Vbar = gVbar;
    RefreshMolarMassBoxes(true, false);
}

void frmMain::mnuSetVbarB_Click()
{
    if (RefusedWhileBusy(kProgramTitle)) return;
    if (!NumericOption(kVbarB, gVbarB)) return;
    gFitParams.VbarB = gVbarB;
    RefreshMolarMassBoxes(false, true);
}

// With molar masses shown (not buoyant ones) the boxes follow vbar and density.
void frmMain::RefreshMolarMassBoxes(bool first, bool second)
{
    if (gUseBuoyantMW) return;
    if (first) SetDataWindowText("txtMWB", MolarMassDisplay(gFitParams.MWB, gVbar, gDensity));
    if (second) SetDataWindowText("txtMWB2", MolarMassDisplay(gFitParams.MWB2, gVbarB, gDensity));
}

void frmMain::SetDataWindowText(const char* control, const std::string& text) const
{
    QWidget* data = FindWindow("frmData");
    QWidget* w = data ? data->findChild<QWidget*>(control) : nullptr;
    if (w) w->setProperty("text", Q(text));
}

}  // namespace kv
