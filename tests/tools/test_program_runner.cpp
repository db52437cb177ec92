// Outside program runner: crx2rnx and rinfill over a batch of files.
#include "QExternalAppRunner.h"
#include "ToolsTestSupport.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using VANDREL::QExternalAppRunner;
using namespace toolstest;

namespace {

// A crx2rnx stand-in: records its folder and arguments, then writes the
// input's bytes, prefixed, under the input name with its last character "o".
const QByteArray fakeConverter =
    "log=\"$(dirname \"$0\")/calls.log\"\n"
    "echo \"$(pwd)|$*\" >> \"$log\"\n"
    "[ \"$2\" = \"-f\" ] || exit 2\n"
    "out=\"$(echo \"$1\" | sed 's/.$/o/')\"\n"
    "{ printf 'RNX:'; cat \"$1\"; } > \"$out\"\n";

// A rinfill stand-in: records folder and arguments, keeps a copy of its
// input, and writes the input with an "interpolated" comment line.
const QByteArray fakeInterpolator =
    "bin=\"$(dirname \"$0\")\"\n"
    "echo \"$(pwd)|$*\" >> \"$bin/calls.log\"\n"
    "cp \"$2\" \"$bin/last-input.txt\"\n"
    "grep -q FAILME \"$2\" && exit 1\n"
    "grep -q NOOUTPUT \"$2\" && exit 0\n"
    "{ cat \"$2\"; echo 'interpolated by the stand-in'; } > \"$4\"\n";

// Builds a small RINEX 2 observation file as the runner's input. An empty interval leaves the
// INTERVAL line out. The extra bytes go in right after the receiver line and must be whole lines
// with their own CR LF. The COMMENT line carries the word INTERVAL in its data part, so code that
// searches for the word instead of reading the label column would pick up the wrong line.
QByteArray header(const QByteArray& interval, const QByteArray& extra = QByteArray())
{
    // A RINEX header label starts in column 61, hence the padding to 60. Padding does not cut, so
    // data longer than 60 characters would push the label out of its column.
    auto line = [](const QByteArray& data, const QByteArray& label) {
        return data.leftJustified(60, ' ') + label + "\r\n";
    };
    QByteArray h = line("     2.10           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE")
                   + line("INTERVAL 1 s was asked for; this is a comment", "COMMENT")
                   + line("0759", "MARKER NAME")
                   + line("00000               TRIMBLE 5700        1.24", "REC # / TYPE / VERS") + extra;
    if (!interval.isEmpty())
        h += line(interval, "INTERVAL");
    h += line("", "END OF HEADER");
    // One epoch with one satellite and one observation closes the file. Tests compare results byte
    // for byte with this text, so a change here alters both input and expectation.
    return h + " 05  4  2  0  0  0.0000000  0  1G 3\r\n  24767686.375\r\n";
}

// One emission of textForAssistantText, with its three arguments in the order the signal sends
// them.
struct Message {
    QString text;
    QColor colour;
    bool clear;
};

// Unpacks the recorded emissions without taking them out of the spy, so a test may call it
// repeatedly on the same spy.
QList<Message> messages(const QSignalSpy& spy)
{
    QList<Message> out;
    for (const auto& args : spy)
        out.append({args[0].toString(), args[1].value<QColor>(), args[2].toBool()});
    return out;
}

// Joins the texts with no separator, because the runner's messages bring their own line breaks.
// Tests can thus compare the whole output with one string.
QString joined(const QList<Message>& m)
{
    QString s;
    for (const auto& x : m)
        s += x.text;
    return s;
}

// Lays out the folders a test works in: bin for the programs and data/a and data/b for sources.
// Two data folders allow two sources with the same file name in one batch.
class Fixture
{
public:
    Fixture()
    {
        QDir(wd.path()).mkpath("bin");
        QDir(wd.path()).mkpath("data/a");
        QDir(wd.path()).mkpath("data/b");
    }
    // Without a name the path asked for is "bin/", the folder itself, which is what the tests put
    // into the settings.
    QString bin(const QString& name = QString()) const { return wd.file("bin/" + name); }
    QString data(const QString& rel) const { return wd.file("data/" + rel); }
    // Writes the settings with CR LF ends, and an empty value stands for a folder that is not set.
    // Tests compare this file byte for byte after a run, so the line order and line ends here are
    // part of their expectations.
    void settings(const QByteArray& crnx, const QByteArray& rinfill)
    {
        writeBytes("vandrel_tools.ini", "lang:en\r\npathCrnx:" + crnx + "\r\npathRinfill:" + rinfill + "\r\n");
    }
    QStringList calls() const
    {
        return QString::fromLocal8Bit(readBytes(bin("calls.log"))).split('\n', Qt::SkipEmptyParts);
    }
    ScopedWorkDir wd;
};

// Sets an environment variable for its lifetime and then restores it.
class ScopedEnv
{
public:
    // The old state has to be read before qputenv in the body overwrites it. Just the pointer to
    // the name is kept, so the string must outlive the object, as a literal does.
    ScopedEnv(const char* name, const QByteArray& value)
        : name(name), had(qEnvironmentVariableIsSet(name)), old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        // An unset variable and one set to nothing both read back as empty bytes, so the flag
        // decides between restoring a value and removing the variable.
        if (had)
            qputenv(name, old);
        else
            qunsetenv(name);
    }
    // A copy would restore the variable a second time, possibly while another object still relies
    // on the changed value.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name;
    bool had;
    QByteArray old;
};

} // namespace

// Qt Test runs the slots in the order declared and calls a test once for each row of its _data
// slot. Every test makes its own Fixture, so none depends on files left by another. Results are
// checked straight after startAprogram returns, with no waiting, so these tests hold the runner to
// finishing the batch inside that call.
class ProgramRunnerTest : public QObject
{
    Q_OBJECT
private slots:
    void emptyBatchEndsAtOnceAndWritesNoSetting_data();
    void emptyBatchEndsAtOnceAndWritesNoSetting();
    void programIsLookedUpWithoutExeInSettingsFolderFirst();
    void converterWritesEachResultBesideItsSourceAsBytes();
    void converterNeverTouchesWorkingDirectoryFiles();
    void converterFailureLeavesExistingResult();
    void converterRefusesResultEqualToSource();
    void missingProgramEndsTheBatchNamingWhereItIsLookedFor_data();
    void missingProgramEndsTheBatchNamingWhereItIsLookedFor();
    void interpolatorRunsInPrivateFolderWithTheUsualArguments();
    void resultOfABareFileNameGoesBesideIt();
    void interpolatorChecksIntervalFromItsHeaderLine_data();
    void interpolatorChecksIntervalFromItsHeaderLine();
    void interpolatorMovesClockLineAfterReceiverLine();
    void interpolatorNeverTakesAnEarlierFilesOutput();
    void realRinfillInterpolatesAndRefusesMismatchedInterval();
};

// The process column is the number signalEndOfAprogram must carry: 1 for the converter and 2 for
// the interpolator.
void ProgramRunnerTest::emptyBatchEndsAtOnceAndWritesNoSetting_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("process");
    QTest::newRow("converter") << "crx2rnx.exe" << 1;
    QTest::newRow("interpolator") << "rinfill.exe" << 2;
}

// With no files the runner still sends its count message, with the clear flag set, and one end
// signal, so a listener waiting for the end is not left hanging.
void ProgramRunnerTest::emptyBatchEndsAtOnceAndWritesNoSetting()
{
    QFETCH(QString, program);
    QFETCH(int, process);
    Fixture fx;
    fx.settings("/x", "/y");
    const QByteArray before = readBytes("vandrel_tools.ini");
    // The interpolator's input copy has this same name, so a user's file called tempRin.txt in the
    // working directory shows whether a run touches it.
    writeBytes("tempRin.txt", "a user's own file");
    QExternalAppRunner runner;
    QSignalSpy text(&runner, &QExternalAppRunner::textForAssistantText);
    QSignalSpy end(&runner, &QExternalAppRunner::signalEndOfAprogram);
    // The last argument is the interpolation interval in seconds; the converter takes none and
    // gets an empty string.
    runner.startAprogram(program, {}, program.startsWith("rin") ? "5" : "");
    const auto m = messages(text);
    QCOMPARE(m.size(), 1);
    QCOMPARE(m[0].text, QString("Number of files selected for processig: 0"));
    QCOMPARE(m[0].colour, QColor(Qt::darkGreen));
    QVERIFY(m[0].clear);
    QCOMPARE(end.size(), 1);
    QCOMPARE(end[0][0].toInt(), process);
    QCOMPARE(readBytes("vandrel_tools.ini"), before);
    QCOMPARE(readBytes("tempRin.txt"), QByteArray("a user's own file"));
}

// findProgram gets the name with ".exe" and the settings key with its colon. It drops the suffix
// and tries the settings folder before the working directory.
void ProgramRunnerTest::programIsLookedUpWithoutExeInSettingsFolderFirst()
{
    Fixture fx;
    writeScript(fx.bin("crx2rnx"), "exit 0\n");
    writeScript(fx.wd.file("crx2rnx"), "exit 0\n");
    writeScript(fx.wd.file("rinfill"), "exit 0\n");
    writeBytes(fx.data("a/rinfill"), "not a program");
    fx.settings(fx.bin().toLocal8Bit(), fx.data("a").toLocal8Bit());
    QExternalAppRunner runner;
    QCOMPARE(runner.findProgram("crx2rnx.exe", "pathCrnx:"), QFileInfo(fx.bin("crx2rnx")).absoluteFilePath());
    // A non-executable file of that name in the settings folder is passed over.
    QCOMPARE(runner.findProgram("rinfill.exe", "pathRinfill:"), QFileInfo(fx.wd.file("rinfill")).absoluteFilePath());
    // The copy in bin still exists, but no setting names that folder any more, so the working
    // directory's copy must be found. The same runner object is used, so this also shows that the
    // settings are read afresh for a lookup.
    fx.settings("", "");
    QCOMPARE(runner.findProgram("crx2rnx.exe", "pathCrnx:"), QFileInfo(fx.wd.file("crx2rnx")).absoluteFilePath());
}

// Two sources share one file name, so results kept under the name alone would overwrite each other
// or end up in the wrong folder.
void ProgramRunnerTest::converterWritesEachResultBesideItsSourceAsBytes()
{
    Fixture fx;
    writeScript(fx.bin("crx2rnx"), fakeConverter);
    fx.settings(fx.bin().toLocal8Bit(), "");
    // Same name in two folders; bytes that are no valid text and CR LF ends.
    const QByteArray a("1.0 COMPACT RINEX\r\n\xe9\xff\x01 data a\r\n");
    // This source ends its line with a bare LF and the other with CR LF. A step that treated the
    // files as text could change the line ends or the byte 0x80.
    const QByteArray b("1.0 COMPACT RINEX\nb\x80\n");
    writeBytes(fx.data("a/site0010.14d"), a);
    writeBytes(fx.data("b/site0010.14d"), b);
    QExternalAppRunner runner;
    QSignalSpy text(&runner, &QExternalAppRunner::textForAssistantText);
    QSignalSpy end(&runner, &QExternalAppRunner::signalEndOfAprogram);
    runner.startAprogram("crx2rnx.exe", {fx.data("a/site0010.14d"), fx.data("b/site0010.14d")}, "");

    QCOMPARE(readBytes(fx.data("a/site0010.14o")), "RNX:" + a);
    QCOMPARE(readBytes(fx.data("b/site0010.14o")), "RNX:" + b);
    QCOMPARE(readBytes(fx.data("a/site0010.14d")), a);
    // The texts are compared exactly, including the spelling "processig", so rewording a message
    // in the runner means changing it here too.
    QCOMPARE(joined(messages(text)),
             QString("Number of files selected for processig: 2"
                     "\nProcessing file site0010.14d ... "
                     " done"
                     "\nProcessing file site0010.14d ... "
                     " done"
                     "\nFiles processed, results are in the same folder"));
    const QStringList calls = fx.calls();
    QCOMPARE(calls.size(), 2);
    for (const QString& c : calls) {
        // A log line reads "folder|arguments". The folder must be neither the working directory
        // nor below data, which shows that the converter ran on a copy elsewhere.
        const QString folder = c.section('|', 0, 0);
        QCOMPARE(c.section('|', 1), QString("site0010.14d -f"));
        QVERIFY2(folder != fx.wd.path() && !folder.startsWith(fx.data("")), qPrintable(folder));
    }
    QCOMPARE(end.size(), 1);
    QCOMPARE(end[0][0].toInt(), 1);
    // After the batch pathCrnx holds the folder of the first source, data/a, in place of bin,
    // while the other lines and the CR LF ends stay as they were. A test that starts a second
    // batch for the same program has to write the settings again.
    QCOMPARE(readBytes("vandrel_tools.ini"),
             "lang:en\r\npathCrnx:" + fx.data("a").toLocal8Bit() + "\r\npathRinfill:\r\n");
}

// The conversion must leave same-named files in the working directory alone, yet a source lying
// there still gets its result there, because results go beside their source.
void ProgramRunnerTest::converterNeverTouchesWorkingDirectoryFiles()
{
    Fixture fx;
    writeScript(fx.bin("crx2rnx"), fakeConverter);
    fx.settings(fx.bin().toLocal8Bit(), "");
    // Unrelated user files in the working directory bearing the copy's and
    // the output's names, and a source that lies in the working directory.
    writeBytes(fx.wd.file("site0010.14d"), "the user's own compact file");
    writeBytes(fx.wd.file("site0010.14o"), "the user's own observation file");
    writeBytes(fx.data("a/site0010.14d"), "compact a");
    writeBytes(fx.wd.file("here0010.14d"), "compact here");
    QExternalAppRunner runner;
    QSignalSpy text(&runner, &QExternalAppRunner::textForAssistantText);
    runner.startAprogram("crx2rnx.exe", {fx.data("a/site0010.14d"), fx.wd.file("here0010.14d")}, "");
    QCOMPARE(readBytes(fx.wd.file("site0010.14d")), QByteArray("the user's own compact file"));
    QCOMPARE(readBytes(fx.wd.file("site0010.14o")), QByteArray("the user's own observation file"));
    QCOMPARE(readBytes(fx.data("a/site0010.14o")), QByteArray("RNX:compact a"));
    QCOMPARE(readBytes(fx.wd.file("here0010.14d")), QByteArray("compact here"));
    QCOMPARE(readBytes(fx.wd.file("here0010.14o")), QByteArray("RNX:compact here"));
    // Both conversions must have succeeded; otherwise the untouched user files would prove
    // nothing.
    QCOMPARE(joined(messages(text)).count(" done"), 2);
}

// The result may replace an existing file just when the program succeeds. This script logs its
// arguments and exits with 1, so the older result has to survive.
void ProgramRunnerTest::converterFailureLeavesExistingResult()
{
    Fixture fx;
    writeScript(fx.bin("crx2rnx"), "echo \"$*\" >> \"$(dirname \"$0\")/calls.log\"\nexit 1\n");
    fx.settings(fx.bin().toLocal8Bit(), "");
    writeBytes(fx.data("a/site0010.14d"), "compact");
    writeBytes(fx.data("a/site0010.14o"), "an older result");
    QExternalAppRunner runner;
    QSignalSpy text(&runner, &QExternalAppRunner::textForAssistantText);
    // The second source does not exist. It adds neither a message nor a program start to those of
    // the first file.
    runner.startAprogram("crx2rnx.exe", {fx.data("a/site0010.14d"), fx.data("a/absent.14d")}, "");
    QCOMPARE(readBytes(fx.data("a/site0010.14o")), QByteArray("an older result"));
    const auto m = messages(text);
    // A source that cannot be read is skipped without a message.
    QCOMPARE(m.size(), 4);
    QCOMPARE(m[1].text, QString("\nProcessing file site0010.14d ... "));
    QVERIFY(!m[2].text.contains("done"));
    QCOMPARE(m[2].colour, QColor(Qt::red));
    // This script logs no folder, so a log line is the bare argument list. The single entry shows
    // that absent.14d did not get as far as the converter.
    QCOMPARE(fx.calls(), QStringList({"site0010.14d -f"}));
}

void ProgramRunnerTest::converterRefusesResultEqualToSource()
{
    Fixture fx;
    writeScript(fx.bin("crx2rnx"), fakeConverter);
    fx.settings(fx.bin().toLocal8Bit(), "");
    writeBytes(fx.data("a/site0010.14o"), "already RINEX");
    QExternalAppRunner runner;
    QSignalSpy text(&runner, &QExternalAppRunner::textForAssistantText);
    runner.startAprogram("crx2rnx.exe", {fx.data("a/site0010.14o")}, "");
    QCOMPARE(readBytes(fx.data("a/site0010.14o")), QByteArray("already RINEX"));
    const auto m = messages(text);
    QCOMPARE(m[2].colour, QColor(Qt::red));
    // The refusal comes before the program is started, not after a run whose result is then
    // dropped.
    QVERIFY(fx.calls().isEmpty());
}

// The key column is the settings key the failure text must name, so the user learns which line to
// correct.
void ProgramRunnerTest::missingProgramEndsTheBatchNamingWhereItIsLookedFor_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("process");
    QTest::addColumn<bool>("present"); // a file that cannot be started, or none at all
    QTest::newRow("no converter") << "crx2rnx.exe" << "pathCrnx:" << 1 << false;
    QTest::newRow("no interpolator") << "rinfill.exe" << "pathRinfill:" << 2 << false;
    QTest::newRow("converter that cannot start") << "crx2rnx.exe" << "pathCrnx:" << 1 << true;
    QTest::newRow("interpolator that cannot start") << "rinfill.exe" << "pathRinfill:" << 2 << true;
}

// Covers two ways to fail: no file of that name anywhere in the search, and a file that is found
// but cannot be executed. Both must end in the same message.
void ProgramRunnerTest::missingProgramEndsTheBatchNamingWhereItIsLookedFor()
{
    // A program that cannot be started ends the batch with a red failure
    // that names it and the settings folder where it is looked for; no
    // "Files processed" follows, no result is written and no setting changes.
    QFETCH(QString, program);
    QFETCH(QString, key);
    QFETCH(int, process);
    QFETCH(bool, present);
    // Cuts the four characters of ".exe", so "crx2rnx.exe" with 11 characters becomes "crx2rnx"
    // with 7.
    const QString base = program.left(program.size() - 4);
    // PATH is an empty folder here, so a program installed on the machine
    // cannot answer in its place.
    Fixture fx;
    // The folder belongs to the fixture, which is declared before the ScopedEnv. Destruction runs
    // in reverse, so PATH is restored before the fixture goes.
    QDir(fx.wd.path()).mkpath("empty-path");
    const ScopedEnv path("PATH", fx.wd.file("empty-path").toLocal8Bit());
    // These two checks are preconditions: a program on PATH or beside the test executable would be
    // started instead, and the failure under test would not happen.
    QVERIFY(QStandardPaths::findExecutable(base).isEmpty());
    QVERIFY(!QFileInfo::exists(QDir(QCoreApplication::applicationDirPath()).filePath(base)));
    // The script exists in the settings folder, but its first line names an interpreter that does
    // not exist, so the system refuses to start it.
    if (present)
        writeScript(fx.bin(base), "exit 0\n", "#!/no/such/interpreter\n");
    fx.settings(fx.bin().toLocal8Bit(), fx.bin().toLocal8Bit());
    const QByteArray settingsBefore = readBytes("vandrel_tools.ini");
    const QString ext = process == 1 ? "14d" : "05o";
    // The interval of 30 s is above the requested 5 s, so the interpolator row is not stopped by
    // the interval check and gets as far as starting the program.
    writeBytes(fx.data("a/one." + ext), header("    30.0000"));
    writeBytes(fx.data("a/two." + ext), header("    30.0000"));
    QExternalAppRunner runner;
    QSignalSpy text(&runner, &QExternalAppRunner::textForAssistantText);
    QSignalSpy end(&runner, &QExternalAppRunner::signalEndOfAprogram);
    runner.startAprogram(program, {fx.data("a/one." + ext), fx.data("a/two." + ext)}, process == 2 ? "5" : "");
    const auto m = messages(text);
    QVERIFY(!m.isEmpty());
    const Message& last = m.last();
    QCOMPARE(last.colour, QColor(Qt::red));
    // The folder is shown as the settings file gives it. Passing the three values in one arg call
    // fills them in a single pass, so a percent sign in a path is not taken for another
    // placeholder.
    QCOMPARE(last.text, QString(" failed: the program %1 could not be started. It is looked for in the folder "
                                "under %2 in vandrel_tools.ini (%3), then in the working directory, beside "
                                "vandrel_tools and on PATH.")
                            .arg(base, key, fx.bin()));
    QVERIFY2(!joined(m).contains("Files processed"), qPrintable(joined(m)));
    // The second file is not even announced, since a program that cannot start would fail for it
    // as well.
    QCOMPARE(joined(m).count("Processing file"), 1);
    QCOMPARE(end.size(), 1);
    QCOMPARE(end[0][0].toInt(), process);
    // The listing comes sorted by name and must hold just the two sources, so neither a result nor
    // a temporary copy may be left there.
    QCOMPARE(QDir(fx.data("a")).entryList(QDir::Files), QStringList({"one." + ext, "two." + ext}));
    QCOMPARE(readBytes("vandrel_tools.ini"), settingsBefore);
}

// The program is given fixed file names inside a private folder, so its command line does not
// depend on the source's name or path. The runner then puts the output beside the source as
// interval, underscore and source name, here 5_0759.05o.
void ProgramRunnerTest::interpolatorRunsInPrivateFolderWithTheUsualArguments()
{
    Fixture fx;
    writeScript(fx.bin("rinfill"), fakeInterpolator);
    fx.settings("", fx.bin().toLocal8Bit());
    // Both private names also exist in the working directory as user files, so a run in the wrong
    // folder would overwrite them.
    writeBytes("tempRin.txt", "user's tempRin");
    writeBytes("intTempRin.txt", "user's intTempRin");
    const QByteArray src = header("    30.0000");
    writeBytes(fx.data("a/0759.05o"), src);
    writeBytes(fx.data("b/0759.05o"), src);
    QExternalAppRunner runner;
    QSignalSpy text(&runner, &QExternalAppRunner::textForAssistantText);
    QSignalSpy end(&runner, &QExternalAppRunner::signalEndOfAprogram);
    runner.startAprogram("rinfill.exe", {fx.data("a/0759.05o"), fx.data("b/0759.05o")}, "5");

    QCOMPARE(readBytes("tempRin.txt"), QByteArray("user's tempRin"));
    QCOMPARE(readBytes("intTempRin.txt"), QByteArray("user's intTempRin"));
    QCOMPARE(readBytes(fx.data("a/5_0759.05o")), src + "interpolated by the stand-in\n");
    QCOMPARE(readBytes(fx.data("b/5_0759.05o")), src + "interpolated by the stand-in\n");
    const QStringList calls = fx.calls();
    QCOMPARE(calls.size(), 2);
    for (const QString& c : calls) {
        QCOMPARE(c.section('|', 1), QString("-i tempRin.txt -o intTempRin.txt -n 5"));
        QVERIFY(c.section('|', 0, 0) != fx.wd.path());
        // The private folder goes with the batch.
        QVERIFY(!QDir(c.section('|', 0, 0)).exists());
    }
    QCOMPARE(joined(messages(text)),
             QString("Number of files selected for processig: 2"
                     "\nWait.. ! it may take a few minutes to interpolate a 24h file"
                     "\nProcessing file 0759.05o ... "
                     " done"
                     "\nProcessing file 0759.05o ... "
                     " done"
                     "\n\nFiles processed, results are in the same folder,"
                     " new interpolated rinex files begin with interpolation intevals"));
    QCOMPARE(end.size(), 1);
    QCOMPARE(end[0][0].toInt(), 2);
    // As with the converter, the program's own settings line now holds the first source's folder;
    // pathCrnx stays empty.
    QCOMPARE(readBytes("vandrel_tools.ini"),
             "lang:en\r\npathCrnx:\r\npathRinfill:" + fx.data("a").toLocal8Bit() + "\r\n");
}

// Tries both programs, because their result names are built differently: a prefix for the
// interpolator and a changed last character for the converter.
void ProgramRunnerTest::resultOfABareFileNameGoesBesideIt()
{
    // A source given without a folder lies in the working directory; its
    // result goes there too, not into the root folder.
    Fixture fx;
    writeScript(fx.bin("rinfill"), fakeInterpolator);
    writeScript(fx.bin("crx2rnx"), fakeConverter);
    fx.settings(fx.bin().toLocal8Bit(), fx.bin().toLocal8Bit());
    writeBytes("bare.05o", header("    30.0000"));
    writeBytes("site.05d", "compact site");
    QExternalAppRunner runner;
    // This run rewrites pathRinfill but leaves pathCrnx alone, so the converter is still found in
    // bin without writing the settings again.
    runner.startAprogram("rinfill.exe", {"bare.05o"}, "5");
    runner.startAprogram("crx2rnx.exe", {"site.05d"}, "");
    // An empty folder joined to the name with a slash would give this path in the root folder.
    QVERIFY(!QFile::exists("/5_bare.05o"));
    QCOMPARE(readBytes("5_bare.05o"), header("    30.0000") + "interpolated by the stand-in\n");
    QCOMPARE(readBytes("bare.05o"), header("    30.0000"));
    QCOMPARE(readBytes("site.05o"), QByteArray("RNX:compact site"));
}

// The run column tells whether the program is started, and redError whether the interval error
// appears. With both false the file is passed over without an error message.
void ProgramRunnerTest::interpolatorChecksIntervalFromItsHeaderLine_data()
{
    QTest::addColumn<QByteArray>("interval");
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("run");
    QTest::addColumn<bool>("redError");
    // The option may be at most the whole part of the file's interval: 30 against 30.000 passes,
    // while 29.900 counts as 29 and refuses 30.
    QTest::newRow("equal interval accepted") << QByteArray("    30.000") << "30" << true << false;
    QTest::newRow("finer interval accepted") << QByteArray("    30.000") << "1" << true << false;
    QTest::newRow("coarser interval refused") << QByteArray("    15.000") << "30" << false << true;
    QTest::newRow("fraction truncated: 29.9 refuses 30") << QByteArray("    29.900") << "30" << false << true;
    // The COMMENT line holding the word INTERVAL is no interval line.
    QTest::newRow("no INTERVAL line refused silently") << QByteArray() << "5" << false << false;
    // A sampling interval beyond any integer is read as the number it is.
    QTest::newRow("huge interval accepted") << QByteArray("      1e30") << "30" << true << false;
    QTest::newRow("interval that is no number refused silently") << QByteArray("       nan") << "5" << false << false;
    QTest::newRow("infinite interval refused silently") << QByteArray("       inf") << "5" << false << false;
}

void ProgramRunnerTest::interpolatorChecksIntervalFromItsHeaderLine()
{
    QFETCH(QByteArray, interval);
    QFETCH(QString, option);
    QFETCH(bool, run);
    QFETCH(bool, redError);
    Fixture fx;
    writeScript(fx.bin("rinfill"), fakeInterpolator);
    fx.settings("", fx.bin().toLocal8Bit());
    writeBytes(fx.data("a/0759.05o"), header(interval));
    QExternalAppRunner runner;
    QSignalSpy text(&runner, &QExternalAppRunner::textForAssistantText);
    runner.startAprogram("rinfill.exe", {fx.data("a/0759.05o")}, option);
    QCOMPARE(fx.calls().size(), run ? 1 : 0);
    // The result's name starts with the option as given, for example 30_0759.05o, and the file
    // must exist exactly when the program ran.
    QCOMPARE(QFile::exists(fx.data("a/" + option + "_0759.05o")), run);
    const auto m = messages(text);
    bool sawRed = false;
    // Text and colour must both match, so another red message does not count as the interval
    // error.
    for (const auto& x : m)
        if (x.text == "error: interpolation interval bigger than rinex sample rate" && x.colour == QColor(Qt::red))
            sawRed = true;
    QCOMPARE(sawRed, redError);
    // The messages before are the file count, the note about waiting and the "Processing file"
    // line. The closing text at index 3 therefore shows that nothing was said about the refusal.
    if (!run && !redError)
        QVERIFY(m[3].text.startsWith("\n\nFiles processed"));
}

void ProgramRunnerTest::interpolatorMovesClockLineAfterReceiverLine()
{
    Fixture fx;
    writeScript(fx.bin("rinfill"), fakeInterpolator);
    fx.settings("", fx.bin().toLocal8Bit());
    const QByteArray clock = QByteArray("     1").leftJustified(60, ' ') + "RCV CLOCK OFFS APPL\r\n";
    const QByteArray src = header("    30.0000", clock);
    writeBytes(fx.data("a/0759.05o"), src);
    QExternalAppRunner runner;
    runner.startAprogram("rinfill.exe", {fx.data("a/0759.05o")}, "10");
    const QByteArray input = readBytes(fx.bin("last-input.txt"));
    QVERIFY(!input.contains("RCV CLOCK OFFS APPL"));
    // The input is shorter by exactly the clock line, so no other byte was added or lost.
    QCOMPARE(input.size(), src.size() - clock.size());
    const QByteArray result = readBytes(fx.data("a/10_0759.05o"));
    const qsizetype rec = result.indexOf("REC # / TYPE / VERS\r\n");
    // A missing label gives -1, and the offset below would then compare bytes from an unrelated
    // place.
    QVERIFY(rec > 0);
    // The label has 19 characters and CR LF adds 2, so 21 bytes on is the start of the next line.
    QCOMPARE(result.mid(rec + 21, clock.size()), clock);
    QCOMPARE(result.count("RCV CLOCK OFFS APPL"), 1);
}

void ProgramRunnerTest::interpolatorNeverTakesAnEarlierFilesOutput()
{
    Fixture fx;
    writeScript(fx.bin("rinfill"), fakeInterpolator);
    fx.settings("", fx.bin().toLocal8Bit());
    writeBytes(fx.data("a/good.05o"), header("    30.0000"));
    writeBytes(fx.data("a/noout.05o"), header("    30.0000") + "NOOUTPUT\r\n");
    writeBytes(fx.data("a/fails.05o"), header("    30.0000") + "FAILME\r\n");
    writeBytes(fx.data("a/5_fails.05o"), "an older result");
    QExternalAppRunner runner;
    QSignalSpy text(&runner, &QExternalAppRunner::textForAssistantText);
    // The good file has to come first, or there would be no earlier output to mistake.
    runner.startAprogram("rinfill.exe", {fx.data("a/good.05o"), fx.data("a/noout.05o"), fx.data("a/fails.05o")}, "5");
    QVERIFY(QFile::exists(fx.data("a/5_good.05o")));
    QVERIFY(!QFile::exists(fx.data("a/5_noout.05o")));
    QCOMPARE(readBytes(fx.data("a/5_fails.05o")), QByteArray("an older result"));
    QCOMPARE(joined(messages(text)).count(" done"), 1);
    // One red message is due for the missing output and one for the failure; exit code 0 alone is
    // not success.
    int red = 0;
    for (const auto& x : messages(text))
        red += x.colour == QColor(Qt::red);
    QCOMPARE(red, 2);
}

// Runs the real rinfill on a sample file. The test is skipped when the build defines no
// RINFILL_EXE or the program is not executable yet.
void ProgramRunnerTest::realRinfillInterpolatesAndRefusesMismatchedInterval()
{
#ifndef RINFILL_EXE
    QSKIP("the rinfill program is not built in this tree");
#else
    const QString rinfill = QStringLiteral(RINFILL_EXE);
    if (!QFileInfo(rinfill).isExecutable())
        QSKIP("the rinfill program is not built yet");
    const QString sample = QStringLiteral(VAND_DATA_DIR) + "/rinex/07590920.05o";
    VAND_QREQUIRE_DATA(sample);
    Fixture fx;
    fx.settings("", QFileInfo(rinfill).absolutePath().toLocal8Bit());
    const QByteArray src = readBytes(sample);
    writeBytes(fx.data("a/07590920.05o"), src);
    // The same observations declared at 15 s: rinfill finds the epochs 30 s
    // apart and refuses, although the runner accepts 10 <= 15.
    QByteArray mismatched = src;
    // The pattern must match the sample's spacing exactly. If it did not, the file would keep its
    // 30 s interval, rinfill would accept it and the refusal checks at the end would fail.
    mismatched.replace("    30.0000                                                 INTERVAL",
                       "    15.0000                                                 INTERVAL");
    writeBytes(fx.data("b/07590920.05o"), mismatched);
    QExternalAppRunner runner;
    QSignalSpy text(&runner, &QExternalAppRunner::textForAssistantText);
    runner.startAprogram("rinfill.exe", {fx.data("a/07590920.05o")}, "5");
    const QByteArray out = readBytes(fx.data("a/5_07590920.05o"));
    QVERIFY2(!out.isEmpty(), qPrintable(joined(messages(text))));
    // 5 s epochs between the 30 s ones of the source.
    QVERIFY(out.contains("  4  2  0  0  5.0000000  0  8G 3G 7G 8G11G19G20G24G28"));
    // In steps of 5 s this is the last inserted epoch before 30 s, so the gap is filled to its
    // end.
    QVERIFY(out.contains("  4  2  0  0 25.0000000  0  8G 3G 7G 8G11G19G20G24G28"));
    QVERIFY(out.startsWith(src.left(src.indexOf('\n'))));
    QVERIFY(joined(messages(text)).contains(" done"));

    // The first batch replaced pathRinfill with the source folder, where there is no rinfill, so
    // the setting has to be written again.
    fx.settings("", QFileInfo(rinfill).absolutePath().toLocal8Bit());
    // The earlier spy goes on recording and already holds a " done", so the second batch needs a
    // spy of its own.
    QSignalSpy text2(&runner, &QExternalAppRunner::textForAssistantText);
    runner.startAprogram("rinfill.exe", {fx.data("b/07590920.05o")}, "10");
    QVERIFY(!QFile::exists(fx.data("b/10_07590920.05o")));
    QVERIFY(!joined(messages(text2)).contains(" done"));
#endif
}

// The tests open no windows, so a QCoreApplication is enough; QColor works without a GUI
// application.
QTEST_GUILESS_MAIN(ProgramRunnerTest)
#include "test_program_runner.moc"
