/*
 * Reads a customer from a row and derives the texts shown for that customer: full name, initials
 * and type label. The initials are cut from the full name, so a change to how the name is composed
 * changes them too.
 */
#include "models/client.h"

#include "models/lecture_ligne.h"

#include <QStringList>

Client Client::fromJson(const LigneSql& ligne)
{
    const LectureLigne l(ligne);
    Client c;
    c.id = l.identifiant(QStringLiteral("id"), QStringLiteral("le client"));
    c.nom = l.texte(QStringLiteral("nom"));
    c.prenom = l.texte(QStringLiteral("prenom"));
    c.telephone = l.texte(QStringLiteral("telephone"));
    c.adresse = l.texte(QStringLiteral("adresse"));
    c.type_client = l.texte(QStringLiteral("type_client"), QStringLiteral("standard"));
    c.solde = l.decimal(QStringLiteral("solde"));
    // A row without the flag is an active client.
    const ValeurTexte actif = ligne.valeur(QStringLiteral("actif"));
    c.actif = !actif || *actif == QLatin1String("1");
    return c;
}

QString Client::nomComplet() const
{
    // The first name comes first when there is one: prenom "Awa" and nom "Diop" give "Awa Diop".
    return (prenom.isEmpty() ? nom : prenom + QLatin1Char(' ') + nom).trimmed();
}

QString Client::initiales() const
{
    // Runs of blanks collapse before the split, so an empty word never supplies an initial. "Awa
    // Marie Diop" gives "AM", and "Diop" alone gives "DI".
    const QStringList mots = nomComplet().simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (mots.isEmpty()) return {};
    if (mots.size() == 1) return mots.first().left(2).toUpper();
    return (mots.at(0).left(1) + mots.at(1).left(1)).toUpper();
}

QString Client::labelType() const
{
    if (type_client == QLatin1String("ordinaire")) return QStringLiteral("Ordinaire");
    if (type_client == QLatin1String("standard")) return QStringLiteral("Standard");
    if (type_client == QLatin1String("grossiste")) return QStringLiteral("Grossiste");
    // A type outside the three known ones is shown as stored.
    return type_client;
}

bool Client::nomPassageAnonyme(const QString& nom)
{
    const QString n = nom.trimmed();
    return n.isEmpty() || n.compare(QLatin1String("ordinaire"), Qt::CaseInsensitive) == 0
           || n.compare(QLatin1String("client de passage"), Qt::CaseInsensitive) == 0;
}
