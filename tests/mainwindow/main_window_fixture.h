// The main window as start-up builds it, with a stand-in data window that
// holds the controls the main window's commands fill (by their names).
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <string>

#include "core/shared_state.h"
#include "core/start_values.h"
#include "mainwindow/frm_document.h"
#include "mainwindow/frm_main.h"
#include "platform/richtext/rich_text_box.h"
#include "tests/support/kv_test.h"

namespace kvtest {

inline QWidget* MakeFakeDataWindow()
{
    auto* w = new QWidget;
    auto* layout = new QVBoxLayout(w);
    auto* list = new QComboBox;
    list->setObjectName("cmbModel");
    layout->addWidget(list);
    for (const char* name : {"txtLnK1", "txtLnK2", "txtLnK3", "txtMWB", "txtMWB2"}) {
        auto* e = new QLineEdit;
        e->setObjectName(name);
        layout->addWidget(e);
    }
    for (const char* name : {"lblLnK1", "lblLnK2", "lblLnK3", "lblMWB", "lblMWB2", "lblCurrentDir"}) {
        auto* l = new QLabel(QString(name) + "?");
        l->setObjectName(name);
        layout->addWidget(l);
    }
    return w;
}

class MainWindowTest : public KvTest {
protected:
    void SetUp() override
    {
        EnsureApp();
        KvTest::SetUp();
        kv::InitStartValues();
        if (withDataWindow) kv::frmMain::RegisterWindow("frmData", [](kv::frmMain&) { return MakeFakeDataWindow(); });
        folder = MakeTempDir();
    }
    void TearDown() override
    {
        w.reset();
        kv::frmMain::UnregisterWindow("frmData");
        KvTest::TearDown();
    }
    // Creates and loads the window as start-up does.
    void Start()
    {
        w = std::make_unique<kv::frmMain>(folder);
        w->MDIForm_Load();
        w->ApplyStartupMenus();
        kv::CommandLineWords line;
        if (!kv::gCommandLine.empty()) line.names = {kv::gCommandLine};  // one name, as a shell passes it quoted
        w->OpenCommandLineExperiment(line);
    }
    QAction* Item(const char* name) const { return w->Item(name); }
    QWidget* Data(const char* control) const
    {
        return w->FindWindow("frmData")->findChild<QWidget*>(control);
    }
    QString DataText(const char* control) const { return Data(control)->property("text").toString(); }

    bool withDataWindow = true;
    std::string folder;
    std::unique_ptr<kv::frmMain> w;
};

}  // namespace kvtest
