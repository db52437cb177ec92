#pragma once
// Helpers shared by the tools window's tests.
#include <QByteArray>
#include <QDir>
#include <QFile>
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
void writeScript(const QString& path, const QByteArray& body, const QByteArray& interpreterLine = "#!/bin/sh\n");
// True with VAND_REQUIRE_DATA=1 in the environment (as .ci/run sets it): a
// missing shared sample then fails a test instead of skipping it.
bool dataRequired();

// Sets an environment variable for its lifetime and then restores it.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name;
    bool had;
    QByteArray old;
};

// PATH with folder before its present folders.
QByteArray pathWithFirst(const QString& folder);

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

// Skips the current test when a shared sample is absent, or fails it when
// the data are required.
#define VAND_QREQUIRE_DATA(path)                                                           \
    do {                                                                                   \
        if (!QFile::exists(path)) {                                                        \
            if (toolstest::dataRequired())                                                 \
                QFAIL(qPrintable("shared sample data absent (VAND_REQUIRE_DATA=1): " + (path))); \
            QSKIP(qPrintable("shared sample data absent: " + (path)));                    \
        }                                                                                  \
    } while (0)

namespace toolstest {

// Makes a file unwritable for this process while it lives: without write
// permission for an ordinary user; for root, which permissions do not stop,
// with the file system's immutable flag. ok is false where neither works.
class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(const QString& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    bool ok = false;

private:
    QString path_;
    bool immutable_ = false;
};

} // namespace toolstest
