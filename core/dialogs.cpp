#include "core/dialogs.h"

#include "core/errors.h"

namespace kv {

namespace {

// Answers every question with its cancel value.
class NoDialogs final : public Dialogs {
public:
    int MsgBox(const std::string&, int style, const std::string&) override
    {
        switch (style & 7) {
        case mb::OKCancel:
        case mb::YesNoCancel:
        case mb::SaveDiscardCancel:
        case mb::RetryCancel: return mb::Cancel;
        case mb::YesNo: return mb::No;
        case mb::AbortRetryIgnore: return mb::Abort;
        default: return mb::OK;
        }
    }
    std::optional<std::string> InputBox(const std::string&, const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    std::vector<std::string> OpenFile(const FileDialogRequest&) override { return {}; }
    std::optional<std::string> SaveFile(const FileDialogRequest&) override { return std::nullopt; }
    std::string BrowseForFolder(const std::string&, const std::string&) override { return {}; }
    std::optional<FontChoice> ChooseFont(const FontChoice&, const std::string&) override { return std::nullopt; }
    std::optional<int> ChooseColor(int) override { return std::nullopt; }
    std::optional<PageSetupChoice> PrinterSetup(const PageSetupChoice&) override { return std::nullopt; }
    int PopupMenu(const std::vector<std::string>&) override { return -1; }
};

NoDialogs gNoDialogs;
Dialogs* gInstalled = nullptr;

}  // namespace

int Dialogs::ShowPopup(const std::vector<PopupItem>& items)
{
    std::vector<std::string> captions;
    for (const PopupItem& i : items) captions.push_back(i.caption);
    const int chosen = PopupMenu(captions);
    if (chosen < 0 || chosen >= static_cast<int>(items.size()) || !items[static_cast<std::size_t>(chosen)].enabled)
        return -1;
    return chosen;
}

namespace {
class NoProgress final : public Progress {
public:
    bool Advance(int) override { return true; }
};
}  // namespace

std::unique_ptr<Progress> Dialogs::ShowProgress(const std::string&, const std::string&, int)
{
    return std::make_unique<NoProgress>();
}

Dialogs& dialogs() { return gInstalled ? *gInstalled : gNoDialogs; }

void InstallDialogs(Dialogs* d) { gInstalled = d; }

void ReportCommandError(const std::exception& e, const std::string& title)
{
    dialogs().MsgBox(CommandErrorText(e), mb::OKOnly | mb::Critical, title);
}

}  // namespace kv
