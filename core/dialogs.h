// Every message box, input box, common dialog, folder picker and popup-menu
// choice of the program goes through the installed Dialogs.
//
// platform/ installs the Qt implementation at start-up; tests install a
// scripted double that answers from a queue and fails on an unexpected dialog.
// Without either, a default that answers every question with its cancel
// value is in place, so no code ever blocks on a dialog nobody can answer.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv {

// Message-box styles, combinable as in the classic MsgBox: buttons + icon.
namespace mb {
inline constexpr int OKOnly = 0;
inline constexpr int OKCancel = 1;
inline constexpr int AbortRetryIgnore = 2;
inline constexpr int YesNoCancel = 3;
inline constexpr int YesNo = 4;
inline constexpr int RetryCancel = 5;
// Save, Discard and Cancel buttons, answered Yes, No and Cancel.
inline constexpr int SaveDiscardCancel = 6;
inline constexpr int Critical = 16;
inline constexpr int Question = 32;
inline constexpr int Exclamation = 48;
inline constexpr int Information = 64;
inline constexpr int DefaultButton2 = 256;
// Answers.
inline constexpr int OK = 1;
inline constexpr int Cancel = 2;
inline constexpr int Abort = 3;
inline constexpr int Retry = 4;
inline constexpr int Ignore = 5;
inline constexpr int Yes = 6;
inline constexpr int No = 7;
}  // namespace mb

struct FileDialogRequest {
    std::string title;
    std::string filter;       // classic form: "Text (*.txt)|*.txt|All (*.*)|*.*"
    int filterIndex = 1;      // 1-based
    std::string initialDir;
    std::string fileName;     // proposed name
    std::string defaultExt;
    bool multiSelect = false;
    bool overwritePrompt = true;
};

struct FontChoice {
    std::string name;
    double size = 10.0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int color = 0;  // 0x00BBGGRR
};

// What the printer set-up dialog shows and gives back: the paper by its name
// and its size in portrait (millimetres), the orientation and the copies.
struct PaperChoice {
    std::string name;
    double widthMm = 0.0;   // in portrait
    double heightMm = 0.0;
};
struct PageSetupChoice {
    std::string paperName;
    double widthMm = 0.0;
    double heightMm = 0.0;
    int orientation = 1;  // 1 portrait, 2 landscape
    int copies = 1;
    std::vector<PaperChoice> papers;  // what the printer offers, the only papers shown
};

// One item of a popup menu as it is shown: a disabled item cannot be chosen.
struct PopupItem {
    std::string caption;
    bool enabled = true;
    bool checked = false;
};

// The progress of a long command that the user may cancel. The window shows
// only once the command has run for about a second (a short one shows
// nothing); it closes when this object goes.
class Progress {
public:
    virtual ~Progress() = default;
    // `done` of the total steps are complete; false once the user has
    // cancelled (the command then stops at a point where its work is whole).
    virtual bool Advance(int done) = 0;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Returns one of the mb answers. An empty title means the program's title.
    virtual int MsgBox(const std::string& text, int style = mb::OKOnly, const std::string& title = {}) = 0;
    // nullopt when cancelled; the text (possibly empty) otherwise.
    virtual std::optional<std::string> InputBox(const std::string& prompt, const std::string& title = {},
                                                const std::string& defaultText = {}) = 0;
    // Chosen paths (several with multiSelect); empty when cancelled.
    virtual std::vector<std::string> OpenFile(const FileDialogRequest& req) = 0;
    // Chosen path, or nullopt when cancelled.
    virtual std::optional<std::string> SaveFile(const FileDialogRequest& req) = 0;
    // Chosen folder, or "" when cancelled.
    virtual std::string BrowseForFolder(const std::string& title, const std::string& startFolder) = 0;
    // An empty title leaves the dialog's own.
    virtual std::optional<FontChoice> ChooseFont(const FontChoice& current, const std::string& title) = 0;
    virtual std::optional<int> ChooseColor(int current) = 0;
    // The printer set-up dialog over the current page; nullopt when cancelled.
    virtual std::optional<PageSetupChoice> PrinterSetup(const PageSetupChoice& current) = 0;
    // A popup menu at the mouse: index of the chosen item, or -1 when closed without a choice.
    virtual int PopupMenu(const std::vector<std::string>& items) = 0;
    // The same with disabled and checked items shown as such; by default the
    // captions go to PopupMenu and a disabled item counts as no choice.
    virtual int ShowPopup(const std::vector<PopupItem>& items);
    // The progress window of a command of `total` steps, with a Cancel
    // button; by default nothing is shown and nothing is ever cancelled.
    virtual std::unique_ptr<Progress> ShowProgress(const std::string& text, const std::string& title, int total);
};

Dialogs& dialogs();
// Installs d (the caller keeps ownership and keeps it alive); nullptr restores the default.
void InstallDialogs(Dialogs* d);

// A command's error as the user is told of it: "Error N", a line break and
// the error's text, with the critical icon, under `title` (empty: the
// program's title).
void ReportCommandError(const std::exception& e, const std::string& title = {});

}  // namespace kv
