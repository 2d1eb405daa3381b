/*
 * Checks against the test server that saves made from different settings tabs keep each other's
 * columns in the same boutiques row, and that a failed save leaves the input on screen. Each test
 * logs in an administrator, opens the screen through the fixture, drives the widgets by object
 * name and waits for the write to end before it reads the row back with SQL. The second test cuts
 * the relay between editing and saving, so the server has to be back before that last read.
 */
#include "screens/parametres/onglets/parametres_stock_tab.h"
#include "screens/parametres/onglets/parametres_vente_tab.h"
#include "screens/parametres/parametres_support.h"
#include "support/attente.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

using EcranParametresRegles = EcranParametresTest;

void saisir(QLineEdit* champ, const QString& texte)
{
    // With the old text selected, the first key typed replaces it; without this the new digits
    // would be inserted into the old value.
    champ->selectAll();
    QTest::keyClicks(champ, texte);
}

// The shop identity (saved as the shop tab does, through the screen), then the single-cashier
// switch, then the stock and sale tabs: each save keeps what the others stored.
TEST_F(EcranParametresRegles, IdentiteInterrupteurStockPuisVenteGardentTout)
{
    // These starting values differ from the ones expected at the end (switch 0 to 1, mobile money
    // 1 to 0, discount 0 to 12.5, threshold 5 to 3.75), so a column left unwritten or put back
    // shows.
    sql("UPDATE boutiques SET caissier_unique_actif = 0, mobile_money_actif = 1, remise_defaut_pct = 0, "
        "seuil_stock_minimum_defaut = 5 WHERE id = 1");
    connecter(QStringLiteral("admin"));
    ParametresScreen& e = ouvrir(2, 700);
    auto* vente = dynamic_cast<ParametresVenteTab*>(e.page(QStringLiteral("vente")));
    auto* stock = dynamic_cast<ParametresStockTab*>(e.page(QStringLiteral("stock")));
    ASSERT_TRUE(vente && stock);

    ConfigCave identite = *e.config();
    identite.nom = QStringLiteral("ESSAI PARAM Cave");
    bool identiteEcrite = false;
    e.executer([identite](ParametresService& p) { return p.sauvegarderConfig(identite); },
               [&](const ReponseSauvegarde& r) {
                   // The flag rises in the continuation of apresEcritureConfig, so the wait below
                   // covers the screen's own follow-up and not just the write.
                   e.apresEcritureConfig(r.reussi, [&](bool) { identiteEcrite = true; });
               });
    ATTENDRE(identiteEcrite);

    auto* interrupteur = e.findChild<QCheckBox*>(QStringLiteral("interrupteurCaissierUnique"));
    interrupteur->click();
    // This switch saves on its click, without the save button, so its write must end before the
    // stock tab starts the next one.
    ATTENDRE(!e.enregistrementCaissierUnique());

    saisir(stock->findChild<QLineEdit*>(QStringLiteral("seuilStockMinimum")), QStringLiteral("3,75"));
    stock->findChild<QPushButton*>(QStringLiteral("boutonEnregistrer"))->click();
    ATTENDRE_MS(!stock->enregistrement(), 10000);
    EXPECT_EQ(dernierMessage(), QStringLiteral("Paramètres enregistrés"));

    vente->findChild<QCheckBox*>(QStringLiteral("interrupteurMobileMoney"))->click();
    // The UPDATE above leaves remise_activee as it was. setChecked gives "on" from either state,
    // where a click would turn off a switch that was already on.
    vente->findChild<QCheckBox*>(QStringLiteral("interrupteurRemises"))->setChecked(true);
    saisir(vente->findChild<QLineEdit*>(QStringLiteral("remiseDefautPct")), QStringLiteral("12,5"));
    QCoreApplication::processEvents(); // the discount row just appeared
    capturer(&e, QStringLiteral("parametres_vente_modifie_700"));
    vente->findChild<QPushButton*>(QStringLiteral("boutonEnregistrer"))->click();
    ATTENDRE_MS(!vente->enregistrement(), 10000);
    EXPECT_EQ(dernierMessage(), QStringLiteral("Paramètres enregistrés"));
    EXPECT_FALSE(vente->modifie());

    const ResultatSql r = sql("SELECT nom, caissier_unique_actif, seuil_stock_minimum_defaut, mobile_money_actif, "
                              "remise_activee, remise_defaut_pct FROM boutiques WHERE id = 1");
    ASSERT_EQ(r.rows.size(), 1);
    // The columns are compared as text, with the scale the server returns: "3,75" comes back as
    // 3.7500 and "12,5" as 12.50.
    const QStringList attendu{QStringLiteral("ESSAI PARAM Cave"), QStringLiteral("1"), QStringLiteral("3.7500"),
                              QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("12.50")};
    for (int i = 0; i < attendu.size(); ++i) EXPECT_EQ(r.rows.first().valeur(i).value_or(QString()), attendu.at(i)) << i;
    EXPECT_EQ(e.config()->remiseDefautPct, 12.5);

    // The next opening shows the stored discount with two decimals.
    for (int largeur : {699, 700}) {
        // Opening again destroys the previous screen, so e, vente and stock must not be used from
        // here on. The widths 699 and 700 are the two sides of the limit where the sale tab goes
        // to two columns.
        ParametresScreen& f = ouvrir(2, largeur);
        auto* v = dynamic_cast<ParametresVenteTab*>(f.page(QStringLiteral("vente")));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->findChild<QLineEdit*>(QStringLiteral("remiseDefautPct"))->text(), QStringLiteral("12.50"));
        EXPECT_EQ(v->deuxColonnes(), largeur >= 700);
        capturer(&f, QStringLiteral("parametres_vente_%1").arg(largeur));
        f.barreOnglets()->setCurrentIndex(int(f.clesVisibles().indexOf(QStringLiteral("stock"))));
        capturer(&f, QStringLiteral("parametres_stock_%1").arg(largeur));
    }
}

// A save the server does not take keeps the input: the button offers it again.
TEST_F(EcranParametresRegles, EnregistrementRefuseGardeLaSaisie)
{
    connecter(QStringLiteral("admin"));
    ParametresScreen& e = ouvrir(3, 1000);
    auto* stock = dynamic_cast<ParametresStockTab*>(e.page(QStringLiteral("stock")));
    ASSERT_NE(stock, nullptr);
    // Read while the server still answers, to compare with the row once the save has failed.
    const QString avant = valeur("SELECT magasin_actif FROM boutiques WHERE id = 1");
    stock->findChild<QCheckBox*>(QStringLiteral("interrupteurMagasin"))->click();
    serveurArrete();
    auto* bouton = stock->findChild<QPushButton*>(QStringLiteral("boutonEnregistrer"));
    bouton->click();
    ATTENDRE_MS(!stock->enregistrement(), 20000);
    // The server gone says so in its own words, never the general message.
    const QStringList serveurParti{ErreurBd::messageIssueInconnue(), DatabaseService::messageConnexionPerdue(),
                                   QStringLiteral("Base de données inaccessible (127.0.0.1)")};
    EXPECT_TRUE(serveurParti.contains(dernierMessage())) << dernierMessage().toStdString();
    capturer(&e, QStringLiteral("parametres_stock_refuse"));
    // The fixture's db goes through the same relay, so the SQL read at the end needs this wait for
    // the reconnection.
    serveurRevenu();
    EXPECT_TRUE(stock->modifie());
    EXPECT_TRUE(bouton->isEnabled());
    EXPECT_EQ(bouton->text(), QStringLiteral("Enregistrer les modifications"));
    EXPECT_EQ(valeur("SELECT magasin_actif FROM boutiques WHERE id = 1"), avant);
}

} // namespace
