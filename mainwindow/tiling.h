// Where Tile Horizontal and Tile Vertical put the child windows, along the
// one direction they share (plain arithmetic in pixels; the main window
// measures the windows and places them).
#pragma once

#include <vector>

namespace kv {

// Lengths for windows sharing `room` along one direction: equal shares,
// except that a window that needs more than its share gets what it needs and
// the others share what is left, each at least its least length.
std::vector<int> ShareRoom(int room, const std::vector<int>& least, const std::vector<int>& need);

// Where each window of these lengths starts, in this order, so that every
// one lies whole inside `room`: one after the other while they fit; where
// they do not, a window covers the end of the one before it, each later one
// drawn over the earlier ones, and of each window at least `reach` stays in
// view at its start (its title bar, to bring it to the front) while there
// is room for that. A length beyond the room is taken as the room.
std::vector<int> TileStarts(int room, const std::vector<int>& lengths, int reach);

}  // namespace kv
