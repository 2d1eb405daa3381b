#include "core/utils/pool_attente.h"
#include "core/utils/tache.h"
#include "main/impression_documents.h"
#include "main/traductions_qt.h"
#include "screens/shared/dialogues_document.h"
#include "support/processus_enfant.h"
#include "support/surveillance_gui.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <unistd.h>

std::atomic<void (*)(QObject*, QEvent*)> bordEvenementGui{nullptr};

namespace {

QHash<QString, RoutineEnfant>& routinesEnfants()
{
    static QHash<QString, RoutineEnfant> routines;
    return routines;
}

} // namespace

EnregistrementEnfant::EnregistrementEnfant(const char* nom, RoutineEnfant routine)
{
    routinesEnfants().insert(QString::fromUtf8(nom), routine);
}

RoutineEnfant routineEnfant(const QString& nom) { return routinesEnfants().value(nom, nullptr); }

namespace {

// The program's application, with a mark at the start and at the end of each event that the
// GUI thread delivers from its loop (not those sent from inside another one), for the
// GUI-thread watch of the tests (support/surveillance_gui.h).
class ApplicationTest : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* destinataire, QEvent* evenement) override
    {
        if (QThread::currentThread() != thread()) return QApplication::notify(destinataire, evenement);
        const bool dehors = profondeur_++ == 0;
        if (dehors) marquer(destinataire, evenement);
        struct Sortie {
            ApplicationTest& app;
            bool dehors;
            ~Sortie()
            {
                --app.profondeur_;
                if (dehors) marquer(nullptr, nullptr);
            }
        } sortie{*this, dehors};
        return QApplication::notify(destinataire, evenement);
    }

private:
    // The event's receiver and the event at its start, none at its end.
    static void marquer(QObject* destinataire, QEvent* evenement)
    {
        if (auto* bord = bordEvenementGui.load(std::memory_order_acquire)) bord(destinataire, evenement);
    }

    int profondeur_ = 0;
};

} // namespace

// Every test program runs with a Qt application (offscreen) speaking French, so that screens,
// timers and queued signals work as in the program.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ApplicationTest app(argc, argv);
    installerTraductionsQt(); // as the program does: the toolkit's texts in French
    installerDialoguesSysteme(dialoguesDocumentSysteme()); // the system's, as the program (no veil)
    installerImpressionSysteme(); // the tickets and the system's printers, as the program
    // A screen's handler that throws after a task's answer is a fault of the code: it fails
    // the running test instead of passing for the service's failure.
    installerRapportDefautTache(
        [](const QString& message) { ADD_FAILURE() << "Défaut d'un gestionnaire de tâche : " << message.toStdString(); });
    ::testing::InitGoogleTest(&argc, argv);
    // Preferences, known servers, exports and logs go to an installation root of the program's
    // own, never to the developer's (nor shared between test programs or runs): a temporary one
    // unless TARMELON_RACINE names one. The test server's authority is put there when the server
    // exists, as on a PC installed with the shop's certificate. Tests that need another root set
    // their own for their time.
    // The test server: the one of the ctest run that started this program, under the build's
    // folder of servers by ctest's process id (support/serveur_bd_ctest.sh), else the one
    // started by hand in that folder itself; TARMELON_BD_TEST_RACINE names another. Its root
    // is left in the environment, for the support's helpers and the processes started here.
    if (qEnvironmentVariableIsEmpty("TARMELON_BD_TEST_RACINE")) {
        const QString parRun = QStringLiteral(TARMELON_BD_TEST_RACINE "/%1").arg(qint64(getppid()));
        qputenv("TARMELON_BD_TEST_RACINE",
                (QFile::exists(parRun + QStringLiteral("/mysql/port")) ? parRun
                                                                        : QStringLiteral(TARMELON_BD_TEST_RACINE))
                    .toUtf8());
    }
    QTemporaryDir racine;
    if (qEnvironmentVariableIsEmpty("TARMELON_RACINE") && racine.isValid()) {
        const QString autorite = qEnvironmentVariable("TARMELON_BD_TEST_RACINE") + QStringLiteral("/mysql/ssl/ca.pem");
        if (QFile::exists(autorite) && QDir().mkpath(racine.path() + QStringLiteral("/mysql/ssl")))
            QFile::copy(autorite, racine.path() + QStringLiteral("/mysql/ssl/ca.pem"));
        qputenv("TARMELON_RACINE", racine.path().toUtf8());
    }
    // Started again by one of its tests as a process to kill: that routine alone.
    if (const QString enfant = qEnvironmentVariable("TARMELON_TEST_ENFANT"); !enfant.isEmpty()) {
        const RoutineEnfant routine = routineEnfant(enfant);
        return routine ? routine() : 99;
    }
    const int code = RUN_ALL_TESTS();
    // A document still being built for a preview closed at the end of a test must not
    // outlive the application: its fonts and paint engine go with it.
    attendreFinTaches();
    QThreadPool::globalInstance()->waitForDone();
    return code;
}
