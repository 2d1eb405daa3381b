/*
 * Draws the navigation glyphs as strokes on a 24 by 24 grid and turns them into pixmaps and icons.
 * A glyph value is first mapped to its drawing function; peindreGlypheNav then fits the grid to
 * the target zone, sets pen and brush, and runs that function. The pixmap function paints through
 * it at the screen's pixel density, and the icon function gathers several such pixmaps. On top of
 * this, a table from icon names to glyphs of two separate sets lets iconeNavigation answer a plain
 * string, with a dot for names it does not hold.
 */
#include "screens/shared/glyphes_navigation.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <variant>

namespace {

// A filled dot in the glyph's colour.
void point(QPainter& p, const QColor& couleur, double x, double y, double r = 1.2)
{
    // Without the outline the dot keeps exactly the radius r; the 2-unit pen would add 1 unit
    // around it. Saving and restoring hands the stroke pen and the empty brush back to whatever is
    // drawn next.
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(couleur);
    p.drawEllipse(QPointF(x, y), r, r);
    p.restore();
}

// Each glyph on the 24 grid, with the round 2-unit pen and no brush that peindreGlypheNav sets.

void dessinerSoleil(QPainter& p, const QColor&)
{
    p.drawEllipse(QPointF(12, 12), 4.5, 4.5);
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        // Eight rays, 45 degrees apart, run from radius 7.5 to 10. The disc's stroke ends at 5.5
        // and a ray's round cap begins at 6.5, so 1 unit stays clear between them.
        p.drawLine(QPointF(12 + 7.5 * qCos(a), 12 + 7.5 * qSin(a)), QPointF(12 + 10 * qCos(a), 12 + 10 * qSin(a)));
    }
}

void dessinerLune(QPainter& p, const QColor&)
{
    QPainterPath lune;
    lune.moveTo(15, 3.5);
    // Qt angles run counterclockwise from three o'clock. On this circle of radius 9 around (12,
    // 12), 70 degrees is about (15.1, 3.5), so arcTo's joining line from the start point is
    // negligible. The sweep ends at 330 degrees, about (19.8, 16.5), and the curve below returns
    // to the start as the inner edge.
    lune.arcTo(QRectF(3, 3, 18, 18), 70, 260);
    lune.quadTo(9, 16, 15, 3.5);
    p.drawPath(lune);
}

void dessinerCloche(QPainter& p, const QColor&)
{
    QPainterPath cloche;
    cloche.moveTo(5, 17);
    cloche.lineTo(6.5, 15);
    cloche.lineTo(6.5, 10);
    // The control points at y 3.5 only pull the curve: the dome peaks at (10 + 3 * 3.5 + 3 * 3.5 +
    // 10) / 8, about y 5.1.
    cloche.cubicTo(6.5, 3.5, 17.5, 3.5, 17.5, 10);
    cloche.lineTo(17.5, 15);
    cloche.lineTo(19, 17);
    cloche.closeSubpath();
    p.drawPath(cloche);
    // drawArc counts in sixteenths of a degree, hence the factor 16. Starting at 180 degrees and
    // sweeping 180 counterclockwise gives the lower half of the circle, the clapper under the
    // bell.
    p.drawArc(QRectF(10, 17.5, 4, 4), 180 * 16, 180 * 16);
}

void dessinerHorloge(QPainter& p, const QColor&)
{
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.drawLine(QPointF(12, 12), QPointF(12, 7));
    p.drawLine(QPointF(12, 12), QPointF(15.5, 14));
}

void dessinerMenu(QPainter& p, const QColor&)
{
    for (double y : {6.0, 12.0, 18.0}) p.drawLine(QPointF(4, y), QPointF(20, y));
}

void dessinerChevronGauche(QPainter& p, const QColor&)
{
    // A polyline stays open, whereas a polygon would join the two ends and make a triangle. The
    // right chevron is this one mirrored about x = 12.
    p.drawPolyline(QPolygonF{{15, 5}, {8, 12}, {15, 19}});
}

void dessinerChevronDroit(QPainter& p, const QColor&)
{
    p.drawPolyline(QPolygonF{{9, 5}, {16, 12}, {9, 19}});
}

void dessinerFlecheBas(QPainter& p, const QColor&)
{
    p.drawPolyline(QPolygonF{{6, 9}, {12, 15}, {18, 9}});
}

void dessinerMallette(QPainter& p, const QColor&)
{
    p.drawRoundedRect(QRectF(3, 7, 18, 13), 2, 2);
    // The handle's bottom edge lies at y 7, on the top edge of the case, so the two strokes merge.
    p.drawRect(QRectF(9, 4, 6, 3));
    p.drawLine(QPointF(3, 12.5), QPointF(21, 12.5));
}

void dessinerBoite(QPainter& p, const QColor&)
{
    p.drawRect(QRectF(3, 4, 18, 5));
    p.drawRect(QRectF(4.5, 9, 15, 11));
    p.drawLine(QPointF(10, 13), QPointF(14, 13));
}

void dessinerGraphique(QPainter& p, const QColor&)
{
    p.drawLine(QPointF(3, 21), QPointF(21, 21));
    // Top plus height is 21 for each bar (12 + 9, 6 + 15, 14 + 7), which stands them on the axis.
    // Keep that sum when changing a height.
    p.drawRect(QRectF(5, 12, 3, 9));
    p.drawRect(QRectF(10.5, 6, 3, 15));
    p.drawRect(QRectF(16, 14, 3, 7));
}

void dessinerBaseDonnees(QPainter& p, const QColor&)
{
    p.drawEllipse(QRectF(5, 3, 14, 5));
    // The sides start at 5.5, the middle of the top ellipse, and stop at 18.5, the middle of the
    // bottom arc's rectangle, where the curves are widest. The arcs below draw lower halves only,
    // so that the hidden back edges do not show.
    p.drawLine(QPointF(5, 5.5), QPointF(5, 18.5));
    p.drawLine(QPointF(19, 5.5), QPointF(19, 18.5));
    p.drawArc(QRectF(5, 9.5, 14, 5), 180 * 16, 180 * 16);
    p.drawArc(QRectF(5, 16, 14, 5), 180 * 16, 180 * 16);
}

void dessinerAide(QPainter& p, const QColor& couleur)
{
    p.drawEllipse(QPointF(12, 12), 9, 9);
    QPainterPath q;
    q.moveTo(9.3, 9.5);
    q.cubicTo(9.3, 6, 14.8, 6, 14.8, 9.5);
    q.cubicTo(14.8, 11.5, 12, 11.5, 12, 14);
    p.drawPath(q);
    point(p, couleur, 12, 17.2);
}

void dessinerInfo(QPainter& p, const QColor& couleur)
{
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.drawLine(QPointF(12, 11), QPointF(12, 17));
    point(p, couleur, 12, 7.5);
}

void dessinerLivre(QPainter& p, const QColor&)
{
    p.drawPolyline(QPolygonF{{12, 6}, {8, 4.5}, {3, 4.5}, {3, 18.5}, {8, 18.5}, {12, 20}});
    p.drawPolyline(QPolygonF{{12, 6}, {16, 4.5}, {21, 4.5}, {21, 18.5}, {16, 18.5}, {12, 20}});
    p.drawLine(QPointF(12, 6), QPointF(12, 20));
}

void dessinerLoupe(QPainter& p, const QColor&)
{
    p.drawEllipse(QPointF(10, 10), 6, 6);
    // The lens outline crosses the diagonal at 10 + 6 * 0.707, about 14.2, so a handle starting at
    // 14.5 touches the ring without entering the lens.
    p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
}

void dessinerCroix(QPainter& p, const QColor&)
{
    p.drawLine(QPointF(6, 6), QPointF(18, 18));
    p.drawLine(QPointF(18, 6), QPointF(6, 18));
}

void dessinerBulle(QPainter& p, const QColor&)
{
    QPainterPath bulle;
    bulle.addEllipse(QRectF(3, 3, 18, 16));
    p.drawPath(bulle);
    // The tail is left open towards the bubble: both its ends lie just inside the ellipse's
    // outline, which closes it.
    p.drawPolyline(QPolygonF{{6.5, 16.5}, {4, 21.5}, {10, 18.6}});
}

void dessinerEnveloppe(QPainter& p, const QColor&)
{
    p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 1.5, 1.5);
    p.drawPolyline(QPolygonF{{3.5, 6.5}, {12, 13}, {20.5, 6.5}});
}

void dessinerTelephone(QPainter& p, const QColor&)
{
    QPainterPath tel;
    tel.moveTo(6, 3.5);
    tel.lineTo(9, 3.5);
    tel.lineTo(10.5, 8);
    tel.lineTo(8.3, 9.6);
    tel.cubicTo(9.5, 12.2, 11.8, 14.5, 14.4, 15.7);
    tel.lineTo(16, 13.5);
    tel.lineTo(20.5, 15);
    tel.lineTo(20.5, 18);
    tel.cubicTo(20.5, 19.5, 19.5, 20.5, 18, 20.5);
    tel.cubicTo(10, 20, 4, 14, 3.5, 6);
    // This last curve ends on the starting point (6, 3.5), which closes the handset's outline
    // without closeSubpath. Moving the first point means moving this one too.
    tel.cubicTo(3.5, 4.5, 4.5, 3.5, 6, 3.5);
    p.drawPath(tel);
}

void dessinerGlobe(QPainter& p, const QColor&)
{
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.drawEllipse(QPointF(12, 12), 4, 9);
    p.drawLine(QPointF(3, 12), QPointF(21, 12));
}

void dessinerCasque(QPainter& p, const QColor&)
{
    // The upper half circle ends at (4, 11) and (20, 11), level with the tops of the two ear
    // pieces.
    p.drawArc(QRectF(4, 3, 16, 16), 0, 180 * 16);
    p.drawRoundedRect(QRectF(3, 11, 4, 6), 1.5, 1.5);
    p.drawRoundedRect(QRectF(17, 11, 4, 6), 1.5, 1.5);
    p.drawPolyline(QPolygonF{{19, 17}, {19, 19.5}, {14, 20.5}});
}

void dessinerBoutique(QPainter& p, const QColor&)
{
    p.drawPolyline(QPolygonF{{3, 9}, {5, 4}, {19, 4}, {21, 9}, {3, 9}});
    p.drawPolyline(QPolygonF{{4.5, 9}, {4.5, 20}, {19.5, 20}, {19.5, 9}});
    p.drawRect(QRectF(9.5, 13.5, 5, 6.5));
}

void dessinerActualiser(QPainter& p, const QColor&)
{
    // The arc runs from 40 to 320 degrees and leaves an 80-degree gap on the right. It starts near
    // (18.1, 6.9), and the arrowhead's corner at (18.3, 7.2) sits on that end, so the angle and
    // the arrowhead must change together.
    p.drawArc(QRectF(4, 4, 16, 16), 40 * 16, 280 * 16);
    p.drawPolyline(QPolygonF{{18.5, 3.5}, {18.3, 7.2}, {14.6, 7.2}});
}

void dessinerTelechargement(QPainter& p, const QColor&)
{
    p.drawLine(QPointF(12, 3), QPointF(12, 15));
    p.drawPolyline(QPolygonF{{7, 10}, {12, 15}, {17, 10}});
    p.drawPolyline(QPolygonF{{4, 16}, {4, 20}, {20, 20}, {20, 16}});
}

void dessinerCoche(QPainter& p, const QColor&)
{
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.drawPolyline(QPolygonF{{7.5, 12.5}, {10.5, 15.5}, {16.5, 9}});
}

void dessinerNouveaute(QPainter& p, const QColor&)
{
    QPolygonF etoile;
    for (int i = 0; i < 10; ++i) {
        // Ten corners, 36 degrees apart, alternate between radius 9.5 (tips) and 4 (hollows). With
        // y growing downwards, -90 degrees points up: corner 0 is (12, 3) and corner 1 about
        // (14.4, 9.3). The centre is at 12.5 because the lower tips reach only about y 20.2.
        const double a = -M_PI / 2 + i * M_PI / 5;
        const double r = i % 2 ? 4 : 9.5;
        etoile << QPointF(12 + r * qCos(a), 12.5 + r * qSin(a));
    }
    p.drawPolygon(etoile);
}

void dessinerErreur(QPainter& p, const QColor& couleur)
{
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.drawLine(QPointF(12, 7), QPointF(12, 13));
    point(p, couleur, 12, 16.5);
}

void dessinerArgentBarre(QPainter& p, const QColor&)
{
    p.drawEllipse(QPointF(12, 12), 9, 9);
    QPainterPath s;
    s.moveTo(14.8, 8.8);
    s.cubicTo(14, 7.5, 9.5, 7.5, 9.5, 10);
    s.cubicTo(9.5, 12.3, 14.5, 11.7, 14.5, 14);
    s.cubicTo(14.5, 16.5, 10, 16.5, 9.2, 15.2);
    p.drawPath(s);
    p.drawLine(QPointF(12, 6), QPointF(12, 7.5));
    p.drawLine(QPointF(12, 16.5), QPointF(12, 18));
    // The bar runs about 12 units from the centre each way, past the circle's radius of 9, so that
    // it reads as a strike across the whole coin.
    p.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
}

void dessinerEchange(QPainter& p, const QColor&)
{
    p.drawLine(QPointF(4, 8), QPointF(19, 8));
    p.drawPolyline(QPolygonF{{15.5, 4.5}, {19, 8}, {15.5, 11.5}});
    p.drawLine(QPointF(5, 16), QPointF(20, 16));
    p.drawPolyline(QPolygonF{{8.5, 12.5}, {5, 16}, {8.5, 19.5}});
}

void dessinerDevis(QPainter& p, const QColor&)
{
    // One stroke draws the sheet back to its start at (14, 3), then goes on through (14, 8) to
    // (19, 8) for the folded corner. dessinerDocument uses the same outline.
    p.drawPolyline(QPolygonF{{14, 3}, {5, 3}, {5, 21}, {19, 21}, {19, 8}, {14, 3}, {14, 8}, {19, 8}});
    p.drawLine(QPointF(8, 8), QPointF(11, 8));
    p.drawEllipse(QPointF(12, 14.5), 3.2, 3.2);
}

void dessinerPanierAjout(QPainter& p, const QColor& couleur)
{
    QPainterPath chemin;
    chemin.moveTo(2, 4);
    chemin.lineTo(5, 4);
    chemin.lineTo(7.5, 15);
    chemin.lineTo(19, 15);
    chemin.lineTo(21, 8);
    p.drawPath(chemin);
    p.drawLine(QPointF(13.5, 4), QPointF(13.5, 11));
    p.drawLine(QPointF(10, 7.5), QPointF(17, 7.5));
    // The wheels are wider than the default dot of 1.2 and hang below the basket line at y 15.
    point(p, couleur, 9, 19.5, 1.6);
    point(p, couleur, 17.5, 19.5, 1.6);
}

void dessinerMoinsCercle(QPainter& p, const QColor&)
{
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
}

void dessinerRegle(QPainter& p, const QColor&)
{
    p.drawPolyline(QPolygonF{{3, 7}, {5.5, 9.5}, {10, 4.5}});
    p.drawLine(QPointF(13, 7), QPointF(21, 7));
    p.drawLine(QPointF(4, 14.5), QPointF(9, 19.5));
    p.drawLine(QPointF(9, 14.5), QPointF(4, 19.5));
    p.drawLine(QPointF(13, 17), QPointF(21, 17));
}

void dessinerDocument(QPainter& p, const QColor&)
{
    p.drawPolyline(QPolygonF{{14, 3}, {5, 3}, {5, 21}, {19, 21}, {19, 8}, {14, 3}, {14, 8}, {19, 8}});
    p.drawLine(QPointF(8.5, 12.5), QPointF(15.5, 12.5));
    p.drawLine(QPointF(8.5, 16.5), QPointF(15.5, 16.5));
}

void dessinerTableau(QPainter& p, const QColor&)
{
    p.drawRoundedRect(QRectF(3, 4, 18, 16), 1.5, 1.5);
    p.drawLine(QPointF(3, 9.5), QPointF(21, 9.5));
    p.drawLine(QPointF(3, 14.8), QPointF(21, 14.8));
    p.drawLine(QPointF(9, 4), QPointF(9, 20));
    p.drawLine(QPointF(15, 4), QPointF(15, 20));
}

void dessinerImportExport(QPainter& p, const QColor&)
{
    p.drawLine(QPointF(8, 4), QPointF(8, 16));
    p.drawPolyline(QPolygonF{{4, 8}, {8, 4}, {12, 8}});
    p.drawLine(QPointF(16, 8), QPointF(16, 20));
    p.drawPolyline(QPolygonF{{12, 16}, {16, 20}, {20, 16}});
}

void dessinerBalai(QPainter& p, const QColor&)
{
    // The handle stops about 1 unit above the slanted top of the brush; its round cap and the
    // width of the strokes bridge that distance.
    p.drawLine(QPointF(18.5, 2.5), QPointF(13, 11));
    QPainterPath brosse;
    brosse.moveTo(9, 10);
    brosse.lineTo(16, 13.5);
    brosse.lineTo(13.5, 21.5);
    brosse.lineTo(3, 16.5);
    brosse.closeSubpath();
    p.drawPath(brosse);
    p.drawLine(QPointF(7, 18.5), QPointF(9, 14));
    p.drawLine(QPointF(10.5, 20), QPointF(12.3, 15.5));
}

void dessinerPuce(QPainter& p, const QColor& couleur)
{
    // Large enough to stay visible when small: 6 units across come to 4 pixels in a 16-pixel icon.
    // iconeNavigation falls back on this glyph.
    point(p, couleur, 12, 12, 3);
}

using Trace = void (*)(QPainter& p, const QColor& couleur);

// The drawing of each glyph (none for a value outside the list).
Trace traceDe(GlypheNav glyphe)
{
    // There is no default branch, so a compiler that warns about unhandled enumerators can point
    // out a glyph added without its drawing. The functions share one signature, even those that
    // ignore the colour, so that each fits Trace.
    switch (glyphe) {
    case GlypheNav::soleil: return dessinerSoleil;
    case GlypheNav::lune: return dessinerLune;
    case GlypheNav::cloche: return dessinerCloche;
    case GlypheNav::horloge: return dessinerHorloge;
    case GlypheNav::menu: return dessinerMenu;
    case GlypheNav::chevronGauche: return dessinerChevronGauche;
    case GlypheNav::chevronDroit: return dessinerChevronDroit;
    case GlypheNav::flecheBas: return dessinerFlecheBas;
    case GlypheNav::mallette: return dessinerMallette;
    case GlypheNav::boite: return dessinerBoite;
    case GlypheNav::graphique: return dessinerGraphique;
    case GlypheNav::baseDonnees: return dessinerBaseDonnees;
    case GlypheNav::aide: return dessinerAide;
    case GlypheNav::info: return dessinerInfo;
    case GlypheNav::livre: return dessinerLivre;
    case GlypheNav::loupe: return dessinerLoupe;
    case GlypheNav::croix: return dessinerCroix;
    case GlypheNav::bulle: return dessinerBulle;
    case GlypheNav::enveloppe: return dessinerEnveloppe;
    case GlypheNav::telephone: return dessinerTelephone;
    case GlypheNav::globe: return dessinerGlobe;
    case GlypheNav::casque: return dessinerCasque;
    case GlypheNav::boutique: return dessinerBoutique;
    case GlypheNav::actualiser: return dessinerActualiser;
    case GlypheNav::telechargement: return dessinerTelechargement;
    case GlypheNav::coche: return dessinerCoche;
    case GlypheNav::nouveaute: return dessinerNouveaute;
    case GlypheNav::erreur: return dessinerErreur;
    case GlypheNav::argentBarre: return dessinerArgentBarre;
    case GlypheNav::echange: return dessinerEchange;
    case GlypheNav::devis: return dessinerDevis;
    case GlypheNav::panierAjout: return dessinerPanierAjout;
    case GlypheNav::moinsCercle: return dessinerMoinsCercle;
    case GlypheNav::regle: return dessinerRegle;
    case GlypheNav::document: return dessinerDocument;
    case GlypheNav::tableau: return dessinerTableau;
    case GlypheNav::importExport: return dessinerImportExport;
    case GlypheNav::balai: return dessinerBalai;
    case GlypheNav::puce: return dessinerPuce;
    }
    return nullptr;
}

} // namespace

void peindreGlypheNav(QPainter& p, GlypheNav glyphe, const QRectF& zone, const QColor& couleur)
{
    const Trace trace = traceDe(glyphe);
    // Leaving before save keeps the painter's state stack balanced, and an unlisted value paints
    // nothing.
    if (!trace) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Translate has to come before scale: a grid point x then lands at left + x * width / 24. In a
    // 48-pixel zone starting at 10, x = 12 falls on 34. The other order would scale the offset as
    // well. A zone that is not square stretches the glyph.
    p.translate(zone.topLeft());
    p.scale(zone.width() / 24.0, zone.height() / 24.0);
    // The pen width is in grid units and scales with the drawing: 2 units become about 1.3 pixels
    // in a 16-pixel zone and 4 in a 48-pixel one.
    p.setPen(QPen(couleur, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A brush left by the caller would fill the closed outlines.
    p.setBrush(Qt::NoBrush);
    trace(p, couleur);
    p.restore();
}

QPixmap pixmapGlypheNav(GlypheNav glyphe, int taille, const QColor& couleur)
{
    // qApp is null until the application object exists; the ratio then falls back to 1.
    const qreal echelle = qApp ? qApp->devicePixelRatio() : 1.0;
    // The buffer is sized in device pixels while painting stays in logical ones: 24 at a ratio of
    // 1.5 allocates 36 by 36, and the ratio set below lets the painter still use a zone of 24 by
    // 24.
    QPixmap pixmap(QSize(taille, taille) * echelle);
    pixmap.setDevicePixelRatio(echelle);
    // A new pixmap's content is undefined, so it has to be cleared before strokes are laid on it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    peindreGlypheNav(p, glyphe, QRectF(0, 0, taille, taille), couleur);
    return pixmap;
}

QIcon iconeGlypheNav(GlypheNav glyphe, const QColor& couleur)
{
    QIcon icone;
    // Each size is drawn afresh from the strokes, so QIcon can choose a pixmap near the requested
    // size instead of stretching a single one.
    for (int taille : {16, 24, 32, 48}) icone.addPixmap(pixmapGlypheNav(glyphe, taille, couleur));
    return icone;
}

namespace {

using Dessin = std::variant<Glyphe, GlypheNav>;

// Every glyph name of the navigation table and of the pages' tabs.
const QHash<QString, Dessin>& dessinsNavigation()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The variant records which of the two glyph sets an entry belongs to. Several names
    // may share a drawing, but a name should appear once, since a hash keeps one value per key.
    static const QHash<QString, Dessin> dessins{
        {QStringLiteral("shopping_cart"), Glyphe::panier},
        {QStringLiteral("add_shopping_cart"), GlypheNav::panierAjout},
        {QStringLiteral("point_of_sale"), Glyphe::caisse},
        {QStringLiteral("point_of_sale_outlined"), Glyphe::caisse},
        {QStringLiteral("settings"), Glyphe::engrenage},
        {QStringLiteral("account_circle"), Glyphe::personne},
        {QStringLiteral("people"), Glyphe::personne},
        {QStringLiteral("business_center"), GlypheNav::mallette},
        {QStringLiteral("business"), GlypheNav::mallette},
        {QStringLiteral("inventory_2"), GlypheNav::boite},
        {QStringLiteral("inventory_2_outlined"), GlypheNav::boite},
        {QStringLiteral("bar_chart"), GlypheNav::graphique},
        {QStringLiteral("insights"), GlypheNav::graphique},
        {QStringLiteral("description"), GlypheNav::document},
        {QStringLiteral("storage"), GlypheNav::baseDonnees},
        {QStringLiteral("backup"), GlypheNav::baseDonnees},
        {QStringLiteral("table_chart"), GlypheNav::tableau},
        {QStringLiteral("import_export"), GlypheNav::importExport},
        {QStringLiteral("cleaning_services"), GlypheNav::balai},
        {QStringLiteral("help_outline"), GlypheNav::aide},
        {QStringLiteral("menu_book"), GlypheNav::livre},
        {QStringLiteral("support_agent"), GlypheNav::casque},
        {QStringLiteral("info_outline"), GlypheNav::info},
        {QStringLiteral("storefront"), GlypheNav::boutique},
        {QStringLiteral("history"), GlypheNav::horloge},
        {QStringLiteral("restore"), GlypheNav::actualiser},
        {QStringLiteral("undo"), GlypheNav::actualiser},
        {QStringLiteral("upload_file"), GlypheNav::telechargement},
        {QStringLiteral("checklist"), GlypheNav::coche},
        {QStringLiteral("rule"), GlypheNav::regle},
        {QStringLiteral("event_busy"), GlypheNav::horloge},
        {QStringLiteral("money_off"), GlypheNav::argentBarre},
        {QStringLiteral("receipt_long"), Glyphe::recu},
        {QStringLiteral("request_quote"), GlypheNav::devis},
        {QStringLiteral("swap_horiz"), GlypheNav::echange},
        {QStringLiteral("trending_up"), Glyphe::hausse},
        {QStringLiteral("trending_down"), Glyphe::baisse},
        {QStringLiteral("remove_circle_outline"), GlypheNav::moinsCercle},
        {QStringLiteral("local_shipping"), Glyphe::camion},
        {QStringLiteral("desktop_windows"), Glyphe::ordinateur},
        {QStringLiteral("local_printshop"), Glyphe::imprimante},
        {QStringLiteral("print"), Glyphe::imprimante},
        {QStringLiteral("account_balance"), Glyphe::banque},
        {QStringLiteral("qr_code"), Glyphe::qrCode},
    };
    return dessins;
}

} // namespace

QIcon iconeNavigation(const QString& nom, const QColor& couleur)
{
    // The lookup is exact and case-sensitive. Both calls return the same static table, which is
    // what makes comparing their iterators valid.
    const auto it = dessinsNavigation().constFind(nom);
    if (it == dessinsNavigation().constEnd()) return iconeGlypheNav(GlypheNav::puce, couleur);
    // get_if yields null when the entry holds the other enum, so the std::get below meets the
    // right type. For example, "print" holds Glyphe::imprimante and goes to iconeGlyphe, while
    // "undo" holds GlypheNav::actualiser and goes on to iconeGlypheNav.
    if (const Glyphe* g = std::get_if<Glyphe>(&*it)) return iconeGlyphe(*g, couleur);
    return iconeGlypheNav(std::get<GlypheNav>(*it), couleur);
}
