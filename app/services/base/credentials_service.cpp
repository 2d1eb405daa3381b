/*
 * Stores this PC's two database passwords under fixed keys, each in a main store and a back-up
 * copy. Reads pass through _lire, which lets the main store win and repairs whichever side is
 * behind; writes pass through _ecrire, which succeeds as soon as one side took the value. init()
 * feeds the same write path from the installer's JSON file and deletes that file last, so an
 * import that fails part-way can be run again.
 */
#include "services/base/credentials_service.h"

#include "core/utils/erreur.h"
#include "core/utils/installation.h"
#include "core/secrets/coffre_windows.h"
#include "core/secrets/stockage_secrets.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

const QString CredentialsService::cleUserPwd = QStringLiteral("tarmelon_user_pwd");
const QString CredentialsService::cleRootPwd = QStringLiteral("tarmelon_root_pwd");

namespace {

const QString echecEnregistrement = QStringLiteral("Impossible d'enregistrer le mot de passe sur ce poste");

// The installer's file holds passwords: it is only taken from the user's own file that
// nobody else may read, so that another account cannot plant passwords here.
void verifierFichierPrive(const QFile& fichier)
{
#ifdef Q_OS_UNIX
    // Checked on the open handle, not on the path: the file examined is the very one that is read
    // next. The caller must have opened it first.
    struct stat etat {};
    if (::fstat(fichier.handle(), &etat) != 0)
        throw Erreur(QStringLiteral("impossible de vérifier les droits de db_creds.json"));
    // The mask keeps the group and other bits: 0600 leaves 0 and passes, 0640 leaves 040 and is
    // refused.
    if (etat.st_uid != ::geteuid() || (etat.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw Erreur(QStringLiteral("db_creds.json refusé : il doit appartenir à l'utilisateur courant et n'être "
                                    "accessible qu'à lui (droits 0600)"));
#else
    Q_UNUSED(fichier)
#endif
}

// A member of the installer's file: absent gives an empty text, anything but a text fails.
QString membreTexte(const QJsonObject& objet, const QString& nom)
{
    const QJsonValue valeur = objet.value(nom);
    // Only a missing member is undefined; a JSON null is present without being a text, so it
    // throws below.
    if (valeur.isUndefined()) return {};
    if (!valeur.isString()) throw Erreur(QStringLiteral("le membre « %1 » n'est pas un texte").arg(nom));
    return valeur.toString();
}

} // namespace

CredentialsService::CredentialsService()
    : CredentialsService(StockageSecrets::systeme(), CopieSecours::coffreWindows())
{
}

// Both stores are held by reference and must outlive the service.
CredentialsService::CredentialsService(StockageSecrets& stockage, CopieSecours& secours)
    : stockage_(stockage), secours_(secours)
{
}

void CredentialsService::init()
{
    const QString chemin = Installation::fichierIdentifiantsInstallation();
    if (!QFileInfo::exists(chemin)) return;
    try {
        QFile fichier(chemin);
        if (!fichier.open(QIODevice::ReadOnly))
            throw Erreur(QStringLiteral("lecture de db_creds.json impossible : %1").arg(fichier.errorString()));
        verifierFichierPrive(fichier);
        QByteArray contenu = fichier.readAll();
        fichier.close();
        QJsonParseError analyse{};
        const QJsonDocument document = QJsonDocument::fromJson(contenu, &analyse);
        // Wiped before the checks below, so that a throw on bad JSON also leaves the buffer
        // zeroed.
        std::fill(contenu.begin(), contenu.end(), '\0');
        if (analyse.error != QJsonParseError::NoError)
            throw Erreur(QStringLiteral("db_creds.json n'est pas un JSON valide (%1, position %2)")
                             .arg(analyse.errorString())
                             .arg(analyse.offset));
        if (!document.isObject()) throw Erreur(QStringLiteral("db_creds.json ne contient pas un objet JSON"));

        const QJsonObject objet = document.object();
        // Both members are read before either is written: one of the wrong type leaves the stored
        // passwords untouched.
        const QString root = membreTexte(objet, QStringLiteral("root_pwd"));
        const QString user = membreTexte(objet, QStringLiteral("user_pwd"));
        // An absent or empty member keeps the entry already stored. A throw from _ecrire skips the
        // removal below.
        if (!root.isEmpty()) _ecrire(cleRootPwd, root);
        if (!user.isEmpty()) _ecrire(cleUserPwd, user);

        qInfo().noquote() << QStringLiteral("[Credentials] Initialisé depuis db_creds.json");
        QFile aSupprimer(chemin);
        if (!aSupprimer.remove())
            throw Erreur(QStringLiteral("suppression de db_creds.json impossible : %1").arg(aSupprimer.errorString()));
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("[Credentials] Erreur init: ") + messageErreur(e);
    }
}

std::optional<QString> CredentialsService::userPwd() { return _lire(cleUserPwd); }

std::optional<QString> CredentialsService::rootPwd() { return _lire(cleRootPwd); }

void CredentialsService::setUserPwd(const QString& motDePasse) { _ecrire(cleUserPwd, motDePasse); }

std::optional<QString> CredentialsService::_lire(const QString& cle)
{
    std::optional<QString> valeur;
    try {
        valeur = stockage_.lire(cle);
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("[Credentials] Entrée \"%1\" illisible : %2").arg(cle, messageErreur(e));
        // A main store that cannot be read counts as an empty one, so the back-up copy gets its
        // chance.
        valeur.reset();
    }

    if (valeur && !valeur->isEmpty()) {
        const std::optional<QString> copie = secours_.lire(cle);
        // Written only on a difference: main "b" with back-up "a" makes both "b". The result is
        // ignored, since the password is known anyway.
        if (!copie || *copie != *valeur) secours_.ecrire(cle, *valeur);
        return valeur;
    }

    const std::optional<QString> copie = secours_.lire(cle);
    if (copie && !copie->isEmpty()) {
        qInfo().noquote() << QStringLiteral("[Credentials] \"%1\" restauré depuis la copie de secours").arg(cle);
        // A failed repair does not withhold the password; the next read tries again.
        _ecrireStockage(cle, *copie);
        return copie;
    }
    return std::nullopt;
}

void CredentialsService::_ecrire(const QString& cle, const QString& valeur)
{
    // Two separate statements, so that a failure on one side never skips the other.
    const bool secours = secours_.ecrire(cle, valeur);
    const bool principal = _ecrireStockage(cle, valeur);
    if (!secours && !principal) throw Erreur(echecEnregistrement);
}

bool CredentialsService::_ecrireStockage(const QString& cle, const QString& valeur)
{
    try {
        stockage_.ecrire(cle, valeur);
        return true;
    } catch (const std::exception& e) {
        qWarning().noquote()
            << QStringLiteral("[Credentials] Écriture \"%1\" échouée, nouvel essai : %2").arg(cle, messageErreur(e));
    }
    try {
        // Removing the entry also matters when the second write fails: an old value left here
        // would win in _lire and overwrite the newer back-up copy.
        stockage_.supprimer(cle);
    } catch (const std::exception&) {
        // the second write decides
    }
    try {
        stockage_.ecrire(cle, valeur);
        return true;
    } catch (const std::exception& e) {
        qWarning().noquote()
            << QStringLiteral("[Credentials] Écriture \"%1\" impossible : %2").arg(cle, messageErreur(e));
        return false;
    }
}
