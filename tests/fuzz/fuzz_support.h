// Shared by the fuzz targets: a private folder for files (kvfuzzsupport,
// plain C++), one Qt application for the run (kvfuzzapp), and an experiment
// read and applied to the shared state (kvfuzzexperiment). Each target links
// only the ones it calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kvfuzz {

// Creates the one QApplication (offscreen) the first time; the settings store
// is pointed at a private folder first.
void EnsureApp();

// A private folder of this run, created on first use.
const std::string& Folder();

// Writes bytes to the file name in Folder() and returns its path.
std::string WriteInput(const std::string& name, std::string_view bytes);

// Reads the experiment file at path as Open does and, when accepted, applies
// it to the shared state (put back to its start values first).
void ReadAndApplyExperiment(const std::string& path);

inline std::string_view AsText(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace kvfuzz
