#pragma once
// Helpers shared by the tools window's tests.
#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace toolstest {

QByteArray readBytes(const QString& path);
void writeBytes(const QString& path, const QByteArray& bytes);
// Folder of the window's sources (shipped settings file, translations).
QString toolsSourceDir();
// Folder holding the compiled translations (.qm).
QString translationsDir();
// Writes an executable shell script.
void writeScript(const QString& path, const QByteArray& body);

// Makes a fresh temporary folder the working directory for its lifetime.
class ScopedWorkDir
{
public:
    ScopedWorkDir();
    ~ScopedWorkDir();
    QString path() const { return dir.path(); }
    QString file(const QString& name) const { return dir.filePath(name); }
    bool valid() const { return dir.isValid(); }

private:
    QTemporaryDir dir;
    QString previous;
};

} // namespace toolstest
