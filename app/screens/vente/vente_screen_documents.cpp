/*
 * Offers the papers that follow a recorded sale or a credit note and carries out what the cashier
 * chooses. A choice dialog comes first, then the shop and printer settings are read on a worker,
 * and the paper is previewed, printed from this PC or handed to the `relais` operation. The
 * dialogs opened after a sale take a `suite` continuation that carries the checkout on. Printing
 * is started and not waited for, so its errors may show after `suite` has run.
 */
#include "screens/vente/vente_screen.h"

#include "core/utils/tache.h"
#include "documents/recu_vente_pdf.h"
#include "services/peripheriques/ticket_printer_service.h"
#include "models/file_impression.h"
#include "screens/shared/apercus_documents.h"
#include "screens/shared/dialogue_choix.h"
#include "screens/vente/dialogues_vente.h"
#include "services/peripheriques/transports_impression.h"

// After a sale: the receipt and credit-note tickets, the A4/A5 invoice; and the credit note
// made from the header.

void VenteScreen::_dialogTicketAvoir(const Avoir& avoir, const ConfigCave& config, std::function<void()> suite)
{
    // The answer handler calls `suite` once on each way out: at once for Ignorer, after the
    // settings read otherwise, and after the error message if that read fails. A way out without
    // it would leave the checkout that waits on it unfinished.
    dialogueChoix(
        this, QStringLiteral("dialogueTicketAvoir"), QStringLiteral("Avoir %1 créé").arg(avoir.numeroTicket()),
        QStringLiteral("Voulez-vous imprimer le ticket d'avoir ?"),
        {QStringLiteral("Ignorer"), QStringLiteral("Aperçu"), QStringLiteral("Imprimer")},
        [this, avoir, config, suite](const QString& choix) {
            if (choix.isEmpty() || choix == QStringLiteral("Ignorer")) {
                suite();
                return;
            }
            // The reader is copied into the worker's lambda, so the worker does not reach into the
            // screen. The credit note and the config are held by value because the callbacks run
            // after this method has returned.
            lancerTache(
                this, [f = dependances_.source.configImpression] { return f ? f() : TicketPrinterConfig{}; },
                [this, avoir, config, choix, suite](const TicketPrinterConfig& impr) {
                    if (choix == QStringLiteral("Aperçu")) {
                        apercuAvoirTicket(this, avoir, config, impr);
                    } else if (impr.reporterTicketsSurPc) {
                        if (dependances_.operations.relais)
                            dependances_.operations.relais(this, avoir.id, TypesImpression::avoir, avoir.montant,
                                                           avoir.client_nom);
                    } else {
                        // A second task, started from the first one's success callback, does the
                        // printing. A returned string is an error to show; nullopt means there is
                        // nothing to report.
                        lancerTache(
                            this,
                            [f = dependances_.operations.imprimerAvoir, avoir, config]() -> std::optional<QString> {
                                return f ? f(avoir, config) : std::nullopt;
                            },
                            [this](const std::optional<QString>& message) {
                                if (message) erreur(*message);
                            },
                            [this](const QString& message) { erreur(message); });
                    }
                    suite();
                },
                [this, suite](const QString& message) {
                    erreur(message);
                    suite();
                });
        },
        true, QStringLiteral("Imprimer"), QStringLiteral("Ignorer"));
}

void VenteScreen::_dialogImpression(int folioId, std::function<void()> suite)
{
    // The sale's snapshot must be set before this is called. It is copied with the recording time
    // because the answer comes later, and the receipt must show the sale as recorded, whatever the
    // screen holds by then.
    const InstantaneVente s = *encaissement_.instantane();
    const QDateTime enregistreeLe = enregistreeLe_;
    dialogueChoix(
        this, QStringLiteral("dialogueImpression"), QStringLiteral("✔ Folio N°%1 enregistré").arg(folioId),
        QStringLiteral("Voulez-vous imprimer le ticket ?"),
        {QStringLiteral("Ignorer"), QStringLiteral("Facture A4/A5"), QStringLiteral("Aperçu"), QStringLiteral("Imprimer")},
        [this, s, folioId, enregistreeLe, suite](const QString& choix) {
            if (choix.isEmpty() || choix == QStringLiteral("Ignorer")) {
                suite();
                return;
            }
            _lireReglagesDocuments(
                [this, s, folioId, enregistreeLe, choix, suite](const ReglagesDocuments& lu) {
                    _imprimerRecu(choix, s, s.recu(folioId, enregistreeLe, lu.config), lu.impression, suite);
                },
                [this, suite](const QString& message) {
                    erreur(message);
                    suite();
                });
        },
        true, QStringLiteral("Imprimer"), QStringLiteral("Ignorer"));
}

// The receipt of a recorded sale as the cashier chose it: the ticket (here or on the PC that
// prints), its preview, or the A4/A5 invoice's own dialog.
void VenteScreen::_imprimerRecu(const QString& choix, const InstantaneVente& s, RecuVenteData recu,
                                const TicketPrinterConfig& impr, std::function<void()> suite)
{
    const int folioId = recu.folioId;
    const QString clientNom = s.clientNomRecu();
    const double total = s.montants.totalApresRemise;
    if (choix == QStringLiteral("Imprimer")) {
        if (impr.reporterTicketsSurPc) {
            if (dependances_.operations.relais)
                dependances_.operations.relais(this, folioId, TypesImpression::ticketVente, total, clientNom);
        } else {
            lancerTache(
                this,
                [f = dependances_.operations.imprimerVente, recu]() -> std::optional<QString> {
                    return f ? f(recu) : std::nullopt;
                },
                [this](const std::optional<QString>& message) {
                    if (message) erreur(*message);
                },
                [this](const QString& message) { erreur(message); });
        }
        suite();
    } else if (choix == QStringLiteral("Aperçu")) {
        apercuVenteTicket(this, recu, impr);
        suite();
    } else {
        // What is left is Facture A4/A5, the caller having dealt with Ignorer and an empty answer.
        // `recu` is taken by value, so this PC's invoice format can replace the shop's without
        // touching the caller's data.
        recu.config.formatFacture = impr.factureSecondaireFormat;
        // `suite` is passed on instead of being called, as the invoice has a dialog of its own to
        // be answered first.
        _dialogFacture(recu, impr, total, clientNom, std::move(suite));
    }
}

// Annuler and an empty answer match neither branch and go straight to `suite`, so giving up the
// invoice still lets the sale's flow end.
void VenteScreen::_dialogFacture(const RecuVenteData& recu, const TicketPrinterConfig& impr, double total,
                                 const QString& clientNom, std::function<void()> suite)
{
    dialogueChoix(this, QStringLiteral("dialogueFacture"), QStringLiteral("Facture A4/A5"), QString(),
                  {QStringLiteral("Annuler"), QStringLiteral("Aperçu"), QStringLiteral("Imprimer")},
                  [this, recu, impr, total, clientNom, suite](const QString& c) {
                      if (c == QStringLiteral("Aperçu")) {
                          apercuRecuVente(this, recu);
                      } else if (c == QStringLiteral("Imprimer")) {
                          // Invoices have their own relay flag, apart from the one for tickets: a
                          // PC may print its tickets itself and pass its A4/A5 invoices on, or the
                          // reverse.
                          if (impr.reporterFacturesSurPc) {
                              if (dependances_.operations.relais)
                                  dependances_.operations.relais(this, recu.folioId, TypesImpression::factureA4A5,
                                                                 total, clientNom);
                          } else {
                              _imprimerFactureA4A5(recu, impr.factureSecondaireImprimante);
                          }
                      }
                      suite();
                  });
}

// The shop's settings and this PC's printer settings that a receipt or a ticket needs, read
// on a worker; `echec` gets the message of a failed read.
void VenteScreen::_lireReglagesDocuments(std::function<void(const ReglagesDocuments&)> succes,
                                         std::function<void(const QString&)> echec)
{
    // Both reads share one task, so `succes` gets the two settings together or is not called at
    // all. An unset reader gives ConfigCave::vide() or a default TicketPrinterConfig in its place.
    lancerTache(
        this,
        [c = dependances_.source.config, i = dependances_.source.configImpression] {
            return ReglagesDocuments{c ? c() : ConfigCave::vide(), i ? i() : TicketPrinterConfig{}};
        },
        std::move(succes), std::move(echec));
}

// Prints by one of two routes. Without a configured printer, the PDF is built on a worker and then
// handed to the print dialog; with one, the worker builds the PDF and prints it with no further
// question.
void VenteScreen::_imprimerFactureA4A5(const RecuVenteData& recu, const QString& imprimante)
{
    // Folio 42 gives the job name Recu_Folio_42.
    const QString nomTravail = QStringLiteral("Recu_Folio_%1").arg(recu.folioId);
    if (imprimante.isEmpty()) {
        // The system print dialog, with the document built off the GUI thread.
        lancerTache(
            this, [recu] { return DocumentsPdf::genererRecuPdf(recu); },
            [this, nomTravail](const QByteArray& pdf) {
                dialoguesDocument()->imprimer(this, pdf, nomTravail, [this](std::optional<QString> message) {
                    if (message) erreur(QStringLiteral("Erreur impression facture : ") + *message);
                });
            },
            [this](const QString& message) { erreur(QStringLiteral("Erreur impression facture : ") + message); });
        return;
    }
    lancerTache(
        this,
        [recu, imprimante, nomTravail]() -> std::optional<QString> {
            const auto pont = TicketPrinterService::composition().pont;
            // The name comes from the settings, so it is looked up among the printers present
            // before the PDF is built.
            if (!pont || !pont->imprimantes().contains(imprimante))
                return QStringLiteral("Imprimante \"%1\" introuvable").arg(imprimante);
            try {
                pont->imprimerPdf(imprimante, DocumentsPdf::genererRecuPdf(recu), nomTravail,
                                  TicketPrinterService::composition().delais.travailSysteme);
            } catch (const EchecTravailSysteme& e) {
                // The prefix is added here because the success callback shows a returned message
                // as it stands, and the not-found message above goes without it. The failure
                // callback adds the prefix itself.
                return QStringLiteral("Erreur impression facture : ") + e.raison;
            }
            return std::nullopt;
        },
        [this](const std::optional<QString>& message) {
            if (message) erreur(*message);
        },
        [this](const QString& message) { erreur(QStringLiteral("Erreur impression facture : ") + message); });
}

// ---------------------------------------------------------------------------------------
// Credit note

void VenteScreen::_nouvelAvoir()
{
    if (!encaissement_.enSaisie()) return;
    // Till and user are read before the dialog opens and copied into its callback, so the credit
    // note carries those in force at that moment.
    const std::optional<int> caisse = dependances_.caisseId ? dependances_.caisseId() : std::nullopt;
    const std::optional<int> user = dependances_.utilisateurId ? dependances_.utilisateurId() : std::nullopt;
    dialogueNouvelAvoir(
        this,
        // Under the token the dialog keeps for its entry.
        [f = dependances_.operations.creerAvoir, caisse, user](const SaisieNouvelAvoir& s,
                                                               const QString& jeton) -> std::optional<Avoir> {
            return f ? f(caisse, s.client, user, s.motif, s.montant, s.notes, jeton) : std::nullopt;
        },
        [this](const Avoir& avoir) {
            information(QStringLiteral("Avoir créé"));
            // Announced before the settings are read, so a failed read costs the preview but not
            // the signal.
            Q_EMIT avoirCree(avoir.id);
            _lireReglagesDocuments(
                [this, a = avoir](const ReglagesDocuments& lu) {
                    apercuAvoirTicket(this, a, lu.config, lu.impression);
                },
                [this](const QString& message) { erreur(message); });
        },
        // The till being closed (CaisseVerrouilleeException) and any other failure.
        [this](const QString& message) {
            erreur(message.isEmpty() ? QStringLiteral("Erreur lors de la création") : message);
        });
}
