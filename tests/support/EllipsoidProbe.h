// Read-only view of the private members of VANDREL::Ellipsoid for the unit
// tests (the class is a friend of this struct).
#pragma once

#include "geodesy/Ellipsoid.h"

namespace VANDREL {

struct EllipsoidProbe {
    explicit EllipsoidProbe(const Ellipsoid& e) : ell(e) {}
    const Ellipsoid& ell;

    double a() const { return ell.itsA; }
    double b() const { return ell.itsB; }
    double eSquared() const { return ell.itsEsquared; }
    double eSquaredNotch() const { return ell.itsEsquaredNotch; }
    double N() const { return ell.itsN; }
    double M() const { return ell.itsM; }
    double dtr() const { return ell.dtr; }
    double rtd() const { return ell.rtd; }
    double scaleTM() const { return ell.scaleTM; }
    double scalePr() const { return ell.scalePr; }
    double falseN() const { return ell.falseN; }
    double falseE() const { return ell.falseE; }
    double falseS() const { return ell.falseS; }
    double falseW() const { return ell.falseW; }
    double L0() const { return ell.L0; }
    double B0() const { return ell.B0; }
    double M0() const { return ell.M0; }
    double scaleEll() const { return ell.scaleEll; }
    bool toLocal() const { return ell.toLocal; }
};

} // namespace VANDREL
