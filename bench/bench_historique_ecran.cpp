// Benchmark of the sales history screen over two years of a busy shop: the screen offscreen,
// a 50 ms timer on the GUI thread measuring how late it fires while the screen opens, shows a
// month's and two years' page and totals, searches a client, and prints a month's list
// (about 8,000 rows) to a print dialog that takes the document at once.
//
//   bench_historique_ecran [--racine DIR] [--garder]
//
// Server: with --racine, the root folder of a throwaway server, e.g.
//   bash scripts/serveur_bd.sh demarrer --racine /tmp/bench-historique --port auto --neuf
//   build/bench/bench_historique_ecran --racine /tmp/bench-historique
//   bash scripts/serveur_bd.sh supprimer --racine /tmp/bench-historique
// (see bench_serveur.h for the other ways of finding the server).
//
// The fixture replaces every folio, line, payment and client of the database `tarmelon`:
// run it against a throwaway server only. --garder keeps an existing fixture. It holds
// 200,000 folios over 2024 and 2025 (2 % cancelled, 3 % pending, every stored mode), two
// lines each, and 2,000 clients. The target: the timer never waits more than 4 periods.

#include "bench_serveur.h"
#include "services_bench.h"
#include "core/sql/connexion_mariadb.h"
#include "core/utils/horloge.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/champ_recherche.h"
#include "screens/vente/historique_vente_screen.h"
#include "services/base/database_service.h"
#include "services/peripheriques/transports_impression.h"

#include "outils_bench.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

class BaseBench : public DatabaseService {
public:
    BaseBench() = default;
};

void preparer(ConnexionMariaDb& c)
{
    for (const char* table : {"livraison_lignes", "livraisons", "paiements", "folio_lignes", "folios", "clients"})
        c.execute(QStringLiteral("DELETE FROM ") + QLatin1String(table));
    c.execute(QStringLiteral("INSERT INTO clients (id, nom, telephone) SELECT s.seq, CONCAT('BENCH HIST Client ', s.seq), "
                             "CONCAT('70', LPAD(s.seq, 6, '0')) FROM seq_1_to_2000 s"));
    c.execute(QStringLiteral(
        "INSERT INTO folios (id, created_at, client_id, statut, montant_total, montant_paye, mode_paiement) "
        "SELECT s.seq, TIMESTAMP('2024-01-01') + INTERVAL (s.seq * 315) SECOND, "
        "IF(s.seq % 3 = 0, NULL, 1 + s.seq % 2000), "
        "CASE WHEN s.seq % 50 = 0 THEN 'annule' WHEN s.seq % 33 = 0 THEN 'en_attente' ELSE 'ferme' END, "
        "500 + (s.seq % 40) * 250, 500 + (s.seq % 40) * 250, "
        "ELT(1 + s.seq % 8, 'especes', 'cash', 'mobile', 'carte', 'virement', 'credit', 'mixte', NULL) "
        "FROM seq_1_to_200000 s"));
    c.execute(QStringLiteral("INSERT INTO folio_lignes (folio_id, description, quantite, qte_livree, prix_unitaire, "
                             "montant) SELECT f.id, CONCAT('Produit ', l.seq), 1, 1, f.montant_total / 2, "
                             "f.montant_total / 2 FROM folios f JOIN seq_1_to_2 l"));
    c.execute(QStringLiteral("ANALYZE TABLE folios, folio_lignes, clients"));
}

// A print dialog that takes the document at once.
struct DialoguesBench : DialoguesDocument {
    int pages = 0;
    qint64 octets = 0;
    bool fini = false;
    void imprimer(QWidget*, const QByteArray& pdf, const QString&, Fin f) override
    {
        octets = pdf.size();
        fini = true;
        f(std::nullopt);
    }
    void enregistrer(QWidget*, const QByteArray&, const QString&, Fin f) override { f(std::nullopt); }
};



// Types `texte` into `champ` key by key, as a user does (the field reacts to edits, not to
// text set by the program).
void taper(QWidget* champ, const QString& texte)
{
    champ->setFocus();
    for (const QChar c : texte) {
        QKeyEvent appui(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(champ, &appui);
        QKeyEvent relache(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(champ, &relache);
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString racine = args.contains(QStringLiteral("--racine"))
                               ? args.value(args.indexOf(QStringLiteral("--racine")) + 1)
                               : QString();
    const std::optional<ParametresConnexion> connexion = connexionBench(racine);
    if (!connexion) return 2;
    try {
        if (!args.contains(QStringLiteral("--garder"))) {
            ParametresConnexion longue = *connexion;
            longue.delaiRequeteSecondes = 900;
            QElapsedTimer t;
            t.start();
            preparer(*ConnexionMariaDb::ouvrir(longue));
            ecrireBench(QStringLiteral("Données : %1 s").arg(t.elapsed() / 1000.0, 0, 'f', 1));
        }
        BaseBench base;
        base.init(connexion->motDePasse);
        if (!base.connecte()) throw Erreur(QStringLiteral("Connexion impossible au serveur de test."));
        ServicesBench lot(base);
        ServicesApplication& services = lot.services;
        auto dialogues = std::make_shared<DialoguesBench>();
        composerDialoguesDocument(dialogues);
        Horloge::fixer(QDateTime(QDate(2025, 12, 31), QTime(18, 0)));

        Veilleur veilleur;
        QElapsedTimer t;
        auto mesurer = [&](const QString& nom, const std::function<void()>& action, const std::function<bool()>& fin) {
            veilleur.remettre();
            t.restart();
            action();
            const bool ok = attendre(fin);
            ecrireBench(QStringLiteral("%1 : %2 ms, retard maximal du minuteur de 50 ms : %3 ms%4")
                            .arg(nom)
                            .arg(t.elapsed())
                            .arg(veilleur.pire)
                            .arg(ok ? QString() : QStringLiteral(" (délai dépassé)")));
        };

        std::unique_ptr<HistoriqueVenteScreen> ecran;
        mesurer(QStringLiteral("Ouverture (mois de décembre)"),
                [&] {
                    ecran = std::make_unique<HistoriqueVenteScreen>(services);
                    ecran->resize(1380, 800);
                    ecran->show();
                },
                [&] { return !ecran->chargement(); });
        ecrireBench(QStringLiteral("  %1 ventes, page de %2").arg(ecran->totalVentes()).arg(ecran->lignes().size()));
        auto* du = ecran->findChild<ChampDate*>(QStringLiteral("du"));
        auto* rechercher = ecran->findChild<QPushButton*>(QStringLiteral("rechercher"));
        du->setMinimumDate(QDate(2024, 1, 1));
        mesurer(QStringLiteral("Deux ans, page et totaux"),
                [&] {
                    du->setDate(QDate(2024, 1, 1));
                    rechercher->click();
                },
                [&] { return !ecran->chargement(); });
        ecrireBench(QStringLiteral("  %1 ventes").arg(ecran->totalVentes()));
        int lecturesAvant = ecran->lecturesPages();
        mesurer(QStringLiteral("Page 500 de deux ans (499 pages suivantes d'affilée)"),
                [&] {
                    for (int i = 0; i < 499; ++i) ecran->pageSuivante(); // only the last answer counts
                },
                [&] { return !ecran->chargement(); });
        ecrireBench(QStringLiteral("  page %1, %2 lecture(s)").arg(ecran->page()).arg(ecran->lecturesPages() - lecturesAvant));
        lecturesAvant = ecran->lecturesPages();
        mesurer(QStringLiteral("Recherche d'un client sur deux ans (frappe, pause de la recherche comprise)"),
                [&] { taper(ecran->findChild<ChampRecherche*>(QStringLiteral("recherche")), QStringLiteral("Client 1234")); },
                [&] { return ecran->lecturesPages() > lecturesAvant && !ecran->chargement(); });
        ecrireBench(QStringLiteral("  %1 ventes").arg(ecran->totalVentes()));
        ecran->findChild<ChampRecherche*>(QStringLiteral("recherche"))->clear();
        du->setDate(QDate(2025, 12, 1));
        mesurer(QStringLiteral("Un mois"), [&] { rechercher->click(); }, [&] { return !ecran->chargement(); });
        mesurer(QStringLiteral("Liste imprimée d'un mois"),
                [&] {
                    ecran->imprimerListe();
                    attendre([] {
                        for (QWidget* w : QApplication::topLevelWidgets())
                            if (w->objectName() == QStringLiteral("choixImpression") && w->isVisible()) {
                                for (QPushButton* b : w->findChildren<QPushButton*>())
                                    if (b->text() == QStringLiteral("Imprimer")) b->click();
                                return true;
                            }
                        return false;
                    });
                },
                [&] { return dialogues->fini; });
        ecrireBench(QStringLiteral("  PDF de %1 Ko").arg(dialogues->octets / 1024));
        composerDialoguesDocument(nullptr);
    } catch (const std::exception& e) {
        ecrireBench(QStringLiteral("Échec : ") + messageErreur(e));
        return 1;
    }
    return 0;
}
