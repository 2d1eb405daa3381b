#include "screens/vente/caisse_encaissement_screen.h"

#include "core/utils/tache.h"
#include "models/file_impression.h"
#include "screens/shared/apercus_documents.h"
#include "screens/shared/dialogue_choix.h"
#include "screens/vente/caisse_encaissement_interne.h"
#include "services/vente/historique_vente_service.h"
#include "services/base/parametres_service.h"

#include <QtConcurrent/QtConcurrentRun>

// The tickets of a collection: the credit note of a walk-in overpayment, printed without
// asking, and the sale's ticket, previewed or printed as the cashier chooses, each step
// named: the settings read, then the receipt read, then the print.

using namespace EncaissementCaisse;

// --- printing ----------------------------------------------------------------------------

void CaisseEncaissementScreen::lireReglagesImpression(std::function<void(const ReglagesImpression&)> suite,
                                                      std::function<void(const QString&)> echec)
{
    DatabaseService* db = dep_.db;
    const std::optional<ConfigCave> connue = config_;
    auto configImpression = dep_.configImpression;
    lancerTache(
        this,
        [db, connue, configImpression] {
            return ReglagesImpression{connue ? *connue : ParametresService(*db).getConfig(),
                                      configImpression ? configImpression() : TicketPrinterConfig{}};
        },
        std::move(suite), std::move(echec));
}

void CaisseEncaissementScreen::imprimerAvoir(const Avoir& avoir)
{
    lireReglagesImpression(
        [this, avoir](const ReglagesImpression& r) {
            if (r.second.reporterTicketsSurPc) {
                if (dep_.relayer)
                    dep_.relayer(this, avoir.id, TypesImpression::avoir, avoir.montant,
                                 OptionsRelais{.clientNom = avoir.client_nom, .silencieux = true});
                return;
            }
            if (!dep_.imprimerAvoir) return;
            auto imprimer = dep_.imprimerAvoir;
            const ConfigCave config = r.first;
            // Printed without asking; its answer is not shown.
            (void)QtConcurrent::run(&poolAttente(), [imprimer, avoir, config] { (void)imprimer(avoir, config); });
        },
        // Fallback: printed without asking, a credit note says nothing; "Avoirs" prints it again.
        [](const QString&) {});
}

void CaisseEncaissementScreen::imprimerTicketCaisse(const QString& caissier, const QString& clientNom, int folioId,
                                                    double montant)
{
    // Opens on "Imprimer", which Return presses; Escape answers "Ignorer".
    const QString ignorer = QStringLiteral("Ignorer"), apercu = QStringLiteral("Aperçu"),
                  imprimer = QStringLiteral("Imprimer");
    dialogueChoix(
        this, QStringLiteral("ticketEncaissement"), QStringLiteral("Encaissement N°%1 enregistré").arg(folioId),
        QStringLiteral("Voulez-vous imprimer le ticket de caisse ?"), {ignorer, apercu, imprimer},
        [this, caissier, clientNom, folioId, montant, apercu, imprimer](const QString& choix) {
            if (choix != apercu && choix != imprimer) return;
            const DemandeTicket demande{caissier, clientNom, folioId, montant, choix == imprimer};
            lireReglagesImpression([this, demande](const ReglagesImpression& r) { ticketReglagesLus(demande, r); },
                                   [this](const QString& m) { snack(m, true); });
        },
        true, imprimer, ignorer);
}

// The settings are read: a ticket printed on another PC is queued there; otherwise the
// stored receipt is read, as a reprint reads it.
void CaisseEncaissementScreen::ticketReglagesLus(const DemandeTicket& demande, const ReglagesImpression& r)
{
    const TicketPrinterConfig reglages = r.second;
    if (demande.imprimer && reglages.reporterTicketsSurPc) {
        if (dep_.relayer)
            dep_.relayer(this, demande.folioId, TypesImpression::ticketVente, demande.montant,
                         OptionsRelais{.clientNom = demande.clientNom, .silencieux = false});
        return;
    }
    DatabaseService* db = dep_.db;
    const ConfigCave config = r.first;
    const int folioId = demande.folioId;
    const QString caissier = demande.caissier;
    lancerTache(
        this,
        [db, folioId, config, caissier] {
            return HistoriqueVenteService(*db).getRecuPourReimpression(folioId, config, caissier);
        },
        [this, demande, reglages](const std::optional<RecuVenteData>& recu) { ticketRecuLu(demande, reglages, recu); },
        [this, folioId](const QString&) {
            snack(QStringLiteral("Impossible de charger le ticket de la vente N°%1").arg(folioId), true);
        });
}

// The receipt is read: previewed, or printed off the GUI thread.
void CaisseEncaissementScreen::ticketRecuLu(const DemandeTicket& demande, const TicketPrinterConfig& reglages,
                                            const std::optional<RecuVenteData>& recu)
{
    if (!recu) {
        snack(QStringLiteral("Impossible de charger le ticket de la vente N°%1").arg(demande.folioId), true);
        return;
    }
    if (!demande.imprimer) {
        apercuVenteTicket(this, *recu, reglages);
        return;
    }
    auto imprimerVente = dep_.imprimerVente;
    const RecuVenteData donnees = *recu;
    lancerTache(
        this,
        [imprimerVente, donnees]() -> std::optional<QString> {
            return imprimerVente ? imprimerVente(donnees) : std::nullopt;
        },
        [this](const std::optional<QString>& erreur) {
            if (erreur) snack(*erreur, true);
        },
        [this](const QString& m) { snack(m, true); });
}
