// Ellipsoid transverse Mercator: both formula sets and the zone helpers,
// checked against PROJ's tmerc and utm (cct) over grids of points in several
// zones. Angles given to PROJ are scaled for this system's rounded pi.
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

// Takes its parameters in the order of the five-argument setTMparams, so a zone can be handed to
// both alike. Only the two angles are scaled; lengths and k go through as they are. The south-west
// test appends its axis order to the returned string.
std::string tmercArgs(double falseN, double falseE, double B0, double L0, double k)
{
    return "+proj=tmerc " + kLibraryWgs84 + " +lat_0=" + projNumber(B0 * kRoundedPiToTrueDegrees) +
           " +lon_0=" + projNumber(L0 * kRoundedPiToTrueDegrees) + " +k_0=" + projNumber(k) + " +x_0=" + projNumber(falseE) +
           " +y_0=" + projNumber(falseN);
}

struct Zone {
    double falseN, falseE, B0, L0, k;
    std::vector<double> lats;
    const char* why;
};

// Points of a zone: its latitudes times offsets up to 3 degrees either side of
// the central meridian.
std::vector<std::pair<double, double>> zonePoints(const Zone& z)
{
    // Points are grouped by latitude, seven longitudes to each, so four latitudes give 28 points.
    // The 0.0 offset puts one point of each latitude exactly on the central meridian.
    std::vector<std::pair<double, double>> pts;
    for (double B : z.lats)
        for (double dL : {-3.0, -1.7, -0.25, 0.0, 0.9, 2.2, 3.0})
            pts.push_back({B, z.L0 + dL});
    return pts;
}

// Rows with B0 at 0 serve both formula sets. The last two, with another origin latitude, are used
// only by the test of BLtoTMJHS, since the conformal latitude test passes over them.
const Zone kJhsZones[] = {
    {0.0, 5500000.0, 0.0, 27.0, 1.0, {44.0, 47.5, 50.0, 52.3}, "national 6-degree zone 5"},
    {0.0, 10300000.0, 0.0, 30.0, 1.0, {45.0, 50.45, 52.0}, "national 3-degree zone 10"},
    {-9214.69, 1300000.0, 0.0, 23.5, 1.0, {48.0, 49.8, 51.5}, "1963-system zone 1"},
    {10000000.0, 34500000.0, 0.0, 21.0, 0.9996, {-34.0, -25.0, -5.0}, "UTM zone 34 south"},
    {0.0, 31500000.0, 0.0, 3.0, 0.9996, {0.0, 40.0, 52.1, 71.0}, "UTM zone 31 north"},
    {200000.0, 600000.0, 49.0, -2.0, 0.9996012717, {49.0, 50.5, 55.0, 60.0}, "origin off the equator"},
    {-5000.0, 40000.0, -41.0, 173.0, 0.9999, {-47.0, -41.0, -35.0}, "southern origin latitude"},
};

} // namespace

// Covers BLtoTMJHS and TMtoBLJHS with the argument true, which selects Northing and Easting. The
// inverse gets PROJ's coordinates, not the forward result, so that each direction is proved by
// itself.
TEST(EllipsoidTransverseMercator, KruegerNSeriesAgreesWithProjTmerc)
{
    VAND_REQUIRE_PROGRAM("cct");
    for (const auto& z : kJhsZones) {
        SCOPED_TRACE(z.why);
        const auto pts = zonePoints(z);
        const auto proj = cct(tmercArgs(z.falseN, z.falseE, z.B0, z.L0, z.k), vandtest::lonLatRows(pts));
        ASSERT_EQ(proj.size(), pts.size());
        for (std::size_t i = 0; i < pts.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "B " << pts[i].first << " L " << pts[i].second);
            Ellipsoid wgs;
            wgs.setTMparams(z.falseN, z.falseE, z.B0, z.L0, z.k);
            wgs.setBLH(pts[i].first, pts[i].second, 0.0);
            wgs.BLtoTMJHS(true);
            EXPECT_NEAR(wgs.Easting, proj[i][0], 1e-4);
            EXPECT_NEAR(wgs.Northing, proj[i][1], 1e-4);
            // The north-east mode must leave the other pair of axes untouched, and in a fresh
            // object that pair is zero.
            EXPECT_EQ(wgs.Southing, 0.0);
            EXPECT_EQ(wgs.Westing, 0.0);

            // Inverse from PROJ's grid coordinates: 1e-9 degrees is 0.1 mm.
            Ellipsoid inv;
            inv.setTMparams(z.falseN, z.falseE, z.B0, z.L0, z.k);
            inv.Easting = proj[i][0];
            inv.Northing = proj[i][1];
            inv.TMtoBLJHS(true);
            EXPECT_NEAR(inv.GetB(), pts[i].first, 1e-9);
            EXPECT_NEAR(inv.GetL(), pts[i].second, 1e-9);
        }
    }
}

// With the argument false the same two methods work on Southing and Westing, with parameters from
// setSTMparams. PROJ's wsu axis order puts the westing in column 0 and the southing in column 1.
TEST(EllipsoidTransverseMercator, SouthWestAxesAgreeWithProjWsuAxes)
{
    VAND_REQUIRE_PROGRAM("cct");
    struct Case {
        double falseS, falseW, B0, L0, k;
        std::vector<double> lats;
        const char* why;
    };
    const Case cases[] = {
        {0.0, 0.0, 0.0, 25.0, 1.0, {30.0, 45.0, 60.0}, "south-west grid on the equator"},
        {10000.0, 50000.0, 36.0, 19.0, 0.9999, {34.0, 36.0, 40.0}, "south-west grid with an origin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::pair<double, double>> pts;
        for (double B : c.lats)
            for (double dL : {-2.5, 0.0, 1.0, 3.0})
                pts.push_back({B, c.L0 + dL});
        // PROJ adds x_0/y_0 before it turns the axes, so -falseW/-falseS give falseW - E, falseS - N.
        const auto proj =
            cct(tmercArgs(-c.falseS, -c.falseW, c.B0, c.L0, c.k) + " +axis=wsu", vandtest::lonLatRows(pts));
        ASSERT_EQ(proj.size(), pts.size());
        // Remembers the southing on the central meridian at the previous latitude. It is declared
        // inside the case loop, so nothing carries over from one grid to the next.
        double lastSouthing = 0.0;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "B " << pts[i].first << " L " << pts[i].second);
            Ellipsoid wgs;
            wgs.setSTMparams(c.falseS, c.falseW, c.B0, c.L0, c.k);
            wgs.setBLH(pts[i].first, pts[i].second, 0.0);
            wgs.BLtoTMJHS(false);
            EXPECT_NEAR(wgs.Westing, proj[i][0], 1e-4);
            EXPECT_NEAR(wgs.Southing, proj[i][1], 1e-4);
            EXPECT_EQ(wgs.Northing, 0.0);
            EXPECT_EQ(wgs.Easting, 0.0);
            if (pts[i].second == c.L0) {
                EXPECT_EQ(wgs.Westing, c.falseW) << "the central meridian has Westing = falseW";
                // The first latitude has nothing before it to compare with. The check needs the
                // latitudes of a case to be listed in ascending order.
                if (pts[i].first > c.lats.front()) {
                    EXPECT_LT(wgs.Southing, lastSouthing) << "southings fall as the latitude grows";
                }
                lastSouthing = wgs.Southing;
            }

            // The inverse runs on the object's own Southing and Westing, left there by the forward
            // call, so this part is a round trip. The position is cleared first so that it cannot
            // pass by standing still.
            wgs.setBLH(0.0, 0.0, 0.0);
            wgs.TMtoBLJHS(false);
            EXPECT_NEAR(wgs.GetB(), pts[i].first, 1e-9);
            EXPECT_NEAR(wgs.GetL(), pts[i].second, 1e-9);
        }
    }
}

// Covers the other formula set, BLHtoTM and TMtoBLH, against the same PROJ projection and at the
// same forward tolerance as the first set.
TEST(EllipsoidTransverseMercator, ConformalLatitudeSeriesAgreesWithProjTmerc)
{
    VAND_REQUIRE_PROGRAM("cct");
    for (const auto& z : kJhsZones) {
        if (z.B0 != 0.0)
            continue; // this formula set counts northings from the equator
        SCOPED_TRACE(z.why);
        const auto pts = zonePoints(z);
        const auto proj = cct(tmercArgs(z.falseN, z.falseE, 0.0, z.L0, z.k), vandtest::lonLatRows(pts));
        ASSERT_EQ(proj.size(), pts.size());
        for (std::size_t i = 0; i < pts.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "B " << pts[i].first << " L " << pts[i].second);
            Ellipsoid wgs;
            // The four-argument setTMparams takes the scale before L0, while the five-argument one
            // takes B0, L0 and then the scale. As all of them are doubles, a mix-up compiles
            // without a word.
            wgs.setTMparams(z.falseN, z.falseE, z.k, z.L0);
            wgs.setBLH(pts[i].first, pts[i].second, 0.0);
            wgs.BLHtoTM();
            EXPECT_NEAR(wgs.Easting, proj[i][0], 1e-4);
            EXPECT_NEAR(wgs.Northing, proj[i][1], 1e-4);

            Ellipsoid inv;
            inv.setTMparams(z.falseN, z.falseE, z.k, z.L0);
            inv.Easting = proj[i][0];
            inv.Northing = proj[i][1];
            inv.TMtoBLH();
            // Ten times wider than for the other formula set: 1e-8 degrees is about 1 mm.
            EXPECT_NEAR(inv.GetB(), pts[i].first, 1e-8);
            EXPECT_NEAR(inv.GetL(), pts[i].second, 1e-8);
        }
    }
}

// Needs no PROJ run: the two formula sets are held against a known arc length and then against
// each other. The parameters are set once, and only the position changes between conversions.
TEST(EllipsoidTransverseMercator, FormulaSetsAgreeAndHitTheMeridianArc)
{
    // 50 degrees on the central meridian: 5540847.042 m of meridian arc on WGS-84.
    Ellipsoid jhs, kr;
    jhs.setTMparams(0.0, 500000.0, 0.0, 27.0, 1.0);
    kr.setTMparams(0.0, 500000.0, 1.0, 27.0);
    jhs.setBLH(50.0, 27.0, 0.0);
    kr.setBLH(50.0, 27.0, 0.0);
    jhs.BLtoTMJHS(true);
    kr.BLHtoTM();
    EXPECT_NEAR(jhs.Northing, 5540847.042, 5e-4);
    EXPECT_NEAR(kr.Northing, 5540847.042, 5e-4);
    EXPECT_EQ(jhs.Easting, 500000.0);
    EXPECT_EQ(kr.Easting, 500000.0);

    // Two degrees off the central meridian, the equator must still map to a northing of exactly
    // zero, not just to a small one.
    jhs.setBLH(0.0, 25.0, 0.0);
    kr.setBLH(0.0, 25.0, 0.0);
    jhs.BLtoTMJHS(true);
    kr.BLHtoTM();
    EXPECT_EQ(jhs.Northing, 0.0) << "the equator is at falseN";
    EXPECT_EQ(kr.Northing, 0.0);

    // Reaches latitudes beyond those in the zone table, in both hemispheres. With falseN at 0 the
    // southern points have negative northings, so the sign handling of both sets is compared as
    // well.
    for (double B : {-70.0, -20.0, 0.5, 33.0, 50.45, 80.0})
        for (double dL : {-3.0, -1.0, 0.3, 2.0, 3.0}) {
            SCOPED_TRACE(testing::Message() << "B " << B << " dL " << dL);
            jhs.setBLH(B, 27.0 + dL, 0.0);
            kr.setBLH(B, 27.0 + dL, 0.0);
            jhs.BLtoTMJHS(true);
            kr.BLHtoTM();
            EXPECT_NEAR(jhs.Northing, kr.Northing, 1e-5);
            EXPECT_NEAR(jhs.Easting, kr.Easting, 1e-5);
        }
}

// The four-argument setTMparams replaces the false coordinates, the scale and L0 only. B0 and the
// M0 that goes with it stay from the earlier call, so an object that is set up again this way
// keeps its old origin latitude.
TEST(EllipsoidTransverseMercator, ShortSetterKeepsOriginAndSeriesConstants)
{
    Ellipsoid wgs;
    wgs.setTMparams(100.0, 200.0, 48.0, 31.0, 0.9999);
    const double M0 = EllipsoidProbe(wgs).M0();
    // Makes sure M0 is a real arc length before it is compared; 48 degrees of meridian is about
    // 5.3 million metres. If it were zero, the equality below would prove nothing.
    EXPECT_GT(M0, 5.0e6);
    wgs.setTMparams(1000.0, 2000.0, 0.9996, 24.0);
    EllipsoidProbe p(wgs);
    EXPECT_EQ(p.B0(), 48.0);
    EXPECT_EQ(p.M0(), M0);
    EXPECT_EQ(p.L0(), 24.0);
    EXPECT_EQ(p.scaleTM(), 0.9996);
    EXPECT_EQ(p.falseN(), 1000.0);
    EXPECT_EQ(p.falseE(), 2000.0);
}

TEST(EllipsoidZones, HelpersGiveZoneParameters)
{
    enum Helper { Usc6, Usc3, Usc63, Utm, Local };
    // With toGrid true, arg is a longitude in degrees; with false it is an easting whose millions
    // are the zone number. The member first is read only for Utm, as the latitude or the northing.
    struct Case {
        Helper helper;
        double first, arg;
        bool toGrid;
        double L0, falseN, falseE, scale;
        const char* why;
    };
    // Worked zones: 25.3 / 6 is 4.2, so the 6-degree zone is 5 with meridian 5 * 6 - 3 = 27. For
    // 3-degree zones 31.4 / 3 rounds to 10, giving 30, while 31.5 / 3 is 10.5 and goes up to 11,
    // giving 33. For UTM (18.4 + 180) / 6 is 33.07, so the zone is 34 with meridian 34 * 6 - 183 =
    // 21. The false easting carries the zone number in its millions.
    const Case cases[] = {
        {Usc6, 0, 25.3, true, 27.0, 0.0, 5500000.0, 1.0, "6-degree zone 5 from a longitude"},
        {Usc6, 0, 5512345.6, false, 27.0, 0.0, 5500000.0, 1.0, "6-degree zone 5 from an easting"},
        {Usc6, 0, 24.0, true, 27.0, 0.0, 5500000.0, 1.0, "zone edge belongs to the zone east of it"},
        {Usc3, 0, 31.4, true, 30.0, 0.0, 10300000.0, 1.0, "3-degree zone 10 from a longitude"},
        {Usc3, 0, 10312345.0, false, 30.0, 0.0, 10300000.0, 1.0, "3-degree zone 10 from an easting"},
        {Usc3, 0, 31.5, true, 33.0, 0.0, 11300000.0, 1.0, "half a zone rounds up to zone 11"},
        {Usc63, 0, 23.0, true, 23.5, -9214.69, 1300000.0, 1.0, "1963-system zone 1"},
        {Usc63, 0, 26.0, true, 26.5, -9214.69, 2300000.0, 1.0, "1963-system zone 2"},
        {Usc63, 0, 2312345.0, false, 26.5, -9214.69, 2300000.0, 1.0, "1963-system zone 2 from an easting"},
        {Utm, -33.9, 18.4, true, 21.0, 10000000.0, 34500000.0, 0.9996, "UTM 34 south (Cape Town)"},
        {Utm, 52.1, 5.1, true, 3.0, 0.0, 31500000.0, 0.9996, "UTM 31 north (Utrecht)"},
        {Utm, 40.0, -74.0, true, -75.0, 0.0, 18500000.0, 0.9996, "UTM 18 north (New York)"},
        {Utm, -3760000.0, 34261000.0, false, 21.0, 10000000.0, 34500000.0, 0.9996, "UTM 34 south from the grid"},
        {Local, 0, 30.75, true, 30.75, 0.0, 300000.0, 1.0, "local system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        Ellipsoid wgs;
        // The false coordinates 1 and 2 and the scale 0.5 match no expected value, so a helper
        // that fails to set one of them is noticed.
        wgs.setTMparams(1.0, 2.0, 45.0, 3.0, 0.5); // B0 45 must survive the national helpers
        switch (c.helper) {
        case Usc6: wgs.calcUSC2000_6TMparams(c.arg, c.toGrid); break;
        case Usc3: wgs.calcUSC2000_3TMparams(c.arg, c.toGrid); break;
        case Usc63: wgs.calcUSC63_3TMparams(c.arg, c.toGrid); break;
        case Utm: wgs.calcUTMparams(c.first, c.arg, c.toGrid); break;
        case Local: wgs.setLCSTMparams(c.arg); break;
        }
        EllipsoidProbe p(wgs);
        EXPECT_EQ(p.L0(), c.L0);
        EXPECT_EQ(p.falseN(), c.falseN);
        EXPECT_EQ(p.falseE(), c.falseE);
        EXPECT_EQ(p.scaleTM(), c.scale);
        // UTM counts northings from the equator, so its helper must reset B0. The other helpers,
        // the local one included, leave the latitude of origin as it was.
        EXPECT_EQ(p.B0(), c.helper == Utm ? 0.0 : 45.0);
    }
}

TEST(EllipsoidZones, UtmZoneMatchesProjUtmBothWays)
{
    VAND_REQUIRE_PROGRAM("cct");
    struct Case {
        int zone;
        bool south;
        std::vector<std::pair<double, double>> points; // latitude, longitude
    };
    // Each point lies inside the zone named in its row. This matters because calcUTMparams works
    // the zone out from the longitude while PROJ is told it, and a point beyond the edge would
    // compare two different zones. Some points sit close to an edge, such as 0.2 and 23.9 degrees.
    const Case cases[] = {
        {34, true, {{-33.9, 18.4}, {-28.0, 23.9}, {-0.5, 20.0}}},
        {31, false, {{52.1, 5.1}, {0.1, 0.2}, {70.0, 3.0}}},
        {18, false, {{40.0, -74.0}, {45.0, -77.9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "zone " << c.zone);
        std::vector<std::vector<double>> input;
        for (const auto& [B, L] : c.points)
            input.push_back({L, B, 0.0, 0.0});
        const std::string args =
            "+proj=utm " + kLibraryWgs84 + " +zone=" + std::to_string(c.zone) + (c.south ? " +south" : "");
        const auto proj = cct(args, input);
        ASSERT_EQ(proj.size(), c.points.size());
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            const auto [B, L] = c.points[i];
            // The object built from two semi-axes converts with full-precision pi,
            // so its zone meridians are PROJ's own: no scaling of the angles.
            Ellipsoid wgs(6378137.0, 6356752.314200009);
            wgs.calcUTMparams(B, L, true);
            wgs.setBLH(B, L, 0.0);
            wgs.BLtoTMJHS(true);
            // PROJ's easting has no zone prefix, so the zone number is added in the millions:
            // 261000 in zone 34 becomes 34261000.
            EXPECT_NEAR(wgs.Easting, proj[i][0] + c.zone * 1000000.0, 1e-4);
            EXPECT_NEAR(wgs.Northing, proj[i][1], 1e-4);

            // From the grid: the caller passes a negative northing for the south.
            Ellipsoid inv(6378137.0, 6356752.314200009);
            inv.Easting = proj[i][0] + c.zone * 1000000.0;
            // The sign of the northing is what tells calcUTMparams the hemisphere here, as the
            // easting gives only the zone.
            inv.Northing = c.south ? -proj[i][1] : proj[i][1];
            inv.calcUTMparams(inv.Northing, inv.Easting, false);
            // The call must also turn the stored Northing back to its positive grid value, which
            // belongs with the southern false northing of 10000000. It therefore has to run before
            // TMtoBLJHS, which reads that Northing.
            EXPECT_EQ(inv.Northing, proj[i][1]);
            inv.TMtoBLJHS(true);
            EXPECT_NEAR(inv.GetB(), B, 1e-9);
            EXPECT_NEAR(inv.GetL(), L, 1e-9);
        }
    }
}
