// Text export of the loaded data sets: one scan data file per set (the layout
// of scan_file.h), named after the set, in a folder the user picks.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// True when a file name (a data set's name as TextPath gives it) can be used
// inside the chosen folder: not empty, no "/" or "\", not "." or "..", no
// control characters.
bool IsPlainFileName(std::string_view name);

// Writes data set `index` to `path` (signals minus the set's Offset while
// gSaveOffsetCorrected is set). An existing file is replaced only after the
// user agrees and only once the new file is complete. Returns false when the
// file was not written (declined, or a failure that was reported).
bool WriteDataSetTextFile(int index, const std::string& path);

// Tells the user in a message and the log that data set `name` (a text) was
// not saved to `path` (a file or folder name), and why.
void ReportNotSaved(const std::string& name, const std::string& path, const std::string& reason);

}  // namespace kv
