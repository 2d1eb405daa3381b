#pragma once

#include "core/sql/resultat_sql.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The document types of the shared print queue and their two groups: what a station passes
// on to the ticket printers of the shop, and what it passes on to the A4/A5 printers.
namespace TypesImpression {
inline const QString ticketVente = QStringLiteral("ticket_vente");
inline const QString avoir = QStringLiteral("avoir");
inline const QString arretCaisseTicket = QStringLiteral("arret_caisse_ticket");
inline const QString factureA4A5 = QStringLiteral("facture_a4a5");
inline const QString bonCommande = QStringLiteral("bon_commande");
inline const QString arretCaissePdf = QStringLiteral("arret_caisse_pdf");

// In this order: "ticket_vente", "avoir", "arret_caisse_ticket".
QStringList groupeTickets();
// In this order: "facture_a4a5", "bon_commande", "arret_caisse_pdf".
QStringList groupeDocuments();
// Whether `type` belongs to the documents group (printed on the A4/A5 printer).
bool estDocument(const QString& type);
} // namespace TypesImpression

// One row of the shared print queue: a document named by its type and its id, with what the
// queue shows of it. Pending while it has neither a printing time nor an abandon time; a
// pending job with an error text failed at least once. An abandoned job's document was found
// gone: it keeps that message and is never printed.
struct FileImpressionJob {
    int id = 0;
    QString type_document = TypesImpression::ticketVente;
    int folio_id = 0;       // the document's id in its own table
    QString poste_origine;  // who queued it ("" when unknown)
    QDateTime created_at;
    std::optional<QDateTime> imprime_at;
    std::optional<QDateTime> abandonne_at;
    std::optional<QString> erreur; // never empty when set
    QString client_nom = QStringLiteral("Client de passage");
    double montant_total = 0;

    // From a row of the queue's readers: NULL type → "ticket_vente", NULL or odd document id
    // → 0, NULL origin → "", unreadable creation time → now, empty error → none, NULL client
    // → "Client de passage", NULL or unreadable amount → 0, absent abandon time → none.
    static FileImpressionJob fromJson(const LigneSql& ligne);

    bool estImprime() const { return imprime_at.has_value(); }
    bool estAbandonne() const { return !imprime_at && abandonne_at.has_value(); }
    bool estEnAttente() const { return !imprime_at && !abandonne_at; }
    bool estEnEchec() const { return estEnAttente() && erreur.has_value(); }

    bool estFacture() const { return type_document == TypesImpression::factureA4A5; }
    bool estAvoir() const { return type_document == TypesImpression::avoir; }
    bool estBonCommande() const { return type_document == TypesImpression::bonCommande; }
    bool estArretTicket() const { return type_document == TypesImpression::arretCaisseTicket; }
    bool estArretPdf() const { return type_document == TypesImpression::arretCaissePdf; }
    bool estArret() const { return estArretTicket() || estArretPdf(); }
    // The documents whose detail has no sale lines: credit notes, closings, purchase orders.
    bool sansLignes() const { return estAvoir() || estArret() || estBonCommande(); }
    bool estDocument() const { return TypesImpression::estDocument(type_document); }

    // "Ticket", "Avoir", "Arrêt de caisse", "Facture", "Bon de commande",
    // "Arrêt de caisse (A4/A5)"; any other type reads "Ticket".
    QString libelleType() const;
};
