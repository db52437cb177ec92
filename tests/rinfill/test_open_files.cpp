// The rinfill program run inside the test's own process (its main() under
// another name, see tests/CMakeLists.txt), so that what a run leaves open is
// still to be seen when it returns: every return, failed or not, closes the
// files it opened, and a failed one leaves the folder as it was.
#include "rinfill_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>

// Declared by hand, so name and parameters must agree with the definition or the link fails. The
// arguments are passed as to any main(): a count and an array of writable strings.
int rinfill_main(int argc, char** argv);

namespace rinfill {
// Stands for the program's fatal-signal handlers, which would take the test
// framework's place.
void keepTestSignalHandlers() {}
} // namespace rinfill

using namespace rinfilltest;

namespace {

// What each open descriptor of this process refers to.
std::multiset<std::string> openFiles()
{
    // A multiset, because several descriptors may refer to one target, as standard output and
    // error often do; a plain set would hide a second descriptor left open on the same file. The
    // listing itself holds a descriptor on the folder, which appears alike in the snapshots before
    // and after a run and so cancels out.
    std::multiset<std::string> out;
    // With an error code a folder that cannot be opened gives an empty list instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        // An entry whose link cannot be read is entered as an empty name, so it still counts as
        // one descriptor.
        std::error_code linkError;
        out.insert(fs::read_symlink(entry.path(), linkError).string());
    }
    return out;
}

struct InProcessRun {
    // Neither 0 nor 1, so a result that was never filled in matches no expected exit code.
    int code = -1;
    std::string out, err;
};

// Takes the arguments by value, since it puts the program name in front and hands out writable
// pointers into the strings. Both captures end before it returns, so the files the test framework
// captures into are closed again when the caller lists the open descriptors.
InProcessRun runHere(std::vector<std::string> args)
{
    // Must come before the pointers are collected: inserting moves the strings and would leave
    // earlier pointers dangling.
    args.insert(args.begin(), "rinfill");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // A main() may rely on argv[argc] being null. The count passed below comes from args, so this
    // entry is not counted.
    argv.push_back(nullptr);
    InProcessRun r;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    r.code = rinfill_main(static_cast<int>(args.size()), argv.data());
    // Each capture has to be fetched before the next run starts one, as the test framework allows
    // one capture of a stream at a time.
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    return r;
}

// The working folder changed for the life of the object (the program takes
// names of at most 127 characters, so the runs name their files from there).
class InFolder {
public:
    // The old folder is saved in the initializer, before the body changes to the new one.
    explicit InFolder(const fs::path& dir) : home_(fs::current_path()) { fs::current_path(dir); }
    ~InFolder() { fs::current_path(home_); }
    // A copy would change the folder back a second time, when it ends, so copying is ruled out.
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    fs::path home_;
};

std::set<std::string> namesIn(const fs::path& dir)
{
    // Sorted, so two listings compare equal whatever order the file system returns the names in.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace

TEST(ProgramInProcess, EveryReturnClosesWhatTheRunOpened)
{
    if (!fs::exists("/proc/self/fd"))
        GTEST_SKIP() << "no /proc/self/fd to list the open files";
    const fs::path dir = freshDir(currentTestName());
    SyntheticObservations good;
    good.times = evenTimes(12, 30);
    const std::string goodText = syntheticFile(good);
    // The label is 13 characters, padded with 7 blanks to its 20 columns, and one line end
    // follows: 21 characters on, the first epoch line begins.
    const std::size_t bodyAt = goodText.find("END OF HEADER") + 21;
    const std::string header = goodText.substr(0, bodyAt), body = goodText.substr(bodyAt);
    std::string laterGarbage = goodText;
    // Nine characters replace nine, so the columns stay aligned. The search begins beyond the
    // first epoch line, so the fault lies in a later epoch.
    laterGarbage.replace(laterGarbage.find("  2G05G12", bodyAt + 200), 9, "  2G05Gxx");
    SyntheticObservations sixty = good;
    // The header still gives the default interval, so the epochs now contradict it.
    sixty.times = evenTimes(12, 60);
    SyntheticObservations single = good;
    // Zero leaves the INTERVAL record out, and a single epoch gives no difference to compute a
    // rate from.
    single.interval = 0;
    single.times = {3600.0};
    SyntheticObservations backwards = good;
    // Repeats a time rather than going back: equal neighbours already break the rule that epochs
    // increase.
    backwards.times[5] = backwards.times[4];
    fs::create_directory(dir / "folder.obs");
    // From here to the end of the test, relative names in the arguments mean files in dir. The
    // test's own accesses go through dir, which must therefore be an absolute path.
    const InFolder here(dir);

    const std::string in = "in.obs", out = "out.obs";
    const std::string kept = "an existing file the user keeps\n";
    struct Case {
        std::string input;               // the text of in.obs
        std::vector<std::string> args;   // after the program name
        int code;
        std::string message;             // part of what the run prints
        const char* why;
    } cases[] = {
        {goodText, {"-i", in, "-o", in, "-n", "5"}, 1, "The output file is the input file", "output named as the input"},
        {"", {"-i", in, "-o", out, "-n", "5"}, 1, "Missing RINEX VERSION / TYPE record", "empty input"},
        {goodText, {"-i", "folder.obs", "-o", out, "-n", "5"}, 1, "Unable to read file",
         "the input is a folder"},
        {header + " 05  4  2  1  0  0.0000000  0\n" + body, {"-i", in, "-o", out, "-n", "5"}, 1,
         "Epoch line cut short", "a bad epoch while the sampling rate is taken"},
        {syntheticFile(sixty), {"-i", in, "-o", out, "-n", "5"}, 1, "is not the same as that specified",
         "INTERVAL against the epochs"},
        {syntheticFile(single), {"-i", in, "-o", out, "-n", "5"}, 1, "must be at least one second", "one epoch"},
        {goodText, {"-i", in, "-o", out, "-n", "7"}, 1, "must be an integral", "30 s is no multiple of 7 s"},
        {goodText, {"-i", in, "-o", "no/out.obs", "-n", "5"}, 1, "Unable to open file",
         "output folder missing"},
        {laterGarbage, {"-i", in, "-o", out, "-n", "5"}, 1, "invalid satellite number", "a bad epoch while writing"},
        {syntheticFile(backwards), {"-i", in, "-o", out, "-n", "10"}, 1, "Epoch times out of synch",
         "epoch times that do not increase"},
        {goodText, {"-i", in, "-o", out, "-n", "5", "-s", "20100101000000", "-e", "20110101000000"}, 1,
         "lies in the time window", "no epoch in the window"},
        {goodText, {"-i", in, "-o", "/dev/full", "-n", "5"}, 1, "Unable to write file", "the output device is full"},
        {goodText, {"-i", in, "-o", out, "-n", "5"}, 0, "Interpolation complete.", "a run that succeeds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Both files are written afresh for each case, so a result put in place by one run cannot
        // count as the kept file of the next.
        writeFile(dir / "in.obs", c.input);
        writeFile(dir / "out.obs", kept);
        // Taken after the two files are written, so that what differs later is the run's doing.
        const std::set<std::string> namesBefore = namesIn(dir);
        const std::multiset<std::string> before = openFiles();
        const InProcessRun r = runHere(c.args);
        const std::multiset<std::string> after = openFiles();
        EXPECT_EQ(r.code, c.code);
        // Messages go partly to standard output and partly to standard error; the two are searched
        // together.
        EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
        std::vector<std::string> leftOpen, closed;
        // Needs sorted input, which the multisets give, and counts repeats: a target open twice
        // before and three times after is reported once.
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(leftOpen));
        // The opposite direction finds a descriptor closed twice or one that belonged to the test
        // process.
        std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(closed));
        EXPECT_EQ(leftOpen, std::vector<std::string>{}) << "files the run left open";
        EXPECT_EQ(closed, std::vector<std::string>{}) << "files the run closed that were not its own";
        EXPECT_EQ(readFile(dir / "in.obs"), c.input) << "input untouched";
        // Would also show a temporary file that was neither renamed nor removed.
        EXPECT_EQ(namesIn(dir), namesBefore) << "no file left behind";
        if (c.code != 0)
            EXPECT_EQ(readFile(dir / "out.obs"), kept) << "an existing output kept";
        else
            EXPECT_NE(readFile(dir / "out.obs"), kept) << "the result in place";
    }
}
