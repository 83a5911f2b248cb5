// The program as the benchmarks drive it: its dialogs answered without a
// user, and copies of one simulated scan to load.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/dialogs.h"

namespace bench {

// Answers the open dialog with the scans when it lets several be chosen and
// with the experiment otherwise, the save dialog with the experiment, a
// question with Yes and any other message box with OK (its text goes to
// stderr); the progress window is the program's own (shown after a second).
class BenchDialogs final : public kv::Dialogs {
public:
    BenchDialogs(std::vector<std::string> files, std::string experiment);
    int MsgBox(const std::string& text, int style, const std::string& title) override;
    std::optional<std::string> InputBox(const std::string&, const std::string&, const std::string&) override;
    std::vector<std::string> OpenFile(const kv::FileDialogRequest& req) override;
    std::optional<std::string> SaveFile(const kv::FileDialogRequest&) override;
    std::string BrowseForFolder(const std::string&, const std::string&) override;
    std::optional<kv::FontChoice> ChooseFont(const kv::FontChoice&, const std::string&) override;
    std::optional<kv::PageSetupChoice> PrinterSetup(const kv::PageSetupChoice&) override;
    std::optional<int> ChooseColor(int) override;
    int PopupMenu(const std::vector<std::string>&) override;
    std::unique_ptr<kv::Progress> ShowProgress(const std::string& text, const std::string& title, int total) override;

private:
    std::vector<std::string> files_;
    std::string experiment_;
};

std::string ReadAll(const std::string& path);

// Writes the program's channels.txt and count copies of one simulated scan
// (00001.RA1, 00002.RA1, ...) into folder; returns the scans' paths.
std::vector<std::string> WriteScanCopies(const std::string& folder, int count);

}  // namespace bench
