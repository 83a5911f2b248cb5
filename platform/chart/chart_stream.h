// The chart's own stream: one whole chart, data included, as a byte array.
//
// Saved graphs, preview charts and experiment files keep charts in this form
// and only ever hand it back to ReadChartStream. Layout (little-endian):
//
//   "KVCH"                 magic, 4 bytes
//   u16 version            1
//   the model, field by field in the order of chart_model.h:
//     text  = u32 length + Latin-1 bytes (at most 1 MiB)
//     bool  = one byte, 0 or 1
//     f64   = IEEE double, finite
//     lists = u32 count + elements (counts bounded, see chart_stream.cpp)
//
// A stream that is not one (wrong magic or version, cut short, a count or
// enumeration value out of range, a non-finite number, bytes left over) is
// refused with RuntimeError 5 and a text naming the fault; nothing of it is
// loaded. A chart holding a non-finite number is not written (error 6).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/chart/chart_model.h"

namespace kv::chart {

inline constexpr std::uint16_t kStreamVersion = 1;

std::vector<std::uint8_t> WriteChartStream(const ChartModel& model);
ChartModel ReadChartStream(std::span<const std::uint8_t> bytes);

}  // namespace kv::chart
