// The MDI frame of a child window, seen from the child.
#pragma once

#include <QSize>

class QWidget;

namespace kv {

// Resizes the child's MDI frame so that the child gets the given client size
// (never below the frame's least size), inside the main window's work area
// and shrunk to fit there as far as the least size allows. Nothing when the
// child has no frame. A maximised or minimised frame keeps its state and
// takes that size when the user restores it.
void SizeFrameToClient(QWidget& child, QSize client);

}  // namespace kv
