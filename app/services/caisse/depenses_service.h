#pragma once

#include "models/depense.h"
#include "services/base/auth_service.h"
#include "services/caisse/caisse_verrouillee_exception.h"
#include "services/base/database_service.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The shop's expenses: listed by period and type, recorded, deleted. Holds the data
// connection it was built with and where to read the acting user's session.
class DepensesService {
public:
    using SourceSession = std::function<SessionAuth()>;

    DepensesService(DatabaseService& db, SourceSession session);
    // The session of `auth`, read at each recording and deletion.
    DepensesService(DatabaseService& db, const AuthService& auth);

    // From `debut` to `fin`, both days included; "tous" or a type. Newest day first, then
    // most recently recorded first. A failure is thrown.
    QList<Depense> getDepenses(const QDate& debut, const QDate& fin, const QString& type);

    // Records one expense as the acting user. A "caisse" expense needs code 106 and is taken
    // out of the user's own cash desk; any other type needs code 107, on the session first and
    // then on the acting account's row, read in the expense's transaction right after its
    // token (AidesDonnees::acteurEnBase). Throws an Erreur for a refused right, an amount that is not a number or a malformed token (nothing written
    // then), CaisseVerrouilleeException while the desk is being closed, and the database's
    // error: of nature IssueInconnue when the commit got no answer. `jeton`
    // (JetonOperation, empty: a new one) is kept by the caller for every retry of the same
    // expense: a token already recorded writes nothing and returns, whatever the desk's lock.
    void saveDepense(const QString& beneficiaire, std::optional<int> caisseId, std::optional<int> creePar,
                     const QDate& jour, const QString& description, double montant, const QString& modeReglement,
                     const QString& categorie, const QString& pieceRef, const QString& type, const QString& jeton);

    // Why this user may not record an expense of this type on this desk; empty when allowed.
    static QString refusEnregistrement(const SessionAuth& session, const QString& type, std::optional<int> caisseId);

    // Who may delete an expense (Droits::peutSupprimerDepense).
    static bool peutSupprimer(const SessionAuth& session, std::optional<int> creePar);
    static QString messageSuppressionRefusee();
    // "Cette dépense n'existe plus."
    static QString messageDepenseDisparue();

    // Deletes the expense. Throws an Erreur when the acting user may not delete it (decided on
    // the acting account's row, read first in the deletion's transaction; none there: refused),
    // CaisseVerrouilleeException when it is a cash expense of a desk being closed, and the
    // database's error. An id that does not exist (deleted meanwhile) throws
    // AidesDonnees::LigneDisparue(messageDepenseDisparue()).
    void supprimerDepense(int depenseId);

private:
    DatabaseService& db_;
    SourceSession session_;
};
