// Run-time errors with the classic error numbers and texts.
//
// Every failure that a command handler reports to the user is a RuntimeError:
// a number (5, 6, 9, 11, 13, 53, 75, ...) and its text. Numerical code raises
// at once; the handler of the running command catches, reports and returns.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace kv {

namespace err {
inline constexpr int InvalidCall = 5;      // "Invalid procedure call or argument"
inline constexpr int Overflow = 6;         // "Overflow"
inline constexpr int OutOfMemory = 7;      // "Out of memory"
inline constexpr int Subscript = 9;        // "Subscript out of range"
inline constexpr int DivisionByZero = 11;  // "Division by zero"
inline constexpr int TypeMismatch = 13;    // "Type mismatch"
inline constexpr int BadFileName = 52;     // "Bad file name or number"
inline constexpr int FileNotFound = 53;    // "File not found"
inline constexpr int FileAlreadyOpen = 55; // "File already open"
inline constexpr int InputPastEnd = 62;    // "Input past end of file"
inline constexpr int PermissionDenied = 70;// "Permission denied"
inline constexpr int PathFileAccess = 75;  // "Path/File access error"
inline constexpr int PathNotFound = 76;    // "Path not found"
}  // namespace err

class RuntimeError : public std::runtime_error {
public:
    // The text defaults to the classic text of the number.
    explicit RuntimeError(int number, const std::string& text = {});
    int number() const noexcept { return number_; }
    // The error's description (what() returns the same).
    std::string description() const { return what(); }

private:
    int number_;
};

// The classic description of an error number ("Application-defined or
// object-defined error" for numbers without one).
std::string ErrorText(int number);

// "Error N", a line break and the error's text: a RuntimeError's number,
// 7 for memory that could not be had, 0 for any other exception.
std::string CommandErrorText(const std::exception& e);

[[noreturn]] void Raise(int number, const std::string& text = {});

}  // namespace kv
