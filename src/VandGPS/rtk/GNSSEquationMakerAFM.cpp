/*
 * Rates how well a shifted rover position explains the phases of a stored epoch pair, without
 * having to know the integer ambiguities. getdata has to come first, since calcAFV takes its
 * positions, epochs and reference from the members. calcAFV forms the observed double differences
 * at the stored positions, then recomputes only the rover ranges for the shifted point and
 * averages the cosines of the differences.
 */
#include "rtk/GNSSEquationMakerAFM.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace VANDREL {

namespace {
constexpr double RadiansPerCycle = 6.283185308;       // 2 x the system's rounded pi
constexpr double RadiansPerMetre = 33.01836164914249; // 2 x 3.141592654 / GPSL1Lambda
constexpr unsigned MinMatches = 3;
} // namespace

GNSSEquationMakerAFM::GNSSEquationMakerAFM() = default;
GNSSEquationMakerAFM::~GNSSEquationMakerAFM() = default;

void GNSSEquationMakerAFM::getdata(unsigned int& refsatin, Vector<double>& X1in, Vector<double>& X2in, Epoch& bein,
                                   Epoch& rein)
{
    refsat = refsatin;
    X1 = X1in;
    X2 = X2in;
    be = bein;
    re = rein;
}

float GNSSEquationMakerAFM::calcAFV(int dx, int dy, int dz)
{
    GPSSatellite* bs = be.pCurrentGPSSats;
    GPSSatellite* rs = re.pCurrentGPSSats;
    std::vector<unsigned> common;
    for (unsigned i = 0; i < 32; ++i)
        if (bs[i].allgood && rs[i].allgood)
            common.push_back(i);
    if (common.size() <= MinMatches || X1.size() < 3 || X2.size() < 3)
        return 0.0f;
    if (refsat < 1 || refsat > 32 || std::find(common.begin(), common.end(), refsat - 1) == common.end())
        return 0.0f; // the double differences need a reference both receivers track
    const unsigned r = refsat - 1;

    // This pass supplies the corrected phases for obsDD and the base ranges used later. The rover
    // ranges it sets are replaced by the second pass at the trial point.
    for (unsigned i : common) {
        bs[i].getRhoFromFixedPosWithPCVcorrection(X1, be.rawtype);
        rs[i].getRhoFromFixedPosWithPCVcorrection(X2, re.rawtype);
    }
    std::vector<double> obsDD;
    for (unsigned i : common)
        if (i != r)
            obsDD.push_back(((bs[r].L1corr - rs[r].L1corr) - (bs[i].L1corr - rs[i].L1corr)) * RadiansPerCycle);

    Vector<double> trial(3, 0.0);
    // Dividing by 100.0 keeps the fraction: dx = 25 moves the rover by 0.25 m, where an integer
    // division would give 0.
    trial[0] = X2[0] + dx / 100.0;
    trial[1] = X2[1] + dy / 100.0;
    trial[2] = X2[2] + dz / 100.0;
    for (unsigned i : common)
        rs[i].getRhoFromFixedPosWithPCVcorrection(trial, re.rawtype);
    double sum = 0.0;
    std::size_t row = 0;
    for (unsigned i : common) {
        if (i == r)
            continue;
        const double calcDD = ((bs[r].rhoFromFixedPosition - rs[r].rhoFromFixedPosition) -
                               (bs[i].rhoFromFixedPosition - rs[i].rhoFromFixedPosition)) *
                              RadiansPerMetre;
        // Whole cycles do not change a cosine, so the unknown integers drop out: a residual of 3.0
        // cycles adds 1 and one of 3.5 cycles adds -1. Both loops skip the reference in the same
        // order, which keeps row in step with obsDD.
        sum += std::cos(obsDD[row++] - calcDD);
    }
    return static_cast<float>(sum / static_cast<double>(obsDD.size()));
}

} // namespace VANDREL
