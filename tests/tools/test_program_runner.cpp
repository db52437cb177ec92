// Outside program runner: crx2rnx and rinfill over a batch of files.
#include "QExternalAppRunner.h"
#include "ToolsTestSupport.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTranslator>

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

// Builds a small RINEX 2.10 observation file: a header, then one epoch with a single satellite and
// one value. The COMMENT line holds the word INTERVAL on purpose, so a search for that word alone
// would hit it before the real line. Whatever is passed as extra lands directly after the receiver
// line, and an empty interval leaves the INTERVAL line out.
QByteArray header(const QByteArray& interval, const QByteArray& extra = QByteArray())
{
    // RINEX keeps the label in columns 61 to 80, so the data is padded to 60 characters.
    // leftJustified pads but does not cut by default: data longer than 60 would push its label out
    // of place, so keep the texts below within that width.
    auto line = [](const QByteArray& data, const QByteArray& label) {
        return data.leftJustified(60, ' ') + label + "\r\n";
    };
    QByteArray h = line("     2.10           OBSERVATION DATA    G (GPS)", "RINEX VERSION / TYPE")
                   + line("INTERVAL 1 s was asked for; this is a comment", "COMMENT")
                   + line("0759", "MARKER NAME")
                   + line("00000               TRIMBLE 5700        1.24", "REC # / TYPE / VERS") + extra;
    // The value is written as given, with no number check, which lets a test pass "nan", "inf" or
    // "1e30" through to the runner.
    if (!interval.isEmpty())
        h += line(interval, "INTERVAL");
    h += line("", "END OF HEADER");
    return h + " 05  4  2  0  0  0.0000000  0  1G 3\r\n  24767686.375\r\n";
}

// One emission of textForAssistantText, with the fields in the order of the signal's arguments.
// The aggregate initialisation in messages() depends on that order.
struct Message {
    QString text;
    QColor colour;
    bool clear;
};

// Unpacks what the spy has recorded up to now. The result is a copy, so messages emitted later
// need a fresh call.
QList<Message> messages(const QSignalSpy& spy)
{
    QList<Message> out;
    for (const auto& args : spy)
        out.append({args[0].toString(), args[1].value<QColor>(), args[2].toBool()});
    return out;
}

// Glues the texts together without a separator, because the messages bring their own leading line
// breaks and spaces. Tests can thus compare a whole transcript with one string, or count a phrase
// in it.
QString joined(const QList<Message>& m)
{
    QString s;
    for (const auto& x : m)
        s += x.text;
    return s;
}

// A working directory with bin/ (the installed programs, first on PATH) and
// two data folders.
class Fixture
{
public:
    // PATH is set from wd in the initialiser list, so wd has to be built first. Members are built
    // in the order of their declaration, not in the order of this list. The bin folder named on
    // PATH comes into being only in the body, before a test can start a program.
    Fixture()
        : path("PATH", pathWithFirst(wd.file("bin")))
    {
        QDir(wd.path()).mkpath("bin");
        QDir(wd.path()).mkpath("data/a");
        QDir(wd.path()).mkpath("data/b");
    }
    // Without a name this gives the bin folder itself, the form the lookup test puts on PATH.
    QString bin(const QString& name = QString()) const { return wd.file("bin/" + name); }
    QString data(const QString& rel) const { return wd.file("data/" + rel); }
    // Writes the settings under a relative name, thus into the current directory, and so needs the
    // fixture's working directory in force. Tests compare the file byte for byte afterwards, so
    // the order of the three lines and their CR LF ends matter.
    void settings(const QByteArray& crnx, const QByteArray& rinfill)
    {
        writeBytes("vandrel_tools.ini", "lang:en\r\npathCrnx:" + crnx + "\r\npathRinfill:" + rinfill + "\r\n");
    }
    QStringList calls() const
    {
        return QString::fromLocal8Bit(readBytes(bin("calls.log"))).split('\n', Qt::SkipEmptyParts);
    }
    // Keep wd above path: path is initialised from wd, and in the reverse order of destruction
    // path goes first, while the folder it names is still there.
    ScopedWorkDir wd;
    ScopedEnv path;
};

} // namespace

// Qt Test calls a slot named with _data before the slot of the same name and then runs that slot
// once per row. Each test builds its own Fixture, so files left by one row do not reach the next.
class ProgramRunnerTest : public QObject
{
    Q_OBJECT
private slots:
    void emptyBatchEndsAtOnceAndWritesNoSetting_data();
    void emptyBatchEndsAtOnceAndWritesNoSetting();
    void programIsLookedUpInWorkingDirectoryBesideWindowThenOnPath_data();
    void programIsLookedUpInWorkingDirectoryBesideWindowThenOnPath();
    void programAmongTheDataNeverRuns_data();
    void programAmongTheDataNeverRuns();
    void converterWritesEachResultBesideItsSourceAsBytes();
    void converterNeverTouchesWorkingDirectoryFiles();
    void converterFailureLeavesExistingResult();
    void failureNoteCarriesTheProgramsErrorLine_data();
    void failureNoteCarriesTheProgramsErrorLine();
    void batchWithoutResultEndsRedInEitherLanguage_data();
    void batchWithoutResultEndsRedInEitherLanguage();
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

// The process column is the number that signalEndOfAprogram is expected to carry: 1 for the
// converter, 2 for the interpolator.
void ProgramRunnerTest::emptyBatchEndsAtOnceAndWritesNoSetting_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("process");
    QTest::newRow("converter") << "crx2rnx.exe" << 1;
    QTest::newRow("interpolator") << "rinfill.exe" << 2;
}

// An empty batch must still report its count and signal its end, since a listener waiting for that
// signal would otherwise wait on. The keys start as "/x" and "/y", so a rewrite with an empty
// folder would show in the byte comparison. tempRin.txt bears the name the interpolator's input
// gets, and a run carried out in the working directory would overwrite it.
void ProgramRunnerTest::emptyBatchEndsAtOnceAndWritesNoSetting()
{
    QFETCH(QString, program);
    QFETCH(int, process);
    Fixture fx;
    fx.settings("/x", "/y");
    const QByteArray before = readBytes("vandrel_tools.ini");
    writeBytes("tempRin.txt", "a user's own file");
    QExternalAppRunner runner;
    QSignalSpy text(&runner, &QExternalAppRunner::textForAssistantText);
    QSignalSpy end(&runner, &QExternalAppRunner::signalEndOfAprogram);
    // The third argument is the interpolation interval in seconds; the converter takes none and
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

void ProgramRunnerTest::programIsLookedUpInWorkingDirectoryBesideWindowThenOnPath_data()
{
    // Places: W the working directory, A beside the running program, P a
    // folder on PATH, D a data folder. "w" is a file of the program's name in
    // W that cannot be run. files/settings: the folder of the batch's files
    // and of both settings keys ("" none).
    QTest::addColumn<QString>("planted");
    // An empty string here makes an empty batch, so that the settings folder is the one thing left
    // that can rule a place out.
    QTest::addColumn<QString>("files");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("dataOnPath"); // D stands on PATH before P
    // The letter of the folder whose copy must be returned, or "" when findProgram must return an
    // empty path.
    QTest::addColumn<QString>("found");
    QTest::newRow("working directory first") << "WAP" << "D" << "" << false << "W";
    QTest::newRow("beside the program next") << "AP" << "D" << "" << false << "A";
    QTest::newRow("PATH last") << "P" << "D" << "" << false << "P";
    QTest::newRow("nowhere") << "" << "D" << "" << false << "";
    QTest::newRow("a file that cannot run is passed over") << "wP" << "D" << "" << false << "P";
    // Copies lie in W, A and P, but the batch's file is in W too. W drops out for that reason and
    // the next place in order, A, answers.
    QTest::newRow("working directory holding the batch's files") << "WAP" << "W" << "" << false << "A";
    QTest::newRow("working directory named by the settings") << "WP" << "D" << "W" << false << "P";
    // D stands before P on PATH and holds a runnable copy, so a plain PATH search would return D.
    // The batch's folder has to be skipped within PATH as well, not just as a working directory.
    QTest::newRow("batch folder on PATH") << "DP" << "D" << "" << true << "P";
    QTest::newRow("settings folder on PATH") << "DP" << "" << "D" << true << "P";
    // D is the batch's folder, the settings' folder and the first PATH entry at once, and P holds
    // no copy. Being reachable by several routes does not help it: the answer is empty.
    QTest::newRow("only among the data") << "D" << "D" << "D" << true << "";
}

// Plants copies of one program name in the folders the row lists, then asks findProgram for the
// path without starting anything. For the row "wP", W gets a plain file and P a script, and the
// expected path is the one in P.
void ProgramRunnerTest::programIsLookedUpInWorkingDirectoryBesideWindowThenOnPath()
{
    QFETCH(QString, planted);
    QFETCH(QString, files);
    QFETCH(QString, settings);
    QFETCH(bool, dataOnPath);
    QFETCH(QString, found);
    Fixture fx;
    // A name of this test alone, so that a copy beside the test program
    // cannot stand in for another test's program.
    const QString base = QStringLiteral("vand-lookup-probe-%1").arg(QCoreApplication::applicationPid());
    const QMap<QChar, QString> folder = {{'W', QDir::currentPath()},
                                         {'A', QCoreApplication::applicationDirPath()},
                                         {'P', fx.bin()},
                                         {'D', fx.data("a")}};
    // Removes the planted files when the test function is left, also when a failed QCOMPARE
    // returns early. This is needed for folder A, which is the test program's own directory and
    // outlives the fixture. As it is declared after fx, it runs before the fixture is torn down.
    struct Remove {
        QStringList paths;
        ~Remove()
        {
            for (const QString& p : paths)
                QFile::remove(p);
        }
    } planted_;
    // Upper and lower case share a folder: 'w' is looked up as 'W', and the case then decides
    // between a runnable script and a file that is no program.
    for (const QChar c : planted) {
        const QString path = QDir(folder[c.toUpper()]).filePath(base);
        // Noted before the file is written, so that a write that fails halfway is still cleaned
        // up.
        planted_.paths << path;
        if (c.isLower())
            writeBytes(path, "not a program");
        else
            writeScript(path, "exit 0\n");
    }
    // This replaces the whole of PATH rather than adding to it: bin alone, or data/a followed by
    // bin. No folder of the machine can then supply an answer.
    const ScopedEnv path("PATH", QFile::encodeName((dataOnPath ? fx.data("a") + QDir::listSeparator() : QString())
                                                   + fx.bin()));
    const QByteArray key = settings.isEmpty() ? QByteArray() : QFile::encodeName(folder[settings[0]]);
    fx.settings(key, key);
    QStringList batch;
    // The file is named but not created. The lookup is expected to need just its folder.
    if (!files.isEmpty())
        batch << QDir(folder[files[0]]).filePath("site0010.14d");
    QExternalAppRunner runner;
    const QString expected = found.isEmpty() ? QString() : QDir(folder[found[0]]).filePath(base);
    // The name goes in with ".exe", while the planted files and the expected path lack it, so the
    // comparison also covers the removal of that ending.
    QCOMPARE(runner.findProgram(base + ".exe", batch), expected);
}

void ProgramRunnerTest::programAmongTheDataNeverRuns_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("keyFolder"); // the folder both settings keys name
    QTest::newRow("converter, keys at the batch's folder") << "crx2rnx.exe" << "a";
    QTest::newRow("converter, keys at another data folder") << "crx2rnx.exe" << "b";
    QTest::newRow("interpolator, keys at the batch's folder") << "rinfill.exe" << "a";
    QTest::newRow("interpolator, keys at another data folder") << "rinfill.exe" << "b";
}

// Both installed programs go to bin, and copies under the same names go to both data folders.
// Three checks work together: the marker file shows whether a planted copy ran, the call log shows
// that the installed one did, and the result is compared byte for byte.
void ProgramRunnerTest::programAmongTheDataNeverRuns()
{
    // A file of the program's name among the user's files (a USB stick shows
    // every file as executable) must never run: the installed program does.
    QFETCH(QString, program);
    QFETCH(QString, keyFolder);
    const bool converter = program.startsWith("crx2rnx");
    Fixture fx;
    writeScript(fx.bin("crx2rnx"), fakeConverter);
    writeScript(fx.bin("rinfill"), fakeInterpolator);
    // The planted stand-ins mark that they ran and write a result as the real
    // program would, so that their run could not pass unseen.
    const QByteArray marker = QFile::encodeName(fx.wd.file("planted-ran.log"));
    for (const char* f : {"a", "b"}) {
        writeScript(fx.data(QString(f) + "/crx2rnx"), "echo \"$0\" >> '" + marker + "'\n"
                                                      "{ printf 'RNX:'; cat \"$1\"; } > \"$(echo \"$1\" | sed 's/.$/o/')\"\n");
        writeScript(fx.data(QString(f) + "/rinfill"), "echo \"$0\" >> '" + marker + "'\ncp \"$2\" \"$4\"\n");
    }
    const QByteArray keys = QFile::encodeName(fx.data(keyFolder));
    fx.settings(keys, keys);
    const QString source = fx.data(converter ? "a/site0010.14d" : "a/0759.05o");
    writeBytes(source, header("    30.0000"));
    QExternalAppRunner runner;
    // The second batch runs after the runner kept the batch's folder.
    for (int batch = 0; batch < 2; ++batch) {
        // Made anew in each round, so the check for " done" sees the messages of that batch alone
        // and cannot be met by the first one.
        QSignalSpy text(&runner, &QExternalAppRunner::textForAssistantText);
        runner.startAprogram(program, {source}, converter ? "" : "5");
        QVERIFY2(joined(messages(text)).contains(" done"), qPrintable(joined(messages(text))));
    }
    QVERIFY2(!QFile::exists(fx.wd.file("planted-ran.log")), readBytes(fx.wd.file("planted-ran.log")).constData());
    // One run per batch in the installed program's own log. A batch that reported success without
    // starting it would leave this count short.
    QCOMPARE(fx.calls().size(), 2);
    if (converter)
        QCOMPARE(readBytes(fx.data("a/site0010.14o")), "RNX:" + header("    30.0000"));
    else
        QCOMPARE(readBytes(fx.data("a/5_0759.05o")), header("    30.0000") + "interpolated by the stand-in\n");
}

// Two sources share a name but differ in content, so a private copy or output left over from the
// first file would show up as wrong bytes in the second folder. The bytes 0xe9, 0xff and 0x80
// would be altered by a detour through text decoding, and the mixed line ends by a text-mode copy.
void ProgramRunnerTest::converterWritesEachResultBesideItsSourceAsBytes()
{
    Fixture fx;
    writeScript(fx.bin("crx2rnx"), fakeConverter);
    fx.settings("", "");
    // Same name in two folders; bytes that are no valid text and CR LF ends.
    const QByteArray a("1.0 COMPACT RINEX\r\n\xe9\xff\x01 data a\r\n");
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
    // Comparing the joined transcript fixes the wording and the order at once, and lets no extra
    // message slip in between.
    QCOMPARE(joined(messages(text)),
             QString("Number of files selected for processig: 2"
                     "\nProcessing file site0010.14d ... "
                     " done"
                     "\nProcessing file site0010.14d ... "
                     " done"
                     "\nFiles processed, results are in the same folder"));
    const QStringList calls = fx.calls();
    QCOMPARE(calls.size(), 2);
    // A log line such as "/some/folder|site0010.14d -f" is split at its first bar: section 0 is
    // the folder of the run, and everything from section 1 on is the arguments. The source is
    // passed by bare name, so the run has to take place in the folder holding the private copy.
    for (const QString& c : calls) {
        const QString folder = c.section('|', 0, 0);
        QCOMPARE(c.section('|', 1), QString("site0010.14d -f"));
        // data("") ends in a slash, so the prefix test covers data/a and data/b and anything below
        // them.
        QVERIFY2(folder != fx.wd.path() && !folder.startsWith(fx.data("")), qPrintable(folder));
    }
    QCOMPARE(end.size(), 1);
    QCOMPARE(end[0][0].toInt(), 1);
    // After the batch pathCrnx names data/a, the folder of the first file, although the last one
    // lay in data/b. The language line and the other program's key must come through unchanged.
    QCOMPARE(readBytes("vandrel_tools.ini"),
             "lang:en\r\npathCrnx:" + fx.data("a").toLocal8Bit() + "\r\npathRinfill:\r\n");
}

// The first source shares its name with a file in the working directory, and its result would
// share the name of another. Both must keep their bytes, which holds as long as copying and
// converting happen elsewhere. The second source really lies in the working directory, so there a
// new file is expected beside it.
void ProgramRunnerTest::converterNeverTouchesWorkingDirectoryFiles()
{
    Fixture fx;
    writeScript(fx.bin("crx2rnx"), fakeConverter);
    fx.settings("", "");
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
    QCOMPARE(joined(messages(text)).count(" done"), 2);
}

// The first file fails in the program, the second does not exist. A result from an earlier run
// must outlive the failure, so the old file may not be removed or emptied before the new one is
// known to be good.
void ProgramRunnerTest::converterFailureLeavesExistingResult()
{
    Fixture fx;
    // Two lines go to the error stream, and the message must carry the second, which states the
    // error, not the progress line before it. This script logs its arguments without a folder, so
    // the log line is compared whole below.
    writeScript(fx.bin("crx2rnx"), "echo \"$*\" >> \"$(dirname \"$0\")/calls.log\"\n"
                                   "echo 'crx2rnx: reading site0010.14d' >&2\n"
                                   "echo 'ERROR : the file is not Compact RINEX' >&2\nexit 1\n");
    fx.settings("", "");
    writeBytes(fx.data("a/site0010.14d"), "compact");
    writeBytes(fx.data("a/site0010.14o"), "an older result");
    QExternalAppRunner runner;
    QSignalSpy text(&runner, &QExternalAppRunner::textForAssistantText);
    runner.startAprogram("crx2rnx.exe", {fx.data("a/site0010.14d"), fx.data("a/absent.14d")}, "");
    QCOMPARE(readBytes(fx.data("a/site0010.14o")), QByteArray("an older result"));
    const auto m = messages(text);
    // A source that cannot be read is skipped without a message; the failed
    // run tells the program's own reason, and with no result written the
    // batch ends red.
    QCOMPARE(m.size(), 4);
    // Index 0 is the count of selected files, 1 the start of the file, 2 its outcome and 3 the end
    // of the batch. The absent file adds none.
    QCOMPARE(m[1].text, QString("\nProcessing file site0010.14d ... "));
    QCOMPARE(m[2].text, QString(" failed: the program ended with an error or wrote no result: "
                                "ERROR : the file is not Compact RINEX"));
    QCOMPARE(m[2].colour, QColor(Qt::red));
    QCOMPARE(m[3].text, QString("\nNo file was processed"));
    QCOMPARE(m[3].colour, QColor(Qt::red));
    // One run for two selected files: the absent source must be dropped before the program is
    // started.
    QCOMPARE(fx.calls(), QStringList({"site0010.14d -f"}));
}

// Rows pair what the program writes to its error stream with the reason shown to the user. An
// error message broken over two lines is joined into one, and a blank line ends it: in the second
// row the input line is kept while "bye" after the blank line is not.
void ProgramRunnerTest::failureNoteCarriesTheProgramsErrorLine_data()
{
    QTest::addColumn<QByteArray>("errorOutput");
    QTest::addColumn<QString>("reason"); // after "...wrote no result: ", "" for no reason at all
    const QByteArray rinfillStyle = "*** ERROR: Sampling rate (30) is not the same as that specified in \n"
                                    "the header INTERVAL record.\n";
    QTest::newRow("message over two lines") << rinfillStyle
                                            << "*** ERROR: Sampling rate (30) is not the same as that specified "
                                               "in the header INTERVAL record.";
    QTest::newRow("error line, then its input line, then a later remark")
        << QByteArray("*** ERROR: Bad epoch (input line 12):\n 05  4  2  0  0\n\nbye\n")
        << "*** ERROR: Bad epoch (input line 12): 05  4  2  0  0";
    // Trailing blank lines do not count as the last line, so "conversion stopped" is chosen
    // although three line ends follow it.
    QTest::newRow("no word error: the last line") << QByteArray("reading x\nconversion stopped\n\n\n")
                                                  << "conversion stopped";
    QTest::newRow("CR LF line ends") << QByteArray("ERROR : file truncated\r\n") << "ERROR : file truncated";
    QTest::newRow("silent program") << QByteArray() << "";
    QTest::newRow("blank lines only") << QByteArray("\n  \n\t\n") << "";
    // A megabyte of progress before the reason: only the output's end is kept.
    QTest::newRow("long output") << QByteArray("progress\n").repeated(120000) + "Error: disk full\n"
                                 << "Error: disk full";
    // Capped to 300 bytes, never inside a character: 7 + 146 * 2 = 299.
    QTest::newRow("long line of two-byte letters")
        << "error: " + QString(200, QChar(0x0436)).toUtf8() << "error: " + QString(146, QChar(0x0436));
    // Six bytes of "ERROR " and 294 of x make exactly 300, so the cap counts the whole reason, the
    // leading word included.
    QTest::newRow("long line") << "ERROR " + QByteArray(5000, 'x') << "ERROR " + QString(294, 'x');
}

// The row's bytes go into a file that the script prints, so the shell has no chance to interpret
// line ends, tabs or non-ASCII bytes. The script exits with 1 in every row, which leaves the
// note's text as the one thing that varies.
void ProgramRunnerTest::failureNoteCarriesTheProgramsErrorLine()
{
    QFETCH(QByteArray, errorOutput);
    QFETCH(QString, reason);
    Fixture fx;
    writeBytes(fx.bin("stderr.txt"), errorOutput);
    writeScript(fx.bin("crx2rnx"), "cat \"$(dirname \"$0\")/stderr.txt\" >&2\nexit 1\n");
    fx.settings("", "");
    writeBytes(fx.data("a/site0010.14d"), "compact");
    QExternalAppRunner runner;
    QSignalSpy text(&runner, &QExternalAppRunner::textForAssistantText);
    runner.startAprogram("crx2rnx.exe", {fx.data("a/site0010.14d")}, "");
    const auto m = messages(text);
    QCOMPARE(m.size(), 4);
    const QString failed = " failed: the program ended with an error or wrote no result";
    // With no reason to give, the note must end without the colon, not with a colon followed by
    // nothing.
    QCOMPARE(m[2].text, reason.isEmpty() ? failed : failed + ": " + reason);
    QCOMPARE(m[2].colour, QColor(Qt::red));
    QCOMPARE(m[3].text, QString("\nNo file was processed"));
}

// The interpolator's closing line has one more leading line break than the converter's and a
// suffix about the new names, so each row spells out both possible endings.
void ProgramRunnerTest::batchWithoutResultEndsRedInEitherLanguage_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("noneProcessed");
    QTest::addColumn<QString>("processed");
    const QString en = "\nNo file was processed";
    const QString uk = "\nЖодного файлу не оброблено";
    const QString enDone = "\nFiles processed, results are in the same folder";
    const QString ukDone = "\nФайли оброблено, результати лежать у тій самій теці";
    QTest::newRow("converter, English") << "en" << "crx2rnx.exe" << en << enDone;
    QTest::newRow("interpolator, English")
        << "en" << "rinfill.exe" << en
        << "\n" + enDone + ", new interpolated rinex files begin with interpolation intevals";
    QTest::newRow("converter, Ukrainian") << "ua" << "crx2rnx.exe" << uk << ukDone;
    QTest::newRow("interpolator, Ukrainian")
        << "ua" << "rinfill.exe" << uk
        << "\n" + ukDone + ", назви нових інтерпольованих файлів RINEX починаються з інтервалу інтерполяції";
}

void ProgramRunnerTest::batchWithoutResultEndsRedInEitherLanguage()
{
    // Every file fails (the converter exits 1; the interpolator is asked for
    // an interval coarser than the file's): the batch ends red. One file that
    // succeeds among them keeps the green end.
    QFETCH(QString, lang);
    QFETCH(QString, program);
    QFETCH(QString, noneProcessed);
    QFETCH(QString, processed);
    QTranslator translator;
    // English is the language of the source strings and needs no translator. The others are
    // installed before a runner exists, so the texts are translated from the first message on.
    if (lang != "en") {
        QVERIFY(translator.load(translationsDir() + "/vandrel_tools_" + lang + ".qm"));
        QCoreApplication::installTranslator(&translator);
    }
    Fixture fx;
    writeScript(fx.bin("crx2rnx"), "grep -q FAILME \"$1\" && exit 1\n" + fakeConverter);
    writeScript(fx.bin("rinfill"), fakeInterpolator);
    fx.settings("", "");
    const bool converter = program.startsWith("crx2rnx");
    const QString bad = fx.data(converter ? "a/bad0010.14d" : "a/bad.05o");
    const QString good = fx.data(converter ? "a/good0010.14d" : "a/good.05o");
    // With option 30 the two interpolator files differ just in their header: 15 s is finer than
    // the 30 s asked for and is refused, 30 s is equal and accepted.
    writeBytes(bad, converter ? QByteArray("FAILME") : header("    15.0000"));
    writeBytes(good, converter ? QByteArray("compact") : header("    30.0000"));
    const QString option = converter ? "" : "30";
    // The mixed batch puts the failure first, so it also shows that a failed file does not stop
    // those after it and that a single success is enough for the green end.
    for (const QStringList& batch : {QStringList{bad, bad}, QStringList{bad, good}}) {
        QExternalAppRunner runner;
        QSignalSpy text(&runner, &QExternalAppRunner::textForAssistantText);
        runner.startAprogram(program, batch, option);
        const auto m = messages(text);
        const bool some = batch.contains(good);
        QCOMPARE(m.last().text, some ? processed : noneProcessed);
        QCOMPARE(m.last().colour, some ? QColor(Qt::darkGreen) : QColor(Qt::red));
        // The two counts add up to 1 when exactly one closing line appears, once. A batch that
        // printed both, or one of them after each file, would fail here.
        QCOMPARE(joined(m).count(noneProcessed) + joined(m).count(processed), 1);
    }
    QCoreApplication::removeTranslator(&translator);
}

// The result's name is the source's with the last character replaced by "o". For site0010.14o that
// is the same file, so converting would overwrite the source. The runner must refuse in red before
// the program is started, hence the empty call log.
void ProgramRunnerTest::converterRefusesResultEqualToSource()
{
    Fixture fx;
    writeScript(fx.bin("crx2rnx"), fakeConverter);
    fx.settings("", "");
    writeBytes(fx.data("a/site0010.14o"), "already RINEX");
    QExternalAppRunner runner;
    QSignalSpy text(&runner, &QExternalAppRunner::textForAssistantText);
    runner.startAprogram("crx2rnx.exe", {fx.data("a/site0010.14o")}, "");
    QCOMPARE(readBytes(fx.data("a/site0010.14o")), QByteArray("already RINEX"));
    const auto m = messages(text);
    QCOMPARE(m[2].colour, QColor(Qt::red));
    QVERIFY(fx.calls().isEmpty());
}

void ProgramRunnerTest::missingProgramEndsTheBatchNamingWhereItIsLookedFor_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<int>("process");
    // A file in the working directory that cannot be started, or none at all.
    QTest::addColumn<bool>("present");
    // The batch's files lie in the working directory, which is then passed over.
    QTest::addColumn<bool>("filesHere");
    QTest::newRow("no converter") << "crx2rnx.exe" << 1 << false << false;
    QTest::newRow("no interpolator") << "rinfill.exe" << 2 << false << false;
    QTest::newRow("converter that cannot start") << "crx2rnx.exe" << 1 << true << false;
    QTest::newRow("interpolator that cannot start") << "rinfill.exe" << 2 << true << false;
    // Here the planted file lies in the working directory together with the batch's files. That
    // folder is passed over, so the program counts as not found rather than as unable to start.
    QTest::newRow("converter beside the chosen files only") << "crx2rnx.exe" << 1 << true << true;
    QTest::newRow("interpolator beside the chosen files only") << "rinfill.exe" << 2 << true << true;
}

void ProgramRunnerTest::missingProgramEndsTheBatchNamingWhereItIsLookedFor()
{
    // A program that cannot be started ends the batch with a red failure
    // that names it and each place it was looked for, or the file found; no
    // "Files processed" follows, no result is written and no setting changes.
    QFETCH(QString, program);
    QFETCH(int, process);
    QFETCH(bool, present);
    QFETCH(bool, filesHere);
    // Drops the four characters of ".exe", giving the name used for the planted file and in the
    // messages.
    const QString base = program.left(program.size() - 4);
    // PATH is an empty folder here, so a program installed on the machine
    // cannot answer in its place.
    Fixture fx;
    QDir(fx.wd.path()).mkpath("empty-path");
    // Stands on top of the fixture's own PATH setting and is destroyed before it, so the two are
    // undone in reverse order.
    const ScopedEnv path("PATH", fx.wd.file("empty-path").toLocal8Bit());
    // These two checks guard the test's own premise: a program on PATH or beside the test program
    // would be found, and the failures expected below would not come about.
    QVERIFY(QStandardPaths::findExecutable(base).isEmpty());
    QVERIFY(!QFileInfo::exists(QDir(QCoreApplication::applicationDirPath()).filePath(base)));
    // The file is meant to look runnable, so the lookup accepts it, but its first line names an
    // interpreter that does not exist, so starting it fails. That separates "could not be started"
    // from "was not found".
    if (present)
        writeScript(fx.wd.file(base), "exit 0\n", "#!/no/such/interpreter\n");
    // The settings name a data folder, which is no place to look in.
    fx.settings(fx.data("b").toLocal8Bit(), fx.data("b").toLocal8Bit());
    const QByteArray settingsBefore = readBytes("vandrel_tools.ini");
    const QString ext = process == 1 ? "14d" : "05o";
    const QString folder = filesHere ? fx.wd.path() : fx.data("a");
    const QStringList files = {QDir(folder).filePath("one." + ext), QDir(folder).filePath("two." + ext)};
    for (const QString& f : files)
        writeBytes(f, header("    30.0000"));
    // Taken after the sources, the settings and the planted file are in place, so the later
    // comparison reveals any file the runner adds or removes.
    const QStringList before = QDir(folder).entryList(QDir::Files);
    QExternalAppRunner runner;
    QSignalSpy text(&runner, &QExternalAppRunner::textForAssistantText);
    QSignalSpy end(&runner, &QExternalAppRunner::signalEndOfAprogram);
    runner.startAprogram(program, files, process == 2 ? "5" : "");
    const auto m = messages(text);
    QVERIFY(!m.isEmpty());
    const Message& last = m.last();
    QCOMPARE(last.colour, QColor(Qt::red));
    const QString here = QDir::currentPath();
    const QString beside = QCoreApplication::applicationDirPath();
    const QString pathFolder = fx.wd.file("empty-path");
    // Tested before present, because present is also true in the rows with filesHere. The planted
    // file must not be mentioned as found there, and the working directory moves from the places
    // searched to the folders ruled out.
    if (filesHere)
        QCOMPARE(last.text, QString(" failed: the program %1 was not found. It was looked for beside vandrel_tools "
                                    "(%2), on PATH (%3). Folders of the chosen files and of the settings are not "
                                    "looked in: %4.")
                                .arg(base, beside, pathFolder, here));
    else if (present)
        QCOMPARE(last.text, QString(" failed: the program %1 (%2) could not be started.")
                                .arg(base, QDir(here).filePath(base)));
    else
        QCOMPARE(last.text, QString(" failed: the program %1 was not found. It was looked for in the working "
                                    "directory (%2), beside vandrel_tools (%3), on PATH (%4).")
                                .arg(base, here, beside, pathFolder));
    QVERIFY2(!joined(m).contains("Files processed"), qPrintable(joined(m)));
    // Two files were selected but just one is announced: without a program the batch stops at the
    // first instead of repeating the same failure.
    QCOMPARE(joined(m).count("Processing file"), 1);
    QCOMPARE(end.size(), 1);
    QCOMPARE(end[0][0].toInt(), process);
    QCOMPARE(QDir(folder).entryList(QDir::Files), before);
    QCOMPARE(readBytes("vandrel_tools.ini"), settingsBefore);
}

void ProgramRunnerTest::interpolatorRunsInPrivateFolderWithTheUsualArguments()
{
    Fixture fx;
    writeScript(fx.bin("rinfill"), fakeInterpolator);
    fx.settings("", "");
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
    // The result's name is the interval, an underscore and the source's name: 5 and 0759.05o give
    // 5_0759.05o.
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
    // The interpolator stores the first file's folder under its own key and leaves pathCrnx empty.
    QCOMPARE(readBytes("vandrel_tools.ini"),
             "lang:en\r\npathCrnx:\r\npathRinfill:" + fx.data("a").toLocal8Bit() + "\r\n");
}

// One runner handles both programs in turn, and the sources are written and read back under
// relative names.
void ProgramRunnerTest::resultOfABareFileNameGoesBesideIt()
{
    // A source given without a folder lies in the working directory; its
    // result goes there too, not into the root folder.
    Fixture fx;
    writeScript(fx.bin("rinfill"), fakeInterpolator);
    writeScript(fx.bin("crx2rnx"), fakeConverter);
    fx.settings("", "");
    writeBytes("bare.05o", header("    30.0000"));
    writeBytes("site.05d", "compact site");
    QExternalAppRunner runner;
    runner.startAprogram("rinfill.exe", {"bare.05o"}, "5");
    runner.startAprogram("crx2rnx.exe", {"site.05d"}, "");
    // An empty folder part joined to the name with a slash would give exactly this path in the
    // root folder.
    QVERIFY(!QFile::exists("/5_bare.05o"));
    QCOMPARE(readBytes("5_bare.05o"), header("    30.0000") + "interpolated by the stand-in\n");
    QCOMPARE(readBytes("bare.05o"), header("    30.0000"));
    QCOMPARE(readBytes("site.05o"), QByteArray("RNX:compact site"));
}

// The run column tells whether rinfill is started at all, redError whether the runner explains the
// refusal with its interval message. A file is accepted when the header's interval is at least the
// option: 30 against 1 passes, 15 against 30 does not.
void ProgramRunnerTest::interpolatorChecksIntervalFromItsHeaderLine_data()
{
    QTest::addColumn<QByteArray>("interval");
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("run");
    QTest::addColumn<bool>("redError");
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

// Refused silently means without the interval message. The batch itself still closes with a red
// line, as the last checks demand for every row where run is false.
void ProgramRunnerTest::interpolatorChecksIntervalFromItsHeaderLine()
{
    QFETCH(QByteArray, interval);
    QFETCH(QString, option);
    QFETCH(bool, run);
    QFETCH(bool, redError);
    Fixture fx;
    writeScript(fx.bin("rinfill"), fakeInterpolator);
    fx.settings("", "");
    writeBytes(fx.data("a/0759.05o"), header(interval));
    QExternalAppRunner runner;
    QSignalSpy text(&runner, &QExternalAppRunner::textForAssistantText);
    runner.startAprogram("rinfill.exe", {fx.data("a/0759.05o")}, option);
    // The refusal has to come before the program is started, so the log stays empty and no result
    // file appears.
    QCOMPARE(fx.calls().size(), run ? 1 : 0);
    QCOMPARE(QFile::exists(fx.data("a/" + option + "_0759.05o")), run);
    const auto m = messages(text);
    bool sawRed = false;
    for (const auto& x : m)
        if (x.text == "error: interpolation interval bigger than rinex sample rate" && x.colour == QColor(Qt::red))
            sawRed = true;
    QCOMPARE(sawRed, redError);
    // The batch's last line: green with a result, red without one.
    if (run) {
        QVERIFY(m.last().text.startsWith("\n\nFiles processed"));
        QCOMPARE(m.last().colour, QColor(Qt::darkGreen));
    } else {
        QCOMPARE(m.last().text, QString("\nNo file was processed"));
        QCOMPARE(m.last().colour, QColor(Qt::red));
        QVERIFY(!joined(m).contains("Files processed"));
    }
}

void ProgramRunnerTest::interpolatorMovesClockLineAfterReceiverLine()
{
    Fixture fx;
    writeScript(fx.bin("rinfill"), fakeInterpolator);
    fx.settings("", "");
    const QByteArray clock = QByteArray("     1").leftJustified(60, ' ') + "RCV CLOCK OFFS APPL\r\n";
    const QByteArray src = header("    30.0000", clock);
    writeBytes(fx.data("a/0759.05o"), src);
    QExternalAppRunner runner;
    runner.startAprogram("rinfill.exe", {fx.data("a/0759.05o")}, "10");
    const QByteArray input = readBytes(fx.bin("last-input.txt"));
    QVERIFY(!input.contains("RCV CLOCK OFFS APPL"));
    // The input is shorter by exactly the clock line, so nothing else was lost or added on the
    // way.
    QCOMPARE(input.size(), src.size() - clock.size());
    const QByteArray result = readBytes(fx.data("a/10_0759.05o"));
    const qsizetype rec = result.indexOf("REC # / TYPE / VERS\r\n");
    QVERIFY(rec > 0);
    // The label "REC # / TYPE / VERS" has 19 characters and CR LF adds two, so rec + 21 is the
    // start of the next line. The clock line must stand there unbroken, with its own line end.
    QCOMPARE(result.mid(rec + 21, clock.size()), clock);
    QCOMPARE(result.count("RCV CLOCK OFFS APPL"), 1);
}

// The order of the batch matters. The good file comes first, so its output could still be lying in
// the private folder when the second run exits with 0 and writes nothing. Taking that leftover
// would produce a wrong 5_noout.05o. The third file exits with 1 and must leave the older result
// alone.
void ProgramRunnerTest::interpolatorNeverTakesAnEarlierFilesOutput()
{
    Fixture fx;
    writeScript(fx.bin("rinfill"), fakeInterpolator);
    fx.settings("", "");
    writeBytes(fx.data("a/good.05o"), header("    30.0000"));
    writeBytes(fx.data("a/noout.05o"), header("    30.0000") + "NOOUTPUT\r\n");
    writeBytes(fx.data("a/fails.05o"), header("    30.0000") + "FAILME\r\n");
    writeBytes(fx.data("a/5_fails.05o"), "an older result");
    QExternalAppRunner runner;
    QSignalSpy text(&runner, &QExternalAppRunner::textForAssistantText);
    runner.startAprogram("rinfill.exe", {fx.data("a/good.05o"), fx.data("a/noout.05o"), fx.data("a/fails.05o")}, "5");
    QVERIFY(QFile::exists(fx.data("a/5_good.05o")));
    QVERIFY(!QFile::exists(fx.data("a/5_noout.05o")));
    QCOMPARE(readBytes(fx.data("a/5_fails.05o")), QByteArray("an older result"));
    QCOMPARE(joined(messages(text)).count(" done"), 1);
    int red = 0;
    for (const auto& x : messages(text))
        red += x.colour == QColor(Qt::red);
    // One red message for each of the two failing files. The closing line is not among them,
    // because the good file keeps it green.
    QCOMPARE(red, 2);
}

void ProgramRunnerTest::realRinfillInterpolatesAndRefusesMismatchedInterval()
{
#ifndef RINFILL_EXE
    QSKIP("the rinfill program is not built in this tree");
#else
    const QString rinfill = QStringLiteral(RINFILL_EXE);
    // The path is fixed when the test is compiled, but the program at that path may not have been
    // built yet.
    if (!QFileInfo(rinfill).isExecutable())
        QSKIP("the rinfill program is not built yet");
    const QString sample = QStringLiteral(VAND_DATA_DIR) + "/rinex/07590920.05o";
    VAND_QREQUIRE_DATA(sample);
    Fixture fx;
    // The fixture's bin holds no rinfill in this test; the folder of the built program is put
    // first on PATH so that the ordinary lookup finds it.
    const ScopedEnv path("PATH", pathWithFirst(QFileInfo(rinfill).absolutePath()));
    fx.settings("", "");
    const QByteArray src = readBytes(sample);
    writeBytes(fx.data("a/07590920.05o"), src);
    // The same observations declared at 15 s: rinfill finds the epochs 30 s
    // apart and refuses, although the runner accepts 10 <= 15.
    QByteArray mismatched = src;
    // Old and new text have the same length, so the label stays in its column. The search text
    // must match the sample's header exactly; if it did not, the copy would still declare 30 s and
    // rinfill would have no mismatch to refuse.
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
    // With epochs at 0 and 30 s, a 5 s interval adds 5, 10, 15, 20 and 25. The checks take the
    // first and the last of these, with the same eight satellites listed in both.
    QVERIFY(out.contains("  4  2  0  0 25.0000000  0  8G 3G 7G 8G11G19G20G24G28"));
    QVERIFY(out.startsWith(src.left(src.indexOf('\n'))));
    QVERIFY(joined(messages(text)).contains(" done"));

    // rinfill's own words, from a run of it by hand on the same file.
    QProcess byHand;
    byHand.setWorkingDirectory(fx.data("b"));
    byHand.start(rinfill, {"-i", "07590920.05o", "-o", "by-hand.txt", "-n", "10"});
    QVERIFY(byHand.waitForFinished(60000));
    QCOMPARE(byHand.exitCode(), 1);
    const QString said = QString::fromLocal8Bit(byHand.readAllStandardError());
    const qsizetype at = said.indexOf("*** ERROR: ");
    QVERIFY2(at >= 0, qPrintable(said));
    // Keeps the first line of the error, from its marker to the line end, without trailing blanks.
    // The runner may append a continuation line, which is why the comparison below uses
    // startsWith.
    const QString errorLine = said.mid(at, said.indexOf('\n', at) - at).trimmed();
    QFile::remove(fx.data("b/by-hand.txt"));

    // The first batch stored its folder under pathRinfill; writing the settings anew gives the
    // second batch the same start.
    fx.settings("", "");
    // The earlier spy also holds the successful batch, whose " done" would spoil the checks that
    // follow, so the second batch gets a spy of its own.
    QSignalSpy text2(&runner, &QExternalAppRunner::textForAssistantText);
    runner.startAprogram("rinfill.exe", {fx.data("b/07590920.05o")}, "10");
    QVERIFY(!QFile::exists(fx.data("b/10_07590920.05o")));
    const auto m = messages(text2);
    QVERIFY(!joined(m).contains(" done"));
    QVERIFY(!joined(m).contains("Files processed"));
    // The interpolator's batch has five messages: the count, the notice to wait, the file's start,
    // its failure and the end. The notice, which the converter does not send, moves the failure
    // from index 2 to index 3.
    QCOMPARE(m.size(), 5);
    QVERIFY2(m[3].text.startsWith(" failed: the program ended with an error or wrote no result: " + errorLine),
             qPrintable(m[3].text));
    QCOMPARE(m[3].colour, QColor(Qt::red));
    QCOMPARE(m[4].text, QString("\nNo file was processed"));
    QCOMPARE(m[4].colour, QColor(Qt::red));
#endif
}

// Runs the tests under a QCoreApplication, so no display is needed; QColor works without a GUI
// application. The moc file is included after it because the Q_OBJECT class is declared in this
// source file and not in a header.
QTEST_GUILESS_MAIN(ProgramRunnerTest)
#include "test_program_runner.moc"
