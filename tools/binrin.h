#ifndef BINRIN_H
#define BINRIN_H

#include "QINI.h"

#include <QBrush>
#include <QColor>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QPushButton;
class QThread;
class QTimer;
class ktTextEditor;

namespace Ui {
class binrin;
}

namespace VANDREL {
class QExternalAppRunner;
class QZiduvid;
class WinSerialPort;
} // namespace VANDREL

// The tools window: convert receiver logs to RINEX, two RTCM channels between
// serial ports, the GPS assistant with the outside-program runner, and the
// service tab.
class binrin : public QWidget
{
    Q_OBJECT
public:
    binrin();
    ~binrin() override;

    // How the window asks the user for files (the toolkit's multi-file
    // dialog); replaceable so that the window can be driven without a user.
    using FileChooser = QStringList (*)(QWidget* parent, const QString& caption,
                                        const QString& folder, const QString& filter);
    static FileChooser chooseFiles;

    // The Service tab's notice after a language choice: the restart notice
    // when it was saved, else why it was not.
    static QString settingsNotSavedText(VANDREL::QINI::Save saved);

    // The locale of the interface language: month names of the assistant's
    // clocks and of its calendar.
    static QLocale interfaceLocale();

    // Status text shown when a converter could not write its RINEX files.
    static QString rinexWriteFailedText() { return tr("RINEX files not written !"); }

signals:
    void startGeneratingRTCM1();
    void startGeneratingRTCM2();
    void stopGeneratingRTCM1();
    void stopGeneratingRTCM2();
    void startFillErrContentIn();
    void satrtFillInRevisionHistory();
    void startExtProgram(QString aMSG, QStringList fNames, QString opt);

public slots:
    void loadBinFiles();
    void removeFiles();
    void convertFile();
    void changeLang();
    void startOrInitStop1();
    void startOrInitStop2();
    void closePort();
    void informNoDataFromSerialPort1();
    void informNoDataFromSerialPort2();
    void informMakingAndSendingRTCM1isOk();
    void informMakingAndSendingRTCM2isOk();
    void informThatWaitingFor3Dfix1();
    void informThatWaitingFor3Dfix2();
    void errorLogPushButtonAction();
    void uptadeLogPushButtonAction();
    void showTodayDate();
    void calculateGPSdoyWnWd();
    void tick();
    void readArgumentsForExternatProgram();
    void glorifyTrdPrtySoft();
    void updateAssistantText(QString aMSG, QColor aCLR, bool clr);
    void updateGPSssistantControls(int whichProgram);
    void updateINIfileWithCurrentTab(int ctb);

private:
    Ui::binrin* ui;
    ktTextEditor* viewer;
    QStringList rinexHeaders;
    QStringList rtkHeaders;
    QStringList langNames;
    QPushButton* startButton1;
    QPushButton* startButton2;
    QComboBox* gpsPortBox1;
    QComboBox* gpsPortBox2;
    QComboBox* rtcmPortBox1;
    QComboBox* rtcmPortBox2;
    QComboBox* gpsBaudBox1;
    QComboBox* gpsBaudBox2;
    QComboBox* rtcmBaudBox1;
    QComboBox* rtcmBaudBox2;
    QString emptyCellText;
    QString statusText1;
    QString statusText2;
    VANDREL::WinSerialPort* gps1;
    VANDREL::WinSerialPort* rtcm1;
    VANDREL::WinSerialPort* gps2;
    VANDREL::WinSerialPort* rtcm2;
    QThread* thread1;
    QThread* thread2;
    VANDREL::QZiduvid* worker1;
    VANDREL::QZiduvid* worker2;
    quint16 dots1;
    quint16 dots2;
    VANDREL::QINI ini;
    QTimer* timer;
    QStringList programs;
    QThread* thread3;
    VANDREL::QExternalAppRunner* runner;

    void setRinexStatusCell(int row, QString text, QBrush brush);
    void startOrStopChannel(int channel);
    void setRtcmStatusCell(QString text, QBrush brush, int row, int column);
    void setRtcmStatusDotted1(QString text, QBrush brush, int row, int column);
    void setRtcmStatusDotted2(QString text, QBrush brush, int row, int column);
    // A port or baud box of the RTCM table at (row, column): the value saved
    // under key first, then the built-in entries, without duplicates.
    QComboBox* filledBox(const QString& key, const QStringList& builtIn, int row, int column);

    // The ports, boxes, button and worker of RTCM channel 0 or 1.
    struct RtcmChannel {
        VANDREL::WinSerialPort* gps;
        VANDREL::WinSerialPort* rtcm;
        QComboBox* gpsPort;
        QComboBox* gpsBaud;
        QComboBox* rtcmPort;
        QComboBox* rtcmBaud;
        QPushButton* button;
        VANDREL::QZiduvid* worker;
    };
    RtcmChannel rtcmChannel(int channel) const;
};

#endif
