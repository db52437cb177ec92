#include "gnss/GPSSatellite.h"

#include "geodesy/Ellipsoid.h"
#include "core/VandConstants.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace VANDREL {

namespace {

// Neville's scheme for the polynomial through all points (x[i], y[i]),
// evaluated at xp; errEstimate receives the last correction applied, the
// usual estimate of the interpolation error. The abscissae must be distinct.
double nevilleInterpolation(const std::vector<double>& x, const std::vector<double>& y, double xp,
                            double& errEstimate)
{
    const std::size_t n = x.size();
    errEstimate = 0.0;
    if (n == 0 || y.size() != n)
        return 0.0;
    // Start from the point nearest to xp.
    std::size_t ns = 0;
    double dif = std::fabs(xp - x[0]);
    for (std::size_t i = 1; i < n; ++i) {
        const double d = std::fabs(xp - x[i]);
        if (d < dif) {
            ns = i;
            dif = d;
        }
    }
    std::vector<double> c(y), d(y);
    double result = y[ns];
    // ns counts the position in the tableau path; signed for the walk below.
    long pos = static_cast<long>(ns) - 1;
    for (std::size_t m = 1; m < n; ++m) {
        for (std::size_t i = 0; i < n - m; ++i) {
            const double ho = x[i] - xp;
            const double hp = x[i + m] - xp;
            const double w = c[i + 1] - d[i];
            const double den = (ho - hp);
            const double f = w / den;
            d[i] = hp * f;
            c[i] = ho * f;
        }
        if (2 * (pos + 1) < static_cast<long>(n - m)) {
            errEstimate = c[static_cast<std::size_t>(pos + 1)];
        } else {
            errEstimate = d[static_cast<std::size_t>(pos)];
            --pos;
        }
        result += errEstimate;
    }
    return result;
}

} // namespace

GPSSatellite::GPSSatellite()
    : X(0), Y(0), Z(0), corTime(0), Xrotated(0), Yrotated(0), Zrotated(0), azimuth(0), elevation(0),
      distance(0), corTropo(0), C1(0), L1(0), L1corr(0), S1(0), rho(0), rhoFromFixedPosition(0),
      parsed(false), LLI(0), laseLLI(0), LTI(0), RawIntp{0, 0, 0}, dt(0), err(0), sequential(false),
      mynumber(0), rxtow(0), NormalSNR(0), pccorr(0), allgood(false)
{
    // Expected signal strength by elevation (descending, 5-degree steps).
    elevec = {90, 85, 80, 75, 70, 65, 60, 55, 50, 45, 40, 35, 30, 25, 20, 15, 10};
    snrvec = {45.69f, 46.13f, 45.99f, 45.83f, 45.65f, 45.52f, 45.36f, 44.94f, 44.54f,
              44.13f, 43.44f, 42.47f, 41.80f, 40.48f, 39.14f, 37.24f, 35.55f};
    // Antenna phase-centre variation, mm, by elevation (ascending, 5-degree
    // steps); the table is kept in single precision and widened.
    static const float pcv[19] = {0.0f, 0.0f, -10.6f, -7.7f, -4.8f, -2.1f, 0.3f, 2.3f, 3.9f, 4.9f,
                                  5.5f, 5.5f,  5.1f,  4.4f, 3.4f,  2.3f,  1.2f, 0.4f, 0.0f};
    for (int i = 0; i < 19; ++i) {
        elvec.push_back(5.0 * i);
        pcvec.push_back(static_cast<double>(pcv[i]));
    }
}

GPSSatellite::~GPSSatellite() = default;

GPSSatellite& GPSSatellite::operator=(const GPSSatellite&) = default;

double GPSSatellite::checkTime(double time)
{
    return acrossWeekTurn(time);
}

bool GPSSatellite::calculateSatPos(double epochTow)
{
    const double rootA = Orbits.GetRootA();
    const double ecc = Orbits.GetE();
    // An orbit that was never filled (RootA 0) or is not an ellipse gives no
    // position: report the failure instead of dividing by zero.
    if (!(rootA > 0.0) || !std::isfinite(rootA) || !(ecc >= 0.0 && ecc < 1.0) || !std::isfinite(epochTow)) {
        X = Y = Z = 0.0;
        corTime = 0.0;
        return false;
    }

    const double toc = Clock.GetToc();
    const double af0 = Clock.GetAf0();
    const double af1 = Clock.GetAf1();
    const double af2 = Clock.GetAf2();

    // ICD-GPS-200 20.3.3.3.3.1: satellite clock polynomial, applied twice so
    // that it is evaluated at GPS time. The carrier phase serves as the range.
    const double txRaw = epochTow - L1 * GPSL1Lambda / SpeedOfLight;
    double dtc = checkTime(txRaw - toc);
    double tcorr = af0 + af1 * dtc + af2 * dtc * dtc;
    double txGPS = txRaw - tcorr;
    dtc = checkTime(txGPS - toc);
    tcorr = af0 + af1 * dtc + af2 * dtc * dtc;
    txGPS = txRaw - tcorr;
    const double clockCorrection = tcorr;

    // ICD-GPS-200 table 20-IV: user algorithm for ephemeris determination.
    const double A = rootA * rootA;
    const double tk = checkTime(txGPS - Orbits.GetToe());
    const double nc = std::sqrt(GM / (A * A * A));
    const double n = nc + Orbits.GetdN();
    double M = Orbits.GetMo() + n * tk;
    M = std::fmod(M + RoundedTwoPi, RoundedTwoPi);

    // Kepler's equation, at most 10 passes.
    double E = M;
    for (int iter = 0; iter < 10; ++iter) {
        const double Eold = E;
        E = M + ecc * std::sin(E);
        if (std::fabs(std::fmod(E - Eold, RoundedTwoPi)) < 1.0e-12)
            break;
    }
    E = std::fmod(E + RoundedTwoPi, RoundedTwoPi);

    const double v = std::atan2(std::sqrt(1.0 - ecc * ecc) * std::sin(E), std::cos(E) - ecc);
    const double phi = std::fmod(v + Orbits.GetPerigee(), RoundedTwoPi);
    const double c2 = std::cos(2.0 * phi);
    const double s2 = std::sin(2.0 * phi);
    const double u = phi + Orbits.GetCuc() * c2 + Orbits.GetCus() * s2;
    const double r = A * (1.0 - ecc * std::cos(E)) + Orbits.GetCrc() * c2 + Orbits.GetCrs() * s2;
    const double i = Orbits.GetIo() + Orbits.GetIdot() * tk + Orbits.GetCic() * c2 + Orbits.GetCis() * s2;
    double Om = Orbits.GetOmega0() + (Orbits.GetOmegaDot() - Omegae_dot) * tk - Omegae_dot * Orbits.GetToe();
    Om = std::fmod(Om + RoundedTwoPi, RoundedTwoPi);

    const double x1 = r * std::cos(u);
    const double y1 = r * std::sin(u);
    const double xs = x1 * std::cos(Om) - y1 * std::cos(i) * std::sin(Om);
    const double ys = x1 * std::sin(Om) + y1 * std::cos(i) * std::cos(Om);
    const double zs = y1 * std::sin(i);
    if (!std::isfinite(xs) || !std::isfinite(ys) || !std::isfinite(zs) || !std::isfinite(clockCorrection)) {
        X = Y = Z = 0.0;
        corTime = 0.0;
        return false;
    }
    X = xs;
    Y = ys;
    Z = zs;
    corTime = clockCorrection;
    return true;
}

void GPSSatellite::corrEarthRotation(double travelTime)
{
    const double theta = Omegae_dot * travelTime;
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    Xrotated = c * X + s * Y;
    Yrotated = -s * X + c * Y;
    Zrotated = Z;
}

void GPSSatellite::calculateElAzDist(double Xin, double Yin, double Zin, double dX, double dY, double dZ)
{
    Ellipsoid wgs84;
    calculateElAzDist(wgs84.toLocalAt(Xin, Yin, Zin), dX, dY, dZ);
}

void GPSSatellite::calculateElAzDist(const Matrix<double>& toLocal, double dX, double dY, double dZ)
{
    double enu[3]; // as Ellipsoid::XYZtoENU turns the offset
    Ellipsoid::turn(toLocal, dX, dY, dZ, enu);
    const double dE = enu[0];
    const double dN = enu[1];
    const double dU = enu[2];
    const double hor = std::sqrt(dE * dE + dN * dN);
    if (hor < 1.0e-20) {
        azimuth = 0.0;
        elevation = 90.0;
    } else {
        const double dtr = RoundedDegToRad;
        azimuth = std::atan2(dE, dN) / dtr;
        elevation = std::atan2(dU, hor) / dtr;
        if (azimuth < 0.0)
            azimuth += 360.0;
    }
    distance = std::sqrt(dX * dX + dY * dY + dZ * dZ);
}

namespace {

// The parts of the modified Hopfield model that depend on the atmosphere
// alone (heights in km), for the dry (0) and the wet (1) component: the
// height of the layer's top and the refractivity scale. A position asks for
// them for every satellite and iteration with the same atmosphere.
struct HopfieldLayers {
    float in[7];
    double htop[2], ref[2];
};

HopfieldLayers hopfieldLayers(float hsta, float p, float tkel, float hum, float hp, float htkel, float hhum)
{
    const double tlapse = -6.5;
    const double Hsta = hsta, P = p, Tkel = tkel, Hum = hum, Hp = hp, Htkel = htkel, Hhum = hhum;

    const double tkhum = Tkel + tlapse * (Hhum - Htkel);
    const double atkel = 7.5 * (tkhum - 273.15) / (237.3 + tkhum - 273.15);
    const double e0 = 0.0611 * Hum * std::pow(10.0, atkel);

    const double tksea = Tkel - tlapse * Htkel;
    const double em = -978.77 / (2.8704e6 * tlapse * 1.0e-5);
    const double tkelh = tksea + tlapse * Hhum;
    const double e0sea = e0 * std::pow(tksea / tkelh, 4.0 * em);
    const double tkelp = tksea + tlapse * Hp;
    const double psea = P * std::pow(tksea / tkelp, em);

    HopfieldLayers l{{hsta, p, tkel, hum, hp, htkel, hhum}, {0.0, 0.0}, {0.0, 0.0}};
    // Dry component first, then the wet one.
    double refsea = 77.624e-6 / tksea;
    l.htop[0] = 1.1385e-5 / refsea;
    refsea = refsea * psea;
    l.ref[0] = refsea * std::pow((l.htop[0] - Hsta) / l.htop[0], 4.0);
    refsea = (0.3719 / tksea - 1.292e-5) / tksea;
    l.htop[1] = 1.1385e-5 * (1255.0 / tksea + 0.05) / refsea;
    l.ref[1] = refsea * e0sea * std::pow((l.htop[1] - Hsta) / l.htop[1], 4.0);
    return l;
}

} // namespace

void GPSSatellite::corrTropo(float hsta, float p, float tkel, float hum, float hp, float htkel, float hhum)
{
    // Modified Hopfield model, Goad and Goodman (1974): heights in km.
    const double a_e = 6378.137;
    const double b0 = 7.839257e-5;
    const double Hsta = hsta;

    double sinel = std::sin(elevation * RoundedPi / 180.0);

    // The atmosphere's part, kept per thread for the next call.
    thread_local HopfieldLayers layers{};
    thread_local bool known = false;
    const float in[7] = {hsta, p, tkel, hum, hp, htkel, hhum};
    if (!known || std::memcmp(layers.in, in, sizeof in) != 0) {
        layers = hopfieldLayers(hsta, p, tkel, hum, hp, htkel, hhum);
        known = true;
    }

    if (sinel < 0.0)
        sinel = 0.0;

    double tropo = 0.0;
    for (int pass = 0; pass < 2; ++pass) {
        const double htop = layers.htop[pass];
        const double ref = layers.ref[pass];
        double rtop = (a_e + htop) * (a_e + htop) - (a_e + Hsta) * (a_e + Hsta) * (1.0 - sinel * sinel);
        if (rtop < 0.0)
            rtop = 0.0;
        rtop = std::sqrt(rtop) - (a_e + Hsta) * sinel;
        const double a = -sinel / (htop - Hsta);
        const double b = -b0 * (1.0 - sinel * sinel) / (htop - Hsta);
        double rn[8];
        for (int k = 0; k < 8; ++k)
            rn[k] = std::pow(rtop, k + 2);
        double alpha[8];
        alpha[0] = 2.0 * a;
        alpha[1] = 2.0 * a * a + 4.0 * b / 3.0;
        alpha[2] = a * (a * a + 3.0 * b);
        alpha[3] = a * a * a * a / 5.0 + 2.4 * a * a * b + 1.2 * b * b;
        alpha[4] = 2.0 * a * b * (a * a + 3.0 * b) / 3.0;
        alpha[5] = b * b * (6.0 * a * a + 4.0 * b) * 0.1428571;
        if (b * b > 1.0e-35) {
            alpha[6] = a * b * b * b / 2.0;
            alpha[7] = b * b * b * b / 9.0;
        } else {
            alpha[6] = 0.0;
            alpha[7] = 0.0;
        }
        double dr = rtop;
        for (int k = 0; k < 8; ++k)
            dr += alpha[k] * rn[k];
        tropo += dr * ref * 1000.0;
    }
    corTropo = tropo;
}

float GPSSatellite::getPCV()
{
    // The negated test also sends a non-finite elevation down this path, so
    // the table is never searched for a node it cannot contain.
    if (!(elevation >= 10.0 && elevation <= 90.0) || elvec.size() < 2 || pcvec.size() != elvec.size()) {
        L1corr = L1;
        return 0.0f;
    }
    std::size_t upper = elvec.size();
    for (std::size_t i = 1; i < elvec.size(); ++i) {
        if (elvec[i] >= elevation) {
            upper = i;
            break;
        }
    }
    std::size_t lower = elvec.size();
    for (std::size_t j = elvec.size(); j-- > 0;) {
        if (elvec[j] <= elevation) {
            lower = j;
            break;
        }
    }
    if (upper >= elvec.size() || lower >= elvec.size()) {
        L1corr = L1;
        return 0.0f;
    }
    const float lo = static_cast<float>(pcvec[lower]);
    const float hi = static_cast<float>(pcvec[upper]);
    const float pcv = lo + (hi - lo) * static_cast<float>(elevation - elvec[lower]) / 5.0f;
    return pcv / 1000.0f;
}

bool GPSSatellite::detectMP(float toleranceSNR)
{
    if (!(elevation >= 10.0 && elevation <= 90.0) || elevec.size() < 2 || snrvec.size() != elevec.size())
        return false;
    std::size_t lower = elevec.size();
    for (std::size_t i = 1; i < elevec.size(); ++i) {
        if (elevec[i] <= elevation) {
            lower = i;
            break;
        }
    }
    std::size_t upper = elevec.size();
    for (std::size_t j = elevec.size(); j-- > 0;) {
        if (elevec[j] >= elevation) {
            upper = j;
            break;
        }
    }
    if (upper >= elevec.size() || lower >= elevec.size())
        return false;
    NormalSNR = snrvec[lower] + (snrvec[upper] - snrvec[lower]) * static_cast<float>(elevation - elevec[lower]) / 5.0f;
    return S1 > NormalSNR + toleranceSNR || S1 < NormalSNR - toleranceSNR;
}

double GPSSatellite::getRhoFromFixedPos(Vector<double> pos)
{
    const double dx = Xrotated - pos[0];
    const double dy = Yrotated - pos[1];
    const double dz = Zrotated - pos[2];
    rhoFromFixedPosition = std::sqrt(dx * dx + dy * dy + dz * dz);
    return rhoFromFixedPosition;
}

void GPSSatellite::getRhoFromFixedPosWithPCVcorrection(Vector<double> pos, unsigned short pcvtype)
{
    if (pcvtype == 2) {
        const double pcv = getPCV();
        Ellipsoid wgs84;
        wgs84.XYZtoBLHrad(pos[0], pos[1], pos[2]);
        wgs84.ENUtoXYZ(wgs84.GetB(), wgs84.GetL(), 0.0, 0.0, pcv);
        phaseCentreOffsetTaken(pos, wgs84);
    } else {
        L1corr = L1;
        getRhoFromFixedPos(pos);
    }
}

Matrix<double> GPSSatellite::localVerticalAt(const Vector<double>& pos, unsigned short pcvtype)
{
    if (pcvtype != 2 || pos.size() < 3)
        return Matrix<double>();
    Ellipsoid wgs84;
    wgs84.XYZtoBLHrad(pos[0], pos[1], pos[2]);
    return wgs84.fromLocalAt(wgs84.GetB(), wgs84.GetL());
}

void GPSSatellite::getRhoFromFixedPosWithPCVcorrection(const Vector<double>& pos, unsigned short pcvtype,
                                                       const Matrix<double>& vertical)
{
    if (pcvtype == 2 && (pos.size() < 3 || vertical.rows() != 3)) {
        getRhoFromFixedPosWithPCVcorrection(Vector<double>(pos), pcvtype);
    } else if (pcvtype == 2) {
        const double pcv = getPCV();
        Ellipsoid wgs84;
        wgs84.ENUtoXYZ(vertical, 0.0, 0.0, pcv);
        phaseCentreOffsetTaken(pos, wgs84);
    } else {
        L1corr = L1;
        getRhoFromFixedPos(pos);
    }
}

void GPSSatellite::phaseCentreOffsetTaken(const Vector<double>& pos, const Ellipsoid& wgs84)
{
    Vector<double> phaseCentre(4, 0.0);
    phaseCentre[0] = pos[0] + wgs84.dX;
    phaseCentre[1] = pos[1] + wgs84.dY;
    phaseCentre[2] = pos[2] + wgs84.dZ;
    const double rhoPc = getRhoFromFixedPos(phaseCentre);
    const double rhoPos = getRhoFromFixedPos(pos);
    L1corr = L1 + (rhoPos - rhoPc) / GPSL1Lambda;
}

void GPSSatellite::pushback(unsigned short containerlenght)
{
    auto append = [containerlenght](std::vector<double>& seq, double value) {
        seq.push_back(value);
        if (seq.size() > containerlenght)
            seq.erase(seq.begin());
    };
    append(times, rxtow);
    append(Raw[0], C1);
    append(Raw[1], L1);
    append(Raw[2], S1);
    append(Raw[3], static_cast<double>(LTI));
    append(Raw[4], 0.0);

    // A first sample without lock time counts as a loss of lock.
    if (times.size() == 1 && !Raw[3].empty() && Raw[3][0] == 0.0)
        Raw[4][0] = 1.0;
    // The lock time went down or is 0: loss of lock at that sample.
    for (std::size_t k = 1; k < Raw[3].size() && k < Raw[4].size(); ++k) {
        if (Raw[3][k - 1] > Raw[3][k] || Raw[3][k] == 0.0)
            Raw[4][k] = 1.0;
    }
    LLI = (times.empty() || Raw[4].empty()) ? 0 : static_cast<unsigned short>(Raw[4].back());
}

bool GPSSatellite::detectlol()
{
    for (double flag : Raw[4])
        if (flag == 1.0)
            return true;
    return false;
}

double GPSSatellite::interpolate(unsigned short itnpoints)
{
    auto dropHistory = [this]() {
        times.clear();
        for (auto& seq : Raw)
            seq.clear();
    };
    // Step 5 of the scheme: the window cannot be interpolated.
    auto fail = [this, &dropHistory]() {
        dropHistory();
        RawIntp[0] = RawIntp[1] = RawIntp[2] = 0.0;
        parsed = false;
        dt = 0.0;
        err = 0.0;
        sequential = false;
        mynumber = 0;
        rxtow = 0.0;
        return 0.0;
    };

    if (L1 == 0.0 || C1 == 0.0 || detectlol()) {
        dropHistory();
        parsed = false;
    }
    if (times.size() != itnpoints) {
        C1 = L1 = S1 = 0.0;
        rxtow = 0.0;
        parsed = false;
        return 0.0;
    }
    // Fewer than three samples give no spacing to compare.
    if (itnpoints < 3)
        return fail();
    for (int k = 0; k < 3; ++k)
        if (Raw[k].size() != times.size())
            return fail();

    // The times are times of week: a window over the end of the week holds
    // times near 604800 s followed by times near 0. Each sample is taken to
    // the week of the newest one (those of the week before fall below 0), so
    // the window runs on in order across the turn like any other second.
    std::vector<double> x(times.size());
    std::vector<double> t(times.size());
    for (std::size_t k = 0; k < times.size(); ++k) {
        if (!std::isfinite(times[k]))
            return fail();
        x[k] = times[k];
        const double behind = times.back() - times[k];
        if (behind > HalfWeek)
            x[k] += SecondsPerWeek;
        else if (behind < -HalfWeek)
            x[k] -= SecondsPerWeek;
        t[k] = std::round(x[k]);
    }
    sequential = true;
    for (std::size_t k = 0; k + 2 < itnpoints; ++k)
        if (t[k + 2] - t[k + 1] != t[k + 1] - t[k])
            sequential = false;
    // Repeated or decreasing times give no usable spacing (the polynomial
    // would divide by zero); a step beyond 16 bits would truncate.
    const double stepSeconds = t[1] - t[0];
    if (!sequential || !(stepSeconds >= 1.0) || stepSeconds > 65535.0)
        return fail();

    const auto step = static_cast<std::uint16_t>(stepSeconds);
    const unsigned half = (static_cast<unsigned>(itnpoints - 1) * step) / 2;
    const double when = std::round(x[0] + half);
    double values[3];
    double lastErr = 0.0;
    for (int j = 0; j < 3; ++j) {
        values[j] = nevilleInterpolation(x, Raw[j], when, lastErr);
        if (!std::isfinite(values[j]))
            return fail();
    }
    // Back to a time of week: an epoch before the newest sample's week turn
    // lies at the end of the week before. A window rounding to the turn
    // itself gives -0.0, kept as 0.0 so that its epoch is not written "-0".
    dt = when < 0.0 ? when + SecondsPerWeek : (when >= SecondsPerWeek ? when - SecondsPerWeek : when);
    if (dt == 0.0)
        dt = 0.0;
    err = lastErr;
    for (int j = 0; j < 3; ++j)
        RawIntp[j] = values[j];
    C1 = RawIntp[0];
    L1 = RawIntp[1];
    S1 = RawIntp[2];
    rxtow = dt;
    parsed = true;
    return dt;
}

void GPSSatellite::clearAllMeasurements()
{
    X = Y = Z = 0.0;
    corTime = 0.0;
    Xrotated = Yrotated = Zrotated = 0.0;
    azimuth = elevation = distance = 0.0;
    corTropo = 0.0;
    C1 = L1 = S1 = 0.0;
    parsed = false;
    Orbits.calearAllParameters();
    Clock.calearAllParameters();
    times.clear();
    for (auto& seq : Raw)
        seq.clear();
    RawIntp[0] = RawIntp[1] = RawIntp[2] = 0.0;
    dt = 0.0;
    err = 0.0;
    sequential = false;
    mynumber = 0;
    rxtow = 0.0;
}

bool GPSSatellite::isRTKready(double elev)
{
    allgood = (elevation > elev) && Orbits.GetEphPresent() && Clock.GetClockPresent() && L1 > 0.0 && C1 > 0.0 &&
              parsed && !detectlol();
    return allgood;
}

} // namespace VANDREL
