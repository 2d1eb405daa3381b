/*
 * Lists bank deposits and the banks open to them, and records, corrects or deletes a deposit.
 * Reads run inside AidesDonnees::lire and throw on failure, whereas writes turn errors into a
 * Resultat, except a recording whose outcome is unknown, which is thrown. A recording needs a
 * transaction because it writes the deposit and its token together. Correction and deletion are
 * single statements whose affected row count tells whether the deposit was still there. Recording
 * and correction share their bindings through champsVersement, and days reach the SQL as text from
 * texteJour.
 */
#include "services/caisse/versement_bancaire_service.h"

#include "core/utils/horloge.h"
#include "models/lecture_ligne.h"
#include "services/base/aides_donnees.h"
#include "services/base/jeton_operation.h"

namespace {

using AidesDonnees::entierOuNul;
using AidesDonnees::journaliser;
using AidesDonnees::texte;

constexpr const char* source = "VersementBancaireService";

// The fields a deposit's form writes, for both the insert and the correction.
ParametresSql champsVersement(const QString& jour, int banqueId, std::optional<int> compteId, const QString& mode,
                              double montant, const QString& notes, const QString& reference)
{
    // These names must match the placeholders of both the INSERT and the UPDATE. Each caller adds
    // the one it alone needs: :user for a recording, :id for a correction. An absent account
    // becomes NULL.
    return {{QStringLiteral("date"), jour},
            {QStringLiteral("banque"), banqueId},
            {QStringLiteral("compte"), entierOuNul(compteId)},
            {QStringLiteral("montant"), montant},
            {QStringLiteral("mode"), texte(mode)},
            {QStringLiteral("reference"), texte(reference)},
            {QStringLiteral("notes"), texte(notes)}};
}

} // namespace

// Reads the join aliases banque_nom, compte_numero and agent_nom besides the table's own columns,
// so a query that feeds it must supply them under these names.
VersementBancaire VersementBancaire::depuisLigne(const LigneSql& ligne)
{
    const LectureLigne l(ligne);
    VersementBancaire v;
    v.id = l.entierOptionnel(QStringLiteral("id")).value_or(0);
    v.date = l.dateHeure(QStringLiteral("date")).value_or(Horloge::maintenant());
    v.banqueId = l.entierOptionnel(QStringLiteral("banque_id")).value_or(0);
    v.banqueNom = l.texte(QStringLiteral("banque_nom"));
    v.compteBancaireId = l.entierOptionnel(QStringLiteral("compte_bancaire_id"));
    v.compteNumero = l.texte(QStringLiteral("compte_numero"));
    v.montant = l.decimalOptionnel(QStringLiteral("montant")).value_or(0);
    v.mode = l.texte(QStringLiteral("mode"), QStringLiteral("especes"));
    v.reference = l.texte(QStringLiteral("reference"));
    v.notes = l.texte(QStringLiteral("notes"));
    // Left unset when the join found no user, so that a missing agent stays distinct from one with
    // an empty name.
    if (const ValeurTexte agent = l.valeur(QStringLiteral("agent_nom"))) v.agentNom = *agent;
    return v;
}

VersementBancaireService::VersementBancaireService(DatabaseService& db) : db_(db) {}

// The conversion to local time comes before the date is taken: 23:30 UTC on the 1st, on a station
// at UTC+2, is 01:30 on the 2nd and gives the 2nd. Recording, correction and the listing's bounds
// all pass through here, so they agree on what a day is.
QString VersementBancaireService::texteJour(const QDateTime& moment)
{
    return moment.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

// These are the codes stored in `mode`, not the texts shown. A code added here needs its label in
// libelleMode, or it is displayed raw.
QStringList VersementBancaireService::codesModes()
{
    return {QStringLiteral("especes"), QStringLiteral("mobile"), QStringLiteral("cheque"), QStringLiteral("virement")};
}

QString VersementBancaireService::libelleMode(const QString& code)
{
    if (code == QStringLiteral("especes")) return QStringLiteral("Espèces");
    if (code == QStringLiteral("mobile")) return QStringLiteral("Mobile Money");
    if (code == QStringLiteral("cheque")) return QStringLiteral("Chèque");
    if (code == QStringLiteral("virement")) return QStringLiteral("Virement");
    // A stored code outside the list stays readable instead of showing blank.
    return code;
}

// One query for the banks, then one per bank for its accounts: 5 active banks make 6 queries. All
// of them run inside the same lire call, so a failure on any account query fails the whole list
// rather than returning part of it.
QList<VersementBancaireService::Banque> VersementBancaireService::getBanques()
{
    return AidesDonnees::lire(source, "getBanques", [&] {
        QList<Banque> banques;
        for (const LigneSql& ligne :
             db_.query(QStringLiteral("SELECT id, nom FROM banques WHERE actif = 1 ORDER BY nom")).rows) {
            const LectureLigne l(ligne);
            Banque b;
            b.id = l.entierOptionnel(QStringLiteral("id")).value_or(0);
            b.nom = l.texte(QStringLiteral("nom"));
            for (const LigneSql& compte :
                 db_.query(QStringLiteral("SELECT id, numero_compte, intitule FROM comptes_bancaires "
                                          "WHERE banque_id = :banque ORDER BY intitule"),
                           {{QStringLiteral("banque"), b.id}})
                     .rows) {
                const LectureLigne c(compte);
                // Filled by position, so the order of CompteBancaire's fields matters. The title
                // serves only to sort the accounts and is not kept.
                b.comptes.append({c.entierOptionnel(QStringLiteral("id")).value_or(0),
                                  c.texte(QStringLiteral("numero_compte"))});
            }
            // A bank without accounts is still offered, with an empty list.
            banques.append(b);
        }
        return banques;
    });
}

QList<VersementBancaire> VersementBancaireService::getVersements(std::optional<int> banqueId,
                                                                 std::optional<int> compteId,
                                                                 const QDateTime& debut, const QDateTime& fin)
{
    return AidesDonnees::lire(source, "getVersements", [&] {
        // Only the days of the bounds count, their times are dropped: from the 3rd at 14:00 to the
        // 5th at 09:00 covers all of the 3rd, 4th and 5th.
        ParametresSql p{{QStringLiteral("debut"), texteJour(debut)}, {QStringLiteral("fin"), texteJour(fin)}};
        // LEFT JOINs keep a deposit in the list when its bank, account or user is gone or was
        // never set; an inner join would drop it and falsify the totals of the period.
        QString sql = QStringLiteral(
            "SELECT v.id, v.date, v.banque_id, v.compte_bancaire_id, v.montant, v.mode, v.reference, v.notes, "
            "b.nom AS banque_nom, COALESCE(c.intitule, '') AS compte_label, "
            "COALESCE(c.numero_compte, '') AS compte_numero, u.nom AS agent_nom "
            "FROM versements_bancaires v "
            "LEFT JOIN banques b ON b.id = v.banque_id "
            "LEFT JOIN comptes_bancaires c ON c.id = v.compte_bancaire_id "
            "LEFT JOIN utilisateurs u ON u.id = v.cree_par "
            "WHERE v.date >= :debut AND v.date <= :fin");
        // Each filter adds its condition and its parameter together. Both are joined by AND, so an
        // account that the deposits of the given bank do not carry yields an empty list.
        if (banqueId) {
            sql += QStringLiteral(" AND v.banque_id = :banque");
            p.insert(QStringLiteral("banque"), *banqueId);
        }
        if (compteId) {
            sql += QStringLiteral(" AND v.compte_bancaire_id = :compte");
            p.insert(QStringLiteral("compte"), *compteId);
        }
        // Deposits are written with a day and no time, so the id ranks those of the same day.
        sql += QStringLiteral(" ORDER BY v.date DESC, v.id DESC");
        QList<VersementBancaire> versements;
        for (const LigneSql& ligne : db_.query(sql, p).rows) versements.append(VersementBancaire::depuisLigne(ligne));
        return versements;
    });
}

VersementBancaireService::Resultat VersementBancaireService::saveVersement(int banqueId, std::optional<int> compteId,
                                                                           int creePar, const QDateTime& jour,
                                                                           const QString& mode, double montant,
                                                                           const QString& notes,
                                                                           const QString& reference,
                                                                           const QString& jetonOperation)
{
    // A malformed token is answered as a plain failure, before anything is sent to the database.
    const std::optional<QString> jeton = JetonOperation::pour(jetonOperation, "saveVersement");
    if (!jeton) return {false, QStringLiteral("Jeton d'opération invalide.")};
    try {
        // Built outside the transaction, whose lambda only reads it.
        ParametresSql champs = champsVersement(texteJour(jour), banqueId, compteId, mode, montant, notes, reference);
        champs.insert(QStringLiteral("user"), creePar);
        db_.transaction([&](ConnexionSql& c) {
            // A retry of a deposit already recorded writes nothing more.
            if (JetonOperation::reserver(c, *jeton, JetonOperation::versementBancaire)) return;
            // Reached only when the token is not yet recorded. The early return above leaves the
            // lambda normally, so a retry also ends in the success answer below.
            const ResultatSql versement = c.execute(
                QStringLiteral("INSERT INTO versements_bancaires (date, banque_id, compte_bancaire_id, montant, mode, "
                               "reference, notes, cree_par) VALUES (:date, :banque, :compte, :montant, :mode, "
                               ":reference, :notes, :user)"),
                champs);
            // Written with the deposit in one transaction: a token found later proves that its
            // deposit was recorded, and a failed insert leaves no token behind.
            JetonOperation::enregistrer(c, *jeton, int(versement.lastInsertID));
        });
        return {true, {}};
    } catch (const ErreurBd& e) {
        // This handler stands before the general one because only ErreurBd tells whether the
        // outcome is known.
        journaliser(source, "saveVersement", e.message());
        // Answering a failure here would claim that nothing was recorded, and the user might enter
        // the deposit again under a new token, which would make two. Rethrown, the error keeps its
        // nature and goes to the caller, as the next handler does not catch what this one throws.
        if (e.issueInconnue()) throw;
        return {false, e.message()};
    } catch (const std::exception& e) {
        journaliser(source, "saveVersement", messageErreur(e));
        return {false, messageErreur(e)};
    }
}

QString VersementBancaireService::messageDisparu() { return QStringLiteral("Ce versement n'existe plus."); }

VersementBancaireService::Resultat VersementBancaireService::updateVersement(int id, int banqueId,
                                                                             std::optional<int> compteId,
                                                                             const QDateTime& jour,
                                                                             const QString& mode, double montant,
                                                                             const QString& notes,
                                                                             const QString& reference)
{
    try {
        // No token is needed: the statement sets fixed values, so running the same correction
        // twice leaves the same row.
        ParametresSql champs = champsVersement(texteJour(jour), banqueId, compteId, mode, montant, notes, reference);
        champs.insert(QStringLiteral("id"), id);
        // Matched rows are counted: a correction that changes nothing still finds its row.
        const ResultatSql r =
            db_.query(QStringLiteral("UPDATE versements_bancaires SET date = :date, banque_id = :banque, "
                                     "compte_bancaire_id = :compte, montant = :montant, mode = :mode, "
                                     "reference = :reference, notes = :notes WHERE id = :id"),
                      champs);
        // Zero therefore means that the id is gone. The third value sets `disparu`, which tells
        // this case apart from a database error.
        if (r.affectedRows == 0) return {false, messageDisparu(), true};
        return {true, {}};
    } catch (const std::exception& e) {
        journaliser(source, "updateVersement", messageErreur(e));
        // Database errors of every nature become a failure answer here, unlike in saveVersement.
        return {false, messageErreur(e)};
    }
}

VersementBancaireService::Resultat VersementBancaireService::supprimerVersement(int id)
{
    try {
        const ResultatSql r =
            db_.query(QStringLiteral("DELETE FROM versements_bancaires WHERE id = :id"), {{QStringLiteral("id"), id}});
        // Deleting the same id twice succeeds once, then answers `disparu`.
        if (r.affectedRows == 0) return {false, messageDisparu(), true};
        return {true, {}};
    } catch (const std::exception& e) {
        return {false, messageErreur(e)};
    }
}
