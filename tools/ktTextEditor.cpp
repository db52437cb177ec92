/*
 * Fills one text window with either the error log or the built-in revision history. Both fill
 * slots share the ErrorViewer widget, so each replaces the old text, sets its own title and shows
 * or hides the clear button. Clearing empties the widget and truncates error.log on disk.
 */
#include "ktTextEditor.h"
#include "ui_ktTextEditor.h"

ktTextEditor::ktTextEditor()
    : QWidget(nullptr)
    , ui(new Ui::ktTextEditor)
{
    ui->setupUi(this);
    // tr() translates here, once, so a translator has to be installed before this object is built.
    revisionHistory =
        tr("Version: 2.0.1    19 March 2012\n"
           "1. Kinematic data collected by VandField software with Vandrel receiver now are written in RINEX files as well.\n"
           "\n"
           "Version: 2.0.2    22 March 2013\n"
           "1. In a RINEX kinematic file APPROX POSITION XYZ comes first and then ANTENNA: DELTA H/E/N follows\n"
           "2. The same value is assigned to MARKER NUMBER and MARKER NAME \n"
           "3. Removed TBC initialization point calculation option\n"
           "4. New line character is now added at the end of last line in *.obs files\n"
           "\n"
           "Version: 2.0.3    25 May 2013\n"
           "1. replaced [Remove] button with [Clear All] button in [convert to RINEX] tab  \n"
           "2. fixed error when some other files were identified as Vandrel raw data files\n"
           "3. fixed bug causing full file path appearing in [File Name] and [Point Name] columns in [convert to RINEX] tab on some computers\n"
           "\n"
           "Version: 2.0.4    21 Aug 2016\n"
           "1. Added Interpolate check box in [convert to RINEX] tab, when checked rawdata are interpolated to the whole second\n"
           "\n"
           "Version: 2.0.5    1 Dec 2020\n"
           "1. Fix for second GPS Week roll over that occurred on the night of April 6 to 7, 2019");
    connect(ui->ButtonClearAll, &QPushButton::clicked, this, &ktTextEditor::clearAll);
    connect(ui->ButtonClose, &QPushButton::clicked, this, &ktTextEditor::closeErrorViewer);
}

ktTextEditor::~ktTextEditor()
{
    // The form object has no QObject parent to free it; the child widgets belong to this window.
    delete ui;
}

void ktTextEditor::clearAll()
{
    ui->ErrorViewer->clear();
    // Opening with trunc is what empties the file; nothing is written before the close.
    fout.open("error.log", std::ios::out | std::ios::trunc);
    if (!fout.is_open()) {
        // The stream is a member and outlives this call, so the failbit of a failed open is reset
        // here.
        fout.clear();
        return;
    }
    fout.close();
}

void ktTextEditor::startFillErrContentIn()
{
    QString text;
    // Returning before any widget is touched keeps the previous text and title when the log cannot
    // be read.
    if (!manipulator.readWholeFile("error.log", &text))
        return;
    ui->ButtonClearAll->show();
    ui->ErrorViewer->setTextColor(QColor(Qt::black));
    ui->ErrorViewer->clear();
    setWindowTitle(tr("Error Log"));
    // A log of 10 characters or fewer shows as an empty view; 11 is the shortest that is
    // displayed.
    if (text.size() > 10)
        ui->ErrorViewer->insertPlainText(text);
}

void ktTextEditor::satrtFillInRevisionHistory()
{
    // Clearing would truncate error.log, which has no place while the history is on view.
    ui->ButtonClearAll->hide();
    ui->ErrorViewer->clear();
    setWindowTitle(tr("Updates History"));
    ui->ErrorViewer->setTextColor(QColor(Qt::black));
    ui->ErrorViewer->insertPlainText(revisionHistory);
}

void ktTextEditor::closeErrorViewer()
{
    close();
}
