// Plane triangle solving: the third side from two sides and the included
// angle, and an angle from three sides, with small-angle forms that keep
// full precision. Angles in radians; 666 marks sides that form no triangle.
#pragma once

namespace VANDREL {

class COGO {
public:
    COGO() {}

    // Side opposite the angle C enclosed by the sides a and b.
    double solveSide(double a, double b, double C) const;
    // Angle opposite the side c, or 666 when a, b, c form no triangle.
    double solveAngle(double a, double b, double c) const;
};

} // namespace VANDREL
