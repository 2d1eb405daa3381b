// A stand-in for Google's consent page, token endpoint and the Drive calls of the off-site
// backup, on 127.0.0.1, for trying the Drive section and the restore tab by hand. It writes
// config/google_drive.ini of the installation root so that the program talks to it, keeps
// the uploaded backups in memory and prints each request (never a token).
//
//   essai_drive [--racine DIR] [--email ADRESSE] [--consentement-refuse] [--renouvellement-refuse]
//               [--sans-refresh] [--erreur-drive STATUT] [--erreur-telechargement STATUT]
//               [--bloquer-envois] [--bloquer-telechargement OCTETS]

#include "core/utils/installation.h"
#include "support/google_factice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>

// Turns command-line options into the behaviour of a GoogleFactice object, writes the
// configuration that points at it, then stays in the Qt event loop. The options are copied into
// the object under its mutex before the configuration is written, so the chosen failures are in
// place by the time a program can read that file. From then on a timer polls the object's request
// list and prints what is new. Nothing in main deletes the configuration on exit, which is why the
// start-up message asks the user to do it.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Google Drive d'essai sur 127.0.0.1 pour la sauvegarde en ligne."));
    options.addHelpOption();
    const QCommandLineOption racine(QStringLiteral("racine"), QStringLiteral("Racine d'installation (par défaut celle du programme)."),
                                    QStringLiteral("dossier"));
    const QCommandLineOption email(QStringLiteral("email"), QStringLiteral("Adresse du compte Google simulé."),
                                   QStringLiteral("adresse"), QStringLiteral("boutique@example.com"));
    const QCommandLineOption refus(QStringLiteral("consentement-refuse"), QStringLiteral("La page de consentement refuse (access_denied)."));
    const QCommandLineOption renouvellement(QStringLiteral("renouvellement-refuse"),
                                            QStringLiteral("Le jeton de renouvellement est refusé (invalid_grant)."));
    const QCommandLineOption sansRefresh(QStringLiteral("sans-refresh"), QStringLiteral("Le consentement ne renvoie pas de jeton de renouvellement."));
    const QCommandLineOption erreurDrive(QStringLiteral("erreur-drive"), QStringLiteral("Chaque appel Drive répond ce statut (500, 503…)."),
                                         QStringLiteral("statut"));
    const QCommandLineOption erreurTelechargement(QStringLiteral("erreur-telechargement"),
                                                  QStringLiteral("Le téléchargement répond ce statut (404, 503…)."), QStringLiteral("statut"));
    const QCommandLineOption bloquerEnvois(QStringLiteral("bloquer-envois"), QStringLiteral("Les envois ne reçoivent jamais de réponse."));
    const QCommandLineOption bloquerTelechargement(QStringLiteral("bloquer-telechargement"),
                                                   QStringLiteral("Le téléchargement s'arrête après ce nombre d'octets, sans fermer."),
                                                   QStringLiteral("octets"));
    options.addOptions({racine, email, refus, renouvellement, sansRefresh, erreurDrive, erreurTelechargement, bloquerEnvois,
                        bloquerTelechargement});
    // Exits the process itself on --help, an unknown option or a missing value, so in those cases
    // no configuration file is written.
    options.process(app);

    GoogleFactice google;
    {
        // The braces around this block bound the lock: the mutex is released before the calls on
        // the same object further down.
        QMutexLocker v(&google.verrou);
        google.email = options.value(email);
        google.consentementRefuse = options.isSet(refus);
        google.renvoyerRefresh = !options.isSet(sansRefresh);
        if (options.isSet(renouvellement)) google.jetonsRefuses << QStringLiteral("refresh-essai");
        // Without the option the value is empty and toInt() gives 0, as it does for text that
        // isn't a number; the next line works the same way.
        google.statutDrive = options.value(erreurDrive).toInt();
        google.statutTelechargement = options.value(erreurTelechargement).toInt();
        google.retenirEnvois = options.isSet(bloquerEnvois);
        // Assigned only when the option is present, because converting a missing value would
        // overwrite the member's own default with 0.
        if (options.isSet(bloquerTelechargement)) google.telechargementRetenuApres = options.value(bloquerTelechargement).toLongLong();
    }
    const QString dossier = options.isSet(racine) ? options.value(racine) : Installation::racine();
    google.ecrireConfiguration(dossier);
    std::printf("Google Drive d'essai sur %s\nConfiguration écrite : %s/config/google_drive.ini\n"
                "Arrêt : Ctrl+C (supprimez ce fichier pour revenir à Google).\n",
                qPrintable(google.adresse()), qPrintable(dossier));
    // Output to a pipe or file is block-buffered, so without this flush the address could stay
    // unseen while the event loop runs.
    std::fflush(stdout);

    // Index of the first request not yet printed, kept between ticks. With 3 already printed and 5
    // in the list, a tick prints indexes 3 and 4 and leaves 5 here. This relies on the list only
    // growing at its end.
    qsizetype vues = 0;
    QTimer journal;
    QObject::connect(&journal, &QTimer::timeout, [&] {
        const QList<GoogleFactice::Requete> requetes = google.copieRequetes();
        for (; vues < requetes.size(); ++vues) {
            const GoogleFactice::Requete& r = requetes.at(vues);
            std::printf("%s %s\n", r.verbe.constData(), qPrintable(r.chemin));
        }
        std::fflush(stdout);
    });
    // Ticks arrive only once app.exec() runs, and a request may take about 200 ms to show up.
    journal.start(200);
    std::signal(SIGINT, [](int) { QCoreApplication::quit(); });
    std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
    return app.exec();
}
