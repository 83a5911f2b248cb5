#include "core/errors.h"

#include <new>

namespace kv {

std::string ErrorText(int number)
{
    switch (number) {
    case 3: return "Return without GoSub";
    case 5: return "Invalid procedure call or argument";
    case 6: return "Overflow";
    case 7: return "Out of memory";
    case 9: return "Subscript out of range";
    case 10: return "This array is fixed or temporarily locked";
    case 11: return "Division by zero";
    case 13: return "Type mismatch";
    case 28: return "Out of stack space";
    case 52: return "Bad file name or number";
    case 53: return "File not found";
    case 54: return "Bad file mode";
    case 55: return "File already open";
    case 57: return "Device I/O error";
    case 58: return "File already exists";
    case 61: return "Disk full";
    case 62: return "Input past end of file";
    case 67: return "Too many files";
    case 68: return "Device unavailable";
    case 70: return "Permission denied";
    case 71: return "Disk not ready";
    case 75: return "Path/File access error";
    case 76: return "Path not found";
    case 380: return "Invalid property value";
    case 482: return "Printer error";
    default: return "Application-defined or object-defined error";
    }
}

RuntimeError::RuntimeError(int number, const std::string& text)
    : std::runtime_error(text.empty() ? ErrorText(number) : text), number_(number)
{
}

std::string CommandErrorText(const std::exception& e)
{
    if (const auto* rt = dynamic_cast<const RuntimeError*>(&e))
        return "Error " + std::to_string(rt->number()) + "\r\n" + rt->description();
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "Error 7\r\n" + ErrorText(err::OutOfMemory);
    return std::string("Error 0\r\n") + e.what();
}

void Raise(int number, const std::string& text)
{
    throw RuntimeError(number, text);
}

}  // namespace kv
