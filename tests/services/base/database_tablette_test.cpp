#include "services/base/database_tablette_support.h"

#include "support/attente.h"
#include "support/surveillance_gui.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QSignalSpy>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <optional>

namespace {

const QString appareilEssai = ServiceTablette::appareilEssai;
const QByteArray cleEssai = ServiceTablette::cleEssai;

QString pairing(const QString& hote) { return ServiceTablette::pairing(hote); }

class DatabaseTablette : public ::testing::Test {
protected:
    // A service on `tablette`, started with a stored pairing towards `hote`. The link's limit
    // is the program's (3 s): every answer that must arrive, sanitized on a busy machine, does
    // within it, and a held answer costs the test the whole limit.
    std::unique_ptr<ServiceTablette> demarrer(const TabletteFactice& tablette, int delaiMs = 3000,
                                              const QString& hote = QStringLiteral("127.0.0.1"), QStringList adresses = {})
    {
        auto service = std::make_unique<ServiceTablette>(tablette.port(), delaiMs, std::move(adresses));
        service->demarrerJumele(hote);
        return service;
    }

    static void repondre(TabletteFactice& tablette, const QString& op, TabletteFactice::Reponse reponse)
    {
        repondreOperation(tablette, op, std::move(reponse));
    }

    RacineTemporaire racine;
    CaptureJournal journal;
    TabletteFactice tablette{appareilEssai, cleEssai};
};

TEST_F(DatabaseTablette, DemarrageAvecJumelageTravailleSurLaTablette)
{
    auto db = demarrer(tablette);
    EXPECT_TRUE(db->modeClientTablette());
    EXPECT_TRUE(db->connecte());
    EXPECT_FALSE(db->identifiantsManquants()); // no password in this mode
    EXPECT_EQ(db->echec(), DbEchecType::aucun);
    EXPECT_EQ(db->hote(), QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(db->minuterieReconnexionActive());
    EXPECT_TRUE(journal.contient(QStringLiteral("[DB] Client de la tablette 127.0.0.1 (connecté)")));

    // Statements, queued statements and transactions all go to the tablet.
    repondre(tablette, QStringLiteral("query"), tablette.ok(QJsonObject{{"lignes", QJsonArray{QJsonObject{{"n", 7}}}}, {"aff", 0}, {"id", 0}}));
    EXPECT_EQ(db->query(QStringLiteral("SELECT 7 AS n")).rows.value(0).texte(QStringLiteral("n")), QStringLiteral("7"));
    EXPECT_EQ(db->queryAsync(QStringLiteral("SELECT 7 AS n")).result().rows.size(), 1);
    const int vu = db->transaction([](ConnexionSql& c) {
        c.execute(QStringLiteral("UPDATE t SET x = 1"));
        return 3;
    });
    EXPECT_EQ(vu, 3);
    EXPECT_EQ(tablette.operations(),
              (QStringList{"ping", "query", "query", "begin", "exec", "commit"}));
    EXPECT_TRUE(tablette.anomalies().isEmpty());
}

TEST_F(DatabaseTablette, JumelageIncompletOuIlisibleDemarreSurLeServeur)
{
    const struct {
        const char* cas;
        std::optional<QString> preference;
        std::optional<QString> cle;
        bool oublie; // both entries removed
    } cas[] = {
        {"préférence sans clé", pairing(QStringLiteral("127.0.0.1")), std::nullopt, false},
        {"clé sans préférence", std::nullopt, QString::fromLatin1(cleEssai.toBase64()), false},
        {"JSON invalide", QStringLiteral("{\"hote\":"), QString::fromLatin1(cleEssai.toBase64()), true},
        {"pas un objet", QStringLiteral("[1,2]"), QString::fromLatin1(cleEssai.toBase64()), true},
        {"appareil absent", QStringLiteral(R"({"hote":"127.0.0.1"})"), QString::fromLatin1(cleEssai.toBase64()), true},
        {"hôte vide", QStringLiteral(R"({"hote":"","appareil":"ab"})"), QString::fromLatin1(cleEssai.toBase64()), true},
        {"clé hors base64", pairing(QStringLiteral("127.0.0.1")), QStringLiteral("pas*du*base64"), true},
        {"clé vide", pairing(QStringLiteral("127.0.0.1")), QString(), true},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.cas);
        Preferences::supprimer(DatabaseService::clePreferenceTablette);
        ServiceTablette db(tablette.port());
        if (c.preference) Preferences::ecrire(DatabaseService::clePreferenceTablette, *c.preference);
        if (c.cle) db.coffre.entrees[DatabaseService::cleSecretTablette] = *c.cle;
        db.init(QString());
        EXPECT_FALSE(db.modeClientTablette());
        EXPECT_TRUE(db.identifiantsManquants()); // MySQL mode, which needs the password
        EXPECT_EQ(db.hote(), QStringLiteral("127.0.0.1"));
        if (c.oublie) {
            EXPECT_FALSE(Preferences::contient(DatabaseService::clePreferenceTablette));
            EXPECT_FALSE(db.coffre.valeur(DatabaseService::cleSecretTablette).has_value());
        } else {
            EXPECT_EQ(Preferences::contient(DatabaseService::clePreferenceTablette), c.preference.has_value());
            EXPECT_EQ(db.coffre.valeur(DatabaseService::cleSecretTablette).has_value(), c.cle.has_value());
        }
    }
    EXPECT_EQ(tablette.operations(), QStringList()); // never contacted
}

TEST_F(DatabaseTablette, ActiverEnregistrePuisQuitterOublie)
{
    ServiceTablette db(tablette.port());
    db.init(QString());
    ASSERT_FALSE(db.modeClientTablette());
    QSignalSpy changements(&db, &DatabaseService::changed);

    db.activerModeClientTablette(appareilEssai, cleEssai, QStringLiteral(" 127.0.0.1 "));
    EXPECT_TRUE(db.modeClientTablette());
    EXPECT_TRUE(db.connecte());
    EXPECT_FALSE(db.identifiantsManquants());
    EXPECT_GE(changements.count(), 1);
    EXPECT_EQ(Preferences::texte(DatabaseService::clePreferenceTablette), pairing(QStringLiteral("127.0.0.1")));
    EXPECT_EQ(db.coffre.valeur(DatabaseService::cleSecretTablette), QString::fromLatin1(cleEssai.toBase64()));

    // The next start finds the pairing.
    {
        ServiceTablette suivant(tablette.port());
        suivant.coffre.entrees = db.coffre.entrees;
        suivant.init(QString());
        EXPECT_TRUE(suivant.modeClientTablette());
        EXPECT_TRUE(suivant.connecte());
    }

    const auto client = db.clientTablette();
    db.quitterModeClientTablette();
    EXPECT_FALSE(db.modeClientTablette());
    EXPECT_FALSE(db.connecte());
    EXPECT_TRUE(db.identifiantsManquants());
    EXPECT_FALSE(Preferences::contient(DatabaseService::clePreferenceTablette));
    EXPECT_FALSE(db.coffre.valeur(DatabaseService::cleSecretTablette).has_value());
    EXPECT_FALSE(client->ping()); // closed
}

TEST_F(DatabaseTablette, ActivationNonEnregistrableNeChangeRien)
{
    ServiceTablette db(tablette.port());
    db.init(QString());
    db.coffre.ecrituresEnEchec = -1;
    EXPECT_THROW(db.activerModeClientTablette(appareilEssai, cleEssai, QStringLiteral("127.0.0.1")), Erreur);
    EXPECT_FALSE(db.modeClientTablette());
    EXPECT_FALSE(Preferences::contient(DatabaseService::clePreferenceTablette));
    EXPECT_EQ(tablette.operations(), QStringList());
}

TEST_F(DatabaseTablette, SeulesLesPannesDuLienMarquentLaTablettePerdue)
{
    auto db = demarrer(tablette);
    ASSERT_TRUE(db->connecte());

    // The tablet answers: its refusals and errors reach the caller, and it stays reachable.
    repondre(tablette, QStringLiteral("query"), tablette.erreur(QStringLiteral("table inconnue")));
    EXPECT_THROW(db->query(QStringLiteral("SELECT 1")), ErreurBd);
    repondre(tablette, QStringLiteral("query"), TabletteFactice::brute(403, R"({"refus":"Appareil révoqué"})"));
    EXPECT_THROW(db->query(QStringLiteral("SELECT 1")), AppareilRefuseException);
    EXPECT_TRUE(db->connecte());
    EXPECT_FALSE(db->minuterieReconnexionActive());

    // Two time limits: one loss told, one timer.
    repondre(tablette, QStringLiteral("query"), TabletteFactice::retenue());
    QSignalSpy changements(db.get(), &DatabaseService::changed);
    for (int i = 0; i < 2; ++i) {
        try {
            db->query(QStringLiteral("SELECT 1"));
            ADD_FAILURE() << "pas d'erreur";
        } catch (const ErreurBd& e) {
            EXPECT_TRUE(e.connexionPerdue());
        }
    }
    EXPECT_EQ(changements.count(), 1);
    EXPECT_FALSE(db->connecte());
    EXPECT_EQ(db->echec(), DbEchecType::serveurInjoignable);
    EXPECT_TRUE(db->minuterieReconnexionActive());
    EXPECT_TRUE(db->modeClientTablette());

    // A retry pings it back.
    repondre(tablette, QStringLiteral("query"), tablette.ok(QJsonObject{{"lignes", QJsonArray()}, {"aff", 0}, {"id", 0}}));
    EXPECT_TRUE(db->reessayer(false));
    EXPECT_TRUE(db->connecte());
    EXPECT_EQ(db->echec(), DbEchecType::aucun);
    EXPECT_FALSE(db->minuterieReconnexionActive());
}

TEST_F(DatabaseTablette, CommitSansReponseDonneIssueInconnueApresRollback)
{
    auto db = demarrer(tablette);
    repondre(tablette, QStringLiteral("commit"), TabletteFactice::retenue());
    try {
        db->transaction([](ConnexionSql& c) { c.execute(QStringLiteral("INSERT INTO t VALUES (1)")); });
        ADD_FAILURE() << "pas d'erreur";
    } catch (const ErreurBd& e) {
        EXPECT_EQ(e.nature(), ErreurBd::Nature::IssueInconnue);
        EXPECT_EQ(e.message(), ErreurBd::messageIssueInconnue());
    }
    EXPECT_EQ(tablette.operations(), (QStringList{"ping", "begin", "exec", "commit", "rollback"}));
    EXPECT_FALSE(db->connecte());
}

// A statement sent alone runs in autocommit on the tablet: a write that the tablet itself did
// not answer may be recorded, whatever came back instead; a read keeps its error, and so does
// a write the tablet refused in its own words.
TEST_F(DatabaseTablette, UneEcritureQueLaTabletteNARepondueElleMemeALIssueInconnue)
{
    auto db = demarrer(tablette);
    TabletteFactice autre(appareilEssai, QByteArray(16, 'k'));
    const QString ecriture = QStringLiteral("INSERT INTO t VALUES (1)");
    const QString lecture = QStringLiteral("SELECT 1");
    const struct {
        const char* cas;
        TabletteFactice::Reponse reponse;
        QString sql;
        std::optional<QString> message; // none: outcome unknown
    } cas[] = {
        {"statut 500", TabletteFactice::brute(500, "{}"), ecriture, std::nullopt},
        {"texte HTML", TabletteFactice::brute(200, "<html>Passerelle</html>", "text/html"), ecriture, std::nullopt},
        {"scellée sous une autre clé", autre.ok(QJsonObject{{"lignes", QJsonArray()}, {"aff", 1}, {"id", 0}}), ecriture, std::nullopt},
        {"statut 403", TabletteFactice::brute(403, R"({"refus":"Appareil révoqué"})"), ecriture, std::nullopt},
        {"erreur de la tablette", tablette.erreur(QStringLiteral("Duplicate entry '1'")), ecriture, QStringLiteral("Duplicate entry '1'")},
        {"lecture en 500", TabletteFactice::brute(500, "{}"), lecture, QStringLiteral("Tablette : erreur 500")},
        {"lecture illisible", TabletteFactice::brute(200, "<html/>", "text/html"), lecture,
         QStringLiteral("Réponse de la tablette illisible.")},
    };
    for (const auto& un : cas) {
        repondre(tablette, QStringLiteral("query"), un.reponse);
        try {
            db->query(un.sql);
            ADD_FAILURE() << un.cas << " : pas d'erreur";
        } catch (const ErreurBd& e) {
            EXPECT_EQ(e.issueInconnue(), !un.message.has_value()) << un.cas << " : " << e.message().toStdString();
            EXPECT_EQ(e.message(), un.message.value_or(ErreurBd::messageIssueInconnue())) << un.cas;
        }
    }
}

TEST_F(DatabaseTablette, TabletteRetrouveeAUneAutreAdresse)
{
    auto premiere = std::make_unique<TabletteFactice>(appareilEssai, cleEssai, QHostAddress(QStringLiteral("127.0.0.2")));
    ASSERT_TRUE(premiere->ecoute());
    const quint16 port = premiere->port();
    auto db = demarrer(*premiere, 3000, QStringLiteral("127.0.0.2"), {QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3")});
    ASSERT_TRUE(db->connecte());
    const auto ancien = db->clientTablette();

    premiere.reset(); // the tablet goes away…
    EXPECT_THROW(db->query(QStringLiteral("SELECT 1")), ErreurBd);
    ASSERT_FALSE(db->connecte());
    // …and comes back at another address on the same port.
    TabletteFactice seconde(appareilEssai, cleEssai, QHostAddress(QStringLiteral("127.0.0.3")), port);
    ASSERT_TRUE(seconde.ecoute());

    // The timer's third tick searches (the bound only catches a search that never ends).
    db->definirIntervalleReconnexion(50);
    ATTENDRE_MS(db->connecte(), 20'000);
    // The search moves to the new client, then stores its address and writes its line.
    ATTENDRE(journal.contient(QStringLiteral("[DB] Tablette retrouvée : 127.0.0.2 -> 127.0.0.3")));
    EXPECT_EQ(db->hote(), QStringLiteral("127.0.0.3"));
    EXPECT_NE(db->clientTablette(), ancien);
    EXPECT_EQ(Preferences::texte(DatabaseService::clePreferenceTablette), pairing(QStringLiteral("127.0.0.3")));
    ATTENDRE(!db->minuterieReconnexionActive());
    EXPECT_FALSE(ancien->ping()); // the old client was closed

    db->query(QStringLiteral("SELECT 1"));
    EXPECT_EQ(seconde.operations().count(QStringLiteral("query")), 1);
    EXPECT_TRUE(seconde.anomalies().isEmpty());
}

TEST_F(DatabaseTablette, QuitterPendantUneOperationLaLaisseFinirSurSonClient)
{
    // A time limit of 40 s: the close ends the operation long before it (the message is the
    // close's either way once the client is closed, so the time tells them apart).
    auto db = demarrer(tablette, 40'000);
    repondre(tablette, QStringLiteral("query"), TabletteFactice::retenue());
    std::optional<QString> echec;
    QElapsedTimer chrono;
    chrono.start();
    QFuture<void> operation = QtConcurrent::run(&poolAttente(), [&] {
        try {
            db->query(QStringLiteral("SELECT SLEEP(60)"));
        } catch (const ErreurBd& e) {
            echec = e.message();
        }
    });
    ATTENDRE(tablette.operations().contains(QStringLiteral("query")));

    db->quitterModeClientTablette(); // closes the client under the worker, then waits for its turn
    operation.waitForFinished();
    EXPECT_LT(chrono.elapsed(), 20'000);
    EXPECT_EQ(echec, QStringLiteral("La liaison avec la tablette est fermée."));
    EXPECT_FALSE(db->modeClientTablette());
    EXPECT_TRUE(db->identifiantsManquants());
    // The client left behind is not a lost tablet.
    EXPECT_FALSE(db->minuterieReconnexionActive());
    EXPECT_NE(db->echec(), DbEchecType::serveurInjoignable);
}

TEST_F(DatabaseTablette, UneTabletteMuetteNeRetientPasLaFenetre)
{
    constexpr int borne = 1000;
    auto db = demarrer(tablette, borne);
    repondre(tablette, QStringLiteral("query"), TabletteFactice::retenue());

    SurveillanceGui surveillance;
    std::atomic<qint64> duree = -1;
    QFutureWatcher<void> fin;
    fin.setFuture(QtConcurrent::run(&poolAttente(), [&] {
        QElapsedTimer chrono;
        chrono.start();
        try {
            db->query(QStringLiteral("SELECT 1"));
        } catch (const ErreurBd&) {
        }
        duree = chrono.elapsed();
    }));
    ATTENDRE_MS(fin.isFinished(), 30 * borne);
    surveillance.arreter();

    EXPECT_GUI_LIBRE(surveillance, 100);
    // Not before its bound; after it, only a hang is caught (a busy machine wakes late).
    EXPECT_GE(duree.load(), borne * 9 / 10);
    EXPECT_LT(duree.load(), 10 * borne);
    EXPECT_FALSE(db->connecte());
}

TEST_F(DatabaseTablette, OperationsDuServeurEnModeTablette)
{
    auto db = demarrer(tablette);
    db->init(QStringLiteral("mot-de-passe-garde")); // a stored password changes nothing here
    ASSERT_TRUE(db->modeClientTablette());
    try {
        db->nouvelleConnexionDediee();
        ADD_FAILURE() << "pas d'erreur";
    } catch (const Erreur& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Indisponible sur un appareil relié à une tablette."));
    }
    // The test of an address answers about the tablet, whatever the address.
    EXPECT_EQ(db->testerConnexion(QStringLiteral("10.9.9.9")), std::nullopt);
    repondre(tablette, QStringLiteral("ping"), TabletteFactice::retenue());
    EXPECT_EQ(db->testerConnexion(QStringLiteral("127.0.0.1")), QStringLiteral("Tablette injoignable"));
}

} // namespace
