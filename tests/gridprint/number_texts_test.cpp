// The options dialog's numbers on a desktop that writes decimal commas: typed
// margins are read, and margins, paper sizes and paper names are written,
// with "." as in the "C" locale.
#include "tests/gridprint/gridprint_fixture.h"

#include <cmath>

#include "tests/support/comma_locale.h"

namespace kvtest {
namespace {

TEST_F(GridPrintTest, MarginsAndPaperSizesReadAndWriteAPointWhateverTheLocale)
{
    printer.paperList = {{"", 9, 2100, 2970}, {"Letter", 1, 2159, 2794}, {"", 256, 1000, 1000}};
    auto grid = MakeGrid(3, 3);
    gp.SetGridToPrint(grid.get());
    struct Case {
        long measure;        // 0 millimetres, 1 inches
        const char* typed;   // into the top margin's field
        double twips;        // the top margin then (the strip, 360, when refused)
    } cases[] = {
        {0, "18.1", 18.1 * 56.7},   {0, " 25.25 ", 25.25 * 56.7}, {0, "18,1", 360},
        {0, "1", 360},              {1, "0.75", 1080},            {1, "1.5e0", 2160},
        {1, ".5", 720},             {1, "0,75", 360},
    };
    // Everything the dialog shows for each case.
    auto run = [&] {
        std::vector<std::string> shown;
        for (const Case& c : cases) {
            gp.LocaleMeasure = c.measure;
            gp.CountGridPages();
            gp.PageMargins.Top = 3000;
            gp.MarginTextToTwips(4, c.typed);
            EXPECT_NEAR(gp.PageMargins.Top, c.twips, 1e-9) << c.typed;
            kv::gridprint::P001& w = gp.Window();
            w.ShowPaperDetails();
            for (int i = 4; i <= 7; ++i) shown.push_back(w.Text1[static_cast<size_t>(i)]->text().toStdString());
            for (int i : {3, 4, 13}) shown.push_back(w.Label1[static_cast<size_t>(i)]->text().toStdString());
            for (const auto& p : gp.PaperList) shown.push_back(p.PaperName);
        }
        return shown;
    };
    const std::vector<std::string> classic = run();
    kvtest::CommaLocale comma;
    KV_ASSERT_COMMA_LOCALE(comma);
    const std::vector<std::string> underComma = run();
    ASSERT_EQ(underComma.size(), classic.size());
    for (std::size_t i = 0; i < classic.size(); ++i) EXPECT_EQ(underComma[i], classic[i]) << i;
    // What they read: the paper without a name by its size, the letter's
    // width and the margins in the last case's inches.
    gp.LocaleMeasure = 0;
    EXPECT_EQ(gp.PaperSizeText(1), "210mm x 297mm");
    gp.LocaleMeasure = 1;
    EXPECT_EQ(gp.PaperSizeText(1), "8.27in x 11.69in");
    EXPECT_EQ(gp.Window().Text1[4]->text(), "0.25");  // the refused "0,75" left the strip
    EXPECT_EQ(gp.Window().Label1[3]->text(), "8.50 in Wide");
}

}  // namespace
}  // namespace kvtest
