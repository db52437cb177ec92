// Every stream decoder gives the same results whatever the chunk size the
// stream arrives in, chunks larger than the 2048-byte bound included.
#include "streams/NMEA.h"
#include "streams/Novatel.h"
#include "streams/RTCM.h"
#include "streams/Trimble.h"
#include "receivers/ziduvid/Ziduvid.h"

#include "DecoderFeed.h"
#include "ProcessRun.h"
#include "TestData.h"
#include "ZiduvidSimulator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What a decoder leaves after a whole stream: its texts, its satellites'
// histories (the last seven samples of each), its station values and its
// ephemeris list, plus the OR of the masks of all calls. Fed in chunks, the
// decoder is also compared, after the call that passes each 4096th byte, with
// a fresh decoder given the stream up to there in one call: the position
// decoders keep only their latest values, so a frame lost in the middle of
// the stream shows only there. A difference is added to the result.
using Feeder = std::function<std::string(const std::string& stream, std::size_t chunk)>;

// chunk must be greater than 0, or the loop would never advance. call feeds one buffer to a
// decoder and returns its mask; state turns a decoder into text. The decoders take a writable
// buffer, so each feed works on a copy in buf and the stream itself stays unchanged. Each
// checkpoint feeds the stream again from byte 0, so the work grows with the square of the stream
// length.
template <typename Decoder, typename Call, typename State>
std::string feedInChunks(const std::string& stream, std::size_t chunk, Call call, State state)
{
    constexpr std::size_t Checkpoint = 4096;
    Decoder d;
    unsigned mask = 0;
    std::string differences;
    std::vector<char> buf;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
        const std::size_t n = std::min(chunk, stream.size() - at);
        buf.assign(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + n));
        mask |= call(d, buf.data(), static_cast<int>(n));
        const std::size_t end = at + n;
        // The quotients differ when this chunk reaches or passes a multiple of 4096. With chunk 7,
        // the call that starts at byte 4095 ends at 4102, so 0 becomes 1 and both decoders are
        // compared on 4102 bytes. A chunk as long as the stream skips this, since that run is
        // itself the whole feed.
        if (chunk < stream.size() && end / Checkpoint != at / Checkpoint) {
            Decoder whole;
            buf.assign(stream.begin(), stream.begin() + static_cast<long>(end));
            call(whole, buf.data(), static_cast<int>(end));
            if (state(whole) != state(d))
                differences += "differs from a whole feed after byte " + std::to_string(end) + "\n";
        }
    }
    // The mask comes first because the test looks for "mask 0" at the start. A whole feed has no
    // difference lines, so a single one makes the two texts unequal.
    return "mask " + std::to_string(mask) + "\n" + differences + state(d);
}

// s must point to at least 32 satellites, printed as 1 to 32. The three Raw rows are indexed by
// the length of times, so they must be at least as long.
std::string satellites(const VANDREL::GPSSatellite* s)
{
    std::ostringstream o;
    // Seventeen significant digits tell any two different doubles apart, so even a change in the
    // last bit shows in the text.
    o.precision(17);
    for (int k = 0; k < 32; ++k) {
        o << k + 1 << (s[k].parsed ? " p" : " -") << " toc " << s[k].Clock.GetToc();
        for (std::size_t i = 0; i < s[k].times.size(); ++i)
            o << " [" << s[k].times[i] << " " << s[k].Raw[0][i] << " " << s[k].Raw[1][i] << " " << s[k].Raw[2][i] << "]";
        o << "\n";
    }
    return o.str();
}

// The list is printed in its stored order, so a missing, repeated or reordered ephemeris changes
// the text.
template <typename Vec>
std::string ephemerides(const Vec& v)
{
    std::ostringstream o;
    o.precision(17);
    for (const auto& e : v)
        o << e.GetPRN() << "/" << e.GetToc() << "/" << e.GetAf0() << " ";
    return o.str();
}

using vandtest::nmeaSentence;

std::string nmeaStream()
{
    // Error estimates only near the start, positions throughout: a lost chunk
    // anywhere changes the final text or the mask.
    std::string s = nmeaSentence("GNGST,000000,1,2,3,4,0.125,0.25,0.5");
    // The modulo keeps the minutes below 60 while the values vary with k. For k = 61 the time is
    // 000061, the latitude 4801.061, the longitude 01107.793, with 11 satellites and a height of
    // 561.1.
    for (int k = 0; k < 400; ++k) {
        char body[160];
        std::snprintf(body, sizeof body, "GPGGA,%06d,48%02d.%03d,N,011%02d.%03d,E,1,%02d,0.9,%d.%d,M,46.9,M,,", k,
                      k % 60, k % 997, (k * 7) % 60, (k * 13) % 997, 4 + k % 9, 500 + k, k % 10);
        s += nmeaSentence(body);
        s += nmeaSentence("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00");
    }
    return s;
}

std::string trimbleStream()
{
    std::string s;
    // Each pass builds one packet of 96 bytes: 4 bytes of head, 90 of data, the sum and the end
    // byte. With the stray bytes, 300 passes give 29100 bytes, well above the 8192 the test asks
    // for.
    for (int k = 0; k < 300; ++k) {
        std::vector<unsigned char> d(90, 0);
        d[0] = (k % 5 == 4) ? 2 : 1;
        const double lat = 0.25 + k * 1e-6, lon = -0.125 - k * 1e-6, h = 100.0 + k;
        const double vals[3] = {lat, lon, h};
        for (int f = 0; f < 3; ++f) {
            std::uint64_t u;
            std::memcpy(&u, &vals[f], 8);
            // Shifting by 56 first puts the most significant byte at the lowest offset, whatever
            // the byte order of the host. The three doubles land at offsets 4, 12 and 20.
            for (int b = 0; b < 8; ++b)
                d[4 + 8 * f + b] = static_cast<unsigned char>(u >> (56 - 8 * b));
        }
        d[80] = static_cast<unsigned char>(k % 4);
        d[81] = static_cast<unsigned char>(5 + k % 7);
        std::string p{'\x02', '\x20', '\x57', static_cast<char>(d.size())};
        p.append(d.begin(), d.end());
        unsigned sum = 0;
        // Index 1 leaves out the leading STX; the other three head bytes and the data are summed,
        // and the low 8 bits go into the packet.
        for (std::size_t i = 1; i < p.size(); ++i)
            sum += static_cast<unsigned char>(p[i]);
        p += static_cast<char>(sum & 0xFF);
        p += '\x03';
        // The extra 0, 1 or 2 bytes look like the first byte of a packet, so a decoder must not
        // settle on the first STX it meets.
        s += p + std::string(k % 3, '\x02'); // stray STX bytes between packets
    }
    return s;
}

// make fills the stream and returns true, or returns false with the reason in why. The makers that
// need a sample set why before they look for it, so it has a meaning only after false.
struct Stream {
    const char* name;
    std::function<bool(std::string&, std::string& why)> make;
    Feeder feeder;
};

} // namespace

TEST(DecoderChunking, SameResultsForEveryChunkSize)
{
    const Stream streams[] = {
        {"RTCM 3 (real stream, listing mode)",
         [](std::string& s, std::string& why) {
             why = "real data sample missing: rtcm3/testglo.rtcm3";
             if (!vandtest::dataPresent("rtcm3/testglo.rtcm3"))
                 return false;
             s = vandtest::readFile(vandtest::dataPath("rtcm3/testglo.rtcm3"));
             return true;
         },
         [](const std::string& s, std::size_t c) {
             return feedInChunks<VANDREL::RTCM>(
                 s, c,
                 [](VANDREL::RTCM& d, char* b, int n) {
                     const unsigned char m = d.catchMessages(b, n, 1);
                     // Whatever drainDecoder reports is ORed with the mask of the first call, so
                     // both count in the result.
                     return m | vandtest::drainDecoder(d, m, 1, &VANDREL::RTCM::catchMessages);
                 },
                 [](VANDREL::RTCM& d) {
                     std::ostringstream o;
                     o.precision(17);
                     o << d.getBaseXYZ()[0] << " " << d.getBaseXYZ()[1] << " " << d.getBaseXYZ()[2] << " " << d.getAntht()
                       << "\n";
                     return d.getPaseText() + "\n" + o.str() + satellites(d.pGPSSVs) + ephemerides(d.getGPSsatVec());
                 });
         }},
        {"maker's receiver (simulated stream)",
         [](std::string& s, std::string& why) {
             why = "real data sample missing: rinex/brdc1820.10n";
             if (!vandtest::dataPresent("rinex/brdc1820.10n"))
                 return false;
             zidsim::NavFile nav;
             if (!nav.load(vandtest::dataPath("rinex/brdc1820.10n"))) {
                 // A sample that is present but cannot be loaded fails the test here, even where a
                 // missing one would just be noted.
                 ADD_FAILURE() << "cannot read " << vandtest::dataPath("rinex/brdc1820.10n");
                 return false;
             }
             zidsim::Scenario sc;
             sc.epochs = 40;
             sc.ephemerisRepeat = 10;
             zidsim::ZiduvidSimulator sim(sc, nav);
             s = sim.log();
             return true;
         },
         [](const std::string& s, std::size_t c) {
             return feedInChunks<VANDREL::Ziduvid>(
                 s, c,
                 [](VANDREL::Ziduvid& d, char* b, int n) {
                     const unsigned char m = d.catchMesages(b, n, 2);
                     return m | vandtest::drainDecoder(d, m, 2, &VANDREL::Ziduvid::catchMesages);
                 },
                 [](VANDREL::Ziduvid& d) {
                     return d.getPaseText() + "\n" + satellites(d.pGPSSVs) + ephemerides(d.getGPSsatVec());
                 });
         }},
        {"NMEA",
         [](std::string& s, std::string&) {
             s = nmeaStream();
             return true;
         },
         [](const std::string& s, std::size_t c) {
             return feedInChunks<VANDREL::NMEA>(
                 s, c, [](VANDREL::NMEA& d, char* b, int n) { return d.catchMesages(b, n, 2); },
                 [](VANDREL::NMEA& d) { return d.getPaseText(); });
         }},
        {"NovAtel (real log)",
         [](std::string& s, std::string& why) {
             why = "real data sample missing: novatel/oemv_200911218.gps";
             if (!vandtest::dataPresent("novatel/oemv_200911218.gps"))
                 return false;
             // 96 KiB hold at most 24 checkpoints, each feeding the stream again from its start,
             // so the cut bounds the length of the run.
             s = vandtest::readFile(vandtest::dataPath("novatel/oemv_200911218.gps")).substr(0, 96 * 1024);
             return true;
         },
         [](const std::string& s, std::size_t c) {
             return feedInChunks<VANDREL::Novatel>(
                 s, c, [](VANDREL::Novatel& d, char* b, int n) { return d.catchMesages(b, n, 2); },
                 [](VANDREL::Novatel& d) { return d.getPaseText(); });
         }},
        {"Trimble",
         [](std::string& s, std::string&) {
             s = trimbleStream();
             return true;
         },
         [](const std::string& s, std::size_t c) {
             return feedInChunks<VANDREL::Trimble>(
                 s, c, [](VANDREL::Trimble& d, char* b, int n) { return d.catchMesages(b, n, 2); },
                 [](VANDREL::Trimble& d) { return d.getPaseText(); });
         }},
    };
    // 7 does not divide 4096, so its boundaries drift through the frames; 2049 is one byte over
    // the bound, and 4096 ends each full chunk on a checkpoint.
    const std::size_t chunks[] = {1, 7, 512, 2049, 4096};
    // NMEA and Trimble are built here, so the test always runs; a stream
    // from a missing sample is left out with a note, or fails the test when
    // the data are required.
    for (const Stream& st : streams) {
        std::string stream, why;
        if (!st.make(stream, why)) {
            if (vandtest::dataRequired())
                ADD_FAILURE() << st.name << ": " << why << " (VAND_REQUIRE_DATA=1)";
            else
                std::printf("left out %s: %s\n", st.name, why.c_str());
            continue;
        }
        // This also keeps chunk < stream.size() true in feedInChunks for all sizes above, without
        // which the checkpoints would be skipped. A failure here ends the whole test, later
        // streams included.
        ASSERT_GT(stream.size(), 8192u) << st.name << ": the stream must be longer than the largest chunk";
        const std::string whole = st.feeder(stream, stream.size());
        // rfind with position 0 looks at the start of the text alone and gives 0 on a match.
        // Without this check a decoder that ignores its input would pass, since its texts would
        // all agree.
        EXPECT_NE(whole.rfind("mask 0\n", 0), 0u) << st.name << " decoded nothing";
        for (std::size_t c : chunks)
            EXPECT_EQ(st.feeder(stream, c), whole) << st.name << " in chunks of " << c << " bytes";
    }
}
