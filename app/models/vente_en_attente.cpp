/*
 * Reads the row of a folio for the list of the station that sent it. A bad id throws before
 * anything else is read; client, status and delivery texts have fallbacks that match the struct's
 * own defaults.
 */
#include "models/vente_en_attente.h"

#include "core/utils/horloge.h"
#include "models/lecture_ligne.h"

VenteEnAttente VenteEnAttente::fromJson(const LigneSql& ligne)
{
    const LectureLigne l(ligne);
    VenteEnAttente v;
    v.id = l.identifiant(QStringLiteral("id"), QStringLiteral("la vente"));
    v.created_at = l.dateHeure(QStringLiteral("created_at")).value_or(Horloge::maintenant());
    v.client_nom = l.texte(QStringLiteral("client_nom"), QStringLiteral("Client de passage"));
    v.montant_total = l.decimal(QStringLiteral("montant_total"));
    v.statut = l.texte(QStringLiteral("statut"), QStringLiteral("en_attente"));
    v.statut_livraison = l.texte(QStringLiteral("statut_livraison"), QStringLiteral("livre"));
    v.nb_lignes = l.entier(QStringLiteral("nb_lignes"));
    return v;
}
