#include "mainwindow/experiment_file.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <system_error>

#include "core/checked.h"
#include "core/common.h"
#include "core/errors.h"
#include "core/model_table.h"
#include "core/path_text.h"
#include "platform/richtext/rich_text_box.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/zip/zip_archive.h"

namespace kv {

namespace {

const ZipReader::Entry* FindMember(const std::vector<ZipReader::Entry>& members, std::string_view name)
{
    const ZipReader::Entry* found = nullptr;
    for (const ZipReader::Entry& m : members) {
        if (m.name != name) continue;
        if (found) return nullptr;  // two members of one name: which is meant is unknowable
        found = &m;
    }
    return found;
}

// Vbar, VbarB and Density: a saved 0 means "not set" and takes the value in
// force; any other saved value becomes the value in force.
void Reconcile(double& saved, double& current)
{
    if (saved == 0.0) saved = current;
    else current = saved;
}

[[noreturn]] void RefuseSave(const std::string& why)
{
    Raise(err::InvalidCall, "the experiment file would not open again: " + why);
}

// Opening reads the log as this does: a log it would refuse, or show with a
// picture missing (beyond the picture budget), is not written.
void CheckLogOpens(const std::string& rtf)
{
    const std::string advice = " Save the log with Save Log File, delete part of it, and save again.";
    if (rtf.size() > kMaxLogMemberBytes) RefuseSave("the log takes more than 256 MB, the most it opens." + advice);
    RtfContent log;
    try {
        log = ParseRtf(rtf);
    } catch (const RuntimeError& e) {
        // "Invalid file format: the document holds more than ...": the log does.
        std::string reason = e.description();
        if (const auto colon = reason.find(": "); colon != std::string::npos) reason = reason.substr(colon + 2);
        const std::string document = "the document ";
        if (reason.rfind(document, 0) == 0) reason = "the log " + reason.substr(document.size());
        else reason = "the log cannot be read: " + reason;
        RefuseSave(reason + "." + advice);
    }
    for (const RtfParagraph& p : log.paragraphs)
        for (const RtfRun& r : p.runs)
            if (r.placeholder)
                RefuseSave("the log's pictures hold more than 100 million pixels (or one of them more than 25 "
                           "million), the most it shows." + advice);
}

// A digest of bytes given a chunk at a time, as the member writers hand them
// out: each chunk's hash (the library's, eight bytes at a step) is chained
// into the digest through a mixer (splitmix64's), so the order of the chunks
// counts. The bytes are never gathered into one copy.
class ChunkDigest {
public:
    void Add(std::span<const std::uint8_t> chunk)
    {
        const std::size_t h = std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(chunk.data()), chunk.size()));
        value_ = Mix(value_ ^ h);
    }
    std::size_t value() const { return value_; }

private:
    static std::uint64_t Mix(std::uint64_t z)
    {
        z += 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint64_t value_ = 0;
};

}  // namespace

ZipLimits ExperimentZipLimits()
{
    ZipLimits limits;
    limits.only = {{kDataMember, kMaxDataMemberBytes}, {kLogMember, kMaxLogMemberBytes},
                   {kChartMember, kMaxChartMemberBytes}};
    limits.maxTotalBytes = kMaxDataMemberBytes + kMaxLogMemberBytes + kMaxChartMemberBytes;
    return limits;
}

std::string BadExperimentMessage(const std::string& path)
{
    return PathText(path) + " is not a valid saved experiment file!";
}

std::string OldExperimentMessage(const std::string& path)
{
    return PathText(path) + " was saved by a previous verion of Kestrevan.\r\n Please update the format by saving it from this program!";
}

std::string CantLoadMessage(const std::string& shownName, const std::string& reason)
{
    return shownName + " :: File Can't Be Loaded" + (reason.empty() ? "" : "\r\n" + reason);
}

void SaveExperimentFile(const std::string& path, const ExperimentSaveRequest& request)
{
    if (gDataSetCount < 0 || gDataSetCount > gDataSets.size() ||
        (gDataSetCount > 0 && gDataSets.lbound() != 0))
        Raise(err::Subscript);
    if (gGraphCount < 0 || gGraphCount > gSavedGraphs.size()) Raise(err::Subscript);
    if (gDataSetCount > kMaxDataSets) RefuseSave("it holds more than 10,000 data sets, the most the program holds.");
    if (gGraphCount > 32767) RefuseSave("it holds more than 32,767 saved graphs, the most it holds.");
    CheckLogOpens(request.logRtf);
    FitParamsRecord fit = gFitParams;
    fit.Model = request.modelIndex;
    std::vector<ZipMember> members(3);
    members[0].name = kDataMember;
    // Raises for a held K ratio that has no logarithm, before anything changes.
    members[0].data = EncodeDataFile(fit,
                                     std::span<const DataSetRecord>(gDataSets.data(), static_cast<std::size_t>(gDataSetCount)),
                                     request.folder, request.kRatiosHeld);
    gFitParams.Model = fit.Model;
    members[1].name = kLogMember;
    members[1].data.assign(request.logRtf.begin(), request.logRtf.end());
    members[2].name = kChartMember;
    members[2].data = EncodeChartFile(
        std::span<const ChartStream>(gSavedGraphs.data(), static_cast<std::size_t>(gGraphCount)));
    if (members[2].data.size() > kMaxChartMemberBytes)
        RefuseSave("the saved graphs take more than 256 MB, the most it opens. Remove some and save again.");
    WriteZip(path, members);
}

LoadedExperiment ReadExperimentFile(const std::string& path, const ChartStreamCheck& check)
{
    // A file that is there but cannot be read (a folder, no permission) is
    // no bad experiment file: the system's reason says what is wrong.
    if (std::error_code ec; std::filesystem::exists(path, ec))
        if (const std::string why = WhyUnreadable(path); !why.empty())
            throw ExperimentFileError(CantLoadMessage(PathText(path), why), kCantLoadTitle, why);
    auto bad = [&path](const std::string& detail) {
        return ExperimentFileError(BadExperimentMessage(path), kBadExperimentTitle, detail);
    };
    std::optional<ZipReader> archive;
    try {
        archive.emplace(path, ExperimentZipLimits());
    } catch (const RuntimeError& e) {
        if (e.number() == err::FileNotFound)
            throw ExperimentFileError(PathText(path) + " not found!", "No File Found", e.description());
        throw bad(e.description());
    }
    const ZipReader::Entry* data = FindMember(archive->entries(), kDataMember);
    const ZipReader::Entry* log = FindMember(archive->entries(), kLogMember);
    const ZipReader::Entry* charts = FindMember(archive->entries(), kChartMember);
    for (auto [member, name] : {std::pair{data, kDataMember}, {log, kLogMember}, {charts, kChartMember}})
        if (!member) throw bad(std::string("the archive holds no single member ") + name);
    // One member at a time, and no member's bytes beside what is read from
    // them: the records and the graphs are decoded as their members are
    // inflated; the log's bytes, which the reader takes whole, go as soon as
    // it has read them.
    LoadedExperiment loaded;
    std::vector<std::uint8_t> logBytes;
    try {
        archive->Stream(*data, [&loaded](ByteSource& bytes) { loaded.data = DecodeDataFile(bytes); });
        archive->Stream(*charts, [&loaded](ByteSource& bytes) { loaded.graphs = DecodeChartFile(bytes); });
        logBytes = archive->Read(*log);
    } catch (const ExperimentFormatError& e) {
        throw bad(e.what());
    } catch (const RuntimeError& e) {
        throw bad(e.description());
    }
    archive.reset();
    try {
        loaded.log = ParseRtf(std::string_view(reinterpret_cast<const char*>(logBytes.data()), logBytes.size()));
    } catch (const RuntimeError& e) {
        throw bad(std::string("logfile.rtf: ") + e.description());
    }
    std::vector<std::uint8_t>().swap(logBytes);
    if (check.accepts) {
        for (std::size_t k = 0; k < loaded.graphs.size(); ++k) {
            if (check.accepts(loaded.graphs[k])) continue;
            loaded.graphs[k] = check.placeholder ? check.placeholder() : ChartStream{};
            loaded.placeholderGraphs.push_back(static_cast<int>(k + 1));
        }
    }
    return loaded;
}

std::optional<int> ApplyExperiment(LoadedExperiment experiment, RichTextBox* log)
{
    DataFileContent& d = experiment.data;
    std::optional<int> model;
    if (!d.oldFormat) {
        Reconcile(d.fit.Vbar, gVbar);
        Reconcile(d.fit.VbarB, gVbarB);
        Reconcile(d.fit.Density, gDensity);
        // Not a number fails both comparisons and counts as outside.
        if (!(d.fit.Model >= 0.0 && d.fit.Model <= kModelCount - 1)) d.fit.Model = 0.0;
        model = CInt(d.fit.Model);
    }
    gFitParams = d.fit;
    gDataSetCount = static_cast<int>(d.sets.size());
    gDataSets.Adopt(0, std::move(d.sets));

    gGraphCount = static_cast<int>(experiment.graphs.size());
    gSavedGraphs.ReDim(0, std::max(gGraphCount, 1) - 1);
    for (std::size_t k = 0; k < experiment.graphs.size(); ++k)
        gSavedGraphs(static_cast<long>(k)) = std::move(experiment.graphs[k]);

    if (log) log->SetContent(experiment.log);
    return model;
}

std::size_t ExperimentDigest(const std::string& logText)
{
    ChunkDigest digest;
    digest.Add(std::span(reinterpret_cast<const std::uint8_t*>(logText.data()), logText.size()));
    const ByteSink add = [&digest](std::span<const std::uint8_t> chunk) { digest.Add(chunk); };
    try {
        WriteDataFile(gFitParams, std::span<const DataSetRecord>(gDataSets.data(), static_cast<std::size_t>(gDataSetCount)),
                      {}, false, add);
        WriteChartFile(std::span<const ChartStream>(gSavedGraphs.data(), static_cast<std::size_t>(gGraphCount)), add);
    } catch (const std::exception&) {
        return 0;  // records no file can hold: unsaved whatever was saved before
    }
    return digest.value();
}

}  // namespace kv
