#include "support/base_test.h"
#include "support/proxy_tcp.h"

#include "core/sql/identite_serveur.h"
#include "core/utils/preferences.h"
#include "services/database_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <mysql.h>

#include <atomic>
#include <functional>

namespace {

// A data connection whose server search probes the given loopback addresses instead of
// the PC's networks, and counts its searches.
class BaseSondee : public DatabaseService {
public:
    explicit BaseSondee(QStringList candidats) : candidats_(std::move(candidats)) {}
    std::atomic<int> sondages = 0;
    using DatabaseService::definirIntervalleReconnexion;

protected:
    QStringList _adressesReseauLocal() const override
    {
        ++const_cast<std::atomic<int>&>(sondages);
        return candidats_;
    }

private:
    QStringList candidats_;
};

bool attendre(const std::function<bool()>& condition, int ms = 15'000)
{
    QElapsedTimer chrono;
    chrono.start();
    while (!condition() && chrono.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

class ReconnexionBd : public ::testing::Test {
protected:
    void SetUp() override { serveur = &ServeurTest::actuel(); }
    const ServeurTest* serveur = nullptr;
    RacineTest racine;
};

// The server's identity is its certificate's chain and name, not the address it is reached at.
TEST_F(ReconnexionBd, IdentiteDuServeurParSonNomEtSonAutorite)
{
    ProxyTcp ailleurs(static_cast<unsigned short>(serveur->port), "127.0.0.2");
    const QByteArray empreinte = verifierIdentiteServeur(QStringLiteral("127.0.0.2"), ailleurs.port(), serveur->autorite,
                                                         QStringLiteral("serveur.tarmelon"), 5);
    EXPECT_EQ(empreinte.size(), 40);
    try {
        verifierIdentiteServeur(QStringLiteral("127.0.0.1"), serveur->port, serveur->autorite,
                                QStringLiteral("autre.serveur"), 5);
        ADD_FAILURE() << "nom d'un autre serveur accepté";
    } catch (const ErreurBd& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Certificat du serveur refusé"))) << e.message().toStdString();
    }
    // A self-signed authority that did not sign the server's certificate.
    QTemporaryDir dossier;
    const QString autre = dossier.filePath(QStringLiteral("autre.pem"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("openssl"),
                                {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Autre",
                                 "-keyout", dossier.filePath(QStringLiteral("cle.pem")), "-out", autre}),
              0);
    EXPECT_THROW(verifierIdentiteServeur(QStringLiteral("127.0.0.1"), serveur->port, autre,
                                         QStringLiteral("serveur.tarmelon"), 5),
                 ErreurBd);

    // The connector pins the certificate it is given: another fingerprint is refused.
    for (const QByteArray& fp : {empreinte, QByteArray(40, '0')}) {
        MYSQL* m = mysql_init(nullptr);
        const my_bool oui = 1;
        mysql_optionsv(m, MYSQL_OPT_SSL_ENFORCE, &oui);
        mysql_optionsv(m, MARIADB_OPT_TLS_PEER_FP, fp.constData());
        const bool ouverte = mysql_real_connect(m, "127.0.0.1", "tarmelon_user",
                                                serveur->motDePasseUtilisateur.toUtf8().constData(), "tarmelon",
                                                serveur->port, nullptr, 0) != nullptr;
        mysql_close(m);
        EXPECT_EQ(ouverte, fp == empreinte);
    }
}

TEST_F(ReconnexionBd, ServeurRetrouveSurUneAutreAdresse)
{
    // The server "moved" to 127.0.0.2 (its certificate does not list that address); the
    // saved address 127.0.0.5 answers no more; 127.0.0.3 has nothing.
    ProxyTcp ailleurs(static_cast<unsigned short>(serveur->port), "127.0.0.2",
                      static_cast<unsigned short>(serveur->port));
    Preferences::ecrire(QStringLiteral("server_host"), QStringLiteral("127.0.0.5"));
    BaseSondee db({QStringLiteral("127.0.0.3"), QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.5")});
    db.init(serveur->motDePasseUtilisateur);
    ASSERT_FALSE(db.connecte());
    EXPECT_EQ(db.echec(), DbEchecType::serveurInjoignable);

    EXPECT_FALSE(db.reessayer(false)); // a retry without search stays where it is
    EXPECT_EQ(db.sondages.load(), 0);

    EXPECT_EQ(db.adressesAvecPortOuvert(), QStringList{QStringLiteral("127.0.0.2")});
    EXPECT_TRUE(db.testerConnexion(QStringLiteral("127.0.0.3")).has_value());
    EXPECT_EQ(db.testerConnexion(QStringLiteral(" 127.0.0.2 ")), std::nullopt);

    EXPECT_TRUE(db.reessayer(true));
    EXPECT_TRUE(db.connecte());
    EXPECT_EQ(db.hote(), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(Preferences::texte(QStringLiteral("server_host")), QStringLiteral("127.0.0.2"));
    EXPECT_FALSE(db.rechercheEnCours());
    EXPECT_FALSE(db.reconnexionEnCours());
    EXPECT_EQ(db.query(QStringLiteral("SELECT 1 AS n")).rows[0].texte(QStringLiteral("n")), QStringLiteral("1"));

    // The next start uses the address found.
    BaseSondee suivante({});
    suivante.init(serveur->motDePasseUtilisateur);
    EXPECT_TRUE(suivante.connecte());
    EXPECT_EQ(suivante.hote(), QStringLiteral("127.0.0.2"));
}

TEST_F(ReconnexionBd, UnPosteServeurDeLuiMemeNeCherchePas)
{
    // Nothing listens on this port: the server of 127.0.0.1 is down.
    QTcpServer reserve;
    ASSERT_TRUE(reserve.listen(QHostAddress::LocalHost, 0));
    const quint16 portFerme = reserve.serverPort();
    reserve.close();
    qputenv("TARMELON_BD_PORT", QByteArray::number(portFerme));
    BaseSondee db({QStringLiteral("127.0.0.2")});
    db.init(serveur->motDePasseUtilisateur);
    EXPECT_FALSE(db.connecte());
    EXPECT_FALSE(db.reessayer(true));
    EXPECT_EQ(db.sondages.load(), 0);
    // A refused account is never searched for either.
    qputenv("TARMELON_BD_PORT", QByteArray::number(serveur->port));
    Preferences::ecrire(QStringLiteral("server_host"), QStringLiteral("127.0.0.2"));
    ProxyTcp ailleurs(static_cast<unsigned short>(serveur->port), "127.0.0.2",
                      static_cast<unsigned short>(serveur->port));
    BaseSondee refusee({QStringLiteral("127.0.0.2")});
    refusee.init(QStringLiteral("mauvais mot de passe"));
    EXPECT_EQ(refusee.echec(), DbEchecType::identifiantsRefuses);
    EXPECT_FALSE(refusee.reessayer(true));
    EXPECT_EQ(refusee.sondages.load(), 0);
}

TEST_F(ReconnexionBd, UneRequetePendantUnEssaiLAttend)
{
    // A peer that takes the connection and never speaks: the retry waits its 5 seconds.
    QTcpServer muet;
    ASSERT_TRUE(muet.listen(QHostAddress(QStringLiteral("127.0.0.7")), static_cast<quint16>(serveur->port)));
    Preferences::ecrire(QStringLiteral("server_host"), QStringLiteral("127.0.0.7"));
    BaseSondee db({});
    db.init(QString()); // no password yet: nothing tried
    db.init(serveur->motDePasseUtilisateur);
    ASSERT_FALSE(db.connecte());

    // The connections of that first attempt are set aside: the next one is the try's, made
    // under the service's lock.
    while (muet.waitForNewConnection(0)) {
    }
    while (QTcpSocket* premiere = muet.nextPendingConnection()) delete premiere;
    QElapsedTimer chrono;
    chrono.start();
    auto essai = QtConcurrent::run([&] { return db.reessayer(false); });
    EXPECT_TRUE(attendre([&] { return muet.hasPendingConnections(); })); // the try has its turn
    std::atomic<qint64> finRequete = 0;
    auto requete = QtConcurrent::run([&] {
        try {
            db.query(QStringLiteral("SELECT 1"));
        } catch (const std::exception&) {
        }
        finRequete = chrono.elapsed();
    });
    // A second retry while one runs answers at once.
    EXPECT_FALSE(db.reessayer(true));
    essai.waitForFinished();
    const qint64 finEssai = chrono.elapsed();
    requete.waitForFinished();
    EXPECT_GE(finRequete.load(), finEssai - 50);
    EXPECT_GE(finEssai, 4000);
}

// Against a server of its own, stopped and started again.
class ServeurArreteBd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dossier = new QTemporaryDir();
        racineServeur = dossier->filePath(QStringLiteral("bd"));
        ASSERT_TRUE(script(QStringLiteral("demarrer"), {"--port", "auto", "--neuf"}));
    }
    static void TearDownTestSuite()
    {
        script(QStringLiteral("supprimer"));
        delete dossier;
    }
    static bool script(const QString& action, const QStringList& options = {})
    {
        QProcess p;
        p.start(QStringLiteral("bash"), QStringList{QStringLiteral(TARMELON_SOURCES "/scripts/serveur_bd.sh"), action,
                                                    QStringLiteral("--racine"), racineServeur} + options);
        return p.waitForFinished(180'000) && p.exitCode() == 0;
    }
    static QString lire(const QString& chemin)
    {
        QFile f(racineServeur + chemin);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }

    static inline QTemporaryDir* dossier = nullptr;
    static inline QString racineServeur;
};

TEST_F(ServeurArreteBd, PerteReessaisEtRetour)
{
    QTemporaryDir racinePc;
    QDir().mkpath(racinePc.filePath(QStringLiteral("mysql/ssl")));
    QFile::copy(racineServeur + QStringLiteral("/mysql/ssl/ca.pem"), racinePc.filePath(QStringLiteral("mysql/ssl/ca.pem")));
    qputenv("TARMELON_RACINE", racinePc.path().toUtf8());
    qputenv("TARMELON_BD_PORT", lire(QStringLiteral("/mysql/port")).toUtf8());
    const QString motDePasse = QJsonDocument::fromJson(lire(QStringLiteral("/config/db_creds.json")).toUtf8())
                                   .object().value(QStringLiteral("user_pwd")).toString();

    BaseSondee db({QStringLiteral("127.0.0.2")});
    db.definirIntervalleReconnexion(300);
    db.init(motDePasse);
    ASSERT_TRUE(db.connecte());

    ASSERT_TRUE(script(QStringLiteral("arreter")));
    EXPECT_THROW(db.query(QStringLiteral("SELECT 1")), ErreurBd); // the loss is noticed
    EXPECT_FALSE(db.connecte());
    EXPECT_TRUE(attendre([&] { return db.minuterieReconnexionActive(); }));
    // Answered without waiting for the server, which stays stopped until the test starts it
    // again: only such a wait would reach the bound.
    QElapsedTimer chrono;
    chrono.start();
    try {
        db.query(QStringLiteral("SELECT 1"));
        ADD_FAILURE() << "requête servie sans serveur";
    } catch (const ErreurBd& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Base de données inaccessible (127.0.0.1)"));
    }
    EXPECT_LT(chrono.elapsed(), 20'000);

    // The timer keeps trying; a station that is its own server never searches.
    EXPECT_TRUE(attendre([&] { return db.nombreTicksReconnexion() >= 3; }));
    EXPECT_FALSE(db.connecte());
    EXPECT_EQ(db.sondages.load(), 0);

    ASSERT_TRUE(script(QStringLiteral("demarrer")));
    EXPECT_TRUE(attendre([&] { return db.connecte(); }));
    EXPECT_TRUE(attendre([&] { return !db.minuterieReconnexionActive(); }));
    EXPECT_EQ(db.nombreTicksReconnexion(), 0);
    EXPECT_EQ(db.query(QStringLiteral("SELECT 2 AS n")).rows[0].texte(QStringLiteral("n")), QStringLiteral("2"));
}

// A connection of its own for long work, outside the lock and the service's state.
TEST_F(ReconnexionBd, ConnexionDediee)
{
    DatabaseServiceTest sans;
    EXPECT_THROW(sans.nouvelleConnexionDediee(), Erreur);
    DatabaseServiceTest db;
    db.init(serveur->motDePasseUtilisateur);
    ASSERT_TRUE(db.connecte());
    std::unique_ptr<ConnexionSql> dediee = db.nouvelleConnexionDediee();
    dediee->execute(QStringLiteral("START TRANSACTION"));
    dediee->execute(QStringLiteral("SELECT 1"));
    // The shared connection is not held by the dedicated one's transaction.
    EXPECT_EQ(db.query(QStringLiteral("SELECT 3 AS n")).rows[0].texte(QStringLiteral("n")), QStringLiteral("3"));
    dediee->execute(QStringLiteral("COMMIT"));
    dediee->close();
    EXPECT_TRUE(db.connecte());
}

} // namespace
