#include "documents/bon_commande_pdf.h"

#include "core/utils/horloge.h"
#include "support/pdf_outils.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

ConfigCave boutique(const QString& format = QStringLiteral("A4"))
{
    ConfigCave c = ConfigCave::vide();
    c.nom = QStringLiteral("Cave Étoile");
    c.enteteFacture = QStringLiteral("Vins et boissons fraîches");
    c.adresse = QStringLiteral("Rue des Palmiers");
    c.ville = QStringLiteral("Cotonou");
    c.telephone = QStringLiteral("21 00 00 01");
    c.mobile1 = QStringLiteral("97 00 00 09");
    c.mentionsLegales = QStringLiteral("RCCM RB/COT/24 B 1234");
    c.formatFacture = format;
    c.logoSurPdf = false;
    return c;
}

StockApproLigne ligneAppro(const QString& nom, double quantite, double prix, const QString& unite = QStringLiteral("casier"))
{
    StockApproLigne l;
    l.produit_nom = nom;
    l.produit_unite = unite;
    l.quantite = quantite;
    l.prix_unitaire = prix;
    return l;
}

StockAppro commande(double total, int id = 42)
{
    StockAppro a;
    a.id = id;
    a.fournisseur_id = 3;
    a.fournisseur_nom = QStringLiteral("Brasserie du Golfe");
    a.date_commande = QStringLiteral("2026-03-15");
    a.montant_total = total;
    a.lignes = {ligneAppro(QStringLiteral("Bière Flag 65 cl"), 2, 1000), ligneAppro(QStringLiteral("Coca 33 cl"), 3, 500),
                ligneAppro(QStringLiteral("Eau minérale"), 1.5, 200, QStringLiteral("pack"))};
    return a;
}

QString sauver(const StockAppro& a, const ConfigCave& c, const QString& nom, bool png = true)
{
    const QString chemin = pdf_outils::sauver(BonCommandePdf::generer(a, c), nom);
    if (png) pdf_outils::rendre(chemin, 1, 100);
    return chemin;
}

// The totals label as printed: "TOTAUX", the gap to the count twice the gap between the
// count and "article(s)", so two spaces, then the rest.
QString libelleTotaux(const QString& chemin)
{
    const std::vector<pdf_outils::Mot> m = pdf_outils::mots(chemin);
    for (std::size_t i = 0; i + 2 < m.size(); ++i) {
        if (m[i].texte != QStringLiteral("TOTAUX")) continue;
        const double ecartDouble = m[i + 1].xMin - m[i].xMax, simple = m[i + 2].xMin - m[i + 1].xMax;
        const bool deux = ecartDouble > 1.6 * simple && ecartDouble < 2.4 * simple;
        return m[i].texte + (deux ? QStringLiteral("  ") : QStringLiteral(" ")) + m[i + 1].texte + QLatin1Char(' ')
               + m[i + 2].texte;
    }
    return {};
}

QByteArray png(const QColor& couleur, int largeur, int hauteur)
{
    QImage i(largeur, hauteur, QImage::Format_RGB32);
    i.fill(couleur);
    QByteArray octets;
    QBuffer b(&octets);
    b.open(QIODevice::WriteOnly);
    i.save(&b, "PNG");
    return octets;
}

} // namespace

// The stored total chooses the variant: above 0 the priced order, else the form the supplier
// fills in, without prices even when its lines carry some; on both page formats.
TEST(BonCommandePdf, VarianteSelonLeTotalStockeEtFormat)
{
    struct Cas {
        const char* format;
        double total;
        double largeur, hauteur;
    };
    for (const Cas& cas : {Cas{"A4", 3800, 595.28, 841.89}, Cas{"A5", 3800, 419.53, 595.28},
                           Cas{"A4", 0, 595.28, 841.89}, Cas{"A5", 0, 419.53, 595.28}}) {
        const bool chiffre = cas.total > 0;
        const QString nom = QStringLiteral("bon_commande_%1_%2").arg(QLatin1String(cas.format),
                                                                      chiffre ? QStringLiteral("chiffre")
                                                                              : QStringLiteral("vierge"));
        SCOPED_TRACE(nom.toStdString());
        const QString chemin = sauver(commande(cas.total), boutique(QLatin1String(cas.format)), nom);
        const pdf_outils::Infos i = pdf_outils::infos(chemin);
        EXPECT_EQ(i.pages, 1);
        EXPECT_NEAR(i.largeur, cas.largeur, 0.01);
        EXPECT_NEAR(i.hauteur, cas.hauteur, 0.01);
        EXPECT_TRUE(pdf_outils::policesIncorporees(chemin));

        const QString t = pdf_outils::texte(chemin);
        EXPECT_TRUE(t.contains(QStringLiteral("CAVE ÉTOILE"))) << qPrintable(t);
        EXPECT_TRUE(t.contains(QStringLiteral("Vins et boissons fraîches")));
        EXPECT_TRUE(t.contains(QStringLiteral("Rue des Palmiers - Cotonou")));
        EXPECT_TRUE(t.contains(QStringLiteral("21 00 00 01 - 97 00 00 09")));
        EXPECT_TRUE(t.contains(QStringLiteral("BC-000042 — 15/03/2026"))) << qPrintable(t);
        EXPECT_TRUE(t.contains(QStringLiteral("Fournisseur :")));
        EXPECT_FALSE(t.contains(QStringLiteral("Notes :")));
        EXPECT_TRUE(t.contains(QStringLiteral("Émis par")));
        EXPECT_TRUE(t.contains(QStringLiteral("Cave Étoile")));
        EXPECT_EQ(t.count(QStringLiteral("Signature et cachet")), 2);
        EXPECT_TRUE(t.contains(QStringLiteral("RCCM RB/COT/24 B 1234")));
        EXPECT_EQ(t.count(QStringLiteral("Brasserie du Golfe")), 2);
        EXPECT_TRUE(t.contains(QStringLiteral("TOTAUX (3 articles)")));
        EXPECT_TRUE(t.contains(QStringLiteral("1,5")));
        EXPECT_EQ(t.contains(QStringLiteral("BON DE COMMANDE")), !chiffre);
        EXPECT_TRUE(t.contains(QStringLiteral("COMMANDE")));
        EXPECT_EQ(t.contains(QStringLiteral("Prix unit.")), chiffre);
        EXPECT_EQ(t.contains(QStringLiteral("1 000")), chiffre); // a price and an amount
        EXPECT_EQ(t.contains(QStringLiteral("Qté approuvée")), !chiffre);
        EXPECT_EQ(t.contains(QStringLiteral("Reçu par le fournisseur")), chiffre);
        EXPECT_EQ(t.contains(QStringLiteral("Approuvé par le fournisseur")), !chiffre);
        EXPECT_EQ(t.contains(QStringLiteral("3 800")), chiffre);
    }
}

// "BC-" and six digits at least; the totals label with its two spaces and its plural; the
// priced totals row shows the stored total, not the sum of the amounts printed above it.
TEST(BonCommandePdf, NumeroTotauxEtTotalStocke)
{
    StockAppro a = commande(4000, 1234567); // lines: 2 000 + 1 500 + 300 = 3 800
    const QString chemin = sauver(a, boutique(), QStringLiteral("bon_commande_total_stocke"));
    const QString t = pdf_outils::texte(chemin);
    EXPECT_TRUE(t.contains(QStringLiteral("BC-1234567"))) << qPrintable(t);
    EXPECT_FALSE(t.contains(QStringLiteral("BC-01234567")));
    EXPECT_TRUE(t.contains(QStringLiteral("4 000")));
    EXPECT_FALSE(t.contains(QStringLiteral("3 800")));
    EXPECT_TRUE(t.contains(QStringLiteral("6,5"))); // 2 + 3 + 1.5 ordered
    EXPECT_EQ(libelleTotaux(chemin), QStringLiteral("TOTAUX  (3 articles)"));

    a.lignes = {ligneAppro(QStringLiteral("Bière Flag 65 cl"), 4, 1000)};
    const QString un = sauver(a, boutique(), QStringLiteral("bon_commande_une_ligne"), false);
    EXPECT_EQ(libelleTotaux(un), QStringLiteral("TOTAUX  (1 article)"));
}

// No supplier: "Sans fournisseur" in its block, "—" under the signature. An unreadable date
// prints today. Notes stand at the right of the supplier, their line breaks made spaces. A
// town without an address prints no address line.
TEST(BonCommandePdf, SansFournisseurDateDuJourNotesEtVille)
{
    Horloge::fixer(QDateTime(QDate(2026, 5, 2), QTime(9, 30)));
    StockAppro a = commande(0, 7);
    a.fournisseur_id.reset();
    a.fournisseur_nom.clear();
    a.date_commande = QStringLiteral("pas une date");
    a.notes = QStringLiteral("Livrer avant\r\nvendredi");
    ConfigCave c = boutique(QStringLiteral("A5"));
    c.adresse.clear();
    const QString chemin = sauver(a, c, QStringLiteral("bon_commande_sans_fournisseur"));
    Horloge::reinitialiser();

    const QString t = pdf_outils::texte(chemin);
    EXPECT_TRUE(t.contains(QStringLiteral("BC-000007 — 02/05/2026"))) << qPrintable(t);
    EXPECT_TRUE(t.contains(QStringLiteral("Sans fournisseur")));
    EXPECT_TRUE(t.contains(QStringLiteral("Livrer avant vendredi")));
    EXPECT_FALSE(t.contains(QStringLiteral("Cotonou")));
    const std::vector<pdf_outils::Mot> m = pdf_outils::mots(chemin);
    const pdf_outils::Mot* approuve = pdf_outils::trouver(m, QStringLiteral("Approuvé"));
    const pdf_outils::Mot* tiret = pdf_outils::trouver(m, QStringLiteral("—"), 1); // the first is the title's
    const pdf_outils::Mot* notes = pdf_outils::trouver(m, QStringLiteral("Notes"));
    const pdf_outils::Mot* fournisseur = pdf_outils::trouver(m, QStringLiteral("Fournisseur"));
    ASSERT_TRUE(approuve && tiret && notes && fournisseur);
    EXPECT_NEAR(tiret->xMin, approuve->xMin, 1);
    EXPECT_GT(tiret->yMin, approuve->yMax);
    // The two blocks share the width: the notes start at the middle of the page.
    EXPECT_NEAR(notes->xMin, 419.53 / 2, 2);
    EXPECT_NEAR(notes->yMin, fournisseur->yMin, 1);
}

// The logo only when the settings ask for it: the data first, a file when the data does not
// decode, and without any the shop's column centred on the page.
TEST(BonCommandePdf, LogoDonneesFichierOuAucun)
{
    QTemporaryDir dossier;
    ASSERT_TRUE(dossier.isValid());
    const QString fichier = dossier.filePath(QStringLiteral("logo.png"));
    {
        QFile f(fichier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(png(Qt::blue, 40, 40));
    }
    const QString rouge = QString::fromLatin1(png(Qt::red, 40, 40).toBase64());
    enum class Logo { Aucun, Rouge, Bleu };
    struct Cas {
        const char* nom;
        bool sur;
        QString donnees, chemin;
        Logo attendu;
    };
    const Cas cas[] = {
        {"donnees", true, rouge, fichier, Logo::Rouge},
        {"donnees_illisibles", true, QStringLiteral("pas*du*base64"), fichier, Logo::Bleu},
        {"fichier_absent", true, QString(), dossier.filePath(QStringLiteral("absent.png")), Logo::Aucun},
        {"desactive", false, rouge, fichier, Logo::Aucun},
    };
    const auto couleur = [](const QImage& i, bool (*test)(const QColor&)) {
        // The logo's box: 50 pt high under the top margin, at the left of the header (100 dpi).
        for (int x = 28; x < 100; ++x)
            for (int y = 28; y < 97; ++y)
                if (test(i.pixelColor(x, y))) return true;
        return false;
    };
    for (const Cas& k : cas) {
        SCOPED_TRACE(k.nom);
        ConfigCave c = boutique();
        c.logoSurPdf = k.sur;
        c.logoData = k.donnees;
        c.logoUrl = k.chemin;
        const QString chemin = pdf_outils::sauver(BonCommandePdf::generer(commande(3800), c),
                                                  QStringLiteral("bon_commande_logo_%1").arg(QLatin1String(k.nom)));
        const QImage page = pdf_outils::rendre(chemin, 1, 100);
        EXPECT_EQ(couleur(page, [](const QColor& p) { return p.red() > 200 && p.blue() < 60 && p.green() < 60; }),
                  k.attendu == Logo::Rouge);
        EXPECT_EQ(couleur(page, [](const QColor& p) { return p.blue() > 200 && p.red() < 60 && p.green() < 60; }),
                  k.attendu == Logo::Bleu);
        // The shop's name centred on the page without a logo, pushed right by it otherwise.
        const std::vector<pdf_outils::Mot> m = pdf_outils::mots(chemin);
        const pdf_outils::Mot* cave = pdf_outils::trouver(m, QStringLiteral("CAVE"));
        const pdf_outils::Mot* etoile = pdf_outils::trouver(m, QStringLiteral("ÉTOILE"));
        ASSERT_TRUE(cave && etoile);
        const double centre = (cave->xMin + etoile->xMax) / 2;
        if (k.attendu == Logo::Aucun)
            EXPECT_NEAR(centre, 595.28 / 2, 2);
        else
            EXPECT_NEAR(centre, (20 + 50 + 10 + 575.28) / 2, 2); // a square logo 50 pt wide, then 10
    }
}

// A long order flows over pages between rows: the head row once at the top of the table,
// no page number, the totals and signatures after the last line.
TEST(BonCommandePdf, LongueCommandeSurPlusieursPages)
{
    StockAppro a = commande(120 * 1000);
    a.lignes.clear();
    for (int i = 1; i <= 120; ++i)
        a.lignes << ligneAppro(QStringLiteral("Produit %1").arg(i, 3, 10, QLatin1Char('0')), 1, 1000);
    const QString chemin = sauver(a, boutique(), QStringLiteral("bon_commande_120_lignes"));
    const pdf_outils::Infos i = pdf_outils::infos(chemin);
    ASSERT_GE(i.pages, 3);
    pdf_outils::rendre(chemin, 2, 100);
    pdf_outils::rendre(chemin, i.pages, 100);
    const QString t = pdf_outils::texte(chemin);
    EXPECT_EQ(t.count(QStringLiteral("Désignation")), 1);
    EXPECT_FALSE(t.contains(QStringLiteral("Page")));
    for (int n = 1; n <= 120; ++n)
        EXPECT_EQ(t.count(QStringLiteral("Produit %1").arg(n, 3, 10, QLatin1Char('0'))), 1) << n;
    EXPECT_LT(t.indexOf(QStringLiteral("Produit 120")), t.indexOf(QStringLiteral("TOTAUX (120 articles)")));
    EXPECT_LT(t.indexOf(QStringLiteral("TOTAUX")), t.indexOf(QStringLiteral("Signature et cachet")));
    EXPECT_TRUE(t.contains(QStringLiteral("120 000")));
}
