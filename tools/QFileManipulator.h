#ifndef VANDREL_QFILEMANIPULATOR_H
#define VANDREL_QFILEMANIPULATOR_H

#include <QByteArray>
#include <QObject>
#include <QString>
#include <string>

namespace VANDREL {

// Whole-file text reader and writer of the tools window. Texts are local
// 8-bit; a rewrite goes to a temporary file in the same folder that is then
// renamed over the target, so a crash mid-write leaves the old file.
class QFileManipulator : public QObject
{
    Q_OBJECT
public:
    QFileManipulator() = default;
    ~QFileManipulator() override = default;

    // Reads the whole file; the text ends at the first zero byte.
    // False (and *text unchanged) when the file cannot be opened.
    bool readWholeFile(std::string path, QString* text);
    // Writes text over the file (created when absent). False when it cannot be written.
    bool writeWholeFile(QString text, std::string path);

    // The same two operations on raw bytes: nothing is decoded or re-encoded,
    // so files pass through unchanged.
    static bool readWholeFileBytes(const QString& path, QByteArray* bytes);
    static bool writeWholeFileBytes(const QByteArray& bytes, const QString& path);
};

} // namespace VANDREL

#endif
