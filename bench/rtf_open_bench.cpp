// rtfbench: what opening a log costs, in time and memory, as it grows to the
// reader's limits. Each case runs in a child process of its own, so that its
// peak memory (VmHWM) is its own: read the RTF, fill the rich-text box with it
// and lay out what a window shows.
//
//     build/bench/rtfbench              # every case
//     build/bench/rtfbench report:50000 # one case, name:paragraphs
//
// Prints per case the RTF size, the characters of text (paragraph marks
// included), the seconds, the peak memory above the process's own before
// reading, and that memory per character of text.
#include <QApplication>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "core/qt/number_locale.h"
#include "platform/richtext/rich_text_box.h"

namespace {

struct Case {
    const char* name;
    std::string line;  // the text of each paragraph
    std::size_t paragraphs;
};

const std::string kReportLine = "  1      0.00123    (0.00045)      0.24657    (0.00312)    6.9123";
const std::string kWord((1u << 19) - 1, 'x');  // a word of 0.5 MB, without a blank

// Empty paragraphs cost the most per character; lines of a fit report are
// typical; words of 0.5 MB are the worst case of wrapping. The largest of
// each reach the reader's limits (500,000 paragraphs, 32 MB of text).
const Case kCases[] = {
    {"empty", "", 50'000},          {"empty", "", 100'000},          {"empty", "", 250'000},
    {"empty", "", 500'000},         {"report", kReportLine, 50'000}, {"report", kReportLine, 100'000},
    {"report", kReportLine, 250'000}, {"report", kReportLine, 500'000}, {"word", kWord, 16},
    {"word", kWord, 32},            {"word", kWord, 64},
};

long PeakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmHWM:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

std::string Document(const Case& c)
{
    std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}}\\f0\\fs20 ";
    rtf.reserve(rtf.size() + (c.line.size() + 5) * c.paragraphs);
    for (std::size_t i = 0; i < c.paragraphs; ++i) {
        rtf += c.line;
        if (i + 1 < c.paragraphs) rtf += "\\par ";
    }
    return rtf + "}";
}

// Runs in the child: prints one row.
int Measure(const Case& c, int argc, char** argv)
{
    QApplication app(argc, argv);
    kv::UseClassicNumbers();  // the row's figures with a point, as the program writes its numbers
    const std::string rtf = Document(c);
    kv::RichTextBox box;
    box.resize(800, 600);
    box.show();
    QApplication::processEvents();
    const long before = PeakKiB();
    const auto start = std::chrono::steady_clock::now();
    box.SetRtf(rtf);
    QApplication::processEvents();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const long peak = PeakKiB() - before;
    const long chars = box.document()->characterCount();
    std::printf("| %-10s | %9zu | %9.1f MB | %10ld | %6.2f s | %7.1f MB | %6.0f |\n", c.name, c.paragraphs,
                rtf.size() / 1048576.0, chars, took.count(), peak / 1024.0, peak * 1024.0 / static_cast<double>(chars));
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::printf("| text       | paragraphs |  RTF size    | characters | time     | peak above start | bytes per character |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    std::fflush(stdout);
    const std::string only = argc > 1 ? argv[1] : "";
    for (const Case& c : kCases) {
        if (!only.empty() && only != c.name + std::string(":") + std::to_string(c.paragraphs)) continue;
        const pid_t child = fork();
        if (child == 0) _exit(Measure(c, argc, argv));
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("| %s: failed |\n", c.name);
        std::fflush(stdout);
    }
    return 0;
}
