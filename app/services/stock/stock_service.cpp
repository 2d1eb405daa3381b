// StockService: the catalogue, its changes and the undo list of deletions (see
// stock_service.h for the files of the other areas).

#include "services/stock/stock_service.h"

#include "core/data/droits.h"
#include "models/bornes_champs.h"
#include "models/lecture_ligne.h"
#include "services/base/jeton_operation.h"
#include "services/stock/stock_service_interne.h"

#include <QHash>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>
#include <cmath>

// Guards the three static members below, which are shared by all StockService objects and live
// only as long as the process. It is not recursive, so a method holding it must not call another
// one that takes it.
QMutex StockService::verrouHistorique_;
// Newest first. supprimerProduitsLot numbers an entry but does not add it here; that takes a
// separate call to ajouterSuppression.
QList<StockService::SuppressionEntry> StockService::historique_;
// Taken and incremented under the mutex. A number drawn by a deletion that then fails is not given
// again, so gaps are normal.
quint64 StockService::prochainNumero_ = 1;
// Pairs of operation token and deletion entry, newest last, kept so that a retry can be answered
// with the rows its first attempt read.
QList<QPair<QString, StockService::SuppressionEntry>> StockService::suppressionsSansReponse_;

using namespace StockServiceInterne;

namespace {

// The order of the tests matters: the role is dereferenced only once it is known to be present. A
// session without a user id or a role is refused.
bool superAdmin(const SessionAuth& session)
{
    return session.userId && session.role && Droits::estSuperAdmin(*session.role);
}

// Rows grouped under the row of their parent, keeping the parents' order.
QList<StockService::LigneGroupee> grouper(const QList<LigneSql>& parents, const QList<LigneSql>& enfants,
                                          const QString& cleParent)
{
    // Children are first collected by parent id in one pass, then handed out in the parents'
    // order, so the cost grows with the number of rows and not with parents times children. Within
    // a group, children keep the order of their query.
    QHash<int, QList<LigneSql>> parParent;
    parParent.reserve(parents.size());
    if (!enfants.isEmpty()) {
        // Every row of one result has the same columns: look the key's place up once.
        const int colonne = int(enfants.first().colonnes().indexOf(cleParent));
        for (const LigneSql& e : enfants)
            parParent[LectureLigne::lireEntier(e.valeur(colonne).value_or(QString())).value_or(0)].append(e);
    }
    QList<StockService::LigneGroupee> groupes;
    groupes.reserve(parents.size());
    // take() moves the group out of the hash. A parent without children gets an empty list and is
    // still returned; children whose parent is not in `parents` are dropped.
    for (const LigneSql& p : parents) groupes.append({p, parParent.take(LectureLigne(p).entier(QStringLiteral("id")))});
    return groupes;
}

// Keeps the order and any duplicates of the rows; the callers use it to build the IN list of a
// second query.
QList<int> idsDe(const QList<LigneSql>& lignes)
{
    QList<int> ids;
    for (const LigneSql& l : lignes) ids.append(LectureLigne(l).entier(QStringLiteral("id")));
    return ids;
}

// Every column of a product row, in the order of the table: what a restoration puts back.
const QStringList colonnesTarifs{
    QStringLiteral("id"), QStringLiteral("nom"), QStringLiteral("reference"), QStringLiteral("categorie"),
    QStringLiteral("unite"), QStringLiteral("code_barre"), QStringLiteral("conditionnement"),
    QStringLiteral("qte_par_colis"), QStringLiteral("stock_minimum"), QStringLiteral("prix_achat"),
    QStringLiteral("pv_standard"), QStringLiteral("pv_special2"), QStringLiteral("pv_special3"),
    QStringLiteral("stock_actuel"), QStringLiteral("stock_magasin"), QStringLiteral("fournisseur_id"),
    QStringLiteral("origine"), QStringLiteral("vente_a_decouvert"), QStringLiteral("vendu_au_poids"),
    QStringLiteral("code_balance"), QStringLiteral("date_peremption_boutique"),
    QStringLiteral("date_peremption_magasin"), QStringLiteral("etage"), QStringLiteral("etage_magasin"),
    QStringLiteral("actif")};

// Rows of one INSERT of a restoration: 25 markers each, far below the 65 535 a statement takes.
constexpr int produitsParInsertion = 1000;

} // namespace

StockService::StockService(DatabaseService& db) : db_(db) {}

// --- catalogue data -----------------------------------------------------------------------

std::optional<StockService::DonneesStock> StockService::getData()
{
    // Reads the parents and their lines in separate queries and joins them in memory with grouper,
    // which avoids one query per supply or inventory. These are plain reads outside a transaction,
    // so a write landing between two of them can show in one list and not yet in another.
    return AidesDonnees::lire(source, "getData", [&]() -> std::optional<DonneesStock> {
        DonneesStock d;
        d.produits = db_.query(QStringLiteral("SELECT * FROM tarifs WHERE actif = 1 ORDER BY categorie, nom")).rows;
        d.fournisseurs = db_.query(QStringLiteral("SELECT * FROM fournisseurs WHERE actif = 1 ORDER BY nom")).rows;

        // The left joins keep a supply whose supplier or author no longer exists, with an empty
        // name. The id breaks ties between equal creation times, so the cut at 100 rows is stable.
        const QList<LigneSql> appros =
            db_.query(QStringLiteral(
                          "SELECT a.*, COALESCE(f.nom, '') AS fournisseur_nom, "
                          "IF(u.id IS NULL, '', CONCAT(COALESCE(u.prenom, ''), ' ', COALESCE(u.nom, ''))) AS cree_par_nom "
                          "FROM approvisionnements a LEFT JOIN fournisseurs f ON f.id = a.fournisseur_id "
                          "LEFT JOIN utilisateurs u ON u.id = a.cree_par ORDER BY a.created_at DESC, a.id DESC LIMIT 100"))
                .rows;
        // Without this guard an empty table would produce "IN ()", which the server rejects as a
        // syntax error. `d.appros` then simply stays empty.
        if (!appros.isEmpty()) {
            ParametresSql p;
            const QString in = marques(idsDe(appros), p);
            // A line whose product was deleted is kept too, with an empty name and the unit
            // "unité".
            const QList<LigneSql> lignes =
                db_.query(QStringLiteral("SELECT la.*, COALESCE(t.nom, '') AS produit_nom, "
                                         "COALESCE(t.unite, 'unité') AS produit_unite "
                                         "FROM lignes_approvisionnement la LEFT JOIN tarifs t ON t.id = la.boisson_id "
                                         "WHERE la.appro_id IN (%1)").arg(in),
                          p)
                    .rows;
            d.appros = grouper(appros, lignes, QStringLiteral("appro_id"));
        }

        d.mouvements = getMouvements({}, {}, {}, {}, 200);

        // Same two-step read as for the supplies, limited to the last 20 inventories and with the
        // same guard against an empty IN list.
        const QList<LigneSql> inventaires =
            db_.query(QStringLiteral("SELECT * FROM inventaires ORDER BY created_at DESC, id DESC LIMIT 20")).rows;
        if (!inventaires.isEmpty()) {
            ParametresSql p;
            const QString in = marques(idsDe(inventaires), p);
            // The purchase price, category and shelves come from the product as it is now, not
            // from the time of the inventory. Sorting by name and then id carries over into each
            // group, since grouper keeps the order.
            const QList<LigneSql> lignes =
                db_.query(QStringLiteral("SELECT li.*, COALESCE(t.nom, '') AS produit_nom, "
                                         "COALESCE(t.unite, 'unité') AS produit_unite, "
                                         "COALESCE(t.prix_achat, 0) AS prix_achat_moyen, "
                                         "COALESCE(t.categorie, '') AS categorie, COALESCE(t.etage, '') AS etage, "
                                         "COALESCE(t.etage_magasin, '') AS etage_magasin "
                                         "FROM lignes_inventaire li LEFT JOIN tarifs t ON t.id = li.boisson_id "
                                         "WHERE li.inventaire_id IN (%1) ORDER BY t.nom, li.id").arg(in),
                          p)
                    .rows;
            d.inventaires = grouper(inventaires, lignes, QStringLiteral("inventaire_id"));
        }
        return d;
    });
}

QList<LigneSql> StockService::getCategories()
{
    return AidesDonnees::lire(source, "getCategories", [&] {
        return db_.query(QStringLiteral("SELECT id, nom FROM categories ORDER BY nom")).rows;
    });
}

QList<LigneSql> StockService::getEtages()
{
    return AidesDonnees::lire(source, "getEtages", [&] {
        return db_.query(QStringLiteral("SELECT id, nom, type FROM etages ORDER BY nom")).rows;
    });
}

bool StockService::getMagasinActif()
{
    return AidesDonnees::lire(source, "getMagasinActif", [&] {
        const ResultatSql r = db_.query(QStringLiteral("SELECT magasin_actif FROM boutiques ORDER BY id LIMIT 1"));
        // No shop row, a NULL or any text other than "1" counts as inactive.
        return !r.rows.isEmpty() && r.rows.first().texte(QStringLiteral("magasin_actif")) == QLatin1String("1");
    });
}

// --- catalogue changes ----------------------------------------------------------------------

namespace {

// May a product be written with the name `nom` of a category or a shelf (`table`, a fixed
// name)? An empty name, or one that the list does not hold, is written as it stands (a
// stored value kept by the product form). A listed one is share-locked until the write
// commits, so that its deletion waits for the write and then counts the product; when the
// deletion went first and removed it while this write waited, the write is refused.
bool rangementTenu(ConnexionSql& c, const QString& table, const QString& nom)
{
    if (nom.isEmpty()) return true;
    // A plain read, which takes no lock and only finds the ids. The table name is spliced into the
    // text because a marker cannot stand for an identifier, which is why it must never come from
    // input.
    const ResultatSql lus =
        c.execute(QStringLiteral("SELECT id FROM %1 WHERE nom = :nom").arg(table), {{QStringLiteral("nom"), nom}});
    if (lus.rows.isEmpty()) return true;
    // By the primary key: a shared lock taken through the name's index alone would not meet
    // the deletion's lock on the row.
    for (const LigneSql& l : lus.rows) {
        // A locking read sees the latest committed row, not the snapshot of the read above. If
        // category 4 was found but its deletion commits while this statement waits, no row comes
        // back and the answer is false.
        const ParametresSql p{{QStringLiteral("id"), LectureLigne(l).entier(QStringLiteral("id"))}};
        if (c.execute(QStringLiteral("SELECT id FROM %1 WHERE id = :id LOCK IN SHARE MODE").arg(table), p).rows.isEmpty())
            return false;
    }
    return true;
}

} // namespace

// Inserts when `produit.id` is absent and updates otherwise, returning the product's id in both
// cases. It answers nullopt for a non-finite number, a category or shelf removed meanwhile, no
// affected row or an unlabelled failure; only a refusal that can be tied to a form field is
// thrown. The stock columns are left out of both statements, so saving the form cannot overwrite a
// stock that moved while it was open.
std::optional<int> StockService::saveProduit(const ProduitSaisi& produit)
{
    // NaN and infinity have no SQL decimal value, so they are turned away before a transaction is
    // opened.
    for (const double x : {produit.qteParColis, produit.stockMinimum, produit.prixAchat, produit.pvStandard,
                           produit.pvSpecial2})
        if (!std::isfinite(x)) return std::nullopt;
    try {
        // One set of values serves both statements. `unite` is derived from the packaging:
        // "carton" is written to both columns, while an empty packaging gives the unit "unité".
        ParametresSql p{
            {QStringLiteral("nom"), AidesDonnees::texte(produit.nom)},
            {QStringLiteral("categorie"), AidesDonnees::texte(produit.categorie)},
            {QStringLiteral("unite"), produit.conditionnement.isEmpty() ? QStringLiteral("unité") : produit.conditionnement},
            {QStringLiteral("code_barre"), texteOuNul(produit.codeBarre)},
            {QStringLiteral("conditionnement"), texteOuNul(produit.conditionnement)},
            {QStringLiteral("qte_par_colis"), produit.qteParColis},
            {QStringLiteral("stock_minimum"), produit.stockMinimum},
            {QStringLiteral("prix_achat"), produit.prixAchat},
            {QStringLiteral("pv_standard"), produit.pvStandard},
            {QStringLiteral("pv_special2"), produit.pvSpecial2},
            {QStringLiteral("etage"), AidesDonnees::texte(produit.etage)},
            {QStringLiteral("etage_magasin"), AidesDonnees::texte(produit.etageMagasin)},
        };
        // Bound only for the update, since the insert has no :id marker.
        if (produit.id) p.insert(QStringLiteral("id"), *produit.id);
        // The checks and the write share one transaction because the shared locks taken by
        // rangementTenu last only until it ends; in separate transactions a deletion could slip in
        // between.
        return db_.transaction([&](ConnexionSql& c) -> std::optional<int> {
            // The category and the shop shelf first (see supprimerRangement), then the product.
            if (!rangementTenu(c, QStringLiteral("categories"), produit.categorie)
                || !rangementTenu(c, QStringLiteral("etages"), produit.etage))
                return std::nullopt;
            if (!produit.id) {
                const ResultatSql r = c.execute(
                    QStringLiteral("INSERT INTO tarifs (nom, categorie, unite, code_barre, conditionnement, qte_par_colis, "
                                   "stock_minimum, prix_achat, pv_standard, pv_special2, etage, etage_magasin) VALUES "
                                   "(:nom, :categorie, :unite, :code_barre, :conditionnement, :qte_par_colis, "
                                   ":stock_minimum, :prix_achat, :pv_standard, :pv_special2, :etage, :etage_magasin)"),
                    p);
                return int(r.lastInsertID);
            }
            const ResultatSql r = c.execute(
                QStringLiteral("UPDATE tarifs SET nom = :nom, categorie = :categorie, unite = :unite, "
                               "code_barre = :code_barre, conditionnement = :conditionnement, qte_par_colis = :qte_par_colis, "
                               "stock_minimum = :stock_minimum, prix_achat = :prix_achat, pv_standard = :pv_standard, "
                               "pv_special2 = :pv_special2, etage = :etage, etage_magasin = :etage_magasin WHERE id = :id"),
                p);
            if (r.affectedRows == 0) return std::nullopt;
            return *produit.id;
        });
    } catch (const ErreurBd& e) {
        // A value its column cannot hold is told by the form's label of the field.
        const std::optional<QString> champ = BornesChamps::messageRefus(ChampsProduit::tous, e);
        // Logged before the choice below, so the server's own message is kept even when the user
        // sees the field's message. The Erreur thrown from this handler leaves the method: the
        // catch-all beside it does not apply to exceptions raised in a sibling handler.
        AidesDonnees::journaliser(source, "saveProduit", e.message());
        if (champ) throw Erreur(*champ);
        return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

// Turns an absolute target into a relative change, computed on the locked row so that no movement
// can come between the reading and the write. A stock of 12.5 corrected to 10 gives a variation of
// -2.5, journalled as 12.5 to 10 with a quantity of 2.5. A refused session, a non-finite quantity
// or an unusable token ends with nullopt before any transaction.
std::optional<double> StockService::corrigerStockManuel(const SessionAuth& session, const QString& stock,
                                                        const QString& motif, int produitId, double nouvelleQuantite,
                                                        const QString& jeton)
{
    if (!superAdmin(session) || !std::isfinite(nouvelleQuantite)) return std::nullopt;
    const std::optional<QString> j = JetonOperation::pour(jeton, "corrigerStockManuel");
    if (!j) return std::nullopt;
    const Colonne colonne = colonneDe(stock);
    return proteger(source, "corrigerStockManuel", std::optional<double>(), [&]() -> std::optional<double> {
        return db_.transaction([&](ConnexionSql& c) -> std::optional<double> {
            // Must come before everything else in the transaction: when the token was already
            // used, the stock after that first correction is returned and nothing is written
            // twice.
            if (const std::optional<int> fait = JetonOperation::reserver(c, *j, JetonOperation::correctionStock))
                return stockApres(c, *fait);
            // The role is tested again, this time on what acteurEnBase returns through the
            // transaction's connection, since the session object passed in may have been filled
            // long before.
            const std::optional<SessionAuth> acteur = acteurEnBase(c, session);
            if (!acteur || !superAdmin(*acteur)) throw Erreur(QStringLiteral("correction réservée au compte de support"));
            QHash<int, EcritureStock::EtatStock> etats = EcritureStock::verrouillerStocks(c, {produitId});
            if (!etats.contains(produitId)) throw RienAEnregistrer(QStringLiteral("produit introuvable"));
            // Rounded before the subtraction so that the stock ends exactly on a value the column
            // can hold; a target of 3.33333 is aimed at as 3.3333.
            const double cible = EcritureStock::quantiteStockee(nouvelleQuantite);
            Changement ch;
            ch.boissonId = produitId;
            ch.colonne = colonne;
            // Can be negative or zero. It is the difference from the column selected by `stock`;
            // the product's other stock is not involved.
            ch.variation = cible - etats.value(produitId).de(colonne);
            ch.type = QStringLiteral("correction_manuelle");
            ch.motif = motif;
            ch.origine = origineDe(colonne);
            ch.createdBy = session.userId;
            return ecrireSousJeton(c, *j, ch, etats);
        });
    }, IssueInconnue::transmettre);
}

QString StockService::messageProduitDisparu() { return QStringLiteral("Ce produit n'existe plus."); }

bool StockService::setDatePeremption(int produitId, const QString& stock, const std::optional<QDate>& date)
{
    // Column names cannot be bound, so the text only selects one of two fixed names; any value
    // other than "magasin" means the shop column.
    const QString colonne = stock == QLatin1String("magasin") ? QStringLiteral("date_peremption_magasin")
                                                                : QStringLiteral("date_peremption_boutique");
    return proteger(source, "setDatePeremption", false, [&] {
        // An absent or invalid date is written as NULL, which clears the stored one. The update
        // sets a fixed value and repeating it gives the same row, so no operation token is needed,
        // unlike for the stock correction.
        AidesDonnees::exigerLigne(
            db_.query(QStringLiteral("UPDATE tarifs SET %1 = :d WHERE id = :id").arg(colonne),
                      {{QStringLiteral("d"), date && date->isValid() ? QVariant(date->toString(QStringLiteral("yyyy-MM-dd")))
                                                                     : QVariant()},
                       {QStringLiteral("id"), produitId}})
                .affectedRows,
            messageProduitDisparu());
        return true;
    }, IssueInconnue::absorber);
}

bool StockService::setCodeBalance(int produitId, const QString& code)
{
    return proteger(source, "setCodeBalance", false, [&] {
        // The affected row count decides the outcome, with the message shared by these one-column
        // setters for a product that is gone.
        AidesDonnees::exigerLigne(
            db_.query(QStringLiteral("UPDATE tarifs SET code_balance = :c WHERE id = :id"),
                      {{QStringLiteral("c"), texteOuNul(code)}, {QStringLiteral("id"), produitId}})
                .affectedRows,
            messageProduitDisparu());
        return true;
    }, IssueInconnue::absorber);
}

bool StockService::setVenduAuPoids(int produitId, bool valeur)
{
    return proteger(source, "setVenduAuPoids", false, [&] {
        // The flag is stored as 1 or 0. Only this column is named in the statement, so a product
        // form being saved at the same time does not lose its other fields.
        AidesDonnees::exigerLigne(
            db_.query(QStringLiteral("UPDATE tarifs SET vendu_au_poids = :v WHERE id = :id"),
                      {{QStringLiteral("v"), valeur ? 1 : 0}, {QStringLiteral("id"), produitId}})
                .affectedRows,
            messageProduitDisparu());
        return true;
    }, IssueInconnue::absorber);
}

bool StockService::setVenteADecouvert(int produitId, bool valeur)
{
    return proteger(source, "setVenteADecouvert", false, [&] {
        // Works on one product, active or not, whereas setTousVenteADecouvert skips inactive ones.
        AidesDonnees::exigerLigne(
            db_.query(QStringLiteral("UPDATE tarifs SET vente_a_decouvert = :v WHERE id = :id"),
                      {{QStringLiteral("v"), valeur ? 1 : 0}, {QStringLiteral("id"), produitId}})
                .affectedRows,
            messageProduitDisparu());
        return true;
    }, IssueInconnue::absorber);
}

bool StockService::setTousVenteADecouvert(bool valeur)
{
    return proteger(source, "setTousVenteADecouvert", false, [&] {
        // The row count is not checked here: with no active product, the update touches nothing
        // and the answer is still true. Inactive products keep their own setting.
        db_.query(QStringLiteral("UPDATE tarifs SET vente_a_decouvert = :v WHERE actif = 1"),
                  {{QStringLiteral("v"), valeur ? 1 : 0}});
        return true;
    }, IssueInconnue::absorber);
}

namespace {

// Deletes the category or the shelf `id` of `table` unless active products still use its
// name in `colonne`, in one transaction: the row is locked first and its stored name read,
// then the products are counted with a shared lock (waiting for a product write still
// uncommitted), then the row is deleted. A product write takes the row in share mode before
// it writes the product (rangementTenu), so it either commits before the count, which sees
// it, or waits for the deletion and is refused. {enUsage, ok}; a row already gone is ok. A
// failure is thrown with its message (logged as `operation`).
StockService::ResultatSuppression supprimerRangement(DatabaseService& db, const char* operation, const QString& table,
                                                     const QString& colonne, int id)
{
    try {
        return db.transaction([&](ConnexionSql& c) -> StockService::ResultatSuppression {
            const ParametresSql parId{{QStringLiteral("id"), id}};
            // This exclusive lock is what a product write meets in rangementTenu. It has to be
            // taken before the count; counting first would let a product take the name between the
            // count and the deletion.
            const ResultatSql r =
                c.execute(QStringLiteral("SELECT nom FROM %1 WHERE id = :id FOR UPDATE").arg(table), parId);
            // Makes a repeated deletion succeed quietly, for instance when two screens remove the
            // same category.
            if (r.rows.isEmpty()) return {false, true, {}};
            // The lock clause also makes the count read the latest committed products and not an
            // older snapshot. The name compared is the one just read from the locked row. Inactive
            // products are not counted, so they do not prevent the deletion and keep the name as
            // text.
            const ResultatSql n = c.execute(
                QStringLiteral("SELECT COUNT(*) AS n FROM tarifs WHERE %1 = :nom AND actif = 1 LOCK IN SHARE MODE")
                    .arg(colonne),
                {{QStringLiteral("nom"), LectureLigne(r.rows.first()).texte(QStringLiteral("nom"))}});
            if (LectureLigne(n.rows.value(0)).entier(QStringLiteral("n")) > 0) return {true, false, {}};
            c.execute(QStringLiteral("DELETE FROM %1 WHERE id = :id").arg(table), parId);
            return {false, true, {}};
        });
    } catch (const std::exception& e) {
        // Logs and rethrows the same exception, so the caller still receives its original type and
        // message.
        AidesDonnees::journaliser(source, operation, messageErreur(e));
        throw;
    }
}

// An INSERT of a category or a shelf: a name already there (the unique key, 1062) is told
// apart; any other failure is thrown with its own message.
StockService::ResultatAjout ajouterRangement(DatabaseService& db, const char* operation, const QString& sql,
                                             const ParametresSql& p)
{
    // Relies on the unique key to find duplicates: a SELECT beforehand would leave a gap in which
    // another connection could insert the same name. The result's first flag means added, the
    // second means the name already exists.
    try {
        db.query(sql, p);
        return {true, false, {}};
    } catch (const ErreurBd& e) {
        AidesDonnees::journaliser(source, operation, e.message());
        // The code is compared only for an error of server nature, as the same number from another
        // source would not mean a duplicate. A rethrow from this handler does not enter the next
        // one, so the failure is logged once.
        if (e.nature() == ErreurBd::Nature::Serveur && e.code() == StockService::erreurDoublon) return {false, true, {}};
        throw;
    } catch (const std::exception& e) {
        AidesDonnees::journaliser(source, operation, messageErreur(e));
        throw;
    }
}

} // namespace

StockService::ResultatAjout StockService::addCategorie(const QString& nom)
{
    return ajouterRangement(db_, "addCategorie", QStringLiteral("INSERT INTO categories (nom) VALUES (:nom)"),
                            {{QStringLiteral("nom"), AidesDonnees::texte(nom)}});
}

// The unnamed text argument is ignored: supprimerRangement reads the name from the row it locks,
// so a stale name on the screen cannot make it count the wrong products.
StockService::ResultatSuppression StockService::deleteCategorie(int id, const QString&)
{
    return supprimerRangement(db_, "deleteCategorie", QStringLiteral("categories"), QStringLiteral("categorie"), id);
}

StockService::ResultatAjout StockService::addEtage(const QString& nom, const QString& type)
{
    return ajouterRangement(
        db_, "addEtage", QStringLiteral("INSERT INTO etages (nom, type) VALUES (:nom, :type)"),
        {{QStringLiteral("nom"), AidesDonnees::texte(nom)}, {QStringLiteral("type"), AidesDonnees::texte(type)}});
}

// As for categories, the name argument is unused and the stored name decides.
StockService::ResultatSuppression StockService::deleteEtage(int id, const QString&)
{
    // The shop-shelf column, whatever the shelf's type.
    return supprimerRangement(db_, "deleteEtage", QStringLiteral("etages"), QStringLiteral("etage"), id);
}

// A batch of one, so a single deletion follows the same rights, token and undo rules.
std::optional<StockService::SuppressionEntry> StockService::supprimerProduit(const SessionAuth& session, int produitId,
                                                                            const QString& jeton)
{
    return supprimerProduitsLot(session, {produitId}, jeton);
}

// Deletes the products and returns what is needed to put them back. In one transaction it reserves
// the token, checks the right, locks and reads the full rows, deletes them, builds the entry and
// records the token. The entry is remembered before the commit, because a commit can succeed
// without its answer arriving, and the deleted rows could then no longer be read.
std::optional<StockService::SuppressionEntry> StockService::supprimerProduitsLot(const SessionAuth& session,
                                                                                 const QList<int>& ids,
                                                                                 const QString& jeton)
{
    // An early refusal that costs no transaction; the right is checked again inside it by
    // exigerDroit.
    if (ids.isEmpty() || !autorise(session, droitSuppression)) return std::nullopt;
    const std::optional<QString> j = JetonOperation::pour(jeton, "supprimerProduitsLot");
    if (!j) return std::nullopt;
    return proteger(source, "supprimerProduitsLot", std::optional<SuppressionEntry>(), [&]() -> std::optional<SuppressionEntry> {
        std::optional<SuppressionEntry> resultat;
        try {
            resultat = db_.transaction([&](ConnexionSql& c) -> std::optional<SuppressionEntry> {
                // Recorded by an earlier attempt whose answer was lost: its entry, as it read
                // the rows then.
                if (JetonOperation::reserver(c, *j, JetonOperation::suppressionProduits)) return entreeSansReponse(*j);
                exigerDroit(c, session, droitSuppression);
                // A sorted copy for locking and deleting; `ids` itself stays as given because its
                // order is the order of the entry.
                QList<int> tries = ids;
                std::sort(tries.begin(), tries.end());
                tries.erase(std::unique(tries.begin(), tries.end()), tries.end());
                ParametresSql p;
                const QString in = marques(tries, p);
                // Locks in increasing id order, like verrouillerStocks, so that two operations on
                // the same products wait for each other instead of deadlocking. All columns are
                // read because restaurerProduits rebuilds the rows from them.
                const ResultatSql lus = c.execute(
                    QStringLiteral("SELECT * FROM tarifs WHERE id IN (%1) ORDER BY id FOR UPDATE").arg(in), p);
                // Only a batch with no existing product at all is refused; when some are missing,
                // the others are deleted and the entry lists just those.
                if (lus.rows.isEmpty()) throw RienAEnregistrer(QStringLiteral("aucun des produits n'existe"));
                c.execute(QStringLiteral("DELETE FROM tarifs WHERE id IN (%1)").arg(in), p);
                QHash<int, LigneSql> parId;
                for (const LigneSql& l : lus.rows) parId.insert(LectureLigne(l).entier(QStringLiteral("id")), l);
                SuppressionEntry entree;
                QSet<int> vus;
                // Follows the caller's order, skipping repeats and missing products. For {8, 3, 8,
                // 99} with 99 gone, the locked list is {3, 8, 99} and the entry holds 8, then 3.
                for (const int id : ids) {
                    if (!parId.contains(id) || vus.contains(id)) continue;
                    vus.insert(id);
                    // The raw row serves the restoration and the StockProduit made from the same
                    // row is kept beside it; the two lists must stay parallel.
                    entree.lignes.append(parId.value(id));
                    entree.produits.append(StockProduit::fromJson(parId.value(id)));
                }
                {
                    // The block ends the lock at once. garderSansReponse takes the same mutex
                    // further down, so holding it until then would block this thread for good.
                    QMutexLocker verrou(&verrouHistorique_);
                    entree.numero = prochainNumero_++;
                }
                // Written in the same transaction as the deletion, so the token counts as used
                // only if the rows are really gone. The id recorded is the lowest one deleted, as
                // the rows were read in id order.
                JetonOperation::enregistrer(c, *j, LectureLigne(lus.rows.first()).entier(QStringLiteral("id")));
                // Kept for a retry with this token (after a commit without answer, or an
                // answer lost on its way to the screen): it needs the rows read here.
                garderSansReponse(*j, entree);
                return entree;
            });
        } catch (const ErreurBd& e) {
            // When the outcome is unknown the deletion may have been committed, so the entry must
            // stay for the retry. With any other database error it has failed, and the remembered
            // entry would describe products that still exist.
            if (!e.issueInconnue()) oublierSansReponse(*j);
            throw;
        } catch (...) {
            // The same cleanup for failures that are not database errors, such as a missing right
            // or no product found. It does nothing when no entry had been kept yet.
            oublierSansReponse(*j);
            throw;
        }
        return resultat;
    }, IssueInconnue::transmettre);
}

// Remembers the entry of a deletion under its token, within a fixed maximum.
void StockService::garderSansReponse(const QString& jeton, const SuppressionEntry& entree)
{
    QMutexLocker verrou(&verrouHistorique_);
    // Removing an earlier entry first keeps one per token and puts the renewed one at the recent
    // end, so it is the last to be pushed out by the limit.
    suppressionsSansReponse_.removeIf([&](const auto& e) { return e.first == jeton; });
    suppressionsSansReponse_.append({jeton, entree});
    while (suppressionsSansReponse_.size() > maxSuppressionsSansReponse) suppressionsSansReponse_.removeFirst();
}

// Returns a copy made under the lock. The answer is nullopt when the entry was forgotten, pushed
// out by the limit or lost with a restart of the process, even if the token itself is recorded in
// the database.
std::optional<StockService::SuppressionEntry> StockService::entreeSansReponse(const QString& jeton)
{
    QMutexLocker verrou(&verrouHistorique_);
    // as_const keeps the loop from detaching the shared list, which would copy it for a mere
    // reading.
    for (const auto& [j, entree] : std::as_const(suppressionsSansReponse_))
        if (j == jeton) return entree;
    return std::nullopt;
}

// An unknown token is simply ignored, so the failure paths can call this without knowing whether
// the entry was stored.
void StockService::oublierSansReponse(const QString& jeton)
{
    QMutexLocker verrou(&verrouHistorique_);
    suppressionsSansReponse_.removeIf([&](const auto& e) { return e.first == jeton; });
}

// Writes the same packaging to a set of products in one statement, so either all of them change or
// none. True means that the statement ran, not that every id was found; any exception becomes
// false.
bool StockService::assignerConditionnementLot(const QList<int>& ids, const QString& conditionnement)
{
    // An empty selection would give "IN ()", a syntax error.
    if (ids.isEmpty()) return false;
    try {
        ParametresSql p{{QStringLiteral("c"), texteOuNul(conditionnement)}};
        const QString in = marques(ids, p);
        db_.query(QStringLiteral("UPDATE tarifs SET conditionnement = :c WHERE id IN (%1)").arg(in), p);
        return true;
    } catch (...) {
        return false;
    }
}

// Inserts the deleted rows again with their former ids, so that stock movements or supply lines
// naming those ids find their product again. If one of the ids or another unique value has been
// taken meanwhile, the insert fails and the transaction brings back none of the rows. The undo
// list is left alone: retirerSuppression removes the entry.
bool StockService::restaurerProduits(const SuppressionEntry& entree, const QString& jeton)
{
    if (entree.lignes.isEmpty()) return false;
    const std::optional<QString> j = JetonOperation::pour(jeton, "restaurerProduits");
    if (!j) return false;
    return proteger(source, "restaurerProduits", false, [&] {
        // A prepared statement takes at most 65 535 markers: the rows go in statements of
        // produitsParInsertion rows each, all in the one transaction.
        const QString tete =
            QStringLiteral("INSERT INTO tarifs (%1) VALUES ").arg(colonnesTarifs.join(QStringLiteral(", ")));
        // Covers all the statements and the token, so a failure in the third batch also undoes the
        // first two.
        db_.transaction([&](ConnexionSql& c) {
            // Already put back by an attempt whose answer was lost.
            if (JetonOperation::reserver(c, *j, JetonOperation::restaurationProduits)) return;
            // 2300 rows go out as 1000, 1000 and 300. A full statement carries 25,000 markers, so
            // raising produitsParInsertion or adding columns must keep the product of the two
            // under the limit.
            for (qsizetype debut = 0; debut < entree.lignes.size(); debut += produitsParInsertion) {
                const qsizetype fin = std::min(entree.lignes.size(), debut + qsizetype(produitsParInsertion));
                QStringList valeurs;
                ParametresSql p;
                for (qsizetype i = debut; i < fin; ++i) {
                    const LigneSql& ligne = entree.lignes[i];
                    QStringList champs;
                    // The list colonnesTarifs fixes both the column heading and the order of the
                    // values. A column added to the table but not to that list would come back
                    // with its default instead of the deleted value.
                    for (qsizetype k = 0; k < colonnesTarifs.size(); ++k) {
                        // Row within the statement, then column: the second row's third value is
                        // v1_2. Names only need to be unique within one statement.
                        const QString nom = QStringLiteral("v%1_%2").arg(i - debut).arg(k);
                        champs << QLatin1Char(':') + nom;
                        // Looked up by name, so the column order of the original SELECT does not
                        // matter. A NULL is put back as NULL, not as an empty text; the other
                        // values go back as the text that was read and the server converts them.
                        const ValeurTexte v = ligne.valeur(colonnesTarifs[k]);
                        p.insert(nom, v ? QVariant(*v) : QVariant());
                    }
                    valeurs << QLatin1Char('(') + champs.join(QStringLiteral(", ")) + QLatin1Char(')');
                }
                c.execute(tete + valeurs.join(QStringLiteral(", ")), p);
            }
            // Committed together with the rows, so a retry finds the token exactly when the
            // products are back. The id is that of the entry's first row, in the order the
            // deletion was asked for.
            JetonOperation::enregistrer(c, *j, LectureLigne(entree.lignes.first()).entier(QStringLiteral("id")));
        });
        // Also reached when the token was already used: the early return leaves only the lambda,
        // and the caller gets the same success as the first time.
        return true;
    }, IssueInconnue::transmettre);
}

// Hands out a copy, which the caller can walk through without the mutex while other threads change
// the list. Hidden entries are included; telling them apart by `masquee` is up to the caller.
QList<StockService::SuppressionEntry> StockService::historiqueSuppressions()
{
    QMutexLocker verrou(&verrouHistorique_);
    return historique_;
}

// Puts the new entry in front and drops the oldest from the end once the limit is passed; a
// dropped deletion can no longer be undone from this list.
void StockService::ajouterSuppression(const SuppressionEntry& entree)
{
    QMutexLocker verrou(&verrouHistorique_);
    historique_.prepend(entree);
    while (historique_.size() > maxSuppressions) historique_.removeLast();
}

// Finds the entry by its number and not by its position, which shifts each time a newer deletion
// is put in front. An unknown number changes nothing.
void StockService::retirerSuppression(quint64 numero)
{
    QMutexLocker verrou(&verrouHistorique_);
    historique_.removeIf([numero](const SuppressionEntry& e) { return e.numero == numero; });
}

// Only sets the flag: the entry keeps its rows and its place in the list and still counts towards
// the limit. Copies already given out by historiqueSuppressions do not change, so a screen must
// ask again to see it.
void StockService::masquerSuppression(quint64 numero)
{
    QMutexLocker verrou(&verrouHistorique_);
    for (SuppressionEntry& e : historique_)
        if (e.numero == numero) e.masquee = true;
}
