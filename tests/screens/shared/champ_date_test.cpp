#include "screens/shared/champ_date.h"

#include "screens/ecrans_support.h"
#include "support/attente.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QPointer>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The calendar of an open field, and a key pressed in it.
void touche(ChampDate& champ, Qt::Key cle)
{
    auto* grille = champ.calendarWidget()->findChild<QTableView*>();
    ASSERT_TRUE(grille);
    QTest::keyClick(grille, cle);
}

// An empty field shows its text until a day is chosen; its calendar opens on the initial day
// and never offers the day before the first one, which stands for the empty state. Closing
// the calendar chooses nothing; browsing it and taking a day counts once.
TEST(ChampDate, EtatVideEtChoixDansLeCalendrier)
{
    const QDate premier(2020, 1, 1), dernier(2026, 3, 16), initial(2026, 2, 14);
    ChampDate champ(dernier);
    champ.setPlage(premier, dernier);
    champ.setTexteVide(QStringLiteral("Du"));
    champ.setJourInitial(initial);
    QSignalSpy choix(&champ, &ChampDate::jourChoisi);
    champ.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&champ));
    EXPECT_EQ(champ.text(), QStringLiteral("Du"));
    EXPECT_FALSE(champ.jour().has_value());

    champ.ouvrirCalendrier();
    ATTENDRE(champ.calendarWidget()->isVisible());
    EXPECT_EQ(champ.calendarWidget()->selectedDate(), initial);
    EXPECT_EQ(champ.calendarWidget()->minimumDate(), premier);
    EXPECT_TRUE(champ.estVide()); // opening is no choice
    touche(champ, Qt::Key_Escape);
    ATTENDRE(!champ.calendarWidget()->isVisible());
    QTest::qWait(20);
    EXPECT_TRUE(champ.estVide());
    EXPECT_EQ(champ.text(), QStringLiteral("Du"));
    EXPECT_EQ(choix.count(), 0);

    champ.ouvrirCalendrier();
    ATTENDRE(champ.calendarWidget()->isVisible());
    touche(champ, Qt::Key_Right);
    touche(champ, Qt::Key_Right);
    EXPECT_EQ(choix.count(), 0); // still browsing
    touche(champ, Qt::Key_Return);
    ATTENDRE_EGAL(choix.count(), 1);
    EXPECT_FALSE(champ.calendarWidget()->isVisible());
    EXPECT_EQ(champ.jour(), initial.addDays(2));
    EXPECT_EQ(champ.text(), QStringLiteral("16/02/2026"));

    // The day shown, taken again, is a choice too.
    champ.ouvrirCalendrier();
    ATTENDRE(champ.calendarWidget()->isVisible());
    touche(champ, Qt::Key_Return);
    ATTENDRE_EGAL(choix.count(), 2);
    EXPECT_EQ(champ.jour(), initial.addDays(2));

    // Set by the program: nothing chosen, kept in range, emptied on demand.
    champ.setJour(QDate(2019, 6, 1));
    EXPECT_EQ(champ.jour(), premier);
    champ.setJour(std::nullopt);
    EXPECT_EQ(champ.text(), QStringLiteral("Du"));
    QTest::qWait(20);
    EXPECT_EQ(choix.count(), 2);
}

// Without an empty state the first day is a day like any other.
TEST(ChampDate, SansEtatVideLePremierJourEstUnJour)
{
    ChampDate champ(QDate(2020, 1, 5));
    champ.setPlage(QDate(2020, 1, 1), QDate(2020, 12, 31));
    champ.setJour(QDate(2019, 1, 1));
    EXPECT_EQ(champ.jour(), QDate(2020, 1, 1));
    EXPECT_EQ(champ.text(), QStringLiteral("01/01/2020"));
}

// A day picked in a window: the calendar offers the range given, opens on the day given; OK and
// a double click take the day shown, Annuler nothing; the first day is the date fields' own.
TEST(ChampDate, ChoixDUnJourDansUneFenetre)
{
    QWidget parent;
    parent.resize(400, 300);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    EXPECT_EQ(ChampDate::premierJourSelecteur(), QDate(2020, 1, 1));

    enum class Fin { ok, doubleClic, annuler };
    for (const Fin fin : {Fin::ok, Fin::doubleClic, Fin::annuler}) {
        SCOPED_TRACE(static_cast<int>(fin));
        ChoixJour choix;
        choix.titre = QStringLiteral("Du");
        choix.nomCalendrier = QStringLiteral("calendrier");
        choix.dernier = QDate(2026, 3, 16);
        choix.jour = QDate(2026, 2, 14);
        std::optional<QDate> pris;
        int appels = 0;
        QPointer<QDialog> dialogue = choisirJour(&parent, choix, [&](const QDate& jour) {
            pris = jour;
            ++appels;
        });
        ATTENDRE(dialogue && dialogue->isVisible());
        EXPECT_EQ(dialogue->windowTitle(), QStringLiteral("Du"));
        auto* calendrier = dialogue->findChild<QCalendarWidget*>(QStringLiteral("calendrier"));
        ASSERT_TRUE(calendrier);
        EXPECT_EQ(calendrier->minimumDate(), QDate(2020, 1, 1));
        EXPECT_EQ(calendrier->maximumDate(), QDate(2026, 3, 16));
        EXPECT_EQ(calendrier->selectedDate(), QDate(2026, 2, 14));
        EXPECT_EQ(calendrier->firstDayOfWeek(), Qt::Monday);
        if (fin == Fin::ok) capturer(dialogue, QStringLiteral("choix_jour"));

        calendrier->setSelectedDate(QDate(2026, 3, 20)); // past the last day: held at it
        EXPECT_EQ(calendrier->selectedDate(), QDate(2026, 3, 16));
        calendrier->setSelectedDate(QDate(2026, 3, 2));
        auto* boutons = dialogue->findChild<QDialogButtonBox*>();
        ASSERT_TRUE(boutons);
        switch (fin) {
        case Fin::ok:
            EXPECT_EQ(boutons->button(QDialogButtonBox::Ok)->text(), QStringLiteral("OK"));
            boutons->button(QDialogButtonBox::Ok)->click();
            break;
        case Fin::doubleClic:
            Q_EMIT calendrier->activated(calendrier->selectedDate());
            break;
        case Fin::annuler:
            EXPECT_EQ(boutons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Annuler"));
            boutons->button(QDialogButtonBox::Cancel)->click();
            break;
        }
        ATTENDRE(dialogue.isNull()); // deleted once closed
        if (fin == Fin::annuler) {
            EXPECT_EQ(appels, 0);
        } else {
            EXPECT_EQ(appels, 1);
            EXPECT_EQ(pris, QDate(2026, 3, 2));
        }
    }
}

} // namespace
