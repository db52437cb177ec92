// Preparation of a matched base and rover epoch pair before a solution uses
// it: ephemerides brought together, both single-point positions, the
// reference satellite, the base station position and the screens of the
// satellites both receivers can use.
#include "rtk/GNSSSolution.h"

#include "geodesy/Ellipsoid.h"
#include "rtk/PairReports.h"

#include <cmath>
#include <cstdlib>
#include <iomanip>

namespace VANDREL {

namespace {

// The time at which an epoch's measurements hold: the interpolated time when
// the epoch was interpolated, else its measurement time.
double positionTime(const Epoch& e) { return e.rxTowIntp != 0.0 ? e.rxTowIntp : e.rxTow; }

} // namespace

// The comparison is strict and starts from 0.0, so a satellite must stand above the base's horizon
// to be picked, and of two at equal elevation the lower PRN wins: with PRN 5 and PRN 9 both at 40
// degrees, 5 stays. `current` comes back without being tested for readiness itself.
unsigned int GNSSSolution::chooseReference(Epoch& be, Epoch& re, unsigned short elev, unsigned int current)
{
    double best = 0.0;
    unsigned int ref = current;
    for (unsigned int p = 1; p <= 32; ++p) {
        GPSSatellite& b = be.pCurrentGPSSats[p - 1];
        if (b.isRTKready(elev) && re.pCurrentGPSSats[p - 1].isRTKready(elev) && b.elevation > best) {
            best = b.elevation;
            ref = p;
        }
    }
    return ref;
}

std::string GNSSSolution::prep1(Epoch& be, Epoch& re, unsigned short tolElM, int iniType, float th, float hi,
                                Vector<double> Xbase, Vector<double> Xini)
{
    std::ostringstream result = pairreports::textStream();
    result << std::fixed << std::setprecision(3);
    clearGuiLogReports();
    be.syncEphemeris3(re);
    // Both positions are solved before either result is tested, so a failure at the base does not
    // skip the rover's, and the satellite table is also made for a failed pair.
    const bool bpos = be.recPosLS(true, true, positionTime(be));
    const bool rpos = re.recPosLS(true, true, positionTime(re));
    commsats = reportSVAzElEtc(be, re);

    if (bpos && rpos) {
        ++epochCntr;
        // The reference is chosen anew for every solved pair here, whereas refineEpochs keeps the
        // present one as long as both epochs can use it.
        refSat = chooseReference(be, re, tolElM, refSat);
        XiStation2 = Vector<double>(re.rxPosXYZ.head(3));
        if (iniType == 1) {
            Ellipsoid wgs;
            // The antenna height th is a pure up offset, turned into X, Y, Z at the base's
            // position; the sum replaces the rover's single-point position set just above.
            wgs.ENUtoXYZ(be.rxPosBLH[0], be.rxPosBLH[1], 0.0, 0.0, th);
            XiStation2 = Vector<double>{Xini[0] + wgs.dX, Xini[1] + wgs.dY, Xini[2] + wgs.dZ};
            result << "\nKnown Point Initialization" << "\ndX:" << wgs.dX << " dY:" << wgs.dY << " dZ:" << wgs.dZ
                   << "\nARP: " << XiStation2[0] << " " << XiStation2[1] << " " << XiStation2[2];
        }
        const bool allGiven = Xbase[0] != 0.0 && Xbase[1] != 0.0 && Xbase[2] != 0.0;
        if (allGiven) {
            XiStation1 = Vector<double>(Xbase.head(3));
            // The epoch belongs to the caller, so the entered height stays in it after the return.
            be.ant_H = hi;
            Ellipsoid wgs;
            wgs.ENUtoXYZ(be.rxPosBLH[0], be.rxPosBLH[1], be.ant_E, be.ant_N, hi);
            result << std::setw(12) << "XiStation1:" << Xbase[0] << " " << Xbase[1] << " " << Xbase[2]
                   << "\n        dX:" << wgs.dX << " dY:" << wgs.dY << " dZ:" << wgs.dZ;
            XiStation1[0] += wgs.dX;
            XiStation1[1] += wgs.dY;
            XiStation1[2] += wgs.dZ;
            result << "\nXiStation1:" << XiStation1[0] << " " << XiStation1[1] << " " << XiStation1[2]
                   << "\nusing user entered coordinates for base with HI correction to ARP";
        } else {
            // Coordinates with some but not all of X, Y, Z zero are no
            // coordinates: the centre of the Earth is never a base.
            XiStation1 = Vector<double>(be.rxPosXYZ.head(3));
            result << "\nusing finBaseEpoch.recPosLS coordinates for base";
        }
        // This test comes last because message coordinates win over both entered and computed
        // ones. No antenna offset is added to them, and the text of the branch taken before stays
        // in the report.
        if (be.got1006) {
            XiStation1 = Vector<double>(be.preciseBase.head(3));
            result << "\nusing 1006 coordinates for base";
        }
        // Only pairs with both positions count, and a failed pair in between does not reset the
        // count. Starting from 0, the sixteenth solved pair makes it 16, ends the preprocessing
        // and clears both counters.
        if (epochCntr > 15) {
            ephwaitcnt = 0;
            epochCntr = 0;
            preprocessed = true;
        }
        soltype = "prep";
        result << "\nXi1: " << XiStation1 << "\nXi2: " << XiStation2 << " prepro: " << preprocessed;
    } else {
        // The count rises by one per failed pair and is cleared above only when preprocessing
        // ends, so it adds up separate waits.
        ++ephwaitcnt;
        std::ostringstream s = pairreports::textStream();
        s << "waiting eph:" << ephwaitcnt << " s";
        soltype = s.str();
    }
    const std::string text = result.str();
    // After a failed pair XiStation2 still holds the value of an earlier pair, and that is what
    // the report receives.
    makeGuiLogReports(XiStation2[0], XiStation2[1], XiStation2[2], re, "", text);
    return text;
}

// False means that the reference satellite was not usable and `refsat` may have been replaced; the
// caller's `prns` is then untouched. It is also untouched when a position fails, though the result
// is then true.
bool GNSSSolution::refineEpochs(bool report, std::string& remprns, bool intp, int snrtol, unsigned short elvtol,
                                unsigned int& refsat, Epoch& be, Epoch& re, std::vector<unsigned int>& prns)
{
    be.syncEphemeris3(re);
    be.recPosLS(true, true, positionTime(be));
    re.recPosLS(true, true, positionTime(re));
    if (report) {
        starttime = reportStartTime(re);
        commsats = reportSVAzElEtc(be, re);
    }

    // Satellites the user left out: comma-separated PRNs as atoi reads them.
    std::size_t start = 0;
    // With "5,12" the passes read 5 from position 0 and 12 from position 2, then start becomes 5,
    // beyond the size 4, and the loop ends. A piece that is no number gives 0, which the range
    // test drops.
    while (start <= remprns.size()) {
        std::size_t end = remprns.find(',', start);
        if (end == std::string::npos)
            end = remprns.size();
        const int p = std::atoi(remprns.substr(start, end - start).c_str());
        if (p >= 1 && p <= 32) {
            be.pCurrentGPSSats[p - 1].parsed = false;
            re.pCurrentGPSSats[p - 1].parsed = false;
        }
        start = end + 1;
    }

    if (report) {
        for (int p = 1; p <= 32; ++p) {
            if (re.pCurrentGPSSats[p - 1].parsed && re.pCurrentGPSSats[p - 1].detectlol())
                cyclesliprove += std::to_string(p) + ":";
            if (be.pCurrentGPSSats[p - 1].parsed && be.pCurrentGPSSats[p - 1].detectlol())
                cycleslipbase += std::to_string(p) + ":";
        }
    }

    // The caller's flag decides the time here, not positionTime's test for a nonzero interpolated
    // time. The positions reported below come from this second solution, made after the omissions.
    const double tb = intp ? be.rxTowIntp : be.rxTow;
    const double tr = intp ? re.rxTowIntp : re.rxTow;
    const bool bOk = be.recPosLS(true, true, tb);
    const bool rOk = re.recPosLS(true, true, tr);
    if (!(bOk && rOk))
        return true;

    if (report)
        brpos = "bpos: " + pairreports::fixedElements(be.rxPosXYZ, 12, 3) + "\nrpos: " +
                pairreports::fixedElements(re.rxPosXYZ, 0, 3);
    auto snrScreen = [&](Epoch& e, std::string& text, const char* label) {
        if (e.rawtype != 2)
            return;
        for (int p = 1; p <= 32; ++p) {
            GPSSatellite& s = e.pCurrentGPSSats[p - 1];
            if (!s.parsed)
                continue;
            const float d = static_cast<float>(s.S1 - s.NormalSNR);
            // The bound itself passes and both directions count: with a tolerance of 6,
            // differences of 6 and -6 stay, 7 and -7 are dropped.
            if (std::fabs(d) > static_cast<float>(snrtol)) {
                if (report) {
                    std::ostringstream m = pairreports::textStream();
                    m << std::fixed << std::setprecision(3) << label << s.mynumber << " differs by " << d << " from "
                      << snrtol;
                    // The text is assigned, not appended, so it names the last satellite dropped
                    // in this epoch, while the dropping itself does not depend on `report`.
                    text = m.str();
                }
                s.parsed = false;
            }
        }
    };
    // The screens run after both positions are solved and leave those positions as they are.
    snrScreen(be, bsnrcutoff, "base prn: ");
    snrScreen(re, rsnrcutoff, "rove prn: ");
    if (report) {
        brtypes = "\nbase raw type: " + std::to_string(be.rawtype) + " rove raw type: " + std::to_string(re.rawtype) +
                  "\nbase hi:";
        appendFixed(brtypes, be.ant_H, 0, 3);
        brtypes += " rove hi:";
        appendFixed(brtypes, re.ant_H, 0, 3);
    }

    std::vector<unsigned int> common;
    for (unsigned int p = 1; p <= 32; ++p)
        if (be.pCurrentGPSSats[p - 1].isRTKready(elvtol) && re.pCurrentGPSSats[p - 1].isRTKready(elvtol))
            common.push_back(p);
    // `common` serves only this check of the reference; the PRN list below tests `allgood`
    // instead.
    if (!findInVec(common, refsat)) {
        refsat = chooseReference(be, re, elvtol, refsat);
        if (report) {
            strerror = "\nref gone";
            clearReports();
        }
        return false;
    }
    // The list is rebuilt in ascending PRN order without the reference: with 3, 7 and 12 good in
    // both epochs and reference 7 it holds 3 and 12. It can end up empty with the result still
    // true.
    prns.clear();
    for (unsigned int p = 1; p <= 32; ++p)
        if (p != refsat && be.pCurrentGPSSats[p - 1].allgood && re.pCurrentGPSSats[p - 1].allgood)
            prns.push_back(p);
    return true;
}

} // namespace VANDREL
