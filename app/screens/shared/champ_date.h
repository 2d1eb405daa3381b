#pragma once

#include <QDateEdit>

// A date field in the shop's form ("dd/MM/yyyy", French calendar in a pop-up).
class ChampDate : public QDateEdit {
    Q_OBJECT

public:
    explicit ChampDate(const QDate& date = QDate::currentDate(), QWidget* parent = nullptr);
};
