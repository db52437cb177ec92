// Text viewer: the error log and the revision history.
#include "ToolsTestSupport.h"
#include "ktTextEditor.h"
#include "ui_ktTextEditor.h"

#include <QFile>
#include <QTest>

using namespace toolstest;

// Drives the text viewer window through its two uses, showing "error.log" and showing the built-in
// revision history. Both share one text view and one "Clear All" button, so the tests switch
// between them and check that text, title and button follow. Log tests run in a ScopedWorkDir
// because the viewer opens the log by its relative name. The form's widgets are reached through
// form(), mostly without showing the window.
class TextViewerTest : public QObject
{
    Q_OBJECT
private slots:
    void formHoldsItsNamesAndTexts();
    void showsErrorLogLongerThanTenCharacters_data();
    void showsErrorLogLongerThanTenCharacters();
    void missingErrorLogLeavesViewAsItWas();
    void clearAllEmptiesViewAndFile();
    void revisionHistoryHidesClearAllAndQuotesEveryVersion();
    void closeOnlyHidesTheViewer();
};

void TextViewerTest::formHoldsItsNamesAndTexts()
{
    ktTextEditor v;
    QCOMPARE(v.windowTitle(), QString("Text Terminal"));
    QCOMPARE(v.size(), QSize(670, 201));
    QCOMPARE(v.form()->ButtonClearAll->text(), QString("Clear All"));
    QCOMPARE(v.form()->ButtonClose->text(), QString("Close"));
    QCOMPARE(v.form()->ButtonClearAll->maximumHeight(), 21);
    QVERIFY(v.form()->ErrorViewer->isReadOnly());
    QVERIFY(!v.form()->ErrorViewer->isUndoRedoEnabled());
    QVERIFY(v.isWindow());
}

void TextViewerTest::showsErrorLogLongerThanTenCharacters_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QString>("shown");
    // The length has to exceed ten: ten characters leave the view empty, eleven are shown in full.
    QTest::newRow("exactly 10 characters show nothing") << QByteArray("0123456789") << "";
    QTest::newRow("11 characters are shown") << QByteArray("0123456789A") << "0123456789A";
    QTest::newRow("records as the library writes them")
        << QByteArray("error at: WinSerialPort line: 97 ERR: can't open COM3 port\n")
        << "error at: WinSerialPort line: 97 ERR: can't open COM3 port\n";
    QTest::newRow("empty log") << QByteArray() << "";
}

void TextViewerTest::showsErrorLogLongerThanTenCharacters()
{
    QFETCH(QByteArray, log);
    QFETCH(QString, shown);
    ScopedWorkDir wd;
    writeBytes("error.log", log);
    ktTextEditor v;
    // The button is hidden and old text put in first, so the checks below prove that filling in
    // the log brings the button back and replaces the text, even when the new text is empty.
    v.form()->ButtonClearAll->hide();
    v.form()->ErrorViewer->setPlainText("old text");
    v.startFillErrContentIn();
    QCOMPARE(v.form()->ErrorViewer->toPlainText(), shown);
    QCOMPARE(v.windowTitle(), QString("Error Log"));
    // The window is not shown in this test, so isVisible() would be false whatever the button's
    // own state; isHidden() tells whether it was hidden explicitly.
    QVERIFY(!v.form()->ButtonClearAll->isHidden());
}

void TextViewerTest::missingErrorLogLeavesViewAsItWas()
{
    ScopedWorkDir wd;
    ktTextEditor v;
    v.form()->ErrorViewer->setPlainText("kept");
    // Without a log file neither text nor title may change, unlike an empty log, which empties the
    // view and sets the title.
    v.startFillErrContentIn();
    QCOMPARE(v.form()->ErrorViewer->toPlainText(), QString("kept"));
    QCOMPARE(v.windowTitle(), QString("Text Terminal"));
}

void TextViewerTest::clearAllEmptiesViewAndFile()
{
    ScopedWorkDir wd;
    writeBytes("error.log", "error at: Ziduvid line: 301 checksum error in @@Hb message\n");
    ktTextEditor v;
    v.startFillErrContentIn();
    QVERIFY(!v.form()->ErrorViewer->toPlainText().isEmpty());
    QTest::mouseClick(v.form()->ButtonClearAll, Qt::LeftButton);
    QCOMPARE(v.form()->ErrorViewer->toPlainText(), QString());
    // The log is emptied, not deleted. Existence is checked first because QFile::size() gives 0
    // for a missing file as well.
    QVERIFY(QFile::exists("error.log"));
    QCOMPARE(QFile("error.log").size(), 0);
    v.startFillErrContentIn();
    QCOMPARE(v.form()->ErrorViewer->toPlainText(), QString());
    // With no error log at all, "Clear All" leaves an empty one.
    QFile::remove("error.log");
    v.clearAll();
    QCOMPARE(QFile("error.log").size(), 0);
}

void TextViewerTest::revisionHistoryHidesClearAllAndQuotesEveryVersion()
{
    ScopedWorkDir wd;
    writeBytes("error.log", "error at: x line: 1 something went wrong\n");
    ktTextEditor v;
    // Showing the log first makes the button available, so the history has to hide it itself.
    v.startFillErrContentIn();
    v.satrtFillInRevisionHistory();
    QVERIFY(v.form()->ButtonClearAll->isHidden());
    QCOMPARE(v.windowTitle(), QString("Updates History"));
    const QString text = v.form()->ErrorViewer->toPlainText();
    QVERIFY(text.startsWith("Version: 2.0.1    19 March 2012\n1. Kinematic data collected by VandField"));
    QVERIFY(text.endsWith("1. Fix for second GPS Week roll over that occurred on the night of April 6 to 7, 2019"));
    for (const char* line : {"Version: 2.0.2    22 March 2013", "Version: 2.0.3    25 May 2013",
                             "Version: 2.0.4    21 Aug 2016", "Version: 2.0.5    1 Dec 2020",
                             "2. The same value is assigned to MARKER NUMBER and MARKER NAME \n",
                             "1. replaced [Remove] button with [Clear All] button in [convert to RINEX] tab  \n"})
        QVERIFY2(text.contains(QLatin1String(line)), line);
    // Five versions, 2.0.1 to 2.0.5, have four gaps between them; the first stands at the very
    // start of the text, as startsWith() checks above, and so has no blank line before it.
    QCOMPARE(text.count("\n\nVersion: "), 4);
    // Going back to the log must undo what the history did: the button returns and the history
    // text is gone.
    v.startFillErrContentIn();
    QVERIFY(!v.form()->ButtonClearAll->isHidden());
    QCOMPARE(v.form()->ErrorViewer->toPlainText(), QString("error at: x line: 1 something went wrong\n"));
}

void TextViewerTest::closeOnlyHidesTheViewer()
{
    ktTextEditor v;
    v.show();
    v.satrtFillInRevisionHistory();
    QTest::mouseClick(v.form()->ButtonClose, Qt::LeftButton);
    QVERIFY(!v.isVisible());
    // The viewer is a local object and is still used after the click, so closing may hide it but
    // must not delete it or empty its text.
    QVERIFY(!v.form()->ErrorViewer->toPlainText().isEmpty());
}

// Widgets need a QApplication, which QTEST_MAIN creates here in a test program that includes
// widget headers.
QTEST_MAIN(TextViewerTest)
#include "test_text_viewer.moc"
