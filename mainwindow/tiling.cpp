#include "mainwindow/tiling.h"

#include <algorithm>
#include <cstddef>

namespace kv {

std::vector<int> ShareRoom(int room, const std::vector<int>& least, const std::vector<int>& need)
{
    const size_t n = need.size();
    std::vector<int> size(n, -1);
    int left = room;
    size_t open = n;
    for (bool fixedOne = true; open > 0 && fixedOne;) {
        fixedOne = false;
        const int share = left / static_cast<int>(open);
        for (size_t i = 0; i < n; ++i)
            if (size[i] < 0 && need[i] > share) {
                size[i] = need[i];
                left -= need[i];
                --open;
                fixedOne = true;
            }
    }
    if (open == 0) return size;
    const int share = std::max(0, left) / static_cast<int>(open);
    int rest = std::max(0, left) - share * static_cast<int>(open);
    for (size_t i = 0; i < n; ++i) {
        if (size[i] >= 0) continue;
        size[i] = std::max(least[i], share + (--open == 0 ? rest : 0));
    }
    return size;
}

std::vector<int> TileStarts(int room, const std::vector<int>& lengths, int reach)
{
    const size_t n = lengths.size();
    std::vector<int> start(n, 0);
    if (n == 0) return start;
    auto length = [&](size_t i) { return std::clamp(lengths[i], 0, std::max(0, room)); };
    // The latest start of each that keeps it and every later one whole, with
    // `reach` of each in view before the next.
    std::vector<int> latest(n);
    latest[n - 1] = room - length(n - 1);
    for (size_t i = n - 1; i-- > 0;) latest[i] = std::min(room - length(i), latest[i + 1] - reach);
    // One after the other, moved back no further than that asks.
    int next = 0;
    for (size_t i = 0; i < n; ++i) {
        start[i] = std::max(0, std::min(next, latest[i]));
        next = start[i] + length(i);
    }
    return start;
}

}  // namespace kv
