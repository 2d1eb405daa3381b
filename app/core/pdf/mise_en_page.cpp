/*
 * Lays out a tree of blocks and paints it into PDF bytes: a ticket as tall as its content, a
 * single fixed page, or a paged document. Parents pass widths down to their blocks, add up the
 * heights that come back, then paint each block at its point. Measuring and painting are separate
 * passes with the same PDF device, so a block must come to the same height in both. While
 * measuring, the context's painter is null, so hauteur, largeurNaturelle and decouper must not
 * touch it. Paged output cuts tall blocks, plans the pages, then paints; the exact page size is
 * written into the finished bytes.
 */
#include "core/pdf/mise_en_page.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace MiseEnPage {
namespace {

// Side of the box an unwrapped text is measured in, large enough not to limit the width found.
constexpr qreal tresGrand = 1e6;

// A text drawn in one of three ways: wrapped (`retour`), on one line shrunk to the width
// (`ajuster`, which wins over `retour`), or on one line clipped at the width. For wrapped text,
// hauteur, peindre and decouper all go through disposer with the same font; if one differed, the
// painted lines would no longer match the measured height.
class Texte final : public Element {
public:
    Texte(QString contenu, StyleTexte style) : contenu_(std::move(contenu)), style_(std::move(style)) {}

    qreal hauteur(const Contexte& c, qreal largeur) const override
    {
        // A shrunk text keeps the height of its size (and its baseline, when painted).
        const QFontMetricsF m(police(c), c.appareil);
        // An empty text still takes the height of one line, even when it would wrap.
        if (contenu_.isEmpty() || !enRetour()) return m.height();
        QTextLayout disposition(contenu_, police(c), c.appareil);
        return std::max(m.height(), disposer(disposition, largeur));
    }

    // The width at the style's full size, unwrapped and before any shrinking. Ligne gives it to
    // children that do not expand, so such a text has no need to shrink there.
    qreal largeurNaturelle(const Contexte& c) const override
    {
        if (contenu_.isEmpty()) return 0;
        const QFontMetricsF m(police(c), c.appareil);
        // A little room so that a text given its own width never wraps on rounding.
        return m.boundingRect(QRectF(0, 0, tresGrand, tresGrand), Qt::AlignLeft, contenu_).width() + 0.01;
    }

    void peindre(const Contexte& c, QPointF o, qreal largeur) const override
    {
        QPainter& p = *c.peintre;
        p.save();
        p.setFont(police(c, largeur));
        p.setPen(style_.couleur);
        if (enRetour() && !contenu_.isEmpty()) {
            QTextLayout disposition(contenu_, police(c), c.appareil);
            disposer(disposition, largeur);
            disposition.draw(&p, o);
        } else {
            // A shrunk font has a smaller ascent, so the box starts lower by the difference and
            // both sizes share a baseline: ascents of 9 and 7 give 2. Without shrinking it is 0.
            const qreal baisse = QFontMetricsF(police(c), c.appareil).ascent()
                                 - QFontMetricsF(p.font(), c.appareil).ascent();
            const QRectF zone(o + QPointF(0, baisse), QSizeF(largeur, hauteur(c, largeur) - baisse));
            // Cuts a text that is still too wide. Intersecting, rather than replacing, keeps the
            // clip that a table cell has set around it.
            p.setClipRect(zone, Qt::IntersectClip);
            p.drawText(zone, drapeaux(), contenu_);
        }
        p.restore();
    }

    // One Texte per wrapped line, for a text taller than a page. A text that does not wrap, is
    // empty or has a single line answers no pieces, which tells etaler to keep it whole and ends
    // its recursion.
    std::vector<Ptr> decouper(const Contexte& c, qreal largeur) const override
    {
        if (!enRetour() || contenu_.isEmpty()) return {};
        QTextLayout disposition(contenu_, police(c), c.appareil);
        disposer(disposition, largeur);
        if (disposition.lineCount() < 2) return {};
        std::vector<Ptr> lignes;
        for (int i = 0; i < disposition.lineCount(); ++i) {
            const QTextLine l = disposition.lineAt(i);
            // Each piece keeps the whole style, so it is aligned and measured as the line was.
            lignes.push_back(std::make_shared<Texte>(contenu_.mid(l.textStart(), l.textLength()), style_));
        }
        return lignes;
    }

private:
    // Shrinking and wrapping exclude each other: a text with both set stays on one line.
    bool enRetour() const { return style_.retour && !style_.ajuster; }

    QFont police(const Contexte& c) const
    {
        QFont f = style_.gras ? c.polices->grasse : c.polices->normale;
        f.setPointSizeF(style_.taille);
        f.setItalic(style_.italique);
        f.setUnderline(style_.souligne);
        return f;
    }

    // The face at the style's size, or smaller when `ajuster` and the text is wider than
    // `largeur`.
    QFont police(const Contexte& c, qreal largeur) const
    {
        QFont f = police(c);
        if (!style_.ajuster || contenu_.isEmpty() || largeur <= 0) return f;
        const qreal l = QFontMetricsF(f, c.appareil).horizontalAdvance(contenu_);
        // The 0.98 leaves room for advances that do not scale exactly with the size. Size 10 and a
        // text 200 wide in 150 give 10 × 150 / 200 × 0.98 = 7.35; in 80 they would give 3.92, so
        // the floor of half the size, 5, holds and peindre clips the rest.
        if (l > largeur) f.setPointSizeF(std::max(style_.taille / 2, style_.taille * largeur / l * 0.98));
        return f;
    }

    // Lines at word boundaries, a word wider than the box broken where it must; answers the
    // height.
    qreal disposer(QTextLayout& disposition, qreal largeur) const
    {
        // A style without a horizontal alignment is set to the left; vertical flags are dropped.
        QTextOption option(style_.alignement & Qt::AlignHorizontal_Mask ? style_.alignement & Qt::AlignHorizontal_Mask
                                                                         : Qt::AlignLeft);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        disposition.setTextOption(option);
        disposition.beginLayout();
        qreal y = 0;
        for (QTextLine l = disposition.createLine(); l.isValid(); l = disposition.createLine()) {
            // The width must be set before the height is read, since it decides what the line
            // holds. The minimum of 1 covers a parent whose margins left a width of 0.
            l.setLineWidth(std::max(largeur, 1.0));
            // Relative to the layout's origin; peindre adds the block's own position when it
            // draws.
            l.setPosition(QPointF(0, y));
            y += l.height();
        }
        disposition.endLayout();
        return y;
    }

    int drapeaux() const
    {
        // Vertical flags are masked out: the text always sits at the top of its box, which the
        // baseline shift in peindre relies on.
        const Qt::Alignment h = style_.alignement & Qt::AlignHorizontal_Mask;
        return int(h ? h : Qt::AlignLeft) | Qt::AlignTop | (enRetour() ? Qt::TextWordWrap : Qt::TextSingleLine);
    }

    QString contenu_;
    StyleTexte style_;
};

// Children stacked from top to bottom, each given the full width. The height is the sum of theirs,
// the natural width that of the widest.
class Colonne final : public Element {
public:
    explicit Colonne(std::vector<Ptr> enfants) : enfants_(std::move(enfants)) {}

    qreal hauteur(const Contexte& c, qreal largeur) const override
    {
        qreal h = 0;
        for (const Ptr& e : enfants_) h += e->hauteur(c, largeur);
        return h;
    }

    qreal largeurNaturelle(const Contexte& c) const override
    {
        qreal l = 0;
        for (const Ptr& e : enfants_) l = std::max(l, e->largeurNaturelle(c));
        return l;
    }

    void peindre(const Contexte& c, QPointF o, qreal largeur) const override
    {
        for (const Ptr& e : enfants_) {
            e->peindre(c, o, largeur);
            // `o` is a copy, so moving it down places the next child without touching the caller's
            // point.
            o.ry() += e->hauteur(c, largeur);
        }
    }

    // The children are the pieces; each gets the same width as it had in the column, so their
    // heights still add up to the column's. etaler cuts further a child that is itself too tall.
    std::vector<Ptr> decouper(const Contexte&, qreal) const override { return enfants_; }

private:
    std::vector<Ptr> enfants_;
};

// Children side by side. largeurs shares out the width, each child is measured at its share, and
// the tallest sets the height of the row. It has no decouper of its own, so a row is never cut
// between two pages.
class Ligne final : public Element {
public:
    Ligne(std::vector<Ptr> enfants, Alignement croise) : enfants_(std::move(enfants)), croise_(croise) {}

    qreal hauteur(const Contexte& c, qreal largeur) const override
    {
        const std::vector<qreal> l = largeurs(c, largeur);
        qreal h = 0;
        for (std::size_t i = 0; i < enfants_.size(); ++i) h = std::max(h, enfants_[i]->hauteur(c, l[i]));
        return h;
    }

    qreal largeurNaturelle(const Contexte& c) const override
    {
        qreal l = 0;
        for (const Ptr& e : enfants_) l += e->largeurNaturelle(c);
        return l;
    }

    void peindre(const Contexte& c, QPointF o, qreal largeur) const override
    {
        const std::vector<qreal> l = largeurs(c, largeur);
        std::vector<qreal> h(enfants_.size());
        qreal haut = 0;
        // Keeps each child's height for the alignment below while finding the tallest.
        for (std::size_t i = 0; i < enfants_.size(); ++i) haut = std::max(haut, h[i] = enfants_[i]->hauteur(c, l[i]));
        qreal x = o.x();
        for (std::size_t i = 0; i < enfants_.size(); ++i) {
            qreal y = o.y();
            // For a row 30 high, a child of 10 moves down 20 with Fin and 10 with Centre; with
            // another value it stays at the top.
            if (croise_ == Alignement::Fin) y += haut - h[i];
            if (croise_ == Alignement::Centre) y += (haut - h[i]) / 2;
            enfants_[i]->peindre(c, QPointF(x, y), l[i]);
            x += l[i];
        }
    }

private:
    // Plain children at their natural width, the rest shared by the expanded ones.
    std::vector<qreal> largeurs(const Contexte& c, qreal largeur) const
    {
        // Two passes, because the room left is known only once every plain child has been
        // measured. In 300 with a plain child of 60, flexes 1 and 2 share 240 as 80 and 160.
        std::vector<qreal> l(enfants_.size(), 0);
        qreal fixe = 0;
        int flex = 0;
        for (std::size_t i = 0; i < enfants_.size(); ++i) {
            if (enfants_[i]->flexion() > 0) {
                flex += enfants_[i]->flexion();
            } else {
                l[i] = enfants_[i]->largeurNaturelle(c);
                fixe += l[i];
            }
        }
        // Plain children wider than the row are not reduced: they run past its right edge, and the
        // expanded ones get 0. The division below is reached only with a positive flexion, so
        // `flex` is not 0 there.
        const qreal libre = std::max(0.0, largeur - fixe);
        for (std::size_t i = 0; i < enfants_.size(); ++i)
            if (enfants_[i]->flexion() > 0) l[i] = libre * enfants_[i]->flexion() / flex;
        return l;
    }

    std::vector<Ptr> enfants_;
    Alignement croise_;
};

// Marks its child as taking a share of the room left in a Ligne, the one container here that
// shares out width by flexion. Everything else passes straight to the child. The flex is at least
// 1, since 0 would make it a plain child.
class Etendu final : public Element {
public:
    Etendu(Ptr enfant, int flex) : enfant_(std::move(enfant)), flex_(std::max(1, flex)) {}
    qreal hauteur(const Contexte& c, qreal largeur) const override { return enfant_->hauteur(c, largeur); }
    qreal largeurNaturelle(const Contexte& c) const override { return enfant_->largeurNaturelle(c); }
    void peindre(const Contexte& c, QPointF o, qreal largeur) const override { enfant_->peindre(c, o, largeur); }
    int flexion() const override { return flex_; }

private:
    Ptr enfant_;
    int flex_;
};

// Margins around a child, which is measured and painted at the width left between them.
class Marge final : public Element {
public:
    Marge(Ptr enfant, QMarginsF m) : enfant_(std::move(enfant)), m_(m) {}
    qreal hauteur(const Contexte& c, qreal largeur) const override
    {
        return m_.top() + enfant_->hauteur(c, interieur(largeur)) + m_.bottom();
    }
    qreal largeurNaturelle(const Contexte& c) const override
    {
        return m_.left() + enfant_->largeurNaturelle(c) + m_.right();
    }
    void peindre(const Contexte& c, QPointF o, qreal largeur) const override
    {
        enfant_->peindre(c, o + QPointF(m_.left(), m_.top()), interieur(largeur));
    }
    // Passed on so that an expanded child still expands in a Ligne when it is wrapped in a margin.
    int flexion() const override { return enfant_->flexion(); }
    // The child's pieces, each with the side margins, the first with the top one and the
    // last with the bottom one.
    std::vector<Ptr> decouper(const Contexte& c, qreal largeur) const override
    {
        // Cut at the inner width, the one the child is measured and painted with. With three
        // pieces, the first keeps the top margin, the second has neither and the third keeps the
        // bottom one, so the heights add up as before. No pieces from the child means none here.
        std::vector<Ptr> pieces = enfant_->decouper(c, interieur(largeur));
        for (std::size_t i = 0; i < pieces.size(); ++i)
            pieces[i] = std::make_shared<Marge>(pieces[i], QMarginsF(m_.left(), i == 0 ? m_.top() : 0, m_.right(),
                                                                     i + 1 == pieces.size() ? m_.bottom() : 0));
        return pieces;
    }

private:
    // Never negative: margins wider than the block leave the child a width of 0.
    qreal interieur(qreal largeur) const { return std::max(0.0, largeur - m_.left() - m_.right()); }
    Ptr enfant_;
    QMarginsF m_;
};

// Paints nothing and takes up room: a fixed gap when its flex is 0 (ecart), or a share of a row's
// free width (espaceur).
class Vide final : public Element {
public:
    Vide(qreal l, qreal h, int flex) : l_(l), h_(h), flex_(flex) {}
    qreal hauteur(const Contexte&, qreal) const override { return h_; }
    qreal largeurNaturelle(const Contexte&) const override { return l_; }
    void peindre(const Contexte&, QPointF, qreal) const override {}
    int flexion() const override { return flex_; }

private:
    qreal l_, h_;
    int flex_;
};

// A horizontal line of thickness `e_`, centred in a block of height `h_`: 1 in 10 starts 4.5 down.
// Its natural width is 0, so in a Ligne it needs an etendu around it to show.
class Regle final : public Element {
public:
    Regle(qreal h, qreal e, QColor couleur) : h_(h), e_(e), couleur_(couleur) {}
    qreal hauteur(const Contexte&, qreal) const override { return h_; }
    qreal largeurNaturelle(const Contexte&) const override { return 0; }
    void peindre(const Contexte& c, QPointF o, qreal largeur) const override
    {
        c.peintre->fillRect(QRectF(o.x(), o.y() + (h_ - e_) / 2, largeur, e_), couleur_);
    }

private:
    qreal h_, e_;
    QColor couleur_;
};

// A picture scaled to fit its box without distortion. The height is always the one asked for, so a
// null image leaves an empty space of that height.
class Image final : public Element {
public:
    Image(QImage image, qreal h, Alignement a, qreal l) : image_(std::move(image)), h_(h), a_(a), l_(l) {}
    qreal hauteur(const Contexte&, qreal) const override { return h_; }
    qreal largeurNaturelle(const Contexte&) const override
    {
        // A given width wins; otherwise it follows from the height and the proportions: 200 × 100
        // pixels at height 40 give 80. The check on the image also avoids dividing by 0.
        if (l_ > 0) return l_;
        return image_.isNull() || image_.height() == 0 ? 0 : h_ * image_.width() / image_.height();
    }
    void peindre(const Contexte& c, QPointF o, qreal largeur) const override
    {
        if (image_.isNull()) return;
        // The smaller ratio fits both ways. 200 × 100 pixels in 60 × 40 give min(0.3, 0.4) = 0.3,
        // so a picture of 60 × 30, painted 5 down to centre it in height.
        const qreal echelle = std::min(largeur / image_.width(), h_ / image_.height());
        const QSizeF taille(image_.width() * echelle, image_.height() * echelle);
        qreal x = o.x();
        if (a_ == Alignement::Centre) x += (largeur - taille.width()) / 2;
        if (a_ == Alignement::Fin) x += largeur - taille.width();
        c.peintre->drawImage(QRectF(QPointF(x, o.y() + (h_ - taille.height()) / 2), taille), image_);
    }

private:
    QImage image_;
    qreal h_;
    Alignement a_;
    qreal l_;
};

// Builds its content from the width it is given. The function runs again at each measure and each
// painting, so it must answer the same content for the same width, and never null, since the
// result is used unchecked.
class Constructeur final : public Element {
public:
    explicit Constructeur(std::function<Ptr(qreal)> f) : f_(std::move(f)) {}
    qreal hauteur(const Contexte& c, qreal largeur) const override { return f_(largeur)->hauteur(c, largeur); }
    qreal largeurNaturelle(const Contexte&) const override { return 0; }
    void peindre(const Contexte& c, QPointF o, qreal largeur) const override { f_(largeur)->peindre(c, o, largeur); }

private:
    std::function<Ptr(qreal)> f_;
};

// A grid whose column widths come from the columns and the total width alone, never from the
// cells. Each row is as high as its tallest cell plus the padding, and the lines are painted last,
// over the fills.
class Tableau final : public Element {
public:
    Tableau(std::vector<ColonneTableau> colonnes, std::vector<std::vector<Cellule>> lignes, StyleTableau style)
        : colonnes_(std::move(colonnes)), style_(std::move(style))
    {
        for (auto& l : lignes) {
            std::vector<Ptr> cellules;
            std::vector<QColor> fonds;
            for (auto& c : l) {
                fonds.push_back(c.fond);
                // A cell given as an element is used as it is. One given as text becomes a Texte
                // whose wrapping follows the table, whatever its own style says.
                if (c.element) {
                    cellules.push_back(c.element);
                } else {
                    StyleTexte s = c.style;
                    s.retour = style_.retour;
                    cellules.push_back(texte(c.texte, s));
                }
            }
            // Every row is brought to the number of columns, so that the loops can index without
            // checks: a short row gets null cells and invalid colours, and the extra cells of a
            // long one are dropped.
            cellules.resize(colonnes_.size());
            fonds.resize(colonnes_.size());
            lignes_.push_back(std::move(cellules));
            fonds_.push_back(std::move(fonds));
        }
    }

    qreal hauteur(const Contexte& c, qreal largeur) const override
    {
        const std::vector<qreal> l = largeurs(largeur);
        qreal h = 0;
        for (const auto& ligne : lignes_) h += hauteurLigne(c, ligne, l);
        // The lines are drawn downwards from the top of each row, so the last one lies below the
        // last row and needs its own room.
        return h + style_.bordure;
    }

    qreal largeurNaturelle(const Contexte&) const override { return 0; }

    void peindre(const Contexte& c, QPointF o, qreal largeur) const override
    {
        QPainter& p = *c.peintre;
        const std::vector<qreal> l = largeurs(largeur);
        const QMarginsF& r = style_.remplissage;
        qreal y = o.y();
        // The top of the table, then the bottom of each row: n rows give n + 1 horizontal lines.
        std::vector<qreal> separations = {y};
        for (std::size_t i = 0; i < lignes_.size(); ++i) {
            const qreal h = hauteurLigne(c, lignes_[i], l);
            // The header fill goes under the whole first row; a cell with its own fill covers it
            // in its column.
            if (i == 0 && style_.entete && style_.fondEntete.isValid())
                p.fillRect(QRectF(o.x(), y, largeur, h), style_.fondEntete);
            qreal x = o.x();
            for (std::size_t j = 0; j < l.size(); ++j) {
                if (fonds_[i][j].isValid()) p.fillRect(QRectF(x, y, l[j], h), fonds_[i][j]);
                if (const Ptr& cellule = lignes_[i][j]) {
                    p.save();
                    // Keeps a cell's content from running over its neighbours. The clip takes in
                    // the padding, and the restore lifts it before the next cell.
                    p.setClipRect(QRectF(x, y, l[j], h), Qt::IntersectClip);
                    cellule->peindre(c, QPointF(x + r.left(), y + r.top()), interieur(l[j]));
                    p.restore();
                }
                x += l[j];
            }
            y += h;
            separations.push_back(y);
        }
        if (style_.bordure <= 0) return;
        const qreal e = style_.bordure;
        for (const qreal s : separations) p.fillRect(QRectF(o.x(), s, largeur, e), style_.couleurBordure);
        qreal x = o.x();
        for (std::size_t j = 0; j <= l.size(); ++j) {
            // The last line would start at the right edge and stick out, so it is moved back by
            // its thickness. The extra `e` in the height closes the bottom corners.
            p.fillRect(QRectF(std::min(x, o.x() + largeur - e), o.y(), e, y - o.y() + e), style_.couleurBordure);
            if (j < l.size()) x += l[j];
        }
    }

private:
    std::vector<qreal> largeurs(qreal largeur) const
    {
        std::vector<qreal> l(colonnes_.size(), 0);
        qreal fixe = 0;
        int poids = 0;
        for (const ColonneTableau& c : colonnes_) {
            if (c.fixe > 0) fixe += c.fixe;
            else poids += std::max(1, c.poids);
        }
        // Columns with a fixed width are served first and the weighted ones share the rest: in 500
        // with one fixed at 100, weights 1 and 3 get 100 and 300. A weight below 1 counts as 1, so
        // `poids` is not 0 wherever it divides.
        const qreal reste = std::max(0.0, largeur - fixe);
        for (std::size_t i = 0; i < colonnes_.size(); ++i)
            l[i] = colonnes_[i].fixe > 0 ? colonnes_[i].fixe : reste * std::max(1, colonnes_[i].poids) / poids;
        return l;
    }

    qreal interieur(qreal l) const
    {
        return std::max(0.0, l - style_.remplissage.left() - style_.remplissage.right());
    }

    qreal hauteurLigne(const Contexte& c, const std::vector<Ptr>& ligne, const std::vector<qreal>& l) const
    {
        // A null cell adds nothing, so a row without content is as high as its padding.
        qreal h = 0;
        for (std::size_t j = 0; j < l.size(); ++j)
            if (ligne[j]) h = std::max(h, ligne[j]->hauteur(c, interieur(l[j])));
        return h + style_.remplissage.top() + style_.remplissage.bottom();
    }

    std::vector<ColonneTableau> colonnes_;
    std::vector<std::vector<Ptr>> lignes_;
    std::vector<std::vector<QColor>> fonds_; // each cell's fill, invalid: none
    StyleTableau style_;
};

// A block that answers `retrait` points less than its child's height: the next block starts
// on its last line (a table row's bottom line is the next row's top line).
class Chevauchant final : public Element {
public:
    Chevauchant(Ptr enfant, qreal retrait) : enfant_(std::move(enfant)), retrait_(retrait) {}
    qreal hauteur(const Contexte& c, qreal largeur) const override
    {
        // The child is still painted whole, so its last `retrait` points fall on the top of
        // whatever follows: a row of 20 with a line of 1 measures 21 and answers 20.
        return std::max(0.0, enfant_->hauteur(c, largeur) - retrait_);
    }
    qreal largeurNaturelle(const Contexte& c) const override { return enfant_->largeurNaturelle(c); }
    void peindre(const Contexte& c, QPointF o, qreal largeur) const override { enfant_->peindre(c, o, largeur); }

private:
    Ptr enfant_;
    qreal retrait_;
};

// The blocks of a paged body, a block taller than `limite` replaced by its pieces.
void etaler(const Ptr& bloc, const Contexte& c, qreal largeur, qreal limite, std::vector<Ptr>& blocs,
            std::vector<qreal>& hauteurs, int profondeur = 0)
{
    const qreal h = bloc->hauteur(c, largeur);
    // The depth limit ends the recursion if pieces keep coming back too tall. A block that gives
    // no pieces stays whole, even when it is over the limit.
    if (h > limite && profondeur < 16) {
        const std::vector<Ptr> pieces = bloc->decouper(c, largeur);
        if (!pieces.empty()) {
            for (const Ptr& p : pieces) etaler(p, c, largeur, limite, blocs, hauteurs, profondeur + 1);
            return;
        }
    }
    // The two lists grow together: the height at an index is that of the block at the same index,
    // and pdfPagine relies on it.
    blocs.push_back(bloc);
    hauteurs.push_back(h);
}

// Paints the content from the top of the printable area of one page.
void ecrire(const Element& contenu, const QPageLayout& mise, const Polices& polices, QPdfWriter& pdf)
{
    // Set before the painter starts, because starting it opens the first page with the layout of
    // that moment.
    pdf.setPageLayout(mise);
    QPainter p(&pdf);
    const Contexte c{&polices, &pdf, &p};
    contenu.peindre(c, QPointF(0, 0), mise.paintRectPoints().width());
    p.end();
}

QByteArray boite(qreal l, qreal h)
{
    return "/MediaBox [0 0 " + QByteArray::number(l, 'f', 6) + ' ' + QByteArray::number(h, 'f', 6) + ']';
}

// The exact paper size on every page of a document of fixed pages (A4 is 595.28 × 841.89,
// which the writer rounds), in as many characters.
void boitesExactes(QByteArray& pdf, const FormatPage& format)
{
    QSizeF t = format.taillePt;
    // The size is held upright; a landscape page has its sides swapped in the file.
    if (format.orientation == QPageLayout::Landscape) t.transpose();
    // Written with the same format as the new box, so that the bytes can be found: for A4,
    // 595.000000 842.000000 becomes 595.280000 841.890000.
    const QByteArray ancienne = boite(qRound(t.width()), qRound(t.height()));
    const QByteArray nouvelle = boite(t.width(), t.height());
    // A PDF's cross-reference table holds byte positions, so a replacement of another length would
    // shift every object after it. If the lengths differ, the rounded box stays.
    if (ancienne.size() == nouvelle.size()) pdf.replace(ancienne, nouvelle);
}

void preparer(QPdfWriter& pdf, const QString& titre)
{
    // At 72 dots per inch one device unit is one point, so every length in the layout is in
    // points.
    pdf.setResolution(72);
    pdf.setCreator(QStringLiteral("Tarmelon"));
    if (!titre.isEmpty()) pdf.setTitle(titre);
}

} // namespace

Ptr texte(const QString& contenu, const StyleTexte& style) { return std::make_shared<Texte>(contenu, style); }
Ptr colonne(std::vector<Ptr> enfants) { return std::make_shared<Colonne>(std::move(enfants)); }
Ptr ligne(std::vector<Ptr> enfants, Alignement croise) { return std::make_shared<Ligne>(std::move(enfants), croise); }
Ptr etendu(Ptr enfant, int flex) { return std::make_shared<Etendu>(std::move(enfant), flex); }
Ptr marge(Ptr enfant, QMarginsF marges) { return std::make_shared<Marge>(std::move(enfant), marges); }
Ptr ecart(qreal largeur, qreal hauteur) { return std::make_shared<Vide>(largeur, hauteur, 0); }
Ptr espaceur(int flex) { return std::make_shared<Vide>(0, 0, std::max(1, flex)); }
Ptr regle(qreal hauteur, qreal epaisseur, const QColor& couleur)
{
    return std::make_shared<Regle>(hauteur, epaisseur, couleur);
}
Ptr image(const QImage& img, qreal hauteur, Alignement alignement, qreal largeur)
{
    return std::make_shared<Image>(img, hauteur, alignement, largeur);
}
Ptr tableau(std::vector<ColonneTableau> colonnes, std::vector<std::vector<Cellule>> lignes, StyleTableau style)
{
    return std::make_shared<Tableau>(std::move(colonnes), std::move(lignes), std::move(style));
}
Ptr constructeur(std::function<Ptr(qreal)> fabrique) { return std::make_shared<Constructeur>(std::move(fabrique)); }

// No pieces by default: a block that does not override this is kept whole by etaler.
std::vector<Ptr> Element::decouper(const Contexte&, qreal) const { return {}; }

// Cuts a table into one block per row, so that pdfPagine can break between rows. The columns still
// line up because Tableau takes its widths from the columns alone. Each block gives up its line's
// thickness, so the line between two rows is drawn once in height, not twice.
TableauEnBlocs tableauEnBlocs(std::vector<ColonneTableau> colonnes, std::vector<std::vector<Cellule>> lignes,
                              StyleTableau style)
{
    TableauEnBlocs t;
    const qreal e = std::max(0.0, style.bordure);
    for (std::size_t i = 0; i < lignes.size(); ++i) {
        StyleTableau s = style;
        // Only the first row may be the header; otherwise each block, whose own row has index 0,
        // would take the header fill.
        s.entete = style.entete && i == 0;
        const Ptr bloc = std::make_shared<Chevauchant>(
            std::make_shared<Tableau>(colonnes, std::vector<std::vector<Cellule>>{std::move(lignes[i])}, s), e);
        // The header is also the first of `lignes`. That suits pdfPagine, which paints `tete` from
        // the second page on, the first having it in its body.
        if (s.entete) t.tete = bloc;
        t.lignes.push_back(bloc);
    }
    return t;
}

QByteArray pdfTicket(const Element& contenu, qreal largeurPt, const QMarginsF& m, const Polices& polices,
                     const QString& titre)
{
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    qreal hauteurPt = 0;
    {
        // The inner scope ends the writer before the bytes are searched and changed below.
        QPdfWriter pdf(&tampon);
        preparer(pdf, titre);
        // The measure pass: the page is as tall as its content.
        const Contexte mesure{&polices, &pdf, nullptr};
        // Measured on the writer itself, so that the font metrics are those used for painting.
        hauteurPt = m.top() + contenu.hauteur(mesure, std::max(0.0, largeurPt - m.left() - m.right())) + m.bottom();
        const QPageLayout mise(QPageSize(QSizeF(largeurPt, hauteurPt), QPageSize::Point, QString(),
                                         QPageSize::ExactMatch),
                               QPageLayout::Portrait, m, QPageLayout::Point);
        ecrire(contenu, mise, polices, pdf);
    }
    // The height comes from the content and is seldom whole, while the box in the file is rounded.
    boiteExacte(octets, largeurPt, hauteurPt);
    return octets;
}

QByteArray pdfPage(const Element& contenu, const FormatPage& format, const Polices& polices, const QString& titre)
{
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&tampon);
        preparer(pdf, titre);
        const QPageLayout mise(QPageSize(format.taillePt, QPageSize::Point, QString(), QPageSize::FuzzyMatch),
                               format.orientation, format.margesPt, QPageLayout::Point);
        ecrire(contenu, mise, polices, pdf);
    }
    boitesExactes(octets, format);
    return octets;
}

// Spreads the body over as many pages as it needs: measure the fixed parts, cut the blocks that
// are too tall, plan, then paint from that plan. Heights are not measured again for the plan or
// the body, so a block must not change between the passes.
QByteArray pdfPagine(const DocumentPagine& d, const FormatPage& format, const Polices& polices, const QString& titre)
{
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&tampon);
        preparer(pdf, titre);
        const QPageLayout mise(QPageSize(format.taillePt, QPageSize::Point, QString(), QPageSize::FuzzyMatch),
                               format.orientation, format.margesPt, QPageLayout::Point);
        pdf.setPageLayout(mise);
        const QRectF zone = mise.paintRectPoints();
        const qreal largeur = zone.width();
        const Contexte mesure{&polices, &pdf, nullptr};
        // The height of a page number line plus a gap of 4 above it. The digits are a sample; the
        // height is what counts.
        const qreal reserve = d.numeroter ? texte(QStringLiteral("Page 0/0"), d.styleNumero)->hauteur(mesure, largeur) + 4
                                          : 0;
        const qreal hTete = d.tete ? d.tete->hauteur(mesure, largeur) : 0;
        const qreal hPied = d.pied ? d.pied->hauteur(mesure, largeur) : 0;
        // One sample gives the height for all pages, so the page foot should be equally high
        // whatever numbers it is given. It may be null, and then takes no room.
        const Ptr piedType = d.piedDePage ? d.piedDePage(1, 1) : nullptr;
        const qreal hPiedPage = piedType ? piedType->hauteur(mesure, largeur) : 0;
        std::vector<Ptr> blocs;
        std::vector<qreal> hauteurs;
        // The limit counts the header, the page foot and the page number even if a page will lack
        // some of them, so that a piece fits on whichever page it lands. Null blocks are skipped.
        for (const Ptr& b : d.corps)
            if (b) etaler(b, mesure, largeur, zone.height() - reserve - hTete - hPiedPage, blocs, hauteurs);

        // Which blocks go on which page, and where the foot goes, for a page height.
        std::vector<std::vector<std::size_t>> pages;
        const auto planifier = [&](qreal disponible) {
            pages.assign(1, {});
            qreal y = 0;
            for (std::size_t i = 0; i < blocs.size(); ++i) {
                // A block too tall for any page is still placed, alone, because an empty page is
                // never left for another. With 700 available, a header of 20 and five blocks of
                // 300, the pages hold 2, 2 and 1.
                if (y + hauteurs[i] > disponible && !pages.back().empty()) {
                    pages.emplace_back();
                    // Later pages begin under the repeated header, just as the painting loop does.
                    y = hTete;
                }
                pages.back().push_back(i);
                y += hauteurs[i];
            }
            // A foot that does not fit after the last block gets a page of its own, without
            // blocks. In the example above the last page is filled to 320, so a foot of 400 would
            // reach 720 and move on.
            if (d.pied && y + hPied > disponible) pages.emplace_back();
        };
        qreal disponible = zone.height() - hPiedPage;
        planifier(disponible);
        // Numbers appear only on documents of several pages, and they take room, so the plan is
        // made again with less height. It cannot fall back to one page, since less room never
        // needs fewer pages.
        if (d.numeroter && pages.size() > 1) {
            disponible -= reserve;
            planifier(disponible);
        }
        const int total = int(pages.size());

        QPainter p(&pdf);
        const Contexte c{&polices, &pdf, &p};
        for (int n = 0; n < total; ++n) {
            // The painter has already opened the first page.
            if (n > 0) pdf.newPage();
            const std::vector<std::size_t>& page = pages[std::size_t(n)];
            qreal haut = 0;
            // A page that holds nothing but the foot has no table header.
            if (n > 0 && d.tete && !page.empty()) {
                d.tete->peindre(c, QPointF(0, 0), largeur);
                haut = hTete;
            }
            for (const std::size_t i : page) {
                blocs[i]->peindre(c, QPointF(0, haut), largeur);
                haut += hauteurs[i];
            }
            // The foot goes right under the body, or else against the bottom of the available
            // height, above the page foot and the number.
            if (n == total - 1 && d.pied)
                d.pied->peindre(c, QPointF(0, d.piedSousCorps ? haut : disponible - hPied), largeur);
            // `disponible` is where the page foot starts. With a zone of 760, a page foot of 30
            // and a reserve of 16, it is 714: the foot covers 714 to 744 and the number starts at
            // 748.
            if (d.piedDePage)
                if (const Ptr pied = d.piedDePage(n + 1, total)) pied->peindre(c, QPointF(0, disponible), largeur);
            if (d.numeroter && total > 1)
                texte(QStringLiteral("Page %1/%2").arg(n + 1).arg(total), d.styleNumero.avecAlignement(Qt::AlignRight))
                    ->peindre(c, QPointF(0, zone.height() - reserve + 4), largeur);
        }
        p.end();
    }
    boitesExactes(octets, format);
    return octets;
}

// Writes the exact size of a one-page document. It changes nothing unless the rounded box is found
// exactly once, so that no other bytes are touched, and the new one is as long, which keeps the
// file's byte positions valid: 999.6 rounds to 1000, one character longer, and is left alone.
void boiteExacte(QByteArray& pdf, qreal largeurPt, qreal hauteurPt)
{
    const QByteArray ancienne = boite(qRound(largeurPt), qRound(hauteurPt));
    const QByteArray nouvelle = boite(largeurPt, hauteurPt);
    const qsizetype position = pdf.indexOf(ancienne);
    if (position < 0 || nouvelle.size() != ancienne.size() || pdf.indexOf(ancienne, position + 1) >= 0) return;
    pdf.replace(position, ancienne.size(), nouvelle);
}

// Puts a text on one line, with line breaks turned into spaces and the ends trimmed.
QString pdfSafe(QString texte)
{
    // The pair goes first, so that it gives one space; replaced one by one, its two characters
    // would give two.
    texte.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    texte.replace(QLatin1Char('\r'), QLatin1Char(' '));
    texte.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return texte.trimmed();
}

} // namespace MiseEnPage
