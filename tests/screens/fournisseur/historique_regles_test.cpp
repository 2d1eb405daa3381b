/*
 * Checks the rules behind the supplier order list as plain function calls, on orders built in
 * memory, with neither window nor database. Filtering returns positions in the source list rather
 * than orders, and the total is then taken over that same list and those positions, so the two
 * must be passed together. The remaining cases tie status and permission codes to buttons, the
 * size of the load to the footer's notice, and ids, dates and statuses to their texts.
 */
#include "documents/historique_commandes_pdf.h"
#include "screens/fournisseur/onglets/appros_regles.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// The date stays text so that a case can pass an empty or unreadable one; std::nullopt as supplier
// makes an order that belongs to none.
StockAppro commande(int id, const char* statut, const QString& date, double total = 1000, std::optional<int> fournisseur = 1)
{
    StockAppro a;
    a.id = id;
    a.statut = QString::fromLatin1(statut);
    a.date_commande = date;
    a.montant_total = total;
    a.fournisseur_id = fournisseur;
    return a;
}

const QDate debut(2025, 6, 1);
const QDate fin(2025, 6, 15);

// Leaves the supplier unset, so only the dates and the status narrow the list until a case adds
// one.
FiltresAppros periode(const char* statut = "tous")
{
    FiltresAppros f;
    f.du = debut;
    f.au = fin;
    f.statut = QString::fromLatin1(statut);
    return f;
}

} // namespace

// The period takes both end days; an order whose date text is not a date passes any period;
// a start after the end lists nothing and totals 0.
TEST(ApprosRegles, Periode)
{
    struct Cas {
        const char* nom;
        QString date;
        bool retenue;
    };
    const Cas cas[] = {
        {"premier jour", QStringLiteral("2025-06-01"), true},
        {"dernier jour", QStringLiteral("2025-06-15"), true},
        {"veille", QStringLiteral("2025-05-31"), false},
        {"lendemain", QStringLiteral("2025-06-16"), false},
        {"texte vide", QString(), true},
        {"pas une date", QStringLiteral("bientôt"), true},
    };
    for (const Cas& c : cas) EXPECT_EQ(ApprosRegles::retenue(commande(1, "recu", c.date), periode()), c.retenue) << c.nom;

    const QList<StockAppro> appros{commande(1, "recu", QStringLiteral("2025-06-10"), 500),
                                   commande(2, "en_attente", QStringLiteral("2025-06-01"), 700)};
    // Both orders fall inside 1 to 15 June, so they would pass the normal period; only the start
    // of 16 June against the end of 15 June empties the list.
    FiltresAppros inverse = periode();
    inverse.du = fin.addDays(1);
    const QList<int> rien = ApprosRegles::filtrer(appros, inverse);
    EXPECT_TRUE(rien.isEmpty());
    EXPECT_EQ(compteCommandes(rien.size(), false), QStringLiteral("0 commande(s)"));
    EXPECT_EQ(ApprosRegles::total(appros, rien), 0.0);
}

// "En cours" keeps any status but received and cancelled; "Tous" counts and totals the
// cancelled ones; the supplier filter leaves out orders without a supplier.
TEST(ApprosRegles, StatutsFournisseurEtTotal)
{
    const QString jour = QStringLiteral("2025-06-05");
    // Each amount is double the one before, so every subset has its own sum and a wrong selection
    // cannot reach the right total by chance. Positions start at 0: order 1 is at position 0.
    const QList<StockAppro> appros{commande(1, "en_attente", jour, 100),    commande(2, "recu", jour, 200),
                                   commande(3, "partiel", jour, 400),       commande(4, "annule", jour, 800),
                                   commande(5, "brouillon", jour, 1600, 2), commande(6, "recu", jour, 3200, std::nullopt)};
    struct Cas {
        const char* statut;
        QList<int> positions;
        double total;
    };
    // "partiel" counts as received: it is missing from "en_cours", which keeps 100 + 1600 = 1700,
    // and present in "receptionne", which adds 200 + 400 + 3200 = 3800.
    const Cas cas[] = {
        {"tous", {0, 1, 2, 3, 4, 5}, 6300},
        {"en_cours", {0, 4}, 1700},
        {"receptionne", {1, 2, 5}, 3800},
        {"annule", {3}, 800},
    };
    for (const Cas& c : cas) {
        const QList<int> p = ApprosRegles::filtrer(appros, periode(c.statut));
        EXPECT_EQ(p, c.positions) << c.statut;
        EXPECT_EQ(ApprosRegles::total(appros, p), c.total) << c.statut;
    }
    // Position 4 is the order of supplier 2; position 5 has no supplier and must not slip through.
    FiltresAppros deux = periode();
    deux.fournisseurId = 2;
    EXPECT_EQ(ApprosRegles::filtrer(appros, deux), QList<int>{4});
}

// The footer's count says the load may be partial from 100 orders on.
TEST(ApprosRegles, AvisAuPlafond)
{
    EXPECT_EQ(compteCommandes(99, plafondCommandesAtteint(99)), QStringLiteral("99 commande(s)"));
    EXPECT_EQ(compteCommandes(100, plafondCommandesAtteint(100)),
              QStringLiteral("100 commande(s) (100 dernières commandes)"));
    // A filter narrows the count, the notice stays with the load.
    EXPECT_EQ(compteCommandes(3, plafondCommandesAtteint(100)), QStringLiteral("3 commande(s) (100 dernières commandes)"));
}

// The buttons by status, each limited to its code.
TEST(ApprosRegles, BoutonsParStatutEtCodes)
{
    const auto tous = [](int) { return true; };
    const auto aucun = [](int) { return false; };
    struct Cas {
        const char* statut;
        BoutonsAppro attendu;
    };
    // An unknown status gets the same buttons as "en_attente"; a cancelled order can only be
    // printed or taken up again.
    const Cas cas[] = {
        {"en_attente", {.imprimer = true, .annuler = true, .receptionner = true}},
        {"inconnu", {.imprimer = true, .annuler = true, .receptionner = true}},
        {"recu", {.imprimer = true, .modifier = true, .annuler = true}},
        {"partiel", {.imprimer = true, .modifier = true, .annuler = true}},
        {"annule", {.imprimer = true, .reprendre = true}},
    };
    for (const Cas& c : cas) {
        const StockAppro a = commande(1, c.statut, QString());
        EXPECT_EQ(ApprosRegles::boutons(a, tous), c.attendu) << c.statut;
        // Without any code even printing is refused, whatever the status.
        EXPECT_EQ(ApprosRegles::boutons(a, aucun), BoutonsAppro{}) << c.statut;
    }
    // Each code alone opens only its own button.
    struct Code {
        int code;
        const char* statut;
        BoutonsAppro attendu;
    };
    // The last three rows hold a valid code on a status that does not offer its action, 209 on a
    // received order for example, and expect no button at all: code and status must both agree.
    const Code codes[] = {
        {212, "annule", {.imprimer = true}},      {211, "annule", {.reprendre = true}},
        {214, "recu", {.modifier = true}},        {210, "recu", {.annuler = true}},
        {209, "en_attente", {.receptionner = true}}, {209, "recu", {}},
        {214, "en_attente", {}},                  {211, "en_attente", {}},
    };
    for (const Code& c : codes)
        EXPECT_EQ(ApprosRegles::boutons(commande(1, c.statut, QString()), [&](int code) { return code == c.code; }),
                  c.attendu)
            << c.code << " " << c.statut;
}

TEST(ApprosRegles, Textes)
{
    // Stands in for an unreadable date in the list, where an empty date gives a dash instead; the
    // detail view shows the unreadable text as it is.
    const QDate jour(2025, 6, 20);
    EXPECT_EQ(ApprosRegles::numeroCourt(12), QStringLiteral("BC-12"));
    EXPECT_EQ(ApprosRegles::dateListe(QString(), jour), QStringLiteral("—"));
    EXPECT_EQ(ApprosRegles::dateListe(QStringLiteral("n/a"), jour), QStringLiteral("20/06/2025"));
    EXPECT_EQ(ApprosRegles::dateListe(QStringLiteral("2025-06-05"), jour), QStringLiteral("05/06/2025"));
    EXPECT_EQ(ApprosRegles::dateDetail(QStringLiteral("n/a")), QStringLiteral("n/a"));
    EXPECT_EQ(ApprosRegles::libelleStatut(QStringLiteral("xyz")), QStringLiteral("Commandé"));
    // The confirmation pads the number to six digits, BC-000012, where the short form above gives
    // BC-12.
    EXPECT_EQ(ApprosRegles::texteAnnulation(commande(12, "en_attente", QString()), false),
              QStringLiteral("Confirmer l'annulation de BC-000012 ?"));
    EXPECT_TRUE(ApprosRegles::texteAnnulation(commande(12, "recu", QString()), true)
                    .startsWith(QStringLiteral("Cette commande a déjà été reçue en stock.")));
    EXPECT_EQ(ApprosRegles::texteLignesSansProduit(2), QStringLiteral("2 ligne(s) sans produit au catalogue non reçue(s)."));
}
