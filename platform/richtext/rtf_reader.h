// Reads RTF: everything rtf_writer writes, and the ordinary RTF of other
// programs (text, fonts, sizes, bold, italic, underline, colours, paragraphs,
// alignment, PNG, JPEG and device-independent bitmap pictures, and a bitmap
// wrapped in a Windows metafile). Unknown control words and "\*" groups are
// skipped; a picture that cannot be decoded (any other metafile, damaged
// data) becomes a visible placeholder.
//
// 8-bit characters (\'xx and raw bytes) are read as Windows code page 1252,
// the code page the writer declares; double-byte code pages are not decoded.
//
// Hostile input is bounded: groups nest at most kMaxRtfDepth deep, numbers are
// clamped to 32 bits, pictures are decoded only up to a pixel budget (beyond
// it they become placeholders), and the work is linear in the input size.
// What a document may hold is bounded too, checked while reading: at most
// kMaxRtfTextChars characters of text (each paragraph mark and picture
// counting one), kMaxRtfParagraphs paragraphs and kMaxRtfRuns pieces of text
// in one format. Beyond, reading stops with error 321 naming the limit; the
// memory of reading and of showing the result is then linear in these counts.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/richtext/rtf_content.h"

namespace kv {

inline constexpr int kMaxRtfDepth = 1000;
inline constexpr std::size_t kMaxRtfTextChars = std::size_t{32} << 20;  // 32 MB of text
inline constexpr std::size_t kMaxRtfParagraphs = 500'000;
inline constexpr std::size_t kMaxRtfRuns = 1'000'000;
inline constexpr int kRtfInvalidFormat = 321;  // classic "Invalid file format"

// Raises RuntimeError 321 when the input is not RTF (it must begin with
// "{\rtf", leading blanks and line ends allowed), nests too deeply or holds
// more than the limits above. Missing
// closing braces at the end are tolerated; text after the document's final
// brace is ignored.
RtfContent ParseRtf(std::string_view rtf);

}  // namespace kv
