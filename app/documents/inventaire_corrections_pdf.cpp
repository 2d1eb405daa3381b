/*
 * Paints the inventory corrections report straight onto PDF pages, with fixed heights for the
 * band, the head row, the lines and the foot. The categories are first flattened into one list of
 * product lines, with a group remembering which slice of it belongs to which category.
 * planCorrectionsPdf then gives every line a page and a row on that page before anything is
 * painted. The page loop reads that plan to place the product cells, lays the merged category
 * cells over the rows they span, and puts the grand total on the last page. The planner and the
 * painter share the same height constants, so a height changed in one place moves both.
 */
#include "documents/inventaire_corrections_pdf.h"

#include "core/pdf/mise_en_page.h"
#include "core/pdf/polices_pdf.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <array>
#include <cmath>

using namespace MiseEnPage;

namespace {

// Lengths are in points. The planner subtracts these heights from the page height and the painter
// advances by the same ones, so a new element in the page needs its height counted in both.
constexpr qreal margePage = 22;
constexpr qreal hBandeau = 46;
constexpr qreal hEdite = 14;
constexpr qreal hPied = 16;
constexpr qreal hEntete = 26;
constexpr qreal hLigne = 22;
constexpr qreal taille = 7;
// Relative widths that add up to 835, the divisor used when they are scaled to the page. Changing
// one without the divisor makes the table narrower or wider than the space between the margins.
constexpr std::array<qreal, 7> basesColonnes = {140, 280, 80, 80, 80, 80, 95};

const QColor accent(0x1A, 0x3A, 0x5C);
const QColor fondEntete(0xDC, 0xE3, 0xEC);
const QColor fondTotal(0xEE, 0xF1, 0xF5);
const QColor rouge(0xD3, 0x2F, 0x2F);
const QColor vert(0x2E, 0x7D, 0x32);
const QColor gris(0x61, 0x61, 0x61);

// A5 is given lying on its side, as wide as A4 and about half as high, so the column widths are
// the same for both.
QSizeF taillePage(bool a5) { return a5 ? QSizeF(595.28, 419.53) : QSizeF(595.28, 841.89); }

// A name on one line: line breaks become spaces.
QString surUneLigne(QString t)
{
    // The pair goes first: replacing the single characters before it would turn one Windows line
    // break into two spaces.
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t;
}

// Zero and negative values both print as "-", here and in valeur.
QString quantite(double v) { return v > 0 ? Formatters::quantite(v) : QStringLiteral("-"); }
QString valeur(double v) { return v > 0 ? Formatters::nombre(v) : QStringLiteral("-"); }
// Zero gets a plus sign as well, and couleurNette leaves it in the accent colour, neither green
// nor red.
QString nette(double v) { return (v >= 0 ? QStringLiteral("+") : QString()) + Formatters::nombre(v); }
QColor couleurNette(double v) { return v > 0 ? vert : (v < 0 ? rouge : accent); }

// Drawing helpers for one document. It keeps a reference to the context, which must outlive it.
struct Peinture {
    const Contexte& c;

    // A box with its text cut at `lignes` lines, 3 pt inside left and right, centred vertically.
    void cellule(const QRectF& boite, const QString& t, StyleTexte style, const QColor& fond = {}, bool bordure = true,
                 int lignes = 1) const
    {
        QPainter* p = c.peintre;
        // The fill comes before the border and the text, which would otherwise be covered. An
        // invalid colour, the default, means no fill.
        if (fond.isValid()) p->fillRect(boite, fond);
        if (bordure) {
            p->save();
            p->setPen(QPen(Qt::black, 0.5));
            p->setBrush(Qt::NoBrush);
            p->drawRect(boite);
            p->restore();
        }
        // With an empty text the call draws just the box; etiquette uses this for its background.
        if (t.isEmpty()) return;
        const QRectF dedans = boite.adjusted(3, 0, -3, 0);
        // Overrides the wrapping set in the caller's style: the line count alone decides whether
        // the text may wrap.
        style.retour = lignes > 1;
        const Ptr e = texte(t, style);
        qreal h = e->hauteur(c, dedans.width());
        QFont police = style.gras ? c.polices->grasse : c.polices->normale;
        police.setPointSizeF(style.taille);
        // The line height is measured on the output device with the same face and size as the
        // text, so the cut falls between lines and not through one.
        const qreal hMax = QFontMetricsF(police, c.appareil).lineSpacing() * lignes;
        h = std::min({h, hMax, dedans.height()});
        p->save();
        // The clip and the painting start at the same top, so a text that is too tall loses its
        // end and keeps its first lines. With a 22 pt box and h at 8, both start 7 pt below the
        // top of the box.
        p->setClipRect(QRectF(dedans.left(), dedans.top() + (dedans.height() - h) / 2, dedans.width(), h));
        e->peindre(c, QPointF(dedans.left(), dedans.top() + (dedans.height() - h) / 2), dedans.width());
        p->restore();
    }

    // A merged cell: the text bold, centred, on two lines at most, then "(suffixe)" in grey.
    void etiquette(const QRectF& boite, const QString& t, const QColor& couleur, const QString& suffixe, bool total) const
    {
        cellule(boite, QString(), {}, total ? fondTotal : QColor(Qt::white));
        StyleTexte s{.taille = taille, .gras = true, .couleur = total ? accent : Qt::black, .alignement = Qt::AlignHCenter};
        // A valid colour wins over the one chosen from `total`, which is how the net amounts turn
        // green or red on the total background.
        if (couleur.isValid()) s.couleur = couleur;
        const QRectF dedans = boite.adjusted(3, 1, -3, -1);
        std::vector<Ptr> pile{texte(t, s)};
        if (!suffixe.isEmpty())
            pile.push_back(texte(QStringLiteral("(") + suffixe + QStringLiteral(")"),
                                 {.taille = 6, .couleur = gris, .alignement = Qt::AlignHCenter}));
        const Ptr e = colonne(std::move(pile));
        // A pile taller than the box is counted as the box height, so it starts at the top and its
        // bottom is clipped instead of overflowing on both sides.
        const qreal h = std::min(e->hauteur(c, dedans.width()), dedans.height());
        c.peintre->save();
        c.peintre->setClipRect(dedans);
        e->peindre(c, QPointF(dedans.left(), dedans.top() + (dedans.height() - h) / 2), dedans.width());
        c.peintre->restore();
    }
};

// One category's slice of the flat line list: `debut` is included and `fin` is not.
struct Groupe {
    QString nom;
    int debut = 0;
    int fin = 0;
    double valeurNette = 0;
};

} // namespace

PlanCorrectionsPdf planCorrectionsPdf(bool a5, int nombreLignes)
{
    const qreal H = taillePage(a5).height();
    PlanCorrectionsPdf plan;
    // A4 gives (841.89 - 44 - 46 - 16 - 26) / 22 = 32.3, so 32 lines on the first page, and 33 on
    // later ones, whose top strip is lower. A5 gives 13 and 14.
    plan.lignesPremierePage = int(std::floor((H - 2 * margePage - hBandeau - hPied - hEntete) / hLigne));
    plan.lignesPageSuivante = int(std::floor((H - 2 * margePage - hEdite - hPied - hEntete) / hLigne));
    int page = 0, rang = 0;
    for (int i = 0; i < nombreLignes; ++i) {
        const int capacite = page == 0 ? plan.lignesPremierePage : plan.lignesPageSuivante;
        // Tested before the line is placed, so a page is opened only when a line needs it. On A4
        // the 33rd line goes to page 1, row 0.
        if (rang >= capacite) {
            ++page;
            rang = 0;
        }
        plan.pageDeLigne.append(page);
        plan.rangDeLigne.append(rang++);
    }
    // Without lines there is still one page, with the total directly under the head row.
    plan.pages = page + 1;
    // The grand total needs a row of its own: a full last page sends it to one more page.
    if (nombreLignes > 0 && rang == (page == 0 ? plan.lignesPremierePage : plan.lignesPageSuivante)) ++plan.pages;
    return plan;
}

QByteArray genererCorrectionsPdfBytesV2(const CorrectionsPdfArgs& a)
{
    const Polices polices{loadPdfFont(QStringLiteral("arial")), loadPdfFont(QStringLiteral("arial"), true)};
    // Any format other than exactly "A5" prints on A4.
    const bool a5 = a.config.formatFacture == QLatin1String("A5");
    const QSizeF page = taillePage(a5);
    const qreal W = page.width() - 2 * margePage;
    std::array<qreal, 7> largeurs{};
    for (std::size_t i = 0; i < largeurs.size(); ++i) largeurs[i] = basesColonnes[i] * W / 835.0;
    // Left edges counted from the margin, with an eighth entry for the right edge of the last
    // column.
    std::array<qreal, 8> gauches{};
    for (std::size_t i = 0; i < largeurs.size(); ++i) gauches[i + 1] = gauches[i] + largeurs[i];

    QList<CorrectionProduit> lignes;
    QList<Groupe> groupes;
    double totQm = 0, totVm = 0, totQe = 0, totVe = 0, totNet = 0;
    for (const CorrectionCategorie& cat : a.categories) {
        // Added before the empty test, so a category without products has no row but its net value
        // still counts in the grand total.
        totNet += cat.valeurNette;
        if (cat.produits.isEmpty()) continue;
        // `fin` is set once the products are appended. Groups are never empty, so the page loop
        // can read the plan at `debut`.
        Groupe g{cat.categorie, int(lignes.size()), 0, cat.valeurNette};
        for (const CorrectionProduit& p : cat.produits) {
            lignes.append(p);
            totQm += p.qteManquante;
            totVm += p.valeurManquante;
            totQe += p.qteExcedent;
            totVe += p.valeurExcedent;
        }
        g.fin = int(lignes.size());
        groupes.append(g);
    }
    // Indexes in the plan are indexes in `lignes`, so the list must not change after this point.
    const PlanCorrectionsPdf plan = planCorrectionsPdf(a5, int(lignes.size()));
    const QString edition = Formatters::dateHeure(Horloge::maintenant());
    const QString nomBoutique = a.config.nom.trimmed().isEmpty() ? QStringLiteral("TARMELON") : a.config.nom;

    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&tampon);
        // At 72 units per inch one painter unit is one point, which lets the constants be used as
        // coordinates. It has to be set before the painter starts.
        pdf.setResolution(72);
        pdf.setCreator(QStringLiteral("Tarmelon"));
        pdf.setTitle(QStringLiteral("Corrections d'inventaire"));
        // The size is already turned for A5, so the orientation stays Portrait. The margins are
        // zero because margePage is added by hand to the coordinates.
        pdf.setPageLayout(QPageLayout(QPageSize(page, QPageSize::Point, QString(), QPageSize::FuzzyMatch),
                                      QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        QPainter p(&pdf);
        const Contexte c{&polices, &pdf, &p};
        const Peinture peinture{c};
        const StyleTexte normal{.taille = taille, .retour = false};
        const StyleTexte total{.taille = taille, .gras = true, .couleur = accent, .retour = false};

        for (int n = 0; n < plan.pages; ++n) {
            // The painter starts on a first page by itself; asking for one at n = 0 would leave a
            // blank sheet in front.
            if (n > 0) pdf.newPage();
            qreal y = margePage;
            if (n == 0) {
                std::vector<Ptr> gauche{texte(nomBoutique, {.taille = 16, .gras = true, .retour = false})};
                if (!a.config.adresse.trimmed().isEmpty())
                    gauche.push_back(texte(surUneLigne(a.config.adresse), {.taille = 8, .retour = false}));
                const StyleTexte droite8{.taille = 8, .alignement = Qt::AlignRight, .retour = false};
                const Ptr bandeau = ligne(
                    {etendu(colonne(std::move(gauche))),
                     etendu(colonne({texte(QStringLiteral("CORRECTIONS D'INVENTAIRE"),
                                           {.taille = 16, .gras = true, .alignement = Qt::AlignRight, .retour = false}),
                                     texte(QStringLiteral("Du ") + Formatters::date(a.debut) + QStringLiteral(" au ") +
                                               Formatters::date(a.fin),
                                           droite8),
                                     texte(QStringLiteral("Édité le : ") + edition, droite8)}))});
                p.save();
                // Stops 6 pt above the end of the band, so tall header text cannot run into the
                // rule below.
                p.setClipRect(QRectF(margePage, y, W, hBandeau - 6));
                bandeau->peindre(c, QPointF(margePage, y), W);
                p.restore();
                p.setPen(QPen(Qt::black, 1.5));
                // A 1.5 pt stroke centred 0.75 pt above the band's end stays wholly inside the
                // band.
                p.drawLine(QPointF(margePage, y + hBandeau - 0.75), QPointF(margePage + W, y + hBandeau - 0.75));
                y += hBandeau;
            } else {
                texte(QStringLiteral("Édité le : ") + edition, {.taille = 8, .alignement = Qt::AlignRight, .retour = false})
                    ->peindre(c, QPointF(margePage, y), W);
                p.setPen(QPen(Qt::black, 1.5));
                p.drawLine(QPointF(margePage, y + hEdite - 0.75), QPointF(margePage + W, y + hEdite - 0.75));
                y += hEdite;
            }

            // The table: head row, this page's lines, the spanning cells, the total on the last page.
            const qreal haut = y;
            static const QStringList titres = {QStringLiteral("Catégorie"),        QStringLiteral("Produit"),
                                               QStringLiteral("Qté Manq."),        QStringLiteral("Montant manquant"),
                                               QStringLiteral("Qté excédent"),     QStringLiteral("Montant excédent"),
                                               QStringLiteral("Total catégorie")};
            for (int k = 0; k < 7; ++k)
                peinture.cellule(QRectF(margePage + gauches[k], haut, largeurs[k], hEntete), titres.at(k),
                                 {.taille = taille, .gras = true, .couleur = accent, .alignement = Qt::AlignHCenter},
                                 fondEntete, true, 2);
            // Becomes the number of lines on this page. It stays 0 on a page added for the total
            // alone.
            int rangs = 0;
            for (int i = 0; i < lignes.size(); ++i) {
                if (plan.pageDeLigne.at(i) != n) continue;
                const CorrectionProduit& l = lignes.at(i);
                const qreal yl = haut + hEntete + plan.rangDeLigne.at(i) * hLigne;
                const auto boite = [&](int k) { return QRectF(margePage + gauches[k], yl, largeurs[k], hLigne); };
                peinture.cellule(boite(1), surUneLigne(l.nom), {.taille = taille, .gras = true}, {}, true, 2);
                peinture.cellule(boite(2), quantite(l.qteManquante), normal.avecAlignement(Qt::AlignHCenter));
                StyleTexte vm = normal.avecAlignement(Qt::AlignRight);
                if (l.valeurManquante > 0) vm.couleur = rouge;
                peinture.cellule(boite(3), valeur(l.valeurManquante), vm);
                peinture.cellule(boite(4), quantite(l.qteExcedent), normal.avecAlignement(Qt::AlignHCenter));
                StyleTexte ve = normal.avecAlignement(Qt::AlignRight);
                if (l.valeurExcedent > 0) ve.couleur = vert;
                peinture.cellule(boite(5), valeur(l.valeurExcedent), ve);
                rangs = std::max(rangs, plan.rangDeLigne.at(i) + 1);
            }
            for (const Groupe& g : groupes) {
                int premier = -1, dernier = -1;
                for (int i = g.debut; i < g.fin; ++i) {
                    if (plan.pageDeLigne.at(i) != n) continue;
                    // A category's lines follow one another on a page, so the first and last rows
                    // are enough to give the cell's height.
                    if (premier < 0) premier = plan.rangDeLigne.at(i);
                    dernier = plan.rangDeLigne.at(i);
                }
                if (premier < 0) continue;
                // True when the category began on an earlier page. Its name is then marked "Suite"
                // and its amount "rappel", because the amount repeated is the whole category's and
                // not this page's share.
                const bool suite = plan.pageDeLigne.at(g.debut) < n;
                const qreal top = haut + hEntete + premier * hLigne;
                const qreal h = (dernier - premier + 1) * hLigne;
                peinture.etiquette(QRectF(margePage, top, largeurs[0], h), surUneLigne(g.nom), {},
                                   suite ? QStringLiteral("Suite") : QString(), false);
                peinture.etiquette(QRectF(margePage + gauches[6], top, largeurs[6], h), nette(g.valeurNette),
                                   couleurNette(g.valeurNette), suite ? QStringLiteral("rappel") : QString(), true);
            }
            // The plan has kept a free row for the total, either under the last line or at the top
            // of an added page.
            if (n == plan.pages - 1) {
                const qreal yt = haut + hEntete + rangs * hLigne;
                // The label covers the category and product columns: gauches[2] is the width of
                // both.
                peinture.cellule(QRectF(margePage, yt, gauches[2], hLigne), QStringLiteral("TOTAL GÉNÉRAL"), total, fondTotal);
                const auto boite = [&](int k) { return QRectF(margePage + gauches[k], yt, largeurs[k], hLigne); };
                peinture.cellule(boite(2), quantite(totQm), total.avecAlignement(Qt::AlignHCenter), fondTotal);
                peinture.cellule(boite(3), valeur(totVm), total.avecAlignement(Qt::AlignRight), fondTotal);
                peinture.cellule(boite(4), quantite(totQe), total.avecAlignement(Qt::AlignHCenter), fondTotal);
                peinture.cellule(boite(5), valeur(totVe), total.avecAlignement(Qt::AlignRight), fondTotal);
                peinture.cellule(boite(6), nette(totNet), total.avecAlignement(Qt::AlignRight), fondTotal);
            }
            texte(QStringLiteral("Page %1 / %2").arg(n + 1).arg(plan.pages),
                  {.taille = 8, .alignement = Qt::AlignHCenter, .retour = false})
                ->peindre(c, QPointF(margePage, page.height() - margePage - hPied + 4), W);
        }
        // Ends the painting, and so completes the PDF in the buffer, before the writer is
        // destroyed and the bytes are returned.
        p.end();
    }
    return octets;
}
