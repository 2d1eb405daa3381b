#include "core/utils/formatters.h"
#include "core/utils/mot_de_passe.h"
#include "core/utils/pool_attente.h"
#include "screens/donnees/donnees_screen.h"
#include "screens/donnees/onglets/kelvo_import_tab.h"
#include "screens/ecrans_support.h"
#include "screens/shared/boite_erreur.h"
#include "screens/shared/nom_coupe.h"
#include "services/donnees/kelvo_lecteur_memoire.h"
#include "support/attente.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The Kelvo tab over the test server and a Kelvo file in memory, logged in as a manager
// holding the import's code; the products it imports ("ESSAI KELVO …") are removed before
// and after.
class KelvoImportTabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db.connecte());
        nettoyer();
        static const QString motDePasse = QStringLiteral("Kelvo-Essai 5");
        db.query("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif, permissions) "
                 "VALUES ('ESSAI KELVO', 'Awa', 'essai_kelvo', :mdp, 'gerant', 1, '[1206]')",
                 {{"mdp", MotDePasse::hacher(motDePasse)}});
        ASSERT_TRUE(s.auth.connecter(QStringLiteral("essai_kelvo"), motDePasse).success);
        QFile f(fichier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Standard ACE DB");
    }
    void TearDown() override
    {
        porte.release(100); // an analysis still held
        onglet.reset();
        attendreFinTaches(20000);
        nettoyer();
    }
    void nettoyer()
    {
        db.query("DELETE FROM tarifs WHERE nom LIKE 'ESSAI KELVO %'");
        db.query("DELETE FROM utilisateurs WHERE login = 'essai_kelvo'");
    }
    qint64 produitsImportes() { return db.query("SELECT COUNT(*) AS n FROM tarifs WHERE nom LIKE 'ESSAI KELVO %'").rows.value(0).texte("n").toLongLong(); }

    KelvoImportTab& ouvrir(KelvoImportTab::Importeur importeur = {})
    {
        onglet = std::make_unique<KelvoImportTab>(
            s.services, [this](QWidget*, std::function<void(const QString&)> suite) { suite(choix); }, service,
            std::move(importeur));
        onglet->resize(900, 1100);
        onglet->show();
        return *onglet;
    }
    // The file chosen, then analysed.
    void analyserFichier()
    {
        choix = fichier;
        bouton("parcourir")->click();
        bouton("analyser")->click();
        ATTENDRE(!onglet->analyseEnCours());
        ASSERT_TRUE(onglet->analyse().has_value()) << onglet->erreurAnalyse().value_or(QString()).toStdString();
    }
    // `nombre` products, the `faux` first ones with a code too long for its column.
    void produits(int nombre, int faux = 0)
    {
        for (int i = 1; i <= nombre; ++i) {
            const bool mauvais = i <= faux;
            lecteur->ajouter("T_tarif", {{"Désignation", mauvais ? QStringLiteral("ESSAI KELVO Faux %1").arg(i)
                                                                 : QStringLiteral("ESSAI KELVO P%1").arg(i, 5, 10, QLatin1Char('0'))},
                                         {"CodeProduit", mauvais ? QString(101, QLatin1Char('9')) : QString::number(i)},
                                         {"Prix_unitaire", "1500"},
                                         {"Qté_Boutique", "2"}});
        }
    }
    QPushButton* bouton(const char* nom) const { return onglet->findChild<QPushButton*>(QLatin1String(nom)); }
    // Once the layouts have settled (nothing else runs: a queued progress stays queued).
    static void capture(QWidget* w, const char* nom)
    {
        for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        capturer(w, QLatin1String(nom));
    }
    static QString texte(const QWidget* parent, const char* nom)
    {
        auto* l = parent->findChild<QLabel*>(QLatin1String(nom));
        return l ? l->text() : QStringLiteral("<absent>");
    }
    QWidget* selection() const { return onglet->findChild<QWidget*>(QStringLiteral("selection")); }
    QDialog* attendreResultat()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return onglet->dialogueResultat() && onglet->dialogueResultat()->isVisible(); }, 60000));
        return onglet->dialogueResultat();
    }
    // The import started and past its first reported rows.
    void attendreLignes(int lignes)
    {
        ATTENDRE_MS(onglet->progressionFaits() >= lignes || !onglet->importEnCours(), 30000);
        ASSERT_TRUE(onglet->importEnCours()) << "l'import a fini avant d'être vu en cours";
    }

    RacineTest racine;
    DatabaseServiceTest db;
    ServicesEcranTest s{db};
    QTemporaryDir dossier;
    const QString fichier = dossier.filePath(QStringLiteral("kelvo.accdb"));
    QString choix;
    QSemaphore porte;
    kelvo_support::LecteurMemoire* lecteur = new kelvo_support::LecteurMemoire;
    std::shared_ptr<KelvoImportService> service =
        std::make_shared<KelvoImportService>(db, std::unique_ptr<LecteurAccess>(lecteur));
    std::unique_ptr<KelvoImportTab> onglet;
};

// The data screen holds the tab for code 1206; a stand-alone local base never shows it.
TEST_F(KelvoImportTabTest, DansLEcranDesDonnees)
{
    DonneesScreen ecran(s.services, 4);
    ecran.resize(1000, 900);
    ecran.show();
    EXPECT_EQ(ecran.cleCourante(), QStringLiteral("kelvo"));
    EXPECT_NE(qobject_cast<KelvoImportTab*>(ecran.page(QStringLiteral("kelvo"))), nullptr);
    EXPECT_EQ(DonneesScreen::calculerClesVisibles(s.auth.session()), QStringList{QStringLiteral("kelvo")});
    EXPECT_TRUE(DonneesScreen::calculerClesVisibles(s.auth.session(), true).isEmpty());
    capture(&ecran, "kelvo_onglet_initial");
}

// A held analysis shows "Analyse…" while "Parcourir" stays usable; a missing file gives the
// service's message on its two lines and no selection; another file clears the analysis, a
// cancelled choice changes nothing.
TEST_F(KelvoImportTabTest, AnalyseEnCoursPuisErreurSurPlusieursLignes)
{
    ouvrir();
    EXPECT_EQ(onglet->chemin(), QDir::homePath() + QStringLiteral("/DONNEES Kelvo SHOP.accdb"));
    EXPECT_EQ(onglet->findChild<NomCoupe*>(QStringLiteral("chemin"))->nom(), onglet->chemin());
    EXPECT_FALSE(selection()->isVisible());

    lecteur->avantLecture = [this] { porte.acquire(); };
    choix = fichier;
    bouton("parcourir")->click();
    EXPECT_EQ(onglet->chemin(), fichier);
    bouton("analyser")->click();
    EXPECT_TRUE(onglet->analyseEnCours());
    EXPECT_EQ(bouton("analyser")->text(), QStringLiteral("Analyse…"));
    EXPECT_FALSE(bouton("analyser")->isEnabled());
    EXPECT_TRUE(bouton("parcourir")->isEnabled());
    capture(onglet.get(), "kelvo_analyse_en_cours");
    porte.release();
    ATTENDRE(!onglet->analyseEnCours());
    EXPECT_EQ(bouton("analyser")->text(), QStringLiteral("Analyser"));
    ASSERT_TRUE(onglet->analyse().has_value());
    EXPECT_TRUE(selection()->isVisible());
    lecteur->avantLecture = {};

    choix.clear(); // a cancelled choice
    bouton("parcourir")->click();
    EXPECT_EQ(onglet->chemin(), fichier);
    EXPECT_TRUE(onglet->analyse().has_value());

    choix = dossier.filePath(QStringLiteral("absent.accdb"));
    bouton("parcourir")->click();
    EXPECT_FALSE(onglet->analyse().has_value());
    EXPECT_FALSE(selection()->isVisible());
    bouton("analyser")->click();
    ATTENDRE(!onglet->analyseEnCours());
    const QString attendu = QStringLiteral("Fichier .accdb introuvable.\nVérifiez le chemin : ") + choix;
    EXPECT_EQ(onglet->erreurAnalyse(), std::optional<QString>(attendu));
    auto* boite = onglet->findChild<BoiteErreur*>(QStringLiteral("erreurAnalyse"));
    ASSERT_NE(boite, nullptr);
    EXPECT_TRUE(boite->isVisible());
    EXPECT_EQ(boite->message(), attendu);
    EXPECT_FALSE(selection()->isVisible());
    capture(onglet.get(), "kelvo_erreur_analyse");

    // A new analysis clears the error at once.
    choix = fichier;
    bouton("parcourir")->click();
    EXPECT_FALSE(boite->isVisible());
}

// Each table a different number of rows: every line shows its own count. The select-all line
// ticks all fifteen when some are off and unticks them when all are on; a tap on a phase line
// flips it. With nothing ticked the import still runs and finds nothing.
TEST_F(KelvoImportTabTest, ComptesEtCocherTout)
{
    int lignes = 0;
    for (const auto& [table, colonnes] : kelvo_support::structure()) {
        ++lignes;
        for (int i = 0; i < lignes; ++i) {
            QHash<QString, QString> valeurs;
            for (const QString& c : colonnes) valeurs.insert(c, QStringLiteral("1"));
            lecteur->ajouter(table, valeurs);
        }
    }
    ouvrir();
    analyserFichier();
    const QStringList attendus{
        "1 familles de produits", "2 produits (prix, stocks boutique & magasin)", "3 clients", "4 fournisseurs",
        "5 compte(s) avec solde impayé > 0", "6 compte(s) avec dette > 0",
        "7 avoir(s) — solde négatif en faveur du client", "17 dépense(s) — caisse et comptables",
        "10 retrait(s) de produits défectueux", "12 commande(s) — historique d'achats",
        "15 correction(s) — ajouts/retraits d'inventaire", "16 ticket(s) de vente",
        "19 remboursement(s) de crédit client", "20 remboursement(s) de crédit fournisseur",
        "18 arrêt(s) de caisse journaliers"};
    QStringList comptes;
    for (QLabel* l : selection()->findChildren<QLabel*>(QStringLiteral("compte"))) comptes << l->text();
    EXPECT_EQ(comptes, attendus);
    EXPECT_EQ(texte(onglet.get(), "libelleTout"), QStringLiteral("Tout décocher"));
    capture(onglet.get(), "kelvo_analyse_comptes");

    auto* produits = onglet->findChild<QCheckBox*>(QStringLiteral("case_Produits"));
    auto* tout = onglet->findChild<QCheckBox*>(QStringLiteral("caseTout"));
    produits->click();
    EXPECT_FALSE(onglet->optionsCourantes().produits);
    EXPECT_TRUE(onglet->optionsCourantes().categories);
    EXPECT_FALSE(tout->isChecked());
    EXPECT_EQ(texte(onglet.get(), "libelleTout"), QStringLiteral("Cocher tout"));
    capture(onglet.get(), "kelvo_cocher_tout");

    // A tap on the select-all line (not on its box) ticks all fifteen.
    QWidget* ligneTout = onglet->findChild<QWidget*>(QStringLiteral("ligneTout"));
    QTest::mouseClick(ligneTout, Qt::LeftButton, {}, QPoint(ligneTout->width() / 2, ligneTout->height() / 2));
    EXPECT_TRUE(KelvoImportTab::toutCoche(onglet->optionsCourantes()));
    EXPECT_TRUE(produits->isChecked());
    EXPECT_EQ(texte(onglet.get(), "libelleTout"), QStringLiteral("Tout décocher"));
    tout->click();
    EXPECT_EQ(onglet->optionsCourantes().arretsCaisse, false);
    for (QCheckBox* c : selection()->findChildren<QCheckBox*>()) EXPECT_FALSE(c->isChecked()) << c->objectName().toStdString();
    EXPECT_EQ(texte(onglet.get(), "libelleTout"), QStringLiteral("Cocher tout"));
    // A tap beside the box of a phase line flips it.
    QWidget* ligneClients = onglet->findChild<QCheckBox*>(QStringLiteral("case_Clients"))->parentWidget();
    QTest::mouseClick(ligneClients, Qt::LeftButton, {}, QPoint(ligneClients->width() - 10, ligneClients->height() / 2));
    EXPECT_TRUE(onglet->optionsCourantes().clients);
    QTest::mouseClick(ligneClients, Qt::LeftButton, {}, QPoint(ligneClients->width() - 10, ligneClients->height() / 2));
    EXPECT_FALSE(onglet->optionsCourantes().clients);

    bouton("lancer")->click();
    QDialog* d = attendreResultat();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(texte(d, "titreResultat"), QStringLiteral("Résultat de l'import KELVO SHOP"));
    EXPECT_EQ(texte(d, "totalInseres"), QStringLiteral("0 importés"));
    EXPECT_EQ(texte(d, "totalIgnores"), QStringLiteral("0 ignorés"));
    EXPECT_FALSE(d->findChild<QLabel*>(QStringLiteral("iconeResultat"))->property("reussi").toBool());
    EXPECT_TRUE(d->findChildren<QWidget*>(QStringLiteral("lignePhase")).isEmpty());
    EXPECT_EQ(produitsImportes(), 0);
}

// Before any report "Démarrage…" with a moving bar and no count; then the phase and its count.
// A cancel asks keep or drop, which neither Escape nor closing ends; "Tout annuler" rolls
// everything back, yet the result "(annulé)" shows what had been imported. "Fermer" hides the
// selection and keeps the path and the options.
TEST_F(KelvoImportTabTest, ProgressionPuisAnnulationToutAnnuler)
{
    produits(6000);
    ouvrir();
    analyserFichier();
    onglet->findChild<QCheckBox*>(QStringLiteral("case_Clients"))->click();

    bouton("lancer")->click();
    EXPECT_TRUE(onglet->importEnCours());
    EXPECT_EQ(bouton("lancer")->text(), QStringLiteral("Importation en cours…"));
    EXPECT_FALSE(bouton("lancer")->isEnabled());
    EXPECT_TRUE(bouton("annulerImport")->isVisible());
    EXPECT_TRUE(bouton("annulerImport")->isEnabled());
    EXPECT_EQ(texte(onglet.get(), "texteProgression"), QStringLiteral("Démarrage…"));
    EXPECT_FALSE(onglet->findChild<QLabel*>(QStringLiteral("compteProgression"))->isVisible());
    EXPECT_EQ(onglet->findChild<QProgressBar*>(QStringLiteral("barreProgression"))->maximum(), 0);
    // The boxes stay usable: a change applies to the next import.
    EXPECT_TRUE(onglet->findChild<QCheckBox*>(QStringLiteral("case_Produits"))->isEnabled());
    capture(onglet.get(), "kelvo_demarrage");

    attendreLignes(1);
    EXPECT_EQ(texte(onglet.get(), "texteProgression"), QStringLiteral("Produits"));
    EXPECT_EQ(texte(onglet.get(), "compteProgression"),
              Formatters::nombre(onglet->progressionFaits()) + QStringLiteral(" / ") + Formatters::nombre(6000));
    EXPECT_EQ(onglet->findChild<QProgressBar*>(QStringLiteral("barreProgression"))->maximum(), 6000);
    capture(onglet.get(), "kelvo_progression");

    bouton("annulerImport")->click();
    ATTENDRE_MS(onglet->dialogueDecision() && onglet->dialogueDecision()->isVisible(), 30000);
    QDialog* decision = onglet->dialogueDecision();
    EXPECT_FALSE(onglet->importEnCours());
    EXPECT_FALSE(bouton("lancer")->isEnabled()); // until keep or drop is done
    EXPECT_TRUE(service->enAttenteDecision());
    const QString texteDecision = texte(decision, "texteDecision");
    const qint64 avant = texteDecision.section(QLatin1Char(' '), 0, 0).toLongLong();
    EXPECT_GE(avant, 1);
    EXPECT_LT(avant, 6000);
    EXPECT_TRUE(texteDecision.endsWith(QStringLiteral(" enregistrement(s) ont déjà été importés avant l'annulation. "
                                                      "Que voulez-vous en faire ?")));
    QTest::keyClick(decision, Qt::Key_Escape);
    decision->close();
    QTest::qWait(50);
    EXPECT_TRUE(decision->isVisible());
    capture(decision, "kelvo_garder_ou_supprimer");

    decision->findChild<QPushButton*>(QStringLiteral("toutAnnuler"))->click();
    QDialog* d = attendreResultat();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(texte(d, "titreResultat"), QStringLiteral("Résultat de l'import KELVO SHOP (annulé)"));
    EXPECT_EQ(texte(d, "totalInseres"), Formatters::nombre(double(avant)) + QStringLiteral(" importés"));
    QStringList phases;
    for (QWidget* l : d->findChildren<QWidget*>(QStringLiteral("lignePhase"))) phases << l->property("phase").toString();
    // The phases run before the cancel, the unticked one left out.
    EXPECT_EQ(phases, (QStringList{QStringLiteral("Catégories"), QStringLiteral("Fournisseurs"), QStringLiteral("Produits")}));
    EXPECT_FALSE(service->enAttenteDecision());
    EXPECT_EQ(produitsImportes(), 0);
    EXPECT_TRUE(bouton("lancer")->isEnabled());

    d->findChild<QPushButton*>(QStringLiteral("fermer"))->click();
    ATTENDRE(onglet->dialogueResultat() == nullptr);
    EXPECT_FALSE(onglet->analyse().has_value());
    EXPECT_FALSE(selection()->isVisible());
    EXPECT_EQ(onglet->chemin(), fichier);
    EXPECT_FALSE(onglet->optionsCourantes().clients);
}

// Five rows fail first (a code too long for its column), then the import is cancelled and
// kept: the phase line counts the five errors, only the first three are listed, and what was
// imported before the cancel stays.
TEST_F(KelvoImportTabTest, AnnuleEtGardeAvecCinqErreurs)
{
    produits(6000, 5);
    ouvrir();
    analyserFichier();
    bouton("lancer")->click();
    attendreLignes(6);
    bouton("annulerImport")->click();
    ATTENDRE_MS(onglet->dialogueDecision() && onglet->dialogueDecision()->isVisible(), 30000);
    onglet->dialogueDecision()->findChild<QPushButton*>(QStringLiteral("garder"))->click();
    QDialog* d = attendreResultat();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(texte(d, "titreResultat"), QStringLiteral("Résultat de l'import KELVO SHOP (annulé)"));
    const qint64 gardes = produitsImportes();
    EXPECT_GE(gardes, 1);
    EXPECT_LT(gardes, 6000 - 5);
    EXPECT_EQ(db.query("SELECT COUNT(*) AS n FROM tarifs WHERE nom LIKE 'ESSAI KELVO Faux %'").rows.value(0).texte("n"),
              QStringLiteral("0"));
    QWidget* ligne = nullptr;
    for (QWidget* l : d->findChildren<QWidget*>(QStringLiteral("lignePhase")))
        if (l->property("phase").toString() == QStringLiteral("Produits")) ligne = l;
    ASSERT_NE(ligne, nullptr);
    EXPECT_EQ(texte(ligne, "inseres"), QString::number(gardes) + QStringLiteral(" importés"));
    EXPECT_EQ(texte(ligne, "ignores"), QStringLiteral("0 ignorés"));
    EXPECT_EQ(texte(ligne, "erreurs"), QStringLiteral("5 erreur(s)"));
    EXPECT_TRUE(d->findChild<QLabel*>(QStringLiteral("iconeResultat"))->property("reussi").toBool());
    EXPECT_EQ(texte(d, "titreErreurs"), QStringLiteral("Erreurs :"));
    const QList<QLabel*> erreurs = d->findChildren<QLabel*>(QStringLiteral("ligneErreur"));
    ASSERT_EQ(erreurs.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(erreurs.at(i)->text().startsWith(QStringLiteral("• [Produits] ESSAI KELVO Faux %1 : ").arg(i + 1)))
            << erreurs.at(i)->text().toStdString();
    capture(d, "kelvo_resultat_annule_erreurs");
    // Closed otherwise than by "Fermer": the analysis stays.
    d->reject();
    ATTENDRE(onglet->dialogueResultat() == nullptr);
    EXPECT_TRUE(onglet->analyse().has_value());
}

// A COMMIT left without answer: no result, only "Réessayer" (the same token) or giving up,
// every input locked; the retry imports, and giving up after a confirmation frees the tab.
TEST_F(KelvoImportTabTest, IssueInconnuePuisReessayerAvecLeMemeJeton)
{
    produits(3);
    QStringList jetons;
    bool inconnue = true;
    ouvrir([&](KelvoImportService& service, const SessionAuth& acteur, const KelvoAnalyse& analyse,
               const KelvoImportOptions& options, const QString& jeton, KelvoImportService::Progression progression) {
        jetons << jeton;
        if (inconnue) {
            KelvoImportResult r;
            r.issueInconnue = true;
            return r;
        }
        return service.importer(acteur, analyse, options, jeton, std::move(progression));
    });
    analyserFichier();
    bouton("lancer")->click();
    ATTENDRE(onglet->reprise().has_value() && !onglet->importEnCours());
    EXPECT_EQ(onglet->dialogueResultat(), nullptr);
    EXPECT_TRUE(bouton("reessayer")->isVisible());
    EXPECT_TRUE(bouton("reessayer")->isEnabled());
    for (const char* nom : {"lancer", "parcourir", "analyser"}) EXPECT_FALSE(bouton(nom)->isEnabled()) << nom;
    for (QCheckBox* c : selection()->findChildren<QCheckBox*>()) EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    capture(onglet.get(), "kelvo_issue_inconnue");

    inconnue = false;
    bouton("reessayer")->click();
    QDialog* d = attendreResultat();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(jetons.size(), 2);
    EXPECT_EQ(jetons.at(0), jetons.at(1));
    EXPECT_FALSE(jetons.at(0).isEmpty());
    EXPECT_FALSE(onglet->reprise().has_value());
    EXPECT_EQ(produitsImportes(), 3);
    EXPECT_TRUE(bouton("parcourir")->isEnabled());
    d->findChild<QPushButton*>(QStringLiteral("fermer"))->click();
    ATTENDRE(onglet->dialogueResultat() == nullptr);

    // A new import gets a new token; given up after a confirmation.
    analyserFichier();
    inconnue = true;
    bouton("lancer")->click();
    ATTENDRE(onglet->reprise().has_value() && !onglet->importEnCours());
    ASSERT_EQ(jetons.size(), 3);
    EXPECT_NE(jetons.at(2), jetons.at(0));
    bouton("abandonner")->click();
    QMessageBox* confirmation = nullptr;
    ATTENDRE((confirmation = onglet->findChild<QMessageBox*>()) != nullptr && confirmation->isVisible());
    for (QAbstractButton* b : confirmation->buttons())
        if (b->text() == QStringLiteral("Abandonner")) b->click();
    ATTENDRE(!onglet->reprise().has_value());
    EXPECT_TRUE(bouton("lancer")->isEnabled());
    EXPECT_TRUE(bouton("parcourir")->isEnabled());
    EXPECT_FALSE(bouton("reessayer")->isVisible());
}

// An import that cannot start (its connection refused) ends the busy state and shows why.
TEST_F(KelvoImportTabTest, ErreurLeveeParLImport)
{
    produits(1);
    ouvrir([](KelvoImportService&, const SessionAuth&, const KelvoAnalyse&, const KelvoImportOptions&, const QString&,
              KelvoImportService::Progression) -> KelvoImportResult {
        throw Erreur(QStringLiteral("Connexion au serveur impossible."));
    });
    analyserFichier();
    bouton("lancer")->click();
    QDialog* d = attendreResultat();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(texte(d, "messageErreur"), QStringLiteral("Erreur : Connexion au serveur impossible."));
    EXPECT_EQ(texte(d, "totalInseres"), QStringLiteral("0 importés"));
    EXPECT_FALSE(onglet->importEnCours());
    EXPECT_TRUE(bouton("lancer")->isEnabled());
    EXPECT_FALSE(onglet->findChild<QWidget*>(QStringLiteral("progression"))->isVisible());
}

// The tab destroyed while its import runs: the import stops and ends rolled back, nothing kept.
TEST_F(KelvoImportTabTest, QuitterPendantLImport)
{
    produits(6000);
    ouvrir();
    analyserFichier();
    bouton("lancer")->click();
    attendreLignes(1);
    onglet.reset();
    ASSERT_TRUE(attendreFinTaches(60000));
    EXPECT_FALSE(service->enAttenteDecision());
    EXPECT_EQ(produitsImportes(), 0);
}

} // namespace
