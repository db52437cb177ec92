// The integer-based fixed-point writer against std::to_chars, the text it
// must give: a table of the cases where rounding in integers can go wrong
// (exact ties, values next to a tie, the limits of the integer path, signed
// zeros, values too large or not finite) and a randomized sweep over the
// magnitudes and decimals the RINEX writers use and over arbitrary doubles.
#include "core/DecimalWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

using VANDREL::appendFixed;
using VANDREL::appendInt;

namespace {

// std::to_chars' fixed text with max(prec, 0) decimals, blank-padded to
// `width`; "*" where std::to_chars has no room in 400 characters.
std::string reference(double v, int width, int prec)
{
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, std::max(prec, 0));
    std::string s = res.ec == std::errc() ? std::string(buf, res.ptr) : std::string("*");
    if (width > 0 && s.size() < static_cast<std::size_t>(width))
        s.insert(0, static_cast<std::size_t>(width) - s.size(), ' ');
    return s;
}

std::string written(double v, int width, int prec)
{
    std::string s = "#"; // appended after what the line holds already
    appendFixed(s, v, width, prec);
    return s.substr(1);
}

double bitsToDouble(std::uint64_t u)
{
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

} // namespace

TEST(DecimalWriter, FixedTextEqualsToCharsInEdgeCases)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double v;
        int prec;
        const char* why;
    } cases[] = {
        {0.0, 3, "zero"},
        {-0.0, 3, "negative zero keeps its sign"},
        {-1e-300, 3, "negative value rounding to zero keeps its sign"},
        {1e-300, 0, "tiny value, no decimals"},
        {std::numeric_limits<double>::denorm_min(), 7, "smallest subnormal"},
        {0.5, 0, "exact tie rounds to even (0)"},
        {1.5, 0, "exact tie rounds to even (2)"},
        {2.5, 0, "exact tie rounds to even (2)"},
        {-2.5, 0, "negative exact tie"},
        {0.125, 2, "exact tie in the decimals (0.12)"},
        {0.375, 2, "exact tie in the decimals (0.38)"},
        {1234567.0625, 3, "exact tie of a pseudorange-sized value"},
        {0.0005, 3, "decimal tie not exact in binary"},
        {0.0015, 3, "decimal tie not exact in binary, other side"},
        {2.675, 2, "2.675 is 2.67499999... in binary"},
        {1.005, 2, "1.005 is 1.00499999... in binary"},
        {0.1, 17, "more decimals than the integer path takes"},
        {0.1, 15, "the most decimals of the integer path"},
        {59.99999995, 7, "seconds rounding up to a full minute"},
        {59.999999949999, 7, "seconds just below the rounding step"},
        {9999999999.9995, 3, "widest F14.3 observation, its tie"},
        {9999999999.999, 3, "widest F14.3 observation"},
        {-999999999.999, 3, "widest negative F14.3 observation"},
        {4503599627370495.5, 0, "largest half-integer: a tie just below the integer path's limit"},
        {4503599627370495.0, 1, "just below the integer path's limit"},
        {4503599627370496.0, 0, "at the integer path's limit"},
        {4503599627370.4955, 3, "scaled value next to the limit"},
        {2251799813685247.75, 0, "a quarter just below 2^51"},
        {0.30000000000000004, 16, "more decimals than the integer path takes"},
        {1.0000000000000002, 15, "one step above one, all fifteen decimals"},
        {9007199254740993.0, 3, "above 2^53"},
        {1e22, 3, "large exact power of ten"},
        {1e300, 3, "long text"},
        {std::numeric_limits<double>::max(), 3, "largest double"},
        {std::numeric_limits<double>::max(), 200, "too long for the field buffer"},
        {inf, 3, "infinity"},
        {-inf, 3, "negative infinity"},
        {nan, 3, "not a number"},
        {-nan, 3, "negative not a number"},
        {12.34, -1, "negative decimals count as none"},
        {-0.49999999999999994, 0, "largest double below one half, negative"},
        {0.49999999999999994, 0, "largest double below one half"},
        {21060063.0165, 3, "pseudorange with a decimal tie not exact in binary"},
        {109726429.5125, 3, "carrier phase with a decimal tie not exact in binary"},
        {-98.4185, 3, "Doppler with a decimal tie not exact in binary"},
    };
    for (const Case& c : cases) {
        for (int width : {0, 1, 4, 14, 20}) {
            EXPECT_EQ(written(c.v, width, c.prec), reference(c.v, width, c.prec))
                << c.why << " (value " << c.v << ", prec " << c.prec << ", width " << width << ")";
        }
    }
}

TEST(DecimalWriter, FixedTextEqualsToCharsOverRandomValues)
{
    std::mt19937_64 rng(20261226);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> decimals(0, 15), exponent(-12, 16), width(0, 20);
    long mismatches = 0;
    auto check = [&](double v, int w, int p) {
        const std::string got = written(v, w, p), want = reference(v, w, p);
        if (got != want && ++mismatches <= 10)
            ADD_FAILURE() << "value " << v << " (bits 0x" << std::hex << std::bit_cast<std::uint64_t>(v) << std::dec
                          << "), prec " << p << ", width " << w << ": \"" << got << "\" != \"" << want << "\"";
    };
    for (int i = 0; i < 300000; ++i) {
        // Any magnitude the writers meet, any number of decimals.
        check(unit(rng) * std::pow(10.0, exponent(rng)), width(rng), decimals(rng));
        // RINEX values: pseudoranges and phases (F14.3), epoch seconds
        // (F11.7, F13.7), heights and coordinates (F14.4).
        check(2.0e7 + 5.0e6 * unit(rng), 14, 3);
        check(1.2e8 * unit(rng), 14, 3);
        check(30.0 + 30.0 * unit(rng), 11, 7);
        check(6.4e6 * unit(rng), 14, 4);
        // Exact binary fractions: exact decimal ties whenever the decimals
        // are fewer than the fraction's binary places.
        const double tie = std::ldexp(static_cast<double>(static_cast<std::int64_t>(rng() >> 20) - (1ll << 43)),
                                      -static_cast<int>(rng() % 12));
        check(tie, 10, static_cast<int>(rng() % 6));
        // Arbitrary bit patterns: huge, tiny, subnormal, infinite, NaN.
        check(bitsToDouble(rng()), 14, static_cast<int>(rng() % 10));
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(DecimalWriter, IntegerTextEqualsToString)
{
    const long long cases[] = {0, 1, -1, 9, 10, -10, 99, 100, 12345, -12345, 2147483647, -2147483648LL,
                               std::numeric_limits<long long>::max(), std::numeric_limits<long long>::min()};
    std::mt19937_64 rng(7);
    std::vector<long long> values(std::begin(cases), std::end(cases));
    for (int i = 0; i < 100000; ++i)
        values.push_back(static_cast<long long>(rng()) >> (rng() % 63));
    for (long long v : values) {
        for (int w : {0, 2, 3, 6, 9, 25}) {
            std::string want = std::to_string(v);
            if (want.size() < static_cast<std::size_t>(w))
                want.insert(0, static_cast<std::size_t>(w) - want.size(), ' ');
            std::string got = "#";
            appendInt(got, v, w);
            ASSERT_EQ(got.substr(1), want) << "value " << v << ", width " << w;
        }
    }
}
