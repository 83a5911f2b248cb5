#include "platform/chart/saved_graphs.h"

#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>

#include "core/shared_state.h"
#include "platform/chart/chart_control.h"
#include "platform/chart/chart_stream.h"

namespace kv {

namespace {

std::function<void(int)>& GraphSavedHandler()
{
    static std::function<void(int)> handler;
    return handler;
}

}  // namespace

void SetGraphSavedHandler(std::function<void(int n)> handler) { GraphSavedHandler() = std::move(handler); }

int SaveChartAsGraph(const ChartControl& chart)
{
    // The stream is made from a copy with the numbered title, so the chart on
    // screen never shows it, and the list grows only once the stream exists.
    const int n = gGraphCount + 1;
    chart::ChartModel stored = chart.model();
    stored.titleLines = {"Graph #" + std::to_string(n) + " :: " + chart.TitleLine0()};
    ChartStream bytes = chart::WriteChartStream(stored);
    if (gGraphCount == 0) {
        gSavedGraphs.ReDim(0, 0);
    } else {
        gSavedGraphs.ReDimPreserve(gGraphCount);
    }
    gSavedGraphs(n - 1) = std::move(bytes);
    gGraphCount = n;
    if (GraphSavedHandler()) GraphSavedHandler()(n);
    return n;
}

QImage RenderLogPicture(const ChartControl& chart)
{
    chart::ChartModel m = chart.model();
    for (chart::Axis* a : {&m.bottom, &m.left, &m.custom}) {
        a->titleFont.size = kLogPictureFontSize;
        a->labelFont.size = kLogPictureFontSize;
    }
    m.titleFont.size = kLogPictureFontSize;
    ChartControl copy;
    copy.SetModel(std::move(m));
    return copy.RenderImage(kLogPictureWidth, kLogPictureHeight);
}

void AppendPictureToLog(QTextEdit& log, const QImage& picture)
{
    // Each picture is a resource of the document under a name of its own.
    static int serial = 0;
    const QString name = QStringLiteral("kvchart:%1").arg(++serial);
    log.setFocus();
    QTextCursor caret = log.textCursor();
    caret.movePosition(QTextCursor::End);
    log.setTextCursor(caret);
    log.document()->addResource(QTextDocument::ImageResource, QUrl(name), picture);
    QTextImageFormat image;
    image.setName(name);
    image.setWidth(picture.width());
    image.setHeight(picture.height());
    caret.insertImage(image);
    log.setTextCursor(caret);
}

}  // namespace kv
