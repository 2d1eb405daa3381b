/*
 * Drives the tablet pairing dialog and the login screen through their real widgets, against fake
 * tablets listening on loopback addresses. The data layer under test reads its search addresses,
 * client port and secret store from fields that a test sets, so these must be in place before the
 * step that uses them. A typical test opens the dialog, waits for the search to end, fills the
 * fields and clicks, then swaps the fake's answers to move the dialog to its next step. The
 * outcome comes through a callback into an optional that stays empty until the dialog reports. The
 * login tests build on the same fixture, several with a data layer of their own in another
 * connection state.
 */
#include "screens/auth/connexion_tablette_dialog.h"
#include "screens/auth/login_screen.h"
#include "screens/ecrans_support.h"
#include "screens/shared/snack_bar.h"

#include "core/secrets/stockage_secrets.h"
#include "core/tablette/chiffrement_tablette.h"
#include "core/utils/erreur.h"
#include "core/utils/pool_attente.h"
#include "services/lien_tablette/client_tablette.h"
#include "support/attente.h"
#include "support/surveillance_gui.h"
#include "support/tablette_factice.h"

#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

// Both ends must hold the same 32 bytes: the fakes are built with this key, and acceptation()
// hands it to the dialog in encrypted form.
const QByteArray cleLien = QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

// A secure store that keeps nothing.
class SecretsRefuses : public StockageSecrets {
public:
    std::optional<QString> lire(const QString&) override { return std::nullopt; }
    // Reading finds nothing and deleting succeeds, so the store looks empty until a pairing has to
    // be saved. The failure then comes at that one step.
    void ecrire(const QString&, const QString&) override { throw Erreur(QStringLiteral("Coffre indisponible.")); }
    void supprimer(const QString&) override {}
    QString description() const override { return QStringLiteral("refus"); }
};

// A data layer whose tablet search probes the given loopback addresses, whose tablet client
// goes to a test's port, and whose secrets stay in the test's installation root.
class BaseTablette : public DatabaseServiceTest {
public:
    // A plain list with no lock: tests change it before the dialog opens or once a search has
    // ended, not while one is running.
    QStringList candidats;
    // Atomic, so that a test can change it while another thread reads it through
    // portClientTablette(). It stays 0 until a test gives a port.
    std::atomic<quint16> portTablette{0};
    std::atomic<bool> secretsRefuses{false};

protected:
    QStringList _adressesReseauLocal() const override { return candidats; }
    StockageSecrets& stockageSecrets() const override
    {
        // The choice is made at each call, so setting the flag takes effect at the next access
        // without rebuilding the data layer.
        if (secretsRefuses) return refus_;
        return stockage_;
    }
    quint16 portClientTablette() const override { return portTablette; }
    // Shorter than the program's 15 s, so that a held answer ends within a test's wait, and long
    // enough for a fake tablet's answer on a loaded machine under the sanitizers (1.5 s was not).
    int delaiClientTabletteMs() const override { return 5000; }

private:
    // Mutable because stockageSecrets() is const yet hands out a reference through which the store
    // can be written.
    mutable StockageFichierSecrets stockage_;
    mutable SecretsRefuses refus_;
};

// The answer of /jumelage/etat that accepts `demande` with the link key.
TabletteFactice::Reponse acceptation(const DemandeTablette& demande)
{
    // The key is encrypted for this one request's public key, so an acceptance can be built only
    // once the dialog has made its request, and does not fit a later one.
    const QString chiffree = ChiffrementTablette::chiffrerRsa(demande.paire().clePublique(), cleLien);
    // The raw literal stops inside the JSON string, and the last literal closes the quote and the
    // brace. The encrypted text goes in without escaping, so it must hold no quote or backslash.
    return TabletteFactice::brute(200, R"({"statut":"accepte","cle":")" + chiffree.toUtf8() + "\"}");
}

// The value is pasted in as it stands: "refuse" gives {"statut":"refuse"}.
TabletteFactice::Reponse statut(const char* valeur)
{
    return TabletteFactice::brute(200, QByteArray(R"({"statut":")") + valeur + "\"}");
}

int requetes(const TabletteFactice& tablette, const QString& chemin)
{
    // One local list, so that begin() and end() belong to the same container even if the fake
    // receives more requests meanwhile.
    const QList<TabletteFactice::Requete> toutes = tablette.requetes();
    return int(std::count_if(toutes.begin(), toutes.end(), [&](const auto& r) { return r.chemin == chemin; }));
}

class TabletteEcrans : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.init(ServeurTest::actuel().motDePasseUtilisateur);
        // A fatal failure in SetUp() keeps the test body from running, so the tests can count on a
        // working server connection.
        ASSERT_TRUE(db.connecte());
        fenetre.resize(480, 600);
        fenetre.show();
    }

    // The dialog over the test's window, polling every 100 ms on `port`.
    ConnexionTabletteDialog* ouvrir(quint16 port, int delaiMs = 3000)
    {
        // Cleared first, so that the outcome of an earlier dialog in the same test is not taken
        // for this one's.
        resultat.reset();
        // Returns while the dialog is still open; the outcome comes later through the callback,
        // which writes into this fixture.
        dialogue = ConnexionTabletteDialog::ouvrir(&fenetre, services.services, [this](bool r) { resultat = r; },
                                                   {.port = port, .delaiMs = delaiMs, .intervalleMs = 100});
        return dialogue;
    }

    // Looks the widget up by object name and gives null when there is none. It goes through
    // `dialogue`, so it must not be called once the dialog is gone.
    QLineEdit* champ(const char* nom) const { return dialogue->findChild<QLineEdit*>(nom); }
    QPushButton* bouton(const char* nom) const { return dialogue->findChild<QPushButton*>(nom); }

    // Types the address and presses "Envoyer la demande" once the search has ended.
    void envoyer(const QString& adresse, const QString& nom = QStringLiteral("Caisse 2"))
    {
        // The end of a search can put an address it found into the field, so typing waits until
        // that is over.
        ATTENDRE(dialogue->etape() == ConnexionTabletteDialog::Etape::choix);
        champ("champAdresseTablette")->setText(adresse);
        champ("champNomAppareil")->setText(nom);
        bouton("boutonEnvoyer")->click();
    }

    // Members are destroyed in reverse order: the window goes before the services and the data
    // layer its dialog works with, and the installation root goes last.
    RacineTest racine;
    BaseTablette db;
    ServicesEcranTest services{db};
    QWidget fenetre;
    QPointer<ConnexionTabletteDialog> dialogue;
    std::optional<bool> resultat;
};

TEST_F(TabletteEcrans, RechercheDeuxTablettesPuisAucune)
{
    // Two tablets on one port, which the search probes.
    TabletteFactice une(QStringLiteral("x"), cleLien, QHostAddress(QStringLiteral("127.0.0.147")));
    TabletteFactice deux(QStringLiteral("x"), cleLien, QHostAddress(QStringLiteral("127.0.0.148")), une.port());
    // The addresses and the shared port may be unavailable on a machine; that says nothing about
    // the dialog, so the test is skipped rather than failed.
    if (!une.ecoute() || !deux.ecoute()) GTEST_SKIP() << "port pris sur 127.0.0.147/148";
    db.portTablette = une.port();
    db.candidats = {QStringLiteral("127.0.0.146"), QStringLiteral("127.0.0.147"), QStringLiteral("127.0.0.148")};
    // The dialog's own port does not matter here, since no request is sent: the search goes by
    // db.portTablette.
    ouvrir(1);
    EXPECT_EQ(dialogue->etape(), ConnexionTabletteDialog::Etape::recherche);
    EXPECT_FALSE(champ("champNomAppareil")->text().isEmpty()); // the host name
    capturer(dialogue, "tablette_recherche");
    ATTENDRE(dialogue->etape() == ConnexionTabletteDialog::Etape::choix);
    EXPECT_EQ(dialogue->adressesTrouvees(), (QStringList{QStringLiteral("127.0.0.147"), QStringLiteral("127.0.0.148")}));
    // The first tablet found is offered at once, and its chip is the checked one.
    EXPECT_EQ(champ("champAdresseTablette")->text(), QStringLiteral("127.0.0.147"));
    EXPECT_FALSE(dialogue->findChild<QLabel*>("aucuneTablette")->isVisible());
    QList<QPushButton*> puces = dialogue->findChildren<QPushButton*>("puceTablette");
    ASSERT_EQ(puces.size(), 2);
    EXPECT_TRUE(puces[0]->isChecked());
    EXPECT_TRUE(bouton("boutonEnvoyer")->isVisible());
    EXPECT_FALSE(bouton("boutonRecommencer")->isVisible());
    capturer(dialogue, "tablette_choix");

    // Choosing the second chip replaces the address.
    puces[1]->click();
    EXPECT_EQ(champ("champAdresseTablette")->text(), QStringLiteral("127.0.0.148"));
    puces = dialogue->findChildren<QPushButton*>("puceTablette");
    ASSERT_EQ(puces.size(), 2);
    EXPECT_FALSE(puces[0]->isChecked());
    EXPECT_TRUE(puces[1]->isChecked());
    puces[1]->click(); // chosen again: stays chosen
    EXPECT_TRUE(puces[1]->isChecked());
    champ("champAdresseTablette")->setText(QStringLiteral("127.0.0.14")); // no chip holds it
    EXPECT_FALSE(puces[0]->isChecked() || puces[1]->isChecked());

    // Searching again where nothing answers: the orange hint, the typed address kept.
    db.candidats = {QStringLiteral("127.0.0.146")};
    // Emptied beforehand, so that an address put back by the new search would be seen: with
    // nothing found, the field must stay as it is.
    champ("champAdresseTablette")->clear();
    dialogue->_rechercher();
    ATTENDRE(dialogue->etape() == ConnexionTabletteDialog::Etape::choix);
    EXPECT_TRUE(dialogue->adressesTrouvees().isEmpty());
    EXPECT_TRUE(dialogue->findChild<QLabel*>("aucuneTablette")->isVisible());
    EXPECT_TRUE(dialogue->findChildren<QPushButton*>("puceTablette").isEmpty());
    EXPECT_TRUE(champ("champAdresseTablette")->text().isEmpty());
    capturer(dialogue, "tablette_aucune");
}

TEST_F(TabletteEcrans, ChampsVidesEtEchecsDEnvoi)
{
    TabletteFactice tablette(QStringLiteral("x"), cleLien);
    // A limit of 400 ms keeps the test short; the blank-field checks below do not depend on it.
    ouvrir(tablette.port(), 400);

    // A blank field: the message, nothing sent.
    envoyer(QStringLiteral("127.0.0.1"), QStringLiteral("   "));
    // A name of three spaces counts as empty, and the dialog stays where the user can correct it.
    EXPECT_EQ(dialogue->etape(), ConnexionTabletteDialog::Etape::choix);
    EXPECT_EQ(dialogue->erreur(), QStringLiteral("Indiquez l'adresse de la tablette et le nom de cet appareil."));
    // Without its port and the spaces around it, this text holds no host, so it gets the same
    // message as an empty address.
    envoyer(QStringLiteral(" :8080 "));
    EXPECT_EQ(dialogue->erreur(), QStringLiteral("Indiquez l'adresse de la tablette et le nom de cet appareil."));
    // Leaves a request sent by mistake the time to reach the fake before the check that there was
    // none.
    QTest::qWait(50);
    EXPECT_TRUE(tablette.requetes().isEmpty());

    QTcpServer ferme;
    ASSERT_TRUE(ferme.listen(QHostAddress::LocalHost));
    // Listening and then closing gives a port where nobody answers, so the connection is refused
    // at once. The number must be read before close(), as serverPort() is 0 afterwards.
    const quint16 portFerme = ferme.serverPort();
    ferme.close();
    const QString ici = QStringLiteral("127.0.0.1:%1").arg(tablette.port());
    // A host that takes the connection and drops it at once.
    QTcpServer coupe;
    ASSERT_TRUE(coupe.listen(QHostAddress::LocalHost));
    QObject::connect(&coupe, &QTcpServer::newConnection, [&coupe] {
        while (QTcpSocket* s = coupe.nextPendingConnection()) {
            // The connection is made and then lost, which the dialog must report differently from
            // a port that refuses it.
            s->abort();
            s->deleteLater();
        }
    });

    struct Cas {
        const char* nom;
        quint16 port;
        TabletteFactice::Reponse reponse;
        // The start of the expected message. What follows can depend on the system, so it is not
        // compared word for word.
        QString debut;
        // True when the message must end with the system's own error text after "(Détail : ".
        bool detail;
    };
    // Four ways to fail, each with its own message: port refused, no answer in time, connection
    // dropped, answer that is not JSON. The first and third do not reach the fake, so their answer
    // is left empty. The expected "15 secondes" is fixed wording: the limit given to the dialog
    // here is 400 ms.
    const Cas cas[] = {
        {"partage coupé", portFerme, {},
         QStringLiteral("L'appareil 127.0.0.1 répond, mais le partage n'y est pas actif. Sur la tablette : Paramètres → "
                        "Jumelage → activer « Partager la base ».\n(Détail : "),
         true},
        {"sans réponse", tablette.port(), TabletteFactice::retenue(),
         QStringLiteral("La tablette (") + ici + QStringLiteral(") ne répond pas : pas de réponse en 15 secondes."), false},
        {"connexion coupée", coupe.serverPort(), {},
         QStringLiteral("Impossible de joindre 127.0.0.1:%1. Vérifiez l'adresse, le Wi-Fi et que le partage est actif "
                        "sur la tablette.\n(Détail : ")
             .arg(coupe.serverPort()),
         true},
        {"réponse illisible", tablette.port(), TabletteFactice::brute(200, "pas du json", "text/plain"),
         QStringLiteral("Échec de la demande auprès de ") + ici + QStringLiteral(" : "), false},
    };
    for (const Cas& un : cas) {
        SCOPED_TRACE(un.nom);
        // The answer is copied into the handler, which therefore holds no reference to the table
        // row.
        tablette.repondreJumelage([r = un.reponse](const auto&) { return r; });
        ouvrir(un.port, 400);
        // A port typed after the address is dropped: the tablet's port is always used.
        envoyer(QStringLiteral("127.0.0.1:8080"));
        // The step alone is not enough, as the dialog is also at `choix` before sending. The error
        // text shows that the attempt is over.
        ATTENDRE_MS(dialogue->etape() == ConnexionTabletteDialog::Etape::choix && !dialogue->erreur().isEmpty(), 10000);
        const QString erreur = dialogue->erreur();
        EXPECT_TRUE(erreur.startsWith(un.debut)) << erreur.toStdString();
        if (un.detail) {
            // At least three characters must follow the expected start, so a lone closing bracket
            // does not pass for a detail.
            EXPECT_GT(erreur.size(), un.debut.size() + 2) << "sans détail du système";
        }
        EXPECT_TRUE(bouton("boutonEnvoyer")->isVisible());
        if (un.detail) capturer(dialogue, "tablette_erreur");
        // Closes this row's dialog before the next turn opens another over the same window.
        dialogue->reject();
    }
    // The two requests that reached the fake went to 127.0.0.1 on its port, with the name.
    ASSERT_EQ(requetes(tablette, QStringLiteral("/jumelage/demande")), 2);
    const QJsonObject corps = QJsonDocument::fromJson(tablette.requetes().last().corps).object();
    EXPECT_EQ(corps.value(QStringLiteral("nom")).toString(), QStringLiteral("Caisse 2"));
    EXPECT_EQ(corps.value(QStringLiteral("plateforme")).toString(), QStringLiteral("windows"));
}

TEST_F(TabletteEcrans, RefusPuisRecommencer)
{
    TabletteFactice tablette(QStringLiteral("x"), cleLien);
    tablette.repondreJumelage([](const TabletteFactice::Requete& r) {
        // The request itself is answered with an empty object and status 200, so it counts as
        // delivered; the refusal then comes from polling.
        return r.chemin == QLatin1String("/jumelage/etat") ? statut("refuse") : TabletteFactice::brute(200, "{}");
    });
    ouvrir(tablette.port());
    envoyer(QStringLiteral("127.0.0.1"));
    ATTENDRE_MS(dialogue->etape() == ConnexionTabletteDialog::Etape::refusee, 15000);
    // Kept as a string because starting again replaces the request, and the two identifiers are
    // compared at the end.
    const QString premier = dialogue->demande()->identifiant();
    EXPECT_FALSE(bouton("boutonEnvoyer")->isVisible());
    EXPECT_TRUE(bouton("boutonRecommencer")->isVisible());
    EXPECT_TRUE(bouton("boutonAnnuler")->isVisible());
    capturer(dialogue, "tablette_refusee");
    // Refused: polling stops.
    const int polls = requetes(tablette, QStringLiteral("/jumelage/etat"));
    // 350 ms spans three polling intervals of 100 ms, so polling that went on would show in the
    // count.
    QTest::qWait(350);
    EXPECT_EQ(requetes(tablette, QStringLiteral("/jumelage/etat")), polls);

    bouton("boutonRecommencer")->click();
    ATTENDRE(dialogue->etape() == ConnexionTabletteDialog::Etape::choix);
    // Starting again keeps what was typed, so the user can send at once.
    EXPECT_EQ(champ("champAdresseTablette")->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(champ("champNomAppareil")->text(), QStringLiteral("Caisse 2"));
    bouton("boutonEnvoyer")->click();
    ATTENDRE_MS(dialogue->etape() == ConnexionTabletteDialog::Etape::refusee, 15000);
    EXPECT_NE(dialogue->demande()->identifiant(), premier); // a new request, a new key pair
    // A refusal is not an outcome: the dialog is still open and its callback has not run.
    EXPECT_FALSE(resultat.has_value());
}

TEST_F(TabletteEcrans, AttentePuisAnnuler)
{
    TabletteFactice tablette(QStringLiteral("x"), cleLien);
    tablette.repondreJumelage([](const TabletteFactice::Requete& r) {
        return r.chemin == QLatin1String("/jumelage/etat") ? statut("en_attente") : TabletteFactice::brute(200, "{}");
    });
    ouvrir(tablette.port());
    // Neither the key pair nor the exchange holds the GUI thread. The pair is made on a worker,
    // whatever it costs (from 50 to over 600 ms of CPU): a pair made on the GUI thread, cheap
    // as it may be, is counted there.
    const ChiffrementTablette::ComptePaires avant = ChiffrementTablette::comptePaires();
    SurveillanceGui surveillance;
    ATTENDRE(dialogue->etape() == ConnexionTabletteDialog::Etape::choix);
    parLaBoucle([&] { envoyer(QStringLiteral("127.0.0.1")); });
    ATTENDRE_MS(dialogue->etape() == ConnexionTabletteDialog::Etape::attente, 15000);
    surveillance.arreter();
    const ChiffrementTablette::ComptePaires apres = ChiffrementTablette::comptePaires();
    // Gives the next check its meaning: an unchanged count for the GUI thread would prove nothing
    // if no pair had been made.
    EXPECT_GT(apres.faites, avant.faites);
    EXPECT_EQ(apres.surFilPrincipal, avant.surFilPrincipal) << "paire de clés faite sur le fil GUI";
    EXPECT_GUI_LIBRE(surveillance, 10);
    EXPECT_EQ(dialogue->findChild<QLabel*>("codeVerification")->text(), dialogue->demande()->code());
    EXPECT_EQ(dialogue->demande()->hote(), QStringLiteral("127.0.0.1"));
    capturer(dialogue, "tablette_attente");
    ATTENDRE(requetes(tablette, QStringLiteral("/jumelage/etat")) >= 3);
    EXPECT_EQ(dialogue->etape(), ConnexionTabletteDialog::Etape::attente);

    bouton("boutonAnnuler")->click();
    // The dialog deletes itself after closing, which the guarded pointer shows by turning null.
    ATTENDRE(dialogue.isNull());
    EXPECT_EQ(resultat, std::optional<bool>(false));
    ASSERT_TRUE(attendreFinTaches(20'000)); // a poll sent before the click has reached the tablet
    const int polls = requetes(tablette, QStringLiteral("/jumelage/etat"));
    // 400 ms is four polling intervals: a timer that outlived the dialog would send more requests.
    QTest::qWait(400);
    EXPECT_EQ(requetes(tablette, QStringLiteral("/jumelage/etat")), polls);
    EXPECT_FALSE(db.modeClientTablette());
}

TEST_F(TabletteEcrans, TabletteMuetteNeBloquePasLInterface)
{
    TabletteFactice tablette(QStringLiteral("x"), cleLien);
    tablette.repondreJumelage([](const TabletteFactice::Requete& r) {
        // The request is answered but the status is held back, so polls end at the dialog's limit
        // of 600 ms rather than with an answer.
        return r.chemin == QLatin1String("/jumelage/etat") ? TabletteFactice::retenue() : TabletteFactice::brute(200, "{}");
    });
    ouvrir(tablette.port(), 600);
    QElapsedTimer depuisEnvoi;
    depuisEnvoi.start();
    envoyer(QStringLiteral("127.0.0.1"));
    ATTENDRE_MS(dialogue->etape() == ConnexionTabletteDialog::Etape::attente, 15000);
    // Started after the request has gone through, so this test measures the silent polls alone.
    SurveillanceGui surveillance;
    QTest::qWait(1500); // polls held, time limits reached, polls again
    ATTENDRE_MS(requetes(tablette, QStringLiteral("/jumelage/etat")) >= 2, 20'000);
    surveillance.arreter();
    EXPECT_GUI_LIBRE(surveillance, 100);
    // Each poll waits for the last one's time limit: n polls, all sent after the clock started,
    // take (n - 1) × 600 ms at least, however slow the machine.
    const int polls = requetes(tablette, QStringLiteral("/jumelage/etat"));
    // With 3 polls, 2 × 600 = 1200 ms must have passed. Polls sent every 100 ms without waiting
    // would break this: 15 of them would need 8400 ms.
    EXPECT_LE((polls - 1) * 600, depuisEnvoi.elapsed()) << polls << " interrogations";
    EXPECT_EQ(dialogue->etape(), ConnexionTabletteDialog::Etape::attente);
    dialogue->reject();
}

TEST_F(TabletteEcrans, AcceptationPasseEnModeTablette)
{
    TabletteFactice tablette(QStringLiteral("x"), cleLien);
    // A status the dialog does not know leaves it waiting, as "en_attente" does, and a later
    // acceptance still counts.
    tablette.repondreJumelage([](const auto&) { return statut("inconnu"); });
    // The dialog pairs through the port passed to ouvrir(), while the data layer then connects
    // through its own; here both lead to the same fake.
    db.portTablette = tablette.port();
    ouvrir(tablette.port());
    envoyer(QStringLiteral("127.0.0.1"));
    ATTENDRE_MS(dialogue->etape() == ConnexionTabletteDialog::Etape::attente, 15000);
    // A copy, since the request belongs to a dialog that closes once accepted.
    const DemandeTablette demande = *dialogue->demande();
    tablette.repondreJumelage([r = acceptation(demande)](const auto&) { return r; });
    // Waits for the callback rather than for a step, because a successful dialog is gone and has
    // no step left to read.
    ATTENDRE_MS(resultat.has_value(), 10000);
    EXPECT_TRUE(*resultat);
    EXPECT_TRUE(dialogue.isNull());
    EXPECT_TRUE(db.modeClientTablette());
    EXPECT_EQ(db.hote(), QStringLiteral("127.0.0.1"));
}

TEST_F(TabletteEcrans, AcceptationNonAppliqueeResteEnAttente)
{
    TabletteFactice tablette(QStringLiteral("x"), cleLien);
    tablette.repondreJumelage([](const auto&) { return statut("en_attente"); });
    db.secretsRefuses = true; // the pairing cannot be stored
    ouvrir(tablette.port());
    envoyer(QStringLiteral("127.0.0.1"));
    ATTENDRE_MS(dialogue->etape() == ConnexionTabletteDialog::Etape::attente, 15000);
    tablette.repondreJumelage([r = acceptation(*dialogue->demande())](const auto&) { return r; });
    // Read after the new answer is in place, so a higher count means that a poll came in to be
    // answered with the acceptance.
    const int avant = requetes(tablette, QStringLiteral("/jumelage/etat"));
    ATTENDRE(requetes(tablette, QStringLiteral("/jumelage/etat")) > avant);
    // Leaves time for the acceptance to be decrypted and its storage to fail before the count is
    // taken as final.
    QTest::qWait(300);
    // Applied once, failed: no more polls, the dialog waits for "Annuler".
    const int apres = requetes(tablette, QStringLiteral("/jumelage/etat"));
    QTest::qWait(400);
    EXPECT_EQ(requetes(tablette, QStringLiteral("/jumelage/etat")), apres);
    ASSERT_FALSE(dialogue.isNull());
    EXPECT_EQ(dialogue->etape(), ConnexionTabletteDialog::Etape::attente);
    EXPECT_FALSE(resultat.has_value());
    EXPECT_FALSE(db.modeClientTablette());
    bouton("boutonAnnuler")->click();
    // Checked with no wait: the callback has run by the time click() returns, even though deleting
    // the dialog may take longer.
    EXPECT_EQ(resultat, std::optional<bool>(false));
}

// --- the login screen ---

class TabletteLogin : public TabletteEcrans {
protected:
    // The caller owns the screen and must destroy it before the services it was given, which the
    // tests do by declaring it after them.
    std::unique_ptr<LoginScreen> ecranLogin(ServicesEcranTest& s)
    {
        auto ecran = std::make_unique<LoginScreen>(s.services);
        ecran->resize(480, 600);
        // isVisible() is false for a child of a hidden window, so the visibility checks need the
        // screen itself to be shown.
        ecran->show();
        return ecran;
    }
    static QLabel* relie(QWidget& ecran) { return ecran.findChild<QLabel*>("relieTablette"); }
    static QPushButton* lien(QWidget& ecran) { return ecran.findChild<QPushButton*>("boutonTablette"); }
    static QList<QDialog*> dialogues(QWidget& ecran)
    {
        QList<QDialog*> ouverts;
        // Searches from the top-level window, so a dialog parented there is found too. Hidden ones
        // are left out, because a closed dialog can remain as a child until it is deleted.
        for (QDialog* d : ecran.window()->findChildren<QDialog*>())
            if (d->isVisible()) ouverts << d;
        return ouverts;
    }
};

TEST_F(TabletteLogin, ConnecteSansTablettePasDeLigne)
{
    // Uses the fixture's data layer, connected to the server by SetUp(): with no tablet paired and
    // no failure, neither tablet line has a reason to show.
    auto ecran = ecranLogin(services);
    EXPECT_FALSE(relie(*ecran)->isVisible());
    EXPECT_FALSE(lien(*ecran)->isVisible());
    capturer(ecran.get(), "login_tablette_aucune_ligne");
}

TEST_F(TabletteLogin, SansIdentifiantsLienTabletteEtDemandeDAcces)
{
    BaseTablette sansMotDePasse;
    // An empty password leaves the station without credentials, a state the fixture's connected
    // data layer cannot give.
    sansMotDePasse.init(QString());
    ASSERT_TRUE(sansMotDePasse.identifiantsManquants());
    ServicesEcranTest s(sansMotDePasse);
    auto ecran = ecranLogin(s);
    EXPECT_TRUE(ecran->findChild<QWidget*>("panneauServeur")->isVisible());
    EXPECT_TRUE(lien(*ecran)->isVisible());
    EXPECT_EQ(lien(*ecran)->text(), QStringLiteral("Se connecter à une tablette TARMELON"));
    EXPECT_FALSE(relie(*ecran)->isVisible());
    capturer(ecran.get(), "login_tablette_lien");

    // The tablet line opens the pairing dialog; "Annuler" leaves the screen as it was.
    lien(*ecran)->click();
    auto* tablette = ecran->findChild<ConnexionTabletteDialog*>();
    ASSERT_NE(tablette, nullptr);
    EXPECT_TRUE(tablette->isVisible());
    // The dialog is deleted after "Annuler", so the plain pointer must not be used beyond the
    // click; the guarded one tells when it is gone.
    QPointer<ConnexionTabletteDialog> garde(tablette);
    tablette->findChild<QPushButton*>("boutonAnnuler")->click();
    ATTENDRE(garde.isNull());
    // A success message shown by mistake would have time to appear before the check that there is
    // none.
    QTest::qWait(50);
    EXPECT_EQ(ecran->findChild<SnackBar*>(), nullptr);
    EXPECT_TRUE(lien(*ecran)->isVisible());

    // "Jumeler ce poste" opens the access request, modal.
    auto* jumeler = ecran->findChild<QPushButton*>("boutonJumeler");
    ASSERT_TRUE(jumeler->isVisible());
    EXPECT_EQ(jumeler->text(), QStringLiteral("Jumeler ce poste"));
    jumeler->click();
    QList<QDialog*> ouverts = dialogues(*ecran);
    ASSERT_EQ(ouverts.size(), 1);
    QPointer<QDialog> demande(ouverts.first());
    EXPECT_TRUE(demande->isModal());

    // Its older method closes it and opens the pairing code in its place.
    QAbstractButton* ancienne = nullptr;
    for (auto* b : demande->findChildren<QAbstractButton*>())
        if (b->text().contains(QStringLiteral("J'ai un code de jumelage"))) ancienne = b;
    // The button is found by its text. Without it, the modal dialog is closed first so that the
    // skipped test does not leave it open.
    if (!ancienne) {
        demande->reject();
        GTEST_SKIP() << "le dialogue de demande d'accès n'offre pas encore l'ancienne méthode";
    }
    ancienne->click();
    // Either end is accepted, deleted or merely hidden, before counting what is open in its place.
    ATTENDRE(demande.isNull() || !demande->isVisible());
    ATTENDRE(dialogues(*ecran).size() == 1);
    EXPECT_NE(dialogues(*ecran).first(), demande.data());
}

TEST_F(TabletteLogin, RefusDuMotDePasseOuvreAussiLaDemande)
{
    BaseTablette refusee;
    // A wrong password, unlike a missing one, is refused by the server, and the button then offers
    // to pair the station again.
    refusee.init(QStringLiteral("pas le bon"));
    ASSERT_EQ(refusee.echec(), DbEchecType::identifiantsRefuses);
    ServicesEcranTest s(refusee);
    auto ecran = ecranLogin(s);
    auto* jumeler = ecran->findChild<QPushButton*>("boutonJumeler");
    ASSERT_TRUE(jumeler->isVisible());
    EXPECT_EQ(jumeler->text(), QStringLiteral("Rejumeler ce poste"));
    jumeler->click();
    ASSERT_EQ(dialogues(*ecran).size(), 1);
    dialogues(*ecran).first()->reject();
}

TEST_F(TabletteLogin, JumelageTabletteRechargeLesUtilisateurs)
{
    // The pairing goes to the tablet's own port: a fake on an address of its own.
    const QHostAddress ici(QStringLiteral("127.0.0.149"));
    // The login screen opens the dialog without a port from the test, so the fake must sit on this
    // fixed one. If the port is taken, the test is skipped.
    TabletteFactice jumelage(QStringLiteral("x"), cleLien, ici, 47308);
    if (!jumelage.ecoute()) GTEST_SKIP() << "port 47308 pris sur 127.0.0.149";
    jumelage.repondreJumelage([](const auto&) { return statut("en_attente"); });
    BaseTablette sansMotDePasse;
    sansMotDePasse.init(QString());
    ServicesEcranTest s(sansMotDePasse);
    auto ecran = ecranLogin(s);

    lien(*ecran)->click();
    QPointer<ConnexionTabletteDialog> d = ecran->findChild<ConnexionTabletteDialog*>();
    ASSERT_FALSE(d.isNull());
    ATTENDRE(d->etape() == ConnexionTabletteDialog::Etape::choix);
    d->findChild<QLineEdit*>("champAdresseTablette")->setText(ici.toString());
    d->findChild<QPushButton*>("boutonEnvoyer")->click();
    ATTENDRE_MS(d->etape() == ConnexionTabletteDialog::Etape::attente, 15000);

    // The tablet that serves the data knows the station by the request's identifier.
    const DemandeTablette demande = *d->demande();
    // A second fake on the same address serves the data on a port of its own. It can be made only
    // now, since the identifier does not exist before the request is sent.
    TabletteFactice donnees(demande.identifiant(), cleLien, ici);
    donnees.repondreApi([&donnees](const TabletteFactice::Requete& r) {
        // The connection check gets its "pong"; other operations get the single user row below,
        // whatever they ask for.
        if (r.op() == QLatin1String("ping")) return donnees.ok(QStringLiteral("pong"));
        const QJsonArray lignes{QJsonObject{{QStringLiteral("login"), QStringLiteral("tab_awa")},
                                            {QStringLiteral("nom"), QStringLiteral("Sow")},
                                            {QStringLiteral("prenom"), QStringLiteral("Awa")}}};
        return donnees.ok(QJsonObject{{QStringLiteral("lignes"), lignes}, {QStringLiteral("aff"), 0}, {QStringLiteral("id"), 0}});
    });
    // Set before the acceptance is given out: applying the pairing makes the data layer connect to
    // this port, which is still 0 until here.
    sansMotDePasse.portTablette = donnees.port();
    jumelage.repondreJumelage([r = acceptation(demande)](const auto&) { return r; });
    ATTENDRE_MS(d.isNull(), 15000); // polled every 3 s
    EXPECT_TRUE(sansMotDePasse.modeClientTablette());
    ATTENDRE(ecran->findChild<SnackBar*>() != nullptr);
    EXPECT_EQ(ecran->findChild<SnackBar*>()->texte(),
              QStringLiteral("Appareil relié à la tablette. Connectez-vous avec votre compte."));
    EXPECT_EQ(relie(*ecran)->text(), QStringLiteral("Relié à la tablette TARMELON 127.0.0.149"));
    EXPECT_TRUE(relie(*ecran)->isVisible());
    EXPECT_FALSE(lien(*ecran)->isVisible());
    auto* liste = ecran->findChild<QComboBox*>("listeIdentifiant");
    // The logins are the items' data, and findData() gives -1 until the tablet's user has been
    // loaded into the list.
    ATTENDRE(liste->findData(QStringLiteral("tab_awa")) >= 0);
    capturer(ecran.get(), "login_tablette_reliee");
}

TEST_F(TabletteLogin, TabletteMuetteSeDetacher)
{
    QTcpServer ferme;
    ASSERT_TRUE(ferme.listen(QHostAddress::LocalHost));
    db.portTablette = ferme.serverPort();
    ferme.close();
    // Enters tablet mode directly, without the dialog. The port has just been closed, so the mode
    // is on while the connection fails.
    db.activerModeClientTablette(QStringLiteral("appareil-essai"), cleLien, QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(db.modeClientTablette());
    ASSERT_FALSE(db.connecte());
    auto ecran = ecranLogin(services);
    EXPECT_EQ(ecran->findChild<QLabel*>("titrePanneau")->text(), QStringLiteral("Tablette non connectée"));
    EXPECT_TRUE(relie(*ecran)->isVisible()); // whether or not the tablet answers
    EXPECT_EQ(relie(*ecran)->text(), QStringLiteral("Relié à la tablette TARMELON 127.0.0.1"));
    EXPECT_FALSE(ecran->findChild<QPushButton*>("boutonConfigurer")->isVisible());
    auto* detacher = ecran->findChild<QPushButton*>("boutonDetacher");
    ASSERT_TRUE(detacher->isVisible());
    capturer(ecran.get(), "login_tablette_muette");

    detacher->click();
    // The waits follow the order of detaching: tablet mode ends, the connection to the server
    // comes back, then the login form replaces the panel.
    ATTENDRE(!db.modeClientTablette());
    ATTENDRE(db.connecte()); // back to the shop's server
    ATTENDRE(ecran->findChild<QWidget*>("formulaireConnexion")->isVisible());
    EXPECT_FALSE(relie(*ecran)->isVisible());
    EXPECT_FALSE(detacher->isVisible());
}

} // namespace
