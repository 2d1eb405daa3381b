/*
 * Builds a bank from a database row, refusing an id that does not parse as an integer.
 */
#include "models/banque.h"

#include "core/utils/erreur.h"

Banque Banque::fromJson(const LigneSql& ligne)
{
    bool ok = false;
    Banque banque;
    banque.id = ligne.texte(QStringLiteral("id")).toInt(&ok);
    if (!ok) throw Erreur(QStringLiteral("Banque illisible : identifiant invalide."));
    banque.nom = ligne.texte(QStringLiteral("nom"));
    // Only the exact text "1" means active.
    banque.actif = ligne.texte(QStringLiteral("actif")) == QLatin1String("1");
    return banque;
}
