// GoogleDriveBackupService: the restore accounts and the update of this PC's data from one.

#include "services/donnees/google_drive_backup_service.h"
#include "services/donnees/google_drive_backup_service_interne.h"

#include "core/secrets/stockage_secrets.h"
#include "core/utils/erreur.h"
#include "core/utils/horloge.h"
#include "core/utils/installation.h"
#include "core/utils/pool_attente.h"
#include "core/utils/preferences.h"
#include "services/base/parametres_service.h"
#include "services/donnees/sauvegarde_service.h"

#include <QAbstractOAuthReplyHandler>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QPointer>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSettings>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

#include <zlib.h>

using namespace GoogleDriveInterne;

// ---- restore accounts ----

QList<QJsonObject> GoogleDriveBackupService::_lireRegistreComptes()
{
    // A store that cannot be read throws: only a registry actually read may be rewritten.
    const std::optional<QString> texte = _stockage().lire(cleComptesRestauration);
    QList<QJsonObject> entrees;
    if (!texte || texte->isEmpty()) return entrees;
    const QJsonDocument document = QJsonDocument::fromJson(texte->toUtf8());
    if (!document.isArray()) return entrees; // unparsable: an empty registry, rewritten at the next change
    // Elements that are not objects are skipped here and so vanish from the store at the next
    // change, which rewrites the registry from this list alone.
    for (const QJsonValue& valeur : document.array())
        if (valeur.isObject()) entrees << valeur.toObject();
    return entrees;
}

// Writes the whole registry as one JSON array. Just the three members below survive: another
// member of an entry is lost, and a missing one is written as an empty string. A refusal by the
// store propagates to `_modifierRegistre`.
void GoogleDriveBackupService::_ecrireRegistreComptes(const QList<QJsonObject>& entrees)
{
    // Members written in their fixed order: email, label, refreshToken.
    QStringList objets;
    for (const QJsonObject& entree : entrees) {
        QStringList membres;
        for (const QString& cle : {QStringLiteral("email"), QStringLiteral("label"), QStringLiteral("refreshToken")}) {
            // Qt does the escaping: the value is wrapped in a one-element array, then the brackets
            // are cut off. The text a"b gives ["a\"b"], and dropping the first and last bytes
            // leaves "a\"b".
            const QByteArray valeur = QJsonDocument(QJsonArray{entree.value(cle).toString()}).toJson(QJsonDocument::Compact);
            membres << QLatin1Char('"') + cle + QStringLiteral("\":") + QString::fromUtf8(valeur.mid(1, valeur.size() - 2));
        }
        objets << QLatin1Char('{') + membres.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    // With no entries left this stores "[]" and keeps the key; `_lireRegistreComptes` reads it
    // back as an empty list.
    _stockage().ecrire(cleComptesRestauration, QLatin1Char('[') + objets.join(QLatin1Char(',')) + QLatin1Char(']'));
}

// `changement` runs with `verrouRegistre_` held and outside both try blocks: it must not call a
// method that takes that non-recursive mutex, such as `listerComptesRestauration`, and an
// exception from it would leave this method.
bool GoogleDriveBackupService::_modifierRegistre(const std::function<void(QList<QJsonObject>&)>& changement)
{
    // The message is kept until the registry's lock is released. Both outcomes notify, and a slot
    // connected directly may list the accounts again, which would deadlock on `verrouRegistre_`.
    std::optional<QString> erreur;
    {
        // Two changes racing would each write back what it read, and the later would undo the
        // earlier: one whole read-modify-write at a time.
        QMutexLocker registre(&verrouRegistre_);
        QList<QJsonObject> entrees;
        try {
            entrees = _lireRegistreComptes();
        } catch (const std::exception& e) {
            qWarning().noquote() << "[DRIVE] Comptes de restauration illisibles :" << messageErreur(e);
            erreur = QStringLiteral("Lecture des comptes impossible : ") + messageErreur(e);
        }
        // After a failed read `entrees` is empty without the registry being so: writing it back
        // would erase the accounts and their tokens.
        if (!erreur) {
            changement(entrees);
            try {
                _ecrireRegistreComptes(entrees);
            } catch (const std::exception& e) {
                qWarning().noquote() << "[DRIVE] Comptes de restauration non enregistrés :" << messageErreur(e);
                erreur = QStringLiteral("Enregistrement des comptes impossible : ") + messageErreur(e);
            }
        }
    }
    if (erreur) {
        _definirErreur(erreur); // notifies
        return false;
    }
    Q_EMIT changed();
    return true;
}

// Takes the registry's lock so that a list is read before or after a change, not during it. When
// the read throws, `entrees` keeps its initial empty value and the failure goes to the log without
// touching `derniereErreur_`.
QList<CompteDriveRestauration> GoogleDriveBackupService::listerComptesRestauration()
{
    QList<QJsonObject> entrees;
    try {
        QMutexLocker registre(&verrouRegistre_);
        entrees = _lireRegistreComptes();
    } catch (const std::exception& e) {
        qWarning().noquote() << "[DRIVE] Comptes de restauration illisibles :" << messageErreur(e);
    }
    QList<CompteDriveRestauration> comptes;
    for (const QJsonObject& entree : std::as_const(entrees))
        comptes << CompteDriveRestauration{entree.value(QStringLiteral("email")).toString(),
                                           entree.value(QStringLiteral("label")).toString()};
    return comptes;
}

// The e-mail is compared exactly, case included. An unknown one changes no entry, yet the registry
// is rewritten and the result is true; the order of the accounts does not move.
bool GoogleDriveBackupService::renommerCompteRestauration(const QString& email, const QString& label)
{
    return _modifierRegistre([&](QList<QJsonObject>& entrees) {
        for (QJsonObject& entree : entrees)
            if (entree.value(QStringLiteral("email")).toString() == email) entree.insert(QStringLiteral("label"), label);
    });
}

// Removes each entry with this e-mail; when there is none the result is still true once the
// registry is written.
bool GoogleDriveBackupService::supprimerCompteRestauration(const QString& email)
{
    return _modifierRegistre([&](QList<QJsonObject>& entrees) { // the token is not revoked at Google
        entrees.removeIf([&](const QJsonObject& entree) { return entree.value(QStringLiteral("email")).toString() == email; });
    });
}

// Runs the consent and the e-mail request without holding a lock, as they can last minutes. A
// failure returns before the pending fields are touched, so an earlier pending account stays; a
// success replaces it.
std::optional<QString> GoogleDriveBackupService::connecterCompteRestauration()
{
    const std::optional<Configuration> configuration = lireConfiguration();
    if (!configuration) {
        _definirErreur(prefixeConnexion + QStringLiteral("Google Drive n'est pas configuré sur ce poste."));
        return std::nullopt;
    }
    const Consentement consentement = _consentement(*configuration);
    if (consentement.erreur) {
        qWarning().noquote() << "[DRIVE] Consentement refusé :" << *consentement.erreur;
        _definirErreur(prefixeConnexion + *consentement.erreur);
        return std::nullopt;
    }
    // The access token expires soon; a later update can only obtain a new one from the refresh
    // token, so an account without it is of no use in the registry.
    if (consentement.refreshToken.isEmpty()) {
        _definirErreur(QStringLiteral("Google n'a pas renvoyé de jeton de renouvellement."));
        return std::nullopt;
    }
    const std::optional<QString> email = _emailDuCompte(*configuration, consentement.jetonAcces);
    if (!email) {
        _definirErreur(QStringLiteral("Impossible de récupérer l'adresse du compte Google."));
        return std::nullopt;
    }
    // E-mail and token are set under one lock, so a confirmation cannot pair the e-mail of one
    // account with the token of another.
    QMutexLocker verrou(&verrou_);
    compteEnAttenteEmail_ = email;
    compteEnAttenteJeton_ = consentement.refreshToken;
    return email;
}

bool GoogleDriveBackupService::confirmerAjoutCompteRestauration(const QString& label)
{
    std::optional<QString> email, jeton;
    {
        QMutexLocker verrou(&verrou_);
        if (!compteEnAttenteEmail_ || !compteEnAttenteJeton_) return false;
        // Taking both values out under the lock lets a single confirmation win if two arrive
        // together. The lock ends before the slow store is reached; if the write then fails, the
        // consent has to be given again.
        email = std::exchange(compteEnAttenteEmail_, std::nullopt);
        jeton = std::exchange(compteEnAttenteJeton_, std::nullopt);
    }
    return _modifierRegistre([&](QList<QJsonObject>& entrees) {
        // An account added again replaces its old entry and goes to the end: with a, b registered,
        // confirming a gives b, a, with the new label and token.
        entrees.removeIf([&](const QJsonObject& entree) { return entree.value(QStringLiteral("email")).toString() == *email; });
        entrees << QJsonObject{{QStringLiteral("email"), *email}, {QStringLiteral("label"), label}, {QStringLiteral("refreshToken"), *jeton}};
    });
}

void GoogleDriveBackupService::annulerAjoutCompteRestauration()
{
    QMutexLocker verrou(&verrou_);
    compteEnAttenteEmail_.reset();
    compteEnAttenteJeton_.reset();
}

// ---- update from an account ----

namespace {

// Drive's file ids are made of these characters; anything else would steer the request's path.
bool identifiantFichierValide(const QString& id)
{
    // An empty id is refused too. A slash, as in "a/b", would add a segment to the path built in
    // `telechargerSauvegarde`.
    static const QRegularExpression forme(QStringLiteral("^[A-Za-z0-9_-]{1,200}$"));
    return forme.match(id).hasMatch();
}

// Google's messages may quote the file id: it is kept out of the logs and the messages.
QString sansIdentifiant(QString texte, const QString& id)
{
    // The id is still empty when the failure came before the file was found, and replacing an
    // empty string would insert the marker all through the text.
    if (!id.isEmpty()) texte.replace(id, QStringLiteral("<fichier>"));
    return texte;
}

// The backup file `id`, inflated as it arrives into `chemin` (created 0600): its compressed
// bytes must match the size and MD5 that Drive gives for the file (when it gives them), and
// the gzip stream must end complete, with nothing after it.
void telechargerSauvegarde(ClientDrive& client, const QString& id, const QString& chemin)
{
    const QString adresse = QStringLiteral("/drive/v3/files/") + id;
    const QJsonObject description = client.json(
        "GET", client.adresseApi(adresse, {{QStringLiteral("fields"), QStringLiteral("id,size,md5Checksum")}}));
    // -1 means that the size is unknown, and both length checks below are then skipped. The text
    // "1048576" gives 1048576; a negative or non-numeric text leaves -1.
    qint64 tailleAnnoncee = -1;
    const QJsonValue taille = description.value(QStringLiteral("size")); // an int64 that Drive writes as a string
    if (taille.isString()) {
        bool nombre = false;
        const qint64 valeur = taille.toString().toLongLong(&nombre);
        if (nombre && valeur >= 0) tailleAnnoncee = valeur;
    } else if (taille.isDouble() && taille.toDouble() >= 0) {
        tailleAnnoncee = taille.toInteger();
    }
    // Lower case because `toHex` writes lower-case digits, and the two are compared byte for byte.
    // An absent sum gives an empty array, which skips the comparison.
    const QByteArray md5Annonce = description.value(QStringLiteral("md5Checksum")).toString().toLower().toLatin1();

    // `NewOnly` makes the opening fail if the path already exists, so no existing file is
    // overwritten.
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw Erreur(QStringLiteral("fichier temporaire impossible à créer (") + fichier.errorString() + QLatin1Char(')'));
    // Keeps a reference to `fichier`, which must therefore be declared first and outlive it.
    DecompresseurGzip gzip(fichier, limiteDecompressee);
    QCryptographicHash md5(QCryptographicHash::Md5);
    qint64 recus = 0;
    const QUrl contenu = client.adresseApi(adresse, {{QStringLiteral("alt"), QStringLiteral("media")}});
    client.recevoir(contenu, [&](const QByteArray& morceau) {
        recus += morceau.size();
        // Tested before the chunk is hashed or inflated: with 1000 bytes announced, the chunk that
        // brings the count to 1001 stops the transfer and none of it reaches the file.
        if (tailleAnnoncee >= 0 && recus > tailleAnnoncee)
            throw Erreur(QStringLiteral("téléchargement plus long que le fichier annoncé par Google"));
        // The sum covers the compressed bytes, as Drive's does, so it is fed before inflation.
        md5.addData(morceau);
        gzip.ajouter(morceau);
    });
    if (tailleAnnoncee >= 0 && recus != tailleAnnoncee)
        throw Erreur(QStringLiteral("téléchargement incomplet (%1 octets reçus sur %2)").arg(recus).arg(tailleAnnoncee));
    if (!md5Annonce.isEmpty() && md5.result().toHex() != md5Annonce)
        throw Erreur(QStringLiteral("somme de contrôle du téléchargement incorrecte"));
    gzip.terminer();
    // `QFile` buffers its writes, so a full disk may show only here; without this check a
    // truncated dump could go on to the restore.
    if (!fichier.flush())
        throw Erreur(QStringLiteral("écriture du fichier temporaire impossible (") + fichier.errorString() + QLatin1Char(')'));
    fichier.close();
}

} // namespace

// Takes `verrou_` itself: do not call it with that mutex held.
bool GoogleDriveBackupService::_miseAJourAnnulee() const
{
    QMutexLocker verrou(&verrou_);
    return annulationMiseAJour_;
}

bool GoogleDriveBackupService::mettreAJourLesDonneesDepuisCompte(const SessionAuth& acteur, const QString& email)
{
    {
        QMutexLocker verrou(&verrou_);
        // The test and the claim of the slot share one lock, so two calls cannot both start. A
        // refused call leaves `derniereErreur_` as it was.
        if (sauvegardeEnCours_ || miseAJourEnCours_) return false;
        miseAJourEnCours_ = true;
        // The flag stays set after a cancelled update; without this reset the next one would stop
        // at its first check.
        annulationMiseAJour_ = false;
        derniereErreur_.reset();
    }
    Q_EMIT changed();

    bool resultat = false;
    std::optional<QString> jeton;
    std::optional<QString> illisible;
    try {
        // Held just long enough to find the token, so the registry can be changed during the
        // download.
        QMutexLocker registre(&verrouRegistre_);
        for (const QJsonObject& entree : _lireRegistreComptes()) {
            if (entree.value(QStringLiteral("email")).toString() != email) continue;
            jeton = entree.value(QStringLiteral("refreshToken")).toString();
            break;
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << "[DRIVE] Comptes de restauration illisibles :" << messageErreur(e);
        illisible = QStringLiteral("Lecture des comptes impossible : ") + messageErreur(e);
    }
    if (!jeton) {
        QMutexLocker verrou(&verrou_);
        derniereErreur_ = illisible.value_or(QStringLiteral("Compte introuvable dans le registre."));
    } else if (const std::unique_ptr<ClientDrive> client = _clientDepuisToken(*jeton, false)) {
        resultat = _executerMiseAJour(acteur, *client);
    }
    {
        QMutexLocker verrou(&verrou_);
        miseAJourEnCours_ = false;
        clientMiseAJour_ = nullptr;
    }
    Q_EMIT changed();
    return resultat;
}

// Finds the file, downloads and checks it completely, and only then lets the restore touch the
// data. A cancel is tested between the steps, and each failure ends in `echouer`.
bool GoogleDriveBackupService::_executerMiseAJour(const SessionAuth& acteur, ClientDrive& client)
{
    {
        QMutexLocker verrou(&verrou_);
        clientMiseAJour_ = &client;
        // A cancel that came before the client was registered found nothing to close and only set
        // the flag; it is applied here.
        if (annulationMiseAJour_) client.fermer();
    }
    // Clears the pointer on each way out, before the caller destroys the client.
    // `annulerMiseAJour` uses the pointer under the same lock, so it cannot reach a dead object.
    const auto oublierClient = qScopeGuard([this] {
        QMutexLocker verrou(&verrou_);
        clientMiseAJour_ = nullptr;
    });
    // Returns false so that callers can write `return echouer(...)`. It locks `verrou_`, which
    // must not be held at the call.
    auto echouer = [this](const QString& message) {
        QMutexLocker verrou(&verrou_);
        derniereErreur_ = message;
        return false;
    };
    const QString annulee = QStringLiteral("Mise à jour annulée.");

    QString id;
    try {
        if (_miseAJourAnnulee()) return echouer(annulee);
        const std::optional<QString> trouve = _trouverFichierExistant(client); // a failed listing finds nothing
        // Must come before the test of `trouve`: a cancel closes the client, the listing then
        // fails and finds nothing, and the user would be told that no backup exists.
        if (_miseAJourAnnulee()) return echouer(annulee);
        if (!trouve) return echouer(QStringLiteral("Aucune sauvegarde trouvée sur ce compte Google Drive."));
        id = *trouve;
        if (!identifiantFichierValide(id)) throw Erreur(QStringLiteral("identifiant de fichier inattendu"));

        // A folder of this process alone (0700), removed with the file on every path: no fixed
        // name in the shared temporary folder that another account could plant a link on.
        QTemporaryDir dossier(QDir::tempPath() + QStringLiteral("/tarmelon-maj-XXXXXX"));
        if (!dossier.isValid())
            throw Erreur(QStringLiteral("dossier temporaire impossible à créer (") + dossier.errorString() + QLatin1Char(')'));
        // The folder lives until this try block is left, so the file stays in place for the whole
        // of the restore below.
        const QString chemin = dossier.filePath(QStringLiteral("telechargement.sql"));
        telechargerSauvegarde(client, id, chemin);
        {
            QMutexLocker verrou(&verrou_);
            clientMiseAJour_ = nullptr; // from here a cancel goes to the restore
        }
        client.fermer();
        // A cancel that arrives after the last byte no longer makes the download fail; only the
        // flag shows it.
        if (_miseAJourAnnulee()) return echouer(annulee);

        // A cancel that comes between the check above and the restore's start would find no
        // restore to stop: the restore announces its start (`changed`, on this thread), and a
        // cancel already asked for is passed on then.
        const QMetaObject::Connection relais = connect(&sauvegarde_, &SauvegardeService::changed, this, [this] {
            if (_miseAJourAnnulee()) sauvegarde_.annuler();
        }, Qt::DirectConnection);
        // The flag outlives this update, so a connection left in place would cancel later restores
        // that have nothing to do with it.
        const auto couperRelais = qScopeGuard([relais] { QObject::disconnect(relais); });
        if (sauvegarde_.restaurer(acteur, chemin)) return true;
        return echouer(sauvegarde_.derniereErreur().value_or(QStringLiteral("Restauration échouée")));
    } catch (const std::exception& e) {
        const QString raison = sansIdentifiant(messageErreur(e), id);
        qWarning().noquote() << "[DRIVE] Mise à jour échouée :" << raison;
        // Closing the client makes the request in flight throw, so after a cancel the network
        // error is only its effect, and the cancel message is given instead.
        return echouer(_miseAJourAnnulee() ? annulee : QStringLiteral("Mise à jour échouée : ") + raison);
    }
}

void GoogleDriveBackupService::annulerMiseAJour()
{
    {
        QMutexLocker verrou(&verrou_);
        // Without an update of this service running, the call stops here and so leaves alone a
        // restore started elsewhere.
        if (!miseAJourEnCours_) return;
        annulationMiseAJour_ = true;
        // Called under `verrou_` so that the client cannot be destroyed meanwhile; `fermer` only
        // queues the abort and does not wait for it.
        if (clientMiseAJour_) clientMiseAJour_->fermer();
    }
    // Outside the lock: if this emits `changed`, the relay of `_executerMiseAJour` runs directly
    // and takes `verrou_` again.
    sauvegarde_.annuler(); // a running restore stops with its own message
}
