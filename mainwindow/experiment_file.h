// Experiment files (*.exz): a zip archive of "datafile.bin", "logfile.rtf" and
// "chartfile.bin", in that order, without folder names. The members are built
// and read in memory; nothing is unpacked into any folder.
//
// Saving writes the whole archive beside the target and replaces the old file
// only when complete. Opening reads and checks every member first and only
// then replaces the experiment in memory, so a bad file changes nothing.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/shared_state.h"
#include "datasets/experiment_format.h"
#include "platform/richtext/rtf_content.h"
#include "platform/zip/zip_archive.h"

namespace kv {

class RichTextBox;

inline constexpr char kDataMember[] = "datafile.bin";
inline constexpr char kLogMember[] = "logfile.rtf";
inline constexpr char kChartMember[] = "chartfile.bin";

// What opening reads of each member: exactly the largest member that saving
// writes. "datafile.bin" holds at most kMaxDataSets sets (the most the program
// holds); the log and the saved graphs are refused at saving beyond these.
inline constexpr std::size_t kMaxDataMemberBytes = DataFileBytes(kMaxDataSets);
inline constexpr std::size_t kMaxLogMemberBytes = std::size_t{256} << 20;    // the reader's largest RTF
inline constexpr std::size_t kMaxChartMemberBytes = std::size_t{256} << 20;
ZipLimits ExperimentZipLimits();

struct ExperimentSaveRequest {
    std::string folder;       // the folder text of "datafile.bin" (a folder's PathText)
    int modelIndex = 0;       // the model list's index; stored in gFitParams.Model, which keeps it
    bool kRatiosHeld = false; // the constrain-ratios box is ticked: LnK2, LnK3 hold K2/K1, K3/K1
    std::string logRtf;       // the whole log as RTF
};

// Writes gDataSetCount sets of gDataSets, gFitParams, the log and the
// gGraphCount saved graphs. RuntimeError on failure (nothing written then; an
// existing file stays as it was). Every file it writes opens whole: before
// writing, it reads its own log as opening would and refuses (error 5, the
// reason named) a log that opening would refuse or show with a picture
// missing, saved graphs beyond their member's limit, more sets than the
// program holds.
void SaveExperimentFile(const std::string& path, const ExperimentSaveRequest& request);

// How saved graphs are checked while a file is read: accepts says whether the
// chart component can load a stream; a refused one is replaced by
// placeholder() (an empty stream when not given). Without accepts, every
// stream is kept.
struct ChartStreamCheck {
    std::function<bool(const ChartStream&)> accepts;
    std::function<ChartStream()> placeholder;
};

// An experiment read and checked, not yet applied.
struct LoadedExperiment {
    DataFileContent data;
    std::vector<ChartStream> graphs;
    std::vector<int> placeholderGraphs;  // numbers (1-based) of graphs the chart component refused
    RtfContent log;
};

// A file that cannot be opened. message is the text for the message box,
// title its title; detail says what was wrong, for the log.
class ExperimentFileError : public std::runtime_error {
public:
    ExperimentFileError(std::string message, std::string title, std::string detail)
        : std::runtime_error(message), title(std::move(title)), detail(std::move(detail))
    {
    }
    std::string title;
    std::string detail;
};

// Reads and checks the whole file; changes nothing in memory.
LoadedExperiment ReadExperimentFile(const std::string& path, const ChartStreamCheck& check = {});

// Replaces the open experiment: gDataSetCount and gDataSets (exactly n
// elements), gFitParams, gVbar/gVbarB/gDensity (reconciled with the file),
// gGraphCount and gSavedGraphs (one empty element when none), and the log's
// content when a box is given. Returns the model-list index to select, or
// nullopt for an older file (the model list is not changed then).
std::optional<int> ApplyExperiment(LoadedExperiment experiment, RichTextBox* log);

// A digest of what saving would write of the open experiment: the sets, the
// fit parameters, the saved graphs and the log's text. Equal digests: nothing
// to save has changed in between. Taken a record at a time as the member
// writers hand them out: no copy of the experiment is made for it.
std::size_t ExperimentDigest(const std::string& logText);

// The message-box texts of opening.
std::string BadExperimentMessage(const std::string& path);   // title "Bad EXP File"
std::string OldExperimentMessage(const std::string& path);   // title "Old Version EXP File"
// A file the system does not let the program read: its name as shown, and
// the system's reason on the next line.
std::string CantLoadMessage(const std::string& shownName, const std::string& reason);
inline constexpr char kBadExperimentTitle[] = "Bad EXP File";
inline constexpr char kOldExperimentTitle[] = "Old Version EXP File";
inline constexpr char kCantLoadTitle[] = "Kestrevan";  // the program's title

}  // namespace kv
