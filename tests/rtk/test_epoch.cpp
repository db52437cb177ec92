// The epoch's life cycle: what a new epoch holds, what a copy and an
// assignment take over, and that the decoders (with the bytes they hold), the
// design matrix, the PRN list and the decoder text stay with their epoch.
#include "rtk/Epoch.h"

#include "EpochProbe.h"
#include "RtcmFrameBuilder.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <string>
#include <type_traits>
#include <vector>

using VANDREL::Epoch;

namespace {

std::string rtcmEpoch(std::uint32_t towMs, const std::vector<int>& prns)
{
    std::vector<vandtest::Rtcm1004Sat> sats;
    for (int prn : prns)
        sats.push_back({prn, 1000000u + static_cast<std::uint32_t>(prn), 4000 + prn, 100, 70, 160});
    const std::vector<unsigned char> f = vandtest::rtcm1004(towMs, sats);
    return std::string(f.begin(), f.end());
}

std::string rtcmStation()
{
    const std::vector<unsigned char> f = vandtest::rtcmStation(true, -38692975138LL, 34365713345LL, 37173693757LL, 15000);
    return std::string(f.begin(), f.end());
}

unsigned char parseBytes(Epoch& e, const std::string& bytes, int mode = 0)
{
    std::vector<char> copy(bytes.begin(), bytes.end());
    return e.parse(copy.data(), static_cast<int>(copy.size()), false, 7, false, mode);
}

const std::string OneMore(1, '\0');

// An epoch of a recognised RTCM 3 stream, with a station record, a message
// list, values set by hand where a later step would compute them, and half
// of the next epoch's frame waiting in its decoder.
struct Filled {
    std::unique_ptr<Epoch> e = std::make_unique<Epoch>();
    std::string secondHalf;

    Filled()
    {
        parseBytes(*e, rtcmEpoch(345600000, {3}) + OneMore, 1);
        parseBytes(*e, rtcmStation() + rtcmEpoch(345601000, {3, 17}) + OneMore, 1);
        e->GDOP = 2.5f;
        e->PDOP = 2.0f;
        e->rxPosXYZ[0] = 4000000.0;
        e->rxPosBLH[2] = 123.0;
        e->MarkerName = "PILLAR";
        e->WhatHappened = "\nlast failure";
        e->pAlm->setA0(1.5e-8);
        e->pCurrentReceiverTime->ProcessDate(0, 1590, 345600.0);
        e->pCurrentGPSSats[2].elevation = 42.0;
        const std::string next = rtcmEpoch(345602000, {5}) + OneMore;
        parseBytes(*e, next.substr(0, 20), 1);
        secondHalf = next.substr(20);
    }
};

void expectSameValues(const Epoch& a, const Epoch& b)
{
    EXPECT_EQ(a.rawtype, b.rawtype);
    EXPECT_EQ(a.rxTow, b.rxTow);
    EXPECT_EQ(a.rxTowIntp, b.rxTowIntp);
    EXPECT_EQ(a.got1006, b.got1006);
    EXPECT_EQ(a.preciseBase, b.preciseBase);
    EXPECT_EQ(a.ant_H, b.ant_H);
    EXPECT_EQ(a.GDOP, b.GDOP);
    EXPECT_EQ(a.PDOP, b.PDOP);
    EXPECT_EQ(a.rxPosXYZ, b.rxPosXYZ);
    EXPECT_EQ(a.rxPosBLH, b.rxPosBLH);
    EXPECT_EQ(a.MarkerName, b.MarkerName);
    EXPECT_EQ(a.WhatHappened, b.WhatHappened);
    EXPECT_EQ(a.pAlm->getA0(), b.pAlm->getA0());
    EXPECT_EQ(a.pCurrentReceiverTime->GetYear(), b.pCurrentReceiverTime->GetYear());
    EXPECT_EQ(a.pCurrentReceiverTime->GetDay(), b.pCurrentReceiverTime->GetDay());
    for (int k = 0; k < 32; ++k) {
        const VANDREL::GPSSatellite& s = a.pCurrentGPSSats[k];
        const VANDREL::GPSSatellite& t = b.pCurrentGPSSats[k];
        EXPECT_EQ(s.parsed, t.parsed) << k;
        EXPECT_EQ(s.mynumber, t.mynumber) << k;
        EXPECT_EQ(s.C1, t.C1) << k;
        EXPECT_EQ(s.L1, t.L1) << k;
        EXPECT_EQ(s.elevation, t.elevation) << k;
        EXPECT_EQ(s.times, t.times) << k;
    }
}

} // namespace

static_assert(std::has_virtual_destructor_v<Epoch>);

TEST(EpochLifeCycle, NewEpochHoldsItsInitialValues)
{
    Epoch e;
    EXPECT_EQ(e.rawtype, 0);
    EXPECT_EQ(e.rxTow, 0.0);
    EXPECT_EQ(e.rxTowIntp, 0.0);
    EXPECT_EQ(e.RXweekNum, 0u);
    EXPECT_FALSE(e.got1006);
    EXPECT_EQ(e.getAow().rows(), 0u);
    EXPECT_TRUE(e.getprnsow().empty());
    EXPECT_EQ(e.getParse(), "");
    EXPECT_EQ(e.WhatHappened, "");
    EXPECT_EQ(e.rxPosXYZ, VANDREL::Vector<double>(4, 0.0));
    EXPECT_EQ(e.rxPosBLH, VANDREL::Vector<double>(4, 0.0));
    EXPECT_EQ(e.preciseBase, VANDREL::Vector<double>(3, 0.0));
    for (float v : {e.GDOP, e.TDOP, e.PDOP, e.HDOP, e.VDOP, e.ant_H, e.ant_E, e.ant_N})
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(e.pLastGPSSats, nullptr);
    ASSERT_NE(e.pCurrentGPSSats, nullptr);
    for (int k = 0; k < 32; ++k) {
        EXPECT_FALSE(e.pCurrentGPSSats[k].parsed) << k;
        EXPECT_FALSE(e.pCurrentGPSSats[k].Clock.GetClockPresent()) << k;
        EXPECT_EQ(e.pCurrentGPSSats[k].mynumber, 0u) << k;
    }
    ASSERT_NE(e.pCurrentReceiverTime, nullptr);
    EXPECT_EQ(e.pCurrentReceiverTime->GetYear(), 0);
    EXPECT_EQ(e.pCurrentReceiverTime->GetSec(), 0.0);
    ASSERT_NE(e.pAlm, nullptr);
    EXPECT_EQ(e.pAlm->getLeapSeconds(), 0u);
    EXPECT_TRUE(e.RTCM3 && e.VandRx && e.NMEA && e.Novatel && e.Trimble);
}

TEST(EpochLifeCycle, CopyTakesValuesButNeitherDecodersNorTheirBytes)
{
    Filled src;
    Epoch& s = *src.e;
    ASSERT_EQ(s.rawtype, 1);
    ASSERT_TRUE(s.got1006);
    ASSERT_FALSE(s.getParse().empty());

    Epoch c(s);
    expectSameValues(c, s);
    // Own objects, none shared.
    EXPECT_NE(c.pCurrentGPSSats, s.pCurrentGPSSats);
    EXPECT_NE(c.pCurrentReceiverTime, s.pCurrentReceiverTime);
    EXPECT_NE(c.pAlm, s.pAlm);
    EXPECT_NE(c.RTCM3, s.RTCM3);
    EXPECT_NE(c.VandRx, s.VandRx);
    EXPECT_NE(c.NMEA, s.NMEA);
    EXPECT_NE(c.Novatel, s.Novatel);
    EXPECT_NE(c.Trimble, s.Trimble);
    // Not copied: the decoder text, the design matrix and its PRN list.
    EXPECT_EQ(c.getParse(), "");
    EXPECT_EQ(c.getAow().rows(), 0u);
    EXPECT_TRUE(c.getprnsow().empty());
    EXPECT_EQ(c.pLastGPSSats, nullptr);

    // The half message waits in the source's decoder only: the copy parses
    // its next chunk from scratch, the source completes the epoch.
    EXPECT_EQ(parseBytes(c, src.secondHalf, 1), 0);
    EXPECT_EQ(c.rxTow, 345601.0);
    EXPECT_EQ(parseBytes(s, src.secondHalf, 1), 1);
    EXPECT_EQ(s.rxTow, 345602.0);
    // The copy knows its stream kind and hands a whole epoch straight to its
    // own RTCM 3 decoder.
    EXPECT_EQ(parseBytes(c, rtcmEpoch(345603000, {7}) + OneMore), 1);
    EXPECT_EQ(c.rxTow, 345603.0);

    // Deep copies: changing one side leaves the other.
    c.pCurrentGPSSats[2].C1 = 1.0;
    c.pAlm->setA0(9.0);
    EXPECT_NE(s.pCurrentGPSSats[2].C1, 1.0);
    EXPECT_EQ(s.pAlm->getA0(), 1.5e-8);
}

TEST(EpochLifeCycle, DestroyingACopyLeavesTheSource)
{
    Filled src;
    {
        auto c = std::make_unique<Epoch>(*src.e);
        Epoch assigned;
        assigned = *src.e;
    }
    // The source's decoder, satellites, time and almanac are intact.
    EXPECT_EQ(parseBytes(*src.e, src.secondHalf), 1);
    EXPECT_EQ(src.e->rxTow, 345602.0);
    EXPECT_TRUE(src.e->pCurrentGPSSats[4].parsed);
    EXPECT_EQ(src.e->pAlm->getA0(), 1.5e-8);
    EXPECT_EQ(src.e->pCurrentReceiverTime->GetYear(), 2010);
}

TEST(EpochLifeCycle, AssignmentKeepsTheTargetsDecodersTextAndObjects)
{
    Filled src;
    Epoch& b = *src.e;

    // The target has a text of its own and half a frame waiting.
    Epoch a;
    parseBytes(a, rtcmEpoch(100000, {9}) + OneMore, 1);
    const std::string aText = a.getParse();
    ASSERT_FALSE(aText.empty());
    const std::string next = rtcmEpoch(101000, {11}) + OneMore;
    parseBytes(a, next.substr(0, 15), 1);
    const VANDREL::GPSSatellite* aSats = a.pCurrentGPSSats;
    const VANDREL::RTCM* aRtcm = a.RTCM3;
    const VANDREL::Almanac* aAlm = a.pAlm;

    Epoch& r = (a = b);
    EXPECT_EQ(&r, &a);
    expectSameValues(a, b);
    EXPECT_EQ(a.getParse(), aText) << "the target keeps its own text";
    EXPECT_EQ(a.pCurrentGPSSats, aSats);
    EXPECT_EQ(a.RTCM3, aRtcm);
    EXPECT_EQ(a.pAlm, aAlm);
    // Its decoder still holds its own half frame, which now completes.
    EXPECT_EQ(parseBytes(a, next.substr(15), 1), 1);
    EXPECT_EQ(a.rxTow, 101.0);
    EXPECT_TRUE(a.pCurrentGPSSats[10].parsed);

    // A fresh epoch assigned from a recognised one skips the recognition.
    Epoch fresh;
    fresh = b;
    EXPECT_EQ(parseBytes(fresh, rtcmEpoch(345700000, {4}) + OneMore), 1);
    EXPECT_EQ(fresh.rxTow, 345700.0);
    EXPECT_EQ(b.rxTow, 345601.0) << "the source is not touched";
}

TEST(EpochLifeCycle, SwappingValuesIsTwoAssignmentsThatKeepEachOnesDecodersAndText)
{
    // Two epochs of their own streams, each with half a frame waiting in its
    // decoder, its own text, its own values and ephemeris store.
    Filled src;
    Epoch& b = *src.e;
    VANDREL::SatParameters clock;
    clock.setParams(3, 2.0, 1, 0, 0, 1590, 3e-5, 0.0, 0.0, 21600.0, 0.0, 40);
    VANDREL::OrbitalParameters orbit;
    orbit.setParams(5156.6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 21600.0, 0, 0.01, 0, 0, 0, 4, 40);
    VANDREL::EpochProbe::store(b, clock, orbit);
    Epoch a;
    parseBytes(a, rtcmEpoch(100000, {9}) + OneMore, 1);
    a.MarkerName = "OTHER";
    a.pAlm->setA0(-2.5e-8);
    const std::string next = rtcmEpoch(101000, {11}) + OneMore;
    parseBytes(a, next.substr(0, 15), 1);
    const Epoch aBefore(a), bBefore(b);
    const std::string aText = a.getParse(), bText = b.getParse();
    const VANDREL::RTCM* aRtcm = a.RTCM3;
    const VANDREL::RTCM* bRtcm = b.RTCM3;

    a.swapValues(b);
    expectSameValues(a, bBefore);
    expectSameValues(b, aBefore);
    EXPECT_EQ(VANDREL::EpochProbe::clocks(a).size(), 1u) << "the store goes with the values";
    EXPECT_TRUE(VANDREL::EpochProbe::clocks(b).empty());
    EXPECT_EQ(a.getParse(), aText);
    EXPECT_EQ(b.getParse(), bText);
    EXPECT_EQ(a.RTCM3, aRtcm);
    EXPECT_EQ(b.RTCM3, bRtcm);
    // Each decoder still holds its own half frame, which now completes.
    EXPECT_EQ(parseBytes(a, next.substr(15), 1), 1);
    EXPECT_EQ(a.rxTow, 101.0);
    EXPECT_EQ(parseBytes(b, src.secondHalf, 1), 1);
    EXPECT_EQ(b.rxTow, 345602.0);
}

TEST(EpochLifeCycle, SelfAssignmentChangesNothing)
{
    Filled src;
    Epoch& x = *src.e;
    const Epoch before(x);
    const std::string text = x.getParse();
    Epoch& alias = x;
    x = alias;
    expectSameValues(x, before);
    EXPECT_EQ(x.getParse(), text);
    EXPECT_EQ(parseBytes(x, src.secondHalf), 1) << "its decoder keeps its bytes";
}

TEST(EpochLifeCycle, CopyAndSourceWorkAtTheSameTime)
{
    // A copy shares no object with its source: each can take its own stream
    // in a thread of its own.
    Filled src;
    Epoch copy(*src.e);
    auto feedMany = [](Epoch* e, std::uint32_t startMs, std::vector<double>* tows) {
        for (std::uint32_t k = 0; k < 200; ++k) {
            parseBytes(*e, rtcmEpoch(startMs + 1000 * k, {1, 2, 3, 4}) + OneMore);
            tows->push_back(e->rxTow);
        }
    };
    std::vector<double> a, b;
    std::thread ta(feedMany, src.e.get(), 400000000u, &a);
    std::thread tb(feedMany, &copy, 500000000u, &b);
    ta.join();
    tb.join();
    ASSERT_EQ(a.size(), 200u);
    ASSERT_EQ(b.size(), 200u);
    EXPECT_EQ(a.front(), 400000.0);
    EXPECT_EQ(b.front(), 500000.0);
    EXPECT_EQ(a.back(), 400000.0 + 199);
    EXPECT_EQ(b.back(), 500000.0 + 199);
}

TEST(EpochLifeCycle, CopyTakesTheEphemerisStore)
{
    Epoch e;
    for (unsigned short prn : {3, 17}) {
        VANDREL::SatParameters clock;
        clock.setParams(prn, 2.0, 1, 0, 0, 1590, 1e-5 * prn, 0.0, 0.0, 7200.0 * prn, 0.0, 40);
        VANDREL::OrbitalParameters orbit;
        orbit.setParams(5153.6 + prn, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7200.0 * prn, 0, 0.01, 0, 0, 0, 4, 40);
        VANDREL::EpochProbe::store(e, clock, orbit);
    }
    auto sameStore = [](Epoch& a, Epoch& b) {
        auto& ca = VANDREL::EpochProbe::clocks(a);
        auto& cb = VANDREL::EpochProbe::clocks(b);
        auto& oa = VANDREL::EpochProbe::orbits(a);
        auto& ob = VANDREL::EpochProbe::orbits(b);
        ASSERT_EQ(ca.size(), cb.size());
        ASSERT_EQ(oa.size(), ob.size());
        ASSERT_EQ(ca.size(), oa.size());
        for (std::size_t k = 0; k < ca.size(); ++k) {
            EXPECT_EQ(ca[k].GetPRN(), cb[k].GetPRN());
            EXPECT_EQ(ca[k].GetToc(), cb[k].GetToc());
            EXPECT_EQ(ca[k].GetAf0(), cb[k].GetAf0());
            EXPECT_EQ(oa[k].GetRootA(), ob[k].GetRootA());
        }
    };
    Epoch c(e);
    sameStore(c, e);
    Epoch a;
    a = e;
    sameStore(a, e);
    // Each keeps a store of its own.
    VANDREL::EpochProbe::clocks(c).clear();
    VANDREL::EpochProbe::orbits(c).clear();
    EXPECT_EQ(VANDREL::EpochProbe::clocks(e).size(), 2u);
}

TEST(EpochLifeCycle, CopyOfAnEpochReadingAFileOpensItsOwn)
{
    // The file streams are not copied, so neither is the flag that says one
    // is open: the copy reads the file from its start, the source goes on.
    VAND_REQUIRE_DATA("rtk/rover_20181004.obs");
    const std::string path = vandtest::dataPath("rtk/rover_20181004.obs");
    Epoch e;
    e.parseRINEX2Ohead(path);
    ASSERT_TRUE(e.parseRINEX2Omeas(path, false, 7, false)) << e.WhatHappened;
    const double first = e.rxTow;
    ASSERT_TRUE(VANDREL::EpochProbe::obsOpen(e));

    Epoch c(e);
    EXPECT_FALSE(VANDREL::EpochProbe::obsOpen(c));
    Epoch a;
    a = e;
    EXPECT_FALSE(VANDREL::EpochProbe::obsOpen(a));

    ASSERT_TRUE(c.parseRINEX2Omeas(path, false, 7, false)) << c.WhatHappened;
    EXPECT_EQ(c.rxTow, first) << "the copy starts with the file's first epoch";
    ASSERT_TRUE(e.parseRINEX2Omeas(path, false, 7, false)) << e.WhatHappened;
    EXPECT_GT(e.rxTow, first) << "the source reads on";
    ASSERT_TRUE(a.parseRINEX2Omeas(path, false, 7, false)) << a.WhatHappened;
    EXPECT_EQ(a.rxTow, first);
}
