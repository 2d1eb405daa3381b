/*
 * Tests the user list tab and its account form, mostly alone in a plain window and at the end
 * through the whole settings screen over the test server. In the plain window a write goes no
 * further than Ecritures, which records it with its continuation; the test answers later, and so
 * can look at the state while the write is pending. The list and the form may replace their
 * widgets after a change, so deferred deletions are flushed before widgets are looked up by name.
 * The sheet duration and the clock are shared by the whole process, so tests that change them must
 * put them back.
 */
#include "screens/parametres/parametres_support.h"

#include "core/data/droits.h"
#include "core/utils/horloge.h"
#include "screens/parametres/onglets/utilisateur_dialogue.h"
#include "screens/parametres/onglets/utilisateurs_tab.h"
#include "screens/shared/feuille_bas.h"
#include "support/attente.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The defaults give an active cashier with no permissions. Fields without a parameter, such as
// caisseId and derniereConnexion, keep the value Utilisateur gives them, and tests set them
// afterwards.
Utilisateur compte(int id, const QString& prenom, const QString& nom, const QString& login,
                   RoleUtilisateur role = RoleUtilisateur::caissier, bool actif = true, QList<int> permissions = {})
{
    Utilisateur u;
    u.id = id;
    u.prenom = prenom;
    u.nom = nom;
    u.login = login;
    u.role = role;
    u.actif = actif;
    u.permissions = std::move(permissions);
    return u;
}

// Returns "<absent>" when no such label exists, which keeps a missing label apart from an empty
// one. The root itself must not be null.
QString texte(QWidget* racine, const char* nom)
{
    // A widget dropped with deleteLater stays a child of its parent until this event is handled,
    // so findChild could otherwise return the label of an old card.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* l = racine->findChild<QLabel*>(QString::fromLatin1(nom));
    return l ? l->text() : QStringLiteral("<absent>");
}

// The answers the tab's writes wait for, given by the test.
struct Ecritures {
    // One continuation for each write of whatever kind, in the order the tab asked for them;
    // repondre answers the oldest.
    QList<SuiteSauvegarde> enAttente;
    QList<Utilisateur> sauvegardes;
    // Filled together with sauvegardes, so the same index means the same save. An empty optional
    // is a save that sets no password.
    QList<std::optional<QString>> motsDePasse;
    QList<int> suppressions;
    QList<std::pair<int, bool>> bascules;

    // The lambdas hold this, so the object must stay at the same address as long as the tab can
    // start a write.
    UtilisateursTab::Operations operations()
    {
        UtilisateursTab::Operations ops;
        ops.sauvegarder = [this](const Utilisateur& u, const std::optional<QString>& mdp, SuiteSauvegarde s) {
            sauvegardes << u;
            motsDePasse << mdp;
            enAttente << s;
        };
        ops.supprimer = [this](int id, SuiteSauvegarde s) {
            suppressions << id;
            enAttente << s;
        };
        ops.basculerActif = [this](int id, bool actif, SuiteSauvegarde s) {
            bascules << std::pair{id, actif};
            enAttente << s;
        };
        return ops;
    }
    // The continuation leaves the list before it runs, so a write it starts would queue up as a
    // new one. At least one must be waiting, as takeFirst does not accept an empty list.
    void repondre(bool reussi) { enAttente.takeFirst()(reussi); }
};

// The tab alone in a window, over written-off writes.
class OngletUtilisateurs : public ::testing::Test {
protected:
    // With no rise time a sheet is in place as soon as it opens, so the tests can look at it and
    // capture it without waiting for an animation.
    OngletUtilisateurs() { FeuilleBas::setDureeMontee(0); }
    ~OngletUtilisateurs() override
    {
        // Both settings are static and would carry over to the tests that run next in the same
        // process.
        FeuilleBas::setDureeMontee(200);
        Horloge::reinitialiser();
    }

    // Replaces the tab in the same window, so references and cards from an earlier call are no
    // longer valid. The rights check given to the tab simply looks for the code in codes, and
    // writes go to ecritures.
    UtilisateursTab& ouvrir(QList<Utilisateur> liste, QList<int> codes = {914, 915, 916}, bool mode = false,
                            int largeur = 700)
    {
        // Deleted at once rather than with deleteLater, so the old tab leaves the layout before
        // the new one is added and its cards cannot be found again.
        delete onglet;
        onglet = new UtilisateursTab(std::move(liste), caisses, mode,
                                     [codes](int c) { return codes.contains(c); }, ecritures.operations(), &fenetre);
        // The window outlives the tabs, so its layout is made on the first call and used again on
        // the next ones.
        if (!fenetre.layout()) new QVBoxLayout(&fenetre);
        fenetre.layout()->addWidget(onglet);
        fenetre.resize(largeur, 800);
        fenetre.show();
        // Lets the layout take the requested width before a test measures or captures anything.
        QCoreApplication::processEvents();
        return *onglet;
    }
    QList<QFrame*> cartes() const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return onglet->findChildren<QFrame*>(QStringLiteral("carteUtilisateur"));
    }
    // Reads the filtered list the tab holds, not the cards on screen; a test that needs both also
    // counts cartes().
    QStringList logins() const
    {
        QStringList l;
        for (const Utilisateur& u : onglet->filtres()) l << u.login;
        return l;
    }
    // Gives null when the account has no card, which is how the deletion test sees that it is
    // gone. Call it again after a change rather than keep the pointer, as the card may have been
    // replaced.
    QFrame* carte(int id) const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QFrame* f : onglet->findChildren<QFrame*>(QStringLiteral("carteUtilisateur")))
            if (f->property("utilisateurId").toInt() == id) return f;
        return nullptr;
    }
    // A closed sheet can still be a child of the window, so only a visible one counts. Null
    // therefore means that no form is open.
    DialogueUtilisateur* dialogue() const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (FeuilleBas* f : fenetre.findChildren<FeuilleBas*>())
            if (f->isVisible()) return f->findChild<DialogueUtilisateur*>();
        return nullptr;
    }

    // One active desk and one inactive, so that a cashier already tied to the inactive one can be
    // tested.
    QList<Caisse> caisses{{1, QStringLiteral("Caisse 1"), true}, {2, QStringLiteral("Caisse 2"), false}};
    QWidget fenetre;
    UtilisateursTab* onglet = nullptr;
    Ecritures ecritures;
};

TEST_F(OngletUtilisateurs, CompteursRechercheEtCartes)
{
    // An empty list still shows its counters. At 0 "utilisateurs" and "actifs" are plural while
    // "admin" is singular; the end of the test shows "admins" at 2.
    UtilisateursTab& t = ouvrir({});
    EXPECT_EQ(texte(&t, "pastilleTotal"), QStringLiteral("● 0 utilisateurs"));
    EXPECT_EQ(texte(&t, "pastilleActifs"), QStringLiteral("● 0 actifs"));
    EXPECT_EQ(texte(&t, "pastilleAdmins"), QStringLiteral("● 0 admin"));
    EXPECT_EQ(texte(&t, "aucunUtilisateur"), QStringLiteral("Aucun utilisateur trouvé"));

    // The accounts are chosen for the search: "DUP" finds the first by its name and the second by
    // its login, whatever the case, and the third has a space inside its login.
    const QList<Utilisateur> liste{
        compte(1, QStringLiteral("Jean"), QStringLiteral("Dupont"), QStringLiteral("jdt"), RoleUtilisateur::admin),
        compte(2, QStringLiteral("Awa"), QStringLiteral("Traoré"), QStringLiteral("dupont"), RoleUtilisateur::caissier,
               false, {101}),
        compte(3, QStringLiteral("Ali"), QStringLiteral("Sow"), QStringLiteral("a sow"), RoleUtilisateur::gerant, true,
               {1, 101}),
    };
    ouvrir(liste);
    EXPECT_EQ(texte(onglet, "pastilleAdmins"), QStringLiteral("● 1 admin"));
    EXPECT_EQ(texte(onglet, "pastilleActifs"), QStringLiteral("● 2 actifs"));
    // The administrator's card, here with an empty list, has no count label at all, rather than
    // one that says 0.
    EXPECT_EQ(texte(carte(1), "nombrePermissions"), QStringLiteral("<absent>"));
    EXPECT_EQ(texte(carte(2), "nombrePermissions"), QStringLiteral("1 permission"));
    EXPECT_EQ(texte(carte(3), "nombrePermissions"), QStringLiteral("2 permissions"));
    EXPECT_EQ(texte(carte(2), "badgeRole"), QStringLiteral("Caissier"));

    auto* recherche = onglet->findChild<QLineEdit*>(QStringLiteral("rechercheUtilisateur"));
    recherche->setText(QStringLiteral("DUP"));
    EXPECT_EQ(logins(), (QStringList{"jdt", "dupont"}));
    EXPECT_EQ(cartes().size(), 2);
    // The counters keep counting the whole list.
    EXPECT_EQ(texte(onglet, "pastilleTotal"), QStringLiteral("● 3 utilisateurs"));
    // The leading space counts in the search. " sow" matches inside the login "a sow", while "
    // awa" finds nothing although "awa" alone is the second account's first name.
    recherche->setText(QStringLiteral(" sow"));
    EXPECT_EQ(logins(), (QStringList{"a sow"}));
    recherche->setText(QStringLiteral(" awa"));
    EXPECT_TRUE(logins().isEmpty());
    EXPECT_EQ(texte(onglet, "aucunUtilisateur"), QStringLiteral("Aucun utilisateur trouvé"));
    recherche->clear();
    EXPECT_EQ(logins(), (QStringList{"jdt", "dupont", "a sow"}));

    QList<Utilisateur> deuxAdmins = liste;
    deuxAdmins[2].role = RoleUtilisateur::admin;
    // Gives the open tab a new list, and the counter must follow without the tab being built
    // again.
    onglet->setUtilisateurs(deuxAdmins);
    EXPECT_EQ(texte(onglet, "pastilleAdmins"), QStringLiteral("● 2 admins"));
}

TEST_F(OngletUtilisateurs, CommandesSelonLesDroits)
{
    const QList<Utilisateur> liste{
        compte(1, QStringLiteral("Jean"), QStringLiteral("Dupont"), QStringLiteral("jdt"), RoleUtilisateur::admin),
        compte(2, QStringLiteral("Awa"), QStringLiteral("Traoré"), QStringLiteral("awa")),
    };
    // The flags say what each set of codes must allow: the add button present, the switch and the
    // edit button enabled, the delete button enabled.
    struct Cas {
        QList<int> codes;
        bool ajouter, modifier, supprimer;
    };
    // What a card's delete button and switch look like with the right, to tell them apart
    // from their look without it.
    QImage supprimerPermis, interrupteurPermis;
    // The case with all the rights has to come first, because its images become the reference.
    // After it {916} must match the delete image but not the switch image, {915} the reverse, and
    // {903} neither.
    for (const Cas& c : {Cas{{914, 915, 916}, true, true, true}, Cas{{903}, false, false, false},
                         Cas{{916}, false, false, true}, Cas{{915}, false, true, false}}) {
        ouvrir(liste, c.codes);
        EXPECT_EQ(onglet->findChild<QPushButton*>(QStringLiteral("ajouterUtilisateur")) != nullptr, c.ajouter);
        QFrame* awa = carte(2);
        // Comparing pixels checks that a missing right can be seen, which isEnabled() alone would
        // not prove. The same account is used in each pass, so its data cannot change the image.
        const QImage supprimer = awa->findChild<QToolButton*>(QStringLiteral("supprimerUtilisateur"))->grab().toImage();
        const QImage interrupteur = awa->findChild<QCheckBox*>(QStringLiteral("interrupteurActif"))->grab().toImage();
        if (supprimerPermis.isNull()) {
            supprimerPermis = supprimer;
            interrupteurPermis = interrupteur;
        }
        EXPECT_EQ(supprimer == supprimerPermis, c.supprimer) << c.codes.size();
        EXPECT_EQ(interrupteur == interrupteurPermis, c.modifier) << c.codes.size();
        if (c.codes == QList<int>{903}) capturer(awa, QStringLiteral("parametres_carte_utilisateur_sans_droit"));
        EXPECT_EQ(awa->findChild<QCheckBox*>(QStringLiteral("interrupteurActif"))->isEnabled(), c.modifier);
        EXPECT_EQ(awa->findChild<QToolButton*>(QStringLiteral("modifierUtilisateur"))->isEnabled(), c.modifier);
        EXPECT_EQ(awa->findChild<QToolButton*>(QStringLiteral("supprimerUtilisateur"))->isEnabled(), c.supprimer);
        // An administrator's card never deletes.
        auto* supprimerAdmin = carte(1)->findChild<QToolButton*>(QStringLiteral("supprimerUtilisateur"));
        // Holds in each pass, including those with code 916, where the other card's delete button
        // is enabled.
        EXPECT_FALSE(supprimerAdmin->isEnabled());
        EXPECT_EQ(supprimerAdmin->toolTip(), QStringLiteral("Impossible de supprimer un admin"));
    }
}

TEST_F(OngletUtilisateurs, LibelleDerniereConnexion)
{
    const QDateTime maintenant(QDate(2026, 3, 4), QTime(10, 0));
    // Labels depend on the current time, so the clock is fixed and the limits can be tested to the
    // second.
    Horloge::fixer(maintenant);
    struct Cas {
        std::optional<QDateTime> date;
        QString attendu;
        bool point;
    };
    // The dates sit close to the limits. 90 s is still online and 120 s is "2 min"; 59 min and 60
    // min part minutes from hours; 23 h 59 min is rounded down to "23h"; at 24 h exactly, 3 March
    // at 10:00, the label becomes the date.
    const Cas cas[] = {
        {std::nullopt, QStringLiteral("Jamais connecté"), false},
        {maintenant.addSecs(90), QStringLiteral("En ligne"), true}, // in the future
        {maintenant.addSecs(-90), QStringLiteral("En ligne"), true},
        {maintenant.addSecs(-120), QStringLiteral("Il y a 2 min"), false},
        {maintenant.addSecs(-59 * 60), QStringLiteral("Il y a 59 min"), false},
        {maintenant.addSecs(-60 * 60), QStringLiteral("Il y a 1h"), false},
        {maintenant.addSecs(-(23 * 60 + 59) * 60), QStringLiteral("Il y a 23h"), false},
        {maintenant.addSecs(-24 * 3600), QStringLiteral("3 mars"), false},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(UtilisateursTab::libelleConnexion(c.date), c.attendu);
        EXPECT_EQ(UtilisateursTab::enLigne(c.date), c.point) << c.attendu.toStdString();
    }
    Utilisateur u = compte(1, QStringLiteral("Awa"), QStringLiteral("Traoré"), QStringLiteral("awa"));
    u.derniereConnexion = maintenant.addSecs(-90);
    // The same 90 s case seen through a card, to check that the label and the dot use these two
    // functions' results.
    ouvrir({u});
    EXPECT_EQ(texte(carte(1), "derniereConnexion"), QStringLiteral("En ligne"));
    EXPECT_NE(carte(1)->findChild<QLabel*>(QStringLiteral("pointEnLigne")), nullptr);
}

TEST_F(OngletUtilisateurs, InterrupteurAttendSonEcritureEtRevientSiRefuse)
{
    ouvrir({compte(5, QStringLiteral("Awa"), QStringLiteral("Traoré"), QStringLiteral("awa"))});
    // Looks the switch up on each use, because the card may be replaced when its state changes.
    auto interrupteur = [&] { return carte(5)->findChild<QCheckBox*>(QStringLiteral("interrupteurActif")); };
    interrupteur()->click();
    // The tab does not wait for the answer to show the change: the switch is off and the counter
    // at 0 while the write is still pending. Being disabled meanwhile, the switch cannot start a
    // second write.
    ASSERT_EQ(ecritures.bascules, (QList<std::pair<int, bool>>{{5, false}}));
    EXPECT_FALSE(interrupteur()->isChecked());
    EXPECT_FALSE(interrupteur()->isEnabled()); // waits for its write
    EXPECT_EQ(texte(onglet, "pastilleActifs"), QStringLiteral("● 0 actifs"));
    // A refusal has to undo both the switch and the counter, and enable the switch again for
    // another try.
    ecritures.repondre(false);
    EXPECT_TRUE(interrupteur()->isChecked());
    EXPECT_TRUE(interrupteur()->isEnabled());
    EXPECT_EQ(texte(onglet, "pastilleActifs"), QStringLiteral("● 1 actifs"));

    interrupteur()->click();
    ecritures.repondre(true);
    EXPECT_FALSE(interrupteur()->isChecked());
    // The account in the tab's list must change too, otherwise the next rebuild of the cards would
    // bring the old state back.
    EXPECT_FALSE(onglet->utilisateurs().first().actif);
}

TEST_F(OngletUtilisateurs, SuppressionRefuseeGardeLaCarte)
{
    ouvrir({compte(5, QStringLiteral("Awa"), QStringLiteral("Traoré"), QStringLiteral("awa")),
            compte(6, QStringLiteral("Ali"), QStringLiteral("Sow"), QStringLiteral("ali"))});
    // Waits for the confirmation box, checks that it names the account and accepts it. The button
    // is found by its role, so its wording can change.
    auto confirmer = [&] {
        QMessageBox* boite = nullptr;
        ATTENDRE((boite = fenetre.findChild<QMessageBox*>()) != nullptr && boite->isVisible());
        EXPECT_EQ(boite->text(), QStringLiteral("Le compte de Awa Traoré sera définitivement supprimé."));
        for (QAbstractButton* b : boite->buttons())
            if (boite->buttonRole(b) == QMessageBox::AcceptRole) b->click();
        // Removes the closed box, otherwise the second call could find it in place of the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    carte(5)->findChild<QToolButton*>(QStringLiteral("supprimerUtilisateur"))->click();
    confirmer();
    ASSERT_EQ(ecritures.suppressions, (QList<int>{5}));
    // After a refusal the card and the account both stay, and a message tells the user.
    ecritures.repondre(false);
    EXPECT_NE(carte(5), nullptr);
    EXPECT_EQ(onglet->utilisateurs().size(), 2);
    bool messageVu = false;
    // Looks through all the snack bars of the window, visible or not, so the check does not depend
    // on how long one stays up.
    for (SnackBar* b : fenetre.findChildren<SnackBar*>()) messageVu |= b->texte() == QStringLiteral("Erreur lors de la suppression");
    EXPECT_TRUE(messageVu);

    carte(5)->findChild<QToolButton*>(QStringLiteral("supprimerUtilisateur"))->click();
    confirmer();
    ecritures.repondre(true);
    EXPECT_EQ(carte(5), nullptr);
    EXPECT_EQ(onglet->utilisateurs().size(), 1);
}

// Captures of the tab and its form on both sides of the 700 px width.
TEST_F(OngletUtilisateurs, Captures)
{
    // A fixed clock keeps the captures the same from day to day: 9:59 is one minute earlier, and
    // 27 February is old enough to show as a date.
    Horloge::fixer(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
    Utilisateur jean = compte(1, QStringLiteral("Jean"), QStringLiteral("Dupont"), QStringLiteral("jdt"),
                              RoleUtilisateur::admin, true, Droits::permissionsDefautRole(RoleUtilisateur::admin, false));
    jean.derniereConnexion = QDateTime(QDate(2026, 3, 4), QTime(9, 59));
    // The full name is in nom and the first name is empty, the shape the form gives to an account
    // when it saves it.
    Utilisateur awa = compte(2, QStringLiteral(""), QStringLiteral("Awa Traoré"), QStringLiteral("awa"),
                             RoleUtilisateur::caissier, false, {1, 101});
    awa.derniereConnexion = QDateTime(QDate(2026, 2, 27), QTime(18, 0));
    for (int largeur : {699, 700}) {
        ouvrir({jean, awa}, {914, 915, 916}, false, largeur);
        capturer(&fenetre, QStringLiteral("parametres_utilisateurs_%1").arg(largeur));
        onglet->ouvrirFormulaire(awa);
        ASSERT_NE(dialogue(), nullptr);
        capturer(&fenetre, QStringLiteral("parametres_utilisateur_formulaire_%1").arg(largeur));
        // The sheets belong to the window and not to the tab, so one left open would still be
        // found by dialogue() in the next pass.
        for (FeuilleBas* f : fenetre.findChildren<FeuilleBas*>()) f->close();
    }
}

// --- the form ------------------------------------------------------------------------------

class FormulaireUtilisateur : public OngletUtilisateurs {
protected:
    // Closes the earlier sheets and builds a new tab, so a form from a previous call must not be
    // used afterwards. Without an account it opens the creation form; mode is passed to the tab
    // and changes the roles and permission codes on offer.
    DialogueUtilisateur& formulaire(std::optional<Utilisateur> u = std::nullopt, bool mode = false)
    {
        for (FeuilleBas* f : fenetre.findChildren<FeuilleBas*>()) f->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ouvrir({}, {914, 915, 916}, mode);
        onglet->ouvrirFormulaire(u);
        DialogueUtilisateur* d = dialogue();
        EXPECT_NE(d, nullptr);
        return *d;
    }
    QString lien(DialogueUtilisateur& d)
    {
        return d.findChild<QPushButton*>(QStringLiteral("lienToutCocher"))->text();
    }
    QStringList roles(DialogueUtilisateur& d)
    {
        auto* c = d.findChild<QComboBox*>(QStringLiteral("choixRole"));
        QStringList l;
        for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
        return l;
    }
    void saisir(DialogueUtilisateur& d, const char* champ, const QString& valeur)
    {
        d.findChild<QLineEdit*>(QString::fromLatin1(champ))->setText(valeur);
    }
    // Returns an empty string when the error label is hidden. isVisibleTo looks at the label
    // within the form, so a line that is merely scrolled out of view still counts as shown.
    QString erreur(DialogueUtilisateur& d, const char* nom)
    {
        auto* l = d.findChild<QLabel*>(QString::fromLatin1(nom));
        return l->isVisibleTo(&d) ? l->text() : QString();
    }
};

TEST_F(FormulaireUtilisateur, CatalogueEtDefautsDesRoles)
{
    DialogueUtilisateur& d = formulaire();
    // A new account starts as a cashier with that role's permissions ticked, and the modules that
    // hold them are already open.
    EXPECT_EQ(d.role(), RoleUtilisateur::caissier);
    EXPECT_EQ(d.permissions().permissions(), (QList<int>{1, 101, 102, 104, 106, 111, 116, 11, 1101, 1102}));
    EXPECT_EQ(d.permissions().ouverts(), (QSet<int>{1, 11}));
    EXPECT_EQ(lien(d), QStringLiteral("Tout cocher"));
    EXPECT_FALSE(roles(d).contains(QStringLiteral("Vendeur")));
    // The link ticks everything as long as something is missing, and clears everything once the
    // list is complete: 10 codes, then 80, then none.
    d.findChild<QPushButton*>(QStringLiteral("lienToutCocher"))->click();
    EXPECT_EQ(d.permissions().permissions().size(), 80);
    EXPECT_EQ(lien(d), QStringLiteral("Tout décocher"));
    d.findChild<QPushButton*>(QStringLiteral("lienToutCocher"))->click();
    EXPECT_TRUE(d.permissions().permissions().isEmpty());

    d.choisirRole(RoleUtilisateur::admin);
    EXPECT_EQ(d.permissions().permissions().size(), 80);
    EXPECT_EQ(lien(d), QStringLiteral("Tout décocher"));
    // Choosing a role replaces the permissions with that role's defaults, so the 80 of the
    // administrator drop to 54. The cash desk field disappears because a manager needs none.
    d.choisirRole(RoleUtilisateur::gerant);
    EXPECT_EQ(d.permissions().permissions().size(), 54);
    for (int m : {1, 2, 8, 10, 11, 12}) EXPECT_TRUE(d.permissions().moduleCoche(m)) << m;
    EXPECT_FALSE(d.permissions().moduleCoche(9));
    EXPECT_FALSE(d.findChild<QWidget*>(QStringLiteral("choixCaisse"))->isVisibleTo(&d));

    // With the mode on: 81 codes, the seller's role offered, the cashier's defaults differ.
    DialogueUtilisateur& m = formulaire(std::nullopt, true);
    // Compared with the list above, 101 has gone and 1106 has come in.
    EXPECT_EQ(m.permissions().permissions(), (QList<int>{1, 102, 104, 106, 111, 116, 11, 1101, 1102, 1106}));
    EXPECT_TRUE(roles(m).contains(QStringLiteral("Vendeur")));
    EXPECT_EQ(m.permissions().nombreCodesCatalogue(), 81);
    // A seller keeps its role offered with the mode off.
    DialogueUtilisateur& v = formulaire(compte(7, {}, QStringLiteral("V"), QStringLiteral("vvv"), RoleUtilisateur::vendeur));
    EXPECT_TRUE(roles(v).contains(QStringLiteral("Vendeur")));
}

TEST_F(FormulaireUtilisateur, CasesDesModulesEtDesCodes)
{
    DialogueUtilisateur& d = formulaire();
    PermissionsEditees& p = d.permissions();
    // The first click completes the cashier's defaults and the second clears them, which gives the
    // empty list the rest of the test starts from.
    d.findChild<QPushButton*>(QStringLiteral("lienToutCocher"))->click();
    d.findChild<QPushButton*>(QStringLiteral("lienToutCocher"))->click();
    ASSERT_TRUE(p.permissions().isEmpty());

    // Opening the stock module, then ticking "Nouveau produit" on screen.
    QTest::mouseClick(d.findChild<QLabel*>(QStringLiteral("libelleModule10")), Qt::LeftButton);
    ASSERT_TRUE(p.ouverts().contains(10));
    // Opening a module can replace the rows, so the old boxes are removed before one is looked up
    // by name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    d.findChild<QCheckBox*>(QStringLiteral("code1008"))->click();
    // Ticking 1008 also brings 1001 and then the module's own code 10. The list keeps the order in
    // which codes were added.
    EXPECT_EQ(p.permissions(), (QList<int>{1008, 1001, 10}));
    EXPECT_TRUE(p.modulePartiel(10));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(d.findChild<QCheckBox*>(QStringLiteral("caseModule10"))->checkState(), Qt::PartiallyChecked);
    // Unticking does not follow the same link: 1008 stays without 1001. The module's code goes
    // when its last code does, as the next step shows.
    p.basculerCode(10, 1001);
    EXPECT_EQ(p.permissions(), (QList<int>{1008, 10}));
    p.basculerCode(10, 1008);
    EXPECT_TRUE(p.permissions().isEmpty());

    // Module 2 with 3 of its 14 codes: the box adds the rest, a second click takes all away.
    p.remplacer({201, 205, 202});
    p.basculerModule(2);
    // 14 codes and the module's own code make 15. The three already there keep their places, then
    // come 2 and the missing codes, the first of them 206, hence the slice at index 3.
    EXPECT_EQ(p.permissions().size(), 15);
    EXPECT_EQ(p.permissions().mid(3, 2), (QList<int>{2, 206}));
    EXPECT_TRUE(p.moduleCoche(2));
    p.basculerModule(2);
    EXPECT_TRUE(p.permissions().isEmpty());

    // Statistics has no codes: its box toggles 8 alone, its label opens nothing.
    d.majPermissions();
    // The permissions were changed directly through p, so the form had to be refreshed before its
    // box is clicked, and any old boxes must be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    d.findChild<QCheckBox*>(QStringLiteral("caseModule8"))->click();
    EXPECT_EQ(p.permissions(), (QList<int>{8}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Kept to compare after the click on the label, which must not add module 8 to the open ones.
    const QSet<int> ouverts = p.ouverts();
    QTest::mouseClick(d.findChild<QLabel*>(QStringLiteral("libelleModule8")), Qt::LeftButton);
    EXPECT_EQ(p.ouverts(), ouverts);
}

TEST_F(FormulaireUtilisateur, CodesDeLAutreModeGardes)
{
    // An administrator with the defaults of the mode off, opened in a form with the mode on, so
    // the list and the catalogue do not hold the same codes.
    const Utilisateur admin = compte(3, QStringLiteral("Jean"), QStringLiteral("Dupont"), QStringLiteral("jdt"),
                                     RoleUtilisateur::admin, true, Droits::permissionsDefautRole(RoleUtilisateur::admin, false));
    DialogueUtilisateur& d = formulaire(admin, true);
    PermissionsEditees& p = d.permissions();
    EXPECT_TRUE(p.permissions().contains(101));
    // These two codes are not in the administrator's stored list; with them each module of the
    // catalogue is fully ticked.
    p.basculerCode(1, 113);
    p.basculerCode(11, 1106);
    for (const auto& m : p.modules()) EXPECT_TRUE(p.moduleCoche(m.code)) << m.code;
    // The 80 stored codes and the 2 just added make 82, against 81 in the catalogue with the mode
    // on. The extra one is kept, so saving the form does not lose it.
    EXPECT_EQ(p.permissions().size(), 82);
    d.majPermissions();
    // With all the modules ticked the link still offers to tick everything, since the list is not
    // the same size as the catalogue.
    EXPECT_EQ(lien(d), QStringLiteral("Tout cocher"));
}

TEST_F(FormulaireUtilisateur, ValidationEtCompteEnregistre)
{
    // A new account: every rule at once.
    DialogueUtilisateur& d = formulaire();
    // Six characters as typed but two once trimmed, so the minimum of three is checked on the
    // trimmed login.
    saisir(d, "champLogin", QStringLiteral("  ab  "));
    d.sauvegarder();
    // The four errors appear after a single attempt, so the check does not stop at the first one.
    // The desk is required because a new account is a cashier by default.
    EXPECT_EQ(erreur(d, "erreurNom"), QStringLiteral("Requis"));
    EXPECT_EQ(erreur(d, "erreurLogin"), QStringLiteral("3 caractères minimum"));
    EXPECT_EQ(erreur(d, "erreurCaisse"), QStringLiteral("Caisse requise pour un caissier"));
    EXPECT_EQ(erreur(d, "erreurMdp"), QStringLiteral("6 caractères minimum"));
    EXPECT_TRUE(ecritures.sauvegardes.isEmpty());

    // Editing: an empty password passes, a short one does not, a different confirmation neither.
    Utilisateur awa = compte(4, QStringLiteral("Awa"), QStringLiteral("Traoré"), QStringLiteral("awa"),
                             RoleUtilisateur::caissier, true, {1, 101});
    awa.caisseId = 2; // inactive, still offered as the chosen one
    DialogueUtilisateur& e = formulaire(awa);
    // The form has a single name field, filled with the first name and the name together.
    EXPECT_EQ(e.findChild<QLineEdit*>(QStringLiteral("champNom"))->text(), QStringLiteral("Awa Traoré"));
    EXPECT_EQ(e.findChild<QComboBox*>(QStringLiteral("choixCaisse"))->currentText(), QStringLiteral("Caisse 2"));
    saisir(e, "champMdp", QStringLiteral("abcd"));
    e.sauvegarder();
    EXPECT_EQ(erreur(e, "erreurMdp"), QStringLiteral("6 caractères minimum"));
    saisir(e, "champMdp", QStringLiteral("abcdef"));
    saisir(e, "champMdpConfirme", QStringLiteral("abcdeg"));
    e.sauvegarder();
    EXPECT_EQ(erreur(e, "erreurConfirme"), QStringLiteral("Les mots de passe ne correspondent pas"));
    // The confirmation still holds "abcdeg": when the password is empty it is not compared, and
    // the account keeps its password.
    saisir(e, "champMdp", QString());
    e.sauvegarder();
    ASSERT_EQ(ecritures.sauvegardes.size(), 1);
    const Utilisateur ecrit = ecritures.sauvegardes.first();
    // The joined name is written to nom and prenom is emptied, so the next opening does not repeat
    // the first name.
    EXPECT_EQ(ecrit.nom, QStringLiteral("Awa Traoré"));
    EXPECT_TRUE(ecrit.prenom.isEmpty());
    EXPECT_EQ(ecrit.caisseId, 2);
    EXPECT_EQ(ecrit.permissions, (QList<int>{1, 101}));
    EXPECT_EQ(ecritures.motsDePasse.first(), std::nullopt);
    // While the write is pending the button is disabled, so a second click cannot save the account
    // twice.
    EXPECT_TRUE(e.enregistrement());
    EXPECT_FALSE(e.findChild<QPushButton*>(QStringLiteral("validerDialogueUtilisateur"))->isEnabled());

    // Refused: the sheet stays with its input and says so; stored: it closes.
    ecritures.repondre(false);
    // It must be the same form object and not a new one, as the input lives in its fields.
    ASSERT_EQ(dialogue(), &e);
    EXPECT_EQ(erreur(e, "erreurEnregistrement"), QStringLiteral("Erreur lors de l'enregistrement"));
    EXPECT_EQ(e.findChild<QLineEdit*>(QStringLiteral("champNom"))->text(), QStringLiteral("Awa Traoré"));
    // A cashier made accountant keeps no cash desk.
    e.choisirRole(RoleUtilisateur::comptable);
    // The desk chosen earlier belongs to the cashier role, so the save has to drop it when the
    // role changes.
    e.sauvegarder();
    ASSERT_EQ(ecritures.sauvegardes.size(), 2);
    EXPECT_EQ(ecritures.sauvegardes.last().caisseId, std::nullopt);
    ecritures.repondre(true);
    EXPECT_EQ(dialogue(), nullptr);
}

// "Créer le compte" refused for a password below the fold: the password is scrolled into
// view with its error line and takes the focus, so the button never seems to do nothing.
TEST_F(FormulaireUtilisateur, UnRefusMontreSonChampSousLaLigneDeFlottaison)
{
    DialogueUtilisateur& d = formulaire();
    saisir(d, "champNom", QStringLiteral("Awa Traoré"));
    saisir(d, "champLogin", QStringLiteral("awa"));
    // Chooses a desk so that the password is the one rule left to fail; otherwise the form could
    // scroll to another field.
    d.findChild<QComboBox*>(QStringLiteral("choixCaisse"))->setCurrentIndex(0);
    saisir(d, "champMdp", QStringLiteral("abc"));
    saisir(d, "champMdpConfirme", QStringLiteral("abc"));
    auto* zone = d.findChild<QScrollArea*>();
    ASSERT_NE(zone, nullptr);
    // Brings the widget's rectangle into the viewport's coordinates and asks for all of it to be
    // inside, so a field cut by the edge does not count as in view.
    auto enVue = [zone](QWidget* w) {
        return zone->viewport()->rect().contains(QRect(w->mapTo(zone->viewport(), QPoint(0, 0)), w->size()));
    };
    auto* mdp = d.findChild<QLineEdit*>(QStringLiteral("champMdp"));
    QCoreApplication::processEvents();
    // A short window, so that the password lies below the fold whatever the form's height.
    fenetre.resize(fenetre.width(), 560);
    QCoreApplication::processEvents();
    ASSERT_FALSE(enVue(mdp)); // below the fold as the form opens

    // Uses the real button and not sauvegarder(), since what is tested is the answer to the user's
    // click.
    d.findChild<QPushButton*>(QStringLiteral("validerDialogueUtilisateur"))->click();
    EXPECT_EQ(erreur(d, "erreurMdp"), QStringLiteral("6 caractères minimum"));
    EXPECT_TRUE(enVue(mdp));
    EXPECT_TRUE(enVue(d.findChild<QLabel*>(QStringLiteral("erreurMdp"))));
    // focusWidget() gives the field that holds the focus within the window, even when the test
    // window is not the active one.
    EXPECT_EQ(d.window()->focusWidget(), mdp);
    EXPECT_TRUE(ecritures.sauvegardes.isEmpty());
    capturer(&fenetre, QStringLiteral("parametres_utilisateur_refus_mot_de_passe"));
}

// Each module of the permission box shows the glyph its navigation group has in the bars:
// the chart for "Statistiques", the box for "Stock"…, each its own, none the fallback.
TEST_F(FormulaireUtilisateur, ChaqueModuleASonIcone)
{
    DialogueUtilisateur& d = formulaire();
    const QMap<int, QString> attendus{
        {Droits::groupeVente, QStringLiteral("shopping_cart")}, {Droits::groupeFournisseur, QStringLiteral("business_center")},
        {Droits::groupeStatistiques, QStringLiteral("bar_chart")}, {Droits::groupeParametres, QStringLiteral("settings")},
        {Droits::groupeStock, QStringLiteral("inventory_2")}, {Droits::groupeCaisse, QStringLiteral("point_of_sale")},
        {Droits::groupeDonnees, QStringLiteral("storage")}};
    QList<QImage> images;
    for (const Droits::ModulePermissions& m : Droits::modulesPermissions(false)) {
        auto* icone = d.findChild<QLabel*>(QStringLiteral("iconeModule%1").arg(m.code));
        ASSERT_NE(icone, nullptr) << m.code;
        // A module missing from the map gives an empty name, so adding one to the catalogue fails
        // here until its glyph is listed.
        EXPECT_EQ(icone->property("glyphe").toString(), attendus.value(m.code)) << m.code;
        const QImage image = icone->pixmap().toImage();
        EXPECT_FALSE(glypheVideOuPuce(image)) << m.code;
        // Each image is compared with all the earlier ones, so two modules that share a drawing
        // are caught even if their glyph names differ.
        for (const QImage& autre : std::as_const(images)) EXPECT_NE(image, autre) << m.code;
        images << image;
    }
    EXPECT_EQ(images.size(), 7);
}

// --- over the test server ------------------------------------------------------------------

class OngletUtilisateursBd : public EcranParametresTest {};

TEST_F(OngletUtilisateursBd, MotDePasseDEspacesRefuseFeuilleGardee)
{
    // This fixture does not come from OngletUtilisateurs, so the test sets the duration itself and
    // puts it back at the end.
    FeuilleBas::setDureeMontee(0);
    connecter(QStringLiteral("admin"));
    // The stored password is a plain marker and not a hash, so it is easy to see whether the
    // refused save touched it. The login begins with the prefix that nettoyer() deletes.
    sql("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif) "
        "VALUES ('ESSAI PARAM Cible', '', 'essai_param_cible', 'h', 'caissier', 1)");
    const int id = valeur("SELECT id FROM utilisateurs WHERE login = 'essai_param_cible'").toInt();
    ParametresScreen& e = ouvrir(4);
    auto* onglet = e.findChild<UtilisateursTab*>();
    ASSERT_NE(onglet, nullptr);
    Utilisateur cible;
    // Starts from the account as the screen loaded it, so the form receives its real id and
    // fields.
    for (const Utilisateur& u : e.utilisateurs())
        if (u.id == id) cible = u;
    cible.role = RoleUtilisateur::gerant; // no cash desk needed
    onglet->ouvrirFormulaire(cible);
    auto* d = e.window()->findChild<DialogueUtilisateur*>();
    ASSERT_NE(d, nullptr);
    // Five spaces and a letter make six characters, enough for the form's own rule, but one once
    // trimmed. The refusal therefore comes from the save and not from the form.
    d->findChild<QLineEdit*>(QStringLiteral("champMdp"))->setText(QStringLiteral("     a"));
    d->findChild<QLineEdit*>(QStringLiteral("champMdpConfirme"))->setText(QStringLiteral("     a"));
    d->sauvegarder();
    ASSERT_TRUE(d->enregistrement());
    ATTENDRE(!d->enregistrement());
    // Becomes null if the form is destroyed. Handling the events first gives a sheet that was
    // wrongly closed the time to go before the check.
    QPointer<DialogueUtilisateur> garde(d);
    QCoreApplication::processEvents();
    ASSERT_FALSE(garde.isNull());
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("erreurEnregistrement"))->text(),
              QStringLiteral("Erreur lors de l'enregistrement"));
    // The role was changed in the same save, so finding both old values proves that the refusal
    // wrote nothing at all.
    EXPECT_EQ(valeur("SELECT CONCAT_WS('|', mot_de_passe, role) FROM utilisateurs WHERE id = :id", {{"id", id}}),
              QStringLiteral("h|caissier"));

    // A good password is stored trimmed, the list read again, the sheet closed.
    d->findChild<QLineEdit*>(QStringLiteral("champMdp"))->setText(QStringLiteral(" secret1 "));
    d->findChild<QLineEdit*>(QStringLiteral("champMdpConfirme"))->setText(QStringLiteral(" secret1 "));
    d->sauvegarder();
    // Closing may hide the form or destroy it, and either will do. From here on d may dangle and
    // must not be used.
    ATTENDRE(garde.isNull() || !garde->isVisible());
    // Checks the hash against the password without its spaces, which shows that they were removed
    // before hashing.
    EXPECT_TRUE(MotDePasse::verifier(
        QStringLiteral("secret1"), valeur("SELECT mot_de_passe FROM utilisateurs WHERE id = :id", {{"id", id}})));
    ATTENDRE_EGAL(valeur("SELECT role FROM utilisateurs WHERE id = :id", {{"id", id}}), QStringLiteral("gerant"));
    bool gerant = false;
    // The tab's own list must hold the new role as well, which shows that it was refreshed after
    // the write.
    for (const Utilisateur& u : onglet->utilisateurs()) gerant |= u.id == id && u.role == RoleUtilisateur::gerant;
    EXPECT_TRUE(gerant);
    FeuilleBas::setDureeMontee(200);
}

} // namespace
