#pragma once

// Fixture of the sale-station screen's tests.

#include "screens/vente/poste_vente_screen.h"

#include "screens/ecrans_support.h"
#include "screens/shared/snack_bar.h"
#include "screens/vente/saisie_rapide.h"
#include "services/base/poste_local_service.h"
#include "services/vente/ventes_support.h"
#include "support/attente.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

// The sale-station screen offscreen over the test server: this PC's assignment in the
// test's own preferences, the real services, the shop's routing setting restored after.
class PosteVenteBd : public VentesBd {
protected:
    void SetUp() override
    {
        VentesBd::SetUp();
        routage = valeur("SELECT routage_caisse FROM boutiques LIMIT 1");
        services = std::make_unique<ServicesEcranTest>(*db);
        posteId = poste("Comptoir");
        PosteLocalService::assigner(posteId);
    }
    void TearDown() override
    {
        sql("UPDATE boutiques SET routage_caisse = :r", {{"r", routage ? QVariant(*routage) : QVariant()}});
        services.reset();
        VentesBd::TearDown();
    }

    std::unique_ptr<PosteVenteScreen> ouvrir(int largeur = 1280,
                                             std::function<void(DependancesPosteVente&)> modifier = {})
    {
        DependancesPosteVente d = DependancesPosteVente::services(services->services);
        if (modifier) modifier(d);
        // Opened from an event of the loop, as the shell opens it: a watch sees the lists' load.
        std::unique_ptr<PosteVenteScreen> ecran;
        EXPECT_TRUE(parLaBoucleEtAttendre(
            [&] {
                ecran = std::make_unique<PosteVenteScreen>(d);
                ecran->resize(largeur, 800);
                ecran->show();
            },
            [&] { return ecran && !ecran->enChargement(); }));
        return ecran;
    }
    static QString dernierMessage(QWidget& ecran)
    {
        const QList<SnackBar*> b = ecran.window()->findChildren<SnackBar*>();
        return b.isEmpty() ? QString() : b.last()->texte();
    }
    // The product chosen, its quantity typed and the line added, in one event of the loop.
    static void ajouter(PosteVenteScreen& ecran, int produitId, const QString& quantite)
    {
        EXPECT_TRUE(parLaBoucleEtAttendre(
            [&] {
                for (const StockProduit& p : ecran.etat().produits())
                    if (p.id == produitId) ecran._selectionnerProduit(p);
                ecran.saisieRapide()->champQuantite()->setText(quantite);
                ecran._ajouterLigne();
            },
            [] { return true; }));
    }
    static bool envoyer(PosteVenteScreen& ecran)
    {
        QSignalSpy fin(&ecran, &PosteVenteScreen::envoiTermine);
        QTest::mouseClick(ecran.boutonEnvoyer(), Qt::LeftButton);
        return fin.count() > 0 || fin.wait(10000);
    }

    ValeurTexte routage;
    std::unique_ptr<ServicesEcranTest> services;
    int posteId = 0;
};
