// The fixed-point writer and the one-pass field readers against the standard
// library's own conversions: std::to_chars for every text written, and a
// reader built from std::from_chars the way rinfill read its fields before
// (trim, check, convert) for every text read.
#include "fixedpoint.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

using namespace rinfill;

namespace {

// The reference text. to_chars rounds the exact binary value, and a true tie goes to the even
// digit: 2.5 with no decimals gives "2" and 0.125 with two gives "0.12".
std::string toChars(double v, int decimals)
{
    // The largest double has 309 digits before the point, so 400 bytes leave room for a sign, the
    // point and the decimals.
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    EXPECT_EQ(r.ec, std::errc());
    return std::string(buf, r.ptr);
}

// fixedText returns the length it wrote, and the string is built from that length without looking
// for a terminator.
std::string ours(double v, int decimals)
{
    char buf[FixedTextCapacity];
    return std::string(buf, fixedText(v, decimals, buf));
}

// What putFixed must give: the to_chars text right-aligned, or no text when
// it is wider than the field.
std::string expectedField(double v, int decimals, int width)
{
    const std::string t = toChars(v, decimals);
    // This test must come before the padding is computed, because the subtraction is unsigned and
    // would wrap for a longer text. A text exactly as long as the field still fits.
    if (t.size() > static_cast<std::size_t>(width))
        return "<too wide>";
    return std::string(static_cast<std::size_t>(width) - t.size(), ' ') + t;
}

// Returns the field putFixed wrote, or the same "<too wide>" marker as expectedField when putFixed
// returns null, so that the two results compare directly as strings.
std::string field(double v, int decimals, int width)
{
    char buf[64];
    // The filler makes an overrun visible: after the call the byte just past the field must still
    // be '#'. The width has to stay below 64 for that byte to exist.
    std::memset(buf, '#', sizeof buf);
    const char* end = putFixed(buf, v, decimals, width);
    if (!end)
        return "<too wide>";
    EXPECT_EQ(end, buf + width);
    EXPECT_EQ(buf[width], '#') << "nothing written past the field";
    return std::string(buf, static_cast<std::size_t>(width));
}

// The reference reader: blanks and tabs trimmed, then an optional sign and
// digits with at most one point, at least one digit; converted by from_chars.
enum class Ref { Blank, Number, Invalid };
// Decides the kind of a field and, for a number, its value. The characters are checked before the
// conversion because from_chars would also take texts such as "inf" and "nan", which are not valid
// fields.
Ref referenceDecimal(std::string_view s, double& v)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    if (s.empty())
        return Ref::Blank;
    std::string_view body = s;
    // The sign is removed from body for the check only; s keeps it for the conversion.
    if (body.front() == '+' || body.front() == '-')
        body.remove_prefix(1);
    bool digit = false, point = false;
    for (char c : body) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.' && !point)
            point = true;
        else
            return Ref::Invalid;
    }
    // Rejects a lone sign or point, while "5." and "-.5" pass because they hold a digit.
    if (!digit)
        return Ref::Invalid;
    // from_chars accepts a minus but no plus. A text such as "+-1" cannot reach this step, as the
    // loop has already refused its second sign.
    if (s.front() == '+')
        s.remove_prefix(1);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    // The conversion must use up the whole text, and a value outside the range of double counts as
    // invalid.
    return r.ec == std::errc() && r.ptr == s.data() + s.size() ? Ref::Number : Ref::Invalid;
}

FieldScan expectedScan(Ref r)
{
    return r == Ref::Blank ? FieldScan::Blank : r == Ref::Number ? FieldScan::Number : FieldScan::Invalid;
}

// Compares scanDecimal with the reference on one text; the same bits for a number.
::testing::AssertionResult readsLikeFromChars(const std::string& text)
{
    // The two start values differ, so a scanDecimal that reports a number without storing it does
    // not match by accident.
    double want = 0, got = 12345.0;
    const FieldScan expected = expectedScan(referenceDecimal(text, want));
    const FieldScan scanned = scanDecimal(text, got);
    if (scanned != expected)
        return ::testing::AssertionFailure() << "\"" << text << "\": kind " << static_cast<int>(scanned) << ", want "
                                             << static_cast<int>(expected);
    // Comparing bits instead of values tells -0.0 from 0.0, which are equal under ==. The text
    // "-0.000" must keep its sign.
    if (expected == FieldScan::Number && std::bit_cast<std::uint64_t>(got) != std::bit_cast<std::uint64_t>(want))
        return ::testing::AssertionFailure() << "\"" << text << "\": " << got << ", want " << want;
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(FixedWriter, EdgeCasesMatchToChars)
{
    const double denormMin = std::numeric_limits<double>::denorm_min();
    // The values cover exact ties such as 0.5 and 2.5 with their nearest neighbours, carries that
    // lengthen the number such as 9999999999.9995, the region around 2^52 where doubles stop
    // having fractions, 2^64 where an unsigned 64-bit integer overflows, and the extremes,
    // subnormals, infinities and NaN.
    const double cases[] = {
        0.0, -0.0, 1.0, -1.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.375, 1e-4, -1e-4, 0.0005, 0.00049999999999999999,
        0.9995, 0.9994999999999999, 1.0005, 123456.7895, 99999999999.9, 9999999999.999, 9999999999.9995,
        -9999999999.9995, 999999999.9995, 21013515.568, -21013515.568, 0.000123456789, 2.0000000005,
        29.9999999999, 30.0000000, 59.99999995, 1e-9, 5e-10, 4.9999999999e-10, 1e15, 1e16, 4503599627370495.5,
        4503599627370496.0, 9007199254740993.0, 1e19, 1.8446744073709552e19, 1e22, 1e300,
        std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
        std::numeric_limits<double>::min(), denormMin, -denormMin, 1e-310, std::nextafter(0.5, 0.0),
        std::nextafter(0.5, 1.0), std::nextafter(1e-3, 0.0), std::nextafter(1e-3, 1.0),
        std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
    };
    for (double v : cases)
        for (int d = 0; d <= MaxFixedDecimals; ++d) {
            EXPECT_EQ(ours(v, d), toChars(v, d)) << v << " with " << d << " decimals";
            // Width 1 refuses nearly everything but single digits such as "0" with no decimals;
            // the wider fields exercise both padding and refusal.
            for (int width : {1, 11, 12, 14, 20})
                EXPECT_EQ(field(v, d, width), expectedField(v, d, width)) << v << " " << d << " in " << width;
        }
}

TEST(FixedWriter, RinexFieldsThatDoNotFitAreRefused)
{
    struct Case { double value; int decimals, width; std::string text; };
    // Three decimals and the point take 4 of the 14 characters, which leaves 10 for sign and
    // integer digits. So 9999999999.999 fits, and its negative does not. Rounding comes before the
    // width check: 9999999999.9996 becomes 10000000000.000, fifteen characters.
    const Case cases[] = {
        {9999999999.999, 3, 14, "9999999999.999"},
        {-999999999.999, 3, 14, "-999999999.999"},
        {-9999999999.999, 3, 14, "<too wide>"},  // fifteen characters
        {99999999999.9, 3, 14, "<too wide>"},    // the value that marks an absent observation
        {9999999999.9996, 3, 14, "<too wide>"},  // rounds up to eleven digits
        {-0.0004, 3, 14, "        -0.000"},      // the sign stays, as to_chars writes it
        {0.123456789, 9, 12, " 0.123456789"},
        {-0.123456789, 9, 12, "-0.123456789"},
        {-10.123456789, 9, 12, "<too wide>"},
        {29.99999996, 7, 11, " 30.0000000"},
        {29.99999994, 7, 11, " 29.9999999"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(field(c.value, c.decimals, c.width), c.text) << c.value;
        // The second check holds the handwritten text against to_chars too, so a mistake in the
        // table shows up as well.
        EXPECT_EQ(field(c.value, c.decimals, c.width), expectedField(c.value, c.decimals, c.width)) << c.value;
    }
}

TEST(FixedWriter, RandomSweepMatchesToChars)
{
    // The fixed seed gives the engine the same sequence on every run. The distributions are left
    // to the standard library, so the values derived from them may differ between libraries.
    std::mt19937_64 rng(20261226);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> decimalsOf(0, MaxFixedDecimals);
    std::uniform_int_distribution<std::int64_t> whole(-9999999999LL, 9999999999LL);
    // Shared by both lambdas: every mismatch counts, but only the first 20 are printed, so a
    // broken writer does not flood the log.
    int failures = 0;
    auto check = [&](double v, int d) {
        const std::string a = ours(v, d), b = toChars(v, d);
        if (a != b && ++failures <= 20)
            ADD_FAILURE() << std::hexfloat << v << std::defaultfloat << " (" << v << ") with " << d
                          << " decimals: \"" << a << "\", want \"" << b << "\"";
    };
    // Same as check, but for the padded field, where a refusal must also agree with the reference.
    auto checkField = [&](double v, int d, int w) {
        const std::string a = field(v, d, w), b = expectedField(v, d, w);
        if (a != b && ++failures <= 20)
            ADD_FAILURE() << std::hexfloat << v << std::defaultfloat << " with " << d << " decimals in " << w
                          << ": \"" << a << "\", want \"" << b << "\"";
    };
    for (int i = 0; i < 200000; ++i) {
        // Any bit pattern: every exponent, subnormals, infinities and NaN.
        const double anyBits = std::bit_cast<double>(rng());
        check(anyBits, decimalsOf(rng));
        // Observations: up to ten integer digits and random decimals.
        const double observation = static_cast<double>(whole(rng)) + unit(rng);
        check(observation, 3);
        checkField(observation, 3, 14);
        checkField(observation / 1e4, 3, 14);
        // Decimal texts read back (k / 1000) and their neighbours.
        const double read = static_cast<double>(whole(rng)) / 1000.0;
        checkField(read, 3, 14);
        // The neighbour one step towards zero is no longer the double closest to the decimal text,
        // yet it must round back to the same three decimals.
        checkField(std::nextafter(read, 0.0), 3, 14);
        // Near the halfway points, where one ulp decides the last digit.
        const int d = decimalsOf(rng);
        // With k = 12 and d = 2 this is 12.5 / 100 = 0.125, halfway between 0.12 and 0.13. Most
        // such quotients have no exact binary form and lie slightly to one side, so the writer
        // must look at the exact value and not assume a tie.
        const double half = (static_cast<double>(whole(rng) % 100000000) + 0.5) / std::pow(10.0, d);
        check(half, d);
        check(std::nextafter(half, 0.0), d);
        // The target 1e300 just means upwards; together with the line before, both neighbours of
        // the halfway value are tested.
        check(std::nextafter(half, 1e300), d);
        // Clock offsets and seconds as the epoch line writes them.
        const double clock = (unit(rng) - 0.5) * 2e-3;
        checkField(clock, 9, 12);
        // A value just below 60 may round up to 60.0000000, which still fits the 11 characters.
        checkField(unit(rng) * 60.0, 7, 11);
        checkField(unit(rng) * 60.0, 6, 12);
        // Magnitudes from 1e-12 to 1e20.
        const double wide = std::pow(10.0, unit(rng) * 32.0 - 12.0) * (unit(rng) < 0.5 ? -1.0 : 1.0);
        check(wide, decimalsOf(rng));
    }
    EXPECT_EQ(failures, 0);
}

TEST(FixedWriter, IntegersMatchPrintf)
{
    // The values sit on both sides of changes in digit count. The smallest long has no positive
    // counterpart, so negating it as a long would overflow.
    const long cases[] = {0, 1, -1, 9, 10, 99, 100, 12345, -12345, 99999999, 100000000, 1234567890123L,
                          std::numeric_limits<long>::max(), std::numeric_limits<long>::min()};
    for (long v : cases)
        for (int width : {0, 1, 2, 3, 6, 20}) {
            char want[64], got[64];
            std::snprintf(want, sizeof want, "%*ld", width, v);
            const char* end = putInt(got, v, width);
            // putInt returns the end of the text. The cast gives both pointers the same type,
            // which the string constructor needs.
            EXPECT_EQ(std::string(static_cast<const char*>(got), end), want) << v << " in " << width;
        }
}

TEST(FieldReader, DecimalTextsReadAsFromChars)
{
    // The list starts with blank and valid fields, goes on to numbers with more digits than a
    // double can hold exactly, and then to malformed ones: inner blanks, two points, an exponent,
    // a hexadecimal prefix, a comma and a sign apart from its digits. The byte \x80 is negative
    // where char is signed, which matters to a reader that classifies by character value.
    const char* const cases[] = {
        "",
        "              ",
        "  21013515.568",
        "  -1234567.891",
        "         0.000",
        "        -0.000",
        "9999999999.999",
        "-999999999.999",
        "  +1234567.891",
        "       -.5    ",
        "          5.  ",
        "   0001234.500",
        "\t 123.456\t",
        "12345678901234",
        "1234567.8901234",
        "0.000000000000000000000000001",
        "123456789012345678901234567890",
        "1 234.567",
        "  1234.56.7   ",
        "   12x4.567   ",
        "   +-1234.567 ",
        "   -          ",
        "      .       ",
        "   1e5        ",
        "   0x10       ",
        "  21013515,568",
        "  2101351\x80.568",
        "-  1234567.891",
        " - 1234567.891",
        "  12345 78.891",
        "1234567890.1 3",
        "  21013515.5 8",
        "  21013515.56 ",
        "  21013515.568 extra",
    };
    for (const char* text : cases)
        EXPECT_TRUE(readsLikeFromChars(text));
}

TEST(FieldReader, RandomTextsReadAsFromChars)
{
    std::mt19937_64 rng(4711);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<std::int64_t> whole(-9999999999LL, 9999999999LL);
    // Blanks and digits are repeated so that they are drawn more often than points, signs, the tab
    // and the letter. With equal odds, few random texts would be valid numbers.
    const std::string alphabet = "      0123456789012345678901234567890123456789..--+\tx";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    int failures = 0;
    auto check = [&](const std::string& text) {
        const auto r = readsLikeFromChars(text);
        if (!r && ++failures <= 20)
            ADD_FAILURE() << r.message();
    };
    char buf[64];
    for (int i = 0; i < 200000; ++i) {
        // Observations as RINEX writes them, F14.3, and the other layouts rinfill reads.
        std::snprintf(buf, sizeof buf, "%14.3f", static_cast<double>(whole(rng)) / 1000.0);
        check(buf);
        std::snprintf(buf, sizeof buf, "%14.3f", (unit(rng) - 0.5) * 2e5);
        check(buf);
        std::snprintf(buf, sizeof buf, "%11.7f", unit(rng) * 60.0);
        check(buf);
        std::snprintf(buf, sizeof buf, "%12.9f", (unit(rng) - 0.5) * 2e-3);
        check(buf);
        // Left-aligned fields with 0 to 11 decimals put the blanks behind the number; long ones
        // run past 14 characters and have none.
        std::snprintf(buf, sizeof buf, "%-14.*f", static_cast<int>(rng() % 12), (unit(rng) - 0.5) * 1e6);
        check(buf);
        // Fourteen characters from digits, blanks, points, signs and others.
        std::string text;
        for (int k = 0; k < 14; ++k)
            text.push_back(alphabet[pick(rng)]);
        check(text);
        // The usual layout with one character changed.
        std::snprintf(buf, sizeof buf, "%14.3f", static_cast<double>(whole(rng)) / 1000.0);
        std::string changed = buf;
        // The values stay below ten million in size, so "%14.3f" gives exactly 14 characters and
        // the index is within the text.
        changed[rng() % 14] = alphabet[pick(rng)];
        check(changed);
    }
    EXPECT_EQ(failures, 0);
}

TEST(FieldReader, IntegerFields)
{
    struct Case { const char* text; FieldScan kind; long value; };
    // Nine digits are accepted and ten refused, whatever their value. A leading zero does not mean
    // octal, so "05" reads 5, and a point makes the field invalid even with no decimals after it.
    const Case cases[] = {
        {"", FieldScan::Blank, 0},          {"   ", FieldScan::Blank, 0},       {"  5", FieldScan::Number, 5},
        {" 12", FieldScan::Number, 12},     {"-5 ", FieldScan::Number, -5},     {"+7", FieldScan::Number, 7},
        {"\t3\t", FieldScan::Number, 3},    {"123456789", FieldScan::Number, 123456789},
        {"1234567890", FieldScan::Invalid, 0}, {" 1 2", FieldScan::Invalid, 0}, {" -", FieldScan::Invalid, 0},
        {"5.", FieldScan::Invalid, 0},      {"x5", FieldScan::Invalid, 0},      {"05", FieldScan::Number, 5},
    };
    for (const Case& c : cases) {
        long v = -999;
        EXPECT_EQ(scanInteger(c.text, v), c.kind) << c.text;
        // The value is compared for numbers only; for blank and invalid fields the test says
        // nothing about what v holds.
        if (c.kind == FieldScan::Number) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}
