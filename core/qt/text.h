// Texts at the Qt boundary. The shared state and the plain libraries hold texts
// as Latin-1 bytes (one byte per character, as the files store them) and file
// and folder names as bytes in the file system's encoding; Qt holds QString.
// Every conversion between the two goes through these four.
//
// A character beyond Latin-1 is written in a text as "\uN?" (core/path_text.h):
// Q shows it as that character and S writes it so, so that S(Q(bytes)) gives
// back every text unchanged.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>
#include <string_view>

#include "core/path_text.h"

namespace kv {

// Latin-1 bytes as text, every byte kept (a NUL too); a written "\uN?" is
// one character. Pass s.c_str() to stop at the first NUL.
inline QString Q(std::string_view latin1)
{
    if (latin1.find("\\u") == std::string_view::npos)
        return QString::fromLatin1(latin1.data(), static_cast<qsizetype>(latin1.size()));
    QString out;
    out.reserve(static_cast<qsizetype>(latin1.size()));
    for (std::size_t i = 0; i < latin1.size();) {
        if (const auto e = EscapeAt(latin1, i)) {
            out += QChar(e->unit);
            i += e->length;
        } else {
            out += QChar(static_cast<unsigned char>(latin1[i++]));
        }
    }
    return out;
}

// Text as Latin-1 bytes; a character beyond Latin-1 is written "\uN?".
inline std::string S(const QString& text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text) {
        if (c.unicode() <= 0xFF)
            out += static_cast<char>(c.unicode());
        else
            out += EscapedUnit(c.unicode());
    }
    return out;
}

// A file or folder name in the file system's encoding as text, every byte
// kept. Pass path.c_str() to stop at the first NUL.
inline QString PathQ(std::string_view path)
{
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

// Text as a file or folder name in the file system's encoding.
inline std::string PathS(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace kv
