#pragma once

#include "core/sql/connexion_mariadb.h"
#include "core/sql/connexion_sql.h"
#include "core/tablette/paire_rsa.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class CredentialsService;
class DatabaseService;
struct SessionAuth;

// The state of an access request as the requesting station sees it.
enum class EtatDemande { enAttente, acceptee, refusee, expiree, injoignable };

// A request being made by this station, owned by the dialog that made it. The private key
// lives in memory only.
struct DemandeEnCours {
    QString hote;          // the server's address, trimmed
    QString identifiant;   // 32 lower-case hexadecimal characters (`poste_id`)
    QString nom;           // the station's name, trimmed
    PaireRsa paire;        // public key text and private key
    bool envoyee = false;  // the row is in the table

    // The six-digit code of the public key text, "ddd ddd".
    QString codeVerification() const;
};

// One check of a request: its state and, when accepted, the database password.
struct ResultatSuivi {
    EtatDemande etat = EtatDemande::injoignable;
    QString motDePasse;
    // `injoignable` for a known reason, the text to show: the server's refusal of the request
    // (too many pending) or PairingService::messageCompteChange. Empty otherwise.
    QString motif;
};

// One row of `demandes_acces` as the deciding side reads it.
struct DemandeAcces {
    qint64 id = 0;
    QString posteId;
    QString nomPoste;
    QString plateforme;
    QString clePublique;
    QString ipSource;
    QString statut;
    std::optional<QString> decidePar;
    std::optional<QDateTime> decideAt;
    std::optional<QDateTime> createdAt;
    bool expiree = false;

    // From a row of the lists (texts as the server gives them, `expiree` computed).
    static DemandeAcces _depuis(const LigneSql& ligne);
};

// Access requests by which a new PC obtains the shop's database password.
//
// Requesting side (a station without a usable password): its own short connections as the
// restricted account `tarmelon_pairing` (ConnexionMariaDb::ouvrir: TLS, the login-method
// restriction, the shop's authority when installed, the data layer's port; 15 s to log in
// and per statement), opened and closed by each operation. Never through DatabaseService's
// connection.
//
// Deciding side (a connected station): every statement through DatabaseService. `accepter`
// and `refuser` are refused without code 907 of the acting session, before anything is read
// or written: acceptance hands out the database password. Each decision is one transaction
// that reads the code on the acting account's row first (AidesDonnees::autoriseEnBase).
//
// Synchronous, except `preparer`: screens call it through lancerTache. No password is
// ever logged.
class DemandeAccesService {
public:
    static constexpr int droitDecision = 907;
    static constexpr int minutesValidite = 30; // `_minutes`
    static constexpr int delaiSecondes = 15;
    static constexpr int pauseSuiviMs = 3000;

    // `db` may be null on the requesting side; the deciding operations then throw
    // "DemandeAccesService créé sans DatabaseService".
    explicit DemandeAccesService(DatabaseService* db = nullptr);
    virtual ~DemandeAccesService();

    // --- requesting side ---
    // A new request: host and name trimmed, a fresh identifier, a key pair made on a worker
    // (the future ends there; wait on it with a watcher or a continuation, never `result()`
    // on the GUI thread).
    static QFuture<DemandeEnCours> preparer(const QString& hote, const QString& nom);
    // Inserts the row (a duplicate, error 1062, counts as sent) and sets `envoyee`.
    void envoyer(DemandeEnCours& demande);
    // One check (inserting first when not yet sent). Never throws: failures are `injoignable`,
    // with their `motif` when the server refused the request or the account's login.
    ResultatSuivi verifier(DemandeEnCours& demande);
    // Checks every `pauseMs` until a final state (acceptee, refusee, expiree) or until
    // `annule` is set or `auResultat` answers false; each result goes to `auResultat`.
    // Blocks its thread: run it on a worker.
    void suivre(DemandeEnCours& demande, const std::function<bool(const ResultatSuivi&)>& auResultat,
                const std::atomic<bool>& annule, int pauseMs = pauseSuiviMs);
    // The password from `mdp_chiffre` (base64 of RSA-OAEP SHA-256 for the request's key).
    static QString dechiffrer(const DemandeEnCours& demande, const QString& chiffre);
    // The hosts of the PC's private networks where the restricted account can log in.
    QStringList rechercherServeurs(const DatabaseService& db);

    // --- deciding side ---
    QList<DemandeAcces> demandesEnAttente(int limite = 20);
    QList<DemandeAcces> historique(); // at most 50
    // Throws Erreur with the message to show (see the texts in the source).
    void accepter(const SessionAuth& session, const DemandeAcces& demande, const QString& decideur,
                  CredentialsService& credentials);
    void refuser(const SessionAuth& session, const DemandeAcces& demande, const QString& decideur);
    void nettoyer();
    // Base64 of the password encrypted for `clePublique`; Erreur "Clé de la demande invalide —
    // demande à refuser." when the key text is not a modulus of at least 2048 bits and an
    // exponent, both in hexadecimal, joined by ":".
    static QString chiffrerPour(const QString& clePublique, const QString& motDePasse);

protected:
    // The restricted account's connection to `hote`.
    virtual ParametresConnexion parametresJumelage(const QString& hote) const;

private:
    DatabaseService& exigerDb() const;
    // Opens the restricted account's connection to `hote`; throws when it cannot.
    std::unique_ptr<ConnexionMariaDb> connecterJumelage(const QString& hote) const;

    DatabaseService* db_;
};
