// The printer dialog: chooses a printer (printing to a PDF file is always
// offered) and returns it ready to print, or null when the user cancels.
#pragma once

#include <memory>
#include <string>

class QPagedPaintDevice;
class QWidget;

namespace kv {

// selection: the "Selection" range is offered and preselected (the caller
// prints its selection whatever range the user picks). No page numbers.
// documentName: what is printed, from which the dialog proposes the name of a
// PDF file ("dimer" gives dimer.pdf); empty: the dialog's own "print.pdf".
std::unique_ptr<QPagedPaintDevice> ChoosePrinter(QWidget* parent, bool selection,
                                                 const std::string& documentName = {});

// Prints what the widget shows, scaled to fit the page and keeping its shape.
void PrintWidgetImage(QWidget& widget, QPagedPaintDevice& device);

}  // namespace kv
