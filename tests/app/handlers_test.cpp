// Every menu item and every command button of every window the program
// creates has a command behind it: an item or button that does nothing when
// the user chooses it fails here.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>


#include "fitwindows/frm_conf_interval.h"
#include "fitwindows/frm_graphical_refc.h"
#include "fitwindows/frm_info.h"
#include "fitwindows/frm_ni_warn.h"
#include "fitwindows/frm_set_ref_conc.h"
#include "gridprint/grid_printer.h"
#include "gridprint/p001.h"
#include "gridprint/recording_surface.h"
#include "mainwindow/frm_about.h"
#include "tests/app/program_fixture.h"

namespace {

// How many connections a signal of an object has. QObject::receivers is
// protected; this is the one place that asks it of another object, through a
// pointer to the member (of QObject) that a derived class may take.
struct SignalReceivers : QObject {
    static int Of(const QObject* o, const char* signal)
    {
        int (QObject::*receiversOf)(const char*) const = &SignalReceivers::receivers;
        return (o->*receiversOf)(signal);
    }
};

bool HasCommand(const QAction* a)
{
    return SignalReceivers::Of(a, SIGNAL(triggered(bool))) + SignalReceivers::Of(a, SIGNAL(triggered())) +
               SignalReceivers::Of(a, SIGNAL(toggled(bool))) >
           0;
}

bool HasCommand(const QAbstractButton* b)
{
    return SignalReceivers::Of(b, SIGNAL(clicked(bool))) + SignalReceivers::Of(b, SIGNAL(clicked())) +
               SignalReceivers::Of(b, SIGNAL(pressed())) + SignalReceivers::Of(b, SIGNAL(released())) +
               SignalReceivers::Of(b, SIGNAL(toggled(bool))) >
           0;
}

// The menu items of a window without a command (separators and submenus
// excepted: a submenu opens itself).
QStringList ItemsWithoutCommand(const QWidget& window)
{
    QStringList out;
    for (const QAction* a : window.findChildren<QAction*>()) {
        if (a->isSeparator() || a->menu() || a->objectName().isEmpty() || a->objectName().startsWith("qt_")) continue;
        if (!HasCommand(a)) out << a->objectName();
    }
    return out;
}

// The command buttons of a window without a command. Check and option boxes
// hold a state that commands read; Qt's own buttons (unnamed) are left out.
QStringList ButtonsWithoutCommand(const QWidget& window)
{
    QStringList out;
    for (const QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
        if (!qobject_cast<const QPushButton*>(b) && !qobject_cast<const QToolButton*>(b)) continue;
        if (b->objectName().isEmpty() || b->objectName().startsWith("qt_")) continue;
        if (!HasCommand(b)) out << b->window()->objectName() + "." + b->objectName();
    }
    return out;
}

class HandlersTest : public kvtest::ProgramTest {};

// The walk finds an item or a button that nothing answers.
TEST_F(HandlersTest, TheWalkFindsAnItemOrButtonWithoutCommand)
{
    QWidget window;
    window.setObjectName("probe");
    auto* item = new QAction("Dead", &window);
    item->setObjectName("mnuDead");
    auto* button = new QPushButton("Dead", &window);
    button->setObjectName("cmdDead");
    EXPECT_EQ(ItemsWithoutCommand(window), QStringList{"mnuDead"});
    EXPECT_EQ(ButtonsWithoutCommand(window), QStringList{"probe.cmdDead"});
    QObject::connect(item, &QAction::triggered, &window, [] {});
    QObject::connect(button, &QPushButton::clicked, &window, [] {});
    EXPECT_TRUE(ItemsWithoutCommand(window).isEmpty());
    EXPECT_TRUE(ButtonsWithoutCommand(window).isEmpty());
}

TEST_F(HandlersTest, EveryMenuItemAndButtonOfTheProgramHasACommand)
{
    Start();
    // The windows that open on demand from the menus and buttons.
    Menu("mnuSimulate");
    ChooseFolder(kvtest::kFitScans);
    LoadScans({"00101.RA1", "00102.RA1"});
    Find<QComboBox>("cmbModel")->setCurrentIndex(7);  // a two-component model: link items for every row
    Click("cmdSetFit");

    // The main window with its menus and popups, and every child window.
    EXPECT_GT(main->findChildren<QAction*>().size(), 80);
    EXPECT_GT(main->findChildren<QPushButton*>().size(), 20);
    EXPECT_EQ(ItemsWithoutCommand(*main), QStringList{});
    EXPECT_EQ(ButtonsWithoutCommand(*main), QStringList{});
    QStringList children;
    for (QMdiSubWindow* sub : main->mdiArea()->subWindowList()) children << sub->widget()->objectName();
    for (const char* expected : {"frmData", "frmPreview", "frmCCCs", "frmSim"})
        EXPECT_TRUE(children.contains(expected)) << expected;

    // The windows that are made for one showing and then destroyed, and the
    // grid print engine's options window.
    kv::frmSetRefConc tool;
    kv::frmGraphicalRefC hint;
    kv::frmNIWarn warning;
    kv::frmInfo info;
    kv::FrmConfInterval ci;
    kv::frmAbout about(main.get());
    kv::gridprint::RecordingSurface printer;
    kv::gridprint::GridPrinter engine(printer);
    const std::vector<const QWidget*> windows = {&tool, &hint, &warning, &info, &ci, &about, &engine.Window()};
    for (const QWidget* w : windows) {
        EXPECT_EQ(ItemsWithoutCommand(*w), QStringList{}) << w->objectName().toStdString();
        EXPECT_EQ(ButtonsWithoutCommand(*w), QStringList{}) << w->objectName().toStdString();
    }
}

}  // namespace
