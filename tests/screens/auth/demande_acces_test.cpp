#include "screens/auth/dialog_demande_acces.h"
#include "screens/ecrans_support.h"

#include "services/base/credentials_support.h"
#include "support/compte_jumelage_test.h"
#include "support/attente.h"

#include "core/tablette/chiffrement_tablette.h"
#include "core/utils/installation.h"
#include "core/utils/preferences.h"
#include "services/reseau_tablette/demande_acces_service.h"
#include "services/reseau_tablette/pairing_service.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The local network is loopback here: nothing listens on 127.0.0.2, the server on 127.0.0.1.
class DatabaseServiceBoucle : public DatabaseServiceTest {
protected:
    QStringList _adressesReseauLocal() const override
    {
        return {QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.1")};
    }
};

class DialogueDemandeAcces : public ::testing::Test {
protected:
    void SetUp() override
    {
        racine = std::make_unique<RacineTest>();
        root = ServeurTest::actuel().connexionRoot();
        root->execute(QStringLiteral("DELETE FROM demandes_acces"));
        installerReglageJumelage();
        fenetre.resize(480, 600);
        fenetre.show();
    }

    // The data layer, its saved server address set first (none: 127.0.0.1).
    void demarrer(const QString& hoteEnregistre = {}, const QString& motDePasse = ServeurTest::actuel().motDePasseUtilisateur)
    {
        if (!hoteEnregistre.isEmpty()) Preferences::ecrire(QStringLiteral("server_host"), hoteEnregistre);
        db = std::make_unique<DatabaseServiceBoucle>();
        db->init(motDePasse);
        s = std::make_unique<ServicesEcranTest>(*db);
    }

    QDialog* ouvrir(std::function<void()> ancienne = {})
    {
        QDialog* d = ouvrirDialogDemandeAcces(&fenetre, s->services, std::move(ancienne),
                                              std::make_shared<DemandeAccesServiceTest>());
        dialogue = d;
        return d;
    }
    template <class T = QLabel>
    T* w(const char* nom) const
    {
        return dialogue->findChild<T*>(QLatin1String(nom));
    }
    QString texte(const char* nom) const { return w(nom)->text(); }
    // Once the layout caught up with the last change.
    void capture(const QString& nom)
    {
        QTest::qWait(50);
        capturer(dialogue, nom);
    }

    std::unique_ptr<RacineTest> racine;
    std::unique_ptr<ConnexionMariaDb> root;
    std::unique_ptr<DatabaseServiceBoucle> db;
    std::unique_ptr<ServicesEcranTest> s;
    QWidget fenetre;
    QPointer<QDialog> dialogue;
};

// A station without a password: the server is found by itself, the request waits with the
// code that the deciding station shows, and once accepted the password is stored, the data
// layer connects to that server and the dialog closes.
TEST_F(DialogueDemandeAcces, AccepteeEnregistreEtConnecte)
{
    demarrer({}, QString());
    ASSERT_FALSE(db->connecte());
    ASSERT_FALSE(s->coffre.userPwd().has_value());
    ouvrir();
    EXPECT_TRUE(w<QLineEdit>("champHote")->text().isEmpty());
    // The search starts by itself once shown; neither it nor a request can start meanwhile.
    ATTENDRE(!w<QPushButton>("boutonDemander")->isEnabled());
    EXPECT_FALSE(w<QToolButton>("boutonRechercher")->isEnabled());
    EXPECT_EQ(texte("messageRecherche"), QStringLiteral("Recherche du serveur sur le réseau…"));
    capturer(dialogue, QStringLiteral("demande_acces_recherche"));
    ATTENDRE_MS(texte("messageRecherche") == QStringLiteral("Serveur trouvé : 127.0.0.1"), 15000);
    EXPECT_EQ(w<QLineEdit>("champHote")->text(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(w<QPushButton>("boutonDemander")->isEnabled());
    EXPECT_FALSE(w<QLineEdit>("champNom")->text().trimmed().isEmpty());
    capture(QStringLiteral("demande_acces_saisie"));

    w<QLineEdit>("champNom")->setText(QStringLiteral("  "));
    w<QPushButton>("boutonDemander")->click();
    EXPECT_EQ(texte("erreurDemande"), QStringLiteral("Nom du poste et adresse du serveur requis"));
    capture(QStringLiteral("demande_acces_saisie_erreur"));

    w<QLineEdit>("champNom")->setText(QStringLiteral(" Caisse 9 "));
    w<QPushButton>("boutonDemander")->click();
    EXPECT_FALSE(w<QPushButton>("boutonDemander")->isVisible());
    EXPECT_FALSE(w<QPushButton>("boutonAnnuler")->isVisible());
    capture(QStringLiteral("demande_acces_preparation"));

    ATTENDRE_MS(texte("etatDemande") == QStringLiteral("En attente d'acceptation…"), 15000);
    DatabaseServiceTest connecte;
    connecte.init(ServeurTest::actuel().motDePasseUtilisateur);
    const DemandeAcces ligne = DemandeAccesServiceTest(&connecte).demandesEnAttente().value(0);
    ASSERT_EQ(ligne.nomPoste, QStringLiteral("Caisse 9"));
    EXPECT_EQ(texte("codeVerification"), ChiffrementTablette::codeVerification(ligne.clePublique));
    EXPECT_EQ(texte("serveurDemande"), QStringLiteral("Serveur : 127.0.0.1"));
    EXPECT_TRUE(texte("consigne").contains(QStringLiteral("« Caisse 9 »")));
    capture(QStringLiteral("demande_acces_attente"));

    StockageMemoire stockage;
    stockage.entrees[CredentialsService::cleUserPwd] = ServeurTest::actuel().motDePasseUtilisateur;
    SecoursMemoire secours;
    CredentialsService credentials{stockage, secours};
    SessionAuth gerant;
    gerant.userId = 1;
    gerant.permissions = {907};
    DemandeAccesServiceTest(&connecte).accepter(gerant, ligne, QStringLiteral("Gérant"), credentials);

    ATTENDRE_MS(dialogue.isNull() || !dialogue->isVisible(), 15000);
    EXPECT_EQ(s->coffre.userPwd(), ServeurTest::actuel().motDePasseUtilisateur);
    EXPECT_TRUE(db->connecte());
    EXPECT_EQ(db->hote(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Preferences::texte(QStringLiteral("server_host")), QStringLiteral("127.0.0.1"));
}

// A saved address other than 127.0.0.1 is kept and no search starts; a refusal ends the wait,
// and "Nouvelle demande" goes back to the form with the same fields.
TEST_F(DialogueDemandeAcces, RefuseepuisNouvelleDemande)
{
    demarrer(QStringLiteral("localhost"));
    ouvrir();
    EXPECT_EQ(w<QLineEdit>("champHote")->text(), QStringLiteral("localhost"));
    QTest::qWait(300);
    EXPECT_FALSE(w("messageRecherche")->isVisible());
    EXPECT_TRUE(w<QToolButton>("boutonRechercher")->isEnabled());

    w<QLineEdit>("champHote")->setText(QStringLiteral("127.0.0.1"));
    w<QLineEdit>("champNom")->setText(QStringLiteral("Caisse 4"));
    w<QPushButton>("boutonDemander")->click();
    ATTENDRE_MS(texte("etatDemande") == QStringLiteral("En attente d'acceptation…"), 15000);
    root->execute(QStringLiteral("UPDATE demandes_acces SET statut = 'refusee'"));
    ATTENDRE_MS(w("messageFinal")->isVisible(), 10000);
    EXPECT_EQ(texte("messageFinal"), QStringLiteral("La demande a été refusée."));
    EXPECT_TRUE(w<QPushButton>("boutonFermer")->isVisible());
    capture(QStringLiteral("demande_acces_refusee"));

    w<QPushButton>("boutonNouvelleDemande")->click();
    EXPECT_TRUE(w<QPushButton>("boutonDemander")->isVisible());
    EXPECT_EQ(w<QLineEdit>("champNom")->text(), QStringLiteral("Caisse 4"));
    EXPECT_EQ(w<QLineEdit>("champHote")->text(), QStringLiteral("127.0.0.1"));

    // Without the restricted account's setting, nothing is sent and the form says why.
    QSettings reglages(AuthService::fichierReglagesInstallation(), QSettings::IniFormat);
    reglages.remove(PairingService::cleReglageJumelage);
    reglages.sync();
    w<QPushButton>("boutonDemander")->click();
    ATTENDRE_MS(w("erreurDemande")->isVisible(), 10000);
    EXPECT_TRUE(texte("erreurDemande").contains(QStringLiteral("mot_de_passe_jumelage")));
    EXPECT_TRUE(w<QPushButton>("boutonDemander")->isVisible());
    capture(QStringLiteral("demande_acces_sans_reglage"));
    EXPECT_EQ(root->execute(QStringLiteral("SELECT COUNT(*) AS n FROM demandes_acces")).rows.first().texte(QStringLiteral("n")),
              QStringLiteral("1"));
}

// A login that the server refuses (the account's password changed on the server) is said as
// it is while the checks go on, and the request is sent once the login works again.
TEST_F(DialogueDemandeAcces, CompteDeJumelageChangeLeDit)
{
    demarrer(QStringLiteral("localhost"));
    QSettings reglages(AuthService::fichierReglagesInstallation(), QSettings::IniFormat);
    reglages.setValue(PairingService::cleReglageJumelage, QStringLiteral("PasLeBonMotDePasse42"));
    reglages.sync();
    ouvrir();
    w<QLineEdit>("champHote")->setText(QStringLiteral("127.0.0.1"));
    w<QLineEdit>("champNom")->setText(QStringLiteral("Caisse 5"));
    w<QPushButton>("boutonDemander")->click();
    ATTENDRE_MS(texte("etatDemande") == PairingService::messageCompteChange, 15000);
    EXPECT_EQ(w("etatDemande")->textFormat(), Qt::PlainText);
    capture(QStringLiteral("demande_acces_compte_change"));

    installerReglageJumelage();
    ATTENDRE_MS(texte("etatDemande") == QStringLiteral("En attente d'acceptation…"), 15000);
}

// The older way: the dialog is closed when the opener's callback runs.
TEST_F(DialogueDemandeAcces, AncienneMethodeFermePuisRappelle)
{
    demarrer(QStringLiteral("localhost"));
    bool appele = false;
    bool fermeAvant = false;
    ouvrir([&] {
        appele = true;
        fermeAvant = dialogue.isNull() || !dialogue->isVisible();
    });
    w<QPushButton>("boutonAncienneMethode")->click();
    EXPECT_TRUE(appele);
    EXPECT_TRUE(fermeAvant);
}

} // namespace
