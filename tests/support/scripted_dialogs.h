// A Dialogs double for tests: every dialog the code shows must have been
// expected; each answer is taken from the front of a queue. An unexpected
// dialog fails the test (and answers with its cancel value).
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/dialogs.h"

namespace kvtest {

struct ShownDialog {
    std::string kind;   // "MsgBox", "InputBox", "OpenFile", "SaveFile", "Folder", "Font", "Color", "Popup", "PrinterSetup"
    std::string text;   // message / prompt / title
    std::string title;
    int style = 0;
    std::vector<std::string> items;  // popup items
    std::vector<bool> enabled = {};  // popup items shown enabled (ShowPopup)
    std::vector<bool> checked = {};  // popup items shown checked (ShowPopup)
};

class ScriptedDialogs final : public kv::Dialogs {
public:
    // Queue answers, in the order the dialogs will appear.
    void answerMsgBox(int answer) { queue_.push_back({"MsgBox", answer, {}, {}}); }
    void answerInput(std::optional<std::string> text) { queue_.push_back({"InputBox", 0, std::move(text), {}}); }
    void answerOpen(std::vector<std::string> paths) { queue_.push_back({"OpenFile", 0, {}, std::move(paths)}); }
    void answerSave(std::optional<std::string> path) { queue_.push_back({"SaveFile", 0, std::move(path), {}}); }
    void answerFolder(std::string folder) { queue_.push_back({"Folder", 0, std::move(folder), {}}); }
    void answerPopup(int index) { queue_.push_back({"Popup", index, {}, {}}); }
    void answerColor(std::optional<int> c) { queue_.push_back({"Color", c ? *c : -1, {}, {}, c.has_value()}); }
    void answerFont(std::optional<kv::FontChoice> f)
    {
        queue_.push_back({"Font", 0, {}, {}, f.has_value()});
        fonts_.push_back(f.value_or(kv::FontChoice{}));
    }
    // The printer set-up answered with `p`, or cancelled (nullopt).
    void answerPrinterSetup(std::optional<kv::PageSetupChoice> p)
    {
        queue_.push_back({"PrinterSetup", 0, {}, {}, p.has_value()});
        pageSetups_.push_back(p.value_or(kv::PageSetupChoice{}));
    }
    // What every printer set-up dialog was shown with, in order.
    const std::vector<kv::PageSetupChoice>& pageSetupRequests() const { return pageSetupRequests_; }

    // The next progress window reports a cancel once `done` reaches `at`
    // (without this, a progress window is never cancelled).
    void cancelProgressAt(int at) { progressCancels_.push_back(at); }
    struct ShownProgress {
        std::string text;
        std::string title;
        int total = 0;
        std::vector<int> steps;  // every Advance, in order
    };
    // Every progress window asked for so far (they ask nothing, so they are
    // not among shown()).
    const std::deque<ShownProgress>& progress() const { return progress_; }

    // Every dialog shown so far.
    const std::vector<ShownDialog>& shown() const { return shown_; }
    // The request of every file dialog shown so far, in order.
    const std::vector<kv::FileDialogRequest>& fileRequests() const { return fileRequests_; }
    // The proposed text of every input box shown so far, in order.
    const std::vector<std::string>& inputDefaults() const { return inputDefaults_; }
    // True when every queued answer was used.
    bool exhausted() const { return queue_.empty() && progressCancels_.empty(); }

    int MsgBox(const std::string& text, int style, const std::string& title) override;
    std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                        const std::string& defaultText) override;
    std::vector<std::string> OpenFile(const kv::FileDialogRequest& req) override;
    std::optional<std::string> SaveFile(const kv::FileDialogRequest& req) override;
    std::string BrowseForFolder(const std::string& title, const std::string& startFolder) override;
    std::optional<kv::FontChoice> ChooseFont(const kv::FontChoice& current, const std::string& title) override;
    std::optional<int> ChooseColor(int current) override;
    std::optional<kv::PageSetupChoice> PrinterSetup(const kv::PageSetupChoice& current) override;
    int PopupMenu(const std::vector<std::string>& items) override;
    // Fails the test when the answer is a disabled item (no user can choose it).
    int ShowPopup(const std::vector<kv::PopupItem>& items) override;
    std::unique_ptr<kv::Progress> ShowProgress(const std::string& text, const std::string& title, int total) override;

private:
    struct Answer {
        std::string kind;
        int number = 0;
        std::optional<std::string> text;
        std::vector<std::string> paths;
        bool hasValue = true;
    };
    // Takes the next answer, failing the test when it is missing or of another kind.
    bool take(const std::string& kind, Answer& out);
    std::deque<Answer> queue_;
    std::vector<ShownDialog> shown_;
    std::deque<kv::FontChoice> fonts_;
    std::deque<kv::PageSetupChoice> pageSetups_;
    std::vector<kv::PageSetupChoice> pageSetupRequests_;
    std::vector<std::string> inputDefaults_;
    std::vector<kv::FileDialogRequest> fileRequests_;
    std::deque<int> progressCancels_;
    std::deque<ShownProgress> progress_;
};

}  // namespace kvtest
