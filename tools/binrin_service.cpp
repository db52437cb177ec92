// Service tab of the tools window.
#include "binrin.h"
#include "ui_binrin.h"

#include "ktTextEditor.h"

namespace {
const QString settingsFile = QStringLiteral("vandrel_tools.ini");
}

void binrin::changeLang()
{
    const QString chosen = ui->langBox->currentText();
    if (chosen.contains(tr("Ukrainian")))
        ini.writeKey(QStringLiteral("lang:"), QStringLiteral("ua"), settingsFile);
    if (chosen.contains(QLatin1String("English")))
        ini.writeKey(QStringLiteral("lang:"), QStringLiteral("en"), settingsFile);
    ui->LangChangeMessage->setText(tr("Restart program for \nthis language to take\neffect !"));
}

void binrin::updateINIfileWithCurrentTab(int ctb)
{
    ini.writeKey(QStringLiteral("currentTab:"), QString::number(ctb), settingsFile);
}

void binrin::errorLogPushButtonAction()
{
    viewer->show();
    emit startFillErrContentIn();
}

void binrin::uptadeLogPushButtonAction()
{
    viewer->show();
    emit satrtFillInRevisionHistory();
}
