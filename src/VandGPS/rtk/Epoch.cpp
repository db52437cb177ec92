// Epoch: construction, copying, destruction and the accessors.
#include "rtk/Epoch.h"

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
        RTCM3 = new RTCM();
        VandRx = new Ziduvid();
        NMEA = new VANDREL::NMEA();
        Novatel = new VANDREL::Novatel();
        Trimble = new VANDREL::Trimble();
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
        RTCM3 = new RTCM();
        VandRx = new Ziduvid();
        NMEA = new VANDREL::NMEA();
        Novatel = new VANDREL::Novatel();
        Trimble = new VANDREL::Trimble();
    } catch (...) {
        release();
        throw;
    }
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

void Epoch::copyValues(const Epoch& other)
{
    WhatHappened = other.WhatHappened;
    RXweekNum = other.RXweekNum;
    rxTow = other.rxTow;
    rxTowIntp = other.rxTowIntp;
    GDOP = other.GDOP;
    TDOP = other.TDOP;
    PDOP = other.PDOP;
    HDOP = other.HDOP;
    VDOP = other.VDOP;
    ant_H = other.ant_H;
    ant_E = other.ant_E;
    ant_N = other.ant_N;
    MarkerName = other.MarkerName;
    AntType = other.AntType;
    stringFromFile = other.stringFromFile;
    rxPosXYZ = other.rxPosXYZ;
    rxPosBLH = other.rxPosBLH;
    preciseBase = other.preciseBase;
    for (int k = 0; k < MaxListedSats; ++k) {
        satSystem[k] = other.satSystem[k];
        SatID[k] = other.SatID[k];
    }
    obsRinVer = other.obsRinVer;
    navRinVer = other.navRinVer;
    numberOfObs = other.numberOfObs;
    found = other.found;
    C1Location = other.C1Location;
    L1Location = other.L1Location;
    S1Location = other.S1Location;
    kinStaticSegmentPresent = other.kinStaticSegmentPresent;
    kinRovingSegmentPresent = other.kinRovingSegmentPresent;
    endOfOBSHeaderPresent = other.endOfOBSHeaderPresent;
    endOfNAVHeaderPresent = other.endOfNAVHeaderPresent;
    m80obs = other.m80obs;
    m80nav = other.m80nav;
    // obsFileOpen and navFileOpen say whether this object's own streams are
    // open; the streams are never copied, so neither are the two flags (a
    // copy claiming an open file it does not have would read from a closed
    // stream).
    checkLLI = other.checkLLI;
    vectorOfClocks = other.vectorOfClocks;
    vectorOfOrbits = other.vectorOfOrbits;
    rawtype = other.rawtype;
    got1006 = other.got1006;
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
