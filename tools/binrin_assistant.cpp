// GPS assistant tab of the tools window.
#include "binrin.h"
#include "ui_binrin.h"

#include "gnss/Navstar.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>

namespace {
// Holds the folder that each outside program's file dialog opens in; the keys pathCrnx: and
// pathRinfill: keep the two apart.
const QString settingsFile = QStringLiteral("vandrel_tools.ini");
// MMM is the abbreviated month name, so the text depends on a locale; 7 March, 14:05:09 reads
// "14:05:09 Mar 7" in English.
const QString clockFormat = QStringLiteral("hh:mm:ss MMM d");
} // namespace

// The translated string is used as a locale name, not shown as text, so a translation must give
// one that QLocale knows, such as de_DE; for an unknown language QLocale falls back to C.
QLocale binrin::interfaceLocale()
{
    // The translation names the locale of its language; untranslated, the
    // window keeps the C locale's English month and day names.
    return QLocale(tr("C", "locale name of the interface language (month names of the clocks and the calendar)"));
}

void binrin::tick()
{
    // One reading serves both clocks, so local time and UTC cannot show different seconds.
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale names = interfaceLocale();
    ui->theLoc->setText(names.toString(now, clockFormat));
    ui->theUTC->setText(names.toString(now.toUTC(), clockFormat));
}

// Fills only the input widgets. calculateGPSdoyWnWd later reads the same calendar and time boxes.
void binrin::showTodayDate()
{
    ui->calendarWidget->setSelectedDate(QDate::currentDate());
    ui->timeEdit->setTime(QTime::currentTime());
}

// Turns the chosen local date and time into UTC first, and derives the week, weekday, day of year
// and year from the UTC day. That day can differ from the selected one: 1 March 2024, 01:30 at
// UTC+2 is 29 February, 23:30 UTC, so the day of year is 60, not 61.
void binrin::calculateGPSdoyWnWd()
{
    // Single precision throughout, as the assistant always computed it.
    const QDate selected = ui->calendarWidget->selectedDate();
    const QTime t = ui->timeEdit->time();
    const float h = static_cast<float>(t.hour());
    const float m = static_cast<float>(t.minute());
    const float s = static_cast<float>(t.second());
    // Decimal hours: 14:30:36 gives 0.5 + 14 + 0.01 = 14.51.
    const float local = m / 60.0f + h + s / 3600.0f;

    // Offset of local time from UTC at the chosen date and time (summer time
    // or not), positive east of Greenwich. A clock reading skipped by the
    // change to summer time takes the offset in force before the change; a
    // reading that occurs twice at the change back, its first occurrence.
    const QDateTime chosen(selected, t);
    int offsetSeconds = chosen.offsetFromUtc();
    // A skipped reading has no instant of its own. Taking it as UTC and going back 86400 seconds
    // lands before the change in any time zone, because zone offsets are smaller than a day.
    if (!chosen.isValid()) {
        const qint64 asUtc = QDateTime(selected, t, Qt::UTC).toSecsSinceEpoch();
        offsetSeconds = QDateTime::fromSecsSinceEpoch(asUtc - 86400).offsetFromUtc();
    }
    const float offset = static_cast<float>(offsetSeconds) / 3600.0f;
    // Negative numbers bring their own sign and zero gets none. The 'g' format drops trailing
    // zeros, so 19800 seconds is shown as +5.5.
    ui->deltaUtcLoc->setText((offset > 0 ? QStringLiteral("+") : QString()) + QString::number(offset, 'g', 6));

    float utc = local - offset;
    QDate day = selected;
    // An offset is less than a day, so one step of 24 hours is enough. 20:00 at UTC-5 gives 25,
    // which becomes 1:00 on the next day; exactly 24 also moves on to the next day.
    if (utc < 0) {
        utc += 24.0f;
        day = selected.addDays(-1);
    } else if (utc >= 24.0f) {
        utc -= 24.0f;
        day = selected.addDays(1);
    }
    // Splits decimal hours by truncation, not rounding: 23.5 leaves hour 23, then 0.5 * 60 = 30
    // minutes and 0 seconds.
    const float hourF = std::floor(utc);
    const float minutes = (utc - hourF) * 60.0f;
    const float secondF = (minutes - std::floor(minutes)) * 60.0f;
    const auto hour = static_cast<unsigned short>(hourF);
    const auto minute = static_cast<unsigned short>(minutes);
    const auto second = static_cast<unsigned short>(secondF);

    VANDREL::TimeConverter converter;
    unsigned int week = 0;
    unsigned short weekDay = 0;
    converter.getWeekNumberWeekDay(static_cast<unsigned int>(day.year()), static_cast<unsigned short>(day.month()),
                                   static_cast<unsigned short>(day.day()), hour, minute, second, week, weekDay);
    // GPS weeks count from 6 January 1980, so earlier days have no number. The test uses the UTC
    // day: 01:00 on that date at UTC+2 is still 5 January and shows "none".
    if (day >= QDate(1980, 1, 6))
        ui->theWeek->setText(QString::number(week));
    else
        ui->theWeek->setText(tr("none"));
    // The day of year and the year label must come from the same shifted day. 1 January 2025,
    // 00:30 at UTC+1 gives day 366 of 2024.
    ui->theYearDay->setText(QString::number(day.dayOfYear()));
    ui->theWeekDay->setText(QString::number(weekDay));
    ui->yearLabel->setText(QString::number(day.year()));
}

// Rebuilds the description and the option list for the selected program. Everything is emptied
// first, so a program without a branch here leaves no text or options of the previous one.
void binrin::glorifyTrdPrtySoft()
{
    ui->optionsComboBox->clear();
    ui->optionsComboBox->setEnabled(false);
    ui->AssistantText->clear();
    const QString program = ui->selProgramComboBox->currentText();
    if (program.contains(QLatin1String("crx2rnx.exe"))) {
        ui->AssistantText->insertPlainText(tr("crx2rnx.exe, version 4.0.4, 2009-09-08\n")
                                           + tr("by Yuki Hatanaka, Geospatial Information Authority of Japan, ")
                                           + tr("converts files in compact rinex format to rinex format"));
        ui->AssistantText->setTextColor(QColor(Qt::red));
        ui->AssistantText->insertPlainText(tr(" (doesn't work in Win7 x64 yet, will fix this.)"));
        // The colour applies to text inserted from now on, so it has to be set back after the red
        // remark.
        ui->AssistantText->setTextColor(QColor(Qt::darkGreen));
        ui->AssistantText->insertPlainText(tr("\n\nClick Files.. button to select compact rinex files"));
    }
    if (program.contains(QLatin1String("rinfill.exe"))) {
        ui->AssistantText->insertPlainText(tr("rinfill.exe, version 1.04.01 Dec, 2001\n")
                                           + tr("Vandrel Geosystems'") + tr(" program, interpolates rinex files  ")
                                           + tr("sampled at 30s etc. to 5s, 1s etc. "));
        ui->AssistantText->setTextColor(QColor(Qt::red));
        ui->AssistantText->insertPlainText(tr(" (doesn't work in Win7 x64 yet, will fix this.)"));
        ui->AssistantText->setTextColor(QColor(Qt::darkGreen));
        ui->AssistantText->insertPlainText(
            tr("\n\nSelect interpolation interval in seconds from Options and press Files button"));
        // The list was emptied above, so its first entry, 5, becomes the preselected interval. The
        // entry's text is later handed on unchanged as the program's option.
        ui->optionsComboBox->addItems({QStringLiteral("5"), QStringLiteral("1"), QStringLiteral("10"),
                                       QStringLiteral("15"), QStringLiteral("30")});
        ui->optionsComboBox->setEnabled(true);
    }
}

void binrin::readArgumentsForExternatProgram()
{
    const QString program = ui->selProgramComboBox->currentText();
    if (program.contains(QLatin1String("crx2rnx.exe"))) {
        // The controls are locked before the dialog opens and stay locked when this method
        // returns; updateGPSssistantControls unlocks them.
        ui->filesPB->setEnabled(false);
        ui->selProgramComboBox->setEnabled(false);
        ui->AssistantText->clear();
        const QString folder = ini.readKey(QStringLiteral("pathCrnx:"), settingsFile);
        const QStringList files = chooseFiles(this, tr("Select files"), folder, tr("compact rinex files (*.??d);;"));
        // Emitted for an empty choice too, so the receiving slot has to cope with an empty list.
        emit startExtProgram(QStringLiteral("crx2rnx.exe"), files, QString());
    }
    if (program.contains(QLatin1String("rinfill.exe"))) {
        ui->filesPB->setEnabled(false);
        ui->selProgramComboBox->setEnabled(false);
        ui->optionsComboBox->setEnabled(false);
        ui->AssistantText->clear();
        const QString folder = ini.readKey(QStringLiteral("pathRinfill:"), settingsFile);
        const QStringList files = chooseFiles(this, tr("Select files"), folder, tr("rinex files (*.??o);;"));
        // A disabled box still returns its current text, so locking it above does not lose the
        // interval.
        emit startExtProgram(QStringLiteral("rinfill.exe"), files, ui->optionsComboBox->currentText());
    }
}

// With clr false the text continues what is already there, so a message can be built from several
// calls in different colours.
void binrin::updateAssistantText(QString aMSG, QColor aCLR, bool clr)
{
    if (clr)
        ui->AssistantText->clear();
    ui->AssistantText->setTextColor(aCLR);
    ui->AssistantText->insertPlainText(aMSG);
    ui->AssistantText->ensureCursorVisible();
}

// Counterpart of the locking in readArgumentsForExternatProgram. The option box is enabled only
// for the value 2; otherwise it keeps its state.
void binrin::updateGPSssistantControls(int whichProgram)
{
    ui->selProgramComboBox->setEnabled(true);
    ui->filesPB->setEnabled(true);
    if (whichProgram == 2)
        ui->optionsComboBox->setEnabled(true);
}
