#include "screens/stock/onglets/flux_produits_tab.h"

#include "core/utils/horloge.h"
#include "screens/ecrans_support.h"
#include "services/stock/stock_support.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include "support/attente.h"
#include "screens/shared/echec_chargement.h"

namespace {

class OngletFlux : public StockBd {
protected:
    void TearDown() override
    {
        onglet.reset();
        StockBd::TearDown();
    }

    FluxProduitsTab& ouvrir(DatabaseService& base)
    {
        auto stock = std::make_shared<StockService>(base);
        onglet = std::make_unique<FluxProduitsTab>(stock, [] { return ConfigCave::vide(); });
        onglet->resize(1300, 700);
        onglet->show();
        attendre(0);
        return *onglet;
    }
    void attendre(int avant) { ATTENDRE_MS(onglet->chargementsAppliques() > avant, 10000); }

    std::unique_ptr<FluxProduitsTab> onglet;
};

TEST_F(OngletFlux, RetraitsDuJourEtOptions)
{
    const int flag = produit(QStringLiteral("Flag"), 10, 0, 1000);
    const int castel = produit(QStringLiteral("Castel"), 10, 0, 800, QStringLiteral("ESSAI STOCK Bières"));
    const QString aujourdhui = Horloge::aujourdhui().toString(QStringLiteral("yyyy-MM-dd"));
    ASSERT_TRUE(service->validerRetraitDefectueux(admin, aujourdhui,
                                                  {{false, QStringLiteral("Cassé / Abîmé"), flag, 2},
                                                   {false, QStringLiteral("Périmé"), castel, 1}}));
    FluxProduitsTab& t = ouvrir(*db);
    // Sales only at first: nothing sold.
    EXPECT_EQ(t.texteContenu(), QStringLiteral("Aucun mouvement sur cette période"));
    EXPECT_FALSE(t.boutonsPdfActifs());

    int n = t.chargementsAppliques();
    t._setOption(1, true);
    attendre(n);
    ASSERT_EQ(t.etat().donnees.size(), 2);
    EXPECT_TRUE(t.texteContenu().isEmpty());
    EXPECT_TRUE(t.boutonsPdfActifs());
    EXPECT_EQ(t.table()->nombreLignes(), 2);
    QTest::qWait(50);
    // A table that fits shows no scroll bar.
    EXPECT_FALSE(t.table()->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(t.table()->verticalScrollBar()->isVisible());
    capturer(&t, QStringLiteral("flux_produits_large"));
    t.resize(760, 600);
    QTest::qWait(50);
    capturer(&t, QStringLiteral("flux_produits_etroit"));

    // Saved as a PDF at the chosen path.
    QTemporaryDir dossier;
    const QString chemin = dossier.filePath(QStringLiteral("flux.pdf"));
    t._exporterPdf();
    QFileDialog* choix = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (choix = t.window()->findChild<QFileDialog*>(QStringLiteral("choixFichierPdf"))); }, 5000));
    EXPECT_TRUE(choix->selectedFiles().value(0).contains(QStringLiteral("flux_produits_")));
    emit choix->fileSelected(chemin);
    choix->close();
    ATTENDRE_MS(QFile::exists(chemin), 15000);
    ATTENDRE_MS(!t.findChild<QDialog*>(QStringLiteral("attentePdfFlux")) ||
                                 !t.findChild<QDialog*>(QStringLiteral("attentePdfFlux"))->isVisible(),
                             5000);

    // Choosing a product narrows the table to it.
    t._choisirProduit(castel);
    EXPECT_EQ(t.etat().categorie, QStringLiteral("ESSAI STOCK Bières"));
    EXPECT_EQ(t.table()->nombreLignes(), 1);

    // No flow at all: the hint, also while that load runs.
    t._setOption(0, false);
    n = t.chargementsAppliques();
    t._setOption(1, false);
    EXPECT_EQ(t.texteContenu(), QStringLiteral("Cochez au moins une option ci-dessus"));
    attendre(n);
    EXPECT_EQ(t.texteContenu(), QStringLiteral("Cochez au moins une option ci-dessus"));
    EXPECT_FALSE(t.boutonsPdfActifs());
}

TEST_F(OngletFlux, EchecDeChargementAffiche)
{
    DatabaseServiceTest horsLigne; // never connected
    FluxProduitsTab& t = ouvrir(horsLigne);
    EXPECT_TRUE(t.echec());
    EXPECT_EQ(t.texteContenu(), QString()); // not "Aucun mouvement sur cette période"
    ASSERT_NE(t.findChild<EchecChargement*>(), nullptr);
    EXPECT_TRUE(t.findChild<EchecChargement*>()->isVisibleTo(&t));
}

// Every chip and button of the tool bar keeps its natural width, whatever the tab's width and
// font: the bar goes onto two lines rather than cut "Entrées (commandes)" on both sides.
TEST_F(OngletFlux, BarreSansPuceTronquee)
{
    FluxProduitsTab& t = ouvrir(*db);
    QFont grande = t.font();
    grande.setPointSize(14);
    t.setFont(grande);
    // Inside the main window the tab gets the width it is given, not its minimum.
    QWidget hote;
    hote.resize(1800, 700);
    t.setParent(&hote);
    hote.show();
    for (const int largeur : {1250, 1400, 1700}) {
        t.setGeometry(0, 0, largeur, 600);
        QCoreApplication::processEvents();
        for (QAbstractButton* b : t.findChildren<QAbstractButton*>()) {
            if (!b->isVisible() || b->parentWidget() != &t) continue;
            EXPECT_GE(b->width(), b->sizeHint().width()) << largeur << " " << b->text().toStdString();
        }
    }
    t.setParent(nullptr);
}

// Three categories of products with two sale prices and one purchase price each.
QList<ProduitSortiCategorie> fluxFactices(int produits)
{
    QList<ProduitSortiCategorie> categories(3);
    for (int c = 0; c < categories.size(); ++c) categories[c].categorie = QStringLiteral("Catégorie %1").arg(c);
    for (int i = 0; i < produits; ++i) {
        ProduitSortiProduit p;
        p.id = i + 1;
        p.nom = QStringLiteral("Produit %1").arg(i);
        p.pvStandard = 1000 + i;
        p.lignesVente = {{1000.0 + i, 2, 2 * (1000.0 + i)}, {1100.0 + i, 1, 1100.0 + i}};
        p.lignesAchat = {{700.0 + i, 5, 5 * (700.0 + i)}};
        p.qteDefectueuse = i % 3;
        ProduitSortiCategorie& c = categories[i % categories.size()];
        c.totalVendu += 3 * (1000.0 + i) + 100;
        c.totalAchete += 5 * (700.0 + i);
        c.produits << p;
    }
    return categories;
}

// The head row stays at the top while the rows scroll under it, and goes sideways with them.
TEST(TableFlux, TeteFixePendantLeDefilement)
{
    TableFluxProduits table;
    table.resize(760, 500);
    table.setDonnees(fluxFactices(90), true, true, true);
    table.show();
    QCoreApplication::processEvents();
    const int bande = TableFluxProduits::hauteurBandeTete();
    const auto image = [&] { return table.viewport()->grab().toImage(); };
    const auto tete = [&](const QImage& i, int x, int largeur) { return i.copy(x, 0, largeur, bande); };
    const auto corps = [&](const QImage& i) { return i.copy(0, bande, i.width(), i.height() - bande); };
    const QImage enHaut = image();
    const int w = enHaut.width();
    QScrollBar* v = table.verticalScrollBar();
    ASSERT_EQ(table.nombreLignes(), 180);
    ASSERT_GT(v->maximum(), 5000);

    for (const int y : {v->maximum() / 2, v->maximum()}) {
        v->setValue(y);
        QCoreApplication::processEvents();
        const QImage defilee = image();
        EXPECT_TRUE(tete(defilee, 0, w) == tete(enHaut, 0, w)) << y;
        EXPECT_FALSE(corps(defilee) == corps(enHaut)) << y;
    }
    capturer(&table, QStringLiteral("flux_tete_fixe_en_bas"));
    // In small steps the window moves the rows' pixels it has: what it shows is what a full
    // paint gives, the head in place.
    v->setValue(0);
    QCoreApplication::processEvents();
    for (int pas = 0; pas < 15; ++pas) {
        v->setValue(v->value() + 37);
        QCoreApplication::processEvents();
    }
    const QImage fenetre = table.screen()->grabWindow(table.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage peinte = image().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(fenetre.copy(peinte.rect()) == peinte);
    EXPECT_TRUE(tete(peinte, 0, w) == tete(enHaut.convertToFormat(QImage::Format_RGB32), 0, w));
    // Scrolled by the wheel as well, back to the middle: the head the same.
    v->setValue(v->maximum() / 2);
    const int avant = v->value();
    QWheelEvent molette(QPointF(200, 300), table.viewport()->mapToGlobal(QPoint(200, 300)), QPoint(), QPoint(0, -120),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(table.viewport(), &molette);
    QCoreApplication::processEvents();
    EXPECT_GT(v->value(), avant);
    const QImage milieu = image();
    EXPECT_TRUE(tete(milieu, 0, w) == tete(enHaut, 0, w));

    // Sideways, the head moves with the rows.
    QScrollBar* h = table.horizontalScrollBar();
    ASSERT_GT(h->maximum(), 150);
    h->setValue(150);
    QCoreApplication::processEvents();
    const QImage decalee = image();
    EXPECT_TRUE(tete(decalee, 0, w - 150) == tete(milieu, 150, w - 150));
    EXPECT_TRUE(decalee.copy(0, bande, w - 150, 200) == milieu.copy(150, bande, w - 150, 200));
    capturer(&table, QStringLiteral("flux_tete_fixe_decalee"));
}

TEST(ColonnesPdfFlux, ProduitOuCategorieResteCoche)
{
    QSet<QString> tab;
    ColonnesPdfDialogFlux d({}, false, [&](const QString& cle, bool visible) {
        if (visible) tab.remove(cle);
        else tab.insert(cle);
    });
    d.show();
    EXPECT_FALSE(d.caseDe(QStringLiteral("marge"))->isEnabled()); // sales off
    d.caseDe(QStringLiteral("produit"))->click();
    EXPECT_EQ(tab, QSet<QString>{QStringLiteral("produit")});
    d.caseDe(QStringLiteral("categorie"))->click();
    EXPECT_TRUE(d.caseDe(QStringLiteral("categorie"))->isChecked());
    EXPECT_EQ(tab, QSet<QString>{QStringLiteral("produit")});
    capturer(&d, QStringLiteral("flux_colonnes_pdf"));
}

} // namespace
