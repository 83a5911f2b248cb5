#include "mainwindow/log_box.h"

#include <QMimeData>
#include <QTextEdit>

#include "core/errors.h"

#if __has_include("platform/richtext/rich_text_box.h")
#include "platform/richtext/rich_text_box.h"
#define KV_HAVE_RICHTEXT 1
#endif

namespace kv {

#ifdef KV_HAVE_RICHTEXT

QTextEdit* NewLogBox(QWidget* parent) { return new RichTextBox(parent); }

bool PasteRtf(QTextEdit& box, const QMimeData& data)
{
    auto* rich = qobject_cast<RichTextBox*>(&box);
    for (const char* type : {"text/rtf", "application/rtf", "text/richtext"}) {
        if (!rich || !data.hasFormat(type)) continue;
        const QByteArray rtf = data.data(type);
        try {
            rich->SetSelRtf(std::string_view(rtf.constData(), static_cast<std::size_t>(rtf.size())));
            return true;
        } catch (const RuntimeError&) {
            return false;
        }
    }
    return false;
}

void SaveLogRtf(const QTextEdit& box, const QString& path)
{
    const auto* rich = qobject_cast<const RichTextBox*>(&box);
    if (!rich) Raise(err::PathFileAccess);
    rich->SaveRtf(path);
}

#else

QTextEdit* NewLogBox(QWidget* parent) { return new QTextEdit(parent); }

bool PasteRtf(QTextEdit&, const QMimeData&) { return false; }

void SaveLogRtf(const QTextEdit&, const QString&) { Raise(err::PathFileAccess); }

#endif

}  // namespace kv
