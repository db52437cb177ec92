// Ellipsoid: construction, geodetic/earth-centred/local conversions, the
// 7-parameter datum transformation and the direct geodetic problem.
#include "geodesy/Ellipsoid.h"

#include "core/VandConstants.h"
#include "core/VandMatrix.h"

#include <cmath>

namespace VANDREL {

// The radii, BLHtoXYZ, XYZtoENU and the direct problems turn degrees into
// radians with the rounded pi (RoundedDegToRad) whatever the constructor;
// only dtr and rtd follow the constructor.

namespace {

// Rotation matrix of the local east-north-up frame at (phi, lambda): its
// columns are the east, north and up unit vectors in earth-centred axes.
Matrix<double> localFrame(double phi, double lambda)
{
    const double sp = std::sin(phi), cp = std::cos(phi);
    const double sl = std::sin(lambda), cl = std::cos(lambda);
    Matrix<double> F(3, 3);
    F(0, 0) = -sl; F(0, 1) = -sp * cl; F(0, 2) = cp * cl;
    F(1, 0) = cl;  F(1, 1) = -sp * sl; F(1, 2) = cp * sl;
    F(2, 0) = 0.0; F(2, 1) = cp;       F(2, 2) = sp;
    return F;
}

} // namespace

Ellipsoid::Ellipsoid(double a, double b)
    : dX(0), dY(0), dZ(0), dE(0), dN(0), dU(0), finv(0), f1(0), Northing(0), Easting(0), Southing(0),
      Westing(0), itsA(a), itsB(b), itsEsquared(0), itsEsquaredNotch(0), EcefX(0), EcefY(0), EcefZ(0),
      Bcalc(0), Lcalc(0), Hcalc(0), itsN(0), itsM(0), A21calc(0), dtr(DegToRad), rtd(RadToDeg),
      scaleTM(1.0), falseN(0), falseE(0), falseS(0), falseW(0), L0(0), B0(0), trsX(0), trsY(0), trsZ(0),
      rotX(0), rotY(0), rotZ(0), scaleEll(0), toLocal(false), B1(0), B2(0), scalePr(0), b0r(0), b1r(0),
      b2r(0), l0r(0), m1(0), m2(0), t1(0), t2(0), tf(0), n(0), F(0), rf(0), Bc(0), h1(0), h2(0), h3(0),
      h4(0), M0(0), Q0(0), beta0(0), zeta0(0), e(0), h1n(0), h2n(0), h3n(0), h4n(0), t0(0), m0(0), r0(0)
{
    itsEsquared = (a * a - b * b) / (a * a);
    itsEsquaredNotch = (a * a - b * b) / (b * b);
    finv = a / (a - b);
    f1 = (a - b) / a;
}

// WGS-84 with the semi-minor axis as stored by this system (6356752.314200009,
// not the shorter 6356752.3142) and dtr/rtd from the rounded pi.
Ellipsoid::Ellipsoid() : Ellipsoid(6378137.0, 6356752.314200009)
{
    dtr = RoundedDegToRad;
    rtd = RoundedRadToDeg;
}

void Ellipsoid::calculateN(double Bin)
{
    const double s = std::sin(RoundedDegToRad * Bin);
    itsN = itsA / std::sqrt(1.0 - itsEsquared * s * s);
}

void Ellipsoid::calculateM(double Bin)
{
    const double s = std::sin(RoundedDegToRad * Bin);
    itsM = itsA * (1.0 - itsEsquared) / std::pow(1.0 - itsEsquared * s * s, 1.5);
}

void Ellipsoid::BLHtoXYZ(double Bin, double Lin, double Hin)
{
    calculateN(Bin);
    const double phi = RoundedDegToRad * Bin;
    const double lambda = RoundedDegToRad * Lin;
    SetEcefX((itsN + Hin) * std::cos(phi) * std::cos(lambda));
    SetEcefY((itsN + Hin) * std::cos(phi) * std::sin(lambda));
    SetEcefZ((itsN * (1.0 - itsEsquared) + Hin) * std::sin(phi));
}

void Ellipsoid::BLHtoXYZ()
{
    BLHtoXYZ(Bcalc, Lcalc, Hcalc);
}

void Ellipsoid::XYZtoBLH(double Xin, double Yin, double Zin)
{
    const double pVal = std::sqrt(Xin * Xin + Yin * Yin);

    if (pVal <= 1e-20) {
        // On the polar axis the iteration below divides by the horizontal
        // distance; the answer is the pole itself (the centre counts as north).
        Bcalc = Zin >= 0.0 ? 90.0 : -90.0;
        Lcalc = 0.0;
        Hcalc = std::fabs(Zin) - itsB;
        return;
    }

    double Bnow = std::atan2(Zin, pVal);
    double Bnext = Bnow;
    double Height = 0.0;
    for (int pass = 0; pass < 10; ++pass) {
        const double s = std::sin(Bnow);
        const double c = std::cos(Bnow);
        const double RN = itsA / std::sqrt(1.0 - itsEsquared * s * s);
        // p / cos(B) - N loses all precision within metres of the axis, where
        // cos(B) is only known to a few digits; there the same height follows
        // from Z / sin(B) - N (1 - e^2).
        if (c > 1e-3)
            Height = pVal / c - RN;
        else
            Height = Zin / s - RN * (1.0 - itsEsquared);
        Bnext = std::atan((Zin / pVal) / (1.0 - itsEsquared * RN / (RN + Height)));
        if (Bnext == Bnow)
            break;
        Bnow = Bnext;
    }

    Bcalc = 180.0 * Bnext / RoundedPi;
    const double P = std::sqrt(Xin * Xin + Yin * Yin);
    if (P <= 1e-20)
        Lcalc = 0.0;
    else
        Lcalc = 180.0 * std::atan2(Yin, Xin) / RoundedPi;
    Hcalc = Height;
}

void Ellipsoid::XYZtoBLH()
{
    XYZtoBLH(EcefX, EcefY, EcefZ);
}

void Ellipsoid::XYZtoBLHrad(double Xin, double Yin, double Zin)
{
    XYZtoBLH(Xin, Yin, Zin);
    Bcalc = dtr * Bcalc;
    Lcalc = dtr * Lcalc;
}

void Ellipsoid::ENUtoXYZ(double phi, double lambda, double e, double n, double u)
{
    ENUtoXYZ(fromLocalAt(phi, lambda), e, n, u);
}

Matrix<double> Ellipsoid::fromLocalAt(double phi, double lambda) { return localFrame(phi, lambda); }

void Ellipsoid::ENUtoXYZ(const Matrix<double>& F, double e, double n, double u)
{
    dE = e;
    dN = n;
    dU = u;
    double ecef[3];
    turn(F, e, n, u, ecef);
    dX = ecef[0];
    dY = ecef[1];
    dZ = ecef[2];
}

void Ellipsoid::turn(const Matrix<double>& R, double x, double y, double z, double out[3])
{
    const double in[3] = {x, y, z};
    const Eigen::Map<const Eigen::VectorXd> v(in, 3);
    Eigen::Map<Eigen::VectorXd> r(out, 3);
    r.noalias() = R * v;
}

void Ellipsoid::XYZtoENU(double Xin, double Yin, double Zin, double dXin, double dYin, double dZin)
{
    XYZtoENU(toLocalAt(Xin, Yin, Zin), dXin, dYin, dZin);
}

Matrix<double> Ellipsoid::toLocalAt(double Xin, double Yin, double Zin)
{
    XYZtoBLH(Xin, Yin, Zin);
    return transpose(localFrame(RoundedDegToRad * Bcalc, RoundedDegToRad * Lcalc));
}

void Ellipsoid::XYZtoENU(const Matrix<double>& toLocal, double dXin, double dYin, double dZin)
{
    double local[3];
    turn(toLocal, dXin, dYin, dZin, local);
    dE = local[0];
    dN = local[1];
    dU = local[2];
}

void Ellipsoid::setEllTransParams(bool toLocalIn, double trsXin, double trsYin, double trsZin, double rotXin,
                                  double rotYin, double rotZin, double scale)
{
    toLocal = toLocalIn;
    trsX = trsXin;
    trsY = trsYin;
    trsZ = trsZin;
    rotX = rotXin;
    rotY = rotYin;
    rotZ = rotZin;
    scaleEll = scale;
}

// Seven-parameter (Helmert) transformation in the coordinate-frame rotation
// convention (EPSG method 1032): Xa = T + s * R3(ez) R2(ey) R1(ex) * Xb.
// Rotations up to 1 arc-second use the small-angle matrix.
void Ellipsoid::transformby7from(Ellipsoid& origEll)
{
    const double ex = dtr * rotX / 3600.0;
    const double ey = dtr * rotY / 3600.0;
    const double ez = dtr * rotZ / 3600.0;

    Matrix<double> R(3, 3);
    if (std::fabs(rotX) > 1.0 || std::fabs(rotY) > 1.0 || std::fabs(rotZ) > 1.0) {
        const double cx = std::cos(ex), sx = std::sin(ex);
        const double cy = std::cos(ey), sy = std::sin(ey);
        const double cz = std::cos(ez), sz = std::sin(ez);
        R(0, 0) = cy * cz;  R(0, 1) = cx * sz + sx * sy * cz; R(0, 2) = sx * sz - cx * sy * cz;
        R(1, 0) = -cy * sz; R(1, 1) = cx * cz - sx * sy * sz; R(1, 2) = sx * cz + cx * sy * sz;
        R(2, 0) = sy;       R(2, 1) = -sx * cy;               R(2, 2) = cx * cy;
    } else {
        R(0, 0) = 1.0; R(0, 1) = ez;  R(0, 2) = -ey;
        R(1, 0) = -ez; R(1, 1) = 1.0; R(1, 2) = ex;
        R(2, 0) = ey;  R(2, 1) = -ex; R(2, 2) = 1.0;
    }

    Vector<double> T{trsX, trsY, trsZ};
    Vector<double> Xb{origEll.GetEcefX(), origEll.GetEcefY(), origEll.GetEcefZ()};
    Vector<double> Xa = T + scaleEll * (R * Xb);
    EcefX = Xa[0];
    EcefY = Xa[1];
    EcefZ = Xa[2];
}

// Direct problem through the chord: the chord length and its vertical angle
// at the start point follow from the normal-section curvature
// (1 + nu^2 cos^2 A) / N and its rate of change along the line,
// -3 nu^2 tan(phi) cos(A) / N^2; the end point is then put on the ellipsoid
// by Newton steps on the vertical angle.
void Ellipsoid::geodeticDirectChord(double Bin, double Lin, double Azm, double Dist)
{
    calculateN(Bin);
    const double N = itsN;
    const double phi = RoundedDegToRad * Bin;
    const double A = RoundedDegToRad * Azm;
    const double s = Dist;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    const double cosA = std::cos(A), sinA = std::sin(A);
    const double nyuOneSquared = itsEsquaredNotch * cosPhi * cosPhi;
    const double t = std::tan(phi);

    const double N2 = N * N;
    const double s2 = s * s;
    // Chord of a curve of curvature k0 + k1 s: s (1 - k0^2 s^2/24 - k0 k1 s^3/24 + k0^4 s^4/1920).
    const double T3 = nyuOneSquared * t * cosA * s2 * s / (8.0 * N2 * N);
    const double c = s * std::fabs(1.0 - (1.0 + 2.0 * nyuOneSquared * cosA * cosA) * s2 / (24.0 * N2) + T3 +
                                   s2 * s2 / (1920.0 * N2 * N2));

    double V = (s / (2.0 * N)) * (1.0 + nyuOneSquared * cosA * cosA) - nyuOneSquared * t * cosA * s2 / (2.0 * N2);
    if (V >= 0.0)
        V = -V;

    const double x1 = N * cosPhi;
    const double y1 = 0.0;
    const double z1 = N * (1.0 - itsEsquared) * sinPhi;

    double x2 = x1, y2 = y1, z2 = z1;
    for (int pass = 0; pass < 500; ++pass) {
        const double cosV = std::cos(V), sinV = std::sin(V);
        x2 = x1 - c * (sinPhi * cosV * cosA - cosPhi * sinV);
        y2 = y1 + c * cosV * sinA;
        z2 = z1 + c * (sinPhi * sinV + cosPhi * cosV * cosA);
        if (c == 0.0)
            break; // a line of no length ends where it starts (the Newton step would divide by 0)
        const double h = std::sqrt(x2 * x2 + y2 * y2 + z2 * z2 / (1.0 - itsEsquared)) - itsA;
        const double Vnext = V - h / (c * cosV);
        if (Vnext == V)
            break;
        V = Vnext;
    }

    XYZtoBLH(x2, y2, z2);
    Lcalc = Lcalc + Lin;
    Hcalc = 0.0;
}

// Bowring's direct formulas (Bowring 1983, Survey Review 27).
void Ellipsoid::geodeticDirectBowring(double Bin, double Lin, double Azim, double Dist)
{
    const double phi1 = RoundedDegToRad * Bin;
    const double lambda1 = RoundedDegToRad * Lin;
    const double alpha = RoundedDegToRad * Azim;
    const double ep2 = itsEsquaredNotch;
    const double cosPhi1 = std::cos(phi1), sinPhi1 = std::sin(phi1);
    const double sinAlpha = std::sin(alpha), cosAlpha = std::cos(alpha);

    const double A = std::sqrt(1.0 + ep2 * std::pow(cosPhi1, 4));
    const double B = std::sqrt(1.0 + ep2 * cosPhi1 * cosPhi1);
    const double C = std::sqrt(1.0 + ep2);

    const double sigma = B * B * Dist / (itsA * C);
    const double tanSigma = std::tan(sigma);
    const double lambda2 =
        lambda1 + (1.0 / A) * std::atan(A * tanSigma * sinAlpha / (B * cosPhi1 - tanSigma * sinPhi1 * cosAlpha));
    const double w = A * (lambda2 - lambda1) / 2.0;
    const double D = 0.5 * std::asin(std::sin(sigma) * (cosAlpha - sinPhi1 * sinAlpha * std::tan(w) / A));
    const double phi2 =
        phi1 + 2.0 * D * std::fabs(B - 1.5 * ep2 * D * std::sin(2.0 * phi1 + (4.0 / 3.0) * B * D));

    Bcalc = RoundedRadToDeg * phi2;
    Lcalc = RoundedRadToDeg * lambda2;

    // tan(A21) = -B sin(A12) / (cos(sigma) (tan(sigma) tan(phi1) - B cos(A12))); the numerator and the
    // denominator (multiplied through by cos(sigma)) keep their signs, so atan2 gives the quadrant of the
    // azimuth from the end point back to the start point.
    double back = RoundedRadToDeg * std::atan2(-B * sinAlpha, std::sin(sigma) * std::tan(phi1) - B * std::cos(sigma) * cosAlpha);
    if (back < 0.0)
        back += 360.0;
    if (back >= 360.0)
        back -= 360.0;
    A21calc = back;
}

} // namespace VANDREL
