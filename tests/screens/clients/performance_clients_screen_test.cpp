#include "../vente/historique_ecrans_support.h"

#include "documents/performance_clients_pdf.h"
#include "core/pdf/polices_pdf.h"
#include "core/utils/erreur.h"
#include "screens/clients/performance_clients_screen.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/apercu_pdf.h"
#include "screens/shared/dialogue_apercu.h"
#include "screens/shared/impression_liste.h"
#include "screens/shared/echec_chargement.h"
#include "support/pdf_outils.h"
#include "support/surveillance_gui.h"

#include <QDialog>
#include <QHeaderView>
#include <QListView>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QThread>
#include <QToolButton>

#include <atomic>
#include <iostream>

namespace {

PerformanceClient rangee(int rang, const QString& nom, double total, double paye, double solde = 0, int ventes = 1)
{
    PerformanceClient p;
    p.rang = rang;
    p.nom = nom;
    p.nbVentes = ventes;
    p.totalVentes = total;
    p.totalPaye = paye;
    p.solde = solde;
    p.panierMoyen = total / ventes;
    return p;
}

class EcranPerformancesBd : public EcranApresVenteBd {
protected:
    PerformanceClientsScreen& performances(int largeur = 1200)
    {
        PerformanceClientsScreen& e = ouvrir<PerformanceClientsScreen>(largeur);
        EXPECT_TRUE(attendre([&] { return !e.chargement(); }));
        return e;
    }
    QWidget* pageAffichee() { return ecran->findChild<QStackedWidget*>()->currentWidget(); }
    QAbstractItemModel* modele() { return ecran->findChild<QTableView*>("tablePerformances")->model(); }
    QVariant donnee(int ligne, int colonne, int role = Qt::DisplayRole)
    {
        return modele()->index(ligne, colonne).data(role);
    }

    // March: Koné twice (one sale half paid), a walk-in sale paid above its total, and what
    // must stay out: a cancelled or open sale, a sale of February whose client has a balance.
    void ventesDeMars()
    {
        const int kone = client(QStringLiteral("Koné"), 3000);
        sql("UPDATE clients SET telephone = '+225 07 08' WHERE id = :id", {{"id", kone}});
        const int fevrier = client(QStringLiteral("Février"), 9000);
        folio({{"created_at", "2026-03-01 00:00:00"}, {"statut", "ferme"}, {"client_id", kone},
               {"montant_total", 10000}, {"montant_paye", 4000}});
        folio({{"created_at", "2026-03-15 23:59:59"}, {"statut", "ferme"}, {"client_id", kone},
               {"montant_total", 5000}, {"montant_paye", 5000}});
        folio({{"created_at", "2026-03-10 09:00:00"}, {"statut", "ferme"}, {"montant_total", 8000},
               {"montant_paye", 9000}});
        folio({{"created_at", "2026-03-11 09:00:00"}, {"statut", "annule"}, {"client_id", kone},
               {"montant_total", 70000}});
        folio({{"created_at", "2026-03-11 10:00:00"}, {"statut", "en_attente"}, {"client_id", fevrier},
               {"montant_total", 70000}});
        folio({{"created_at", "2026-02-28 23:59:59"}, {"statut", "ferme"}, {"client_id", fevrier},
               {"montant_total", 70000}});
    }
};

// The month's ranking: Koné first, the walk-in sales as one row with no phone and no balance,
// overpaid with the change handed back (paid counts at most the total: its remainder 0, grey);
// the footer's sums; the dates
// chosen change the period text only; the table at 700 px and the cards at 699.
TEST_F(EcranPerformancesBd, ClassementPassageEtTropPerçu)
{
    ventesDeMars();
    PerformanceClientsScreen& e = performances();
    ASSERT_EQ(e.lignes().size(), 2);
    const PerformanceClient& kone = e.lignes()[0];
    EXPECT_EQ(kone.rang, 1);
    EXPECT_EQ(kone.nom, QStringLiteral("ESSAI VENTE Koné"));
    EXPECT_EQ(kone.telephone, QStringLiteral("+225 07 08"));
    EXPECT_EQ(kone.nbVentes, 2);
    EXPECT_DOUBLE_EQ(kone.totalVentes, 15000);
    EXPECT_DOUBLE_EQ(kone.solde, 3000);
    const PerformanceClient& passage = e.lignes()[1];
    EXPECT_EQ(passage.rang, 2);
    EXPECT_EQ(passage.nom, QStringLiteral("Client de passage"));
    EXPECT_TRUE(passage.telephone.isEmpty());
    EXPECT_DOUBLE_EQ(passage.solde, 0);

    const QColor grisTheme = AppTheme::courant().texteSecondaire;
    EXPECT_EQ(donnee(1, 6).toString().replace(QChar(0x00A0), ' ').replace(QChar(0x202F), ' '), "0 FCFA");
    EXPECT_EQ(donnee(1, 6, Qt::ForegroundRole).value<QColor>(), grisTheme);
    EXPECT_EQ(donnee(0, 6, Qt::ForegroundRole).value<QColor>(), AppTheme::courant().attention);
    EXPECT_EQ(donnee(0, 7, Qt::ForegroundRole).value<QColor>(), AppTheme::courant().erreur);
    EXPECT_EQ(texte("nombreClients"), "2 client(s) actif(s)");
    EXPECT_EQ(texte("totalGeneral"), "23 000 FCFA");
    EXPECT_EQ(texte("totalPaye"), "17 000 FCFA");
    EXPECT_EQ(texte("totalReste"), "6 000 FCFA");
    EXPECT_EQ(texte("totalSolde"), "3 000 FCFA");
    EXPECT_EQ(texte("periode"), "Periode : 01/03/2026 → 15/03/2026");
    EXPECT_TRUE(bouton("imprimerListe")->isEnabled());

    // A date chosen: the text follows, the rows and their period wait for the next load.
    e.findChild<ChampDate*>("du")->setDate(QDate(2026, 2, 1));
    EXPECT_EQ(texte("periode"), "Periode : 01/02/2026 → 15/03/2026");
    EXPECT_EQ(e.lignes().size(), 2);
    EXPECT_EQ(e.lignesDu(), QDate(2026, 3, 1));
    EXPECT_EQ(e.findChild<ChampDate*>("du")->minimumDate(), QDate(2020, 1, 1));
    EXPECT_EQ(e.findChild<ChampDate*>("au")->maximumDate(), QDate(2026, 3, 15));

    largeur(700);
    EXPECT_FALSE(e.etroit());
    EXPECT_EQ(pageAffichee()->objectName(), "tablePerformances");
    EXPECT_TRUE(e.findChild<QTableView*>("tablePerformances")->horizontalHeader()->isVisible());
    capturer(&e, QStringLiteral("performances_700"));
    // The medals and amounts in the dark theme too.
    AppTheme::appliquer(true);
    QApplication::processEvents();
    capturer(&e, QStringLiteral("performances_700_sombre"));
    AppTheme::appliquer(false);
    QApplication::processEvents();
    largeur(699);
    EXPECT_TRUE(e.etroit());
    EXPECT_EQ(pageAffichee()->objectName(), "cartesPerformances");
    // The filters wrap: the buttons under the dates, whole, and the period text under them.
    QWidget* actualiser = bouton("actualiser");
    EXPECT_GE(actualiser->height(), actualiser->sizeHint().height());
    EXPECT_GT(actualiser->mapTo(&e, QPoint()).y(), e.findChild<ChampDate*>("du")->mapTo(&e, QPoint()).y());
    EXPECT_GT(e.findChild<QLabel*>("periode")->mapTo(&e, QPoint()).y(), actualiser->mapTo(&e, QPoint()).y());
    capturer(&e, QStringLiteral("performances_699"));

    // The sums' colours follow a change of theme.
    AppTheme::appliquer(true);
    QApplication::processEvents();
    EXPECT_EQ(e.findChild<QLabel*>("totalPaye")->palette().color(QPalette::WindowText), AppTheme::dark().succes);
    EXPECT_EQ(e.findChild<QLabel*>("totalSolde")->palette().color(QPalette::WindowText), AppTheme::dark().erreur);
    AppTheme::appliquer(false);
    QApplication::processEvents();

    // February included: the third row shows its rank as a number, no trophy.
    e.charger();
    ASSERT_TRUE(attendre([&] { return !e.chargement(); }));
    ASSERT_EQ(e.lignes().size(), 3);
    EXPECT_EQ(e.lignes()[0].nom, QStringLiteral("ESSAI VENTE Février"));
    EXPECT_EQ(e.lignesDu(), QDate(2026, 2, 1));
    capturer(&e, QStringLiteral("performances_699_fevrier"));
}

// A period without sales: the empty text, a zero footer, nothing to print.
TEST_F(EcranPerformancesBd, PeriodeSansVente)
{
    PerformanceClientsScreen& e = performances(900);
    EXPECT_TRUE(e.lignes().isEmpty());
    EXPECT_EQ(pageAffichee()->objectName(), "aucuneVente");
    EXPECT_EQ(texte("aucuneVente"), "Aucune vente sur cette periode");
    EXPECT_EQ(texte("nombreClients"), "0 client(s) actif(s)");
    EXPECT_EQ(texte("totalGeneral"), "0 FCFA");
    EXPECT_FALSE(bouton("imprimerListe")->isEnabled());
    capturer(&e, QStringLiteral("performances_vide"));
}

// Two loads: the earlier, slower one ends last and changes nothing. Then a failed load (a
// thrown error) keeps the rows read before, behind the list's failure.
TEST_F(EcranPerformancesBd, DerniereLectureSeuleEtEchec)
{
    PerformanceClientsScreen& e = performances();
    std::atomic<int> appels = 0;
    e.definirLecture([&appels](const QDate& du, const QDate&) -> QList<PerformanceClient> {
        ++appels;
        if (du == QDate(2026, 3, 1)) { // the first load's period
            QThread::msleep(600);
            return QList<PerformanceClient>{rangee(1, QStringLiteral("Ancienne"), 100, 100)};
        }
        return QList<PerformanceClient>{rangee(1, QStringLiteral("Nouvelle ") + du.toString("dd/MM"), 900, 0)};
    });
    e.charger();
    e.findChild<ChampDate*>("du")->setDate(QDate(2026, 3, 5));
    e.charger();
    ASSERT_TRUE(attendre([&] { return !e.chargement(); }));
    QTest::qWait(900); // the first answer has come meanwhile
    ASSERT_EQ(e.lignes().size(), 1);
    EXPECT_EQ(e.lignes()[0].nom, QStringLiteral("Nouvelle 05/03"));
    EXPECT_EQ(e.lignesDu(), QDate(2026, 3, 5));
    EXPECT_FALSE(e.chargement());
    EXPECT_EQ(appels, 2);
    capturer(&e, QStringLiteral("performances_derniere_lecture"));

    e.definirLecture([](const QDate&, const QDate&) -> QList<PerformanceClient> {
        throw Erreur(QStringLiteral("connexion perdue"));
    });
    e.findChild<ChampDate*>("du")->setDate(QDate(2026, 3, 1));
    e.charger();
    ASSERT_TRUE(attendre([&] { return !e.chargement(); }));
    ASSERT_EQ(e.lignes().size(), 1);
    EXPECT_EQ(e.lignesDu(), QDate(2026, 3, 5));
    EXPECT_EQ(pageAffichee()->objectName(), "echecChargement");
    EXPECT_EQ(static_cast<EchecChargement*>(pageAffichee())->detail(), "connexion perdue");
    EXPECT_EQ(texte("totalGeneral"), "900 FCFA");
    capturer(&e, QStringLiteral("performances_echec"));
    e.definirLecture([](const QDate&, const QDate&) { return QList<PerformanceClient>{}; });
    e.charger();
    ASSERT_TRUE(attendre([&] { return !e.chargement(); }));
    EXPECT_EQ(pageAffichee()->objectName(), "aucuneVente");
}

// The document of an A5 shop: A5 landscape, the period the rows were read for (not the date
// chosen since), the overpaid row's remainder with its sign and the totals; job name by that
// period.
TEST_F(EcranPerformancesBd, DocumentA5PaysageSurLaPeriodeDesLignes)
{
    sql("UPDATE boutiques SET format_facture = 'A5'");
    ventesDeMars();
    auto faux = std::make_shared<DialoguesFaux>();
    composerDialoguesDocument(faux);
    PerformanceClientsScreen& e = performances();
    e.findChild<ChampDate*>("du")->setDate(QDate(2026, 1, 1));
    e.imprimerListe();
    QDialog* choix = nullptr;
    ASSERT_TRUE(attendre([&] { return (choix = dialogueOuvert<QDialog>("choixImpression")); }));
    bool contenu = false;
    for (QLabel* l : choix->findChildren<QLabel*>())
        contenu |= l->text() == QStringLiteral("2 client(s) — 01/03/2026 → 15/03/2026");
    EXPECT_TRUE(contenu);
    capturer(choix, QStringLiteral("performances_choix"));
    for (QPushButton* b : choix->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Imprimer")) b->click();
    ASSERT_TRUE(attendre([&] { return !faux->impressions.isEmpty(); }, 30'000));

    // The preview: its title, the page turned, saved under the job's name.
    e.imprimerListe();
    ASSERT_TRUE(attendre([&] { return (choix = dialogueOuvert<QDialog>("choixImpression")); }));
    for (QPushButton* b : choix->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Aperçu")) b->click();
    DialogueApercu* apercu = nullptr;
    ASSERT_TRUE(attendre([&] { return (apercu = dialogueOuvert<DialogueApercu>("apercuListe")); }));
    EXPECT_EQ(apercu->titre(), QStringLiteral("Aperçu — Performance des clients"));
    ASSERT_TRUE(attendre([&] { return !apercu->apercu()->message().startsWith(QStringLiteral("Préparation")); }));
    QTest::qWait(600); // the view renders its pages on a thread of its own
    capturer(apercu, QStringLiteral("performances_apercu"));
    EXPECT_EQ(apercu->apercu()->boutonOrientation(), nullptr);
    ASSERT_NE(apercu->apercu()->boutonEnregistrer(), nullptr);
    apercu->apercu()->boutonEnregistrer()->click();
    ASSERT_TRUE(attendre([&] { return !faux->enregistrements.isEmpty(); }, 30'000));
    EXPECT_EQ(faux->enregistrements[0].nom, "PerformanceClients_01-03-2026_15-03-2026.pdf");
    ASSERT_EQ(pagesPdf(faux->enregistrements[0].pdf).size(), 1);
    EXPECT_NEAR(pagesPdf(faux->enregistrements[0].pdf)[0].width(), 595.28, 0.5);
    apercu->reject();
    sql("UPDATE boutiques SET format_facture = 'A4'");
    composerDialoguesDocument(nullptr);
    EXPECT_EQ(faux->impressions[0].nom, "PerformanceClients_01-03-2026_15-03-2026");

    const QString chemin = pdf_outils::sauver(faux->impressions[0].pdf, QStringLiteral("performances_a5"));
    const pdf_outils::Infos infos = pdf_outils::infos(chemin);
    EXPECT_NEAR(infos.largeur, 595.28, 0.01);
    EXPECT_NEAR(infos.hauteur, 419.53, 0.01);
    EXPECT_EQ(infos.pages, 1);
    const QString t = pdf_outils::texte(chemin);
    EXPECT_TRUE(t.contains(QStringLiteral("PERFORMANCE DES CLIENTS"))) << t.toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("Du 01/03/2026 au 15/03/2026"))) << t.toStdString();
    EXPECT_FALSE(t.contains(QStringLiteral("01/01/2026")));
    EXPECT_TRUE(t.contains(QStringLiteral("Client de passage")));
    EXPECT_FALSE(t.contains(QStringLiteral("-1 000")));
    EXPECT_TRUE(t.contains(QStringLiteral("2 client(s)")));
    EXPECT_TRUE(t.contains(QStringLiteral("Reste : 6 000 FCFA"))) << t.toStdString();
    pdf_outils::rendre(chemin).save(pdf_outils::dossier() + QStringLiteral("/performances_a5.png"));
}

// A long A4 ranking goes on over pages with its head row on the first page only, and no
// page numbers.
TEST(DocumentPerformances, PagesSansEnteteRepete)
{
    QList<PerformanceClient> lignes;
    for (int i = 1; i <= 120; ++i) lignes.append(rangee(i, QStringLiteral("Client %1").arg(i), 1000.0 * (121 - i), 500));
    const MiseEnPage::Polices polices{loadPdfFont(), loadPdfFont(QStringLiteral("arial"), true)};
    ConfigCave config;
    config.nom = QStringLiteral("Cave Essai");
    const QByteArray pdf = construirePerformanceClientsPdf(config, polices, formatListe(true, false, 22), true,
                                                           QDate(2026, 5, 1), QDate(2026, 5, 31), lignes);
    const QString chemin = pdf_outils::sauver(pdf, QStringLiteral("performances_a4_pages"));
    const pdf_outils::Infos infos = pdf_outils::infos(chemin);
    EXPECT_NEAR(infos.largeur, 595.28, 0.01);
    EXPECT_NEAR(infos.hauteur, 841.89, 0.01);
    EXPECT_GE(infos.pages, 2);
    const QString t = pdf_outils::texte(chemin);
    EXPECT_EQ(t.count(QStringLiteral("Total achats")), 1);
    EXPECT_TRUE(t.contains(QStringLiteral("Client 120")));
    EXPECT_FALSE(t.contains(QStringLiteral("Page 1/")));
    EXPECT_TRUE(t.contains(QStringLiteral("120 client(s)")));
    pdf_outils::rendre(chemin).save(pdf_outils::dossier() + QStringLiteral("/performances_a4_pages.png"));
}

// 2,000 rows: applied, painted, shown as cards below 700 px and scrolled to the end without
// holding the GUI thread above 100 ms of its own work, nor on the database.
TEST_F(EcranPerformancesBd, DeuxMilleLignesSansPause)
{
    QList<PerformanceClient> lignes;
    for (int i = 1; i <= 2000; ++i)
        lignes.append(rangee(i, QStringLiteral("Client numéro %1").arg(i), 1000.0 * (2001 - i), 300.0 * (i % 7),
                             (i % 3 - 1) * 500.0, 1 + i % 5));
    PerformanceClientsScreen& e = performances();
    e.definirLecture([lignes](const QDate&, const QDate&) { return lignes; });

    SurveillanceGui surveillance;
    parLaBoucle([&] { e.charger(); });
    ASSERT_TRUE(attendre([&] { return e.lignes().size() == 2000 && !e.chargement(); }));
    ASSERT_EQ(e.lignes().size(), 2000);
    QTest::qWait(100);
    parLaBoucle([&] { ecran->resize(699, 760); });
    QTest::qWait(300);
    auto* cartes = e.findChild<QListView*>("cartesPerformances");
    parLaBoucle([&] { cartes->verticalScrollBar()->setValue(cartes->verticalScrollBar()->maximum()); });
    QTest::qWait(100);
    parLaBoucle([&] { ecran->resize(1200, 760); });
    QTest::qWait(100);
    surveillance.arreter();
    std::cout << "[performances] 2000 lignes : plus long travail du fil GUI " << surveillance.plusLongTravailMs()
              << " ms" << std::endl;
    RecordProperty("travail_gui_max_ms", int(surveillance.plusLongTravailMs()));
    EXPECT_GUI_LIBRE(surveillance, 100);
    EXPECT_EQ(texte("nombreClients"), "2000 client(s) actif(s)");
}

} // namespace
