#include "core/ARMLambda.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace VANDREL {
namespace {

using Dense = Eigen::MatrixXd;
using DenseVec = Eigen::VectorXd;

// The input is checked before any arithmetic: a resolver fed NaN or an
// indefinite covariance would otherwise return integers that mean nothing.
Dense checkedCovariance(const Vector<double>& a, const Matrix<double>& q)
{
    const Eigen::Index n = static_cast<Eigen::Index>(a.size());
    if (n == 0)
        throw ARException("ARMLambda: no ambiguities");
    if (static_cast<Eigen::Index>(q.rows()) != n || static_cast<Eigen::Index>(q.cols()) != n)
        throw ARException("ARMLambda: covariance is not " + std::to_string(n) + " x " + std::to_string(n));
    if (!a.allFinite() || !q.allFinite())
        throw ARException("ARMLambda: float ambiguities or covariance not finite");
    const double scale = q.cwiseAbs().maxCoeff();
    if (!(scale > 0.0))
        throw ARException("ARMLambda: covariance is zero");
    for (Eigen::Index i = 0; i < n; ++i)
        for (Eigen::Index j = i + 1; j < n; ++j)
            if (std::abs(q(i, j) - q(j, i)) > 1e-9 * scale)
                throw ARException("ARMLambda: covariance is not symmetric");
    Dense sym = 0.5 * (Dense(q) + Dense(q).transpose());
    Eigen::LLT<Dense> llt(sym);
    if (llt.info() != Eigen::Success)
        throw ARException("ARMLambda: covariance is not positive definite");
    return sym;
}

// Q = L^T diag(d) L with L unit lower triangular (factorisation from the last
// row up, as the decorrelation works on the trailing pairs first).
void factorLtDL(Dense a, Dense& l, DenseVec& d)
{
    const Eigen::Index n = a.rows();
    l = Dense::Zero(n, n);
    d = DenseVec::Zero(n);
    for (Eigen::Index i = n - 1; i >= 0; --i) {
        d(i) = a(i, i);
        if (!(d(i) > 0.0))
            throw ARException("ARMLambda: covariance is not positive definite");
        const double s = std::sqrt(d(i));
        for (Eigen::Index j = 0; j <= i; ++j)
            l(i, j) = a(i, j) / s;
        for (Eigen::Index j = 0; j < i; ++j)
            for (Eigen::Index k = 0; k <= j; ++k)
                a(j, k) -= l(i, k) * l(i, j);
        const double lii = l(i, i);
        for (Eigen::Index j = 0; j <= i; ++j)
            l(i, j) /= lii;
    }
}

// Integer Gauss transformation of column j by column i (i > j).
void gauss(Dense& l, Dense& z, Eigen::Index i, Eigen::Index j)
{
    const double mu = std::round(l(i, j));
    if (mu == 0.0)
        return;
    const Eigen::Index n = l.rows();
    for (Eigen::Index k = i; k < n; ++k)
        l(k, j) -= mu * l(k, i);
    for (Eigen::Index k = 0; k < n; ++k)
        z(k, j) -= mu * z(k, i);
}

// Swap of the neighbours j and j + 1 with the update of L and D.
void permute(Dense& l, DenseVec& d, Eigen::Index j, double del, Dense& z)
{
    const Eigen::Index n = l.rows();
    const double eta = d(j) / del;
    const double lam = d(j + 1) * l(j + 1, j) / del;
    d(j) = eta * d(j + 1);
    d(j + 1) = del;
    for (Eigen::Index k = 0; k < j; ++k) {
        const double a0 = l(j, k);
        const double a1 = l(j + 1, k);
        l(j, k) = -l(j + 1, j) * a0 + a1;
        l(j + 1, k) = eta * a0 + lam * a1;
    }
    l(j + 1, j) = lam;
    for (Eigen::Index k = j + 2; k < n; ++k)
        std::swap(l(k, j), l(k, j + 1));
    for (Eigen::Index k = 0; k < n; ++k)
        std::swap(z(k, j), z(k, j + 1));
}

// Decorrelation: Z^T Q Z = L^T D L with D as near to descending as the
// integer transformations allow.
void reduce(Dense& l, DenseVec& d, Dense& z)
{
    const Eigen::Index n = l.rows();
    Eigen::Index j = n - 2;
    Eigen::Index k = n - 2;
    while (j >= 0) {
        if (j <= k)
            for (Eigen::Index i = j + 1; i < n; ++i)
                gauss(l, z, i, j);
        const double del = d(j) + l(j + 1, j) * l(j + 1, j) * d(j + 1);
        if (del + 1e-6 < d(j + 1)) {
            permute(l, d, j, del, z);
            k = j;
            j = n - 2;
        } else {
            --j;
        }
    }
}

double sgn(double x) { return x <= 0.0 ? -1.0 : 1.0; }

struct Candidates {
    DenseVec best, second;
    double bestNorm = 0.0, secondNorm = 0.0;
};

// Depth-first search for the two integer vectors nearest zs in the metric
// L^T D L, shrinking the search ellipsoid to the second best found so far.
Candidates search(const Dense& l, const DenseVec& d, const DenseVec& zs)
{
    const Eigen::Index n = l.rows();
    Dense s = Dense::Zero(n, n);
    DenseVec dist = DenseVec::Zero(n), zb = DenseVec::Zero(n), z = DenseVec::Zero(n), step = DenseVec::Zero(n);
    DenseVec found[2] = {DenseVec::Zero(n), DenseVec::Zero(n)};
    double norms[2] = {0.0, 0.0};
    int count = 0;
    int worst = 0;
    double maxdist = std::numeric_limits<double>::infinity();

    Eigen::Index k = n - 1;
    zb(k) = zs(k);
    z(k) = std::round(zb(k));
    double y = zb(k) - z(k);
    step(k) = sgn(y);
    for (;;) {
        const double newdist = dist(k) + y * y / d(k);
        if (newdist < maxdist) {
            if (k != 0) {
                --k;
                dist(k) = newdist;
                for (Eigen::Index i = 0; i <= k; ++i)
                    s(k, i) = s(k + 1, i) + (z(k + 1) - zb(k + 1)) * l(k + 1, i);
                zb(k) = zs(k) + s(k, k);
                z(k) = std::round(zb(k));
                y = zb(k) - z(k);
                step(k) = sgn(y);
            } else {
                if (count < 2) {
                    found[count] = z;
                    norms[count] = newdist;
                    if (count == 0 || newdist > norms[worst])
                        worst = count;
                    if (++count == 2)
                        maxdist = norms[worst];
                } else if (newdist < norms[worst]) {
                    found[worst] = z;
                    norms[worst] = newdist;
                    worst = norms[0] > norms[1] ? 0 : 1;
                    maxdist = norms[worst];
                }
                z(0) += step(0);
                y = zb(0) - z(0);
                step(0) = -step(0) - sgn(step(0));
            }
        } else {
            if (k == n - 1)
                break;
            ++k;
            z(k) += step(k);
            y = zb(k) - z(k);
            step(k) = -step(k) - sgn(step(k));
        }
    }
    Candidates c;
    const int b = norms[0] <= norms[1] ? 0 : 1;
    c.best = found[b];
    c.bestNorm = norms[b];
    c.second = found[1 - b];
    c.secondNorm = norms[1 - b];
    return c;
}

} // namespace

Vector<double> ARMLambda::resolveIntegerAmbiguity(const Vector<double>& ambFloat, const Matrix<double>& ambCov)
{
    const Dense q = checkedCovariance(ambFloat, ambCov);
    const Eigen::Index n = q.rows();

    Dense l;
    DenseVec d;
    factorLtDL(q, l, d);
    Dense z = Dense::Identity(n, n);
    reduce(l, d, z);

    // Search in the decorrelated space z = Z^T a, then map back: a = Z^-T z.
    const DenseVec zs = z.transpose() * DenseVec(ambFloat);
    const Candidates c = search(l, d, zs);
    const Eigen::PartialPivLU<Dense> back(z.transpose());
    DenseVec fixed = back.solve(c.best);
    for (Eigen::Index i = 0; i < n; ++i)
        fixed(i) = std::round(fixed(i)); // Z is unimodular: the exact result is integer

    bestSquaredNorm = c.bestNorm;
    secondSquaredNorm = c.secondNorm;
    squaredRatio = c.bestNorm < 1e-12 ? 9999.9 : c.secondNorm / c.bestNorm;
    return Vector<double>(fixed);
}

} // namespace VANDREL
