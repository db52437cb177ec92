/*
 * Sleeps ten milliseconds and returns 0, so a loop around it does not spin.
 */
#include "Ziduvid.h"
#include <QThread>
namespace VANDREL {
unsigned short Ziduvid::raw2rtcm(WinSerialPort*, WinSerialPort*)
{
    QThread::msleep(10);
    return 0;
}
}
