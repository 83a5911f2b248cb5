#include "tests/support/scripted_dialogs.h"

#include <gtest/gtest.h>

namespace kvtest {

bool ScriptedDialogs::take(const std::string& kind, Answer& out)
{
    if (queue_.empty()) {
        ADD_FAILURE() << "unexpected " << kind << ": " << (shown_.empty() ? "" : shown_.back().text);
        return false;
    }
    if (queue_.front().kind != kind) {
        ADD_FAILURE() << "expected a " << queue_.front().kind << ", got a " << kind << ": "
                      << (shown_.empty() ? "" : shown_.back().text);
        return false;
    }
    out = queue_.front();
    queue_.pop_front();
    return true;
}

int ScriptedDialogs::MsgBox(const std::string& text, int style, const std::string& title)
{
    shown_.push_back({"MsgBox", text, title, style, {}});
    Answer a;
    if (!take("MsgBox", a)) return kv::mb::Cancel;
    return a.number;
}

std::optional<std::string> ScriptedDialogs::InputBox(const std::string& prompt, const std::string& title,
                                                      const std::string& defaultText)
{
    shown_.push_back({"InputBox", prompt, title, 0, {}});
    inputDefaults_.push_back(defaultText);
    Answer a;
    if (!take("InputBox", a)) return std::nullopt;
    return a.text;
}

std::vector<std::string> ScriptedDialogs::OpenFile(const kv::FileDialogRequest& req)
{
    shown_.push_back({"OpenFile", req.title, req.title, 0, {req.filter}});
    fileRequests_.push_back(req);
    Answer a;
    if (!take("OpenFile", a)) return {};
    return a.paths;
}

std::optional<std::string> ScriptedDialogs::SaveFile(const kv::FileDialogRequest& req)
{
    shown_.push_back({"SaveFile", req.title, req.title, 0, {req.filter}});
    fileRequests_.push_back(req);
    Answer a;
    if (!take("SaveFile", a)) return std::nullopt;
    return a.text;
}

std::string ScriptedDialogs::BrowseForFolder(const std::string& title, const std::string&)
{
    shown_.push_back({"Folder", title, title, 0, {}});
    Answer a;
    if (!take("Folder", a)) return {};
    return a.text.value_or("");
}

std::optional<kv::FontChoice> ScriptedDialogs::ChooseFont(const kv::FontChoice&, const std::string& title)
{
    shown_.push_back({"Font", title, title, 0, {}});
    Answer a;
    if (!take("Font", a)) return std::nullopt;
    const kv::FontChoice font = fonts_.front();
    fonts_.pop_front();
    if (!a.hasValue) return std::nullopt;
    return font;
}

std::optional<kv::PageSetupChoice> ScriptedDialogs::PrinterSetup(const kv::PageSetupChoice& current)
{
    shown_.push_back({"PrinterSetup", current.paperName, {}, 0, {}});
    pageSetupRequests_.push_back(current);
    Answer a;
    if (!take("PrinterSetup", a)) return std::nullopt;
    const kv::PageSetupChoice chosen = pageSetups_.front();
    pageSetups_.pop_front();
    if (!a.hasValue) return std::nullopt;
    return chosen;
}

std::optional<int> ScriptedDialogs::ChooseColor(int)
{
    shown_.push_back({"Color", {}, {}, 0, {}});
    Answer a;
    if (!take("Color", a) || !a.hasValue) return std::nullopt;
    return a.number;
}

int ScriptedDialogs::PopupMenu(const std::vector<std::string>& items)
{
    shown_.push_back({"Popup", {}, {}, 0, items});
    Answer a;
    if (!take("Popup", a)) return -1;
    return a.number;
}

int ScriptedDialogs::ShowPopup(const std::vector<kv::PopupItem>& items)
{
    ShownDialog d{"Popup", {}, {}, 0, {}};
    for (const kv::PopupItem& i : items) {
        d.items.push_back(i.caption);
        d.enabled.push_back(i.enabled);
        d.checked.push_back(i.checked);
    }
    shown_.push_back(d);
    Answer a;
    if (!take("Popup", a)) return -1;
    if (a.number >= 0 && a.number < static_cast<int>(items.size()) && !items[static_cast<std::size_t>(a.number)].enabled) {
        ADD_FAILURE() << "popup answered with the disabled item " << items[static_cast<std::size_t>(a.number)].caption;
        return -1;
    }
    return a.number;
}

namespace {
class ScriptedProgress final : public kv::Progress {
public:
    ScriptedProgress(ScriptedDialogs::ShownProgress& record, int cancelAt) : record_(record), cancelAt_(cancelAt) {}
    bool Advance(int done) override
    {
        record_.steps.push_back(done);
        return cancelAt_ < 0 || done < cancelAt_;
    }

private:
    ScriptedDialogs::ShownProgress& record_;
    int cancelAt_;
};
}  // namespace

std::unique_ptr<kv::Progress> ScriptedDialogs::ShowProgress(const std::string& text, const std::string& title, int total)
{
    progress_.push_back({text, title, total, {}});
    int cancelAt = -1;
    if (!progressCancels_.empty()) {
        cancelAt = progressCancels_.front();
        progressCancels_.pop_front();
    }
    return std::make_unique<ScriptedProgress>(progress_.back(), cancelAt);
}

}  // namespace kvtest
