// Benchmark of the long lists of the supplier and client screens, offscreen: the supplier
// order history opened over 3,000 orders read from the server, and, built in memory, 50,000
// supplier account entries filtered, opened as a card and scrolled, 2,000 client
// performances shown wide then as cards, a client's 5,000 movements, and the search over
// 10,000 clients typed key by key.
//
//   bench_listes_ecran [--racine DIR]
//
// Server: with --racine, the root folder of a throwaway server, e.g.
//   bash scripts/serveur_bd.sh demarrer --racine /tmp/bench-listes --port auto --neuf
//   build/bench/bench_listes_ecran --racine /tmp/bench-listes
//   bash scripts/serveur_bd.sh supprimer --racine /tmp/bench-listes
// (see bench_serveur.h for the other ways of finding the server). It writes its own rows
// (names starting "BENCH LISTES") into the database `tarmelon`, and removes those of an
// earlier run first.
//
// For each list, the worst lateness of a 50 ms timer on the GUI thread while the screen
// works, and its share of the target: the timer never late by 100 ms. For the search, the
// time from a key to the filtered list shown, median and p99 over every key, and the p99's
// share of the target: 20 ms.

#include "bench_serveur.h"
#include "services_bench.h"
#include "core/sql/connexion_mariadb.h"
#include "core/utils/mot_de_passe.h"
#include "core/utils/pool_attente.h"
#include "screens/clients/clients_screen.h"
#include "screens/clients/performance_clients_screen.h"
#include "screens/fournisseur/historique_commandes_screen.h"
#include "screens/fournisseur/onglets/appros_tab.h"
#include "screens/fournisseur/onglets/versements_tab.h"
#include "screens/fournisseur/versements_fournisseur_screen.h"
#include "screens/vente/historique_mouvements_screen.h"
#include "services/base/database_service.h"

#include "outils_bench.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <memory>

namespace {

// Measures each long list of the screens in its own block of main(), and exits with an error code
// only when the run itself can't go on. preparer() writes the server rows and a login first,
// because the services given to the screens are used after that manager has logged in. Each block
// builds a screen, drives it as a user would, and waits for background tasks while the screen
// still exists. One Veilleur serves the four timed lists, reset by mesurer() at each start, while
// the client search times its keys itself. The verdicts gather in `atteint`, and nettoyer() runs
// at both ends of the run.
class BaseBench : public DatabaseService {
public:
    BaseBench() = default;
};

// Hashed into the user row by preparer() and typed back by main() at login, so both must use this
// one constant.
const QString motDePasseBench = QStringLiteral("Listes-Bench 7");
constexpr double cibleRetardMs = 100;
constexpr double cibleToucheMs = 20;

// Deletes children before parents. Order lines, orders and account entries are found by joining up
// to the supplier's name, so once the suppliers were gone these joins would match nothing and
// leave rows behind.
void nettoyer(ConnexionMariaDb& c)
{
    c.execute(QStringLiteral("DELETE la FROM lignes_approvisionnement la JOIN approvisionnements a ON a.id = la.appro_id "
                             "JOIN fournisseurs f ON f.id = a.fournisseur_id WHERE f.nom LIKE 'BENCH LISTES %'"));
    c.execute(QStringLiteral("DELETE a FROM approvisionnements a JOIN fournisseurs f ON f.id = a.fournisseur_id "
                             "WHERE f.nom LIKE 'BENCH LISTES %'"));
    c.execute(QStringLiteral("DELETE ft FROM fournisseur_transactions ft JOIN fournisseurs f ON f.id = ft.fournisseur_id "
                             "WHERE f.nom LIKE 'BENCH LISTES %'"));
    c.execute(QStringLiteral("DELETE FROM fournisseurs WHERE nom LIKE 'BENCH LISTES %'"));
    // Stock movements are found through the product's name, so this has to run before the products
    // are deleted.
    c.execute(QStringLiteral("DELETE FROM mouvements_stock WHERE boisson_id IN "
                             "(SELECT id FROM tarifs WHERE nom LIKE 'BENCH LISTES %')"));
    c.execute(QStringLiteral("DELETE FROM tarifs WHERE nom LIKE 'BENCH LISTES %'"));
    // The login doesn't carry the name prefix of the other rows, so it is matched exactly. It must
    // stay the same as the one inserted by preparer() and used in main().
    c.execute(QStringLiteral("DELETE FROM utilisateurs WHERE login = 'bench_listes_gerant'"));
}

// A manager to log in, and 3,000 received orders of one supplier, one line each.
void preparer(DatabaseService& db)
{
    db.query(QStringLiteral("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif) "
                            "VALUES ('Bench', 'Awa', 'bench_listes_gerant', :mdp, 'gerant', 1)"),
             {{"mdp", MotDePasse::hacher(motDePasseBench)}});
    // The generated ids of the supplier and the product are kept, since the orders and their lines
    // refer to them.
    const int f = int(db.query(QStringLiteral("INSERT INTO fournisseurs (nom) VALUES ('BENCH LISTES Volume')")).lastInsertID);
    const int p = int(db.query(QStringLiteral("INSERT INTO tarifs (nom, categorie, prix_achat, pv_standard, stock_actuel, "
                                              "stock_magasin) VALUES ('BENCH LISTES Volume', 'BENCH LISTES', 100, 1000, 0, 0)"))
                          .lastInsertID);
    // All 3,000 orders go in one INSERT, which saves a round trip per order. The tuples hold only
    // numbers and a fixed status, so they are built as text. The totals run from 1000 (i = 0) to
    // 3999 (i = 2999), which makes each order distinct.
    QStringList valeurs;
    for (int i = 0; i < 3000; ++i) valeurs << QStringLiteral("(%1, 'recu', %2)").arg(f).arg(1000 + i);
    db.query(QStringLiteral("INSERT INTO approvisionnements (fournisseur_id, statut, montant_total) VALUES ")
             + valeurs.join(','));
    // INSERT ... SELECT gives each order of this supplier its line without reading the 3,000 new
    // ids back. Each line is 2 units at 500, hence the amount of 1000.
    db.query(QStringLiteral("INSERT INTO lignes_approvisionnement (appro_id, boisson_id, quantite, qte_recue, "
                            "prix_unitaire, montant) SELECT id, :p, 2, 2, 500, 1000 FROM approvisionnements "
                            "WHERE fournisseur_id = :f"),
             {{"p", p}, {"f", f}});
}

// Runs the event loop for `ms`.
void patienter(int ms)
{
    // The condition never holds, so the wait ends only at its time limit.
    attendre([] { return false; }, ms);
}

// Above 1.00 the target is missed: a lateness of 150 ms for 100 gives 1.50. The ratio is rounded
// for display only, so 20.04 ms for 20 reads 1.00 although the comparison made by the caller
// fails.
QString part(double valeur, double cible)
{
    return QStringLiteral("%1 de la cible").arg(valeur / cible, 0, 'f', 2);
}

// Runs `etapes` with the timer watching, and writes its worst lateness.
bool mesurer(Veilleur& veilleur, const QString& nom, const std::function<void()>& etapes)
{
    // Forgets the lateness gathered while the screen was being built, so that only the steps below
    // count.
    veilleur.remettre();
    etapes();
    const double retard = double(veilleur.retard());
    ecrireBench(QStringLiteral("%1 : retard maximal du minuteur de 50 ms %2 ms (%3)")
                    .arg(nom)
                    .arg(retard)
                    .arg(part(retard, cibleRetardMs)));
    // A lateness of exactly 100 ms still keeps the target.
    return retard <= cibleRetardMs;
}

// Picks an entry as a user would. Qt emits activated() only for a user's choice, not for
// setCurrentIndex(), so it is emitted by hand for any code that listens to that signal. `nom` must
// be the object name of a combo box inside the screen.
void choisir(QWidget& ecran, const char* nom, int index)
{
    auto* c = ecran.findChild<QComboBox*>(QString::fromLatin1(nom));
    c->setCurrentIndex(index);
    Q_EMIT c->activated(index);
}

// Builds a row from its rank alone, so every run shows the same data. Sales fall as the rank
// grows, from 2,000,000 at rank 1 to 1,000 at rank 2000. The number of sales stays between 1 and
// 5, so the average never divides by zero. The balance cycles through 0, 500 and -500 to cover the
// three signs.
PerformanceClient rangee(int i)
{
    PerformanceClient p;
    p.rang = i;
    p.nom = QStringLiteral("Client numéro %1").arg(i);
    p.nbVentes = 1 + i % 5;
    p.totalVentes = 1000.0 * (2001 - i);
    p.totalPaye = 300.0 * (i % 7);
    p.solde = (i % 3 - 1) * 500.0;
    p.panierMoyen = p.totalVentes / p.nbVentes;
    return p;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication is built, since that is when Qt picks its platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // With --racine as the last argument, value() is out of range and gives an empty string, the
    // same as without the option.
    const QString racine = args.contains(QStringLiteral("--racine"))
                               ? args.value(args.indexOf(QStringLiteral("--racine")) + 1)
                               : QString();
    const std::optional<ParametresConnexion> connexion = connexionBench(racine);
    if (!connexion) return 2;
    // Updated with &=, which always evaluates its right side: a list that misses its target
    // doesn't stop the next ones from being measured. With && on the left, they would be skipped.
    bool atteint = true;
    try {
        nettoyer(*ConnexionMariaDb::ouvrir(*connexion));
        BaseBench base;
        base.init(connexion->motDePasse);
        // init() is followed by an explicit check, so a failed connection ends in the catch below
        // instead of in the first query.
        if (!base.connecte()) throw Erreur(QStringLiteral("Connexion impossible au serveur de test."));
        preparer(base);
        // Declared after `base`, and so destroyed before the database service it was given.
        ServicesBench lot(base);
        ServicesApplication& services = lot.services;
        AuthService& auth = lot.auth;
        if (!auth.connecter(QStringLiteral("bench_listes_gerant"), motDePasseBench).success)
            throw Erreur(QStringLiteral("Connexion du gérant impossible."));
        Veilleur veilleur;

        {
            // Built before the timer watches: what counts is the list once the load answers.
            HistoriqueCommandesScreen ecran(services, [] {});
            ecran.resize(1100, 760);
            ecran.show();
            atteint &= mesurer(veilleur, QStringLiteral("Historique des commandes, 3 000 commandes"), [&] {
                // The tab becoming visible marks the end of the load. The 100 ms that follow keep
                // the timer watching while the list is laid out and painted.
                attendre([&] { return ecran.onglet().isVisible(); });
                patienter(100);
            });
            attendreFinTaches();
        }

        {
            VersementsFournisseurScreen::Donnees donnees;
            donnees.fournisseurs = {Fournisseur{}, Fournisseur{}};
            donnees.fournisseurs[0].id = 1;
            donnees.fournisseurs[0].nom = QStringLiteral("Brasserie");
            donnees.fournisseurs[1].id = 2;
            donnees.fournisseurs[1].nom = QStringLiteral("Distillerie");
            static const char* const types[] = {"debit", "paiement", "annulation"};
            const QDateTime depart(QDate(2026, 1, 1), QTime(8, 0));
            for (int i = 0; i < 50000; ++i) {
                FournisseurTransaction t;
                // The id and the name come from the same i % 2, so they always agree: even entries
                // belong to supplier 1, odd ones to supplier 2. The types cycle by three, so each
                // supplier gets all of them.
                t.fournisseur_id = 1 + i % 2;
                t.fournisseur_nom = donnees.fournisseurs[i % 2].nom;
                t.type = QString::fromLatin1(types[i % 3]);
                t.montant = 1000 + i % 7;
                t.motif = QStringLiteral("Entrée %1").arg(i);
                // Each entry is 10 minutes older than the one before, so the list runs newest
                // first over about 347 days, back to 19 January 2025. The June to September range
                // filtered below therefore falls inside the data.
                t.created_at = depart.addSecs(-i * 600);
                donnees.transactions.append(t);
            }
            VersementsFournisseurScreen ecran(services, [donnees] { return std::optional(donnees); });
            ecran.resize(820, 700);
            ecran.show();
            // The first load is left out of the measure, which covers work on a list already
            // there.
            attendre([&] { return !ecran.chargement(); });
            patienter(60);
            atteint &= mesurer(veilleur, QStringLiteral("Versements fournisseurs, 50 000 entrées"), [&] {
                choisir(ecran, "choixType", 1);
                // 60 ms is longer than the timer's 50 ms period, so the timer can fire between two
                // steps and the work each one leaves to the event loop is counted.
                patienter(60);
                choisir(ecran, "choixFournisseur", 2);
                patienter(60);
                // Starts from the filters in place and changes only the two dates.
                FiltresVersements f = ecran.onglet().filtres();
                f.du = QDate(2025, 6, 1);
                f.au = QDate(2025, 9, 30);
                ecran.onglet().setFiltres(f);
                patienter(60);
                ecran.onglet().basculerCarte(3);
                patienter(60);
                ecran.findChild<QToolButton*>(QStringLiteral("effacerFiltres"))->click();
                patienter(60);
                ecran.findChild<QTableView*>(QStringLiteral("cartesVersements"))->scrollToBottom();
                patienter(100);
            });
            attendreFinTaches();
        }

        {
            QList<PerformanceClient> lignes;
            for (int i = 1; i <= 2000; ++i) lignes.append(rangee(i));
            PerformanceClientsScreen ecran(services);
            ecran.resize(1200, 760);
            ecran.show();
            // Lets the load the screen starts with finish before its reader is replaced, so that
            // it can't mix with the one measured below.
            attendre([&] { return !ecran.chargement(); });
            ecran.definirLecture([lignes](const QDate&, const QDate&) { return lignes; });
            atteint &= mesurer(veilleur, QStringLiteral("Performances clients, 2 000 lignes"), [&] {
                ecran.charger();
                attendre([&] { return !ecran.chargement(); });
                patienter(100);
                // Narrow enough for the cards to replace the table; the width goes back to 1200 at
                // the end, so the switch is measured both ways.
                ecran.resize(699, 760);
                patienter(300);
                auto* cartes = ecran.findChild<QListView*>(QStringLiteral("cartesPerformances"));
                // Read after the wait, because the scroll bar's maximum is only right once the
                // cards have been laid out.
                cartes->verticalScrollBar()->setValue(cartes->verticalScrollBar()->maximum());
                patienter(100);
                ecran.resize(1200, 760);
                patienter(100);
            });
            attendreFinTaches();
        }

        {
            QList<MouvementClient> lignes;
            // Even rows are credit invoices of 1000, odd rows payments of -500, one minute apart
            // from the oldest to the newest.
            for (int i = 0; i < 5000; ++i)
                lignes.append({QDateTime(QDate(2026, 1, 1), QTime(8, 0)).addSecs(i * 60),
                               QString::fromLatin1(i % 2 ? "versement" : "vente"),
                               i % 2 ? QStringLiteral("Versement") : QStringLiteral("Facture %1  |  Credit").arg(i),
                               i % 2 ? 0.0 : 1000.0, i % 2 ? -500.0 : 1000.0});
            const ClientSolde gros{1, QStringLiteral("Gros compte"), QString(), 0};
            HistoriqueMouvementsScreen ecran(services);
            ecran.resize(1200, 760);
            ecran.show();
            // Both readers must be in place before chargerClients(), which then gets its single
            // client from memory.
            ecran.definirLectures([gros](const QString&) { return QList<ClientSolde>{gros}; },
                                  [lignes](int, const QDate&, const QDate&, const QString&) { return lignes; });
            ecran.chargerClients();
            // A list of exactly one client shows that the answer of the new reader has arrived;
            // first() below also relies on it.
            attendre([&] { return ecran.clients().size() == 1; });
            patienter(50);
            atteint &= mesurer(veilleur, QStringLiteral("Mouvements d'un client, 5 000 lignes"), [&] {
                ecran.selectionnerClient(ecran.clients().first());
                attendre([&] { return !ecran.chargementMouvements(); });
                patienter(200);
                ecran.resize(699, 760);
                patienter(200);
                ecran.findChild<QListView*>(QStringLiteral("cartesMouvements"))->scrollToBottom();
                patienter(200);
            });
            attendreFinTaches();
        }

        {
            QList<Client> beaucoup;
            beaucoup.reserve(10'000);
            for (int i = 1; i <= 10'000; ++i) {
                Client c;
                c.id = i;
                // One client in seven is a "Kaba", 1,428 in all, so the typed search keeps a large
                // part of the list before its last characters narrow it.
                c.nom = QStringLiteral("Client %1 %2").arg(i).arg(i % 7 == 0 ? QStringLiteral("Kaba") : QStringLiteral("Traoré"));
                // Pads the number to eight digits: client 42 gets 0700000042.
                c.telephone = QStringLiteral("07%1").arg(i, 8, 10, QLatin1Char('0'));
                c.solde = (i % 3 - 1) * 1500.0;
                beaucoup << c;
            }
            ClientsScreen ecran(services);
            ecran.resize(1200, 760);
            ecran.show();
            attendre([&] { return !ecran.chargement() && ecran.chargementsEnCours() == 0; });
            ecran.definirLecture([beaucoup](bool) { return beaucoup; });
            ecran.charger(true);
            attendre([&] { return !ecran.chargement() && ecran.chargementsEnCours() == 0; });
            auto* recherche = ecran.findChild<QLineEdit*>(QStringLiteral("recherche"));
            recherche->setFocus();
            QList<double> durees;
            QElapsedTimer chrono;
            // Times one key from its press until the pending events are handled, so that repaints
            // posted by the filter are included. sendEvent() delivers directly, without waiting in
            // the queue.
            const auto touche = [&](int cle, const QString& texte) {
                chrono.start();
                QKeyEvent appui(QEvent::KeyPress, cle, Qt::NoModifier, texte);
                QApplication::sendEvent(recherche, &appui);
                QKeyEvent relache(QEvent::KeyRelease, cle, Qt::NoModifier, texte);
                QApplication::sendEvent(recherche, &relache);
                QApplication::processEvents();
                durees << chrono.nsecsElapsed() / 1e6;
            };
            // Each round types six characters and erases them all, so the next starts from an
            // empty search. Ten rounds give 120 durations.
            for (int tour = 0; tour < 10; ++tour) {
                // The key code is 0 because QLineEdit inserts the text carried by the event.
                for (const QChar c : QStringLiteral("kaba 7")) touche(0, QString(c));
                for (int i = 0; i < 6; ++i) touche(Qt::Key_Backspace, QString());
            }
            std::sort(durees.begin(), durees.end());
            // Needs the sorted list. With 120 durations the index is 120 * 99 / 100 = 118, the
            // second slowest key, so a single outlier doesn't decide the result.
            const double p99 = durees.at(qMin(durees.size() - 1, qsizetype(durees.size() * 99 / 100)));
            ecrireBench(QStringLiteral("Recherche sur 10 000 clients : médiane %1 ms, p99 %2 ms (%3)")
                            .arg(durees.at(durees.size() / 2), 0, 'f', 2)
                            .arg(p99, 0, 'f', 2)
                            .arg(part(p99, cibleToucheMs)));
            // Speed alone isn't enough: after the last backspace all 10,000 clients must be listed
            // again, which shows that the filter followed the keys.
            atteint &= p99 <= cibleToucheMs && ecran.clientsFiltres().size() == 10'000;
            attendreFinTaches();
        }
        // Reached only when nothing was thrown; after a failure, the rows stay until the cleaning
        // at the start of the next run.
        nettoyer(*ConnexionMariaDb::ouvrir(*connexion));
    } catch (const std::exception& e) {
        ecrireBench(QStringLiteral("Échec : ") + messageErreur(e));
        return 1;
    }
    // A missed target changes this line but not the exit code, which stays 0. Code 1 means an
    // exception, and 2 that no connection settings were found.
    ecrireBench(atteint ? QStringLiteral("Cibles atteintes.") : QStringLiteral("Cibles manquées."));
    return 0;
}
