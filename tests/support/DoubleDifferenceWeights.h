// The weight matrix of double differences written from its definition, for
// tests that check the solutions' normal equations without the solutions'
// own weighting code.
#pragma once

#include <Eigen/Dense>

#include <cstddef>

namespace vandtest {

// Standard deviation of every undifferenced carrier phase that the solutions
// weight the double differences with.
constexpr double kPhaseSigma = 0.01;

// Weight matrix of m double differences against one reference satellite
// when every undifferenced phase has standard deviation sigma: the
// covariance of the double differences is sigma^2 (2 I + 2 J) (J all ones:
// the reference satellite's phases at both stations are shared by every
// double difference), whose inverse is (I - J / (m + 1)) / (2 sigma^2).
inline Eigen::MatrixXd ddWeight(std::size_t m, double sigma = kPhaseSigma)
{
    const auto n = static_cast<Eigen::Index>(m);
    return (Eigen::MatrixXd::Identity(n, n) - Eigen::MatrixXd::Constant(n, n, 1.0 / static_cast<double>(m + 1))) /
           (2.0 * sigma * sigma);
}

// The inverse of the lower Cholesky factor L of the weight matrix C
// (C = L L^T).
inline Eigen::MatrixXd ddWhitening(std::size_t m)
{
    const Eigen::MatrixXd L = Eigen::LLT<Eigen::MatrixXd>(ddWeight(m)).matrixL();
    const auto n = static_cast<Eigen::Index>(m);
    return L.triangularView<Eigen::Lower>().solve(Eigen::MatrixXd::Identity(n, n));
}

// The matrix M for which the solutions' normal equations are A^T M A and
// A^T M b: the whitened equations L^-1 A weighted with C again,
// M = L^-T C L^-1. The scale of sigma cancels in it.
inline Eigen::MatrixXd ddNormalWeight(std::size_t m)
{
    const Eigen::MatrixXd Linv = ddWhitening(m);
    return Linv.transpose() * ddWeight(m) * Linv;
}

} // namespace vandtest
