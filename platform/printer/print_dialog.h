// The printer dialog: chooses a printer (printing to a PDF file is always
// offered) and returns it ready to print, or null when the user cancels.
#pragma once

#include <memory>

class QPagedPaintDevice;
class QWidget;

namespace kv {

// selection: the "Selection" range is offered and preselected (the caller
// prints its selection whatever range the user picks). No page numbers.
std::unique_ptr<QPagedPaintDevice> ChoosePrinter(QWidget* parent, bool selection);

// Prints what the widget shows, scaled to fit the page and keeping its shape.
void PrintWidgetImage(QWidget& widget, QPagedPaintDevice& device);

}  // namespace kv
