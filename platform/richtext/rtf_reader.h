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
// it they become placeholders) and shown at most kMaxRtfPictureSidePx each
// way, and the work is linear in the input size.
// What a document may hold is bounded too, checked while reading: at most
// kMaxRtfTextChars characters of text (each paragraph mark and picture
// counting one), kMaxRtfParagraphs paragraphs, kMaxRtfRuns pieces of text
// in one format, and a length of kMaxRtfHeightPx pixels when laid out
// kRtfReferenceWidthPx wide (Qt's layout of a document more than 2^23
// pixels long does not end: 3,500 lines of 1,638-point text, 20 KB of RTF,
// ran for a quarter of an hour; the log box wraps no narrower than that
// width). Beyond, reading stops with error 321 naming the limit. Within them
// a document opens in a few seconds and a few hundred MB (bench/README.md,
// rtfbench).
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/richtext/rtf_content.h"

namespace kv {

inline constexpr int kMaxRtfDepth = 1000;
// The largest RTF read at all (a log file, the log of an experiment file).
inline constexpr std::size_t kMaxRtfBytes = std::size_t{256} << 20;
inline constexpr std::size_t kMaxRtfTextChars = std::size_t{4} << 20;  // 4 MB of text
inline constexpr std::size_t kMaxRtfParagraphs = 200'000;
inline constexpr std::size_t kMaxRtfRuns = 100'000;
inline constexpr double kRtfReferenceWidthPx = 400;
inline constexpr std::size_t kMaxRtfHeightPx = 4'000'000;
inline constexpr double kMaxRtfPictureSidePx = 16384;
inline constexpr int kRtfInvalidFormat = 321;  // classic "Invalid file format"

// Raises RuntimeError 321 when the input is not RTF (it must begin with
// "{\rtf", leading blanks and line ends allowed), nests too deeply or holds
// more than the limits above. Missing
// closing braces at the end are tolerated; text after the document's final
// brace is ignored.
RtfContent ParseRtf(std::string_view rtf);

}  // namespace kv
