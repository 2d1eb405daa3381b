/*
 * Checks the client statement without a screen or a database. Lists of movements built in memory
 * go through the totals rule, then into the PDF builder, and the file is read back as text, page
 * sizes and page count. The first tests cover the pure rules: signed sums, type labels and file
 * names. The others build whole statements in A5 and A4, and one follows centimes from the lines
 * to the printed totals. The lines, their totals and the printed text must agree, so the expected
 * amounts are worked out by hand.
 */
#include "core/pdf/polices_pdf.h"
#include "core/utils/nom_fichier.h"
#include "documents/mouvements_client_pdf.h"
#include "screens/shared/impression_liste.h"
#include "screens/vente/historique_mouvements_regles.h"
#include "support/pdf_outils.h"

#include <gtest/gtest.h>

namespace {

// Each line gets the same date and time, so tests tell lines apart by type, amounts and
// description. Without a description it reads "Versement" whatever the type, so sales pass their
// own.
MouvementClient mouvement(const char* type, double debit, double creance, const QString& description = QString())
{
    return {QDateTime(QDate(2026, 3, 2), QTime(9, 30)), QString::fromLatin1(type),
            description.isEmpty() ? QStringLiteral("Versement") : description, debit, creance};
}

TEST(MouvementsClientRegles, TotauxDesLignesMontrees)
{
    struct Cas {
        const char* nom;
        QList<MouvementClient> lignes;
        double debit;
        double creance;
    };
    // Debit adds up the sales, créance adds signed amounts: in the second case 5 000 - 2 000
    // leaves 3 000, in the third 3 000 - 7 000 - 1 500 leaves -5 500. Nothing is clamped at 0.
    const Cas cas[] = {
        {"aucune ligne", {}, 0, 0},
        {"vente impayée et versement partiel",
         {mouvement("vente", 5000, 5000, QStringLiteral("Facture 1  |  Credit")), mouvement("versement", 0, -2000)},
         5000, 3000},
        // Paid more than owed over the period: the remainder goes below 0.
        {"versement au-delà de la dette",
         {mouvement("vente", 5000, 3000, QStringLiteral("Facture 2  |  Especes")), mouvement("versement", 0, -7000),
          mouvement("retour", 0, -1500)},
         5000, -5500},
        {"remboursement d'un avoir", {mouvement("versement", 0, 1000)}, 0, 1000},
        {"vente payée", {mouvement("vente", 1234.5, 0, QStringLiteral("Facture 3  |  Mobile"))}, 1234.5, 0},
    };
    for (const Cas& c : cas) {
        const HistoriqueMouvementsRegles::Totaux t = HistoriqueMouvementsRegles::totaux(c.lignes);
        EXPECT_DOUBLE_EQ(t.debit, c.debit) << c.nom;
        EXPECT_DOUBLE_EQ(t.creance, c.creance) << c.nom;
    }
    // An unknown type falls back to "Retour" on the badge, while the statement's label gives it
    // back unchanged.
    EXPECT_EQ(HistoriqueMouvementsRegles::libelleBadge(QStringLiteral("vente")), "Vente");
    EXPECT_EQ(HistoriqueMouvementsRegles::libelleBadge(QStringLiteral("autre")), "Retour");
    EXPECT_EQ(libelleTypeReleve(QStringLiteral("autre")), "autre");
}

// Letters (accented too), digits, "-" and "_" stay; everything else, space included, is "_":
// no name climbs out of its folder.
TEST(MouvementsClientRegles, NomsDeFichierSurs)
{
    // One character in gives one character out: the six of "../../" become six underscores.
    // Nothing is trimmed or merged, and an empty name stays empty.
    const std::pair<QString, QString> cas[] = {
        {QStringLiteral("Awa Diallo"), QStringLiteral("Awa_Diallo")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("______etc_passwd")},
        {QStringLiteral("A/B\\C:D*E?"), QStringLiteral("A_B_C_D_E_")},
        {QStringLiteral("Kouamé-N'Guessan_2"), QStringLiteral("Kouamé-N_Guessan_2")},
        {QStringLiteral(".."), QStringLiteral("__")},
        {QString(), QString()},
    };
    for (const auto& [nom, attendu] : cas) EXPECT_EQ(nomFichierSur(nom), attendu) << nom.toStdString();
    // The statement's job name: the Part's example of March 2025.
    EXPECT_EQ(nomListe(HistoriqueMouvementsRegles::prefixeReleve(QStringLiteral("Awa Diallo/..")), QDate(2025, 3, 1),
                       QDate(2025, 3, 31)),
              "Mouvements_Awa_Diallo____01-03-2025_31-03-2025");
}

MiseEnPage::Polices polices() { return {loadPdfFont(), loadPdfFont(QStringLiteral("arial"), true)}; }

// Lines come in threes: a sale owing 1 500, a fully paid sale, a repayment of 2 000. A multiple of
// three therefore gives equal numbers of each. The client's balance of 12 500 is a fixed figure,
// unrelated to the lines.
ReleveMouvements releve(int lignes, const QString& telephone)
{
    ReleveMouvements r;
    r.client = {7, QStringLiteral("Awa <b>Diallo</b>"), telephone, 12500};
    r.du = QDate(2026, 3, 1);
    r.au = QDate(2026, 3, 31);
    for (int i = 0; i < lignes; ++i) {
        if (i % 3 == 2) r.mouvements.append(mouvement("versement", 0, -2000));
        else r.mouvements.append(mouvement("vente", 5000, i % 3 ? 0 : 1500, QStringLiteral("Facture %1  |  Credit").arg(i + 1)));
    }
    // The totals come from the lines themselves, so a record of any length stays consistent.
    const HistoriqueMouvementsRegles::Totaux t = HistoriqueMouvementsRegles::totaux(r.mouvements);
    r.totalDebit = t.debit;
    r.totalCreance = t.creance;
    return r;
}

// A5 without a phone: the period, the client as typed, no "Tél.", one heading row over the
// pages, the count and totals after the last line, no page number.
TEST(MouvementsClientPdf, A5SansTelephoneUneSeuleEntete)
{
    ConfigCave config;
    config.nom = QStringLiteral("Cave Essai");
    config.ville = QStringLiteral("Abidjan"); // no address: no address line
    config.mobile1 = QStringLiteral("07 00 00 00");
    const ReleveMouvements r = releve(90, QString());
    // The first argument of formatListe and the flag before the record are both false for A5; the
    // A4 tests pass true for both.
    const QByteArray pdf = construireMouvementsClientPdf(config, polices(), formatListe(false, false, 22), false, r);
    const QString chemin = pdf_outils::sauver(pdf, QStringLiteral("mouvements_client_a5"));
    const pdf_outils::Infos infos = pdf_outils::infos(chemin);
    // Sizes are in points, 72 to the inch: 148 mm is 148 / 25.4 × 72 = 419.53 and 210 mm is
    // 595.28.
    EXPECT_NEAR(infos.largeur, 419.53, 0.5);
    EXPECT_NEAR(infos.hauteur, 595.28, 0.5);
    // With a single page, finding the heading only once would prove nothing.
    EXPECT_GE(infos.pages, 2);
    const QString texte = pdf_outils::texte(chemin);
    EXPECT_EQ(texte.count(QStringLiteral("Description")), 1);
    EXPECT_EQ(texte.count(QStringLiteral("HISTORIQUE DES MOUVEMENTS")), 1);
    EXPECT_FALSE(texte.contains(QStringLiteral("Tél.")));
    EXPECT_FALSE(texte.contains(QStringLiteral("Abidjan")));
    EXPECT_FALSE(texte.contains(QStringLiteral("Page ")));
    EXPECT_TRUE(texte.contains(QStringLiteral("07 00 00 00"))) << texte.toStdString();
    EXPECT_TRUE(texte.contains(QStringLiteral("Du 01/03/2026 au 31/03/2026")));
    // The tags must come out as typed: a name read as rich text would lose them.
    EXPECT_TRUE(texte.contains(QStringLiteral("Awa <b>Diallo</b>")));
    EXPECT_TRUE(texte.contains(QStringLiteral("Ardoise : 12 500 FCFA")));
    EXPECT_TRUE(texte.contains(QStringLiteral("90 mouvement(s)")));
    // Two lines in three are sales: 60 × 5 000.
    EXPECT_TRUE(texte.contains(QStringLiteral("Total Débit : 300 000 FCFA")));
    // 30 sales owing 1 500 less 30 repayments of 2 000.
    EXPECT_TRUE(texte.contains(QStringLiteral("Total Créance : -15 000 FCFA"))) << texte.toStdString();
    // The totals follow the last line, on the last page.
    const QString derniere = QString::number(infos.pages);
    // The options -f and -l limit pdftotext to the last page, and "-" sends the text to standard
    // output.
    EXPECT_TRUE(pdf_outils::lancer(QStringLiteral("pdftotext"), {QStringLiteral("-f"), derniere, QStringLiteral("-l"),
                                                                 derniere, chemin, QStringLiteral("-")})
                    .contains(QStringLiteral("Total Créance")));
    EXPECT_TRUE(pdf_outils::policesIncorporees(chemin));
    EXPECT_FALSE(pdf_outils::rendre(chemin).isNull());
}

// A4 with a phone: "Tél." on the client line, a repayment's empty debit and negative créance,
// a fully paid sale's empty créance.
TEST(MouvementsClientPdf, A4AvecTelephone)
{
    ConfigCave config;
    config.nom = QStringLiteral("Cave Essai");
    // Three lines are one full cycle: a sale owing money, a paid sale, a repayment.
    const ReleveMouvements r = releve(3, QStringLiteral("07 11 22 33"));
    const QByteArray pdf = construireMouvementsClientPdf(config, polices(), formatListe(true, false, 22), true, r);
    const QString chemin = pdf_outils::sauver(pdf, QStringLiteral("mouvements_client_a4"));
    const pdf_outils::Infos infos = pdf_outils::infos(chemin);
    EXPECT_NEAR(infos.largeur, 595.28, 0.5);
    EXPECT_EQ(infos.pages, 1);
    const QString texte = pdf_outils::texte(chemin);
    EXPECT_TRUE(texte.contains(QStringLiteral("Tél. : 07 11 22 33")));
    EXPECT_TRUE(texte.contains(QStringLiteral("02/03/2026 09:30 Vente Facture 1 | Credit 5 000 1 500"))) << texte.toStdString();
    // The line break right after the debit shows that no créance is printed, not even a 0.
    EXPECT_TRUE(texte.contains(QStringLiteral("02/03/2026 09:30 Vente Facture 2 | Credit 5 000\n")));
    // The first "Versement" is the type and the second the description; the amount follows
    // directly because the debit is empty.
    EXPECT_TRUE(texte.contains(QStringLiteral("02/03/2026 09:30 Versement Versement -2 000")));
    EXPECT_FALSE(pdf_outils::rendre(chemin).isNull());
}

} // namespace

namespace {

// Lines with centimes print them, and the totals are the sums of the lines as printed: three
// sales owing 1 000.50 each are "1 000,50" and "3 001,50 FCFA", where whole francs printed
// "1 001" three times under a total of "3 002".
TEST(MouvementsClientPdf, LesLignesSAdditionnentAuTotalImprime)
{
    ReleveMouvements r;
    r.client = {7, QStringLiteral("Awa"), QString(), 3001.5};
    r.du = QDate(2026, 3, 1);
    r.au = QDate(2026, 3, 31);
    for (int i = 0; i < 3; ++i)
        r.mouvements.append(mouvement("vente", 1000.5, 1000.5, QStringLiteral("Facture %1  |  Credit").arg(i + 1)));
    // Neither 0.1 nor 0.2 has an exact binary form, so plain subtraction from 3 001.5 can leave a
    // stray last digit.
    r.mouvements.append(mouvement("versement", 0, -0.1));
    r.mouvements.append(mouvement("versement", 0, -0.2));
    const HistoriqueMouvementsRegles::Totaux t = HistoriqueMouvementsRegles::totaux(r.mouvements);
    // EXPECT_EQ compares exactly here; EXPECT_DOUBLE_EQ accepts a gap of up to four units in the
    // last place and would let such a digit through.
    EXPECT_EQ(t.debit, 3001.5);
    EXPECT_EQ(t.creance, 3001.2); // the centimes added exactly: never 3001.2000000000003
    r.totalDebit = t.debit;
    r.totalCreance = t.creance;
    const QString chemin = pdf_outils::sauver(
        construireMouvementsClientPdf(ConfigCave(), polices(), formatListe(true, false, 22), true, r),
        QStringLiteral("mouvements_client_centimes"));
    const QString texte = pdf_outils::texte(chemin);
    // Each sale is wholly unpaid, so its row shows the same amount as debit and as créance.
    EXPECT_EQ(texte.count(QStringLiteral("Credit 1 000,50 1 000,50")), 3) << texte.toStdString();
    for (const char* attendu : {"Versement -0,10", "Versement -0,20", "Ardoise : 3 001,50 FCFA",
                                "Total Débit : 3 001,50 FCFA", "Total Créance : 3 001,20 FCFA"})
        EXPECT_TRUE(texte.contains(QString::fromUtf8(attendu))) << attendu << "\n" << texte.toStdString();
    EXPECT_FALSE(texte.contains(QStringLiteral("1 001 ")));
}

} // namespace
