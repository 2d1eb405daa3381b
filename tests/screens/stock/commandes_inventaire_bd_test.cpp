#include "screens/stock/stock_screen.h"

#include "core/utils/mot_de_passe.h"
#include "screens/ecrans_support.h"
#include "screens/shared/snack_bar.h"
#include "screens/stock/onglets/commandes_inventaire.h"
#include "screens/stock/onglets/saisie_inventaire.h"
#include "screens/stock/onglets/saisie_inventaire_modele.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString motDePasse = QStringLiteral("Inventaire-Essai 7");

class CommandesInventaireBd : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db.connecte());
        nettoyer();
        sql("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif) "
            "VALUES ('Essai', 'Awa', 'essai_inventaire_admin', :mdp, 'admin', 1)",
            {{"mdp", MotDePasse::hacher(motDePasse)}});
        ASSERT_TRUE(s.auth.connecter(QStringLiteral("essai_inventaire_admin"), motDePasse).success);
    }
    void TearDown() override
    {
        ecran.reset();
        nettoyer();
    }
    void nettoyer()
    {
        sql("DELETE FROM inventaires WHERE id IN (SELECT inventaire_id FROM lignes_inventaire WHERE boisson_id IN "
            "(SELECT id FROM tarifs WHERE nom LIKE 'ESSAI INVENTAIRE %'))");
        sql("DELETE FROM mouvements_stock WHERE boisson_id IN (SELECT id FROM tarifs WHERE nom LIKE 'ESSAI INVENTAIRE %')");
        sql("DELETE FROM tarifs WHERE nom LIKE 'ESSAI INVENTAIRE %'");
        sql("DELETE FROM utilisateurs WHERE login = 'essai_inventaire_admin'");
    }
    ResultatSql sql(const char* texte, const ParametresSql& p = {}) { return db.query(QString::fromUtf8(texte), p); }
    QString valeur(const char* texte, const ParametresSql& p = {})
    {
        const ResultatSql r = sql(texte, p);
        return r.rows.isEmpty() ? QString() : r.rows.first().valeur(0).value_or(QString());
    }
    void cliquer(const QString& texte)
    {
        QAbstractButton* trouve = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (QAbstractButton* b : ecran->findChildren<QAbstractButton*>())
                    if (b->isVisible() && b->text() == texte) return (trouve = b) != nullptr;
                return false;
            },
            5000))
            << texte.toStdString();
        trouve->click();
    }
    QString dernierMessage()
    {
        const QList<SnackBar*> barres = ecran->window()->findChildren<SnackBar*>();
        for (auto it = barres.crbegin(); it != barres.crend(); ++it)
            if ((*it)->isVisible()) return (*it)->texte();
        return {};
    }

    RacineTest racine;
    DatabaseServiceTest db;
    ServicesEcranTest s{db};
    std::unique_ptr<StockScreen> ecran;
};

} // namespace

TEST_F(CommandesInventaireBd, CreerCompterEtCloturerUnInventaireBoutique)
{
    const QString id = QString::number(sql("INSERT INTO tarifs (nom, categorie, prix_achat, pv_standard, stock_actuel) "
                                           "VALUES ('ESSAI INVENTAIRE Bière', 'Bières', 500, 1000, 10)")
                                           .lastInsertID);
    ecran = std::make_unique<StockScreen>(s.services, 0);
    ecran->resize(1200, 800);
    ecran->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ecran->chargement(); }, 10000));

    int avant = ecran->chargementsAppliques();
    ecran->creerInventaire();
    cliquer(QStringLiteral("Créer"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ecran->chargementsAppliques() > avant; }, 10000));
    EXPECT_EQ(dernierMessage(), QStringLiteral("Inventaire créé — saisissez les quantités comptées"));
    const QString inventaireId =
        valeur("SELECT inventaire_id FROM lignes_inventaire WHERE boisson_id = :id", {{"id", id}});
    ASSERT_FALSE(inventaireId.isEmpty());

    // The count entry over the loaded inventory saves "7,5" as 7.5.
    StockInventaire inventaire;
    inventaire.id = inventaireId.toInt();
    inventaire.lignes.append(StockInventaireLigne{});
    inventaire.lignes[0].id = valeur("SELECT id FROM lignes_inventaire WHERE boisson_id = :id", {{"id", id}}).toInt();
    inventaire.lignes[0].stock_theorique = 10;
    ecran->showSaisieInventaire(inventaire);
    SaisieInventaire* saisie = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (saisie = ecran->findChild<SaisieInventaire*>()) != nullptr; }, 2000));
    saisie->modele()->setTexte(inventaire.lignes[0].id, QStringLiteral("7,5"));
    saisie->saveLigne(inventaire.lignes[0].id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return saisie->modele()->nbSaisies() == 1; }, 10000));
    capturer(saisie, QStringLiteral("saisie_inventaire_bd"));
    avant = ecran->chargementsAppliques();
    saisie->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ecran->chargementsAppliques() > avant; }, 10000));

    inventaire.lignes[0].stock_reel = 7.5;
    avant = ecran->chargementsAppliques();
    ecran->cloturerInventaire(inventaire);
    QMessageBox* boite = ecran->findChild<QMessageBox*>();
    ASSERT_TRUE(boite);
    EXPECT_EQ(boite->informativeText(), commandes_inventaire::texteCloture(1));
    cliquer(QStringLiteral("Clôturer"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ecran->chargementsAppliques() > avant; }, 10000));
    EXPECT_EQ(dernierMessage(), QStringLiteral("Inventaire clôturé — stock mis à jour"));
    EXPECT_EQ(valeur("SELECT statut FROM inventaires WHERE id = :id", {{"id", inventaireId}}), QStringLiteral("cloture"));
    EXPECT_DOUBLE_EQ(valeur("SELECT stock_actuel FROM tarifs WHERE id = :id", {{"id", id}}).toDouble(), 7.5);
    EXPECT_EQ(valeur("SELECT reference FROM mouvements_stock WHERE boisson_id = :id AND type_mouvement = 'inventaire'", {{"id", id}}),
              QStringLiteral("INV-") + inventaireId);
}
