#include "QINI.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

namespace VANDREL {

namespace {
// One lock for every settings store of the process: the GUI thread and the
// runner's thread both rewrite the file.
QMutex& settingsLock()
{
    static QMutex lock;
    return lock;
}

// Reads the whole file into bytes; *text is the part before the first zero
// byte, where keys are looked up (the text ends there, as for every
// whole-file read). A rewrite keeps what follows it.
bool readSettings(const QString& fileName, QByteArray* bytes, QByteArray* text)
{
    if (!QFileManipulator::readWholeFileBytes(fileName, bytes))
        return false;
    const qsizetype zero = bytes->indexOf('\0');
    *text = zero >= 0 ? bytes->left(zero) : *bytes;
    return text->size() <= QINI::maxFileSize;
}
} // namespace

QINI::QINI()
    : lineEnd(QStringLiteral("[\\n\\r]"))
{
}

bool QINI::locate(const QByteArray& bytes, const QByteArray& key)
{
    keyPos = -1;
    valueEnd = -1;
    const qsizetype k = bytes.indexOf(key);
    if (key.isEmpty() || k < 0)
        return false;
    keyPos = static_cast<qint16>(k);
    const qsizetype start = k + key.size();
    qsizetype end = -1;
    for (qsizetype i = k; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' || bytes[i] == '\r') {
            end = i;
            break;
        }
    }
    // A key that itself spans a line end cannot match here; end >= start holds
    // because keys carry no CR or LF.
    valueEnd = static_cast<qint16>(end);
    const qsizetype stop = end < 0 ? bytes.size() : end;
    value = QString::fromLocal8Bit(bytes.mid(start, stop - start));
    return true;
}

QString QINI::readKey(QString key, QString fileName)
{
    QMutexLocker guard(&settingsLock());
    value.clear();
    QByteArray bytes, text;
    if (!readSettings(fileName, &bytes, &text))
        return value;
    locate(text, key.toLocal8Bit());
    return value;
}

QINI::Save QINI::writeKey(QString key, QString newValue, QString fileName)
{
    QMutexLocker guard(&settingsLock());
    value.clear();
    const QRegularExpression lineEndRe(lineEnd);
    if (newValue.contains(lineEndRe) || key.contains(lineEndRe))
        return Save::Refused;
    QByteArray bytes, text;
    if (!readSettings(fileName, &bytes, &text))
        return QFileInfo::exists(fileName) ? Save::Unreadable : Save::FileMissing;
    const QByteArray k = key.toLocal8Bit();
    if (!locate(text, k))
        return Save::KeyMissing;
    const qsizetype start = keyPos + k.size();
    const qsizetype stop = valueEnd < 0 ? text.size() : valueEnd;
    const QByteArray newBytes = newValue.toLocal8Bit();
    if (newBytes.contains('\0'))
        return Save::Refused;
    if (text.size() - (stop - start) + newBytes.size() > maxFileSize)
        return Save::Refused;
    bytes.replace(start, stop - start, newBytes);
    return QFileManipulator::writeWholeFileBytes(bytes, fileName) ? Save::Saved : Save::NotWritable;
}

} // namespace VANDREL
