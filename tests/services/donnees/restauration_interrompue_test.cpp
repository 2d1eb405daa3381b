// A restore whose process dies at any step: the shop's data are then exactly the old ones or
// exactly the new ones, and the next start finishes or undoes what was under way, lifts
// read-only once they are whole and leaves the notice for the next administrator's login.
#include "core/utils/formatters.h"
#include "services/donnees/restauration_support.h"
#include "services/donnees/sauvegarde_service_interne.h"
#include "support/attente.h"
#include "support/processus_enfant.h"
#include "support/proxy_tcp.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <thread>

#include <unistd.h>

namespace {

using namespace restauration_test;

// The process that restores, run again from this program: the file TARMELON_ENFANT_FICHIER
// into TARMELON_ENFANT_BASE, telling each step on its output and stopping for good at
// TARMELON_ENFANT_ETAPE, where the test kills it.
int restaurerPuisAttendre()
{
    const ServeurTest& serveur = ServeurTest::actuel();
    StockageMemoire stockage;
    SecoursMemoire secours;
    CredentialsService coffre(stockage, secours);
    stockage.entrees[CredentialsService::cleRootPwd] = serveur.motDePasseRoot;
    SauvegardeService service(coffre, SauvegardeService::Cible{qEnvironmentVariable("TARMELON_ENFANT_BASE"), serveur.port, 3});
    const QString arret = qEnvironmentVariable("TARMELON_ENFANT_ETAPE");
    service.observerEtapes([&arret](const QString& etape) {
        std::printf("ETAPE %s\n", qPrintable(etape));
        std::fflush(stdout);
        if (etape != arret) return;
        std::printf("ARRET\n");
        std::fflush(stdout);
        for (;;) ::pause();
    });
    const bool reussi = qEnvironmentVariableIsSet("TARMELON_ENFANT_RETOUR")
                            ? service.revenirAuxDonneesAvant(sessionRestauration(true))
                            : service.restaurer(sessionRestauration(true), qEnvironmentVariable("TARMELON_ENFANT_FICHIER"));
    std::printf("FIN %d %s\n", int(reussi), qPrintable(service.derniereErreur().value_or(QString())));
    return 0;
}

const EnregistrementEnfant enfant("restauration", &restaurerPuisAttendre);

class RestaurationInterrompueBd : public RestaurationBd {};

// Every state a kill can leave, on the way in and on the way back: the data are the old ones
// or the new ones, read-only where the swap had begun, and the next start (or the next restore,
// which runs the same recovery first) ends it with the triggers and event in place and a true
// notice.
TEST_F(RestaurationInterrompueBd, ArretBrutalAChaqueEtapeRepris)
{
    const QString inchangees = QStringLiteral("Une restauration a été interrompue : les données n'ont pas changé.");
    const QString terminee = QStringLiteral("Une restauration a été interrompue, puis terminée par le programme : les données "
                                            "sont celles de la sauvegarde du 15/12/2026 09:00.");
    const QString reussie =
        QStringLiteral("La restauration a réussi : les données sont celles de la sauvegarde du 15/12/2026 09:00.");
    const QString apresInterrompue = QStringLiteral("Une restauration avait été interrompue ; la restauration lancée "
                                                    "ensuite a réussi : les données sont celles de la sauvegarde du "
                                                    "15/12/2026 09:00.");
    const QString retourInchange =
        QStringLiteral("Un retour aux données d'avant une restauration a été interrompu : les données n'ont pas changé.");
    const QString retourTermine = QStringLiteral("Un retour aux données d'avant une restauration a été interrompu, puis "
                                                 "terminé par le programme : les données en place sont celles d'avant la "
                                                 "restauration du %1.");
    const struct {
        const char* nom;
        QString etape; // empty: killed in the load's pause
        bool nouvelles;
        bool lectureSeule = false; // left read-only by the kill
        bool retour = false;       // the way back to the previous data
        bool parRestauration = false; // ended by the next restore rather than by a start
        bool journalLaisse = true;    // the kill leaves the journal (not once the data were whole and writable)
    } cas[]{
        {"avant le chargement", QStringLiteral("chargement"), false},
        {"dans le chargement", QString(), false},
        {"pendant la vérification", QStringLiteral("verification"), false},
        {"lecture seule posée, journal au chargement", QStringLiteral("lecture_seule"), false, true},
        {"pendant l'échange", QStringLiteral("bascule"), false, true},
        {"pendant l'échange, repris par la restauration suivante", QStringLiteral("bascule"), false, true, false, true},
        {"après l'échange, avant le socle", QStringLiteral("socle"), true, true},
        {"données entières, lecture seule à lever", QStringLiteral("nettoyage"), true, true},
        {"pendant la suppression des bases laissées", QStringLiteral("suppression"), true, false, false, false, false},
        {"retour : pendant l'échange", QStringLiteral("bascule"), false, true, true},
        {"retour : après l'échange", QStringLiteral("socle"), true, true, true},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(copierSchemaReel());
        const QString complet = racine_.chemin() + QStringLiteral("/complet.sql");
        ASSERT_NO_FATAL_FAILURE(dumper(base_, complet));
        QStringList nouvelles = sommes();
        root_->execute(QStringLiteral("INSERT INTO `%1`.clients (nom) VALUES ('APRES LA SAUVEGARDE')").arg(base_));
        QStringList anciennes = sommes();
        const QStringList objets = objetsDuSchema();
        QString attendueTerminee = terminee;

        // The shop's dump with its closing date, paused in its middle for the kill in the load.
        QFile lu(complet);
        ASSERT_TRUE(lu.open(QIODevice::ReadOnly));
        QByteArray texte = lu.readAll();
        texte.chop(texte.size() - texte.lastIndexOf("-- Dump completed"));
        const qsizetype milieu = texte.indexOf("\nDROP TABLE IF EXISTS `fournisseurs`") + 1;
        ASSERT_GT(milieu, 0);
        if (c.etape.isEmpty()) texte.insert(milieu, "SELECT SLEEP(60);\n");
        const QString chemin = ecrire(QStringLiteral("a_restaurer.sql"), QString::fromUtf8(texte) + fermeture);
        if (c.retour) {
            // The backup restored whole first: the way back puts the data written since in place.
            ASSERT_TRUE(service_->restaurer(sessionRestauration(true), chemin))
                << service_->derniereErreur().value_or("").toStdString();
            std::swap(nouvelles, anciennes);
            anciennes = sommes();
            const std::optional<QDateTime> date = service_->donneesAvant();
            ASSERT_TRUE(date.has_value());
            attendueTerminee = retourTermine.arg(Formatters::dateHeure(*date));
        }

        QProcess processus;
        QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
        environnement.insert(QStringLiteral("TARMELON_TEST_ENFANT"), QStringLiteral("restauration"));
        environnement.insert(QStringLiteral("TARMELON_ENFANT_BASE"), base_);
        environnement.insert(QStringLiteral("TARMELON_ENFANT_FICHIER"), chemin);
        environnement.insert(QStringLiteral("TARMELON_ENFANT_ETAPE"), c.etape);
        if (c.retour) environnement.insert(QStringLiteral("TARMELON_ENFANT_RETOUR"), QStringLiteral("1"));
        processus.setProcessEnvironment(environnement);
        processus.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(processus.waitForStarted());
        QByteArray sortie;
        if (c.etape.isEmpty()) {
            ATTENDRE_MS(chargementEnPause(), 60'000);
        } else {
            ATTENDRE_MS((processus.waitForReadyRead(50), sortie += processus.readAllStandardOutput(),
                         sortie.contains("ARRET") || processus.state() == QProcess::NotRunning),
                        60'000);
            ASSERT_TRUE(sortie.contains("ARRET")) << sortie.toStdString();
        }
        ::kill(pid_t(processus.processId()), SIGKILL);
        processus.waitForFinished();
        // The server releases the dead process's lock once it sees its connection go.
        ATTENDRE(restauration::prendreVerrouRestauration(*ServeurTest::actuel().connexionRoot()));
        ASSERT_EQ(QFile::exists(SauvegardeService::cheminJournal()), c.journalLaisse);
        EXPECT_EQ(lectureSeule(), c.lectureSeule);
        // Never a mix, even before the start comes back to it (the triggers aside).
        EXPECT_EQ(sommes(), c.nouvelles ? nouvelles : anciennes);

        if (c.nouvelles && !c.retour && c.journalLaisse) {
            // A start that cannot make the triggers leaves the server read-only and makes no
            // automatic dump of data not found whole; the journal stays for the next try.
            const QString client = racine_.chemin() + QStringLiteral("/mysql/bin/mariadb");
            QFile::remove(client);
            QFile factice(client);
            ASSERT_TRUE(factice.open(QIODevice::WriteOnly)); // not executable
            factice.close();
            if (c.etape == QStringLiteral("nettoyage")) {
                // The triggers were made before the kill: nothing is left to fail.
                EXPECT_TRUE(service_->reprendreRestaurationInterrompue());
                EXPECT_FALSE(lectureSeule());
                OutilsFactices::installerOutilsReels(racine_.chemin());
                EXPECT_EQ(SauvegardeService::prendreAvisRestauration(), attendueTerminee);
                EXPECT_EQ(objetsDuSchema(), objets);
                sansReste();
                continue;
            }
            EXPECT_FALSE(service_->reprendreRestaurationInterrompue());
            EXPECT_TRUE(lectureSeule());
            EXPECT_TRUE(QFile::exists(SauvegardeService::cheminJournal()));
            service_->verifierEtSauvegarderSiNecessaire();
            EXPECT_FALSE(QFile::exists(SauvegardeService::dossier() + QLatin1Char('/') + SauvegardeService::nomAuto));
            EXPECT_TRUE(SauvegardeService::prendreAvisRestauration().value_or(QString()).contains(
                QStringLiteral("n'a pas pu être lancée) : les données de la sauvegarde sont en place, en lecture seule")));
            OutilsFactices::installerOutilsReels(racine_.chemin());
        }

        if (c.parRestauration) {
            // The next restore ends the interrupted one first, then loads its own file.
            ASSERT_TRUE(service_->restaurer(sessionRestauration(true), chemin))
                << service_->derniereErreur().value_or("").toStdString();
            EXPECT_EQ(sommes(), nouvelles);
        } else {
            EXPECT_TRUE(service_->reprendreRestaurationInterrompue());
            EXPECT_EQ(sommes(), c.nouvelles ? nouvelles : anciennes);
        }
        EXPECT_EQ(objetsDuSchema(), objets);
        sansReste();
        // The notice tells what is in place: the restore that went on over an interrupted one
        // rewrites it, and one killed in its last clean-up had left its own.
        EXPECT_EQ(SauvegardeService::prendreAvisRestauration(),
                  c.parRestauration  ? apresInterrompue
                  : !c.journalLaisse ? reussie
                  : c.nouvelles      ? attendueTerminee
                                     : (c.retour ? retourInchange : inchangees));
        EXPECT_FALSE(SauvegardeService::prendreAvisRestauration().has_value()); // once
        if (c.nouvelles && !c.retour) {
            EXPECT_EQ(sommes(base_ + QStringLiteral("_avant_restauration")), anciennes);
        }
    }
}

// A clean-up that the server refuses after the swap (a file that a file manager or an
// antivirus left in the loading database's folder): the restore ends, the shop writable with
// its triggers and event; the database left is named to the next restore, which starts
// nothing, and goes at the first start after the file is gone.
TEST_F(RestaurationInterrompueBd, NettoyageRefuseApresLEchange)
{
    ASSERT_NO_FATAL_FAILURE(copierSchemaReel());
    const QString complet = racine_.chemin() + QStringLiteral("/complet.sql");
    ASSERT_NO_FATAL_FAILURE(dumper(base_, complet));
    const QStringList nouvelles = sommes();
    root_->execute(QStringLiteral("INSERT INTO `%1`.clients (nom) VALUES ('APRES LA SAUVEGARDE')").arg(base_));
    const QStringList objets = objetsDuSchema();
    const QString chargement = base_ + QStringLiteral("_restauration");
    const QString etranger = colonne(QStringLiteral("SELECT @@datadir")).value(0) + QLatin1Char('/') + chargement
                             + QStringLiteral("/desktop.ini");
    // Gone whatever the test's end, for the next test's databases.
    const std::unique_ptr<const QString, void (*)(const QString*)> retrait(&etranger, [](const QString* f) { QFile::remove(*f); });
    service_->observerEtapes([&](const QString& etape) {
        if (etape != QStringLiteral("verification")) return;
        QFile fichier(etranger);
        ASSERT_TRUE(fichier.open(QIODevice::WriteOnly)) << fichier.errorString().toStdString();
        fichier.write("[.ShellClassInfo]\n");
    });
    ASSERT_TRUE(service_->restaurer(sessionRestauration(true), complet))
        << service_->derniereErreur().value_or("").toStdString();
    service_->observerEtapes({});
    EXPECT_FALSE(lectureSeule());
    EXPECT_EQ(sommes(), nouvelles);
    EXPECT_EQ(objetsDuSchema(), objets);
    EXPECT_FALSE(QFile::exists(SauvegardeService::cheminJournal()));
    EXPECT_TRUE(baseExiste(chargement));
    EXPECT_EQ(journal().filter(QStringLiteral("ERREUR nettoyage de la restauration : base ") + chargement).size(), 1);
    // A station writes at once.
    poste()->execute(QStringLiteral("INSERT INTO clients (nom) VALUES ('POSTE')"));

    // Each start tries again, the shop writable; the next restore is refused, naming it.
    EXPECT_TRUE(service_->reprendreRestaurationInterrompue());
    EXPECT_FALSE(lectureSeule());
    EXPECT_TRUE(baseExiste(chargement));
    const QStringList avantRefus = sommes();
    EXPECT_FALSE(service_->restaurer(sessionRestauration(true), complet));
    EXPECT_EQ(service_->derniereErreur(),
              QStringLiteral("Restauration non lancée : la base « %1 » laissée par une restauration précédente ne peut "
                             "pas être supprimée : retirez les fichiers ajoutés à son dossier (mysql/data/%1).")
                  .arg(chargement));
    EXPECT_EQ(sommes(), avantRefus);
    EXPECT_FALSE(lectureSeule());

    ASSERT_TRUE(QFile::remove(etranger));
    EXPECT_TRUE(service_->reprendreRestaurationInterrompue());
    sansReste();
    EXPECT_FALSE(SauvegardeService::prendreAvisRestauration().has_value()); // the restore had said it ended
}

// The journal names databases: only the shop's loading or previous-data one is believed. A
// journal that names the shop's own database (forged, or corrupted) is set aside: nothing is
// dropped or swapped after it, and the shop is writable again.
TEST_F(RestaurationInterrompueBd, JournalEtrangerIgnore)
{
    const QStringList journaux{
        QStringLiteral("base=%1\netape=chargement\nsource=%1\n"),
        QStringLiteral("base=%1\netape=socle\nsource=%1\n"),
        QStringLiteral("base=%1\netape=bascule\nsource=mysql\n"),
        QStringLiteral("base=%1\netape=nettoyage\nsource=%1_avant_restauration2\n"),
    };
    for (const QString& modele : journaux) {
        SCOPED_TRACE(modele.toStdString());
        const QStringList avant = sommes();
        ecrire(QStringLiteral("mysql/restauration.etat"), modele.arg(base_));
        ASSERT_TRUE(QFile::exists(SauvegardeService::cheminJournal()));
        root_->execute(QStringLiteral("SET GLOBAL read_only = ON"));
        EXPECT_TRUE(service_->reprendreRestaurationInterrompue());
        EXPECT_EQ(sommes(), avant);
        EXPECT_TRUE(baseExiste(QStringLiteral("mysql")));
        sansReste();
        EXPECT_FALSE(SauvegardeService::prendreAvisRestauration().has_value());
        EXPECT_EQ(journal().filter(QStringLiteral("Journal de restauration refusé")).size(), journaux.indexOf(modele) + 1);
    }
}

// Root's connection cut right after the swap's RENAME ran on the server, its answer lost: the
// swap's mark tells the restore which side the data are on. The server answering again at once,
// the restore goes on to its end; the server gone, the message says the swap is not known yet,
// read-only stays, and the next check finishes the restore once the server answers.
TEST_F(RestaurationInterrompueBd, ConnexionPerdueApresLeRenameDeLEchange)
{
    const struct {
        const char* nom;
        bool serveurAbsent;
    } cas[]{{"serveur revenu aussitôt", false}, {"serveur absent jusqu'à la vérification suivante", true}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        TearDown();
        SetUp();
        ProxyTcp relais(ServeurTest::actuel().port);
        service_ = std::make_unique<SauvegardeService>(coffre_, SauvegardeService::Cible{base_, relais.port(), 3});
        const QString echange = base_ + QStringLiteral("_echange");
        std::thread coupure;
        std::unique_ptr<ConnexionMariaDb> station;
        service_->observerEtapes([&](const QString& etape) {
            if (etape != QStringLiteral("bascule")) return;
            // A station's read holds the swap's RENAME back while the answers are held.
            station = poste();
            station->execute(QStringLiteral("START TRANSACTION"));
            station->execute(QStringLiteral("SELECT * FROM temoin"));
            coupure = std::thread([&] {
                auto temoin = ServeurTest::actuel().connexionRoot();
                for (int i = 0; i < 600; ++i) {
                    if (!temoin->execute(QStringLiteral("SELECT 1 FROM information_schema.processlist WHERE info LIKE "
                                                        "'RENAME TABLE%'"))
                             .rows.isEmpty())
                        break;
                    QThread::msleep(20);
                }
                relais.retenirReponses();
                station->execute(QStringLiteral("COMMIT"));
                // The RENAME ran once its mark has its new name; its answer is still held.
                for (int i = 0; i < 600; ++i) {
                    if (!temoin->execute(QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = :b "
                                                        "AND table_name = 'bascule_faite'"),
                                         {{QStringLiteral("b"), echange}})
                             .rows.isEmpty())
                        break;
                    QThread::msleep(50);
                }
                if (c.serveurAbsent)
                    relais.suspendre();
                else
                    relais.couper();
                relais.retenirReponses(false);
            });
        });
        const bool reussi = service_->restaurer(sessionRestauration(true), dump(dumpVersion(QStringLiteral("1"))));
        if (coupure.joinable()) coupure.join();
        service_->observerEtapes({});
        // The file's data in place from the RENAME on, never a mix.
        EXPECT_EQ(colonne(QStringLiteral("SELECT texte FROM `%1`.temoin")), QStringList{"restauree"});
        if (c.serveurAbsent) {
            EXPECT_FALSE(reussi);
            const QString message = QStringLiteral(
                "Restauration interrompue (le serveur ne répond plus) : le serveur ne dit pas encore si l'échange des "
                "données a été fait ; il reste en lecture seule. Dès qu'il répond, le programme termine l'opération ou "
                "remet les données qui étaient en place, et le dit à la prochaine connexion.");
            EXPECT_EQ(service_->derniereErreur(), message);
            EXPECT_TRUE(lectureSeule());
            EXPECT_TRUE(QFile::exists(SauvegardeService::cheminJournal()));
            EXPECT_EQ(SauvegardeService::prendreAvisRestauration(), message);
            // The schedule's check, once the server answers: no restart of the program.
            relais.reprendre();
            service_->verifierEtSauvegarderSiNecessaire();
            EXPECT_EQ(SauvegardeService::prendreAvisRestauration(),
                      QStringLiteral("Une restauration a été interrompue, puis terminée par le programme : les données "
                                     "sont celles de la sauvegarde du 15/12/2026 09:00."));
        } else {
            EXPECT_TRUE(reussi) << service_->derniereErreur().value_or("").toStdString();
            EXPECT_EQ(journal().filter(QStringLiteral("Marque de l'échange : échange fait")).size(), 1);
            EXPECT_FALSE(SauvegardeService::prendreAvisRestauration().has_value());
        }
        EXPECT_EQ(colonne(QStringLiteral("SELECT texte FROM `%1`.temoin")), QStringList{"restauree"});
        EXPECT_EQ(colonne(QStringLiteral("SELECT texte FROM `%1_avant_restauration`.temoin")), QStringList{"avant"});
        sansReste();
        EXPECT_NO_THROW(poste()->execute(QStringLiteral("INSERT INTO temoin VALUES (2, 'poste')")));
    }
}

// The server gone while the migrations run after the swap: said as a server lost, never as a
// failed file, with the data in place; read-only stays while it is gone. The first check that
// reaches it ends the restore: here the file then fails on these data, so the swap is undone
// and the shop writes again. The restore stays open once the file is mended.
TEST_F(RestaurationInterrompueBd, ServeurPerduPendantLaMiseANiveauDuSchema)
{
    ProxyTcp relais(ServeurTest::actuel().port);
    service_ = std::make_unique<SauvegardeService>(coffre_, SauvegardeService::Cible{base_, relais.port(), 3});
    service_->observerEtapes([&](const QString& etape) {
        if (etape == QStringLiteral("socle")) relais.suspendre();
    });
    EXPECT_FALSE(service_->restaurer(sessionRestauration(true), dump(dumpVersion(QStringLiteral("1")))));
    service_->observerEtapes({});
    const QString message = QStringLiteral(
        "Restauration interrompue (le serveur ne répond plus pendant la mise à niveau du schéma, migration v1) : les "
        "données de la sauvegarde sont en place, en lecture seule. Dès que le serveur répond, le programme termine "
        "l'opération, ou remet les données qui étaient en place si elle ne peut pas l'être.");
    EXPECT_EQ(service_->derniereErreur(), message);
    EXPECT_EQ(SauvegardeService::prendreAvisRestauration(), message);
    EXPECT_TRUE(lectureSeule());
    EXPECT_EQ(colonne(QStringLiteral("SELECT texte FROM `%1`.temoin")), QStringList{"restauree"});
    service_->verifierEtSauvegarderSiNecessaire(); // still gone: nothing changes
    EXPECT_TRUE(lectureSeule());
    EXPECT_TRUE(QFile::exists(SauvegardeService::cheminJournal()));

    relais.reprendre();
    ecrireMigration(2, doublonSur(QStringLiteral("restauree")));
    service_->verifierEtSauvegarderSiNecessaire();
    EXPECT_EQ(colonne(QStringLiteral("SELECT texte FROM `%1`.temoin")), QStringList{"avant"});
    EXPECT_EQ(SauvegardeService::prendreAvisRestauration(),
              QStringLiteral("La restauration a échoué après l'échange : la migration v2 a échoué sur ces données (erreur "
                             "1062, ligne 5). Les données d'avant la restauration ont été remises en place."));
    sansReste();

    ecrireMigration(2);
    EXPECT_TRUE(service_->restaurer(sessionRestauration(true), dump(dumpVersion(QStringLiteral("1")))))
        << service_->derniereErreur().value_or(QString()).toStdString();
    EXPECT_EQ(colonne(QStringLiteral("SELECT texte FROM `%1`.temoin")), QStringList{"restauree"});
}

// A swap undone whose data from before then fail the baseline (their triggers not made again):
// read-only stays and the message says which data are in place and what to do, never only to
// call for help; each check tries again, and a new restore goes on over them and ends writable.
TEST_F(RestaurationInterrompueBd, DefaiteSansDeclencheursLaisseUneNouvelleRestauration)
{
    // The baseline fails on the shop's own data, never on the files'.
    ecrire(QStringLiteral("sql/migrations/migration_v1.sql"), socleTest + doublonSur(QStringLiteral("avant")));
    ecrireMigration(2, doublonSur(QStringLiteral("restauree")));
    EXPECT_FALSE(service_->restaurer(sessionRestauration(true), dump(dumpVersion(QStringLiteral("1")))));
    const QString message = QStringLiteral(
        "La restauration a échoué après l'échange : la migration v2 a échoué sur ces données (erreur 1062, ligne 5). "
        "Les données d'avant la restauration ont été remises en place. Leurs déclencheurs n'ont pas pu être refaits "
        "(la migration v1 a échoué sur ces données (erreur 1062, ligne 4)) : le serveur reste en lecture seule. "
        "Relancez une restauration, ou revenez aux données d'avant la restauration, pour le remettre en écriture.");
    EXPECT_EQ(service_->derniereErreur(), message);
    EXPECT_EQ(SauvegardeService::prendreAvisRestauration(), message);
    EXPECT_TRUE(lectureSeule());
    EXPECT_EQ(colonne(QStringLiteral("SELECT texte FROM `%1`.temoin")), QStringList{"avant"});
    EXPECT_FALSE(service_->reprendreRestaurationInterrompue());
    EXPECT_TRUE(lectureSeule());

    // A restore stopped before its swap gives that state back.
    EXPECT_FALSE(service_->restaurer(sessionRestauration(true), dump(QStringLiteral("SELECT * FROM absente;\n"))));
    EXPECT_TRUE(lectureSeule());
    EXPECT_FALSE(service_->reprendreRestaurationInterrompue());

    ecrireMigration(2);
    const QString nouvelle = dumpVersion(QStringLiteral("1")).replace(QStringLiteral("restauree"), QStringLiteral("nouvelle"));
    EXPECT_TRUE(service_->restaurer(sessionRestauration(true), dump(nouvelle)))
        << service_->derniereErreur().value_or(QString()).toStdString();
    EXPECT_EQ(colonne(QStringLiteral("SELECT texte FROM `%1`.temoin")), QStringList{"nouvelle"});
    sansReste();
    EXPECT_NO_THROW(poste()->execute(QStringLiteral("INSERT INTO temoin VALUES (2, 'poste')")));
}

} // namespace
