#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/format.h"
#include "core/val.h"
#include "tests/support/comma_locale.h"

namespace {

struct Case {
    double x;
    const char* pattern;
    const char* expected;
};

TEST(FormatTest, PatternsOfTheReports)
{
    const Case cases[] = {
        // Fixed point, leading and trailing digits.
        {0.05, "0.0000", "0.0500"},
        {-2, "0.0000", "-2.0000"},
        {1234.5, "#0.00", "1234.50"},
        {0.5, "#0.00", "0.50"},
        {0.5, "##0.0000", "0.5000"},
        {5, "00.00", "05.00"},
        {1234567.891, "#,##0.00", "1,234,567.89"},
        {999.999, "#,##0.00", "1,000.00"},
        {12.5, "##,###.0", "12.5"},
        {0.3, "### ", " "},
        {0, "###", ""},
        {40000, "#####", "40000"},
        {40000, "##### RPM = ", "40000 RPM = "},
        {0.5, "#.####", ".5"},
        {0.73, "0.###0 ", "0.7300 "},
        {1.0, "0.####0", "1.00000"},
        {95.46, "##.0#", "95.46"},
        {90, "##.0#", "90.0"},
        {0.5, "###.#0 secs", ".50 secs"},
        {12.345, "###.#0 secs", "12.35 secs"},
        {3.14159, "#0.000 cm-2", "3.142 cm-2"},
        {12, " ###: ", " 12: "},
        {81234.4, " ##0 Da", " 81234 Da"},
        {0.2, " ##0 Da", " 0 Da"},
        // Scientific.
        {0.0123, "0.000E+##", "1.230E-2"},
        {7500, "0.000E+##", "7.500E+3"},
        {1, "0.000E+##", "1.000E+0"},
        {1e100, "0.000E+##", "1.000E+100"},
        {7500, "0.000E+00", "7.500E+03"},
        {0.000123, "0.00E+00", "1.23E-04"},
        {-0.000123, "0.00E+00", "-1.23E-04"},
        {0, "0.00E+00", "0.00E+00"},
        {12345, "0.00E-00", "1.23E04"},
        {0.0012345, "0.00E-00", "1.23E-03"},
        {9.9996e-3, "0.000E+##", "1.000E-2"},
        {5, "+0.000E+00 ", "+5.000E+00 "},
        // Sections.
        {1.5, " 0.00E+00;-0.00E+00", " 1.50E+00"},
        {-1.5, " 0.00E+00;-0.00E+00", "-1.50E+00"},
        {-1.5, "0.00;(0.00)", "(1.50)"},
        {-1.5, "0.00;", "-1.50"},
        {0, "0.00;-0.00;zero", "zero"},
        {-0.001, "0.00", "-0.00"},
        // Literals: quoted, escaped, colon.
        {7, "\"n=\"0", "n=7"},
        {7, "\\#0", "#7"},
        {7, "0:", "7:"},
    };
    for (const auto& c : cases) EXPECT_EQ(kv::Format(c.x, c.pattern), c.expected) << c.x << " with " << c.pattern;
}

// Halves are rounded away from zero on the value's 15-digit decimal form, not
// on its binary value.
TEST(FormatTest, HalvesRoundAwayFromZeroOnTheDecimalForm)
{
    const Case cases[] = {
        {0.00005, "0.0000", "0.0001"},
        {0.00015, "0.0000", "0.0002"},  // binary 1.4999999999999999e-4
        {2.675, "0.00", "2.68"},         // binary 2.67499999999999982
        {0.125, "0.00", "0.13"},         // an exact binary half
        {-0.125, "0.00", "-0.13"},
        {1.0005, "0.000E+00", "1.001E+00"},
        {2.5, "#", "3"},
        {0.1 + 0.2, "0.0000000000000000", "0.3000000000000000"},
        {0.00004999, "0.0000", "0.0000"},
        {99.99995, "0.0000", "100.0000"},
    };
    for (const auto& c : cases) EXPECT_EQ(kv::Format(c.x, c.pattern), c.expected) << c.x << " with " << c.pattern;
}

TEST(FormatTest, DisplayRule)
{
    const Case cases[] = {
        {0.05, "", "0.0500"},       {0.04999, "", "4.999E-2"}, {100, "", "1.000E+2"},
        {99.5, "", "99.5000"},      {-0.05, "", "-0.0500"},    {0, "", "0.0000"},
        {7500, "", "7.500E+3"},     {0.0123, "", "1.230E-2"},  {-2, "", "-2.0000"},
        {-7500, "", "-7.500E+3"},   {1e-300, "", "1.000E-300"}, {0.049999999, "", "5.000E-2"},
        {99.99999, "", "100.0000"}, {0.73, "", "0.7300"},
    };
    for (const auto& c : cases) EXPECT_EQ(kv::FormatForDisplay(c.x), c.expected) << c.x;
}

TEST(FormatTest, GeneralFormAndNonFiniteValues)
{
    EXPECT_EQ(kv::Format(0.1, ""), "0.1");
    EXPECT_EQ(kv::Format(-1234.5, ""), "-1234.5");
    try {
        kv::Format(1.0 / 0.0 * 0.0 + 1.0 / 0.0, "0.00");
        FAIL() << "no error";
    } catch (const kv::RuntimeError& e) {
        EXPECT_EQ(e.number(), 6);
    }
}

// The C library's own "%.*f" and "%.*G" in the "C" locale (this test
// program never leaves it but inside a CommaLocale) are the reference.
std::string Printf(const char* format, int precision, double x)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, format, precision, x);
    return buf;
}

std::vector<double> SampleValues()
{
    std::vector<double> xs = {0.0,    -0.0,  0.5,     1.5,   2.5,      2.675,  -2.675, 0.125, 1e-7,
                              19.5,   20.0,  1e20,    -1e20, 123456.5, 1e-300, 1e300,  8.27,  11.69,
                              0.0005, 0.05,  99.9999, 1e6,   1234567.0};
    std::mt19937_64 rng(31);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-12, 12);
    for (int i = 0; i < 400; ++i) xs.push_back(mantissa(rng) * std::pow(10.0, exponent(rng)));
    return xs;
}

TEST(FormatTest, FixedAndGeneralTextsAreTheCLibrarysInTheCLocale)
{
    ASSERT_EQ(std::string(std::localeconv()->decimal_point), ".");
    for (double x : SampleValues()) {
        for (int d : {0, 1, 2, 4, 7}) EXPECT_EQ(kv::FixedDecimals(x, d), Printf("%.*f", d, x)) << x << " " << d;
        for (int p : {1, 3, 7, 15}) EXPECT_EQ(kv::GeneralDigits(x, p), Printf("%.*G", p, x)) << x << " " << p;
    }
    for (double bad : {HUGE_VAL, -HUGE_VAL, std::nan("")}) {
        EXPECT_THROW(kv::FixedDecimals(bad, 2), kv::RuntimeError);
        EXPECT_THROW(kv::GeneralDigits(bad, 7), kv::RuntimeError);
    }
}

// Every text conversion of the program, once in the "C" locale and once with
// a decimal comma in force: the same texts and the same numbers.
TEST(FormatTest, NumbersReadAndWriteTheSameUnderADecimalCommaLocale)
{
    const char* patterns[] = {"0.0000", "0.000E+##", "#,##0.00", "##.####", " 0.00E+00", "0.###0", ""};
    const char* texts[] = {"6.9001", " -1.5E+3 ", "2.5D-2", "&HFF", "12,5", "7.", ".25", "1e999", "0,71"};
    auto run = [&] {
        std::vector<std::string> out;
        for (double x : SampleValues()) {
            if (std::fabs(x) > 1e200 || (std::fabs(x) < 1e-200 && x != 0)) continue;  // some patterns overflow a line
            for (const char* p : patterns) out.push_back(kv::Format(x, p));
            out.push_back(kv::FormatForDisplay(x));
            out.push_back(kv::FixedDecimals(x, 3));
            out.push_back(kv::GeneralDigits(x, 7));
        }
        for (const char* t : texts) {
            try {
                out.push_back(kv::FixedDecimals(kv::Val(t), 17));
            } catch (const kv::RuntimeError& e) {
                out.push_back("error " + std::to_string(e.number()));
            }
            for (bool comma : {false, true}) {
                const auto v = kv::ToNumber(t, comma);
                out.push_back(v ? kv::FixedDecimals(*v, 17) : "none");
            }
        }
        return out;
    };
    const std::vector<std::string> classic = run();
    EXPECT_EQ(classic[0], "0.0000");
    kvtest::CommaLocale comma;
    KV_ASSERT_COMMA_LOCALE(comma);
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5");  // the C library itself now writes commas
    const std::vector<std::string> underComma = run();
    ASSERT_EQ(underComma.size(), classic.size());
    for (std::size_t i = 0; i < classic.size(); ++i) EXPECT_EQ(underComma[i], classic[i]) << i;
}

}  // namespace
