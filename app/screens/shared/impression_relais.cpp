/*
 * Sends a print request to a queue for another PC, or runs a print task here, and reports the
 * outcome in a snack bar. Queueing copies what it needs on the calling thread, inserts on a pool
 * thread, then returns to the GUI through a future watcher.
 */
#include "screens/shared/impression_relais.h"

#include "core/utils/pool_attente.h"
#include "core/utils/tache.h"
#include "screens/shared/snack_bar.h"
#include "services/base/auth_service.h"
#include "services/peripheriques/file_impression_service.h"
#include "services/base/services_application.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

QFuture<bool> enfilerImpressionRelais(QWidget* contexte, const ServicesApplication& services, int documentId,
                                      const QString& typeDocument, double montant, const OptionsRelais& options,
                                      std::function<void(bool)> fini)
{
    // The sender, read once at the call.
    const SessionAuth session = services.auth.session();
    const QString origine = session.userNomComplet();
    const std::optional<int> userId = session.userId;
    DatabaseService* db = &services.db;
    const QString clientNom = options.clientNom;

    // The closure copies its values but keeps only a pointer to the database, which must outlive
    // the task.
    QFuture<bool> futur = QtConcurrent::run(&poolAttente(), [=] {
        FileImpressionService file(*db);
        return file.enfiler(typeDocument, documentId, clientNom, montant, origine, userId).has_value();
    });
    // Without a widget there is no message and `fini` is not called; the returned future is the
    // only result.
    if (!contexte) return futur;

    // As a child of `contexte`, the watcher dies with it: message and `fini` are dropped, but the
    // insertion still runs.
    auto* veilleur = new QFutureWatcher<bool>(contexte);
    QObject::connect(veilleur, &QFutureWatcherBase::finished, contexte,
                     [veilleur, contexte, silencieux = options.silencieux, fini = std::move(fini)] {
                         veilleur->deleteLater();
                         const bool ok = veilleur->future().result();
                         if (!silencieux)
                             SnackBar::afficher(contexte,
                                                ok ? QStringLiteral("Envoyé au PC pour impression (Gestion de Vente → "
                                                                    "Impression).")
                                                   : QStringLiteral("Impossible d'envoyer à la file d'impression."),
                                                ok ? SnackBar::Type::succes : SnackBar::Type::erreur);
                         if (fini) fini(ok);
                     });
    // Set after connecting, so that a future already finished is not missed.
    veilleur->setFuture(futur);
    return futur;
}

// `impression` returns an error text, or no value on success; an empty `succes` keeps success
// silent.
void imprimerIci(QWidget* contexte, std::function<std::optional<QString>()> impression, const QString& succes)
{
    lancerTache(
        contexte, std::move(impression),
        [contexte, succes](const std::optional<QString>& erreur) {
            if (erreur) SnackBar::afficher(contexte, *erreur, SnackBar::Type::erreur);
            else if (!succes.isEmpty()) SnackBar::afficher(contexte, succes, SnackBar::Type::succes);
        },
        [contexte](const QString& message) { SnackBar::afficher(contexte, message, SnackBar::Type::erreur); });
}
