#include "datasets/text_export.h"

#include <vector>

#include "core/checked.h"
#include "core/common.h"
#include "core/dialogs.h"
#include "core/errors.h"
#include "core/hooks.h"
#include "core/shared_state.h"
#include "datasets/scan_file.h"

namespace kv {

namespace {

const std::string kCrLf = "\r\n";

void ReportNotSaved(const std::string& name, const std::string& path, const std::string& reason)
{
    dialogs().MsgBox("Dataset " + name + " was not saved: " + reason + "." + kCrLf + "File: " + path,
                     mb::Exclamation);
    PrintIt("Not saved:: " + path + " :: " + reason);
}

bool HasDuplicateNames()
{
    for (int i = 0; i < gDataSetCount; ++i)
        for (int j = i + 1; j < gDataSetCount; ++j)
            if (gDataSets(i).FileName.trimmed() == gDataSets(j).FileName.trimmed()) return true;
    return false;
}

std::string FileBytes(const DataSetRecord& d)
{
    std::vector<scan::PointOut> points;
    for (int i = 0; i < d.NumPoints; ++i) {
        const double signal = gSaveOffsetCorrected ? Sub(d.Signal(i), d.Offset) : d.Signal(i);
        points.push_back({d.Radius(i), signal, d.StdErr(i)});
    }
    return scan::serialize(d.Comment.str(), d.Header.str(), points);
}

void ExportDataSets(DataWindowServices& w, bool offsetCorrected)
{
    gSaveOffsetCorrected = offsetCorrected;
    w.ValidateFocusedEntry();
    if (HasDuplicateNames()) {
        dialogs().MsgBox("There are duplicate names in the loaded data files!" + kCrLf +
                             "Please rename before attempting to save data files.",
                         mb::Exclamation, "Duplicate File Names!");
        return;
    }
    std::string folder = dialogs().BrowseForFolder("Save All Data Sets", w.Source().folder);
    if (folder.empty()) return;
    if (folder.back() != '/') folder += '/';
    for (int i = 0; i < gDataSetCount; ++i) {
        const std::string name = gDataSets(i).FileName.trimmed();
        if (!IsPlainFileName(name)) {
            ReportNotSaved(name, folder, "its name is not a plain file name");
            continue;
        }
        WriteDataSetTextFile(i, folder + name);
    }
}

}  // namespace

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
        dialogs().MsgBox(Trim(path) + " already exists!  Overwrite?", mb::YesNo) != mb::Yes)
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

void mnuFileSaveSets_Click(DataWindowServices& w) { ExportDataSets(w, false); }

void mnuFileSaveCorrected_Click(DataWindowServices& w) { ExportDataSets(w, true); }

}  // namespace kv
