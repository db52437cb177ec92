/*
 * Starts the program, reading the saved language code and installing both translators before the
 * window is built, since tr() looks up its text when called. The translators also outlive the
 * window.
 */
#include "QINI.h"
#include "VandrelStartup.h"
#include "binrin.h"

#include <QApplication>
#include <QTranslator>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    VANDREL::useCNumericLocale();
    VANDREL::QINI ini;
    const QString code = ini.readKey(QStringLiteral("lang:"), QStringLiteral("vandrel_tools.ini"));
    QTranslator translator;
    VANDREL::installLanguage(app, translator, code);
    QTranslator qtTranslator;
    VANDREL::installQtLanguage(app, qtTranslator, code);
    binrin window;
    window.show();
    return app.exec();
}
