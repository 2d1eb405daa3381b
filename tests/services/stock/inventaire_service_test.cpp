/*
 * Runs the stock service's inventory counts against the test database and checks the rows they
 * leave behind. Opening a count copies the current stock of one column into its lines, entering a
 * figure stores the gap between counted and theoretical stock, closing adds that gap to the live
 * stock with a journal row, and cancelling deletes the count. A "combine" count is two
 * inventories, shop and warehouse, tied by one group id, and closing or cancelling either member
 * acts on both. The last fixture skips the counting and writes dated movements directly, to check
 * the report of shortages and surpluses by category.
 */
#include "services/stock/stock_support.h"

#include "services/vente/vente_service.h"

namespace {

// Adds to the stock fixture the readers for inventory lines and a real sale, so that a test can
// move stock between counting and closing.
class InventaireBd : public StockBd {
protected:
    // The same product has one line in each member of a combined count, so the inventory passed
    // here must be the member whose line is wanted, not just any id of the group.
    int ligneDe(int inventaireId, int produitId)
    {
        return int(nombre("SELECT id FROM lignes_inventaire WHERE inventaire_id = :i AND boisson_id = :p",
                          {{"i", inventaireId}, {"p", produitId}}));
    }
    // "boisson|theorique|reel|ecart" of an inventory's lines, by product.
    QStringList lignesDe(int inventaireId)
    {
        // A line not yet counted shows ∅ for both the real stock and the gap, which keeps it
        // distinct from a count of 0. The casts to DOUBLE print 3 rather than a padded decimal:
        // stock 11 counted at 10.5 reads "11|10.5|-0.5" after the product id.
        return lignes("SELECT boisson_id, CAST(stock_theorique AS DOUBLE), COALESCE(CAST(stock_reel AS DOUBLE), '∅'), "
                      "COALESCE(CAST(ecart AS DOUBLE), '∅') FROM lignes_inventaire WHERE inventaire_id = :i "
                      "ORDER BY boisson_id",
                      {{"i", inventaireId}});
    }
    QString statut(int inventaireId)
    {
        return valeur("SELECT statut FROM inventaires WHERE id = :i", {{"i", inventaireId}}).value_or(QStringLiteral("∅"));
    }
    // Records a sale through the sales service, so the stock falls as it would at the till. The
    // ASSERT inside only leaves this helper: when the sale fails the test is marked failed but
    // carries on.
    void vendre(int produitId, double quantite)
    {
        VenteService ventes(*db);
        VenteService::DonneesVente v;
        LigneVente l;
        l.produit.id = produitId;
        l.produit.nom = QStringLiteral("article");
        l.quantite = quantite;
        l.prixUnitaire = 1000;
        v.lignes = {l};
        // Cash given equals the total, so nothing is left owing and no change is due: 3 units make
        // 3000.
        v.montantEspeces = v.montantRecu = 1000 * quantite;
        ASSERT_TRUE(ventes.saveVente(v));
    }
};

TEST_F(InventaireBd, CreationPrendLeStockDeLaColonneComptee)
{
    const int a = produit("A", 7, 3);
    const int b = produit("B", 0, 0);
    const int inactif = produit("Inactif", 2);
    // Deactivated after its creation with 2 in the shop, this product must appear in neither count
    // below.
    sql("UPDATE tarifs SET actif = 0 WHERE id = :id", {{"id", inactif}});

    const std::optional<int> mag = service->creerInventaire(gerant, QStringLiteral("magasin"));
    ASSERT_TRUE(mag);
    // The warehouse count takes 3 for A, not the 7 of the shop, and B gets a line although its
    // stock is 0.
    EXPECT_EQ(lignesDe(*mag), (QStringList{QStringLiteral("%1|3|∅|∅").arg(a), QStringLiteral("%1|0|∅|∅").arg(b)}));
    EXPECT_EQ(lignes("SELECT statut, origine_stock, notes, cree_par, COALESCE(groupe_id, '∅') FROM inventaires WHERE id = :i",
                     {{"i", *mag}}),
              QStringList{QStringLiteral("en_cours|magasin||%1|∅").arg(adminId)});
    // One count in progress per stock: the warehouse is taken, so is "combine".
    EXPECT_FALSE(service->creerInventaire(gerant, QStringLiteral("magasin")));
    EXPECT_FALSE(service->creerInventaire(gerant, QStringLiteral("combine")));
    // The shop is still free here, so this refusal comes from the unknown stock name. The next one
    // comes from the session, since the manager opens the same shop count right after.
    EXPECT_FALSE(service->creerInventaire(gerant, QStringLiteral("rayon")));
    const SessionAuth caissier = session(QStringLiteral("caissier"));
    EXPECT_FALSE(service->creerInventaire(caissier, QStringLiteral("boutique")));
    const std::optional<int> bou = service->creerInventaire(gerant, QStringLiteral("boutique"));
    ASSERT_TRUE(bou);
    EXPECT_EQ(lignesDe(*bou), (QStringList{QStringLiteral("%1|7|∅|∅").arg(a), QStringLiteral("%1|0|∅|∅").arg(b)}));
    // Only the two accepted counts exist: the four refusals left no inventory row.
    EXPECT_EQ(compter("inventaires"), 2);
}

TEST_F(InventaireBd, CombineDeuxMembresDuMemeGroupe)
{
    const int a = produit("A", 7, 3);
    const std::optional<int> id = service->creerInventaire(gerant, QStringLiteral("combine"));
    ASSERT_TRUE(id);
    // Both members carry the id of the shop member as their group, and that is the id the creation
    // returns. A test that needs the warehouse member has to look it up.
    EXPECT_EQ(lignes("SELECT origine_stock, groupe_id FROM inventaires ORDER BY id"),
              (QStringList{QStringLiteral("boutique|%1").arg(*id), QStringLiteral("magasin|%1").arg(*id)}));
    EXPECT_EQ(nombre("SELECT id FROM inventaires WHERE origine_stock = 'boutique'"), *id);
    const int membreMagasin = int(nombre("SELECT id FROM inventaires WHERE origine_stock = 'magasin'"));
    EXPECT_EQ(lignesDe(*id), QStringList{QStringLiteral("%1|7|∅|∅").arg(a)});
    EXPECT_EQ(lignesDe(membreMagasin), QStringList{QStringLiteral("%1|3|∅|∅").arg(a)});
}

TEST_F(InventaireBd, SaisieDuCompte)
{
    const int a = produit("A", 12);
    const int b = produit("B", 4);
    const std::optional<int> inv = service->creerInventaire(gerant, QStringLiteral("boutique"));
    ASSERT_TRUE(inv);
    // The gap is counted minus theoretical: 10 - 12 = -2, negative for a shortage.
    EXPECT_EQ(service->majLigneInventaire(gerant, ligneDe(*inv, a), 10), -2.0);
    // The theoretical stock is read again at each count.
    vendre(a, 1);
    // The sale brought the stock from 12 to 11, so the gap is 10.5 - 11 = -0.5. Against the 12
    // copied at creation it would have been -1.5.
    EXPECT_EQ(service->majLigneInventaire(gerant, ligneDe(*inv, a), 10.5), -0.5);
    sql("DELETE FROM tarifs WHERE id = :id", {{"id", b}});
    // With its product deleted, the line can still be counted: the theoretical stock becomes 0
    // instead of the 4 first copied, and the whole count of 3 is a surplus.
    EXPECT_EQ(service->majLigneInventaire(gerant, ligneDe(*inv, b), 3), 3.0);
    EXPECT_EQ(lignesDe(*inv), (QStringList{QStringLiteral("%1|11|10.5|-0.5").arg(a), QStringLiteral("%1|0|3|3").arg(b)}));

    EXPECT_FALSE(service->majLigneInventaire(gerant, 999999999, 1));
    // A count that is not a number is refused before it can reach the line, where it would make
    // the gap meaningless.
    EXPECT_FALSE(service->majLigneInventaire(gerant, ligneDe(*inv, a), std::numeric_limits<double>::quiet_NaN()));
    SessionAuth personne;
    EXPECT_FALSE(service->majLigneInventaire(personne, ligneDe(*inv, a), 1));
    // Once closed, a count no longer changes anything.
    ASSERT_EQ(service->cloturerInventaire(gerant, *inv), StockService::Cloture::cloturee);
    EXPECT_FALSE(service->majLigneInventaire(gerant, ligneDe(*inv, a), 20));
    EXPECT_EQ(lignesDe(*inv).first(), QStringLiteral("%1|11|10.5|-0.5").arg(a));
}

// Sales go on during a count: closing applies the gap to the stock as it then stands.
TEST_F(InventaireBd, ClotureAppliqueLEcartAuStockDuMoment)
{
    const int a = produit("A", 12);
    const int plus = produit("Plus", 4);
    const int juste = produit("Juste", 5);
    const int oublie = produit("Oublié", 6);
    const std::optional<int> inv = service->creerInventaire(gerant, QStringLiteral("boutique"));
    ASSERT_TRUE(inv);
    EXPECT_EQ(service->majLigneInventaire(gerant, ligneDe(*inv, a), 10), -2.0);
    EXPECT_EQ(service->majLigneInventaire(gerant, ligneDe(*inv, plus), 5.5), 1.5);
    EXPECT_EQ(service->majLigneInventaire(gerant, ligneDe(*inv, juste), 5), 0.0);
    // This sale comes after the count on purpose: stock goes from 12 to 9 while the stored gap
    // stays -2.
    vendre(a, 3);
    ASSERT_EQ(service->cloturerInventaire(gerant, *inv), StockService::Cloture::cloturee);

    // 9 - 2 = 7. Setting the stock to the counted 10 would have put the three sold units back.
    EXPECT_EQ(boutique(a), 7);
    // The journal stores the size of the gap without its sign, here 2; the direction is read from
    // before and after, 9 to 7. The sale's own row leaves before, after and origin empty.
    EXPECT_EQ(journal(a), (QStringList{QStringLiteral("sortie|3|∅|∅|∅|F#%1").arg(nombre("SELECT MAX(id) FROM folios")),
                                       QStringLiteral("inventaire|2|9|7|boutique|INV-%1").arg(*inv)}));
    EXPECT_EQ(journal(plus), QStringList{QStringLiteral("inventaire|1.5|4|5.5|boutique|INV-%1").arg(*inv)});
    EXPECT_EQ(journal(juste), QStringList());  // gap 0
    EXPECT_EQ(journal(oublie), QStringList()); // never counted
    // Sorted by quantity, the surplus of 1.5 comes before the shortage of 2.
    EXPECT_EQ(lignes("SELECT motif FROM mouvements_stock WHERE type_mouvement = 'inventaire' ORDER BY quantite"),
              (QStringList{QStringLiteral("Inventaire — excédent"), QStringLiteral("Inventaire — manquant")}));
    EXPECT_EQ(lignes("SELECT statut, cloture_at IS NOT NULL FROM inventaires WHERE id = :i", {{"i", *inv}}),
              QStringList{QStringLiteral("cloture|1")});
    // Applied once: a second closing finds it done, a cancellation is refused, neither changes anything.
    EXPECT_EQ(service->cloturerInventaire(gerant, *inv), StockService::Cloture::dejaCloturee);
    EXPECT_FALSE(service->annulerInventaire(gerant, *inv));
    EXPECT_EQ(boutique(a), 7);
    EXPECT_EQ(statut(*inv), QStringLiteral("cloture"));
}

TEST_F(InventaireBd, CombineClotureParSonMembreMagasin)
{
    // Gaps of opposite signs, 11 - 10 = +1 in the shop and 18 - 20 = -2 in the warehouse, show
    // that each member's gap goes to its own column.
    const int a = produit("A", 10, 20);
    const int efface = produit("Effacé", 1, 1);
    const std::optional<int> bou = service->creerInventaire(gerant, QStringLiteral("combine"));
    ASSERT_TRUE(bou);
    const int mag = int(nombre("SELECT id FROM inventaires WHERE origine_stock = 'magasin'"));
    ASSERT_TRUE(service->majLigneInventaire(gerant, ligneDe(*bou, a), 11));
    ASSERT_TRUE(service->majLigneInventaire(gerant, ligneDe(mag, a), 18));
    ASSERT_TRUE(service->majLigneInventaire(gerant, ligneDe(mag, efface), 4));
    sql("DELETE FROM tarifs WHERE id = :id", {{"id", efface}}); // closing skips its line

    // Closed through the warehouse member, although the creation returned the shop's id: either id
    // must close the pair.
    ASSERT_EQ(service->cloturerInventaire(gerant, mag), StockService::Cloture::cloturee);
    EXPECT_EQ(lignes("SELECT statut FROM inventaires ORDER BY id"), (QStringList{"cloture", "cloture"}));
    EXPECT_EQ(boutique(a), 11);
    EXPECT_EQ(magasin(a), 18);
    // Each row refers to its own member's inventory, not to the group id they share.
    EXPECT_EQ(journal(a), (QStringList{QStringLiteral("inventaire|1|10|11|boutique|INV-%1").arg(*bou),
                                       QStringLiteral("inventaire|2|20|18|magasin|INV-%1").arg(mag)}));
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM mouvements_stock WHERE boisson_id = :id AND type_mouvement = 'inventaire'",
                     {{"id", efface}}),
              0);
}

TEST_F(InventaireBd, AnnulationSupprimeLesDeuxMembresSansToucherAuStock)
{
    const int a = produit("A", 10, 20);
    const std::optional<int> bou = service->creerInventaire(gerant, QStringLiteral("combine"));
    ASSERT_TRUE(bou);
    const int mag = int(nombre("SELECT id FROM inventaires WHERE origine_stock = 'magasin'"));
    // Leaves a gap of 1 - 20 = -19 waiting, which the cancellation must drop without applying it.
    ASSERT_TRUE(service->majLigneInventaire(gerant, ligneDe(mag, a), 1));
    const qint64 mouvements = compter("mouvements_stock");
    ASSERT_TRUE(service->annulerInventaire(gerant, mag));
    // Cancelling removes the inventories and their lines instead of marking them with a status, so
    // no trace of the count remains.
    EXPECT_EQ(compter("inventaires"), 0);
    EXPECT_EQ(compter("lignes_inventaire"), 0);
    EXPECT_EQ(compter("mouvements_stock"), mouvements);
    EXPECT_EQ(magasin(a), 20);
    EXPECT_FALSE(service->annulerInventaire(gerant, mag)); // gone
    // The stocks are free again.
    EXPECT_TRUE(service->creerInventaire(gerant, QStringLiteral("combine")));
}

// A closing that fails half-way (here the journal refuses the second product's row) leaves
// no member closed, no stock changed and no movement.
TEST_F(InventaireBd, ClotureEchoueeEnCheminNeLaisseRien)
{
    const int a = produit("A", 10, 5);
    const int b = produit("B", 10, 5);
    const std::optional<int> bou = service->creerInventaire(gerant, QStringLiteral("combine"));
    ASSERT_TRUE(bou);
    const int mag = int(nombre("SELECT id FROM inventaires WHERE origine_stock = 'magasin'"));
    // Every line gets a gap, 12 - 10 = +2 in the shop and 4 - 5 = -1 in the warehouse. A gap of 0
    // writes no journal row, so without one for B in the warehouse the trigger below would never
    // fire.
    for (const int p : {a, b}) {
        ASSERT_TRUE(service->majLigneInventaire(gerant, ligneDe(*bou, p), 12));
        ASSERT_TRUE(service->majLigneInventaire(gerant, ligneDe(mag, p), 4));
    }
    // Clears a trigger left by a run that stopped before its own drop, since creating one under an
    // existing name fails.
    sql("DROP TRIGGER IF EXISTS essai_stock_panne");
    // Refuses only B's warehouse row, so the other rows of the closing are accepted. The product
    // id is written into the text because a trigger's body cannot take bound parameters.
    sql(QStringLiteral("CREATE TRIGGER essai_stock_panne BEFORE INSERT ON mouvements_stock FOR EACH ROW "
                       "IF NEW.boisson_id = %1 AND NEW.origine_stock = 'magasin' THEN "
                       "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'panne'; END IF")
            .arg(b));
    const qint64 mouvements = compter("mouvements_stock");
    // The result is kept and the trigger dropped before anything is checked, so a failing check
    // cannot leave the journal refusing rows for later tests.
    const StockService::Cloture ferme = service->cloturerInventaire(gerant, *bou);
    sql("DROP TRIGGER essai_stock_panne");
    EXPECT_EQ(ferme, StockService::Cloture::echec);
    EXPECT_EQ(lignes("SELECT statut, COALESCE(cloture_at, '∅') FROM inventaires ORDER BY id"),
              (QStringList{"en_cours|∅", "en_cours|∅"}));
    EXPECT_EQ(compter("mouvements_stock"), mouvements);
    for (const int p : {a, b}) {
        EXPECT_EQ(boutique(p), 10);
        EXPECT_EQ(magasin(p), 5);
    }
    // Once the fault is gone, it closes normally.
    EXPECT_EQ(service->cloturerInventaire(gerant, mag), StockService::Cloture::cloturee);
    EXPECT_EQ(magasin(b), 4);
}

// Feeds the corrections report with movements written straight into the journal, so that each can
// carry a chosen date, type and reason without a real count behind it.
class CorrectionsBd : public InventaireBd {
protected:
    // An inventory correction as closing or the import writes it; the before and after are
    // left empty so that the ledger of the fixture's products is not moved.
    void correction(int produitId, const char* type, const char* motif, double qte, const char* date)
    {
        sql("INSERT INTO mouvements_stock (boisson_id, type_mouvement, quantite, motif, created_at) "
            "VALUES (:p, :t, :q, :m, :d)",
            {{"p", produitId}, {"t", type}, {"q", qte}, {"m", QString::fromUtf8(motif)}, {"d", date}});
    }
    // Flattens the report to text in the order received, so comparing it also checks the order of
    // categories and products. Each category gives "[name] net value", followed by its products as
    // "name -missing (value) +surplus (value)".
    static QStringList resume(const QList<CorrectionCategorie>& r)
    {
        QStringList s;
        for (const CorrectionCategorie& c : r) {
            s << QStringLiteral("[%1] %2").arg(c.categorie).arg(c.valeurNette);
            for (const CorrectionProduit& p : c.produits)
                s << QStringLiteral("%1 -%2 (%3) +%4 (%5)")
                         .arg(p.nom)
                         .arg(p.qteManquante)
                         .arg(p.valeurManquante)
                         .arg(p.qteExcedent)
                         .arg(p.valeurExcedent);
        }
        return s;
    }
};

TEST_F(CorrectionsBd, RapportParCategorieSurDesJoursEntiers)
{
    const int a = produit("Alpha", 0, 0, 1000);
    const int b = produit("Beta", 0, 0, 500, QStringLiteral("ESSAI STOCK Alcools"));
    const int c = produit("Gratuit", 0, 0, 0);
    const int d = produit("Divers", 0, 0, 200);
    // A product without category must still be reported, under "Sans catégorie".
    sql("UPDATE tarifs SET categorie = NULL WHERE id = :id", {{"id", d}});

    correction(a, "inventaire", "Inventaire — manquant", 2, "2026-03-01 00:00:00");  // start day: counted
    correction(a, "inventaire", "Inventaire — manquant", 1, "2026-03-10 08:00:00");  // summed
    // The reason here is the import's, not the closing's: a row is sorted by the word it contains,
    // "manquant" or "excédent", not by its full text.
    correction(a, "inventaire", "Import : Ajout (excédent)", 4, "2026-03-31 23:59:59"); // end day: counted
    correction(a, "inventaire", "Inventaire — manquant", 50, "2026-04-01 00:00:00"); // the day after: not
    correction(a, "inventaire", "Inventaire — manquant", 60, "2026-02-28 23:59:59"); // the day before: not
    correction(a, "correction_manuelle", "manquant", 70, "2026-03-05 00:00:00");     // other types never count
    correction(a, "inventaire", "Recompte", 80, "2026-03-05 00:00:00");              // neither word
    correction(b, "inventaire", "Inventaire — excédent", 3, "2026-03-05 00:00:00");
    correction(c, "inventaire", "Inventaire — manquant", 5, "2026-03-05 00:00:00");
    correction(d, "inventaire", "Inventaire — manquant", 1, "2026-03-05 00:00:00");

    // Alpha misses 2 + 1 = 3 and has 4 too many at 1000 each, so its category nets 4000 - 3000 =
    // 1000. The free product keeps its 5 missing units in the list but adds no value.
    EXPECT_EQ(resume(service->getCorrectionsInventaire(QStringLiteral("2026-03-01"), QStringLiteral("2026-03-31"))),
              (QStringList{QStringLiteral("[ESSAI STOCK Alcools] 1500"), QStringLiteral("ESSAI STOCK Beta -0 (0) +3 (1500)"),
                           QStringLiteral("[ESSAI STOCK Boissons] 1000"),
                           QStringLiteral("ESSAI STOCK Alpha -3 (3000) +4 (4000)"),
                           QStringLiteral("ESSAI STOCK Gratuit -5 (0) +0 (0)"),
                           QStringLiteral("[Sans catégorie] -200"), QStringLiteral("ESSAI STOCK Divers -1 (200) +0 (0)")}));

    // The value follows today's price.
    sql("UPDATE tarifs SET pv_standard = 2000 WHERE id = :id", {{"id", b}});
    // One day as both start and end covers that whole day. Three units at the new price of 2000
    // make 6000. Other products also have corrections that day, hence only the first two entries
    // are compared.
    EXPECT_EQ(resume(service->getCorrectionsInventaire(QStringLiteral("2026-03-05"), QStringLiteral("2026-03-05"))).first(2),
              (QStringList{QStringLiteral("[ESSAI STOCK Alcools] 6000"), QStringLiteral("ESSAI STOCK Beta -0 (0) +3 (6000)")}));
    // A reversed period gives an empty report, while a date that does not exist, such as month 13,
    // throws.
    EXPECT_TRUE(service->getCorrectionsInventaire(QStringLiteral("2026-03-31"), QStringLiteral("2026-03-01")).isEmpty());
    EXPECT_THROW(service->getCorrectionsInventaire(QStringLiteral("2026-13-01"), QStringLiteral("2026-03-01")), Erreur);
    EXPECT_TRUE(service->getCorrectionsInventaire(QStringLiteral("2020-03-01"), QStringLiteral("2020-03-01")).isEmpty());
}

} // namespace
