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
    std::vector<unsigned> common;
    for (unsigned i = 0; i < 32; ++i)
        if (bs[i].isRTKready(elvtol) && rs[i].isRTKready(elvtol))
            common.push_back(i);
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
    if (common.size() - 1 > MaxDoubleDifferences) {
        std::vector<unsigned> others;
        for (unsigned i : common)
            if (i != r)
                others.push_back(i);
        std::stable_sort(others.begin(), others.end(),
                         [rs](unsigned a, unsigned b) { return rs[a].elevation > rs[b].elevation; });
        others.resize(MaxDoubleDifferences);
        others.push_back(r);
        std::sort(others.begin(), others.end());
        common = others;
    }

    const std::size_t rows = common.size() - 1;
    Matrix<double> A(rows, Columns, 0.0);
    Vector<double> b(rows, 0.0);
    std::vector<unsigned int> rowPrns;
    std::vector<PolyFitTester> testers = ddpolys;
    std::ostringstream log = pairreports::textStream();
    std::size_t row = 0;
    for (unsigned i : common) {
        if (i == r)
            continue;
        const double obserDD = (bs[r].L1corr - rs[r].L1corr) - (bs[i].L1corr - rs[i].L1corr);
        const double theorDD = ((bs[r].rhoFromFixedPosition - rs[r].rhoFromFixedPosition) -
                                (bs[i].rhoFromFixedPosition - rs[i].rhoFromFixedPosition)) /
                               GPSL1Lambda;
        b[row] = obserDD - theorDD;

        bool matched = false;
        for (PolyFitTester& t : testers)
            if (t.GetId() == rs[i].mynumber) {
                t.fetch(7, re.rxTow, b[row]);
                log << "\n" << t.report1();
                matched = true;
            }
        if (!matched) {
            PolyFitTester fresh;
            fresh.SetId(rs[i].mynumber);
            fresh.fetch(7, re.rxTow, b[row]);
            testers.push_back(fresh);
            log << "\n" << fresh.report1();
        }

        const double rhoI = rs[i].getRhoFromFixedPos(X2);
        const double rhoR = rs[r].getRhoFromFixedPos(X2);
        const double sat[3] = {rs[i].Xrotated, rs[i].Yrotated, rs[i].Zrotated};
        const double ref[3] = {rs[r].Xrotated, rs[r].Yrotated, rs[r].Zrotated};
        for (std::size_t c = 0; c < 3; ++c)
            A(row, c) = ((sat[c] - X2[c]) / rhoI - (ref[c] - X2[c]) / rhoR) / GPSL1Lambda;
        A(row, 3) = -1.0;
        rowPrns.push_back(i + 1);
        ++row;
    }
    for (std::size_t k = 0; k < rows && k + 4 < Columns; ++k)
        A(k, k + 4) = 1.0;

    polyfits = log.str();
    Aout = A;
    bout = b;
    prns = rowPrns;
    ddpolys = std::move(testers);
    ab = reportAb(Aout, bout, prns);
    return true;
}

} // namespace VANDREL
