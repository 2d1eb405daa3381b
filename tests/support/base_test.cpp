/*
 * Builds the connections and environment that database tests rely on. The server's port, passwords
 * and certificate path are read from the test root once, and every set of connection parameters
 * here derives from that one ServeurTest. The fixtures steer the code under test through the
 * process environment: they save TARMELON_RACINE or TARMELON_BD_PORT, overwrite it, then put the
 * saved value back. That environment is shared by the whole process, so these objects must nest
 * and not overlap across threads.
 */
#include "support/base_test.h"

#include "core/utils/pool_attente.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

const ServeurTest& ServeurTest::actuel()
{
    static const ServeurTest serveur = [] {
        ServeurTest s;
        s.racine = qEnvironmentVariable("TARMELON_BD_TEST_RACINE", QStringLiteral(TARMELON_BD_TEST_RACINE));
        QFile port(s.racine + QStringLiteral("/mysql/port"));
        // A missing file leaves the port at 0, and toUInt also gives 0 for text that is not a
        // number, so one test below covers both.
        if (port.open(QIODevice::ReadOnly)) s.port = QString::fromUtf8(port.readAll()).trimmed().toUInt();
        QFile creds(s.racine + QStringLiteral("/config/db_creds.json"));
        if (creds.open(QIODevice::ReadOnly)) {
            const QJsonObject o = QJsonDocument::fromJson(creds.readAll()).object();
            s.motDePasseUtilisateur = o.value(QStringLiteral("user_pwd")).toString();
            s.motDePasseRoot = o.value(QStringLiteral("root_pwd")).toString();
        }
        s.autorite = s.racine + QStringLiteral("/mysql/ssl/ca.pem");
        s.base = QStringLiteral("tarmelon_") + QCoreApplication::applicationName();
        return s;
    }();
    // Checked outside the static's initialiser, so that each test asking for the server fails, not
    // just the first one.
    if (serveur.port == 0 || serveur.motDePasseUtilisateur.isEmpty())
        ADD_FAILURE() << "Serveur de test introuvable sous TARMELON_BD_TEST_RACINE="
                      << serveur.racine.toStdString();
    return serveur;
}

ParametresConnexion ServeurTest::parametres() const
{
    ParametresConnexion p;
    p.port = port;
    p.motDePasse = motDePasseUtilisateur;
    p.fichierAutorite = autorite;
    p.base = base;
    return p;
}

ParametresConnexion ServeurTest::parametresRoot() const
{
    ParametresConnexion p = parametres();
    p.utilisateur = QStringLiteral("root");
    p.motDePasse = motDePasseRoot;
    return p;
}

std::unique_ptr<ConnexionMariaDb> ServeurTest::connexionRoot() const
{
    return ConnexionMariaDb::ouvrir(parametresRoot());
}

DatabaseServiceTest::~DatabaseServiceTest()
{
    // This body runs before the DatabaseService part is destroyed, so tasks still finishing find
    // it whole.
    attendreFinTaches(20'000);
}

ParametresConnexion DatabaseServiceTest::parametresConnexion() const
{
    ParametresConnexion p = DatabaseService::parametresConnexion();
    p.base = ServeurTest::actuel().base;
    return p;
}

PortTemporaire::PortTemporaire(unsigned short port) : portAvant_(qgetenv("TARMELON_BD_PORT"))
{
    qputenv("TARMELON_BD_PORT", QByteArray::number(port));
}

void PortTemporaire::retablirPort()
{
    qputenv("TARMELON_BD_PORT", portAvant_);
}

BaseParRelais::BaseParRelais(unsigned short portRelais, int intervalleMs) : PortTemporaire(portRelais)
{
    definirIntervalleReconnexion(intervalleMs);
    // PortTemporaire, the first base, has already changed the port when DatabaseServiceTest is
    // built. Virtual calls made from here reach DatabaseServiceTest's override.
    init(ServeurTest::actuel().motDePasseUtilisateur);
    retablirPort();
}

RacineTest::RacineTest()
    : ancienneRacine_(qgetenv("TARMELON_RACINE")), ancienPort_(qgetenv("TARMELON_BD_PORT"))
{
    const ServeurTest& serveur = ServeurTest::actuel();
    QDir().mkpath(dossier_.path() + QStringLiteral("/mysql/ssl"));
    QFile::copy(serveur.autorite, dossier_.path() + QStringLiteral("/mysql/ssl/ca.pem"));
    qputenv("TARMELON_RACINE", dossier_.path().toUtf8());
    qputenv("TARMELON_BD_PORT", QByteArray::number(serveur.port));
}

RacineTest::~RacineTest()
{
    // The variables are put back before the member `dossier_` is destroyed and removes the folder.
    qputenv("TARMELON_RACINE", ancienneRacine_);
    qputenv("TARMELON_BD_PORT", ancienPort_);
}
