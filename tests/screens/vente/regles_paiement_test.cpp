/*
 * Runs the payment rules through tables of typed texts and expected results, with no window or
 * database. Typed fields go in as a SaisiePaiement, MontantsPaiement::calculer turns them into
 * amounts, and the mode rule and the checks before a collection work from those amounts. The
 * field, discount, mode and amount rules run under both venteDirecte and encaissementCaisse, so a
 * row shows where the two settings agree or part. The last test uses the collection's setting
 * alone and compares the message shown to the user.
 */
#include "screens/vente/caisse_encaissement_regles.h"
#include "screens/vente/montants_paiement.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ReglesPaiement::encaissementCaisse;
using ReglesPaiement::venteDirecte;

// A case's outcome on the direct sale and on the collection; none for the collection means
// the same outcome.
template <typename T>
struct ParEcran {
    T vente;
    std::optional<T> caisse = std::nullopt;
    // The fallback is made on reading: {"1000"} gives "1000" for both settings, while {"", "0"}
    // gives "" for the sale and "0" for the collection.
    T pourCaisse() const { return caisse.value_or(vente); }
};

// Holds three functions to one another: when lireChamp gives no value, erreurChamp must give a
// message and valeurChamp must give 0. A refused field therefore has the same value as a typed 0,
// and the missing value or the message is what tells them apart.
TEST(ReglesPaiement, LectureDesChamps)
{
    const struct {
        QString texte;
        // No value means refused, not empty: an empty text reads as 0 without error. The comma is
        // a decimal mark, so "1,500" is 1.5, while a plain, narrow or no-break space groups
        // thousands.
        std::optional<double> vente, caisse;
    } cas[] = {
        {"", 0.0, 0.0},
        {"0", 0.0, 0.0},
        {"1 500", 1500.0, 1500.0},
        {QStringLiteral("1\u202F500"), 1500.0, 1500.0},
        {QStringLiteral("2\u00A0000,5"), 2000.5, 2000.5},
        {"1,5", 1.5, 1.5},
        {"1,500", 1.5, 1.5},
        {"-3", -3.0, std::nullopt},
        {"abc", std::nullopt, std::nullopt},
        {"12a", std::nullopt, std::nullopt},
    };
    for (const auto& c : cas) {
        // EXPECT failures do not stop the loop, so the trace tells which text failed.
        SCOPED_TRACE(c.texte.toStdString());
        EXPECT_EQ(ReglesPaiement::lireChamp(c.texte, venteDirecte), c.vente);
        EXPECT_EQ(ReglesPaiement::erreurChamp(c.texte, venteDirecte).has_value(), !c.vente.has_value());
        // A refused text counts as 0 as a whole: "12a" gives 0, not the 12 it starts with. Exact
        // comparison holds here because values such as 1.5 and 2000.5 have an exact binary form.
        EXPECT_EQ(ReglesPaiement::valeurChamp(c.texte, venteDirecte), c.vente.value_or(0.0));
        EXPECT_EQ(ReglesPaiement::lireChamp(c.texte, encaissementCaisse), c.caisse);
        EXPECT_EQ(ReglesPaiement::erreurChamp(c.texte, encaissementCaisse).has_value(), !c.caisse.has_value());
        EXPECT_EQ(ReglesPaiement::valeurChamp(c.texte, encaissementCaisse), c.caisse.value_or(0.0));
    }
    // The table looks at whether there is a message, not at which one. A negative amount and an
    // unreadable one must read differently; an empty optional is unequal to any text, so a missing
    // error fails here too.
    EXPECT_EQ(ReglesPaiement::erreurChamp("-3", encaissementCaisse), QStringLiteral("Montant négatif"));
    EXPECT_EQ(ReglesPaiement::erreurChamp("abc", encaissementCaisse), QStringLiteral("Montant invalide"));
}

// The discount fields kept in step: a percentage gives an amount, an amount a percentage.
TEST(ReglesPaiement, Remises)
{
    const struct {
        QString pourcent;
        double total;
        // The amount is written whole and held to the total: 33.333 % of 1000 is 333.33 and gives
        // "333", and 150 % of 8000 gives "8000". With no usable percentage the sale empties the
        // field and the collection writes "0".
        ParEcran<QString> montant;
    } versMontant[] = {
        {"12.5", 8000, {"1000"}},
        {"12,5", 8000, {"1000"}},
        {"12.5", 10000, {"1250"}},
        {"150", 8000, {"8000"}},
        {"33.333", 1000, {"333"}},
        {"0", 8000, {"", "0"}},
        {"abc", 8000, {"", "0"}},
        {"", 10000, {"", "0"}},
        {"-5", 10000, {"", "0"}},
    };
    for (const auto& c : versMontant) {
        SCOPED_TRACE(c.pourcent.toStdString());
        EXPECT_EQ(ReglesPaiement::pourcentVersMontant(c.pourcent, c.total, venteDirecte), c.montant.vente);
        EXPECT_EQ(ReglesPaiement::pourcentVersMontant(c.pourcent, c.total, encaissementCaisse), c.montant.pourCaisse());
    }
    // The amount is used as typed: above the total it gives more than 100.
    const struct {
        QString montant;
        double total;
        // Rounded to two decimals, which are dropped when they come to zero: 1000 of 3000 gives
        // "33.33", 1050 of 10000 gives "10.50", and 2999.9 of 3000 is 99.997 and gives "100". A
        // zero total would mean dividing by zero, so it gives an empty text, as do a zero and a
        // negative amount. Both settings must agree, hence one expected text.
        QString pourcent;
    } versPourcent[] = {
        {"1 000", 3000, "33.33"}, {"1500", 3000, "50"}, {"1500", 10000, "15"}, {"1050", 10000, "10.50"},
        {"12000", 10000, "120"},  {"2999.9", 3000, "100"}, {"0", 10000, ""},   {"1500", 0, ""},
        {"-1000", 3000, ""},
    };
    for (const auto& c : versPourcent) {
        SCOPED_TRACE(c.montant.toStdString());
        EXPECT_EQ(ReglesPaiement::montantVersPourcent(c.montant, c.total, venteDirecte), c.pourcent);
        EXPECT_EQ(ReglesPaiement::montantVersPourcent(c.montant, c.total, encaissementCaisse), c.pourcent);
    }
}

TEST(ReglesPaiement, ModeAutomatique)
{
    struct Cas {
        const char* nom;
        // The text tells an empty field from a typed one; the amount compared comes from paye. ""
        // and "0" both come with 0 paid, yet the sale leaves the mode alone for the first and
        // moves to credit for the second.
        QString texte;
        double paye, net;
        QString mode;
        // The mode to switch to, or no value when the current one stays. Paying exactly the net is
        // enough: 10000 on 10000 in credit goes back to cash. A net of 0 changes nothing.
        std::optional<QString> vente, caisse;
    };
    const QString credit = QStringLiteral("credit"), cash = QStringLiteral("cash");
    const std::vector<Cas> cas{
        {"insuffisant en cash: credit", "3 000", 3000, 5000, "cash", credit, credit},
        {"suffisant en credit: cash", "6 000", 6000, 5000, "credit", cash, cash},
        {"exact en credit: cash", "10000", 10000, 10000, "credit", cash, cash},
        {"exact en cash: rien", "10000", 10000, 10000, "cash", std::nullopt, std::nullopt},
        {"champ vide: rien a la vente, credit a la caisse", "", 0, 5000, "cash", std::nullopt, credit},
        {"zero saisi compte comme saisi", "0", 0, 5000, "cash", credit, credit},
        {"illisible compte 0", "abc", 0, 5000, "cash", credit, credit},
        {"net nul: rien", "0", 0, 0, "credit", std::nullopt, std::nullopt},
        {"net nul, champ vide: rien", "", 0, 0, "cash", std::nullopt, std::nullopt},
        {"insuffisant deja en credit: rien", "1000", 1000, 5000, "credit", std::nullopt, std::nullopt},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // Filled by hand rather than by calculer, so that a failure here points at the mode rule
        // and not at the amounts.
        MontantsPaiement m;
        m.montantPaye = c.paye;
        m.netARegler = c.net;
        EXPECT_EQ(ReglesPaiement::modeApresSaisie(c.texte, m, c.mode, venteDirecte), c.vente);
        EXPECT_EQ(ReglesPaiement::modeApresSaisie(c.texte, m, c.mode, encaissementCaisse), c.caisse);
    }
}

// The amount chain from the total to the change and the balance left, through both screens'
// settings.
TEST(ReglesPaiement, ChaineDesMontants)
{
    struct Attendu {
        // The rows fill these by position and they share one type, so reordering them would
        // compile and compare the wrong amounts. For 12000 paid on 10000 with 5000 by mobile and
        // 500 to the account: especes 12000 - 5000 = 7000, vousLuiDevez 2000, rendu 2000 - 500 =
        // 1500, reste 0.
        double remise, soldeUtilise, net, mobile, carte, vers, especes, vousLuiDevez, rendu, reste;
        // Tells a refused discount from none, since both count as 0: "12a" sets it in both
        // settings, "-500" in the collection alone.
        bool remiseInvalide = false;
    };
    struct Cas {
        const char* nom;
        double total;
        // A negative balance is credit the client can spend, a positive one gives none. The credit
        // used stops at the amount due: -15000 on a total of 10000 uses 10000 and leaves a net of
        // 0.
        std::optional<double> solde;
        SaisiePaiement saisie;
        // Rows with {} lean on the defaults: credit on account used, card offered, discount off,
        // not a credit sale. Changing a default changes what those rows test.
        OptionsMontants options;
        ParEcran<Attendu> attendu;
    };
    // Without this option the sale counts a typed discount as 0, so the discount rows need it to
    // test anything there.
    const OptionsMontants remise{.remiseActivee = true};
    // In the negative row the sale keeps the signs: especes is 12000 + 3000 = 15000 and rendu 2000
    // + 500 = 2500. The collection counts both negatives as 0, giving 12000 and 2000. Where mobile
    // and card exceed the payment, 10000 - 4000 - 7000 is below zero and especes stops at 0.
    const std::vector<Cas> cas{
        {"tout vide", 10000, std::nullopt, {}, {}, {{0, 0, 10000, 0, 0, 0, 0, 0, 0, 10000}}},
        {"paye exactement", 10000, std::nullopt, {.montantPaye = "10000"}, {},
         {{0, 0, 10000, 0, 0, 0, 10000, 0, 0, 0}}},
        {"8 000 sur 10 000", 10000, std::nullopt, {.montantPaye = "8000"}, {},
         {{0, 0, 10000, 0, 0, 0, 8000, 0, 0, 2000}}},
        {"12 000 dont 5 000 mobile, 500 en compte", 10000, std::nullopt,
         {.montantPaye = "12000", .mobile = "5000", .versCompte = "500"}, {},
         {{0, 0, 10000, 5000, 0, 500, 7000, 2000, 1500, 0}}},
        {"montant avec blanc", 10000, std::nullopt, {.montantPaye = "12 000", .mobile = "5 000"}, {},
         {{0, 0, 10000, 5000, 0, 0, 7000, 2000, 2000, 0}}},
        {"surpaiement avec avoir", 7500, std::nullopt,
         {.montantPaye = "10 000", .mobile = "0", .carte = "0", .versCompte = "2 000"}, {},
         {{0, 0, 7500, 0, 0, 2000, 10000, 2500, 500, 0}}},
        {"champ illisible compte 0", 10000, std::nullopt, {.montantPaye = "abc"}, {},
         {{0, 0, 10000, 0, 0, 0, 0, 0, 0, 10000}}},
        {"mobile et carte au-dela du paye: especes a 0", 10000, std::nullopt,
         {.montantPaye = "10000", .mobile = "4000", .carte = "7000"}, {},
         {{0, 0, 10000, 4000, 7000, 0, 0, 0, 0, 0}}},
        {"avoir ignore en mode credit", 10000, std::nullopt, {.montantPaye = "3000", .versCompte = "5000"},
         {.credit = true}, {{0, 0, 10000, 0, 0, 0, 3000, 0, 0, 7000}}},
        // The discount.
        {"remise de 1 500", 10000, std::nullopt, {.remiseMontant = "1500", .montantPaye = "8500"}, remise,
         {{1500, 0, 8500, 0, 0, 0, 8500, 0, 0, 0}}},
        {"remise au-dela du total", 10000, std::nullopt, {.remiseMontant = "12000"}, remise,
         {{10000, 0, 0, 0, 0, 0, 0, 0, 0, 0}}},
        {"remise illisible: aucune", 10000, std::nullopt, {.remiseMontant = "12a"}, remise,
         {{0, 0, 10000, 0, 0, 0, 0, 0, 0, 10000, true}}},
        {"remise negative: aucune, refusee par la caisse", 10000, std::nullopt, {.remiseMontant = "-500"}, remise,
         {{0, 0, 10000, 0, 0, 0, 0, 0, 0, 10000}, Attendu{0, 0, 10000, 0, 0, 0, 0, 0, 0, 10000, true}}},
        // The client's credit on account.
        {"credit du compte plus grand que le total", 2000, -3000, {}, {}, {{0, 2000, 0, 0, 0, 0, 0, 0, 0, 0}}},
        {"credit du compte partiel", 2000, -1000, {}, {}, {{0, 1000, 1000, 0, 0, 0, 0, 0, 0, 1000}}},
        {"solde de -3 000 utilise", 10000, -3000, {.montantPaye = "7000"}, {},
         {{0, 3000, 7000, 0, 0, 0, 7000, 0, 0, 0}}},
        {"solde de -3 000 offert, pas coche", 10000, -3000, {.montantPaye = "7000"}, {.utiliserSolde = false},
         {{0, 0, 10000, 0, 0, 0, 7000, 0, 0, 3000}}},
        {"solde de -15 000 utilise", 10000, -15000, {}, {}, {{0, 10000, 0, 0, 0, 0, 0, 0, 0, 0}}},
        {"solde debiteur: pas de credit", 2000, 500, {}, {}, {{0, 0, 2000, 0, 0, 0, 0, 0, 0, 2000}}},
        // Where the two screens differ: the sale counts a hidden field as 0, the collection
        // counts it as typed; the collection refuses a negative amount.
        {"remise desactivee", 10000, std::nullopt, {.remiseMontant = "2000"}, {},
         {{0, 0, 10000, 0, 0, 0, 0, 0, 0, 10000}, Attendu{2000, 0, 8000, 0, 0, 0, 0, 0, 0, 8000}}},
        {"rien paye: parts restees", 5000, std::nullopt,
         {.montantPaye = "", .mobile = "4000", .carte = "3000", .versCompte = "500"}, {},
         {{0, 0, 5000, 0, 0, 0, 0, 0, 0, 5000}, Attendu{0, 0, 5000, 4000, 3000, 500, 0, 0, 0, 5000}}},
        {"carte non proposee", 5000, std::nullopt, {.montantPaye = "8000", .mobile = "1000", .carte = "3000"},
         {.carteActif = false},
         {{0, 0, 5000, 1000, 0, 0, 7000, 3000, 3000, 0}, Attendu{0, 0, 5000, 1000, 3000, 0, 4000, 3000, 3000, 0}}},
        {"montants negatifs", 10000, std::nullopt, {.montantPaye = "12000", .mobile = "-3000", .versCompte = "-500"},
         {},
         {{0, 0, 10000, -3000, 0, -500, 15000, 2000, 2500, 0},
          Attendu{0, 0, 10000, 0, 0, 0, 12000, 2000, 2000, 0}}},
    };
    for (const Cas& c : cas) {
        for (const bool caisse : {false, true}) {
            // The same row runs twice, so its name alone would not tell which setting failed.
            SCOPED_TRACE(std::string(c.nom) + (caisse ? " (caisse)" : " (vente)"));
            const Attendu a = caisse ? c.attendu.pourCaisse() : c.attendu.vente;
            const MontantsPaiement m = MontantsPaiement::calculer(c.total, c.solde, c.saisie, c.options,
                                                                  caisse ? encaissementCaisse : venteDirecte);
            EXPECT_DOUBLE_EQ(m.remise, a.remise);
            EXPECT_DOUBLE_EQ(m.soldeUtilise, a.soldeUtilise);
            EXPECT_DOUBLE_EQ(m.netARegler, a.net);
            EXPECT_DOUBLE_EQ(m.mobileVal, a.mobile);
            EXPECT_DOUBLE_EQ(m.carteVal, a.carte);
            EXPECT_DOUBLE_EQ(m.versCompteVal, a.vers);
            EXPECT_DOUBLE_EQ(m.especesVal, a.especes);
            EXPECT_DOUBLE_EQ(m.vousLuiDevez, a.vousLuiDevez);
            EXPECT_DOUBLE_EQ(m.montantRendu, a.rendu);
            EXPECT_DOUBLE_EQ(m.resteAPayer, a.reste);
            EXPECT_EQ(m.remiseInvalide, a.remiseInvalide);
        }
    }
    // The credit on account is shown when offered, used or not.
    const MontantsPaiement offert = MontantsPaiement::calculer(10000, -3000.0, {.montantPaye = "0"},
                                                               {.utiliserSolde = false}, encaissementCaisse);
    // Attendu has no field for the credit on offer, so the table cannot check it. A balance of
    // -3000 is offered as a positive 3000.
    EXPECT_DOUBLE_EQ(offert.soldeDisponible, 3000);
    EXPECT_DOUBLE_EQ(offert.soldeUtilise, 0);
}

// The checks before a collection, in their order, on a folio of 10 000.
TEST(ReglesCaisseEncaissement, Verifications)
{
    struct Cas {
        const char* nom;
        // Kept as typed, because the unreadable cases need the text: "1O000" holds a letter O, not
        // a zero.
        QString recu, mobile, carte, vers, mode;
        bool client;
        // Matters for a credit with no client account: blanks and "CLIENT DE PASSAGE" do not count
        // as a name, "Moussa" does. With an account the name may stay empty.
        QString nom_;
        // No value means the collection is accepted. The limits are inclusive: on 12000 received,
        // 6000 + 6000 passes and 6001 is refused; the surplus is 12000 - 10000 = 2000, so 2000 to
        // the account passes and 2001 does not.
        std::optional<QString> message;
    };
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
        const SaisiePaiement s{.montantPaye = c.recu, .mobile = c.mobile, .carte = c.carte, .versCompte = c.vers};
        // One flag feeds both calculer and verifier, so the amounts and the checks agree on the
        // mode. In credit the account field is ignored, which is why "abc" left in it is accepted.
        const bool credit = c.mode == "credit";
        const MontantsPaiement m =
            MontantsPaiement::calculer(10000, std::nullopt, s, {.credit = credit}, encaissementCaisse);
        // The typed texts go in beside the amounts because an unreadable field already counts as 0
        // in m. "1O000" must be reported as a field to correct, ahead of the message for an
        // insufficient amount.
        const std::optional<QString> message = ReglesCaisseEncaissement::verifier(s, m, credit, c.client, c.nom_);
        EXPECT_EQ(message.has_value(), c.message.has_value());
        // Guards the dereferences: when one side alone has a message, the line above has already
        // failed and there is no text to compare.
        if (message && c.message) {
            // The messages group thousands with a no-break space while the table uses a plain one.
            // The replacement works in place, so it is made on a copy of the const message.
            EXPECT_EQ(QString(*message).replace(QChar(0x00A0), u' '), *c.message);
        }
    }
}

} // namespace
