// Service tab of the tools window.
#include "binrin.h"
#include "ui_binrin.h"

#include "ktTextEditor.h"

namespace {
// main reads the language from the same file name, spelled out there again, so the two must change
// together.
const QString settingsFile = QStringLiteral("vandrel_tools.ini");
}

// Stores the language code under lang:, which main reads once at startup; the running window keeps
// its present language, hence the restart notice.
void binrin::changeLang()
{
    const QString chosen = ui->langBox->currentText();
    using Save = VANDREL::QINI::Save;
    Save saved = Save::Saved;
    if (chosen.contains(tr("Ukrainian")))
        saved = ini.writeKey(QStringLiteral("lang:"), QStringLiteral("ua"), settingsFile);
    if (chosen.contains(QLatin1String("English")))
        saved = ini.writeKey(QStringLiteral("lang:"), QStringLiteral("en"), settingsFile);
    // The restart notice only when the choice is saved; otherwise the one
    // notice says why it is not.
    ui->LangChangeMessage->setText(settingsNotSavedText(saved));
}

QString binrin::settingsNotSavedText(VANDREL::QINI::Save saved)
{
    using Save = VANDREL::QINI::Save;
    // There is no default label, so a compiler can warn when a new Save value is left unhandled.
    switch (saved) {
    case Save::Saved:
        return tr("Restart program for \nthis language to take\neffect !");
    case Save::FileMissing:
        return tr("No settings file\n%1 here:\nthe choice is not saved !").arg(settingsFile);
    case Save::NotWritable:
    case Save::Unreadable:
        return tr("Settings file %1\ncannot be written:\nthe choice is not saved !").arg(settingsFile);
    // Both leave the switch for the lang: text below, which also serves as the return for a value
    // outside the enum.
    case Save::KeyMissing:
    case Save::Refused:
        break;
    }
    return tr("Settings file %1\nlacks the key lang: -\nthe choice is not saved !").arg(settingsFile);
}

// The index is stored as decimal text: tab 2 becomes "2".
void binrin::updateINIfileWithCurrentTab(int ctb)
{
    ini.writeKey(QStringLiteral("currentTab:"), QString::number(ctb), settingsFile);
}

void binrin::errorLogPushButtonAction()
{
    // The same viewer window also shows the revision history, so its content is filled anew after
    // each show.
    viewer->show();
    emit startFillErrContentIn();
}

void binrin::uptadeLogPushButtonAction()
{
    viewer->show();
    emit satrtFillInRevisionHistory();
}
