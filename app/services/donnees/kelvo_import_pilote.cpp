// The Kelvo import's driver: the phases in order in one transaction on a connection of its
// own, and what the phases share (value readers, the row under a savepoint, the look-ups).

#include "services/donnees/kelvo_import_service.h"

#include "core/sql/connexion_sql.h"
#include "services/base/aides_donnees.h"
#include "services/base/database_service.h"
#include "services/base/jeton_operation.h"

#include <QDate>
#include <QMutexLocker>
#include <QScopeGuard>

namespace {

const QString pointLigne = QStringLiteral("ligne_kelvo");

// The server no longer holds the transaction after this error: the import cannot go on.
bool transactionPerdue(const ErreurBd& e)
{
    return e.connexionPerdue() || e.code() == 1213 /* deadlock: the transaction was rolled back */;
}

} // namespace

int KelvoImportResult::totalInseres() const
{
    int total = 0;
    for (const auto& [libelle, resultat] : resultats) total += resultat.inseres;
    return total;
}

int KelvoImportResult::totalIgnores() const
{
    int total = 0;
    for (const auto& [libelle, resultat] : resultats) total += resultat.ignores;
    return total;
}

const QList<KelvoImportService::DefinitionPhase>& KelvoImportService::phases()
{
    using K = KelvoImportService;
    using O = KelvoImportOptions;
    static const QList<DefinitionPhase> liste{
        {"Catégories", &O::categories, &K::_importerCategories},
        {"Fournisseurs", &O::fournisseurs, &K::_importerFournisseurs},
        {"Clients", &O::clients, &K::_importerClients},
        {"Produits", &O::produits, &K::_importerProduits},
        {"Crédits clients", &O::creditsClients, &K::_importerCreditsClients},
        {"Dettes fournisseurs", &O::creditsFournisseurs, &K::_importerCreditsFournisseurs},
        {"Avoirs clients", &O::avoirs, &K::_importerAvoirs},
        {"Dépenses", &O::depenses, &K::_importerDepenses},
        {"Retraits défectueux", &O::retraitsDefectueux, &K::_importerRetraitsDefectueux},
        {"Commandes fournisseur", &O::commandesFournisseur, &K::_importerCommandesFournisseur},
        {"Corrections de stock", &O::correctionsStock, &K::_importerCorrectionsStock},
        {"Historique de vente", &O::historiqueVentes, &K::_importerHistoriqueVentes},
        {"Remboursements clients", &O::remboursementsClients, &K::_importerRemboursementsClients},
        {"Remboursements fournisseurs", &O::remboursementsFournisseurs, &K::_importerRemboursementsFournisseurs},
        {"Arrêts de caisse", &O::arretsCaisse, &K::_importerArretsCaisse},
    };
    return liste;
}

// ---- the driver ----

namespace {

constexpr int droitKelvo = 1206;

// The server's own strict mode (scripts/serveur_bd.sh), whatever the server was started with.
const QString modeSqlStrict =
    QStringLiteral("STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_AUTO_CREATE_USER,NO_ENGINE_SUBSTITUTION");

void fermerSansErreur(ConnexionSql& c)
{
    try {
        c.close();
    } catch (const std::exception&) {
    }
}

// The text the user reads: a lost connection in French (the driver's own goes to the log).
QString texteErreur(const std::exception& e)
{
    if (const auto* bd = dynamic_cast<const ErreurBd*>(&e); bd && bd->connexionPerdue() && !bd->issueInconnue())
        return DatabaseService::messageConnexionPerdue();
    return messageErreur(e);
}

// COMMIT or ROLLBACK, with no statement limit: ending the transaction is never cut short.
void terminer(ConnexionSql& c, const QString& instruction)
{
    c.execute(QStringLiteral("SET SESSION max_statement_time = 0"));
    c.execute(instruction);
}

// The COMMIT of an import: sent and left without answer, it may be recorded.
void valider(ConnexionSql& c)
{
    c.execute(QStringLiteral("SET SESSION max_statement_time = 0")); // a failure here: nothing was sent
    try {
        c.execute(QStringLiteral("COMMIT"));
    } catch (const ErreurBd& e) {
        if (!e.connexionPerdue()) throw;
        AidesDonnees::journaliserEtape("Kelvo", QStringLiteral("COMMIT sans réponse"), e.message());
        throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue, e.code());
    }
}

} // namespace

KelvoImportResult KelvoImportService::importer(const SessionAuth& acteur, const KelvoAnalyse& analyse,
                                               const KelvoImportOptions& options, const QString& jeton,
                                               Progression progression)
{
    KelvoImportResult resultat;
    const auto refus = [&](const QString& message) {
        AidesDonnees::journaliserEtape("Kelvo", QStringLiteral("importer"), message);
        resultat.messageErreur = message;
        return resultat;
    };
    const QString nonAutorise = QStringLiteral("Import KELVO SHOP non autorisé pour cet utilisateur.");
    if (!AidesDonnees::autorise(acteur, droitKelvo)) return refus(nonAutorise);
    const std::optional<QString> jetonImport = JetonOperation::pour(jeton, "KelvoImportService.importer");
    if (!jetonImport) return refus(QStringLiteral("Jeton d'import invalide."));
    {
        QMutexLocker verrou(&verrouConnexion_);
        if (enCours_ || connexion_)
            return refus(QStringLiteral("Un import KELVO SHOP est déjà en cours ou attend d'être gardé ou supprimé."));
        enCours_ = true;
        abandonDemande_ = false;
        annulationDemandee_ = false; // under the lock: a drop asked from now on is seen
    }
    _viderCaches();
    progression_ = std::move(progression);
    // The caller's callback may hold this service: it goes with the import.
    const auto oublierSuivi = qScopeGuard([this] { progression_ = nullptr; });
    dernierRendu_ = {};
    renduEnSuspens_.reset();

    std::unique_ptr<ConnexionSql> nouvelle;
    try {
        nouvelle = db_.nouvelleConnexionDediee(bornes_.connexionSecondes, bornes_.lectureSecondes);
    } catch (...) {
        QMutexLocker verrou(&verrouConnexion_);
        enCours_ = false; // nothing started
        throw;
    }
    ConnexionSql* c = nouvelle.get();
    {
        QMutexLocker verrou(&verrouConnexion_);
        connexion_ = std::move(nouvelle);
    }
    // The import ends: its connection closes and the service is idle.
    const auto finir = [&] {
        std::unique_ptr<ConnexionSql> fermee;
        {
            QMutexLocker verrou(&verrouConnexion_);
            enCours_ = false;
            fermee = std::move(connexion_);
        }
        if (fermee) fermerSansErreur(*fermee);
    };
    static const KelvoDonnees vides;
    const KelvoDonnees& donnees = analyse.donnees ? *analyse.donnees : vides;
    try {
        c->execute(QStringLiteral("SET SESSION innodb_lock_wait_timeout = :attente, max_statement_time = :duree, "
                                  "sql_mode = :mode"),
                   {{QStringLiteral("attente"), bornes_.attenteVerrouSecondes},
                    {QStringLiteral("duree"), bornes_.instructionSecondes},
                    {QStringLiteral("mode"), modeSqlStrict}});
        c->execute(QStringLiteral("START TRANSACTION"));
        if (JetonOperation::reserver(*c, *jetonImport, JetonOperation::importKelvo)) {
            try {
                terminer(*c, QStringLiteral("ROLLBACK"));
            } catch (const std::exception&) {
            }
            finir();
            return refus(QStringLiteral("Cet import a déjà été enregistré."));
        }
        // The right on the acting account's row, share-locked until the import is kept or
        // dropped: an account switched off, deleted or stripped of it since its login
        // imports nothing.
        if (!AidesDonnees::autoriseEnBase(*c, acteur, droitKelvo)) throw Erreur(nonAutorise);
        for (const DefinitionPhase& phase : phases()) {
            if (!(options.*phase.option) || _annulationDemandee()) continue;
            ImportResult r = (this->*phase.executer)(*c, donnees);
            _rendreEnSuspens();
            resultat.resultats.append({QString::fromUtf8(phase.libelle), std::move(r)});
        }
        JetonOperation::enregistrer(*c, *jetonImport, resultat.totalInseres());
        if (_annulationDemandee()) {
            try {
                // While it waits, its open transaction holds the shop's tables: the server's lock of
                // this name lets a restore that meets it say what holds them.
                c->execute(QStringLiteral("DO GET_LOCK('tarmelon_import_kelvo_decision', 0)"));
            } catch (const std::exception&) {
                // Only the restore's message is the poorer for it.
            }
            {
                // Waiting for keep or drop, unless a drop already came while the import ran.
                QMutexLocker verrou(&verrouConnexion_);
                if (!abandonDemande_) {
                    enCours_ = false;
                    resultat.annule = true;
                    return resultat;
                }
            }
            throw Erreur(QStringLiteral("Import abandonné : rien n'a été enregistré."));
        }
        valider(*c);
        finir();
        return resultat;
    } catch (const std::exception& e) {
        _rendreEnSuspens();
        const auto* bd = dynamic_cast<const ErreurBd*>(&e);
        resultat.issueInconnue = bd && bd->issueInconnue();
        // After a lost connection nothing more is sent: the server discards the work.
        if (!bd || !bd->connexionPerdue()) {
            try {
                terminer(*c, QStringLiteral("ROLLBACK"));
            } catch (const std::exception&) {
            }
        }
        finir();
        _viderCaches(); // their ids may be rolled back
        AidesDonnees::journaliserEtape("Kelvo", QStringLiteral("importer"), messageErreur(e));
        resultat.messageErreur = texteErreur(e);
        return resultat;
    }
}

void KelvoImportService::demanderAnnulation() { annulationDemandee_ = true; }

bool KelvoImportService::enAttenteDecision() const
{
    QMutexLocker verrou(&verrouConnexion_);
    return connexion_ != nullptr && !enCours_;
}

void KelvoImportService::_viderCaches()
{
    cacheProduits_.clear();
    cacheClientsExistants_.clear();
    cacheClients_.clear();
    cacheFournisseurs_.clear();
    ajoutsLigne_.clear();
    ajoutsLigneOptionnels_.clear();
}

void KelvoImportService::finaliserGarder()
{
    std::unique_ptr<ConnexionSql> c;
    {
        QMutexLocker verrou(&verrouConnexion_);
        if (enCours_) return; // nothing waits yet
        c = std::move(connexion_);
    }
    if (!c) return;
    try {
        valider(*c);
    } catch (const ErreurBd& e) {
        fermerSansErreur(*c);
        _viderCaches();
        AidesDonnees::journaliserEtape("Kelvo", QStringLiteral("finaliserGarder"), e.message());
        if (e.connexionPerdue() && !e.issueInconnue()) // the COMMIT never left: nothing recorded
            throw ErreurBd(DatabaseService::messageConnexionPerdue(), e.nature(), e.code());
        throw;
    } catch (...) {
        fermerSansErreur(*c);
        _viderCaches();
        throw;
    }
    fermerSansErreur(*c);
}

void KelvoImportService::finaliserSupprimer()
{
    std::unique_ptr<ConnexionSql> c;
    {
        QMutexLocker verrou(&verrouConnexion_);
        if (enCours_) {
            // The running import stops at its next row and rolls itself back.
            abandonDemande_ = true;
            annulationDemandee_ = true;
            return;
        }
        c = std::move(connexion_);
    }
    if (!c) return;
    _viderCaches(); // what the dropped import found is gone with it
    try {
        terminer(*c, QStringLiteral("ROLLBACK"));
    } catch (const ErreurBd& e) {
        fermerSansErreur(*c);
        AidesDonnees::journaliserEtape("Kelvo", QStringLiteral("finaliserSupprimer"), e.message());
        if (e.connexionPerdue()) return; // the server drops the work of a connection that goes away
        throw;
    } catch (...) {
        fermerSansErreur(*c);
        throw;
    }
    fermerSansErreur(*c);
}

// ---- progress and rows ----

void KelvoImportService::_rendre(const Phase& phase)
{
    if (!progression_) return;
    const auto maintenant = std::chrono::steady_clock::now();
    const bool bord = phase.faits <= 0 || phase.faits >= phase.total; // the phase's first and last
    if (!bord && maintenant - dernierRendu_ < std::chrono::milliseconds(bornes_.cadenceProgressionMs)) {
        renduEnSuspens_.emplace(phase.libelle, phase.faits, phase.total);
        return;
    }
    renduEnSuspens_.reset();
    dernierRendu_ = maintenant;
    progression_(phase.libelle, phase.faits, phase.total);
}

void KelvoImportService::_rendreEnSuspens()
{
    if (!renduEnSuspens_ || !progression_) return;
    const auto [libelle, faits, total] = *renduEnSuspens_;
    renduEnSuspens_.reset();
    dernierRendu_ = std::chrono::steady_clock::now();
    progression_(libelle, faits, total);
}

void KelvoImportService::_avancer(Phase& phase, int lignes)
{
    phase.faits += lignes;
    _rendre(phase);
}

void KelvoImportService::_ligne(ConnexionSql& c, Phase& phase, const QString& identifiant,
                                const std::function<Issue()>& travail)
{
    ajoutsLigne_.clear();
    ajoutsLigneOptionnels_.clear();
    c.execute(QStringLiteral("SAVEPOINT ") + pointLigne); // one name: each row replaces the last
    // The ids this row put into the caches leave them with the row's statements.
    const auto defaire = [this] {
        for (const auto& [cache, cle] : ajoutsLigne_) cache->remove(cle);
        for (const auto& [cache, cle] : ajoutsLigneOptionnels_) cache->remove(cle);
        ajoutsLigne_.clear();
        ajoutsLigneOptionnels_.clear();
    };
    QString message;
    try {
        const Issue issue = travail();
        (issue == Issue::insere ? phase.resultat.inseres : phase.resultat.ignores) += 1;
        ajoutsLigne_.clear();
        ajoutsLigneOptionnels_.clear();
        return;
    } catch (const ErreurBd& e) {
        if (transactionPerdue(e)) {
            defaire();
            throw;
        }
        message = e.message();
    } catch (const Erreur& e) {
        message = e.message();
    }
    defaire();
    // Fails when the transaction is gone (its savepoint with it): that ends the import.
    c.execute(QStringLiteral("ROLLBACK TO SAVEPOINT ") + pointLigne);
    phase.resultat.erreurs << identifiant + QStringLiteral(" : ") + message;
}

// ---- shared readers and look-ups ----

double KelvoImportService::_dbl(const ValeurAccess& valeur)
{
    if (!valeur) return 0;
    bool ok = false;
    const double nombre = QString(*valeur).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    return ok ? nombre : 0;
}

QString KelvoImportService::_str(const ValeurAccess& valeur) { return valeur ? valeur->trimmed() : QString(); }

std::optional<QString> KelvoImportService::_parseDateUS(const QString& texte)
{
    if (texte.isEmpty()) return std::nullopt;
    const QString date = texte.section(QLatin1Char(' '), 0, 0);
    const QStringList parties = date.split(QLatin1Char('/'));
    if (parties.size() != 3) return std::nullopt;
    bool ok[3] = {false, false, false};
    const int mois = parties[0].toInt(&ok[0]);
    const int jour = parties[1].toInt(&ok[1]);
    const int annee = parties[2].toInt(&ok[2]);
    if (!ok[0] || !ok[1] || !ok[2]) return std::nullopt;
    // mdbtools writes a date it could not read as "01/00/1900": no day of the calendar is
    // ever stored, its row fails.
    if (!QDate(annee, mois, jour).isValid()) throw Erreur(QStringLiteral("date illisible « %1 »").arg(texte));
    return QStringLiteral("%1-%2-%3")
        .arg(annee, 4, 10, QLatin1Char('0'))
        .arg(mois, 2, 10, QLatin1Char('0'))
        .arg(jour, 2, 10, QLatin1Char('0'));
}

std::optional<QString> KelvoImportService::_parseDateHeureUS(const QString& date, const QString& heure)
{
    const std::optional<QString> jour = _parseDateUS(date);
    if (!jour) return std::nullopt;
    const QStringList parties = heure.split(QLatin1Char(' '));
    const QString temps = parties.size() < 2 ? QStringLiteral("00:00:00") : parties.mid(1).join(QLatin1Char(' '));
    return *jour + QLatin1Char(' ') + temps;
}

bool KelvoImportService::_tableVide(ConnexionSql& c, const char* tableEtCondition)
{
    // A fixed text of the phases, never data.
    return c.execute(QStringLiteral("SELECT 1 FROM ") + QString::fromUtf8(tableEtCondition) + QStringLiteral(" LIMIT 1"))
        .rows.isEmpty();
}

namespace {

std::optional<int> premierId(ConnexionSql& c, const QString& sql, const QString& nom)
{
    const ResultatSql r = c.execute(sql, {{QStringLiteral("nom"), nom}});
    if (r.rows.isEmpty()) return std::nullopt;
    return r.rows.first().texte(QStringLiteral("id")).toInt();
}

} // namespace

int KelvoImportService::_obtenirOuCreerFournisseur(ConnexionSql& c, const QString& nom)
{
    if (const auto it = cacheFournisseurs_.constFind(nom); it != cacheFournisseurs_.constEnd()) return *it;
    std::optional<int> id = premierId(c, QStringLiteral("SELECT id FROM fournisseurs WHERE nom = :nom LIMIT 1"), nom);
    if (!id)
        id = int(c.execute(QStringLiteral("INSERT INTO fournisseurs (nom, actif) VALUES (:nom, 1)"), {{QStringLiteral("nom"), nom}})
                     .lastInsertID);
    cacheFournisseurs_.insert(nom, *id);
    ajoutsLigne_.append({&cacheFournisseurs_, nom});
    return *id;
}

int KelvoImportService::_obtenirOuCreerClient(ConnexionSql& c, const QString& nom)
{
    if (const auto it = cacheClients_.constFind(nom); it != cacheClients_.constEnd()) return *it;
    std::optional<int> id = premierId(c, QStringLiteral("SELECT id FROM clients WHERE nom = :nom LIMIT 1"), nom);
    if (!id)
        id = int(c.execute(QStringLiteral("INSERT INTO clients (nom, actif) VALUES (:nom, 1)"), {{QStringLiteral("nom"), nom}})
                     .lastInsertID);
    cacheClients_.insert(nom, *id);
    ajoutsLigne_.append({&cacheClients_, nom});
    return *id;
}

std::optional<int> KelvoImportService::_produitIdParNom(ConnexionSql& c, const QString& nom)
{
    if (const auto it = cacheProduits_.constFind(nom); it != cacheProduits_.constEnd()) return *it;
    const std::optional<int> id = premierId(c, QStringLiteral("SELECT id FROM tarifs WHERE nom = :nom LIMIT 1"), nom);
    cacheProduits_.insert(nom, id);
    ajoutsLigneOptionnels_.append({&cacheProduits_, nom});
    return id;
}

std::optional<int> KelvoImportService::_clientIdSiExiste(ConnexionSql& c, const QString& nom)
{
    if (const auto it = cacheClientsExistants_.constFind(nom); it != cacheClientsExistants_.constEnd()) return *it;
    const std::optional<int> id = premierId(c, QStringLiteral("SELECT id FROM clients WHERE nom = :nom LIMIT 1"), nom);
    cacheClientsExistants_.insert(nom, id);
    ajoutsLigneOptionnels_.append({&cacheClientsExistants_, nom});
    return id;
}
