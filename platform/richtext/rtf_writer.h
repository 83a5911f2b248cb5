// Writes a text document (or a range of it) as RTF: paragraphs, alignment,
// font name, size, bold, italic, underline, colour, and pictures as PNG
// (\pict\pngblip). The output is 7-bit: characters of code page 1252 above
// 0x9F are written as \'xx, every other non-ASCII character as \uN with "?"
// for readers that do not know Unicode.
#pragma once

#include <QTextDocument>

#include <string>

namespace kv {

// Characters from position `from` up to `to` (-1: the end of the document).
std::string WriteRtf(const QTextDocument& doc, int from = 0, int to = -1);

}  // namespace kv
