#ifndef VANDREL_QINI_H
#define VANDREL_QINI_H

#include "QFileManipulator.h"

#include <QObject>
#include <QString>

namespace VANDREL {

// Settings store of "vandrel_tools.ini": lines of "key:" directly followed by
// the value up to the next CR or LF. A key that is not in the file is never
// added. Every store of the process shares one lock, held for each whole read
// and each whole read-modify-write.
class QINI : public QObject
{
    Q_OBJECT
public:
    QINI();
    ~QINI() override = default;

    // The value of key (given with its colon), or an empty text.
    QString readKey(QString key, QString fileName);
    // What became of a writeKey.
    enum class Save {
        Saved,
        FileMissing,  // no settings file: nothing is created
        Unreadable,   // the file exists but cannot be read (or is too long)
        NotWritable,  // the file could not be rewritten: it stays as it was
        KeyMissing,   // the key is not in the file: it is not added
        Refused,      // a key or value that would break the line structure
    };
    // Replaces the value of key where it already is in the file. Only the
    // value's bytes change; every other byte stays as it was. A value holding
    // a CR or LF is refused, as it would break the line structure.
    Save writeKey(QString key, QString newValue, QString fileName);

    // Largest settings file the store works on (its positions are 16-bit).
    static constexpr qsizetype maxFileSize = 32767;

private:
    QFileManipulator manipulator;
    QString lineEnd;
    qint16 keyPos = -1;
    qint16 valueEnd = -1;
    QString value;

    // Locates key in bytes; fills keyPos, valueEnd and value. False when absent.
    bool locate(const QByteArray& bytes, const QByteArray& key);
};

} // namespace VANDREL

#endif
