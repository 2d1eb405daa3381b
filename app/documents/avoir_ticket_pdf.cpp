/*
 * Produces two roll tickets: the credit note handed to a client, and the list of products still to
 * be delivered over a period. Each public function picks its margins and fonts, has a page
 * function build a column of blocks, then passes the rendered bytes through verifie. The credit
 * note follows the font and size of the printer settings, while the product list keeps fixed ones;
 * both take their footer from those settings.
 */
#include "documents/avoir_ticket_pdf.h"

#include "core/pdf/mise_en_page.h"
#include "core/pdf/polices_pdf.h"
#include "core/utils/erreur.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "documents/entete_boutique.h"
#include "documents/format_ticket.h"
#include "documents/logo_document.h"

using namespace MiseEnPage;

namespace DocumentsPdf {

namespace {

// The one failure check shared by both tickets: an empty byte array means that rendering failed
// and is turned into an Erreur, otherwise the bytes go through unchanged.
QByteArray verifie(QByteArray pdf)
{
    if (pdf.isEmpty()) throw Erreur(QStringLiteral("le ticket PDF n'a pas pu être créé"));
    return pdf;
}

Ptr centre(const QString& t, const StyleTexte& s) { return texte(t, s.avecAlignement(Qt::AlignHCenter)); }

Ptr pageAvoir(const Avoir& a, const ConfigCave& cfg, const QImage& logo, const QString& pied, double taille)
{
    // A size of 0 or less falls back to 8, which gives a scale of 1. With a size of 10 the scale
    // is 1.25: the title goes from 13 to 16.25, the amount from 11 to 13.75 and the small text
    // from 7 to 8.75. Gaps and rules keep their size.
    const double s = (taille > 0 ? taille : 8) / 8;
    const StyleTexte titre{.taille = 13 * s, .gras = true}, petit{.taille = 7 * s}, libelle{.taille = 8 * s},
        valeur{.taille = 8 * s, .gras = true}, montant{.taille = 11 * s, .gras = true};
    // The value style is a parameter so that the amount line can use the larger type while its
    // label stays like the others.
    const auto ligneAvoir = [&](const QString& l, const QString& v, const StyleTexte& sv) {
        return marge(ligne({texte(l, libelle), ecartH(6), etendu(texte(v, sv))}), QMarginsF(0, 3, 0, 3));
    };
    std::vector<Ptr> corps = {
        ligneAvoir(QStringLiteral("N° Ticket :"), a.numeroTicket(), valeur),
        ligneAvoir(QStringLiteral("Date :"), Formatters::dateHeure(a.created_at), valeur),
        ligneAvoir(QStringLiteral("Client :"), a.client_nom, valeur)};
    // An empty reason drops its line altogether, whereas an empty cashier name keeps the line and
    // shows "-".
    if (!a.motif.isEmpty()) corps.push_back(ligneAvoir(QStringLiteral("Motif :"), a.motif, valeur));
    corps.push_back(ligneAvoir(QStringLiteral("Caissier :"), a.agent_nom.isEmpty() ? QStringLiteral("-") : a.agent_nom,
                               valeur));
    corps.push_back(ecartV(6));
    corps.push_back(regle(16, 1));
    corps.push_back(ecartV(6));
    // The currency comes from the shop configuration, not from the note.
    corps.push_back(ligneAvoir(QStringLiteral("Montant avoir :"),
                               Formatters::montantDocument(a.montant, deviseDocument(cfg)), montant));
    // corps is moved into the page here and is empty afterwards, so body lines have to be added
    // above.
    std::vector<Ptr> c = {enteteBoutique(cfg, logo, titre, petit),
                          ecartV(6),
                          centre(QStringLiteral("TICKET D'AVOIR"), titre),
                          ecartV(4),
                          regle(16, 1),
                          marge(colonne(std::move(corps)), QMarginsF(0, 8, 0, 8)),
                          regle(16, 0.5),
                          ecartV(4),
                          centre(QStringLiteral("Ce ticket fait foi de l'avoir accordé — à conserver pour tout "
                                                "remboursement."),
                                 petit)};
    if (!pied.isEmpty()) {
        c.push_back(ecartV(4));
        c.push_back(centre(pied, petit));
    }
    return colonne(std::move(c));
}

// Prints the products in the order received, without sorting, merging or filtering them. With an
// empty list the two rules follow each other and the count line reads 0.
Ptr pageNonLivres(const QList<ProduitNonLivre>& produits, const QDate& debut, const QDate& fin, const ConfigCave& cfg,
                  const QString& pied)
{
    const StyleTexte titre{.taille = 13, .gras = true}, normal{.taille = 8}, gras{.taille = 8, .gras = true},
        compte{.taille = 7, .italique = true};
    // The printing time is read from the clock while the page is built, so two prints of the same
    // period can differ on that line.
    std::vector<Ptr> corps = {
        texte(QStringLiteral("Période : ") + Formatters::date(debut) + QStringLiteral(" → ") + Formatters::date(fin),
              normal),
        texte(QStringLiteral("Imprimé le : ") + Formatters::dateHeure(Horloge::maintenant()), normal),
        ecartV(4),
        regle(7, 0.5)};
    for (const ProduitNonLivre& p : produits)
        corps.push_back(marge(ligne({etendu(texte(p.nom, normal)), ecartH(6),
                                     texte(Formatters::quantiteExacte(p.reste), gras.avecAlignement(Qt::AlignRight))}),
                              QMarginsF(0, 2, 0, 2)));
    corps.push_back(regle(7, 0.5));
    // Counts the entries, not the quantities: three products with 2, 5 and 1 left give 3, not 8.
    // The word "différent(s)" holds only if the caller passes one entry per product.
    corps.push_back(
        texte(QString::number(produits.size()) + QStringLiteral(" produit(s) différent(s) en attente"), compte));
    // The null image stands for no logo, even when logoSurTickets is on.
    std::vector<Ptr> c = {enteteBoutique(cfg, QImage(), titre, normal),
                          ecartV(6),
                          centre(QStringLiteral("PRODUITS NON LIVRÉS"), titre),
                          ecartV(4),
                          regle(7, 1),
                          marge(colonne(std::move(corps)), QMarginsF(0, 6, 0, 6)),
                          regle(7, 0.5)};
    if (!pied.isEmpty()) {
        c.push_back(ecartV(4));
        c.push_back(centre(pied, normal));
    }
    return colonne(std::move(c));
}

} // namespace

QByteArray genererAvoirTicketPdf(const Avoir& avoir, const ConfigCave& config, const TicketPrinterConfig& reglages)
{
    // The margin mode differs from the product list's below: here the margins follow the settings.
    const FormatTicket format = formatTicket(reglages, MargesTicket::avoir);
    // Both faces load under the same configured name, so that bold and regular text match.
    const Polices polices{loadPdfFont(reglages.pdfPolice, false), loadPdfFont(reglages.pdfPolice, true)};
    const QImage logo = config.logoSurTickets
                            ? _chargerLogo(config.logoData, config.logoUrl, QStringLiteral("avoir_ticket_pdf"))
                            : QImage();
    const Ptr page = pageAvoir(avoir, config, logo, reglages.piedTicket, reglages.pdfTaille);
    return verifie(pdfTicket(*page, format.largeurPt, format.margesPt, polices,
                             QStringLiteral("Avoir ") + avoir.numeroTicket()));
}

QByteArray genererProduitsNonLivresTicketPdf(const QList<ProduitNonLivre>& produits, const QDate& debut,
                                             const QDate& fin, const ConfigCave& config,
                                             const TicketPrinterConfig& reglages)
{
    const FormatTicket format = formatTicket(reglages, MargesTicket::fixes);
    // The configured font name and size are deliberately not read here, as the page uses fixed
    // sizes.
    const Polices polices{loadPdfFont(), loadPdfFont(QStringLiteral("arial"), true)};
    const Ptr page = pageNonLivres(produits, debut, fin, config, reglages.piedTicket);
    return verifie(pdfTicket(*page, format.largeurPt, format.margesPt, polices,
                             QStringLiteral("Produits non livrés")));
}

} // namespace DocumentsPdf
