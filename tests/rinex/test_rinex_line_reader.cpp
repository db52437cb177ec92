// The reading helpers of the RINEX readers: numbers as atof and atoi read
// them (checked against the C library itself in the C locale), Fortran "D"
// and "d" exponents, the C locale whatever the host's, columns beyond a
// line, and line ends.
#include "rinex/RinexLineReader.h"

#include "CommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>

namespace RR = VANDREL::RinexRead;

TEST(RinexReadNumbers, RealsReadAsAtofReadsThemInTheCLocale)
{
    // atof follows the locale of the C library, so it is set first; under a decimal comma the
    // reference values would be wrong.
    std::setlocale(LC_ALL, "C");
    // Texts without a Fortran exponent: the C library is the reference.
    const char* texts[] = {"", "   ", "0", "  1.5", "-2.25", "+3", ".5", "5.", "-.25e2", "1e-3", "  7.1E+05xyz",
                           "12abc", "1.2.3", "- 1", "e5", "1e", "1e+", "3.0-5.0", "  -0.000000000000e+00",
                           "123456789.123", "9.9e-320", "\t4.5"};
    // Compared without a tolerance; this does not tell -0.0 from 0.0.
    for (const char* t : texts)
        EXPECT_EQ(RR::toReal(t), std::atof(t)) << "\"" << t << "\"";
}

TEST(RinexReadNumbers, FortranExponentsAndOddFields)
{
    // Some of these part from atof, which gives infinity for "1e999" and "inf", NaN for "nan" and
    // 16 for "0x10"; toReal returns 0 for the four of them.
    struct Case {
        const char* text;
        double value;
        const char* why;
    } cases[] = {
        {"  .144737772644D-03", 0.144737772644e-03, "D exponent, no leading zero"},
        {"  .144737772644d-03", 0.144737772644e-03, "lower-case d is an exponent too"},
        {"-5.218750000000D+01", -52.1875, "negative mantissa"},
        {" 5.153636478420D+03", 5153.63647842, ""},
        {"-2.793967723850D-09-5.3D-15", -2.793967723850e-09, "the number ends where the next begins"},
        {"1.0D", 1.0, "an exponent letter without digits ends the number"},
        {"1.0D+", 1.0, ""},
        {"1e999", 0.0, "not a finite number: 0"},
        {"nan", 0.0, "no digits"},
        {"inf", 0.0, ""},
        {"0x10", 0.0, "no hexadecimal"},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(RR::toReal(c.text), c.value) << "\"" << c.text << "\" " << c.why;
}

TEST(RinexReadNumbers, IntegersReadAsAtoiReadsThem)
{
    const char* texts[] = {"", " 13", "-7", "+4", "12.9", " 0 5", "abc", "  2018", "-", "007"};
    for (const char* t : texts)
        EXPECT_EQ(RR::toInt(t), std::atoi(t)) << "\"" << t << "\"";
    // atoi has no defined result beyond the range of int, so these two are held against the limits
    // and not against the C library.
    EXPECT_EQ(RR::toInt("99999999999999999999"), std::numeric_limits<int>::max());
    EXPECT_EQ(RR::toInt("-99999999999999999999"), std::numeric_limits<int>::min());
}

TEST(RinexReadNumbers, TheHostLocaleDoesNotMatter)
{
    const std::string comma = vandtest::commaLocale();
    if (comma.empty())
        GTEST_SKIP() << "no locale with a decimal comma is available";
    vandtest::ScopedGlobalLocale host(comma);
    // Proves that the comma locale is in force, because atof stops at the point. Without this the
    // checks below could pass under a locale that changes nothing.
    ASSERT_EQ(std::atof("2.5"), 2.0) << "the host locale reads a decimal comma";
    EXPECT_EQ(RR::toReal("2.5"), 2.5);
    EXPECT_EQ(RR::toReal(" 1.400000000000D+02"), 140.0);
    EXPECT_EQ(RR::toReal("2,5"), 2.0) << "a comma is never a decimal separator in RINEX";
}

TEST(RinexReadNumbers, TruncationIntoUnsignedFields)
{
    // A plain cast of a negative, too large or NaN value to these unsigned types is undefined in
    // C++; truncateTo maps them to 0, the maximum and 0.
    EXPECT_EQ(RR::truncateTo<unsigned short>(63.9), 63);
    EXPECT_EQ(RR::truncateTo<unsigned short>(-1.0), 0);
    EXPECT_EQ(RR::truncateTo<unsigned short>(1e9), std::numeric_limits<unsigned short>::max());
    EXPECT_EQ(RR::truncateTo<unsigned long>(std::numeric_limits<double>::quiet_NaN()), 0ul);
    EXPECT_EQ(RR::clampTo<unsigned short>(-5), 0);
    EXPECT_EQ(RR::clampTo<unsigned short>(70000), std::numeric_limits<unsigned short>::max());
    EXPECT_EQ(RR::clampTo<unsigned>(2018), 2018u);
}

TEST(RinexReadColumns, ColumnsBeyondALineAreBlank)
{
    const std::string line = " 1 05  4  2";
    // Columns count from 1 and both ends are included. The line has 11 characters, so 10 to 30 is
    // cut to " 2"; 12 starts just behind the end and 40 well beyond it, where a plain substr would
    // throw.
    EXPECT_EQ(RR::columns(line, 1, 2), " 1");
    EXPECT_EQ(RR::columns(line, 10, 11), " 2");
    EXPECT_EQ(RR::columns(line, 10, 30), " 2");
    EXPECT_EQ(RR::columns(line, 12, 30), "");
    EXPECT_EQ(RR::columns(line, 40, 60), "");
    EXPECT_EQ(RR::columns("", 1, 80), "");
    EXPECT_EQ(RR::padded("ab", 4), "ab  ");
    EXPECT_EQ(RR::padded("abcdef", 4), "abcd");
    EXPECT_TRUE(RR::hasLabel(std::string(60, ' ') + "ION ALPHA", "ION ALPHA"));
    EXPECT_FALSE(RR::hasLabel("ION ALPHA", "ION ALPHA")) << "the label belongs in columns 61-80";
    // The label is in the line but starts in column 56, so it does not count.
    EXPECT_FALSE(RR::hasLabel(std::string(55, ' ') + "ION ALPHA", "ION ALPHA"));
    // The last argument is what comes back when the text is not found.
    EXPECT_EQ(RR::findIn("abc END OF HEADER", "END OF HEADER", 999u), 4u);
    EXPECT_EQ(RR::findIn("abc", "END OF HEADER", 999u), 999u);
    EXPECT_EQ(RR::fullYear(5), 2005);
    EXPECT_EQ(RR::fullYear(80), 1980);
    EXPECT_EQ(RR::fullYear(99), 1999);
    EXPECT_EQ(RR::fullYear(2018), 2018);
}

TEST(RinexReadLines, LineEndsAndALastLineWithoutOne)
{
    // One "\r" before the line end, or at the end of the text, is removed; a second one stays. An
    // empty line counts as a line, while a final "\n" starts no further one.
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r", {"a", "b"}},
        {"\n\n", {"", ""}},
        {"", {}},
        {"a\r\r\n", {"a\r"}},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.text);
        std::vector<std::string> got;
        std::string line;
        while (RR::getLine(in, line))
            got.push_back(line);
        EXPECT_EQ(got, c.lines) << "\"" << c.text << "\"";
        // The loop has to end because the input ran out, not for another reason.
        EXPECT_TRUE(in.eof());
    }
}
