#include "screens/shared/glyphe.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <utility>

void peindreGlyphe(QPainter& p, Glyphe glyphe, const QRectF& zone, const QColor& couleur)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(zone.topLeft());
    p.scale(zone.width() / 24.0, zone.height() / 24.0);
    QPen trait(couleur, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(trait);
    p.setBrush(Qt::NoBrush);
    switch (glyphe) {
    case Glyphe::panier: {
        QPainterPath chemin;
        chemin.moveTo(2, 3);
        chemin.lineTo(5, 3);
        chemin.lineTo(7.5, 15);
        chemin.lineTo(19, 15);
        chemin.lineTo(21, 7);
        chemin.lineTo(6, 7);
        p.drawPath(chemin);
        p.setBrush(couleur);
        p.drawEllipse(QPointF(9, 19.5), 1.6, 1.6);
        p.drawEllipse(QPointF(17.5, 19.5), 1.6, 1.6);
        break;
    }
    case Glyphe::cadenas:
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10.5), 2, 2);
        p.drawArc(QRectF(8, 3, 8, 13), 0, 180 * 16);
        p.drawLine(QPointF(8, 9.5), QPointF(8, 10.5));
        p.drawLine(QPointF(16, 9.5), QPointF(16, 10.5));
        p.setBrush(couleur);
        p.drawEllipse(QPointF(12, 15.5), 1.3, 1.3);
        break;
    case Glyphe::chantier: {
        QPainterPath triangle;
        triangle.moveTo(12, 2.5);
        triangle.lineTo(22, 20.5);
        triangle.lineTo(2, 20.5);
        triangle.closeSubpath();
        p.drawPath(triangle);
        p.drawLine(QPointF(12, 9), QPointF(12, 14));
        p.setBrush(couleur);
        p.drawEllipse(QPointF(12, 17.3), 1.1, 1.1);
        break;
    }
    case Glyphe::caisse:
        p.drawRoundedRect(QRectF(3, 11, 18, 10), 1.5, 1.5);
        p.drawRect(QRectF(6, 4, 12, 7));
        p.drawLine(QPointF(8, 7.5), QPointF(16, 7.5));
        p.drawLine(QPointF(7, 16), QPointF(17, 16));
        break;
    case Glyphe::engrenage:
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            p.drawLine(QPointF(12 + 7 * qCos(a), 12 + 7 * qSin(a)), QPointF(12 + 10 * qCos(a), 12 + 10 * qSin(a)));
        }
        p.drawEllipse(QPointF(12, 12), 7, 7);
        p.drawEllipse(QPointF(12, 12), 2.8, 2.8);
        break;
    case Glyphe::horsReseau:
        p.drawArc(QRectF(2, 5, 20, 20), 45 * 16, 90 * 16);
        p.drawArc(QRectF(6, 9, 12, 12), 45 * 16, 90 * 16);
        p.setBrush(couleur);
        p.drawEllipse(QPointF(12, 18), 1.4, 1.4);
        p.drawLine(QPointF(3, 3), QPointF(21, 21));
        break;
    case Glyphe::cleBarree:
        p.drawEllipse(QPointF(7.5, 12), 4, 4);
        p.drawLine(QPointF(11.5, 12), QPointF(21, 12));
        p.drawLine(QPointF(18, 12), QPointF(18, 15.5));
        p.drawLine(QPointF(21, 12), QPointF(21, 15));
        p.drawLine(QPointF(3, 3), QPointF(21, 21));
        break;
    case Glyphe::oeil:
    case Glyphe::oeilBarre: {
        QPainterPath oeil;
        oeil.moveTo(2, 12);
        oeil.quadTo(12, 3, 22, 12);
        oeil.quadTo(12, 21, 2, 12);
        p.drawPath(oeil);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        if (glyphe == Glyphe::oeilBarre) p.drawLine(QPointF(3, 3), QPointF(21, 21));
        break;
    }
    case Glyphe::personne:
        p.drawEllipse(QPointF(12, 8), 4, 4);
        p.drawArc(QRectF(4, 14, 16, 14), 0, 180 * 16);
        break;
    case Glyphe::maison: {
        QPainterPath maison;
        maison.moveTo(3, 11);
        maison.lineTo(12, 3);
        maison.lineTo(21, 11);
        p.drawPath(maison);
        p.drawRect(QRectF(6, 10, 12, 11));
        break;
    }
    case Glyphe::plus:
        p.drawLine(QPointF(12, 5), QPointF(12, 19));
        p.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case Glyphe::imageVide: {
        p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
        QPainterPath colline;
        colline.moveTo(3, 17);
        colline.lineTo(9, 11);
        colline.lineTo(14, 16);
        colline.lineTo(16.5, 13.5);
        colline.lineTo(21, 18);
        p.drawPath(colline);
        p.drawEllipse(QPointF(15.5, 8.5), 1.6, 1.6);
        break;
    }
    case Glyphe::nuageBarre: {
        QPainterPath nuage;
        nuage.moveTo(7, 19);
        nuage.arcTo(QRectF(2, 11, 8, 8), 270, -180);
        nuage.arcTo(QRectF(5, 5, 11, 11), 160, -150);
        nuage.arcTo(QRectF(14, 10, 9, 9), 100, -190);
        nuage.closeSubpath();
        p.drawPath(nuage);
        p.drawLine(QPointF(3, 3), QPointF(21, 21));
        break;
    }
    case Glyphe::actualiser: {
        p.drawArc(QRectF(4, 4, 16, 16), 60 * 16, 290 * 16);
        QPainterPath pointe;
        pointe.moveTo(16, 2.5);
        pointe.lineTo(16, 7.2);
        pointe.lineTo(11.5, 7.2);
        p.drawPath(pointe);
        break;
    }
    case Glyphe::imprimante:
        p.drawRect(QRectF(7, 3, 10, 5));
        p.drawRoundedRect(QRectF(3, 8, 18, 9), 1.5, 1.5);
        p.drawRect(QRectF(7, 14, 10, 7));
        break;
    case Glyphe::codeBarre: {
        QPainterPath coins;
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
        for (auto [x, largeur] : {std::pair{6.0, 1.6}, std::pair{9.0, 0.9}, std::pair{11.0, 2.2}, std::pair{14.4, 0.9},
                                  std::pair{16.3, 1.7}})
            p.drawRect(QRectF(x, 7, largeur, 10));
        break;
    }
    case Glyphe::calendrier:
        p.drawRoundedRect(QRectF(3, 5, 18, 16), 2, 2);
        p.drawLine(QPointF(3, 10), QPointF(21, 10));
        p.drawLine(QPointF(8, 3), QPointF(8, 7));
        p.drawLine(QPointF(16, 3), QPointF(16, 7));
        p.setPen(Qt::NoPen);
        p.setBrush(couleur);
        for (qreal y : {13.0, 17.0})
            for (qreal x : {7.0, 11.0, 15.0})
                p.drawRect(QRectF(x, y, 2, 2));
        break;
    case Glyphe::graphique:
        p.drawLine(QPointF(3, 3), QPointF(3, 21));
        p.drawLine(QPointF(3, 21), QPointF(21, 21));
        p.setPen(Qt::NoPen);
        p.setBrush(couleur);
        p.drawRoundedRect(QRectF(6, 12, 3.5, 7), 0.8, 0.8);
        p.drawRoundedRect(QRectF(11.25, 7, 3.5, 12), 0.8, 0.8);
        p.drawRoundedRect(QRectF(16.5, 10, 3.5, 9), 0.8, 0.8);
        break;
    }
    p.restore();
}

QPixmap pixmapGlyphe(Glyphe glyphe, int taille, const QColor& couleur)
{
    const qreal echelle = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(taille, taille) * echelle);
    pixmap.setDevicePixelRatio(echelle);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    peindreGlyphe(p, glyphe, QRectF(0, 0, taille, taille), couleur);
    return pixmap;
}

QIcon iconeGlyphe(Glyphe glyphe, const QColor& couleur)
{
    QIcon icone;
    for (int taille : {16, 24, 32, 48}) icone.addPixmap(pixmapGlyphe(glyphe, taille, couleur));
    return icone;
}
