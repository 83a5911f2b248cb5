#include "core/val.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

#include "core/errors.h"

namespace kv {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int DigitValue(char c)
{
    if (IsDigit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 99;
}

// The result of scanning a number at the start of a text.
struct Scan {
    std::size_t end = 0;     // characters consumed (0: no number)
    bool overflow = false;
    double value = 0.0;
};

// "&H..." / "&O...": up to 32 bits, read as a 32-bit two's-complement value.
Scan ScanRadix(std::string_view s)
{
    Scan r;
    const int radix = (s[1] == 'H' || s[1] == 'h') ? 16 : 8;
    std::uint64_t v = 0;
    std::size_t i = 2;
    for (; i < s.size() && DigitValue(s[i]) < radix; ++i) {
        v = v * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(DigitValue(s[i]));
        if (v > 0xFFFFFFFFull) r.overflow = true;
    }
    r.end = i;
    r.value = static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
    return r;
}

// Sign, digits, point, digits, exponent (E or D): the longest prefix of s
// that forms a number.
Scan ScanDecimal(std::string_view s, bool commaDecimal)
{
    Scan r;
    std::string clean;  // the number in the form from_chars reads
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') clean += '-';
        ++i;
    }
    std::size_t mantissaDigits = 0;
    long order = 0;  // decimal order of magnitude of the mantissa (for out of range)
    bool leading = true, point = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (IsDigit(c)) {
            ++mantissaDigits;
            clean += c;
            if (c != '0') leading = false;
            if (!point && !leading) ++order;
            if (point && leading) --order;
        } else if (!point && (c == '.' || (commaDecimal && c == ','))) {
            point = true;
            clean += '.';
        } else {
            break;
        }
    }
    if (mantissaDigits == 0) return r;  // no digits: no number
    r.end = i;
    long exponent = 0;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        std::size_t j = i + 1;
        bool negative = false;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) negative = s[j++] == '-';
        const std::size_t first = j;
        std::string digits;
        for (; j < s.size() && IsDigit(s[j]); ++j) digits += s[j];
        if (j > first) {  // an exponent without digits is not part of the number
            r.end = j;
            clean += (negative ? "e-" : "e") + digits;
            for (char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 100000L);
            if (negative) exponent = -exponent;
        }
    }
    const auto res = std::from_chars(clean.data(), clean.data() + clean.size(), r.value);
    if (res.ec == std::errc::result_out_of_range) {
        // Too large, or too small to hold: only the first is an error.
        r.value = 0.0;
        r.overflow = !leading && order + exponent > 0;
    }
    return r;
}

Scan ScanNumber(std::string_view s, bool commaDecimal)
{
    if (s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o'))
        return ScanRadix(s);
    return ScanDecimal(s, commaDecimal);
}

}  // namespace

double Val(std::string_view text)
{
    std::string s;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n') s += c;
    const Scan r = ScanNumber(s, false);
    if (r.overflow) Raise(err::Overflow);
    return r.value;
}

std::string EntryRefusal(const std::string& message, std::string_view typed)
{
    if (typed.find(',') == std::string_view::npos) return message;
    std::string text = message;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text + "\r\n\r\n" + kDecimalPointHint;
}

std::optional<double> ToNumber(std::string_view text, bool commaDecimal)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return std::nullopt;
    const auto last = text.find_last_not_of(' ');
    const std::string_view s = text.substr(first, last - first + 1);
    const Scan r = ScanNumber(s, commaDecimal);
    if (r.end == 0 || r.end != s.size() || r.overflow) return std::nullopt;
    // "&H" alone is no number.
    if (s[0] == '&' && s.size() == 2) return std::nullopt;
    return r.value;
}

}  // namespace kv
