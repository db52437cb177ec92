/*
 * Runs the external programs crx2rnx and rinfill over a list of files and reports progress as
 * coloured text through a signal. startAprogram picks the batch from the message text. For each
 * file a batch reads the source, looks up the program, runs it in a temporary folder and writes
 * the result beside the source. A problem with one file skips to the next, while a program that
 * cannot be started ends the batch. The calls block until the programs finish, and both batches
 * end with signalEndOfAprogram.
 */
#include "QExternalAppRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>

namespace VANDREL {

namespace {

const char* const settingsFile = "vandrel_tools.ini";
const char* const interpolatorInput = "tempRin.txt";
const char* const interpolatorOutput = "intTempRin.txt";

// Without a slash lastIndexOf gives -1, so the cut starts at 0 and the whole name is returned:
// "/d/a.14o" gives "a.14o", and "a.14o" gives itself.
QString fileNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Returns the part before the last slash: "/d/a.14o" gives "/d". A bare name gives an empty
// string, and so does a file directly under "/", so a caller that must tell these two apart has to
// look for the slash itself.
QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

// A name with its last character replaced by "o" (site0010.14d -> site0010.14o).
QString observationName(const QString& name)
{
    return name.isEmpty() ? name : name.left(name.size() - 1) + QLatin1Char('o');
}

bool samePath(const QString& a, const QString& b)
{
    // The canonical path follows symbolic links but is empty for a missing file, so two missing
    // files would compare equal. It is therefore used when both exist; otherwise the absolute
    // paths are compared as text, with "." and ".." resolved.
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

// One header record of a RINEX 2 file: its line (without line end), where it
// starts and where the next line starts.
struct HeaderLine {
    QByteArray text;
    qsizetype begin;
    qsizetype next;
};

// Walks the header lines up to and including END OF HEADER.
template <typename F>
void forEachHeaderLine(const QByteArray& t, F&& f)
{
    qsizetype pos = 0;
    while (pos < t.size()) {
        // A last line without a line feed still counts: both its end and the start of the next
        // line become the size of the text, which ends the loop.
        qsizetype lf = t.indexOf('\n', pos);
        const qsizetype next = lf < 0 ? t.size() : lf + 1;
        qsizetype end = lf < 0 ? t.size() : lf;
        // The check against pos keeps an empty line from looking at the byte before its own start.
        if (end > pos && t[end - 1] == '\r')
            --end;
        // begin and next include the line end while text does not: for "AB\r\n" at offset 0 they
        // are 0 and 4, with text "AB". Removing or inserting at these offsets thus handles whole
        // lines.
        HeaderLine line{t.mid(pos, end - pos), pos, next};
        // The label occupies columns 61-80.
        const QByteArray label = line.text.mid(60).trimmed();
        // The callback returns false to stop. It runs before the label test, so it sees the END OF
        // HEADER line too. A callback that changes the walked text must return false, because pos
        // and the offsets no longer fit afterwards.
        if (!f(line, label) || label == "END OF HEADER")
            return;
        pos = next;
    }
}

} // namespace

QExternalAppRunner::QExternalAppRunner() = default;

void QExternalAppRunner::note(const QString& text, const QColor& colour, bool clear)
{
    emit textForAssistantText(text, colour, clear);
}

void QExternalAppRunner::failureNote(const QString& why)
{
    note(QStringLiteral(" ") + why, QColor(Qt::red));
}

// Returns true when an INTERVAL line holds a finite number in its first 60 columns: a field of
// "30.000" sets *interval to 30. Otherwise *interval is left as it was.
bool QExternalAppRunner::headerInterval(const QByteArray& text, double* interval)
{
    bool found = false;
    forEachHeaderLine(text, [&](const HeaderLine& line, const QByteArray& label) {
        if (label != "INTERVAL")
            return true;
        bool ok = false;
        // QByteArray::toDouble reads in the C locale whatever the process locale.
        const double v = line.text.left(60).trimmed().toDouble(&ok);
        if (ok && std::isfinite(v)) {
            *interval = v;
            found = true;
        }
        // The first INTERVAL line decides, even when its number cannot be read; a second one is
        // not tried.
        return false;
    });
    return found;
}

// Drops ".exe", so "crx2rnx.exe" is looked for as "crx2rnx", and takes the first executable file
// in the configured folder, the working directory and the application's folder, then on PATH. An
// empty result means not found, which the callers treat as the end of the batch.
QString QExternalAppRunner::findProgram(const QString& formName, const QString& settingsKey)
{
    QString base = formName;
    if (base.endsWith(QLatin1String(".exe")))
        base.chop(4);
    QStringList folders;
    const QString configured = ini.readKey(settingsKey, QString::fromLatin1(settingsFile));
    if (!configured.isEmpty())
        folders << configured;
    folders << QDir::currentPath() << QCoreApplication::applicationDirPath();
    for (const QString& folder : folders) {
        const QFileInfo fi(QDir(folder).filePath(base));
        // The path is made absolute because the program is later started with a temporary folder
        // as its working directory.
        if (fi.isFile() && fi.isExecutable())
            return fi.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(base);
}

void QExternalAppRunner::programMissingNote(const QString& formName, const QString& settingsKey)
{
    QString base = formName;
    if (base.endsWith(QLatin1String(".exe")))
        base.chop(4);
    QString folder = ini.readKey(settingsKey, QString::fromLatin1(settingsFile));
    if (folder.isEmpty())
        folder = tr("(not set)");
    // The four-argument arg() fills the places in one pass, so a folder name that itself contains
    // something like "%1" is not expanded again.
    failureNote(tr("failed: the program %1 could not be started. It is looked for in the folder under %2 "
                   "in %3 (%4), then in the working directory, beside vandrel_tools and on PATH.")
                    .arg(base, settingsKey, QString::fromLatin1(settingsFile), folder));
}

// Blocks without a time limit until the program ends. NotStarted is kept apart from Failed because
// it ends the whole batch; a crash or a non-zero exit code is Failed and concerns one file.
QExternalAppRunner::Outcome QExternalAppRunner::runProgram(const QString& program, const QStringList& args,
                                                           const QString& folder)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setWorkingDirectory(folder);
    // The programs' console messages are not read; they must not fill a pipe.
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    // A program that asks a question on its standard input gets end of file at once instead of
    // waiting, which matters as the wait below has no limit.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    if (!p.waitForStarted(-1))
        return Outcome::NotStarted;
    p.waitForFinished(-1);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? Outcome::Succeeded : Outcome::Failed;
}

// The message is searched for the program names, so it may hold other text around them. If it
// names neither, nothing runs and no end signal is sent. The options reach the interpolator alone.
void QExternalAppRunner::startAprogram(QString amessage, QStringList filesForAssistant,
                                       QString options)
{
    if (amessage.contains(QLatin1String("crx2rnx.exe")))
        runConverter(filesForAssistant);
    if (amessage.contains(QLatin1String("rinfill.exe")))
        runInterpolator(filesForAssistant, options);
}

void QExternalAppRunner::runConverter(const QStringList& files)
{
    const QColor green(Qt::darkGreen);
    note(tr("Number of files selected for processig: ") + QString::number(files.size()), green, true);
    // A program that cannot be started ends the batch with that failure: the
    // other files would fail the same way, and nothing was processed.
    bool missing = false;
    for (const QString& source : files) {
        QByteArray data;
        if (!QFileManipulator::readWholeFileBytes(source, &data))
            continue;
        const QString name = fileNameOf(source);
        note(tr("\nProcessing file ") + name + QStringLiteral(" ... "), green);
        const QString result = observationName(source);
        // A source already ending in "o", such as site0010.14o, would be its own result. This is
        // refused before the program is even looked for.
        if (samePath(result, source)) {
            failureNote(tr("failed: the result would overwrite the source file"));
            continue;
        }
        const QString program = findProgram(QStringLiteral("crx2rnx.exe"), QStringLiteral("pathCrnx:"));
        if (program.isEmpty()) {
            missing = true;
            break;
        }
        // The converter reads its copy and writes its output in a folder of
        // this run alone, so an output found there is this run's output.
        QTemporaryDir work;
        if (!work.isValid()) {
            failureNote(tr("failed: the program could not be started"));
            continue;
        }
        if (!QFileManipulator::writeWholeFileBytes(data, work.filePath(name))) {
            failureNote(tr("failed: the program ended with an error or wrote no result"));
            continue;
        }
        // The exit status is not judged here beyond NotStarted; whether the conversion worked is
        // decided by the output file read back below.
        if (runProgram(program, {name, QStringLiteral("-f")}, work.path()) == Outcome::NotStarted) {
            missing = true;
            break;
        }
        QByteArray output;
        const QString outName = observationName(name);
        // With equal names the input copy written above would be read back as if it were the
        // converter's output.
        if (outName == name || !QFileManipulator::readWholeFileBytes(work.filePath(outName), &output)) {
            failureNote(tr("failed: the program ended with an error or wrote no result"));
            continue;
        }
        if (!QFileManipulator::writeWholeFileBytes(output, result)) {
            failureNote(tr("failed: the result file could not be written"));
            continue;
        }
        note(tr(" done"), green);
    }
    if (missing) {
        programMissingNote(QStringLiteral("crx2rnx.exe"), QStringLiteral("pathCrnx:"));
    } else if (!files.isEmpty()) {
        note(tr("\nFiles processed, results are in the same folder"), green);
        ini.writeKey(QStringLiteral("pathCrnx:"), folderOf(files.first()), QString::fromLatin1(settingsFile));
    }
    // Reached however the batch went, since no path returns early: with an empty list, after
    // failures and when the program is missing. The interpolator's batch sends 2 instead of 1.
    emit signalEndOfAprogram(1);
}

void QExternalAppRunner::runInterpolator(const QStringList& files, const QString& options)
{
    const QColor green(Qt::darkGreen);
    note(tr("Number of files selected for processig: ") + QString::number(files.size()), green, true);
    if (!files.isEmpty())
        note(tr("\nWait.. ! it may take a few minutes to interpolate a 24h file"), green);
    // "tempRin.txt" and "intTempRin.txt" live in a folder of this batch alone
    // and go with it at its end.
    QTemporaryDir work;
    bool missing = false;  // the program cannot be started: the batch ends
    const QString input = work.filePath(QString::fromLatin1(interpolatorInput));
    const QString output = work.filePath(QString::fromLatin1(interpolatorOutput));
    for (const QString& source : files) {
        QByteArray t;
        if (!QFileManipulator::readWholeFileBytes(source, &t))
            continue;
        const QString name = fileNameOf(source);
        note(tr("\nProcessing file ") + name + QStringLiteral(" ... "), green);

        double sampling = 0.0;
        if (!headerInterval(t, &sampling))
            continue; // no INTERVAL header line: refused without a further message
        // The whole seconds of the sampling interval, compared as a real
        // number: a header value beyond any integer converts to none.
        const double rate = std::trunc(sampling);
        const int wanted = options.toInt();
        // With a header interval of 30.000, a wanted 30 or 5 passes and 60 is refused. An interval
        // of 0.5 truncates to 0, so a wanted 1 is refused as well.
        if (wanted > rate) {
            note(tr("error: interpolation interval bigger than rinex sample rate"), QColor(Qt::red));
            continue;
        }

        // rinfill does not know the receiver clock offset record: cut it out
        // and put it back into the result.
        QByteArray clockLine;
        // Each pass removes one record and walks the header again from the start, because the
        // removal shifts the offsets behind it. The loop ends when a pass finds none; of several
        // records the first is kept for the result.
        for (;;) {
            qsizetype cut = -1, cutEnd = -1;
            forEachHeaderLine(t, [&](const HeaderLine& line, const QByteArray& label) {
                if (label != "RCV CLOCK OFFS APPL")
                    return true;
                cut = line.begin;
                cutEnd = line.next;
                return false;
            });
            if (cut < 0)
                break;
            if (clockLine.isEmpty())
                clockLine = t.mid(cut, cutEnd - cut);
            t.remove(cut, cutEnd - cut);
        }

        // Beside the source; a source named without a folder lies in the
        // working directory.
        const QString besideSource = source.contains(QLatin1Char('/')) ? folderOf(source) + QLatin1Char('/') : QString();
        // With options "5", the source "/d/site0010.14o" gives "/d/5_site0010.14o".
        const QString result = besideSource + options + QLatin1Char('_') + name;
        // A plain number as prefix already makes the names differ; what this still catches is an
        // existing result path that is a symbolic link to the source.
        if (samePath(result, source)) {
            failureNote(tr("failed: the result would overwrite the source file"));
            continue;
        }
        const QString program = findProgram(QStringLiteral("rinfill.exe"), QStringLiteral("pathRinfill:"));
        if (program.isEmpty()) {
            missing = true;
            break;
        }
        if (!work.isValid()) {
            failureNote(tr("failed: the program could not be started"));
            continue;
        }
        // The output of the previous file may still lie here. Left in place, it could be taken for
        // this file's result if the program ended normally without writing anything.
        QFile::remove(output);
        if (!QFileManipulator::writeWholeFileBytes(t, input))
            continue; // tempRin.txt not written: refused silently
        const Outcome run = runProgram(program,
                                       {QStringLiteral("-i"), QString::fromLatin1(interpolatorInput),
                                        QStringLiteral("-o"), QString::fromLatin1(interpolatorOutput),
                                        QStringLiteral("-n"), options},
                                       work.path());
        if (run == Outcome::NotStarted) {
            missing = true;
            break;
        }
        QByteArray interpolated;
        // Both are required here: a normal end with exit code 0 and an output file that can be
        // read.
        if (run != Outcome::Succeeded || !QFileManipulator::readWholeFileBytes(output, &interpolated)) {
            failureNote(tr("failed: the program ended with an error or wrote no result"));
            continue;
        }
        if (!clockLine.isEmpty()) {
            // The record lacks a line end if it was the last line of the source. It then gets the
            // kind the result uses, so that it does not run into the line that follows it.
            if (!clockLine.endsWith('\n'))
                clockLine += interpolated.contains("\r\n") ? "\r\n" : "\n";
            forEachHeaderLine(interpolated, [&](const HeaderLine& line, const QByteArray& label) {
                if (label != "REC # / TYPE / VERS")
                    return true;
                // The insertion changes the very text being walked, so the callback has to stop
                // the walk right after it.
                interpolated.insert(line.next, clockLine);
                return false;
            });
        }
        if (!QFileManipulator::writeWholeFileBytes(interpolated, result)) {
            failureNote(tr("failed: the result file could not be written"));
            continue;
        }
        note(tr(" done"), green);
    }
    if (missing) {
        programMissingNote(QStringLiteral("rinfill.exe"), QStringLiteral("pathRinfill:"));
    } else if (!files.isEmpty()) {
        note(tr("\n\nFiles processed, results are in the same folder,")
                 + tr(" new interpolated rinex files begin with interpolation intevals"),
             green);
        ini.writeKey(QStringLiteral("pathRinfill:"), folderOf(files.first()), QString::fromLatin1(settingsFile));
    }
    emit signalEndOfAprogram(2);
}

} // namespace VANDREL
