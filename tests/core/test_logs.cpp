/*
 * Pins down the exact bytes that two log writers leave on disk, by writing records and reading the
 * files back. The fixtures give each test a new temporary folder. The ErrorLogger tests also make
 * it the working directory, because that log is found by a relative name, while the Logger tests
 * pass the folder to the constructor. Logger objects live in inner blocks, so their files are
 * closed before the final comparison; one check reads earlier, while the logger is still open, to
 * prove that text is flushed.
 */
#include "core/ErrorLogger.h"
#include "core/Logger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using VANDREL::ErrorLogger;
using VANDREL::Logger;

namespace {

// Binary mode keeps line ends and zero bytes as stored. A file that cannot be opened gives an
// empty string rather than an error.
std::string slurp(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// A final line end adds no empty element: "a\nb" and "a\nb\n" both give two lines.
std::vector<std::string> lines(const std::string& s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// Each test gets a fresh folder of its own.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("vand_logs_" + std::to_string(rd()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

// error.log lives in the working directory: run these in a temporary one.
class ErrorLogTest : public TempDir {
protected:
    void SetUp() override
    {
        // The base class must run first, since it creates the folder that is entered next.
        TempDir::SetUp();
        old = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override
    {
        // Leave the folder before the base class deletes it; otherwise the process would keep a
        // working directory that no longer exists, and some platforms refuse the removal.
        fs::current_path(old);
        TempDir::TearDown();
    }
    fs::path old;
};

} // namespace

TEST_F(ErrorLogTest, AppendsOneLinePerCallInCallOrder)
{
    ErrorLogger log;
    log.write("WinSerialPort", 55, "ERR: ReadFile function returned 0");
    log.write("Ziduvid", 1234, "");
    log.write("Ziduvid", 7, "bad checksum in @@Bf");
    EXPECT_EQ(slurp("error.log"),
              "error at: WinSerialPort line: 55 ERR: ReadFile function returned 0\n"
              "error at: Ziduvid line: 1234 \n"
              "error at: Ziduvid line: 7 bad checksum in @@Bf\n");
}

TEST_F(ErrorLogTest, RecreatesDeletedLogAndKeepsEarlierText)
{
    {
        // The block closes the stream, so the old text is on disk before the logger appends to it.
        std::ofstream pre("error.log");
        pre << "older record\n";
    }
    ErrorLogger log;
    log.write("A", 1, "first");
    EXPECT_EQ(slurp("error.log"), "older record\nerror at: A line: 1 first\n");
    // The name must be opened again after this. On POSIX, a logger holding the file open would go
    // on writing to the removed file, and the second record would never appear here.
    fs::remove("error.log");
    log.write("B", -2, "second");
    EXPECT_EQ(slurp("error.log"), "error at: B line: -2 second\n");
}

TEST_F(ErrorLogTest, UnwritableLogLosesRecordQuietly)
{
    // Quietly: no exception, not a character on stdout or stderr, nothing
    // written elsewhere instead, and the next record after the obstacle has
    // gone is written as usual (the failure leaves no state behind).
    fs::create_directory("error.log"); // a folder where the file should be
    ErrorLogger log;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(log.write("A", 1, "lost"));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
    EXPECT_TRUE(fs::is_directory("error.log"));
    EXPECT_TRUE(fs::is_empty("error.log"));
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator("."))
        entries.push_back(e.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{"error.log"});

    fs::remove("error.log");
    log.write("B", 2, "kept");
    EXPECT_EQ(slurp("error.log"), "error at: B line: 2 kept\n");
}

TEST_F(ErrorLogTest, RecordsFromManyThreadsNeverInterleave)
{
    // Records longer than the stdio buffer leave in more than one write, so
    // without the lock they tear; each line must come back whole and in order.
    constexpr int kThreads = 8, kRecords = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            // Each thread has its own logger, so a lock held per object would not keep the records
            // apart.
            ErrorLogger log;
            // Length and letter differ by thread, from 9000 times 'a' to 11100 times 'h', so a
            // piece of a foreign record shows up in the comparison.
            const std::string body(9000 + 300 * t, static_cast<char>('a' + t));
            for (int i = 0; i < kRecords; ++i)
                log.write("thread" + std::to_string(t), i, body);
        });
    for (auto& th : threads)
        th.join();
    const auto all = lines(slurp("error.log"));
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kThreads * kRecords));
    // Next record number expected from each thread, starting at 0. Threads may take turns in any
    // order; only the order within one thread is fixed.
    std::map<int, int> nextLine;
    for (const std::string& l : all) {
        const std::string head = "error at: thread";
        ASSERT_EQ(l.compare(0, head.size(), head), 0) << l.substr(0, 40);
        const int t = l[head.size()] - '0';
        ASSERT_TRUE(t >= 0 && t < kThreads);
        const std::string want = "error at: thread" + std::to_string(t) + " line: " +
                                 std::to_string(nextLine[t]) + " " +
                                 std::string(9000 + 300 * t, static_cast<char>('a' + t));
        ASSERT_EQ(l, want) << "record of thread " << t << " torn or out of order";
        ++nextLine[t];
    }
}

TEST_F(TempDir, LoggerOpensTextAndBinaryPairAndEmptiesOldFiles)
{
    {
        std::ofstream old(dir / "run.txt");
        old << "stale contents\n";
    }
    {
        Logger log(dir.string(), "run.txt");
        std::stringstream ss;
        ss << "float " << 1.5;
        log.writeTxt(ss);
        log.writeTxt(std::string("second"));
        // Text writes are flushed at once.
        EXPECT_EQ(slurp(dir / "run.txt"), "float 1.5\nsecond\n");
        // A zero byte, both line-end characters and 0xFF would expose text-mode translation or a
        // stop at the first zero. The call with length 0 must add nothing.
        char bytes[] = {0x00, 0x0A, static_cast<char>(0xFF), 0x0D};
        log.writeBin(bytes, 4);
        log.writeBin(bytes, 0);
    }
    // The length is given because the literal begins with a zero byte and would otherwise make an
    // empty string.
    EXPECT_EQ(slurp(dir / "binrun.txt"), std::string("\x00\x0A\xFF\x0D", 4));
}

TEST_F(TempDir, TimeStampedRecordsStartWithLineEnd)
{
    {
        Logger log(dir.string(), "t.txt");
        log.writeTTxt("a");
        log.writeTTxt("b");
    }
    const std::string s = slurp(dir / "t.txt");
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s[0], '\n');
    EXPECT_NE(s.back(), '\n');
    const auto l = lines(s.substr(1));
    ASSERT_EQ(l.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // "<seconds with six decimals>:<text>"
        const std::size_t colon = l[i].find(':');
        ASSERT_NE(colon, std::string::npos);
        const std::string stamp = l[i].substr(0, colon);
        const std::size_t dot = stamp.find('.');
        ASSERT_NE(dot, std::string::npos) << stamp;
        // For a stamp such as "12.345678" the size is 9 and the dot is at 2, which leaves 9 - 2 -
        // 1 = 6 decimals.
        EXPECT_EQ(stamp.size() - dot - 1, 6u) << stamp;
        EXPECT_EQ(l[i].substr(colon + 1), i == 0 ? "a" : "b");
    }
}

TEST_F(TempDir, LoggerInMissingFolderOrCopiedWritesNothing)
{
    const fs::path missing = dir / "logs";
    {
        Logger log(missing.string(), "run.txt");
        log.writeTxt(std::string("x"));
        log.writeTTxt("y");
        char b[] = {1};
        log.writeBin(b, 1);
    }
    EXPECT_FALSE(fs::exists(missing));
    {
        Logger src(dir.string(), "src.txt");
        // The copy is made while the source is open: its text must not reach the file, and the
        // source must still be able to write.
        Logger copy(src);
        copy.writeTxt(std::string("from the copy"));
        Logger none;
        none.writeTxt(std::string("nothing"));
        src.writeTxt(std::string("from the source"));
    }
    EXPECT_EQ(slurp(dir / "src.txt"), "from the source\n");
}
