#include "datasets/text_export.h"

#include <vector>

#include "core/checked.h"
#include "core/common.h"
#include "core/dialogs.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/path_text.h"
#include "core/shared_state.h"
#include "datasets/scan_file.h"

namespace kv {

namespace {

const std::string kCrLf = "\r\n";

std::string FileBytes(const DataSetRecord& d)
{
    std::vector<scan::PointOut> points;
    for (int i = 0; i < d.NumPoints; ++i) {
        const double signal = gSaveOffsetCorrected ? Sub(d.Signal(i), d.Offset) : d.Signal(i);
        points.push_back({d.Radius(i), signal, d.StdErr(i)});
    }
    return scan::serialize(d.Comment.str(), d.Header.str(), points);
}

}  // namespace

void ReportNotSaved(const std::string& name, const std::string& path, const std::string& reason)
{
    dialogs().MsgBox("Dataset " + name + " was not saved: " + reason + "." + kCrLf + "File: " + PathText(path),
                     mb::Exclamation);
    PrintIt("Not saved:: " + PathText(path) + " :: " + reason);
}

bool IsPlainFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..") return false;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32 || c == 127 || c == '/' || c == '\\') return false;
    }
    return true;
}

bool WriteDataSetTextFile(int index, const std::string& path)
{
    const DataSetRecord& d = gDataSets(index);
    if (FileExists(path) &&
        dialogs().MsgBox(PathText(Trim(path)) + " already exists!  Overwrite?", mb::YesNo) != mb::Yes)
        return false;
    std::string bytes;
    try {
        bytes = FileBytes(d);
    } catch (const RuntimeError&) {
        ReportNotSaved(d.FileName.trimmed(), path, "a signal minus the offset is out of range");
        return false;
    }
    const scan::Result r = scan::writeReplacing(path, bytes);
    if (!r.ok()) {
        ReportNotSaved(d.FileName.trimmed(), path, r.message);
        return false;
    }
    return true;
}

}  // namespace kv
