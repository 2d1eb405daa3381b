#pragma once

#include <QDate>
#include <QDialog>

#include <functional>

class QCalendarWidget;
class QLabel;
class QPushButton;

// The range picker: one French calendar where a first click takes the first day and a
// second the last (a day before the first swaps them), the days offered from 1 January 2020
// to today (`Horloge`). In the colours of the theme in force, its navigation bar and the
// chosen range's ends in the brand's role. Window-modal, opened without an event loop of its own; deleted once closed.
class ChoixPeriode : public QDialog {
    Q_OBJECT

public:
    ChoixPeriode(QWidget* parent, const QDate& debut, const QDate& fin);

    static QDate premierJour(); // ChampDate::premierJourSelecteur
    static QDate dernierJour();

    // The range chosen so far; `fin` is null between the first and the second click.
    QDate debut() const { return debut_; }
    QDate fin() const { return fin_; }
    // A click on a day, as the calendar hands it on.
    void cliquerJour(const QDate& jour);

    QCalendarWidget* calendrier() const { return calendrier_; }
    QPushButton* boutonValider() const { return valider_; }

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    void _majPlage();

    QDate debut_;
    QDate fin_;
    QCalendarWidget* calendrier_;
    QLabel* resume_;
    QPushButton* valider_;
};

// Opens the picker on `debut`–`fin` (put within the days offered); `choisi` runs with the
// range validated, while `parent` lives. Closing it otherwise runs nothing.
ChoixPeriode* choisirPeriode(QWidget* parent, const QDate& debut, const QDate& fin,
                             std::function<void(const QDate& debut, const QDate& fin)> choisi);
