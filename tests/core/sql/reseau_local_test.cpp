#include "core/sql/reseau_local.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

TEST(ReseauLocal, AdressesPrivees)
{
    const struct {
        const char* adresse;
        bool privee;
    } cas[] = {
        {"10.0.0.5", true},     {"192.168.1.20", true}, {"172.16.0.4", true},  {"172.31.0.4", true},
        {"172.15.0.4", false},  {"172.32.0.4", false},  {"192.169.1.1", false}, {"8.8.8.8", false},
        {"127.0.0.1", false},   {"10.0.0", false},      {"10.0.0.x", false},    {"", false},
    };
    for (const auto& c : cas) EXPECT_EQ(ReseauLocal::estPrivee(QString::fromLatin1(c.adresse)), c.privee) << c.adresse;
}

TEST(ReseauLocal, CandidatsParReseauLeReseauDuServeurDAbord)
{
    // 192.168.1.x and 10.0.0.x with the server at 10.0.0.5: 10.0.0.* first.
    const QStringList c = ReseauLocal::candidats({"192.168.1.7", "10.0.0.9"}, "10.0.0.5");
    ASSERT_EQ(c.size(), 2 * 254);
    EXPECT_EQ(c.first(), "10.0.0.1");
    EXPECT_EQ(c[253], "10.0.0.254");
    EXPECT_EQ(c[254], "192.168.1.1");
    EXPECT_EQ(c.last(), "192.168.1.254");

    // Loopback, public and malformed addresses give nothing; a network is taken once.
    EXPECT_TRUE(ReseauLocal::candidats({"127.0.0.1", "8.8.8.8", "172.32.0.4", "10.1"}, "10.1.1.1").isEmpty());
    EXPECT_EQ(ReseauLocal::candidats({"10.0.0.2", "10.0.0.3"}, "serveur").size(), 254);

    // Five private networks: four, the server's one (here the last) among them.
    const QStringList cinq =
        ReseauLocal::candidats({"10.0.1.2", "10.0.2.2", "10.0.3.2", "10.0.4.2", "10.0.5.2"}, "10.0.5.9");
    ASSERT_EQ(cinq.size(), 4 * 254);
    EXPECT_EQ(cinq.first(), "10.0.5.1");
    EXPECT_EQ(cinq[254], "10.0.1.1");
    EXPECT_EQ(cinq.last(), "10.0.3.254");
}

TEST(ReseauLocal, SondeDuPortSurLaBoucleLocale)
{
    QTcpServer ecoute;
    ASSERT_TRUE(ecoute.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    const auto port = static_cast<unsigned short>(ecoute.serverPort());
    QStringList adresses;
    for (int i = 1; i <= 70; ++i) adresses << QStringLiteral("127.0.1.%1").arg(i); // more than one batch
    adresses.insert(3, QStringLiteral("127.0.0.2"));
    adresses << QStringLiteral("pas une adresse");
    EXPECT_EQ(ReseauLocal::portOuvert(adresses, port), QStringList{QStringLiteral("127.0.0.2")});
}

} // namespace
