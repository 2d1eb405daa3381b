#include "screens/shared/champ_date.h"

#include <QCalendarWidget>
#include <QLocale>

ChampDate::ChampDate(const QDate& date, QWidget* parent) : QDateEdit(date, parent)
{
    setLocale(QLocale(QLocale::French, QLocale::France));
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setCalendarPopup(true);
    calendarWidget()->setLocale(locale());
    calendarWidget()->setFirstDayOfWeek(Qt::Monday);
}
