#include "simulation/scan_text.h"

#include <cstddef>

#include "core/checked.h"
#include "core/errors.h"
#include "core/format.h"
#include "core/model_table.h"
#include "core/shared_state.h"
#include "datasets/scan_file.h"

namespace kv {

namespace {

// ln K as line 1 writes it.
std::string LnK(double k) { return FormatForDisplay(Log(k)); }

std::string OneComponentItems(const SimEntryTexts& t)
{
    return "MW(A)=" + t.txtMW + ", C(A)=" + t.txtLoadC + ", v(A)=" + t.txtVbar + ", E(A)=" + t.txtExtCoeff +
           ", dens=" + t.txtDensity;
}

std::string TwoComponentItems(const SimEntryTexts& t)
{
    return "MW(A)=" + t.txtMW + ",C(A)=" + t.txtLoadC + ",v(A)=" + t.txtVbar + ",E(A)=" + t.txtExtCoeff +
           ",MW(B)=" + t.txtMWB + ",C(B)=" + t.txtLoadCB + ",v(B)=" + t.txtVbarB + ",E(B)=" + t.txtExtCoeffB +
           ",dens=" + t.txtDensity;
}

// The value of an item of a line-1 template (core/model_table.h).
std::string ItemValue(const std::string& item, const SimEntryTexts& t, const std::string& lnK1)
{
    if (item == "1") return OneComponentItems(t);
    if (item == "2") return TwoComponentItems(t);
    if (item == "BM") return t.txtNonId;
    if (item == "N") return t.txtN1mer;
    if (item == "M") return t.txtN2mer;
    if (item == "alpha") return t.txtAlpha;
    if (item == "K1") return lnK1;
    if (item == "K2") return LnK(gSimK2);
    if (item == "K3") return LnK(gSimK3);
    Raise(err::InvalidCall);
}

// The model's items: its template with each {item} replaced. ln K1 is taken
// for every model, as line 1 always has.
std::string ModelItems(int model, const SimEntryTexts& t)
{
    const std::string lnK1 = LnK(gSimK1);
    const std::string tmpl = ModelRowOf(model).simItems;
    std::string out;
    for (std::size_t i = 0; i < tmpl.size();) {
        const std::size_t open = tmpl.find('{', i);
        out += tmpl.substr(i, open - i);
        if (open == std::string::npos) break;
        const std::size_t close = tmpl.find('}', open);
        if (close == std::string::npos) Raise(err::InvalidCall);
        out += ItemValue(tmpl.substr(open + 1, close - open - 1), t, lnK1);
        i = close + 1;
    }
    return out;
}

// Overwrites the field of `width` characters at 1-based column `col` with the
// start of `text`; the line keeps its length.
void PutField(std::string& line, std::size_t col, std::size_t width, const std::string& text)
{
    const std::size_t n = text.size() < width ? text.size() : width;
    line.replace(col - 1, n, text, 0, n);
}

}  // namespace

std::string SimLine1(int model, const SimEntryTexts& t)
{
    const int m = IsModel(model) ? model : 0;
    return std::string("KV:") + ModelRowOf(m).caption + " : " + ModelItems(m, t);
}

std::string HeaderForOutputKind(std::string header, bool interference, int waveL)
{
    PutField(header, 1, 1, interference ? "P" : "R");
    PutField(header, 34, 3, interference ? std::string("675") : Format(waveL, "000"));
    return header;
}

std::string SimHeaderLine(bool interference, int waveL, double temp, double speed)
{
    std::string header = HeaderForOutputKind(kSimInitialHeader, interference, waveL);
    PutField(header, 5, 4, Format(temp, "00.0"));
    PutField(header, 10, 5, Format(speed, "00000"));
    return header;
}

std::string ReplaceHeaderInText(const std::string& text, const std::string& oldHeader, const std::string& newHeader)
{
    const std::size_t at = oldHeader.empty() ? std::string::npos : text.find(oldHeader);
    if (at == std::string::npos) return text;
    std::string out = text;
    out.replace(at, oldHeader.size(), newHeader);
    return out;
}

std::string SimDataLine(double radius, double signal, double rms)
{
    return scan::FormatDataLine(radius, signal, rms);
}

std::string SimScanText(const SimState& s, const std::string& line1)
{
    std::string text = line1 + "\r\n" + s.m_Header + "\r\n";
    for (long i = 0; i < s.m_NumPts; ++i) text += SimDataLine(s.m_R(i), s.m_Signal(i), s.m_RMS) + "\r\n";
    return text;
}

}  // namespace kv
