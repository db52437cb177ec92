/*
 * Checks a plane triangle solver in both directions, with angles in radians. solveSide gives the
 * third side from two sides and the angle between them; solveAngle gives the angle between its
 * first two arguments, opposite the third. Tables with known answers cover ordinary and degenerate
 * triangles and the change from a small-angle form to the law of cosines, and sides that form no
 * triangle must give the marker 666.0. The last test feeds solved sides back into solveAngle and
 * checks the results against each other.
 */
#include "geodesy/COGO.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using VANDREL::COGO;

namespace {
constexpr double kPi = 3.141592653589793;
}

TEST(COGO, ThirdSideFromTwoSidesAndAngle)
{
    const COGO g;
    struct Case { double a, b, C, want, tol; const char* why; };
    // The long-sided row shows what the small-angle form is for: the squared side is 0.01, but the
    // law of cosines would get it from terms near 2e12, where neighbouring doubles lie about
    // 2.4e-4 apart. The full turn has a loose tolerance because the root turns an error of 1e-15
    // into 3e-8.
    const Case cases[] = {
        {3, 4, kPi / 2, 5, 1e-12, "right angle"},
        {3, 4, 0, 1, 1e-15, "zero angle: small-angle form gives |a - b|"},
        {3, 4, kPi, 7, 1e-12, "straight angle: degenerate, sides add up"},
        {1, 1, kPi / 3, 1, 1e-12, "equilateral"},
        {1, 1, 0.001, 2 * std::sin(0.0005), 1e-15, "small-angle form at its limit"},
        {1, 1, 0.0010001, 2 * std::sin(0.00050005), 1e-12, "law of cosines just above it"},
        {1e6, 1e6, 1e-7, 1e-1, 1e-9, "tiny angle between long sides keeps precision"},
        {5, 5, 2 * std::asin(0.6), 6, 1e-12, "isosceles 5-5-6"},
        {2, 2, 2 * kPi, 0, 1e-7, "full turn closes the triangle"},
        {0, 4, 1.0, 4, 1e-15, "one side zero"},
        {1, 1, 0, 0, 0, "coincident sides"},
    };
    for (const Case& c : cases) {
        const double s = g.solveSide(c.a, c.b, c.C);
        EXPECT_TRUE(std::isfinite(s)) << c.why;
        EXPECT_NEAR(s, c.want, c.tol) << c.why;
    }
}

TEST(COGO, AngleFromThreeSides)
{
    const COGO g;
    struct Case { double a, b, c, want, tol; const char* why; };
    // The two rows with c = 1e-4 differ by c^3 / 24, about 4e-14. That is more than the first
    // tolerance of 1e-15, so the first row passes only if the small-angle form was used.
    const Case cases[] = {
        {3, 4, 5, kPi / 2, 1e-12, "right angle"},
        {1, 1, 1, kPi / 3, 1e-12, "equilateral"},
        {5, 5, 6, 2 * std::asin(0.6), 1e-12, "isosceles"},
        {1, 1, 1e-4, 1e-4, 1e-15, "very small angle: the small-angle form gives c / sqrt(ab)"},
        {1, 1, 1e-4, 2 * std::asin(0.5e-4), 1e-13, "and agrees with the exact angle"},
        {1, 2, 3, kPi, 1e-12, "degenerate: straight angle"},
        {0.1, 0.2, 0.3, kPi, 1e-6, "degenerate with decimal rounding"},
        {1, 2, 1, 0, 0, "degenerate: zero angle, c = b - a"},
        {0.1, 0.3, 0.2, 0, 1e-6, "degenerate zero angle with rounding"},
        {2.5, 2.5, 0, 0, 0, "equal sides, c = 0"},
        {0.1, 0.4, 0.3, 0, 1e-7, "collinear: rounding leaves the root's argument below zero"},
        {0.1, 4.7, 4.6, 0, 1e-7, "collinear: t a few units past 1 by rounding"},
    };
    for (const Case& c : cases) {
        const double A = g.solveAngle(c.a, c.b, c.c);
        EXPECT_NE(A, 666.0) << c.why;
        EXPECT_TRUE(std::isfinite(A)) << c.why;
        EXPECT_NEAR(A, c.want, c.tol) << c.why;
    }
}

TEST(COGO, SidesThatFormNoTriangleGiveMarker)
{
    const COGO g;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { double a, b, c; const char* why; };
    // Rounding must be forgiven but real excess refused: 0.1, 0.4, 0.3 above gives an angle of 0,
    // while a side only 1e-7 too long gives the marker here. NaN fails every ordered comparison,
    // so a plain "too large" test would let it through.
    const Case cases[] = {
        {1, 1, 3, "one side longer than the other two together"},
        {1, 5, 1, "t above 1"},
        {0, 1, 1, "zero side a"},
        {1, 0, 1, "zero side b"},
        {0, 0, 0, "all zero: t not a number"},
        {nan, 1, 1, "side not a number"},
        {1, 1, 2.0000001, "just too long"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(g.solveAngle(c.a, c.b, c.c), 666.0) << c.why;
}

TEST(COGO, SolvedTrianglesObeyLawsOfSinesAndCosines)
{
    // Triangles from two sides and the angle between them: the third side
    // must give back that angle, the three angles must add up to pi, and the
    // law of sines must hold.
    const COGO g;
    struct Case { double a, b, C; const char* why; };
    const Case cases[] = {
        {3, 4, 1.2, "general"},
        {100, 0.5, 0.3, "very unequal sides"},
        {7, 7, 2.9, "obtuse isosceles"},
        {10, 12, 0.002, "thin triangle, law of cosines"},
        {10, 12, 0.0009, "thin triangle, small-angle form"},
        {1e3, 1e3 + 1e-3, 1e-5, "needle"},
    };
    for (const Case& c : cases) {
        const double side = g.solveSide(c.a, c.b, c.C);
        const double C = g.solveAngle(c.a, c.b, side);
        // The last argument is the side opposite the wanted angle, so the sides rotate from call
        // to call.
        const double A = g.solveAngle(c.b, side, c.a);
        const double B = g.solveAngle(side, c.a, c.b);
        ASSERT_NE(C, 666.0) << c.why;
        ASSERT_NE(A, 666.0) << c.why;
        ASSERT_NE(B, 666.0) << c.why;
        EXPECT_NEAR(C, c.C, 1e-7 * std::max(1.0, c.C)) << c.why;
        EXPECT_NEAR(A + B + C, kPi, 1e-6) << c.why;
        // The common ratio of the law of sines. It varies with the triangle, about 0.001 for the
        // needle, so the tolerances are relative to it.
        const double k = std::sin(C) / side;
        EXPECT_NEAR(std::sin(A) / c.a, k, 1e-6 * k) << c.why;
        EXPECT_NEAR(std::sin(B) / c.b, k, 1e-6 * k) << c.why;
    }
}
