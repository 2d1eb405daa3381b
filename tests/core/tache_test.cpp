/*
 * Runs lancerTache once per table row with a work function and two handlers that throw or not as
 * the row says, then checks which handler was called and what DefautsReleves collected. The
 * handlers write into a shared Reponses, and the loop waits for the first answer, lets pending
 * events run, then compares the counts.
 */
#include "core/utils/tache.h"

#include "support/attente.h"
#include "support/defauts_releves.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// Held by shared_ptr and copied into both handlers, so it lives as long as either of them does.
// The list sizes give the number of calls.
struct Reponses {
    QStringList succes, echecs;
};

} // namespace

// Only the work's failure reaches `echec`; what the screen's own handlers throw is a fault,
// reported as such whatever the handler, the work answering a value or nothing.
TEST(LancerTache, SeuleLaPanneDuTravailVaALEchec)
{
    const struct Cas {
        const char* nom;
        bool travailEchoue, succesLance, echecLance, sansValeur;
        int succes, echecs, defauts;
        const char* texte; // in the failure's message, or the fault's
    } cas[] = {
        {"réponse", false, false, false, false, 1, 0, 0, ""},
        {"panne du travail", true, false, false, false, 0, 1, 0, "Base injoignable"},
        {"succès qui lance", false, true, false, false, 1, 0, 1, "Bogue d'affichage"},
        {"succès qui lance, sans valeur", false, true, false, true, 1, 0, 1, "Bogue d'affichage"},
        {"échec qui lance", true, false, true, false, 0, 1, 1, "Bogue du message"},
        {"panne sans valeur", true, false, false, true, 0, 1, 0, "Base injoignable"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        DefautsReleves defauts;
        QObject contexte;
        auto r = std::make_shared<Reponses>();
        // Takes any number of arguments so that one handler serves both kinds of work: 42 gives
        // "valeur", a work without result gives "fait". It records before throwing, otherwise the
        // wait below would never see the call.
        const auto succes = [r, c](auto&&... valeur) {
            r->succes << (sizeof...(valeur) ? QStringLiteral("valeur") : QStringLiteral("fait"));
            if (c.succesLance) throw Erreur(QStringLiteral("Bogue d'affichage"));
        };
        const auto echec = [r, c](const QString& message) {
            r->echecs << message;
            if (c.echecLance) throw std::runtime_error("Bogue du message");
        };
        if (c.sansValeur) {
            lancerTache(
                &contexte, [c] { if (c.travailEchoue) throw Erreur(QStringLiteral("Base injoignable")); }, succes, echec);
        } else {
            lancerTache(
                &contexte,
                [c] {
                    if (c.travailEchoue) throw Erreur(QStringLiteral("Base injoignable"));
                    return 42;
                },
                succes, echec);
        }
        ATTENDRE(r->succes.size() + r->echecs.size() == 1);
        // One more turn of the event loop, so that a second answer already queued would be counted
        // too.
        QCoreApplication::processEvents();
        EXPECT_EQ(r->succes.size(), c.succes);
        EXPECT_EQ(r->echecs.size(), c.echecs);
        // Stops here on a wrong count, because first() below needs a list that is not empty.
        ASSERT_EQ(defauts.messages.size(), c.defauts) << defauts.messages.join(" | ").toStdString();
        if (c.echecs) {
            EXPECT_EQ(r->echecs.first(), QStringLiteral("Base injoignable"));
        }
        if (c.defauts) {
            EXPECT_TRUE(defauts.messages.first().contains(QString::fromUtf8(c.texte))) << defauts.messages.first().toStdString();
            // In "échec qui lance" both messages exist: the work's goes to the handler, and only
            // the handler's own may be in the fault.
            EXPECT_FALSE(defauts.messages.first().contains(QStringLiteral("Base injoignable")));
        }
    }
    attendreFinTaches();
}
