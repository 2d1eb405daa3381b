/*
 * Checks how database rows, given as pairs of column name and text, become Client, FolioResume,
 * VersementClient and Avoir records through fromJson, and what the records then work out: full
 * name, initials, amount left to pay, ticket number, expiry. A row is built with LigneSql::depuis,
 * where std::nullopt stands for SQL NULL, which is not the same as an empty text. Expiry and the
 * fallback for unreadable dates depend on the shared clock Horloge, so the tests that fix it run
 * on the ClientAvoirHorloge fixture, which resets it.
 */
#include "core/utils/erreur.h"
#include "core/utils/horloge.h"
#include "models/avoir.h"
#include "models/client.h"
#include "models/folio_resume.h"
#include "models/versement_client.h"
#include "support/base_test.h"

#include <gtest/gtest.h>

namespace {

using Paires = QList<QPair<QString, ValeurTexte>>;

// Decodes the literal as UTF-8, so accented names compare correctly. An empty literal gives an
// empty text, not a NULL column, and several cases below rely on that difference.
QString s(const char* t)
{
    return QString::fromUtf8(t);
}

// A time set with Horloge::fixer outlives the test that set it. The reset sits in TearDown because
// GoogleTest runs it even when an assertion has ended the test early.
class ClientAvoirHorloge : public ::testing::Test {
protected:
    void TearDown() override { Horloge::reinitialiser(); }
};

TEST(Client, LitUneLigneDeClients)
{
    // The empty first name must not leave a space in front of the full name. The NULL address and
    // type show two different fallbacks: an empty text for one, "standard" for the other.
    const Client c = Client::fromJson(LigneSql::depuis({
        {s("id"), s("14")}, {s("nom"), s("  Awa Ndiaye ")}, {s("prenom"), s("")}, {s("telephone"), s("77 123 45 67")},
        {s("adresse"), std::nullopt}, {s("type_client"), std::nullopt}, {s("solde"), s("-2500.00")},
        {s("actif"), s("1")},
    }));
    EXPECT_EQ(c.id, 14);
    EXPECT_EQ(c.nom, s("  Awa Ndiaye ")); // kept as stored
    EXPECT_EQ(c.nomComplet(), s("Awa Ndiaye"));
    EXPECT_EQ(c.telephone, s("77 123 45 67"));
    EXPECT_EQ(c.adresse, QString());
    EXPECT_EQ(c.type_client, s("standard"));
    EXPECT_EQ(c.solde, -2500.0);
    EXPECT_TRUE(c.actif);
}

// A NULL or absent actif column means active, but once a text is there only "1" does: "true" and
// the empty text both give inactive. A missing or unreadable balance reads as 0.
TEST(Client, ActifSoldeEtIdentifiant)
{
    struct Cas {
        Paires colonnes;
        bool actif;
    };
    const Cas cas[] = {
        {{{s("actif"), s("1")}}, true},   {{{s("actif"), s("0")}}, false},  {{{s("actif"), s("true")}}, false},
        {{{s("actif"), s("")}}, false},   {{{s("actif"), std::nullopt}}, true}, {{}, true},
    };
    for (const Cas& c : cas) {
        Paires colonnes = c.colonnes;
        // fromJson throws without a readable id, so each case gets one; otherwise the flag would
        // never be reached.
        colonnes.prepend({s("id"), s("1")});
        EXPECT_EQ(Client::fromJson(LigneSql::depuis(colonnes)).actif, c.actif);
    }
    EXPECT_EQ(Client::fromJson(LigneSql::depuis({{s("id"), s("1")}, {s("solde"), s("beaucoup")}})).solde, 0.0);
    EXPECT_EQ(Client::fromJson(LigneSql::depuis({{s("id"), s("1")}})).solde, 0.0);
}

TEST(Client, NomCompletEtInitiales)
{
    struct Cas {
        const char* prenom;
        const char* nom;
        const char* complet;
        const char* initiales;
    };
    // With two words or more, the initials are the first letters of the first two: "Jean Paul
    // Dupont" gives JP and the third word is ignored. A single word gives its first two letters,
    // or one if that is all it has. Outer blanks are trimmed but inner ones stay in the full name,
    // and a first name made of blanks counts as empty.
    const Cas cas[] = {
        {"", "", "", ""},
        {"", "   ", "", ""},
        {"", "a", "a", "A"},
        {"", "moussa", "moussa", "MO"},
        {"", "Jean Paul Dupont", "Jean Paul Dupont", "JP"},
        {"", "  élodie \t  martin ", "élodie \t  martin", "ÉM"},
        {"Fatou", "Sow", "Fatou Sow", "FS"},
        {"Fatou", "", "Fatou", "FA"},
        {" ", "Diop", "Diop", "DI"},
    };
    for (const Cas& c : cas) {
        Client client;
        client.prenom = s(c.prenom);
        client.nom = s(c.nom);
        SCOPED_TRACE(std::string(c.prenom) + "|" + c.nom);
        EXPECT_EQ(client.nomComplet(), s(c.complet));
        EXPECT_EQ(client.initiales(), s(c.initiales));
    }
}

TEST(Client, LibelleDuType)
{
    // The match is exact and case-sensitive. A code without a label, such as "normal", comes back
    // unchanged, so an unknown type stays visible.
    const std::pair<const char*, const char*> cas[] = {
        {"ordinaire", "Ordinaire"}, {"standard", "Standard"}, {"grossiste", "Grossiste"},
        {"normal", "normal"},       {"Grossiste", "Grossiste"}, {"", ""},
    };
    for (const auto& [type, libelle] : cas) {
        Client c;
        c.type_client = s(type);
        EXPECT_EQ(c.labelType(), s(libelle)) << type;
    }
}

// The names the sale screens give a walk-in customer name nobody, whatever their case; a
// name that only contains one of them is a real name.
TEST(Client, NomDePassageAnonyme)
{
    // Blanks around the name are ignored, blanks inside it are not: with two spaces after "Client"
    // the text no longer matches and counts as a real name.
    const std::pair<const char*, bool> cas[] = {
        {"", true},
        {"  \t ", true},
        {"Ordinaire", true},
        {"ORDINAIRE", true},
        {"  ordinaire  ", true},
        {"Client de passage", true},
        {"CLIENT DE PASSAGE", true},
        {" client de Passage\t", true},
        {"Awa", false},
        {"Ordinaire Awa", false},
        {"Ordinaires", false},
        {"Client de passage 2", false},
        {"Client  de passage", false},
    };
    for (const auto& [nom, anonyme] : cas) EXPECT_EQ(Client::nomPassageAnonyme(s(nom)), anonyme) << nom;
}

TEST(RecordsClientAvoir, IdentifiantManquantOuNonEntier)
{
    const ValeurTexte invalides[] = {std::nullopt, s("abc"), s("12.5"), s("")};
    for (const ValeurTexte& id : invalides) {
        // client_id and montant are valid here, so the id alone can cause the refusal, also for
        // VersementClient, which needs both identifiers.
        const LigneSql ligne = LigneSql::depuis({{s("id"), id}, {s("client_id"), s("3")}, {s("montant"), s("100")}});
        SCOPED_TRACE(id.value_or(s("<NULL>")).toStdString());
        EXPECT_THROW(Client::fromJson(ligne), Erreur);
        EXPECT_THROW(FolioResume::fromJson(ligne), Erreur);
        EXPECT_THROW(VersementClient::fromJson(ligne), Erreur);
        EXPECT_THROW(Avoir::fromJson(ligne), Erreur);
    }
    EXPECT_THROW(Avoir::fromJson(LigneSql()), Erreur);
    // A payment also needs its client.
    EXPECT_THROW(VersementClient::fromJson(LigneSql::depuis({{s("id"), s("1")}})), Erreur);
    EXPECT_THROW(VersementClient::fromJson(LigneSql::depuis({{s("id"), s("1")}, {s("client_id"), std::nullopt}})), Erreur);
    // EXPECT_THROW checks only the type of the exception. The try block is there to compare the
    // message, which names the record, the column and the text found; ADD_FAILURE covers the case
    // where nothing is thrown.
    try {
        Avoir::fromJson(LigneSql::depuis({{s("id"), s("douze")}}));
        ADD_FAILURE() << "identifiant « douze » accepté";
    } catch (const Erreur& e) {
        EXPECT_EQ(e.message(), s("Impossible de lire l'avoir : la colonne « id » ne contient pas un nombre entier (« douze »)."));
    }
}

TEST_F(ClientAvoirHorloge, FolioResumeEtVersement)
{
    const QDateTime lecture(QDate(2026, 3, 10), QTime(10, 0));
    // The clock must be fixed before the rows are read: a missing or invalid created_at takes the
    // current time during fromJson.
    Horloge::fixer(lecture);

    const FolioResume f = FolioResume::fromJson(LigneSql::depuis({{s("id"), s("1024")}, {s("montant_total"), s("10000.00")},
                                                                  {s("montant_paye"), s("4000.00")},
                                                                  {s("created_at"), s("2026-03-05 09:07:03")}}));
    EXPECT_EQ(f.id, 1024);
    EXPECT_EQ(f.resteAPayer(), 6000.0);
    EXPECT_EQ(f.created_at, QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3)));

    // The amount left never goes below zero: 5000 - 8000 would be -3000 and gives 0. A paid amount
    // of "n/a" reads as 0, so the whole 5000 stays due.
    const std::tuple<const char*, const char*, double> restes[] = {
        {"5000", "8000", 0.0}, {"5000", "5000", 0.0}, {"5000", "n/a", 5000.0}, {"0.5", "0", 0.5}};
    for (const auto& [total, paye, reste] : restes)
        EXPECT_EQ(FolioResume::fromJson(LigneSql::depuis({{s("id"), s("1")}, {s("montant_total"), s(total)},
                                                          {s("montant_paye"), s(paye)}}))
                      .resteAPayer(),
                  reste);
    EXPECT_EQ(FolioResume::fromJson(LigneSql::depuis({{s("id"), s("1")}, {s("created_at"), std::nullopt}})).created_at,
              lecture);

    // A negative payment keeps its sign. 30 February has the right format but is no real day, so
    // created_at falls back to the fixed time, just as NULL does.
    const VersementClient v = VersementClient::fromJson(LigneSql::depuis({
        {s("id"), s("8")}, {s("client_id"), s("14")}, {s("montant"), s("-2000.00")}, {s("mode_paiement"), std::nullopt},
        {s("notes"), std::nullopt}, {s("created_at"), s("2026-02-30 10:00:00")},
    }));
    EXPECT_EQ(v.montant, -2000.0);
    EXPECT_EQ(v.mode_paiement, s("especes"));
    EXPECT_EQ(v.notes, QString());
    EXPECT_EQ(v.created_at, lecture);
}

TEST_F(ClientAvoirHorloge, AvoirLu)
{
    Horloge::fixer(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
    const Avoir a = Avoir::fromJson(LigneSql::depuis({
        {s("id"), s("42")}, {s("client_nom"), s("Awa")}, {s("montant"), s("15000.00")}, {s("montant_regle"), s("5000")},
        {s("motif"), std::nullopt}, {s("notes"), s("non gardé")}, {s("created_at"), s("2026-03-01 08:00:00")},
        {s("agent_nom"), s("Mbarga")}, {s("numero_ticket"), std::nullopt}, {s("date_expiration"), s("2026-03-31")},
        {s("declasse_at"), std::nullopt}, {s("declasse_agent_nom"), std::nullopt}, {s("declasse_motif"), std::nullopt},
    }));
    EXPECT_EQ(a.id, 42);
    EXPECT_EQ(a.client_nom, s("Awa"));
    EXPECT_EQ(a.montant, 15000.0);
    EXPECT_EQ(a.montant_regle, 5000.0);
    EXPECT_EQ(a.motif, QString());
    EXPECT_EQ(a.created_at, QDateTime(QDate(2026, 3, 1), QTime(8, 0)));
    EXPECT_EQ(a.agent_nom, s("Mbarga"));
    EXPECT_EQ(a.numero_ticket, std::nullopt);
    // The stored field stays empty; numeroTicket() builds the number from the id when asked.
    EXPECT_EQ(a.numeroTicket(), s("AV-000042"));
    EXPECT_EQ(a.date_expiration, QDate(2026, 3, 31));
    EXPECT_EQ(a.declasse_at, std::nullopt);
    EXPECT_FALSE(a.estSolde());
    EXPECT_FALSE(a.estExpire());

    // An unreadable amount gives 0. Month 13 gives no expiry date at all, and a credit note
    // without one does not expire, even with declasse_at set.
    const Avoir b = Avoir::fromJson(LigneSql::depuis({
        {s("id"), s("7")}, {s("montant"), s("mille")}, {s("numero_ticket"), s("TK-2019-88")},
        {s("date_expiration"), s("2026-13-01")}, {s("declasse_at"), s("2026-03-09 17:30:00")},
        {s("declasse_agent_nom"), s("Admin")}, {s("declasse_motif"), s("Expiré")},
    }));
    EXPECT_EQ(b.montant, 0.0);
    EXPECT_EQ(b.numeroTicket(), s("TK-2019-88"));
    EXPECT_EQ(b.date_expiration, std::nullopt);
    EXPECT_FALSE(b.estExpire());
    EXPECT_EQ(b.declasse_at, QDateTime(QDate(2026, 3, 9), QTime(17, 30)));
    EXPECT_EQ(b.declasse_agent_nom, s("Admin"));
    EXPECT_EQ(b.declasse_motif, s("Expiré"));
}

TEST(Avoir, NumeroDeTicket)
{
    // An empty stored number counts as none. The id is padded to six digits but not cut, so
    // 1234567 keeps its seven.
    const std::tuple<int, ValeurTexte, const char*> cas[] = {
        {42, std::nullopt, "AV-000042"},  {42, s(""), "AV-000042"},        {42, s("K-17"), "K-17"},
        {123456, std::nullopt, "AV-123456"}, {1234567, std::nullopt, "AV-1234567"}, {0, std::nullopt, "AV-000000"},
    };
    for (const auto& [id, stocke, attendu] : cas) {
        Avoir a;
        a.id = id;
        a.numero_ticket = stocke;
        EXPECT_EQ(a.numeroTicket(), s(attendu));
    }
}

TEST_F(ClientAvoirHorloge, AvoirValableJusquA23h59m59sDuJourDExpiration)
{
    Avoir a;
    a.date_expiration = QDate(2026, 3, 5);
    // The last valid instant is 23:59:59.000 on the expiry day; one millisecond later the credit
    // note has expired.
    const std::pair<QDateTime, bool> cas[] = {
        {QDateTime(QDate(2026, 3, 4), QTime(23, 0)), false},
        {QDateTime(QDate(2026, 3, 5), QTime(0, 0)), false},
        {QDateTime(QDate(2026, 3, 5), QTime(23, 59, 59)), false},
        {QDateTime(QDate(2026, 3, 5), QTime(23, 59, 59, 1)), true},
        {QDateTime(QDate(2026, 3, 6), QTime(0, 0)), true},
        {QDateTime(QDate(2027, 1, 1), QTime(12, 0)), true},
    };
    for (const auto& [maintenant, expire] : cas) {
        // estExpire() reads the clock at each call, so the same object changes its answer as the
        // time moves.
        Horloge::fixer(maintenant);
        EXPECT_EQ(a.estExpire(), expire) << maintenant.toString(Qt::ISODateWithMs).toStdString();
    }
    a.date_expiration.reset();
    EXPECT_FALSE(a.estExpire());
}

TEST(Avoir, SoldeSansTolerance)
{
    // Settled means paid at least the full amount: 1200 for 1000 passes, 999.9995 does not, and 0
    // for 0 does.
    const std::tuple<double, double, bool> cas[] = {
        {1000, 0, false}, {1000, 1000, true}, {1000, 1200, true}, {1000, 999.9995, false}, {0, 0, true}};
    for (const auto& [montant, regle, solde] : cas) {
        Avoir a;
        a.montant = montant;
        a.montant_regle = regle;
        EXPECT_EQ(a.estSolde(), solde) << montant << " / " << regle;
    }
}

} // namespace
