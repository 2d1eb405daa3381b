/*
 * Turns pings, statements and transaction steps into sealed requests, posts them through the
 * transport and sorts what comes back into results and typed errors. Data calls all go through
 * `_envoyer`, which seals, posts, reads the status, opens the answer and checks that it belongs to
 * the request. The nature of the error matters as much as its text: `issueIncertaine` reads it to
 * decide whether a write may have been recorded. Pairing goes another way, through `_clair`, with
 * unsealed JSON and a transport of its own for each call.
 */
#include "services/lien_tablette/client_tablette.h"

#include "core/tablette/chiffrement_tablette.h"
#include "core/tablette/objet_json.h"
#include "core/tablette/protocole.h"
#include "core/utils/horloge.h"
#include "services/lien_tablette/demande_tablette.h"
#include "services/lien_tablette/transport_tablette.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// The nature is Serveur, not ConnexionAvant, so `issueIncertaine` counts an unreadable answer as a
// write that may have been done.
ErreurBd reponseIllisible()
{
    return ErreurBd(QStringLiteral("Réponse de la tablette illisible."), ErreurBd::Nature::Serveur);
}

// The body of an answer, whatever its status: a JSON object in UTF-8.
QJsonObject objetDuCorps(const QByteArray& corps)
{
    QJsonParseError erreur{};
    const QJsonDocument document = QJsonDocument::fromJson(corps, &erreur);
    if (erreur.error != QJsonParseError::NoError || !document.isObject()) throw reponseIllisible();
    return document.object();
}

// `refus` of a plain answer: absent, or a text.
std::optional<QString> refus(const QJsonObject& reponse)
{
    const QJsonValue valeur = reponse.value(QStringLiteral("refus"));
    if (valeur.isUndefined()) return std::nullopt;
    // A JSON null is not undefined, so `"refus": null` ends here as an unreadable answer and not
    // as an absent text.
    if (!valeur.isString()) throw reponseIllisible();
    return valeur.toString();
}

// Gives the text of an `erreur` of whatever JSON type: a string as it is, an object or array as
// compact JSON, a number or boolean through QVariant, and null as an empty text.
QString texteDe(const QJsonValue& valeur)
{
    if (valeur.isString()) return valeur.toString();
    if (valeur.isObject()) return QString::fromUtf8(QJsonDocument(valeur.toObject()).toJson(QJsonDocument::Compact));
    if (valeur.isArray()) return QString::fromUtf8(QJsonDocument(valeur.toArray()).toJson(QJsonDocument::Compact));
    return valeur.toVariant().toString();
}

} // namespace

ClientTablette::ClientTablette(QString hote, QString appareil, QByteArray cle, quint16 port, int delaiMs)
    : hote_(std::move(hote)), port_(port), appareil_(std::move(appareil)), cle_(std::move(cle)),
      transport_(std::make_unique<TransportTablette>(delaiMs))
{
}

// Defined here because the header only declares TransportTablette, and the unique_ptr needs the
// complete type to delete it.
ClientTablette::~ClientTablette() = default;

QUrl ClientTablette::_api() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(hote_);
    url.setPort(port_);
    url.setPath(QStringLiteral("/api"));
    return url;
}

void ClientTablette::fermer()
{
    transport_->fermer();
}

QJsonValue ClientTablette::_envoyer(const QString& op, const ObjetJson& champs)
{
    // Kept until the answer is opened, where it is compared with the answer's `n`.
    const QString nonce = ChiffrementTablette::identifiantAleatoire();
    const ObjetJson charge = protocole::charge(op, champs, Horloge::maintenant().toMSecsSinceEpoch(), nonce);
    const QByteArray enveloppe = protocole::enveloppe(appareil_, ChiffrementTablette::chiffrer(cle_, charge));
    const ReponseTablette reponse = transport_->poster(_api(), enveloppe, plafondApi);
    // The body is parsed before the status is looked at, so an answer that is not a JSON object is
    // reported as unreadable whatever its status. With a readable body, a 500 without `refus`
    // gives "Tablette : erreur 500".
    const QJsonObject objet = objetDuCorps(reponse.corps);
    if (reponse.statut == 403) throw AppareilRefuseException(refus(objet).value_or(QStringLiteral("Refusé")));
    if (reponse.statut != 200) {
        const std::optional<QString> texte = refus(objet);
        throw ErreurBd(QStringLiteral("Tablette : ") + texte.value_or(QStringLiteral("erreur %1").arg(reponse.statut)),
                       ErreurBd::Nature::Serveur);
    }
    QJsonValue ouvert;
    try {
        ouvert = ChiffrementTablette::dechiffrer(cle_, objet);
    } catch (const Erreur&) {
        throw reponseIllisible();
    }
    if (!ouvert.isObject()) throw reponseIllisible();
    const QJsonObject resultat = ouvert.toObject();
    // The same key seals both ways: an answer that carries a request's fields is a request
    // sent back (this station's own, reflected by whoever sits between), and one naming
    // another request's nonce answers something else. Neither says what the tablet did:
    // the answer is lost, as when the link breaks after sending.
    if (resultat.contains(QStringLiteral("op")) || resultat.contains(QStringLiteral("t")))
        throw ErreurBd(QStringLiteral("Réponse de la tablette refusée : c'est une demande renvoyée."),
                       ErreurBd::Nature::ConnexionPendant);
    if (resultat.contains(QStringLiteral("n")) && resultat.value(QStringLiteral("n")) != QJsonValue(nonce))
        throw ErreurBd(QStringLiteral("Réponse de la tablette refusée : elle répond à une autre demande."),
                       ErreurBd::Nature::ConnexionPendant);
    // Must stay after the checks above: EchecTablette tells callers that nothing was recorded,
    // which only an answer to this very request can say.
    if (resultat.contains(QStringLiteral("erreur"))) throw EchecTablette(texteDe(resultat.value(QStringLiteral("erreur"))));
    return resultat.value(QStringLiteral("ok"));
}

ResultatSql ClientTablette::_resultat(const QJsonValue& ok) const
{
    if (!ok.isObject()) throw reponseIllisible();
    try {
        return protocole::resultatDepuisJson(ok.toObject());
    } catch (const ErreurBd&) {
        throw;
    } catch (const Erreur&) {
        throw reponseIllisible();
    }
}

bool ClientTablette::ping()
{
    try {
        return _envoyer(QStringLiteral("ping"), {}) == QJsonValue(QStringLiteral("pong"));
    } catch (const std::exception& e) {
        qInfo().noquote() << "[Tablette] ping" << hote_ << ":" << messageErreur(e);
        return false;
    }
}

// The request names no transaction. Unlike `_valider`, a lost answer is not turned into
// IssueInconnue here, so a caller that writes has to ask `issueIncertaine` about the error.
ResultatSql ClientTablette::query(const QString& sql, const ParametresSql& params)
{
    ObjetJson champs;
    champs.ajouter(QStringLiteral("sql"), sql).ajouter(QStringLiteral("p"), protocole::parametresVersJson(params));
    return _resultat(_envoyer(QStringLiteral("query"), champs));
}

// `transaction` calls this outside its try block: if it fails, there is no identifier to roll back
// and no "rollback" is sent.
QString ClientTablette::_commencer()
{
    const QJsonValue tx = _envoyer(QStringLiteral("begin"), {});
    if (!tx.isString()) throw reponseIllisible();
    return tx.toString();
}

// Pass the caught error itself, by reference: a copy made as ErreurBd would lose the EchecTablette
// type that the cast looks for. A refused connection gives false, while a time limit or a status
// 500 gives true.
bool ClientTablette::issueIncertaine(const ErreurBd& erreur)
{
    return erreur.nature() != ErreurBd::Nature::ConnexionAvant && dynamic_cast<const EchecTablette*>(&erreur) == nullptr;
}

void ClientTablette::_valider(const QString& tx)
{
    try {
        // The `ok` value is not examined: an answer that passes the checks of `_envoyer` counts as
        // the commit.
        _envoyer(QStringLiteral("commit"), ObjetJson().ajouter(QStringLiteral("tx"), tx));
    } catch (const ErreurBd& e) {
        // Sent, and not answered by the tablet itself: it may have committed.
        if (!issueIncertaine(e)) throw;
        qInfo().noquote() << "[Tablette] commit" << hote_ << ": issue inconnue," << e.message();
        // `transaction` still tries a "rollback" after this error, then passes this one on, so the
        // caller learns that the outcome is unknown.
        throw ErreurBd(ErreurBd::messageIssueInconnue(), ErreurBd::Nature::IssueInconnue);
    }
}

// Runs while `transaction` holds the first failure. An exception leaving a noexcept method would
// end the program, so each is swallowed, including those that do not derive from std::exception.
void ClientTablette::_annuler(const QString& tx) noexcept
{
    try {
        _envoyer(QStringLiteral("rollback"), ObjetJson().ajouter(QStringLiteral("tx"), tx));
    } catch (const std::exception& e) {
        qInfo().noquote() << "[Tablette] rollback" << hote_ << ":" << messageErreur(e);
    } catch (...) {
    }
}

// Only the body is used: the status and any `refus` are left to the caller, within the returned
// object.
QJsonObject ClientTablette::_clair(TransportTablette& transport, const QString& hote, quint16 port, const QString& chemin,
                                   const ObjetJson& objet)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(hote);
    url.setPort(port);
    url.setPath(chemin);
    if (!url.isValid() || hote.isEmpty()) throw ErreurBd(QStringLiteral("Adresse de tablette invalide."), ErreurBd::Nature::Inaccessible);
    return objetDuCorps(transport.poster(url, objet.texte(), plafondJumelage).corps);
}

QJsonObject ClientTablette::demander(const DemandeTablette& demande, quint16 port, int delaiMs)
{
    // A transport for this one call, stopped on return; `fermer` of a client does not reach it.
    TransportTablette transport(delaiMs);
    ObjetJson objet;
    objet.ajouter(QStringLiteral("id"), demande.identifiant())
        .ajouter(QStringLiteral("nom"), demande.nom())
        .ajouter(QStringLiteral("plateforme"), QStringLiteral("windows"))
        .ajouter(QStringLiteral("cle_publique"), demande.paire().clePublique());
    // Only the public half of the pair is sent. `suivre` must receive the same DemandeTablette,
    // since its identifier names the request and its private key opens the reply.
    return _clair(transport, demande.hote(), port, QStringLiteral("/jumelage/demande"), objet);
}

EtatJumelage ClientTablette::suivre(const DemandeTablette& demande, quint16 port, int delaiMs)
{
    TransportTablette transport(delaiMs);
    const QJsonObject reponse = _clair(transport, demande.hote(), port, QStringLiteral("/jumelage/etat"),
                                       ObjetJson().ajouter(QStringLiteral("id"), demande.identifiant()));
    EtatJumelage etat;
    const QJsonValue statut = reponse.value(QStringLiteral("statut"));
    if (!statut.isUndefined() && !statut.isString()) throw reponseIllisible();
    // An absent status reads as "inconnu", while one that is not text was refused just above.
    etat.statut = statut.isString() ? statut.toString() : QStringLiteral("inconnu");
    const QJsonValue cle = reponse.value(QStringLiteral("cle"));
    // A missing key is not an error: `etat.cle` keeps its default value. The key is read whatever
    // the status says.
    if (!cle.isUndefined()) {
        if (!cle.isString()) throw reponseIllisible();
        try {
            etat.cle = ChiffrementTablette::dechiffrerRsa(demande.paire().clePrivee(), cle.toString());
        } catch (const Erreur&) {
            throw ErreurBd(QStringLiteral("La clé envoyée par la tablette ne s'ouvre pas."), ErreurBd::Nature::Serveur);
        }
    }
    return etat;
}
