// How the grid print engine reports a failure: once, where it happens.
//
// The procedure that meets an unexpected error asks the user "Unexpected
// Error" with Abort, Retry and Ignore (style 50): Retry runs the failing step
// again, Ignore goes on with the next step, Abort either ends the procedure or
// raises the engine's own abort error (AbortError) to its caller. Every
// procedure above that meets an AbortError ends quietly, so the user sees one
// message for one failure.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace kv::gridprint {

// The engine's own abort error, number &H80040BB7 (the object-error base plus
// 2999); its description is the message of the error that was reported.
class AbortError : public std::runtime_error {
public:
    explicit AbortError(const std::string& description) : std::runtime_error(description) {}
    static constexpr long kNumber = static_cast<long>(0x80040BB7u - 0x100000000u);
};

// Error 484: printer information not available.
inline constexpr int kErrPrinterInfo = 484;

class ErrorReport {
public:
    enum class OnAbort { Raise, End };

    // procText: "in Sub:CountPages" and so on. continueOn: error numbers that
    // go on with the next step without a message (484, 401 where the
    // procedure says so).
    ErrorReport(std::string procText, OnAbort abortMode, std::initializer_list<int> continueOn = {});

    // Runs one step under the report. Returns false when the procedure must
    // end now (an AbortError came up, or the user chose Abort with OnAbort::End);
    // raises AbortError when the user chose Abort with OnAbort::Raise.
    bool Step(const std::function<void()>& step);

    // The text of the "Unexpected Error" message for an error message text.
    static std::string MessageText(const std::string& errorText, const std::string& procText);

private:
    std::string procText_;
    OnAbort abortMode_;
    std::vector<int> continueOn_;
};

// The mouse pointer: the hourglass during long work, the default otherwise.
void SetHourglass();
void SetDefaultPointer();

// Runs a step and ignores any failure (the procedures that run with failing
// statements skipped). An AbortError is not swallowed.
void SkipOnError(const std::function<void()>& step);

}  // namespace kv::gridprint
