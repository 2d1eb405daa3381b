// The Kelvo import's driver: the phases in order in one transaction on a connection of its
// own, and what the phases share (value readers, the row under a savepoint, the look-ups).

#include "services/kelvo_import_service.h"

#include "core/sql/connexion_sql.h"
#include "services/database_service.h"

#include <QDebug>
#include <QMutexLocker>

namespace {

// Spliced into the SAVEPOINT statements as it is, so it must stay a plain SQL identifier.
const QString pointLigne = QStringLiteral("ligne_kelvo");

// The server no longer holds the transaction after this error: the import cannot go on.
bool transactionPerdue(const ErreurBd& e)
{
    // Both cases take the rows already imported with them, not just the current one, so _ligne
    // rethrows instead of noting a row error.
    return e.connexionPerdue() || e.code() == 1213 /* deadlock: the transaction was rolled back */;
}

} // namespace

// Adds up the phases that ran: one that was skipped has no entry in `resultats`. A row that _ligne
// saw fail is in neither total, only its message is kept.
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

// Each entry ties a label to the option that enables the phase and the method that runs it. The
// order is the order of execution: a phase can find the rows that the ones above it inserted,
// since all share one transaction.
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

KelvoImportResult KelvoImportService::importer(const SessionAuth& acteur, const KelvoAnalyse& analyse,
                                               const KelvoImportOptions& options, const QString& jeton,
                                               Progression progression)
{
    Q_UNUSED(acteur);
    Q_UNUSED(jeton);
    // The ids of an earlier import may belong to rows that were rolled back since, so no cache
    // entry may outlive its import.
    cacheProduits_.clear();
    cacheClientsExistants_.clear();
    cacheClients_.clear();
    cacheFournisseurs_.clear();
    // A request left from an earlier import must not stop this one.
    annulationDemandee_ = false;
    progression_ = std::move(progression);

    std::unique_ptr<ConnexionSql> nouvelle = db_.nouvelleConnexionDediee(); // throws: nothing started
    // The plain pointer stays valid once connexion_ owns the object. The phases work through it
    // without the lock, which covers only the handover, so enAttenteDecision never waits for the
    // import.
    ConnexionSql* c = nouvelle.get();
    {
        QMutexLocker verrou(&verrouConnexion_);
        connexion_ = std::move(nouvelle);
    }
    KelvoImportResult resultat;
    static const KelvoDonnees vides;
    // An analysis without data runs the phases on empty lists.
    const KelvoDonnees& donnees = analyse.donnees ? *analyse.donnees : vides;
    try {
        c->execute(QStringLiteral("START TRANSACTION"));
        for (const DefinitionPhase& phase : phases()) {
            // After a cancel request the loop goes on but skips each remaining phase; those phases
            // get no entry in the result.
            if (!(options.*phase.option) || _annulationDemandee()) continue;
            resultat.resultats.append({QString::fromUtf8(phase.libelle), (this->*phase.executer)(*c, donnees)});
        }
        // A request made during the last phase is still seen here. The connection stays in
        // connexion_ with its transaction open until finaliserGarder or finaliserSupprimer is
        // called.
        if (_annulationDemandee()) {
            resultat.annule = true; // the transaction waits for keep or drop
            return resultat;
        }
        c->execute(QStringLiteral("COMMIT"));
        _fermer();
        return resultat;
    } catch (const std::exception& e) {
        // A rollback that fails is ignored: the connection is closed just after, and the server
        // drops an uncommitted transaction when its connection ends.
        try {
            c->execute(QStringLiteral("ROLLBACK"));
        } catch (const std::exception&) {
        }
        _fermer();
        qDebug().noquote() << "[Kelvo] importer:" << messageErreur(e);
        // `resultats` still holds the counts of the phases finished before the error, although
        // their rows are rolled back, so a caller must look at this message first.
        resultat.messageErreur = messageErreur(e);
        return resultat;
    }
}

// Only raises the flag: the statement being run is not interrupted, and importer looks at the flag
// between phases.
void KelvoImportService::demanderAnnulation() { annulationDemandee_ = true; }

bool KelvoImportService::enAttenteDecision() const
{
    QMutexLocker verrou(&verrouConnexion_);
    return connexion_ != nullptr;
}

// Takes the connection out under the lock and closes it outside, so a slow close blocks no other
// thread. A second call finds nothing and returns. Errors on closing are dropped, as importer has
// already ended the transaction or tried to.
void KelvoImportService::_fermer()
{
    std::unique_ptr<ConnexionSql> c;
    {
        QMutexLocker verrou(&verrouConnexion_);
        c = std::move(connexion_);
    }
    if (!c) return;
    try {
        c->close();
    } catch (const std::exception&) {
    }
}

// Commits what a cancelled import had written. Taking the connection out first means that a single
// call can act on it: a second one, or one with nothing pending, returns without doing anything.
void KelvoImportService::finaliserGarder()
{
    std::unique_ptr<ConnexionSql> c;
    {
        QMutexLocker verrou(&verrouConnexion_);
        c = std::move(connexion_);
    }
    if (!c) return;
    auto fermer = [&] {
        try {
            c->close();
        } catch (const std::exception&) {
        }
    };
    try {
        c->execute(QStringLiteral("COMMIT"));
    } catch (...) {
        // Closed before the error goes up. connexion_ is already empty, so the decision cannot be
        // tried again on this connection.
        fermer();
        throw;
    }
    fermer();
}

// The counterpart of finaliserGarder, with the same handover and closing. Unlike the rollback in
// importer, a failure here reaches the caller.
void KelvoImportService::finaliserSupprimer()
{
    std::unique_ptr<ConnexionSql> c;
    {
        QMutexLocker verrou(&verrouConnexion_);
        c = std::move(connexion_);
    }
    if (!c) return;
    auto fermer = [&] {
        try {
            c->close();
        } catch (const std::exception&) {
        }
    };
    try {
        c->execute(QStringLiteral("ROLLBACK"));
    } catch (...) {
        fermer();
        throw;
    }
    fermer();
}

// ---- progress and rows ----

void KelvoImportService::_rendre(const Phase& phase)
{
    // The callback is optional, and an empty one must not be called.
    if (progression_) progression_(phase.libelle, phase.faits, phase.total);
}

void KelvoImportService::_avancer(Phase& phase, int lignes)
{
    phase.faits += lignes;
    _rendre(phase);
}

// Runs the work of one row so that its failure undoes that row alone. A row inserted or ignored
// adds 1 to its counter and keeps its writes in the transaction. After an ErreurBd or an Erreur,
// the row is rolled back, its message is noted and the import goes on. Any other exception, or a
// lost transaction, leaves this method and ends in importer's full rollback.
void KelvoImportService::_ligne(ConnexionSql& c, Phase& phase, const QString& identifiant,
                                const std::function<Issue()>& travail)
{
    // From here the two lists note only what this row adds to the caches; entries added before the
    // row started are not touched if it fails.
    ajoutsLigne_.clear();
    ajoutsLigneOptionnels_.clear();
    c.execute(QStringLiteral("SAVEPOINT ") + pointLigne); // one name: each row replaces the last
    QString message;
    try {
        const Issue issue = travail();
        (issue == Issue::insere ? phase.resultat.inseres : phase.resultat.ignores) += 1;
        return;
    } catch (const ErreurBd& e) {
        if (transactionPerdue(e)) throw;
        message = e.message();
    } catch (const Erreur& e) {
        message = e.message();
    }
    c.execute(QStringLiteral("ROLLBACK TO SAVEPOINT ") + pointLigne); // fails when the transaction is gone
    // The rollback also removed what the row created. If it had inserted a supplier under id 42
    // and then failed, a cached 42 would make later rows point to a supplier that does not exist.
    for (const auto& [cache, cle] : ajoutsLigne_) cache->remove(cle);
    // Look-ups that create nothing are forgotten too, since they may have found something this
    // same row had inserted.
    for (const auto& [cache, cle] : ajoutsLigneOptionnels_) cache->remove(cle);
    ajoutsLigne_.clear();
    ajoutsLigneOptionnels_.clear();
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

// Reads month/day/year and gives the SQL form, ignoring what follows the first space: "3/7/2024
// 00:00:00" gives "2024-03-07", the 7th of March. An empty text, a number of parts other than
// three or a part that is not an integer gives none.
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
    return QStringLiteral("%1-%2-%3")
        .arg(annee, 4, 10, QLatin1Char('0'))
        .arg(mois, 2, 10, QLatin1Char('0'))
        .arg(jour, 2, 10, QLatin1Char('0'));
}

// Joins the day of one text to the time of another, whose own date is dropped: "3/7/2024 00:00:00"
// with "12/30/1899 14:05:00" gives "2024-03-07 14:05:00". Without a space in `heure` the time is
// midnight; without a valid day there is no result.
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

// `sql` must bind `:nom` and select a column named `id`, the only one read here.
std::optional<int> premierId(ConnexionSql& c, const QString& sql, const QString& nom)
{
    const ResultatSql r = c.execute(sql, {{QStringLiteral("nom"), nom}});
    if (r.rows.isEmpty()) return std::nullopt;
    return r.rows.first().texte(QStringLiteral("id")).toInt();
}

} // namespace

// Looks in the cache, then in the table, and inserts an active supplier only when both fail, so
// rows sharing a name share one id.
int KelvoImportService::_obtenirOuCreerFournisseur(ConnexionSql& c, const QString& nom)
{
    if (const auto it = cacheFournisseurs_.constFind(nom); it != cacheFournisseurs_.constEnd()) return *it;
    std::optional<int> id = premierId(c, QStringLiteral("SELECT id FROM fournisseurs WHERE nom = :nom LIMIT 1"), nom);
    if (!id)
        id = int(c.execute(QStringLiteral("INSERT INTO fournisseurs (nom, actif) VALUES (:nom, 1)"), {{QStringLiteral("nom"), nom}})
                     .lastInsertID);
    cacheFournisseurs_.insert(nom, *id);
    // Noted whether the id was found or created, so that _ligne can take it back if the row fails.
    ajoutsLigne_.append({&cacheFournisseurs_, nom});
    return *id;
}

// Same steps as for suppliers, with a cache of its own, apart from the one of _clientIdSiExiste,
// which may hold names without a client.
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

// Never creates a product. The absence is cached as well, so an unknown name is not queried again
// for each row: an entry holding none differs from no entry at all.
std::optional<int> KelvoImportService::_produitIdParNom(ConnexionSql& c, const QString& nom)
{
    if (const auto it = cacheProduits_.constFind(nom); it != cacheProduits_.constEnd()) return *it;
    const std::optional<int> id = premierId(c, QStringLiteral("SELECT id FROM tarifs WHERE nom = :nom LIMIT 1"), nom);
    cacheProduits_.insert(nom, id);
    ajoutsLigneOptionnels_.append({&cacheProduits_, nom});
    return id;
}

// For callers that must not create a client, unlike _obtenirOuCreerClient; an absence is
// remembered here too.
std::optional<int> KelvoImportService::_clientIdSiExiste(ConnexionSql& c, const QString& nom)
{
    if (const auto it = cacheClientsExistants_.constFind(nom); it != cacheClientsExistants_.constEnd()) return *it;
    const std::optional<int> id = premierId(c, QStringLiteral("SELECT id FROM clients WHERE nom = :nom LIMIT 1"), nom);
    cacheClientsExistants_.insert(nom, id);
    ajoutsLigneOptionnels_.append({&cacheClientsExistants_, nom});
    return id;
}
