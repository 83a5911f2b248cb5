// A data window without widgets: records what the data-set commands ask of it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/shared_state.h"
#include "datapresenter/data_window_services.h"

namespace kvtest {

class FakeDataWindow final : public kv::DataWindowServices {
public:
    kv::SourceChoice source;
    std::map<int, kv::DataRowView> rows;       // the rows that exist, by index
    std::vector<int> rowsCreated;              // setup_datapage calls, by index
    std::vector<int> rowsRemoved;
    std::map<int, bool> tabEnabled;
    int shownTab = -1;
    bool saveMenusEnabled = false;
    int layouts = 0, focusTaken = 0, validations = 0, refreshes = 0;
    bool chartShown = false;
    kv::EditChartView chart;
    std::string commentLines;

    kv::SourceChoice Source() override { return source; }
    void setup_datapage() override
    {
        const int i = kv::gDataSetCount - 1;
        rows[i] = kv::DataRowFor(i);
        rowsCreated.push_back(i);
        ++layouts;
        saveMenusEnabled = true;
    }
    void LayoutDataRows() override { ++layouts; }
    void SetRow(const kv::DataRowView& row) override { rows[row.index] = row; }
    void SetRowName(int row, const std::string& name) override { rows[row].name = name; }
    // As the window does: the rows after the removed one move up.
    void RemoveRow(int row) override
    {
        rowsRemoved.push_back(row);
        auto it = rows.find(row);
        if (it == rows.end()) return;
        while (rows.count(row + 1)) {
            rows[row] = rows[row + 1];
            ++row;
        }
        rows.erase(row);
    }
    bool UseBoxEnabled(int row) override { return rows.at(row).useEnabled; }
    void SetBlankButtonEnabled(int row, bool enabled) override { rows.at(row).blankEnabled = enabled; }
    std::string EditButtonCaption(int row) override { return rows.at(row).editCaption; }
    void SetEditButtonColor(int row, std::int32_t color) override { rows.at(row).editColor = color; }
    void SetTabEnabled(int tab, bool enabled) override { tabEnabled[tab] = enabled; }
    void ShowTab(int tab) override { shownTab = tab; }
    void ShowEditChart(const kv::EditChartView& view) override
    {
        chart = view;
        chartShown = true;
        shownTab = kv::tab::Edit;
    }
    void ClearEditChart() override
    {
        chart = {};
        chart.editable = false;
        chartShown = false;
    }
    void SetEditPointColors(std::int32_t color) override
    {
        for (auto& p : chart.points) p.color = color;
    }
    void SetSaveMenusEnabled(bool enabled) override { saveMenusEnabled = enabled; }
    void TakeFocusBack() override { ++focusTaken; }
    void ValidateFocusedEntry() override { ++validations; }
    void Refresh() override { ++refreshes; }
    void ShowCommentLines(const std::string& text) override { commentLines = text; }
};

}  // namespace kvtest
