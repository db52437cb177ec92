// The rinfill program end to end: options, checks of the input, the sliding
// window, event records, exit codes and what is left on disk.
#include "rinfill_run.h"
#include "TestData.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace rinfilltest;

namespace {

// Runs the built program on generated observation files and judges it by exit code, console text,
// output content and the names left in the folder. Each test gets its own folder from the fixture,
// writes its input there, starts the program and parses or compares what it wrote. Cases of one
// test share that folder, so files have to be rewritten or removed between them. Where the program
// must be caught at work, an unread pipe or an empty FIFO holds it while the test sends a signal
// or changes the input.
const char* const Usage =
    "\nrinfill -- Version 1.04.01 December, 2001\n\n"
    "Usage: rinfill -i <input file name> -o <output file name> \n"
    "               [-s <starting date & time> -e <ending date & time>] \n"
    "               -n <interpolation increment>\n\n";

// Twelve satellites of six types at 1 s for 50 minutes: run with -n 1 -t,
// the output buffer has gone to the file more than once before the unread
// listing fills the pipe and the run waits in mid-file.
SyntheticObservations longOneSecondObservations()
{
    // One epoch takes 81 + 12 * 98 = 1257 bytes, so the file has about 3.8 MB. Its listing has 55
    // bytes per epoch, so a pipe of 65536 bytes is full after some 1190 of the 3000 epochs. Fewer
    // epochs or a larger pipe could let the run finish without waiting.
    SyntheticObservations obs;
    obs.interval = 1;
    obs.numTypes = 6;
    obs.sats = {"G01", "G03", "G05", "G07", "G09", "G12", "G14", "G17", "G20", "G23", "G26", "G31"};
    obs.times = evenTimes(3000, 1.0);
    return obs;
}

// Starts rinfill -i in.obs -o out.obs -n 1 -t in dir with its listing into a
// pipe that nobody reads (its reading end in `reader`), and returns once the
// temporary file beside the output holds data.
pid_t startRunThatWaitsInMidFile(const fs::path& dir, int& reader, const std::string& why)
{
    // The increment equals the interval, so nothing is interpolated and the listing has one line
    // per input epoch.
    const pid_t pid = startRinfillPiped({"-i", "in.obs", "-o", "out.obs", "-n", "1", "-t"}, dir, reader);
    // The non-fatal macros are needed in this function: the ASSERT forms return without a value
    // and don't compile where one is returned. Callers check the pid themselves.
    EXPECT_GT(pid, 0) << why;
    bool partial = false;
    // The sleeps add up to at most 60 s (6000 times 10 ms), so a program that never writes fails
    // the test instead of hanging it.
    for (int i = 0; pid > 0 && i < 6000 && !partial; ++i) {
        for (const std::string& name : folderNames(dir)) {
            std::error_code ec;
            // The dot at the end of the prefix keeps an existing out.obs from matching. The file
            // may vanish between listing and measuring; file_size then returns the largest value,
            // which is above 0, so the error code must be looked at as well.
            if (name.starts_with("out.obs.") && fs::file_size(dir / name, ec) > 0 && !ec)
                partial = true;
        }
        if (!partial)
            ::usleep(10 * 1000);
    }
    EXPECT_TRUE(partial) << why << ": no partly written file seen";
    return pid;
}

// The folder is named after suite and test and is emptied when the test starts, not when it ends,
// so the files of a failed run can still be looked at.
class Program : public testing::Test {
protected:
    void SetUp() override { dir = freshDir(currentTestName()); }
    // The wait inside also deletes the captured stdout.txt and stderr.txt, so a later count of the
    // folder's names sees only the test's files and the program's.
    RunResult run(const std::vector<std::string>& args) { return runRinfill(args, dir); }
    fs::path dir;
};

} // namespace

TEST_F(Program, OptionsThatStopTheRun)
{
    SyntheticObservations inputObs;
    inputObs.times = evenTimes(10, 30);
    writeFile(dir / "in.obs", syntheticFile(inputObs));
    // The expected text is the whole of stderr, so an additional line fails the case as well.
    struct Case { std::vector<std::string> args; std::string err; const char* why; };
    // Some cases fix the order of the checks. With in.obs as both input and output, the increment
    // 7 would also be refused, but the message must be the one about the file.
    const Case cases[] = {
        {{}, Usage, "no arguments"},
        {{"-i", "in.obs", "-o", "out.obs"}, Usage, "-n is required although the format has a default"},
        {{"-i", "in.obs", "-n", "5"}, Usage, "no output"},
        {{"-o", "out.obs", "-n", "5"}, Usage, "no input"},
        {{"-i", "in.obs", "-o", "out.obs", "-n", "0"},
         "*** ERROR: Interpolation increment (-n) must be a whole number of seconds above 0.\n", "zero interval"},
        {{"-i", "in.obs", "-o", "out.obs", "-n", "-5"},
         "*** ERROR: Interpolation increment (-n) must be a whole number of seconds above 0.\n", "negative interval"},
        {{"-i", "in.obs", "-o", "out.obs", "-n", "five"},
         "*** ERROR: Interpolation increment (-n) must be a whole number of seconds above 0.\n", "not a number"},
        {{"-i", "in.obs", "-o", "out.obs", "-n", "5", "-s", "2005040200"},
         "*** ERROR: Starting date & time (-s) must be 14 digits YYYYMMDDhhmmss: 2005040200\n", "short start text"},
        {{"-i", "in.obs", "-o", "out.obs", "-n", "5", "-e", "20051302000000"},
         "*** ERROR: Ending date & time (-e) is not a valid date and time: 20051302000000\n", "month 13"},
        {{"-i", "nothere.obs", "-o", "out.obs", "-n", "5"}, "*** ERROR: Unable to open file: nothere.obs\n",
         "missing input"},
        {{"-i", "in.obs", "-o", "in.obs", "-n", "5"}, "*** ERROR: The output file is the input file: in.obs\n",
         "output named as the input"},
        {{"-i", "in.obs", "-o", "./in.obs", "-n", "5"}, "*** ERROR: The output file is the input file: ./in.obs\n",
         "the input under another name"},
        {{"-i", "in.obs", "-o", "in.obs", "-n", "7"}, "*** ERROR: The output file is the input file: in.obs\n",
         "checked before the interval"},
        {{"-i", "in.obs", "-o", "out.obs", "-n", "7"},
         "\n*** ERROR: Interpolation interval ( 7) must be an integral\n"
         "           division of the data sampling rate (30).\n",
         "30 is no multiple of 7"},
        {{"-i", "in.obs", "-o", "no/such/folder/out.obs", "-n", "5"},
         "*** ERROR: Unable to open file: no/such/folder/out.obs\n", "output folder missing"},
    };
    // The input is read once before the loop and compared after every case, because several cases
    // name it as the output too.
    const std::string input = readFile(dir / "in.obs");
    for (const Case& c : cases) {
        const RunResult r = run(c.args);
        EXPECT_EQ(r.code, 1) << c.why;
        EXPECT_EQ(r.err, c.err) << c.why;
        EXPECT_FALSE(fs::exists(dir / "out.obs")) << c.why;
        EXPECT_EQ(readFile(dir / "in.obs"), input) << c.why;
    }
    // A hard link is the same file too.
    fs::create_hard_link(dir / "in.obs", dir / "link.obs");
    // The two names share no text that gives them away, so comparing paths, even normalised ones,
    // would let this run overwrite its input.
    const RunResult r = run({"-i", "in.obs", "-o", "link.obs", "-n", "5"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "*** ERROR: The output file is the input file: link.obs\n");
    EXPECT_EQ(readFile(dir / "in.obs"), input);
}

TEST_F(Program, SamplingRateFromHeaderOrFirstEpochs)
{
    // The rate is expected from the distance of the first two epochs. When INTERVAL is given the
    // two must agree, and a rate below one second is refused.
    struct Case {
        int interval;
        std::vector<double> times;
        int n;
        int code;
        std::string errPart;
        int rate; // expected in the comment line, when the run succeeds
        const char* why;
        std::map<int, std::string> eventsAfter = {};
    };
    // The flag 4 stands in columns 27 to 29 and the count 1 in columns 30 to 32, which announces
    // one following line. The headerLine call supplies that line.
    const std::string event = "                            4  1\n" + headerLine("RINEX FILE SPLICE", "COMMENT");
    // Only the second epoch is moved, since the first two decide the rate. The pair lies on both
    // sides of the rounding step: 29.96 gives 30 and 29.94 gives 29. The increments in the table
    // are set to the same numbers, so the divisibility check passes.
    std::vector<double> t2996 = evenTimes(10, 30), t2994 = evenTimes(10, 29);
    t2996[1] = t2996[0] + 29.96;
    t2994[1] = t2994[0] + 29.94;
    const Case cases[] = {
        {0, t2996, 30, 0, "*** Warning: The sampling rate is not specified in input file header.\n"
                          "    The sampling rate was computed from the first two epoch times. \n", 30,
         "29.96 s rounds to 30"},
        {0, t2994, 29, 0, "The sampling rate was computed", 29, "29.94 s truncates to 29"},
        {30, evenTimes(10, 60), 30, 1,
         "\n*** ERROR: Sampling rate (60) is not the same as that specified in \nthe header INTERVAL record.\n", 0,
         "INTERVAL 30 with epochs 60 s apart"},
        {0, {3600.0}, 1, 1, "*** ERROR: Sampling rate (0) must be at least one second", 0,
         "one epoch and no INTERVAL"},
        {30, {3600.0}, 1, 1, "*** ERROR: Sampling rate (0) is not the same", 0, "one epoch with INTERVAL"},
        {0, evenTimes(10, 0.5), 1, 1, "*** ERROR: Sampling rate (0) must be at least one second", 0,
         "epochs half a second apart"},
        {0, {3600.0}, 5, 1, "*** ERROR: Sampling rate (0) must be at least one second", 0,
         "one epoch and an event record, no INTERVAL", {{0, event}}},
        {30, {3600.0}, 5, 1, "*** ERROR: Sampling rate (0) is not the same", 0,
         "one epoch and an event record with INTERVAL", {{0, event}}},
        {0, {3600.0, 3630.0}, 5, 0, "The sampling rate was computed", 30, "an event record between the two epochs",
         {{0, event}}},
    };
    for (const Case& c : cases) {
        SyntheticObservations inputObs;
        inputObs.interval = c.interval;
        inputObs.times = c.times;
        inputObs.eventsAfter = c.eventsAfter;
        writeFile(dir / "in.obs", syntheticFile(inputObs));
        const RunResult r = run({"-i", "in.obs", "-o", "out.obs", "-n", std::to_string(c.n)});
        EXPECT_EQ(r.code, c.code) << c.why << r.err;
        EXPECT_NE(r.err.find(c.errPart), std::string::npos) << c.why << "\n" << r.err;
        if (c.code == 0) {
            char line[64];
            // The width of 3 puts a blank before a two-digit rate, as in "was 30 seconds.".
            std::snprintf(line, sizeof line, "    The input sample rate was%3d seconds.", c.rate);
            EXPECT_NE(readFile(dir / "out.obs").find(line), std::string::npos) << c.why;
        } else {
            EXPECT_FALSE(fs::exists(dir / "out.obs")) << c.why;
        }
        // Without this, a result left by a successful case would make the next refused case fail
        // its check that no output exists.
        fs::remove(dir / "out.obs");
    }

    // An INTERVAL below one second reads as 0 and agrees with epochs half a
    // second apart: refused all the same, before anything is divided by it.
    SyntheticObservations inputObs;
    inputObs.times = evenTimes(10, 0.5);
    std::string text = syntheticFile(inputObs);
    // The interval field of the generator is a whole number, so the fraction is patched into the
    // finished text. If this record weren't found, replace would throw on the position npos and
    // the test would fail here.
    const std::string record = headerLine("    30", "INTERVAL");
    text.replace(text.find(record), record.size(), headerLine("     0.500", "INTERVAL"));
    writeFile(dir / "in.obs", text);
    const RunResult r = run({"-i", "in.obs", "-o", "out.obs", "-n", "1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("*** ERROR: Sampling rate (0) must be at least one second"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.obs"));
}

TEST_F(Program, ConsoleTextsOfASuccessfulRun)
{
    SyntheticObservations inputObs;
    inputObs.times = evenTimes(10, 30);
    writeFile(dir / "in.obs", syntheticFile(inputObs));
    // The program prints the input size, so the expected text takes it from the file rather than
    // from a fixed number that would change with the generator.
    const auto size = fs::file_size(dir / "in.obs");
    const RunResult r = run({"-i", "in.obs", "-o", "out.obs", "-n", "10"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string head = "\nrinfill -- Version 1.04.01 December, 2001\n        Input File Name: in.obs\n"
                             "       Output File Name: out.obs\nInterpolation Increment: 10\n        Input File size: " +
                             std::to_string(size) +
                             "\n\n\nProgress:\n\n0 . . . . 20 . . . . 40 . . . . 60 . . . . 80 . . . . 100     % "
                             "Completed\n";
    // This has to be fatal: substr throws when its start lies beyond the end, as it would on
    // output shorter than the head.
    ASSERT_EQ(r.out.substr(0, head.size()), head);
    const std::string rest = r.out.substr(head.size());
    // This position is also the number of marks, since the rest starts with the first one. The
    // count is checked as a range up to the full 57, so the test doesn't depend on where the last
    // update fell.
    const std::size_t bar = rest.find_first_not_of('|');
    EXPECT_GE(bar, 40u);
    EXPECT_LE(bar, 57u);
    EXPECT_EQ(rest.substr(bar), "\nInterpolation complete.\n");

    const std::string out = readFile(dir / "out.obs");
    // The four records are searched for as one text, which fixes their order and that nothing
    // stands between them. Each has 60 columns of text and a label of 20.
    EXPECT_NE(out.find("*** Observation values in this file have been interpolated. COMMENT             \n"
                       "    rinfill -- Version 1.04.01 December, 2001               COMMENT             \n"
                       "    The input sample rate was 30 seconds.                   COMMENT             \n"
                       "    The interpolation interval is 10 seconds.               COMMENT             \n"),
              std::string::npos);
    // The input says 30; the output must carry the new interval. Six columns of number and 54
    // blanks reach column 60, where the label starts.
    EXPECT_NE(out.find("    10" + std::string(54, ' ') + "INTERVAL            \n"), std::string::npos);
    EXPECT_NE(out.find("  2005     4     2     1     0    0.000000                  TIME OF FIRST OBS   \n"),
              std::string::npos);
}

TEST_F(Program, ListingReplacesTheProgressMarks)
{
    SyntheticObservations inputObs;
    // Nine epochs have eight gaps, and an increment of 15 puts one epoch into each, so 17 lines
    // are expected.
    inputObs.times = evenTimes(9, 30);
    writeFile(dir / "in.obs", syntheticFile(inputObs));
    const RunResult r = run({"-i", "in.obs", "-o", "out.obs", "-n", "15", "-t"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::size_t scale = r.out.find("% Completed\n");
    ASSERT_NE(scale, std::string::npos);
    std::string expected;
    for (int i = 0; i < 9; ++i) {
        char line[80];
        // The synthetic times start at 01:00:00, so the hour can stay fixed in the text. For i =
        // 3, s is 90, which gives minute 1 and second 30, and the interpolated line after it
        // minute 1 and second 45.
        const int s = 30 * i;
        std::snprintf(line, sizeof line, "    Writing original epoch:   5  4  2  1%3d%11.7f\n", s / 60,
                      static_cast<double>(s % 60));
        expected += line;
        if (i < 8) {
            std::snprintf(line, sizeof line, "Writing interpolated epoch:   5  4  2  1%3d%11.7f\n", (s + 15) / 60,
                          static_cast<double>((s + 15) % 60));
            expected += line;
        }
    }
    // The 12 is the length of "% Completed\n", so the comparison starts right behind the scale. A
    // single progress mark there would break the equality.
    EXPECT_EQ(r.out.substr(scale + 12), expected + "\nInterpolation complete.\n") << "no progress marks";
}

TEST_F(Program, WindowIsCentredOnEachGapAndHeldAtTheEnds)
{
    // Values that no polynomial of degree 7 fits, so that each window gives
    // its own interpolated value; the expected value is Lagrange's polynomial
    // through the eight epochs w .. w+7, w = min(max(j - 3, 1), N - 7).
    struct Case { int count; std::vector<int> gapsMissing; const char* why; };
    // The missing entries are positions in the regular 30 s grid, counted from 0, and count is the
    // number of epochs that remain.
    const Case cases[] = {
        {8, {}, "exactly eight epochs: one window for all seven gaps"},
        {9, {}, "nine epochs"},
        {14, {}, "window slides through the middle"},
        {14, {6}, "a missing epoch: no fill across the double gap, windows span it"},
    };
    for (const Case& c : cases) {
        SyntheticObservations inputObs;
        inputObs.numTypes = 2;
        inputObs.sats = {"G07"};
        inputObs.value = [](int, int k, double t) {
            return 1.0e6 * std::exp(-t / 900.0) * (k + 1) + 50.0 * std::cos(t / 37.0);
        };
        std::vector<double> times;
        // The grid is made longer by the number of missing epochs: 14 and {6} walk positions 0 to
        // 14, skip 6 and leave 14 epochs with one gap of 60 s.
        for (int i = 0; i < c.count + static_cast<int>(c.gapsMissing.size()); ++i) {
            bool skip = false;
            for (int m : c.gapsMissing)
                skip = skip || i == m;
            if (!skip)
                times.push_back(3600.0 + 30.0 * i);
        }
        inputObs.times = times;
        writeFile(dir / "in.obs", syntheticFile(inputObs));
        const RunResult r = run({"-i", "in.obs", "-o", "out.obs", "-n", "10"});
        ASSERT_EQ(r.code, 0) << c.why << r.err;
        // The parsed file needs a name: epochs() returns pointers into it and is deleted for
        // temporaries.
        const ParsedFile out = parseRinex(readFile(dir / "out.obs"), 2);
        const auto epochs = out.epochs();

        const int N = static_cast<int>(times.size());
        std::vector<double> expectedTimes;
        std::vector<std::vector<double>> expectedValues;
        // Epochs count from 1 here, as in the window formula above, so the time of epoch j is
        // times[j - 1] and times[j] is the next one.
        for (int j = 1; j <= N; ++j) {
            const double tj = times[j - 1];
            expectedTimes.push_back(tj);
            expectedValues.push_back({inputObs.value(0, 0, tj), inputObs.value(0, 1, tj)});
            // The exact comparison works because all times are small multiples of 30, which
            // doubles hold without rounding. The last epoch and the double gap get no inserted
            // epochs.
            if (j == N || times[j] - tj != 30.0)
                continue;
            // With N = 14, epoch 1 gives max(-2, 1) = 1, epoch 7 gives 4 and epoch 13 gives
            // min(10, 7) = 7. The gap after epoch 7 thus uses epochs 4 to 11, four on each side,
            // and the first and last windows stay where they are.
            const int w = std::min(std::max(j - 3, 1), N - 7);
            std::vector<double> x, y0, y1;
            for (int i = w; i < w + 8; ++i) {
                // Times are taken relative to the first epoch, here and in the evaluation below.
                // Both must use the same shift, or the polynomial is evaluated at the wrong place.
                x.push_back(times[i - 1] - 3600.0);
                y0.push_back(inputObs.value(0, 0, times[i - 1]));
                y1.push_back(inputObs.value(0, 1, times[i - 1]));
            }
            // An increment of 10 in a gap of 30 s leaves two inserted epochs, at 10 and 20 s; 30 s
            // would be the next input epoch.
            for (int step = 1; step <= 2; ++step) {
                const double at = tj + 10.0 * step;
                expectedTimes.push_back(at);
                expectedValues.push_back({lagrangeAt(x, y0, at - 3600.0), lagrangeAt(x, y1, at - 3600.0)});
            }
        }
        // The loop below uses one index for both lists, so different sizes have to stop the test
        // here.
        ASSERT_EQ(epochs.size(), expectedTimes.size()) << c.why;
        for (std::size_t i = 0; i < epochs.size(); ++i) {
            EXPECT_DOUBLE_EQ(epochs[i]->secondOfDay, expectedTimes[i]) << c.why << " epoch " << i;
            const auto& v = epochs[i]->obs.at("G07");
            for (int k = 0; k < 2; ++k) {
                ASSERT_TRUE(v[k].has_value()) << c.why;
                // Written with 3 decimals; the input values themselves were rounded to 1 mm.
                EXPECT_NEAR(*v[k], expectedValues[i][k], 0.003) << c.why << " epoch " << i << " type " << k;
            }
        }
    }
}

TEST_F(Program, ShortFilesAndEmptyTimeWindows)
{
    SyntheticObservations inputObs;
    // Seven is the largest count that is one short of a window; eight epochs are covered by the
    // window test above.
    inputObs.times = evenTimes(7, 30);
    writeFile(dir / "in.obs", syntheticFile(inputObs));
    RunResult r = run({"-i", "in.obs", "-o", "out.obs", "-n", "10"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Seven epochs cannot carry an eight-point polynomial: written as read, none dropped.
    ParsedFile out = parseRinex(readFile(dir / "out.obs"), 4);
    ASSERT_EQ(out.epochs().size(), 7u);
    for (int i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(out.epochs()[i]->secondOfDay, 3600.0 + 30.0 * i);

    inputObs.times = evenTimes(20, 30);
    writeFile(dir / "in.obs", syntheticFile(inputObs));

    // The increment equals the rate, so only input epochs are counted: offsets 180 to 390 s in
    // steps of 30 make 8. The epoch at 01:07:00 exists in the input but lies on the excluded end.
    r = run({"-i", "in.obs", "-o", "out.obs", "-n", "30", "-s", "20050402010300", "-e", "20050402010700"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string text = readFile(dir / "out.obs");
    out = parseRinex(text, 4);
    ASSERT_EQ(out.epochs().size(), 8u) << "01:03:00 to 01:06:30, the end excluded";
    EXPECT_DOUBLE_EQ(out.epochs().front()->secondOfDay, 3600.0 + 180.0);
    // The record must name the first epoch inside the window, 01:03:00, and not the 01:00:00 of
    // the input header.
    EXPECT_NE(text.find("  2005     4     2     1     3    0.000000                  TIME OF FIRST OBS"),
              std::string::npos);
}

TEST_F(Program, HeaderRecordsReportedOnEachReading)
{
    // The header is read twice in a run: a record that is reported and
    // ignored is reported twice; a comment that breaks the 60-column blocks
    // stops the run before anything is written.
    SyntheticObservations inputObs;
    inputObs.times = evenTimes(10, 30);
    const std::string good = syntheticFile(inputObs);
    // Searching for the complete record gives the start of its line, so the inserted records
    // become the last ones before the end of the header.
    const std::size_t end = good.find(headerLine("", "END OF HEADER"));
    std::string prnRecords;
    // The limit is 35 satellites, so the 36th record alone is surplus and its message appears once
    // per reading.
    for (int prn = 1; prn <= 36; ++prn) {
        char text[16];
        std::snprintf(text, sizeof text, "   G%2d   100", prn);
        prnRecords += headerLine(text, "PRN / # OF OBS");
    }
    const std::string secondWavelength = "Second WAVELENGTH FACT L1/2 record in file. \nRecord ignored.\n";
    const std::string tooManyPrns =
        "Number of PRN / # OF OBS records exceeds program\nlimit for maximum number of satellites. Record ignored.\n";
    struct Case { std::string inserted; int code; std::string message; int times; int prnRecords; const char* why; };
    const Case cases[] = {
        {headerLine("     2     2     1   G05", "WAVELENGTH FACT L1/2"), 0, secondWavelength, 2, 0,
         "second WAVELENGTH FACT L1/2 record"},
        {prnRecords, 0, tooManyPrns, 2, 35, "36 PRN / # OF OBS records: 35 kept"},
        {"a comment not in its columns COMMENT\n", 1,
         "*** ERROR: Program error.  Comment is not a multiple of 60.\n", 1, 0, "comment shorter than 60"},
    };
    for (const Case& c : cases) {
        writeFile(dir / "in.obs", good.substr(0, end) + c.inserted + good.substr(end));
        // Written anew for every case, because a successful case replaces it with a result.
        writeFile(dir / "out.obs", "an existing file the user keeps\n");
        const RunResult r = run({"-i", "in.obs", "-o", "out.obs", "-n", "10"});
        EXPECT_EQ(r.code, c.code) << c.why << r.err;
        // The expected messages span two lines, and countLines counts occurrences of the whole
        // text. The stopped run counts 1, since it never reaches the second reading.
        EXPECT_EQ(countLines(r.err, c.message), c.times) << c.why << "\n" << r.err;
        const std::string out = readFile(dir / "out.obs");
        // A refused run has to leave the old file as it was; the header checks below apply only to
        // a written result.
        if (c.code != 0) {
            EXPECT_EQ(out, "an existing file the user keeps\n") << c.why;
            continue;
        }
        EXPECT_EQ(countLines(out, "PRN / # OF OBS      \n"), c.prnRecords) << c.why;
        EXPECT_EQ(countLines(out, "WAVELENGTH FACT L1/2\n"), 1) << c.why;
        // Two numbers of 6 columns and 48 blanks make the 60 columns before the label. The
        // inserted record began with 2 and 2, so this shows which of the two was kept.
        EXPECT_NE(out.find("     1     1" + std::string(48, ' ') + "WAVELENGTH FACT L1/2\n"), std::string::npos)
            << c.why << ": the first record's values";
    }
}

TEST_F(Program, FirstObsRecordRoundsTheFirstEpochToSixDecimals)
{
    // The first epoch lies 0.4 us before 01:01:00. Its epoch line keeps
    // 59.9999996 s; TIME OF FIRST OBS has six decimals, and there it is
    // 01:01:00.000000, never minute 0 with second 60.
    SyntheticObservations inputObs;
    // The generator cuts hour and minute down to whole numbers, so this start becomes hour 1,
    // minute 0 and second 59.9999996 in the epoch line.
    inputObs.times = evenTimes(10, 30, 3600.0 + 59.9999996);
    writeFile(dir / "in.obs", syntheticFile(inputObs));
    const RunResult r = run({"-i", "in.obs", "-o", "out.obs", "-n", "10"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string text = readFile(dir / "out.obs");
    EXPECT_NE(text.find("  2005     4     2     1     1    0.000000                  TIME OF FIRST OBS   \n"),
              std::string::npos)
        << text.substr(0, text.find("END OF HEADER"));
    // The epoch line has seven decimals, so the time needs no rounding there. The output also
    // writes blanks where the input has zeros, as in "G 5".
    EXPECT_NE(text.find("END OF HEADER       \n  5  4  2  1  0 59.9999996  0  2G 5G12"), std::string::npos);
}

TEST_F(Program, SameRateAndLongRateIntervals)
{
    SyntheticObservations inputObs;
    inputObs.times = evenTimes(10, 30);
    writeFile(dir / "in.obs", syntheticFile(inputObs));
    RunResult r = run({"-i", "in.obs", "-o", "out.obs", "-n", "30"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string same = readFile(dir / "out.obs");
    // Both files go through the same parser, which turns "G 5" and "G05" into one name, so the
    // maps of the two can be compared directly.
    const ParsedFile in = parseRinex(readFile(dir / "in.obs"), 4), out = parseRinex(same, 4);
    ASSERT_EQ(out.epochs().size(), 10u) << "n = D inserts nothing";
    for (std::size_t i = 0; i < 10; ++i) {
        // Exact equality is intended: with nothing to interpolate, each value has to be written
        // with the digits that were read, and missing values have to stay missing.
        EXPECT_EQ(out.epochs()[i]->obs, in.epochs()[i]->obs);
        EXPECT_DOUBLE_EQ(out.epochs()[i]->clock, in.epochs()[i]->clock);
    }

    inputObs.interval = 60;
    inputObs.times = evenTimes(10, 60);
    writeFile(dir / "in.obs", syntheticFile(inputObs));
    r = run({"-i", "in.obs", "-o", "out.obs", "-n", "1"});
    ASSERT_EQ(r.code, 0) << r.err;
    const ParsedFile longRate = parseRinex(readFile(dir / "out.obs"), 4);
    const auto epochs = longRate.epochs();
    // An increment of 1 in a gap of 60 s would call for 59 epochs. Only 30 are written, which
    // makes 10 + 270 = 280 in all.
    ASSERT_EQ(epochs.size(), 10u + 9u * 30u) << "at most 30 epochs in a gap";
    // Index 0 is the first input epoch, so index 30 is the last inserted one, 30 s later, and
    // index 31 is already the second input epoch.
    EXPECT_DOUBLE_EQ(epochs[30]->secondOfDay, 3600.0 + 30.0);
    EXPECT_DOUBLE_EQ(epochs[31]->secondOfDay, 3600.0 + 60.0) << "the rest of the gap stays empty";
}

TEST_F(Program, EpochTimesMustIncrease)
{
    SyntheticObservations inputObs;
    inputObs.times = evenTimes(12, 30);
    // The sixth epoch repeats the time of the fifth, 3600 + 4 * 30 s, which is 01:02:00. The
    // values differ in nothing but what the time decides, so only the order check can object.
    inputObs.times[5] = inputObs.times[4];
    writeFile(dir / "in.obs", syntheticFile(inputObs));
    RunResult r = run({"-i", "in.obs", "-o", "out.obs", "-n", "10"});
    EXPECT_EQ(r.code, 1);
    // 2005-04-02 01:02:00 is week 1316, second 522120: 796438920 s.
    EXPECT_EQ(r.err, "\n\n*** ERROR: Epoch times out of synch between   5  4  2  1  2   0.000000 "
                     "(7.964389e+08)  and   5  4  2  1  2   0.000000 (7.964389e+08) .\n");
    EXPECT_FALSE(fs::exists(dir / "out.obs"));

    // The same repeat before the start time is not noticed.
    r = run({"-i", "in.obs", "-o", "out.obs", "-n", "10", "-s", "20050402010300"});
    EXPECT_EQ(r.code, 0) << r.err;
}

TEST_F(Program, EventRecordsPassThroughAndSplitTheWindow)
{
    SyntheticObservations inputObs;
    inputObs.numTypes = 2;
    inputObs.sats = {"G07"};
    inputObs.value = [](int, int k, double t) {
        return 1.0e6 * std::exp(-t / 900.0) * (k + 1) + 50.0 * std::cos(t / 37.0);
    };
    inputObs.times = evenTimes(20, 30);
    const std::string comment = headerLine("RINEX FILE SPLICE", "COMMENT");
    const std::string flag4 = "                            4  1\n" + comment;
    // A count of 0 means that no line follows, so the next line is an epoch again. Taking one line
    // too many here would swallow that epoch.
    const std::string flag2 = "                            2  0\n";
    // The keys are epoch indices from 0: -1 puts the record before the first epoch, 9 behind the
    // tenth and 19 behind the last of the twenty.
    inputObs.eventsAfter[-1] = flag4;
    inputObs.eventsAfter[9] = flag4 + flag2;
    inputObs.eventsAfter[19] = flag4;
    writeFile(dir / "in.obs", syntheticFile(inputObs));
    const RunResult r = run({"-i", "in.obs", "-o", "out.obs", "-n", "15"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string text = readFile(dir / "out.obs");
    const ParsedFile out = parseRinex(text, 2);

    // Events in place: before the first epoch, after the tenth, at the end.
    std::vector<int> eventAt;
    // Counting the epochs passed before each event describes its place without depending on line
    // numbers in the output.
    int epochsSoFar = 0;
    for (const ParsedEpoch& rec : out.records) {
        if (rec.flag >= 2)
            eventAt.push_back(epochsSoFar);
        else
            ++epochsSoFar;
    }
    // An increment of 15 puts one epoch into each gap of 30 s, so ten epochs with nine gaps make
    // 19.
    const int perSegment = 10 + 9; // ten epochs, nine filled gaps
    // The 19 appears twice because two event records follow the tenth epoch directly. The last
    // value, 38, shows that the final event comes after all epochs.
    EXPECT_EQ(eventAt, (std::vector<int>{0, perSegment, perSegment, 2 * perSegment}));
    EXPECT_EQ(countLines(text, comment), 3);
    EXPECT_NE(text.find(flag4 + flag2), std::string::npos) << "event records unchanged";

    // Each half is interpolated from its own epochs only: the last gap before
    // the event uses epochs 3..10, not epochs from after it.
    const auto epochs = out.epochs();
    ASSERT_EQ(static_cast<int>(epochs.size()), 2 * perSegment);
    std::vector<double> x, y;
    // These are the input epochs 3 to 10 counted from 1, the window that a segment of ten gives
    // for its ninth gap: min(max(9 - 3, 1), 10 - 7) = 3.
    for (int i = 2; i < 10; ++i) {
        x.push_back(30.0 * i);
        y.push_back(inputObs.value(0, 0, 3600.0 + 30.0 * i));
    }
    // In a segment, input and inserted epochs alternate, so index 18 is the tenth input epoch and
    // index 17 the one inserted before it, at 8 * 30 + 15 = 255 s.
    EXPECT_DOUBLE_EQ(epochs[perSegment - 2]->secondOfDay, 3600.0 + 8 * 30.0 + 15.0);
    EXPECT_NEAR(*epochs[perSegment - 2]->obs.at("G07")[0], lagrangeAt(x, y, 8 * 30.0 + 15.0), 0.003);
    // Index 19 has to be the eleventh input epoch at 300 s. An epoch inserted over the event would
    // stand there with 285 s.
    EXPECT_DOUBLE_EQ(epochs[perSegment]->secondOfDay, 3600.0 + 300.0) << "no epoch inserted across the event";
}

TEST_F(Program, WindowsLineEndsGiveTheSameResult)
{
    SyntheticObservations inputObs;
    inputObs.times = evenTimes(12, 30);
    const std::string unix = syntheticFile(inputObs);
    std::string crlf;
    for (char c : unix) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    writeFile(dir / "unix.obs", unix);
    writeFile(dir / "dos.obs", crlf);
    ASSERT_EQ(run({"-i", "unix.obs", "-o", "a.obs", "-n", "5"}).code, 0);
    const RunResult r = run({"-i", "dos.obs", "-o", "b.obs", "-n", "5"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Equality byte for byte also means that the line ends of the output don't depend on those of
    // the input.
    EXPECT_EQ(readFile(dir / "a.obs"), readFile(dir / "b.obs"));
}

TEST_F(Program, BadInputsFailCleanly)
{
    SyntheticObservations inputObs;
    inputObs.times = evenTimes(12, 30);
    const std::string good = syntheticFile(inputObs);
    // The label has 20 columns and a line end, so adding 21 leads to the first byte of the first
    // epoch line.
    const std::size_t bodyAt = good.find("END OF HEADER") + 21;
    const std::string header = good.substr(0, bodyAt), body = good.substr(bodyAt);
    // Removes the whole line that holds the label, from behind the previous line end up to and
    // including its own. The other records stay, so the message can only concern this one.
    auto withoutRecord = [&](const std::string& label) {
        std::string t = good;
        const std::size_t at = t.find(label);
        const std::size_t start = t.rfind('\n', at) + 1;
        t.erase(start, t.find('\n', at) + 1 - start);
        return t;
    };
    // The bytes come from a formula, so the input is the same in every run and a failure can be
    // repeated.
    std::string binary;
    for (int i = 0; i < 4096; ++i)
        binary.push_back(static_cast<char>((i * 7919 + 13) & 0xff));
    // Thirteen is one more than the 12 satellites that fit on a single epoch line.
    std::vector<std::string> thirteen;
    for (int i = 1; i <= 13; ++i)
        thirteen.push_back((i < 10 ? "G0" : "G") + std::to_string(i));
    HeaderFields tenTypes;
    tenTypes.types = {"L1", "L2", "C1", "P1", "P2", "D1", "D2", "S1", "S2", "T1"};
    std::string epochGarbage = good;
    // The first epoch takes 81 + 2 * 65 = 211 bytes, and its satellite list starts 29 bytes in.
    // Searching from 200 therefore passes it and finds the list of the second epoch. The
    // replacement has the same 9 characters, so the columns stay in place.
    epochGarbage.replace(epochGarbage.find("  2G05G12", bodyAt + 200), 9, "  2G05Gxx");

    struct Case { std::string text; std::string message; const char* why; };
    // The cuts are chosen by columns. Going back 81 from the body removes exactly the END OF
    // HEADER line, while 200 ends inside a record. In the last epoch line, 36 bytes stop one full
    // name and one letter into the satellite list, and 20 bytes stop within the seconds, before
    // the flag. At 300 bytes the body is 8 bytes into the first value of the second epoch. An
    // empty message accepts whatever text appears.
    const Case cases[] = {
        {"", "*** Error: Missing RINEX VERSION / TYPE record.", "empty file"},
        {good.substr(0, bodyAt - 200), "Invalid header record: ", "header cut inside a record"},
        {good.substr(0, bodyAt - 81), "*** Error: Missing END OF HEADER record.", "header cut after a record"},
        {withoutRecord("TIME OF FIRST OBS"), "*** Error: Missing TIME OF FIRST OBS record.", "missing required record"},
        {withoutRecord("ANT # / TYPE"), "*** Error: Missing ANT # / TYPE record.", "missing antenna record"},
        {binary, "", "binary file"},
        {header + " 05  4  2  1  0  0.0000000  0\n" + body, "Epoch line cut short", "epoch line cut short"},
        {epochGarbage, "invalid satellite number", "garbage in a later epoch line"},
        {header + body.substr(0, body.rfind(" 05  4  2") + 36), "cut short inside its satellite list",
         "input cut inside the last epoch line"},
        {header + body.substr(0, body.rfind(" 05  4  2") + 20), "without a valid epoch flag",
         "input cut inside the last epoch's time"},
        {header + epochLine(5, 4, 2, 0, 59, 0.0, 0, thirteen) + body, "13 satellites", "more than 12 satellites"},
        {observationHeader(tenTypes) + body, "must give 1 to 9 observation types", "more than 9 types"},
        {header + body + std::string(400, '9') + "\n", "longer than 254 characters", "over-long line"},
        {header + body.substr(0, 300) + "  12345678.9xx    \n" + body.substr(300), "", "garbage observation value"},
    };
    for (const Case& c : cases) {
        writeFile(dir / "in.obs", c.text);
        writeFile(dir / "out.obs", "an existing file the user keeps\n");
        const RunResult r = run({"-i", "in.obs", "-o", "out.obs", "-n", "5"});
        EXPECT_EQ(r.code, 1) << c.why;
        // Exit code 1 and no signal together show that the program refused the file itself and
        // didn't end through a fault.
        EXPECT_EQ(r.signal, 0) << c.why;
        EXPECT_FALSE((r.err + r.out).empty()) << c.why;
        for (const char ch : r.err + r.out)
            ASSERT_TRUE(ch == '\n' || (ch >= ' ' && ch <= '~')) << c.why << ": the console gets byte "
                                                                << static_cast<int>(static_cast<unsigned char>(ch));
        // The two streams are joined, so the case leaves open which of them carries the message.
        EXPECT_NE((r.err + r.out).find(c.message), std::string::npos) << c.why << "\n" << r.err << r.out;
        EXPECT_EQ(readFile(dir / "in.obs"), c.text) << c.why << ": input untouched";
        EXPECT_EQ(readFile(dir / "out.obs"), "an existing file the user keeps\n") << c.why << ": output kept";
        int files = 0;
        for (const auto& entry : fs::directory_iterator(dir)) {
            (void)entry;
            ++files;
        }
        // Two names are left, in.obs and out.obs. A temporary file started before the refusal
        // would make a third.
        EXPECT_EQ(files, 2) << c.why << ": no temporary file left";
    }
}

// Text of the input that a message quotes reaches the terminal with every
// byte outside printable ASCII written as \xhh: a binary or hostile file
// cannot send control sequences (here: clear the screen, set the window
// title, colours) to it.
TEST_F(Program, QuotedInputReachesTheConsoleAsEscapes)
{
    SyntheticObservations inputObs;
    inputObs.times = evenTimes(12, 30);
    const std::string good = syntheticFile(inputObs);
    // Replaces the complete line with the label, line end included, so the given line has to bring
    // its own.
    auto withRecord = [&](const std::string& label, const std::string& line) {
        std::string t = good;
        const std::size_t at = t.find(label);
        const std::size_t start = t.rfind('\n', at) + 1;
        t.replace(start, t.find('\n', at) + 1 - start, line);
        return t;
    };
    // Holds an escape, a bell and another escape, so the quote has to deal with several such bytes
    // in a row and not just with the first.
    const std::string title = "\x1b]0;owned\x07\x1b[2J";
    std::string badSatellite = good;
    // The search starts at 2000 to get past the header and the first epochs. The text keeps its 9
    // characters, so only the second name is unreadable.
    badSatellite.replace(badSatellite.find("  2G05G12", 2000), 9, "  2G05G\x1b[");
    std::string badValue = good;
    // Two characters are exchanged for two, which leaves the columns behind them in place and the
    // garbage confined to one value.
    badValue.replace(badValue.find("7 ", 2000) - 4, 2, "\x1b[");

    struct Case { std::string text; std::vector<std::string> extra; std::string quote; const char* why; };
    // The last two cases fix how a long quote is shortened: after 40 bytes of the text, not 40
    // characters of the quote. With 39 letters and an escape byte, the fortieth is still written
    // in full as \x1b before the dots.
    const Case cases[] = {
        {withRecord("MARKER NAME", "TEST" + title + "\xc3\xbc\n"), {},
         "Invalid header record: \nTEST\\x1b]0;owned\\x07\\x1b[2J\\xc3\\xbc\n", "unknown header record"},
        {withRecord("INTERVAL", headerLine("\x1b[31m30", "INTERVAL")), {},
         "Invalid number in header record:\n\\x1b[31m30", "garbage in a number of the header"},
        {withRecord("# / TYPES OF OBSERV", headerLine("\x1b[1m4    L1    C1    L2    P2", "# / TYPES OF OBSERV")), {},
         "this file gives \"\\x1b[1m4 \"", "garbage number of types"},
        {withRecord("WAVELENGTH FACT", headerLine("     1     1     8\tG01\x1b[5m", "WAVELENGTH FACT L1/2")), {},
         "     1     1     8\\x09G01\\x1b[5m", "too many wavelength satellites"},
        {badSatellite, {}, "  2G05G\\x1b[", "garbage satellite in an epoch line"},
        {badValue, {}, "\\x1b[", "garbage observation value"},
        {good, {"-s", "2005\x1b[2J0402"}, "must be 14 digits YYYYMMDDhhmmss: 2005\\x1b[2J0402\n", "bad start text"},
        {good, {"\x1b[2Jextra"}, "Bad parameter on command line: \\x1b[2Jextra\n", "stray argument"},
        {good, {"-e", std::string(150, 'y') + "\x1b"}, "longer than 127 characters: " + std::string(40, 'y') + "...",
         "over-long option text"},
        {good, {"-e", std::string(39, 'y') + "\x1b" + std::string(100, 'z')},
         "longer than 127 characters: " + std::string(39, 'y') + "\\x1b...\n", "the same, an escape in its quote"},
    };
    for (const Case& c : cases) {
        writeFile(dir / "in.obs", c.text);
        std::vector<std::string> args = {"-i", "in.obs", "-o", "out.obs", "-n", "5"};
        // The additional arguments go behind a complete command line, so without them the run
        // would have everything it needs.
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const RunResult r = run(args);
        const std::string console = r.err + r.out;
        EXPECT_NE(console.find(c.quote), std::string::npos) << c.why << "\n" << console;
        for (const char ch : console)
            ASSERT_TRUE(ch == '\n' || (ch >= ' ' && ch <= '~'))
                << c.why << ": the console gets byte " << static_cast<int>(static_cast<unsigned char>(ch));
    }
}

// A receiver or a copy that stopped inside the last epoch: the run writes
// what the file holds, as if the last epoch had listed only the satellites
// written before the end, and says once that the epoch was cut.
TEST_F(Program, FileCutInsideItsLastEpochGivesTheEpochAsFarAsItWasWritten)
{
    SyntheticObservations inputObs;
    inputObs.times = evenTimes(12, 30);
    inputObs.sats = {"G01", "G04", "G07", "G11", "G19", "G20", "G23", "G24", "G28"};
    const std::string text = syntheticFile(inputObs);
    // The last match is the start of the twelfth epoch, so everything before it is a complete file
    // with eleven.
    const std::size_t last = text.rfind(" 05  4  2");
    const std::string before = text.substr(0, last);
    const std::string lastLine = text.substr(last, 81);
    // The offsets used below rest on this layout: the count in columns 30 to 32, names of three
    // characters from column 33 on. The check stops the test if the generator changes.
    ASSERT_EQ(lastLine.substr(29, 3), "  9");
    // Four values of 16 characters and a line end make 65 bytes per satellite, and the epoch line
    // before them takes 81.
    auto satLine = [&](int i) { return text.substr(last + 81 + 65 * static_cast<std::size_t>(i), 65); };
    // The last epoch line as it would list only its first n satellites.
    auto listing = [&](int n) {
        std::string l = lastLine;
        char count[4];
        std::snprintf(count, sizeof count, "%3d", n);
        l.replace(29, 3, count);
        // The names left out become blanks instead of being removed, because the clock offset has
        // to stay in its column. For n = 3 this clears 18 characters from position 41.
        l.replace(32 + 3 * static_cast<std::size_t>(n), 3 * (9 - static_cast<std::size_t>(n)),
                  3 * (9 - static_cast<std::size_t>(n)), ' ');
        return l;
    };
    const std::string firstThree = satLine(0) + satLine(1) + satLine(2);

    const std::vector<std::string> nine = inputObs.sats;
    const std::vector<std::string> three(nine.begin(), nine.begin() + 3), four(nine.begin(), nine.begin() + 4);

    // Each case is a pair: the cut file, and a complete file that should give the same output. The
    // expected result thus comes from the program itself, run on input without a cut.
    struct Case {
        std::string cut, whole, note;
        double lastTime;                  // of the last epoch written
        std::vector<std::string> lastSats; // and its satellites
        const char* why;
    };
    // The 26 characters of the fourth satellite hold its first value in 16 columns and 10 of the
    // second. The half-read value is dropped, so the complete file ends that line after 16. With
    // no satellite line at all, the whole epoch is left out and the last time is 3900 instead of
    // 3930. The 72 characters stop 4 into the clock offset, which starts after 68.
    const Case cases[] = {
        {before + lastLine + firstThree, before + listing(3) + firstThree, "keeps the 3 satellites", 3930, three,
         "cut after the third of nine satellites"},
        {before + lastLine + firstThree + satLine(3).substr(0, 26),
         before + listing(4) + firstThree + satLine(3).substr(0, 16) + "\n", "keeps the 4 satellites", 3930, four,
         "cut in the digits of the fourth satellite's second value"},
        {before + lastLine, before, "left out", 3900, nine, "cut after the last epoch line"},
        {before + lastLine.substr(0, 72), before, "left out", 3900, nine, "cut inside the last epoch's clock offset"},
    };
    for (const Case& c : cases) {
        writeFile(dir / "whole.obs", c.whole);
        const RunResult whole = run({"-i", "whole.obs", "-o", "whole.out", "-n", "5"});
        ASSERT_EQ(whole.code, 0) << c.why << whole.err;
        // The comparison file must not cause the warning itself, or it wouldn't stand for an input
        // without a cut.
        EXPECT_EQ(whole.err, "") << c.why;

        writeFile(dir / "cut.obs", c.cut);
        writeFile(dir / "cut.out", "an older result\n");
        const RunResult r = run({"-i", "cut.obs", "-o", "cut.out", "-n", "5"});
        ASSERT_EQ(r.code, 0) << c.why << r.err;
        EXPECT_NE(r.out.find("Interpolation complete."), std::string::npos) << c.why;
        const std::string warning =
            "*** Warning: The input ends inside the observations of the epoch at  5  4  2  1  5 30.0000000;";
        // The count has to be exactly 1, so a warning repeated by a further reading or missing
        // altogether fails.
        EXPECT_EQ(countLines(r.err, warning), 1) << c.why << "\n" << r.err;
        EXPECT_NE(r.err.find(c.note), std::string::npos) << c.why << "\n" << r.err;
        const std::string written = readFile(dir / "cut.out");
        EXPECT_EQ(written, readFile(dir / "whole.out")) << c.why;
        const ParsedFile out = parseRinex(written, 4);
        ASSERT_FALSE(out.epochs().empty()) << c.why;
        EXPECT_EQ(out.epochs().back()->secondOfDay, c.lastTime) << c.why;
        EXPECT_EQ(out.epochs().back()->sats, c.lastSats) << c.why;
    }
}

// A file that changes while it is read (cut by a copy that starts again, a
// receiver still writing, a rewrite in place) gives no result: exit 1 with
// the message, and an older output stays as it was.
TEST_F(Program, InputThatChangesWhileItIsReadGivesNoResult)
{
    // The run waits in mid-file while the test changes its input.
    SyntheticObservations inputObs = longOneSecondObservations();
    const std::string input = syntheticFile(inputObs);
    // The epoch 2000 s after the start lies beyond the place where the full pipe stops the run,
    // near epoch 1190, so the cut takes away data that hasn't been listed yet.
    const std::size_t epoch2000 = input.find(" 05  4  2  1 33 20.0000000");
    ASSERT_NE(epoch2000, std::string::npos);
    // The 3000 epochs end at 2999 s, so this one continues them with the same spacing and is a
    // valid next epoch.
    inputObs.times = {3600.0 + 3000.0};
    const std::string later = syntheticFile(inputObs);
    const std::string oneMore = later.substr(later.find("END OF HEADER") + 21);
    // The last digit other than 0 lies near the end of the file, far behind the place where the
    // run waits.
    const std::size_t digit = input.find_last_of("123456789");

    struct Case { std::function<void(const fs::path&)> change; const char* why; };
    const Case cases[] = {
        {[&](const fs::path& p) { fs::resize_file(p, epoch2000); }, "cut at an epoch boundary"},
        {[&](const fs::path& p) {
             // The temporary stream is closed at the end of the statement, so the epoch is in the
             // file before the run is allowed to go on.
             std::ofstream(p, std::ios::binary | std::ios::app) << oneMore;
         },
         "an epoch appended"},
        {[&](const fs::path& p) {
             // Opening for both reading and writing keeps the content; for writing alone the file
             // would be emptied.
             std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
             f.seekp(static_cast<std::streamoff>(digit));
             // A digit is exchanged for another one, so the file stays readable and keeps its
             // size. Neither parsing nor the length can show this change.
             f.put(input[digit] == '1' ? '2' : '1');
         },
         "a value of a later epoch rewritten in place, the size kept"},
    };
    for (const Case& c : cases) {
        writeFile(dir / "in.obs", input);
        // An old file: any write during the run gives it a new time.
        const struct timespec old[2] = {{1577836800, 0}, {1577836800, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "in.obs").c_str(), old, 0), 0);
        writeFile(dir / "out.obs", "an older result\n");
        int reader = -1;
        const pid_t pid = startRunThatWaitsInMidFile(dir, reader, c.why);
        ASSERT_GT(pid, 0);
        // The change falls between two fixed points: output has already been written, and the run
        // can't finish before the pipe is read below.
        c.change(dir / "in.obs");
        std::string listing;
        char buf[65536];
        // Emptying the pipe lets the program continue, and read returns 0 once it has ended. This
        // has to happen before the wait, which would otherwise last forever, with the program
        // still blocked on its listing.
        for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;)
            listing.append(buf, static_cast<std::size_t>(n));
        ::close(reader);
        const RunResult r = waitRinfill(pid, dir);
        EXPECT_EQ(r.code, 1) << c.why;
        EXPECT_NE(r.err.find("*** ERROR: The input file changed while it was read: in.obs\n"), std::string::npos)
            << c.why << "\n" << r.err;
        // Standard output went to the pipe, so the text is searched for in the listing collected
        // here and not in the run's result.
        EXPECT_EQ(listing.find("Interpolation complete."), std::string::npos) << c.why;
        EXPECT_EQ(readFile(dir / "out.obs"), "an older result\n") << c.why;
        EXPECT_EQ(folderNames(dir), (std::vector<std::string>{"in.obs", "out.obs"})) << c.why << ": no stray file";
    }
}

TEST_F(Program, ReadErrorsAndFailedWrites)
{
    // A folder can be opened for reading on Linux, but reading from it fails, which leads to
    // "Unable to read" and not "Unable to open".
    fs::create_directory(dir / "folder.obs");
    RunResult r = run({"-i", "folder.obs", "-o", "out.obs", "-n", "5"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "*** ERROR: Unable to read file: folder.obs\n");

    SyntheticObservations inputObs;
    inputObs.times = evenTimes(12, 30);
    writeFile(dir / "in.obs", syntheticFile(inputObs));
    // The device /dev/full accepts being opened and answers each write with "no space left", so
    // this stands for a disk that fills up during the run.
    r = run({"-i", "in.obs", "-o", "/dev/full", "-n", "5"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "*** ERROR: Unable to write file: /dev/full\n");
    EXPECT_EQ(r.out.find("Interpolation complete."), std::string::npos);
}

TEST_F(Program, ReadOnlyOutputIsRefusedAndKept)
{
    // The result replaces the output file only where the file could have
    // been opened for writing. Root may write any file, so as root the
    // program runs as an ordinary user.
    std::vector<std::string> prefix;
    if (::geteuid() == 0) {
        // The full path is needed because the program is started with posix_spawn, which doesn't
        // search PATH.
        const std::string setpriv = vandtest::findProgram("setpriv");
        if (setpriv.empty())
            GTEST_SKIP() << "running as root without setpriv";
        prefix = {setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
        // The other user needs to create files in this folder. Otherwise the run could be refused
        // because of the folder, and the mode of the output file would not be tested.
        fs::permissions(dir, fs::perms::all);
        // The build may lie in a folder that user cannot enter.
        const RunResult probe = runRinfill({}, dir, prefix);
        if (probe.code != 1 || probe.err.find("Usage: rinfill") == std::string::npos)
            GTEST_SKIP() << "rinfill cannot run as user nobody here: " << probe.err;
    }
    SyntheticObservations inputObs;
    inputObs.times = evenTimes(10, 30);
    writeFile(dir / "in.obs", syntheticFile(inputObs));
    writeFile(dir / "kept.obs", "a file the user made read-only\n");
    // The input is read-only as well, which must not matter, since it only has to be read.
    fs::permissions(dir / "in.obs", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir / "kept.obs", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The fixture's run() takes no prefix, so the function behind it is called directly.
    const RunResult r = runRinfill({"-i", "in.obs", "-o", "kept.obs", "-n", "10"}, dir, prefix);
    EXPECT_EQ(r.code, 1) << r.err;
    // The folder itself can be written to, so replacing the file by renaming another onto it would
    // work. The refusal has to come from the file's own permissions.
    EXPECT_EQ(r.err, "*** ERROR: Unable to open file: kept.obs\n");
    EXPECT_EQ(readFile(dir / "kept.obs"), "a file the user made read-only\n");
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 2) << "no temporary file left";
}

TEST_F(Program, OutputThroughASymbolicLinkWritesItsTarget)
{
    SyntheticObservations inputObs;
    inputObs.times = evenTimes(10, 30);
    writeFile(dir / "in.obs", syntheticFile(inputObs));
    fs::create_directory(dir / "results");
    writeFile(dir / "results" / "real.obs", "the previous result\n");
    // A relative target is resolved from the folder of the link, not from the working directory of
    // the test.
    fs::create_symlink("results/real.obs", dir / "link.obs");
    const RunResult r = run({"-i", "in.obs", "-o", "link.obs", "-n", "10"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Renaming a finished file onto the link's name would replace the link and leave the old
    // result in the target. Both this check and the content of the target are needed to exclude
    // that.
    EXPECT_TRUE(fs::is_symlink(dir / "link.obs")) << "the link stays a link";
    const std::string result = readFile(dir / "results" / "real.obs");
    EXPECT_NE(result.find("END OF HEADER"), std::string::npos) << result;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir / "results")) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1) << "no temporary file left beside the target";
}

TEST_F(Program, InterruptEndsTheRunWithItsMessage)
{
    const fs::path fifo = dir / "in.obs";
    // Reading from a FIFO without data blocks, so the program stands still at a known place until
    // the signal arrives.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case { int signal; const char* text; };
    const Case cases[] = {{SIGINT, "User interrupt."},
                          {SIGTERM, "External termination signal."},
                          {SIGHUP, "Unknown interrupt, code: 1"},
                          {SIGQUIT, "Unknown interrupt, code: 3"},
                          {SIGPIPE, "Unknown interrupt, code: 13"}};
    for (const Case& c : cases) {
        const pid_t pid = startRinfill({"-i", "in.obs", "-o", "out.obs", "-n", "5"}, dir);
        ASSERT_GT(pid, 0);
        // A non-blocking open for writing succeeds once the program has the
        // FIFO open for reading: then its handlers are in place, and it waits
        // in its first read for data that never comes.
        int writer = -1;
        // While no reader has the FIFO open, the non-blocking open fails at once, hence the
        // retries. They sleep for at most 20 s (2000 times 10 ms).
        for (int i = 0; i < 2000 && writer < 0; ++i) {
            writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer < 0)
                ::usleep(10 * 1000);
        }
        ASSERT_GE(writer, 0);
        ::kill(pid, c.signal);
        // The writing end is closed only after the program has ended. Closing it earlier would
        // give the waiting read an end of file, and the run might stop for that reason instead of
        // the signal.
        const RunResult r = waitRinfill(pid, dir);
        ::close(writer);
        // An exit code of 1 means that the handler ended the process in the normal way; after a
        // death by the signal itself the code would read -1.
        EXPECT_EQ(r.code, 1) << c.text;
        EXPECT_EQ(r.err, std::string("\n*** ERROR: System error occurred: ") + c.text + "\n");
        EXPECT_FALSE(fs::exists(dir / "out.obs"));
    }
}

TEST_F(Program, DailyOneSecondFileCountsPast65535Epochs)
{
    SyntheticObservations inputObs;
    inputObs.interval = 1;
    inputObs.numTypes = 1;
    inputObs.sats = {"G05"};
    inputObs.withClock = false;
    // The values are whole numbers, which three decimals and a double both hold exactly, so the
    // last one can be compared without a tolerance.
    inputObs.value = [](int, int, double t) { return 2.0e7 + t; };
    // Starting at 0 s, the 70000 epochs end at 69999 s, still within the 86400 s of the day. The
    // count is larger than a 16-bit counter can hold.
    inputObs.times = evenTimes(70000, 1.0, 0.0);
    writeFile(dir / "in.obs", syntheticFile(inputObs));
    const RunResult r = run({"-i", "in.obs", "-o", "out.obs", "-n", "1"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string text = readFile(dir / "out.obs");
    // A counter that wrapped around to 0 would make the program take a later epoch for the first
    // one and write a second header.
    EXPECT_EQ(countLines(text, "END OF HEADER"), 1) << "the header is written once";
    const ParsedFile parsed = parseRinex(text, 1);
    const auto epochs = parsed.epochs();
    ASSERT_EQ(epochs.size(), 70000u);
    EXPECT_DOUBLE_EQ(epochs.back()->secondOfDay, 69999.0);
    EXPECT_DOUBLE_EQ(*epochs.back()->obs.at("G05")[0], 2.0e7 + 69999.0);
}

// Window texts that name no time, and windows that hold no epoch: refused
// before anything is written, an existing output kept as it was.
TEST_F(Program, WindowsWithoutEpochsAreRefused)
{
    SyntheticObservations inputObs;
    inputObs.times = evenTimes(20, 30); // 2005-04-02 01:00:00 to 01:09:30
    const std::string input = syntheticFile(inputObs);
    writeFile(dir / "in.obs", input);
    struct Case { std::vector<std::string> window; std::string err; const char* why; };
    // A missing bound appears in the messages as a default: 19700101000000 for the start and
    // 21000101000000 for the end. Start and end are compared as a half-open window, so equal times
    // are refused as empty, and an end on the first epoch holds nothing.
    const Case cases[] = {
        {{"-s", "20050231000000"}, "*** ERROR: Starting date & time (-s) is not a valid date and time: 20050231000000\n",
         "31 February"},
        {{"-e", "20050231000000"}, "*** ERROR: Ending date & time (-e) is not a valid date and time: 20050231000000\n",
         "31 February as the end"},
        {{"-s", "20050229000000"}, "*** ERROR: Starting date & time (-s) is not a valid date and time: 20050229000000\n",
         "29 February of a common year"},
        {{"-e", "21000229000000"}, "*** ERROR: Ending date & time (-e) is not a valid date and time: 21000229000000\n",
         "2100 is no leap year"},
        {{"-s", "20050431000000"}, "*** ERROR: Starting date & time (-s) is not a valid date and time: 20050431000000\n",
         "31 April"},
        {{"-s", "20050402240000"}, "*** ERROR: Starting date & time (-s) is not a valid date and time: 20050402240000\n",
         "hour 24"},
        {{"-s", "20050400000000"}, "*** ERROR: Starting date & time (-s) is not a valid date and time: 20050400000000\n",
         "day 0"},
        {{"-s", "20050403000000"},
         "*** ERROR: No epoch of in.obs lies in the time window from 20050403000000 to 21000101000000.\n",
         "the window starts after the last epoch"},
        {{"-e", "20050402010000"},
         "*** ERROR: No epoch of in.obs lies in the time window from 19700101000000 to 20050402010000.\n",
         "the window ends at the first epoch, which it excludes"},
        {{"-s", "20050402010001", "-e", "20050402010029"},
         "*** ERROR: No epoch of in.obs lies in the time window from 20050402010001 to 20050402010029.\n",
         "a window between two epochs"},
        {{"-s", "20050402010300", "-e", "20050402010300"},
         "*** ERROR: Starting date & time (-s) 20050402010300 is not before the ending date & time (-e) "
         "20050402010300.\n",
         "an empty window"},
        {{"-s", "20050402010300", "-e", "20050402010000"},
         "*** ERROR: Starting date & time (-s) 20050402010300 is not before the ending date & time (-e) "
         "20050402010000.\n",
         "start after end"},
    };
    for (const Case& c : cases) {
        // Every case runs twice, because a refusal has two results to keep: no new file where
        // there was none, and an unchanged one where there was.
        for (const bool existing : {false, true}) {
            if (existing)
                writeFile(dir / "out.obs", "an existing file the user keeps\n");
            std::vector<std::string> args = {"-i", "in.obs", "-o", "out.obs", "-n", "10"};
            args.insert(args.end(), c.window.begin(), c.window.end());
            const RunResult r = run(args);
            EXPECT_EQ(r.code, 1) << c.why;
            EXPECT_EQ(r.err, c.err) << c.why;
            EXPECT_EQ(r.out.find("Interpolation complete."), std::string::npos) << c.why;
            EXPECT_EQ(readFile(dir / "in.obs"), input) << c.why << ": input untouched";
            if (existing) {
                EXPECT_EQ(readFile(dir / "out.obs"), "an existing file the user keeps\n") << c.why;
                EXPECT_EQ(folderNames(dir), (std::vector<std::string>{"in.obs", "out.obs"})) << c.why;
            } else {
                EXPECT_EQ(folderNames(dir), std::vector<std::string>{"in.obs"}) << c.why << ": no output, no stray file";
            }
            // Clears the file for the next case, whose first run expects a folder without it.
            // Removing a name that doesn't exist is no error here.
            fs::remove(dir / "out.obs");
        }
    }
    // The last day of February of a leap year is a date.
    const RunResult r = run({"-i", "in.obs", "-o", "out.obs", "-n", "10", "-s", "20040229000000"});
    EXPECT_EQ(r.code, 0) << r.err;
}

// What editors add to a file that is otherwise sound: read as if it were not
// there, with the same result byte for byte.
TEST_F(Program, EditorAdditionsAroundTheRecordsAreRead)
{
    SyntheticObservations inputObs;
    inputObs.times = evenTimes(12, 30);
    const std::string clean = syntheticFile(inputObs);
    writeFile(dir / "in.obs", clean);
    // The result for the unchanged file serves as the reference, so the cases don't depend on its
    // exact content.
    ASSERT_EQ(run({"-i", "in.obs", "-o", "expected.obs", "-n", "10"}).code, 0);
    const std::string expected = readFile(dir / "expected.obs");
    // The reference is removed because each case compares the complete list of names in the
    // folder.
    fs::remove(dir / "expected.obs");
    // Makes sure that the reference holds a proper version record. That record stands first in the
    // file, so a byte-order mark left in front would push its columns three bytes to the right.
    ASSERT_NE(expected.find("     2.10           OBSERVATION DATA    G (GPS)"), std::string::npos);
    std::string crlf;
    for (char ch : clean) {
        if (ch == '\n')
            crlf.push_back('\r');
        crlf.push_back(ch);
    }
    const std::string bom = "\xEF\xBB\xBF";
    struct Case { std::string text; const char* why; };
    const Case cases[] = {
        {clean + "\n", "one empty line after the last epoch"},
        {clean + "\n\n\n", "several empty lines after the last epoch"},
        {clean + "   \n", "a line of blanks after the last epoch"},
        {clean + "\t \n  ", "blanks and a tab, the last line without its line end"},
        {crlf + "\r\n", "an empty line in a file with Windows line ends"},
        {bom + clean, "a UTF-8 byte-order mark"},
        {bom + bom + clean, "the mark twice"},
        {bom + crlf + "\r\n", "byte-order mark, Windows line ends and an empty last line"},
    };
    for (const Case& c : cases) {
        writeFile(dir / "in.obs", c.text);
        const RunResult r = run({"-i", "in.obs", "-o", "out.obs", "-n", "10"});
        EXPECT_EQ(r.code, 0) << c.why << "\n" << r.err;
        EXPECT_EQ(r.err, "") << c.why;
        // The comparison stands inside EXPECT_TRUE so that a failure doesn't print two complete
        // files.
        EXPECT_TRUE(readFile(dir / "out.obs") == expected) << c.why << ": the same result as the clean file";
        EXPECT_EQ(readFile(dir / "in.obs"), c.text) << c.why << ": input untouched";
        EXPECT_EQ(folderNames(dir), (std::vector<std::string>{"in.obs", "out.obs"})) << c.why;
        fs::remove(dir / "out.obs");
    }

    // A mark inside the file, and an empty line with epochs after it, are no
    // such additions.
    const std::size_t bodyAt = clean.find("END OF HEADER") + 21;
    const std::size_t secondEpoch = clean.find(" 05  4  2  1  0 30.0000000");
    ASSERT_NE(secondEpoch, std::string::npos);
    struct Bad { std::string text; std::string message; const char* why; };
    const Bad bad[] = {
        {clean.substr(0, secondEpoch) + "\n" + clean.substr(secondEpoch),
         "*** ERROR: Empty line between epochs (input line ", "an empty line between two epochs"},
        {clean.substr(0, bodyAt) + "\n" + clean.substr(bodyAt), "*** ERROR: Empty line between epochs",
         "an empty line before the first epoch"},
        {clean.substr(0, bodyAt) + bom + clean.substr(bodyAt), "(input line 15)", "a mark before the first epoch"},
    };
    for (const Bad& c : bad) {
        writeFile(dir / "in.obs", c.text);
        writeFile(dir / "out.obs", "an existing file the user keeps\n");
        const RunResult r = run({"-i", "in.obs", "-o", "out.obs", "-n", "10"});
        EXPECT_EQ(r.code, 1) << c.why;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.why << "\n" << r.err;
        EXPECT_EQ(readFile(dir / "in.obs"), c.text) << c.why << ": input untouched";
        EXPECT_EQ(readFile(dir / "out.obs"), "an existing file the user keeps\n") << c.why << ": output kept";
        EXPECT_EQ(folderNames(dir), (std::vector<std::string>{"in.obs", "out.obs"})) << c.why;
    }
}

// A signal from outside ends a run that is writing its output: the message,
// exit code 1, the partly written temporary file removed and an existing
// output kept. SIGPIPE comes from a reader of standard output that stops
// reading, as `rinfill ... | head` does.
TEST_F(Program, SignalsEndARunInMidWriteAndRemoveItsTemporaryFile)
{
    const std::string input = syntheticFile(longOneSecondObservations());
    writeFile(dir / "in.obs", input);

    struct Case { int signal; const char* text; bool closeReader; };
    // SIGPIPE isn't sent with kill; closing the reading end makes the system raise it when the
    // program writes to the pipe.
    const Case cases[] = {
        {SIGINT, "User interrupt.", false},
        {SIGTERM, "External termination signal.", false},
        {SIGHUP, "Unknown interrupt, code: 1", false},
        {SIGQUIT, "Unknown interrupt, code: 3", false},
        {SIGPIPE, "Unknown interrupt, code: 13", true},
    };
    for (const Case& c : cases) {
        for (const bool existing : {false, true}) {
            if (existing)
                writeFile(dir / "out.obs", "an existing file the user keeps\n");
            int reader = -1;
            const pid_t pid = startRunThatWaitsInMidFile(dir, reader, c.text);
            ASSERT_GT(pid, 0);
            if (c.closeReader) {
                char some[100];
                // Some bytes are read before closing, as a reader that stops early would do. They
                // also show that the listing had reached the pipe.
                EXPECT_GT(::read(reader, some, sizeof some), 0);
                ::close(reader);
                reader = -1;
            } else {
                ::kill(pid, c.signal);
            }
            // For the signals that are sent, the pipe is still open and unread during the wait.
            // Closing it first could raise SIGPIPE too, and the message might then name the wrong
            // signal.
            const RunResult r = waitRinfill(pid, dir);
            if (reader >= 0)
                ::close(reader);
            // The handler has to turn the signal into an ordinary exit, after the temporary file
            // is gone. A process ended by the signal would show it here.
            EXPECT_EQ(r.signal, 0) << c.text;
            EXPECT_EQ(r.code, 1) << c.text;
            EXPECT_EQ(r.err, std::string("\n*** ERROR: System error occurred: ") + c.text + "\n");
            EXPECT_EQ(readFile(dir / "in.obs"), input) << c.text << ": input untouched";
            if (existing) {
                EXPECT_EQ(readFile(dir / "out.obs"), "an existing file the user keeps\n") << c.text;
                EXPECT_EQ(folderNames(dir), (std::vector<std::string>{"in.obs", "out.obs"})) << c.text;
            } else {
                // The temporary file was seen with data in it before the signal, so its absence
                // now means that it was removed, not that it was never made.
                EXPECT_EQ(folderNames(dir), std::vector<std::string>{"in.obs"}) << c.text << ": no stray file";
            }
            fs::remove(dir / "out.obs");
        }
    }
}
