#include "screens/parametres/onglets/parametres_stock_tab.h"
#include "screens/parametres/onglets/parametres_vente_tab.h"
#include "screens/parametres/onglets/section_parametres.h"

#include "screens/ecrans_support.h"
#include "screens/shared/snack_bar.h"
#include "support/attente.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The sale and stock tabs alone: the screen's record is `courante`, which a test may change
// after the tab opened (as another tab's save or the single-cashier switch does); a save is
// kept in `ecrits` and answered by the test through `repondre`.
template <class Onglet>
class OngletConfigTest : public ::testing::Test {
protected:
    void SetUp() override { AppTheme::appliquer(false); }

    Onglet& ouvrir(int largeur = 1000)
    {
        onglet = std::make_unique<Onglet>([this] { return courante; },
                                          [this](const ConfigCave& c, std::function<void(bool)> suite) {
                                              ecrits << c;
                                              reponse = std::move(suite);
                                          });
        onglet->resize(largeur, 900);
        onglet->show();
        QCoreApplication::processEvents(); // the layouts settle
        return *onglet;
    }
    void repondre(bool reussi)
    {
        ASSERT_TRUE(reponse);
        auto r = std::move(reponse);
        reponse = nullptr;
        r(reussi);
    }
    template <class W>
    W* enfant(const char* nom)
    {
        W* w = onglet->template findChild<W*>(QString::fromUtf8(nom));
        EXPECT_NE(w, nullptr) << nom;
        return w;
    }
    void saisir(const char* champ, const QString& texte)
    {
        QLineEdit* l = enfant<QLineEdit>(champ);
        l->selectAll();
        QTest::keyClicks(l, texte);
        if (texte.isEmpty()) QTest::keyClick(l, Qt::Key_Delete);
    }
    void choisir(const char* nom, const QString& valeur)
    {
        QComboBox* c = enfant<QComboBox>(nom);
        const int i = c->findData(valeur);
        ASSERT_GE(i, 0) << nom << " " << valeur.toStdString();
        c->setCurrentIndex(i);
        emit c->activated(i);
    }
    QPushButton* bouton() { return enfant<QPushButton>("boutonEnregistrer"); }
    QString dernierMessage()
    {
        const QList<SnackBar*> barres = onglet->window()->template findChildren<SnackBar*>();
        return barres.isEmpty() ? QString() : barres.last()->texte();
    }

    ConfigCave courante = ConfigCave::vide();
    QList<ConfigCave> ecrits;
    std::function<void(bool)> reponse;
    std::unique_ptr<Onglet> onglet;
};

using OngletVente = OngletConfigTest<ParametresVenteTab>;
using OngletStock = OngletConfigTest<ParametresStockTab>;

// --- sale tab ------------------------------------------------------------------------------

TEST_F(OngletVente, BoutonSuitModificationEtEnregistrement)
{
    ParametresVenteTab& t = ouvrir();
    EXPECT_EQ(bouton()->text(), QStringLiteral("Aucune modification"));
    EXPECT_FALSE(bouton()->isEnabled());

    enfant<QCheckBox>("interrupteurMobileMoney")->click();
    EXPECT_EQ(bouton()->text(), QStringLiteral("Enregistrer les modifications"));
    ASSERT_TRUE(bouton()->isEnabled());
    bouton()->click();
    EXPECT_EQ(bouton()->text(), QStringLiteral("Enregistrement…"));
    EXPECT_FALSE(bouton()->isEnabled());
    t._sauvegarder(); // one save at a time
    EXPECT_EQ(ecrits.size(), 1);

    // A refused write keeps the input and lets the user press again.
    repondre(false);
    EXPECT_EQ(dernierMessage(), QStringLiteral("Erreur lors de l'enregistrement"));
    EXPECT_TRUE(t.modifie());
    EXPECT_EQ(bouton()->text(), QStringLiteral("Enregistrer les modifications"));
    EXPECT_TRUE(bouton()->isEnabled());
    EXPECT_FALSE(enfant<QCheckBox>("interrupteurMobileMoney")->isChecked());

    bouton()->click();
    repondre(true);
    EXPECT_EQ(dernierMessage(), QStringLiteral("Paramètres enregistrés"));
    EXPECT_EQ(bouton()->text(), QStringLiteral("Aucune modification"));
    EXPECT_FALSE(bouton()->isEnabled());
    ASSERT_EQ(ecrits.size(), 2);
    EXPECT_FALSE(ecrits.last().mobileMoneyActif);
}

TEST_F(OngletVente, NombresLusEtRemontres)
{
    struct Cas {
        QString remise;
        double remiseAttendue;
        QString duree;
        int dureeAttendue;
    };
    const Cas cas[] = {
        {QStringLiteral("12,5"), 12.5, QStringLiteral(" 30 "), 30},
        {QStringLiteral("7.25"), 7.25, QString(), 0},
        {QString(), 0, QStringLiteral("7.5"), 0},
        {QStringLiteral("dix"), 0, QStringLiteral("abc"), 0},
        {QStringLiteral("inf"), 0, QStringLiteral("-3"), -3},
        {QStringLiteral("150"), 150, QStringLiteral("2"), 2},
    };
    for (const Cas& c : cas) {
        courante.remiseActivee = true;
        courante.avoirMonnaieValiditeValeur = 0;
        ParametresVenteTab& t = ouvrir();
        ASSERT_TRUE(enfant<QCheckBox>("caseDureeIllimitee")->isChecked());
        enfant<QCheckBox>("caseDureeIllimitee")->click();
        saisir("remiseDefautPct", c.remise);
        saisir("avoirMonnaieValeur", c.duree);
        const ConfigCave ecrit = t._buildConfig();
        EXPECT_DOUBLE_EQ(ecrit.remiseDefautPct, c.remiseAttendue) << c.remise.toStdString();
        EXPECT_EQ(ecrit.avoirMonnaieValiditeValeur, c.dureeAttendue) << c.duree.toStdString();
    }

    // What the next opening shows: 12.5 as 12.50, a whole number without decimals, 0 empty;
    // a duration below 1 opens as unlimited, with the field empty.
    struct Affichage {
        double remise;
        QString champRemise;
        int duree;
        bool illimitee;
        QString champDuree;
    };
    for (const Affichage& a : {Affichage{12.5, QStringLiteral("12.50"), 0, true, QString()},
                               Affichage{10, QStringLiteral("10"), -2, true, QString()},
                               Affichage{0, QString(), 15, false, QStringLiteral("15")}}) {
        courante.remiseDefautPct = a.remise;
        courante.avoirMonnaieValiditeValeur = a.duree;
        ouvrir();
        EXPECT_EQ(enfant<QLineEdit>("remiseDefautPct")->text(), a.champRemise);
        EXPECT_EQ(enfant<QCheckBox>("caseDureeIllimitee")->isChecked(), a.illimitee);
        EXPECT_EQ(enfant<QLineEdit>("avoirMonnaieValeur")->text(), a.champDuree);
        EXPECT_EQ(enfant<QWidget>("champDuree")->isVisible(), !a.illimitee);
    }
}

// A number outside its range, or not a whole number where one is due, marks its field and
// stops the save with a message naming it; the text stays as typed, and once right it saves.
TEST_F(OngletVente, NombresHorsLimitesBloquentLaSauvegarde)
{
    struct Cas {
        const char* champ;
        QString saisie;
        const char* ligne;
        QString erreur;
        QString libelle;
    };
    const QString remise = QStringLiteral("Remise par défaut (%)");
    const QString duree = QStringLiteral("Durée de validité des avoirs");
    const Cas cas[] = {
        {"remiseDefautPct", QStringLiteral("-10"), "erreurRemiseDefautPct", QStringLiteral("0 au moins"), remise},
        {"remiseDefautPct", QStringLiteral("1000"), "erreurRemiseDefautPct", QStringLiteral("100 au plus"), remise},
        {"remiseDefautPct", QStringLiteral("dix"), "erreurRemiseDefautPct", QStringLiteral("Nombre invalide"), remise},
        {"avoirMonnaieValeur", QStringLiteral("2,5"), "erreurAvoirMonnaieValeur", QStringLiteral("Nombre entier attendu"),
         duree},
        {"avoirMonnaieValeur", QStringLiteral("-3"), "erreurAvoirMonnaieValeur", QStringLiteral("0 au moins"), duree},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.saisie.toStdString());
        ecrits.clear();
        courante.remiseActivee = true;
        courante.avoirMonnaieValiditeValeur = 30;
        ouvrir();
        saisir(c.champ, c.saisie);
        bouton()->click();
        EXPECT_TRUE(ecrits.isEmpty());
        QLabel* ligne = enfant<QLabel>(c.ligne);
        EXPECT_TRUE(ligne->isVisible());
        EXPECT_EQ(ligne->text(), c.erreur);
        EXPECT_EQ(dernierMessage(), QStringLiteral("« %1 » : %2").arg(c.libelle, c.erreur));
        EXPECT_EQ(enfant<QLineEdit>(c.champ)->text(), c.saisie);
        saisir(c.champ, QStringLiteral("100"));
        EXPECT_FALSE(ligne->isVisible());
        bouton()->click();
        ASSERT_EQ(ecrits.size(), 1);
        repondre(true);
    }
    // Discounts off: the hidden field is not checked.
    ecrits.clear();
    courante.remiseActivee = true;
    ouvrir();
    saisir("remiseDefautPct", QStringLiteral("1000"));
    enfant<QCheckBox>("interrupteurRemises")->click();
    bouton()->click();
    EXPECT_EQ(ecrits.size(), 1);
}

// The fields this tab does not edit come from the record the screen holds at the save, not
// from the one the tab opened with: a later single-cashier switch, stock or shop save stays.
TEST_F(OngletVente, ChampsDesAutresOngletsSelonLaCopieCourante)
{
    courante.caissierUniqueActif = false;
    courante.seuilStockMinimumDefaut = 5;
    ParametresVenteTab& t = ouvrir();
    courante.caissierUniqueActif = true;
    courante.seuilStockMinimumDefaut = 3.75;
    courante.nom = QStringLiteral("Cave Awa");
    courante.magasinActif = true;
    courante.peremptionActivee = false;
    enfant<QCheckBox>("interrupteurCarte")->click();
    const ConfigCave ecrit = t._buildConfig();
    ConfigCave attendu = courante;
    attendu.carteActif = !courante.carteActif;
    EXPECT_EQ(ecrit, attendu);
}

// Hidden rows keep their value, which is saved; a stored value outside the drop-downs' items
// is kept until another is picked.
TEST_F(OngletVente, LignesMasqueesEtValeursHorsListe)
{
    courante.modeVenteCaisseActif = true;
    courante.routageCaisse = QStringLiteral("choisie");
    courante.venteEnLotVisiblePour = QStringLiteral("revendeur");
    courante.affichageStockType = QStringLiteral("vendable");
    courante.autoriserVenteStockReserve = true;
    courante.affichageStockReserve = QStringLiteral("point");
    ParametresVenteTab& t = ouvrir();
    EXPECT_TRUE(enfant<QWidget>("routageCaisse")->isVisible());
    EXPECT_TRUE(enfant<QWidget>("detailsStockReserve")->isVisible());
    QComboBox* visible = enfant<QComboBox>("venteEnLotVisiblePour");
    EXPECT_EQ(visible->currentText(), QStringLiteral("revendeur"));
    capturer(onglet.get(), QStringLiteral("parametres_vente_hors_liste"));

    enfant<QCheckBox>("interrupteurModeVenteCaisse")->click();
    EXPECT_FALSE(enfant<QWidget>("routageCaisse")->isVisible());
    choisir("affichageStockType", QStringLiteral("physique"));
    EXPECT_FALSE(enfant<QWidget>("detailsStockReserve")->isVisible());
    ConfigCave ecrit = t._buildConfig();
    EXPECT_FALSE(ecrit.modeVenteCaisseActif);
    EXPECT_EQ(ecrit.routageCaisse, QStringLiteral("choisie"));
    EXPECT_EQ(ecrit.affichageStockType, QStringLiteral("physique"));
    EXPECT_EQ(ecrit.affichageStockReserve, QStringLiteral("point"));
    EXPECT_EQ(ecrit.venteEnLotVisiblePour, QStringLiteral("revendeur"));

    choisir("venteEnLotVisiblePour", QStringLiteral("tous"));
    EXPECT_EQ(t._buildConfig().venteEnLotVisiblePour, QStringLiteral("tous"));

    // A routing that is neither segment selects none and is written as stored.
    courante.modeVenteCaisseActif = true;
    courante.routageCaisse = QStringLiteral("premiere");
    ParametresVenteTab& u = ouvrir();
    EXPECT_FALSE(enfant<QPushButton>("segment_toutes")->isChecked());
    EXPECT_FALSE(enfant<QPushButton>("segment_choisie")->isChecked());
    EXPECT_EQ(u._buildConfig().routageCaisse, QStringLiteral("premiere"));
    enfant<QPushButton>("segment_toutes")->click();
    EXPECT_EQ(u._buildConfig().routageCaisse, QStringLiteral("toutes"));
    EXPECT_TRUE(u.modifie());
}

// Two columns from 700 px; below, one, the left column's cards first.
TEST_F(OngletVente, UneOuDeuxColonnes)
{
    for (int largeur : {699, 700}) {
        ParametresVenteTab& t = ouvrir(largeur);
        EXPECT_EQ(t.deuxColonnes(), largeur >= 700) << largeur;
        QWidget* paiement = enfant<QCheckBox>("interrupteurCarte");
        QWidget* lot = enfant<QCheckBox>("interrupteurVenteEnLot");
        ASSERT_TRUE(paiement && lot);
        const QPoint p = paiement->mapTo(onglet.get(), QPoint());
        const QPoint l = lot->mapTo(onglet.get(), QPoint());
        if (largeur >= 700)
            EXPECT_GT(l.x(), p.x());
        else
            EXPECT_GT(l.y(), p.y()); // "Vente en lot" after "Moyens de paiement"
        // The page scrolls: no card is squeezed below what its wrapped texts need.
        for (QLabel* l : onglet->findChildren<QLabel*>()) {
            if (l->isVisible() && l->wordWrap()) {
                EXPECT_GE(l->height(), l->heightForWidth(l->width())) << largeur << " " << l->text().toStdString();
            }
        }
        capturer(onglet.get(), QStringLiteral("parametres_vente_%1").arg(largeur));
    }
}

// Ticking the settings one after another opens their rows and lengthens the page: the save
// button stays whole in view at the foot of the tab as the settings page has it on a 768-px
// screen, in two columns and in one, and the cards scroll above it.
TEST_F(OngletVente, BoutonEnregistrerToujoursEnVue)
{
    for (const int largeur : {1366, 650}) {
        SCOPED_TRACE(largeur);
        ouvrir(largeur);
        onglet->resize(largeur, 520);
        QCoreApplication::processEvents();
        for (QCheckBox* c : onglet->findChildren<QCheckBox*>()) {
            if (!c->objectName().startsWith(QStringLiteral("interrupteur")) || !c->isVisible()) continue;
            c->click();
            QCoreApplication::processEvents();
            QPushButton* b = bouton();
            const QRect r(b->mapTo(onglet.get(), QPoint()), b->size());
            EXPECT_TRUE(onglet->rect().contains(r)) << c->objectName().toStdString();
            EXPECT_EQ(b->visibleRegion().boundingRect(), b->rect()) << c->objectName().toStdString();
            EXPECT_TRUE(b->isEnabled());
        }
        // The page is longer than the tab: it scrolls, the button stays put.
        auto* defilement = onglet->findChild<QScrollArea*>();
        ASSERT_NE(defilement, nullptr);
        EXPECT_GT(defilement->verticalScrollBar()->maximum(), 0);
        const QPoint avant = bouton()->mapTo(onglet.get(), QPoint());
        defilement->verticalScrollBar()->setValue(defilement->verticalScrollBar()->maximum());
        EXPECT_EQ(bouton()->mapTo(onglet.get(), QPoint()), avant);
        capturer(onglet.get(), QStringLiteral("parametres_vente_tout_coche_%1").arg(largeur));
    }
}

TEST_F(OngletVente, FermeAvantLaReponse)
{
    ouvrir();
    enfant<QCheckBox>("interrupteurRemises")->click();
    bouton()->click();
    onglet.reset();
    repondre(true); // no flag, no message: the tab is gone
}

// --- stock tab -----------------------------------------------------------------------------

TEST_F(OngletStock, NombresLusEtRemontres)
{
    courante.seuilStockMinimumDefaut = 5;
    courante.seuilPeremptionJours = 7;
    ouvrir();
    EXPECT_EQ(enfant<QLineEdit>("seuilStockMinimum")->text(), QStringLiteral("5"));
    EXPECT_EQ(enfant<QLineEdit>("seuilPeremption")->text(), QStringLiteral("7"));
    courante.seuilStockMinimumDefaut = 2.5;
    ouvrir();
    EXPECT_EQ(enfant<QLineEdit>("seuilStockMinimum")->text(), QStringLiteral("2.50"));

    // What the record takes from the fields: an unreadable number keeps what is stored (the
    // save itself first checks the ranges, see below).
    struct Cas {
        QString minimum;
        double minimumAttendu;
        QString seuil;
        int seuilAttendu;
    };
    for (const Cas& c : {Cas{QStringLiteral("3,75"), 3.75, QStringLiteral(" 10 "), 10},
                         Cas{QString(), 2.5, QString(), 7},
                         Cas{QStringLiteral("-2"), -2, QStringLiteral("7.5"), 7},
                         Cas{QStringLiteral("x"), 2.5, QStringLiteral("-1"), -1}}) {
        ParametresStockTab& t = ouvrir();
        saisir("seuilStockMinimum", c.minimum);
        saisir("seuilPeremption", c.seuil);
        EXPECT_TRUE(t.modifie());
        const ConfigCave ecrit = t._buildConfig();
        EXPECT_DOUBLE_EQ(ecrit.seuilStockMinimumDefaut, c.minimumAttendu) << c.minimum.toStdString();
        EXPECT_EQ(ecrit.seuilPeremptionJours, c.seuilAttendu) << c.seuil.toStdString();
    }
}

TEST_F(OngletStock, SeuilsHorsLimitesBloquentLaSauvegarde)
{
    struct Cas {
        const char* champ;
        QString saisie;
        const char* ligne;
        QString message;
    };
    const Cas cas[] = {
        {"seuilStockMinimum", QStringLiteral("-1"), "erreurSeuilStockMinimum",
         QStringLiteral("« Stock minimum par défaut » : 0 au moins")},
        {"seuilPeremption", QStringLiteral("7,5"), "erreurSeuilPeremption",
         QStringLiteral("« Nombre de jours avant péremption déclenchant l'alerte » : Nombre entier attendu")},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.champ);
        ecrits.clear();
        ouvrir();
        saisir(c.champ, c.saisie);
        bouton()->click();
        EXPECT_TRUE(ecrits.isEmpty());
        EXPECT_TRUE(enfant<QLabel>(c.ligne)->isVisible());
        EXPECT_EQ(dernierMessage(), c.message);
        saisir(c.champ, QStringLiteral("10"));
        bouton()->click();
        ASSERT_EQ(ecrits.size(), 1);
        repondre(true);
    }
}

TEST_F(OngletStock, InterrupteursEtChampsDesAutresOnglets)
{
    courante.magasinActif = false;
    courante.etageMagasinActif = false;
    courante.peremptionActivee = true;
    ParametresStockTab& t = ouvrir(700);
    EXPECT_TRUE(t.deuxColonnes());
    // Sale settings and the switch saved since the tab opened stay as the screen holds them.
    courante.remiseActivee = true;
    courante.remiseDefautPct = 12.5;
    courante.caissierUniqueActif = true;

    // The warehouse shelf switches while the warehouse is off; expiry off hides its threshold,
    // whose edited text is still written.
    enfant<QCheckBox>("interrupteurEtageMagasin")->click();
    saisir("seuilPeremption", QStringLiteral("12"));
    enfant<QCheckBox>("interrupteurPeremption")->click();
    EXPECT_FALSE(enfant<QWidget>("blocSeuilPeremption")->isVisible());
    ConfigCave attendu = courante;
    attendu.etageMagasinActif = true;
    attendu.peremptionActivee = false;
    attendu.seuilPeremptionJours = 12;
    EXPECT_EQ(t._buildConfig(), attendu);
    capturer(onglet.get(), QStringLiteral("parametres_stock_700"));

    bouton()->click();
    repondre(true);
    EXPECT_EQ(dernierMessage(), QStringLiteral("Paramètres enregistrés"));
    EXPECT_FALSE(t.modifie());
    ParametresStockTab& u = ouvrir(699);
    EXPECT_FALSE(u.deuxColonnes());
    capturer(onglet.get(), QStringLiteral("parametres_stock_699"));
}

} // namespace
