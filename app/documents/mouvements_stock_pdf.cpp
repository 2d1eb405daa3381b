/*
 * Paints the stock journal straight onto a landscape PDF page, with its own pagination.
 * `genererMouvementsPdfBytes` turns the head, the movements and the total into `LigneTable` rows,
 * measures them without a painter, spreads them over pages, then paints each page with its header
 * and footer bands. Measuring comes first because the footer prints the number of pages. The
 * JournalStock helpers read the stored dates, choose the sign of a quantity and word the total
 * row.
 */
#include "documents/mouvements_stock_pdf.h"

#include "core/pdf/mise_en_page.h"
#include "core/pdf/polices_pdf.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>

#include <array>
#include <vector>

using namespace MiseEnPage;

namespace JournalStock {

// Only "entree" gives a plus; each other type, whatever it is, gets a minus.
QString signe(const QString& type) { return type == QLatin1String("entree") ? QStringLiteral("+") : QStringLiteral("-"); }

std::optional<QDateTime> lireDate(const QString& texte)
{
    const QString t = texte.trimmed();
    if (t.isEmpty()) return std::nullopt;
    // The plain forms are tried first and read as local time. An ISO text that carries an offset
    // or a "Z" is converted to local time further down, so that both kinds print on the same
    // clock.
    for (const QString& forme : {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm")}) {
        const QDateTime d = QDateTime::fromString(t, forme);
        if (d.isValid()) return d;
    }
    QDateTime d = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!d.isValid()) d = QDateTime::fromString(t, Qt::ISODate);
    if (d.isValid()) return d.toLocalTime();
    const QDate jour = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    // A date without a time stands for midnight.
    if (jour.isValid()) return QDateTime(jour, QTime(0, 0));
    return std::nullopt;
}

// The counters come from the arguments and are not recounted from the list. Zero counters are left
// out: 12 movements with 7 entries and 5 exits give "12 mouvements  |  7 entr.  |  5 sort.".
QString resume(const MouvementsPdfArgs& a)
{
    const int n = int(a.mouvements.size());
    // The plural starts at 2, as in French: "0 mouvement", "1 mouvement", "2 mouvements".
    QStringList morceaux{QStringLiteral("%1 mouvement%2").arg(n).arg(n >= 2 ? QStringLiteral("s") : QString())};
    const std::array<std::pair<int, const char*>, 4> compteurs{{{a.nbEntrees, " entr."},
                                                                {a.nbSorties, " sort."},
                                                                {a.nbDefectueux, " déf."},
                                                                {a.nbInventaires, " inv."}}};
    for (const auto& [nb, suffixe] : compteurs)
        if (nb > 0) morceaux << QString::number(nb) + QString::fromUtf8(suffixe);
    return morceaux.join(QStringLiteral("  |  "));
}

} // namespace JournalStock

namespace {

const QColor bleuFonce(26, 58, 92);
const QColor grisBordure(221, 221, 221);
const QColor fondImpair(248, 249, 250);
const QColor fondTotal(224, 224, 224);

struct CelluleLigne {
    QString texte;
    Qt::Alignment alignement = Qt::AlignLeft;
    bool gras = false;
};

// One table row: its cells side by side on a background, each text wrapped in its cell and
// centred vertically, 0.5-point light grey borders.
class LigneTable : public Element {
public:
    // `parts` holds each column's share of the row width and is read at the index of each cell, so
    // it must have at least as many entries as `cellules`.
    LigneTable(std::vector<qreal> parts, std::vector<CelluleLigne> cellules, QColor fond, QColor couleur, qreal taille)
        : parts_(std::move(parts)), cellules_(std::move(cellules)), fond_(std::move(fond)), couleur_(std::move(couleur)),
          taille_(taille)
    {
    }

    // The tallest wrapped cell sets the height of the whole row. No painter is used here, which
    // lets the pagination measure with a context whose painter is null.
    qreal hauteur(const Contexte& c, qreal largeur) const override
    {
        qreal h = 0;
        for (std::size_t i = 0; i < cellules_.size(); ++i)
            h = std::max(h, texteCellule(i)->hauteur(c, interieur(i, largeur)));
        return h + 2 * margeV;
    }
    // A row has no width of its own and fills the width it is given.
    qreal largeurNaturelle(const Contexte&) const override { return 0; }
    void peindre(const Contexte& c, QPointF o, qreal largeur) const override
    {
        // Measured again from the same width, so the row takes exactly the height that the
        // pagination reserved, provided both calls receive the same `largeur`.
        const qreal h = hauteur(c, largeur);
        QPainter& p = *c.peintre;
        p.save();
        // The background goes first, over the full width, so that texts and borders lie on top of
        // it.
        p.fillRect(QRectF(o, QSizeF(largeur, h)), fond_);
        qreal x = o.x();
        for (std::size_t i = 0; i < cellules_.size(); ++i) {
            const qreal w = parts_[i] * largeur;
            const Ptr t = texteCellule(i);
            const qreal lw = interieur(i, largeur);
            const qreal ht = t->hauteur(c, lw);
            // Half of the spare height goes above the text: in a row 24 high, a text 10 high
            // starts 7 below the top.
            t->peindre(c, QPointF(x + margeH, o.y() + (h - ht) / 2), lw);
            p.setPen(QPen(grisBordure, 0.5));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(x, o.y(), w, h));
            x += w;
        }
        p.restore();
    }

private:
    static constexpr qreal margeH = 4;
    static constexpr qreal margeV = 1.5;

    // Kept to at least 1 point, so that a very narrow column cannot hand a zero or negative width
    // to the text layout.
    qreal interieur(std::size_t i, qreal largeur) const { return std::max<qreal>(1, parts_[i] * largeur - 2 * margeH); }
    Ptr texteCellule(std::size_t i) const
    {
        StyleTexte s;
        s.taille = taille_;
        s.gras = cellules_[i].gras;
        s.couleur = couleur_;
        s.alignement = cellules_[i].alignement;
        return texte(cellules_[i].texte, s);
    }

    std::vector<qreal> parts_;
    std::vector<CelluleLigne> cellules_;
    QColor fond_;
    QColor couleur_;
    qreal taille_;
};

} // namespace

QByteArray genererMouvementsPdfBytes(const MouvementsPdfArgs& args)
{
    const bool a5 = args.config.formatFacture == QLatin1String("A5");
    // Landscape: A4 842 × 595, A5 595 × 421.
    const QSizeF page = a5 ? QSizeF(595, 421) : QSizeF(842, 595);
    // Margins in points. `haut` and `bas` include the header and footer bands, so the body is 595
    // - 68 - 38 = 489 high on A4 and 421 - 68 - 38 = 315 on A5.
    const qreal gauche = 22, droite = 22, haut = 68, bas = 38;
    const qreal W = page.width() - gauche - droite;
    const qreal s = a5 ? 8 : 9;
    const qreal titre = a5 ? 11 : 13;
    // Gives 8 on A4 and 7 on A5; the floor of 6 would matter only if `s` went below 7.
    const qreal petit = std::max<qreal>(6, s - 1);

    Polices polices{loadPdfFont(QStringLiteral("arial")), loadPdfFont(QStringLiteral("arial"), true)};

    // Header band: the shop at the left, the document and its filters at the right.
    const StyleTexte styleTitre{.taille = titre, .gras = true, .retour = false};
    const StyleTexte stylePetit{.taille = petit, .retour = false};
    // Exactly three texts, painted further down by index at fixed heights, so their order and
    // number must not change without that code.
    std::vector<Ptr> droiteEntete;
    const StyleTexte titreDroite = styleTitre.avecAlignement(Qt::AlignRight);
    const StyleTexte petitDroite = stylePetit.avecAlignement(Qt::AlignRight);
    droiteEntete.push_back(texte(QStringLiteral("MOUVEMENTS DE STOCK"), titreDroite));
    droiteEntete.push_back(texte(args.filtres, petitDroite));
    droiteEntete.push_back(texte(QStringLiteral("Édité le : ") + Formatters::date(Horloge::aujourdhui()),
                                 petitDroite));
    // Holds the address and phone that are not blank. When the address is missing, the phone moves
    // up into its place.
    std::vector<Ptr> lignesGauche;
    if (!args.config.adresse.trimmed().isEmpty()) lignesGauche.push_back(texte(args.config.adresse, stylePetit));
    if (!args.config.telephone.trimmed().isEmpty())
        lignesGauche.push_back(texte(QStringLiteral("Tél : ") + args.config.telephone, stylePetit));

    // Columns and their shares of W.
    const bool type = args.afficherType;
    // Each list adds up to 1, so that the row fills W. Without the type column, its share goes to
    // the product, the three quantities and the reason. On A4, W is 842 - 44 = 798 and the date
    // column gets 0.13 × 798, about 104 points.
    std::vector<qreal> parts = type ? std::vector<qreal>{0.13, 0.23, 0.10, 0.08, 0.08, 0.08, 0.18, 0.12}
                                    : std::vector<qreal>{0.13, 0.27, 0.09, 0.09, 0.09, 0.21, 0.12};
    const Qt::Alignment G = Qt::AlignLeft, C = Qt::AlignHCenter, D = Qt::AlignRight;
    std::vector<CelluleLigne> titres{{QStringLiteral("Date"), G, true}, {QStringLiteral("Produit"), G, true}};
    if (type) titres.push_back({QStringLiteral("Type"), C, true});
    // Titles, shares and the cells of each movement are matched by position alone: a column added
    // or moved here must change in `parts` and in the loop below too.
    for (const auto& [t, a] : {std::pair{QStringLiteral("Quantité"), D}, std::pair{QStringLiteral("Avant"), D},
                               std::pair{QStringLiteral("Après"), D}, std::pair{QStringLiteral("Motif"), G},
                               std::pair{QStringLiteral("Par"), G}})
        titres.push_back({t, a, true});

    std::vector<Ptr> lignes;
    // The head is row 0 of the same list as the movements, so it is paginated with them and
    // appears on the first page only.
    lignes.push_back(std::make_shared<LigneTable>(parts, titres, bleuFonce, Qt::white, s));
    for (qsizetype i = 0; i < args.mouvements.size(); ++i) {
        const StockMouvement& m = args.mouvements[i];
        const auto date = JournalStock::lireDate(m.created_at);
        // A date that cannot be read prints as it was stored instead of leaving the cell empty.
        std::vector<CelluleLigne> c{{date ? date->toString(QStringLiteral("dd/MM/yy HH:mm")) : m.created_at, G},
                                    {m.produit_nom, G}};
        if (type) c.push_back({m.typeLabel(), C});
        c.push_back({JournalStock::signe(m.type) + Formatters::quantite(m.quantite), D, true});
        c.push_back({Formatters::quantite(m.stock_avant), D});
        c.push_back({Formatters::quantite(m.stock_apres), D});
        c.push_back({m.motif, G});
        c.push_back({m.user_nom, G});
        // The index is that of the movement, so the first one is white, the second grey, and the
        // shading carries on across page breaks.
        lignes.push_back(std::make_shared<LigneTable>(parts, c, i % 2 ? fondImpair : QColor(Qt::white), Qt::black, s));
    }
    // One cell per column, whichever layout is in use, so that the borders continue. The text goes
    // under Produit, the widest column of both layouts, where it wraps if it is too long.
    std::vector<CelluleLigne> total(parts.size(), CelluleLigne{QString(), G, true});
    total[1].texte = JournalStock::resume(args);
    lignes.push_back(std::make_shared<LigneTable>(parts, total, fondTotal, Qt::black, s));

    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&tampon);
        // At 72 dots per inch one unit is one point, which the sizes, margins and shares above
        // rely on. Resolution and layout have to be set before anything is measured or painted.
        pdf.setResolution(72);
        pdf.setCreator(QStringLiteral("Tarmelon"));
        pdf.setTitle(QStringLiteral("Mouvements de stock"));
        pdf.setPageLayout(QPageLayout(QPageSize(a5 ? QPageSize::A5 : QPageSize::A4), QPageLayout::Landscape,
                                      QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        // Same fonts and device as for painting but no painter, so the heights found here hold for
        // the painted rows.
        const Contexte mesure{&polices, &pdf, nullptr};
        const qreal disponible = page.height() - haut - bas;

        // Pages: a row goes to the next page when it does not fit under the previous ones.
        std::vector<qreal> hauteurs;
        std::vector<std::vector<std::size_t>> pages(1);
        qreal y = 0;
        for (std::size_t i = 0; i < lignes.size(); ++i) {
            hauteurs.push_back(lignes[i]->hauteur(mesure, W));
            // The second test keeps a row taller than the body from leaving an empty page before
            // it; such a row is placed alone and runs past the body's bottom. With 489 available,
            // a row of 20 after 475 points of rows starts a new page.
            if (y + hauteurs[i] > disponible && !pages.back().empty()) {
                pages.emplace_back();
                y = 0;
            }
            pages.back().push_back(i);
            y += hauteurs[i];
        }
        const int nbPages = int(pages.size());

        QPainter p(&pdf);
        const Contexte c{&polices, &pdf, &p};
        for (int n = 0; n < nbPages; ++n) {
            // Starting the painter has already opened the first page, so only the later ones are
            // asked for.
            if (n > 0) pdf.newPage();
            // Header band, 46 high above the body: lines at 0, 18 and 31.
            const qreal yBande = haut - 46;
            // A blank shop name is replaced by a fixed title, so the header's left side is not
            // empty.
            texte(args.config.nom.trimmed().isEmpty() ? QStringLiteral("TARMELON") : args.config.nom, styleTitre)
                ->peindre(c, QPointF(gauche, yBande), W / 2);
            // Steps of 13 put the two lines at 18 and 31, level with the second and third texts on
            // the right.
            qreal yLigne = yBande + 18;
            for (const Ptr& e : lignesGauche) {
                e->peindre(c, QPointF(gauche, yLigne), W / 2);
                yLigne += 13;
            }
            droiteEntete[0]->peindre(c, QPointF(gauche + W / 2, yBande), W / 2);
            droiteEntete[1]->peindre(c, QPointF(gauche + W / 2, yBande + 18), W / 2);
            droiteEntete[2]->peindre(c, QPointF(gauche + W / 2, yBande + 31), W / 2);
            p.save();
            p.setPen(QPen(Qt::black, 1.5));
            // The rule lies at 68 - 46 + 42 = 64, which leaves 4 points before the body.
            p.drawLine(QPointF(gauche, yBande + 42), QPointF(gauche + W, yBande + 42));
            p.restore();

            qreal yCorps = haut;
            for (const std::size_t i : pages[std::size_t(n)]) {
                lignes[i]->peindre(c, QPointF(gauche, yCorps), W);
                // Advances by the measured height, in the same order as the pagination, so the
                // rows touch without overlapping.
                yCorps += hauteurs[i];
            }

            // Footer band, 16 high under the body.
            texte(QStringLiteral("Page %1 / %2").arg(n + 1).arg(nbPages), stylePetit.avecAlignement(Qt::AlignHCenter))
                ->peindre(c, QPointF(gauche, page.height() - bas + 6), W);
        }
        // Ending the painter completes the document. The block then destroys painter and writer,
        // in that order, before the bytes are returned.
        p.end();
    }
    return octets;
}
