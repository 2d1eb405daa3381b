/*
 * Checks the rules that turn the typed payment fields into amounts, a payment mode and a refusal
 * message. The texts go into a SaisieEncaissement, MontantsEncaissement::calculer derives the
 * amounts from it with the folio total and the client's balance, and modeApresSaisie and verifier
 * then decide from those amounts. Field reading and the discount conversions are tested on their
 * own first. Most tests are tables whose row name is put in the trace, so a failure tells which
 * case broke.
 */
#include "screens/vente/encaissement_regles.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace EncaissementRegles;

TEST(EncaissementRegles, LectureDesChamps)
{
    // An empty field is a valid 0, while a negative or partly numeric text has no value. The comma
    // is a decimal mark, never a thousands separator, so "1,500" reads 1.5; groups are split by
    // plain, no-break or narrow no-break spaces.
    const struct {
        QString texte;
        std::optional<double> valeur;
    } cas[] = {
        {"", 0.0},
        {"1 500", 1500.0},
        {QStringLiteral("1\u202F500"), 1500.0},
        {QStringLiteral("2\u00A0000,5"), 2000.5},
        {"1,5", 1.5},
        {"1,500", 1.5},
        {"-3", std::nullopt},
        {"abc", std::nullopt},
        {"12a", std::nullopt},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.texte.toStdString());
        EXPECT_EQ(lireChamp(c.texte), c.valeur);
        EXPECT_EQ(erreurChamp(c.texte).has_value(), !c.valeur.has_value());
    }
}

TEST(EncaissementRegles, Remises)
{
    EXPECT_EQ(pourcentDepuisFcfa("1500", 10000), "15");
    // 1 050 out of 10 000 is 10.5 %: a percentage that is not whole is written with two decimals
    // and a point.
    EXPECT_EQ(pourcentDepuisFcfa("1050", 10000), "10.50");
    // This direction has no ceiling at 100 %, whereas fcfaDepuisPourcent stops at the total: 150 %
    // of 10 000 gives 10 000.
    EXPECT_EQ(pourcentDepuisFcfa("12000", 10000), "120");
    EXPECT_EQ(pourcentDepuisFcfa("0", 10000), "");
    // With a total of 0 there is no ratio to compute, so the percentage stays blank instead of
    // dividing by zero.
    EXPECT_EQ(pourcentDepuisFcfa("500", 0), "");
    EXPECT_EQ(fcfaDepuisPourcent("12.5", 10000), "1250");
    EXPECT_EQ(fcfaDepuisPourcent("12,5", 10000), "1250");
    EXPECT_EQ(fcfaDepuisPourcent("150", 10000), "10000");
    EXPECT_EQ(fcfaDepuisPourcent("", 10000), "0");
    EXPECT_EQ(fcfaDepuisPourcent("33.333", 1000), "333");
}

// The derived amounts of a folio of 10 000, case by case.
TEST(EncaissementRegles, MontantsDerives)
{
    // A negative solde is money the client has with the shop, a positive one is a debt, and
    // nullopt means no balance at all. The last five numbers are the expected results.
    struct Cas {
        const char* nom;
        std::optional<double> solde;
        SaisieEncaissement saisie;
        double net, especes, vousLuiDevez, rendu, reste;
    };
    auto saisie = [](QString recu, QString mobile = "0", QString carte = "0", QString vers = "0",
                     QString remise = "0", bool solde = false, QString mode = "cash") {
        SaisieEncaissement s;
        s.montantRecu = recu;
        s.mobile = mobile;
        s.carte = carte;
        s.versCompte = vers;
        s.remiseFcfa = remise;
        s.utiliserSolde = solde;
        s.modePaiement = mode;
        return s;
    };
    // In the row with 5 000 by mobile, cash is 12 000 − 5 000 = 7 000, the overpayment 12 000 − 10
    // 000 = 2 000, and the change 2 000 − 500 = 1 500. Discount and balance lower the net to 0 at
    // the least. In credit mode the amount put on account is ignored.
    const std::vector<Cas> cas{
        {"remise de 1 500", std::nullopt, saisie("8500", "0", "0", "0", "1500"), 8500, 8500, 0, 0, 0},
        {"remise au-delà du total", std::nullopt, saisie("", "0", "0", "0", "12000"), 0, 0, 0, 0, 0},
        {"solde de −3 000 utilisé", -3000.0, saisie("7000", "0", "0", "0", "0", true), 7000, 7000, 0, 0, 0},
        {"solde de −3 000 offert, pas coché", -3000.0, saisie("7000"), 10000, 7000, 0, 0, 3000},
        {"solde de −15 000 utilisé", -15000.0, saisie("", "0", "0", "0", "0", true), 0, 0, 0, 0, 0},
        {"solde débiteur: rien à utiliser", 4000.0, saisie("10000", "0", "0", "0", "0", true), 10000, 10000, 0, 0, 0},
        {"8 000 sur 10 000", std::nullopt, saisie("8000"), 10000, 8000, 0, 0, 2000},
        {"12 000 dont 5 000 mobile, 500 en compte", std::nullopt, saisie("12000", "5000", "0", "500"), 10000, 7000,
         2000, 1500, 0},
        {"montant avec blanc", std::nullopt, saisie("12 000", "5 000"), 10000, 7000, 2000, 2000, 0},
        {"champ illisible compté 0", std::nullopt, saisie("abc"), 10000, 0, 0, 0, 10000},
        {"crédit: rien mis en compte", std::nullopt, saisie("4000", "0", "0", "3000", "0", false, "credit"), 10000,
         4000, 0, 0, 6000},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const MontantsEncaissement m = MontantsEncaissement::calculer(10000, c.solde, c.saisie);
        EXPECT_DOUBLE_EQ(m.netARegler, c.net);
        EXPECT_DOUBLE_EQ(m.especesVal, c.especes);
        EXPECT_DOUBLE_EQ(m.vousLuiDevez, c.vousLuiDevez);
        EXPECT_DOUBLE_EQ(m.montantRendu, c.rendu);
        EXPECT_DOUBLE_EQ(m.resteAPayer, c.reste);
    }
    // The available balance is reported as a positive amount even when the box is not ticked; only
    // the used part stays 0.
    const MontantsEncaissement offert = MontantsEncaissement::calculer(10000, -3000.0, saisie("0"));
    EXPECT_DOUBLE_EQ(offert.soldeDisponible, 3000);
    EXPECT_DOUBLE_EQ(offert.soldeUtilise, 0);
}

TEST(EncaissementRegles, BasculeDeMode)
{
    SaisieEncaissement s;
    s.montantRecu = "8000";
    // A mode is returned only when it must change: 8 000 of 10 000 moves cash to credit, full
    // payment moves credit to cash, and a mode that already fits gives nullopt.
    EXPECT_EQ(modeApresSaisie(MontantsEncaissement::calculer(10000, std::nullopt, s), "cash"), "credit");
    s.montantRecu = "10000";
    EXPECT_EQ(modeApresSaisie(MontantsEncaissement::calculer(10000, std::nullopt, s), "credit"), "cash");
    EXPECT_EQ(modeApresSaisie(MontantsEncaissement::calculer(10000, std::nullopt, s), "cash"), std::nullopt);
    s.remiseFcfa = "10000"; // nothing left to pay: no switch
    s.montantRecu = "";
    EXPECT_EQ(modeApresSaisie(MontantsEncaissement::calculer(10000, std::nullopt, s), "cash"), std::nullopt);
}

// The checks before a collection, in their order, on a folio of 10 000.
TEST(EncaissementRegles, Verifications)
{
    struct Cas {
        const char* nom;
        QString recu, mobile, carte, vers, mode;
        bool client;
        QString nom_;
        std::optional<QString> message;
    };
    // Limits are inclusive: 6 000 + 6 000 of 12 000 passes and 6 001 does not. The letter O in
    // "1O000" makes the field count 0, yet the field error is expected rather than the
    // insufficient amount, so unreadable fields are checked first.
    const std::vector<Cas> cas{
        {"comptant insuffisant", "8000", "0", "0", "0", "cash", false, "", "Montant insuffisant. Saisissez au moins 10 000 FCFA."},
        {"crédit couvrant le net", "10000", "0", "0", "0", "credit", true, "",
         "En mode Crédit, l'avance doit être inférieure au total. Utilisez Comptant pour un paiement complet."},
        {"mobile + carte au-delà", "12000", "6000", "6001", "0", "cash", false, "",
         "La répartition Mobile + Carte dépasse le montant reçu (12 000 FCFA)."},
        {"mobile + carte égal", "12000", "6000", "6000", "0", "cash", false, "", std::nullopt},
        {"mis en compte au-delà du trop-perçu", "12000", "0", "0", "2001", "cash", false, "",
         "Le montant mis en compte dépasse le trop-perçu (2 000 FCFA)."},
        {"mis en compte égal au trop-perçu", "12000", "0", "0", "2000", "cash", false, "", std::nullopt},
        {"mis en compte négatif", "12000", "0", "0", "-5", "cash", false, "", "Corrigez les montants signalés en rouge."},
        {"montant illisible", "1O000", "0", "0", "0", "cash", false, "", "Corrigez les montants signalés en rouge."},
        {"crédit sans nom", "2000", "0", "0", "0", "credit", false, "  ", "Saisir un nom de client pour une vente à crédit"},
        {"crédit au nom de passage", "2000", "0", "0", "0", "credit", false, "CLIENT DE PASSAGE",
         "Saisir un nom de client pour une vente à crédit"},
        {"crédit nommé", "2000", "0", "0", "0", "credit", false, "Moussa", std::nullopt},
        {"crédit d'un compte, champ en compte oublié", "2000", "0", "0", "abc", "credit", true, "", std::nullopt},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        SaisieEncaissement s;
        s.montantRecu = c.recu;
        s.mobile = c.mobile;
        s.carte = c.carte;
        s.versCompte = c.vers;
        s.modePaiement = c.mode;
        const MontantsEncaissement m = MontantsEncaissement::calculer(10000, std::nullopt, s);
        const std::optional<QString> message = verifier(s, m, c.client, c.nom_);
        EXPECT_EQ(message.has_value(), c.message.has_value());
        if (message && c.message) {
            // Amounts in the messages are grouped with no-break spaces; they become plain ones
            // here so that the table can be typed normally.
            EXPECT_EQ(QString(*message).replace(QChar(0x00A0), u' '), *c.message);
        }
    }
}

} // namespace
