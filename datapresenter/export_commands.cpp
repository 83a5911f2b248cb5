#include "datapresenter/export_commands.h"

#include <string>

#include "core/dialogs.h"
#include "core/path_text.h"
#include "core/shared_state.h"
#include "datasets/text_export.h"

namespace kv {

namespace {

const std::string kCrLf = "\r\n";

bool HasDuplicateNames()
{
    for (int i = 0; i < gDataSetCount; ++i)
        for (int j = i + 1; j < gDataSetCount; ++j)
            if (gDataSets(i).FileName.trimmed() == gDataSets(j).FileName.trimmed()) return true;
    return false;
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
        const std::string file = TextPath(name);  // the name as the file system spells it
        if (!IsPlainFileName(file)) {
            ReportNotSaved(name, folder, "its name is not a plain file name");
            continue;
        }
        WriteDataSetTextFile(i, folder + file);
    }
}

}  // namespace

void mnuFileSaveSets_Click(DataWindowServices& w) { ExportDataSets(w, false); }

void mnuFileSaveCorrected_Click(DataWindowServices& w) { ExportDataSets(w, true); }

}  // namespace kv
