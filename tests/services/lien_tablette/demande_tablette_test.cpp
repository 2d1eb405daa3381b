/*
 * Checks what a tablet's access request is made of: the short code derived from a public key, and
 * a whole request prepared in the background from a raw host and name. The second test waits for
 * the future, then checks that the parts belong together: the code is the one of the request's own
 * key, and the two keys form a working pair.
 */
#include "services/reseau_tablette/demande_acces_service.h"
#include "services/lien_tablette/demande_tablette.h"

#include "core/tablette/chiffrement_tablette.h"

#include <gtest/gtest.h>

#include <QFutureWatcher>
#include <QRegularExpression>
#include <QTest>

namespace {

TEST(DemandeAccesService, CodeVerification)
{
    const struct {
        const char* cle;
        const char* code;
    } cas[] = {
        {"abc", "948 671"},
        {"cle-6", "002 456"}, // leading zeros kept
        {"", "528 962"},
    };
    for (const auto& c : cas) EXPECT_EQ(ChiffrementTablette::codeVerification(QString::fromUtf8(c.cle)), QString::fromLatin1(c.code)) << c.cle;
}

TEST(DemandeTablette, PreparerDonneUneDemandeComplete)
{
    QFuture<DemandeTablette> futur = DemandeTablette::preparer(QStringLiteral("  192.168.1.20 "), QStringLiteral(" Caisse 1\t"));
    QFutureWatcher<DemandeTablette> veilleur;
    veilleur.setFuture(futur);
    // The wait gives up after 30 s, where result() alone would block without limit if the
    // preparation did not end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return veilleur.isFinished(); }, 30000));
    const DemandeTablette demande = futur.result();
    EXPECT_EQ(demande.hote(), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(demande.nom(), QStringLiteral("Caisse 1"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(demande.identifiant()).hasMatch());
    // 512 hex digits make a 2048-bit modulus; 10001, also in hex, is the exponent 65537.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{512}:10001$")).match(demande.paire().clePublique()).hasMatch());
    EXPECT_EQ(demande.code(), ChiffrementTablette::codeVerification(demande.paire().clePublique()));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{3} \\d{3}$")).match(demande.code()).hasMatch());
    // What the tablet encrypts for the request opens with its private key: the link key.
    const QByteArray cleLiaison(32, '\x5a');
    EXPECT_EQ(ChiffrementTablette::dechiffrerRsa(demande.paire().clePrivee(),
                                                 ChiffrementTablette::chiffrerRsa(demande.paire().clePublique(), cleLiaison)),
              cleLiaison);
}

} // namespace
