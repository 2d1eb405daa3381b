#include "screens/vente/vente_screen.h"

#include "core/sql/connexion_sql.h"
#include "core/utils/horloge.h"
#include "core/utils/pool_attente.h"
#include "core/utils/preferences.h"
#include "models/file_impression.h"
#include "screens/ecrans_support.h"
#include "screens/shared/carte_ombree.h"
#include "screens/shared/dialogue_apercu.h"
#include "screens/shared/echec_chargement.h"
#include "screens/shared/snack_bar.h"
#include "screens/vente/champ_code_barre.h"
#include "screens/vente/entete_vente.h"
#include "screens/vente/liste_produits_vente.h"
#include "screens/vente/panneau_paiement.h"
#include "screens/vente/panneau_panier.h"
#include "screens/vente/saisie_rapide.h"
#include "screens/vente/tickets_attente_vente.h"
#include "services/peripheriques/ticket_printer_service.h"
#include "services/peripheriques/transports_impression.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPdfDocument>
#include <QApplication>
#include <QBuffer>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTabBar>
#include <QTest>
#include "support/surveillance_gui.h"
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include "support/attente.h"

namespace {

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

class AfficheurEnregistreur : public AfficheurVente {
public:
    std::optional<QString> envoyerAfficheur(const QString& l1, const QString& l2, bool, std::optional<double>) override
    {
        std::lock_guard garde(verrou);
        recus << l1 + QLatin1Char('|') + l2;
        return std::nullopt;
    }
    std::mutex verrou;
    QStringList recus;
};

class TiroirCompteur : public TiroirVente {
public:
    std::optional<QString> ouvrirTiroir() override
    {
        ++ouvertures;
        return std::nullopt;
    }
    std::atomic<int> ouvertures = 0;
};

class TpeFaux : public TpeVente {
public:
    ResultatTpe envoyerMontantTpe(double montant) override
    {
        ++demandes;
        dernier = montant;
        return approuve ? ResultatTpe{true, QStringLiteral("Paiement accepté"), true}
                        : ResultatTpe{false, QStringLiteral("Paiement refusé par le TPE"), true};
    }
    std::atomic<int> demandes = 0;
    double dernier = 0;
    bool approuve = true;
};

class PontFaux : public PontImpression {
public:
    QStringList imprimantes() override { return {QStringLiteral("Bureau A5")}; }
    void imprimerPdf(const QString& imprimante, const QByteArray& pdf, const QString& titre, int) override
    {
        std::lock_guard garde(verrou);
        travaux << imprimante + QLatin1Char('|') + titre;
        dernierPdf = pdf;
    }
    void envoyerBrut(const QString&, const QByteArray&, const QString&, int) override {}
    std::mutex verrou;
    QStringList travaux;
    QByteArray dernierPdf;
};

// The direct sale screen with every write and print replaced by a recorder.
class EncaissementEcran : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppTheme::appliquer(false);
        ancienneRacine = qgetenv("TARMELON_RACINE");
        qputenv("TARMELON_RACINE", racine.path().toUtf8());
        config.nom = QStringLiteral("Cave du Plateau");
        impression.codebarreActif = true;
        impression.codebarreMode = QStringLiteral("direct");
        produits = {produit(1, "Castel 65cl", 48, 2500, "6001"), produit(2, "Coca-Cola 33cl", 30, 500, "6002")};
        Client awa;
        awa.id = 12;
        awa.nom = QStringLiteral("Awa Traoré");
        awa.type_client = QStringLiteral("standard");
        awa.telephone = QStringLiteral("70 11 22 33");
        clients = {awa};
        store = std::make_unique<TicketsAttenteService>(QStringLiteral("tickets_attente_test"));
    }
    void TearDown() override
    {
        attendreFinTaches(10000); // a screen's last task may still use the store
        TicketPrinterService::composer(compositionAvant);
        qputenv("TARMELON_RACINE", ancienneRacine);
    }

    // Counts the store's notices sent from the GUI thread: the store notifies on the thread
    // that read or wrote the preferences.
    void observerFilDuStore()
    {
        QObject::connect(
            store.get(), &TicketsAttenteService::changed, store.get(),
            [this] {
                if (QThread::currentThread() == QCoreApplication::instance()->thread()) ++noticesSurGui;
            },
            Qt::DirectConnection);
    }

    DependancesVente dependances()
    {
        DependancesVente d;
        d.source = SourceVente{
            .produits = [this] { return produits; },
            .clients = [this] { return clients; },
            .config = [this] { return config; },
            .configImpression = [this] { return impression; },
            .reservations = [] { return QMap<int, double>{}; },
            .client = {},
        };
        d.caisseId = [] { return std::optional<int>(3); };
        d.utilisateurId = [] { return std::optional<int>(5); };
        d.caissierNom = [] { return QStringLiteral("Fatou Sow"); };
        d.afficheur = afficheur;
        d.tiroir = tiroir;
        d.tpe = tpe;
        d.tickets = store.get();
        d.operations = OperationsVente{
            .trouverClient = [this](const QString& nom) -> std::optional<Client> {
                std::lock_guard garde(verrou);
                clientsCherches << nom;
                if (rechercheClientEchoue) throw Erreur(QStringLiteral("Connexion au serveur perdue."));
                if (clientTrouveId <= 0) return std::nullopt;
                Client c;
                c.id = clientTrouveId;
                c.nom = nom;
                return c;
            },
            .enregistrerVente = [this](const VenteService::DonneesVente& v) -> std::optional<int> {
                std::lock_guard garde(verrou);
                ventes << v;
                if (enregistrement) return enregistrement(v);
                return 41;
            },
            .avoirDeVente = [this](int folioId) -> std::optional<Avoir> {
                Avoir a;
                a.id = 9;
                a.montant = ventes.isEmpty() ? 0 : ventes.last().avoirTropPercu;
                a.motif = VenteService::motifTropPercu(folioId);
                a.client_nom = ventes.isEmpty() ? QString() : ventes.last().avoirClientNom;
                return a;
            },
            .creerAvoir = [this](std::optional<int> caisse, const QString& client, std::optional<int>,
                                 const QString& motif, double montant, const QString&,
                                 const QString& jeton) -> std::optional<Avoir> {
                if (caisseEnCloture) throw CaisseVerrouilleeException(
                    QStringLiteral("Cette caisse est en cours de clôture par Moussa, veuillez patienter."));
                Avoir a;
                a.id = 15;
                a.client_nom = client.isEmpty() ? QStringLiteral("Ordinaire") : client;
                a.montant = montant;
                a.motif = motif;
                std::lock_guard garde(verrou);
                // As the service: a token already used records nothing more.
                if (!jetonsAvoir.contains(jeton))
                    avoirsCrees << QStringLiteral("%1|%2|%3|%4")
                                       .arg(caisse.value_or(0))
                                       .arg(a.client_nom)
                                       .arg(montant)
                                       .arg(motif);
                jetonsAvoir << jeton;
                if (avoirReponsePerdue) {
                    avoirReponsePerdue = false;
                    throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue, 0);
                }
                return a;
            },
            .caisseVerrouillee = [this](std::optional<int>) -> std::optional<QString> {
                if (caisseEnCloture) return QStringLiteral("Cette caisse est en cours de clôture par Moussa, veuillez patienter.");
                return std::nullopt;
            },
            .imprimerVente = [this](const RecuVenteData& r) -> std::optional<QString> {
                std::lock_guard garde(verrou);
                recus << r;
                return std::nullopt;
            },
            .imprimerAvoir = [](const Avoir&, const ConfigCave&) -> std::optional<QString> { return std::nullopt; },
            .relais = [this](QWidget*, int id, const QString& type, double montant, const QString& clientNom) {
                relayes << QStringLiteral("%1|%2|%3|%4").arg(type).arg(id).arg(montant).arg(clientNom);
            },
            .baseOccupee = {},
        };
        return d;
    }

    std::unique_ptr<VenteScreen> ouvrir(int largeur = 1366, int hauteur = 800)
    {
        auto ecran = std::make_unique<VenteScreen>(dependances());
        QSignalSpy charge(ecran.get(), &VenteScreen::chargementTermine);
        ecran->resize(largeur, hauteur);
        ecran->show();
        EXPECT_TRUE(charge.wait(5000));
        QCoreApplication::processEvents();
        return ecran;
    }

    static QString dernierMessage(VenteScreen& ecran)
    {
        const QList<SnackBar*> barres = ecran.window()->findChildren<SnackBar*>();
        return barres.isEmpty() ? QString() : barres.last()->texte();
    }

    static QDialog* dialogue(VenteScreen& ecran, const char* nom)
    {
        for (QDialog* d : ecran.findChildren<QDialog*>(QString::fromLatin1(nom)))
            if (d->isVisible()) return d;
        return nullptr;
    }

    // Waits for the dialog and presses its button.
    static void choisir(VenteScreen& ecran, const char* nom, const QString& bouton)
    {
        QDialog* d = nullptr;
        ATTENDRE_MS((d = dialogue(ecran, nom)) != nullptr, 5000);
        for (QPushButton* b : d->findChildren<QPushButton*>())
            if (b->text() == bouton) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        ADD_FAILURE() << "pas de bouton " << bouton.toStdString();
    }

    static void scanner(VenteScreen& ecran, const QString& code)
    {
        QTest::keyClicks(ecran.champCodeBarre(), code);
        QTest::keyClick(ecran.champCodeBarre(), Qt::Key_Return);
    }

    static void saisir(QLineEdit* champ, const QString& texte)
    {
        champ->setText(texte);
    }

    QTemporaryDir racine;
    QByteArray ancienneRacine;
    const CompositionImpression compositionAvant = TicketPrinterService::composition();
    ConfigCave config = ConfigCave::vide();
    TicketPrinterConfig impression;
    QList<StockProduit> produits;
    QList<Client> clients;
    std::unique_ptr<TicketsAttenteService> store;
    std::shared_ptr<AfficheurEnregistreur> afficheur = std::make_shared<AfficheurEnregistreur>();
    std::shared_ptr<TiroirCompteur> tiroir = std::make_shared<TiroirCompteur>();
    std::shared_ptr<TpeFaux> tpe = std::make_shared<TpeFaux>();
    std::function<std::optional<int>(const VenteService::DonneesVente&)> enregistrement;
    std::mutex verrou;
    QList<VenteService::DonneesVente> ventes;
    QList<RecuVenteData> recus;
    QStringList clientsCherches;
    QStringList relayes;
    QStringList avoirsCrees;
    QStringList jetonsAvoir;
    bool avoirReponsePerdue = false;
    std::atomic<int> noticesSurGui{0};
    int clientTrouveId = 30;
    bool rechercheClientEchoue = false;
    bool caisseEnCloture = false;
};

// The checkout from the keyboard: Return (and the keypad's Enter) on the focused "Encaisser"
// records the sale, as Space does; the receipt question opens on "Imprimer", draws the focused
// button's frame, and answers Escape with no receipt and Return with the ticket.
TEST_F(EncaissementEcran, ClavierJusquAuTicket)
{
    auto ecran = ouvrir();
    PanneauPaiement* p = ecran->panneauPaiement();
    const struct {
        Qt::Key touche;
        Qt::KeyboardModifier modificateur;
        Qt::Key reponse;
        qsizetype recus;
    } cas[] = {{Qt::Key_Return, Qt::NoModifier, Qt::Key_Escape, 0}, {Qt::Key_Enter, Qt::KeypadModifier, Qt::Key_Return, 1}};
    for (const auto& c : cas) {
        scanner(*ecran, "6001");
        ecran->_setPanierQte(0, 3);
        saisir(p->champMontantPaye(), "7500");
        p->boutonEncaisser()->setFocus();
        QTest::keyClick(p->boutonEncaisser(), c.touche, c.modificateur);
        QDialog* recu = nullptr;
        ATTENDRE((recu = dialogue(*ecran, "dialogueImpression")) != nullptr);
        QPushButton *imprimer = nullptr, *ignorer = nullptr;
        for (QPushButton* b : recu->findChildren<QPushButton*>()) {
            if (b->text() == "Imprimer") imprimer = b;
            if (b->text() == "Ignorer") ignorer = b;
        }
        ASSERT_TRUE(imprimer && ignorer);
        EXPECT_TRUE(imprimer->isDefault());
        EXPECT_EQ(recu->focusWidget(), imprimer);
        const QImage avecFocus = imprimer->grab().toImage();
        ignorer->setFocus();
        EXPECT_NE(imprimer->grab().toImage(), avecFocus) << "no focus frame on the focused button";
        imprimer->setFocus();
        QTest::keyClick(imprimer, c.reponse);
        ATTENDRE(!ecran->encaissementEnCours());
        ATTENDRE_EGAL(recus.size(), c.recus);
        EXPECT_EQ(dialogue(*ecran, "dialogueImpression"), nullptr);
    }
    ASSERT_EQ(ventes.size(), 2);
    EXPECT_EQ(ventes.last().montantRecu, 7500);

    // A code a reader types into the focused "Encaisser" ends with an Enter that records nothing;
    // the cashier's own Return, later, does.
    scanner(*ecran, "6001");
    saisir(p->champMontantPaye(), "2500");
    QPushButton* encaisser = p->boutonEncaisser();
    encaisser->setFocus();
    quint64 horodatage = 1000;
    auto taper = [&](int touche, const QString& caractere, quint64 ecart) {
        horodatage += ecart;
        QKeyEvent appui(QEvent::KeyPress, touche, Qt::NoModifier, caractere);
        appui.setTimestamp(horodatage);
        QApplication::sendEvent(encaisser, &appui);
    };
    for (const QChar chiffre : QStringLiteral("6001")) taper(Qt::Key_0 + chiffre.digitValue(), QString(chiffre), 5);
    taper(Qt::Key_Return, QStringLiteral("\r"), 5);
    EXPECT_FALSE(ecran->encaissementEnCours());
    EXPECT_EQ(dialogue(*ecran, "dialogueImpression"), nullptr);
    taper(Qt::Key_Return, QStringLiteral("\r"), 800);
    choisir(*ecran, "dialogueImpression", "Ignorer");
    ATTENDRE(!ecran->encaissementEnCours());
    EXPECT_EQ(ventes.size(), 3);
}

// A walk-in customer pays 10 000 for 7 500 and keeps 2 000 as a credit note: the sale carries
// the credit note, its ticket is offered, the drawer opens, the display thanks, the printed
// receipt shows 500 of change, and the screen is empty again.
TEST_F(EncaissementEcran, SurpaiementDePassageAvecAvoirEtTicket)
{
    auto ecran = ouvrir();
    // The scan and the checkout, from the keys and the click to the screen empty again, never
    // hold the window.
    SurveillanceGui surveillance;
    scanner(*ecran, "6001");
    PanneauPaiement* p = ecran->panneauPaiement();
    // The quantity and the amounts, in an event of the loop as the cashier's entries.
    ASSERT_TRUE(parLaBoucleEtAttendre(
        [&] {
            ecran->_setPanierQte(0, 3);
            saisir(p->champMontantPaye(), "10000");
            saisir(p->champVersCompte(), "2000");
        },
        [] { return true; }));
    EXPECT_EQ(p->valeur("montantRendu")->text(), QStringLiteral("500\u00A0FCFA"));
    surveillance.arreter();
    EXPECT_GUI_LIBRE(surveillance, 100);
    capturer(ecran.get(), "vente_encaissement_1366");

    SurveillanceGui surveillanceEncaissement; // to the receipt's dialog
    QTest::mouseClick(p->boutonEncaisser(), Qt::LeftButton);
    EXPECT_TRUE(ecran->encaissementEnCours());
    EXPECT_FALSE(p->boutonEncaisser()->isEnabled());
    QTest::mouseClick(p->boutonEncaisser(), Qt::LeftButton); // a second press records nothing more
    // The credit note's question opens on "Imprimer"; Escape answers "Ignorer".
    QDialog* avoir = nullptr;
    ATTENDRE((avoir = dialogue(*ecran, "dialogueTicketAvoir")) != nullptr);
    auto* imprimerAvoir = qobject_cast<QPushButton*>(avoir->focusWidget());
    ASSERT_TRUE(imprimerAvoir);
    EXPECT_EQ(imprimerAvoir->text(), "Imprimer");
    EXPECT_TRUE(imprimerAvoir->isDefault());
    QTest::keyClick(imprimerAvoir, Qt::Key_Escape);
    ATTENDRE(dialogue(*ecran, "dialogueTicketAvoir") == nullptr);
    ASSERT_EQ(ventes.size(), 1);
    const VenteService::DonneesVente v = ventes.first();
    EXPECT_FALSE(v.clientId.has_value());
    EXPECT_EQ(v.avoirTropPercu, 2000);
    EXPECT_EQ(v.avoirClientNom, "Ordinaire");
    EXPECT_EQ(v.montantRecu, 10000);
    EXPECT_EQ(v.caisseId, 3);
    EXPECT_EQ(v.utilisateurId, 5);

    QDialog* recu = nullptr;
    ATTENDRE((recu = dialogue(*ecran, "dialogueImpression")) != nullptr);
    surveillanceEncaissement.arreter();
    EXPECT_GUI_LIBRE(surveillanceEncaissement, 100);
    capturer(recu, "vente_dialogue_recu");
    choisir(*ecran, "dialogueImpression", "Imprimer");
    ATTENDRE_EGAL(recus.size(), 1);
    EXPECT_EQ(recus.first().montantRendu, 500);
    EXPECT_EQ(recus.first().especes, 7500);
    EXPECT_EQ(recus.first().clientNom, "Ordinaire");
    EXPECT_EQ(recus.first().caissier, "Fatou Sow");
    ATTENDRE(!ecran->encaissementEnCours());
    EXPECT_TRUE(ecran->etat().panier().estVide());
    EXPECT_TRUE(p->champMontantPaye()->text().isEmpty());
    EXPECT_EQ(p->champVersCompte()->text(), "0");
    EXPECT_EQ(tiroir->ouvertures.load(), 1);
    EXPECT_TRUE(afficheur->recus.contains("** MERCI **|Bonne journee !"));
}

// Undelivered with a name: the client found keeps the 2 000 on the account; one not there yet
// goes with the sale, which creates it; the name "ORDINAIRE" on a credit sale is refused
// before anything is asked, and a lookup that fails records nothing.
TEST_F(EncaissementEcran, ClientDePassageTrouveOuRefuse)
{
    auto ecran = ouvrir();
    scanner(*ecran, "6001");
    ecran->_setPanierQte(0, 3);
    EnteteVente* e = ecran->entete();
    e->choixModePaiement()->setCurrentIndex(1); // Crédit
    e->champNomPassage()->setText("ORDINAIRE");
    Q_EMIT e->champNomPassage()->textEdited("ORDINAIRE");
    ecran->_encaisser();
    EXPECT_EQ(dernierMessage(*ecran), "Saisir un nom de client pour une vente à crédit");
    EXPECT_TRUE(clientsCherches.isEmpty());
    EXPECT_FALSE(ecran->encaissementEnCours());

    e->choixModePaiement()->setCurrentIndex(0);
    e->choixLivraison()->setCurrentIndex(1); // Non livré
    e->champNomPassage()->clear();
    QTest::keyClicks(e->champNomPassage(), " Moussa ");
    QTest::keyClicks(e->champContact(), "70123456");
    EXPECT_EQ(e->champContact()->text(), "70 12 34 56");
    saisir(ecran->panneauPaiement()->champMontantPaye(), "10000");
    saisir(ecran->panneauPaiement()->champVersCompte(), "2000");
    ecran->_encaisser();
    choisir(*ecran, "dialogueImpression", "Ignorer");
    ATTENDRE(!ecran->encaissementEnCours());
    EXPECT_EQ(clientsCherches, QStringList{"Moussa"});
    ASSERT_EQ(ventes.size(), 1);
    EXPECT_EQ(ventes.first().clientId, 30);
    EXPECT_FALSE(ventes.first().clientPassage);
    EXPECT_EQ(ventes.first().versCompte, 2000);
    EXPECT_EQ(ventes.first().avoirTropPercu, 0);
    EXPECT_EQ(ventes.first().statutLivraison, "non_livre");
    EXPECT_EQ(dialogue(*ecran, "dialogueTicketAvoir"), nullptr);
    EXPECT_EQ(ecran->etat().statutLivraison(), "livre");

    // No client of that name yet: the sale carries the name and contact, and the 2 000 too.
    clientTrouveId = 0;
    scanner(*ecran, "6001");
    ecran->_setPanierQte(0, 3);
    e->choixLivraison()->setCurrentIndex(1);
    QTest::mouseClick(e->champNomPassage(), Qt::LeftButton);
    QTest::keyClicks(e->champNomPassage(), "Ali");
    QTest::keyClicks(e->champContact(), "70000001");
    saisir(ecran->panneauPaiement()->champMontantPaye(), "10000");
    saisir(ecran->panneauPaiement()->champVersCompte(), "2000");
    ecran->_encaisser();
    choisir(*ecran, "dialogueImpression", "Ignorer");
    ATTENDRE(!ecran->encaissementEnCours());
    ASSERT_EQ(ventes.size(), 2);
    EXPECT_FALSE(ventes.last().clientId);
    ASSERT_TRUE(ventes.last().clientPassage);
    EXPECT_EQ(ventes.last().clientPassage->nom, "Ali");
    EXPECT_EQ(ventes.last().clientPassage->telephone, "70000001");
    EXPECT_EQ(ventes.last().versCompte, 2000);
    EXPECT_EQ(ventes.last().avoirTropPercu, 0);

    // The lookup fails: nothing recorded, the cart kept.
    rechercheClientEchoue = true;
    scanner(*ecran, "6002");
    e->choixLivraison()->setCurrentIndex(1);
    QTest::mouseClick(e->champNomPassage(), Qt::LeftButton);
    QTest::keyClicks(e->champNomPassage(), "Ali");
    saisir(ecran->panneauPaiement()->champMontantPaye(), "500");
    ecran->_encaisser();
    ATTENDRE(!ecran->encaissementEnCours());
    EXPECT_EQ(ventes.size(), 2);
    EXPECT_EQ(dernierMessage(*ecran),
              "Impossible de rechercher le client : la vente n'est pas enregistrée. Connexion au serveur perdue.");
    EXPECT_EQ(ecran->etat().panier().taille(), 1);
}

// The drawer opens when money was taken, whatever the mode and the split: not for a credit
// sale without advance, yes for an advance of 1 and for a sale paid wholly by card.
TEST_F(EncaissementEcran, TiroirSelonLArgentRecu)
{
    auto ecran = ouvrir();
    auto vendre = [&](bool credit, const QString& paye, const QString& carte) {
        scanner(*ecran, "6001");
        EnteteVente* e = ecran->entete();
        e->choixModePaiement()->setCurrentIndex(credit ? 1 : 0);
        if (credit) {
            e->champNomPassage()->clear();
            QTest::keyClicks(e->champNomPassage(), "Moussa");
        }
        ecran->panneauPaiement()->champMontantPaye()->setText(paye);
        ecran->panneauPaiement()->champCarte()->setText(carte);
        ecran->panneauPaiement()->champMontantPaye()->setFocus();
        ecran->_encaisser();
        choisir(*ecran, "dialogueImpression", "Ignorer");
        ATTENDRE(!ecran->encaissementEnCours());
        // Ready for the next customer's scan (the field the window gives the keyboard to).
        ATTENDRE(ecran->window()->focusWidget() == ecran->champCodeBarre());
    };
    vendre(true, "0", "0");
    EXPECT_EQ(tiroir->ouvertures.load(), 0);
    // The pulse runs on a worker: waited for.
    vendre(true, "1", "0");
    ATTENDRE_EGAL(tiroir->ouvertures.load(), 1);
    vendre(false, "2500", "2500");
    ATTENDRE_EGAL(tiroir->ouvertures.load(), 2);
    ASSERT_EQ(ventes.size(), 3);
    EXPECT_EQ(ventes.at(0).modeEcran, "credit");
    EXPECT_EQ(ventes.at(0).clientId, 30);
    EXPECT_EQ(ventes.at(2).montantCarte, 2500);
    EXPECT_EQ(ventes.at(2).montantEspeces, 0);
}

// The stock or the reservations read again after a sale fail: the product list says so
// with "Réessayer" (its figures are those from before the sale), which loads the page again.
TEST_F(EncaissementEcran, StockNonReluApresLaVenteLeDit)
{
    for (const bool stock : {true, false}) {
        SCOPED_TRACE(stock ? "stock" : "réservations");
        auto echoue = std::make_shared<std::atomic<bool>>(false);
        const QString message = QStringLiteral("Base de données inaccessible (127.0.0.1)");
        DependancesVente d = dependances();
        if (stock)
            d.source.produits = [this, echoue, message] {
                if (echoue->load()) throw Erreur(message);
                return produits;
            };
        else
            d.source.reservations = [echoue, message] {
                if (echoue->load()) throw Erreur(message);
                return QMap<int, double>{};
            };
        VenteScreen ecran(d);
        QSignalSpy charge(&ecran, &VenteScreen::chargementTermine);
        ecran.resize(1366, 800);
        ecran.show();
        ASSERT_TRUE(charge.wait(5000));
        auto* echec = ecran.listeProduits()->findChild<EchecChargement*>(QStringLiteral("echecProduits"));
        ASSERT_NE(echec, nullptr);
        EXPECT_FALSE(echec->isVisible());

        echoue->store(true);
        scanner(ecran, "6001");
        ecran.panneauPaiement()->champMontantPaye()->setText(QStringLiteral("2500"));
        ecran._encaisser();
        choisir(ecran, "dialogueImpression", "Ignorer");
        ATTENDRE(!ecran.encaissementEnCours());
        ATTENDRE(echec->isVisible());
        EXPECT_EQ(echec->detail(), message);

        echoue->store(false);
        echec->boutonReessayer()->click();
        ASSERT_TRUE(charge.wait(5000));
        QCoreApplication::processEvents();
        EXPECT_FALSE(echec->isVisible());
    }
}

// Leaving the amount paid below the total switches to credit with the message; enough
// switches back silently; the split is checked at checkout.
TEST_F(EncaissementEcran, ModeAutomatiqueEtRepartition)
{
    auto ecran = ouvrir();
    scanner(*ecran, "6001");
    ecran->_setPanierQte(0, 2); // 5 000
    QLineEdit* paye = ecran->panneauPaiement()->champMontantPaye();
    paye->setFocus();
    QTest::keyClicks(paye, "3000");
    ecran->champCodeBarre()->setFocus();
    ATTENDRE_EGAL(ecran->etat().modePaiement(), QStringLiteral("credit"));
    EXPECT_EQ(dernierMessage(*ecran), "Montant insuffisant — mode Crédit activé automatiquement.");
    // Information, not an error: on the brand's dark blue, not on red.
    const QList<SnackBar*> barres = ecran->window()->findChildren<SnackBar*>();
    ASSERT_FALSE(barres.isEmpty());
    EXPECT_EQ(barres.last()->type(), SnackBar::Type::infoMarque);
    EXPECT_EQ(ecran->entete()->choixModePaiement()->currentText(), "Crédit");
    paye->setFocus();
    paye->selectAll();
    QTest::keyClicks(paye, "12000");
    ecran->champCodeBarre()->setFocus();
    ATTENDRE_EGAL(ecran->etat().modePaiement(), QStringLiteral("cash"));

    saisir(ecran->panneauPaiement()->champMobile(), "6000");
    saisir(ecran->panneauPaiement()->champCarte(), "6001");
    ecran->_encaisser();
    EXPECT_EQ(dernierMessage(*ecran), QStringLiteral("La répartition Mobile + Carte dépasse le montant reçu (12\u00A0000\u00A0FCFA)."));
    EXPECT_TRUE(ventes.isEmpty());
}

// The automatic mode waits for a finished change of the cart: a quantity typed digit by digit
// moves the totals but switches nothing until its field is left, and a re-pricing switches
// nothing either. Each case starts from one Castel (2 500) with 3 000 typed as paid, in cash.
TEST_F(EncaissementEcran, ModeAutomatiqueApresUnChangementAcheve)
{
    produits[0].pv_special2 = 4000; // the wholesale price of a Castel
    Client grossiste;
    grossiste.id = 13;
    grossiste.nom = QStringLiteral("Dépôt Sanou");
    grossiste.type_client = QStringLiteral("grossiste");
    clients.append(grossiste);
    const QString message = QStringLiteral("Montant insuffisant — mode Crédit activé automatiquement.");
    const auto messages = [&message](VenteScreen& ecran) {
        int n = 0;
        for (SnackBar* b : ecran.findChildren<SnackBar*>())
            if (b->texte() == message) ++n;
        return n;
    };
    const auto ouvrirAvecUnCastel = [this] {
        auto ecran = ouvrir();
        scanner(*ecran, "6001");
        ecran->panneauPaiement()->champMontantPaye()->setText(QStringLiteral("3000"));
        EXPECT_EQ(ecran->etat().modePaiement(), "cash");
        return ecran;
    };

    // Typed digit by digit: 1 then 12 bottles; only leaving the field runs the rule, once.
    {
        auto ecran = ouvrirAvecUnCastel();
        QLineEdit* champ = ecran->panneauPanier()->champQuantite("1_det");
        ASSERT_TRUE(champ);
        champ->setFocus();
        champ->selectAll();
        for (const auto& [touche, quantite] : {std::pair{'1', 1.0}, std::pair{'2', 12.0}}) {
            QTest::keyClick(champ, touche);
            EXPECT_EQ(ecran->etat().panier().ligne(0).quantite, quantite);
            EXPECT_EQ(ecran->etat().modePaiement(), "cash") << quantite;
            EXPECT_EQ(messages(*ecran), 0) << quantite;
        }
        EXPECT_EQ(ecran->findChild<QLabel*>("valeur_totalProduits")->text(), QStringLiteral("30\u00A0000\u00A0FCFA"));
        ecran->champCodeBarre()->setFocus();
        EXPECT_EQ(ecran->etat().modePaiement(), "credit");
        EXPECT_EQ(messages(*ecran), 1);
    }

    struct Cas {
        const char* nom;
        std::function<void(VenteScreen&)> action;
        const char* mode;
        int messages;
    };
    const auto cliquerSurLigne = [](VenteScreen& e, int ligne, const char* bouton) {
        QTest::mouseClick(e.panneauPanier()->ligne(ligne)->findChild<QPushButton*>(bouton), Qt::LeftButton);
    };
    const Cas cas[] = {
        {"ajout par le lecteur", [](VenteScreen& e) { scanner(e, "6001"); }, "credit", 1},
        {"ajout par la saisie rapide",
         [](VenteScreen& e) {
             e._selectionnerProduit(e.etat().produits().at(1));
             e.saisieRapide()->champQuantite()->setText(QStringLiteral("2"));
             e._ajouterLigne();
         },
         "credit", 1},
        {"plus du compteur", [&](VenteScreen& e) { cliquerSurLigne(e, 0, "boutonPlus"); }, "credit", 1},
        {"retrait qui suffit au montant payé",
         [&](VenteScreen& e) {
             scanner(e, "6002"); // 3 000: nothing to switch
             e.entete()->choixModePaiement()->setCurrentIndex(1);
             cliquerSurLigne(e, 1, "boutonRetirer");
         },
         "cash", 0},
        {"montant payé quitté sous le total",
         [](VenteScreen& e) {
             scanner(e, "6002");
             QLineEdit* paye = e.panneauPaiement()->champMontantPaye();
             paye->setFocus();
             paye->selectAll();
             QTest::keyClicks(paye, "2000");
             e.champCodeBarre()->setFocus();
         },
         "credit", 1},
        {"reprix par un client grossiste",
         [&grossiste](VenteScreen& e) {
             e.entete()->_switchMode(false);
             e.entete()->_selectionnerClient(grossiste);
         },
         "cash", 0},
    };
    for (const Cas& c : cas) {
        auto ecran = ouvrirAvecUnCastel();
        c.action(*ecran);
        EXPECT_EQ(ecran->etat().modePaiement(), QString::fromLatin1(c.mode)) << c.nom;
        EXPECT_EQ(messages(*ecran), c.messages) << c.nom;
    }
}

// The client drop-down is drawn over the window, a child of it once shown: it goes with its
// header, so opening and closing the sale screen leaves nothing behind in the main window.
TEST_F(EncaissementEcran, ListeDesClientsPartieAvecLEcran)
{
    QWidget fenetre;
    fenetre.resize(1366, 800);
    fenetre.show();
    const auto listes = [&fenetre] { return fenetre.findChildren<QListWidget*>(QStringLiteral("listeClients")).size(); };
    const qsizetype fenetresAvant = QApplication::topLevelWidgets().size();
    for (int i = 0; i < 10; ++i) {
        auto* ecran = new VenteScreen(dependances(), &fenetre);
        QSignalSpy charge(ecran, &VenteScreen::chargementTermine);
        ecran->resize(fenetre.size());
        ecran->show();
        ASSERT_TRUE(charge.wait(5000));
        ecran->entete()->boutonCompte()->click();
        QTest::mouseClick(ecran->entete()->champRecherche(), Qt::LeftButton);
        ASSERT_TRUE(ecran->entete()->listeClientsVisible());
        EXPECT_EQ(ecran->entete()->listeClients()->parentWidget(), &fenetre);
        EXPECT_EQ(listes(), 1);
        delete ecran;
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(listes(), 0);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), fenetresAvant);
}

// The receipt passed on to another PC, and the A5 invoice printed on its named printer or
// refused when that printer is not installed; the screen resets either way.
TEST_F(EncaissementEcran, RelaisEtFactureA5)
{
    auto pont = std::make_shared<PontFaux>();
    CompositionImpression c = compositionAvant;
    c.pont = pont;
    TicketPrinterService::composer(c);
    impression.reporterTicketsSurPc = true;
    impression.factureSecondaireFormat = QStringLiteral("A5");
    impression.factureSecondaireImprimante = QStringLiteral("Bureau A5");
    config.formatFacture = QStringLiteral("A4");
    auto ecran = ouvrir();

    auto vendre = [&] {
        scanner(*ecran, "6002");
        saisir(ecran->panneauPaiement()->champMontantPaye(), "1000");
        ecran->_encaisser();
    };
    vendre();
    choisir(*ecran, "dialogueImpression", "Imprimer");
    ATTENDRE(!ecran->encaissementEnCours());
    EXPECT_EQ(relayes, QStringList{"ticket_vente|41|500|Ordinaire"});
    EXPECT_TRUE(recus.isEmpty());
    EXPECT_EQ(tiroir->ouvertures.load(), 1);

    vendre();
    choisir(*ecran, "dialogueImpression", "Facture A4/A5");
    choisir(*ecran, "dialogueFacture", "Imprimer");
    ATTENDRE_EGAL(pont->travaux.size(), 1);
    EXPECT_EQ(pont->travaux.first(), "Bureau A5|Recu_Folio_41");
    QBuffer tampon(&pont->dernierPdf);
    tampon.open(QIODevice::ReadOnly);
    QPdfDocument pdf;
    pdf.load(&tampon);
    ASSERT_EQ(pdf.pageCount(), 1);
    EXPECT_NEAR(pdf.pagePointSize(0).width(), 419.5, 1.0); // 148 mm
    ATTENDRE(!ecran->encaissementEnCours());

    impression.factureSecondaireImprimante = QStringLiteral("Comptoir");
    vendre();
    choisir(*ecran, "dialogueImpression", "Facture A4/A5");
    choisir(*ecran, "dialogueFacture", "Imprimer");
    ATTENDRE_EGAL(dernierMessage(*ecran), QStringLiteral("Imprimante \"Comptoir\" introuvable"));
    ATTENDRE(!ecran->encaissementEnCours());
    EXPECT_TRUE(ecran->etat().panier().estVide());
}

// A piloted terminal: a refusal records nothing; an approval followed by a till in closing
// keeps the approval with the cart (parking refused), and the next press records the sale
// without asking the terminal again.
TEST_F(EncaissementEcran, TpeRefusPuisApprobationGardee)
{
    impression.tpePiloteActif = true;
    auto ecran = ouvrir();
    scanner(*ecran, "6001");
    saisir(ecran->panneauPaiement()->champMontantPaye(), "2500");
    saisir(ecran->panneauPaiement()->champCarte(), "2500");

    tpe->approuve = false;
    ecran->_encaisser();
    ATTENDRE(!ecran->encaissementEnCours());
    EXPECT_EQ(dernierMessage(*ecran), "Paiement refusé par le TPE");
    EXPECT_TRUE(ventes.isEmpty());
    EXPECT_FALSE(ecran->etat().panier().estVide());

    tpe->approuve = true;
    enregistrement = [](const VenteService::DonneesVente&) -> std::optional<int> {
        throw CaisseVerrouilleeException(QStringLiteral("Cette caisse est en cours de clôture par Moussa, veuillez patienter."));
    };
    ecran->_encaisser();
    choisir(*ecran, "dialogueCarteDebitee", "OK");
    ATTENDRE(!ecran->encaissementEnCours());
    EXPECT_EQ(tpe->demandes.load(), 2);
    ASSERT_TRUE(ecran->carteApprouvee().has_value());
    capturer(ecran.get(), "vente_carte_approuvee");
    ecran->_mettreEnAttente();
    EXPECT_TRUE(store->tickets().isEmpty());

    enregistrement = {};
    ecran->_encaisser();
    choisir(*ecran, "dialogueImpression", "Ignorer");
    ATTENDRE(!ecran->encaissementEnCours());
    EXPECT_EQ(tpe->demandes.load(), 2);
    EXPECT_EQ(ventes.size(), 2);
    EXPECT_EQ(ventes.last().montantCarte, 2500);
    EXPECT_FALSE(ecran->carteApprouvee().has_value());

    // The till's lock is checked before the terminal is asked.
    caisseEnCloture = true;
    scanner(*ecran, "6001");
    saisir(ecran->panneauPaiement()->champMontantPaye(), "2500");
    saisir(ecran->panneauPaiement()->champCarte(), "2500");
    ecran->_encaisser();
    ATTENDRE(!ecran->encaissementEnCours());
    EXPECT_EQ(tpe->demandes.load(), 2);
    EXPECT_EQ(dernierMessage(*ecran), "Cette caisse est en cours de clôture par Moussa, veuillez patienter.");
}

// A recording whose outcome is unknown keeps everything locked and retries with the same
// token; the sale is then recorded once.
TEST_F(EncaissementEcran, IssueInconnueReessayeeAvecLeMemeJeton)
{
    auto ecran = ouvrir();
    scanner(*ecran, "6002");
    saisir(ecran->panneauPaiement()->champMontantPaye(), "500");
    int essais = 0;
    enregistrement = [&essais](const VenteService::DonneesVente&) -> std::optional<int> {
        if (++essais == 1) throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue);
        return 41;
    };
    ecran->_encaisser();
    QDialog* d = nullptr;
    ATTENDRE((d = dialogue(*ecran, "dialogueIssueInconnue")) != nullptr);
    EXPECT_TRUE(ecran->issueInconnue());
    EXPECT_TRUE(ecran->encaissementEnCours());
    EXPECT_FALSE(ecran->entete()->choixModePaiement()->isEnabled());
    EXPECT_FALSE(ecran->barreTickets()->boutonMettreEnAttente()->isEnabled());
    capturer(d, "vente_issue_inconnue");
    choisir(*ecran, "dialogueIssueInconnue", "Réessayer");
    choisir(*ecran, "dialogueImpression", "Ignorer");
    ATTENDRE(!ecran->encaissementEnCours());
    ASSERT_EQ(ventes.size(), 2);
    EXPECT_EQ(ventes.at(0).jeton, ventes.at(1).jeton);
}

// The card share approved by the terminal belongs to its cart: a parked cart is not resumed
// over it. A scan during the recording, and after its unknown outcome, is not taken; abandoning
// the cart drops the approval, so the next customer's card is asked of the terminal again.
TEST_F(EncaissementEcran, CarteApprouveeEtPanierVerrouille)
{
    impression.tpePiloteActif = true;
    store->ajouter(ReglesTicketsAttente::ticket(PanierVente{}, "cash", "Awa", QDateTime(QDate(2026, 3, 5), QTime(9, 5))));
    auto ecran = ouvrir();
    const auto panierCarte = [&] {
        scanner(*ecran, "6001");
        saisir(ecran->panneauPaiement()->champMontantPaye(), "2500");
        saisir(ecran->panneauPaiement()->champCarte(), "2500");
    };
    panierCarte();
    enregistrement = [](const VenteService::DonneesVente&) -> std::optional<int> {
        throw CaisseVerrouilleeException(QStringLiteral("Cette caisse est en cours de clôture par Moussa, veuillez patienter."));
    };
    ecran->_encaisser();
    choisir(*ecran, "dialogueCarteDebitee", "OK");
    ATTENDRE(!ecran->encaissementEnCours());
    ASSERT_EQ(ecran->carteApprouvee(), 2500.0);
    ecran->_reprendreTicket(store->tickets().first());
    EXPECT_TRUE(dernierMessage(*ecran).startsWith("Un paiement carte de")) << dernierMessage(*ecran).toStdString();
    EXPECT_EQ(ecran->etat().panier().taille(), 1);
    EXPECT_EQ(store->tickets().size(), 1);

    // The till is free again; the recording waits, then its commit gets no answer.
    std::atomic<bool> relacher = false;
    enregistrement = [&relacher](const VenteService::DonneesVente&) -> std::optional<int> {
        while (!relacher) QThread::msleep(5);
        throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue);
    };
    ecran->_encaisser();
    ASSERT_TRUE(ecran->encaissementEnCours());
    scanner(*ecran, "6002");
    EXPECT_EQ(ecran->etat().panier().taille(), 1);
    relacher = true;
    ATTENDRE(dialogue(*ecran, "dialogueIssueInconnue") != nullptr);
    EXPECT_EQ(tpe->demandes.load(), 1); // the approval served this cart's second try
    scanner(*ecran, "6002");
    EXPECT_EQ(ecran->etat().panier().taille(), 1);
    EXPECT_EQ(ecran->etat().panier().ligne(0).quantite, 1);
    EXPECT_FALSE(ecran->panneauPanier()->isEnabled());

    choisir(*ecran, "dialogueIssueInconnue", "Abandonner le panier");
    QMessageBox* confirmation = nullptr;
    ATTENDRE((confirmation = ecran->findChild<QMessageBox*>()) != nullptr && confirmation->isVisible());
    for (QAbstractButton* b : confirmation->buttons())
        if (b->text() == "Abandonner") b->click();
    ATTENDRE(!ecran->encaissementEnCours());
    EXPECT_TRUE(ecran->etat().panier().estVide());
    EXPECT_FALSE(ecran->carteApprouvee().has_value());

    enregistrement = {};
    panierCarte();
    ecran->_encaisser();
    choisir(*ecran, "dialogueImpression", "Ignorer");
    ATTENDRE(!ecran->encaissementEnCours());
    EXPECT_EQ(tpe->demandes.load(), 2);
    ASSERT_EQ(ventes.size(), 3);
    EXPECT_EQ(ventes.at(0).jeton, ventes.at(1).jeton); // nothing was recorded by the refused try
    EXPECT_NE(ventes.at(2).jeton, ventes.at(1).jeton);
}

// Parking keeps the cart in the store, the bar counts it, another store instance reads it
// back, and resuming restores the lines and the payment mode.
TEST_F(EncaissementEcran, PanierMisEnAttentePuisRepris)
{
    auto ecran = ouvrir();
    BarreTicketsAttente* barre = ecran->barreTickets();
    EXPECT_FALSE(barre->boutonMettreEnAttente()->isEnabled());
    EXPECT_FALSE(barre->boutonEnAttente()->isEnabled());
    EXPECT_EQ(barre->boutonEnAttente()->text(), "En attente (0)");

    scanner(*ecran, "6001");
    scanner(*ecran, "6002");
    ecran->entete()->choixModePaiement()->setCurrentIndex(1);
    QTest::mouseClick(ecran->entete()->champNomPassage(), Qt::LeftButton);
    QTest::keyClicks(ecran->entete()->champNomPassage(), "  Awa ");
    QSignalSpy gare(ecran.get(), &VenteScreen::ticketMisEnAttente);
    barre->boutonMettreEnAttente()->click();
    ASSERT_TRUE(gare.wait(5000));
    EXPECT_EQ(dernierMessage(*ecran), "Panier mis en attente");
    EXPECT_TRUE(ecran->etat().panier().estVide());
    EXPECT_EQ(ecran->etat().nomPassage(), "Ordinaire");
    EXPECT_EQ(ecran->etat().modePaiement(), "credit"); // kept for the next sale
    ATTENDRE_EGAL(barre->boutonEnAttente()->text(), QStringLiteral("En attente (1)"));
    ASSERT_EQ(store->tickets().size(), 1);
    EXPECT_TRUE(store->tickets().first().libelle.endsWith(QStringLiteral(" — Awa")));

    TicketsAttenteService relu(QStringLiteral("tickets_attente_test"));
    relu.charger();
    ASSERT_EQ(relu.tickets().size(), 1);
    EXPECT_EQ(relu.tickets().first().lignes.size(), 2);

    ecran->entete()->choixModePaiement()->setCurrentIndex(0);
    scanner(*ecran, "6002"); // discarded by the resumption
    barre->boutonEnAttente()->click();
    QDialog* liste = nullptr;
    ATTENDRE((liste = dialogue(*ecran, "dialogueTicketsAttente")) != nullptr);
    capturer(liste, "vente_tickets_attente");
    liste->findChild<QPushButton*>("choisirTicket")->click();
    ATTENDRE_EGAL(dernierMessage(*ecran), QStringLiteral("Ticket repris"));
    EXPECT_EQ(ecran->etat().panier().taille(), 2);
    EXPECT_EQ(ecran->etat().panier().ligne(1).quantite, 1);
    EXPECT_EQ(ecran->etat().modePaiement(), "credit");
    ATTENDRE(store->tickets().isEmpty());
    ATTENDRE_EGAL(barre->boutonEnAttente()->text(), QStringLiteral("En attente (0)"));
}

// After a restart the bar counts the carts parked before: the screen has its store read (off
// the GUI thread) when it opens, without a new cart being parked.
TEST_F(EncaissementEcran, TicketsGaresRelusALOuverture)
{
    store->ajouter(ReglesTicketsAttente::ticket(PanierVente{}, "cash", "", QDateTime(QDate(2026, 3, 5), QTime(9, 5))));
    store->ajouter(ReglesTicketsAttente::ticket(PanierVente{}, "cash", "Awa", QDateTime(QDate(2026, 3, 5), QTime(9, 6))));
    store = std::make_unique<TicketsAttenteService>(QStringLiteral("tickets_attente_test")); // as a new run
    observerFilDuStore();
    auto ecran = ouvrir();
    ATTENDRE_EGAL(ecran->barreTickets()->boutonEnAttente()->text(), QStringLiteral("En attente (2)"));
    EXPECT_TRUE(ecran->barreTickets()->boutonEnAttente()->isEnabled());
    EXPECT_TRUE(store->estCharge());
    EXPECT_EQ(noticesSurGui.load(), 0);
    capturer(ecran.get(), "vente_tickets_attente_relus");
}

// Deleting in the list dialog updates the dialog and the bar at once; the preferences are
// written off the GUI thread.
TEST_F(EncaissementEcran, SuppressionDansLaListe)
{
    store->ajouter(ReglesTicketsAttente::ticket(PanierVente{}, "cash", "", QDateTime(QDate(2026, 3, 5), QTime(9, 5))));
    store->ajouter(ReglesTicketsAttente::ticket(PanierVente{}, "cash", "Awa", QDateTime(QDate(2026, 3, 5), QTime(9, 6))));
    observerFilDuStore();
    auto ecran = ouvrir();
    EXPECT_EQ(ecran->barreTickets()->boutonEnAttente()->text(), "En attente (2)");
    ecran->_ouvrirTicketsEnAttente();
    QDialog* liste = nullptr;
    ATTENDRE((liste = dialogue(*ecran, "dialogueTicketsAttente")) != nullptr);
    liste->findChildren<QPushButton*>("supprimerTicket").first()->click();
    ATTENDRE_EGAL(ecran->barreTickets()->boutonEnAttente()->text(), QStringLiteral("En attente (1)"));
    ATTENDRE_EGAL(liste->findChildren<QPushButton*>("choisirTicket").size(), 1);
    auto* erreur = liste->findChild<QLabel*>("erreurSuppression");
    ASSERT_NE(erreur, nullptr);
    EXPECT_TRUE(erreur->isHidden());

    // The preferences no longer take the removal (a folder where the file is): the dialog says
    // so, and the ticket is back at the next start.
    const QString fichier = Preferences::fichier();
    ASSERT_TRUE(QFile::rename(fichier, fichier + QStringLiteral(".de_cote")));
    ASSERT_TRUE(QDir().mkpath(fichier));
    const auto remettre = qScopeGuard([fichier] {
        QDir(fichier).removeRecursively();
        QFile::rename(fichier + QStringLiteral(".de_cote"), fichier);
    });
    ASSERT_EQ(store->tickets().size(), 1);
    const QString restant = store->tickets().first().id;
    liste->findChildren<QPushButton*>("supprimerTicket").first()->click();
    ATTENDRE(liste->findChild<QLabel*>("aucunTicket") != nullptr);
    ATTENDRE(!erreur->isHidden());
    EXPECT_EQ(erreur->text(), TicketsAttenteService::messageSuppressionNonEnregistree());
    capturer(liste, "vente_tickets_attente_suppression_non_ecrite");
    EXPECT_EQ(noticesSurGui.load(), 0);
    QDir(fichier).removeRecursively();
    ASSERT_TRUE(QFile::rename(fichier + QStringLiteral(".de_cote"), fichier));
    // The file the next start reads still holds it (this process's own settings cache saw
    // the folder meanwhile).
    QFile relu(fichier);
    ASSERT_TRUE(relu.open(QIODevice::ReadOnly));
    EXPECT_TRUE(relu.readAll().contains(restant.toUtf8()));
}

// "Nouvel avoir": an amount that is not a number keeps the dialog open; the till being closed
// is told; a recorded credit note opens its ticket preview.
TEST_F(EncaissementEcran, NouvelAvoir)
{
    auto ecran = ouvrir();
    auto remplir = [&](const QString& montant) -> QDialog* {
        ecran->entete()->boutonNouvelAvoir()->click();
        QDialog* d = nullptr;
        [&] { ATTENDRE((d = dialogue(*ecran, "dialogueNouvelAvoir")) != nullptr); }();
        if (!d) return nullptr;
        d->findChild<QLineEdit*>("champAvoirMontant")->setText(montant);
        d->findChild<QPushButton*>("boutonCreerAvoir")->click();
        return d;
    };
    QDialog* d = remplir("12a");
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    capturer(d, "vente_nouvel_avoir");
    d->findChild<QLineEdit*>("champAvoirMontant")->setText("0");
    d->findChild<QPushButton*>("boutonCreerAvoir")->click();
    EXPECT_TRUE(d->isVisible());
    d->reject();

    caisseEnCloture = true;
    remplir("2500,50");
    ATTENDRE_EGAL(dernierMessage(*ecran), QStringLiteral("Cette caisse est en cours de clôture par Moussa, veuillez patienter."));
    EXPECT_TRUE(avoirsCrees.isEmpty());

    caisseEnCloture = false;
    QSignalSpy cree(ecran.get(), &VenteScreen::avoirCree);
    remplir("2500,50");
    ASSERT_TRUE(cree.wait(5000));
    EXPECT_EQ(avoirsCrees, QStringList{"3|Ordinaire|2500.5|"});
    EXPECT_EQ(dernierMessage(*ecran), "Avoir créé");
    ATTENDRE(ecran->findChild<DialogueApercu*>() != nullptr);
    EXPECT_TRUE(ecran->etat().panier().estVide());
    // The preview builds its document on the waiting pool: done before the program ends.
    attendreFinTaches();
}

// "Nouvel avoir" recorded but its answer lost: the dialog stays open with its entry locked,
// "Réessayer" sends the same token, and the credit note is created once.
TEST_F(EncaissementEcran, NouvelAvoirIssueInconnuePuisReessai)
{
    avoirReponsePerdue = true;
    auto ecran = ouvrir();
    QSignalSpy cree(ecran.get(), &VenteScreen::avoirCree);
    ecran->entete()->boutonNouvelAvoir()->click();
    QPointer<QDialog> d;
    ATTENDRE((d = dialogue(*ecran, "dialogueNouvelAvoir")) != nullptr);
    d->findChild<QLineEdit*>("champAvoirMontant")->setText("1500");
    d->findChild<QPushButton*>("boutonCreerAvoir")->click();
    QDialog* issue = nullptr;
    ATTENDRE((issue = d->findChild<QDialog*>("dialogueIssueInconnue")) != nullptr);
    EXPECT_FALSE(d->findChild<QLineEdit*>("champAvoirMontant")->isEnabled());
    EXPECT_FALSE(d->findChild<QPushButton*>("boutonCreerAvoir")->isEnabled());
    QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(4, 4)); // a click outside does not close it
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(cree.count(), 0);
    capturer(d, "vente_nouvel_avoir_issue_inconnue");

    issue->findChild<QPushButton*>("boutonReessayer")->click();
    ASSERT_TRUE(cree.wait(5000));
    ATTENDRE(d.isNull() || !d->isVisible());
    ASSERT_EQ(jetonsAvoir.size(), 2);
    EXPECT_EQ(jetonsAvoir[0], jetonsAvoir[1]);
    EXPECT_EQ(avoirsCrees, QStringList{"3|Ordinaire|1500|"});
    EXPECT_EQ(dernierMessage(*ecran), "Avoir créé");
}

// "Nouvel avoir" filled in, then a click beside its box: it closes and nothing is created.
TEST_F(EncaissementEcran, NouvelAvoirFermeParUnClicAuDehors)
{
    auto ecran = ouvrir();
    ecran->entete()->boutonNouvelAvoir()->click();
    QDialog* d = nullptr;
    ATTENDRE((d = dialogue(*ecran, "dialogueNouvelAvoir")) != nullptr);
    d->findChild<QLineEdit*>("champAvoirClient")->setText("Awa");
    d->findChild<QLineEdit*>("champAvoirMontant")->setText("2500");
    capturer(d, "vente_nouvel_avoir_voile");
    const QRect boite = d->findChild<QFrame*>("boiteDialogue")->geometry();
    ASSERT_FALSE(boite.contains(QPoint(4, 4)));

    // A click on the box itself, off its fields, keeps it open.
    QTest::mouseClick(d, Qt::LeftButton, {}, boite.topLeft() + QPoint(6, 6));
    EXPECT_TRUE(d->isVisible());

    QPointer<QDialog> garde(d);
    QTest::mouseClick(d, Qt::LeftButton, {}, QPoint(4, 4));
    ATTENDRE(garde.isNull() || !garde->isVisible());
    attendreFinTaches();
    QCoreApplication::processEvents();
    EXPECT_TRUE(avoirsCrees.isEmpty());
    EXPECT_TRUE(dernierMessage(*ecran).isEmpty());
    EXPECT_EQ(ecran->findChild<DialogueApercu*>(), nullptr);
}

// The header's arrangements around 600 and 900 px, and the account client search.
TEST_F(EncaissementEcran, EnteteSelonLaLargeurEtRechercheDeClient)
{
    // The header alone, as the sale-station screen also holds it.
    EtatVente etatSeul;
    EnteteVente seule(etatSeul, [] { return QList<Client>{}; }, {}, {});
    seule.show();
    struct Cas {
        int largeur;
        EnteteVente::Disposition attendue;
    };
    for (const Cas& c : {Cas{899, EnteteVente::Disposition::moyenne}, Cas{900, EnteteVente::Disposition::large},
                         Cas{599, EnteteVente::Disposition::etroite}, Cas{600, EnteteVente::Disposition::moyenne}}) {
        seule.resize(c.largeur, 280);
        QCoreApplication::processEvents();
        EXPECT_EQ(seule.disposition(), c.attendue) << c.largeur;
        capturer(&seule, QStringLiteral("vente_entete_%1").arg(c.largeur));
    }
    // Folded under 600 px: the client fields only with the options or in credit mode.
    seule.resize(599, 280);
    QCoreApplication::processEvents();
    EXPECT_FALSE(seule.champNomPassage()->isVisibleTo(&seule));
    EXPECT_FALSE(seule.choixLivraison()->isVisibleTo(&seule));
    seule.choixModePaiement()->setCurrentIndex(1);
    EXPECT_TRUE(seule.champNomPassage()->isVisibleTo(&seule));
    seule.choixModePaiement()->setCurrentIndex(0);
    seule.lienOptions()->click();
    EXPECT_TRUE(seule.champNomPassage()->isVisibleTo(&seule));
    EXPECT_TRUE(seule.choixLivraison()->isVisibleTo(&seule));

    // Below 900 px the actions take as many lines as they need, each inside the header and the
    // barcode row under the last one: one line at 620 px, more with a large font there, and
    // more on a narrow header with the options shown.
    struct CasActions {
        int largeur;
        int policePx; // 0: the theme's
        bool plusieursLignes;
        const char* capture;
    };
    for (const CasActions& c : {CasActions{620, 0, false, "vente_entete_actions_620"},
                                CasActions{620, 32, true, "vente_entete_actions_620_grande_police"},
                                CasActions{260, 0, true, "vente_entete_actions_260"}}) {
        // The shop's style sheet sets the fonts, so a larger text comes through one too.
        seule.setStyleSheet(c.policePx ? QStringLiteral("* { font-size: %1px; }").arg(c.policePx) : QString());
        seule.resize(c.largeur, 280);
        QCoreApplication::processEvents();
        seule.resize(c.largeur, seule.heightForWidth(c.largeur));
        QCoreApplication::processEvents();
        int lignes = 0;
        int basLigne = -1;
        for (QWidget* action : std::initializer_list<QWidget*>{seule.boutonNouvelAvoir(), seule.caseLot(),
                                                              seule.choixLivraison()}) {
            ASSERT_TRUE(action->isVisibleTo(&seule)) << action->objectName().toStdString();
            const QRect r(action->mapTo(&seule, QPoint(0, 0)), action->size());
            EXPECT_TRUE(seule.rect().contains(r)) << c.largeur << ' ' << action->objectName().toStdString();
            if (r.top() >= basLigne) ++lignes;
            basLigne = std::max(basLigne, r.bottom());
        }
        EXPECT_EQ(lignes > 1, c.plusieursLignes) << c.largeur << ' ' << c.policePx << "px : " << lignes << " ligne(s)";
        EXPECT_GT(seule.champCodeBarre()->mapTo(&seule, QPoint(0, 0)).y(), basLigne) << c.largeur;
        capturer(&seule, QString::fromLatin1(c.capture));
    }

    auto ecran = ouvrir();
    EnteteVente* e = ecran->entete();
    scanner(*ecran, "6001");
    e->boutonCompte()->click();
    EXPECT_EQ(ecran->titre()->text(), "Vente — Client à compte");
    ecran->_encaisser();
    EXPECT_EQ(dernierMessage(*ecran), "Veuillez sélectionner un client");
    QTest::mouseClick(e->champRecherche(), Qt::LeftButton);
    QTest::keyClicks(e->champRecherche(), "11 22");
    ATTENDRE(e->listeClientsVisible());
    capturer(ecran.get(), "vente_recherche_client");
    QListWidget* liste = e->listeClients();
    ASSERT_EQ(liste->count(), 1);
    EXPECT_EQ(liste->item(0)->text(), QStringLiteral("Awa Traoré\n70 11 22 33  •  Standard"));
    Q_EMIT liste->itemClicked(liste->item(0));
    EXPECT_FALSE(e->listeClientsVisible());
    EXPECT_EQ(ecran->etat().client()->id, 12);
    EXPECT_EQ(e->typeClient()->text(), "Type : Standard");
    EXPECT_EQ(e->champRecherche()->text(), "Awa Traoré");
}

// Where a checkout button draws: the till glyph whole above "Encaisser", both whole in the
// button and centred across it, what is drawn starting in the glyph's place and ending in the
// text's.
void glypheAuDessusDuTexte(BoutonIconeDessus* bouton)
{
    EXPECT_EQ(bouton->text(), QStringLiteral("Encaisser"));
    EXPECT_FALSE(bouton->icon().isNull());
    const QRect icone = bouton->zoneIcone();
    const QRect texte = bouton->zoneTexte();
    EXPECT_EQ(icone.size(), bouton->iconSize());
    EXPECT_LT(icone.bottom(), texte.top());
    EXPECT_TRUE(bouton->rect().contains(icone));
    EXPECT_TRUE(bouton->rect().contains(texte));
    const QRect encre = encreDuLibelle(bouton);
    EXPECT_GE(encre.top(), icone.top());
    EXPECT_LE(encre.top(), icone.bottom());
    EXPECT_GE(encre.bottom(), texte.top());
    EXPECT_LE(encre.bottom(), texte.bottom());
    EXPECT_LE(std::abs(encre.center().x() - bouton->width() / 2), 2);
}

// The screen at 600 px: the checkout button only in the bar under the tabs.
// One "Encaisser" in each arrangement, with the till glyph above its text: narrow, in the
// 60 px bar under the tabs (each tab with its glyph, the selected one in another colour); wide,
// in the payment panel, whose discount row carries its own glyph.
TEST_F(EncaissementEcran, EcranEtroitUnSeulBouton)
{
    config.remiseActivee = true;
    auto ecran = ouvrir(600, 900);
    EXPECT_FALSE(ecran->dispositionLarge());
    EXPECT_FALSE(ecran->panneauPaiement()->boutonEncaisser()->isVisibleTo(ecran.get()));
    EXPECT_TRUE(ecran->boutonEncaisserEtroit()->isVisibleTo(ecran.get()));
    EXPECT_FALSE(ecran->boutonEncaisserEtroit()->icon().isNull());
    auto* barre = ecran->findChild<QWidget*>(QStringLiteral("barreEncaisser"));
    ASSERT_NE(barre, nullptr);
    EXPECT_EQ(barre->height(), VenteScreen::hauteurBarreEncaisser);
    for (int onglet : {0, 1}) {
        SCOPED_TRACE(onglet);
        const QIcon icone = ecran->onglets()->tabIcon(onglet);
        ASSERT_FALSE(icone.isNull());
        EXPECT_NE(icone.pixmap(24, QIcon::Normal, QIcon::On).toImage(), icone.pixmap(24, QIcon::Normal, QIcon::Off).toImage());
    }
    EXPECT_NE(ecran->onglets()->tabIcon(0).pixmap(24).toImage(), ecran->onglets()->tabIcon(1).pixmap(24).toImage());
    scanner(*ecran, "6001");
    ecran->onglets()->setCurrentIndex(1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ecran->boutonEncaisserEtroit()->isEnabled());
    {
        SCOPED_TRACE("narrow");
        glypheAuDessusDuTexte(ecran->boutonEncaisserEtroit());
    }
    // The selected tab is underlined in the brand colour, the other one not.
    const auto souligne = [&](int onglet) {
        QTabBar* tabs = ecran->onglets();
        const QImage image = tabs->grab().toImage();
        const qreal echelle = image.width() / qreal(tabs->width());
        const QRect r = tabs->tabRect(onglet);
        return QColor(image.pixel(qRound(r.center().x() * echelle), qRound((r.bottom() - 1) * echelle)));
    };
    EXPECT_NE(souligne(0), AppTheme::courant().primaireTexte);
    EXPECT_EQ(souligne(1), AppTheme::courant().primaireTexte);
    capturer(ecran.get(), "vente_encaissement_600");
    ecran->resize(1000, 800);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ecran->panneauPaiement()->boutonEncaisser()->isVisibleTo(ecran.get()));
    EXPECT_FALSE(ecran->boutonEncaisserEtroit()->isVisibleTo(ecran.get()));
    {
        SCOPED_TRACE("wide");
        glypheAuDessusDuTexte(ecran->panneauPaiement()->boutonEncaisser());
    }
    auto* iconeRemise = ecran->panneauPaiement()->findChild<QLabel*>(QStringLiteral("iconeRemise"));
    ASSERT_NE(iconeRemise, nullptr);
    EXPECT_TRUE(iconeRemise->isVisibleTo(ecran.get()));
    EXPECT_FALSE(iconeRemise->pixmap().isNull());
    capturer(ecran.get(), "vente_encaissement_1000");
}

} // namespace

namespace {

// Counts the paint events a widget receives.
class CompteurPeintures : public QObject {
public:
    bool eventFilter(QObject*, QEvent* evenement) override
    {
        if (evenement->type() == QEvent::Paint) ++peintures;
        return false;
    }
    int peintures = 0;
};

// Holds the sale's write (then answered folio 41) until `liberer`, or until it goes.
class EcritureRetenue {
public:
    explicit EcritureRetenue(std::function<std::optional<int>(const VenteService::DonneesVente&)>& enregistrement)
    {
        enregistrement = [libere = promesse_.get_future().share()](const VenteService::DonneesVente&) -> std::optional<int> {
            libere.wait();
            return 41;
        };
    }
    ~EcritureRetenue() { liberer(); }
    EcritureRetenue(const EcritureRetenue&) = delete;
    EcritureRetenue& operator=(const EcritureRetenue&) = delete;

    void liberer()
    {
        if (libre_) return;
        libre_ = true;
        promesse_.set_value();
    }

private:
    std::promise<void> promesse_;
    bool libre_ = false;
};

} // namespace

// A sale whose write waits behind a statistics report says so after half a second (a timer:
// not at once), with the busy mark running; once the write is answered the message goes and,
// the receipt question open, the busy mark stops.
TEST_F(EncaissementEcran, EnregistrementQuiAttendUnRapport)
{
    EcritureRetenue ecriture(enregistrement);
    DependancesVente d = dependances();
    d.operations.baseOccupee = [] { return true; };
    VenteScreen ecran(d);
    QSignalSpy charge(&ecran, &VenteScreen::chargementTermine);
    ecran.resize(1366, 800);
    ecran.show();
    ASSERT_TRUE(charge.wait(5000));

    scanner(ecran, "6001");
    PanneauPaiement* p = ecran.panneauPaiement();
    p->champMontantPaye()->setText(QStringLiteral("5000"));
    ecran._encaisser();
    auto* rouet = p->findChild<QProgressBar*>(QStringLiteral("rouetEncaissement"));
    ASSERT_NE(rouet, nullptr);
    EXPECT_TRUE(rouet->isVisible());
    EXPECT_TRUE(p->boutonEncaisser()->icon().isNull()) << "the busy mark stands in place of the glyph";
    EXPECT_FALSE(p->attenteEcriture()->isVisible());
    ATTENDRE_MS(p->attenteEcriture()->isVisible(), 5000);
    EXPECT_EQ(p->attenteEcriture()->text(), QStringLiteral("Enregistrement… (la base est occupée par un rapport)"));
    EXPECT_TRUE(rouet->isVisible());
    capturer(&ecran, "vente_attente_rapport");

    ecriture.liberer();
    QDialog* question = nullptr;
    ATTENDRE_MS((question = dialogue(ecran, "dialogueImpression")) != nullptr, 5000);
    EXPECT_FALSE(p->attenteEcriture()->isVisible());
    EXPECT_FALSE(rouet->isVisible());
    EXPECT_EQ(p->boutonEncaisser()->text(), QStringLiteral("Encaisser"));
    EXPECT_FALSE(p->boutonEncaisser()->icon().isNull());
    EXPECT_FALSE(p->boutonEncaisser()->isEnabled());
    choisir(ecran, "dialogueImpression", "Ignorer");
    ATTENDRE(!ecran.encaissementEnCours());
}

// The page card's shadow is painted under it, so the busy mark turning while the sale's
// write runs repaints itself, not the card; and while the receipt question waits (as long as
// the customer decides) the busy mark is stopped. Either way the card is painted a handful of
// times in two seconds, not at every frame (a graphics effect on the card repainted and
// blurred it whole at each one).
TEST_F(EncaissementEcran, CarteAuReposPendantLEcritureEtLaQuestionDuTicket)
{
    EcritureRetenue ecriture(enregistrement);
    CarteOmbree cadre;
    cadre.resize(1414, 848);
    cadre.carte()->setObjectName(QStringLiteral("cartePage"));
    cadre.carte()->setGeometry(24, 24, 1366, 800);
    auto* disposition = new QVBoxLayout(cadre.carte());
    disposition->setContentsMargins(1, 1, 1, 1);
    auto* ecran = new VenteScreen(dependances());
    disposition->addWidget(ecran);
    QSignalSpy charge(ecran, &VenteScreen::chargementTermine);
    cadre.show();
    ASSERT_TRUE(charge.wait(5000));
    auto* rouet = ecran->panneauPaiement()->findChild<QProgressBar*>(QStringLiteral("rouetEncaissement"));
    ASSERT_NE(rouet, nullptr);
    CompteurPeintures carte, marque;
    cadre.carte()->installEventFilter(&carte);
    rouet->installEventFilter(&marque);

    scanner(*ecran, "6001");
    ecran->panneauPaiement()->champMontantPaye()->setText(QStringLiteral("5000"));
    ecran->_encaisser();
    ATTENDRE(rouet->isVisible());
    QTest::qWait(100); // the locked screen's own paints
    carte.peintures = marque.peintures = 0;
    QTest::qWait(2000);
    EXPECT_GE(marque.peintures, 2); // the mark turns…
    EXPECT_LE(carte.peintures, 5);  // …the card stays still
    capturer(&cadre, "vente_carte_ecriture_en_cours");

    ecriture.liberer();
    ATTENDRE_MS(dialogue(*ecran, "dialogueImpression") != nullptr, 5000);
    EXPECT_FALSE(rouet->isVisible());
    QTest::qWait(100); // the question's own first paints
    carte.peintures = 0;
    QTest::qWait(2000);
    EXPECT_LE(carte.peintures, 5);
    capturer(&cadre, "vente_carte_question_ticket");
    choisir(*ecran, "dialogueImpression", "Ignorer");
    ATTENDRE(!ecran->encaissementEnCours());
}
