#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPointF>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QPainter;
class QPaintDevice;

// The one layout kit of every printed document: a tree of elements measured, then painted
// with QPainter in points (1/72 inch) on a QPdfWriter (bytes) or a QPrinter (print,
// preview). Every element takes the width it is given and answers its height; a row hands
// its plain children their natural width and shares the rest among its expanded ones.
namespace MiseEnPage {

// The regular and bold faces of a document; italic text is the face drawn slanted.
struct Polices {
    QFont normale;
    QFont grasse;
};

// What measuring and painting need: the device whose metrics count (resolution 72) and,
// while painting, the painter.
struct Contexte {
    const Polices* polices = nullptr;
    QPaintDevice* appareil = nullptr;
    QPainter* peintre = nullptr;
};

class Element {
public:
    virtual ~Element() = default;
    // Height in points when laid out `largeur` points wide.
    virtual qreal hauteur(const Contexte& c, qreal largeur) const = 0;
    // The width the element would take alone (rows give it to their plain children).
    virtual qreal largeurNaturelle(const Contexte& c) const = 0;
    virtual void peindre(const Contexte& c, QPointF origine, qreal largeur) const = 0;
    // Share of the free width of a row (0: natural width).
    virtual int flexion() const { return 0; }
    // The pieces a paged document may spread over pages when the element is taller than a
    // page, stacked in order, laid out `largeur` points wide; empty: it cannot be split
    // (a column gives its children, a wrapping text its lines).
    virtual std::vector<std::shared_ptr<const Element>> decouper(const Contexte& c, qreal largeur) const;
};
using Ptr = std::shared_ptr<const Element>;

struct StyleTexte {
    qreal taille = 8;
    bool gras = false;
    bool italique = false;
    bool souligne = false;
    QColor couleur = Qt::black;
    Qt::Alignment alignement = Qt::AlignLeft;
    bool retour = true; // wraps at word boundaries; false keeps one line, clipped
    // One line whose size shrinks (down to half) when the text is wider than its box, so that
    // a column head is never broken nor cut.
    bool ajuster = false;

    StyleTexte avecTaille(qreal t) const { StyleTexte s = *this; s.taille = t; return s; }
    StyleTexte avecAlignement(Qt::Alignment a) const { StyleTexte s = *this; s.alignement = a; return s; }
};

enum class Alignement { Debut, Centre, Fin };

Ptr texte(const QString& contenu, const StyleTexte& style = {});
// Children stacked from the top, each as wide as the column.
Ptr colonne(std::vector<Ptr> enfants);
// Children side by side; `croise` places them vertically within the row's height.
Ptr ligne(std::vector<Ptr> enfants, Alignement croise = Alignement::Debut);
// A child of a row that takes a share (`flex`) of the free width.
Ptr etendu(Ptr enfant, int flex = 1);
Ptr marge(Ptr enfant, QMarginsF marges);
// An empty box: a fixed gap in a column (height) or a row (width).
Ptr ecart(qreal largeur, qreal hauteur);
inline Ptr ecartV(qreal hauteur) { return ecart(0, hauteur); }
inline Ptr ecartH(qreal largeur) { return ecart(largeur, 0); }
// A flexible spacer: the free width of a row.
Ptr espaceur(int flex = 1);
// A horizontal line `epaisseur` points thick centred in a band `hauteur` points high.
Ptr regle(qreal hauteur, qreal epaisseur, const QColor& couleur = Qt::black);
// A picture fitted without distortion inside a box `hauteur` points high, placed per
// `alignement` across the width; `largeur` 0 lets it take the width it needs.
Ptr image(const QImage& image, qreal hauteur, Alignement alignement = Alignement::Centre, qreal largeur = 0);
// The child is built when the width is known.
Ptr constructeur(std::function<Ptr(qreal largeur)> fabrique);

// A table cell: a text in its style, or any element when `element` is given; `fond` fills
// the cell under its content and borders (invalid: none).
struct Cellule {
    Cellule(QString t, StyleTexte s = {}) : texte(std::move(t)), style(std::move(s)) {}
    Cellule(Ptr e) : element(std::move(e)) {}

    Cellule avecFond(const QColor& couleur) const { Cellule c = *this; c.fond = couleur; return c; }

    QString texte;
    StyleTexte style;
    Ptr element;
    QColor fond;
};
// A column's width: `fixe` points when above 0, else a share (`poids`) of what the fixed
// columns leave.
struct ColonneTableau {
    qreal fixe = 0;
    int poids = 1;
};
struct StyleTableau {
    qreal bordure = 0.5; // 0: no lines
    QColor couleurBordure = Qt::black;
    QColor fondEntete;   // the first row's background when `entete`; invalid: none
    QMarginsF remplissage = QMarginsF(3, 2, 3, 2);
    bool retour = true;  // texts wrap in their cell; false: one line each, clipped
    bool entete = true;  // the first row is the head row
};
// A bordered table; rows shorter than the columns leave their last cells empty.
Ptr tableau(std::vector<ColonneTableau> colonnes, std::vector<std::vector<Cellule>> lignes,
            StyleTableau style = {});

// A table cut into blocks for a paged document, so that a page may end between two rows:
// the head row alone (null without `entete`) and one block per further row. Stacked, they
// draw as the one table (each block's top line is the bottom line of the one above), and the
// last row of a page keeps its bottom line. Give `tete` as the document's repeated head and
// put it first in the body with the rows.
struct TableauEnBlocs {
    Ptr tete;
    std::vector<Ptr> lignes;
};
TableauEnBlocs tableauEnBlocs(std::vector<ColonneTableau> colonnes, std::vector<std::vector<Cellule>> lignes,
                              StyleTableau style = {});

// Page of a document.
struct FormatPage {
    QSizeF taillePt;               // width × height in points; height ignored by tickets
    QMarginsF margesPt;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
};

// A ticket: one page as wide as the paper whose height follows its content (measured first)
// plus the top and bottom margins. The PDF's bytes; fonts embedded.
QByteArray pdfTicket(const Element& contenu, qreal largeurPt, const QMarginsF& margesPt, const Polices& polices,
                     const QString& titre = QString());
// One fixed page (A4, A5…) with its content from the top of the printable area.
QByteArray pdfPage(const Element& contenu, const FormatPage& format, const Polices& polices,
                   const QString& titre = QString());

// A document of as many pages as its body needs. A page ends between two blocks of the body;
// only a block taller than a whole page is spread over pages, piece by piece (`decouper`).
// `tete` is repeated at the top of every page after the first that holds body blocks (a
// table's head row); `pied` is kept together at the foot of the last page, or right under
// the body's last block when `piedSousCorps` (on a page of its own, from its top, when it
// does not fit under the body); "Page n/N" is printed at the bottom right of
// every page when `numeroter` and there is more than one page (a one-page document keeps
// the whole height for its body and foot). `piedDePage`, when given, is built for each page
// with its number (from 1) and the number of pages and painted at the bottom of every page
// (above "Page n/N"); its height, measured once for page 1 of 1, is kept free on every page.
struct DocumentPagine {
    std::vector<Ptr> corps;
    Ptr tete;
    Ptr pied;
    bool piedSousCorps = false;
    bool numeroter = true;
    StyleTexte styleNumero = {.taille = 8};
    std::function<Ptr(int page, int pages)> piedDePage;
};
QByteArray pdfPagine(const DocumentPagine& document, const FormatPage& format, const Polices& polices,
                     const QString& titre = QString());

// Qt's PDF writer rounds page sizes to whole points; the paper's own width must stay exact
// (58 mm is 164.409 pt). Rewrites the media box with the exact size, in the same number of
// characters, so that every offset of the document stays valid; unchanged when the writer's
// form is not found.
void boiteExacte(QByteArray& pdf, qreal largeurPt, qreal hauteurPt);

constexpr qreal mm(qreal millimetres) { return millimetres * 72.0 / 25.4; }

// A name from the database on one printed line: each CR LF, then each CR, then each LF made
// one space, and the ends trimmed.
QString pdfSafe(QString texte);

} // namespace MiseEnPage
