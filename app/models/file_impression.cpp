/*
 * Reads jobs of the shared print queue and sorts document types between ticket printers and A4/A5
 * printers. A job's state is not stored as such: the header's predicates work it out from the two
 * optional times and the error text filled in here.
 */
#include "models/file_impression.h"

#include "core/utils/horloge.h"
#include "models/lecture_ligne.h"

namespace TypesImpression {
QStringList groupeTickets() { return {ticketVente, avoir, arretCaisseTicket}; }
QStringList groupeDocuments() { return {factureA4A5, bonCommande, arretCaissePdf}; }
// A type found in neither group answers false, so it is not treated as a document.
bool estDocument(const QString& type) { return groupeDocuments().contains(type); }
} // namespace TypesImpression

FileImpressionJob FileImpressionJob::fromJson(const LigneSql& ligne)
{
    const LectureLigne l(ligne);
    FileImpressionJob j;
    j.id = l.entier(QStringLiteral("id"));
    j.type_document = l.texte(QStringLiteral("type_document"), TypesImpression::ticketVente);
    j.folio_id = l.entier(QStringLiteral("folio_id"));
    j.poste_origine = l.texte(QStringLiteral("poste_origine"));
    j.created_at = l.dateHeure(QStringLiteral("created_at")).value_or(Horloge::maintenant());
    // Both times stay empty when absent, since their mere presence decides the state. A printing
    // time wins: a job with both counts as printed, not abandoned.
    j.imprime_at = l.dateHeure(QStringLiteral("imprime_at"));
    j.abandonne_at = l.dateHeure(QStringLiteral("abandonne_at"));
    // An empty text is dropped because estEnEchec tests only whether an error is present.
    if (const ValeurTexte erreur = l.valeur(QStringLiteral("erreur")); erreur && !erreur->isEmpty())
        j.erreur = *erreur;
    j.client_nom = l.texte(QStringLiteral("client_nom"), QStringLiteral("Client de passage"));
    j.montant_total = l.decimal(QStringLiteral("montant_total"));
    return j;
}

QString FileImpressionJob::libelleType() const
{
    using namespace TypesImpression;
    if (type_document == avoir) return QStringLiteral("Avoir");
    if (type_document == arretCaisseTicket) return QStringLiteral("Arrêt de caisse");
    if (type_document == factureA4A5) return QStringLiteral("Facture");
    if (type_document == bonCommande) return QStringLiteral("Bon de commande");
    if (type_document == arretCaissePdf) return QStringLiteral("Arrêt de caisse (A4/A5)");
    return QStringLiteral("Ticket");
}
