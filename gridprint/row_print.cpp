// Printing one grid row across a column page, merged runs along rows and down
// columns, and cell pictures.
#include <cmath>

#include "gridprint/error_report.h"
#include "gridprint/grid_printer.h"

namespace kv::gridprint {

namespace {

// Merge codes: each run gets its own thousand (1001, 1002, ... for the first
// run, 2001, ... for the second), so two codes belong to one run when their
// thousands agree and a code ending in 001 starts its run.
constexpr long kRunStride = 1000;
bool SameRun(long a, long b) { return a / kRunStride == b / kRunStride; }

constexpr long kButtonFace = static_cast<long>(0x8000000Fu - 0x100000000u);
constexpr long kButtonText = static_cast<long>(0x80000012u - 0x100000000u);
constexpr long kWhite = 0xFFFFFF;

// Prints a fitted cell text from (x, y): its one line, or every wrapped line
// at the same x, one text line below the other.
void PrintFittedText(PrinterSurface& pr, const CellTextRec& rec, double x, double y)
{
    pr.CurrentX = x;
    pr.CurrentY = y;
    if (rec.LineCount < 1) {
        pr.Print(rec.FittedText, false);
        return;
    }
    for (int i = 0; i < rec.LineCount; ++i) {
        pr.CurrentX = x;
        pr.Print(rec.Lines[static_cast<size_t>(i)], false);
        if (i < rec.LineCount - 1) pr.Print("\n", false);
    }
}

}  // namespace

long GridPrinter::MapCode(long row, long col) const
{
    const long r = row - MapFirstRow, c = col - MapFirstCol;
    if (r < 0 || c < 0 || r >= static_cast<long>(ColMergeMap.size())) return 0;
    const auto& line = ColMergeMap[static_cast<size_t>(r)];
    if (c >= static_cast<long>(line.size())) return 0;
    return line[static_cast<size_t>(c)];
}

CellColours GridPrinter::GetColours(long row, long col)
{
    CellColours cc;
    ErrorReport report("in Function:GetColours", ErrorReport::OnAbort::Raise);
    const bool fixed = col < grid_->FixedCols() || row < grid_->FixedRows();
    report.Step([&] {
        if (fixed) {
            cc.back = options_.PrintBackColours ? grid_->BackColorFixed()
                      : options_.ShadeHeadings  ? kButtonFace
                                                : kWhite;
        } else if (options_.PrintBackColours) {
            grid_->SetRow(row);
            grid_->SetCol(col);
            cc.back = grid_->CellBackColor();
            if (cc.back == 0) cc.back = grid_->BackColor();
        } else {
            cc.back = kWhite;
        }
    });
    report.Step([&] {
        if (fixed) cc.fore = options_.PrintTextColours ? grid_->ForeColorFixed() : kButtonText;
        else cc.fore = options_.PrintTextColours ? grid_->CellForeColor() : kButtonText;
    });
    report.Step([&] {
        if (fixed) cc.grid = options_.PrintGridLineColours ? grid_->GridColorFixed() : kButtonText;
        else cc.grid = options_.PrintGridLineColours ? grid_->GridColor() : kButtonText;
    });
    return cc;
}

long GridPrinter::GetGridFont(long row, long col)
{
    long f = 0;
    ErrorReport report("in Function:GetGridFont", ErrorReport::OnAbort::Raise);
    report.Step([&] {
        grid_->SetCol(col);
        grid_->SetRow(row);
        f = (grid_->CellFontBold() ? 1 : 0) + (grid_->CellFontItalic() ? 2 : 0) + (grid_->CellFontUnderline() ? 4 : 0);
    });
    return f;
}

void GridPrinter::PrintRowOnPage(long row, long pageAcross, float xOffset)
{
    ErrorReport report("in Sub:PrintRowOnPage", ErrorReport::OnAbort::End, {kErrPrinterInfo});
    PrinterSurface& pr = printer_;
    const PageSpan P = ColPages.at(static_cast<size_t>(pageAcross));
    const double rowTop = pr.CurrentY;
    double x = 0;
    std::vector<long> columns;
    if (!report.Step([&] {
            x = pr.ScaleX(PageMargins.Left - PrinterMetrics.LeftStrip, scale::Twips, pr.ScaleMode()) + xOffset;
            const long fixedCols = grid_->FixedCols();
            if ((RowCaptionWidth > 0 && pageAcross >= 2) || (FirstPageCaptionWidth > 0 && pageAcross == 1))
                for (long c = 0; c < fixedCols; ++c) columns.push_back(c);
            for (long c = P.First; c <= P.Last; ++c) columns.push_back(c);
            if (options_.MergeRows) {
                RowMergeCodes.clear();
                if (options_.MergeAcrossPages == 1) FindMergedRow(row, 0, grid_->Cols() - 1);
                else FindMergedRow(row, P.First, P.Last);
            }
        }))
        return;
    auto code = [&](long c) {
        return c >= 0 && c < static_cast<long>(RowMergeCodes.size()) ? RowMergeCodes[static_cast<size_t>(c)] : 0L;
    };
    long lastGrid = PrevGridColour;
    bool anyCell = false;
    for (long c : columns) {
        const double colWidth = ColWidths.at(static_cast<size_t>(c));
        const bool covered = options_.MergeCols && MapCode(row, c) > 0;
        if (colWidth <= 0 || covered) {
            x += colWidth;
            continue;
        }
        const bool ok = report.Step([&] {
            long flags = GetCellAlignment(row, c);
            if (flags == 1) {
                if (row < grid_->FixedRows()) {
                    const int a = grid_->FixedAlignment(c);
                    static constexpr long kCodes[9] = {18, 34, 66, 20, 36, 68, 24, 40, 72};
                    flags = a >= 0 && a <= 8 ? kCodes[a] : ColAlignments.at(static_cast<size_t>(c));
                } else {
                    flags = ColAlignments.at(static_cast<size_t>(c));
                }
            }
            CellTextRec rec;
            rec.CellText = grid_->TextMatrix(row, c);
            rec.AreaWidth = static_cast<float>(colWidth);
            rec.AreaHeight = static_cast<float>(RowHeights.at(static_cast<size_t>(row)));
            if (options_.MergeRows) {
                const long cd = code(c);
                if (cd < 1) {
                } else if (cd % kRunStride != 1 && c != P.First) {
                    rec.CellText.clear();
                    rec.AreaWidth = 0;
                } else {
                    for (long c2 = c + 1; c2 < static_cast<long>(RowMergeCodes.size()); ++c2) {
                        if (!SameRun(code(c2), cd)) break;
                        if (c2 > P.Last) {
                            flags = 2;
                            break;
                        }
                        rec.AreaWidth += static_cast<float>(ColWidths.at(static_cast<size_t>(c2)));
                    }
                }
                if (cd >= 1 && c > 0 && c == P.First && options_.MergeAcrossPages == 1) {
                    double prior = 0;
                    for (long c2 = c - 1; c2 >= 0 && SameRun(code(c2), cd) && code(c2) > 0; --c2) {
                        prior += ColWidths.at(static_cast<size_t>(c2));
                        flags = 2;
                    }
                    if (prior > 0) {
                        rec.PriorWidth = static_cast<float>(prior);
                        rec = TruncateAndWrapCells(rec);
                    }
                }
            }
            const CellColours colours = GetColours(row, c);
            lastGrid = colours.grid;
            anyCell = true;
            if (rec.AreaWidth > 0 && options_.PrintGridLines) {
                pr.FillColor = colours.back;
                pr.FillStyle = 0;
                pr.ForeColor = colours.grid;
                if (HeadingShadeOnly) pr.DrawStyle = 5;
                pr.Box(x, rowTop, x + rec.AreaWidth, rowTop + RowHeights.at(static_cast<size_t>(row)));
                if (PrevGridColour > -1 && PrevGridColour != colours.grid)
                    pr.Line(x, rowTop, x + rec.AreaWidth, rowTop, PrevGridColour);
                pr.CurrentY = rowTop;
            }
            rec = TruncateAndWrapCells(rec);
            if (!rec.FittedText.empty() || rec.LineCount >= 1) {
                if (settings_.PrintCellImages) {
                    grid_->SetRow(row);
                    grid_->SetCol(c);
                    const QImage pic = grid_->CellPicture();
                    if (!pic.isNull())
                        PrintCellPicture(pic, static_cast<float>(x), static_cast<float>(rowTop), rec.AreaWidth,
                                         rec.AreaHeight);
                }
                pr.ForeColor = colours.fore;
                double textX = x;
                if (flags & 2) textX = x + CellPadding;
                if (flags & 4) textX = x + (rec.AreaWidth - rec.FitWidth) / 2;
                if (flags & 8) textX = x + rec.AreaWidth - rec.FitWidth - CellPadding;
                double textY = rowTop;
                const float spare = rec.AreaHeight - rec.FitHeight;
                if ((flags & 64) && spare > 0) textY = rowTop + spare;
                if ((flags & 32) && spare > 0) textY = rowTop + spare / 2;
                if (options_.PrintCellFonts) {
                    const long f = GetGridFont(row, c);
                    if (f & 1) pr.Font.Bold = true;
                    if (f & 2) pr.Font.Italic = true;
                    if (f & 4) pr.Font.Underline = true;
                }
                PrintFittedText(pr, rec, textX, textY);
                if (options_.PrintCellFonts) {
                    pr.Font.Bold = false;
                    pr.Font.Italic = false;
                    pr.Font.Underline = false;
                }
            } else if (settings_.PrintCellImages) {
                grid_->SetRow(row);
                grid_->SetCol(c);
                const QImage pic = grid_->CellPicture();
                if (!pic.isNull() && (!options_.MergeRows || code(c) == 0))
                    PrintCellPicture(pic, static_cast<float>(x), static_cast<float>(rowTop), rec.AreaWidth,
                                     rec.AreaHeight);
            }
            pr.CurrentY = rowTop;
        });
        if (!ok) return;
        x += colWidth;
    }
    if (anyCell) PrevGridColour = lastGrid;
}

void GridPrinter::FindMergedRow(long row, long firstCol, long lastCol)
{
    ErrorReport report("in Sub:FindMergedRow", ErrorReport::OnAbort::Raise);
    report.Step([&] {
        RowMergeCodes.assign(static_cast<size_t>(lastCol + 1 > 0 ? lastCol + 1 : 0), 0);
        long run = 0;
        if (!grid_->MergeRow(row)) return;
        const long fixedCols = grid_->FixedCols();
        for (long c = 1; c <= lastCol; ++c) {
            if (c >= fixedCols && c <= firstCol) continue;
            const bool blocked = options_.MergeCols && MapCode(row, c - 1) > 0;
            if (blocked || grid_->TextMatrix(row, c) != grid_->TextMatrix(row, c - 1)) continue;
            if (c - 1 < fixedCols && c >= fixedCols) continue;
            long& prev = RowMergeCodes[static_cast<size_t>(c - 1)];
            if (prev == 0) {
                run += kRunStride;
                prev = run + 1;
            }
            RowMergeCodes[static_cast<size_t>(c)] = prev + 1;
        }
    });
}

void GridPrinter::BuildHeadingMergeMap(long firstRow, long lastRow, long firstCol, long lastCol)
{
    for (size_t p = 1; p < ColPages.size(); ++p)
        if (ColPages[p].First == firstCol) MapPageAcross = static_cast<long>(p);
    MapFirstRow = firstRow;
    MapFirstCol = firstCol;
    const long nRows = lastRow - firstRow + 1, nCols = lastCol - firstCol + 1;
    ColMergeMap.assign(static_cast<size_t>(nRows > 0 ? nRows : 0),
                       std::vector<long>(static_cast<size_t>(nCols > 0 ? nCols : 0), 0));
    long run = 0;
    const long fixedRows = grid_->FixedRows();
    for (long c = firstCol; c <= lastCol; ++c) {
        if (!(ColWidths.at(static_cast<size_t>(c)) > 0) || !grid_->MergeCol(c)) continue;
        for (long r = firstRow + 1; r <= lastRow; ++r) {
            if (grid_->TextMatrix(r, c) != grid_->TextMatrix(r - 1, c)) continue;
            if (r - 1 < fixedRows && r >= fixedRows) continue;
            long& prev = ColMergeMap[static_cast<size_t>(r - 1 - firstRow)][static_cast<size_t>(c - firstCol)];
            if (prev == 0) {
                run += kRunStride;
                prev = run + 1;
            }
            ColMergeMap[static_cast<size_t>(r - firstRow)][static_cast<size_t>(c - firstCol)] = prev + 1;
        }
    }
}

void GridPrinter::PrintMergedCols(float yTop, float xOffset)
{
    ErrorReport report("in Sub:PrintMergedCols", ErrorReport::OnAbort::End);
    PrinterSurface& pr = printer_;
    double x = 0;
    if (!report.Step([&] {
            x = pr.ScaleX(PageMargins.Left - PrinterMetrics.LeftStrip, scale::Twips, pr.ScaleMode()) + xOffset;
            // On pages where the row printer puts the caption columns in
            // front, the runs stand right of them, over their own columns.
            if ((RowCaptionWidth > 0 && MapPageAcross >= 2) || (FirstPageCaptionWidth > 0 && MapPageAcross == 1))
                for (long c = 0; c < grid_->FixedCols(); ++c) x += ColWidths.at(static_cast<size_t>(c));
        }))
        return;
    const long nRows = static_cast<long>(ColMergeMap.size());
    const long nCols = nRows > 0 ? static_cast<long>(ColMergeMap[0].size()) : 0;
    for (long ci = 0; ci < nCols; ++ci) {
        const long c = MapFirstCol + ci;
        const double w = ColWidths.at(static_cast<size_t>(c));
        double y = yTop, h = 0, runTop = 0;
        long first = 0, last = 0;
        auto printRun = [&] {
            report.Step([&] {
                CellTextRec rec;
                rec.CellText = grid_->TextMatrix(last, c);
                rec.AreaHeight = static_cast<float>(h);
                rec.AreaWidth = static_cast<float>(w);
                rec = TruncateAndWrapCells(rec);
                long flags = GetCellAlignment(last, c);
                if (flags == 1) flags = ColAlignments.empty() ? 18 : ColAlignments.at(static_cast<size_t>(c));
                const CellColours colours = GetColours(last, c);
                if (options_.PrintGridLines) {
                    pr.FillColor = colours.back;
                    pr.FillStyle = 0;
                    pr.ForeColor = colours.grid;
                    if (HeadingShadeOnly) pr.DrawStyle = 5;
                    pr.Box(x, runTop, x + w, runTop + h);
                    if (PrevGridColour > -1 && PrevGridColour != colours.grid)
                        pr.Line(x, runTop, x + w, runTop, PrevGridColour);
                }
                if (settings_.PrintCellImages) {
                    grid_->SetRow(first);
                    grid_->SetCol(c);
                    const QImage pic = grid_->CellPicture();
                    if (!pic.isNull())
                        PrintCellPicture(pic, static_cast<float>(x), static_cast<float>(runTop), static_cast<float>(w),
                                         static_cast<float>(h));
                }
                pr.ForeColor = colours.fore;
                double textY = runTop;
                if ((flags & 32) && h - rec.FitHeight >= 0) textY += (h - rec.FitHeight) / 2;
                if ((flags & 64) && h - rec.FitHeight >= 0) textY += h - rec.FitHeight;
                double textX = x;
                if (flags & 2) textX += CellPadding;
                if (flags & 4) textX += (w - rec.FitWidth) / 2;
                if (flags & 8) textX += w - rec.FitWidth - CellPadding;
                PrintFittedText(pr, rec, textX, textY);
            });
            h = 0;
        };
        for (long ri = 0; ri < nRows; ++ri) {
            const long r = MapFirstRow + ri;
            const long cd = ColMergeMap[static_cast<size_t>(ri)][static_cast<size_t>(ci)];
            const double rh = RowHeights.at(static_cast<size_t>(r));
            if (cd > 0 && h == 0) {
                h = rh;
                runTop = y;
                first = last = r;
            } else if (cd > 0 && ri > 0 && SameRun(cd, ColMergeMap[static_cast<size_t>(ri - 1)][static_cast<size_t>(ci)])) {
                h += rh;
                last = r;
            } else if (cd > 0) {
                printRun();
                h = rh;
                runTop = y;
                first = last = r;
            } else if (h > 0) {
                printRun();
            }
            y += rh;
        }
        if (h > 0) printRun();
        x += w;
    }
}

void GridPrinter::PrintCellPicture(const QImage& picture, float x, float y, float w, float h)
{
    PrinterSurface& pr = printer_;
    const int mode = pr.ScaleMode();
    long pw = picture.width(), ph = picture.height();
    const long roomW = static_cast<long>(std::floor((w - CellPadding) / kScreenTwipsPerPixel));
    const long roomH = static_cast<long>(std::floor(h / kScreenTwipsPerPixel)) - 2;
    if (pw > roomW) pw = roomW;
    if (ph > roomH) ph = roomH;
    if (pw <= 0 || ph <= 0) return;  // no room in the cell
    const double pwT = pw * kScreenTwipsPerPixel;
    const double phT = ph * kScreenTwipsPerPixel;
    int a = 0;
    SkipOnError([&] { a = grid_->CellPictureAlignment(); });
    const double tppX = pr.TwipsPerPixelX(), tppY = pr.TwipsPerPixelY();
    double xp = x + CellPadding;
    if (a == 3 || a == 4 || a == 5) {
        const long d = std::lround(std::nearbyint(w - pwT)) / 2;
        if (d > CellPadding) xp = x + d;
    } else if (a == 6 || a == 7 || a == 8) {
        const long d = std::lround(std::nearbyint(w - pwT - tppX));
        if (d > CellPadding) xp = x + d;
    }
    double yp = y + tppY;
    if (a == 1 || a == 4 || a == 7) {
        const long d = std::lround(std::nearbyint(h - phT)) / 2;
        if (d > tppY) yp = y + d;
    } else if (a == 2 || a == 5 || a == 8) {
        const long d = std::lround(std::nearbyint(h - phT - tppY));
        if (d > tppY) yp = y + d;
    }
    pr.StretchBlt(picture, std::nearbyint(pr.ScaleX(xp, mode, scale::Pixels)),
                  std::nearbyint(pr.ScaleY(yp, mode, scale::Pixels)), std::nearbyint(pr.ScaleX(pwT, mode, scale::Pixels)),
                  std::nearbyint(pr.ScaleY(phT, mode, scale::Pixels)), 0, 0, static_cast<int>(pw), static_cast<int>(ph));
}

}  // namespace kv::gridprint
