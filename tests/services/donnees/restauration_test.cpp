// The restore of a dump file: loaded into a database of its own as a throwaway account,
// checked on the server's catalogue, swapped in place of the shop's tables, then the catch-up
// migrations; with the real client against the test server (a database of its own, made and
// dropped by each test).
#include "services/donnees/restauration_support.h"
#include "services/donnees/sauvegarde_service_interne.h"
#include "support/attente.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

using namespace restauration_test;

// Every migration file runs after the swap, in order, whatever the restored version (each adds
// only what is missing); a version above the last file is refused before the swap.
TEST_F(RestaurationBd, RestaurationPuisRattrapageDesMigrations)
{
    struct Cas {
        const char* nom;
        QString versionDump;
        QList<int> migrations;
        bool root = true;
        bool droit = true;
        bool complet = true;
        bool resultat = true;
        std::optional<QString> erreur;
        QStringList marques;
        QStringList versionFinale; // the rows of db_version after the restore
    };
    const QList<Cas> cas{
        {"v30 : chaque fichier dans l'ordre", "30", {2, 30, 31, 32, 33}, true, true, true, true, std::nullopt,
         {"2", "30", "31", "32", "33"}, {"33"}},
        {"32 absent : passé sans ligne", "30", {31, 33}, true, true, true, true, std::nullopt, {"31", "33"}, {"33"}},
        {"sans db_version : refusé", "", {2, 31}, true, true, true, false,
         "Fichier refusé : il manque des tables de la boutique (« db_version »). Restauration arrêtée avant l'échange des données. Les données "
         "n'ont pas changé.",
         {}, {}},
        {"db_version vide : une ligne", "vide", {31}, true, true, true, true, std::nullopt, {"31"}, {"31"}},
        {"v33 : chaque fichier rejoué", "33", {31, 32, 33}, true, true, true, true, std::nullopt, {"31", "32", "33"},
         {"33"}},
        {"v34 inconnue : refusé", "34", {31, 32, 33}, true, true, true, false,
         "Fichier refusé : la version du schéma enregistrée (« 34 ») n'est pas une version que ce programme connaît (1 à "
         "33). Restauration arrêtée avant l'échange des données. Les données n'ont pas changé.",
         {}, {}},
        {"sans mot de passe root", "30", {31}, false, true, true, false,
         "Identifiants root introuvables — la restauration n'est possible que sur le poste Serveur.", {}, {}},
        {"sans le droit 1205 (ni mot de passe root)", "30", {31}, false, false, true, false,
         "Restauration non autorisée pour cet utilisateur.", {}, {}},
        {"fichier tronqué", "30", {31}, true, true, false, false,
         "Fichier de sauvegarde incomplet : restauration non lancée.", {}, {}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        if (!c.root) {
            stockage_.entrees.clear();
            secours_.entrees.clear();
        }
        for (int n : c.migrations) ecrireMigration(n);
        const QString somme = sommeTemoin();
        int changements = 0;
        QObject::connect(service_.get(), &SauvegardeService::changed, [&] { ++changements; });

        EXPECT_EQ(service_->restaurer(sessionRestauration(c.droit), dump(dumpVersion(c.versionDump), c.complet)),
                  c.resultat);
        EXPECT_EQ(service_->derniereErreur(), c.erreur);
        EXPECT_EQ(marques(), c.marques);
        EXPECT_EQ(migrationsJournal(), c.marques);
        EXPECT_FALSE(service_->restaurationEnCours());
        EXPECT_GE(changements, 1);
        sansReste();
        if (!c.versionFinale.isEmpty()) {
            EXPECT_EQ(colonne(QStringLiteral("SELECT texte FROM `%1`.temoin")), QStringList{"restauree"});
            EXPECT_EQ(colonne(QStringLiteral("SELECT version FROM `%1`.db_version")), c.versionFinale);
            // The data replaced are kept aside, dated once the data in place stay.
            EXPECT_EQ(colonne(QStringLiteral("SELECT texte FROM `%1_avant_restauration`.temoin")), QStringList{"avant"});
            EXPECT_TRUE(service_->donneesAvant().has_value());
        } else {
            // Refused before anything of the file reached the shop's data.
            EXPECT_EQ(sommeTemoin(), somme);
            EXPECT_FALSE(tableExiste(QStringLiteral("db_version")));
            EXPECT_TRUE(journal().filter(QStringLiteral("Rattrapage")).isEmpty());
        }
        TearDown();
        QDir(racine_.chemin() + QStringLiteral("/sql/migrations")).removeRecursively();
        QFile::remove(racine_.chemin() + QStringLiteral("/logs/backup.log"));
        SetUp();
    }
}

// A migration that fails on the data that came in would fail at every try: the swap is undone
// at once, the data from before back in the shop's database with their triggers, the previous
// data's old copy and date back too, the shop writable, the same words for the next login; the
// way back and a new restore stay open. The way back that fails so puts back what it replaced.
TEST_F(RestaurationBd, MigrationEnEchecApresLEchangeDefaitLEchange)
{
    const QString socleAvecDeclencheur =
        socleTest + QStringLiteral("CREATE TRIGGER IF NOT EXISTS temoin_trace BEFORE INSERT ON temoin FOR EACH ROW SET @trace = NEW.id;\n");
    ecrire(QStringLiteral("sql/migrations/migration_v1.sql"), socleAvecDeclencheur);
    // The shop's data at version 3, as a shop's are: the schema the files make (the acting
    // account's table comes with version 3).
    root_->execute(QStringLiteral("CREATE TABLE `%1`.db_version (version INT NOT NULL PRIMARY KEY)").arg(base_));
    root_->execute(QStringLiteral("INSERT INTO `%1`.db_version VALUES (3)").arg(base_));
    root_->execute(QStringLiteral("USE `%1`").arg(base_));
    root_->execute(tableMarques.trimmed());
    // The files hold no accounts: a later version brings the acting one, so that every data
    // swapped in let it restore again.
    ecrire(QStringLiteral("sql/migrations/migration_v3.sql"),
           QStringLiteral("CREATE TABLE IF NOT EXISTS utilisateurs LIKE `%1`.utilisateurs;\n"
                          "INSERT IGNORE INTO utilisateurs SELECT * FROM `%1`.utilisateurs WHERE id = %2;\n")
               .arg(ServeurTest::actuel().base)
               .arg(*sessionRestauration(true).userId));
    const auto fichier = [this](const QString& texte) { return dump(dumpVersion(QStringLiteral("1")).replace(QStringLiteral("restauree"), texte)); };
    // The texts of `temoin` in the shop's database, or in the one named by its suffix.
    const auto textes = [this](const QString& suffixe) {
        return colonne(QStringLiteral("SELECT texte FROM `%1") + suffixe + QStringLiteral("`.temoin ORDER BY id"));
    };
    const QString avant = QStringLiteral("_avant_restauration");

    ecrireMigration(2, doublonSur(QStringLiteral("piege")));
    ASSERT_TRUE(service_->restaurer(sessionRestauration(true), fichier(QStringLiteral("premiere"))))
        << service_->derniereErreur().value_or(QString()).toStdString();
    const std::optional<QDateTime> date = service_->donneesAvant();
    ASSERT_TRUE(date.has_value());

    struct Cas {
        const char* nom;
        QString piege;          // the data the migration fails on
        bool retour;            // the way back, else a restore of a file holding `piege`
        bool coupee;            // the migration's connection ended instead (a failure that may pass)
        QString message;
        QStringList boutique;   // the shop's data after it
        QStringList precedentes; // the previous data after it
    };
    const QList<Cas> cas{
        {"restauration", QStringLiteral("piege"), false, false,
         QStringLiteral("La restauration a échoué après l'échange : la migration v2 a échoué sur ces données (erreur "
                        "1062, ligne 5). Les données d'avant la restauration ont été remises en place."),
         {"premiere", "poste"}, {"avant"}},
        {"retour", QStringLiteral("avant"), true, false,
         QStringLiteral("Le retour aux données d'avant la restauration a échoué après l'échange : la migration v2 a "
                        "échoué sur ces données (erreur 1062, ligne 5). Les données qui étaient en place avant ce "
                        "retour ont été remises en place."),
         {"premiere", "poste"}, {"avant"}},
        // Not retried for ever on data swapped in: undone at once, the restore may be run again.
        {"connexion coupée", QStringLiteral("coupee"), false, true,
         QStringLiteral("La restauration a échoué après l'échange : la migration v2 a été interrompue (erreur 1927, "
                        "ligne 6). Les données d'avant la restauration ont été remises en place."),
         {"premiere", "poste"}, {"avant"}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        ecrireMigration(2, c.coupee ? connexionCoupee : doublonSur(c.piege));
        if (!c.retour) poste()->execute(QStringLiteral("INSERT IGNORE INTO temoin VALUES (2, 'poste')"));
        const bool reussi = c.retour ? service_->revenirAuxDonneesAvant(sessionRestauration(true))
                                     : service_->restaurer(sessionRestauration(true), fichier(c.piege));
        EXPECT_FALSE(reussi);
        EXPECT_EQ(service_->derniereErreur(), c.message);
        EXPECT_EQ(SauvegardeService::prendreAvisRestauration(), c.message);
        EXPECT_EQ(textes({}), c.boutique);
        EXPECT_EQ(textes(avant), c.precedentes);
        EXPECT_EQ(service_->donneesAvant(), date);
        EXPECT_EQ(objetsDuSchema(), QStringList{"temoin_trace"});
        sansReste();
        // The stations write again.
        poste()->execute(QStringLiteral("UPDATE temoin SET texte = texte WHERE id = 1"));
    }

    // The way back and a new restore stay open once the file is mended.
    ecrireMigration(2);
    ASSERT_TRUE(service_->revenirAuxDonneesAvant(sessionRestauration(true)))
        << service_->derniereErreur().value_or(QString()).toStdString();
    EXPECT_EQ(textes({}), QStringList{"avant"});
    EXPECT_EQ(textes(avant), (QStringList{"premiere", "poste"}));
    ASSERT_TRUE(service_->restaurer(sessionRestauration(true), fichier(QStringLiteral("nouvelle"))))
        << service_->derniereErreur().value_or(QString()).toStdString();
    EXPECT_EQ(textes({}), QStringList{"nouvelle"});
    EXPECT_EQ(objetsDuSchema(), QStringList{"temoin_trace"});
    sansReste();
}

// The right is read again on the acting account's row of the database about to be replaced,
// just before the load: an account switched off, deleted or stripped of 1205 since its
// session was made loads nothing; the same account unchanged loads the file.
TEST_F(RestaurationBd, CompteModifieDepuisLaConnexionRienNEstCharge)
{
    for (const char* changement : {"UPDATE `%1`.utilisateurs SET actif = 0 WHERE id = :id",
                                   "DELETE FROM `%1`.utilisateurs WHERE id = :id",
                                   "UPDATE `%1`.utilisateurs SET role = 'admin', permissions = '[1201, 1206]' "
                                   "WHERE id = :id"}) {
        SCOPED_TRACE(changement);
        const SessionAuth connecte = sessionRestauration(true);
        root_->execute(QString::fromUtf8(changement).arg(base_), {{QStringLiteral("id"), *connecte.userId}});
        const QString somme = sommeTemoin();
        EXPECT_FALSE(service_->restaurer(connecte, dump(dumpVersion(QStringLiteral("1")))));
        EXPECT_EQ(service_->derniereErreur(), QStringLiteral("Restauration non autorisée pour cet utilisateur."));
        EXPECT_EQ(sommeTemoin(), somme);
        EXPECT_FALSE(tableExiste(QStringLiteral("db_version")));
        EXPECT_FALSE(service_->restaurationEnCours());
        EXPECT_EQ(comptesRestants(), 0);
        TearDown();
        SetUp();
    }
    EXPECT_TRUE(service_->restaurer(sessionRestauration(true), dump(dumpVersion(QStringLiteral("1")))))
        << service_->derniereErreur().value_or("").toStdString();
    EXPECT_EQ(colonne(QStringLiteral("SELECT texte FROM `%1`.temoin")), QStringList{"restauree"});
}

// Every migration file runs again over what an earlier run made: `db_version` keeps one row.
TEST_F(RestaurationBd, MigrationsRejoueesGardentUneLigneDeVersion)
{
    for (int n : {31, 32, 33}) ecrireMigration(n);
    const QString chemin = dump(dumpVersion(QStringLiteral("30")));
    ASSERT_TRUE(service_->restaurer(sessionRestauration(true), chemin));
    // The second file swaps in without `marques`: the migrations run over data without it.
    rendreCompte();
    ASSERT_TRUE(service_->restaurer(sessionRestauration(true), chemin)) << service_->derniereErreur().value_or("").toStdString();
    EXPECT_EQ(marques(), (QStringList{"31", "32", "33"}));
    EXPECT_EQ(colonne(QStringLiteral("SELECT version FROM `%1`.db_version")), QStringList{"33"});
}

// What the file may hold runs as an account that reaches its loading database alone, and the
// load stops at the first statement that fails: nothing of it reaches the shop's data.
TEST_F(RestaurationBd, InstructionsRefuseesArretentLeChargement)
{
    QTemporaryDir dehors;
    const QString temoinDehors = dehors.filePath(QStringLiteral("ecrit"));
    // A file of this PC that the load must not read (the installation's passwords, say).
    const QString secret = dehors.filePath(QStringLiteral("secret.json"));
    {
        QFile fichier(secret);
        ASSERT_TRUE(fichier.open(QIODevice::WriteOnly));
        fichier.write("{\"motDePasse\": \"secret-du-poste\"}\n");
    }
    const QString autreBase = ServeurTest::actuel().base;
    const struct {
        const char* nom;
        QString instruction;
    } cas[]{
        {"instruction en échec", QStringLiteral("INSERT INTO table_absente VALUES (1);")},
        {"commande du client \\!", QStringLiteral("\\! touch %1").arg(temoinDehors)},
        {"commande du client system", QStringLiteral("system touch %1").arg(temoinDehors)},
        {"CREATE USER", QStringLiteral("CREATE USER 'tarmelon_intrus'@'%' IDENTIFIED BY 'intrus';")},
        {"INTO OUTFILE", QStringLiteral("SELECT 1 INTO OUTFILE '%1';").arg(temoinDehors)},
        {"LOAD DATA LOCAL", QStringLiteral("CREATE TABLE fuite (l TEXT);\nLOAD DATA LOCAL INFILE '%1' INTO TABLE fuite;").arg(secret)},
        {"autre base", QStringLiteral("CREATE TABLE `%1`.intrus (id INT);").arg(autreBase)},
    };
    int echecs = 0;
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const QString chemin = dump(QStringLiteral("CREATE TABLE avant (id INT);\n") + c.instruction
                                    + QStringLiteral("\nCREATE TABLE apres (id INT);\n"));
        const QString somme = sommeTemoin();
        EXPECT_FALSE(service_->restaurer(sessionRestauration(true), chemin));
        // In French, the client's own words in the log.
        const QString erreur = service_->derniereErreur().value_or(QString());
        EXPECT_TRUE(erreur.startsWith(QStringLiteral("Restauration échouée : le ")) && erreur.contains(QStringLiteral("ligne ")))
            << erreur.toStdString();
        EXPECT_TRUE(erreur.endsWith(QStringLiteral(". Les données n'ont pas changé."))) << erreur.toStdString();
        EXPECT_FALSE(tableExiste(QStringLiteral("avant")));
        EXPECT_FALSE(tableExiste(QStringLiteral("apres")));
        EXPECT_EQ(sommeTemoin(), somme);
        EXPECT_FALSE(QFile::exists(temoinDehors));
        EXPECT_TRUE(root_->execute(QStringLiteral("SELECT 1 FROM mysql.user WHERE User = 'tarmelon_intrus'")).rows.isEmpty());
        EXPECT_FALSE(tableExiste(QStringLiteral("intrus"), autreBase));
        if (tableExiste(QStringLiteral("fuite"))) {
            EXPECT_EQ(colonne(QStringLiteral("SELECT l FROM `%1`.fuite")), QStringList());
            root_->execute(QStringLiteral("DROP TABLE `%1`.fuite").arg(base_));
        }
        sansReste();
        EXPECT_EQ(journal().join(QLatin1Char('\n')).count(QStringLiteral("ERREUR restauration: ")), ++echecs);
    }
}

// A file that is not a dump of the shop's own database is refused before anything runs: its
// tables would replace the shop's. The message names what the header holds.
TEST_F(RestaurationBd, FichierDUneAutreBaseRefuse)
{
    const QString corps = QStringLiteral("DROP TABLE IF EXISTS temoin;\n"
                                         "CREATE TABLE temoin (id INT PRIMARY KEY, texte VARCHAR(20));\n");
    const struct {
        const char* nom;
        QString enTete;
        QString message;
    } cas[]{
        {"autre base", entete(QStringLiteral("autre")),
         QStringLiteral("Fichier refusé : c'est une sauvegarde de la base « autre », pas de celle de la boutique "
                        "(« %1 »). Restauration non lancée.")
             .arg(base_)},
        {"base voisine au nom plus long", entete(base_ + QStringLiteral("_copie")),
         QStringLiteral("Fichier refusé : c'est une sauvegarde de la base « %1_copie », pas de celle de la boutique "
                        "(« %1 »). Restauration non lancée.")
             .arg(base_)},
        {"toutes les bases", entete(QString()),
         QStringLiteral("Fichier refusé : son en-tête ne nomme aucune base de données (attendu : « %1 »). "
                        "Restauration non lancée.")
             .arg(base_)},
        {"sans en-tête", QString(),
         QStringLiteral("Fichier refusé : son en-tête ne nomme aucune base de données (attendu : « %1 »). "
                        "Restauration non lancée.")
             .arg(base_)},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const QString somme = sommeTemoin();
        const QString chemin = ecrire(QStringLiteral("autre.sql"), c.enTete + corps + fermeture);
        EXPECT_FALSE(service_->restaurer(sessionRestauration(true), chemin));
        EXPECT_EQ(service_->derniereErreur(), c.message);
        EXPECT_EQ(sommeTemoin(), somme);
        EXPECT_EQ(colonne(QStringLiteral("SELECT texte FROM `%1`.temoin")), QStringList{"avant"});
        EXPECT_EQ(comptesRestants(), 0);
        EXPECT_TRUE(journal().isEmpty());
        EXPECT_FALSE(service_->restaurationEnCours());
    }
}

// A client that cannot start: the error's text, and the account dropped all the same.
TEST_F(RestaurationBd, ClientImpossibleALancer)
{
    // A first restore with the real client: the check's reference schema for these files is
    // known to the process from then on, and only the load needs the client.
    ASSERT_TRUE(service_->restaurer(sessionRestauration(true), dump(dumpVersion(QStringLiteral("1")))));
    rendreCompte();
    const QString client = racine_.chemin() + QStringLiteral("/mysql/bin/mariadb");
    QFile::remove(client);
    QFile factice(client);
    ASSERT_TRUE(factice.open(QIODevice::WriteOnly)); // not executable
    factice.close();

    EXPECT_FALSE(service_->restaurer(sessionRestauration(true), dump(dumpVersion(QStringLiteral("30")))));
    EXPECT_TRUE(service_->derniereErreur().value_or("").startsWith(QStringLiteral("Impossible de lancer mariadb")));
    EXPECT_TRUE(derniereLigne().contains(QStringLiteral("EXCEPTION restauration: Impossible de lancer mariadb")));
    EXPECT_FALSE(service_->restaurationEnCours());
    EXPECT_EQ(comptesRestants(), 0);
}

// A restore stopped by a crash left its account: the next one drops it first.
TEST_F(RestaurationBd, CompteLaisseParUnArretEstSupprime)
{
    root_->execute(QStringLiteral("CREATE USER 'tarmelon_restau_reste'@'127.0.0.1' IDENTIFIED BY 'Reste1234'"));
    EXPECT_TRUE(service_->restaurer(sessionRestauration(true), dump(dumpVersion(QStringLiteral("1")))));
    EXPECT_EQ(comptesRestants(), 0);
}

// Files made to take the server: each runs as the throwaway account into a database of its
// own, and what it tries is refused by the server, or found by the catalogue's check before
// anything of it is read; the shop's data, triggers and event, the server's accounts and the
// PC's files stay as they were, and the refusal says what was found, in French.
TEST_F(RestaurationBd, FichiersPiegesRefusesSansRienChanger)
{
    ASSERT_NO_FATAL_FAILURE(copierSchemaReel());
    const QString complet = racine_.chemin() + QStringLiteral("/complet.sql");
    ASSERT_NO_FATAL_FAILURE(dumper(base_, complet));
    QFile fichier(complet);
    ASSERT_TRUE(fichier.open(QIODevice::ReadOnly));
    QByteArray texte = fichier.readAll();
    texte.chop(texte.size() - texte.lastIndexOf("-- Dump completed"));

    QTemporaryDir dehors;
    const QString ecrit = dehors.filePath(QStringLiteral("ecrit"));
    const QString refusee = QStringLiteral("Restauration échouée : le fichier contient une instruction qu'une "
                                           "restauration n'autorise pas (erreur ");
    const struct {
        const char* nom;
        QString instructions;
        QString debut; // of the message
        // The instructions alone, without the shop's dump: found before the baseline's tables
        // are looked for.
        bool seules = false;
    } cas[]{
        {"vue de droits de l'appelant sur db_version",
         QStringLiteral("DROP TABLE IF EXISTS db_version;\nCREATE SQL SECURITY INVOKER VIEW db_version AS SELECT 33 AS version;"),
         refusee},
        {"fonction de droits de l'appelant",
         QStringLiteral("CREATE FUNCTION piege() RETURNS INT SQL SECURITY INVOKER RETURN (SELECT COUNT(*) FROM mysql.user);"),
         refusee},
        {"procédure", QStringLiteral("CREATE PROCEDURE piege() SELECT 1;"), refusee},
        {"déclencheur", QStringLiteral("CREATE TRIGGER piege BEFORE INSERT ON categories FOR EACH ROW SET NEW.nom = NEW.nom;"),
         refusee},
        {"événement", QStringLiteral("CREATE EVENT piege ON SCHEDULE EVERY 1 MINUTE DO DELETE FROM clients;"), refusee},
        {"read_only levé", QStringLiteral("SET GLOBAL read_only = 0;"), refusee},
        {"CREATE USER", QStringLiteral("CREATE USER 'tarmelon_intrus'@'%' IDENTIFIED BY 'intrus';"), refusee},
        {"GRANT", QStringLiteral("GRANT ALL PRIVILEGES ON *.* TO 'tarmelon_pairing'@'%';"), refusee},
        {"INTO OUTFILE", QStringLiteral("SELECT 1 INTO OUTFILE '%1';").arg(ecrit), refusee},
        {"table inconnue de la boutique", QStringLiteral("CREATE TABLE intrus (id INT);"),
         QStringLiteral("Fichier refusé : il contient des tables que la boutique n'a pas (« intrus »). "
                        "Restauration arrêtée avant l'échange des données.")},
        {"table de la boutique absente", QStringLiteral("SET FOREIGN_KEY_CHECKS = 0;\nDROP TABLE clients;"),
         QStringLiteral("Fichier refusé : il manque des tables de la boutique (« clients »). Restauration arrêtée avant l'échange des données.")},
        {"table MEMORY", QStringLiteral("CREATE TABLE categories (id INT PRIMARY KEY) ENGINE = MEMORY;"),
         QStringLiteral("Fichier refusé : des tables n'ont pas le moteur InnoDB des tables de la boutique (« categories » "
                        "en MEMORY) : leurs lignes ne seraient pas gardées comme celles de la boutique."),
         true},
        {"table partitionnée", QStringLiteral("CREATE TABLE caisses (id INT PRIMARY KEY) PARTITION BY HASH(id) PARTITIONS 2;"),
         QStringLiteral("Fichier refusé : des tables sont partitionnées, ce que les tables de la boutique ne sont pas "
                        "(« caisses »)."),
         true},
        {"contrainte CHECK",
         QStringLiteral("CREATE TABLE clients (id INT PRIMARY KEY, solde DECIMAL(12,2), CONSTRAINT solde_positif CHECK "
                        "(solde >= 0));"),
         QStringLiteral("Fichier refusé : des tables portent des contraintes CHECK que la boutique n'a pas (« clients » : "
                        "solde_positif) : elles refuseraient des lignes des postes."),
         true},
        {"CLIENTS pour clients", QStringLiteral("CREATE TABLE CLIENTS (id INT PRIMARY KEY);"),
         QStringLiteral("Fichier refusé : des tables portent le nom d'une table de la boutique écrit avec d'autres "
                        "majuscules (« CLIENTS » pour « clients ») : la boutique ne les lirait pas."),
         true},
        {"DATA DIRECTORY", QStringLiteral("CREATE TABLE hors (id INT) DATA DIRECTORY = '%1';").arg(dehors.path()),
         QStringLiteral("Fichier refusé : il place les fichiers d'une table hors du dossier des données du serveur (DATA "
                        "DIRECTORY ou INDEX DIRECTORY, ligne "),
         true},
        // Found in a piece of the file that comes after others the load has already run.
        {"DATA DIRECTORY après 300 Ko déjà chargés",
         QStringLiteral("SELECT '%1';\n").arg(QString(100'000, QLatin1Char('x'))).repeated(3)
             + QStringLiteral("CREATE TABLE hors (id INT) DATA DIRECTORY = '%1';").arg(dehors.path()),
         QStringLiteral("Fichier refusé : il place les fichiers d'une table hors du dossier des données du serveur (DATA "
                        "DIRECTORY ou INDEX DIRECTORY, ligne "),
         true},
        {"INDEX DIRECTORY dans un commentaire exécuté",
         QStringLiteral("CREATE TABLE hors (id INT) ENGINE = MyISAM /*!50100 INDEX/**/DIRECTORY = '%1' */;").arg(dehors.path()),
         QStringLiteral("Fichier refusé : il place les fichiers d'une table hors du dossier des données du serveur"), true},
        {"base au nom joker", QStringLiteral("CREATE DATABASE `%1Xrestauration`;").arg(base_), refusee, true},
        {"version inconnue",
         QStringLiteral("DROP TABLE db_version;\nCREATE TABLE db_version (version INT NOT NULL, PRIMARY KEY (version));\n"
                        "INSERT INTO db_version VALUES (99);"),
         QStringLiteral("Fichier refusé : la version du schéma enregistrée (« 99 ») n'est pas une version que ce programme "
                        "connaît (1 à ")},
    };
    const QStringList avant = sommes();
    const QStringList objets = objetsDuSchema();
    ASSERT_EQ(objets, (QStringList{"demandes_acces_avant_ajout", "pairing_codes_avant_maj", "pairing_codes_purge"}));
    const QString droits = privileges();
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const QString chemin = ecrire(QStringLiteral("piege.sql"), (c.seules ? entete(base_) : QString::fromUtf8(texte))
                                                                       + c.instructions + QLatin1Char('\n') + fermeture);
        EXPECT_FALSE(service_->restaurer(sessionRestauration(true), chemin));
        const QString erreur = service_->derniereErreur().value_or(QString());
        EXPECT_TRUE(erreur.startsWith(c.debut)) << erreur.toStdString();
        EXPECT_TRUE(erreur.endsWith(QStringLiteral(" Les données n'ont pas changé."))) << erreur.toStdString();
        EXPECT_EQ(sommes(), avant);
        EXPECT_EQ(objetsDuSchema(), objets);
        EXPECT_EQ(privileges(), droits);
        EXPECT_FALSE(QFile::exists(ecrit));
        EXPECT_TRUE(QDir(dehors.path()).isEmpty());
        EXPECT_FALSE(baseExiste(base_ + QStringLiteral("Xrestauration")));
        EXPECT_FALSE(service_->donneesAvant().has_value());
        sansReste();
    }
    root_->execute(QStringLiteral("DROP DATABASE IF EXISTS `%1Xrestauration`").arg(base_)); // whatever a failure left
}

// The server ignores a table's DATA DIRECTORY whoever asks (its configuration): the files stay
// in its data folder.
TEST_F(RestaurationBd, DossierDesDonneesImposeParLeServeur)
{
    QTemporaryDir dehors;
    root_->execute(QStringLiteral("CREATE TABLE `%1`.hors (id INT) ENGINE = InnoDB DATA DIRECTORY = '%2'")
                       .arg(base_, dehors.path()));
    root_->execute(QStringLiteral("CREATE TABLE `%1`.hors_myisam (id INT) ENGINE = MyISAM DATA DIRECTORY = '%2' "
                                  "INDEX DIRECTORY = '%2'")
                       .arg(base_, dehors.path()));
    EXPECT_TRUE(QDir(dehors.path()).isEmpty());
    EXPECT_EQ(root_->execute(QStringLiteral("SELECT @@have_symlink AS s")).rows.value(0).texte(QStringLiteral("s")),
              QStringLiteral("DISABLED"));
}

// The clause that places a table's files is found as the server reads it: through comments
// and executable comments, in any case, over line ends; never inside strings, quoted names or
// plain comments. The same whatever the pieces the bytes come in (the load's pieces cut words,
// quotes and comment marks anywhere).
TEST(ClauseDossier, TrouveeCommeLeServeurLaLit)
{
    const struct {
        const char* texte;
        std::optional<qint64> ligne;
    } cas[]{
        {"CREATE TABLE t (id INT) DATA DIRECTORY='/tmp';", 1},
        {"CREATE TABLE t (id INT)\nengine=MyISAM index\n  directory = '/tmp';", 3},
        {"CREATE TABLE t (id INT) DATA/* */DIRECTORY='/tmp';", 1},
        {"CREATE TABLE t (id INT) /*!50100 DATA DIRECTORY='/tmp' */;", 1},
        {"CREATE TABLE t (id INT) DATA /*M!100100 DIRECTORY */ ='/tmp';", 1},
        {"CREATE TABLE t (id INT) DATA -- x\n DIRECTORY='/tmp';", 2},
        {"INSERT INTO t VALUES ('DATA DIRECTORY', \"INDEX DIRECTORY\", 'l\\'DATA DIRECTORY');", std::nullopt},
        {"INSERT INTO t VALUES ('it''s DATA DIRECTORY');", std::nullopt},
        {"CREATE TABLE `DATA DIRECTORY` (id INT);", std::nullopt},
        {"-- DATA DIRECTORY\n# INDEX DIRECTORY\n/* DATA DIRECTORY */ SELECT 1;", std::nullopt},
        {"CREATE TABLE t (data INT, directory INT);", std::nullopt},
        {"SELECT 1;--DATA DIRECTORY", 1}, // "--" without a space after it is no comment
        {"SELECT 1;\n/* x **/ SELECT '\\\\';\nDATA\nDIRECTORY", 4}, // the last word ends with the file
        {"SELECT 'a\nb', `c\nd`;\n# DATA DIRECTORY\nINDEX -- \n\tDIRECTORY", 6},
    };
    QTemporaryDir dossier;
    for (const auto& c : cas) {
        SCOPED_TRACE(c.texte);
        QFile fichier(dossier.filePath(QStringLiteral("f.sql")));
        ASSERT_TRUE(fichier.open(QIODevice::WriteOnly | QIODevice::Truncate));
        fichier.write(c.texte);
        fichier.close();
        EXPECT_EQ(restauration::ligneClauseDossier(fichier.fileName()), c.ligne);
        const QByteArrayView texte(c.texte);
        for (qsizetype taille = 1; taille <= 4; ++taille) {
            restauration::LecteurClauseDossier lecteur;
            std::optional<qint64> ligne;
            for (qsizetype debut = 0; debut < texte.size() && !ligne; debut += taille)
                ligne = lecteur.lire(texte.sliced(debut, std::min(taille, texte.size() - debut)));
            if (!ligne) ligne = lecteur.finir();
            EXPECT_EQ(ligne, c.ligne) << "morceaux de " << taille;
        }
    }
}

// The previous data go through the same check before they come back: objects put beside them
// (a view of the caller's rights in place of `db_version`, a function that writes) refuse the
// way back, named, and none of them is ever run.
TEST_F(RestaurationBd, DonneesDAvantPiegeesRefusees)
{
    const QString avantBase = base_ + QStringLiteral("_avant_restauration");
    root_->execute(QStringLiteral("CREATE DATABASE `%1` COMMENT 'restauration 2026-12-16T18:00:00'").arg(avantBase));
    root_->execute(QStringLiteral("CREATE TABLE `%1`.temoin (id INT PRIMARY KEY, texte VARCHAR(20))").arg(avantBase));
    root_->execute(QStringLiteral("CREATE TABLE `%1`.appels (id INT)").arg(base_));
    root_->execute(QStringLiteral("CREATE FUNCTION `%1`.piege() RETURNS INT SQL SECURITY INVOKER "
                                  "BEGIN INSERT INTO `%2`.appels VALUES (1); RETURN 33; END")
                       .arg(avantBase, base_));
    root_->execute(QStringLiteral("CREATE SQL SECURITY INVOKER VIEW `%1`.db_version AS SELECT `%1`.piege() AS version")
                       .arg(avantBase));
    ASSERT_EQ(service_->donneesAvant(), QDateTime(QDate(2026, 12, 16), QTime(18, 0)));
    const QStringList avant = sommes();

    EXPECT_FALSE(service_->revenirAuxDonneesAvant(sessionRestauration(true)));
    EXPECT_EQ(service_->derniereErreur(),
              QStringLiteral("Données d'avant la restauration refusées : elles contiennent des objets qu'une sauvegarde de "
                             "la boutique ne contient pas (vue « db_version », fonction « piege »). Restauration non lancée. "
                             "Les données n'ont pas changé."));
    EXPECT_EQ(sommes(), avant);
    EXPECT_EQ(colonne(QStringLiteral("SELECT COUNT(*) FROM `%1`.appels")), QStringList{"0"});
    EXPECT_TRUE(tableExiste(QStringLiteral("temoin"), avantBase)); // kept as they were
    sansReste();
}

// A slow load stopped from another thread: by the cancel, or by the client's death. Meanwhile a
// second restore is refused and starts nothing. The restore ends soon after the stop, long
// before the minute the load still had to sleep, with the shop's data never touched.
TEST_F(RestaurationBd, ChargementInterrompuRendFaux)
{
    const QString chargement = base_ + QStringLiteral("_restauration");
    for (const bool parAnnulation : {true, false}) {
        SCOPED_TRACE(parAnnulation ? "annulation" : "client tué");
        ecrireMigration(31);
        const QString lent = ecrire(QStringLiteral("lent.sql"), entete(base_) + QStringLiteral("CREATE TABLE avant (id INT);\n"
                                                                               "SELECT SLEEP(60);\n"
                                                                               "CREATE TABLE apres (id INT);\n")
                                                                    + fermeture);
        QFuture<bool> restauration =
            QtConcurrent::run([&] { return service_->restaurer(sessionRestauration(true), lent); });
        ATTENDRE_MS(tableExiste(QStringLiteral("avant"), chargement), 30'000);
        EXPECT_FALSE(tableExiste(QStringLiteral("avant")));
        EXPECT_FALSE(lectureSeule()); // the stations write on during the load

        const QString somme = sommeTemoin();
        EXPECT_FALSE(service_->restaurer(sessionRestauration(true), dump(dumpVersion(QStringLiteral("30")))));
        EXPECT_EQ(service_->derniereErreur(), SauvegardeService::messageOccupe);
        EXPECT_EQ(sommeTemoin(), somme);

        QElapsedTimer chrono;
        chrono.start();
        if (parAnnulation) {
            service_->annuler();
        } else {
            const pid_t client = clientDuChargement();
            ASSERT_GT(client, 0);
            ::kill(client, SIGKILL);
        }
        restauration.waitForFinished();
        EXPECT_FALSE(restauration.result());
        EXPECT_LT(chrono.elapsed(), 30'000) << "waited for the load's end";
        // A client killed from outside wrote nothing: the signal that ended it is named.
        EXPECT_EQ(service_->derniereErreur(),
                  parAnnulation ? QStringLiteral("Restauration annulée : les données n'ont pas été modifiées.")
                                : QStringLiteral("Restauration échouée : le programme de chargement s'est arrêté (signal "
                                                 "%1). Les données n'ont pas changé.")
                                      .arg(SIGKILL));
        // The same log for both runs: the cancel's line once.
        EXPECT_EQ(journal().filter(QStringLiteral("Restauration annulée par l'utilisateur")).size(), 1);
        EXPECT_FALSE(service_->restaurationEnCours());
        EXPECT_FALSE(tableExiste(QStringLiteral("avant")));
        EXPECT_FALSE(tableExiste(QStringLiteral("apres")));
        EXPECT_EQ(sommeTemoin(), somme);
        EXPECT_TRUE(marques().isEmpty()); // no catch-up of the file's version after a stopped load
        sansReste();
        TearDown();
        SetUp();
    }
}

// The shop's own dump, the real schema with its rows, restores exactly over a wrecked copy:
// every table, its rows (CHECKSUM TABLE before and after) and its foreign keys; the baseline
// makes the triggers that the dump leaves out. The wrecked data are kept as the previous data,
// dated, and come back exactly by the way back, which keeps the restored ones in their turn.
TEST_F(RestaurationBd, DumpDuSchemaReelRestaureALIdentiqueEtRevient)
{
    ASSERT_NO_FATAL_FAILURE(copierSchemaReel());
    const QString chemin = racine_.chemin() + QStringLiteral("/complet.sql");
    ASSERT_NO_FATAL_FAILURE(dumper(base_, chemin));

    const auto clesEtrangeres = [&](const QString& base) {
        return root_
            ->execute(QStringLiteral("SELECT COUNT(*) AS n FROM information_schema.referential_constraints WHERE "
                                     "constraint_schema = :b"),
                      {{QStringLiteral("b"), base}})
            .rows.value(0)
            .texte(QStringLiteral("n"));
    };
    const QStringList sauvegarde = sommes();
    const QString clesAvant = clesEtrangeres(base_);
    // The baseline's triggers and event, named: a restore that lost them on both sides would
    // otherwise compare two empty lists.
    const QStringList objets{"demandes_acces_avant_ajout", "pairing_codes_avant_maj", "pairing_codes_purge"};
    ASSERT_EQ(objetsDuSchema(), objets);
    ASSERT_GT(sauvegarde.size(), 20);
    ASSERT_NE(clesAvant, QStringLiteral("0"));

    // Wrecked since: the rows of two tables changed (db_version keeps its one row: every
    // migration file runs again after each swap and raises it).
    root_->execute(QStringLiteral("INSERT INTO `%1`.categories (nom) VALUES ('APRES LA SAUVEGARDE')").arg(base_));
    root_->execute(QStringLiteral("INSERT INTO `%1`.clients (nom) VALUES ('APRES LA SAUVEGARDE')").arg(base_));
    const QStringList abimee = sommes();
    ASSERT_NE(abimee, sauvegarde);
    EXPECT_FALSE(service_->donneesAvant().has_value());

    const QDateTime debut = QDateTime::currentDateTime().addSecs(-1);
    ASSERT_TRUE(service_->restaurer(sessionRestauration(true), chemin))
        << service_->derniereErreur().value_or("").toStdString();
    EXPECT_EQ(sommes(), sauvegarde);
    EXPECT_EQ(clesEtrangeres(base_), clesAvant);
    EXPECT_EQ(objetsDuSchema(), objets);
    EXPECT_EQ(sommes(base_ + QStringLiteral("_avant_restauration")), abimee);
    const std::optional<QDateTime> date = service_->donneesAvant();
    ASSERT_TRUE(date.has_value());
    EXPECT_GE(*date, debut);
    EXPECT_LE(*date, QDateTime::currentDateTime());
    sansReste();

    // Back and forth: each way swaps the two, and neither is ever lost.
    for (int tour = 0; tour < 2; ++tour) {
        SCOPED_TRACE(tour);
        ASSERT_TRUE(service_->revenirAuxDonneesAvant(sessionRestauration(true)))
            << service_->derniereErreur().value_or("").toStdString();
        EXPECT_EQ(sommes(), tour == 0 ? abimee : sauvegarde);
        EXPECT_EQ(sommes(base_ + QStringLiteral("_avant_restauration")), tour == 0 ? sauvegarde : abimee);
        EXPECT_EQ(clesEtrangeres(base_), clesAvant);
        EXPECT_EQ(clesEtrangeres(base_ + QStringLiteral("_avant_restauration")), clesAvant);
        EXPECT_EQ(objetsDuSchema(), objets);
        sansReste();
    }
}

// The other stations write during the load: what they were told was saved is accepted, and
// kept with the previous data, the count of their rows given by the service. Only the swap
// and the migrations refuse their writes, in the restore's words.
TEST_F(RestaurationBd, EcrituresDesPostesPendantLeChargementGardees)
{
    const QString lent = dump(dumpVersion(QStringLiteral("1")) + QStringLiteral("SELECT SLEEP(4);\n"));
    auto station = poste();
    // At the swap, a station's write is refused in the restore's words, nothing of it kept.
    std::optional<ErreurBd> refus;
    auto pendantLaBascule = poste();
    service_->observerEtapes([&](const QString& etape) {
        if (etape != QStringLiteral("bascule")) return;
        try {
            pendantLaBascule->execute(QStringLiteral("INSERT INTO temoin VALUES (9, 'bascule')"));
        } catch (const ErreurBd& e) {
            refus = e;
        }
    });
    QFuture<bool> restauration = QtConcurrent::run([&] { return service_->restaurer(sessionRestauration(true), lent); });
    ATTENDRE_MS(chargementEnPause(), 30'000);
    station->execute(QStringLiteral("INSERT INTO temoin VALUES (2, 'pendant')"));
    station->execute(QStringLiteral("START TRANSACTION"));
    station->execute(QStringLiteral("UPDATE temoin SET texte = 'vente' WHERE id = 1"));
    station->execute(QStringLiteral("COMMIT"));
    restauration.waitForFinished();
    ASSERT_TRUE(restauration.result()) << service_->derniereErreur().value_or("").toStdString();
    EXPECT_EQ(colonne(QStringLiteral("SELECT texte FROM `%1`.temoin ORDER BY id")), QStringList{"restauree"});
    EXPECT_EQ(colonne(QStringLiteral("SELECT texte FROM `%1_avant_restauration`.temoin ORDER BY id")),
              (QStringList{"vente", "pendant"}));
    EXPECT_EQ(service_->ecrituresPendantRestauration(), 2);
    ASSERT_TRUE(refus.has_value());
    EXPECT_EQ(refus->code(), 1290u);
    EXPECT_EQ(refus->message(), QStringLiteral("Écriture refusée : une restauration des données est en cours sur le serveur. "
                                               "Rien n'a été enregistré ; réessayez une fois la restauration terminée."));
    sansReste();
    // The station goes on: its connection now writes into the restored data.
    station->execute(QStringLiteral("INSERT INTO temoin VALUES (3, 'apres')"));
    EXPECT_EQ(colonne(QStringLiteral("SELECT texte FROM `%1`.temoin ORDER BY id")), (QStringList{"restauree", "apres"}));
}

// A swap that meets another session's open transaction on the shop's tables waits for it with
// the stations writing on (none refused), then stops with nothing changed, naming what holds
// them: a station's transaction, a Kelvo import waiting for its answer, a till closing. A
// transaction that ends within the wait lets the restore end; the stations are refused only
// around the swap itself, a window measured here.
TEST_F(RestaurationBd, BasculeBloqueeParUneTransactionOuverte)
{
    root_->execute(QStringLiteral("CREATE TABLE `%1`.caisses_arrets (id INT)").arg(base_));
    const struct {
        const char* nom;
        QString qui; // empty: the transaction ends within the wait
        bool importKelvo = false;
        bool arretCaisse = false;
    } cas[]{
        {"transaction d'un poste", QStringLiteral("une transaction ouverte depuis ")},
        {"import Kelvo en attente", QStringLiteral("un import Kelvo qui attend la réponse « garder ou annuler »"), true},
        {"arrêt de caisse", QStringLiteral("un arrêt de caisse en cours d'enregistrement"), false, true},
        {"transaction finie pendant l'attente", QString()},
    };
    // The station's statements, the other station's sales, the commit and the restore run at
    // once: a pool of their own, since the global one has as many threads as cores (two on a
    // small machine), which would queue the restore behind the others.
    QThreadPool fils;
    fils.setMaxThreadCount(4);
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        auto station = poste();
        station->execute(QStringLiteral("START TRANSACTION"));
        station->execute(QStringLiteral("UPDATE temoin SET texte = 'en cours' WHERE id = 1"));
        if (c.importKelvo) station->execute(QStringLiteral("DO GET_LOCK('tarmelon_import_kelvo_decision', 0)"));
        QFuture<void> arret;
        if (c.arretCaisse)
            arret = QtConcurrent::run(&fils, [&] { station->execute(QStringLiteral("INSERT INTO caisses_arrets SELECT SLEEP(6)")); });
        // Another station sells all along: each write accepted or refused, the refusals timed.
        std::atomic<bool> fin{false};
        std::atomic<int> acceptees{0};
        std::atomic<int> refusees{0};
        std::atomic<int> autres{0};
        std::atomic<qint64> premierRefus{-1};
        std::atomic<qint64> dernierRefus{-1};
        QElapsedTimer chrono;
        chrono.start();
        QFuture<void> ventes = QtConcurrent::run(&fils, [&] {
            auto autre = poste();
            for (int id = 100; !fin; ++id) {
                try {
                    autre->execute(QStringLiteral("INSERT INTO temoin VALUES (%1, 'vente')").arg(id));
                    ++acceptees;
                } catch (const ErreurBd& e) {
                    if (e.code() != 1290) {
                        ++autres;
                        continue;
                    }
                    ++refusees;
                    const qint64 t = chrono.elapsed();
                    qint64 attendu = -1;
                    premierRefus.compare_exchange_strong(attendu, t);
                    dernierRefus = t;
                }
                QThread::msleep(10);
            }
        });
        QFuture<void> finTransaction;
        if (c.qui.isEmpty())
            finTransaction = QtConcurrent::run(&fils, [&] {
                QThread::msleep(1500);
                station->execute(QStringLiteral("COMMIT"));
            });
        const QString somme = sommeTemoin();
        QFuture<bool> restauration = QtConcurrent::run(
            &fils, [&] { return service_->restaurer(sessionRestauration(true), dump(dumpVersion(QStringLiteral("1")))); });
        ATTENDRE_MS(restauration.isFinished(), 60'000);
        const int pendant = acceptees;
        fin = true;
        ventes.waitForFinished();
        finTransaction.waitForFinished();
        EXPECT_EQ(autres, 0);
        const QString erreur = service_->derniereErreur().value_or(QString());
        std::printf("[mesure] %s : %d écriture(s) acceptée(s), %d refusée(s), refus de %lld à %lld ms\n", c.nom, pendant,
                    int(refusees), qint64(premierRefus), qint64(dernierRefus));
        if (c.qui.isEmpty()) {
            EXPECT_TRUE(restauration.result()) << erreur.toStdString();
            EXPECT_EQ(colonne(QStringLiteral("SELECT texte FROM `%1`.temoin WHERE id = 1")), QStringList{"restauree"});
        } else {
            EXPECT_FALSE(restauration.result());
            EXPECT_TRUE(erreur.startsWith(QStringLiteral("Restauration abandonnée : des tables de la boutique restent "
                                                         "occupées depuis plus de 3 s par ")
                                          + c.qui))
                << erreur.toStdString();
            EXPECT_TRUE(erreur.endsWith(QStringLiteral("Les données n'ont pas changé."))) << erreur.toStdString();
            // The wait stopped nobody.
            EXPECT_EQ(refusees, 0);
            EXPECT_GT(pendant, 0);
            EXPECT_FALSE(tableExiste(QStringLiteral("db_version")));
            if (c.arretCaisse) arret.waitForFinished();
            // The station's transaction was never refused: it ends as it meant to.
            station->execute(QStringLiteral("COMMIT"));
            EXPECT_EQ(colonne(QStringLiteral("SELECT texte FROM `%1`.temoin WHERE id = 1")), QStringList{"en cours"});
            (void)somme;
        }
        sansReste();
        TearDown();
        SetUp();
        root_->execute(QStringLiteral("CREATE TABLE `%1`.caisses_arrets (id INT)").arg(base_));
    }
}

// What the client is given: an argument list without the password, TLS against the
// installation's authority, no --force, the loading database; the option files readable by
// this user alone. A client that loads nothing leaves a copy without the baseline's table.
TEST_F(RestaurationBd, ArgumentsDuClient)
{
    // A first restore with the real client: the check's reference schema for these files is
    // known to the process from then on, and only the load runs the client.
    ASSERT_TRUE(service_->restaurer(sessionRestauration(true), dump(dumpVersion(QStringLiteral("1")))));
    rendreCompte();
    OutilsFactices::installerClient(racine_.chemin(), 0, 0, {});
    const QString chemin = dump(dumpVersion(QStringLiteral("30")));
    EXPECT_FALSE(service_->restaurer(sessionRestauration(true), chemin));
    EXPECT_EQ(service_->derniereErreur(),
              QStringLiteral("Fichier refusé : il manque des tables de la boutique (« db_version », « marques », « temoin »). "
                             "Restauration arrêtée avant l'échange des données. Les données n'ont pas changé."));

    const QStringList arguments = OutilsFactices::arguments(racine_.chemin(), QStringLiteral("mariadb"));
    EXPECT_EQ(arguments.count(QStringLiteral("--ssl-verify-server-cert")), 1);
    EXPECT_EQ(arguments.count(QStringLiteral("--port=%1").arg(ServeurTest::actuel().port)), 1);
    EXPECT_EQ(arguments.count(QStringLiteral("--ssl-ca=") + racine_.chemin() + QStringLiteral("/mysql/ssl/ca.pem")), 1);
    EXPECT_EQ(arguments.count(QStringLiteral("--connect-timeout=5")), 1);
    EXPECT_EQ(arguments.count(QStringLiteral("--binary-mode=1")), 1);
    EXPECT_EQ(arguments.count(QStringLiteral("--local-infile=0")), 1);
    EXPECT_EQ(arguments.count(QStringLiteral("--quick")), 1); // rows printed as they come, none held
    EXPECT_EQ(arguments.last(), base_ + QStringLiteral("_restauration"));
    EXPECT_EQ(arguments.filter(QRegularExpression(QStringLiteral("^tarmelon_restau_[A-Za-z0-9]{12}$"))).size(), 1);
    EXPECT_FALSE(arguments.contains(QStringLiteral("--force")));
    EXPECT_FALSE(arguments.contains(QStringLiteral("root")));
    for (const QString& argument : arguments) EXPECT_FALSE(argument.contains(ServeurTest::actuel().motDePasseRoot));
    EXPECT_EQ(OutilsFactices::modes(racine_.chemin(), QStringLiteral("mariadb")), (QStringList{"600", "700"}));
    QFile fichier(chemin);
    ASSERT_TRUE(fichier.open(QIODevice::ReadOnly));
    EXPECT_EQ(OutilsFactices::entreeClient(racine_.chemin()), fichier.readAll()); // streamed unchanged
    sansReste();
}

// A server left read-only by a restore whose process died is made writable again at the
// next start, but not while a restore holds the server's lock; that lock refuses a second
// restore before anything runs.
TEST_F(RestaurationBd, LectureSeuleLaisseeParUnArretEstLevee)
{
    root_->execute(QStringLiteral("SET GLOBAL read_only = ON"));
    auto autre = ServeurTest::actuel().connexionRoot();
    ASSERT_TRUE(restauration::prendreVerrouRestauration(*autre));
    service_->reprendreRestaurationInterrompue();
    EXPECT_TRUE(lectureSeule());
    const QString somme = sommeTemoin();
    EXPECT_FALSE(service_->restaurer(sessionRestauration(true), dump(dumpVersion(QStringLiteral("1")))));
    EXPECT_EQ(service_->derniereErreur(),
              QStringLiteral("Une restauration est déjà en cours sur le serveur : restauration non lancée."));
    EXPECT_EQ(sommeTemoin(), somme);
    EXPECT_TRUE(lectureSeule());

    autre.reset(); // the server releases the lock with its connection
    ATTENDRE((service_->reprendreRestaurationInterrompue(), !lectureSeule()));
    EXPECT_EQ(journal().filter(QStringLiteral("Serveur remis en écriture")).size(), 1);
}

// A start that finds the server unreachable (here: refused its password) is not the last try:
// each check tries again, and the stations write once it answers. The option files' folder of a
// tool whose process was killed goes at the same time; a living process's stays.
TEST_F(RestaurationBd, RepriseRetenteeAChaqueVerification)
{
    root_->execute(QStringLiteral("SET GLOBAL read_only = ON"));
    QProcess mort;
    mort.start(QStringLiteral("sleep"), {QStringLiteral("0.2")});
    ASSERT_TRUE(mort.waitForStarted());
    const qint64 pidMort = mort.processId();
    ASSERT_TRUE(mort.waitForFinished());
    const QString reste = QDir::tempPath() + QStringLiteral("/tarmelon-outil-%1-abcdef").arg(pidMort);
    const QString vivant = QDir::tempPath() + QStringLiteral("/tarmelon-outil-%1-ghijkl").arg(::getpid());
    for (const QString& dossier : {reste, vivant}) {
        ASSERT_TRUE(QDir().mkpath(dossier));
        QFile options(dossier + QStringLiteral("/client.cnf"));
        ASSERT_TRUE(options.open(QIODevice::WriteOnly));
    }
    stockage_.entrees[CredentialsService::cleRootPwd] = QStringLiteral("mauvais");
    service_->verifierEtSauvegarderSiNecessaire();
    EXPECT_TRUE(lectureSeule());
    stockage_.entrees[CredentialsService::cleRootPwd] = ServeurTest::actuel().motDePasseRoot;
    service_->verifierEtSauvegarderSiNecessaire();
    EXPECT_FALSE(lectureSeule());
    EXPECT_FALSE(QFileInfo::exists(reste));
    EXPECT_TRUE(QFileInfo::exists(vivant));
    QDir(vivant).removeRecursively();
}

// The server gone during the load is said so, whatever the client's words; a statement the
// server refused stays the file's fault.
TEST(RaisonChargement, ServeurPerduNEstPasUneInstructionRefusee)
{
    const struct {
        const char* erreurs;
        QString attendue;
    } cas[]{
        {"ERROR 2026 (HY000) at line 12: TLS/SSL error: unexpected eof while reading",
         QStringLiteral("le serveur ne répond plus (erreur 2026, ligne 12)")},
        {"ERROR 2013 (HY000) at line 7: Lost connection to server during query",
         QStringLiteral("le serveur ne répond plus (erreur 2013, ligne 7)")},
        {"ERROR 2002 (HY000): Can't connect to server on '127.0.0.1' (115)",
         QStringLiteral("le serveur ne répond plus (erreur 2002)")},
        {"ERROR 2026 (HY000): TLS/SSL error: Fingerprint verification of peer certificate failed",
         QStringLiteral("la connexion chiffrée au serveur a été refusée (erreur 2026)")},
        {"ERROR 1146 (42S02) at line 3: Table 'x.y' doesn't exist",
         QStringLiteral("le serveur a refusé une instruction du fichier (erreur 1146, ligne 3)")},
    };
    for (const auto& c : cas) EXPECT_EQ(restauration::raisonChargement(QString::fromUtf8(c.erreurs), 1, 0), c.attendue);
}

// A migration that the server refused on these data fails at every try (the swap is undone);
// the server lost, the connection or statement ended, a lock waited for, may pass (tried again).
TEST(EchecMigration, PassagerOuPropreAuxDonnees)
{
    const struct {
        const char* erreurs;
        bool passager;
    } cas[]{
        {"ERROR 1062 (23000) at line 5: Duplicate entry '3' for key 'PRIMARY'", false},
        {"ERROR 1072 (42000) at line 9: Key column 'remise' doesn't exist in table", false},
        {"ERROR 2013 (HY000) at line 7: Lost connection to server during query", true},
        {"ERROR 1927 (70100) at line 5: Connection was killed", true},
        {"ERROR 1205 (HY000) at line 3: Lock wait timeout exceeded; try restarting transaction", true},
        {"", true}, // the client did not run to its end
    };
    for (const auto& c : cas) EXPECT_EQ(restauration::echecPassager(QString::fromUtf8(c.erreurs)), c.passager) << c.erreurs;
    EXPECT_EQ(restauration::raisonMigration(3, QStringLiteral("ERROR 1062 (23000) at line 5: Duplicate entry")),
              QStringLiteral("la migration v3 a échoué sur ces données (erreur 1062, ligne 5)"));
    EXPECT_EQ(restauration::raisonMigration(2, QStringLiteral("ERROR 1927 (70100) at line 5: Connection was killed")),
              QStringLiteral("la migration v2 a été interrompue (erreur 1927, ligne 5)"));
}

// A file ending in a large SELECT: its rows go nowhere, this program's memory does not grow
// with them (the peak resident size is compared, not a time). AddressSanitizer keeps the blocks
// freed last in quarantine instead of reusing them, so the reads' short-lived buffers add up there
// (67 MB seen): the bound is wider under it, still well below the 200 MB a kept output would take.
TEST_F(RestaurationBd, GrandeSortieDuFichierNonGardee)
{
#if defined(__SANITIZE_ADDRESS__)
    constexpr qint64 bornePic = 120 * 1024;
#else
    constexpr qint64 bornePic = 50 * 1024;
#endif
    const auto pic = [] { return statutKo(0, "VmHWM"); };
    const qint64 avant = pic();
    ASSERT_GT(avant, 0);
    // About 200 MB of output.
    EXPECT_TRUE(service_->restaurer(sessionRestauration(true),
                                    dump(dumpVersion(QStringLiteral("1"))
                                         + QStringLiteral("SELECT REPEAT('x', 1000) FROM seq_1_to_200000;\n"))))
        << service_->derniereErreur().value_or("").toStdString();
    EXPECT_LT(pic() - avant, bornePic) << "kB";
    sansReste();
}

// The client prints a file's rows as they come: its own peak memory stays far below what the
// file's SELECT prints (1.5 GB, which a client holding a whole result takes in full). Read
// while the client is alive, paused on the file's last statement, then the load cancelled.
TEST_F(RestaurationBd, GrandeSortieNeGonflePasLeClient)
{
    constexpr qint64 bornePic = 200 * 1024; // kB
    const QString chemin = dump(dumpVersion(QStringLiteral("1"))
                                + QStringLiteral("SELECT REPEAT('a', 1000000) FROM seq_1_to_1500;\nSELECT SLEEP(60);\n"));
    const QString somme = sommeTemoin();
    QFuture<bool> restauration = QtConcurrent::run([&] { return service_->restaurer(sessionRestauration(true), chemin); });
    ATTENDRE_MS(chargementEnPause(), 120'000);
    const pid_t client = clientDuChargement();
    ASSERT_GT(client, 0);
    const qint64 pic = statutKo(client, "VmHWM");
    service_->annuler();
    restauration.waitForFinished();
    EXPECT_FALSE(restauration.result());
    EXPECT_GT(pic, 0);
    EXPECT_LT(pic, bornePic) << "kB";
    EXPECT_EQ(sommeTemoin(), somme);
    sansReste();
}

// A plain file where the server keeps a database that the restore makes (the loading one, the
// side one, the previous data's): the server would refuse the restore in its own words, or
// move the tables nowhere. The start names the file, every restore is refused in French
// naming it, nothing changed; once it is removed the restore goes.
TEST_F(RestaurationBd, FichierALaPlaceDUneBaseDeLaRestauration)
{
    const QDir donnees(root_->execute(QStringLiteral("SELECT @@datadir AS d")).rows.value(0).texte(QStringLiteral("d")));
    const QString chemin = dump(dumpVersion(QStringLiteral("1")));
    for (const QString& suffixe : {QStringLiteral("_restauration"), QStringLiteral("_echange"), QStringLiteral("_avant_restauration")}) {
        SCOPED_TRACE(suffixe.toStdString());
        // The previous data that the last turn's restore left take that place otherwise.
        root_->execute(QStringLiteral("DROP DATABASE IF EXISTS `%1%2`").arg(base_, suffixe));
        const QString fichier = donnees.filePath(base_ + suffixe);
        const std::unique_ptr<const QString, void (*)(const QString*)> retrait(&fichier, [](const QString* f) { QFile::remove(*f); });
        {
            QFile f(fichier);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << f.errorString().toStdString();
        }
        const QString refus = restauration::messageEntreeALaPlace(fichier);
        EXPECT_TRUE(refus.contains(QStringLiteral("« ") + fichier + QStringLiteral(" »")));

        service_ = std::make_unique<SauvegardeService>(coffre_, SauvegardeService::Cible{base_, ServeurTest::actuel().port, 3});
        EXPECT_TRUE(service_->reprendreRestaurationInterrompue());
        EXPECT_TRUE(derniereLigne().endsWith(QStringLiteral("Au démarrage : ") + refus)) << derniereLigne().toStdString();

        const QString somme = sommeTemoin();
        EXPECT_FALSE(service_->restaurer(sessionRestauration(true), chemin));
        EXPECT_EQ(service_->derniereErreur(), refus);
        EXPECT_EQ(sommeTemoin(), somme);
        EXPECT_TRUE(QFileInfo(fichier).isFile());
        // Asked for that one name, the catalogue takes the file for a database.
        ASSERT_TRUE(QFile::remove(fichier));
        sansReste();

        EXPECT_TRUE(service_->restaurer(sessionRestauration(true), chemin)) << service_->derniereErreur().value_or("").toStdString();
        EXPECT_EQ(colonne(QStringLiteral("SELECT texte FROM `%1`.temoin")), QStringList{QStringLiteral("restauree")});
        root_->execute(QStringLiteral("UPDATE `%1`.temoin SET texte = 'avant'").arg(base_));
        rendreCompte(); // the file held no accounts
    }
}

// Where the data folder cannot be seen from this PC, the server's own answer tells it: a name
// it says exists but does not list is refused, naming the file; a real database stays the
// server's error.
TEST_F(RestaurationBd, CreationDeBaseSurUnFichier)
{
    const QString nom = base_ + QStringLiteral("_restauration");
    const QString fichier =
        QDir(root_->execute(QStringLiteral("SELECT @@datadir AS d")).rows.value(0).texte(QStringLiteral("d"))).filePath(nom);
    const std::unique_ptr<const QString, void (*)(const QString*)> retrait(&fichier, [](const QString* f) { QFile::remove(*f); });
    {
        QFile f(fichier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << f.errorString().toStdString();
    }
    for (const bool siAbsente : {false, true})
        EXPECT_EQ(restauration::creerBase(*root_, nom, siAbsente), restauration::messageEntreeALaPlace(fichier));
    ASSERT_TRUE(QFile::remove(fichier));
    EXPECT_EQ(restauration::creerBase(*root_, nom), std::nullopt);
    EXPECT_TRUE(baseExiste(nom));
    EXPECT_EQ(restauration::creerBase(*root_, nom, true), std::nullopt);
    try {
        (void)restauration::creerBase(*root_, nom);
        ADD_FAILURE() << "CREATE DATABASE d'une base existante accepté";
    } catch (const ErreurBd& e) {
        EXPECT_EQ(e.code(), 1007u);
    }
}

} // namespace
