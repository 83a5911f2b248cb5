// Data sets built in memory for the command tests.
#pragma once

#include <functional>
#include <string>

#include "core/shared_state.h"
#include "datasets/data_sets.h"
#include "tests/datapresenter/fake_data_window.h"

namespace kvtest {

// n points from radius r0 in steps of dr, signal f(radius), third column 1.0;
// appended as a loaded set with its row created.
inline int AddSet(FakeDataWindow& w, const std::string& name, double r0, double dr, int n,
                  const std::function<double(double)>& f = [](double r) { return r; })
{
    kv::DataSetRecord d;
    d.FileName = name;
    d.Header = "R 2 20.0 42000";
    d.Comment = "comment of " + name;
    d.NumPoints = static_cast<std::int16_t>(n);
    for (int i = 0; i < n; ++i) {
        d.Radius(i) = r0 + dr * i;
        d.Signal(i) = f(d.Radius(i));
        d.StdErr(i) = 1.0;
        d.UsePoint(i) = true;
    }
    d.Rmen = d.Radius(0);
    d.Rbase = d.Radius(n - 1);
    const int index = kv::AppendDataSet(d);
    w.setup_datapage();
    return index;
}

}  // namespace kvtest
