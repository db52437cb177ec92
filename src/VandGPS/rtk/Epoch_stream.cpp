// Epoch: intake of raw receiver bytes. The epoch decodes nothing itself: it
// recognises once which kind of stream it is fed, hands every chunk to that
// kind's decoder alone, and takes over what the decoder completed (the 32
// satellites of an observation epoch, the base station record, the decoder's
// text).
//
// The two observation decoders (RTCM 3, the maker's receiver) stop after each
// complete observation epoch and keep the rest of the chunk. A caller takes
// the epochs one at a time: after a result with bit 1 it calls parseNext (or
// parse with no bytes) until bit 1 is no longer set, so a chunk that holds
// several epochs loses none of them and they arrive in stream order.
#include "rtk/Epoch.h"

namespace VANDREL {

namespace {

constexpr int NumSats = 32;

// A chunk the decoders can take: len bytes at dataIn, or no bytes at all
// (a null pointer is fine then: the call only drains what the decoder holds).
bool acceptableChunk(const char* dataIn, int len)
{
    return len == 0 || (len > 0 && dataIn != nullptr);
}

} // namespace

unsigned char Epoch::parse(char* dataIn, int len, bool interpolate, unsigned short interval, bool checkLLIin,
                           int parseOrProcess)
{
    if (!acceptableChunk(dataIn, len))
        return 0;
    if (len == 0)
        dataIn = nullptr;

    if (rawtype == 0) {
        // The first decoder that completes something decides the stream kind.
        // The mask of the recognising call is not passed on; what the decoder
        // completed has been taken over all the same (with an observation
        // epoch, call parseNext for the epochs that may follow in the chunk).
        using Step = unsigned char (Epoch::*)(char*, int, bool, unsigned short, bool, int);
        static constexpr Step steps[] = {&Epoch::parseRTCM3, &Epoch::parseVand, &Epoch::parseNMEA,
                                         &Epoch::parseNovatel, &Epoch::parseTrimble};
        for (unsigned short kind = 1; kind <= 5; ++kind) {
            if ((this->*steps[kind - 1])(dataIn, len, interpolate, interval, checkLLIin, parseOrProcess) != 0) {
                rawtype = kind;
                break;
            }
        }
        return 0;
    }
    switch (rawtype) {
    case 1: return parseRTCM3(dataIn, len, interpolate, interval, checkLLIin, parseOrProcess);
    case 2: return parseVand(dataIn, len, interpolate, interval, checkLLIin, parseOrProcess);
    case 3: return parseNMEA(dataIn, len, interpolate, interval, checkLLIin, parseOrProcess);
    case 4: return parseNovatel(dataIn, len, interpolate, interval, checkLLIin, parseOrProcess);
    case 5: return parseTrimble(dataIn, len, interpolate, interval, checkLLIin, parseOrProcess);
    default: return 0;
    }
}

unsigned char Epoch::parseNext(bool interpolate, unsigned short interval, bool checkLLIin, int parseOrProcess)
{
    return parse(nullptr, 0, interpolate, interval, checkLLIin, parseOrProcess);
}

unsigned char Epoch::parseRTCM3(char* dataIn, int len, bool interpolate, unsigned short interval,
                                bool /*checkLLIin*/, int parseOrProcess)
{
    if (!acceptableChunk(dataIn, len))
        return 0;
    const unsigned char mask = RTCM3->catchMessages(dataIn, len, parseOrProcess);
    if (mask & 1)
        takeOverEpoch(RTCM3->pGPSSVs, interpolate, interval);
    if (mask & 4) {
        // A 1005 carries no antenna height: the decoder's last one stands.
        preciseBase = RTCM3->getBaseXYZ();
        ant_H = static_cast<float>(RTCM3->getAntht());
        got1006 = true;
    }
    if (parseOrProcess == 1)
        PaseText = RTCM3->getPaseText();
    return mask;
}

unsigned char Epoch::parseVand(char* dataIn, int len, bool interpolate, unsigned short interval,
                               bool /*checkLLIin*/, int parseOrProcess)
{
    if (!acceptableChunk(dataIn, len))
        return 0;
    // "@@Bf" ephemerides stay in the decoder's satellites and arrive with the
    // next observation epoch.
    const unsigned char mask = VandRx->catchMesages(dataIn, len, parseOrProcess);
    if (mask & 1) {
        takeOverEpoch(VandRx->pGPSSVs, interpolate, interval);
        if (parseOrProcess == 2)
            PaseText = VandRx->getPaseText();
    }
    return mask;
}

unsigned char Epoch::parseNMEA(char* dataIn, int len, bool /*interpolate*/, unsigned short /*interval*/,
                               bool /*checkLLIin*/, int parseOrProcess)
{
    if (!acceptableChunk(dataIn, len))
        return 0;
    const unsigned char mask = NMEA->catchMesages(dataIn, len, parseOrProcess);
    if (parseOrProcess == 2)
        PaseText = NMEA->getPaseText();
    return mask;
}

unsigned char Epoch::parseNovatel(char* dataIn, int len, bool /*interpolate*/, unsigned short /*interval*/,
                                  bool /*checkLLIin*/, int parseOrProcess)
{
    if (!acceptableChunk(dataIn, len))
        return 0;
    const unsigned char mask = Novatel->catchMesages(dataIn, len, parseOrProcess);
    if (parseOrProcess == 2)
        PaseText = Novatel->getPaseText();
    return mask;
}

unsigned char Epoch::parseTrimble(char* dataIn, int len, bool /*interpolate*/, unsigned short /*interval*/,
                                  bool /*checkLLIin*/, int parseOrProcess)
{
    if (!acceptableChunk(dataIn, len))
        return 0;
    const unsigned char mask = Trimble->catchMesages(dataIn, len, parseOrProcess);
    if (parseOrProcess == 2)
        PaseText = Trimble->getPaseText();
    return mask;
}

// The epoch's satellites become a snapshot of the decoder's. With
// interpolation, each satellite decoded in this epoch is interpolated on the
// epoch's own copy of its history; the decoder's histories stay whole for the
// epochs that follow. rxTow is the measurement time, rxTowIntp the time of
// the lowest PRN whose interpolation succeeded (0 when none did).
void Epoch::takeOverEpoch(const GPSSatellite* decoderSats, bool interpolate, unsigned short interval)
{
    rxTowIntp = 0.0;
    for (int k = 0; k < NumSats; ++k) {
        GPSSatellite& sat = pCurrentGPSSats[k];
        sat.clearAllMeasurements();
        sat = decoderSats[k];
        if (!sat.parsed)
            continue;
        sat.mynumber = static_cast<unsigned int>(k + 1);
        rxTow = sat.rxtow;
        if (interpolate) {
            const double t = sat.interpolate(interval);
            if (rxTowIntp == 0.0)
                rxTowIntp = t;
        }
    }
}

} // namespace VANDREL
