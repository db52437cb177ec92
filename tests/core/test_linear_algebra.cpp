/*
 * Checks the dense matrix and vector layer, its running statistics and the text of its exceptions
 * against hand-worked numbers and Eigen's own decompositions. The tests share no state, so they
 * can run in any order; the random inputs come from one seeded helper used by the Cholesky and SVD
 * tests. Inversion is tested under two policies, a plain one that accepts badly scaled input and a
 * strict one that refuses it. Failures are expected as distinct exception types, and the text
 * tests catch them through their common base.
 */
#include "core/Stats.h"
#include "core/VandMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>

using VANDREL::Matrix;
using VANDREL::Vector;

TEST(LinearAlgebra, BadIndexThrowsCatchableException)
{
    Vector<double> v(3, 1.0);
    Matrix<double> m(2, 2, 0.0);
    // Indices count from 0, so 3 is the first one past the end of a vector of three, and v[2]
    // further down is the last valid one.
    EXPECT_THROW(v[3], VANDREL::IndexOutOfBounds);
    EXPECT_THROW(m(2, 0), VANDREL::IndexOutOfBounds);
    // The same kind of failure as the row index before it, caught here through the base class,
    // which is how a caller that does not care about the kind would catch it.
    EXPECT_THROW(m(0, 2), VANDREL::Exception);
    EXPECT_NO_THROW(v[2]);
}

TEST(LinearAlgebra, SingularMatrixThrowsOnInverse)
{
    Matrix<double> m(2, 2, 1.0);
    EXPECT_THROW(VANDREL::inverse(m), VANDREL::SingularMatrixException);
    // A matrix that is not square is a wrong request, not a singular matrix, so the shape has to
    // be judged before any pivot is.
    EXPECT_THROW(VANDREL::inverse(Matrix<double>(2, 3)), VANDREL::InvalidRequest);
}

TEST(LinearAlgebra, InverseAndProductsBehaveAsEigen)
{
    Matrix<double> m(2, 2);
    // The determinant is 4 * 6 - 7 * 2 = 10, so the inverse is {{0.6, -0.7}, {-0.2, 0.4}}. With x
    // = (1, 2) the product is 4 + 14 = 18 and 2 + 12 = 14.
    m(0, 0) = 4; m(0, 1) = 7; m(1, 0) = 2; m(1, 1) = 6;
    Matrix<double> inv = VANDREL::inverse(m);
    Matrix<double> id = m * inv;
    EXPECT_NEAR(id(0, 0), 1.0, 1e-12);
    EXPECT_NEAR(id(0, 1), 0.0, 1e-12);
    EXPECT_NEAR(inv(0, 0), 0.6, 1e-12);
    Vector<double> x{1.0, 2.0};
    Vector<double> y = m * x;
    EXPECT_DOUBLE_EQ(y[0], 18.0);
    EXPECT_DOUBLE_EQ(y[1], 14.0);
    EXPECT_DOUBLE_EQ(VANDREL::transpose(m)(0, 1), 2.0);
}

// ---- the inversion policies -------------------------------------------------

TEST(LinearAlgebra, IllConditionedPriorInvertsUnderThePlainPolicyOnly)
{
    // The float solution's prior: 1e-20 on the diagonal, 1e16 at (3,3).
    Matrix<double> prior(20, 20, 0.0);
    for (std::size_t k = 0; k < 20; ++k)
        prior(k, k) = 1e-20;
    prior(3, 3) = 1e16;
    const Matrix<double> inv = VANDREL::inverse(prior);
    for (std::size_t r = 0; r < 20; ++r)
        for (std::size_t c = 0; c < 20; ++c) {
            // The tolerance below scales with the expected value: 1e8 for an element of 1e20, and
            // zero off the diagonal, where the inverse must therefore hold exact zeros.
            const double want = r != c ? 0.0 : (r == 3 ? 1e-16 : 1e20);
            EXPECT_NEAR(inv(r, c), want, 1e-12 * std::fabs(want)) << r << "," << c;
        }
    // The strict policy, for a geometry, calls that matrix degenerate.
    EXPECT_THROW(VANDREL::inverseStrict(prior), VANDREL::SingularMatrixException);
}

TEST(LinearAlgebra, InversePoliciesOnHandWorkedAndDegenerateCases)
{
    struct Case {
        // Each matrix is tried under both policies, and the two flags say which of them must
        // refuse it.
        Matrix<double> m;
        bool plainThrows, strictThrows;
        const char* why;
    };
    auto make = [](std::initializer_list<std::initializer_list<double>> rows) {
        // The width is taken from the first row, so the list needs at least one row and the others
        // must not be longer than the first.
        Matrix<double> m(rows.size(), rows.begin()->size());
        std::size_t r = 0;
        for (const auto& row : rows) {
            std::size_t c = 0;
            for (double v : row)
                m(r, c++) = v;
            ++r;
        }
        return m;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // In the third case 2 + 1e-15 is stored as 2 + 8.9e-16, so elimination leaves a tiny but
    // nonzero second pivot. In the last case 1 / 1e-310 is 1e310, beyond the largest double of
    // about 1.8e308.
    const Case cases[] = {
        {make({{4, 7}, {2, 6}}), false, false, "regular"},
        {make({{1, 2}, {2, 4}}), true, true, "exactly singular"},
        {make({{1, 2}, {1, 2 + 1e-15}}), false, true, "numerically singular: a regular pivot, a degenerate geometry"},
        {make({{1, 0}, {0, inf}}), true, true, "not finite, although its inverse would be"},
        {make({{0, 2}, {3, 0}}), false, false, "regular with a zero on the diagonal: pivoting"},
        {make({{1e-310, 0}, {0, 1e-310}}), true, true, "the inverse overflows"},
    };
    for (const Case& c : cases) {
        if (c.plainThrows) {
            EXPECT_THROW(VANDREL::inverse(c.m), VANDREL::SingularMatrixException) << c.why;
        } else {
            const Matrix<double> inv = VANDREL::inverse(c.m);
            EXPECT_TRUE(inv.allFinite()) << c.why;
            // Near singularity two correct algorithms can differ widely through rounding, so the
            // comparison with Eigen is limited to matrices that the strict policy accepts too; the
            // others need just a finite inverse.
            if (!c.strictThrows) {
                const Eigen::MatrixXd ref = Eigen::FullPivLU<Eigen::MatrixXd>(c.m).inverse();
                EXPECT_TRUE(inv.isApprox(ref, 1e-12)) << c.why;
            }
        }
        if (c.strictThrows) {
            EXPECT_THROW(VANDREL::inverseStrict(c.m), VANDREL::SingularMatrixException) << c.why;
        } else if (!c.plainThrows) {
            EXPECT_NO_THROW(VANDREL::inverseStrict(c.m)) << c.why;
        }
    }
}

// ---- factorisations and reductions ------------------------------------------

namespace {

Matrix<double> randomMatrix(std::size_t rows, std::size_t cols, unsigned seed)
{
    // A fixed seed gives the same matrix on each run, so a failure reported with its seed can be
    // repeated.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-10.0, 10.0);
    Matrix<double> m(rows, cols);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < cols; ++c)
            m(r, c) = u(gen);
    return m;
}

} // namespace

TEST(LinearAlgebra, CholeskyLowerFactor)
{
    // Hand-worked: the classic 3x3 with integer factor.
    Matrix<double> m(3, 3);
    // The product of the factor below with its transpose gives this matrix back: 37 = 6 * 6 + 1 *
    // 1, -43 = 6 * -8 + 1 * 5 and 98 = 64 + 25 + 9.
    const double v[3][3] = {{4, 12, -16}, {12, 37, -43}, {-16, -43, 98}};
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            m(r, c) = v[r][c];
    const Matrix<double> l = VANDREL::cholesky(m);
    const double want[3][3] = {{2, 0, 0}, {6, 1, 0}, {-8, 5, 3}};
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(l(r, c), want[r][c], 1e-12) << r << "," << c;

    // Normal matrices of random designs: L Lt gives the matrix back, L equals
    // Eigen's own factor.
    for (unsigned seed = 1; seed <= 5; ++seed) {
        const Matrix<double> a = randomMatrix(12, 6, seed);
        // At = transpose(a) turns the 12 x 6 design into a symmetric 6 x 6 matrix, positive
        // definite as long as the six columns are independent, which is what the factorisation
        // needs.
        const Matrix<double> n = VANDREL::transpose(a) * a;
        const Matrix<double> f = VANDREL::cholesky(n);
        EXPECT_TRUE((f * VANDREL::transpose(f)).isApprox(n, 1e-12)) << seed;
        // matrixL() is a triangular view; converting it to MatrixXd fills the upper part with
        // zeros, so the comparison also covers the elements above the diagonal.
        EXPECT_TRUE(f.isApprox(Eigen::MatrixXd(Eigen::LLT<Eigen::MatrixXd>(n).matrixL()), 1e-14)) << seed;
        EXPECT_TRUE(f.isLowerTriangular()) << seed;
    }

    Matrix<double> indefinite(2, 2, 0.0);
    indefinite(0, 0) = 1;
    indefinite(1, 1) = -1;
    EXPECT_THROW(VANDREL::cholesky(indefinite), VANDREL::SingularMatrixException);
    // With all ones the second pivot is 1 - 1 * 1 = 0. A factor with a zero on its diagonal would
    // exist, but it could not be used for solving, and the call must refuse it.
    EXPECT_THROW(VANDREL::cholesky(Matrix<double>(2, 2, 1.0)), VANDREL::SingularMatrixException) << "semi-definite";
    EXPECT_THROW(VANDREL::cholesky(Matrix<double>(2, 3, 1.0)), VANDREL::InvalidRequest);
}

TEST(LinearAlgebra, SvdDeterminantIsTheProductOfTheSingularValues)
{
    Matrix<double> d(2, 2, 0.0);
    d(0, 0) = 2;
    d(1, 1) = -3;
    VANDREL::SVD<double> svd;
    svd(d);
    // The values come in descending order and without sign, so the diagonal (2, -3) gives 3 and
    // then 2. Their product is 6 while the determinant is -6.
    EXPECT_NEAR(svd.singularValues()[0], 3.0, 1e-14);
    EXPECT_NEAR(svd.singularValues()[1], 2.0, 1e-14);
    EXPECT_NEAR(svd.det(), 6.0, 1e-13) << "the absolute value of the determinant";

    for (unsigned seed = 1; seed <= 5; ++seed) {
        const Matrix<double> m = randomMatrix(5, 5, seed);
        // One object serves all seeds, so each call must replace the previous decomposition
        // completely.
        svd(m);
        EXPECT_NEAR(svd.det(), std::fabs(m.determinant()), 1e-9 * std::fabs(m.determinant())) << seed;
    }
    svd(Matrix<double>(3, 3, 2.0));
    EXPECT_NEAR(svd.det(), 0.0, 1e-12) << "rank 1";

    VANDREL::SVD<double> none;
    // Without a decomposition there is no product to form, and an empty result must not pass for a
    // determinant.
    EXPECT_THROW(none.det(), VANDREL::InvalidRequest);
    EXPECT_THROW(none(Matrix<double>()), VANDREL::InvalidRequest);
}

TEST(LinearAlgebra, TraceNormAndSubBlocks)
{
    Matrix<double> m(3, 4);
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            m(r, c) = 10.0 * r + c;
    // Each element spells its own position as 10 * row + column. The arguments are first row,
    // first column, row count and column count, so the block starts at 12 and ends at 23.
    const Matrix<double> b = VANDREL::subMatrix(m, 1, 2, 2, 2);
    ASSERT_EQ(b.rows(), 2u);
    ASSERT_EQ(b.cols(), 2u);
    EXPECT_EQ(b(0, 0), 12.0);
    EXPECT_EQ(b(1, 1), 23.0);
    EXPECT_EQ(VANDREL::trace(VANDREL::subMatrix(m, 0, 0, 3, 3)), 0.0 + 11.0 + 22.0);
    EXPECT_EQ(VANDREL::subMatrix(m, 3, 4, 0, 0).rows(), 0u) << "an empty block at the far corner";
    // Rows 2 and 3 are asked for where the last row is 2; the next line does the same with
    // columns. The count made from -1 is the largest size_t.
    EXPECT_THROW(VANDREL::subMatrix(m, 2, 0, 2, 1), VANDREL::IndexOutOfBounds);
    EXPECT_THROW(VANDREL::subMatrix(m, 0, 3, 1, 2), VANDREL::IndexOutOfBounds);
    EXPECT_THROW(VANDREL::subMatrix(m, 0, 0, static_cast<std::size_t>(-1), 1), VANDREL::IndexOutOfBounds);
    EXPECT_THROW(VANDREL::trace(m), VANDREL::InvalidRequest);

    const Vector<double> v{3.0, 4.0, 12.0};
    EXPECT_DOUBLE_EQ(VANDREL::norm(v), 13.0);
    const Vector<double> tail = VANDREL::subVector(v, 1, 2);
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_EQ(tail[0], 4.0);
    EXPECT_DOUBLE_EQ(VANDREL::norm(tail), std::sqrt(160.0));
    EXPECT_THROW(VANDREL::subVector(v, 2, 2), VANDREL::IndexOutOfBounds);
    EXPECT_EQ(VANDREL::norm(Vector<double>()), 0.0);
}

// ---- statistics ---------------------------------------------------------------

TEST(LinearAlgebra, StatsAverageAndSampleDeviation)
{
    struct Case {
        std::vector<double> values;
        double average, deviation;
        const char* why;
    };
    // In the third case the mean is 40 / 8 = 5 and the squared deviations sum to 32. In the last
    // one the squares are near 1e18, where neighbouring doubles lie 128 apart, so subtracting sums
    // of squares would lose the spread of 1.
    const Case cases[] = {
        {{}, 0.0, 0.0, "no value"},
        {{7.5}, 7.5, 0.0, "one value has no spread"},
        {{2, 4, 4, 4, 5, 5, 7, 9}, 5.0, std::sqrt(32.0 / 7.0), "hand-worked, divided by n - 1"},
        {{1e9 + 1, 1e9 + 2, 1e9 + 3}, 1e9 + 2, 1.0, "large offset, small spread"},
    };
    for (const Case& c : cases) {
        VANDREL::Stats<double> s;
        for (double v : c.values)
            s.Add(v);
        EXPECT_EQ(s.N(), c.values.size()) << c.why;
        EXPECT_NEAR(s.Average(), c.average, 1e-9) << c.why;
        EXPECT_NEAR(s.StdDev(), c.deviation, 1e-9) << c.why;
    }
    VANDREL::Stats<double> s;
    // The first value is neither extreme, so both have to be updated by later values.
    for (double v : {3.0, -1.0, 8.0})
        s.Add(v);
    EXPECT_EQ(s.Minimum(), -1.0);
    EXPECT_EQ(s.Maximum(), 8.0);
    s.Reset();
    EXPECT_EQ(s.N(), 0u);
    EXPECT_EQ(s.StdDev(), 0.0);
}

// ---- texts ----------------------------------------------------------------------

TEST(LinearAlgebra, ExceptionTextNamesItsKind)
{
    struct Case {
        std::string text;
        std::string want;
    };
    auto textOf = [](const VANDREL::Exception& e) {
        std::ostringstream o;
        o << e;
        return o.str();
    };
    const Case cases[] = {
        {textOf(VANDREL::SingularMatrixException("Singular matrix")), "SingularMatrixException: Singular matrix"},
        {textOf(VANDREL::InvalidRequest("bad size")), "InvalidRequest: bad size"},
        {textOf(VANDREL::IndexOutOfBounds("index 3")), "IndexOutOfBounds: index 3"},
        {textOf(VANDREL::Exception("plain")), "Exception: plain"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.want);
    // Caught as the base class, the text still names the thrown kind; what
    // failed is GPSTk's text for a singular matrix, which a host of the
    // engine reads in "error: Singular matrix".
    // Rank 2 in exact arithmetic, with rounding noise in double.
    Matrix<double> nearly(3, 3, 0.0);
    // The elements are 0.1 to 0.9 row by row, so row 0 - 2 * row 1 + row 2 is zero, apart from the
    // rounding of 0.1 and its multiples.
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            nearly(r, c) = 0.1 * static_cast<double>(3 * r + c + 1);
    const struct {
        std::function<void()> invert;
        const char* why;
    } inversions[] = {
        {[] { VANDREL::inverse(Matrix<double>(2, 2, 1.0)); }, "inverse, an exact zero pivot"},
        {[&] { VANDREL::inverseStrict(nearly); }, "inverseStrict, numerically singular"},
    };
    for (const auto& inv : inversions) {
        SCOPED_TRACE(inv.why);
        // A plain try block, because the caught object itself is inspected below. FAIL() leaves
        // the test at once, so later entries are not run after a missing exception.
        try {
            inv.invert();
            FAIL() << "no exception";
        } catch (const VANDREL::Exception& e) {
            EXPECT_EQ(textOf(e), "SingularMatrixException: Singular matrix");
            EXPECT_EQ(e.getText(), "Singular matrix");
            EXPECT_STREQ(e.what(), "Singular matrix");
        }
    }
}

TEST(LinearAlgebra, VectorAndMatrixTextOutput)
{
    const Vector<double> v{1.5, -2.0, 3.0};
    Matrix<double> m(2, 3);
    for (std::size_t r = 0; r < 2; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            m(r, c) = 1.25 * static_cast<double>(r * 3 + c) - 2.0;
    struct Case {
        std::string text;
        std::string want;
        const char* why;
    };
    // The bar written after the value makes trailing blanks visible. It also shows a width left
    // set in the stream, since the bar itself would then be padded to that width.
    auto vec = [&](auto format) {
        std::ostringstream o;
        format(o);
        o << v << "|";
        return o.str();
    };
    auto mat = [&](auto format) {
        std::ostringstream o;
        format(o);
        o << m << "|";
        return o.str();
    };
    const Case cases[] = {
        {vec([](std::ostream&) {}), " 1.5 -2 3|", "default format"},
        {vec([](std::ostream& o) { o << std::fixed << std::setprecision(2) << std::setw(7); }),
         "    1.50   -2.00    3.00|", "the width holds for every element, not for the blanks; none is left after"},
        {vec([](std::ostream& o) { o << std::scientific << std::setprecision(1); }), " 1.5e+00 -2.0e+00 3.0e+00|",
         "notation and precision"},
        {mat([](std::ostream& o) { o << std::fixed << std::setprecision(3) << std::setw(7); }),
         "  -2.000  -0.750   0.500\n   1.750   3.000   4.250|", "rows separated by line ends, none after the last"},
        {mat([](std::ostream&) {}), " -2 -0.75 0.5\n 1.75 3 4.25|", "default format"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.want) << c.why;
    std::ostringstream empty;
    empty << Vector<double>() << Matrix<double>() << "|";
    EXPECT_EQ(empty.str(), "|");
}
