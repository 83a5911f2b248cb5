// The program as `main` starts it (kv::Startup, offscreen), driven through its
// controls by their names as a user drives them: buttons clicked, boxes typed
// into, menu items chosen. Modal windows are answered from inside their own
// event loop; one that no test expects fails the test and is closed.
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "app/startup.h"
#include "core/qt/settings.h"
#include "core/shared_state.h"
#include "datawindow/frm_data.h"
#include "fit/fit_state.h"
#include "mainwindow/frm_main.h"
#include "mainwindow/recent_files.h"
#include "platform/richtext/rich_text_box.h"
#include "tests/support/kv_test.h"

namespace kvtest {

inline const std::string kFitScans = std::string(KV_SOURCE_DIR) + "/tests/fit/data";

// Pictures in a rich-text document.
inline int Pictures(const QTextDocument& doc)
{
    int n = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) ++n;
    return n;
}

// Clicks `start`, a button that starts a fit or a confidence search, and runs
// `user` once from inside the calculation, on an event it lets through as it
// lets a user's click through. False when it let none through.
inline bool ClickActingDuring(QAbstractButton* start, const std::function<void()>& user)
{
    bool acted = false;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (acted || !kv::FitBusy() || !kv::gFitRunning) return;
        acted = true;
        user();
    });
    poll.start();
    QTest::mouseClick(start, Qt::LeftButton);
    poll.stop();
    return acted;
}

class ProgramTest : public KvTest {
protected:
    void SetUp() override
    {
        EnsureApp();
        KvTest::SetUp();
        ForgetSettings();  // a first start, whatever the tests before saved
        folder = MakeTempDir();
        WriteFileText(folder + "/channels.txt", ReadFileText(KV_SOURCE_DIR "/data/channels.txt"));
        // A user who has seen the hints; tests that want them switch them on.
        kv::SaveSetting("Settings", "ShowHints", "0");
        kv::SaveSetting("Settings", "ShowNIWarning", "0");
        kv::SavePathSetting("Settings", "LastDirectory", folder);
        for (int i = 1; i <= kv::kRecentFilesMax; ++i) kv::SaveSetting("MRU", std::to_string(i), "");
        modalWatch.setInterval(20);
        QObject::connect(&modalWatch, &QTimer::timeout, [this] { AnswerModal(); });
        modalWatch.start();
    }
    void TearDown() override
    {
        if (main) {
            AnswerExit();
            main->close();
            main.reset();
        }
        modalWatch.stop();
        EXPECT_TRUE(modals.empty()) << "a modal window that was expected did not come: " << modals.front().name.toStdString();
        KvTest::TearDown();
    }

    void Start()
    {
        kv::StartupOptions o;
        o.programFolder = folder;
        main = kv::Startup(o);
        data = main->findChild<kv::frmData*>("frmData");
        ASSERT_NE(data, nullptr);
        // Printed pages go to a PDF file.
        main->SetPrinterChooser([this](QWidget*, bool) -> std::unique_ptr<QPagedPaintDevice> {
            ++printed;
            return std::make_unique<QPdfWriter>(QString::fromStdString(pdf));
        });
    }

    // The closing question answered to end the program: "Exit Program?" with
    // Yes, or Discard for an experiment not saved since it changed.
    void AnswerExit() { dialogs.answerMsgBox(main->ExperimentUnsaved() ? kv::mb::No : kv::mb::Yes); }

    // Any control of any window of the program by its name.
    template <class T = QWidget>
    T* Find(const QString& name)
    {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == name)
                if (auto* t = dynamic_cast<T*>(top)) return t;
            for (QWidget* c : top->findChildren<QWidget*>(name))
                if (auto* t = dynamic_cast<T*>(c)) return t;
        }
        ADD_FAILURE() << "no control " << name.toStdString();
        return nullptr;
    }
    void Click(const QString& name)
    {
        auto* b = Find<QAbstractButton>(name);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isEnabled()) << name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    QAction* Item(const char* name) const { return main->Item(name); }
    void Menu(const char* item)
    {
        QAction* a = main->Item(item);
        ASSERT_NE(a, nullptr) << item;
        ASSERT_TRUE(a->isEnabled()) << item;
        a->trigger();
        QApplication::processEvents();
    }
    // A control of one window of the program, by the names of both.
    template <class T = QWidget>
    T* Control(const char* window, const char* name) const
    {
        QWidget* win = main->FindWindow(window);
        T* c = win ? win->findChild<T*>(name) : nullptr;
        EXPECT_NE(c, nullptr) << window << "." << name;
        return c;
    }
    void Click(const char* window, const char* name)
    {
        auto* b = Control<QAbstractButton>(window, name);
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isEnabled()) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
    }
    // Whether that window is the active child window of the main window.
    bool Active(const char* window) const
    {
        QMdiSubWindow* active = main->mdiArea()->activeSubWindow();
        return active && active->widget() && active->widget()->objectName() == window;
    }
    // Types into an entry box and leaves it (its check runs as the focus goes).
    void Type(const QString& box, const QString& text)
    {
        auto* e = Find<QLineEdit>(box);
        ASSERT_NE(e, nullptr);
        e->selectAll();
        QTest::keyClicks(e, text);
        EXPECT_FALSE(data->ValidateEntry(e)) << box.toStdString() << " refused " << text.toStdString();
    }
    void ChooseFolder(const std::string& f)
    {
        dialogs.answerFolder(f);
        Click("btnChangeDir");
    }
    void LoadScans(const std::vector<std::string>& files)
    {
        for (const std::string& f : files) {
            auto* combo = Find<QComboBox>("comboDataFile");
            const int i = combo->findText(QString::fromStdString(f));
            ASSERT_GE(i, 0) << f;
            combo->setCurrentIndex(i);
            Click("cmdLoadFile");
        }
    }
    // Three scans of the fit fixtures set up for `model`, the molar mass
    // starting at 4000.
    void SetUpThreeScans(int model)
    {
        ChooseFolder(kFitScans);
        LoadScans({"00101.RA1", "00102.RA1", "00103.RA1"});
        Find<QComboBox>("cmbModel")->setCurrentIndex(model);
        Click("cmdSetFit");
        Type("txtMWB", "4000");
    }
    // Three scans of the fit fixtures fitted with the ideal model: seven
    // parameters (three baselines, three reference concentrations, the molar mass).
    void FitThreeScans()
    {
        SetUpThreeScans(0);
        Click("cmdFitMe");
        ASSERT_TRUE(LogHas("Model :: Ideal"));
    }
    // What runs while `user` acts: "Fit" pressed on the fit set up, or "Calc.
    // CI" on the fit done and "Calculate" with the first parameter ticked.
    enum class During { Fit, ConfidenceSearch };
    // Starts that calculation and runs `user` once from inside it, on an event
    // the calculation lets through as it lets a user's click through. False
    // when it let none through.
    bool ActDuring(During what, const std::function<void()>& user)
    {
        if (what == During::ConfidenceSearch)
            OnModal("frmConfInterval", [](QWidget& w) {
                w.findChild<QCheckBox*>("chkParam_0")->setChecked(true);
                w.findChild<QPushButton*>("cmdCalcCI")->click();
            });
        auto* start = data->findChild<QPushButton*>(what == During::Fit ? "cmdFitMe" : "cmdCalcCI");
        EXPECT_TRUE(start && start->isEnabled());
        return start && ClickActingDuring(start, user);
    }

    // Three scans of the fit fixtures set up for the monomer-N-mer model from
    // M = 4000 and ln K1 = 1: a fit long enough to act from inside it.
    void SetUpMonomerNmerFit()
    {
        SetUpThreeScans(2);
        Type("txtLnK1", "1");
    }
    // A drag with the left button on a widget, as the mouse does it.
    static void Drag(QWidget* w, QPoint from, QPoint to)
    {
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, w->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
        QTest::mouseRelease(w, Qt::LeftButton, {}, to);
    }

    // The next modal window of that name is answered by `act` when it shows.
    void OnModal(const QString& name, std::function<void(QWidget&)> act) { modals.push_back({name, std::move(act)}); }
    void ClickInModal(const QString& name, const QString& button)
    {
        OnModal(name, [button](QWidget& w) {
            auto* b = w.findChild<QAbstractButton*>(button);
            ASSERT_NE(b, nullptr) << button.toStdString();
            b->click();
        });
    }

    // Pictures in the log.
    int LogPictures() const { return Pictures(*main->logFile()->document()); }
    bool LogHas(const QString& text) const { return main->logFile()->toPlainText().contains(text); }
    QStringList WindowMenuEntries()
    {
        QMenu* menu = main->Menu("mnuWindow");
        emit menu->aboutToShow();
        QStringList out;
        for (QAction* a : menu->actions())
            if (a->property("childWindow").toBool() && !a->isSeparator()) out << a->text();
        return out;
    }

    std::string folder;
    std::unique_ptr<kv::frmMain> main;
    kv::frmData* data = nullptr;
    std::string pdf = MakeTempDir() + "/printed.pdf";
    int printed = 0;

private:
    struct Modal {
        QString name;
        std::function<void(QWidget&)> act;
    };
    void AnswerModal()
    {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible()) return;
        if (!modals.empty() && modals.front().name == w->objectName()) {
            const Modal m = modals.front();
            modals.pop_front();
            m.act(*w);
            return;
        }
        ADD_FAILURE() << "unexpected modal window " << w->objectName().toStdString();
        w->close();
    }
    std::deque<Modal> modals;
    QTimer modalWatch;
};

}  // namespace kvtest
