#include "geodesy/COGO.h"

#include <cmath>

namespace VANDREL {

namespace {

constexpr double kNoTriangle = 666.0;
// Relative size of a rounding error in the terms below.
constexpr double kRounding = 1e-12;

// Square root of a quantity that is never negative in exact arithmetic: a
// small negative value left by rounding counts as 0.
double rootOfNonNegative(double x, double scale)
{
    if (x < 0.0 && x >= -kRounding * scale)
        return 0.0;
    return std::sqrt(x);
}

} // namespace

double COGO::solveSide(double a, double b, double C) const
{
    if (C <= 0.001) {
        // Small angle: 2 - 2 cos C = C^2 (1 - C^2 / 12) to the fourth order,
        // without the cancellation of the law of cosines.
        const double x = (a - b) * (a - b) + a * b * C * C * (1.0 - C * C / 12.0);
        return rootOfNonNegative(x, a * a + b * b);
    }
    // Law of cosines.
    const double x = a * a + b * b - 2.0 * a * b * std::cos(C);
    return rootOfNonNegative(x, a * a + b * b);
}

double COGO::solveAngle(double a, double b, double c) const
{
    double t = (a * a + b * b - c * c) / (2.0 * a * b);
    // Collinear sides give |t| = 1 exactly; rounding may leave it a few
    // units of the last place beyond.
    if (t > 1.0 && t <= 1.0 + kRounding)
        t = 1.0;
    if (t < -1.0 && t >= -1.0 - kRounding)
        t = -1.0;
    if (t >= -1.0 && t <= 0.9999999)
        return std::acos(t);
    if (t > 0.9999999 && t <= 1.0) {
        // Very small angle: from c^2 = (a - b)^2 + a b C^2 for small C.
        const double x = (c * c - (a - b) * (a - b)) / (a * b);
        return rootOfNonNegative(x, (c * c + (a - b) * (a - b)) / std::fabs(a * b));
    }
    return kNoTriangle; // t above 1, below -1, or not a number
}

} // namespace VANDREL
