/*
 * Moves whole files between disk and memory in two layers. The byte functions do the disk work;
 * the text functions add the local 8-bit conversion and cut the data at the first zero byte, in
 * both directions.
 */
#include "QFileManipulator.h"

#include <QFile>
#include <QSaveFile>

namespace VANDREL {

bool QFileManipulator::readWholeFileBytes(const QString& path, QByteArray* bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // readAll returns whatever it got before an error, so only the error check tells a partial
    // read from a full one. *bytes is set after it and stays unchanged on failure.
    QByteArray all = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return false;
    *bytes = all;
    return true;
}

bool QFileManipulator::writeWholeFileBytes(const QByteArray& bytes, const QString& path)
{
    // QSaveFile writes "name.XXXXXX" beside the target and renames it over
    // the target on commit; a failed write leaves the target as it was.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    if (f.write(bytes) != bytes.size()) {
        // After cancelWriting, commit discards the temporary file instead of renaming it.
        f.cancelWriting();
        f.commit();
        return false;
    }
    return f.commit();
}

bool QFileManipulator::readWholeFile(std::string path, QString* text)
{
    QByteArray bytes;
    if (!readWholeFileBytes(QString::fromLocal8Bit(path.c_str()), &bytes))
        return false;
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    *text = QString::fromLocal8Bit(bytes);
    return true;
}

bool QFileManipulator::writeWholeFile(QString text, std::string path)
{
    QByteArray bytes = text.toLocal8Bit();
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return writeWholeFileBytes(bytes, QString::fromLocal8Bit(path.c_str()));
}

} // namespace VANDREL
