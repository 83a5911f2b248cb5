#include "datasets/text_rules.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/dialogs.h"
#include "core/errors.h"

namespace kv::ds {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal number at the front of s (no blanks inside); returns the
// number of characters that form it (0 when none) and its text with a "D"
// exponent written as "E".
std::size_t ScanDecimal(std::string_view s, std::string& out)
{
    std::size_t i = 0;
    out.clear();
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) out += s[i++];
    std::size_t mantissaDigits = 0;
    while (i < s.size() && IsDigit(s[i])) {
        out += s[i++];
        ++mantissaDigits;
    }
    if (i < s.size() && s[i] == '.') {
        out += s[i++];
        while (i < s.size() && IsDigit(s[i])) {
            out += s[i++];
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0) {
        out.clear();
        return 0;
    }
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        std::size_t j = i + 1;
        std::string exp = "E";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp += s[j++];
        if (j < s.size() && IsDigit(s[j])) {
            while (j < s.size() && IsDigit(s[j])) exp += s[j++];
            out += exp;
            i = j;
        }
    }
    return i;
}

double ToDouble(const std::string& text)
{
    if (text.empty()) return 0.0;
    errno = 0;
    const double v = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(v) || (errno == ERANGE && std::fabs(v) > 1.0)) Raise(err::Overflow);
    return v;
}

// The value's 15 significant digits and decimal exponent: x = d0.d1..d14 * 10^exp.
struct Decimal {
    std::vector<int> digits;
    int exp = 0;
};

Decimal ToDecimal(double x)
{
    Decimal d;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(x));
    for (const char* p = buf; *p && *p != 'e'; ++p)
        if (IsDigit(*p)) d.digits.push_back(*p - '0');
    d.exp = std::atoi(std::strchr(buf, 'e') + 1);
    return d;
}

// Keeps the first `keep` digits, rounding half away from zero; a carry out of
// the first digit raises the exponent. keep may exceed the digits held.
void RoundTo(Decimal& d, int keep)
{
    if (keep < 0) {
        d.digits.assign(1, 0);
        return;
    }
    const bool up = keep < static_cast<int>(d.digits.size()) && d.digits[static_cast<std::size_t>(keep)] >= 5;
    d.digits.resize(static_cast<std::size_t>(keep), 0);
    if (!up) return;
    int i = keep - 1;
    while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == 9) d.digits[static_cast<std::size_t>(i--)] = 0;
    if (i >= 0) {
        ++d.digits[static_cast<std::size_t>(i)];
    } else {
        d.digits.insert(d.digits.begin(), 1);
        d.digits.pop_back();
        ++d.exp;
        if (keep == 0) d.digits.assign(1, 1);
    }
}

}  // namespace

double Val(std::string_view text)
{
    std::string s;
    s.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\n') s += c;
    if (s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
        const bool hex = s[1] == 'H' || s[1] == 'h';
        double v = 0.0;
        for (std::size_t i = 2; i < s.size(); ++i) {
            const char c = s[i];
            int d;
            if (IsDigit(c)) d = c - '0';
            else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else break;
            if (!hex && d > 7) break;
            v = v * (hex ? 16.0 : 8.0) + d;
            if (!std::isfinite(v)) Raise(err::Overflow);
        }
        return v;
    }
    std::string num;
    ScanDecimal(s, num);
    return ToDouble(num);
}

bool IsNumberText(std::string_view text)
{
    std::string num;
    return !text.empty() && ScanDecimal(text, num) == text.size();
}

std::string_view Mid(std::string_view line, std::size_t first, std::size_t count)
{
    if (first < 1 || first > line.size()) return {};
    return line.substr(first - 1, count);
}

std::string FormatFixed(double x, int decimals)
{
    Decimal d = ToDecimal(x);
    if (x == 0.0) d.exp = 0;
    RoundTo(d, d.exp + 1 + decimals);
    // Digit k of the rounded value stands for 10^(exp - k).
    auto digitAt = [&](int power) {
        const int k = d.exp - power;
        return (k >= 0 && k < static_cast<int>(d.digits.size())) ? d.digits[static_cast<std::size_t>(k)] : 0;
    };
    std::string out = x < 0.0 ? "-" : "";
    for (int p = std::max(d.exp, 0); p >= 0; --p) out += static_cast<char>('0' + digitAt(p));
    if (decimals > 0) out += '.';
    for (int p = -1; p >= -decimals; --p) out += static_cast<char>('0' + digitAt(p));
    return out;
}

std::string FormatExpMagnitude(double x, int decimals, int expDigits)
{
    Decimal d = ToDecimal(x);
    if (x == 0.0) d.exp = 0;
    RoundTo(d, decimals + 1);
    std::string out(1, static_cast<char>('0' + d.digits[0]));
    if (decimals > 0) out += '.';
    for (int k = 1; k <= decimals; ++k) out += static_cast<char>('0' + d.digits[static_cast<std::size_t>(k)]);
    out += d.exp < 0 ? "E-" : "E+";
    std::string e = std::to_string(std::abs(d.exp));
    if (static_cast<int>(e.size()) < expDigits) e.insert(0, static_cast<std::size_t>(expDigits) - e.size(), '0');
    return out + e;
}

std::string FormatHashes(long n) { return n == 0 ? std::string() : std::to_string(n); }

std::string FormatHashesZero(long n) { return std::to_string(n); }

bool FileExists(const std::string& path)
{
    std::error_code ec;
    const auto st = std::filesystem::status(path, ec);
    return !ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st);
}

bool IsBinaryFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::error_code ec;
    const auto length = std::filesystem::file_size(path, ec);
    if (!f || ec || std::filesystem::is_directory(path)) {
        const std::string reason = ec ? ec.message() : std::string(std::strerror(errno ? errno : ENOENT));
        dialogs().MsgBox("Error verifying file " + path + "\r\n" + reason, mb::OKOnly);
        return false;
    }
    const std::uintmax_t n = length > 16383 ? 16382 : length;
    std::vector<char> bytes(n > 0 ? static_cast<std::size_t>(n - 1) : 0);
    f.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32 && c != 13 && c != 10) return true;
    }
    return false;
}

}  // namespace kv::ds
