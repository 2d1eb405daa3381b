/*
 * Reads a work station from its row and words its type for display, treating any type other than
 * "caisse" as a sale station.
 */
#include "models/poste_travail.h"

#include "core/utils/erreur.h"

QString PosteTravail::libelleType() const
{
    return type == QLatin1String("caisse") ? QStringLiteral("poste de caisse") : QStringLiteral("poste de vente");
}

PosteTravail PosteTravail::fromJson(const LigneSql& ligne)
{
    bool ok = false;
    PosteTravail poste;
    poste.id = ligne.texte(QStringLiteral("id")).toInt(&ok);
    // A failed toInt returns 0, the id of a station not yet saved, so it must not go through.
    if (!ok) throw Erreur(QStringLiteral("Poste de travail illisible : identifiant invalide."));
    poste.nom = ligne.texte(QStringLiteral("nom"));
    poste.type = ligne.texte(QStringLiteral("type"), QStringLiteral("vente"));
    poste.actif = ligne.texte(QStringLiteral("actif")) == QLatin1String("1");
    return poste;
}
