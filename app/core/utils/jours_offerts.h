#pragma once

#include <QDate>

// The days the shop's date fields and calendars offer start on 1 January 2020. The screens
// take it through `ChampDate::premierJourSelecteur`; the rules below them read it here.
struct JoursOfferts {
    static QDate premier() { return QDate(2020, 1, 1); }
};
