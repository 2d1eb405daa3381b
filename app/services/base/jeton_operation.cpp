#include "services/base/jeton_operation.h"

#include "core/utils/erreur.h"
#include "models/lecture_ligne.h"

#include <QDebug>

#include <QUuid>

QString JetonOperation::nouveau() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

bool JetonOperation::valide(const QString& jeton)
{
    return jeton.size() == 36 && !QUuid::fromString(jeton).isNull();
}

std::optional<QString> JetonOperation::pour(const QString& jeton, const char* operation)
{
    const QString j = jeton.isEmpty() ? nouveau() : jeton;
    if (valide(j)) return j;
    qDebug().noquote() << QStringLiteral("[DB] %1 : jeton d'opération invalide").arg(QString::fromUtf8(operation));
    return std::nullopt;
}

std::optional<int> JetonOperation::reserver(ConnexionSql& c, const QString& jeton, const QString& type)
{
    // A token already there is told by the row count of INSERT IGNORE, not by the duplicate
    // key's error: on a tablet, a failed statement comes back as the tablet's text alone,
    // without the server's code. A row held by a racing attempt makes this insert wait for
    // its outcome all the same.
    const ResultatSql insere =
        c.execute(QStringLiteral("INSERT IGNORE INTO jetons_operation (jeton, type_operation) VALUES (:jeton, :type)"),
                  {{QStringLiteral("jeton"), jeton}, {QStringLiteral("type"), type}});
    if (insere.affectedRows > 0) return std::nullopt;
    const ResultatSql r = c.execute(
        QStringLiteral("SELECT type_operation, resultat_id FROM jetons_operation WHERE jeton = :jeton"),
        {{QStringLiteral("jeton"), jeton}});
    if (r.rows.isEmpty()) throw Erreur(QStringLiteral("Jeton d'opération introuvable après un doublon."));
    const LectureLigne ligne(r.rows.first());
    if (ligne.texte(QStringLiteral("type_operation")) != type)
        throw Erreur(QStringLiteral("Ce jeton d'opération appartient à une autre opération."));
    const std::optional<int> resultat = ligne.entierOptionnel(QStringLiteral("resultat_id"));
    if (!resultat) throw Erreur(QStringLiteral("Jeton d'opération sans résultat enregistré."));
    return *resultat;
}

void JetonOperation::enregistrer(ConnexionSql& c, const QString& jeton, int resultatId)
{
    c.execute(QStringLiteral("UPDATE jetons_operation SET resultat_id = :resultat WHERE jeton = :jeton"),
              {{QStringLiteral("resultat"), resultatId}, {QStringLiteral("jeton"), jeton}});
}

void JetonOperation::enregistrerPourClient(ConnexionSql& c, const QString& jeton, int resultatId, int clientId)
{
    const ResultatSql r = c.execute(
        QStringLiteral("UPDATE jetons_operation SET resultat_id = :resultat WHERE jeton = :jeton "
                       "AND EXISTS (SELECT 1 FROM clients WHERE id = :client FOR UPDATE)"),
        {{QStringLiteral("resultat"), resultatId}, {QStringLiteral("jeton"), jeton}, {QStringLiteral("client"), clientId}});
    if (r.affectedRows == 0)
        throw Erreur(QStringLiteral("Client introuvable (%1) : l'opération n'est pas enregistrée.").arg(clientId));
}
