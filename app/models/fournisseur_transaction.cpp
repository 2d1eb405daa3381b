#include "models/fournisseur_transaction.h"

#include "core/utils/horloge.h"
#include "models/lecture_ligne.h"

FournisseurTransaction FournisseurTransaction::fromJson(const LigneSql& ligne)
{
    const LectureLigne l(ligne);
    FournisseurTransaction t;
    t.fournisseur_id = l.entier(QStringLiteral("fournisseur_id"));
    t.fournisseur_nom = l.texte(QStringLiteral("fournisseur_nom"));
    // The default replaces a NULL or absent type; an empty text is kept as it is.
    t.type = l.texte(QStringLiteral("type"), QStringLiteral("debit"));
    t.montant = l.decimal(QStringLiteral("montant"));
    t.motif = l.texte(QStringLiteral("motif"));
    t.ref_source = l.texte(QStringLiteral("ref_source"));
    // Read without a default, so no agent stays distinct from an empty name.
    t.agent_nom = l.valeur(QStringLiteral("agent_nom"));
    t.created_at = l.dateHeure(QStringLiteral("created_at")).value_or(Horloge::maintenant());
    return t;
}
