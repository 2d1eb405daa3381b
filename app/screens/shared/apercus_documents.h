#pragma once

#include "models/arret_caisse_ticket_data.h"
#include "models/avoir.h"
#include "models/config_cave.h"
#include "models/produit_non_livre.h"
#include "models/recu_vente_data.h"
#include "services/peripheriques/ticket_printer_config.h"
#include "screens/shared/dialogue_apercu.h"

#include <QDate>
#include <QList>
#include <QString>

// The previews of the shop's documents, each in a box of its own size under a coloured band
// with the title and a "Fermer" button; a click outside does not close them. They hold the
// record until they close and build the document each time it is shown, printed or saved.
// The tickets take the PC's printer settings whole, as their builders do.

// "Ticket — Reçu N°<folio>": the sale ticket for the 58 or 80 mm roll.
DialogueApercu* apercuVenteTicket(QWidget* contexte, const RecuVenteData& recu, const TicketPrinterConfig& reglages);

// "Aperçu — Folio N°<folio>": the A4/A5 invoice; saved as "Recu_Folio_<folio>.pdf".
DialogueApercu* apercuRecuVente(QWidget* contexte, const RecuVenteData& recu);

// "Ticket — Arrêt de caisse": the closing ticket; saved as
// "ArretCaisse_<dd-MM-yyyy_HHmm of the closing>_Ticket.pdf".
DialogueApercu* apercuArretCaisseTicket(QWidget* contexte, const ArretCaisseTicketData& arret,
                                        const ConfigCave& config, const TicketPrinterConfig& reglages);

// "Ticket — <numéro du ticket>": the credit-note ticket.
DialogueApercu* apercuAvoirTicket(QWidget* contexte, const Avoir& avoir, const ConfigCave& config,
                                  const TicketPrinterConfig& reglages);

// "Ticket — Produits non livrés": the products still owed over a period.
DialogueApercu* apercuProduitsNonLivresTicket(QWidget* contexte, const QList<ProduitNonLivre>& produits,
                                              const QDate& debut, const QDate& fin, const ConfigCave& config,
                                              const TicketPrinterConfig& reglages);

// The initial page of the invoice preview: A5 when the shop's format is exactly "A5", else
// A4, 2 cm margins.
QPageLayout formatFacture(const ConfigCave& config);
// "ArretCaisse_05-03-2026_1407_Ticket.pdf" for a closing on 5 March 2026 at 14:07.
QString nomFichierArretCaisse(const QDateTime& dateArret);
