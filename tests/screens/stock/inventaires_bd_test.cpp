/*
 * Drives the stock screen against the test database through a whole combined shop and store count,
 * then checks the corrections tab when the database cannot be read. The fixture creates its own
 * admin and products, recognised by a fixed login and name prefix, and removes them before and
 * after the test. The long test runs as one chain: create the count, enter quantities, close it,
 * then compare stock, movements, history and corrections, each step relying on the ids and data
 * left by the one before. Loads are asynchronous, so each action is followed by a wait on a
 * counter, a flag or a widget.
 */
#include "screens/stock/stock_screen.h"

#include "core/utils/mot_de_passe.h"
#include "screens/ecrans_support.h"
#include "screens/shared/dialogue_apercu.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/echec_chargement.h"
#include "screens/stock/onglets/cartes_inventaire.h"
#include "screens/stock/onglets/commandes_inventaire.h"
#include "screens/stock/onglets/corrections_tab.h"
#include "screens/stock/onglets/inventaires_tab.h"
#include "screens/stock/onglets/saisie_inventaire_combine.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Kept in plain text because SetUp needs both forms: the hash for the inserted user and the text
// itself to log in.
const QString motDePasse = QStringLiteral("Inventaire-Essai 8");

// Gives a test a logged-in admin, the store switched on, and helpers that wait for widgets instead
// of assuming they are there. Its rows live in the shared test database, so whatever a test adds
// must match the filters in nettoyer or it stays behind.
class InventairesBd : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db.connecte());
        // Cleans up first as well, because a run stopped before TearDown leaves the same login and
        // product names behind.
        nettoyer();
        // Must be read before the update below overwrites it; TearDown writes it back.
        magasinAvant = valeur("SELECT magasin_actif FROM boutiques ORDER BY id LIMIT 1");
        sql("UPDATE boutiques SET magasin_actif = 1");
        sql("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif) "
            "VALUES ('Essai', 'Fatou', 'essai_inventaires_admin', :mdp, 'admin', 1)",
            {{"mdp", MotDePasse::hacher(motDePasse)}});
        ASSERT_TRUE(s.auth.connecter(QStringLiteral("essai_inventaires_admin"), motDePasse).success);
    }
    void TearDown() override
    {
        // The screen goes first, so that it is not alive while the rows it shows are deleted.
        ecran.reset();
        nettoyer();
        // An empty value means there was no row or the column was null; it is written back as 0.
        sql("UPDATE boutiques SET magasin_actif = :m", {{"m", magasinAvant.isEmpty() ? QStringLiteral("0") : magasinAvant}});
    }
    void nettoyer()
    {
        // Order matters: counts and movements are found through the names in tarifs, so the
        // products have to be deleted after them. With the products gone first, both subqueries
        // would match nothing.
        sql("DELETE FROM inventaires WHERE id IN (SELECT inventaire_id FROM lignes_inventaire WHERE boisson_id IN "
            "(SELECT id FROM tarifs WHERE nom LIKE 'ESSAI COMBINE %'))");
        sql("DELETE FROM mouvements_stock WHERE boisson_id IN (SELECT id FROM tarifs WHERE nom LIKE 'ESSAI COMBINE %')");
        sql("DELETE FROM tarifs WHERE nom LIKE 'ESSAI COMBINE %'");
        sql("DELETE FROM utilisateurs WHERE login = 'essai_inventaires_admin'");
    }
    ResultatSql sql(const char* texte, const ParametresSql& p = {}) { return db.query(QString::fromUtf8(texte), p); }
    // Returns the first column of the first row. No row and a null value both give an empty
    // string, which toInt then turns into 0; the id checks in the test rely on that.
    QString valeur(const char* texte, const ParametresSql& p = {})
    {
        const ResultatSql r = sql(texte, p);
        return r.rows.isEmpty() ? QString() : r.rows.first().valeur(0).value_or(QString());
    }
    // Inserts a product with separate shop and store stock and returns its id as text, ready to be
    // bound as a query parameter. The category name is the one the corrections check looks for
    // later, and the sale price of 1000 is what values the gaps there.
    QString produit(const char* nom, double boutique, double magasin)
    {
        return QString::number(sql("INSERT INTO tarifs (nom, categorie, prix_achat, pv_standard, stock_actuel, stock_magasin) "
                                   "VALUES (:nom, 'Essais combinés', 400, 1000, :b, :m)",
                                   {{"nom", QString::fromUtf8(nom)}, {"b", QString::number(boutique)}, {"m", QString::number(magasin)}})
                                   .lastInsertID);
    }
    // Polls for up to 10 seconds until the first T under racine exists and is visible. Only that
    // first match is tested, so a hidden T found earlier hides a visible one. After a timeout the
    // result can be null, hence the ASSERT_TRUE on the pointer at the call sites.
    template <class T>
    T* attendre(QObject* racine)
    {
        T* trouve = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (trouve = racine->findChild<T*>()) != nullptr && trouve->isVisible(); }, 10000));
        return trouve;
    }
    // Clicks the first button that is visible, enabled and has exactly this text, waiting up to 5
    // seconds for it. A failed ASSERT leaves only this helper; the calling test carries on.
    void cliquer(QWidget* racine, const QString& texte)
    {
        QAbstractButton* trouve = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (QAbstractButton* b : racine->findChildren<QAbstractButton*>())
                    if (b->isVisible() && b->isEnabled() && b->text() == texte) return (trouve = b) != nullptr;
                return false;
            },
            5000))
            << texte.toStdString();
        trouve->click();
    }
    QString dernierMessage()
    {
        const QList<SnackBar*> barres = ecran->window()->findChildren<SnackBar*>();
        // Walks backwards because new children are appended: the last visible bar is the latest
        // message.
        for (auto it = barres.crbegin(); it != barres.crend(); ++it)
            if ((*it)->isVisible()) return (*it)->texte();
        return {};
    }
    // Waits until a load later than the caller's count has been applied. The caller must read
    // chargementsAppliques before the action that starts the load; read afterwards, a quick load
    // would already be counted and the wait would time out.
    void attendreChargement(int avant)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return ecran->chargementsAppliques() > avant; }, 15000));
    }
    // The card of the newest combined count in progress.
    CarteInventaire* carteCombinee()
    {
        // Relies on boutiqueId, which the test sets once the count exists: a combined entry is
        // recognised by the id of its shop side.
        CarteInventaire* carte = nullptr;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (CarteInventaire* c : ecran->findChildren<CarteInventaire*>())
                    if (c->isVisible() && c->entree().combine() && c->entree().inventaire.id == boutiqueId) return (carte = c) != nullptr;
                return false;
            },
            10000));
        return carte;
    }

    // Members are destroyed in reverse order, so the screen goes before the services, and the
    // services before the database they were built on.
    RacineTest racine;
    DatabaseServiceTest db;
    ServicesEcranTest s{db};
    std::unique_ptr<StockScreen> ecran;
    QString magasinAvant;
    int boutiqueId = 0;
};

} // namespace

// All three products start with 10 in the shop and 20 in the store, and every expected number
// below follows from these figures and the quantities in comptes.
TEST_F(InventairesBd, InventaireCombineCompteDesDeuxCotesClotureEtCorrections)
{
    const QString c1 = produit("ESSAI COMBINE Bière", 10, 20);
    const QString c2 = produit("ESSAI COMBINE Eau", 10, 20);
    const QString c3 = produit("ESSAI COMBINE Jus", 10, 20);
    ecran = std::make_unique<StockScreen>(s.services, StockScreen::indexCle(QStringLiteral("inventaire")));
    ecran->resize(1200, 800);
    ecran->show();
    // The first load has to be over before the counter is read; otherwise its completion could
    // pass for the reload after creation.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ecran->chargement(); }, 15000));

    // "Boutique + Magasin" from the tab.
    int avant = ecran->chargementsAppliques();
    auto* tab = attendre<InventairesTab>(ecran.get());
    ASSERT_TRUE(tab && tab->boutonNouvel()) << "a count is already in progress on the test server";
    tab->boutonNouvel()->click();
    auto* nouveau = attendre<DialogueNouvelInventaire>(ecran.get());
    ASSERT_TRUE(nouveau && nouveau->segments());
    cliquer(nouveau, QStringLiteral("Boutique + Magasin"));
    cliquer(nouveau, QStringLiteral("Créer"));
    attendreChargement(avant);
    EXPECT_EQ(dernierMessage(), QStringLiteral("Inventaire créé — saisissez les quantités comptées"));
    // A combined count is stored as two inventories, one for each origine_stock, both holding a
    // line for the product. Filtering on the origin tells the two ids apart.
    boutiqueId = valeur("SELECT i.id FROM inventaires i JOIN lignes_inventaire l ON l.inventaire_id = i.id "
                        "WHERE l.boisson_id = :p AND i.origine_stock = 'boutique'", {{"p", c1}}).toInt();
    const int magasinId = valeur("SELECT i.id FROM inventaires i JOIN lignes_inventaire l ON l.inventaire_id = i.id "
                                 "WHERE l.boisson_id = :p AND i.origine_stock = 'magasin'", {{"p", c1}}).toInt();
    ASSERT_GT(boutiqueId, 0);
    ASSERT_GT(magasinId, 0);

    // Counted on both sides, one with a comma.
    CarteInventaire* carte = carteCombinee();
    ASSERT_TRUE(carte);
    cliquer(carte, QStringLiteral("Saisir les quantités"));
    auto* saisie = attendre<SaisieInventaireCombine>(ecran.get());
    ASSERT_TRUE(saisie);
    // The same product has one line in each inventory, so both ids are needed to pick a line.
    const auto ligneId = [&](const QString& p, int inventaire) {
        return valeur("SELECT id FROM lignes_inventaire WHERE boisson_id = :p AND inventaire_id = :i",
                      {{"p", p}, {"i", QString::number(inventaire)}}).toInt();
    };
    // Gaps against the starting stock: Bière -1, Eau +1 and Jus +0.5 in the shop; Bière 0 and Eau
    // -2 in the store. Jus is left uncounted in the store.
    const QList<QPair<int, QString>> comptes = {{ligneId(c1, boutiqueId), QStringLiteral("9")},
                                                {ligneId(c2, boutiqueId), QStringLiteral("11")},
                                                {ligneId(c3, boutiqueId), QStringLiteral("10,5")},
                                                {ligneId(c1, magasinId), QStringLiteral("20")},
                                                {ligneId(c2, magasinId), QStringLiteral("18")}};
    // Taken as a baseline so that the wait below checks for five more entries, whatever number the
    // model starts with.
    const int saisiesAvant = saisie->modele()->nbSaisiesBoutique() + saisie->modele()->nbSaisiesMagasin();
    for (const auto& [id, texte] : comptes) {
        // The text goes into the model first, since saveLigne is given only the line's id and not
        // the quantity.
        saisie->modele()->setTexte(id, texte);
        saisie->saveLigne(id);
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return saisie->modele()->nbSaisiesBoutique() + saisie->modele()->nbSaisiesMagasin() == saisiesAvant + 5; }, 15000));
    capturer(saisie, QStringLiteral("saisie_combine_bd"));
    avant = ecran->chargementsAppliques();
    saisie->reject();
    attendreChargement(avant);

    // Looked up again after the reload, so the test does not depend on the earlier card surviving
    // it.
    carte = carteCombinee();
    ASSERT_TRUE(carte);
    capturer(ecran.get(), QStringLiteral("inventaires_bd_en_cours"));
    avant = ecran->chargementsAppliques();
    cliquer(carte, QStringLiteral("Clôturer"));
    auto* boite = attendre<QMessageBox>(ecran.get());
    ASSERT_TRUE(boite);
    EXPECT_EQ(boite->text(), commandes_inventaire::texteCloture(3));
    cliquer(boite, QStringLiteral("Clôturer"));
    attendreChargement(avant);
    EXPECT_EQ(dernierMessage(), QStringLiteral("Inventaire clôturé — stock mis à jour"));

    // A column name cannot be bound as a parameter, so it is joined into the text; pass only
    // literals. The temporary QByteArray lives until the end of the full expression, so constData
    // stays valid during the query.
    const auto stock = [&](const char* colonne, const QString& p) {
        return valeur((QByteArray("SELECT ") + colonne + " FROM tarifs WHERE id = :p").constData(), {{"p", p}}).toDouble();
    };
    EXPECT_DOUBLE_EQ(stock("stock_actuel", c1), 9);
    EXPECT_DOUBLE_EQ(stock("stock_actuel", c2), 11);
    // The "10,5" typed with a comma was read as 10.5.
    EXPECT_DOUBLE_EQ(stock("stock_actuel", c3), 10.5);
    EXPECT_DOUBLE_EQ(stock("stock_magasin", c1), 20);
    EXPECT_DOUBLE_EQ(stock("stock_magasin", c2), 18);
    // One movement per gap, each referencing its own member.
    const ResultatSql mouvements = sql("SELECT boisson_id, reference FROM mouvements_stock WHERE type_mouvement = 'inventaire' "
                                       "AND boisson_id IN (:a, :b, :c) ORDER BY boisson_id, reference",
                                       {{"a", c1}, {"b", c2}, {"c", c3}});
    QStringList refs;
    for (const LigneSql& l : mouvements.rows) refs << l.valeur(0).value_or(QString()) + QLatin1Char(':') + l.valeur(1).value_or(QString());
    const QString b = QStringLiteral("INV-%1").arg(boutiqueId), m = QStringLiteral("INV-%1").arg(magasinId);
    // Five counted lines give four movements: Bière in the store was counted at 20, equal to its
    // stock, and so has none. Eau has two, one for each inventory.
    EXPECT_EQ(refs, (QStringList{c1 + ':' + b, c2 + ':' + b, c2 + ':' + m, c3 + ':' + b}));

    // The closed pair is in the history.
    tab = nullptr;
    // The pointer is cleared and searched again, since the first InventairesTab found may not be
    // the one on show.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (InventairesTab* t : ecran->findChildren<InventairesTab*>())
            if (t->isVisible()) tab = t;
        return tab != nullptr;
    }, 5000));
    bool dansHistorique = false;
    for (const EntreeInventaire& e : tab->clotures()) dansHistorique |= e.inventaire.id == boutiqueId && e.combine();
    EXPECT_TRUE(dansHistorique);

    // The Corrections tab over today: the shortages and excesses of these products.
    ecran->barreOnglets()->setCurrentIndex(int(ecran->clesVisibles().indexOf(QStringLiteral("corrections"))));
    CorrectionsTab* corrections = attendre<CorrectionsTab>(ecran.get());
    ASSERT_TRUE(corrections);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !corrections->chargement(); }, 15000));
    // Points into the tab's own list and is compared by address further down, so the period must
    // not be reloaded while it is in use.
    const CorrectionCategorie* essais = nullptr;
    for (const CorrectionCategorie& c : corrections->categories())
        if (c.categorie == QStringLiteral("Essais combinés")) essais = &c;
    ASSERT_TRUE(essais);
    ASSERT_EQ(essais->produits.size(), 3);
    EXPECT_EQ(essais->produits[0].nom, QStringLiteral("ESSAI COMBINE Bière"));
    EXPECT_DOUBLE_EQ(essais->produits[0].qteManquante, 1);
    // Shop and store gaps of one product are not netted: Eau keeps 2 missing from the store beside
    // 1 in excess in the shop.
    EXPECT_DOUBLE_EQ(essais->produits[1].qteManquante, 2);
    EXPECT_DOUBLE_EQ(essais->produits[1].qteExcedent, 1);
    EXPECT_DOUBLE_EQ(essais->produits[2].qteExcedent, 0.5);
    // Excess 1 + 0.5 = 1.5, shortage 1 + 2 = 3, valued at the sale price of 1000: -1500. The
    // purchase price of 400 plays no part.
    EXPECT_DOUBLE_EQ(essais->valeurNette, (1.5 - 3) * 1000);
    EXPECT_TRUE(corrections->boutonExporter()->isEnabled());
    capturer(corrections, QStringLiteral("corrections_bd"));
    // The category and its net value span the category's three rows.
    int premiere = 0;
    for (const CorrectionCategorie& c : corrections->categories()) {
        if (&c == essais) break;
        premiere += int(c.produits.size());
    }
    EXPECT_EQ(corrections->table()->rowSpan(premiere, ModeleCorrections::Categorie), 3);
    EXPECT_EQ(corrections->table()->rowSpan(premiere, ModeleCorrections::Total), 3);
    EXPECT_EQ(corrections->table()->model()->index(premiere, ModeleCorrections::Total).data().toString(),
              QStringLiteral("-1\u00A0500"));

    // Printing: the choice, then the preview of the document built off the GUI thread.
    corrections->imprimerListe();
    QDialog* choix = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (choix = ecran->window()->findChild<QDialog*>(QStringLiteral("choixImpression"))); }, 5000));
    EXPECT_EQ(choix->windowTitle(), QStringLiteral("Imprimer Corrections"));
    cliquer(choix, QStringLiteral("Aperçu"));
    DialogueApercu* apercu = nullptr;
    // The document is built in the background, hence the long wait; visibility is checked too, as
    // the dialog can exist before it is shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (apercu = ecran->window()->findChild<DialogueApercu*>()) && apercu->isVisible(); }, 20000));
    EXPECT_EQ(apercu->windowTitle(), QStringLiteral("Aperçu — Corrections"));
    capturer(apercu, QStringLiteral("corrections_apercu"));
    apercu->close();

    // Saved as a PDF where asked.
    const QString chemin = QStringLiteral(TARMELON_CAPTURES) + QStringLiteral("/corrections_bd_export");
    // The spy has to exist before the export starts, or an early signal would be lost.
    QSignalSpy fini(corrections, &CorrectionsTab::exporte);
    corrections->exporterVers(chemin);
    // wait only sees signals emitted after it begins and returns false if the export had already
    // finished; the count covers that case.
    ASSERT_TRUE(fini.wait(20000) || fini.count() == 1);
    EXPECT_TRUE(fini.first().first().toBool());
    EXPECT_EQ(dernierMessage(), QStringLiteral("PDF enregistré : ") + chemin);
    EXPECT_TRUE(QFile::exists(chemin));

    // A start after the end: the empty message, nothing to print.
    corrections->setPeriode(corrections->fin(), corrections->fin().addDays(-1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !corrections->chargement(); }, 15000));
    EXPECT_EQ(corrections->message()->text(), QStringLiteral("Aucune correction sur cette période"));
    EXPECT_TRUE(corrections->message()->isVisible());
    EXPECT_FALSE(corrections->boutonExporter()->isEnabled());
    EXPECT_FALSE(corrections->boutonImprimer()->isEnabled());
}

// A failed read must show the failure panel and not the "no correction" message, which would pass
// an unreadable database off as an empty period.
TEST(CorrectionsTabEchec, LectureImpossibleAffichee)
{
    DatabaseServiceTest horsLigne; // never connected: every read fails
    auto service = std::make_shared<StockService>(horsLigne);
    QWidget fenetre;
    fenetre.resize(700, 500);
    // The window owns the tab. It is declared after the service and the database, so it is
    // destroyed before them and takes the tab with it.
    auto* tab = new CorrectionsTab(service, {}, &fenetre);
    fenetre.show();
    tab->resize(700, 500);
    // The loading flag must drop on failure too, or this wait would run out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tab->chargement(); }, 20000));
    ASSERT_NE(tab->findChild<EchecChargement*>(), nullptr);
    EXPECT_TRUE(tab->findChild<EchecChargement*>()->isVisible());
    EXPECT_FALSE(tab->message()->isVisible());
    EXPECT_FALSE(tab->boutonExporter()->isEnabled());
    EXPECT_FALSE(tab->boutonImprimer()->isEnabled());
    // First period: 30 days back to today.
    EXPECT_EQ(tab->debut().daysTo(tab->fin()), 30);
    capturer(&fenetre, QStringLiteral("corrections_echec"));
    // The tool bar: one row from 500 px, wrapped below.
    for (const auto& [largeur, etroit] : {std::pair{500, false}, std::pair{499, true}}) {
        tab->resize(largeur, 500);
        QApplication::processEvents();
        EXPECT_EQ(tab->etroit(), etroit) << largeur;
        // Wrapped means the export button sits more than 10 px below the start date chip; the
        // margin absorbs small height differences within one row. The events processed above let
        // the layout settle before positions are read.
        EXPECT_EQ(tab->boutonExporter()->y() > tab->chipDebut()->y() + 10, etroit) << largeur;
    }
    capturer(tab, QStringLiteral("corrections_etroit"));
}
