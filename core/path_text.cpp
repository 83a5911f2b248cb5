#include "core/path_text.h"

#include <vector>

namespace kv {

namespace {

bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The UTF-8 character at path[at] and its length; nothing for a byte that
// does not start a well-formed character (an overlong form, a surrogate, a
// cut sequence).
struct Decoded {
    char32_t code = 0;
    std::size_t length = 0;
};
std::optional<Decoded> Utf8At(std::string_view path, std::size_t at)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(path[at + k]); };
    const unsigned char b0 = byte(0);
    std::size_t n = 0;
    char32_t code = 0, least = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2, code = b0 & 0x1F, least = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3, code = b0 & 0x0F, least = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4, code = b0 & 0x07, least = 0x10000;
    } else {
        return std::nullopt;
    }
    if (at + n > path.size()) return std::nullopt;
    for (std::size_t k = 1; k < n; ++k) {
        if (!IsContinuation(byte(k))) return std::nullopt;
        code = (code << 6) | (byte(k) & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    return Decoded{code, n};
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The length in bytes of the character at text[at]: a written surrogate
// pair is one character.
std::size_t CharacterLength(std::string_view text, std::size_t at)
{
    const auto e = EscapeAt(text, at);
    if (!e) return 1;
    if (IsHighSurrogate(e->unit))
        if (const auto low = EscapeAt(text, at + e->length); low && IsLowSurrogate(low->unit))
            return e->length + low->length;
    return e->length;
}

// Where each character of the text starts, and the text's end.
std::vector<std::size_t> Boundaries(std::string_view text)
{
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < text.size(); i += CharacterLength(text, i)) at.push_back(i);
    at.push_back(text.size());
    return at;
}

}  // namespace

std::string EscapedUnit(char16_t unit) { return "\\u" + std::to_string(static_cast<unsigned>(unit)) + "?"; }

std::optional<EscapedCharacter> EscapeAt(std::string_view text, std::size_t at)
{
    // "\u", one to five digits without a leading zero, "?".
    if (at + 2 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    std::size_t i = at + 2;
    if (i >= text.size() || text[i] < '1' || text[i] > '9') return std::nullopt;
    unsigned value = 0;
    for (; i < text.size() && i - at - 2 < 5 && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    if (i >= text.size() || text[i] != '?' || value < 256 || value > 0xFFFF) return std::nullopt;
    return EscapedCharacter{static_cast<char16_t>(value), i + 1 - at};
}

std::string PathText(std::string_view path)
{
    std::string out;
    out.reserve(path.size());
    for (std::size_t i = 0; i < path.size();) {
        const auto d = Utf8At(path, i);
        if (!d) {
            out += path[i++];
            continue;
        }
        i += d->length;
        if (d->code <= 0xFF) {
            out += static_cast<char>(d->code);
        } else if (d->code <= 0xFFFF) {
            out += EscapedUnit(static_cast<char16_t>(d->code));
        } else {
            const char32_t v = d->code - 0x10000;
            out += EscapedUnit(static_cast<char16_t>(0xD800 + (v >> 10)));
            out += EscapedUnit(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        }
    }
    return out;
}

std::string TextPath(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto e = EscapeAt(text, i);
        if (!e) {
            AppendUtf8(out, static_cast<unsigned char>(text[i++]));
            continue;
        }
        i += e->length;
        char32_t code = e->unit;
        if (IsHighSurrogate(code)) {
            const auto low = EscapeAt(text, i);
            if (low && IsLowSurrogate(low->unit)) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low->unit - 0xDC00);
                i += low->length;
            }
        }
        // A lone surrogate names no character a file name can hold.
        AppendUtf8(out, code >= 0xD800 && code <= 0xDFFF ? char32_t{0xFFFD} : code);
    }
    return out;
}

std::size_t TextLength(std::string_view text) { return Boundaries(text).size() - 1; }

std::string TextRight(std::string_view text, std::size_t count)
{
    const std::vector<std::size_t> at = Boundaries(text);
    const std::size_t n = at.size() - 1;
    return std::string(text.substr(count >= n ? 0 : at[n - count]));
}

std::string TextTailWithin(std::string_view text, std::size_t bytes)
{
    for (const std::size_t start : Boundaries(text))
        if (text.size() - start <= bytes) return std::string(text.substr(start));
    return {};
}

std::string TextHeadWithin(std::string_view text, std::size_t bytes)
{
    const std::vector<std::size_t> at = Boundaries(text);
    std::size_t end = 0;
    for (const std::size_t b : at)
        if (b <= bytes) end = b;
    return std::string(text.substr(0, end));
}

}  // namespace kv
