// The pages of a PDF file that the program printed, read back: each page's
// size in points, the pictures drawn on it and where, and the texts drawn on it (one text per drawing call, in the
// order drawn), decoded through the fonts' Unicode maps, with where each
// starts and where its last character starts. Enough of the format for the
// files Qt writes; not a general PDF reader.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/support/kv_test.h"

namespace kvtest {

// A picture drawn on a page: its size in pixels and the rectangle it fills,
// in points from the page's bottom left corner.
struct PdfImage {
    int pixelWidth = 0;
    int pixelHeight = 0;
    double x = 0, y = 0, width = 0, height = 0;
};

// Positions in the page's drawing units (device pixels from the printable
// area's corner), y growing downwards.
struct PdfText {
    std::string text;
    double x = 0;
    double y = 0;
    double lastX = 0;  // where the last character starts
};

struct PdfPage {
    double width = 0;  // points
    double height = 0;
    std::vector<PdfText> texts;
    std::vector<PdfImage> images;
    const PdfText* Find(const std::string& t) const
    {
        for (const PdfText& s : texts)
            if (s.text == t) return &s;
        return nullptr;
    }
    bool Has(const std::string& t) const { return Find(t) != nullptr; }
};

namespace pdf_detail {

struct Object {
    std::string dict;
    std::string stream;  // decompressed when it was compressed
};

inline std::map<int, Object> ReadObjects(const std::string& file)
{
    std::map<int, Object> objects;
    for (size_t at = file.find(" 0 obj"); at != std::string::npos; at = file.find(" 0 obj", at + 1)) {
        size_t start = at;
        while (start > 0 && std::isdigit(static_cast<unsigned char>(file[start - 1]))) --start;
        if (start == at) continue;
        const int id = std::atoi(file.substr(start, at - start).c_str());
        const size_t body = at + 6;
        const size_t end = file.find("endobj", body);
        if (end == std::string::npos) break;
        const std::string text = file.substr(body, end - body);
        Object o;
        const size_t s = text.find("stream");
        o.dict = text.substr(0, s);
        if (s != std::string::npos) {
            size_t data = s + 6;
            if (text[data] == '\r') ++data;
            if (text[data] == '\n') ++data;
            std::string raw = text.substr(data, text.rfind("endstream") - data);
            if (o.dict.find("/FlateDecode") != std::string::npos) {
                // qUncompress wants the expected size first; a generous one will do.
                QByteArray packed(4, '\0');
                packed[0] = 0x01;  // 16 MB
                packed.append(raw.data(), static_cast<qsizetype>(raw.size()));
                const QByteArray plain = qUncompress(packed);
                raw.assign(plain.constData(), static_cast<size_t>(plain.size()));
            }
            o.stream = raw;
        }
        objects[id] = o;
    }
    return objects;
}

// The object number after `key` ("/Contents 8 0 R" gives 8), or -1.
inline int RefAfter(const std::string& dict, const std::string& key)
{
    const size_t at = dict.find(key + " ");
    if (at == std::string::npos) return -1;
    const char* p = dict.c_str() + at + key.size() + 1;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return -1;
    return std::atoi(p);
}

inline unsigned Hex(const std::string& h) { return static_cast<unsigned>(std::strtoul(h.c_str(), nullptr, 16)); }

// Glyph code to Unicode, from a ToUnicode map (bfchar and bfrange entries).
inline std::map<unsigned, unsigned> UnicodeMap(const std::string& cmap)
{
    std::map<unsigned, unsigned> map;
    auto hexes = [](const std::string& s) {
        std::vector<std::string> out;
        for (size_t i = s.find('<'); i != std::string::npos; i = s.find('<', i + 1)) {
            const size_t j = s.find('>', i);
            out.push_back(s.substr(i + 1, j - i - 1));
            i = j;
        }
        return out;
    };
    for (size_t at = cmap.find("beginbfrange"); at != std::string::npos; at = cmap.find("beginbfrange", at + 1)) {
        const size_t end = cmap.find("endbfrange", at);
        std::string lines = cmap.substr(at + 12, end - at - 12);
        size_t from = 0;
        while (from < lines.size()) {
            size_t eol = lines.find('\n', from);
            if (eol == std::string::npos) eol = lines.size();
            const std::vector<std::string> h = hexes(lines.substr(from, eol - from));
            from = eol + 1;
            if (h.size() < 3) continue;
            const unsigned lo = Hex(h[0]), hi = Hex(h[1]);
            for (unsigned c = lo; c <= hi; ++c)
                map[c] = h.size() == 3 ? Hex(h[2]) + (c - lo) : Hex(h[2 + (c - lo)]);
        }
    }
    for (size_t at = cmap.find("beginbfchar"); at != std::string::npos; at = cmap.find("beginbfchar", at + 1)) {
        const std::vector<std::string> h = hexes(cmap.substr(at, cmap.find("endbfchar", at) - at));
        for (size_t i = 0; i + 1 < h.size(); i += 2) map[Hex(h[i])] = Hex(h[i + 1]);
    }
    return map;
}

// The pictures a content stream draws ("/Name Do"), placed by the matrices
// in force ("a b c d e f cm", kept and restored by "q" and "Q"); `sizes`
// gives each picture's pixel size by its resource name.
inline std::vector<PdfImage> PlacedImages(const std::string& content,
                                          const std::map<std::string, std::pair<int, int>>& sizes)
{
    struct Matrix {
        double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
        // This matrix applied first, then `then`.
        Matrix Then(const Matrix& t) const
        {
            return {a * t.a + b * t.c, a * t.b + b * t.d, c * t.a + d * t.c,
                    c * t.b + d * t.d, e * t.a + f * t.c + t.e, e * t.b + f * t.d + t.f};
        }
    };
    std::vector<PdfImage> images;
    std::vector<Matrix> saved;
    Matrix ctm;
    std::vector<double> numbers;
    std::string name;
    size_t at = 0;
    while (at < content.size()) {
        const size_t start = content.find_first_not_of(" \r\n\t", at);
        if (start == std::string::npos) break;
        at = content.find_first_of(" \r\n\t", start);
        const std::string token = content.substr(start, at == std::string::npos ? std::string::npos : at - start);
        char* end = nullptr;
        const double v = std::strtod(token.c_str(), &end);
        if (!token.empty() && end == token.c_str() + token.size()) {
            numbers.push_back(v);
            continue;
        }
        if (token == "q") saved.push_back(ctm);
        if (token == "Q" && !saved.empty()) ctm = saved.back(), saved.pop_back();
        if (token == "cm" && numbers.size() >= 6) {
            const double* m = &numbers[numbers.size() - 6];
            ctm = Matrix{m[0], m[1], m[2], m[3], m[4], m[5]}.Then(ctm);
        }
        if (token == "Do" && sizes.count(name)) {
            // The unit square, where the matrices put it.
            const double x0 = ctm.e, y0 = ctm.f, x1 = ctm.a + ctm.c + ctm.e, y1 = ctm.b + ctm.d + ctm.f;
            images.push_back({sizes.at(name).first, sizes.at(name).second, std::min(x0, x1), std::min(y0, y1),
                              std::abs(x1 - x0), std::abs(y1 - y0)});
        }
        name = token.size() > 1 && token[0] == '/' ? token.substr(1) : std::string();
        numbers.clear();
    }
    return images;
}

// The number after `key` in a dictionary ("/Width 1678" gives 1678), or 0.
inline int NumberAfter(const std::string& dict, const std::string& key)
{
    const size_t at = dict.find(key + " ");
    return at == std::string::npos ? 0 : std::atoi(dict.c_str() + at + key.size() + 1);
}

}  // namespace pdf_detail

inline std::vector<PdfPage> ReadPdfPages(const std::string& path)
{
    using namespace pdf_detail;
    const std::map<int, Object> objects = ReadObjects(ReadFileText(path));
    auto dictOf = [&](int id) { return objects.count(id) ? objects.at(id).dict : std::string(); };
    // The page tree's kids, in order.
    std::vector<int> pageIds;
    for (const auto& [id, o] : objects) {
        if (o.dict.find("/Type /Pages") == std::string::npos) continue;
        const size_t kids = o.dict.find("/Kids");
        const std::string list = o.dict.substr(o.dict.find('[', kids), o.dict.find(']', kids) - o.dict.find('[', kids));
        for (size_t i = 0; i < list.size();) {
            if (!std::isdigit(static_cast<unsigned char>(list[i]))) {
                ++i;
                continue;
            }
            pageIds.push_back(std::atoi(list.c_str() + i));
            i = list.find('R', i) + 1;
        }
    }
    std::vector<PdfPage> pages;
    for (int id : pageIds) {
        const std::string dict = dictOf(id);
        PdfPage page;
        const size_t box = dict.find("/MediaBox");
        if (box != std::string::npos) {
            double v[4] = {0, 0, 0, 0};
            const char* p = dict.c_str() + dict.find('[', box) + 1;
            for (double& x : v) x = std::strtod(p, const_cast<char**>(&p));
            page.width = v[2] - v[0];
            page.height = v[3] - v[1];
        }
        // The page's fonts: resource name to Unicode map.
        std::map<std::string, std::map<unsigned, unsigned>> fonts;
        const int resources = RefAfter(dict, "/Resources");
        const std::string res = resources >= 0 ? dictOf(resources) : dict;
        const size_t fontDict = res.find("/Font");
        if (fontDict != std::string::npos) {
            const std::string list = res.substr(fontDict, res.find(">>", fontDict) - fontDict);
            for (size_t at = list.find("/F", 1); at != std::string::npos; at = list.find("/F", at + 1)) {
                const size_t sp = list.find(' ', at);
                const std::string name = list.substr(at + 1, sp - at - 1);
                const int font = std::atoi(list.c_str() + sp + 1);
                const int toUnicode = RefAfter(dictOf(font), "/ToUnicode");
                if (toUnicode >= 0) fonts[name] = UnicodeMap(objects.at(toUnicode).stream);
            }
        }
        // The content: one text per BT..ET block.
        const int contents = RefAfter(dict, "/Contents");
        const std::string content = contents >= 0 && objects.count(contents) ? objects.at(contents).stream : "";
        // The pictures: resource name to pixel size.
        std::map<std::string, std::pair<int, int>> pictures;
        const size_t xobjects = res.find("/XObject");
        if (xobjects != std::string::npos) {
            const std::string list = res.substr(xobjects + 8, res.find(">>", xobjects) - xobjects - 8);
            for (size_t at = list.find('/'); at != std::string::npos; at = list.find('/', at + 1)) {
                const size_t sp = list.find(' ', at);
                const std::string picture = dictOf(std::atoi(list.c_str() + sp + 1));
                if (picture.find("/Subtype /Image") != std::string::npos)
                    pictures[list.substr(at + 1, sp - at - 1)] = {NumberAfter(picture, "/Width"),
                                                                    NumberAfter(picture, "/Height")};
            }
        }
        page.images = PlacedImages(content, pictures);
        std::string font;
        for (size_t bt = content.find("BT\n"); bt != std::string::npos; bt = content.find("BT\n", bt + 1)) {
            const size_t et = content.find("\nET", bt);
            const std::string block = content.substr(bt, et - bt);
            const size_t tf = block.rfind(" Tf");
            if (tf != std::string::npos) {
                const size_t slash = block.rfind('/', tf);
                font = block.substr(slash + 1, block.find(' ', slash) - slash - 1);
            }
            PdfText drawn;
            QString text;
            bool first = true;
            double x = 0, y = 0;
            size_t from = 0;
            for (size_t lt = block.find('<'); lt != std::string::npos; lt = block.find('<', lt + 1)) {
                // The moves since the last glyph ("x y Td"), then the glyph.
                const std::string moves = block.substr(from, lt - from);
                for (size_t td = moves.find(" Td"); td != std::string::npos; td = moves.find(" Td", td + 1)) {
                    size_t numbers = moves.rfind('\n', td);
                    numbers = numbers == std::string::npos ? 0 : numbers + 1;
                    const char* p = moves.c_str() + numbers;
                    char* end = nullptr;
                    x += std::strtod(p, &end);
                    y -= std::strtod(end, nullptr);
                }
                if (first) {
                    drawn.x = x;
                    drawn.y = y;
                    first = false;
                }
                drawn.lastX = x;
                const size_t gt = block.find('>', lt);
                const std::string hex = block.substr(lt + 1, gt - lt - 1);
                for (size_t i = 0; i + 4 <= hex.size(); i += 4) {
                    const unsigned code = Hex(hex.substr(i, 4));
                    const auto& map = fonts[font];
                    const auto it = map.find(code);
                    const unsigned u = it == map.end() ? '?' : it->second;
                    text += QChar(static_cast<char16_t>(u == 9 ? ' ' : u));  // the space glyph maps to tab too
                }
                lt = gt;
                from = gt + 1;
            }
            drawn.text = text.toStdString();
            page.texts.push_back(drawn);
        }
        pages.push_back(page);
    }
    return pages;
}

}  // namespace kvtest
