#include "datasets/scan_file.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/checked.h"
#include "core/common.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/save_file.h"
#include "core/val.h"

namespace kv::scan {

namespace {

Result Fail(Code code, std::string message) { return Result{code, std::move(message)}; }

std::vector<std::string_view> Tokens(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t b = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > b) out.push_back(line.substr(b, i - b));
    }
    return out;
}

// Two or three numbers separated by blanks: the free layout of a data line.
bool IsFreeDataLine(const std::vector<std::string_view>& tokens)
{
    if (tokens.size() < 2 || tokens.size() > 3) return false;
    for (auto t : tokens)
        if (!ToNumber(t)) return false;
    return true;
}

// The file without the end-of-file marks some old editors append.
std::string_view StripEofMarks(std::string_view bytes)
{
    while (!bytes.empty() && bytes.back() == '\x1A') bytes.remove_suffix(1);
    return bytes;
}

bool HasControlBytes(std::string_view bytes)
{
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32 && c != '\r' && c != '\n' && c != '\t') return true;
    }
    return false;
}

Result CheckText(std::string_view bytes, std::vector<std::string>& lines)
{
    bytes = StripEofMarks(bytes);
    if (HasControlBytes(bytes)) return Fail(Code::Binary, "the file is a binary file");
    lines = SplitLines(bytes);
    if (lines.size() < 2) return Fail(Code::NoHeader, "the file has no header line (line 2)");
    return {};
}

Result ReadWholeFile(const std::string& path, std::string& bytes)
{
    InputFile f(path);
    if (!f.isOpen()) {
        // A folder keeps its plain words; anything else the system's.
        const std::string why = f.why() == std::strerror(EISDIR) ? "it is a folder" : f.why();
        return Fail(Code::Unreadable, "the file could not be read (" + why + ")");
    }
    if (f.size() > kMaxFileBytes) return Fail(Code::TooLarge, "the file is too large for a scan file");
    if (!f.ReadAll(bytes, f.size()))
        return Fail(Code::Unreadable, std::string("the file could not be read (") + std::strerror(errno) + ")");
    if (bytes.size() != f.size()) return Fail(Code::Unreadable, "the file could not be read (it changed while being read)");
    return {};
}

std::string LineNumberOutOfRange(std::size_t index)
{
    return "line " + std::to_string(index + 1) + " holds a number out of range";
}

}  // namespace

std::vector<std::string> SplitLines(std::string_view bytes)
{
    std::vector<std::string> lines;
    std::size_t b = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n') continue;
        lines.emplace_back(bytes.substr(b, i - b));
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        b = i + 1;
    }
    if (b < bytes.size()) lines.emplace_back(bytes.substr(b));
    return lines;
}

std::string_view Columns(std::string_view line, std::size_t first, std::size_t count)
{
    if (first < 1 || first > line.size()) return {};
    return line.substr(first - 1, count);
}

std::string LineBuffer(std::string_view line)
{
    std::string s(line.substr(0, kLineWidth));
    s.resize(kLineWidth, ' ');
    return s;
}

bool IsEmptyLine(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

DataLine ReadDataLine(std::string_view buffer)
{
    DataLine d;
    const auto tokens = Tokens(buffer);
    if (IsFreeDataLine(tokens)) {
        d.v = Val(tokens[0]);
        d.signal = Val(tokens[1]);
        d.third = tokens.size() == 3 ? Val(tokens[2]) : 0.0;
    } else {
        d.v = Val(Columns(buffer, 1, 11));
        d.signal = Val(Columns(buffer, 12, 15));
        d.third = Val(Columns(buffer, 28, 14));
    }
    if (d.third == 0.0) d.third = 1.0;
    return d;
}

HeaderFields ReadHeaderFields(std::string_view header, FileKind kind)
{
    const HeaderRule& k = KindInfo(kind).header;
    const auto field = [&](ColumnSpan c) { return Val(Columns(header, c.first, c.count)); };
    HeaderFields h;
    h.runSpeed = k.runSpeed.count ? CLng(field(k.runSpeed)) : k.speedWithoutColumn;
    h.temperature = k.temperature.count ? CSng(field(k.temperature)) : k.temperatureWithoutColumn;
    h.wavelength = CInt(field(k.wavelength));
    return h;
}

Result parse(std::string_view bytes, Window window, ScanData& out)
{
    std::vector<std::string> lines;
    if (auto r = CheckText(bytes, lines); !r.ok()) return r;
    ScanData d;
    d.comment = LineBuffer(lines[0]);
    d.header = LineBuffer(lines[1]);
    if (IsFreeDataLine(Tokens(d.header.str())))
        return Fail(Code::NoHeader, "the file has no header line (line 2 holds data)");
    d.lastLine = d.header.str();
    for (std::size_t i = 2; i < lines.size(); ++i) {
        if (IsEmptyLine(lines[i])) continue;
        d.lastLine = LineBuffer(lines[i]);
        DataLine p;
        float v;
        try {
            p = ReadDataLine(d.lastLine);
            v = CSng(p.v);
        } catch (const RuntimeError&) {
            return Fail(Code::NumberOutOfRange, LineNumberOutOfRange(i));
        }
        if (v < window.rMin || v > window.rMax) continue;
        if (d.points.size() == static_cast<std::size_t>(kMaxPoints))
            return Fail(Code::TooManyPoints, "more than 2048 points lie inside the radius window");
        d.points.push_back(p);
    }
    out = std::move(d);
    return {};
}

Result read(const std::string& path, Window window, ScanData& out)
{
    std::string bytes;
    if (auto r = ReadWholeFile(path, bytes); !r.ok()) return r;
    return parse(bytes, window, out);
}

Result readHead(const std::string& path, std::string& line1, std::string& line2)
{
    std::string bytes;
    if (auto r = ReadWholeFile(path, bytes); !r.ok()) return r;
    std::vector<std::string> lines;
    if (auto r = CheckText(bytes, lines); !r.ok()) return r;
    line1 = LineBuffer(lines[0]);
    line2 = LineBuffer(lines[1]);
    return {};
}

std::string FormatDataLine(double radius, double signal, double third)
{
    return "   " + Format(radius, "0.0000 ") + Format(signal, "  0.00000E+000  ; -0.00000E+000  ") +
           Format(third, "  0.00000E+000; -0.00000E+000");
}

std::string serialize(std::string_view comment, std::string_view header, std::span<const PointOut> points)
{
    std::string s = LineBuffer(comment) + "\r\n" + LineBuffer(header) + "\r\n";
    for (const auto& p : points) s += FormatDataLine(p.radius, p.signal, p.third) + "\r\n";
    return s;
}

Result writeReplacing(const std::string& path, std::string_view bytes)
{
    try {
        SaveFileReplacing(path, bytes);
    } catch (const RuntimeError& e) {
        return Fail(Code::WriteFailed, std::string("the file could not be written (") + e.description() + ")");
    }
    return {};
}

}  // namespace kv::scan
