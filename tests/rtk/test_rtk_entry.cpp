// The engine's entry: pairing of base and rover epochs of the same receiver
// second, the "void" repeat rule, the parse-only modes and chunks of any size.
// Streams without ephemerides keep the float solution waiting, and its
// "waiting eph:<n> s" counts the pairs the engine has made.
#include "RtkPairSimulator.h"

#include "rtk/RTK.h"

#include <gtest/gtest.h>

#include <limits>
#include <regex>
#include <string>
#include <vector>

using VANDREL::RTK;

namespace {

// One RTCM 3 1004 epoch of five satellites at a time of week, followed by a
// byte that completes the frame.
std::string rtcmEpoch(double tow)
{
    // Five satellites per epoch. The time goes in as whole milliseconds, and llround keeps a
    // fraction such as 99.99 s at 99990 even if the product falls a hair short.
    std::vector<rtksim::RtkPairSimulator::Obs1004> obs;
    for (int prn : {3, 8, 11, 19, 27})
        obs.push_back({prn, 2.2e7 + 1000.0 * prn, (2.2e7 + 1000.0 * prn) / 0.19029367279836487, 45.0, 100});
    return rtksim::RtkPairSimulator::rtcm1004(7, static_cast<std::int32_t>(std::llround(tow * 1000.0)), obs) +
           std::string(1, '\0');
}

// One engine with the text of its latest call. The pairing history and the last report live in the
// engine, so a test that needs a clean start makes a new Feed.
struct Feed {
    RTK rtk;
    std::string last;
    std::string call(const std::string& bytes, bool base, int mode = 0, int initype = 0)
    {
        // preprocess takes a plain char pointer, so the bytes are copied into a writable buffer.
        // An empty string gives length 0 and possibly a null pointer.
        std::vector<char> b(bytes.begin(), bytes.end());
        // The settings run in the order base X, Y, Z, the two antenna heights, the omit list, the
        // ADOP threshold 0.5, two integers and tau 10; initype stands before the last three zeros,
        // the known point. Here just mode and initype vary.
        last = rtk.preprocess(b.data(), static_cast<int>(b.size()), base, mode, 0, 0, 0, 0, 0, "", 0.5f, 5, 20, 10,
                              false, 10, false, 3, 0, initype, 0, 0, 0);
        return last;
    }
    // Pairs made so far, read from the float solution's waiting counter.
    int pairs() const
    {
        // The match keeps iterators into the searched string, so the report is held in a named
        // local until the number has been read. Without the waiting text, as before the first
        // pair, the count is 0.
        std::smatch m;
        const std::string g = rtk.FLOAT->getGuiReport();
        return std::regex_search(g, m, std::regex("waiting eph:([0-9]+) s")) ? std::stoi(m[1]) : 0;
    }
};

// One epoch on its way to the engine: the stream it belongs to and its time of week in seconds.
struct Event {
    bool base;
    double tow;
};

} // namespace

// Times are matched after rounding to the nearest second, so 99.6 and 100.4 meet at 100 while
// 100.4 and 100.5 part. The lag limit works the same both ways: with 100 to 103 waiting, the other
// stream's 100 still finds its partner; once 104 has come too, it no longer does.
TEST(RtkEntry, PairsEpochsOfTheSameSecondWithinThreeEpochsOfLag)
{
    struct Case {
        // The order of the list is the order of arrival, which decides what is still held when the
        // partner comes.
        std::vector<Event> events;
        int pairs;
        const char* why;
    } cases[] = {
        {{{true, 100.4}, {false, 99.6}}, 1, "100.4 and 99.6 both give second 100"},
        {{{true, 100.5}, {false, 100.4}}, 0, "100.5 gives 101, 100.4 gives 100"},
        {{{true, 99.99}, {false, 100.0}}, 1, "receivers measuring at x.99"},
        {{{true, 100}, {true, 101}, {true, 102}, {true, 103}, {false, 100}}, 1, "base three epochs ahead"},
        {{{true, 100}, {true, 101}, {true, 102}, {true, 103}, {true, 104}, {false, 100}}, 0, "four epochs ahead"},
        {{{false, 100}, {false, 101}, {false, 102}, {false, 103}, {true, 100}}, 1, "rover three epochs ahead"},
        {{{false, 100}, {false, 101}, {false, 102}, {false, 103}, {false, 104}, {true, 100}}, 0, "rover four ahead"},
        {{{true, 100}, {false, 100}, {false, 100}}, 1, "a consumed base epoch never pairs again"},
        {{{true, 100}, {false, 100}, {true, 101}, {false, 101}, {true, 102}, {false, 102}}, 3, "in step"},
        {{{false, 100}, {true, 100}, {true, 101}, {false, 101}}, 2, "either stream first"},
    };
    for (const Case& c : cases) {
        // A new engine for each case, since the counter adds up and epochs left waiting could pair
        // with those of the next case.
        Feed f;
        for (const Event& e : c.events)
            f.call(rtcmEpoch(e.tow), e.base);
        EXPECT_EQ(f.pairs(), c.pairs) << c.why;
    }
}

TEST(RtkEntry, EveryEpochOfALongChunkIsPairedInStreamOrder)
{
    // 60 epochs of each stream in one chunk each: 5.6 kB, more than the
    // engine's 4096-byte buffer, and several epochs per piece.
    std::string base, rover;
    // Both streams carry the same seconds, 200 to 259, so a complete run gives exactly 60 pairs.
    for (int s = 0; s < 60; ++s) {
        base += rtcmEpoch(200.0 + s);
        rover += rtcmEpoch(200.0 + s);
    }
    // Guards the premise of the test: with shorter frames the whole stream could fit the buffer
    // and the last check below would lose its point.
    ASSERT_GT(base.size(), 4096u);
    struct Case {
        // Bytes per call. The full stream length serves as a marker for one epoch per call and is
        // replaced by the length of one epoch below.
        std::size_t piece;
        const char* why;
    } cases[] = {{base.size(), "one epoch per call"}, {200, "200-byte chunks: two epochs and pieces of frames"},
                 {1, "byte by byte"}};
    for (const Case& c : cases) {
        Feed f;
        // Interleaved so that no stream runs more than three epochs ahead:
        // the history holds four.
        const std::size_t step = c.piece == base.size() ? rtcmEpoch(0).size() : c.piece;
        // The base piece goes first, then the rover piece of the same place. The streams are
        // equally long, so one bound serves both, and substr shortens the last piece to what is
        // left.
        for (std::size_t at = 0; at < base.size(); at += step) {
            f.call(base.substr(at, step), true);
            f.call(rover.substr(at, step), false);
        }
        EXPECT_EQ(f.pairs(), 60) << c.why;
    }
    // Base epochs 200 to 202 wait when the rover's 60 arrive in one call. Three pairs show that
    // each rover epoch is matched as it is decoded: if the chunk were first read to its end, a
    // history of four would hold just 256 to 259 and nothing would pair.
    Feed whole;
    whole.call(base.substr(0, 3 * rtcmEpoch(0).size()), true);
    whole.call(rover, false); // 60 rover epochs at once: the first three pair
    EXPECT_EQ(whole.pairs(), 3);
}

// A call in mode 0 gives its report when that differs from the last one, otherwise "void". The
// waiting counter makes the report of each new pair differ from the one before.
TEST(RtkEntry, VoidWhenNothingNewAndTheRepeatRule)
{
    Feed f;
    EXPECT_EQ(f.call(rtcmEpoch(100), true), "void") << "no pair yet: the empty report equals the empty last one";
    const std::string first = f.call(rtcmEpoch(100), false);
    EXPECT_NE(first, "void");
    EXPECT_NE(first.find("waiting eph:1 s"), std::string::npos);
    EXPECT_EQ(first.substr(first.size() - 2), "\n\n");
    EXPECT_EQ(f.call(rtcmEpoch(101), true), "void") << "a base epoch alone makes no new report";
    EXPECT_NE(f.call(rtcmEpoch(101), false).find("waiting eph:2 s"), std::string::npos);

    // Nothing to parse changes nothing.
    RTK& rtk = f.rtk;
    // A real address, so that the second call below tests the negative length alone; the first
    // tests the null pointer with a positive length.
    char byte = 0;
    EXPECT_EQ(rtk.preprocess(nullptr, 10, true, 0, 0, 0, 0, 0, 0, "", 0.5f, 5, 20, 10, false, 10, false, 3, 0, 0, 0, 0,
                             0),
              "void");
    EXPECT_EQ(rtk.preprocess(&byte, -5, false, 0, 0, 0, 0, 0, 0, "", 0.5f, 5, 20, 10, false, 10, false, 3, 0, 0, 0, 0,
                             0),
              "void");
    EXPECT_EQ(f.pairs(), 2);

    // initype 2: no solution runs; the first pair shows the float solution's
    // initial report, the next pairs repeat it and give "void".
    Feed idle;
    idle.call(rtcmEpoch(100), true, 0, 2);
    // The bare "\n\n" differs from the empty last report and is therefore returned once; the pair
    // of second 101 gives the same text again and so "void".
    EXPECT_EQ(idle.call(rtcmEpoch(100), false, 0, 2), "\n\n");
    idle.call(rtcmEpoch(101), true, 0, 2);
    EXPECT_EQ(idle.call(rtcmEpoch(101), false, 0, 2), "void");
}

TEST(RtkEntry, ParseOnlyModesReturnTheDecoderTexts)
{
    Feed f;
    const std::string heading = "Messages marked in red can\nbe saved \nCurrent RTCM 3.x messages:";
    const std::string list = f.call(rtcmEpoch(100), true, 1);
    // rfind with position 0 can match at the start alone, so this checks that the list begins with
    // the heading.
    EXPECT_EQ(list.rfind(heading, 0), 0u);
    EXPECT_NE(list.find("1004"), std::string::npos) << list;
    EXPECT_EQ(f.call(std::string(), false, 1), list) << "mode 1 shows the base list on every call";
    EXPECT_EQ(f.call(rtcmEpoch(101), true, 2), "void") << "mode 2 with a base chunk";
    EXPECT_EQ(f.call("no sentence here", false, 2), "void") << "mode 2, nothing decoded";
    const std::string gga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
    f.call(gga, false, 2); // the call that recognises the stream reports nothing
    const std::string text = f.call(gga, false, 2);
    EXPECT_NE(text, "void");
    EXPECT_NE(text.find("nmea"), std::string::npos) << text;
    // Copied before the next call, which overwrites the stored text.
    const std::string before = f.last;
    EXPECT_EQ(f.call(rtcmEpoch(102), true, 3), before) << "mode 3 parses and keeps the report";
    EXPECT_EQ(f.pairs(), 0) << "no pairs are made outside mode 0";
}

// Texts shown by modes 1 and 2 must neither come back from mode 0 nor count as its last report.
// Otherwise a call without a new pair would find a difference and return an old text instead of
// "void".
TEST(RtkEntry, ModeZeroReturnsOnlyItsOwnReportOrVoid)
{
    const std::string gga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
    struct Step {
        std::string bytes;
        bool base;
        int mode;
    };
    struct Case {
        bool pairFirst;              // one RTCM 3 pair (second 100) before
        std::vector<Step> parseOnly; // then these calls, then mode 0
        const char* why;
    } cases[] = {
        {true, {{rtcmEpoch(150), true, 1}}, "the base message list"},
        {true, {{std::string(), false, 1}}, "the base message list, no bytes"},
        {true, {{rtcmEpoch(150), false, 2}}, "a rover epoch whose decoder keeps no text"},
        {false, {{gga, false, 2}, {gga, false, 2}}, "a rover text"},
        {false, {{rtcmEpoch(150), true, 1}, {gga, false, 2}, {gga, false, 2}}, "both texts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Feed f;
        if (c.pairFirst) {
            f.call(rtcmEpoch(100), true);
            ASSERT_NE(f.call(rtcmEpoch(100), false).find("waiting eph:1 s"), std::string::npos) << f.last;
        }
        for (const Step& s : c.parseOnly)
            f.call(s.bytes, s.base, s.mode);
        // This base epoch stays waiting; where a pair came first, the rover's 101 completes it
        // below and the counter goes from 1 to 2.
        EXPECT_EQ(f.call(rtcmEpoch(101), true), "void") << "no new pair";
        EXPECT_EQ(f.call(std::string(), true), "void") << "no bytes";
        if (c.pairFirst) {
            // The repeat rule goes on from the last report: a new one comes.
            EXPECT_NE(f.call(rtcmEpoch(101), false).find("waiting eph:2 s"), std::string::npos) << f.last;
        }
    }
}

// The decoder still has the text of the sentence before, yet a call without bytes must not show it
// again. The same sentence sent once more does give a text, so the empty calls leave the decoder
// working.
TEST(RtkEntry, ZeroLengthRoverChunkInModeTwoGivesVoid)
{
    Feed f;
    const std::string gga = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
    f.call(gga, false, 2);
    ASSERT_NE(f.call(gga, false, 2), "void");
    EXPECT_EQ(f.call(std::string(), false, 2), "void") << "no bytes decode nothing";
    RTK& rtk = f.rtk;
    EXPECT_EQ(rtk.preprocess(nullptr, 0, false, 2, 0, 0, 0, 0, 0, "", 0.5f, 5, 20, 10, false, 10, false, 3, 0, 0, 0, 0,
                             0),
              "void");
    EXPECT_NE(f.call(gga, false, 2), "void");
}

TEST(RtkEntry, RefusesASettingThatIsNotAFiniteNumber)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // All fields are double, including those passed on as float, so that one type of member
    // pointer reaches any of them. NaN and the infinities survive the conversion to float.
    struct Settings {
        double X = 0, Y = 0, Z = 0, hi = 0, th = 0, adop = 0.5, tau = 10, Xini = 0, Yini = 0, Zini = 0;
    };
    struct Case {
        double Settings::*field;
        // Goes unchanged into the expected error text, so it has to match the engine's wording to
        // the letter.
        const char* name;
    } cases[] = {
        {&Settings::X, "X (base X)"},
        {&Settings::Y, "Y (base Y)"},
        {&Settings::Z, "Z (base Z)"},
        {&Settings::hi, "hi (base antenna height)"},
        {&Settings::th, "th (rover antenna height)"},
        {&Settings::adop, "goodADOP (ADOP threshold)"},
        {&Settings::tau, "tau (fixed solution time constant)"},
        {&Settings::Xini, "Xini (known point X)"},
        {&Settings::Yini, "Yini (known point Y)"},
        {&Settings::Zini, "Zini (known point Z)"},
    };
    // Same argument order as Feed::call, but with initype 1, the known-point start, and the
    // settings taken from the struct.
    auto call = [](Feed& f, const std::string& bytes, bool base, int mode, const Settings& s) {
        std::vector<char> b(bytes.begin(), bytes.end());
        return f.rtk.preprocess(b.data(), static_cast<int>(b.size()), base, mode, s.X, s.Y, s.Z,
                                static_cast<float>(s.hi), static_cast<float>(s.th), "",
                                static_cast<float>(s.adop), 5, 20, s.tau, false, 10, false, 3, 0, 1, s.Xini, s.Yini,
                                s.Zini);
    };
    for (const Case& c : cases) {
        for (double bad : {nan, inf, -inf}) {
            SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(bad));
            Feed f;
            Settings good, wrong;
            wrong.*c.field = bad;
            const std::string refused = "error: the setting " + std::string(c.name) + " is not a finite number\n\n";
            // Leaves base epoch 100 waiting. The rover epoch refused next would have paired with
            // it; sent again with good settings at the end, it makes pair 1, which shows that the
            // base epoch outlived both refusals.
            EXPECT_EQ(call(f, rtcmEpoch(100), true, 0, good), "void");
            EXPECT_EQ(call(f, rtcmEpoch(100), false, 0, wrong), refused);
            EXPECT_EQ(f.pairs(), 0) << "the refused chunk is not parsed";
            EXPECT_EQ(call(f, rtcmEpoch(100), true, 1, wrong), refused) << "in every mode";
            // The good settings stand; the refused call changed nothing.
            EXPECT_NE(call(f, rtcmEpoch(100), false, 0, good).find("waiting eph:1 s"), std::string::npos);
        }
    }
}

TEST(RtkEntry, CopiesAreFreshAndIndependent)
{
    // Held by pointer so that the source can be destroyed while the copy lives on.
    auto original = std::make_unique<Feed>();
    original->call(rtcmEpoch(100), true);
    original->call(rtcmEpoch(100), false);
    RTK copy(original->rtk);
    EXPECT_NE(copy.FLOAT, original->rtk.FLOAT);
    EXPECT_TRUE(copy.FLOAT->getGuiReport().empty()) << "nothing of the source is copied";
    // From here on the copy has to work with nothing but its own objects; a solution shared with
    // the source would show up in the calls below.
    original.reset();
    std::vector<char> b;
    const std::string e = rtcmEpoch(300);
    b.assign(e.begin(), e.end());
    // The same bytes serve as base and then as rover epoch of second 300, so the second call makes
    // the copy's first pair and a report.
    copy.preprocess(b.data(), static_cast<int>(b.size()), true, 0, 0, 0, 0, 0, 0, "", 0.5f, 5, 20, 10, false, 10, false,
                    3, 0, 0, 0, 0, 0);
    EXPECT_NE(copy.preprocess(b.data(), static_cast<int>(b.size()), false, 0, 0, 0, 0, 0, 0, "", 0.5f, 5, 20, 10, false,
                              10, false, 3, 0, 0, 0, 0, 0),
              "void");
    copy.killAllNativeThreads();
    EXPECT_EQ(copy.preprocess("file.obs", 0, 0, 0, 0, 0, "", 0, 0, 0, 0, false, 0, false, 0), "");
}
