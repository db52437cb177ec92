#ifndef VANDREL_QZIDUVID_H
#define VANDREL_QZIDUVID_H

#include <QObject>
#include <atomic>

namespace VANDREL {

class Ziduvid;
class WinSerialPort;

// Worker of one RTCM channel: in its own thread it turns the receiver stream
// of one serial port into RTCM 3 messages on a second port, one receiver
// message per raw2rtcm call, and reports what each call saw.
class QZiduvid : public QObject
{
    Q_OBJECT
public:
    QZiduvid(WinSerialPort* gps, WinSerialPort* rtcm);
    ~QZiduvid() override;

    Ziduvid* nav;
    std::atomic<bool> running;
    WinSerialPort* GPSport;
    WinSerialPort* RTCMport;
    // True while the output port's writes fail (its line has gone or its
    // reader has stopped reading); set by the loop after every call, read by
    // the window when it shows the channel's status.
    std::atomic<bool> sendingFails{false};

    // Calls that fail this quickly in a row mean the port read fails at once
    // (adapter unplugged); the loop then reports "no data" and pauses.
    static constexpr int fastFailureMs = 20;
    static constexpr int fastFailuresBeforePause = 5;
    static constexpr int pauseMs = 1000;

signals:
    void noDataFromGPSport();
    void makingAndSendingRTMCisOk();
    void makingAndSendingRTMCstopped();
    void waitingFor3Dfix();

public slots:
    void makeAndSendRTCM();
};

} // namespace VANDREL

#endif
