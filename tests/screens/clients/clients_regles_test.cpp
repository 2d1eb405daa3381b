/*
 * Checks the rules behind the clients list on values built in memory: which clients a set of
 * filters keeps, the signed total, the colour and role chosen, and the conversion between a
 * balance and the form's text. Small helpers build clients and filter sets and turn a result into
 * full names. The filter cases compare ordered lists, so a changed order fails just as a wrong
 * client does.
 */
#include "screens/clients/clients_regles.h"

#include <gtest/gtest.h>

namespace {

// The three trailing texts share one type and run phone, address, first name: swapping two still
// compiles and quietly changes what a case proves.
Client client(const QString& nom, double solde, const QString& type = QStringLiteral("standard"),
              const QString& telephone = QString(), const QString& adresse = QString(), const QString& prenom = QString())
{
    Client c;
    c.nom = nom;
    c.prenom = prenom;
    c.solde = solde;
    c.type_client = type;
    c.telephone = telephone;
    c.adresse = adresse;
    return c;
}

ClientsRegles::Filtres filtres(const char* recherche, const char* type = "tous", bool avecSolde = false)
{
    return {QString::fromUtf8(recherche), QString::fromLatin1(type), avecSolde};
}

QStringList noms(const QList<Client>& clients)
{
    QStringList l;
    for (const Client& c : clients) l << c.nomComplet();
    return l;
}

} // namespace

// The filters on the loaded list, in its order.
TEST(ClientsRegles, Filtres)
{
    // Yao carries two edge values that the cases rely on: a balance of 0.004 still counts as one,
    // and the capital in "Standard" keeps it out of the exact type "standard".
    const QList<Client> clients{
        client(QStringLiteral("Kaba"), 5000, QStringLiteral("grossiste"), QStringLiteral("07 01 02 03"),
               QStringLiteral("Cocody"), QStringLiteral("Moussa")),
        client(QStringLiteral("Traoré"), -2000, QStringLiteral("standard"), QStringLiteral("0711223344")),
        client(QStringLiteral("Zongo"), 0, QStringLiteral("ordinaire"), QString(), QStringLiteral("Plateau")),
        client(QStringLiteral("Yao"), 0.004, QStringLiteral("Standard")),
        client(QStringLiteral("Sanou"), 1500, QStringLiteral("ordinaire")),
    };
    struct Cas {
        const char* nom;
        ClientsRegles::Filtres filtres;
        QStringList attendus;
    };
    // For "o", "ordinaire" and a balance, Zongo and Sanou both match the text and the type, but
    // Zongo's 0 drops it. The phone is searched as stored: "0701" misses "07 01 02 03", while
    // "1122" is found inside "0711223344".
    const QList<Cas> cas{
        // A settled occasional client stays on file, out of the list until searched for or
        // its type is chosen.
        {"rien", filtres(""), {"Moussa Kaba", "Traoré", "Yao", "Sanou"}},
        {"type ordinaire", filtres("", "ordinaire"), {"Zongo", "Sanou"}},
        {"type exact", filtres("", "standard"), {"Traoré"}},
        {"avec solde : les deux signes", filtres("", "tous", true), {"Moussa Kaba", "Traoré", "Yao", "Sanou"}},
        {"recherche rognée, sans casse", filtres("  MOUSSA k "), {"Moussa Kaba"}},
        {"adresse", filtres("plat"), {"Zongo"}},
        {"téléphone tel qu'enregistré", filtres("07 01"), {"Moussa Kaba"}},
        {"téléphone sans ses espaces", filtres("0701"), {}},
        {"chiffres enregistrés sans espace", filtres("1122"), {"Traoré"}},
        {"filtres cumulés", filtres("o", "ordinaire", true), {"Sanou"}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(noms(ClientsRegles::filtrer(clients, c.filtres)), c.attendus);
    }
}

// The signed total and its colour.
TEST(ClientsRegles, TotauxEtCouleurs)
{
    const QList<Client> clients{client(QStringLiteral("A"), 5000), client(QStringLiteral("B"), -2000),
                                client(QStringLiteral("C"), 0)};
    EXPECT_EQ(ClientsRegles::totalSoldes(clients), 3000);
    const QColor neutre(Qt::black);
    const AppTheme& t = AppTheme::courant();
    EXPECT_EQ(ClientsRegles::couleurSolde(3000, neutre), roleCouleur(t, RoleCouleur::succes).texte);
    EXPECT_EQ(ClientsRegles::couleurSolde(-1, neutre), roleCouleur(t, RoleCouleur::danger).texte);
    // Exactly 0 gives back the colour passed in; otherwise the sign decides.
    EXPECT_EQ(ClientsRegles::couleurSolde(0, neutre), neutre);
    EXPECT_EQ(ClientsRegles::roleType(QStringLiteral("autre")), ClientsRegles::roleType(QStringLiteral("standard")));
    EXPECT_EQ(ClientsRegles::roleType(QStringLiteral("grossiste")), RoleCouleur::clientGrossiste);
}

// The form's balance: the stored one exactly, empty at 0; what is typed reads back, and a
// text that is not a number reads as none (never 0).
TEST(ClientsRegles, SoldeDuFormulaire)
{
    const QList<std::pair<double, const char*>> affiches{{0, ""}, {-2500, "-2500"}, {1234.6, "1234.6"}, {15000, "15000"}};
    for (const auto& [solde, texte] : affiches) {
        EXPECT_EQ(ClientsRegles::texteSolde(solde), QString::fromLatin1(texte));
        // Zero goes through the empty text and must come back as 0, so a blank field cannot count
        // as invalid.
        EXPECT_EQ(ClientsRegles::lireSolde(ClientsRegles::texteSolde(solde)), std::optional<double>(solde));
    }
    EXPECT_EQ(ClientsRegles::lireSolde(QStringLiteral("  ")), std::optional<double>(0));
    EXPECT_EQ(ClientsRegles::lireSolde(QStringLiteral("15 000")), std::optional<double>(15000));
    // The space groups thousands and the comma marks the decimals: "1 500,5" gives 1500.5.
    EXPECT_EQ(ClientsRegles::lireSolde(QStringLiteral("1 500,5")), std::optional<double>(1500.5));
    EXPECT_EQ(ClientsRegles::lireSolde(QStringLiteral("abc")), std::nullopt);
    // Digits before a letter are not salvaged: "12a" gives no value, not 12.
    EXPECT_EQ(ClientsRegles::lireSolde(QStringLiteral("12a")), std::nullopt);
}
