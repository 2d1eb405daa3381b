#include "services/base/jetons_support.h"

#include "services/base/jeton_operation.h"
#include "services/stock/stock_service.h"

#include <functional>

namespace {

// Stock moves whose commit got no answer: reported as such, recorded once, and a retry with
// the same token gives the recorded answer back.
class JetonsStockBd : public JetonsOperationBd {
protected:
    void SetUp() override
    {
        JetonsOperationBd::SetUp();
        nettoyerStock();
        admin.userId = gerant;
        admin.role = QStringLiteral("super_admin");
        alignerCompte(admin);
    }
    void TearDown() override
    {
        if (root) nettoyerStock();
        JetonsOperationBd::TearDown();
    }
    void nettoyerStock()
    {
        sql("DELETE FROM retraits_defectueux");
        sql("DELETE FROM lignes_inventaire");
        sql("DELETE FROM inventaires");
    }

    double magasin(int id) { return nombre("SELECT stock_magasin FROM tarifs WHERE id = :id", {{"id", id}}); }
    void stocker(int id, double boutique, double magasin)
    {
        sql("UPDATE tarifs SET stock_actuel = :b, stock_magasin = :m WHERE id = :id",
            {{"b", boutique}, {"m", magasin}, {"id", id}});
    }
    // What the writes leave: journal rows, withdrawal headers, tokens, and the product's stocks.
    QString etat(int id)
    {
        return QStringLiteral("%1 mouvements, %2 retraits, %3 jetons, boutique %4, magasin %5")
            .arg(compter("mouvements_stock"))
            .arg(compter("retraits_defectueux"))
            .arg(compter("jetons_operation"))
            .arg(stock(id))
            .arg(magasin(id));
    }
    double resultatDe(const QString& jeton)
    {
        return nombre("SELECT resultat_id FROM jetons_operation WHERE jeton = :j", {{"j", jeton}});
    }

    SessionAuth admin;
};

QString texte(const std::optional<double>& q) { return q ? QString::number(*q) : QStringLiteral("aucun"); }
QString texte(const StockService::ResultatTransfert& r)
{
    return (r.success ? QStringLiteral("succès") : QStringLiteral("échec")) + r.avertissements.join(QLatin1Char(';'));
}

TEST_F(JetonsStockBd, MouvementAuCommitSansReponseEnregistreUneFois)
{
    int p = 0;
    struct Cas {
        const char* nom;
        std::function<QString(StockService&, const QString& jeton)> ecrire;
        QString reponse;       // what the recorded write answers
        const char* resultat;  // the row its token points to
        qint64 mouvements;     // journal rows of one recording
        qint64 retraits;       // withdrawal headers of one recording
    };
    const Cas cas[] = {
        {"correction manuelle",
         [&](StockService& s, const QString& j) {
             return texte(s.corrigerStockManuel(admin, QStringLiteral("boutique"), QStringLiteral("Recompte"), p, 7, j));
         },
         QStringLiteral("7"), "SELECT MAX(id) FROM mouvements_stock", 1, 0},
        {"retrait rapide",
         [&](StockService& s, const QString& j) { return texte(s.saveMouvement(admin, QStringLiteral("Cassé"), p, 1, j)); },
         QStringLiteral("9"), "SELECT MAX(id) FROM mouvements_stock", 1, 0},
        {"retrait défectueux de deux lignes",
         [&](StockService& s, const QString& j) {
             const bool ok = s.validerRetraitDefectueux(admin, QStringLiteral("2026-06-01"),
                                                        {{false, QStringLiteral("Cassé"), p, 1},
                                                         {true, QStringLiteral("Périmé"), p, 2}},
                                                        j);
             return ok ? QStringLiteral("oui") : QStringLiteral("non");
         },
         QStringLiteral("oui"), "SELECT MAX(id) FROM retraits_defectueux", 2, 1},
        {"transfert",
         [&](StockService& s, const QString& j) {
             return texte(s.transfererVersBoutique(admin, QStringLiteral("2026-06-01"), {{p, 3, std::nullopt}}, j));
         },
         QStringLiteral("succès"), "SELECT MIN(id) FROM mouvements_stock WHERE type_mouvement = 'transfert_magasin'", 1,
         0},
    };
    StockService parLeRelais(*parProxy);
    StockService direct(*db);
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        sql("DELETE FROM mouvements_stock");
        p = produit(QString::fromUtf8(c.nom), 10);
        stocker(p, 10, 10);
        const qint64 mouvements = compter("mouvements_stock");
        const qint64 retraits = compter("retraits_defectueux");
        const qint64 jetons = compter("jetons_operation");
        const QString jeton = JetonOperation::nouveau();

        const std::optional<ErreurBd> erreur = couperPendantLeCommit([&] { c.ecrire(parLeRelais, jeton); });
        ASSERT_TRUE(erreur.has_value());
        EXPECT_TRUE(erreur->issueInconnue());

        // The server went on with the COMMIT: recorded once, its token pointing at it.
        ASSERT_TRUE(attendre([&] { return compter("jetons_operation") == jetons + 1; }));
        EXPECT_EQ(compter("mouvements_stock"), mouvements + c.mouvements);
        EXPECT_EQ(compter("retraits_defectueux"), retraits + c.retraits);
        EXPECT_EQ(resultatDe(jeton), nombre(c.resultat));

        // The stock runs out meanwhile: the retry still answers as recorded and writes nothing.
        stocker(p, 0, 0);
        const QString avant = etat(p);
        EXPECT_EQ(c.ecrire(parLeRelais, jeton), c.reponse);
        EXPECT_EQ(etat(p), avant);

        // Another token is another move.
        stocker(p, 10, 10);
        EXPECT_EQ(c.ecrire(direct, JetonOperation::nouveau()), c.reponse);
        EXPECT_EQ(compter("mouvements_stock"), mouvements + 2 * c.mouvements);
        EXPECT_EQ(compter("retraits_defectueux"), retraits + 2 * c.retraits);
        EXPECT_EQ(compter("jetons_operation"), jetons + 2);
    }
}

// A transfer whose every line is left out records nothing, not even its token, and answers as
// before; a token of another kind records nothing.
TEST_F(JetonsStockBd, TransfertSansRienADeplacerNeGardePasSonJeton)
{
    const int p = produit("Vide", 0);
    StockService service(*db);
    const QString jeton = JetonOperation::nouveau();
    const StockService::ResultatTransfert r =
        service.transfererVersBoutique(admin, QStringLiteral("2026-06-01"), {{p, 2, std::nullopt}}, jeton);
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.avertissements.size(), 1);
    EXPECT_EQ(compter("jetons_operation"), 0);
    EXPECT_EQ(compter("mouvements_stock"), 0);

    stocker(p, 5, 5);
    ASSERT_EQ(service.saveMouvement(admin, QStringLiteral("Cassé"), p, 1, jeton), 4.0);
    EXPECT_EQ(service.corrigerStockManuel(admin, QStringLiteral("boutique"), QStringLiteral("x"), p, 1, jeton), std::nullopt);
    EXPECT_EQ(service.saveMouvement(admin, QStringLiteral("Cassé"), p, 1, QStringLiteral("pas-un-jeton")), std::nullopt);
    EXPECT_EQ(etat(p), QStringLiteral("1 mouvements, 0 retraits, 1 jetons, boutique 4, magasin 5"));
}

// The closing of an inventory is guarded by its status: the lost answer is reported, and the
// retry finds it closed and answers it as done, moving no stock twice.
TEST_F(JetonsStockBd, ClotureAuCommitSansReponseRetrouveeFaite)
{
    const int p = produit("Compté", 10);
    StockService direct(*db);
    const std::optional<int> inv = direct.creerInventaire(admin, QStringLiteral("boutique"));
    ASSERT_TRUE(inv);
    const int ligne = int(nombre("SELECT id FROM lignes_inventaire WHERE inventaire_id = :i AND boisson_id = :p",
                                 {{"i", *inv}, {"p", p}}));
    ASSERT_EQ(direct.majLigneInventaire(admin, ligne, 8), -2.0);

    StockService parLeRelais(*parProxy);
    const std::optional<ErreurBd> erreur =
        couperPendantLeCommit([&] { parLeRelais.cloturerInventaire(admin, *inv); });
    ASSERT_TRUE(erreur.has_value());
    EXPECT_TRUE(erreur->issueInconnue());
    ASSERT_TRUE(attendre([&] { return stock(p) == 8; }));

    EXPECT_EQ(parLeRelais.cloturerInventaire(admin, *inv), StockService::Cloture::dejaCloturee);
    EXPECT_EQ(stock(p), 8);
    EXPECT_EQ(compter("mouvements_stock"), 1);
}

// A group deletion of products whose commit got no answer is reported as an unknown outcome,
// not as a failure; its retry with the same token deletes nothing more and answers the entry
// read by the recorded attempt. The undo of that entry likewise: unknown, then put back once.
TEST_F(JetonsStockBd, SuppressionEtAnnulationAuCommitSansReponseFaitesUneFois)
{
    const int a = produit("Castel", 12);
    const int b = produit("Fanta", 5);
    const auto actifs = [&] {
        return qint64(nombre("SELECT COUNT(*) FROM tarifs WHERE id IN (:a, :b)", {{"a", a}, {"b", b}}));
    };
    StockService parLeRelais(*parProxy);

    const QString jeton = JetonOperation::nouveau();
    std::optional<StockService::SuppressionEntry> entree;
    const auto supprimer = [&] { entree = parLeRelais.supprimerProduitsLot(admin, {a, b}, jeton); };
    std::optional<ErreurBd> erreur = couperPendantLeCommit(supprimer);
    ASSERT_TRUE(erreur.has_value());
    EXPECT_TRUE(erreur->issueInconnue());
    ASSERT_TRUE(attendre([&] { return actifs() == 0; }));

    supprimer();
    ASSERT_TRUE(entree.has_value());
    ASSERT_EQ(entree->produits.size(), 2);
    EXPECT_EQ(entree->produits.at(0).id, a);
    EXPECT_EQ(entree->produits.at(1).id, b);
    EXPECT_EQ(actifs(), 0);
    EXPECT_EQ(compter("jetons_operation"), 1);
    // A retry of a deletion that had not been recorded would find the products; without them
    // and without its token, a deletion is refused and records nothing.
    EXPECT_FALSE(parLeRelais.supprimerProduitsLot(admin, {a, b}, JetonOperation::nouveau()).has_value());
    EXPECT_EQ(compter("jetons_operation"), 1);

    const QString jetonAnnulation = JetonOperation::nouveau();
    const auto restaurer = [&] { return parLeRelais.restaurerProduits(*entree, jetonAnnulation); };
    erreur = couperPendantLeCommit(restaurer);
    ASSERT_TRUE(erreur.has_value());
    EXPECT_TRUE(erreur->issueInconnue());
    ASSERT_TRUE(attendre([&] { return actifs() == 2; }));

    EXPECT_TRUE(restaurer());
    EXPECT_EQ(actifs(), 2);
    EXPECT_EQ(stock(a), 12);
    EXPECT_EQ(stock(b), 5);
    EXPECT_EQ(compter("jetons_operation"), 2);
}

} // namespace
