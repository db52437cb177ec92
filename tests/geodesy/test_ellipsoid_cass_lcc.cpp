// Ellipsoid Cassini-Soldner and Lambert conformal conic projections checked
// against PROJ's cass and lcc (cct) on grids of points, both directions.
// Angles given to PROJ are scaled for this system's rounded pi.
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

// calcT takes pi/4 as 0.7853981635 (the rounded pi); on a cone spanning
// several degrees of latitude that shifts northings by up to 0.1 mm against
// PROJ, which is the system's own numerics and stays inside 1 mm.
constexpr double kLambertTol = 3e-4;

// An angle of this system in true degrees, for a PROJ parameter.
std::string deg(double v)
{
    return projNumber(v * kRoundedPiToTrueDegrees);
}

// Returns 25 {latitude, longitude} pairs in degrees, latitude in the outer loop. The offsets are
// fractions of the half-widths dB and dL: B0 47 with dB 4 gives latitudes 43, 45.4, 47, 49.2 and
// 51. The 0.0 fraction reproduces B0 and L0 bit for bit, and the tests below rely on this when
// they pick out the origin with ==.
std::vector<std::pair<double, double>> gridAround(double B0, double L0, double dB, double dL)
{
    std::vector<std::pair<double, double>> pts;
    for (double fb : {-1.0, -0.4, 0.0, 0.55, 1.0})
        for (double fl : {-1.0, -0.3, 0.0, 0.6, 1.0})
            pts.push_back({B0 + fb * dB, L0 + fl * dL});
    return pts;
}

} // namespace

// Both directions are held against PROJ separately: BLtoCS starts from the angles, and CStoBL
// starts from PROJ's grid coordinates instead of the forward result. An error shared by the two
// methods therefore cannot cancel out.
TEST(EllipsoidCassini, AgreesWithProjCassWithinOneDegreeOfTheMeridian)
{
    VAND_REQUIRE_PROGRAM("cct");
    struct Case {
        double falseN, falseE, B0, L0;
        const char* why;
    };
    // Columns are falseN, falseE, B0, L0, the order in which setCSparams takes them. PROJ names
    // them the other way round, x_0 for the easting and y_0 for the northing, so the argument
    // string below swaps the pair.
    const Case cases[] = {
        {325000.0, 430000.0, 10.441666667, -61.333333333, "Trinidad grid origin"},
        {0.0, 0.0, 50.5, 30.5, "mid-latitude, no false origin"},
        {-20000.0, 50000.0, -33.0, 151.0, "southern hemisphere"},
        {0.0, 100000.0, 0.0, 10.0, "origin on the equator"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto pts = gridAround(c.B0, c.L0, 1.0, 1.0);
        const auto proj = cct("+proj=cass " + kLibraryWgs84 + " +lat_0=" + deg(c.B0) + " +lon_0=" + deg(c.L0) +
                                  " +x_0=" + projNumber(c.falseE) + " +y_0=" + projNumber(c.falseN),
                              vandtest::lonLatRows(pts));
        // The loop indexes proj by point number, so a short answer would be read past its end.
        // ASSERT leaves the whole test here, which also drops the cases that follow.
        ASSERT_EQ(proj.size(), pts.size());
        for (std::size_t i = 0; i < pts.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "B " << pts[i].first << " L " << pts[i].second);
            Ellipsoid wgs;
            wgs.setCSparams(c.falseN, c.falseE, c.B0, c.L0, 1.0);
            wgs.setBLH(pts[i].first, pts[i].second, 0.0);
            wgs.BLtoCS();
            EXPECT_NEAR(wgs.Easting, proj[i][0], 1e-4);
            EXPECT_NEAR(wgs.Northing, proj[i][1], 1e-4);
            // Only the middle grid point gets here. Its longitude difference is exactly zero, so
            // the easting must equal falseE to the last bit, while the northing is allowed 1e-9 m
            // of rounding.
            if (pts[i].first == c.B0 && pts[i].second == c.L0) {
                EXPECT_NEAR(wgs.Northing, c.falseN, 1e-9) << "the origin maps to the false origin";
                EXPECT_EQ(wgs.Easting, c.falseE);
            }

            // A fresh object holds no position from the forward run, so B and L can only come from
            // the grid coordinates set here. The tolerance of 1e-8 degrees is about 1 mm on the
            // ground.
            Ellipsoid inv;
            inv.setCSparams(c.falseN, c.falseE, c.B0, c.L0, 1.0);
            inv.Easting = proj[i][0];
            inv.Northing = proj[i][1];
            inv.CStoBL();
            EXPECT_NEAR(inv.GetB(), pts[i].first, 1e-8);
            EXPECT_NEAR(inv.GetL(), pts[i].second, 1e-8);
        }
    }
}

// The scale must act on the distance from the false origin and not on the false origin itself.
// With k 0.9999 an offset of 100000 m becomes 99990 m, while 1000 and 2000 stay as they are. No
// PROJ run is involved.
TEST(EllipsoidCassini, ScaledGridStaysInverseAndScalesTheOffsets)
{
    for (double k : {1.0, 0.9999, 1.00025}) {
        for (const auto& [B, L] : gridAround(48.0, 24.0, 1.0, 1.0)) {
            SCOPED_TRACE(testing::Message() << "k " << k << " B " << B << " L " << L);
            Ellipsoid unit, scaled;
            unit.setCSparams(1000.0, 2000.0, 48.0, 24.0, 1.0);
            scaled.setCSparams(1000.0, 2000.0, 48.0, 24.0, k);
            unit.setBLH(B, L, 0.0);
            scaled.setBLH(B, L, 0.0);
            unit.BLtoCS();
            scaled.BLtoCS();
            EXPECT_NEAR(scaled.Northing - 1000.0, k * (unit.Northing - 1000.0), 1e-8);
            EXPECT_NEAR(scaled.Easting - 2000.0, k * (unit.Easting - 2000.0), 1e-8);
            // Wipes the position but keeps the Northing and Easting that BLtoCS left in the
            // object, which are the input of CStoBL. Without the wipe, an inverse that did nothing
            // would still pass.
            scaled.setBLH(0.0, 0.0, 0.0);
            scaled.CStoBL();
            EXPECT_NEAR(scaled.GetB(), B, 1e-8);
            EXPECT_NEAR(scaled.GetL(), L, 1e-8);
        }
    }
}

// calcUSGSM takes its latitude in radians, hence the factor dtr() from the probe. It must be zero
// at the equator and odd in the latitude, so that southern arcs are negative.
TEST(EllipsoidCassini, MeridianDistanceSeriesMatchesTheArc)
{
    Ellipsoid wgs;
    EllipsoidProbe p(wgs);
    EXPECT_EQ(wgs.calcUSGSM(0.0), 0.0);
    // The e^6 series gives 5540847.043 m at 50 degrees; the full arc (the
    // transverse Mercator northing on the central meridian) is 5540847.042 m.
    const double m50 = wgs.calcUSGSM(50.0 * p.dtr());
    EXPECT_NEAR(m50, 5540847.043, 5e-4);
    Ellipsoid tm;
    // With both false coordinates and B0 at zero and scale 1, the northing on the central meridian
    // is the bare arc from the equator.
    tm.setTMparams(0.0, 0.0, 0.0, 0.0, 1.0);
    tm.setBLH(50.0, 0.0, 0.0);
    tm.BLtoTMJHS(true);
    // The tolerance is wider than the 5e-4 above because the two formulas themselves differ by
    // about 1 mm at this latitude.
    EXPECT_NEAR(m50, tm.Northing, 2e-3);
    EXPECT_NEAR(wgs.calcUSGSM(-50.0 * p.dtr()), -m50, 1e-9);
}

TEST(EllipsoidLambert, TwoParallelsAgreeWithProjLcc)
{
    VAND_REQUIRE_PROGRAM("cct");
    struct Case {
        double B0, B1, B2, L0, falseN, falseE;
        const char* why;
    };
    // The southern case lists -30 before -40, so the parallel nearer the equator comes first there
    // too, as in the northern rows.
    const Case cases[] = {
        {47.0, 45.0, 50.0, 31.0, 0.0, 500000.0, "mid-latitude cone"},
        {27.833333333, 28.383333333, 30.283333333, -99.0, 0.0, 600000.0, "Texas South Central parallels"},
        {-35.0, -30.0, -40.0, 145.0, 10000000.0, 2500000.0, "southern cone (negative cone constant)"},
        {0.0, 20.0, 60.0, 10.0, 0.0, 0.0, "origin on the equator, wide parallels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto pts = gridAround(c.B0, c.L0, 4.0, 6.0);
        const auto proj = cct("+proj=lcc " + kLibraryWgs84 + " +lat_0=" + deg(c.B0) + " +lat_1=" + deg(c.B1) + " +lat_2=" +
                                  deg(c.B2) + " +lon_0=" + deg(c.L0) + " +x_0=" + projNumber(c.falseE) +
                                  " +y_0=" + projNumber(c.falseN),
                              vandtest::lonLatRows(pts));
        ASSERT_EQ(proj.size(), pts.size());
        for (std::size_t i = 0; i < pts.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "B " << pts[i].first << " L " << pts[i].second);
            Ellipsoid wgs;
            // The last argument, 0.5, has no counterpart in the PROJ string. Agreement within
            // kLambertTol shows that it does not scale the coordinates, since halved offsets would
            // miss by kilometres.
            wgs.setLCC2SPparams(c.B0, c.B1, c.B2, c.L0, c.falseN, c.falseE, 0.5);
            wgs.setBLH(pts[i].first, pts[i].second, 0.0);
            wgs.BLHtoLCC2SP();
            EXPECT_NEAR(wgs.Easting, proj[i][0], kLambertTol);
            EXPECT_NEAR(wgs.Northing, proj[i][1], kLambertTol);

            // Clears the position so that the inverse has to produce it, then replaces the
            // object's own grid coordinates with PROJ's. The projection parameters set above stay
            // in force.
            wgs.setBLH(0.0, 0.0, 0.0);
            wgs.Easting = proj[i][0];
            wgs.Northing = proj[i][1];
            wgs.LCC2SPtoBLH();
            EXPECT_NEAR(wgs.GetB(), pts[i].first, 1e-9);
            EXPECT_NEAR(wgs.GetL(), pts[i].second, 1e-9);

            // Own round trip.
            wgs.setBLH(pts[i].first, pts[i].second, 0.0);
            wgs.BLHtoLCC2SP();
            wgs.setBLH(0.0, 0.0, 0.0);
            wgs.LCC2SPtoBLH();
            // Much tighter than the comparison with PROJ, because both directions use the same
            // constants and the rounded pi/4 has no outside value to disagree with.
            EXPECT_NEAR(wgs.GetB(), pts[i].first, 1e-12);
            EXPECT_NEAR(wgs.GetL(), pts[i].second, 1e-12);
        }
    }
}

TEST(EllipsoidLambert, OneParallelAndWestOrientatedAgreeWithProjLcc)
{
    VAND_REQUIRE_PROGRAM("cct");
    struct Case {
        double B0, L0, falseN, falseE, k;
        const char* why;
    };
    const Case cases[] = {
        {18.0, -77.0, 150000.0, 250000.0, 1.0, "Jamaica-style origin"},
        {46.8, 2.337229167, 2200000.0, 600000.0, 0.99987742, "Lambert II-style scale"},
        {-25.0, 30.0, 0.0, 1000000.0, 0.9999, "southern cone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto pts = gridAround(c.B0, c.L0, 3.0, 4.0);
        // Giving lat_1 the same value as lat_0 makes PROJ's cone touch along a single parallel,
        // and k_0 then carries the scale. The part common to both axis orientations is built once;
        // only x_0 and the axis order differ.
        const std::string base = "+proj=lcc " + kLibraryWgs84 + " +lat_0=" + deg(c.B0) + " +lat_1=" + deg(c.B0) +
                                 " +lon_0=" + deg(c.L0) + " +k_0=" + projNumber(c.k) + " +y_0=" + projNumber(c.falseN);
        const auto proj = cct(base + " +x_0=" + projNumber(c.falseE), vandtest::lonLatRows(pts));
        // PROJ adds x_0 before it turns the axes, so -falseE gives falseE - E.
        const auto projWest = cct(base + " +x_0=" + projNumber(-c.falseE) + " +axis=wnu", vandtest::lonLatRows(pts));
        ASSERT_EQ(proj.size(), pts.size());
        ASSERT_EQ(projWest.size(), pts.size());
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const auto [B, L] = pts[i];
            SCOPED_TRACE(testing::Message() << "B " << B << " L " << L);
            Ellipsoid wgs;
            wgs.setLCC1SPparams(c.B0, c.L0, c.falseN, c.falseE, c.k);
            wgs.setBLH(B, L, 0.0);
            wgs.BLtoLCC1SP();
            EXPECT_NEAR(wgs.Easting, proj[i][0], kLambertTol);
            EXPECT_NEAR(wgs.Northing, proj[i][1], kLambertTol);
            // Kept before BLtoLCC1SPW runs, so the mirror check below does not depend on what that
            // call leaves in Easting.
            const double easting = wgs.Easting;
            if (B == c.B0 && L == c.L0) {
                EXPECT_NEAR(wgs.Northing, c.falseN, 1e-9) << "the origin maps to the false origin";
                EXPECT_EQ(wgs.Easting, c.falseE);
            }

            // The position set before BLtoLCC1SP is used again here, so the forward conversion
            // must not alter it.
            wgs.BLtoLCC1SPW();
            EXPECT_NEAR(wgs.Westing, projWest[i][0], kLambertTol);
            EXPECT_NEAR(wgs.Northing, projWest[i][1], kLambertTol);
            // Westing is the easting mirrored about the false origin: with falseE 600000, an
            // easting of 700000 gives a westing of 500000.
            EXPECT_NEAR(wgs.Westing, 2.0 * c.falseE - easting, 1e-8);

            Ellipsoid inv;
            inv.setLCC1SPparams(c.B0, c.L0, c.falseN, c.falseE, c.k);
            inv.Easting = proj[i][0];
            inv.Northing = proj[i][1];
            inv.LCC1SPtoBL();
            EXPECT_NEAR(inv.GetB(), B, 1e-9);
            EXPECT_NEAR(inv.GetL(), L, 1e-9);

            // The west inverse reads Westing and Northing, so both are loaded from the west-axis
            // run after the position is cleared.
            inv.setBLH(0.0, 0.0, 0.0);
            inv.Westing = projWest[i][0];
            inv.Northing = projWest[i][1];
            inv.LCC1SPWtoBL();
            EXPECT_NEAR(inv.GetB(), B, 1e-9);
            EXPECT_NEAR(inv.GetL(), L, 1e-9);

            // Own round trips.
            inv.setBLH(B, L, 0.0);
            inv.BLtoLCC1SP();
            inv.setBLH(0.0, 0.0, 0.0);
            inv.LCC1SPtoBL();
            EXPECT_NEAR(inv.GetB(), B, 1e-12);
            EXPECT_NEAR(inv.GetL(), L, 1e-12);
            inv.setBLH(B, L, 0.0);
            inv.BLtoLCC1SPW();
            inv.setBLH(0.0, 0.0, 0.0);
            inv.LCC1SPWtoBL();
            EXPECT_NEAR(inv.GetB(), B, 1e-12);
            EXPECT_NEAR(inv.GetL(), L, 1e-12);
        }
    }
}

// Feeds the origin in as the very literals given to the setters, so the differences from it are
// exactly zero and EXPECT_EQ can be used. At the origin the mirrored axis changes nothing: 2 *
// 3400 - 3400 is 3400 again.
TEST(EllipsoidLambert, OriginMapsToTheFalseOriginExactly)
{
    Ellipsoid two;
    two.setLCC2SPparams(47.0, 45.0, 50.0, 31.0, 0.0, 500000.0, 1.0);
    two.setBLH(47.0, 31.0, 0.0);
    two.BLHtoLCC2SP();
    EXPECT_EQ(two.Northing, 0.0);
    EXPECT_EQ(two.Easting, 500000.0);

    Ellipsoid one;
    one.setLCC1SPparams(49.5, 15.0, 1200.0, 3400.0, 0.9999);
    one.setBLH(49.5, 15.0, 0.0);
    one.BLtoLCC1SP();
    EXPECT_EQ(one.Northing, 1200.0);
    EXPECT_EQ(one.Easting, 3400.0);
    one.BLtoLCC1SPW();
    EXPECT_EQ(one.Westing, 3400.0);
}
