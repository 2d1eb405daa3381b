/*
 * Prints supplier order histories and payment lists to PDF and reads them back to check page size,
 * margins, rows, totals and filter lines. Small builders make a shop configuration and a list
 * record; sauverCommandes() and sauverVersements() derive the page format from the configuration,
 * run the document code and save the file, whose path then goes to the pdf_outils readers. A list
 * record carries rows and filters side by side, and its status and type filters do not remove
 * rows: they only show in the line under the title. A last test checks the shared paged document
 * on its own.
 */
#include "documents/historique_commandes_pdf.h"
#include "documents/versements_fournisseurs_pdf.h"

#include "core/pdf/polices_pdf.h"
#include "screens/shared/impression_liste.h"
#include "support/pdf_outils.h"

#include <gtest/gtest.h>

namespace {

// The name is given in mixed case and comes out in capitals, and the order list joins the city to
// the address as "Rue 12 - Abidjan", so the expected texts differ from these values.
ConfigCave boutique(const QString& format)
{
    ConfigCave config = ConfigCave::vide();
    config.nom = QStringLiteral("Cave du Plateau");
    config.adresse = QStringLiteral("Rue 12");
    config.ville = QStringLiteral("Abidjan");
    config.telephone = QStringLiteral("27 20 00 00");
    config.mobile1 = QStringLiteral("07 00 00 00");
    config.rccm = QStringLiteral("CI-ABJ-2020-B-1");
    config.formatFacture = format;
    return config;
}

MiseEnPage::Polices polices() { return {loadPdfFont(), loadPdfFont(QStringLiteral("arial"), true)}; }

// The text of each page, read as `pdf_outils::texte` reads the whole.
QStringList pages(const QString& chemin)
{
    QStringList p;
    const int nombre = pdf_outils::infos(chemin).pages;
    for (int n = 1; n <= nombre; ++n) {
        QString t = pdf_outils::lancer(QStringLiteral("pdftotext"),
                                       {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(n),
                                        QStringLiteral("-l"), QString::number(n), chemin, QStringLiteral("-")});
        t.replace(QChar(0x00A0), QLatin1Char(' ')).replace(QChar(0x202F), QLatin1Char(' '));
        QStringList lignes;
        // The lines are cleaned one at a time, because simplified() on the whole page would turn
        // its line breaks into spaces and run the rows together.
        for (const QString& l : t.split(QLatin1Char('\n'))) lignes << l.simplified();
        p << lignes.join(QLatin1Char('\n'));
    }
    return p;
}

// The order lines are empty, as the list prints only how many there are. The total is passed in
// and not worked out from them.
StockAppro commande(int id, const QString& date, const QString& statut, double total, const QString& fournisseur,
                    int lignes = 2)
{
    StockAppro a;
    a.id = id;
    a.date_commande = date;
    a.statut = statut;
    a.montant_total = total;
    a.fournisseur_nom = fournisseur;
    for (int i = 0; i < lignes; ++i) a.lignes << StockApproLigne{};
    return a;
}

// Order 12 is the plain case; 1234567 has more than six digits and no supplier, 9 has no date, and
// 8 has one that cannot be read, which the printing day replaces. The totals add up to 15 000 + 2
// 500 + 1 000 + 500 = 19 000.
ListeCommandesImprimee commandesEssai()
{
    ListeCommandesImprimee l;
    l.commandes = {commande(12, QStringLiteral("2026-03-14"), QStringLiteral("recu"), 15000, QStringLiteral("Brasserie Sud"), 3),
                   commande(1234567, QStringLiteral("2026-03-10"), QStringLiteral("annule"), 2500, QString()),
                   commande(9, QString(), QStringLiteral("en_attente"), 1000, QStringLiteral("Solibra")),
                   commande(8, QStringLiteral("hier"), QStringLiteral("partiel"), 500, QStringLiteral("Solibra"))};
    l.du = QDate(2026, 3, 1);
    l.au = QDate(2026, 3, 15);
    l.jour = QDate(2026, 3, 15);
    return l;
}

// The page and the document code both receive the same a4 value; they have to agree, so it is
// worked out once from the configuration. The margin is 20 pt in both formats.
QString sauverCommandes(const ConfigCave& config, const ListeCommandesImprimee& liste, const QString& nom)
{
    const bool a4 = formatListeA4(config);
    return pdf_outils::sauver(construireHistoriqueCommandesPdf(config, polices(), formatListe(a4, false, 20), a4, liste), nom);
}

// The supplier id is 1 on each entry, even one without a name. The printed name is the one passed
// here and not one looked up by that id: an entry with no name stays blank.
FournisseurTransaction versement(const QString& type, double montant, const QDateTime& quand, const QString& fournisseur,
                                 const QString& motif = QStringLiteral("Livraison"))
{
    FournisseurTransaction v;
    v.fournisseur_id = 1;
    v.fournisseur_nom = fournisseur;
    v.type = type;
    v.montant = montant;
    v.motif = motif;
    v.created_at = quand;
    return v;
}

Fournisseur fournisseur(int id, const QString& nom)
{
    Fournisseur f;
    f.id = id;
    f.nom = nom;
    return f;
}

// The margin comes from the document's own function, 30 pt in A4 and 20 pt in A5, where the order
// list has a fixed one.
QString sauverVersements(const ConfigCave& config, const ListeVersementsImprimee& liste, const QString& nom)
{
    const bool a4 = formatListeA4(config);
    return pdf_outils::sauver(construireVersementsFournisseursPdf(config, polices(),
                                                                  formatListe(a4, false, margeVersementsFournisseurs(a4)),
                                                                  a4, liste),
                              nom);
}

} // namespace

// Both formats: the page, the shop header, the filter line, padded numbers (a longer id
// whole), the dates ("—" without one, the printing day for an unreadable one), the statuses,
// and the totals row over every listed order, cancelled ones included.
TEST(HistoriqueCommandesPdf, ContenuEnA4EtA5)
{
    for (const QString& format : {QStringLiteral("A4"), QStringLiteral("A5")}) {
        SCOPED_TRACE(format.toStdString());
        ListeCommandesImprimee liste = commandesEssai();
        // "tous" adds nothing to the filter line, "annule" adds "Annulé". The status does not
        // filter the rows: with "annule" all four orders are still expected, with the same total
        // of 19 000.
        liste.statut = format == QStringLiteral("A4") ? QStringLiteral("tous") : QStringLiteral("annule");
        const QString chemin = sauverCommandes(boutique(format), liste, QStringLiteral("historique_commandes_") + format);
        pdf_outils::rendre(chemin, 1, 100);
        const pdf_outils::Infos i = pdf_outils::infos(chemin);
        EXPECT_EQ(i.pages, 1);
        EXPECT_NEAR(i.largeur, format == QStringLiteral("A4") ? 595.28 : 419.53, 1);
        const QString t = pdf_outils::texte(chemin);
        EXPECT_TRUE(t.contains(QStringLiteral("CAVE DU PLATEAU"))) << qPrintable(t);
        EXPECT_TRUE(t.contains(QStringLiteral("Rue 12 - Abidjan")));
        EXPECT_TRUE(t.contains(QStringLiteral("27 20 00 00 - 07 00 00 00")));
        EXPECT_TRUE(t.contains(QStringLiteral("HISTORIQUE DES COMMANDES")));
        EXPECT_TRUE(t.contains(QStringLiteral("Du 01/03/2026 • Au 15/03/2026"))) << qPrintable(t);
        EXPECT_EQ(t.contains(QStringLiteral("Au 15/03/2026 • Annulé")), format == QStringLiteral("A5"));
        EXPECT_TRUE(t.contains(QStringLiteral("BC-000012 14/03/2026 Brasserie Sud 3 15 000 Reçu"))) << qPrintable(t);
        // Numbers are padded to six digits but not cut to them: 1234567 keeps its seven.
        EXPECT_TRUE(t.contains(QStringLiteral("BC-1234567 10/03/2026 — 2 2 500 Annulé")));
        EXPECT_TRUE(t.contains(QStringLiteral("BC-000009 — Solibra 2 1 000 Commandé")));
        EXPECT_TRUE(t.contains(QStringLiteral("BC-000008 15/03/2026 Solibra 2 500 Partiel")));
        EXPECT_TRUE(t.contains(QStringLiteral("TOTAUX 4 commande(s) 19 000"))) << qPrintable(t);
        EXPECT_FALSE(t.contains(QStringLiteral("dernières")));
        EXPECT_FALSE(t.contains(QStringLiteral("Page")));
    }
}

// A load at its cap says that older orders may be missing, one order fewer does not; the
// rows run on over several pages under one shop header and one head row.
TEST(HistoriqueCommandesPdf, PlafondEtPagesSansEnteteRepete)
{
    EXPECT_EQ(compteCommandes(0, false), QStringLiteral("0 commande(s)"));
    for (const int n : {99, 100}) {
        SCOPED_TRACE(n);
        ListeCommandesImprimee liste = commandesEssai();
        liste.commandes.clear();
        // Ids run downwards, so BC-000001 is the last row and has to be found on the last page.
        for (int id = n; id >= 1; --id)
            liste.commandes << commande(id, QStringLiteral("2026-03-05"), QStringLiteral("recu"), 1000,
                                        QStringLiteral("Fournisseur %1").arg(id));
        // True at 100 orders and false at 99. The flag has to be set on the list before printing,
        // as the remark in the totals row depends on it.
        liste.plafondAtteint = plafondCommandesAtteint(liste.commandes.size());
        const QString chemin = sauverCommandes(boutique(QStringLiteral("A4")), liste,
                                               QStringLiteral("historique_commandes_%1").arg(n));
        pdf_outils::rendre(chemin, 2, 100);
        const QStringList p = pages(chemin);
        EXPECT_GT(p.size(), 2);
        const QString t = p.join(QLatin1Char('\n'));
        EXPECT_EQ(t.count(QStringLiteral("CAVE DU PLATEAU")), 1);
        EXPECT_EQ(t.count(QStringLiteral("N° BC")), 1);
        // The ids here stay far below 100000, so each number starts with a zero after the dash;
        // the count equals n when no row is lost or printed twice.
        EXPECT_EQ(t.count(QStringLiteral("BC-0")), n);
        EXPECT_TRUE(p.last().contains(QStringLiteral("BC-000001")));
        const QString compte = n == 100 ? QStringLiteral("100 commande(s) (100 dernières commandes)")
                                        : QStringLiteral("99 commande(s)");
        EXPECT_TRUE(p.last().contains(QStringLiteral("TOTAUX ") + compte + (n == 100 ? QStringLiteral(" 100 000")
                                                                                      : QStringLiteral(" 99 000"))))
            << qPrintable(p.last());
        EXPECT_EQ(t.contains(QStringLiteral("dernières")), n == 100);
    }
}

// The shop's header: 3 pt above its heading line, 2 pt above each line after it. The heading
// line pushes the address down by its height and those 3 pt; the phone stands one line
// height and 2 pt under the address.
TEST(HistoriqueCommandesPdf, EcartAvantLEnteteFacture)
{
    ConfigCave avec = boutique(QStringLiteral("A4"));
    avec.enteteFacture = QStringLiteral("Vins et spiritueux");
    const QString cheminAvec = sauverCommandes(avec, commandesEssai(), QStringLiteral("historique_commandes_entete"));
    const QString cheminSans = sauverCommandes(boutique(QStringLiteral("A4")), commandesEssai(),
                                               QStringLiteral("historique_commandes_sans_entete"));
    const std::vector<pdf_outils::Mot> motsAvec = pdf_outils::mots(cheminAvec);
    const std::vector<pdf_outils::Mot> motsSans = pdf_outils::mots(cheminSans);
    const pdf_outils::Mot* rueAvec = pdf_outils::trouver(motsAvec, QStringLiteral("Rue"));
    const pdf_outils::Mot* rueSans = pdf_outils::trouver(motsSans, QStringLiteral("Rue"));
    const pdf_outils::Mot* telephone = pdf_outils::trouver(motsAvec, QStringLiteral("27"));
    ASSERT_TRUE(rueAvec && rueSans && telephone);
    // The heading line moves the address down by h + 3, and the phone stands h + 2 under the
    // address, h being the line height. Taking one from the other leaves 1 pt whatever h is, so
    // the test does not depend on the font's measurements.
    const double descente = rueAvec->yMin - rueSans->yMin;
    const double pas = telephone->yMin - rueAvec->yMin;
    EXPECT_NEAR(descente - pas, 1.0, 0.2) << descente << " " << pas;
}

// Both formats: the page's margin on every side (the table's border at the left and right,
// the page number at the bottom), the identity lines, the filter line, an "annulation" entry
// printed as "Annulation" and taken off the balance owed, the empty reason and name.
TEST(VersementsFournisseursPdf, MargesFiltresEtTotaux)
{
    for (const QString& format : {QStringLiteral("A4"), QStringLiteral("A5")}) {
        SCOPED_TRACE(format.toStdString());
        const bool a4 = format == QStringLiteral("A4");
        ListeVersementsImprimee liste;
        // Three rows for three cases: a cancellation, a payment without a reason, which prints as
        // a dash, and a debit without a supplier name, which leaves the cell blank.
        liste.versements = {
            versement(QStringLiteral("annulation"), 7000, QDateTime(QDate(2026, 3, 14), QTime(9, 0)),
                      QStringLiteral("Brasserie Sud"), QStringLiteral("Annulation APPRO-12")),
            versement(QStringLiteral("paiement"), 20000, QDateTime(QDate(2026, 3, 12), QTime(10, 0)),
                      QStringLiteral("Brasserie Sud"), QString()),
            versement(QStringLiteral("debit"), 50000, QDateTime(QDate(2026, 3, 10), QTime(8, 0)), QString())};
        liste.au = QDate(2026, 3, 15);
        liste.fournisseurId = 1;
        liste.fournisseurs = {fournisseur(2, QStringLiteral("Solibra")), fournisseur(1, QStringLiteral("Brasserie Sud"))};
        // The supplier that was not chosen comes first with another balance, so printing 31 500
        // shows that the lookup goes by id and not by place in the list.
        liste.fournisseurs[0].solde_credit = 4000;
        liste.fournisseurs[1].solde_credit = 31500;
        // The type shows in the filter line only; the A4 page still has to print all three rows
        // and their totals.
        liste.type = a4 ? QStringLiteral("paiement") : QString();
        liste.jour = QDate(2026, 3, 15);
        const QString chemin = sauverVersements(boutique(format), liste, QStringLiteral("versements_fournisseurs_") + format);
        // At 72 dots per inch one pixel is one point, so the pixel columns found below can be
        // compared with the margins as they are.
        const QImage image = pdf_outils::rendre(chemin, 1, 72);
        const pdf_outils::Infos i = pdf_outils::infos(chemin);
        EXPECT_EQ(i.pages, 1);
        const qreal marge = a4 ? 30 : 20;
        EXPECT_EQ(margeVersementsFournisseurs(a4), marge);

        // The leftmost and rightmost marks of the page are the table's borders.
        int gauche = image.width(), droite = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 240) {
                    gauche = std::min(gauche, x);
                    droite = std::max(droite, x);
                }
        EXPECT_NEAR(gauche, marge, 1.5);
        EXPECT_NEAR(droite, i.largeur - marge, 1.5);
        const std::vector<pdf_outils::Mot> mots = pdf_outils::mots(chemin);
        const pdf_outils::Mot* nom = pdf_outils::trouver(mots, QStringLiteral("CAVE"));
        const pdf_outils::Mot* numero = pdf_outils::trouver(mots, QStringLiteral("Page"));
        ASSERT_TRUE(nom && numero);
        EXPECT_NEAR(nom->yMin, marge, 4);
        EXPECT_NEAR(numero->yMax, i.hauteur - marge, 4);

        const QString t = pdf_outils::texte(chemin);
        EXPECT_TRUE(t.contains(QStringLiteral("Tél : 27 20 00 00 — 07 00 00 00"))) << qPrintable(t);
        EXPECT_TRUE(t.contains(QStringLiteral("RCCM : CI-ABJ-2020-B-1\n")));
        EXPECT_TRUE(t.contains(QStringLiteral("VERSEMENTS FOURNISSEURS 15/03/2026")));
        EXPECT_TRUE(t.contains(a4 ? QStringLiteral("Période : … → 15/03/2026 | Fournisseur : Brasserie Sud | Type : Paiement")
                                  : QStringLiteral("Période : … → 15/03/2026 | Fournisseur : Brasserie Sud\n")))
            << qPrintable(t);
        EXPECT_TRUE(t.contains(QStringLiteral("14/03/2026 Brasserie Sud Annulation Annulation"))) << qPrintable(t);
        EXPECT_TRUE(t.contains(QStringLiteral("12/03/2026 Brasserie Sud Paiement — 20 000")));
        EXPECT_TRUE(t.contains(QStringLiteral("10/03/2026 Débit Livraison 50 000")));
        EXPECT_TRUE(t.contains(QStringLiteral("Total débits : 50 000 Total paiements : 20 000 Total annulations : 7 000")))
            << qPrintable(t);
        // What the chosen supplier is owed, and the entries' own balance under it.
        EXPECT_TRUE(t.contains(QStringLiteral("Solde restant dû")) && t.contains(QStringLiteral("\n31 500\n")))
            << qPrintable(t);
        // 50 000 - 20 000 - 7 000 = 23 000: payments and cancellations both come off the debits.
        EXPECT_TRUE(t.contains(QStringLiteral("Solde des écritures affichées : 23 000"))) << qPrintable(t);
        // 30 000 would be the balance with the cancellation left out of the sum.
        EXPECT_FALSE(t.contains(QStringLiteral("30 000")));
        EXPECT_TRUE(t.contains(QStringLiteral("Page 1 / 1")));
    }
}

// Without a filter there is no filter line; a supplier not found, or found without a name,
// adds nothing.
TEST(VersementsFournisseursPdf, LigneDeFiltres)
{
    struct Cas {
        QDate du, au;
        std::optional<int> fournisseur;
        QString type;
        QString attendu; // empty: no filter line
    };
    // Ids 7 and 3 cover the two ways to have no name: 7 is not in the supplier list built below, 3
    // is there with an empty name. An open end of the period prints as an ellipsis.
    const std::vector<Cas> cas = {
        {{}, {}, std::nullopt, QString(), QString()},
        {QDate(2026, 3, 1), {}, std::nullopt, QStringLiteral("debit"), QStringLiteral("Période : 01/03/2026 → … | Type : Débit")},
        {{}, {}, 7, QString(), QString()},
        {{}, {}, 3, QStringLiteral("paiement"), QStringLiteral("Type : Paiement")},
    };
    for (const Cas& k : cas) {
        SCOPED_TRACE(k.attendu.toStdString());
        ListeVersementsImprimee liste;
        liste.versements = {versement(QStringLiteral("debit"), 1000, QDateTime(QDate(2026, 3, 2), QTime(8, 0)),
                                      QStringLiteral("Solibra"))};
        liste.du = k.du;
        liste.au = k.au;
        liste.fournisseurId = k.fournisseur;
        liste.type = k.type;
        liste.fournisseurs = {fournisseur(3, QString())};
        liste.jour = QDate(2026, 3, 15);
        const QString t = pdf_outils::texte(sauverVersements(boutique(QStringLiteral("A4")), liste,
                                                             QStringLiteral("versements_filtres")));
        // The title line ends with the printing day, so what stands between it and the head row is
        // the filter line, or nothing. trimmed() drops the line breaks left around it.
        const QString entreTitreEtTable =
            t.section(QStringLiteral("15/03/2026\n"), 1).section(QStringLiteral("Date Fournisseur"), 0, 0).trimmed();
        EXPECT_EQ(entreTitreEtTable, k.attendu) << qPrintable(t);
    }
}

// A list over two pages: each page has the identity, the head row, the same totals of the
// whole list and its number; no row is lost or hidden under the foot.
TEST(VersementsFournisseursPdf, EnteteEtPiedSurChaquePage)
{
    ListeVersementsImprimee liste;
    // One entry in four, starting with the first, is a payment: 10 × 1000 paid against 30 × 1000
    // in debits, which gives the 30 000, the 10 000 and the balance of 20 000 looked for on each
    // page.
    for (int n = 0; n < 40; ++n)
        liste.versements << versement(n % 4 == 0 ? QStringLiteral("paiement") : QStringLiteral("debit"), 1000,
                                      QDateTime(QDate(2026, 3, 1), QTime(8, 0)),
                                      QStringLiteral("Fournisseur %1").arg(n, 2, 10, QLatin1Char('0')));
    liste.jour = QDate(2026, 3, 15);
    const QString chemin = sauverVersements(boutique(QStringLiteral("A4")), liste, QStringLiteral("versements_deux_pages"));
    pdf_outils::rendre(chemin, 2, 100);
    const QStringList p = pages(chemin);
    ASSERT_EQ(p.size(), 2);
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        const QString& page = p[n];
        EXPECT_EQ(page.count(QStringLiteral("CAVE DU PLATEAU")), 1);
        EXPECT_EQ(page.count(QStringLiteral("VERSEMENTS FOURNISSEURS")), 1);
        EXPECT_EQ(page.count(QStringLiteral("Date Fournisseur Type Motif Montant")), 1);
        EXPECT_TRUE(page.contains(QStringLiteral("Total débits : 30 000 Total paiements : 10 000"))) << qPrintable(page);
        EXPECT_TRUE(page.contains(QStringLiteral("20 000")));
        EXPECT_TRUE(page.contains(QStringLiteral("Page %1 / 2").arg(n + 1)));
        // In reading order the last supplier name comes before the totals, so the rows end above
        // the foot.
        EXPECT_LT(page.lastIndexOf(QStringLiteral("Fournisseur ")), page.indexOf(QStringLiteral("Total débits")));
    }
    const QString t = p.join(QLatin1Char('\n'));
    // Counting over both pages finds a row lost at the page break as well as one printed twice;
    // two-digit numbers and the space after them keep one name from matching another.
    for (int n = 0; n < 40; ++n)
        EXPECT_EQ(t.count(QStringLiteral("Fournisseur %1 ").arg(n, 2, 10, QLatin1Char('0'))), 1) << n;
}

// A document with a foot of its own and numbered pages, untouched by the per-page foot: the
// foot on the last page only, "Page n/N" on each.
TEST(DocumentPagine, PiedDeDernierePageInchange)
{
    MiseEnPage::DocumentPagine doc;
    // 90 lines are more than one page takes; with a single page the test could not tell a foot on
    // the last page from one on every page.
    for (int n = 0; n < 90; ++n) doc.corps.push_back(MiseEnPage::texte(QStringLiteral("Ligne %1").arg(n), {.taille = 11}));
    doc.pied = MiseEnPage::texte(QStringLiteral("Signature du gérant"), {.taille = 11});
    const QString chemin = pdf_outils::sauver(MiseEnPage::pdfPagine(doc, formatListe(true, false, 20), polices()),
                                              QStringLiteral("pied_derniere_page"));
    const QStringList p = pages(chemin);
    ASSERT_GT(p.size(), 1);
    for (int n = 0; n < p.size(); ++n) {
        EXPECT_EQ(p[n].contains(QStringLiteral("Signature du gérant")), n == p.size() - 1) << n;
        EXPECT_TRUE(p[n].contains(QStringLiteral("Page %1/%2").arg(n + 1).arg(p.size()))) << n;
    }
}
