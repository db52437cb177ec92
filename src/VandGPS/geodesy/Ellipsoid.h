// Reference ellipsoid (WGS-84 unless built from two semi-axes) with the
// library's geodesy: geodetic <-> earth-centred <-> local east-north-up
// conversions, the 7-parameter datum transformation, two solutions of the
// direct geodetic problem, transverse Mercator (two formula sets and the zone
// systems), Cassini-Soldner and Lambert conformal conic projections, and the
// helpers that apply RTCM 3 messages 1023 and 1025.
//
// A plain value class: operations take their inputs from arguments or from
// members set beforehand and leave their results in members. Nothing reports
// a failure: inputs outside a formula's domain give non-finite numbers and
// iterations stop at their pass limit without notice.
//
// Angles: most operations convert degrees with pi rounded to 3.141592654,
// which is intended (stored coordinates and peers of this system rely on it).
// The default constructor uses that value for dtr/rtd as well; the constructor
// from two semi-axes uses full-precision pi for dtr/rtd.
#pragma once

#include "core/VandMatrix.h"

namespace VANDREL {

class Ellipsoid {
public:
    // Results of the local conversions (ENUtoXYZ / XYZtoENU).
    double dX, dY, dZ;
    double dE, dN, dU;
    double finv; // inverse flattening a / (a - b)
    double f1;   // flattening (a - b) / a
    // Grid coordinates, metres: inputs and results of the projections.
    double Northing, Easting, Southing, Westing;

private:
    double itsA, itsB;
    double itsEsquared;      // e^2  = (a^2 - b^2) / a^2
    double itsEsquaredNotch; // e'^2 = (a^2 - b^2) / b^2
    double EcefX, EcefY, EcefZ;

public:
    // Geodetic latitude, longitude (degrees; radians after XYZtoBLHrad) and
    // ellipsoidal height (metres) of the last geodetic conversion.
    double Bcalc, Lcalc, Hcalc;

private:
    double itsN;    // prime-vertical radius of curvature
    double itsM;    // meridian radius of curvature
    double A21calc; // back azimuth of geodeticDirectBowring, degrees
    double dtr, rtd;
    double scaleTM; // scale on the central meridian (TM, Cassini-Soldner)
    double falseN, falseE, falseS, falseW;
    double L0, B0;
    double trsX, trsY, trsZ; // datum translations, metres
    double rotX, rotY, rotZ; // datum rotations, arc-seconds
    double scaleEll;         // datum scale multiplier (1 = no change)
    bool toLocal;            // direction flag, recorded only
    double B1, B2;           // Lambert standard parallels, degrees
    double scalePr;          // Lambert scale factor
    double b0r, b1r, b2r, l0r;
    double m1, m2, t1, t2, tf;
    double n; // TM third flattening, or Lambert cone constant
    double F, rf;
    double Bc; // radius of the rectifying sphere (TM series)
    double h1, h2, h3, h4;
    double M0; // meridian distance of the origin latitude
    double Q0, beta0, zeta0;
    double e; // first eccentricity
    double h1n, h2n, h3n, h4n;
    double t0, m0, r0;

    friend struct EllipsoidProbe; // read-only access for the unit tests

    // Lambert with one standard parallel in either orientation: eastSign +1
    // gives or takes the Easting (EPSG 9801), -1 the Westing, the same offset
    // counted westward (EPSG 9826 west-orientated).
    void LCC1SPforward(double eastSign, double& across);
    void LCC1SPinverse(double eastSign, double across);

public:
    Ellipsoid();
    Ellipsoid(double a, double b);
    ~Ellipsoid() = default;

    void setXYZ(double X, double Y, double Z) { EcefX = X; EcefY = Y; EcefZ = Z; }
    void setBLH(double B, double L, double H) { Bcalc = B; Lcalc = L; Hcalc = H; }
    void SetEcefX(double v) { EcefX = v; }
    void SetEcefY(double v) { EcefY = v; }
    void SetEcefZ(double v) { EcefZ = v; }
    double GetEcefX() const { return EcefX; }
    double GetEcefY() const { return EcefY; }
    double GetEcefZ() const { return EcefZ; }
    double GetB() const { return Bcalc; }
    double GetL() const { return Lcalc; }
    double GetH() const { return Hcalc; }
    double GetA21() const { return A21calc; }
    double GetAax() const { return itsA; }
    double GetBax() const { return itsB; }

    // --- ellipsoid, earth-centred and local conversions ---------------------
    void calculateN(double Bin);
    void calculateM(double Bin);
    void BLHtoXYZ(double Bin, double Lin, double Hin);
    void BLHtoXYZ();
    void XYZtoBLH(double Xin, double Yin, double Zin);
    void XYZtoBLH();
    void XYZtoBLHrad(double Xin, double Yin, double Zin);
    void ENUtoXYZ(double phi, double lambda, double e, double n, double u);
    // ENUtoXYZ in two steps, for many offsets at one place: the local frame
    // at latitude phi, longitude lambda (radians; its columns east, north,
    // up), then an offset turned by it.
    static Matrix<double> fromLocalAt(double phi, double lambda);
    void ENUtoXYZ(const Matrix<double>& fromLocal, double e, double n, double u);
    // The 3 x 3 rotation R applied to (x, y, z), into out: the same product
    // as of R with a Vector of the three, without the vectors.
    static void turn(const Matrix<double>& R, double x, double y, double z, double out[3]);
    void XYZtoENU(double Xin, double Yin, double Zin, double dX, double dY, double dZ);
    // XYZtoENU in two steps, for many offsets from one point: the rotation
    // of earth-centred offsets into east, north, up at the point (the
    // transpose of its local frame; sets B, L, H as XYZtoBLH), then an
    // offset turned by it into dE, dN, dU, as XYZtoENU does.
    Matrix<double> toLocalAt(double Xin, double Yin, double Zin);
    void XYZtoENU(const Matrix<double>& toLocal, double dX, double dY, double dZ);

    // --- 7-parameter datum transformation -------------------------------------
    void setEllTransParams(bool toLocal, double trsX, double trsY, double trsZ, double rotX, double rotY,
                           double rotZ, double scale);
    void transformby7from(Ellipsoid& origEll);

    // --- direct geodetic problem ---------------------------------------------
    void geodeticDirectChord(double Bin, double Lin, double Azm, double Dist);
    void geodeticDirectBowring(double Bin, double Lin, double Azim, double Dist);

    // --- transverse Mercator (Ellipsoid_tm.cpp) -------------------------------
    void setTMparams(double falseN, double falseE, double B0, double L0, double SF);
    void setTMparams(double falseN, double falseE, double scale, double L0);
    void setSTMparams(double falseS, double falseW, double B0, double L0, double SF);
    void calcJHSparams();
    void BLtoTMJHS(bool ne);
    void TMtoBLJHS(bool ne);
    void BLHtoTM();
    void TMtoBLH();
    void calcUSC2000_6TMparams(double arg, bool toGrid);
    void calcUSC2000_3TMparams(double arg, bool toGrid);
    void calcUSC63_3TMparams(double arg, bool toGrid);
    void calcUTMparams(double hemisphere, double arg, bool toGrid);
    void setLCSTMparams(double Lo);

    // --- Cassini-Soldner and Lambert conformal conic (Ellipsoid_cass_lcc.cpp) -
    void setCSparams(double falseN, double falseE, double B0, double L0, double SF);
    void BLtoCS();
    void CStoBL();
    double calcUSGSM(double lat);
    double calcM(double Bin);
    double calcT(double Bin);
    void setLCC2SPparams(double B0in, double B1in, double B2in, double L0in, double FNin, double FEin,
                         double SFin);
    void BLHtoLCC2SP();
    void LCC2SPtoBLH();
    void setLCC1SPparams(double B0in, double L0in, double FNin, double FEin, double SFin);
    void BLtoLCC1SP();
    void LCC1SPtoBL();
    void BLtoLCC1SPW();
    void LCC1SPWtoBL();

    // --- RTCM 3 messages 1023 and 1025 (Ellipsoid_rtcm.cpp) -------------------
    void setRTCM1025params(int prj, double lato, double lono, double sfppm, double fn, double fe);
    void applyRTCM1023toBLH(double* rtcm1023, int* dpi, int* dli, int* dhi, short network, bool add);
    int cubeNo(int row, int col);
    void fillIn(int cubeNo, int* src, int* dst);
};

} // namespace VANDREL
