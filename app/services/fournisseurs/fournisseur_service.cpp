/*
 * Keeps supplier records and their running accounts in the database and reads them back with
 * orders and history. A write tests the session's right first, then opens one transaction that
 * reserves the operation token when there is one, tests the right again in the database, locks the
 * supplier's row and writes. The form and the typed debts and payments both change the balance
 * through ecrireEntree, so a balance moves together with its entry. Refusals thrown inside a
 * transaction undo it, and those worded for the user are kept in a local variable and thrown again
 * once the protected block has ended.
 */
#include "services/fournisseurs/fournisseur_service.h"

#include "core/utils/formatters.h"
#include "core/utils/montant.h"
#include "models/bornes_champs.h"
#include "models/lecture_ligne.h"
#include "services/base/aides_donnees.h"
#include "services/clients/edition_solde.h"
#include "services/base/jeton_operation.h"

#include <QDebug>
#include <QHash>

#include <cmath>

namespace {

using AidesDonnees::autorise;
using AidesDonnees::autoriseEnBase;
using AidesDonnees::IssueInconnue;
using AidesDonnees::journaliser;
using AidesDonnees::proteger;
using AidesDonnees::texte;
using AidesDonnees::texteOuNul;

constexpr const char* source = "FournisseurService";

// A write refused on the acting account's row (AidesDonnees::autoriseEnBase, read first in
// the write's own transaction, after its token when it has one): it writes nothing.
Erreur refusDroit(int code) { return Erreur(QStringLiteral("droit %1 absent").arg(code)); }

// A line of the suppliers' own log (what was written).
void noter(const QString& ligne) { qDebug().noquote() << QStringLiteral("[Fournisseur] ") + ligne; }

// Ends before any WHERE or ORDER BY, with a trailing space, so that each reader appends its own
// clause. The LEFT JOINs keep an order whose supplier or author row is gone, with an empty name.
// The IF is needed because CONCAT gives NULL as soon as one part is NULL.
const QString sqlAppros = QStringLiteral(
    "SELECT a.*, COALESCE(f.nom, '') AS fournisseur_nom, "
    "IF(u.id IS NULL OR u.prenom IS NULL OR u.nom IS NULL, '', CONCAT(u.prenom, ' ', u.nom)) AS cree_par_nom "
    "FROM approvisionnements a LEFT JOIN fournisseurs f ON f.id = a.fournisseur_id "
    "LEFT JOIN utilisateurs u ON u.id = a.cree_par ");

// A line whose product no longer has a row in tarifs still comes back, with an empty name and the
// unit 'unité', so an order does not lose lines when a product is removed.
const QString sqlLignes = QStringLiteral(
    "SELECT la.*, COALESCE(t.nom, '') AS produit_nom, COALESCE(t.unite, 'unité') AS produit_unite "
    "FROM lignes_approvisionnement la LEFT JOIN tarifs t ON t.id = la.boisson_id ");

// The orders of `appros` with their lines, keeping the orders' order.
QList<StockAppro> avecLignes(DatabaseService& db, const QList<LigneSql>& appros)
{
    // Reads the lines of all the orders with one query, then groups them by order id, instead of
    // running one query per order.
    QList<StockAppro> resultat;
    // Without this return the query would be built with an empty IN (), which MySQL rejects as a
    // syntax error.
    if (appros.isEmpty()) return resultat;
    QList<int> ids;
    ids.reserve(appros.size());
    for (const LigneSql& a : appros) ids.append(LectureLigne(a).entier(QStringLiteral("id")));
    ParametresSql p;
    const ResultatSql lignes = db.query(
        sqlLignes + QStringLiteral("WHERE la.appro_id IN (%1) ORDER BY la.id").arg(AidesDonnees::marques(ids, p, "a")), p);
    QHash<int, QList<LigneSql>> parAppro;
    for (const LigneSql& l : lignes.rows) parAppro[LectureLigne(l).entier(QStringLiteral("appro_id"))].append(l);
    // Walks the orders as given, because a QHash has no useful order. ids[i] belongs to appros[i],
    // and an order without lines gets the empty list that value() returns for a missing key.
    for (qsizetype i = 0; i < appros.size(); ++i) resultat.append(StockAppro::fromJson(appros[i], parAppro.value(ids[i])));
    return resultat;
}

} // namespace

FournisseurService::FournisseurService(DatabaseService& db) : db_(db) {}

std::optional<FournisseurService::Donnees> FournisseurService::getData()
{
    return AidesDonnees::lire(source, "getData", [&] {
        Donnees d;
        for (const LigneSql& l :
             db_.query(QStringLiteral("SELECT * FROM fournisseurs WHERE actif = 1 ORDER BY nom, id")).rows)
            d.fournisseurs.append(Fournisseur::fromJson(l));
        // The id settles the order of rows created at the same moment, so the cut at 100 falls in
        // the same place from one call to the next.
        const ResultatSql appros =
            db_.query(sqlAppros + QStringLiteral("ORDER BY a.created_at DESC, a.id DESC LIMIT 100"));
        d.appros = avecLignes(db_, appros.rows);
        return d;
    });
}

std::optional<StockAppro> FournisseurService::getStockApproById(int approId)
{
    return AidesDonnees::lire(source, "getStockApproById", [&]() -> std::optional<StockAppro> {
        const ResultatSql r =
            db_.query(sqlAppros + QStringLiteral("WHERE a.id = :id LIMIT 1"), {{QStringLiteral("id"), approId}});
        // An unknown id is an answer and not a failure: it gives none here, before avecLignes is
        // called. After this test the list holds exactly one order, so value(0) is that order.
        if (r.rows.isEmpty()) return std::nullopt;
        return avecLignes(db_, r.rows).value(0);
    });
}

std::optional<int> FournisseurService::saveFournisseur(const SessionAuth& session, const FournisseurSaisi& s)
{
    // The same form serves both cases, and the presence of an id decides which right is needed.
    // This first test uses the session alone and spares a transaction; the one inside the
    // transaction asks the database.
    if (!autorise(session, s.id ? droitModifier : droitNouveau)) return std::nullopt;
    // A name made of spaces counts as empty. NaN and infinity are stopped here because the code
    // below converts both balances to whole centimes, which such values do not have.
    if (s.nom.trimmed().isEmpty() || !std::isfinite(s.solde) || (s.soldeCharge && !std::isfinite(*s.soldeCharge)))
        return std::nullopt;
    // An edit names the balance it loaded, or it is refused (EditionSolde).
    const std::optional<qint64> charge =
        s.id ? std::optional(EditionSolde::exigerSoldeCharge(
                   s.soldeCharge ? std::optional(Montant(*s.soldeCharge).centimes()) : std::nullopt))
             : std::nullopt;
    // A creation and an edit that changes the balance move money: they run under a token.
    const bool soldeChange = !s.id || Montant(s.solde).centimes() != *charge;
    // Stays empty for an edit that leaves the balance alone: repeating that one just writes the
    // same fields again. The two places below that dereference it are reached by a creation or by
    // a changed balance, the cases that set it.
    std::optional<QString> jeton;
    if (soldeChange) {
        jeton = JetonOperation::pour(s.jeton, "saveFournisseur");
        if (!jeton) return std::nullopt;
    }
    // The refusal to show, when the write was refused for it.
    std::optional<QString> refus;
    // A failure inside the block comes back as none, which carries no message; refus is declared
    // outside so that the reason survives it. A commit left without answer is passed on instead,
    // since the caller cannot tell whether the write took place.
    const std::optional<int> enregistre = proteger(
        source, "saveFournisseur", std::optional<int>(), [&]() -> std::optional<int> {
        // The balance is deliberately not among these values: it moves through ecrireEntree. The
        // name and contact are trimmed, so a contact made of spaces is stored as NULL, while the
        // other fields are tested as typed.
        ParametresSql p{{QStringLiteral("nom"), s.nom.trimmed()},
                        {QStringLiteral("contact"), texteOuNul(s.contact.trimmed())},
                        {QStringLiteral("telephone"), texteOuNul(s.telephone)},
                        {QStringLiteral("email"), texteOuNul(s.email)},
                        {QStringLiteral("adresse"), texteOuNul(s.adresse)},
                        {QStringLiteral("notes"), texteOuNul(s.notes)}};
        // The entry of a balance typed on the form: what it adds, or takes away.
        const auto ecrireSolde = [&](ConnexionSql& c, int fournisseurId, Montant ecart, const QString& motif) {
            // Entries carry a positive amount and let the type give the direction. A difference of
            // 500 becomes a "debit" of 500, a difference of -300 an "annulation" of 300, which
            // ecrireEntree subtracts again. A zero difference leaves no entry.
            if (ecart.estNul()) return;
            ecrireEntree(c, {fournisseurId, ecart > Montant() ? QStringLiteral("debit") : QStringLiteral("annulation"),
                             (ecart > Montant() ? ecart : -ecart).valeur(), motif, QString(), session.userId});
        };
        // A value refused by its column is told by the form's label of the field.
        const auto transaction = [&](auto&& ecriture) {
            try {
                return db_.transaction(ecriture);
            } catch (const ErreurBd& e) {
                // Told below by the field's label, not passed on as the server's refusal.
                if (std::optional<QString> champ = BornesChamps::messageRefus(ChampsFournisseur::tous, e)) {
                    refus = champ;
                    throw Erreur(*champ);
                }
                throw;
            }
        };
        // The token comes before everything else: a retry whose first attempt was committed
        // returns the recorded id here, without a second right check, lock or entry.
        const int id = transaction([&](ConnexionSql& c) -> int {
            if (jeton) {
                if (const std::optional<int> recorde =
                        JetonOperation::reserver(c, *jeton, JetonOperation::ficheFournisseur))
                    return *recorde;
            }
            if (const int code = s.id ? droitModifier : droitNouveau; !autoriseEnBase(c, session, code))
                throw refusDroit(code);
            // The row starts at 0 because the entry then adds the opening balance. With 500 typed,
            // the insert gives 0 and the entry brings it to 500; inserting 500 directly would end
            // at 1000.
            if (!s.id) {
                const int cree = int(
                    c.execute(QStringLiteral("INSERT INTO fournisseurs (nom, contact, telephone, email, adresse, notes, "
                                             "solde_credit) VALUES (:nom, :contact, :telephone, :email, :adresse, :notes, "
                                             "0)"),
                              p)
                        .lastInsertID);
                if (cree == 0) throw Erreur(QStringLiteral("Fournisseur non créé."));
                ecrireSolde(c, cree, Montant(s.solde), EditionSolde::motifOuverture());
                JetonOperation::enregistrer(c, *jeton, cree);
                return cree;
            }
            const int modifie = *s.id;
            // The row locked first: the balance test below and the write see the same value.
            const ResultatSql verrou =
                c.execute(QStringLiteral("SELECT solde_credit FROM fournisseurs WHERE id = :id FOR UPDATE"),
                          {{QStringLiteral("id"), modifie}});
            if (verrou.rows.isEmpty()) throw RienAEnregistrer(QStringLiteral("Fournisseur introuvable."));
            // Added for the edit alone, as the INSERT above has no :id parameter.
            p.insert(QStringLiteral("id"), modifie);
            c.execute(QStringLiteral("UPDATE fournisseurs SET nom = :nom, contact = :contact, telephone = :telephone, "
                                     "email = :email, adresse = :adresse, notes = :notes WHERE id = :id"),
                      p);
            // The balance typed in replaces the stored one only when the user changed it, and
            // only if no entry moved it since the form was loaded.
            const double stocke = LectureLigne(verrou.rows.first()).decimal(QStringLiteral("solde_credit"));
            try {
                // Runs after the fields were updated, so a refusal has to leave the transaction as
                // an exception: that undoes the new name and address as well. When there is no
                // balance to write, the fields are committed without an entry.
                if (!EditionSolde::aEcrire(Montant(s.solde).centimes(), *charge, Montant(stocke).centimes())) return modifie;
            } catch (const RienAEnregistrer& e) {
                refus = e.message();
                throw;
            }
            // The difference is taken from the locked balance, so the relative update lands
            // exactly on the typed one: stored 1000 and typed 1500 give a "debit" of 500.
            ecrireSolde(c, modifie, Montant(s.solde) - Montant(stocke), EditionSolde::motifModification());
            JetonOperation::enregistrer(c, *jeton, modifie);
            return modifie;
        });
        noter(s.id ? QStringLiteral("✓ Fournisseur modifié: ID=%1").arg(id)
                   : QStringLiteral("✓ Fournisseur créé avec ID: %1").arg(id));
        return id;
    }, IssueInconnue::transmettre);
    // Thrown outside proteger, which would otherwise turn it into a plain none and lose the
    // message.
    if (!enregistre && refus) throw Erreur(*refus);
    return enregistre;
}

bool FournisseurService::supprimerFournisseur(const SessionAuth& session, int fournisseurId,
                                              std::optional<double> soldeConfirme, const QString& jetonAppelant)
{
    if (!autorise(session, droitSupprimer)) return false;
    if (soldeConfirme && !std::isfinite(*soldeConfirme)) return false;
    const std::optional<QString> jeton = JetonOperation::pour(jetonAppelant, "supprimerFournisseur");
    if (!jeton) return false;
    // The refusal to show, when the balance was not the one confirmed.
    std::optional<QString> refus;
    const bool fait = proteger(source, "supprimerFournisseur", false, [&] {
        db_.transaction([&](ConnexionSql& c) {
            // A retry of a deactivation already recorded answers it, whatever happened since.
            if (JetonOperation::reserver(c, *jeton, JetonOperation::desactivationFournisseur)) return;
            if (!autoriseEnBase(c, session, droitSupprimer)) throw refusDroit(droitSupprimer);
            // Locked: an entry recorded meanwhile waits for the deactivation, or is seen by it.
            const ResultatSql r =
                c.execute(QStringLiteral("SELECT solde_credit FROM fournisseurs WHERE id = :id FOR UPDATE"),
                          {{QStringLiteral("id"), fournisseurId}});
            if (r.rows.isEmpty()) throw RienAEnregistrer(QStringLiteral("Fournisseur introuvable."));
            const Montant solde(LectureLigne(r.rows.first()).decimal(QStringLiteral("solde_credit")));
            // A zero balance needs no confirmation. Otherwise both amounts are compared at the
            // centime: with 12500 stored, a confirmation of 12500 passes, while 12000 or none is
            // refused with the current balance in the message.
            if (!solde.estNul() && (!soldeConfirme || Montant(*soldeConfirme) != solde)) {
                refus = messageSoldeAConfirmer(solde.valeur(), soldeConfirme);
                throw RienAEnregistrer(*refus);
            }
            // The row is flagged and not deleted, so orders and entries that refer to it still
            // find their supplier; getData leaves it out by its test on actif.
            c.execute(QStringLiteral("UPDATE fournisseurs SET actif = 0 WHERE id = :id"),
                      {{QStringLiteral("id"), fournisseurId}});
            JetonOperation::enregistrer(c, *jeton, fournisseurId);
        });
        return true;
    }, IssueInconnue::transmettre);
    if (!fait && refus) throw Erreur(*refus);
    return fait;
}

QString FournisseurService::messageSoldeAConfirmer(double solde, std::optional<double> confirme)
{
    const QString montant = Formatters::solde(solde);
    // A confirmed amount other than zero means the user saw a balance that has since moved, hence
    // the wording "maintenant". None or zero means no debt was shown, so the message asks for a
    // first confirmation.
    if (confirme && !Montant(*confirme).estNul())
        return QStringLiteral("Le solde de ce fournisseur est maintenant de %1 : confirmez de nouveau sa désactivation.")
            .arg(montant);
    return QStringLiteral("Ce fournisseur a un solde de %1 : sa désactivation doit être confirmée pour ce montant.")
        .arg(montant);
}

bool FournisseurService::saveTransaction(const SessionAuth& session, int fournisseurId, const QString& motif,
                                         const QString& type, double montant, const QString& jetonAppelant)
{
    if (!autorise(session, droitModifier)) return false;
    // "annulation" is refused here although ecrireEntree accepts it: it is not a type the user can
    // enter by hand.
    const bool paiement = type == QLatin1String("paiement");
    if (!paiement && type != QLatin1String("debit")) return false;
    if (!std::isfinite(montant)) return false;
    // The amount at the centime, once: the entry records what the balance moves by.
    const Montant m(montant);
    // Tested after the conversion to centimes, so 0.004 is refused as zero instead of leaving an
    // entry that moves nothing.
    if (m <= Montant()) return false;
    const std::optional<QString> jeton = JetonOperation::pour(jetonAppelant, "saveTransaction");
    if (!jeton) return false;
    return proteger(source, "saveTransaction", false, [&] {
        db_.transaction([&](ConnexionSql& c) {
            // A retry of an entry already recorded writes nothing, whatever the balance is now.
            if (JetonOperation::reserver(c, *jeton, JetonOperation::transactionFournisseur)) return;
            if (!autoriseEnBase(c, session, droitModifier)) throw refusDroit(droitModifier);
            // The supplier's row is locked, so that two payments cannot together pass the debt.
            const ResultatSql r = c.execute(
                QStringLiteral("SELECT solde_credit FROM fournisseurs WHERE id = :id FOR UPDATE"),
                {{QStringLiteral("id"), fournisseurId}});
            if (r.rows.isEmpty()) throw RienAEnregistrer(QStringLiteral("Fournisseur introuvable."));
            const double solde = LectureLigne(r.rows.first()).decimal(QStringLiteral("solde_credit"));
            // Paying the exact balance is allowed: with 5000 owed, 5000 passes and 5000.01 is
            // refused. A debt has no such ceiling.
            if (paiement && m > Montant(solde))
                throw RienAEnregistrer(QStringLiteral("Le paiement dépasse le solde dû."));
            // The token records the id of the entry, not that of the supplier as the two other
            // writers do.
            const int entree = ecrireEntree(c, {fournisseurId, type, m.valeur(), motif, QString(), session.userId});
            JetonOperation::enregistrer(c, *jeton, entree);
        });
        return true;
    }, IssueInconnue::transmettre);
}

int FournisseurService::ecrireEntree(ConnexionSql& c, const EntreeCompte& e, std::optional<int> entreeACorriger)
{
    // The entry and the balance move by the same amount, at the centime.
    const Montant montant(e.montant);
    // Any type other than "debit" lowers the balance, so the caller must pass one of the known
    // types. In a correction the amount may be negative: -300 on a "debit" lowers the balance by
    // 300, and on a "paiement" raises it by 300.
    const double variation = (e.type == QLatin1String("debit") ? montant : -montant).valeur();
    // The addition is done by the database, so two entries written at once both count. Coming
    // first, it also shows that the supplier exists before any entry is written.
    const ResultatSql r =
        c.execute(QStringLiteral("UPDATE fournisseurs SET solde_credit = solde_credit + :v WHERE id = :id"),
                  {{QStringLiteral("v"), variation}, {QStringLiteral("id"), e.fournisseurId}});
    if (r.affectedRows == 0) throw Erreur(QStringLiteral("Fournisseur introuvable (%1).").arg(e.fournisseurId));
    // The supplier and type in the WHERE tie the correction to an entry of the same account and
    // direction; otherwise the balance and the sum of entries would drift apart. The reason,
    // reference and author of the existing entry stay as they were.
    if (entreeACorriger) {
        const ResultatSql corrige =
            c.execute(QStringLiteral("UPDATE fournisseur_transactions SET montant = montant + :m WHERE id = :id AND "
                                     "fournisseur_id = :f AND type = :t"),
                      {{QStringLiteral("m"), montant.valeur()},
                       {QStringLiteral("id"), *entreeACorriger},
                       {QStringLiteral("f"), e.fournisseurId},
                       {QStringLiteral("t"), e.type}});
        // The balance has already moved at this point, so the caller must let this exception end
        // its transaction.
        if (corrige.affectedRows == 0)
            throw Erreur(QStringLiteral("Écriture fournisseur introuvable (%1).").arg(*entreeACorriger));
        return *entreeACorriger;
    }
    return int(c.execute(QStringLiteral("INSERT INTO fournisseur_transactions (fournisseur_id, type, montant, motif, "
                                        "ref_source, cree_par) VALUES (:f, :t, :m, :motif, :ref, :u)"),
                         {{QStringLiteral("f"), e.fournisseurId},
                          {QStringLiteral("t"), e.type},
                          {QStringLiteral("m"), montant.valeur()},
                          {QStringLiteral("motif"), texte(e.motif)},
                          {QStringLiteral("ref"), texte(e.reference)},
                          {QStringLiteral("u"), AidesDonnees::entierOuNul(e.creePar)}})
                   .lastInsertID);
}

std::optional<QList<FournisseurTransaction>> FournisseurService::getTransactions()
{
    using Transactions = std::optional<QList<FournisseurTransaction>>;
    return AidesDonnees::lire(source, "getTransactions", [&]() -> Transactions {
        // Entries of deactivated suppliers are included, as nothing filters on actif. The author's
        // name stays NULL when the user is unknown.
        const ResultatSql r = db_.query(QStringLiteral(
            "SELECT ft.*, u.nom AS agent_nom, COALESCE(f.nom, '') AS fournisseur_nom "
            "FROM fournisseur_transactions ft LEFT JOIN utilisateurs u ON u.id = ft.cree_par "
            "LEFT JOIN fournisseurs f ON f.id = ft.fournisseur_id ORDER BY ft.created_at DESC, ft.id DESC"));
        QList<FournisseurTransaction> liste;
        liste.reserve(r.rows.size());
        for (const LigneSql& l : r.rows) liste.append(FournisseurTransaction::fromJson(l));
        return liste;
    });
}

QList<LigneSql> FournisseurService::getHistoriqueComplet(int fournisseurId)
{
    return AidesDonnees::lire(source, "getHistoriqueComplet", [&] {
        // UNION ALL keeps two identical movements as two rows, where UNION would merge them. The
        // outer SELECT drops rang and sorte, which serve the sort alone: at the same created_at,
        // orders (sorte 1) come before entries (sorte 0), and ids are compared within one kind,
        // since the two tables number their rows separately.
        return db_.query(
                      QStringLiteral(
                          "SELECT created_at, type, montant, motif, ref_source, agent FROM ("
                          "SELECT ft.created_at, ft.type, ft.montant, ft.motif, ft.ref_source, "
                          "COALESCE(u.nom, '–') AS agent, ft.id AS rang, 0 AS sorte "
                          "FROM fournisseur_transactions ft LEFT JOIN utilisateurs u ON u.id = ft.cree_par "
                          "WHERE ft.fournisseur_id = :f "
                          "UNION ALL "
                          "SELECT a.created_at, 'commande', a.montant_total, "
                          "IF(COALESCE(a.notes, '') <> '', a.notes, CONCAT('Commande #', a.id)), '', "
                          "IF(u.prenom IS NULL OR u.nom IS NULL OR CONCAT(u.prenom, u.nom) = '', '–', "
                          "CONCAT(u.prenom, ' ', u.nom)), a.id, 1 "
                          "FROM approvisionnements a LEFT JOIN utilisateurs u ON u.id = a.cree_par "
                          "WHERE a.fournisseur_id = :f) h ORDER BY created_at DESC, sorte DESC, rang DESC"),
                      {{QStringLiteral("f"), fournisseurId}})
            .rows;
    });
}
