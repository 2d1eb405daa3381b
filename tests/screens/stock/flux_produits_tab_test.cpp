#include "screens/stock/onglets/flux_produits_tab.h"

#include "core/utils/horloge.h"
#include "screens/ecrans_support.h"
#include "services/stock_support.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include "support/attente.h"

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

TEST_F(OngletFlux, EchecDeChargementDitEnRouge)
{
    DatabaseServiceTest horsLigne; // never connected
    FluxProduitsTab& t = ouvrir(horsLigne);
    EXPECT_TRUE(t.echec());
    EXPECT_EQ(t.texteContenu(), QStringLiteral("Impossible de charger les flux produits."));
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
