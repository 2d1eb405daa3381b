/*
 * Opens the preview boxes for sale tickets, invoices, closings, credit notes and undelivered
 * products. Each public function picks a title, a box size and a starting page, and wraps a PDF
 * generator in a lambda. One shared helper turns these into options, opens the dialog and returns
 * it at once, so the generator runs later, when the preview asks for bytes. The lambdas therefore
 * own copies of their records and ignore the page they are given, as each generator works from its
 * data alone.
 */
#include "screens/shared/apercus_documents.h"

#include "core/pdf/mise_en_page.h"
#include "documents/arret_caisse_ticket_pdf.h"
#include "documents/avoir_ticket_pdf.h"
#include "documents/recu_vente_pdf.h"
#include "documents/recu_vente_ticket_pdf.h"

#include <QStyle>

namespace {
// A roll has no height limit; the page handed to the builder is only a format to ignore.
constexpr qreal hauteurRouleau = 14400;

QPageLayout formatRouleau(const TicketPrinterConfig& reglages, DocumentsPdf::MargesTicket marges)
{
    // Width and margins come from the same printer settings the ticket builders receive, so the
    // preview's page agrees with the roll. Both are in points, hence the point units below;
    // ExactMatch keeps Qt from replacing the size with a nearby standard one.
    const DocumentsPdf::FormatTicket ticket = DocumentsPdf::formatTicket(reglages, marges);
    return QPageLayout(QPageSize(QSizeF(ticket.largeurPt, hauteurRouleau), QPageSize::Point, QString(),
                                 QPageSize::ExactMatch),
                       QPageLayout::Portrait, ticket.margesPt, QPageLayout::Point);
}

DialogueApercu* ouvrirDocument(QWidget* contexte, const QString& titre, QSize boite, QPageLayout format,
                               ConstructeurPdf constructeur, const QString& nomEnregistrement = QString())
{
    OptionsApercu options;
    options.formatInitial = std::move(format);
    options.nomTravail = titre;
    // Left empty by callers that offer no saving, which leaves the preview without a save button.
    options.nomEnregistrement = nomEnregistrement;
    DialogueApercu::Forme forme;
    forme.entete = DialogueApercu::Entete::Bandeau;
    forme.boite = boite;
    forme.margeExterieure = 32;
    forme.fermeParClicExterieur = false;
    // The parent may be null: the box then opens without the file icon, since the style is reached
    // through it.
    if (contexte)
        forme.marque = contexte->style()->standardPixmap(QStyle::SP_FileIcon);
    auto* dialogue = new DialogueApercu(contexte, titre, std::move(constructeur), std::move(options), forme);
    dialogue->open();
    return dialogue;
}
} // namespace

QPageLayout formatFacture(const ConfigCave& config)
{
    // The comparison is case-sensitive, so "a5" or an empty setting gives A4.
    const bool a5 = config.formatFacture == QStringLiteral("A5");
    return QPageLayout(QPageSize(a5 ? QPageSize::A5 : QPageSize::A4), QPageLayout::Portrait,
                       QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
}

QString nomFichierArretCaisse(const QDateTime& dateArret)
{
    // The time stops at the minute, so two closings at 14:07 on one day get the same name. An
    // invalid date formats as nothing and gives "ArretCaisse__Ticket.pdf".
    return QStringLiteral("ArretCaisse_%1_Ticket.pdf").arg(dateArret.toString(QStringLiteral("dd-MM-yyyy_HHmm")));
}

DialogueApercu* apercuVenteTicket(QWidget* contexte, const RecuVenteData& recu, const TicketPrinterConfig& reglages)
{
    // Capturing by value copies the objects behind the reference parameters; capturing by
    // reference would leave the worker thread reading a caller's record that may be gone.
    return ouvrirDocument(
        contexte, QStringLiteral("Ticket — Reçu N°%1").arg(recu.folioId), QSize(420, 700),
        formatRouleau(reglages, DocumentsPdf::MargesTicket::vente),
        [=](const QPageLayout&) { return DocumentsPdf::genererVenteTicketPdf(recu, reglages); });
}

DialogueApercu* apercuRecuVente(QWidget* contexte, const RecuVenteData& recu)
{
    return ouvrirDocument(
        contexte, QStringLiteral("Aperçu — Folio N°%1").arg(recu.folioId), QSize(900, 700), formatFacture(recu.config),
        [recu](const QPageLayout&) { return DocumentsPdf::genererRecuPdf(recu); },
        QStringLiteral("Recu_Folio_%1.pdf").arg(recu.folioId));
}

DialogueApercu* apercuArretCaisseTicket(QWidget* contexte, const ArretCaisseTicketData& arret,
                                        const ConfigCave& config, const TicketPrinterConfig& reglages)
{
    // The suggested name is computed once here, from the closing's own date, so saving later does
    // not change it.
    return ouvrirDocument(
        contexte, QStringLiteral("Ticket — Arrêt de caisse"), QSize(420, 720),
        formatRouleau(reglages, DocumentsPdf::MargesTicket::fixes),
        [=](const QPageLayout&) { return DocumentsPdf::genererArretCaisseTicketPdf(arret, config, reglages); },
        nomFichierArretCaisse(arret.dateArret));
}

DialogueApercu* apercuAvoirTicket(QWidget* contexte, const Avoir& avoir, const ConfigCave& config,
                                  const TicketPrinterConfig& reglages)
{
    return ouvrirDocument(
        contexte, QStringLiteral("Ticket — %1").arg(avoir.numeroTicket()), QSize(420, 640),
        formatRouleau(reglages, DocumentsPdf::MargesTicket::avoir),
        [=](const QPageLayout&) { return DocumentsPdf::genererAvoirTicketPdf(avoir, config, reglages); });
}

DialogueApercu* apercuProduitsNonLivresTicket(QWidget* contexte, const QList<ProduitNonLivre>& produits,
                                              const QDate& debut, const QDate& fin, const ConfigCave& config,
                                              const TicketPrinterConfig& reglages)
{
    return ouvrirDocument(
        contexte, QStringLiteral("Ticket — Produits non livrés"), QSize(420, 720),
        formatRouleau(reglages, DocumentsPdf::MargesTicket::fixes),
        [=](const QPageLayout&) {
            return DocumentsPdf::genererProduitsNonLivresTicketPdf(produits, debut, fin, config, reglages);
        });
}
