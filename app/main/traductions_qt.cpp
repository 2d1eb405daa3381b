/*
 * Loads Qt's French catalogue from the Qt installation's translations directory and installs it on
 * the application, or logs the directory and returns false.
 */
#include "main/traductions_qt.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installerTraductionsQt()
{
    // `qt_fr` gathers the modules' catalogues (qtbase and the others).
    auto* traducteur = new QTranslator(QCoreApplication::instance());
    if (!traducteur->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qWarning().noquote() << "[QT] Traductions françaises de Qt introuvables dans"
                             << QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        delete traducteur;
        return false;
    }
    // The application does not take ownership here: the translator lives on because it was created
    // as its child.
    QCoreApplication::installTranslator(traducteur);
    return true;
}
