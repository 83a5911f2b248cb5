// The program's version: major.minor.revision, as the log header and the
// About window show it. Kept in step with project(VERSION) in CMakeLists.txt.
#pragma once

namespace kv {

inline constexpr int kVersionMajor = 0;
inline constexpr int kVersionMinor = 1;
inline constexpr int kVersionRevision = 0;

}  // namespace kv
