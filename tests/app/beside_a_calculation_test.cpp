// The reference-concentration tool beside a running calculation and beside
// the commands that withdraw its rows, as a user meets it. During the fit or
// a confidence search: the tool open on row 2 when "Fit" is pressed, a click
// held in its C(A) trough and a double click on row 2's box, "Cancel" pressed
// afterwards; the records and the boxes end as the same calculation leaves
// them undisturbed, and each thing the user does shows at most one message.
#include <QLineEdit>
#include <QRegularExpression>
#include <QScrollBar>

#include <string>
#include <vector>

#include "core/shared_state.h"
#include "fit/fit_state.h"
#include "fitwindows/frm_set_ref_conc.h"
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

class RefConcToolScenario : public kvtest::ProgramTest {
protected:
    using During = ProgramTest::During;
    // Three scans, the monomer-N-mer model set up from M = 4000 and ln K1 = 1.
    void SetUpFit()
    {
        ChooseFolder(kvtest::kFitScans);
        LoadScans({"00101.RA1", "00102.RA1", "00103.RA1"});
        Find<QComboBox>("cmbModel")->setCurrentIndex(2);
        Click("cmdSetFit");
        Type("txtMWB", "4000");
        Type("txtLnK1", "1");
    }
    Outcome Now()
    {
        Outcome o{kv::gDataSets, kv::gFitParams, {}, {}};
        for (int r = 0; r < kv::gNumSets; ++r)
            for (const char* box : {"txtOffset_%1", "txtRefConc_%1", "txtRefConc2_%1"})
                o.boxes.push_back(Find<QLineEdit>(QString(box).arg(r))->text().toStdString());
        for (const char* box : {"txtMWB", "txtLnK1"}) o.boxes.push_back(Find<QLineEdit>(box)->text().toStdString());
        for (const QString& line : main->logFile()->toPlainText().split(QRegularExpression("[\r\n]+")))
            if (line.contains(" = ") && line.contains('[')) o.limits << line;
        return o;
    }
    // The calculation run to its end; for the search, on the fit done first.
    void Run(During what, const std::function<void()>& user)
    {
        if (what == During::ConfidenceSearch) {
            Click("cmdFitMe");
            ASSERT_TRUE(kv::FitResultAvailable());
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
    static kv::frmSetRefConc* Tool()
    {
        kv::frmSetRefConc* tool = kv::SetRefConcWindow();
        return tool && tool->isVisible() ? tool : nullptr;
    }
};

TEST_F(RefConcToolScenario, MovedDuringTheCalculationAndCancelledAfterItChangesNothing)
{
    for (During what : {During::Fit, During::ConfidenceSearch}) {
        SCOPED_TRACE(what == During::Fit ? "the fit" : "the confidence search");
        Start();
        SetUpFit();
        Run(what, [] {});
        const Outcome undisturbed = Now();
        EXPECT_EQ(undisturbed.limits.isEmpty(), what == During::Fit);
        End();

        Start();
        SetUpFit();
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
TEST_F(RefConcToolScenario, ItClosesKeepingItsValueWhenItsRowsAreWithdrawn)
{
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"Setup Fit again", [this] { Click("cmdSetFit"); }},
        {"a set unloaded", [this] { Click("cmdRemoveData_2"); }},
        {"a scan loaded", [this] { LoadScans({"00201.RA1"}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        SetUpFit();
        QTest::mouseDClick(Find<QLineEdit>("txtRefConc_1"), Qt::LeftButton);
        ASSERT_NE(Tool(), nullptr);
        Tool()->hsSetRefC->triggerAction(QAbstractSlider::SliderPageStepAdd);
        const double reached = 0.5 * kv::RefConcFactor(100);
        ASSERT_EQ(kv::gDataSets(1).RefConc, reached);
        c.act();
        QApplication::processEvents();
        EXPECT_EQ(Tool(), nullptr);
        EXPECT_EQ(kv::gDataSets(1).RefConc, reached);
        End();
    }
}

}  // namespace
