// The operations the solutions share on double-difference equations, held
// against calculations written out here: the weighting of the double
// differences (the weight matrix in closed form), the removal of an equation
// and the rebuilt ambiguity columns, the coordinates with the ambiguities
// held at known integers (consistent equations give the correction they were
// built from), the reduced single-point design matrix, and the
// colon-separated display report the host reads the position from.
#include "CommaLocale.h"
#include "DoubleDifferenceWeights.h"

#include "rtk/Epoch.h"
#include "rtk/GNSSSolution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using VANDREL::Epoch;
using VANDREL::GNSSSolution;
using VANDREL::Matrix;
using VANDREL::Vector;

namespace {

// The protected operations and texts of the base, reached from the tests.
struct Base : GNSSSolution {
    using GNSSSolution::AbRemSV;
    using GNSSSolution::bRemSV;
    using GNSSSolution::commsats;
    using GNSSSolution::cycleslipbase;
    using GNSSSolution::cyclesliprove;
    using GNSSSolution::fixedDirect;
    using GNSSSolution::logrep;
    using GNSSSolution::soltype;
    using GNSSSolution::strerror;
};

// m double-difference equations in the maker's layout: row k has coordinate
// coefficients of a few cycles per metre, -1 in the clock column and 1 in
// column 4 + k.
Matrix<double> equations(std::size_t m)
{
    Matrix<double> A(m, 20, 0.0);
    for (std::size_t k = 0; k < m; ++k) {
        const double a = 0.9 * static_cast<double>(k) + 0.4;
        A(k, 0) = 3.1 * std::cos(a) - 1.2;
        A(k, 1) = 2.7 * std::sin(1.3 * a) + 0.5;
        A(k, 2) = 4.2 * std::cos(0.7 * a + 1.0);
        A(k, 3) = -1.0;
        A(k, 4 + k) = 1.0;
    }
    return A;
}

Vector<double> misclosures(std::size_t m)
{
    Vector<double> b(m, 0.0);
    for (std::size_t k = 0; k < m; ++k)
        b[k] = 12.5 * std::sin(2.1 * static_cast<double>(k) + 0.3) - 3.0;
    return b;
}

} // namespace

TEST(DoubleDifferenceWeights, NormalEquationsAndWhitenedMisclosuresFollowTheWeightMatrix)
{
    // The normal equations are formed as (L^-1 A)^T C (L^-1 A) with C = L L^T
    // the weight matrix; its scale cancels there, so the whitened misclosures
    // L^-1 b are what shows the phase sigma.
    for (std::size_t m : {1u, 2u, 3u, 6u, 16u}) {
        SCOPED_TRACE(m);
        Matrix<double> A = equations(m);
        Vector<double> b = misclosures(m);
        const Eigen::MatrixXd Linv = vandtest::ddWhitening(m);
        const Eigen::MatrixXd An = Linv * A;
        const Eigen::VectorXd bn = Linv * b;
        const Eigen::MatrixXd C = vandtest::ddWeight(m);
        const Eigen::MatrixXd N = An.transpose() * C * An;
        const Eigen::VectorXd u = An.transpose() * C * bn;

        Base s;
        Matrix<double> ATA;
        Vector<double> ATb;
        s.decorrelate(A, b, ATA, ATb);
        ASSERT_EQ(ATA.rows(), 20u);
        ASSERT_EQ(ATA.cols(), 20u);
        ASSERT_EQ(ATb.size(), 20u);
        const double scale = N.cwiseAbs().maxCoeff();
        for (std::size_t i = 0; i < 20; ++i) {
            for (std::size_t j = 0; j < 20; ++j)
                EXPECT_NEAR(ATA(i, j), N(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)), 1e-12 * scale)
                    << i << "," << j;
            EXPECT_NEAR(ATb[i], u(static_cast<Eigen::Index>(i)), 1e-12 * u.cwiseAbs().maxCoeff()) << i;
        }
        Vector<double> whitened;
        s.decorrelateb(b, whitened);
        ASSERT_EQ(whitened.size(), m);
        for (std::size_t i = 0; i < m; ++i)
            EXPECT_NEAR(whitened[i], bn(static_cast<Eigen::Index>(i)), 1e-12 * bn.cwiseAbs().maxCoeff()) << i;
    }

    // Worked by hand. One double difference: D = (s, -s, s, -s), C = 2500,
    // L = 50, so the normal equations are A^T A and A^T b themselves and the
    // whitened misclosure is b / 50.
    Base s;
    Matrix<double> A1 = equations(1);
    Vector<double> b1{7.25};
    Matrix<double> ATA;
    Vector<double> ATb;
    s.decorrelate(A1, b1, ATA, ATb);
    const Matrix<double> plain(A1.transpose() * A1);
    EXPECT_LT(Matrix<double>(ATA - plain).cwiseAbs().maxCoeff(), 1e-13 * plain.cwiseAbs().maxCoeff());
    for (std::size_t i = 0; i < 20; ++i)
        EXPECT_NEAR(ATb[i], A1(0, i) * 7.25, 1e-12) << i;
    Vector<double> w1;
    s.decorrelateb(b1, w1);
    EXPECT_NEAR(w1[0], 7.25 / 50.0, 1e-15);
    // Two: C = 5000 [[2/3, -1/3], [-1/3, 2/3]], L = [[100/sqrt3, 0],
    // [-50/sqrt3, 50]], L^-1 = [[sqrt3/100, 0], [1/100, 1/50]].
    Vector<double> b2{1.0, 1.0}, w2;
    s.decorrelateb(b2, w2);
    EXPECT_NEAR(w2[0], std::sqrt(3.0) / 100.0, 1e-15);
    EXPECT_NEAR(w2[1], 1.0 / 100.0 + 1.0 / 50.0, 1e-15);
}

TEST(DoubleDifferenceWeights, RemovedEquationTakesItsRowOutAndTheAmbiguityColumnsAreRebuilt)
{
    struct Case {
        std::size_t rows;
        unsigned short remove;
        std::vector<std::size_t> left; // the old rows that stay, in order
        const char* why;
    } cases[] = {
        {4, 1, {0, 2, 3}, "a middle row"},
        {4, 0, {1, 2, 3}, "the first row"},
        {4, 3, {0, 1, 2}, "the last row"},
        {16, 7, {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15}, "a full ambiguity block"},
        {3, 1, {0, 1, 2}, "never fewer than 3 equations"},
        {5, 5, {0, 1, 2, 3, 4}, "a row beyond the equations changes nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Matrix<double> A0 = equations(c.rows);
        const Vector<double> b0 = misclosures(c.rows);
        Matrix<double> A = A0;
        Vector<double> b = b0;
        Base s;
        s.AbRemSV(c.remove, A, b);
        ASSERT_EQ(A.rows(), c.left.size());
        ASSERT_EQ(A.cols(), 20u);
        ASSERT_EQ(b.size(), c.left.size());
        for (std::size_t k = 0; k < c.left.size(); ++k) {
            for (std::size_t j = 0; j < 4; ++j)
                EXPECT_EQ(A(k, j), A0(c.left[k], j)) << k << "," << j;
            // The ambiguity of row k sits in column 4 + k after the removal.
            for (std::size_t j = 4; j < 20; ++j)
                EXPECT_EQ(A(k, j), j == k + 4 ? 1.0 : 0.0) << k << "," << j;
            EXPECT_EQ(b[k], b0[c.left[k]]) << k;
        }
    }

    struct VectorCase {
        std::vector<double> before;
        unsigned short remove;
        std::vector<double> after;
        const char* why;
    } vectorCases[] = {
        {{1.0, 2.0, 3.0}, 1, {1.0, 3.0}, "a middle element"},
        {{1.0, 2.0, 3.0}, 2, {1.0, 2.0}, "the last element"},
        {{1.0, 2.0}, 0, {1.0, 2.0}, "never fewer than 2 elements"},
        {{1.0, 2.0, 3.0}, 3, {1.0, 2.0, 3.0}, "an element beyond the vector changes nothing"},
    };
    for (const VectorCase& c : vectorCases) {
        SCOPED_TRACE(c.why);
        Vector<double> v(c.before.size(), 0.0);
        for (std::size_t i = 0; i < c.before.size(); ++i)
            v[i] = c.before[i];
        Base s;
        s.bRemSV(c.remove, v);
        ASSERT_EQ(v.size(), c.after.size());
        for (std::size_t i = 0; i < c.after.size(); ++i)
            EXPECT_EQ(v[i], c.after[i]) << i;
    }
}

TEST(DoubleDifferenceWeights, KnownIntegersGiveTheCorrectionTheEquationsWereBuiltFrom)
{
    // Misclosures made from a correction and integers with no clock term and
    // no noise: whatever the weights, the coordinates with the ambiguities
    // held at those integers are that correction. A set shorter than the
    // rows holds the first ambiguities; the rows beyond must then have zero
    // ambiguities for the equations to stay consistent.
    const double d[3] = {0.314, -0.127, 0.052};
    struct Case {
        std::size_t rows;
        std::vector<double> integers; // of the rows; those past `held` are zero
        std::size_t held;
        const char* why;
    } cases[] = {
        {5, {3, -7, 12, 1, 5}, 5, "every ambiguity held"},
        {6, {-4, 9, 2, 0, 0, 0}, 3, "three held, the rest zero"},
        {16, {1, -2, 3, -4, 5, -6, 7, -8, 9, -10, 11, -12, 13, -14, 15, -16}, 16, "sixteen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Matrix<double> A = equations(c.rows);
        Vector<double> b(c.rows, 0.0);
        for (std::size_t k = 0; k < c.rows; ++k)
            b[k] = A(k, 0) * d[0] + A(k, 1) * d[1] + A(k, 2) * d[2] + c.integers[k];
        Vector<double> held(c.held, 0.0);
        for (std::size_t k = 0; k < c.held; ++k)
            held[k] = c.integers[k];
        Base s;
        const Vector<double> x = s.fixedLS(A, b, held);
        ASSERT_EQ(x.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(x[i], d[i], 1e-9) << i;
        // The same from the normal equations left in the solution.
        const Vector<double> again = s.fixedDirect(held);
        EXPECT_LT(Vector<double>(again - x).norm(), 1e-12);
        // One integer a cycle off moves the coordinates.
        held[0] += 1.0;
        EXPECT_GT(Vector<double>(s.fixedDirect(held) - x).norm(), 0.01);
    }
}

TEST(DoubleDifferenceWeights, SinglePointDesignMatrixIsReducedToTheReferenceAndTheKeptSatellites)
{
    // Row i of the single-point matrix belongs to PRN prnsow[i].
    std::vector<unsigned> prnsow{5, 9, 12, 17, 23};
    Matrix<double> Aow0(prnsow.size(), 4, 0.0);
    for (std::size_t i = 0; i < prnsow.size(); ++i) {
        const double p = prnsow[i];
        Aow0(i, 0) = p;
        Aow0(i, 1) = 10.0 * p;
        Aow0(i, 2) = 100.0 * p;
        Aow0(i, 3) = 1.0;
    }
    struct Case {
        unsigned ref;
        std::vector<unsigned> keep;
        std::vector<unsigned> rows; // PRN of each result row, 0 for a row of zeros
        const char* why;
    } cases[] = {
        {12, {5, 23}, {12, 5, 23}, "reference first, then the kept ones in their order"},
        {5, {17, 9}, {5, 17, 9}, "the kept order, not the matrix order"},
        {9, {}, {9}, "nothing kept"},
        {5, {9, 30}, {5, 9, 0}, "a kept PRN without a row stays zero"},
        {30, {9, 12}, {0, 9, 12}, "a reference without a row stays zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Matrix<double> Aow = Aow0;
        std::vector<unsigned> keep = c.keep, ow = prnsow;
        Base s;
        s.trimAow(c.ref, Aow, ow, keep);
        ASSERT_EQ(Aow.rows(), c.rows.size());
        ASSERT_EQ(Aow.cols(), 4u);
        for (std::size_t k = 0; k < c.rows.size(); ++k) {
            const double p = c.rows[k];
            EXPECT_EQ(Aow(k, 0), p) << k;
            EXPECT_EQ(Aow(k, 1), 10.0 * p) << k;
            EXPECT_EQ(Aow(k, 2), 100.0 * p) << k;
            EXPECT_EQ(Aow(k, 3), p == 0 ? 0.0 : 1.0) << k;
        }
    }
}

TEST(SolutionReports, DisplayReportCarriesThePositionBetweenColons)
{
    Epoch ep;
    ep.PDOP = 1.3f;
    ep.HDOP = 0.9f;
    ep.VDOP = 2.04f;
    ep.TDOP = 10.0f;
    const double X = 4321098.7654, Y = -2345678.0004, Z = 12.3456;

    // Every text empty: two colons, the three coordinates each after a line
    // feed and before a colon, two line feeds around the empty solution
    // state, the DOPs, the slip lines and the closing rule. The host's
    // locale (a decimal comma) changes nothing.
    const std::string empty = "::\n4321098.765:\n-2345678.000:\n12.346:\n\n1.3 0.9 2.0 10.0\nbc: \nrc: \n-+-----+-\n";
    {
        const std::string comma = vandtest::commaLocale();
        std::unique_ptr<vandtest::ScopedGlobalLocale> locale;
        if (!comma.empty())
            locale = std::make_unique<vandtest::ScopedGlobalLocale>(comma);
        Base s;
        s.makeGuiLogReports(X, Y, Z, ep, "", "");
        EXPECT_EQ(s.getGuiReport(), empty);
        EXPECT_EQ(s.getLogReport(), "\n         --- start ---" + empty);
    }

    // With every text: the satellite table (whose lines hold colons of their
    // own) after the third coordinate, the texts in their places, and the
    // log growing within a step.
    Base s;
    s.commsats = "\n+ 5 123.45 67.890 1.5:-0.5";
    s.soltype = "fixed";
    s.strerror = "\nref gone";
    s.cycleslipbase = "7:";
    s.cyclesliprove = "3:12:";
    s.makeGuiLogReports(X, Y, Z, ep, "\nGUI", "\nLOG1");
    const std::string first = "::\n4321098.765:\n-2345678.000:\n12.346:\n+ 5 123.45 67.890 1.5:-0.5\nfixed\n"
                              "1.3 0.9 2.0 10.0\nref gone\nbc: 7:\nrc: 3:12:\nGUI\n-+-----+-\n";
    EXPECT_EQ(s.getGuiReport(), first);
    s.makeGuiLogReports(-X, 0.0, 6378137.0, ep, "", "\nLOG2");
    const std::string second = "::\n-4321098.765:\n0.000:\n6378137.000:\n+ 5 123.45 67.890 1.5:-0.5\nfixed\n"
                               "1.3 0.9 2.0 10.0\nref gone\nbc: 7:\nrc: 3:12:\n-+-----+-\n";
    EXPECT_EQ(s.getGuiReport(), second);
    EXPECT_EQ(s.getLogReport(),
              "\n         --- start ---\n         --- start ---" + first + "\nLOG1" + second + "\nLOG2");

    // What the host reads: the third to fifth colon-separated fields.
    std::vector<std::string> fields;
    std::istringstream in(s.getGuiReport());
    for (std::string f; std::getline(in, f, ':');)
        fields.push_back(f);
    ASSERT_GE(fields.size(), 6u);
    EXPECT_EQ(fields[0], "");
    EXPECT_EQ(fields[1], "");
    EXPECT_EQ(fields[2], "\n-4321098.765");
    EXPECT_EQ(fields[3], "\n0.000");
    EXPECT_EQ(fields[4], "\n6378137.000");

    s.clearGuiLogReports();
    EXPECT_EQ(s.getGuiReport(), "");
    EXPECT_EQ(s.getLogReport(), "");
    s.makeGuiLogReports(X, Y, Z, ep, "", "");
    EXPECT_EQ(s.getGuiReport(), empty) << "the texts of the last step are gone";
}
