// Writes the chunks a host hands to RTK::preprocess into a feed file that
// rtk_replay plays back: the real base and rover pair of the sample data
// (the base as RTCM 3 1006 + 1004, the rover as the maker's receiver stream,
// one chunk per receiver epoch, in time order) or a simulated pair of some
// hours at 1 Hz (one chunk per epoch of each receiver).
//
//   rtk_pair_feed real <out>
//   rtk_pair_feed sim <hours> <out>
//
// A feed file is a run of records: one byte (1 base, 0 rover), the chunk's
// length as 4 bytes little-endian, the chunk.
#include "PairFeed.h"
#include "RinexToStreams.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

void record(std::ofstream& out, bool base, const std::string& bytes)
{
    const auto n = static_cast<unsigned>(bytes.size());
    const char head[5] = {static_cast<char>(base ? 1 : 0), static_cast<char>(n & 0xff),
                          static_cast<char>((n >> 8) & 0xff), static_cast<char>((n >> 16) & 0xff),
                          static_cast<char>((n >> 24) & 0xff)};
    out.write(head, sizeof head);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The pair in time order; each base piece carries the first byte of the next
// frame, as a continuous RTCM stream does.
bool writeReal(std::ofstream& out)
{
    const auto base = rinexstreams::readObs(vandtest::dataPath("rtk/base_20181004.obs"));
    const auto rover = rinexstreams::readObs(vandtest::dataPath("rtk/rover_20181004.obs"));
    zidsim::NavFile nav;
    if (!base.ok || !rover.ok || !nav.load(vandtest::dataPath("rtk/rover_20181004.nav")))
        return false;
    const auto baseTimed = rinexstreams::baseAsRtcm(base, base.approx);
    std::vector<std::string> baseChunks;
    for (const auto& c : baseTimed)
        baseChunks.push_back(c.bytes);
    const auto roverChunks = rinexstreams::roverAsMakerStream(rover, nav);
    std::size_t b = 0, r = 0;
    while (b < baseChunks.size() || r < roverChunks.size()) {
        const bool takeBase =
            b < baseChunks.size() && (r >= roverChunks.size() || baseTimed[b].tow <= roverChunks[r].tow);
        if (takeBase)
            record(out, true, vandtest::completingPiece(baseChunks, b++));
        else
            record(out, false, roverChunks[r++].bytes);
    }
    return true;
}

bool writeSimulated(std::ofstream& out, int hours)
{
    zidsim::NavFile nav;
    if (!vandtest::loadSimulatorNav(nav))
        return false;
    rtksim::PairScenario sc;
    sc.epochs = 3600 * hours;
    sc.startTow = 345600.0;
    const rtksim::RtkPairSimulator sim(sc, nav);
    const std::vector<std::string> base = vandtest::baseChunks(sim);
    for (std::size_t k = 0; k < sim.epochCount(); ++k) {
        record(out, true, vandtest::completingPiece(base, k));
        record(out, false, sim.roverChunk(k));
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string kind = argc > 1 ? argv[1] : "";
    if (!((kind == "real" && argc == 3) || (kind == "sim" && argc == 4))) {
        std::fprintf(stderr, "usage: rtk_pair_feed real <out> | rtk_pair_feed sim <hours> <out>\n");
        return 2;
    }
    std::ofstream out(argv[argc - 1], std::ios::binary);
    const bool ok = kind == "real" ? writeReal(out) : writeSimulated(out, std::atoi(argv[2]));
    if (!ok) {
        std::fprintf(stderr, "rtk_pair_feed: sample data missing\n");
        return 1;
    }
    out.close();
    return out ? 0 : 1;
}
