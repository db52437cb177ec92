// WinSerialPort over pseudo-terminal pairs: naming, line set-up, exclusive
// open, byte order, read time-out, a vanishing peer, short writes, close and
// reopen, and the error texts and records.
#include "platform/PosixSerial.h"
#include "platform/WinSerialPort.h"

#include "PtyLine.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using VANDREL::PosixSerial;
using VANDREL::WinSerialPort;

// Checked at compile time, so a port that becomes copyable breaks the build instead of a test run.
// Two copies would hold one descriptor, and closing either would cut off the other.
static_assert(!std::is_copy_constructible_v<WinSerialPort>, "a port owns its device");
static_assert(!std::is_copy_assignable_v<WinSerialPort>, "a port owns its device");

namespace {

// Reads the file by its relative name, so the result depends on the working directory: callers
// first move into a folder of their own. Empty lines are skipped. The result is an empty string
// when there is no log yet, because the stream then fails to open and the loop does not run.
std::string lastErrorRecord()
{
    std::ifstream in("error.log");
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty())
            last = line;
    return last;
}

// Opens the log afresh at each call and returns its records oldest first, so index 0 is the start
// of an outage and index 1 its end in the tests that expect two. No log gives an empty vector.
std::vector<std::string> errorRecords()
{
    std::ifstream in("error.log");
    std::vector<std::string> records;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            records.push_back(line);
    return records;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The number in "after <seconds> s, <count> failed ..." of an outage's end record.
bool outageFigures(const std::string& record, double& seconds, unsigned long& count)
{
    // Searches from the back, so an earlier " after " in the record cannot be taken for the
    // figures. For " after 1.20 s, 3 failed reads" it sets 1.2 and 3. The test against npos must
    // come first, as it guards the pointer sum. sscanf counts conversions only, so what failed
    // (reads or writes) is for the caller to check.
    const auto at = record.rfind(" after ");
    return at != std::string::npos && std::sscanf(record.c_str() + at, " after %lf s, %lu failed", &seconds, &count) == 2;
}

// A log that does not exist counts as 0, which is how tests state that an action recorded nothing.
int errorRecordCount()
{
    std::ifstream in("error.log");
    std::string line;
    int n = 0;
    while (std::getline(in, line))
        if (!line.empty())
            ++n;
    return n;
}

// A temporary folder removed at the end of the test.
struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        // Must be a writable array, not a pointer to a literal: mkdtemp puts the unique name in
        // place of the X characters.
        char tmpl[] = "/tmp/vand_serial_XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempDir()
    {
        // The error_code form keeps the destructor from throwing when something cannot be removed.
        // Links inside the folder are removed as links, so the terminal devices they point to are
        // not touched.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// The tests of this program run side by side in one working directory; each
// one that reads "error.log" works in a folder of its own.
struct ScopedWorkDir {
    TempDir dir;
    // Taken while the old directory is still current: member initialisers run before the
    // constructor body, which then changes into the new folder.
    std::filesystem::path previous = std::filesystem::current_path();
    ScopedWorkDir() { std::filesystem::current_path(dir.path); }
    // Goes back before the members are destroyed. The body of a destructor runs first, so by the
    // time dir removes its folder the process no longer stands in it.
    ~ScopedWorkDir()
    {
        std::error_code ec;
        std::filesystem::current_path(previous, ec);
    }
};

// Gives each test a new pseudo-terminal pair and an empty error.log of its own. workDir is
// declared before pty, so the terminal is gone before the working directory changes back.
class SerialPortTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use slavePath
    // without checking it again.
    void SetUp() override { ASSERT_FALSE(pty.slavePath.empty()) << "no pseudo-terminal available"; }
    ScopedWorkDir workDir;
    vandtest::PtyLine pty;
};


// Sets a variable for the length of a scope, replacing any value it had. The end of the scope
// removes the variable and does not bring back an earlier value, so two of these for one name
// should not be nested.
struct ScopedEnv {
    std::string name;
    ScopedEnv(const std::string& n, const std::string& value) : name(n) { ::setenv(n.c_str(), value.c_str(), 1); }
    ~ScopedEnv() { ::unsetenv(name.c_str()); }
};

} // namespace

// ---------------------------------------------------------------------------
// Names

TEST(SerialPortNames, MapToDevices)
{
    TempDir dir;
    // The target need not exist, since a symbolic link is made without looking at it. The test
    // compares names only and opens no device.
    std::filesystem::create_symlink("/dev/pts/7", dir.path / "COM3");
    const std::string longName = "/dev/serial/by-id/usb-Maker_CW25_Receiver_0000000000000123-if00-port0";
    struct Case {
        bool withFolder;
        std::string name, expected;
        const char* why;
    };
    // COMn without a link maps to /dev/ttyS(n-1), so COM29 gives ttyS28. With a link the expected
    // result is the path of the link itself, not the terminal behind it. COM0 would give -1 by
    // that rule and is therefore treated like any other name under /dev.
    const Case cases[] = {
        {true, "COM3", (dir.path / "COM3").string(), "link in the port folder"},
        {true, "COM4", "/dev/ttyS3", "no link of that name: the standard device"},
        {false, "COM3", "/dev/ttyS2", "no port folder set"},
        {false, "COM1", "/dev/ttyS0", "first port"},
        {false, "COM29", "/dev/ttyS28", "two-digit port number"},
        {false, "com12", "/dev/ttyS11", "letter case does not matter"},
        {false, "/dev/pts/5", "/dev/pts/5", "a device path is used as it is"},
        {false, longName, longName, "a long device path needs no fixed buffer"},
        {false, "ttyUSB0", "/dev/ttyUSB0", "other names are devices under /dev"},
        {false, "COM0", "/dev/COM0", "COM0 is no COM port number"},
        {false, "COMX", "/dev/COMX", "COM without a number"},
    };
    for (const auto& c : cases) {
        if (c.withFolder) {
            // Lives for this one case only. The rows without a folder expect the variable to be
            // unset, so it must not outlast the branch.
            ScopedEnv env(PosixSerial::kPortFolderVariable, dir.path.string());
            EXPECT_EQ(PosixSerial::devicePath(c.name), c.expected) << c.why;
        } else {
            EXPECT_EQ(PosixSerial::devicePath(c.name), c.expected) << c.why;
        }
    }
}

TEST_F(SerialPortTest, OpensComNameThroughPortFolder)
{
    TempDir dir;
    // Without this link COM7 would stand for /dev/ttyS6, so the byte read at the end of the test
    // shows that the folder was used.
    std::filesystem::create_symlink(pty.slavePath, dir.path / "COM7");
    ScopedEnv env(PosixSerial::kPortFolderVariable, dir.path.string());
    WinSerialPort port;
    ASSERT_EQ(port.OpenItsSerialPort(9600, "COM7"), 1) << port.UARTstatus;
    EXPECT_TRUE(port.portOpen);
    // pn keeps the name as the caller gave it, not the path it was resolved to.
    EXPECT_EQ(port.pn, "COM7");
    ASSERT_TRUE(pty.send("A"));
    char c = 0;
    EXPECT_EQ(port.ReadCharFromSerialPort(&c), 1);
    EXPECT_EQ(c, 'A');
}

// ---------------------------------------------------------------------------
// Opening

TEST_F(SerialPortTest, SetsUpRawEightNoneOneAtTheGivenRate)
{
    struct Case {
        unsigned short baud;
        speed_t speed;
    };
    // The rate is passed as an unsigned short, which ends at 65535. 57600 fits; the next usual
    // rate, 115200, would not.
    const Case cases[] = {{300, B300}, {1200, B1200}, {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}};
    for (const auto& c : cases) {
        WinSerialPort port;
        ASSERT_EQ(port.OpenItsSerialPort(c.baud, pty.slavePath), 1) << c.baud << ": " << port.UARTstatus;
        termios tio{};
        // Asks the terminal itself through the port's descriptor, so the checks below see the
        // settings in force and not those the port meant to set.
        ASSERT_EQ(::tcgetattr(port.GetCommFileHandle(), &tio), 0);
        EXPECT_EQ(::cfgetospeed(&tio), c.speed) << c.baud;
        EXPECT_EQ(::cfgetispeed(&tio), c.speed) << c.baud;
        // CSIZE is a field of several bits, so it is masked and compared with CS8 as a whole. The
        // flags on the next line are single bits that must all be clear: no parity, one stop bit,
        // no RTS/CTS handshake.
        EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
        EXPECT_NE(tio.c_cflag & CLOCAL, 0u) << "modem lines ignored: no wait for carrier";
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << "raw: no line editing or echo";
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | ISTRIP), 0u) << "no XON/XOFF, bytes unchanged";
        EXPECT_EQ(tio.c_oflag & OPOST, 0u);
        // The next round opens the same terminal, and an open is refused while another port holds
        // it.
        EXPECT_EQ(port.CloseItsSerialPort(), 1);
    }
    EXPECT_EQ(errorRecordCount(), 0);
}

TEST_F(SerialPortTest, RefusesUnusableOpens)
{
    const std::string regular = (std::filesystem::current_path() / "not_a_port.txt").string();
    std::ofstream(regular) << "plain file";
    struct Case {
        unsigned short baud;
        std::string name;
        std::string text;
        int line;
        std::string detail;  // what the record adds to the text
        const char* why;
    };
    // The rows stop at different stages of an open, told apart by the number in the record: 55
    // when the device cannot be opened, 63 when it opens but is no terminal, 108 when the rate is
    // not accepted. Only the first stage adds the device and the system's reason to the record.
    const Case cases[] = {
        {9600, "/dev/vand_no_such_port", "ERR: can't open /dev/vand_no_such_port try another port", 55,
         "; /dev/vand_no_such_port; No such file or directory", "no such device"},
        {9600, regular, "ERR: can't setup " + regular + " port", 63, "", "a file that is no terminal"},
        {0, pty.slavePath, "ERR: can't set " + pty.slavePath + " state", 108, "", "baud rate 0"},
        {12345, pty.slavePath, "ERR: can't set " + pty.slavePath + " state", 108, "", "rate the line cannot run"},
    };
    for (const auto& c : cases) {
        WinSerialPort port;
        // Planted so that the check of UARTstatus proves the failed open replaced the text.
        port.UARTstatus = "older text";
        EXPECT_EQ(port.OpenItsSerialPort(c.baud, c.name), 0) << c.why;
        EXPECT_FALSE(port.portOpen) << c.why;
        EXPECT_EQ(port.GetCommFileHandle(), -1) << c.why << ": a failed open keeps no descriptor";
        EXPECT_EQ(port.UARTstatus, c.text) << c.why;
        EXPECT_EQ(lastErrorRecord(),
                  "error at: WinSerialPort line: " + std::to_string(c.line) + " " + c.text + c.detail)
            << c.why;
    }
    // After all those failures the device is free for the next opener.
    WinSerialPort port;
    // Two of the rows failed after reaching this very terminal. Had either kept its hold on the
    // line, this open would be refused as busy.
    EXPECT_EQ(port.OpenItsSerialPort(9600, pty.slavePath), 1) << port.UARTstatus;
    // One record for each of the four refused opens and none for the one that succeeded.
    EXPECT_EQ(errorRecordCount(), 4);
}

TEST_F(SerialPortTest, SecondOpenerIsRefusedUntilTheFirstCloses)
{
    // Both ports live in one process, so the refusal has to work between two descriptors of the
    // same process, not just between programs.
    WinSerialPort first, second;
    ASSERT_EQ(first.OpenItsSerialPort(9600, pty.slavePath), 1) << first.UARTstatus;
    EXPECT_EQ(second.OpenItsSerialPort(9600, pty.slavePath), 0);
    EXPECT_FALSE(second.portOpen);
    EXPECT_EQ(second.UARTstatus, "ERR: can't open " + pty.slavePath + " try another port");
    ASSERT_EQ(first.CloseItsSerialPort(), 1);
    EXPECT_FALSE(first.portOpen);
    EXPECT_EQ(second.OpenItsSerialPort(9600, pty.slavePath), 1) << second.UARTstatus;
    EXPECT_TRUE(second.UARTstatus.empty()) << "an open starts with an empty text";
}

TEST_F(SerialPortTest, RefusedOpenIsRecordedWithTheDeviceAndTheSystemsReason)
{
    // The text keeps naming the port as the user chose it; the record adds
    // the device that name reached and why the system refused it. The
    // reasons are the C library's own texts for EBUSY, ENOENT and ENOTDIR.
    TempDir links;
    // A second line is needed because the cases cross over: pty is held under its COM name and
    // asked for by path, while this one is held by path and asked for by its COM name.
    vandtest::PtyLine other;
    ASSERT_FALSE(other.slavePath.empty());
    const std::string regular = (std::filesystem::current_path() / "plain.txt").string();
    std::ofstream(regular) << "plain file";
    std::filesystem::create_symlink(pty.slavePath, links.path / "COM3");
    // A dangling link: the name resolves to the link, but opening it finds no device. The record
    // expected for it therefore shows the link without an arrow to a target.
    std::filesystem::create_symlink("/dev/vand_gone_pts", links.path / "COM4");
    std::filesystem::create_symlink(other.slavePath, links.path / "COM8");
    ScopedEnv env(PosixSerial::kPortFolderVariable, links.path.string());
    const std::string com3 = (links.path / "COM3").string();
    const std::string com8 = (links.path / "COM8").string();
    WinSerialPort holder, holderByPath;
    ASSERT_EQ(holder.OpenItsSerialPort(9600, "COM3"), 1) << holder.UARTstatus;
    ASSERT_EQ(holderByPath.OpenItsSerialPort(9600, other.slavePath), 1) << holderByPath.UARTstatus;
    struct Case {
        std::string name, record;
        const char* why;
    };
    // The part the record adds has two forms. A name found through the port folder reads "name
    // (link -> device)", while a name that is already a path is given once. The system's reason
    // follows in both.
    const Case cases[] = {
        {"COM3", "; COM3 (" + com3 + " -> " + pty.slavePath + "); Device or resource busy",
         "held by another port under the same name"},
        {pty.slavePath, "; " + pty.slavePath + "; Device or resource busy", "held by another port under its COMn name"},
        {"COM8", "; COM8 (" + com8 + " -> " + other.slavePath + "); Device or resource busy",
         "held by another port under its device path"},
        {"COM4", "; COM4 (" + (links.path / "COM4").string() + "); No such file or directory",
         "a link to a device that has gone"},
        {regular + "/port", "; " + regular + "/port; Not a directory", "a path through a plain file"},
    };
    for (const auto& c : cases) {
        // Earlier cases leave their records in the same log, so the check is on the growth by one
        // and not on a fixed total.
        const int before = errorRecordCount();
        WinSerialPort port;
        EXPECT_EQ(port.OpenItsSerialPort(9600, c.name), 0) << c.why;
        EXPECT_FALSE(port.portOpen) << c.why;
        const std::string text = "ERR: can't open " + c.name + " try another port";
        EXPECT_EQ(port.UARTstatus, text) << c.why;
        EXPECT_EQ(errorRecordCount(), before + 1) << c.why;
        EXPECT_EQ(lastErrorRecord(), "error at: WinSerialPort line: 55 " + text + c.record) << c.why;
    }
    // The holder is untouched by the refused openers.
    ASSERT_TRUE(pty.send("A"));
    char c = 0;
    EXPECT_EQ(holder.ReadCharFromSerialPort(&c), 1);
    EXPECT_EQ(c, 'A');
}

TEST_F(SerialPortTest, CloseReopenAndCloseTwice)
{
    WinSerialPort port;
    EXPECT_EQ(port.CloseItsSerialPort(), 1) << "closing a port never opened is harmless";
    ASSERT_EQ(port.OpenItsSerialPort(19200, pty.slavePath), 1);
    ASSERT_EQ(port.CloseItsSerialPort(), 1);
    EXPECT_EQ(port.CloseItsSerialPort(), 1) << "closing a closed port is harmless";
    EXPECT_FALSE(port.portOpen);
    ASSERT_EQ(port.OpenItsSerialPort(19200, pty.slavePath), 1);
    // Opening again without a close releases the earlier descriptor first.
    ASSERT_EQ(port.OpenItsSerialPort(19200, pty.slavePath), 1) << port.UARTstatus;
    ASSERT_TRUE(pty.send("xy"));
    char c = 0;
    EXPECT_EQ(port.ReadCharFromSerialPort(&c), 1);
    EXPECT_EQ(c, 'x');
    // Neither the surplus closes nor the open on top of an open port counts as a failure.
    EXPECT_EQ(errorRecordCount(), 0);
}

// ---------------------------------------------------------------------------
// Reading and writing

TEST_F(SerialPortTest, ReadsEveryByteInOrder)
{
    WinSerialPort port;
    ASSERT_EQ(port.OpenItsSerialPort(57600, pty.slavePath), 1);
    std::string all;
    // Covers the bytes a terminal in line mode would act on or change, such as 0x04 (end of file),
    // 0x0D (carriage return) and 0x11 and 0x13 (XON and XOFF), as well as 0x00. Doubled below, the
    // data is 512 bytes long.
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    all += all;  // every byte value twice, line-control characters included
    ASSERT_TRUE(pty.send(all));
    std::string got;
    char c = 0;
    // Stops at the first result other than 1. A lost byte thus ends the loop through the read
    // time-out and shows up in the comparison, rather than hanging the test.
    while (got.size() < all.size() && port.ReadCharFromSerialPort(&c) == 1)
        got.push_back(c);
    EXPECT_EQ(got, all);
    EXPECT_FALSE(port.timeoutExpired);
}

TEST_F(SerialPortTest, WritesBlocksUnchanged)
{
    WinSerialPort port;
    ASSERT_EQ(port.OpenItsSerialPort(57600, pty.slavePath), 1);
    std::string frame;
    // Starts 0xD3, 0xF8, 0x1D: 211, 211 + 37 = 248, then 285 - 256 = 29. As 37 is odd, the first
    // 256 steps give every byte value once before the pattern repeats.
    for (int i = 0; i < 300; ++i)
        frame.push_back(static_cast<char>((i * 37 + 0xD3) & 0xFF));
    // Ends the block with bytes that output processing or flow control could alter or swallow: CR,
    // LF, XON and XOFF. That makes 304 bytes in all.
    frame += "\r\n\x11\x13";
    EXPECT_EQ(port.WriteCharsToSerialPort(frame.data(), static_cast<unsigned>(frame.size())), 1);
    EXPECT_EQ(pty.receive(frame.size()), frame);
}

TEST_F(SerialPortTest, ReadTimesOutAfterFiveSecondsWithoutData)
{
    WinSerialPort port;
    ASSERT_EQ(port.OpenItsSerialPort(9600, pty.slavePath), 1);
    char c = 0;
    // The steady clock is used because a change of the system time during the wait must not shift
    // the measured length.
    const auto start = std::chrono::steady_clock::now();
    // A read has three results: 1 for a byte, 2 for a time-out, 0 for a failure. Only the last one
    // is recorded in the log.
    EXPECT_EQ(port.ReadCharFromSerialPort(&c), 2);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(port.timeoutExpired);
    // The bounds leave a little room below five seconds for timer rounding and more above it for a
    // busy machine.
    EXPECT_GE(waited, 4.9);
    EXPECT_LT(waited, 7.0);
    EXPECT_EQ(errorRecordCount(), 0) << "a time-out is no failure";
    ASSERT_TRUE(pty.send("z"));
    EXPECT_EQ(port.ReadCharFromSerialPort(&c), 1);
    EXPECT_EQ(c, 'z');
    EXPECT_FALSE(port.timeoutExpired) << "the next byte clears the flag";
}

TEST_F(SerialPortTest, PeerVanishingMidReadIsAFailure)
{
    WinSerialPort port;
    ASSERT_EQ(port.OpenItsSerialPort(9600, pty.slavePath), 1);
    char c = 0;
    ASSERT_TRUE(pty.send("q"));
    ASSERT_EQ(port.ReadCharFromSerialPort(&c), 1);
    // The delay lets the main thread get into its read first, so the hang-up arrives while the
    // port is waiting. The byte sent before has already been read, so nothing is left to satisfy
    // the read.
    std::thread peer([this]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pty.closeMaster();
    });
    const auto start = std::chrono::steady_clock::now();
    const int result = port.ReadCharFromSerialPort(&c);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Joined before any check, so that pty is no longer in use by the other thread when the test
    // goes on.
    peer.join();
    EXPECT_EQ(result, 0);
    EXPECT_LT(waited, 4.0) << "the hang-up ends the read, not the time-out";
    EXPECT_FALSE(port.timeoutExpired) << "a failed read leaves the flag as it was";
    EXPECT_EQ(port.UARTstatus, "ERR: ReadFile function returned 0");
    const std::string record = lastErrorRecord();
    // rfind with position 0 can match only at the start, so this is a "begins with" test. The
    // remainder of the record holds the device and varying text and is checked apart.
    EXPECT_EQ(record.rfind("error at: WinSerialPort line: 174 ERR: ReadFile function returned 0; ", 0), 0u) << record;
    EXPECT_TRUE(contains(record, pty.slavePath)) << record;
    // Reads on the hung-up line go on failing at once; a flag left set by an
    // earlier time-out stays set.
    port.timeoutExpired = true;
    EXPECT_EQ(port.ReadCharFromSerialPort(&c), 0);
    EXPECT_TRUE(port.timeoutExpired) << "a failed read leaves the flag as it was";
    EXPECT_EQ(port.UARTstatus, "ERR: ReadFile function returned 0");
    EXPECT_EQ(errorRecordCount(), 1) << "one outage, one record while it lasts";
    EXPECT_EQ(port.CloseItsSerialPort(), 1);
}

TEST_F(SerialPortTest, ShortWriteIsAFailure)
{
    // Nobody reads the other end: the line's queue fills and the write gives
    // up after its time-out with bytes left over.
    WinSerialPort port;
    ASSERT_EQ(port.OpenItsSerialPort(9600, pty.slavePath), 1);
    // 4 x 1024 x 1024 = 4194304 bytes, far more than a pseudo-terminal queues, so the write cannot
    // complete without a reader.
    std::vector<char> big(4 * 1024 * 1024, 'r');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.WriteCharsToSerialPort(big.data(), static_cast<unsigned>(big.size())), 0);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(waited, 3.0);
    EXPECT_EQ(port.UARTstatus, "ERR: WriteCharsToSerialPort method returned 0");
    const std::string record = lastErrorRecord();
    EXPECT_EQ(record.rfind("error at: WinSerialPort line: 204 ERR: WriteCharsToSerialPort method returned 0; ", 0), 0u)
        << record;
    EXPECT_TRUE(contains(record, pty.slavePath)) << record;
    EXPECT_TRUE(port.sendingFails());
}

TEST(SerialPortUse, ReadAndWriteOnAClosedPortFail)
{
    // No terminal is needed here, so the test does without the fixture, but it counts records and
    // must still have a log of its own.
    ScopedWorkDir workDir;
    WinSerialPort port;
    char c = 0;
    char data[3] = {1, 2, 3};
    EXPECT_EQ(port.ReadCharFromSerialPort(&c), 0);
    EXPECT_EQ(port.WriteCharsToSerialPort(data, 3), 0);
    // One record per call. The merging of repeated failures into one outage applies to an open
    // port only.
    EXPECT_EQ(errorRecordCount(), 2);
}

// ---------------------------------------------------------------------------
// A line that goes away and comes back under its name

namespace {

// A port folder in which COM7 links to a pseudo-terminal line that the test
// removes and makes again, as socat does when its pair is recreated or udev
// when an adapter is plugged in again.
struct ReplugLine {
    // The order of the members matters: env and link are both built from dir.path, and the link
    // made in the constructor needs line. Destruction runs the other way, so the terminal goes
    // first and the folder with the link last.
    TempDir dir;
    ScopedEnv env{PosixSerial::kPortFolderVariable, dir.path.string()};
    std::filesystem::path link = dir.path / "COM7";
    // Held by pointer so that the line can be dropped and replaced while the folder and the name
    // stay the same. It is null between unplug and plugIn, so nothing may use it then.
    std::unique_ptr<vandtest::PtyLine> line = std::make_unique<vandtest::PtyLine>();
    ReplugLine() { std::filesystem::create_symlink(line->slavePath, link); }
    // The line goes away, and its link with it.
    void unplug()
    {
        line.reset();
        std::filesystem::remove(link);
    }
    // A new line under the same name.
    void plugIn()
    {
        // Must follow unplug: create_symlink throws if the link is still there. The new terminal
        // may have another path than the first, which is why tests keep the first path separately.
        line = std::make_unique<vandtest::PtyLine>();
        std::filesystem::create_symlink(line->slavePath, link);
    }
};

// The two records of one outage of COM7: the start names the device the
// link reached when the line went, the end the device it reaches now, how
// long the outage lasted and how many calls failed.
void expectOutageRecords(const ReplugLine& com7, const std::string& partText, const std::string& firstDevice,
                         unsigned long failed, const char* what, double lasted)
{
    // Expects a log with exactly one finished outage, and must be called after plugIn because it
    // reads the path of the new line. The function returns void because the ASSERT macros leave it
    // with a plain return; a failure here does not by itself stop the calling test.
    const auto records = errorRecords();
    ASSERT_EQ(records.size(), 2u) << "one record at the start, one at the end, however many calls failed";
    const std::string head = partText + "; COM7 (" + com7.link.string() + " -> ";
    EXPECT_EQ(records[0].rfind(head + firstDevice + "); ", 0), 0u) << records[0];
    EXPECT_EQ(records[1].rfind(head + com7.line->slavePath + "); ", 0), 0u) << records[1];
    // The time stamp is matched by shape only, as its value differs from run to run. The "$" in
    // the first pattern also requires that nothing follows it in the start record.
    const std::string utc = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC)";
    EXPECT_TRUE(std::regex_search(records[0], std::regex("failing since " + utc + "$"))) << records[0];
    EXPECT_TRUE(std::regex_search(records[1], std::regex("outage ended with .* " + utc + " after "))) << records[1];
    double seconds = -1;
    unsigned long count = 0;
    ASSERT_TRUE(outageFigures(records[1], seconds, count)) << records[1];
    EXPECT_EQ(count, failed) << records[1];
    EXPECT_TRUE(contains(records[1], std::string("failed ") + what)) << records[1];
    // The caller's clock starts just after the line is removed and stops after the successful
    // call, while the port times its own failures. The two spans differ slightly, hence the
    // tolerance of a quarter second.
    EXPECT_NEAR(seconds, lasted, 0.25) << records[1];
}

// The fixed beginning of a read failure's record, and below it of a write failure's. On a closed
// port the read text is the entire record; during an outage the device and the times follow.
const std::string kReadRecord = "error at: WinSerialPort line: 174 ERR: ReadFile function returned 0";
const std::string kWriteRecord = "error at: WinSerialPort line: 204 ERR: WriteCharsToSerialPort method returned 0";

double secondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

} // namespace

// The port opened as COM7 on the first line.
class SerialPortOutage : public ::testing::Test {
protected:
    // Opens by the COM name and not by the terminal's path, because the tests of this class depend
    // on the port being able to look the name up again.
    void SetUp() override
    {
        ASSERT_FALSE(firstDevice.empty()) << "no pseudo-terminal available";
        ASSERT_EQ(port.OpenItsSerialPort(9600, "COM7"), 1) << port.UARTstatus;
    }
    ScopedWorkDir workDir;
    ReplugLine com7;
    // A copy, since plugIn replaces the line this path came from. It has to be declared after
    // com7, which it reads during construction.
    const std::string firstDevice = com7.line->slavePath;
    WinSerialPort port;
};

TEST_F(SerialPortOutage, ReadsResumeWhenTheLineComesBackUnderItsName)
{
    ASSERT_TRUE(com7.line->send("a"));
    char c = 0;
    ASSERT_EQ(port.ReadCharFromSerialPort(&c), 1);

    // Away for a while: every read fails at once, however often it is tried.
    com7.unplug();
    const auto lost = std::chrono::steady_clock::now();
    // The test keeps its own count of failed reads, later compared with the number in the end
    // record.
    unsigned long failed = 0;
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(port.ReadCharFromSerialPort(&c), 0);
        ++failed;
    }
    // Gives the outage a length clearly above zero, so that the seconds in the end record are
    // really tested.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(errorRecordCount(), 1);
    EXPECT_TRUE(port.portOpen) << "the caller's port stays open through the outage";
    EXPECT_EQ(port.thisPortName, com7.link.string()) << "the name's link is tried again, never another device";

    // Back under the same name, on another device; the receiver sends all
    // the time, so whatever the port drops while opening, a byte follows.
    com7.plugIn();
    // Shared by two threads without a lock, so it has to be atomic.
    std::atomic<bool> stop{false};
    std::thread receiver([&]() {
        while (!stop) {
            com7.line->send("b");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // The first reads after the return may still fail, as the port need not look the name up at
    // every call. Those failures belong to the outage and are counted. A time-out, result 2, is
    // retried but not counted.
    int result = 0;
    for (int i = 0; i < 20 && result != 1; ++i)
        if ((result = port.ReadCharFromSerialPort(&c)) == 0)
            ++failed;
    // Taken before the join, so that the sending thread's last sleep is not added to the outage.
    const double lasted = secondsSince(lost);
    stop = true;
    receiver.join();
    // Checked only after the join: a fatal failure returns from the test, and destroying a thread
    // that is still joinable would end the whole program.
    ASSERT_EQ(result, 1) << "the port did not take up the line that came back";
    EXPECT_EQ(c, 'b');
    EXPECT_FALSE(port.timeoutExpired);
    expectOutageRecords(com7, kReadRecord, firstDevice, failed, "reads", lasted);
}

TEST_F(SerialPortOutage, WritesResumeWhenTheLineComesBackUnderItsName)
{
    char frame[] = "\xD3\x00\x04wxyz\x12\x34\x56";
    // The array holds 10 bytes and the terminator, so sizeof gives 11 and n is 10. strlen would
    // stop at the zero in second place and give 1.
    const unsigned n = sizeof frame - 1;
    ASSERT_EQ(port.WriteCharsToSerialPort(frame, n), 1);
    EXPECT_EQ(com7.line->receive(n), std::string(frame, n));
    EXPECT_FALSE(port.sendingFails());

    com7.unplug();
    const auto lost = std::chrono::steady_clock::now();
    unsigned long failed = 0;
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(port.WriteCharsToSerialPort(frame, n), 0);
        ++failed;
    }
    EXPECT_TRUE(port.sendingFails());
    std::this_thread::sleep_for(std::chrono::milliseconds(600));

    com7.plugIn();
    // Stricter than the read test: no failed write is allowed once the line is back, so the total
    // stays at the 100 counted above.
    EXPECT_EQ(port.WriteCharsToSerialPort(frame, n), 1) << "the first write after the line is back reaches it";
    const double lasted = secondsSince(lost);
    EXPECT_FALSE(port.sendingFails());
    EXPECT_EQ(com7.line->receive(n), std::string(frame, n));
    expectOutageRecords(com7, kWriteRecord, firstDevice, failed, "writes", lasted);
}

TEST_F(SerialPortTest, ClosingDuringAnOutageEndsItsRecord)
{
    WinSerialPort port;
    ASSERT_EQ(port.OpenItsSerialPort(9600, pty.slavePath), 1);
    // Hangs the line up from the other end while the port itself stays open, which is what starts
    // an outage.
    pty.closeMaster();
    char c = 0;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(port.ReadCharFromSerialPort(&c), 0);
    EXPECT_EQ(port.CloseItsSerialPort(), 1);
    EXPECT_FALSE(port.portOpen);
    const auto records = errorRecords();
    ASSERT_EQ(records.size(), 2u);
    // Closing writes the end record that a successful read would otherwise have written. Without
    // it the log would show an outage with a start and no end.
    EXPECT_EQ(records[1].rfind(kReadRecord + "; " + pty.slavePath + "; outage ended by closing the port ", 0), 0u)
        << records[1];
    double seconds = -1;
    unsigned long count = 0;
    ASSERT_TRUE(outageFigures(records[1], seconds, count)) << records[1];
    // Just the ten reads; the close itself is not counted as a failed call.
    EXPECT_EQ(count, 10u);
    // A closed port is no outage: each call on it is a record of its own.
    EXPECT_EQ(port.ReadCharFromSerialPort(&c), 0);
    EXPECT_EQ(lastErrorRecord(), kReadRecord);
}

TEST_F(SerialPortTest, PortNamedByAGonePseudoTerminalNeverTakesTheNextTerminal)
{
    // The line's own pseudo-terminal goes, and the port's reads go on failing
    // past the run after which a named line is opened again. The terminal
    // made next (which the system may give the same number) belongs to
    // somebody else: the port must not open it behind their back.
    WinSerialPort port;
    ASSERT_EQ(port.OpenItsSerialPort(9600, pty.slavePath), 1);
    pty.closeMaster();
    char c = 0;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(port.ReadCharFromSerialPort(&c), 0);
    // Made only after the old terminal has gone and the first five reads have failed, so its
    // number may be the one just freed. The five reads that follow give the old port its chance to
    // open it by mistake.
    vandtest::PtyLine next;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(port.ReadCharFromSerialPort(&c), 0);
    WinSerialPort owner;
    // Opens are exclusive, so this one succeeds only if the old port has left the new terminal
    // alone.
    EXPECT_EQ(owner.OpenItsSerialPort(9600, next.slavePath), 1) << next.slavePath << " was taken by the old port";
    ASSERT_TRUE(next.send("z"));
    EXPECT_EQ(owner.ReadCharFromSerialPort(&c), 1);
    EXPECT_EQ(c, 'z');
    EXPECT_EQ(port.ReadCharFromSerialPort(&c), 0);
}

TEST_F(SerialPortTest, BlockCutByAStalledReaderIsFinishedBeforeTheNextOne)
{
    // Blocks larger than the line holds, while nobody reads: the first is
    // cut by the write time-out. The reader must never get that part followed
    // by the start of another block.
    WinSerialPort port;
    ASSERT_EQ(port.OpenItsSerialPort(57600, pty.slavePath), 1);
    // Byte i of block k is (7i + 31k) mod 256, so block 1 starts 31, 38, 45, block 2 starts at 62
    // and block 3 at 93. Two blocks differ at every position by a constant, so a mix-up or a shift
    // between them shows in the comparison.
    auto blockOf = [](int k) {
        std::string b(200000, '\0');
        for (std::size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(k) * 31) & 0xFF);
        return b;
    };
    std::string first = blockOf(1), second = blockOf(2), third = blockOf(3);
    // Returns 0 although part of the block is already in the line. The port has to keep the rest,
    // since the reader would otherwise see a torn block.
    EXPECT_EQ(port.WriteCharsToSerialPort(first.data(), static_cast<unsigned>(first.size())), 0);
    EXPECT_EQ(port.WriteCharsToSerialPort(second.data(), static_cast<unsigned>(second.size())), 0)
        << "the first block's rest still waits, so the second is not started";
    EXPECT_TRUE(port.sendingFails());

    // The reader reads again.
    const std::string marker = "\x01<end of port output>\x02";
    // Filled by the reader thread, and read here only after the join.
    std::string got;
    bool ended = false;
    std::thread reader([&]() { ended = pty.receiveUntil(marker, got, 30000); });
    // This call has to deliver the rest of the first block before its own, so the reader must
    // already be running; otherwise the line would stay full and the write would fail again.
    EXPECT_EQ(port.WriteCharsToSerialPort(third.data(), static_cast<unsigned>(third.size())), 1);
    // A copy, because the write call takes a pointer to non-const characters and marker is const.
    std::string end = marker;
    EXPECT_EQ(port.WriteCharsToSerialPort(end.data(), static_cast<unsigned>(end.size())), 1);
    reader.join();
    ASSERT_TRUE(ended);
    // 2 x 200000 = 400000 bytes. The marker that ended the reading is not part of got.
    EXPECT_EQ(got.size(), first.size() + third.size());
    EXPECT_TRUE(got == first + third) << "whole blocks in order, the refused one left out";
    EXPECT_FALSE(port.sendingFails());
    const auto records = errorRecords();
    ASSERT_EQ(records.size(), 2u);
    double seconds = -1;
    unsigned long count = 0;
    ASSERT_TRUE(outageFigures(records[1], seconds, count)) << records[1];
    // The cut first block and the refused second one. The third write succeeded and ended the
    // outage.
    EXPECT_EQ(count, 2u);
}

// ---------------------------------------------------------------------------
// A virtual port pair made by socat, as an outside program would use it

TEST(SerialPortPair, SocatPairCarriesBytesBothWays)
{
    VAND_REQUIRE_PROGRAM("socat");
    TempDir dir;
    const std::string a = (dir.path / "COM21").string();
    const std::string b = (dir.path / "COM22").string();
    // The child replaces itself with socat straight away. If that fails it leaves through _exit,
    // which runs no destructors or exit handlers, so the child cannot remove the folder the parent
    // is still using.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const std::string socat = vandtest::findProgram("socat");
        // The link option makes socat put a symbolic link to its new terminal at the given path,
        // which is the form in which the port folder expects its COM names.
        const std::string left = "pty,raw,echo=0,link=" + a;
        const std::string right = "pty,raw,echo=0,link=" + b;
        ::execl(socat.c_str(), "socat", left.c_str(), right.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Waits for both links, at most 200 x 10 ms = 2 s. The inner block begins only then, because a
    // COM name without its link would lead to a standard serial device instead.
    for (int i = 0; i < 200 && !(std::filesystem::exists(a) && std::filesystem::exists(b)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    {
        // The block closes both ports and clears the variable before socat is stopped, so the
        // ports do not see their line vanish.
        ScopedEnv env(PosixSerial::kPortFolderVariable, dir.path.string());
        WinSerialPort left, right;
        ASSERT_EQ(left.OpenItsSerialPort(38400, "COM21"), 1) << left.UARTstatus;
        ASSERT_EQ(right.OpenItsSerialPort(38400, "COM22"), 1) << right.UARTstatus;
        char msg[] = "\xD3\x00\x13 RTCM bytes \x00\xFF";
        // Leaves out the terminator but keeps the zero bytes inside: 3 + 12 + 2 = 17 bytes are
        // sent.
        const unsigned n = sizeof msg - 1;
        ASSERT_EQ(left.WriteCharsToSerialPort(msg, n), 1);
        std::string got;
        char c = 0;
        while (got.size() < n && right.ReadCharFromSerialPort(&c) == 1)
            got.push_back(c);
        EXPECT_EQ(got, std::string(msg, n));
        char back[] = "ack";
        // Sends the three letters without the terminator, in the opposite direction and over the
        // same open ports.
        ASSERT_EQ(right.WriteCharsToSerialPort(back, 3), 1);
        got.clear();
        while (got.size() < 3 && left.ReadCharFromSerialPort(&c) == 1)
            got.push_back(c);
        EXPECT_EQ(got, "ack");
    }
    ::kill(pid, SIGTERM);
    // Waiting for the child collects its exit status, so no zombie is left, and makes sure socat
    // has ended before the folder with its links is removed.
    int status = 0;
    ::waitpid(pid, &status, 0);
}
