// The plain print of a table widget: the title, then the column headings and
// each row as text in columns as wide as their widest cell, in a fixed-pitch
// font, paginated. No colours: the grid print engine does the full print.
#pragma once

#include <string>

class QTableWidget;

namespace kv {

// Prints g on the printer chosen in the system print dialog (shown when
// showDialog; otherwise the default printer). Cancel prints nothing.
void PrintTableText(const QTableWidget& g, const std::string& title, bool showDialog);

}  // namespace kv
