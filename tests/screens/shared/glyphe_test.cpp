#include "screens/shared/glyphe.h"
#include "screens/ecrans_support.h"

#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

// Every glyph of the set is drawn (a value left out of the drawing would give an empty
// icon) and none looks like another. The sheet of them all is saved as glyphes.png.
TEST(Glyphes, ChacunDessineEtDistinct)
{
    constexpr int derniere = static_cast<int>(Glyphe::motDePasseReinitialise);
    constexpr int taille = 48;
    std::vector<QImage> images;
    QPixmap planche(12 * taille, ((derniere + 12) / 12) * taille);
    planche.fill(Qt::white);
    QPainter peintre(&planche);
    for (int i = 0; i <= derniere; ++i) {
        const auto glyphe = static_cast<Glyphe>(i);
        images.push_back(pixmapGlyphe(glyphe, 24, Qt::black).toImage());
        EXPECT_FALSE(glypheVideOuPuce(images.back())) << "glyph " << i;
        for (int j = 0; j < i; ++j) EXPECT_NE(images[j], images.back()) << "glyphs " << j << " and " << i;
        peindreGlyphe(peintre, glyphe, QRectF((i % 12) * taille + 4, (i / 12) * taille + 4, 40, 40), Qt::black);
    }
    peintre.end();
    QLabel vue;
    vue.setPixmap(planche);
    vue.resize(planche.size());
    capturer(&vue, QStringLiteral("glyphes"));
}
