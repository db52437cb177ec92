#include "VandrelStartup.h"

#include "QINI.h"

#include <QCoreApplication>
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

} // namespace VANDREL
