// The MLAMBDA resolver against a plain exhaustive search over an integer box
// that provably holds the two nearest integer vectors.
#include "core/ARMLambda.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using VANDREL::ARException;
using VANDREL::ARMLambda;
using VANDREL::Matrix;
using VANDREL::Vector;

namespace {

// Infinity stands for "not found yet", so the first finite norm always replaces it. While
// secondNorm is still infinite, fewer than two candidates have been seen.
struct Nearest {
    Eigen::VectorXd best;
    double bestNorm = std::numeric_limits<double>::infinity();
    double secondNorm = std::numeric_limits<double>::infinity();
};

// The distance an integer vector is judged by: the difference weighted with the inverse covariance
// qinv, not with q itself. With one ambiguity a = 1.3 of variance 0.04, z = 1 gives 0.09 / 0.04 =
// 2.25 and z = 2 gives 0.49 / 0.04 = 12.25.
double squaredNorm(const Eigen::VectorXd& a, const Eigen::VectorXd& z, const Eigen::MatrixXd& qinv)
{
    const Eigen::VectorXd r = a - z;
    return r.dot(qinv * r);
}

// Every integer vector within +-radius of round(a) in each coordinate.
Nearest exhaustive(const Eigen::VectorXd& a, const Eigen::MatrixXd& qinv, int radius)
{
    const Eigen::Index n = a.size();
    Eigen::VectorXd centre = a.array().round();
    // The offsets work as an odometer that starts with every digit at -radius and visits (2 *
    // radius + 1)^n vectors, so the cost grows steeply with n.
    std::vector<int> off(static_cast<std::size_t>(n), -radius);
    Nearest out;
    for (;;) {
        Eigen::VectorXd z = centre;
        for (Eigen::Index i = 0; i < n; ++i)
            z(i) += off[static_cast<std::size_t>(i)];
        const double d = squaredNorm(a, z, qinv);
        // The old best moves down to second place before it is overwritten. A tie with the best
        // fails this strict test but passes the next one, so two equally near vectors give equal
        // norms.
        if (d < out.bestNorm) {
            out.secondNorm = out.bestNorm;
            out.bestNorm = d;
            out.best = z;
        } else if (d < out.secondNorm) {
            out.secondNorm = d;
        }
        Eigen::Index i = 0;
        // A digit that passes radius wraps to -radius and carries into the next one; the loop
        // stops at the first digit that does not wrap. With radius 1, offsets (1, -1) become (-1,
        // 0). When i reaches n, every digit has wrapped and the box is exhausted.
        while (i < n && ++off[static_cast<std::size_t>(i)] > radius)
            off[static_cast<std::size_t>(i++)] = -radius;
        if (i == n)
            break;
    }
    return out;
}

// The box holds both nearest vectors when every vector of squared norm up to
// c (the second smallest norm among round(a) and its 2n neighbours) lies in
// it: |a_i - z_i| <= sqrt(c * Q_ii) for every such z.
bool boxHoldsBothNearest(const Eigen::VectorXd& a, const Eigen::MatrixXd& q, const Eigen::MatrixXd& qinv, int radius)
{
    const Eigen::Index n = a.size();
    const Eigen::VectorXd centre = a.array().round();
    std::vector<double> norms{squaredNorm(a, centre, qinv)};
    for (Eigen::Index i = 0; i < n; ++i)
        for (double s : {-1.0, 1.0}) {
            Eigen::VectorXd z = centre;
            z(i) += s;
            norms.push_back(squaredNorm(a, z, qinv));
        }
    std::sort(norms.begin(), norms.end());
    // At least two integer vectors have a norm of c or less, so neither of the two nearest can
    // exceed c. Since n is at least 1, the list has three or more entries and index 1 exists.
    const double c = norms[1];
    for (Eigen::Index i = 0; i < n; ++i)
        if (std::abs(a(i) - centre(i)) + std::sqrt(c * q(i, i)) > radius)
            return false;
    return true;
}

// Covariances as float solutions give them: strongly correlated ambiguities
// (an integer unimodular mixing of nearly independent ones) or a plain
// well-conditioned spread.
Eigen::MatrixXd randomCovariance(std::mt19937& rng, int n, bool illConditioned)
{
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> uni(0.0, 1.0);
    if (!illConditioned) {
        Eigen::MatrixXd a(n, n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                a(i, j) = 0.3 * normal(rng);
        // The product alone could be nearly singular; the added diagonal keeps the eigenvalues at
        // about 0.05 or more.
        return a * a.transpose() + 0.05 * Eigen::MatrixXd::Identity(n, n);
    }
    Eigen::MatrixXd z = Eigen::MatrixXd::Identity(n, n);
    std::uniform_int_distribution<int> pick(0, n - 1), mult(-3, 3);
    for (int step = 0; step < 3 * n; ++step) {
        const int i = pick(rng), j = pick(rng);
        // Adding an integer multiple of another row keeps the determinant at 1. With i equal to j
        // the row would be scaled instead, by 0 for a multiplier of -1, and z would no longer be
        // unimodular. For n = 1 z stays the identity.
        if (i != j)
            z.row(i) += mult(rng) * z.row(j);
    }
    Eigen::VectorXd d(n);
    for (int i = 0; i < n; ++i)
        d(i) = 0.002 * std::pow(10.0, 2.5 * uni(rng));
    return z * d.asDiagonal() * z.transpose();
}

double conditionNumber(const Eigen::MatrixXd& q)
{
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(q);
    return es.eigenvalues().maxCoeff() / es.eigenvalues().minCoeff();
}

} // namespace

TEST(ARMLambda, FindsTheExhaustiveSearchsBestAndSecondBestUpToSixAmbiguities)
{
    std::mt19937 rng(20261226);
    std::uniform_real_distribution<double> offset(-40.0, 40.0);
    int checked[2] = {0, 0};
    double worstCondition = 0.0;
    for (int ill = 0; ill < 2; ++ill)
        for (int n = 1; n <= 6; ++n) {
            // Limits the search: 13^4 = 28561 vectors at n = 4 and 7^6 = 117649 at n = 6, where
            // radius 6 would need over 4.8 million.
            const int radius = n <= 4 ? 6 : 3;
            for (int trial = 0, accepted = 0; trial < 400 && accepted < 12; ++trial) {
                const Eigen::MatrixXd q = randomCovariance(rng, n, ill == 1);
                const Eigen::MatrixXd qinv = q.inverse();
                Eigen::VectorXd a(n);
                for (int i = 0; i < n; ++i)
                    a(i) = offset(rng);
                // Without this bound the exhaustive result might not be the true minimum, so such
                // a draw is dropped and another is tried, up to 400 per size.
                if (!boxHoldsBothNearest(a, q, qinv, radius))
                    continue;
                ++accepted;
                ++checked[ill];
                worstCondition = std::max(worstCondition, conditionNumber(q));
                const Nearest truth = exhaustive(a, qinv, radius);

                ARMLambda lambda;
                const Vector<double> fixed = lambda.resolveIntegerAmbiguity(Vector<double>(a), Matrix<double>(q));
                ASSERT_EQ(fixed.size(), static_cast<std::size_t>(n));
                for (int i = 0; i < n; ++i)
                    EXPECT_EQ(fixed[static_cast<std::size_t>(i)], truth.best(i)) << "n " << n << " trial " << trial;
                // The tolerance is absolute for norms near zero and relative for large ones.
                EXPECT_NEAR(lambda.bestSquaredNorm, truth.bestNorm, 1e-7 * (1.0 + truth.bestNorm));
                EXPECT_NEAR(lambda.secondSquaredNorm, truth.secondNorm, 1e-7 * (1.0 + truth.secondNorm));
                // A best norm near zero makes the quotient meaningless, so the ratio is compared
                // only above this limit.
                if (truth.bestNorm >= 1e-12) {
                    EXPECT_NEAR(lambda.squaredRatio, truth.secondNorm / truth.bestNorm,
                                1e-6 * truth.secondNorm / truth.bestNorm);
                }
            }
        }
    // Guards against a test that passes because nearly all draws were rejected; each kind can
    // reach at most 6 * 12 = 72.
    EXPECT_GE(checked[0], 60);
    EXPECT_GE(checked[1], 40);
    EXPECT_GT(worstCondition, 1e4) << "the ill-conditioned cases must really be ill-conditioned";
}

TEST(ARMLambda, RatioIsTheMarkerWhenTheFloatValuesAreIntegers)
{
    ARMLambda lambda;
    EXPECT_EQ(lambda.squaredRatio, 0.0) << "nothing resolved yet";
    Matrix<double> q(2, 2);
    q(0, 0) = 0.02; q(0, 1) = 0.01; q(1, 0) = 0.01; q(1, 1) = 0.03;
    // The float vector is itself an integer vector, so the best norm is 0 and second over best has
    // no finite value; 9999.9 is expected in its place.
    const Vector<double> fixed = lambda.resolveIntegerAmbiguity(Vector<double>{5.0, -7.0}, q);
    EXPECT_EQ(fixed[0], 5.0);
    EXPECT_EQ(fixed[1], -7.0);
    EXPECT_EQ(lambda.squaredRatio, 9999.9);
}

// Each case breaks one precondition. The matrix 1, 2, 2, 1 has eigenvalues 3 and -1, and 1, 1, 1,
// 1 has 2 and 0, so both are symmetric yet not positive definite.
TEST(ARMLambda, RefusesInputThatIsNotAFiniteSymmetricPositiveDefiniteProblem)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Vector<double> a;
        std::vector<double> q; // row-major, size a.size()^2 unless the case is about sizes
        std::size_t qn;
        const char* why;
    } cases[] = {
        {Vector<double>{}, {}, 0, "no ambiguities"},
        {Vector<double>{1.2, 3.4}, {1, 0, 0, 1, 0, 0, 0, 0, 1}, 3, "covariance of the wrong size"},
        {Vector<double>{nan, 3.4}, {1, 0, 0, 1}, 2, "NaN float value"},
        {Vector<double>{1.2, inf}, {1, 0, 0, 1}, 2, "infinite float value"},
        {Vector<double>{1.2, 3.4}, {1, nan, nan, 1}, 2, "NaN covariance"},
        {Vector<double>{1.2, 3.4}, {1, 0.5, 0.1, 1}, 2, "not symmetric"},
        {Vector<double>{1.2, 3.4}, {1, 2, 2, 1}, 2, "indefinite"},
        {Vector<double>{1.2, 3.4}, {1, 1, 1, 1}, 2, "singular"},
        {Vector<double>{1.2, 3.4}, {0, 0, 0, 0}, 2, "zero"},
        {Vector<double>{1.2}, {-0.5}, 1, "negative variance"},
    };
    for (const Case& c : cases) {
        Matrix<double> q(c.qn, c.qn);
        for (std::size_t i = 0; i < c.qn; ++i)
            for (std::size_t j = 0; j < c.qn; ++j)
                q(i, j) = c.q[i * c.qn + j];
        ARMLambda lambda;
        // A planted value that differs from the initial 0.0, so both a reset and a new ratio
        // written before the throw would show.
        lambda.squaredRatio = 3.5;
        EXPECT_THROW(lambda.resolveIntegerAmbiguity(c.a, q), ARException) << c.why;
        EXPECT_EQ(lambda.squaredRatio, 3.5) << c.why << ": a refused call leaves the last ratio";
    }
}
