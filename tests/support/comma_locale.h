// The C and C++ libraries switched to a desktop locale that writes a decimal
// comma (de_DE.UTF-8), for the guard's lifetime: what a library the program
// loads may do behind its back (setlocale(LC_ALL, "")), after the start-up
// has put the numbers back to "C". Code that reads or writes numbers must not
// notice. scripts/setup generates the locale.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <stdexcept>
#include <string>

namespace kvtest {

inline constexpr const char* kCommaLocale = "de_DE.UTF-8";

class CommaLocale {
public:
    CommaLocale() : savedC_(Current()), savedCpp_(std::locale())
    {
        try {
            std::locale::global(std::locale(kCommaLocale));  // also sets every category of the C library
            active_ = std::localeconv()->decimal_point == std::string(",");
        } catch (const std::runtime_error&) {
            active_ = false;
        }
    }
    ~CommaLocale()
    {
        std::locale::global(savedCpp_);
        std::setlocale(LC_ALL, savedC_.c_str());
    }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // Whether the locale is in force (a test asserts it: without it the test
    // proves nothing).
    bool active() const { return active_; }

private:
    static std::string Current()
    {
        const char* c = std::setlocale(LC_ALL, nullptr);
        return c ? c : "C";
    }
    std::string savedC_;
    std::locale savedCpp_;
    bool active_ = false;
};

// Asserts inside a test that the guard took effect.
#define KV_ASSERT_COMMA_LOCALE(guard) \
    ASSERT_TRUE((guard).active()) << kvtest::kCommaLocale << " is not installed: scripts/setup generates it"

}  // namespace kvtest
