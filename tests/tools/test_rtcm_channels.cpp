// RTCM channels tab: channels started and stopped on pty pairs, fed by the
// receiver simulator, their RTCM 3 output read back.
#include "ToolsTestSupport.h"
#include "binrin.h"

#include "TestData.h"
#include "ZiduvidSimulator.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

using namespace toolstest;

namespace {

// Navigation data for the simulator. Tests that use it first call VAND_QREQUIRE_DATA with this
// path.
const QString brdc = QStringLiteral(VAND_DATA_DIR) + "/rinex/brdc1820.10n";
// The status text of a stopped channel, which tests wait for after pressing Stop.
const QString idle = "select GPS receiver port and one of the virtual paired ports";

// Writes every byte into a non-blocking descriptor, waiting while the line is full.
void writeAllTo(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += size_t(n);
        else
            QTest::qWait(5);
    }
}

// What a non-blocking descriptor holds now.
QByteArray drainFrom(int fd)
{
    QByteArray out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, n);
    }
    return out;
}

// One pty pair: the window opens the slave by its path, the test works the master.
struct Pty {
    int master = -1;
    int slave = -1;
    QString path;
    Pty()
    {
        char name[128];
        if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
            qFatal("openpty failed");
        path = QString::fromLocal8Bit(name);
        // The window opens the device itself; the test keeps no slave open.
        ::close(slave);
        slave = -1;
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() { closeMaster(); }
    void closeMaster()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    void write(const std::string& bytes) { writeAllTo(master, bytes); }
    QByteArray drain() { return drainFrom(master); }
};

// A virtual pair made by socat under two link names, as a user makes it for
// the window and an RTK program; stopping it removes the pair and its links,
// starting it again makes a new pair under the same names.
struct SocatPair {
    SocatPair(const QString& program, const QString& leftLink, const QString& rightLink)
        : socat(program), left(leftLink), right(rightLink)
    {
    }
    QString socat, left, right;
    QProcess process;
    bool start()
    {
        process.start(socat, {"pty,raw,echo=0,link=" + left, "pty,raw,echo=0,link=" + right});
        if (!process.waitForStarted(5000))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (!(QFileInfo::exists(left) && QFileInfo::exists(right)) && clock.elapsed() < 5000)
            QTest::qWait(10);
        return QFileInfo::exists(left) && QFileInfo::exists(right);
    }
    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        process.waitForFinished(5000);
    }
    ~SocatPair() { stop(); }
};

// The test's end of a socat pair, opened by its link.
struct PairEnd {
    int fd = -1;
    bool open(const QString& link)
    {
        close();
        fd = ::open(QFile::encodeName(link).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        return fd >= 0;
    }
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    ~PairEnd() { close(); }
    void write(const std::string& bytes) { writeAllTo(fd, bytes); }
    QByteArray drain() { return drainFrom(fd); }
};

// A receiver of `epochs` epochs with a 3D fix throughout, sending the 15-byte
// site records of the live stream.
zidsim::Scenario liveScenario(int epochs)
{
    zidsim::Scenario sc;
    sc.epochs = epochs;
    sc.longSiteRecords = true;
    return sc;
}

// Settings lines that put channel 1 or 2 on a receiver and an output pty.
QByteArray channelPorts(int channel, const Pty& receiver, const Pty& output)
{
    // The channel number becomes part of the key: channel 1 gives gpsport1 and rtcmport1. Other
    // settings lines can be appended, because the text ends with a line break.
    const QByteArray n = QByteArray::number(channel);
    return "gpsport" + n + ":" + receiver.path.toLocal8Bit() + "\nrtcmport" + n + ":" + output.path.toLocal8Bit()
           + "\n";
}

// CRC-24Q of RTCM 3 (polynomial 0x1864CFB, initial 0), bit by bit.
quint32 crc24q(const uchar* p, int n)
{
    quint32 crc = 0;
    for (int i = 0; i < n; ++i) {
        // The byte enters at bits 16 to 23, the top of the 24-bit register.
        crc ^= quint32(p[i]) << 16;
        for (int b = 0; b < 8; ++b) {
            crc <<= 1;
            // Bit 24 is the one just shifted out. The polynomial has that bit set as well, so the
            // XOR clears it and the register stays within 24 bits.
            if (crc & 0x1000000)
                crc ^= 0x1864CFB;
        }
    }
    return crc & 0xFFFFFF;
}

// Message numbers of the whole RTCM 3 frames in bytes; false if any frame's CRC fails.
bool frames(const QByteArray& bytes, QList<int>* numbers)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData());
    int i = 0;
    // The smallest frame has 6 bytes: 3 of header, no payload and 3 of CRC.
    while (i + 6 <= bytes.size()) {
        // Bytes outside a frame are skipped one at a time until the preamble 0xD3 turns up.
        if (p[i] != 0xD3) {
            ++i;
            continue;
        }
        // The length takes 10 bits, the low two of the second byte and the whole third. Bytes 0x00
        // 0x13 give a payload of 19 bytes.
        const int len = ((p[i + 1] & 0x03) << 8) | p[i + 2];
        // A frame cut off at the end is no error, since the output may have been drained halfway
        // through one.
        if (i + 3 + len + 3 > bytes.size())
            break;
        const quint32 crc = (quint32(p[i + 3 + len]) << 16) | (quint32(p[i + 4 + len]) << 8) | p[i + 5 + len];
        // The CRC covers the header and the payload but not its own three bytes.
        if (crc24q(p + i, 3 + len) != crc)
            return false;
        // The message number is the first 12 bits of the payload: 0x3E followed by a byte starting
        // with E gives 0x3EE, which is 1006.
        numbers->append((p[i + 3] << 4) | (p[i + 4] >> 4));
        i += 6 + len;
    }
    return true;
}

// Rows count from 0, so channel 1 is row 0. Column 6 holds the status text.
QTableWidgetItem* status(binrin* w, int row)
{
    return w->findChild<QTableWidget*>("tableWidgetRTK")->item(row, 6);
}

// The Start/Stop button sits in the table as a cell widget, so it is fetched with cellWidget and
// not as an item.
QPushButton* button(binrin* w, int row)
{
    return qobject_cast<QPushButton*>(w->findChild<QTableWidget*>("tableWidgetRTK")->cellWidget(row, 5));
}

QComboBox* box(binrin* w, int row, int column)
{
    return qobject_cast<QComboBox*>(w->findChild<QTableWidget*>("tableWidgetRTK")->cellWidget(row, column));
}

// The running texts without their dot suffix.
QString undotted(const QString& s)
{
    // The dots after a running text change with time, so comparing by prefix makes all its
    // variants one text. Other texts come back unchanged.
    for (const char* prefix : {"generating and sending RTCM 3.0 messages ", "waiting for 3D fix ",
                               "no data from GPS receiver, check bluetooth or cable "})
        if (s.startsWith(QLatin1String(prefix)))
            return QString::fromLatin1(prefix);
    return s;
}

} // namespace

class RtcmChannelsTest : public QObject
{
    Q_OBJECT
private slots:
    void channelStreamsRtcmAndShowsEachStatus();
    void replayWithoutFixShowsWaitingUntilTheFix();
    void oneUnusablePortIsReportedAndTheOtherClosed();
    void portTheOtherChannelHoldsIsRefusedWithItsDeviceAndReason();
    void unpluggedReceiverPausesAndShowsNoData();
    void channelResumesWhenItsPairsAreRecreated();
    void stoppingOneChannelLeavesTheOtherStreaming();
    void closingWhileStreamingEndsQuickly();
};

void RtcmChannelsTest::channelStreamsRtcmAndShowsEachStatus()
{
    VAND_QREQUIRE_DATA(brdc);
    ScopedWorkDir wd;
    // The ptys are declared before the window, so the window is destroyed first and its devices
    // still exist while it shuts down.
    Pty receiver, output;
    writeBytes("vandrel_tools.ini", channelPorts(1, receiver, output) + "gpsbaudrate1:57600\nrtcmbaudrate1:9600\n");
    zidsim::NavFile nav;
    QVERIFY(nav.load(brdc.toStdString()));
    zidsim::Scenario sc;
    // The first 4 of 12 epochs have no fix, so one run shows both the waiting and the sending
    // text.
    sc.epochs = 12;
    sc.epochsWithoutFix = 4;
    sc.longSiteRecords = true; // the live stream carries the 15-byte site records
    zidsim::ZiduvidSimulator sim(sc, nav);

    binrin w;
    // A text can be replaced before the test looks at it, so each one is recorded as it appears.
    // The list keeps the order of first appearances.
    QSet<QString> seen;
    QStringList order;
    connect(w.findChild<QTableWidget*>("tableWidgetRTK"), &QTableWidget::itemChanged, [&](QTableWidgetItem* it) {
        if (it->row() == 0 && it->column() == 6) {
            const QString s = undotted(it->text());
            if (!seen.contains(s))
                order << s;
            seen << s;
        }
    });
    QTest::mouseClick(button(&w, 0), Qt::LeftButton);
    QCOMPARE(status(&w, 0)->text(), QString("ports are open, waiting for receiver data..."));
    QCOMPARE(status(&w, 0)->foreground().color(), QColor(Qt::darkGreen));
    QCOMPARE(button(&w, 0)->text(), QString("Stop"));
    // These columns hold the port and speed boxes, which are locked while the channel runs. Column
    // 2 is not among them.
    for (int c : {0, 1, 3, 4})
        QVERIFY(!box(&w, 0, c)->isEnabled());
    QVERIFY(box(&w, 1, 1)->isEnabled());

    QByteArray rtcm;
    // The wait gives the channel time to take up the epoch, and draining each time keeps the
    // output pty from filling up.
    for (std::size_t k = 0; k < sim.epochCount(); ++k) {
        receiver.write(sim.chunk(k));
        QTest::qWait(100);
        rtcm += output.drain();
    }
    QTRY_VERIFY_WITH_TIMEOUT(seen.contains("generating and sending RTCM 3.0 messages "), 10000);
    QVERIFY(seen.contains("waiting for 3D fix "));
    QVERIFY(order.indexOf("wait, opening ports...") < order.indexOf("ports are open, waiting for receiver data..."));
    // No more receiver data: the 5-second read time-out shows in red.
    QTRY_VERIFY_WITH_TIMEOUT(status(&w, 0)->text().startsWith("no data from GPS receiver, check bluetooth or cable "),
                             15000);
    QCOMPARE(status(&w, 0)->foreground().color(), QColor(Qt::red));
    // Fetches what was sent after the last epoch, so the frame check sees the whole stream.
    rtcm += output.drain();

    QList<int> numbers;
    QVERIFY2(frames(rtcm, &numbers), "an RTCM 3 frame with a bad CRC-24Q");
    // In RTCM 3, 1006 is the station position, 1019 a GPS ephemeris and 1002 the GPS L1
    // observations; a base station stream needs all three.
    QVERIFY(numbers.contains(1006));
    QVERIFY(numbers.contains(1019));
    QVERIFY(numbers.contains(1002));

    // RTKLIB reads what the channel wrote.
    const QString convbin = QStandardPaths::findExecutable("convbin");
    // This part runs just where convbin is installed; elsewhere the test goes on without it.
    if (!convbin.isEmpty()) {
        writeBytes("base.rtcm3", rtcm);
        QProcess p;
        // The observation messages carry the time of week but no week number, so -tr supplies an
        // approximate date to resolve it.
        p.start(convbin, {"-r", "rtcm3", "-v", "2.10", "-tr", "2010/07/01", "01:00:00", "-od", "-os", "-o",
                          "base.obs", "-n", "base.nav", "base.rtcm3"});
        QVERIFY(p.waitForFinished(60000));
        // The expected epoch follows from the scenario: week 1590 starts on 27 June 2010, and
        // 352800 s are 4 days and 2 hours, which gives 1 July, 02:00.
        const QByteArray obs = readBytes("base.obs");
        QVERIFY2(obs.contains("END OF HEADER"), obs.constData());
        // The scenario's first epoch: GPS week 1590, 352800.137 s of week.
        QVERIFY(obs.mid(obs.indexOf("END OF HEADER")).contains("\n 10 07 01 02 00 00.1370000  0"));
    }

    QTest::mouseClick(button(&w, 0), Qt::LeftButton);
    QVERIFY(seen.contains("closing ports...") || status(&w, 0)->text() == "closing ports...");
    // The channel may still be inside a 5-second read when Stop is pressed, hence the generous
    // limit.
    QTRY_COMPARE_WITH_TIMEOUT(status(&w, 0)->text(), idle, 15000);
    QCOMPARE(button(&w, 0)->text(), QString("Start"));
    for (int c : {0, 1, 3, 4})
        QVERIFY(box(&w, 0, c)->isEnabled());
    QVERIFY(seen.contains("closing ports..."));
}

void RtcmChannelsTest::replayWithoutFixShowsWaitingUntilTheFix()
{
    // A replay that starts with 12 epochs without a 3D fix: the status reads
    // "waiting for 3D fix" until the fix comes and "generating and sending"
    // after it, while the messages go out all along. Both site-record forms.
    VAND_QREQUIRE_DATA(brdc);
    zidsim::NavFile nav;
    QVERIFY(nav.load(brdc.toStdString()));
    // Each form gets a new folder, ptys and window, so the second round starts from the same state
    // as the first.
    for (const bool longForm : {false, true}) {
        ScopedWorkDir wd;
        Pty receiver, output;
        writeBytes("vandrel_tools.ini", channelPorts(1, receiver, output));
        zidsim::Scenario sc;
        sc.epochs = 20;
        sc.epochsWithoutFix = 12;
        sc.longSiteRecords = longForm;
        zidsim::ZiduvidSimulator sim(sc, nav);
        binrin w;
        QStringList order;  // the running texts as they changed, repeats folded
        connect(w.findChild<QTableWidget*>("tableWidgetRTK"), &QTableWidget::itemChanged,
                [&](QTableWidgetItem* it) {
                    if (it->row() != 0 || it->column() != 6)
                        return;
                    const QString s = undotted(it->text());
                    // Just neighbouring repeats are folded, so falling back from sending to
                    // waiting would show up as an extra entry.
                    if (order.isEmpty() || order.last() != s)
                        order << s;
                });
        QTest::mouseClick(button(&w, 0), Qt::LeftButton);
        QCOMPARE(button(&w, 0)->text(), QString("Stop"));
        QByteArray rtcm;
        for (std::size_t k = 0; k < sim.epochCount(); ++k) {
            receiver.write(sim.chunk(k));
            QTest::qWait(150);
            rtcm += output.drain();
            // True at k = 11, after the twelfth epoch and before the first one with a fix is
            // written.
            if (k + 1 == std::size_t(sc.epochsWithoutFix)) {
                // Every epoch so far was taken up: still waiting.
                QTRY_VERIFY_WITH_TIMEOUT(rtcm.size() > 0, 5000);
                QTest::qWait(300);
                QVERIFY2(status(&w, 0)->text().startsWith("waiting for 3D fix "), qPrintable(status(&w, 0)->text()));
                QCOMPARE(status(&w, 0)->foreground().color(), QColor(Qt::red));
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(status(&w, 0)->text().startsWith("generating and sending RTCM 3.0 messages "), 5000);
        QCOMPARE(status(&w, 0)->foreground().color(), QColor(Qt::darkGreen));
        rtcm += output.drain();
        QList<int> numbers;
        QVERIFY(frames(rtcm, &numbers));
        // Exactly one per epoch, 20 in all, so the 12 epochs without a fix were neither dropped
        // nor sent twice.
        QCOMPARE(numbers.count(1006), sc.epochs);  // sent without the fix as well
        QCOMPARE(numbers.count(1002), sc.epochs);
        QTest::mouseClick(button(&w, 0), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(status(&w, 0)->text(), idle, 15000);
        // Stopping adds further texts, so just the first four are compared.
        QCOMPARE(order.mid(0, 4), QStringList({"wait, opening ports...", "ports are open, waiting for receiver data...",
                                               "waiting for 3D fix ", "generating and sending RTCM 3.0 messages "}));
    }
}

// When one of the two ports cannot be opened, the channel must close the other, name the bad one
// in red and go back to Start.
void RtcmChannelsTest::oneUnusablePortIsReportedAndTheOtherClosed()
{
    ScopedWorkDir wd;
    Pty receiver;
    // Channel 2 uses channel 1's receiver device as its output, which exposes a port left open by
    // the first attempt.
    writeBytes("vandrel_tools.ini",
               "gpsport1:" + receiver.path.toLocal8Bit() + "\nrtcmport1:/no/such/port\ngpsbaudrate1:9600\n"
               "gpsport2:/no/such/receiver\nrtcmport2:" + receiver.path.toLocal8Bit() + "\n");
    binrin w;
    QTest::mouseClick(button(&w, 0), Qt::LeftButton);
    QCOMPARE(status(&w, 0)->text(), QString("can't open /no/such/port"));
    QCOMPARE(status(&w, 0)->foreground().color(), QColor(Qt::red));
    QCOMPARE(button(&w, 0)->text(), QString("Start"));
    // The receiver port was closed again: channel 2 can open the same device.
    QTest::mouseClick(button(&w, 1), Qt::LeftButton);
    // The message names the missing receiver and not the shared pty, so that one was no obstacle.
    QCOMPARE(status(&w, 1)->text(), QString("can't open /no/such/receiver"));
    QVERIFY(box(&w, 1, 4)->isEnabled());
}

void RtcmChannelsTest::portTheOtherChannelHoldsIsRefusedWithItsDeviceAndReason()
{
    // Channel 1 streams on COM3 and COM5. Channel 2 asked for one of them,
    // or for a port whose device has gone, shows the tab's "can't open"
    // text; error.log says which device the name reached and why the system
    // refused it (the C library's texts for EBUSY and ENOENT).
    ScopedWorkDir wd;
    QTemporaryDir ports;
    Pty receiver1, output1, receiver2, output2;
    const struct {
        const char* name;
        QString target;
    } links[] = {{"COM3", receiver1.path}, {"COM5", output1.path}, {"COM8", receiver2.path},
                 {"COM7", output2.path},   {"COM9", "/dev/vand_gone_pts"}};
    for (const auto& l : links)
        QVERIFY(QFile::link(l.target, ports.filePath(l.name)));
    ScopedEnv env("VAND_SERIAL_DIR", QFile::encodeName(ports.path()));
    writeBytes("vandrel_tools.ini", "gpsport1:COM3\nrtcmport1:COM5\n");
    binrin w;
    QTest::mouseClick(button(&w, 0), Qt::LeftButton);
    QCOMPARE(button(&w, 0)->text(), QString("Stop"));
    const struct {
        const char* gps;
        const char* rtcm;
        const char* refused;
        QString device;
        const char* reason;
    } cases[] = {
        {"COM3", "COM7", "COM3", ports.filePath("COM3") + " -> " + receiver1.path, "Device or resource busy"},
        {"COM8", "COM5", "COM5", ports.filePath("COM5") + " -> " + output1.path, "Device or resource busy"},
        {"COM9", "COM7", "COM9", ports.filePath("COM9"), "No such file or directory"},
    };
    for (const auto& c : cases) {
        box(&w, 1, 1)->setCurrentText(c.gps);
        box(&w, 1, 4)->setCurrentText(c.rtcm);
        const int before = readBytes("error.log").count('\n');
        QTest::mouseClick(button(&w, 1), Qt::LeftButton);
        QCOMPARE(status(&w, 1)->text(), "can't open " + QString::fromLatin1(c.refused));
        QCOMPARE(status(&w, 1)->foreground().color(), QColor(Qt::red));
        QCOMPARE(button(&w, 1)->text(), QString("Start"));
        const QList<QByteArray> records = readBytes("error.log").trimmed().split('\n');
        QCOMPARE(records.size(), before + 1);
        QCOMPARE(QString::fromLocal8Bit(records.last()),
                 QString("error at: WinSerialPort line: 55 ERR: can't open %1 try another port; %1 (%2); %3")
                     .arg(QString::fromLatin1(c.refused), c.device, QString::fromLatin1(c.reason)));
    }
    // Channel 1 kept both its ports throughout.
    QCOMPARE(button(&w, 0)->text(), QString("Stop"));
    QVERIFY(!box(&w, 0, 1)->isEnabled());
}

void RtcmChannelsTest::unpluggedReceiverPausesAndShowsNoData()
{
    ScopedWorkDir wd;
    Pty receiver, output;
    writeBytes("vandrel_tools.ini", channelPorts(2, receiver, output));
    binrin w;
    QTest::mouseClick(button(&w, 1), Qt::LeftButton);
    QCOMPARE(button(&w, 1)->text(), QString("Stop"));
    // Lets the channel get into its reading loop before the device disappears.
    QTest::qWait(200);
    // The adapter goes away: every read now fails at once.
    receiver.closeMaster();
    // The limit of 4 s lies below the 5-second read time-out, so the text must come from the
    // failing reads and not from the time-out.
    QTRY_VERIFY_WITH_TIMEOUT(status(&w, 1)->text().startsWith("no data from GPS receiver, check bluetooth or cable "),
                             4000);
    QCOMPARE(status(&w, 1)->foreground().color(), QColor(Qt::red));
    QTest::qWait(3000);
    // A pause between failing tries: a handful of records, not thousands.
    const int records = readBytes("error.log").count('\n');
    QVERIFY2(records < 100, qPrintable(QString::number(records)));
    // While the port stays dead the channel tries about once a second, so
    // an adapter left unplugged overnight leaves a log of modest size.
    QTest::qWait(4000);
    // At about one try a second some 4 records are due in 4 s; the limit of 8 leaves room for
    // timing.
    const int later = readBytes("error.log").count('\n') - records;
    QVERIFY2(later <= 8, qPrintable(QString::number(later) + " records in 4 s"));
    QTest::mouseClick(button(&w, 1), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(button(&w, 1)->text(), QString("Start"), 15000);
}

void RtcmChannelsTest::channelResumesWhenItsPairsAreRecreated()
{
    // Both lines of a running channel go away and come back under their
    // names, as when the user recreates a socat pair: the channel takes each
    // up again by itself, the status says what is wrong meanwhile, and
    // error.log gets one record when each outage starts and one when it ends.
    VAND_QREQUIRE_DATA(brdc);
    const QString socat = QStandardPaths::findExecutable("socat");
    if (socat.isEmpty()) {
        if (vandtest::runningUnderCi())
            QFAIL("socat is not installed");
        QSKIP("socat is not installed");
    }
    ScopedWorkDir wd;
    QTemporaryDir ports;
    qputenv("VAND_SERIAL_DIR", QFile::encodeName(ports.path()));
    SocatPair receiverLine{socat, ports.filePath("COM3"), ports.filePath("COM4")};
    SocatPair rtkLine{socat, ports.filePath("COM5"), ports.filePath("COM6")};
    QVERIFY(receiverLine.start() && rtkLine.start());
    writeBytes("vandrel_tools.ini", "gpsport1:COM3\nrtcmport1:COM5\n");
    zidsim::NavFile nav;
    QVERIFY(nav.load(brdc.toStdString()));
    zidsim::ZiduvidSimulator sim(liveScenario(400), nav);
    const QString generating = "generating and sending RTCM 3.0 messages ";
    const QString noData = "no data from GPS receiver, check bluetooth or cable ";
    const QString cannotSend = "can't send RTCM 3.0 messages to COM5 ";

    binrin w;
    PairEnd receiver, rtk;
    QVERIFY(receiver.open(receiverLine.right) && rtk.open(rtkLine.right));
    QTest::mouseClick(button(&w, 0), Qt::LeftButton);
    QCOMPARE(button(&w, 0)->text(), QString("Stop"));
    std::size_t k = 0;
    // One epoch of the receiver every 100 ms, until the status starts with
    // `text` (at most `limit` epochs), then `more` epochs; what the RTK end
    // of the pair got meanwhile is added to `rtcm`.
    auto streamUntil = [&](const QString& text, int limit, int more, QByteArray& rtcm) {
        int sent = 0;
        while (sent < limit && k < sim.epochCount() && !status(&w, 0)->text().startsWith(text)) {
            receiver.write(sim.chunk(k++));
            QTest::qWait(100);
            rtcm += rtk.drain();
            ++sent;
        }
        for (int i = 0; i < more && k < sim.epochCount(); ++i) {
            receiver.write(sim.chunk(k++));
            QTest::qWait(100);
            rtcm += rtk.drain();
        }
        return status(&w, 0)->text().startsWith(text);
    };
    QByteArray before;
    QVERIFY(streamUntil(generating, 80, 2, before));
    QList<int> numbers;
    QVERIFY(frames(before, &numbers) && numbers.contains(1002));

    // The receiver's pair goes away for a while and is made again.
    receiverLine.stop();
    receiver.close();
    QTRY_VERIFY_WITH_TIMEOUT(status(&w, 0)->text().startsWith(noData), 5000);
    QTest::qWait(2500);
    QVERIFY(receiverLine.start());
    QVERIFY(receiver.open(receiverLine.right));
    QByteArray resumed;
    QVERIFY2(streamUntil(generating, 80, 3, resumed), qPrintable(status(&w, 0)->text()));
    numbers.clear();
    QVERIFY2(frames(resumed, &numbers), "an RTCM 3 frame with a bad CRC-24Q");
    QVERIFY(numbers.contains(1006) && numbers.contains(1002));

    // The RTK program's pair goes away: the status says that sending fails.
    rtkLine.stop();
    rtk.close();
    QByteArray lost;
    QVERIFY2(streamUntil(cannotSend, 80, 3, lost), qPrintable(status(&w, 0)->text()));
    QCOMPARE(status(&w, 0)->foreground().color(), QColor(Qt::red));
    QVERIFY(rtkLine.start());
    QVERIFY(rtk.open(rtkLine.right));
    QByteArray fresh;
    QVERIFY2(streamUntil(generating, 80, 3, fresh), qPrintable(status(&w, 0)->text()));
    QCOMPARE(status(&w, 0)->foreground().color(), QColor(Qt::darkGreen));
    numbers.clear();
    QVERIFY2(frames(fresh, &numbers), "an RTCM 3 frame with a bad CRC-24Q");
    QVERIFY(numbers.contains(1006) && numbers.contains(1002));
    QVERIFY2(fresh.startsWith('\xD3'), "the new pair's first byte starts a frame");

    QTest::mouseClick(button(&w, 0), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(status(&w, 0)->text(), idle, 15000);
    qunsetenv("VAND_SERIAL_DIR");

    // Two records per outage, each naming the port and the device its link reached.
    const QList<QByteArray> records = readBytes("error.log").split('\n');
    QList<QByteArray> gps, out;
    for (const QByteArray& r : records) {
        if (r.contains("; COM3 ("))
            gps << r;
        else if (r.contains("; COM5 ("))
            out << r;
    }
    QCOMPARE(gps.size(), 2);
    QVERIFY(gps[0].startsWith("error at: WinSerialPort line: 174 ERR: ReadFile function returned 0; COM3 ("
                              + QFile::encodeName(ports.filePath("COM3")) + " -> /dev/pts/"));
    QVERIFY2(gps[0].contains("reads failing since"), gps[0].constData());
    QVERIFY2(gps[1].contains("outage ended with"), gps[1].constData());
    QCOMPARE(out.size(), 2);
    QVERIFY(out[0].startsWith("error at: WinSerialPort line: 204 ERR: WriteCharsToSerialPort method returned 0; COM5 ("
                              + QFile::encodeName(ports.filePath("COM5")) + " -> /dev/pts/"));
    QVERIFY2(out[1].contains("outage ended with a block written"), out[1].constData());
}

void RtcmChannelsTest::stoppingOneChannelLeavesTheOtherStreaming()
{
    VAND_QREQUIRE_DATA(brdc);
    ScopedWorkDir wd;
    Pty rx1, out1, rx2, out2;
    writeBytes("vandrel_tools.ini", channelPorts(1, rx1, out1) + channelPorts(2, rx2, out2));
    zidsim::NavFile nav;
    QVERIFY(nav.load(brdc.toStdString()));
    zidsim::ZiduvidSimulator sim(liveScenario(40), nav);
    binrin w;
    QTest::mouseClick(button(&w, 0), Qt::LeftButton);
    QTest::mouseClick(button(&w, 1), Qt::LeftButton);
    QCOMPARE(button(&w, 0)->text(), QString("Stop"));
    QCOMPARE(button(&w, 1)->text(), QString("Stop"));
    std::size_t k = 0;
    auto feed = [&](int epochs) {
        for (int i = 0; i < epochs && k < sim.epochCount(); ++i, ++k) {
            rx1.write(sim.chunk(k));
            rx2.write(sim.chunk(k));
            QTest::qWait(50);
            out1.drain();
            out2.drain();
        }
    };
    feed(5);
    QTRY_VERIFY(status(&w, 0)->text().startsWith("generating and sending RTCM 3.0 messages "));
    QTRY_VERIFY(status(&w, 1)->text().startsWith("generating and sending RTCM 3.0 messages "));
    QTest::mouseClick(button(&w, 1), Qt::LeftButton);
    QCOMPARE(status(&w, 1)->text(), QString("closing ports..."));
    feed(3); // channel 2's loop ends after its current message
    QTRY_COMPARE_WITH_TIMEOUT(status(&w, 1)->text(), idle, 10000);
    QCOMPARE(button(&w, 1)->text(), QString("Start"));
    // Channel 1 still streams on its own ports.
    QCOMPARE(button(&w, 0)->text(), QString("Stop"));
    QVERIFY(!box(&w, 0, 1)->isEnabled());
    QByteArray more;
    for (int i = 0; i < 5 && k < sim.epochCount(); ++i, ++k) {
        rx1.write(sim.chunk(k));
        QTest::qWait(50);
        more += out1.drain();
    }
    QTRY_VERIFY((more += out1.drain()).contains('\xD3'));
    QVERIFY(status(&w, 0)->text().startsWith("generating and sending RTCM 3.0 messages "));
}

// No receiver data is sent, so the window is closed while the channel is waiting in a read, the
// slowest moment to stop.
void RtcmChannelsTest::closingWhileStreamingEndsQuickly()
{
    ScopedWorkDir wd;
    Pty receiver, output;
    writeBytes("vandrel_tools.ini", channelPorts(1, receiver, output));
    QElapsedTimer clock;
    {
        binrin w;
        QTest::mouseClick(button(&w, 0), Qt::LeftButton);
        QCOMPARE(button(&w, 0)->text(), QString("Stop"));
        // The clock starts right before the inner scope ends, so it measures the window's
        // destructor and not its start-up.
        clock.start();
    }
    // The loop ends after its current read time-out (two at most in a message).
    QVERIFY2(clock.elapsed() < 30000, "shutdown hung");
    // Closing during a run must not lose the port settings.
    QVERIFY(readBytes("vandrel_tools.ini").contains("gpsport1:" + receiver.path.toLocal8Bit()));
}

// The window is made of widgets, so these tests need the full QApplication that this macro sets
// up.
QTEST_MAIN(RtcmChannelsTest)
#include "test_rtcm_channels.moc"
