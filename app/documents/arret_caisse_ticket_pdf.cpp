/*
 * Lays out a cash-closing record as a roll ticket and returns the PDF bytes. The public function
 * resolves paper format, fonts and logo, and pageTicket then stacks small line builders into one
 * column that pdfTicket renders. The figures come ready-made from the record: apart from the
 * entries total and the outflow total, the page adds nothing up. An empty render result becomes an
 * Erreur, so a caller that gets bytes back has a document.
 */
#include "documents/arret_caisse_ticket_pdf.h"

#include "core/pdf/mise_en_page.h"
#include "core/pdf/polices_pdf.h"
#include "core/utils/erreur.h"
#include "core/utils/formatters.h"
#include "core/utils/montant.h"
#include "documents/entete_boutique.h"
#include "documents/logo_document.h"

#include <cmath>

// Amounts print as stored (Formatters::Centimes).
using enum Formatters::Centimes;

using namespace MiseEnPage;

namespace DocumentsPdf {

namespace {

// Green and red serve only the gap lines, grey only the "n/d" mark.
const QColor vert(46, 125, 50);
const QColor rouge(211, 47, 47);
const QColor gris(117, 117, 117);

const StyleTexte titre{.taille = 13, .gras = true};
const StyleTexte normal{.taille = 8};
const StyleTexte gras{.taille = 8, .gras = true};

Ptr aDroite(const QString& t, const StyleTexte& s) { return texte(t, s.avecAlignement(Qt::AlignRight)); }

// A label at the left, a value at the right, 2 pt above and below.
Ptr ligneTicket(const QString& libelle, const QString& valeur, const StyleTexte& sl = normal,
                const StyleTexte& sv = gras)
{
    // The value takes all the width left after the label and the 6 pt gap, and is right-aligned
    // inside it, so amounts line up on the right edge whatever the label's length.
    return marge(ligne({texte(libelle, sl), ecartH(6), etendu(aDroite(valeur, sv))}, Alignement::Fin),
                 QMarginsF(0, 2, 0, 2));
}

// With negatif the amount is still passed as a positive number and only gets a "- " in front: 1500
// prints with the dash, while 0 prints bare. The sign is text only and changes no total.
Ptr ligneMontant(const QString& libelle, double montant, bool estGras = false, bool negatif = false)
{
    const QString signe = negatif && Montant(montant) > Montant() ? QStringLiteral("- ") : QString();
    // A bold line raises the value to 8.5 but leaves the label at 8.
    return ligneTicket(libelle, signe + Formatters::nombre(montant, siPresents), estGras ? gras : normal,
                       estGras ? gras.avecTaille(8.5) : normal);
}

Ptr ligneOuNd(const QString& libelle, const std::optional<double>& montant)
{
    // The test is on presence, not on the value: a stored 0 prints as an amount, and only an
    // absent figure gives "n/d".
    if (montant) return ligneTicket(libelle, Formatters::nombre(*montant, siPresents));
    StyleTexte nd{.taille = 8, .italique = true, .couleur = gris};
    return ligneTicket(libelle, QStringLiteral("n/d"), normal, nd);
}

// The counted amount, and under it at the right the gap: "+" when 0 or more, green; red
// below 0. The gap's sign is the one of the amount printed, at the centime.
Ptr ligneEcart(const QString& libelle, double compte, double ecart)
{
    // The same siPresents goes to the colour test, the sign and the number, so the three round
    // alike. Changing it in one call alone could print a green "+" next to an amount that shows
    // otherwise.
    const bool positif = Formatters::ecartPositif(ecart, siPresents);
    const StyleTexte se{.taille = 7, .couleur = positif ? vert : rouge, .alignement = Qt::AlignRight};
    // The gap is printed as the record gives it; it is not worked out again from the counted
    // amount.
    return colonne({ligneTicket(libelle, Formatters::nombre(compte, siPresents)),
                    marge(texte(QStringLiteral("Écart : ") + Formatters::signeEcart(ecart, siPresents)
                                    + Formatters::nombre(ecart, siPresents),
                                se),
                          QMarginsF(0, 0, 0, 2))});
}

Ptr sousTitre(const QString& t)
{
    return marge(texte(t, {.taille = 8.5, .gras = true}), QMarginsF(0, 3, 0, 2));
}

Ptr regleEspacee(qreal epaisseur) { return marge(regle(16, epaisseur), QMarginsF(0, 2, 0, 2)); }

// Builds the whole ticket in reading order: system summary, physical count, optional notes, then
// the shop header and footer around them.
Ptr pageTicket(const ArretCaisseTicketData& d, const ConfigCave& cfg, const QImage& logo, const QString& pied)
{
    const auto date = [](const QDateTime& m) { return Formatters::dateHeure(m); };
    // The "Especes" line shows the cash net of outflows, and TOTAL SORTIE is the difference
    // between gross and net cash rather than a sum of the three lines above it. With sysEspeces
    // 100000 and netEspeces 85000 it prints 15000. The three outflow lines ask for the "- "
    // prefix, but the total does not, so it prints without one.
    std::vector<Ptr> corps = {
        ligneTicket(QStringLiteral("Date :"), date(d.dateArret)),
        ligneTicket(QStringLiteral("Du :"), texteDebutPeriode(d.periodeDebut)),
        ligneTicket(QStringLiteral("Au :"), date(d.periodeFin)),
        ligneTicket(QStringLiteral("Nb transactions :"), QString::number(d.nbTransactions)),
        ligneTicket(QStringLiteral("Agent :"), d.agent.isEmpty() ? QStringLiteral("-") : d.agent),
        ecartV(3),
        regle(16, 0.7),
        texte(QStringLiteral("RÉSUMÉ SYSTÈME"), {.taille = 9, .gras = true, .souligne = true}),
        sousTitre(QStringLiteral("1. Paiement")),
        ligneMontant(QStringLiteral("Especes"), d.netEspeces),
        ligneMontant(QStringLiteral("Mobile"), d.sysMobile),
        ligneMontant(QStringLiteral("Carte"), d.sysCarte),
        regleEspacee(0.4),
        sousTitre(QStringLiteral("2. Entrées")),
        ligneOuNd(QStringLiteral("Ventes (tous moyens)"), d.ventesTousMoyens),
        ligneOuNd(QStringLiteral("Versements (tous moyens)"), d.versementsTousMoyens),
        ligneMontant(QStringLiteral("Avoirs créés"), d.avoirsCrees),
        ligneMontant(QStringLiteral("Versement compte"), d.versCompteClient),
        ligneMontant(QStringLiteral("TOTAL ENTREE"), d.totalEntree(), true),
        regleEspacee(0.4),
        sousTitre(QStringLiteral("3. Sorties")),
        ligneMontant(QStringLiteral("Avoirs payés (esp.)"), d.avoirsPayesEspeces, false, true),
        ligneMontant(QStringLiteral("Retours produits (esp.)"), d.retoursProduitsEspeces, false, true),
        ligneMontant(QStringLiteral("Dépenses caisse"), d.depensesCaisse, false, true),
        ligneMontant(QStringLiteral("TOTAL SORTIE"), d.sysEspeces - d.netEspeces, true),
        regleEspacee(0.4),
        ligneMontant(QStringLiteral("NET SYSTEME"), d.netSystemeGlobal, true),
        ecartV(3),
        regle(16, 0.7),
        texte(QStringLiteral("COMPTAGE PHYSIQUE"), {.taille = 8.5, .gras = true}),
        ecartV(2),
        ligneEcart(QStringLiteral("Espèces comptées"), d.cntEspeces, d.ecartEspeces),
        ligneEcart(QStringLiteral("Mobile compté"), d.cntMobile, d.ecartMobile),
        ligneEcart(QStringLiteral("Carte comptée"), d.cntCarte, d.ecartCarte),
        regle(16, 0.5),
        ligneEcart(QStringLiteral("TOTAL (Esp+Mob+Carte)"), d.cntTotal, d.ecartGlobal)};
    // Without notes the gap, the rule and the heading go too, so the body ends on the total gap
    // line.
    if (!d.notes.isEmpty()) {
        corps.push_back(ecartV(4));
        corps.push_back(regle(16, 0.5));
        corps.push_back(texte(QStringLiteral("Notes :"), normal));
        corps.push_back(texte(d.notes, normal));
    }
    // The body is moved into the page here, so anything to be added to corps must be pushed before
    // this point.
    std::vector<Ptr> c = {enteteBoutique(cfg, logo, titre, normal),
                          ecartV(6),
                          texte(QStringLiteral("ARRÊT DE CAISSE"), titre.avecAlignement(Qt::AlignHCenter)),
                          ecartV(4),
                          regle(16, 1),
                          marge(colonne(std::move(corps)), QMarginsF(0, 6, 0, 6)),
                          regle(16, 0.5)};
    if (!pied.isEmpty()) {
        c.push_back(ecartV(4));
        c.push_back(texte(pied, normal.avecAlignement(Qt::AlignHCenter)));
    }
    return colonne(std::move(c));
}

} // namespace

QByteArray genererArretCaisseTicketPdf(const ArretCaisseTicketData& data, const ConfigCave& config,
                                       const TicketPrinterConfig& reglages)
{
    const FormatTicket format = formatTicket(reglages, MargesTicket::fixes);
    // The regular face comes first and the bold one second; the bold styles of the page depend on
    // that order.
    const Polices polices{loadPdfFont(), loadPdfFont(QStringLiteral("arial"), true)};
    // The logo as on the sale and credit-note tickets.
    const QImage logo = config.logoSurTickets
                            ? _chargerLogo(config.logoData, config.logoUrl, QStringLiteral("arret_caisse_ticket_pdf"))
                            : QImage();
    const Ptr page = pageTicket(data, config, logo, reglages.piedTicket);
    // The roll's width and margins come from the format worked out above, and no height is passed.
    const QByteArray pdf = pdfTicket(*page, format.largeurPt, format.margesPt, polices,
                                     QStringLiteral("Arrêt de caisse ") + Formatters::dateHeure(data.dateArret));
    if (pdf.isEmpty()) throw Erreur(QStringLiteral("le ticket PDF n'a pas pu être créé"));
    return pdf;
}

} // namespace DocumentsPdf
