/*
 * Reads a client's payment or refund from its row. The two identifiers are checked before the
 * record is built, so a row lacking either throws.
 */
#include "models/versement_client.h"

#include "core/utils/horloge.h"
#include "models/lecture_ligne.h"

VersementClient VersementClient::fromJson(const LigneSql& ligne)
{
    const LectureLigne l(ligne);
    // Both identifiers must be there, though the record keeps neither.
    l.identifiant(QStringLiteral("id"), QStringLiteral("le versement"));
    l.identifiant(QStringLiteral("client_id"), QStringLiteral("le versement"));
    VersementClient v;
    v.montant = l.decimal(QStringLiteral("montant"));
    v.mode_paiement = l.texte(QStringLiteral("mode_paiement"), QStringLiteral("especes"));
    v.notes = l.texte(QStringLiteral("notes"));
    // A missing or unreadable date becomes the time of reading, so two reads of such a row differ.
    v.created_at = l.dateHeure(QStringLiteral("created_at")).value_or(Horloge::maintenant());
    return v;
}
