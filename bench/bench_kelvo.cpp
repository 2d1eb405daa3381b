// Benchmark of the Kelvo import (KelvoImportService::importer) over a shop's whole history.
//
//   bench_kelvo --racine DIR [--part P]
//
// Server: the root folder of a throwaway server made for it, e.g.
//   bash scripts/serveur_bd.sh demarrer --racine /tmp/bench-kelvo --port auto --neuf
//   build/bench/bench_kelvo --racine /tmp/bench-kelvo
//   bash scripts/serveur_bd.sh supprimer --racine /tmp/bench-kelvo
// It needs root (DIR/config/db_creds.json) to empty the import's tables between runs with
// their id counters (TRUNCATE), and refuses a base whose import tables already hold rows.
//
// The analysis is built in memory: 2,000 products, 1,000 clients, 80,000 sales with 100,000
// lines and 20,000 rows over the other lists (values as the reader gives them: dates
// "MM/dd/yyyy HH:mm:ss", numbers with a point). `--part 0.1` takes a tenth of every list.
// Measured, each on an empty base unless said:
// (a) the import of every phase, run on a worker as the tab runs it, while
// (d) a 50 ms timer on the main thread records its worst lateness;
// (b) the statements of one recorded run of the same phases (texts and bound values, its
//     savepoints and COMMIT included) sent one by one through one connection, in one
//     transaction: the floor for those statements, and the ratio (a) / (b);
// (c) the import again over the data of (a): every row ignored, no slower than (a).
// It prints the figures and their targets and ends with 0 whatever they are.

#include "bench_serveur.h"
#include "outils_bench.h"
#include "core/sql/connexion_mariadb.h"
#include "core/utils/erreur.h"
#include "models/lecture_ligne.h"
#include "services/auth_service.h"
#include "services/database_service.h"
#include "services/kelvo_import_service.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QThread>

#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <tuple>
#include <vector>

namespace {

class BaseBench : public DatabaseService {
public:
    BaseBench() = default;
};

void ecrire(const QString& ligne) { ecrireBench(ligne); }

QString nombre(double v, int decimales = 2) { return QLocale(QLocale::French).toString(v, 'f', decimales); }

struct Configuration {
    ParametresConnexion connexion;
    ParametresConnexion root;
    double part = 1.0;
};

std::optional<Configuration> lireConfiguration(const QStringList& args)
{
    Configuration c;
    QString racine;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QStringLiteral("--racine") && i + 1 < args.size()) racine = args[++i];
        else if (a == QStringLiteral("--part") && i + 1 < args.size()) c.part = std::clamp(args[++i].toDouble(), 0.001, 1.0);
        else {
            ecrire(QStringLiteral("Usage : bench_kelvo --racine DOSSIER [--part P]"));
            return std::nullopt;
        }
    }
    if (racine.isEmpty()) {
        ecrire(QStringLiteral("--racine est nécessaire : les tables de l'import sont vidées en root entre les mesures."));
        return std::nullopt;
    }
    const std::optional<ParametresConnexion> connexion = connexionBench(racine);
    if (!connexion) return std::nullopt;
    c.connexion = *connexion;
    QFile creds(racine + QStringLiteral("/config/db_creds.json"));
    if (creds.open(QIODevice::ReadOnly))
        c.root.motDePasse = QJsonDocument::fromJson(creds.readAll()).object().value(QStringLiteral("root_pwd")).toString();
    if (c.root.motDePasse.isEmpty()) {
        ecrire(QStringLiteral("Mot de passe root introuvable dans %1/config/db_creds.json").arg(racine));
        return std::nullopt;
    }
    c.root.utilisateur = QStringLiteral("root");
    c.root.port = c.connexion.port;
    c.root.fichierAutorite = c.connexion.fichierAutorite;
    c.root.delaiRequeteSecondes = 0;
    return c;
}

// ---- the analysis in memory ----

// How many rows of each list (the whole shop at part 1).
struct Tailles {
    int familles = 40, produits = 2000, clients = 1000, fournisseurs = 200;
    int creditsClients = 1500, creditsFournisseurs = 150, avoirs = 1000;
    int depensesCaisse = 3000, depensesComptables = 1000;
    int retraits = 1000, lignesRetrait = 2000;
    int commandes = 1500, achats = 4000;
    int corrections = 800, lignesCorrection = 1900;
    int remboursementsClients = 1000, remboursementsFournisseurs = 500;
    int jours = 410; // one till closing a day, the sales spread over those days
    int ventes = 80000, lignesVente = 100000;

    explicit Tailles(double part)
    {
        for (int* n : {&familles, &produits, &clients, &fournisseurs, &creditsClients, &creditsFournisseurs, &avoirs,
                       &depensesCaisse, &depensesComptables, &retraits, &lignesRetrait, &commandes, &achats,
                       &corrections, &lignesCorrection, &remboursementsClients, &remboursementsFournisseurs, &jours,
                       &ventes, &lignesVente})
            *n = std::max(1, int(std::lround(*n * part)));
        lignesVente = std::max(lignesVente, ventes);
        lignesRetrait = std::max(lignesRetrait, retraits);
        achats = std::max(achats, commandes);
    }
    int autres() const
    {
        return familles + fournisseurs + creditsClients + creditsFournisseurs + avoirs + depensesCaisse
               + depensesComptables + retraits + lignesRetrait + commandes + achats + corrections + lignesCorrection
               + remboursementsClients + remboursementsFournisseurs + jours;
    }
};

ValeurAccess v(const QString& texte) { return texte; }
ValeurAccess v(double n) { return QString::number(n, 'f', n == std::floor(n) ? 0 : 2); }
const ValeurAccess nul;

const QDate premierJour(2024, 1, 2);
QString date(int jour) { return premierJour.addDays(jour).toString(QStringLiteral("MM/dd/yyyy")) + QStringLiteral(" 00:00:00"); }
QString heure(int secondes)
{
    return QStringLiteral("12/30/1899 ") + QTime(8, 0).addSecs(secondes % 50000).toString(QStringLiteral("HH:mm:ss"));
}

const QStringList famillesTypes{QStringLiteral("Bières"), QStringLiteral("Sodas"), QStringLiteral("Eaux"),
                                QStringLiteral("Vins"), QStringLiteral("Spiritueux"), QStringLiteral("Jus"),
                                QStringLiteral("Liqueurs"), QStringLiteral("Champagnes")};
QString famille(int i) { return QStringLiteral("%1 %2").arg(famillesTypes.at(i % famillesTypes.size())).arg(i / famillesTypes.size() + 1); }
QString produit(int i) { return QStringLiteral("Boisson %1 – 65cl").arg(i + 1, 4, 10, QLatin1Char('0')); }
double prixProduit(int i) { return 350 + (i % 60) * 25; }
QString client(int i) { return QStringLiteral("Client %1 Koné").arg(i + 1, 4, 10, QLatin1Char('0')); }
QString fournisseur(int i) { return QStringLiteral("Fournisseur %1 Société").arg(i + 1, 3, 10, QLatin1Char('0')); }
QString agent(int i) { return QStringList{QStringLiteral("Awa"), QStringLiteral("Moussa"), QStringLiteral("Aïcha")}.at(i % 3); }

TableAccess table(const QStringList& colonnes) { TableAccess t; t.colonnes = colonnes; return t; }

KelvoAnalyse analyseBench(const Tailles& n)
{
    KelvoDonnees d;
    for (int i = 0; i < n.familles; ++i) d.familles << famille(i);

    d.tarifs = table({"CodeProduit", "Désignation", "Famille", "Prix_Achat", "Prix_unitaire", "Prix_Revendeur",
                      "Qté_Boutique", "Qté_Magasin"});
    for (int i = 0; i < n.produits; ++i)
        d.tarifs.lignes.push_back({v(QStringLiteral("P%1").arg(i + 1, 5, 10, QLatin1Char('0'))), v(produit(i)),
                                   v(famille(i % n.familles)), v(prixProduit(i) * 0.75), v(prixProduit(i)),
                                   v(prixProduit(i) - 25), v(double(i % 48)), v(double(i % 7 * 24))});

    d.clients = table({"NomClient", "Adresse", "Responsable", "ContactResponsable"});
    for (int i = 0; i < n.clients; ++i)
        d.clients.lignes.push_back({v(client(i)), v(QStringLiteral("Quartier %1, rue %2").arg(i % 30).arg(i % 90)),
                                    i % 4 ? nul : v(QStringLiteral("M. Traoré")), v(QStringLiteral("07 %1").arg(10000000 + i))});
    d.fournisseurs = table({"NomFournisseurs", "Adresse", "Responsable", "ContactResponsable"});
    for (int i = 0; i < n.fournisseurs; ++i)
        d.fournisseurs.lignes.push_back({v(fournisseur(i)), v(QStringLiteral("Zone industrielle %1").arg(i % 12)),
                                         v(QStringLiteral("Mme Bamba")), v(QStringLiteral("05 %1").arg(20000000 + i))});

    d.creditsClients = table({"NomClient", "Reste"});
    for (int i = 0; i < n.creditsClients; ++i) d.creditsClients.lignes.push_back({v(client(i % n.clients)), v(1500.0 + i % 40 * 250)});
    d.creditsFournisseurs = table({"NomFournisseurs", "Reste"});
    for (int i = 0; i < n.creditsFournisseurs; ++i)
        d.creditsFournisseurs.lignes.push_back({v(fournisseur(i % n.fournisseurs)), v(25000.0 + i * 1000)});
    d.avoirs = table({"NomClient", "MontantAvoir", "IdOperation"});
    for (int i = 0; i < n.avoirs; ++i)
        d.avoirs.lignes.push_back({i % 5 ? v(client(i % n.clients)) : nul, v(500.0 + i % 20 * 100), v(QString::number(i + 1))});

    for (auto [t, nombreLignes, prefixe] : {std::tuple{&d.depensesCaisse, n.depensesCaisse, "DC"},
                                            std::tuple{&d.depensesComptables, n.depensesComptables, "DH"}}) {
        *t = table({"Date", "Categorie", "Designation", "Montant", "N°Piece"});
        for (int i = 0; i < nombreLignes; ++i)
            t->lignes.push_back({v(date(i % n.jours)), v(QStringList{"Transport", "Électricité", "Entretien", "Salaires"}.at(i % 4)),
                                 v(QStringLiteral("Dépense n° %1 du jour").arg(i + 1)), v(1000.0 + i % 50 * 150.5),
                                 v(QStringLiteral("%1-%2").arg(QLatin1String(prefixe)).arg(i + 1))});
    }

    d.retraitsDef = table({"Operateur", "IdRetrait", "MontantRetrait", "DateRetrait"});
    d.defectueux = table({"IdRetrait", "Operateur", "Désignation", "DateRetrait", "Prix_unitaire", "Quantité", "Prix_total"});
    for (int i = 0; i < n.retraits; ++i)
        d.retraitsDef.lignes.push_back({v(agent(i)), v(QString::number(i + 1)), v(prixProduit(i) * 2), v(date(i % n.jours))});
    for (int l = 0; l < n.lignesRetrait; ++l) {
        const int r = l % n.retraits, p = (l * 7) % n.produits;
        d.defectueux.lignes.push_back({v(QString::number(r + 1)), v(agent(r)), v(produit(p)), v(date(r % n.jours)),
                                       v(prixProduit(p)), v(1.0 + l % 3), v(prixProduit(p) * (1 + l % 3))});
    }

    d.commandesFournisseur = table({"IdOperation", "DateOperation", "HeureOperation", "NomFournisseurs", "ModePaiement", "TotalPaiement"});
    d.achats = table({"IdCommande", "Désignation", "Prix_unitaire", "Quantité", "Prix_total"});
    std::vector<double> totauxCommandes(std::size_t(n.commandes), 0.0);
    for (int l = 0; l < n.achats; ++l) {
        const int c = l % n.commandes, p = (l * 13) % n.produits;
        const double quantite = 12.0 * (1 + l % 4);
        totauxCommandes[std::size_t(c)] += prixProduit(p) * 0.75 * quantite;
        d.achats.lignes.push_back({v(QString::number(c + 1)), v(produit(p)), v(prixProduit(p) * 0.75), v(quantite),
                                   v(prixProduit(p) * 0.75 * quantite)});
    }
    for (int i = 0; i < n.commandes; ++i)
        d.commandesFournisseur.lignes.push_back({v(QString::number(i + 1)), v(date(i % n.jours)), v(heure(i * 97)),
                                                 v(fournisseur(i % n.fournisseurs)), v(i % 3 ? QStringLiteral("Espèces") : QStringLiteral("Crédit")),
                                                 v(totauxCommandes[std::size_t(i)])});

    d.corrections = table({"IdCorrection", "DateCorrection", "HeureCorrection", "NatureCorrection", "Caissier", "Vendeur"});
    d.correctionsDetail = table({"IdOperation", "Désignation", "QteAv"});
    for (int i = 0; i < n.corrections; ++i)
        d.corrections.lignes.push_back({v(QString::number(i + 1)), v(date(i % n.jours)), v(heure(i * 131)),
                                        v(i % 2 ? QStringLiteral("Inventaire") : QStringLiteral("Casse")), v(agent(i)), v(agent(i + 1))});
    for (int l = 0; l < n.lignesCorrection; ++l)
        d.correctionsDetail.lignes.push_back({v(QString::number(l % n.corrections + 1)), v(produit((l * 17) % n.produits)), v(double(l % 30))});

    // Sales: 200 a day, the first lines one per sale, the rest a second line of the earliest sales.
    d.operations = table({"IdCaisse", "IdOperation", "DateOperation", "HeureOperation", "NomClient", "TotalPaiement",
                          "MontantPaye", "ModePayement"});
    d.ventes = table({"IdOperation", "Date_vente", "Désignation", "Prix_unitaire", "Quantité", "Prix_total"});
    const int parJour = std::max(1, n.ventes / n.jours);
    std::vector<double> totaux(std::size_t(n.ventes), 0.0);
    for (int l = 0; l < n.lignesVente; ++l) {
        const int vente = l < n.ventes ? l : (l - n.ventes) % n.ventes, p = (l * 31) % n.produits;
        const double quantite = 1.0 + l % 6;
        totaux[std::size_t(vente)] += prixProduit(p) * quantite;
        d.ventes.lignes.push_back({v(QString::number(vente + 1)), v(date(std::min(vente / parJour, n.jours - 1))), v(produit(p)),
                                   v(prixProduit(p)), v(quantite), v(prixProduit(p) * quantite)});
    }
    for (int i = 0; i < n.ventes; ++i) {
        const bool credit = i % 20 == 0;
        const double total = totaux[std::size_t(i)];
        d.operations.lignes.push_back({v(QStringLiteral("1")), v(QString::number(i + 1)), v(date(std::min(i / parJour, n.jours - 1))),
                                       v(heure(i * 211)), i % 10 == 0 || credit ? v(client(i % n.clients)) : nul, v(total),
                                       v(credit ? 0.0 : total), v(credit ? QStringLiteral("Crédit") : QStringLiteral("Espèces"))});
    }

    d.arrets = table({"Date_Arret", "Vendeur", "Administrateur", "Mt_Final", "Mt_Caisse", "Mt_Depenses", "Mt_AvoirsPayes"});
    for (int j = 0; j < n.jours; ++j)
        d.arrets.lignes.push_back({v(premierJour.addDays(j).toString(QStringLiteral("MM/dd/yyyy")) + QStringLiteral(" 21:30:00")),
                                   v(agent(j)), v(QStringLiteral("Gérant")), v(250000.0 + j * 100), v(250000.0 + j * 100 - (j % 7) * 50),
                                   v(5000.0), v(j % 9 ? 0.0 : 1500.0)});

    d.remboursementsClients = table({"IdPaiement", "DateOperation", "HeureOperation", "NomClient", "MontantPaye"});
    for (int i = 0; i < n.remboursementsClients; ++i)
        d.remboursementsClients.lignes.push_back({v(QString::number(i + 1)), v(date(i % n.jours)), v(heure(i * 53)),
                                                  v(client(i % n.clients)), v(1000.0 + i % 10 * 500)});
    d.remboursementsFournisseurs = table({"IdPaiement", "DateOperation", "HeureOperation", "NomFournisseurs", "MontantPaye"});
    for (int i = 0; i < n.remboursementsFournisseurs; ++i)
        d.remboursementsFournisseurs.lignes.push_back({v(QString::number(i + 1)), v(date(i % n.jours)), v(heure(i * 71)),
                                                       v(fournisseur(i % n.fournisseurs)), v(10000.0 + i % 10 * 2500)});

    KelvoAnalyse a;
    a.nbFamilles = int(d.familles.size());
    a.nbTarifs = int(d.tarifs.lignes.size());
    a.nbOperations = int(d.operations.lignes.size());
    a.donnees = std::make_shared<const KelvoDonnees>(std::move(d));
    return a;
}

// ---- the statements of one run ----

struct Requete {
    QString sql;
    ParametresSql valeurs;
    quint64 idInsere = 0;
    bool echec = false; // refused in the recorded run (a row rolled back to its savepoint)
};

// Passes every statement to `connexion` and keeps its text, its values and what it gave.
class ConnexionEnregistree : public ConnexionSql {
public:
    ConnexionEnregistree(ConnexionSql& connexion, std::vector<Requete>& journal) : connexion_(connexion), journal_(journal) {}
    ResultatSql execute(const QString& sql, const ParametresSql& params) override
    {
        journal_.push_back({sql, params, 0, true});
        ResultatSql r = connexion_.execute(sql, params);
        journal_.back().idInsere = r.lastInsertID;
        journal_.back().echec = false;
        return r;
    }
    void close() override {}

private:
    ConnexionSql& connexion_;
    std::vector<Requete>& journal_;
};

// The tables that the import writes, emptied with their id counters (children first).
const QStringList tablesImport{
    "folio_lignes", "paiements", "avoirs", "folios", "versements_client", "fournisseur_transactions",
    "lignes_approvisionnement", "approvisionnements", "mouvements_stock", "retraits_defectueux", "depenses",
    "caisses_arrets", "tarifs", "clients", "fournisseurs", "categories"};

void vider(ConnexionSql& root)
{
    root.execute(QStringLiteral("SET FOREIGN_KEY_CHECKS = 0"));
    for (const QString& t : tablesImport) root.execute(QStringLiteral("TRUNCATE TABLE ") + t);
    root.execute(QStringLiteral("SET FOREIGN_KEY_CHECKS = 1"));
}

qint64 questions(ConnexionSql& c)
{
    const ResultatSql r = c.execute(QStringLiteral("SHOW GLOBAL STATUS LIKE 'Questions'"));
    return r.rows.isEmpty() ? 0 : LectureLigne(r.rows.first()).texte(QStringLiteral("Value")).toLongLong();
}

struct Import {
    KelvoImportResult resultat;
    double ms = 0;
    qint64 retardMs = 0;
    int rapports = 0; // progress reports that reached the main thread
    QString echec;
};

// `importer` on a worker while the main thread's 50 ms timer runs; progress goes to the main
// thread as the tab's does.
Import importerSurUnFil(QApplication& app, KelvoImportService& service, const KelvoAnalyse& analyse, Veilleur& veilleur)
{
    Import m;
    std::atomic<bool> fini{false};
    SessionAuth gerant;
    gerant.userId = 1;
    gerant.role = QStringLiteral("gerant");
    gerant.permissions = {1206};
    veilleur.remettre();
    QElapsedTimer chrono;
    chrono.start();
    std::thread fil([&] {
        try {
            m.resultat = service.importer(gerant, analyse, KelvoImportOptions{}, QUuid::createUuid().toString(QUuid::WithoutBraces),
                                          [&](const QString&, int, int) {
                                              QMetaObject::invokeMethod(&app, [&m] { ++m.rapports; }, Qt::QueuedConnection);
                                          });
        } catch (const std::exception& e) {
            m.echec = messageErreur(e);
        }
        m.ms = double(chrono.nsecsElapsed()) / 1e6;
        fini = true;
    });
    attendre([&] { return fini.load(); }, 3'600'000);
    fil.join();
    QApplication::processEvents();
    m.retardMs = veilleur.retard();
    return m;
}

void imprimerResultat(const KelvoImportResult& r)
{
    for (const auto& [phase, resultat] : r.resultats) {
        QString ligne = QStringLiteral("    %1 : %2 insérées, %3 ignorées, %4 en erreur")
                            .arg(phase, -28)
                            .arg(resultat.inseres)
                            .arg(resultat.ignores)
                            .arg(resultat.erreurs.size());
        if (!resultat.erreurs.isEmpty()) ligne += QStringLiteral(" (%1)").arg(resultat.erreurs.first());
        ecrire(ligne);
    }
    if (r.messageErreur) ecrire(QStringLiteral("    import annulé par une erreur : %1").arg(*r.messageErreur));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::optional<Configuration> config = lireConfiguration(app.arguments());
    if (!config) return 2;
    std::unique_ptr<ConnexionMariaDb> root;
    try {
        root = ConnexionMariaDb::ouvrir(config->root);
        root->execute(QStringLiteral("USE ") + config->connexion.base);
        for (const QString& t : tablesImport)
            if (!root->execute(QStringLiteral("SELECT 1 FROM ") + t + QStringLiteral(" LIMIT 1")).rows.isEmpty()) {
                ecrire(QStringLiteral("La table %1 contient des lignes : il faut une base neuve (serveur_bd.sh … --neuf).").arg(t));
                return 2;
            }
        BaseBench base;
        base.init(config->connexion.motDePasse);
        if (!base.connecte()) throw Erreur(QStringLiteral("Connexion impossible au serveur de test."));

        QFile charge(QStringLiteral("/proc/loadavg"));
        if (charge.open(QIODevice::ReadOnly))
            ecrire(QStringLiteral("Charge de la machine : %1 (%2 cœurs)")
                       .arg(QString::fromLatin1(charge.readAll()).trimmed())
                       .arg(QThread::idealThreadCount()));
        const Tailles tailles(config->part);
        QElapsedTimer chrono;
        chrono.start();
        const KelvoAnalyse analyse = analyseBench(tailles);
        ecrire(QStringLiteral("Données : %1 produits, %2 clients, %3 ventes de %4 lignes, %5 autres lignes (%6 ms)")
                   .arg(tailles.produits)
                   .arg(tailles.clients)
                   .arg(tailles.ventes)
                   .arg(tailles.lignesVente)
                   .arg(tailles.autres())
                   .arg(chrono.elapsed()));

        // The recorded run: the driver's phases in order, on a connection that keeps every statement.
        std::vector<Requete> journal;
        journal.reserve(600'000);
        {
            std::unique_ptr<ConnexionSql> c = base.nouvelleConnexionDediee();
            ConnexionEnregistree enregistree(*c, journal);
            KelvoImportService service(base);
            chrono.restart();
            enregistree.execute(QStringLiteral("START TRANSACTION"), {});
            for (const KelvoImportService::DefinitionPhase& phase : KelvoImportService::phases())
                (service.*phase.executer)(enregistree, *analyse.donnees);
            enregistree.execute(QStringLiteral("COMMIT"), {});
            c->close();
        }
        const auto refusees = std::count_if(journal.begin(), journal.end(), [](const Requete& r) { return r.echec; });
        ecrire(QStringLiteral("Passage enregistré : %1 requêtes (%2 refusées), %3 ms")
                   .arg(journal.size())
                   .arg(refusees)
                   .arg(chrono.elapsed()));
        vider(*root);

        // (a) and (d): the import on a worker, the main thread's timer watched.
        Veilleur veilleur;
        KelvoImportService service(base);
        const qint64 avant = questions(*root);
        const Import a = importerSurUnFil(app, service, analyse, veilleur);
        const qint64 envoyees = questions(*root) - avant - 1;
        if (!a.echec.isEmpty()) throw Erreur(QStringLiteral("Import impossible : ") + a.echec);
        ecrire(QStringLiteral("(a) import dans une base vide : %1 ms, %2 insérées, %3 ignorées, %4 requêtes reçues par le serveur "
                              "(%5 dans le passage enregistré), %6 rapports de progression")
                   .arg(a.ms, 0, 'f', 0)
                   .arg(a.resultat.totalInseres())
                   .arg(a.resultat.totalIgnores())
                   .arg(envoyees)
                   .arg(journal.size())
                   .arg(a.rapports));
        imprimerResultat(a.resultat);
        ecrire(QStringLiteral("(d) pire retard d'une minuterie de 50 ms du fil principal pendant (a) : %1 ms (cible : moins de 20)%2")
                   .arg(a.retardMs)
                   .arg(a.retardMs >= 20 ? QStringLiteral(" : DÉPASSÉ") : QString()));

        // (c): the same import over what (a) wrote.
        const Import c = importerSurUnFil(app, service, analyse, veilleur);
        if (!c.echec.isEmpty()) throw Erreur(QStringLiteral("Second import impossible : ") + c.echec);
        ecrire(QStringLiteral("(c) second import, sur les données de (a) : %1 ms, %2 insérées, %3 ignorées (cible : tout "
                              "ignoré, pas plus lent que (a) : rapport %4)%5")
                   .arg(c.ms, 0, 'f', 0)
                   .arg(c.resultat.totalInseres())
                   .arg(c.resultat.totalIgnores())
                   .arg(nombre(a.ms > 0 ? c.ms / a.ms : 0))
                   .arg(c.ms > a.ms || c.resultat.totalInseres() > 0 ? QStringLiteral(" : DÉPASSÉ") : QString()));
        if (c.resultat.totalInseres() > 0 || c.resultat.messageErreur) imprimerResultat(c.resultat);
        ecrire(QStringLiteral("    pire retard de la minuterie pendant (c) : %1 ms").arg(c.retardMs));
        vider(*root);

        // (b): the recorded statements, one by one, on an empty base whose ids start again at 1.
        int idsDifferents = 0, refusCompares = 0;
        double msB = 0;
        {
            std::unique_ptr<ConnexionSql> connexion = base.nouvelleConnexionDediee();
            chrono.restart();
            for (const Requete& r : journal) {
                try {
                    const ResultatSql resultat = connexion->execute(r.sql, r.valeurs);
                    if (resultat.lastInsertID != r.idInsere) ++idsDifferents;
                    if (r.echec) ++refusCompares;
                } catch (const ErreurBd&) {
                    if (!r.echec) throw;
                }
            }
            msB = double(chrono.nsecsElapsed()) / 1e6;
            connexion->close();
        }
        ecrire(QStringLiteral("(b) mêmes requêtes envoyées une à une : %1 ms (%2 identifiants différents du passage "
                              "enregistré, %3 refus non reproduits)")
                   .arg(msB, 0, 'f', 0)
                   .arg(idsDifferents)
                   .arg(refusCompares));
        const double rapport = msB > 0 ? a.ms / msB : 0;
        ecrire(QStringLiteral("rapport import (a) / requêtes une à une (b) : %1 (cible : au plus 1,5)%2")
                   .arg(nombre(rapport), rapport > 1.5 ? QStringLiteral(" : DÉPASSÉ") : QString()));
        vider(*root);
        return 0;
    } catch (const std::exception& e) {
        ecrire(QStringLiteral("Échec : %1").arg(messageErreur(e)));
        try {
            if (root) vider(*root);
        } catch (const std::exception&) {
        }
        return 1;
    }
}
