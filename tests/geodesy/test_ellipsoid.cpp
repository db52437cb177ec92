// Ellipsoid: geodetic/earth-centred/local conversions, the 7-parameter datum
// transformation and the direct geodetic problem, checked against PROJ (cct
// with cart, topocentric and helmert; geod) and against geometric identities.
//
// This system converts degrees with pi rounded to 3.141592654, so one of its
// degrees is 3.141592654 / pi true degrees: angles handed to or read from PROJ
// are scaled by kRoundedPiToTrueDegrees.
#include "geodesy/Ellipsoid.h"
#include "EllipsoidProbe.h"
#include "ProjTool.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using VANDREL::Ellipsoid;
using VANDREL::EllipsoidProbe;
using vandtest::cct;
using vandtest::kLibraryWgs84;
using vandtest::kRoundedPiToTrueDegrees;
using vandtest::projNumber;

namespace {

// The semi-minor axis in metres as this library stores it, about 0.045 mm less than the usual
// WGS-84 value. The tests need this exact number, because they place points on the pole with it
// and compare the results closely.
constexpr double kWgs84B = 6356752.314200009;

// Brings an angle in degrees into the range above -180 up to and including 180, so that
// differences taken across the date line come out small: 359.9 becomes -0.1, and -180 becomes 180.
// The input must be finite, since an infinite value would never leave the loops.
double wrap180(double deg)
{
    while (deg > 180.0)
        deg -= 360.0;
    while (deg <= -180.0)
        deg += 360.0;
    return deg;
}

// Angles are in this system's own degrees and the height is in metres; whoever passes them to PROJ
// has to scale the angles first.
struct Geodetic {
    double B, L, H;
};

std::vector<Geodetic> globalGrid()
{
    // 9 latitudes, 8 longitudes and 4 heights make 288 points. The latitudes stop at 89.9 because
    // the inverse test compares longitudes, which have no meaning at the pole itself. Both -179.5
    // and 180 are present to exercise the date line.
    std::vector<Geodetic> points;
    for (double B : {-89.9, -60.0, -33.3, 0.0, 12.5, 45.0, 50.45, 75.0, 89.9})
        for (double L : {-179.5, -90.0, -45.5, 0.0, 30.5, 90.0, 135.0, 180.0})
            for (double H : {-1000.0, 0.0, 250.5, 100000.0})
                points.push_back({B, L, H});
    return points;
}

// PROJ's earth-centred coordinates of the points (cct +proj=cart).
std::vector<std::vector<double>> projCart(const std::vector<Geodetic>& points)
{
    std::vector<std::vector<double>> input;
    // PROJ takes longitude before latitude, the reverse of the order in Geodetic. The fourth
    // column is the time coordinate, which plays no part in this conversion.
    for (const auto& g : points)
        input.push_back({g.L * kRoundedPiToTrueDegrees, g.B * kRoundedPiToTrueDegrees, g.H, 0.0});
    return cct("+proj=cart " + kLibraryWgs84, input);
}

} // namespace

TEST(EllipsoidConstruction, DefaultIsWgs84WithRoundedPiFactors)
{
    Ellipsoid wgs;
    // The probe gives the tests access to values that they do not read from the ellipsoid
    // directly.
    EllipsoidProbe p(wgs);
    EXPECT_DOUBLE_EQ(p.a(), 6378137.0);
    EXPECT_DOUBLE_EQ(p.b(), kWgs84B);
    // WGS-84 defining 1/f is 298.257223563; the stored b gives 298.2572229329995.
    EXPECT_NEAR(wgs.finv, 298.2572229329995, 1e-10);
    EXPECT_NEAR(wgs.f1, 0.00335281067182953, 1e-17);
    // Both follow from the flattening f = 0.0033528: e^2 = 2f - f^2 = 0.0066944, and the second
    // one is e^2 / (1 - e^2) = 0.0067395.
    EXPECT_NEAR(p.eSquared(), 0.006694380004257946, 1e-17);
    EXPECT_NEAR(p.eSquaredNotch(), 0.006739496756583983, 1e-17);
    // This is 3.141592654 / 180. An ellipsoid built from explicit axes, as the Bessel one below,
    // uses the full M_PI, so angles of the two differ by about 1.3e-10 of their size.
    EXPECT_DOUBLE_EQ(p.dtr(), 0.017453292522222223);
    EXPECT_DOUBLE_EQ(p.rtd(), 57.29577950560105);
    EXPECT_DOUBLE_EQ(p.scaleTM(), 1.0);
    // Zero and not one: before any parameters are set a datum transformation gives the origin,
    // which a later test relies on.
    EXPECT_DOUBLE_EQ(p.scaleEll(), 0.0);
    EXPECT_FALSE(p.toLocal());

    Ellipsoid bessel(6377397.155, 6356078.962818);
    EllipsoidProbe q(bessel);
    EXPECT_DOUBLE_EQ(q.dtr(), M_PI / 180.0);
    EXPECT_DOUBLE_EQ(q.rtd(), 180.0 / M_PI);
    EXPECT_NEAR(bessel.finv, 299.1528128, 1e-6); // Bessel 1841
    EXPECT_DOUBLE_EQ(q.scaleTM(), 1.0);
}

TEST(EllipsoidRadii, PrimeVerticalAndMeridianRadiiMatchClosedForms)
{
    // At the equator N = a and M = a (1 - e^2); at the pole both are a^2 / b.
    Ellipsoid wgs;
    // The probe is made before the radii are calculated, so the checks depend on it reading the
    // live object and not a snapshot.
    EllipsoidProbe p(wgs);
    const double a = 6378137.0;
    wgs.calculateN(0.0);
    wgs.calculateM(0.0);
    EXPECT_DOUBLE_EQ(p.N(), a);
    EXPECT_NEAR(p.M(), a * (1.0 - p.eSquared()), 1e-6);
    // The argument is in degrees. The expected a^2 / b is about 6399593.6 m, against 6378137 m for
    // N and about 6335439.3 m for M at the equator.
    wgs.calculateN(90.0);
    wgs.calculateM(90.0);
    EXPECT_NEAR(p.N(), a * a / kWgs84B, 1e-6);
    EXPECT_NEAR(p.M(), a * a / kWgs84B, 1e-6);
}

TEST(EllipsoidGeodetic, GeodeticToEcefAgreesWithProjCart)
{
    VAND_REQUIRE_PROGRAM("cct");
    const auto points = globalGrid();
    const auto proj = projCart(points);
    // This has to stop the test, because the loop indexes both lists with the same counter and a
    // short answer from the program would be read past its end.
    ASSERT_EQ(proj.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        ASSERT_GE(proj[i].size(), 3u);
        Ellipsoid wgs;
        wgs.BLHtoXYZ(points[i].B, points[i].L, points[i].H);
        SCOPED_TRACE(testing::Message() << "B " << points[i].B << " L " << points[i].L << " H " << points[i].H);
        EXPECT_NEAR(wgs.GetEcefX(), proj[i][0], 1e-6);
        EXPECT_NEAR(wgs.GetEcefY(), proj[i][1], 1e-6);
        EXPECT_NEAR(wgs.GetEcefZ(), proj[i][2], 1e-6);

        // The member form reads Bcalc, Lcalc, Hcalc.
        Ellipsoid member;
        member.setBLH(points[i].B, points[i].L, points[i].H);
        member.BLHtoXYZ();
        // Exact equality is meant: the member form and the form with arguments must run the same
        // arithmetic, so even a difference in the last bit counts as a failure.
        EXPECT_EQ(member.GetEcefX(), wgs.GetEcefX());
        EXPECT_EQ(member.GetEcefZ(), wgs.GetEcefZ());
    }
}

TEST(EllipsoidGeodetic, EcefToGeodeticInvertsProjCartAndOwnForward)
{
    VAND_REQUIRE_PROGRAM("cct");
    const auto points = globalGrid();
    const auto proj = projCart(points);
    ASSERT_EQ(proj.size(), points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto& g = points[i];
        SCOPED_TRACE(testing::Message() << "B " << g.B << " L " << g.L << " H " << g.H);
        Ellipsoid fromPeer;
        fromPeer.XYZtoBLH(proj[i][0], proj[i][1], proj[i][2]);
        EXPECT_NEAR(fromPeer.GetB(), g.B, 1e-10);
        // The difference is turned into true degrees before wrapping, because a full turn is 360
        // true degrees but about 4.7e-8 less in this system's. At L = 180 the scaled angle lies
        // just past the date line and can come back near -180; wrapping the unscaled difference
        // would leave those 4.7e-8, far above the tolerance.
        EXPECT_NEAR(wrap180((fromPeer.GetL() - g.L) * kRoundedPiToTrueDegrees), 0.0, 1e-10);
        EXPECT_NEAR(fromPeer.GetH(), g.H, 1e-4);

        // Own round trip, member forms.
        Ellipsoid own;
        // The first call leaves the earth-centred coordinates in the object and the second reads
        // them from there, so the order of the two matters.
        own.BLHtoXYZ(g.B, g.L, g.H);
        own.XYZtoBLH();
        EXPECT_NEAR(own.GetB(), g.B, 1e-10);
        EXPECT_NEAR(wrap180((own.GetL() - g.L) * kRoundedPiToTrueDegrees), 0.0, 1e-10);
        EXPECT_NEAR(own.GetH(), g.H, 1e-4);
    }
}

TEST(EllipsoidGeodetic, SpecialPointsConvertToKnownValues)
{
    struct Case {
        double B, L, H;
        double X, Y, Z, tol;
        const char* why;
    };
    // cos(90 deg) with the rounded pi is -2.05e-10, so the pole lies 1.3 mm off the axis.
    const Case cases[] = {
        {0.0, 0.0, 0.0, 6378137.0, 0.0, 0.0, 0.0, "equator on the prime meridian is (a, 0, 0)"},
        {0.0, 90.0, 0.0, 0.0, 6378137.0, 0.0, 2e-3, "equator at 90 E lies on the Y axis"},
        {0.0, 0.0, 100.0, 6378237.0, 0.0, 0.0, 1e-9, "height adds along the normal"},
        {90.0, 0.0, 0.0, 0.0, 0.0, kWgs84B, 2e-3, "north pole is (0, 0, b)"},
        {-90.0, 0.0, 10.0, 0.0, 0.0, -kWgs84B - 10.0, 2e-3, "south pole 10 m up"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Ellipsoid wgs;
        wgs.BLHtoXYZ(c.B, c.L, c.H);
        EXPECT_NEAR(wgs.GetEcefX(), c.X, c.tol);
        EXPECT_NEAR(wgs.GetEcefY(), c.Y, c.tol);
        // The extra 1e-8 gives Z a small margin in the first case too, whose own tolerance is zero
        // and demands exact X and Y.
        EXPECT_NEAR(wgs.GetEcefZ(), c.Z, 1e-8 + c.tol);
    }
}

TEST(EllipsoidGeodetic, PointsOnAndNearThePolarAxisGiveThePole)
{
    VAND_REQUIRE_PROGRAM("cct");
    struct Case {
        double X, Y, Z;
        const char* why;
    };
    const Case cases[] = {
        {0.0, 0.0, kWgs84B + 10.0, "on the axis above the north pole"},
        {0.0, 0.0, -(kWgs84B + 5.0), "on the axis below the south pole"},
        {0.0, 0.0, kWgs84B, "the north pole itself"},
        {0.0, 0.0, -kWgs84B + 2000.0, "inside the earth under the south pole"},
        {1e-3, 0.0, kWgs84B + 10.0, "one millimetre off the axis"},
        {0.0, -0.5, kWgs84B + 10.0, "half a metre off the axis"},
        {70.0, 70.0, -kWgs84B, "100 m off the axis"},
        {0.0, 1000.0, kWgs84B - 1.0, "one kilometre off the axis"},
    };
    std::vector<std::vector<double>> input;
    for (const auto& c : cases)
        input.push_back({c.X, c.Y, c.Z, 0.0});
    // The -I option runs the conversion backwards, so each answer holds longitude, latitude and
    // height in that order, with the angles in true degrees.
    const auto proj = cct("-I +proj=cart " + kLibraryWgs84, input);
    ASSERT_EQ(proj.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.why);
        Ellipsoid wgs;
        wgs.XYZtoBLH(c.X, c.Y, c.Z);
        ASSERT_TRUE(std::isfinite(wgs.GetB()) && std::isfinite(wgs.GetL()) && std::isfinite(wgs.GetH()));
        // On the axis itself the latitude must be exactly 90 of this system's degrees. Scaled,
        // that would be 90.0000000118 and miss PROJ's 90 by more than 1e-10, so these points get
        // their own check. Longitude is undefined there, and zero is the value agreed on.
        if (c.X == 0.0 && c.Y == 0.0) {
            EXPECT_EQ(wgs.GetB(), c.Z >= 0.0 ? 90.0 : -90.0);
            EXPECT_EQ(wgs.GetL(), 0.0);
        } else {
            EXPECT_NEAR(wgs.GetB() * kRoundedPiToTrueDegrees, proj[i][1], 1e-10);
        }
        EXPECT_NEAR(wgs.GetH(), proj[i][2], 1e-6);
    }
}

TEST(EllipsoidGeodetic, LongitudeOnTheYAxisConvertsLikeItsNeighbours)
{
    const double p = 6378137.0 * std::cos(0.6);
    const double Z = 6356752.0 * std::sin(0.6);
    for (double sign : {1.0, -1.0}) {
        Ellipsoid onAxis, beside;
        onAxis.XYZtoBLH(0.0, sign * p, Z);
        beside.XYZtoBLH(1e-6, sign * p, Z);
        // The true right angle divided by the rounded factor is 89.99999998825 and not 90, and the
        // tolerance is tight enough to tell the two apart. A longitude taken from Y / X would
        // divide by zero at this point.
        EXPECT_NEAR(onAxis.GetL(), sign * 180.0 * (M_PI / 2) / 3.141592654, 1e-12);
        // One micrometre beside the axis, at a distance of about 5264 km, turns the longitude by
        // roughly 1.1e-11 degrees, so a correct result stays well inside the limit.
        EXPECT_NEAR(onAxis.GetL(), beside.GetL(), 1e-10);
        EXPECT_NEAR(onAxis.GetB(), beside.GetB(), 1e-12);
        EXPECT_NEAR(onAxis.GetH(), beside.GetH(), 1e-6);
    }
}

TEST(EllipsoidGeodetic, RadianFormIsTheDegreeFormTimesDtr)
{
    const double xyz[][3] = {{4045519.707563, 713334.275431, 4862865.642151},
                             {-2694045.0, -4293642.0, 3857878.0},
                             {0.0, 0.0, -6356800.0}};
    for (const auto& p : xyz) {
        Ellipsoid deg, rad;
        deg.XYZtoBLH(p[0], p[1], p[2]);
        rad.XYZtoBLHrad(p[0], p[1], p[2]);
        // The factor is the default ellipsoid's own, written out, and the match must be exact: the
        // radian form has to be one multiplication of the finished degree value. The third point
        // lies on the polar axis, so the special case there is covered as well.
        EXPECT_EQ(rad.GetB(), 0.017453292522222223 * deg.GetB());
        EXPECT_EQ(rad.GetL(), 0.017453292522222223 * deg.GetL());
        EXPECT_EQ(rad.GetH(), deg.GetH());
    }
}

TEST(EllipsoidLocal, EnuToEcefTurnsUnitVectorsIntoTheLocalAxes)
{
    struct Case {
        double phi, lambda, e, n, u;
        double X, Y, Z;
        const char* why;
    };
    // At 45 N north is (-h, 0, h) and up is (h, 0, h). Their sum cancels in X and gives 2h =
    // 1.41421 in Z, which the last case expects.
    const double h = std::sqrt(0.5);
    const Case cases[] = {
        {0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, "east at (0, 0) is +Y"},
        {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, "north at (0, 0) is +Z"},
        {0.0, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, "up at (0, 0) is +X"},
        {0.0, M_PI / 2, 1.0, 0.0, 0.0, -1.0, 0.0, 0.0, "east at (0, 90 E) is -X"},
        {M_PI / 2, 0.0, 0.0, 1.0, 0.0, -1.0, 0.0, 0.0, "north at the pole points to -X"},
        {M_PI / 2, 0.0, 0.0, 0.0, 2.5, 0.0, 0.0, 2.5, "up at the pole is +Z, lengths kept"},
        {M_PI / 4, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 2.0 * h, "north + up at 45 N is along +Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Ellipsoid wgs;
        // The two angles are in radians here, unlike the degrees that BLHtoXYZ takes. The local
        // vector is kept in dE, dN and dU, as checked below.
        wgs.ENUtoXYZ(c.phi, c.lambda, c.e, c.n, c.u);
        EXPECT_NEAR(wgs.dX, c.X, 1e-15);
        EXPECT_NEAR(wgs.dY, c.Y, 1e-15);
        EXPECT_NEAR(wgs.dZ, c.Z, 1e-15);
        EXPECT_EQ(wgs.dE, c.e);
        EXPECT_EQ(wgs.dN, c.n);
        EXPECT_EQ(wgs.dU, c.u);
    }
}

TEST(EllipsoidLocal, TurningAnOffsetIsTheProductWithAVectorOfIt)
{
    // Ellipsoid::turn, which the conversions of one offset use, gives the
    // product of the matrix with a Vector of the three, to the bit: for
    // local frames at places over the globe and for arbitrary matrices.
    unsigned seed = 2027;
    // A small generator whose unsigned product wraps modulo 2^32 by definition, so the sequence is
    // the same on each platform. Dropping the low 8 bits leaves 24, and dividing by 2^24 and
    // stretching gives values from -1 up to but not including 1.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / 16777216.0 * 2.0 - 1.0;
    };
    for (int k = 0; k < 200; ++k) {
        VANDREL::Matrix<double> R = Ellipsoid::fromLocalAt(1.57 * next(), 3.14 * next());
        // Odd rounds overwrite the rotation with arbitrary numbers, so the check does not lean on
        // the matrix being orthogonal.
        if (k % 2 == 1)
            for (std::size_t i = 0; i < 3; ++i)
                for (std::size_t j = 0; j < 3; ++j)
                    R(i, j) = 1e3 * next();
        // The components differ by many orders of magnitude, so a sum taken in another order would
        // usually round differently and show up in the exact comparison below.
        const double x = 2.6e7 * next(), y = 1e-3 * next(), z = 12.0 * next();
        double out[3];
        Ellipsoid::turn(R, x, y, z, out);
        const VANDREL::Vector<double> want(R * VANDREL::Vector<double>{x, y, z});
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(out[i], want[i]) << "case " << k << ", element " << i;
    }
}

TEST(EllipsoidLocal, EcefToEnuAgreesWithProjTopocentric)
{
    VAND_REQUIRE_PROGRAM("cct");
    struct Station {
        double X, Y, Z;
    };
    // The last station stands about 1020 m from the polar axis, where the direction of east
    // changes quickly with position.
    const Station stations[] = {{4045519.707563, 713334.275431, 4862865.642151},
                                {-2694045.0, -4293642.0, 3857878.0},
                                {5000000.0, 1000000.0, -3800000.0},
                                {-1000.0, 200.0, 6356800.0}};
    const double vectors[][3] = {
        {30.0, 20.0, 66.0}, {-15000.0, 22000.0, 13000.0}, {20000000.0, -1000000.0, 100.0}, {0.0, 0.0, -1.0}};
    for (const auto& s : stations) {
        std::vector<std::vector<double>> input;
        // PROJ wants the absolute position of the target, while XYZtoENU takes the station and the
        // offset separately, hence the sum here.
        for (const auto& v : vectors)
            input.push_back({s.X + v[0], s.Y + v[1], s.Z + v[2], 0.0});
        const auto proj = cct("+proj=topocentric " + kLibraryWgs84 + " +X_0=" + projNumber(s.X) +
                                  " +Y_0=" + projNumber(s.Y) + " +Z_0=" + projNumber(s.Z),
                              input);
        ASSERT_EQ(proj.size(), std::size(vectors));
        for (std::size_t i = 0; i < std::size(vectors); ++i) {
            const auto& v = vectors[i];
            SCOPED_TRACE(testing::Message() << "station " << s.X << " vector " << v[0] << " " << v[1] << " " << v[2]);
            Ellipsoid wgs;
            wgs.dX = 123.0; // the members dX..dZ are not touched by XYZtoENU
            wgs.XYZtoENU(s.X, s.Y, s.Z, v[0], v[1], v[2]);
            // One part in 1e9 of the length plus a nanometre: about 2 cm for the 20000 km vector
            // and 2e-9 m for the one of 1 m.
            const double tol = 1e-9 * std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) + 1e-9;
            EXPECT_NEAR(wgs.dE, proj[i][0], tol);
            EXPECT_NEAR(wgs.dN, proj[i][1], tol);
            EXPECT_NEAR(wgs.dU, proj[i][2], tol);
            EXPECT_EQ(wgs.dX, 123.0);

            // The station's own geodetic coordinates stay in Bcalc, Lcalc, Hcalc.
            Ellipsoid station;
            station.XYZtoBLH(s.X, s.Y, s.Z);
            // The latitude and longitude must match to the last bit, so XYZtoENU has to derive
            // them just as XYZtoBLH does.
            EXPECT_EQ(wgs.GetB(), station.GetB());
            EXPECT_EQ(wgs.GetL(), station.GetL());

            // ENUtoXYZ at the station's latitude and longitude undoes it.
            Ellipsoid back;
            // ENUtoXYZ wants radians and the getters return degrees. The factor must be the
            // rounded one that produced those degrees, or the frame would be turned slightly
            // against the first one.
            back.ENUtoXYZ(0.017453292522222223 * wgs.GetB(), 0.017453292522222223 * wgs.GetL(), wgs.dE, wgs.dN,
                          wgs.dU);
            EXPECT_NEAR(back.dX, v[0], tol);
            EXPECT_NEAR(back.dY, v[1], tol);
            EXPECT_NEAR(back.dZ, v[2], tol);
        }
    }
}

namespace {

// Shifts are in metres, rotations in this system's arc-seconds and the scale is a deviation from
// one in parts per million.
struct Helmert {
    double tx, ty, tz, rx, ry, rz, ppm;
    bool exact; // the library is expected to use the exact rotation matrix
    const char* why;
};

} // namespace

TEST(EllipsoidDatum, SevenParametersAgreeWithProjHelmertCoordinateFrame)
{
    VAND_REQUIRE_PROGRAM("cct");
    // Rotations follow the coordinate-frame convention (EPSG 1032). Up to and
    // including 1 arc-second the small-angle matrix is used, above it the
    // exact one: the two differ by about 0.15 mm at 1" on the earth's surface,
    // so PROJ with and without +exact tells which one ran.
    const Helmert cases[] = {
        {-24.0, 123.0, 94.0, -0.02, 0.25, 0.13, 1.1, false, "Pulkovo-style small rotations"},
        {0.0, 0.0, 0.0, 1.0, -1.0, 1.0, 0.0, false, "exactly 1 arc-second uses the small-angle matrix"},
        {0.0, 0.0, 0.0, 1.0000001, 0.0, 0.0, 0.0, true, "just above 1 arc-second uses the exact matrix"},
        {10.0, -20.0, 30.0, 0.0, 0.0, -1.0000001, -3.0, true, "z rotation just above the limit"},
        {1.0, 2.0, 3.0, 100.0, 2.0, 3.0, 1.5, true, "large x rotation"},
        {570.0, 85.0, 462.0, 4.998, 1.587, 5.261, 3.56, true, "Bessel to WGS-84 style"},
    };
    const double sources[][3] = {{4045519.707563, 713334.275431, 4862865.642151},
                                 {-2694045.0, -4293642.0, 3857878.0},
                                 {1112000.0, -6200000.0, -1000000.0}};
    for (const auto& h : cases) {
        SCOPED_TRACE(h.why);
        std::vector<std::vector<double>> input;
        for (const auto& s : sources)
            input.push_back({s[0], s[1], s[2], 0.0});
        // The rotations are scaled like any other angle, because the library turns arc-seconds
        // into radians with its rounded pi.
        const std::string args = "+proj=helmert +x=" + projNumber(h.tx) + " +y=" + projNumber(h.ty) +
                                 " +z=" + projNumber(h.tz) + " +rx=" + projNumber(h.rx * kRoundedPiToTrueDegrees) +
                                 " +ry=" + projNumber(h.ry * kRoundedPiToTrueDegrees) +
                                 " +rz=" + projNumber(h.rz * kRoundedPiToTrueDegrees) + " +s=" + projNumber(h.ppm) +
                                 " +convention=coordinate_frame";
        const auto exact = cct(args + " +exact", input);
        const auto small = cct(args, input);
        ASSERT_EQ(exact.size(), std::size(sources));
        ASSERT_EQ(small.size(), std::size(sources));
        for (std::size_t i = 0; i < std::size(sources); ++i) {
            Ellipsoid source;
            source.setXYZ(sources[i][0], sources[i][1], sources[i][2]);
            Ellipsoid target;
            // The last argument is the full scale factor and not the deviation: 1.1 ppm is passed
            // as 1.0000011, whereas PROJ receives 1.1.
            target.setEllTransParams(true, h.tx, h.ty, h.tz, h.rx, h.ry, h.rz, 1.0 + h.ppm * 1e-6);
            target.transformby7from(source);
            // A single turn of 1 arc-second is 4.85e-6 rad, and its neglected second-order part of
            // 1.2e-11 moves a point 6400 km away by some 0.075 mm. The tolerance of 0.002 mm
            // therefore separates the two matrices at the limit.
            const auto& want = h.exact ? exact[i] : small[i];
            EXPECT_NEAR(target.GetEcefX(), want[0], 2e-6);
            EXPECT_NEAR(target.GetEcefY(), want[1], 2e-6);
            EXPECT_NEAR(target.GetEcefZ(), want[2], 2e-6);
        }
    }
}

TEST(EllipsoidDatum, NeutralParametersKeepThePositionAndUnsetOnesGiveTheOrigin)
{
    Ellipsoid source;
    source.BLHtoXYZ(50.45, 30.52, 180.0);

    Ellipsoid neutral;
    // No shift, no rotation and a factor of exactly 1 must reproduce the source to the last bit,
    // so the comparisons below allow no tolerance.
    neutral.setEllTransParams(false, 0, 0, 0, 0, 0, 0, 1.0);
    neutral.transformby7from(source);
    EXPECT_EQ(neutral.GetEcefX(), source.GetEcefX());
    EXPECT_EQ(neutral.GetEcefY(), source.GetEcefY());
    EXPECT_EQ(neutral.GetEcefZ(), source.GetEcefZ());
    EXPECT_FALSE(EllipsoidProbe(neutral).toLocal());

    Ellipsoid unset;
    // Without setEllTransParams the shifts, the rotations and the scale count as zero, and the
    // result is the earth's centre. A caller must set the parameters first, even for a neutral
    // transformation.
    unset.transformby7from(source);
    EXPECT_EQ(unset.GetEcefX(), 0.0);
    EXPECT_EQ(unset.GetEcefY(), 0.0);
    EXPECT_EQ(unset.GetEcefZ(), 0.0);

    // The result reads back as geodetic coordinates of the target ellipsoid.
    neutral.XYZtoBLH();
    EXPECT_NEAR(neutral.GetB(), 50.45, 1e-10);
    EXPECT_NEAR(neutral.GetL(), 30.52, 1e-10);
    EXPECT_NEAR(neutral.GetH(), 180.0, 1e-4);
}

namespace {

// Start point, azimuth and distance of one line; the azimuth counts clockwise from north, so 45 is
// north-east, and the distance is in metres.
struct DirectCase {
    double B, L, az, dist;
    const char* why;
};

// Five of the lines are no longer than 30 km and so take part in the direct comparison of the two
// methods; those of 40, 50 and 60 km are compared with geod alone.
const DirectCase kDirectCases[] = {
    {50.45, 30.52, 45.0, 10000.0, "10 km north-east from Kyiv"},
    {50.45, 30.52, 225.0, 50000.0, "50 km south-west"},
    {-33.9, 18.4, 0.0, 30000.0, "due north in the south"},
    {0.0, 10.0, 90.0, 40000.0, "along the equator"},
    {70.0, -120.0, 300.0, 20000.0, "high latitude"},
    {12.0, 100.0, 180.0, 25000.0, "due south"},
    {45.0, 0.0, 135.0, 1000.0, "short line"},
    {-60.0, -170.0, 10.0, 60000.0, "60 km in the far south"},
};

} // namespace

TEST(EllipsoidDirectProblem, BowringAndChordAgreeWithProjGeod)
{
    VAND_REQUIRE_PROGRAM("geod");
    std::vector<std::vector<double>> input;
    // geod reads latitude before longitude, the opposite of the order used for cct. The azimuth is
    // an angle as well and needs the same scaling.
    for (const auto& c : kDirectCases)
        input.push_back({c.B * kRoundedPiToTrueDegrees, c.L * kRoundedPiToTrueDegrees, c.az * kRoundedPiToTrueDegrees,
                         c.dist});
    // Twelve decimals of a degree keep the printed rounding far below the 1e-8 degrees that the
    // comparison allows.
    const auto geod = vandtest::runNumericFilter("geod " + kLibraryWgs84 + " -f %.12f -F %.6f", input);
    ASSERT_EQ(geod.size(), std::size(kDirectCases));
    for (std::size_t i = 0; i < std::size(kDirectCases); ++i) {
        const auto& c = kDirectCases[i];
        SCOPED_TRACE(c.why);
        ASSERT_GE(geod[i].size(), 3u);
        const double lat2 = geod[i][0], lon2 = geod[i][1];
        double back = geod[i][2];
        // geod reports azimuths from -180 to 180, while the equator test further down expects 270
        // for due west, so negative ones are moved up by a full turn.
        if (back < 0.0)
            back += 360.0;
        // 1e-8 degrees is about 1 mm on the ground.
        Ellipsoid bowring;
        bowring.geodeticDirectBowring(c.B, c.L, c.az, c.dist);
        EXPECT_NEAR(bowring.GetB() * kRoundedPiToTrueDegrees, lat2, 1e-8);
        EXPECT_NEAR(wrap180(bowring.GetL() * kRoundedPiToTrueDegrees - lon2), 0.0, 1e-8);
        EXPECT_NEAR(wrap180(bowring.GetA21() * kRoundedPiToTrueDegrees - back), 0.0, 1e-6);

        Ellipsoid chord;
        // Leftover values that the call must replace; the height in particular has to go from 3 to
        // exactly 0, since the end point lies on the ellipsoid.
        chord.setBLH(1, 2, 3);
        chord.geodeticDirectChord(c.B, c.L, c.az, c.dist);
        EXPECT_NEAR(chord.GetB() * kRoundedPiToTrueDegrees, lat2, 1e-8);
        EXPECT_NEAR(wrap180(chord.GetL() * kRoundedPiToTrueDegrees - lon2), 0.0, 1e-8);
        EXPECT_EQ(chord.GetH(), 0.0);

        // Up to some tens of kilometres the two methods agree well below a
        // millimetre (1e-9 degrees is 0.1 mm). The chord keeps the geodesic's
        // azimuth, not the normal section's, which costs it about 0.5 mm at
        // 50 km on a diagonal line, still inside the 1 mm check against geod.
        if (c.dist <= 30000.0) {
            // Both results are in the same system's degrees, so no scaling is needed. Longitude
            // gets twice the margin: at 70 degrees of latitude one degree of it spans about a
            // third of its length at the equator, so the same error on the ground is a larger
            // angle.
            EXPECT_NEAR(chord.GetB(), bowring.GetB(), 1e-9);
            EXPECT_NEAR(wrap180(chord.GetL() - bowring.GetL()), 0.0, 2e-9);
        }
    }
}

TEST(EllipsoidDirectProblem, ZeroDistanceEndsAtTheStart)
{
    // A line of no length has no direction at its end, so the back azimuth is not compared; the
    // start point must come back finite and unchanged whatever azimuth is given.
    for (double az : {0.0, 45.0, 200.0}) {
        SCOPED_TRACE(az);
        Ellipsoid chord, bowring;
        chord.geodeticDirectChord(50.45, 30.52, az, 0.0);
        bowring.geodeticDirectBowring(50.45, 30.52, az, 0.0);
        EXPECT_NEAR(chord.GetB(), 50.45, 1e-12);
        EXPECT_NEAR(chord.GetL(), 30.52, 1e-12);
        EXPECT_NEAR(bowring.GetB(), 50.45, 1e-12);
        EXPECT_NEAR(bowring.GetL(), 30.52, 1e-12);
    }
}

TEST(EllipsoidDirectProblem, CardinalDirectionsBehaveAsOnTheEllipsoid)
{
    const double a = 6378137.0;
    for (double s : {1000.0, 25000.0}) {
        Ellipsoid chord, bowring;
        chord.geodeticDirectChord(0.0, 10.0, 90.0, s);
        bowring.geodeticDirectBowring(0.0, 10.0, 90.0, s);
        // On the equator the line is an arc of a circle with radius a, so the longitude grows by s
        // / a radians: 1000 m gives 0.0089832 degrees. The factor is the rounded one, as the
        // results are in this system's degrees.
        const double expectL = 10.0 + (s / a) * 57.29577950560105;
        EXPECT_NEAR(chord.GetB(), 0.0, 1e-9);
        EXPECT_NEAR(bowring.GetB(), 0.0, 1e-9);
        EXPECT_NEAR(chord.GetL(), expectL, 1e-9);
        EXPECT_NEAR(bowring.GetL(), expectL, 1e-9);
        EXPECT_NEAR(bowring.GetA21(), 270.0, 1e-7);

        // The same two objects are used again, so the results of the line along the equator must
        // be fully overwritten.
        chord.geodeticDirectChord(40.0, 10.0, 180.0, s);
        bowring.geodeticDirectBowring(40.0, 10.0, 180.0, s);
        EXPECT_LT(chord.GetB(), 40.0);
        EXPECT_LT(bowring.GetB(), 40.0);
        EXPECT_NEAR(chord.GetL(), 10.0, 1e-9);
        // Looking back from the south end is due north, which may come out as 0 or just under 360;
        // wrapping makes both count as zero.
        EXPECT_NEAR(wrap180(bowring.GetA21()), 0.0, 1e-7);
    }
}
