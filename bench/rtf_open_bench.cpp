// rtfbench: what opening a log costs, in time and memory, as it grows to the
// reader's limits. Each case runs in a child process of its own, so that its
// peak memory (VmHWM) is its own: read the RTF, fill the rich-text box with it
// and lay the whole document out.
//
//     build/bench/rtfbench              # every case of the table
//     build/bench/rtfbench report:50000 # one case, kind:count (any count)
//
// Prints per case the RTF size, the characters of text (paragraph marks
// included), the seconds, the peak memory above the process's own before
// reading, and that memory per character of text; or the reader's refusal.
#include <QApplication>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <QBuffer>
#include <QImage>

#include "core/errors.h"
#include "core/qt/number_locale.h"
#include "bench/peak_memory.h"
#include "platform/richtext/rich_text_box.h"
#include "platform/richtext/rtf_picture.h"
#include "platform/richtext/rtf_reader.h"

namespace {

struct Case {
    const char* name;
    std::size_t count;  // paragraphs, megabytes, runs or pictures, by kind
};

const std::string kReportLine = "  1      0.00123    (0.00045)      0.24657    (0.00312)    6.9123";
const std::string kWord((1u << 19) - 1, 'x');  // a word of 0.5 MB, without a blank

// The kinds, by what they cost (count in brackets):
//   empty      empty paragraphs, the most per character [paragraphs]
//   report     lines of a fit report, a log's usual text [paragraphs]
//   word       paragraphs of one word of 0.5 MB, the worst case of wrapping [paragraphs]
//   paragraph  one paragraph of report text [MB]
//   longword   one word without a blank [MB]
//   runs       one-letter pieces of text in two alternating formats [pieces]
//   formats    one-letter pieces of text, each in a format of its own [pieces]
//   pictures   pictures that cannot be decoded, each declaring 1024 x 1024
//              pixels, in one paragraph [pictures]; piclines: one a paragraph
//   tall       paragraphs of one letter of 1,638 points [paragraphs]
//   worst      every limit of the reader reached at once (below)
const Case kCases[] = {
    {"empty", 50'000},     {"empty", 100'000},    {"empty", 200'000},   {"report", 15'000},
    {"report", 30'000},    {"report", 60'000},    {"word", 2},          {"word", 4},
    {"word", 8},           {"paragraph", 1},      {"paragraph", 2},     {"paragraph", 4},
    {"longword", 1},       {"longword", 4},       {"runs", 50'000},     {"runs", 100'000},
    {"formats", 50'000},   {"formats", 100'000},  {"pictures", 1'000},  {"pictures", 3'900},
    {"worst", 1},
    // Refused: beyond the limits of characters, pieces of text or length.
    {"paragraph", 32},     {"formats", 1'000'000}, {"pictures", 10'000}, {"piclines", 10'000},
    {"tall", 5'000},
};

std::string Repeated(std::string_view piece, std::size_t n, std::string_view between = {})
{
    std::string s;
    s.reserve((piece.size() + between.size()) * n);
    for (std::size_t i = 0; i < n; ++i) {
        s += piece;
        if (i + 1 < n) s += between;
    }
    return s;
}

// count one-letter runs, each in a format of its own: one of 10,000 colours,
// 8 sizes, bold, italic and underline on or off.
std::string DistinctFormats(std::size_t count)
{
    std::string s = "{\\colortbl;";
    for (int i = 0; i < 10'000; ++i)
        s += "\\red" + std::to_string(i % 256) + "\\green" + std::to_string(i / 256) + "\\blue0;";
    s += "}";
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t f = i / 10'000;
        s += "\\cf" + std::to_string(1 + i % 10'000) + "\\fs" + std::to_string(16 + 2 * (f % 8)) + "\\b" +
             std::to_string(f / 8 % 2) + "\\i" + std::to_string(f / 16 % 2) + "\\ul" + std::to_string(f / 32 % 2) + " x";
    }
    return s;
}

// A PNG of w x h pixels of one colour, as RTF picture data.
std::string PngPicture(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "{\\pict\\pngblip\\picw" + std::to_string(w) + "\\pich" + std::to_string(h) + " " +
           png.toHex().toStdString() + "}";
}

// Every limit of the reader reached at once: the pixel budget in pictures
// of the largest size decoded, then paragraphs of one character each in a
// format of its own up to the limits of paragraphs and formats, then one
// paragraph of report text up to the limit of characters.
std::string Worst()
{
    std::string s = "{\\colortbl;";
    for (int i = 0; i < 10'000; ++i)
        s += "\\red" + std::to_string(i % 256) + "\\green" + std::to_string(i / 256) + "\\blue0;";
    s += "}";
    const int side = static_cast<int>(std::sqrt(double(kv::RtfPixelBudget::kPerPicture)));
    const std::string picture = PngPicture(side, side);
    std::size_t chars = 0;
    for (qint64 left = kv::RtfPixelBudget{}.left; left >= qint64(side) * side; left -= qint64(side) * side, ++chars)
        s += picture;
    const std::size_t formatted = std::min(kv::kMaxRtfParagraphs, kv::kMaxRtfRuns - chars) - 2;
    for (std::size_t i = 0; i < formatted; ++i, chars += 2) {
        const std::size_t f = i / 10'000;
        s += "\\cf" + std::to_string(1 + i % 10'000) + "\\fs" + std::to_string(16 + 2 * (f % 8)) + "\\b" +
             std::to_string(f / 8 % 2) + "\\i" + std::to_string(f / 16 % 2) + "\\ul" + std::to_string(f / 32 % 2) +
             " x\\par ";
    }
    s += "\\plain ";
    const std::size_t rest = kv::kMaxRtfTextChars - chars - 1;
    const std::string line = kReportLine + " ";
    for (std::size_t n = 0; n + line.size() <= rest; n += line.size()) s += line;
    return s;
}

std::string Document(const Case& c)
{
    const std::string head = "{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}}\\f0\\fs20 ";
    const std::string_view name = c.name;
    std::string body;
    if (name == "empty") body = Repeated("", c.count, "\\par ");
    else if (name == "report") body = Repeated(kReportLine, c.count, "\\par ");
    else if (name == "word") body = Repeated(kWord, c.count, "\\par ");
    else if (name == "paragraph") body = Repeated(kReportLine + " ", (c.count << 20) / (kReportLine.size() + 1));
    else if (name == "runs") body = Repeated("\\b a\\b0 b", c.count / 2);
    else if (name == "formats") body = DistinctFormats(c.count);
    else if (name == "worst") body = Worst();
    else if (name == "pictures") body = Repeated("{\\pict\\picwgoal15360\\pichgoal15360 }", c.count);
    else if (name == "longword") body = std::string(c.count << 20, 'x');
    else if (name == "tall") body = "\\fs3276 " + Repeated("x", c.count, "\\par ");
    else if (name == "piclines") body = Repeated("{\\pict\\picwgoal15360\\pichgoal15360 }", c.count, "\\par ");
    return head + body + "}";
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
    const long before = bench::PeakKiB();
    const auto start = std::chrono::steady_clock::now();
    try {
        box.SetRtf(rtf);
    } catch (const kv::RuntimeError& e) {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        std::printf("| %-10s | %9zu | %9.1f MB | refused in %.2f s: %s |\n", c.name, c.count, rtf.size() / 1048576.0,
                    took.count(), e.description().c_str());
        std::fflush(stdout);
        return 0;
    }
    QApplication::processEvents();
    (void)box.document()->size();  // the whole layout, not only what the window shows first
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const long peak = bench::PeakKiB() - before;
    const long chars = box.document()->characterCount();
    std::printf("| %-10s | %9zu | %9.1f MB | %10ld | %6.2f s | %7.1f MB | %6.0f |\n", c.name, c.count,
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
    // A case on the command line need not be one of the table's.
    std::vector<Case> cases(std::begin(kCases), std::end(kCases));
    if (argc > 1) {
        const std::string only = argv[1];
        const auto colon = only.find(':');
        static std::string name = only.substr(0, colon);
        cases = {{name.c_str(), colon == std::string::npos ? 1 : std::stoul(only.substr(colon + 1))}};
    }
    for (const Case& c : cases) {
        const pid_t child = fork();
        if (child == 0) _exit(Measure(c, argc, argv));
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("| %s: failed |\n", c.name);
        std::fflush(stdout);
    }
    return 0;
}
