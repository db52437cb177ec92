// The older, self-contained double-difference builder: before the equations
// it brings the two epochs' ephemerides together, positions both epochs,
// leaves out the satellites the caller names, screens the signal-to-noise
// ratio of the maker's receiver and replaces a reference satellite that is no
// longer common; it always writes its whole set of report texts.
//
// The equations are those of make2 (same rows, columns, misclosures and
// testers); the ranges and phase-centre corrections are computed here, with
// the local vertical of each epoch's own single-point position.
#include "rtk/GNSSEquationMaker.h"

#include "core/VandConstants.h"
#include "geodesy/Ellipsoid.h"
#include "rtk/PairReports.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <sstream>

namespace VANDREL {

namespace {

constexpr unsigned MinMatches = 3; // more common satellites than this are needed

// Range and corrected phase of one satellite at station position X. For the
// maker's receiver (stream kind 2) the phase is corrected for the antenna's
// phase-centre variation along the vertical at `blh` (the epoch's own
// single-point latitude and longitude, radians); the range kept in the
// satellite is the one to X.
void rangeAndPhase(GPSSatellite& s, unsigned short rawtype, const Vector<double>& blh, const Vector<double>& X)
{
    if (rawtype == 2) {
        const double pcv = s.getPCV();
        Ellipsoid wgs;
        wgs.ENUtoXYZ(blh[0], blh[1], 0.0, 0.0, pcv);
        Vector<double> centre(4, 0.0);
        centre[0] = X[0] + wgs.dX;
        centre[1] = X[1] + wgs.dY;
        centre[2] = X[2] + wgs.dZ;
        const double toCentre = s.getRhoFromFixedPos(centre);
        const double toX = s.getRhoFromFixedPos(X);
        s.L1corr = s.L1 + (toX - toCentre) / GPSL1Lambda;
    } else {
        s.getRhoFromFixedPos(X);
        s.L1corr = s.L1;
    }
}

} // namespace

bool GNSSEquationMaker::make(std::string& remprns, bool intp, int snrtol, unsigned short elvtol,
                             unsigned int& refsat, std::vector<unsigned int>& prns, Vector<double>& X1,
                             Vector<double>& X2, Epoch& be, Epoch& re, Matrix<double>& Aout, Vector<double>& bout)
{
    GPSSatellite* bs = be.pCurrentGPSSats;
    GPSSatellite* rs = re.pCurrentGPSSats;

    be.syncEphemeris3(re);
    be.recPosLS(true, true, be.rxTow);
    re.recPosLS(true, true, re.rxTow);
    starttime = reportStartTime(re);
    commsats = reportSVAzElEtc(be, re); // also the expected signal strengths of the maker's receiver

    // Satellites left out of this pair: comma-separated PRNs as atoi reads
    // them; pieces that are no PRN of 1 to 32 are ignored.
    {
        std::istringstream list(remprns);
        std::string piece;
        while (list.good()) {
            std::getline(list, piece, ',');
            const int p = std::atoi(piece.c_str());
            if (p >= 1 && p <= 32) {
                bs[p - 1].parsed = false;
                rs[p - 1].parsed = false;
            }
        }
    }

    {
        std::ostringstream rove = pairreports::textStream(), base = pairreports::textStream();
        for (int i = 0; i < 32; ++i)
            if (rs[i].parsed && rs[i].detectlol())
                rove << i + 1 << ":";
        for (int i = 0; i < 32; ++i)
            if (bs[i].parsed && bs[i].detectlol())
                base << i + 1 << ":";
        cyclesliprove += rove.str();
        cycleslipbase += base.str();
    }

    bool posAvailable = true;
    if (!be.recPosLS(true, true, intp ? be.rxTowIntp : be.rxTow))
        posAvailable = false;
    if (!re.recPosLS(true, true, intp ? re.rxTowIntp : re.rxTow))
        posAvailable = false;
    if (!posAvailable) {
        errors = "\ncan not calculate base or rover position";
        clearReports();
        return false;
    }

    std::ostringstream text = pairreports::textStream();
    text << std::fixed << std::showpoint << std::setprecision(3);
    text << "bpos: " << std::setw(12) << be.rxPosXYZ << "\nrpos: " << re.rxPosXYZ;
    brpos = text.str();

    // Signal strengths that depart from the maker's receiver's expected curve.
    auto snrScreen = [&](Epoch& e, std::string& cutoff, const char* label) {
        if (e.rawtype != 2)
            return;
        for (int i = 0; i < 32; ++i) {
            GPSSatellite& s = e.pCurrentGPSSats[i];
            if (!s.parsed)
                continue;
            const float d = static_cast<float>(s.S1 - s.NormalSNR);
            if (std::fabs(d) > static_cast<float>(snrtol)) {
                text.str("");
                text << label << s.mynumber << " differs by " << d << " from " << snrtol;
                cutoff = text.str();
                s.parsed = false;
            }
        }
    };
    snrScreen(be, bsnrcutoff, "base prn: ");
    snrScreen(re, rsnrcutoff, "rove prn: ");

    // Common satellites: ready in the base epoch and then in the rover epoch.
    std::vector<unsigned> common = commonReady(elvtol, be, re);
    if (refsat < 1 || refsat > 32 || std::find(common.begin(), common.end(), refsat - 1) == common.end()) {
        // The highest common satellite at the base; ties keep the lower PRN.
        double best = 0.0;
        for (unsigned i : common)
            if (bs[i].elevation > best) {
                best = bs[i].elevation;
                refsat = i + 1;
            }
        errors = "\nprevious ref sat not visible anymore";
        clearReports();
        return false;
    }
    if (common.size() <= MinMatches) {
        errors = "\nless than 4 satellites are tracked";
        clearReports();
        return false;
    }
    const unsigned r = refsat - 1;

    text.str("");
    text << "\nbase raw type: " << be.rawtype << " rove raw type: " << re.rawtype << "\nbase hi:" << be.ant_H
         << " rove hi:" << re.ant_H;
    brtypes = text.str();

    for (unsigned i : common) {
        rangeAndPhase(bs[i], be.rawtype, be.rxPosBLH, X1);
        rangeAndPhase(rs[i], re.rawtype, re.rxPosBLH, X2);
    }

    // Room for 16 ambiguities: as in make2, the lowest satellites (rover
    // elevation) beyond that form no row.
    keepAmbiguityRoom(common, r, re);

    makeRows(common, r, X2, be, re, true, "\n", Aout, bout, prns);
    return true;
}

} // namespace VANDREL
