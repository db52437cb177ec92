/*
 * Scores trial rover positions by comparing observed double-difference phases with those computed
 * from satellite ranges. observedDD has to run first: it returns the observed side and leaves in
 * the base epoch the ranges that later scorings read without recomputing. Each trial then
 * overwrites only the rover satellites' ranges, so the rover epoch is working storage and
 * concurrent searches need their own copy.
 */
#include "rtk/AmbiguityFunctionValue.h"

#include <cmath>

namespace VANDREL::afv {

namespace {
constexpr double RadiansPerCycle = 6.283185308;       // 2 x the system's rounded pi
// Ranges are in metres and phases in cycles, hence two factors; one wavelength, about 0.1903 m,
// gives one full turn.
constexpr double RadiansPerMetre = 33.01836164914249; // 2 x 3.141592654 / GPSL1Lambda
} // namespace

std::vector<unsigned> commonByFlags(const Epoch& be, const Epoch& re)
{
    std::vector<unsigned> common;
    for (unsigned i = 0; i < 32; ++i)
        if (be.pCurrentGPSSats[i].allgood && re.pCurrentGPSSats[i].allgood)
            common.push_back(i);
    return common;
}

std::vector<double> observedDD(const std::vector<unsigned>& common, unsigned ref, const Vector<double>& X1,
                               const Vector<double>& X2, Epoch& be, Epoch& re)
{
    GPSSatellite* bs = be.pCurrentGPSSats;
    GPSSatellite* rs = re.pCurrentGPSSats;
    // The loop includes the reference, so ref must be in common; otherwise its phases and ranges
    // would not be set here for X1 and X2.
    for (unsigned i : common) {
        bs[i].getRhoFromFixedPosWithPCVcorrection(X1, be.rawtype);
        rs[i].getRhoFromFixedPosWithPCVcorrection(X2, re.rawtype);
    }
    std::vector<double> dd;
    for (unsigned i : common)
        if (i != ref)
            dd.push_back(((bs[ref].L1corr - rs[ref].L1corr) - (bs[i].L1corr - rs[i].L1corr)) * RadiansPerCycle);
    return dd;
}

namespace {

// The mean cosine of the residuals, with the rover satellites' ranges set
// for the trial position.
double meanCosine(const std::vector<unsigned>& common, unsigned ref, const std::vector<double>& obsDD, Epoch& be,
                  Epoch& re)
{
    const GPSSatellite* bs = be.pCurrentGPSSats;
    const GPSSatellite* rs = re.pCurrentGPSSats;
    double sum = 0.0;
    std::size_t row = 0;
    for (unsigned i : common) {
        if (i == ref)
            continue;
        const double calcDD = ((bs[ref].rhoFromFixedPosition - rs[ref].rhoFromFixedPosition) -
                               (bs[i].rhoFromFixedPosition - rs[i].rhoFromFixedPosition)) *
                              RadiansPerMetre;
        // Rows pair up by order alone, so common and ref must be those given to observedDD. The
        // cosine ignores whole cycles: a residual of 2.25 cycles scores like 0.25, namely 0.
        sum += std::cos(obsDD[row++] - calcDD);
    }
    // Needs a satellite besides the reference; an empty obsDD gives 0/0, which is NaN.
    return sum / static_cast<double>(obsDD.size());
}

} // namespace

void settle(const std::vector<unsigned>& common, const Vector<double>& trial, Epoch& re)
{
    for (unsigned i : common)
        re.pCurrentGPSSats[i].getRhoFromFixedPosWithPCVcorrection(trial, re.rawtype);
}

double value(const std::vector<unsigned>& common, unsigned ref, const std::vector<double>& obsDD,
             const Vector<double>& trial, Epoch& be, Epoch& re)
{
    settle(common, trial, re);
    return meanCosine(common, ref, obsDD, be, re);
}

double rangeValue(const std::vector<unsigned>& common, unsigned ref, const std::vector<double>& obsDD,
                  const Vector<double>& trial, Epoch& be, Epoch& re)
{
    for (unsigned i : common)
        re.pCurrentGPSSats[i].getRhoFromFixedPos(trial);
    return meanCosine(common, ref, obsDD, be, re);
}

} // namespace VANDREL::afv
