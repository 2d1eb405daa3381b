/*
 * Builds a Utilisateur from its database row, converts its permission codes to and from JSON, and
 * derives the name and initials to display. Only a bad id stops the reading; a bad cash desk, date
 * or permission list leaves that field empty. The two lirePermissions overloads call each other:
 * stored text is parsed into an array, and the array is turned into codes.
 */
#include "models/utilisateur.h"

#include "core/utils/erreur.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace {

// One element of a permission list as a code: its text read as a whole number, -1 when
// it is not one.
int codePermission(const QJsonValue& element)
{
    if (element.isDouble()) {
        const double nombre = element.toDouble();
        // The range is tested before the cast because converting a double that does not fit in an
        // int is undefined. 3.0 passes as 3, while 2.5 gives -1.
        if (std::trunc(nombre) != nombre || nombre < std::numeric_limits<int>::min()
            || nombre > std::numeric_limits<int>::max())
            return -1;
        return int(nombre);
    }
    if (element.isString()) {
        bool ok = false;
        const int code = element.toString().toInt(&ok);
        return ok ? code : -1;
    }
    return -1;
}

} // namespace

QList<int> Utilisateur::lirePermissions(const QJsonValue& valeur)
{
    if (valeur.isArray()) {
        QList<int> codes;
        for (const QJsonValue& element : valeur.toArray()) {
            const int code = codePermission(element);
            // -1 marks an unreadable element, so this one test drops both those and real
            // negatives: [3, "7", 2.5, -4, true] gives 3 and 7. Order and duplicates are kept.
            if (code >= 0) codes.append(code);
        }
        return codes;
    }
    // A JSON string may itself hold the list as text, so it goes to the text overload. That one
    // calls back only with an array, which ends the recursion.
    if (valeur.isString()) return lirePermissions(ValeurTexte(valeur.toString()));
    return {};
}

QList<int> Utilisateur::lirePermissions(const ValeurTexte& valeur)
{
    if (!valeur || valeur->isEmpty()) return {};
    QJsonParseError erreur;
    const QJsonDocument document = QJsonDocument::fromJson(valeur->toUtf8(), &erreur);
    if (erreur.error != QJsonParseError::NoError || !document.isArray()) return {};
    return lirePermissions(QJsonValue(document.array()));
}

QString Utilisateur::permissionsJson() const
{
    QJsonArray liste;
    for (int code : permissions) liste.append(code);
    return QString::fromUtf8(QJsonDocument(liste).toJson(QJsonDocument::Compact));
}

QString Utilisateur::nomComplet() const
{
    // Trimming also removes the joining space when one of the two names is empty.
    return (prenom + QLatin1Char(' ') + nom).trimmed();
}

QString Utilisateur::initiales() const
{
    const QString lettres = (prenom.left(1) + nom.left(1)).toUpper();
    return lettres.isEmpty() ? QStringLiteral("?") : lettres;
}

Utilisateur Utilisateur::fromJson(const LigneSql& ligne)
{
    bool ok = false;
    Utilisateur u;
    u.id = ligne.texte(QStringLiteral("id")).toInt(&ok);
    if (!ok) throw Erreur(QStringLiteral("Utilisateur illisible : identifiant invalide."));
    u.nom = ligne.texte(QStringLiteral("nom"));
    u.prenom = ligne.texte(QStringLiteral("prenom"));
    u.login = ligne.texte(QStringLiteral("login"));
    u.role = roleDepuisNomOuCaissier(ligne.texte(QStringLiteral("role")));

    if (const ValeurTexte caisse = ligne.valeur(QStringLiteral("caisse_id"))) {
        // ok is reused from the id check; toInt sets it again on each call. Text that is not a
        // whole number leaves caisseId empty, as if no desk were assigned.
        const int id = caisse->toInt(&ok);
        if (ok) u.caisseId = id;
    }
    // Only the exact text "1" makes the account active; the member's default of true does not
    // survive this line.
    u.actif = ligne.texte(QStringLiteral("actif")) == QLatin1String("1");

    if (const ValeurTexte connexion = ligne.valeur(QStringLiteral("derniere_connexion"))) {
        QDateTime quand = QDateTime::fromString(*connexion, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The ISO form is tried only when the space-separated form fails; if both fail,
        // derniereConnexion stays empty.
        if (!quand.isValid()) quand = QDateTime::fromString(*connexion, Qt::ISODate);
        if (quand.isValid()) u.derniereConnexion = quand;
    }
    u.permissions = lirePermissions(ligne.valeur(QStringLiteral("permissions")));
    return u;
}
