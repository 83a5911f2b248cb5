#include "simulation/scan_text.h"

#include <cstddef>

#include "core/checked.h"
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

std::string ModelItems(int model, const SimEntryTexts& t)
{
    const std::string nmer = OneComponentItems(t) + ", N=" + t.txtN1mer + ", LnK1=" + LnK(gSimK1);
    switch (model) {
    case 1: return OneComponentItems(t) + ", B*M=" + t.txtNonId;
    case 2: return nmer;
    case 3: return nmer + ", M=" + t.txtN2mer + ", LnK2=" + LnK(gSimK2);
    case 4:
    case 5: return nmer + ", Alpha=" + t.txtAlpha;
    case 6: return TwoComponentItems(t) + ",LnKAB=" + LnK(gSimK1);
    case 7: return TwoComponentItems(t) + ",LnKAB=" + LnK(gSimK1) + ",LnKAB2=" + LnK(gSimK2);
    case 8:
        return TwoComponentItems(t) + ",LnKAB=" + LnK(gSimK1) + ",LnKAB2=" + LnK(gSimK2) + ",LnKAB3=" + LnK(gSimK3);
    case 9: return OneComponentItems(t) + ", LnKiso=" + LnK(gSimK1);
    case 10:
        return TwoComponentItems(t) + ",Nmer=" + t.txtN1mer + ",LnKAn=" + LnK(gSimK1) + ",LnKAnB=" + LnK(gSimK2);
    default: return OneComponentItems(t);
    }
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
