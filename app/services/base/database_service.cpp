#include "services/base/database_service.h"

#include "services/base/echec_schema.h"
#include "services/base/reconnexion.h"
#include "services/lien_tablette/client_tablette.h"
#include "core/secrets/stockage_secrets.h"
#include "core/tablette/objet_json.h"
#include "core/sql/reseau_local.h"
#include "core/sql/serveurs_connus.h"
#include "core/utils/installation.h"
#include "core/utils/pool_attente.h"
#include "core/utils/preferences.h"
#include "core/sql/requete_nommee.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <utility>

namespace {

const QString cleHote = QStringLiteral("server_host");
constexpr unsigned int codeAccesRefuse = 1045;

// The service whose lock this thread holds, if any: a locked operation started from
// inside another one would wait for itself.
thread_local const DatabaseService* detenteurVerrou = nullptr;

// Set while this thread runs a reconnection try of tablet mode, which takes no lock.
thread_local bool essaiTabletteSansVerrou = false;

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

QString sqlLitteral(const QString& texte) { return QLatin1Char('\'') + sqlEscape(texte) + QLatin1Char('\''); }

QString sqlIdentifiant(const QString& nom)
{
    QString double_ = nom;
    double_.replace(QLatin1Char('`'), QStringLiteral("``"));
    return QLatin1Char('`') + double_ + QLatin1Char('`');
}

DatabaseService& DatabaseService::instance()
{
    static DatabaseService* service = new DatabaseService(); // lives until the process ends
    return *service;
}

unsigned int DatabaseService::portConfigure()
{
    bool ok = false;
    const unsigned int port = qEnvironmentVariable("TARMELON_BD_PORT").toUInt(&ok);
    return ok && port > 0 && port < 65536 ? port : 3307;
}

unsigned int DatabaseService::portServeurLocal()
{
    QFile fichier(Installation::chemin(QStringLiteral("mysql/port")));
    if (fichier.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const unsigned int port = QString::fromUtf8(fichier.readAll()).trimmed().toUInt(&ok);
        if (ok && port > 0 && port < 65536) return port;
    }
    return portConfigure();
}

ParametresConnexion DatabaseService::parametresRootLocal(const QString& motDePasseRoot, unsigned int port)
{
    ParametresConnexion p;
    p.hote = QStringLiteral("127.0.0.1");
    p.port = port;
    p.utilisateur = QStringLiteral("root");
    p.motDePasse = motDePasseRoot;
    p.base = QStringLiteral("mysql");
    Installation::completerSecurite(p.fichierAutorite, p.fichierServeursConnus);
    return p;
}

DatabaseService::DatabaseService()
    : port_(portConfigure())
{
    fileAsync_.setMaxThreadCount(1); // queued statements start in call order
    fileAsync_.setExpiryTimeout(30'000);
    Reconnexion::Etapes etapes;
    etapes.estConnecte = [this] { return connecte_.load(); };
    etapes.retablir = [this] {
        if (const auto client = clientTablette()) return _retablirTablette(client);
        // A tablet's try runs without the lock: when the station left tablet mode meanwhile,
        // the shop's connection is not touched from here (leaving reconnects it, locked).
        if (essaiTabletteSansVerrou) return connecte_.load();
        _fermer();
        _connecter();
        return connecte_.load();
    };
    etapes.rechercher = [this] {
        if (const auto client = clientTablette()) return _rechercherTablette(client);
        if (essaiTabletteSansVerrou) return connecte_.load();
        return echec_ == DbEchecType::serveurInjoignable && _rechercherServeur();
    };
    etapes.enchainer = [this](const std::function<void()>& essai) {
        // A tablet's try works on its own client and takes no lock: the statements queued
        // meanwhile fail on their own time limit instead of waiting for a whole search.
        if (modeClientTablette()) {
            essaiTabletteSansVerrou = true;
            struct Fin {
                ~Fin() { essaiTabletteSansVerrou = false; }
            } fin;
            essai();
        } else
            _avecVerrou(essai);
    };
    reconnexion_ = new Reconnexion(std::move(etapes), [this] { notifier(); }, this);
}

DatabaseService::~DatabaseService()
{
    fileAsync_.waitForDone();
    if (connexion_) connexion_->close();
    if (clientTablette_) clientTablette_->fermer();
}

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
    std::lock_guard garde(verrouTickets_);
    return prochainTicket_++;
}

void DatabaseService::attendreTour(quint64 ticket)
{
    std::unique_lock garde(verrouTickets_);
    tourChange_.wait(garde, [&] { return ticketServi_ == ticket; });
    detenteurVerrou = this;
}

void DatabaseService::libererTour()
{
    detenteurVerrou = nullptr;
    {
        std::lock_guard garde(verrouTickets_);
        ++ticketServi_;
    }
    tourChange_.notify_all();
}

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

ParametresConnexion DatabaseService::parametresConnexion() const
{
    ParametresConnexion p;
    p.hote = hote();
    p.port = port_;
    p.motDePasse = motDePasse();
    Installation::completerSecurite(p.fichierAutorite, p.fichierServeursConnus);
    return p;
}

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
        ++connexionsOuvertes_;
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

ConnexionSql& DatabaseService::_connexionActive()
{
    if (modeClientTablette())
        throw ErreurBd(QStringLiteral("Indisponible sur un appareil relié à une tablette."), ErreurBd::Nature::Refus);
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

ErreurBd DatabaseService::enFrancais(const ErreurBd& erreur)
{
    if (!erreur.connexionPerdue() || erreur.issueInconnue()) return erreur;
    return ErreurBd(messageConnexionPerdue(), erreur.nature(), erreur.code());
}

void DatabaseService::commencerTransaction(ConnexionSql*& connexion)
{
    // A database that its start could not bring to the schema takes no write: nothing is
    // recorded in tables that lack what this version writes.
    if (const std::optional<QString> refus = EchecSchema::refus()) throw ErreurBd(*refus, ErreurBd::Nature::Refus);
    connexion = &_connexionActive();
    try {
        controlerSchema(connexion);
        connexion->execute(QStringLiteral("START TRANSACTION"));
        return;
    } catch (const ErreurBd& e) {
        signalerPerte(e);
        if (!e.connexionPerdue()) throw;
    }
    // Nothing ran yet: a connection that died while idle is reopened and the transaction
    // started again (its schema's state read again), once.
    connexion = &_connexionActive();
    try {
        controlerSchema(connexion);
        connexion->execute(QStringLiteral("START TRANSACTION"));
    } catch (const ErreurBd& e) {
        signalerPerte(e);
        throw enFrancais(e);
    }
}

void DatabaseService::controlerSchema(ConnexionSql*& connexion)
{
    // The same on every PC: a station whose server could not bring the database to this
    // program's schema sells nothing on it either. Read in autocommit, before the transaction,
    // so that no sale holds the version's table.
    if (schemaLuSur_ != connexionsOuvertes_ || refusSchema_ || schemaValide_.hasExpired()) {
        std::optional<QString> refus = EchecSchema::controler(*connexion);
        if (refus && refus != refusSchema_) qInfo().noquote() << "[DB] Schéma :" << *refus;
        schemaLuSur_ = connexionsOuvertes_;
        refusSchema_ = std::move(refus);
        schemaValide_.setRemainingTime(intervalleSchemaMs);
    }
    if (refusSchema_) throw ErreurBd(*refusSchema_, ErreurBd::Nature::Refus);
}

// --- operations --------------------------------------------------------------------------

void DatabaseService::init(const QString& motDePasse)
{
    // Runs under the lock: the connection is never replaced under a statement in flight.
    _avecVerrou([&] {
        if (!motDePasse.isEmpty()) {
            QMutexLocker garde(&verrouHote_);
            motDePasse_ = motDePasse;
        }
        // A station paired with a tablet works on the tablet's data and needs no password.
        if (_ouvrirClientTablette()) return;
        _remplacerClientTablette(nullptr, {});
        {
            QMutexLocker garde(&verrouHote_);
            hote_ = Preferences::texte(cleHote, QStringLiteral("127.0.0.1")).trimmed();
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
        _fermer();
        _connecter();
        return true;
    });
    notifier();
    if (!enregistree)
        throw Erreur(QStringLiteral("L'adresse du serveur n'a pas pu être enregistrée : les préférences de ce poste (%1) "
                                    "ne peuvent pas être écrites.")
                         .arg(Preferences::fichier()));
}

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

namespace {

// A statement sent alone runs in autocommit: a write whose answer was lost after it left (cut
// while it waited on a lock, or while it ran) may have been applied, so its outcome is
// unknown. A read, or a statement that never reached the server, keeps its error.
bool issueInconnueSeule(const ErreurBd& erreur, bool lecture)
{
    return !lecture && erreur.nature() == ErreurBd::Nature::ConnexionPendant;
}
ErreurBd erreurIssueInconnue(const ErreurBd& erreur)
{
    return ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue, erreur.code());
}

} // namespace

ResultatSql DatabaseService::executerRequete(const QString& sql, const ParametresSql& params)
{
    const bool lecture = estLectureSeule(sql);
    if (const std::shared_ptr<ClientTablette> client = clientTablette()) {
        // Nothing is sent again to a tablet: its client has no connection to reopen. A write
        // sent that the tablet itself did not answer (no answer, or one that anybody between
        // could have cut, garbled or made) may be recorded.
        try {
            return client->query(sql, params);
        } catch (const ErreurBd& e) {
            _erreurTablette(client, e);
            if (lecture || !ClientTablette::issueIncertaine(e)) throw;
            qInfo().noquote() << QStringLiteral("[DB] Tablette %1 : issue inconnue, %2").arg(client->hote(), e.message());
            throw erreurIssueInconnue(e);
        }
    }
    try {
        try {
            return executerSurConnexion(sql, params);
        } catch (const ErreurBd& e) {
            const bool renvoyer = e.nature() == ErreurBd::Nature::ConnexionAvant
                                  || (e.nature() == ErreurBd::Nature::ConnexionPendant && lecture);
            if (!renvoyer) throw;
            return executerSurConnexion(sql, params); // once, on a new connection
        }
    } catch (const ErreurBd& e) {
        if (issueInconnueSeule(e, lecture)) throw erreurIssueInconnue(e);
        throw;
    }
}

ResultatSql DatabaseService::query(const QString& sql, const ParametresSql& params)
{
    refuserSiDansVerrou("requête");
    return executerAvecTicket(prendreTicket(), [&] { return executerRequete(sql, params); });
}

QFuture<ResultatSql> DatabaseService::queryAsync(const QString& sql, const ParametresSql& params)
{
    refuserSiDansVerrou("requête");
    // The ticket and the place in the worker's queue are taken together, so that the
    // worker always starts the operation whose turn comes first.
    std::lock_guard garde(verrouFileAsync_);
    const quint64 ticket = prendreTicket();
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
    return ReseauLocal::portOuvert(_adressesReseauLocal(), portClientTablette());
}

std::optional<QString> DatabaseService::testerConnexion(const QString& hote) const
{
    return _tester(hote, {});
}

std::optional<QString> DatabaseService::_tester(const QString& hote, const QByteArray& empreinteExigee) const
{
    // On a paired station the question is whether its tablet answers, whatever the address.
    if (const auto client = clientTablette()) {
        if (client->ping()) return std::nullopt;
        return QStringLiteral("Tablette injoignable");
    }
    ParametresConnexion p = parametresConnexion();
    if (p.motDePasse.isEmpty()) return QStringLiteral("Identifiants de connexion introuvables");
    p.hote = hote.trimmed();
    p.empreinteExigee = empreinteExigee;
    // One deadline for the connection and the statement.
    const QDeadlineTimer limite{std::chrono::seconds(delaiTestSecondes)};
    p.delaiConnexionSecondes = delaiTestSecondes;
    p.delaiRequeteSecondes = delaiTestSecondes;
    try {
        std::unique_ptr<ConnexionMariaDb> connexion = ConnexionMariaDb::ouvrir(p);
        connexion->limiterAttente(limite);
        connexion->execute(QStringLiteral("SELECT 1"));
        connexion->close();
        return std::nullopt;
    } catch (const std::exception& e) {
        return messageErreur(e);
    }
}

bool DatabaseService::_rechercherServeur()
{
    if (modeClientTablette()) return connecte_;
    const QString actuel = hote();
    if (actuel == QStringLiteral("127.0.0.1") || actuel == QStringLiteral("localhost") || actuel == QStringLiteral("::1"))
        return connecte_;
    rechercheEnCours_ = true;
    notifier();
    try {
        // Without the shop's authority, the server that moved shows the certificate it
        // showed at its last address: another host answering on the port is not it.
        const ParametresConnexion p = parametresConnexion();
        const QByteArray empreinte =
            p.fichierServeursConnus.isEmpty() ? QByteArray() : ServeursConnus(p.fichierServeursConnus).empreinte(actuel, port_);
        for (const QString& adresse : adressesAvecPortOuvert()) {
            if (adresse == actuel) continue;
            if (const auto raison = _tester(adresse, empreinte)) {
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
            if (connecte_) break;
        }
    } catch (const std::exception& e) {
        qInfo().noquote() << "[DB] Recherche du serveur échouée :" << messageErreur(e);
    }
    rechercheEnCours_ = false;
    return connecte_;
}

std::unique_ptr<ConnexionSql> DatabaseService::nouvelleConnexionDediee(int delaiConnexionSecondes,
                                                                       int delaiLectureSecondes) const
{
    if (modeClientTablette()) throw Erreur(QStringLiteral("Indisponible sur un appareil relié à une tablette."));
    ParametresConnexion p = parametresConnexion();
    if (p.motDePasse.isEmpty()) throw Erreur(QStringLiteral("Identifiants de connexion introuvables"));
    p.delaiConnexionSecondes = std::max(0, delaiConnexionSecondes); // 0: no limit of ours, the system's
    p.delaiRequeteSecondes = std::max(0, delaiLectureSecondes);
    return ConnexionMariaDb::ouvrir(p);
}

// --- tablet client mode ---------------------------------------------------------------------

namespace {

// The pairing as the preference keeps it: {"hote":…,"appareil":…}, in that order.
QString textePairing(const QString& hote, const QString& appareil)
{
    return QString::fromUtf8(ObjetJson().ajouter(QStringLiteral("hote"), hote).ajouter(QStringLiteral("appareil"), appareil).texte());
}

} // namespace

bool DatabaseService::modeClientTablette() const
{
    std::lock_guard garde(verrouClient_);
    return clientTablette_ != nullptr;
}

std::shared_ptr<ClientTablette> DatabaseService::clientTablette() const
{
    std::lock_guard garde(verrouClient_);
    return clientTablette_;
}

void DatabaseService::_remplacerClientTablette(std::shared_ptr<ClientTablette> nouveau, const QByteArray& cle)
{
    std::shared_ptr<ClientTablette> ancien;
    {
        std::lock_guard garde(verrouClient_);
        ancien = std::exchange(clientTablette_, std::move(nouveau));
        cleTablette_ = cle;
    }
    // An operation still on the old client keeps it alive; its exchanges end as broken.
    if (ancien) ancien->fermer();
}

bool DatabaseService::_ouvrirClientTablette()
{
    if (!Preferences::contient(clePreferenceTablette)) return false;
    std::optional<QString> cleTexte;
    try {
        cleTexte = stockageSecrets().lire(cleSecretTablette);
    } catch (const std::exception& e) {
        qInfo().noquote() << "[DB] Clé de la tablette illisible :" << messageErreur(e);
        return false;
    }
    if (!cleTexte) return false;

    QJsonParseError erreurJson;
    const QJsonDocument document = QJsonDocument::fromJson(Preferences::texte(clePreferenceTablette).toUtf8(), &erreurJson);
    const QJsonObject objet = document.object();
    const QString hoteTablette = objet.value(QStringLiteral("hote")).toString().trimmed();
    const QString appareil = objet.value(QStringLiteral("appareil")).toString();
    const QByteArray::FromBase64Result decodage =
        QByteArray::fromBase64Encoding(cleTexte->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray cle = decodage.decoded;
    if (erreurJson.error != QJsonParseError::NoError || !document.isObject() || hoteTablette.isEmpty()
        || appareil.isEmpty() || decodage.decodingStatus != QByteArray::Base64DecodingStatus::Ok || cle.isEmpty()) {
        // A pairing that cannot be read would fail the same way at every start: it is
        // forgotten, and the station works on the shop's server.
        qInfo().noquote() << "[DB] Jumelage de tablette illisible : oublié, retour au serveur de la boutique.";
        Preferences::supprimer(clePreferenceTablette);
        try {
            stockageSecrets().supprimer(cleSecretTablette);
        } catch (const std::exception& e) {
            qInfo().noquote() << "[DB] Clé de la tablette non supprimée :" << messageErreur(e);
        }
        return false;
    }

    _fermer(); // no MariaDB connection in this mode
    auto client = std::make_shared<ClientTablette>(hoteTablette, appareil, cle, portClientTablette(), delaiClientTabletteMs());
    _remplacerClientTablette(client, cle);
    {
        QMutexLocker garde(&verrouHote_);
        hote_ = hoteTablette;
        adresseNonEnregistree_.clear();
    }
    identifiantsManquants_ = false;
    const bool repond = client->ping();
    connecte_ = repond;
    echec_ = repond ? DbEchecType::aucun : DbEchecType::serveurInjoignable;
    qInfo().noquote() << QStringLiteral("[DB] Client de la tablette %1 (%2)")
                             .arg(hoteTablette, repond ? QStringLiteral("connecté") : QStringLiteral("injoignable"));
    if (repond)
        _arreterReconnexion();
    else
        _planifierReconnexion();
    return true;
}

void DatabaseService::activerModeClientTablette(const QString& appareil, const QByteArray& cle, const QString& hote)
{
    const QString hoteTablette = hote.trimmed();
    if (appareil.isEmpty() || cle.isEmpty() || hoteTablette.isEmpty())
        throw Erreur(QStringLiteral("Jumelage incomplet : la tablette n'a pas donné d'adresse, d'identifiant ou de clé."));

    // The pairing is stored first, both entries or neither: a station must find at its next
    // start the mode it works in now.
    const bool avaitPreference = Preferences::contient(clePreferenceTablette);
    const QString ancienneValeur = Preferences::texte(clePreferenceTablette);
    if (!Preferences::ecrire(clePreferenceTablette, textePairing(hoteTablette, appareil)))
        throw Erreur(QStringLiteral("Le jumelage n'a pas pu être enregistré : les préférences de ce poste (%1) "
                                    "ne peuvent pas être écrites.")
                         .arg(Preferences::fichier()));
    try {
        stockageSecrets().ecrire(cleSecretTablette, QString::fromLatin1(cle.toBase64()));
    } catch (const std::exception& e) {
        if (avaitPreference)
            Preferences::ecrire(clePreferenceTablette, ancienneValeur);
        else
            Preferences::supprimer(clePreferenceTablette);
        throw Erreur(QStringLiteral("Le jumelage n'a pas pu être enregistré : la clé de la tablette n'a pas pu être "
                                    "gardée (%1).")
                         .arg(messageErreur(e)));
    }

    // Under the lock: no statement runs on the old connection or the old client meanwhile.
    _avecVerrou([&] {
        _arreterReconnexion();
        if (connexion_) {
            try {
                connexion_->close();
            } catch (const std::exception&) {
            }
            connexion_.reset();
        }
        auto client = std::make_shared<ClientTablette>(hoteTablette, appareil, cle, portClientTablette(), delaiClientTabletteMs());
        _remplacerClientTablette(client, cle);
        {
            QMutexLocker garde(&verrouHote_);
            hote_ = hoteTablette;
            adresseNonEnregistree_.clear();
        }
        const bool repond = client->ping();
        connecte_ = repond;
        identifiantsManquants_ = false;
        echec_ = repond ? DbEchecType::aucun : DbEchecType::serveurInjoignable;
        qInfo().noquote() << QStringLiteral("[DB] Client de la tablette %1 (%2)")
                                 .arg(hoteTablette, repond ? QStringLiteral("connecté") : QStringLiteral("injoignable"));
    });
    if (!connecte_) _planifierReconnexion();
    notifier();
}

void DatabaseService::quitterModeClientTablette()
{
    if (!Preferences::supprimer(clePreferenceTablette))
        qInfo().noquote() << "[DB] Jumelage de tablette non supprimé des préférences :" << Preferences::fichier();
    try {
        stockageSecrets().supprimer(cleSecretTablette);
    } catch (const std::exception& e) {
        qInfo().noquote() << "[DB] Clé de la tablette non supprimée :" << messageErreur(e);
    }
    _arreterReconnexion();
    // Without the lock: an operation under way keeps its client until it ends, and the
    // MariaDB connection opens once its turn has passed (init takes the lock).
    _remplacerClientTablette(nullptr, {});
    connecte_ = false;
    echec_ = DbEchecType::aucun;
    qInfo().noquote() << "[DB] Détaché de la tablette : retour au serveur de la boutique.";
    init(QString());
    notifier();
}

void DatabaseService::_erreurTablette(const std::shared_ptr<ClientTablette>& client, const ErreurBd& erreur)
{
    if (!erreur.connexionPerdue()) return; // refused or answered by the tablet: it is there
    if (clientTablette() != client) return; // a client closed by a move or a detachment
    qInfo().noquote() << QStringLiteral("[DB] Tablette %1 sans réponse : %2").arg(client->hote(), erreur.message());
    _perteTablette();
}

void DatabaseService::_perteTablette()
{
    if (!modeClientTablette()) return;
    if (!connecte_.exchange(false)) return; // already lost: reported once
    echec_ = DbEchecType::serveurInjoignable;
    _planifierReconnexion(); // tells the listeners
}

bool DatabaseService::_retablirTablette(const std::shared_ptr<ClientTablette>& client)
{
    if (!client->ping()) return false;
    std::lock_guard garde(verrouClient_);
    if (clientTablette_ != client) return false; // left or moved meanwhile
    connecte_ = true;
    echec_ = DbEchecType::aucun;
    return true;
}

bool DatabaseService::_rechercherTablette(const std::shared_ptr<ClientTablette>& client)
{
    QByteArray cle;
    {
        std::lock_guard garde(verrouClient_);
        if (clientTablette_ != client) return false;
        cle = cleTablette_;
    }
    rechercheEnCours_ = true;
    notifier();
    bool trouvee = false;
    try {
        const QString ancien = client->hote();
        for (const QString& adresse : tablettesSurLeReseau()) {
            if (adresse == ancien) continue;
            auto candidat = std::make_shared<ClientTablette>(adresse, client->appareil(), cle, portClientTablette(),
                                                             delaiClientTabletteMs());
            if (!candidat->ping()) {
                candidat->fermer();
                continue;
            }
            {
                std::lock_guard garde(verrouClient_);
                if (clientTablette_ != client) { // left or moved meanwhile
                    candidat->fermer();
                    break;
                }
                clientTablette_ = candidat;
                {
                    QMutexLocker gardeHote(&verrouHote_);
                    hote_ = adresse;
                }
                connecte_ = true;
                echec_ = DbEchecType::aucun;
            }
            client->fermer();
            if (!Preferences::ecrire(clePreferenceTablette, textePairing(adresse, client->appareil())))
                qInfo().noquote() << QStringLiteral("[DB] Adresse de la tablette %1 non enregistrée dans %2")
                                         .arg(adresse, Preferences::fichier());
            qInfo().noquote() << QStringLiteral("[DB] Tablette retrouvée : %1 -> %2").arg(ancien, adresse);
            trouvee = true;
            break;
        }
    } catch (const std::exception& e) {
        qInfo().noquote() << "[DB] Recherche de la tablette échouée :" << messageErreur(e);
    }
    rechercheEnCours_ = false;
    return trouvee;
}

StockageSecrets& DatabaseService::stockageSecrets() const { return StockageSecrets::systeme(); }
quint16 DatabaseService::portClientTablette() const { return portTablette; }
int DatabaseService::delaiClientTabletteMs() const { return ClientTablette::delaiParDefautMs; }
