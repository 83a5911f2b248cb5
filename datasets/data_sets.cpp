#include "datasets/data_sets.h"

#include "core/format.h"
#include "core/shared_state.h"

namespace kv {

std::string DataSetLabel(int index)
{
    return "Dataset #" + Format(index + 1, "##") + ":: " + gDataSets(index).FileName.trimmed();
}

int AppendDataSet(const DataSetRecord& d)
{
    const int index = gDataSetCount;
    if (gDataSets.ubound() < index + 1) gDataSets.ReDimPreserve(0, index + 1);
    gDataSets(index) = d;
    gDataSetCount = index + 1;
    return index;
}

bool EditSetValid() { return gEditSet >= 0 && gEditSet < gDataSetCount; }

}  // namespace kv
