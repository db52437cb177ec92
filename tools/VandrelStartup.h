#ifndef VANDREL_STARTUP_H
#define VANDREL_STARTUP_H

#include <QString>

class QCoreApplication;
class QTranslator;

namespace VANDREL {

// File formats are written and read in the C numeric locale whatever the
// interface language; the toolkit sets the process locale from the
// environment when the application object is created, so this runs after it.
void useCNumericLocale();

// The interface language stored under "lang:" in "vandrel_tools.ini".
QString storedLanguage();

// Loads "vandrel_tools_" + code from the working directory into translator
// and installs it in app, whether or not the load found a file (a translator
// that loaded nothing changes no text). True when a translation was loaded.
bool installLanguage(QCoreApplication& app, QTranslator& translator, const QString& code);

// For the Ukrainian interface ("ua"): loads Qt's own Ukrainian texts (file
// dialogs, standard buttons, context menus), "qtbase_uk", from the working
// directory beside the window's translation, else from beside the program,
// else from Qt's translations folder, and installs them in app. True when
// they were loaded; other codes load nothing.
bool installQtLanguage(QCoreApplication& app, QTranslator& translator, const QString& code);

} // namespace VANDREL

#endif
