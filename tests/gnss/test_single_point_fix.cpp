// A single-point least-squares fix from real C1 pseudoranges, built on the
// library's satellite model, against RTKLIB's rnx2rtkp on the same files.
#include "gnss/GPSSatellite.h"
#include "core/VandConstants.h"

#include "RinexNavLite.h"
#include "RinexObsLite.h"
#include "RtklibSingle.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <locale>
#include <map>
#include <sstream>

using VANDREL::GPSSatellite;

namespace {

constexpr double kC = 299792458.0;

struct Fix {
    double xyz[3];
    int used;
};

// What rnx2rtkp reports of one satellite it used: azimuth and elevation, degrees.
struct SatLook {
    double az, el;
};

using Reference = vandtest::RtklibSingleFix;

const vandtest::NavRecord* selectEphemeris(const std::vector<vandtest::NavRecord>& nav, int prn, double sow)
{
    // Healthy record with the reference time nearest the epoch, within 2 h.
    const vandtest::NavRecord* best = nullptr;
    for (const auto& r : nav) {
        if (r.prn != prn || r.health != 0)
            continue;
        const double d = std::fabs(r.toe - sow);
        if (d <= 7200.0 && (!best || d < std::fabs(best->toe - sow)))
            best = &r;
    }
    return best;
}

using vandtest::loadEphemeris;

// Unweighted least squares on C1 of the given satellites, no ionosphere or
// troposphere model. The satellite model gives position and clock; the
// relativistic clock term (-2 r.v / c^2, IS-GPS-200 20.3.3.3.3.1) and the
// group delay Tgd are the caller's part and are added here. The elevation
// mask is rnx2rtkp's choice of satellites, so that a satellite right at the
// 15-degree boundary cannot make the two solutions differ; the elevations
// are compared separately. Leaves the final azimuth and elevation per PRN.
bool solve(const vandtest::ObsEpoch& ep, int c1Index, const std::vector<vandtest::NavRecord>& nav,
           const std::map<unsigned, std::pair<double, double>>& use, const double start[3], Fix& fix,
           std::map<int, SatLook>& looks)
{
    Eigen::Vector4d x(start[0], start[1], start[2], 0.0);
    int used = 0;
    for (int iter = 0; iter < 10; ++iter) {
        std::vector<Eigen::Vector4d> rows;
        std::vector<double> residuals;
        for (const auto& [prn, values] : ep.sats) {
            const double c1 = values[static_cast<std::size_t>(c1Index)];
            const vandtest::NavRecord* r = selectEphemeris(nav, prn, ep.sow);
            if (c1 <= 0.0 || !r || use.count(static_cast<unsigned>(prn)) == 0)
                continue;
            GPSSatellite sat;
            loadEphemeris(sat, *r);
            // The model takes the range for the travel time from L1, and the
            // receiver's own time tag as the time of reception (as rnx2rtkp
            // does; the receiver clock offset is left to the solution).
            sat.L1 = c1 / VANDREL::GPSL1Lambda;
            const double rxGpsTime = ep.sow;
            if (!sat.calculateSatPos(rxGpsTime))
                continue;
            GPSSatellite later = sat;
            if (!later.calculateSatPos(rxGpsTime + 0.5))
                continue;
            GPSSatellite earlier = sat;
            if (!earlier.calculateSatPos(rxGpsTime - 0.5))
                continue;
            const Eigen::Vector3d pos(sat.X, sat.Y, sat.Z);
            const Eigen::Vector3d vel(later.X - earlier.X, later.Y - earlier.Y, later.Z - earlier.Z);
            const double relativity = -2.0 * pos.dot(vel) / (kC * kC);

            const Eigen::Vector3d rx = x.head<3>();
            const double travel = (pos - rx).norm() / kC;
            sat.corrEarthRotation(travel);
            const Eigen::Vector3d rot(sat.Xrotated, sat.Yrotated, sat.Zrotated);
            const Eigen::Vector3d los = rot - rx;
            sat.calculateElAzDist(rx[0], rx[1], rx[2], los[0], los[1], los[2]);
            looks[prn] = {sat.azimuth, sat.elevation};
            const double rho = los.norm();
            const double predicted = rho + x[3] - kC * (sat.corTime + relativity - r->tgd);
            rows.emplace_back(-los[0] / rho, -los[1] / rho, -los[2] / rho, 1.0);
            residuals.push_back(c1 - predicted);
        }
        used = static_cast<int>(rows.size());
        if (used < 4)
            return false;
        Eigen::MatrixXd H(used, 4);
        Eigen::VectorXd v(used);
        for (int k = 0; k < used; ++k) {
            H.row(k) = rows[static_cast<std::size_t>(k)].transpose();
            v[k] = residuals[static_cast<std::size_t>(k)];
        }
        const Eigen::Vector4d dx = (H.transpose() * H).ldlt().solve(H.transpose() * v);
        x += dx;
        if (iter > 0 && dx.head<3>().norm() < 1e-4)
            break;
    }
    for (int k = 0; k < 3; ++k)
        fix.xyz[k] = x[k];
    fix.used = used;
    return true;
}

// rnx2rtkp's solutions without ionosphere or troposphere, as solve() computes.
std::map<long, Reference> runRnx2rtkp(const std::string& obs, const std::string& navFile)
{
    return vandtest::rnx2rtkpSingle(obs, navFile, "off");
}

} // namespace

TEST(SinglePointFix, AgreesWithRnx2rtkpAtEveryEpoch)
{
    VAND_REQUIRE_DATA("rinex/07590920.05o");
    VAND_REQUIRE_DATA("rinex/07590920.05n");
    VAND_REQUIRE_PROGRAM("rnx2rtkp");
    const std::string obsPath = vandtest::dataPath("rinex/07590920.05o");
    const std::string navPath = vandtest::dataPath("rinex/07590920.05n");

    const vandtest::ObsFile obs = vandtest::readRinexObs(obsPath);
    const auto nav = vandtest::readRinexNav(navPath).records;
    ASSERT_FALSE(obs.types.empty());
    ASSERT_FALSE(nav.empty());
    int c1Index = -1;
    for (std::size_t k = 0; k < obs.types.size(); ++k)
        if (obs.types[k] == "C1")
            c1Index = static_cast<int>(k);
    ASSERT_GE(c1Index, 0);

    const auto reference = runRnx2rtkp(obsPath, navPath);
    ASSERT_GT(reference.size(), 100u) << "rnx2rtkp gave too few solutions";

    int compared = 0;
    double worst = 0.0;
    for (const auto& ep : obs.epochs) {
        const auto it = reference.find(std::lround(ep.sow));
        if (it == reference.end())
            continue;
        const Reference& ref = it->second;
        Fix ours{};
        std::map<int, SatLook> looks;
        ASSERT_TRUE(solve(ep, c1Index, nav, ref.azel, obs.approx, ours, looks)) << "epoch " << ep.sow;
        EXPECT_EQ(ours.used, ref.used) << "epoch " << ep.sow;
        const double d = std::hypot(ours.xyz[0] - ref.xyz[0], ours.xyz[1] - ref.xyz[1], ours.xyz[2] - ref.xyz[2]);
        worst = std::max(worst, d);
        EXPECT_LT(d, 5.0) << "epoch " << ep.sow;
        // Elevation and azimuth as rnx2rtkp prints them (0.1 degree).
        for (const auto& [prn, azel] : ref.azel) {
            ASSERT_EQ(looks.count(static_cast<int>(prn)), 1u) << "PRN " << prn;
            const SatLook& look = looks.at(static_cast<int>(prn));
            EXPECT_NEAR(look.el, azel.second, 0.06) << "PRN " << prn << " epoch " << ep.sow;
            EXPECT_NEAR(std::remainder(look.az - azel.first, 360.0), 0.0, 0.06) << "PRN " << prn << " epoch " << ep.sow;
            EXPECT_GE(look.el, 14.9) << "rnx2rtkp masks at 15 degrees";
        }
        ++compared;
    }
    EXPECT_EQ(compared, static_cast<int>(reference.size()));
    RecordProperty("worst_difference_m", std::to_string(worst));
    std::cout << "single-point fix: " << compared << " epochs, worst difference to rnx2rtkp " << worst << " m\n";
}
