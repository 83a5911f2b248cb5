// loadbench: the data window's "Load Multiple" over many scan files, through
// the program as start-up builds it, in time and memory.
//
//     build/bench/loadbench 1000 10000     # one child process per count
//
// Each count runs in a child process of its own, so that its peak memory
// (VmHWM) is its own: the program starts (offscreen), the scans are written
// into a private folder (copies of one simulated scan under names 00001.RA1,
// 00002.RA1, ...), the open dialog answers with all of them and the command
// runs to its end; then the experiment of them all is saved and opened again.
// Prints the seconds of each command and the peak memory above the process's
// own just before the load, after the load and at the end.
#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/startup.h"
#include "bench/bench_program.h"
#include "bench/peak_memory.h"
#include "core/shared_state.h"
#include "datawindow/frm_data.h"
#include "mainwindow/frm_main.h"
#include "platform/guarded_application.h"

namespace {

// Seconds that command takes.
template <class F>
double Seconds(F&& command)
{
    const auto start = std::chrono::steady_clock::now();
    command();
    QApplication::processEvents();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs in the child: prints one row.
int Measure(int count, int argc, char** argv)
{
    kv::GuardedApplication app(argc, argv);
    QTemporaryDir folder;
    const std::string dir = folder.path().toStdString();
    const std::vector<std::string> files = bench::WriteScanCopies(dir, count);
    kv::StartupOptions o;
    o.programFolder = dir;
    std::unique_ptr<kv::frmMain> main = kv::Startup(o);
    const std::string experiment = dir + "/all.exz";
    bench::BenchDialogs dialogs(files, experiment);
    kv::InstallDialogs(&dialogs);
    auto* data = main->findChild<kv::frmData*>("frmData");
    QApplication::processEvents();
    const long before = bench::PeakKiB();
    const double load = Seconds([&] { data->cmdMultiLoad->click(); });
    const long loadPeak = bench::PeakKiB() - before;
    bool opened = kv::gDataSetCount == count;
    // The experiment of all of them saved, and opened again in its place.
    const double save = Seconds([&] { main->Item("mnuFileSave")->trigger(); });
    const double open = Seconds([&] { main->Item("mnuFileOpen")->trigger(); });
    opened = opened && kv::gDataSetCount == count;
    const long peak = bench::PeakKiB() - before;
    std::printf("| %6d | %8.2f s | %8.1f MB | %8.2f s | %8.2f s | %8.1f MB |\n", count, load, loadPeak / 1024.0, save,
                open, peak / 1024.0);
    std::fflush(stdout);
    // The program's own end (saving settings, asking) is not measured.
    _exit(opened ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Settings of a first start, apart from the user's.
    QTemporaryDir config;
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    std::printf("| scans | Load Multiple | peak above start | Save | Load Experiment | peak above start |\n"
                "|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    for (int i = 1; i < argc; ++i) {
        const int count = std::atoi(argv[i]);
        const pid_t child = fork();
        if (child == 0) _exit(Measure(count, 1, argv));
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("| %d: failed |\n", count);
        std::fflush(stdout);
    }
    return 0;
}
