/*
 * Lists past sales with their totals, shows the lines and payments of one sale, rebuilds its
 * receipt for reprinting, and cancels a sale. The reads share the SQL fragments and row readers of
 * the first unnamed namespace, so the list, its summary and the receipt join clients and name them
 * in the same way. Change, surplus put aside and amount still due are not read as such but derived
 * from the stored amounts by one function. Cancelling is the only operation that writes: it runs
 * in a single transaction that locks the till, then the folio, its lines and its credit notes,
 * makes its checks, and only then undoes stock, balance and payments.
 */
#include "services/vente/historique_vente_service.h"

#include "core/utils/horloge.h"
#include "core/utils/montant.h"
#include "models/lecture_ligne.h"
#include "services/base/aides_donnees.h"
#include "services/caisse/caisse_service.h"
#include "services/vente/ecriture_folio.h"
#include "services/clients/ecriture_solde.h"

#include <QHash>

#include <algorithm>

namespace {

constexpr const char* source = "HistoriqueVenteService";

// Left joins keep sales tied to no client. The aliases f, c and ca are relied on by the name and
// phone expressions and by clauseWhere, and the trailing space lets a further clause be appended
// directly.
const QString jointures = QStringLiteral("FROM folios f LEFT JOIN clients c ON c.id = f.client_id "
                                         "LEFT JOIN clients_affinite ca ON ca.id = f.client_affinite_id ");
// The first name found wins: the client's current one, then the affinity client's, then the one
// kept on the folio, which still names the buyer when neither join finds a row.
const QString nomClient =
    QStringLiteral("COALESCE(c.nom, ca.nom, f.client_nom_cache, 'Client de passage')");
// Same order of preference as the name, ending with an empty phone.
const QString telClient = QStringLiteral("COALESCE(c.telephone, ca.telephone, f.client_tel_cache, '')");
// The credit note made with the sale, the first when there are several.
const QString avoirDeVente =
    QStringLiteral("(SELECT a.montant FROM avoirs a WHERE a.folio_id = f.id ORDER BY a.id LIMIT 1) AS avoir");

// The shared filter of the list and of its summary.
QString clauseWhere(const QString& recherche, const QDate& debut, const QDate& fin, const QString& mode,
                    const QString& statut, ParametresSql& p)
{
    // Both bounds are included, hence the explicit first and last second of the days below. The
    // returned text and the values put into p belong together: the query must be run with that
    // same p.
    QString where = QStringLiteral("WHERE f.created_at BETWEEN :debut AND :fin");
    p.insert(QStringLiteral("debut"), debut.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"));
    p.insert(QStringLiteral("fin"), fin.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59"));
    if (mode == QStringLiteral("cash")) {
        // Cash sales are stored "especes"; older ones "cash".
        where += QStringLiteral(" AND f.mode_paiement IN ('cash', 'especes')");
    } else if (mode != QStringLiteral("tous")) {
        where += QStringLiteral(" AND f.mode_paiement = :mode");
        // Values that come from the caller are bound, never joined into the text. "tous" adds
        // neither condition nor parameter.
        p.insert(QStringLiteral("mode"), mode);
    }
    if (statut != QStringLiteral("tous")) {
        where += QStringLiteral(" AND f.statut = :statut");
        p.insert(QStringLiteral("statut"), statut);
    }
    const QString texte = recherche.trimmed();
    // Sales without a linked client are compared under the name 'Client de passage', so a search
    // for "passage" finds them. The parentheses keep the OR from escaping the period, mode and
    // status conditions.
    if (!texte.isEmpty()) {
        where += QStringLiteral(" AND (COALESCE(c.nom, ca.nom, 'Client de passage') LIKE :motif "
                                "OR COALESCE(c.telephone, ca.telephone, '') LIKE :motif)");
        p.insert(QStringLiteral("motif"), QStringLiteral("%") + texte + QStringLiteral("%"));
    }
    return where;
}

// Gives rows without a usable date the current time, so the list and the receipt always have one
// to show.
QDateTime dateOuMaintenant(const LectureLigne& l, const QString& cle)
{
    return l.dateHeure(cle).value_or(Horloge::maintenant());
}

PaiementDetail lirePaiements(DatabaseService& db, int folioId)
{
    const ResultatSql r = db.query(QStringLiteral("SELECT mode_reglement, COALESCE(SUM(montant_paye), 0) AS somme "
                                                  "FROM paiements WHERE folio_id = :id GROUP BY mode_reglement"),
                                   {{QStringLiteral("id"), folioId}});
    PaiementDetail d;
    // Several groups can fall into the cash part, hence the additions: 3000 under "especes", 1000
    // under "cash" and 2000 under "mobile" give 4000 cash and 2000 mobile. Any mode other than
    // "mobile" and "carte" counts as cash, so no payment is left out of the three parts.
    for (const LigneSql& ligne : r.rows) {
        const LectureLigne l(ligne);
        const QString mode = l.texte(QStringLiteral("mode_reglement"));
        const double somme = l.decimal(QStringLiteral("somme"));
        if (mode == QStringLiteral("mobile")) d.mobile += somme;
        else if (mode == QStringLiteral("carte")) d.carte += somme;
        else d.especes += somme;
    }
    return d;
}

// The name comes from the current price list first, so a renamed product appears under its new
// name, while quantity, price and amount are those stored with the sale. A line whose product is
// gone falls back on its own description, with 0 per pack. The line id keeps the order of entry.
const QString selectionLignes =
    QStringLiteral("SELECT COALESCE(t.nom, fl.description, '') AS nom, fl.quantite, fl.prix_unitaire, fl.montant, "
                   "fl.vente_en_lot, COALESCE(t.qte_par_colis, 0) AS qte_par_colis "
                   "FROM folio_lignes fl LEFT JOIN tarifs t ON t.id = fl.boisson_id "
                   "WHERE fl.folio_id = :id ORDER BY fl.id");

LigneDetail lireDetail(const LigneSql& ligne)
{
    const LectureLigne l(ligne);
    LigneDetail d;
    d.description = l.texte(QStringLiteral("nom"));
    // A line stored without a quantity counts as one unit, not zero.
    d.quantite = l.decimalOptionnel(QStringLiteral("quantite")).value_or(1);
    d.prixUnitaire = l.decimal(QStringLiteral("prix_unitaire"));
    d.montant = l.decimal(QStringLiteral("montant"));
    d.venteEnLot = l.drapeau(QStringLiteral("vente_en_lot"));
    d.qteParColis = l.decimal(QStringLiteral("qte_par_colis"));
    return d;
}

} // namespace

// Works out the three money figures of a sale from its stored amounts, for both the list and the
// receipt. The values returned are, in order, what was put aside, what was given back and what
// remains due.
MonnaieVente MonnaieVente::du(const QString& mode, double total, double recu, double soldeUtilise,
                              double versCompte, double avoir, bool passage)
{
    // A credit sale gives no change back and ignores the credit note. For other walk-in sales, an
    // amount stored in versCompte takes precedence and the note only fills in when there is none:
    // versCompte 0 with a note of 500 gives 500 put aside.
    const bool credit = mode == QStringLiteral("credit");
    // A walk-in client's surplus put aside is not on the folio but in the credit note made
    // with it: put aside, not given back.
    const double misDeCote = passage && !credit && versCompte <= 0 ? avoir : versCompte;
    // What was received beyond what was still due once the account credit was used, and
    // what was not received of it.
    const double netDu = EcritureFolio::netDu(total, soldeUtilise);
    // The amount still due never goes below zero: with 9500 net due, 6000 received leaves 3500,
    // and 10000 received leaves 0, the surplus being dealt with by the first two values.
    return {misDeCote, credit ? 0 : EcritureFolio::rendu(recu, netDu, misDeCote),
            std::max(Montant(netDu) - Montant(recu), Montant()).valeur()};
}

// A sale is a walk-in one only when it names neither kind of client. recuStocke applies the same
// test, so the list and the reprinted receipt agree.
MonnaieVente LigneHistorique::monnaie() const
{
    return MonnaieVente::du(modePaiement, total, montantRecu, soldeUtilise, versCompte, avoir,
                            !clientId && !clientAffiniteId);
}

double LigneHistorique::remisePct() const
{
    // The stored total is already net of the discount, so the base is rebuilt first: 9000 paid
    // after 1000 off gives 1000 / 10000, that is 10 %. The test avoids dividing by zero on a sale
    // worth nothing.
    const double avant = total + remise;
    return avant > 0 ? remise / avant * 100 : 0;
}

HistoriqueVenteService::HistoriqueVenteService(DatabaseService& db) : db_(db) {}

// Goes with a successful result in annulerVente: finding the sale already cancelled is not a
// failure.
QString HistoriqueVenteService::messageDejaAnnulee() { return QStringLiteral("Cette vente est déjà annulée."); }

// Given when any credit note of the sale has a payment against it, however small.
QString HistoriqueVenteService::messageAvoirRembourse()
{
    return QStringLiteral("L'avoir de trop perçu de cette vente a déjà été remboursé, en tout ou en partie : la "
                          "vente ne peut pas être annulée.");
}

// Stored as the closing reason of the sale's credit notes, so that each one tells which sale
// closed it: folio 12 gives "Vente N°12 annulée".
QString HistoriqueVenteService::motifAvoirClos(int folioId)
{
    return QStringLiteral("Vente N°%1 annulée").arg(folioId);
}

// Given when the folio is not marked delivered as a whole but at least one of its lines has a
// delivered quantity.
QString HistoriqueVenteService::messagePartiellementLivree()
{
    return QStringLiteral("Cette vente a été partiellement livrée : elle ne peut pas être annulée directement, car "
                          "cela effacerait aussi la dette des produits déjà remis au client. Utilisez \"Retour "
                          "produit\" pour la part déjà livrée.");
}

QList<LigneHistorique> HistoriqueVenteService::getVentes(const QString& recherche, const QDate& debut,
                                                         const QDate& fin, const QString& mode, int taillePage,
                                                         const QString& statut, int page)
{
    return AidesDonnees::lire(source, "getVentes", [&]() -> QList<LigneHistorique> {
        ParametresSql p;
        // The three fragments are inserted by one arg call, which replaces all the markers in a
        // single pass and does not look for markers inside the inserted text. clauseWhere fills p
        // while the text is being built, so the query can only be run afterwards. The folio id in
        // the ordering separates sales made at the same instant, without which a sale could show
        // up on two pages or on none.
        QString sql = QStringLiteral("SELECT f.id, f.created_at, %1 AS client_nom, %2 AS client_tel, "
                                     "f.montant_total, f.montant_paye, f.mode_paiement, f.statut, f.client_id, "
                                     "f.client_affinite_id, f.vers_compte, f.remise, f.solde_utilise, %3 ")
                          .arg(nomClient, telClient, avoirDeVente)
                      + jointures + clauseWhere(recherche, debut, fin, mode, statut, p)
                      + QStringLiteral(" ORDER BY f.created_at DESC, f.id DESC");
        // A page size below 1 asks for every sale, and the page number is then ignored.
        if (taillePage >= 1) {
            // Pages count from 1, and a page of 0 or less reads as the first: page 3 with 50 per
            // page skips 100 rows. The 64-bit type is needed before the subtraction and for the
            // product below, which would overflow an int with large page numbers.
            const qint64 saut = std::clamp<qint64>(qint64(page) - 1, 0, 2147483648LL);
            sql += QStringLiteral(" LIMIT :taille OFFSET :saut");
            p.insert(QStringLiteral("taille"), taillePage);
            p.insert(QStringLiteral("saut"), saut * taillePage);
        }
        QList<LigneHistorique> ventes;
        for (const LigneSql& ligne : db_.query(sql, p).rows) {
            const LectureLigne l(ligne);
            LigneHistorique h;
            h.folioId = l.identifiant(QStringLiteral("id"), QStringLiteral("le folio"));
            h.createdAt = dateOuMaintenant(l, QStringLiteral("created_at"));
            // Taken from the date just read rather than from the row, so the two agree even when
            // the date fell back to now.
            h.heure = h.createdAt.toString(QStringLiteral("HH:mm"));
            h.clientNom = l.texte(QStringLiteral("client_nom"));
            h.clientTel = l.texte(QStringLiteral("client_tel"));
            h.total = l.decimal(QStringLiteral("montant_total"));
            h.montantRecu = l.decimal(QStringLiteral("montant_paye"));
            h.modePaiement = l.texte(QStringLiteral("mode_paiement"));
            h.statut = l.texte(QStringLiteral("statut"));
            h.clientId = l.entierOptionnel(QStringLiteral("client_id"));
            h.clientAffiniteId = l.entierOptionnel(QStringLiteral("client_affinite_id"));
            h.versCompte = l.decimal(QStringLiteral("vers_compte"));
            h.remise = l.decimal(QStringLiteral("remise"));
            h.soldeUtilise = l.decimal(QStringLiteral("solde_utilise"));
            h.avoir = l.decimal(QStringLiteral("avoir"));
            ventes.append(h);
        }
        return ventes;
    });
}

ResumeVentes HistoriqueVenteService::getVentesResume(const QString& recherche, const QDate& debut, const QDate& fin,
                                                     const QString& mode, const QString& statut)
{
    // Uses the same filter as getVentes but no paging, so the figures cover all the matching sales
    // and not just the page on screen. With the status "tous", cancelled sales are counted and
    // summed too. The joins are needed even though no client column is selected, because the
    // search condition refers to them.
    return AidesDonnees::lire(source, "getVentesResume", [&]() -> ResumeVentes {
        ParametresSql p;
        const QString sql = QStringLiteral("SELECT COUNT(*) AS total, COALESCE(SUM(f.montant_total), 0) AS montant ")
                            + jointures + clauseWhere(recherche, debut, fin, mode, statut, p);
        const ResultatSql r = db_.query(sql, p);
        if (r.rows.isEmpty()) return {};
        const LectureLigne l(r.rows.first());
        // The amount comes first and the number of sales second, the reverse of the order in the
        // SELECT.
        return {l.decimal(QStringLiteral("montant")), l.entier(QStringLiteral("total"))};
    });
}

QList<LigneDetail> HistoriqueVenteService::getDetail(int folioId)
{
    // An unknown folio gives an empty list, just as a folio without lines does.
    return AidesDonnees::lire(source, "getDetail", [&]() {
        QList<LigneDetail> lignes;
        for (const LigneSql& ligne : db_.query(selectionLignes, {{QStringLiteral("id"), folioId}}).rows)
            lignes.append(lireDetail(ligne));
        return lignes;
    });
}

PaiementDetail HistoriqueVenteService::getPaiementDetail(int folioId)
{
    // Reads the payments as they stand now: once a cancellation has deleted them, nothing is left
    // to add up here.
    return AidesDonnees::lire(source, "getPaiementDetail", [&]() {
        return lirePaiements(db_, folioId);
    });
}

namespace {

// The receipt of folio `folioId` as stored; none when the folio does not exist.
std::optional<RecuVenteData> recuStocke(DatabaseService& db, int folioId, const ConfigCave& config,
                                        const QString& caissierSecours)
{
    // NULLIF turns empty name parts into NULL, which CONCAT_WS skips, so a cashier with only one
    // name gets no stray space, and a folio without a known author gives an empty text. The user
    // join is added after the shared ones, and left too, so that a missing user does not lose the
    // receipt.
    const ResultatSql r = db.query(
        QStringLiteral("SELECT f.created_at, f.montant_total, f.remise, f.montant_paye, f.vers_compte, "
                       "f.solde_utilise, f.mode_paiement, f.client_id, f.client_affinite_id, "
                       "%1 AS client_nom, %2 AS client_tel, "
                       "CONCAT_WS(' ', NULLIF(u.prenom, ''), NULLIF(u.nom, '')) AS caissier, %3 ")
                .arg(nomClient, telClient, avoirDeVente)
            + jointures + QStringLiteral("LEFT JOIN utilisateurs u ON u.id = f.cree_par WHERE f.id = :id"),
        {{QStringLiteral("id"), folioId}});
    // Leaves before the lines and payments are read, so no receipt is built for an unknown folio.
    if (r.rows.isEmpty()) return std::nullopt;
    const LectureLigne f(r.rows.first());

    QList<LigneVente> lignes;
    for (const LigneSql& ligne : db.query(selectionLignes, {{QStringLiteral("id"), folioId}}).rows) {
        const LigneDetail d = lireDetail(ligne);
        LigneVente lv;
        // The product is filled from the stored line for printing only. Its id of 0 ties it to no
        // catalogue entry, so it must not be used to look up or move stock.
        lv.produit.id = 0;
        lv.produit.nom = d.description;
        lv.produit.unite = QStringLiteral("unité");
        lv.produit.categorie.clear();
        lv.produit.qte_par_colis = d.qteParColis;
        lv.quantite = d.quantite;
        lv.prixUnitaire = d.prixUnitaire;
        lv.venteEnLot = d.venteEnLot;
        lv.retenirMontantStocke(d.montant);
        lignes.append(lv);
    }

    // A folio without a mode is treated as a cash sale, which lets change be worked out for it.
    const QString mode = f.texte(QStringLiteral("mode_paiement"), QStringLiteral("cash"));
    const double total = f.decimal(QStringLiteral("montant_total"));
    const double paye = f.decimal(QStringLiteral("montant_paye"));
    const bool passage = !f.entierOptionnel(QStringLiteral("client_id"))
                         && !f.entierOptionnel(QStringLiteral("client_affinite_id"));
    const double soldeUtilise = f.decimal(QStringLiteral("solde_utilise"));
    const MonnaieVente monnaie = MonnaieVente::du(mode, total, paye, soldeUtilise,
                                                  f.decimal(QStringLiteral("vers_compte")),
                                                  f.decimal(QStringLiteral("avoir")), passage);
    // The means of payment are printed on the receipt: one that cannot be read fails it.
    const PaiementDetail parts = lirePaiements(db, folioId);
    const QString caissier = f.texte(QStringLiteral("caissier"));
    // The cashier recorded on the folio is preferred, and the fallback supplied by the caller is
    // used only when that name is empty.
    return RecuVenteData(folioId, f.texte(QStringLiteral("client_nom"), QStringLiteral("Client de passage")),
                         f.texte(QStringLiteral("client_tel")), dateOuMaintenant(f, QStringLiteral("created_at")),
                         lignes, mode, total, f.decimal(QStringLiteral("remise")), paye, monnaie.rendu,
                         monnaie.misDeCote, soldeUtilise,
                         passage, parts.especes, parts.mobile, parts.carte, config,
                         caissier.isEmpty() ? caissierSecours : caissier);
}

} // namespace

std::optional<RecuVenteData> HistoriqueVenteService::getRecuPourReimpression(int folioId, const ConfigCave& config,
                                                                             const QString& caissierSecours)
{
    // No receipt means that the folio does not exist; a failed read throws instead, so the caller
    // can tell the two apart.
    return AidesDonnees::lire(source, "getRecuPourReimpression", [&]() {
        return recuStocke(db_, folioId, config, caissierSecours);
    });
}

ResultatAnnulation HistoriqueVenteService::annulerVente(int folioId)
{
    // The first value reports success and the last one that there was nothing left to do. It is
    // returned from both status checks below, before and after the folio is locked.
    const ResultatAnnulation dejaAnnulee{true, messageDejaAnnulee(), {}, true};
    try {
        // The refusals returned as values all come before the first UPDATE, so they have nothing
        // to undo. Past that point a failure leaves as an exception, which is what takes the
        // transaction down as a whole; a new check should keep to the same side.
        return db_.transaction([&](ConnexionSql& c) -> ResultatAnnulation {
            const ParametresSql id{{QStringLiteral("id"), folioId}};
            // A cancelled sale stays cancelled: found so (a retry after a lost answer), it is
            // done, even while its till is being closed.
            const ResultatSql caisse =
                c.execute(QStringLiteral("SELECT caisse_id, statut FROM folios WHERE id = :id"), id);
            // An unknown folio gives the default result, the same as a failure that has no message
            // for the user.
            if (caisse.rows.isEmpty()) return {};
            const LectureLigne avant(caisse.rows.first());
            if (avant.texte(QStringLiteral("statut")) == QStringLiteral("annule")) return dejaAnnulee;
            // The till first, as every cash write locks it: its closing must not count
            // figures that this cancellation is changing.
            std::optional<int> caisseVerifiee = avant.entierOptionnel(QStringLiteral("caisse_id"));
            CaisseService::exigerCaisseLibre(c, caisseVerifiee);

            // Then the folio, locked: a second cancellation or a collection waits here and
            // reads the folio as this one leaves it.
            const ResultatSql lu = c.execute(
                QStringLiteral("SELECT client_id, client_affinite_id, caisse_id, mode_paiement, montant_total, "
                               "montant_paye, vers_compte, solde_utilise, statut, statut_livraison "
                               "FROM folios WHERE id = :id FOR UPDATE"),
                id);
            if (lu.rows.isEmpty()) return {};
            const LectureLigne f(lu.rows.first());
            // Checked again because the first read took no lock: another cancellation may have
            // finished in between, and going on would return the stock and the balance a second
            // time.
            if (f.texte(QStringLiteral("statut")) == QStringLiteral("annule")) return dejaAnnulee;
            const std::optional<int> caisseActuelle = f.entierOptionnel(QStringLiteral("caisse_id"));
            // The till must be known before the folio can be locked, so it was read without a lock
            // and may have changed since. When it differs, the current till is checked as well.
            if (caisseActuelle != caisseVerifiee) CaisseService::exigerCaisseLibre(c, caisseActuelle);

            const std::optional<int> client = f.entierOptionnel(QStringLiteral("client_id"));
            const std::optional<int> affinite = f.entierOptionnel(QStringLiteral("client_affinite_id"));
            const QString mode = f.texte(QStringLiteral("mode_paiement"));
            const double total = f.decimal(QStringLiteral("montant_total"));
            const double paye = f.decimal(QStringLiteral("montant_paye"));
            const double vers = f.decimal(QStringLiteral("vers_compte"));
            const double soldeUtilise = f.decimal(QStringLiteral("solde_utilise"));
            // A folio without a delivery status counts as delivered.
            const bool livre = f.texte(QStringLiteral("statut_livraison"), QStringLiteral("livre")) == QStringLiteral("livre");

            const ResultatSql lignes = c.execute(QStringLiteral("SELECT boisson_id, qte_livree FROM folio_lignes "
                                                                "WHERE folio_id = :id ORDER BY id FOR UPDATE"),
                                                 id);
            QList<EcritureFolio::VariationStock> rendus;
            bool dejaLivre = false;
            // What goes back to stock is the delivered quantity, not the quantity sold. A line
            // without a product has no stock to return, yet its delivered quantity still counts as
            // a delivery for the check below.
            for (const LigneSql& ligne : lignes.rows) {
                const LectureLigne l(ligne);
                const int produit = l.entier(QStringLiteral("boisson_id"));
                const double livree = l.decimal(QStringLiteral("qte_livree"));
                if (livree > 0) dejaLivre = true;
                if (produit != 0 && livree > 0) rendus.append({produit, QString(), livree, 0});
            }
            // A folio marked delivered passes, and so does one with nothing delivered, for which
            // no stock comes back. Between the two, say 4 units handed over out of 10, the
            // cancellation is refused.
            if (!livre && dejaLivre) return {false, messagePartiellementLivree(), {}, false};

            // A walk-in overpayment kept as a credit note goes with its sale; once paid out,
            // even in part, that money has left the till and the sale stays.
            const ResultatSql avoirs = c.execute(
                QStringLiteral("SELECT a.id, COALESCE((SELECT SUM(p.montant) FROM avoirs_paiements p "
                               "WHERE p.avoir_id = a.id), 0) AS regle "
                               "FROM avoirs a WHERE a.folio_id = :id ORDER BY a.id FOR UPDATE"),
                id);
            for (const LigneSql& ligne : avoirs.rows)
                if (LectureLigne(ligne).decimal(QStringLiteral("regle")) > 0)
                    return {false, messageAvoirRembourse(), {}, false};

            // A sale whose period a closing has counted keeps its payments there: the money goes
            // back out of the till's open period instead.
            const bool periodeArretee = CaisseService::rembourserVenteCloturee(c, folioId);
            // This status is what both checks above look for, so it is what makes a repeated call
            // harmless once the transaction is committed.
            c.execute(QStringLiteral("UPDATE folios SET statut = 'annule' WHERE id = :id"), id);
            EcritureFolio::appliquerStock(c, rendus, [](const QString& nom) { return nom; });
            QList<EcritureFolio::Mouvement> mouvements;
            // Ties the stock entries to the cancelled sale: folio 12 gives "ANNUL-F#12". One entry
            // is written per returned line, so a product sold on two lines gets two entries under
            // the same reference.
            const QString reference = QStringLiteral("ANNUL-F#%1").arg(folioId);
            for (const EcritureFolio::VariationStock& r : rendus)
                mouvements.append({r.boissonId, QStringLiteral("entree"), r.rendre, QStringLiteral("Annulation vente"),
                                   reference});
            EcritureFolio::insererMouvements(c, mouvements);

            // Exactly what the sale applied, from the folio's stored amounts, taken back from the
            // account it named; an account deleted since refuses the cancellation, as it would
            // refuse the sale.
            const double variation = -EcritureFolio::variationSolde(mode, EcritureFolio::netDu(total, soldeUtilise),
                                                                    paye, soldeUtilise, vers);
            // It spends no credit: what the sale put on the account and was spent since comes
            // back as owed.
            if (variation != 0) {
                using Compte = EcritureSolde::CompteSolde;
                // The account client takes precedence, and the affinity client is adjusted only
                // when there is none. With neither, no account exists to correct.
                if (client) EcritureSolde::ajusterSolde(c, Compte::client(*client), variation, 0);
                else if (affinite) EcritureSolde::ajusterSolde(c, Compte::affinite(*affinite), variation, 0);
            }
            // The payments are removed only while no closing has counted them. Otherwise they must
            // stay, since the refund in the open period already balances them and deleting them
            // would change closed figures.
            if (!periodeArretee) c.execute(QStringLiteral("DELETE FROM paiements WHERE folio_id = :id"), id);
            // The notes are closed rather than deleted, so their history remains. The condition on
            // declasse_at leaves the date and reason of a note closed earlier untouched.
            if (!avoirs.rows.isEmpty())
                c.execute(QStringLiteral("UPDATE avoirs SET declasse_at = NOW(), declasse_motif = :motif "
                                         "WHERE folio_id = :id AND declasse_at IS NULL"),
                          {{QStringLiteral("id"), folioId}, {QStringLiteral("motif"), motifAvoirClos(folioId)}});
            return {true, std::nullopt, {}, false};
        });
    } catch (const CaisseVerrouilleeException& e) {
        // Handlers are tried in order, so the particular cases stand before the general ones. A
        // locked till is an expected refusal: its message goes to the user and nothing is logged.
        return {false, e.message(), {}, false};
    } catch (const ErreurBd& e) {
        AidesDonnees::journaliser(source, "annulerVente", e.message());
        // When it is not known whether the commit went through, answering "failed" could be false,
        // so the exception goes on to the caller. Trying again settles it: a sale that was in fact
        // cancelled is found so and reported as done.
        if (e.issueInconnue()) throw;
        // A database error whose message is not meant for the user falls through to the default
        // result at the end, leaving its details in the log alone.
        if (e.messagePourUtilisateur()) return {false, e.message(), {}, false};
    } catch (const Erreur& e) {
        // A refusal of the business rules (an account gone): nothing was written.
        AidesDonnees::journaliser(source, "annulerVente", e.message());
        return {false, e.message(), {}, false};
    } catch (const std::exception& e) {
        AidesDonnees::journaliser(source, "annulerVente", messageErreur(e));
    }
    // Reached only after a logged failure that has no message to show.
    return {};
}
