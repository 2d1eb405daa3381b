/*
 * Builds the client list and the credit statement as PDF bytes from small fixtures, saves them,
 * then checks page count, page size and text read back from the saved file. The helpers supply
 * clients, a shop configuration and fonts, and both documents take the same clients, so their
 * totals can be compared by hand. Page format enters twice, through the configuration and through
 * a boolean passed to the builders, and the two must agree. The first test covers short documents
 * on both formats, the second an empty statement and a list longer than a page.
 */
#include "documents/clients_liste_pdf.h"

#include "core/pdf/polices_pdf.h"
#include "screens/shared/impression_liste.h"
#include "support/pdf_outils.h"

#include <gtest/gtest.h>

namespace {

// The sign of the balance decides how the statement treats a client: positive is owed to the shop,
// negative is a credit in the client's favour, zero is settled. Clients built here share id 1, so
// the tests tell them apart by name alone.
Client client(const QString& nom, double solde, const QString& type = QStringLiteral("standard"),
              const QString& telephone = QString(), const QString& adresse = QString())
{
    Client c;
    c.id = 1;
    c.nom = nom;
    c.solde = solde;
    c.type_client = type;
    c.telephone = telephone;
    c.adresse = adresse;
    return c;
}

// Starts from the empty configuration, so the text expected in the header comes from the few
// fields set here.
ConfigCave boutique(const QString& format)
{
    ConfigCave config = ConfigCave::vide();
    config.nom = QStringLiteral("Cave du Plateau");
    config.ville = QStringLiteral("Abidjan"); // a town without address: no address line
    config.telephone = QStringLiteral("+225 07 00 00 00");
    config.formatFacture = format;
    return config;
}

MiseEnPage::Polices polices() { return {loadPdfFont(), loadPdfFont(QStringLiteral("arial"), true)}; }

// One client for each sign of balance. The list adds them up, 5000 - 2000 + 0 = 3000, while the
// statement keeps 5000 and 2000 apart and drops the third. The phones differ on purpose: one is
// stored without spaces, one already grouped, and the last client has none.
QList<Client> clientsEssai()
{
    return {client(QStringLiteral("Kaba Moussa"), 5000, QStringLiteral("grossiste"), QStringLiteral("0701020304"),
                   QStringLiteral("Cocody")),
            client(QStringLiteral("Traoré Awa"), -2000, QStringLiteral("standard"), QStringLiteral("07 11 22 33")),
            client(QStringLiteral("Zongo Ali"), 0, QStringLiteral("ordinaire"))};
}

// Also renders the first page after saving, then returns the path, because the size and text
// checks work on the file and not on the bytes.
QString sauver(const QByteArray& pdf, const QString& nom)
{
    const QString chemin = pdf_outils::sauver(pdf, nom);
    pdf_outils::rendre(chemin, 1, 100);
    return chemin;
}

} // namespace

// Both documents on the page of the shop's format: the rows in the given order, the list's
// totals row and count, the statement without the settled clients, its two totals.
TEST(ListesClientsPdf, ListeEtEtatEnA4EtA5)
{
    for (const char* format : {"A4", "A5"}) {
        SCOPED_TRACE(format);
        // The flag is derived from the same configuration the builders receive, so the format, the
        // layout and the expected values below move together.
        const bool a4 = formatListeA4(boutique(QString::fromLatin1(format)));
        const QDate jour(2026, 3, 15);

        const QString liste = sauver(construireListeClientsPdf(boutique(QString::fromLatin1(format)), polices(),
                                                               formatListe(a4, false, 20), a4, jour, clientsEssai()),
                                     QStringLiteral("clients_liste_%1").arg(QString::fromLatin1(format)));
        const pdf_outils::Infos i = pdf_outils::infos(liste);
        EXPECT_EQ(i.pages, 1);
        // Sizes are in points, 72 to the inch: 210 x 297 mm gives 595.28 x 841.89, and A5 is 148
        // mm wide by 210 mm high. The tolerance of 1 absorbs rounding.
        EXPECT_NEAR(i.largeur, a4 ? 595.28 : 419.53, 1);
        EXPECT_NEAR(i.hauteur, a4 ? 841.89 : 595.28, 1);
        const QString t = pdf_outils::texte(liste);
        EXPECT_TRUE(t.contains(QStringLiteral("CAVE DU PLATEAU"))) << qPrintable(t);
        EXPECT_FALSE(t.contains(QStringLiteral("Abidjan")));
        EXPECT_TRUE(t.contains(QStringLiteral("LISTE DES CLIENTS"))) << qPrintable(t);
        EXPECT_TRUE(t.contains(QStringLiteral("Le 15/03/2026")));
        // The phone in pairs (on two lines in the narrow column of A5).
        EXPECT_TRUE(t.contains(a4 ? QStringLiteral("07 01 02 03 04") : QStringLiteral("07 01 02"))) << qPrintable(t);
        EXPECT_TRUE(t.contains(QStringLiteral("-2 000")));
        EXPECT_TRUE(t.contains(QStringLiteral("Grossiste")));
        EXPECT_TRUE(t.contains(QStringLiteral("TOTAUX")));
        // Net sum of the balances, with the credit deducted: 5000 - 2000 + 0.
        EXPECT_TRUE(t.contains(QStringLiteral("3 000")));
        EXPECT_TRUE(t.contains(QStringLiteral("3 client(s)")));
        EXPECT_LT(t.indexOf(QStringLiteral("Kaba Moussa")), t.indexOf(QStringLiteral("Zongo Ali")));

        const QString etat = sauver(construireCreditAvoirPdf(boutique(QString::fromLatin1(format)), polices(),
                                                             formatListe(a4, false, 22), a4, jour, clientsEssai()),
                                    QStringLiteral("clients_credit_avoir_%1").arg(QString::fromLatin1(format)));
        EXPECT_NEAR(pdf_outils::infos(etat).largeur, a4 ? 595.28 : 419.53, 1);
        const QString e = pdf_outils::texte(etat);
        EXPECT_TRUE(e.contains(QStringLiteral("ÉTAT DES CRÉDITS ET AVOIRS CLIENTS"))) << qPrintable(e);
        EXPECT_TRUE(e.contains(QStringLiteral("07 11 22 33"))); // as stored
        // A zero balance is neither due nor a credit, so this client is left out and the count
        // below falls from 3 to 2.
        EXPECT_FALSE(e.contains(QStringLiteral("Zongo Ali")));   // settled
        EXPECT_TRUE(e.contains(QStringLiteral("2 client(s)")));
        // Each total adds the balances of one sign only, and the credit is shown without its
        // minus. A netted figure of 3 000 would fail both checks.
        EXPECT_TRUE(e.contains(QStringLiteral("Total dû : 5 000 FCFA")));
        EXPECT_TRUE(e.contains(QStringLiteral("Total avoir : 2 000 FCFA")));
    }
}

// Every client settled: the head row alone, a count of 0, "Total dû" at 0 and no credit line;
// a long list flows over pages with no page number and the header on the first page only.
TEST(ListesClientsPdf, EtatSansSoldeEtListeLongue)
{
    const QString etat = pdf_outils::sauver(
        construireCreditAvoirPdf(boutique(QStringLiteral("A4")), polices(), formatListe(true, false, 22), true,
                                 QDate(2026, 3, 15), {client(QStringLiteral("Zongo Ali"), 0)}),
        QStringLiteral("clients_credit_avoir_vide"));
    const QString e = pdf_outils::texte(etat);
    EXPECT_TRUE(e.contains(QStringLiteral("0 client(s)")));
    EXPECT_TRUE(e.contains(QStringLiteral("Total dû : 0 FCFA")));
    EXPECT_FALSE(e.contains(QStringLiteral("Total avoir")));

    QList<Client> beaucoup;
    // The number is padded to three digits, giving "Client 000" to "Client 119", so no name is the
    // beginning of another. Balances run from 0 to 119, and the count of 120 expected below
    // includes the first client, whose balance is zero.
    for (int n = 0; n < 120; ++n) beaucoup << client(QStringLiteral("Client %1").arg(n, 3, 10, QLatin1Char('0')), n);
    const QString liste = pdf_outils::sauver(construireListeClientsPdf(boutique(QStringLiteral("A5")), polices(),
                                                                       formatListe(false, false, 20), false,
                                                                       QDate(2026, 3, 15), beaucoup),
                                             QStringLiteral("clients_liste_longue"));
    const pdf_outils::Infos i = pdf_outils::infos(liste);
    EXPECT_GT(i.pages, 1);
    const QString t = pdf_outils::texte(liste);
    // The text covers the whole document, so a header repeated on a later page would raise this
    // count above 1.
    EXPECT_EQ(t.count(QStringLiteral("CAVE DU PLATEAU")), 1);
    EXPECT_FALSE(t.contains(QStringLiteral("Page 1/")));
    EXPECT_TRUE(t.contains(QStringLiteral("Client 119")));
    EXPECT_TRUE(t.contains(QStringLiteral("120 client(s)")));
}
