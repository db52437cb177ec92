// One GPS satellite as seen in one measurement epoch: broadcast orbit and
// clock, the raw C1/L1/S1/lock-time measurements with a short history, and
// what the positioning code derives from them (position at transmission,
// clock correction, Earth-rotation-corrected position, elevation, azimuth,
// distance, troposphere delay, phase-centre-corrected phase, ranges).
//
// All data members are public: the stream decoders write the measurements
// directly and the positioning code reads and writes the results directly.
#pragma once

#include "gnss/Navstar.h"
#include "core/VandMatrix.h"

#include <vector>

namespace VANDREL {

class Ellipsoid;

class GPSSatellite {
public:
    GPSSatellite();
    GPSSatellite(const GPSSatellite& other) = default;
    virtual ~GPSSatellite();

    // Copies every data member (orbit and clock through their own assignment).
    GPSSatellite& operator=(const GPSSatellite& other);

    // Broadcast orbit (ICD-GPS-200 user algorithm) at the transmission time
    // epochTow - L1 * GPSL1Lambda / SpeedOfLight; sets corTime, X, Y, Z.
    // Returns false, with X, Y, Z and corTime 0, when the orbit is unusable
    // (RootA 0, eccentricity outside [0, 1), non-finite results).
    bool calculateSatPos(double epochTow);

    // Turns X, Y, Z about the Earth's axis by Omegae_dot * travelTime.
    void corrEarthRotation(double travelTime);

    // Receiver position (Xin, Yin, Zin) and receiver-to-satellite vector
    // (dX, dY, dZ), earth-centred metres; sets azimuth, elevation, distance.
    void calculateElAzDist(double Xin, double Yin, double Zin, double dX, double dY, double dZ);
    // The same with the receiver's local rotation worked out before
    // (Ellipsoid::toLocalAt of the receiver position), for many satellites.
    void calculateElAzDist(const Matrix<double>& toLocal, double dX, double dY, double dZ);

    // Modified Hopfield model (Goad and Goodman 1974) at `elevation`:
    // station height hsta (km), pressure p (mbar) taken at height hp (km),
    // temperature tkel (K) taken at htkel (km), relative humidity hum (%)
    // taken at hhum (km). Sets corTropo (m).
    void corrTropo(float hsta, float p, float tkel, float hum, float hp, float htkel, float hhum);

    // Antenna phase-centre variation at `elevation`, metres. Outside 10..90
    // degrees (or a non-finite elevation) sets L1corr = L1 and returns 0.
    float getPCV();

    // Multipath suspicion: S1 further than toleranceSNR from the expected
    // signal strength at `elevation` (which is left in NormalSNR). Outside
    // 10..90 degrees (or a non-finite elevation) false, NormalSNR unchanged.
    bool detectMP(float toleranceSNR);

    // Range from the rotated satellite position to pos[0..2]; also kept in
    // rhoFromFixedPosition.
    double getRhoFromFixedPos(Vector<double> pos);

    // pcvtype 2: L1corr = L1 corrected for the phase-centre variation along
    // the local vertical at pos; any other pcvtype: L1corr = L1. Then
    // rhoFromFixedPosition = range to pos.
    void getRhoFromFixedPosWithPCVcorrection(Vector<double> pos, unsigned short pcvtype);
    // The same for many satellites and one point: `vertical` is
    // localVerticalAt(pos, pcvtype), worked out once for them all.
    // localVerticalAt: for pcvtype 2 the local frame at the point's latitude
    // and longitude, else (and for a point of fewer than 3 coordinates)
    // nothing (empty).
    void getRhoFromFixedPosWithPCVcorrection(const Vector<double>& pos, unsigned short pcvtype,
                                             const Matrix<double>& vertical);
    static Matrix<double> localVerticalAt(const Vector<double>& pos, unsigned short pcvtype);

    // Measurement history (window of the newest samples).
    void pushback(unsigned short containerlenght);
    bool detectlol();
    // Interpolates C1, L1, S1 to the whole second in the middle of the window;
    // returns that time of week, or 0 when the window is unusable.
    double interpolate(unsigned short itnpoints);
    void clearAllMeasurements();
    bool isRTKready(double elev);

    // --- data members, in this order ---
    double X, Y, Z;                            // position at transmission, ECEF, m
    double corTime;                            // satellite clock correction, s
    double Xrotated, Yrotated, Zrotated;       // position turned by the Earth's rotation, m
    double azimuth;                            // degrees, 0..360 clockwise from north
    double elevation;                          // degrees above the local horizon
    double distance;                           // receiver-to-satellite vector length, m
    double corTropo;                           // troposphere delay, m
    double C1;                                 // C/A pseudorange, m
    double L1;                                 // L1 carrier phase, cycles
    double L1corr;                             // L1 corrected for the phase-centre variation, cycles
    double S1;                                 // signal strength, dB-Hz
    double rho;                                // range (set only by construction and copying)
    double rhoFromFixedPosition;               // range from the rotated position to a given point, m
    bool parsed;                               // measurements of this epoch complete
    unsigned short LLI;                        // loss-of-lock indicator of the newest sample
    unsigned short laseLLI;                    // previous loss-of-lock indicator
    unsigned int LTI;                          // lock time indicator as delivered
    OrbitalParameters Orbits;                  // broadcast orbit
    SatParameters Clock;                       // broadcast clock
    std::vector<double> times;                 // receiver times of week of the samples, s
    std::vector<double> Raw[5];                // C1, L1, S1, LTI, loss-of-lock flag histories
    double RawIntp[3];                         // interpolated C1, L1, S1
    double dt;                                 // time of week of the interpolated epoch, s
    double err;                                // error estimate of the last interpolation
    bool sequential;                           // history equally spaced at the last interpolation
    unsigned int mynumber;                     // PRN
    double rxtow;                              // receiver time of week of the measurements, s
    std::vector<float> snrvec;                 // expected signal strength, dB-Hz
    std::vector<float> elevec;                 // elevations of snrvec, degrees (descending)
    float NormalSNR;                           // expected signal strength at `elevation`
    std::vector<double> pcvec;                 // phase-centre variation, mm
    std::vector<double> elvec;                 // elevations of pcvec, degrees (ascending)
    float pccorr;                              // set only by construction and copying
    bool allgood;                              // result of the last isRTKready

private:
    // Folds a time difference into +-half a week (ICD-GPS-200 20.3.3.4.3).
    double checkTime(double time);
    // L1corr and rhoFromFixedPosition of the phase-centre correction, the
    // offset of the phase centre from pos in wgs84's dX, dY, dZ.
    void phaseCentreOffsetTaken(const Vector<double>& pos, const Ellipsoid& wgs84);
};

} // namespace VANDREL
