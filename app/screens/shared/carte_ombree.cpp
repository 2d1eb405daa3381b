#include "screens/shared/carte_ombree.h"

#include "screens/shared/app_theme.h"

#include <QFrame>
#include <QImage>
#include <QPainter>
#include <QPaintEvent>
#include <QPixmap>
#include <qdrawutil.h>

#include <vector>

namespace {

constexpr int coin = 12;                           // the card's corner radius
constexpr int bordMotif = CarteOmbree::flou + coin + 1; // each side of the pattern kept as it is

// One pass of a box blur of `rayon` along a line of `n` values `pas` apart.
void passe(std::vector<int>& a, int depart, int n, int pas, int rayon)
{
    std::vector<int> ligne(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) ligne[size_t(i)] = a[size_t(depart + i * pas)];
    long somme = 0;
    const int largeur = 2 * rayon + 1;
    for (int i = -rayon; i <= rayon; ++i) somme += (i >= 0 && i < n) ? ligne[size_t(i)] : 0;
    for (int i = 0; i < n; ++i) {
        a[size_t(depart + i * pas)] = int(somme / largeur);
        const int entre = i + rayon + 1, sort = i - rayon;
        somme += (entre < n ? ligne[size_t(entre)] : 0) - (sort >= 0 ? ligne[size_t(sort)] : 0);
    }
}

// The shadow of a small card with rounded corners, blurred (three box passes each way, close
// to a Gaussian): its borders are drawn as they are and its middle stretched to any card.
QPixmap motifOmbre()
{
    const int cote = 2 * bordMotif + 2;
    QImage forme(cote, cote, QImage::Format_ARGB32_Premultiplied);
    forme.fill(Qt::transparent);
    {
        QPainter p(&forme);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppTheme::courant().ombre);
        p.drawRoundedRect(QRectF(CarteOmbree::flou, CarteOmbree::flou, cote - 2 * CarteOmbree::flou,
                                 cote - 2 * CarteOmbree::flou),
                          coin, coin);
    }
    std::vector<int> alpha(size_t(cote * cote));
    for (int y = 0; y < cote; ++y)
        for (int x = 0; x < cote; ++x) alpha[size_t(y * cote + x)] = qAlpha(forme.pixel(x, y));
    const int rayon = CarteOmbree::flou / 6;
    for (int k = 0; k < 3; ++k) {
        for (int y = 0; y < cote; ++y) passe(alpha, y * cote, cote, 1, rayon);
        for (int x = 0; x < cote; ++x) passe(alpha, x, cote, cote, rayon);
    }
    QImage ombre(cote, cote, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < cote; ++y)
        for (int x = 0; x < cote; ++x) ombre.setPixelColor(x, y, AppTheme::alpha(AppTheme::courant().ombre, alpha[size_t(y * cote + x)] * 40 / 255));
    return QPixmap::fromImage(ombre);
}

} // namespace

CarteOmbree::CarteOmbree(QWidget* parent) : QWidget(parent)
{
    carte_ = new QFrame(this);
    carte_->setProperty("carte", true);
}

void CarteOmbree::paintEvent(QPaintEvent* evenement)
{
    const QRect cible = carte_->geometry().adjusted(-flou, -flou + decalage, flou, flou + decalage);
    if (!carte_->isVisible() || cible.width() < 2 * bordMotif || cible.height() < 2 * bordMotif ||
        !evenement->region().intersects(cible))
        return;
    if (motif_.isNull()) motif_ = motifOmbre();
    QPainter p(this);
    qDrawBorderPixmap(&p, cible, QMargins(bordMotif, bordMotif, bordMotif, bordMotif), motif_);
}
