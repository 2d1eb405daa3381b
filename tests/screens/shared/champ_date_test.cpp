#include "screens/shared/champ_date.h"

#include "support/attente.h"

#include <QCalendarWidget>
#include <QSignalSpy>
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

} // namespace
