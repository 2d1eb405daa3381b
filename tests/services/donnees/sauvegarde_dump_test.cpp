#include "support/attente.h"
#include "support/base_test.h"
#include "support/outils_mysql_factices.h"

#include "services/base/credentials_support.h"

#include "core/utils/horloge.h"
#include "core/utils/installation.h"
#include "core/utils/pool_attente.h"
#include "core/utils/preferences.h"
#include "services/base/credentials_service.h"
#include "services/donnees/sauvegarde_service.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {

const QString motDePasseDump = QStringLiteral("s3cr3t-Dump!");

// An installation root that serves the database, with stand-in tools, a frozen clock and a
// vault holding the account's password.
class SauvegardeDumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ancienMasque_ = ::umask(022);
        OutilsFactices::installerServeurLocal(racine.chemin());
        OutilsFactices::installerDump(racine.chemin());
        QDir().mkpath(Installation::dossierJournaux());
        stockage.entrees[CredentialsService::cleUserPwd] = motDePasseDump;
        Horloge::fixer(debut);
    }
    void TearDown() override
    {
        attendreFinTaches();
        Horloge::reinitialiser();
        ::umask(ancienMasque_);
    }

    QString fichier(const QString& nom) const { return SauvegardeService::dossier() + QLatin1Char('/') + nom; }
    static QByteArray contenu(const QString& chemin)
    {
        QFile f(chemin);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void ecrire(const QString& chemin, const QByteArray& octets, const QDateTime& modifie = {})
    {
        QDir().mkpath(QFileInfo(chemin).path());
        QFile f(chemin);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(octets);
        f.flush(); // before the time, which the last write would set again
        if (modifie.isValid()) {
            ASSERT_TRUE(f.setFileTime(modifie, QFileDevice::FileModificationTime));
        }
    }
    // The listed names, joined so that a failure reads.
    QString noms() const
    {
        QStringList resultat;
        for (const QFileInfo& f : service.listeSauvegardes()) resultat << f.fileName();
        return resultat.join(QLatin1Char(' '));
    }
    // Every file of the backups folder, temporary ones included.
    static QString contenuDossier()
    {
        return QDir(SauvegardeService::dossier()).entryList(QDir::Files, QDir::Name).join(QLatin1Char(' '));
    }
    int dumpsLances() const
    {
        int n = 0;
        for (const QString& a : OutilsFactices::arguments(racine.chemin(), QStringLiteral("mariadb-dump")))
            if (a.startsWith(QStringLiteral("--result-file="))) ++n;
        return n;
    }
    QStringList journal() const
    {
        return QString::fromUtf8(contenu(Installation::dossierJournaux() + QStringLiteral("/backup.log")))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    const QDateTime debut{QDate(2026, 12, 15), QTime(9, 30, 12)};
    RacineTemporaire racine;
    StockageMemoire stockage;
    SecoursMemoire secours;
    CredentialsService coffre{stockage, secours};
    SauvegardeService service{coffre, SauvegardeService::Cible{QStringLiteral("tarmelon_essai"), 4406}};
    mode_t ancienMasque_ = 022;
};

// A manual dump: the tool's arguments, the modes under umask 022, the stamped name, the state,
// the notifications and the log; a second one in the same minute writes the same file.
TEST_F(SauvegardeDumpTest, DumpManuelArgumentsDroitsEtJournal)
{
    ecrire(Installation::fichierAutoriteCertification(), "ca");
    QSignalSpy changements(&service, &SauvegardeService::changed);

    const std::optional<QString> chemin = service.sauvegarderMaintenant();
    const QString attendu = fichier(QStringLiteral("tarmelon_2026-12-15_0930.sql"));
    ASSERT_EQ(chemin, attendu);
    EXPECT_EQ(changements.count(), 2); // start and end
    EXPECT_EQ(service.derniereSauvegarde(), debut);
    EXPECT_EQ(service.derniereErreur(), std::nullopt);
    EXPECT_FALSE(service.sauvegardeEnCours());
    EXPECT_TRUE(contenu(attendu).contains("-- Dump completed"));

    const QStringList arguments = OutilsFactices::arguments(racine.chemin(), QStringLiteral("mariadb-dump"));
    ASSERT_FALSE(arguments.isEmpty());
    EXPECT_TRUE(arguments.first().startsWith(QStringLiteral("--defaults-extra-file=")));
    EXPECT_EQ(arguments.mid(1),
              (QStringList{QStringLiteral("-u"), QStringLiteral("tarmelon_user"), QStringLiteral("-h"),
                           QStringLiteral("127.0.0.1"), QStringLiteral("--port=4406"),
                           QStringLiteral("--ssl-ca=") + Installation::fichierAutoriteCertification(),
                           QStringLiteral("--ssl-verify-server-cert"), QStringLiteral("--single-transaction"),
                           QStringLiteral("--routines"), QStringLiteral("--skip-triggers"),
                           QStringLiteral("--ignore-table=tarmelon_essai.etat_schema"),
                           QStringLiteral("--default-character-set=utf8mb4"),
                           QStringLiteral("--result-file=") + attendu + QStringLiteral(".partiel"),
                           QStringLiteral("tarmelon_essai")}));
    for (const QString& a : arguments) EXPECT_FALSE(a.contains(motDePasseDump)) << a.toStdString();

    // Option file 0600 in a 0700 folder, backups folder 0700, dump 0600, whatever the umask.
    EXPECT_EQ(OutilsFactices::modes(racine.chemin(), QStringLiteral("mariadb-dump")),
              (QStringList{QStringLiteral("600"), QStringLiteral("700")}));
    EXPECT_EQ(droitsUnix(SauvegardeService::dossier()), 0700);
    EXPECT_EQ(droitsUnix(attendu), 0600);
    EXPECT_EQ(journal(), QStringList{QStringLiteral("[2026-12-15 09:30:12] Sauvegarde réussie: ") + attendu});

    // A folder made open by hand is closed again; the same minute writes the same file.
    QFile::setPermissions(SauvegardeService::dossier(), QFileDevice::Permissions(0x7755));
    Horloge::fixer(debut.addSecs(40));
    EXPECT_EQ(service.sauvegarderMaintenant(), attendu);
    EXPECT_EQ(contenuDossier(), QStringLiteral("tarmelon_2026-12-15_0930.sql"));
    EXPECT_EQ(droitsUnix(SauvegardeService::dossier()), 0700);
    EXPECT_EQ(service.derniereSauvegarde(), debut.addSecs(40));
}

// The automatic file becomes the previous one only once its successor is complete.
TEST_F(SauvegardeDumpTest, AutomatiqueGardeLePrecedentSeulementApresSucces)
{
    const QString autoFichier = fichier(SauvegardeService::nomAuto);
    const QString precedent = fichier(SauvegardeService::nomAutoPrecedent);

    // Without a logs folder the dump works and nothing is logged.
    QDir(Installation::dossierJournaux()).removeRecursively();
    ASSERT_TRUE(service.sauvegarderAuto());
    EXPECT_EQ(contenuDossier(), SauvegardeService::nomAuto);
    EXPECT_FALSE(QFileInfo::exists(Installation::dossierJournaux()));
    QDir().mkpath(Installation::dossierJournaux());
    ecrire(autoFichier, "-- ancien auto\n");
    ecrire(precedent, "-- ancien precedent\n");

    // Failures: the tool's code, then a tool that stops before the end (killed).
    OutilsFactices::installerDump(racine.chemin(), {.code = 2});
    EXPECT_FALSE(service.sauvegarderAuto());
    EXPECT_EQ(service.derniereErreur(), QStringLiteral("Échec mysqldump (code 2 : erreur factice du dump)"));
    EXPECT_EQ(journal().last(), QStringLiteral("[2026-12-15 09:30:12] ERREUR mysqldump: code 2 : erreur factice du dump"));
    EXPECT_EQ(contenu(autoFichier), "-- ancien auto\n");
    EXPECT_EQ(contenu(precedent), "-- ancien precedent\n");
    EXPECT_EQ(contenuDossier(), SauvegardeService::nomAuto + QLatin1Char(' ') + SauvegardeService::nomAutoPrecedent);

    OutilsFactices::installerDump(racine.chemin());
    ASSERT_TRUE(service.sauvegarderAuto());
    EXPECT_EQ(contenu(precedent), "-- ancien auto\n");
    EXPECT_TRUE(contenu(autoFichier).contains("-- Dump completed"));
    EXPECT_EQ(droitsUnix(precedent), 0600);
    EXPECT_EQ(droitsUnix(autoFichier), 0600);
    EXPECT_EQ(contenuDossier(), SauvegardeService::nomAuto + QLatin1Char(' ') + SauvegardeService::nomAutoPrecedent);
}

// While a slow dump runs: the automatic dump and the check are refused and touch neither
// automatic file; a cancel from another thread stops the tool, well before the minute it would
// take, and leaves no file.
TEST_F(SauvegardeDumpTest, OccupeRefuseEtAnnulationNeLaissePasDeFichier)
{
    ecrire(fichier(SauvegardeService::nomAuto), "auto\n");
    ecrire(fichier(SauvegardeService::nomAutoPrecedent), "prev\n");
    OutilsFactices::installerDump(racine.chemin(), {.attenteSecondes = 60});

    QFuture<std::optional<QString>> manuel = QtConcurrent::run([this] { return service.sauvegarderMaintenant(); });
    ATTENDRE(dumpsLances() == 1);

    QSignalSpy changements(&service, &SauvegardeService::changed);
    EXPECT_FALSE(service.sauvegarderAuto());
    EXPECT_EQ(service.derniereErreur(), SauvegardeService::messageOccupe);
    EXPECT_EQ(changements.count(), 1);
    service.verifierEtSauvegarderSiNecessaire();
    EXPECT_EQ(service.sauvegarderMaintenant(), std::nullopt);
    EXPECT_EQ(service.derniereErreur(), SauvegardeService::messageOccupe);
    EXPECT_EQ(contenu(fichier(SauvegardeService::nomAuto)), "auto\n");
    EXPECT_EQ(contenu(fichier(SauvegardeService::nomAutoPrecedent)), "prev\n");
    EXPECT_EQ(dumpsLances(), 1);

    QElapsedTimer chrono;
    chrono.start();
    service.annuler();
    manuel.waitForFinished();
    EXPECT_LT(chrono.elapsed(), 20'000) << "waited for the tool's end";
    EXPECT_EQ(manuel.result(), std::nullopt);
    EXPECT_EQ(service.derniereErreur(), QStringLiteral("Sauvegarde annulée."));
    EXPECT_EQ(service.derniereSauvegarde(), std::nullopt);
    EXPECT_FALSE(service.sauvegardeEnCours());
    EXPECT_EQ(journal().last(), QStringLiteral("[2026-12-15 09:30:12] Sauvegarde annulée par l'utilisateur"));
    EXPECT_EQ(contenuDossier(), SauvegardeService::nomAuto + QLatin1Char(' ') + SauvegardeService::nomAutoPrecedent);

    // Idle, a cancel changes nothing: the next dump runs to its end.
    service.annuler();
    OutilsFactices::installerDump(racine.chemin());
    EXPECT_TRUE(service.sauvegarderMaintenant().has_value());
}

// The failures that leave no file and no last backup: no password, a tool that fails
// half-way through its file, a tool that cannot start.
TEST_F(SauvegardeDumpTest, EchecsSansFichier)
{
    struct Cas {
        const char* nom;
        std::function<void()> preparer;
        QString erreur;
        bool outilLance;
    };
    const std::vector<Cas> cas{
        {"sans mot de passe", [this] { stockage.entrees.clear(); },
         QStringLiteral("Identifiants de connexion introuvables — réinstallez ou contactez le support."), false},
        {"mot de passe vide", [this] { stockage.entrees[CredentialsService::cleUserPwd] = QString(); },
         QStringLiteral("Identifiants de connexion introuvables — réinstallez ou contactez le support."), false},
        {"outil en échec", [this] { OutilsFactices::installerDump(racine.chemin(), {.code = 3, .complet = false}); },
         QStringLiteral("Échec mysqldump (code 3 : erreur factice du dump)"), true},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        stockage.entrees[CredentialsService::cleUserPwd] = motDePasseDump;
        OutilsFactices::installerDump(racine.chemin());
        QFile::remove(racine.chemin(QStringLiteral("mysql/bin/traces/arguments_mariadb-dump.txt")));
        c.preparer();
        QSignalSpy changements(&service, &SauvegardeService::changed);
        EXPECT_EQ(service.sauvegarderMaintenant(), std::nullopt);
        EXPECT_EQ(service.derniereErreur(), c.erreur);
        EXPECT_FALSE(service.sauvegardeEnCours());
        EXPECT_EQ(service.derniereSauvegarde(), std::nullopt);
        EXPECT_EQ(changements.count(), c.outilLance ? 2 : 1);
        EXPECT_EQ(dumpsLances(), c.outilLance ? 1 : 0);
        EXPECT_EQ(contenuDossier(), QString());
    }

    // A tool that cannot be started: its error, logged, and still no file.
    stockage.entrees[CredentialsService::cleUserPwd] = motDePasseDump;
    QFile::setPermissions(racine.chemin(QStringLiteral("mysql/bin/mariadb-dump")), QFileDevice::ReadOwner);
    EXPECT_EQ(service.sauvegarderMaintenant(), std::nullopt);
    ASSERT_TRUE(service.derniereErreur().has_value());
    EXPECT_TRUE(service.derniereErreur()->startsWith(QStringLiteral("Impossible de lancer mariadb-dump")));
    EXPECT_TRUE(journal().last().contains(QStringLiteral("EXCEPTION dump: Impossible de lancer mariadb-dump")));
    EXPECT_EQ(contenuDossier(), QString());
    EXPECT_FALSE(service.sauvegardeEnCours());
}

// A backups folder that refuses the dump says why: not created (a file stands where it should
// be), read-only (its disk, or for this account), or another account's; never a vague
// "permissions" problem. The states that need another account or a read-only disk are given.
TEST_F(SauvegardeDumpTest, DossierRefuseDitSaCause)
{
    const QString dossier = SauvegardeService::dossier();
    QDir(dossier).removeRecursively();
    ecrire(dossier, "pas un dossier");
    EXPECT_EQ(service.sauvegarderMaintenant(), std::nullopt);
    EXPECT_EQ(service.derniereErreur(),
              QStringLiteral("Le dossier des sauvegardes n'a pas pu être créé : vérifiez que son dossier parent "
                             "accepte l'écriture (%1).")
                  .arg(dossier));
    EXPECT_EQ(dumpsLances(), 0);
    QFile::remove(dossier);

    using C = SauvegardeService::ConstatDossier;
    struct Cas {
        const char* nom;
        C constat;
        QString debut;
    };
    const QList<Cas> cas{
        {"disque en lecture seule", C{true, true, false, false}, "Le dossier des sauvegardes est en lecture seule : le disque"},
        {"à un autre, fermé", C{true, false, true, false}, "Le dossier des sauvegardes est en lecture seule pour ce compte"},
        {"fermé", C{true, false, false, false}, "Le dossier des sauvegardes est en lecture seule ("},
        {"à un autre, ouvert", C{true, false, true, true}, "Le dossier des sauvegardes appartient à un autre utilisateur"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const QString message = SauvegardeService::messageDossierRefuse(dossier, c.constat);
        EXPECT_TRUE(message.startsWith(c.debut)) << message.toStdString();
        EXPECT_TRUE(message.endsWith(QStringLiteral("(%1).").arg(dossier))) << message.toStdString();
    }
    // What the system shows of a folder of this account that takes files.
    ASSERT_TRUE(QDir().mkpath(dossier));
    const C ouvert = SauvegardeService::constaterDossier(dossier);
    EXPECT_TRUE(ouvert.existe);
    EXPECT_FALSE(ouvert.autreProprietaire);
    EXPECT_TRUE(ouvert.ecrivable);
    EXPECT_FALSE(SauvegardeService::constaterDossier(dossier + QStringLiteral("/absent")).existe);
}

// Listing and pruning: ".sql" in any case directly in the folder, newest first; ten manual
// files kept after a manual dump, the automatic ones never pruned; every file deleted at once.
TEST_F(SauvegardeDumpTest, ListeElagageEtSuppression)
{
    EXPECT_TRUE(service.listeSauvegardes().isEmpty());
    const QDateTime base = QDateTime::currentDateTime().addDays(-30);
    for (int i = 0; i < 12; ++i)
        ecrire(fichier(QStringLiteral("tarmelon_manuel_%1.%2").arg(i, 2, 10, QLatin1Char('0')).arg(i == 11 ? "SQL" : "sql")),
               "x", base.addSecs(i * 60));
    ecrire(fichier(SauvegardeService::nomAuto), "a", base.addSecs(-600));
    ecrire(fichier(SauvegardeService::nomAutoPrecedent), "p", base.addSecs(-1200));
    ecrire(fichier(QStringLiteral("notes.txt")), "n", base);
    ecrire(fichier(QStringLiteral("reste.sql.partiel")), "r", base);
    ecrire(fichier(QStringLiteral("sous/dossier.sql")), "s", base);

    QStringList attendus;
    for (int i = 11; i >= 0; --i)
        attendus << QStringLiteral("tarmelon_manuel_%1.%2").arg(i, 2, 10, QLatin1Char('0')).arg(i == 11 ? "SQL" : "sql");
    attendus << SauvegardeService::nomAuto << SauvegardeService::nomAutoPrecedent;
    EXPECT_EQ(noms(), attendus.join(QLatin1Char(' ')));

    ASSERT_TRUE(service.sauvegarderMaintenant().has_value());
    // The new file and the nine newest old ones, the ".SQL" one among them, and both automatic files.
    QStringList gardes{QStringLiteral("tarmelon_2026-12-15_0930.sql")};
    gardes << attendus.mid(0, 9) << SauvegardeService::nomAuto << SauvegardeService::nomAutoPrecedent;
    EXPECT_EQ(noms(), gardes.join(QLatin1Char(' ')));

    EXPECT_NO_THROW(service.supprimer(fichier(QStringLiteral("absent.sql"))));
    service.supprimer(fichier(QStringLiteral("tarmelon_manuel_11.SQL")));
    EXPECT_FALSE(noms().contains(QStringLiteral("tarmelon_manuel_11.SQL")));

    service.supprimerTout();
    EXPECT_EQ(noms(), QString());
    EXPECT_EQ(contenuDossier(), QStringLiteral("notes.txt reste.sql.partiel"));
}

// A file that cannot be deleted (here a folder bearing a dump's name): the error reaches the
// caller.
TEST_F(SauvegardeDumpTest, SuppressionRefusee)
{
    QDir().mkpath(fichier(QStringLiteral("dossier.sql")));
    EXPECT_THROW(service.supprimer(fichier(QStringLiteral("dossier.sql"))), Erreur);
}

// The schedule over a frozen clock, "5min": the first check dumps, the next one only an
// interval after the last success, automatic or manual; a failing dump is tried again at
// each check; "desactive" and a PC that does not serve the database never dump.
TEST_F(SauvegardeDumpTest, CalendrierDesVerifications)
{
    service.definirIntervalle(QStringLiteral("5min"));
    EXPECT_EQ(Preferences::texte(QStringLiteral("tarmelon_intervalle_local")), QStringLiteral("5min"));

    struct Pas {
        int secondes; // from the start
        bool manuel;  // a manual dump instead of a check
        int code;     // exit code of the dump tool
        int dumps;    // dumps started so far
    };
    const std::vector<Pas> pas{
        {0, false, 0, 1},   {60, false, 0, 1},  {299, false, 0, 1}, {300, false, 0, 2}, // one interval
        {420, true, 0, 3},  {600, false, 0, 3}, {719, false, 0, 3}, {720, false, 0, 4}, // manual at 7 min
        {1020, false, 2, 5}, {1080, false, 2, 6}, {1140, false, 0, 7}, {1200, false, 0, 7}, // retries
    };
    for (const Pas& p : pas) {
        SCOPED_TRACE(p.secondes);
        Horloge::fixer(debut.addSecs(p.secondes));
        OutilsFactices::installerDump(racine.chemin(), {.code = p.code});
        if (p.manuel)
            service.sauvegarderMaintenant();
        else
            service.verifierEtSauvegarderSiNecessaire();
        EXPECT_EQ(dumpsLances(), p.dumps);
    }
    EXPECT_EQ(service.derniereSauvegarde(), debut.addSecs(1140));

    Horloge::fixer(debut.addDays(30));
    service.definirIntervalle(QStringLiteral("desactive"));
    service.verifierEtSauvegarderSiNecessaire();
    EXPECT_EQ(dumpsLances(), 7);

    service.definirIntervalle(QStringLiteral("5min"));
    QFile::remove(racine.chemin(QStringLiteral("mysql/my.cnf")));
    EXPECT_FALSE(service.estDisponibleLocalement());
    service.verifierEtSauvegarderSiNecessaire();
    EXPECT_EQ(dumpsLances(), 7);
}

// `init` takes the stored interval and starts one check at once, on the waiting pool.
TEST_F(SauvegardeDumpTest, InitLitIntervalleEtVerifieAussitot)
{
    Preferences::ecrire(QStringLiteral("tarmelon_intervalle_local"), QStringLiteral("12h"));
    QSignalSpy changements(&service, &SauvegardeService::changed);
    service.init();
    EXPECT_EQ(service.intervalle(), QStringLiteral("12h"));
    ATTENDRE(service.derniereSauvegarde().has_value());
    EXPECT_TRUE(QFileInfo::exists(fichier(SauvegardeService::nomAuto)));
    ATTENDRE_EGAL(changements.count(), 3); // the interval, the dump's start and end

    service.init(); // again: the interval is still within, nothing more is dumped
    attendreFinTaches();
    EXPECT_EQ(dumpsLances(), 1);
}

// Destroyed while its check waits for a slow dump: the tool is stopped (well before the minute
// it would take), the destructor returns once the check has ended, and no file is left.
TEST_F(SauvegardeDumpTest, DestructionArreteLaVerificationEnCours)
{
    OutilsFactices::installerDump(racine.chemin(), {.attenteSecondes = 60});
    auto autre = std::make_unique<SauvegardeService>(coffre);
    autre->init();
    ATTENDRE(dumpsLances() == 1);
    QElapsedTimer chrono;
    chrono.start();
    autre.reset();
    EXPECT_LT(chrono.elapsed(), 20'000) << "waited for the tool's end";
    EXPECT_EQ(contenuDossier(), QString());
}

} // namespace
