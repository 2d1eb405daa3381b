/*
 * Exercises the stock service against a live database: the catalogue snapshot, product creation
 * and editing, manual corrections, categories and shelves, per-product settings, and group
 * deletion with its undo. Tests prepare rows through fixture helpers or raw SQL, call the service,
 * then read the tables back, so the answer and the stored state are both checked. Rows come back
 * as text with columns joined by "|", and queries that must show a NULL turn it into "∅". An undo
 * takes the entry returned by the deletion, and the deletion history is reached through static
 * calls, so it outlives one test's service.
 */
#include "services/stock/stock_support.h"

#include "services/base/aides_donnees.h"

#include <functional>
#include <vector>

namespace {

using StockCatalogueBd = StockBd;

// Checks that each order and inventory in the snapshot carries its own lines, that an order
// without lines is still listed, and that lines of a deleted product survive the loss of their
// product row.
TEST_F(StockCatalogueBd, GetDataRegroupeCommandesEtInventairesAvecLeursLignes)
{
    const int biere = produit("Bière", 5, 0, 800);
    const int efface = produit("Effacé", 0, 0, 500);
    // Insertion order matters: the order with lines is created second, so the newest-first list
    // must show it at index 0 and this empty one at index 1.
    const int sansLigne = inserer("INSERT INTO approvisionnements (statut) VALUES ('en_attente')", {});
    const int avecLignes = inserer("INSERT INTO approvisionnements (statut) VALUES ('recu')", {});
    sql("INSERT INTO lignes_approvisionnement (appro_id, boisson_id, quantite, qte_recue) VALUES "
        "(:a, :b, 2, 2), (:a, :e, 1, 1)",
        {{"a", avecLignes}, {"b", biere}, {"e", efface}});
    // Created while both products exist, so it gets a line for each; the deletion just below then
    // leaves one of the two without its product.
    const std::optional<int> inv = service->creerInventaire(admin, QStringLiteral("boutique"));
    ASSERT_TRUE(inv);
    // The row is removed outright while an order line and an inventory line still hold its id,
    // which is the case the snapshot has to cope with.
    sql("DELETE FROM tarifs WHERE id = :id", {{"id", efface}});

    const std::optional<StockService::DonneesStock> d = service->getData();
    ASSERT_TRUE(d);
    QStringList noms;
    for (const LigneSql& p : d->produits) noms << p.texte(QStringLiteral("nom"));
    EXPECT_TRUE(noms.contains(QStringLiteral("ESSAI STOCK Bière")));
    EXPECT_FALSE(noms.contains(QStringLiteral("ESSAI STOCK Effacé")));

    ASSERT_EQ(d->appros.size(), 2);
    EXPECT_EQ(d->appros[0].ligne.texte(QStringLiteral("id")).toInt(), avecLignes); // newest first
    EXPECT_EQ(d->appros[1].ligne.texte(QStringLiteral("id")).toInt(), sansLigne);
    EXPECT_TRUE(d->appros[1].lignes.isEmpty());
    ASSERT_EQ(d->appros[0].lignes.size(), 2);
    for (const LigneSql& l : d->appros[0].lignes) {
        // A line whose product is gone has an empty name and the default unit "unité"; an inner
        // join on the products would have dropped it and failed the count of 2 above.
        if (l.texte(QStringLiteral("boisson_id")).toInt() == efface) {
            EXPECT_EQ(l.texte(QStringLiteral("produit_nom")), QString());
            EXPECT_EQ(l.texte(QStringLiteral("produit_unite")), QStringLiteral("unité"));
        } else {
            EXPECT_EQ(l.texte(QStringLiteral("produit_nom")), QStringLiteral("ESSAI STOCK Bière"));
        }
    }

    ASSERT_EQ(d->inventaires.size(), 1);
    EXPECT_EQ(d->inventaires[0].ligne.texte(QStringLiteral("id")).toInt(), *inv);
    EXPECT_EQ(d->inventaires[0].lignes.size(), 2); // the deleted product's line is still listed
    // The snapshot's movements are the journal's newest rows, with their names.
    ASSERT_FALSE(d->mouvements.isEmpty());
    EXPECT_EQ(d->mouvements.first().texte(QStringLiteral("user_nom")), QStringLiteral("Awa Admin"));
}

TEST_F(StockCatalogueBd, GetDataSansCommandeDonneUneListeVide)
{
    // Nothing to list is still a successful read: the optional holds a value and its lists are
    // empty, which a caller can tell apart from no answer.
    const std::optional<StockService::DonneesStock> d = service->getData();
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->appros.isEmpty());
    EXPECT_TRUE(d->inventaires.isEmpty());
}

TEST_F(StockCatalogueBd, MagasinActifSeulementPourUn)
{
    // The test overwrites and then empties the whole shop table, so its rows are kept in a
    // temporary copy. Such a table belongs to the connection that made it, and the checks before
    // the reinsertion are EXPECT, so a failed one does not skip the restore.
    sql("CREATE TEMPORARY TABLE boutiques_copie AS SELECT * FROM boutiques");
    sql("UPDATE boutiques SET magasin_actif = 1");
    EXPECT_TRUE(service->getMagasinActif());
    sql("UPDATE boutiques SET magasin_actif = 0");
    EXPECT_FALSE(service->getMagasinActif());
    // With no shop row at all, the answer is false rather than an error.
    sql("DELETE FROM boutiques");
    EXPECT_FALSE(service->getMagasinActif());
    sql("INSERT INTO boutiques SELECT * FROM boutiques_copie");

    DatabaseServiceTest jamaisOuverte; // never connected: the read fails, and says so
    // False is a real answer for an absent row, so an unreadable table has to throw; otherwise a
    // lost connection would look like a disabled warehouse.
    EXPECT_THROW(StockService(jamaisOuverte).getMagasinActif(), Erreur);
    EXPECT_THROW(StockService(jamaisOuverte).getCategories(), Erreur);
    EXPECT_THROW(StockService(jamaisOuverte).getData(), Erreur);
}

TEST_F(StockCatalogueBd, SaveProduitEcritUniteEtConditionnement)
{
    // No id is set, which makes the save a creation; the returned value is the new product's id.
    StockService::ProduitSaisi p;
    p.nom = QStringLiteral("ESSAI STOCK Eau");
    const std::optional<int> sans = service->saveProduit(p);
    ASSERT_TRUE(sans);
    // COALESCE makes a stored NULL visible, and the cast to DOUBLE drops the decimals of the
    // column, so a zero stock reads "0". With no packaging given, the unit falls back to "unité".
    EXPECT_EQ(lignes("SELECT unite, COALESCE(conditionnement, '∅'), COALESCE(code_barre, '∅'), actif, "
                     "CAST(stock_actuel AS DOUBLE) FROM tarifs WHERE id = :id",
                     {{"id", *sans}}),
              QStringList{QStringLiteral("unité|∅|∅|1|0")});

    // A packaging name of 100 characters fits the unit too.
    p.conditionnement = QString(100, QLatin1Char('C'));
    // The structure still has no id, so the next save creates a second product instead of editing
    // the first.
    p.codeBarre = QStringLiteral("123");
    const std::optional<int> carton = service->saveProduit(p);
    ASSERT_TRUE(carton);
    // When a packaging is given the unit takes the same text; the comparison is done in SQL and
    // yields 1 only if both columns hold it uncut.
    EXPECT_EQ(valeur("SELECT unite = conditionnement FROM tarifs WHERE id = :id", {{"id", *carton}}), QStringLiteral("1"));

    // NaN passes ordinary range comparisons unnoticed, so it needs its own refusal: no id comes
    // back.
    p.qteParColis = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(service->saveProduit(p));
}

TEST_F(StockCatalogueBd, SaveProduitExistantNeToucheNiStockNiDatesNiDrapeaux)
{
    // Starts with 7 in the shop and 3 in the warehouse; both must still be there after the edit.
    const int id = produit("Vin", 7, 3);
    sql("UPDATE tarifs SET date_peremption_boutique = '2027-01-02', vendu_au_poids = 1, vente_a_decouvert = 1, "
        "code_balance = '42' WHERE id = :id",
        {{"id", id}});
    // Only the id, the name and the standard price are filled in. The stocks, expiry date, weight
    // and overdraft flags and scale code are set by SQL beforehand, so the row read back shows
    // whether the update reaches columns it must leave alone.
    StockService::ProduitSaisi p;
    p.id = id;
    p.nom = QStringLiteral("ESSAI STOCK Vin rouge");
    p.pvStandard = 2500;
    EXPECT_EQ(service->saveProduit(p), id);
    EXPECT_EQ(lignes("SELECT nom, CAST(pv_standard AS DOUBLE), CAST(stock_actuel AS DOUBLE), CAST(stock_magasin AS DOUBLE), "
                     "date_peremption_boutique, vendu_au_poids, vente_a_decouvert, code_balance FROM tarifs WHERE id = :id",
                     {{"id", id}}),
              QStringList{QStringLiteral("ESSAI STOCK Vin rouge|2500|7|3|2027-01-02|1|1|42")});

    // A product deleted meanwhile is not written again.
    sql("DELETE FROM tarifs WHERE id = :id", {{"id", id}});
    // An id whose row is gone gives no answer; falling back to an insert would bring back a
    // product deleted elsewhere.
    EXPECT_FALSE(service->saveProduit(p));
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM tarifs WHERE id = :id", {{"id", id}}), 0);
}

// A value its column cannot hold, sent past the form's check, is refused by the server and
// told by the form's label of the field, on a creation as on an edit; nothing is written.
TEST_F(StockCatalogueBd, SaveProduitRefuseParLaColonneNommeLeChamp)
{
    const int id = produit("Sirop", 0, 0, 900);
    // The message groups thousands with no-break spaces, so the expected bound has to be built
    // with them: 9 999 999 999 typed with plain spaces would not compare equal.
    const QString nbsp(QChar(0x00A0));
    const QString milliards = "9" + nbsp + "999" + nbsp + "999" + nbsp + "999";
    // One case spoils a single field of an otherwise valid product, and gives the exact message
    // expected, label included.
    struct Cas {
        const char* champ;
        std::function<void(StockService::ProduitSaisi&)> changer;
        QString message;
    };
    // The text lengths are one past their limit, 151 for 150 and 101 for 100, so a limit off by
    // one would show. The price of 1e11 lies above the highest accepted value, 9 999 999 999.
    const Cas cas[] = {
        {"nom", [](StockService::ProduitSaisi& p) { p.nom = QString(151, QLatin1Char('n')); },
         QStringLiteral("« Désignation » : 150 caractères au plus")},
        {"code barre", [](StockService::ProduitSaisi& p) { p.codeBarre = QString(101, QLatin1Char('7')); },
         QStringLiteral("« Code barre » : 100 caractères au plus")},
        {"catégorie", [](StockService::ProduitSaisi& p) { p.categorie = QString(101, QLatin1Char('c')); },
         QStringLiteral("« Catégorie » : 100 caractères au plus")},
        {"étage magasin", [](StockService::ProduitSaisi& p) { p.etageMagasin = QString(101, QLatin1Char('e')); },
         QStringLiteral("« Étage (Magasin) » : 100 caractères au plus")},
        {"prix", [](StockService::ProduitSaisi& p) { p.pvStandard = 1e11; },
         QStringLiteral("« Prix vente standard » : valeur hors limites (de -") + milliards + " à " + milliards + ")"},
    };
    // Gives the text of the refusal. A save that goes through returns an empty string, which
    // matches none of the expected messages and so fails the comparison.
    const auto refus = [&](const StockService::ProduitSaisi& p) -> QString {
        try {
            service->saveProduit(p);
        } catch (const Erreur& e) {
            return e.message();
        }
        return {};
    };
    const char* ligne = "SELECT nom, COALESCE(code_barre, '∅'), categorie, COALESCE(etage_magasin, '∅'), "
                        "CAST(pv_standard AS DOUBLE), CAST(prix_achat AS DOUBLE) FROM tarifs WHERE id = :id";
    // The state before the refusals: this row guards against a partial edit, and the table count
    // below against a stray creation.
    const QStringList avant = lignes(ligne, {{"id", id}});
    ASSERT_EQ(avant.size(), 1);
    const qint64 produits = compter("tarifs");
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.champ);
        // Both products are built anew for each case, so a bad value from one case cannot cause
        // the refusal expected in the next.
        StockService::ProduitSaisi creation;
        creation.nom = QStringLiteral("ESSAI STOCK Refus");
        c.changer(creation);
        EXPECT_EQ(refus(creation), c.message);
        StockService::ProduitSaisi edition;
        edition.id = id;
        edition.nom = QStringLiteral("ESSAI STOCK Sirop");
        edition.pvStandard = 900;
        edition.prixAchat = 450;
        c.changer(edition);
        EXPECT_EQ(refus(edition), c.message);
    }
    EXPECT_EQ(compter("tarifs"), produits);
    EXPECT_EQ(lignes(ligne, {{"id", id}}), avant);
}

TEST_F(StockCatalogueBd, CorrectionManuelleJournaliseAvantApresEtOrigine)
{
    // Starts with 4 in the shop and 12 in the warehouse; the value passed to a correction is the
    // new stock, not a difference.
    const int id = produit("Jus", 4, 12);
    EXPECT_EQ(service->corrigerStockManuel(admin, QStringLiteral("magasin"), QStringLiteral("Casse"), id, 9), 9.0);
    // Setting the stock to the value it already has is accepted too, and still leaves a journal
    // row.
    EXPECT_EQ(service->corrigerStockManuel(admin, QStringLiteral("magasin"), QStringLiteral("Recompte"), id, 9), 9.0);
    // Any other text sets the shop stock, journalled as "boutique".
    EXPECT_EQ(service->corrigerStockManuel(admin, QStringLiteral("rayon'); DROP"), QStringLiteral("Recompte"), id, 6.5), 6.5);
    // Each row reads type, quantity, stock before, stock after, place. The quantity is the size of
    // the change without its sign: 12 to 9 gives 3, 9 to 9 gives 0, and 4 to 6.5 gives 2.5.
    EXPECT_EQ(journal(id), (QStringList{QStringLiteral("correction_manuelle|3|12|9|magasin|∅"),
                                        QStringLiteral("correction_manuelle|0|9|9|magasin|∅"),
                                        QStringLiteral("correction_manuelle|2.5|4|6.5|boutique|∅")}));
    EXPECT_EQ(valeur("SELECT created_by FROM mouvements_stock WHERE motif = 'Casse'"), QString::number(adminId));
}

TEST_F(StockCatalogueBd, CorrectionManuelleRefuseeSansEcrire)
{
    const int id = produit("Soda", 4);
    const qint64 avant = compter("mouvements_stock");
    // A default session, standing for nobody logged in.
    SessionAuth personne;
    EXPECT_FALSE(service->corrigerStockManuel(gerant, QStringLiteral("boutique"), QString(), id, 10)); // not super_admin
    EXPECT_FALSE(service->corrigerStockManuel(personne, QStringLiteral("boutique"), QString(), id, 10));
    EXPECT_FALSE(service->corrigerStockManuel(admin, QStringLiteral("boutique"), QString(), id,
                                              std::numeric_limits<double>::infinity()));
    // The id lies far beyond the one just created, so it matches no product.
    EXPECT_FALSE(service->corrigerStockManuel(admin, QStringLiteral("boutique"), QString(), id + 100000, 10));
    // Refusals must leave neither a journal row nor a changed stock; checking the answers alone
    // would miss a write made before the refusal.
    EXPECT_EQ(compter("mouvements_stock"), avant);
    EXPECT_EQ(boutique(id), 4);
}

// The correction reserved to the installation's account takes its role in any case, as the
// rights tables do for the deletion.
TEST_F(StockCatalogueBd, RoleSuperAdminEnToutesCasses)
{
    const int id = produit("Recompté", 4);
    struct Cas {
        const char* role;
        bool correction;
        bool suppression;
    };
    // Letter case is ignored but nothing else is: the trailing space makes "super_admin " an
    // unknown role, refused for both actions. "gerant" separates the two rights, as it may delete
    // but not correct.
    for (const Cas& c : {Cas{"super_admin", true, true}, Cas{"Super_Admin", true, true}, Cas{"SUPER_ADMIN", true, true},
                         Cas{"super_admin ", false, false}, Cas{"gerant", false, true}, Cas{"caissier", false, false}}) {
        SCOPED_TRACE(c.role);
        const SessionAuth s = session(QString::fromUtf8(c.role));
        EXPECT_EQ(service->corrigerStockManuel(s, QStringLiteral("boutique"), QStringLiteral("Recompte"), id, 5).has_value(),
                  c.correction);
        // A fresh product for each role, since an accepted deletion removes it.
        EXPECT_EQ(service->supprimerProduit(s, produit("Jetable")).has_value(), c.suppression);
    }
    EXPECT_EQ(boutique(id), 5);
}

TEST_F(StockCatalogueBd, CategoriesEtEtagesEnUsage)
{
    ASSERT_TRUE(service->addCategorie(QStringLiteral("ESSAI STOCK Libre")).ok);
    EXPECT_TRUE(service->addCategorie(QStringLiteral("ESSAI STOCK Libre")).existe); // already there
    ASSERT_TRUE(service->addCategorie(QStringLiteral("ESSAI STOCK Utilisée")).ok);
    // This product is inactive and is the only one in the "Libre" category, to show that inactive
    // products do not keep a category in use.
    const int inactif = produit("Ancien");
    sql("UPDATE tarifs SET categorie = 'ESSAI STOCK Libre', actif = 0, etage_magasin = 'ESSAI STOCK Réserve' WHERE id = :id",
        {{"id", inactif}});
    const int actif = produit("Actuel", 0, 0, 1000, QStringLiteral("ESSAI STOCK Utilisée"));
    sql("UPDATE tarifs SET etage = 'ESSAI STOCK Haut', etage_magasin = 'ESSAI STOCK Réserve' WHERE id = :id", {{"id", actif}});
    // The table name is joined into the query because an identifier cannot be a bound value; the
    // name searched for is bound.
    auto idDe = [&](const char* table, const char* nom) {
        return int(nombre(QByteArray("SELECT id FROM ") + table + " WHERE nom = :n", {{"n", QString::fromUtf8(nom)}}));
    };

    // An active product holds this category, so the refusal is reported through enUsage, with ok
    // left false.
    auto r = service->deleteCategorie(idDe("categories", "ESSAI STOCK Utilisée"), QStringLiteral("ESSAI STOCK Utilisée"));
    EXPECT_TRUE(r.enUsage);
    EXPECT_FALSE(r.ok);
    r = service->deleteCategorie(idDe("categories", "ESSAI STOCK Libre"), QStringLiteral("ESSAI STOCK Libre"));
    EXPECT_FALSE(r.enUsage);
    EXPECT_TRUE(r.ok);

    ASSERT_TRUE(service->addEtage(QStringLiteral("ESSAI STOCK Haut"), QStringLiteral("boutique")).ok);
    ASSERT_TRUE(service->addEtage(QStringLiteral("ESSAI STOCK Réserve"), QStringLiteral("magasin")).ok);
    EXPECT_TRUE(service->deleteEtage(idDe("etages", "ESSAI STOCK Haut"), QStringLiteral("ESSAI STOCK Haut")).enUsage);
    // Warehouse shelves are looked up in the shop-shelf column only: never refused.
    EXPECT_TRUE(service->deleteEtage(idDe("etages", "ESSAI STOCK Réserve"), QStringLiteral("ESSAI STOCK Réserve")).ok);
    // One category and one shelf remain, the two whose deletion was refused: "Utilisée" and
    // "Haut".
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM categories WHERE nom LIKE 'ESSAI STOCK %'"), 1);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM etages WHERE nom LIKE 'ESSAI STOCK %'"), 1);
}

TEST_F(StockCatalogueBd, DrapeauxDatesEtCodeBalance)
{
    const int a = produit("A");
    const int b = produit("B");
    sql("UPDATE tarifs SET actif = 0 WHERE id = :id", {{"id", b}});
    // The bulk setting reaches active products only: A becomes 1 while B, made inactive above,
    // stays at 0.
    EXPECT_TRUE(service->setTousVenteADecouvert(true));
    EXPECT_EQ(lignes("SELECT vente_a_decouvert FROM tarifs WHERE id IN (:a, :b) ORDER BY id", {{"a", a}, {"b", b}}),
              (QStringList{QStringLiteral("1"), QStringLiteral("0")}));
    EXPECT_TRUE(service->setVenteADecouvert(a, false));
    EXPECT_TRUE(service->setVenduAuPoids(a, true));
    // The leading zeros must survive, so the code is handled as text and not as a number.
    EXPECT_TRUE(service->setCodeBalance(a, QStringLiteral("0042")));
    // The two places get different dates, so a mix-up of their columns would show.
    EXPECT_TRUE(service->setDatePeremption(a, QStringLiteral("magasin"), QDate(2027, 3, 10)));
    EXPECT_TRUE(service->setDatePeremption(a, QStringLiteral("boutique"), QDate(2027, 3, 20)));
    EXPECT_EQ(lignes("SELECT vente_a_decouvert, vendu_au_poids, code_balance, date_peremption_magasin, "
                     "date_peremption_boutique FROM tarifs WHERE id = :id",
                     {{"id", a}}),
              QStringList{QStringLiteral("0|1|0042|2027-03-10|2027-03-20")});
    // Clearing the code or the date stores NULL, read back as "∅" further down.
    EXPECT_TRUE(service->setCodeBalance(a, QString()));
    EXPECT_TRUE(service->setDatePeremption(a, QStringLiteral("boutique"), std::nullopt));
    // A product deleted from another station: each setting says so instead of succeeding.
    const int parti = produit("Parti");
    sql("DELETE FROM tarifs WHERE id = :id", {{"id", parti}});
    // Each setter is wrapped in a function so that the same check runs on all four; the name only
    // labels a failure.
    for (const auto& [nom, regler] : std::vector<std::pair<const char*, std::function<bool()>>>{
             {"vente à découvert", [&] { return service->setVenteADecouvert(parti, true); }},
             {"vendu au poids", [&] { return service->setVenduAuPoids(parti, true); }},
             {"code balance", [&] { return service->setCodeBalance(parti, QStringLiteral("7")); }},
             {"péremption", [&] { return service->setDatePeremption(parti, QStringLiteral("magasin"), QDate(2027, 1, 1)); }},
         }) {
        SCOPED_TRACE(nom);
        // A setter that returns, whatever its value, reaches ADD_FAILURE; only the exception for a
        // vanished row, with the service's own message, passes.
        try {
            regler();
            ADD_FAILURE() << "réglage d'un produit disparu annoncé fait";
        } catch (const AidesDonnees::LigneDisparue& e) {
            EXPECT_EQ(e.message(), StockService::messageProduitDisparu());
        }
    }
    EXPECT_EQ(lignes("SELECT COALESCE(code_balance, '∅'), COALESCE(date_peremption_boutique, '∅') FROM tarifs WHERE id = :id",
                     {{"id", a}}),
              QStringList{QStringLiteral("∅|∅")});
    EXPECT_FALSE(service->assignerConditionnementLot({}, QStringLiteral("Pack")));
    // Unlike the bulk overdraft setting, this also reaches the inactive B, and it leaves the unit
    // at "unité", whereas saving a product copies the packaging into it.
    EXPECT_TRUE(service->assignerConditionnementLot({a, b}, QStringLiteral("Pack")));
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM tarifs WHERE conditionnement = 'Pack' AND unite = 'unité'"), 2);
}

TEST_F(StockCatalogueBd, SuppressionDeGroupeRestaureeEntiere)
{
    const int a = produit("Rhum", 6, 2, 9000);
    const int b = produit("Gin", 3, 0, 7000);
    // Fills columns with values unlike their defaults, a NULL category among them, so that a
    // column forgotten by the undo shows up in the full-row comparison.
    sql("UPDATE tarifs SET etage = 'H1', etage_magasin = 'R2', date_peremption_boutique = '2027-05-01', "
        "date_peremption_magasin = '2027-04-01', code_balance = '77', vendu_au_poids = 1, pv_special3 = 123, "
        "categorie = NULL, reference = 'REF-1', origine = 'import' WHERE id = :id",
        {{"id", a}});
    const QString avant = lignes("SELECT * FROM tarifs WHERE id IN (:a, :b) ORDER BY id", {{"a", a}, {"b", b}}).join('\n');

    const SessionAuth caissier = session(QStringLiteral("caissier"));
    EXPECT_FALSE(service->supprimerProduitsLot(caissier, {a, b})); // no right 1010
    EXPECT_FALSE(service->supprimerProduitsLot(admin, {}));
    // The third id, a + b + 100000, matches no product: it is skipped without failing the deletion
    // of the other two.
    const std::optional<StockService::SuppressionEntry> entree = service->supprimerProduitsLot(admin, {b, a, a + b + 100000});
    ASSERT_TRUE(entree);
    ASSERT_EQ(entree->produits.size(), 2);
    EXPECT_EQ(entree->produits[0].id, b); // in the order given
    EXPECT_EQ(entree->produits[1].id, a);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM tarifs WHERE id IN (:a, :b)", {{"a", a}, {"b", b}}), 0);

    // An id taken meanwhile: nothing comes back.
    sql("INSERT INTO tarifs (id, nom) VALUES (:id, 'ESSAI STOCK Intrus')", {{"id", a}});
    // All or nothing: the id of b is free, yet b must not return while the id of a is occupied.
    EXPECT_FALSE(service->restaurerProduits(*entree));
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM tarifs WHERE id = :b", {{"b", b}}), 0);
    sql("DELETE FROM tarifs WHERE id = :id", {{"id", a}});

    // The failed attempt did not use up the entry: once the id is free again, the same entry
    // restores both rows.
    ASSERT_TRUE(service->restaurerProduits(*entree));
    EXPECT_EQ(lignes("SELECT * FROM tarifs WHERE id IN (:a, :b) ORDER BY id", {{"a", a}, {"b", b}}).join('\n'), avant);
}

// More products than one statement has markers for (25 a product, 65 535 at most) come
// back whole, every column as it was.
TEST_F(StockCatalogueBd, GrandeSuppressionRestaureeEntiere)
{
    verifierJournal = false; // stocks written here without journal
    // A derived table of the digits 0 to 9, used three times below for the units, tens and
    // hundreds.
    const QString chiffres = QStringLiteral("(SELECT 0 AS d UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3 "
                                            "UNION ALL SELECT 4 UNION ALL SELECT 5 UNION ALL SELECT 6 UNION ALL SELECT 7 "
                                            "UNION ALL SELECT 8 UNION ALL SELECT 9)");
    // Generates n from 1 to 3000, the last being 2 * 1000 + 9 * 100 + 9 * 10 + 9 + 1. At 25
    // markers a product that makes 75 000, beyond a single statement. Values vary with n: for n =
    // 6 the category is NULL, the price 153, the shop stock 6.125, the warehouse stock 1 and the
    // expiry date set.
    sql(QStringLiteral("INSERT INTO tarifs (nom, categorie, code_barre, prix_achat, pv_standard, stock_actuel, "
                       "stock_magasin, etage, date_peremption_boutique, vendu_au_poids) "
                       "SELECT CONCAT('ESSAI STOCK Lot ', n), IF(n % 3 = 0, NULL, 'ESSAI STOCK Lot'), CONCAT('LOT', n), "
                       "n * 10, n * 25.5, n % 17 + 0.125, n % 5, 'H1', IF(n % 2 = 0, '2027-01-01', NULL), n % 2 "
                       "FROM (SELECT m.d * 1000 + c.d * 100 + b.d * 10 + a.d + 1 AS n "
                       "FROM %1 a, %1 b, %1 c, (SELECT 0 AS d UNION ALL SELECT 1 UNION ALL SELECT 2) m) s")
            .arg(chiffres));
    // Sums up 3000 rows as a count and a sum of checksums, which does not depend on row order.
    // CONCAT_WS skips NULL arguments, so the nullable columns go through COALESCE to leave a
    // visible mark.
    const char* empreinte =
        "SELECT COUNT(*), SUM(CRC32(CONCAT_WS('|', id, nom, COALESCE(categorie, '∅'), unite, code_barre, prix_achat, "
        "pv_standard, stock_actuel, stock_magasin, etage, COALESCE(date_peremption_boutique, '∅'), vendu_au_poids, actif))) "
        "FROM tarifs WHERE nom LIKE 'ESSAI STOCK Lot %'";
    const QStringList avant = lignes(empreinte);
    // Stops here if the generator gave another number of rows, as a smaller set might fit in one
    // statement and prove nothing.
    ASSERT_TRUE(avant.value(0).startsWith(QStringLiteral("3000|")));
    QList<int> ids;
    for (const QString& id : lignes("SELECT id FROM tarifs WHERE nom LIKE 'ESSAI STOCK Lot %' ORDER BY id")) ids << id.toInt();

    const std::optional<StockService::SuppressionEntry> entree = service->supprimerProduitsLot(admin, ids);
    ASSERT_TRUE(entree);
    EXPECT_EQ(entree->lignes.size(), 3000);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM tarifs WHERE nom LIKE 'ESSAI STOCK Lot %'"), 0);

    // The last product's id taken meanwhile: the rows of the earlier statements go too.
    sql("INSERT INTO tarifs (id, nom) VALUES (:id, 'ESSAI STOCK Intrus')", {{"id", entree->produits.last().id}});
    EXPECT_FALSE(service->restaurerProduits(*entree));
    // The intruder's name does not match "Lot %", so any row counted here would be left over from
    // a restore that was only partly undone.
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM tarifs WHERE nom LIKE 'ESSAI STOCK Lot %'"), 0);
    sql("DELETE FROM tarifs WHERE nom = 'ESSAI STOCK Intrus'");

    ASSERT_TRUE(service->restaurerProduits(*entree));
    EXPECT_EQ(lignes(empreinte), avant);
}

TEST_F(StockCatalogueBd, HistoriqueGardeLesCinqDernieresSuppressions)
{
    // The history is shared by the whole process, so entries left by earlier tests are taken out
    // before counting.
    for (const StockService::SuppressionEntry& e : StockService::historiqueSuppressions())
        StockService::retirerSuppression(e.numero);
    QList<quint64> numeros;
    // Six deletions, one more than the history keeps, so the first number must drop out.
    for (int i = 0; i < 6; ++i) {
        const std::optional<StockService::SuppressionEntry> e =
            service->supprimerProduit(admin, produit(QStringLiteral("Jetable %1").arg(i)));
        ASSERT_TRUE(e);
        StockService::ajouterSuppression(*e);
        numeros << e->numero;
    }
    QList<StockService::SuppressionEntry> h = StockService::historiqueSuppressions();
    ASSERT_EQ(h.size(), 5);
    // Newest first: the sixth deletion leads, and the list ends at the second.
    EXPECT_EQ(h.first().numero, numeros[5]);
    EXPECT_EQ(h.last().numero, numeros[1]); // the oldest went out
    // Hiding keeps the entry in the list with its flag set, while removing takes it out. With the
    // fifth gone, the order is sixth, fourth, third, second, which puts the hidden fourth at index
    // 1.
    StockService::masquerSuppression(numeros[3]);
    StockService::retirerSuppression(numeros[4]);
    h = StockService::historiqueSuppressions();
    ASSERT_EQ(h.size(), 4);
    EXPECT_EQ(h[1].numero, numeros[3]);
    EXPECT_TRUE(h[1].masquee);
    // Empties the shared history again so that later tests do not see these entries.
    for (const StockService::SuppressionEntry& e : h) StockService::retirerSuppression(e.numero);
}

} // namespace
