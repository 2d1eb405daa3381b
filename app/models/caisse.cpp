/*
 * Turns a caisses row into a cash desk value, refusing a row whose id cannot be parsed as a whole
 * number.
 */
#include "models/caisse.h"

#include "core/utils/erreur.h"

Caisse Caisse::fromJson(const LigneSql& ligne)
{
    bool ok = false;
    Caisse caisse;
    caisse.id = ligne.texte(QStringLiteral("id")).toInt(&ok);
    if (!ok) throw Erreur(QStringLiteral("Caisse illisible : identifiant invalide."));
    caisse.nom = ligne.texte(QStringLiteral("nom"));
    // Text other than "1" reads as switched off, although the member itself starts as true.
    caisse.actif = ligne.texte(QStringLiteral("actif")) == QLatin1String("1");
    return caisse;
}
