/*
 * Reads the row of a pending folio for the cash desk's list. The id is checked first, so a row
 * without a usable one throws before any other field is read, while the texts for client, delivery
 * and station come with a fallback.
 */
#include "models/vente_a_encaisser.h"

#include "core/utils/horloge.h"
#include "models/lecture_ligne.h"

VenteAEncaisser VenteAEncaisser::fromJson(const LigneSql& ligne)
{
    const LectureLigne l(ligne);
    VenteAEncaisser v;
    v.id = l.identifiant(QStringLiteral("id"), QStringLiteral("la vente"));
    v.created_at = l.dateHeure(QStringLiteral("created_at")).value_or(Horloge::maintenant());
    v.client_id = l.entierOptionnel(QStringLiteral("client_id"));
    v.client_nom = l.texte(QStringLiteral("client_nom"), QStringLiteral("Client de passage"));
    v.client_tel = l.texte(QStringLiteral("client_tel"));
    v.montant_total = l.decimal(QStringLiteral("montant_total"));
    v.statut_livraison = l.texte(QStringLiteral("statut_livraison"), QStringLiteral("livre"));
    v.poste_nom = l.texte(QStringLiteral("poste_nom"), QStringLiteral("-"));
    v.nb_lignes = l.entier(QStringLiteral("nb_lignes"));
    v.verrouillee_par = l.entierOptionnel(QStringLiteral("verrouillee_par"));
    // Taken from the row itself, not through the reader, so that a missing name stays distinct
    // from an empty one.
    v.verrouillee_par_nom = ligne.valeur(QStringLiteral("verrouillee_par_nom"));
    v.version = l.entier(QStringLiteral("version"));
    return v;
}
