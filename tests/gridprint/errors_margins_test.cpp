// The engine's one error report, the margin fields and the run's odds and ends.
#include "tests/gridprint/gridprint_fixture.h"

#include <QGroupBox>
#include <QProgressBar>
#include <QTabBar>

#include "core/dialogs.h"
#include "core/errors.h"

namespace kvtest {
namespace {

using kv::gridprint::AbortError;
using kv::gridprint::ErrorReport;

TEST_F(GridPrintTest, UnexpectedErrorAnswersRetryIgnoreAndAbort)
{
    // Retry runs the failing step again; here it then succeeds.
    int calls = 0;
    dialogs.answerMsgBox(kv::mb::Retry);
    ErrorReport raiseOnAbort("in Sub:Test", ErrorReport::OnAbort::Raise);
    EXPECT_TRUE(raiseOnAbort.Step([&] {
        if (++calls == 1) kv::Raise(kv::err::DivisionByZero);
    }));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(dialogs.shown()[0].text, "Unexpected Error Occured.\nPlease note details.\nDivision by zero\nin Sub:Test");
    EXPECT_EQ(dialogs.shown()[0].style, 50);
    // Ignore goes on with the next step.
    dialogs.answerMsgBox(kv::mb::Ignore);
    EXPECT_TRUE(raiseOnAbort.Step([] { kv::Raise(kv::err::Overflow); }));
    // Abort raises the engine's abort error with the message as its text ...
    dialogs.answerMsgBox(kv::mb::Abort);
    try {
        raiseOnAbort.Step([] { kv::Raise(kv::err::Overflow); });
        ADD_FAILURE() << "no abort error";
    } catch (const AbortError& e) {
        EXPECT_STREQ(e.what(), "Overflow");
    }
    // ... or only ends the procedure; and every caller above ends quietly.
    dialogs.answerMsgBox(kv::mb::Abort);
    ErrorReport endOnAbort("in Sub:Outer", ErrorReport::OnAbort::End, {484});
    EXPECT_FALSE(endOnAbort.Step([] { kv::Raise(kv::err::Overflow); }));
    EXPECT_FALSE(endOnAbort.Step([] { throw AbortError("inner"); }));
    // Listed numbers go on without a message.
    EXPECT_TRUE(endOnAbort.Step([] { kv::Raise(484); }));
    EXPECT_EQ(dialogs.shown().size(), 4u);
}

TEST_F(GridPrintTest, PageNumberBandsNeedRoomForALineOfText)
{
    auto grid = MakeGrid(3, 3);
    gp.SetGridToPrint(grid.get());
    gp.SetMarginUnits(1);
    gp.SetBottomMargin(360 + 240);  // exactly one 240-twip line beyond the strip
    gp.SetTopMargin(360 + 300);
    gp.SetPageNumbering(1 + 2 + 512 + 1024);
    gp.CountGridPages();
    kv::gridprint::P001& w = gp.Window();
    EXPECT_FALSE(w.Check1[6]->isEnabledTo(&w));
    EXPECT_FALSE(gp.Options().NumberBelowBottom);
    EXPECT_TRUE(w.Check1[10]->isEnabledTo(&w));
    EXPECT_TRUE(gp.Options().NumberAboveTop);
    EXPECT_EQ(w.Text1[4]->text(), "12");  // 660 / 56.7 = 11.6 mm
}

TEST_F(GridPrintTest, ATypedMarginRecountsOnlyWhenItMovesMoreThan25Twips)
{
    auto grid = MakeGrid(3, 3);
    gp.SetGridToPrint(grid.get());
    gp.CountGridPages();
    gp.PageMargins.Top = 1000;
    gp.EditPending = true;
    // 18.1 mm = 1026.27 twips: 26.27 from 1000, a recount.
    EXPECT_TRUE(gp.MarginTextToTwips(4, "18.1"));
    EXPECT_NEAR(gp.PageMargins.Top, 18.1 * 56.7, 1e-9);
    // 18.5 mm = 1048.95: 22.68 from 1026.27, no recount; the edit is settled.
    gp.EditPending = true;
    EXPECT_FALSE(gp.MarginTextToTwips(4, "18.5"));
    EXPECT_FALSE(gp.EditPending);
    // Inside the strip: the strip.
    EXPECT_TRUE(gp.MarginTextToTwips(4, "1"));
    EXPECT_NEAR(gp.PageMargins.Top, 360, 1e-9);
}

TEST_F(GridPrintTest, CopiesGoToThePrinterAndTheProgressWindowCloses)
{
    auto grid = MakeGrid(80, 15);
    gp.SetGridToPrint(grid.get());
    gp.SetPrintCopies(3);
    gp.SetShowProgress(true);
    gp.PrintGridAPI();
    EXPECT_EQ(printer.Copies, 3);
    EXPECT_EQ(printer.pagesStarted, 4);  // each page once; the driver copies
    EXPECT_FALSE(gp.Window().isVisible());
    EXPECT_EQ(gp.WindowLayout, 0);
    EXPECT_EQ(gp.Window().ProgressBar1->maximum(), 4);
    EXPECT_EQ(gp.Window().Label2->text(), "Printing Page 4 of 4");
}

TEST_F(GridPrintTest, TheTabStripShowsOneFrameAtATime)
{
    auto grid = MakeGrid(3, 3);
    gp.SetGridToPrint(grid.get());
    gp.CountGridPages();
    kv::gridprint::P001& w = gp.Window();
    const int frames[5] = {0, 11, 5, 8, 6};
    for (int tab = 0; tab < 5; ++tab) {
        w.TabStrip1->setCurrentIndex(tab);
        for (int f : frames)
            EXPECT_EQ(w.Frame1[static_cast<size_t>(f)]->isHidden(), f != frames[tab]) << tab << " " << f;
    }
    w.TabStrip1->setCurrentIndex(0);
    EXPECT_EQ(w.CurrentFrame, 0);
}

}  // namespace
}  // namespace kvtest
