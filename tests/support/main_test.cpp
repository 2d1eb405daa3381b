#include "core/utils/pool_attente.h"
#include "main/traductions_qt.h"
#include "screens/shared/dialogues_document.h"

#include <QApplication>
#include <QThreadPool>

#include <gtest/gtest.h>

// Every test program runs with a Qt application (offscreen) speaking French, so that screens,
// timers and queued signals work as in the program.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installerTraductionsQt(); // as the program does: the toolkit's texts in French
    installerDialoguesSysteme(dialoguesDocumentSysteme()); // the system's, as the program (no veil)
    ::testing::InitGoogleTest(&argc, argv);
    const int code = RUN_ALL_TESTS();
    // A document still being built for a preview closed at the end of a test must not
    // outlive the application: its fonts and paint engine go with it.
    attendreFinTaches();
    QThreadPool::globalInstance()->waitForDone();
    return code;
}
