#include "core/tablette/chiffrement_tablette.h"
#include "core/utils/mot_de_passe.h"
#include "core/utils/pool_attente.h"
#include "screens/couleurs_sombres.h"
#include "screens/ecrans_support.h"
#include "screens/shared/app_theme.h"
#include "screens/shared/decision_demande_acces.h"
#include "screens/shared/demandes_acces_veilleur.h"
#include "screens/shared/snack_bar.h"
#include "services/reseau_tablette/demande_acces_service.h"
#include "support/attente.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

// A data layer whose connection a test can drop.
class BaseEssai : public DatabaseServiceTest {
public:
    void fermer() { _fermer(); }
};

// The watcher and the decision dialog over the test server, for a user logged in with the
// codes asked. Requests are rows written straight into `demandes_acces`, with a real key.
class DemandesAccesEcranTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { paire = new PaireRsa(ChiffrementTablette::genererPaire().result()); }
    static void TearDownTestSuite()
    {
        delete paire;
        paire = nullptr;
    }

    void SetUp() override
    {
        root = ServeurTest::actuel().connexionRoot();
        db.init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db.connecte());
        nettoyer();
    }
    void TearDown() override
    {
        fenetre.reset();
        attendreFinTaches(10000);
        if (tableCachee) root->execute(QStringLiteral("RENAME TABLE demandes_acces_cachee TO demandes_acces"));
        nettoyer();
    }
    void nettoyer()
    {
        root->execute(QStringLiteral("DELETE FROM demandes_acces"));
        root->execute(QStringLiteral("DELETE FROM utilisateurs WHERE login LIKE 'essai\\_veilleur\\_%'"));
    }

    void connecter(const QList<int>& permissions, const QString& prenom = QStringLiteral("Awa"),
                   const QString& nom = QStringLiteral("ESSAI VEILLEUR"))
    {
        static const QString motDePasse = QStringLiteral("Veilleur-Essai 7");
        QStringList codes;
        for (int c : permissions) codes << QString::number(c);
        const QString login = QStringLiteral("essai_veilleur_%1").arg(codes.join('_'));
        db.query(QStringLiteral("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif, permissions) "
                                "VALUES (:nom, :prenom, :login, :mdp, 'gerant', 1, :permissions)"),
                 {{"nom", nom}, {"prenom", prenom}, {"login", login}, {"mdp", MotDePasse::hacher(motDePasse)},
                  {"permissions", QLatin1Char('[') + codes.join(',') + QLatin1Char(']')}});
        ASSERT_TRUE(s.auth.connecter(login, motDePasse).success);
    }

    // A pending request made `minutes` ago.
    qint64 demander(const QString& nomPoste, int minutes = 0, const QString& plateforme = QStringLiteral("windows"))
    {
        const QString posteId = QString::number(++postes).rightJustified(32, QLatin1Char('0'));
        return qint64(root->execute(QStringLiteral("INSERT INTO demandes_acces (poste_id, nom_poste, plateforme, cle_publique, "
                                                   "ip_source, created_at) VALUES (:poste, :nom, :plateforme, :cle, "
                                                   "'192.168.1.20', NOW() - INTERVAL :minutes MINUTE)"),
                                    {{"poste", posteId}, {"nom", nomPoste}, {"plateforme", plateforme},
                                     {"cle", paire->clePublique()}, {"minutes", minutes}})
                          .lastInsertID);
    }

    // The watcher on screen, checking every `intervalleMs`.
    DemandesAccesVeilleur& montrerVeilleur(int intervalleMs = 40)
    {
        fenetre = std::make_unique<QWidget>();
        fenetre->resize(800, 600);
        auto* d = new QVBoxLayout(fenetre.get());
        d->setContentsMargins(0, 0, 0, 0);
        veilleur = new DemandesAccesVeilleur(s.services, fenetre.get());
        veilleur->setIntervalle(intervalleMs);
        veilleur->setContenu(new QLabel(QStringLiteral("Pages")));
        d->addWidget(veilleur);
        fenetre->show();
        return *veilleur;
    }
    QWidget& fenetreSeule()
    {
        fenetre = std::make_unique<QWidget>();
        fenetre->resize(800, 600);
        fenetre->show();
        return *fenetre;
    }

    // The decision dialog shown over the window, if any.
    QDialog* dialogue() const
    {
        if (!fenetre) return nullptr;
        for (QDialog* d : fenetre->findChildren<QDialog*>(QStringLiteral("dialogDecisionDemandeAcces")))
            if (d->isVisible()) return d;
        return nullptr;
    }
    static QString texte(QDialog* d, const char* nom) { return d->findChild<QLabel*>(QLatin1String(nom))->text(); }
    static bool toutVisible(QDialog* d)
    {
        const auto* zone = d->findChild<QScrollArea*>();
        return zone->verticalScrollBar()->maximum() == 0 && !zone->verticalScrollBar()->isVisible()
               && zone->widget()->height() >= zone->widget()->heightForWidth(zone->widget()->width());
    }
    static QPushButton* bouton(QDialog* d, const char* nom) { return d->findChild<QPushButton*>(QLatin1String(nom)); }

    DemandeAcces enAttente(qint64 id)
    {
        for (const DemandeAcces& d : DemandeAccesService(&db).demandesEnAttente(20))
            if (d.id == id) return d;
        ADD_FAILURE() << "demande " << id << " introuvable";
        return {};
    }
    LigneSql ligne(qint64 id)
    {
        return root->execute(QStringLiteral("SELECT statut, mdp_chiffre, decide_par, decide_at FROM demandes_acces WHERE id = %1")
                                 .arg(id))
            .rows.value(0);
    }

    static inline PaireRsa* paire = nullptr;
    int postes = 0;
    bool tableCachee = false;
    RacineTest racine;
    std::unique_ptr<ConnexionMariaDb> root;
    BaseEssai db;
    ServicesEcranTest s{db};
    std::unique_ptr<QWidget> fenetre;
    DemandesAccesVeilleur* veilleur = nullptr;
};

// Seven pending requests: the five newest are opened one at a time, oldest first, each once,
// whatever the user did with it; no check runs while one of them is open. A newer request
// is opened in its turn, and the dialog goes with the watcher.
TEST_F(DemandesAccesEcranTest, VeilleurOuvreLesCinqPlusRecentesUneFois)
{
    for (int i = 1; i <= 7; ++i) demander(QStringLiteral("Poste %1").arg(i), i); // "Poste 1" is the newest
    connecter({907});
    DemandesAccesVeilleur& v = montrerVeilleur();
    EXPECT_TRUE(v.surveille());

    QStringList ouverts;
    for (int n = 0; n < 5; ++n) {
        ATTENDRE(dialogue());
        QDialog* d = dialogue();
        ouverts << texte(d, "question");
        EXPECT_EQ(bouton(d, "boutonFermer")->text(), QStringLiteral("Plus tard"));
        if (n == 0) {
            ATTENDRE(toutVisible(d));
            capturer(d, QStringLiteral("decision_demande_acces_veilleur"));
            // Readable in the dark theme too (it opens over any page, in either theme).
            AppTheme::appliquer(true);
            QCoreApplication::processEvents();
            EXPECT_EQ(couleurs_sombres::textesPeuContrastes(d), QStringList());
            capturer(d, QStringLiteral("decision_demande_acces_veilleur_sombre"));
            AppTheme::appliquer(false);
            QCoreApplication::processEvents();
            const int verifications = v.verificationsLancees();
            QTest::qWait(200); // five intervals with the dialog open
            EXPECT_EQ(v.verificationsLancees(), verifications);
        }
        bouton(d, "boutonFermer")->click();
        ATTENDRE(!dialogue());
    }
    QStringList attendus;
    for (int i = 5; i >= 1; --i)
        attendus << QStringLiteral("« Poste %1 » demande à se connecter à la base de données.").arg(i);
    EXPECT_EQ(ouverts, attendus);

    // Later checks find only requests already shown.
    const int verifications = v.verificationsLancees();
    ATTENDRE(v.verificationsLancees() >= verifications + 3);
    EXPECT_EQ(dialogue(), nullptr);
    EXPECT_EQ(v.demandesMontrees().size(), 5);

    demander(QStringLiteral("Poste 0"));
    ATTENDRE(dialogue());
    EXPECT_EQ(texte(dialogue(), "question"), QStringLiteral("« Poste 0 » demande à se connecter à la base de données."));
    QPointer<QDialog> ouvert = dialogue();
    delete veilleur;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ouvert.isNull());

    // Hidden, the watcher stops its timer.
    DemandesAccesVeilleur& autre = montrerVeilleur();
    EXPECT_TRUE(autre.surveille());
    fenetre->hide();
    EXPECT_FALSE(autre.surveille());
}

// Nobody logged in, a user without the right to decide, a data layer without connection:
// no query is made and no dialog opens.
TEST_F(DemandesAccesEcranTest, VeilleurMuetSansDroitNiSessionNiConnexion)
{
    demander(QStringLiteral("Poste muet"));
    const std::vector<std::pair<const char*, std::function<void()>>> cas{
        {"déconnecté", [] {}},
        {"sans 907", [this] { connecter({101, 901}); }},
        {"base fermée", [this] {
             connecter({907});
             db.fermer();
         }},
    };
    for (const auto& [nom, preparer] : cas) {
        preparer();
        DemandesAccesVeilleur& v = montrerVeilleur(20);
        QTest::qWait(200);
        EXPECT_EQ(v.verificationsLancees(), 0) << nom;
        EXPECT_EQ(dialogue(), nullptr) << nom;
        EXPECT_TRUE(v.surveille()) << nom;
        s.auth.deconnecter();
    }
}

// A server whose database has no table of requests silences the watcher at the first check.
TEST_F(DemandesAccesEcranTest, VeilleurSeTaitSansTableDesDemandes)
{
    root->execute(QStringLiteral("RENAME TABLE demandes_acces TO demandes_acces_cachee"));
    tableCachee = true;
    connecter({907});
    DemandesAccesVeilleur& v = montrerVeilleur(20);
    ATTENDRE(v.silencieux());
    EXPECT_FALSE(v.surveille());
    QTest::qWait(150);
    EXPECT_EQ(v.verificationsLancees(), 1);
    // Shown again, it stays silent.
    fenetre->hide();
    fenetre->show();
    EXPECT_FALSE(v.surveille());
}

// Acceptance records the decision and the password encrypted for the requester's key, which
// its private key opens; the dialog closes with true and tells it beneath.
TEST_F(DemandesAccesEcranTest, AccepterEnregistreLeMotDePassePourLaCle)
{
    const qint64 id = demander(QStringLiteral("Caisse 2"), 3);
    s.coffre.setUserPwd(ServeurTest::actuel().motDePasseUtilisateur);
    connecter({907});
    QWidget& f = fenetreSeule();
    std::optional<bool> fini;
    afficherDecisionDemandeAcces(&f, s.services, enAttente(id), false, [&fini](bool r) { fini = r; });
    ATTENDRE(dialogue());
    QDialog* d = dialogue();
    EXPECT_EQ(bouton(d, "boutonFermer")->text(), QStringLiteral("Fermer"));
    EXPECT_EQ(texte(d, "codeVerification"), ChiffrementTablette::codeVerification(paire->clePublique()));
    capturer(d, QStringLiteral("decision_demande_acces_onglet"));

    bouton(d, "boutonAccepter")->click();
    EXPECT_FALSE(bouton(d, "boutonFermer")->isEnabled());
    EXPECT_FALSE(bouton(d, "boutonRefuser")->isEnabled());
    ATTENDRE(fini.has_value());
    EXPECT_TRUE(*fini);
    EXPECT_EQ(dialogue(), nullptr);
    const LigneSql l = ligne(id);
    EXPECT_EQ(l.texte(QStringLiteral("statut")), QStringLiteral("acceptee"));
    EXPECT_EQ(l.texte(QStringLiteral("decide_par")), QStringLiteral("Awa ESSAI VEILLEUR"));
    EXPECT_TRUE(l.valeur(QStringLiteral("decide_at")).has_value());
    EXPECT_EQ(QString::fromUtf8(ChiffrementTablette::dechiffrerRsa(paire->clePrivee(), l.texte(QStringLiteral("mdp_chiffre")))),
              ServeurTest::actuel().motDePasseUtilisateur);
    ASSERT_NE(f.findChild<SnackBar*>(), nullptr);
    EXPECT_EQ(f.findChild<SnackBar*>()->texte(), QStringLiteral("« Caisse 2 » est maintenant autorisé."));
}

// Refusal by a user without a name: the decider is named by his number; nothing encrypted.
TEST_F(DemandesAccesEcranTest, RefuserAuNomDuNumeroDUtilisateur)
{
    const qint64 id = demander(QStringLiteral("Caisse 3"));
    connecter({907}, QString(), QString());
    QWidget& f = fenetreSeule();
    std::optional<bool> fini;
    afficherDecisionDemandeAcces(&f, s.services, enAttente(id), true, [&fini](bool r) { fini = r; });
    ATTENDRE(dialogue());
    bouton(dialogue(), "boutonRefuser")->click();
    ATTENDRE(fini.has_value());
    EXPECT_TRUE(*fini);
    const LigneSql l = ligne(id);
    EXPECT_EQ(l.texte(QStringLiteral("statut")), QStringLiteral("refusee"));
    EXPECT_EQ(l.texte(QStringLiteral("decide_par")), QStringLiteral("Utilisateur N° %1").arg(*s.auth.userId()));
    EXPECT_FALSE(l.valeur(QStringLiteral("mdp_chiffre")).has_value());
    ASSERT_NE(f.findChild<SnackBar*>(), nullptr);
    EXPECT_EQ(f.findChild<SnackBar*>()->texte(), QStringLiteral("Demande de « Caisse 3 » refusée."));
}

// A request decided meanwhile on another station: each decision fails with its message in
// red, the dialog stays with its buttons usable, and closing it answers false.
TEST_F(DemandesAccesEcranTest, DemandeDejaTraiteeAilleurs)
{
    const qint64 id = demander(QStringLiteral("Caisse 4"));
    s.coffre.setUserPwd(ServeurTest::actuel().motDePasseUtilisateur);
    connecter({907});
    QWidget& f = fenetreSeule();
    std::optional<bool> fini;
    afficherDecisionDemandeAcces(&f, s.services, enAttente(id), false, [&fini](bool r) { fini = r; });
    ATTENDRE(dialogue());
    QDialog* d = dialogue();
    root->execute(QStringLiteral("UPDATE demandes_acces SET statut = 'refusee', decide_par = 'Autre poste' WHERE id = :id"),
                  {{"id", id}});
    auto* erreur = d->findChild<QLabel*>(QStringLiteral("erreurDecision"));
    for (const auto& [nomBouton, message] :
         {std::pair{"boutonAccepter", QStringLiteral("Cette demande a expiré ou a déjà été traitée.")},
          std::pair{"boutonRefuser", QStringLiteral("Cette demande a déjà été traitée.")}}) {
        bouton(d, nomBouton)->click();
        ATTENDRE(erreur->isVisible() && bouton(d, "boutonFermer")->isEnabled());
        EXPECT_EQ(erreur->text(), message);
        EXPECT_EQ(erreur->textFormat(), Qt::PlainText);
        EXPECT_EQ(dialogue(), d);
        EXPECT_TRUE(bouton(d, "boutonAccepter")->isEnabled());
        EXPECT_TRUE(bouton(d, "boutonRefuser")->isEnabled());
        // The box grows for the message: nothing to scroll in a window tall enough.
        ATTENDRE(toutVisible(d));
        if (std::string(nomBouton) == "boutonRefuser") capturer(d, QStringLiteral("decision_demande_acces_erreur"));
    }
    EXPECT_EQ(ligne(id).texte(QStringLiteral("decide_par")), QStringLiteral("Autre poste"));
    EXPECT_FALSE(fini.has_value());
    bouton(d, "boutonFermer")->click();
    ATTENDRE(fini.has_value());
    EXPECT_FALSE(*fini);
}

// The second line: the platform's label, then the source address and the time when known;
// the station's name shown as it stands.
TEST_F(DemandesAccesEcranTest, LigneDOrigineEtLibellesDePlateforme)
{
    QWidget& f = fenetreSeule();
    struct Cas {
        QString plateforme;
        QString ip;
        std::optional<QDateTime> creee;
        QString attendu;
    };
    const QList<Cas> cas{
        {QStringLiteral("windows"), QStringLiteral("192.168.1.20"), QDateTime(QDate(2026, 12, 16), QTime(14, 5, 30)),
         QStringLiteral("PC Windows · 192.168.1.20 · demandé à 14:05")},
        {QStringLiteral("android"), QString(), QDateTime(QDate(2026, 12, 16), QTime(9, 0)),
         QStringLiteral("Téléphone Android · demandé à 09:00")},
        {QString(), QString(), std::nullopt, QStringLiteral("Appareil")},
        {QStringLiteral("linux"), QStringLiteral("10.0.0.4"), std::nullopt, QStringLiteral("linux · 10.0.0.4")},
    };
    for (const Cas& c : cas) {
        DemandeAcces demande;
        demande.id = 1;
        demande.nomPoste = QStringLiteral("<b>Bureau</b>");
        demande.plateforme = c.plateforme;
        demande.ipSource = c.ip;
        demande.createdAt = c.creee;
        demande.clePublique = paire->clePublique();
        afficherDecisionDemandeAcces(&f, s.services, demande, false);
        ATTENDRE(dialogue());
        QDialog* d = dialogue();
        EXPECT_EQ(texte(d, "origine"), c.attendu);
        EXPECT_EQ(d->findChild<QLabel*>(QStringLiteral("question"))->textFormat(), Qt::PlainText);
        d->reject();
        ATTENDRE(!dialogue());
    }
    EXPECT_EQ(iconePlateforme(QStringLiteral("android")), Glyphe::telephone);
    EXPECT_EQ(iconePlateforme(QStringLiteral("windows")), Glyphe::ordinateur);
}

} // namespace
