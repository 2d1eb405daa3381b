/*
 * Manages the products of a shop and their two stocks, shop and warehouse: catalogue edits, stock
 * corrections, withdrawals, transfers, inventories, purchase orders and reports. A stock move
 * checks the right and the input, opens a transaction, locks the product rows through
 * EcritureStock, builds a list of changes, then has them written with their journal rows. Some
 * moves first reserve an operation token, so that a repeated call finds the first result instead
 * of moving stock again. Orders tie their journal rows and supplier entries together by a
 * reference text, which cancelling and modifying use to find what to undo. A mutex guards the
 * in-memory deletion history.
 */
#include "services/stock_service.h"

#include "core/data/droits.h"
#include "models/lecture_ligne.h"
#include "services/aides_donnees.h"
#include "services/ecriture_stock.h"
#include "services/jeton_operation.h"

#include <QHash>
#include <QMap>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

// Guards historique_ and prochainNumero_, which are static and so shared by every instance of the
// service. Each access below holds it for one short block, with no database call made under it.
QMutex StockService::verrouHistorique_;
// Newest deletion first, held in memory only: the list starts empty with each run of the program,
// and ajouterSuppression bounds its length.
QList<StockService::SuppressionEntry> StockService::historique_;
// Number of the next deletion entry, taken under the mutex. It identifies an entry for
// retirerSuppression and masquerSuppression, so a number must not be handed out twice in one run;
// gaps do no harm.
quint64 StockService::prochainNumero_ = 1;

namespace {

using Colonne = EcritureStock::ColonneStock;
using Changement = EcritureStock::ChangementStock;

using AidesDonnees::autorise;
using AidesDonnees::IssueInconnue;
using AidesDonnees::marques;
using AidesDonnees::texteOuNul;

// The source named by the debug line of a failed operation. The writes that move stock let
// a commit left without answer through (IssueInconnue::transmettre): the move may be
// recorded, and a retry with the same token tells.
constexpr const char* source = "StockService";
using AidesDonnees::proteger;

bool superAdmin(const SessionAuth& session)
{
    // Both fields are tested before the role is dereferenced, so a session without a user or
    // without a role is simply refused.
    return session.userId && session.role && Droits::estSuperAdmin(*session.role);
}

// A quantity that moves stock: finite, and above 0 once taken at the columns' four decimals.
bool quantitePositive(double quantite)
{
    // The finite test comes first because NaN and infinities have no stored form. The second test
    // works on the stored value: 0.00004 is above 0 as typed but is 0 at four decimals, so it is
    // refused instead of journalling an empty move.
    return std::isfinite(quantite) && EcritureStock::quantiteStockee(quantite) > 0;
}

// A day "yyyy-MM-dd", or none.
std::optional<QString> jour(const QString& texte)
{
    // The fixed format refuses other spellings and days that do not exist, such as 2024-02-30. The
    // text given back is rebuilt from the parsed date, so that what reaches SQL is a date and not
    // the raw input.
    const QDate d = QDate::fromString(texte, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) return std::nullopt;
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// The throwing form of jour, for code that cannot go on without a date. Its callers sit inside
// proteger or a try block, which turns the exception into their own failure answer, so keep new
// calls inside one of these too.
QString exigerJour(const QString& texte)
{
    const std::optional<QString> d = jour(texte);
    if (!d) throw Erreur(QStringLiteral("Date invalide : « %1 » (attendu AAAA-MM-JJ).").arg(texte));
    return *d;
}

// Only the exact word "magasin" selects the warehouse. Any other text, an empty one included,
// means the shop, which matches the COALESCE(origine_stock, 'boutique') used when inventories are
// created.
Colonne colonneDe(const QString& stock) { return stock == QLatin1String("magasin") ? Colonne::magasin : Colonne::boutique; }
// The inverse of colonneDe. These words are stored as the origin of journal rows and inventories
// and are read back by colonneDe, so both functions must change together.
QString origineDe(Colonne colonne)
{
    return colonne == Colonne::magasin ? QStringLiteral("magasin") : QStringLiteral("boutique");
}
// Column names come from this fixed choice, never from text.
QString nomColonne(Colonne colonne)
{
    return colonne == Colonne::magasin ? QStringLiteral("stock_magasin") : QStringLiteral("stock_actuel");
}


// A number as the transfer warnings write it: shortest form, at least one decimal.
QString nombreCourt(double valeur)
{
    // The shortest form is the fewest digits that read back as the same double: 12.5 gives "12.5"
    // and 3 gives "3", which becomes "3.0". A text with an exponent is left as it is, since ".0"
    // after it would not be a number.
    QString t = QString::number(valeur, 'g', QLocale::FloatingPointShortest);
    if (!t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char('e'))) t += QStringLiteral(".0");
    return t;
}

// The joins are LEFT joins so that a movement stays listed when its product, its user or its
// withdrawal is gone; COALESCE then gives empty texts or the default unit. First name and surname
// are each coalesced because CONCAT with one NULL gives NULL. lireMouvements appends its
// conditions to this text and relies on the alias m.
const QString sqlMouvements = QStringLiteral(
    "SELECT m.*, COALESCE(t.nom, '') AS produit_nom, COALESCE(t.unite, 'unité') AS produit_unite, "
    "IF(u.id IS NULL, '', CONCAT(COALESCE(u.prenom, ''), ' ', COALESCE(u.nom, ''))) AS user_nom, "
    "COALESCE(r.agent_texte, '') AS agent_texte "
    "FROM mouvements_stock m "
    "LEFT JOIN tarifs t ON t.id = m.boisson_id "
    "LEFT JOIN utilisateurs u ON u.id = m.created_by "
    "LEFT JOIN retraits_defectueux r ON r.id = m.retrait_id");

// Rows grouped under the row of their parent, keeping the parents' order.
QList<StockService::LigneGroupee> grouper(const QList<LigneSql>& parents, const QList<LigneSql>& enfants,
                                          const QString& cleParent)
{
    // Children are sorted into buckets by parent id in one pass, then each parent collects its
    // bucket. Within a bucket they keep the order of the query; a child whose key matches no
    // parent is dropped, and one whose key cannot be read lands under 0.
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
    // take moves the bucket out of the hash instead of copying it, and gives an empty list for a
    // parent without children, so a parent is kept even when it has none. Parent ids must be
    // distinct: a second row with the same id would find its bucket already taken.
    for (const LigneSql& p : parents) groupes.append({p, parParent.take(LectureLigne(p).entier(QStringLiteral("id")))});
    return groupes;
}

// Ids in row order, used with marques to build the IN list that loads the children of these rows.
// The callers test for an empty result first, because IN () is not valid SQL.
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

// The product-flow accumulator of one product.
struct ProduitSortiAcc {
    // Part of the accumulator's identity together with id: the same product read under two
    // categories gets two accumulators, so that each amount stays in the category it was read
    // with.
    QString categorie;
    int id = 0;
    QString nom;
    QString unite;
    // Current standard price of the product, used to value the defective quantity. Sales do not
    // use it, since they carry their own amounts.
    double prixStandard = 0;
    double prixAchat = 0;
    // One entry per distinct selling price, since the sales query groups by product and price.
    QList<ProduitSortiLignePrix> ventes;
    double qteDefectueuse = 0;
    // One entry per distinct purchase price, filled from the reception lines in the same way.
    QList<ProduitSortiLigneAchat> achats;
};

// The corrections-report accumulator of one product.
struct CorrectionAcc {
    int produitId = 0;
    QString produitNom;
    // Values both the missing and the surplus quantity at the product's present price, not at the
    // price of the day of the count.
    double prixStandard = 0;
    double qteManquant = 0;
    double qteExcedent = 0;
};

// The members of an inventory's group as locked rows: id and origin, in id order.
struct Membre {
    int id = 0;
    Colonne colonne = Colonne::boutique;
};

// Finds which inventories go together: an empty list when the inventory does not exist, the
// inventory alone when it has no group, otherwise the whole group. These reads take no lock, so
// the answer can be out of date by the time it is used; verrouillerMembresEnCours locks the rows
// and compares.
QList<int> membresGroupe(ConnexionSql& c, int inventaireId)
{
    const ResultatSql r = c.execute(QStringLiteral("SELECT groupe_id FROM inventaires WHERE id = :id"),
                                    {{QStringLiteral("id"), inventaireId}});
    if (r.rows.isEmpty()) return {};
    const std::optional<int> groupe = LectureLigne(r.rows.first()).entierOptionnel(QStringLiteral("groupe_id"));
    if (!groupe) return {inventaireId};
    QList<int> ids;
    const ResultatSql m = c.execute(QStringLiteral("SELECT id FROM inventaires WHERE groupe_id = :g ORDER BY id"),
                                    {{QStringLiteral("g"), *groupe}});
    for (const LigneSql& l : m.rows)
        if (const int id = LectureLigne(l).entier(QStringLiteral("id")); id != 0) ids.append(id);
    // Whatever the second read gave, the inventory asked for is in the answer, so a caller never
    // works on a group that leaves it out.
    if (!ids.contains(inventaireId)) ids.prepend(inventaireId);
    return ids;
}

// Locks the group's rows; none unless every member exists and is in progress.
std::optional<QList<Membre>> verrouillerMembresEnCours(ConnexionSql& c, int inventaireId)
{
    const QList<int> ids = membresGroupe(c, inventaireId);
    if (ids.isEmpty()) return std::nullopt;
    ParametresSql p;
    // The rows are locked in id order, so that two stations acting on the same group wait for one
    // another instead of each holding a row the other needs. The locks last until the caller's
    // transaction ends.
    const ResultatSql r = c.execute(QStringLiteral("SELECT id, statut, origine_stock FROM inventaires "
                                                   "WHERE id IN (%1) ORDER BY id FOR UPDATE").arg(marques(ids, p)),
                                    p);
    // A member deleted between the unlocked read and this one gives fewer rows than ids. The whole
    // group is then refused, since half of it must not be closed or cancelled.
    if (r.rows.size() != ids.size()) return std::nullopt;
    QHash<int, Membre> lus;
    for (const LigneSql& ligne : r.rows) {
        const LectureLigne l(ligne);
        // One member that is no longer in progress is enough to refuse the group, which keeps the
        // members of a group in the same state.
        if (l.texte(QStringLiteral("statut")) != QLatin1String("en_cours")) return std::nullopt;
        lus.insert(l.entier(QStringLiteral("id")),
                   Membre{l.entier(QStringLiteral("id")), colonneDe(l.texte(QStringLiteral("origine_stock")))});
    }
    QList<Membre> membres;
    // Every id has its entry here, since the row count was compared above. Copying by ids gives
    // the callers the members in the order of membresGroupe.
    for (const int id : ids) membres.append(lus.value(id));
    return membres;
}

// The quantity a recorded stock move left, read back from its journal row.
double stockApres(ConnexionSql& c, int mouvementId)
{
    // Used when a token shows that the operation was already recorded: the caller gets the stock
    // that its own move left, not the present stock, which later sales may have changed.
    const ResultatSql r = c.execute(QStringLiteral("SELECT stock_apres FROM mouvements_stock WHERE id = :id"),
                                    {{QStringLiteral("id"), mouvementId}});
    if (r.rows.isEmpty()) throw Erreur(QStringLiteral("Mouvement de stock enregistré introuvable."));
    return LectureLigne(r.rows.first()).decimal(QStringLiteral("stock_apres"));
}

} // namespace

StockService::StockService(DatabaseService& db) : db_(db) {}

// --- catalogue data -----------------------------------------------------------------------

std::optional<StockService::DonneesStock> StockService::getData()
{
    // The lists come from separate queries outside any transaction, so a write between two of them
    // can show in one and not in the other. Any failure drops the lot and answers none, so that a
    // screen is not filled with half the data.
    try {
        DonneesStock d;
        d.produits = db_.query(QStringLiteral("SELECT * FROM tarifs WHERE actif = 1 ORDER BY categorie, nom")).rows;
        d.fournisseurs = db_.query(QStringLiteral("SELECT * FROM fournisseurs WHERE actif = 1 ORDER BY nom")).rows;

        const QList<LigneSql> appros =
            db_.query(QStringLiteral(
                          "SELECT a.*, COALESCE(f.nom, '') AS fournisseur_nom, "
                          "IF(u.id IS NULL, '', CONCAT(COALESCE(u.prenom, ''), ' ', COALESCE(u.nom, ''))) AS cree_par_nom "
                          "FROM approvisionnements a LEFT JOIN fournisseurs f ON f.id = a.fournisseur_id "
                          "LEFT JOIN utilisateurs u ON u.id = a.cree_par ORDER BY a.created_at DESC, a.id DESC LIMIT 100"))
                .rows;
        // Skipped when there is no order, because the IN list would be empty and the statement
        // would fail. The same test guards the inventory lines below.
        if (!appros.isEmpty()) {
            ParametresSql p;
            const QString in = marques(idsDe(appros), p);
            const QList<LigneSql> lignes =
                db_.query(QStringLiteral("SELECT la.*, COALESCE(t.nom, '') AS produit_nom, "
                                         "COALESCE(t.unite, 'unité') AS produit_unite "
                                         "FROM lignes_approvisionnement la LEFT JOIN tarifs t ON t.id = la.boisson_id "
                                         "WHERE la.appro_id IN (%1)").arg(in),
                          p)
                    .rows;
            d.appros = grouper(appros, lignes, QStringLiteral("appro_id"));
        }

        // lireMouvements reports a failure by an empty optional, not by an exception, so the
        // surrounding catch would not see it and it has to be tested here. No filter is set, and
        // the 200 newest movements are kept.
        const std::optional<QList<LigneSql>> mouvements = lireMouvements({}, {}, {}, {}, 200);
        if (!mouvements) return std::nullopt;
        d.mouvements = *mouvements;

        const QList<LigneSql> inventaires =
            db_.query(QStringLiteral("SELECT * FROM inventaires ORDER BY created_at DESC, id DESC LIMIT 20")).rows;
        if (!inventaires.isEmpty()) {
            ParametresSql p;
            const QString in = marques(idsDe(inventaires), p);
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
    } catch (...) {
        return std::nullopt;
    }
}

// An error and an empty table give the same empty list; a caller that must tell them apart cannot
// do so from this answer.
QList<LigneSql> StockService::getCategories()
{
    try {
        return db_.query(QStringLiteral("SELECT id, nom FROM categories ORDER BY nom")).rows;
    } catch (...) {
        return {};
    }
}

QList<LigneSql> StockService::getEtages()
{
    try {
        return db_.query(QStringLiteral("SELECT id, nom, type FROM etages ORDER BY nom")).rows;
    } catch (...) {
        return {};
    }
}

bool StockService::getMagasinActif()
{
    try {
        const ResultatSql r = db_.query(QStringLiteral("SELECT magasin_actif FROM boutiques ORDER BY id LIMIT 1"));
        // The setting is read from the boutique with the lowest id and compared as text. A missing
        // row, a value other than "1" or an error all mean that the warehouse is off.
        return !r.rows.isEmpty() && r.rows.first().texte(QStringLiteral("magasin_actif")) == QLatin1String("1");
    } catch (...) {
        return false;
    }
}

// Writes a quantity for display: no decimals when it is whole, otherwise one decimal. Thus 3 gives
// "3", 2.25 gives "2.3", and 9.96 gives "10.0".
QString StockService::fmtQ(double quantite)
{
    // Infinities and NaN have no digits for the code below to inspect, so they take the library's
    // own text.
    if (!std::isfinite(quantite)) return QString::number(quantite);
    if (quantite == std::trunc(quantite)) return QString::number(quantite, 'f', 0);
    // The exact decimal expansion of the double, rounded half away from zero on it.
    char tampon[400];
    // The absolute value is printed, so the digits can be rounded without minding the sign, which
    // is put back at the end. The largest double has 309 integer digits; with the point, 60
    // decimals and the terminating zero this stays under the 400 bytes of the buffer.
    std::snprintf(tampon, sizeof tampon, "%.60f", std::abs(quantite));
    const QByteArray texte(tampon);
    const qsizetype point = texte.indexOf('.');
    QByteArray entier = texte.left(point);
    // Only the first two decimals are needed, because the text holds the expansion itself and not
    // an already rounded value. The double nearest to 0.15 lies just below it and prints as
    // 0.1499…, so it gives "0.1", whereas 2.25 is exact and rounds up.
    int dixieme = texte.at(point + 1) - '0';
    const int suivant = texte.at(point + 2) - '0';
    // The increment takes place only when the second decimal is 5 or more. A tenth that reaches 10
    // becomes 0 and passes one unit to the integer part: 9.96 has the digits 9 and 6, so the tenth
    // becomes 0 and the 9 before the point has to grow.
    if (suivant >= 5 && ++dixieme == 10) {
        dixieme = 0;
        // Carry into the integer digits.
        qsizetype i = entier.size() - 1;
        while (i >= 0 && entier[i] == '9') entier[i--] = '0';
        // Trailing nines have become zeros by now. With nothing but nines, as in 99.97, no digit
        // is left to raise, so a 1 goes in front: "99" became "00" and ends as "100". Otherwise
        // the first digit that is not a nine takes the carry.
        if (i < 0) entier.prepend('1');
        else entier[i] = char(entier[i] + 1);
    }
    return (quantite < 0 ? QStringLiteral("-") : QString()) + QString::fromLatin1(entier) + QLatin1Char('.')
           + QString::number(dixieme);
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
    // No name means no row to hold, so there is nothing to lock. This answers yes before any query
    // is made.
    if (nom.isEmpty()) return true;
    const ResultatSql lus =
        c.execute(QStringLiteral("SELECT id FROM %1 WHERE nom = :nom").arg(table), {{QStringLiteral("nom"), nom}});
    // This first read is not locked and only finds the ids. A name missing from the list is
    // accepted here, whereas a row that vanishes between this read and the locking one below makes
    // the write fail.
    if (lus.rows.isEmpty()) return true;
    // By the primary key: a shared lock taken through the name's index alone would not meet
    // the deletion's lock on the row.
    for (const LigneSql& l : lus.rows) {
        // Each row bearing the name is locked in turn. An empty answer to the locked read means
        // that a deletion committed in the meantime, and the product must not be written with that
        // name.
        const ParametresSql p{{QStringLiteral("id"), LectureLigne(l).entier(QStringLiteral("id"))}};
        if (c.execute(QStringLiteral("SELECT id FROM %1 WHERE id = :id LOCK IN SHARE MODE").arg(table), p).rows.isEmpty())
            return false;
    }
    return true;
}

} // namespace

// Creates the product when it has no id and updates it otherwise, answering its id. Neither
// statement touches stock_actuel or stock_magasin: stock changes go through the journalled
// operations, so do not add those columns here.
std::optional<int> StockService::saveProduit(const ProduitSaisi& produit)
{
    // NaN or an infinity in any of the five numbers is refused before a transaction is opened.
    for (const double x : {produit.qteParColis, produit.stockMinimum, produit.prixAchat, produit.pvStandard,
                           produit.pvSpecial2})
        if (!std::isfinite(x)) return std::nullopt;
    try {
        // One set of values serves both statements. The unit is not a field of its own: it follows
        // the packaging, and becomes "unité" when no packaging is given, so changing the packaging
        // of a product changes its unit as well.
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
        if (produit.id) p.insert(QStringLiteral("id"), *produit.id);
        return db_.transaction([&](ConnexionSql& c) -> std::optional<int> {
            // The category and the shop shelf first (see supprimerRangement), then the product.
            if (!rangementTenu(c, QStringLiteral("categories"), produit.categorie)
                || !rangementTenu(c, QStringLiteral("etages"), produit.etage))
                return std::nullopt;
            // Both branches run under the locks just taken on the category and the shelf, which
            // last until the commit; that is what makes a deletion of either wait for this write.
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
    } catch (...) {
        return std::nullopt;
    }
}

// Sets a stock to a counted value, for super administrators only, and answers the stock as
// written. The argument is the quantity wanted, not a difference. The difference is worked out
// under the row lock and goes to the journal, so the journal keeps adding up to the stock.
std::optional<double> StockService::corrigerStockManuel(const SessionAuth& session, const QString& stock,
                                                        const QString& motif, int produitId, double nouvelleQuantite,
                                                        const QString& jeton)
{
    if (!superAdmin(session) || !std::isfinite(nouvelleQuantite)) return std::nullopt;
    // The token is tied to the name of the operation. Without a usable token nothing is attempted,
    // because a repeat of the call could then not be recognised.
    const std::optional<QString> j = JetonOperation::pour(jeton, "corrigerStockManuel");
    if (!j) return std::nullopt;
    const Colonne colonne = colonneDe(stock);
    return proteger(source, "corrigerStockManuel", std::optional<double>(), [&]() -> std::optional<double> {
        return db_.transaction([&](ConnexionSql& c) -> std::optional<double> {
            // Reserved before anything else in the transaction. When the token already has a
            // result, the earlier call went through, so its outcome is read back and the stock is
            // not corrected a second time.
            if (const std::optional<int> fait = JetonOperation::reserver(c, *j, JetonOperation::correctionStock))
                return stockApres(c, *fait);
            QHash<int, EcritureStock::EtatStock> etats = EcritureStock::verrouillerStocks(c, {produitId});
            // Thrown rather than returned, so that the transaction rolls back and the reserved
            // token is released with it.
            if (!etats.contains(produitId)) throw RienAEnregistrer(QStringLiteral("produit introuvable"));
            const double cible = EcritureStock::quantiteStockee(nouvelleQuantite);
            Changement ch;
            ch.boissonId = produitId;
            ch.colonne = colonne;
            // The variation is measured from the locked row, so no sale can slip in between the
            // reading and the writing. With 12.5 in stock and a target of 10, the change written
            // is -2.5.
            ch.variation = cible - etats.value(produitId).de(colonne);
            ch.type = QStringLiteral("correction_manuelle");
            ch.motif = motif;
            ch.origine = origineDe(colonne);
            ch.createdBy = session.userId;
            const EcritureStock::ChangementEcrit ecrit = EcritureStock::ecrireStock(c, {ch}, etats).first();
            // The movement id is stored under the token in the same transaction as the move: they
            // commit together or not at all, and a later call with this token finds the id through
            // reserver.
            JetonOperation::enregistrer(c, *j, ecrit.mouvementId);
            return ecrit.apres;
        });
    }, IssueInconnue::transmettre);
}

// Sets or clears the expiry date of one of the two stocks. An absent or invalid date writes NULL,
// so passing none is the way to remove a date.
bool StockService::setDatePeremption(int produitId, const QString& stock, const std::optional<QDate>& date)
{
    // The column name is put into the SQL text, so it is chosen between two literals and not taken
    // from the argument. Any word but "magasin" means the shop.
    const QString colonne = stock == QLatin1String("magasin") ? QStringLiteral("date_peremption_magasin")
                                                                : QStringLiteral("date_peremption_boutique");
    return proteger(source, "setDatePeremption", false, [&] {
        db_.query(QStringLiteral("UPDATE tarifs SET %1 = :d WHERE id = :id").arg(colonne),
                  {{QStringLiteral("d"), date && date->isValid() ? QVariant(date->toString(QStringLiteral("yyyy-MM-dd")))
                                                                 : QVariant()},
                   {QStringLiteral("id"), produitId}});
        // True tells that the statement ran, not that a product with this id exists. The same
        // holds for the single-product setters that follow.
        return true;
    });
}

bool StockService::setCodeBalance(int produitId, const QString& code)
{
    return proteger(source, "setCodeBalance", false, [&] {
        db_.query(QStringLiteral("UPDATE tarifs SET code_balance = :c WHERE id = :id"),
                  {{QStringLiteral("c"), texteOuNul(code)}, {QStringLiteral("id"), produitId}});
        return true;
    });
}

bool StockService::setVenduAuPoids(int produitId, bool valeur)
{
    return proteger(source, "setVenduAuPoids", false, [&] {
        db_.query(QStringLiteral("UPDATE tarifs SET vendu_au_poids = :v WHERE id = :id"),
                  {{QStringLiteral("v"), valeur ? 1 : 0}, {QStringLiteral("id"), produitId}});
        return true;
    });
}

bool StockService::setVenteADecouvert(int produitId, bool valeur)
{
    return proteger(source, "setVenteADecouvert", false, [&] {
        db_.query(QStringLiteral("UPDATE tarifs SET vente_a_decouvert = :v WHERE id = :id"),
                  {{QStringLiteral("v"), valeur ? 1 : 0}, {QStringLiteral("id"), produitId}});
        return true;
    });
}

// Applies to active products only; an inactive one keeps its own setting.
bool StockService::setTousVenteADecouvert(bool valeur)
{
    return proteger(source, "setTousVenteADecouvert", false, [&] {
        db_.query(QStringLiteral("UPDATE tarifs SET vente_a_decouvert = :v WHERE actif = 1"),
                  {{QStringLiteral("v"), valeur ? 1 : 0}});
        return true;
    });
}

namespace {

// Deletes the category or the shelf `id` of `table` unless active products still use its
// name in `colonne`, in one transaction: the row is locked first and its stored name read,
// then the products are counted with a shared lock (waiting for a product write still
// uncommitted), then the row is deleted. A product write takes the row in share mode before
// it writes the product (rangementTenu), so it either commits before the count, which sees
// it, or waits for the deletion and is refused. {enUsage, ok}; both false on a failure; a row
// already gone is ok.
StockService::ResultatSuppression supprimerRangement(DatabaseService& db, const QString& table, const QString& colonne,
                                                     int id)
{
    try {
        return db.transaction([&](ConnexionSql& c) -> StockService::ResultatSuppression {
            const ParametresSql parId{{QStringLiteral("id"), id}};
            const ResultatSql r =
                c.execute(QStringLiteral("SELECT nom FROM %1 WHERE id = :id FOR UPDATE").arg(table), parId);
            // Tells a row already gone, which counts as done, from a name still in use, which is
            // answered further down.
            if (r.rows.isEmpty()) return {false, true};
            // The name compared is the one stored in the locked row, not one sent by the screen,
            // which may be out of date. Inactive products are not counted, so their category or
            // shelf can be deleted while they still carry its name.
            const ResultatSql n = c.execute(
                QStringLiteral("SELECT COUNT(*) AS n FROM tarifs WHERE %1 = :nom AND actif = 1 LOCK IN SHARE MODE")
                    .arg(colonne),
                {{QStringLiteral("nom"), LectureLigne(r.rows.first()).texte(QStringLiteral("nom"))}});
            if (LectureLigne(n.rows.value(0)).entier(QStringLiteral("n")) > 0) return {true, false};
            c.execute(QStringLiteral("DELETE FROM %1 WHERE id = :id").arg(table), parId);
            return {false, true};
        });
    } catch (...) {
        return {};
    }
}

} // namespace

bool StockService::addCategorie(const QString& nom)
{
    try {
        db_.query(QStringLiteral("INSERT INTO categories (nom) VALUES (:nom)"), {{QStringLiteral("nom"), AidesDonnees::texte(nom)}});
        return true;
    } catch (...) {
        return false;
    }
}

// The second argument is not used: the name is read from the row itself under lock, so only the id
// decides what is deleted.
StockService::ResultatSuppression StockService::deleteCategorie(int id, const QString&)
{
    return supprimerRangement(db_, QStringLiteral("categories"), QStringLiteral("categorie"), id);
}

bool StockService::addEtage(const QString& nom, const QString& type)
{
    try {
        db_.query(QStringLiteral("INSERT INTO etages (nom, type) VALUES (:nom, :type)"),
                  {{QStringLiteral("nom"), AidesDonnees::texte(nom)}, {QStringLiteral("type"), AidesDonnees::texte(type)}});
        return true;
    } catch (...) {
        return false;
    }
}

StockService::ResultatSuppression StockService::deleteEtage(int id, const QString&)
{
    // The shop-shelf column, whatever the shelf's type.
    return supprimerRangement(db_, QStringLiteral("etages"), QStringLiteral("etage"), id);
}

// A single deletion takes the batch path, so it has the same right, locks and restorable entry as
// a deletion of several products.
std::optional<StockService::SuppressionEntry> StockService::supprimerProduit(const SessionAuth& session, int produitId)
{
    return supprimerProduitsLot(session, {produitId});
}

// Deletes the rows for good and answers an entry holding their full content, which
// restaurerProduits can insert again. The entry is not put in the history here: that is done by a
// separate call to ajouterSuppression, once the deletion is known to have succeeded.
std::optional<StockService::SuppressionEntry> StockService::supprimerProduitsLot(const SessionAuth& session,
                                                                                 const QList<int>& ids)
{
    if (ids.isEmpty() || !autorise(session, droitSuppression)) return std::nullopt;
    return proteger(source, "supprimerProduitsLot", std::optional<SuppressionEntry>(), [&]() -> std::optional<SuppressionEntry> {
        return db_.transaction([&](ConnexionSql& c) -> std::optional<SuppressionEntry> {
            // Sorted and without repeats: each id takes one marker, and the IN list is in a stable
            // order. The caller's own order is kept in ids and used again for the entry.
            QList<int> tries = ids;
            std::sort(tries.begin(), tries.end());
            tries.erase(std::unique(tries.begin(), tries.end()), tries.end());
            ParametresSql p;
            const QString in = marques(tries, p);
            // Read under lock before the deletion, so that the rows kept for a restoration are
            // exactly those deleted, with no change by another station in between.
            const ResultatSql lus = c.execute(
                QStringLiteral("SELECT * FROM tarifs WHERE id IN (%1) ORDER BY id FOR UPDATE").arg(in), p);
            // Ids that do not exist are tolerated as long as one product is found; with none found
            // there is nothing to delete and no entry to give back.
            if (lus.rows.isEmpty()) return std::nullopt;
            c.execute(QStringLiteral("DELETE FROM tarifs WHERE id IN (%1)").arg(in), p);
            QHash<int, LigneSql> parId;
            for (const LigneSql& l : lus.rows) parId.insert(LectureLigne(l).entier(QStringLiteral("id")), l);
            SuppressionEntry entree;
            QSet<int> vus;
            // The entry follows the order of the selection and leaves out unknown and repeated
            // ids. For 7, 3, 7, 99, where 99 does not exist, it holds 7 then 3.
            for (const int id : ids) {
                if (!parId.contains(id) || vus.contains(id)) continue;
                vus.insert(id);
                entree.lignes.append(parId.value(id));
                entree.produits.append(StockProduit::fromJson(parId.value(id)));
            }
            {
                // The mutex is held just long enough to take a number. If the commit fails
                // afterwards the number is lost, which only leaves a gap in the sequence.
                QMutexLocker verrou(&verrouHistorique_);
                entree.numero = prochainNumero_++;
            }
            return entree;
        });
    });
}

bool StockService::assignerConditionnementLot(const QList<int>& ids, const QString& conditionnement)
{
    // An empty selection would make an empty IN list, so it is answered false without a query.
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

// Puts deleted products back with their former ids, so that rows which still refer to those ids
// find them again. The stocks come back as they were at the deletion, from the saved row and
// without a journal entry. It does not remove the entry from the history; retirerSuppression does.
bool StockService::restaurerProduits(const SuppressionEntry& entree)
{
    // With no row there would be no VALUES group to insert, so this counts as a failure and not as
    // an empty success.
    if (entree.lignes.isEmpty()) return false;
    try {
        // A prepared statement takes at most 65 535 markers: the rows go in statements of
        // produitsParInsertion rows each, all in the one transaction.
        const QString tete =
            QStringLiteral("INSERT INTO tarifs (%1) VALUES ").arg(colonnesTarifs.join(QStringLiteral(", ")));
        db_.transaction([&](ConnexionSql& c) {
            // Walks the rows in slices: 2 500 rows make three statements, for rows 0 to 999, 1000
            // to 1999 and 2000 to 2499. If one fails, the earlier ones are rolled back too, and no
            // partial restoration remains.
            for (qsizetype debut = 0; debut < entree.lignes.size(); debut += produitsParInsertion) {
                const qsizetype fin = std::min(entree.lignes.size(), debut + qsizetype(produitsParInsertion));
                QStringList valeurs;
                ParametresSql p;
                for (qsizetype i = debut; i < fin; ++i) {
                    const LigneSql& ligne = entree.lignes[i];
                    QStringList champs;
                    for (qsizetype k = 0; k < colonnesTarifs.size(); ++k) {
                        // Marker names count from the start of the slice, so each statement begins
                        // again at v0_0. They only need to be distinct within one statement, and p
                        // is new for each slice.
                        const QString nom = QStringLiteral("v%1_%2").arg(i - debut).arg(k);
                        champs << QLatin1Char(':') + nom;
                        // Values are fetched by column name, so the order in which the saved row
                        // holds its columns does not matter. A new column of the table must be
                        // added to colonnesTarifs, or a restoration would leave it at its default.
                        const ValeurTexte v = ligne.valeur(colonnesTarifs[k]);
                        // An absent value is bound as NULL and not as an empty text, so that the
                        // restored row keeps the difference between the two.
                        p.insert(nom, v ? QVariant(*v) : QVariant());
                    }
                    valeurs << QLatin1Char('(') + champs.join(QStringLiteral(", ")) + QLatin1Char(')');
                }
                c.execute(tete + valeurs.join(QStringLiteral(", ")), p);
            }
        });
        return true;
    } catch (...) {
        return false;
    }
}

// Gives a copy made under the mutex, so that the caller can go through it while another thread
// changes the history.
QList<StockService::SuppressionEntry> StockService::historiqueSuppressions()
{
    QMutexLocker verrou(&verrouHistorique_);
    return historique_;
}

// The newest entry goes in front and the oldest ones leave at the end, so what drops out beyond
// the limit can no longer be restored from the history.
void StockService::ajouterSuppression(const SuppressionEntry& entree)
{
    QMutexLocker verrou(&verrouHistorique_);
    historique_.prepend(entree);
    while (historique_.size() > maxSuppressions) historique_.removeLast();
}

// Removes by number and not by position, since positions shift whenever an entry is added. An
// unknown number changes nothing.
void StockService::retirerSuppression(quint64 numero)
{
    QMutexLocker verrou(&verrouHistorique_);
    historique_.removeIf([numero](const SuppressionEntry& e) { return e.numero == numero; });
}

// Only marks the entry: it stays in the list with its rows, still counts towards the limit, and
// can still be found by its number.
void StockService::masquerSuppression(quint64 numero)
{
    QMutexLocker verrou(&verrouHistorique_);
    for (SuppressionEntry& e : historique_)
        if (e.numero == numero) e.masquee = true;
}

// --- journal, withdrawals, transfer ---------------------------------------------------------

QList<LigneSql> StockService::getMouvements(const std::optional<QString>& type, const std::optional<QString>& debut,
                                            const std::optional<QString>& fin, std::optional<int> produitId)
{
    // Turns a failure into an empty list, for callers that only display. lireMouvements keeps the
    // difference between no movement and no answer.
    return lireMouvements(type, debut, fin, produitId).value_or(QList<LigneSql>());
}

// Reads the journal, newest first, with the filters that are given joined by AND. An optional left
// empty adds no condition. A bound that is not a valid day makes the whole reading fail, so a
// wrong filter is not quietly ignored.
std::optional<QList<LigneSql>> StockService::lireMouvements(const std::optional<QString>& type,
                                                            const std::optional<QString>& debut,
                                                            const std::optional<QString>& fin,
                                                            std::optional<int> produitId, int limite)
{
    return proteger(source, "getMouvements", std::optional<QList<LigneSql>>(), [&] {
        QStringList conditions;
        ParametresSql p;
        // The bounds are on created_at itself, so that its index serves them.
        if (debut) {
            conditions << QStringLiteral("m.created_at >= :debut");
            p.insert(QStringLiteral("debut"), exigerJour(*debut));
        }
        if (fin) {
            // The upper bound is exclusive and one day further, so the last day counts in full:
            // for 2024-03-31 everything before 2024-04-01 00:00 is taken, including a movement at
            // 23:59.
            conditions << QStringLiteral("m.created_at < DATE_ADD(:fin, INTERVAL 1 DAY)");
            p.insert(QStringLiteral("fin"), exigerJour(*fin));
        }
        if (produitId) {
            conditions << QStringLiteral("m.boisson_id = :pid");
            p.insert(QStringLiteral("pid"), *produitId);
        }
        if (type) {
            conditions << QStringLiteral("m.type_mouvement = :type");
            p.insert(QStringLiteral("type"), *type);
        }
        QString sql = sqlMouvements;
        if (!conditions.isEmpty()) sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
        // The id breaks ties between movements of the same instant, which gives a fixed order and
        // a fixed cut at the limit. A negative limit is raised to 0 and yields no row; the number
        // is an integer, so it can go into the text directly.
        sql += QStringLiteral(" ORDER BY m.created_at DESC, m.id DESC LIMIT %1").arg(std::max(limite, 0));
        return std::optional<QList<LigneSql>>(db_.query(sql, p).rows);
    });
}

// Quick withdrawal of one defective product from the shop stock, never from the warehouse. It
// answers the stock left, or none when it is refused. Unlike validerRetraitDefectueux it creates
// no withdrawal document, so its journal row has no retraitId.
std::optional<double> StockService::saveMouvement(const SessionAuth& session, const QString& motif, int produitId,
                                                  double quantite, const QString& jeton)
{
    if (!autorise(session, droitRetraits) || !quantitePositive(quantite)) return std::nullopt;
    const std::optional<QString> j = JetonOperation::pour(jeton, "saveMouvement");
    if (!j) return std::nullopt;
    const double q = EcritureStock::quantiteStockee(quantite);
    return proteger(source, "saveMouvement", std::optional<double>(), [&]() -> std::optional<double> {
        return db_.transaction([&](ConnexionSql& c) -> std::optional<double> {
            // A token already used answers with the stock recorded at the time, before any stock
            // test: the goods are already out, and testing again could wrongly report a shortage.
            if (const std::optional<int> fait = JetonOperation::reserver(c, *j, JetonOperation::retraitRapide))
                return stockApres(c, *fait);
            QHash<int, EcritureStock::EtatStock> etats = EcritureStock::verrouillerStocks(c, {produitId});
            const double avant = etats.value(produitId).boutique;
            // The margin of 1e-9 absorbs the noise of binary fractions: 0.1 + 0.2 is slightly more
            // than 0.3, and such a withdrawal from a stock of 0.3 must pass. It is far below the
            // four stored decimals, so it lets no real shortage through. The exception also undoes
            // the token's reservation, so the same token can be tried again after a refusal.
            if (!etats.contains(produitId) || avant < q - 1e-9) throw Erreur(QStringLiteral("Stock insuffisant pour ce retrait."));
            Changement ch;
            ch.boissonId = produitId;
            ch.colonne = Colonne::boutique;
            ch.variation = -q;
            ch.type = QStringLiteral("defectueux");
            ch.motif = motif;
            ch.createdBy = session.userId;
            const EcritureStock::ChangementEcrit ecrit = EcritureStock::ecrireStock(c, {ch}, etats).first();
            JetonOperation::enregistrer(c, *j, ecrit.mouvementId);
            return ecrit.apres;
        });
    }, IssueInconnue::transmettre);
}

// Records several withdrawals as one document, all or nothing: one line short of stock cancels the
// whole. Each line names its own stock and reason, and the journal rows point to the document by
// retraitId.
bool StockService::validerRetraitDefectueux(const SessionAuth& session, const QString& date,
                                            const QList<LigneRetrait>& lignes, const QString& jeton)
{
    if (lignes.isEmpty() || !autorise(session, droitRetraits)) return false;
    // One invalid line refuses the document before the database is touched, so the loops in the
    // transaction can rely on positive quantities.
    for (const LigneRetrait& l : lignes)
        if (!quantitePositive(l.quantite)) return false;
    const std::optional<QString> j = JetonOperation::pour(jeton, "validerRetraitDefectueux");
    if (!j) return false;
    return proteger(source, "validerRetraitDefectueux", false, [&] {
        const QString jourRetrait = exigerJour(date);
        db_.transaction([&](ConnexionSql& c) {
            // Already recorded: leaving the transaction here still leads to the answer true, since
            // the withdrawal asked for does exist.
            if (JetonOperation::reserver(c, *j, JetonOperation::retraitDefectueux)) return;
            const ResultatSql entete =
                c.execute(QStringLiteral("INSERT INTO retraits_defectueux (created_by, created_at) VALUES (:u, :d)"),
                          {{QStringLiteral("u"), *session.userId}, {QStringLiteral("d"), jourRetrait}});
            // Needed before the changes are built, because each of them carries it. It is also
            // what is stored under the token, where the single-product operations store a movement
            // id.
            const int retraitId = int(entete.lastInsertID);
            QList<int> ids;
            for (const LigneRetrait& l : lignes) ids.append(l.produitId);
            // The products are all locked in one call, before any of them is tested, so no stock
            // can drop between the test of one line and the writing of the others.
            QHash<int, EcritureStock::EtatStock> etats = EcritureStock::verrouillerStocks(c, ids);
            // The guard follows the lines in order: two lines of one product see each other.
            QHash<int, EcritureStock::EtatStock> restant = etats;
            QList<Changement> changements;
            for (const LigneRetrait& l : lignes) {
                const Colonne colonne = l.depuisMagasin ? Colonne::magasin : Colonne::boutique;
                const double q = EcritureStock::quantiteStockee(l.quantite);
                const auto etat = restant.find(l.produitId);
                // An unknown product and a shortage end alike. With 5 in the shop and two lines of
                // 3 for the same product, the first leaves 2 and the second throws, although each
                // line alone would pass.
                if (etat == restant.end() || etat->de(colonne) < q - 1e-9)
                    throw Erreur(QStringLiteral("Stock insuffisant pour %1.").arg(l.produitId));
                // Only the working copy goes down. etats keeps the quantities read from the locked
                // rows, which ecrireStock needs as its starting point.
                etat->de(colonne) -= q;
                Changement ch;
                ch.boissonId = l.produitId;
                ch.colonne = colonne;
                ch.variation = -q;
                ch.type = QStringLiteral("defectueux");
                ch.motif = l.motif;
                ch.origine = origineDe(colonne);
                ch.retraitId = retraitId;
                ch.createdBy = session.userId;
                // The movement is dated with the day chosen for the document, not with the moment
                // of entry, so reports by period count it on that day.
                ch.createdAt = jourRetrait;
                changements.append(ch);
            }
            // Written in one call once every line has passed, so a shortage found late has no
            // stock write behind it to undo.
            EcritureStock::ecrireStock(c, changements, etats);
            JetonOperation::enregistrer(c, *j, retraitId);
        });
        return true;
    }, IssueInconnue::transmettre);
}

// Moves goods from the warehouse to the shop. Unlike the withdrawal document it is tolerant: a
// line without enough stock is left out with a warning and the others go on, so a success can come
// with warnings that the caller should show.
StockService::ResultatTransfert StockService::transfererVersBoutique(const SessionAuth& session, const QString& date,
                                                                     const QList<LigneTransfert>& lignes,
                                                                     const QString& jeton)
{
    // Lives outside the transaction and is filled by reference, so that the warnings survive when
    // the transaction is rolled back because no line was left to move.
    ResultatTransfert resultat;
    if (!autorise(session, droitTransfert)) return resultat;
    // Only values that are not finite refuse the whole transfer. Zero and negative quantities are
    // allowed here and are skipped without a warning further down.
    for (const LigneTransfert& l : lignes)
        if (!std::isfinite(l.quantite)) return resultat;
    const std::optional<QString> j = JetonOperation::pour(jeton, "transfererVersBoutique");
    if (!j) return resultat;
    try {
        const QString jourTransfert = exigerJour(date);
        // Checks every carried date before the transaction opens. The loop after the stock write
        // dereferences the result of jour without a test, which holds only because of this check.
        for (const LigneTransfert& l : lignes)
            if (l.datePeremption) exigerJour(*l.datePeremption);
        db_.transaction([&](ConnexionSql& c) {
            // Recorded by an earlier attempt: done, without the warnings of that attempt.
            if (JetonOperation::reserver(c, *j, JetonOperation::transfertMagasin)) return;
            QList<int> ids;
            // Products whose lines move nothing are not locked, so a form sent with many zero
            // lines does not hold up sales of those products.
            for (const LigneTransfert& l : lignes)
                if (EcritureStock::quantiteStockee(l.quantite) > 0) ids.append(l.produitId);
            QHash<int, EcritureStock::EtatStock> etats = EcritureStock::verrouillerStocks(c, ids);
            QHash<int, EcritureStock::EtatStock> restant = etats;
            QList<Changement> changements;
            QList<const LigneTransfert*> faites;
            for (const LigneTransfert& l : lignes) {
                const double q = EcritureStock::quantiteStockee(l.quantite);
                if (q <= 0) continue;
                const auto etat = restant.find(l.produitId);
                // A product missing from the locked rows has been deleted since the form was
                // filled in; its line is dropped without a warning.
                if (etat == restant.end()) continue;
                const double stock = etat->magasin;
                // Compares with what the earlier lines of this transfer have left. With 6 in the
                // warehouse and two lines of 4 for one product, the first passes and leaves 2; the
                // second is skipped with a warning that 4.0 were asked for and 2.0 remain.
                if (q > stock + 1e-9) {
                    const QString nom = etat->nom.value_or(QStringLiteral("Produit N°%1").arg(l.produitId));
                    resultat.avertissements
                        << (stock > 0 ? QStringLiteral("%1 : %2 demandé, seulement %3 encore disponible au moment du "
                                                       "transfert — ignoré.")
                                            .arg(nom, nombreCourt(q), nombreCourt(stock))
                                      : QStringLiteral("%1 : plus aucun stock magasin disponible — ignoré.").arg(nom));
                    continue;
                }
                // Lowers the working copy for the lines that follow. The shop side is not tracked,
                // as no test here depends on it.
                etat->magasin -= q;
                Changement ch;
                ch.boissonId = l.produitId;
                ch.colonne = Colonne::magasin;
                ch.variation = -q;
                // A transfer is one change and not two: the variation is the warehouse's loss, and
                // this flag tells ecrireStock that the same goods go to the shop. Adding a second
                // change for the shop would count them twice.
                ch.versBoutique = true;
                ch.type = QStringLiteral("transfert_magasin");
                ch.motif = QStringLiteral("Transfert magasin → boutique");
                ch.createdBy = session.userId;
                ch.createdAt = jourTransfert;
                changements.append(ch);
                // Points into the caller's list, which is not changed during the call, so the
                // pointers stay valid until the expiry loop. Only the lines really moved may
                // affect the shop's expiry date.
                faites.append(&l);
            }
            // Every line left out: nothing moves, and the token goes with the rollback.
            if (changements.isEmpty()) throw RienAEnregistrer();
            const QList<EcritureStock::ChangementEcrit> ecrits = EcritureStock::ecrireStock(c, changements, etats);
            // The shop keeps the earlier expiry date, or takes the one the goods carry.
            for (const LigneTransfert* l : faites) {
                // A date given on the line replaces the shop's date even when that one is earlier.
                // Without it, the warehouse date is taken only when it is earlier: a shop date of
                // 2025-05-01 gives way to 2025-03-01, while 2025-02-01 stays. An empty warehouse
                // date changes nothing.
                if (l->datePeremption)
                    c.execute(QStringLiteral("UPDATE tarifs SET date_peremption_boutique = :d WHERE id = :id"),
                              {{QStringLiteral("d"), *jour(*l->datePeremption)}, {QStringLiteral("id"), l->produitId}});
                else
                    c.execute(QStringLiteral("UPDATE tarifs SET date_peremption_boutique = date_peremption_magasin "
                                             "WHERE id = :id AND date_peremption_magasin IS NOT NULL AND "
                                             "(date_peremption_boutique IS NULL OR "
                                             "date_peremption_boutique > date_peremption_magasin)"),
                              {{QStringLiteral("id"), l->produitId}});
            }
            // The token needs one id to count as used, and the first movement serves. A later call
            // with this token only learns that the transfer was made, so the other ids are not
            // kept.
            JetonOperation::enregistrer(c, *j, ecrits.first().mouvementId);
        });
        resultat.success = true;
    } catch (const RienAEnregistrer&) {
        resultat.success = true; // the warnings tell which lines were left out
    } catch (const ErreurBd& e) {
        // When the outcome of the commit is unknown, the error goes on to the caller: answering a
        // plain failure would suggest that nothing moved. A new call with the same token settles
        // the question.
        if (e.issueInconnue()) throw;
        AidesDonnees::journaliser(source, "transfererVersBoutique", e.message());
    } catch (const std::exception& e) {
        AidesDonnees::journaliser(source, "transfererVersBoutique", messageErreur(e));
        resultat.success = false;
    }
    return resultat;
}

// --- product flows ----------------------------------------------------------------------------

QList<ProduitSortiCategorie> StockService::getProduitsSortis(const QString& debut, const QString& fin, bool ventes,
                                                             bool defectueux, bool receptions)
{
    // For display: a failed reading looks like a period without any flow. lireProduitsSortis tells
    // them apart.
    return lireProduitsSortis(debut, fin, ventes, defectueux, receptions).value_or(QList<ProduitSortiCategorie>());
}

// Builds the flow report of a period, with up to three flows: sales, defective goods and
// receptions. Each flow is one query whose rows are merged into per-product accumulators; these
// are then grouped by category, sorted and totalled. A product shows up once in its category
// whichever flows it appears in.
std::optional<QList<ProduitSortiCategorie>> StockService::lireProduitsSortis(const QString& debut, const QString& fin,
                                                                             bool ventes, bool defectueux,
                                                                             bool receptions)
{
    using Resultat = std::optional<QList<ProduitSortiCategorie>>;
    // With no flow chosen the answer is an empty report and not a failure, and the dates are not
    // even checked.
    if (!ventes && !defectueux && !receptions) return QList<ProduitSortiCategorie>();
    return proteger(source, "getProduitsSortis", Resultat(), [&]() -> Resultat {
        const ParametresSql p{{QStringLiteral("debut"), exigerJour(debut)}, {QStringLiteral("fin"), exigerJour(fin)}};
        // These six columns open each of the three queries in this order, and accumuler reads them
        // by position from 0 to 5. A column added here would shift the flows' own columns, which
        // the callbacks read from 6 on.
        const QString produit = QStringLiteral(
            "COALESCE(t.categorie, 'Sans catégorie') AS categorie, t.id AS produit_id, t.nom AS produit_nom, "
            "COALESCE(t.unite, 'unité') AS produit_unite, t.pv_standard AS prix_standard, "
            "t.prix_achat AS pa_moyen_actuel");
        // Each flow is summed per product (and price) first, then each sum joined to its
        // product (STRAIGHT_JOIN: the sums are made once, not once per product): the
        // product's columns depend on its id alone, and the grouping stays on small keys.

        // Per product id, its accumulator; a product that changed category between two
        // reads gets one more per other category.
        QHash<int, ProduitSortiAcc> produits;
        QList<ProduitSortiAcc> autresCategories;
        // The first six columns are the product's, the others the flow's own.
        auto accumuler = [&](const QList<LigneSql>& lignes, const QStringList& siens, auto ajouter) {
            // Column places are worked out once per result and not once per row. The names are
            // listed in the order of the positions used below, so col.entier(ligne, 1) is
            // produit_id.
            const LectureColonnes col(lignes, QStringList{QStringLiteral("categorie"), QStringLiteral("produit_id"),
                                                   QStringLiteral("produit_nom"), QStringLiteral("produit_unite"),
                                                   QStringLiteral("prix_standard"), QStringLiteral("pa_moyen_actuel")}
                                           + siens);
            const QString sansCategorie = QStringLiteral("Sans catégorie");
            // Room for the worst case in which every row brings a new product, so that the hash
            // does not grow step by step during the loop.
            produits.reserve(produits.size() + lignes.size());
            for (const LigneSql& ligne : lignes) {
                const int id = col.entier(ligne, 1);
                QString categorie = col.texte(ligne, 0, sansCategorie);
                // Builds a fresh accumulator from the product columns of the current row. It is
                // called only when none exists yet, so name and prices come from the first row
                // met.
                auto nouveau = [&] {
                    ProduitSortiAcc a;
                    a.categorie = categorie;
                    a.id = id;
                    a.nom = col.texte(ligne, 2);
                    a.unite = col.texte(ligne, 3, QStringLiteral("unité"));
                    a.prixStandard = col.decimal(ligne, 4);
                    a.prixAchat = col.decimal(ligne, 5);
                    return a;
                };
                auto acc = produits.find(id);
                if (acc == produits.end()) {
                    acc = produits.insert(id, nouveau());
                } else if (acc->categorie != categorie) {
                    // A plain search is enough, since this list holds only products whose category
                    // was changed while the report was being read. Both id and category must
                    // match, so that amounts are not mixed between categories.
                    auto autre = std::find_if(autresCategories.begin(), autresCategories.end(), [&](const ProduitSortiAcc& a) {
                        return a.id == id && a.categorie == categorie;
                    });
                    if (autre == autresCategories.end()) {
                        autresCategories.append(nouveau());
                        autre = autresCategories.end() - 1;
                    }
                    ajouter(*autre, col, ligne);
                    // The row has gone to the accumulator of the other category; going on would
                    // add it to the first one as well.
                    continue;
                }
                ajouter(*acc, col, ligne);
            }
        };

        // Folios of status 'annule' are left out. Sums are made per product and unit price, so one
        // product sold at two prices gives two rows and two entries in ventes; positions 6, 7 and
        // 8 are the price, the quantity and the amount.
        if (ventes)
            accumuler(db_.query(QStringLiteral("SELECT %1, v.prix_vente, v.qte, v.montant FROM "
                                               "(SELECT fl.boisson_id, fl.prix_unitaire AS prix_vente, "
                                               "SUM(fl.quantite) AS qte, SUM(fl.montant) AS montant "
                                               "FROM folios f JOIN folio_lignes fl ON fl.folio_id = f.id "
                                               "WHERE f.created_at >= :debut AND f.created_at < DATE_ADD(:fin, INTERVAL 1 DAY) "
                                               "AND f.statut <> 'annule' GROUP BY fl.boisson_id, fl.prix_unitaire) v "
                                               "STRAIGHT_JOIN tarifs t ON t.id = v.boisson_id")
                                    .arg(produit),
                                p)
                          .rows,
                      {QStringLiteral("prix_vente"), QStringLiteral("qte"), QStringLiteral("montant")},
                      [](ProduitSortiAcc& a, const LectureColonnes& c, const LigneSql& l) {
                          a.ventes.append({c.decimal(l, 6), c.decimal(l, 7), c.decimal(l, 8)});
                      });
        // Taken from the journal by movement type, so quick withdrawals and withdrawal documents
        // both count, and shop and warehouse are added together. One row per product is expected,
        // without a price: the value is worked out later.
        if (defectueux)
            accumuler(db_.query(QStringLiteral("SELECT %1, v.qte FROM "
                                               "(SELECT m.boisson_id, SUM(m.quantite) AS qte FROM mouvements_stock m "
                                               "WHERE m.type_mouvement = 'defectueux' AND m.created_at >= :debut "
                                               "AND m.created_at < DATE_ADD(:fin, INTERVAL 1 DAY) GROUP BY m.boisson_id) v "
                                               "STRAIGHT_JOIN tarifs t ON t.id = v.boisson_id")
                                    .arg(produit),
                                p)
                          .rows,
                      {QStringLiteral("qte")},
                      [](ProduitSortiAcc& a, const LectureColonnes& c, const LigneSql& l) { a.qteDefectueuse += c.decimal(l, 6); });
        // Only orders with status 'recu' or 'partiel' count, dated by their delivery day, or by
        // their creation when no delivery day is set. The quantity is the one received, not the
        // one ordered.
        if (receptions)
            accumuler(db_.query(QStringLiteral("SELECT %1, v.prix_achat, v.qte, v.montant FROM "
                                               "(SELECT la.boisson_id, la.prix_unitaire AS prix_achat, "
                                               "SUM(la.qte_recue) AS qte, SUM(la.montant) AS montant "
                                               "FROM approvisionnements a JOIN lignes_approvisionnement la ON la.appro_id = a.id "
                                               "WHERE a.statut IN ('recu', 'partiel') "
                                               "AND COALESCE(a.date_livraison, a.created_at) >= :debut "
                                               "AND COALESCE(a.date_livraison, a.created_at) < DATE_ADD(:fin, INTERVAL 1 DAY) "
                                               "GROUP BY la.boisson_id, la.prix_unitaire) v "
                                               "STRAIGHT_JOIN tarifs t ON t.id = v.boisson_id")
                                    .arg(produit),
                                p)
                          .rows,
                      {QStringLiteral("prix_achat"), QStringLiteral("qte"), QStringLiteral("montant")},
                      [](ProduitSortiAcc& a, const LectureColonnes& c, const LigneSql& l) {
                          a.achats.append({c.decimal(l, 6), c.decimal(l, 7), c.decimal(l, 8)});
                      });

        QHash<QString, QList<ProduitSortiAcc>> categories;
        // as_const keeps the loop from detaching the container, which would copy all the
        // accumulators for a simple reading.
        for (const ProduitSortiAcc& a : std::as_const(produits)) categories[a.categorie].append(a);
        for (const ProduitSortiAcc& a : std::as_const(autresCategories)) categories[a.categorie].append(a);
        QList<ProduitSortiCategorie> resultat;
        QStringList noms = categories.keys();
        std::sort(noms.begin(), noms.end()); // plain, case-sensitive order of the code units
        for (const QString& nom : noms) {
            QList<ProduitSortiAcc> accs = categories.value(nom);
            // Equal names are ordered by id. The hash gives its entries in no fixed order, so
            // without this second key two products of the same name could change places from one
            // report to the next.
            std::stable_sort(accs.begin(), accs.end(), [](const ProduitSortiAcc& a, const ProduitSortiAcc& b) {
                return a.nom < b.nom || (a.nom == b.nom && a.id < b.id);
            });
            ProduitSortiCategorie categorie;
            categorie.categorie = nom;
            for (ProduitSortiAcc& a : accs) {
                std::sort(a.ventes.begin(), a.ventes.end(),
                          [](const auto& x, const auto& y) { return x.prixUnitaire < y.prixUnitaire; });
                std::sort(a.achats.begin(), a.achats.end(),
                          [](const auto& x, const auto& y) { return x.prixAchat < y.prixAchat; });
                // A product that had only defects or receptions gets one default-built price
                // entry, so that a reader going through the price lines still meets the product.
                if (a.ventes.isEmpty()) a.ventes.append(ProduitSortiLignePrix{});
                ProduitSortiProduit produitSorti{a.id, a.nom, a.prixStandard, a.prixAchat, a.ventes, a.qteDefectueuse, a.achats};
                // Totals of the category are made from the recorded amounts and not from price
                // times quantity, so they agree with the documents even where an amount was
                // rounded.
                for (const ProduitSortiLignePrix& v : a.ventes) categorie.totalVendu += v.montant;
                for (const ProduitSortiLigneAchat& x : a.achats) categorie.totalAchete += x.montant;
                // Defective goods have no selling amount, so they are valued at the present
                // standard price: 3 units at 500 add 1500.
                categorie.valeurDefectueux += a.qteDefectueuse * a.prixStandard;
                categorie.produits.append(produitSorti);
            }
            resultat.append(categorie);
        }
        return resultat;
    });
}

// --- inventories ------------------------------------------------------------------------------

std::optional<int> StockService::creerInventaire(const SessionAuth& session, const QString& origine)
{
    if (!autorise(session, droitInventaires)) return std::nullopt;
    // The shop comes first when both are counted. That makes the shop's inventory the first id,
    // which serves as the number of the group and as the answer.
    QList<Colonne> stocks;
    // Any other word is refused here rather than read as the shop, unlike in colonneDe, since this
    // choice decides which stocks are counted.
    if (origine == QLatin1String("combine")) stocks = {Colonne::boutique, Colonne::magasin};
    else if (origine == QLatin1String("boutique")) stocks = {Colonne::boutique};
    else if (origine == QLatin1String("magasin")) stocks = {Colonne::magasin};
    else return std::nullopt;

    return proteger(source, "creerInventaire", std::optional<int>(), [&]() -> std::optional<int> {
        return db_.transaction([&](ConnexionSql& c) -> std::optional<int> {
            // Creations wait on one another here, so that the check below sees what the
            // other station committed: two stations cannot both start a count of one stock.
            if (c.execute(QStringLiteral("SELECT id FROM boutiques ORDER BY id LIMIT 1 FOR UPDATE")).rows.isEmpty())
                throw Erreur(QStringLiteral("Réglages de la boutique introuvables."));
            // The query below has two markers. With a single stock, first and last are the same
            // word, so both carry it and the same statement serves one stock or two.
            QStringList origines;
            for (const Colonne s : stocks) origines << origineDe(s);
            const ResultatSql enCours = c.execute(
                QStringLiteral("SELECT COUNT(*) AS n FROM inventaires WHERE statut = 'en_cours' "
                               "AND COALESCE(origine_stock, 'boutique') IN (:a, :b)"),
                {{QStringLiteral("a"), origines.first()}, {QStringLiteral("b"), origines.last()}});
            // One running count on any of the stocks asked for refuses the creation, so a combined
            // inventory cannot start while the shop alone is being counted. Two counts of one
            // stock would each record the same difference, and both would be applied.
            if (LectureLigne(enCours.rows.value(0)).entier(QStringLiteral("n")) > 0) return std::nullopt;

            QList<int> ids;
            for (const Colonne s : stocks) {
                // Each stock gets an inventory of its own, so that a line belongs to a single
                // stock and origine_stock tells which column it corrects.
                const int id = int(c.execute(QStringLiteral("INSERT INTO inventaires (statut, origine_stock, notes, cree_par) "
                                                            "VALUES ('en_cours', :o, '', :u)"),
                                             {{QStringLiteral("o"), origineDe(s)}, {QStringLiteral("u"), *session.userId}})
                                   .lastInsertID);
                // The first member takes every active product, with its stock at this moment as
                // the theoretical quantity. stock_reel is not set here, and that is how a line not
                // yet counted is recognised at the closing.
                if (ids.isEmpty())
                    c.execute(QStringLiteral("INSERT INTO lignes_inventaire (inventaire_id, boisson_id, stock_theorique) "
                                             "SELECT :inv, id, COALESCE(%1, 0) FROM tarifs WHERE actif = 1 ORDER BY id")
                                  .arg(nomColonne(s)),
                              {{QStringLiteral("inv"), id}});
                else // the same products as the first member
                    c.execute(QStringLiteral("INSERT INTO lignes_inventaire (inventaire_id, boisson_id, stock_theorique) "
                                             "SELECT :inv, l.boisson_id, COALESCE(t.%1, 0) FROM lignes_inventaire l "
                                             "LEFT JOIN tarifs t ON t.id = l.boisson_id WHERE l.inventaire_id = :premier "
                                             "ORDER BY l.id")
                                  .arg(nomColonne(s)),
                              {{QStringLiteral("inv"), id}, {QStringLiteral("premier"), ids.first()}});
                ids.append(id);
            }
            // The members share the id of the first one as their group number. An inventory on its
            // own gets none, which membresGroupe reads as a group of one.
            if (ids.size() > 1) {
                ParametresSql p{{QStringLiteral("g"), ids.first()}};
                c.execute(QStringLiteral("UPDATE inventaires SET groupe_id = :g WHERE id IN (%1)").arg(marques(ids, p)), p);
            }
            return ids.first();
        });
    });
}

// Records what was counted on one line and answers the difference from the stock. The line can be
// counted again while the inventory is in progress; the last count replaces the previous one.
std::optional<double> StockService::majLigneInventaire(const SessionAuth& session, int ligneId, double quantiteComptee)
{
    if (!autorise(session, droitInventaires) || !std::isfinite(quantiteComptee)) return std::nullopt;
    // Brought to the stored precision before the difference is taken, so that the stored count,
    // theoretical stock and difference agree with one another. A count of 0 is a valid entry.
    const double compte = EcritureStock::quantiteStockee(quantiteComptee);
    return proteger(source, "majLigneInventaire", std::optional<double>(), [&]() -> std::optional<double> {
        return db_.transaction([&](ConnexionSql& c) -> std::optional<double> {
            // The line is locked first, so that two stations counting the same product follow one
            // another and the difference belongs to the count stored with it.
            const ResultatSql ligne = c.execute(
                QStringLiteral("SELECT inventaire_id, boisson_id FROM lignes_inventaire WHERE id = :id FOR UPDATE"),
                {{QStringLiteral("id"), ligneId}});
            if (ligne.rows.isEmpty()) return std::nullopt;
            const LectureLigne l(ligne.rows.first());
            // Shared lock: counts go on side by side, a closing or a cancellation waits.
            const ResultatSql inventaire = c.execute(
                QStringLiteral("SELECT statut, origine_stock FROM inventaires WHERE id = :id LOCK IN SHARE MODE"),
                {{QStringLiteral("id"), l.entier(QStringLiteral("inventaire_id"))}});
            if (inventaire.rows.isEmpty()) return std::nullopt;
            const LectureLigne inv(inventaire.rows.first());
            // Refused once the inventory is closed: its differences have been applied to the
            // stock, and changing one now would leave the stock and the inventory apart.
            if (inv.texte(QStringLiteral("statut")) != QLatin1String("en_cours")) return std::nullopt;
            const Colonne colonne = colonneDe(inv.texte(QStringLiteral("origine_stock")));
            // The stock as the count is recorded: a sale of the product waits until then.
            const ResultatSql stock = c.execute(
                QStringLiteral("SELECT %1 AS stock FROM tarifs WHERE id = :id LOCK IN SHARE MODE").arg(nomColonne(colonne)),
                {{QStringLiteral("id"), l.entier(QStringLiteral("boisson_id"))}});
            // A product deleted since the inventory was created has no stock left, so its
            // theoretical quantity is 0. The count is still stored; the closing passes over such a
            // line.
            const double theorique = stock.rows.isEmpty() ? 0 : LectureLigne(stock.rows.first()).decimal(QStringLiteral("stock"));
            const double ecart = EcritureStock::quantiteStockee(compte - theorique);
            // The theoretical stock noted at creation is replaced by the one of this moment,
            // because sales may have gone on since. Counting 8 where the stock says 10 stores -2,
            // whatever the figure was when the inventory began.
            c.execute(QStringLiteral("UPDATE lignes_inventaire SET stock_theorique = :t, stock_reel = :r, ecart = :e "
                                     "WHERE id = :id"),
                      {{QStringLiteral("t"), theorique}, {QStringLiteral("r"), compte}, {QStringLiteral("e"), ecart},
                       {QStringLiteral("id"), ligneId}});
            return ecart;
        });
    });
}

// Applies the differences of an inventory and of its group to the stocks, and closes them. The
// corrections and the new status are in one transaction, so a difference cannot be applied twice:
// a second call finds the members closed and answers dejaCloturee.
StockService::Cloture StockService::cloturerInventaire(const SessionAuth& session, int inventaireId)
{
    if (!autorise(session, droitInventaires)) return Cloture::echec;
    return proteger(source, "cloturerInventaire", Cloture::echec, [&] {
        return db_.transaction([&](ConnexionSql& c) {
            // Holding these rows blocks majLigneInventaire, which needs a shared lock on them, so
            // no count can be added between the reading of the differences and the closing.
            const std::optional<QList<Membre>> membres = verrouillerMembresEnCours(c, inventaireId);
            if (!membres) {
                // A group closes as a whole: its member closed means the closing is done.
                const ResultatSql r = c.execute(QStringLiteral("SELECT statut FROM inventaires WHERE id = :id"),
                                                {{QStringLiteral("id"), inventaireId}});
                // Separates a repeat of a finished closing from a real failure, such as an
                // inventory that was cancelled and therefore no longer exists.
                const bool close = !r.rows.isEmpty()
                                   && LectureLigne(r.rows.first()).texte(QStringLiteral("statut")) == QLatin1String("cloture");
                return close ? Cloture::dejaCloturee : Cloture::echec;
            }
            struct Ecart {
                // Points into membres, which stays unchanged until the end of the transaction. It
                // brings along the stock column and the inventory number of the line.
                const Membre* membre;
                int produitId;
                double ecart;
            };
            QList<Ecart> ecarts;
            QList<int> produits;
            for (const Membre& m : *membres) {
                // A line without a count is left out, so a product nobody counted keeps its stock
                // and is not set to 0. Lines with no difference need no movement.
                const ResultatSql lignes = c.execute(
                    QStringLiteral("SELECT boisson_id, ecart FROM lignes_inventaire WHERE inventaire_id = :id "
                                   "AND stock_reel IS NOT NULL AND ecart IS NOT NULL AND ecart <> 0 "
                                   "AND boisson_id IS NOT NULL AND boisson_id <> 0 ORDER BY id"),
                    {{QStringLiteral("id"), m.id}});
                for (const LigneSql& ligne : lignes.rows) {
                    const LectureLigne l(ligne);
                    ecarts.append({&m, l.entier(QStringLiteral("boisson_id")), l.decimal(QStringLiteral("ecart"))});
                    produits.append(ecarts.last().produitId);
                }
            }
            // Called once for the products of all the members, because in a combined inventory the
            // same product appears in both counts and its one row carries both stocks.
            QHash<int, EcritureStock::EtatStock> etats = EcritureStock::verrouillerStocks(c, produits);
            QList<Changement> changements;
            for (const Ecart& e : ecarts) {
                if (!etats.contains(e.produitId) || e.ecart == 0) continue; // product deleted since
                Changement ch;
                ch.boissonId = e.produitId;
                ch.colonne = e.membre->colonne;
                // The difference is applied, not the counted quantity, so that sales made after
                // the count are kept. Stock 10, counted 8, difference -2; one more is sold,
                // leaving 9; the closing gives 7, which is what is on the shelf.
                ch.variation = e.ecart;
                ch.type = QStringLiteral("inventaire");
                // These words are more than a label: lireCorrectionsInventaire finds shortages and
                // surpluses by looking for "manquant" and "excédent" in the reason. Rewording one
                // side alone would empty the report.
                ch.motif = e.ecart > 0 ? QStringLiteral("Inventaire — excédent") : QStringLiteral("Inventaire — manquant");
                ch.origine = origineDe(e.membre->colonne);
                ch.reference = QStringLiteral("INV-%1").arg(e.membre->id);
                changements.append(ch);
            }
            // With no difference at all the list is empty, and the inventory is closed all the
            // same.
            EcritureStock::ecrireStock(c, changements, etats);
            QList<int> ids;
            for (const Membre& m : *membres) ids.append(m.id);
            ParametresSql p;
            c.execute(QStringLiteral("UPDATE inventaires SET statut = 'cloture', cloture_at = NOW() WHERE id IN (%1)")
                          .arg(marques(ids, p)),
                      p);
            return Cloture::cloturee;
        });
    }, IssueInconnue::transmettre);
}

// Drops an inventory in progress, with its group and its lines. Counts do not touch the stock
// before the closing, so there is nothing to give back.
bool StockService::annulerInventaire(const SessionAuth& session, int inventaireId)
{
    if (!autorise(session, droitInventaires)) return false;
    return proteger(source, "annulerInventaire", false, [&] {
        return db_.transaction([&](ConnexionSql& c) {
            const std::optional<QList<Membre>> membres = verrouillerMembresEnCours(c, inventaireId);
            if (!membres) return false;
            QList<int> ids;
            for (const Membre& m : *membres) ids.append(m.id);
            ParametresSql p;
            const QString in = marques(ids, p);
            // Lines go before their inventories, so that at no step does a line refer to an
            // inventory already deleted. Both statements use the same list of ids.
            c.execute(QStringLiteral("DELETE FROM lignes_inventaire WHERE inventaire_id IN (%1)").arg(in), p);
            c.execute(QStringLiteral("DELETE FROM inventaires WHERE id IN (%1)").arg(in), p);
            return true;
        });
    });
}

QList<CorrectionCategorie> StockService::getCorrectionsInventaire(const QString& debut, const QString& fin)
{
    // As with the other reports, a failure is shown as an empty list; lireCorrectionsInventaire
    // keeps the difference.
    return lireCorrectionsInventaire(debut, fin).value_or(QList<CorrectionCategorie>());
}

// Reports what closed inventories changed over a period, per category and product, with shortages
// and surpluses apart. It reads the journal rows written by cloturerInventaire, so inventories
// still in progress do not appear.
std::optional<QList<CorrectionCategorie>> StockService::lireCorrectionsInventaire(const QString& debut,
                                                                                 const QString& fin)
{
    using Resultat = std::optional<QList<CorrectionCategorie>>;
    return proteger(source, "getCorrectionsInventaire", Resultat(), [&]() -> Resultat {
        // The patterns match the word anywhere in the reason. They are bound as values, accent
        // included, and must follow the wording used at the closing.
        const ParametresSql p{{QStringLiteral("debut"), exigerJour(debut)}, {QStringLiteral("fin"), exigerJour(fin)},
                              {QStringLiteral("manquant"), QStringLiteral("%manquant%")},
                              {QStringLiteral("excedent"), QStringLiteral("%excédent%")}};
        // One statement serves both readings. Its argument is the name of a marker, put into the
        // SQL text, so it must stay one of the two literals used below.
        auto lire = [&](const char* motif) {
            return db_.query(QStringLiteral("SELECT COALESCE(t.categorie, 'Sans catégorie') AS categorie, t.id AS produit_id, "
                                            "t.nom AS produit_nom, t.pv_standard AS prix_standard, SUM(m.quantite) AS qte "
                                            "FROM mouvements_stock m JOIN tarifs t ON t.id = m.boisson_id "
                                            "WHERE m.type_mouvement = 'inventaire' AND m.motif LIKE :%1 "
                                            "AND m.created_at >= :debut AND m.created_at < DATE_ADD(:fin, INTERVAL 1 DAY) "
                                            "GROUP BY t.categorie, t.id, t.nom, t.pv_standard")
                                 .arg(QLatin1String(motif)),
                             p)
                .rows;
        };
        const QList<LigneSql> manquants = lire("manquant");
        const QList<LigneSql> excedents = lire("excedent");

        // A QMap goes through its keys in order, so the categories come out sorted by name without
        // a further step. The inner hash has no order, hence the sort of the products later.
        QMap<QString, QHash<int, CorrectionAcc>> categories;
        auto accumuler = [&](const QList<LigneSql>& lignes, bool manquant) {
            for (const LigneSql& ligne : lignes) {
                const LectureLigne l(ligne);
                const int id = l.entier(QStringLiteral("produit_id"));
                QHash<int, CorrectionAcc>& produits = categories[l.texte(QStringLiteral("categorie"), QStringLiteral("Sans catégorie"))];
                // The first of the two lists to mention a product creates its accumulator and the
                // other completes it, so a product with both a shortage and a surplus stays on one
                // line.
                auto acc = produits.find(id);
                if (acc == produits.end())
                    acc = produits.insert(id, CorrectionAcc{id, l.texte(QStringLiteral("produit_nom")),
                                                            l.decimal(QStringLiteral("prix_standard")), 0, 0});
                (manquant ? acc->qteManquant : acc->qteExcedent) += l.decimal(QStringLiteral("qte"));
            }
        };
        accumuler(manquants, true);
        accumuler(excedents, false);

        QList<CorrectionCategorie> resultat;
        for (auto c = categories.cbegin(); c != categories.cend(); ++c) {
            QList<CorrectionAcc> accs = c.value().values();
            // The id settles equal names, as the values come out of a hash in no fixed order.
            std::stable_sort(accs.begin(), accs.end(), [](const CorrectionAcc& a, const CorrectionAcc& b) {
                return a.produitNom < b.produitNom || (a.produitNom == b.produitNom && a.produitId < b.produitId);
            });
            CorrectionCategorie categorie;
            categorie.categorie = c.key();
            for (const CorrectionAcc& a : accs) {
                // Both quantities are valued at the present standard price. Missing 2 and surplus
                // 1 at 500 give 1000 and 500, so this product takes the category's net value down
                // by 500.
                CorrectionProduit produit{a.produitNom, a.qteManquant, a.qteManquant * a.prixStandard, a.qteExcedent,
                                          a.qteExcedent * a.prixStandard};
                categorie.valeurNette += produit.valeurExcedent - produit.valeurManquante;
                categorie.produits.append(produit);
            }
            resultat.append(categorie);
        }
        return resultat;
    });
}

// --- purchase orders ----------------------------------------------------------------------------

namespace {

// Written on the journal rows and supplier entries of an order's receptions. It is the only link
// between them and the order, and later operations search it by equality, so its form must not
// change while such rows exist.
QString refAppro(int id) { return QStringLiteral("APPRO-%1").arg(id); }
// Marks the reversal rows of an order apart from its reception rows. The highest id with this
// reference also tells modifierCommandeRecue where the present reception begins.
QString refAnnulation(int id) { return QStringLiteral("ANNUL-APPRO-%1").arg(id); }

// An amount at the centimes that the amount columns keep.
double centimes(double montant) { return std::round(montant * 100) / 100; }
// A quantity or an amount typed into an order: finite and not below 0.
bool saisieValide(double valeur) { return std::isfinite(valeur) && valeur >= 0; }

// An expiry date of a line: none when absent or empty; a day text otherwise (throws when
// it is not one).
std::optional<QString> peremptionDe(const std::optional<QString>& date)
{
    // A date made only of blanks counts as absent, since an empty form field is not an error. Any
    // other text has to be a real day.
    if (!date || date->trimmed().isEmpty()) return std::nullopt;
    return exigerJour(date->trimmed());
}

// Column names come from this fixed choice, never from text.
QString colonnePeremption(Colonne colonne)
{
    return colonne == Colonne::magasin ? QStringLiteral("date_peremption_magasin")
                                       : QStringLiteral("date_peremption_boutique");
}
QString typeEntree(Colonne colonne)
{
    // destinationRecue reads this type back to learn which stock an order went to, so
    // "entree_magasin" must stay the same in both places.
    return colonne == Colonne::magasin ? QStringLiteral("entree_magasin") : QStringLiteral("entree");
}

// The earliest expiry date wins: the column takes the date when it is empty or later.
void appliquerPeremption(ConnexionSql& c, Colonne colonne, int produitId, const QString& jourPeremption)
{
    c.execute(QStringLiteral("UPDATE tarifs SET %1 = :d WHERE id = :id AND (%1 IS NULL OR %1 > :d)")
                  .arg(colonnePeremption(colonne)),
              {{QStringLiteral("d"), jourPeremption}, {QStringLiteral("id"), produitId}});
}

// The purchase prices of products already locked.
QHash<int, double> prixAchatDe(ConnexionSql& c, const QList<int>& ids)
{
    // An empty answer for an empty list avoids an empty IN. A product that is not found is simply
    // absent from the hash.
    QHash<int, double> prix;
    if (ids.isEmpty()) return prix;
    ParametresSql p;
    const ResultatSql r =
        c.execute(QStringLiteral("SELECT id, prix_achat FROM tarifs WHERE id IN (%1)").arg(marques(ids, p)), p);
    for (const LigneSql& ligne : r.rows) {
        const LectureLigne l(ligne);
        prix.insert(l.entier(QStringLiteral("id")), l.decimal(QStringLiteral("prix_achat")));
    }
    return prix;
}

void ecrirePrix(ConnexionSql& c, const QHash<int, double>& prix, QList<int> ids)
{
    // Each product is written once, with the last price the hash holds for it, however many lines
    // changed it. Every id given must have its price in prix: value() gives 0 for a missing one,
    // and 0 would be written as the purchase price.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    for (const int id : ids)
        c.execute(QStringLiteral("UPDATE tarifs SET prix_achat = :p WHERE id = :id"),
                  {{QStringLiteral("p"), prix.value(id)}, {QStringLiteral("id"), id}});
}

// Locks the supplier's row; throws when it does not exist.
void verrouillerFournisseur(ConnexionSql& c, int fournisseurId)
{
    // The order and modification flows below lock the products first and the supplier after them.
    // Keeping that order in new code avoids two operations each waiting for the other's row.
    const ResultatSql r = c.execute(QStringLiteral("SELECT id FROM fournisseurs WHERE id = :id FOR UPDATE"),
                                    {{QStringLiteral("id"), fournisseurId}});
    if (r.rows.isEmpty()) throw Erreur(QStringLiteral("Fournisseur introuvable (%1).").arg(fournisseurId));
}

// Moves what the shop owes the supplier and records the entry, in the caller's transaction.
void ecrireEntreeFournisseur(ConnexionSql& c, int fournisseurId, const QString& type, double montant,
                             const QString& motif, const QString& reference, std::optional<int> creePar)
{
    // A debit raises what the shop owes; any other type, payment or cancellation, lowers it. The
    // amount is passed as it is to be recorded and the sign is decided here: a payment of 400
    // moves the balance by -400 and is stored as 400.
    const double variation = type == QLatin1String("debit") ? montant : -montant;
    const ResultatSql r =
        c.execute(QStringLiteral("UPDATE fournisseurs SET solde_credit = solde_credit + :v WHERE id = :id"),
                  {{QStringLiteral("v"), variation}, {QStringLiteral("id"), fournisseurId}});
    // Without a supplier row the balance would not move while the entry was still recorded, so the
    // exception cancels the whole operation.
    if (r.affectedRows == 0) throw Erreur(QStringLiteral("Fournisseur introuvable (%1).").arg(fournisseurId));
    c.execute(QStringLiteral("INSERT INTO fournisseur_transactions (fournisseur_id, type, montant, motif, ref_source, "
                             "cree_par) VALUES (:f, :t, :m, :motif, :ref, :u)"),
              {{QStringLiteral("f"), fournisseurId},
               {QStringLiteral("t"), type},
               {QStringLiteral("m"), montant},
               {QStringLiteral("motif"), motif},
               {QStringLiteral("ref"), reference},
               {QStringLiteral("u"), creePar ? QVariant(*creePar) : QVariant()}});
}

// A received order's row, locked: none when it is missing or not received.
struct CommandeRecue {
    // An order can have no supplier; its stock then moves as usual and no debt is written.
    std::optional<int> fournisseurId;
    // The amount stored on the order before the present change. modifierCommandeRecue needs it to
    // find by how much the debt moves.
    double total = 0;
};
std::optional<CommandeRecue> verrouillerCommandeRecue(ConnexionSql& c, int approId)
{
    // The lock on the order's row makes two stations that cancel or modify the same order follow
    // one another. The second then reads the new status and is turned away if the order is no
    // longer received.
    const ResultatSql r = c.execute(
        QStringLiteral("SELECT fournisseur_id, montant_total, statut FROM approvisionnements WHERE id = :id FOR UPDATE"),
        {{QStringLiteral("id"), approId}});
    if (r.rows.isEmpty()) return std::nullopt;
    const LectureLigne l(r.rows.first());
    const QString statut = l.texte(QStringLiteral("statut"));
    if (statut != QLatin1String("recu") && statut != QLatin1String("partiel")) return std::nullopt;
    return CommandeRecue{l.entierOptionnel(QStringLiteral("fournisseur_id")), l.decimal(QStringLiteral("montant_total"))};
}

// Where the current reception of an order went: the type of its newest entry movement.
Colonne destinationRecue(ConnexionSql& c, int approId)
{
    // The order itself does not say which stock it went to, so the journal is asked. The newest
    // row is the one that counts, because an order cancelled and received again may have gone
    // elsewhere the first time. With no row at all the shop is assumed.
    const ResultatSql r = c.execute(
        QStringLiteral("SELECT type_mouvement FROM mouvements_stock WHERE reference = :r ORDER BY id DESC LIMIT 1"),
        {{QStringLiteral("r"), refAppro(approId)}});
    return !r.rows.isEmpty() && r.rows.first().texte(QStringLiteral("type_mouvement")) == QLatin1String("entree_magasin")
               ? Colonne::magasin
               : Colonne::boutique;
}

struct LigneRecue {
    // Empty when the line has no product; such a line gives back neither stock nor price.
    std::optional<int> produitId;
    double qteRecue = 0;
    // Purchase price of the product just before this line changed it, or none when the line
    // changed no price. A chain of these values allows the prices to be undone line by line.
    std::optional<double> paPrecedent;
};
// Oldest line first. The callers go through the list backwards when they restore prices, and that
// only works with this order.
QList<LigneRecue> lignesRecues(ConnexionSql& c, int approId)
{
    const ResultatSql r = c.execute(QStringLiteral("SELECT boisson_id, qte_recue, pa_precedent FROM "
                                                   "lignes_approvisionnement WHERE appro_id = :id ORDER BY id"),
                                    {{QStringLiteral("id"), approId}});
    QList<LigneRecue> lignes;
    for (const LigneSql& ligne : r.rows) {
        const LectureLigne l(ligne);
        lignes.append({l.entierOptionnel(QStringLiteral("boisson_id")), l.decimal(QStringLiteral("qte_recue")),
                       l.decimalOptionnel(QStringLiteral("pa_precedent"))});
    }
    return lignes;
}

// What the order still owes its supplier.
double detteCommande(ConnexionSql& c, int approId)
{
    // Adds up the entries of this one order: receptions count plus, payments and cancellations
    // minus. A reception of 1000 with 400 paid leaves 600; once a cancellation of 600 is recorded
    // the sum is 0, so an order received again starts from nothing owed.
    const ResultatSql r = c.execute(
        QStringLiteral("SELECT COALESCE(SUM(CASE "
                       "WHEN ref_source = :r AND type = 'debit' THEN montant "
                       "WHEN ref_source = :r AND type = 'paiement' THEN -montant "
                       "WHEN ref_source = :a AND type = 'annulation' THEN -montant ELSE 0 END), 0) AS dette "
                       "FROM fournisseur_transactions WHERE ref_source IN (:r, :a)"),
        {{QStringLiteral("r"), refAppro(approId)}, {QStringLiteral("a"), refAnnulation(approId)}});
    return LectureLigne(r.rows.value(0)).decimal(QStringLiteral("dette"));
}

// Writes new received lines of an order on products locked in `etats` (every one must be
// there): the lines with their previous prices, the entries into `colonne`, the prices
// (`prix` follows the lines, and `prixModifies` collects the products whose price is to be
// written) and the expiry dates. Answers the lines' total.
double ecrireLignesRecues(ConnexionSql& c, int approId, const QList<StockService::LigneCommande>& lignes,
                          Colonne colonne, QHash<int, EcritureStock::EtatStock>& etats, QHash<int, double>& prix,
                          QList<int>& prixModifies, const QString& motif, std::optional<int> auteur)
{
    double total = 0;
    QList<Changement> changements;
    for (const StockService::LigneCommande& l : lignes) {
        // Checked line by line before the insertion. The exception rolls back the lines already
        // written, so an order is not stored with a product missing from it.
        if (!etats.contains(l.produitId)) throw Erreur(QStringLiteral("Produit introuvable (%1).").arg(l.produitId));
        const double q = EcritureStock::quantiteStockee(l.qteCommandee);
        // The unit price is rounded before the multiplication, so that the amount follows from the
        // price actually stored. For 3 units at 1.234 the price is 1.23 and the amount 3.69, not
        // 3.70.
        const double p = centimes(l.prixUnitaire);
        const double montant = centimes(q * p);
        std::optional<double> precedent;
        if (p > 0) { // an unpriced line leaves the purchase price as it is
            // The hash follows each line, so the second line of a product notes the price set by
            // the first. From 100, lines at 120 then 130 note 100 and 120; undone from the last to
            // the first, they bring back 120, then 100.
            precedent = prix.value(l.produitId);
            prix.insert(l.produitId, p);
            prixModifies.append(l.produitId);
        }
        // One marker fills both the ordered and the received quantity, because these lines are
        // received as soon as they are written.
        c.execute(QStringLiteral("INSERT INTO lignes_approvisionnement (appro_id, boisson_id, quantite, qte_recue, "
                                 "prix_unitaire, montant, pa_precedent) VALUES (:a, :b, :q, :q, :p, :m, :pa)"),
                  {{QStringLiteral("a"), approId},
                   {QStringLiteral("b"), l.produitId},
                   {QStringLiteral("q"), q},
                   {QStringLiteral("p"), p},
                   {QStringLiteral("m"), montant},
                   {QStringLiteral("pa"), precedent ? QVariant(*precedent) : QVariant()}});
        Changement ch;
        ch.boissonId = l.produitId;
        ch.colonne = colonne;
        ch.variation = q;
        ch.type = typeEntree(colonne);
        ch.motif = motif;
        ch.reference = refAppro(approId);
        ch.createdBy = auteur;
        changements.append(ch);
        total += montant;
    }
    // A single call for all the lines. etats must hold the stocks as they are in the locked rows
    // at this point, which is why modifierCommandeRecue updates it after its undo.
    EcritureStock::ecrireStock(c, changements, etats);
    // The dates were checked by lignesValides before the transaction, so reading them again here
    // does not throw.
    for (const StockService::LigneCommande& l : lignes)
        if (const std::optional<QString> d = peremptionDe(l.datePeremption)) appliquerPeremption(c, colonne, l.produitId, *d);
    // Each amount is already at two decimals, but adding doubles brings back tiny remainders, so
    // the sum is rounded once more before it is stored and compared.
    return centimes(total);
}

// Shared check of typed lines. An empty list passes; an operation that needs at least one line has
// to test that itself. Quantities and prices of 0 are accepted.
bool lignesValides(const QList<StockService::LigneCommande>& lignes)
{
    for (const StockService::LigneCommande& l : lignes) {
        if (!saisieValide(l.qteCommandee) || !saisieValide(l.prixUnitaire)) return false;
        if (l.datePeremption && !l.datePeremption->trimmed().isEmpty() && !jour(l.datePeremption->trimmed())) return false;
    }
    return true;
}

} // namespace

// Records an order that is waiting for its goods. Stocks, purchase prices and the supplier's
// balance stay as they are until recevoirAppro. Either of two rights is enough.
std::optional<int> StockService::saveAppro(const SessionAuth& session, int fournisseurId,
                                           const QList<LigneCommande>& lignes, const QString& notes)
{
    if (!autorise(session, droitCommande) && !autorise(session, droitBonCommande)) return std::nullopt;
    if (!lignesValides(lignes)) return std::nullopt;
    try {
        return db_.transaction([&](ConnexionSql& c) {
            const ResultatSql r = c.execute(QStringLiteral("INSERT INTO approvisionnements (fournisseur_id, statut, notes) "
                                                           "VALUES (:f, 'en_attente', :n)"),
                                            {{QStringLiteral("f"), fournisseurId}, {QStringLiteral("n"), AidesDonnees::texte(notes)}});
            const int id = int(r.lastInsertID);
            double total = 0;
            for (const LigneCommande& l : lignes) {
                // The line is rounded in the same way as at a reception, so an order received
                // unchanged keeps the same amounts.
                const double q = EcritureStock::quantiteStockee(l.qteCommandee);
                const double p = centimes(l.prixUnitaire);
                const double montant = centimes(q * p);
                c.execute(QStringLiteral("INSERT INTO lignes_approvisionnement (appro_id, boisson_id, quantite, "
                                         "prix_unitaire, montant) VALUES (:a, :b, :q, :p, :m)"),
                          {{QStringLiteral("a"), id},
                           {QStringLiteral("b"), l.produitId},
                           {QStringLiteral("q"), q},
                           {QStringLiteral("p"), p},
                           {QStringLiteral("m"), montant}});
                total += montant;
            }
            // The total is known only after the lines, which themselves need the order's id, so
            // the order is inserted first and completed here in the same transaction.
            c.execute(QStringLiteral("UPDATE approvisionnements SET montant_total = :t WHERE id = :id"),
                      {{QStringLiteral("t"), centimes(total)}, {QStringLiteral("id"), id}});
            return std::optional<int>(id);
        });
    } catch (...) {
        return std::nullopt;
    }
}

// Receives a waiting order into one of the two stocks: it writes the received lines, moves the
// stock, updates purchase prices and expiry dates, and records the debt. Quantities and prices
// come from the reception, not from the order, and may differ from it.
StockService::ResultatReception StockService::recevoirAppro(const SessionAuth& session, int approId,
                                                            const QString& dateReception,
                                                            const QList<LigneReception>& lignes, bool magasin)
{
    ResultatReception echec;
    if (!autorise(session, droitReception)) return echec;
    for (const LigneReception& l : lignes)
        if (!saisieValide(l.qteRecue) || !saisieValide(l.prixUnitaire)) return echec;
    const Colonne colonne = magasin ? Colonne::magasin : Colonne::boutique;
    return proteger(source, "recevoirAppro", echec, [&] {
        const QString jourReception = exigerJour(dateReception);
        // Called for its exception alone: an invalid expiry date stops the reception before the
        // transaction begins.
        for (const LigneReception& l : lignes) peremptionDe(l.datePeremption);
        return db_.transaction([&](ConnexionSql& c) {
            ResultatReception resultat;
            // Conditional: of two stations receiving one order, only the first changes anything.
            const ResultatSql maj = c.execute(
                QStringLiteral("UPDATE approvisionnements SET statut = 'recu', date_livraison = :d "
                               "WHERE id = :id AND statut = 'en_attente'"),
                {{QStringLiteral("d"), jourReception}, {QStringLiteral("id"), approId}});
            // No row changed means that the order does not exist, is already received or is
            // cancelled. When it did change, the update keeps the row locked until the commit, so
            // a second station waits and then finds the status taken.
            if (maj.affectedRows == 0) return resultat;
            const ResultatSql commande =
                c.execute(QStringLiteral("SELECT fournisseur_id FROM approvisionnements WHERE id = :id"),
                          {{QStringLiteral("id"), approId}});
            const std::optional<int> fournisseur =
                LectureLigne(commande.rows.value(0)).entierOptionnel(QStringLiteral("fournisseur_id"));

            // The order's own lines: a reception line elsewhere fails the whole reception.
            QHash<int, std::optional<int>> produitDeLigne;
            // The products are read from the order's own lines. A reception line brings only the
            // line's id, so it cannot send goods to another product.
            for (const LigneSql& ligne :
                 c.execute(QStringLiteral("SELECT id, boisson_id FROM lignes_approvisionnement WHERE appro_id = :id"),
                           {{QStringLiteral("id"), approId}})
                     .rows) {
                const LectureLigne l(ligne);
                produitDeLigne.insert(l.entier(QStringLiteral("id")), l.entierOptionnel(QStringLiteral("boisson_id")));
            }
            QSet<int> vues;
            QList<int> ids;
            for (const LigneReception& l : lignes) {
                // Also refuses a line given twice, which would add its quantity to the stock twice
                // while the order line kept only the last value.
                if (!produitDeLigne.contains(l.ligneId) || vues.contains(l.ligneId))
                    throw Erreur(QStringLiteral("La ligne %1 n'appartient pas à la commande BC-%2.").arg(l.ligneId).arg(approId));
                vues.insert(l.ligneId);
                // A line with no product, or with product 0, has nothing to lock. It is still
                // accepted here and reported further down.
                if (const std::optional<int> p = produitDeLigne.value(l.ligneId); p && *p != 0) ids.append(*p);
            }
            // What an earlier reception left on the lines was taken back by its cancellation:
            // this reception starts them afresh, so that a later cancellation takes back only
            // this one and restores no stale price.
            c.execute(QStringLiteral("UPDATE lignes_approvisionnement SET qte_recue = 0, pa_precedent = NULL "
                                     "WHERE appro_id = :id"),
                      {{QStringLiteral("id"), approId}});
            QHash<int, EcritureStock::EtatStock> etats = EcritureStock::verrouillerStocks(c, ids);

            double total = 0;
            QList<Changement> changements;
            // Expiry dates wait until the stock is written, so the loop only prepares them.
            QList<QPair<int, QString>> peremptions;
            QHash<int, double> prix;
            QList<int> prixModifies;
            for (const LigneReception& l : lignes) {
                const std::optional<int> produit = produitDeLigne.value(l.ligneId);
                // A line whose product is gone is reported by its id and left out of the stock and
                // of the total, while the rest of the delivery goes in. The reset above has
                // already set its received quantity to 0.
                if (!produit || *produit == 0 || !etats.contains(*produit)) {
                    resultat.lignesSansProduit.append(l.ligneId);
                    continue;
                }
                const double q = EcritureStock::quantiteStockee(l.qteRecue);
                const double p = centimes(l.prixUnitaire);
                const double montant = centimes(q * p);
                c.execute(QStringLiteral("UPDATE lignes_approvisionnement SET qte_recue = :q, prix_unitaire = :p, "
                                         "montant = :m WHERE id = :id"),
                          {{QStringLiteral("q"), q}, {QStringLiteral("p"), p}, {QStringLiteral("m"), montant},
                           {QStringLiteral("id"), l.ligneId}});
                // A price of 0 means not priced: the amount is 0 and the product keeps its
                // purchase price. With two priced lines for one product the last one wins. The
                // previous price is not noted on the line here, so annulerCommandeRecue leaves
                // prices set this way as they are.
                if (p > 0) {
                    prix.insert(*produit, p);
                    prixModifies.append(*produit);
                }
                if (const std::optional<QString> d = peremptionDe(l.datePeremption)) peremptions.append({*produit, *d});
                Changement ch;
                ch.boissonId = *produit;
                ch.colonne = colonne;
                ch.variation = q;
                ch.type = typeEntree(colonne);
                ch.motif = magasin ? QStringLiteral("Réception magasin") : QStringLiteral("Réception approvisionnement");
                ch.reference = refAppro(approId);
                ch.createdBy = session.userId;
                changements.append(ch);
                total += montant;
            }
            EcritureStock::ecrireStock(c, changements, etats);
            ecrirePrix(c, prix, prixModifies);
            for (const auto& [produit, d] : peremptions) appliquerPeremption(c, colonne, produit, d);
            total = centimes(total);
            // Replaces the total of the order by what was really received; this is the amount owed
            // and the one a later modification compares with.
            c.execute(QStringLiteral("UPDATE approvisionnements SET montant_total = :t WHERE id = :id"),
                      {{QStringLiteral("t"), total}, {QStringLiteral("id"), approId}});
            // No entry is written for an order without a supplier or for goods worth nothing.
            // modifierCommandeRecue allows for that when it looks for the debit row.
            if (fournisseur && total > 0) {
                verrouillerFournisseur(c, *fournisseur);
                ecrireEntreeFournisseur(c, *fournisseur, QStringLiteral("debit"), total,
                                        QStringLiteral("Réception commande stock"), refAppro(approId), session.userId);
            }
            resultat.success = true;
            return resultat;
        });
    });
}

// Cancels an order whose goods have not come in. The status test inside the statement keeps a
// received order out, since its stock and debt need annulerCommandeRecue. True means that the
// statement ran, even if it changed no row.
bool StockService::annulerAppro(const SessionAuth& session, int approId)
{
    if (!autorise(session, droitAnnulationCommande)) return false;
    return proteger(source, "annulerAppro", false, [&] {
        db_.query(QStringLiteral("UPDATE approvisionnements SET statut = 'annule' "
                                 "WHERE id = :id AND statut NOT IN ('recu', 'partiel')"),
                  {{QStringLiteral("id"), approId}});
        return true;
    });
}

// Puts a cancelled order back in waiting, whether or not it had been received before its
// cancellation. An order can thus be received several times in its life, which is why the code
// looks for the present reception after the last reversal.
bool StockService::reprendreAppro(const SessionAuth& session, int approId)
{
    if (!autorise(session, droitRepriseCommande)) return false;
    return proteger(source, "reprendreAppro", false, [&] {
        db_.query(QStringLiteral("UPDATE approvisionnements SET statut = 'en_attente' WHERE id = :id AND statut = 'annule'"),
                  {{QStringLiteral("id"), approId}});
        return true;
    });
}

// Records goods bought and received at once: order, lines, stock, prices, debt and payment in one
// transaction. The order is inserted as received and does not pass through recevoirAppro.
std::optional<int> StockService::enregistrerCommandeDirecte(const SessionAuth& session, const QString& dateLivraison,
                                                            int fournisseurId, const QList<LigneCommande>& lignes,
                                                            const QString& modePaiement, double montantPaye,
                                                            const QString& notes, bool magasin)
{
    if (!autorise(session, droitCommande)) return std::nullopt;
    if (lignes.isEmpty() || !lignesValides(lignes) || !saisieValide(montantPaye)) return std::nullopt;
    const Colonne colonne = magasin ? Colonne::magasin : Colonne::boutique;
    return proteger(source, "enregistrerCommandeDirecte", std::optional<int>(), [&] {
        const QString jourLivraison = exigerJour(dateLivraison);
        const double paye = centimes(montantPaye);
        return db_.transaction([&](ConnexionSql& c) {
            const ResultatSql r = c.execute(
                QStringLiteral("INSERT INTO approvisionnements (fournisseur_id, statut, notes, date_livraison, cree_par) "
                               "VALUES (:f, 'recu', :n, :d, :u)"),
                {{QStringLiteral("f"), fournisseurId}, {QStringLiteral("n"), AidesDonnees::texte(notes)},
                 {QStringLiteral("d"), jourLivraison}, {QStringLiteral("u"), *session.userId}});
            const int id = int(r.lastInsertID);
            QList<int> ids;
            for (const LigneCommande& l : lignes) ids.append(l.produitId);
            QHash<int, EcritureStock::EtatStock> etats = EcritureStock::verrouillerStocks(c, ids);
            // Prices of the products that were found. One that was not is caught in
            // ecrireLignesRecues, which throws before it uses a price.
            QHash<int, double> prix = prixAchatDe(c, etats.keys());
            verrouillerFournisseur(c, fournisseurId);
            QList<int> prixModifies;
            const double total = ecrireLignesRecues(
                c, id, lignes, colonne, etats, prix, prixModifies,
                magasin ? QStringLiteral("Réception magasin (commande directe)") : QStringLiteral("Réception commande directe"),
                session.userId);
            // ecrireLignesRecues only prepares the prices in prix; without this call the products
            // would keep their old purchase price.
            ecrirePrix(c, prix, prixModifies);
            c.execute(QStringLiteral("UPDATE approvisionnements SET montant_total = :t WHERE id = :id"),
                      {{QStringLiteral("t"), total}, {QStringLiteral("id"), id}});
            // The full amount is entered as a debit and the payment comes after it as an entry of
            // its own. For an order of 100 with 40 paid, the balance rises by 100, then falls by
            // 40, and 60 remain owed.
            if (total > 0)
                ecrireEntreeFournisseur(c, fournisseurId, QStringLiteral("debit"), total,
                                        QStringLiteral("Commande directe (marchandise reçue)"), refAppro(id), session.userId);
            if (paye > 0) {
                // The total is known only once the lines are written, so this test comes late; the
                // exception undoes the order, its stock and its debit together. The rounded
                // payment is compared with the rounded total, so paying the exact sum passes.
                if (paye > total) throw Erreur(QStringLiteral("Le montant payé dépasse le montant de la commande."));
                // The payment mode only changes the wording: "credit" gives "crédit", anything
                // else "comptant". The amount paid is what moves the balance.
                ecrireEntreeFournisseur(c, fournisseurId, QStringLiteral("paiement"), paye,
                                        QStringLiteral("Paiement commande directe (%1)")
                                            .arg(modePaiement == QLatin1String("credit") ? QStringLiteral("crédit")
                                                                                          : QStringLiteral("comptant")),
                                        refAppro(id), session.userId);
            }
            return std::optional<int>(id);
        });
    });
}

// Undoes a reception: it takes the goods out of the stock they entered, puts back the noted prices
// and cancels what is still owed. The reception's journal rows stay and reversal rows are added,
// so the history shows both.
bool StockService::annulerCommandeRecue(const SessionAuth& session, int approId)
{
    if (!autorise(session, droitAnnulationCommande)) return false;
    return proteger(source, "annulerCommandeRecue", false, [&] {
        return db_.transaction([&](ConnexionSql& c) {
            const std::optional<CommandeRecue> commande = verrouillerCommandeRecue(c, approId);
            if (!commande) return false;
            const Colonne colonne = destinationRecue(c, approId);
            const QList<LigneRecue> lignes = lignesRecues(c, approId);
            QList<int> ids;
            for (const LigneRecue& l : lignes)
                if (l.produitId) ids.append(*l.produitId);
            QHash<int, EcritureStock::EtatStock> etats = EcritureStock::verrouillerStocks(c, ids);

            QList<Changement> changements;
            for (const LigneRecue& l : lignes) {
                // Lines that brought nothing in, or whose product has since been deleted, are
                // passed over, so a missing product does not block the cancellation of the others.
                if (!(l.qteRecue > 0) || !l.produitId || !etats.contains(*l.produitId)) continue;
                Changement ch;
                ch.boissonId = *l.produitId;
                ch.colonne = colonne;
                // The quantity received is taken off, whatever has been sold since. Receiving 10
                // and selling 4 leaves 6 from this order, and the change is still -10.
                ch.variation = -l.qteRecue;
                ch.type = QStringLiteral("sortie");
                ch.motif = QStringLiteral("Annulation commande N°%1").arg(approId);
                // Left empty, a warehouse row would read as the shop's.
                if (colonne == Colonne::magasin) ch.origine = QStringLiteral("magasin");
                // The reversal has its own reference, so destinationRecue does not take it for an
                // entry, and its id marks the end of this reception.
                ch.reference = refAnnulation(approId);
                changements.append(ch);
            }
            EcritureStock::ecrireStock(c, changements, etats);
            // Prices go back newest line first, so that two lines of one product end on the
            // price before the first.
            QHash<int, double> prix;
            QList<int> prixModifies;
            for (auto l = lignes.crbegin(); l != lignes.crend(); ++l) {
                if (!l->paPrecedent || !l->produitId || !etats.contains(*l->produitId)) continue;
                // Going backwards, each insertion overwrites the one before, so the value that
                // stays is the one noted by the oldest line. A line that noted no price leaves the
                // product as it is.
                prix.insert(*l->produitId, *l->paPrecedent);
                prixModifies.append(*l->produitId);
            }
            ecrirePrix(c, prix, prixModifies);

            if (commande->fournisseurId) {
                // Only the part still owed is cancelled, and a payment already made stays
                // recorded. For goods worth 1000 with 400 paid, 600 comes off the balance. When
                // nothing remains, no entry is written.
                const double dette = centimes(detteCommande(c, approId));
                if (dette != 0) {
                    verrouillerFournisseur(c, *commande->fournisseurId);
                    ecrireEntreeFournisseur(c, *commande->fournisseurId, QStringLiteral("annulation"), dette,
                                            QStringLiteral("Annulation commande"), refAnnulation(approId), std::nullopt);
                }
            }
            // The order returns to the status that reprendreAppro accepts. Its lines keep their
            // received quantities for now; recevoirAppro resets them if the order is received
            // again.
            c.execute(QStringLiteral("UPDATE approvisionnements SET statut = 'annule' WHERE id = :id"),
                      {{QStringLiteral("id"), approId}});
            return true;
        });
    });
}

// Rewrites a received order with new lines, in the stock it had entered. The old reception is
// taken back and the new lines are received, all in one transaction; then the supplier's debt
// moves by the difference.
bool StockService::modifierCommandeRecue(const SessionAuth& session, int approId, const QList<LigneCommande>& lignes)
{
    if (!autorise(session, droitModificationCommande)) return false;
    if (!lignesValides(lignes)) return false;
    return proteger(source, "modifierCommandeRecue", false, [&] {
        return db_.transaction([&](ConnexionSql& c) {
            const std::optional<CommandeRecue> commande = verrouillerCommandeRecue(c, approId);
            if (!commande) return false;
            // Read before the journal rows of the reception are deleted below, since they are the
            // only record of where the goods went. The old lines are read early for the same
            // reason.
            const Colonne colonne = destinationRecue(c, approId);
            const QList<LigneRecue> anciennes = lignesRecues(c, approId);
            QList<int> ids;
            for (const LigneRecue& l : anciennes)
                if (l.produitId) ids.append(*l.produitId);
            // Old and new products are locked together in one call, because a product can leave
            // the order, join it or be in both.
            for (const LigneCommande& l : lignes) ids.append(l.produitId);
            QHash<int, EcritureStock::EtatStock> etats = EcritureStock::verrouillerStocks(c, ids);
            // Checked before the first write. A product dropped from the order may be gone from
            // the catalogue, but one in the new lines must exist.
            for (const LigneCommande& l : lignes)
                if (!etats.contains(l.produitId)) throw Erreur(QStringLiteral("Produit introuvable (%1).").arg(l.produitId));
            // Starts from today's purchase prices. The undo below overwrites those for which the
            // old lines noted an earlier price.
            QHash<int, double> prix = prixAchatDe(c, etats.keys());

            // Undo the current reception: its entries are deleted below, so the undo is not
            // journalled; prices go back newest line first.
            QMap<int, double> retraits;
            QList<int> prixModifies;
            for (auto l = anciennes.crbegin(); l != anciennes.crend(); ++l) {
                if (!l->produitId || !etats.contains(*l->produitId)) continue;
                if (l->qteRecue > 0) retraits[*l->produitId] += l->qteRecue;
                if (l->paPrecedent) {
                    // Puts the price back to what it was before the order, so that the new lines
                    // note the right previous price. If the order had raised 100 to 120, a new
                    // line at 130 notes 100. A product no longer in the order is in prixModifies
                    // too, so its old price is written back.
                    prix.insert(*l->produitId, *l->paPrecedent);
                    prixModifies.append(*l->produitId);
                }
            }
            // The one stock write that does not go through EcritureStock::ecrireStock: it
            // writes no journal row on purpose. The reception is rewritten, not moved: its
            // entry rows are deleted below and the new lines journal the stock they bring,
            // so the journal ends as if the order had been received as modified. The rows
            // are locked above (verrouillerStocks) and `etats` follows the change.
            for (auto r = retraits.cbegin(); r != retraits.cend(); ++r) {
                const double q = EcritureStock::quantiteStockee(r.value());
                c.execute(QStringLiteral("UPDATE tarifs SET %1 = %1 - :q WHERE id = :id").arg(nomColonne(colonne)),
                          {{QStringLiteral("q"), q}, {QStringLiteral("id"), r.key()}});
                // etats has to match the rows after this direct update, because ecrireStock starts
                // from it. With 20 in stock, 5 of them from this order, the undo leaves 15; a new
                // line of 8 then ends at 23.
                EcritureStock::EtatStock& etat = etats[r.key()];
                etat.de(colonne) = EcritureStock::quantiteStockee(etat.de(colonne) - q);
            }
            c.execute(QStringLiteral("DELETE FROM lignes_approvisionnement WHERE appro_id = :id"),
                      {{QStringLiteral("id"), approId}});
            // Only the current reception's entries: those of a reception that was cancelled
            // stay beside their reversal.
            const int borne = LectureLigne(c.execute(QStringLiteral("SELECT COALESCE(MAX(id), 0) AS borne FROM "
                                                                    "mouvements_stock WHERE reference = :a"),
                                                     {{QStringLiteral("a"), refAnnulation(approId)}})
                                               .rows.value(0))
                                  .entier(QStringLiteral("borne"));
            // Must run before the new lines are written, as their entries carry the same reference
            // and would be deleted with the old ones. The bound is 0 for an order that was never
            // cancelled, so all its entries go.
            c.execute(QStringLiteral("DELETE FROM mouvements_stock WHERE reference = :r AND id > :b"),
                      {{QStringLiteral("r"), refAppro(approId)}, {QStringLiteral("b"), borne}});

            const double total = ecrireLignesRecues(
                c, approId, lignes, colonne, etats, prix, prixModifies,
                colonne == Colonne::magasin ? QStringLiteral("Réception magasin (commande modifiée)")
                                            : QStringLiteral("Réception commande modifiée"),
                std::nullopt);
            // One write for both the restored and the new prices: prixModifies has collected the
            // products of the undo and of the new lines, and prix holds the final value of each.
            ecrirePrix(c, prix, prixModifies);
            c.execute(QStringLiteral("UPDATE approvisionnements SET montant_total = :t WHERE id = :id"),
                      {{QStringLiteral("t"), total}, {QStringLiteral("id"), approId}});

            if (commande->fournisseurId) {
                const int fournisseur = *commande->fournisseurId;
                // By how much the order's total changes: from 1000 to 1200 gives 200, from 1000 to
                // 700 gives -300.
                const double ecart = centimes(total - commande->total);
                verrouillerFournisseur(c, fournisseur);
                // The current reception's debit row: the newest one since the last reversal,
                // unless the reception owed nothing and that row belongs to an earlier one.
                const int borneEntrees =
                    LectureLigne(c.execute(QStringLiteral("SELECT COALESCE(MAX(id), 0) AS borne FROM "
                                                          "fournisseur_transactions WHERE ref_source = :a"),
                                           {{QStringLiteral("a"), refAnnulation(approId)}})
                                     .rows.value(0))
                        .entier(QStringLiteral("borne"));
                // Entries older than the last reversal belong to a reception that was already
                // cancelled, and changing them would alter settled history.
                const ResultatSql debit = c.execute(
                    QStringLiteral("SELECT id, montant FROM fournisseur_transactions WHERE ref_source = :r AND "
                                   "type = 'debit' AND id > :b ORDER BY id DESC LIMIT 1"),
                    {{QStringLiteral("r"), refAppro(approId)}, {QStringLiteral("b"), borneEntrees}});
                // A total above 0 means that the present reception wrote a debit, so the row found
                // is its own. With a stored total of 0, only a row whose amount is 0 can be its
                // own, left by an earlier modification that brought the order down to nothing.
                const bool courant = !debit.rows.isEmpty()
                                     && (commande->total > 0
                                         || LectureLigne(debit.rows.first()).decimal(QStringLiteral("montant")) == 0);
                if (courant) {
                    // The debit row is corrected in place instead of adding a second one, and the
                    // balance moves by the same difference, so the row and the balance stay in
                    // step. A debit of 1000 with a difference of 200 becomes 1200. With no
                    // difference neither is touched.
                    if (ecart != 0) {
                        c.execute(QStringLiteral("UPDATE fournisseurs SET solde_credit = solde_credit + :v WHERE id = :id"),
                                  {{QStringLiteral("v"), ecart}, {QStringLiteral("id"), fournisseur}});
                        c.execute(QStringLiteral("UPDATE fournisseur_transactions SET montant = montant + :v WHERE id = :id"),
                                  {{QStringLiteral("v"), ecart},
                                   {QStringLiteral("id"), LectureLigne(debit.rows.first()).entier(QStringLiteral("id"))}});
                    }
                } else if (total > 0) {
                    // The balance moves by what the new debit row records.
                    ecrireEntreeFournisseur(c, fournisseur, QStringLiteral("debit"), total,
                                            QStringLiteral("Commande directe (marchandise reçue)"), refAppro(approId),
                                            std::nullopt);
                }
            }
            return true;
        });
    });
}
