// GoogleDriveBackupService: the transfers, the HTTP client of Drive and the gzip of a backup.

#include "services/donnees/google_drive_backup_service_interne.h"

#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <memory>

namespace GoogleDriveInterne {

// The description of a refused request: its status and Google's own message when it gave one
// ({"error": {"message": …}} for Drive, {"error": …, "error_description": …} for OAuth).
QString messageHttp(int statut, const QByteArray& corps)
{
    // Stays empty when the body is not JSON or has no usable "error", for instance a proxy's HTML
    // page: the result is then the status alone, such as "HTTP 502".
    QString detail;
    const QJsonObject objet = QJsonDocument::fromJson(corps).object();
    const QJsonValue erreur = objet.value(QStringLiteral("error"));
    if (erreur.isObject())
        detail = erreur.toObject().value(QStringLiteral("message")).toString();
    else if (erreur.isString()) {
        detail = erreur.toString();
        const QString description = objet.value(QStringLiteral("error_description")).toString();
        // With status 400, "error" at "invalid_grant" and a description "Bad Request", the result
        // is "HTTP 400 : invalid_grant (Bad Request)".
        if (!description.isEmpty()) detail += QStringLiteral(" (") + description + QLatin1Char(')');
    }
    const QString tete = QStringLiteral("HTTP %1").arg(statut);
    return detail.isEmpty() ? tete : tete + QStringLiteral(" : ") + detail;
}

// gzip (RFC 1952) of `octets` in memory: level 6, 15-bit window, memory level 8.
QByteArray compresser(const QByteArray& octets)
{
    z_stream flux{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // zlib wrapper.
    if (deflateInit2(&flux, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw Erreur(QStringLiteral("compression impossible"));
    QByteArray sortie;
    // Sized for the worst case, because the single deflate call below must finish in one pass: a
    // full buffer would return Z_OK, which is treated as a failure.
    sortie.resize(static_cast<qsizetype>(deflateBound(&flux, static_cast<uLong>(octets.size()))) + 32);
    flux.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(octets.constData()));
    flux.avail_in = static_cast<uInt>(octets.size());
    flux.next_out = reinterpret_cast<Bytef*>(sortie.data());
    flux.avail_out = static_cast<uInt>(sortie.size());
    const int resultat = deflate(&flux, Z_FINISH);
    const qsizetype ecrits = static_cast<qsizetype>(flux.total_out);
    // Freed before the result is tested, so that the failing path releases zlib's state too.
    deflateEnd(&flux);
    if (resultat != Z_STREAM_END) throw Erreur(QStringLiteral("compression impossible"));
    sortie.truncate(ecrits);
    return sortie;
}

} // namespace GoogleDriveInterne

using namespace GoogleDriveInterne;

// Sends one request and blocks in a local event loop until it ends. Without `lire` the whole body
// is returned; with it, a success is handed over in pieces and the returned body is empty. Every
// failure leaves as an exception.
QByteArray ClientDrive::_executer(const QByteArray& verbe, const QUrl& url, const QByteArray& corps, const QByteArray& typeContenu,
                                   const std::function<void(const QByteArray&)>& lire)
{
{
    QNetworkRequest requete(url);
    if (!typeContenu.isEmpty()) requete.setHeader(QNetworkRequest::ContentTypeHeader, typeContenu);
    if (!jetonAcces.isEmpty()) requete.setRawHeader("Authorization", "Bearer " + jetonAcces.toUtf8());
    QNetworkReply* reponse = corps.isNull() && verbe == "GET" ? nam_.get(requete)
                                                             : nam_.sendCustomRequest(requete, verbe, corps);
    // Releases the reply on every exit, throws included; deleteLater leaves the deletion to the
    // event loop.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> garde(reponse, [](QNetworkReply* r) { r->deleteLater(); });
    QEventLoop boucle;
    QTimer minuteur;
    minuteur.setSingleShot(true);
    // Each progress signal restarts this delay, so it bounds the silence and not the total
    // duration: a long transfer that keeps moving is never cut.
    minuteur.setInterval(sansProgresMs_);
    bool expire = false;
    QObject::connect(reponse, &QNetworkReply::finished, &boucle, &QEventLoop::quit);
    QObject::connect(reponse, &QNetworkReply::uploadProgress, &minuteur, qOverload<>(&QTimer::start));
    QObject::connect(reponse, &QNetworkReply::downloadProgress, &minuteur, qOverload<>(&QTimer::start));
    QObject::connect(&minuteur, &QTimer::timeout, reponse, [&] {
        // Set before the abort, which ends the loop through `finished`; the flag is what later
        // tells a timeout from a network error.
        expire = true;
        reponse->abort();
    });
    // A streamed answer: the bytes of a success go to `lire` as they come (the reply keeps
    // at most its read buffer), those of a refusal are kept for its message.
    std::exception_ptr refus;
    QByteArray corpsRefus;
    auto lireArrivee = [&] {
        if (refus) return;
        const QByteArray morceau = reponse->readAll();
        if (morceau.isEmpty()) return;
        const int statut = reponse->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (statut < 200 || statut >= 300) {
            // The piece is already read even when it is not kept, so the reply's limited buffer
            // keeps draining and the request can end.
            if (corpsRefus.size() < tailleCorpsRefusMax) corpsRefus += morceau.left(tailleCorpsRefusMax);
            return;
        }
        try {
            lire(morceau);
        } catch (...) {
            // An exception must not cross Qt's event loop: it is held here and rethrown once the
            // loop has returned.
            refus = std::current_exception();
            reponse->abort();
        }
    };
    if (lire) {
        reponse->setReadBufferSize(tamponLecture);
        QObject::connect(reponse, &QIODevice::readyRead, &boucle, lireArrivee);
    }
    {
        // `courante_` is published and `ferme_` read under one lock, so a close made before this
        // point aborts the new request at once.
        QMutexLocker verrou(&verrou_);
        courante_ = reponse;
        if (ferme_) reponse->abort();
    }
    minuteur.start();
    // An abort just above has already emitted `finished`, and a quit sent to a loop not yet
    // running is lost: without this test the wait could hang.
    if (!reponse->isFinished()) boucle.exec();
    bool ferme = false;
    {
        QMutexLocker verrou(&verrou_);
        courante_ = nullptr;
        ferme = ferme_;
    }
    // These causes are tested before the reply's own error, since an abort would otherwise show up
    // only as a cancelled operation.
    if (ferme) throw Erreur(QStringLiteral("transfert interrompu"));
    if (expire) throw Erreur(QStringLiteral("aucune réponse de Google depuis %1 s").arg(sansProgresMs_ / 1000));
    if (refus) std::rethrow_exception(refus);
    if (lire) lireArrivee(); // what came with the end
    // Tested again because the last read may itself have made `lire` throw.
    if (refus) std::rethrow_exception(refus);
    const int statut = reponse->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray reponseCorps = lire ? corpsRefus : reponse->readAll();
    // No status was received, as when the host cannot be reached: only the network error can
    // describe the failure.
    if (statut == 0) throw Erreur(reponse->errorString());
    if (statut >= 300) throw Erreur(messageHttp(statut, reponseCorps));
    // An answer cut short after its status (the connection lost midway).
    if (reponse->error() != QNetworkReply::NoError) throw Erreur(reponse->errorString());
    return reponseCorps;
}
}
