// The simulated scan file's text: line 1, header and data lines.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/val.h"
#include "simulation/scan_text.h"
#include "simulation/simulate.h"
#include "simulation/uniform_source.h"
#include "tests/simulation/sim_fixture.h"

namespace kvtest {
namespace {

std::vector<std::string> SplitCrLf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    EXPECT_EQ(at, text.size()) << "text does not end in CR LF";
    return lines;
}

TEST(SimScanText, DataLines)
{
    struct Case {
        double r, signal, rms;
        const char* line;
    };
    const Case cases[] = {
        {6.35, 0.1974, 0.01, "   6.3500   1.97400E-001    1.00000E-002"},
        {6.351, -0.0123, 0.01, "   6.3510  -1.23000E-002    1.00000E-002"},
        {7.2, 1234.5678, 0, "   7.2000   1.23457E+003    0.00000E+000"},
        {5.8, 0, 0.5, "   5.8000   0.00000E+000    5.00000E-001"},
    };
    for (const Case& c : cases) {
        const std::string line = kv::SimDataLine(c.r, c.signal, c.rms);
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(line.size(), 40u);
    }
}

TEST(SimScanText, HeaderLines)
{
    EXPECT_EQ(kv::SimHeaderLine(true, 280, 20, 16000), "P 8 20.0 16000 0099999 1.0000E12 675 21");
    EXPECT_EQ(kv::SimHeaderLine(false, 280, 4.5, 1000), "R 8 04.5 01000 0099999 1.0000E12 280 21");
    const std::string ip = "P 8 20.0 16000 0099999 1.0000E12 675 21";
    const std::string ra = kv::HeaderForOutputKind(ip, false, 280);
    EXPECT_EQ(ra, "R 8 20.0 16000 0099999 1.0000E12 280 21");
    EXPECT_EQ(kv::HeaderForOutputKind(ra, true, 280), ip);
    const std::string text = "KV:Ideal : x\r\n" + ip + "\r\n   6.3500 ...\r\n";
    EXPECT_EQ(kv::ReplaceHeaderInText(text, ip, ra), "KV:Ideal : x\r\n" + ra + "\r\n   6.3500 ...\r\n");
    EXPECT_EQ(kv::ReplaceHeaderInText("", ip, ra), "");
}

TEST_F(SimTest, LineOneOfEveryModel)
{
    const kv::SimEntryTexts t;  // the window's opening texts
    const std::string one = "MW(A)=60000, C(A)=1.00E-06, v(A)=0.730, E(A)=197400, dens=1.000";
    const std::string two =
        "MW(A)=60000,C(A)=1.00E-06,v(A)=0.730,E(A)=197400,MW(B)=60000,C(B)=1.00E-06,v(B)=0.730,E(B)=197400,"
        "dens=1.000";
    kv::gSimK1 = std::exp(12.0);
    kv::gSimK2 = std::exp(-2.5);
    kv::gSimK3 = std::exp(0.01);
    const std::string lines[] = {
        "KV:Ideal : " + one,
        "KV:Nonideal : " + one + ", B*M=0.01",
        "KV:Mon-Nmer : " + one + ", N=2, LnK1=12.0000",
        "KV:Mon-Nmer-Mmer : " + one + ", N=2, LnK1=12.0000, M=3, LnK2=-2.5000",
        "KV:Inc.Mon.- Mon.-Nmer : " + one + ", N=2, LnK1=12.0000, Alpha=0.10",
        "KV:Mon.- Nmer - Inc.Nmer : " + one + ", N=2, LnK1=12.0000, Alpha=0.10",
        "KV:A+B<>AB : " + two + ",LnKAB=12.0000",
        "KV:A+B<>AB+B<>AB2 : " + two + ",LnKAB=12.0000,LnKAB2=-2.5000",
        "KV:A+B<>AB+B<>AB2+B<>AB3 : " + two + ",LnKAB=12.0000,LnKAB2=-2.5000,LnKAB3=1.000E-2",
        "KV:Isodesmic Association : " + one + ", LnKiso=12.0000",
        "KV:nA<>An+B<>AnB : " + two + ",Nmer=2,LnKAn=12.0000,LnKAnB=-2.5000",
    };
    for (int model = 0; model <= 10; ++model) EXPECT_EQ(kv::SimLine1(model, t), lines[model]);
}

TEST_F(SimTest, ConstantNotPositiveFailsBeforeAnyProfileValue)
{
    kv::gSimK1 = 0;
    kv::MersenneUniform rng(1);
    try {
        kv::Simulate(s, 2, kv::SimEntryTexts(), rng);
        FAIL() << "no error";
    } catch (const kv::RuntimeError& e) {
        EXPECT_EQ(e.number(), 5);
    }
    EXPECT_EQ(s.m_R(1), 0.0);
}

TEST_F(SimTest, WholeFileLayoutAndReadingItsColumnsBack)
{
    s.m_RMS = 0.01;
    s.m_Header = kv::SimHeaderLine(false, 280, s.m_Temp, s.m_Speed);
    for (int model : {0, 7}) {
        SCOPED_TRACE("model " + std::to_string(model));
        kv::MersenneUniform rng(11);
        const std::string text = kv::Simulate(s, model, kv::SimEntryTexts(), rng);
        const std::vector<std::string> lines = SplitCrLf(text);
        ASSERT_EQ(lines.size(), 2u + 301u);
        EXPECT_EQ(lines[0], kv::SimLine1(model, kv::SimEntryTexts()));
        EXPECT_EQ(lines[1], "R 8 20.0 16000 0099999 1.0000E12 280 21");
        EXPECT_EQ(lines[1].size(), 39u);
        for (std::size_t k = 2; k < lines.size(); ++k) {
            const std::string& line = lines[k];
            const long i = static_cast<long>(k) - 2;
            ASSERT_EQ(line.size(), 40u) << line;
            ASSERT_EQ(line.find(','), std::string::npos) << line;
            // The reader's columns: radius 1-11, signal 12-26, error 28-41.
            EXPECT_NEAR(kv::Val(line.substr(0, 11)), s.m_R(i), 5e-5);
            EXPECT_NEAR(kv::Val(line.substr(11, 15)), s.m_Signal(i), 5e-6 * std::fabs(s.m_Signal(i)));
            EXPECT_EQ(kv::Val(line.substr(27)), 0.01);
        }
    }
}

}  // namespace
}  // namespace kvtest

namespace kvtest {
namespace {

TEST_F(SimTest, FailedRunIsReportedInAMessageBox)
{
    // The isodesmic pole at the grid's last point, 0.0004 cm beyond the base.
    s.m_Rbase = 6.6506;
    Derive();
    kv::gSimK1 = std::exp(18.0);
    dialogs.answerMsgBox(kv::mb::OK);
    kv::MersenneUniform rng(1);
    EXPECT_FALSE(kv::SimulateReported(s, 9, kv::SimEntryTexts(), rng).has_value());
    ASSERT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(dialogs.shown()[0].text,
              "Error while Simulating Data!  Error was The loading concentration can't be reached with K*c below 1 "
              "at every grid point: the last grid point lies beyond the base radius, where the isodesmic profile "
              "would reach its pole. Try a smaller K or loading concentration.\r\nPlease try more reasonable "
              "values for the simulation parameters.");
    EXPECT_EQ(dialogs.shown()[0].style, kv::mb::OKOnly | kv::mb::Critical);
    EXPECT_EQ(dialogs.shown()[0].title, "");
    // A run that succeeds shows nothing.
    kv::gSimK1 = std::exp(12.0);
    EXPECT_TRUE(kv::SimulateReported(s, 9, kv::SimEntryTexts(), rng).has_value());
}

}  // namespace
}  // namespace kvtest

#include "datasets/scan_file.h"

namespace kvtest {
namespace {

TEST_F(SimTest, SimulatedFileReadsBackThroughTheScanReader)
{
    // Every model, a noisy absorbance scan at 4.5 degC and 1000 rpm: the
    // reader gets the comment, the header fields, and every point's radius,
    // signal (6 significant digits) and standard error.
    s.m_Temp = 4.5;
    s.m_Speed = 21000;
    s.m_RMS = 0.02;
    s.m_Header = kv::SimHeaderLine(false, 230, s.m_Temp, s.m_Speed);
    Derive();
    for (int model = 0; model <= 10; ++model) {
        SCOPED_TRACE("model " + std::to_string(model));
        kv::MersenneUniform rng(static_cast<std::uint32_t>(model));
        const std::string text = kv::Simulate(s, model, kv::SimEntryTexts(), rng);
        kv::scan::ScanData out;
        const kv::scan::Result res = kv::scan::parse(text, kv::scan::Window{5.8f, 7.2f}, out);
        ASSERT_TRUE(res.ok()) << res.message;
        EXPECT_EQ(kv::Trim(out.comment), kv::SimLine1(model, kv::SimEntryTexts()));
        const kv::scan::HeaderFields h = kv::scan::ReadHeaderFields(out.header.str(), kv::scan::FileKind::Scan);
        EXPECT_FLOAT_EQ(h.temperature, 4.5f);
        EXPECT_EQ(h.runSpeed, 21000);
        EXPECT_EQ(h.wavelength, 230);
        ASSERT_EQ(out.points.size(), 301u);
        for (long i = 0; i < 301; ++i) {
            const kv::scan::DataLine& p = out.points[static_cast<std::size_t>(i)];
            ASSERT_NEAR(p.v, s.m_R(i), 5e-5);
            ASSERT_NEAR(p.signal, s.m_Signal(i), 5e-6 * std::fabs(s.m_Signal(i)));
            ASSERT_EQ(p.third, 0.02);
        }
    }
}

}  // namespace
}  // namespace kvtest
