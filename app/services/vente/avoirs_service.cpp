/*
 * Runs the life of a credit note in the database: created, paid out in parts, declassed, and read
 * back with its payments summed. The rest is computed from the payments at each read rather than
 * stored on the note, so a new payment alone can move a note from the pending list to the settled
 * one. Creation and payment each run in one transaction, in a fixed order: reserve the operation
 * token, check the till, write, record the token. Declassing uses no token and rests on a second
 * role check and a conditional update. The expiry is worked out once, at insertion, from the shop
 * settings.
 */
#include "services/vente/avoirs_service.h"

#include "core/data/droits.h"
#include "core/utils/horloge.h"
#include "core/utils/montant.h"
#include "models/lecture_ligne.h"
#include "services/base/aides_donnees.h"
#include "services/caisse/caisse_service.h"
#include "services/base/jeton_operation.h"

#include <cmath>

namespace {

using AidesDonnees::entierOuNul;
using AidesDonnees::journaliser;
using AidesDonnees::proteger;
using AidesDonnees::texte;
using AidesDonnees::texteOuNul;

constexpr const char* source = "AvoirsService";

// Every credit note with its creator's name, its declassing agent and what has been paid
// out of it.
const QString selection = QStringLiteral(
    "SELECT * FROM (SELECT a.id, a.folio_id, a.client_nom, a.montant, a.motif, a.numero_ticket, a.notes, a.created_at, "
    "a.date_expiration, a.declasse_at, a.declasse_motif, COALESCE(u.nom, '') AS agent_nom, "
    "COALESCE(a.declasse_agent_nom_cache, ud.nom, '') AS declasse_agent_nom, "
    "COALESCE((SELECT SUM(p.montant) FROM avoirs_paiements p WHERE p.avoir_id = a.id), 0) AS montant_regle "
    "FROM avoirs a LEFT JOIN utilisateurs u ON u.id = a.cree_par "
    "LEFT JOIN utilisateurs ud ON ud.id = a.declasse_par) x ");

// The comparison alone turns away NaN, 0 and negatives; the finiteness test is there for infinity,
// which is above 0.
bool montantValide(double montant) { return std::isfinite(montant) && montant > 0; }

// The expiry from the first settings row; none when it cannot be read.
std::optional<QDateTime> lireExpiration(ConnexionSql& c)
{
    try {
        const ResultatSql r = c.execute(QStringLiteral("SELECT avoir_monnaie_validite_valeur, avoir_monnaie_validite_unite "
                                                       "FROM boutiques ORDER BY id LIMIT 1"));
        // Without a settings row the note is still created, with a NULL expiry.
        if (r.rows.isEmpty()) return std::nullopt;
        const LectureLigne l(r.rows.first());
        // The settings are applied to the present moment, so changing them later leaves the expiry
        // of existing notes as it was.
        return AvoirsService::dateExpiration(l.entier(QStringLiteral("avoir_monnaie_validite_valeur")),
                                             l.texte(QStringLiteral("avoir_monnaie_validite_unite"),
                                                     QStringLiteral("jours")),
                                             Horloge::maintenant());
    } catch (const ErreurBd& e) {
        // Passed on so that insererAvoir stops before its INSERT, which needs this same
        // connection.
        if (e.connexionPerdue()) throw; // the transaction is gone with the connection
    } catch (const std::exception&) {
    }
    // Also reached after an absorbed read error: unreadable settings cost the note its expiry, not
    // its creation.
    return std::nullopt;
}

} // namespace

// Keeps a reference and owns nothing: the database service must outlive this object.
AvoirsService::AvoirsService(DatabaseService& db) : db_(db) {}

// Shared by the two refusals of declasserAvoir, on the session and on the stored account, so that
// the user reads the same words for both.
QString AvoirsService::messageDeclassementRefuse()
{
    return QStringLiteral("Seul un administrateur peut déclasser un avoir.");
}

std::optional<QDateTime> AvoirsService::dateExpiration(int valeur, const QString& unite, const QDateTime& maintenant)
{
    if (valeur <= 0) return std::nullopt;
    // Calendar months and not blocks of 30 days: 1 month from 15 January gives 15 February.
    if (unite == QStringLiteral("mois")) return ajouterMois(maintenant, valeur);
    // Widened to 64 bits before multiplying: from 24856 days on, the number of seconds exceeds a
    // 32-bit int.
    return maintenant.addSecs(qint64(valeur) * 24 * 3600);
}

// Counts in zero-based months so that the year's carry is a plain division. It expects a count
// that is not negative, which dateExpiration ensures by returning early for 0 or below; a negative
// k would make the remainder negative and the month invalid.
QDateTime AvoirsService::ajouterMois(const QDateTime& date, int mois)
{
    const QDate d = date.date();
    // November 2024 plus 3 months: k = 10 + 3 = 13, so the year gains 13 / 12 = 1 and the month is
    // 13 % 12 + 1 = 2, February 2025.
    const int k = d.month() - 1 + mois;
    const int annee = d.year() + k / 12;
    const int mois_ = k % 12 + 1;
    // 31 January 2024 plus 1 month: min(31, 29) gives 29 February. Without the cap the date would
    // be invalid.
    const int jour = std::min(d.day(), QDate(annee, mois_, 1).daysInMonth());
    return QDateTime(QDate(annee, mois_, jour), QTime(0, 0));
}

// Pads each part with zeros, so 5 March 2024 gives 2024-03-05. The time of day is dropped here,
// whichever unit the expiry was counted in.
QString AvoirsService::dSeul(const QDate& date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// Joins the three pieces of SQL as they are, with no bound values: callers must pass literals,
// never user input. The condition and the order name columns through the outer alias x, since
// montant_regle exists only as a result of the inner query. The order must begin with a space, as
// nothing is added between the pieces.
QList<Avoir> AvoirsService::_lister(const char* operation, const QString& condition, const QString& ordre)
{
    return AidesDonnees::lire(source, operation, [&] {
        QList<Avoir> avoirs;
        for (const LigneSql& ligne : db_.query(selection + condition + ordre).rows) avoirs.append(Avoir::fromJson(ligne));
        return avoirs;
    });
}

std::optional<Avoir> AvoirsService::getAvoirById(int avoirId)
{
    return AidesDonnees::lire(source, "getAvoirById", [&]() -> std::optional<Avoir> {
        const ResultatSql r =
            db_.query(selection + QStringLiteral("WHERE x.id = :id"), {{QStringLiteral("id"), avoirId}});
        if (r.rows.isEmpty()) return std::nullopt;
        return Avoir::fromJson(r.rows.first());
    });
}

// Should several notes carry the same folio, the one with the highest id is given.
std::optional<Avoir> AvoirsService::getAvoirDeVente(int folioId)
{
    return AidesDonnees::lire(source, "getAvoirDeVente", [&]() -> std::optional<Avoir> {
        const ResultatSql r = db_.query(selection + QStringLiteral("WHERE x.folio_id = :folio ORDER BY x.id DESC LIMIT 1"),
                                        {{QStringLiteral("folio"), folioId}});
        if (r.rows.isEmpty()) return std::nullopt;
        return Avoir::fromJson(r.rows.first());
    });
}

// A note of 5000 with payments of 2000 and 2500 has a rest of 500 and is listed here; one more
// payment of 500 moves it to getAvoirsSoldes. The id settles the order of notes created at the
// same instant.
QList<Avoir> AvoirsService::getAvoirsNonSoldes()
{
    return _lister("getAvoirsNonSoldes", QStringLiteral("WHERE x.montant - x.montant_regle > 0 AND x.declasse_at IS NULL"),
                   QStringLiteral(" ORDER BY x.created_at DESC, x.id DESC"));
}

// The test is "0 or below" because payerAvoir accepts one centime above the rest, which can leave
// it at -0.01.
QList<Avoir> AvoirsService::getAvoirsSoldes()
{
    return _lister("getAvoirsSoldes", QStringLiteral("WHERE x.montant - x.montant_regle <= 0 AND x.declasse_at IS NULL"),
                   QStringLiteral(" ORDER BY x.created_at DESC, x.id DESC"));
}

// The rest plays no part: a declassed note is listed here whether or not it was partly paid, and
// in neither of the other two lists.
QList<Avoir> AvoirsService::getAvoirsDeclasses()
{
    return _lister("getAvoirsDeclasses", QStringLiteral("WHERE x.declasse_at IS NOT NULL"),
                   QStringLiteral(" ORDER BY x.declasse_at DESC, x.id DESC"));
}

std::optional<int> AvoirsService::insererAvoir(ConnexionSql& c, std::optional<int> caisseId, const QString& clientNom,
                                               std::optional<int> utilisateurId, const QString& motif, double montant,
                                               const QString& notes, std::optional<int> folioId)
{
    // Checked here as well as in creerAvoir, because the collection calls this step directly.
    if (!montantValide(montant)) return std::nullopt;
    // A blank name is stored as "Ordinaire", so the note always has a holder to show.
    const QString titulaire = clientNom.trimmed().isEmpty() ? QStringLiteral("Ordinaire") : clientNom.trimmed();
    // Read on the caller's connection, hence within its transaction.
    const std::optional<QDateTime> expiration = lireExpiration(c);
    const ResultatSql r = c.execute(
        QStringLiteral("INSERT INTO avoirs (client_nom, montant, motif, notes, cree_par, caisse_id, date_expiration, "
                       "folio_id) VALUES (:nom, :montant, :motif, :notes, :user, :caisse, :expiration, :folio)"),
        {{QStringLiteral("nom"), titulaire},
         {QStringLiteral("montant"), montant},
         {QStringLiteral("motif"), texte(motif)},
         {QStringLiteral("notes"), texte(notes)},
         {QStringLiteral("user"), entierOuNul(utilisateurId)},
         {QStringLiteral("caisse"), entierOuNul(caisseId)},
         {QStringLiteral("expiration"), expiration ? QVariant(dSeul(expiration->date())) : QVariant()},
         {QStringLiteral("folio"), entierOuNul(folioId)}});
    // Throwing, rather than returning none, makes the caller's transaction fail: a collection
    // cannot commit without the note it owes.
    if (r.lastInsertID == 0) throw Erreur(QStringLiteral("Avoir non créé"));
    return int(r.lastInsertID);
}

std::optional<Avoir> AvoirsService::creerAvoir(std::optional<int> caisseId, const QString& clientNom,
                                               std::optional<int> utilisateurId, const QString& motif, double montant,
                                               const QString& notes, const QString& jetonAppelant)
{
    // Tested before the transaction is opened, so a bad amount reserves no token.
    if (!montantValide(montant)) return std::nullopt;
    const std::optional<QString> jeton = JetonOperation::pour(jetonAppelant, "creerAvoir");
    if (!jeton) return std::nullopt;
    try {
        return db_.transaction([&](ConnexionSql& c) -> std::optional<Avoir> {
            // A retry of a creation already recorded gets that credit note back, whatever the
            // till says now.
            std::optional<int> id = JetonOperation::reserver(c, *jeton, JetonOperation::creationAvoir);
            if (!id) {
                // Comes before the insertion, so that a till being closed receives no new note.
                CaisseService::exigerCaisseLibre(c, caisseId);
                id = insererAvoir(c, caisseId, clientNom, utilisateurId, motif, montant, notes);
                // Thrown so that the token's reservation is undone along with the rest.
                if (!id) throw RienAEnregistrer(QStringLiteral("avoir non créé"));
                // Same transaction as the INSERT: the note and its token are committed together or
                // not at all, which is what lets a retry find the note.
                JetonOperation::enregistrer(c, *jeton, *id);
            }
            // Read back in the transaction: what it answers is what it recorded.
            const ResultatSql r =
                c.execute(selection + QStringLiteral("WHERE x.id = :id"), {{QStringLiteral("id"), *id}});
            if (r.rows.isEmpty()) throw Erreur(QStringLiteral("Avoir introuvable après sa création"));
            return Avoir::fromJson(r.rows.first());
        });
    } catch (const CaisseVerrouilleeException&) {
        // Must stay ahead of the broader handlers, which would log the exception and answer none.
        throw;
    } catch (const ErreurBd& e) {
        journaliser(source, "creerAvoir", e.message());
        // Errors worded for the user go up to the caller; the others end as an empty result, with
        // only the log to tell why.
        if (e.messagePourUtilisateur()) throw;
    } catch (const std::exception& e) {
        journaliser(source, "creerAvoir", messageErreur(e));
    }
    return std::nullopt;
}

bool AvoirsService::payerAvoir(int avoirId, std::optional<int> caisseId, std::optional<int> utilisateurId,
                               const QString& mode, const QString& notes, double montant, const QString& jetonAppelant)
{
    if (!montantValide(montant)) return false;
    // The amount at the centime, once: what is compared with the rest is what is stored.
    const Montant paye(montant);
    const std::optional<QString> jeton = JetonOperation::pour(jetonAppelant, "payerAvoir");
    if (!jeton) return false;
    try {
        db_.transaction([&](ConnexionSql& c) {
            // A retry of a payment already recorded writes nothing, whatever the rest is now.
            if (JetonOperation::reserver(c, *jeton, JetonOperation::paiementAvoir)) return;
            CaisseService::exigerCaisseLibre(c, caisseId);
            // The credit note's row is locked: two payments of it are served one after the
            // other, the second seeing the first.
            const ResultatSql r = c.execute(
                QStringLiteral("SELECT a.montant - COALESCE((SELECT SUM(p.montant) FROM avoirs_paiements p "
                               "WHERE p.avoir_id = a.id), 0) AS reste "
                               "FROM avoirs a WHERE a.id = :id AND a.declasse_at IS NULL FOR UPDATE"),
                {{QStringLiteral("id"), avoirId}});
            // The query leaves declassed notes out, so a missing note and a declassed one both
            // give no row.
            if (r.rows.isEmpty()) throw RienAEnregistrer(QStringLiteral("avoir introuvable ou déclassé"));
            const double reste = LectureLigne(r.rows.first()).decimal(QStringLiteral("reste"));
            // With a rest of 12.50, a payment of 12.51 passes and 12.52 is refused. Both sides are
            // compared as Montant, so binary rounding of the doubles does not decide.
            if (paye > Montant(reste) + unCentime) throw RienAEnregistrer(QStringLiteral("montant supérieur au reste"));
            // The note's own row is not updated: this insertion is what lowers its rest.
            const ResultatSql paiement = c.execute(
                QStringLiteral("INSERT INTO avoirs_paiements (avoir_id, montant, mode_paiement, notes, cree_par, "
                               "caisse_id) VALUES (:id, :montant, :mode, :notes, :user, :caisse)"),
                {{QStringLiteral("id"), avoirId},
                 {QStringLiteral("montant"), paye.valeur()},
                 {QStringLiteral("mode"), texte(mode)},
                 {QStringLiteral("notes"), texte(notes)},
                 {QStringLiteral("user"), entierOuNul(utilisateurId)},
                 {QStringLiteral("caisse"), entierOuNul(caisseId)}});
            JetonOperation::enregistrer(c, *jeton, int(paiement.lastInsertID));
        });
        // Reached for a retry too, since the transaction's early return is a normal end.
        return true;
    } catch (const CaisseVerrouilleeException&) {
        throw;
    } catch (const ErreurBd& e) {
        journaliser(source, "payerAvoir", e.message());
        if (e.messagePourUtilisateur()) throw;
    } catch (const std::exception& e) {
        journaliser(source, "payerAvoir", messageErreur(e));
    }
    return false;
}

bool AvoirsService::declasserAvoir(const SessionAuth& acteur, int avoirId, const QString& agentNom,
                                   std::optional<int> utilisateurId, const QString& motif)
{
    // Applied twice, to the session given and then to the account read from the database. It
    // requires a user id, and a session without a role is tested as an empty one.
    const auto administrateur = [](const SessionAuth& s) {
        return s.userId && Droits::estAdministrateur(s.role.value_or(QString()));
    };
    // Comes before the motif test and outside proteger: a user who is not an administrator gets
    // the exception even with a blank motif.
    if (!administrateur(acteur)) throw Erreur(messageDeclassementRefuse());
    const QString m = motif.trimmed();
    if (m.isEmpty()) return false;
    // A refusal needs its own value: thrown inside proteger it would be handled as a failure and
    // come out as "rien".
    enum class Issue { declasse, rien, refuse };
    const Issue issue = proteger(source, "declasserAvoir", Issue::rien, [&] {
        return db_.transaction([&](ConnexionSql& c) {
            // The role on the acting account's row as it stands now, before the write.
            const std::optional<SessionAuth> compte = AidesDonnees::acteurEnBase(c, acteur);
            // Returns before the UPDATE, so the refused transaction has written nothing.
            if (!compte || !administrateur(*compte)) return Issue::refuse;
            // The condition on declasse_at lets only the first declassing through: a second one
            // touches no row and leaves the first date, agent and motif in place. The payment
            // query locks the same row under the same condition, so a payment and a declassing of
            // one note follow each other. Payments already made are kept.
            return c.execute(QStringLiteral("UPDATE avoirs SET declasse_at = NOW(), declasse_par = :user, "
                                            "declasse_agent_nom_cache = :agent, declasse_motif = :motif "
                                            "WHERE id = :id AND declasse_at IS NULL"),
                             {{QStringLiteral("user"), entierOuNul(utilisateurId)},
                              {QStringLiteral("agent"), texteOuNul(agentNom)},
                              {QStringLiteral("motif"), m},
                              {QStringLiteral("id"), avoirId}})
                           .affectedRows
                       > 0
                       ? Issue::declasse
                       : Issue::rien;
        });
    }, AidesDonnees::IssueInconnue::absorber);
    // Turned into an exception only here, once the transaction has ended and proteger can no
    // longer absorb it.
    if (issue == Issue::refuse) throw Erreur(messageDeclassementRefuse());
    return issue == Issue::declasse;
}
