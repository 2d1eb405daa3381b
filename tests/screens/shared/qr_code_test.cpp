#include "core/utils/qr_code.h"
#include "screens/shared/qr_code.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// What zbarimg reads in the image (scripts/installer_dependances.sh installs it).
QString lire(const QImage& image)
{
    QTemporaryDir dossier;
    const QString chemin = dossier.filePath(QStringLiteral("qr.png"));
    EXPECT_TRUE(image.save(chemin));
    const QString zbarimg = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    EXPECT_FALSE(zbarimg.isEmpty()) << "zbarimg introuvable : lancez scripts/installer_dependances.sh";
    if (zbarimg.isEmpty()) return {};
    QProcess p;
    p.start(zbarimg, {QStringLiteral("--raw"), QStringLiteral("-q"), chemin});
    EXPECT_TRUE(p.waitForFinished(20000));
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

// The drawn code reads back as its text, at the sizes the screens use and with UTF-8 beyond ASCII.
TEST(CodeQr, SeRelitCommeSonTexte)
{
    const QString jumelage = QStringLiteral("tarmelon-pairing://192.168.1.10/AB3D9FGH");
    EXPECT_EQ(lire(imageQr(jumelage, 200)), jumelage);
    const QString serveur = QStringLiteral("tarmelon-serveur://192.168.1.10");
    EXPECT_EQ(lire(imageQr(serveur, 140)), serveur);
    const QString accents = QStringLiteral("Caisse é – 2");
    EXPECT_EQ(lire(imageQr(accents, 200)), accents);
}

// A text too long for any version gives no matrix and a white square, not a broken code.
TEST(CodeQr, TexteImpossibleDonneUnCarreBlanc)
{
    EXPECT_FALSE(MatriceQr::encoder(QStringLiteral("AB3D9FGH")).vide());
    EXPECT_TRUE(MatriceQr::encoder(QString()).vide());
    EXPECT_TRUE(MatriceQr::encoder(QString(5000, QLatin1Char('x'))).vide());
    const QImage blanc = imageQr(QString(5000, QLatin1Char('x')), 50);
    EXPECT_EQ(blanc.size(), QSize(50, 50));
    EXPECT_EQ(blanc.pixelColor(25, 25), QColor(Qt::white));
}
