/*
 * Prepares number formatting and interface language for the application object. The caller owns
 * each translator and must keep it alive: the application stores only its pointer, and a destroyed
 * translator takes its texts with it.
 */
#include "VandrelStartup.h"

#include "QINI.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <clocale>

namespace VANDREL {

void useCNumericLocale()
{
    std::setlocale(LC_NUMERIC, "C");
}

QString storedLanguage()
{
    QINI ini;
    return ini.readKey(QStringLiteral("lang:"), QStringLiteral("vandrel_tools.ini"));
}

bool installLanguage(QCoreApplication& app, QTranslator& translator, const QString& code)
{
    const bool loaded = translator.load(QStringLiteral("vandrel_tools_") + code);
    app.installTranslator(&translator);
    return loaded;
}

bool installQtLanguage(QCoreApplication& app, QTranslator& translator, const QString& code)
{
    // The match is exact, so a code with a trailing blank loads nothing here.
    if (code != QLatin1String("ua"))
        return false;
    const QString name = QStringLiteral("qtbase_uk");
    const bool loaded = translator.load(name) || translator.load(name, QCoreApplication::applicationDirPath()) ||
                        translator.load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (loaded)
        app.installTranslator(&translator);
    return loaded;
}

} // namespace VANDREL
