#include "../../services/caisse_support.h"

#include "core/pdf/polices_pdf.h"
#include "core/utils/mot_de_passe.h"
#include "screens/caisse/arret_detail_dialogue.h"
#include "screens/caisse/arret_dialogue.h"
#include "screens/caisse/arret_en_cours_tab.h"
#include "screens/caisse/arret_historique_tab.h"
#include "screens/caisse/arret_impression.h"
#include "screens/caisse/caisse_arrets_screen.h"
#include "screens/caisse/historique_arrets_pdf.h"
#include "screens/ecrans_support.h"
#include "screens/shared/impression_liste.h"
#include "screens/shared/snack_bar.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

class CaisseArretsEcranBd : public CaisseBd {
protected:
    void SetUp() override
    {
        CaisseBd::SetUp();
        if (HasFatalFailure()) return;
        caisseId = caisse(QStringLiteral("Comptoir"));
        services = std::make_unique<ServicesEcranTest>(*db);
    }
    void TearDown() override
    {
        fermerDialogues();
        ecran.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!verrouillee(), 5000);
        services.reset();
        CaisseBd::TearDown();
    }

    void connecter(const QString& role, bool avecCaisse = true)
    {
        const QString mdp = QStringLiteral("Arret-Essai 9");
        utilisateurId = inserer("INSERT INTO utilisateurs (login, nom, prenom, mot_de_passe, role, actif, caisse_id) "
                                "VALUES ('essai_vente_arret', 'Diallo', 'Awa', :mdp, :role, 1, :caisse)",
                                {{"mdp", MotDePasse::hacher(mdp)},
                                 {"role", role},
                                 {"caisse", avecCaisse ? QVariant(caisseId) : QVariant()}});
        ASSERT_TRUE(services->auth.connecter(QStringLiteral("essai_vente_arret"), mdp).success);
    }

    CaisseArretsScreen& ouvrir(int largeur = 1100)
    {
        ecran = std::make_unique<CaisseArretsScreen>(services->services);
        ecran->resize(largeur, 800);
        ecran->show();
        return *ecran;
    }
    EnCoursTab& enCours() { return *ecran->enCours(); }

    int folioEspeces(double montant)
    {
        const int id = folio({{"caisse_id", caisseId}, {"statut", "ferme"}});
        sql("INSERT INTO paiements (folio_id, montant, montant_paye, mode_reglement) VALUES (:f, :m, :m, 'especes')",
            {{"f", id}, {"m", montant}});
        return id;
    }
    bool verrouillee()
    {
        return nombre("SELECT COUNT(*) FROM caisses WHERE id = :id AND verrouillee_par IS NOT NULL",
                      {{"id", caisseId}}) > 0;
    }
    QPushButton* bouton(const char* nom) { return ecran->findChild<QPushButton*>(QString::fromLatin1(nom)); }
    QString snack()
    {
        const QList<SnackBar*> barres = ecran->window()->findChildren<SnackBar*>();
        return barres.isEmpty() ? QString() : barres.last()->texte();
    }
    template <class D>
    static D* dialogue(const char* nom)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<D*>(w); d && d->isVisible() && d->objectName() == QLatin1String(nom))
                return d;
        return nullptr;
    }
    static void fermerDialogues()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
        QApplication::processEvents();
    }

    int caisseId = 0;
    int utilisateurId = 0;
    std::unique_ptr<ServicesEcranTest> services;
    std::unique_ptr<CaisseArretsScreen> ecran;
};

// The history tab and the lock buttons follow the codes of the user's role.
TEST_F(CaisseArretsEcranBd, OngletsEtBoutonsSelonLeRole)
{
    struct Cas {
        const char* role;
        int onglets;
        bool bloquer;
    };
    for (const Cas& cas : {Cas{"caissier", 1, true}, Cas{"comptable", 2, false}}) {
        SCOPED_TRACE(cas.role);
        sql("DELETE FROM utilisateurs WHERE login = 'essai_vente_arret'");
        connecter(QString::fromLatin1(cas.role));
        ouvrir();
        QTRY_VERIFY(enCours().figures().has_value());
        EXPECT_EQ(ecran->onglets()->count(), cas.onglets);
        EXPECT_EQ(bouton("bloquer") != nullptr, cas.bloquer);
        EXPECT_EQ(ecran->findChild<QLabel*>(QStringLiteral("depuis"))->text(),
                  QStringLiteral("Aucun arrêt précédent — depuis le debut"));
        capturer(ecran.get(), QStringLiteral("arret_en_cours_") + QString::fromLatin1(cas.role));
        ecran.reset();
        services->auth.deconnecter();
    }
}

// Without a till of one's own: the grid of active tills, a tile opens the till, and
// changing till while holding the lock releases it.
TEST_F(CaisseArretsEcranBd, GrilleDesCaissesEtChangementDeCaisse)
{
    connecter(QStringLiteral("caissier"), false);
    folioEspeces(3000);
    ouvrir();
    QTRY_VERIFY(!enCours().chargementGlobal() && enCours().figuresParCaisse().contains(caisseId));
    auto* tuile = ecran->findChild<QPushButton*>(QStringLiteral("tuile_%1").arg(caisseId));
    ASSERT_NE(tuile, nullptr);
    capturer(ecran.get(), QStringLiteral("arret_grille"));
    tuile->click();
    QTRY_VERIFY(enCours().figures().has_value());
    EXPECT_EQ(enCours().figures()->nbTransactions, 1);
    EXPECT_EQ(enCours().nomCaisseAffichee(), QStringLiteral("ESSAI VENTE Comptoir"));
    bouton("bloquer")->click();
    QTRY_VERIFY(enCours().verrouilleeParMoi() == caisseId && !enCours().blocage());
    EXPECT_TRUE(verrouillee());
    EXPECT_NE(bouton("annulerBlocage"), nullptr);

    ecran->findChild<QPushButton*>(QStringLiteral("vueGlobaleRetour"))->click();
    EXPECT_FALSE(enCours().verrouilleeParMoi().has_value());
    QTRY_VERIFY(!verrouillee());

    // Closing the screen while locked still sends the release.
    tuile = nullptr;
    QTRY_VERIFY(ecran->findChild<QPushButton*>(QStringLiteral("tuile_%1").arg(caisseId)) != nullptr);
    ecran->findChild<QPushButton*>(QStringLiteral("tuile_%1").arg(caisseId))->click();
    QTRY_VERIFY(bouton("bloquer") != nullptr && bouton("bloquer")->isEnabled());
    bouton("bloquer")->click();
    QTRY_VERIFY(verrouillee());
    QTRY_VERIFY(enCours().verrouilleeParMoi().has_value());
    ecran.reset();
    QTRY_VERIFY(!verrouillee());
}

// A lock held by someone else is refused with its holder's name; the buttons stay.
TEST_F(CaisseArretsEcranBd, VerrouDUnAutreRefuse)
{
    connecter(QStringLiteral("caissier"));
    const int autre = utilisateur(QStringLiteral("binta"), QStringLiteral("Binta"));
    sql("UPDATE caisses SET verrouillee_par = :u, verrouillee_depuis = NOW() WHERE id = :id",
        {{"u", autre}, {"id", caisseId}});
    ouvrir();
    QTRY_VERIFY(bouton("bloquer") != nullptr);
    bouton("bloquer")->click();
    QTRY_VERIFY(snack().contains(QStringLiteral("en cours de clôture par")));
    EXPECT_FALSE(enCours().verrouilleeParMoi().has_value());
    EXPECT_NE(bouton("bloquer"), nullptr);
    sql("UPDATE caisses SET verrouillee_par = NULL, verrouillee_depuis = NULL WHERE id = :id", {{"id", caisseId}});
}

// Lock, count with live gaps, record: the backup hook is told, the printing choice comes,
// and the till is released.
TEST_F(CaisseArretsEcranBd, BloquerCompterEnregistrerImprimer)
{
    connecter(QStringLiteral("caissier"));
    folioEspeces(5000);
    ouvrir();
    QTRY_VERIFY(enCours().figures().has_value());
    EXPECT_EQ(bouton("bloquer")->text(), QStringLiteral("Bloquer ESSAI VENTE Comptoir"));
    folioEspeces(2000); // sold between the first read and the lock
    bouton("bloquer")->click();
    QTRY_VERIFY(bouton("faireArret") != nullptr && bouton("faireArret")->isEnabled());
    EXPECT_DOUBLE_EQ(enCours().figures()->netEspeces(), 7000);
    capturer(ecran.get(), QStringLiteral("arret_bloquee"));

    bouton("faireArret")->click();
    DialogueArret* d = nullptr;
    QTRY_VERIFY((d = dialogue<DialogueArret>("dialogueArret")) != nullptr);
    auto* especes = d->findChild<QLineEdit*>(QStringLiteral("especes"));
    EXPECT_FALSE(d->ecartEspeces().has_value());
    QTest::keyClicks(especes, QStringLiteral("6500"));
    ASSERT_TRUE(d->ecartEspeces().has_value());
    EXPECT_DOUBLE_EQ(*d->ecartEspeces(), -500);
    EXPECT_TRUE(d->findChild<QLabel*>(QStringLiteral("ecart_especes"))->text().startsWith(QStringLiteral("-500")));
    QTest::keyClicks(d->findChild<QLineEdit*>(QStringLiteral("mobile")), QStringLiteral("0"));
    EXPECT_TRUE(d->findChild<QLabel*>(QStringLiteral("ecart_mobile"))->text().startsWith(QStringLiteral("+0")));
    capturer(d, QStringLiteral("arret_dialogue"));

    d->findChild<QPushButton*>(QStringLiteral("enregistrer"))->click();
    QDialog* choix = nullptr;
    QTRY_VERIFY((choix = dialogue<QDialog>("impressionArret")) != nullptr);
    EXPECT_EQ(services->drive.arretsNotifies(), 1);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM caisses_arrets WHERE caisse_id = :c AND cnt_especes = 6500",
                     {{"c", caisseId}}),
              1);
    EXPECT_EQ(*valeur("SELECT caisse_texte FROM caisses_arrets WHERE caisse_id = :c", {{"c", caisseId}}),
              QStringLiteral("ESSAI VENTE Comptoir"));
    QTRY_VERIFY(!verrouillee());
    EXPECT_FALSE(enCours().verrouilleeParMoi().has_value());
    capturer(choix, QStringLiteral("arret_choix_impression"));
    choix->findChild<QPushButton*>()->click(); // "Fermer"
    QTRY_COMPARE(enCours().figures()->nbTransactions, 0);
}

// Cancelling the dialog releases the lock; a till with nothing to close cannot be closed.
TEST_F(CaisseArretsEcranBd, AnnulerLeDialogueLibereLaCaisse)
{
    connecter(QStringLiteral("caissier"));
    ouvrir();
    QTRY_VERIFY(bouton("bloquer") != nullptr);
    bouton("bloquer")->click();
    QTRY_VERIFY(bouton("faireArret") != nullptr);
    EXPECT_FALSE(bouton("faireArret")->isEnabled()); // no transaction
    folioEspeces(1000);
    ecran->findChild<QToolButton*>(QStringLiteral("actualiser"))->click();
    QTRY_VERIFY(bouton("faireArret") != nullptr && bouton("faireArret")->isEnabled());
    bouton("faireArret")->click();
    DialogueArret* d = nullptr;
    QTRY_VERIFY((d = dialogue<DialogueArret>("dialogueArret")) != nullptr);
    d->findChild<QPushButton*>(QStringLiteral("annuler"))->click();
    QTRY_VERIFY(!verrouillee());
    EXPECT_NE(bouton("bloquer"), nullptr);
}

// History: rows, footer, detail, and the correction kept to super_admin.
TEST_F(CaisseArretsEcranBd, HistoriqueDetailEtCorrection)
{
    connecter(QStringLiteral("super_admin"));
    for (int i = 0; i < 2; ++i)
        sql("INSERT INTO caisses_arrets (periode_debut, periode_fin, caisse_id, created_at, sys_especes, cnt_especes, "
            "agent_texte, caisse_texte) VALUES (NOW(), NOW(), :c, NOW(), 10000, 9000, 'Awa Diallo', 'Comptoir')",
            {{"c", caisseId}});
    ouvrir(1200);
    ASSERT_EQ(ecran->onglets()->count(), 2);
    ecran->onglets()->setCurrentIndex(1);
    auto* historique = static_cast<HistoriqueTab*>(ecran->historique());
    QTRY_VERIFY(!historique->chargement() && historique->arrets().size() >= 2);
    EXPECT_FALSE(historique->compact());
    capturer(ecran.get(), QStringLiteral("arret_historique_large"));
    ecran->resize(800, 800);
    QTRY_VERIFY(historique->compact());
    capturer(ecran.get(), QStringLiteral("arret_historique_compact"));

    const ArretHistorique arret = historique->arrets().first();
    historique->ouvrirDetail(arret);
    QDialog* detail = nullptr;
    QTRY_VERIFY((detail = dialogue<QDialog>("detailArret")) != nullptr);
    capturer(detail, QStringLiteral("arret_detail"));
    detail->findChild<QPushButton*>(QStringLiteral("modifier"))->click();
    DialogueModifierArret* modif = nullptr;
    QTRY_VERIFY((modif = dialogue<DialogueModifierArret>("modifierArret")) != nullptr);
    auto* especes = modif->findChild<QLineEdit*>(QStringLiteral("especes"));
    EXPECT_EQ(especes->text(), QStringLiteral("9000"));
    especes->setText(QStringLiteral("douze"));
    modif->enregistrer();
    EXPECT_TRUE(modif->isVisible());
    EXPECT_TRUE(modif->findChild<QLabel*>(QStringLiteral("erreur_especes"))->isVisibleTo(modif));
    especes->setText(QStringLiteral("10 000,50"));
    capturer(modif, QStringLiteral("arret_correction"));
    modif->enregistrer();
    QTRY_COMPARE(nombre("SELECT cnt_especes FROM caisses_arrets WHERE id = :id", {{"id", arret.id}}), 10000.5);
    EXPECT_DOUBLE_EQ(nombre("SELECT ecart_especes FROM caisses_arrets WHERE id = :id", {{"id", arret.id}}), 0.5);
    QTRY_VERIFY(snack() == QStringLiteral("Arrêt de caisse modifié"));

    // The reprint offers the same printouts of the stored closing.
    historique->ouvrirDetail(arret);
    QTRY_VERIFY((detail = dialogue<QDialog>("detailArret")) != nullptr);
    detail->findChild<QPushButton*>(QStringLiteral("reimprimer"))->click();
    QDialog* choix = nullptr;
    QTRY_VERIFY((choix = dialogue<QDialog>("impressionArret")) != nullptr);
    EXPECT_EQ(choix->findChild<QPushButton*>()->text(), QStringLiteral("Annuler"));
}

// A role other than super_admin gets no correction in the detail.
TEST_F(CaisseArretsEcranBd, DetailSansCorrectionHorsSuperAdmin)
{
    connecter(QStringLiteral("comptable"));
    sql("INSERT INTO caisses_arrets (periode_debut, periode_fin, caisse_id, created_at) VALUES (NOW(), NOW(), :c, NOW())",
        {{"c", caisseId}});
    ouvrir(1200);
    ecran->onglets()->setCurrentIndex(1);
    auto* historique = static_cast<HistoriqueTab*>(ecran->historique());
    QTRY_VERIFY(!historique->chargement() && !historique->arrets().isEmpty());
    historique->ouvrirDetail(historique->arrets().first());
    QDialog* detail = nullptr;
    QTRY_VERIFY((detail = dialogue<QDialog>("detailArret")) != nullptr);
    EXPECT_EQ(detail->findChild<QPushButton*>(QStringLiteral("modifier")), nullptr);
}

TEST(MontantCorrige, Lecture)
{
    struct Cas {
        const char* texte;
        std::optional<double> attendu;
    };
    for (const Cas& cas : {Cas{"12 500", 12500.0}, Cas{"12500,50", 12500.5}, Cas{"", 0.0}, Cas{"  ", 0.0},
                           Cas{"12a", std::nullopt}, Cas{"-5", std::nullopt}}) {
        SCOPED_TRACE(cas.texte);
        EXPECT_EQ(DialogueModifierArret::lire(QString::fromUtf8(cas.texte)), cas.attendu);
    }
    EXPECT_EQ(DialogueModifierArret::texteInitial(12500), QStringLiteral("12500"));
    EXPECT_EQ(DialogueModifierArret::texteInitial(12500.5), QStringLiteral("12500.5"));
    EXPECT_EQ(DialogueArret::texteEcart(0).left(2), QStringLiteral("+0"));
}

QString pdfEnTexte(const QByteArray& pdf, QString* taille = nullptr)
{
    QTemporaryDir dossier;
    const QString chemin = dossier.filePath(QStringLiteral("doc.pdf"));
    QFile f(chemin);
    f.open(QIODevice::WriteOnly);
    f.write(pdf);
    f.close();
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), chemin, QStringLiteral("-")});
    p.waitForFinished();
    if (taille) {
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {chemin});
        info.waitForFinished();
        *taille = QString::fromUtf8(info.readAllStandardOutput());
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The printed closing leaves the mobile and card credit notes out of "TOTAL SORTIE"; the
// printed list ends on its totals and says when it holds only the newest closings.
TEST(DocumentsArret, PageEtListe)
{
    ArretHistorique a;
    a.id = 7;
    a.created_at = QDateTime(QDate(2026, 3, 15), QTime(18, 30));
    a.periode_debut = a.created_at.addDays(-1);
    a.periode_fin = a.created_at;
    a.sys_especes = 20000;
    a.avoirs_payes_especes = 1000;
    a.depenses_caisse = 500;
    a.retours_produits_especes = 250;
    a.sys_mobile = 8000;
    a.avoirs_payes_mobile = 3000;
    a.sys_carte = 4000;
    a.avoirs_payes_carte = 2000;
    a.cntEspeces = 18250;
    a.agent_nom = QStringLiteral("Awa Diallo");
    a.caisse_nom = QStringLiteral("Comptoir");
    ConfigCave config;
    config.nom = QStringLiteral("Cave Essai");
    const ArretAImprimer imprime = arretStocke(a);
    QString taille;
    const QString page = pdfEnTexte(
        imprime.page(config, loadPdfFont(QStringLiteral("arial"), false), loadPdfFont(QStringLiteral("arial"), true), false),
        &taille);
    EXPECT_TRUE(taille.contains(QStringLiteral("419.5")) || taille.contains(QStringLiteral("420"))) << taille.toStdString();
    const QRegularExpression sortie(QStringLiteral("TOTAL SORTIE\\s+-?\\s*1[\\s\\x{00A0}\\x{202F}]?750"));
    EXPECT_TRUE(page.contains(sortie)) << page.toStdString();

    const MiseEnPage::Polices polices{loadPdfFont(QStringLiteral("arial"), false),
                                      loadPdfFont(QStringLiteral("arial"), true)};
    const QString liste = pdfEnTexte(construireHistoriqueArretsPdf(
        config, polices, formatListe(true, false, 20), true, QDate(2026, 3, 1), QDate(2026, 3, 15), {a, a}, true));
    EXPECT_TRUE(liste.contains(QStringLiteral("HISTORIQUE ARRÊTS DE CAISSE")));
    EXPECT_TRUE(liste.contains(QStringLiteral("TOTAUX")));
    EXPECT_TRUE(liste.contains(QStringLiteral("2 derniers arrêts")));
    EXPECT_TRUE(liste.contains(QStringLiteral("Comptoir")));
}

} // namespace
