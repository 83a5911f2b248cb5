#include "platform/richtext_append.h"

#include <QTextCursor>
#include <QTextEdit>
#include <QWidget>

namespace kv {

void AppendToRichText(QTextEdit& box, const std::string& text)
{
    QString t = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    t.replace("\r\n", "\n");
    t.replace('\r', '\n');
    QTextCursor c(box.document());
    c.movePosition(QTextCursor::End);
    c.insertText(t + '\n');
    box.setTextCursor(c);
    box.ensureCursorVisible();
}

void AppendToLog(QWidget& window, QTextEdit& box, const std::string& text)
{
    if (window.isMinimized()) window.showNormal();
    AppendToRichText(box, text);
}

}  // namespace kv
