#pragma once

#include "core/sql/connexion_sql.h"

#include <QByteArray>
#include <QUrl>

#include <memory>

class QObject;
class QThread;

// What a tablet answered: its HTTP status and the complete body.
struct ReponseTablette {
    int statut = 0;
    QByteArray corps;
};

// An exchange that got no complete answer, with what went wrong below HTTP: the time limit,
// a connection refused by the host (nothing listens on the port), or another network failure
// (`detail`: the network layer's own text). Callers that only need the connection's fate
// catch it as ErreurBd.
class ErreurEchangeTablette : public ErreurBd {
public:
    enum class Cause { delai, refus, reseau };

    ErreurEchangeTablette(const QString& message, Nature nature, Cause cause, QString detail = {})
        : ErreurBd(message, nature), cause_(cause), detail_(std::move(detail)) {}

    Cause cause() const { return cause_; }
    const QString& detail() const { return detail_; }

    // The text of a tablet that does not answer (a refused or broken connection).
    static QString messageInjoignable() { return QStringLiteral("La tablette est injoignable."); }

private:
    Cause cause_;
    QString detail_;
};

// The HTTP side of the tablet link: JSON POSTs to one tablet, each bounded in time and in
// size. Its network access lives on a thread of its own, which keeps the connections to the
// tablet open between requests; `poster` blocks the calling thread (a worker, never the GUI
// thread) until the complete answer, and several calls may be under way at once. No proxy
// and no redirect is followed: the station talks to the address it was given.
class TransportTablette {
public:
    // `delaiMs` bounds each whole exchange, from the send to the last byte of the answer.
    explicit TransportTablette(int delaiMs);
    ~TransportTablette();
    TransportTablette(const TransportTablette&) = delete;
    TransportTablette& operator=(const TransportTablette&) = delete;

    // POSTs `corps` (content-type application/json) and returns the answer whatever its
    // status. Throws ErreurEchangeTablette (an ErreurBd with connexionPerdue()) when no complete answer came: a
    // connection refused or an unknown host (nature ConnexionAvant: nothing was sent), a
    // connection that broke, the time limit, or a transport closed by `fermer` (nature
    // ConnexionPendant). A body longer than `plafond` bytes throws ErreurBd of nature Serveur.
    ReponseTablette poster(const QUrl& url, const QByteArray& corps, qint64 plafond);

    // Ends every exchange under way (each fails as a broken connection) and refuses the next.
    void fermer();

    int delaiMs() const { return delaiMs_; }

private:
    struct Etat;

    const int delaiMs_;
    std::unique_ptr<QThread> fil_;
    QObject* contexte_ = nullptr; // lives on fil_
    std::shared_ptr<Etat> etat_;
};
