/*
 * Owns the one shared database connection and runs statements on it one at a time, in the order
 * their tickets were taken. A statement goes through query or queryAsync, waits its turn, then
 * reaches executerRequete, which opens the connection if needed and may resend once after a loss.
 * A loss closes the connection, records the kind of failure and hands over to Reconnexion, whose
 * steps call back into this class to reconnect or to search the local network for the server. The
 * connection belongs to whoever holds the current turn, while the address and password have a
 * small mutex of their own.
 */
#include "services/database_service.h"

#include "services/reconnexion.h"
#include "services/reseau_tablette/client_tablette.h"
#include "core/secrets/stockage_secrets.h"
#include "core/sql/reseau_local.h"
#include "core/utils/installation.h"
#include "core/utils/pool_attente.h"
#include "core/utils/preferences.h"
#include "core/sql/requete_nommee.h"

#include <QDebug>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

const QString cleHote = QStringLiteral("server_host");
// Server error code for a refused login. _connecter singles it out because it leads to no
// scheduled reconnection, unlike the other connection errors.
constexpr unsigned int codeAccesRefuse = 1045;

// The service whose lock this thread holds, if any: a locked operation started from
// inside another one would wait for itself.
thread_local const DatabaseService* detenteurVerrou = nullptr;

} // namespace

QString texteDbEchecType(DbEchecType type)
{
    switch (type) {
    case DbEchecType::aucun: return QStringLiteral("DbEchecType.aucun");
    case DbEchecType::identifiantsRefuses: return QStringLiteral("DbEchecType.identifiantsRefuses");
    case DbEchecType::serveurInjoignable: return QStringLiteral("DbEchecType.serveurInjoignable");
    }
    return {};
}

QString sqlEscape(const QString& texte)
{
    QString resultat = texte;
    resultat.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    resultat.replace(QLatin1Char('\''), QStringLiteral("''"));
    return resultat;
}

// C++ makes the first initialisation of a local static thread-safe, so simultaneous first calls
// still build a single service. As that object is not deleted, the destructor does not run for it
// at exit.
DatabaseService& DatabaseService::instance()
{
    static DatabaseService* service = new DatabaseService(); // lives until the process ends
    return *service;
}

// Falls back to 3307 when the variable is unset, not a number, zero or beyond 65535: "3310" gives
// 3310, while "70000" and "abc" both give 3307.
unsigned int DatabaseService::portConfigure()
{
    bool ok = false;
    const unsigned int port = qEnvironmentVariable("TARMELON_BD_PORT").toUInt(&ok);
    return ok && port > 0 && port < 65536 ? port : 3307;
}

DatabaseService::DatabaseService()
    : port_(portConfigure())
{
    fileAsync_.setMaxThreadCount(1); // queued statements start in call order
    fileAsync_.setExpiryTimeout(30'000);
    Reconnexion::Etapes etapes;
    etapes.estConnecte = [this] { return connecte_.load(); };
    // Closes before connecting, so each try starts from a fresh connection even if a dead one is
    // still held. _connecter reports an ErreurBd through connecte_ instead of throwing it, hence
    // the flag as the result.
    etapes.retablir = [this] {
        _fermer();
        _connecter();
        return connecte_.load();
    };
    // The test on echec_ comes first so that refused credentials do not start a network scan: the
    // server did answer, and another address is not the remedy.
    etapes.rechercher = [this] { return echec_ == DbEchecType::serveurInjoignable && _rechercherServeur(); };
    etapes.enchainer = [this](const std::function<void()>& essai) { _avecVerrou(essai); };
    reconnexion_ = new Reconnexion(std::move(etapes), [this] { notifier(); }, this);
}

// The queued statements capture this and use connexion_, so they must all have finished before the
// connection is closed and the members go away.
DatabaseService::~DatabaseService()
{
    fileAsync_.waitForDone();
    if (connexion_) connexion_->close();
}

// Takes only the small mutex, not a ticket, so the address can be read while a long statement is
// running. The copy is made before the mutex is released.
QString DatabaseService::hote() const
{
    QMutexLocker garde(&verrouHote_);
    return hote_;
}

QString DatabaseService::adresseNonEnregistree() const
{
    QMutexLocker garde(&verrouHote_);
    return adresseNonEnregistree_;
}

void DatabaseService::_planifierReconnexion() { reconnexion_->perdu(); }
void DatabaseService::_arreterReconnexion() { reconnexion_->retabli(); }

bool DatabaseService::reconnexionEnCours() const { return reconnexion_->enCours(); }
bool DatabaseService::minuterieReconnexionActive() const { return reconnexion_->minuterieActive(); }
int DatabaseService::nombreTicksReconnexion() const { return reconnexion_->ticks(); }
void DatabaseService::definirIntervalleReconnexion(int millisecondes) { reconnexion_->definirIntervalle(millisecondes); }

// --- the lock ---------------------------------------------------------------------------

quint64 DatabaseService::prendreTicket()
{
    // Tickets are numbered without gaps and served in that order: while 7 is being served, 8 and 9
    // wait, and 8 goes next whichever thread wakes first. Each ticket taken must reach
    // attendreTour and then libererTour, otherwise ticketServi_ stops at it and the later
    // operations wait forever.
    std::lock_guard garde(verrouTickets_);
    return prochainTicket_++;
}

void DatabaseService::attendreTour(quint64 ticket)
{
    std::unique_lock garde(verrouTickets_);
    // The condition is checked again at each wake-up, because libererTour wakes every waiter and a
    // wait can also end spuriously. Only the thread whose number is being served goes on.
    tourChange_.wait(garde, [&] { return ticketServi_ == ticket; });
    detenteurVerrou = this;
}

void DatabaseService::libererTour()
{
    // Cleared while the turn is still held; left set, it would make this thread's next query look
    // nested and be refused.
    detenteurVerrou = nullptr;
    {
        std::lock_guard garde(verrouTickets_);
        ++ticketServi_;
    }
    // Each waiter needs its own number, so all are woken. Waking just one could pick a thread
    // whose turn has not come, and the right one would sleep on.
    tourChange_.notify_all();
}

// Must be called before a ticket is taken: throwing afterwards would leave a number in the
// sequence that is not released. Only the current thread's own hold is tested, so calls from other
// threads simply queue up.
void DatabaseService::refuserSiDansVerrou(const char* operation) const
{
    if (detenteurVerrou == this)
        throw ErreurBd(QStringLiteral("Appel refusé : %1 lancée pendant une autre opération sur la base "
                                      "(dans une transaction, utilisez la connexion qu'elle reçoit).")
                           .arg(QString::fromUtf8(operation)),
                       ErreurBd::Nature::Refus);
}

// --- connection --------------------------------------------------------------------------

QString DatabaseService::motDePasse() const
{
    QMutexLocker garde(&verrouHote_);
    return motDePasse_;
}

// hote() and motDePasse() each take verrouHote_ themselves, so call this without holding it. The
// certificate authority is set only when its file exists; otherwise the field keeps its default.
ParametresConnexion DatabaseService::parametresConnexion() const
{
    ParametresConnexion p;
    p.hote = hote();
    p.port = port_;
    p.motDePasse = motDePasse();
    const QString autorite = Installation::fichierAutoriteCertification();
    if (QFileInfo::exists(autorite)) p.fichierAutorite = autorite;
    return p;
}

// Call it under the lock, since it replaces connexion_. A database error is not thrown: callers
// read connecte_ afterwards, and echec_ tells why. With no password nothing is tried and no
// reconnection is scheduled, because waiting would not supply one. Success ends any reconnection
// in progress.
void DatabaseService::_connecter()
{
    if (motDePasse().isEmpty()) {
        identifiantsManquants_ = true;
        connexion_.reset();
        connecte_ = false;
        qInfo().noquote() << "[DB] Identifiants introuvables (Credential Manager vide) — connexion non tentée.";
        return;
    }
    const ParametresConnexion p = parametresConnexion();
    try {
        connexion_ = ConnexionMariaDb::ouvrir(p);
        connecte_ = true;
        identifiantsManquants_ = false;
        echec_ = DbEchecType::aucun;
        _arreterReconnexion();
        qInfo().noquote() << QStringLiteral("[DB] Connecté à %1:%2/%3").arg(p.hote).arg(p.port).arg(p.base);
    } catch (const ErreurBd& e) {
        connexion_.reset();
        connecte_ = false;
        qInfo().noquote() << "[DB] Connexion échouée :" << e.message();
        if (e.code() == codeAccesRefuse) {
            echec_ = DbEchecType::identifiantsRefuses; // another try would be refused the same way
        } else {
            echec_ = DbEchecType::serveurInjoignable;
            _planifierReconnexion();
        }
    }
}

// Opens the connection on demand, so the first statement after a loss also acts as a reconnection
// attempt. The reference stays valid only until _fermer or _connecter drops or replaces the
// connection: do not keep it past the current turn.
ConnexionSql& DatabaseService::_connexionActive()
{
    if (!connexion_ || !connecte_) _connecter();
    if (connexion_ && connecte_) return *connexion_;
    throw ErreurBd(QStringLiteral("Base de données inaccessible (%1)").arg(hote()),
                   ErreurBd::Nature::Inaccessible);
}

void DatabaseService::_fermer()
{
    if (connexion_) connexion_->close();
    connexion_.reset();
    connecte_ = false;
}

// Errors that do not mean a lost connection, such as a faulty statement, return at once and leave
// the connection open. For a loss, the connection is dropped first, so the next _connexionActive
// opens a new one instead of reusing the dead one.
void DatabaseService::signalerPerte(const ErreurBd& erreur)
{
    if (!erreur.connexionPerdue()) return;
    qInfo().noquote() << "[DB] Connexion perdue :" << erreur.message();
    _fermer();
    echec_ = DbEchecType::serveurInjoignable;
    _planifierReconnexion();
}

QString DatabaseService::messageConnexionPerdue()
{
    return QStringLiteral("Connexion au serveur perdue : l'opération n'a pas abouti. Réessayez dans un instant.");
}

// Replaces only the text; nature and code are kept because executerRequete decides on them whether
// to resend. An error whose outcome is unknown passes unchanged, since the French message states
// that the operation did not succeed, which cannot be claimed there.
ErreurBd DatabaseService::enFrancais(const ErreurBd& erreur)
{
    if (!erreur.connexionPerdue() || erreur.issueInconnue()) return erreur;
    return ErreurBd(messageConnexionPerdue(), erreur.nature(), erreur.code());
}

// The pointer is passed by reference because the connection may be replaced during the call: on
// return it designates the one on which the transaction is open, and the rest of the transaction
// must use that one.
void DatabaseService::commencerTransaction(ConnexionSql*& connexion)
{
    connexion = &_connexionActive();
    try {
        connexion->execute(QStringLiteral("START TRANSACTION"));
        return;
    } catch (const ErreurBd& e) {
        signalerPerte(e);
        // An error other than a loss would come back on a second try, so it goes to the caller as
        // it is.
        if (!e.connexionPerdue()) throw;
    }
    // Nothing ran yet: a connection that died while idle is reopened and the transaction
    // started again, once.
    connexion = &_connexionActive();
    // This second failure is final: it is reported as a loss if it is one, then thrown, so a
    // server that keeps dropping connections cannot cause an endless loop.
    try {
        connexion->execute(QStringLiteral("START TRANSACTION"));
    } catch (const ErreurBd& e) {
        signalerPerte(e);
        throw enFrancais(e);
    }
}

// --- operations --------------------------------------------------------------------------

void DatabaseService::init(const QString& motDePasse)
{
    // Runs under the lock: the connection is never replaced under a statement in flight.
    _avecVerrou([&] {
        {
            // The mutex is held for this block only: motDePasse() and _connecter below take it
            // again. An empty argument keeps the password already known, so init can be called
            // again without supplying it.
            QMutexLocker garde(&verrouHote_);
            if (!motDePasse.isEmpty()) motDePasse_ = motDePasse;
            hote_ = Preferences::texte(cleHote, QStringLiteral("127.0.0.1")).trimmed();
            // Covers a stored value that is present but blank, for which the default given to
            // Preferences::texte may not apply.
            if (hote_.isEmpty()) hote_ = QStringLiteral("127.0.0.1");
        }
        if (!this->motDePasse().isEmpty()) {
            _connecter();
        } else {
            identifiantsManquants_ = true;
            connecte_ = false;
            qInfo().noquote() << "[DB] Identifiants introuvables (Credential Manager vide) — connexion non tentée.";
        }
    });
}

void DatabaseService::configurerHote(const QString& hote)
{
    const QString adresse = hote.trimmed();
    // Stored and adopted in one step under the lock: a search cannot store another address
    // in between, and an address that cannot be stored is not used.
    const bool enregistree = _avecVerrou([&] {
        if (!Preferences::ecrire(cleHote, adresse)) return false;
        {
            QMutexLocker garde(&verrouHote_);
            hote_ = adresse;
            adresseNonEnregistree_.clear();
        }
        // The connection is closed even when the address has not changed, which is what lets
        // ConnexionServeur::reessayer force a new attempt. A failed connection does not throw
        // here; the result is in connecte_.
        _fermer();
        _connecter();
        return true;
    });
    // Sent once the lock is released, and before the possible throw, so listeners are told in both
    // cases.
    notifier();
    if (!enregistree)
        throw Erreur(QStringLiteral("L'adresse du serveur n'a pas pu être enregistrée : les préférences de ce poste (%1) "
                                    "ne peuvent pas être écrites.")
                         .arg(Preferences::fichier()));
}

// Makes a single attempt. _connexionActive stays outside the try: its "inaccessible" error already
// has a French text, and _connecter has already dealt with the failed opening.
ResultatSql DatabaseService::executerSurConnexion(const QString& sql, const ParametresSql& params)
{
    ConnexionSql& connexion = _connexionActive();
    try {
        return connexion.execute(sql, params);
    } catch (const ErreurBd& e) {
        signalerPerte(e);
        throw enFrancais(e);
    }
}

ResultatSql DatabaseService::executerRequete(const QString& sql, const ParametresSql& params)
{
    try {
        return executerSurConnexion(sql, params);
    } catch (const ErreurBd& e) {
        // Resends only what cannot take effect twice. A loss classed ConnexionAvant allows any
        // statement again; one classed ConnexionPendant allows reads only, because the server may
        // have applied a write before the link broke. An UPDATE that takes 1 from a stock could
        // otherwise take 2.
        const bool renvoyer = e.nature() == ErreurBd::Nature::ConnexionAvant
                              || (e.nature() == ErreurBd::Nature::ConnexionPendant && estLectureSeule(sql));
        if (!renvoyer) throw;
        return executerSurConnexion(sql, params); // once, on a new connection
    }
}

ResultatSql DatabaseService::query(const QString& sql, const ParametresSql& params)
{
    // Checked before prendreTicket is evaluated, so a refused call uses up no ticket.
    refuserSiDansVerrou("requête");
    return executerAvecTicket(prendreTicket(), [&] { return executerRequete(sql, params); });
}

QFuture<ResultatSql> DatabaseService::queryAsync(const QString& sql, const ParametresSql& params)
{
    // Refused here as well, although the work runs on another thread: a caller holding the turn
    // and waiting for the future would block the very turn the worker needs.
    refuserSiDansVerrou("requête");
    // The ticket and the place in the worker's queue are taken together, so that the
    // worker always starts the operation whose turn comes first.
    std::lock_guard garde(verrouFileAsync_);
    // With a single worker, ticket 6 queued ahead of ticket 5 would block for good: the worker
    // would wait for 5, which sits behind it in the queue.
    const quint64 ticket = prendreTicket();
    // The statement and its parameters are captured by value because the caller's objects may be
    // gone when the worker starts. An exception thrown inside is delivered through the future.
    return QtConcurrent::run(&fileAsync_, [this, ticket, sql, params] {
        return executerAvecTicket(ticket, [&] { return executerRequete(sql, params); });
    });
}

// --- reconnection ---------------------------------------------------------------------------

bool DatabaseService::reessayer(bool rechercher) { return reconnexion_->reessayer(rechercher); }

// --- server search ---------------------------------------------------------------------------

QStringList DatabaseService::_adressesReseauLocal() const
{
    return ReseauLocal::candidats(ReseauLocal::adressesDuPc(), hote());
}

QStringList DatabaseService::adressesAvecPortOuvert() const
{
    return ReseauLocal::portOuvert(_adressesReseauLocal(), static_cast<unsigned short>(port_));
}

QStringList DatabaseService::tablettesSurLeReseau() const
{
    return ReseauLocal::portOuvert(_adressesReseauLocal(), portTablette);
}

// Works on a copy of the parameters and a connection of its own, so neither connexion_ nor the
// stored address changes. An empty optional means success; a text is the reason for the failure.
std::optional<QString> DatabaseService::testerConnexion(const QString& hote) const
{
    ParametresConnexion p = parametresConnexion();
    if (p.motDePasse.isEmpty()) return QStringLiteral("Identifiants de connexion introuvables");
    p.hote = hote.trimmed();
    p.delaiConnexionSecondes = 5;
    p.delaiRequeteSecondes = 5;
    try {
        std::unique_ptr<ConnexionMariaDb> connexion = ConnexionMariaDb::ouvrir(p);
        connexion->execute(QStringLiteral("SELECT 1"));
        connexion->close();
        return std::nullopt;
    } catch (const std::exception& e) {
        return messageErreur(e);
    }
}

// Looks for the server at another address of the local network and adopts the first one that
// accepts the shop's login. Runs under the lock through Reconnexion's steps, since it ends in
// _connecter. A server configured as this very PC is not searched for elsewhere.
bool DatabaseService::_rechercherServeur()
{
    const QString actuel = hote();
    if (actuel == QStringLiteral("127.0.0.1") || actuel == QStringLiteral("localhost") || actuel == QStringLiteral("::1"))
        return connecte_;
    rechercheEnCours_ = true;
    notifier();
    try {
        for (const QString& adresse : adressesAvecPortOuvert()) {
            if (adresse == actuel) continue;
            // An open port proves only that something listens there. The full login must succeed
            // before the address replaces the current one.
            if (const auto raison = testerConnexion(adresse)) {
                qInfo().noquote() << QStringLiteral("[DB] Serveur écarté (%1) : %2").arg(adresse, *raison);
                continue;
            }
            qInfo().noquote() << QStringLiteral("[DB] Serveur retrouvé : %1 -> %2").arg(actuel, adresse);
            // The shop keeps selling on the address found even when it cannot be stored;
            // the screens say so, since the next start goes back to the stored one.
            const bool enregistree = Preferences::ecrire(cleHote, adresse);
            if (!enregistree)
                qInfo().noquote() << QStringLiteral("[DB] Adresse %1 non enregistrée dans %2").arg(adresse, Preferences::fichier());
            {
                // The new address must be in place before _connecter, which reads it through
                // parametresConnexion. The warning is set or cleared in the same locked block, so
                // it matches the address.
                QMutexLocker garde(&verrouHote_);
                hote_ = adresse;
                adresseNonEnregistree_ =
                    enregistree ? QString()
                                : QStringLiteral("Le serveur a été retrouvé à l'adresse %1, mais elle n'a pas pu être "
                                                 "enregistrée (%2) : au prochain démarrage, corrigez l'adresse dans "
                                                 "les paramètres du serveur.")
                                      .arg(adresse, Preferences::fichier());
            }
            _connecter();
            // A server can pass the test and still fail the real connection; the loop then goes on
            // to the next candidate.
            if (connecte_) break;
        }
    } catch (const std::exception& e) {
        qInfo().noquote() << "[DB] Recherche du serveur échouée :" << messageErreur(e);
    }
    // Reached after an exception too, since the catch above does not rethrow: the search flag
    // cannot stay set.
    rechercheEnCours_ = false;
    return connecte_;
}

// The caller owns the returned connection, which stays outside the ticket queue: a long job on it
// does not hold up the shared one. Negative delays count as 0. Failures are thrown, including a
// missing password, so the result needs no null test.
std::unique_ptr<ConnexionSql> DatabaseService::nouvelleConnexionDediee(int delaiConnexionSecondes,
                                                                       int delaiLectureSecondes) const
{
    ParametresConnexion p = parametresConnexion();
    if (p.motDePasse.isEmpty()) throw Erreur(QStringLiteral("Identifiants de connexion introuvables"));
    p.delaiConnexionSecondes = std::max(0, delaiConnexionSecondes); // 0: no limit of ours, the system's
    p.delaiRequeteSecondes = std::max(0, delaiLectureSecondes);
    return ConnexionMariaDb::ouvrir(p);
}

// --- tablet client mode (being written) ---

bool DatabaseService::modeClientTablette() const { return false; }
std::shared_ptr<ClientTablette> DatabaseService::clientTablette() const { return nullptr; }
void DatabaseService::activerModeClientTablette(const QString&, const QByteArray&, const QString&)
{
    throw Erreur(QStringLiteral("Mode tablette indisponible."));
}
void DatabaseService::quitterModeClientTablette() {}
bool DatabaseService::_ouvrirClientTablette() { return false; }
void DatabaseService::_perteTablette() {}
StockageSecrets& DatabaseService::stockageSecrets() const { return StockageSecrets::systeme(); }
quint16 DatabaseService::portClientTablette() const { return portTablette; }
int DatabaseService::delaiClientTabletteMs() const { return ClientTablette::delaiParDefautMs; }
