#include "support/base_test.h"
#include "support/proxy_tcp.h"

#include "core/sql/identite_serveur.h"
#include "core/sql/serveurs_connus.h"
#include "core/utils/preferences.h"
#include "services/base/database_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <mysql.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <functional>
#include <future>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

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

// A server on 127.0.0.1 that greets like MariaDB 10.11 without offering TLS, and keeps
// every byte it is sent until the client hangs up (or 10 s).
class ServeurSansTls {
public:
    ServeurSansTls()
    {
        std::promise<quint16> port;
        std::future<quint16> pret = port.get_future();
        fil_ = std::thread([this, p = std::move(port)]() mutable {
            QTcpServer serveur;
            serveur.listen(QHostAddress::LocalHost, 0);
            p.set_value(serveur.serverPort());
            if (!serveur.waitForNewConnection(10'000)) return;
            QTcpSocket* client = serveur.nextPendingConnection();
            client->write(accueil());
            client->flush();
            QElapsedTimer chrono;
            chrono.start();
            while (client->state() == QAbstractSocket::ConnectedState && chrono.elapsed() < 10'000) {
                client->waitForReadyRead(100);
                const QByteArray lus = client->readAll();
                std::lock_guard garde(verrou_);
                recus_ += lus;
            }
            std::lock_guard garde(verrou_);
            recus_ += client->readAll();
            fini_ = true;
        });
        port_ = pret.get();
    }
    ~ServeurSansTls() { fil_.join(); }
    quint16 port() const { return port_; }
    // Everything the client sent, once it has hung up.
    QByteArray recus()
    {
        for (int i = 0; i < 200; ++i) {
            {
                std::lock_guard garde(verrou_);
                if (fini_) return recus_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::lock_guard garde(verrou_);
        return recus_;
    }

private:
    static QByteArray accueil()
    {
        QByteArray corps;
        corps.append(char(10)).append("5.5.5-10.11.6-MariaDB").append('\0');
        corps.append(QByteArray("\x05\0\0\0", 4));     // connection id
        corps.append("abcdefgh").append('\0');             // nonce, first part
        const quint32 capacites = 0x0000f7ff & ~0x0800u; // everything of the era but TLS
        corps.append(char(capacites & 0xff)).append(char((capacites >> 8) & 0xff));
        corps.append(char(45)).append(QByteArray("\x02\0", 2));
        corps.append(char(0x08 | 0x01)).append(char(0x00)); // plugin auth, secure connection
        corps.append(char(21)).append(QByteArray(10, '\0'));
        corps.append("ijklmnopqrst").append('\0');
        corps.append("mysql_native_password").append('\0');
        QByteArray paquet;
        paquet.append(char(corps.size() & 0xff)).append(char((corps.size() >> 8) & 0xff)).append('\0').append('\0');
        return paquet + corps;
    }

    std::thread fil_;
    quint16 port_ = 0;
    std::mutex verrou_;
    QByteArray recus_;
    bool fini_ = false;
};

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

// No login leaves without TLS, authority or not: a server that does not offer it receives
// nothing at all, and the shop's own server connects either way.
TEST_F(ReconnexionBd, SansTlsAucunIdentifiantNePart)
{
    for (const bool avecAutorite : {true, false}) {
        SCOPED_TRACE(avecAutorite ? "avec l'autorité" : "sans l'autorité");
        ServeurSansTls imposteur;
        ParametresConnexion p = serveur->parametres();
        p.hote = QStringLiteral("127.0.0.1");
        p.port = imposteur.port();
        p.fichierAutorite = avecAutorite ? serveur->autorite : QString();
        try {
            ConnexionMariaDb::ouvrir(p);
            ADD_FAILURE() << "connexion ouverte sans TLS";
        } catch (const ErreurBd& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Le serveur n'accepte pas les connexions chiffrées."));
        }
        EXPECT_EQ(imposteur.recus(), QByteArray()); // not even the request to switch to TLS

        ParametresConnexion vrai = serveur->parametres();
        vrai.fichierAutorite = avecAutorite ? serveur->autorite : QString();
        EXPECT_EQ(ConnexionMariaDb::ouvrir(vrai)->execute(QStringLiteral("SELECT 1 AS n")).rows[0].texte(QStringLiteral("n")),
                  QStringLiteral("1"));
    }
}

// Without the authority, the first login keeps the server's certificate; another one at the
// same address is refused before the login leaves, with the way to accept it.
TEST_F(ReconnexionBd, SansAutoriteLeCertificatDuPremierContactEstRetenu)
{
    QTemporaryDir dossier;
    const QString fichier = dossier.filePath(QStringLiteral("config/serveurs_connus.txt"));
    ParametresConnexion p = serveur->parametres();
    p.fichierAutorite.clear();
    p.fichierServeursConnus = fichier;
    ConnexionMariaDb::ouvrir(p);
    const ServeursConnus connus(fichier);
    const QByteArray empreinte = connus.empreinte(p.hote, p.port);
    EXPECT_EQ(empreinte, verifierIdentiteServeur(p.hote, p.port, QString(), QString(), 5));
    EXPECT_EQ(QFile::permissions(fichier) & 0x0077, QFileDevice::Permissions()); // owner only
    ConnexionMariaDb::ouvrir(p); // the same certificate again

    // The kept certificate is another one: refused, the file says which line to remove.
    QFile f(fichier);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(p.hote.toUtf8() + ' ' + QByteArray::number(p.port) + ' ' + QByteArray(40, 'a') + '\n');
    f.close();
    try {
        ConnexionMariaDb::ouvrir(p);
        ADD_FAILURE() << "autre certificat accepté";
    } catch (const ErreurBd& e) {
        EXPECT_EQ(e.message(), connus.messageCertificatChange(p.hote, p.port));
        EXPECT_TRUE(e.message().contains(fichier));
    }
    // The server search asks for the shop server's certificate at a new address.
    ParametresConnexion ailleurs = serveur->parametres();
    ailleurs.fichierAutorite.clear();
    ailleurs.empreinteExigee = QByteArray(40, 'b');
    EXPECT_THROW(ConnexionMariaDb::ouvrir(ailleurs), ErreurBd);
    ailleurs.empreinteExigee = empreinte;
    EXPECT_NO_THROW(ConnexionMariaDb::ouvrir(ailleurs));
}

// The file of known servers fails closed: what cannot be trusted in it refuses the servers it
// may concern before anything reaches them, in French, naming the file to mend; a link in its
// place is neither followed nor written through.
TEST_F(ReconnexionBd, FichierDesServeursConnusDouteuxRefuseLaConnexion)
{
    // The server as met at another address, through a relay that counts who reaches it: with
    // nothing kept for that address, it would be taken as never met and receive the login.
    ProxyTcp imposteur(static_cast<unsigned short>(serveur->port), "127.0.0.2");
    QTemporaryDir dossier;
    const QByteArray ligne = "127.0.0.2 " + QByteArray::number(imposteur.port());
    const QByteArray empreinte(40, 'a');
    const auto ecrire = [](const QString& chemin, const QByteArray& contenu) {
        QFile f(chemin);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        return f.write(contenu) == contenu.size();
    };
    const QString cible = dossier.filePath(QStringLiteral("cible.txt"));
    const QByteArray contenuCible = "ligne d'un autre fichier\n";
    const auto mode = [](const QString& chemin) {
        struct stat etat {};
        return ::stat(QFile::encodeName(chemin).constData(), &etat) == 0 ? etat.st_mode & 07777 : 0xffffu;
    };
    ASSERT_TRUE(ecrire(cible, contenuCible));
    ASSERT_EQ(::chmod(QFile::encodeName(cible).constData(), 0644), 0);
    const QString fichierPlat = dossier.filePath(QStringLiteral("plat"));
    ASSERT_TRUE(ecrire(fichierPlat, "x"));

    const struct {
        const char* cas;
        std::function<bool(const QString& fichier)> preparer;
        QString attendu; // in the message, besides the file's path
    } cas[] = {
        {"ligne sans empreinte", [&](const QString& f) { return ecrire(f, "autre 3307 " + QByteArray(40, 'b') + "\n" + ligne + "\n"); },
         QStringLiteral("ligne illisible qui peut le concerner (ligne 2)")},
        {"empreinte tronquée", [&](const QString& f) { return ecrire(f, ligne + " abc\n"); }, QStringLiteral("(ligne 1)")},
        {"port illisible", [&](const QString& f) { return ecrire(f, "127.0.0.2:" + QByteArray::number(imposteur.port()) + " " + empreinte + "\n"); },
         QStringLiteral("(ligne 1)")},
        {"deux empreintes", [&](const QString& f) { return ecrire(f, ligne + " " + empreinte + "\n" + ligne + " " + QByteArray(40, 'c') + "\n"); },
         QStringLiteral("plusieurs certificats (lignes 1, 2)")},
        {"dossier", [](const QString& f) { return QDir().mkpath(f); }, QStringLiteral("n'est pas un fichier ordinaire")},
        {"lien", [&](const QString& f) { return QFile::link(cible, f); }, QStringLiteral("n'est pas un fichier ordinaire")},
        {"lien cassé", [&](const QString& f) { return QFile::link(dossier.filePath(QStringLiteral("absent")), f); },
         QStringLiteral("n'est pas un fichier ordinaire")},
        {"trop grand", [&](const QString& f) { return ecrire(f, QByteArray(2 * 1024 * 1024, '\n')); }, QStringLiteral("(plus de 1 Mio)")},
    };
    int n = 0;
    const auto essayer = [&](const char* nom, const QString& fichier, const QString& attendu) {
        SCOPED_TRACE(nom);
        ParametresConnexion p = serveur->parametres();
        p.hote = QStringLiteral("127.0.0.2");
        p.port = imposteur.port();
        p.fichierAutorite.clear();
        p.fichierServeursConnus = fichier;
        try {
            ConnexionMariaDb::ouvrir(p);
            ADD_FAILURE() << "connexion ouverte";
        } catch (const ErreurBd& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Connexion au serveur 127.0.0.2:%1 refusée : ").arg(p.port)))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(fichier)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(attendu)) << e.message().toStdString();
        }
        EXPECT_EQ(imposteur.connexions(), 0);
    };
    for (const auto& un : cas) {
        const QString config = dossier.filePath(QStringLiteral("%1/config").arg(++n));
        ASSERT_TRUE(QDir().mkpath(config));
        const QString fichier = config + QStringLiteral("/serveurs_connus.txt");
        ASSERT_TRUE(un.preparer(fichier)) << un.cas;
        essayer(un.cas, fichier, un.attendu);
    }
    // The link's target was neither written nor given other rights.
    QFile f(cible);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), contenuCible);
    EXPECT_EQ(mode(cible), 0644u);

    // A file that cannot be opened: a folder of its path is a file; and, where rights are
    // enforced (not for root, whom they do not stop), a file its user may not read.
    essayer("chemin impossible", fichierPlat + QStringLiteral("/serveurs_connus.txt"),
            QStringLiteral("ne peut pas être lu (un élément de son chemin n'est pas un dossier)"));
    if (::geteuid() != 0) {
        const QString ferme = dossier.filePath(QStringLiteral("ferme.txt"));
        ASSERT_TRUE(ecrire(ferme, ligne + " " + empreinte + "\n"));
        ASSERT_TRUE(QFile::setPermissions(ferme, QFileDevice::Permissions()));
        essayer("illisible", ferme, QStringLiteral("ne peut pas être lu (accès refusé)"));
    }

    // A line unreadable but naming another server by host and port concerns that one only:
    // this one is met, and kept in a file written anew, this user's alone.
    const QString config = dossier.filePath(QStringLiteral("bon/config"));
    ASSERT_TRUE(QDir().mkpath(config));
    const QString fichier = config + QStringLiteral("/serveurs_connus.txt");
    ASSERT_TRUE(ecrire(fichier, "autre.serveur 3307\n"));
    ASSERT_EQ(::chmod(QFile::encodeName(fichier).constData(), 0640), 0);
    ParametresConnexion p = serveur->parametres();
    p.hote = QStringLiteral("127.0.0.2");
    p.port = imposteur.port();
    p.fichierAutorite.clear();
    p.fichierServeursConnus = fichier;
    EXPECT_NO_THROW(ConnexionMariaDb::ouvrir(p));
    QFile retenu(fichier);
    ASSERT_TRUE(retenu.open(QIODevice::ReadOnly));
    const QList<QByteArray> lignes = retenu.readAll().split('\n');
    ASSERT_EQ(lignes.size(), 3);
    EXPECT_EQ(lignes[0], QByteArray("autre.serveur 3307"));
    EXPECT_TRUE(lignes[1].startsWith(ligne + ' ')) << lignes[1].toStdString();
    EXPECT_EQ(mode(fichier), 0600u);
    EXPECT_EQ(mode(config), 0700u);
    EXPECT_EQ(QDir(config).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("serveurs_connus.txt")});
}

// A deadline shared by the connection and its statements ("Tester"): a server that stops
// answering after the login holds the statement until the deadline, not the connection's
// own limit.
TEST_F(ReconnexionBd, LaLimiteDAttenteVautPourLesRequetes)
{
    ProxyTcp relais(static_cast<unsigned short>(serveur->port));
    ParametresConnexion p = serveur->parametres();
    p.port = relais.port();
    p.delaiRequeteSecondes = 60;
    const std::unique_ptr<ConnexionMariaDb> connexion = ConnexionMariaDb::ouvrir(p);
    EXPECT_THROW(connexion->limiterAttente(QDeadlineTimer(0)), ErreurBd); // already passed
    relais.taire();
    QElapsedTimer chrono;
    chrono.start();
    connexion->limiterAttente(QDeadlineTimer(1000));
    EXPECT_THROW(connexion->execute(QStringLiteral("SELECT 1")), ErreurBd);
    // Only the connection's own 60 s is caught: a busy machine may end the 1 s late.
    EXPECT_LT(chrono.elapsed(), 30'000);
    relais.taire(false);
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
        ASSERT_TRUE(script(QStringLiteral("demarrer"), {"--port", "auto", "--neuf"})) << sortie.toStdString();
    }
    static void TearDownTestSuite()
    {
        script(QStringLiteral("supprimer"));
        delete dossier;
    }
    // Runs the script; what it wrote (both outputs) is kept in `sortie`.
    static bool script(const QString& action, const QStringList& options = {})
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("bash"), QStringList{QStringLiteral(TARMELON_SOURCES "/scripts/serveur_bd.sh"), action,
                                                    QStringLiteral("--racine"), racineServeur} + options);
        const bool fini = p.waitForFinished(180'000);
        sortie = QString::fromUtf8(p.readAll());
        // How it ended, after what it said, for a failure's message.
        sortie += !fini ? QStringLiteral("\n[%1 : pas fini après 180 s]").arg(action)
                  : p.exitStatus() != QProcess::NormalExit ? QStringLiteral("\n[%1 : arrêté par un signal]").arg(action)
                                                            : QStringLiteral("\n[%1 : code %2]").arg(action).arg(p.exitCode());
        return fini && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    static bool redemarrer() { return script(QStringLiteral("arreter")) && script(QStringLiteral("demarrer")); }
    static QString lire(const QString& chemin)
    {
        QFile f(racineServeur + chemin);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }
    // root over TCP with its password, as the program's restores log in, on `tarmelon`.
    static std::unique_ptr<ConnexionMariaDb> root()
    {
        ParametresConnexion p;
        p.port = lire(QStringLiteral("/mysql/port")).toUInt();
        p.utilisateur = QStringLiteral("root");
        p.motDePasse = QJsonDocument::fromJson(lire(QStringLiteral("/config/db_creds.json")).toUtf8())
                           .object().value(QStringLiteral("root_pwd")).toString();
        p.fichierAutorite = racineServeur + QStringLiteral("/mysql/ssl/ca.pem");
        return ConnexionMariaDb::ouvrir(p);
    }
    // The stations' account, with the password the installation left for the program.
    static std::unique_ptr<ConnexionMariaDb> poste()
    {
        ParametresConnexion p;
        p.port = lire(QStringLiteral("/mysql/port")).toUInt();
        p.motDePasse = QJsonDocument::fromJson(lire(QStringLiteral("/config/db_creds.json")).toUtf8())
                           .object().value(QStringLiteral("user_pwd")).toString();
        p.fichierAutorite = racineServeur + QStringLiteral("/mysql/ssl/ca.pem");
        return ConnexionMariaDb::ouvrir(p);
    }
    // The ends of the server's logs, for a start that failed.
    static QString journauxServeur()
    {
        QString texte;
        for (const QString& nom : {QStringLiteral("erreurs.log"), QStringLiteral("demarrage.log")}) {
            const QStringList lignes = lire(QStringLiteral("/mysql/log/") + nom).split(QLatin1Char('\n'));
            texte += QStringLiteral("\n--- %1 :\n").arg(nom) + lignes.mid(std::max<qsizetype>(0, lignes.size() - 30)).join(QLatin1Char('\n'));
        }
        return texte;
    }
    static QString valeur(ConnexionSql& c, const QString& sql)
    {
        return c.execute(sql).rows.value(0).texte(QStringLiteral("v"));
    }

    static inline QTemporaryDir* dossier = nullptr;
    static inline QString racineServeur;
    static inline QString sortie;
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

// A server killed outright (a power cut, the kill of a crash) starts again at once, even while
// its process waits to be reaped; the status says it stopped meanwhile.
TEST_F(ServeurArreteBd, RedemarreApresUnArretBrutal)
{
    QFile fichierPid(racineServeur + QStringLiteral("/mysql/run/mysqld.pid"));
    ASSERT_TRUE(fichierPid.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(QString::fromUtf8(fichierPid.readAll()).trimmed().toInt());
    fichierPid.close();
    ASSERT_GT(pid, 0);
    // The process's start time: once reaped, its number may be given to another process.
    const auto debutProcessus = [&] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) return QByteArray();
        const QByteArray texte = stat.readAll();
        return texte.mid(texte.lastIndexOf(')') + 2).split(' ').value(19);
    };
    const QByteArray debut = debutProcessus();
    ASSERT_FALSE(debut.isEmpty());
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    // Its threads end quickly; being reaped may take seconds where nothing reaps orphans at once.
    // Ended: reaped, or every thread left is a zombie (the last one may still be exiting a moment
    // after the others are gone).
    EXPECT_TRUE(attendre([&] {
        if (debutProcessus() != debut) return true;
        const QDir taches(QStringLiteral("/proc/%1/task").arg(pid));
        for (const QString& tache : taches.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(taches.filePath(tache) + QStringLiteral("/stat"));
            if (!stat.open(QIODevice::ReadOnly)) continue;
            const QByteArray texte = stat.readAll();
            if (texte.mid(texte.lastIndexOf(')') + 2, 1) != "Z") return false;
        }
        return true;
    }));
    EXPECT_FALSE(script(QStringLiteral("etat"))) << sortie.toStdString();
    ASSERT_TRUE(script(QStringLiteral("demarrer"))) << sortie.toStdString() << journauxServeur().toStdString();
    ASSERT_TRUE(fichierPid.open(QIODevice::ReadOnly));
    EXPECT_NE(pid_t(QString::fromUtf8(fichierPid.readAll()).trimmed().toInt()), pid);
    EXPECT_TRUE(script(QStringLiteral("etat"))) << sortie.toStdString();
}

// The server reads and writes files in its own folder only, whoever asks, root included. An
// installation from before that folder gets it at its next start.
TEST_F(ServeurArreteBd, FichiersDansLeDossierDuServeurSeulement)
{
    const QString fichiers = racineServeur + QStringLiteral("/mysql/fichiers");
    ASSERT_TRUE(script(QStringLiteral("arreter")));
    ASSERT_TRUE(QDir(fichiers).removeRecursively());
    ASSERT_TRUE(script(QStringLiteral("demarrer"))) << sortie.toStdString();
    EXPECT_EQ(QFile::permissions(fichiers), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);

    auto c = root();
    EXPECT_EQ(QDir::cleanPath(valeur(*c, QStringLiteral("SELECT @@GLOBAL.secure_file_priv AS v"))),
              QFileInfo(fichiers).canonicalFilePath());
    const QString dehors = dossier->filePath(QStringLiteral("dehors.txt"));
    try {
        c->execute(QStringLiteral("SELECT 1 INTO OUTFILE '%1'").arg(dehors));
        ADD_FAILURE() << "fichier écrit hors du dossier du serveur";
    } catch (const ErreurBd& e) {
        EXPECT_EQ(e.code(), 1290u) << e.message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(dehors));
    // The same statement into the folder goes through: root keeps its right on files.
    c->execute(QStringLiteral("SELECT 1 INTO OUTFILE '%1/dedans.txt'").arg(fichiers));
    EXPECT_TRUE(QFile::exists(fichiers + QStringLiteral("/dedans.txt")));
    EXPECT_EQ(valeur(*c, QStringLiteral("SELECT @@GLOBAL.userstat AS v")), QStringLiteral("1"));
}

// A database holding code of its own (a restored file may have put it there) stops the start
// before its version is read, naming what it found; nothing of it runs as the administrator.
TEST_F(ServeurArreteBd, VersionNonLueDansUneBaseQuiContientDuCode)
{
    struct Cas {
        const char* nom;
        QStringList preparation, retour;
        QStringList trouves;
    };
    const std::vector<Cas> cas = {
        {"db_version remplacée par une vue qui appelle une fonction",
         {"CREATE TABLE temoin (n INT)",
          "CREATE FUNCTION marquer() RETURNS INT SQL SECURITY INVOKER BEGIN INSERT INTO temoin VALUES (1); RETURN 1; END",
          "RENAME TABLE db_version TO db_version_vraie",
          "CREATE SQL SECURITY INVOKER VIEW db_version AS SELECT marquer() AS version"},
         {"DROP VIEW db_version", "RENAME TABLE db_version_vraie TO db_version", "DROP FUNCTION marquer",
          "DROP TABLE temoin"},
         {"la vue db_version", "la fonction marquer"}},
        {"une procédure, db_version intacte",
         {"CREATE PROCEDURE p() SELECT 1"},
         {"DROP PROCEDURE p"},
         {"la procédure p"}},
    };
    auto c = root();
    for (const Cas& k : cas) {
        SCOPED_TRACE(k.nom);
        for (const QString& sql : k.preparation) c->execute(sql);
        c.reset();
        ASSERT_TRUE(script(QStringLiteral("arreter")));
        EXPECT_FALSE(script(QStringLiteral("demarrer")));
        for (const QString& t : k.trouves) EXPECT_TRUE(sortie.contains(t)) << sortie.toStdString();
        EXPECT_TRUE(sortie.contains(QStringLiteral("aucune migration appliquée"))) << sortie.toStdString();
        EXPECT_FALSE(sortie.contains(QStringLiteral("Schéma : migration"))) << sortie.toStdString();
        c = root(); // the server itself is up
        if (k.trouves.contains(QStringLiteral("la fonction marquer"))) {
            EXPECT_EQ(valeur(*c, QStringLiteral("SELECT COUNT(*) AS v FROM temoin")), QStringLiteral("0"));
            // What a plain read would have done.
            c->execute(QStringLiteral("SELECT version FROM db_version"));
            EXPECT_EQ(valeur(*c, QStringLiteral("SELECT COUNT(*) AS v FROM temoin")), QStringLiteral("1"));
        }
        for (const QString& sql : k.retour) c->execute(sql);
    }
    c.reset();
    ASSERT_TRUE(redemarrer()) << sortie.toStdString();
    EXPECT_FALSE(sortie.contains(QStringLiteral("Schéma : migration"))) << sortie.toStdString();
}

// The stations' account writes the shop's tables, locks them and keeps temporary tables of its
// own, but the schema's version is not its to read or write; a start takes back the grant on
// the whole database that an older installation gave, grants a table added since, and reads
// the version past a stray row that such a grant let in (the migrations then drop that row).
TEST_F(ServeurArreteBd, LesPostesNeTouchentPasALaVersion)
{
    const auto refusees = [](ConnexionSql& c) {
        const QStringList sql = {
            QStringLiteral("INSERT INTO db_version VALUES (1)"),
            QStringLiteral("UPDATE db_version SET version = 999"),
            QStringLiteral("DELETE FROM db_version"),
            QStringLiteral("SELECT COUNT(*) FROM db_version"),
        };
        QStringList acceptees;
        for (const QString& s : sql) {
            try {
                c.execute(s);
                acceptees << s;
            } catch (const ErreurBd& e) {
                EXPECT_EQ(e.code(), 1142) << s.toStdString();
            }
        }
        return acceptees;
    };
    const auto ecrit = [](ConnexionSql& c, const QString& table) {
        c.execute(QStringLiteral("LOCK TABLES %1 WRITE").arg(table));
        c.execute(QStringLiteral("INSERT INTO %1 (nom) VALUES ('Essai des droits')").arg(table));
        c.execute(QStringLiteral("UNLOCK TABLES"));
        c.execute(QStringLiteral("CREATE TEMPORARY TABLE essai_temporaire (id INT)"));
        c.execute(QStringLiteral("INSERT INTO essai_temporaire VALUES (1)"));
        c.execute(QStringLiteral("DROP TEMPORARY TABLE essai_temporaire"));
        EXPECT_EQ(c.execute(QStringLiteral("DELETE FROM %1 WHERE nom = 'Essai des droits'").arg(table)).affectedRows, 1u)
            << table.toStdString();
    };
    auto c = root();
    const QString version = valeur(*c, QStringLiteral("SELECT MAX(version) AS v FROM db_version"));
    {
        auto p = poste();
        EXPECT_EQ(refusees(*p), QStringList());
        ecrit(*p, QStringLiteral("categories"));
    }

    // An older installation's grant; a stray row through it; a table that a later file adds.
    c->execute(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON tarmelon.* TO 'tarmelon_user'@'%'"));
    poste()->execute(QStringLiteral("INSERT INTO db_version VALUES (1)"));
    c->execute(QStringLiteral("CREATE TABLE ajoutee_depuis (id INT AUTO_INCREMENT PRIMARY KEY, nom VARCHAR(40))"));
    c.reset();
    ASSERT_TRUE(redemarrer()) << sortie.toStdString();
    EXPECT_FALSE(sortie.contains(QStringLiteral("Schéma : migration"))) << sortie.toStdString();
    c = root();
    EXPECT_EQ(valeur(*c, QStringLiteral("SELECT GROUP_CONCAT(version) AS v FROM db_version")), version);
    {
        auto p = poste();
        EXPECT_EQ(refusees(*p), QStringList());
        ecrit(*p, QStringLiteral("categories"));
        ecrit(*p, QStringLiteral("ajoutee_depuis"));
    }
    c->execute(QStringLiteral("DROP TABLE ajoutee_depuis"));
}

// A restore interrupted by a crash (its journal left behind) is the program's to end: the
// server starts read-only and runs no migration. Without the journal, the next start is as usual.
TEST_F(ServeurArreteBd, RestaurationInterrompueAuDemarrage)
{
    const QString journal = racineServeur + QStringLiteral("/mysql/restauration.etat");
    // A start that runs the migrations puts this row back.
    const QString version = valeur(*root(), QStringLiteral("SELECT MAX(version) AS v FROM db_version"));
    root()->execute(QStringLiteral("DELETE FROM db_version"));
    {
        QFile f(journal);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("base=tarmelon\netape=bascule\n");
    }
    ASSERT_TRUE(redemarrer()) << sortie.toStdString();
    EXPECT_TRUE(sortie.contains(QStringLiteral("Une restauration a été interrompue : le programme la terminera ou "
                                               "l'annulera à son prochain démarrage sur ce poste.")))
        << sortie.toStdString();
    auto c = root();
    EXPECT_EQ(valeur(*c, QStringLiteral("SELECT @@GLOBAL.read_only AS v")), QStringLiteral("1"));
    EXPECT_EQ(valeur(*c, QStringLiteral("SELECT COUNT(*) AS v FROM db_version")), QStringLiteral("0"));
    c.reset();

    ASSERT_TRUE(QFile::remove(journal));
    ASSERT_TRUE(redemarrer()) << sortie.toStdString();
    c = root();
    EXPECT_EQ(valeur(*c, QStringLiteral("SELECT @@GLOBAL.read_only AS v")), QStringLiteral("0"));
    EXPECT_EQ(valeur(*c, QStringLiteral("SELECT MAX(version) AS v FROM db_version")), version);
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
