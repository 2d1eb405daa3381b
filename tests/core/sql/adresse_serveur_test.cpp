/*
 * Feeds a table of made-up network interfaces to the choice of the address to hand on as the
 * server's, and compares the result with the expected text. The interfaces are passed in as data,
 * so the outcome does not depend on the adapters of the PC running the test.
 */
#include "core/sql/reseau_local.h"

#include <gtest/gtest.h>

namespace {

struct Cas {
    const char* nom;
    QString hote;
    QList<ReseauLocal::InterfaceReseau> interfaces;
    QString attendu;
};

ReseauLocal::InterfaceReseau interface(const char* nom, QStringList adresses)
{
    return {QString::fromUtf8(nom), std::move(adresses)};
}

} // namespace

TEST(AdresseServeur, CasDuReseau)
{
    const auto wifi = interface("wlan0 Wi-Fi", {QStringLiteral("192.168.1.20")});
    const auto vbox = interface("{6A1F} VirtualBox Host-Only Network", {QStringLiteral("192.168.56.1")});
    const QList<Cas> cas = {
        // A station that reaches a server elsewhere hands on that address, whatever its own.
        {"serveur distant", QStringLiteral("192.168.1.10"), {wifi}, QStringLiteral("192.168.1.10")},
        {"nom du serveur", QStringLiteral("serveur.boutique"), {wifi}, QStringLiteral("serveur.boutique")},
        // The server itself: its LAN address, the virtual adapters left out (by name and by subnet).
        {"adaptateur VirtualBox avant le Wi-Fi", QStringLiteral("127.0.0.1"), {vbox, wifi}, QStringLiteral("192.168.1.20")},
        {"sous-réseau VirtualBox sous un autre nom", QStringLiteral("127.0.0.1"),
         {interface("eth1", {QStringLiteral("192.168.56.1")}), wifi}, QStringLiteral("192.168.1.20")},
        {"localhost, casse et blancs", QStringLiteral("  LocalHost "), {wifi}, QStringLiteral("192.168.1.20")},
        {"pont Docker jamais candidat", QStringLiteral("127.0.0.1"),
         {interface("eth0", {QStringLiteral("172.17.0.2"), QStringLiteral("203.0.113.7")})}, QStringLiteral("203.0.113.7")},
        {"adresse privée avant une publique", QStringLiteral("127.0.0.1"),
         {interface("eth0", {QStringLiteral("203.0.113.7")}), interface("eth1", {QStringLiteral("10.0.0.4")})},
         QStringLiteral("10.0.0.4")},
        {"172.16 est privée", QStringLiteral("127.0.0.1"),
         {interface("eth0", {QStringLiteral("172.32.0.1"), QStringLiteral("172.16.0.5")})}, QStringLiteral("172.16.0.5")},
        {"172.31 est privée", QStringLiteral("127.0.0.1"),
         {interface("eth0", {QStringLiteral("172.32.0.1"), QStringLiteral("172.31.255.1")})}, QStringLiteral("172.31.255.1")},
        {"172.32 ne l'est pas", QStringLiteral("127.0.0.1"), {interface("eth0", {QStringLiteral("172.32.0.1")})},
         QStringLiteral("172.32.0.1")},
        {"seulement une IPv6 publique", QStringLiteral("127.0.0.1"),
         {interface("eth0", {QStringLiteral("2001:db8::5")})}, QStringLiteral("2001:db8::5")},
        {"boucle et tunnels écartés", QStringLiteral("127.0.0.1"),
         {interface("lo", {QStringLiteral("127.0.0.1")}), interface("Tailscale", {QStringLiteral("100.64.0.1")}),
          interface("OpenVPN TAP-Windows6", {QStringLiteral("10.8.0.2")}), interface("vEthernet (WSL)", {QStringLiteral("172.20.0.1")})},
         QStringLiteral("127.0.0.1")},
        {"rien du tout", QStringLiteral("127.0.0.1"), {}, QStringLiteral("127.0.0.1")},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports every failing row, each by
    // its name.
    for (const Cas& c : cas)
        EXPECT_EQ(ReseauLocal::adresseServeurPourReseau(c.hote, c.interfaces), c.attendu) << c.nom;
}
