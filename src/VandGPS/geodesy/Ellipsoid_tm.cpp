// Ellipsoid: transverse Mercator projections and the zone systems.
//
// Two formula sets:
//  - the Krueger series in the third flattening n (JHS 154 form: conformal
//    latitude through the isometric latitude Q, coefficients precomputed by
//    calcJHSparams, a latitude of origin and optional south/west axes);
//  - the Krueger series with the conformal latitude written as a series in
//    e^2 (BLHtoTM / TMtoBLH), coefficients computed on every call, northings
//    counted from the equator.
#include "geodesy/Ellipsoid.h"

#include "core/VandConstants.h"

#include <cmath>

namespace VANDREL {

namespace {

// Forward coefficients of the Krueger n-series (h1..h4 / beta1..beta4).
void forwardCoefficients(double n, double& c1, double& c2, double& c3, double& c4)
{
    const double n2 = n * n, n3 = n2 * n, n4 = n3 * n;
    c1 = n / 2.0 - (2.0 / 3.0) * n2 + (5.0 / 16.0) * n3 + (41.0 / 180.0) * n4;
    c2 = (13.0 / 48.0) * n2 - (3.0 / 5.0) * n3 + (557.0 / 1440.0) * n4;
    c3 = (61.0 / 240.0) * n3 - (103.0 / 140.0) * n4;
    c4 = (49561.0 / 161280.0) * n4;
}

// Inverse coefficients of the Krueger n-series (h1n..h4n / delta1..delta4).
void inverseCoefficients(double n, double& c1, double& c2, double& c3, double& c4)
{
    const double n2 = n * n, n3 = n2 * n, n4 = n3 * n;
    c1 = n / 2.0 - (2.0 / 3.0) * n2 + (37.0 / 96.0) * n3 - (1.0 / 360.0) * n4;
    c2 = (1.0 / 48.0) * n2 + (1.0 / 15.0) * n3 - (437.0 / 1440.0) * n4;
    c3 = (17.0 / 480.0) * n3 - (37.0 / 840.0) * n4;
    c4 = (4397.0 / 161280.0) * n4;
}

// Radius of the rectifying sphere, a / (1 + n) (1 + n^2/4 + n^4/64).
double rectifyingRadius(double a, double n)
{
    const double n2 = n * n;
    return a / (1.0 + n) * (1.0 + n2 / 4.0 + n2 * n2 * 0.015625);
}

// The Krueger sums on the Gauss-Schreiber plane: forward adds
// sum c_j sin(2j xi) cosh(2j eta) to xi and sum c_j cos(2j xi) sinh(2j eta) to
// eta; inverse subtracts them.
void kruegerForward(const double c[4], double xi0, double eta0, double& xi, double& eta)
{
    xi = xi0;
    eta = eta0;
    for (int j = 1; j <= 4; ++j) {
        xi += c[j - 1] * std::sin(2.0 * j * xi0) * std::cosh(2.0 * j * eta0);
        eta += c[j - 1] * std::cos(2.0 * j * xi0) * std::sinh(2.0 * j * eta0);
    }
}

void kruegerInverse(const double c[4], double xi, double eta, double& xi0, double& eta0)
{
    xi0 = xi;
    eta0 = eta;
    for (int j = 1; j <= 4; ++j) {
        xi0 -= c[j - 1] * std::sin(2.0 * j * xi) * std::cosh(2.0 * j * eta);
        eta0 -= c[j - 1] * std::cos(2.0 * j * xi) * std::sinh(2.0 * j * eta);
    }
}

// Constants of the e^2-series formula set from the flattening: e^2, its
// powers, the third flattening n and the rectifying radius.
struct SeriesConstants {
    double e2, e4, e6, e8, n, aHat;
};

SeriesConstants seriesConstants(double a, double f)
{
    SeriesConstants k;
    k.e2 = f * (2.0 - f);
    k.n = f / (2.0 - f);
    k.aHat = rectifyingRadius(a, k.n);
    k.e4 = k.e2 * k.e2;
    k.e6 = k.e4 * k.e2;
    k.e8 = k.e6 * k.e2;
    return k;
}

} // namespace

// The five parameters are those of Cassini-Soldner, in the same members;
// transverse Mercator derives its series constants from them at once.
void Ellipsoid::setTMparams(double falseNin, double falseEin, double B0in, double L0in, double SF)
{
    setCSparams(falseNin, falseEin, B0in, L0in, SF);
    calcJHSparams();
}

// Note the argument order: scale before the central meridian. B0 and the
// series constants stay as they were.
void Ellipsoid::setTMparams(double falseNin, double falseEin, double scale, double L0in)
{
    falseN = falseNin;
    falseE = falseEin;
    scaleTM = scale;
    L0 = L0in;
}

void Ellipsoid::setSTMparams(double falseSin, double falseWin, double B0in, double L0in, double SF)
{
    falseS = falseSin;
    falseW = falseWin;
    B0 = B0in;
    L0 = L0in;
    scaleTM = SF;
    calcJHSparams();
}

void Ellipsoid::calcJHSparams()
{
    b0r = dtr * B0;
    l0r = dtr * L0;
    e = std::sqrt(itsEsquared);
    const double f = f1;
    n = f / (2.0 - f);
    Bc = rectifyingRadius(itsA, n);
    forwardCoefficients(n, h1, h2, h3, h4);

    if (b0r == 0.0) {
        M0 = 0.0;
    } else if (b0r == RoundedHalfPi) {
        M0 = RoundedHalfPi * Bc;
    } else if (b0r == -RoundedHalfPi) {
        M0 = -RoundedHalfPi * Bc;
    } else {
        Q0 = std::asinh(std::tan(b0r)) - e * std::atanh(e * std::sin(b0r));
        beta0 = std::atan(std::sinh(Q0));
        const double xi0 = std::asin(std::sin(beta0));
        zeta0 = xi0 + h1 * std::sin(2.0 * xi0) + h2 * std::sin(4.0 * xi0) + h3 * std::sin(6.0 * xi0) +
                h4 * std::sin(8.0 * xi0);
        M0 = zeta0 * Bc;
    }

    inverseCoefficients(n, h1n, h2n, h3n, h4n);
}

void Ellipsoid::BLtoTMJHS(bool ne)
{
    Northing = Southing = Easting = Westing = 0.0;
    const double phi = dtr * Bcalc;
    const double lambda = dtr * Lcalc;

    const double Q = std::asinh(std::tan(phi)) - e * std::atanh(e * std::sin(phi));
    const double beta = std::atan(std::sinh(Q));
    const double eta0 = std::atanh(std::cos(beta) * std::sin(lambda - l0r));
    const double xi0 = std::asin(std::sin(beta) * std::cosh(eta0));

    const double h[4] = {h1, h2, h3, h4};
    double xi, eta;
    kruegerForward(h, xi0, eta0, xi, eta);

    if (ne) {
        Easting = Bc * scaleTM * eta + falseE;
        Northing = (Bc * xi - M0) * scaleTM + falseN;
    } else {
        Westing = falseW - Bc * scaleTM * eta;
        Southing = falseS - (Bc * xi - M0) * scaleTM;
    }
}

void Ellipsoid::TMtoBLJHS(bool ne)
{
    double eta, xi;
    if (ne) {
        eta = (Easting - falseE) / (scaleTM * Bc);
        xi = (M0 * scaleTM + (Northing - falseN)) / (scaleTM * Bc);
    } else {
        eta = (Westing - falseW) / (-scaleTM * Bc);
        xi = ((Southing - falseS) - M0 * scaleTM) / (-scaleTM * Bc);
    }

    const double h[4] = {h1n, h2n, h3n, h4n};
    double xi0, eta0;
    kruegerInverse(h, xi, eta, xi0, eta0);

    const double beta = std::asin(std::sin(xi0) / std::cosh(eta0));
    const double Q = std::asinh(std::tan(beta));

    // Isometric latitude of the ellipsoid from that of the sphere, by fixed
    // point iteration (at most 10 passes).
    double Qp = Q + e * std::atanh(e * std::tanh(Q));
    for (int pass = 0; pass < 10; ++pass) {
        const double Qpp = Q + e * std::atanh(e * std::tanh(Qp));
        if (std::fabs(Qp - Qpp) < 1e-12)
            break;
        Qp = Qpp;
    }

    const double phi = std::atan(std::sinh(Qp));
    const double lambda = l0r + std::asin(std::tanh(eta0) / std::cos(beta));
    Bcalc = rtd * phi;
    Lcalc = rtd * lambda;
}

void Ellipsoid::BLHtoTM()
{
    const SeriesConstants k = seriesConstants(itsA, f1);
    const double e2 = k.e2, e4 = k.e4, e6 = k.e6, e8 = k.e8, aHat = k.aHat;

    const double A = e2;
    const double B = (5.0 * e4 - e6) / 6.0;
    const double C = (104.0 * e6 - 45.0 * e8) / 120.0;
    const double D = 1237.0 * e8 / 1260.0;

    const double phi = dtr * Bcalc;
    const double dLambda = dtr * Lcalc - dtr * L0;
    const double s = std::sin(phi), c = std::cos(phi);
    const double s2 = s * s;
    const double phiStar = phi - s * c * (A + B * s2 + C * s2 * s2 + D * s2 * s2 * s2);

    const double xiP = std::atan(std::tan(phiStar) / std::cos(dLambda));
    const double etaP = std::atanh(std::cos(phiStar) * std::sin(dLambda));

    double beta[4];
    forwardCoefficients(k.n, beta[0], beta[1], beta[2], beta[3]);
    double xi, eta;
    kruegerForward(beta, xiP, etaP, xi, eta);
    Northing = scaleTM * aHat * xi + falseN;
    Easting = scaleTM * aHat * eta + falseE;
}

void Ellipsoid::TMtoBLH()
{
    const SeriesConstants k = seriesConstants(itsA, f1);
    const double e2 = k.e2, e4 = k.e4, e6 = k.e6, e8 = k.e8, aHat = k.aHat;

    const double xi = (Northing - falseN) / (scaleTM * aHat);
    const double eta = (Easting - falseE) / (scaleTM * aHat);

    double delta[4];
    inverseCoefficients(k.n, delta[0], delta[1], delta[2], delta[3]);
    double xiP, etaP;
    kruegerInverse(delta, xi, eta, xiP, etaP);

    const double phiStar = std::asin(std::sin(xiP) / std::cosh(etaP));
    const double dLambda = std::atan(std::sinh(etaP) / std::cos(xiP));

    const double As = e2 + e4 + e6 + e8;
    const double Bs = -(7.0 * e4 + 17.0 * e6 + 30.0 * e8) / 6.0;
    const double Cs = (224.0 * e6 + 889.0 * e8) / 120.0;
    const double Ds = -4279.0 * e8 / 1260.0;
    const double s = std::sin(phiStar), c = std::cos(phiStar);
    const double s2 = s * s;
    const double phi = phiStar + s * c * (As + Bs * s2 + Cs * s2 * s2 + Ds * s2 * s2 * s2);

    Bcalc = rtd * phi;
    Lcalc = rtd * dLambda + L0;
}

// Zone systems. With toGrid the argument is a longitude in degrees; without
// it a grid easting whose millions carry the zone number. Only calcUTMparams
// recomputes the series constants of BLtoTMJHS / TMtoBLJHS.

void Ellipsoid::calcUSC2000_6TMparams(double arg, bool toGrid)
{
    const double zone = toGrid ? std::floor(arg / 6.0) + 1.0 : std::floor(arg / 1000000.0);
    L0 = 6.0 * zone - 3.0;
    falseN = 0.0;
    falseE = 1000000.0 * zone + 500000.0;
    scaleTM = 1.0;
}

void Ellipsoid::calcUSC2000_3TMparams(double arg, bool toGrid)
{
    const double zone = toGrid ? std::round(arg / 3.0) : std::floor(arg / 1000000.0);
    L0 = 3.0 * zone;
    falseN = 0.0;
    falseE = 1000000.0 * zone + 300000.0;
    scaleTM = 1.0;
}

void Ellipsoid::calcUSC63_3TMparams(double arg, bool toGrid)
{
    const double zone = toGrid ? std::floor((arg - 22.0) / 3.0) + 1.0 : std::floor(arg / 1000000.0);
    L0 = 20.5 + 3.0 * zone;
    falseN = -9214.69;
    falseE = 1000000.0 * zone + 300000.0;
    scaleTM = 1.0;
}

// The first argument carries the hemisphere by its sign: a latitude towards
// the grid, a northing (negative in the south) from it. The false easting
// keeps the zone number in the millions (34500000 for zone 34).
void Ellipsoid::calcUTMparams(double hemisphere, double arg, bool toGrid)
{
    const double zone = toGrid ? std::floor((180.0 + arg) / 6.0) + 1.0 : std::floor(arg / 1000000.0);
    L0 = 6.0 * zone - 3.0 - 180.0;
    falseN = hemisphere < 0.0 ? 10000000.0 : 0.0;
    falseE = 1000000.0 * zone + 500000.0;
    scaleTM = 0.9996;
    B0 = 0.0;
    Northing = std::fabs(Northing);
    calcJHSparams();
}

void Ellipsoid::setLCSTMparams(double Lo)
{
    L0 = Lo;
    falseN = 0.0;
    falseE = 300000.0;
    scaleTM = 1.0;
}

} // namespace VANDREL
