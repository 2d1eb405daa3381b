#include "core/utils/horloge.h"
#include "screens/vente/avoir_regles.h"

#include <gtest/gtest.h>

using namespace AvoirRegles;

namespace {

Avoir avoir(int id, const QString& client, std::optional<QDate> expiration = {}, const QString& numero = {})
{
    Avoir a;
    a.id = id;
    a.client_nom = client;
    a.montant = 5000;
    a.date_expiration = expiration;
    if (!numero.isEmpty()) a.numero_ticket = numero;
    return a;
}

QList<int> ids(const QList<Avoir>& avoirs)
{
    QList<int> r;
    for (const Avoir& a : avoirs) r << a.id;
    return r;
}

class ReglesAvoirs : public ::testing::Test {
protected:
    void TearDown() override { Horloge::reinitialiser(); }
};

// A credit note stays valid through its whole expiry day and is expired from the next second;
// one without expiry is never expired. The expiry filter keeps the list's order.
TEST_F(ReglesAvoirs, ExpirationAuDernierInstantDuJour)
{
    const QDate jour(2026, 3, 15);
    const QList<Avoir> liste{avoir(1, QStringLiteral("Sans date")), avoir(2, QStringLiteral("Aujourd'hui"), jour),
                             avoir(3, QStringLiteral("Hier"), jour.addDays(-1))};
    Horloge::fixer(QDateTime(jour, QTime(23, 59, 59)));
    EXPECT_EQ(ids(filtrer(liste, {}, expirationValides)), (QList<int>{1, 2}));
    EXPECT_EQ(ids(filtrer(liste, {}, expirationExpires)), (QList<int>{3}));
    EXPECT_EQ(ids(filtrer(liste, {}, expirationTous)), (QList<int>{1, 2, 3}));
    Horloge::fixer(QDateTime(jour.addDays(1), QTime(0, 0, 0)));
    EXPECT_EQ(ids(filtrer(liste, {}, expirationValides)), (QList<int>{1}));
    EXPECT_EQ(ids(filtrer(liste, {}, expirationExpires)), (QList<int>{2, 3}));
}

// The search: client name or ticket number (stored or made from the id), any case, trimmed.
TEST_F(ReglesAvoirs, RechercheParClientOuNumero)
{
    const QList<Avoir> liste{avoir(42, QStringLiteral("Awa Diallo")), avoir(7, QStringLiteral("Moussa"), {}, QStringLiteral("TK-2024-9")),
                             avoir(4200, QStringLiteral("Fatou"))};
    struct Cas {
        const char* recherche;
        QList<int> attendus;
    };
    for (const Cas& c : {Cas{"av-000042", {42}}, Cas{"  DIALLO ", {42}}, Cas{"tk-2024", {7}}, Cas{"av-000007", {}},
                         Cas{"0042", {42, 4200}}, Cas{"   ", {42, 7, 4200}}}) {
        SCOPED_TRACE(c.recherche);
        EXPECT_EQ(ids(filtrer(liste, QString::fromUtf8(c.recherche), expirationTous)), c.attendus);
    }
}

// What the tool bar and an empty list say in each view; a search of spaces still counts.
TEST_F(ReglesAvoirs, TextesDesVues)
{
    EXPECT_EQ(vue(true, true), Vue::declasses);
    EXPECT_EQ(vue(true, false), Vue::soldes);
    EXPECT_EQ(texteCompte(3, Vue::nonSoldes), "3 avoir(s) non soldé(s)");
    EXPECT_EQ(texteCompte(0, Vue::soldes), "0 avoir(s) soldé(s)");
    EXPECT_EQ(texteCompte(1, Vue::declasses), "1 avoir(s) déclassé(s)");
    EXPECT_EQ(texteVide({}, Vue::nonSoldes), "Aucun avoir en attente");
    EXPECT_EQ(texteVide({}, Vue::soldes), "Aucun avoir soldé");
    EXPECT_EQ(texteVide({}, Vue::declasses), "Aucun avoir déclassé");
    EXPECT_EQ(texteVide(QStringLiteral("  "), Vue::declasses), "Aucun avoir ne correspond à la recherche");
}

TEST_F(ReglesAvoirs, Administrateurs)
{
    for (const char* role : {"admin", "ADMIN", "Administrateur", "super_admin"})
        EXPECT_TRUE(estAdministrateur(QString::fromLatin1(role))) << role;
    for (const char* role : {"gerant", "caissier", "", " admin", "superadmin"})
        EXPECT_FALSE(estAdministrateur(QString::fromLatin1(role))) << role;
    EXPECT_FALSE(estAdministrateur(std::nullopt));
}

// The amount fields of the two dialogs: comma or point, above 0, and for a pay-out at most
// the rest plus 0.01.
TEST_F(ReglesAvoirs, MontantsDesDialogues)
{
    struct Cas {
        const char* texte;
        std::optional<double> creation;
        std::optional<double> paiement; // rest 2000
    };
    for (const Cas& c : {Cas{"2000", 2000, 2000}, Cas{"2000,01", 2000.01, 2000.01}, Cas{"2000.02", 2000.02, {}},
                         Cas{"1 500,5", 1500.5, 1500.5}, Cas{"abc", {}, {}}, Cas{"0", {}, {}}, Cas{"-1", {}, {}},
                         Cas{"", {}, {}}, Cas{"5000", 5000, {}}}) {
        SCOPED_TRACE(c.texte);
        EXPECT_EQ(montantCreation(QString::fromUtf8(c.texte)), c.creation);
        EXPECT_EQ(montantPaiement(QString::fromUtf8(c.texte), 2000), c.paiement);
    }
    EXPECT_EQ(erreurPaiement("2000,02", 2000), QStringLiteral("Le montant dépasse le restant de l'avoir"));
    for (const char* rien : {"2000,01", "abc", "0", "-1", ""}) EXPECT_TRUE(erreurPaiement(rien, 2000).isEmpty()) << rien;

    // The starting text never exceeds the rest and reads back as it, to the centime.
    struct Depart {
        double reste;
        const char* texte;
    };
    for (const Depart& c : {Depart{3000.60 - 500, "2500,60"}, Depart{1999.6, "1999,60"}, Depart{1250000, "1250000"},
                            Depart{0.05, "0,05"}, Depart{2000.009, "2000"}, Depart{-3, "0"}}) {
        SCOPED_TRACE(c.texte);
        const QString texte = montantInitialPaiement(c.reste);
        EXPECT_EQ(texte, QString::fromUtf8(c.texte));
        if (c.reste <= 0) continue;
        const std::optional<double> lu = montantPaiement(texte, c.reste);
        ASSERT_TRUE(lu);
        EXPECT_LE(*lu, c.reste + 1e-9);
        EXPECT_NEAR(*lu, c.reste, 0.01);
    }
}

} // namespace
