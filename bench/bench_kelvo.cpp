// Benchmark of the Kelvo import (KelvoImportService::importer) over a shop's whole history.
//
//   bench_kelvo --racine DIR [--echelle E] [--tours N]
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
// "MM/dd/yyyy HH:mm:ss", numbers with a point). `--echelle 0.1` keeps a tenth of every list.
// First one run of the driver's phases is recorded (each statement's text, bound values and
// inserted id, its savepoints and COMMIT included): the driver opens a connection of its own,
// so the phases are called in order through KelvoImportService::phases() on a connection
// that keeps what passes, and the statements that the server counts during (a) are printed
// beside the recorded ones. Then, each on an empty base unless said:
// (b) those statements sent one by one through one connection, in one transaction: the
//     floor for the same work;
// (a) the import of every phase, run on a worker as the tab runs it, while
// (d) a 50 ms timer on the main thread records its worst lateness; the ratio (a) / (b);
// (c) the import again over the data of the last (a): every row ignored, no slower than it;
// (e) 200 sales of one line at another station before an import of phases 1 to 5, then while
//     that import, cancelled at the end of phase 5, waits for keep or drop: the ratio of the
//     two (the waiting import holds only the rows it wrote, so no sale waits for it).
// (b) and (a) each follow a whole run and an emptying, so neither finds the other's state;
// they alternate `--tours` times (3 by default) and the best of each is compared, since a
// shared machine's load moves them by more than the difference looked for. The CPU time of
// the thread that sends the statements is printed beside each wall time.
// It prints the figures, their targets and the time of each phase, and ends with 0 whatever
// they are.

#include "bench_serveur.h"
#include "outils_bench.h"
#include "core/sql/connexion_mariadb.h"
#include "core/utils/erreur.h"
#include "models/lecture_ligne.h"
#include "services/base/auth_service.h"
#include "services/base/database_service.h"
#include "services/donnees/kelvo_import_service.h"
#include "services/vente/vente_service.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QThread>

#include <QUuid>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <ctime>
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
    double echelle = 1.0;
    int tours = 3;
};

std::optional<Configuration> lireConfiguration(const QStringList& args)
{
    Configuration c;
    QString racine;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QStringLiteral("--racine") && i + 1 < args.size()) racine = args[++i];
        else if (a == QStringLiteral("--echelle") && i + 1 < args.size()) c.echelle = std::clamp(args[++i].toDouble(), 0.001, 1.0);
        else if (a == QStringLiteral("--tours") && i + 1 < args.size()) c.tours = std::max(1, args[++i].toInt());
        else {
            ecrire(QStringLiteral("Usage : bench_kelvo --racine DOSSIER [--echelle E] [--tours N]"));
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

// How many rows of each list (the whole shop at scale 1).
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

    explicit Tailles(double echelle)
    {
        for (int* n : {&familles, &produits, &clients, &fournisseurs, &creditsClients, &creditsFournisseurs, &avoirs,
                       &depensesCaisse, &depensesComptables, &retraits, &lignesRetrait, &commandes, &achats,
                       &corrections, &lignesCorrection, &remboursementsClients, &remboursementsFournisseurs, &jours,
                       &ventes, &lignesVente})
            *n = std::max(1, int(std::lround(*n * echelle)));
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
    int phase = -1;     // its place in KelvoImportService::phases(), -1 for the transaction's own
};

// Milliseconds per phase label.
using Durees = QHash<QString, double>;

// Passes every statement to `connexion` and keeps its text, its values and what it gave.
class ConnexionEnregistree : public ConnexionSql {
public:
    ConnexionEnregistree(ConnexionSql& connexion, std::vector<Requete>& journal) : connexion_(connexion), journal_(journal) {}
    ResultatSql execute(const QString& sql, const ParametresSql& params) override
    {
        journal_.push_back({sql, params, 0, true, phase});
        ResultatSql r = connexion_.execute(sql, params);
        journal_.back().idInsere = r.lastInsertID;
        journal_.back().echec = false;
        return r;
    }
    void close() override {}
    int phase = -1;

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
    // The token of each import, where the driver keeps one; the desk and the sales' tokens of (e).
    root.execute(QStringLiteral("DELETE FROM jetons_operation WHERE type_operation IN ('import_kelvo', 'vente')"));
    root.execute(QStringLiteral("DELETE FROM caisses WHERE nom = 'BENCH KELVO Caisse'"));
}

qint64 questions(ConnexionSql& c)
{
    const ResultatSql r = c.execute(QStringLiteral("SHOW GLOBAL STATUS LIKE 'Questions'"));
    return r.rows.isEmpty() ? 0 : LectureLigne(r.rows.first()).texte(QStringLiteral("Value")).toLongLong();
}

// The CPU time of the calling thread.
double cpuFilMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Mesure {
    double ms = 0;
    double cpuMs = 0;
    int idsDifferents = 0; // inserted ids other than the recorded run's
    Durees phases;
};

// The recorded statements sent one by one on a connection of their own.
Mesure rejouer(const DatabaseService& base, const std::vector<Requete>& journal)
{
    Mesure m;
    std::unique_ptr<ConnexionSql> connexion = base.nouvelleConnexionDediee();
    QElapsedTimer chrono;
    chrono.start();
    const double cpu = cpuFilMs();
    int phase = -2;
    double debut = 0;
    for (const Requete& r : journal) {
        if (r.phase != phase) {
            const double t = double(chrono.nsecsElapsed()) / 1e6;
            if (phase >= 0) m.phases[QString::fromUtf8(KelvoImportService::phases().at(phase).libelle)] += t - debut;
            phase = r.phase;
            debut = t;
        }
        try {
            if (connexion->execute(r.sql, r.valeurs).lastInsertID != r.idInsere) ++m.idsDifferents;
        } catch (const ErreurBd&) {
            if (!r.echec) throw;
        }
    }
    m.ms = double(chrono.nsecsElapsed()) / 1e6;
    m.cpuMs = cpuFilMs() - cpu;
    connexion->close();
    return m;
}

struct Import {
    KelvoImportResult resultat;
    double ms = 0;
    double cpuMs = 0; // of the worker
    qint64 retardMs = 0;
    int rapports = 0; // progress reports that reached the main thread
    Durees phases;    // from one phase's first progress report to the next one's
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
        const double cpu = cpuFilMs();
        QString courante;
        double debut = 0;
        const auto changer = [&](const QString& libelle) {
            const double t = double(chrono.nsecsElapsed()) / 1e6;
            if (!courante.isEmpty()) m.phases[courante] += t - debut;
            courante = libelle;
            debut = t;
        };
        try {
            m.resultat = service.importer(gerant, analyse, KelvoImportOptions{}, QUuid::createUuid().toString(QUuid::WithoutBraces),
                                          [&](const QString& libelle, int, int) {
                                              if (libelle != courante) changer(libelle);
                                              QMetaObject::invokeMethod(&app, [&m] { ++m.rapports; }, Qt::QueuedConnection);
                                          });
        } catch (const std::exception& e) {
            m.echec = messageErreur(e);
        }
        changer(QString());
        m.ms = double(chrono.nsecsElapsed()) / 1e6;
        m.cpuMs = cpuFilMs() - cpu;
        fini = true;
    });
    attendre([&] { return fini.load(); }, 3'600'000);
    fil.join();
    QApplication::processEvents();
    m.retardMs = veilleur.retard();
    return m;
}

// (e): the time of `n` sales of one line at a station of its own, before an import and while a
// cancelled one waits for its decision; the import is dropped at the end.
struct VentesPendantLAttente {
    double avantMs = 0;
    double pendantMs = 0;
    QString echec;
};

VentesPendantLAttente ventesPendantLAttente(ConnexionSql& root, const QString& motDePasse, KelvoImportService& service,
                                            const KelvoAnalyse& analyse, int n)
{
    VentesPendantLAttente m;
    const int caisse = int(root.execute(QStringLiteral("INSERT INTO caisses (nom) VALUES ('BENCH KELVO Caisse')")).lastInsertID);
    LigneVente ligne;
    ligne.produit.nom = QStringLiteral("BENCH KELVO Alpha");
    ligne.produit.pv_standard = 500;
    ligne.produit.stock_actuel = 1e6;
    ligne.produit.id = int(root.execute(QStringLiteral("INSERT INTO tarifs (nom, stock_actuel, pv_standard) "
                                                       "VALUES ('BENCH KELVO Alpha', 1000000, 500)"))
                               .lastInsertID);
    ligne.quantite = 1;
    ligne.prixUnitaire = 500;
    BaseBench poste;
    poste.init(motDePasse);
    VenteService ventes(poste);
    const auto vendre = [&] {
        QElapsedTimer chrono;
        chrono.start();
        for (int i = 0; i < n; ++i) {
            VenteService::DonneesVente v;
            v.caisseId = caisse;
            v.lignes = {ligne};
            v.montantEspeces = v.montantRecu = 500;
            if (!ventes.saveVente(v)) throw Erreur(QStringLiteral("Vente refusée pendant la mesure (e)."));
        }
        return double(chrono.nsecsElapsed()) / 1e6;
    };
    vendre(); // the station's statements prepared once
    m.avantMs = vendre();

    KelvoImportOptions options;
    for (qsizetype i = 0; i < KelvoImportService::phases().size(); ++i)
        options.*KelvoImportService::phases().at(i).option = i < 5;
    SessionAuth gerant;
    gerant.userId = 1;
    gerant.role = QStringLiteral("gerant");
    gerant.permissions = {1206};
    const QString cinquieme = QString::fromUtf8(KelvoImportService::phases().at(4).libelle);
    const KelvoImportResult r = service.importer(gerant, analyse, options, QUuid::createUuid().toString(QUuid::WithoutBraces),
                                                 [&](const QString& phase, int faits, int total) {
                                                     if (phase == cinquieme && faits == total) service.demanderAnnulation();
                                                 });
    if (!r.annule || !service.enAttenteDecision()) {
        m.echec = r.messageErreur.value_or(QStringLiteral("l'import n'attend pas de décision"));
    } else {
        m.pendantMs = vendre();
    }
    service.finaliserSupprimer();
    return m;
}

void imprimerResultat(const KelvoImportResult& r, const Durees& durees)
{
    for (const auto& [phase, resultat] : r.resultats) {
        QString ligne = QStringLiteral("    %1 : %2 ms, %3 insérées, %4 ignorées, %5 en erreur")
                            .arg(phase, -28)
                            .arg(durees.value(phase), 6, 'f', 0)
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
        const Tailles tailles(config->echelle);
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
        Durees dureesEnregistrees;
        double cpuEnregistre = 0;
        {
            std::unique_ptr<ConnexionSql> c = base.nouvelleConnexionDediee();
            ConnexionEnregistree enregistree(*c, journal);
            KelvoImportService service(base);
            chrono.restart();
            cpuEnregistre = cpuFilMs();
            enregistree.execute(QStringLiteral("START TRANSACTION"), {});
            for (qsizetype i = 0; i < KelvoImportService::phases().size(); ++i) {
                const KelvoImportService::DefinitionPhase& phase = KelvoImportService::phases().at(i);
                enregistree.phase = int(i);
                QElapsedTimer t;
                t.start();
                (service.*phase.executer)(enregistree, *analyse.donnees);
                dureesEnregistrees[QString::fromUtf8(phase.libelle)] = double(t.nsecsElapsed()) / 1e6;
            }
            enregistree.phase = -1;
            enregistree.execute(QStringLiteral("COMMIT"), {});
            cpuEnregistre = cpuFilMs() - cpuEnregistre;
            c->close();
        }
        const auto refusees = std::count_if(journal.begin(), journal.end(), [](const Requete& r) { return r.echec; });
        ecrire(QStringLiteral("Passage enregistré : %1 requêtes (%2 refusées), %3 ms (processeur du fil : %4 ms)")
                   .arg(journal.size())
                   .arg(refusees)
                   .arg(chrono.elapsed())
                   .arg(cpuEnregistre, 0, 'f', 0));
        vider(*root);

        // (b) then (a) and (d), `tours` times, each on an empty base whose ids start again at 1.
        Veilleur veilleur;
        KelvoImportService service(base);
        std::vector<double> tempsA, tempsB;
        qint64 pireRetard = 0;
        Durees dureesB;
        Import a;
        for (int tour = 1; tour <= config->tours; ++tour) {
            Mesure b = rejouer(base, journal);
            tempsB.push_back(b.ms);
            dureesB = b.phases;
            ecrire(QStringLiteral("Tour %1").arg(tour));
            ecrire(QStringLiteral("(b) mêmes requêtes envoyées une à une : %1 ms (processeur du fil : %2 ms ; %3 identifiants "
                                  "différents du passage enregistré)")
                       .arg(b.ms, 0, 'f', 0)
                       .arg(b.cpuMs, 0, 'f', 0)
                       .arg(b.idsDifferents));
            vider(*root);

            const qint64 avant = questions(*root);
            a = importerSurUnFil(app, service, analyse, veilleur);
            const qint64 envoyees = questions(*root) - avant - 1;
            if (!a.echec.isEmpty()) throw Erreur(QStringLiteral("Import impossible : ") + a.echec);
            tempsA.push_back(a.ms);
            pireRetard = std::max(pireRetard, a.retardMs);
            ecrire(QStringLiteral("(a) import dans une base vide : %1 ms (processeur du fil : %2 ms), %3 insérées, %4 ignorées, "
                                  "%5 requêtes reçues par le serveur avec l'ouverture de la connexion (%6 dans le passage "
                                  "enregistré), %7 rapports de progression")
                       .arg(a.ms, 0, 'f', 0)
                       .arg(a.cpuMs, 0, 'f', 0)
                       .arg(a.resultat.totalInseres())
                       .arg(a.resultat.totalIgnores())
                       .arg(envoyees)
                       .arg(journal.size())
                       .arg(a.rapports));
            ecrire(QStringLiteral("(d) pire retard de la minuterie de 50 ms du fil principal : %1 ms").arg(a.retardMs));
            if (tour < config->tours) vider(*root);
        }
        imprimerResultat(a.resultat, a.phases);

        // (c): the same import over what the last (a) wrote.
        const Import c = importerSurUnFil(app, service, analyse, veilleur);
        if (!c.echec.isEmpty()) throw Erreur(QStringLiteral("Second import impossible : ") + c.echec);
        ecrire(QStringLiteral("(c) second import, sur les données de (a) : %1 ms (processeur du fil : %2 ms), %3 insérées, "
                              "%4 ignorées, pire retard de la minuterie %5 ms")
                   .arg(c.ms, 0, 'f', 0)
                   .arg(c.cpuMs, 0, 'f', 0)
                   .arg(c.resultat.totalInseres())
                   .arg(c.resultat.totalIgnores())
                   .arg(c.retardMs));
        if (c.resultat.totalInseres() > 0 || c.resultat.messageErreur) imprimerResultat(c.resultat, c.phases);

        ecrire(QStringLiteral("Par phase (ms) : passage enregistré, (b) une à une, (a) import, (c) second import (dernier tour)"));
        for (const KelvoImportService::DefinitionPhase& phase : KelvoImportService::phases()) {
            const QString libelle = QString::fromUtf8(phase.libelle);
            ecrire(QStringLiteral("    %1 : %2 %3 %4 %5")
                       .arg(libelle, -28)
                       .arg(dureesEnregistrees.value(libelle), 7, 'f', 0)
                       .arg(dureesB.value(libelle), 7, 'f', 0)
                       .arg(a.phases.value(libelle), 7, 'f', 0)
                       .arg(c.phases.value(libelle), 7, 'f', 0));
        }

        const double meilleurA = *std::min_element(tempsA.begin(), tempsA.end());
        const double meilleurB = *std::min_element(tempsB.begin(), tempsB.end());
        const double rapport = meilleurB > 0 ? meilleurA / meilleurB : 0;
        ecrire(QStringLiteral("Résultats (meilleur de %1 tours)").arg(config->tours));
        ecrire(QStringLiteral("(a) import : %1 ms ; (b) requêtes une à une : %2 ms ; rapport (a) / (b) : %3 (cible : au plus 1,5)%4")
                   .arg(meilleurA, 0, 'f', 0)
                   .arg(meilleurB, 0, 'f', 0)
                   .arg(nombre(rapport), rapport > 1.5 ? QStringLiteral(" : DÉPASSÉ") : QString()));
        qsizetype erreursC = 0;
        for (const auto& [phase, resultat] : c.resultat.resultats) erreursC += resultat.erreurs.size();
        const bool toutIgnore = c.resultat.totalInseres() == 0 && erreursC == 0 && !c.resultat.messageErreur;
        // (c) beside the (a) just before it, whose rows it reads: the nearest in the machine's load.
        ecrire(QStringLiteral("(c) second import : %1 ms, %2 ; rapport (c) / (a) du dernier tour : %3 (cible : au plus 1)%4")
                   .arg(c.ms, 0, 'f', 0)
                   .arg(toutIgnore ? QStringLiteral("tout ignoré") : QStringLiteral("PAS tout ignoré"))
                   .arg(nombre(a.ms > 0 ? c.ms / a.ms : 0))
                   .arg(c.ms > a.ms || !toutIgnore ? QStringLiteral(" : DÉPASSÉ") : QString()));
        ecrire(QStringLiteral("(d) pire retard de la minuterie de 50 ms pendant les imports (a) : %1 ms (cible : moins de 20)%2")
                   .arg(pireRetard)
                   .arg(pireRetard >= 20 ? QStringLiteral(" : DÉPASSÉ") : QString()));
        // (e) on an empty base.
        vider(*root);
        constexpr int ventesE = 200;
        const VentesPendantLAttente e = ventesPendantLAttente(*root, config->connexion.motDePasse, service, analyse, ventesE);
        vider(*root);
        if (!e.echec.isEmpty()) {
            ecrire(QStringLiteral("(e) mesure impossible : %1").arg(e.echec));
        } else {
            const double rapportE = e.avantMs > 0 ? e.pendantMs / e.avantMs : 0;
            ecrire(QStringLiteral("(e) %1 ventes d'un poste : %2 ms avant l'import, %3 ms pendant qu'un import annulé attend "
                                  "sa décision ; rapport : %4 (cible : au plus 2)%5")
                       .arg(ventesE)
                       .arg(e.avantMs, 0, 'f', 0)
                       .arg(e.pendantMs, 0, 'f', 0)
                       .arg(nombre(rapportE), rapportE > 2 ? QStringLiteral(" : DÉPASSÉ") : QString()));
        }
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
