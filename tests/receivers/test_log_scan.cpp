// The one-pass scan and block reading of the u-blox and SOH converters: the
// frames a scan pass takes for each message kind are those the stream
// search of catchMesage finds for that kind alone, the block reader offers
// every position across its refills, and a scan serves only the unchanged
// log it was made from.
#include "ProcessRun.h"
#include "TestData.h"
#include "UbxSohLogs.h"
#include "core/FileBlocks.h"
#include "receivers/Marconi.h"
#include "receivers/Ublox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

using namespace VANDREL;
using vandtest::Bytes;
namespace fs = std::filesystem;

namespace {

vandtest::SimObs obs(int prn, double pr)
{
    vandtest::SimObs o;
    o.prn = prn;
    o.pr = pr;
    o.phase = pr / 0.1902936727983649;
    o.doppler = -1200.5;
    o.cno = 44;
    return o;
}

// `frame` with `inside` appended to its payload (UBX) or data (SOH) and
// its checksum made good again: a frame hidden inside another one.
Bytes ubxWithInside(unsigned cls, unsigned id, Bytes payload, const Bytes& inside)
{
    vandtest::append(payload, inside);
    return vandtest::ubxFrame(cls, id, payload);
}

// The ApproxPositionXYZ record the stream search of getPos gives for `log`.
template <typename Converter>
std::string positionByStreamSearch(const std::string& log)
{
    Converter c;
    std::ifstream in(log, std::ios::binary);
    c.getPos(in);
    return c.ApproxPositionXYZ;
}

} // namespace

TEST(LogScan, UbloxPositionInsideAnotherFrameIsFoundAsTheStreamSearchFindsIt)
{
    // A NAV-SOL carried inside an RXM-RAW's payload: the NAV-SOL search of
    // catchMesage does not know RXM-RAW frames and takes it first. The one
    // scan pass must take the same, not the later stand-alone NAV-SOL.
    const Bytes hidden = vandtest::ubxNavSol(3173447.25, 1871226.5, 4892843.75);
    Bytes raw = vandtest::ubxRxmRaw(1590, 345600.0, {obs(3, 21000000.0), obs(6, 22000000.0)});
    Bytes payload(raw.begin() + 6, raw.end() - 2);
    Bytes log = ubxWithInside(0x02, 0x10, payload, hidden);
    vandtest::append(log, vandtest::ubxNavSol(1000000.0, 2000000.0, 3000000.0));
    vandtest::append(log, vandtest::ubxRxmRaw(1590, 345601.0, {obs(3, 21000100.0)}));

    const auto r = vandtest::convertLog<Ublox>(log, "inside.ubx", "P", "0");
    ASSERT_TRUE(r.generated);
    const std::string expected = positionByStreamSearch<Ublox>((r.dir / "inside.ubx").string());
    EXPECT_NE(expected.find("3173447.2500  1871226.5000  4892843.7500"), std::string::npos) << expected;
    EXPECT_EQ(vandtest::headerLine(r.obs, "APPROX POSITION XYZ") + "\n", expected);
    EXPECT_EQ(vandtest::epochLines(r).size(), 2u) << "the outer RXM-RAW is an epoch as well";
    fs::remove_all(r.dir);
}

TEST(LogScan, SohPositionInsideAnotherFrameIsFoundAsTheStreamSearchFindsIt)
{
    const Bytes hidden = vandtest::sohPosition(1590, 345600.0, 3173447.25, 1871226.5, 4892843.75);
    Bytes meas = vandtest::sohMeasurements(345600.0, {obs(3, 21000000.0), obs(6, 22000000.0)});
    Bytes data(meas.begin() + 4, meas.end() - 2);
    vandtest::append(data, hidden);
    Bytes log = vandtest::sohFrame(23, data);
    vandtest::append(log, vandtest::sohPosition(1590, 345601.0, 1000000.0, 2000000.0, 3000000.0));
    vandtest::append(log, vandtest::sohMeasurements(345601.0, {obs(3, 21000100.0)}));

    const auto r = vandtest::convertLog<Marconi>(log, "inside.bin", "P", "0");
    ASSERT_TRUE(r.generated);
    const std::string expected = positionByStreamSearch<Marconi>((r.dir / "inside.bin").string());
    EXPECT_NE(expected.find("3173447.2500  1871226.5000  4892843.7500"), std::string::npos) << expected;
    EXPECT_EQ(vandtest::headerLine(r.obs, "APPROX POSITION XYZ") + "\n", expected);
    EXPECT_EQ(vandtest::epochLines(r).size(), 2u);
    fs::remove_all(r.dir);
}

TEST(LogScan, AScanServesOnlyTheUnchangedLog)
{
    // scanRawFile on one log, then the file replaced by another before the
    // RINEX files are written: the found flags describe the first, so
    // nothing is written. Scanned again, the RINEX files describe the log
    // as it is then.
    const fs::path dir = vandtest::makeTempDir("vand_log_scan");
    const std::string path = (dir / "site.ubx").string();
    Bytes first = vandtest::ubxNavSol(1000000.0, 2000000.0, 3000000.0);
    vandtest::append(first, vandtest::ubxRxmRaw(1590, 345600.0, {obs(3, 21000000.0)}));
    Bytes second = vandtest::ubxNavSol(3173447.25, 1871226.5, 4892843.75);
    for (int i = 0; i < 3; ++i)
        vandtest::append(second, vandtest::ubxRxmRaw(1590, 345700.0 + 5 * i, {obs(3, 21000000.0 + i)}));
    vandtest::writeFile(path, first);

    Ublox u;
    ASSERT_TRUE(u.scanRawFile(path));
    vandtest::writeFile(path, second);
    EXPECT_FALSE(u.generateRINEXfiles(path, "P", "0"));
    EXPECT_FALSE(fs::exists(dir / "site.10o"));
    ASSERT_TRUE(u.scanRawFile(path));
    ASSERT_TRUE(u.generateRINEXfiles(path, "P", "0"));
    const std::string text = vandtest::readText((dir / "site.10o").string());
    EXPECT_NE(vandtest::headerLine(text, "APPROX POSITION XYZ").find("3173447.2500"), std::string::npos);
    EXPECT_NE(vandtest::headerLine(text, "INTERVAL").find("5.000"), std::string::npos);
    EXPECT_NE(vandtest::headerLine(text, "TIME OF LAST OBS").find("     0     1   50.0000000"),
              std::string::npos)
        << vandtest::headerLine(text, "TIME OF LAST OBS");
    fs::remove_all(dir);
}

TEST(FileBlocks, OffersEveryLeadPositionAcrossRefills)
{
    // Small blocks force a refill every few dozen bytes; the positions and
    // bytes offered must be those of the file, with the lookahead present
    // wherever the file has it, whatever step the visitor takes.
    const fs::path dir = vandtest::makeTempDir("vand_file_blocks");
    const std::string path = (dir / "bytes.bin").string();
    std::mt19937 rng(3);
    Bytes bytes(5000);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(rng() % 4 == 0 ? 0xB5 : rng());
    vandtest::writeFile(path, bytes);

    struct Case {
        std::size_t lookahead, block, minimum, step;
    } cases[] = {{16, 40, 6, 1}, {16, 40, 6, 7}, {1, 3, 1, 1}, {100, 256, 6, 13}, {800, 1 << 20, 6, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("lookahead " + std::to_string(c.lookahead) + ", block " + std::to_string(c.block) + ", step "
                     + std::to_string(c.step));
        // What a plain walk over the bytes offers.
        std::vector<std::size_t> expected;
        for (std::size_t i = 0; i + c.minimum <= bytes.size();) {
            if (bytes[i] == 0xB5) {
                expected.push_back(i);
                i += c.step;
            } else {
                ++i;
            }
        }
        FileBlocks f(c.lookahead, c.block);
        ASSERT_TRUE(f.open(path));
        std::vector<std::size_t> seen;
        bool bytesRight = true;
        forEachLead(f, 0xB5, c.minimum, c.lookahead, [&](const unsigned char* p, std::size_t avail, std::uint64_t at) {
            seen.push_back(static_cast<std::size_t>(at));
            const std::size_t rest = bytes.size() - static_cast<std::size_t>(at);
            bytesRight = bytesRight && avail <= rest && avail >= std::min(rest, c.lookahead)
                         && std::equal(p, p + avail, bytes.begin() + static_cast<long>(at));
            return c.step;
        });
        EXPECT_EQ(seen, expected);
        EXPECT_TRUE(bytesRight);
    }
    FileBlocks missing(16);
    EXPECT_FALSE(missing.open((dir / "none.bin").string()));
    fs::remove_all(dir);
}
