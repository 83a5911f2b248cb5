// Writes seed inputs for the fuzz targets from the program's own writers:
// a scan file, a chart stream, a log, the settings store, and experiment
// files (whole, and split into the members target's form). One folder per
// target under the folder named on the command line.
#include <QImage>
#include <QSettings>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/qt/settings.h"
#include "core/shared_state.h"
#include "core/start_values.h"
#include "datasets/experiment_format.h"
#include "datasets/scan_file.h"
#include "platform/chart/chart_model.h"
#include "platform/chart/chart_stream.h"
#include "platform/richtext/rich_text_box.h"
#include "platform/zip/zip_archive.h"
#include "tests/fuzz/fuzz_support.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& folder, const std::string& name, std::string_view bytes)
{
    fs::create_directories(folder);
    std::ofstream(folder / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string_view View(const std::vector<std::uint8_t>& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

std::string LittleEndian32(std::size_t n)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return s;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    const fs::path out(argv[1]);
    kvfuzz::EnsureApp();
    kv::ResetSharedState();
    kv::InitStartValues();

    std::vector<kv::scan::PointOut> points;
    for (int i = 0; i < 12; ++i) points.push_back({6.9 + 0.01 * i, 0.1 + 0.02 * i, 0.005});
    const std::string scan = kv::scan::serialize("KV: seed scan", "R 1 20.0 20000 0012345 1.0000E12 280 1", points);
    Write(out / "scan_file", "writer.RA1", scan);
    Write(out / "match_scan", "writer.RA1", scan);

    kv::chart::ChartModel chart;
    chart.titleLines = {"seed chart"};
    kv::chart::Series series;
    series.title = "data";
    for (int i = 0; i < 5; ++i) series.points.push_back({6.9 + 0.01 * i, 0.1 * i});
    chart.series.push_back(series);
    const kv::ChartStream stream = kv::chart::WriteChartStream(chart);
    Write(out / "chart_stream", "writer.bin", View(stream));

    kv::RichTextBox box;
    box.setPlainText("Kestrevan - Version 0.1\nModel :: Ideal\n  1   0.00123   (0.00045)");
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    box.AppendPicture(picture);
    box.SetSelStart(0);
    box.SetSelLength(9);
    box.SetSelBold(true);
    const std::string rtf = box.Rtf();
    Write(out / "rtf", "writer.rtf", rtf);

    kv::SaveSettings();
    std::string settings;
    {
        QSettings store("Kestrevan", "Kestrevan");
        for (const QString& group : store.childGroups()) {
            settings += "[" + group.toStdString() + "]\n";
            store.beginGroup(group);
            for (const QString& key : store.childKeys())
                settings += key.toStdString() + "=" + store.value(key).toString().toStdString() + "\n";
            store.endGroup();
        }
        store.clear();
    }
    Write(out / "settings", "writer.ini", settings);

    std::vector<kv::DataSetRecord> sets(1);  // a record is some 62 KB: one keeps the corpus small
    for (std::size_t k = 0; k < sets.size(); ++k) {
        sets[k].FileName = "seed" + std::to_string(k) + ".ra1";
        sets[k].NumPoints = 3;
        for (int i = 0; i < 3; ++i) {
            sets[k].Radius(i) = 6.9 + 0.01 * i;
            sets[k].Signal(i) = 0.1 * i;
            sets[k].UsePoint(i) = true;
        }
    }
    const auto data = kv::EncodeDataFile(kv::gFitParams, sets, "/seed", false);
    const auto charts = kv::EncodeChartFile(std::vector<kv::ChartStream>{stream});
    const std::vector<kv::ZipMember> members = {
        {"datafile.bin", data}, {"logfile.rtf", {rtf.begin(), rtf.end()}}, {"chartfile.bin", charts}};
    Write(out / "experiment_bytes", "writer.exz", View(kv::ZipBytes(members)));
    // The members target fills "datafile.bin" up to its length with zeros:
    // a set without points, its zeros left off, makes a small seed.
    sets[0].NumPoints = 0;
    for (int i = 0; i < 3; ++i) sets[0].Radius(i) = sets[0].Signal(i) = 0.0, sets[0].UsePoint(i) = false;
    std::vector<std::uint8_t> sparse = kv::EncodeDataFile(kv::gFitParams, sets, "/seed", false);
    const std::size_t length = sparse.size();
    while (!sparse.empty() && sparse.back() == 0) sparse.pop_back();
    Write(out / "experiment_members", "writer.bin",
          LittleEndian32(length) + std::string(View(sparse)) + LittleEndian32(rtf.size()) + rtf +
              std::string(View(charts)));
    return 0;
}
