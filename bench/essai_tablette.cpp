// A stand-in tablet for trying the tablet link by hand: it listens on 127.0.0.1:47308, serves
// /api over the local database as the shop account, and decides pairings on this terminal
// (each request is printed with its verification code, then "Accepter ? [o/n]").
//
//   essai_tablette [--adresse IP] [--port PORT] [--racine DIR] [--bd-hote HOTE] [--bd-port PORT]
//                  [--base NOM] [--fichier-mot-de-passe FICHIER]
//
// The database's port and installation root come from TARMELON_BD_PORT and TARMELON_RACINE as
// for the program, unless given. The shop account's password is read from the secure store as
// the program reads it, or from the first line of a file (never from the command line, which
// other users of the PC may read). The tablet serves one paired device at a time: the last one
// accepted; pairings are kept in memory only, so after a restart the station pairs again.

#include "core/sql/connexion_mariadb.h"
#include "core/tablette/chiffrement_tablette.h"
#include "core/utils/installation.h"
#include "services/base/credentials_service.h"
#include "services/base/database_service.h"
#include "services/reseau_tablette/demande_acces_service.h"
#include "support/tablette_sur_base.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QQueue>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <optional>
#include <cstdio>
#include <unistd.h>

namespace {

void ecrire(const QString& texte)
{
    std::fputs(qPrintable(texte), stdout);
    std::fflush(stdout);
}

// The pairing requests waiting for an answer typed on the terminal, and the answers given.
// The tablet's thread asks for decisions; the terminal answers on the main thread.
class Terminal {
public:
    TabletteSurBase::Decision decider(const TabletteSurBase::DemandeJumelage& demande)
    {
        QMutexLocker v(&verrou_);
        const auto trouve = decisions_.constFind(demande.id);
        if (trouve != decisions_.constEnd()) return *trouve;
        decisions_.insert(demande.id, TabletteSurBase::Decision::EnAttente);
        file_.enqueue(demande);
        QMetaObject::invokeMethod(qApp, [this] { _poser(); }, Qt::QueuedConnection);
        return TabletteSurBase::Decision::EnAttente;
    }

    // One line typed on the terminal.
    void lire(const QString& ligne)
    {
        QMutexLocker v(&verrou_);
        if (!enCours_) return;
        const QString reponse = ligne.trimmed().toLower();
        if (reponse != QLatin1String("o") && reponse != QLatin1String("n")) {
            ecrire(QStringLiteral("Accepter ? [o/n] "));
            return;
        }
        const bool accepte = reponse == QLatin1String("o");
        decisions_.insert(enCours_->id, accepte ? TabletteSurBase::Decision::Accepter : TabletteSurBase::Decision::Refuser);
        ecrire(accepte ? QStringLiteral("Accepté : la clé part à la prochaine interrogation du poste.\n") : QStringLiteral("Refusé.\n"));
        enCours_.reset();
        v.unlock();
        _poser();
    }

private:
    void _poser()
    {
        QMutexLocker v(&verrou_);
        if (enCours_ || file_.isEmpty()) return;
        enCours_ = file_.dequeue();
        ecrire(QStringLiteral("\nDemande de jumelage de « %1 » (%2)\nCode de vérification : %3\nAccepter ? [o/n] ")
                   .arg(enCours_->nom, enCours_->plateforme, ChiffrementTablette::codeVerification(enCours_->clePublique)));
    }

    QMutex verrou_;
    QHash<QString, TabletteSurBase::Decision> decisions_;
    QQueue<TabletteSurBase::DemandeJumelage> file_;
    std::optional<TabletteSurBase::DemandeJumelage> enCours_;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Tablette d'essai sur la base locale, pour le mode tablette du poste."));
    options.addHelpOption();
    const QCommandLineOption adresse(QStringLiteral("adresse"), QStringLiteral("Adresse d'écoute (127.0.0.1 par défaut)."),
                                     QStringLiteral("ip"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port d'écoute (47308 par défaut)."), QStringLiteral("port"),
                                  QString::number(DatabaseService::portTablette));
    const QCommandLineOption racine(QStringLiteral("racine"), QStringLiteral("Racine d'installation (par défaut celle du programme)."),
                                    QStringLiteral("dossier"));
    const QCommandLineOption bdHote(QStringLiteral("bd-hote"), QStringLiteral("Hôte du serveur MariaDB (127.0.0.1 par défaut)."),
                                    QStringLiteral("hote"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption bdPort(QStringLiteral("bd-port"), QStringLiteral("Port du serveur MariaDB (TARMELON_BD_PORT, sinon 3307)."),
                                    QStringLiteral("port"));
    const QCommandLineOption base(QStringLiteral("base"), QStringLiteral("Base de données (tarmelon par défaut)."), QStringLiteral("nom"),
                                  QStringLiteral("tarmelon"));
    const QCommandLineOption fichierMotDePasse(QStringLiteral("fichier-mot-de-passe"),
                                               QStringLiteral("Fichier dont la première ligne est le mot de passe de tarmelon_user "
                                                              "(sinon celui du stockage sécurisé du poste)."),
                                               QStringLiteral("fichier"));
    options.addOptions({adresse, port, racine, bdHote, bdPort, base, fichierMotDePasse});
    options.process(app);

    if (options.isSet(racine)) qputenv("TARMELON_RACINE", QFile::encodeName(options.value(racine)));
    ParametresConnexion parametres;
    parametres.hote = options.value(bdHote);
    parametres.port = options.isSet(bdPort) ? options.value(bdPort).toUInt() : DatabaseService::portConfigure();
    parametres.base = options.value(base);
    const QString autorite = Installation::fichierAutoriteCertification();
    if (QFileInfo::exists(autorite)) parametres.fichierAutorite = autorite;
    if (options.isSet(fichierMotDePasse)) {
        QFile fichier(options.value(fichierMotDePasse));
        if (!fichier.open(QIODevice::ReadOnly)) {
            ecrire(QStringLiteral("Fichier du mot de passe illisible : %1\n").arg(fichier.fileName()));
            return 1;
        }
        parametres.motDePasse = QString::fromUtf8(fichier.readLine()).trimmed();
    } else {
        parametres.motDePasse = CredentialsService().userPwd().value_or(QString());
    }
    if (parametres.motDePasse.isEmpty()) {
        ecrire(QStringLiteral("Aucun mot de passe pour tarmelon_user (stockage sécurisé vide ; voir --fichier-mot-de-passe).\n"));
        return 1;
    }
    try {
        ConnexionMariaDb::ouvrir(parametres);
    } catch (const std::exception& e) {
        ecrire(QStringLiteral("Base injoignable (%1:%2) : %3\n").arg(parametres.hote).arg(parametres.port).arg(messageErreur(e)));
        return 1;
    }

    TabletteSurBase tablette(parametres);
    Terminal terminal;
    const QHostAddress ecoute(options.value(adresse));
    const quint16 portEcoute = quint16(options.value(port).toUInt());
    // One server for every station it accepts: each request is opened with the key of the
    // device it names.
    TabletteFactice serveur(ChiffrementTablette::identifiantAleatoire(), ChiffrementTablette::octetsAleatoires(32), ecoute,
                            portEcoute);
    if (!serveur.ecoute()) {
        ecrire(QStringLiteral("Impossible d'écouter sur %1:%2.\n").arg(ecoute.toString()).arg(portEcoute));
        return 1;
    }
    serveur.servirAppareils([&tablette](const QString& appareil) { return tablette.cle(appareil); });
    serveur.repondreApi([api = tablette.api()](const TabletteFactice::Requete& r) {
        const TabletteFactice::Reponse reponse = api(r);
        const QString sql = r.charge.value(QStringLiteral("sql")).toString().simplified();
        ecrire(QStringLiteral("/api %1 %2%3\n").arg(r.op(), reponse.statut == 200 ? QString() : QStringLiteral("(%1) ").arg(reponse.statut), sql.left(100)));
        return reponse;
    });
    serveur.repondreJumelage(tablette.jumelage([&terminal](const TabletteSurBase::DemandeJumelage& d) { return terminal.decider(d); }));
    tablette.quandAccepte([](const QString& appareil, const QByteArray&) {
        ecrire(QStringLiteral("Appareil %1 jumelé : /api lui est ouverte.\n").arg(appareil));
    });
    ecrire(QStringLiteral("Tablette d'essai sur %1:%2, base %3 sur %4:%5.\n"
                          "Sur l'écran de connexion : « Se connecter à une tablette TARMELON ». Arrêt : Ctrl+C.\n")
               .arg(ecoute.toString())
               .arg(portEcoute)
               .arg(parametres.base, parametres.hote)
               .arg(parametres.port));

    QSocketNotifier entree(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&entree, &QSocketNotifier::activated, &app, [&] {
        char tampon[256];
        const ssize_t lus = ::read(STDIN_FILENO, tampon, sizeof tampon - 1);
        if (lus <= 0) {
            entree.setEnabled(false); // end of input: requests stay pending
            return;
        }
        for (const QString& ligne : QString::fromLocal8Bit(tampon, lus).split(u'\n', Qt::SkipEmptyParts)) terminal.lire(ligne);
    });
    std::signal(SIGINT, [](int) { QCoreApplication::quit(); });
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    const int code = app.exec();
    // `serveur` goes first (declared after `tablette`, which its thread calls).
    return code;
}
