/*
 * Carries out the reprints, the cancellation and the printed list of the sales screen. Each action
 * copies the selected sale or the filter first, because dialogues and background tasks answer
 * later, when the selection may have changed. A reprint asks for preview or print, reads the
 * receipt with this PC's printer settings, then previews it, queues it for another PC or prints it
 * here. A cancellation moves tentative_ through started, failed, unknown or succeeded, and the
 * detail pane is redrawn or reloaded after each answer.
 */
#include "screens/vente/historique_vente_screen.h"

#include "core/sql/connexion_sql.h"
#include "core/utils/formatters.h"
#include "core/utils/tache.h"
#include "documents/recu_vente_pdf.h"
#include "services/peripheriques/ticket_printer_service.h"
#include "models/file_impression.h"
#include "screens/shared/apercus_documents.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/champ_recherche.h"
#include "screens/shared/impression_liste.h"
#include "screens/shared/roles_theme.h"
#include "screens/shared/impression_relais.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/vues_partagees.h"
#include "screens/vente/historique_vente_liste_pdf.h"
#include "screens/vente/historique_vente_screen_interne.h"
#include "services/base/auth_service.h"
#include "services/base/parametres_service.h"
#include "services/base/services_application.h"
#include "services/peripheriques/transports_impression.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// What is done from the list and the detail pane: reprints, the cancellation, the printed list.

using namespace HistoriqueVenteRegles;
using HistoriqueVenteInterne::couleurCss;
using HistoriqueVenteInterne::etiquette;

// What a reprint needs, read in a single task. An empty recu means the sale could not be read, and
// imprimante is then left null, so test recu before dereferencing either one.
struct HistoriqueVenteScreen::DonneesRecu {
    std::optional<RecuVenteData> recu;
    std::shared_ptr<const TicketPrinterConfig> imprimante;
};

// Asks whether to preview or print, then passes the answer to suite: true for a preview, false for
// a print. Closing without a choice calls nothing, so suite must not be relied on for clean-up. A
// selection must exist, which both callers check first.
void HistoriqueVenteScreen::choisirReimpression(const QString& titre, std::function<void(bool apercu)> suite)
{
    const LigneHistorique v = *selection_;
    demanderChoixImpression(this, titre, QStringLiteral("Folio N°%1 — %2").arg(v.folioId).arg(v.clientNom),
                            [suite = std::move(suite)](ChoixImpression choix) {
                                if (choix != ChoixImpression::aucun) suite(choix == ChoixImpression::apercu);
                            });
}

// Reads the receipt and the printer settings in a task, then hands both to suite. suite runs only
// when the receipt was found, which is why sortirTicket and sortirFacture dereference its two
// fields without a test. A missing receipt and a thrown error show the same message.
void HistoriqueVenteScreen::lireDonneesRecu(const LigneHistorique& vente,
                                            std::function<void(const DonneesRecu&)> suite)
{
    // The task works on its own copy of the service and on a cashier name taken beforehand, so it
    // does not touch the screen's members. parametres is held by reference and must outlive the
    // task.
    HistoriqueVenteService service = service_;
    ParametresService& parametres = services_.parametres;
    const QString caissier = services_.auth.userNomComplet();
    const int id = vente.folioId;
    lancerTache(
        this,
        [service, &parametres, caissier, id]() mutable {
            DonneesRecu d;
            d.recu = service.getRecuPourReimpression(id, parametres.getConfig(), caissier);
            if (d.recu) d.imprimante = TicketPrinterService::config();
            return d;
        },
        [this, suite = std::move(suite)](const DonneesRecu& d) {
            if (!d.recu) {
                SnackBar::afficher(this, QStringLiteral("Impossible de charger les données de la vente"),
                                   SnackBar::Type::erreur);
                return;
            }
            suite(d);
        },
        [this](const QString&) {
            SnackBar::afficher(this, QStringLiteral("Impossible de charger les données de la vente"),
                               SnackBar::Type::erreur);
        });
}

void HistoriqueVenteScreen::reimprimerTicket()
{
    if (!selection_) return;
    // Copied because two asynchronous steps follow, the choice and the read. Another sale may be
    // selected meanwhile, and the one that was asked for must still come out.
    const LigneHistorique vente = *selection_;
    choisirReimpression(QStringLiteral("Ticket"), [this, vente](bool apercu) {
        lireDonneesRecu(vente, [this, vente, apercu](const DonneesRecu& d) { sortirTicket(vente, apercu, d); });
    });
}

// Sends the ticket to one of three places, tested in this order: preview, relay queue, local
// printer. A preview therefore opens here even when this PC passes its tickets on to another one.
void HistoriqueVenteScreen::sortirTicket(const LigneHistorique& vente, bool apercu, const DonneesRecu& d)
{
    const TicketPrinterConfig& r = *d.imprimante;
    if (apercu) {
        apercuVenteTicket(this, *d.recu, r);
        return;
    }
    if (r.reporterTicketsSurPc) {
        // Only the folio, the document type, the total and the client name are queued, not the
        // receipt that was just read.
        enfilerImpressionRelais(this, services_, vente.folioId, TypesImpression::ticketVente, vente.total,
                                {.clientNom = vente.clientNom});
        return;
    }
    // d is a reference that ends with this callback, so the print job captures its own copy of the
    // receipt.
    const RecuVenteData recu = *d.recu;
    imprimerIci(this, [recu] { return TicketPrinterService::imprimerVente(recu); });
}

void HistoriqueVenteScreen::reimprimerFacture()
{
    if (!selection_) return;
    const LigneHistorique vente = *selection_;
    choisirReimpression(QStringLiteral("Facture A4/A5"), [this, vente](bool apercu) {
        lireDonneesRecu(vente, [this, vente, apercu](const DonneesRecu& d) { sortirFacture(vente, apercu, d); });
    });
}

// Same order as sortirTicket, but the local print then has two routes: the configured printer, or
// the system dialogue when none is named.
void HistoriqueVenteScreen::sortirFacture(const LigneHistorique& vente, bool apercu, const DonneesRecu& d)
{
    const TicketPrinterConfig& r = *d.imprimante;
    // d is const, so the format is changed on a copy. It is set before the first branch so that
    // the preview and both local prints share the same page size.
    RecuVenteData recu = *d.recu;
    // This PC's invoice format, not the shop's.
    recu.config.formatFacture = r.factureSecondaireFormat;
    if (apercu) {
        apercuRecuVente(this, recu);
        return;
    }
    if (r.reporterFacturesSurPc) {
        enfilerImpressionRelais(this, services_, vente.folioId, TypesImpression::factureA4A5, vente.total,
                                {.clientNom = vente.clientNom});
        return;
    }
    const QString nomTravail = QStringLiteral("Recu_Folio_%1").arg(vente.folioId);
    // An empty printer name means none was set for invoices on this PC, so the user picks one in
    // the dialogue.
    if (r.factureSecondaireImprimante.isEmpty()) imprimerFactureParDialogue(recu, nomTravail);
    else imprimerFactureSur(r.factureSecondaireImprimante, recu, nomTravail);
}

// Adds the "Erreur impression facture" prefix itself, so pass it the bare reason.
void HistoriqueVenteScreen::echecFacture(const QString& message)
{
    SnackBar::afficher(this, QStringLiteral("Erreur impression facture : ") + message, SnackBar::Type::erreur);
}

// Prints on a named printer without a dialogue. Expected failures come back as a finished message,
// and an empty optional means the job was sent. Other exceptions reach the last callback, which
// goes through echecFacture.
void HistoriqueVenteScreen::imprimerFactureSur(const QString& imprimante, const RecuVenteData& recu,
                                               const QString& nomTravail)
{
    lancerTache(
        this,
        [recu, imprimante, nomTravail]() -> std::optional<QString> {
            const CompositionImpression c = TicketPrinterService::composition();
            // Tested before the PDF is built, so a printer that was renamed or removed gives a
            // message naming it.
            if (!c.pont->imprimantes().contains(imprimante))
                return QStringLiteral("Imprimante \"%1\" introuvable").arg(imprimante);
            try {
                c.pont->imprimerPdf(imprimante, DocumentsPdf::genererRecuPdf(recu), nomTravail, c.delais.travailSysteme);
            } catch (const EchecTravailSysteme& e) {
                // The prefix is added here because the success callback shows this text as it is;
                // going through echecFacture as well would print it twice.
                return QStringLiteral("Erreur impression facture : ") + e.raison;
            }
            return std::nullopt;
        },
        [this](const std::optional<QString>& erreur) {
            if (erreur) SnackBar::afficher(this, *erreur, SnackBar::Type::erreur);
        },
        [this](const QString& m) { echecFacture(m); });
}

// Builds the PDF in the task and opens the print dialogue only from the success callback, once the
// bytes are ready.
void HistoriqueVenteScreen::imprimerFactureParDialogue(const RecuVenteData& recu, const QString& nomTravail)
{
    // The dialogue answers at an unknown later time. The guarded pointer turns null if the screen
    // is destroyed first, and the error is then dropped.
    QPointer<HistoriqueVenteScreen> moi(this);
    const auto imprimer = [this, moi, nomTravail](const QByteArray& pdf) {
        dialoguesDocument()->imprimer(this, pdf, nomTravail, [moi](std::optional<QString> erreur) {
            if (erreur && moi) moi->echecFacture(*erreur);
        });
    };
    lancerTache(
        this, [recu] { return DocumentsPdf::genererRecuPdf(recu); }, imprimer,
        [this](const QString& m) { echecFacture(m); });
}

// Checks that a cancellation may start, then asks for confirmation. Nothing is written here:
// lancerAnnulation does that once the dialogue is accepted.
void HistoriqueVenteScreen::annulerVente()
{
    // The lock in tentative_ is tested here as well as on the button, so a direct call cannot open
    // a second cancellation over one that still holds it.
    if (!selection_ || tentative_.saisieVerrouillee()) return;
    const LigneHistorique vente = *selection_;
    if (!services_.auth.caisseId()) {
        alerterCaisseRequise(this, QStringLiteral("Vous devez être rattaché à une caisse pour annuler une vente."));
        return;
    }
    auto* dialogue = new QDialog(this);
    dialogue->setObjectName(QStringLiteral("confirmationAnnulation"));
    // The dialogue is opened without blocking and this method returns at once, so Qt must delete
    // it when it closes.
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->setWindowTitle(QStringLiteral("Annuler la vente"));
    dialogue->setWindowModality(Qt::WindowModal);
    auto* colonne = new QVBoxLayout(dialogue);
    colonne->addWidget(etiquette(QStringLiteral("Annuler la vente"), dialogue, true));
    auto* folio =
        libelleBrut(new QLabel(QStringLiteral("Folio N°%1 — %2").arg(vente.folioId).arg(vente.clientNom), dialogue));
    QFont f = folio->font();
    f.setWeight(QFont::DemiBold);
    folio->setFont(f);
    colonne->addWidget(folio);
    colonne->addWidget(new QLabel(QStringLiteral("Cette action est irréversible."), dialogue));
    colonne->addWidget(new QLabel(QStringLiteral("Elle va restaurer le stock et les soldes clients."), dialogue));
    auto* boutons = new QDialogButtonBox(dialogue);
    boutons->addButton(QStringLiteral("Non, garder"), QDialogButtonBox::RejectRole);
    QPushButton* oui = boutons->addButton(QStringLiteral("Oui, annuler la vente"), QDialogButtonBox::AcceptRole);
    oui->setObjectName(QStringLiteral("ouiAnnuler"));
    oui->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; padding: 4px 10px; }")
                           .arg(roleCouleur(RoleCouleur::danger).plein.name(), roleCouleur(RoleCouleur::danger).surPlein.name()));
    colonne->addWidget(boutons);
    connect(boutons, &QDialogButtonBox::accepted, dialogue, &QDialog::accept);
    connect(boutons, &QDialogButtonBox::rejected, dialogue, &QDialog::reject);
    // finished is emitted for both buttons and for a dialogue closed with Escape, which counts as
    // a rejection. Only an explicit yes goes on, with the folio captured when the question was
    // asked.
    connect(dialogue, &QDialog::finished, this, [this, vente](int resultat) {
        if (resultat == QDialog::Accepted) lancerAnnulation(vente.folioId);
    });
    dialogue->open();
}

namespace {

// What an attempt of a cancellation answered; `inconnue` when its commit got no answer.
struct IssueAnnulation {
    // Holds a real answer only when inconnue is empty; otherwise it is default-built and must not
    // be read.
    ResultatAnnulation resultat;
    std::optional<QString> inconnue;
};

} // namespace

// Runs one attempt, the first or a retry, and sorts its end into three cases. An unknown outcome
// offers a retry, a refusal or an error goes through echec, and a success reloads the list. A
// retry uses the same folio, so a sale that is already cancelled is reported as dejaAnnulee.
void HistoriqueVenteScreen::lancerAnnulation(int id)
{
    // The attempt is identified by the folio in decimal, so sale 42 gives "42" on the first try
    // and on each retry.
    tentative_.commencer(QByteArray::number(id));
    // majDetail rebuilds this button, so it is looked up by name rather than kept in a member. It
    // may be absent, for instance when no sale is shown.
    if (auto* bouton = findChild<QPushButton*>(QStringLiteral("annulerVente"))) bouton->setEnabled(false);
    HistoriqueVenteService service = service_;
    const EcritureAnnulation ecriture = ecriture_;
    // Shared by a refused cancellation and a thrown error. tentative_ must change before
    // majDetail, which reads its lock to enable or disable the new button. The state is then read
    // again, because a retry can fail while the first attempt is still unresolved.
    const auto echec = [this, id](const QString& message) {
        tentative_.echouer();
        majDetail();
        SnackBar::afficher(this, message, SnackBar::Type::erreur, 6000);
        // A retry that failed outright leaves the first attempt's outcome unknown.
        if (tentative_.etat() == TentativeEcriture::Etat::IssueInconnue)
            proposerReprise(id, ErreurBd::messageIssueInconnue());
    };
    lancerTache(
        this,
        [service, ecriture, id]() mutable {
            // Captures by reference the locals of this task, so an injected ecriture must call it
            // before returning and must not keep it.
            const std::function<ResultatAnnulation()> annuler = [&] { return service.annulerVente(id); };
            try {
                return IssueAnnulation{ecriture ? ecriture(annuler) : annuler(), std::nullopt};
            } catch (const ErreurBd& e) {
                // Only a lost answer becomes a value, since the sale may then be cancelled or not.
                // Other database errors are rethrown and end in the failure callback with the
                // generic message.
                if (!e.issueInconnue()) throw;
                return IssueAnnulation{{}, e.message()};
            }
        },
        [this, id, echec](const IssueAnnulation& issue) {
            // Tested first, because resultat means nothing in this case.
            if (issue.inconnue) {
                tentative_.issueInconnue();
                majDetail();
                proposerReprise(id, *issue.inconnue);
                return;
            }
            const ResultatAnnulation& r = issue.resultat;
            if (!r.success) {
                echec(r.message.value_or(QStringLiteral("Erreur lors de l'annulation")));
                return;
            }
            // The attempt is closed before the reload, so that a redraw finds tentative_ released.
            tentative_.reussir();
            charger();
            // Found cancelled already (the attempt whose answer was lost went through): done.
            SnackBar::afficher(this,
                               r.dejaAnnulee ? r.message.value_or(HistoriqueVenteService::messageDejaAnnulee())
                                             : QStringLiteral("Vente N°%1 annulée avec succès").arg(id),
                               SnackBar::Type::succes);
        },
        [echec](const QString&) { echec(QStringLiteral("Erreur lors de l'annulation")); });
}

// Offers the two ways out of an unknown outcome. A retry goes back through lancerAnnulation and
// may end here again if its answer is lost too. Giving up releases the attempt and reloads the
// list, which then shows what the database really holds.
void HistoriqueVenteScreen::proposerReprise(int id, const QString& message)
{
    proposerIssueInconnue(
        this, QStringLiteral("Annulation peut-être enregistrée"), message, [this, id] { lancerAnnulation(id); },
        [this] {
            tentative_.abandonner();
            charger();
        });
}

// Counts and sums the filter first, then opens the print choice with those figures. The rows
// themselves are read later, when the document is built.
void HistoriqueVenteScreen::imprimerListe()
{
    // One snapshot of the filter serves the count, the caption and the rows, so changing a field
    // while the choice is open does not mix two filters.
    FiltreListeVentes filtre{du_->date(), au_->date(), recherche_->text(), statut_->currentData().toString(),
                             mode_->currentData().toString()};
    HistoriqueVenteService service = service_;
    ParametresService& parametres = services_.parametres;
    // Disabled while the summary is read, so repeated clicks do not start several prints. Both
    // callbacks must enable it again, and they do so only if the page on screen has sales.
    boutonImprimerListe_->setEnabled(false);
    lancerTache(
        this,
        [service, filtre]() mutable {
            return service.getVentesResume(filtre.recherche, filtre.du, filtre.au, filtre.mode, filtre.statut);
        },
        [this, service, filtre, &parametres](const ResumeVentes& resume) {
            boutonImprimerListe_->setEnabled(!lignes_.isEmpty());
            ImpressionListe impression;
            // With 12 sales in the filter the caption starts "12 vente(s)", followed by the two
            // dates. The count covers the whole filter, not the page on screen.
            impression.contenuChoix = QStringLiteral("%1 vente(s) — %2 → %3")
                                          .arg(resume.total)
                                          .arg(Formatters::date(filtre.du), Formatters::date(filtre.au));
            impression.prefixe = QStringLiteral("HistoriqueVentes");
            impression.titreApercu = QStringLiteral("Historique des ventes");
            impression.du = filtre.du;
            impression.au = filtre.au;
            impression.paysage = false;
            impression.margePt = 24;
            impression.lireConfig = [&parametres] { return parametres.getConfig(); };
            // The printed sum is the one from the summary; it is not added up again from the rows.
            const double total = resume.montant;
            // Every sale of the filter is read once the user chose, off the GUI thread.
            impression.document = [service, filtre, total](const ConfigCave& config, const MiseEnPage::Polices& polices,
                                                           const MiseEnPage::FormatPage& format, bool a4) mutable {
                // The status comes last here, after the numeric argument, whereas getVentesResume
                // takes it right after the mode.
                const QList<LigneHistorique> ventes =
                    service.getVentes(filtre.recherche, filtre.du, filtre.au, filtre.mode, 0, filtre.statut);
                return construireListeVentesPdf(config, polices, format, a4, filtre, total, ventes);
            };
            ::imprimerListe(this, std::move(impression));
        },
        [this](const QString& message) {
            boutonImprimerListe_->setEnabled(!lignes_.isEmpty());
            SnackBar::afficher(this, QStringLiteral("Impression impossible : %1").arg(message), SnackBar::Type::erreur);
        });
}
