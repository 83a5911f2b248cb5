// Texts at the Qt boundary. The shared state and the plain libraries hold texts
// as Latin-1 bytes (one byte per character, as the files store them) and file
// and folder names as bytes in the file system's encoding; Qt holds QString.
// Every conversion between the two goes through these four.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>
#include <string_view>

namespace kv {

// Latin-1 bytes as text, every byte kept (a NUL too). Pass s.c_str() to stop
// at the first NUL.
inline QString Q(std::string_view latin1)
{
    return QString::fromLatin1(latin1.data(), static_cast<qsizetype>(latin1.size()));
}

// Text as Latin-1 bytes; a character beyond Latin-1 becomes '?'.
inline std::string S(const QString& text) { return text.toLatin1().toStdString(); }

// A file or folder name in the file system's encoding as text, every byte
// kept. Pass path.c_str() to stop at the first NUL.
inline QString PathQ(std::string_view path)
{
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

// Text as a file or folder name in the file system's encoding.
inline std::string PathS(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace kv
