/*
 * Renders a text as a QR image and shows it in a fixed square widget. The image is built once for
 * each text set, and painting only draws the stored image and its frame.
 */
#include "screens/shared/qr_code.h"

#include "core/utils/qr_code.h"
#include "screens/shared/app_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int zoneCalme = 4; // modules of white around the code

} // namespace

QImage imageQr(const QString& texte, int cote)
{
    QImage image(cote, cote, QImage::Format_RGB32);
    image.fill(AppTheme::imprime().papier);
    const MatriceQr matrice = MatriceQr::encoder(texte);
    if (matrice.vide()) return image;
    const int modules = matrice.taille() + 2 * zoneCalme;
    // For 21 modules in 200 pixels: 200 / 29 gives 6 pixels a module, and the code starts at (200
    // - 126) / 2 = 37. The leftover pixels widen the margin.
    const int pas = qMax(1, cote / modules);
    const int origine = (cote - matrice.taille() * pas) / 2;
    QPainter p(&image);
    for (int y = 0; y < matrice.taille(); ++y)
        for (int x = 0; x < matrice.taille(); ++x)
            if (matrice.fonce(x, y)) p.fillRect(origine + x * pas, origine + y * pas, pas, pas, AppTheme::imprime().encre);
    return image;
}

CodeQr::CodeQr(const QString& texte, int cote, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("codeQr"));
    // Must come before `setTexte`, which takes the image's side from `width()`.
    setFixedSize(cote, cote);
    setTexte(texte);
}

void CodeQr::setTexte(const QString& texte)
{
    texte_ = texte;
    image_ = imageQr(texte, width());
    update();
}

void CodeQr::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath cadre;
    cadre.addRoundedRect(QRectF(rect()), 8, 8);
    p.setClipPath(cadre);
    p.drawImage(0, 0, image_);
    p.setClipping(false);
    p.setPen(QPen(AppTheme::imprime().bordureQr, 1));
    // The half-pixel inset keeps the one-pixel line wholly inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}
