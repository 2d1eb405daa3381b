/*
 * Draws small line icons with QPainter calls, without image files. Each glyph has a function that
 * draws it on a grid of 24 by 24 units with y growing downwards; traceDe finds the function for a
 * Glyphe value, and peindreGlyphe sets scale, pen and empty brush, calls it and restores the
 * painter. pixmapGlyphe and iconeGlyphe build on that to give a pixmap at the screen's resolution
 * and an icon in several sizes. A drawing function may change pen or brush freely, but relies on
 * the state peindreGlyphe prepares.
 */
#include "screens/shared/glyphe.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>

#include <utility>

namespace {

// The outline of a cloud on the 24 grid, moved up by `decalage`.
QPainterPath contourNuage(double decalage)
{
    QPainterPath nuage;
    nuage.moveTo(7, 19 + decalage);
    // Angles count anticlockwise from three o'clock, so a negative sweep turns clockwise: from the
    // bottom of this circle, by its left, to its top. arcTo draws a straight line to the start of
    // each arc, so the arcs need not meet exactly.
    nuage.arcTo(QRectF(2, 11 + decalage, 8, 8), 270, -180);
    nuage.arcTo(QRectF(5, 5 + decalage, 11, 11), 160, -150);
    nuage.arcTo(QRectF(14, 10 + decalage, 9, 9), 100, -190);
    // The last arc ends at (18.5, 19) before the shift, level with the starting point, so closing
    // the path draws a flat base.
    nuage.closeSubpath();
    return nuage;
}


// Each glyph on the 24 grid, with the round 2-unit pen and no brush that peindreGlyphe sets.

void dessinerPanier(QPainter& p, const QColor& couleur)
{
    QPainterPath chemin;
    chemin.moveTo(2, 3);
    chemin.lineTo(5, 3);
    chemin.lineTo(7.5, 15);
    chemin.lineTo(19, 15);
    chemin.lineTo(21, 7);
    chemin.lineTo(6, 7);
    p.drawPath(chemin);
    // Set only once the open path is drawn: QPainter fills an open path as if it were closed.
    p.setBrush(couleur);
    // The pen outlines the disc too and adds 1 unit all round, so a radius of 1.6 shows as 2.6.
    // The same holds for the other filled dots drawn with this pen.
    p.drawEllipse(QPointF(9, 19.5), 1.6, 1.6);
    p.drawEllipse(QPointF(17.5, 19.5), 1.6, 1.6);
}

void dessinerCadenas(QPainter& p, const QColor& couleur)
{
    p.drawRoundedRect(QRectF(5, 10.5, 14, 10.5), 2, 2);
    // drawArc counts in sixteenths of a degree. The half ellipse ends at y 9.5, the middle of its
    // rectangle (3 + 13 / 2), so two short lines take it down to the body's top at 10.5.
    p.drawArc(QRectF(8, 3, 8, 13), 0, 180 * 16);
    p.drawLine(QPointF(8, 9.5), QPointF(8, 10.5));
    p.drawLine(QPointF(16, 9.5), QPointF(16, 10.5));
    p.setBrush(couleur);
    p.drawEllipse(QPointF(12, 15.5), 1.3, 1.3);
}

void dessinerChantier(QPainter& p, const QColor& couleur)
{
    QPainterPath triangle;
    triangle.moveTo(12, 2.5);
    triangle.lineTo(22, 20.5);
    triangle.lineTo(2, 20.5);
    triangle.closeSubpath();
    p.drawPath(triangle);
    p.drawLine(QPointF(12, 9), QPointF(12, 14));
    p.setBrush(couleur);
    p.drawEllipse(QPointF(12, 17.3), 1.1, 1.1);
}

void dessinerCaisse(QPainter& p, const QColor&)
{
    p.drawRoundedRect(QRectF(3, 11, 18, 10), 1.5, 1.5);
    p.drawRect(QRectF(6, 4, 12, 7));
    p.drawLine(QPointF(8, 7.5), QPointF(16, 7.5));
    p.drawLine(QPointF(7, 16), QPointF(17, 16));
}

void dessinerEngrenage(QPainter& p, const QColor&)
{
    for (int i = 0; i < 8; ++i) {
        // Eight teeth 45 degrees apart, each from radius 7, the edge of the wheel, to radius 10:
        // the first runs from (19, 12) to (22, 12).
        const double a = i * M_PI / 4;
        p.drawLine(QPointF(12 + 7 * qCos(a), 12 + 7 * qSin(a)), QPointF(12 + 10 * qCos(a), 12 + 10 * qSin(a)));
    }
    p.drawEllipse(QPointF(12, 12), 7, 7);
    p.drawEllipse(QPointF(12, 12), 2.8, 2.8);
}

void dessinerHorsReseau(QPainter& p, const QColor& couleur)
{
    // Both arcs share the centre (12, 15), with radii 10 and 6, and cover the upper quarter from
    // 45 to 135 degrees.
    p.drawArc(QRectF(2, 5, 20, 20), 45 * 16, 90 * 16);
    p.drawArc(QRectF(6, 9, 12, 12), 45 * 16, 90 * 16);
    p.setBrush(couleur);
    p.drawEllipse(QPointF(12, 18), 1.4, 1.4);
    p.drawLine(QPointF(3, 3), QPointF(21, 21));
}

void dessinerCleBarree(QPainter& p, const QColor&)
{
    p.drawEllipse(QPointF(7.5, 12), 4, 4);
    // The stem starts at 11.5, the right edge of the ring (7.5 + 4).
    p.drawLine(QPointF(11.5, 12), QPointF(21, 12));
    p.drawLine(QPointF(18, 12), QPointF(18, 15.5));
    p.drawLine(QPointF(21, 12), QPointF(21, 15));
    p.drawLine(QPointF(3, 3), QPointF(21, 21));
}

void dessinerOeil(QPainter& p, const QColor&)
{
    QPainterPath oeil;
    oeil.moveTo(2, 12);
    // A quadratic curve goes only halfway to its control point: with ends at y 12 and control at y
    // 3 the lid peaks at 7.5, which leaves room for the iris, whose top is at 9.
    oeil.quadTo(12, 3, 22, 12);
    oeil.quadTo(12, 21, 2, 12);
    p.drawPath(oeil);
    p.drawEllipse(QPointF(12, 12), 3, 3);
}

void dessinerOeilBarre(QPainter& p, const QColor& couleur)
{
    // dessinerOeil leaves the pen as it was, so the bar has the same stroke as the eye.
    dessinerOeil(p, couleur);
    p.drawLine(QPointF(3, 3), QPointF(21, 21));
}

void dessinerPersonne(QPainter& p, const QColor&)
{
    p.drawEllipse(QPointF(12, 8), 4, 4);
    // Only the upper half of the ellipse is drawn, from y 14 at its top down to y 21 at its ends.
    p.drawArc(QRectF(4, 14, 16, 14), 0, 180 * 16);
}

void dessinerMaison(QPainter& p, const QColor&)
{
    QPainterPath maison;
    maison.moveTo(3, 11);
    maison.lineTo(12, 3);
    maison.lineTo(21, 11);
    p.drawPath(maison);
    p.drawRect(QRectF(6, 10, 12, 11));
}

void dessinerPlus(QPainter& p, const QColor&)
{
    p.drawLine(QPointF(12, 5), QPointF(12, 19));
    p.drawLine(QPointF(5, 12), QPointF(19, 12));
}

void dessinerImageVide(QPainter& p, const QColor&)
{
    p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
    QPainterPath colline;
    // The line starts on the left edge of the frame and ends on the right one, so the frame closes
    // the shape.
    colline.moveTo(3, 17);
    colline.lineTo(9, 11);
    colline.lineTo(14, 16);
    colline.lineTo(16.5, 13.5);
    colline.lineTo(21, 18);
    p.drawPath(colline);
    p.drawEllipse(QPointF(15.5, 8.5), 1.6, 1.6);
}

void dessinerNuageBarre(QPainter& p, const QColor&)
{
    p.drawPath(contourNuage(0));
    p.drawLine(QPointF(3, 3), QPointF(21, 21));
}

void dessinerNuage(QPainter& p, const QColor&)
{
    p.drawPath(contourNuage(0));
}

void dessinerNuageTelechargement(QPainter& p, const QColor&)
{
    // Raised by 4, the cloud has its base at y 15 instead of 19, which leaves room for the arrow's
    // tip at 21.5.
    p.drawPath(contourNuage(-4));
    p.drawLine(QPointF(12, 11), QPointF(12, 21.5));
    QPainterPath fleche;
    fleche.moveTo(8.5, 18);
    fleche.lineTo(12, 21.5);
    fleche.lineTo(15.5, 18);
    p.drawPath(fleche);
}

void dessinerCorbeille(QPainter& p, const QColor&)
{
    p.drawLine(QPointF(3.5, 6), QPointF(20.5, 6));
    p.drawLine(QPointF(9.5, 6), QPointF(10, 3));
    p.drawLine(QPointF(10, 3), QPointF(14, 3));
    p.drawLine(QPointF(14, 3), QPointF(14.5, 6));
    // The sides lean in by 1.5 units from lid to base; the two inner strokes lean the same way, by
    // 0.3.
    p.drawLine(QPointF(5.5, 6), QPointF(7, 21));
    p.drawLine(QPointF(7, 21), QPointF(17, 21));
    p.drawLine(QPointF(17, 21), QPointF(18.5, 6));
    p.drawLine(QPointF(10, 10), QPointF(10.3, 17));
    p.drawLine(QPointF(14, 10), QPointF(13.7, 17));
}

void dessinerActualiser(QPainter& p, const QColor&)
{
    // The arc starts at 60 degrees and turns 290 anticlockwise, to 350, leaving a gap of 70
    // degrees on the right. Its start is at x 16, where the arrowhead has its corner.
    p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 290 * 16);
    QPainterPath pointe;
    pointe.moveTo(16, 2.5);
    pointe.lineTo(16, 7.2);
    pointe.lineTo(11.5, 7.2);
    p.drawPath(pointe);
}

void dessinerImprimante(QPainter& p, const QColor&)
{
    p.drawRect(QRectF(7, 3, 10, 5));
    p.drawRoundedRect(QRectF(3, 8, 18, 9), 1.5, 1.5);
    // With no brush nothing is covered: the body's lower edge at y 17 shows through this sheet,
    // which runs from 14 to 21.
    p.drawRect(QRectF(7, 14, 10, 7));
}

void dessinerCodeBarre(QPainter& p, const QColor& couleur)
{
    QPainterPath coins;
    // One path holds the four corners; each moveTo starts a separate stroke.
    coins.moveTo(2, 7);
    coins.lineTo(2, 3);
    coins.lineTo(6, 3);
    coins.moveTo(18, 3);
    coins.lineTo(22, 3);
    coins.lineTo(22, 7);
    coins.moveTo(22, 17);
    coins.lineTo(22, 21);
    coins.lineTo(18, 21);
    coins.moveTo(6, 21);
    coins.lineTo(2, 21);
    coins.lineTo(2, 17);
    p.drawPath(coins);
    // Bars of two widths.
    p.setPen(Qt::NoPen);
    p.setBrush(couleur);
    // The bars are drawn without a pen because the gaps between them are 1 to 1.4 units: an
    // outline adding 1 unit on each side would close them.
    for (auto [x, largeur] : {std::pair{6.0, 1.6}, std::pair{9.0, 0.9}, std::pair{11.0, 2.2}, std::pair{14.4, 0.9},
                              std::pair{16.3, 1.7}})
        p.drawRect(QRectF(x, 7, largeur, 10));
}

void dessinerInfo(QPainter& p, const QColor& couleur)
{
    p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
    p.drawLine(QPointF(12, 11), QPointF(12, 17));
    p.setBrush(couleur);
    p.drawEllipse(QPointF(12, 7.5), 1.1, 1.1);
}

void dessinerChevronBas(QPainter& p, const QColor&)
{
    // A polyline is neither closed nor filled, whatever the brush.
    p.drawPolyline(QPolygonF({QPointF(6, 9), QPointF(12, 15), QPointF(18, 9)}));
}

void dessinerChevronHaut(QPainter& p, const QColor&)
{
    // The downward chevron turned over, with y 9 and 15 exchanged.
    p.drawPolyline(QPolygonF({QPointF(6, 15), QPointF(12, 9), QPointF(18, 15)}));
}

void dessinerPortefeuille(QPainter& p, const QColor&)
{
    p.drawRoundedRect(QRectF(3, 6, 18, 14), 2, 2);
    p.drawLine(QPointF(5, 6), QPointF(16, 3));
    p.drawRoundedRect(QRectF(14, 10.5, 7, 5), 1.5, 1.5);
}

void dessinerHausse(QPainter& p, const QColor&)
{
    p.drawPolyline(QPolygonF({QPointF(3, 17), QPointF(9, 11), QPointF(13, 15), QPointF(21, 7)}));
    // The arrowhead has its corner at (21, 7), where the line ends, with one arm back to the left
    // and one down.
    p.drawPolyline(QPolygonF({QPointF(15, 7), QPointF(21, 7), QPointF(21, 13)}));
}

void dessinerBaisse(QPainter& p, const QColor&)
{
    // The rising glyph mirrored top to bottom: each y becomes 24 - y, so 17 turns into 7 and 11
    // into 13. A change to one shape has to be carried over to the other.
    p.drawPolyline(QPolygonF({QPointF(3, 7), QPointF(9, 13), QPointF(13, 9), QPointF(21, 17)}));
    p.drawPolyline(QPolygonF({QPointF(15, 17), QPointF(21, 17), QPointF(21, 11)}));
}

void dessinerCourbe(QPainter& p, const QColor&)
{
    p.drawPolyline(QPolygonF({QPointF(3, 3), QPointF(3, 21), QPointF(21, 21)}));
    p.drawPolyline(QPolygonF({QPointF(6, 16), QPointF(10, 11), QPointF(14, 14), QPointF(20, 6)}));
}

void dessinerRecu(QPainter& p, const QColor&)
{
    // The first point is repeated at the end because a polyline does not close itself. The lower
    // edge zigzags between y 19 and 21.
    p.drawPolyline(QPolygonF({QPointF(5, 21), QPointF(5, 3), QPointF(19, 3), QPointF(19, 21),
                              QPointF(16.5, 19), QPointF(14, 21), QPointF(12, 19), QPointF(10, 21),
                              QPointF(7.5, 19), QPointF(5, 21)}));
    p.drawLine(QPointF(8.5, 8), QPointF(15.5, 8));
    p.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
}

void dessinerCamion(QPainter& p, const QColor&)
{
    p.drawRect(QRectF(2, 6, 12, 10));
    // The cab starts and ends on x 14, the right side of the box, which serves as its back wall.
    p.drawPolyline(QPolygonF{{14, 9}, {18.5, 9}, {22, 12.5}, {22, 16}, {14, 16}});
    p.drawEllipse(QPointF(6.5, 18), 2, 2);
    p.drawEllipse(QPointF(17.5, 18), 2, 2);
}

void dessinerLieu(QPainter& p, const QColor&)
{
    QPainterPath repere;
    repere.moveTo(12, 22);
    repere.cubicTo(6, 15, 5, 12, 5, 9.5);
    // The arc starts at 180 degrees, which is (5, 9.5), just where the first curve ends, and
    // passes over the top to (19, 9.5). The second curve mirrors the first about x 12.
    repere.arcTo(QRectF(5, 2.5, 14, 14), 180, -180);
    repere.cubicTo(19, 12, 18, 15, 12, 22);
    p.drawPath(repere);
    p.drawEllipse(QPointF(12, 9.5), 2.5, 2.5);
}

void dessinerTrophee(QPainter& p, const QColor& couleur)
{
    QPainterPath coupe;
    coupe.moveTo(7, 3);
    coupe.lineTo(17, 3);
    coupe.lineTo(17, 8);
    coupe.cubicTo(17, 12, 14.5, 14, 12, 14);
    coupe.cubicTo(9.5, 14, 7, 12, 7, 8);
    coupe.closeSubpath();
    // Set before the path this time: the cup is closed and meant to be solid.
    p.setBrush(couleur);
    p.drawPath(coupe);
    p.setBrush(Qt::NoBrush);
    // Both handles start at the top of their rectangle; the sign of the sweep makes this one bulge
    // to the left and the next to the right.
    p.drawArc(QRectF(3, 4, 5, 6), 90 * 16, 180 * 16);
    p.drawArc(QRectF(16, 4, 5, 6), 90 * 16, -180 * 16);
    p.drawLine(QPointF(12, 14), QPointF(12, 18));
    p.setBrush(couleur);
    p.drawRoundedRect(QRectF(8, 18, 8, 3), 1, 1);
}

void dessinerGraphiqueBarres(QPainter& p, const QColor& couleur)
{
    p.drawLine(QPointF(3, 21), QPointF(21, 21));
    p.setBrush(couleur);
    // The three bars end at y 19 (12 + 7, 5 + 14, 9 + 10). With the pen's 1 unit they reach 20,
    // the upper edge of the base line's stroke.
    p.drawRoundedRect(QRectF(5, 12, 3, 7), 0.8, 0.8);
    p.drawRoundedRect(QRectF(10.5, 5, 3, 14), 0.8, 0.8);
    p.drawRoundedRect(QRectF(16, 9, 3, 10), 0.8, 0.8);
}

void dessinerBillets(QPainter& p, const QColor&)
{
    p.drawRoundedRect(QRectF(2, 6, 20, 12), 1.5, 1.5);
    p.drawEllipse(QPointF(12, 12), 3, 3);
    // A line of almost no length: its round caps make it a dot as wide as the pen.
    p.drawLine(QPointF(5, 9), QPointF(5, 9.01));
    p.drawLine(QPointF(19, 15), QPointF(19, 15.01));
}

void dessinerTelephone(QPainter& p, const QColor& couleur)
{
    p.drawRoundedRect(QRectF(7, 2, 10, 20), 2, 2);
    p.drawLine(QPointF(10.5, 5), QPointF(13.5, 5));
    p.setBrush(couleur);
    p.drawEllipse(QPointF(12, 18.5), 1, 1);
}

void dessinerTablette(QPainter& p, const QColor& couleur)
{
    p.drawRoundedRect(QRectF(2, 5, 20, 14), 2, 2);
    p.drawRect(QRectF(4.5, 7.5, 13, 9));
    p.setBrush(couleur);
    p.drawEllipse(QPointF(19.8, 12), 0.9, 0.9);
}

void dessinerLienBrise(QPainter& p, const QColor&)
{
    // Each link half a rounded rectangle, their gap crossed by two short strokes.
    p.drawArc(QRectF(2, 8, 8, 8), 90 * 16, 180 * 16);
    p.drawLine(QPointF(6, 8), QPointF(10, 8));
    p.drawLine(QPointF(6, 16), QPointF(10, 16));
    // Starts at the bottom and turns through the right, opposite to the left link. The straight
    // parts stop at x 10 and 14, leaving a gap of 4 units around x 12.
    p.drawArc(QRectF(14, 8, 8, 8), -90 * 16, 180 * 16);
    p.drawLine(QPointF(14, 8), QPointF(18, 8));
    p.drawLine(QPointF(14, 16), QPointF(18, 16));
    p.drawLine(QPointF(12, 3), QPointF(12, 6));
    p.drawLine(QPointF(12, 18), QPointF(12, 21));
}

void dessinerCarteBancaire(QPainter& p, const QColor&)
{
    p.drawRoundedRect(QRectF(2, 5, 20, 14), 2, 2);
    p.drawLine(QPointF(2, 10), QPointF(22, 10));
    p.drawLine(QPointF(5.5, 15), QPointF(10, 15));
}

void dessinerBanque(QPainter& p, const QColor&)
{
    QPainterPath toit;
    toit.moveTo(2.5, 9);
    toit.lineTo(12, 3);
    toit.lineTo(21.5, 9);
    toit.closeSubpath();
    p.drawPath(toit);
    // The columns stand in pairs mirrored about x 12: 5.5 with 18.5, and 10 with 14.
    for (double x : {5.5, 10.0, 14.0, 18.5})
        p.drawLine(QPointF(x, 11), QPointF(x, 18));
    p.drawLine(QPointF(3, 21), QPointF(21, 21));
}

void dessinerHorloge(QPainter& p, const QColor&)
{
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.drawLine(QPointF(12, 7), QPointF(12, 12));
    p.drawLine(QPointF(12, 12), QPointF(15.5, 14));
}

void dessinerArgent(QPainter& p, const QColor&)
{
    p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
    QPainterPath s;
    s.moveTo(15, 8.5);
    // The three curves look the same after a half turn about (12, 12): (15, 8.5) answers (9, 15.5)
    // and (9, 9.8) answers (15, 14.2). The control points around each join share its x, so the
    // curves meet without a kink.
    s.cubicTo(14, 7, 9, 7, 9, 9.8);
    s.cubicTo(9, 12.4, 15, 11.6, 15, 14.2);
    s.cubicTo(15, 17, 10, 17, 9, 15.5);
    p.drawPath(s);
    p.drawLine(QPointF(12, 5.5), QPointF(12, 7.3));
    p.drawLine(QPointF(12, 16.7), QPointF(12, 18.5));
}

void dessinerCalendrier(QPainter& p, const QColor&)
{
    p.drawRoundedRect(QRectF(3, 5, 18, 16), 2, 2);
    p.drawLine(QPointF(3, 10), QPointF(21, 10));
    p.drawLine(QPointF(8, 3), QPointF(8, 7));
    p.drawLine(QPointF(16, 3), QPointF(16, 7));
}

void dessinerEnvoi(QPainter& p, const QColor&)
{
    QPainterPath bac;
    bac.moveTo(4, 15);
    bac.lineTo(4, 20);
    bac.lineTo(20, 20);
    bac.lineTo(20, 15);
    p.drawPath(bac);
    p.drawLine(QPointF(12, 4), QPointF(12, 16));
    QPainterPath fleche;
    fleche.moveTo(7, 9);
    fleche.lineTo(12, 4);
    fleche.lineTo(17, 9);
    p.drawPath(fleche);
}

void dessinerRejouer(QPainter& p, const QColor& couleur)
{
    // dessinerActualiser mirrored left to right: the start goes from 60 to 120 degrees, the sweep
    // changes sign, and x 16 becomes 8 in the arrowhead.
    p.drawArc(QRectF(4, 4, 16, 16), 120 * 16, -290 * 16);
    QPainterPath pointe;
    pointe.moveTo(8, 2.5);
    pointe.lineTo(8, 7.2);
    pointe.lineTo(12.5, 7.2);
    p.drawPath(pointe);
    // Without an outline the triangle keeps its exact size, 5 by 6 units. The pen comes back with
    // the restore in peindreGlyphe.
    p.setPen(Qt::NoPen);
    p.setBrush(couleur);
    QPainterPath triangle;
    triangle.moveTo(10.5, 9);
    triangle.lineTo(15.5, 12);
    triangle.lineTo(10.5, 15);
    triangle.closeSubpath();
    p.drawPath(triangle);
}

void dessinerCrayon(QPainter& p, const QColor&)
{
    QPainterPath crayon;
    crayon.moveTo(4, 20);
    crayon.lineTo(5, 15);
    crayon.lineTo(16, 4);
    crayon.lineTo(20, 8);
    crayon.lineTo(9, 19);
    crayon.closeSubpath();
    p.drawPath(crayon);
    // Parallel to the pencil's upper end and 2.5 units below and to the left of it, from one long
    // side to the other.
    p.drawLine(QPointF(13.5, 6.5), QPointF(17.5, 10.5));
}

void dessinerAnnuler(QPainter& p, const QColor&)
{
    p.drawEllipse(QPointF(12, 12), 9, 9);
    p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
    p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
}

void dessinerCoche(QPainter& p, const QColor&)
{
    QPainterPath coche;
    coche.moveTo(4, 12.5);
    coche.lineTo(9.5, 18);
    coche.lineTo(20, 6.5);
    p.drawPath(coche);
}

void dessinerDoigt(QPainter& p, const QColor&)
{
    QPainterPath main;
    main.moveTo(10, 13);
    main.lineTo(10, 4.5);
    // The fingertip: a half circle from (10, 4.5), where the line before it stops, over the top to
    // (13, 4.5).
    main.arcTo(QRectF(10, 3, 3, 3), 180, -180);
    main.lineTo(13, 11);
    main.lineTo(18, 12);
    main.quadTo(20, 12.5, 19.5, 14.5);
    main.lineTo(18, 21);
    main.lineTo(10, 21);
    main.lineTo(6, 15.5);
    main.quadTo(5.5, 13.5, 7.5, 13.5);
    main.closeSubpath();
    p.drawPath(main);
}

void dessinerImmeuble(QPainter& p, const QColor&)
{
    p.drawRect(QRectF(4, 3, 10, 18));
    p.drawRect(QRectF(14, 9, 6, 12));
    p.drawLine(QPointF(7, 7), QPointF(11, 7));
    p.drawLine(QPointF(7, 11), QPointF(11, 11));
    p.drawLine(QPointF(7, 15), QPointF(11, 15));
    p.drawLine(QPointF(16.5, 13), QPointF(17.5, 13));
    p.drawLine(QPointF(16.5, 17), QPointF(17.5, 17));
}

void dessinerQrCode(QPainter& p, const QColor& couleur)
{
    p.drawRect(QRectF(3, 3, 7, 7));
    p.drawRect(QRectF(14, 3, 7, 7));
    p.drawRect(QRectF(3, 14, 7, 7));
    p.setBrush(couleur);
    // The outline turns each 2-unit square into one of 4. Here that covers 4.5 to 8.5, inside a
    // frame whose inner edge runs from 4 to 9, so a thin gap remains.
    p.drawRect(QRectF(5.5, 5.5, 2, 2));
    p.drawRect(QRectF(16.5, 5.5, 2, 2));
    p.drawRect(QRectF(5.5, 16.5, 2, 2));
    p.drawRect(QRectF(14, 14, 2, 2));
    p.drawRect(QRectF(19, 14, 2, 2));
    p.drawRect(QRectF(16.5, 16.5, 2, 2));
    p.drawRect(QRectF(14, 19, 2, 2));
    p.drawRect(QRectF(19, 19, 2, 2));
}

void dessinerServeur(QPainter& p, const QColor& couleur)
{
    p.drawRoundedRect(QRectF(3, 3.5, 18, 7), 1.5, 1.5);
    p.drawRoundedRect(QRectF(3, 13.5, 18, 7), 1.5, 1.5);
    p.setBrush(couleur);
    p.drawEllipse(QPointF(7, 7), 0.9, 0.9);
    p.drawEllipse(QPointF(7, 17), 0.9, 0.9);
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(11, 7), QPointF(17, 7));
    p.drawLine(QPointF(11, 17), QPointF(17, 17));
}

void dessinerPersonneCoche(QPainter& p, const QColor&)
{
    p.drawEllipse(QPointF(9, 8), 3.8, 3.8);
    // Narrower than in dessinerPersonne and moved to the left, to leave the right side to the
    // tick.
    p.drawArc(QRectF(2, 14.5, 14, 13), 0, 180 * 16);
    QPainterPath coche;
    coche.moveTo(15.5, 11);
    coche.lineTo(18, 13.5);
    coche.lineTo(22, 8.5);
    p.drawPath(coche);
}

void dessinerHistorique(QPainter& p, const QColor&)
{
    // Clockwise from 200 degrees by 310, which leaves a gap of 50 degrees at the lower left; the
    // arrowhead stands near the start.
    p.drawArc(QRectF(3, 3, 18, 18), 200 * 16, -310 * 16);
    QPainterPath fleche;
    fleche.moveTo(2.5, 9);
    fleche.lineTo(4, 13.5);
    fleche.lineTo(8, 11);
    p.drawPath(fleche);
    p.drawLine(QPointF(12, 7.5), QPointF(12, 12));
    p.drawLine(QPointF(12, 12), QPointF(15, 14));
}

void dessinerEpingle(QPainter& p, const QColor&)
{
    QPainterPath tete;
    tete.moveTo(8, 3);
    tete.lineTo(16, 3);
    // A second stroke in the same path: the first is the bar across the top, this one the body of
    // the pin.
    tete.moveTo(9.5, 3);
    tete.lineTo(9, 10);
    tete.lineTo(6, 14);
    tete.lineTo(18, 14);
    tete.lineTo(15, 10);
    tete.lineTo(14.5, 3);
    p.drawPath(tete);
    p.drawLine(QPointF(12, 14), QPointF(12, 21));
}

void dessinerOrdinateur(QPainter& p, const QColor&)
{
    p.drawRoundedRect(QRectF(2.5, 4, 19, 12.5), 1.5, 1.5);
    p.drawLine(QPointF(12, 16.5), QPointF(12, 20));
    p.drawLine(QPointF(8, 20.5), QPointF(16, 20.5));
}

void dessinerConnexion(QPainter& p, const QColor&)
{
    p.drawPolyline(QPolygonF({QPointF(14, 3.5), QPointF(19.5, 3.5), QPointF(19.5, 20.5), QPointF(14, 20.5)}));
    p.drawLine(QPointF(3.5, 12), QPointF(14, 12));
    // The arrow's tip is at (14, 12), in the open side of the frame drawn above.
    p.drawPolyline(QPolygonF({QPointF(10, 8), QPointF(14, 12), QPointF(10, 16)}));
}

void dessinerRemise(QPainter& p, const QColor& couleur)
{
    QPainterPath etiquette;
    etiquette.moveTo(12.5, 3);
    etiquette.lineTo(21, 3);
    etiquette.lineTo(21, 11.5);
    etiquette.lineTo(11.5, 21);
    etiquette.lineTo(3, 12.5);
    etiquette.closeSubpath();
    p.drawPath(etiquette);
    p.drawEllipse(QPointF(17, 7), 1.2, 1.2);
    // A thinner pen for the slash and its two dots: it adds 0.8 instead of 1, so a radius of 1.1
    // shows as 1.9.
    p.setPen(QPen(couleur, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9, 15), QPointF(14.5, 9.5));
    p.setBrush(couleur);
    p.drawEllipse(QPointF(9.3, 10.3), 1.1, 1.1);
    p.drawEllipse(QPointF(14.2, 14.2), 1.1, 1.1);
}

void dessinerCaseVide(QPainter& p, const QColor&) { p.drawRoundedRect(QRectF(4, 4, 16, 16), 3, 3); }

void dessinerCaseCochee(QPainter& p, const QColor& couleur)
{
    // The same box as the empty one, so nothing shifts when one glyph replaces the other.
    dessinerCaseVide(p, couleur);
    QPainterPath coche;
    coche.moveTo(7.5, 12.5);
    coche.lineTo(10.5, 15.5);
    coche.lineTo(16.5, 8.5);
    p.drawPath(coche);
}

void dessinerMotDePasseReinitialise(QPainter& p, const QColor&)
{
    // The angles of dessinerActualiser with a radius of 9 instead of 8; the key has to fit inside.
    p.drawArc(QRectF(3, 3, 18, 18), 60 * 16, 290 * 16);
    QPainterPath pointe;
    pointe.moveTo(16.5, 1.9);
    pointe.lineTo(16.5, 6.4);
    pointe.lineTo(12.2, 6.4);
    p.drawPath(pointe);
    // The key across the circle's middle: its ring on the left, two teeth at its tip.
    p.drawEllipse(QPointF(9, 12), 2.5, 2.5);
    p.drawLine(QPointF(11.5, 12), QPointF(16.5, 12));
    p.drawLine(QPointF(14, 12), QPointF(14, 14.5));
    p.drawLine(QPointF(16.5, 12), QPointF(16.5, 15));
}

using Trace = void (*)(QPainter& p, const QColor& couleur);

// The drawing of each glyph (none for a value outside the list).
Trace traceDe(Glyphe glyphe)
{
    // With no default case, a compiler that checks switches over enums can warn about a glyph
    // added without a drawing.
    switch (glyphe) {
    case Glyphe::panier: return dessinerPanier;
    case Glyphe::cadenas: return dessinerCadenas;
    case Glyphe::chantier: return dessinerChantier;
    case Glyphe::caisse: return dessinerCaisse;
    case Glyphe::engrenage: return dessinerEngrenage;
    case Glyphe::horsReseau: return dessinerHorsReseau;
    case Glyphe::cleBarree: return dessinerCleBarree;
    case Glyphe::oeil: return dessinerOeil;
    case Glyphe::oeilBarre: return dessinerOeilBarre;
    case Glyphe::personne: return dessinerPersonne;
    case Glyphe::maison: return dessinerMaison;
    case Glyphe::plus: return dessinerPlus;
    case Glyphe::imageVide: return dessinerImageVide;
    case Glyphe::nuageBarre: return dessinerNuageBarre;
    case Glyphe::nuage: return dessinerNuage;
    case Glyphe::nuageTelechargement: return dessinerNuageTelechargement;
    case Glyphe::corbeille: return dessinerCorbeille;
    case Glyphe::actualiser: return dessinerActualiser;
    case Glyphe::imprimante: return dessinerImprimante;
    case Glyphe::codeBarre: return dessinerCodeBarre;
    case Glyphe::info: return dessinerInfo;
    case Glyphe::chevronBas: return dessinerChevronBas;
    case Glyphe::chevronHaut: return dessinerChevronHaut;
    case Glyphe::portefeuille: return dessinerPortefeuille;
    case Glyphe::hausse: return dessinerHausse;
    case Glyphe::baisse: return dessinerBaisse;
    case Glyphe::courbe: return dessinerCourbe;
    case Glyphe::recu: return dessinerRecu;
    case Glyphe::camion: return dessinerCamion;
    case Glyphe::lieu: return dessinerLieu;
    case Glyphe::trophee: return dessinerTrophee;
    case Glyphe::graphiqueBarres: return dessinerGraphiqueBarres;
    case Glyphe::billets: return dessinerBillets;
    case Glyphe::telephone: return dessinerTelephone;
    case Glyphe::tablette: return dessinerTablette;
    case Glyphe::lienBrise: return dessinerLienBrise;
    case Glyphe::carteBancaire: return dessinerCarteBancaire;
    case Glyphe::banque: return dessinerBanque;
    case Glyphe::horloge: return dessinerHorloge;
    case Glyphe::argent: return dessinerArgent;
    case Glyphe::calendrier: return dessinerCalendrier;
    case Glyphe::envoi: return dessinerEnvoi;
    case Glyphe::rejouer: return dessinerRejouer;
    case Glyphe::crayon: return dessinerCrayon;
    case Glyphe::annuler: return dessinerAnnuler;
    case Glyphe::coche: return dessinerCoche;
    case Glyphe::doigt: return dessinerDoigt;
    case Glyphe::immeuble: return dessinerImmeuble;
    case Glyphe::qrCode: return dessinerQrCode;
    case Glyphe::serveur: return dessinerServeur;
    case Glyphe::personneCoche: return dessinerPersonneCoche;
    case Glyphe::historique: return dessinerHistorique;
    case Glyphe::epingle: return dessinerEpingle;
    case Glyphe::ordinateur: return dessinerOrdinateur;
    case Glyphe::connexion: return dessinerConnexion;
    case Glyphe::remise: return dessinerRemise;
    case Glyphe::caseVide: return dessinerCaseVide;
    case Glyphe::caseCochee: return dessinerCaseCochee;
    case Glyphe::motDePasseReinitialise: return dessinerMotDePasseReinitialise;
    }
    return nullptr;
}

} // namespace

void peindreGlyphe(QPainter& p, Glyphe glyphe, const QRectF& zone, const QColor& couleur)
{
    const Trace trace = traceDe(glyphe);
    // Leaves before save, so that save and restore stay paired; nothing is drawn.
    if (!trace) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Moved before scaling, or the offset would be scaled too. For a zone of 48 by 48 at (10, 20)
    // the scale is 2 and the grid's centre (12, 12) lands on (34, 44).
    p.translate(zone.topLeft());
    p.scale(zone.width() / 24.0, zone.height() / 24.0);
    // The width is in grid units and scales with the drawing: 2 units make 4 pixels in a zone of
    // 48. A zone that is not square stretches the strokes as well as the shape.
    QPen trait(couleur, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(trait);
    // The outlines count on this: a brush left by the caller would fill them.
    p.setBrush(Qt::NoBrush);
    trace(p, couleur);
    p.restore();
}

QPixmap pixmapGlyphe(Glyphe glyphe, int taille, const QColor& couleur)
{
    const qreal echelle = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(taille, taille) * echelle);
    // Set before the painter starts, so that drawing is done in logical units: for a size of 24 at
    // ratio 2 the pixmap has 48 pixels a side and the zone is still 24.
    pixmap.setDevicePixelRatio(echelle);
    // A new pixmap holds undefined pixels until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    peindreGlyphe(p, glyphe, QRectF(0, 0, taille, taille), couleur);
    return pixmap;
}

QIcon iconeGlyphe(Glyphe glyphe, const QColor& couleur)
{
    QIcon icone;
    // QIcon picks among these sizes and does not enlarge a smaller pixmap. The colour is fixed in
    // the pixels, so another colour needs a new icon.
    for (int taille : {16, 24, 32, 48}) icone.addPixmap(pixmapGlyphe(glyphe, taille, couleur));
    return icone;
}
