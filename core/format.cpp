#include "core/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "core/checked.h"

namespace kv {

namespace {

constexpr int kSignificant = 15;  // digits of the classic double-to-decimal conversion

// |x| = d0.d1d2... x 10^exp, digits without a sign. zero: every digit 0.
struct Decimal {
    std::string digits;
    int exp = 0;
    bool zero = true;
};

Decimal ToDecimal(double ax)
{
    Decimal d;
    if (ax == 0.0) return d;
    char buf[64];
    // to_chars ignores the locale and rounds the exact binary value correctly.
    const auto r = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::scientific, kSignificant - 1);
    const std::string s(buf, r.ptr);  // "d.dddddddddddddde+XX"
    const auto e = s.find('e');
    d.digits = s.substr(0, 1) + s.substr(2, e - 2);
    const char* exp = s.c_str() + e + 1;
    if (*exp == '+') ++exp;  // from_chars takes no plus sign
    std::from_chars(exp, s.c_str() + s.size(), d.exp);
    d.zero = false;
    return d;
}

// Keeps the first `keep` digits, rounding the decimal form half away from
// zero (a dropped digit of 5 or more rounds the magnitude up).
Decimal RoundKeep(Decimal d, int keep)
{
    if (d.zero || keep >= static_cast<int>(d.digits.size())) return d;
    if (keep < 0) return Decimal{};
    const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (!up) {
        if (d.digits.find_first_not_of('0') == std::string::npos) return Decimal{};
        return d;
    }
    int i = keep - 1;
    while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') d.digits[static_cast<std::size_t>(i--)] = '0';
    if (i >= 0) {
        ++d.digits[static_cast<std::size_t>(i)];
    } else {  // 9.99 -> 10.0: one more integer digit
        d.digits.insert(d.digits.begin(), '1');
        d.digits.pop_back();
        ++d.exp;
    }
    if (d.digits.empty()) d.digits = "1";
    return d;
}

// Digit with place value 10^place, '0' beyond the digits held.
char DigitAt(const Decimal& d, int place)
{
    const int i = d.exp - place;
    if (d.zero || i < 0 || i >= static_cast<int>(d.digits.size())) return '0';
    return d.digits[static_cast<std::size_t>(i)];
}

// One section of a pattern, taken apart.
struct Token {
    enum Kind { Literal, IntDigit, Point, DecDigit, Exponent } kind;
    std::string text;  // Literal: the text; Exponent: "E+" / "E-" / "e+" / "e-"
};

struct Section {
    std::vector<Token> tokens;
    std::string intPlaces;   // '0'/'#' of the integer part, in order
    std::string decPlaces;   // '0'/'#' of the decimals
    std::string expPlaces;   // '0'/'#' of the exponent
    bool grouping = false;
    bool hasExponent = false;
    bool hasPlaceholders() const { return !intPlaces.empty() || !decPlaces.empty() || hasExponent; }
};

std::vector<std::string> SplitSections(std::string_view p)
{
    std::vector<std::string> out(1);
    bool quoted = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (c == '"') quoted = !quoted;
        if (!quoted && c == '\\' && i + 1 < p.size()) {
            out.back() += c;
            out.back() += p[++i];
            continue;
        }
        if (!quoted && c == ';') {
            out.emplace_back();
            continue;
        }
        out.back() += c;
    }
    return out;
}

Section ParseSection(std::string_view p)
{
    Section s;
    enum { Int, Dec, Exp } part = Int;
    auto literal = [&](std::string_view t) {
        if (!s.tokens.empty() && s.tokens.back().kind == Token::Literal)
            s.tokens.back().text += t;
        else
            s.tokens.push_back({Token::Literal, std::string(t)});
    };
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (c == '\\' && i + 1 < p.size()) {
            literal(p.substr(++i, 1));
        } else if (c == '"') {
            const auto end = p.find('"', i + 1);
            const auto stop = end == std::string_view::npos ? p.size() : end;
            literal(p.substr(i + 1, stop - i - 1));
            i = stop;
        } else if (c == '0' || c == '#') {
            if (part == Exp && !s.tokens.empty() && s.tokens.back().kind == Token::Exponent) {
                s.expPlaces += c;
            } else if (part == Exp) {
                literal(p.substr(i, 1));  // a digit after the exponent's own digits
            } else if (part == Dec) {
                s.decPlaces += c;
                s.tokens.push_back({Token::DecDigit, std::string(1, c)});
            } else {
                s.intPlaces += c;
                s.tokens.push_back({Token::IntDigit, std::string(1, c)});
            }
        } else if (c == '.' && part == Int) {
            part = Dec;
            s.tokens.push_back({Token::Point, {}});
        } else if (c == ',' && part == Int && !s.intPlaces.empty()) {
            s.grouping = true;
        } else if ((c == 'E' || c == 'e') && part != Exp && i + 1 < p.size() && (p[i + 1] == '+' || p[i + 1] == '-') &&
                   (!s.intPlaces.empty() || !s.decPlaces.empty())) {
            part = Exp;
            s.hasExponent = true;
            s.tokens.push_back({Token::Exponent, std::string(p.substr(i, 2))});
            ++i;
        } else {
            literal(p.substr(i, 1));
        }
    }
    return s;
}

// Inserts "," between groups of three integer digits.
std::string Group(const std::string& digits)
{
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Writes |x| with one section (no sign of its own).
std::string Render(const Section& s, double ax)
{
    const int nInt = static_cast<int>(s.intPlaces.size());
    const int nDec = static_cast<int>(s.decPlaces.size());
    std::string intDigits, decDigits;
    int exponent = 0;

    Decimal d = ToDecimal(ax);
    if (s.hasExponent) {
        // Integer digits of the mantissa: one per "0" before the point, at least one.
        const int k = std::max<int>(1, static_cast<int>(std::count(s.intPlaces.begin(), s.intPlaces.end(), '0')));
        d = RoundKeep(d, k + nDec);
        exponent = d.zero ? 0 : d.exp - (k - 1);
        for (int i = 0; i < k; ++i) intDigits += DigitAt(d, d.exp - i);
        for (int j = 0; j < nDec; ++j) decDigits += DigitAt(d, d.exp - k - j);
        if (d.zero) intDigits = std::string(static_cast<std::size_t>(k), '0');
    } else {
        d = RoundKeep(d, d.exp + nDec + 1);
        if (!d.zero && d.exp >= 0)
            for (int place = d.exp; place >= 0; --place) intDigits += DigitAt(d, place);
        for (int j = 1; j <= nDec; ++j) decDigits += DigitAt(d, -j);
        // Leading zeros: as many digits as placeholders from the first "0" on.
        const auto firstZero = s.intPlaces.find('0');
        const int minDigits = firstZero == std::string::npos ? 0 : nInt - static_cast<int>(firstZero);
        if (static_cast<int>(intDigits.size()) < minDigits)
            intDigits.insert(0, static_cast<std::size_t>(minDigits) - intDigits.size(), '0');
    }
    if (s.grouping) intDigits = Group(intDigits);

    // Trailing zeros go where the decimal placeholders after the last "0" are "#".
    const auto lastZero = s.decPlaces.rfind('0');
    const std::size_t keepDec = lastZero == std::string::npos ? 0 : lastZero + 1;
    std::size_t shownDec = decDigits.size();
    while (shownDec > keepDec && decDigits[shownDec - 1] == '0') --shownDec;

    std::string out;
    bool intWritten = false;
    std::size_t decIndex = 0;
    for (const auto& t : s.tokens) {
        switch (t.kind) {
        case Token::Literal: out += t.text; break;
        case Token::IntDigit:
            if (!intWritten) out += intDigits;  // every integer digit at the first placeholder
            intWritten = true;
            break;
        case Token::Point:
            if (!intWritten) out += intDigits;
            intWritten = true;
            out += '.';
            break;
        case Token::DecDigit:
            if (decIndex < shownDec) out += decDigits[decIndex];
            ++decIndex;
            break;
        case Token::Exponent: {
            if (!intWritten) out += intDigits;
            intWritten = true;
            out += t.text[0];
            if (exponent < 0)
                out += '-';
            else if (t.text[1] == '+')
                out += '+';
            std::string e = std::to_string(std::abs(exponent));
            const auto minExp = std::max<std::size_t>(
                1, static_cast<std::size_t>(std::count(s.expPlaces.begin(), s.expPlaces.end(), '0')));
            if (e.size() < minExp) e.insert(0, minExp - e.size(), '0');
            out += e;
            break;
        }
        }
    }
    return out;
}

// Up to 15 significant digits, trailing zeros dropped (the empty pattern).
std::string General(double x)
{
    const Decimal d = ToDecimal(std::fabs(x));
    if (d.zero) return "0";
    std::string digits = d.digits;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out = x < 0 ? "-" : "";
    if (d.exp >= kSignificant || d.exp < -5) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        out += d.exp < 0 ? "E-" : "E+";
        out += std::to_string(std::abs(d.exp));
        return out;
    }
    if (d.exp < 0) return out + "0." + std::string(static_cast<std::size_t>(-d.exp - 1), '0') + digits;
    for (int place = d.exp; place >= 0; --place) out += DigitAt(d, place);
    const std::string dec = digits.size() > static_cast<std::size_t>(d.exp + 1) ? digits.substr(static_cast<std::size_t>(d.exp + 1)) : "";
    return dec.empty() ? out : out + "." + dec;
}

}  // namespace

std::string Format(double x, std::string_view pattern)
{
    Chk(x);
    if (pattern.empty()) return General(x);
    const auto sections = SplitSections(pattern);
    if (x < 0 && sections.size() >= 2 && !sections[1].empty()) return Render(ParseSection(sections[1]), -x);
    if (x == 0 && sections.size() >= 3 && !sections[2].empty()) return Render(ParseSection(sections[2]), 0.0);
    const std::string body = Render(ParseSection(sections[0]), std::fabs(x));
    return x < 0 ? "-" + body : body;
}

std::string FormatForDisplay(double x)
{
    const double ax = std::fabs(x);
    if ((ax >= 0.05 && ax < 100) || x == 0) return Format(x, "0.0000");
    return Format(x, "0.000E+##");
}

// to_chars ignores the locale; with a precision it writes what printf does
// in the "C" locale.
std::string FixedDecimals(double x, int decimals)
{
    Chk(x);
    char buf[400];  // DBL_MAX in fixed form has 309 integer digits
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, std::clamp(decimals, 0, 60));
    return std::string(buf, r.ptr);
}

std::string GeneralDigits(double x, int significant)
{
    Chk(x);
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, std::clamp(significant, 1, 17));
    std::string s(buf, r.ptr);
    for (char& c : s)
        if (c == 'e') c = 'E';
    return s;
}

}  // namespace kv
