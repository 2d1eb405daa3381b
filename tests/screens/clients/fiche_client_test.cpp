#include "../vente/historique_ecrans_support.h"

#include "screens/clients/fiche_client.h"
#include "screens/clients/versement_dialogue.h"
#include "screens/shared/tentative_ecriture.h"
#include "screens/shared/echec_chargement.h"
#include "screens/vente/peripheriques_vente.h"
#include "services/clients/clients_service.h"
#include "support/attente.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>

#include <atomic>
#include <mutex>

namespace {

// A drawer that counts its pulses.
class TiroirCompte final : public TiroirVente {
public:
    std::optional<QString> ouvrirTiroir() override
    {
        ++ouvertures;
        return std::nullopt;
    }
    std::atomic<int> ouvertures = 0;
};

class FicheClientBd : public EcranApresVenteBd {
protected:
    void TearDown() override
    {
        fenetre.reset();
        EcranApresVenteBd::TearDown();
    }

    // A manager (code 110) with the cash desk "Principale", or none, logged in.
    void connecterGerant(bool avecCaisse = true)
    {
        const QString mdp = QStringLiteral("Fiche-Essai 7");
        caisseId = caisse(QStringLiteral("Principale"));
        gerantId = inserer("INSERT INTO utilisateurs (login, nom, prenom, mot_de_passe, role, actif, caisse_id) "
                           "VALUES ('essai_vente_fiche', 'Kaboré', 'Issa', :mdp, 'gerant', 1, :caisse)",
                           {{"mdp", MotDePasse::hacher(mdp)}, {"caisse", avecCaisse ? QVariant(caisseId) : QVariant()}});
        ASSERT_TRUE(services->auth.connecter(QStringLiteral("essai_vente_fiche"), mdp).success);
    }
    int clientDe(const QString& nom, double solde, const char* type = "standard")
    {
        return inserer("INSERT INTO clients (nom, telephone, solde, type_client) VALUES (:n, '70112233', :s, :t)",
                       {{"n", QStringLiteral("ESSAI VENTE ") + nom}, {"s", solde}, {"t", QString::fromLatin1(type)}});
    }
    Client lu(int id)
    {
        for (const Client& c : ClientsService(*db).getClients(true))
            if (c.id == id) return c;
        return {};
    }

    FicheClient& ouvrirFiche(int clientId, DependancesFiche dep = {})
    {
        fenetre = std::make_unique<QWidget>();
        fenetre->resize(1000, 720);
        fenetre->show();
        if (!dep.tiroir) dep.tiroir = tiroir;
        auto* f = new FicheClient(services->services, lu(clientId), [this] { ++changements; }, std::move(dep),
                                  fenetre.get());
        f->show();
        EXPECT_TRUE(QTest::qWaitFor([f] { return !f->chargement(); }, 5000));
        return *f;
    }
    static DialogueVersement* ouvrirVersement(FicheClient& f)
    {
        f.nouveauVersement();
        DialogueVersement* d = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (d = f.findChild<DialogueVersement*>()) && d->isVisible(); }, 5000));
        return d;
    }
    static QString texteDe(QWidget* w, const char* nom)
    {
        auto* l = w->findChild<QLabel*>(QString::fromLatin1(nom));
        return l ? l->text().replace(QChar(0x00A0), QLatin1Char(' ')) : QStringLiteral("∅");
    }
    static QString snackDe(QWidget* w)
    {
        const QList<SnackBar*> barres = w->findChildren<SnackBar*>();
        return barres.isEmpty() ? QString() : barres.last()->texte();
    }
    static void saisir(DialogueVersement* d, const QString& montant, const QString& mode = {})
    {
        d->findChild<QLineEdit*>("montantVersement")->setText(montant);
        if (!mode.isEmpty()) {
            auto* m = d->findChild<QComboBox*>("modeVersement");
            m->setCurrentIndex(m->findData(mode));
        }
    }
    int versements(int clientId)
    {
        return int(nombre("SELECT COUNT(*) FROM versements_client WHERE client_id = :c", {{"c", clientId}}));
    }

    std::unique_ptr<QWidget> fenetre;
    std::shared_ptr<TiroirCompte> tiroir = std::make_shared<TiroirCompte>();
    int changements = 0;
    int caisseId = 0;
    int gerantId = 0;
};

// 31 closed sales: the 30 newest listed, one still owing its rest; the repayments newest first.
TEST_F(FicheClientBd, AchatsEtVersementsDuCompte)
{
    connecterGerant();
    const int id = clientDe(QStringLiteral("<b>Ouédraogo</b> Paul"), 4000);
    for (int i = 0; i < 31; ++i)
        folio({{"client_id", id}, {"statut", "ferme"}, {"montant_total", 10000}, {"montant_paye", i == 30 ? 6000 : 10000},
               {"created_at", QDateTime(QDate(2026, 2, 1), QTime(9, 0)).addSecs(i * 3600).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))}});
    folio({{"client_id", id}, {"statut", "en_attente"}, {"montant_total", 999}, {"created_at", "2026-03-01 10:00:00"}});
    sql("INSERT INTO versements_client (client_id, montant, mode_paiement, notes, created_at) VALUES "
        "(:c, 2500, 'mobile_money', 'Acompte <i>', '2026-03-02 11:00:00'), (:c, -1000, NULL, NULL, '2026-03-03 12:00:00')",
        {{"c", id}});

    FicheClient& f = ouvrirFiche(id);
    auto* onglets = f.findChild<QTabWidget*>("ongletsFiche");
    EXPECT_EQ(onglets->tabText(0), QStringLiteral("Achats (30)"));
    EXPECT_EQ(onglets->tabText(1), QStringLiteral("Versements (2)"));
    EXPECT_EQ(texteDe(&f, "nombreAchats"), QStringLiteral("30 achat(s)"));
    EXPECT_EQ(texteDe(&f, "nomClient"), QStringLiteral("ESSAI VENTE <b>Ouédraogo</b> Paul"));
    EXPECT_EQ(f.findChild<QLabel*>("nomClient")->textFormat(), Qt::PlainText);
    EXPECT_EQ(texteDe(&f, "telephoneClient"), QStringLiteral("70 11 22 33"));
    EXPECT_EQ(texteDe(&f, "statutSolde"), QStringLiteral("Doit"));
    EXPECT_EQ(texteDe(&f, "soldeClient"), QStringLiteral("4 000 FCFA"));

    // Newest first: the one sale still owing leads, with its rest at the right.
    const QList<QWidget*> achats = f.findChild<QWidget*>("listeAchats")->findChildren<QWidget*>("ligneAchat");
    ASSERT_EQ(achats.size(), 30);
    EXPECT_EQ(texteDe(achats.first(), "detailLigne"), QStringLiteral("02/02/2026 15:00  •  Payé : 6 000 FCFA  •  Reste : 4 000 FCFA"));
    EXPECT_EQ(texteDe(achats.first(), "resteFolio"), QStringLiteral("4 000 FCFA"));
    EXPECT_EQ(texteDe(achats.at(1), "resteFolio"), QStringLiteral("∅"));
    const QList<QWidget*> lignes = f.findChild<QWidget*>("listeVersements")->findChildren<QWidget*>("ligneVersement");
    ASSERT_EQ(lignes.size(), 2);
    EXPECT_EQ(texteDe(lignes.at(0), "titreLigne"), QStringLiteral("-1 000 FCFA"));
    EXPECT_EQ(texteDe(lignes.at(0), "detailLigne"), QStringLiteral("03/03/2026 12:00  •  Espèces"));
    EXPECT_EQ(texteDe(lignes.at(1), "detailLigne"), QStringLiteral("02/03/2026 11:00  •  Mobile Money  •  Acompte <i>"));
    QTest::qWait(80);
    capturer(&f, QStringLiteral("fiche_client"));
    onglets->setCurrentIndex(1);
    QTest::qWait(80);
    capturer(&f, QStringLiteral("fiche_client_versements"));

    // A click outside closes the sheet.
    QTest::mouseClick(&f, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(f.isVisible());
}

// A failed read keeps what is shown under its list's failure; the other list is shown.
TEST_F(FicheClientBd, LectureEchoueeDite)
{
    connecterGerant();
    const int id = clientDe(QStringLiteral("Sanou"), 0);
    DependancesFiche dep;
    dep.lireFolios = [](int) -> QList<FolioResume> { throw Erreur(QStringLiteral("Base de données inaccessible")); };
    FicheClient& f = ouvrirFiche(id, dep);
    const QList<EchecChargement*> erreurs = f.findChildren<EchecChargement*>("erreurListe");
    ASSERT_EQ(erreurs.size(), 2);
    EXPECT_TRUE(f.findChild<QWidget*>("listeAchats")->findChild<EchecChargement*>("erreurListe")->isVisibleTo(&f));
    EXPECT_FALSE(f.findChild<QWidget*>("listeVersements")->findChild<EchecChargement*>("erreurListe")->isVisibleTo(&f));
    EXPECT_FALSE(f.findChild<QWidget*>("listeAchats")->findChild<QLabel*>("listeVide")->isVisibleTo(&f));
    EXPECT_EQ(texteDe(&f, "statutSolde"), QStringLiteral("Soldé"));
    QTest::qWait(80);
    capturer(&f, QStringLiteral("fiche_client_echec_liste"));
}

// 5 000 in cash from an "ordinaire" owing 5 000: one pulse of the drawer, the account kept
// settled and the caller told; 7 000 from a client owing 5 000 leaves a credit of 2 000.
TEST_F(FicheClientBd, VersementEnEspeces)
{
    connecterGerant();
    const int ordinaire = clientDe(QStringLiteral("Bamogo"), 5000, "ordinaire");
    {
        FicheClient& f = ouvrirFiche(ordinaire);
        DialogueVersement* d = ouvrirVersement(f);
        ASSERT_TRUE(d);
        EXPECT_EQ(texteDe(d, "titreVersement"), QStringLiteral("Versement client"));
        EXPECT_EQ(texteDe(d, "libelleSoldeVersement"), QStringLiteral("Solde dû"));
        saisir(d, QStringLiteral("5 000"));
        EXPECT_EQ(texteDe(d, "soldeApres"), QStringLiteral("0 FCFA ✓"));
        QTest::qWait(80);
        capturer(d, QStringLiteral("fiche_versement_client"));
        d->findChild<QPushButton*>("validerVersement")->click();
        ATTENDRE_EGAL(changements, 1);
        ATTENDRE_EGAL(tiroir->ouvertures.load(), 1);
        EXPECT_EQ(nombre("SELECT COUNT(*) FROM clients WHERE id = :id", {{"id", ordinaire}}), 1);
        EXPECT_EQ(solde(ordinaire), 0);
        EXPECT_EQ(nombre("SELECT montant FROM versements_client WHERE client_id = :c", {{"c", ordinaire}}), 5000);
        EXPECT_EQ(nombre("SELECT caisse_id FROM versements_client WHERE client_id = :c", {{"c", ordinaire}}), caisseId);
        // The account stays, settled: the header says so.
        ATTENDRE_EGAL(texteDe(&f, "statutSolde"), QStringLiteral("Soldé"));
        ATTENDRE(!f.chargement());
        EXPECT_EQ(texteDe(&f, "soldeClient"), QStringLiteral("0 FCFA"));
    }
    const int standard = clientDe(QStringLiteral("Zida"), 5000);
    FicheClient& f = ouvrirFiche(standard);
    DialogueVersement* d = ouvrirVersement(f);
    ASSERT_TRUE(d);
    saisir(d, QStringLiteral("7000"));
    EXPECT_EQ(texteDe(d, "soldeApres"), QStringLiteral("2 000 FCFA (avoir)"));
    d->findChild<QPushButton*>("validerVersement")->click();
    ATTENDRE_EGAL(changements, 2);
    EXPECT_EQ(solde(standard), -2000);
    // The sheet reloads the client and its lists.
    ATTENDRE_EGAL(texteDe(&f, "soldeClient"), QStringLiteral("2 000 FCFA"));
    EXPECT_EQ(texteDe(&f, "statutSolde"), QStringLiteral("Avoir"));
    ATTENDRE_EGAL(f.findChild<QTabWidget*>("ongletsFiche")->tabText(1), QStringLiteral("Versements (1)"));
    EXPECT_EQ(tiroir->ouvertures.load(), 2);
}

// A client the shop owes 3 000, refunded 1 000 by mobile money: the row stores -1 000, the
// balance comes to -2 000, the drawer stays shut.
TEST_F(FicheClientBd, RemboursementParMobile)
{
    connecterGerant();
    const int id = clientDe(QStringLiteral("Compaoré"), -3000);
    FicheClient& f = ouvrirFiche(id);
    DialogueVersement* d = ouvrirVersement(f);
    ASSERT_TRUE(d);
    EXPECT_EQ(texteDe(d, "titreVersement"), QStringLiteral("Remboursement client"));
    EXPECT_EQ(texteDe(d, "libelleSoldeVersement"), QStringLiteral("Avoir client"));
    EXPECT_EQ(d->findChild<QPushButton*>("validerVersement")->text(), QStringLiteral("Rembourser"));
    saisir(d, QStringLiteral("1 000"), QStringLiteral("mobile_money"));
    d->findChild<QLineEdit*>("notesVersement")->setText(QStringLiteral("  rendu  "));
    EXPECT_EQ(texteDe(d, "soldeApres"), QStringLiteral("2 000 FCFA (avoir)"));
    QTest::qWait(80);
    capturer(d, QStringLiteral("fiche_remboursement_client"));
    d->findChild<QPushButton*>("validerVersement")->click();
    ATTENDRE_EGAL(changements, 1);
    EXPECT_EQ(solde(id), -2000);
    const ResultatSql r =
        sql("SELECT montant, mode_paiement, notes FROM versements_client WHERE client_id = :c", {{"c", id}});
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.rows.first().valeur(0)->toDouble(), -1000);
    EXPECT_EQ(*r.rows.first().valeur(1), QStringLiteral("mobile_money"));
    EXPECT_EQ(*r.rows.first().valeur(2), QStringLiteral("rendu"));
    ATTENDRE_EGAL(texteDe(&f, "soldeClient"), QStringLiteral("2 000 FCFA"));
    QTest::qWait(100);
    EXPECT_EQ(tiroir->ouvertures.load(), 0);
}

// Refused before anything is written: no amount, no cash desk, the till being closed. The
// dialog stays open with its input.
TEST_F(FicheClientBd, RefusGardentLaSaisie)
{
    connecterGerant(false);
    const int id = clientDe(QStringLiteral("Ilboudo"), 5000);
    FicheClient& f = ouvrirFiche(id);
    DialogueVersement* d = ouvrirVersement(f);
    ASSERT_TRUE(d);
    saisir(d, QStringLiteral("abc"));
    d->findChild<QPushButton*>("validerVersement")->click();
    EXPECT_EQ(snackDe(d), QStringLiteral("Montant invalide"));
    saisir(d, QStringLiteral("1000"));
    d->findChild<QPushButton*>("validerVersement")->click();
    QDialog* alerte = nullptr;
    ATTENDRE((alerte = d->findChild<QDialog*>("alerteCaisseRequise")) && alerte->isVisible());
    alerte->accept();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(versements(id), 0);
}

TEST_F(FicheClientBd, CaisseEnClotureRefusee)
{
    connecterGerant();
    const int id = clientDe(QStringLiteral("Kafando"), 5000);
    verrouillerCaisse(caisseId, gerantId);
    FicheClient& f = ouvrirFiche(id);
    DialogueVersement* d = ouvrirVersement(f);
    ASSERT_TRUE(d);
    saisir(d, QStringLiteral("1000"));
    d->findChild<QPushButton*>("validerVersement")->click();
    ATTENDRE(snackDe(d).startsWith(QStringLiteral("Cette caisse est en cours de clôture par ")));
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->findChild<QLineEdit*>("montantVersement")->text(), QStringLiteral("1000"));
    EXPECT_TRUE(d->findChild<QPushButton*>("validerVersement")->isEnabled());
    EXPECT_EQ(versements(id), 0);
    EXPECT_EQ(solde(id), 5000);
    EXPECT_EQ(changements, 0);
}

// The answer of the first attempt is lost after its commit: the input stays locked, nothing
// closes the dialog, and "Réessayer" sends the same token, which records nothing more.
TEST_F(FicheClientBd, IssueInconnuePuisReessai)
{
    connecterGerant();
    const int id = clientDe(QStringLiteral("Sawadogo"), 5000);
    std::mutex verrou;
    QStringList jetons;
    std::atomic<bool> perdre = true;
    DatabaseService* base = db.get();
    DependancesFiche dep;
    dep.ecriture = [&, base](const SessionAuth& s, int client, const QString& mode, const QString& notes, double montant,
                             const QString& jeton) {
        {
            std::lock_guard garde(verrou);
            jetons << jeton;
        }
        const bool ok = ClientsService(*base).saveVersement(s, client, mode, notes, montant, jeton);
        if (perdre.exchange(false)) throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue, 0);
        return ok;
    };
    FicheClient& f = ouvrirFiche(id, dep);
    DialogueVersement* d = ouvrirVersement(f);
    ASSERT_TRUE(d);
    saisir(d, QStringLiteral("2000"));
    d->findChild<QPushButton*>("validerVersement")->click();
    QDialog* issue = nullptr;
    ATTENDRE((issue = d->findChild<QDialog*>("dialogueIssueInconnue")) && issue->isVisible());
    EXPECT_EQ(d->tentative().etat(), TentativeEcriture::Etat::IssueInconnue);
    EXPECT_FALSE(d->findChild<QLineEdit*>("montantVersement")->isEnabled());
    EXPECT_FALSE(d->findChild<QPushButton*>("annulerVersement")->isEnabled());
    d->reject();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(changements, 0);
    QTest::qWait(80);
    capturer(d, QStringLiteral("fiche_versement_issue_inconnue"));
    capturer(issue, QStringLiteral("fiche_versement_issue_inconnue_choix"));

    issue->findChild<QPushButton*>("boutonReessayer")->click();
    ATTENDRE_EGAL(changements, 1);
    EXPECT_EQ(versements(id), 1);
    EXPECT_EQ(solde(id), 3000);
    std::lock_guard garde(verrou);
    ASSERT_EQ(jetons.size(), 2);
    EXPECT_EQ(jetons.at(0), jetons.at(1));
}

} // namespace
