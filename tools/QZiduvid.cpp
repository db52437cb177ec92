#include "QZiduvid.h"

#include "platform/WinSerialPort.h"
#include "receivers/ziduvid/Ziduvid.h"

#include <QElapsedTimer>
#include <QThread>

namespace VANDREL {

QZiduvid::QZiduvid(WinSerialPort* gps, WinSerialPort* rtcm)
    : QObject(nullptr)
    , nav(new Ziduvid())
    , running(true)
    , GPSport(gps)
    , RTCMport(rtcm)
{
}

QZiduvid::~QZiduvid()
{
    delete nav;
}

void QZiduvid::makeAndSendRTCM()
{
    running = true;
    sendingFails = false;
    int fastFailures = 0;
    // The channel's status says "waiting for 3D fix" for as long as the last
    // position record had no 3D fix: the site records of those epochs (whose
    // messages are still sent) do not overwrite it. One notice per epoch.
    bool positionSeen = false;
    bool waitingShown = false;
    QElapsedTimer clock;
    while (running) {
        clock.start();
        const unsigned short handled = nav->raw2rtcm(GPSport, RTCMport);
        const qint64 took = clock.elapsed();
        sendingFails = RTCMport->sendingFails();
        if (nav->HbAvailable) {
            positionSeen = true;
            if (!nav->fix3D) {
                emit waitingFor3Dfix();
                waitingShown = true;
            }
        }
        if (nav->XJ01available) {
            if (!positionSeen || nav->fix3D)
                emit makingAndSendingRTMCisOk();
            else if (!waitingShown)
                emit waitingFor3Dfix();
            waitingShown = false;
        }
        if (GPSport->timeoutExpired)
            emit noDataFromGPSport();

        // A read that fails at once (a time-out takes seconds) would
        // otherwise spin here and append an error-log record per turn. A
        // failed read leaves timeoutExpired as it was, so it cannot tell.
        // Once paused, every further quick failure pauses again, until a
        // call handles a message or waits its read time-out.
        if (handled == 0 && took < fastFailureMs)
            ++fastFailures;
        else
            fastFailures = 0;
        if (fastFailures >= fastFailuresBeforePause) {
            emit noDataFromGPSport();
            for (int waited = 0; waited < pauseMs && running; waited += 50)
                QThread::msleep(50);
            fastFailures = fastFailuresBeforePause - 1;
        }
    }
    emit makingAndSendingRTMCstopped();
}

} // namespace VANDREL
