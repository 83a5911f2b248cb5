#include "datasets/file_kinds.h"

#include <stdexcept>

#include "core/errors.h"

namespace kv::scan {

namespace {

// The header of a run's scan: temperature, speed and wavelength in their columns.
constexpr HeaderRule kRunHeader = {{9, 6}, {5, 4}, {33, 4}, 0, 0.0f};

std::vector<FileKindInfo> MakeTable()
{
    std::vector<FileKindInfo> t;
    // kind, tab {caption, offered, channels chosen, listed names, "Load Multiple" filter},
    // names {rule, speed, speed divisor, wavelength}, header, radius from r^2/2, comment with
    // path, matching filters {extension, filter name, caption}, only with corrected save, the
    // matching window's wide time columns
    t.push_back({FileKind::Scan,
                 {"IP,RA", true, true, "*.IP*;*.RA*", "XL-A/XL-I Files (*.IP*;*.RA*)|*.IP*;*.RA*"},
                 {Naming::ChannelSets, {10, 2}, 1.0, {34, 3}},
                 kRunHeader, false, true,
                 {{"RA", "XL-A Files", "Absorbance (*.RAx)"}, {"IP", "XL-I Files", "Interference (*.IPx)"}},
                 false});
    t.push_back({FileKind::PlainData,
                 {"DAT", true, false, "*.DAT", "DAT Files (*.DAT) | *.DAT"},
                 {Naming::FileName, {}, 1.0, {}},
                 kRunHeader, false, false, {}, false});
    t.push_back({FileKind::Fluorescence,
                 {"FI", true, false, "*.FI*", "FI Files (*.FI*) | *.FI*"},
                 {Naming::LetterFromBase, {10, 5}, 1000.0, {34, 3}},
                 kRunHeader, false, true,
                 {{"FI", "XL-F Files", "Fluorescence (*.FIx)"}},
                 false});
    t.push_back({FileKind::Electrophoresis,
                 {"EL", false, false, "*.EL*", "EL Files (*.EL*) | *.EL*"},
                 {Naming::ElectrophoresisSet, {}, 1.0, {23, 4}},
                 {{}, {}, {23, 4}, 1, 20.0f}, true, true,
                 {{"EL", "Electrophoresis Files", "Electrophoresis (*.EL*)"}},
                 true, true});
    for (std::size_t i = 0; i < t.size(); ++i)
        if (static_cast<std::size_t>(t[i].kind) != i) throw std::logic_error("file-kind table out of order");
    return t;
}

}  // namespace

std::span<const FileKindInfo> FileKinds()
{
    static const std::vector<FileKindInfo> table = MakeTable();
    return table;
}

const FileKindInfo& KindInfo(FileKind kind)
{
    const auto i = static_cast<std::size_t>(kind);
    if (i >= FileKinds().size()) throw RuntimeError(err::Subscript);
    return FileKinds()[i];
}

std::vector<MatchChoice> MatchChoices()
{
    std::vector<MatchChoice> out;
    for (const FileKindInfo& k : FileKinds())
        for (const MatchExtension& e : k.matchExtensions) out.push_back({k.kind, &e, k.matchOnlyWithCorrectedSave});
    return out;
}

}  // namespace kv::scan
