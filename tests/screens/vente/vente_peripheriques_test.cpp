// The direct sale screen with the real devices of the till: the pole display and the scale
// on pseudo-terminals that the test opens, the settings in the test's own preferences file.
#include "screens/vente/peripheriques_reels.h"
#include "screens/vente/vente_screen.h"

#include "screens/shared/app_theme.h"
#include "services/peripheriques/ticket_printer_service.h"
#include "documents/tickets_escpos.h"
#include "screens/vente/champ_code_barre.h"
#include "screens/shared/snack_bar.h"
#include "screens/vente/saisie_rapide.h"
#include "services/peripheriques/afficheur_client.h"
#include "services/peripheriques/port_serie_factice.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// The code is empty by default: the weighed product has none and is picked by its place in the
// list, not by a scan.
StockProduit produit(int id, const QString& nom, double stock, double prix, const QString& code = {})
{
    StockProduit p;
    p.id = id;
    p.nom = nom;
    p.stock_actuel = stock;
    p.pv_standard = prix;
    p.code_barre = code;
    return p;
}

// GoogleTest builds a new fixture for each test, so the folder, both ports and the settings are
// never shared between two tests.
class VentePeripheriques : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dossier.isValid());
        ASSERT_TRUE(afficheur.valide());
        ASSERT_TRUE(balance.valide());
        // Set before the settings are saved, so that they land in this test's temporary folder.
        qputenv("TARMELON_RACINE", dossier.path().toUtf8());
        AppTheme::appliquer(false);
        reglages.afficheurActif = true;
        reglages.afficheurPort = afficheur.nom;
        reglages.afficheurLargeur = 20;
        reglages.balanceActive = true;
        reglages.balancePort = balance.nom;
        reglages.codebarreActif = true;
        reglages.codebarreMode = QStringLiteral("direct");
        reglages.sauvegarder();
        // Emptied after the save: config() must then load what was just written, not what an
        // earlier test left in the cache.
        TicketPrinterService::viderCache();
    }
    void TearDown() override
    {
        // The port's closing is waited for here because TearDown runs before the fixture's members
        // go, the display's pseudo-terminal among them.
        AfficheurClient::fermerPortAfficheur().waitForFinished();
        TicketPrinterService::viderCache();
    }

    // Stock, clients and cash desk come from memory; only the devices are real, set up from the
    // saved settings. The caller owns the screen, which is shown and loaded on return.
    std::unique_ptr<VenteScreen> ouvrir()
    {
        DependancesVente d;
        ConfigCave cave = ConfigCave::vide();
        cave.nom = QStringLiteral("Cave de l'Étoile");
        StockProduit viande = produit(3, "Viande hachée", 20, 4000);
        viande.vendu_au_poids = true;
        d.source = SourceVente{
            .produits = [viande] { return QList<StockProduit>{produit(1, "Castel 65cl", 48, 650, "6001"), viande}; },
            .clients = [] { return QList<Client>{}; },
            .config = [cave] { return cave; },
            .configImpression = [] { return *TicketPrinterService::config(); },
            .reservations = [] { return QMap<int, double>{}; },
            .client = {},
        };
        d.caisseId = [] { return std::optional<int>(1); };
        const PeripheriquesVente reels = peripheriquesReels();
        d.afficheur = reels.afficheur;
        d.balance = reels.balance;
        d.tiroir = reels.tiroir;
        d.tpe = reels.tpe;
        auto ecran = std::make_unique<VenteScreen>(d);
        QSignalSpy charge(ecran.get(), &VenteScreen::chargementTermine);
        ecran->resize(1280, 800);
        ecran->show();
        // EXPECT and not ASSERT, whose bare return does not compile in a function that returns a
        // value.
        EXPECT_TRUE(charge.wait(5000));
        return ecran;
    }

    // The frame the display must get for these lines, folded like the tickets.
    QByteArray trame(const QString& l1, const QString& l2, bool centrer) const
    {
        // `centrer` goes in once per line: the greeting centres both, the total neither.
        return AfficheurClient::trameTexte(reglages, TicketsEscPos::_ascii(l1), TicketsEscPos::_ascii(l2), centrer,
                                           centrer);
    }

    QTemporaryDir dossier;
    Pty afficheur;
    Pty balance;
    TicketPrinterConfig reglages;
};

// The greeting when the screen opens, then the total after a scanned product, byte for byte.
TEST_F(VentePeripheriques, LAfficheurRecoitLAccueilPuisLeTotal)
{
    auto ecran = ouvrir();
    const QByteArray accueil = trame("Cave de l'Étoile", "BIENVENUE", true);
    // Read before the scan, otherwise these bytes would come ahead of the total's in the next
    // read.
    EXPECT_EQ(afficheur.lire(2000, accueil.size()), accueil);

    QTest::keyClicks(ecran->champCodeBarre(), "6001");
    QTest::keyClick(ecran->champCodeBarre(), Qt::Key_Return);
    ASSERT_EQ(ecran->etat().panier().taille(), 1);
    const QByteArray total = trame("TOTAL", "650 F", false);
    EXPECT_EQ(afficheur.lire(2000, total.size()), total);
}

// "Peser" listens to the scale's port: its 0.750 kg frame fills the quantity with 0,75; a
// silent scale leaves the quantity and says so.
TEST_F(VentePeripheriques, PeserRemplitLaQuantiteDepuisLaBalance)
{
    auto ecran = ouvrir();
    // Position 1 is the meat, second in the list given by ouvrir() and the one sold by weight.
    ecran->_selectionnerProduit(ecran->etat().produits().at(1));
    QPushButton* peser = ecran->saisieRapide()->boutonPeser();
    ASSERT_FALSE(peser->isHidden());
    QLineEdit* quantite = ecran->saisieRapide()->champQuantite();
    quantite->setText("1");

    // Atomic because the test's thread writes it while the player's thread reads it.
    std::atomic<bool> arret{false};
    // The frame is repeated every 100 ms until told to stop, so the reading does not depend on
    // when the screen starts to listen.
    std::thread joueur([&] {
        while (!arret) {
            balance.ecrire("ST,GS,+000.750kg\r\n");
            QThread::msleep(100);
        }
    });
    QSignalSpy fini(ecran.get(), &VenteScreen::pesageTermine);
    QTest::mouseClick(peser, Qt::LeftButton);
    // Kept and asserted only after join(): an ASSERT failing here would leave the test with the
    // thread still joinable, and its destructor would end the whole program.
    const bool lu = fini.wait(5000);
    arret = true;
    joueur.join();
    ASSERT_TRUE(lu);
    // The frame's 000.750 loses its padding zeros and takes a decimal comma.
    EXPECT_EQ(quantite->text(), "0,75");

    // Nothing comes from the scale now.
    balance.lire(200);
    // Neither the 0,75 just weighed nor an empty field, so a stale weight or a cleared quantity
    // would show.
    quantite->setText("2");
    QTest::mouseClick(peser, Qt::LeftButton);
    // wait() counts only a new emission, so the first weighing cannot satisfy it; the signal must
    // come after a failed reading too.
    ASSERT_TRUE(fini.wait(5000));
    EXPECT_EQ(quantite->text(), "2");
    const QList<SnackBar*> barres = ecran->window()->findChildren<SnackBar*>();
    ASSERT_FALSE(barres.isEmpty());
    EXPECT_EQ(barres.last()->texte(), "Aucune donnée reçue de la balance");
}

} // namespace
