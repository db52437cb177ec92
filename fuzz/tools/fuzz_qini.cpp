// The window's settings store (QINI) over one settings file. The input is a
// key line, a value line and then the file: every key of the file and the
// given one are read, the given one is written with the value. A rewrite
// replaces only the value's bytes of the key's first occurrence (the bytes
// before it and from its line end on stay as they were) and reads back as
// written; a refused write leaves the file byte for byte as it was.
#include "QINI.h"

#include "FuzzTempDir.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

[[noreturn]] void bad(const char* why, const QByteArray& key, const QByteArray& value)
{
    std::fprintf(stderr, "settings store: %s (key \"%s\", value \"%s\")\n", why, key.constData(),
                 value.constData());
    std::abort();
}

// The next line of the input, without its LF.
QByteArray takeLine(QByteArray& rest)
{
    const qsizetype lf = rest.indexOf('\n');
    const QByteArray line = lf < 0 ? rest : rest.left(lf);
    rest = lf < 0 ? QByteArray() : rest.mid(lf + 1);
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray rest(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray key = takeLine(rest);
    const QByteArray value = takeLine(rest);
    const QByteArray before = rest;
    const QString path = QString::fromStdString((fuzzTempDir() / "vandrel_tools.ini").string());
    writeFuzzFile(fuzzTempDir() / "vandrel_tools.ini", before.constData(), static_cast<std::size_t>(before.size()));

    VANDREL::QINI ini;
    for (const QByteArray& line : before.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            (void)ini.readKey(QString::fromLocal8Bit(line.left(colon + 1)), path);
    }
    const QString k = QString::fromLocal8Bit(key);
    const QString v = QString::fromLocal8Bit(value);
    (void)ini.readKey(k, path);
    ini.writeKey(k, v, path);

    const QByteArray after = fileBytes(path);
    if (after != before) {
        const QByteArray k8 = k.toLocal8Bit();
        const QByteArray text = before.left(before.indexOf('\0') < 0 ? before.size() : before.indexOf('\0'));
        const qsizetype at = text.indexOf(k8);
        if (k8.isEmpty() || at < 0)
            bad("a key that is not in the file was written", key, value);
        const qsizetype start = at + k8.size();
        qsizetype stop = start;
        while (stop < text.size() && text[stop] != '\n' && text[stop] != '\r')
            ++stop;
        const QByteArray newBytes = v.toLocal8Bit();
        if (after != before.left(start) + newBytes + before.mid(stop))
            bad("bytes other than the value's changed", key, value);
        if (ini.readKey(k, path) != QString::fromLocal8Bit(newBytes))
            bad("the written value does not read back", key, value);
    }
    emptyFuzzTempDir();
    return 0;
}
