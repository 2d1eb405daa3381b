#pragma once

#include "core/tablette/paire_rsa.h"

#include <QFuture>
#include <QString>

// One request of this station to pair with a tablet: the tablet's host, the station's name,
// the request identifier (the station's device identifier if the tablet accepts) and the key
// pair for which the tablet encrypts the link key. It lives in memory only, while the
// pairing dialog waits.
class DemandeTablette {
public:
    DemandeTablette() = default;
    DemandeTablette(QString hote, QString nom, QString identifiant, PaireRsa paire);

    // A new request: host and name trimmed, a fresh identifier, and a key pair made on a
    // worker thread. The future ends there too; the caller waits on it without holding the
    // event loop (a QFutureWatcher, or `then` with a context object).
    static QFuture<DemandeTablette> preparer(const QString& hote, const QString& nom);

    const QString& hote() const { return hote_; }
    const QString& nom() const { return nom_; }
    const QString& identifiant() const { return identifiant_; }
    const PaireRsa& paire() const { return paire_; }
    // The verification code of the public key text, as the tablet shows it.
    QString code() const;

private:
    QString hote_;
    QString nom_;
    QString identifiant_;
    PaireRsa paire_;
};
