// Loaded into the real vandrel_tools program with LD_PRELOAD by the start-up
// script test: once the event loop runs (the window is built, translated and
// shown), it writes every text the visible windows show, one per line in
// UTF-8, to the file named by VAND_UI_TEXTS. Without that variable it does
// nothing.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QStringList>
#include <QTabWidget>
#include <QWidget>

namespace {

QStringList visibleTexts()
{
    QStringList out;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        out << top->windowTitle();
        QList<QWidget*> widgets = top->findChildren<QWidget*>();
        widgets.prepend(top);
        for (QWidget* w : widgets) {
            if (auto* label = qobject_cast<QLabel*>(w))
                out << label->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(w))
                out << button->text();
            else if (auto* box = qobject_cast<QGroupBox*>(w))
                out << box->title();
            else if (auto* combo = qobject_cast<QComboBox*>(w))
                for (int i = 0; i < combo->count(); ++i)
                    out << combo->itemText(i);
            else if (auto* edit = qobject_cast<QLineEdit*>(w))
                out << edit->placeholderText();
            if (auto* tabs = qobject_cast<QTabWidget*>(w))
                for (int i = 0; i < tabs->count(); ++i)
                    out << tabs->tabText(i);
            if (auto* menu = qobject_cast<QMenu*>(w))
                out << menu->title();
            for (QAction* a : w->actions())
                out << a->text();
        }
    }
    out.removeAll(QString());
    return out;
}

void dumpTexts()
{
    const QString path = qEnvironmentVariable("VAND_UI_TEXTS");
    // Written beside the target and renamed, so the script never reads half.
    QFile f(path + ".part");
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    f.write(visibleTexts().join('\n').toUtf8() + '\n');
    f.close();
    QFile::remove(path);
    QFile::rename(path + ".part", path);
}

void probeStart()
{
    if (qEnvironmentVariableIsEmpty("VAND_UI_TEXTS"))
        return;
    // Queued: runs when app.exec() starts handling events.
    QMetaObject::invokeMethod(QCoreApplication::instance(), dumpTexts, Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(probeStart)
