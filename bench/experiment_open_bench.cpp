// openbench: the memory of opening a large experiment file, through the
// program as start-up builds it, against the memory the open experiment holds.
//
//     build/bench/openbench                 # 4,000 sets, 3 runs
//     build/bench/openbench --runs 5 10000  # the largest file, 5 runs
//
// A first child process makes the file as a user would: it writes copies of
// one simulated scan into a private folder, loads them all with "Load
// Multiple" and saves the experiment. Then each run is a child process of its
// own that starts the program afresh and opens the file with File > Load
// Experiment. Each prints the resident memory at start, the peak while
// opening (VmHWM) and what is resident once the experiment is open (VmRSS);
// then it opens the file again over the open experiment and prints the peak
// and what is held after that. The parent prints their medians and ranges and
// the ratio of peak to held of the first open. Exit status 1 when that median
// ratio is over 1.5 or a run fails.
#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "bench/bench_program.h"
#include "bench/peak_memory.h"
#include "core/shared_state.h"
#include "datawindow/frm_data.h"
#include "mainwindow/frm_main.h"
#include "platform/guarded_application.h"

namespace {

constexpr double kMostRatio = 1.5;

struct Run {
    double startMB = 0, peakMB = 0, heldMB = 0, seconds = 0;
    double reopenPeakMB = 0, reopenHeldMB = 0;  // the same file opened again over it
};

struct Paths {
    std::string scans;       // the scans and channels.txt: the program's folder
    std::string experiment;  // the file, alone in a folder of its own
};

// What the event loop does once a command returns: the events it posted,
// and the widgets it let go (the rows of the experiment it replaced).
void Settle()
{
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The first child: the experiment of count copies of one scan, loaded with
// "Load Multiple" and saved with File > Save Experiment.
int WriteExperiment(const Paths& paths, int count, int argc, char** argv)
{
    kv::GuardedApplication app(argc, argv);
    const std::vector<std::string> files = bench::WriteScanCopies(paths.scans, count);
    kv::StartupOptions o;
    o.programFolder = paths.scans;
    std::unique_ptr<kv::frmMain> main = kv::Startup(o);
    bench::BenchDialogs dialogs(files, paths.experiment);
    kv::InstallDialogs(&dialogs);
    main->findChild<kv::frmData*>("frmData")->cmdMultiLoad->click();
    QApplication::processEvents();
    if (kv::gDataSetCount != count) return 1;
    main->Item("mnuFileSave")->trigger();
    QApplication::processEvents();
    return std::filesystem::exists(paths.experiment) ? 0 : 1;
}

// A run: the program started afresh opens the file. Writes its figures to fd.
int OpenExperiment(const Paths& paths, int count, int fd, int argc, char** argv)
{
    kv::GuardedApplication app(argc, argv);
    kv::StartupOptions o;
    o.programFolder = paths.scans;
    std::unique_ptr<kv::frmMain> main = kv::Startup(o);
    bench::BenchDialogs dialogs({}, paths.experiment);
    kv::InstallDialogs(&dialogs);
    QApplication::processEvents();
    Run run;
    run.startMB = bench::ResidentKiB() / 1024.0;
    const auto start = std::chrono::steady_clock::now();
    main->Item("mnuFileOpen")->trigger();
    Settle();
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakMB = bench::PeakKiB() / 1024.0;
    run.heldMB = bench::ResidentKiB() / 1024.0;
    if (kv::gDataSetCount != count) return 1;
    // Opening over an open experiment holds both until the new one is read
    // whole: a file that proves bad leaves the open one as it was.
    main->Item("mnuFileOpen")->trigger();
    Settle();
    run.reopenPeakMB = bench::PeakKiB() / 1024.0;
    run.reopenHeldMB = bench::ResidentKiB() / 1024.0;
    if (kv::gDataSetCount != count) return 1;
    return write(fd, &run, sizeof run) == sizeof run ? 0 : 1;
}

// Runs f in a child process; its exit status, or -1 when it did not exit.
template <class F>
int InChild(F&& f)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) _exit(f());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Spread {
    double median, low, high;
};

Spread Of(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {median, v.front(), v.back()};
}

template <class Field>
Spread Of(const std::vector<Run>& runs, Field field)
{
    std::vector<double> v;
    for (const Run& r : runs) v.push_back(field(r));
    return Of(std::move(v));
}

// "median unit (low-high)".
std::string Shown(Spread s, const char* format, const char* unit)
{
    char median[32], low[32], high[32], text[112];
    std::snprintf(median, sizeof median, format, s.median);
    std::snprintf(low, sizeof low, format, s.low);
    std::snprintf(high, sizeof high, format, s.high);
    std::snprintf(text, sizeof text, "%s%s (%s-%s)", median, unit, low, high);
    return text;
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int runs = 3;
    int count = 4000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else count = std::atoi(argv[i]);
    }
    if (count < 1 || count > kv::kMaxDataSets) {
        std::fprintf(stderr, "usage: openbench [--runs N] [SETS, 1 to %d]\n", kv::kMaxDataSets);
        return 2;
    }
    // Settings of a first start, apart from the user's.
    QTemporaryDir config;
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    QTemporaryDir folder;
    const std::string dir = folder.path().toStdString();
    const Paths paths{dir + "/scans", dir + "/experiment/all.exz"};
    std::filesystem::create_directories(paths.scans);
    std::filesystem::create_directories(dir + "/experiment");
    if (InChild([&] { return WriteExperiment(paths, count, 1, argv); }) != 0) {
        std::printf("writing the experiment of %d sets failed\n", count);
        return 1;
    }
    for (const auto& entry : std::filesystem::directory_iterator(paths.scans))  // channels.txt stays
        if (entry.path().extension() == ".RA1") std::filesystem::remove(entry.path());
    std::printf("opening an experiment of %d sets (file %.1f MB), %d run%s: medians, the range in brackets\n\n", count,
                std::filesystem::file_size(paths.experiment) / 1048576.0, runs, runs == 1 ? "" : "s");
    std::vector<Run> done;
    for (int k = 0; k < runs; ++k) {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) return 1;
        const int status = InChild([&] {
            close(pipe_fds[0]);
            return OpenExperiment(paths, count, pipe_fds[1], 1, argv);
        });
        close(pipe_fds[1]);
        Run run;
        const bool got = read(pipe_fds[0], &run, sizeof run) == sizeof run;
        close(pipe_fds[0]);
        if (status != 0 || !got) {
            std::printf("run %d: opening failed\n", k + 1);
            return 1;
        }
        done.push_back(run);
    }
    const Spread ratio = Of(done, [](const Run& r) { return r.peakMB / r.heldMB; });
    std::printf("| at start | peak while opening | held once open | peak / held | Load Experiment | opened again: peak "
                "| held |\n|---|---|---|---|---|---|---|\n");
    std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", Shown(Of(done, [](const Run& r) { return r.startMB; }), "%.1f", " MB").c_str(),
                Shown(Of(done, [](const Run& r) { return r.peakMB; }), "%.1f", " MB").c_str(),
                Shown(Of(done, [](const Run& r) { return r.heldMB; }), "%.1f", " MB").c_str(), Shown(ratio, "%.2f", "").c_str(),
                Shown(Of(done, [](const Run& r) { return r.seconds; }), "%.2f", " s").c_str(),
                Shown(Of(done, [](const Run& r) { return r.reopenPeakMB; }), "%.1f", " MB").c_str(),
                Shown(Of(done, [](const Run& r) { return r.reopenHeldMB; }), "%.1f", " MB").c_str());
    if (ratio.median > kMostRatio) {
        std::printf("\nopening peaks at %.2f times what the open experiment holds, more than %.1f\n", ratio.median,
                    kMostRatio);
        return 1;
    }
    return 0;
}
