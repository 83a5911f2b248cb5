#include "gridprint/recording_surface.h"

namespace kv::gridprint {

void RecordingSurface::DrawText(double x, double y, const std::string& line, const GridFont& font, long color)
{
    RecordedOp op;
    op.kind = RecordedOp::Text;
    op.page = pagesStarted;
    op.x = x;
    op.y = y;
    op.w = MeasureLineWidth(font, line);
    op.h = LineHeight(font);
    op.text = line;
    op.color = color;
    op.font = font;
    ops.push_back(op);
}

void RecordingSurface::DrawRect(double x, double y, double w, double h, std::optional<long> outline,
                                std::optional<long> fill)
{
    RecordedOp op;
    op.kind = RecordedOp::Rect;
    op.page = pagesStarted;
    op.x = x;
    op.y = y;
    op.w = w;
    op.h = h;
    op.outlined = outline.has_value();
    op.color = outline.value_or(0);
    op.filled = fill.has_value();
    op.fill = fill.value_or(0);
    ops.push_back(op);
}

void RecordingSurface::DrawLine(double x1, double y1, double x2, double y2, long color)
{
    RecordedOp op;
    op.kind = RecordedOp::Line;
    op.page = pagesStarted;
    op.x = x1;
    op.y = y1;
    op.w = x2 - x1;
    op.h = y2 - y1;
    op.color = color;
    ops.push_back(op);
}

void RecordingSurface::DrawPicture(const QImage&, double x, double y, double w, double h, int, int, int, int)
{
    RecordedOp op;
    op.kind = RecordedOp::Picture;
    op.page = pagesStarted;
    op.x = x;
    op.y = y;
    op.w = w;
    op.h = h;
    ops.push_back(op);
}

std::vector<RecordedOp> RecordingSurface::TextsOn(int page) const
{
    std::vector<RecordedOp> out;
    for (const RecordedOp& op : ops)
        if (op.kind == RecordedOp::Text && op.page == page) out.push_back(op);
    return out;
}

const RecordedOp* RecordingSurface::FindText(const std::string& t) const
{
    for (const RecordedOp& op : ops)
        if (op.kind == RecordedOp::Text && op.text == t) return &op;
    return nullptr;
}

}  // namespace kv::gridprint
