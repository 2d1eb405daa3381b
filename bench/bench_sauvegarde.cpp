// Benchmark of the backup service's manual dump and restore against the plain tools, on the
// data set of bench_statistiques (fixture_statistiques.h).
//
//   bench_sauvegarde --racine DIR [--tours N] [--garder]
//
// Server: the root folder of a throwaway server, whose config/db_creds.json holds both
// passwords (the restore needs root's), e.g.
//   bash scripts/serveur_bd.sh demarrer --racine /tmp/bench-sauvegarde --port auto --neuf
//   build/bench/bench_sauvegarde --racine /tmp/bench-sauvegarde
//   bash scripts/serveur_bd.sh supprimer --racine /tmp/bench-sauvegarde
// The data set replaces the sales of the database `tarmelon`, and each restore replaces the
// whole database: run it against a throwaway server only. --garder keeps an existing data
// set instead of building it again.
//
// Each round times, in turn: `SauvegardeService::sauvegarderMaintenant`; mariadb-dump with the
// same options as the service (the triggers left out: the shop's account may not read them),
// its password on the command line; `SauvegardeService::restaurer` of the service's file (as
// the support account); the same file through `mariadb --binary-mode=1 < file` as root into a
// scratch database (`bench_sauvegarde_nu`, made empty before each load and dropped at the end).
// Each round prints both restore times of its file and their ratio, and where the restore's
// time went, step by step (as the service tells its steps: what comes before the load, the
// load, the check, the wait for the tables, the swap, the schema's triggers and migrations,
// lifting read-only, the clean-up); the end prints the median of N rounds of each, of each
// step, and the ratios service / plain (targets: 1.1 for the dump, 1.1 for the restore), then
// checks that the restored database holds the data set.

#include "bench_serveur.h"
#include "fixture_statistiques.h"

#include "core/secrets/coffre_windows.h"
#include "core/secrets/stockage_secrets.h"
#include "core/utils/erreur.h"
#include "services/base/auth_service.h"
#include "services/base/credentials_service.h"
#include "services/base/outil_mysql.h"
#include "services/donnees/sauvegarde_service.h"
#include "services/donnees/sauvegarde_service_interne.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace {

// The passwords in memory: the bench never touches the PC's keyring nor the installer's file.
class StockageBench : public StockageSecrets {
public:
    std::map<QString, QString> entrees;
    std::optional<QString> lire(const QString& cle) override
    {
        const auto it = entrees.find(cle);
        return it == entrees.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    void ecrire(const QString& cle, const QString& valeur) override { entrees[cle] = valeur; }
    void supprimer(const QString& cle) override { entrees.erase(cle); }
    QString description() const override { return QStringLiteral("mémoire"); }
};

class SecoursBench : public CopieSecours {
public:
    bool ecrire(const QString&, const QString&) override { return true; }
    std::optional<QString> lire(const QString&) override { return std::nullopt; }
};

struct Configuration {
    ParametresConnexion connexion;
    QString racine;
    QString motDePasseRoot;
    int tours = 3;
    bool garder = false;
};

std::optional<Configuration> lireConfiguration(const QStringList& args)
{
    Configuration c;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QStringLiteral("--racine") && i + 1 < args.size()) c.racine = args[++i];
        else if (a == QStringLiteral("--tours") && i + 1 < args.size()) c.tours = std::max(1, args[++i].toInt());
        else if (a == QStringLiteral("--garder")) c.garder = true;
        else {
            ecrireBench(QStringLiteral("Usage : bench_sauvegarde --racine DOSSIER [--tours N] [--garder]"));
            return std::nullopt;
        }
    }
    if (c.racine.isEmpty()) {
        ecrireBench(QStringLiteral("--racine est nécessaire : la restauration demande le mot de passe root du serveur."));
        return std::nullopt;
    }
    const std::optional<ParametresConnexion> connexion = connexionBench(c.racine);
    if (!connexion) return std::nullopt;
    c.connexion = *connexion;
    QFile creds(c.racine + QStringLiteral("/config/db_creds.json"));
    if (creds.open(QIODevice::ReadOnly))
        c.motDePasseRoot =
            QJsonDocument::fromJson(creds.readAll()).object().value(QStringLiteral("root_pwd")).toString();
    if (c.motDePasseRoot.isEmpty()) {
        ecrireBench(QStringLiteral("Mot de passe root introuvable dans %1/config/db_creds.json").arg(c.racine));
        return std::nullopt;
    }
    return c;
}

double chrono(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e9;
}

// The database that the plain client loads the service's file into.
const QString baseNue = QStringLiteral("bench_sauvegarde_nu");

// The restore's steps as the service tells them, each named by what runs until the next one.
struct Etapes {
    QElapsedTimer horloge;
    QString courante;
    std::vector<std::pair<QString, double>> durees;
    double debut = 0;

    void commencer()
    {
        durees.clear();
        courante = QStringLiteral("préparation");
        horloge.start();
        debut = 0;
    }
    void passer(const QString& suivante)
    {
        const double maintenant = double(horloge.nsecsElapsed()) / 1e9;
        durees.emplace_back(courante, maintenant - debut);
        courante = suivante;
        debut = maintenant;
    }
    QString texte() const
    {
        QStringList parties;
        for (const auto& [nom, duree] : durees) parties << QStringLiteral("%1 %2").arg(nom).arg(duree, 0, 'f', 2);
        return parties.join(QStringLiteral(", "));
    }
};

double mediane(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// One run of a plain tool, its password on the command line; throws when it fails.
void outilNu(const QString& nom, const QStringList& arguments, const QString& entree = {})
{
    QProcess p;
    p.setProgram(OutilMysql::programme(nom));
    p.setArguments(arguments);
    p.setStandardOutputFile(QProcess::nullDevice());
    if (!entree.isEmpty()) p.setStandardInputFile(entree);
    p.start();
    if (!p.waitForStarted(10'000)) throw Erreur(nom + QStringLiteral(" ne démarre pas"));
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw Erreur(nom + QStringLiteral(" en échec : ") + QString::fromUtf8(p.readAllStandardError()).trimmed());
}

// What the restored database must hold: the data set's row counts and sums.
QString controle(ConnexionSql& c)
{
    const ResultatSql r = c.execute(QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM folios) AS f, (SELECT COUNT(*) FROM folio_lignes) AS l, "
        "(SELECT COALESCE(SUM(montant), 0) FROM folio_lignes) AS m, (SELECT COUNT(*) FROM paiements) AS p, "
        "(SELECT COUNT(*) FROM tarifs) AS t, (SELECT COUNT(*) FROM clients) AS c"));
    const LigneSql& ligne = r.rows.at(0);
    QStringList valeurs;
    for (const char* colonne : {"f", "l", "m", "p", "t", "c"}) valeurs << ligne.texte(QLatin1String(colonne));
    return valeurs.join(QStringLiteral(" / "));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::optional<Configuration> config = lireConfiguration(app.arguments());
    if (!config) return 2;
    try {
        ParametresConnexion longue = config->connexion;
        longue.delaiRequeteSecondes = 900; // the data set's statements
        auto connecteur = ConnexionMariaDb::ouvrir(longue);
        if (!config->garder) FixtureStatistiques::preparer(*connecteur);
        const QString attendu = controle(*connecteur);
        ecrireBench(QStringLiteral("Données (folios / lignes / montant / paiements / produits / clients) : ") + attendu);

        StockageBench stockage;
        stockage.entrees[CredentialsService::cleUserPwd] = config->connexion.motDePasse;
        stockage.entrees[CredentialsService::cleRootPwd] = config->motDePasseRoot;
        SecoursBench secours;
        CredentialsService coffre(stockage, secours);
        SauvegardeService service(coffre, SauvegardeService::Cible{QStringLiteral("tarmelon"), config->connexion.port});
        SessionAuth support;
        support.userId = 1;
        support.role = QStringLiteral("super_admin");

        const QString dossierNu = config->racine + QStringLiteral("/bench_sauvegarde");
        QDir().mkpath(dossierNu);
        const QString fichierNu = dossierNu + QStringLiteral("/nu.sql");
        const QStringList connexionUtilisateur =
            OutilMysql::argumentsConnexion(config->connexion.utilisateur, config->connexion.port)
            << QStringLiteral("--password=") + config->connexion.motDePasse;
        const QStringList argumentsDump = QStringList(connexionUtilisateur)
                                          << QStringLiteral("--single-transaction") << QStringLiteral("--routines")
                                          << QStringLiteral("--skip-triggers")
                                          << QStringLiteral("--default-character-set=utf8mb4")
                                          << QStringLiteral("--result-file=") + fichierNu << QStringLiteral("tarmelon");
        const QStringList argumentsRoot = OutilMysql::argumentsConnexion(QStringLiteral("root"), config->connexion.port)
                                          << QStringLiteral("--password=") + config->motDePasseRoot
                                          << OutilMysql::argumentDelaiClient << QStringLiteral("--binary-mode=1");
        const QStringList argumentsClient = QStringList(argumentsRoot) << baseNue;
        const auto viderBaseNue = [&](bool recreer) {
            outilNu(QStringLiteral("mariadb"),
                    QStringList(argumentsRoot)
                        << QStringLiteral("-e")
                        << QStringLiteral("DROP DATABASE IF EXISTS %1;").arg(baseNue)
                               + (recreer ? QStringLiteral("CREATE DATABASE %1 CHARACTER SET utf8mb4 "
                                                           "COLLATE utf8mb4_general_ci;")
                                                .arg(baseNue)
                                          : QString()));
        };

        std::vector<double> dumpService, dumpNu, restaurationService, restaurationNu;
        Etapes etapes;
        service.observerEtapes([&](const QString& etape) { etapes.passer(etape); });
        std::vector<QString> nomsEtapes;
        std::map<QString, std::vector<double>> dureesEtapes;
        for (int tour = 1; tour <= config->tours; ++tour) {
            std::optional<QString> fichier;
            dumpService.push_back(chrono([&] { fichier = service.sauvegarderMaintenant(); }));
            if (!fichier) throw Erreur(QStringLiteral("sauvegarderMaintenant : ") + service.derniereErreur().value_or(QString()));
            dumpNu.push_back(chrono([&] { outilNu(QStringLiteral("mariadb-dump"), argumentsDump); }));
            bool restaure = false;
            restaurationService.push_back(chrono([&] {
                etapes.commencer();
                restaure = service.restaurer(support, *fichier);
                etapes.passer({});
            }));
            for (const auto& [nom, duree] : etapes.durees) {
                if (!dureesEtapes.count(nom)) nomsEtapes.push_back(nom);
                dureesEtapes[nom].push_back(duree);
            }
            if (!restaure) throw Erreur(QStringLiteral("restaurer : ") + service.derniereErreur().value_or(QString()));
            viderBaseNue(true);
            restaurationNu.push_back(chrono([&] { outilNu(QStringLiteral("mariadb"), argumentsClient, *fichier); }));
            ecrireBench(QStringLiteral("Tour %1 (fichier %2 Mo) : dump service %3 s / mariadb-dump %4 s ; "
                                       "restauration service %5 s / mariadb < fichier %6 s, rapport %7")
                            .arg(tour)
                            .arg(double(QFileInfo(*fichier).size()) / 1e6, 0, 'f', 1)
                            .arg(dumpService.back(), 0, 'f', 2)
                            .arg(dumpNu.back(), 0, 'f', 2)
                            .arg(restaurationService.back(), 0, 'f', 2)
                            .arg(restaurationNu.back(), 0, 'f', 2)
                            .arg(restaurationService.back() / restaurationNu.back(), 0, 'f', 3));
            ecrireBench(QStringLiteral("  étapes de la restauration (s) : ") + etapes.texte());
            // The file's scan for clauses that place files outside the data folder, alone (the
            // restore runs it on the bytes it feeds the load).
            ecrireBench(QStringLiteral("  lecture du fichier seule : %1 s")
                            .arg(chrono([&] { (void)restauration::ligneClauseDossier(*fichier); }), 0, 'f', 3));
        }
        QFile::remove(fichierNu);
        viderBaseNue(false);

        const double ds = mediane(dumpService), dn = mediane(dumpNu);
        const double rs = mediane(restaurationService), rn = mediane(restaurationNu);
        ecrireBench(QStringLiteral("Médianes sur %1 tours :").arg(config->tours));
        ecrireBench(QStringLiteral("  sauvegarde   service %1 s, mariadb-dump %2 s, rapport %3 (cible 1.1)")
                        .arg(ds, 0, 'f', 2)
                        .arg(dn, 0, 'f', 2)
                        .arg(ds / dn, 0, 'f', 3));
        ecrireBench(QStringLiteral("  restauration service %1 s, mariadb < fichier %2 s, rapport %3 (cible 1.1)")
                        .arg(rs, 0, 'f', 2)
                        .arg(rn, 0, 'f', 2)
                        .arg(rs / rn, 0, 'f', 3));

        QStringList medianesEtapes;
        for (const QString& nom : nomsEtapes)
            medianesEtapes << QStringLiteral("%1 %2").arg(nom).arg(mediane(dureesEtapes[nom]), 0, 'f', 2);
        ecrireBench(QStringLiteral("  étapes de la restauration (médianes, s) : ") + medianesEtapes.join(QStringLiteral(", ")));

        auto apres = ConnexionMariaDb::ouvrir(longue);
        const QString restaure = controle(*apres);
        ecrireBench(QStringLiteral("Après restauration : ") + restaure
                    + (restaure == attendu ? QStringLiteral(" (identique)") : QStringLiteral(" (DIFFÉRENT)")));
        return restaure == attendu ? 0 : 1;
    } catch (const std::exception& e) {
        ecrireBench(QStringLiteral("Échec : %1").arg(messageErreur(e)));
        return 1;
    }
}
