/*
 * Tests the pairing account by logging in to the local server with the setting's password and,
 * when that login is refused, sets the password again as root. `init` and each timer tick go
 * through `_lancer`, which hands `verifier` to the waiting pool unless a check is still running.
 * `verifier` takes its steps in a fixed order: the setting must be well formed, the login is
 * tried, and root comes in for a refused login alone. The timed path drops the returned `Issue`,
 * so the log is where its outcomes can be seen.
 */
#include "services/reseau_tablette/garde_compte_jumelage.h"

#include "core/sql/connexion_mariadb.h"
#include "core/utils/erreur.h"
#include "core/utils/pool_attente.h"
#include "services/base/aides_donnees.h"
#include "services/base/credentials_service.h"
#include "services/base/database_service.h"
#include "services/reseau_tablette/pairing_service.h"

#include <QDebug>
#include <QRegularExpression>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <optional>

namespace {

const char* const source = "GardeCompteJumelage";

// What scripts/serveur_bd.sh accepts for the setting: letters and digits only, so that the
// password goes into the account statement as it is.
bool motDePasseValide(const QString& motDePasse)
{
    // Compiled once, then reused by later checks. An absent setting reads as an empty string and
    // fails the minimum of 12 characters.
    static const QRegularExpression forme(QStringLiteral("^[A-Za-z0-9]{12,64}$"));
    return forme.match(motDePasse).hasMatch();
}

} // namespace

GardeCompteJumelage::GardeCompteJumelage(CredentialsService& coffre, unsigned int port, QObject* parent)
    : QObject(parent), coffre_(coffre), port_(port)
{
}

GardeCompteJumelage::~GardeCompteJumelage()
{
    // The pool task holds `this`, so destruction must wait for it: a check still running would
    // otherwise use `coffre_` and `port_` after the object is gone. The wait can last as long as
    // the check's network delays.
    if (minuteur_) minuteur_->stop();
    verification_.waitForFinished();
}

void GardeCompteJumelage::init()
{
    // A second `init` reuses the timer: it restarts the period and asks for a check, without
    // connecting the timeout twice.
    if (!minuteur_) {
        minuteur_ = new QTimer(this);
        minuteur_->setInterval(periodeMs);
        connect(minuteur_, &QTimer::timeout, this, [this] { _lancer(); });
    }
    minuteur_->start();
    _lancer();
}

void GardeCompteJumelage::_lancer()
{
    // Called by `init` and by the timer, both on the owner's thread, so `verification_` needs no
    // lock. Before the first check the future is empty and does not count as running.
    if (verification_.isRunning()) return;
    verification_ = QtConcurrent::run(&poolAttente(), [this] { (void)verifier(); });
}

GardeCompteJumelage::Issue GardeCompteJumelage::verifier()
{
    const QString motDePasse = PairingService::motDePasseCompteJumelage();
    if (!motDePasseValide(motDePasse)) {
        AidesDonnees::journaliser(source, "verifier",
                                  QStringLiteral("réglage %1 absent ou invalide").arg(PairingService::cleReglageJumelage));
        return Issue::echec;
    }
    const unsigned int port = port_ ? port_ : DatabaseService::portServeurLocal();
    try {
        const std::unique_ptr<ConnexionMariaDb> compte = ConnexionMariaDb::ouvrir(
            PairingService::parametresCompteJumelage(QStringLiteral("127.0.0.1"), port, delaiSecondes, delaiSecondes));
        // A successful login is the whole test: no statement is run.
        compte->close();
        return Issue::ouvert;
    } catch (const std::exception& e) {
        // A refused login is the one failure that leaves this block without returning and goes on
        // to the root repair below.
        if (!PairingService::connexionRefusee(e)) {
            // The server silent, or the account's connections all taken: not its password.
            AidesDonnees::journaliser(source, "verifier", messageErreur(e));
            return Issue::echec;
        }
    }

    const std::optional<QString> motDePasseRoot = coffre_.rootPwd();
    if (!motDePasseRoot || motDePasseRoot->isEmpty()) {
        AidesDonnees::journaliser(source, "verifier", QStringLiteral("mot de passe root introuvable"));
        return Issue::echec;
    }
    try {
        ParametresConnexion p = DatabaseService::parametresRootLocal(*motDePasseRoot, port);
        // The root connection gets the same 10 s bounds as the test login, so a silent server
        // cannot hold the pool thread, or the destructor waiting for it, for longer.
        p.delaiConnexionSecondes = delaiSecondes;
        p.delaiRequeteSecondes = delaiSecondes;
        const std::unique_ptr<ConnexionMariaDb> root = ConnexionMariaDb::ouvrir(p);
        // Only the password: the account's bounds and TLS requirement stay as the script set them.
        root->execute(QStringLiteral("ALTER USER '%1'@'%' IDENTIFIED BY '%2'")
                          .arg(PairingService::compteJumelage, sqlEscape(motDePasse)));
        root->close();
    } catch (const std::exception& e) {
        AidesDonnees::journaliser(source, "verifier", messageErreur(e));
        return Issue::echec;
    }
    qWarning().noquote() << QStringLiteral("[GardeCompteJumelage] connexion du compte %1 refusée : mot de passe rétabli "
                                           "depuis le réglage %2.")
                                .arg(PairingService::compteJumelage, PairingService::cleReglageJumelage);
    // `retabli` says that the statement went through. The login is not tried again here; the next
    // check does that.
    return Issue::retabli;
}
