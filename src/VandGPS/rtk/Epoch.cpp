// Epoch: construction, copying, destruction and the accessors.
#include "rtk/Epoch.h"

#include <utility>

namespace VANDREL {

namespace {
constexpr int NumSats = 32;
}

// Every value member already holds its initial value (the declarations give
// them); what remains is to create the owned objects, in the order satellites,
// time converter, almanac, then the five decoders. Should one of them fail,
// what was already created is released before the failure propagates.
Epoch::Epoch()
{
    try {
        pCurrentGPSSats = new GPSSatellite[NumSats];
        pCurrentReceiverTime = new TimeConverter();
        pAlm = new Almanac();
        createDecoders();
    } catch (...) {
        release();
        throw;
    }
}

// A copy has the source's satellites, times, positions, station values, RINEX
// state and ephemeris store, and five fresh decoders of its own: the bytes a
// source decoder holds are never copied or shared. Aow, prnsow and PaseText
// start empty, the file streams closed.
Epoch::Epoch(const Epoch& other)
{
    try {
        pCurrentGPSSats = new GPSSatellite[NumSats];
        for (int k = 0; k < NumSats; ++k)
            pCurrentGPSSats[k] = other.pCurrentGPSSats[k];
        pCurrentReceiverTime = new TimeConverter(*other.pCurrentReceiverTime);
        pAlm = new Almanac();
        *pAlm = *other.pAlm;
        copyValues(other);
        createDecoders();
    } catch (...) {
        release();
        throw;
    }
}

// In the order RTCM 3, the maker's receiver, NMEA, Novatel, Trimble; a
// failure leaves the ones already created for release().
void Epoch::createDecoders()
{
    RTCM3 = new RTCM();
    VandRx = new Ziduvid();
    NMEA = new VANDREL::NMEA();
    Novatel = new VANDREL::Novatel();
    Trimble = new VANDREL::Trimble();
}

// The target keeps its own decoders with their buffered bytes, its own design
// matrix, PRN list, decoder text and file streams. Because rawtype is copied,
// a target assigned from an epoch of a recognised stream hands its next chunk
// straight to its own decoder of that kind.
Epoch& Epoch::operator=(const Epoch& other)
{
    if (this == &other)
        return *this;
    copyValues(other);
    for (int k = 0; k < NumSats; ++k)
        pCurrentGPSSats[k] = other.pCurrentGPSSats[k];
    *pCurrentReceiverTime = *other.pCurrentReceiverTime;
    *pAlm = *other.pAlm;
    return *this;
}

Epoch::~Epoch() { release(); }

// The values a copy takes, each handed to op(target's, source's).
template <typename From, typename Op> void Epoch::eachValue(Epoch& to, From& from, Op op)
{
    op(to.WhatHappened, from.WhatHappened);
    op(to.RXweekNum, from.RXweekNum);
    op(to.rxTow, from.rxTow);
    op(to.rxTowIntp, from.rxTowIntp);
    op(to.GDOP, from.GDOP);
    op(to.TDOP, from.TDOP);
    op(to.PDOP, from.PDOP);
    op(to.HDOP, from.HDOP);
    op(to.VDOP, from.VDOP);
    op(to.ant_H, from.ant_H);
    op(to.ant_E, from.ant_E);
    op(to.ant_N, from.ant_N);
    op(to.MarkerName, from.MarkerName);
    op(to.AntType, from.AntType);
    op(to.stringFromFile, from.stringFromFile);
    op(to.rxPosXYZ, from.rxPosXYZ);
    op(to.rxPosBLH, from.rxPosBLH);
    op(to.preciseBase, from.preciseBase);
    for (int k = 0; k < MaxListedSats; ++k) {
        op(to.satSystem[k], from.satSystem[k]);
        op(to.SatID[k], from.SatID[k]);
    }
    op(to.obsRinVer, from.obsRinVer);
    op(to.navRinVer, from.navRinVer);
    op(to.numberOfObs, from.numberOfObs);
    op(to.found, from.found);
    op(to.C1Location, from.C1Location);
    op(to.L1Location, from.L1Location);
    op(to.S1Location, from.S1Location);
    op(to.kinStaticSegmentPresent, from.kinStaticSegmentPresent);
    op(to.kinRovingSegmentPresent, from.kinRovingSegmentPresent);
    op(to.endOfOBSHeaderPresent, from.endOfOBSHeaderPresent);
    op(to.endOfNAVHeaderPresent, from.endOfNAVHeaderPresent);
    op(to.m80obs, from.m80obs);
    op(to.m80nav, from.m80nav);
    // obsFileOpen and navFileOpen say whether this object's own streams are
    // open; the streams are never copied, so neither are the two flags (a
    // copy claiming an open file it does not have would read from a closed
    // stream).
    op(to.checkLLI, from.checkLLI);
    op(to.vectorOfClocks, from.vectorOfClocks);
    op(to.vectorOfOrbits, from.vectorOfOrbits);
    op(to.rawtype, from.rawtype);
    op(to.got1006, from.got1006);
}

void Epoch::copyValues(const Epoch& other)
{
    eachValue(*this, other, [](auto& to, const auto& from) { to = from; });
}

void Epoch::swapValues(Epoch& other)
{
    eachValue(*this, other, [](auto& a, auto& b) {
        using std::swap;
        swap(a, b);
    });
    std::swap(pCurrentGPSSats, other.pCurrentGPSSats);
    std::swap(pCurrentReceiverTime, other.pCurrentReceiverTime);
    std::swap(pAlm, other.pAlm);
}

void Epoch::release() noexcept
{
    delete[] pCurrentGPSSats;
    pCurrentGPSSats = nullptr;
    delete pCurrentReceiverTime;
    pCurrentReceiverTime = nullptr;
    delete pAlm;
    pAlm = nullptr;
    delete RTCM3;
    RTCM3 = nullptr;
    delete VandRx;
    VandRx = nullptr;
    delete NMEA;
    NMEA = nullptr;
    delete Novatel;
    Novatel = nullptr;
    delete Trimble;
    Trimble = nullptr;
}

std::string Epoch::getParse() { return PaseText; }

Matrix<double> Epoch::getAow() const { return Aow; }

std::vector<unsigned int> Epoch::getprnsow() const { return prnsow; }

} // namespace VANDREL
