// File and folder names inside the program's texts.
//
// The program's texts are Latin-1 bytes, one byte per character, as its files
// store them; file and folder names are the file system's bytes (UTF-8). A
// name written into a text keeps every character that Latin-1 holds as that
// byte and writes any other character the way RTF writes it: "\uN?", N the
// character's UTF-16 code unit in decimal, 256 to 65535 without leading
// zeros (a character beyond U+FFFF as its two surrogates). Q of
// core/qt/text.h shows such a character as itself and the log's RTF writer
// writes it in the same form, so a name reads back the same from a caption, a
// message, a report, the log or a saved log.
//
// A name that itself holds such a sequence ("\u1234?") reads back as that
// character; no other name changes on the way.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// A file or folder name as text. A byte that is not part of a UTF-8
// character is kept and reads as its Latin-1 character.
std::string PathText(std::string_view path);

// A text as a file or folder name: each Latin-1 character and each written
// character in UTF-8. The inverse of PathText for names in UTF-8.
std::string TextPath(std::string_view text);

// The written form of one UTF-16 code unit beyond Latin-1: "\uN?".
std::string EscapedUnit(char16_t unit);

// The character written as "\uN?" at text[at]: its code unit and the length
// of the sequence in bytes. Nothing when no such sequence starts there.
struct EscapedCharacter {
    char16_t unit = 0;
    std::size_t length = 0;
};
std::optional<EscapedCharacter> EscapeAt(std::string_view text, std::size_t at);

// The number of characters of a text: a written character (a surrogate pair
// too) counts as one.
std::size_t TextLength(std::string_view text);

// The last `count` characters of a text; a written character is never cut.
std::string TextRight(std::string_view text, std::size_t count);

// The longest end of a text that is made of whole characters and at most
// `bytes` bytes long.
std::string TextTailWithin(std::string_view text, std::size_t bytes);

// The longest start of a text that is made of whole characters and at most
// `bytes` bytes long (a text cut to fit a record's field).
std::string TextHeadWithin(std::string_view text, std::size_t bytes);

}  // namespace kv
