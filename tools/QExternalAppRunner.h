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
    // without ".exe", looked up in the working directory, then beside this
    // program, then in the folders of PATH. A folder that holds one of the
    // batch's files, or that the settings name under "pathCrnx:" or
    // "pathRinfill:", is never looked in: a file of the program's name among
    // the user's data is no program to start. Empty when none is found.
    QString findProgram(const QString& formName, const QStringList& batchFiles = QStringList());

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

    // The line of a program's error output that tells why it failed: the
    // last line that speaks of an error, with the lines that continue it up
    // to a blank line, or else the last line that is not blank; its blanks
    // trimmed and at most maxErrorLineBytes long. Empty when the output is.
    static QString errorLine(const QByteArray& errorOutput);
    static constexpr qsizetype maxErrorLineBytes = 300;

    void runConverter(const QStringList& files);
    void runInterpolator(const QStringList& files, const QString& options);
    enum class Outcome { Succeeded, Failed, NotStarted };
    // Starts program with args in folder and waits for it; Succeeded on exit
    // code 0, NotStarted when the program could not be started at all. The
    // end of its error output is kept (bounded) and its errorLine() goes to
    // *why.
    Outcome runProgram(const QString& program, const QStringList& args, const QString& folder, QString* why);

    // Where a program was looked for, and the file found (empty when none).
    struct Lookup {
        QString program;
        QStringList tried;      // the places looked in, each with its folder
        QStringList passedOver; // folders of the batch or the settings, not looked in
    };
    Lookup lookUp(const QString& formName, const QStringList& batchFiles);

    void note(const QString& text, const QColor& colour, bool clear = false);
    void failureNote(const QString& why);
    // The failure of a run that ended with an error or left no result,
    // with the program's own reason when it gave one.
    void runFailedNote(const QString& programsReason);
    // The failures that end a batch: its program is not found (named with
    // the places it was looked for), or was found and cannot be started.
    QString programMissingText(const QString& formName, const Lookup& lookup) const;
    QString programNotStartedText(const QString& formName, const QString& program) const;
    // The end of a batch that found its program: green when at least one
    // result was written, else red.
    void batchEndNote(int written, const QString& processedText);
};

} // namespace VANDREL

#endif
