#include "screens/ecrans_support.h"
#include "services/base/credentials_support.h"
#include "support/compte_jumelage_test.h"

#include "core/sql/reseau_local.h"
#include "core/tablette/chiffrement_tablette.h"
#include "core/utils/formatters.h"
#include "core/utils/installation.h"
#include "core/utils/mot_de_passe.h"
#include "core/utils/pool_attente.h"
#include "screens/auth/dialog_jumelage.h"
#include "screens/parametres/onglets/jumelage_tab.h"
#include "screens/shared/decision_demande_acces.h"
#include "screens/shared/qr_code.h"
#include "services/reseau_tablette/pairing_service.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

const ServeurTest& serveur() { return ServeurTest::actuel(); }

// The texts of the labels of that name shown in `dans` (rows added since the last events
// are shown once these run).
QStringList textes(QWidget* dans, const char* nom)
{
    QCoreApplication::processEvents();
    QStringList t;
    for (QLabel* l : dans->findChildren<QLabel*>(QString::fromLatin1(nom)))
        if (l->isVisibleTo(dans)) t << l->text();
    return t;
}

class JumelageEcran : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = serveur().connexionRoot();
        nettoyer();
        db.init(serveur().motDePasseUtilisateur);
        ASSERT_TRUE(db.connecte());
        installerReglageJumelage();
        // A manager who may admit stations (code 907).
        root->execute(QStringLiteral("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif, permissions) "
                                     "VALUES ('ESSAI JUMELAGE', 'Awa', 'essai_jumelage', :mdp, 'gerant', 1, '[907]')"),
                      {{QStringLiteral("mdp"), MotDePasse::hacher(QStringLiteral("Jumelage-Essai 7"))}});
        ASSERT_TRUE(s.auth.connecter(QStringLiteral("essai_jumelage"), QStringLiteral("Jumelage-Essai 7")).success);
    }
    void TearDown() override
    {
        onglet.reset();
        attendreFinTaches(10000);
        root->execute(QStringLiteral("DROP TABLE IF EXISTS demandes_acces_cachee"));
        nettoyer();
    }
    void nettoyer()
    {
        root->execute(QStringLiteral("DELETE FROM demandes_acces"));
        root->execute(QStringLiteral("DELETE FROM pairing_codes"));
        root->execute(QStringLiteral("DELETE FROM utilisateurs WHERE login = 'essai_jumelage'"));
    }
    void demande(const QString& poste, const QString& valeurs)
    {
        root->execute(QStringLiteral("INSERT INTO demandes_acces (poste_id, nom_poste, plateforme, cle_publique, ip_source, "
                                     "statut, decide_par, decide_at, created_at) VALUES (REPEAT('%1', 32), %2)")
                          .arg(poste, valeurs));
    }
    JumelageTab& ouvrir()
    {
        onglet = std::make_unique<JumelageTab>(s.services);
        onglet->definirIntervalle(300000);
        onglet->resize(620, 1100);
        onglet->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !onglet->chargement() && !onglet->adresseServeur().isEmpty(); }, 15000));
        return *onglet;
    }
    QDialog* dialogueCode() { return onglet->findChild<QDialog*>(QStringLiteral("dialogueCodeJumelage")); }

    RacineTest racine;
    DatabaseServiceTest db;
    ServicesEcranTest s{db};
    std::unique_ptr<ConnexionMariaDb> root;
    std::unique_ptr<JumelageTab> onglet;
};

// Opening deletes the pending requests older than a day only; the pending card lists the
// recent one with its verification code, names stay plain text, the history shows each
// other request with its badge and its time, and the address card the server's QR.
TEST_F(JumelageEcran, ListesHistoriqueEtAdresse)
{
    demande("a", "'Caisse <b>2</b>', 'windows', 'ab:10001', '192.168.1.30', 'en_attente', NULL, NULL, NOW() - INTERVAL 1 MINUTE");
    demande("b", "'Tél. Awa', 'android', 'cd:10001', '', 'acceptee', 'Awa Diallo', '2026-03-04 10:05:00', NOW() - INTERVAL 2 MINUTE");
    demande("c", "'Bureau', 'windows', 'ef:10001', '192.168.1.31', 'refusee', 'Awa Diallo', '2026-03-04 09:00:00', NOW() - INTERVAL 3 MINUTE");
    demande("d", "'Vieux PC', 'windows', 'aa:10001', NULL, 'en_attente', NULL, NULL, NOW() - INTERVAL 2 HOUR");
    demande("e", "'Oublié', 'windows', 'bb:10001', NULL, 'en_attente', NULL, NULL, NOW() - INTERVAL 2 DAY");
    demande("f", "'Accepté hier', 'windows', 'cc:10001', NULL, 'acceptee', 'Moussa', NOW() - INTERVAL 2 DAY, NOW() - INTERVAL 2 DAY");

    JumelageTab& tab = ouvrir();
    EXPECT_TRUE(tab.erreur().isEmpty()) << tab.erreur().toStdString();
    QWidget* attente = tab.findChild<QWidget*>(QStringLiteral("carteAttente"));
    QWidget* historique = tab.findChild<QWidget*>(QStringLiteral("carteHistorique"));
    ASSERT_EQ(textes(attente, "nomPoste"), QStringList{QStringLiteral("Caisse <b>2</b>")});
    EXPECT_EQ(attente->findChild<QLabel*>(QStringLiteral("nomPoste"))->textFormat(), Qt::PlainText);
    EXPECT_EQ(textes(attente, "detailDemande"),
              QStringList{libellePlateforme(QStringLiteral("windows")) + QStringLiteral(" · 192.168.1.30 · code ") +
                          ChiffrementTablette::codeVerification(QStringLiteral("ab:10001"))});

    // The two-day-old pending request is gone, the decided one of the same age stays.
    EXPECT_EQ(root->execute(QStringLiteral("SELECT nom_poste FROM demandes_acces WHERE poste_id = REPEAT('e', 32)")).rows.size(), 0);
    EXPECT_EQ(textes(historique, "nomPoste"),
              (QStringList{QStringLiteral("Tél. Awa"), QStringLiteral("Bureau"), QStringLiteral("Vieux PC"),
                           QStringLiteral("Accepté hier")}));
    const QStringList badges = textes(historique, "badgeStatut");
    EXPECT_EQ(badges.mid(0, 3), (QStringList{QStringLiteral("Acceptée"), QStringLiteral("Refusée"), QStringLiteral("Expirée")}));
    const QStringList details = textes(historique, "detailDemande");
    ASSERT_EQ(details.size(), 4);
    EXPECT_EQ(details[0], QStringLiteral("par Awa Diallo · 04/03/2026 10:05"));
    EXPECT_EQ(details[1], QStringLiteral("192.168.1.31 · par Awa Diallo · 04/03/2026 09:00"));
    const QString creeLe = root->execute(QStringLiteral("SELECT created_at FROM demandes_acces WHERE poste_id = REPEAT('d', 32)"))
                               .rows.first()
                               .texte(QStringLiteral("created_at"));
    EXPECT_EQ(details[2], Formatters::dateHeure(QDateTime::fromString(creeLe, QStringLiteral("yyyy-MM-dd HH:mm:ss"))))
        << creeLe.toStdString(); // expired: its creation time

    // The station is the server (127.0.0.1): the address is its own on the network.
    const QString attendue = ReseauLocal::adresseServeurPourReseau(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(tab.adresseServeur(), attendue);
    EXPECT_EQ(textes(&tab, "adresseServeur"), QStringList{attendue});
    EXPECT_EQ(tab.findChild<CodeQr*>(QStringLiteral("qrServeur"))->texte(), QStringLiteral("tarmelon-serveur://") + attendue);
    capturer(&tab, QStringLiteral("jumelage_tab"));

    // "Examiner" reads the lists again once the decision closes.
    demande("g", "'Caisse 3', 'android', 'dd:10001', NULL, 'en_attente', NULL, NULL, NOW()");
    // Whatever the decision dialog looks like, it is closed without a decision.
    QTimer::singleShot(200, &tab, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            for (QDialog* d : w->findChildren<QDialog*>())
                if (d->isVisible()) d->reject();
    });
    attente->findChild<QPushButton*>(QStringLiteral("boutonExaminer"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab.enAttente().size() == 2; }, 10000));
    EXPECT_EQ(tab.enAttente().first().nomPoste, QStringLiteral("Caisse 3"));
}

// Every tick reads again; a failed read shows its error in the pending card while the
// history keeps what it held, and the next good read clears it.
TEST_F(JumelageEcran, ActualisationEtErreurs)
{
    demande("b", "'Bureau', 'windows', 'ef:10001', NULL, 'refusee', 'Awa', NOW(), NOW() - INTERVAL 3 MINUTE");
    JumelageTab& tab = ouvrir();
    EXPECT_EQ(textes(&tab, "aucuneDemande"), QStringList{QStringLiteral("Aucune demande en attente.")});
    tab.definirIntervalle(100);
    demande("a", "'Caisse 2', 'windows', 'ab:10001', NULL, 'en_attente', NULL, NULL, NOW()");
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab.enAttente().size() == 1; }, 10000));

    root->execute(QStringLiteral("RENAME TABLE demandes_acces TO demandes_acces_cachee"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tab.erreur().isEmpty(); }, 10000));
    EXPECT_EQ(textes(&tab, "erreurChargement"),
              QStringList{QStringLiteral("La base de données n'est pas encore à jour pour les demandes d'accès : "
                                         "installez la dernière version sur le serveur.")});
    EXPECT_EQ(textes(tab.findChild<QWidget*>(QStringLiteral("carteHistorique")), "nomPoste"),
              QStringList{QStringLiteral("Bureau")});
    capturer(&tab, QStringLiteral("jumelage_tab_erreur"));

    root->execute(QStringLiteral("RENAME TABLE demandes_acces_cachee TO demandes_acces"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab.erreur().isEmpty(); }, 10000));
    EXPECT_EQ(textes(&tab, "erreurChargement"), QStringList{});
}

// The old method: a code stored as its hash only, shown in two groups with the QR of this
// server's address; without a stored password, the service's message under the button.
TEST_F(JumelageEcran, GenererUnCode)
{
    JumelageTab& tab = ouvrir();
    auto* bouton = tab.findChild<QPushButton*>(QStringLiteral("boutonGenererCode"));

    bouton->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tab.generation(); }, 15000));
    EXPECT_EQ(textes(&tab, "erreurGeneration"),
              QStringList{QStringLiteral("Exception: Mot de passe local introuvable sur ce poste")});
    EXPECT_EQ(dialogueCode(), nullptr);
    EXPECT_TRUE(bouton->isEnabled());

    s.coffre.setUserPwd(serveur().motDePasseUtilisateur);
    bouton->click();
    EXPECT_FALSE(bouton->isEnabled());
    EXPECT_EQ(bouton->text(), QStringLiteral("Génération…"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogueCode() != nullptr; }, 15000));
    EXPECT_TRUE(bouton->isEnabled());
    EXPECT_EQ(textes(&tab, "erreurGeneration"), QStringList{});
    QDialog* dialogue = dialogueCode();
    const QString affiche = dialogue->findChild<QLabel*>(QStringLiteral("codeJumelage"))->text();
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^[2-9A-HJ-NP-Z]{4} [2-9A-HJ-NP-Z]{4}$")).match(affiche).hasMatch())
        << affiche.toStdString();
    const QString code = QString(affiche).remove(QLatin1Char(' '));
    EXPECT_EQ(root->execute(QStringLiteral("SELECT id FROM pairing_codes WHERE code_hash = :h AND utilise = 0"),
                            {{QStringLiteral("h"), PairingService::hashCode(code)}})
                  .rows.size(),
              1);
    EXPECT_EQ(dialogue->findChild<CodeQr*>(QStringLiteral("qrCodeJumelage"))->texte(),
              QStringLiteral("tarmelon-pairing://") + tab.adresseServeur() + QLatin1Char('/') + code);
    EXPECT_EQ(dialogue->findChild<QLabel*>(QStringLiteral("adresseDialogue"))->text(),
              QStringLiteral("Adresse de ce serveur : ") + tab.adresseServeur());
    capturer(dialogue, QStringLiteral("jumelage_dialogue_code"));
    dialogue->findChild<QPushButton*>(QStringLiteral("boutonFermer"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialogueCode() == nullptr; }, 5000));

    // The form of a code and of a server's QR, whatever the address found here.
    QPointer<QDialog> fixe = tab._afficherDialogCode(QStringLiteral("AB3D9FGH"), QStringLiteral("192.168.1.10"));
    EXPECT_EQ(fixe->findChild<QLabel*>(QStringLiteral("codeJumelage"))->text(), QStringLiteral("AB3D 9FGH"));
    EXPECT_EQ(fixe->findChild<CodeQr*>(QStringLiteral("qrCodeJumelage"))->texte(),
              QStringLiteral("tarmelon-pairing://192.168.1.10/AB3D9FGH"));
    fixe->close();
}

// The pairing-code dialog: an empty host field on the server itself, a code field that keeps
// upper-cased letters and digits, a short code refused before any connection, and a good code
// redeemed, stored and connected.
TEST_F(JumelageEcran, DialogueDeJumelage)
{
    QWidget fenetre;
    fenetre.resize(480, 600);
    fenetre.show();
    std::atomic<int> rachats{0};
    DatabaseService* base = &db;
    QPointer<QDialog> dialogue = ouvrirDialogJumelage(&fenetre, s.services, [&rachats, base](const QString& h, const QString& c) {
        ++rachats;
        return PairingServiceTest(*base).recupererMotDePasse(h, c);
    });
    auto* hote = dialogue->findChild<QLineEdit*>(QStringLiteral("champHote"));
    auto* code = dialogue->findChild<QLineEdit*>(QStringLiteral("champCode"));
    auto* jumeler = dialogue->findChild<QPushButton*>(QStringLiteral("boutonJumeler"));
    auto* erreur = dialogue->findChild<QLabel*>(QStringLiteral("erreurJumelage"));
    EXPECT_EQ(hote->text(), QString());

    QTest::keyClicks(code, QStringLiteral("ab3d-9f ;"));
    EXPECT_EQ(code->text(), QStringLiteral("AB3D9F"));
    QTest::keyClicks(code, QStringLiteral("gxyz"));
    EXPECT_EQ(code->text(), QStringLiteral("AB3D9FGX"));
    // The code pasted as the server shows it ("AB3D 9FGH"), or with a dash, keeps its eight.
    for (const QString& colle : {QStringLiteral("ab3d 9fgh"), QStringLiteral("AB3D-9FGH")}) {
        code->clear();
        code->insert(colle);
        EXPECT_EQ(code->text(), QStringLiteral("AB3D9FGH")) << colle.toStdString();
    }

    // Seven characters: refused here.
    QTest::keyClicks(hote, QStringLiteral("127.0.0.1"));
    code->setText(QStringLiteral("AB3D9FG"));
    jumeler->click();
    EXPECT_EQ(erreur->text(), QStringLiteral("Adresse du serveur et code à 8 caractères requis"));
    EXPECT_TRUE(erreur->isVisible());
    QTest::qWait(50);
    EXPECT_EQ(rachats.load(), 0);

    // An unknown code: the redemption's message, fields kept.
    code->setText(QStringLiteral("ZZZZZZZZ"));
    jumeler->click();
    EXPECT_EQ(jumeler->text(), QStringLiteral("Jumelage…"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return jumeler->isEnabled(); }, 15000));
    EXPECT_EQ(erreur->text(), QStringLiteral("Code introuvable ou déjà expiré"));
    EXPECT_EQ(code->text(), QStringLiteral("ZZZZZZZZ"));

    // A code generated on the server, typed in lower case.
    StockageMemoire stockage;
    SecoursMemoire secours;
    CredentialsService serveurCoffre{stockage, secours};
    serveurCoffre.setUserPwd(serveur().motDePasseUtilisateur);
    const QString genere = PairingServiceTest(db).genererCode(s.auth.session(), serveurCoffre);
    code->clear();
    QTest::keyClicks(code, genere.toLower());
    EXPECT_EQ(code->text(), genere);
    capturer(dialogue, QStringLiteral("dialog_jumelage"));
    jumeler->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialogue.isNull(); }, 20000));
    EXPECT_EQ(s.coffre.userPwd(), std::optional<QString>(serveur().motDePasseUtilisateur));
    EXPECT_EQ(root->execute(QStringLiteral("SELECT id FROM pairing_codes WHERE code_hash = :h AND utilise = 1"),
                            {{QStringLiteral("h"), PairingService::hashCode(genere)}})
                  .rows.size(),
              1);
    EXPECT_TRUE(db.connecte());
    EXPECT_EQ(db.hote(), QStringLiteral("127.0.0.1"));
}

} // namespace
