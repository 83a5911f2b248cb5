// The Qt implementation of the program's dialogs: message and input boxes,
// file, folder, font, colour and printer set-up dialogs and popup menus, with the classic
// button sets, icons and answers. Installed by start-up.
//
// Texts are Latin-1 (as the shared state holds them); paths are bytes in the
// file system's encoding (QFile::encodeName / decodeName), so a name with any
// character opens the file it names.
#pragma once

#include <QString>

#include "core/dialogs.h"

namespace kv {

class QtDialogs final : public Dialogs {
public:
    int MsgBox(const std::string& text, int style, const std::string& title) override;
    std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                        const std::string& defaultText) override;
    std::vector<std::string> OpenFile(const FileDialogRequest& req) override;
    std::optional<std::string> SaveFile(const FileDialogRequest& req) override;
    std::string BrowseForFolder(const std::string& title, const std::string& startFolder) override;
    std::optional<FontChoice> ChooseFont(const FontChoice& current, const std::string& title) override;
    std::optional<int> ChooseColor(int current) override;
    std::optional<PageSetupChoice> PrinterSetup(const PageSetupChoice& current) override;
    int PopupMenu(const std::vector<std::string>& items) override;
    int ShowPopup(const std::vector<PopupItem>& items) override;
    // A QProgressDialog ("dlgProgress": the text and "k of n"), shown once
    // the command has run for kProgressDelayMs; application-modal, so that
    // while it lets events run for its Cancel button no other command can
    // start.
    std::unique_ptr<Progress> ShowProgress(const std::string& text, const std::string& title, int total) override;
};

inline constexpr int kProgressDelayMs = 1000;

// The classic filter "Text (*.txt)|*.txt|All|*.*" as Qt name filters joined by
// ";;": "Text (*.txt);;All (*.*)". A description that already ends with its
// patterns in parentheses keeps them once; "*.a;*.b" become "*.a *.b".
QString QtNameFilters(const std::string& classicFilter);

// The extension that a save dialog adds to a name typed without one: the
// first pattern of the Qt name filter when it is a plain "*.ext" ("RA8 (*.RA8)"
// gives "RA8"); empty for wildcards such as "*.*" or "*.RA*".
QString FilterSuffix(const QString& nameFilter);

}  // namespace kv
