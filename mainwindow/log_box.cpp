#include "mainwindow/log_box.h"

#include <QMimeData>

#include "core/errors.h"
#include "platform/richtext/rich_text_box.h"

namespace kv {

bool PasteRtf(RichTextBox& box, const QMimeData& data)
{
    for (const char* type : {"text/rtf", "application/rtf", "text/richtext"}) {
        if (!data.hasFormat(type)) continue;
        const QByteArray rtf = data.data(type);
        try {
            box.SetSelRtf(std::string_view(rtf.constData(), static_cast<std::size_t>(rtf.size())));
            return true;
        } catch (const RuntimeError&) {
            return false;
        }
    }
    return false;
}

}  // namespace kv
