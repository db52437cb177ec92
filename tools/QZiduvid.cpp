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
    int fastFailures = 0;
    QElapsedTimer clock;
    while (running) {
        clock.start();
        const unsigned short handled = nav->raw2rtcm(GPSport, RTCMport);
        const qint64 took = clock.elapsed();
        if (nav->XJ01available)
            emit makingAndSendingRTMCisOk();
        if (nav->HbAvailable && !nav->fix3D)
            emit waitingFor3Dfix();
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
