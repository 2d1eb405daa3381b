#include "support/base_test.h"
#include "support/mysql_clair_factice.h"
#include "support/proxy_tcp.h"

#include "core/utils/preferences.h"
#include "services/base/database_service.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslKey>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <atomic>
#include <latch>
#include <thread>

namespace {

// Each test gets an empty installation root, a service of its own, and a scratch
// database `tarmelon_essais` that the service's account may use.
class DatabaseServiceBd : public ::testing::Test {
protected:
    void SetUp() override
    {
        const ServeurTest& serveur = ServeurTest::actuel();
        auto root = serveur.connexionRoot();
        root->execute(QStringLiteral("CREATE DATABASE IF NOT EXISTS tarmelon_essais"));
        root->execute(QStringLiteral("GRANT ALL PRIVILEGES ON tarmelon_essais.* TO 'tarmelon_user'@'%'"));
        root->execute(QStringLiteral("DROP TABLE IF EXISTS tarmelon_essais.t"));
        root->execute(QStringLiteral(
            "CREATE TABLE tarmelon_essais.t (id INT AUTO_INCREMENT PRIMARY KEY, code VARCHAR(20) UNIQUE, "
            "texte TEXT NULL, montant DECIMAL(12,2) NULL, quantite DECIMAL(14,4) NULL, "
            "quand DATETIME NULL, jour DATE NULL, actif TINYINT(1) NOT NULL DEFAULT 0, reel DOUBLE NULL) "
            "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci"));
        db = std::make_unique<DatabaseServiceTest>();
        db->init(serveur.motDePasseUtilisateur);
        ASSERT_TRUE(db->connecte());
    }

    qint64 idConnexion() { return db->query(QStringLiteral("SELECT CONNECTION_ID() AS id")).rows[0].texte("id").toLongLong(); }

    void tuerConnexion(qint64 id)
    {
        ServeurTest::actuel().connexionRoot()->execute(QStringLiteral("KILL CONNECTION %1").arg(id));
    }

    qint64 compter(const QString& sql)
    {
        return ServeurTest::actuel().connexionRoot()->execute(sql).rows[0].valeur(0)->toLongLong();
    }

    RacineTest racine;
    std::unique_ptr<DatabaseServiceTest> db;
};

TEST_F(DatabaseServiceBd, ParametresNommesArriventTelsQuels)
{
    const QString piege = QStringLiteral("l'apostrophe \\ antislash \\' et \"guillemets\" — Bière été :nom");
    const auto r = db->query(
        QStringLiteral("SELECT :a AS premier, :a AS second, :rien AS rien, :texte AS texte, :entier + 1 AS entier, "
                       ":reel * 2 AS reel, ':a' AS litteral"),
        {{QStringLiteral("a"), QStringLiteral("x")},
         {QStringLiteral("rien"), QVariant()},
         {QStringLiteral("texte"), piege},
         {QStringLiteral("entier"), 41},
         {QStringLiteral("reel"), 1.25}});
    ASSERT_EQ(r.rows.size(), 1);
    const LigneSql& l = r.rows[0];
    EXPECT_EQ(l.texte(QStringLiteral("premier")), QStringLiteral("x"));
    EXPECT_EQ(l.texte(QStringLiteral("second")), QStringLiteral("x"));
    EXPECT_FALSE(l.valeur(QStringLiteral("rien")).has_value());
    EXPECT_EQ(l.texte(QStringLiteral("texte")), piege);
    EXPECT_EQ(l.texte(QStringLiteral("entier")), QStringLiteral("42"));
    EXPECT_EQ(l.texte(QStringLiteral("reel")), QStringLiteral("2.5"));
    EXPECT_EQ(l.texte(QStringLiteral("litteral")), QStringLiteral(":a"));
    EXPECT_EQ(l.colonnes(), (QStringList{"premier", "second", "rien", "texte", "entier", "reel", "litteral"}));

    // The same text stored and read back, and a missing parameter refused before sending.
    db->query(QStringLiteral("INSERT INTO tarmelon_essais.t (code, texte) VALUES (:c, :t)"),
              {{QStringLiteral("c"), QStringLiteral("p1")}, {QStringLiteral("t"), piege}});
    EXPECT_EQ(db->query(QStringLiteral("SELECT texte FROM tarmelon_essais.t WHERE texte = :t"),
                        {{QStringLiteral("t"), piege}}).rows.value(0).texte(QStringLiteral("texte")), piege);
    EXPECT_THROW(db->query(QStringLiteral("SELECT :absent")), ErreurBd);
}

TEST_F(DatabaseServiceBd, ValeursRevenantEnFormeTexte)
{
    const auto insertion = db->query(
        QStringLiteral("INSERT INTO tarmelon_essais.t (code, montant, quantite, quand, jour, actif, reel) "
                       "VALUES ('f1', :montant, :quantite, :quand, :jour, :actif, 0.5)"),
        {{QStringLiteral("montant"), 1500},
         {QStringLiteral("quantite"), QStringLiteral("5.9995")},
         {QStringLiteral("quand"), QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3))},
         {QStringLiteral("jour"), QStringLiteral("2026-03-05")},
         {QStringLiteral("actif"), true}});
    EXPECT_EQ(insertion.affectedRows, 1u);
    EXPECT_GT(insertion.lastInsertID, 0u);
    db->query(QStringLiteral("INSERT INTO tarmelon_essais.t (code) VALUES ('f2')"));

    const auto r = db->query(QStringLiteral(
        "SELECT id, montant, quantite, quand, jour, actif, reel, texte FROM tarmelon_essais.t ORDER BY id"));
    ASSERT_EQ(r.rows.size(), 2);
    const LigneSql& l = r.rows[0];
    EXPECT_EQ(l.texte(QStringLiteral("id")), QString::number(insertion.lastInsertID));
    EXPECT_EQ(l.texte(QStringLiteral("montant")), QStringLiteral("1500.00"));
    EXPECT_EQ(l.texte(QStringLiteral("quantite")), QStringLiteral("5.9995"));
    EXPECT_EQ(l.texte(QStringLiteral("quand")), QStringLiteral("2026-03-05 09:07:03"));
    EXPECT_EQ(l.texte(QStringLiteral("jour")), QStringLiteral("2026-03-05"));
    EXPECT_EQ(l.texte(QStringLiteral("actif")), QStringLiteral("1"));
    EXPECT_EQ(l.texte(QStringLiteral("reel")), QStringLiteral("0.5"));
    EXPECT_TRUE(l.estNul(QStringLiteral("texte")));
    EXPECT_EQ(r.rows[1].texte(QStringLiteral("actif")), QStringLiteral("0"));
    EXPECT_TRUE(r.rows[1].estNul(QStringLiteral("montant")));

    // Long values come back whole; UPDATE counts matched rows, even unchanged ones.
    const QString long_ = QString(5000, QChar(0x00E9));
    db->query(QStringLiteral("UPDATE tarmelon_essais.t SET texte = :t WHERE code = 'f2'"), {{QStringLiteral("t"), long_}});
    EXPECT_EQ(db->query(QStringLiteral("SELECT texte FROM tarmelon_essais.t WHERE code='f2'")).rows[0].texte(QStringLiteral("texte")), long_);
    EXPECT_EQ(db->query(QStringLiteral("UPDATE tarmelon_essais.t SET actif = 1 WHERE code = 'f1'")).affectedRows, 1u);
}

TEST_F(DatabaseServiceBd, OperationsServiesDansLOrdreDAppelMemeApresUnEchec)
{
    const QDateTime avant = QDateTime::fromString(
        db->query(QStringLiteral("SELECT SYSDATE(6) AS t")).rows[0].texte(QStringLiteral("t")), Qt::ISODateWithMs);
    // The first one sleeps 0.4 s on the server, then fails (subquery with two rows).
    QFuture<ResultatSql> premiere = db->queryAsync(
        QStringLiteral("SELECT IF(SLEEP(0.4) = 0, (SELECT 1 UNION SELECT 2), 0) AS x"));
    QFuture<ResultatSql> seconde = db->queryAsync(QStringLiteral("SELECT SYSDATE(6) AS t"));

    try {
        premiere.waitForFinished();
        FAIL() << "la première requête devait échouer";
    } catch (const QUnhandledException& e) {
        try {
            std::rethrow_exception(e.exception());
        } catch (const ErreurBd& erreur) {
            EXPECT_EQ(erreur.code(), 1242u);
            EXPECT_EQ(erreur.nature(), ErreurBd::Nature::Serveur);
        }
    }
    const QDateTime debutSeconde = QDateTime::fromString(seconde.result().rows[0].texte(QStringLiteral("t")), Qt::ISODateWithMs);
    EXPECT_GE(avant.msecsTo(debutSeconde), 400);
    EXPECT_TRUE(db->connecte());
}

TEST_F(DatabaseServiceBd, TransactionAnnuleeQuandSaFonctionEchoue)
{
    std::latch insere(1);
    auto transaction = QtConcurrent::run([&] {
        db->transaction([&](ConnexionSql& c) {
            c.execute(QStringLiteral("INSERT INTO tarmelon_essais.t (code) VALUES ('tx')"));
            insere.count_down();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            throw Erreur(QStringLiteral("Stock insuffisant"));
        });
    });
    insere.wait();
    // Queued behind the transaction: it must see the state after the ROLLBACK.
    const auto r = db->query(QStringLiteral("SELECT COUNT(*) AS n FROM tarmelon_essais.t"));
    EXPECT_EQ(r.rows[0].texte(QStringLiteral("n")), QStringLiteral("0"));
    try {
        transaction.waitForFinished();
        FAIL() << "la transaction devait échouer";
    } catch (const QUnhandledException& e) {
        EXPECT_EQ(messageErreur(e.exception()), QStringLiteral("Stock insuffisant"));
    }

    // Committed work stays, and the value of the function comes back.
    const quint64 id = db->transaction([](ConnexionSql& c) {
        return c.execute(QStringLiteral("INSERT INTO tarmelon_essais.t (code) VALUES (:c)"),
                         {{QStringLiteral("c"), QStringLiteral("ok")}}).lastInsertID;
    });
    EXPECT_GT(id, 0u);
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM tarmelon_essais.t")), 1);
}

TEST_F(DatabaseServiceBd, RequeteDepuisUneTransactionRefuseeSansBlocage)
{
    bool refusee = false;
    EXPECT_THROW(db->transaction([&](ConnexionSql& c) {
        c.execute(QStringLiteral("INSERT INTO tarmelon_essais.t (code) VALUES ('a')"));
        try {
            db->query(QStringLiteral("SELECT 1"));
        } catch (const ErreurBd& e) {
            refusee = e.nature() == ErreurBd::Nature::Refus;
            throw;
        }
    }), ErreurBd);
    EXPECT_TRUE(refusee);
    EXPECT_EQ(db->query(QStringLiteral("SELECT COUNT(*) AS n FROM tarmelon_essais.t")).rows[0].texte(QStringLiteral("n")),
              QStringLiteral("0"));
}

TEST_F(DatabaseServiceBd, ErreurDuServeurNonRenvoyee)
{
    db->query(QStringLiteral("INSERT INTO tarmelon_essais.t (code) VALUES ('double')"));
    const qint64 connexion = idConnexion();
    try {
        db->query(QStringLiteral("INSERT INTO tarmelon_essais.t (code) VALUES ('double')"));
        FAIL() << "doublon accepté";
    } catch (const ErreurBd& e) {
        EXPECT_EQ(e.code(), 1062u);
    }
    EXPECT_TRUE(db->connecte());
    EXPECT_EQ(idConnexion(), connexion); // same connection: it was not dropped
}

TEST_F(DatabaseServiceBd, ConnexionMorteRouverteEtRequeteRejouee)
{
    const qint64 avant = idConnexion();
    tuerConnexion(avant);
    const auto r = db->query(QStringLiteral("INSERT INTO tarmelon_essais.t (code) VALUES ('apres')"));
    EXPECT_EQ(r.affectedRows, 1u);
    EXPECT_NE(idConnexion(), avant);
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM tarmelon_essais.t WHERE code='apres'")), 1);
}

TEST_F(DatabaseServiceBd, ConnexionCoupeePendantUneRequete)
{
    // A read is sent again on a new connection; a write is not, and the caller is told.
    for (const bool lecture : {true, false}) {
        const qint64 id = idConnexion();
        const QString sql = lecture ? QStringLiteral("SELECT SLEEP(1) AS s")
                                    : QStringLiteral("INSERT INTO tarmelon_essais.t (code) SELECT 'lent' FROM DUAL WHERE SLEEP(3) = 0");
        auto futur = db->queryAsync(sql);
        // The write sleeps longer, so that a slow machine's polls cannot miss it (bounded
        // generously: the bound only stops a hung test).
        QElapsedTimer attente;
        attente.start();
        while (compter(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1 AND COMMAND <> 'Prepare' AND INFO LIKE '%%SLEEP%%'").arg(id)) == 0
               && attente.elapsed() < 30000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        tuerConnexion(id);
        if (lecture) {
            EXPECT_EQ(futur.result().rows.value(0).texte(QStringLiteral("s")), QStringLiteral("0"));
        } else {
            EXPECT_ANY_THROW(futur.waitForFinished());
            EXPECT_FALSE(db->connecte());
            EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM tarmelon_essais.t WHERE code='lent'")), 0);
        }
    }
    EXPECT_EQ(db->query(QStringLiteral("SELECT 7 AS n")).rows[0].texte(QStringLiteral("n")), QStringLiteral("7"));
}

// A write sent alone (autocommit) and cut while it waits on another connection's lock: its
// answer is lost, and such a statement may have been applied, so the caller hears "outcome
// unknown", not a plain failure. A read cut the same way is sent again.
TEST_F(DatabaseServiceBd, EcritureSeuleCoupeeDansUneAttenteDeVerrouIssueInconnue)
{
    db->query(QStringLiteral("INSERT INTO tarmelon_essais.t (code) VALUES ('verrou')"));
    auto detenteur = ServeurTest::actuel().connexionRoot();
    detenteur->execute(QStringLiteral("START TRANSACTION"));
    detenteur->execute(QStringLiteral("SELECT id FROM tarmelon_essais.t WHERE code = 'verrou' FOR UPDATE"));
    struct Cas {
        const char* nom;
        QString sql;
        bool lecture;
    };
    const Cas cas[] = {
        {"écriture", QStringLiteral("UPDATE tarmelon_essais.t SET texte = 'attente' WHERE code = 'verrou'"), false},
        {"lecture verrouillante", QStringLiteral("SELECT id FROM tarmelon_essais.t WHERE code = 'verrou' FOR UPDATE"), true},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const qint64 id = idConnexion();
        std::optional<ErreurBd> erreur;
        std::thread fil([&] {
            try {
                db->query(c.sql);
            } catch (const ErreurBd& e) {
                erreur = e;
            }
        });
        QElapsedTimer attente;
        attente.start();
        // The statement waits on the row lock (bounded generously: it only stops a hung test).
        while (compter(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1 "
                                      "AND COMMAND <> 'Prepare' AND INFO LIKE '%%verrou%%'").arg(id)) == 0
               && attente.elapsed() < 30000)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (c.lecture) {
            // The read is sent again on a new connection, where it waits on the same lock:
            // the holder lets go, and the read answers.
            tuerConnexion(id);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            detenteur->execute(QStringLiteral("ROLLBACK"));
            fil.join();
            EXPECT_FALSE(erreur.has_value()) << (erreur ? erreur->message().toStdString() : std::string());
            continue;
        }
        tuerConnexion(id);
        fil.join();
        ASSERT_TRUE(erreur.has_value()) << "écriture coupée annoncée réussie";
        EXPECT_EQ(erreur->nature(), ErreurBd::Nature::IssueInconnue);
        EXPECT_TRUE(erreur->issueInconnue());
        EXPECT_TRUE(erreur->connexionPerdue());
        EXPECT_EQ(erreur->message(), ErreurBd::messageIssueInconnue());
    }
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM tarmelon_essais.t WHERE texte = 'attente'")), 0);
    EXPECT_EQ(db->query(QStringLiteral("SELECT 7 AS n")).rows[0].texte(QStringLiteral("n")), QStringLiteral("7"));
}

// Prepared statements are kept per connection: the same text is prepared once, the kept
// ones stay within the bound, and one that failed is prepared again the next time.
TEST(ConnexionMariaDbBd, InstructionsPrepareesGardees)
{
    auto c = ConnexionMariaDb::ouvrir(ServeurTest::actuel().parametres());
    const QString compteur = QStringLiteral("SELECT VARIABLE_VALUE AS v FROM information_schema.SESSION_STATUS "
                                            "WHERE VARIABLE_NAME = 'COM_STMT_PREPARE'");
    auto preparees = [&] { return c->execute(compteur).rows.value(0).texte(QStringLiteral("v")).toLongLong(); };
    const QString somme = QStringLiteral("SELECT :a + :b AS s");

    preparees(); // the counter's own statement is kept from now on
    const qint64 avant = preparees();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c->execute(somme, {{QStringLiteral("a"), i}, {QStringLiteral("b"), 10}}).rows[0].texte(QStringLiteral("s")),
                  QString::number(i + 10));
    EXPECT_EQ(preparees() - avant, 1);

    // More distinct texts than the bound: the oldest are let go, every answer stays right.
    for (int i = 0; i < int(ConnexionMariaDb::tailleCache) + 10; ++i)
        EXPECT_EQ(c->execute(QStringLiteral("SELECT %1 AS n").arg(i)).rows[0].texte(QStringLiteral("n")), QString::number(i));
    EXPECT_EQ(c->instructionsGardees(), ConnexionMariaDb::tailleCache);
    EXPECT_EQ(c->execute(somme, {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 1}}).rows[0].texte(QStringLiteral("s")),
              QStringLiteral("2"));

    // A statement refused by the server runs again normally afterwards.
    const QString division = QStringLiteral("SELECT CAST(:x AS UNSIGNED) - 5 AS d");
    EXPECT_THROW(c->execute(division, {{QStringLiteral("x"), 1}}), ErreurBd); // BIGINT UNSIGNED out of range
    EXPECT_EQ(c->execute(division, {{QStringLiteral("x"), 7}}).rows[0].texte(QStringLiteral("d")), QStringLiteral("2"));
    // Statements that the server cannot prepare still run.
    EXPECT_NO_THROW(c->execute(QStringLiteral("SET @essai_cache = 1")));
}

TEST_F(DatabaseServiceBd, ConfigurerHoteRetireLesBlancs)
{
    db->configurerHote(QStringLiteral("  127.0.0.1 \t"));
    EXPECT_EQ(db->hote(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Preferences::texte(QStringLiteral("server_host")), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(db->connecte());
}

// An address that cannot be stored is not adopted: the dialog gets the error, and the
// address in use stays the stored one.
TEST_F(DatabaseServiceBd, AdresseNonEnregistreeRefuseeEtAnciennesGardee)
{
    db->configurerHote(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(QFile::remove(Preferences::fichier()));
    ASSERT_TRUE(QDir().mkpath(Preferences::fichier())); // a folder where the file should be
    try {
        db->configurerHote(QStringLiteral("127.0.0.2"));
        ADD_FAILURE() << "adresse annoncée enregistrée";
    } catch (const Erreur& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("L'adresse du serveur n'a pas pu être enregistrée")))
            << e.message().toStdString();
    }
    EXPECT_EQ(db->hote(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Preferences::texte(QStringLiteral("server_host"), QStringLiteral("127.0.0.1")), db->hote());
    EXPECT_TRUE(db->connecte());
    EXPECT_EQ(db->query(QStringLiteral("SELECT 1 AS n")).rows[0].texte(QStringLiteral("n")), QStringLiteral("1"));
}

// A statement held by another connection's lock ends on the server before the wait for its
// answer runs out: a clean error, and the connection (without locks left) goes on.
TEST_F(DatabaseServiceBd, AttenteDeVerrouTermineeParLeServeur)
{
    EXPECT_EQ(db->query(QStringLiteral("SELECT @@SESSION.innodb_lock_wait_timeout AS t")).rows[0].texte(QStringLiteral("t")),
              QStringLiteral("8"));

    class DelaiCourt : public DatabaseServiceTest {
    protected:
        ParametresConnexion parametresConnexion() const override
        {
            ParametresConnexion p = DatabaseServiceTest::parametresConnexion();
            p.delaiRequeteSecondes = 3;
            return p;
        }
    } court;
    court.init(ServeurTest::actuel().motDePasseUtilisateur);
    ASSERT_TRUE(court.connecte());
    court.query(QStringLiteral("INSERT INTO tarmelon_essais.t (code) VALUES ('verrou')"));
    const qint64 connexion = court.query(QStringLiteral("SELECT CONNECTION_ID() AS id")).rows[0].texte("id").toLongLong();

    auto detenteur = ServeurTest::actuel().connexionRoot();
    detenteur->execute(QStringLiteral("START TRANSACTION"));
    detenteur->execute(QStringLiteral("SELECT id FROM tarmelon_essais.t WHERE code = 'verrou' FOR UPDATE"));
    // The error tells which limit ended the wait: the server's is a clean 1205, this side's
    // own (3 s) a lost connection.
    try {
        court.transaction([](ConnexionSql& c) {
            c.execute(QStringLiteral("UPDATE tarmelon_essais.t SET texte = 'b' WHERE code = 'verrou'"));
        });
        ADD_FAILURE() << "écriture passée sous le verrou d'un autre";
    } catch (const ErreurBd& e) {
        EXPECT_EQ(e.nature(), ErreurBd::Nature::Serveur);
        EXPECT_EQ(e.code(), 1205u); // lock wait timeout
    }
    EXPECT_TRUE(court.connecte());
    detenteur->execute(QStringLiteral("ROLLBACK"));
    // Same connection, and its own transaction holds nothing: the next write goes through.
    court.transaction([](ConnexionSql& c) {
        c.execute(QStringLiteral("UPDATE tarmelon_essais.t SET texte = 'c' WHERE code = 'verrou'"));
    });
    EXPECT_EQ(court.query(QStringLiteral("SELECT CONNECTION_ID() AS id")).rows[0].texte("id").toLongLong(), connexion);
    EXPECT_EQ(compter(QStringLiteral("SELECT COUNT(*) FROM tarmelon_essais.t WHERE texte = 'c'")), 1);
}

TEST_F(DatabaseServiceBd, MotDePasseVideGardeLePrecedent)
{
    db->configurerHote(QStringLiteral("127.0.0.1"));
    db->init(QString());
    EXPECT_TRUE(db->connecte());
    EXPECT_FALSE(db->identifiantsManquants());
}

class DatabaseServiceEchecs : public ::testing::Test {
protected:
    RacineTest racine;
};

TEST_F(DatabaseServiceEchecs, CompteRefuseSansMinuterie)
{
    DatabaseServiceTest db;
    db.init(QStringLiteral("mauvais-mot-de-passe"));
    EXPECT_FALSE(db.connecte());
    EXPECT_EQ(db.echec(), DbEchecType::identifiantsRefuses);
    EXPECT_FALSE(db.minuterieReconnexionActive());
    EXPECT_EQ(texteDbEchecType(db.echec()), QStringLiteral("DbEchecType.identifiantsRefuses"));
}

TEST_F(DatabaseServiceEchecs, PortFermeServeurInjoignable)
{
    QTcpServer reserve; // a port that nobody listens on once closed
    ASSERT_TRUE(reserve.listen(QHostAddress::LocalHost));
    const quint16 port = reserve.serverPort();
    reserve.close();
    qputenv("TARMELON_BD_PORT", QByteArray::number(port));

    DatabaseServiceTest db;
    db.init(ServeurTest::actuel().motDePasseUtilisateur);
    EXPECT_FALSE(db.connecte());
    EXPECT_EQ(db.echec(), DbEchecType::serveurInjoignable);
    EXPECT_TRUE(db.minuterieReconnexionActive());
    try {
        db.query(QStringLiteral("SELECT 1"));
        FAIL() << "requête acceptée sans serveur";
    } catch (const ErreurBd& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Base de données inaccessible (127.0.0.1)"));
    }
}

TEST_F(DatabaseServiceEchecs, SansMotDePasseAucuneConnexionTentee)
{
    DatabaseServiceTest db;
    db.init(QString());
    EXPECT_TRUE(db.identifiantsManquants());
    EXPECT_FALSE(db.connecte());
    EXPECT_EQ(db.echec(), DbEchecType::aucun);
    EXPECT_FALSE(db.minuterieReconnexionActive());
    EXPECT_THROW(db.query(QStringLiteral("SELECT 1")), ErreurBd);
}

TEST_F(DatabaseServiceEchecs, ConnexionMuetteAbandonneeApresCinqSecondes)
{
    // The limit is the one the program's connections use, 5 s, and the message names it.
    struct Service : DatabaseServiceTest {
        using DatabaseServiceTest::parametresConnexion;
    };
    EXPECT_EQ(Service().parametresConnexion().delaiConnexionSecondes, 5);
    EXPECT_EQ(ParametresConnexion().delaiConnexionSecondes, 5);

    // A peer that accepts the TCP connection and never speaks.
    QTcpServer muet;
    ASSERT_TRUE(muet.listen(QHostAddress::LocalHost));
    ParametresConnexion p = ServeurTest::actuel().parametres();
    p.port = muet.serverPort();
    QElapsedTimer chrono;
    chrono.start();
    auto tentative = QtConcurrent::run([p]() -> QString {
        try {
            ConnexionMariaDb::ouvrir(p);
        } catch (const ErreurBd& e) {
            return e.message();
        }
        return QString();
    });
    while (!tentative.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(tentative.result().contains(QStringLiteral("délai de 5 s dépassé"))) << tentative.result().toStdString();
    // Not before the limit; after it, only a wait without a limit is caught here (30 s is the
    // identity check's own fallback): a busy machine may end the 5 s late.
    EXPECT_GE(chrono.elapsed(), 4900);
    EXPECT_LT(chrono.elapsed(), 20'000);
}

// The identity check and the login share one limit: a server slow to show its identity
// leaves the login only what remains.
TEST_F(DatabaseServiceEchecs, UneSeuleLimitePourTouteLaConnexion)
{
    ProxyTcp lent(static_cast<unsigned short>(ServeurTest::actuel().port));
    lent.prevoir(ProxyTcp::Accueil::relayer, 7000);      // the identity check: answered after 7 s
    lent.definirAccueil(ProxyTcp::Accueil::retenir);    // the login: no answer
    ParametresConnexion p = ServeurTest::actuel().parametres();
    ASSERT_FALSE(p.fichierAutorite.isEmpty());
    p.delaiConnexionSecondes = 8;
    p.port = lent.port();
    QElapsedTimer chrono;
    chrono.start();
    EXPECT_THROW(ConnexionMariaDb::ouvrir(p), ErreurBd);
    EXPECT_GT(chrono.elapsed(), 6900);
    // The shared limit ends at 8 s. A login given a limit of its own would wait its whole 8 s
    // after the 7 s of the identity check: never less than 15 s, however busy the machine,
    // which may only make the shared limit end late (7 s of room).
    EXPECT_LT(chrono.elapsed(), 15000);
}

// A server that asks for the password in the clear gets nothing readable.
TEST_F(DatabaseServiceEchecs, MotDePasseJamaisEnvoyeEnClair)
{
    MysqlClairFactice pair; // any certificate: no shop authority here
    ASSERT_TRUE(pair.pret());

    ParametresConnexion p = ServeurTest::actuel().parametres();
    p.fichierAutorite.clear();
    p.port = pair.port();
    p.motDePasse = QStringLiteral("secret-de-la-boutique");
    EXPECT_THROW(ConnexionMariaDb::ouvrir(p), ErreurBd);
    pair.attendre();
    EXPECT_TRUE(pair.recu().contains("tarmelon_user")) << "le pair n'a pas reçu la demande de connexion";
    EXPECT_FALSE(pair.recu().contains("secret-de-la-boutique")) << "mot de passe envoyé en clair";
}

TEST_F(DatabaseServiceEchecs, CertificatDuServeurVerifieContreLAutoriteDeLaBoutique)
{
    // Another certificate authority in place of the shop's: the server is not trusted.
    QTemporaryDir dossier;
    const QString autre = dossier.filePath(QStringLiteral("autre-ca.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                   QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=Autre"), QStringLiteral("-keyout"), dossier.filePath(QStringLiteral("cle.pem")),
                   QStringLiteral("-out"), autre});
    ASSERT_TRUE(openssl.waitForFinished(30'000));
    ASSERT_EQ(openssl.exitCode(), 0);

    ParametresConnexion p = ServeurTest::actuel().parametres();
    EXPECT_NO_THROW(ConnexionMariaDb::ouvrir(p));
    p.fichierAutorite = autre;
    EXPECT_THROW(ConnexionMariaDb::ouvrir(p), ErreurBd);
}

TEST(SqlEscape, DoubleAntislashesEtApostrophes)
{
    EXPECT_EQ(sqlEscape(QStringLiteral("a\\b'c")), QStringLiteral("a\\\\b''c"));
    EXPECT_EQ(sqlEscape(QStringLiteral("Bière")), QStringLiteral("Bière"));
    EXPECT_EQ(sqlEscape(QStringLiteral("\\'")), QStringLiteral("\\\\''"));
}

} // namespace
