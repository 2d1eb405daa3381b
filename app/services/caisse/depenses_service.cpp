/*
 * Lists expenses between two days, and records or deletes one expense inside a transaction. Both
 * writes take the user from session_, then judge the rights on that account's row read within the
 * transaction. refusEnregistrement runs twice per recording, on the session before any SQL and
 * then on the row. The order inside a recording counts: token, account, till lock, insert, then
 * the token tied to the new id. Refusals travel as exceptions, which fail the transaction they are
 * thrown in.
 */
#include "services/caisse/depenses_service.h"

#include "core/data/droits.h"
#include "models/lecture_ligne.h"
#include "services/base/aides_donnees.h"
#include "services/caisse/caisse_service.h"
#include "services/base/jeton_operation.h"

#include <cmath>

namespace {

using AidesDonnees::entierOuNul;
using AidesDonnees::texte;

constexpr const char* source = "DepensesService";

// ISO text, the form in which the SQL below compares and stores days.
QString jour(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

} // namespace

DepensesService::DepensesService(DatabaseService& db, SourceSession session) : db_(db), session_(std::move(session)) {}

// The lambda holds `auth` by reference and reads it at each call, so a later login is seen; `auth`
// must outlive this service.
DepensesService::DepensesService(DatabaseService& db, const AuthService& auth)
    : DepensesService(db, [&auth] { return auth.session(); })
{
}

QList<Depense> DepensesService::getDepenses(const QDate& debut, const QDate& fin, const QString& type)
{
    return AidesDonnees::lire(source, "getDepenses", [&] {
        ParametresSql p{{QStringLiteral("debut"), jour(debut)}, {QStringLiteral("fin"), jour(fin)}};
        QString sql = QStringLiteral("SELECT id, date, description, categorie, beneficiaire, type, montant, "
                                     "mode_reglement, piece_ref, cree_par FROM depenses "
                                     "WHERE date BETWEEN :debut AND :fin");
        // "tous" adds no condition. The :type parameter is bound only together with the condition
        // that uses it.
        if (type != QStringLiteral("tous")) {
            sql += QStringLiteral(" AND type = :type");
            p.insert(QStringLiteral("type"), type);
        }
        // Expenses of one day are ranked by recording time; the id settles those that share the
        // same created_at.
        sql += QStringLiteral(" ORDER BY date DESC, created_at DESC, id DESC");
        QList<Depense> depenses;
        for (const LigneSql& ligne : db_.query(sql, p).rows) depenses.append(Depense::fromJson(ligne));
        return depenses;
    });
}

void DepensesService::saveDepense(const QString& beneficiaire, std::optional<int> caisseId,
                                  std::optional<int> creePar, const QDate& jourDepense, const QString& description,
                                  double montant, const QString& modeReglement, const QString& categorie,
                                  const QString& pieceRef, const QString& type, const QString& jetonOperation)
{
    // Stops NaN and the infinities before the session is read or a transaction opened.
    if (!std::isfinite(montant)) throw Erreur(QStringLiteral("Montant invalide."));
    // Calling an empty std::function would throw std::bad_function_call, so an unset source gives
    // a default session, which the rights test below then judges.
    const SessionAuth session = session_ ? session_() : SessionAuth{};
    const QString refus = refusEnregistrement(session, type, caisseId);
    if (!refus.isEmpty()) throw Erreur(refus);
    // Settled before the transaction: a malformed token opens none. The same token then serves
    // both reserver and enregistrer.
    const std::optional<QString> jeton = JetonOperation::pour(jetonOperation, "saveDepense");
    if (!jeton) throw Erreur(QStringLiteral("Jeton d'opération invalide."));
    db_.transaction([&](ConnexionSql& c) {
        // A retry of an expense already recorded writes nothing more, whatever the desk says now.
        if (JetonOperation::reserver(c, *jeton, JetonOperation::depense)) return;
        // The same rule on the acting account's row as it stands now: an account switched off,
        // deleted or stripped of the code since its login records nothing.
        const QString refusCompte =
            refusEnregistrement(AidesDonnees::acteurEnBase(c, session).value_or(SessionAuth{}), type, caisseId);
        if (!refusCompte.isEmpty()) throw Erreur(refusCompte);
        // Must run in this transaction and before the insert: the till's row stays share-locked
        // until the commit, so a closing cannot take its figures between this test and the write.
        // Without a till id it lets the expense through.
        CaisseService::exigerCaisseLibre(c, caisseId);
        // An absent till or user is stored as NULL. cree_par is the value that peutSupprimer
        // receives when the expense is later deleted.
        const ResultatSql depense = c.execute(
            QStringLiteral("INSERT INTO depenses (date, description, categorie, beneficiaire, type, montant, "
                           "mode_reglement, piece_ref, cree_par, caisse_id) VALUES (:date, :description, "
                           ":categorie, :beneficiaire, :type, :montant, :mode, :piece, :user, :caisse)"),
            {{QStringLiteral("date"), jour(jourDepense)},
             {QStringLiteral("description"), texte(description)},
             {QStringLiteral("categorie"), texte(categorie)},
             {QStringLiteral("beneficiaire"), texte(beneficiaire)},
             {QStringLiteral("type"), texte(type)},
             {QStringLiteral("montant"), montant},
             {QStringLiteral("mode"), texte(modeReglement)},
             {QStringLiteral("piece"), texte(pieceRef)},
             {QStringLiteral("user"), entierOuNul(creePar)},
             {QStringLiteral("caisse"), entierOuNul(caisseId)}});
        // In the same transaction as the insert, so token and expense are kept together or not at
        // all. After a lost commit answer, a retry finds both and stops, or neither and records.
        JetonOperation::enregistrer(c, *jeton, int(depense.lastInsertID));
    });
}

// Answers the first rule that fails, from its arguments alone, which lets saveDepense apply it to
// the session and to the database row alike.
QString DepensesService::refusEnregistrement(const SessionAuth& session, const QString& type,
                                            std::optional<int> caisseId)
{
    if (type == QStringLiteral("caisse")) {
        if (!session.hasSousAccess(106))
            return QStringLiteral("Vous n'avez pas le droit d'enregistrer une dépense caisse.");
        // Has to come before the comparison below: two empty optionals are equal, so a user
        // without a till would otherwise pass with an expense without a till. With a till 3 in the
        // session, an expense on till 5 or on none is refused below.
        if (!session.caisseId)
            return QStringLiteral("Vous devez être rattaché à une caisse pour ajouter une dépense caisse.");
        // Money leaves the till of the user who records it, no other.
        if (caisseId != session.caisseId)
            return QStringLiteral("Une dépense caisse s'enregistre sur votre propre caisse.");
        return {};
    }
    // Every type other than exactly "caisse" ends here, and its till id is not looked at.
    if (!session.hasSousAccess(107))
        return QStringLiteral("Vous n'avez pas le droit d'enregistrer une dépense comptable.");
    return {};
}

bool DepensesService::peutSupprimer(const SessionAuth& session, std::optional<int> creePar)
{
    return Droits::peutSupprimerDepense(session.role.value_or(QString()), session.userId, creePar);
}

QString DepensesService::messageDepenseDisparue() { return QStringLiteral("Cette dépense n'existe plus."); }

QString DepensesService::messageSuppressionRefusee()
{
    return QStringLiteral("Vous ne pouvez supprimer que les dépenses que vous avez enregistrées.");
}

void DepensesService::supprimerDepense(int depenseId)
{
    const SessionAuth session = session_ ? session_() : SessionAuth{};
    db_.transaction([&](ConnexionSql& c) {
        // The acting account as its row stands now: one switched off or deleted since its
        // login deletes nothing, and its role is the one it holds now.
        const std::optional<SessionAuth> acteur = AidesDonnees::acteurEnBase(c, session);
        const ParametresSql id{{QStringLiteral("id"), depenseId}};
        // FOR UPDATE holds the row until the transaction ends: a second deletion of the same
        // expense waits, then finds no row.
        const ResultatSql lue = c.execute(QStringLiteral("SELECT type, caisse_id, cree_par FROM depenses WHERE id = :id FOR UPDATE"), id);
        // Tested before the right to delete, so a vanished expense is reported as vanished whoever
        // asks.
        if (lue.rows.isEmpty()) throw AidesDonnees::LigneDisparue(messageDepenseDisparue());
        // cree_par decides the right; type and caisse_id decide the till test. A NULL type counts
        // as "caisse", so the lock is tested for it too.
        const LectureLigne l(lue.rows.first());
        // The missing account is tested first, since `*acteur` may only be read when there is one.
        if (!acteur || !peutSupprimer(*acteur, l.entierOptionnel(QStringLiteral("cree_par"))))
            throw Erreur(messageSuppressionRefusee());
        // A cash expense leaves the figures of its till: not while that till is being closed.
        if (l.texte(QStringLiteral("type"), QStringLiteral("caisse")) == QStringLiteral("caisse"))
            CaisseService::exigerCaisseLibre(c, l.entierOptionnel(QStringLiteral("caisse_id")));
        c.execute(QStringLiteral("DELETE FROM depenses WHERE id = :id"), id);
    });
}
