// Plays a feed file of rtk_pair_feed to one RTK engine, call by call, as a
// host does, with the settings of a static survey on the real pair ("real")
// or those of the engine benchmark on a simulated pair ("sim").
//
//   rtk_replay time <feed> real|sim [runs]
//       the engine's time per reported pair, in all and in the fixed state
//       (the pairs after the fixed solution took its set over), and the
//       per-call latency in the fixed state; the best of `runs` runs
//       (default 5) for the sums, the latencies of the last run.
//   rtk_replay dump <feed> real|sim <out>
//       for every call: the report preprocess returned, whole, and a
//       checksum of every member of the engine, of both solutions, of their
//       equation makers and of the matched pair's epochs and their
//       satellites. Two builds that write the same dump returned the same
//       reports and left the same values after every call.
//
// Built with the library beside it, and compiled against an older tree's
// headers by bench/compare_engine_reports.sh, so it only uses members that
// both have. The dump reads the engine's private members: for that alone
// the access keywords are opened up before the library's headers.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The standard headers are included ahead of these two macros so that their include guards keep
// them out when the library's headers ask for them again. The macros are withdrawn straight after
// RTK.h, so the code below is compiled with the normal keywords.
#define private public
#define protected public
#include "rtk/RTK.h"
#undef private
#undef protected

namespace {

// One call's worth of input: which receiver the chunk belongs to and its bytes, kept as a mutable
// buffer because call() hands a plain char pointer to the engine.
struct Record {
    bool base;
    std::vector<char> bytes;
};

// Reads the whole file into memory and cuts it into records. A file that cannot be opened gives an
// empty vector, which main reports. A record cut short at the end of the file is dropped, and the
// complete ones before it are kept.
std::vector<Record> readFeed(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Record> feed;
    for (std::size_t i = 0; i + 5 <= all.size();) {
        // The step through unsigned char stops bytes of 0x80 and above from being sign-extended
        // and setting the upper bits of the length. A length of 300 is stored as 2C 01 00 00 and
        // comes back as 44 + (1 << 8).
        const auto u = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(all[k])); };
        const std::uint32_t n = u(i + 1) | u(i + 2) << 8 | u(i + 3) << 16 | u(i + 4) << 24;
        // The payload must fit as well as the 5-byte head: with n = 300 the record needs 305 bytes
        // from i on.
        if (i + 5 + n > all.size())
            break;
        feed.push_back({all[i] != 0, std::vector<char>(all.begin() + static_cast<long>(i + 5),
                                                       all.begin() + static_cast<long>(i + 5 + n))});
        i += 5 + n;
    }
    return feed;
}

// Hands one record to the engine with arguments that stay the same for the whole replay. The two
// settings differ in three values only: 1.0f, 100 and 15 for the real pair against 0.5f, 5 and 10
// for the simulated one. The chunk goes over in place, so no copy of it is made here inside the
// span that timedRun measures.
std::string call(VANDREL::RTK& rtk, Record& r, bool real)
{
    char* data = r.bytes.data();
    const int len = static_cast<int>(r.bytes.size());
    if (real)
        return rtk.preprocess(data, len, r.base, 0, 0, 0, 0, 0.0f, 0.0f, "", 1.0f, 100, 20, 10.0, false, 15, false,
                              3, 0, 0, 0, 0, 0);
    return rtk.preprocess(data, len, r.base, 0, 0, 0, 0, 0, 0, "", 0.5f, 5, 20, 10.0, false, 10, false, 3, 0, 0, 0,
                          0, 0);
}

// ---- checksums of members --------------------------------------------------

struct Sum {
    std::uint64_t h = 1469598103934665603ull;
    // Each byte is xored in and the state then multiplied by the 64-bit FNV prime, wrapping modulo
    // 2^64, so the result depends on the order of the bytes. Reordering a chain of << below
    // therefore changes the checksums, and dumps written before and after such an edit no longer
    // compare.
    void bytes(const void* p, std::size_t n)
    {
        const auto* c = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i)
            h = (h ^ c[i]) * 1099511628211ull;
    }
    // Hashes the object's bytes as they lie in memory, so 0.0 and -0.0 count as different. A raw
    // pointer would also pass the assertion and would add its address, not what it points at.
    // Strings, vectors and matrices are taken by the overloads below.
    template <typename T> Sum& operator<<(const T& v)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        bytes(&v, sizeof v);
        return *this;
    }
    // The length goes in before the characters. Without it, "ab" followed by "c" would feed the
    // same bytes as "a" followed by "bc".
    Sum& operator<<(const std::string& s)
    {
        *this << s.size();
        bytes(s.data(), s.size());
        return *this;
    }
    template <typename T> Sum& operator<<(const std::vector<T>& v)
    {
        *this << v.size();
        // Elements go through << one by one, so each picks its own overload and a vector of
        // strings or of vectors works too.
        for (const T& x : v)
            *this << x;
        return *this;
    }
    Sum& operator<<(const VANDREL::Vector<double>& v)
    {
        *this << static_cast<long>(v.size());
        bytes(v.data(), sizeof(double) * static_cast<std::size_t>(v.size()));
        return *this;
    }
    Sum& operator<<(const VANDREL::Vector<float>& v)
    {
        *this << static_cast<long>(v.size());
        bytes(v.data(), sizeof(float) * static_cast<std::size_t>(v.size()));
        return *this;
    }
    // Both dimensions are hashed, not just the element count, so a 2x3 and a 3x2 matrix holding
    // the same six values differ.
    Sum& operator<<(const VANDREL::Matrix<double>& m)
    {
        *this << static_cast<long>(m.rows()) << static_cast<long>(m.cols());
        bytes(m.data(), sizeof(double) * static_cast<std::size_t>(m.size()));
        return *this;
    }
};

// Zero-padded to 16 hex digits, so each checksum has the same width; with the leading space and
// the terminator that takes 18 of the 40 bytes.
void line(std::ostream& out, const char* name, const Sum& s)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, " %016llx", static_cast<unsigned long long>(s.h));
    out << name << buf << "\n";
}

// Covers 32 consecutive entries in index order, so the pointer must lead to an array of at least
// that many.
Sum satellites(const VANDREL::GPSSatellite* sats)
{
    Sum s;
    for (int i = 0; i < 32; ++i) {
        const VANDREL::GPSSatellite& g = sats[i];
        s << g.X << g.Y << g.Z << g.corTime << g.Xrotated << g.Yrotated << g.Zrotated << g.azimuth << g.elevation
          << g.distance << g.corTropo << g.C1 << g.L1 << g.L1corr << g.S1 << g.rho << g.rhoFromFixedPosition
          << g.parsed << g.LLI << g.laseLLI << g.LTI << g.times << g.RawIntp << g.dt << g.err << g.sequential
          << g.mynumber << g.rxtow << g.snrvec << g.elevec << g.NormalSNR << g.pcvec << g.elvec << g.pccorr
          << g.allgood;
        for (const auto& r : g.Raw)
            s << r;
    }
    return s;
}

// The clock and orbit vectors enter by their length alone: a change to their contents that keeps
// the length does not show in this checksum. The satellites are left to satellites().
Sum epoch(const VANDREL::Epoch& e)
{
    Sum s;
    s << e.RXweekNum << e.rxTow << e.rxTowIntp << e.GDOP << e.TDOP << e.PDOP << e.HDOP << e.VDOP << e.ant_H << e.ant_E
      << e.ant_N << e.MarkerName << e.AntType << e.rxPosXYZ << e.rxPosBLH << e.preciseBase << e.got1006 << e.rawtype
      << e.WhatHappened << e.Aow << e.prnsow << e.vectorOfClocks.size() << e.vectorOfOrbits.size();
    return s;
}

// Takes the part that the float and the fixed solution share through their common base, so that a
// difference there shows on a line of its own.
Sum solutionBase(const VANDREL::GNSSSolution& g)
{
    Sum s;
    s << g.size << g.ATANonAcc << g.ATbNonAcc << g.XiStation1 << g.XiStation2 << g.refSat << g.preprocessed
      << g.starttime << g.commsats << g.soltype << g.strerror << g.cyclesliprove << g.cycleslipbase << g.brpos
      << g.bsnrcutoff << g.rsnrcutoff << g.brtypes << g.logrep << g.guirep << g.epochCntr << g.ephwaitcnt;
    return s;
}

// Writes two lines, with ab apart from the rest under the suffix ".ab". ddpolys is represented by
// its size only.
void maker(std::ostream& out, const char* name, const VANDREL::GNSSEquationMaker& m)
{
    Sum s;
    s << m.maxAFVbigCube << m.X2afvBigCube << m.maxAFVsmallCube << m.X2afvSmallCube << m.starttime << m.commsats
      << m.errors << m.brtypes << m.polyfits << m.brpos << m.bsnrcutoff << m.rsnrcutoff << m.cyclesliprove
      << m.cycleslipbase << m.sats << m.maxcells << m.xycells << m.zcells << m.ddpolys.size();
    line(out, name, s);
    Sum ab;
    ab << m.ab;
    std::string n = std::string(name) + ".ab";
    line(out, n.c_str(), ab);
}

// Writes one line per group of members, in a fixed order, so that comparing two dumps points at
// the group that changed and not just at the call. Both solution pointers are dereferenced at
// once, so the engine must already own them.
void dumpMembers(std::ostream& out, VANDREL::RTK& rtk)
{
    const VANDREL::FloatSolution& f = *rtk.FLOAT;
    const VANDREL::FixedSolution& x = *rtk.FIXED;
    Sum engine;
    engine << rtk.reonitializenow << rtk.retval << rtk.lestretval << rtk.rawLen << rtk.rawbase << rtk.parseOrProcess;
    // Only the receiver times of the four stored epochs per receiver go into this line; their full
    // contents follow in the "histories" lines.
    for (int i = 0; i < 4; ++i)
        engine << rtk.baseEpochs[i].rxTow << rtk.roveEpochs[i].rxTow;
    line(out, "engine", engine);
    line(out, "finBase", epoch(rtk.finBaseEpoch));
    line(out, "finBase.sats", satellites(rtk.finBaseEpoch.pCurrentGPSSats));
    line(out, "finRove", epoch(rtk.finRoveEpoch));
    line(out, "finRove.sats", satellites(rtk.finRoveEpoch.pCurrentGPSSats));
    line(out, "base", epoch(rtk.baseEpoch));
    line(out, "base.sats", satellites(rtk.baseEpoch.pCurrentGPSSats));
    line(out, "rove", epoch(rtk.roveEpoch));
    line(out, "rove.sats", satellites(rtk.roveEpoch.pCurrentGPSSats));
    for (int i = 0; i < 4; ++i) {
        // Combines four finished checksums for one index, base and rover. The four lines carry the
        // same name and are told apart by their order.
        Sum h;
        h << epoch(rtk.baseEpochs[i]).h << satellites(rtk.baseEpochs[i].pCurrentGPSSats).h
          << epoch(rtk.roveEpochs[i]).h << satellites(rtk.roveEpochs[i].pCurrentGPSSats).h;
        line(out, "histories", h);
    }

    line(out, "float.base", solutionBase(f));
    Sum fs;
    fs << f.initialized << f.FXDAmbs << f.FXDprns << f.FXDAmbsTemp << f.FXDprnsTemp << f.preprocess
       << f.ambspassedover << f.ATA << f.ATb << f.prns << f.prnss << f.minEpochs << f.AMBINITIAL << f.dSol12 << f.ADOP
       << f.stage << f.criterion << f.strFltprns << f.strFltprngone << f.strFltprnpopup << f.strFltknptambs
       << f.strFltknptsol << f.strFltataatb << f.strFltcand << f.strFltmatch << f.strFltlambda;
    // The sizes come before the elements, so that an entry moving from one container to the next
    // cannot leave the byte sequence unchanged.
    fs << f.As.size() << f.bs.size() << f.iniposvec.size();
    for (const auto& a : f.As)
        fs << a;
    for (const auto& b : f.bs)
        fs << b;
    for (const auto& p : f.iniposvec)
        fs << p;
    line(out, "float", fs);
    maker(out, "float.DDEqs", f.DDEqs);

    line(out, "fixed.base", solutionBase(x));
    Sum xs;
    xs << x.needMoreAmbs << x.P << x.Q << x.R << x.K << x.ident << x.oldSol << x.dSol12 << x.AMBFixed << x.prnsFixed
       << x.mxmymz << x.soltypestr << x.X2 << x.wasfixed << x.strFxdprngone << x.strFxdprnpopup << x.strFxdambInfo
       << x.strFxdamb << x.strFxdambsByVec << x.strFxdHIcorrection << x.strFxdAllCombs << x.afvCheck << x.ambRef
       << x.setHanded << x.stepped;
    line(out, "fixed", xs);
    maker(out, "fixed.DDEqs", x.DDEqs);
}

// One engine lives through the whole feed, so each call's dump depends on all the calls before it,
// and the first differing call is the one to look at.
int dump(std::vector<Record>& feed, bool real, const char* outPath)
{
    std::ofstream out(outPath, std::ios::binary);
    auto rtk = std::make_unique<VANDREL::RTK>();
    for (std::size_t k = 0; k < feed.size(); ++k) {
        const std::string report = call(*rtk, feed[k], real);
        // The report's length is printed ahead of it because the report is written raw, whatever
        // line breaks it contains.
        out << "== call " << k << (feed[k].base ? " base " : " rover ") << feed[k].bytes.size() << " bytes, report "
            << report.size() << " bytes\n"
            << report << "\n";
        dumpMembers(out, *rtk);
    }
    return out ? 0 : 1;
}

// ---- timing ----------------------------------------------------------------

struct Run {
    // The sums cover each call, including those that report nothing, while the counts cover
    // reported pairs only. A base call of 40 us answering "void" and a rover call of 160 us with a
    // report give one pair at 200 us.
    double totalUs = 0.0, fixedUs = 0.0;
    long pairs = 0, fixedPairs = 0;
    std::vector<double> fixedLatency, latency;
};

// Starts from a new engine, built before the clock runs, so no run inherits the state of the one
// before.
Run timedRun(std::vector<Record>& feed, bool real)
{
    Run run;
    auto rtk = std::make_unique<VANDREL::RTK>();
    for (Record& r : feed) {
        // Read before the call: the call that brings the takeover about still counts as not fixed,
        // and only the later ones do.
        const bool fixed = rtk->FLOAT->initialized && rtk->FLOAT->ambspassedover;
        const auto t0 = std::chrono::steady_clock::now();
        const std::string out = call(*rtk, r, real);
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        run.totalUs += us;
        run.latency.push_back(us);
        if (fixed) {
            run.fixedUs += us;
            run.fixedLatency.push_back(us);
        }
        if (out != "void") {
            ++run.pairs;
            // The bool adds 0 or 1, so a report is counted as fixed by the state the engine was in
            // before the call.
            run.fixedPairs += fixed;
        }
    }
    return run;
}

// Takes its own copy, since sorting would otherwise reorder the caller's latencies. With 10
// values, q = 0.5 gives index 5, 0.99 gives 9, and 1.0 gives 10, which is clamped to 9, the
// maximum.
double quantile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(static_cast<double>(v.size()) * q))];
}

// The lowest total and the lowest fixed-state time are picked separately and may stem from
// different runs; each takes its own pair count along. With runs at zero or below, nothing is
// replayed and the figures print as zero.
int time(std::vector<Record>& feed, bool real, int runs)
{
    Run best;
    for (int i = 0; i < runs; ++i) {
        Run r = timedRun(feed, real);
        // The test for the first run is needed because best starts at 0.0, which no measured time
        // would undercut.
        if (i == 0 || r.totalUs < best.totalUs) {
            best.totalUs = r.totalUs;
            best.pairs = r.pairs;
        }
        if (i == 0 || r.fixedUs < best.fixedUs) {
            best.fixedUs = r.fixedUs;
            best.fixedPairs = r.fixedPairs;
        }
        // Replaced on each pass without comparison, so the latencies left at the end are those of
        // the last run.
        best.fixedLatency = std::move(r.fixedLatency);
        best.latency = std::move(r.latency);
    }
    std::printf("calls %zu pairs %ld fixed_pairs %ld\n", feed.size(), best.pairs, best.fixedPairs);
    std::printf("us_per_pair %.1f\n", best.pairs > 0 ? best.totalUs / static_cast<double>(best.pairs) : 0.0);
    std::printf("us_per_fixed_pair %.1f\n",
                best.fixedPairs > 0 ? best.fixedUs / static_cast<double>(best.fixedPairs) : 0.0);
    std::printf("fixed_call_us p50 %.1f p99 %.1f max %.1f\n", quantile(best.fixedLatency, 0.5),
                quantile(best.fixedLatency, 0.99), quantile(best.fixedLatency, 1.0));
    std::printf("call_us p50 %.1f p99 %.1f max %.1f\n", quantile(best.latency, 0.5), quantile(best.latency, 0.99),
                quantile(best.latency, 1.0));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    const std::string settings = argc > 3 ? argv[3] : "";
    // A valid settings word implies argc > 3, so argv[2] exists once this test is passed.
    if ((mode != "time" && mode != "dump") || (settings != "real" && settings != "sim") ||
        (mode == "dump" && argc != 5)) {
        std::fprintf(stderr, "usage: rtk_replay time <feed> real|sim [runs] | rtk_replay dump <feed> real|sim <out>\n");
        return 2;
    }
    std::vector<Record> feed = readFeed(argv[2]);
    if (feed.empty()) {
        std::fprintf(stderr, "rtk_replay: no records in %s\n", argv[2]);
        return 1;
    }
    const bool real = settings == "real";
    if (mode == "dump")
        return dump(feed, real, argv[4]);
    // A runs argument that is not a number becomes 0 through atoi, and time() then replays
    // nothing.
    return time(feed, real, argc > 4 ? std::atoi(argv[4]) : 5);
}
