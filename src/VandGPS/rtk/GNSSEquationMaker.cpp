/*
 * Turns a base and a rover epoch into double-difference phase equations, one row per common
 * satellite other than the reference, with misclosures in cycles. make2 selects the satellites,
 * trims them to the 16 ambiguities there is room for, and has each compute its range to both
 * stations; makeRows then builds the rows from those stored ranges and phases, so that order is
 * fixed. Satellites are handled as indices from 0 and returned as PRNs from 1. The testers in
 * ddpolys persist between calls. A refused call sets errors and returns false before the output
 * equations or the testers are touched.
 */
#include "rtk/GNSSEquationMaker.h"

#include "core/DecimalWriter.h"
#include "core/VandConstants.h"
#include "rtk/PairReports.h"

#include <algorithm>
#include <iomanip>
#include <locale>
#include <sstream>

namespace VANDREL {

namespace {
constexpr unsigned MinMatches = 3; // more common satellites than this are needed
}

GNSSEquationMaker::GNSSEquationMaker()
{
    maxcells = 50;
    xycells = maxcells;
    zcells = xycells / 2;
}

GNSSEquationMaker::~GNSSEquationMaker() = default;

bool GNSSEquationMaker::make2(bool report, unsigned short elvtol, unsigned int& refsat,
                              std::vector<unsigned int>& prns, Vector<double>& X1, Vector<double>& X2, Epoch& be,
                              Epoch& re, Matrix<double>& Aout, Vector<double>& bout)
{
    errors.clear();
    GPSSatellite* bs = be.pCurrentGPSSats;
    GPSSatellite* rs = re.pCurrentGPSSats;

    if (report)
        starttime = reportStartTime(re);
    if (report) {
        // The list's first line feed is right-aligned in 10 columns.
        std::string list(9, ' ');
        auto flag = [&list](bool f) { list.push_back(f ? '1' : '0'); };
        for (int i = 0; i < 32; ++i) {
            const GPSSatellite& s = bs[i];
            list += "\n";
            appendInt(list, s.mynumber, 0);
            list += " - ";
            appendFixed(list, s.L1, 0, 3);
            list += " - ";
            appendFixed(list, s.C1, 0, 3);
            list += " - ";
            appendInt(list, s.LLI, 0);
            list += " el:";
            appendFixed(list, s.elevation, 0, 3);
            list += " parsed:";
            flag(s.parsed);
            list += " orbs: ";
            flag(s.Orbits.GetEphPresent());
            list += " clk: ";
            flag(s.Clock.GetClockPresent());
        }
        sats = list;
    }

    // Common satellites: ready in the base epoch and then in the rover epoch.
    std::vector<unsigned> common = commonReady(elvtol, be, re);
    // Four common satellites give three rows, one for each coordinate of the rover.
    if (common.size() <= MinMatches) {
        errors = "\nless than 4 satellites are tracked ";
        clearReports();
        return false;
    }
    // The range test comes first, so refsat - 1 cannot wrap around at zero. PRN 12 is looked up as
    // index 11.
    if (refsat < 1 || refsat > 32 || std::find(common.begin(), common.end(), refsat - 1) == common.end()) {
        std::ostringstream e = pairreports::textStream();
        e << "\nreference satellite " << refsat << " is not tracked by both receivers ";
        errors = e.str();
        clearReports();
        return false;
    }
    const unsigned r = refsat - 1;

    // Room for 16 ambiguities: the lowest satellites beyond that stay out.
    keepAmbiguityRoom(common, r, re);

    // Ranges to the two stations and phase-centre-corrected phases.
    const Matrix<double> vertical1 = GPSSatellite::localVerticalAt(X1, be.rawtype);
    const Matrix<double> vertical2 = GPSSatellite::localVerticalAt(X2, re.rawtype);
    // The reference satellite is in common too, as it must be: makeRows reads its range and phase
    // for each row.
    for (unsigned i : common) {
        bs[i].getRhoFromFixedPosWithPCVcorrection(X1, be.rawtype, vertical1);
        rs[i].getRhoFromFixedPosWithPCVcorrection(X2, re.rawtype, vertical2);
    }

    makeRows(common, r, X2, be, re, report, "", Aout, bout, prns);
    return true;
}

std::vector<unsigned> GNSSEquationMaker::commonReady(unsigned short elvtol, Epoch& be, Epoch& re)
{
    GPSSatellite* bs = be.pCurrentGPSSats;
    GPSSatellite* rs = re.pCurrentGPSSats;
    std::vector<unsigned> common;
    // Each satellite must pass at both receivers. The indices come out ascending, and that order
    // becomes the row order.
    for (unsigned i = 0; i < 32; ++i)
        if (bs[i].isRTKready(elvtol) && rs[i].isRTKready(elvtol))
            common.push_back(i);
    return common;
}

void GNSSEquationMaker::keepAmbiguityRoom(std::vector<unsigned>& common, unsigned ref, Epoch& re)
{
    // Needs a non-empty list, because size() is unsigned; make2 has already refused short ones.
    // With 19 common satellites there would be 18 rows, so the two lowest are dropped and 17
    // remain, the reference among them.
    if (common.size() - 1 <= MaxDoubleDifferences)
        return;
    const GPSSatellite* rs = re.pCurrentGPSSats;
    std::vector<unsigned> others;
    for (unsigned i : common)
        if (i != ref)
            others.push_back(i);
    // Ranks by the elevation at the rover. The stable sort lets the lower index win a tie, so the
    // choice is repeatable.
    std::stable_sort(others.begin(), others.end(),
                     [rs](unsigned a, unsigned b) { return rs[a].elevation > rs[b].elevation; });
    others.resize(MaxDoubleDifferences);
    others.push_back(ref);
    // Restores ascending order after the sort by elevation and the appended reference.
    std::sort(others.begin(), others.end());
    common = others;
}

void GNSSEquationMaker::makeRows(const std::vector<unsigned>& common, unsigned r, Vector<double>& X2, Epoch& be,
                                 Epoch& re, bool report, const char* testerPrefix, Matrix<double>& Aout,
                                 Vector<double>& bout, std::vector<unsigned int>& prns)
{
    GPSSatellite* bs = be.pCurrentGPSSats;
    GPSSatellite* rs = re.pCurrentGPSSats;
    // Counts on r being in common. Otherwise no satellite would be skipped and the loop would
    // write one row too many.
    const std::size_t rows = common.size() - 1;
    Matrix<double> A(rows, Columns, 0.0);
    Vector<double> b(rows, 0.0);
    std::vector<unsigned int> rowPrns;
    // The testers are updated in a copy and moved back at the end, so an exception on the way
    // leaves ddpolys as it was.
    std::vector<PolyFitTester> testers = ddpolys;
    std::ostringstream log = pairreports::textStream();
    std::size_t row = 0;
    for (unsigned i : common) {
        if (i == r)
            continue;
        // Base minus rover removes the satellite clock, and reference minus satellite removes the
        // receiver clocks. Differences of 6 for the reference and 4 for the satellite give 2.
        const double obserDD = (bs[r].L1corr - rs[r].L1corr) - (bs[i].L1corr - rs[i].L1corr);
        const double theorDD = ((bs[r].rhoFromFixedPosition - rs[r].rhoFromFixedPosition) -
                                (bs[i].rhoFromFixedPosition - rs[i].rhoFromFixedPosition)) /
                               GPSL1Lambda;
        // The theoretical part uses the same signs and is divided by the wavelength, so b is in
        // cycles. It holds the ambiguity plus the effect of the error in X2.
        b[row] = obserDD - theorDD;

        bool matched = false;
        for (PolyFitTester& t : testers)
            if (t.GetId() == rs[i].mynumber) {
                t.fetch(7, re.rxTow, b[row]);
                if (report)
                    log << testerPrefix << t.report1();
                matched = true;
            }
        if (!matched) {
            PolyFitTester fresh;
            // A satellite without a tester gets one here, and later epochs then find it by this
            // number.
            fresh.SetId(rs[i].mynumber);
            fresh.fetch(7, re.rxTow, b[row]);
            testers.push_back(fresh);
            if (report)
                log << testerPrefix << fresh.report1();
        }

        const double rhoI = rs[i].getRhoFromFixedPos(X2);
        const double rhoR = rs[r].getRhoFromFixedPos(X2);
        const double sat[3] = {rs[i].Xrotated, rs[i].Yrotated, rs[i].Zrotated};
        const double ref[3] = {rs[r].Xrotated, rs[r].Yrotated, rs[r].Zrotated};
        // The derivative of b by the rover coordinates, in cycles per metre. So b = A d +
        // ambiguity, where d is X2 minus the true position, and users of the solution subtract d.
        for (std::size_t c = 0; c < 3; ++c)
            A(row, c) = ((sat[c] - X2[c]) / rhoI - (ref[c] - X2[c]) / rhoR) / GPSL1Lambda;
        A(row, 3) = -1.0;
        rowPrns.push_back(i + 1);
        ++row;
    }
    if (report)
        polyfits = log.str();
    // Row k owns ambiguity column k + 4; the second bound keeps the index inside the matrix.
    for (std::size_t k = 0; k < rows && k + 4 < Columns; ++k)
        A(k, k + 4) = 1.0;

    Aout = A;
    bout = b;
    prns = rowPrns;
    ddpolys = std::move(testers);
    if (report)
        ab = reportAb(Aout, bout, prns);
}

std::string GNSSEquationMaker::reportStartTime(Epoch& re) { return "\n" + pairreports::timeFields(re); }

std::string GNSSEquationMaker::reportAb(Matrix<double>& A, Vector<double>& b, std::vector<unsigned int>& prns)
{
    std::ostringstream s = pairreports::textStream();
    s << "A = [\n";
    s << pairreports::fixedRows(A, 13, 7);
    s << "]" << "\nb=[" << pairreports::fixedElements(b, 0, 7) << "]'" << "\nprnsAb: ";
    for (unsigned int p : prns)
        s << p << " ";
    return s.str();
}

// Leaves errors alone, because make2 sets the reason for refusing just before calling this.
void GNSSEquationMaker::clearReports()
{
    starttime.clear();
    brtypes.clear();
    polyfits.clear();
    brpos.clear();
    bsnrcutoff.clear();
    rsnrcutoff.clear();
    ab.clear();
    cyclesliprove.clear();
    cycleslipbase.clear();
}

std::string GNSSEquationMaker::reportSVAzElEtc(Epoch& be, Epoch& re) { return pairreports::satelliteTable(be, re); }

} // namespace VANDREL
