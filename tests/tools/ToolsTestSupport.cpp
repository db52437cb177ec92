#include "ToolsTestSupport.h"

#include <QFile>
#include <QTest>

namespace toolstest {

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

void writeScript(const QString& path, const QByteArray& body)
{
    writeBytes(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

ScopedWorkDir::ScopedWorkDir()
    : previous(QDir::currentPath())
{
    QDir::setCurrent(dir.path());
}

ScopedWorkDir::~ScopedWorkDir()
{
    QDir::setCurrent(previous);
}

} // namespace toolstest
