/*
 * Checks the sign, summary and date helpers of the stock journal, then the PDF made from the same
 * kind of data. The PDF tests build movements with mouvement(), wrap them with args(), generate
 * the bytes, save them to a file and read that file back through pdf_outils, so they judge the
 * extracted text and page size and not the drawing calls. Each test builds its own data. Expected
 * strings are the French labels as printed, so a change of wording or spacing in the document
 * breaks them.
 */
#include "documents/mouvements_stock_pdf.h"

#include "core/utils/horloge.h"
#include "support/pdf_outils.h"

#include <gtest/gtest.h>

namespace {

// Stock before is fixed at 10 and only "entree" adds to it, so "entree" 12 ends at 22 and "sortie"
// 1 at 9. Nothing clamps the result: a "sortie" of 90, as in the long journal below, ends at -80.
StockMouvement mouvement(const QString& type, double quantite, const QString& nom = QStringLiteral("Castel 65 cl"),
                         const QString& date = QStringLiteral("2026-03-14 09:05:00"))
{
    StockMouvement m;
    m.type = type;
    m.quantite = quantite;
    m.produit_nom = nom;
    m.stock_avant = 10;
    m.stock_apres = 10 + (type == QLatin1String("entree") ? quantite : -quantite);
    m.motif = QStringLiteral("Casse");
    m.user_nom = QStringLiteral("Awa");
    m.created_at = date;
    return m;
}

// The counters are worked out here from the list, so the summary agrees with the rows without each
// test filling them in. A type outside the four, such as "entree_magasin", raises no counter but
// remains in the list.
MouvementsPdfArgs args(QList<StockMouvement> liste, const QString& format = QStringLiteral("A4"))
{
    MouvementsPdfArgs a;
    a.config = ConfigCave::vide();
    a.config.nom = QStringLiteral("Cave du Plateau");
    a.config.adresse = QStringLiteral("Rue 12, Plateau");
    a.config.telephone = QStringLiteral("+225 07 00 00 00");
    a.config.formatFacture = format;
    a.mouvements = std::move(liste);
    a.filtres = QStringLiteral("Tous les mouvements");
    // Goes through a.mouvements because liste has just been moved from. Each comparison adds 1 or
    // 0.
    for (const StockMouvement& m : a.mouvements) {
        a.nbEntrees += m.type == QLatin1String("entree");
        a.nbSorties += m.type == QLatin1String("sortie");
        a.nbDefectueux += m.type == QLatin1String("defectueux");
        a.nbInventaires += m.type == QLatin1String("inventaire");
    }
    return a;
}

// The text of each page.
QStringList pages(const QString& chemin, int nombre)
{
    QStringList p;
    for (int n = 1; n <= nombre; ++n)
        p << pdf_outils::lancer(QStringLiteral("pdftotext"), {QStringLiteral("-f"), QString::number(n), QStringLiteral("-l"),
                                                             QString::number(n), QStringLiteral("-layout"), chemin,
                                                             QStringLiteral("-")});
    return p;
}

TEST(JournalStock, SigneParType)
{
    // Only the exact type "entree" gives "+". "entree_magasin" gives "-" in spite of its name, and
    // so do an inventory and an adjustment.
    const QList<std::pair<const char*, const char*>> cas{{"entree", "+"},         {"sortie", "-"},
                                                         {"defectueux", "-"},     {"inventaire", "-"},
                                                         {"entree_magasin", "-"}, {"transfert_magasin", "-"},
                                                         {"ajustement", "-"}};
    for (const auto& [type, signe] : cas) EXPECT_EQ(JournalStock::signe(QString::fromUtf8(type)), QString::fromUtf8(signe)) << type;
}

TEST(JournalStock, ResumeEtDates)
{
    EXPECT_EQ(JournalStock::resume(args({mouvement("inventaire", 1)})), QStringLiteral("1 mouvement  |  1 inv."));
    // Four movements but only three in the named parts: "entree_magasin" counts in the total and
    // has no part of its own. Parts at zero, here exits and inventories, are left out, and
    // "mouvements" takes its plural.
    EXPECT_EQ(JournalStock::resume(args({mouvement("entree", 1), mouvement("entree", 2), mouvement("defectueux", 1),
                                         mouvement("entree_magasin", 4)})),
              QStringLiteral("4 mouvements  |  2 entr.  |  1 déf."));
    EXPECT_EQ(JournalStock::lireDate(QStringLiteral("2026-03-14 09:05:00"))->toString(QStringLiteral("dd/MM/yy HH:mm")),
              QStringLiteral("14/03/26 09:05"));
    // Both the space and the ISO "T" between date and time are read. Unreadable or empty text
    // gives no value, which lets the PDF fall back to the raw text.
    EXPECT_TRUE(JournalStock::lireDate(QStringLiteral("2026-03-14T09:05:00")).has_value());
    EXPECT_FALSE(JournalStock::lireDate(QStringLiteral("pas une date")).has_value());
    EXPECT_FALSE(JournalStock::lireDate(QString()).has_value());
}

// Page size and orientation per format, the "Type" column only without a type filter, the
// header's filter line, the raw text of an unreadable date, the sign of an inventory.
TEST(MouvementsPdf, FormatColonnesEtEntete)
{
    // Sizes are in points, landscape. "Letter" expects the A4 size, since it gets no page size of
    // its own.
    struct Cas {
        const char* format;
        bool afficherType;
        double largeur, hauteur;
    };
    for (const Cas& c : {Cas{"A4", true, 842, 595}, Cas{"A5", false, 595, 421}, Cas{"Letter", true, 842, 595}}) {
        // One row per rule: an entry for the "+" sign, an inventory for its "-" sign, and a row
        // whose date cannot be parsed.
        MouvementsPdfArgs a = args({mouvement("entree", 12), mouvement("inventaire", 3),
                                    mouvement("sortie", 1, QStringLiteral("Flag"), QStringLiteral("hier midi"))},
                                   QString::fromUtf8(c.format));
        a.afficherType = c.afficherType;
        a.filtres = QStringLiteral("Jusqu'au 31/03/2026");
        // Format and flag go into the file name, as in mouvements_A4_1 and mouvements_A5_0, so
        // each case keeps its own PDF.
        const QString chemin = pdf_outils::sauver(genererMouvementsPdfBytes(a),
                                                  QStringLiteral("mouvements_%1_%2").arg(c.format).arg(c.afficherType));
        const pdf_outils::Infos i = pdf_outils::infos(chemin);
        EXPECT_EQ(i.pages, 1) << c.format;
        EXPECT_NEAR(i.largeur, c.largeur, 1) << c.format;
        EXPECT_NEAR(i.hauteur, c.hauteur, 1) << c.format;
        const QString t = pdf_outils::texte(chemin);
        EXPECT_TRUE(t.contains(QStringLiteral("Cave du Plateau"))) << t.toStdString();
        EXPECT_TRUE(t.contains(QStringLiteral("MOUVEMENTS DE STOCK")));
        EXPECT_TRUE(t.contains(QStringLiteral("Jusqu'au 31/03/2026")));
        EXPECT_TRUE(t.contains(QStringLiteral("Tél : +225 07 00 00 00")));
        EXPECT_TRUE(t.contains(QStringLiteral("Édité le : ") + Horloge::aujourdhui().toString(QStringLiteral("dd/MM/yyyy"))));
        // Compared with the flag and not just expected, so the case without the column also proves
        // that the heading and the "Inventaire" label are gone. The summary's "inv." does not
        // match that label.
        EXPECT_EQ(t.contains(QStringLiteral("Type")), c.afficherType) << c.format;
        EXPECT_EQ(t.contains(QStringLiteral("Inventaire")), c.afficherType) << c.format;
        EXPECT_TRUE(t.contains(QStringLiteral("+12"))) << t.toStdString();
        EXPECT_TRUE(t.contains(QStringLiteral("-3")));
        EXPECT_TRUE(t.contains(QStringLiteral("14/03/26 09:05")));
        EXPECT_TRUE(t.contains(QStringLiteral("hier midi")));
        EXPECT_TRUE(t.contains(QStringLiteral("3 mouvements")));
        EXPECT_TRUE(t.contains(QStringLiteral("Page 1 / 1")));
        EXPECT_TRUE(pdf_outils::policesIncorporees(chemin));
        if (c.afficherType) pdf_outils::rendre(chemin);
    }
}

TEST(MouvementsPdf, EnteteSansNomNiAdresse)
{
    // With all three fields empty, the header needs a fallback title and must drop the phone label
    // along with the number.
    MouvementsPdfArgs a = args({mouvement("entree", 1)});
    a.config.nom.clear();
    a.config.adresse.clear();
    a.config.telephone.clear();
    const QString t = pdf_outils::texte(pdf_outils::sauver(genererMouvementsPdfBytes(a), QStringLiteral("mouvements_anonyme")));
    EXPECT_TRUE(t.contains(QStringLiteral("TARMELON")));
    EXPECT_FALSE(t.contains(QStringLiteral("Tél")));
    // Accepts one or two blanks around the bar, as text extraction may reduce runs of blanks.
    EXPECT_TRUE(t.contains(QStringLiteral("1 mouvement  |  1 entr.")) || t.contains(QStringLiteral("1 mouvement | 1 entr.")))
        << t.toStdString();
}

// A long journal: header and footer on every page, column titles on the first page only,
// the page count in every footer.
TEST(MouvementsPdf, TroisPages)
{
    QList<StockMouvement> liste;
    // Rows of one line each: A4 landscape holds a little under 40 per page.
    for (int i = 0; i < 90; ++i) liste << mouvement(i % 3 ? "sortie" : "entree", i + 1, QStringLiteral("Produit %1").arg(i));
    const QString chemin = pdf_outils::sauver(genererMouvementsPdfBytes(args(liste)), QStringLiteral("mouvements_3_pages"));
    // Must stop the test on failure, because the loop and the checks after it index pages 0 to 2.
    ASSERT_EQ(pdf_outils::infos(chemin).pages, 3);
    const QStringList p = pages(chemin, 3);
    for (int n = 0; n < 3; ++n) {
        EXPECT_TRUE(p[n].contains(QStringLiteral("Page %1 / 3").arg(n + 1))) << n;
        EXPECT_TRUE(p[n].contains(QStringLiteral("MOUVEMENTS DE STOCK"))) << n;
        EXPECT_EQ(p[n].contains(QStringLiteral("Avant")), n == 0) << n;
    }
    // The summary is looked for on the last page, with the first and last rows at the two ends of
    // the journal.
    EXPECT_TRUE(p[2].contains(QStringLiteral("90 mouvements")));
    EXPECT_TRUE(p[0].contains(QStringLiteral("Produit 0")));
    EXPECT_TRUE(p[2].contains(QStringLiteral("Produit 89")));
    pdf_outils::rendre(chemin, 2);
}

} // namespace
