// Integer least-squares resolution of carrier-phase ambiguities by the
// modified LAMBDA method (MLAMBDA: Chang, Yang and Zhou, J. Geodesy 79, 2005,
// after Teunissen's LAMBDA): the float ambiguities are decorrelated by integer
// Gauss transformations and permutations, then the two integer vectors closest
// to them in the metric of their covariance are found by a depth-first search
// with a shrinking ellipsoid.
#pragma once

#include "core/VandExceptions.h"
#include "core/VandMatrix.h"

namespace VANDREL {

// A resolver that cannot work on what it is given: sizes that do not match, a
// covariance that is not finite, not symmetric or not positive definite.
class ARException : public Exception {
public:
    explicit ARException(const std::string& what) : Exception(what) {}
};

class ARMLambda {
public:
    ARMLambda() = default;
    virtual ~ARMLambda() = default;

    // The integer vector closest to ambFloat in the metric of ambCov (n x n,
    // symmetric positive definite). Also sets squaredRatio. Throws ARException
    // on bad input; on a throw squaredRatio keeps its last value.
    virtual Vector<double> resolveIntegerAmbiguity(const Vector<double>& ambFloat, const Matrix<double>& ambCov);

    // Ratio test of the last resolution: the squared distance of the second
    // best integer vector over that of the best (9999.9 when the best lies
    // closer than 1e-12); 0 before the first resolution.
    double squaredRatio = 0.0;

    // Squared distances (a - z)^T Q^-1 (a - z) of the best and second-best
    // integer vectors of the last resolution.
    double bestSquaredNorm = 0.0;
    double secondSquaredNorm = 0.0;
};

} // namespace VANDREL
