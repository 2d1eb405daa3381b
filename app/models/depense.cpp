/*
 * Turns a row into an expense, filling gaps with usable values except for the id, which must be a
 * whole number.
 */
#include "models/depense.h"

#include "core/utils/horloge.h"
#include "models/lecture_ligne.h"

Depense Depense::fromJson(const LigneSql& ligne)
{
    const LectureLigne l(ligne);
    Depense d;
    d.id = l.identifiant(QStringLiteral("id"), QStringLiteral("la dépense"));
    // A missing or unreadable date becomes the current time, so such an expense counts as made
    // now.
    d.date = l.dateHeure(QStringLiteral("date")).value_or(Horloge::maintenant());
    d.description = l.texte(QStringLiteral("description"));
    d.categorie = l.texte(QStringLiteral("categorie"));
    d.beneficiaire = l.texte(QStringLiteral("beneficiaire"));
    // Without a stored type the expense is a till one, and estCaisse answers true.
    d.type = l.texte(QStringLiteral("type"), QStringLiteral("caisse"));
    d.montant = l.decimal(QStringLiteral("montant"));
    d.cree_par = l.entierOptionnel(QStringLiteral("cree_par"));
    return d;
}
