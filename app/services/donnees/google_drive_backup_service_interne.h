#pragma once

// What the files of GoogleDriveBackupService share: the HTTP client of Drive and the gzip
// streams. Private to services/donnees/google_drive_backup_service*.cpp.

#include "core/utils/erreur.h"
#include "services/donnees/google_drive_backup_service.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <functional>

#include <zlib.h>

namespace GoogleDriveInterne {

// The start of every message of a failed connection to an account.
inline const QString prefixeConnexion = QStringLiteral("Connexion Google échouée : ");

// The description of a refused request: its status and Google's own message when it gave one
// ({"error": {"message": …}} for Drive, {"error": …, "error_description": …} for OAuth).
QString messageHttp(int statut, const QByteArray& corps);

// gzip (RFC 1952) of `octets` in memory: level 6, 15-bit window, memory level 8.
QByteArray compresser(const QByteArray& octets);

// The inflated size past which a downloaded backup is refused (a dump of the shop is far
// smaller; a file that inflates beyond it would only fill the disk).
constexpr qint64 limiteDecompressee = qint64(4) * 1024 * 1024 * 1024;

// A gzip stream (RFC 1952) inflated as its bytes arrive and written to `sortie`: one member,
// whose CRC and length zlib checks at its end, nothing after it, at most `limite` bytes out.
class DecompresseurGzip {
public:
    DecompresseurGzip(QFile& sortie, qint64 limite)
        : sortie_(sortie), limite_(limite), tampon_(64 * 1024, Qt::Uninitialized)
    {
        if (inflateInit2(&flux_, 15 + 16) != Z_OK) throw Erreur(QStringLiteral("décompression impossible"));
    }
    ~DecompresseurGzip() { inflateEnd(&flux_); }
    DecompresseurGzip(const DecompresseurGzip&) = delete;
    DecompresseurGzip& operator=(const DecompresseurGzip&) = delete;

    void ajouter(const QByteArray& morceau)
    {
        if (morceau.isEmpty()) return;
        if (fini_) throw Erreur(QStringLiteral("données en trop après la fin de l'archive"));
        flux_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(morceau.constData()));
        flux_.avail_in = static_cast<uInt>(morceau.size());
        do {
            flux_.next_out = reinterpret_cast<Bytef*>(tampon_.data());
            flux_.avail_out = static_cast<uInt>(tampon_.size());
            const int resultat = inflate(&flux_, Z_NO_FLUSH);
            if (resultat == Z_DATA_ERROR || resultat == Z_NEED_DICT || resultat == Z_STREAM_ERROR)
                throw Erreur(QStringLiteral("archive gzip illisible"));
            if (resultat == Z_MEM_ERROR) throw Erreur(QStringLiteral("mémoire insuffisante pour la décompression"));
            _ecrire(tampon_.size() - static_cast<qsizetype>(flux_.avail_out));
            if (resultat == Z_STREAM_END) {
                fini_ = true;
                if (flux_.avail_in > 0) throw Erreur(QStringLiteral("données en trop après la fin de l'archive"));
                return;
            }
            if (resultat == Z_BUF_ERROR) return; // every byte taken: the next chunk goes on
        } while (flux_.avail_in > 0 || flux_.avail_out == 0);
    }

    // The stream must have reached its end (and passed its checks).
    void terminer() const
    {
        if (!fini_) throw Erreur(QStringLiteral("archive gzip incomplète"));
    }

private:
    void _ecrire(qsizetype taille)
    {
        if (taille <= 0) return;
        total_ += taille;
        if (total_ > limite_) throw Erreur(QStringLiteral("sauvegarde décompressée trop volumineuse (plus de 4 Go)"));
        if (sortie_.write(tampon_.constData(), taille) != taille)
            throw Erreur(QStringLiteral("écriture du fichier temporaire impossible (") + sortie_.errorString()
                         + QLatin1Char(')'));
    }

    QFile& sortie_;
    qint64 limite_;
    QByteArray tampon_;
    z_stream flux_{};
    qint64 total_ = 0;
    bool fini_ = false;
};

} // namespace GoogleDriveInterne

// What the consent gave: the tokens, or the reason it failed.
struct GoogleDriveBackupService::Consentement {
    std::optional<QString> erreur;
    QString jetonAcces;
    QString refreshToken;
};

// An HTTP client authorised by one access token: each request blocks its thread (which runs
// a local event loop meanwhile) and fails after `sansProgresMs` without a byte sent or
// received. `fermer`, from any thread, makes the request in flight and every later one fail.
class ClientDrive {
public:
    ClientDrive(const GoogleDriveBackupService::Configuration& configuration, int sansProgresMs)
        : configuration_(configuration), sansProgresMs_(sansProgresMs)
    {
    }

    const GoogleDriveBackupService::Configuration& configuration() const { return configuration_; }
    QString jetonAcces;

    // One request, its answer returned whole.
    QByteArray envoyer(const QByteArray& verbe, const QUrl& url, const QByteArray& corps = {},
                       const QByteArray& typeContenu = {})
    {
        return _executer(verbe, url, corps, typeContenu, {});
    }

    // A GET whose successful answer goes to `lire` chunk by chunk as it arrives, never held
    // whole; `lire` may throw to stop the transfer, and the request then fails with that error.
    void recevoir(const QUrl& url, const std::function<void(const QByteArray&)>& lire)
    {
        _executer("GET", url, {}, {}, lire);
    }

    QJsonObject json(const QByteArray& verbe, const QUrl& url, const QByteArray& corps = {}, const QByteArray& type = {})
    {
        const QJsonDocument document = QJsonDocument::fromJson(envoyer(verbe, url, corps, type));
        if (!document.isObject()) throw Erreur(QStringLiteral("réponse de Google illisible"));
        return document.object();
    }

    QUrl adresseApi(const QString& chemin, const QList<std::pair<QString, QString>>& parametres = {}) const
    {
        QUrl url = configuration_.api;
        url.setPath(url.path().chopped(url.path().endsWith(QLatin1Char('/')) ? 1 : 0) + chemin);
        QUrlQuery requete;
        for (const auto& [cle, valeur] : parametres) requete.addQueryItem(cle, QString::fromLatin1(QUrl::toPercentEncoding(valeur)));
        url.setQuery(requete);
        return url;
    }

    void fermer()
    {
        QMutexLocker verrou(&verrou_);
        ferme_ = true;
        if (courante_) QMetaObject::invokeMethod(courante_, &QNetworkReply::abort, Qt::QueuedConnection);
    }

private:
    QByteArray _executer(const QByteArray& verbe, const QUrl& url, const QByteArray& corps, const QByteArray& typeContenu,
                         const std::function<void(const QByteArray&)>& lire);

    static constexpr qint64 tamponLecture = 256 * 1024;
    static constexpr qsizetype tailleCorpsRefusMax = 64 * 1024;

    GoogleDriveBackupService::Configuration configuration_;
    int sansProgresMs_;
    QNetworkAccessManager nam_;
    QMutex verrou_;
    QNetworkReply* courante_ = nullptr;
    bool ferme_ = false;
};
