#ifndef KTTEXTEDITOR_H
#define KTTEXTEDITOR_H

#include "QFileManipulator.h"

#include <QString>
#include <QWidget>
#include <fstream>

namespace Ui {
class ktTextEditor;
}

// Viewer window of the error log "error.log" (which it can also empty) and
// of the program's revision history.
class ktTextEditor : public QWidget
{
    Q_OBJECT
public:
    ktTextEditor();
    ~ktTextEditor() override;

    Ui::ktTextEditor* form() const { return ui; }

public slots:
    void clearAll();
    void startFillErrContentIn();
    void satrtFillInRevisionHistory();
    void closeErrorViewer();

private:
    Ui::ktTextEditor* ui;
    std::ofstream fout;
    VANDREL::QFileManipulator manipulator;
    QString revisionHistory;
};

#endif
