// The translations: lupdate run over the window's sources finds no text
// that the Ukrainian file lacks, and every Ukrainian text is finished and
// keeps the line breaks and blanks at its ends that the window joins texts by.
#include "ToolsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace toolstest;

namespace {

struct Message {
    QString context;
    QString source;
    QString translation;
    QString type; // "unfinished", "vanished", "obsolete" or empty
};

QList<Message> readTs(const QString& path)
{
    QList<Message> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader xml(&f);
    QString context;
    Message m;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("message"))
            m = Message{context, QString(), QString(), QString()};
        else if (xml.name() == QLatin1String("source"))
            m.source = xml.readElementText();
        else if (xml.name() == QLatin1String("translation")) {
            m.type = xml.attributes().value(QLatin1String("type")).toString();
            m.translation = xml.readElementText();
            out.append(m);
        }
    }
    return out;
}

} // namespace

class TranslationsTest : public QObject
{
    Q_OBJECT
private slots:
    void ukrainianCoversEveryTextOfTheSources();
    void ukrainianKeepsTheEndsTheWindowJoinsBy();
};

void TranslationsTest::ukrainianCoversEveryTextOfTheSources()
{
    QTemporaryDir dir;
    const QString ts = dir.filePath("vandrel_tools_uk.ts");
    QVERIFY(QFile::copy(toolsSourceDir() + "/translations/vandrel_tools_uk.ts", ts));
    QFile::setPermissions(ts, QFile::ReadOwner | QFile::WriteOwner);
    const QDir src(toolsSourceDir());
    QStringList args;
    for (const QString& f : src.entryList({"*.ui", "*.cpp", "*.h"}, QDir::Files))
        args << src.filePath(f);
    args << "-locations" << "none" << "-ts" << ts;
    QProcess lupdate;
    lupdate.start(QStringLiteral(VAND_LUPDATE), args);
    QVERIFY(lupdate.waitForFinished(60000));
    QCOMPARE(lupdate.exitCode(), 0);
    const QList<Message> messages = readTs(ts);
    QVERIFY(messages.size() > 100);
    QStringList faults;
    QSet<QString> contexts;
    for (const Message& m : messages) {
        contexts << m.context;
        if (!m.type.isEmpty() || m.translation.isEmpty())
            faults << m.context + ": " + m.source.left(60) + " [" + (m.type.isEmpty() ? "empty" : m.type) + "]";
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
    QCOMPARE(contexts, QSet<QString>({"binrin", "ktTextEditor", "VANDREL::QExternalAppRunner"}));
}

void TranslationsTest::ukrainianKeepsTheEndsTheWindowJoinsBy()
{
    // Texts are joined to port names, file names, dots and each other: a
    // leading line break or a trailing blank of the source must stay.
    QStringList faults;
    for (const Message& m : readTs(toolsSourceDir() + "/translations/vandrel_tools_uk.ts")) {
        if (m.source.startsWith(' ') != m.translation.startsWith(' ')
            || m.source.endsWith(' ') != m.translation.endsWith(' ')
            || m.source.startsWith('\n') != m.translation.startsWith('\n')
            || m.source.endsWith('\n') != m.translation.endsWith('\n'))
            faults << m.source.left(60);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
}

QTEST_GUILESS_MAIN(TranslationsTest)
#include "test_translations.moc"
