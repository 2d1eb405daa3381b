/*
 * Lets a station without the database password ask for it and wait for the answer. preparer makes
 * a key pair and an identifier, verifier inserts the request on its first successful pass and then
 * reads its row, and suivre repeats verifier until there is a decision, an expiry or a cancel. The
 * password comes back encrypted with the request's public key, so the same DemandeEnCours must be
 * kept from start to finish: it holds the private key and the sent flag. Each exchange opens its
 * own connection with the pairing account and closes it afterwards.
 */
#include "services/reseau_tablette/demande_acces_service.h"

#include "core/tablette/chiffrement_tablette.h"
#include "models/lecture_ligne.h"
#include "services/base/database_service.h"
#include "services/reseau_tablette/pairing_service.h"

#include <QDebug>

#include <chrono>
#include <exception>
#include <memory>
#include <thread>

namespace {

constexpr unsigned int erreurDoublon = 1062; // ER_DUP_ENTRY: the row of this request is there
constexpr unsigned int erreurSignal = 1644;   // the server's own refusal (too many pending requests)

// What the user should read about a failed check, when its reason is known.
QString motifEchec(const std::exception_ptr& echec)
{
    // Rethrowing is the way to recover the type behind an exception_ptr. Failures other than the
    // two recognised here give an empty reason.
    try {
        std::rethrow_exception(echec);
    } catch (const ErreurBd& e) {
        if (PairingService::connexionRefusee(e)) return PairingService::messageCompteChange;
        if (e.nature() == ErreurBd::Nature::Serveur && e.code() == erreurSignal) return e.message();
    } catch (...) {
    }
    return {};
}

// Closes a restricted connection on every path; a failure to close is ignored.
struct Fermeture {
    // Not owned: the guard is declared after the unique_ptr that holds the connection, so it is
    // destroyed first and closes an object that still exists.
    ConnexionMariaDb* connexion = nullptr;
    ~Fermeture()
    {
        if (!connexion) return;
        try {
            // An exception leaving a destructor would end the program, hence the catch-all around
            // the close.
            connexion->close();
        } catch (...) {
        }
    }
};

} // namespace

DemandeAccesService::DemandeAccesService(DatabaseService* db) : db_(db) {}
DemandeAccesService::~DemandeAccesService() = default;

QString DemandeEnCours::codeVerification() const { return ChiffrementTablette::codeVerification(paire.clePublique()); }

// --- requesting side ---

QFuture<DemandeEnCours> DemandeAccesService::preparer(const QString& hote, const QString& nom)
{
    // Drawn once per request and stored as poste_id: verifier finds the row by it, and a repeated
    // insertion is recognised by it.
    const QString identifiant = ChiffrementTablette::identifiantAleatoire();
    return ChiffrementTablette::genererPaire().then(
        [hote = hote.trimmed(), nom = nom.trimmed(), identifiant](PaireRsa paire) {
            DemandeEnCours demande;
            demande.hote = hote;
            demande.identifiant = identifiant;
            demande.nom = nom;
            demande.paire = std::move(paire);
            return demande;
        });
}

ParametresConnexion DemandeAccesService::parametresJumelage(const QString& hote) const
{
    // Without a data layer of its own (the requesting station), the port that the data layer
    // is configured with.
    const unsigned int port = db_ ? db_->port() : DatabaseService::portConfigure();
    return PairingService::parametresCompteJumelage(hote, port, delaiSecondes, delaiSecondes);
}

std::unique_ptr<ConnexionMariaDb> DemandeAccesService::connecterJumelage(const QString& hote) const
{
    // A blank address or a missing pairing password stops here with a clear message, before any
    // connection is tried.
    if (hote.trimmed().isEmpty()) throw Erreur(QStringLiteral("adresse du serveur absente"));
    const ParametresConnexion p = parametresJumelage(hote.trimmed());
    if (p.motDePasse.isEmpty())
        throw Erreur(QStringLiteral("réglage %1 absent de config/installation.ini").arg(PairingService::cleReglageJumelage));
    return ConnexionMariaDb::ouvrir(p);
}

void DemandeAccesService::envoyer(DemandeEnCours& demande)
{
    const std::unique_ptr<ConnexionMariaDb> connexion = connecterJumelage(demande.hote);
    const Fermeture fermeture{connexion.get()};
    try {
        connexion->execute(QStringLiteral("INSERT INTO demandes_acces (poste_id, nom_poste, plateforme, cle_publique) "
                                          "VALUES (:id, :nom, :plateforme, :cle)"),
                           {{QStringLiteral("id"), demande.identifiant},
                            {QStringLiteral("nom"), demande.nom},
                            {QStringLiteral("plateforme"), QStringLiteral("windows")},
                            {QStringLiteral("cle"), demande.paire.clePublique()}});
    } catch (const ErreurBd& e) {
        // A first insertion whose answer was lost: the row is there.
        if (e.nature() != ErreurBd::Nature::Serveur || e.code() != erreurDoublon) throw;
    }
    // Reached after a successful insertion or a duplicate one. Any other error leaves the flag
    // unset, so the next verifier call sends the same identifier again without creating a second
    // request.
    demande.envoyee = true;
}

// Does one check and reports failures as `injoignable` instead of throwing, which lets suivre
// carry on through a network cut.
ResultatSuivi DemandeAccesService::verifier(DemandeEnCours& demande)
{
    try {
        if (!demande.envoyee) envoyer(demande);
        ResultatSql lu;
        {
            // The inner block closes the connection as soon as the row is read, before any
            // decryption.
            const std::unique_ptr<ConnexionMariaDb> connexion = connecterJumelage(demande.hote);
            const Fermeture fermeture{connexion.get()};
            lu = connexion->execute(
                QStringLiteral("SELECT statut, mdp_chiffre, (created_at < NOW() - INTERVAL %1 MINUTE) AS expiree "
                               "FROM demandes_acces WHERE poste_id = :id")
                    .arg(minutesValidite),
                {{QStringLiteral("id"), demande.identifiant}});
        }
        // A request that was sent but has no row any more, for example after nettoyer deleted it,
        // counts as expired.
        if (lu.rows.isEmpty()) return {EtatDemande::expiree, {}, {}};
        const LectureLigne ligne(lu.rows.first());
        const QString statut = ligne.texte(QStringLiteral("statut"));
        // The decision is looked at before the age: a request accepted at minute 29 and read at
        // minute 31 still yields its password.
        if (statut == QLatin1String("acceptee")) {
            const QString chiffre = ligne.texte(QStringLiteral("mdp_chiffre"));
            // Accepted but the password not written yet: go on checking.
            if (chiffre.isEmpty()) return {EtatDemande::enAttente, {}, {}};
            // If the decryption throws, the catch below turns it into `injoignable`, not into a
            // final state.
            return {EtatDemande::acceptee, dechiffrer(demande, chiffre), {}};
        }
        if (statut == QLatin1String("refusee")) return {EtatDemande::refusee, {}, {}};
        if (ligne.texte(QStringLiteral("expiree")) == QLatin1String("1")) return {EtatDemande::expiree, {}, {}};
        return {EtatDemande::enAttente, {}, {}};
    } catch (...) {
        const std::exception_ptr echec = std::current_exception();
        qDebug().noquote() << QStringLiteral("[DemandeAcces] vérification : ") + messageErreur(echec);
        return {EtatDemande::injoignable, {}, motifEchec(echec)};
    }
}

// Blocks the calling thread until it ends, so `demande` and `annule` must outlive the call, and
// the cancel has to come from another thread or from the callback.
void DemandeAccesService::suivre(DemandeEnCours& demande, const std::function<bool(const ResultatSuivi&)>& auResultat,
                                 const std::atomic<bool>& annule, int pauseMs)
{
    using namespace std::chrono;
    while (!annule) {
        const ResultatSuivi resultat = verifier(demande);
        // A cancel that arrives during a check drops its result without calling back.
        if (annule) return;
        // The callback ends the loop by returning false; `enAttente` and `injoignable` otherwise
        // lead to another check.
        if (!auResultat(resultat)) return;
        if (resultat.etat == EtatDemande::acceptee || resultat.etat == EtatDemande::refusee
            || resultat.etat == EtatDemande::expiree)
            return;
        // The pause counts from the end of the check; a cancel ends it at once.
        const auto fin = steady_clock::now() + milliseconds(pauseMs);
        // Sleeps in slices of at most 20 ms so that a cancel is noticed quickly: a 50 ms pause
        // takes about 20, 20 and 10. A pause of 0 or less checks again at once.
        while (!annule && steady_clock::now() < fin)
            std::this_thread::sleep_for(std::min<steady_clock::duration>(milliseconds(20), fin - steady_clock::now()));
    }
}

QString DemandeAccesService::dechiffrer(const DemandeEnCours& demande, const QString& chiffre)
{
    return QString::fromUtf8(ChiffrementTablette::dechiffrerRsa(demande.paire.clePrivee(), chiffre.trimmed()));
}

// Keeps the candidates on which the pairing account can log in; an open port alone is not enough.
// They are tried one after the other, and if the scan itself fails the list is empty.
QStringList DemandeAccesService::rechercherServeurs(const DatabaseService& db)
{
    QStringList trouves;
    QStringList candidats;
    try {
        candidats = db.adressesAvecPortOuvert();
    } catch (...) {
        return trouves;
    }
    for (const QString& adresse : candidats) {
        try {
            const std::unique_ptr<ConnexionMariaDb> connexion = connecterJumelage(adresse);
            const Fermeture fermeture{connexion.get()};
            trouves.append(adresse);
        } catch (...) {
            // Not the shop's server, or not reachable: left out.
        }
    }
    return trouves;
}
