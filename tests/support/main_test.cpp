#include "main/traductions_qt.h"
#include "screens/shared/dialogues_document.h"

#include <QApplication>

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
    return RUN_ALL_TESTS();
}
