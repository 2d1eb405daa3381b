/*
 * Exercises the bounded reading of pictures: lireFichier turns a path into bytes, decoder turns
 * bytes into a QImage, and depuisBase64 turns text into bytes. Refusal shows in the returned
 * value, as an empty optional or a null image. The accepted inputs are PNG files built in memory,
 * so the tests need no picture on disk.
 */
#include "core/utils/image_bornee.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray png(int largeur, int hauteur)
{
    QImage image(largeur, hauteur, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    image.save(&tampon, "PNG");
    return octets;
}

TEST(ImageBornee, FichiersAcceptesEtRefuses)
{
    QTemporaryDir dossier;
    const QString logo = dossier.filePath("logo.png");
    QFile f(logo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(png(40, 20));
    // Closing flushes the bytes, so lireFichier finds the whole PNG when it opens the same path.
    f.close();
    const QString gros = dossier.filePath("gros.bin");
    QFile g(gros);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    // One byte past tailleMax is the smallest length over the limit.
    g.write(QByteArray(ImageBornee::tailleMax + 1, 'x'));
    g.close();
    const QString lien = dossier.filePath("lien.png");
    ASSERT_TRUE(QFile::link(logo, lien));

    const std::optional<QByteArray> lu = ImageBornee::lireFichier(logo);
    ASSERT_TRUE(lu);
    EXPECT_EQ(ImageBornee::decoder(*lu).size(), QSize(40, 20));
    EXPECT_TRUE(ImageBornee::lireFichier(lien)); // a link to a regular file
    // /dev/zero has no end: a reader waiting for the end of the file would not come back.
    for (const QString& refuse : {dossier.path(), gros, QStringLiteral("/dev/zero"), QStringLiteral("/dev/null"),
                                  QStringLiteral("\\\\serveur\\partage\\logo.png"), QStringLiteral("//serveur/logo.png"),
                                  QStringLiteral("file:///etc/hostname"), dossier.filePath("absent.png"), QString()})
        EXPECT_FALSE(ImageBornee::lireFichier(refuse)) << refuse.toStdString();
}

TEST(ImageBornee, DecodageBorne)
{
    EXPECT_TRUE(ImageBornee::decoder(QByteArray("pas une image")).isNull());
    EXPECT_TRUE(ImageBornee::decoder(QByteArray(ImageBornee::tailleMax + 1, '\0')).isNull());
    // A small file that would decode to 5000 × 5000 pixels is refused before decoding.
    EXPECT_TRUE(ImageBornee::decoder(png(5000, 5000)).isNull());
    // Six million pixels pass where 25 million do not, so the limit lies between the two.
    EXPECT_FALSE(ImageBornee::decoder(png(3000, 2000)).isNull());
}

TEST(ImageBornee, Base64Stricte)
{
    EXPECT_EQ(ImageBornee::depuisBase64(QStringLiteral("aGVsbG8=")), QByteArray("hello"));
    EXPECT_FALSE(ImageBornee::depuisBase64(QStringLiteral("%%% pas du base64 %%%")));
    // The first eight characters are valid by themselves; the é after the padding must sink the
    // whole text.
    EXPECT_FALSE(ImageBornee::depuisBase64(QStringLiteral("aGVsbG8=é")));
}

} // namespace
