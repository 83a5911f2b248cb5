// The whole program as main starts it (kv::Startup, offscreen), for scenario
// tests that drive its windows through menus and controls by their names.
#pragma once

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <memory>
#include <string>

#include "app/startup.h"
#include "mainwindow/frm_main.h"
#include "tests/support/kv_test.h"

namespace kvtest {

// Pictures in a rich-text document.
inline int Pictures(const QTextDocument& doc)
{
    int n = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) ++n;
    return n;
}

class ProgramTest : public KvTest {
protected:
    void SetUp() override
    {
        EnsureApp();
        KvTest::SetUp();
        folder = MakeTempDir();
        WriteFileText(folder + "/channels.txt", ReadFileText(KV_SOURCE_DIR "/data/channels.txt"));
        kv::StartupOptions o;
        o.programFolder = folder;
        w = kv::Startup(o);
        // Printed pages go to a PDF file.
        w->SetPrinterChooser([this](QWidget*, bool) -> std::unique_ptr<QPagedPaintDevice> {
            ++printed;
            return std::make_unique<QPdfWriter>(QString::fromStdString(pdf));
        });
    }
    void TearDown() override
    {
        if (w) {
            dialogs.answerMsgBox(kv::mb::Yes);  // "Exit Program?"
            w->close();
            w.reset();
        }
        KvTest::TearDown();
    }
    QAction* Item(const char* name) const { return w->Item(name); }
    // Clicks a menu item as the user would (it must be enabled).
    void Menu(const char* name)
    {
        QAction* a = Item(name);
        ASSERT_NE(a, nullptr) << name;
        ASSERT_TRUE(a->isEnabled()) << name;
        a->trigger();
        QApplication::processEvents();
    }
    template <class T = QWidget>
    T* Control(const char* window, const char* name) const
    {
        QWidget* win = w->FindWindow(window);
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
    bool Active(const char* window) const
    {
        QMdiSubWindow* active = w->mdiArea()->activeSubWindow();
        return active && active->widget() && active->widget()->objectName() == window;
    }

    std::string folder;
    std::string pdf = MakeTempDir() + "/printed.pdf";
    int printed = 0;
    std::unique_ptr<kv::frmMain> w;
};

}  // namespace kvtest
