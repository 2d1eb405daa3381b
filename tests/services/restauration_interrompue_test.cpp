// A restore whose process dies at any step: the shop's data are then exactly the old ones or
// exactly the new ones, and the next start finishes or undoes what was under way, lifts
// read-only once they are whole and leaves the notice for the next administrator's login.
#include "services/restauration_support.h"
#include "support/attente.h"
#include "support/processus_enfant.h"

#include <QCoreApplication>
#include <QProcess>

#include <csignal>
#include <cstdio>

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
    const bool reussi = service.restaurer(sessionRestauration(true), qEnvironmentVariable("TARMELON_ENFANT_FICHIER"));
    std::printf("FIN %d %s\n", int(reussi), qPrintable(service.derniereErreur().value_or(QString())));
    return 0;
}

const EnregistrementEnfant enfant("restauration", &restaurerPuisAttendre);

class RestaurationInterrompueBd : public RestaurationBd {};

TEST_F(RestaurationInterrompueBd, ArretBrutalAChaqueEtapeRepris)
{
    const QString inchangees = QStringLiteral("Une restauration a été interrompue : les données n'ont pas changé.");
    const QString terminee = QStringLiteral("Une restauration a été interrompue, puis terminée au démarrage : les données "
                                            "sont celles de la sauvegarde du 15/12/2026 09:00.");
    const struct {
        const char* nom;
        QString etape; // empty: killed in the load's pause
        bool nouvelles;
    } cas[]{
        {"avant le chargement", QStringLiteral("chargement"), false},
        {"dans le chargement", QString(), false},
        {"pendant la vérification", QStringLiteral("verification"), false},
        {"pendant l'échange", QStringLiteral("bascule"), false},
        {"après l'échange, avant le socle", QStringLiteral("socle"), true},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        TearDown();
        SetUp();
        ASSERT_NO_FATAL_FAILURE(copierSchemaReel());
        const QString complet = racine_.chemin() + QStringLiteral("/complet.sql");
        ASSERT_NO_FATAL_FAILURE(dumper(base_, complet));
        const QStringList nouvelles = sommes();
        root_->execute(QStringLiteral("INSERT INTO `%1`.clients (nom) VALUES ('APRES LA SAUVEGARDE')").arg(base_));
        const QStringList anciennes = sommes();
        const QStringList objets = objetsDuSchema();

        // The shop's dump with its closing date, paused in its middle for the kill in the load.
        QFile lu(complet);
        ASSERT_TRUE(lu.open(QIODevice::ReadOnly));
        QByteArray texte = lu.readAll();
        texte.chop(texte.size() - texte.lastIndexOf("-- Dump completed"));
        const qsizetype milieu = texte.indexOf("\nDROP TABLE IF EXISTS `fournisseurs`") + 1;
        ASSERT_GT(milieu, 0);
        if (c.etape.isEmpty()) texte.insert(milieu, "SELECT SLEEP(60);\n");
        const QString chemin = ecrire(QStringLiteral("a_restaurer.sql"), QString::fromUtf8(texte) + fermeture);

        QProcess processus;
        QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
        environnement.insert(QStringLiteral("TARMELON_TEST_ENFANT"), QStringLiteral("restauration"));
        environnement.insert(QStringLiteral("TARMELON_ENFANT_BASE"), base_);
        environnement.insert(QStringLiteral("TARMELON_ENFANT_FICHIER"), chemin);
        environnement.insert(QStringLiteral("TARMELON_ENFANT_ETAPE"), c.etape);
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
        ATTENDRE(colonne(QStringLiteral("SELECT IS_FREE_LOCK('tarmelon_restauration')")) == QStringList{"1"});
        ASSERT_TRUE(QFile::exists(SauvegardeService::cheminJournal()));
        // Never a mix, even before the start comes back to it (the triggers aside).
        EXPECT_EQ(sommes(), c.nouvelles ? nouvelles : anciennes);

        if (c.nouvelles) {
            // A start that cannot finish leaves the server read-only and makes no automatic dump
            // of data not found whole.
            const QString client = racine_.chemin() + QStringLiteral("/mysql/bin/mariadb");
            QFile::remove(client);
            QFile factice(client);
            ASSERT_TRUE(factice.open(QIODevice::WriteOnly)); // not executable
            factice.close();
            EXPECT_FALSE(service_->reprendreRestaurationInterrompue());
            EXPECT_TRUE(lectureSeule());
            EXPECT_TRUE(QFile::exists(SauvegardeService::cheminJournal()));
            service_->verifierEtSauvegarderSiNecessaire();
            EXPECT_FALSE(QFile::exists(SauvegardeService::dossier() + QLatin1Char('/') + SauvegardeService::nomAuto));
            EXPECT_TRUE(SauvegardeService::prendreAvisRestauration().value_or(QString()).contains(
                QStringLiteral("le serveur reste en lecture seule")));
            OutilsFactices::installerOutilsReels(racine_.chemin());
        }

        EXPECT_TRUE(service_->reprendreRestaurationInterrompue());
        EXPECT_EQ(sommes(), c.nouvelles ? nouvelles : anciennes);
        EXPECT_EQ(objetsDuSchema(), objets);
        sansReste();
        EXPECT_EQ(SauvegardeService::prendreAvisRestauration(), c.nouvelles ? terminee : inchangees);
        EXPECT_FALSE(SauvegardeService::prendreAvisRestauration().has_value()); // once
        if (c.nouvelles) {
            EXPECT_EQ(sommes(base_ + QStringLiteral("_avant_restauration")), anciennes);
        }
    }
}

} // namespace
