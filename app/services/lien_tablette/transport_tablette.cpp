/*
 * Gives callers a blocking HTTP POST while Qt's asynchronous network classes run on a thread of
 * their own. `poster` queues the work there and waits on a shared Echange, which the reply's
 * handlers complete with one outcome: an answer, a network failure, the time limit, a body over
 * the cap or a closed link. The caller then turns that outcome into a result or a typed error.
 * `poster` must not be called from the transport's thread, which would be waiting for itself.
 */
#include "services/lien_tablette/transport_tablette.h"

#include "core/sql/connexion_sql.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>

// Held by shared_ptr so that queued work can outlive the call that queued it. The flag is atomic
// because `fermer` sets it on the caller's thread and the transport's thread reads it.
struct TransportTablette::Etat {
    std::atomic<bool> ferme = false;
    QNetworkAccessManager* acces = nullptr; // lives on the transport's thread
};

namespace {

// One exchange, shared by the waiting caller and the transport's thread.
struct Echange {
    enum class Issue { EnCours, Reponse, Reseau, Expire, TropGros, Ferme };

    QMutex verrou;
    QWaitCondition fini;
    Issue issue = Issue::EnCours;
    int statut = 0;
    QByteArray corps;
    QNetworkReply::NetworkError erreur = QNetworkReply::NoError;
    QString texteErreur;

    void terminer(Issue i)
    {
        QMutexLocker v(&verrou);
        // The first outcome stays: a reply that finishes after the caller gave up cannot replace
        // Expire.
        if (issue == Issue::EnCours) issue = i;
        fini.wakeAll();
    }
};

// A failure below HTTP: the connection, or an answer that is not HTTP. Statuses of 400 and
// above also set an error of the reply, but they came with a body, which the link reads.
bool erreurReseau(QNetworkReply::NetworkError erreur)
{
    const int code = int(erreur);
    // Qt groups its codes by hundreds. Connection refused (1) and an unknown protocol (301) are
    // network failures, while not found (203, for a 404) and an internal server error (401, for a
    // 500) are answers to read.
    return (code >= 1 && code < 200) || (code >= 300 && code < 400);
}

// Adds to `tampon` what the reply holds now, one byte past `plafond` at most: the cap is
// checked against what was gathered, never used as a read size (a read of n bytes reserves n).
void lireArrive(QNetworkReply* reponse, QByteArray& tampon, qint64 plafond)
{
    // With a cap of 65536 and 65000 bytes gathered, 537 more may be read. If 2000 are waiting, the
    // buffer ends at 65537, which is enough to show the cap is passed.
    const qint64 place = plafond + 1 - tampon.size();
    const qint64 taille = std::min(reponse->bytesAvailable(), place);
    if (taille > 0) tampon += reponse->read(taille);
}

} // namespace

TransportTablette::TransportTablette(int delaiMs)
    : delaiMs_(delaiMs), fil_(std::make_unique<QThread>()), etat_(std::make_shared<Etat>())
{
    fil_->setObjectName(QStringLiteral("tablette"));
    fil_->start();
    contexte_ = new QObject;
    contexte_->moveToThread(fil_.get());
    // The manager has to be created on the thread that uses it. The call blocks so that `acces` is
    // set before a first `poster`, and the thread must already be running or the wait would never
    // end.
    QMetaObject::invokeMethod(contexte_, [this] {
        etat_->acces = new QNetworkAccessManager(contexte_);
        etat_->acces->setProxy(QNetworkProxy::NoProxy);
    }, Qt::BlockingQueuedConnection);
}

TransportTablette::~TransportTablette()
{
    // The order matters: the aborts are queued first and release waiting callers, then the context
    // is deleted on its own thread with the manager and its replies, and only then is the thread
    // stopped. Destroying a QThread that still runs is fatal.
    fermer();
    QObject* contexte = contexte_;
    QMetaObject::invokeMethod(contexte, [contexte] { delete contexte; }, Qt::BlockingQueuedConnection);
    fil_->quit();
    fil_->wait();
}

void TransportTablette::fermer()
{
    // Set before the aborts are queued, so a post that runs after them sees the flag and does not
    // start.
    etat_->ferme = true;
    const std::shared_ptr<Etat> etat = etat_;
    QMetaObject::invokeMethod(contexte_, [etat] {
        for (QNetworkReply* reponse : etat->acces->findChildren<QNetworkReply*>()) reponse->abort();
    }, Qt::QueuedConnection);
}

ReponseTablette TransportTablette::poster(const QUrl& url, const QByteArray& corps, qint64 plafond)
{
    auto echange = std::make_shared<Echange>();
    const std::shared_ptr<Etat> etat = etat_;
    const int delai = delaiMs_;
    // Captures copies and shared pointers, not `this` or the caller's references, because the work
    // may go on after the caller's wait has ended.
    QMetaObject::invokeMethod(contexte_, [etat, echange, url, corps, plafond, delai] {
        if (etat->ferme) return echange->terminer(Echange::Issue::Ferme);
        QNetworkRequest requete(url);
        requete.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // A redirect is not followed; its 3xx status comes back like another answer.
        requete.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        requete.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        requete.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        QNetworkReply* reponse = etat->acces->post(requete, corps);
        // The reply is the timer's parent, so the timer goes when the reply does.
        auto* minuteur = new QTimer(reponse);
        minuteur->setSingleShot(true);
        minuteur->setTimerType(Qt::PreciseTimer);
        auto tampon = std::make_shared<QByteArray>();
        auto issueForcee = std::make_shared<Echange::Issue>(Echange::Issue::EnCours);
        const auto arreter = [reponse, issueForcee](Echange::Issue issue) {
            if (*issueForcee != Echange::Issue::EnCours) return;
            *issueForcee = issue;
            reponse->abort();
        };
        QObject::connect(minuteur, &QTimer::timeout, reponse, [arreter] { arreter(Echange::Issue::Expire); });
        QObject::connect(reponse, &QNetworkReply::metaDataChanged, reponse, [reponse, plafond, arreter] {
            const QVariant longueur = reponse->header(QNetworkRequest::ContentLengthHeader);
            // Refuses early on the announced length. A chunked answer announces none, and the
            // count in `readyRead` covers it.
            if (longueur.isValid() && longueur.toLongLong() > plafond) arreter(Echange::Issue::TropGros);
        });
        QObject::connect(reponse, &QIODevice::readyRead, reponse, [reponse, tampon, plafond, arreter, issueForcee] {
            if (*issueForcee != Echange::Issue::EnCours) return;
            lireArrive(reponse, *tampon, plafond);
            if (tampon->size() > plafond) arreter(Echange::Issue::TropGros);
        });
        QObject::connect(reponse, &QNetworkReply::finished, reponse, [reponse, tampon, plafond, echange, etat, issueForcee] {
            reponse->deleteLater();
            // Checked first because `fermer` aborts replies without setting `issueForcee`; the
            // abort would otherwise pass for a network failure.
            if (etat->ferme) return echange->terminer(Echange::Issue::Ferme);
            if (*issueForcee != Echange::Issue::EnCours) return echange->terminer(*issueForcee);
            lireArrive(reponse, *tampon, plafond);
            if (tampon->size() > plafond) return echange->terminer(Echange::Issue::TropGros);
            {
                // The lock is released before `terminer`, which takes the same non-recursive mutex
                // and would deadlock.
                QMutexLocker v(&echange->verrou);
                echange->statut = reponse->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                echange->erreur = reponse->error();
                echange->texteErreur = reponse->errorString();
                echange->corps = std::move(*tampon);
            }
            // Without an HTTP answer the status attribute is missing and reads as 0.
            const bool reseau = erreurReseau(echange->erreur) || echange->statut == 0;
            echange->terminer(reseau ? Echange::Issue::Reseau : Echange::Issue::Reponse);
        });
        minuteur->start(delai);
    }, Qt::QueuedConnection);

    QMutexLocker v(&echange->verrou);
    // The transport's own timer ends the exchange at the limit; the margin only guards
    // against a thread that could not run it.
    const QDeadlineTimer limite(qint64(delai) + 2000);
    // The outcome is tested before waiting, so an exchange that ended before the lock was taken is
    // not missed, and a spurious wake-up only loops. With a limit of 15000 ms the wait ends at
    // 17000 ms at the latest.
    while (echange->issue == Echange::Issue::EnCours) {
        if (!echange->fini.wait(&echange->verrou, limite)) {
            echange->issue = Echange::Issue::Expire;
            break;
        }
    }
    switch (echange->issue) {
    case Echange::Issue::Reponse: return {echange->statut, std::move(echange->corps)};
    case Echange::Issue::Expire:
        qInfo().noquote() << "[Tablette]" << url.host() << ": pas de réponse en" << delai << "ms";
        throw ErreurEchangeTablette(QStringLiteral("La tablette n'a pas répondu à temps."),
                                    ErreurBd::Nature::ConnexionPendant, ErreurEchangeTablette::Cause::delai);
    case Echange::Issue::TropGros:
        throw ErreurBd(QStringLiteral("Réponse de la tablette trop volumineuse."), ErreurBd::Nature::Serveur);
    case Echange::Issue::Ferme:
        throw ErreurEchangeTablette(QStringLiteral("La liaison avec la tablette est fermée."),
                                    ErreurBd::Nature::ConnexionPendant, ErreurEchangeTablette::Cause::reseau);
    case Echange::Issue::Reseau:
    case Echange::Issue::EnCours: break;
    }
    qInfo().noquote() << "[Tablette]" << url.host() << ":" << echange->texteErreur;
    // In these two cases no connection was made, so the request never left and `issueIncertaine`
    // answers false. A link cut later gets ConnexionPendant, as the tablet may have received the
    // request.
    const bool rienEnvoye = echange->erreur == QNetworkReply::ConnectionRefusedError
                            || echange->erreur == QNetworkReply::HostNotFoundError;
    const bool refusee = echange->erreur == QNetworkReply::ConnectionRefusedError;
    throw ErreurEchangeTablette(ErreurEchangeTablette::messageInjoignable(),
                                rienEnvoye ? ErreurBd::Nature::ConnexionAvant : ErreurBd::Nature::ConnexionPendant,
                                refusee ? ErreurEchangeTablette::Cause::refus : ErreurEchangeTablette::Cause::reseau,
                                echange->texteErreur);
}
