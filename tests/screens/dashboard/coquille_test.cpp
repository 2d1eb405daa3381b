/*
 * Checks three pieces around the dashboard without opening it: the field rules of the password
 * change, the backup tried before leaving, and the text of the bar's clock. The first two tests
 * call functions with plain values or lambdas and compare what comes back. The last one sets the
 * time through Horloge's static calls, which it shares with other code in the process, so it must
 * hand the clock back at the end.
 */
#include "screens/auth/dialogue_changer_mdp.h"
#include "screens/dashboard/app_menu_bar.h"
#include "screens/dashboard/sauvegarde_avant_sortie.h"

#include "core/utils/erreur.h"
#include "core/utils/horloge.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(DialogueChangerMdp, ControleDesChamps)
{
    // One row: the three texts typed, then the message expected under each field, empty when that
    // field is accepted.
    struct Cas {
        const char* actuel;
        const char* nouveau;
        const char* confirmation;
        const char* messageActuel;
        const char* messageNouveau;
        const char* messageConfirmation;
    };
    // The rows sit on the limits: "court" has 5 characters and is refused, "sixsix" has 6 and
    // passes. The row of spaces passes too, so nothing is trimmed before the checks.
    const QList<Cas> cas{
        {"", "", "", "Requis", "Requis", "Requis"},
        {"ancien", "court", "court", "", "Minimum 6 caractères", ""},
        {"ancien", "sixsix", "sixsix", "", "", ""},
        {"ancien", "sixsix", "", "", "", "Requis"}, // empty: "Requis", not the mismatch
        {"ancien", "sixsix", "sixsiX", "", "", "Les mots de passe ne correspondent pas"},
        {"ancien", "sixsix ", "sixsix", "", "", "Les mots de passe ne correspondent pas"}, // as typed
        {" ", "      ", "      ", "", "", ""},
    };
    for (const Cas& c : cas) {
        // Names the row in a failure, since all rows share the same three expectations.
        SCOPED_TRACE(std::string(c.actuel) + "|" + c.nouveau + "|" + c.confirmation);
        const auto v = DialogueChangerMdp::valider(QString::fromUtf8(c.actuel), QString::fromUtf8(c.nouveau),
                                                   QString::fromUtf8(c.confirmation));
        EXPECT_EQ(v.actuel, QString::fromUtf8(c.messageActuel));
        EXPECT_EQ(v.nouveau, QString::fromUtf8(c.messageNouveau));
        EXPECT_EQ(v.confirmation, QString::fromUtf8(c.messageConfirmation));
    }
}

TEST(SauvegardeAvantSortie, UnEchecNArretePasLaSuite)
{
    // Counts the runs of the backup lambda, which tells a backup skipped from one that ran and
    // failed: both return false.
    int appels = 0;
    // Not available on this PC: nothing is attempted.
    EXPECT_FALSE(sauvegardeAvantSortie([] { return false; }, [&] { return ++appels > 0; }, QStringLiteral("test")));
    EXPECT_EQ(appels, 0);
    EXPECT_TRUE(sauvegardeAvantSortie([] { return true; }, [&] { return ++appels > 0; }, QStringLiteral("test")));
    EXPECT_EQ(appels, 1);
    EXPECT_FALSE(sauvegardeAvantSortie([] { return true; }, [] { return false; }, QStringLiteral("test")));
    // An error of the backup (its copy of the previous file failed) is logged, never thrown.
    EXPECT_NO_THROW(EXPECT_FALSE(sauvegardeAvantSortie(
        [] { return true; }, []() -> bool { throw Erreur(QStringLiteral("Copie impossible")); },
        QStringLiteral("test"))));
    // A standard exception has to be absorbed just as an Erreur is.
    EXPECT_NO_THROW(EXPECT_FALSE(sauvegardeAvantSortie(
        [] { return true; }, []() -> bool { throw std::runtime_error("disque plein"); }, QStringLiteral("test"))));
}

TEST(HorlogeBarre, HeureSurDeuxChiffres)
{
    // Hour, minute and second are all below ten, so each needs its leading zero. The time is set
    // before the construction because the first text is read without a refresh.
    Horloge::fixer(QDateTime(QDate(2026, 3, 2), QTime(9, 5, 3)));
    HorlogeBarre horloge;
    EXPECT_EQ(horloge.texte(), QStringLiteral("09:05:03"));
    Horloge::fixer(QDateTime(QDate(2026, 3, 2), QTime(21, 0, 59)));
    horloge.rafraichir();
    EXPECT_EQ(horloge.texte(), QStringLiteral("21:00:59"));
    // The checks above are EXPECT, not ASSERT, so a mismatch still reaches this reset.
    Horloge::reinitialiser();
}

} // namespace
