// Single-point position of one epoch: iterative least squares for the
// receiver's earth-centred coordinates and clock term from the L1 phase
// ranges (L1 x GPSL1Lambda), optionally weighted by sin^2 of the elevation,
// then the geodetic coordinates and the five dilutions of precision.
//
// The model of one range (what omc compares the observation with):
//   |Xsat(rotated) - Xr| + b - corTime * c + corTropo
// with the satellite at its transmission time (GPSSatellite::calculateSatPos),
// turned by the Earth's rotation during the travel time, and the modified
// Hopfield troposphere at a standard atmosphere. No ionosphere, relativity or
// group-delay term: the engine differences these away between base and rover.
//
// A degenerate or non-finite geometry is a failure with a text, never a
// position: the normal matrices are inverted with inverseStrict, and a state
// that is not finite ends the solution.
#include "rtk/Epoch.h"

#include "core/VandConstants.h"
#include "geodesy/Ellipsoid.h"

#include <cmath>
#include <sstream>

namespace VANDREL {

namespace {

// Convergence: every component of the correction below 1 mm (or 1 mm of clock term).
constexpr double kConvergence = 0.001;
constexpr int kMaxIterations = 15;
constexpr double kNanosecondsPerSecond = 1e9;
// Standard atmosphere of the troposphere model: station height 0, 1013 hPa,
// 293 K, 50 % relative humidity, all taken at height 0.
constexpr float kTropoHeight = 0.0f;
constexpr float kTropoPressure = 1013.0f;
constexpr float kTropoTemperature = 293.0f;
constexpr float kTropoHumidity = 50.0f;

bool usable(const GPSSatellite& s)
{
    return s.parsed && s.Clock.GetClockPresent() && s.Orbits.GetEphPresent() && s.C1 > 0.0 && s.L1 > 0.0;
}

// Rows east, north, up of the local frame at latitude lat, longitude lon (rad).
Matrix<double> localFrame(double lat, double lon)
{
    Matrix<double> F(3, 3, 0.0);
    F(0, 0) = -std::sin(lon);
    F(0, 1) = std::cos(lon);
    F(0, 2) = 0.0;
    F(1, 0) = -std::sin(lat) * std::cos(lon);
    F(1, 1) = -std::sin(lat) * std::sin(lon);
    F(1, 2) = std::cos(lat);
    F(2, 0) = std::cos(lat) * std::cos(lon);
    F(2, 1) = std::cos(lat) * std::sin(lon);
    F(2, 2) = std::sin(lat);
    return F;
}

// GDOP, TDOP, PDOP, HDOP, VDOP of the cofactor matrix ATAi (4 x 4) at the
// given latitude and longitude (rad).
Vector<float> dopsOf(const Matrix<double>& ATAi, double lat, double lon)
{
    const Matrix<double> F = localFrame(lat, lon);
    const Matrix<double> S(ATAi.block(0, 0, 3, 3));
    const Matrix<double> Q(F * S * F.transpose());
    Vector<float> dops(5, 0.0f);
    dops[0] = static_cast<float>(std::sqrt(ATAi.trace()));
    dops[1] = static_cast<float>(std::sqrt(ATAi(3, 3)));
    dops[2] = static_cast<float>(std::sqrt(Q.trace()));
    dops[3] = static_cast<float>(std::sqrt(Q(0, 0) + Q(1, 1)));
    dops[4] = static_cast<float>(std::sqrt(Q(2, 2)));
    return dops;
}

double range(double x, double y, double z)
{
    return std::sqrt(x * x + y * y + z * z);
}

} // namespace

unsigned short Epoch::numberOfSVs()
{
    unsigned short n = 0;
    for (unsigned k = 0; k < 32; ++k)
        if (usable(pCurrentGPSSats[k]))
            ++n;
    return n;
}

void Epoch::elevationCutOff(unsigned short elAngle)
{
    for (unsigned k = 0; k < 32; ++k)
        if (static_cast<double>(elAngle) > pCurrentGPSSats[k].elevation)
            pCurrentGPSSats[k].parsed = false;
}

bool Epoch::recPosLS(bool WLS, bool rxErrorInSeconds, double tow)
{
    rxPosXYZ = Vector<double>(4, 0.0);
    // The design matrix and its PRNs belong to the last solution that
    // succeeded in this call, or to none: a failure leaves both empty.
    Aow = Matrix<double>();
    prnsow.clear();
    std::vector<unsigned int> rowPrns;
    const unsigned short usableCount = numberOfSVs();
    if (usableCount == 0) {
        WhatHappened = "\nerror: no valid satellites available in this epoch - detected by recPosLS()";
        return false;
    }
    if (usableCount < 4) {
        WhatHappened = "\nerror: less than four satellites detected by recPosLS()";
        return false;
    }

    // Satellite positions at transmission time and clock corrections, once
    // per call; they stay for every iteration. A satellite whose orbit gives
    // no position (GPSSatellite::calculateSatPos fails) is left out.
    std::vector<unsigned> used;
    used.reserve(usableCount);
    for (unsigned k = 0; k < 32; ++k) {
        GPSSatellite& sat = pCurrentGPSSats[k];
        if (!usable(sat))
            continue;
        if (!sat.calculateSatPos(tow))
            continue;
        sat.Xrotated = sat.X;
        sat.Yrotated = sat.Y;
        sat.Zrotated = sat.Z;
        used.push_back(k);
    }
    const std::size_t n = used.size();
    if (n < 4) {
        WhatHappened = "\nerror: less than four satellites detected by recPosLS()";
        return false;
    }

    Vector<double> p(4, 0.0); // Xr, Yr, Zr, b (m): every call starts at the centre of the Earth
    Matrix<double> A(n, 4, 0.0);
    Vector<double> omc(n, 0.0);
    Vector<double> weight(n, 1.0); // diagonal of the weight matrix
    Matrix<double> ATAi;

    for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
        rowPrns.clear();
        // The local frame at the receiver, the same for every satellite.
        Matrix<double> toLocal;
        if (iteration > 0) {
            Ellipsoid wgs84;
            toLocal = wgs84.toLocalAt(p[0], p[1], p[2]);
        }
        for (std::size_t r = 0; r < n; ++r) {
            GPSSatellite& sat = pCurrentGPSSats[used[r]];
            rowPrns.push_back(used[r] + 1); // the PRN (mynumber of a measured satellite)
            if (iteration > 0) {
                const double rho = range(sat.X - p[0], sat.Y - p[1], sat.Z - p[2]);
                sat.rho = rho;
                sat.corrEarthRotation(rho / SpeedOfLight);
                sat.calculateElAzDist(toLocal, sat.Xrotated - p[0], sat.Yrotated - p[1], sat.Zrotated - p[2]);
                sat.corrTropo(kTropoHeight, kTropoPressure, kTropoTemperature, kTropoHumidity, 0.0f, 0.0f, 0.0f);
            }
            const double rhoComputed = range(sat.Xrotated - p[0], sat.Yrotated - p[1], sat.Zrotated - p[2]);
            const double observed = sat.L1 * GPSL1Lambda;
            omc[r] = observed - rhoComputed - p[3] + sat.corTime * SpeedOfLight - sat.corTropo;
            // Receiver-minus-satellite differences over the computed range:
            // the unit vector, the derivative of the range. (Over the observed
            // range the rows would carry the receiver clock error: a u-blox
            // clock 8.7 ms off shortens every range by 2600 km, which scales
            // the rows by 12-15 %, shrinks the DOPs by as much and weights the
            // satellites unevenly.)
            A(r, 0) = (p[0] - sat.Xrotated) / rhoComputed;
            A(r, 1) = (p[1] - sat.Yrotated) / rhoComputed;
            A(r, 2) = (p[2] - sat.Zrotated) / rhoComputed;
            A(r, 3) = 1.0;
            if (WLS) {
                const double s = std::sin(sat.elevation * RoundedDegToRad);
                weight[r] = iteration == 0 ? 1.0 : s * s;
            }
        }

        Vector<double> dx;
        try {
            const Matrix<double> At(A.transpose());
            ATAi = inverseStrict(Matrix<double>(At * A));
            if (WLS) {
                const Matrix<double> AtC(At * weight.asDiagonal());
                dx = inverseStrict(Matrix<double>(AtC * A)) * (AtC * omc);
            } else {
                dx = ATAi * (At * omc);
            }
        } catch (const Exception& e) {
            // The matrix library's text form ("SingularMatrixException:
            // Singular matrix") and a line end.
            std::ostringstream text;
            text << e << "\n";
            WhatHappened = text.str();
            return false;
        }
        if (!dx.allFinite()) {
            WhatHappened = "\nerror: the position is not finite - detected by recPosLS()";
            return false;
        }
        p += dx;
        rxPosXYZ = p;
        bool converged = true;
        for (std::size_t k = 0; k < 4; ++k)
            if (!(std::fabs(dx[k]) < kConvergence))
                converged = false;
        if (converged)
            break;
    }
    // After the last iteration the state is the result, converged or not; it
    // must still be a point.
    if (!p.allFinite() || !ATAi.allFinite()) {
        WhatHappened = "\nerror: the position is not finite - detected by recPosLS()";
        return false;
    }

    if (rxErrorInSeconds)
        rxPosXYZ[3] = rxPosXYZ[3] * kNanosecondsPerSecond / SpeedOfLight;

    Ellipsoid wgs84;
    wgs84.XYZtoBLH(p[0], p[1], p[2]);
    const double lat = wgs84.GetB() * RoundedDegToRad;
    const double lon = wgs84.GetL() * RoundedDegToRad;
    rxPosBLH = Vector<double>{lat, lon, wgs84.GetH(), 0.0};

    Aow = A;
    prnsow = rowPrns;
    const Vector<float> dops = dopsOf(ATAi, lat, lon);
    GDOP = dops[0];
    TDOP = dops[1];
    PDOP = dops[2];
    HDOP = dops[3];
    VDOP = dops[4];
    return true;
}

unsigned short Epoch::findHighestSat(double tow)
{
    // A stream epoch has no store; its satellites carry their own ephemerides,
    // which an empty store must not wipe out.
    if (!vectorOfClocks.empty())
        findEph(tow);
    if (!recPosLS(false, false, tow))
        return 0;
    double highest = 0.0;
    unsigned short prn = 0;
    // Only the satellites of this solution have fresh elevations.
    for (unsigned p : prnsow) {
        if (p < 1 || p > 32)
            continue;
        const double el = pCurrentGPSSats[p - 1].elevation;
        if (el > highest) {
            highest = el;
            prn = static_cast<unsigned short>(p);
        }
    }
    return prn;
}

Vector<float> Epoch::comuteDOPs(Matrix<double>& A, Vector<double>& XYZ)
{
    if (A.cols() != 4)
        throw InvalidRequest("DOPs of a design matrix without 4 columns");
    if (XYZ.size() < 3)
        throw InvalidRequest("DOPs at a position of fewer than 3 coordinates");
    if (!XYZ.head(3).allFinite())
        throw InvalidRequest("DOPs at a position that is not finite");
    const Matrix<double> ATAi = inverseStrict(Matrix<double>(A.transpose() * A));
    Ellipsoid wgs84;
    wgs84.XYZtoBLHrad(XYZ[0], XYZ[1], XYZ[2]);
    return dopsOf(ATAi, wgs84.GetB(), wgs84.GetL());
}

} // namespace VANDREL
