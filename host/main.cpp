#include "fenetre_hote.h"
#include "core/utils/pool_attente.h"
#include "main/demarrage.h"
#include "main/traductions_qt.h"

#include <QApplication>
#include <QScreen>
#include <QThreadPool>

#include <cstdio>

// The program `tarmelon`: opens the main window and runs the application in it. Exit code
// 1 when the window or the application cannot be started.
int main(int argc, char* argv[])
{
    // Without a display the toolkit would abort the process: say why and leave with 1.
    if (const auto raison = FenetreHote::affichageIndisponible()) {
        std::fprintf(stderr, "%s\n", raison->toLocal8Bit().constData());
        return 1;
    }
    QApplication app(argc, argv);
    installerTraductionsQt();
    QApplication::setApplicationName(QStringLiteral("tarmelon"));
    QApplication::setApplicationDisplayName(QStringLiteral("TARMELON"));
    QApplication::setApplicationVersion(QStringLiteral(TARMELON_VERSION));

    // The arguments after the program's path are handed on as they are.
    QStringList arguments = QApplication::arguments();
    if (!arguments.isEmpty()) arguments.removeFirst();

    FenetreHote fenetre;
    QScreen* ecran = QGuiApplication::primaryScreen();
    if (!ecran) return 1;
    const QPoint origine = FenetreHote::origineCentree(ecran->size(), FenetreHote::tailleInitiale);
    if (!fenetre.ouvrir(QStringLiteral("TARMELON"), origine, FenetreHote::tailleInitiale)) return 1;
    if (!DemarrageTarmelon::lancer(fenetre, arguments)) return 1;
    const int code = QApplication::exec();
    // The tasks still running (a transaction, a document being built) end while the window
    // and the application they use still exist.
    attendreFinTaches();
    QThreadPool::globalInstance()->waitForDone();
    return code;
}
