// The deciding side of the access requests: a connected station lists the requests and
// accepts or refuses them, every statement through the data layer.
#include "services/reseau_tablette/demande_acces_service.h"

#include "core/tablette/chiffrement_tablette.h"
#include "models/lecture_ligne.h"
#include "services/base/aides_donnees.h"
#include "services/base/credentials_service.h"
#include "services/base/database_service.h"

#include <QRegularExpression>

namespace {

constexpr const char* source = "DemandeAccesService";

// The columns that both lists read, `expiree` computed by the server's clock.
const QString colonnes = QStringLiteral(
    "SELECT id, poste_id, nom_poste, plateforme, cle_publique, ip_source, statut, decide_par, decide_at, "
    "created_at, (created_at < NOW() - INTERVAL 30 MINUTE) AS expiree FROM demandes_acces ");

// Whether `chiffres` (lower-case hexadecimal, at least one digit) holds a number of at least
// `bits` bits.
bool auMoinsBits(const QString& chiffres, int bits)
{
    // Leading zeros are skipped because they add no bits; counting them would let a short number
    // padded with zeros pass as a long one.
    qsizetype debut = 0;
    while (debut < chiffres.size() && chiffres.at(debut) == QLatin1Char('0')) ++debut;
    if (debut == chiffres.size()) return false;
    // The letter branch works only for 'a' to 'f', so the caller must lower-case the digits first,
    // as chiffrerPour does.
    const int premier = chiffres.at(debut).isDigit() ? chiffres.at(debut).unicode() - '0'
                                                     : chiffres.at(debut).unicode() - 'a' + 10;
    int bitsPremier = 0;
    for (int v = premier; v > 0; v >>= 1) ++bitsPremier;
    // The first significant digit counts its own bits and each later one counts 4. "00c5" gives 1
    // * 4 + 4 = 8 bits. With 512 significant digits, a first digit of 8 gives 511 * 4 + 4 = 2048,
    // while a first digit of 7 gives 2047 and fails a 2048 minimum.
    return (chiffres.size() - debut - 1) * 4 + bitsPremier >= bits;
}

} // namespace

DemandeAcces DemandeAcces::_depuis(const LigneSql& ligne)
{
    const LectureLigne l(ligne);
    DemandeAcces d;
    d.id = l.entierOptionnel(QStringLiteral("id")).value_or(0);
    d.posteId = l.texte(QStringLiteral("poste_id"));
    d.nomPoste = l.texte(QStringLiteral("nom_poste"));
    d.plateforme = l.texte(QStringLiteral("plateforme"));
    d.clePublique = l.texte(QStringLiteral("cle_publique"));
    d.ipSource = l.texte(QStringLiteral("ip_source"));
    d.statut = l.texte(QStringLiteral("statut"));
    // The deciding name is copied only when the column has a value, so an undecided request keeps
    // the field's default.
    const ValeurTexte par = l.valeur(QStringLiteral("decide_par"));
    if (par) d.decidePar = *par;
    d.decideAt = l.dateHeure(QStringLiteral("decide_at"));
    d.createdAt = l.dateHeure(QStringLiteral("created_at"));
    // The SQL comparison is read back as text: "1" means past the 30 minutes, and anything else
    // counts as not expired.
    d.expiree = l.texte(QStringLiteral("expiree")) == QStringLiteral("1");
    return d;
}

// The service can be built without a data layer, as a requesting station does; the methods of the
// deciding side come through here so that this case throws instead of dereferencing null.
DatabaseService& DemandeAccesService::exigerDb() const
{
    if (!db_) throw Erreur(QStringLiteral("DemandeAccesService créé sans DatabaseService"));
    return *db_;
}

// Lists pending requests under the same 30-minute limit that accepter enforces, newest first, with
// the id settling equal times. An older request leaves this list even though its status is still
// 'en_attente', and shows up in historique instead.
QList<DemandeAcces> DemandeAccesService::demandesEnAttente(int limite)
{
    DatabaseService& db = exigerDb();
    // A negative limit becomes 0, which returns no rows rather than an SQL error.
    const ResultatSql r = db.query(colonnes
                                       + QStringLiteral("WHERE statut = 'en_attente' AND created_at >= NOW() - INTERVAL 30 MINUTE "
                                                        "ORDER BY created_at DESC, id DESC LIMIT :limite"),
                                   {{QStringLiteral("limite"), std::max(0, limite)}});
    QList<DemandeAcces> demandes;
    for (const LigneSql& ligne : r.rows) demandes.append(DemandeAcces::_depuis(ligne));
    return demandes;
}

// Takes what demandesEnAttente leaves out: decided requests, plus those still pending after 30
// minutes, which callers can tell apart by `expiree`. Only the 50 newest are returned.
QList<DemandeAcces> DemandeAccesService::historique()
{
    DatabaseService& db = exigerDb();
    const ResultatSql r = db.query(colonnes
                                   + QStringLiteral("WHERE statut <> 'en_attente' OR created_at < NOW() - INTERVAL 30 MINUTE "
                                                    "ORDER BY created_at DESC, id DESC LIMIT 50"));
    QList<DemandeAcces> demandes;
    for (const LigneSql& ligne : r.rows) demandes.append(DemandeAcces::_depuis(ligne));
    return demandes;
}

// Expects the public key as two hexadecimal numbers joined by a colon, the first of at least 2048
// bits. The key comes from the request's row, so its form is checked before the password is
// encrypted with it.
QString DemandeAccesService::chiffrerPour(const QString& clePublique, const QString& motDePasse)
{
    const QString invalide = QStringLiteral("Clé de la demande invalide — demande à refuser.");
    static const QRegularExpression hexa(QStringLiteral("^[0-9a-f]+$"));
    const QStringList parties = clePublique.trimmed().toLower().split(QLatin1Char(':'));
    if (parties.size() != 2 || !hexa.match(parties.at(0)).hasMatch() || !hexa.match(parties.at(1)).hasMatch()
        || !auMoinsBits(parties.at(0), 2048))
        throw Erreur(invalide);
    try {
        // The key is rebuilt from the checked parts, so the encryption receives the trimmed,
        // lower-case form and not the text as stored.
        return ChiffrementTablette::chiffrerRsa(parties.join(QLatin1Char(':')), motDePasse.toUtf8());
    } catch (const Erreur&) {
        // A key that passes the checks above but fails in the encryption gives the user the same
        // message as a malformed one.
        throw Erreur(invalide);
    }
}

namespace {

// The refusal of a decision without the right: its debug line, and the message.
Erreur refusDecision(const char* operation)
{
    AidesDonnees::journaliser(source, operation,
                              QStringLiteral("accès refusé (droit %1)").arg(DemandeAccesService::droitDecision));
    return Erreur(QStringLiteral("Vous n'avez pas le droit de décider des demandes d'accès."));
}

// One decision's update, in a transaction that first reads the right on the acting account's
// row: an account switched off, deleted or stripped of it since its login decides nothing.
quint64 ecrireDecision(DatabaseService& db, const char* operation, const SessionAuth& session, const QString& sql,
                       const ParametresSql& params)
{
    // The right is read and the update made on the same connection `c`, inside one transaction.
    // The returned count is how the callers learn the outcome: 0 means that the WHERE clause no
    // longer matched the request.
    return db.transaction([&](ConnexionSql& c) {
        if (!AidesDonnees::autoriseEnBase(c, session, DemandeAccesService::droitDecision))
            throw refusDecision(operation);
        return quint64(c.execute(sql, params).affectedRows);
    });
}

} // namespace

// Accepts a request by storing this station's local password, encrypted with the requester's key,
// in its row. The session's right is tested first, without touching the database; ecrireDecision
// then tests it again on the account's row.
void DemandeAccesService::accepter(const SessionAuth& session, const DemandeAcces& demande, const QString& decideur,
                                   CredentialsService& credentials)
{
    if (!AidesDonnees::autorise(session, droitDecision)) throw refusDecision("accepter");
    DatabaseService& db = exigerDb();
    // A password that is absent and one that is empty are treated alike, so an empty password is
    // never sent to a requester.
    const QString motDePasse = credentials.userPwd().value_or(QString());
    if (motDePasse.isEmpty()) throw Erreur(QStringLiteral("Mot de passe local introuvable sur ce poste."));
    // Encrypting before the transaction means that an invalid key throws while the request is
    // still pending, so it can still be refused.
    const QString chiffre = chiffrerPour(demande.clePublique, motDePasse);
    // Status and age are tested again by the update itself, since the list on screen may be stale.
    // If two stations decide the same request, the second finds it no longer 'en_attente', changes
    // 0 rows and gets the error below. The status and the encrypted password are written in one
    // statement, so a reader does not see one without the other.
    const quint64 decidees = ecrireDecision(
        db, "accepter", session,
        QStringLiteral("UPDATE demandes_acces SET statut = 'acceptee', mdp_chiffre = :mdp, decide_par = :par, "
                       "decide_at = NOW() WHERE id = :id AND statut = 'en_attente' "
                       "AND created_at >= NOW() - INTERVAL 30 MINUTE"),
        {{QStringLiteral("mdp"), chiffre}, {QStringLiteral("par"), decideur}, {QStringLiteral("id"), demande.id}});
    if (decidees == 0) throw Erreur(QStringLiteral("Cette demande a expiré ou a déjà été traitée."));
}

// Unlike accepter, this sets no age limit: a request pending for 40 minutes can still be refused.
// It needs neither the password nor the requester's key, so a request with an invalid key can be
// closed this way.
void DemandeAccesService::refuser(const SessionAuth& session, const DemandeAcces& demande, const QString& decideur)
{
    if (!AidesDonnees::autorise(session, droitDecision)) throw refusDecision("refuser");
    const quint64 decidees =
        ecrireDecision(exigerDb(), "refuser", session,
                       QStringLiteral("UPDATE demandes_acces SET statut = 'refusee', decide_par = :par, "
                                      "decide_at = NOW() WHERE id = :id AND statut = 'en_attente'"),
                       {{QStringLiteral("par"), decideur}, {QStringLiteral("id"), demande.id}});
    if (decidees == 0) throw Erreur(QStringLiteral("Cette demande a déjà été traitée."));
}

// Removes requests left undecided for more than a day. Between 30 minutes and one day they stay
// visible in historique; accepted and refused rows are not touched.
void DemandeAccesService::nettoyer()
{
    exigerDb().query(QStringLiteral(
        "DELETE FROM demandes_acces WHERE statut = 'en_attente' AND created_at < NOW() - INTERVAL 1 DAY"));
}
