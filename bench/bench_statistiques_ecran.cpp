// Benchmark of the statistics page over two years of a busy shop (the statistics fixture,
// fixture_statistiques.h), the clock fixed at 31 December 2025: the page offscreen picks
// "Cette année", then 2024–2025; for each, the time from the click to the figures painted
// beside the floor (the four reads run back to back without a page), the worst lateness of a
// 50 ms timer on the GUI thread, charts included, and the time the report takes to build.
//
//   bench_statistiques_ecran [--racine DIR] [--tours N] [--garder]
//
// Server: with --racine, the root folder of a throwaway server, e.g.
//   bash scripts/serveur_bd.sh demarrer --racine /tmp/bench-stats --port auto --neuf
//   build/bench/bench_statistiques_ecran --racine /tmp/bench-stats
//   bash scripts/serveur_bd.sh supprimer --racine /tmp/bench-stats
// (see bench_serveur.h for the other ways of finding the server). The fixture replaces the
// shop's data: run it against a throwaway server only; --garder keeps an existing fixture.
// Targets: click to figures within 1.2 × the floor, the timer never late by more than four
// periods, each report under 2 s.

#include "bench_serveur.h"
#include "services_bench.h"
#include "fixture_statistiques.h"
#include "core/pdf/polices_pdf.h"
#include "core/utils/horloge.h"
#include "core/utils/pool_attente.h"
#include "documents/rapport_pdf.h"
#include "screens/statistiques/statistiques_screen.h"
#include "services/base/database_service.h"
#include "services/statistiques/statistiques_service.h"

#include "outils_bench.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <memory>

namespace {

class BaseBench : public DatabaseService {
public:
    BaseBench() = default;
};

double mediane(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&](const QString& nom) {
        const int i = args.indexOf(nom);
        return i >= 0 ? args.value(i + 1) : QString();
    };
    const std::optional<ParametresConnexion> connexion = connexionBench(option(QStringLiteral("--racine")));
    if (!connexion) return 2;
    const int tours = std::max(1, option(QStringLiteral("--tours")).toInt() > 0 ? option(QStringLiteral("--tours")).toInt() : 3);
    try {
        if (!args.contains(QStringLiteral("--garder"))) {
            ParametresConnexion longue = *connexion;
            longue.delaiRequeteSecondes = 900;
            QElapsedTimer t;
            t.start();
            FixtureStatistiques::preparer(*ConnexionMariaDb::ouvrir(longue));
            ecrireBench(QStringLiteral("Données : %1 s").arg(t.elapsed() / 1000.0, 0, 'f', 1));
        }
        BaseBench base;
        base.init(connexion->motDePasse);
        if (!base.connecte()) throw Erreur(QStringLiteral("Connexion impossible au serveur de test."));
        ServicesBench lot(base);
        ServicesApplication& services = lot.services;
        Horloge::fixer(QDateTime(QDate(2025, 12, 31), QTime(18, 0)));
        const StatistiquesScreen::Chargeur plancher = StatistiquesScreen::chargeurService(base);
        const MiseEnPage::Polices polices{loadPdfFont(), loadPdfFont(QStringLiteral("arial"), true)};

        auto ecran = std::make_unique<StatistiquesScreen>(services, 0);
        ecran->resize(1280, 800);
        ecran->show();
        if (!attendre([&] { return !ecran->chargement() && ecran->kpis().has_value(); }))
            throw Erreur(QStringLiteral("Premier chargement trop long."));

        struct Periode {
            QString nom;
            std::function<void()> choisir;
            QDate debut, fin;
        };
        const QList<Periode> periodes{
            {QStringLiteral("Cette année"), [&] { ecran->appliquerPreset(StatistiquesScreen::Preset::annee); },
             QDate(2025, 1, 1), QDate(2025, 12, 31)},
            {QStringLiteral("2024–2025"), [&] { ecran->appliquerPeriode(QDate(2024, 1, 1), QDate(2025, 12, 31)); },
             QDate(2024, 1, 1), QDate(2025, 12, 31)},
        };
        Veilleur veilleur;
        bool atteint = true;
        for (const Periode& p : periodes) {
            QList<double> sol, clic;
            qint64 pire = 0;
            for (int i = 0; i < tours; ++i) {
                QElapsedTimer t;
                t.start();
                const ChargementStatistiques c = plancher(p.debut, p.fin);
                if (!c.complet()) throw Erreur(QStringLiteral("Lecture du plancher en échec."));
                sol << t.nsecsElapsed() / 1e6;

                // Back to the month first, so that each click loads the period anew.
                ecran->appliquerPreset(StatistiquesScreen::Preset::mois);
                attendre([&] { return !ecran->chargement(); });
                QApplication::processEvents();
                veilleur.remettre();
                t.restart();
                p.choisir();
                attendre([&] { return !ecran->chargement() && ecran->figuresFin() == p.fin && ecran->figuresDebut() == p.debut; });
                ecran->repaint(); // the figures painted, charts included
                QApplication::processEvents();
                clic << t.nsecsElapsed() / 1e6;
                pire = std::max(pire, veilleur.pire);
            }
            const double rapport = mediane(clic) / std::max(1.0, mediane(sol));
            ecrireBench(QStringLiteral("%1 : clic → chiffres %2 ms ; plancher %3 ms ; rapport %4 (cible 1,2) ; "
                                       "minuteur de 50 ms : attente maximale %5 ms (cible 200)")
                            .arg(p.nom)
                            .arg(mediane(clic), 0, 'f', 0)
                            .arg(mediane(sol), 0, 'f', 0)
                            .arg(rapport, 0, 'f', 2)
                            .arg(pire));
            QElapsedTimer t;
            t.start();
            const MiseEnPage::FormatPage a4{QSizeF(595.28, 841.89), QMarginsF(24, 24, 24, 24)};
            const QByteArray pdf = buildRapportPdf(ConfigCave::vide(), ecran->figuresDebut(), ecran->figuresFin(), polices,
                                                   a4, true, ecran->jours(), *ecran->kpis(), ecran->modes(),
                                                   ecran->produits());
            const qint64 ms = t.elapsed();
            ecrireBench(QStringLiteral("  rapport : %1 Ko en %2 ms (cible 2000)").arg(pdf.size() / 1024).arg(ms));
            atteint = atteint && rapport <= 1.2 && pire <= 200 && ms < 2000;
        }
        ecrireBench(atteint ? QStringLiteral("Cibles atteintes.") : QStringLiteral("Cibles manquées."));
        ecran.reset();
        attendreFinTaches();
    } catch (const std::exception& e) {
        ecrireBench(QStringLiteral("Échec : ") + messageErreur(e));
        return 1;
    }
    return 0;
}
