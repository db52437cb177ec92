// Convert-to-RINEX tab of the tools window.
#include "binrin.h"
#include "ui_binrin.h"

#include "receivers/Marconi.h"
#include "receivers/Ublox.h"
#include "receivers/ziduvid/Ziduvid.h"

#include <QFile>
#include <QHeaderView>
#include <QRegularExpression>

using VANDREL::Marconi;
using VANDREL::Ublox;
using VANDREL::Ziduvid;

namespace {
const QString settingsFile = QStringLiteral("vandrel_tools.ini");

// MARKER NAME holds the point name in columns 1-60 of its RINEX 2 line.
constexpr qsizetype markerNameColumns = 60;

// The antenna height as the converters read it: a decimal number in metres
// with "." or "," as its decimal mark (the comma read as a point), blanks
// around it allowed. False for anything else, so that a typo such as "1ю5"
// or "1 500" never becomes a height.
bool antennaHeight(const QString& cell, QString* height)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?([0-9]+([.,][0-9]*)?|[.,][0-9]+)$"));
    const QString text = cell.trimmed();
    if (!decimal.match(text).hasMatch())
        return false;
    *height = text;
    height->replace(QLatin1Char(','), QLatin1Char('.'));
    return true;
}

// True when every character of the point name is printable ASCII, the only
// characters a RINEX 2 header holds.
bool printableAscii(const QString& name)
{
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}
} // namespace

// Writes column 4, the status column, and creates the cell if the row has none. The tooltip
// repeats the text for when the column is too narrow.
void binrin::setRinexStatusCell(int row, QString text, QBrush brush)
{
    QTableWidgetItem* item = ui->tableWidget->item(row, 4);
    if (!item) {
        item = new QTableWidgetItem();
        item->setFlags(Qt::ItemIsEnabled);
        ui->tableWidget->setItem(row, 4, item);
    }
    item->setText(text);
    item->setToolTip(text);
    item->setForeground(brush);
    item->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // Paints at once instead of waiting for the event loop, which does not run while convertFile
    // works through its rows.
    ui->tableWidget->repaint();
}

// Appends the chosen files that are not yet in the table, one row each, and remembers their folder
// for the next dialog. An empty choice changes nothing.
void binrin::loadBinFiles()
{
    const QString folder = ini.readKey(QStringLiteral("path:"), settingsFile);
    QStringList chosen = chooseFiles(this, tr("Select one or more files to open"), folder,
                                     tr("Vandrel GNSS Receiver Files (*.??Y);;Other GNSS receiver files(*.*)"));
    if (chosen.isEmpty())
        return;
    QTableWidget* t = ui->tableWidget;
    // With sorting on, setting a cell could move the new row, and the remaining cells would land
    // in another one.
    t->setSortingEnabled(false);
    QStringList fresh;
    for (const QString& path : chosen) {
        // Compares whole paths, against both this selection and the rows already there, so files
        // of the same name in different folders are both accepted.
        bool listed = fresh.contains(path);
        for (int row = 0; row < t->rowCount() && !listed; ++row)
            listed = t->item(row, 0) && t->item(row, 0)->text() == path;
        if (!listed)
            fresh << path;
    }
    if (fresh.isEmpty())
        return;
    for (const QString& path : fresh) {
        const int row = t->rowCount();
        t->insertRow(row);
        t->setRowHeight(row, 20);
        // Without a slash lastIndexOf gives -1, so mid starts at 0 and the whole path serves as
        // the name.
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        QString point = name;
        // The default point name is the file name without its dots: site1.24Y becomes site124Y.
        // The user can edit it in the table.
        point.remove(QLatin1Char('.'));

        auto* pathItem = new QTableWidgetItem(path);
        pathItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        auto* nameItem = new QTableWidgetItem(name);
        nameItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        nameItem->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        auto* pointItem = new QTableWidgetItem(point);
        // Only the point name and the height are editable. convertFile reads the path back from
        // column 0, so that cell must keep what the dialog returned.
        pointItem->setFlags(Qt::ItemIsEditable | Qt::ItemIsEnabled);
        pointItem->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        auto* heightItem = new QTableWidgetItem(QStringLiteral("0.000"));
        heightItem->setFlags(Qt::ItemIsEditable | Qt::ItemIsEnabled);
        heightItem->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        auto* statusItem = new QTableWidgetItem(tr("unprocessed"));
        statusItem->setToolTip(statusItem->text());
        statusItem->setFlags(Qt::ItemIsEnabled);
        statusItem->setForeground(QBrush(Qt::red));
        statusItem->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        t->setItem(row, 0, pathItem);
        t->setItem(row, 1, nameItem);
        t->setItem(row, 2, pointItem);
        t->setItem(row, 3, heightItem);
        t->setItem(row, 4, statusItem);
    }
    ui->convertButton->setEnabled(true);
    ui->removeButton->setEnabled(true);
    const QString last = fresh.last();
    // Only the folder of the last added file is kept; a selection that added nothing has already
    // returned above.
    ini.writeKey(QStringLiteral("path:"), last.left(last.lastIndexOf(QLatin1Char('/'))), settingsFile);
}

// Empties the whole table, not just the selected rows. Both buttons then stay off until
// loadBinFiles adds a row.
void binrin::removeFiles()
{
    while (ui->tableWidget->rowCount() > 0)
        ui->tableWidget->removeRow(0);
    ui->tableWidget->repaint();
    if (ui->tableWidget->rowCount() == 0) {
        ui->removeButton->setEnabled(false);
        ui->convertButton->setEnabled(false);
    }
}

void binrin::convertFile()
{
    QTableWidget* t = ui->tableWidget;
    for (int row = 0; row < t->rowCount(); ++row)
        setRinexStatusCell(row, tr("unprocessed"), QBrush(Qt::red));
    for (int row = 0; row < t->rowCount(); ++row) {
        setRinexStatusCell(row, tr("wait, processing data..."), QBrush(Qt::red));
        const bool interpolate = ui->InterpolateCheckBox->isChecked();
        // A log that cannot be opened, or a cell that cannot go into the
        // header, refuses the row: nothing is written for it, and the status
        // says what and why.
        const QString pointCell = t->item(row, 2)->text();
        QString heightText;
        QString refused, why;
        // A log that can no longer be opened (removed or renamed since it was
        // loaded, its medium pulled) is not a log without GNSS data.
        QFile log(t->item(row, 0)->text());
        if (!log.open(QIODevice::ReadOnly)) {
            refused = tr("log could not be read !");
            why = tr("The log %1 could not be opened: %2.").arg(log.fileName(), log.errorString());
        } else if (!antennaHeight(t->item(row, 3)->text(), &heightText)) {
            refused = tr("height is not a number !");
            why = tr("The antenna height must be a decimal number in metres, such as 1.500 or 1,500.");
        } else if (!printableAscii(pointCell)) {
            refused = tr("point name not ASCII !");
            why = tr("The point name may hold only Latin letters, digits, blanks and the signs of ASCII.");
        } else if (pointCell.size() > markerNameColumns) {
            refused = tr("point name too long !");
            why = tr("The point name fills at most %1 columns of the RINEX header.").arg(markerNameColumns);
        }
        log.close();
        if (!refused.isEmpty()) {
            t->scrollToItem(t->item(row, 4), QAbstractItemView::PositionAtCenter);
            setRinexStatusCell(row, refused, QBrush(Qt::red));
            t->item(row, 4)->setToolTip(why + QLatin1Char(' ') + tr("No file was written."));
            continue;
        }
        const std::string path = t->item(row, 0)->text().toLocal8Bit().toStdString();
        const std::string point = pointCell.toLatin1().toStdString();
        const std::string height = heightText.toLatin1().toStdString();

        auto* marconi = new Marconi();
        auto* ublox = new Ublox();
        auto* ziduvid = new Ziduvid();
        marconi->scanRawFile(path);
        ublox->scanRawFile(path);
        ziduvid->scanRawFile(path);
        const bool mes = marconi->mesFound || ublox->mesFound || ziduvid->mesFound;
        const bool eph = marconi->ephFound || ublox->ephFound || ziduvid->ephFound;

        bool written = true;
        if (marconi->ephFound || marconi->mesFound)
            written = marconi->generateRINEXfiles(path, point, height);
        else if (ublox->ephFound || ublox->mesFound)
            written = ublox->generateRINEXfiles(path, point, height);
        else if (ziduvid->ephFound || ziduvid->mesFound)
            written = ziduvid->generateRINEXfiles(path, point, height, interpolate);

        t->scrollToItem(t->item(row, 4), QAbstractItemView::PositionAtCenter);
        if (!written)
            // The writer could not open the log or an output file: not a success.
            setRinexStatusCell(row, rinexWriteFailedText(), QBrush(Qt::red));
        else if (mes && eph)
            setRinexStatusCell(row, tr("obs and nav files created"), QBrush(Qt::darkGreen));
        else if (mes)
            setRinexStatusCell(row, tr("obs file only created !"), QBrush(Qt::darkYellow));
        else if (eph)
            setRinexStatusCell(row, tr("nav file only created !"), QBrush(Qt::darkYellow));
        else
            setRinexStatusCell(row, tr("no GNSS data found !"), QBrush(Qt::red));
        delete ziduvid;
        delete ublox;
        delete marconi;
    }
}
