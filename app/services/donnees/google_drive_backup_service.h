#pragma once

#include "services/donnees/sauvegarde_service.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QFuture>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class ClientDrive;
class ParametresService;
class QTimer;
class StockageSecrets;
struct SessionAuth;

// One Google account registered on this PC to restore from: its e-mail (the key) and the
// name the user gave it. Its refresh token stays inside the service.
struct CompteDriveRestauration {
    QString email;
    QString label;

    bool operator==(const CompteDriveRestauration&) const = default;
};

// The off-site copy of the shop database in one Google Drive account. The station designated
// as the backup master takes a manual dump through the local backup service, compresses it
// with gzip and uploads it into one Drive file ("tarmelon_sauvegarde.sql.gz") whose content
// each upload replaces: on a schedule (checked every 60 s), after each till closing, and on
// demand.
//
// It also keeps the restore accounts of this PC (a registry in the secure store) and updates
// this PC's data from one account's latest backup: the file streamed and inflated into a
// private temporary folder, then restored through the local backup service.
//
// One instance per process. `connecter`, `deconnecter`, `sauvegarderMaintenant`, the restore
// accounts' operations and `mettreAJourLesDonneesDepuisCompte` are synchronous and wait on the
// secure store, the database tools and the network: screens run them through `lancerTache`.
// The schedule and the till-closing hook run on the waiting pool. The state is readable from
// any thread; `changed` tells the views (from the thread that changed it) after each change.
//
// The OAuth client, its secret and Google's addresses come from config/google_drive.ini of
// the installation; the refresh token, the account's e-mail and the remembered file id live
// in the secure store, and are never logged nor shown.
class GoogleDriveBackupService : public QObject {
    Q_OBJECT

public:
    // config/google_drive.ini: [client] id, secret; [adresses] autorisation, jeton, api
    // (Google's by default); plain HTTP is accepted only with essai=true under [adresses].
    struct Configuration {
        QString clientId;
        QString clientSecret;
        QUrl autorisation;
        QUrl jeton;
        QUrl api; // the Drive API's host; uploads go to its /upload path
    };
    // None when the file is missing or incomplete, or names a plain HTTP address outside a
    // test setup.
    static std::optional<Configuration> lireConfiguration();

    struct Delais {
        int consentementMs = 5 * 60 * 1000; // the browser's answer to the consent page
        int sansProgresMs = 60 * 1000;      // a Google request that neither sends nor receives
    };
    // Opens the consent page in the browser; called on the application's thread.
    using Ouvreur = std::function<bool(const QUrl&)>;

    static const QString nomFichierDrive; // "tarmelon_sauvegarde.sql.gz"
    static const QString cleRefreshToken; // "gdrive_refresh_token"
    static const QString cleEmail;        // "gdrive_email"
    static const QString cleFichier;      // "gdrive_file_id_gz"
    static const QString cleComptesRestauration; // "gdrive_comptes_restauration"

    // `stockage`: the secure store, the system's (chosen at first use) when null.
    GoogleDriveBackupService(SauvegardeService& sauvegarde, ParametresService& parametres,
                             StockageSecrets* stockage = nullptr, QObject* parent = nullptr);
    ~GoogleDriveBackupService() override; // stops the schedule and waits for a running check

    void definirOuvreur(Ouvreur ouvrir);
    void definirDelais(Delais delais);

    // Reads the preferences, then (on the waiting pool) the secure store, and starts the 60 s
    // check with one check at once. Called on the thread that owns the service.
    void init();

    // The consent flow for the upload account; true when its refresh token is stored.
    bool connecter();
    // Forgets the upload account: the token, the e-mail and the remembered file id. False,
    // with the reason in `derniereErreur`, when the secure store refused a removal.
    bool deconnecter();
    // Dump, compress, upload; true when the file was uploaded.
    bool sauvegarderMaintenant();
    // Only while an upload runs: it stops with "Sauvegarde annulée.".
    void annulerSauvegarde();
    // A till closing was recorded: an upload when connected, wanted after closings and on
    // the master station. Returns at once; the result stays in `derniereErreur`.
    void notifierArretCaisse();

    bool estPosteMaitre();
    std::optional<QString> getPosteMaitreActuel();
    bool designerCePosteCommeMaitre();
    // Stored on this PC; false, with the reason in `derniereErreur`, when it could not be.
    bool definirIntervalle(const QString& cle);
    bool definirApresArretCaisse(bool actif);

    // ---- restore accounts (independent of the upload account; no `init` needed) ----
    // The registered accounts in their order of addition; a missing, empty or unparsable
    // registry lists nothing, and so does a secure store that cannot be read (logged).
    QList<CompteDriveRestauration> listerComptesRestauration();
    // The registry's changes run one at a time (each reads, changes and writes the whole
    // registry). Each is true once written; false, with the reason in `derniereErreur` and the
    // registry untouched, when the secure store could not be read or written. They never
    // throw.
    bool renommerCompteRestauration(const QString& email, const QString& label);
    bool supprimerCompteRestauration(const QString& email);
    // The consent flow for a new account, kept pending (memory only); its e-mail, or none
    // with the reason in `derniereErreur`.
    std::optional<QString> connecterCompteRestauration();
    // Stores the pending account (false without one); the pending account is dropped either
    // way.
    bool confirmerAjoutCompteRestauration(const QString& label);
    void annulerAjoutCompteRestauration();
    // Downloads the account's latest backup and restores it in the name of `acteur`
    // (`SauvegardeService::restaurer`); true when the data were replaced. False at once while
    // an upload or an update runs.
    bool mettreAJourLesDonneesDepuisCompte(const SessionAuth& acteur, const QString& email);
    // Only while an update runs: the download stops with "Mise à jour annulée.", a running
    // restore with its own cancel message.
    void annulerMiseAJour();

    bool connecte() const;
    std::optional<QString> emailCompte() const;
    bool sauvegardeEnCours() const;
    bool miseAJourEnCours() const;
    std::optional<QString> derniereErreur() const;
    std::optional<QDateTime> derniereSauvegarde() const;
    QString intervalle() const;
    bool apresArretCaisse() const;
    bool reconnexionRequise() const;

    // One run of the schedule's check (the timer's tick); public for the tests.
    void verifierEtSauvegarderSiNecessaire();
    // The duration of a frequency key in seconds; none for "desactive", one day for a key
    // outside the table.
    static std::optional<qint64> dureeIntervalle(const QString& cle);

signals:
    void changed();
    // A till closing was announced (before any upload it may start).
    void arretCaisseNotifie();

private:
    struct Consentement;
    Consentement _consentement(const Configuration& configuration);
    std::unique_ptr<ClientDrive> _client();
    std::unique_ptr<ClientDrive> _clientDepuisToken(const QString& token, bool estComptePrincipal);
    std::optional<QString> _trouverFichierExistant(ClientDrive& client);
    std::optional<QString> _emailDuCompte(const Configuration& configuration, const QString& jetonAcces);
    // Throws when the secure store cannot be read; unparsable text is an empty registry.
    QList<QJsonObject> _lireRegistreComptes();
    void _ecrireRegistreComptes(const QList<QJsonObject>& entrees);
    // One read-modify-write of the registry under `verrouRegistre_`: false, with the message
    // in `derniereErreur`, when the read or the write failed (nothing written then); notifies.
    bool _modifierRegistre(const std::function<void(QList<QJsonObject>&)>& changement);
    void _envoyer(ClientDrive& client, const QByteArray& contenu);
    // Downloads the backup into a private temporary folder and restores it; the message of a
    // failure is left in `derniereErreur_`.
    bool _executerMiseAJour(const SessionAuth& acteur, ClientDrive& client);
    bool _miseAJourAnnulee() const;
    void _lancer(std::function<void()> travail);
    void _lancerVerification();
    void _definirErreur(const std::optional<QString>& message);
    StockageSecrets& _stockage();

    SauvegardeService& sauvegarde_;
    ParametresService& parametres_;
    StockageSecrets* stockage_;
    Ouvreur ouvrir_;
    Delais delais_;

    mutable QMutex verrou_;
    bool connecte_ = false;
    std::optional<QString> emailCompte_;
    bool sauvegardeEnCours_ = false;
    bool miseAJourEnCours_ = false;
    std::optional<QString> derniereErreur_;
    std::optional<QDateTime> derniereSauvegarde_;
    QString intervalle_ = QStringLiteral("quotidien");
    bool apresArretCaisse_ = true;
    bool reconnexionRequise_ = false;
    bool annulationSauvegarde_ = false;
    ClientDrive* clientSauvegarde_ = nullptr;
    bool annulationMiseAJour_ = false;
    ClientDrive* clientMiseAJour_ = nullptr;
    std::optional<QString> compteEnAttenteEmail_; // an account consented to, not yet named
    std::optional<QString> compteEnAttenteJeton_;
    QMutex verrouRegistre_; // one registry change at a time

    QTimer* minuteur_ = nullptr;
    QFuture<void> verification_;
    QMutex verrouTaches_;
    QList<QFuture<void>> taches_;
};
