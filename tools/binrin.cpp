/*
 * Builds the tools window, connects it to its background threads and shuts everything down again.
 * The constructor fills the controls from the settings file, then makes the connections, then
 * moves two RTCM workers and the program runner to a thread each. Requests reach these threads as
 * queued signals and reports come back the same way, while a channel loop is stopped through its
 * worker's running flag. The destructor saves the settings and must end the threads before it
 * deletes the workers, ports and runner they use.
 */
#include "binrin.h"
#include "ui_binrin.h"

#include "QExternalAppRunner.h"
#include "QZiduvid.h"
#include "platform/WinSerialPort.h"
#include "ktTextEditor.h"

#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QThread>
#include <QTimer>

using VANDREL::QExternalAppRunner;
using VANDREL::QZiduvid;
using VANDREL::WinSerialPort;

namespace {
// A relative name, so the file is looked up in the working directory current at each call.
const QString settingsFile = QStringLiteral("vandrel_tools.ini");

QStringList toolkitFileDialog(QWidget* parent, const QString& caption, const QString& folder,
                              const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, folder, filter);
}
} // namespace

binrin::FileChooser binrin::chooseFiles = toolkitFileDialog;

// Puts the saved value first, which makes it the selected entry of the new box. With "COM7" saved,
// the list reads COM7, COM1 to COM6, COM8 to COM29. A saved value outside the built-in list, such
// as a rate of 115200, is kept as an extra entry. The cell must already exist, and the table takes
// ownership of the box.
QComboBox* binrin::filledBox(const QString& key, const QStringList& builtIn, int row, int column)
{
    QStringList items;
    const QString saved = ini.readKey(key, settingsFile);
    if (!saved.isEmpty())
        items << saved;
    items << builtIn;
    // Keeps the first of equal entries, so the saved value holds its place at the top.
    items.removeDuplicates();
    auto* box = new QComboBox();
    box->addItems(items);
    ui->tableWidgetRTK->setCellWidget(row, column, box);
    return box;
}

binrin::binrin()
    : QWidget(nullptr)
    , ui(new Ui::binrin)
{
    // 2. The form
    ui->setupUi(this);
    // 3.
    ui->convertButton->setEnabled(false);
    ui->removeButton->setEnabled(false);

    // 4. Convert table
    QTableWidget* t = ui->tableWidget;
    // The columns must exist before the header items are set, since items for columns out of range
    // are not shown.
    t->setColumnCount(5);
    rinexHeaders << QStringLiteral("fpath") << tr("File Name") << tr("Point Name")
                 << tr("Height To Antenna Bottom") << tr("Status");
    for (int i = 0; i < rinexHeaders.size(); ++i)
        t->setHorizontalHeaderItem(i, new QTableWidgetItem(rinexHeaders[i]));
    t->horizontalHeaderItem(1)->setToolTip(tr("binary files from GNSS receivers"));
    t->horizontalHeaderItem(2)->setToolTip(
        tr("double click cells bellow and enter point name that will be written in RINEX file"));
    t->horizontalHeaderItem(3)->setToolTip(
        tr("double click cells bellow and enter antenna height that will be written in RINEX file"));
    t->horizontalHeaderItem(4)->setToolTip(tr("this column reflects processing status"));
    t->verticalHeader()->hide();
    // Hidden column 0 remains in the table: its cells can still be read by code, and the visible
    // columns keep the indexes 1 to 4.
    t->setColumnHidden(0, true);
    t->setColumnWidth(3, 150);
    t->setColumnWidth(4, 170);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);

    // 5. RTCM table
    QTableWidget* r = ui->tableWidgetRTK;
    // Row 0 belongs to channel 1 and row 1 to channel 2. Columns 0 and 1 take the receiver's baud
    // rate and port, 3 and 4 those of the RTCM output, 5 the start button and 6 the status.
    r->setColumnCount(7);
    r->setRowCount(2);
    // The two row heights of 20 make up the 40 in the fixed table height below, so they must
    // change together.
    r->setRowHeight(0, 20);
    r->setRowHeight(1, 20);
    r->verticalHeader()->hide();
    // The channel is known by its row number, which sorting would upset.
    r->setSortingEnabled(false);
    rtkHeaders << tr("Baud Rate") << tr("GPS from") << QString() << tr("Baud Rate") << tr("RTCM to")
               << QString() << tr("Status");
    // One width for each entry of rtkHeaders, in the same order; the loop below runs over the
    // headers, so a new column needs a width here too.
    const int widths[7] = {63, 62, 15, 63, 62, 60, 319};
    // The header's default smallest section (some 25 pixels, from the font)
    // would widen the 15-pixel spacer column.
    r->horizontalHeader()->setMinimumSectionSize(15);
    for (int i = 0; i < rtkHeaders.size(); ++i) {
        r->setHorizontalHeaderItem(i, new QTableWidgetItem(rtkHeaders[i]));
        r->setColumnWidth(i, widths[i]);
    }
    // The table is exactly as high as its header and the two channel rows,
    // so the help text below it gets the rest of the page.
    r->setFixedHeight(r->horizontalHeader()->sizeHint().height() + 40 + 2 * r->frameWidth());
    // 6.
    for (int row = 0; row < 2; ++row) {
        // An item can sit in one cell only and is owned by the table, so each row gets its own.
        auto* spacerItem = new QTableWidgetItem(emptyCellText);
        spacerItem->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        r->setItem(row, 2, spacerItem);
    }
    // 7.
    statusText1 = tr("select GPS receiver port and one of the virtual paired ports");
    statusText2 = tr("select GPS receiver port and one of the virtual paired ports");
    auto* status1 = new QTableWidgetItem(statusText1);
    auto* status2 = new QTableWidgetItem(statusText2);
    status1->setForeground(QBrush(Qt::darkGreen));
    status2->setForeground(QBrush(Qt::darkGreen));
    status1->setToolTip(statusText1);
    status2->setToolTip(statusText2);
    r->setItem(0, 6, status1);
    r->setItem(1, 6, status2);
    // 8.
    startButton1 = new QPushButton(tr("Start"));
    startButton2 = new QPushButton(tr("Start"));
    r->setCellWidget(0, 5, startButton1);
    r->setCellWidget(1, 5, startButton2);
    // 9. Port boxes
    QStringList ports;
    for (int i = 1; i <= 29; ++i)
        ports << QStringLiteral("COM%1").arg(i);
    gpsPortBox1 = filledBox(QStringLiteral("gpsport1:"), ports, 0, 1);
    gpsPortBox2 = filledBox(QStringLiteral("gpsport2:"), ports, 1, 1);
    rtcmPortBox1 = filledBox(QStringLiteral("rtcmport1:"), ports, 0, 4);
    rtcmPortBox2 = filledBox(QStringLiteral("rtcmport2:"), ports, 1, 4);
    // 10. Baud boxes
    const QStringList rates = {QStringLiteral("300"),   QStringLiteral("1200"),  QStringLiteral("9600"),
                               QStringLiteral("19200"), QStringLiteral("38400"), QStringLiteral("57600")};
    gpsBaudBox1 = filledBox(QStringLiteral("gpsbaudrate1:"), rates, 0, 0);
    gpsBaudBox2 = filledBox(QStringLiteral("gpsbaudrate2:"), rates, 1, 0);
    rtcmBaudBox1 = filledBox(QStringLiteral("rtcmbaudrate1:"), rates, 0, 3);
    rtcmBaudBox2 = filledBox(QStringLiteral("rtcmbaudrate2:"), rates, 1, 3);
    // 11.
    gps1 = new WinSerialPort();
    rtcm1 = new WinSerialPort();
    gps2 = new WinSerialPort();
    rtcm2 = new WinSerialPort();
    // 12. Language box
    if (ini.readKey(QStringLiteral("lang:"), settingsFile).contains(QLatin1String("ua")))
        langNames << tr("Ukrainian") << QStringLiteral("English");
    else
        langNames << QStringLiteral("English") << tr("Ukrainian");
    // The stored language comes first and is thus selected. An index in this box therefore names
    // no fixed language: 0 is Ukrainian when "ua" is stored and English otherwise.
    ui->langBox->addItems(langNames);
    ui->LangChangeMessage->setText(QStringLiteral(" "));
    // 13. Threads, workers, runner, viewer
    thread1 = new QThread();
    thread2 = new QThread();
    thread3 = new QThread();
    // Each worker shares its two port objects with the window, which keeps ownership of them. The
    // workers have no parent, because an object with a parent cannot be moved to another thread.
    worker1 = new QZiduvid(gps1, rtcm1);
    worker2 = new QZiduvid(gps2, rtcm2);
    runner = new QExternalAppRunner();
    dots1 = 0;
    dots2 = 0;
    viewer = new ktTextEditor();
    // 14.
    ui->calendarWidget->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    ui->calendarWidget->setLocale(interfaceLocale());
    // 15.
    timer = new QTimer();
    // The first time-out needs the event loop and comes a second later, so connecting the timer
    // further down loses none; the direct tick call covers the start.
    timer->start(1000);
    // 16. Program runner controls
    programs << QStringLiteral("crx2rnx.exe") << QStringLiteral("rinfill.exe");
    ui->selProgramComboBox->addItems(programs);
    ui->optionsComboBox->setEnabled(false);
    ui->AssistantText->setEnabled(true);
    ui->AssistantText->setTextColor(QColor(Qt::darkGreen));
    // The box reports only choices made by the user through its activated signal, so the controls
    // for the initially selected program are set up by this direct call.
    glorifyTrdPrtySoft();
    // 17.
    ui->timeEdit->setTime(QTime::currentTime());
    // Calendar and time edit are not connected yet, so the first calculation has to be called
    // directly.
    calculateGPSdoyWnWd();
    // 18.
    tick();
    // 19. Initial tab
    switch (ini.readKey(QStringLiteral("currentTab:"), settingsFile).toInt(nullptr, 10)) {
    // A missing or unreadable number converts to 0 and opens this tab. A stored 2 opens the
    // assistant tab, while a number such as 7 leaves the tab the form came with.
    case 0: ui->tabWidget->setCurrentWidget(ui->rinexTab); break;
    case 1: ui->tabWidget->setCurrentWidget(ui->rtcmTab); break;
    case 2: ui->tabWidget->setCurrentWidget(ui->assistantTab); break;
    case 3: ui->tabWidget->setCurrentWidget(ui->settingsTab); break;
    default: break;
    }
    // 20.
    const int interpolate = ini.readKey(QStringLiteral("interpolate:"), settingsFile).toInt(nullptr, 10);
    ui->InterpolateCheckBox->setText(tr("Interpolate"));
    // Only a stored 1 ticks the box; a missing key reads as 0.
    ui->InterpolateCheckBox->setChecked(interpolate == 1);

    // 21. Connections, all made after the widgets are filled so that filling
    // them calls no slot. Those that cross to a worker thread are queued.
    connect(ui->loadButton, &QPushButton::clicked, this, &binrin::loadBinFiles);
    connect(ui->removeButton, &QPushButton::clicked, this, &binrin::removeFiles);
    connect(ui->convertButton, &QPushButton::clicked, this, &binrin::convertFile);
    connect(ui->langBox, &QComboBox::currentIndexChanged, this, &binrin::changeLang);
    connect(startButton1, &QPushButton::clicked, this, &binrin::startOrInitStop1);
    connect(startButton2, &QPushButton::clicked, this, &binrin::startOrInitStop2);
    // makeAndSendRTCM keeps its thread busy until running is cleared, so a direct call would
    // freeze the window. For the same reason a stop cannot be sent as a queued signal: the worker
    // would not take it up before its loop had ended.
    connect(this, &binrin::startGeneratingRTCM1, worker1, &QZiduvid::makeAndSendRTCM, Qt::QueuedConnection);
    connect(this, &binrin::startGeneratingRTCM2, worker2, &QZiduvid::makeAndSendRTCM, Qt::QueuedConnection);
    connect(worker1, &QZiduvid::makingAndSendingRTMCstopped, this, &binrin::closePort, Qt::QueuedConnection);
    connect(worker2, &QZiduvid::makingAndSendingRTMCstopped, this, &binrin::closePort, Qt::QueuedConnection);
    // Queued reports run their slots in the window's thread, the only one in which widgets may be
    // changed.
    connect(worker1, &QZiduvid::noDataFromGPSport, this, &binrin::informNoDataFromSerialPort1, Qt::QueuedConnection);
    connect(worker2, &QZiduvid::noDataFromGPSport, this, &binrin::informNoDataFromSerialPort2, Qt::QueuedConnection);
    connect(worker1, &QZiduvid::makingAndSendingRTMCisOk, this, &binrin::informMakingAndSendingRTCM1isOk,
            Qt::QueuedConnection);
    connect(worker2, &QZiduvid::makingAndSendingRTMCisOk, this, &binrin::informMakingAndSendingRTCM2isOk,
            Qt::QueuedConnection);
    connect(worker1, &QZiduvid::waitingFor3Dfix, this, &binrin::informThatWaitingFor3Dfix1, Qt::QueuedConnection);
    connect(worker2, &QZiduvid::waitingFor3Dfix, this, &binrin::informThatWaitingFor3Dfix2, Qt::QueuedConnection);
    connect(ui->TodayPushButton, &QPushButton::clicked, this, &binrin::showTodayDate);
    connect(ui->calendarWidget, &QCalendarWidget::selectionChanged, this, &binrin::calculateGPSdoyWnWd);
    connect(timer, &QTimer::timeout, this, &binrin::tick);
    connect(ui->filesPB, &QPushButton::clicked, this, &binrin::readArgumentsForExternatProgram);
    connect(ui->timeEdit, &QTimeEdit::timeChanged, this, &binrin::calculateGPSdoyWnWd);
    connect(ui->selProgramComboBox, &QComboBox::activated, this, &binrin::glorifyTrdPrtySoft);
    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &binrin::updateINIfileWithCurrentTab);
    connect(this, &binrin::startExtProgram, runner, &QExternalAppRunner::startAprogram, Qt::QueuedConnection);
    connect(runner, &QExternalAppRunner::textForAssistantText, this, &binrin::updateAssistantText,
            Qt::QueuedConnection);
    connect(runner, &QExternalAppRunner::signalEndOfAprogram, this, &binrin::updateGPSssistantControls,
            Qt::QueuedConnection);
    // The viewer stays in the window's thread, so this is a plain direct call when the signal is
    // emitted there.
    connect(this, &binrin::startFillErrContentIn, viewer, &ktTextEditor::startFillErrContentIn);
    connect(ui->errorLogPushButton, &QPushButton::clicked, this, &binrin::errorLogPushButtonAction);
    connect(this, &binrin::satrtFillInRevisionHistory, viewer, &ktTextEditor::satrtFillInRevisionHistory);
    connect(ui->uptadeLogPushButton, &QPushButton::clicked, this, &binrin::uptadeLogPushButtonAction);

    // 22. Workers and runner to their threads
    worker1->moveToThread(thread1);
    // An object can be moved only from the thread it currently lives in, so this has to happen
    // here. Once moved, its queued slots run in the new thread's event loop, and requests posted
    // earlier wait until that loop starts.
    worker2->moveToThread(thread2);
    runner->moveToThread(thread3);
    thread1->start(QThread::InheritPriority);
    thread2->start(QThread::InheritPriority);
    thread3->start(QThread::InheritPriority);
}

// The settings are saved first, while the boxes still exist. The results of writeKey are ignored:
// without a settings file, or without a key's line in it, that choice is simply not remembered.
binrin::~binrin()
{
    // 1. Settings saved at exit
    ini.writeKey(QStringLiteral("gpsport1:"), gpsPortBox1->currentText(), settingsFile);
    ini.writeKey(QStringLiteral("gpsport2:"), gpsPortBox2->currentText(), settingsFile);
    ini.writeKey(QStringLiteral("rtcmport1:"), rtcmPortBox1->currentText(), settingsFile);
    ini.writeKey(QStringLiteral("rtcmport2:"), rtcmPortBox2->currentText(), settingsFile);
    ini.writeKey(QStringLiteral("gpsbaudrate1:"), gpsBaudBox1->currentText(), settingsFile);
    ini.writeKey(QStringLiteral("gpsbaudrate2:"), gpsBaudBox2->currentText(), settingsFile);
    ini.writeKey(QStringLiteral("rtcmbaudrate1:"), rtcmBaudBox1->currentText(), settingsFile);
    ini.writeKey(QStringLiteral("rtcmbaudrate2:"), rtcmBaudBox2->currentText(), settingsFile);
    ini.writeKey(QStringLiteral("interpolate:"),
                 ui->InterpolateCheckBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0"), settingsFile);
    // 2. Stop both channel loops
    worker1->running = false;
    // The loop tests the flag after each raw2rtcm call and about every 50 ms during its pause, so
    // a pausing channel ends quickly, while one that is reading ends when the read returns.
    worker2->running = false;
    // 3. End the threads. A start request still queued for a worker sets its
    // running flag when taken up; clearing the flags while waiting makes such
    // a loop end after its first receiver message or read time-out.
    thread1->quit();
    // quit only asks the event loop to end; a slot that is running has to return first.
    thread2->quit();
    thread3->quit();
    while (!thread1->wait(QDeadlineTimer(20)))
        worker1->running = false;
    while (!thread2->wait(QDeadlineTimer(20)))
        worker2->running = false;
    // There is no flag to cut the runner short, so a batch in progress finishes before the window
    // is gone.
    thread3->wait();
    // 4.
    delete worker1;
    delete worker2;
    // Deleting a QThread that is still running aborts the program, so the waits above must not be
    // given up early.
    delete thread1;
    delete thread2;
    delete thread3;
    // 5. Ports still open
    for (WinSerialPort* p : {gps1, rtcm1, gps2, rtcm2}) {
        // closePort is queued to this window, whose thread handles no events during the
        // destructor, so the ports of a channel that ran until now are still open.
        if (p->portOpen)
            p->CloseItsSerialPort();
        delete p;
    }
    // 6.
    delete runner;
    // Viewer and timer were created without a parent, so nothing else deletes them.
    delete viewer;
    delete timer;
    // This frees only the structure of pointers; the widgets themselves are children of the window
    // and go with it afterwards.
    delete ui;
}
