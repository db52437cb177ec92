// Settings store "vandrel_tools.ini" and the whole-file reader and writer.
#include "QFileManipulator.h"
#include "QINI.h"
#include "ToolsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>
#include <atomic>
#include <unistd.h>

using VANDREL::QFileManipulator;
using VANDREL::QINI;
using namespace toolstest;

// Checks how single values are read from and rewritten in "vandrel_tools.ini", and how whole files
// are read and written. The tests work through a ScopedWorkDir, so the relative names used here
// land in its folder, and they compare raw bytes because a rewrite has to keep the bytes outside
// the value. The table-driven tests write a file, call QINI and compare the result; others cover
// refusals, replacement by rename and two threads at once. The last two tests drive
// QFileManipulator directly.
class SettingsStoreTest : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test pairs the two slots by name: the _data slot fills the table, then its partner runs
    // once per row. Renaming one without the other leaves the test without its rows.
    void readsValueUpToLineEnd_data();
    void readsValueUpToLineEnd();
    void missingFileReadsEmptyAndIsNeverCreated();
    void writeSaysWhetherTheValueWasSaved();
    void rewritesOnlyTheValueBytes_data();
    void rewritesOnlyTheValueBytes();
    void refusesValueHoldingLineEnd_data();
    void refusesValueHoldingLineEnd();
    void rewriteReplacesFileByRenameAndLeavesNoTemporary();
    void oversizedFileIsLeftAlone();
    void twoThreadsRewritingNeverLoseAnUpdate();
    void wholeFileReadStopsAtZeroByteAndKeepsTextOnFailure();
    void wholeFileWriteCreatesFileAndFailsInMissingFolder();
};

void SettingsStoreTest::readsValueUpToLineEnd_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("CR LF ends the value") << QByteArray("lang:ua\r\ncurrentTab:2\r\n") << "lang:" << "ua";
    QTest::newRow("LF alone ends the value") << QByteArray("lang:ua\ncurrentTab:2\n") << "lang:" << "ua";
    QTest::newRow("end of file ends the value") << QByteArray("currentTab:2\nlang:ua") << "lang:" << "ua";
    QTest::newRow("CR alone ends the value") << QByteArray("lang:ua\rcurrentTab:2") << "lang:" << "ua";
    QTest::newRow("nothing after the colon") << QByteArray("gpsbaudrate1:\r\nlang:ua\r\n") << "gpsbaudrate1:" << "";
    // A read stops at the first match, and the rewrite changes that same occurrence, so a value
    // just written is the one read back.
    QTest::newRow("first of two occurrences wins") << QByteArray("lang:en\nlang:ua\n") << "lang:" << "en";
    // The key is searched as plain text, not as the start of a line: "lang:" is found after "x=1 "
    // and yields "ua".
    QTest::newRow("key in the middle of a line counts") << QByteArray("x=1 lang:ua\n") << "lang:" << "ua";
    QTest::newRow("keys are case-sensitive") << QByteArray("LANG:ua\n") << "lang:" << "";
    QTest::newRow("missing key reads empty") << QByteArray("currentTab:2\n") << "lang:" << "";
    QTest::newRow("empty file reads empty") << QByteArray() << "lang:" << "";
    // Both the blank after the colon and the one before the line end are expected back; a trimming
    // reader would fail here.
    QTest::newRow("blanks belong to the value") << QByteArray("path: C:/a b \n") << "path:" << " C:/a b ";
    // The length is given because a bare literal would stop at the zero byte: 7 bytes of
    // "lang:ua", the zero, 12 of "currentTab:2" and the line feed make 21. The key behind the zero
    // must not be found.
    QTest::newRow("text ends at a zero byte") << QByteArray("lang:ua\0currentTab:2\n", 21) << "currentTab:" << "";
}

void SettingsStoreTest::readsValueUpToLineEnd()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    ScopedWorkDir wd;
    writeBytes("vandrel_tools.ini", file);
    QINI ini;
    QCOMPARE(ini.readKey(key, "vandrel_tools.ini"), expected);
}

void SettingsStoreTest::missingFileReadsEmptyAndIsNeverCreated()
{
    ScopedWorkDir wd;
    QINI ini;
    // The write follows the read for each key, so from the second key on the read would also
    // notice a file that an earlier write had created.
    for (const char* key : {"lang:", "currentTab:", "path:", "gpsport1:", "interpolate:", "pathRinfill:"}) {
        QCOMPARE(ini.readKey(key, "vandrel_tools.ini"), QString());
        ini.writeKey(key, "1", "vandrel_tools.ini");
    }
    QVERIFY(!QFile::exists("vandrel_tools.ini"));
    QCOMPARE(QDir(wd.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void SettingsStoreTest::writeSaysWhetherTheValueWasSaved()
{
    // The window tells the user when a choice cannot be kept; the store says
    // why, and a file it cannot save stays as it was.
    using Save = QINI::Save;
    ScopedWorkDir wd;
    QINI ini;
    QCOMPARE(ini.writeKey("lang:", "ua", "vandrel_tools.ini"), Save::FileMissing);
    QVERIFY(!QFile::exists("vandrel_tools.ini"));
    const QByteArray file = "lang:en\r\ncurrentTab:1\r\n";
    writeBytes("vandrel_tools.ini", file);
    QCOMPARE(ini.writeKey("path:", "/d", "vandrel_tools.ini"), Save::KeyMissing);
    // The key exists by now, so the refusal can come from nothing but the line feed inside the
    // value.
    QCOMPARE(ini.writeKey("lang:", "u\na", "vandrel_tools.ini"), Save::Refused);
    QCOMPARE(readBytes("vandrel_tools.ini"), file);
    {
        // The inner block bounds the life of the lock: the write after it is expected to succeed
        // on the same file.
        ReadOnlyFile locked("vandrel_tools.ini");
        if (!locked.ok)
            QSKIP("this file system cannot make a file read-only for this user");
        QCOMPARE(ini.writeKey("lang:", "ua", "vandrel_tools.ini"), Save::NotWritable);
        QCOMPARE(readBytes("vandrel_tools.ini"), file);
    }
    QCOMPARE(ini.writeKey("lang:", "ua", "vandrel_tools.ini"), Save::Saved);
    QCOMPARE(readBytes("vandrel_tools.ini"), QByteArray("lang:ua\r\ncurrentTab:1\r\n"));
    // After two refusals, one failed save and one good one, the folder holds the settings file
    // alone, so no path may leave a temporary file behind.
    QCOMPARE(QDir(wd.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList({"vandrel_tools.ini"}));
}

void SettingsStoreTest::rewritesOnlyTheValueBytes_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("same length") << QByteArray("lang:en\r\ncurrentTab:0\r\n") << "lang:" << "ua"
                                 << QByteArray("lang:ua\r\ncurrentTab:0\r\n");
    // The value grows by two bytes, so the rest of the file has to move; writing over the old
    // bytes would run into the line end.
    QTest::newRow("longer value") << QByteArray("gpsbaudrate1:300\r\nx:1\r\n") << "gpsbaudrate1:" << "57600"
                                  << QByteArray("gpsbaudrate1:57600\r\nx:1\r\n");
    // The value shrinks from 20 bytes to 2. Bytes left over from the old path would show up in the
    // comparison.
    QTest::newRow("shorter value") << QByteArray("a:1\npath:/home/user/data/2019\nb:2\n") << "path:" << "/d"
                                   << QByteArray("a:1\npath:/d\nb:2\n");
    QTest::newRow("empty old value") << QByteArray("gpsbaudrate1:\r\n") << "gpsbaudrate1:" << "9600"
                                     << QByteArray("gpsbaudrate1:9600\r\n");
    // An empty value and a missing key both read as an empty string, so the byte comparison is
    // what proves that "path:" is still there.
    QTest::newRow("empty new value keeps the key") << QByteArray("path:/home/a\nlang:en\n") << "path:" << ""
                                                   << QByteArray("path:\nlang:en\n");
    QTest::newRow("only the first occurrence") << QByteArray("lang:en\nlang:en\n") << "lang:" << "ua"
                                               << QByteArray("lang:ua\nlang:en\n");
    QTest::newRow("missing key is not added") << QByteArray("lang:en\n") << "currentTab:" << "2"
                                              << QByteArray("lang:en\n");
    // 0xE9 followed by "p" is not valid UTF-8. A rewrite that decoded the whole file to text and
    // encoded it again would change these bytes, although they belong to another key.
    QTest::newRow("other lines' bytes are not re-encoded")
        << QByteArray("path:C:/d\xe9p\xf4t\r\nlang:en\r\n") << "lang:" << "ua"
        << QByteArray("path:C:/d\xe9p\xf4t\r\nlang:ua\r\n");
    QTest::newRow("mixed line ends stay as they are") << QByteArray("a:1\r\nlang:en\nb:2\rc:3") << "lang:" << "ua"
                                                      << QByteArray("a:1\r\nlang:ua\nb:2\rc:3");
    QTest::newRow("last line without line end") << QByteArray("a:1\nlang:en") << "lang:" << "ua"
                                                << QByteArray("a:1\nlang:ua");
    // Reading treats the zero byte as the end of the text, but a rewrite must carry over what
    // follows it: 8 bytes of the first line, the zero and 13 more make 22.
    QTest::newRow("bytes after a zero byte are kept")
        << QByteArray("lang:en\n\0currentTab:2\n", 22) << "lang:" << "ua" << QByteArray("lang:ua\n\0currentTab:2\n", 22);
    QTest::newRow("value is written as given") << QByteArray("gpsport1:COM1\n") << "gpsport1:" << "/dev/ttyUSB0"
                                               << QByteArray("gpsport1:/dev/ttyUSB0\n");
}

void SettingsStoreTest::rewritesOnlyTheValueBytes()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    ScopedWorkDir wd;
    writeBytes("vandrel_tools.ini", before);
    QINI ini;
    ini.writeKey(key, value, "vandrel_tools.ini");
    QCOMPARE(readBytes("vandrel_tools.ini"), after);
    // Equal bytes before and after mean the key was missing, and then a read gives an empty string
    // instead of the value offered.
    if (before != after)
        QCOMPARE(ini.readKey(key, "vandrel_tools.ini"), value);
}

void SettingsStoreTest::refusesValueHoldingLineEnd_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("LF") << "ua\n";
    QTest::newRow("CR") << "ua\r";
    // Written as it stands, this value would put a line "currentTab:3" ahead of the existing
    // "currentTab:0", and since the first occurrence wins, a later read would return 3.
    QTest::newRow("a smuggled key") << "en\r\ncurrentTab:3";
}

void SettingsStoreTest::refusesValueHoldingLineEnd()
{
    QFETCH(QString, value);
    ScopedWorkDir wd;
    const QByteArray before("lang:en\r\ncurrentTab:0\r\n");
    writeBytes("vandrel_tools.ini", before);
    QINI ini;
    ini.writeKey("lang:", value, "vandrel_tools.ini");
    QCOMPARE(readBytes("vandrel_tools.ini"), before);
}

void SettingsStoreTest::rewriteReplacesFileByRenameAndLeavesNoTemporary()
{
    // A rewrite goes to a new file that is renamed over the old one, so a
    // crash mid-write leaves the old file whole: a hard link made before the
    // rewrite still holds the old bytes.
    ScopedWorkDir wd;
    const QByteArray before("lang:en\ncurrentTab:0\n");
    writeBytes("vandrel_tools.ini", before);
    // Both names now refer to the same file data. A rewrite in place would show through old.ini
    // too; a rename gives the settings name new data and leaves old.ini with the old.
    QVERIFY(::link("vandrel_tools.ini", "old.ini") == 0);
    QINI ini;
    ini.writeKey("currentTab:", "3", "vandrel_tools.ini");
    QCOMPARE(readBytes("vandrel_tools.ini"), QByteArray("lang:en\ncurrentTab:3\n"));
    QCOMPARE(readBytes("old.ini"), before);
    QCOMPARE(QDir(wd.path()).entryList(QDir::Files, QDir::Name), QStringList({"old.ini", "vandrel_tools.ini"}));
}

void SettingsStoreTest::oversizedFileIsLeftAlone()
{
    ScopedWorkDir wd;
    QByteArray big("lang:en\n");
    // The eight bytes of "lang:en\n" come on top of maxFileSize, so the file is over the limit by
    // eight. The key stands at the very front, so a reader that merely cut the file short would
    // still find it.
    big += QByteArray(QINI::maxFileSize, '#');
    writeBytes("vandrel_tools.ini", big);
    QINI ini;
    QCOMPARE(ini.readKey("lang:", "vandrel_tools.ini"), QString());
    ini.writeKey("lang:", "ua", "vandrel_tools.ini");
    QCOMPARE(readBytes("vandrel_tools.ini"), big);
}

void SettingsStoreTest::twoThreadsRewritingNeverLoseAnUpdate()
{
    // The GUI thread and the runner's thread both rewrite the file; each
    // read-modify-write must see the other's finished change.
    ScopedWorkDir wd;
    // Both path keys must be present from the start, since a write does not add a missing key.
    writeBytes("vandrel_tools.ini", "lang:en\r\npathCrnx:\r\ncurrentTab:0\r\npathRinfill:\r\ninterpolate:0\r\n");
    constexpr int turns = 400;
    std::atomic<bool> badRead{false};
    auto writer = [&](const char* key, const char* prefix) {
        // Each thread has a QINI of its own, so a lock held per object would not keep the two
        // rewrites apart.
        QINI ini;
        for (int i = 0; i < turns; ++i) {
            ini.writeKey(key, QStringLiteral("%1%2").arg(prefix).arg(i), "vandrel_tools.ini");
            // Neither thread writes "lang:", so another answer means that a read met a missing or
            // half-written file. The result goes into an atomic flag that the test thread checks
            // once both writers have ended.
            if (ini.readKey("lang:", "vandrel_tools.ini") != QLatin1String("en"))
                badRead = true;
        }
    };
    QThread* a = QThread::create(writer, "pathCrnx:", "/gui/");
    QThread* b = QThread::create(writer, "pathRinfill:", "/runner/");
    a->start();
    b->start();
    QVERIFY(a->wait(60000));
    QVERIFY(b->wait(60000));
    delete a;
    delete b;
    QVERIFY(!badRead);
    const QString last = QString::number(turns - 1);
    // With 400 turns the last index is 399, and both paths must end in it. Whichever thread writes
    // last has to carry the other's 399 along; working from an older copy, it would bring back an
    // earlier number.
    QCOMPARE(readBytes("vandrel_tools.ini"),
             QByteArray("lang:en\r\npathCrnx:/gui/") + last.toLatin1() + "\r\ncurrentTab:0\r\npathRinfill:/runner/"
                 + last.toLatin1() + "\r\ninterpolate:0\r\n");
}

void SettingsStoreTest::wholeFileReadStopsAtZeroByteAndKeepsTextOnFailure()
{
    ScopedWorkDir wd;
    QFileManipulator fm;
    // The preset text shows that a failed read leaves the caller's string alone, while reading an
    // empty file succeeds and replaces it with an empty one.
    QString text = "unchanged";
    QVERIFY(!fm.readWholeFile("absent.txt", &text));
    QCOMPARE(text, QString("unchanged"));
    writeBytes("empty.txt", "");
    QVERIFY(fm.readWholeFile("empty.txt", &text));
    QCOMPARE(text, QString());
    // Six bytes, the zero and five more make 12; what comes after the zero is dropped and the read
    // still counts as a success.
    writeBytes("zero.txt", QByteArray("before\0after", 12));
    QVERIFY(fm.readWholeFile("zero.txt", &text));
    QCOMPARE(text, QString("before"));
}

void SettingsStoreTest::wholeFileWriteCreatesFileAndFailsInMissingFolder()
{
    ScopedWorkDir wd;
    QFileManipulator fm;
    QVERIFY(fm.writeWholeFile("line 1\nline 2\n", "new.txt"));
    QCOMPARE(readBytes("new.txt"), QByteArray("line 1\nline 2\n"));
    // Five bytes replace fourteen, so a write that did not drop the old content would leave its
    // tail.
    QVERIFY(fm.writeWholeFile("short", "new.txt"));
    QCOMPARE(readBytes("new.txt"), QByteArray("short"));
    QVERIFY(!fm.writeWholeFile("x", "no/such/folder/file.txt"));
}

QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "test_settings_store.moc"
