// The data window's parameter panel for each model: which global rows it
// shows, what the K labels and the K-ratio box say. The expectations are
// written out here, not read from the model table, so a wrong row shows.
#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

#include <memory>
#include <string>

#include "core/shared_state.h"
#include "datawindow/frm_data.h"
#include "fit/fit_state.h"
#include "tests/support/kv_test.h"

namespace {

using namespace kv;

struct PanelCase {
    int model;
    const char* rows;    // shown rows: W MWB2, V VirialC, N N1mer, 1 LnK1, M N2mer, 2 LnK2, 3 LnK3, A Alpha, R K ratios
    const char* lnK1;    // lblLnK1 with ln K shown
    const char* lnK2;    // lblLnK2 (as the panel left it)
    const char* ratios;  // lblConstrainKratios when shown
};

class ModelPanelTest : public kvtest::KvTest {
protected:
    void SetUp() override
    {
        KvTest::SetUp();
        kvtest::EnsureApp();
        InitConstants();
        InitDefaultFitParams();
        ResetFitState();
        w = std::make_unique<frmData>();
        w->Form_Load();
        w->show();
    }
    void TearDown() override
    {
        w.reset();
        KvTest::TearDown();
    }
    bool Shown(const char* name) { return !w->findChild<QWidget*>(name)->isHidden(); }
    std::string Text(const char* name) { return w->findChild<QLabel*>(name)->text().toStdString(); }
    std::unique_ptr<frmData> w;
};

TEST_F(ModelPanelTest, EachModelShowsItsParameters)
{
    const PanelCase cases[] = {
        {0, "", "LnK1", "LnK2", nullptr},
        {1, "V", "LnK1", "LnK2", nullptr},
        {2, "N1", "LnK1", "LnK2", nullptr},
        {3, "N1M2", "LnK1", "LnK2", nullptr},
        {4, "N1A", "LnK1", "LnK2", nullptr},
        {5, "N1A", "LnK1", "LnK2", nullptr},
        {6, "W1", "LnK1", "LnK2", nullptr},
        {7, "W12R", "LnK1", "LnK2", "Constrain K2/K1"},
        {8, "W123R", "LnK1", "LnK2", "Constrain K2/K1 and K3/K1"},
        {9, "1", "LnKi", "LnK2", nullptr},
        {10, "WN12", "LnKs", "LnKh", nullptr},
    };
    const std::pair<char, const char*> rowLabels[] = {{'W', "lblMWB2"}, {'V', "lblVirialC"}, {'N', "lblN1mer"},
                                                      {'1', "lblLnK1"}, {'M', "lblN2mer"},   {'2', "lblLnK2"},
                                                      {'3', "lblLnK3"}, {'A', "lblAlpha"},   {'R', "lblConstrainKratios"}};
    gKFormat = 0;
    for (const PanelCase& c : cases) {
        SCOPED_TRACE("model " + std::to_string(c.model));
        w->SetupModelPanel(c.model);
        EXPECT_TRUE(Shown("lblMWB"));
        for (const auto& [code, label] : rowLabels)
            EXPECT_EQ(Shown(label), std::string(c.rows).find(code) != std::string::npos) << label;
        EXPECT_EQ(Text("lblLnK1"), c.lnK1);
        EXPECT_EQ(Text("lblLnK2"), c.lnK2);
        if (c.ratios) EXPECT_EQ(Text("lblConstrainKratios"), c.ratios);
        EXPECT_EQ(gHeteroModel, std::string(c.rows).find('W') != std::string::npos);
    }
}

}  // namespace
