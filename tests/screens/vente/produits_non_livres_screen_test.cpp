#include "historique_ecrans_support.h"

#include "screens/shared/champ_date.h"
#include "screens/shared/champ_recherche.h"
#include "screens/shared/echec_chargement.h"
#include "screens/shared/impression_support.h"
#include "screens/vente/livraison_dialogues.h"
#include "screens/vente/produits_non_livres_screen.h"
#include "services/peripheriques/ticket_printer_service.h"
#include "services/peripheriques/ticket_printer_config.h"
#include "support/attente.h"
#include "support/proxy_tcp.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace {

class EcranNonLivresBd : public EcranApresVenteBd {
protected:
    ProduitsNonLivresScreen& nonLivres(int largeur = 1200)
    {
        auto& e = ouvrir<ProduitsNonLivresScreen>(largeur);
        attendreListe(e);
        return e;
    }
    static void attendreListe(ProduitsNonLivresScreen& e) { ASSERT_TRUE(attendre([&] { return !e.chargement(); })); }
    static void attendreLignes(ProduitsNonLivresScreen& e)
    {
        ASSERT_TRUE(attendre([&] { return e.selection() && !e.chargementDetail(); }));
    }
    int venteNonLivree(const char* quand, std::optional<int> client = std::nullopt)
    {
        ParametresSql c{{"created_at", quand}, {"statut", "ferme"}, {"statut_livraison", "non_livre"},
                        {"montant_total", 3000}};
        if (client) c.insert("client_id", *client);
        return folio(c);
    }
    static const VenteNonLivree& trouver(const ProduitsNonLivresScreen& e, int folioId)
    {
        for (const VenteNonLivree& v : e.ventes())
            if (v.folioId == folioId) return v;
        throw std::runtime_error("vente absente");
    }
};

// The first list has no lower bound: a sale of two years ago is listed and "Du" takes its
// day; "Actualiser" keeps it; the "Au" day counts up to 23:59:59.
TEST_F(EcranNonLivresBd, PremiereListeSansBorneEtPeriode)
{
    const int p = produit("Bière", 50);
    const int vieille = venteNonLivree("2024-01-20 08:00:00");
    ligneFolio(vieille, p, 4, 1, 1000, "Bière");
    const int soir = venteNonLivree("2026-03-15 23:59:00", client("Awa Diallo"));
    ligneFolio(soir, p, 2, 0, 1000, "Bière");

    ProduitsNonLivresScreen& e = nonLivres();
    EXPECT_EQ(e.ventes().size(), 2);
    EXPECT_EQ(e.debut(), QDate(2024, 1, 20));
    EXPECT_EQ(e.findChild<ChampDate*>("du")->date(), QDate(2024, 1, 20));
    EXPECT_EQ(e.findChild<QLabel*>("footerNonLivres")->text(), "2 vente(s) non livrée(s)");
    capturer(&e, QStringLiteral("produits_non_livres_1200"));
    bouton("actualiser")->click();
    attendreListe(e);
    EXPECT_EQ(e.ventes().size(), 2);

    // "passage" finds the sale without a client, "diallo" the other.
    auto* champ = e.findChild<ChampRecherche*>("recherche");
    QTest::keyClicks(champ, QStringLiteral("passage"));
    ASSERT_TRUE(attendre([&] { return e.ventes().size() == 1 && !e.chargement(); }));
    EXPECT_EQ(e.ventes()[0].folioId, vieille);

    // Enter reloads at once, the text unchanged too; a text just edited and sent by Enter is
    // read once, its pause's load never comes after.
    const int lectures = e.lecturesListe();
    QTest::keyClick(champ, Qt::Key_Return);
    EXPECT_EQ(e.lecturesListe(), lectures + 1);
    attendreListe(e);
    QTest::keyClick(champ, Qt::Key_Backspace);
    QTest::keyClick(champ, Qt::Key_Return);
    EXPECT_EQ(e.lecturesListe(), lectures + 2);
    attendreListe(e);
    // The field's pause, had Enter left it running: its end reads nothing more.
    const QList<QTimer*> pauses = champ->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(pauses.isEmpty());
    for (QTimer* pause : pauses) {
        if (!pause->isActive()) continue;
        QSignalSpy finPause(pause, &QTimer::timeout);
        ASSERT_TRUE(finPause.wait(delaiAttenteMs));
        attendreListe(e);
    }
    EXPECT_EQ(e.lecturesListe(), lectures + 2);
    EXPECT_EQ(e.ventes().size(), 1);

    // "Du" after "Au": an empty list and no message.
    e.findChild<ChampRecherche*>("recherche")->clear();
    e.findChild<ChampDate*>("au")->setDate(QDate(2024, 1, 19));
    attendreListe(e);
    EXPECT_TRUE(e.ventes().isEmpty());
    EXPECT_TRUE(snack().isEmpty());
}

TEST_F(EcranNonLivresBd, AucuneVenteNonLivree)
{
    ProduitsNonLivresScreen& e = nonLivres(699);
    EXPECT_TRUE(e.etroit());
    EXPECT_EQ(e.debut(), QDate(2025, 3, 15));
    EXPECT_TRUE(e.findChild<QLabel*>("aucuneVenteNonLivree")->isVisible());
    EXPECT_FALSE(bouton("imprimerListe")->isEnabled());
    EXPECT_EQ(e.findChild<QLabel*>("footerNonLivres")->text(), "0 vente(s) non livrée(s)");
    capturer(&e, QStringLiteral("produits_non_livres_vide_699"));
}

// A partial delivery, then the rest through the dialog: stock leaves at each delivery, the
// sale leaves the list once delivered in full; the history lists both deliveries.
TEST_F(EcranNonLivresBd, LivraisonPartiellePuisComplete)
{
    connecter();
    const int biere = produit("Bière", 50);
    const int jus = produit("Jus", 20);
    const int f = venteNonLivree("2026-03-14 11:00:00", client("Moussa"));
    const int lBiere = ligneFolio(f, biere, 1200, 0, 100, "Bière");
    const int lJus = ligneFolio(f, jus, 3, 0, 100, "Jus");
    sql("UPDATE tarifs SET stock_actuel = 2000 WHERE id = :id", {{"id", biere}});

    ProduitsNonLivresScreen& e = nonLivres();
    e.selectionner(trouver(e, f));
    attendreLignes(e);
    ASSERT_EQ(e.lignes().size(), 2);
    EXPECT_EQ(bouton("livrer")->text(), "Livrer (2 produit(s) restant(s))");

    e.ouvrirLivraison();
    DialogueLivraison* d = nullptr;
    ASSERT_TRUE(attendre([&] { return (d = dialogueOuvert<DialogueLivraison>()); }));
    EXPECT_EQ(d->champ(lBiere)->text(), QStringLiteral("1\u00A0200"));
    d->champ(lJus)->setText(QStringLiteral("1,5"));
    capturer(d, QStringLiteral("produits_non_livres_dialogue_livraison"));
    d->findChild<QPushButton*>("confirmerLivraison")->click();
    ASSERT_TRUE(attendre([&] { return snack() == QStringLiteral("Livraison enregistrée"); }));
    ASSERT_TRUE(attendre([&] {
        return !e.chargement() && !e.chargementDetail() && e.lignes().size() == 2 && e.lignes()[1].qteLivree > 0;
    }));
    EXPECT_DOUBLE_EQ(stock(biere), 800);
    EXPECT_DOUBLE_EQ(stock(jus), 18.5);
    EXPECT_TRUE(e.lignes()[0].estComplete());
    EXPECT_EQ(bouton("livrer")->text(), "Livrer (1 produit(s) restant(s))");
    ASSERT_TRUE(e.findChild<QLabel*>(QStringLiteral("reste_%1").arg(lJus)));
    EXPECT_EQ(e.findChild<QLabel*>(QStringLiteral("reste_%1").arg(lJus))->text(), "Reste 1,5");
    capturer(&e, QStringLiteral("produits_non_livres_partiel"));

    // Above what remains is brought down to it.
    e.livrer({{lJus, QStringLiteral("9")}});
    ASSERT_TRUE(attendre([&] { return !e.selection() && !e.chargement(); }));
    EXPECT_DOUBLE_EQ(stock(jus), 17);
    EXPECT_TRUE(e.ventes().isEmpty());
    EXPECT_EQ(valeur("SELECT statut_livraison FROM folios WHERE id = :f", {{"f", f}}), "livre");

    Horloge::reinitialiser(); // the deliveries carry the server's time
    e.ouvrirHistorique();
    DialogueHistoriqueLivraisons* h = nullptr;
    ASSERT_TRUE(attendre([&] { return (h = dialogueOuvert<DialogueHistoriqueLivraisons>()) && !h->chargement(); }));
    ASSERT_EQ(h->livraisons().size(), 2);
    EXPECT_EQ(h->livraisons()[1].nbLignes, 2);
    EXPECT_EQ(h->livraisons()[0].nbLignes, 1);
    EXPECT_EQ(DialogueHistoriqueLivraisons::agent(h->livraisons()[0]), "Traoré");
    h->selectionner(h->livraisons()[1]);
    ASSERT_TRUE(attendre([&] { return !h->chargementDetail(); }));
    EXPECT_EQ(h->lignes().size(), 2);
    capturer(h, QStringLiteral("produits_non_livres_historique"));
}

// The delivery's answer is lost after it was recorded: the screen locks the delivery, offers
// only "Réessayer" or giving up, and the retry passes the same token: delivered once.
TEST_F(EcranNonLivresBd, LivraisonSansReponseReessayeeAvecLeMemeJeton)
{
    connecter();
    const int p = produit("Bière", 50);
    const int f = venteNonLivree("2026-03-14 11:00:00");
    const int l = ligneFolio(f, p, 4, 0, 100, "Bière");
    ProduitsNonLivresScreen& e = nonLivres();
    QStringList jetons;
    e.definirEcriture([&](const QString& jeton, const std::function<bool()>& livrer) {
        jetons << jeton;
        const bool enregistre = livrer();
        if (jetons.size() == 1) throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue, 0);
        return enregistre;
    });
    e.selectionner(trouver(e, f));
    attendreLignes(e);

    e.livrer({{l, QStringLiteral("3")}});
    QDialog* inconnue = nullptr;
    ASSERT_TRUE(attendre([&] { return (inconnue = dialogueOuvert<QDialog>("dialogueIssueInconnue")); }));
    EXPECT_TRUE(e.tentative().saisieVerrouillee());
    EXPECT_FALSE(bouton("livrer")->isEnabled());
    e.ouvrirLivraison();
    e.livrer({{l, QStringLiteral("1")}}); // another input is refused while the outcome is unknown
    EXPECT_FALSE(dialogueOuvert<DialogueLivraison>());
    EXPECT_EQ(jetons.size(), 1);
    capturer(inconnue, QStringLiteral("produits_non_livres_issue_inconnue"));

    inconnue->findChild<QPushButton*>("boutonReessayer")->click();
    ASSERT_TRUE(attendre([&] { return snack() == QStringLiteral("Livraison enregistrée"); }));
    ASSERT_EQ(jetons.size(), 2);
    EXPECT_EQ(jetons[1], jetons[0]);
    EXPECT_EQ(compter("livraisons"), 1);
    EXPECT_DOUBLE_EQ(stock(p), 47);
    ASSERT_TRUE(attendre([&] { return !e.chargement() && !e.chargementDetail() && bouton("livrer"); }));
    EXPECT_FALSE(e.tentative().saisieVerrouillee());
    EXPECT_TRUE(bouton("livrer")->isEnabled());
}

// Quantities to four decimals (a sale by amount): the untouched dialog delivers the exact
// rest of each line, so the sale is delivered in full and leaves the list.
TEST_F(EcranNonLivresBd, LivraisonAQuatreDecimalesComplete)
{
    connecter();
    const int p = produit("Bière", 50);
    const int f = venteNonLivree("2026-03-14 11:00:00");
    const int entiere = ligneFolio(f, p, 1.3333, 0, 750, "Bière");
    const int entamee = ligneFolio(f, p, 2, 0.6667, 750, "Bière");
    ProduitsNonLivresScreen& e = nonLivres();
    e.selectionner(trouver(e, f));
    attendreLignes(e);

    e.ouvrirLivraison();
    DialogueLivraison* d = nullptr;
    ASSERT_TRUE(attendre([&] { return (d = dialogueOuvert<DialogueLivraison>()); }));
    EXPECT_EQ(d->champ(entiere)->text(), QStringLiteral("1,3333"));
    EXPECT_EQ(d->champ(entamee)->text(), QStringLiteral("1,3333"));
    d->findChild<QPushButton*>("confirmerLivraison")->click();
    ASSERT_TRUE(attendre([&] { return !e.selection() && !e.chargement(); }));
    EXPECT_TRUE(e.ventes().isEmpty());
    EXPECT_EQ(valeur("SELECT statut_livraison FROM folios WHERE id = :f", {{"f", f}}), "livre");
    EXPECT_EQ(valeur("SELECT COUNT(*) FROM folio_lignes WHERE folio_id = :f AND qte_livree < quantite", {{"f", f}}),
              "0");
    EXPECT_DOUBLE_EQ(stock(p), 50 - 2.6666);
}

// Every quantity at 0: nothing recorded, yet the success message and a reload.
TEST_F(EcranNonLivresBd, ToutAZero)
{
    connecter();
    const int p = produit("Bière", 50);
    const int f = venteNonLivree("2026-03-14 11:00:00");
    const int l = ligneFolio(f, p, 4, 0, 100, "Bière");
    ProduitsNonLivresScreen& e = nonLivres();
    e.selectionner(trouver(e, f));
    attendreLignes(e);
    const int lectures = e.lecturesListe();
    e.livrer({{l, QStringLiteral("abc")}});
    ASSERT_TRUE(attendre([&] { return snack() == QStringLiteral("Livraison enregistrée"); }));
    ASSERT_TRUE(attendre([&] { return e.lecturesListe() > lectures && !e.chargement(); }));
    EXPECT_EQ(compter("livraisons"), 0);
    EXPECT_DOUBLE_EQ(stock(p), 50);
}

// Two sales tapped one after the other: only the lines of the last one are kept.
TEST_F(EcranNonLivresBd, LignesDeLaDerniereSelection)
{
    const int p = produit("Bière", 50);
    const int a = venteNonLivree("2026-03-13 11:00:00");
    ligneFolio(a, p, 4, 0, 100, "Ligne A");
    const int b = venteNonLivree("2026-03-14 11:00:00");
    ligneFolio(b, p, 2, 0, 100, "Ligne B");
    ProduitsNonLivresScreen& e = nonLivres(699);
    capturer(&e, QStringLiteral("produits_non_livres_699_cartes"));
    e.selectionner(trouver(e, a));
    e.selectionner(trouver(e, b));
    attendreLignes(e);
    QTest::qWait(200);
    ASSERT_EQ(e.lignes().size(), 1);
    EXPECT_EQ(e.lignes()[0].produitNom, "ESSAI VENTE Bière");
    EXPECT_DOUBLE_EQ(e.lignes()[0].quantite, 2);
    EXPECT_EQ(e.selection()->folioId, b);
    capturer(&e, QStringLiteral("produits_non_livres_699_detail"));
}

// The history covers one year back from its opening day, agent name falling back to the
// stored text, then "-".
TEST_F(EcranNonLivresBd, HistoriqueUnAnEtAgents)
{
    const int p = produit("Bière", 50);
    const int f = venteNonLivree("2024-03-14 11:00:00");
    const int l = ligneFolio(f, p, 9, 3, 100, "Bière");
    const int parti = utilisateur("parti", "Parti");
    auto livraison = [&](const char* quand, const QVariant& agent, const QVariant& createur) {
        const int id = inserer("INSERT INTO livraisons (folio_id, created_at, agent_texte, cree_par) "
                               "VALUES (:f, :q, :a, :c)",
                               {{"f", f}, {"q", quand}, {"a", agent}, {"c", createur}});
        sql("INSERT INTO livraison_lignes (livraison_id, folio_ligne_id, quantite) VALUES (:id, :l, 1)",
            {{"id", id}, {"l", l}});
    };
    livraison("2025-03-15 00:00:00", QStringLiteral("Ancien Agent"), QVariant());
    livraison("2025-03-14 23:59:59", QStringLiteral("Trop vieux"), QVariant());
    livraison("2026-03-15 09:00:00", QVariant(), QVariant());
    livraison("2026-03-15 09:30:00", QStringLiteral("Texte"), parti);
    ProduitsNonLivresScreen& e = nonLivres(1200);
    e.ouvrirHistorique();
    DialogueHistoriqueLivraisons* h = nullptr;
    ASSERT_TRUE(attendre([&] { return (h = dialogueOuvert<DialogueHistoriqueLivraisons>()) && !h->chargement(); }));
    EXPECT_EQ(h->debut(), QDate(2025, 3, 15));
    ASSERT_EQ(h->livraisons().size(), 3);
    EXPECT_EQ(DialogueHistoriqueLivraisons::agent(h->livraisons()[0]), "Parti");
    EXPECT_EQ(DialogueHistoriqueLivraisons::agent(h->livraisons()[1]), "-");
    EXPECT_EQ(DialogueHistoriqueLivraisons::agent(h->livraisons()[2]), "Ancien Agent");
    h->resize(560, 620);
    capturer(h, QStringLiteral("produits_non_livres_historique_etroit"));
}

// The lines of the selected sale (the screen's detail) or delivery (the history's detail)
// cannot be read: the detail says so, with the error and "Réessayer", never a sale or a
// delivery without lines; once the table is back, "Réessayer" shows the lines.
TEST_F(EcranNonLivresBd, DetailIllisibleDitSonEchec)
{
    const int p = produit("Bière", 50);
    const int f = venteNonLivree("2026-03-14 11:00:00");
    const int l = ligneFolio(f, p, 9, 3, 100, "Bière");
    const int id = inserer("INSERT INTO livraisons (folio_id, created_at, agent_texte) VALUES (:f, :q, 'Agent')",
                           {{"f", f}, {"q", "2026-03-15 09:00:00"}});
    sql("INSERT INTO livraison_lignes (livraison_id, folio_ligne_id, quantite) VALUES (:id, :l, 3)",
        {{"id", id}, {"l", l}});
    ProduitsNonLivresScreen& e = nonLivres(1200);
    ASSERT_EQ(e.ventes().size(), 1);

    DialogueHistoriqueLivraisons* h = nullptr;
    const struct {
        const char* nom;
        const char* table;
        std::function<QWidget*()> ouvrir;   // the window whose detail is read
        std::function<void()> selectionner; // its read of the lines
        std::function<bool()> enCours;
        std::function<const std::optional<QString>&()> echec;
        std::function<qsizetype()> lignes;
    } cas[] = {
        {"ecran", "folio_lignes", [&]() -> QWidget* { return &e; }, [&] { e.selectionner(e.ventes()[0]); },
         [&] { return e.chargementDetail(); }, [&]() -> const std::optional<QString>& { return e.echecDetail(); },
         [&] { return e.lignes().size(); }},
        {"historique", "livraison_lignes",
         [&]() -> QWidget* {
             e.ouvrirHistorique();
             EXPECT_TRUE(attendre([&] { return (h = dialogueOuvert<DialogueHistoriqueLivraisons>()) && !h->chargement(); }));
             return h;
         },
         [&] { h->selectionner(h->livraisons()[0]); }, [&] { return h->chargementDetail(); },
         [&]() -> const std::optional<QString>& { return h->echecDetail(); }, [&] { return h->lignes().size(); }},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        QWidget* fenetre = c.ouvrir();
        ASSERT_TRUE(fenetre);
        TableCachee cachee = cacherTable(QString::fromLatin1(c.table));
        c.selectionner();
        ASSERT_TRUE(attendre([&] { return !c.enCours(); }));
        ASSERT_TRUE(c.echec().has_value());
        EXPECT_EQ(c.lignes(), 0);
        auto* echec = fenetre->findChild<EchecChargement*>(QStringLiteral("echecDetail"));
        ASSERT_TRUE(echec);
        // A widget added to a shown layout is shown on the next turn of the event loop.
        EXPECT_TRUE(attendre([&] { return echec->isVisible(); }));
        EXPECT_EQ(echec->detail(), *c.echec());
        EXPECT_FALSE(echec->detail().isEmpty());
        EXPECT_EQ(fenetre->findChild<QPushButton*>(QStringLiteral("livrer")), nullptr);
        capturer(fenetre, QStringLiteral("produits_non_livres_detail_illisible_") + QLatin1String(c.nom));

        cachee.rendre();
        echec->boutonReessayer()->click();
        ASSERT_TRUE(attendre([&] { return !c.enCours() && c.lignes() == 1; }));
        EXPECT_FALSE(c.echec().has_value());
        EXPECT_EQ(fenetre->findChild<EchecChargement*>(QStringLiteral("echecDetail")), nullptr);
    }
}

// The list's ticket prints on this PC's printer (here a printer on the loopback) even when
// this PC passes its tickets on to another one: nothing goes to the print queue.
TEST_F(EcranNonLivresBd, TicketSurCePcMemeAvecTicketsRelayes)
{
    const int p = produit("Casier", 50);
    ligneFolio(venteNonLivree("2026-03-10 08:00:00"), p, 4, 1, 1000, "Casier");
    QTcpServer imprimante;
    ASSERT_TRUE(imprimante.listen(QHostAddress::LocalHost));
    QByteArray recu;
    QObject::connect(&imprimante, &QTcpServer::newConnection, [&] {
        QTcpSocket* s = imprimante.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, [&recu, s] { recu += s->readAll(); });
    });
    TicketPrinterConfig reglages;
    reglages.actif = true;
    reglages.typeConnexion = QStringLiteral("wifi");
    reglages.wifiIp = QStringLiteral("127.0.0.1");
    reglages.wifiPort = imprimante.serverPort();
    reglages.reporterTicketsSurPc = true;
    reglages.sauvegarder();
    TicketPrinterService::viderCache();

    nonLivres();
    bouton("imprimerListe")->click();
    QDialog* choix = nullptr;
    ASSERT_TRUE(attendre([&] { return (choix = dialogueOuvert<QDialog>(QStringLiteral("choixProduits"))) != nullptr; }));
    choix->findChild<QPushButton*>(QStringLiteral("choix_Imprimer"))->click();
    const bool imprime = attendre([&] { return recu.contains("Casier"); });
    TicketPrinterConfig{}.sauvegarder();
    TicketPrinterService::viderCache();
    ASSERT_TRUE(imprime) << recu.toStdString();
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM file_impression"), 0);
    EXPECT_TRUE(snack().isEmpty()) << snack().toStdString();
}

// The A4/A5 list is named after the period its products were read over, even when "Du"
// changes while the shop's settings are read for it.
TEST_F(EcranNonLivresBd, FactureDeLaListeSurLaPeriodeLue)
{
    const int p = produit("Casier", 50);
    ligneFolio(venteNonLivree("2026-03-10 08:00:00"), p, 4, 1, 1000, "Casier");
    auto faux = std::make_shared<DialoguesFaux>();
    composerDialoguesDocument(faux);
    struct Retrait {
        ~Retrait() { composerDialoguesDocument(nullptr); }
    } retrait;
    ProduitsNonLivresScreen& e = nonLivres();
    const QDate du = e.debut();
    bouton("imprimerListe")->click();
    QDialog* choix = nullptr;
    ASSERT_TRUE(attendre([&] { return (choix = dialogueOuvert<QDialog>(QStringLiteral("choixProduits"))) != nullptr; }));
    choix->findChild<QPushButton*>(QStringLiteral("choix_Facture A4/A5"))->click();
    // The settings' read has left; its answer comes on a later turn of the event loop.
    e.findChild<ChampDate*>("du")->setDate(QDate(2026, 3, 12));
    QDialog* impression = nullptr;
    ASSERT_TRUE(attendre([&] { return (impression = dialogueOuvert<QDialog>(QStringLiteral("choixImpression"))) != nullptr; }));
    for (QPushButton* b : impression->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Imprimer")) b->click();
    ASSERT_TRUE(attendre([&] { return !faux->impressions.isEmpty(); }, 30000));
    EXPECT_EQ(faux->impressions[0].nom, QStringLiteral("ProduitsNonLivres_%1_15-03-2026").arg(du.toString("dd-MM-yyyy")));
}

// "Imprimer la liste" with the server gone: its read fails, and the screen says so.
TEST_F(EcranNonLivresBd, ImprimerLaListeDitSonEchec)
{
    const int p = produit("Casier", 50);
    ligneFolio(venteNonLivree("2026-03-10 08:00:00"), p, 4, 1, 1000, "Casier");
    ProxyTcp relais{static_cast<unsigned short>(ServeurTest::actuel().port)};
    BaseParRelais base(relais.port(), 200);
    ASSERT_TRUE(base.connecte());
    auto autres = std::make_unique<ServicesEcranTest>(base);
    // The screen and its services go before the base they read, whatever the test's outcome.
    struct Fermeture {
        std::unique_ptr<QWidget>& ecran;
        std::unique_ptr<ServicesEcranTest>& services;
        ~Fermeture()
        {
            ecran.reset();
            attendreFinTaches();
            services.reset();
        }
    } fermeture{ecran, autres};
    auto* e = new ProduitsNonLivresScreen(autres->services);
    ecran.reset(e);
    e->resize(1200, 760);
    e->show();
    attendreListe(*e);
    ASSERT_EQ(e->ventes().size(), 1);

    relais.suspendre();
    bouton("imprimerListe")->click();
    ASSERT_TRUE(attendre([&] { return snack().startsWith(QStringLiteral("Impression impossible : ")); }, 20000))
        << snack().toStdString();
    EXPECT_EQ(dialogueOuvert<QDialog>(QStringLiteral("choixProduits")), nullptr);
    capturer(ecran.get(), QStringLiteral("non_livres_impression_sans_serveur"));
}

} // namespace
