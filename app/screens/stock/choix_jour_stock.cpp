/*
 * Asks for a day in a calendar dialog and blocks in exec() until the user answers; leaving by
 * anything but OK gives no day.
 */
#include "screens/stock/choix_jour_stock.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

std::optional<QDate> choisirJourStock(QWidget* parent, const QDate& initial, const QDate& premier, const QDate& dernier,
                                      const QString& nomObjet)
{
    QDialog dialogue(parent);
    dialogue.setObjectName(nomObjet);
    dialogue.setWindowTitle(QStringLiteral("Choisir une date"));
    auto* v = new QVBoxLayout(&dialogue);
    auto* calendrier = new QCalendarWidget(&dialogue);
    calendrier->setLocale(QLocale(QLocale::French, QLocale::France));
    calendrier->setMinimumDate(premier);
    calendrier->setMaximumDate(dernier);
    // An invalid `initial` starts on `dernier`. With a range of 1 to 31 March, 5 April is brought
    // back to 31 March. std::clamp requires that `premier` is not after `dernier`.
    calendrier->setSelectedDate(std::clamp(initial.isValid() ? initial : dernier, premier, dernier));
    v->addWidget(calendrier);
    auto* boutons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialogue);
    boutons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    QObject::connect(boutons, &QDialogButtonBox::accepted, &dialogue, &QDialog::accept);
    QObject::connect(boutons, &QDialogButtonBox::rejected, &dialogue, &QDialog::reject);
    v->addWidget(boutons);
    if (dialogue.exec() != QDialog::Accepted) return std::nullopt;
    // Read while the dialog still lives, since the calendar is its child and goes with it.
    return calendrier->selectedDate();
}
