#ifndef VANDREL_QEXTERNALAPPRUNNER_H
#define VANDREL_QEXTERNALAPPRUNNER_H

#include "QINI.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>

namespace VANDREL {

// Runs the Compact RINEX converter crx2rnx or the interpolator rinfill over a
// batch of files, in its own thread. Each program runs in a private temporary
// folder, so no file of the user's working directory is written or removed;
// each result is written beside its source, completely or not at all.
class QExternalAppRunner : public QObject
{
    Q_OBJECT
public:
    QExternalAppRunner();
    ~QExternalAppRunner() override = default;

    // The program file to start for "crx2rnx.exe" or "rinfill.exe": the name
    // without ".exe", looked up in the folder given by the settings key, then
    // in the working directory, then beside this program, then on PATH.
    // Empty when none is found.
    QString findProgram(const QString& formName, const QString& settingsKey);

    // The sampling interval of a RINEX observation header: the number in
    // columns 1-60 of the header line labelled INTERVAL (columns 61-80).
    // False when the header has no such line or its number does not read as
    // a finite decimal number.
    static bool headerInterval(const QByteArray& text, double* interval);

signals:
    void textForAssistantText(QString amessage, QColor acollor, bool clear);
    void signalEndOfAprogram(int process);

public slots:
    void startAprogram(QString amessage, QStringList filesForAssistant, QString options);

private:
    QINI ini;

    void runConverter(const QStringList& files);
    void runInterpolator(const QStringList& files, const QString& options);
    enum class Outcome { Succeeded, Failed, NotStarted };
    // Starts program with args in folder and waits for it; Succeeded on exit
    // code 0, NotStarted when the program could not be started at all.
    Outcome runProgram(const QString& program, const QStringList& args, const QString& folder);
    void note(const QString& text, const QColor& colour, bool clear = false);
    void failureNote(const QString& why);
    // The failure that ends a batch whose program cannot be started: it names
    // the program and the places it is looked for, the settings folder first.
    void programMissingNote(const QString& formName, const QString& settingsKey);
};

} // namespace VANDREL

#endif
