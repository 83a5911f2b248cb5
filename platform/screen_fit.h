// Windows that fit where they open: inside the screen's available area (without
// panels and docks) for a window of its own, inside the main window's work
// area for a child window.
#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace kv {

// `wanted` moved and, where it is larger, shrunk to lie within `room`: the
// largest size that fits, moved no further than needed. An empty room
// leaves `wanted` as it is.
QRect FitInside(const QRect& wanted, const QRect& room);

// The frame that the user moves and sizes for `content`: its MDI sub-window,
// or its own top-level window.
QWidget* FrameOf(QWidget& content);

// The room of that frame: the work area (viewport) of the MDI area for a child
// window, the available geometry of the screen for a window of its own.
QRect AvailableRoom(QWidget& content);

// Resizes the frame of `content` so that the content gets `size`, as far as
// the room allows, and moves it inside the room.
void ResizeContentWithin(QWidget& content, QSize size);

// Once a top-level window is shown and its frame (title bar, borders) is
// known: moves and shrinks it so that the whole frame lies inside the
// screen's available area.
void KeepFrameInside(QWidget& window);

}  // namespace kv
