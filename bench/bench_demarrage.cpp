// Start-up benchmark: starts the program offscreen on this PC's local database and prints
// the time from the process start to the login window shown, from a valid login (the
// button pressed, and the login's answer) to the main screen shown, and the resident memory
// on the main screen. The local server must run (scripts/serveur_bd.sh demarrer); a session
// saved on this PC is ended first, and the account the benchmark logs in with is created
// and removed by it.
//
//     bench_demarrage [--tours N]   (N starts in a row, one process each; default 1)

#include "fenetre_hote.h"
#include "main/demarrage.h"
#include "main/tarmelon_app.h"

#include "core/utils/mot_de_passe.h"
#include "core/utils/preferences.h"
#include "screens/auth/login_screen.h"
#include "screens/dashboard/dashboard_screen.h"
#include "services/base/auth_service.h"
#include "services/base/database_service.h"
#include "services/base/services_application.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

// Milliseconds since this process was started by the system.
double depuisLeDebutDuProcessus()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    QFile uptime(QStringLiteral("/proc/uptime"));
    if (!stat.open(QIODevice::ReadOnly) || !uptime.open(QIODevice::ReadOnly)) return -1;
    const QByteArray ligne = stat.readAll();
    const QList<QByteArray> champs = ligne.mid(ligne.lastIndexOf(')') + 2).split(' ');
    const double debutTicks = champs.value(19).toDouble(); // field 22 of the whole line
    const double maintenant = uptime.readAll().split(' ').value(0).toDouble();
    return (maintenant - debutTicks / double(sysconf(_SC_CLK_TCK))) * 1000.0;
}

double memoireResidenteMo()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& ligne : status.readAll().split('\n'))
        if (ligne.startsWith("VmRSS:")) return ligne.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

const QString loginBench = QStringLiteral("bench_demarrage");
const QString motDePasseBench = QStringLiteral("Bench-Demarrage-42");

int unTour()
{
    // Nobody logged in at start: the login window is what is measured.
    for (const char* cle : {"user_id", "user_role", "permissions", "caisse_id", "caisse_nom"})
        Preferences::supprimer(QString::fromLatin1(cle));

    FenetreHote fenetre;
    fenetre.ouvrir(QStringLiteral("TARMELON"), {0, 0}, FenetreHote::tailleInitiale);
    DemarrageTarmelon* demarrage = DemarrageTarmelon::lancer(fenetre, {});
    if (!demarrage) return 1;

    double loginAffiche = -1, reponse = -1, principal = -1, memoire = -1;
    QElapsedTimer depuisClic;
    QElapsedTimer depuisReponse;
    int code = 0;
    auto finir = [&](int c) {
        code = c;
        // exit, not quit: quit would first close the window, which logs out on the main screen
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    };
    QTimer::singleShot(30000, qApp, [&] {
        std::fprintf(stderr, "délai dépassé\n");
        finir(1);
    });

    QObject::connect(demarrage, &DemarrageTarmelon::vueRacinePrete, [&, demarrage](TarmelonApp* vue) {
        auto* login = qobject_cast<LoginScreen*>(vue->ecranCourant());
        if (!login) {
            std::fprintf(stderr, "l'écran de connexion n'est pas affiché\n");
            finir(1);
            return;
        }
        QTimer::singleShot(0, login, [&, demarrage, vue, login] {
            loginAffiche = depuisLeDebutDuProcessus();
            DatabaseService& db = DatabaseService::instance();
            if (!db.connecte()) {
                std::fprintf(stderr, "base locale injoignable (scripts/serveur_bd.sh demarrer)\n");
                finir(1);
                return;
            }
            db.query(QStringLiteral("DELETE FROM utilisateurs WHERE login = :l"), {{"l", loginBench}});
            db.query(QStringLiteral("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, actif) "
                                    "VALUES ('Bench', 'Démarrage', :l, :m, 'super_admin', 1)"),
                     {{"l", loginBench}, {"m", MotDePasse::hacher(motDePasseBench)}});
            // The login's answer: the session changes (told from the worker that ran it).
            QObject::connect(
                &demarrage->services().auth, &AuthService::changed, qApp,
                [&] {
                    if (depuisReponse.isValid()) return;
                    reponse = double(depuisClic.elapsed());
                    depuisReponse.start();
                },
                Qt::DirectConnection);
            QObject::connect(vue, &TarmelonApp::ecranChange, [&, vue] {
                auto* tableau = qobject_cast<DashboardScreen*>(vue->ecranCourant());
                if (!tableau || principal >= 0) return;
                auto mesurer = [&] {
                    QTimer::singleShot(0, qApp, [&] { // once the page is laid out and painted
                        principal = double(depuisReponse.elapsed());
                        memoire = memoireResidenteMo();
                        finir(0);
                    });
                };
                if (!tableau->enChargement()) mesurer(); // its settings came first
                else QObject::connect(tableau, &DashboardScreen::pret, mesurer);
            });
            auto* liste = login->findChild<QComboBox*>(QStringLiteral("listeIdentifiant"));
            if (liste->isVisible()) {
                const int autre = liste->findData(QStringLiteral("__autre__"));
                liste->setCurrentIndex(autre);
                Q_EMIT liste->activated(autre);
            }
            login->findChild<QLineEdit*>(QStringLiteral("champIdentifiant"))->setText(loginBench);
            login->findChild<QLineEdit*>(QStringLiteral("champMotDePasse"))->setText(motDePasseBench);
            depuisClic.start();
            login->findChild<QPushButton*>(QStringLiteral("boutonConnecter"))->click();
        });
    });

    QApplication::exec();
    if (DatabaseService::instance().connecte())
        DatabaseService::instance().query(QStringLiteral("DELETE FROM utilisateurs WHERE login = :l"), {{"l", loginBench}});
    for (const char* cle : {"user_id", "user_role", "permissions", "caisse_id", "caisse_nom"})
        Preferences::supprimer(QString::fromLatin1(cle));
    if (code != 0) return code;
    std::printf("fenêtre de connexion : %.0f ms depuis le lancement du processus (cible < 500)\n", loginAffiche);
    std::printf("connexion : réponse en %.0f ms ; écran principal %.0f ms après la réponse (cible < 300)\n", reponse,
                principal);
    std::printf("mémoire résidente sur l'écran principal : %.1f Mo (cible < 150)\n", memoire);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int tours = 1;
    bool enfant = false;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--tours" && i + 1 < argc) tours = QByteArray(argv[++i]).toInt();
        if (QByteArray(argv[i]) == "--enfant") enfant = true;
    }
    if (!enfant && tours > 1) {
        // Each start in a process of its own, as the user starts the program.
        QCoreApplication parent(argc, argv);
        int echecs = 0;
        for (int t = 0; t < tours; ++t)
            echecs += QProcess::execute(QString::fromLocal8Bit(argv[0]), {QStringLiteral("--enfant")}) != 0;
        return echecs ? 1 : 0;
    }
    QApplication app(argc, argv);
    return unTour();
}
