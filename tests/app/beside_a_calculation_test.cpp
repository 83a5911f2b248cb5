// What a user can do beside a running fit or confidence search, through the
// program as start-up builds it: the windows that stay open beside the data
// window (the reference-concentration tool, the preview, the gallery, the
// simulation, the matching window, the cross-correlation table) and the
// commands that write the records, the log or a file. Each is either refused
// with one message that says a calculation is running, or changes nothing the
// calculation works on: the records and the boxes end as the same
// calculation leaves them undisturbed.
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>

#include <filesystem>
#include <string>
#include <vector>

#include "core/shared_state.h"
#include "fit/fit_state.h"
#include "fitwindows/frm_set_ref_conc.h"
#include "platform/chart/chart_control.h"
#include "tests/app/program_fixture.h"

namespace {

// What a calculation leaves: the records, the fit's boxes and the confidence
// limits it reported.
struct Outcome {
    kv::Array<kv::DataSetRecord> sets;
    kv::FitParamsRecord fit;
    std::vector<std::string> boxes;
    QStringList limits;
    bool operator==(const Outcome&) const = default;
};

class BesideACalculation : public kvtest::ProgramTest {
protected:
    using During = ProgramTest::During;
    Outcome Now()
    {
        Outcome o{kv::gDataSets, kv::gFitParams, {}, {}};
        for (int r = 0; r < kv::gNumSets; ++r)
            for (const char* box : {"txtOffset_%1", "txtRefConc_%1", "txtRefConc2_%1"})
                o.boxes.push_back(data->findChild<QLineEdit*>(QString(box).arg(r))->text().toStdString());
        // The simulation window has boxes of these names too.
        for (const char* box : {"txtMWB", "txtLnK1"})
            o.boxes.push_back(data->findChild<QLineEdit*>(box)->text().toStdString());
        for (const QString& line : main->logFile()->toPlainText().split(QRegularExpression("[\r\n]+")))
            if (line.contains(" = ") && line.contains('[')) o.limits << line;
        return o;
    }
    // The calculation run to its end; for the search, on the fit done first
    // (and `afterFit` done after it).
    void Run(During what, const std::function<void()>& user, const std::function<void()>& afterFit = {})
    {
        if (what == During::ConfidenceSearch) {
            Click("cmdFitMe");
            ASSERT_TRUE(kv::FitResultAvailable());
            if (afterFit) afterFit();
        }
        ASSERT_TRUE(ActDuring(what, user));
        ASSERT_FALSE(kv::FitBusy());
        ASSERT_TRUE(LogHas(what == During::Fit ? "Model :: Monomer-Nmer" : "Variance Ratio at the"));
    }
    void End()
    {
        AnswerExit();
        main->close();
        main.reset();
    }
    // What the calculation leaves when nothing disturbs it, after `prepare`.
    Outcome Undisturbed(During what, const std::function<void()>& prepare = {})
    {
        Start();
        SetUpMonomerNmerFit();
        if (prepare) prepare();
        Run(what, [] {});
        const Outcome o = Now();
        End();
        return o;
    }
    // The messages shown by `act`.
    std::vector<kvtest::ShownDialog> MessagesOf(const std::function<void()>& act)
    {
        const std::size_t before = dialogs.shown().size();
        act();
        std::vector<kvtest::ShownDialog> out;
        for (std::size_t i = before; i < dialogs.shown().size(); ++i)
            if (dialogs.shown()[i].kind == "MsgBox") out.push_back(dialogs.shown()[i]);
        return out;
    }
    // A picture of set 1's edit chart copied into the log (Ctrl+click): a
    // saved graph. The fit page is shown again afterwards.
    void SaveAGraph()
    {
        Click("cmdEditData_0");
        kv::ChartControl* chart = data->editTChart;
        QTest::mouseClick(chart, Qt::LeftButton, Qt::ControlModifier, chart->rect().center());
        ASSERT_GT(kv::gGraphCount, 0);
        data->dataTab->setCurrentIndex(kv::tab::FitControl);
    }
    static kv::frmSetRefConc* Tool()
    {
        kv::frmSetRefConc* tool = kv::SetRefConcWindow();
        return tool && tool->isVisible() ? tool : nullptr;
    }
};

TEST_F(BesideACalculation, TheToolMovedDuringItAndCancelledAfterItChangesNothing)
{
    for (During what : {During::Fit, During::ConfidenceSearch}) {
        SCOPED_TRACE(what == During::Fit ? "the fit" : "the confidence search");
        const Outcome undisturbed = Undisturbed(what);
        EXPECT_EQ(undisturbed.limits.isEmpty(), what == During::Fit);

        Start();
        SetUpMonomerNmerFit();
        auto* box = Find<QLineEdit>("txtRefConc_1");
        if (what == During::Fit) {
            // Open on row 2 when the fit starts, as the fit's starting value.
            QTest::mouseDClick(box, Qt::LeftButton);
            ASSERT_NE(Tool(), nullptr);
        }
        // One message at most each: a further one is unexpected and fails.
        std::size_t shownBefore = 0, shownByTrough = 0, shownByBox = 0;
        Run(what, [&] {
            shownBefore = dialogs.shown().size();
            // A click held in the trough of C(A), its release lost to a message.
            if (kv::frmSetRefConc* tool = Tool()) {
                dialogs.answerMsgBox(kv::mb::OK);
                QScrollBar* bar = tool->findChild<QScrollBar*>("hsSetRefC");
                ASSERT_NE(bar, nullptr);
                QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->width() - bar->height() * 2, bar->height() / 2));
                QTest::qWait(1500);  // the bar repeats a held click after 250 ms, then every 50 ms
            }
            shownByTrough = dialogs.shown().size() - shownBefore;
            // The tool asked for again on row 2.
            dialogs.answerMsgBox(kv::mb::OK);
            QTest::mouseDClick(box, Qt::LeftButton);
            shownByBox = dialogs.shown().size() - shownBefore - shownByTrough;
            EXPECT_EQ(Tool(), nullptr);
        });
        EXPECT_LE(shownByTrough, 1u);
        ASSERT_EQ(shownByBox, 1u);
        EXPECT_EQ(dialogs.shown()[shownBefore + shownByTrough].text, kv::kCalculationRunningText);
        // Cancel, where the tool is still there to press.
        if (kv::frmSetRefConc* tool = Tool()) QTest::mouseClick(tool->cmdCancel, Qt::LeftButton);
        EXPECT_TRUE(Now() == undisturbed);
        EXPECT_EQ(Now().boxes, undisturbed.boxes);
        EXPECT_EQ(Now().limits, undisturbed.limits);
        End();
    }
}

// The tool writes into the record of a row of the set-up it was opened on.
// Whatever withdraws those rows or makes them anew closes it; the value it
// had reached stays (a later Cancel would write into a set the row no longer
// stands for).
TEST_F(BesideACalculation, TheToolClosesKeepingItsValueWhenItsRowsAreWithdrawn)
{
    struct Case {
        const char* name;
        std::function<void()> act;
        bool setKept = true;
    };
    const Case cases[] = {
        {"Setup Fit again", [this] { Click("cmdSetFit"); }},
        {"a set unloaded", [this] { Click("cmdRemoveData_2"); }},
        {"a scan loaded", [this] { LoadScans({"00201.RA1"}); }},
        {"New",
         [this] {
             dialogs.answerMsgBox(kv::mb::No);  // Discard
             Menu("mnuFileNew");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        SetUpMonomerNmerFit();
        QTest::mouseDClick(Find<QLineEdit>("txtRefConc_1"), Qt::LeftButton);
        ASSERT_NE(Tool(), nullptr);
        Tool()->hsSetRefC->triggerAction(QAbstractSlider::SliderPageStepAdd);
        const double reached = 0.5 * kv::RefConcFactor(100);
        ASSERT_EQ(kv::gDataSets(1).RefConc, reached);
        c.act();
        QApplication::processEvents();
        EXPECT_EQ(Tool(), nullptr);
        if (c.setKept) {
            EXPECT_EQ(kv::gDataSets(1).RefConc, reached);
        }
        End();
    }
}

// Every command that writes the records, the log or a file, chosen from
// inside the calculation: refused with one message (Exit's Save: the
// question, then the refusal), nothing written, and the calculation ends as
// it would have.
TEST_F(BesideACalculation, EveryCommandThatWritesTheRecordsTheLogOrAFileIsRefused)
{
    const std::string kept = kvtest::MakeTempDir() + "/kept.exz";
    auto menu = [this](const char* item) {
        return [this, item] {
            ASSERT_TRUE(Item(item)->isEnabled()) << item;
            Item(item)->trigger();
        };
    };
    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<int> answers = {kv::mb::OK};  // one per message, the refusal last
        const char* title = "Kestrevan";
        std::function<void()> prepare = {};  // before the calculation
        std::function<void()> afterFit = {};  // the search only: before it
        bool searchOnly = false;
    };
    const Case cases[] = {
        {"Save Experiment", menu("mnuFileSave")},
        {"Save Loaded Data", menu("mnuFileSaveSets")},
        {"Save Log File", menu("mnuSaveLog")},
        {"Print", menu("mnuPrint")},
        {"Graphs > Delete All", menu("mnuCanGraphs"), {kv::mb::OK}, "Kestrevan", [this] { SaveAGraph(); }},
        {"Copy to Logfile (Ctrl+click on the edit chart)",
         [this] {
             data->dataTab->setCurrentIndex(kv::tab::Edit);
             QTest::mouseClick(data->editTChart, Qt::LeftButton, Qt::ControlModifier, data->editTChart->rect().center());
         },
         {kv::mb::OK}, "Kestrevan", [this] { SaveAGraph(); }},
        {"Exit, Save",
         [this] {
             main->close();
             EXPECT_TRUE(main->isVisible());
         },
         {kv::mb::Yes, kv::mb::OK}},
        {"Copy of the cross-correlation table", [this] { Click("frmCCCs", "cmdCopyMe"); }, {kv::mb::OK}, "Busy",
         {}, [this] { Click("cmdShowCCCs"); }, true},
        {"Print of the cross-correlation table", [this] { Click("frmCCCs", "cmdPrintMe"); }, {kv::mb::OK}, "Busy",
         {}, [this] { Click("cmdShowCCCs"); }, true},
    };
    for (During what : {During::Fit, During::ConfidenceSearch}) {
        for (const Case& c : cases) {
            if (c.searchOnly && what == During::Fit) continue;
            SCOPED_TRACE(std::string(c.name) + (what == During::Fit ? " during the fit" : " during the search"));
            Start();
            SetUpMonomerNmerFit();
            if (c.prepare) c.prepare();
            const int graphs = kv::gGraphCount;
            std::vector<kvtest::ShownDialog> shown;
            bool unchanged = false;
            Run(
                what,
                [&] {
                    const Outcome before = Now();
                    for (int answer : c.answers) dialogs.answerMsgBox(answer);
                    shown = MessagesOf(c.act);
                    unchanged = Now() == before && kv::gGraphCount >= graphs;
                },
                c.afterFit);
            ASSERT_EQ(shown.size(), c.answers.size());
            EXPECT_EQ(shown.back().text, kv::kCalculationRunningText);
            EXPECT_EQ(shown.back().title, c.title);
            EXPECT_TRUE(unchanged);
            EXPECT_FALSE(LogHas("Error"));
            EXPECT_FALSE(std::filesystem::exists(kept));
            End();
        }
    }
}

// The windows beside the data window used from inside the calculation: the
// preview paged, the gallery shown, a simulation run and its scan saved,
// scans loaded into the matching window. None asks anything or changes a
// record, and the calculation ends on the records and boxes an undisturbed
// one leaves.
TEST_F(BesideACalculation, TheWindowsBesideTheDataWindowChangeNothingItWorksOn)
{
    const std::string scan = kvtest::MakeTempDir() + "/simulated.IP8";
    struct Case {
        const char* name;
        std::function<void()> prepare;  // before the calculation
        std::function<void()> act;
    };
    const Case cases[] = {
        {"the preview paged", [this] { Click("cmdPreviewFit"); },
         [this] {
             auto* bar = Control<QScrollBar>("frmPreview", "hsPreview");
             ASSERT_NE(bar, nullptr);
             bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
             EXPECT_EQ(bar->value(), 2);
         }},
        {"the gallery shown", [this] { SaveAGraph(); },
         [this] {
             Menu("mnuExpGraph");
             EXPECT_TRUE(main->FindSubWindow("frmGraphs")->isVisible());
         }},
        {"a simulation run and its scan saved", [this] { Menu("mnuSimulate"); },
         [this, &scan] {
             Click("frmSim", "cmdSimulate");
             Control<QTabWidget>("frmSim", "tabSim")->setCurrentIndex(1);
             dialogs.answerSave(scan);
             Click("frmSim", "cmdSaveSimData");
             EXPECT_TRUE(std::filesystem::exists(scan));
             std::filesystem::remove(scan);
         }},
        {"scans loaded into the matching window", [this] { Menu("mnuMatch"); },
         [this] {
             dialogs.answerOpen({kvtest::kFitScans + "/00101.RA1", kvtest::kFitScans + "/00102.RA1"});
             Click("frmMatch", "cmdLoadFiles");
             EXPECT_EQ(Control<QListWidget>("frmMatch", "lisMatchFiles")->count(), 2);
         }},
    };
    for (During what : {During::Fit, During::ConfidenceSearch}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (what == During::Fit ? " during the fit" : " during the search"));
            const Outcome undisturbed = Undisturbed(what, c.prepare);
            Start();
            SetUpMonomerNmerFit();
            c.prepare();
            std::vector<kvtest::ShownDialog> shown;
            bool unchanged = false;
            Run(what, [&] {
                const Outcome before = Now();
                shown = MessagesOf(c.act);
                unchanged = Now() == before;
            });
            EXPECT_TRUE(shown.empty()) << shown.front().text;
            EXPECT_TRUE(unchanged);
            const Outcome after = Now();
            EXPECT_TRUE(after == undisturbed);
            EXPECT_EQ(after.limits, undisturbed.limits);
            End();
        }
    }
}

}  // namespace
