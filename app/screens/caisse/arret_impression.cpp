/*
 * Carries a closing from the choice of output to the ticket, the preview or the A4/A5 page.
 * arretSaisi and arretStocke turn a fresh and a stored closing into the same ArretAImprimer, so
 * the printing steps need not know where it came from. imprimerArret asks for the output, reads
 * the shop's configuration in a task, then branches. The steps are chained by callbacks that run
 * after the calling function has returned: they hold the screen through a QPointer and the closing
 * by copy, but the services by reference, so the services must outlive them.
 */
#include "screens/caisse/arret_impression.h"

#include "core/pdf/polices_pdf.h"
#include "core/utils/formatters.h"
#include "screens/shared/app_theme.h"
#include "core/utils/tache.h"
#include "documents/arret_caisse_document.h"
#include "services/peripheriques/ticket_printer_service.h"
#include "models/file_impression.h"
#include "screens/shared/apercus_documents.h"
#include "screens/shared/dialogue_apercu.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/impression_liste.h"
#include "screens/shared/impression_relais.h"
#include "screens/shared/snack_bar.h"
#include "services/base/parametres_service.h"
#include "services/base/services_application.h"
#include "services/peripheriques/transports_impression.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>

namespace {

// The null test comes first because the QPointer clears itself when the screen is destroyed. A
// screen that exists but is hidden, for instance behind another tab, counts as gone too, so no
// dialog or message appears over something else.
bool toujoursAffiche(const QPointer<QWidget>& ecran) { return ecran && ecran->isVisible(); }

enum class ChoixArret { aucun, facture, apercu, imprimer };

// Returns as soon as the dialog is shown; the answer comes later through `suite`. Closing without
// a choice also calls `suite`, with `aucun`, so the caller must handle that value.
void demanderChoixArret(QWidget* parent, const QDateTime& moment, bool reimpression,
                        std::function<void(ChoixArret)> suite)
{
    auto* dialogue = new QDialog(parent);
    dialogue->setObjectName(QStringLiteral("impressionArret"));
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->setWindowTitle(QStringLiteral("Impression arrêt"));
    dialogue->setWindowModality(Qt::WindowModal);
    dialogue->setMinimumWidth(420);

    auto* colonne = new QVBoxLayout(dialogue);
    colonne->setContentsMargins(20, 18, 20, 14);
    colonne->setSpacing(14);
    auto* titre = new QLabel(QStringLiteral("Impression arrêt"), dialogue);
    titre->setProperty("role", QStringLiteral("titre"));
    QFont police = titre->font();
    police.setBold(true);
    police.setPointSizeF(police.pointSizeF() * 1.2);
    titre->setFont(police);
    colonne->addWidget(titre);
    colonne->addWidget(
        new QLabel(QStringLiteral("Arrêt du %1").arg(Formatters::dateHeure(moment)), dialogue));

    // Shared between the buttons' handlers and the finished handler, which all outlive this
    // function. It starts at `aucun`, which is what Escape, the window's close button or the flat
    // button leave in it.
    auto choix = std::make_shared<ChoixArret>(ChoixArret::aucun);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch();
    auto* fermer = new QPushButton(reimpression ? QStringLiteral("Annuler") : QStringLiteral("Fermer"), dialogue);
    fermer->setFlat(true);
    fermer->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
                              .arg(AppTheme::courant().primaire.name()));
    boutons->addWidget(fermer);
    QObject::connect(fermer, &QPushButton::clicked, dialogue, &QDialog::reject);
    const auto ajouter = [&](QStyle::StandardPixmap icone, const QString& texte, ChoixArret valeur) {
        auto* bouton = new QPushButton(dialogue->style()->standardIcon(icone), texte, dialogue);
        boutons->addWidget(bouton);
        QObject::connect(bouton, &QPushButton::clicked, dialogue, [dialogue, choix, valeur] {
            *choix = valeur;
            // accept() emits finished, whose handler reads the choice, so the value must be stored
            // before this call.
            dialogue->accept();
        });
        return bouton;
    };
    ajouter(QStyle::SP_FileIcon, QStringLiteral("Facture A4/A5"), ChoixArret::facture);
    ajouter(QStyle::SP_FileDialogContentsView, QStringLiteral("Aperçu"), ChoixArret::apercu);
    auto* imprimer = ajouter(QStyle::SP_FileDialogDetailedView, QStringLiteral("Imprimer"), ChoixArret::imprimer);
    imprimer->setProperty("plein", true);
    imprimer->setDefault(true);
    colonne->addLayout(boutons);

    QPointer<QWidget> garde(parent);
    // finished fires for accept and reject alike, so this one handler covers both ways out.
    // `suite` is dropped if the parent has been destroyed.
    QObject::connect(dialogue, &QDialog::finished, dialogue, [garde, choix, suite = std::move(suite)] {
        if (garde && suite)
            suite(*choix);
    });
    dialogue->open();
}

// Prints the ticket here or hands it to the relay, never both. The relay gets the closing's id,
// the document type and the counted total, not the ticket itself.
void imprimerTicket(QWidget* ecran, ServicesApplication& services, const ArretAImprimer& arret,
                    const ConfigCave& config)
{
    const std::shared_ptr<const TicketPrinterConfig> imprimante = TicketPrinterService::config();
    if (imprimante && imprimante->reporterTicketsSurPc) {
        enfilerImpressionRelais(ecran, services, arret.id, TypesImpression::arretCaisseTicket, arret.ticket.cntTotal);
        return;
    }
    QPointer<QWidget> garde(ecran);
    // The task takes its own copies of the ticket and configuration, since the references received
    // here may be gone when it runs.
    lancerTache(
        ecran, [ticket = arret.ticket, config] { return TicketPrinterService::imprimerArretCaisse(ticket, config); },
        [garde](const std::optional<QString>& message) {
            // A returned message is a printing problem to show; an empty optional leaves the
            // screen silent.
            if (message && toujoursAffiche(garde))
                SnackBar::afficher(garde, *message, SnackBar::Type::erreur);
        },
        [garde](const QString& message) {
            if (toujoursAffiche(garde))
                SnackBar::afficher(garde, message, SnackBar::Type::erreur);
        });
}

} // namespace

DialogueApercu* ouvrirApercuArret(QWidget* ecran, std::function<QByteArray()> construire, const QString& nom, bool a4,
                                  const QString& titre)
{
    OptionsApercu options;
    // The margins are 28 points on each side, about 10 mm (28 / 72 inch).
    options.formatInitial = QPageLayout(QPageSize(a4 ? QPageSize::A4 : QPageSize::A5), QPageLayout::Portrait,
                                        QMarginsF(28, 28, 28, 28), QPageLayout::Point);
    options.nomTravail = nom;
    options.nomEnregistrement = nom + QStringLiteral(".pdf");
    options.orientation = false;
    DialogueApercu::Forme forme;
    forme.entete = DialogueApercu::Entete::Bandeau;
    forme.boite = QSize(a4 ? 700 : 560, 720);
    forme.margeExterieure = 32;
    forme.fermeParClicExterieur = false;
    forme.marque = pixmapGlyphe(Glyphe::cadenas, 20, AppTheme::courant().surPlein);
    // The page layout offered by the preview is ignored: `construire` has already fixed its
    // format. The `a4` given to this function must therefore match the one inside `construire`, or
    // the window and initial format would disagree with the pages.
    auto* dialogue = new DialogueApercu(
        ecran, titre, ConstructeurPdf([c = std::move(construire)](const QPageLayout&) { return c(); }),
        std::move(options), forme);
    dialogue->setObjectName(QStringLiteral("apercuArret"));
    dialogue->open();
    return dialogue;
}

// `stocke` stays false here, which gives the choice dialog its "Fermer" button and the preview its
// title without a number.
ArretAImprimer arretSaisi(int id, const CaisseArretData& donnees, double cntEspeces, double cntMobile,
                          double cntCarte, const QString& notes, const QString& agent, const QDateTime& moment)
{
    ArretAImprimer arret;
    arret.id = id;
    arret.ticket = arretCaisseTicketDataFromSaisie(donnees, cntEspeces, cntMobile, cntCarte, notes, agent, moment);
    // The page closure owns a copy of the ticket, so it stays usable after the arguments are gone.
    // Changing `arret.ticket` later would alter the ticket printout but not this page.
    arret.page = [ticket = arret.ticket](const ConfigCave& config, const QFont& regular, const QFont& bold, bool a4) {
        return DocumentsPdf::buildArretCaissePagePdf(ticket, config, regular, bold, a4);
    };
    return arret;
}

ArretAImprimer arretStocke(const ArretHistorique& historique)
{
    ArretAImprimer arret;
    arret.id = historique.id;
    arret.stocke = true;
    arret.ticket = arretCaisseTicketDataFromHistorique(historique);
    // Built from the whole history record rather than from the ticket, by a different document
    // function from the one arretSaisi uses.
    arret.page = [historique](const ConfigCave& config, const QFont& regular, const QFont& bold, bool a4) {
        return DocumentsPdf::buildArretCaissePdf(historique, config, regular, bold, a4);
    };
    return arret;
}

QString nomFichierArret(const QDateTime& moment)
{
    // The time goes down to the minute, without a colon, which Windows refuses in file names:
    // 14:07 ends the name with "_1407". Two closings in the same minute share a name.
    return QStringLiteral("ArretCaisse_") + moment.toString(QStringLiteral("dd-MM-yyyy_HHmm"));
}

void imprimerArret(QWidget* ecran, ServicesApplication& services, const ArretAImprimer& arret)
{
    QPointer<QWidget> garde(ecran);
    // `arret` is captured by copy because the caller's object may be gone by the time the user
    // answers.
    demanderChoixArret(ecran, arret.ticket.dateArret, arret.stocke, [garde, &services, arret](ChoixArret choix) {
        if (choix == ChoixArret::aucun || !toujoursAffiche(garde))
            return;
        ParametresService* parametres = &services.parametres;
        // The configuration is read again for each printout, after the choice, so a cancelled
        // dialog costs no read.
        lancerTache(
            garde.data(), [parametres] { return parametres->getConfig(); },
            [garde, &services, arret, choix](const ConfigCave& config) {
                // Checked a second time because the screen may have been closed or hidden while
                // the configuration was being read.
                if (!toujoursAffiche(garde))
                    return;
                switch (choix) {
                case ChoixArret::imprimer:
                    imprimerTicket(garde, services, arret, config);
                    break;
                case ChoixArret::apercu: {
                    const std::shared_ptr<const TicketPrinterConfig> imprimante = TicketPrinterService::config();
                    // With no printer configured the preview falls back on default settings, so
                    // the ticket can still be looked at.
                    const TicketPrinterConfig reglages = imprimante ? *imprimante : TicketPrinterConfig{};
                    apercuArretCaisseTicket(garde, arret.ticket, config, reglages);
                    break;
                }
                case ChoixArret::facture:
                    imprimerArretA4A5(garde, services, arret, config);
                    break;
                // Already turned away by the first test; listed so that the switch names each
                // value of the enum.
                case ChoixArret::aucun:
                    break;
                }
            },
            [garde](const QString& message) {
                if (toujoursAffiche(garde))
                    SnackBar::afficher(garde, message, SnackBar::Type::erreur);
            });
    });
}

void imprimerArretA4A5(QWidget* ecran, ServicesApplication& services, const ArretAImprimer& arret,
                       const ConfigCave& config)
{
    QPointer<QWidget> garde(ecran);
    demanderChoixImpression(ecran, QStringLiteral("Facture A4/A5"), QString(),
                            [garde, &services, arret, config](ChoixImpression choix) {
        if (choix == ChoixImpression::aucun || !toujoursAffiche(garde))
            return;
        const std::shared_ptr<const TicketPrinterConfig> imprimante = TicketPrinterService::config();
        // Only printing goes through the relay; a preview is made on this PC whatever the relay
        // setting.
        if (choix == ChoixImpression::imprimer && imprimante && imprimante->reporterFacturesSurPc) {
            enfilerImpressionRelais(garde, services, arret.id, TypesImpression::arretCaissePdf, arret.ticket.cntTotal);
            return;
        }
        const bool a4 = formatListeA4(config);
        const QString nom = nomFichierArret(arret.ticket.dateArret);
        // Preview and printing share this builder, so both give the same page. The fonts are
        // loaded when it runs, not when it is created.
        auto construire = [page = arret.page, config, a4] {
            return page(config, loadPdfFont(QStringLiteral("arial"), false), loadPdfFont(QStringLiteral("arial"), true),
                        a4);
        };
        if (choix == ChoixImpression::apercu) {
            ouvrirApercuArret(garde, construire, nom, a4,
                              arret.stocke ? QStringLiteral("Aperçu — Arrêt N°%1 du %2")
                                                 .arg(arret.id)
                                                 .arg(Formatters::date(arret.ticket.dateArret))
                                           : QStringLiteral("Aperçu — Arrêt de Caisse"));
            return;
        }
        lancerImpression(garde, construire, nom);
    });
}
