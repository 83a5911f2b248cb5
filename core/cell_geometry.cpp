#include "core/cell_geometry.h"

#include <optional>
#include <type_traits>

#include "core/checked.h"
#include "core/common.h"
#include "core/hooks.h"
#include "core/path_text.h"
#include "core/shared_state.h"
#include "core/val.h"

namespace kv {

namespace {

// Reads the fields of the file one by one, in the manner of the classic
// sequential-input statement.
class FieldReader {
public:
    explicit FieldReader(std::string_view s) : s_(s) {}

    // Line on which the last field read began.
    int line() const { return fieldLine_; }

    // The text of the next numeric field, nullopt at the end of the file.
    std::optional<std::string> Number()
    {
        if (!SkipToField()) return std::nullopt;
        const std::size_t start = pos_;
        while (pos_ < s_.size() && !IsSeparator(s_[pos_]) && s_[pos_] != ' ' && s_[pos_] != '\t') ++pos_;
        std::string field(s_.substr(start, pos_ - start));
        EndField();
        return field;
    }

    // The next text field (quotes removed, unquoted text trimmed).
    std::optional<std::string> Text()
    {
        if (!SkipToField()) return std::nullopt;
        std::string field;
        if (s_[pos_] == '"') {
            ++pos_;
            while (pos_ < s_.size() && s_[pos_] != '"' && !IsLineEnd(s_[pos_])) field += s_[pos_++];
            if (pos_ < s_.size() && s_[pos_] == '"') ++pos_;
            // Anything between the closing quote and the separator is dropped.
            while (pos_ < s_.size() && !IsSeparator(s_[pos_])) ++pos_;
        } else {
            while (pos_ < s_.size() && !IsSeparator(s_[pos_])) field += s_[pos_++];
            const auto first = field.find_first_not_of(" \t");
            const auto last = field.find_last_not_of(" \t");
            field = first == std::string::npos ? std::string() : field.substr(first, last - first + 1);
        }
        EndField();
        return field;
    }

private:
    static bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
    static bool IsSeparator(char c) { return c == ',' || IsLineEnd(c); }

    void SkipLineEnd()
    {
        if (s_[pos_] == '\r' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '\n') ++pos_;
        ++pos_;
        ++line_;
    }

    // Skips blanks, tabs and empty lines before a field; false at the end.
    bool SkipToField()
    {
        while (pos_ < s_.size()) {
            if (s_[pos_] == ' ' || s_[pos_] == '\t')
                ++pos_;
            else if (IsLineEnd(s_[pos_]))
                SkipLineEnd();
            else {
                fieldLine_ = line_;
                return true;
            }
        }
        return false;
    }

    // After a field: blanks, then one comma or one line end.
    void EndField()
    {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
        if (pos_ >= s_.size()) return;
        if (s_[pos_] == ',')
            ++pos_;
        else if (IsLineEnd(s_[pos_]))
            SkipLineEnd();
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    int line_ = 1;
    int fieldLine_ = 1;
};

// Thrown inside the parser when a field is missing or not a number.
struct Malformed {
    std::string what;
};

class Parser {
public:
    explicit Parser(std::string_view text) : in_(text) {}

    int Integer(const char* what) { return Converted(what, [](double v) { return static_cast<int>(CInt(v)); }); }
    float Single(const char* what) { return Converted(what, [](double v) { return CSng(v); }); }

    std::string Text(const char* what)
    {
        auto f = in_.Text();
        if (!f) throw Malformed{std::string("the file ends where ") + what + " is due"};
        return *f;
    }

private:
    std::string Where() const { return "line " + std::to_string(in_.line()) + ": "; }

    // The next number, converted by one of the checked conversions (16-bit
    // integer, single precision); a value out of their range is malformed.
    template <class Convert>
    std::invoke_result_t<Convert, double> Converted(const char* what, Convert convert)
    {
        const double v = Number(what);
        try {
            return convert(v);
        } catch (const RuntimeError&) {
            throw Malformed{Where() + what + " is out of range"};
        }
    }

    double Number(const char* what)
    {
        auto f = in_.Number();
        if (!f) throw Malformed{std::string("the file ends where ") + what + " is due"};
        const auto v = ToNumber(*f);
        if (!v) throw Malformed{Where() + what + " \"" + *f + "\" is not a number"};
        return *v;
    }

    FieldReader in_;
};

std::string Geometries(std::size_t n, const char* adjective = "")
{
    return std::to_string(n) + " " + adjective + (n == 1 ? "geometry" : "geometries");
}

}  // namespace

CellGeometryFile ParseCellGeometry(std::string_view text)
{
    CellGeometryFile file;
    Parser p(text);
    try {
        file.count = p.Integer("the number of geometries");
        for (int g = 0; g < file.count; ++g) {
            if (g == kMaxCellGeoms) {
                file.problems.push_back(std::to_string(file.count) + " geometries are announced but only " +
                                        std::to_string(kMaxCellGeoms) + " can be kept; the last " +
                                        Geometries(static_cast<std::size_t>(file.count - kMaxCellGeoms)) +
                                        " were skipped.");
                break;
            }
            CellGeometry geom;
            p.Integer("the geometry code");
            geom.rows = p.Integer("the number of rows");
            geom.name = p.Text("the geometry name");
            if (geom.rows > kMaxCellGeomRows) {
                file.problems.push_back("geometry " + std::to_string(g + 1) + " (\"" + geom.name + "\") has " +
                                        std::to_string(geom.rows) + " rows, more than the " +
                                        std::to_string(kMaxCellGeomRows) +
                                        " a geometry can hold; it and the geometries after it were skipped.");
                break;
            }
            for (int r = 0; r < geom.rows; ++r) {
                const float radius = p.Single("a radius");
                const float factor = p.Single("a factor");
                geom.table.emplace_back(radius, factor);
            }
            file.geometries.push_back(std::move(geom));
        }
    } catch (const Malformed& m) {
        file.problems.push_back(m.what + "; reading stopped after " +
                                Geometries(file.geometries.size(), "complete ") + ".");
    }
    return file;
}

std::vector<std::string> ApplyCellGeometry(const CellGeometryFile& file)
{
    gCellGeomName = {};
    gCellGeomPoints = {};
    gCellGeomRadius.ReDim(0, kMaxCellGeoms - 1, 0, kMaxCellGeomRows - 1);
    gCellGeomFactor.ReDim(0, kMaxCellGeoms - 1, 0, kMaxCellGeomRows - 1);

    // A count below 1 is kept as read; otherwise the geometries actually held.
    gCellGeomCount = file.count < 1 ? file.count : static_cast<int>(file.geometries.size());
    std::vector<std::string> captions;
    for (std::size_t g = 0; g < file.geometries.size(); ++g) {
        const auto& geom = file.geometries[g];
        const long gi = static_cast<long>(g);
        gCellGeomName(gi) = geom.name;
        gCellGeomPoints(gi) = geom.rows;
        for (std::size_t r = 0; r < geom.table.size(); ++r) {
            gCellGeomRadius(gi, static_cast<long>(r)) = geom.table[r].first;
            gCellGeomFactor(gi, static_cast<long>(r)) = geom.table[r].second;
        }
        captions.push_back(gCellGeomName(gi).trimmed());
    }
    if (captions.empty()) captions.push_back("default");
    return captions;
}

CellGeometryLoad LoadCellGeometry()
{
    CellGeometryLoad result;
    InputFile f(gChannelsFile);
    std::string text;
    CellGeometryFile file;
    if (!f.isOpen()) {
        file.problems.push_back("the file could not be read (" + f.why() + ").");
    } else if (!f.ReadAll(text)) {
        file.problems.push_back("the file could not be read.");
    } else {
        file = ParseCellGeometry(text);
    }
    result.captions = ApplyCellGeometry(file);
    for (const auto& p : file.problems) {
        result.problems.push_back("Cell-geometry file " + PathText(gChannelsFile) + ": " + p);
        PrintIt(result.problems.back());
    }
    return result;
}

}  // namespace kv
