/*
 * Paints the bar and the dot of the statistics views, and turns a payment mode into a colour and
 * an icon. A mode's string picks a theme role, the role gives the colour, and iconeMode() bakes
 * that colour into a pixmap. What has been built keeps the colour it was given, so a later change
 * of theme needs setCouleur() or a new widget.
 */
#include "screens/statistiques/vues_statistiques.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "screens/shared/glyphe.h"
#include "screens/statistiques/glyphes_modes.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>

// A share of 1.4 becomes 1.0 and one of -0.2 becomes 0.0, so the fill cannot leave the bar.
BarreProportion::BarreProportion(double part, QColor couleur, QWidget* parent)
    : QWidget(parent), part_(std::clamp(part, 0.0, 1.0)), couleur_(couleur)
{
    setProperty("fraction", part_);
    setFixedHeight(4);
}

void BarreProportion::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF zone = rect();
    // Half the height as radius makes the ends half circles: 2 px for the 4 px bar.
    const double arrondi = zone.height() / 2;
    p.setBrush(AppTheme::courant().bordure);
    p.drawRoundedRect(zone, arrondi, arrondi);
    const double remplie = part_ * zone.width();
    if (remplie > 0) {
        p.setBrush(couleur_);
        p.drawRoundedRect(QRectF(zone.left(), zone.top(), remplie, zone.height()), arrondi, arrondi);
    }
}

Pastille::Pastille(QColor couleur, QWidget* parent) : QWidget(parent), couleur_(couleur) { setFixedSize(10, 10); }

void Pastille::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(couleur_);
    p.drawEllipse(rect());
}

QColor couleurMode(const StatModePaiement& mode)
{
    const QString m = mode.mode();
    // The comparison is exact and case-sensitive; two strings lead to the cash role, and an empty
    // or unlisted one falls through to neutre.
    const RoleCouleur role = m == QLatin1String("especes") || m == QLatin1String("cash") ? RoleCouleur::especes
                             : m == QLatin1String("mobile")                             ? RoleCouleur::mobile
                             : m == QLatin1String("carte")                              ? RoleCouleur::carte
                             : m == QLatin1String("cheque")                             ? RoleCouleur::cheque
                             : m == QLatin1String("virement")                           ? RoleCouleur::virement
                             : m == QLatin1String("credit")                             ? RoleCouleur::credit
                                                                                        : RoleCouleur::neutre;
    return roleCouleur(role).texte;
}

QLabel* iconeMode(const StatModePaiement& mode, int taille, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setPixmap(pixmapGlyphe(glypheMode(mode.icone()), taille, couleurMode(mode)));
    l->setFixedSize(taille, taille);
    return l;
}
