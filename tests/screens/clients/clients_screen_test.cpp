#include "../vente/historique_ecrans_support.h"

#include "screens/clients/client_formulaire.h"
#include "screens/clients/clients_screen.h"
#include "support/attente.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>

namespace {

class EcranClientsBd : public EcranApresVenteBd {
protected:
    void SetUp() override
    {
        EcranApresVenteBd::SetUp();
        sql("DELETE FROM clients");
    }
    // A cashier holding the clients' code, with a cash desk.
    void connecterComptes()
    {
        const QString mdp = QStringLiteral("Clients-Essai 7");
        sql("INSERT INTO utilisateurs (login, nom, prenom, mot_de_passe, role, actif, caisse_id, permissions) "
            "VALUES ('essai_vente_clients', 'Traoré', 'Awa', :mdp, 'caissier', 1, :caisse, '[110]')",
            {{"mdp", MotDePasse::hacher(mdp)}, {"caisse", caisse(QStringLiteral("Principale"))}});
        ASSERT_TRUE(services->auth.connecter(QStringLiteral("essai_vente_clients"), mdp).success);
    }
    int ajouter(const QString& nom, double solde, const char* type = "standard", const char* telephone = "",
                const char* adresse = "", bool actif = true)
    {
        return inserer("INSERT INTO clients (nom, prenom, telephone, adresse, type_client, solde, actif) "
                       "VALUES (:n, '', :t, :a, :ty, :s, :ac)",
                       {{"n", nom}, {"t", QString::fromUtf8(telephone)}, {"a", QString::fromUtf8(adresse)},
                        {"ty", QString::fromLatin1(type)}, {"s", solde}, {"ac", actif ? 1 : 0}});
    }
    ClientsScreen& clients(int largeur = 1200)
    {
        auto& e = ouvrir<ClientsScreen>(largeur);
        attendreFin(e);
        return e;
    }
    static void attendreFin(ClientsScreen& e)
    {
        ASSERT_TRUE(attendre([&] { return !e.chargement() && !e.chargementEnCours(); }));
    }
    DialogueClient* formulaire()
    {
        DialogueClient* d = nullptr;
        attendre([&] { return (d = dialogueOuvert<DialogueClient>()); });
        return d;
    }
    static void saisir(QWidget* d, const char* champ, const QString& texte)
    {
        auto* c = d->findChild<QLineEdit*>(QString::fromLatin1(champ));
        c->selectAll();
        c->insert(texte);
    }
    static void capturerStable(QWidget* w, const QString& nom)
    {
        QTest::qWait(60);
        capturer(w, nom);
    }
    QTableView* table() { return ecran->findChild<QTableView*>(QStringLiteral("tableClients")); }
};

// No client at all; then clients that no filter keeps; an inactive one with "Inactifs"; the
// totals row; a name holding markup shown as typed; the row menu.
TEST_F(EcranClientsBd, ListeFiltresTotauxEtMenu)
{
    connecterComptes();
    ClientsScreen& e = clients();
    EXPECT_TRUE(ecran->findChild<QLabel*>(QStringLiteral("aucunClient"))->isVisible());
    EXPECT_EQ(texte("nombreClients"), "0 client(s)");
    EXPECT_FALSE(bouton("imprimerListe")->isEnabled());
    EXPECT_FALSE(bouton("imprimerCredit")->isEnabled());
    capturerStable(&e, QStringLiteral("clients_vide"));

    ajouter(QStringLiteral("Kaba Moussa"), 5000, "grossiste", "0701020304", "Cocody");
    ajouter(QStringLiteral("Traoré Awa"), -2000, "standard", "07 11 22 33");
    ajouter(QStringLiteral("<b>x</b>"), 0, "ordinaire");
    ajouter(QStringLiteral("Yao Inactif"), 700, "standard", "", "", false);
    e.charger();
    attendreFin(e);
    ASSERT_EQ(e.clients().size(), 3);
    EXPECT_EQ(texte("nombreClients"), "3 client(s)");
    QAbstractItemModel* m = table()->model();
    ASSERT_EQ(m->rowCount(), 4); // three clients and the totals
    EXPECT_EQ(m->index(0, 0).data().toString(), "<b>x</b>");
    EXPECT_EQ(m->index(0, 1).data().toString(), "—");
    EXPECT_EQ(m->index(1, 2).data().toString(), "07 01 02 03 04");
    EXPECT_EQ(m->index(3, 0).data().toString(), "TOTAUX");
    EXPECT_EQ(m->index(3, 2).data().toString(), "3 clients");
    EXPECT_EQ(m->index(3, 3).data().toString().replace(QChar(0x00A0), QLatin1Char(' ')), "3 000 FCFA");
    EXPECT_EQ(m->index(3, 3).data(Qt::ForegroundRole).value<QColor>(), QColor(0x38, 0x8E, 0x3C));
    capturerStable(&e, QStringLiteral("clients_liste_balise_brute"));

    auto* recherche = e.findChild<QLineEdit*>(QStringLiteral("recherche"));
    recherche->setText(QStringLiteral("  zzz "));
    EXPECT_TRUE(e.findChild<QLabel*>(QStringLiteral("aucunResultat"))->isVisible());
    EXPECT_EQ(m->rowCount(), 0);
    EXPECT_FALSE(bouton("imprimerListe")->isEnabled());
    capturerStable(&e, QStringLiteral("clients_aucun_resultat"));
    recherche->setText(QStringLiteral(" KABA "));
    EXPECT_EQ(e.clientsFiltres().size(), 1);
    recherche->clear();

    // "Inactifs" ticked then unticked at once: the newest load decides.
    auto* inactifs = e.findChild<QCheckBox*>(QStringLiteral("inactifs"));
    inactifs->setChecked(true);
    inactifs->setChecked(false);
    attendreFin(e);
    EXPECT_EQ(e.clients().size(), 3);
    inactifs->setChecked(true);
    attendreFin(e);
    ASSERT_EQ(e.clients().size(), 4);
    EXPECT_EQ(m->index(3, 0).data().toString(), "Yao Inactif");
    EXPECT_EQ(m->index(3, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(0xFF, 0xEB, 0xEE));
    capturerStable(&e, QStringLiteral("clients_inactifs"));

    QMenu* menu = e.ouvrirMenu(e.clients().first(), e.mapToGlobal(e.rect().center()));
    ASSERT_TRUE(attendre([&] { return menu->isVisible(); }));
    QStringList entrees;
    for (QAction* a : menu->actions()) entrees << a->text();
    EXPECT_EQ(entrees, (QStringList{"Fiche & Versement", "Modifier", "Supprimer"}));
    capturerStable(menu, QStringLiteral("clients_menu"));
    menu->close();
}

// A failed load keeps the list and says so in red; the next load that succeeds clears it.
TEST_F(EcranClientsBd, ChargementEchoue)
{
    connecterComptes();
    ajouter(QStringLiteral("Kaba Moussa"), 5000);
    ClientsScreen& e = clients();
    ASSERT_EQ(e.clients().size(), 1);
    sql("RENAME TABLE clients TO clients_cache");
    e.charger(true);
    attendreFin(e);
    sql("RENAME TABLE clients_cache TO clients");
    EXPECT_EQ(texte("erreurChargement"), "Impossible de charger la liste.");
    EXPECT_EQ(e.clients().size(), 1);
    EXPECT_TRUE(table()->isVisible());
    capturerStable(&e, QStringLiteral("clients_chargement_echoue"));
    e.charger(true);
    attendreFin(e);
    EXPECT_FALSE(ecran->findChild<QLabel*>(QStringLiteral("erreurChargement"))->isVisible());
}

// The form: a blank balance makes 0 of type "standard"; letters show "Montant invalide" and
// save nothing; an edit keeps −2 500 and 1 234.6 as stored and "ordinaire" untouched.
TEST_F(EcranClientsBd, FormulaireEtSolde)
{
    connecterComptes();
    ClientsScreen& e = clients();
    e.ouvrirFormulaire();
    DialogueClient* d = formulaire();
    ASSERT_TRUE(d);
    saisir(d, "nom", QStringLiteral("Kaba Moussa"));
    saisir(d, "solde", QStringLiteral("abc"));
    d->enregistrer();
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("erreurSolde"))->text(), "Montant invalide");
    EXPECT_EQ(compter("clients"), 0);
    capturerStable(d, QStringLiteral("clients_formulaire_montant_invalide"));
    saisir(d, "solde", QString());
    d->enregistrer();
    ASSERT_TRUE(attendre([&] { return compter("clients") == 1; }));
    EXPECT_EQ(lignes("SELECT type_client, prenom FROM clients"), QStringList{"standard|"});
    EXPECT_EQ(nombre("SELECT solde FROM clients"), 0);
    ASSERT_TRUE(attendre([&] { return snack() == QStringLiteral("Client ajouté"); }));

    struct Cas {
        double solde;
        const char* type;
        const char* champ;
    };
    for (const Cas& c : {Cas{-2500, "standard", "-2500"}, Cas{1234.6, "ordinaire", "1234.6"}}) {
        SCOPED_TRACE(c.champ);
        const int id = ajouter(QStringLiteral("Client %1").arg(c.champ), c.solde, c.type);
        e.charger(true);
        attendreFin(e);
        Client client;
        for (const Client& k : e.clients())
            if (k.id == id) client = k;
        e.ouvrirFormulaire(client);
        d = formulaire();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->findChild<QLineEdit*>(QStringLiteral("solde"))->text(), QString::fromLatin1(c.champ));
        capturerStable(d, QStringLiteral("clients_formulaire_%1").arg(QString::fromLatin1(c.type)));
        saisir(d, "telephone", QStringLiteral("0708091011"));
        d->enregistrer();
        ASSERT_TRUE(attendre([&] { return !dialogueOuvert<DialogueClient>(); }));
        EXPECT_EQ(nombre("SELECT solde FROM clients WHERE id = :id", {{"id", id}}), c.solde);
        EXPECT_EQ(valeur("SELECT type_client FROM clients WHERE id = :id", {{"id", id}}), QString::fromLatin1(c.type));
        EXPECT_EQ(valeur("SELECT telephone FROM clients WHERE id = :id", {{"id", id}}), QStringLiteral("0708091011"));
    }
}

// The answer of a create lost: the input locked, "Réessayer" under the same token.
TEST_F(EcranClientsBd, IssueInconnueEtReessai)
{
    connecterComptes();
    ClientsScreen& e = clients();
    e.ouvrirFormulaire();
    DialogueClient* d = formulaire();
    ASSERT_TRUE(d);
    QStringList jetons;
    int appels = 0;
    d->definirEcriture([&jetons, &appels, db = &services->db](const SessionAuth& s, const ClientsService::ClientSaisi& saisie) {
        jetons << saisie.jeton;
        const Client c = ClientsService(*db).enregistrerClient(s, saisie);
        if (++appels == 1) throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue);
        return c;
    });
    saisir(d, "nom", QStringLiteral("Kaba Moussa"));
    saisir(d, "solde", QStringLiteral("15 000"));
    d->enregistrer();
    QWidget* choix = nullptr;
    ASSERT_TRUE(attendre([&] {
        return (choix = d->window()->findChild<QWidget*>(QStringLiteral("dialogueIssueInconnue"))) || (choix = dialogueOuvert<QDialog>(QStringLiteral("dialogueIssueInconnue")));
    }));
    EXPECT_FALSE(d->findChild<QLineEdit*>(QStringLiteral("nom"))->isEnabled());
    capturerStable(d->window(), QStringLiteral("clients_formulaire_issue_inconnue"));
    auto* reessayer = choix->findChild<QPushButton*>(QStringLiteral("boutonReessayer"));
    ASSERT_TRUE(reessayer);
    reessayer->click();
    ASSERT_TRUE(attendre([&] { return !dialogueOuvert<DialogueClient>(); }));
    ASSERT_EQ(jetons.size(), 2);
    EXPECT_EQ(jetons[0], jetons[1]);
    EXPECT_FALSE(jetons[0].isEmpty());
}

} // namespace
