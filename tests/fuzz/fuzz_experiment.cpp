// Reading and applying an experiment file for the two experiment targets
// (library kvfuzzexperiment, over the main window's library).
#include "tests/fuzz/fuzz_support.h"

#include <exception>

#include "core/shared_state.h"
#include "mainwindow/experiment_file.h"

namespace kvfuzz {

void ReadAndApplyExperiment(const std::string& path)
{
    kv::ResetSharedState();
    kv::InitConstants();
    try {
        kv::ApplyExperiment(kv::ReadExperimentFile(path), nullptr);
    } catch (const std::exception&) {
        // A refusal is an answer; only crashes and undefined behaviour count.
    }
}

}  // namespace kvfuzz
