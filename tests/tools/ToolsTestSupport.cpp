/*
 * Gives the tools window's tests whole-file access, folder paths fixed at build time, and guards
 * that undo what they change. Each guard acts in its constructor and restores in its destructor:
 * an environment variable, the working directory, or the write protection of one file. The write
 * protection goes through permissions for an ordinary user and through an ioctl on the file's
 * flags for root.
 */
#include "ToolsTestSupport.h"

#include <QFile>
#include <QTest>

namespace toolstest {

// A file that cannot be opened reads as an empty array, just like an empty file.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

bool dataRequired()
{
    return qgetenv("VAND_REQUIRE_DATA") == "1";
}

QString toolsSourceDir()
{
    return QStringLiteral(VAND_TOOLS_SOURCE_DIR);
}

QString translationsDir()
{
    return QStringLiteral(VAND_TOOLS_QM_DIR);
}

void writeScript(const QString& path, const QByteArray& body, const QByteArray& interpreterLine)
{
    writeBytes(path, interpreterLine + body);
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

ScopedEnv::ScopedEnv(const char* name, const QByteArray& value)
    : name(name), had(qEnvironmentVariableIsSet(name)), old(qgetenv(name))
{
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    // had tells an unset variable from one set to an empty value; old is empty in both cases.
    if (had)
        qputenv(name, old);
    else
        qunsetenv(name);
}

QByteArray pathWithFirst(const QString& folder)
{
    return QFile::encodeName(folder) + QDir::listSeparator().toLatin1() + qgetenv("PATH");
}

ScopedWorkDir::ScopedWorkDir()
    : previous(QDir::currentPath())
{
    QDir::setCurrent(dir.path());
}

ScopedWorkDir::~ScopedWorkDir()
{
    // This runs before the member dir is destroyed, so the process has left the temporary folder
    // when it is removed.
    QDir::setCurrent(previous);
}

} // namespace toolstest

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace toolstest {

namespace {
bool setImmutable(const QString& path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // Changing one bit of the flags just read keeps the file's other attributes.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}
} // namespace

ReadOnlyFile::ReadOnlyFile(const QString& path)
    : path_(path)
{
    if (::geteuid() != 0) {
        ok = QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        return;
    }
    immutable_ = setImmutable(path, true);
    ok = immutable_;
}

ReadOnlyFile::~ReadOnlyFile()
{
    // An immutable file cannot be deleted, so the guard must end before its folder is removed.
    if (immutable_)
        setImmutable(path_, false);
    else
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

} // namespace toolstest
