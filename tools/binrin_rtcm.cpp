// RTCM channels tab of the tools window.
#include "binrin.h"
#include "ui_binrin.h"

#include "QZiduvid.h"
#include "platform/WinSerialPort.h"

#include <QComboBox>
#include <QPushButton>

// Creates the item on first use, so callers need not fill the table beforehand.
void binrin::setRtcmStatusCell(QString text, QBrush brush, int row, int column)
{
    QTableWidgetItem* item = ui->tableWidgetRTK->item(row, column);
    if (!item) {
        item = new QTableWidgetItem();
        ui->tableWidgetRTK->setItem(row, column, item);
    }
    item->setText(text);
    // The whole text also where a narrow font cuts it in the cell.
    item->setToolTip(text);
    item->setForeground(brush);
    ui->tableWidgetRTK->repaint();
}

namespace {
// The running-status suffix: ".", "..", "...", "....", none, "." ...
QString nextDots(quint16& counter)
{
    // The counter belongs to the caller and must survive between calls. The fifth call raises it
    // to 5, which resets it to 0 and returns no dots, so the cycle has five steps.
    ++counter;
    switch (counter) {
    case 1: return QStringLiteral(".");
    case 2: return QStringLiteral("..");
    case 3: return QStringLiteral("...");
    case 4: return QStringLiteral("....");
    default: counter = 0; return QString();
    }
}

unsigned short baudOf(const QComboBox* box)
{
    // A text that is not a number gives 0; the value is cut to 16 bits.
    return static_cast<unsigned short>(box->currentText().toUInt(nullptr, 10));
}
} // namespace

// The three status slots of this channel share dots1, so the dots go on from where they were when
// the message changes.
void binrin::setRtcmStatusDotted1(QString text, QBrush brush, int row, int column)
{
    setRtcmStatusCell(text + nextDots(dots1), brush, row, column);
}

void binrin::setRtcmStatusDotted2(QString text, QBrush brush, int row, int column)
{
    setRtcmStatusCell(text + nextDots(dots2), brush, row, column);
}

// Bundles copies of the window's pointers; ownership does not move. Any channel other than 0 gives
// the second set. The values must follow the field order of RtcmChannel, as must the names
// unpacked by the callers: gps and rtcm have the same type, so a swap would still compile.
binrin::RtcmChannel binrin::rtcmChannel(int channel) const
{
    if (channel == 0)
        return {gps1, rtcm1, gpsPortBox1, gpsBaudBox1, rtcmPortBox1, rtcmBaudBox1, startButton1, worker1};
    return {gps2, rtcm2, gpsPortBox2, gpsBaudBox2, rtcmPortBox2, rtcmBaudBox2, startButton2, worker2};
}

void binrin::startOrInitStop1()
{
    startOrStopChannel(0);
}

void binrin::startOrInitStop2()
{
    startOrStopChannel(1);
}

// One button both starts and stops, and the ports' open flags decide which: both open asks the
// worker to stop, both closed tries to open them, and only one open does nothing.
void binrin::startOrStopChannel(int channel)
{
    const int row = channel;
    const auto [gps, rtcm, gpsPort, gpsBaud, rtcmPort, rtcmBaud, button, worker] = rtcmChannel(channel);

    if (gps->portOpen) {
        if (rtcm->portOpen) {
            // Only asks the worker to end. The ports stay open here because the worker may still
            // be using them; closePort closes them.
            worker->running = false;
            setRtcmStatusCell(tr("closing ports..."), QBrush(Qt::darkGreen), row, 6);
        }
        return;
    }
    if (rtcm->portOpen)
        return;

    // Must come before the open calls: the cell is repainted at once, so the text is visible while
    // they run.
    setRtcmStatusCell(tr("wait, opening ports..."), QBrush(Qt::darkGreen), row, 6);
    gps->OpenItsSerialPort(baudOf(gpsBaud), gpsPort->currentText().toLatin1().toStdString());
    rtcm->OpenItsSerialPort(baudOf(rtcmBaud), rtcmPort->currentText().toLatin1().toStdString());
    if (gps->portOpen && rtcm->portOpen) {
        // Locked only after both ports are open, so the boxes keep showing what is in use. After a
        // failed start they stay editable for another choice.
        gpsBaud->setEnabled(false);
        gpsPort->setEnabled(false);
        rtcmBaud->setEnabled(false);
        rtcmPort->setEnabled(false);
        button->setText(tr("Stop"));
        setRtcmStatusCell(tr("ports are open, waiting for receiver data..."), QBrush(Qt::darkGreen), row, 6);
        if (channel == 0)
            emit startGeneratingRTCM1();
        else
            emit startGeneratingRTCM2();
    } else if (gps->portOpen) {
        // A start needs both ports. Closing the one that did open lets the next click try again;
        // left open, it would run into the early returns above.
        gps->CloseItsSerialPort();
        setRtcmStatusCell(tr("can't open ") + rtcmPort->currentText(), QBrush(Qt::red), row, 6);
    } else if (rtcm->portOpen) {
        rtcm->CloseItsSerialPort();
        setRtcmStatusCell(tr("can't open ") + gpsPort->currentText(), QBrush(Qt::red), row, 6);
    } else {
        setRtcmStatusCell(tr("can't open both ports"), QBrush(Qt::red), row, 6);
    }
}

// Finds the channel through sender(), so it has to run as a slot connected to a worker. A direct
// call, or any sender other than worker2, is taken as the first channel. Qt does not give a valid
// sender for a direct connection from another thread, so the slot must run in the window's thread.
void binrin::closePort()
{
    const int channel = sender() == worker2 ? 1 : 0;
    const int row = channel;
    const auto [gps, rtcm, gpsPort, gpsBaud, rtcmPort, rtcmBaud, button, worker] = rtcmChannel(channel);

    button->setText(tr("Start"));
    gps->CloseItsSerialPort();
    rtcm->CloseItsSerialPort();
    QString message;
    // The flag is read again after the close call, since the port may still be open. Its boxes
    // then stay locked, while those of a closed port are released.
    if (gps->portOpen) {
        message += tr(" can't close ") + gpsPort->currentText();
        setRtcmStatusCell(message, QBrush(Qt::darkGreen), row, 6);
    } else {
        gpsBaud->setEnabled(true);
        gpsPort->setEnabled(true);
    }
    if (rtcm->portOpen) {
        // Appends to the text from the GPS port, so if neither port closes, the cell names both.
        message += tr(" can't close ") + rtcmPort->currentText();
        setRtcmStatusCell(message, QBrush(Qt::darkGreen), row, 6);
    } else {
        rtcmBaud->setEnabled(true);
        rtcmPort->setEnabled(true);
    }
    if (!(gps->portOpen && rtcm->portOpen)) {
        statusText1 = tr("select GPS receiver port and one of the virtual paired ports");
        setRtcmStatusCell(statusText1, QBrush(Qt::darkGreen), row, 6);
    }
}

void binrin::informNoDataFromSerialPort1()
{
    setRtcmStatusDotted1(tr("no data from GPS receiver, check bluetooth or cable "), QBrush(Qt::red), 0, 6);
}

void binrin::informNoDataFromSerialPort2()
{
    setRtcmStatusDotted2(tr("no data from GPS receiver, check bluetooth or cable "), QBrush(Qt::red), 1, 6);
}

namespace {
// The running status of a channel whose output port's writes fail: it
// replaces the generating and waiting texts while they do.
QString sendingFailsText(const QComboBox* rtcmPort)
{
    return binrin::tr("can't send RTCM 3.0 messages to %1 ").arg(rtcmPort->currentText());
}
} // namespace

void binrin::informMakingAndSendingRTCM1isOk()
{
    if (worker1->sendingFails)
        setRtcmStatusDotted1(sendingFailsText(rtcmPortBox1), QBrush(Qt::red), 0, 6);
    else
        setRtcmStatusDotted1(tr("generating and sending RTCM 3.0 messages "), QBrush(Qt::darkGreen), 0, 6);
}

void binrin::informMakingAndSendingRTCM2isOk()
{
    if (worker2->sendingFails)
        setRtcmStatusDotted2(sendingFailsText(rtcmPortBox2), QBrush(Qt::red), 1, 6);
    else
        setRtcmStatusDotted2(tr("generating and sending RTCM 3.0 messages "), QBrush(Qt::darkGreen), 1, 6);
}

void binrin::informThatWaitingFor3Dfix1()
{
    if (worker1->sendingFails)
        setRtcmStatusDotted1(sendingFailsText(rtcmPortBox1), QBrush(Qt::red), 0, 6);
    else
        setRtcmStatusDotted1(tr("waiting for 3D fix "), QBrush(Qt::red), 0, 6);
}

void binrin::informThatWaitingFor3Dfix2()
{
    if (worker2->sendingFails)
        setRtcmStatusDotted2(sendingFailsText(rtcmPortBox2), QBrush(Qt::red), 1, 6);
    else
        setRtcmStatusDotted2(tr("waiting for 3D fix "), QBrush(Qt::red), 1, 6);
}
