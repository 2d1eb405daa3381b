/*
 * Turns the failure code of a connection attempt into a French sentence for the user. The code
 * picks the case; where one code covers several causes, the connector's English text is searched
 * for words or a system error number that tell them apart. That text serves only to choose and is
 * not quoted in the sentence. Codes without a case of their own end in one of two general
 * sentences, depending on whether the connector or the server raised them.
 */
#include "core/sql/refus_connexion.h"

#include <QRegularExpression>

#include <errmsg.h>

namespace {

// The system error that the connector quotes ("…, system error: 110", "… (110)"), when it
// ended a wait: ETIMEDOUT and EAGAIN (a socket's own limit) here, their counterparts on Windows.
bool delaiDepasse(const QString& texte)
{
    if (texte.contains(QLatin1String("timed out"), Qt::CaseInsensitive)
        || texte.contains(QLatin1String("timeout"), Qt::CaseInsensitive))
        return true;
    // Only a number at the very end of the text counts, after "system error: " or an opening
    // parenthesis. "… (110)" gives 110, a timeout, while "… (111)" gives 111, a refused
    // connection, which is not one.
    static const QRegularExpression erreurSysteme(QStringLiteral("(?:system error: |\\()(\\d+)\\)?\\s*$"));
    const QRegularExpressionMatch m = erreurSysteme.match(texte);
    // Without a number the failure is not taken for a timeout, and the caller goes on to its other
    // sentences.
    if (!m.hasMatch()) return false;
    const int numero = m.captured(1).toInt();
    return numero == 110 || numero == 11 || numero == 10060 || numero == 10035;
}

} // namespace

QString messageConnexionImpossible(unsigned int code, const QString& texteConnecteur, const QString& hote,
                                   unsigned int port)
{
    const QString serveur = QStringLiteral("%1:%2").arg(hote).arg(port);
    // Prepared ahead of the switch because several cases share it once delaiDepasse recognises a
    // timeout.
    const QString sansReponse = QStringLiteral("Le serveur %1 n'a pas répondu à temps : connexion abandonnée. Vérifiez "
                                               "que le serveur est démarré et que ce poste le joint sur le réseau.")
                                    .arg(serveur);
    switch (code) {
    case CR_SSL_CONNECTION_ERROR:
        // One code stands for many TLS failures, so the precise causes are tested first and the
        // general sentence comes last. The texts matched are the connector's wording: if that
        // wording changes, these cases fall through to the general sentence.
        if (texteConnecteur.contains(QLatin1String("SSL is required"), Qt::CaseInsensitive)
            || texteConnecteur.contains(QLatin1String("does not support"), Qt::CaseInsensitive))
            return QStringLiteral("Le serveur %1 n'accepte pas les connexions chiffrées : connexion refusée, aucun "
                                  "identifiant n'a été envoyé. Vérifiez l'adresse du serveur.")
                .arg(serveur);
        if (delaiDepasse(texteConnecteur)) return sansReponse;
        if (texteConnecteur.contains(QLatin1String("fingerprint"), Qt::CaseInsensitive))
            return QStringLiteral("Le serveur %1 ne présente pas le certificat du serveur de la boutique : connexion "
                                  "refusée, aucun identifiant n'a été envoyé.")
                .arg(serveur);
        return QStringLiteral("La connexion chiffrée avec le serveur %1 n'a pas pu être établie : connexion refusée, "
                              "aucun identifiant n'a été envoyé.")
            .arg(serveur);
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case CR_SERVER_GONE_ERROR:
        // The connector reports a wait that ran out as a lost connection too, so the timeout is
        // ruled out before saying that the server cut it.
        if (delaiDepasse(texteConnecteur)) return sansReponse;
        return QStringLiteral("Le serveur %1 a coupé la connexion pendant son ouverture. Réessayez dans un instant.")
            .arg(serveur);
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
        // The number in the text separates a host that stays silent (110) from one that answers
        // with a refusal (111).
        if (delaiDepasse(texteConnecteur)) return sansReponse;
        return QStringLiteral("Connexion impossible à %1 : aucun serveur ne répond à cette adresse. Vérifiez que le "
                              "serveur est démarré et l'adresse saisie.")
            .arg(serveur);
    case CR_UNKNOWN_HOST:
        // The name could not be resolved, so the port played no part and only the host is shown.
        return QStringLiteral("Adresse du serveur introuvable : %1. Vérifiez l'adresse saisie.").arg(hote);
    case CR_AUTH_PLUGIN_CANNOT_LOAD:
    case CR_PLUGIN_NOT_ALLOWED:
        return QStringLiteral("Le serveur %1 demande une méthode de connexion non admise : le mot de passe n'a pas été "
                              "envoyé.")
            .arg(serveur);
    // From here on the codes are the server's own, written as numbers because errmsg.h names the
    // connector's errors.
    case 1045: // access denied
        return QStringLiteral("Connexion refusée par le serveur %1 : compte ou mot de passe incorrect.").arg(serveur);
    case 1040: // too many connections
    case 1203: // the account's connections
    case 1226: // the account's limits
        return QStringLiteral("Le serveur %1 refuse de nouvelles connexions pour le moment (trop de connexions "
                              "ouvertes). Réessayez dans un instant.")
            .arg(serveur);
    case 1044: // database not allowed
    case 1049: // database unknown
        return QStringLiteral("Connexion refusée par le serveur %1 : la base de données de la boutique y est "
                              "introuvable ou interdite à ce compte.")
            .arg(serveur);
    case 1129: // host blocked
    case 1130: // host not allowed
        return QStringLiteral("Le serveur %1 n'accepte pas les connexions de ce poste.").arg(serveur);
    default:
        break;
    }
    // The connector's codes fill two separate ranges, the second one for MariaDB's additions. A
    // server code such as 1146 lies outside both and reaches the last sentence.
    if ((code >= CR_MIN_ERROR && code <= CR_MAX_ERROR) || (code >= CER_MIN_ERROR && code <= CR_MARIADB_LAST_ERROR))
        return QStringLiteral("Connexion impossible à %1 (erreur %2 du connecteur).").arg(serveur).arg(code);
    return QStringLiteral("Le serveur %1 a refusé la connexion (erreur %2).").arg(serveur).arg(code);
}
