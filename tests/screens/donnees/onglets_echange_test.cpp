/*
 * Clicks through the export and import tabs against a real test database and checks the files
 * written, the rows recorded, and the labels, dialogs and bars shown. The fixture replaces the
 * outside world with hooks: the file chooser answers with `choix`, the folder opener is a lambda,
 * and the importer itself can be wrapped. Work started by a click ends later, so a test checks the
 * busy state straight after the click, then waits for a condition before it reads results. The
 * sales periods are tested apart, since they are computed from a key and a date alone.
 */
#include "core/utils/horloge.h"
#include "core/utils/installation.h"
#include "core/utils/mot_de_passe.h"
#include "core/utils/pool_attente.h"
#include "screens/donnees/onglets/onglet_export.h"
#include "screens/donnees/onglets/onglet_import.h"
#include "screens/ecrans_support.h"
#include "screens/shared/snack_bar.h"
#include "support/attente.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// The two tabs over the test server, logged in as a manager holding the export and import
// codes; the products they import ("ESSAI ONGLET …") are removed before and after.
class OngletsEchangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cleanup comes before the INSERT, so a user left behind by an interrupted run cannot
        // meet the new one under the same login. If an assertion fails here, GoogleTest skips the
        // test body but still calls TearDown().
        db.init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db.connecte());
        nettoyer();
        static const QString motDePasse = QStringLiteral("Echange-Essai 7");
        // The account is written straight into the table, so the password must be hashed here; the
        // login below takes the clear text.
        db.query("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif, permissions) "
                 "VALUES ('ESSAI ECHANGE', 'Awa', 'essai_echange', :mdp, 'gerant', 1, '[1201,1202,1203]')",
                 {{"mdp", MotDePasse::hacher(motDePasse)}});
        ASSERT_TRUE(s.auth.connecter(QStringLiteral("essai_echange"), motDePasse).success);
    }
    void TearDown() override
    {
        // The tabs go first, then the background tasks are given time to end, and only then are
        // the rows deleted. Cleaning earlier could let an import still at work write its products
        // after the DELETE.
        exportation.reset();
        importation.reset();
        attendreFinTaches(10000);
        nettoyer();
        // A test may have fixed the clock, which is set through static calls and so would stay
        // fixed for the tests that follow.
        Horloge::reinitialiser();
    }
    void nettoyer()
    {
        // Stock movements are found through the name of their product, so they must go before the
        // products. Once the `tarifs` rows are deleted, the join matches nothing and the movements
        // would stay.
        db.query("DELETE m FROM mouvements_stock m JOIN tarifs t ON t.id = m.boisson_id WHERE t.nom LIKE 'ESSAI ONGLET %'");
        db.query("DELETE FROM tarifs WHERE nom LIKE 'ESSAI ONGLET %'");
        db.query("DELETE FROM utilisateurs WHERE login = 'essai_echange'");
    }
    // The query must name its single value `n`, as in `SELECT COUNT(*) AS n`.
    qint64 nombre(const QString& sql)
    {
        return db.query(sql).rows.value(0).texte("n").toLongLong();
    }
    // Each call rewrites the same import.csv, so a test must not prepare its next file while an
    // import may still read the previous one. The QFile closes when the function returns, so the
    // bytes are flushed before the caller uses the path.
    QString fichier(const QByteArray& contenu)
    {
        const QString chemin = dossier.filePath(QStringLiteral("import.csv"));
        QFile f(chemin);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(contenu);
        return chemin;
    }
    // The chooser passed to the tab opens no dialog: it hands over the current value of `choix` at
    // once. A test therefore sets `choix` before it clicks a card, and an empty string stands for
    // a cancelled choice. A test that passes an `importeur` puts itself between the card and the
    // service.
    OngletImport& ouvrirImport(OngletImport::Importeur importeur = {})
    {
        importation = std::make_unique<OngletImport>(
            s.services, [this](QWidget*, std::function<void(const QString&)> suite) { suite(choix); }, std::move(importeur));
        importation->resize(900, 900);
        importation->show();
        return *importation;
    }
    // Waits up to 10 seconds with events running. A timeout only records a failure and the pointer
    // may then be null, which is why callers assert it before use.
    QDialog* attendreResultat()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return importation->resultat() && importation->resultat()->isVisible(); }, 10000));
        return importation->resultat();
    }
    // A missing label gives a visible marker instead of a null dereference, so the failed
    // comparison tells which case it was.
    static QString texte(QWidget* parent, const char* nom)
    {
        auto* l = parent->findChild<QLabel*>(QLatin1String(nom));
        return l ? l->text() : QStringLiteral("<absent>");
    }

    // The order of the members matters: `s` is built on `db`, so `db` comes first, and destruction
    // runs in reverse, so the tabs at the end go before the services they use.
    RacineTest racine;
    DatabaseServiceTest db;
    ServicesEcranTest s{db};
    QTemporaryDir dossier;
    QString choix;
    std::unique_ptr<OngletExport> exportation;
    std::unique_ptr<OngletImport> importation;
};

// No fixture is needed, as `plageVentes` is static and receives the current time as an argument.
TEST(OngletExportPlage, PeriodesDuBoutonExporter)
{
    using D = QDateTime;
    const D janvier(QDate(2026, 1, 14), QTime(9, 30));
    const D juin(QDate(2026, 6, 30), QTime(18, 5));
    // "precedent" covers the whole month before: from 14 January 2026 it steps back over the year
    // to 1–31 December 2025, and from 31 March 2024 it gives 1–29 February, a shorter month in a
    // leap year. "mois" and "annee" stop at the current time, not at the end of the period. An
    // unknown key such as "autre" gives no bounds, just like "tout".
    struct Cas {
        const char* periode;
        D maintenant;
        std::optional<D> debut, fin;
    } cas[] = {
        {"mois", juin, D(QDate(2026, 6, 1), QTime(0, 0)), juin},
        {"precedent", janvier, D(QDate(2025, 12, 1), QTime(0, 0)), D(QDate(2025, 12, 31), QTime(23, 59, 59))},
        {"precedent", D(QDate(2024, 3, 31), QTime(12, 0)), D(QDate(2024, 2, 1), QTime(0, 0)), D(QDate(2024, 2, 29), QTime(23, 59, 59))},
        {"annee", juin, D(QDate(2026, 1, 1), QTime(0, 0)), juin},
        {"tout", juin, std::nullopt, std::nullopt},
        {"autre", juin, std::nullopt, std::nullopt},
    };
    for (const Cas& c : cas) {
        const OngletExport::Plage p = OngletExport::plageVentes(QLatin1String(c.periode), c.maintenant);
        EXPECT_EQ(p.first, c.debut) << c.periode;
        EXPECT_EQ(p.second, c.fin) << c.periode;
    }
}

// Two cards run at once, each blocked alone and given back when its own export ends; the
// snack bar names the file alone and opens the exports folder through the tab's opener.
TEST_F(OngletsEchangeTest, DeuxExportsEnMemeTempsPuisDossier)
{
    // The fixed time makes the file names predictable: 14 January 2026 at 9:30 becomes the suffix
    // `2026-01-14_0930`.
    Horloge::fixer(QDateTime(QDate(2026, 1, 14), QTime(9, 30)));
    QList<QUrl> ouverts;
    // Records the address and reports success, so no file manager is started.
    exportation = std::make_unique<OngletExport>(s.services, [&](const QUrl& u) {
        ouverts << u;
        return true;
    });
    exportation->resize(900, 900);
    exportation->show();
    const QString dossierExports = Installation::dossierExports();
    EXPECT_TRUE(texte(exportation.get(), "dossierExports").contains(QDir::toNativeSeparators(dossierExports)));
    EXPECT_EQ(exportation->periode(), QStringLiteral("mois"));

    // The period is switched to "tout" between the two clicks, so the sales export starts with a
    // period other than the initial "mois".
    exportation->bouton("clients")->click();
    exportation->findChild<QPushButton*>("periode_tout")->click();
    exportation->bouton("ventes")->click();
    EXPECT_EQ(exportation->enCours(), (QSet<QString>{"clients", "ventes"}));
    // Goes through every card, so a change that blocks the whole tab during an export would fail
    // here and not only on the two busy cards.
    for (const QString& cle : OngletExport::cles()) {
        const bool occupe = cle == "clients" || cle == "ventes";
        EXPECT_EQ(exportation->bouton(cle)->isEnabled(), !occupe) << cle.toStdString();
        EXPECT_EQ(exportation->bouton(cle)->text(), occupe ? QStringLiteral("Export…") : QStringLiteral("Exporter"));
    }
    capturer(exportation.get(), "donnees_export_deux_en_cours");
    // The chosen period may change while the sales export runs.
    exportation->findChild<QPushButton*>("periode_precedent")->click();
    EXPECT_EQ(exportation->periode(), QStringLiteral("precedent"));

    ATTENDRE(exportation->enCours().isEmpty());
    for (const QString& cle : OngletExport::cles()) EXPECT_TRUE(exportation->bouton(cle)->isEnabled()) << cle.toStdString();
    EXPECT_TRUE(QFile::exists(dossierExports + "/clients_2026-01-14_0930.csv"));
    // The name still says "tout" although "precedent" was chosen while the export ran: the period
    // is the one in force at the click.
    EXPECT_TRUE(QFile::exists(dossierExports + "/ventes_tout_2026-01-14_0930.csv"));
    SnackBar* barre = exportation->findChild<SnackBar*>();
    ASSERT_NE(barre, nullptr);
    EXPECT_TRUE(barre->texte().startsWith(QStringLiteral("Export réussi : "))) << barre->texte().toStdString();
    EXPECT_FALSE(barre->texte().contains(QLatin1Char('/')));
    QTest::qWait(50); // the layout settles
    capturer(exportation.get(), "donnees_export_reussi");
    // The button is looked up by its label among the children of the bar; the assertion below
    // catches a changed label.
    QPushButton* ouvrir = nullptr;
    for (QPushButton* b : barre->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Ouvrir le dossier")) ouvrir = b;
    ASSERT_NE(ouvrir, nullptr);
    ouvrir->click();
    EXPECT_EQ(ouverts, QList<QUrl>{QUrl::fromLocalFile(dossierExports)});
    ATTENDRE(exportation->findChild<SnackBar*>() == nullptr);

    // Without the export right the service writes nothing: the red bar.
    (void)s.auth.deconnecter();
    exportation->bouton("stock")->click();
    ATTENDRE(exportation->enCours().isEmpty() && exportation->findChild<SnackBar*>());
    EXPECT_EQ(exportation->findChild<SnackBar*>()->texte(), QStringLiteral("Erreur lors de l'export"));
}

// Seven rows refused and one written: five error lines shown, then "… et 2 autre(s)"; an
// unreadable file shows its one line under the orange icon; a cancelled choice does nothing.
TEST_F(OngletsEchangeTest, ResultatsDImport)
{
    ouvrirImport();
    // An empty choice must leave no trace: no card in progress and no result dialog.
    choix.clear();
    importation->bouton("produits")->click();
    EXPECT_TRUE(importation->enCours().isEmpty());
    EXPECT_EQ(importation->resultat(), nullptr);

    QByteArray contenu = "Nom;Prix achat;Stock actuel\n;;\nESSAI ONGLET Bon;1 500;2\n";
    for (int i = 1; i <= 7; ++i) contenu += "ESSAI ONGLET Faux " + QByteArray::number(i) + ";douze;1\n";
    choix = fichier(contenu);
    importation->bouton("produits")->click();
    EXPECT_EQ(importation->bouton("produits")->text(), QStringLiteral("Import…"));
    EXPECT_FALSE(importation->bouton("produits")->isEnabled());
    EXPECT_TRUE(importation->bouton("clients")->isEnabled());
    QDialog* d = attendreResultat();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(texte(d, "inseres"), QStringLiteral("1 enregistrement(s) importé(s)"));
    // The row made only of separators counts as ignored, not as an error.
    EXPECT_EQ(texte(d, "ignores"), QStringLiteral("1 ignoré(s) (doublon ou ligne vide)"));
    EXPECT_TRUE(d->findChild<QLabel*>("iconeResultat")->property("reussi").toBool());
    const QStringList erreurs = texte(d, "erreurs").split(QLatin1Char('\n'));
    // Five errors plus the line that counts the others make six.
    ASSERT_EQ(erreurs.size(), 6) << texte(d, "erreurs").toStdString();
    EXPECT_TRUE(erreurs.first().startsWith(QStringLiteral("• Ligne 4 : "))) << erreurs.first().toStdString();
    EXPECT_EQ(erreurs.last(), QStringLiteral("… et 2 autre(s)"));
    EXPECT_EQ(nombre("SELECT COUNT(*) AS n FROM tarifs WHERE nom LIKE 'ESSAI ONGLET %'"), 1);
    capturer(d, "donnees_import_sept_erreurs");
    d->findChild<QPushButton*>("fermer")->click();
    // The old dialog has to be gone before the next import, or attendreResultat() could return it
    // at once with its old texts.
    ATTENDRE(importation->resultat() == nullptr);

    // The byte E9 is "é" in Latin-1 but is not followed here by the continuation bytes UTF-8
    // requires.
    choix = fichier("Nom;T\xe9l\xe9phone\nESSAI ONGLET \xe9\n"); // not UTF-8
    importation->bouton("clients")->click();
    d = attendreResultat();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(texte(d, "inseres"), QStringLiteral("0 enregistrement(s) importé(s)"));
    EXPECT_FALSE(d->findChild<QLabel*>("iconeResultat")->property("reussi").toBool());
    EXPECT_TRUE(texte(d, "erreurs").startsWith(QStringLiteral("• Impossible de lire le fichier : "))) << texte(d, "erreurs").toStdString();
    EXPECT_FALSE(texte(d, "erreurs").contains(QLatin1Char('\n')));
}

// The products import loses the answer of a line's COMMIT (the write went through): the card
// keeps file and token and offers only "Réessayer" or giving up; the retry under the same
// token records each line once, the stock too.
TEST_F(OngletsEchangeTest, IssueInconnuePuisReessai)
{
    // `jetons` is filled through the event loop of the application, so the test thread alone
    // touches the list. `appels` is changed directly inside the importer, which may run in another
    // thread, hence the atomic.
    QStringList jetons;
    std::atomic<int> appels = 0;
    ouvrirImport([&, reel = OngletImport::importeurService(s.importation)](const QString& cle, const SessionAuth& session,
                                                                           const QString& chemin, const QString& jeton) {
        ImportResult r = reel(cle, session, chemin, jeton);
        QMetaObject::invokeMethod(qApp, [&jetons, jeton] { jetons << jeton; });
        if (appels++ == 0) { // as if the last line's answer had been lost after its COMMIT
            r.issueInconnue = true;
            r.inseres -= 1;
            r.erreurs << QStringLiteral("Ligne 4 : l'opération a peut-être été enregistrée.");
        }
        return r;
    });
    choix = fichier("ID;Nom;Stock actuel\n;ESSAI ONGLET Un;1\n;ESSAI ONGLET Deux;2\n;ESSAI ONGLET Trois;3\n");
    importation->bouton("produits")->click();
    ATTENDRE(importation->reprise().has_value());
    EXPECT_TRUE(importation->enCours().isEmpty());
    // An unknown outcome opens no result dialog; the card itself carries the message and the
    // retry.
    EXPECT_EQ(importation->resultat(), nullptr);
    EXPECT_FALSE(importation->bouton("produits")->isVisible());
    auto* reessayer = importation->findChild<QPushButton*>("reessayer");
    ASSERT_TRUE(reessayer && reessayer->isVisible() && reessayer->isEnabled());
    EXPECT_TRUE(texte(importation.get(), "texteReprise").contains(QStringLiteral("Ligne 4 : ")));
    QTest::qWait(50);
    capturer(importation.get(), "donnees_import_issue_inconnue");

    // Giving up asks first; "Retour" keeps the retry.
    importation->abandonner();
    QMessageBox* confirmation = nullptr;
    // The pointer is assigned inside the condition, so each new check looks for the box again
    // until it is there and visible.
    ATTENDRE((confirmation = importation->findChild<QMessageBox*>()) && confirmation->isVisible());
    capturer(confirmation, "donnees_import_abandon_confirmation");
    for (QAbstractButton* b : confirmation->buttons())
        if (b->text() == QStringLiteral("Retour")) b->click();
    QTest::qWait(50);
    ASSERT_TRUE(importation->reprise().has_value());

    // `choix` plays no part here: the card sends again the path and token it kept.
    reessayer->click();
    QDialog* d = attendreResultat();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(importation->reprise().has_value());
    EXPECT_EQ(texte(d, "inseres"), QStringLiteral("0 enregistrement(s) importé(s)"));
    // All three lines were in fact written the first time, so the retry inserts none and reports
    // three as ignored.
    EXPECT_EQ(texte(d, "ignores"), QStringLiteral("3 ignoré(s) (doublon ou ligne vide)"));
    // The token arrives as a queued call, so the list may fill a little after the import has
    // ended.
    ATTENDRE_EGAL(jetons.size(), 2);
    EXPECT_EQ(jetons.first(), jetons.last());
    EXPECT_FALSE(jetons.first().isEmpty());
    EXPECT_EQ(nombre("SELECT COUNT(*) AS n FROM tarifs WHERE nom LIKE 'ESSAI ONGLET %'"), 3);
    // Three movements for three products: a retry that replayed the stock would leave more, even
    // if the products themselves were not doubled.
    EXPECT_EQ(nombre("SELECT COUNT(*) AS n FROM mouvements_stock m JOIN tarifs t ON t.id = m.boisson_id "
                     "WHERE t.nom LIKE 'ESSAI ONGLET %'"),
              3);
    capturer(d, "donnees_import_reessai");
    d->close();

    // A new file gets a new token.
    importation->bouton("produits")->click();
    // `choix` still names the same file with the same content, so the different token comes from
    // the new click on the card and not from a change in the data.
    ATTENDRE_EGAL(jetons.size(), 3);
    EXPECT_NE(jetons.last(), jetons.first());
}

} // namespace
