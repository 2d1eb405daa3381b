#pragma once

#include <QDate>
#include <QDateEdit>

#include <functional>
#include <optional>

class QCalendarWidget;
class QDialog;

// A date field in the shop's form ("dd/MM/yyyy", French calendar in a pop-up that opens
// beside the field: no event loop of its own).
//
// It may be given an empty state (`setTexteVide`): the field then shows that text ("Du",
// "Au") until a day is chosen, and its calendar opens on `setJourInitial`'s day. The empty
// state is the day before the first one allowed (`setPlage`), which the calendar never
// offers; stepping the field down to it empties it again.
class ChampDate : public QDateEdit {
    Q_OBJECT

public:
    explicit ChampDate(const QDate& date = QDate::currentDate(), QWidget* parent = nullptr);

    // The first day a date field or calendar offers: 1 January 2020 (`JoursOfferts::premier`),
    // or the field's own day when it is earlier (a period that starts on 1 January 2000, the
    // oldest undelivered sale), so that the field keeps it.
    static QDate premierJourSelecteur(const QDate& jourDuChamp = {});

    // The days offered, both included.
    void setPlage(const QDate& premier, const QDate& dernier);
    // Allows the empty state, shown as `texte`; the field starts empty.
    void setTexteVide(const QString& texte);
    // The day the calendar shows when it opens on an empty field.
    void setJourInitial(const QDate& jour) { jourInitial_ = jour; }

    // None while empty.
    std::optional<QDate> jour() const;
    bool estVide() const { return !jour().has_value(); }
    // Set by the program: `jourChoisi` is not emitted.
    void setJour(const std::optional<QDate>& jour);

    // Opens the calendar as a press on the field's arrow does.
    void ouvrirCalendrier();

Q_SIGNALS:
    // The user chose a day or emptied the field (read it with `jour()`). Browsing the open
    // calendar counts once, just after it closes (a day taken there counts even when it is
    // the day shown); a typed date on Return or when the field is left.
    void jourChoisi();

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    void _surDateChangee();
    void _annoncer(bool memeJour);
    void _appliquerPlage();

    QDate premier_;
    QDate dernier_;
    QDate jourInitial_;
    bool videPermis_ = false;
    bool parProgramme_ = false;
    bool enAttente_ = false; // changed, not told yet
    bool choisi_ = false;    // a day taken in the calendar
    std::optional<QDate> annonce_;
};

// A day picked in a window of its own, for a button that shows a day: the shop's calendar
// (as a `ChampDate` shows it) offering `premier` to `dernier`, open on `jour`; "OK", Return
// or a double click on a day takes the day shown, "Annuler" nothing. Window-modal, opened
// without an event loop of its own, deleted once closed; `choisi` runs with the day taken.
struct ChoixJour {
    QString titre;
    QString nomDialogue;   // object names, for the tests
    QString nomCalendrier;
    QDate premier = ChampDate::premierJourSelecteur();
    QDate dernier;
    QDate jour;
};
QDialog* choisirJour(QWidget* parent, const ChoixJour& choix, std::function<void(const QDate&)> choisi);
