// The nonideality warning, the data-set information window and the hint of
// the reference-concentration tool: texts, controls and the flags and
// settings they change.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <string>

#include "core/qt/settings.h"
#include "core/shared_state.h"
#include "fitwindows/frm_graphical_refc.h"
#include "fitwindows/frm_info.h"
#include "fitwindows/frm_ni_warn.h"
#include "tests/fitwindows/render_png.h"
#include "tests/support/kv_test.h"

namespace {

class SmallWindowsTest : public kvtest::KvTest {
protected:
    void SetUp() override
    {
        kvtest::EnsureApp();
        KvTest::SetUp();
    }

    // Runs `show` (which opens a modal window) and, once the window is up,
    // lets `act` work on it.
    static void WhileModal(const std::function<void()>& show, const std::function<void(QWidget*)>& act)
    {
        bool acted = false;
        QTimer::singleShot(0, [&] {
            QWidget* w = QApplication::activeModalWidget();
            ASSERT_NE(w, nullptr);
            acted = true;
            act(w);
        });
        show();
        EXPECT_TRUE(acted);
    }
};

TEST_F(SmallWindowsTest, WarningTextAndControls)
{
    const std::string expected =
        "The value for the nonideality parameter, B*M, is calculated using the value for the buoyant molecular "
        "weight, the partial specific volume (vbar), and the solvent density.  In order to accurately determine "
        "this nonideality term, the correct values should be used for the vbar and density.  Please enter the "
        "correct values for vbar (default = 0.730) and density (default = 1.000) using the \"Options|Set vbar\" "
        "and \"Options|Set density\" menu choices of the Main Window.\r\nIn addition, you must use the correct "
        "extinction coefficient in order to obtain B*M in the usual units of Liters/gram.";
    EXPECT_EQ(kv::NIWarningText(), expected);
    kv::frmNIWarn w;
    EXPECT_EQ(w.objectName(), "frmNIWarn");
    EXPECT_EQ(w.windowTitle(), "Nonideality :: Warning");
    EXPECT_EQ(w.lblNIWarning->objectName(), "lblNIWarning");
    EXPECT_NE(w.lblNIWarning->text().indexOf("Main Window.\nIn addition"), -1);
    EXPECT_EQ(w.chkDontShow->objectName(), "chkDontShow");
    EXPECT_EQ(w.chkDontShow->text(), "Don't show this again");
    EXPECT_FALSE(w.chkDontShow->isChecked());
    EXPECT_EQ(w.cmdOK->objectName(), "cmdOK");
    EXPECT_EQ(w.cmdOK->text(), "OK");
    kvtest::RenderPng(w, "frmNIWarn");
}

TEST_F(SmallWindowsTest, WarningOkTurnsTheWarningOffOnlyWhenTicked)
{
    struct Case {
        bool tick;
        bool ok;  // false: closed from the title bar
        bool flagAfter;
    };
    for (const Case c : {Case{false, true, true}, Case{true, true, false}, Case{true, false, true}}) {
        kv::gShowNIWarning = true;
        WhileModal([] { kv::ShowNIWarning(); },
                   [&](QWidget* top) {
                       auto* w = dynamic_cast<kv::frmNIWarn*>(top);
                       ASSERT_NE(w, nullptr);
                       EXPECT_FALSE(w->chkDontShow->isChecked());  // every showing starts unticked
                       w->chkDontShow->setChecked(c.tick);
                       if (c.ok) w->cmdOK->click();
                       else w->reject();
                   });
        EXPECT_EQ(kv::gShowNIWarning, c.flagAfter) << c.tick << c.ok;
    }
}

TEST_F(SmallWindowsTest, InfoTrimsTheRecordAndShowsBothLines)
{
    kv::gDataSets.ReDim(0, 1);
    kv::gDataSetCount = 2;
    kv::gDataSets(1).Comment = "  run 12 cell 3  ";
    kv::gDataSets(1).Header = " R 1 20.0 40000 BL";
    WhileModal([] { kv::ShowDataSetInfo(1); },
               [](QWidget* top) {
                   auto* w = dynamic_cast<kv::frmInfo*>(top);
                   ASSERT_NE(w, nullptr);
                   EXPECT_EQ(w->windowTitle(), "Comment Lines");
                   EXPECT_EQ(w->Text1->objectName(), "Text1");
                   EXPECT_EQ(w->Text1->toPlainText(), "run 12 cell 3\nR 1 20.0 40000 BL");
                   EXPECT_EQ(w->cmdOK->objectName(), "cmdOK");
                   kvtest::RenderPng(*w, "frmInfo");
                   w->cmdOK->click();
               });
    EXPECT_EQ(kv::gDataSets(1).Comment.str(), "run 12 cell 3" + std::string(256 - 13, ' '));
    EXPECT_EQ(kv::gDataSets(1).Header.str(), "R 1 20.0 40000 BL" + std::string(256 - 17, ' '));
    EXPECT_EQ(kv::DataSetInfoText(1), "run 12 cell 3\r\nR 1 20.0 40000 BL");
}

TEST_F(SmallWindowsTest, HintShowsOncePerRunAndWritesTheSetting)
{
    struct Case {
        bool tick;
        const char* stored;
        bool hintsAfter;
    };
    for (const Case c : {Case{false, "1", true}, Case{true, "0", false}}) {
        kv::gShowHints = true;
        kv::gRefCHintShown = false;
        WhileModal([] { kv::ShowRefCHintOnce(); },
                   [&](QWidget* top) {
                       auto* w = dynamic_cast<kv::frmGraphicalRefC*>(top);
                       ASSERT_NE(w, nullptr);
                       EXPECT_EQ(w->windowTitle(), "Hint");
                       EXPECT_EQ(w->Label1->text(),
                                 "Double click on any \"Ref. Conc.\" textbox to graphically adjust the reference "
                                 "concentration(s) for the selected dataset. ");
                       EXPECT_EQ(w->Check1->text(), "Don't show this again");
                       EXPECT_EQ(w->Command1->text(), "OK");
                       kvtest::RenderPng(*w, "frmGraphicalRefC");
                       w->Check1->setChecked(c.tick);
                       w->Command1->click();
                   });
        EXPECT_EQ(kv::GetSetting("Settings", "ShowHints", "none"), c.stored);
        EXPECT_EQ(kv::gShowHints, c.hintsAfter);
        EXPECT_TRUE(kv::gRefCHintShown);
    }
    // Shown already, or hints off: nothing opens.
    kv::gShowHints = true;
    kv::ShowRefCHintOnce();
    kv::gRefCHintShown = false;
    kv::gShowHints = false;
    kv::ShowRefCHintOnce();
    EXPECT_FALSE(kv::gRefCHintShown);
}

}  // namespace
