#include "platform/printer/print_dialog.h"

#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

#include "core/qt/text.h"

namespace kv {

std::unique_ptr<QPagedPaintDevice> ChoosePrinter(QWidget* parent, bool selection, const std::string& documentName)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!documentName.empty()) printer->setDocName(PathQ(documentName.c_str()));
    QPrintDialog dialog(printer.get(), parent);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    if (selection) {
        dialog.setOption(QAbstractPrintDialog::PrintSelection, true);
        printer->setPrintRange(QPrinter::Selection);
    }
    if (dialog.exec() != QDialog::Accepted) return nullptr;
    return printer;
}

void PrintWidgetImage(QWidget& widget, QPagedPaintDevice& device)
{
    const QPixmap image = widget.grab();
    QPainter painter(&device);
    const QRect page = painter.viewport();
    QSize size = image.size();
    size.scale(page.size(), Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(page.topLeft(), size), image);
}

}  // namespace kv
