// Benchmark of the products import (ImportService::importerProduits) against the same rows
// written by hand.
//
//   bench_import [--racine DIR] [--lignes N] [--tours N]
//
// Server: with --racine, the root folder of a throwaway server, e.g.
//   bash scripts/serveur_bd.sh demarrer --racine /tmp/bench-import --port auto --neuf
//   build/bench/bench_import --racine /tmp/bench-import
//   bash scripts/serveur_bd.sh supprimer --racine /tmp/bench-import
// (see bench_serveur.h for the other ways of finding the server).
//
// It writes a products file of N lines (10,000 by default) without ids, each with an opening
// stock, and times, per round, the import of that file by a manager with a new token against
// two sequences sent one by one through one ConnexionMariaDb, every value bound:
// - the floor: per line, START TRANSACTION, the product row (its stock in it), its token row
//   (its result in it), its stock journal row, COMMIT;
// - the service's own statements: per line, START TRANSACTION, the token reserved, the
//   product row, the product locked and read, its stock updated, its journal row, the token's
//   result, COMMIT.
// It prints the medians, the statements per line counted by the server, the ratio of the
// service to the floor and its target. Every row it adds (products named "BENCH IMPORT …",
// their journal rows and tokens) is deleted before each run and at the end.
// Beforehand, without the server: the refusal of a workbook whose sheet of 40 MB of one byte
// deflates to some 40 KB, its time and the share of the sheet inflated before the stop.

#include "bench_serveur.h"
#include "core/sql/connexion_mariadb.h"
#include "core/utils/erreur.h"
#include "core/utils/lecteur_xlsx.h"
#include "models/lecture_ligne.h"
#include "services/base/auth_service.h"
#include "services/base/database_service.h"
#include "services/donnees/import_service.h"
#include "services/base/jeton_operation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include "support/classeur_xlsx.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace {

class BaseBench : public DatabaseService {
public:
    BaseBench() = default;
};

struct Configuration {
    ParametresConnexion connexion;
    int lignes = 10000;
    int tours = 3;
};

void ecrire(const QString& ligne) { ecrireBench(ligne); }

std::optional<Configuration> lireConfiguration(const QStringList& args)
{
    Configuration c;
    QString racine;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QStringLiteral("--racine") && i + 1 < args.size()) racine = args[++i];
        else if (a == QStringLiteral("--lignes") && i + 1 < args.size()) c.lignes = std::max(1, args[++i].toInt());
        else if (a == QStringLiteral("--tours") && i + 1 < args.size()) c.tours = std::max(1, args[++i].toInt());
        else {
            ecrire(QStringLiteral("Usage : bench_import [--racine DOSSIER] [--lignes N] [--tours N]"));
            return std::nullopt;
        }
    }
    const std::optional<ParametresConnexion> connexion = connexionBench(racine);
    if (!connexion) return std::nullopt;
    c.connexion = *connexion;
    return c;
}

// One line of the file, as the import reads it.
struct Produit {
    QString nom, reference, categorie, unite;
    int prixAchat = 0, stockMinimum = 0, pvStandard = 0, pvSpecial2 = 0, pvSpecial3 = 0, stock = 0;
};

QList<Produit> produits(int n)
{
    const QStringList categories{QStringLiteral("Bières"), QStringLiteral("Sodas"), QStringLiteral("Eaux"),
                                 QStringLiteral("Vins"), QStringLiteral("Spiritueux")};
    QList<Produit> liste;
    liste.reserve(n);
    for (int i = 1; i <= n; ++i) {
        Produit p;
        p.nom = QStringLiteral("BENCH IMPORT %1").arg(i, 5, 10, QLatin1Char('0'));
        p.reference = QStringLiteral("BI-%1").arg(i, 5, 10, QLatin1Char('0'));
        p.categorie = categories.at(i % categories.size());
        p.unite = QStringLiteral("Bouteille");
        p.prixAchat = 400 + (i % 40) * 25;
        p.stockMinimum = 6;
        p.pvStandard = p.prixAchat + 250;
        p.pvSpecial2 = p.prixAchat + 200;
        p.pvSpecial3 = p.prixAchat + 150;
        p.stock = 1 + i % 48;
        liste.append(p);
    }
    return liste;
}

// The zip bomb: the best of five refusals, the share of its sheet inflated, the refusal's text.
void mesurerBombe()
{
    using namespace classeur_xlsx;
    const qint64 taille = 40 * 1024 * 1024;
    const QByteArray octets = archive({
        {QStringLiteral("xl/workbook.xml"), classeurXml({QStringLiteral("rId1")})},
        {QStringLiteral("xl/_rels/workbook.xml.rels"), relationsXml({{QStringLiteral("rId1"), QStringLiteral("worksheets/sheet1.xml")}})},
        {QStringLiteral("xl/worksheets/sheet1.xml"), QByteArray(taille, ' ')},
    });
    double meilleur = 0;
    qint64 decompresses = 0;
    QString message;
    for (int i = 0; i < 5; ++i) {
        decompresses = 0;
        QElapsedTimer chrono;
        chrono.start();
        try {
            LecteurXlsx::lirePremiereFeuille(octets, decompresses);
            message = QStringLiteral("lu");
        } catch (const Erreur& e) {
            message = e.message();
        }
        const double ms = double(chrono.nsecsElapsed()) / 1e6;
        meilleur = i == 0 ? ms : std::min(meilleur, ms);
    }
    ecrire(QStringLiteral("Classeur de 40 Mo d'un octet (%1 Ko) : « %2 » en %3 ms (cible : moins de 300), %4 % de la "
                          "feuille décompressés (cible : moins de 25)")
               .arg(octets.size() / 1024)
               .arg(message)
               .arg(meilleur, 0, 'f', 1)
               .arg(100.0 * double(decompresses) / double(taille), 0, 'f', 1));
}

QByteArray fichierCsv(const QList<Produit>& liste)
{
    QByteArray octets = "Nom;Référence;Catégorie;Unité;Prix achat;Stock minimum;PV standard;PV spécial 2;"
                        "PV spécial 3;Stock actuel\r\n";
    for (const Produit& p : liste)
        octets += QStringLiteral("%1;%2;%3;%4;%5;%6;%7;%8;%9;%10\r\n")
                      .arg(p.nom, p.reference, p.categorie, p.unite)
                      .arg(p.prixAchat)
                      .arg(p.stockMinimum)
                      .arg(p.pvStandard)
                      .arg(p.pvSpecial2)
                      .arg(p.pvSpecial3)
                      .arg(p.stock)
                      .toUtf8();
    return octets;
}

void nettoyer(ConnexionSql& c)
{
    const QString produits = QStringLiteral("SELECT id FROM tarifs WHERE nom LIKE 'BENCH IMPORT %'");
    c.execute(QStringLiteral("DELETE FROM mouvements_stock WHERE boisson_id IN (%1)").arg(produits));
    c.execute(QStringLiteral("DELETE FROM jetons_operation WHERE type_operation = 'import_produit' "
                             "AND resultat_id IN (%1)").arg(produits));
    c.execute(QStringLiteral("DELETE FROM tarifs WHERE nom LIKE 'BENCH IMPORT %'"));
}

qint64 compteur(ConnexionSql& c, const QString& nom)
{
    const ResultatSql r = c.execute(QStringLiteral("SHOW GLOBAL STATUS LIKE '%1'").arg(nom));
    return r.rows.isEmpty() ? 0 : LectureLigne(r.rows.first()).texte(QStringLiteral("Value")).toLongLong();
}

ParametresSql colonnesProduit(const Produit& p)
{
    return {{QStringLiteral("nom"), p.nom},
            {QStringLiteral("reference"), p.reference},
            {QStringLiteral("categorie"), p.categorie},
            {QStringLiteral("unite"), p.unite},
            {QStringLiteral("prix_achat"), double(p.prixAchat)},
            {QStringLiteral("stock_minimum"), double(p.stockMinimum)},
            {QStringLiteral("pv_standard"), double(p.pvStandard)},
            {QStringLiteral("pv_special2"), double(p.pvSpecial2)},
            {QStringLiteral("pv_special3"), double(p.pvSpecial3)}};
}

const QString sqlMouvement = QStringLiteral(
    "INSERT INTO mouvements_stock (boisson_id, type_mouvement, quantite, stock_avant, stock_apres, motif, "
    "origine_stock, reference, retrait_id, created_by, created_at) VALUES (:b, 'correction_manuelle', :q, :av, :ap, "
    "'Stock initial', 'boutique', NULL, NULL, :u, CURRENT_TIMESTAMP)");

// The floor: the fewest statements that write the same rows.
void plancher(ConnexionSql& c, const QList<Produit>& liste, const QString& jeton, int utilisateur)
{
    const QString sqlProduit = QStringLiteral(
        "INSERT INTO tarifs (nom, reference, categorie, unite, prix_achat, stock_minimum, pv_standard, pv_special2, "
        "pv_special3, stock_actuel, actif) VALUES (:nom, :reference, :categorie, :unite, :prix_achat, :stock_minimum, "
        ":pv_standard, :pv_special2, :pv_special3, :stock, 1)");
    const QString sqlJeton = QStringLiteral(
        "INSERT INTO jetons_operation (jeton, type_operation, resultat_id) VALUES (:jeton, :type, :resultat)");
    for (qsizetype i = 0; i < liste.size(); ++i) {
        const Produit& p = liste.at(i);
        ParametresSql colonnes = colonnesProduit(p);
        colonnes.insert(QStringLiteral("stock"), double(p.stock));
        c.execute(QStringLiteral("START TRANSACTION"));
        const int id = int(c.execute(sqlProduit, colonnes).lastInsertID);
        c.execute(sqlJeton, {{QStringLiteral("jeton"), ImportService::jetonLigne(jeton, int(i) + 2)},
                             {QStringLiteral("type"), JetonOperation::importProduit},
                             {QStringLiteral("resultat"), id}});
        c.execute(sqlMouvement, {{QStringLiteral("b"), id},
                                 {QStringLiteral("q"), double(p.stock)},
                                 {QStringLiteral("av"), 0.0},
                                 {QStringLiteral("ap"), double(p.stock)},
                                 {QStringLiteral("u"), utilisateur}});
        c.execute(QStringLiteral("COMMIT"));
    }
}

// The statements the service sends for one line, in its order, sent by hand.
void commeLeService(ConnexionSql& c, const QList<Produit>& liste, const QString& jeton, int utilisateur)
{
    const QString sqlCompte = QStringLiteral(
        "SELECT role, permissions FROM utilisateurs WHERE id = :id AND actif = 1 LOCK IN SHARE MODE");
    const QString sqlProduit = QStringLiteral(
        "INSERT INTO tarifs (nom, reference, categorie, unite, prix_achat, stock_minimum, pv_standard, pv_special2, "
        "pv_special3, actif) VALUES (:nom, :reference, :categorie, :unite, :prix_achat, :stock_minimum, "
        ":pv_standard, :pv_special2, :pv_special3, 1)");
    for (qsizetype i = 0; i < liste.size(); ++i) {
        const Produit& p = liste.at(i);
        const QString jetonDeLigne = ImportService::jetonLigne(jeton, int(i) + 2);
        c.execute(QStringLiteral("START TRANSACTION"));
        c.execute(QStringLiteral("INSERT INTO jetons_operation (jeton, type_operation) VALUES (:jeton, :type)"),
                  {{QStringLiteral("jeton"), jetonDeLigne}, {QStringLiteral("type"), JetonOperation::importProduit}});
        c.execute(sqlCompte, {{QStringLiteral("id"), utilisateur}});
        const int id = int(c.execute(sqlProduit, colonnesProduit(p)).lastInsertID);
        c.execute(QStringLiteral("SELECT id, nom, stock_actuel, stock_magasin FROM tarifs FORCE INDEX (PRIMARY) "
                                 "WHERE id IN (:i0) ORDER BY id FOR UPDATE"),
                  {{QStringLiteral("i0"), id}});
        c.execute(QStringLiteral("UPDATE (SELECT CAST(:i0 AS SIGNED) AS id, CAST(:b0 AS DECIMAL(14,4)) AS b, "
                                 "CAST(:m0 AS DECIMAL(14,4)) AS m) v STRAIGHT_JOIN tarifs t FORCE INDEX (PRIMARY) "
                                 "ON t.id = v.id SET t.stock_actuel = t.stock_actuel + v.b, "
                                 "t.stock_magasin = t.stock_magasin + v.m"),
                  {{QStringLiteral("i0"), id}, {QStringLiteral("b0"), double(p.stock)}, {QStringLiteral("m0"), 0.0}});
        c.execute(sqlMouvement, {{QStringLiteral("b"), id},
                                 {QStringLiteral("q"), double(p.stock)},
                                 {QStringLiteral("av"), 0.0},
                                 {QStringLiteral("ap"), double(p.stock)},
                                 {QStringLiteral("u"), utilisateur}});
        c.execute(QStringLiteral("UPDATE jetons_operation SET resultat_id = :resultat WHERE jeton = :jeton"),
                  {{QStringLiteral("resultat"), id}, {QStringLiteral("jeton"), jetonDeLigne}});
        c.execute(QStringLiteral("COMMIT"));
    }
}

struct Mesure {
    std::vector<double> ms;
    double parLigne = 0;     // statements per line, as the server counted them
    double preparations = 0; // statements prepared per line
    double mediane() const
    {
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
};

// Times `f` on a clean table; the statements the server received meanwhile, less the two
// status reads, per line.
void mesurer(ConnexionSql& c, int lignes, Mesure& m, const std::function<void()>& f)
{
    nettoyer(c);
    const qint64 preparees = compteur(c, QStringLiteral("Com_stmt_prepare"));
    const qint64 avant = compteur(c, QStringLiteral("Questions"));
    QElapsedTimer t;
    t.start();
    f();
    m.ms.push_back(double(t.nsecsElapsed()) / 1e6);
    m.parLigne = double(compteur(c, QStringLiteral("Questions")) - avant - 1) / lignes;
    m.preparations = double(compteur(c, QStringLiteral("Com_stmt_prepare")) - preparees) / lignes;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::optional<Configuration> config = lireConfiguration(app.arguments());
    if (!config) return 2;
    mesurerBombe();
    std::unique_ptr<ConnexionMariaDb> connexion;
    try {
        connexion = ConnexionMariaDb::ouvrir(config->connexion);
        BaseBench base;
        base.init(config->connexion.motDePasse);
        if (!base.connecte()) throw Erreur(QStringLiteral("Connexion impossible au serveur de test."));
        ImportService service(base);

        const ResultatSql u = connexion->execute(QStringLiteral("SELECT MIN(id) AS id FROM utilisateurs"));
        SessionAuth gerant;
        gerant.userId = u.rows.isEmpty() ? 1 : LectureLigne(u.rows.first()).entierOptionnel(QStringLiteral("id")).value_or(1);
        gerant.role = QStringLiteral("gerant");
        gerant.permissions = {1201, 1202, 1203};

        const QList<Produit> liste = produits(config->lignes);
        QTemporaryDir dossier;
        const QString chemin = dossier.filePath(QStringLiteral("produits.csv"));
        QFile f(chemin);
        if (!f.open(QIODevice::WriteOnly) || f.write(fichierCsv(liste)) < 0 || !f.flush())
            throw Erreur(QStringLiteral("Fichier d'essai impossible à écrire."));
        f.close();

        QFile charge(QStringLiteral("/proc/loadavg"));
        if (charge.open(QIODevice::ReadOnly))
            ecrire(QStringLiteral("Charge de la machine : %1").arg(QString::fromLatin1(charge.readAll()).trimmed()));
        QElapsedTimer lecture;
        lecture.start();
        const qsizetype lues = ImportService::_lireFichier(chemin).size();
        ecrire(QStringLiteral("Lecture du fichier (%1 lignes) : %2 ms").arg(lues).arg(double(lecture.nsecsElapsed()) / 1e6, 0, 'f', 1));

        Mesure importe, bas, serviceParLigne;
        for (int tour = 0; tour < config->tours; ++tour) {
            mesurer(*connexion, config->lignes, importe, [&] {
                const ImportResult r = service.importerProduits(gerant, chemin, JetonOperation::nouveau());
                if (r.inseres != config->lignes || !r.erreurs.isEmpty())
                    throw Erreur(QStringLiteral("Import incomplet : %1 insérées, %2 ignorées, %3")
                                     .arg(r.inseres)
                                     .arg(r.ignores)
                                     .arg(r.erreurs.mid(0, 3).join(QStringLiteral(" | "))));
            });
            mesurer(*connexion, config->lignes, bas,
                    [&] { plancher(*connexion, liste, JetonOperation::nouveau(), *gerant.userId); });
            mesurer(*connexion, config->lignes, serviceParLigne,
                    [&] { commeLeService(*connexion, liste, JetonOperation::nouveau(), *gerant.userId); });
        }
        nettoyer(*connexion);

        const auto ligne = [&](const QString& nom, const Mesure& m) {
            ecrire(QStringLiteral("%1 : médiane %2 ms (%3 ms par ligne, %4 requêtes et %5 préparations par ligne)")
                       .arg(nom, -48)
                       .arg(m.mediane(), 0, 'f', 0)
                       .arg(m.mediane() / config->lignes, 0, 'f', 3)
                       .arg(m.parLigne, 0, 'f', 1)
                       .arg(m.preparations, 0, 'f', 2));
        };
        ecrire(QStringLiteral("%1 produits, %2 tours").arg(config->lignes).arg(config->tours));
        ligne(QStringLiteral("importerProduits"), importe);
        ligne(QStringLiteral("plancher (mêmes lignes écrites, une à une)"), bas);
        ligne(QStringLiteral("requêtes du service envoyées une à une"), serviceParLigne);
        const double rapport = bas.mediane() > 0 ? importe.mediane() / bas.mediane() : 0;
        ecrire(QStringLiteral("rapport import / plancher : %1 (cible 1,5)%2")
                   .arg(QLocale(QLocale::French).toString(rapport, 'f', 2),
                        rapport > 1.5 ? QStringLiteral(" : DÉPASSÉ") : QString()));
        ecrire(QStringLiteral("rapport import / requêtes du service : %1")
                   .arg(QLocale(QLocale::French).toString(
                       serviceParLigne.mediane() > 0 ? importe.mediane() / serviceParLigne.mediane() : 0, 'f', 2)));
        return 0;
    } catch (const std::exception& e) {
        ecrire(QStringLiteral("Échec : %1").arg(messageErreur(e)));
        try {
            if (connexion) nettoyer(*connexion);
        } catch (const std::exception&) {
        }
        return 1;
    }
}
