// The sale-station screen in a small window: what the seller reads of the products' names.
#include "screens/vente/poste_vente_support.h"

#include "core/utils/formatters.h"
#include "screens/shared/nom_coupe.h"
#include "screens/vente/liste_produits_vente.h"
#include "screens/vente/modele_produits_vente.h"
#include "screens/vente/panneau_panier.h"

#include <QApplication>
#include <QLabel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>

namespace {

// The station in a 900 × 600 window with long real names, each product picked by a click in the
// list and added by Return: the cart folds its pack and unit price columns into a line under the
// name, so that the name keeps the width of some 24 characters, cut in the middle with the whole
// name in its tooltip; the product list gives its names as much. A wide window keeps the columns.
TEST_F(PosteVenteBd, NomsLisiblesA900x600)
{
    const QStringList noms{QStringLiteral("Castel Beer 65cl caisse de 12"), QStringLiteral("Flag Spéciale 65cl casier de 12"),
                           QStringLiteral("Coca-Cola 33cl pack de 24 canettes")};
    for (const QString& nom : noms) produit(nom, 50, 650);
    for (const auto& [taille, etroit] : {std::pair{QSize(900, 600), true}, std::pair{QSize(1280, 800), false}}) {
        SCOPED_TRACE(taille.width());
        auto ecran = ouvrir(taille.width());
        ecran->resize(taille);
        QCoreApplication::processEvents();
        QTableView* vue = ecran->listeProduits()->vue();
        for (int r = 0; r < vue->model()->rowCount(); ++r) {
            const QModelIndex i = vue->model()->index(r, ModeleProduitsVente::colonneNom);
            if (!i.data().toString().contains(QStringLiteral("65cl")) && !i.data().toString().contains(QStringLiteral("33cl")))
                continue;
            vue->scrollTo(i);
            QTest::mouseClick(vue->viewport(), Qt::LeftButton, {}, vue->visualRect(i).center());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCoreApplication::processEvents();
            // The list's name column: the delegate keeps 16 px for the expiry dot.
            EXPECT_GE(vue->columnWidth(ModeleProduitsVente::colonneNom) - 16,
                      vue->fontMetrics().horizontalAdvance(i.data().toString().left(24)))
                << i.data().toString().toStdString();
        }
        ASSERT_EQ(ecran->etat().panier().taille(), noms.size());
        QCoreApplication::processEvents();

        PanneauPanier* panier = ecran->panneauPanier();
        EXPECT_EQ(panier->etroit(), etroit);
        for (int l = 0; l < noms.size(); ++l) {
            auto* nom = panier->ligne(l)->findChild<NomCoupe*>(QStringLiteral("nomLigne"));
            ASSERT_TRUE(nom);
            const QString entier = ecran->etat().panier().ligne(l).produit.nom;
            EXPECT_GE(nom->width(), nom->fontMetrics().horizontalAdvance(entier.left(24))) << entier.toStdString();
            EXPECT_GE(QString(nom->text()).remove(QChar(0x2026)).size(), 24) << nom->text().toStdString();
            EXPECT_TRUE(nom->text().endsWith(entier.right(3))) << "cut in the middle: " << nom->text().toStdString();
            EXPECT_TRUE(nom->toolTip().contains(entier.mid(12))) << nom->toolTip().toStdString();
            auto* sousNom = panier->ligne(l)->findChild<QLabel*>(QStringLiteral("conditionnementSousNom"));
            auto* colonne = panier->ligne(l)->findChild<QLabel*>(QStringLiteral("badgeLigne"));
            EXPECT_EQ(sousNom->isVisible(), etroit);
            EXPECT_EQ(colonne->isVisible(), !etroit);
            EXPECT_EQ(colonne->text(), QStringLiteral("Unité"));
            EXPECT_EQ(sousNom->text(), QStringLiteral("Unité · ") + Formatters::montant(650));
        }
        for (QWidget* pied : {static_cast<QWidget*>(ecran->totalPied()), static_cast<QWidget*>(ecran->boutonEnvoyer())})
            EXPECT_TRUE(enVue(pied)) << pied->objectName().toStdString();
        capturer(ecran.get(), QStringLiteral("poste_%1_noms_longs").arg(taille.width()));
    }
}

} // namespace
