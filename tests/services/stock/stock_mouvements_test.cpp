/*
 * Checks how the stock service writes and reads back movements: withdrawals of defective goods,
 * transfers from warehouse to shop, the filtered journal, and the report of what was sold, bought
 * and written off over a period. Tests create products with a shop and a warehouse stock, call the
 * service, then compare stocks and journal rows with what the quantities should give. Refused
 * calls are followed by checks that nothing moved. The report tests also insert sales and orders
 * directly by SQL, which lets them choose statuses and dates on either side of the period's
 * limits.
 */
#include "services/stock/stock_support.h"

#include <limits>

namespace {

using StockMouvementsBd = StockBd;
using Retrait = StockService::LigneRetrait;

// Builds one transfer line. Without a date the line brings no expiry date of its own, and the
// dates already on the product decide.
StockService::LigneTransfert Transfert(int produitId, double quantite, std::optional<QString> date = {})
{
    return {produitId, quantite, std::move(date)};
}

// Compares false with any number, so a check such as "quantity <= 0" does not stop it. The tests
// pass it to make sure that it is refused explicitly.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST_F(StockMouvementsBd, JournalBorneParJoursEntiers)
{
    const int id = produit("Cola", 10);
    ASSERT_TRUE(service->validerRetraitDefectueux(admin, QStringLiteral("2026-03-01"), {Retrait{false, "a", id, 1}}));
    ASSERT_TRUE(service->validerRetraitDefectueux(admin, QStringLiteral("2026-03-02"), {Retrait{false, "b", id, 1}}));
    ASSERT_TRUE(service->validerRetraitDefectueux(admin, QStringLiteral("2026-03-03"), {Retrait{false, "c", id, 1}}));
    // Moves b to the last second of its day. An upper bound read as 2026-03-02 00:00:00 would lose
    // this row, so finding it shows that the end day is covered whole.
    sql("UPDATE mouvements_stock SET created_at = '2026-03-02 23:59:59' WHERE motif = 'b'");

    auto motifs = [](const QList<LigneSql>& lignes) {
        QStringList m;
        for (const LigneSql& l : lignes) m << l.texte(QStringLiteral("motif"));
        return m;
    };
    const auto jour = [](const char* j) { return std::optional<QString>(QString::fromLatin1(j)); };
    // The same day as both bounds is a valid period of one day: a, dated the day before, and c,
    // dated the day after, stay out.
    EXPECT_EQ(motifs(service->getMouvements({}, jour("2026-03-02"), jour("2026-03-02"))), QStringList{"b"});
    // Type, period and product filters combine, and the later movement comes first: b, then a.
    EXPECT_EQ(motifs(service->getMouvements(QStringLiteral("defectueux"), jour("2026-03-01"), jour("2026-03-02"), id)),
              (QStringList{"b", "a"}));
    // The stock given at creation is journalled under a type other than "entree", so this filter
    // finds nothing.
    EXPECT_EQ(motifs(service->getMouvements(QStringLiteral("entree"))), QStringList());
    EXPECT_EQ(service->getMouvements().size(), 4); // the initial stock too, newest first
    EXPECT_EQ(service->getMouvements().first().texte(QStringLiteral("user_nom")), QStringLiteral("Awa Admin"));

    // A failure is told apart from an empty answer: it is thrown.
    EXPECT_THROW(service->getMouvements({}, jour("02/03/2026")), Erreur);
}

TEST_F(StockMouvementsBd, RetraitRapideDeToutLeStock)
{
    const int id = produit("Bière", 5);
    const SessionAuth caissier = session(QStringLiteral("caissier"));
    EXPECT_FALSE(service->saveMouvement(caissier, QStringLiteral("Cassé"), id, 1)); // no right 1002
    // 0.00004 is above zero but becomes 0.0000 at four decimals, and it is refused like a plain
    // zero. The value is streamed so that a failure names the quantity concerned.
    for (const double q : {0.0, -1.0, 0.00004, nan, std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(service->saveMouvement(gerant, QStringLiteral("Cassé"), id, q)) << q;
    // An excess of 0.0001 is enough for a refusal; the quantity is not cut down to the 5
    // available.
    EXPECT_FALSE(service->saveMouvement(gerant, QStringLiteral("Cassé"), id, 5.0001));
    // Refused attempts leave no trace. The journal helper also leaves out the initial stock
    // movement, which getMouvements does return.
    EXPECT_EQ(journal(id), QStringList());

    // Taking exactly the whole stock, 5 of 5, succeeds and gives back 0.0. The next unit is
    // refused because nothing is left.
    EXPECT_EQ(service->saveMouvement(gerant, QStringLiteral("Cassé"), id, 5), 0.0);
    EXPECT_FALSE(service->saveMouvement(gerant, QStringLiteral("Cassé"), id, 1));
    EXPECT_EQ(boutique(id), 0);
    // A row reads type, quantity, stock before, stock after, then the place of origin. A quick
    // withdrawal leaves the origin empty (∅), while one made under a header records boutique or
    // magasin.
    EXPECT_EQ(journal(id), QStringList{QStringLiteral("defectueux|5|5|0|∅|∅")});
}

TEST_F(StockMouvementsBd, RetraitMultipleDepuisLeMagasinEtLignesDuMemeProduit)
{
    const int a = produit("Eau", 0, 6);
    const int b = produit("Jus", 4, 0);
    // The flag that opens each line picks the stock: true takes from the warehouse, false from the
    // shop. Product b appears twice, and its two lines together use up exactly its 4 units.
    ASSERT_TRUE(service->validerRetraitDefectueux(
        gerant, QStringLiteral("2026-04-05"),
        {Retrait{true, QStringLiteral("Périmé"), a, 6}, Retrait{false, QStringLiteral("Cassé"), b, 1.5},
         Retrait{false, QStringLiteral("Cassé"), b, 2.5}}));
    EXPECT_EQ(boutique(a), 0);
    EXPECT_EQ(magasin(a), 0);
    EXPECT_EQ(boutique(b), 0);
    EXPECT_EQ(journal(a), QStringList{QStringLiteral("defectueux|6|6|0|magasin|∅")});
    // The second line starts from what the first one left: 4 - 1.5 = 2.5, then 2.5 - 2.5 = 0.
    // Checking both against the initial 4 would give a wrong "before" on the second row.
    EXPECT_EQ(journal(b), (QStringList{QStringLiteral("defectueux|1.5|4|2.5|boutique|∅"),
                                       QStringLiteral("defectueux|2.5|2.5|0|boutique|∅")}));
    // DISTINCT reduces the three movements to a single row only if they share the date, the header
    // and its creator. The chosen day is stored at midnight.
    EXPECT_EQ(lignes("SELECT DISTINCT CAST(m.created_at AS CHAR), m.retrait_id = r.id, r.created_by FROM mouvements_stock m "
                     "JOIN retraits_defectueux r ON r.id = m.retrait_id"),
              QStringList{QStringLiteral("2026-04-05 00:00:00|1|%1").arg(adminId)});
}

TEST_F(StockMouvementsBd, RetraitDontLaTroisiemeLigneManqueNEcritRien)
{
    const int a = produit("A", 5);
    const int b = produit("B", 5);
    const int c = produit("C", 1);
    // Counted after the products are created, because their initial stocks add movements too.
    const qint64 mouvements = compter("mouvements_stock");
    // The first two lines could be served, but the third asks for 1.5 of 1. The withdrawal is all
    // or nothing: neither the header nor the earlier lines may remain.
    EXPECT_FALSE(service->validerRetraitDefectueux(
        gerant, QStringLiteral("2026-04-05"),
        {Retrait{false, "x", a, 1}, Retrait{false, "x", b, 2}, Retrait{false, "x", c, 1.5}}));
    EXPECT_EQ(compter("retraits_defectueux"), 0);
    EXPECT_EQ(compter("mouvements_stock"), mouvements);
    EXPECT_EQ(boutique(a), 5);
    EXPECT_EQ(boutique(b), 5);
    EXPECT_EQ(boutique(c), 1);
    // Refused before anything: no line, a bad quantity, a bad date.
    EXPECT_FALSE(service->validerRetraitDefectueux(gerant, QStringLiteral("2026-04-05"), {}));
    EXPECT_FALSE(service->validerRetraitDefectueux(gerant, QStringLiteral("2026-04-05"), {Retrait{false, "x", a, -1}}));
    EXPECT_FALSE(service->validerRetraitDefectueux(gerant, QStringLiteral("2026-04-05"), {Retrait{false, "x", a, nan}}));
    EXPECT_FALSE(service->validerRetraitDefectueux(gerant, QStringLiteral("5 avril"), {Retrait{false, "x", a, 1}}));
    EXPECT_EQ(compter("retraits_defectueux"), 0);
}

TEST_F(StockMouvementsBd, TransfertAvecAvertissements)
{
    const int court = produit("Court", 0, 5);
    const int vide = produit("Vide", 2, 0);
    const int ok = produit("Ok", 1, 10);
    const int efface = produit("Effacé", 0, 3);
    // With its row gone, this product's transfer line has nothing to act on. It is skipped without
    // a warning and does not stop the lines after it.
    sql("DELETE FROM tarifs WHERE id = :id", {{"id", efface}});

    // Unlike a withdrawal, a transfer handles its lines one by one. Court asks for 8 of 5 and gets
    // nothing rather than 5; the zero quantity is skipped silently; Ok moves 2.5, then 7.5.
    // Success can therefore be true with lines left out, and a caller has to read the warnings as
    // well.
    const StockService::ResultatTransfert r = service->transfererVersBoutique(
        gerant, QStringLiteral("2026-05-06"),
        {Transfert(court, 8), Transfert(vide, 1), Transfert(ok, 2.5), Transfert(ok, 0), Transfert(efface, 1),
         Transfert(ok, 7.5)});
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.avertissements,
              (QStringList{QStringLiteral("ESSAI STOCK Court : 8.0 demandé, seulement 5.0 encore disponible au moment du "
                                          "transfert — ignoré."),
                           QStringLiteral("ESSAI STOCK Vide : plus aucun stock magasin disponible — ignoré.")}));
    EXPECT_EQ(magasin(court), 5);
    // 1 already in the shop plus 2.5 and 7.5 transferred makes 11, which empties the warehouse's
    // 10.
    EXPECT_EQ(boutique(ok), 11);
    EXPECT_EQ(magasin(ok), 0);
    EXPECT_EQ(journal(ok), (QStringList{QStringLiteral("transfert_magasin|2.5|10|7.5|∅|∅"),
                                        QStringLiteral("transfert_magasin|7.5|7.5|0|∅|∅")}));

    // Refused whole: no right, a quantity that is not a number.
    const SessionAuth caissier = session(QStringLiteral("caissier"));
    EXPECT_FALSE(service->transfererVersBoutique(caissier, QStringLiteral("2026-05-06"), {Transfert(court, 1)}).success);
    // A zero only skips its own line, but NaN rejects the whole call: the valid first line moves
    // nothing either, and the warehouse keeps its 5.
    EXPECT_FALSE(service->transfererVersBoutique(gerant, QStringLiteral("2026-05-06"),
                                                 {Transfert(court, 1), Transfert(court, nan)})
                     .success);
    EXPECT_EQ(magasin(court), 5);
}

TEST_F(StockMouvementsBd, TransfertGardeLaDatePeremptionLaPlusProche)
{
    // One case: the dates held by shop and warehouse (null for none), the date brought by the
    // transfer line, and the shop date expected afterwards.
    struct Cas {
        const char* boutique;
        const char* magasin;
        std::optional<QString> apportee;
        const char* attendu;
    };
    // Without a brought date the earlier of the two wins, and a missing one is ignored. The shop's
    // date counts even though its stock is 0 here. A brought date replaces both, even when later:
    // 2027-06-30 is kept over 2027-03-01 and 2027-03-10.
    const QList<Cas> cas{
        {"2027-03-20", "2027-03-10", std::nullopt, "2027-03-10"},
        {"2027-03-01", "2027-03-10", std::nullopt, "2027-03-01"},
        {nullptr, "2027-03-10", std::nullopt, "2027-03-10"},
        {"2027-03-20", nullptr, std::nullopt, "2027-03-20"},
        {"2027-03-01", "2027-03-10", QStringLiteral("2027-06-30"), "2027-06-30"},
    };
    for (const Cas& c : cas) {
        // The address difference gives the index of the case, for a distinct product name. It
        // relies on c being a reference into the list; a copy would break it.
        const int id = produit(QStringLiteral("Daté %1").arg(&c - cas.data()), 0, 4);
        // An empty QVariant is bound as NULL, which stands for a stock without an expiry date.
        sql("UPDATE tarifs SET date_peremption_boutique = :b, date_peremption_magasin = :m WHERE id = :id",
            {{"b", c.boutique ? QVariant(QString::fromLatin1(c.boutique)) : QVariant()},
             {"m", c.magasin ? QVariant(QString::fromLatin1(c.magasin)) : QVariant()},
             {"id", id}});
        ASSERT_TRUE(service->transfererVersBoutique(gerant, QStringLiteral("2026-05-06"), {Transfert(id, 1, c.apportee)}).success);
        EXPECT_EQ(valeur("SELECT date_peremption_boutique FROM tarifs WHERE id = :id", {{"id", id}}),
                  QString::fromLatin1(c.attendu));
    }
}

// Adds helpers that insert sales and orders with a chosen status and date, and one that turns the
// report into text lines.
class FluxProduitsBd : public StockBd {
protected:
    int folio(const char* statut, const char* date)
    {
        return inserer("INSERT INTO folios (statut, created_at) VALUES (:s, :d)", {{"s", statut}, {"d", date}});
    }
    void vendre(int folioId, int produitId, double qte, double prix)
    {
        sql("INSERT INTO folio_lignes (folio_id, boisson_id, quantite, prix_unitaire, montant) VALUES (:f, :p, :q, :u, :m)",
            {{"f", folioId}, {"p", produitId}, {"q", qte}, {"u", prix}, {"m", qte * prix}});
    }
    void commande(const char* statut, const char* creee, const char* livree, int produitId, double qte, double prix)
    {
        const int a = inserer("INSERT INTO approvisionnements (statut, created_at, date_livraison) VALUES (:s, :c, :l)",
                              {{"s", statut}, {"c", creee}, {"l", livree ? QVariant(livree) : QVariant()}});
        // The ordered and received quantities are bound to the same value, so these tests do not
        // tell which of the two the report counts.
        sql("INSERT INTO lignes_approvisionnement (appro_id, boisson_id, quantite, qte_recue, prix_unitaire, montant) "
            "VALUES (:a, :p, :q, :q, :u, :m)",
            {{"a", a}, {"p", produitId}, {"q", qte}, {"u", prix}, {"m", qte * prix}});
    }
    // "categorie/produit: ventes prix×qte=montant… | def q | achats prix×qte=montant…".
    static QStringList resume(const QList<ProduitSortiCategorie>& flux)
    {
        // Flattens the report into one line of totals per category followed by its products, so
        // that a single comparison covers order, grouping and amounts.
        QStringList r;
        for (const ProduitSortiCategorie& c : flux) {
            r << QStringLiteral("[%1] vendu %2 acheté %3 défectueux %4")
                     .arg(c.categorie)
                     .arg(c.totalVendu)
                     .arg(c.totalAchete)
                     .arg(c.valeurDefectueux);
            for (const ProduitSortiProduit& p : c.produits) {
                QStringList v, a;
                for (const auto& l : p.lignesVente) v << QStringLiteral("%1×%2=%3").arg(l.prixUnitaire).arg(l.quantite).arg(l.montant);
                for (const auto& l : p.lignesAchat) a << QStringLiteral("%1×%2=%3").arg(l.prixAchat).arg(l.quantite).arg(l.montant);
                r << QStringLiteral("%1: %2 | def %3 | %4").arg(p.nom, v.join(' ')).arg(p.qteDefectueuse).arg(a.join(' '));
            }
        }
        return r;
    }
};

TEST_F(FluxProduitsBd, VentesRetraitsEtReceptionsDeLaPeriode)
{
    const int biere = produit("Bière", 20, 0, 1000);
    const int eau = produit("Eau", 20, 0, 500);
    const int sans = produit("Sans", 20, 0, 300, QString());
    // A NULL category must not drop the product from the report: it is expected under "Sans
    // catégorie".
    sql("UPDATE tarifs SET categorie = NULL WHERE id = :id", {{"id", sans}});

    const int ferme = folio("ferme", "2026-03-10 12:00:00");
    vendre(ferme, biere, 2, 1000);
    vendre(ferme, biere, 1, 900);
    vendre(folio("en_attente", "2026-03-31 23:59:59"), biere, 1, 1000); // pending at a sale station: counts
    vendre(folio("annule", "2026-03-11 10:00:00"), biere, 5, 1000);     // cancelled: counts nowhere
    vendre(folio("ferme", "2026-04-01 00:00:00"), biere, 7, 1000);      // after the period
    ASSERT_TRUE(service->validerRetraitDefectueux(admin, QStringLiteral("2026-03-15"),
                                                  {Retrait{false, "x", eau, 2}, Retrait{false, "x", sans, 1}}));
    commande("recu", "2026-02-28 09:00:00", "2026-03-02", eau, 10, 250);   // delivered in March
    commande("partiel", "2026-03-05 09:00:00", nullptr, eau, 4, 200);      // no delivery date: its creation date
    commande("en_attente", "2026-03-05 09:00:00", nullptr, eau, 99, 1);    // counts nowhere
    commande("recu", "2026-01-05 09:00:00", "2026-02-27", biere, 6, 400);  // February

    const QList<ProduitSortiCategorie> mars =
        service->getProduitsSortis(QStringLiteral("2026-03-01"), QStringLiteral("2026-03-31"));
    // Sales group by price, lowest first: 2 and 1 units at 1000 give 3000, plus 900 makes 3900.
    // Purchases are 800 + 2500 = 3300. Defective goods are valued at the product's own price, 2 ×
    // 500 = 1000. A product without sales still shows a 0×0=0 line.
    EXPECT_EQ(resume(mars),
              (QStringList{QStringLiteral("[ESSAI STOCK Boissons] vendu 3900 acheté 3300 défectueux 1000"),
                           QStringLiteral("ESSAI STOCK Bière: 900×1=900 1000×3=3000 | def 0 | "),
                           QStringLiteral("ESSAI STOCK Eau: 0×0=0 | def 2 | 200×4=800 250×10=2500"),
                           QStringLiteral("[Sans catégorie] vendu 0 acheté 0 défectueux 300"),
                           QStringLiteral("ESSAI STOCK Sans: 0×0=0 | def 1 | ")}));

    // Sales off: products only sold are gone; the February order shows in February alone.
    EXPECT_EQ(resume(service->getProduitsSortis(QStringLiteral("2026-02-01"), QStringLiteral("2026-02-28"), false)),
              (QStringList{QStringLiteral("[ESSAI STOCK Boissons] vendu 0 acheté 2400 défectueux 0"),
                           QStringLiteral("ESSAI STOCK Bière: 0×0=0 | def 0 | 400×6=2400")}));
    // Reversed bounds are an empty period, not an error, unlike the unreadable date below, which
    // throws.
    EXPECT_TRUE(service->getProduitsSortis(QStringLiteral("2026-03-31"), QStringLiteral("2026-03-01")).isEmpty());
    EXPECT_TRUE(service->getProduitsSortis(QStringLiteral("2026-03-01"), QStringLiteral("2026-03-31"), false, false, false)
                    .isEmpty());
    // A failure is told apart from an empty report: it is thrown.
    EXPECT_THROW(service->getProduitsSortis(QStringLiteral("mars"), QStringLiteral("2026-03-31")), Erreur);
    // A valid period without activity gives an empty list, and the service still answers after the
    // call that threw.
    EXPECT_TRUE(service->getProduitsSortis(QStringLiteral("2025-03-01"), QStringLiteral("2025-03-31")).isEmpty());
}

} // namespace
