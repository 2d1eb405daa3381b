#include "screens/vente/etat_encaissement.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QStringList>

#include <functional>
#include <vector>

namespace {

using Phase = EtatEncaissement::Phase;

// A fake store of folios keyed by token, as the operations' tokens make it: an attempt with a
// token already recorded gets its folio back.
struct Magasin {
    QMap<QString, int> parJeton;
    int prochain = 100;
    int enregistrer(const QString& jeton)
    {
        if (!parJeton.contains(jeton)) parJeton.insert(jeton, prochain++);
        return parJeton.value(jeton);
    }
};

// One step of a checkout: what the screen does, the phase it leads to, whether the cart may
// be changed then, and whether the token is the same as at the previous step.
struct Etape {
    const char* nom;
    std::function<void(EtatEncaissementDe<int>&, Magasin&)> action;
    Phase phase;
    bool saisie;
    bool memeJeton;
};

// The checkouts as tables of steps, each run on a fresh state and store.
TEST(EtatEncaissement, TransitionsDUnEncaissement)
{
    const auto commencer = [](EtatEncaissementDe<int>& e, Magasin&) { ASSERT_TRUE(e.commencer(7)); };
    const auto reessayer = [](EtatEncaissementDe<int>& e, Magasin&) { ASSERT_TRUE(e.reessayer()); };
    // The server recorded it, the answer was lost.
    const auto perdue = [](EtatEncaissementDe<int>& e, Magasin& m) {
        m.enregistrer(e.jeton());
        e.inconnue();
    };
    const auto echec = [](EtatEncaissementDe<int>&e, Magasin&) { e.echouee(); };
    const auto enregistree = [](EtatEncaissementDe<int>& e, Magasin& m) {
        m.enregistrer(e.jeton());
        e.enregistree();
    };
    const auto terminer = [](EtatEncaissementDe<int>& e, Magasin&) { EXPECT_TRUE(e.terminer()); };
    const std::vector<std::pair<const char*, std::vector<Etape>>> cas = {
        {"inconnue, reprise en échec, reprise",
         {{"commencer", commencer, Phase::enregistrement, false, false},
          {"perdue", perdue, Phase::issueInconnue, false, true},
          {"reessayer", reessayer, Phase::enregistrement, false, true},
          {"serveur redémarre", echec, Phase::issueInconnue, false, true},
          {"terminer refusé", [](auto& e, Magasin&) { EXPECT_FALSE(e.terminer()); }, Phase::issueInconnue, false, true},
          {"commencer refusé", [](auto& e, Magasin&) { EXPECT_FALSE(e.commencer(8)); }, Phase::issueInconnue, false, true},
          {"reessayer", reessayer, Phase::enregistrement, false, true},
          {"retrouvée", enregistree, Phase::enregistrement, false, false},
          {"reçu fermé", terminer, Phase::saisie, true, true}}},
        {"échec d'une première tentative: rien d'enregistré, le jeton reste",
         {{"commencer", commencer, Phase::enregistrement, false, false},
          {"échec", echec, Phase::saisie, true, true},
          {"commencer", commencer, Phase::enregistrement, false, true},
          {"enregistrée", enregistree, Phase::enregistrement, false, false},
          {"terminer", terminer, Phase::saisie, true, true}}},
        {"refus après une reprise: rien d'enregistré",
         {{"commencer", commencer, Phase::enregistrement, false, false},
          {"inconnue", [](auto& e, Magasin&) { e.inconnue(); }, Phase::issueInconnue, false, true},
          {"reessayer", reessayer, Phase::enregistrement, false, true},
          {"caisse en clôture", [](auto& e, Magasin&) { e.refusee(); }, Phase::saisie, true, true}}},
        {"abandon après une issue inconnue",
         {{"commencer", commencer, Phase::enregistrement, false, false},
          {"abandon refusé pendant l'envoi", [](auto& e, Magasin&) { EXPECT_FALSE(e.abandonner()); },
           Phase::enregistrement, false, true},
          {"perdue", perdue, Phase::issueInconnue, false, true},
          {"abandonner", [](auto& e, Magasin&) { EXPECT_TRUE(e.abandonner()); }, Phase::saisie, true, false}}},
    };
    for (const auto& [nom, etapes] : cas) {
        SCOPED_TRACE(nom);
        EtatEncaissementDe<int> e;
        Magasin m;
        QString jeton = e.jeton();
        for (const Etape& etape : etapes) {
            SCOPED_TRACE(etape.nom);
            etape.action(e, m);
            EXPECT_EQ(e.phase(), etape.phase);
            EXPECT_EQ(e.saisieAutorisee(), etape.saisie);
            EXPECT_EQ(e.jeton() == jeton, etape.memeJeton) << e.jeton().toStdString();
            // What the screen took stays while the checkout runs, and goes with it.
            EXPECT_EQ(e.instantane().has_value(), etape.phase != Phase::saisie);
            jeton = e.jeton();
        }
    }
}

// Unknown, a failed retry, a retry: the same token each time, one folio.
TEST(EtatEncaissement, ReprisesAvecLeMemeJetonUnSeulFolio)
{
    EtatEncaissementDe<int> e;
    Magasin m;
    ASSERT_TRUE(e.commencer(1));
    const QString jeton = e.jeton();
    ASSERT_FALSE(jeton.isEmpty());
    QStringList envoyes{e.jeton()};
    m.enregistrer(e.jeton());
    e.inconnue();
    ASSERT_TRUE(e.reessayer());
    envoyes << e.jeton();
    e.echouee(); // the server is restarting
    ASSERT_TRUE(e.issueInconnue());
    ASSERT_TRUE(e.reessayer());
    envoyes << e.jeton();
    const int folio = m.enregistrer(e.jeton());
    e.enregistree();
    EXPECT_EQ(envoyes, (QStringList{jeton, jeton, jeton}));
    EXPECT_EQ(m.parJeton.size(), 1);
    EXPECT_EQ(folio, 100);
    EXPECT_TRUE(e.terminer());
    // The next cart gets a token of its own.
    ASSERT_TRUE(e.commencer(2));
    EXPECT_NE(e.jeton(), jeton);
}

// A card approval belongs to its cart: a refusal keeps it (and the cart may not be replaced),
// abandoning or recording drops it, so the next card sale asks the terminal.
TEST(EtatEncaissement, CarteApprouveeAttacheeAuPanier)
{
    EtatEncaissementDe<int> e;
    EXPECT_FALSE(e.refusRemplacement().has_value());
    e.approuverCarte(2500); // outside a checkout: nothing
    EXPECT_FALSE(e.carteApprouvee().has_value());

    ASSERT_TRUE(e.commencer(1));
    e.approuverCarte(2500);
    e.refusee(); // the till is being closed
    ASSERT_EQ(e.carteApprouvee(), 2500.0);
    const std::optional<QString> refus = e.refusRemplacement();
    ASSERT_TRUE(refus.has_value());
    EXPECT_TRUE(refus->startsWith("Un paiement carte de 2"));
    EXPECT_TRUE(e.saisieAutorisee());

    ASSERT_TRUE(e.abandonner());
    EXPECT_FALSE(e.carteApprouvee().has_value());
    EXPECT_FALSE(e.refusRemplacement().has_value());

    ASSERT_TRUE(e.commencer(2));
    EXPECT_FALSE(e.carteApprouvee().has_value()); // the terminal is asked again
    e.approuverCarte(1000);
    e.enregistree();
    EXPECT_FALSE(e.carteApprouvee().has_value());
    EXPECT_TRUE(e.refusRemplacement().has_value()); // until the receipt is over
    ASSERT_TRUE(e.terminer());
    EXPECT_FALSE(e.refusRemplacement().has_value());

    ASSERT_TRUE(e.commencer(3));
    e.approuverCarte(500);
    e.echouee();
    e.annulerCarte(); // cancelled on the terminal
    EXPECT_FALSE(e.refusRemplacement().has_value());
}

} // namespace
