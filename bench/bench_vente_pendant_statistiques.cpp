// Benchmark of a sale recorded while the same station reads two years of statistics: every
// operation of a station passes one connection behind one lock (DatabaseService), so the
// sale queues behind the read's statement under way.
//
//   bench_vente_pendant_statistiques [--racine DIR] [--tours N] [--ventes N] [--garder]
//
// Server: with --racine, the root folder of a throwaway server, e.g.
//   bash scripts/serveur_bd.sh demarrer --racine /tmp/bench-stats --port auto --neuf
//   build/bench/bench_vente_pendant_statistiques --racine /tmp/bench-stats
//   bash scripts/serveur_bd.sh supprimer --racine /tmp/bench-stats
// (see bench_serveur.h for the other ways of finding the server). The fixture
// (fixture_statistiques.h) replaces the shop's data: run it against a throwaway server only;
// --garder keeps an existing fixture. The bench's own till and products are deleted at the end.
//
// In one run, on one DatabaseService:
//   - an idle sale (10 lines paid in cash): median and worst of N sales;
//   - the statistics page's read over 2024–2025 (its four reads, as the page runs them), alone:
//     its time and each read's;
//   - the same read on a worker thread, and a sale started on the GUI's side at N points
//     spread over it: each sale's time beside the point it started at, then their median
//     and worst, and the read's time with the sale in it;
//   - for reference, the same sales on a second DatabaseService (a connection of their own)
//     while the first one reads: what the server alone costs them.

#include "bench_serveur.h"
#include "fixture_statistiques.h"
#include "core/sql/connexion_mariadb.h"
#include "screens/statistiques/statistiques_screen.h"
#include "services/base/database_service.h"
#include "services/statistiques/statistiques_service.h"
#include "services/vente/vente_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

class BaseBench : public DatabaseService {
public:
    BaseBench() = default;
};

constexpr int lignesParVente = 10;
const QString prefixe = QStringLiteral("BENCH VENTE STAT ");
const QDate debutLecture(2024, 1, 1);
const QDate finLecture(2025, 12, 31);

struct Configuration {
    ParametresConnexion connexion;
    int tours = 5;
    int ventes = 30;
    bool garder = false;
};

std::optional<Configuration> lireConfiguration(const QStringList& args)
{
    Configuration c;
    QString racine;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QStringLiteral("--racine") && i + 1 < args.size()) racine = args[++i];
        else if (a == QStringLiteral("--tours") && i + 1 < args.size()) c.tours = std::max(1, args[++i].toInt());
        else if (a == QStringLiteral("--ventes") && i + 1 < args.size()) c.ventes = std::max(1, args[++i].toInt());
        else if (a == QStringLiteral("--garder")) c.garder = true;
        else {
            ecrireBench(QStringLiteral("Usage : bench_vente_pendant_statistiques [--racine DOSSIER] [--tours N] "
                                       "[--ventes N] [--garder]"));
            return std::nullopt;
        }
    }
    const std::optional<ParametresConnexion> connexion = connexionBench(racine);
    if (!connexion) return std::nullopt;
    c.connexion = *connexion;
    return c;
}

std::unique_ptr<BaseBench> nouvelleBase(const Configuration& c)
{
    auto base = std::make_unique<BaseBench>();
    base->init(c.connexion.motDePasse);
    if (!base->connecte()) throw Erreur(QStringLiteral("Connexion impossible au serveur de test."));
    return base;
}

void nettoyer(ConnexionSql& c)
{
    const QString motif = prefixe + QStringLiteral("%");
    const ParametresSql p{{QStringLiteral("motif"), motif}};
    c.execute(QStringLiteral("DELETE j FROM jetons_operation j JOIN folios f ON f.id = j.resultat_id "
                             "JOIN caisses c ON c.id = f.caisse_id WHERE c.nom LIKE :motif"), p);
    for (const char* table : {"paiements", "folio_lignes"})
        c.execute(QStringLiteral("DELETE x FROM %1 x JOIN folios f ON f.id = x.folio_id "
                                 "JOIN caisses c ON c.id = f.caisse_id WHERE c.nom LIKE :motif").arg(QLatin1String(table)),
                  p);
    c.execute(QStringLiteral("DELETE f FROM folios f JOIN caisses c ON c.id = f.caisse_id WHERE c.nom LIKE :motif"), p);
    c.execute(QStringLiteral("DELETE m FROM mouvements_stock m JOIN tarifs t ON t.id = m.boisson_id "
                             "WHERE t.nom LIKE :motif"), p);
    c.execute(QStringLiteral("DELETE FROM tarifs WHERE nom LIKE :motif"), p);
    c.execute(QStringLiteral("DELETE FROM caisses WHERE nom LIKE :motif"), p);
}

// The bench's till and products; the sale that the till records again and again.
VenteService::DonneesVente preparerVente(ConnexionSql& c)
{
    nettoyer(c);
    VenteService::DonneesVente v;
    v.caisseId = int(c.execute(QStringLiteral("INSERT INTO caisses (nom) VALUES (:nom)"),
                               {{QStringLiteral("nom"), prefixe + QStringLiteral("Caisse")}})
                         .lastInsertID);
    double total = 0;
    for (int i = 0; i < lignesParVente; ++i) {
        StockProduit p;
        p.nom = prefixe + QString::number(i + 1);
        p.stock_actuel = 1e8;
        p.pv_standard = 500 + 50 * i;
        p.id = int(c.execute(QStringLiteral("INSERT INTO tarifs (nom, stock_actuel, pv_standard) "
                                            "VALUES (:nom, :stock, :prix)"),
                             {{QStringLiteral("nom"), p.nom},
                              {QStringLiteral("stock"), p.stock_actuel},
                              {QStringLiteral("prix"), p.pv_standard}})
                       .lastInsertID);
        const LigneVente l{p, double(1 + i % 3), p.pv_standard, false};
        total += l.montant();
        v.lignes.append(l);
    }
    v.montantEspeces = total + 500;
    v.montantRecu = total + 500;
    return v;
}

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

double chrono(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return ms(t);
}

double mediane(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double pire(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// One sale with a new token each time; throws when it is not recorded.
void vendre(DatabaseService& base, const VenteService::DonneesVente& v)
{
    if (!VenteService(base).saveVente(v)) throw Erreur(QStringLiteral("Vente non enregistrée."));
}

struct Chevauchement {
    double depart = 0;  // ms after the read's start
    double vente = 0;   // the sale's own time
    double lecture = 0; // the read's time with the sale in it
};

// The read on a worker thread, and the sale on this thread on `base`, `depart` ms after the read
// started.
Chevauchement venteDansLaLecture(const StatistiquesScreen::Chargeur& lecture, DatabaseService& base,
                                 const VenteService::DonneesVente& v, double depart)
{
    std::atomic<bool> partie = false;
    QElapsedTimer horloge;
    double dureeLecture = 0;
    bool complete = false;
    std::thread travailleur([&] {
        horloge.start();
        partie = true;
        complete = lecture(debutLecture, finLecture).complet();
        dureeLecture = ms(horloge);
    });
    while (!partie) QThread::yieldCurrentThread();
    while (ms(horloge) < depart) QThread::usleep(200);
    Chevauchement c;
    c.depart = ms(horloge);
    c.vente = chrono([&] { vendre(base, v); });
    travailleur.join();
    if (!complete) throw Erreur(QStringLiteral("Lecture des statistiques en échec."));
    c.lecture = dureeLecture;
    return c;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const std::optional<Configuration> config = lireConfiguration(app.arguments());
    if (!config) return 2;
    try {
        ParametresConnexion longue = config->connexion;
        longue.delaiRequeteSecondes = 900; // the fixture's statements
        auto connecteur = ConnexionMariaDb::ouvrir(longue);
        if (!config->garder) FixtureStatistiques::preparer(*connecteur);
        const VenteService::DonneesVente v = preparerVente(*connecteur);

        auto base = nouvelleBase(*config);
        auto autre = nouvelleBase(*config);
        const StatistiquesScreen::Chargeur lecture = StatistiquesScreen::chargeurService(*base);
        StatistiquesService statistiques(*base);

        // Warm-up: the server's pages and the statements kept by each connection.
        for (int i = 0; i < 5; ++i) {
            vendre(*base, v);
            vendre(*autre, v);
        }
        lecture(debutLecture, finLecture);

        QFile charge(QStringLiteral("/proc/loadavg"));
        if (charge.open(QIODevice::ReadOnly))
            ecrireBench(QStringLiteral("Charge de la machine : %1").arg(QString::fromLatin1(charge.readAll()).trimmed()));

        std::vector<double> seules;
        for (int i = 0; i < config->ventes; ++i) seules.push_back(chrono([&] { vendre(*base, v); }));

        std::vector<double> lectures, jours, kpis, modes, produits;
        for (int i = 0; i < config->tours; ++i) {
            lectures.push_back(chrono([&] { lecture(debutLecture, finLecture); }));
            jours.push_back(chrono([&] { statistiques.getVentesParJour(debutLecture, finLecture); }));
            kpis.push_back(chrono([&] { statistiques.getKpis(debutLecture, finLecture); }));
            modes.push_back(chrono([&] { statistiques.getModesPaiement(debutLecture, finLecture); }));
            produits.push_back(chrono([&] { statistiques.getTopProduits(debutLecture, finLecture); }));
        }
        const double lectureSeule = mediane(lectures);

        std::vector<Chevauchement> memeBase, autreBase;
        for (int i = 0; i < config->tours; ++i) {
            const double depart = lectureSeule * (i + 0.5) / config->tours;
            memeBase.push_back(venteDansLaLecture(lecture, *base, v, depart));
            autreBase.push_back(venteDansLaLecture(lecture, *autre, v, depart));
        }

        ecrireBench(QStringLiteral("vente de %1 lignes seule (%2 ventes) : médiane %3 ms, pire %4 ms")
                        .arg(lignesParVente).arg(seules.size()).arg(mediane(seules), 0, 'f', 1)
                        .arg(pire(seules), 0, 'f', 1));
        ecrireBench(QStringLiteral("lecture des statistiques %1 – %2 seule : médiane %3 ms (jours %4, chiffres clés %5, "
                                   "modes %6, produits %7)")
                        .arg(debutLecture.toString(Qt::ISODate), finLecture.toString(Qt::ISODate))
                        .arg(lectureSeule, 0, 'f', 0).arg(mediane(jours), 0, 'f', 0).arg(mediane(kpis), 0, 'f', 0)
                        .arg(mediane(modes), 0, 'f', 0).arg(mediane(produits), 0, 'f', 0));
        std::vector<double> ventes, lecturesAvecVente, ventesAutre;
        for (size_t i = 0; i < memeBase.size(); ++i) {
            const Chevauchement& m = memeBase[i];
            const Chevauchement& a = autreBase[i];
            ecrireBench(QStringLiteral("  vente lancée à %1 ms de la lecture : %2 ms (lecture %3 ms) ; "
                                       "sur une autre connexion : %4 ms")
                            .arg(m.depart, 0, 'f', 0).arg(m.vente, 0, 'f', 1).arg(m.lecture, 0, 'f', 0)
                            .arg(a.vente, 0, 'f', 1));
            ventes.push_back(m.vente);
            lecturesAvecVente.push_back(m.lecture);
            ventesAutre.push_back(a.vente);
        }
        ecrireBench(QStringLiteral("vente pendant la lecture, même poste : médiane %1 ms, pire %2 ms (seule : %3 ms) ; "
                                   "lecture avec la vente : médiane %4 ms")
                        .arg(mediane(ventes), 0, 'f', 1).arg(pire(ventes), 0, 'f', 1).arg(mediane(seules), 0, 'f', 1)
                        .arg(mediane(lecturesAvecVente), 0, 'f', 0));
        ecrireBench(QStringLiteral("repère, vente sur une autre connexion pendant la lecture : médiane %1 ms, pire %2 ms")
                        .arg(mediane(ventesAutre), 0, 'f', 1).arg(pire(ventesAutre), 0, 'f', 1));
        nettoyer(*connecteur);
    } catch (const std::exception& e) {
        ecrireBench(QStringLiteral("Échec : ") + messageErreur(e));
        return 1;
    }
    return 0;
}
