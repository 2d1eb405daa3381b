#include "../../services/vente/ventes_ii_support.h"

#include "screens/couleurs_sombres.h"
#include "screens/ecrans_support.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/echec_chargement.h"
#include "screens/shared/impression_support.h"
#include "screens/shared/snack_bar.h"
#include "screens/vente/caisse_encaissement_screen.h"
#include "services/vente/caisse_encaissement_service.h"
#include "services/base/jeton_operation.h"
#include "services/vente/livraison_service.h"
#include "services/vente/vente_poste_service.h"
#include "support/proxy_tcp.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QScopeGuard>
#include <QTest>
#include "support/surveillance_gui.h"

#include <atomic>
#include <mutex>

namespace {

// A drawer that counts its pulses.
struct TiroirFaux : TiroirVente {
    std::atomic<int> ouvertures = 0;
    std::optional<QString> ouvrirTiroir() override
    {
        ++ouvertures;
        return std::nullopt;
    }
};

// What the screen printed or queued, through its fake printing steps.
struct ImpressionsFausses {
    std::mutex verrou;
    QList<int> ventes;         // folios whose sale ticket was printed
    QList<std::pair<double, double>> rendusEtMisDeCote; // of each sale ticket: change given back, surplus put aside
    QList<Avoir> avoirs;       // credit notes printed
    struct Relais {
        int id;
        QString type;
        double montant;
        QString clientNom;
        bool silencieux;
    };
    QList<Relais> relais;
    bool reporter = false;     // tickets passed on to the PC that prints

    QList<int> ventesImprimees()
    {
        std::lock_guard l(verrou);
        return ventes;
    }
    QList<Avoir> avoirsImprimes()
    {
        std::lock_guard l(verrou);
        return avoirs;
    }
};

class EcranEncaissementBd : public VentesIIBd {
protected:
    void SetUp() override
    {
        VentesIIBd::SetUp();
        AppTheme::appliquer(false);
        posteId = poste("Poste 1");
        caisseId = caisse("Caisse 1");
        awa = utilisateur("awa", "Awa");
        ali = utilisateur("ali", "Ali");
        produitId = produit("Castel", 10, 650);
        sql("UPDATE boutiques SET caissier_unique_actif = 0, routage_caisse = 'toutes'");
    }
    void TearDown() override
    {
        fermerDialogues();
        ecran.reset();
        // The release sent on closing must be done before the tables are emptied.
        attendre([&] { return nombre("SELECT COUNT(*) FROM folios WHERE verrouillee_par IS NOT NULL") == 0; }, 3000);
        VentesIIBd::TearDown();
    }

    // A folio as a sale station sends it: `quantite` units of the product for `total`.
    int envoyer(double total, const QString& livraison = QStringLiteral("livre"), std::optional<int> clientId = {},
                const QString& nom = {}, double quantite = 1)
    {
        VentePosteService::DonneesVenteEnAttente v;
        v.lignes = {ligne(produitId, quantite, total / quantite)};
        v.posteId = posteId;
        v.statutLivraison = livraison;
        v.clientId = clientId;
        v.clientNom = nom;
        const auto id = VentePosteService(*db).creerVenteEnAttente(v);
        EXPECT_TRUE(id.has_value());
        return id.value_or(0);
    }

    CaisseEncaissementScreen& ouvrir(int utilisateur, int largeur = 1200, bool avecCaisse = true)
    {
        DependancesEncaissement d;
        d.db = db.get();
        const std::optional<int> caisse = avecCaisse ? std::optional<int>(caisseId) : std::nullopt;
        d.caisseId = [caisse] { return caisse; };
        d.userId = [utilisateur] { return std::optional<int>(utilisateur); };
        d.userNomComplet = [] { return QStringLiteral("Awa Traoré"); };
        d.tiroir = tiroir;
        auto imp = impressions;
        d.configImpression = [imp] {
            TicketPrinterConfig c;
            c.reporterTicketsSurPc = imp->reporter;
            return c;
        };
        d.imprimerVente = [imp](const RecuVenteData& recu) -> std::optional<QString> {
            std::lock_guard l(imp->verrou);
            imp->ventes << recu.folioId;
            imp->rendusEtMisDeCote.append({recu.montantRendu, recu.versCompte});
            return std::nullopt;
        };
        d.imprimerAvoir = [imp](const Avoir& avoir, const ConfigCave&) -> std::optional<QString> {
            std::lock_guard l(imp->verrou);
            imp->avoirs << avoir;
            return std::nullopt;
        };
        d.relayer = [imp](QWidget*, int id, const QString& type, double montant, const OptionsRelais& o) {
            std::lock_guard l(imp->verrou);
            imp->relais.append({id, type, montant, o.clientNom, o.silencieux});
        };
        if (modifier) modifier(d);
        // Opened from an event of the loop, as the shell opens it: a watch sees the list's load.
        CaisseEncaissementScreen* e = nullptr;
        EXPECT_TRUE(parLaBoucleEtAttendre(
            [&] {
                e = new CaisseEncaissementScreen(d);
                ecran.reset(e);
                e->resize(largeur, 760);
                e->show();
            },
            [&] { return e && !e->chargement(); }));
        return *ecran;
    }

    void recharger(CaisseEncaissementScreen& e)
    {
        const int avant = e.chargementsAppliques();
        e.charger(true);
        ASSERT_TRUE(attendre([&] { return e.chargementsAppliques() > avant; }));
    }
    const VenteAEncaisser& vente(CaisseEncaissementScreen& e, int id)
    {
        for (const VenteAEncaisser& v : e.ventes())
            if (v.id == id) return v;
        ADD_FAILURE() << "vente " << id << " absente";
        static VenteAEncaisser vide;
        return vide;
    }
    // Opens the folio as the list's click does, from an event of the loop, and waits for it to be
    // read.
    void selectionner(CaisseEncaissementScreen& e, int id)
    {
        const VenteAEncaisser v = vente(e, id);
        ASSERT_TRUE(parLaBoucleEtAttendre([&e, v] { e.selectionner(v); }, [&] {
            return e.selection() && e.selection()->id == id && !e.chargementDetail();
        }));
    }
    // Opens the folio by a click on its row in the list, and waits for it to be read.
    void cliquerVente(CaisseEncaissementScreen& e, int id)
    {
        int rang = -1;
        for (int i = 0; i < e.ventes().size(); ++i)
            if (e.ventes()[i].id == id) rang = i;
        ASSERT_GE(rang, 0) << "vente " << id << " absente";
        const QRect r = e.liste()->visualRect(e.liste()->model()->index(rang, 0));
        QTest::mouseClick(e.liste()->viewport(), Qt::LeftButton, {}, r.center());
        ASSERT_TRUE(attendre([&] { return e.selection() && e.selection()->id == id && !e.chargementDetail(); }));
    }
    // Types `texte` over what the field holds, as the cashier does.
    void saisir(QLineEdit* champ, const QString& texte)
    {
        QTest::keyClick(champ, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(champ, Qt::Key_Backspace);
        QTest::keyClicks(champ, texte);
    }
    // The screen as shown once its pending layout requests are served.
    void capture(const QString& nom)
    {
        QApplication::processEvents();
        capturer(ecran.get(), nom);
    }
    QString snack()
    {
        const QList<SnackBar*> barres = ecran->findChildren<SnackBar*>();
        return barres.isEmpty() ? QString() : barres.last()->texte().replace(QChar(0x00A0), u' ');
    }
    QString texte(const char* nom)
    {
        auto* l = ecran->findChild<QLabel*>(QString::fromLatin1(nom));
        return l ? l->text().replace(QChar(0x00A0), u' ') : QStringLiteral("∅");
    }
    std::optional<int> detenteur(int folio)
    {
        const ValeurTexte v = valeur("SELECT verrouillee_par FROM folios WHERE id = :id", {{"id", folio}});
        return v ? std::optional<int>(v->toInt()) : std::nullopt;
    }
    // The ticket dialog once a collection is recorded, answered with `bouton`.
    void repondreTicket(const QString& bouton, const QString& capture = {})
    {
        QDialog* d = nullptr;
        ASSERT_TRUE(attendre([&] { return (d = dialogueOuvert<QDialog>("ticketEncaissement")); }));
        if (!capture.isEmpty()) capturer(d, capture);
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == bouton) b->click();
    }
    static void fermerDialogues()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
        QApplication::processEvents();
    }

    std::shared_ptr<TiroirFaux> tiroir = std::make_shared<TiroirFaux>();
    std::shared_ptr<ImpressionsFausses> impressions = std::make_shared<ImpressionsFausses>();
    std::function<void(DependancesEncaissement&)> modifier; // applied to what ouvrir builds
    std::unique_ptr<CaisseEncaissementScreen> ecran;
    int posteId = 0, caisseId = 0, awa = 0, ali = 0, produitId = 0;
};

// Another desk's lock, 9 then 11 minutes old; opening a second folio releases the first;
// the delivery warning; both widths; closing the screen releases the folio it holds.
TEST_F(EcranEncaissementBd, VerrouDUnCollegueSelectionEtFermeture)
{
    const int pris = envoyer(5000, "livre", {}, "Moussa");
    const int libre = envoyer(1300, "non_livre", {}, "Client de passage", 2);
    CaisseEncaissementService(*db).selectionner(pris, ali);
    sql("UPDATE folios SET verrouillee_depuis = NOW() - INTERVAL 9 MINUTE WHERE id = :id", {{"id", pris}});

    CaisseEncaissementScreen& e = ouvrir(awa);
    EXPECT_EQ(texte("titreFile"), "Ventes en attente (2)");
    EXPECT_TRUE(e.verrouilleeParAutre(vente(e, pris)));
    EXPECT_FALSE(e.verrouilleeParAutre(vente(e, libre)));
    capture(QStringLiteral("encaissement_file_verrou"));
    e.selectionner(vente(e, pris));
    EXPECT_EQ(snack(), "Cette vente est en cours de traitement par Ali.");
    EXPECT_FALSE(e.selection().has_value());

    // The colleague's lock lapses: no badge at the next reload, and it opens.
    sql("UPDATE folios SET verrouillee_depuis = NOW() - INTERVAL 11 MINUTE WHERE id = :id", {{"id", pris}});
    recharger(e);
    EXPECT_FALSE(e.verrouilleeParAutre(vente(e, pris)));
    selectionner(e, pris);
    EXPECT_EQ(detenteur(pris), awa);
    EXPECT_EQ(e.champNomClient()->text(), "Moussa");

    // Another folio: the first one is released before the second is taken.
    selectionner(e, libre);
    EXPECT_EQ(detenteur(pris), std::nullopt);
    EXPECT_EQ(detenteur(libre), awa);
    EXPECT_EQ(e.champNomClient()->text(), ""); // "Client de passage" names nobody
    EXPECT_EQ(e.lignes().size(), 1);
    EXPECT_FALSE(e.findChild<QLabel*>("avertissementLivraison")->isVisible());
    e.choisirLivraison(QStringLiteral("livre"));
    EXPECT_EQ(texte("avertissementLivraison"), "Le stock restant sera décrémenté à l'encaissement.");
    EXPECT_TRUE(e.findChild<QLabel*>("avertissementLivraison")->isVisible());
    capture(QStringLiteral("encaissement_detail_livraison"));

    // Typed input survives a reload while the folio stays listed.
    saisir(e.champMontantRecu(), "2000");
    recharger(e);
    EXPECT_EQ(e.champMontantRecu()->text(), "2000");
    EXPECT_EQ(e.statutLivraisonCorrige(), "livre");

    ecran->resize(600, 900);
    QApplication::processEvents();
    EXPECT_TRUE(e.etroit());
    capture(QStringLiteral("encaissement_etroit"));

    ecran.reset();
    ASSERT_TRUE(attendre([&] { return !detenteur(libre).has_value(); }));
}

// The pending sales on the keyboard: Down, End, Up and Home move along the list, the row
// framed; Return opens the sale the keyboard stands on, as a click does.
// The lines of the folio opened cannot be read: the cart says so, with the error and
// "Réessayer", never "Panier vide"; once the table is back, "Réessayer" shows the lines.
TEST_F(EcranEncaissementBd, LignesIllisiblesDisentLeurEchec)
{
    const int folio = envoyer(1300, "livre", {}, "Moussa", 2);
    CaisseEncaissementScreen& e = ouvrir(awa);
    TableCachee cachee = cacherTable(QStringLiteral("folio_lignes"));
    selectionner(e, folio);
    EXPECT_TRUE(e.lignes().isEmpty());
    auto* echec = e.findChild<EchecChargement*>(QStringLiteral("echecPanier"));
    ASSERT_TRUE(echec);
    // A widget added to a shown layout is shown on the next turn of the event loop.
    EXPECT_TRUE(attendre([&] { return echec->isVisible(); }));
    EXPECT_FALSE(echec->detail().isEmpty());
    EXPECT_FALSE(e.findChild<QTableWidget*>(QStringLiteral("panier"))->isVisible());
    capture(QStringLiteral("encaissement_lignes_illisibles"));

    cachee.rendre();
    echec->boutonReessayer()->click();
    ASSERT_TRUE(attendre([&] { return !e.chargementDetail() && e.lignes().size() == 1; }));
    EXPECT_FALSE(echec->isVisible());
    // A widget added to a shown layout is shown on the next turn of the event loop.
    EXPECT_TRUE(attendre([&] { return e.findChild<QTableWidget*>(QStringLiteral("panier"))->isVisible(); }));
}

TEST_F(EcranEncaissementBd, FileAuClavier)
{
    const QList<int> folios = {envoyer(1000, "livre", {}, "Awa"), envoyer(2000, "livre", {}, "Binta"),
                               envoyer(3000, "livre", {}, "Coumba")};
    CaisseEncaissementScreen& e = ouvrir(awa);
    ASSERT_EQ(e.liste()->model()->rowCount(), 3);
    e.liste()->setFocus();
    const auto ligne = [&] { return e.liste()->currentIndex().row(); };
    const auto folioCourant = [&] { return e.ventes().value(ligne()).id; };
    QTest::keyClick(e.liste(), Qt::Key_Home);
    EXPECT_EQ(ligne(), 0);
    QTest::keyClick(e.liste(), Qt::Key_Down);
    EXPECT_EQ(ligne(), 1);
    QTest::keyClick(e.liste(), Qt::Key_End);
    EXPECT_EQ(ligne(), 2);
    QTest::keyClick(e.liste(), Qt::Key_Up);
    EXPECT_EQ(ligne(), 1);
    QTest::keyClick(e.liste(), Qt::Key_Home);
    EXPECT_EQ(ligne(), 0);
    QTest::keyClick(e.liste(), Qt::Key_End);
    EXPECT_FALSE(e.selection().has_value()); // moving opens nothing
    const int dernier = folioCourant();
    EXPECT_TRUE(folios.contains(dernier));
    capture(QStringLiteral("encaissement_file_clavier"));
    QTest::keyClick(e.liste(), Qt::Key_Return);
    ASSERT_TRUE(attendre([&] { return e.selection() && e.selection()->id == dernier && !e.chargementDetail(); }));
    EXPECT_EQ(detenteur(dernier), awa);
}

// "Montant reçu" clicked into and left untouched while the keyboard moves without the cashier:
// another window takes it and gives it back, the screen narrows and widens again, the screen
// moves it to the list. The field stays empty and the sale "Comptant", with no message. The
// cashier's own leaving does read it: Tab from the empty field turns the sale to credit; an
// amount typed is read when the cashier leaves it, not when another window comes.
TEST_F(EcranEncaissementBd, MontantRecuLuSeulementQuandLeCaissierLeQuitte)
{
    const int folio = envoyer(10000, "livre", {}, "Moussa");
    CaisseEncaissementScreen& e = ouvrir(awa);
    e.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&e, 5000));
    cliquerVente(e, folio);
    QLineEdit* recu = e.champMontantRecu();
    const auto autreFenetre = [&] {
        QWidget autre;
        autre.resize(200, 100);
        autre.show();
        autre.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&autre, 5000));
        e.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&e, 5000));
    };
    const struct {
        const char* nom;
        std::function<void()> geste;
    } cas[] = {
        {"une autre fenêtre prend le clavier", autreFenetre},
        {"l'écran passe en étroit puis revient",
         [&] {
             e.resize(600, 760);
             QApplication::processEvents();
             e.resize(1200, 760);
             QApplication::processEvents();
         }},
        {"l'écran met le clavier dans la liste", [&] { e.liste()->setFocus(Qt::OtherFocusReason); }},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        QTest::mouseClick(recu, Qt::LeftButton);
        ASSERT_TRUE(recu->hasFocus());
        c.geste();
        QApplication::processEvents();
        EXPECT_EQ(e.modePaiement(), "cash");
        EXPECT_EQ(recu->text(), QString());
        EXPECT_EQ(e.champMobile()->text(), "0");
        EXPECT_EQ(snack(), QString());
    }

    // Tab from the empty field: nothing received, the sale on credit.
    QTest::mouseClick(recu, Qt::LeftButton);
    QTest::keyClick(recu, Qt::Key_Tab);
    EXPECT_EQ(e.modePaiement(), "credit");
    EXPECT_EQ(snack(), "Montant insuffisant — mode Crédit activé automatiquement.");

    // 10 000 typed, another window meanwhile: read only once the cashier leaves the field.
    QTest::mouseClick(recu, Qt::LeftButton);
    QTest::keyClicks(recu, "10000");
    autreFenetre();
    EXPECT_EQ(e.modePaiement(), "credit");
    EXPECT_EQ(recu->text(), "10000");
    QTest::mouseClick(e.liste()->viewport(), Qt::LeftButton, {}, QPoint(5, e.liste()->viewport()->height() - 5));
    EXPECT_EQ(e.modePaiement(), "cash");
}

// From the keyboard to the ticket: Return on the focused "Encaisser" collects; the ticket's
// question opens on "Imprimer" (its default, framed as the focused button) and answers Return
// with the ticket printed and Escape with none.
TEST_F(EcranEncaissementBd, QuestionDuTicketAuClavier)
{
    const struct {
        Qt::Key reponse;
        bool imprime;
    } cas[] = {{Qt::Key_Return, true}, {Qt::Key_Escape, false}};
    CaisseEncaissementScreen& e = ouvrir(awa);
    for (const auto& c : cas) {
        SCOPED_TRACE(c.imprime ? "Entrée" : "Échap");
        const int folio = envoyer(4000, "livre", {}, "Awa");
        recharger(e);
        cliquerVente(e, folio);
        saisir(e.champMontantRecu(), "4000");
        e.boutonEncaisser()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(e.boutonEncaisser(), Qt::Key_Return);
        QDialog* d = nullptr;
        ASSERT_TRUE(attendre([&] { return (d = dialogueOuvert<QDialog>("ticketEncaissement")); }));
        QPushButton *imprimer = nullptr, *ignorer = nullptr;
        for (QPushButton* b : d->findChildren<QPushButton*>()) {
            if (b->text() == "Imprimer") imprimer = b;
            if (b->text() == "Ignorer") ignorer = b;
        }
        ASSERT_TRUE(imprimer && ignorer);
        EXPECT_TRUE(imprimer->isDefault());
        EXPECT_EQ(d->focusWidget(), imprimer);
        const QImage avecFocus = imprimer->grab().toImage();
        capturer(d, QStringLiteral("encaissement_ticket_clavier"));
        ignorer->setFocus();
        EXPECT_NE(imprimer->grab().toImage(), avecFocus) << "le bouton qui a le clavier n'est pas marqué";
        imprimer->setFocus();
        QTest::keyClick(imprimer, c.reponse);
        ASSERT_TRUE(attendre([&] { return dialogueOuvert<QDialog>("ticketEncaissement") == nullptr; }));
        if (c.imprime) {
            EXPECT_TRUE(attendre([&] { return impressions->ventesImprimees().contains(folio); }));
        }
        EXPECT_EQ(statut(folio), "ferme");
    }
    QTest::qWait(100); // a print that would follow "Ignorer"
    EXPECT_EQ(impressions->ventesImprimees().size(), 1);
}

// At 1600 × 1000, twenty pending sales with long names and none chosen: the list scrolls down
// only, its rows cut their texts.
TEST_F(EcranEncaissementBd, FileSansDefilementLateral)
{
    sql("UPDATE tarifs SET stock_actuel = 100 WHERE id = :id", {{"id", produitId}});
    for (int i = 0; i < 20; ++i)
        envoyer(1000 + i, "livre", {}, QStringLiteral("Établissements Kouyaté et Fils, grand marché %1").arg(i));
    CaisseEncaissementScreen& e = ouvrir(awa, 1600);
    e.resize(1600, 1000);
    QApplication::processEvents();
    ASSERT_EQ(e.liste()->model()->rowCount(), 20);
    capture(QStringLiteral("encaissement_file_1600"));
    EXPECT_TRUE(e.liste()->verticalScrollBar()->isVisible());
    EXPECT_FALSE(e.liste()->horizontalScrollBar()->isVisible());
    EXPECT_EQ(e.liste()->horizontalScrollBar()->maximum(), 0);
    const QRect r = e.liste()->visualRect(e.liste()->model()->index(0, 0));
    EXPECT_LE(r.right(), e.liste()->viewport()->rect().right());
    EXPECT_GE(r.width(), e.liste()->viewport()->width() - 1);
}

// A walk-in client pays 12 000 on 10 000 with 2 000 to "Avoir": the drawer opens, one credit
// note is made and printed without asking, then the ticket is printed on request. Then a
// sale paid by Mobile Money alone with tickets relayed: no drawer, the preview still shows.
TEST_F(EcranEncaissementBd, TropPercuAvoirTiroirEtTicket)
{
    const int folio = envoyer(10000, "livre", {}, "Moussa");
    // The list's load, the selection, the amounts typed and the collection never hold the
    // window.
    SurveillanceGui surveillance;
    CaisseEncaissementScreen& e = ouvrir(awa);
    selectionner(e, folio);
    saisir(e.champMontantRecu(), "12000");
    saisir(e.champVersCompte(), "2000");
    EXPECT_EQ(texte("vousLuiDevez"), "2 000 FCFA");
    EXPECT_EQ(texte("especes"), "12 000 FCFA");
    EXPECT_EQ(texte("rendu"), "0 FCFA");
    QTest::mouseClick(e.boutonEncaisser(), Qt::LeftButton);
    ASSERT_TRUE(attendre([&] { return !e.encaissementEnCours(); }));
    surveillance.arreter();
    EXPECT_GUI_LIBRE(surveillance, 100);
    EXPECT_EQ(snack(), "Vente encaissée. Avoir de 2 000 FCFA enregistré.");
    ASSERT_TRUE(attendre([&] { return impressions->avoirsImprimes().size() == 1; }));
    EXPECT_EQ(impressions->avoirsImprimes()[0].motif, QStringLiteral("Trop perçu — vente N°%1").arg(folio));
    EXPECT_EQ(impressions->avoirsImprimes()[0].client_nom, "Moussa");
    ASSERT_TRUE(attendre([&] { return tiroir->ouvertures == 1; }));
    EXPECT_FALSE(e.selection().has_value());
    EXPECT_EQ(lignes("SELECT statut, vers_compte, caisse_id FROM folios WHERE id = :id", {{"id", folio}}),
              QStringList{QStringLiteral("ferme|0.00|%1").arg(caisseId)});
    EXPECT_EQ(compter("avoirs"), 1);
    repondreTicket(QStringLiteral("Imprimer"), QStringLiteral("encaissement_ticket"));
    ASSERT_TRUE(attendre([&] { return impressions->ventesImprimees() == QList<int>{folio}; }));
    {
        // The ticket shows the 2 000 as the credit note ("Avoir :"), not as change given back.
        std::lock_guard l(impressions->verrou);
        EXPECT_EQ(impressions->rendusEtMisDeCote.first(), std::make_pair(0.0, 2000.0));
    }

    // Relayed tickets, everything by Mobile Money.
    impressions->reporter = true;
    const int mobile = envoyer(4000);
    recharger(e);
    selectionner(e, mobile);
    saisir(e.champMontantRecu(), "4000");
    saisir(e.champMobile(), "4000");
    EXPECT_EQ(texte("especes"), "0 FCFA");
    e.encaisser();
    ASSERT_TRUE(attendre([&] { return !e.encaissementEnCours(); }));
    EXPECT_EQ(snack(), "Vente encaissée");
    repondreTicket(QStringLiteral("Aperçu"));
    QDialog* apercu = nullptr;
    ASSERT_TRUE(attendre([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w);
                d && d->isVisible() && d->windowTitle() == QStringLiteral("Ticket — Reçu N°%1").arg(mobile))
                apercu = d;
        return apercu != nullptr;
    }));
    apercu->reject();
    EXPECT_EQ(tiroir->ouvertures, 1);
    EXPECT_TRUE(impressions->relais.isEmpty()); // a preview is never queued

    // Relayed: the credit note silently, the ticket when asked.
    const int relaye = envoyer(3000, "livre", {}, "Fatou");
    recharger(e);
    selectionner(e, relaye);
    saisir(e.champMontantRecu(), "5000");
    saisir(e.champVersCompte(), "2000");
    e.encaisser();
    ASSERT_TRUE(attendre([&] { return !e.encaissementEnCours(); }));
    repondreTicket(QStringLiteral("Imprimer"));
    ASSERT_TRUE(attendre([&] { return impressions->relais.size() == 2; }));
    EXPECT_TRUE(attendre([&] { return tiroir->ouvertures == 2; }));
    std::lock_guard l(impressions->verrou);
    EXPECT_EQ(impressions->relais[0].type, "avoir");
    EXPECT_TRUE(impressions->relais[0].silencieux);
    EXPECT_EQ(impressions->relais[0].clientNom, "Fatou");
    EXPECT_DOUBLE_EQ(impressions->relais[0].montant, 2000);
    EXPECT_EQ(impressions->relais[1].type, "ticket_vente");
    EXPECT_EQ(impressions->relais[1].id, relaye);
    EXPECT_FALSE(impressions->relais[1].silencieux);
    EXPECT_EQ(impressions->avoirs.size(), 1);
}

// In the dark theme every figure and label of the folio opened stands out from the pane: the
// overpayment in the brand colour, the change in green, the rest of a credit sale in orange.
TEST_F(EcranEncaissementBd, MontantsLisiblesEnThemeSombre)
{
    AppTheme::appliquer(true);
    const auto clair = qScopeGuard([] { AppTheme::appliquer(false); });
    const int folio = envoyer(10000, "non_livre", {}, "Moussa");
    CaisseEncaissementScreen& e = ouvrir(awa);
    selectionner(e, folio);
    saisir(e.champMontantRecu(), "12000");
    saisir(e.champMobile(), "5000");
    QApplication::processEvents();
    ASSERT_EQ(texte("vousLuiDevez"), "2 000 FCFA");
    EXPECT_EQ(couleurs_sombres::textesPeuContrastes(&e), QStringList{});
    capture(QStringLiteral("encaissement_sombre_comptant"));
    e.choisirMode(QStringLiteral("credit"));
    saisir(e.champMontantRecu(), "4000");
    QApplication::processEvents();
    ASSERT_EQ(texte("resteAPayer"), "6 000 FCFA");
    EXPECT_EQ(couleurs_sombres::textesPeuContrastes(&e), QStringList{});
    capture(QStringLiteral("encaissement_sombre_credit"));
}

// A collection held up by the till's row (another connection holds it): meanwhile
// "Encaisser" is disabled and turns its ring in place of its text; both are gone once the
// collection is recorded.
TEST_F(EcranEncaissementBd, AnneauPendantUnEncaissementLent)
{
    const int folio = envoyer(10000, "livre", {}, "Moussa");
    CaisseEncaissementScreen& e = ouvrir(awa);
    selectionner(e, folio);
    saisir(e.champMontantRecu(), "10000");
    QPushButton* bouton = e.boutonEncaisser();
    ASSERT_TRUE(bouton->isEnabled());
    EXPECT_FALSE(e.anneauEncaissement()->isVisible());

    std::unique_ptr<ConnexionMariaDb> bloqueur = ServeurTest::actuel().connexionRoot();
    bloqueur->execute("START TRANSACTION");
    bloqueur->execute("SELECT id FROM caisses WHERE id = :id FOR UPDATE", {{"id", caisseId}});
    QTest::mouseClick(bouton, Qt::LeftButton);
    QTest::qWait(400);
    ASSERT_TRUE(e.encaissementEnCours());
    EXPECT_FALSE(bouton->isEnabled());
    EXPECT_TRUE(bouton->text().isEmpty());
    EXPECT_TRUE(e.anneauEncaissement()->isVisible());
    EXPECT_TRUE(bouton->rect().contains(e.anneauEncaissement()->geometry()));
    capture(QStringLiteral("encaissement_en_cours"));
    bloqueur->execute("ROLLBACK");

    ASSERT_TRUE(attendre([&] { return !e.encaissementEnCours(); }));
    EXPECT_EQ(snack(), "Vente encaissée");
    EXPECT_TRUE(e.anneauEncaissement()->isHidden());
    EXPECT_EQ(bouton->text(), "Encaisser");
    repondreTicket(QStringLiteral("Ignorer"));
    EXPECT_EQ(statut(folio), "ferme");

    // The next folio opens with the button ready.
    const int suivant = envoyer(2000);
    recharger(e);
    selectionner(e, suivant);
    EXPECT_TRUE(bouton->isEnabled());
    EXPECT_TRUE(e.anneauEncaissement()->isHidden());
}

// The collection's commit answer is lost after the server recorded it. The folio stays shown
// and locked through the 20-second reload although it is no longer pending; the list,
// "Annuler" and "Renvoyer" wait (another folio is not opened, nor its lock taken). "Réessayer"
// sends the same token, finds the collection and ends as a success: the drawer opens once,
// the credit note and the ticket print.
TEST_F(EcranEncaissementBd, IssueInconnueRechargementPuisReessai)
{
    const int folio = envoyer(5000, "livre", {}, "Moussa");
    const int autre = envoyer(1000);
    std::atomic<int> essais = 0;
    auto jetons = std::make_shared<QStringList>();
    DatabaseService* base = db.get();
    modifier = [&essais, jetons, base](DependancesEncaissement& d) {
        d.encaisser = [&essais, jetons, base](const CaisseEncaissementService::DonneesEncaissement& e) {
            *jetons << e.jeton;
            const auto r = CaisseEncaissementService(*base).encaisserAvecAvoir(e);
            if (++essais == 1) throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue);
            return r;
        };
    };
    CaisseEncaissementScreen& e = ouvrir(awa);
    selectionner(e, folio);
    saisir(e.champMontantRecu(), "7000");
    saisir(e.champVersCompte(), "2000");
    e.encaisser();
    ASSERT_TRUE(attendre([&] { return e.issueInconnue(); }));
    EXPECT_EQ(statut(folio), "ferme");
    EXPECT_EQ(tiroir->ouvertures.load(), 0);

    recharger(e);
    ASSERT_TRUE(e.selection().has_value());
    EXPECT_EQ(e.selection()->id, folio);
    EXPECT_EQ(e.ventes().size(), 1);
    EXPECT_EQ(e.champVersCompte()->text(), "2000");
    for (QWidget* w : std::initializer_list<QWidget*>{e.liste(), e.boutonAnnuler(), e.boutonRenvoyer(),
                                                      e.boutonEncaisser(), e.champMontantRecu()})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    e.selectionner(vente(e, autre));
    QTest::qWait(300);
    EXPECT_EQ(e.selection()->id, folio);
    EXPECT_FALSE(detenteur(autre).has_value());
    capture(QStringLiteral("encaissement_issue_inconnue"));

    QDialog* choix = nullptr;
    ASSERT_TRUE(attendre([&] { return (choix = dialogueOuvert<QDialog>("dialogueIssueInconnue")); }));
    for (QPushButton* b : choix->findChildren<QPushButton*>())
        if (b->text() == "Réessayer") b->click();
    repondreTicket(QStringLiteral("Imprimer"));
    ASSERT_TRUE(attendre([&] { return impressions->ventesImprimees() == QList<int>{folio}; }));
    ASSERT_TRUE(attendre([&] { return impressions->avoirsImprimes().size() == 1; }));
    EXPECT_EQ(impressions->avoirsImprimes()[0].motif, QStringLiteral("Trop perçu — vente N°%1").arg(folio));
    EXPECT_EQ(tiroir->ouvertures.load(), 1);
    EXPECT_EQ(essais.load(), 2);
    ASSERT_EQ(jetons->size(), 2);
    EXPECT_EQ(jetons->at(0), jetons->at(1));
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM paiements WHERE folio_id = :id", {{"id", folio}}), 1);
    EXPECT_EQ(compter("avoirs"), 1);
    EXPECT_FALSE(e.issueInconnue());
    EXPECT_FALSE(e.selection().has_value());
    EXPECT_TRUE(e.liste()->isEnabled());
}

// Given up after an unknown outcome: the folio held is let go, and since nothing was
// recorded it waits in the queue again for any desk.
TEST_F(EcranEncaissementBd, IssueInconnueAbandonLibereLeFolio)
{
    const int folio = envoyer(5000, "livre", {}, "Moussa");
    modifier = [](DependancesEncaissement& d) {
        d.encaisser = [](const CaisseEncaissementService::DonneesEncaissement&)
            -> std::optional<CaisseEncaissementService::ResultatEncaissement> {
            throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue);
        };
    };
    CaisseEncaissementScreen& e = ouvrir(awa);
    selectionner(e, folio);
    EXPECT_EQ(detenteur(folio), awa);
    saisir(e.champMontantRecu(), "5000");
    e.encaisser();
    ASSERT_TRUE(attendre([&] { return e.issueInconnue(); }));

    QDialog* choix = nullptr;
    ASSERT_TRUE(attendre([&] { return (choix = dialogueOuvert<QDialog>("dialogueIssueInconnue")); }));
    for (QPushButton* b : choix->findChildren<QPushButton*>())
        if (b->text() == "Abandonner le panier") b->click();
    QMessageBox* confirmation = nullptr;
    ASSERT_TRUE(attendre([&] { return (confirmation = ecran->findChild<QMessageBox*>()) && confirmation->isVisible(); }));
    for (QAbstractButton* b : confirmation->buttons())
        if (b->text() == "Abandonner") b->click();

    ASSERT_TRUE(attendre([&] { return !detenteur(folio).has_value(); }));
    EXPECT_FALSE(e.selection().has_value());
    EXPECT_EQ(statut(folio), "en_attente");
    EXPECT_TRUE(e.liste()->isEnabled());
}

// Credit mode, the refusals that keep the input: a credit sale without a name, the till
// being closed, too little stock to deliver; and a reload racing a collection.
TEST_F(EcranEncaissementBd, CreditRefusEtRechargementPendantLEncaissement)
{
    const int gerant = utilisateur("gerant", "Sanou");
    const int folio = envoyer(10000, "non_livre", {}, "Client de passage", 20); // 20 units, 10 in stock
    CaisseEncaissementScreen& e = ouvrir(awa);
    selectionner(e, folio);

    // 8 000 on 10 000: leaving the field switches to credit.
    saisir(e.champMontantRecu(), "8000");
    e.evaluerModePaiement();
    EXPECT_EQ(e.modePaiement(), "credit");
    EXPECT_EQ(snack(), "Montant insuffisant — mode Crédit activé automatiquement.");
    EXPECT_EQ(texte("resteAPayer"), "2 000 FCFA");
    capture(QStringLiteral("encaissement_credit"));
    e.encaisser();
    EXPECT_EQ(snack(), "Saisir un nom de client pour une vente à crédit");
    EXPECT_FALSE(e.encaissementEnCours());

    // Back to full payment; the till is being closed: its message, the input kept.
    saisir(e.champMontantRecu(), "10000");
    e.evaluerModePaiement();
    EXPECT_EQ(e.modePaiement(), "cash");
    verrouillerCaisse(caisseId, gerant);
    e.encaisser();
    ASSERT_TRUE(attendre([&] { return !e.encaissementEnCours(); }));
    EXPECT_EQ(snack(), "Cette caisse est en cours de clôture par Sanou, veuillez patienter.");
    EXPECT_EQ(e.champMontantRecu()->text(), "10000");
    ASSERT_TRUE(e.selection().has_value());
    EXPECT_EQ(statut(folio), "en_attente");
    sql("UPDATE caisses SET verrouillee_par = NULL, verrouillee_depuis = NULL");

    // Delivered now, with 10 units for 20: nothing recorded, the input kept.
    e.choisirLivraison(QStringLiteral("livre"));
    e.encaisser();
    ASSERT_TRUE(attendre([&] { return !e.encaissementEnCours(); }));
    EXPECT_EQ(snack(), "Stock insuffisant pour finaliser la livraison de cette vente.");
    EXPECT_EQ(e.champMontantRecu()->text(), "10000");
    EXPECT_EQ(statut(folio), "en_attente");
    EXPECT_DOUBLE_EQ(stock(produitId), 10);

    // A reload that lands while the collection runs changes nothing recorded.
    e.choisirLivraison(QStringLiteral("non_livre"));
    saisir(e.champMontantRecu(), "10000");
    saisir(e.champCarte(), "3000");
    e.encaisser();
    e.charger(true);
    ASSERT_TRUE(attendre([&] { return !e.encaissementEnCours(); }));
    repondreTicket(QStringLiteral("Ignorer"));
    EXPECT_EQ(lignes("SELECT statut, mode_paiement, CAST(montant_paye AS SIGNED), statut_livraison FROM folios "
                     "WHERE id = :id",
                     {{"id", folio}}),
              QStringList{"ferme|mixte|10000|non_livre"});
    EXPECT_EQ(lignes("SELECT mode_reglement, CAST(montant_paye AS SIGNED) FROM paiements ORDER BY mode_reglement"),
              (QStringList{"carte|3000", "especes|7000"}));
    EXPECT_EQ(impressions->ventesImprimees(), QList<int>{}); // "Ignorer" prints nothing
}

// A line sold by the pack; cancelling asks first and gives the stock back, sending back does
// not ask; with the single-cashier setting nothing is dimmed, and the lock still refuses.
TEST_F(EcranEncaissementBd, LotAnnulationRenvoiEtCaissierUnique)
{
    sql("UPDATE tarifs SET qte_par_colis = 12, stock_actuel = 100 WHERE id = :id", {{"id", produitId}});
    VentePosteService::DonneesVenteEnAttente v;
    v.lignes = {ligne(produitId, 24, 500, true)};
    v.posteId = posteId;
    const int lot = *VentePosteService(*db).creerVenteEnAttente(v);
    const int renvoi = envoyer(1000);
    const int pris = envoyer(2000);
    CaisseEncaissementService(*db).selectionner(pris, ali);
    sql("UPDATE boutiques SET caissier_unique_actif = 1");

    CaisseEncaissementScreen& e = ouvrir(awa);
    EXPECT_FALSE(e.verrouilleeParAutre(vente(e, pris)));
    e.selectionner(vente(e, pris));
    ASSERT_TRUE(attendre([&] { return snack() == "Cette vente est en cours de traitement par Ali."; }));
    EXPECT_FALSE(e.selection().has_value());

    selectionner(e, lot);
    auto* panier = e.findChild<QTableWidget*>("panier");
    ASSERT_EQ(panier->rowCount(), 1);
    QStringList cellules;
    for (int c = 1; c < 5; ++c) cellules << panier->item(0, c)->text().replace(QChar(0x00A0), u' ');
    EXPECT_EQ(cellules, (QStringList{"Lot 12", "6 000 FCFA", "2", "12 000 FCFA"}));

    e.renvoyer(*e.selection());
    ASSERT_TRUE(attendre([&] { return snack() == "Vente renvoyée au poste de vente pour correction"; }));
    EXPECT_FALSE(e.selection().has_value());
    EXPECT_EQ(statut(lot), "renvoyee");

    selectionner(e, renvoi);
    e.annuler(*e.selection());
    QMessageBox* question = nullptr;
    ASSERT_TRUE(attendre([&] { return (question = dialogueOuvert<QMessageBox>("confirmationAnnulation")); }));
    EXPECT_EQ(question->windowTitle(), "Annuler cette vente ?");
    for (QAbstractButton* b : question->buttons())
        if (b->text() == "Annuler la vente") b->click();
    ASSERT_TRUE(attendre([&] { return snack() == "Vente annulée, stock restitué"; }));
    EXPECT_FALSE(e.selection().has_value());
    EXPECT_EQ(statut(renvoi), "annule");
    EXPECT_DOUBLE_EQ(stock(produitId), 100 - 24 - 1); // the cancelled unit is back; the pack folio still holds its 24
    recharger(e);
    EXPECT_EQ(e.ventes().size(), 1);
}

// A folio of an inactive client account: the account is found, its credit offered and used,
// the overpayment goes to "Vers compte"; the two discount fields follow each other.
TEST_F(EcranEncaissementBd, CompteInactifSoldeEtRemise)
{
    const int cli = client("Awa", -3000);
    sql("UPDATE clients SET actif = 0 WHERE id = :id", {{"id", cli}});
    sql("UPDATE boutiques SET remise_activee = 1");
    const int folio = envoyer(10000, "livre", cli);
    CaisseEncaissementScreen& e = ouvrir(awa);
    selectionner(e, folio);
    ASSERT_TRUE(e.client().has_value());
    EXPECT_EQ(texte("nomClient"), "ESSAI VENTE Awa");
    EXPECT_FALSE(e.champNomClient()->isVisible());
    EXPECT_TRUE(e.caseSolde()->isVisible());
    EXPECT_EQ(texte("texteSolde"), "Utiliser le solde du compte (3 000 FCFA disponible)");

    saisir(e.champRemiseFcfa(), "1500");
    EXPECT_EQ(e.champRemisePct()->text(), "15");
    EXPECT_EQ(texte("net"), "8 500 FCFA");
    saisir(e.champRemisePct(), "12.5");
    EXPECT_EQ(e.champRemiseFcfa()->text(), "1250");
    EXPECT_EQ(texte("net"), "8 750 FCFA");
    saisir(e.champRemiseFcfa(), "1000");
    e.caseSolde()->setChecked(true);
    EXPECT_EQ(texte("net"), "6 000 FCFA");

    saisir(e.champMontantRecu(), "7000");
    saisir(e.champVersCompte(), "1000");
    capture(QStringLiteral("encaissement_compte_remise"));
    e.encaisser();
    ASSERT_TRUE(attendre([&] { return !e.encaissementEnCours(); }));
    EXPECT_EQ(snack(), "Vente encaissée");
    // 3 000 of credit used, 1 000 put on the account: −3 000 + 3 000 − 1 000.
    EXPECT_DOUBLE_EQ(solde(cli), -1000);
    EXPECT_EQ(compter("avoirs"), 0);
    EXPECT_EQ(lignes("SELECT CAST(remise AS SIGNED), CAST(solde_utilise AS SIGNED), CAST(vers_compte AS SIGNED) "
                     "FROM folios WHERE id = :id",
                     {{"id", folio}}),
              QStringList{"1000|3000|1000"});
    repondreTicket(QStringLiteral("Ignorer"));
}

// The client's credit read when the folio was opened is spent meanwhile by another desk: the
// collection that would use it is refused in the cashier's words, nothing recorded (the folio
// pending, no payment, the balance exact), the credit's box unticked and the balance read
// anew, which offers none; paid in cash, the folio is collected.
TEST_F(EcranEncaissementBd, CreditDuCompteDepenseAilleursRefuse)
{
    const int cli = client("Awa", -1000);
    const int premier = envoyer(1000, "livre", cli);
    const int second = envoyer(1000, "livre", cli);
    CaisseEncaissementScreen& e = ouvrir(awa);
    selectionner(e, second);
    EXPECT_EQ(texte("texteSolde"), "Utiliser le solde du compte (1 000 FCFA disponible)");
    CaisseEncaissementService::DonneesEncaissement ailleurs;
    ailleurs.caisseId = caisseId;
    ailleurs.folioId = premier;
    ailleurs.soldeUtilise = 1000;
    ailleurs.jeton = JetonOperation::nouveau();
    ASSERT_EQ(CaisseEncaissementService(*db).encaisser(ailleurs), premier);

    e.caseSolde()->setChecked(true);
    EXPECT_EQ(texte("net"), "0 FCFA");
    e.encaisser();
    ASSERT_TRUE(attendre([&] { return !e.encaissementEnCours(); }));
    EXPECT_EQ(snack(), "Le crédit de ce client n'est plus que de 0 FCFA : rechoisissez le client.");
    EXPECT_EQ(statut(second), "en_attente");
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM paiements WHERE folio_id = :id", {{"id", second}}), 0);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM jetons_operation WHERE type_operation = :t",
                     {{"t", JetonOperation::encaissement}}),
              1);
    EXPECT_DOUBLE_EQ(solde(cli), 0);
    EXPECT_FALSE(e.caseSolde()->isChecked());
    ASSERT_TRUE(attendre([&] { return e.client() && e.client()->solde == 0; }));
    EXPECT_FALSE(e.caseSolde()->isVisible());
    EXPECT_EQ(texte("net"), "1 000 FCFA");
    capture(QStringLiteral("encaissement_credit_compte_refuse"));

    saisir(e.champMontantRecu(), "1000");
    e.encaisser();
    ASSERT_TRUE(attendre([&] { return !e.encaissementEnCours(); }));
    repondreTicket(QStringLiteral("Ignorer"));
    EXPECT_EQ(lignes("SELECT statut, CAST(solde_utilise AS SIGNED) FROM folios ORDER BY id"),
              (QStringList{"ferme|1000", "ferme|0"}));
    EXPECT_DOUBLE_EQ(solde(cli), 0);
}

// A credit sale for a walk-in folio: the typed name finds or makes the client account, and
// the folio is recorded on it with what is left to pay.
TEST_F(EcranEncaissementBd, CreditDePassageNomme)
{
    const int folio = envoyer(10000);
    CaisseEncaissementScreen& e = ouvrir(awa);
    selectionner(e, folio);
    e.choisirMode(QStringLiteral("credit"));
    saisir(e.champMontantRecu(), "2500");
    saisir(e.champNomClient(), "  ESSAI VENTE Moussa ");
    e.encaisser();
    ASSERT_TRUE(attendre([&] { return !e.encaissementEnCours(); }));
    EXPECT_EQ(snack(), "Vente encaissée");
    repondreTicket(QStringLiteral("Ignorer"));
    EXPECT_EQ(lignes("SELECT c.nom, CAST(c.solde AS SIGNED), f.mode_paiement FROM folios f "
                     "JOIN clients c ON c.id = f.client_id WHERE f.id = :id",
                     {{"id", folio}}),
              QStringList{"ESSAI VENTE Moussa|7500|credit"});
    EXPECT_TRUE(attendre([&] { return tiroir->ouvertures == 1; })); // the advance was cash
}

// Another desk collected the folio first: this one is told, records nothing, and drops the
// folio at its next reload.
TEST_F(EcranEncaissementBd, UneAutreCaisseEncaisseEnPremier)
{
    const int folio = envoyer(3000, "livre", {}, "Moussa");
    CaisseEncaissementScreen& e = ouvrir(awa);
    selectionner(e, folio);
    saisir(e.champMontantRecu(), "5000");
    saisir(e.champVersCompte(), "2000");

    CaisseEncaissementService::DonneesEncaissement autre;
    autre.caisseId = caisse("Caisse 2");
    autre.folioId = folio;
    autre.montantEspeces = 3000;
    autre.montantRecu = 3000;
    ASSERT_TRUE(CaisseEncaissementService(*db).encaisser(autre).has_value());

    e.encaisser();
    ASSERT_TRUE(attendre([&] { return !e.encaissementEnCours(); }));
    EXPECT_EQ(snack(), "Erreur lors de l'encaissement");
    EXPECT_EQ(e.champMontantRecu()->text(), "5000");
    EXPECT_EQ(compter("avoirs"), 0);
    EXPECT_EQ(compter("paiements"), 1);
    EXPECT_EQ(tiroir->ouvertures, 0);
    recharger(e);
    EXPECT_FALSE(e.selection().has_value());
    EXPECT_TRUE(e.ventes().isEmpty());
}

// The station takes the folio back and sends it again changed (lines, total, client), or a
// deferred delivery changes it, while the desk shows it: "Encaisser" on what the desk showed
// is refused, nothing written (the folio pending, no payment, no token, the balances as they
// were), and the folio is shown as it now is, what was typed kept where it still applies
// (the credit's box only for the same client); then it is collected as shown. Each case
// also from a list read before the change: opened from it, the folio shows as it now is.
TEST_F(EcranEncaissementBd, VenteModifieeAuPosteEncaisseeCommeElleEst)
{
    const int biere = produit("Flag", 100, 500);
    using Ecran = CaisseEncaissementScreen;
    const auto cocher = [](Ecran& e, bool oui) {
        if (e.caseSolde()->isChecked() != oui) QTest::keyClick(e.caseSolde(), Qt::Key_Space);
        ASSERT_EQ(e.caseSolde()->isChecked(), oui);
    };
    const auto credit = [this](Ecran&) {
        for (QPushButton* b : ecran->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Crédit")) QTest::mouseClick(b, Qt::LeftButton);
    };
    enum Qui { passage, compteA, compteB };
    struct Cas {
        const char* nom;
        double soldeA, soldeB; // below 0: credit on the account
        QString livraison;
        double quantiteAvant;
        Qui clientAvant;
        std::function<void(Ecran&)> saisirAvant; // typed on the folio before the change
        double quantiteApres;  // 0: delivered at the depot instead of re-sent
        Qui clientApres;
        QString totalMontre;
        bool caseCochee;
        QString montantGarde;
        std::function<void(Ecran&)> regler; // the collection of the folio as it now is
        QString enBase; // total|paid|credit used|mode|delivery
        Qui clientEnBase;
        double soldeAFinal, soldeBFinal;
        QStringList paiements;
    };
    const QList<Cas> cas{
        {"solde du compte", -1000, 0, "livre", 2, compteA, [&](Ecran& e) { cocher(e, true); }, 1, compteA,
         "500 FCFA", true, "", [&](Ecran& e) { cocher(e, true); }, "500|0|500|especes|livre", compteA, -500, 0, {}},
        {"especes", 0, 0, "livre", 4, passage, [&](Ecran& e) { saisir(e.champMontantRecu(), "2000"); }, 1, passage,
         "500 FCFA", false, "2000", [&](Ecran& e) { saisir(e.champMontantRecu(), "2000"); },
         "500|2000|0|especes|livre", passage, 0, 0, {"especes|500"}},
        {"autre client a credit", -1000, -1000, "livre", 2, compteA, [&](Ecran& e) { cocher(e, true); }, 3, compteB,
         "1 500 FCFA", false, "", credit, "1500|0|0|credit|livre", compteB, -1000, 500, {}},
        {"tournee ajoutee", 0, 0, "livre", 1, passage, [&](Ecran& e) { saisir(e.champMontantRecu(), "500"); }, 3,
         passage, "1 500 FCFA", false, "500", [&](Ecran& e) { saisir(e.champMontantRecu(), "1500"); },
         "1500|1500|0|especes|livre", passage, 0, 0, {"especes|1500"}},
        {"livre au depot", 0, 0, "non_livre", 2, passage, [&](Ecran& e) { saisir(e.champMontantRecu(), "1000"); }, 0,
         passage, "1 000 FCFA", false, "1000", [&](Ecran& e) { saisir(e.champMontantRecu(), "1000"); },
         "1000|1000|0|especes|livre", passage, 0, 0, {"especes|1000"}},
    };
    int numero = 0;
    for (const Cas& c : cas) {
        for (const bool ouverteAvant : {true, false}) {
            SCOPED_TRACE(std::string(c.nom) + (ouverteAvant ? " (ouverte)" : " (liste lue avant)"));
            ++numero;
            const int a = client(QStringLiteral("A%1").arg(numero), c.soldeA);
            const int b = client(QStringLiteral("B%1").arg(numero), c.soldeB);
            const auto id = [&](Qui q) -> std::optional<int> {
                return q == compteA ? std::optional(a) : q == compteB ? std::optional(b) : std::nullopt;
            };
            VentePosteService poste(*db);
            VentePosteService::DonneesVenteEnAttente v;
            v.lignes = {ligne(biere, c.quantiteAvant, 500)};
            v.posteId = posteId;
            v.statutLivraison = c.livraison;
            v.clientId = id(c.clientAvant);
            v.clientNom = c.clientAvant == passage ? QStringLiteral("Moussa") : QString();
            const int folio = poste.creerVenteEnAttente(v).value_or(0);
            ASSERT_GT(folio, 0);

            Ecran& e = ouvrir(awa);
            if (ouverteAvant) {
                cliquerVente(e, folio);
                c.saisirAvant(e);
            }
            if (c.quantiteApres > 0) {
                ASSERT_TRUE(poste.reprendreVente(folio));
                VentePosteService::DonneesRenvoi r;
                r.folioId = folio;
                r.lignes = {ligne(biere, c.quantiteApres, 500)};
                r.statutLivraison = c.livraison;
                r.clientId = id(c.clientApres);
                r.clientNom = c.clientApres == passage ? QStringLiteral("Moussa") : QString();
                ASSERT_EQ(poste.modifierEtRenvoyer(r), folio);
            } else {
                const int l = int(nombre("SELECT id FROM folio_lignes WHERE folio_id = :id", {{"id", folio}}));
                ASSERT_TRUE(LivraisonService(*db).livrer("Dépôt", awa, folio, {{l, c.quantiteAvant}}, {}));
            }
            const int version = int(nombre("SELECT version FROM folios WHERE id = :id", {{"id", folio}}));
            const double stockModifie = stock(biere);

            if (ouverteAvant) {
                const qint64 jetons = compter("jetons_operation");
                QTest::mouseClick(e.boutonEncaisser(), Qt::LeftButton);
                ASSERT_TRUE(attendre([&] { return !e.encaissementEnCours(); }));
                EXPECT_EQ(snack(), "Cette vente a été modifiée au poste : vérifiez-la avant d'encaisser.");
                EXPECT_EQ(statut(folio), "en_attente");
                EXPECT_EQ(nombre("SELECT COUNT(*) FROM paiements WHERE folio_id = :id", {{"id", folio}}), 0);
                EXPECT_EQ(compter("jetons_operation"), jetons);
                EXPECT_DOUBLE_EQ(solde(a), c.soldeA);
                EXPECT_DOUBLE_EQ(solde(b), c.soldeB);
                EXPECT_DOUBLE_EQ(stock(biere), stockModifie);
                ASSERT_TRUE(attendre(
                    [&] { return e.selection() && e.selection()->version == version && !e.chargementDetail(); }));
                EXPECT_EQ(e.champMontantRecu()->text(), c.montantGarde);
                EXPECT_EQ(e.caseSolde()->isChecked(), c.caseCochee);
            } else {
                // The list read before the change still shows the folio as it was.
                EXPECT_NE(vente(e, folio).version, version);
                cliquerVente(e, folio);
            }
            // The folio as it now is: its lines, total, client and delivery.
            EXPECT_EQ(e.selection()->version, version);
            EXPECT_EQ(texte("total"), c.totalMontre);
            auto* panier = e.findChild<QTableWidget*>("panier");
            ASSERT_EQ(panier->rowCount(), 1);
            const double quantite = c.quantiteApres > 0 ? c.quantiteApres : c.quantiteAvant;
            EXPECT_EQ(panier->item(0, 3)->text(), QString::number(quantite));
            if (c.clientApres == passage) EXPECT_EQ(e.champNomClient()->text(), "Moussa");
            else EXPECT_EQ(texte("nomClient"),
                           QStringLiteral("ESSAI VENTE %1%2").arg(c.clientApres == compteA ? "A" : "B").arg(numero));
            EXPECT_EQ(e.statutLivraisonCorrige(), c.quantiteApres > 0 ? c.livraison : QStringLiteral("livre"));
            if (numero == 5) capture(QStringLiteral("encaissement_vente_modifiee"));

            c.regler(e);
            QTest::mouseClick(e.boutonEncaisser(), Qt::LeftButton);
            ASSERT_TRUE(attendre([&] { return !e.encaissementEnCours(); }));
            EXPECT_EQ(snack(), "Vente encaissée");
            repondreTicket(QStringLiteral("Ignorer"));
            EXPECT_EQ(lignes("SELECT CAST(montant_total AS SIGNED), CAST(montant_paye AS SIGNED), "
                             "CAST(solde_utilise AS SIGNED), mode_paiement, statut_livraison, IFNULL(client_id, 0), "
                             "statut, version FROM folios WHERE id = :id",
                             {{"id", folio}}),
                      QStringList{c.enBase
                                  + QStringLiteral("|%1|ferme|%2").arg(id(c.clientEnBase).value_or(0)).arg(version)});
            EXPECT_EQ(lignes("SELECT mode_reglement, CAST(montant_paye AS SIGNED) FROM paiements WHERE folio_id = :id",
                             {{"id", folio}}),
                      c.paiements);
            EXPECT_DOUBLE_EQ(solde(a), c.soldeAFinal);
            EXPECT_DOUBLE_EQ(solde(b), c.soldeBFinal);
            // The stock moved with the station's send and resend, and the delivery, only.
            EXPECT_DOUBLE_EQ(stock(biere), stockModifie);
        }
    }
}

// The 20-second reload lists the folio shown at another version (its seller sent it again
// changed): the folio is shown again as it now is, said in the cashier's words, with nothing
// pressed. A discount typed as a percentage follows the new total; one typed as an amount
// stays while the total holds it, and is dropped when above the new total rather than give
// the sale away.
TEST_F(EcranEncaissementBd, RechargementMontreLaVenteModifiee)
{
    sql("UPDATE boutiques SET remise_activee = 1");
    const int folio = envoyer(2000, "livre", {}, "Moussa", 4);
    VentePosteService poste(*db);
    const auto renvoyer = [&](double quantite) {
        ASSERT_TRUE(poste.reprendreVente(folio));
        VentePosteService::DonneesRenvoi r;
        r.folioId = folio;
        r.lignes = {ligne(produitId, quantite, 500)};
        r.clientNom = QStringLiteral("Moussa");
        ASSERT_EQ(poste.modifierEtRenvoyer(r), folio);
    };
    const auto version = [&] { return int(nombre("SELECT version FROM folios WHERE id = :id", {{"id", folio}})); };
    CaisseEncaissementScreen& e = ouvrir(awa);
    cliquerVente(e, folio);
    saisir(e.champRemisePct(), "10");
    EXPECT_EQ(e.champRemiseFcfa()->text(), "200");

    renvoyer(2);
    recharger(e);
    ASSERT_TRUE(attendre([&] { return e.selection()->version == version() && !e.chargementDetail(); }));
    EXPECT_EQ(snack(), "Cette vente a été modifiée au poste : vérifiez-la avant d'encaisser.");
    EXPECT_EQ(texte("total"), "1 000 FCFA");
    EXPECT_EQ(e.champRemisePct()->text(), "10");
    EXPECT_EQ(e.champRemiseFcfa()->text(), "100");
    EXPECT_EQ(texte("net"), "900 FCFA");

    saisir(e.champRemiseFcfa(), "800");
    renvoyer(1);
    recharger(e);
    ASSERT_TRUE(attendre([&] { return e.selection()->version == version() && !e.chargementDetail(); }));
    EXPECT_EQ(texte("total"), "500 FCFA");
    EXPECT_EQ(e.champRemiseFcfa()->text(), "0");
    EXPECT_EQ(texte("net"), "500 FCFA");

    saisir(e.champMontantRecu(), "500");
    QTest::mouseClick(e.boutonEncaisser(), Qt::LeftButton);
    ASSERT_TRUE(attendre([&] { return !e.encaissementEnCours(); }));
    EXPECT_EQ(snack(), "Vente encaissée");
    repondreTicket(QStringLiteral("Ignorer"));
    EXPECT_EQ(lignes("SELECT statut, CAST(montant_total AS SIGNED), CAST(remise AS SIGNED) FROM folios WHERE id = :id",
                     {{"id", folio}}),
              QStringList{"ferme|500|0"});
}

// A user without a cash desk sees why the screen cannot work, and nothing is read.
// The server goes away while a folio is being collected: the 20 s refresh fails, and the queue,
// the folio opened and the amount typed stay, a line saying the list could not be refreshed;
// once the server is back, the next refresh clears the line and keeps the folio.
TEST_F(EcranEncaissementBd, ActualisationEnEchecGardeLaVenteEnCours)
{
    const int folio = envoyer(1000, "livre", {}, "Moussa");
    ProxyTcp relais{static_cast<unsigned short>(ServeurTest::actuel().port)};
    BaseParRelais base(relais.port(), 200);
    ASSERT_TRUE(base.connecte());
    // The screen goes before the base it reads, whatever the test's outcome.
    struct Fermeture {
        std::unique_ptr<CaisseEncaissementScreen>& ecran;
        ProxyTcp& relais;
        BaseParRelais& base;
        ~Fermeture()
        {
            relais.reprendre();
            attendre([&] { return base.connecte(); }, 20000);
            ecran.reset();
            attendreFinTaches();
        }
    } fermeture{ecran, relais, base};
    modifier = [&base](DependancesEncaissement& d) { d.db = &base; };

    CaisseEncaissementScreen& e = ouvrir(awa);
    selectionner(e, folio);
    saisir(e.champMontantRecu(), "400");
    auto* ligne = e.findChild<QLabel*>(QStringLiteral("echecActualisation"));
    ASSERT_NE(ligne, nullptr);
    EXPECT_FALSE(ligne->isVisible());

    relais.suspendre();
    e.charger(true); // the 20 s refresh
    ASSERT_TRUE(attendre([&] { return ligne->isVisible(); }, 20000));
    EXPECT_TRUE(ligne->text().startsWith(QStringLiteral("Actualisation impossible : "))) << ligne->text().toStdString();
    ASSERT_TRUE(e.selection().has_value());
    EXPECT_EQ(e.selection()->id, folio);
    EXPECT_EQ(e.champMontantRecu()->text(), QStringLiteral("400"));
    EXPECT_EQ(e.ventes().size(), 1);
    EXPECT_EQ(texte("titreFile"), QStringLiteral("Ventes en attente (1)"));
    EXPECT_TRUE(e.boutonEncaisser()->isVisible());
    for (EchecChargement* voile : e.findChildren<EchecChargement*>())
        EXPECT_FALSE(voile->isVisible());
    capture(QStringLiteral("encaissement_actualisation_en_echec"));

    // "Réessayer" of a reload that shows its wait: the same.
    e.charger(false);
    ASSERT_TRUE(attendre([&] { return !e.chargement(); }, 20000));
    EXPECT_TRUE(ligne->isVisible());
    EXPECT_EQ(e.selection()->id, folio);
    EXPECT_EQ(e.champMontantRecu()->text(), QStringLiteral("400"));

    relais.reprendre();
    ASSERT_TRUE(attendre([&] { return base.connecte(); }, 20000));
    recharger(e);
    EXPECT_FALSE(ligne->isVisible());
    ASSERT_TRUE(e.selection().has_value());
    EXPECT_EQ(e.selection()->id, folio);
    EXPECT_EQ(e.champMontantRecu()->text(), QStringLiteral("400"));
    capture(QStringLiteral("encaissement_actualisation_revenue"));
}

TEST_F(EcranEncaissementBd, SansCaisse)
{
    envoyer(1000);
    CaisseEncaissementScreen& e = ouvrir(awa, 1200, false);
    EXPECT_TRUE(e.sansCaisse());
    EXPECT_TRUE(e.ventes().isEmpty());
    capture(QStringLiteral("encaissement_sans_caisse"));

    // The desk taken from the account once the screen is open: "Encaisser" says so in the
    // alert of the cash operations and records nothing.
    const int folio = envoyer(1500);
    auto caisseRattachee = std::make_shared<bool>(true);
    modifier = [caisse = caisseId, caisseRattachee](DependancesEncaissement& d) {
        d.caisseId = [caisse, caisseRattachee] {
            return *caisseRattachee ? std::optional<int>(caisse) : std::nullopt;
        };
    };
    CaisseEncaissementScreen& f = ouvrir(awa);
    selectionner(f, folio);
    saisir(f.champMontantRecu(), "1500");
    *caisseRattachee = false;
    QTest::mouseClick(f.boutonEncaisser(), Qt::LeftButton);
    QDialog* alerte = nullptr;
    ASSERT_TRUE(attendre([&] { return (alerte = dialogueOuvert<QDialog>("alerteCaisseRequise")); }));
    QStringList textes;
    for (QLabel* l : alerte->findChildren<QLabel*>()) textes << l->text();
    EXPECT_TRUE(textes.contains(QStringLiteral("Vous devez être rattaché à une caisse pour encaisser une vente.")))
        << textes.join(" | ").toStdString();
    EXPECT_FALSE(f.encaissementEnCours());
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM folios WHERE id = :id AND statut = 'en_attente'", {{"id", folio}}), 1);
}

} // namespace
