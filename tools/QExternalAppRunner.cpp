#include "QExternalAppRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <optional>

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

// The program's file name: the form's name without ".exe".
QString programBase(const QString& formName)
{
    QString base = formName;
    if (base.endsWith(QLatin1String(".exe")))
        base.chop(4);
    return base;
}

// How much of a program's error output is kept: its end, where the reason
// for a failure stands.
constexpr qsizetype errorOutputKept = 8192;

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

QExternalAppRunner::Lookup QExternalAppRunner::lookUp(const QString& formName, const QStringList& batchFiles)
{
    const QString base = programBase(formName);
    // Folders that hold the user's data: those of the batch's files and the
    // dialogs' start folders kept in the settings.
    QStringList data;
    for (const QString& file : batchFiles)
        data << QFileInfo(file).absolutePath();
    for (const char* key : {"pathCrnx:", "pathRinfill:"}) {
        const QString folder = ini.readKey(QString::fromLatin1(key), QString::fromLatin1(settingsFile));
        if (!folder.isEmpty())
            data << folder;
    }
    auto isData = [&](const QString& folder) {
        for (const QString& d : data)
            if (samePath(folder, d))
                return true;
        return false;
    };

    Lookup found;
    // Looks in folder unless it holds data, noting it in lookedIn; true when
    // the program is there.
    auto lookIn = [&](const QString& folder, QStringList* lookedIn) {
        if (isData(folder)) {
            if (!found.passedOver.contains(folder))
                found.passedOver << folder;
            return false;
        }
        *lookedIn << folder;
        found.program = QStandardPaths::findExecutable(base, {folder});
        return !found.program.isEmpty();
    };
    QStringList here, beside, onPath;
    if (lookIn(QDir::currentPath(), &here) || lookIn(QCoreApplication::applicationDirPath(), &beside))
        return found;
    const QStringList pathFolders = qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString& entry : pathFolders)
        if (lookIn(QDir(entry).absolutePath(), &onPath))
            return found;
    if (!here.isEmpty())
        found.tried << tr("in the working directory (%1)").arg(here.first());
    if (!beside.isEmpty())
        found.tried << tr("beside vandrel_tools (%1)").arg(beside.first());
    found.tried << (onPath.isEmpty() ? tr("on PATH (empty)")
                                     : tr("on PATH (%1)").arg(onPath.join(QDir::listSeparator())));
    return found;
}

QString QExternalAppRunner::findProgram(const QString& formName, const QStringList& batchFiles)
{
    return lookUp(formName, batchFiles).program;
}

QString QExternalAppRunner::programMissingText(const QString& formName, const Lookup& lookup) const
{
    QString text = tr("failed: the program %1 was not found. It was looked for %2.")
                       .arg(programBase(formName), lookup.tried.join(QStringLiteral(", ")));
    if (!lookup.passedOver.isEmpty())
        text += tr(" Folders of the chosen files and of the settings are not looked in: %1.")
                    .arg(lookup.passedOver.join(QStringLiteral(", ")));
    return text;
}

QString QExternalAppRunner::programNotStartedText(const QString& formName, const QString& program) const
{
    return tr("failed: the program %1 (%2) could not be started.").arg(programBase(formName), program);
}

QString QExternalAppRunner::errorLine(const QByteArray& errorOutput)
{
    QList<QByteArray> lines = errorOutput.split('\n');
    for (QByteArray& line : lines)
        line = line.trimmed();
    qsizetype first = -1;
    for (qsizetype i = lines.size() - 1; i >= 0 && first < 0; --i)
        if (lines[i].toLower().contains("error"))
            first = i;
    QByteArray text;
    if (first >= 0) {
        // The error line and the lines that continue its message.
        for (qsizetype i = first; i < lines.size() && !lines[i].isEmpty(); ++i)
            text += (text.isEmpty() ? "" : " ") + lines[i];
    } else {
        for (qsizetype i = lines.size() - 1; i >= 0 && text.isEmpty(); --i)
            text = lines[i];
    }
    if (text.size() > maxErrorLineBytes) {
        // Cut before a UTF-8 continuation byte, never inside a character.
        qsizetype cut = maxErrorLineBytes;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.truncate(cut);
    }
    return QString::fromLocal8Bit(text).trimmed();
}

void QExternalAppRunner::runFailedNote(const QString& programsReason)
{
    if (programsReason.isEmpty())
        failureNote(tr("failed: the program ended with an error or wrote no result"));
    else
        failureNote(tr("failed: the program ended with an error or wrote no result: %1").arg(programsReason));
}

void QExternalAppRunner::batchEndNote(int written, const QString& processedText)
{
    if (written > 0)
        note(processedText, QColor(Qt::darkGreen));
    else
        note(tr("\nNo file was processed"), QColor(Qt::red));
}

QExternalAppRunner::Outcome QExternalAppRunner::runProgram(const QString& program, const QStringList& args,
                                                           const QString& folder, QString* why)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setWorkingDirectory(folder);
    // The console output is not read; the error output is, for the reason
    // of a failure, of which only its end is kept.
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    if (!p.waitForStarted(-1))
        return Outcome::NotStarted;
    QByteArray errors;
    auto keep = [&] {
        errors += p.readAllStandardError();
        if (errors.size() > errorOutputKept)
            errors.remove(0, errors.size() - errorOutputKept);
    };
    // Waiting reads the output into the process's buffer; it is cut down to
    // its end a few times a second.
    while (p.state() != QProcess::NotRunning && !p.waitForFinished(250))
        keep();
    keep();
    *why = errorLine(errors);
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
    QString stop;
    int written = 0;
    std::optional<Lookup> lookup;
    for (const QString& source : files) {
        QByteArray data;
        if (!QFileManipulator::readWholeFileBytes(source, &data))
            continue;
        const QString name = fileNameOf(source);
        note(tr("\nProcessing file ") + name + QStringLiteral(" ... "), green);
        const QString result = observationName(source);
        if (samePath(result, source)) {
            failureNote(tr("failed: the result would overwrite the source file"));
            continue;
        }
        // The program is looked up once a batch, when the first file needs it.
        if (!lookup)
            lookup = lookUp(QStringLiteral("crx2rnx.exe"), files);
        const Lookup& found = *lookup;
        if (found.program.isEmpty()) {
            stop = programMissingText(QStringLiteral("crx2rnx.exe"), found);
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
        QString why;
        if (runProgram(found.program, {name, QStringLiteral("-f")}, work.path(), &why) == Outcome::NotStarted) {
            stop = programNotStartedText(QStringLiteral("crx2rnx.exe"), found.program);
            break;
        }
        QByteArray output;
        const QString outName = observationName(name);
        if (outName == name || !QFileManipulator::readWholeFileBytes(work.filePath(outName), &output)) {
            runFailedNote(why);
            continue;
        }
        if (!QFileManipulator::writeWholeFileBytes(output, result)) {
            failureNote(tr("failed: the result file could not be written"));
            continue;
        }
        ++written;
        note(tr(" done"), green);
    }
    if (!stop.isEmpty()) {
        failureNote(stop);
    } else if (!files.isEmpty()) {
        batchEndNote(written, tr("\nFiles processed, results are in the same folder"));
        ini.writeKey(QStringLiteral("pathCrnx:"), folderOf(files.first()), QString::fromLatin1(settingsFile));
    }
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
    QString stop;  // the program cannot be started: the batch ends
    int written = 0;
    std::optional<Lookup> lookup;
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
        if (wanted > rate) {
            note(tr("error: interpolation interval bigger than rinex sample rate"), QColor(Qt::red));
            continue;
        }

        // rinfill does not know the receiver clock offset record: cut it out
        // and put it back into the result.
        QByteArray clockLine;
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
        const QString result = besideSource + options + QLatin1Char('_') + name;
        if (samePath(result, source)) {
            failureNote(tr("failed: the result would overwrite the source file"));
            continue;
        }
        // The program is looked up once a batch, when the first file needs it.
        if (!lookup)
            lookup = lookUp(QStringLiteral("rinfill.exe"), files);
        const Lookup& found = *lookup;
        if (found.program.isEmpty()) {
            stop = programMissingText(QStringLiteral("rinfill.exe"), found);
            break;
        }
        if (!work.isValid()) {
            failureNote(tr("failed: the program could not be started"));
            continue;
        }
        QFile::remove(output);
        if (!QFileManipulator::writeWholeFileBytes(t, input))
            continue; // tempRin.txt not written: refused silently
        QString why;
        const Outcome run = runProgram(found.program,
                                       {QStringLiteral("-i"), QString::fromLatin1(interpolatorInput),
                                        QStringLiteral("-o"), QString::fromLatin1(interpolatorOutput),
                                        QStringLiteral("-n"), options},
                                       work.path(), &why);
        if (run == Outcome::NotStarted) {
            stop = programNotStartedText(QStringLiteral("rinfill.exe"), found.program);
            break;
        }
        QByteArray interpolated;
        if (run != Outcome::Succeeded || !QFileManipulator::readWholeFileBytes(output, &interpolated)) {
            runFailedNote(why);
            continue;
        }
        if (!clockLine.isEmpty()) {
            if (!clockLine.endsWith('\n'))
                clockLine += interpolated.contains("\r\n") ? "\r\n" : "\n";
            forEachHeaderLine(interpolated, [&](const HeaderLine& line, const QByteArray& label) {
                if (label != "REC # / TYPE / VERS")
                    return true;
                interpolated.insert(line.next, clockLine);
                return false;
            });
        }
        if (!QFileManipulator::writeWholeFileBytes(interpolated, result)) {
            failureNote(tr("failed: the result file could not be written"));
            continue;
        }
        ++written;
        note(tr(" done"), green);
    }
    if (!stop.isEmpty()) {
        failureNote(stop);
    } else if (!files.isEmpty()) {
        batchEndNote(written, tr("\n\nFiles processed, results are in the same folder,")
                                  + tr(" new interpolated rinex files begin with interpolation intevals"));
        ini.writeKey(QStringLiteral("pathRinfill:"), folderOf(files.first()), QString::fromLatin1(settingsFile));
    }
    emit signalEndOfAprogram(2);
}

} // namespace VANDREL
