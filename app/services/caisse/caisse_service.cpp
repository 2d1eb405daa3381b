/*
 * Runs the closing of a till: locks it, works out what it took since its last closing, stores the
 * closing with the counted amounts, and lists or corrects stored closings. The calls go
 * bloquerCaisse, getCaisseArret, fermerCaisseArret, debloquerCaisse; the figures have to be read
 * under the lock, because fermerCaisseArret checks the lock and the last closing but stores the
 * figures as given. Cash writes test the same lock through exigerCaisseLibre or siCaisseLibre,
 * whose shared row lock makes bloquerCaisse wait for them. The created_at of a till's newest
 * closing is the anchor between periods, which the figures, the refunds of closed sales and the
 * next closing all rest on.
 */
#include "services/caisse/caisse_service.h"

#include "core/data/droits.h"
#include "core/utils/montant.h"
#include "models/lecture_ligne.h"
#include "services/base/aides_donnees.h"

#include <tuple>
#include <utility>

namespace {

using AidesDonnees::journaliser;
using AidesDonnees::proteger;

constexpr const char* source = "CaisseService";

// The till's row with its lock holder's name and whether its lock is in force now, by the
// server's clock. A missing or unnamed holder reads "un autre utilisateur".
// Whether the lock of the till `c` is in force now, by the server's clock.
const QString verrouEnVigueur =
    QStringLiteral("(c.verrouillee_par IS NOT NULL AND c.verrouillee_depuis >= DATE_SUB(NOW(), INTERVAL %1 MINUTE))")
        .arg(CaisseService::dureeVerrouMinutes);

// Built from verrouEnVigueur when the program starts, so it has to stay below it: objects of one
// source file are initialised in the order they are written.
const QString selectionVerrou =
    QStringLiteral("SELECT COALESCE((SELECT u.nom FROM utilisateurs u WHERE u.id = c.verrouillee_par), "
                   "'un autre utilisateur') AS nom, %1 AS verrouillee FROM caisses c WHERE c.id = :id")
        .arg(verrouEnVigueur);

// Turns a row of selectionVerrou into the text shown to the user, or nothing when the till may be
// used.
std::optional<QString> message(const ResultatSql& resultat)
{
    // An id that matches no till counts as not locked here, whereas the clause of siCaisseLibre
    // gives no row for it.
    if (resultat.rows.isEmpty()) return std::nullopt;
    const LectureLigne ligne(resultat.rows.first());
    if (!ligne.drapeau(QStringLiteral("verrouillee"))) return std::nullopt;
    return QStringLiteral("Cette caisse est en cours de clôture par %1, veuillez patienter.")
        .arg(ligne.texte(QStringLiteral("nom"), QStringLiteral("un autre utilisateur")));
}

} // namespace

CaisseService::CaisseService(DatabaseService& db) : db_(db) {}

// Reads the lock state without holding the row, so the answer can be out of date as soon as it is
// returned. It suits a display; a cash write needs the overload that takes the connection.
std::optional<QString> CaisseService::caisseVerrouilleeMessage(std::optional<int> caisseId)
{
    // Without a till there is nothing to lock, so the answer is "free" and the database is not
    // asked.
    if (!caisseId) return std::nullopt;
    return AidesDonnees::lire(source, "caisseVerrouilleeMessage", [&] {
        return message(db_.query(selectionVerrou, {{QStringLiteral("id"), *caisseId}}));
    });
}

// For use inside the transaction of a cash write. The shared lock lasts until that transaction
// ends, and bloquerCaisse's UPDATE of the same row waits for it, so a till found free here cannot
// be locked before the write commits.
std::optional<QString> CaisseService::caisseVerrouilleeMessage(ConnexionSql& connexion,
                                                               std::optional<int> caisseId)
{
    if (!caisseId) return std::nullopt;
    // The row is read whatever its lock state, so that the shared lock always holds it.
    return message(connexion.execute(selectionVerrou + QStringLiteral(" LOCK IN SHARE MODE"),
                                     {{QStringLiteral("id"), *caisseId}}));
}

// Call it before the cash write and on the same connection: the exception then leaves the
// transaction before anything is written, and it carries the text meant for the user.
void CaisseService::exigerCaisseLibre(ConnexionSql& connexion, std::optional<int> caisseId)
{
    if (const auto texte = caisseVerrouilleeMessage(connexion, caisseId))
        throw CaisseVerrouilleeException(*texte);
}

// Tail of a SELECT, to follow the column list of an INSERT ... SELECT, so that the test and the
// write are one statement. A till under lock gives no row and hence no insert, which the caller
// sees as zero affected rows. The caller has to bind :caisse.
QString CaisseService::siCaisseLibre()
{
    // IS NOT TRUE rather than NOT: for a holder without a start time the test is NULL, and NOT
    // NULL would drop the row, while IS NOT TRUE treats the till as free, as bloquerCaisse does.
    return QStringLiteral(" FROM caisses c WHERE c.id = :caisse AND %1 IS NOT TRUE LOCK IN SHARE MODE").arg(verrouEnVigueur);
}

namespace {

// Whole seconds, in the form the server reads as a date and time.
const QString formatMoment = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The mode under which an amount is filed: "cash" and NULL are cash, "mobile_money" is
// mobile money, any other value stands for itself (only especes, mobile and carte count).
QString modeClasse(const ValeurTexte& mode)
{
    // The mode can be absent, so it is tested before it is dereferenced.
    if (!mode || *mode == QStringLiteral("cash")) return QStringLiteral("especes");
    if (*mode == QStringLiteral("mobile_money")) return QStringLiteral("mobile");
    return *mode;
}

// Sums of money split by the three modes that a closing counts, with a row count beside them.
struct ParMode {
    double especes = 0;
    double mobile = 0;
    double carte = 0;
    int nombre = 0; // rows of every mode

    // Adds one group. A mode outside the three raises nombre but no sum: 2 rows worth 70 under an
    // unlisted mode give nombre + 2 and leave the money as it was.
    void ajouter(const ValeurTexte& mode, double montant, int lignes = 0)
    {
        nombre += lignes;
        const QString classe = modeClasse(mode);
        if (classe == QStringLiteral("especes")) especes += montant;
        else if (classe == QStringLiteral("mobile")) mobile += montant;
        else if (classe == QStringLiteral("carte")) carte += montant;
    }
};

// Folds a result grouped by mode into one ParMode; the query has to name its columns "mode" and
// "total". Several groups can fall in the same sum, since SQL keeps NULL, "cash" and "especes"
// apart: 100 under "cash" and 50 under "especes" make 150 in especes. The count is used for the
// versements alone, whose query selects "nombre".
ParMode parMode(const ResultatSql& resultat)
{
    ParMode sommes;
    for (const LigneSql& ligne : resultat.rows) {
        const LectureLigne l(ligne);
        sommes.ajouter(ligne.valeur(QStringLiteral("mode")), l.decimal(QStringLiteral("total")),
                       l.entier(QStringLiteral("nombre")));
    }
    return sommes;
}

// Reads one figure from the first row of an aggregate query; no row counts as 0.
double somme(const ResultatSql& resultat, const QString& colonne = QStringLiteral("total"))
{
    return resultat.rows.isEmpty() ? 0 : LectureLigne(resultat.rows.first()).decimal(colonne);
}

// Columns of a stored closing with its live agent and till names, stored texts after them.
const QString selectionArret = QStringLiteral(
    "SELECT ca.id, ca.periode_debut, ca.periode_fin, ca.created_at, ca.nb_transactions, "
    "COALESCE(ca.sys_especes, 0) AS sys_especes, ca.ventes_tous_moyens, ca.versements_tous_moyens, "
    "COALESCE(ca.avoirs_crees, 0) AS avoirs_crees, "
    "COALESCE(ca.vers_compte_client, 0) AS vers_compte_client, "
    "COALESCE(ca.avoirs_payes_especes, 0) AS avoirs_payes_especes, "
    "COALESCE(ca.retours_produits_especes, 0) AS retours_produits_especes, "
    "COALESCE(ca.depenses_caisse, 0) AS depenses_caisse, COALESCE(ca.cnt_especes, 0) AS cnt_especes, "
    "COALESCE(ca.sys_mobile, 0) AS sys_mobile, COALESCE(ca.cnt_mobile, 0) AS cnt_mobile, "
    "COALESCE(ca.sys_carte, 0) AS sys_carte, COALESCE(ca.cnt_carte, 0) AS cnt_carte, "
    "COALESCE(ca.avoirs_payes_mobile, 0) AS avoirs_payes_mobile, "
    "COALESCE(ca.avoirs_payes_carte, 0) AS avoirs_payes_carte, "
    "COALESCE(ca.notes, '') AS notes, COALESCE(u.nom, ca.agent_texte) AS agent_nom, "
    "COALESCE(c.nom, ca.caisse_texte, '-') AS caisse_nom "
    "FROM caisses_arrets ca LEFT JOIN utilisateurs u ON u.id = ca.cree_par "
    "LEFT JOIN caisses c ON c.id = ca.caisse_id ");

// Builds a stored closing from a row of selectionArret. The keys must match that SELECT's column
// names, so a column added here has to be added there too.
ArretHistorique arretDepuis(const LigneSql& ligne)
{
    const LectureLigne l(ligne);
    // A date that cannot be read falls back to the first day of 2000, so that the closing can
    // still be listed.
    const auto moment = [&](const char* cle) {
        return l.dateHeure(QLatin1String(cle)).value_or(QDate(2000, 1, 1).startOfDay());
    };
    // The two totals over every means of payment are selected without COALESCE, so a closing
    // stored without them stays distinct from one whose total is 0.
    const auto optionnel = [&](const char* cle) { return l.decimalOptionnel(QLatin1String(cle)); };
    const auto montant = [&](const char* cle) { return l.decimal(QLatin1String(cle)); };
    ArretHistorique a;
    a.id = l.entier(QStringLiteral("id"));
    // debutConnu turns the placeholder that fermerCaisseArret stores for an unknown start back
    // into "no start".
    a.periode_debut = CaisseArretData::debutConnu(l.dateHeure(QStringLiteral("periode_debut")));
    a.periode_fin = moment("periode_fin");
    a.created_at = moment("created_at");
    a.nb_transactions = l.entier(QStringLiteral("nb_transactions"));
    a.sys_especes = montant("sys_especes");
    a.ventes_tous_moyens = optionnel("ventes_tous_moyens");
    a.versements_tous_moyens = optionnel("versements_tous_moyens");
    a.avoirs_crees = montant("avoirs_crees");
    a.vers_compte_client = montant("vers_compte_client");
    a.avoirs_payes_especes = montant("avoirs_payes_especes");
    a.depenses_caisse = montant("depenses_caisse");
    a.retours_produits_especes = montant("retours_produits_especes");
    a.cntEspeces = montant("cnt_especes");
    a.sys_mobile = montant("sys_mobile");
    a.cntMobile = montant("cnt_mobile");
    a.sys_carte = montant("sys_carte");
    a.cntCarte = montant("cnt_carte");
    a.avoirs_payes_mobile = montant("avoirs_payes_mobile");
    a.avoirs_payes_carte = montant("avoirs_payes_carte");
    a.notes = l.texte(QStringLiteral("notes"));
    // Can be null, when the closing has neither a live user nor a stored agent text; the till's
    // name cannot, since its SELECT ends on '-'.
    a.agent_nom = l.valeur(QStringLiteral("agent_nom"));
    a.caisse_nom = l.valeur(QStringLiteral("caisse_nom"));
    return a;
}

} // namespace

// Takes the till for one user, or says who has it. A lock still in force is refused whoever asks,
// its own holder included, because the UPDATE does not look at who the holder is. The lock lapses
// after dureeVerrouMinutes, so a till left locked frees itself.
CaisseService::Resultat CaisseService::bloquerCaisse(int caisseId, int utilisateurId)
{
    const ParametresSql params{{QStringLiteral("id"), caisseId}, {QStringLiteral("u"), utilisateurId}};
    try {
        // Both updates belong to one transaction: the first one's row lock keeps cash writes out
        // until the second has set the final time.
        const bool pris = db_.transaction([&](ConnexionSql& c) {
            // Waits for the cash writes that hold the till's row (their lock test), then
            // takes it when it is free, lapsed or marked without a start time.
            const ResultatSql r = c.execute(
                QStringLiteral("UPDATE caisses SET verrouillee_par = :u, verrouillee_depuis = NOW() "
                               "WHERE id = :id AND (verrouillee_par IS NULL OR verrouillee_depuis IS NULL "
                               "OR verrouillee_depuis < DATE_SUB(NOW(), INTERVAL %1 MINUTE))")
                    .arg(dureeVerrouMinutes),
                params);
            // No row matched: the till is held, or the id does not exist. The "<" in the UPDATE is
            // the exact opposite of the ">=" in verrouEnVigueur, so a lock exactly at the limit is
            // still in force for both.
            if (r.affectedRows == 0) return false;
            // The writes waited for have committed: the lock's time, read now, is at or after
            // every stamp they wrote, and the closing is stamped later than it.
            c.execute(QStringLiteral("UPDATE caisses SET verrouillee_depuis = NOW() WHERE id = :id"),
                      {{QStringLiteral("id"), caisseId}});
            return true;
        });
        if (pris) return {true, {}};
    } catch (const std::exception& e) {
        journaliser(source, "bloquerCaisse", messageErreur(e));
        return {false, QStringLiteral("Erreur lors du verrouillage.")};
    }
    // Who holds it, when that can be read: the lock was refused either way.
    std::optional<QString> detenteur;
    // Runs after the transaction has ended, so the lock may have gone meanwhile; the general text
    // then serves, as it does when the read fails.
    try {
        detenteur = caisseVerrouilleeMessage(caisseId);
    } catch (const std::exception&) {
    }
    return {false, detenteur.value_or(QStringLiteral("Impossible de bloquer cette caisse."))};
}

// Releases the till only for the user named as its holder. If the lock lapsed and someone else
// took it, no row matches, their lock stays and the result is false. A lapsed lock that still
// bears this user's name is cleared as well.
bool CaisseService::debloquerCaisse(int caisseId, int utilisateurId)
{
    return proteger(source, "debloquerCaisse", false, [&] {
        return db_
                   .query(QStringLiteral("UPDATE caisses SET verrouillee_par = NULL, verrouillee_depuis = NULL "
                                         "WHERE id = :id AND verrouillee_par = :u"),
                          {{QStringLiteral("id"), caisseId}, {QStringLiteral("u"), utilisateurId}})
                   .affectedRows
               > 0;
    }, AidesDonnees::IssueInconnue::absorber);
}

// Works out the figures of the period still open: finds the last closing, builds the date filters
// from it, sums each table by mode, then fills CaisseArretData. The sums come from separate
// queries, so the till has to be locked first if they are to agree with each other and serve for a
// closing.
std::optional<CaisseArretData> CaisseService::getCaisseArret(int caisseId)
{
    return AidesDonnees::lire(source, "getCaisseArret", [&]() -> std::optional<CaisseArretData> {
        ParametresSql params{{QStringLiteral("cid"), caisseId}};
        // The newest closing of this till is the anchor; its created_at is also the end of the
        // period it closed.
        const ResultatSql ancre = db_.query(
            QStringLiteral("SELECT created_at FROM caisses_arrets WHERE caisse_id = :cid ORDER BY created_at DESC LIMIT 1"),
            params);
        // Kept as the server's own text, so that it goes back into the comparisons below exactly
        // as it was stored.
        const ValeurTexte debut = ancre.rows.isEmpty() ? std::nullopt : ancre.rows.first().valeur(0);

        // From the last closing's time, included; a folio counts by its collection time when
        // it was collected at a desk, else by its creation.
        // A return counts by the time it was recorded, not by the date chosen on its screen,
        // so that a refund dated before the last closing still reaches the next one.
        QString lignes = QStringLiteral("caisse_id = :cid");
        // Copied before the date condition is added, because returns are dated by another column.
        QString lignesRetours = lignes;
        QString folios = QStringLiteral("f.caisse_id = :cid");
        // A till never closed has no lower bound: every row it has counts, and :debut is neither
        // used nor bound.
        if (debut) {
            params.insert(QStringLiteral("debut"), *debut);
            lignes += QStringLiteral(" AND created_at >= :debut");
            lignesRetours += QStringLiteral(" AND enregistre_le >= :debut");
            folios += QStringLiteral(" AND COALESCE(f.date_encaissement, f.created_at) >= :debut");
        }

        // Cancelled folios put nothing on an account: their balance effect was reversed.
        const ResultatSql compteFolios = db_.query(
            QStringLiteral("SELECT COUNT(*) AS nombre, "
                           "COALESCE(SUM(CASE WHEN f.statut = 'annule' THEN 0 ELSE f.vers_compte END), 0) AS total "
                           "FROM folios f WHERE ") + folios,
            params);
        // A payment follows its folio's time, not one of its own, so a sale falls whole into one
        // period. Not const, because refunds of closed sales are taken off below.
        ParMode ventes = parMode(db_.query(
            QStringLiteral("SELECT p.mode_reglement AS mode, COALESCE(SUM(p.montant_paye), 0) AS total "
                           "FROM paiements p JOIN folios f ON f.id = p.folio_id WHERE ")
                + folios + QStringLiteral(" GROUP BY p.mode_reglement"),
            params));
        // Grouped by the same COALESCE that is selected, so rows without a mode join the "especes"
        // group.
        const ParMode versements = parMode(db_.query(
            QStringLiteral("SELECT COALESCE(mode_paiement, 'especes') AS mode, COUNT(*) AS nombre, "
                           "COALESCE(SUM(montant), 0) AS total FROM versements_client WHERE ")
                + lignes + QStringLiteral(" GROUP BY COALESCE(mode_paiement, 'especes')"),
            params));
        // The note of a walk-in overpayment goes with its sale: once the sale is cancelled,
        // the money it held has been given back.
        const double avoirsCrees = somme(db_.query(
            QStringLiteral("SELECT COALESCE(SUM(montant), 0) AS total FROM avoirs WHERE ") + lignes
                + QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM folios f WHERE f.id = avoirs.folio_id "
                                 "AND f.statut = 'annule')"),
            params));
        const ParMode avoirsPayes = parMode(db_.query(
            QStringLiteral("SELECT mode_paiement AS mode, COALESCE(SUM(montant), 0) AS total FROM avoirs_paiements "
                           "WHERE ") + lignes + QStringLiteral(" GROUP BY mode_paiement"),
            params));
        const double depenses = somme(db_.query(
            QStringLiteral("SELECT COALESCE(SUM(montant), 0) AS total FROM depenses WHERE type = 'caisse' AND ")
                + lignes,
            params));
        const double retours = somme(db_.query(
            QStringLiteral("SELECT COALESCE(SUM(montant), 0) AS total FROM retour_produit "
                           "WHERE mode_remboursement = 'especes' AND ") + lignesRetours,
            params));
        // What the cancellation of a sale of a closed period gave back: a cash refund like a
        // return's; by mobile money or card, less taken that way in the period.
        const ParMode annulations = parMode(db_.query(
            QStringLiteral("SELECT mode_paiement AS mode, COALESCE(SUM(montant), 0) AS total "
                           "FROM remboursements_annulation WHERE ") + lignes + QStringLiteral(" GROUP BY mode_paiement"),
            params));
        // With 300 taken by mobile money in the period and 50 given back for a sale of a closed
        // one, 250 remains. The cash part is not taken off here but added to the cash returns
        // further down; doing both would deduct it twice.
        ventes.mobile = (Montant(ventes.mobile) - Montant(annulations.mobile)).valeur();
        ventes.carte = (Montant(ventes.carte) - Montant(annulations.carte)).valeur();

        CaisseArretData d;
        // fermerCaisseArret compares this value with the last closing it finds, to tell whether
        // the figures still fit.
        d.dernierArret = CaisseArretData::lireArret(debut);
        if (debut) {
            d.periodeDebut = CaisseArretData::debutConnu(d.dernierArret);
        } else {
            // A desk never closed: its period starts at the first row that its figures count.
            const ResultatSql premier = db_.query(
                QStringLiteral("SELECT MIN(m) AS premier FROM ("
                               "SELECT MIN(COALESCE(f.date_encaissement, f.created_at)) AS m FROM folios f WHERE %1 "
                               "UNION ALL SELECT MIN(created_at) FROM versements_client WHERE %2 "
                               "UNION ALL SELECT MIN(created_at) FROM avoirs WHERE %2 "
                               "UNION ALL SELECT MIN(created_at) FROM avoirs_paiements WHERE %2 "
                               "UNION ALL SELECT MIN(created_at) FROM depenses WHERE type = 'caisse' AND %2 "
                               "UNION ALL SELECT MIN(enregistre_le) FROM retour_produit "
                               "WHERE mode_remboursement = 'especes' AND %3 "
                               "UNION ALL SELECT MIN(created_at) FROM remboursements_annulation WHERE %2) x")
                    .arg(folios, lignes, lignesRetours),
                params);
            d.periodeDebut = CaisseArretData::debutConnu(
                premier.rows.isEmpty() ? std::nullopt
                                       : LectureLigne(premier.rows.first()).dateHeure(QStringLiteral("premier")));
        }
        // Folios and versements together: 12 folios and 3 versements make 15.
        d.nbTransactions = (compteFolios.rows.isEmpty() ? 0 : LectureLigne(compteFolios.rows.first()).entier(QStringLiteral("nombre")))
                           + versements.nombre;
        // Adds the three counted modes, so money under another mode is in no total. Mobile and
        // card are already less the refunds of closed sales.
        d.totalVentes = ventes.especes + ventes.mobile + ventes.carte;
        d.totalVersements = versements.especes + versements.mobile + versements.carte;
        d.avoirsCrees = avoirsCrees;
        d.versCompteClient = somme(compteFolios);
        d.avoirsPayesEspeces = avoirsPayes.especes;
        d.depensesCaisse = depenses;
        // Cash given back in both ways: 20 for returned goods and 30 for cancelled sales of closed
        // periods make 50.
        d.retoursProduitsEspeces = (Montant(retours) + Montant(annulations.especes)).valeur();
        // What came in by this mode, before the credit notes paid out the same way;
        // fermerCaisseArret subtracts those when it works out the gap.
        d.totalMobile = ventes.mobile + versements.mobile;
        d.totalCarte = ventes.carte + versements.carte;
        d.avoirsPayesMobile = avoirsPayes.mobile;
        d.avoirsPayesCarte = avoirsPayes.carte;
        d.ventesEspeces = ventes.especes;
        d.versementsEspeces = versements.especes;
        return d;
    });
}

// Records what the cancellation of a sale gives back when a closing has already counted that sale.
// The stored closing stays as it is, and getCaisseArret charges the refund to the open period
// instead. Returns true when the sale belonged to a closed period. Each call adds its own rows, so
// it is meant to run once per cancellation, in the transaction that cancels the folio and before
// that folio's payments, vers_compte or avoirs are altered.
bool CaisseService::rembourserVenteCloturee(ConnexionSql& c, int folioId)
{
    const ParametresSql id{{QStringLiteral("id"), folioId}};
    // Out of the open period exactly when the figures since the last closing leave it out.
    const ResultatSql lu = c.execute(
        QStringLiteral("SELECT x.caisse_id, x.vers_compte, x.avoirs, x.ancre IS NOT NULL AS arretee, "
                       "COALESCE(x.moment >= x.ancre, FALSE) AS ouverte "
                       "FROM (SELECT f.caisse_id, f.vers_compte, COALESCE(f.date_encaissement, f.created_at) AS moment, "
                       "(SELECT MAX(a.created_at) FROM caisses_arrets a WHERE a.caisse_id = f.caisse_id) AS ancre, "
                       "(SELECT COALESCE(SUM(av.montant), 0) FROM avoirs av WHERE av.folio_id = f.id) AS avoirs "
                       "FROM folios f WHERE f.id = :id) x"),
        id);
    if (lu.rows.isEmpty()) return false;
    const LectureLigne f(lu.rows.first());
    const std::optional<int> caisseId = f.entierOptionnel(QStringLiteral("caisse_id"));
    // Nothing to record for a sale without a till, for a till never closed, or for a sale still in
    // the open period, whose figures are read afresh from the folio itself.
    if (!caisseId || !f.drapeau(QStringLiteral("arretee")) || f.drapeau(QStringLiteral("ouverte"))) return false;

    // Payments of the folio by mode; one made under a mode outside the three is left out, as it is
    // from the closings.
    ParMode rendu = parMode(c.execute(QStringLiteral("SELECT mode_reglement AS mode, COALESCE(SUM(montant_paye), 0) "
                                                     "AS total FROM paiements WHERE folio_id = :id "
                                                     "GROUP BY mode_reglement"),
                                      id));
    // As the closings count them: put on the account and kept as a credit note, in cash.
    rendu.especes = (Montant(rendu.especes) + Montant(f.decimal(QStringLiteral("vers_compte")))
                     + Montant(f.decimal(QStringLiteral("avoirs"))))
                        .valeur();
    for (const auto& [mode, montant] : {std::pair(QStringLiteral("especes"), rendu.especes),
                                        std::pair(QStringLiteral("mobile"), rendu.mobile),
                                        std::pair(QStringLiteral("carte"), rendu.carte)}) {
        // A mode that took nothing gets no row.
        if (montant == 0) continue;
        // The row goes to the till that made the sale. It names no created_at, though
        // getCaisseArret dates it by that column, so the table has to fill it in.
        c.execute(QStringLiteral("INSERT INTO remboursements_annulation (folio_id, caisse_id, mode_paiement, montant) "
                                 "VALUES (:id, :caisse, :mode, :montant)"),
                  {{QStringLiteral("id"), folioId},
                   {QStringLiteral("caisse"), *caisseId},
                   {QStringLiteral("mode"), mode},
                   {QStringLiteral("montant"), montant}});
    }
    return true;
}

// Stores a closing from figures read earlier and the amounts counted by hand. In one transaction
// it locks the till's row, checks that the user still holds the till and that no other closing
// came in between, picks a time, then inserts. Any failure undoes the whole and comes back as a
// message. The till's lock is not released here: debloquerCaisse does that, or the lock lapses.
CaisseService::ResultatArret CaisseService::fermerCaisseArret(const CaisseArretData& d, double cntCarte,
                                                              double cntEspeces, double cntMobile,
                                                              const QString& notes, int utilisateurId,
                                                              int caisseId, const QString& agentTexte,
                                                              const QString& caisseTexte)
{
    ResultatArret resultat;
    // Counted less expected, so a shortage is negative: 495 counted for 500 expected gives -5.
    const double ecartEspeces = cntEspeces - d.netEspeces();
    // Credit notes paid by this mode lower what is expected: 300 taken, 40 paid out and 255
    // counted give 255 - 260 = -5.
    const double ecartMobile = cntMobile - (d.totalMobile - d.avoirsPayesMobile);
    const double ecartCarte = cntCarte - (d.totalCarte - d.avoirsPayesCarte);
    // The gaps are checked along with the counts, because they also depend on the figures in d and
    // can be out of range when the counts are not. Refused before the transaction opens, so no row
    // is locked for nothing.
    if (const auto refus = AidesDonnees::refusMontants(
            {{QStringLiteral("espèces comptées"), cntEspeces},
             {QStringLiteral("mobile compté"), cntMobile},
             {QStringLiteral("carte comptée"), cntCarte},
             {QStringLiteral("écart espèces"), ecartEspeces},
             {QStringLiteral("écart mobile"), ecartMobile},
             {QStringLiteral("écart carte"), ecartCarte}})) {
        journaliser(source, "fermerCaisseArret", *refus);
        resultat.message = *refus;
        return resultat;
    }
    // A start unknown (a desk that never moved) is stored as the placeholder that reads back
    // as none (CaisseArretData::debutConnu).
    const std::optional<QDateTime> debutConnu = CaisseArretData::debutConnu(d.periodeDebut);
    const QString debut = debutConnu ? debutConnu->toString(formatMoment) : QStringLiteral("2000-01-01 00:00:00");
    const ParametresSql caisse{{QStringLiteral("id"), caisseId}};
    try {
        // Both values are assigned only once the transaction has returned.
        std::tie(resultat.id, resultat.moment) = db_.transaction([&](ConnexionSql& c) {
            // The till's row first: cash writes and other closings of this till wait here.
            const ResultatSql verrou = c.execute(
                QStringLiteral("SELECT (verrouillee_par = :u AND verrouillee_depuis >= "
                               "DATE_SUB(NOW(), INTERVAL %1 MINUTE)) AS tenu FROM caisses WHERE id = :id FOR UPDATE")
                    .arg(dureeVerrouMinutes),
                {{QStringLiteral("id"), caisseId}, {QStringLiteral("u"), utilisateurId}});
            // The lock must belong to this user and still be in force. Once it has lapsed, cash
            // writes may have gone through again since the figures were read, and the closing
            // would leave them out. The exception rolls the transaction back.
            if (verrou.rows.isEmpty() || !LectureLigne(verrou.rows.first()).drapeau(QStringLiteral("tenu")))
                throw Erreur(messageVerrouExpire());

            // The figures must cover the period that starts at the last closing.
            const ResultatSql ancre = c.execute(
                QStringLiteral("SELECT created_at FROM caisses_arrets WHERE caisse_id = :id "
                               "ORDER BY created_at DESC LIMIT 1"),
                caisse);
            // Figures read after a closing at 12:00 are refused if another was made at 15:00: part
            // of them would be counted twice. Two absent values are equal, which lets the first
            // closing of a till through. Both sides go through lireArret, so the same time
            // compares equal.
            if (CaisseArretData::lireArret(ancre.rows.isEmpty() ? std::nullopt : ancre.rows.first().valeur(0))
                != d.dernierArret)
                throw Erreur(messageChiffresPerimes());

            // The server's time, read once, later than the lock's time (every write the
            // figures count is stamped at or before it) and than the last closing, so that
            // nothing counted here falls in the next period. Waits out the second if needed.
            QString maintenant;
            // Up to 30 tries 50 ms apart, about a second and a half, enough for a clock in whole
            // seconds to move on. With the lock at 18:00:04, a NOW() of 18:00:04 is refused and
            // 18:00:05 accepted.
            for (int essai = 0; essai < 30 && maintenant.isEmpty(); ++essai) {
                // Each try is a new statement, without which NOW() would not advance. GREATEST
                // gives NULL if one argument is NULL, hence the COALESCE for a till that has no
                // closing yet.
                const ResultatSql r = c.execute(
                    QStringLiteral("SELECT NOW() AS maintenant, NOW() > GREATEST(verrouillee_depuis, "
                                   "COALESCE((SELECT MAX(created_at) FROM caisses_arrets WHERE caisse_id = :id), "
                                   "verrouillee_depuis)) AS apres FROM caisses WHERE id = :id"),
                    caisse);
                // The row is there: it was found and locked at the start of this transaction.
                const LectureLigne l(r.rows.first());
                if (l.drapeau(QStringLiteral("apres"))) maintenant = l.texte(QStringLiteral("maintenant"));
                else c.execute(QStringLiteral("DO SLEEP(0.05)"));
            }
            // Reached when the server's clock stays behind the lock or the last closing, for
            // example after being set back. Dating the closing anyway would let rows counted here
            // be counted again in the next period.
            if (maintenant.isEmpty()) throw Erreur(QStringLiteral("L'horloge du serveur ne permet pas de dater l'arrêt."));

            // :fin fills both periode_fin and created_at, so the next period starts exactly where
            // this one ends. The agent's and the till's names are stored as text beside their ids,
            // and the history falls back on them when the live rows are gone.
            const ResultatSql insertion = c.execute(
                QStringLiteral(
                    "INSERT INTO caisses_arrets (periode_debut, periode_fin, nb_transactions, sys_especes, "
                    "avoirs_crees, vers_compte_client, avoirs_payes_especes, retours_produits_especes, "
                    "depenses_caisse, cnt_especes, ecart_especes, sys_mobile, cnt_mobile, ecart_mobile, "
                    "avoirs_payes_mobile, sys_carte, cnt_carte, ecart_carte, avoirs_payes_carte, notes, cree_par, "
                    "caisse_id, agent_texte, caisse_texte, created_at, ventes_tous_moyens, versements_tous_moyens) "
                    "VALUES (:debut, :fin, :nb, :sys_especes, "
                    ":avoirs_crees, :vers_compte, :payes_especes, :retours, :depenses, :cnt_especes, "
                    ":ecart_especes, :sys_mobile, :cnt_mobile, :ecart_mobile, :payes_mobile, :sys_carte, "
                    ":cnt_carte, :ecart_carte, :payes_carte, :notes, :user, :caisse, :agent, :caisse_texte, :fin, "
                    ":ventes, :versements)"),
                {{QStringLiteral("debut"), debut},
                 {QStringLiteral("fin"), maintenant},
                 {QStringLiteral("nb"), d.nbTransactions},
                 {QStringLiteral("sys_especes"), d.especesSysteme()},
                 {QStringLiteral("avoirs_crees"), d.avoirsCrees},
                 {QStringLiteral("vers_compte"), d.versCompteClient},
                 {QStringLiteral("payes_especes"), d.avoirsPayesEspeces},
                 {QStringLiteral("retours"), d.retoursProduitsEspeces},
                 {QStringLiteral("depenses"), d.depensesCaisse},
                 {QStringLiteral("cnt_especes"), cntEspeces},
                 {QStringLiteral("ecart_especes"), ecartEspeces},
                 {QStringLiteral("sys_mobile"), d.totalMobile},
                 {QStringLiteral("cnt_mobile"), cntMobile},
                 {QStringLiteral("ecart_mobile"), ecartMobile},
                 {QStringLiteral("payes_mobile"), d.avoirsPayesMobile},
                 {QStringLiteral("sys_carte"), d.totalCarte},
                 {QStringLiteral("cnt_carte"), cntCarte},
                 {QStringLiteral("ecart_carte"), ecartCarte},
                 {QStringLiteral("payes_carte"), d.avoirsPayesCarte},
                 {QStringLiteral("notes"), notes.trimmed()},
                 {QStringLiteral("user"), utilisateurId},
                 {QStringLiteral("caisse"), caisseId},
                 {QStringLiteral("agent"), agentTexte},
                 {QStringLiteral("caisse_texte"), caisseTexte},
                 {QStringLiteral("ventes"), d.totalVentes},
                 {QStringLiteral("versements"), d.totalVersements}});
            const int id = int(insertion.lastInsertID);
            // Thrown inside the transaction, so that no closing is reported without an id.
            if (id == 0) throw Erreur(QStringLiteral("Arrêt de caisse non créé"));
            return std::pair(id, LectureLigne::lireDateHeure(maintenant).value_or(QDateTime()));
        });
        resultat.success = true;
    } catch (const std::exception& e) {
        journaliser(source, "fermerCaisseArret", messageErreur(e));
        resultat.message = messageErreur(e);
        // A failed closing must not carry an id or a time, whatever was set before.
        resultat.id = 0;
        resultat.moment = {};
    }
    return resultat;
}

// Lists closings by the day they were made, newest first, optionally for one agent or one till. An
// empty agent or an absent caisseId means no filter.
CaisseService::Historique CaisseService::getHistorique(const QString& agent, std::optional<int> caisseId,
                                                       const QDate& premierJour, const QDate& dernierJour)
{
    Historique historique;
    ParametresSql params{{QStringLiteral("debut"), premierJour.toString(QStringLiteral("yyyy-MM-dd"))},
                         {QStringLiteral("fin"), dernierJour.toString(QStringLiteral("yyyy-MM-dd"))}};
    // The upper bound is the day after the last day, excluded, so closings made at any hour of the
    // last day are in the list.
    QString conditions = QStringLiteral("WHERE ca.created_at >= :debut AND ca.created_at < DATE_ADD(:fin, INTERVAL 1 DAY)");
    if (!agent.isEmpty()) {
        // Matches any part of the name. Both the live name and the stored text are searched, so an
        // agent renamed since can be found under either name.
        params.insert(QStringLiteral("agent"), QLatin1Char('%') + agent + QLatin1Char('%'));
        conditions += QStringLiteral(" AND (u.nom LIKE :agent OR ca.agent_texte LIKE :agent)");
    }
    if (caisseId) {
        params.insert(QStringLiteral("caisse"), *caisseId);
        conditions += QStringLiteral(" AND ca.caisse_id = :caisse");
    }
    // The lambda fills historique by reference and returns nothing.
    AidesDonnees::lire(source, "getHistorique", [&] {
        // The id settles the order of closings made in the same second, so the cut at the limit
        // falls in the same place each time.
        const ResultatSql r = db_.query(selectionArret + conditions
                                            + QStringLiteral(" ORDER BY ca.created_at DESC, ca.id DESC LIMIT %1")
                                                  .arg(limiteHistorique),
                                        params);
        for (const LigneSql& ligne : r.rows) historique.arrets.append(arretDepuis(ligne));
        // True as well when exactly limiteHistorique closings match: it says the list is full, not
        // that more exist.
        historique.limiteAtteinte = historique.arrets.size() >= limiteHistorique;
    });
    return historique;
}

// Reads one closing with the same columns as the history; an unknown id gives no value, not an
// error.
std::optional<ArretHistorique> CaisseService::getArretHistoriqueParId(int id)
{
    return AidesDonnees::lire(source, "getArretHistoriqueParId", [&]() -> std::optional<ArretHistorique> {
        const ResultatSql r =
            db_.query(selectionArret + QStringLiteral("WHERE ca.id = :id LIMIT 1"), {{QStringLiteral("id"), id}});
        if (r.rows.isEmpty()) return std::nullopt;
        return arretDepuis(r.rows.first());
    });
}

// Corrects the counts, gaps and notes of a stored closing, for a super administrator only. The
// gaps are stored as the caller gives them, so they have to be worked out from the new counts
// beforehand.
CaisseService::Resultat CaisseService::modifierArretCaisse(const SessionAuth& session, int id, const QString& notes,
                                                           double cntCarte, double cntEspeces, double cntMobile,
                                                           double ecartCarte, double ecartEspeces, double ecartMobile)
{
    // One rule applied twice: to the session, then to the account's row. A session without a user
    // or a role fails it.
    const auto support = [](const SessionAuth& s) {
        return s.userId && Droits::estSuperAdmin(s.role.value_or(QString()));
    };
    // Turns away a session without the role before the database is touched; the check inside the
    // transaction is the one that decides.
    if (!support(session)) return {false, messageCorrectionRefusee()};
    if (const auto refus = AidesDonnees::refusMontants({{QStringLiteral("espèces comptées"), cntEspeces},
                                                         {QStringLiteral("mobile compté"), cntMobile},
                                                         {QStringLiteral("carte comptée"), cntCarte},
                                                         {QStringLiteral("écart espèces"), ecartEspeces},
                                                         {QStringLiteral("écart mobile"), ecartMobile},
                                                         {QStringLiteral("écart carte"), ecartCarte}}))
        return {false, *refus};
    try {
        return db_.transaction([&](ConnexionSql& c) -> Resultat {
            // The role on the acting account's row as it stands now, before the write.
            const std::optional<SessionAuth> compte = AidesDonnees::acteurEnBase(c, session);
            // The role may have been withdrawn since login, in which case the session still shows
            // it and the row does not. Nothing has been written at this point.
            if (!compte || !support(*compte)) return {false, messageCorrectionRefusee()};
            // The system figures, the period and created_at are left alone, so a correction does
            // not move the anchor of the next period.
            const ResultatSql r = c.execute(
                QStringLiteral("UPDATE caisses_arrets SET cnt_especes = :cnt_especes, ecart_especes = :ecart_especes, "
                               "cnt_mobile = :cnt_mobile, ecart_mobile = :ecart_mobile, cnt_carte = :cnt_carte, "
                               "ecart_carte = :ecart_carte, notes = :notes WHERE id = :id"),
                {{QStringLiteral("cnt_especes"), cntEspeces},
                 {QStringLiteral("ecart_especes"), ecartEspeces},
                 {QStringLiteral("cnt_mobile"), cntMobile},
                 {QStringLiteral("ecart_mobile"), ecartMobile},
                 {QStringLiteral("cnt_carte"), cntCarte},
                 {QStringLiteral("ecart_carte"), ecartCarte},
                 {QStringLiteral("notes"), notes},
                 {QStringLiteral("id"), id}});
            // No row was changed, which is what an id without a closing gives.
            if (r.affectedRows == 0) return {false, QStringLiteral("Cet arrêt de caisse n'existe plus.")};
            return {true, {}};
        });
    } catch (const std::exception& e) {
        journaliser(source, "modifierArretCaisse", messageErreur(e));
        return {false, messageErreur(e)};
    }
}
