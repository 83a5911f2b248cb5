// Fitting a cell's text to its cell, and the alignment codes of columns and cells.
#include <regex>

#include "core/fixed_text.h"
#include "gridprint/error_report.h"
#include "gridprint/grid_printer.h"

namespace kv::gridprint {

namespace {

// Alignment codes: horizontal 2 left, 4 centre, 8 right + vertical 16 top,
// 32 middle, 64 bottom; 1 = none of its own. Indexed by the grid's value 0..8.
constexpr long kColumnCodes[9] = {18, 34, 66, 20, 36, 68, 24, 40, 72};

// Rows within this many of either end are sampled to judge a general column.
constexpr long kSampleRows = 50;

}  // namespace

CellTextRec GridPrinter::TruncateAndWrapCells(const CellTextRec& in)
{
    CellTextRec rec = in;
    ErrorReport report("in Function:TruncateAndWrapC", ErrorReport::OnAbort::Raise);
    report.Step([&] {
        rec = in;
        if (rec.CellText.empty()) {
            rec.LineCount = 0;
            rec.FittedText.clear();
            rec.FitHeight = rec.FitWidth = 0;
            return;
        }
        PrinterSurface& pr = printer_;
        const bool prior = rec.PriorWidth > 0;
        const float rememberedWidth = rec.AreaWidth;
        const double width = prior ? rec.PriorWidth : rec.AreaWidth;
        const double availW = width - CellPadding;
        const double availH = rec.AreaHeight - 2 * pr.TwipsPerPixelY();
        std::string text = Trim(rec.CellText);
        rec.Lines.clear();
        if (!grid_->WordWrap()) {
            rec.LineCount = 0;
            const size_t cr = text.find('\r');
            if (cr != std::string::npos) text = text.substr(0, cr);
            const size_t lf = text.find('\n');
            if (lf != std::string::npos) text = text.substr(0, lf);
            if (pr.TextWidth(text) > availW) {
                std::string cut;
                for (char ch : text) {
                    if (pr.TextWidth(cut + ch) > availW) break;
                    cut += ch;
                }
                text = cut;
            }
            rec.FittedText = text;
        } else {
            std::vector<std::string> lines;
            std::string current, breakPoint;
            for (char ch : text) {
                if (ch == ' ') {
                    if (!current.empty()) breakPoint = current;
                    current += ch;
                } else if (ch == '\r') {
                    lines.push_back(Trim(current));
                    current.clear();
                    breakPoint.clear();
                } else if (ch == '\n') {
                    // A line feed alone does not break the line.
                } else {
                    current += ch;
                    if (pr.TextWidth(current) > availW && !breakPoint.empty()) {
                        lines.push_back(breakPoint);
                        current = Trim(current.substr(breakPoint.size()));
                        breakPoint.clear();
                    }
                }
            }
            if (!Trim(current).empty()) lines.push_back(Trim(current));
            if (lines.size() >= 2) {
                auto measure = [&] {
                    std::string joined;
                    for (size_t i = 0; i < lines.size(); ++i) joined += (i ? "\r\n" : "") + lines[i];
                    rec.FitHeight = static_cast<float>(pr.TextHeight(joined));
                    rec.FitWidth = static_cast<float>(pr.TextWidth(joined));
                };
                measure();
                while (rec.FitHeight > availH && lines.size() > 1) {
                    lines.pop_back();
                    if (lines.size() > 1) measure();
                }
            }
            if (lines.empty()) {
                rec.LineCount = 0;
                rec.FittedText.clear();
            } else if (lines.size() == 1) {
                rec.LineCount = 0;
                rec.FittedText = lines[0];
            } else {
                rec.LineCount = static_cast<int>(lines.size());
                rec.Lines = lines;
            }
        }
        if (rec.LineCount == 0) {
            rec.FitHeight = static_cast<float>(pr.TextHeight(rec.FittedText));
            rec.FitWidth = static_cast<float>(pr.TextWidth(rec.FittedText));
        }
        if (prior) {
            rec.PriorWidth = 0;
            rec.AreaWidth = rememberedWidth;
            if (rec.LineCount <= 1) {
                if (rec.FittedText.size() < rec.CellText.size())
                    rec.CellText = rec.CellText.substr(rec.FittedText.size());
                else
                    rec.CellText.clear();
            } else {
                const std::string last = Trim(rec.Lines.back());
                const std::string& ct = rec.CellText;
                if (ct.size() >= last.size() && ct.compare(ct.size() - last.size(), last.size(), last) == 0) {
                    rec.CellText.clear();
                } else {
                    const size_t at = ct.find(last);
                    if (at != std::string::npos) rec.CellText = ct.substr(at + last.size());
                }
            }
        }
    });
    return rec;
}

bool GridPrinter::IsNumberOrDate(const std::string& text)
{
    static const std::regex number(R"([-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?)");
    static const std::regex date(R"(\d{1,4}[-/.]\d{1,2}[-/.]\d{1,4})");
    return std::regex_match(text, number) || std::regex_match(text, date);
}

void GridPrinter::GetColumnAlignments()
{
    const long cols = grid_->Cols();
    ColAlignments.assign(static_cast<size_t>(cols), 18);
    for (long c = 0; c < cols; ++c) {
        SkipOnError([&] {
            const int a = grid_->ColAlignment(c);
            if (a >= 0 && a <= 8) {
                ColAlignments[static_cast<size_t>(c)] = kColumnCodes[a];
                return;
            }
            bool numeric = true;
            const long rows = grid_->Rows();
            for (long r = grid_->FixedRows(); r < rows; ++r) {
                if (r > kSampleRows && r < rows - (kSampleRows + 1)) continue;
                const std::string t = Trim(grid_->TextMatrix(r, c));
                if (!t.empty() && !IsNumberOrDate(t)) {
                    numeric = false;
                    break;
                }
            }
            ColAlignments[static_cast<size_t>(c)] = numeric ? 24 : 18;
        });
    }
}

long GridPrinter::GetCellAlignment(long row, long col)
{
    long code = 1;
    SkipOnError([&] { grid_->SetRow(row); });
    SkipOnError([&] { grid_->SetCol(col); });
    SkipOnError([&] {
        const int a = grid_->CellAlignment();
        code = a >= 1 && a <= 8 ? kColumnCodes[a] : 1;
    });
    return code;
}

}  // namespace kv::gridprint
