// The common fixture of the test suite: shared state reset, hooks reset (log
// lines captured), scripted dialogs installed, settings redirected to a
// private folder (done once per test program, before any QSettings exists)
// and emptied before every test, and a fresh current folder for every test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/shared_state.h"
#include "tests/support/scripted_dialogs.h"

namespace kvtest {

class KvTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Lines written through PrintIt since the test began.
    std::vector<std::string> log;
    ScriptedDialogs dialogs;
    // When false, TearDown does not insist that every queued answer was used.
    bool requireAllAnswersUsed = true;
};

// The one QApplication of a test program that shows widgets, created on first
// use (the tests run with QT_QPA_PLATFORM=offscreen). In kvtestapp.
void EnsureApp();

// Empties this test program's settings store, so that the program started
// next starts as on its first run, whatever the tests before it saved. In
// kvtestapp.
void ForgetSettings();

// The private settings folder of this test program (XDG_CONFIG_HOME).
std::string ConfigHome();

// A fresh empty temporary folder, removed when the test program ends.
std::string MakeTempDir();

// Whole file as bytes / text; writing creates folders as needed.
std::string ReadFileText(const std::string& path);
void WriteFileText(const std::string& path, const std::string& text);

// A private file (mode 0600, content "old") in a subfolder of folder, and a
// symbolic link to it named name in folder: what a save must write through.
struct LinkedFile {
    std::string link;
    std::string target;
};
LinkedFile MakePrivateLinkedFile(const std::string& folder, const std::string& name);
// Permission bits; whether path itself is a symbolic link.
unsigned FileMode(const std::string& path);
bool IsSymlink(const std::string& path);
// Names in folder that start with '.' or hold ".kestrevan": temporary files left.
std::vector<std::string> LeftoverTemporaries(const std::string& folder);

}  // namespace kvtest
