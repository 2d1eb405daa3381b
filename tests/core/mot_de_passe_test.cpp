/*
 * Checks that a password hashed by MotDePasse::hacher is recognised by verifier, and that unusable
 * input is refused with an empty hash or a plain false.
 */
#include "core/utils/mot_de_passe.h"

#include <gtest/gtest.h>

namespace {

TEST(MotDePasse, HacheEnBcrypt2aCout10AvecUnSelNeuf)
{
    const QString a = MotDePasse::hacher(QStringLiteral("Bière42!"));
    const QString b = MotDePasse::hacher(QStringLiteral("Bière42!"));
    ASSERT_EQ(a.size(), 60);
    EXPECT_TRUE(a.startsWith(QStringLiteral("$2a$10$")));
    // A new salt each time makes the two hashes differ; verifier finds the salt inside the hash.
    EXPECT_NE(a, b);
    EXPECT_TRUE(MotDePasse::verifier(QStringLiteral("Bière42!"), a));
    EXPECT_FALSE(MotDePasse::verifier(QStringLiteral("bière42!"), a));
}

TEST(MotDePasse, AccepteLesRevisions2a2b2yEtRefuseLeReste)
{
    const QString h2a = MotDePasse::hacher(QStringLiteral("secret"));
    // Only the letter at index 2 changes. Salt and digest stay those of the 2a hash.
    QString h2b = h2a, h2y = h2a;
    h2b[2] = QLatin1Char('b');
    h2y[2] = QLatin1Char('y');
    EXPECT_TRUE(MotDePasse::verifier(QStringLiteral("secret"), h2b));
    EXPECT_TRUE(MotDePasse::verifier(QStringLiteral("secret"), h2y));

    // bcrypt uses at most 72 bytes of a password: 73 must be refused rather than silently cut,
    // while 72 still pass.
    const QString trop(73, QLatin1Char('x'));
    EXPECT_TRUE(MotDePasse::hacher(trop).isEmpty());
    EXPECT_FALSE(MotDePasse::verifier(trop, h2a));
    EXPECT_TRUE(MotDePasse::hacher(QString(72, QLatin1Char('x'))).size() == 60);
    for (const QString& invalide : {QString(), QStringLiteral("secret"), QStringLiteral("$2y$10$kwofrandzel"),
                                    QStringLiteral("$1$abc$defghijklmnopqrstuvwxy")})
        EXPECT_FALSE(MotDePasse::verifier(QStringLiteral("secret"), invalide)) << invalide.toStdString();
}

} // namespace
