// The console side of rinfill: the command-line scanner with the driver's
// own format, its token helpers, the progress bar and the signal texts.
#include "console.h"
#include "progress.h"
#include "scanargs.h"
#include "sighndl.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

using namespace rinfill;

namespace {

// Calls the console functions inside the test process and compares their return values, filled
// variables and captured text with tables of cases. The helper scan() hands the scanner this
// format and a full set of targets, so the command-line cases differ only in their arguments. The
// progress functions keep state between calls, so progressInit has to come before progressUpdate
// and the order of the steps matters. The final test needs a process of its own, because the
// handler it triggers ends the process.
const char* const DriverFormat = "-i char; -o char; -s char; -e char; -n long = 5; -t;";

// The start values -7 and -99 differ from everything the cases expect the scanner to store, so a
// target it never reached can be told from one it set to 0. In the case where -i is followed by
// -o, the flags read 0 while n is still -99.
struct Scan {
    int result = 0;
    int fi = -7, fo = -7, fs = -7, fe = -7, fn = -7, ft = -7;
    char in[ScanTextSize] = {}, out[ScanTextSize] = {}, s[ScanTextSize] = {}, e[ScanTextSize] = {};
    long n = -99;
    std::string stdoutText, stderrText;
};

Scan scan(std::vector<std::string> args)
{
    // The program name goes in before the pointers are taken: inserting later would move the
    // strings and leave argv pointing at the old ones.
    args.insert(args.begin(), "rinfill");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    Scan r;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The variable arguments carry no types, so their order must follow the format: a flag and
    // then a value for each option, and a flag alone for -t. A changed format needs the same
    // change here.
    r.result = scanargs(static_cast<int>(argv.size()), argv.data(), DriverFormat, &r.fi, r.in, &r.fo, r.out,
                        &r.fs, r.s, &r.fe, r.e, &r.fn, &r.n, &r.ft);
    r.stderrText = testing::internal::GetCapturedStderr();
    r.stdoutText = testing::internal::GetCapturedStdout();
    return r;
}

} // namespace

TEST(Scanner, DriverCommandLines)
{
    // The result is the number of options found on the line, or -1 on an error; a default that
    // fills in for an absent option isn't counted, as the second case shows with 2 and n = 5.
    struct Case {
        std::vector<std::string> args;
        int result, fi, fo, fs, fe, fn, ft;
        long n;
        const char* in;
        const char* why;
    };
    const std::string longName(128, 'x');
    const Case cases[] = {
        {{"-i", "in.obs", "-o", "out.obs", "-n", "5", "-t"}, 4, 1, 1, 0, 0, 1, 1, 5, "in.obs", "four options found"},
        {{"-i", "in.obs", "-o", "out.obs"}, 2, 1, 1, 0, 0, 0, 0, 5, "in.obs", "-n absent keeps its default 5"},
        {{"-o", "out.obs", "-n", "30", "-i", "in.obs"}, 3, 1, 1, 0, 0, 1, 0, 30, "in.obs", "any order"},
        {{"-i", "-o", "out.obs", "-n", "5"}, -1, 0, 0, 0, 0, 0, 0, -99, "", "-i followed by an option: error before -o"},
        {{"-i", "a", "-o", "b", "-n", "-5"}, 3, 1, 1, 0, 0, 1, 0, -5, "a", "-5 passes as a value"},
        {{"-i", "a", "-o", "b", "-n", "abc"}, 3, 1, 1, 0, 0, 1, 0, 0, "a", "a non-number reads 0 for the driver to refuse"},
        {{"-i", "a", "-o", "b", "-n", "5x"}, 3, 1, 1, 0, 0, 1, 0, 0, "a", "trailing garbage is no number either"},
        {{"-i", "a", "-o", "b", "-n", "5", "extra"}, -1, 1, 1, 0, 0, 1, 0, 5, "a", "stray argument keeps the flags"},
        {{"-i", "a", "-i", "b", "-o", "c", "-n", "5"}, -1, 1, 1, 0, 0, 1, 0, 5, "a", "a repeated option is left over"},
        {{"-ia", "-o", "b", "-n", "5"}, -1, 0, 1, 0, 0, 1, 0, 5, "", "an option glued to its value is not recognised"},
        {{"-i", longName, "-o", "b", "-n", "5"}, -1, 0, 0, 0, 0, 0, 0, -99, "", "a value of 128 characters is refused"},
        {{"-i", "a", "-o", "b", "-s", "20050402000000", "-e", "20050402010000", "-n", "1"}, 5, 1, 1, 1, 1, 1, 0, 1, "a",
         "time window"},
    };
    for (const Case& c : cases) {
        const Scan r = scan(c.args);
        EXPECT_EQ(r.result, c.result) << c.why;
        EXPECT_EQ(r.fi, c.fi) << c.why;
        EXPECT_EQ(r.fo, c.fo) << c.why;
        EXPECT_EQ(r.fs, c.fs) << c.why;
        EXPECT_EQ(r.fe, c.fe) << c.why;
        EXPECT_EQ(r.fn, c.fn) << c.why;
        EXPECT_EQ(r.ft, c.ft) << c.why;
        EXPECT_EQ(r.n, c.n) << c.why;
        EXPECT_STREQ(r.in, c.in) << c.why;
    }
}

TEST(Scanner, MessagesGoWhereTheyBelong)
{
    // An option that lacks its value is reported on stderr, a leftover argument on stdout. Both
    // streams are compared whole, so a message sent to the wrong one fails twice.
    const Scan bad = scan({"-i", "-o", "out.obs", "-n", "5"});
    EXPECT_EQ(bad.stderrText, "\n ERROR : Option -i has invalid argument: -i\n");
    EXPECT_EQ(bad.stdoutText, "");

    const Scan stray = scan({"-i", "a", "-o", "b", "-n", "5", "extra"});
    EXPECT_EQ(stray.stdoutText, "\n ERROR : Bad parameter on command line: extra\n");
    EXPECT_EQ(stray.stderrText, "");
}

TEST(Scanner, PositionalAndInvalidTypes)
{
    char name[ScanTextSize] = {};
    long count = 0;
    int ft = 0;
    char a0[] = "prog", a1[] = "file.obs", a2[] = "-t";
    char* argv[] = {a0, a1, a2};
    // A positional parameter takes a value pointer and no flag, unlike an option. The result 2
    // counts -t and file.obs; the long that fell back to 12 isn't counted.
    EXPECT_EQ(scanargs(3, argv, "-t; char; long = 12;", &ft, name, &count), 2);
    EXPECT_EQ(ft, 1);
    EXPECT_STREQ(name, "file.obs");
    EXPECT_EQ(count, 12) << "absent positional long takes its default";

    int fx = 0;
    double unused = 0;
    testing::internal::CaptureStderr();
    // With argc 1 there is nothing to scan, so the -1 comes from the unknown type in the format
    // itself.
    EXPECT_EQ(scanargs(1, argv, "-x float;", &fx, &unused), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\n ERROR : Invalid parameter type: float\n");
}

TEST(Scanner, TokenAndTrimHelpers)
{
    // The returned character is the delimiter that ended the token, or zero at the end of the
    // text. Leading delimiters are skipped: ";;x;" gives "x" and leaves nothing.
    struct Case { const char* source; const char* delims; const char* token; char delim; const char* rest; };
    const Case cases[] = {
        {"-n long = 5", " =", "-n", ' ', "long = 5"},
        {"  = 5", " =", "5", '\0', ""},
        {"-i char; -o char;", ";", "-i char", ';', " -o char;"},
        {"", ";", "", '\0', ""},
        {";;x;", ";", "x", ';', ""},
    };
    for (const Case& c : cases) {
        // The source is copied into an array because nextToken shortens it in place. The longest
        // token here, "-i char", fills the 8 bytes exactly with its terminator.
        char source[64], token[8];
        std::snprintf(source, sizeof source, "%s", c.source);
        EXPECT_EQ(nextToken(token, sizeof token, source, c.delims), c.delim) << c.source;
        EXPECT_STREQ(token, c.token) << c.source;
        EXPECT_STREQ(source, c.rest) << c.source;
    }
    char small[4];
    char source[] = "abcdefgh;rest";
    // Four bytes hold three characters and the terminator. The rest of the token, "defgh", is
    // dropped, so the next call starts after the delimiter.
    EXPECT_EQ(nextToken(small, sizeof small, source, ";"), ';');
    EXPECT_STREQ(small, "abc") << "a long token is cut to the destination";
    EXPECT_STREQ(source, "rest");

    char t1[] = " \t-n long = 5 \r\n";
    EXPECT_EQ(trim(t1), 11u);
    EXPECT_STREQ(t1, "-n long = 5");
    char t2[] = " \r\n ";
    EXPECT_EQ(trim(t2), 0u);
}

TEST(Console, QuotesKeepPrintableAsciiAndEscapeEveryOtherByte)
{
    // The text is a std::string built with a length where it holds a zero byte; a plain C string
    // would end there.
    struct Case { std::string text, quote; const char* why; };
    const Case cases[] = {
        {"  2005     4     2 ~!", "  2005     4     2 ~!", "printable ASCII as it stands"},
        {"", "", "nothing"},
        {"\x1b[2J\x1b]0;t\x07", "\\x1b[2J\\x1b]0;t\\x07", "terminal control sequences"},
        {std::string("a\0b", 3), "a\\x00b", "a zero byte inside"},
        {"\t\r\n\x7f", "\\x09\\x0d\\x0a\\x7f", "tab, CR, line feed and DEL"},
        {"\xc3\xbc\xff\x80", "\\xc3\\xbc\\xff\\x80", "bytes above 127 (UTF-8 or binary)"},
        {"C:\\x1b", "C:\\\\x1b", "a backslash, so that the quote reads back unambiguously"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(consoleQuote(c.text), c.quote) << c.why;
}

TEST(ProgressBar, MarksFollowThePosition)
{
    testing::internal::CaptureStdout();
    // A total of 570 over a bar of 57 marks makes one mark worth 10 bytes, which keeps the steps
    // below easy to count.
    ASSERT_EQ(progressInit("Progress:", 570), 1);
    const std::string head = testing::internal::GetCapturedStdout();
    EXPECT_EQ(head, "\n\nProgress:\n\n0 . . . . 20 . . . . 40 . . . . 60 . . . . 80 . . . . 100     % Completed\n");

    struct Step { long long position; int result; const char* marks; };
    // The steps build on each other: 95 draws 9 marks, 100 adds the tenth, and the position beyond
    // the total adds the missing 47. Reordering them changes the expected texts.
    const Step steps[] = {
        {95, 1, "|||||||||"},   // 9 marks: one per 10 bytes
        {100, 1, "|"},          // one more
        {50, 1, ""},            // marks are never removed
        {-1, 0, ""},            // negative positions are ignored
        {100000, 1, nullptr},   // beyond the total: up to 57 in all
        {570, 1, ""},
    };
    for (const Step& s : steps) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(progressUpdate(s.position), s.result) << s.position;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), s.marks ? std::string(s.marks) : std::string(47, '|'))
            << s.position;
    }
}

TEST(ProgressBar, NegativeAndEmptyTotals)
{
    testing::internal::CaptureStdout();
    EXPECT_EQ(progressInit("Progress:", -1), 0);
    EXPECT_EQ(progressUpdate(10), 0) << "an inactive bar draws nothing";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // An empty input (total 0) must not divide by zero: everything read is complete.
    testing::internal::CaptureStdout();
    ASSERT_EQ(progressInit("Progress:", 0), 1);
    EXPECT_EQ(progressUpdate(0), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.substr(out.size() - 57), std::string(57, '|'));
}

TEST(SignalHandler, TextsPerSignal)
{
    struct Case { int signal; const char* text; };
    const Case cases[] = {
        {SIGINT, "User interrupt."},
        {SIGILL, "Illegal hardware instruction."},
        {SIGFPE, "Arithmetic error."},
        {SIGSEGV, "Illegal memory reference."},
        {SIGTERM, "External termination signal."},
        {SIGABRT, "Program abort."},
        {SIGHUP, "Unknown interrupt, code: 1"},
        {64, "Unknown interrupt, code: 64"},
    };
    for (const Case& c : cases) {
        char buf[64];
        // The text is rebuilt from the returned length, so a wrong count fails even when the
        // characters are right.
        const int n = signalText(c.signal, buf);
        EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), c.text);
    }
}

TEST(SignalHandler, EndsTheProcessWithExitCodeOne)
{
    // The threadsafe style runs the statement in a newly started copy of the test program, so the
    // installed handlers never touch this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // ExitedWithCode(1) also requires a normal exit: a process ended by SIGTERM itself would not
    // match. The pattern is searched for in the child's stderr.
    EXPECT_EXIT(
        {
            installFatalSignalHandlers();
            std::raise(SIGTERM);
        },
        testing::ExitedWithCode(1), "\\*\\*\\* ERROR: System error occurred: External termination signal\\.");
}
