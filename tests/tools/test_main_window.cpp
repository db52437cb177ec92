// The tools window: start-up, settings, shutdown and its four tabs.
#include "ToolsTestSupport.h"
#include "VandrelStartup.h"
#include "binrin.h"
#include "ui_binrin.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QGridLayout>
#include <QHash>
#include <QLayout>
#include <QSpacerItem>
#include <QTimeEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>
#include <QRegularExpression>
#include <QSet>
#include "PtyLine.h"
#include "UbxSohLogs.h"
#include "ZiduvidSimulator.h"

#include <clocale>
#include <iterator>
#include <ctime>
#include <memory>

using namespace toolstest;

namespace {

// What the replaced file dialog returns. A test sets it before it clicks a button that opens the
// chooser; left empty, it acts as a cancelled dialog.
QStringList chosenFiles;
// One entry for each opening of the chooser, as caption|folder|filter, so a test can pick out the
// folder with section('|', 1, 1).
QStringList chooserCalls;
// Takes the place of the window's file dialog through the hook binrin::chooseFiles, which init()
// sets. It returns at once, so a simulated click that opens the chooser does not wait in a modal
// dialog.
QStringList fakeChooser(QWidget*, const QString& caption, const QString& folder, const QString& filter)
{
    chooserCalls << caption + "|" + folder + "|" + filter;
    return chosenFiles;
}


template <typename T>
T* widget(QWidget* w, const char* name)
{
    // findChild searches the whole tree below w and matches both the object name and the type T. A
    // miss ends the whole test program through qFatal, so callers use the result without a null
    // check.
    T* child = w->findChild<T*>(QString::fromLatin1(name));
    if (!child)
        qFatal("no widget %s", name);
    return child;
}

QStringList items(const QComboBox* box)
{
    // The order is kept because the tests check it: the window puts the saved value of a box in
    // front.
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

QComboBox* cellBox(binrin* w, int row, int column)
{
    // Channel boxes are widgets set into cells, not table items. Row 0 is channel 1 and row 1 is
    // channel 2; columns 0 and 1 hold the baud rate and port of the GPS side, 3 and 4 those of the
    // RTCM side. The cast gives nullptr for a cell with another kind of widget.
    return qobject_cast<QComboBox*>(widget<QTableWidget>(w, "tableWidgetRTK")->cellWidget(row, column));
}

QPushButton* cellButton(binrin* w, int row)
{
    // Column 5 holds the channel's button, whose text changes between Start and Stop with the
    // state of the channel.
    return qobject_cast<QPushButton*>(widget<QTableWidget>(w, "tableWidgetRTK")->cellWidget(row, 5));
}

QTableWidgetItem* rtkStatus(binrin* w, int row)
{
    // Unlike the boxes and the button, the status is a plain table item, so its changes arrive
    // through the table's itemChanged signal.
    return widget<QTableWidget>(w, "tableWidgetRTK")->item(row, 6);
}

// By the RINEX naming scheme this is day 182 of 2010, which is 1 July, the day that the simulated
// logs are placed on.
const QString brdc = QStringLiteral(VAND_DATA_DIR) + "/rinex/brdc1820.10n";

// Simulated logs of the three receiver kinds over one minute of the
// 2010-07-01 sky above Kyiv, satellites from the real broadcast file.
enum class LogKind { Maker, UbxFull, UbxMeasurementsOnly, SohEphemeridesOnly, Garbage };

// Writes one log of the wanted kind to path. What a kind leaves out decides what the converter can
// produce: without ephemerides there is no navigation file, without measurements no observation
// file. An input that cannot be read ends the test program.
void writeLog(LogKind kind, const QString& path)
{
    constexpr int week = 1590;
    // Four days of 86400 s and one hour into the week that began on Sunday 27 June 2010: Thursday
    // 1 July, 01:00:00 GPS time.
    constexpr double tow = 345600.0 + 3600.0;
    if (kind == LogKind::Maker) {
        zidsim::NavFile nav;
        if (!nav.load(brdc.toStdString()))
            qFatal("cannot read %s", qPrintable(brdc));
        zidsim::Scenario sc;
        // Thirty epochs replace the default 60. The rest of the scenario stays at its defaults:
        // week 1590, start at 352800 s (02:00:00 on the same Thursday), one epoch a second.
        sc.epochs = 30;
        zidsim::ZiduvidSimulator sim(sc, nav);
        if (!sim.writeLog(path.toStdString()))
            qFatal("cannot write %s", qPrintable(path));
        return;
    }
    // A run of the letter z holds none of the byte sequences with which the receivers' messages
    // start, so no converter finds a frame in it.
    if (kind == LogKind::Garbage) {
        writeBytes(path, QByteArray(3000, 'z'));
        return;
    }
    const auto ephs = vandtest::readBroadcastEphemerides(brdc.toStdString());
    double rx[3];
    // The same antenna position as the default of the simulator's Scenario, so logs of all kinds
    // belong to one place.
    vandtest::geodeticToEcef(50.45, 30.52, 180.0, rx);
    vandtest::Bytes bytes;
    // These pointers point into ephs, which must therefore stay unchanged and alive until the last
    // message is encoded.
    std::vector<const vandtest::BroadcastEph*> used;
    // One ephemeris for each satellite that the broadcast file holds; numbers without a record
    // give nullptr and are skipped. The time asked for, tow + 30, lies one second past the last of
    // the 30 epochs.
    for (int prn = 1; prn <= 32; ++prn)
        if (const auto* e = vandtest::nearestEphemeris(ephs, prn, week, tow + 30))
            used.push_back(e);
    // The position and the ephemerides go in front of the measurements. The measurements-only kind
    // skips this block and so gives an observation file alone.
    if (kind == LogKind::UbxFull) {
        vandtest::append(bytes, vandtest::ubxNavSol(rx[0], rx[1], rx[2]));
        for (const auto* e : used)
            vandtest::append(bytes, vandtest::ubxRxmEph(*e));
    }
    // Thirty measurement messages one second apart, from tow to tow + 29, all simulated with a
    // constant receiver clock offset of 0.25 ms.
    if (kind == LogKind::UbxFull || kind == LogKind::UbxMeasurementsOnly)
        for (int i = 0; i < 30; ++i)
            vandtest::append(bytes, vandtest::ubxRxmRaw(week, tow + i, vandtest::simulateEpoch(ephs, rx, week, tow + i, 2.5e-4)));
    // A position and ephemerides but no measurement message: enough for a navigation file and for
    // nothing else.
    if (kind == LogKind::SohEphemeridesOnly) {
        vandtest::append(bytes, vandtest::sohPosition(week, tow, rx[0], rx[1], rx[2]));
        for (const auto* e : used)
            vandtest::append(bytes, vandtest::sohEphemeris(*e));
    }
    vandtest::writeFile(path.toStdString(), bytes);
}

void setZone(const char* tz)
{
    // tzset() makes the C library take up the new TZ at once instead of going on with the zone it
    // read earlier. cleanup() puts the former value back in the same way.
    qputenv("TZ", tz);
    tzset();
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, each between init() and
// cleanup(); a slot named like a test with _data added supplies its rows. Tests meet the window
// through its files and widgets: they write vandrel_tools.ini into the fresh working folder, build
// a binrin, act on widgets found by object name, and compare texts, colours and the bytes of the
// files left behind. The order matters: translations and the settings file must be in place before
// the window is built, since it reads them at start-up.
class MainWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void formHoldsTheNamesAndTexts();
    void formWidgetsCarryTheirNamesClassesAndTexts();
    void formSpacersSitInTheirLayoutsWithTheirSizesAndPolicies();
    void everyTabShowsItsTextsWholeInBothLanguages_data();
    void everyTabShowsItsTextsWholeInBothLanguages();
    void ukrainianInterfaceNamesMonthsAndQtTextsInUkrainian();
    void startUpRestoresSettings_data();
    void startUpRestoresSettings();
    void startUpLeavesSettingsFileByteForByte_data();
    void startUpLeavesSettingsFileByteForByte();
    void exitWritesPortsBaudsAndInterpolationOnly();
    void shutdownEndsThreadsAlsoAfterAStartNotYetTakenUp();
    void processUsesCNumericLocale();

    void languageBoxListsLanguageInUseFirst_data();
    void languageBoxListsLanguageInUseFirst();
    void languageChoiceIsStoredAndTakesEffectAtNextStart();
    void languageChoiceThatCannotBeSavedSaysSo_data();
    void languageChoiceThatCannotBeSavedSaysSo();
    void tabChangeIsStored();
    void reviewButtonsFillTheViewer();

    void assistantGivesGpsWeekDayOfYearAndWeekDay_data();
    void assistantGivesGpsWeekDayOfYearAndWeekDay();
    void programChoiceFillsIntervals();
    void emptyBatchReenablesAssistantControls();
    void interpolatorBatchReportsEachFileInColour();

    void convertTableLoadsEachFileOnce();
    void clearAllDisablesButtons();
    void convertingUnknownOrUnreadableLogSaysWhichInRed();
    void convertsSimulatedLogsAndShowsStatusInColour();
    void failedRinexWriteShowsRedFailure();
    void cellsTypedIntoTheTableReachTheHeaderOrRefuseTheRow();
    void interpolateBoxReachesOnlyTheMakersConverter();

    void rtcmStatusDotsCycleOverAllRunningTexts();
    void rtcmStartWithUnusablePortsShowsWhy();

private:
    // Held by pointer so that init() enters the folder and cleanup() leaves and removes it,
    // instead of both happening with the life of the test object.
    std::unique_ptr<ScopedWorkDir> wd;
    // The value of TZ before the test; an empty one makes cleanup() unset the variable.
    QByteArray zone;
};

void MainWindowTest::init()
{
    // The folder comes first: everything a test then writes or opens by a relative name lands in
    // it, and no settings file is there unless the test puts one.
    wd = std::make_unique<ScopedWorkDir>();
    // Both lists are globals that outlive a test, so leftovers of the one before would otherwise
    // reach this one.
    chosenFiles.clear();
    chooserCalls.clear();
    binrin::chooseFiles = fakeChooser;
    zone = qgetenv("TZ");
}

void MainWindowTest::cleanup()
{
    // The windows of the test are already destroyed here, so what they write on closing has gone
    // into the temporary folder and not into the directory restored now.
    wd.reset();
    if (zone.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    // Without this call the C library could keep the zone of the finished test for the next one.
    tzset();
}

void MainWindowTest::formHoldsTheNamesAndTexts()
{
    // The icon has to lie in the working folder before the window is built, because the
    // constructor loads it from there.
    QVERIFY(QFile::copy(toolsSourceDir() + "/vandrel_tools_app.ico", "vandrel_tools_app.ico"));
    binrin w;
    QCOMPARE(w.objectName(), QString("binrin"));
    // The icon file beside the program decodes.
    QVERIFY(!w.windowIcon().pixmap(32, 32).isNull());
    QCOMPARE(w.windowTitle(), QString("Vandrel Tools"));
    auto* tabs = widget<QTabWidget>(&w, "tabWidget");
    QCOMPARE(tabs->count(), 4);
    // Texts are compared character by character, so the blank at the end of the second title
    // counts. The tabs' order is a rule as well: other tests and the stored currentTab address
    // them by index.
    const QStringList titles = {"convert to RINEX", "convert to RTCM ", "GPS Assistant", "Service"};
    const QStringList pages = {"rinexTab", "rtcmTab", "assistantTab", "settingsTab"};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(tabs->tabText(i), titles[i]);
        QCOMPARE(tabs->widget(i)->objectName(), pages[i]);
    }
    QCOMPARE(tabs->minimumSize(), QSize(670, 190));
    QCOMPARE(tabs->maximumSize(), QSize(670, 190));
    QCOMPARE(widget<QPushButton>(&w, "loadButton")->toolTip(), QString("Load GNSS binary files fro you receiver "));
    QCOMPARE(widget<QPushButton>(&w, "convertButton")->toolTip(), QString("Generate RINEX files"));
    QCOMPARE(widget<QLabel>(&w, "label_7")->text(), QString("Local Time          :"));
    QCOMPARE(widget<QLabel>(&w, "label_10")->text(), QString("Year         :"));
    QCOMPARE(widget<QLabel>(&w, "label_2")->text(), QString("Language:       "));
    QCOMPARE(widget<QLabel>(&w, "timeEdit_2")->text(), QString("Select Obs Start Local Date & Time:"));
    QCOMPARE(widget<QLabel>(&w, "LangChangeMessage")->text(), QString(" "));
    QVERIFY(widget<QLabel>(&w, "label_3")->text().contains("rtknavi.exe*"));
    QVERIFY(widget<QLabel>(&w, "label")->text().contains("2.0.5   1 Dec 2020"));
    // With an empty table there is nothing to clear or to convert, so both buttons start disabled.
    // Loading a file enables them and Clear All disables them again.
    QVERIFY(!widget<QPushButton>(&w, "removeButton")->isEnabled());
    QVERIFY(!widget<QPushButton>(&w, "convertButton")->isEnabled());
    auto* t = widget<QTableWidget>(&w, "tableWidget");
    QCOMPARE(t->columnCount(), 5);
    // Since column 0 is hidden, the columns the user sees begin at 1: file name 1, point name 2,
    // height 3, status 4. The tests below use these indexes.
    QVERIFY(t->isColumnHidden(0));
    QCOMPARE(t->horizontalHeaderItem(0)->text(), QString("fpath"));
    QCOMPARE(t->horizontalHeaderItem(3)->text(), QString("Height To Antenna Bottom"));
    auto* r = widget<QTableWidget>(&w, "tableWidgetRTK");
    QCOMPARE(r->rowCount(), 2);
    QCOMPARE(r->columnCount(), 7);
    const QStringList rtkHeaders = {"Baud Rate", "GPS from", "", "Baud Rate", "RTCM to", "", "Status"};
    // Together 644 pixels, so that all seven columns have room in the 670-pixel tab area without a
    // horizontal scroll bar. Widening one of them has to be made up for in another.
    const int rtkWidths[] = {63, 62, 15, 63, 62, 60, 319};
    for (int c = 0; c < 7; ++c) {
        QCOMPARE(r->horizontalHeaderItem(c)->text(), rtkHeaders[c]);
        QCOMPARE(r->columnWidth(c), rtkWidths[c]);
    }
    QVERIFY(r->verticalHeader()->isHidden());
    QCOMPARE(r->rowHeight(0), 20);
    QCOMPARE(r->rowHeight(1), 20);
    const QStringList tips = {"", "binary files from GNSS receivers",
                              "double click cells bellow and enter point name that will be written in RINEX file",
                              "double click cells bellow and enter antenna height that will be written in RINEX file",
                              "this column reflects processing status"};
    const QStringList headers = {"fpath", "File Name", "Point Name", "Height To Antenna Bottom", "Status"};
    for (int c = 0; c < 5; ++c) {
        QCOMPARE(t->horizontalHeaderItem(c)->text(), headers[c]);
        QCOMPARE(t->horizontalHeaderItem(c)->toolTip(), tips[c]);
    }
    QCOMPARE(t->columnWidth(3), 150);
    QCOMPARE(t->columnWidth(4), 170);
    QVERIFY(t->verticalHeader()->isHidden());
    QCOMPARE(t->selectionBehavior(), QAbstractItemView::SelectRows);
    // Both channels start idle, with the same hint in green and a button that offers Start.
    for (int row = 0; row < 2; ++row) {
        QCOMPARE(rtkStatus(&w, row)->text(), QString("select GPS receiver port and one of the virtual paired ports"));
        QCOMPARE(rtkStatus(&w, row)->foreground().color(), QColor(Qt::darkGreen));
        QCOMPARE(cellButton(&w, row)->text(), QString("Start"));
    }
    QCOMPARE(items(widget<QComboBox>(&w, "selProgramComboBox")), QStringList({"crx2rnx.exe", "rinfill.exe"}));
    // The first program in the list has no intervals to choose from, so its options box stays
    // disabled until the other program is chosen.
    QVERIFY(!widget<QComboBox>(&w, "optionsComboBox")->isEnabled());
    QVERIFY(widget<QTextEdit>(&w, "AssistantText")->toPlainText().startsWith("crx2rnx.exe, version 4.0.4, 2009-09-08\n"));
    // These are the designer's placeholder texts. If one of them were still there, the window
    // would not have filled in the clock and the week at start-up.
    QVERIFY(widget<QLabel>(&w, "theLoc")->text() != "theLoc");
    QVERIFY(widget<QLabel>(&w, "theWeek")->text() != "w");
}

void MainWindowTest::formWidgetsCarryTheirNamesClassesAndTexts()
{
    // Every widget of the form by the object name the tabs address it with,
    // on its page, with its class, text and tooltip as the window shows them
    // in English (the designer texts; the window overwrites placeholders).
    struct Expect {
        // The search starts at this page and not at the window, so a widget moved to another tab
        // fails even if its name is unchanged.
        const char* page;
        const char* name;
        const char* cls;
        const char* text; // nullptr: not compared (placeholder or no text)
        const char* tip;
    } const table[] = {
        {"rinexTab", "tableWidget", "QTableWidget", nullptr, ""},
        {"rinexTab", "loadButton", "QPushButton", "Load...", "Load GNSS binary files fro you receiver "},
        {"rinexTab", "removeButton", "QPushButton", "Clear All", ""},
        {"rinexTab", "convertButton", "QPushButton", "Convert...", "Generate RINEX files"},
        {"rinexTab", "InterpolateCheckBox", "QCheckBox", "Interpolate", ""},
        {"rtcmTab", "tableWidgetRTK", "QTableWidget", nullptr, ""},
        {"rtcmTab", "label_3", "QLabel", nullptr, ""},
        {"assistantTab", "label_8", "QLabel", "1.Program:", ""},
        {"assistantTab", "selProgramComboBox", "QComboBox", nullptr, ""},
        {"assistantTab", "label_6", "QLabel", "2.Options:", ""},
        {"assistantTab", "optionsComboBox", "QComboBox", nullptr, ""},
        {"assistantTab", "label_9", "QLabel", "3.Data:", ""},
        {"assistantTab", "filesPB", "QPushButton", "Files..", ""},
        {"assistantTab", "AssistantText", "QTextEdit", nullptr, ""},
        {"assistantTab", "label_7", "QLabel", "Local Time          :", ""},
        {"assistantTab", "theLoc", "QLabel", nullptr, ""},
        {"assistantTab", "label_5", "QLabel", "Greenwich Time :", ""},
        {"assistantTab", "theUTC", "QLabel", nullptr, ""},
        {"assistantTab", "label_12", "QLabel", "LOC - UTC Time :", ""},
        {"assistantTab", "deltaUtcLoc", "QLabel", nullptr, ""},
        {"assistantTab", "timeEdit_2", "QLabel", "Select Obs Start Local Date & Time:", ""},
        {"assistantTab", "TodayPushButton", "QPushButton", "Now", ""},
        {"assistantTab", "label_11", "QLabel", "or", ""},
        {"assistantTab", "timeEdit", "QTimeEdit", nullptr, ""},
        {"assistantTab", "DayOfYear", "QLabel", "Year Day  :", ""},
        {"assistantTab", "theYearDay", "QLabel", nullptr, ""},
        {"assistantTab", "DayOfWeek", "QLabel", "Week Day:", ""},
        {"assistantTab", "theWeekDay", "QLabel", nullptr, ""},
        {"assistantTab", "GPSWeek", "QLabel", "GPS Week:", ""},
        {"assistantTab", "theWeek", "QLabel", nullptr, ""},
        {"assistantTab", "label_10", "QLabel", "Year         :", ""},
        {"assistantTab", "yearLabel", "QLabel", nullptr, ""},
        {"assistantTab", "calendarWidget", "QCalendarWidget", nullptr, ""},
        {"settingsTab", "label_4", "QLabel", "Error Log:", ""},
        {"settingsTab", "errorLogPushButton", "QPushButton", "Review", ""},
        {"settingsTab", "label_2", "QLabel", "Language:       ", ""},
        {"settingsTab", "langBox", "QComboBox", nullptr, ""},
        {"settingsTab", "LangChangeMessage", "QLabel", " ", ""},
        {"settingsTab", "label_13", "QLabel", "Updates:", ""},
        {"settingsTab", "uptadeLogPushButton", "QPushButton", "Review", ""},
        {"settingsTab", "label", "QLabel", nullptr, ""},
    };
    binrin w;
    for (const Expect& e : table) {
        QWidget* page = widget<QWidget>(&w, e.page);
        QWidget* child = page->findChild<QWidget*>(QString::fromLatin1(e.name));
        QVERIFY2(child, e.name);
        // className() gives the exact class, so a subclass put in place of the plain Qt widget
        // fails too.
        QCOMPARE(QByteArray(child->metaObject()->className()), QByteArray(e.cls));
        QCOMPARE(child->toolTip(), QString::fromLatin1(e.tip));
        // Rows without a text have had their page, class and tooltip checked by now; only the text
        // comparison is left out.
        if (!e.text)
            continue;
        QString text;
        // Labels and buttons have no common base class with a text. A row that expects a non-empty
        // text of another class would compare it with an empty string and fail.
        if (auto* l = qobject_cast<QLabel*>(child))
            text = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(child))
            text = b->text();
        QCOMPARE(text, QString::fromLatin1(e.text));
    }
    // The size policies the form sets (horizontal, vertical).
    using P = QSizePolicy;
    const struct {
        const char* name;
        P::Policy h, v;
    } policies[] = {{"tabWidget", P::Fixed, P::Fixed},           {"TodayPushButton", P::Fixed, P::Fixed},
                    {"calendarWidget", P::Fixed, P::Fixed},      {"errorLogPushButton", P::Fixed, P::Fixed},
                    {"timeEdit", P::Expanding, P::Fixed},        {"selProgramComboBox", P::Expanding, P::Fixed},
                    {"optionsComboBox", P::Expanding, P::Fixed}, {"filesPB", P::Expanding, P::Fixed},
                    {"AssistantText", P::Expanding, P::Fixed},   {"langBox", P::Fixed, P::Minimum},
                    {"uptadeLogPushButton", P::Minimum, P::Fixed}};
    for (const auto& p : policies) {
        // The policy is read from the built window, so code that changes it after the form is set
        // up is noticed as well.
        const QSizePolicy sp = widget<QWidget>(&w, p.name)->sizePolicy();
        QVERIFY2(sp.horizontalPolicy() == p.h && sp.verticalPolicy() == p.v, p.name);
    }
    QCOMPARE(widget<QPushButton>(&w, "TodayPushButton")->size(), QSize(55, 20));
    QCOMPARE(widget<QPushButton>(&w, "filesPB")->minimumWidth(), 40);
    QCOMPARE(widget<QPushButton>(&w, "filesPB")->maximumWidth(), 60);
    QCOMPARE(widget<QTextEdit>(&w, "AssistantText")->minimumHeight(), 93);
    QCOMPARE(widget<QTextEdit>(&w, "AssistantText")->maximumHeight(), 93);
    QCOMPARE(widget<QTextEdit>(&w, "AssistantText")->maximumWidth(), 300);
    QVERIFY(widget<QTextEdit>(&w, "AssistantText")->isReadOnly());
    QCOMPARE(widget<QPushButton>(&w, "errorLogPushButton")->maximumHeight(), 21);
    QCOMPARE(widget<QPushButton>(&w, "uptadeLogPushButton")->maximumHeight(), 21);
    QCOMPARE(widget<QComboBox>(&w, "langBox")->minimumWidth(), 60);
    // The layouts by their names, each on its page.
    const char* const layouts[][2] = {
        {"rinexTab", "horizontalLayout_2"}, {"rinexTab", "gridLayout"},         {"rinexTab", "verticalLayout"},
        {"rtcmTab", "horizontalLayout_3"},  {"rtcmTab", "grid1"},               {"assistantTab", "horizontalLayout_6"},
        {"assistantTab", "horizontalLayout_5"}, {"assistantTab", "glayout1"},   {"assistantTab", "vlayout1"},
        {"assistantTab", "vlayout2"},       {"assistantTab", "vlayout3"},       {"assistantTab", "horizontalLayout_16"},
        {"assistantTab", "hlayout3"},       {"assistantTab", "horizontalLayout_15"}, {"settingsTab", "horizontalLayout_4"},
        {"settingsTab", "grid3"},           {"settingsTab", "verticalLayout_2"}, {"settingsTab", "verticalLayout_5"},
        {"settingsTab", "verticalLayout_6"},
    };
    // The layouts are looked up below their page at any depth, because many of them are nested in
    // other layouts.
    for (const auto& l : layouts)
        QVERIFY2(widget<QWidget>(&w, l[0])->findChild<QLayout*>(QString::fromLatin1(l[1])), l[1]);
    // The help text's paragraphs and the About text's lines, as shown.
    QTextDocument help;
    // A text document turns the label's rich text into plain text. The comparison thus covers
    // words and line breaks and leaves the markup free to change.
    help.setHtml(widget<QLabel>(&w, "label_3")->text());
    QCOMPARE(help.toPlainText(),
             QString("In real time raw data from Vandrel receiver are converted to RTCM 3.0 messages 1002, 1006, 1019 "
                     "and sent to ( RTCM to ) port.\nIn rtknavi.exe* use virtual port paired with ( RTCM to ) port. "
                     "Use com0com* program to create 4 virtual ports and pair each two of \nthem.  \n\n"
                     "* right mouse click to copy link address"));
    QTextDocument about;
    about.setHtml(widget<QLabel>(&w, "label")->text());
    const QStringList lines = about.toPlainText().split('\n');
    // Of the nine lines the first four and the eighth are compared by content; the others enter
    // through the line count alone.
    QCOMPARE(lines.mid(0, 4), QStringList({"    Version:", "    2.0.5   1 Dec 2020", "", "    Developed by:"}));
    QCOMPARE(lines.size(), 9);
    QCOMPARE(lines[7], QString("    Support:"));
}

void MainWindowTest::formSpacersSitInTheirLayoutsWithTheirSizesAndPolicies()
{
    // Every spacer of the form: the layout holding it, its size, and its
    // policy along its direction; across it a spacer takes the minimum. A
    // spacer given no size type is the minimum one, not the expanding one
    // that uic makes of it by default.
    using P = QSizePolicy;
    const struct Expect {
        // Spacer items are not QObjects: they carry no name and findChild() cannot reach them. A
        // pointer to the member of the generated form class identifies each one instead, and name
        // serves for the messages.
        QSpacerItem* Ui::binrin::*item;
        const char* name;
        const char* layout;
        QSize size;
        Qt::Orientation direction;
        // The policy along direction. For verticalSpacer this is the vertical policy, Expanding,
        // while its horizontal one must be Minimum.
        P::Policy policy;
    } table[] = {
        {&Ui::binrin::verticalSpacer, "verticalSpacer", "verticalLayout", {20, 40}, Qt::Vertical, P::Expanding},
        {&Ui::binrin::horizontalSpacer_12, "horizontalSpacer_12", "horizontalLayout_12", {5, 5}, Qt::Horizontal, P::Fixed},
        {&Ui::binrin::horizontalSpacer_13, "horizontalSpacer_13", "horizontalLayout_13", {5, 5}, Qt::Horizontal, P::Fixed},
        {&Ui::binrin::horizontalSpacer_9, "horizontalSpacer_9", "horizontalLayout_9", {5, 5}, Qt::Horizontal, P::Fixed},
        {&Ui::binrin::verticalSpacer_4, "verticalSpacer_4", "vlayout2", {20, 8}, Qt::Vertical, P::Expanding},
        {&Ui::binrin::horizontalSpacer_10, "horizontalSpacer_10", "horizontalLayout_10", {5, 5}, Qt::Horizontal, P::Fixed},
        {&Ui::binrin::horizontalSpacer_15, "horizontalSpacer_15", "horizontalLayout_15", {5, 5}, Qt::Horizontal, P::Fixed},
        {&Ui::binrin::horizontalSpacer_2, "horizontalSpacer_2", "horizontalLayout_15", {40, 20}, Qt::Horizontal, P::Expanding},
        {&Ui::binrin::horizontalSpacer_7, "horizontalSpacer_7", "horizontalLayout_7", {5, 5}, Qt::Horizontal, P::Fixed},
        {&Ui::binrin::horizontalSpacer_11, "horizontalSpacer_11", "horizontalLayout_11", {5, 5}, Qt::Horizontal, P::Fixed},
        {&Ui::binrin::verticalSpacer_5, "verticalSpacer_5", "vlayout2", {5, 1}, Qt::Vertical, P::Expanding},
        {&Ui::binrin::verticalSpacer_6, "verticalSpacer_6", "vlayout3", {5, 1}, Qt::Vertical, P::Expanding},
        {&Ui::binrin::horizontalSpacer_3, "horizontalSpacer_3", "vlayout1", {300, 1}, Qt::Horizontal, P::Expanding},
        {&Ui::binrin::verticalSpacer_7, "verticalSpacer_7", "verticalLayout_2", {20, 5}, Qt::Vertical, P::Fixed},
        {&Ui::binrin::verticalSpacer_2, "verticalSpacer_2", "verticalLayout_2", {20, 40}, Qt::Vertical, P::Expanding},
        {&Ui::binrin::horizontalSpacer_4, "horizontalSpacer_4", "grid3", {6, 20}, Qt::Horizontal, P::Minimum},
        {&Ui::binrin::verticalSpacer_8, "verticalSpacer_8", "verticalLayout_5", {20, 5}, Qt::Vertical, P::Fixed},
        {&Ui::binrin::verticalSpacer_3, "verticalSpacer_3", "verticalLayout_5", {20, 40}, Qt::Vertical, P::Expanding},
        {&Ui::binrin::horizontalSpacer_5, "horizontalSpacer_5", "verticalLayout_4", {40, 20}, Qt::Horizontal, P::Expanding},
        {&Ui::binrin::verticalSpacer_9, "verticalSpacer_9", "verticalLayout_6", {20, 40}, Qt::Vertical, P::Expanding},
    };
    // A bare widget takes the form here, because the test needs the members of Ui::binrin itself.
    // The layouts set on host own the spacers, so host has to live as long as the pointers in form
    // are used.
    QWidget host;
    Ui::binrin form;
    form.setupUi(&host);
    // Each spacer item of the form's layouts (all named; the layouts inside
    // Qt's own widgets are not), by the layout that holds it.
    QHash<const QSpacerItem*, QString> holder;
    // A layout does not tell a spacer's holder from the spacer's side, so the map is built the
    // other way round: walk the items of each named layout and note which of them are spacers.
    // spacerItem() gives nullptr for widgets and nested layouts.
    for (const QLayout* layout : host.findChildren<QLayout*>()) {
        if (layout->objectName().isEmpty())
            continue;
        for (int i = 0; i < layout->count(); ++i)
            if (const QSpacerItem* spacer = layout->itemAt(i)->spacerItem())
                holder.insert(spacer, layout->objectName());
    }
    // Equal counts, together with each table entry being found below, make the match complete in
    // both directions: a spacer added to the form without a row here fails this line.
    QCOMPARE(holder.size(), int(std::size(table)));
    for (const Expect& e : table) {
        const QSpacerItem* spacer = form.*e.item;
        QVERIFY2(holder.contains(spacer), e.name);
        QCOMPARE(holder.value(spacer), QString::fromLatin1(e.layout));
        QCOMPARE(spacer->sizeHint(), e.size);
        const QSizePolicy sp = spacer->sizePolicy();
        // Splits the policy by the spacer's direction. A vertical spacer such as verticalSpacer_7
        // must be Fixed in height and Minimum in width.
        const P::Policy along = e.direction == Qt::Horizontal ? sp.horizontalPolicy() : sp.verticalPolicy();
        const P::Policy across = e.direction == Qt::Horizontal ? sp.verticalPolicy() : sp.horizontalPolicy();
        QVERIFY2(along == e.policy, e.name);
        QVERIFY2(across == P::Minimum, e.name);
    }

    // On the Service tab the Updates column therefore stands beside the
    // error-log and language column, apart from it by the 6-pixel spacer and
    // the grid's spacing on either side of it, and the free space lies to
    // the right of it.
    binrin w;
    // Positions are final only once the window is shown and its tab is the current one; the event
    // loop turn after the tab change lets the layout settle before anything is measured.
    w.show();
    auto* tabs = widget<QTabWidget>(&w, "tabWidget");
    tabs->setCurrentIndex(3);
    QCoreApplication::processEvents();
    auto* page = widget<QWidget>(&w, "settingsTab");
    auto* grid = page->findChild<QGridLayout*>("grid3");
    QVERIFY(grid);
    // QRect::right() is the last pixel inside the rectangle (left + width - 1), hence the extra 1
    // taken off in the gap. With a column ending at pixel 99 and the label starting at 106, the
    // gap is 106 - 99 - 1 = 6 pixels.
    const int leftColumnEnd = page->findChild<QLayout*>("verticalLayout_2")->geometry().right();
    const int updatesStart = widget<QLabel>(&w, "label_13")->mapTo(page, QPoint(0, 0)).x();
    const int gap = updatesStart - leftColumnEnd - 1;
    QVERIFY2(gap <= 6 + 2 * grid->horizontalSpacing(),
             qPrintable(QString("Updates starts at x = %1, %2 pixels after the left column").arg(updatesStart).arg(gap)));
}

void MainWindowTest::everyTabShowsItsTextsWholeInBothLanguages_data()
{
    // The code is used twice: to install the language and to form the name of the translation
    // file, as in vandrel_tools_ua.qm.
    QTest::addColumn<QString>("lang");
    QTest::newRow("English") << "en";
    QTest::newRow("Ukrainian") << "ua";
}

namespace {

// Every label, button and combo box of a page with an object name lies inside
// the page and shows its whole text; faults are appended.
void walkPage(QWidget* page, const QString& when, QStringList& faults)
{
    for (QWidget* child : page->findChildren<QWidget*>()) {
        // Widgets on tabs not in front are invisible and are skipped, so the caller must select
        // the tab first. Nameless ones are the inner parts of Qt's compound widgets, not widgets
        // of the form.
        if (!child->isVisible() || child->objectName().isEmpty())
            continue;
        const QString name = when + ": " + page->objectName() + "/" + child->objectName();
        // Children may sit inside other containers, so their position is mapped into the page's
        // coordinates before it is compared with the page's rectangle.
        const QRect box(child->mapTo(page, QPoint(0, 0)), child->size());
        if (!page->rect().contains(box))
            faults << name + " lies outside its page";
        // The first two arg() calls fill %1 and %2 with the actual size and leave %3 and %4 for
        // the size needed, which each branch below adds. The result reads like (40 x 20 shown, 55
        // x 20 needed).
        const QString shown = QStringLiteral(" (%1 x %2 shown, %3 x %4 needed)").arg(child->width()).arg(child->height());
        if (auto* label = qobject_cast<QLabel*>(child)) {
            // A label with word wrap adapts to its width, so its needed width is set to its own
            // and only the height can fall short. Other labels must have the full size of their
            // text.
            const QSize need = label->wordWrap() ? QSize(label->width(), label->heightForWidth(label->width()))
                                                 : label->sizeHint();
            if (label->width() < need.width() || label->height() < need.height())
                faults << name + " cuts its text \"" + label->text() + "\"" + shown.arg(need.width()).arg(need.height());
        } else if (auto* button = qobject_cast<QPushButton*>(child)) {
            // Buttons and combo boxes are judged by width alone; their own height fills both
            // height fields of the message. A button needs the width of its text plus 8 pixels.
            const int need = button->fontMetrics().horizontalAdvance(button->text()) + 8;
            if (button->width() < need)
                faults << name + " cuts its text" + shown.arg(need).arg(button->height());
        } else if (auto* combo = qobject_cast<QComboBox*>(child)) {
            if (combo->width() < combo->sizeHint().width())
                faults << name + " cuts its items" + shown.arg(combo->sizeHint().width()).arg(combo->height());
        }
    }
}

// Each status text of a table column fits its cell (the item view keeps 3
// pixels free on either side).
void checkStatusFits(const QTableWidget* t, int column, const QString& text, const QString& when, QStringList& faults)
{
    // A text of 165 pixels needs 171 with the margins and therefore counts as cut in the 170-pixel
    // status column of the convert table.
    const QFontMetrics fm(t->font());
    if (fm.horizontalAdvance(text) + 6 > t->columnWidth(column))
        faults << when + ": status cut: \"" + text + "\" (" + QString::number(fm.horizontalAdvance(text) + 6) + " of "
                      + QString::number(t->columnWidth(column)) + " pixels)";
}

// Every tab as the user sees it, grabbed where VAND_SCREENSHOT_DIR names a folder.
void walkTabs(binrin& w, const QString& lang, const QString& when, QStringList& faults)
{
    auto* tabs = widget<QTabWidget>(&w, "tabWidget");
    // Unset or empty means that no pictures are taken; the checks run either way.
    const QString shots = qEnvironmentVariable("VAND_SCREENSHOT_DIR");
    for (int i = 0; i < tabs->count(); ++i) {
        // The page has to be in front and laid out before walkPage() looks at it. Without the
        // event loop turn its children could be invisible, be skipped, and let a cut text pass
        // unnoticed.
        tabs->setCurrentIndex(i);
        QCoreApplication::processEvents();
        walkPage(tabs->widget(i), when, faults);
        // The file name is made of language, stage and tab index, as in en-start-0.png, so the
        // stages of one run do not overwrite each other.
        if (!shots.isEmpty())
            w.grab().save(QDir(shots).filePath(QStringLiteral("%1-%2-%3.png").arg(lang, when).arg(i)));
    }
}

} // namespace

void MainWindowTest::everyTabShowsItsTextsWholeInBothLanguages()
{
    // The tab area is fixed at 670 x 190: every label, button and combo box
    // of each page must lie inside its page and show its whole text, at the
    // start, after a conversion that shows every kind of result and during a
    // channel run that shows every channel status.
    QFETCH(QString, lang);
    // The language is installed from the working folder, so the file is copied there first. Both
    // languages have one; a missing translation fails here and not later as an odd width.
    QVERIFY(QFile::copy(translationsDir() + "/vandrel_tools_" + lang + ".qm", "vandrel_tools_" + lang + ".qm"));
    QTranslator tr;
    // Installed before the window is built, so that the texts set in its constructor are already
    // translated.
    VANDREL::installLanguage(*qApp, tr, lang);
    const bool withData = QFile::exists(brdc);
    // Two pseudo-terminals play the cables of channel 1. The window opens the slave paths as
    // serial ports, while the test sends receiver bytes into one and reads the RTCM output from
    // the other.
    vandtest::PtyLine receiver, output;
    QVERIFY(!receiver.slavePath.empty() && !output.slavePath.empty());
    // A port name that is not in the built-in list is added in front and selected, so writing the
    // two device paths here is enough for Start to open them.
    writeBytes("vandrel_tools.ini", "gpsport1:" + QByteArray::fromStdString(receiver.slavePath) + "\nrtcmport1:" +
                                        QByteArray::fromStdString(output.slavePath) + "\n");
    // Faults are collected over all stages and judged once at the end, so one run names every text
    // that does not fit instead of stopping at the first.
    QStringList faults;
    {
        // The window lives in this block and is gone before the translator is taken out below.
        binrin w;
        w.show();
        walkTabs(w, lang, "start", faults);

        // The Service tab's notices after a language choice: the restart
        // notice and each reason why a choice is not saved.
        auto* notice = widget<QLabel>(&w, "LangChangeMessage");
        widget<QTabWidget>(&w, "tabWidget")->setCurrentIndex(3);
        using Save = VANDREL::QINI::Save;
        // Each outcome of saving has its own notice. The texts are put into the label directly,
        // since most outcomes need a settings file in a special state;
        // languageChoiceThatCannotBeSavedSaysSo() brings those states about.
        for (Save saved : {Save::Saved, Save::FileMissing, Save::NotWritable, Save::KeyMissing}) {
            notice->setText(binrin::settingsNotSavedText(saved));
            QCoreApplication::processEvents();
            walkPage(widget<QWidget>(&w, "settingsTab"), "notice", faults);
        }
        // The clocks with every month's name, in the interface language.
        widget<QTabWidget>(&w, "tabWidget")->setCurrentIndex(2);
        // Day 28 exists in each month and has two digits, so the date is valid throughout and as
        // long as a day number gets.
        for (int month = 1; month <= 12; ++month) {
            const QString text = binrin::interfaceLocale().toString(QDateTime(QDate(2026, month, 28), QTime(23, 59, 59)),
                                                                    "hh:mm:ss MMM d");
            widget<QLabel>(&w, "theLoc")->setText(text);
            widget<QLabel>(&w, "theUTC")->setText(text);
            QCoreApplication::processEvents();
            walkPage(widget<QWidget>(&w, "assistantTab"), "clock " + text, faults);
        }
        w.tick();

        // A conversion with every kind of result: full, observations only,
        // navigation only, no data, and a file that cannot be written.
        auto* table = widget<QTableWidget>(&w, "tableWidget");
        if (withData) {
            const struct {
                LogKind kind;
                const char* file;
            } logs[] = {{LogKind::Maker, "KYIV1820.10Y"},
                        {LogKind::UbxMeasurementsOnly, "rawonly.ubx"},
                        {LogKind::SohEphemeridesOnly, "ephonly.bin"},
                        {LogKind::Garbage, "noise.13Y"},
                        {LogKind::UbxFull, "blocked.ubx"}};
            QDir(wd->path()).mkdir("logs");
            // mkpath creates logs as well as the folder. Because a folder holds the name of the
            // observation file, the converter cannot write it and the last row ends with the
            // failure status.
            QVERIFY(QDir(wd->path()).mkpath("logs/blocked.10o"));  // the result's name is a folder
            // The order of the chosen files is the order of the table rows, which the cell changes
            // further down rely on.
            chosenFiles.clear();
            for (const auto& l : logs) {
                writeLog(l.kind, wd->file(QStringLiteral("logs/") + l.file));
                chosenFiles << wd->file(QStringLiteral("logs/") + l.file);
            }
            widget<QTabWidget>(&w, "tabWidget")->setCurrentIndex(0);
            // Collects each text that the status column passes through, not just the last. The
            // passing ones, such as the wait text, are gone when the click returns and could not
            // be read from the table.
            QSet<QString> statuses;
            auto c = connect(table, &QTableWidget::itemChanged, [&](QTableWidgetItem* item) {
                if (item->column() == 4)
                    statuses << item->text();
            });
            QTest::mouseClick(widget<QPushButton>(&w, "loadButton"), Qt::LeftButton);
            QTest::mouseClick(widget<QPushButton>(&w, "convertButton"), Qt::LeftButton);
            disconnect(c);
            // The click returns after the whole batch has been worked through, so the final texts
            // can be read without waiting.
            QStringList finals;
            for (int row = 0; row < table->rowCount(); ++row)
                finals << table->item(row, 4)->text();
            QCOMPARE(QSet<QString>(finals.begin(), finals.end()).size(), 5);  // five results, told apart
            // Rows refused for a cell that cannot go into the header.
            table->item(0, 3)->setText("1ю5");
            table->item(1, 2)->setText("КИЇВ");
            // One character more than the 60 columns of the MARKER NAME field, which brings up the
            // refusal for length; the two rows above bring up the ones for the number and for
            // ASCII.
            table->item(2, 2)->setText(QString(61, 'P'));
            c = connect(table, &QTableWidget::itemChanged, [&](QTableWidgetItem* item) {
                if (item->column() == 4)
                    statuses << item->text();
            });
            QTest::mouseClick(widget<QPushButton>(&w, "convertButton"), Qt::LeftButton);
            disconnect(c);
            // Ten different texts in all: five results, the two passing ones (unprocessed and
            // wait) and the three refusals of the second run. A set is used because rows repeat
            // the same texts.
            QCOMPARE(statuses.size(), 5 + 2 + 3);  // and the two of every run
            for (const QString& text : statuses)
                checkStatusFits(table, 4, text, "conversion", faults);
            walkTabs(w, lang, "converted", faults);
        } else {
            if (toolstest::dataRequired())
                QFAIL("shared sample data absent (VAND_REQUIRE_DATA=1)");
            qWarning("shared sample data absent: the statuses after a conversion and while streaming are not walked");
        }

        // A channel run: a receiver without a fix, then with one, then silent.
        auto* rtk = widget<QTableWidget>(&w, "tableWidgetRTK");
        // As with the convert table, the statuses are caught as they pass; here the worker threads
        // change them while the event loop runs.
        QSet<QString> running;
        auto c = connect(rtk, &QTableWidget::itemChanged, [&](QTableWidgetItem* item) {
            if (item->row() == 0 && item->column() == 6)
                running << item->text();
        });
        widget<QTabWidget>(&w, "tabWidget")->setCurrentIndex(1);
        QTest::mouseClick(cellButton(&w, 0), Qt::LeftButton);
        // The button changes to Stop only if both ports opened; with ports that cannot be opened
        // it keeps Start, as rtcmStartWithUnusablePortsShowsWhy() shows.
        QCOMPARE(cellButton(&w, 0)->text(), QCoreApplication::translate("binrin", "Stop"));
        if (withData) {
            zidsim::NavFile nav;
            QVERIFY(nav.load(brdc.toStdString()));
            zidsim::Scenario sc;
            sc.epochs = 10;
            // Of the ten epochs, 0 to 4 report no position, so the channel first waits, and 5 to 9
            // let it generate messages. One run thus shows both statuses.
            sc.epochsWithoutFix = 5;
            zidsim::ZiduvidSimulator sim(sc, nav);
            for (std::size_t k = 0; k < sim.epochCount(); ++k) {
                // Each chunk is one second of receiver output, sent here about every tenth of a
                // second. qWait runs the event loop, through which the worker's signals reach the
                // status cell.
                QVERIFY(receiver.send(sim.chunk(k)));
                QTest::qWait(100);
                // Draining the far end keeps the RTCM bytes from filling the pseudo-terminal's
                // buffer, which would hold up the writing side.
                output.receive(1 << 20, 10);
                // Epoch 2 lies in the middle of the five without a position, when the waiting
                // status is on show.
                if (k == 2)
                    walkTabs(w, lang, "waiting-for-fix", faults);
            }
            walkTabs(w, lang, "streaming", faults);
        }
        // The receiver goes silent: the read time-out's "no data" status.
        const QString noData = QCoreApplication::translate("binrin", "no data from GPS receiver, check bluetooth or cable ");
        // Only the start of the text is compared, because the number of dots behind it depends on
        // how many messages came before.
        QTRY_VERIFY_WITH_TIMEOUT(rtkStatus(&w, 0)->text().startsWith(noData), 15000);
        walkTabs(w, lang, "no-data", faults);
        // Stopping is not finished when the click returns: the worker has to leave its loop first,
        // so the button's return to Start is awaited.
        QTest::mouseClick(cellButton(&w, 0), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(cellButton(&w, 0)->text(), QCoreApplication::translate("binrin", "Start"), 15000);
        disconnect(c);
        if (withData) {
            // The dots belong to a counter that runs on from message to message. One suffix of
            // each text is enough to prove that the status was reached during the run.
            QVERIFY(running.contains(QCoreApplication::translate("binrin", "waiting for 3D fix ") + "."));
            QVERIFY(running.contains(QCoreApplication::translate("binrin", "generating and sending RTCM 3.0 messages ") + ".."));
        }
        // The English idle text is the form's own, a little wider than its
        // column in this font; its cell carries it whole as a tooltip.
        running.remove("select GPS receiver port and one of the virtual paired ports");
        QCOMPARE(rtkStatus(&w, 0)->toolTip(), rtkStatus(&w, 0)->text());
        for (const QString& text : running)
            checkStatusFits(rtk, 6, text, "channel run", faults);

        // The two channel rows and all seven columns show without scrolling.
        widget<QTabWidget>(&w, "tabWidget")->setCurrentIndex(1);
        QCoreApplication::processEvents();
        // A scroll bar would mean that the seven columns or the two rows do not fit. The height is
        // checked as well, as a row could be hidden without a bar: two rows of 20 pixels need a
        // viewport of 40.
        if (rtk->horizontalScrollBar()->isVisible() || rtk->verticalScrollBar()->isVisible())
            faults << "tableWidgetRTK scrolls";
        if (rtk->viewport()->height() < rtk->rowHeight(0) + rtk->rowHeight(1))
            faults << "tableWidgetRTK hides a channel row";
        // Each channel status, with the longest dot suffix, fits its cell.
        // The English texts and the 319-pixel column are the form's own.
        const struct {
            const char* text;
            const char* dots;
        } statuses[] = {{"select GPS receiver port and one of the virtual paired ports", ""},
                        {"wait, opening ports...", ""},
                        {"ports are open, waiting for receiver data...", ""},
                        {"can't open both ports", ""},
                        {"closing ports...", ""},
                        {"generating and sending RTCM 3.0 messages ", "...."},
                        {"waiting for 3D fix ", "...."},
                        {"no data from GPS receiver, check bluetooth or cable ", "...."}};
        // The English run leaves this loop at its first turn. For Ukrainian each text is checked
        // even if the channel run above did not bring it up, with the four dots that are the
        // longest suffix.
        for (const auto& st : statuses) {
            if (lang == "en")
                break;
            checkStatusFits(rtk, 6, QCoreApplication::translate("binrin", st.text) + st.dots, "every status", faults);
        }
        // And each result of the convert table, in its 170-pixel column.
        for (const char* text : {"unprocessed", "wait, processing data...", "obs and nav files created",
                                 "obs file only created !", "nav file only created !", "no GNSS data found !",
                                 "RINEX files not written !", "log could not be read !"})
            checkStatusFits(table, 4, QCoreApplication::translate("binrin", text), "every result", faults);
    }
    // The application object is shared by all tests, and later ones compare English texts. If a
    // check above returns early, the destructor of QTranslator takes the translator out in the
    // same way.
    QCoreApplication::removeTranslator(&tr);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
}

void MainWindowTest::ukrainianInterfaceNamesMonthsAndQtTextsInUkrainian()
{
    // The clocks' month names follow the interface language, and Qt's own
    // texts (dialog buttons, file dialogs) come in Ukrainian where Qt's
    // translation lies beside the window's.
    const QString qtbase = translationsDir() + "/qtbase_uk.qm";
    if (!QFile::exists(qtbase))
        QSKIP("Qt's Ukrainian translation is not installed (Debian: qt6-translations-l10n)");
    QVERIFY(QFile::copy(translationsDir() + "/vandrel_tools_ua.qm", "vandrel_tools_ua.qm"));
    QVERIFY(QFile::copy(qtbase, "qtbase_uk.qm"));
    const QDateTime july(QDate(2026, 7, 26), QTime(2, 30, 0));
    // Taken before a translator is installed, this shows the English month name; the same call
    // further down must give the Ukrainian one. The locale follows the language of the interface
    // and not that of the system.
    QCOMPARE(binrin::interfaceLocale().toString(july, "hh:mm:ss MMM d"), QString("02:30:00 Jul 26"));
    QTranslator own, qt;
    QVERIFY(VANDREL::installLanguage(*qApp, own, "ua"));
    // English needs no translation of Qt's own texts, so the call reports false and installs
    // nothing.
    QVERIFY(!VANDREL::installQtLanguage(*qApp, qt, "en"));
    QVERIFY(VANDREL::installQtLanguage(*qApp, qt, "ua"));
    QCOMPARE(binrin::interfaceLocale().toString(july, "hh:mm:ss MMM d"), QString::fromUtf8("02:30:00 лип. 26"));
    {
        // The labels must contain at least one Cyrillic letter, whatever the current month is,
        // since the running clock gives no fixed text to compare.
        binrin w;
        QVERIFY(widget<QLabel>(&w, "theLoc")->text().contains(QRegularExpression(QString::fromUtf8("[а-яіїєґ]"))));
        QCOMPARE(widget<QCalendarWidget>(&w, "calendarWidget")->locale().language(), QLocale::Ukrainian);
    }
    // Asks for a text in the context of Qt's file dialog, which comes from qtbase_uk.qm and not
    // from the window's own file.
    QCOMPARE(QCoreApplication::translate("QFileDialog", "&Open"), QString::fromUtf8("&Відкрити"));
    QCoreApplication::removeTranslator(&qt);
    QCoreApplication::removeTranslator(&own);
}

void MainWindowTest::startUpRestoresSettings_data()
{
    // An empty value means that no settings file is written at all, which is a different case from
    // a file whose keys are empty.
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("boxName");   // "gps1", "rtcm2b" ...
    QTest::addColumn<QStringList>("first"); // leading items expected
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("interpolate");
    // Keys without values must give the same defaults as no file: first tab, box not ticked, lists
    // in their built-in order.
    const QByteArray keys = "lang:\ncurrentTab:\ninterpolate:\ngpsport1:\nrtcmbaudrate2:\n";
    // The built-in lists have 29 ports and 6 baud rates. A saved value from the list moves to the
    // front and leaves the count as it is, while an unknown port is added and makes it 30.
    QTest::newRow("no settings file") << QByteArray() << "gps1" << QStringList{"COM1", "COM2"} << 29 << 0 << false;
    QTest::newRow("empty values") << keys << "rtcm2b" << QStringList{"300", "1200"} << 6 << 0 << false;
    QTest::newRow("built-in port moves first")
        << QByteArray("gpsport1:COM7\ncurrentTab:2\ninterpolate:1\n") << "gps1"
        << QStringList{"COM7", "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM8"} << 29 << 2 << true;
    // A tab number outside 0 to 3 opens the last tab, 3; this row tries 7 and the next one -1. A
    // value that is no number, such as abc further down, opens tab 0.
    QTest::newRow("unknown port added first") << QByteArray("gpsport1:COM31\ncurrentTab:7\n") << "gps1"
                                              << QStringList{"COM31", "COM1"} << 30 << 3 << false;
    QTest::newRow("port names are case-sensitive") << QByteArray("gpsport1:com7\ncurrentTab:-1\ninterpolate:2\n")
                                                   << "gps1" << QStringList{"com7", "COM1"} << 30 << 3 << false;
    // Of the values tried for interpolate, 1 ticks the box, while 2, yes and an empty one leave it
    // clear.
    QTest::newRow("saved baud rate first")
        << QByteArray("rtcmbaudrate2:57600\ncurrentTab:abc\ninterpolate:yes\n") << "rtcm2b"
        << QStringList{"57600", "300", "1200", "9600", "19200", "38400"} << 6 << 0 << false;
    QTest::newRow("Linux device name kept") << QByteArray("gpsport1:/dev/pts/7\ncurrentTab:1\n") << "gps1"
                                            << QStringList{"/dev/pts/7", "COM1"} << 30 << 1 << false;
}

void MainWindowTest::startUpRestoresSettings()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, boxName);
    QFETCH(QStringList, first);
    QFETCH(int, count);
    QFETCH(int, tab);
    QFETCH(bool, interpolate);
    if (!ini.isEmpty())
        writeBytes("vandrel_tools.ini", ini);
    binrin w;
    // gps1 is the port box of channel 1; the other name, rtcm2b, is the RTCM baud rate box of
    // channel 2.
    QComboBox* box = boxName == "gps1" ? cellBox(&w, 0, 1) : cellBox(&w, 1, 3);
    QCOMPARE(items(box).mid(0, first.size()), first);
    QCOMPARE(box->count(), count);
    // Whatever was moved or added to the front must be the selected item too, because Start and
    // the exit write use the current entry.
    QCOMPARE(box->currentIndex(), 0);
    QCOMPARE(widget<QTabWidget>(&w, "tabWidget")->currentIndex(), tab);
    QCOMPARE(widget<QCheckBox>(&w, "InterpolateCheckBox")->isChecked(), interpolate);
    QCOMPARE(items(widget<QComboBox>(&w, "langBox")), QStringList({"English", "Ukrainian"}));
}

void MainWindowTest::startUpLeavesSettingsFileByteForByte_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::newRow("shipped file") << readBytes(toolsSourceDir() + "/vandrel_tools.ini");
    // Holds what a careless rewrite would change: CR LF line ends and the single byte E9, which is
    // not valid UTF-8 where it stands and would not survive a conversion to text and back.
    QTest::newRow("CR LF, saved tab and language")
        << QByteArray("lang:ua\r\ncurrentTab:2\r\ngpsport1:COM7\r\ninterpolate:1\r\npath:C:/d\xe9p\r\n");
}

void MainWindowTest::startUpLeavesSettingsFileByteForByte()
{
    QFETCH(QByteArray, ini);
    // readBytes() gives an empty array for a missing file, and the comparison below would then
    // pass on nothing. Each row has a key that proves its bytes are there.
    QVERIFY(ini.contains("pathRinfill:") || ini.contains("currentTab:2"));
    writeBytes("vandrel_tools.ini", ini);
    {
        binrin w;
        w.show();
        QCoreApplication::processEvents();
        // Compared while the window is still open, since closing it writes ports, baud rates and
        // the interpolation mark.
        QCOMPARE(readBytes("vandrel_tools.ini"), ini);
    }
}

void MainWindowTest::exitWritesPortsBaudsAndInterpolationOnly()
{
    QByteArray shipped = readBytes(toolsSourceDir() + "/vandrel_tools.ini");
    // The shipped file holds every key of the window.
    for (const char* key : {"lang:", "currentTab:", "path:", "gpsport1:", "gpsport2:", "rtcmport1:", "rtcmport2:",
                            "gpsbaudrate1:", "gpsbaudrate2:", "rtcmbaudrate1:", "rtcmbaudrate2:", "interpolate:",
                            "pathCrnx:", "pathRinfill:"})
        QVERIFY2(shipped.startsWith(key) || shipped.contains(QByteArray("\n") + key), key);
    // Restores the shipped state in the working folder; the window then finds all keys present,
    // which it needs to store anything under them.
    writeBytes("vandrel_tools.ini", shipped);
    {
        binrin w;
        // Cells are chosen so that port, baud rate, channel and direction would each show a
        // mix-up: row 0 column 1 is gpsport1, row 1 column 4 is rtcmport2 and row 0 column 0 is
        // gpsbaudrate1.
        cellBox(&w, 0, 1)->setCurrentText("COM3");
        cellBox(&w, 1, 4)->setCurrentText("COM12");
        cellBox(&w, 0, 0)->setCurrentText("57600");
        widget<QCheckBox>(&w, "InterpolateCheckBox")->setChecked(true);
    }
    // Read after the block, because these values are written when the window is destroyed. Boxes
    // left alone store their first entry, COM1 or 300, where the file had an empty value;
    // language, tab and the three folder keys stay as shipped.
    QCOMPARE(readBytes("vandrel_tools.ini"),
             QByteArray("lang:en\ncurrentTab:0\npath:\ngpsport1:COM3\ngpsport2:COM1\nrtcmport1:COM1\n"
                        "rtcmport2:COM12\ngpsbaudrate1:57600\ngpsbaudrate2:300\nrtcmbaudrate1:300\n"
                        "rtcmbaudrate2:300\ninterpolate:1\npathCrnx:\npathRinfill:\n"));
}

void MainWindowTest::shutdownEndsThreadsAlsoAfterAStartNotYetTakenUp()
{
    // Start requests queued for both workers right before the window goes:
    // the loops that take them up must still end. The bound only guards
    // against a hang (a loop turn ends within the port's read time-outs).
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 3; ++i) {
        // Created with new so that the moment of destruction can be set by the delete below, right
        // after the requests or a little later.
        auto* w = new binrin();
        // The first request keeps each worker in its loop; the second waits
        // in the worker's queue and is taken up only after the teardown has
        // cleared the running flags.
        for (int k = 0; k < 2; ++k) {
            emit w->startGeneratingRTCM1();
            emit w->startGeneratingRTCM2();
        }
        // Waits 0, 30 and 60 ms in the three rounds, so the teardown meets the workers at
        // different points: before they have begun and when they are already in their loop.
        QTest::qWait(30 * i);
        delete w;
    }
    QVERIFY2(clock.elapsed() < 60000, "shutdown hung");
}

void MainWindowTest::processUsesCNumericLocale()
{
    // Takes over the locale of the environment, as a Qt application does at start on Unix. Under
    // one with a decimal comma, 1.5 would be printed as 1,500, and numbers written to RINEX files
    // would be spoilt.
    std::setlocale(LC_ALL, "");
    VANDREL::useCNumericLocale();
    QCOMPARE(QByteArray(std::setlocale(LC_NUMERIC, nullptr)), QByteArray("C"));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", 1.5);
    QCOMPARE(QByteArray(buf), QByteArray("1.500"));
}

void MainWindowTest::languageBoxListsLanguageInUseFirst_data()
{
    // The rule behind the rows is a case-sensitive search for ua anywhere in the value: xuax
    // counts as Ukrainian, UA does not, and everything without a match is English.
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QString>("first");
    QTest::newRow("ua") << QByteArray("ua") << "Ukrainian";
    QTest::newRow("en") << QByteArray("en") << "English";
    QTest::newRow("empty") << QByteArray() << "English";
    QTest::newRow("merely contains ua") << QByteArray("xuax") << "Ukrainian";
    QTest::newRow("UA in capitals") << QByteArray("UA") << "English";
}

void MainWindowTest::languageBoxListsLanguageInUseFirst()
{
    QFETCH(QByteArray, lang);
    QFETCH(QString, first);
    writeBytes("vandrel_tools.ini", "lang:" + lang + "\n");
    binrin w;
    auto* box = widget<QComboBox>(&w, "langBox");
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->itemText(0), first);
    // Filling the box at start-up must not count as a choice; if it did, a value like xuax would
    // be rewritten as soon as the window opened.
    QCOMPARE(readBytes("vandrel_tools.ini"), "lang:" + lang + "\n");
}

void MainWindowTest::languageChoiceIsStoredAndTakesEffectAtNextStart()
{
    QVERIFY(QFile::copy(translationsDir() + "/vandrel_tools_ua.qm", "vandrel_tools_ua.qm"));
    writeBytes("vandrel_tools.ini", "lang:en\ncurrentTab:3\n");
    {
        QTranslator tr;
        // Nothing is installed for English, and the call says so by returning false. The stored
        // code is read from the settings file written above.
        QVERIFY(!VANDREL::installLanguage(*qApp, tr, VANDREL::storedLanguage()));
        binrin w;
        auto* box = widget<QComboBox>(&w, "langBox");
        // The language in use is item 0, so item 1 is the other one. Changing the index runs the
        // slot that stores the choice.
        box->setCurrentIndex(1);
        // Only the value after lang: changes; the other line and the order of the lines stay as
        // they were.
        QCOMPARE(readBytes("vandrel_tools.ini"), QByteArray("lang:ua\ncurrentTab:3\n"));
        QCOMPARE(widget<QLabel>(&w, "LangChangeMessage")->text(),
                 QString("Restart program for \nthis language to take\neffect !"));
        // The running window keeps its language.
        QCOMPARE(widget<QTabWidget>(&w, "tabWidget")->tabText(0), QString("convert to RINEX"));
        QCoreApplication::removeTranslator(&tr);
    }
    {
        // Next start: the stored code selects the Ukrainian translation.
        QTranslator tr;
        QVERIFY(VANDREL::installLanguage(*qApp, tr, VANDREL::storedLanguage()));
        binrin w;
        auto* tabs = widget<QTabWidget>(&w, "tabWidget");
        QCOMPARE(tabs->tabText(0), QString::fromUtf8("Конвертація в RINEX"));
        QCOMPARE(tabs->tabText(3), QString::fromUtf8("Сервіс"));
        // The order of the list has turned round, because the language in use is now Ukrainian.
        // That is why choosing item 1 further down leads back to English.
        QCOMPARE(widget<QComboBox>(&w, "langBox")->itemText(0), QString::fromUtf8("Українська"));
        QCOMPARE(widget<QComboBox>(&w, "langBox")->itemText(1), QString("English"));
        QCOMPARE(cellButton(&w, 0)->text(), QString::fromUtf8("Старт"));
        QCOMPARE(widget<QPushButton>(&w, "loadButton")->text(), QString::fromUtf8("Завантажити..."));
        // Back to English; picking the first item again does not run the slot.
        widget<QComboBox>(&w, "langBox")->setCurrentIndex(1);
        QCOMPARE(readBytes("vandrel_tools.ini"), QByteArray("lang:en\ncurrentTab:3\n"));
        QCOMPARE(widget<QLabel>(&w, "LangChangeMessage")->text(),
                 QString::fromUtf8("Перезапустіть програму,\nщоб зміна мови\nнабула чинності!"));
        QCoreApplication::removeTranslator(&tr);
    }
}

void MainWindowTest::languageChoiceThatCannotBeSavedSaysSo_data()
{
    // The three rows are the ways in which saving can fail: no file, a file that cannot be
    // written, and a file without the key. In none of them does the window create or add what is
    // missing.
    QTest::addColumn<QByteArray>("ini"); // empty: no settings file
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("notice");
    QTest::newRow("no settings file") << QByteArray() << false
                                      << "No settings file\nvandrel_tools.ini here:\nthe choice is not saved !";
    QTest::newRow("read-only settings file") << QByteArray("lang:en\ncurrentTab:3\n") << true
                                             << "Settings file vandrel_tools.ini\ncannot be written:\n"
                                                "the choice is not saved !";
    QTest::newRow("no language key") << QByteArray("currentTab:3\n") << false
                                     << "Settings file vandrel_tools.ini\nlacks the key lang: -\n"
                                        "the choice is not saved !";
}

void MainWindowTest::languageChoiceThatCannotBeSavedSaysSo()
{
    // Started from a folder whose settings cannot keep the choice, the window
    // says so once instead of promising the language at the next start.
    QFETCH(QByteArray, ini);
    QFETCH(bool, readOnly);
    QFETCH(QString, notice);
    if (!ini.isEmpty())
        writeBytes("vandrel_tools.ini", ini);
    // Declared outside the block of the window, so the file stays protected while the window
    // closes and tries its exit write. It is released when the test returns, in time for cleanup()
    // to remove the folder.
    std::unique_ptr<ReadOnlyFile> locked;
    if (readOnly) {
        locked = std::make_unique<ReadOnlyFile>("vandrel_tools.ini");
        if (!locked->ok)
            QSKIP("this file system cannot make a file read-only for this user");
    }
    {
        binrin w;
        widget<QComboBox>(&w, "langBox")->setCurrentIndex(1);
        QCOMPARE(widget<QLabel>(&w, "LangChangeMessage")->text(), notice);
    }
    // The failed save must leave no trace: no file where there was none, and otherwise the same
    // bytes as before, even after the window has closed.
    if (ini.isEmpty())
        QVERIFY(!QFile::exists("vandrel_tools.ini"));
    else
        QCOMPARE(readBytes("vandrel_tools.ini"), ini);
}

void MainWindowTest::tabChangeIsStored()
{
    writeBytes("vandrel_tools.ini", "currentTab:0\nlang:en\n");
    {
        binrin w;
        widget<QTabWidget>(&w, "tabWidget")->setCurrentIndex(2);
        // Checked with the window still open: the tab is stored at the moment of the change and
        // does not wait for the exit.
        QCOMPARE(readBytes("vandrel_tools.ini"), QByteArray("currentTab:2\nlang:en\n"));
    }
    binrin again;
    QCOMPARE(widget<QTabWidget>(&again, "tabWidget")->currentWidget()->objectName(), QString("assistantTab"));
}

void MainWindowTest::reviewButtonsFillTheViewer()
{
    // The viewer shows the error.log of the working folder, so the file must exist before the
    // button is pressed.
    writeBytes("error.log", "error at: WinSerialPort line: 97 ERR: can't open COM3 port\n");
    binrin w;
    QTest::mouseClick(widget<QPushButton>(&w, "errorLogPushButton"), Qt::LeftButton);
    QWidget* viewer = nullptr;
    // The viewer is a window of its own and not a child of w, so it is looked for among the
    // application's top-level widgets.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "ktTextEditor")
            viewer = top;
    QVERIFY(viewer);
    QVERIFY(viewer->isVisible());
    QCOMPARE(viewer->windowTitle(), QString("Error Log"));
    QCOMPARE(widget<QTextEdit>(viewer, "ErrorViewer")->toPlainText(),
             QString("error at: WinSerialPort line: 97 ERR: can't open COM3 port\n"));
    // The same viewer is used for both texts: its title changes while the pointer found before
    // stays valid. For the updates history the button that clears the log is hidden.
    QTest::mouseClick(widget<QPushButton>(&w, "uptadeLogPushButton"), Qt::LeftButton);
    QCOMPARE(viewer->windowTitle(), QString("Updates History"));
    QVERIFY(widget<QPushButton>(viewer, "ButtonClearAll")->isHidden());
}

void MainWindowTest::assistantGivesGpsWeekDayOfYearAndWeekDay_data()
{
    // In POSIX notation the sign tells what to add to local time to get UTC, the reverse of common
    // use: EET-2 is UTC+2 and EST5 is UTC-5.
    QTest::addColumn<QByteArray>("tz");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    // The offset as the window shows it: with its sign, without decimals for whole hours, and as a
    // plain 0 for UTC.
    QTest::addColumn<QString>("offset");
    QTest::addColumn<QString>("yearDay");
    QTest::addColumn<QString>("weekDay"); // empty: not checked
    QTest::addColumn<QString>("week");
    QTest::addColumn<QString>("year");
    // GPS time began on Sunday 6 January 1980 (week 0, day 0); 22 August 1999
    // and 7 April 2019 are the Sundays that began weeks 1024 and 2048, and
    // 1 January 2013 was the Tuesday of week 1721.
    QTest::newRow("start of GPS time, UTC") << QByteArray("UTC0") << QDate(1980, 1, 6) << QTime(0, 0, 0) << "0"
                                            << "6" << "0" << "0" << "1980";
    // The day before week 0 has no GPS week, so the window shows none; the day of the year is
    // still given.
    QTest::newRow("before GPS time") << QByteArray("UTC0") << QDate(1980, 1, 5) << QTime(12, 0, 0) << "0" << "5"
                                     << "" << "none" << "1980";
    // 01:30 at UTC+2 is 23:30 UTC of the day before, 28 February: day 59, Thursday (4). The
    // results follow the UTC date and not the local one.
    QTest::newRow("UTC+2 falls back to February") << QByteArray("EET-2") << QDate(2019, 3, 1) << QTime(1, 30, 0)
                                                  << "+2" << "59" << "4" << "2042" << "2019";
    // The same step back lands on 29 February, day 60, which a count without the leap day would
    // miss.
    QTest::newRow("UTC+2 in a leap year") << QByteArray("EET-2") << QDate(2020, 3, 1) << QTime(1, 30, 0) << "+2"
                                          << "60" << "6" << "2094" << "2020";
    QTest::newRow("UTC-5 at 19:00 is next day 0h") << QByteArray("EST5") << QDate(2013, 1, 1) << QTime(19, 0, 0)
                                                   << "-5" << "2" << "3" << "1721" << "2013";
    // 05:00 less 5:30 is 23:30 on Saturday 21 August, the last half hour of week 1023. An offset
    // cut to whole hours would give 00:00 on Sunday, in week 1024.
    QTest::newRow("UTC+5:30 half-hour offset") << QByteArray("IST-5:30") << QDate(1999, 8, 22) << QTime(5, 0, 0)
                                               << "+5.5" << "233" << "6" << "1023" << "1999";
    QTest::newRow("second roll-over Sunday") << QByteArray("UTC0") << QDate(2019, 4, 7) << QTime(0, 0, 0) << "0"
                                             << "97" << "0" << "2048" << "2019";
    // The offset of the chosen date and time, summer time or not, on both
    // sides of both changes in two zones (2026: Kyiv 29 March and 25 October,
    // New York 8 March and 1 November). Each row would come out otherwise
    // with the offset of the other season.
    QTest::newRow("Kyiv summer night, the filed case") << QByteArray("Europe/Kyiv") << QDate(2026, 7, 26)
                                                       << QTime(2, 30, 0) << "+3" << "206" << "6" << "2428" << "2026";
    QTest::newRow("Kyiv before spring change") << QByteArray("Europe/Kyiv") << QDate(2026, 3, 29) << QTime(1, 30, 0)
                                               << "+2" << "87" << "6" << "2411" << "2026";
    // On this day the Kyiv clock jumps from 03:00 to 04:00, so 03:30 does not exist. With the
    // winter offset it becomes 01:30 UTC on the same Sunday, day 88.
    QTest::newRow("Kyiv skipped hour takes winter offset") << QByteArray("Europe/Kyiv") << QDate(2026, 3, 29)
                                                           << QTime(3, 30, 0) << "+2" << "88" << "0" << "2412"
                                                           << "2026";
    // 02:30 at UTC+3 is 23:30 on 29 March, still day 88. The winter offset would give 00:30 on 30
    // March, day 89.
    QTest::newRow("Kyiv after spring change") << QByteArray("Europe/Kyiv") << QDate(2026, 3, 30) << QTime(2, 30, 0)
                                              << "+3" << "88" << "0" << "2412" << "2026";
    QTest::newRow("Kyiv before autumn change") << QByteArray("Europe/Kyiv") << QDate(2026, 10, 25) << QTime(2, 30, 0)
                                               << "+3" << "297" << "6" << "2441" << "2026";
    // 02:30 at UTC+2 is 00:30 on Monday 26 October, day 299. The summer offset would put it at
    // 23:30 on Sunday, day 298.
    QTest::newRow("Kyiv after autumn change") << QByteArray("Europe/Kyiv") << QDate(2026, 10, 26) << QTime(2, 30, 0)
                                              << "+2" << "299" << "1" << "2442" << "2026";
    // West of Greenwich the date moves forward: 19:30 at UTC-5 is 00:30 on Sunday 8 March, day 67.
    // With the summer offset it would still be Saturday.
    QTest::newRow("New York before spring change") << QByteArray("America/New_York") << QDate(2026, 3, 7)
                                                   << QTime(19, 30, 0) << "-5" << "67" << "0" << "2409" << "2026";
    QTest::newRow("New York after spring change") << QByteArray("America/New_York") << QDate(2026, 3, 8)
                                                  << QTime(19, 30, 0) << "-4" << "67" << "0" << "2409" << "2026";
    QTest::newRow("New York before autumn change") << QByteArray("America/New_York") << QDate(2026, 10, 31)
                                                   << QTime(19, 30, 0) << "-4" << "304" << "6" << "2442" << "2026";
    // 19:30 at UTC-5 is 00:30 on Monday 2 November, day 306; with -4 it would be 23:30 on Sunday,
    // day 305.
    QTest::newRow("New York after autumn change") << QByteArray("America/New_York") << QDate(2026, 11, 1)
                                                  << QTime(19, 30, 0) << "-5" << "306" << "1" << "2443" << "2026";
    // 20:15 at UTC-5 is 01:15 on 1 January 2017, so the year shown moves on together with the day
    // of the year, which starts again at 1.
    QTest::newRow("UTC-5 new year's eve becomes next year") << QByteArray("EST5") << QDate(2016, 12, 31)
                                                            << QTime(20, 15, 0) << "-5" << "1" << "0" << "1930"
                                                            << "2017";
}

void MainWindowTest::assistantGivesGpsWeekDayOfYearAndWeekDay()
{
    QFETCH(QByteArray, tz);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(QString, offset);
    QFETCH(QString, yearDay);
    QFETCH(QString, weekDay);
    QFETCH(QString, week);
    QFETCH(QString, year);
    // The zone has to be in force before the window is built, because it already works out the
    // present time and week at start-up.
    setZone(tz.constData());
    binrin w;
    widget<QCalendarWidget>(&w, "calendarWidget")->setSelectedDate(date);
    widget<QTimeEdit>(&w, "timeEdit")->setTime(time);
    // Called directly, so the labels are worked out from the final date and time together,
    // whatever the two setters above have triggered by themselves.
    w.calculateGPSdoyWnWd();
    QCOMPARE(widget<QLabel>(&w, "deltaUtcLoc")->text(), offset);
    QCOMPARE(widget<QLabel>(&w, "theYearDay")->text(), yearDay);
    if (!weekDay.isEmpty())
        QCOMPARE(widget<QLabel>(&w, "theWeekDay")->text(), weekDay);
    QCOMPARE(widget<QLabel>(&w, "theWeek")->text(), week);
    QCOMPARE(widget<QLabel>(&w, "yearLabel")->text(), year);
}

void MainWindowTest::programChoiceFillsIntervals()
{
    binrin w;
    auto* program = widget<QComboBox>(&w, "selProgramComboBox");
    auto* options = widget<QComboBox>(&w, "optionsComboBox");
    auto* text = widget<QTextEdit>(&w, "AssistantText");
    program->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated, which Qt keeps for choices made by the user, so
    // the test emits it to run the window's slot.
    emit program->activated(1);
    // The first entry, 5, is the one preselected; the list is not in rising order on purpose of
    // this check, which compares the order too.
    QCOMPARE(items(options), QStringList({"5", "1", "10", "15", "30"}));
    QVERIFY(options->isEnabled());
    QVERIFY(text->toPlainText().startsWith("rinfill.exe, version 1.04.01 Dec, 2001\n"));
    QVERIFY(text->toPlainText().endsWith("Select interpolation interval in seconds from Options and press Files button"));
    program->setCurrentIndex(0);
    emit program->activated(0);
    // Going back to the first program has to empty the list as well, or an interval of the other
    // program would remain in a disabled box.
    QCOMPARE(options->count(), 0);
    QVERIFY(!options->isEnabled());
    QVERIFY(text->toPlainText().endsWith("\n\nClick Files.. button to select compact rinex files"));
    // The last argument tells whether the text shown is cleared first. With true the text starts
    // anew; with false it is added behind the present one, which gives first second.
    w.updateAssistantText("first", Qt::red, true);
    w.updateAssistantText(" second", Qt::darkGreen, false);
    QCOMPARE(text->toPlainText(), QString("first second"));
    w.updateAssistantText("third", Qt::red, true);
    QCOMPARE(text->toPlainText(), QString("third"));
}

void MainWindowTest::emptyBatchReenablesAssistantControls()
{
    writeBytes("vandrel_tools.ini", "pathRinfill:/data/rinex\npathCrnx:\n");
    binrin w;
    auto* program = widget<QComboBox>(&w, "selProgramComboBox");
    auto* files = widget<QPushButton>(&w, "filesPB");
    auto* options = widget<QComboBox>(&w, "optionsComboBox");
    program->setCurrentIndex(1);
    emit program->activated(1);
    // No files are chosen in this test, so the chooser returns an empty list and a batch of length
    // 0 is started.
    QTest::mouseClick(files, Qt::LeftButton);
    // The controls are locked during the click itself. As the end of the batch is reported from
    // another thread, it cannot arrive before the event loop runs, which makes this check
    // independent of the runner's speed.
    QVERIFY(!files->isEnabled());
    QVERIFY(!program->isEnabled());
    QVERIFY(!options->isEnabled());
    // The second program is selected, so the dialog opens in the folder of pathRinfill and offers
    // observation files.
    QCOMPARE(chooserCalls, QStringList({"Select files|/data/rinex|rinex files (*.??o);;"}));
    // The runner, in its thread, reports the empty batch and its end.
    QTRY_VERIFY(files->isEnabled());
    QVERIFY(program->isEnabled());
    QVERIFY(options->isEnabled());
    QCOMPARE(widget<QTextEdit>(&w, "AssistantText")->toPlainText(),
             QString("Number of files selected for processig: 0"));
    // With nothing chosen there is no new folder to remember, so the stored one stays.
    QCOMPARE(readBytes("vandrel_tools.ini"), QByteArray("pathRinfill:/data/rinex\npathCrnx:\n"));
}

void MainWindowTest::interpolatorBatchReportsEachFileInColour()
{
#ifndef RINFILL_EXE
    QSKIP("the rinfill program is not built in this tree");
#else
    const QString sample = QStringLiteral(VAND_DATA_DIR) + "/rinex/07590920.05o";
    VAND_QREQUIRE_DATA(sample);
    QByteArray src = readBytes(sample);
    writeBytes("good.05o", src);
    // Changes the sampling interval in the header from 30 s to 15 s. Both texts have the same
    // length, so the label keeps its column. An interpolation interval of 30 s then exceeds the
    // file's own and the program refuses the file.
    src.replace("    30.0000                                                 INTERVAL",
                "    15.0000                                                 INTERVAL");
    writeBytes("coarse.05o", src);
    writeBytes("vandrel_tools.ini", "pathRinfill:\n");
    // Puts the folder of the freshly built program in front, so that this one is started and not
    // another rinfill on the machine. The guard has to live until the batch has ended.
    const ScopedEnv path("PATH", pathWithFirst(QFileInfo(QStringLiteral(RINFILL_EXE)).absolutePath()));
    binrin w;
    auto* program = widget<QComboBox>(&w, "selProgramComboBox");
    program->setCurrentIndex(1);
    emit program->activated(1);
    widget<QComboBox>(&w, "optionsComboBox")->setCurrentText("30");
    chosenFiles = {wd->file("good.05o"), wd->file("coarse.05o")};
    QTest::mouseClick(widget<QPushButton>(&w, "filesPB"), Qt::LeftButton);
    // The button is disabled for the length of the batch, so its return marks the end of the run;
    // two files may take a while, hence the long limit.
    QTRY_VERIFY_WITH_TIMEOUT(widget<QPushButton>(&w, "filesPB")->isEnabled(), 60000);
    auto* text = widget<QTextEdit>(&w, "AssistantText");
    QCOMPARE(text->toPlainText(),
             QString("Number of files selected for processig: 2"
                     "\nWait.. ! it may take a few minutes to interpolate a 24h file"
                     "\nProcessing file good.05o ...  done"
                     "\nProcessing file coarse.05o ... error: interpolation interval bigger than rinex sample rate"
                     "\n\nFiles processed, results are in the same folder,"
                     " new interpolated rinex files begin with interpolation intevals"));
    // The refusal is red, the rest dark green.
    QTextCursor c = text->document()->find("error: interpolation");
    // find() gives a null cursor when the text is missing, and the colour of such a cursor would
    // say nothing.
    QVERIFY(!c.isNull());
    QCOMPARE(c.charFormat().foreground().color(), QColor(Qt::red));
    c = text->document()->find(" done");
    QCOMPARE(c.charFormat().foreground().color(), QColor(Qt::darkGreen));
    // Results lie beside their sources with the interval in front of the name. The refused file
    // must have none.
    QVERIFY(QFile::exists("30_good.05o"));
    QVERIFY(!QFile::exists("30_coarse.05o"));
    // The folder of the chosen files has become the stored one for the next dialog of this
    // program.
    QCOMPARE(readBytes("vandrel_tools.ini"), "pathRinfill:" + wd->path().toLocal8Bit() + "\n");
#endif
}

void MainWindowTest::convertTableLoadsEachFileOnce()
{
    writeBytes("vandrel_tools.ini", "path:\n");
    binrin w;
    auto* t = widget<QTableWidget>(&w, "tableWidget");
    // Names with several dots, and further down one without any, test how the point name is made:
    // it is the file name with all dots taken out.
    chosenFiles = {"/data/x/ABCD0010.13Y", "/data/x/a.b.c"};
    QTest::mouseClick(widget<QPushButton>(&w, "loadButton"), Qt::LeftButton);
    // One file is already in the table and one is new, so two selections of two files give three
    // rows.
    chosenFiles = {"/data/x/a.b.c", "/data/y/plain"};
    QTest::mouseClick(widget<QPushButton>(&w, "loadButton"), Qt::LeftButton);
    QCOMPARE(chooserCalls.size(), 2);
    QCOMPARE(chooserCalls[0], QString("Select one or more files to open||Vandrel GNSS Receiver Files (*.??Y);;"
                                      "Other GNSS receiver files(*.*)"));
    // The second dialog opens in the folder of the first selection; the first had an empty folder
    // because path: was empty.
    QCOMPARE(chooserCalls[1].section('|', 1, 1), QString("/data/x"));
    QCOMPARE(t->rowCount(), 3);
    const QStringList names = {"ABCD0010.13Y", "a.b.c", "plain"};
    const QStringList points = {"ABCD001013Y", "abc", "plain"};
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(t->item(row, 1)->text(), names[row]);
        QCOMPARE(t->item(row, 2)->text(), points[row]);
        QCOMPARE(t->item(row, 3)->text(), QString("0.000"));
        QCOMPARE(t->item(row, 4)->text(), QString("unprocessed"));
        QCOMPARE(t->item(row, 4)->foreground().color(), QColor(Qt::red));
        // Point name and height are for the user to edit, the file name is not. Which cell is
        // which shows in the flags and not in its looks.
        QVERIFY(t->item(row, 2)->flags() & Qt::ItemIsEditable);
        QVERIFY(!(t->item(row, 1)->flags() & Qt::ItemIsEditable));
        QCOMPARE(t->rowHeight(row), 20);
    }
    QCOMPARE(readBytes("vandrel_tools.ini"), QByteArray("path:/data/y\n"));
    // A selection of files already listed, or a cancelled dialog, changes nothing.
    chosenFiles = {"/data/x/a.b.c"};
    QTest::mouseClick(widget<QPushButton>(&w, "loadButton"), Qt::LeftButton);
    chosenFiles = {};
    QTest::mouseClick(widget<QPushButton>(&w, "loadButton"), Qt::LeftButton);
    QCOMPARE(t->rowCount(), 3);
    QCOMPARE(readBytes("vandrel_tools.ini"), QByteArray("path:/data/y\n"));
}

void MainWindowTest::clearAllDisablesButtons()
{
    binrin w;
    // Loading only lists a file and does not open it, so a path that need not exist is enough
    // here.
    chosenFiles = {"/data/x/ABCD0010.13Y"};
    QTest::mouseClick(widget<QPushButton>(&w, "loadButton"), Qt::LeftButton);
    QVERIFY(widget<QPushButton>(&w, "removeButton")->isEnabled());
    QVERIFY(widget<QPushButton>(&w, "convertButton")->isEnabled());
    QTest::mouseClick(widget<QPushButton>(&w, "removeButton"), Qt::LeftButton);
    QCOMPARE(widget<QTableWidget>(&w, "tableWidget")->rowCount(), 0);
    QVERIFY(!widget<QPushButton>(&w, "removeButton")->isEnabled());
    QVERIFY(!widget<QPushButton>(&w, "convertButton")->isEnabled());
}

void MainWindowTest::convertingUnknownOrUnreadableLogSaysWhichInRed()
{
    // A log without GNSS data and a log that cannot be opened when Convert
    // is pressed are told apart; neither gets a file.
    writeBytes("notgnss.13Y", QByteArray(4000, 'z'));
    writeBytes("removed.13Y", QByteArray(4000, 'z'));
    // A folder has a name that can be listed like a log but cannot be read as one. Qt and the
    // system word the reason differently, so the table leaves it open.
    QVERIFY(QDir(wd->path()).mkdir("folder.13Y"));
    const struct {
        const char* file;
        const char* status;
        // An empty reason is not the same as nullptr: contains() is true for an empty text, so the
        // path and the ending of the tooltip are still checked while the reason itself may be
        // anything.
        const char* reason;  // the system's reason in the status tooltip; nullptr: no reason
        const char* why;
    } cases[] = {
        {"notgnss.13Y", "no GNSS data found !", nullptr, "a readable file of no receiver"},
        {"removed.13Y", "log could not be read !", "No such file or directory", "removed after loading"},
        {"absent.13Y", "log could not be read !", "No such file or directory", "never there"},
        {"folder.13Y", "log could not be read !", "", "a folder of that name"},
    };
    binrin w;
    chosenFiles.clear();
    for (const auto& c : cases)
        chosenFiles << wd->file(c.file);
    QTest::mouseClick(widget<QPushButton>(&w, "loadButton"), Qt::LeftButton);
    // Removed between Load and Convert, so the row exists in the table while its file is gone.
    QVERIFY(QFile::remove(wd->file("removed.13Y")));
    QTest::mouseClick(widget<QPushButton>(&w, "convertButton"), Qt::LeftButton);
    auto* t = widget<QTableWidget>(&w, "tableWidget");
    for (int row = 0; row < int(std::size(cases)); ++row) {
        const auto& c = cases[row];
        const QTableWidgetItem* status = t->item(row, 4);
        QVERIFY2(status->text() == QLatin1String(c.status), qPrintable(QString(c.why) + ": " + status->text()));
        QCOMPARE(status->foreground().color(), QColor(Qt::red));
        if (!c.reason)
            continue;
        QVERIFY2(status->toolTip().contains(wd->file(c.file)), c.why);
        QVERIFY2(status->toolTip().contains(QLatin1String(c.reason)), qPrintable(status->toolTip()));
        QVERIFY2(status->toolTip().endsWith("No file was written."), c.why);
    }
    // Lists files but not folders. Only the readable log may be left, which proves that no row has
    // produced a RINEX file, not even an empty one.
    QCOMPARE(QDir(wd->path()).entryList(QDir::Files), QStringList({"notgnss.13Y"}));
}

void MainWindowTest::convertsSimulatedLogsAndShowsStatusInColour()
{
    VAND_QREQUIRE_DATA(brdc);
    // One row for each outcome and colour: green for both files, dark yellow for one of them, red
    // for none.
    struct Case {
        LogKind kind;
        const char* file;
        const char* status;
        QColor colour;
    } cases[] = {
        {LogKind::Maker, "KYIV1820.10Y", "obs and nav files created", Qt::darkGreen},
        {LogKind::UbxFull, "kyiv.ubx", "obs and nav files created", Qt::darkGreen},
        {LogKind::UbxMeasurementsOnly, "rawonly.ubx", "obs file only created !", Qt::darkYellow},
        {LogKind::SohEphemeridesOnly, "ephonly.bin", "nav file only created !", Qt::darkYellow},
        {LogKind::Garbage, "noise.13Y", "no GNSS data found !", Qt::red},
    };
    QDir(wd->path()).mkdir("logs");
    chosenFiles.clear();
    for (const Case& c : cases) {
        writeLog(c.kind, wd->file(QStringLiteral("logs/") + c.file));
        chosenFiles << wd->file(QStringLiteral("logs/") + c.file);
    }
    binrin w;
    QTest::mouseClick(widget<QPushButton>(&w, "loadButton"), Qt::LeftButton);
    auto* t = widget<QTableWidget>(&w, "tableWidget");
    QCOMPARE(t->rowCount(), 5);
    // The cells are set after loading, which fills them with the name without dots and 0.000.
    t->item(0, 2)->setText("KYIV");
    t->item(0, 3)->setText("1.500");
    // The second run shows that a converted table can be converted again: the old results are
    // reset and the files are written anew.
    for (int run = 0; run < 2; ++run) {
        // Every run first resets every row, then works row by row.
        QStringList seen;
        // Each entry carries its row number, so the list shows the order of work across the table
        // and not just the set of texts.
        auto c = connect(t, &QTableWidget::itemChanged, [&](QTableWidgetItem* item) {
            if (item->column() == 4)
                seen << QString::number(item->row()) + ":" + item->text();
        });
        QTest::mouseClick(widget<QPushButton>(&w, "convertButton"), Qt::LeftButton);
        disconnect(c);
        QStringList expected;
        // (on the first run the rows already read "unprocessed")
        for (int row = 0; row < 5 && run > 0; ++row)
            expected << QString::number(row) + ":unprocessed";
        for (int row = 0; row < 5; ++row)
            expected << QString::number(row) + ":wait, processing data..."
                     << QString::number(row) + ":" + cases[row].status;
        // itemChanged is emitted for a change of colour as well as of text, so one status can
        // arrive more than once. Removing the repeats keeps the first of each, and with it the
        // order.
        seen.removeDuplicates();
        QCOMPARE(seen, expected);
        for (int row = 0; row < 5; ++row) {
            QCOMPARE(t->item(row, 4)->text(), QString(cases[row].status));
            QCOMPARE(t->item(row, 4)->foreground().color(), cases[row].colour);
        }
    }
    // Six files after two runs: two for each full log and one for each partial log. The garbage
    // log adds none, and the second run replaces files instead of adding new names.
    const QStringList written = QDir(wd->file("logs")).entryList({"*.10o", "*.10n"}, QDir::Files, QDir::Name);
    QCOMPARE(written, QStringList({"KYIV1820.10n", "KYIV1820.10o", "ephonly.10n", "kyiv.10n", "kyiv.10o", "rawonly.10o"}));
    // The point name and height typed in the table reach the RINEX header.
    const QByteArray obs = readBytes(wd->file("logs/KYIV1820.10o"));
    // In a RINEX header the data fill columns 1 to 60 and the label starts at column 61, so the
    // name is padded with blanks to 60 before the label.
    QVERIFY(obs.contains(QByteArray("KYIV").leftJustified(60, ' ') + "MARKER NAME"));
    QVERIFY(obs.contains("1.5000") && obs.contains("ANTENNA: DELTA H/E/N"));
}

void MainWindowTest::failedRinexWriteShowsRedFailure()
{
    VAND_QREQUIRE_DATA(brdc);
    // A folder where the observation file should go: the converter cannot
    // put its file there and reports failure.
    writeLog(LogKind::UbxFull, wd->file("kyiv.ubx"));
    QVERIFY(QDir(wd->path()).mkdir("kyiv.10o"));
    binrin w;
    chosenFiles = {wd->file("kyiv.ubx")};
    QTest::mouseClick(widget<QPushButton>(&w, "loadButton"), Qt::LeftButton);
    QTest::mouseClick(widget<QPushButton>(&w, "convertButton"), Qt::LeftButton);
    auto* status = widget<QTableWidget>(&w, "tableWidget")->item(0, 4);
    // One blocked file is enough for the whole row to count as failed, even though the log itself
    // holds all the data.
    QCOMPARE(status->text(), QString("RINEX files not written !"));
    QCOMPARE(status->foreground().color(), QColor(Qt::red));
}

namespace {

// Types text into a cell as the user does: a double click opens the table's
// editor, the keys replace its text (a character no key gives, such as a
// tab, comes in as a paste would), and Return commits it.
void typeIntoCell(QTableWidget* t, int row, int column, const QString& text)
{
    QTableWidgetItem* item = t->item(row, column);
    // A row outside the visible part has a rectangle outside the viewport, and the clicks would
    // miss it.
    t->scrollToItem(item);
    const QPoint at = t->visualItemRect(item).center();
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, at);
    // The editor exists only after the double click and is a child of the table's viewport. With a
    // leftover editor this would find the wrong one, which is why the function deletes it before
    // it ends.
    auto* editor = t->viewport()->findChild<QLineEdit*>();
    // A failed check in a helper returns from the helper alone; the caller has to ask
    // currentTestFailed() and stop by itself.
    QVERIFY2(editor, "no editor opened");
    editor->selectAll();
    // Clears the old text by a key of its own, so that an empty new text also replaces what was
    // there.
    QTest::keyClick(editor, Qt::Key_Delete);
    for (const QChar c : text) {
        // The character travels as the text of the key event with an unknown key code, so letters
        // without a Qt test key, such as Cyrillic ones, can be typed as well.
        if (c.isPrint())
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
        else
            editor->insert(QString(c));
    }
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits and closes the editor through the event loop.
    QCoreApplication::processEvents();
    // processEvents() need not carry out a deleteLater() from this depth of calls, so the deletion
    // is forced. Otherwise the next call could find this editor instead of its own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(item->text(), text);
}

// The data field of the header line labelled label, or an empty text.
QByteArray headerField(const QByteArray& rinex, const QByteArray& label)
{
    // Only the part before END OF HEADER is searched, so observation data cannot be taken for a
    // label. mid(60) starts at column 61, where labels begin, and trimmed() drops their padding.
    for (const QByteArray& line : rinex.left(rinex.indexOf("END OF HEADER")).split('\n'))
        if (line.mid(60).trimmed() == label)
            return line.left(60);
    return QByteArray();
}

} // namespace

void MainWindowTest::cellsTypedIntoTheTableReachTheHeaderOrRefuseTheRow()
{
    // The antenna height is a decimal number in metres with "." or "," as
    // its mark; the point name is printable ASCII of at most 60 columns
    // (MARKER NAME, RINEX 2 columns 1-60). Anything else refuses its row: a
    // red status that says why, and no file written. DELTA H is F14.4 in
    // columns 1-14 of ANTENNA: DELTA H/E/N.
    VAND_QREQUIRE_DATA(brdc);
    const QString ok = "obs and nav files created";
    const QString notNumber = "height is not a number !";
    const QString notAscii = "point name not ASCII !";
    const QString tooLong = "point name too long !";
    const struct Case {
        QString height;
        QString point;
        QString status;
        // A nullptr marks a row that must be refused; the checks after the conversion branch on
        // this field and not on the status text.
        const char* deltaH; // when written
        const char* why;
    } cases[] = {
        {"1.500", "KYIV", ok, "1.5000", "point"},
        {"1,5", "KYIV", ok, "1.5000", "comma as the decimal mark"},
        {" 2.25 ", "KYIV", ok, "2.2500", "blanks around the number"},
        {".5", "KYIV", ok, "0.5000", "no whole metres"},
        {",5", "KYIV", ok, "0.5000", "no whole metres, comma"},
        {"2.", "KYIV", ok, "2.0000", "no fraction"},
        {"-0.120", "KYIV", ok, "-0.1200", "antenna below the mark"},
        {"+1", "KYIV", ok, "1.0000", "plus sign"},
        {"0", "KYIV", ok, "0.0000", "zero"},
        {QString::fromUtf8("1ю5"), "KYIV", notNumber, nullptr, "the '.' key of the Ukrainian layout"},
        {"1 500", "KYIV", notNumber, nullptr, "blank inside"},
        {"l.5", "KYIV", notNumber, nullptr, "letter l for 1"},
        {"abc", "KYIV", notNumber, nullptr, "no number"},
        {"", "KYIV", notNumber, nullptr, "empty"},
        {"1.5.0", "KYIV", notNumber, nullptr, "two points"},
        {"1,5,0", "KYIV", notNumber, nullptr, "two commas"},
        {"1.5m", "KYIV", notNumber, nullptr, "unit after it"},
        {"1e3", "KYIV", notNumber, nullptr, "exponent"},
        {"--1", "KYIV", notNumber, nullptr, "two signs"},
        {"1.5", "KYIV 1-A_b.c/#", ok, "1.5000", "printable ASCII signs"},
        {"1.5", QString(60, 'P'), ok, "1.5000", "all 60 columns"},
        {"1.5", QString::fromUtf8("КИЇВ-1"), notAscii, nullptr, "Cyrillic"},
        {"1.5", QString::fromUtf8("Zürich"), notAscii, nullptr, "Latin-1 letter"},
        {"1.5", "A\tB", notAscii, nullptr, "control character"},
        {"1.5", QString(61, 'P'), tooLong, nullptr, "61 columns"},
        {"x", QString::fromUtf8("КИЇВ"), notNumber, nullptr, "both wrong: the height is told"},
    };
    const int n = int(std::size(cases));
    QVERIFY(QDir(wd->path()).mkdir("logs"));
    // The log is simulated once and copied for the other rows, so the rows differ in nothing but
    // the two typed cells.
    writeLog(LogKind::UbxFull, wd->file("logs/row0.ubx"));
    chosenFiles.clear();
    for (int row = 0; row < n; ++row) {
        const QString log = wd->file(QStringLiteral("logs/row%1.ubx").arg(row));
        if (row > 0)
            QVERIFY(QFile::copy(wd->file("logs/row0.ubx"), log));
        chosenFiles << log;
    }
    binrin w;
    // Typing needs a shown window: the table has to have real cell rectangles and to open an
    // editor for the double click.
    w.show();
    QTest::mouseClick(widget<QPushButton>(&w, "loadButton"), Qt::LeftButton);
    auto* t = widget<QTableWidget>(&w, "tableWidget");
    QCOMPARE(t->rowCount(), n);
    for (int row = 0; row < n; ++row) {
        // The height is typed before the point name. In the last row both are wrong and the status
        // names the height, so the check order does not follow from a single wrong cell.
        typeIntoCell(t, row, 3, cases[row].height);
        typeIntoCell(t, row, 2, cases[row].point);
        if (QTest::currentTestFailed())
            return;
    }
    // One click converts all rows, which also shows that a refused row does not stop the ones
    // after it.
    QTest::mouseClick(widget<QPushButton>(&w, "convertButton"), Qt::LeftButton);
    for (int row = 0; row < n; ++row) {
        const Case& c = cases[row];
        const QString why = QStringLiteral("row %1 (%2)").arg(row).arg(c.why);
        const QTableWidgetItem* status = t->item(row, 4);
        QVERIFY2(status->text() == c.status, qPrintable(why + ": " + status->text()));
        const QString obs = wd->file(QStringLiteral("logs/row%1.10o").arg(row));
        const QString nav = wd->file(QStringLiteral("logs/row%1.10n").arg(row));
        // For a refused row, colour, tooltip and the absence of both files are checked together:
        // the refusal must come before anything is written.
        if (!c.deltaH) {
            QVERIFY2(status->foreground().color() == QColor(Qt::red), qPrintable(why));
            QVERIFY2(status->toolTip().endsWith("No file was written."), qPrintable(why + ": " + status->toolTip()));
            QVERIFY2(!QFile::exists(obs) && !QFile::exists(nav), qPrintable(why));
            continue;
        }
        const QByteArray rinex = readBytes(obs);
        QVERIFY2(QFile::exists(nav), qPrintable(why));
        // The whole field is compared, padding included. A name of 60 characters fills it to the
        // last column before the label.
        QCOMPARE(headerField(rinex, "MARKER NAME"), c.point.toLatin1().leftJustified(60, ' '));
        // The number stands right-justified in the first 14 columns: 1.5000 has six characters, so
        // eight blanks come before it.
        QVERIFY2(headerField(rinex, "ANTENNA: DELTA H/E/N").left(14) == QByteArray(c.deltaH).rightJustified(14, ' '),
                 qPrintable(why + ": " + headerField(rinex, "ANTENNA: DELTA H/E/N")));
    }
}

void MainWindowTest::interpolateBoxReachesOnlyTheMakersConverter()
{
    VAND_QREQUIRE_DATA(brdc);
    // Compares from the end of the header on, because the header may hold the time of the run,
    // which would make two runs differ for another reason.
    auto observations = [](const QString& path) {
        const QByteArray obs = readBytes(path);
        return obs.mid(obs.indexOf("END OF HEADER"));
    };
    QByteArray maker[2], ublox[2];
    // The counter serves as the state of the box and as the index of the results: 0 without
    // interpolation, 1 with it. Each state gets its own folder and its own window.
    for (int ticked = 0; ticked < 2; ++ticked) {
        const QString folder = QStringLiteral("run%1").arg(ticked);
        QVERIFY(QDir(wd->path()).mkdir(folder));
        writeLog(LogKind::Maker, wd->file(folder + "/KYIV1820.10Y"));
        writeLog(LogKind::UbxFull, wd->file(folder + "/kyiv.ubx"));
        binrin w;
        widget<QCheckBox>(&w, "InterpolateCheckBox")->setChecked(ticked == 1);
        chosenFiles = {wd->file(folder + "/KYIV1820.10Y"), wd->file(folder + "/kyiv.ubx")};
        QTest::mouseClick(widget<QPushButton>(&w, "loadButton"), Qt::LeftButton);
        QTest::mouseClick(widget<QPushButton>(&w, "convertButton"), Qt::LeftButton);
        maker[ticked] = observations(wd->file(folder + "/KYIV1820.10o"));
        ublox[ticked] = observations(wd->file(folder + "/kyiv.10o"));
    }
    // Guards the comparisons below: a missing file reads as empty, and two empty results would be
    // equal without proving anything.
    QVERIFY(maker[0].size() > 1000);
    QVERIFY(ublox[0].size() > 1000);
    QVERIFY2(maker[0] != maker[1], "the maker's log is interpolated when the box is ticked");
    QCOMPARE(ublox[0], ublox[1]);
}

void MainWindowTest::rtcmStatusDotsCycleOverAllRunningTexts()
{
    binrin w;
    const QString ok = "generating and sending RTCM 3.0 messages ";
    const QString fix = "waiting for 3D fix ";
    const QString none = "no data from GPS receiver, check bluetooth or cable ";
    struct Step {
        // The slots are called directly through a member pointer, so the sequence of statuses is
        // fixed and needs neither ports nor worker threads.
        void (binrin::*slot)();
        QString text;
        QColor colour;
    } steps[] = {
        {&binrin::informMakingAndSendingRTCM1isOk, ok + ".", Qt::darkGreen},
        {&binrin::informThatWaitingFor3Dfix1, fix + "..", Qt::red},
        {&binrin::informNoDataFromSerialPort1, none + "...", Qt::red},
        {&binrin::informMakingAndSendingRTCM1isOk, ok + "....", Qt::darkGreen},
        {&binrin::informMakingAndSendingRTCM1isOk, ok, Qt::darkGreen},
        {&binrin::informThatWaitingFor3Dfix1, fix + ".", Qt::red},
    };
    // The steps follow one counter that all three texts of a channel share: 1, 2, 3, 4, 0 and
    // again 1 dot. A change of text does not start it anew, so the second step shows two dots
    // although its text is new.
    for (const Step& s : steps) {
        (w.*s.slot)();
        QCOMPARE(rtkStatus(&w, 0)->text(), s.text);
        QCOMPARE(rtkStatus(&w, 0)->foreground().color(), s.colour);
    }
    // Channel 2 keeps its own counter.
    w.informNoDataFromSerialPort2();
    // One dot, although channel 1 has already counted through a full cycle; and the message for
    // channel 2 has left the cell of channel 1 alone.
    QCOMPARE(rtkStatus(&w, 1)->text(), none + ".");
    QCOMPARE(rtkStatus(&w, 0)->text(), fix + ".");
}

void MainWindowTest::rtcmStartWithUnusablePortsShowsWhy()
{
    // The unknown names are added to the port boxes and selected at start-up, so Start tries to
    // open exactly these two paths.
    writeBytes("vandrel_tools.ini", "gpsport1:/no/such/port\nrtcmport1:/no/such/port2\n");
    binrin w;
    QTest::mouseClick(cellButton(&w, 0), Qt::LeftButton);
    // The failure is shown within the click, without waiting for a worker. The channel stays
    // stopped: the button still says Start and the port boxes stay enabled, so another port can be
    // chosen at once.
    QCOMPARE(rtkStatus(&w, 0)->text(), QString("can't open both ports"));
    QCOMPARE(rtkStatus(&w, 0)->foreground().color(), QColor(Qt::red));
    QCOMPARE(cellButton(&w, 0)->text(), QString("Start"));
    QVERIFY(cellBox(&w, 0, 1)->isEnabled());
    QVERIFY(cellBox(&w, 0, 4)->isEnabled());
}

// Supplies main() with a QApplication, which the widgets need, and runs the test slots. The moc
// file is included below because a class with Q_OBJECT is declared in this source file and not in
// a header.
QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
