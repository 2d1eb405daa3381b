#pragma once

// The acting account of a database test. A service decides a write on the acting account's
// row as it stands at the write (AidesDonnees::acteurEnBase), not on the session kept since
// the login: a session that a test builds by hand names a row holding its role and own list.

#include "core/sql/connexion_sql.h"
#include "services/base/auth_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

// Inserts an active account under `login` with the session's role (none: NULL) and own list,
// and answers the session with that account's id. The caller's clean-up removes the login.
inline SessionAuth compteActeur(ConnexionSql& connexion, const QString& login, SessionAuth session)
{
    QJsonArray codes;
    for (const int code : session.permissions) codes.append(code);
    session.userId = int(
        connexion
            .execute(QStringLiteral("INSERT INTO utilisateurs (login, nom, prenom, role, permissions, actif) "
                                    "VALUES (:login, :nom, :prenom, :role, :permissions, 1)"),
                     {{QStringLiteral("login"), login},
                      {QStringLiteral("nom"), session.nom},
                      {QStringLiteral("prenom"), session.prenom},
                      {QStringLiteral("role"), session.role ? QVariant(*session.role) : QVariant()},
                      {QStringLiteral("permissions"),
                       QString::fromUtf8(QJsonDocument(codes).toJson(QJsonDocument::Compact))}})
            .lastInsertID);
    return session;
}

// The same for a role and own list.
inline SessionAuth compteActeur(ConnexionSql& connexion, const QString& login, const QString& role,
                                const QList<int>& permissions = {})
{
    SessionAuth s;
    s.role = role;
    s.permissions = permissions;
    return compteActeur(connexion, login, s);
}

// Copies the account `id` of the connection's database into `base`, a database that a restore
// is about to replace: the restore reads the acting account's rights there, just before its
// load, as it reads them in the shop's database.
inline void copierCompte(ConnexionSql& connexion, const QString& base, int id)
{
    QString nom = base;
    nom.replace(QLatin1Char('`'), QStringLiteral("``"));
    connexion.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS `%1`.utilisateurs LIKE utilisateurs").arg(nom));
    connexion.execute(QStringLiteral("INSERT INTO `%1`.utilisateurs SELECT * FROM utilisateurs WHERE id = :id").arg(nom),
                      {{QStringLiteral("id"), id}});
}
