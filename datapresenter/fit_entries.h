// The "Fit Control" page's entries: the checks and conversions of what is
// typed into its boxes, its option boxes, the links between rows, the cell
// geometries and the display formats.
//
// Each stores what it accepts into the records, gFitParams or the options
// and says what its box shows then; a refusal shows its message box (an
// exclamation titled "Parameter Entry Error", "Illegal Value Entered" unless
// the box has its own text) before it returns. The data window only shows:
// it puts the returned text into the box and keeps the focus there on a
// refusal.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/dialogs.h"
#include "core/model_table.h"

namespace kv {

// The outcome of an entry: refused or not, and the box's text afterwards
// (empty: the box keeps what it shows).
struct EntryResult {
    bool refused = false;
    std::optional<std::string> shown;
};

// ---- Entries ----

// The per-set entry boxes of a fit row.
enum class RowEntry { Offset, RefConc, RefConc2, ExtCoeff, ExtCoeff2, ALoad, BLoad, Rmen, Rbase };

// A value typed into box `box` of fit row `row`, stored into the row's
// record: any number for the baseline, the extinction coefficients and the
// radii, a positive one for the reference concentrations, a non-negative one
// for the loading concentrations. Accepted or refused, the box shows the
// stored value through FormatForDisplay, except that the meniscus and base
// boxes keep a refused text. A row outside the fit does nothing.
EntryResult EnterRowValue(RowEntry box, int row, const std::string& typed);

// Ctrl+left click on box `box` of fit row `row`, once its value was entered:
// the stored value copied into the same field of rows row .. lastRow.
void FillDownRowValue(RowEntry box, int row, int lastRow);

// The rotor speed typed into the speed box of fit row `row`: a positive
// number within the record's 32-bit field, stored rounded half to even; the
// box shows the stored speed written "#####".
EntryResult EnterRunSpeed(int row, const std::string& typed);

// The run temperature typed into its box, in degrees C: refused when it is
// not a number or not above absolute zero. Accepted, gTempK = value + 273.15
// and the temperature in force becomes gTempK written "##.0##" (three
// decimals at most) less 273.15, which the result holds (empty: refused).
std::optional<double> EnterTemperature(const std::string& typed);

// A global parameter typed into its box in display units, stored into
// gFitParams: a molar mass as its buoyant mass, a constant as its natural
// logarithm by the K format ("K must be >0 !", "K2 must be greater than 0!",
// "K3 must be greater than 0!" for a plain K not above 0), K2 and K3 as the
// ratios themselves while `ratiosConstrained` ("K2/K1 must be greater than
// 0!", "K3/K1 must be greater than 0!" when not above 0). The box shows the
// stored value again in display units; an unknown K format neither stores nor
// rewrites.
EntryResult EnterGlobal(ModelGlobal which, const std::string& typed, bool ratiosConstrained);

// ---- Option boxes ----

void SetCalcLoadConc(bool on);    // "Calc. Loading Conc."
void SetUseMassCons(bool on);     // "Use Mass Conserv."
void SetConstrainKRatios(bool on);  // "Constrain K2/K1 and K3/K1"

// K2 or K3 (`which`) stored in gFitParams as its ratio to K1 (`toRatio`) or
// as a natural-log constant again, converted from the numbers the K boxes
// show (`kText`, `k1Text`) in the K format: the text its box shows then, or
// empty when a box shows no number, the format is unknown or the value is
// beyond a Double (the stored value stays as it is).
std::optional<std::string> ConvertKRatio(ModelGlobal which, bool toRatio, const std::string& kText,
                                         const std::string& k1Text);

// ---- Links and cell geometries ----

// A right click on the link box of fit row `row`: refused, after the message
// "This set is currently being used as a link", when another row is linked to
// it; else the rows its popup offers (every row that is not linked to
// another; row 0 and the row itself always). gLinkToIndex holds the row until
// EndLink.
std::optional<std::vector<bool>> BeginLink(int row);

// The link popup has closed: fit row `row` shares the reference
// concentrations of fit row `target` (its own: none).
void EndLink(int row, int target);

// The row whose link popup is open (0 when none).
int LinkingRow();

// Whether the cell geometries can be chosen (soft mass conservation or
// loading concentrations on), and the choices for fit row `row`: one per
// geometry of the cell-geometry file ("default" without one), the row's own
// checked.
bool CellGeometryChoosable();
std::vector<PopupItem> CellGeometryItems(int row);

// Fit row `row`, and with `laterRowsToo` every later row, takes cell
// geometry `geometry` (a choice outside the items keeps the row's own).
void SetCellGeometry(int row, int geometry, bool laterRowsToo);

// ---- Display formats ----

void SetKFormatOption(int format);     // 0 ln K, 1 log10 K, 2 K
void SetBuoyantMWOption(bool buoyant);  // molar masses shown buoyant or true

}  // namespace kv
