#pragma once

#include "core/sql/connexion_sql.h"
#include "core/tablette/appareil_refuse_exception.h"
#include "core/tablette/etat_jumelage.h"
#include "services/lien_tablette/connexion_tablette.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

class DemandeTablette;
class ObjetJson;

// The tablet's own answer that the operation failed there: its `erreur` text, in an answer
// sealed under the link key that names no other request. Nothing of it was recorded.
class EchecTablette : public ErreurBd {
public:
    explicit EchecTablette(const QString& message) : ErreurBd(message, Nature::Serveur) {}
};
class TransportTablette;

// The station's client of one paired tablet, which serves the shop's data over the tablet
// link: every data request is sealed under the link key and posted to /api. Host, port,
// device identifier and key are fixed at construction (a new client is built when the host
// changes). Calls are synchronous and block their thread: they run on workers, never on the
// GUI thread. Each exchange is bounded in time (15 s by default) and its answer in size.
//
// Failures: a connection refused or broken and the time limit are ErreurBd with
// connexionPerdue(); a status 403 is AppareilRefuseException; the tablet's `erreur` text is
// EchecTablette; a status other than 200 and 403 ("Tablette : …") and an answer that cannot be
// read are ErreurBd of nature Serveur. Of these, only a request never sent and EchecTablette
// say what became of a request: after any other, a write may have been recorded
// (`issueIncertaine`). The link key and the payloads are never logged.
class ClientTablette {
public:
    static constexpr quint16 portParDefaut = 47308;
    static constexpr int delaiParDefautMs = 15000;
    static constexpr qint64 plafondApi = qint64(256) * 1024 * 1024;
    static constexpr qint64 plafondJumelage = 64 * 1024;

    ClientTablette(QString hote, QString appareil, QByteArray cle, quint16 port = portParDefaut,
                   int delaiMs = delaiParDefautMs);
    ~ClientTablette();
    ClientTablette(const ClientTablette&) = delete;
    ClientTablette& operator=(const ClientTablette&) = delete;

    const QString& hote() const { return hote_; }
    quint16 port() const { return port_; }
    const QString& appareil() const { return appareil_; }

    // True only when the tablet answers "pong"; every failure reads as false.
    bool ping();

    // One statement outside a transaction.
    ResultatSql query(const QString& sql, const ParametresSql& params = {});

    // "begin", `fn(connexion)` with a ConnexionTablette of that transaction, "commit"; the
    // function's result. When `fn` or the "commit" fails, a "rollback" is tried, its own
    // failure ignored, and the first failure is passed on. A "commit" sent whose answer is
    // not the tablet's own (none, cut, unreadable, sealed under another key, a request sent
    // back, another status than 200, a body over the cap) becomes ErreurBd of nature
    // IssueInconnue: the tablet may have recorded it.
    template <class Fn>
    auto transaction(Fn&& fn) -> std::invoke_result_t<Fn&, ConnexionSql&>;

    // Whether a request that failed with `erreur` may still have done its work on the tablet:
    // true unless it never left (nature ConnexionAvant) or the tablet itself answered that it
    // failed (EchecTablette, sealed under the link key). Anyone between the station and the
    // tablet can cut, garble or replace an answer, so nothing else says the write is not there.
    static bool issueIncertaine(const ErreurBd& erreur);

    // Ends the exchanges under way (they fail as a broken connection) and refuses the next.
    void fermer();

    // The pairing exchanges, which need no link: the request ("/jumelage/demande"; the
    // answer is read and otherwise ignored) and one poll of its state ("/jumelage/etat",
    // the key decrypted with the request's private key).
    static QJsonObject demander(const DemandeTablette& demande, quint16 port = portParDefaut,
                                int delaiMs = delaiParDefautMs);
    static EtatJumelage suivre(const DemandeTablette& demande, quint16 port = portParDefaut,
                               int delaiMs = delaiParDefautMs);

private:
    friend class ConnexionTablette;

    QUrl _api() const;
    // One data exchange: `op` and its fields sealed with the time and a nonce; the `ok` of
    // the opened answer (undefined when absent).
    QJsonValue _envoyer(const QString& op, const ObjetJson& champs);
    // One plain exchange towards a tablet's pairing path: the answer's JSON object.
    static QJsonObject _clair(TransportTablette& transport, const QString& hote, quint16 port, const QString& chemin,
                              const ObjetJson& objet);

    ResultatSql _resultat(const QJsonValue& ok) const;
    QString _commencer();
    void _valider(const QString& tx);
    void _annuler(const QString& tx) noexcept;

    const QString hote_;
    const quint16 port_;
    const QString appareil_;
    const QByteArray cle_;
    std::unique_ptr<TransportTablette> transport_;
};

template <class Fn>
auto ClientTablette::transaction(Fn&& fn) -> std::invoke_result_t<Fn&, ConnexionSql&>
{
    using T = std::invoke_result_t<Fn&, ConnexionSql&>;
    const QString tx = _commencer();
    ConnexionTablette connexion(*this, tx);
    try {
        if constexpr (std::is_void_v<T>) {
            fn(static_cast<ConnexionSql&>(connexion));
            _valider(tx);
        } else {
            T valeur = fn(static_cast<ConnexionSql&>(connexion));
            _valider(tx);
            return valeur;
        }
    } catch (...) {
        const std::exception_ptr premiere = std::current_exception();
        _annuler(tx);
        std::rethrow_exception(premiere);
    }
}
