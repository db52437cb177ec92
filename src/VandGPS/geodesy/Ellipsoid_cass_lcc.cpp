// Ellipsoid: Cassini-Soldner and Lambert conformal conic projections (one
// standard parallel, one standard parallel west-orientated, two standard
// parallels), after the EPSG guidance note 7-2 for the methods 9806, 9801,
// 9826 and 9802.
#include "geodesy/Ellipsoid.h"

#include "core/VandConstants.h"

#include <cmath>

namespace VANDREL {

namespace {

// Latitude from t' by the EPSG fixed-point iteration (at most 10 passes).
double latitudeFromT(double tp, double e, double tolerance)
{
    double phi = RoundedHalfPi - 2.0 * std::atan(tp);
    for (int pass = 0; pass < 10; ++pass) {
        const double es = e * std::sin(phi);
        const double next = RoundedHalfPi - 2.0 * std::atan(tp * std::pow((1.0 - es) / (1.0 + es), e / 2.0));
        const double change = std::fabs(phi - next);
        phi = next;
        if (change < tolerance)
            break;
    }
    return phi;
}

// Polar coordinates of a point on a Lambert cone (EPSG 9801/9802): radius
// r = aF t^n, where aF is a F (times the scale of a one-parallel cone), and
// angle theta = n (lambda - lambda0).
void lambertForward(double t, double n, double aF, double dLambda, double& r, double& theta)
{
    r = aF * std::pow(t, n);
    theta = n * dLambda;
}

// Inverse on a Lambert cone from the grid offsets Ep, Np of the false
// origin and the radius rOrigin of the origin: the latitude (radians) and
// the longitude from the central meridian, theta' / n.
void lambertInverse(double Ep, double Np, double rOrigin, double n, double aF, double e, double tolerance,
                    double& phi, double& dLambda)
{
    double rp = std::sqrt(Ep * Ep + (rOrigin - Np) * (rOrigin - Np));
    if (n < 0.0)
        rp = -rp;
    const double thetap = std::atan(Ep / (rOrigin - Np));
    const double tp = std::pow(rp / aF, 1.0 / n);
    phi = latitudeFromT(tp, e, tolerance);
    dLambda = thetap / n;
}

} // namespace

// ---------------------------------------------------------------- Cassini-Soldner

void Ellipsoid::setCSparams(double falseNin, double falseEin, double B0in, double L0in, double SF)
{
    falseN = falseNin;
    falseE = falseEin;
    B0 = B0in;
    L0 = L0in;
    scaleTM = SF;
}

// Meridian distance from the equator to `lat` (radians), series to e^6
// (Snyder, Map Projections - A Working Manual, eq. 3-21).
double Ellipsoid::calcUSGSM(double lat)
{
    const double f = 1.0 / finv;
    e = std::sqrt(2.0 * f - f * f);
    const double e2 = e * e, e4 = e2 * e2, e6 = e4 * e2;
    return itsA * ((1.0 - e2 / 4.0 - 3.0 * e4 / 64.0 - 5.0 * e6 / 256.0) * lat -
                   (3.0 * e2 / 8.0 + 3.0 * e4 / 32.0 + 45.0 * e6 / 1024.0) * std::sin(2.0 * lat) +
                   (15.0 * e4 / 256.0 + 45.0 * e6 / 1024.0) * std::sin(4.0 * lat) -
                   (35.0 * e6 / 3072.0) * std::sin(6.0 * lat));
}

// The series are written for a unit scale; a scale k on the central meridian
// multiplies both grid offsets from the false origin (and divides them in the
// inverse), so that the two stay inverse to each other.
void Ellipsoid::BLtoCS()
{
    const double f = 1.0 / finv;
    e = std::sqrt(2.0 * f - f * f);
    const double phi = dtr * Bcalc;
    const double lambda = dtr * Lcalc;
    const double phi0 = dtr * B0;
    l0r = dtr * L0;
    b0r = phi0;

    const double e2 = itsEsquared;
    const double s = std::sin(phi), c = std::cos(phi);
    const double nu = itsA / std::sqrt(1.0 - e2 * s * s);
    const double C = e2 * c * c / (1.0 - e2);
    const double tanPhi = std::tan(phi);
    const double T = tanPhi * tanPhi;

    const double M = calcUSGSM(phi);
    M0 = calcUSGSM(phi0);

    const double A = (lambda - l0r) * c;
    const double A2 = A * A, A3 = A2 * A, A4 = A2 * A2, A5 = A4 * A;
    const double X = A - T * A3 / 6.0 - (8.0 - T + 8.0 * C) * T * A5 / 120.0;

    Northing = falseN + scaleTM * (M - M0 + nu * tanPhi * (A2 / 2.0 + (5.0 - T + 6.0 * C) * A4 / 24.0));
    Easting = falseE + scaleTM * nu * X;
}

void Ellipsoid::CStoBL()
{
    const double f = 1.0 / finv;
    l0r = dtr * L0;
    b0r = dtr * B0;
    M0 = calcUSGSM(b0r);
    e = std::sqrt(2.0 * f - f * f);
    const double e2 = e * e, e4 = e2 * e2, e6 = e4 * e2;

    const double M1 = M0 + (Northing - falseN) / scaleTM;
    const double mu1 = M1 / (itsA * (1.0 - e2 / 4.0 - 3.0 * e4 / 64.0 - 5.0 * e6 / 256.0));

    const double r = std::sqrt(1.0 - e2);
    const double e1 = (1.0 - r) / (1.0 + r);
    const double e1_2 = e1 * e1, e1_3 = e1_2 * e1, e1_4 = e1_3 * e1;
    const double phi1 = mu1 + (3.0 * e1 / 2.0 - 27.0 * e1_3 / 32.0) * std::sin(2.0 * mu1) +
                        (21.0 * e1_2 / 16.0 - 55.0 * e1_4 / 32.0) * std::sin(4.0 * mu1) +
                        (151.0 * e1_3 / 96.0) * std::sin(6.0 * mu1) + (1097.0 * e1_4 / 512.0) * std::sin(8.0 * mu1);

    const double tan1 = std::tan(phi1);
    const double T1 = tan1 * tan1;
    const double s1 = std::sin(phi1);
    const double w = 1.0 - e2 * s1 * s1;
    const double nu1 = itsA / std::sqrt(w);
    const double rho1 = itsA * (1.0 - e2) / std::pow(w, 1.5);
    const double D = (Easting - falseE) / (scaleTM * nu1);
    const double D2 = D * D, D3 = D2 * D, D4 = D2 * D2, D5 = D4 * D;

    const double phi = phi1 - (nu1 * tan1 / rho1) * (D2 / 2.0 - (1.0 + 3.0 * T1) * D4 / 24.0);
    const double lambda = l0r + (D - T1 * D3 / 3.0 + (1.0 + 3.0 * T1) * T1 * D5 / 15.0) / std::cos(phi1);
    Bcalc = rtd * phi;
    Lcalc = rtd * lambda;
}

// ---------------------------------------------------------------- Lambert helpers

double Ellipsoid::calcM(double Bin)
{
    const double s = std::sin(Bin);
    return std::cos(Bin) / std::sqrt(1.0 - itsEsquared * s * s);
}

double Ellipsoid::calcT(double Bin)
{
    const double ecc = std::sqrt(itsEsquared);
    const double es = ecc * std::sin(Bin);
    return std::tan(RoundedQuarterPi - Bin / 2.0) / std::pow((1.0 - es) / (1.0 + es), ecc / 2.0);
}

// ---------------------------------------------------------------- two standard parallels

void Ellipsoid::setLCC2SPparams(double B0in, double B1in, double B2in, double L0in, double FNin, double FEin,
                                double SFin)
{
    B0 = B0in;
    B1 = B1in;
    B2 = B2in;
    L0 = L0in;
    falseN = FNin;
    falseE = FEin;
    scalePr = SFin; // stored only: the two-parallel cone has no scale of its own
    e = std::sqrt(itsEsquared);
    b0r = dtr * B0;
    b1r = dtr * B1;
    b2r = dtr * B2;
    l0r = dtr * L0;
    m1 = calcM(b1r);
    m2 = calcM(b2r);
    t1 = calcT(b1r);
    t2 = calcT(b2r);
    tf = calcT(b0r);
    n = (std::log10(m1) - std::log10(m2)) / (std::log10(t1) - std::log10(t2));
    F = m1 / (n * std::pow(t1, n));
    rf = itsA * F * std::pow(tf, n);
}

void Ellipsoid::BLHtoLCC2SP()
{
    double r, theta;
    lambertForward(calcT(dtr * Bcalc), n, itsA * F, dtr * Lcalc - l0r, r, theta);
    Easting = falseE + r * std::sin(theta);
    Northing = falseN + rf - r * std::cos(theta);
}

void Ellipsoid::LCC2SPtoBLH()
{
    double phi, dLambda;
    lambertInverse(Easting - falseE, Northing - falseN, rf, n, itsA * F, std::sqrt(itsEsquared), 1e-12, phi,
                   dLambda);
    Bcalc = rtd * phi;
    Lcalc = (l0r + dLambda) * rtd;
}

// ---------------------------------------------------------------- one standard parallel

void Ellipsoid::setLCC1SPparams(double B0in, double L0in, double FNin, double FEin, double SFin)
{
    B0 = B0in;
    L0 = L0in;
    falseN = FNin;
    falseE = FEin;
    scalePr = SFin;
    e = std::sqrt(itsEsquared);
    b0r = dtr * B0;
    l0r = dtr * L0;
    m0 = calcM(b0r);
    t0 = calcT(b0r);
    n = std::sin(b0r);
    F = m0 / (n * std::pow(t0, n));
    r0 = scalePr * itsA * F * std::pow(t0, n);
}

void Ellipsoid::LCC1SPforward(double eastSign, double& across)
{
    double r, theta;
    lambertForward(calcT(dtr * Bcalc), n, scalePr * itsA * F, dtr * Lcalc - l0r, r, theta);
    across = falseE + eastSign * (r * std::sin(theta));
    Northing = falseN + r0 - r * std::cos(theta);
}

void Ellipsoid::LCC1SPinverse(double eastSign, double across)
{
    // The offset from the false origin along the axis, counted eastward.
    const double Ep = eastSign < 0.0 ? falseE - across : across - falseE;
    double phi, dLambda;
    lambertInverse(Ep, Northing - falseN, r0, n, scalePr * itsA * F, std::sqrt(itsEsquared), 1e-15, phi, dLambda);
    Bcalc = rtd * phi;
    Lcalc = (l0r + dLambda) * rtd;
}

void Ellipsoid::BLtoLCC1SP() { LCC1SPforward(1.0, Easting); }
void Ellipsoid::LCC1SPtoBL() { LCC1SPinverse(1.0, Easting); }
void Ellipsoid::BLtoLCC1SPW() { LCC1SPforward(-1.0, Westing); }
void Ellipsoid::LCC1SPWtoBL() { LCC1SPinverse(-1.0, Westing); }

} // namespace VANDREL
