// Decoding throughput of the five stream decoders, in bytes per second of
// stream, fed in chunks of a typical serial read (512 bytes) and of 4096.
#include "streams/NMEA.h"
#include "streams/Novatel.h"
#include "streams/RTCM.h"
#include "streams/Trimble.h"
#include "receivers/ziduvid/Ziduvid.h"

#include "DecoderFeed.h"
#include "ProcessRun.h"
#include "TestData.h"
#include "ZiduvidSimulator.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds 2000 rounds of three sentences. Only the GGA body changes from round to round; the GST
// and GSV bodies are constant.
std::string nmeaStream()
{
    std::string s;
    auto add = [&](const std::string& body) { s += vandtest::nmeaSentence(body); };
    for (int k = 0; k < 2000; ++k) {
        char body[160];
        // The remainders keep the minutes below 60 and the fractions within three digits. For k =
        // 61 the time field is 000061, the latitude 4801.061 and the longitude 01107.793.
        std::snprintf(body, sizeof body, "GPGGA,%06d,48%02d.%03d,N,011%02d.%03d,E,1,08,0.9,545.4,M,46.9,M,,", k, k % 60,
                      k % 997, (k * 7) % 60, (k * 13) % 997);
        add(body);
        add("GPGST,024603.00,3.2,6.6,4.7,47.3,5.8,5.6,22.0");
        add("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00");
    }
    return s;
}

std::string trimbleStream()
{
    std::string s;
    for (int k = 0; k < 3000; ++k) {
        // The four header bytes end with the data length, 90, which must match the size of d
        // below. With checksum and end byte a packet takes 96 bytes.
        std::string p{'\x02', '\x20', '\x57', static_cast<char>(90)};
        std::string d(90, '\0');
        d[0] = 1;
        double lat = 0.25 + k * 1e-7;
        std::uint64_t u;
        // Copying the bits into an integer lets the shifts below write the double with its most
        // significant byte first, into d[4] to d[11], whatever the byte order of the host.
        std::memcpy(&u, &lat, 8);
        for (int b = 0; b < 8; ++b)
            d[4 + b] = static_cast<char>(u >> (56 - 8 * b));
        p += d;
        unsigned sum = 0;
        // The sum starts at index 1, so the leading 0x02 is left out, and it is taken before the
        // checksum and the closing 0x03 are appended. Only its low eight bits are sent.
        for (std::size_t i = 1; i < p.size(); ++i)
            sum += static_cast<unsigned char>(p[i]);
        p += static_cast<char>(sum & 0xFF);
        p += '\x03';
        s += p;
    }
    return s;
}

std::string fileOrEmpty(const char* rel)
{
    return vandtest::dataPresent(rel) ? vandtest::readFile(vandtest::dataPath(rel)) : std::string();
}

std::string ziduvidStream()
{
    if (!vandtest::dataPresent("rinex/brdc1820.10n"))
        return {};
    zidsim::NavFile nav;
    if (!nav.load(vandtest::dataPath("rinex/brdc1820.10n")))
        return {};
    zidsim::Scenario sc;
    sc.epochs = 300;
    return zidsim::ZiduvidSimulator(sc, nav).log();
}

// The decoder is created anew per iteration, so no state carries over from the end of the stream
// to its start. The call adapter hides the differing decoder interfaces and returns a message
// mask; the masks are ORed together and kept alive so that the work is not optimised away.
template <typename Decoder, typename Call>
void run(benchmark::State& state, const std::string& stream, Call call)
{
    if (stream.empty()) {
        state.SkipWithError("stream sample missing");
        return;
    }
    const std::size_t chunk = static_cast<std::size_t>(state.range(0));
    std::vector<char> buf(stream.begin(), stream.end());
    for (auto _ : state) {
        Decoder d;
        unsigned mask = 0;
        // The last chunk may be shorter: 1000 bytes at a chunk size of 512 are fed as 512 and 488.
        for (std::size_t at = 0; at < buf.size(); at += chunk)
            mask |= call(d, buf.data() + at, static_cast<int>(std::min(chunk, buf.size() - at)));
        benchmark::DoNotOptimize(mask);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(buf.size()));
}

void BM_RTCM(benchmark::State& state)
{
    // Static, so the file is read once, before the timed loop, and reused when the library calls
    // the function again.
    static const std::string s = fileOrEmpty("rtcm3/testglo.rtcm3");
    run<VANDREL::RTCM>(state, s, [](VANDREL::RTCM& d, char* b, int n) {
        // Every epoch of the chunk: the decoder stops behind each 1004.
        unsigned char all = 0, m = d.catchMessages(b, n, 1);
        // A null buffer of length 0 adds no bytes and continues with what the decoder already
        // holds. The mask that ends the loop is still ORed into the result, because the increment
        // runs before the test.
        for (all = m; m & 1; all |= m)
            m = d.catchMessages(nullptr, 0, 1);
        return all;
    });
}

void BM_Ziduvid(benchmark::State& state)
{
    static const std::string s = ziduvidStream();
    run<VANDREL::Ziduvid>(state, s, [](VANDREL::Ziduvid& d, char* b, int n) {
        // Every epoch of the chunk: the decoder stops behind each "MACM".
        unsigned char all = 0, m = d.catchMesages(b, n, 2);
        for (all = m; m & 1; all |= m)
            m = d.catchMesages(nullptr, 0, 2);
        return all;
    });
}

void BM_NMEA(benchmark::State& state)
{
    static const std::string s = nmeaStream();
    // One call per chunk, without the draining loop that the RTCM and Ziduvid cases need.
    run<VANDREL::NMEA>(state, s, [](VANDREL::NMEA& d, char* b, int n) { return d.catchMesages(b, n, 2); });
}

void BM_Novatel(benchmark::State& state)
{
    static const std::string s = fileOrEmpty("novatel/oemv_200911218.gps");
    run<VANDREL::Novatel>(state, s, [](VANDREL::Novatel& d, char* b, int n) { return d.catchMesages(b, n, 2); });
}

void BM_Trimble(benchmark::State& state)
{
    static const std::string s = trimbleStream();
    run<VANDREL::Trimble>(state, s, [](VANDREL::Trimble& d, char* b, int n) { return d.catchMesages(b, n, 2); });
}

} // namespace

BENCHMARK(BM_RTCM)->Arg(512)->Arg(4096);
BENCHMARK(BM_Ziduvid)->Arg(512)->Arg(4096);
BENCHMARK(BM_NMEA)->Arg(512)->Arg(4096);
BENCHMARK(BM_Novatel)->Arg(512)->Arg(4096);
BENCHMARK(BM_Trimble)->Arg(512)->Arg(4096);
