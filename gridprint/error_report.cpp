#include "gridprint/error_report.h"

#include <algorithm>

#include "core/dialogs.h"
#include "core/errors.h"
#include "core/hooks.h"

namespace kv::gridprint {

void SetHourglass()
{
    if (hooks().setBusyPointer) hooks().setBusyPointer(true);
}

void SetDefaultPointer()
{
    if (hooks().setBusyPointer) hooks().setBusyPointer(false);
}

ErrorReport::ErrorReport(std::string procText, OnAbort abortMode, std::initializer_list<int> continueOn)
    : procText_(std::move(procText)), abortMode_(abortMode), continueOn_(continueOn)
{
}

std::string ErrorReport::MessageText(const std::string& errorText, const std::string& procText)
{
    return "Unexpected Error Occured.\nPlease note details.\n" + errorText + "\n" + procText;
}

bool ErrorReport::Step(const std::function<void()>& step)
{
    for (;;) {
        std::string text;
        try {
            step();
            return true;
        } catch (const AbortError&) {
            return false;
        } catch (const RuntimeError& e) {
            if (std::find(continueOn_.begin(), continueOn_.end(), e.number()) != continueOn_.end()) return true;
            text = e.description();
        } catch (const std::exception& e) {
            text = e.what();
        }
        SetDefaultPointer();
        const int answer = dialogs().MsgBox(MessageText(text, procText_), mb::AbortRetryIgnore + mb::Exclamation,
                                            "Unexpected Error");
        if (answer == mb::Retry) continue;
        if (answer == mb::Ignore) return true;
        SetDefaultPointer();
        if (abortMode_ == OnAbort::Raise) throw AbortError(text);
        return false;
    }
}

void SkipOnError(const std::function<void()>& step)
{
    try {
        step();
    } catch (const AbortError&) {
        throw;
    } catch (const std::exception&) {
        // A failing statement leaves its target as it was; the next one runs.
    }
}

}  // namespace kv::gridprint
