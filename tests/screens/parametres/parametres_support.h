#pragma once

#include "core/utils/mot_de_passe.h"
#include "core/utils/pool_attente.h"
#include "screens/ecrans_support.h"
#include "screens/parametres/parametres_screen.h"
#include "screens/shared/snack_bar.h"
#include "support/proxy_tcp.h"

#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// The settings screen over the test server: a user logged in with the codes asked, the screen
// opened and loaded, and the rows the tests add removed again (names and logins beginning
// with "ESSAI PARAM" / "essai_param_").
class EcranParametresTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.definirIntervalleReconnexion(300);
        db.init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db.connecte());
        const ResultatSql r = sql("SELECT * FROM boutiques WHERE id = 1");
        if (!r.rows.isEmpty()) configAvant = ConfigCave::fromJson(r.rows.first());
        nettoyer();
    }
    void TearDown() override
    {
        ecran.reset();
        relais.reprendre();
        EXPECT_TRUE(QTest::qWaitFor([&] { return db.connecte(); }, 10000));
        // A read or a write the screen started may still run on a worker.
        attendreFinTaches(10000);
        nettoyer();
        if (configAvant) s.parametres.sauvegarderConfig(*configAvant);
    }

    void nettoyer()
    {
        sql("DELETE FROM utilisateurs WHERE login LIKE 'essai\\_param\\_%'");
        sql("UPDATE utilisateurs SET caisse_id = NULL WHERE caisse_id IN (SELECT id FROM caisses WHERE nom LIKE 'ESSAI PARAM%')");
        sql("DELETE FROM caisses WHERE nom LIKE 'ESSAI PARAM%'");
        sql("DELETE FROM postes_travail WHERE nom LIKE 'ESSAI PARAM%'");
        sql("DELETE FROM comptes_bancaires WHERE intitule LIKE 'ESSAI PARAM%'");
        sql("DELETE FROM banques WHERE nom LIKE 'ESSAI PARAM%'");
    }

    ResultatSql sql(const char* texte, const ParametresSql& p = {}) { return db.query(QString::fromUtf8(texte), p); }
    QString valeur(const char* texte, const ParametresSql& p = {})
    {
        const ResultatSql r = sql(texte, p);
        return r.rows.isEmpty() ? QString() : r.rows.first().valeur(0).value_or(QStringLiteral("∅"));
    }

    // Logs in a user of that role, with its own permission list when given.
    void connecter(const QString& role, const QList<int>& permissions = {})
    {
        static const QString motDePasse = QStringLiteral("Param-Essai 7");
        static const QString empreinte = MotDePasse::hacher(motDePasse);
        QStringList codes;
        for (int c : permissions) codes << QString::number(c);
        const QString login = QStringLiteral("essai_param_") + role;
        sql("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif, permissions) "
            "VALUES ('ESSAI PARAM', 'Awa', :login, :mdp, :role, 1, :permissions)",
            {{"login", login}, {"mdp", empreinte}, {"role", role},
             {"permissions", permissions.isEmpty() ? QVariant() : QVariant(QLatin1Char('[') + codes.join(',') + QLatin1Char(']'))}});
        ASSERT_TRUE(s.auth.connecter(login, motDePasse).success);
    }

    // Opens the screen on that tab index and waits for its reads.
    ParametresScreen& ouvrir(int onglet = 0, int largeur = 1200)
    {
        ecran = std::make_unique<ParametresScreen>(s.services, onglet);
        ecran->resize(largeur, 800);
        ecran->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !ecran->chargement(); }, 10000));
        return *ecran;
    }

    QString dernierMessage()
    {
        const QList<SnackBar*> barres = ecran->window()->findChildren<SnackBar*>();
        for (auto it = barres.crbegin(); it != barres.crend(); ++it)
            if ((*it)->isVisible()) return (*it)->texte();
        return {};
    }

    // The server goes away (`serveurArrete`) and comes back (`serveurRevenu`) through a relay.
    void serveurArrete() { relais.suspendre(); }
    void serveurRevenu()
    {
        relais.reprendre();
        EXPECT_TRUE(QTest::qWaitFor([&] { return db.connecte(); }, 10000));
    }

    class BaseRelayee : public DatabaseServiceTest {
    public:
        using DatabaseService::definirIntervalleReconnexion;
    };
    static QByteArray echangerPort(unsigned short port)
    {
        const QByteArray avant = qgetenv("TARMELON_BD_PORT");
        qputenv("TARMELON_BD_PORT", QByteArray::number(port));
        return avant;
    }

    ProxyTcp relais{static_cast<unsigned short>(ServeurTest::actuel().port)};
    QByteArray portAvant = echangerPort(relais.port());
    BaseRelayee db;
    bool portRendu = qputenv("TARMELON_BD_PORT", portAvant);
    ServicesEcranTest s{db};
    std::optional<ConfigCave> configAvant;
    std::unique_ptr<ParametresScreen> ecran;
};
