/*
 * Passes the database password from a station that holds it to a new PC by means of a one-time
 * code. `genererCode` checks the right, encrypts the password under a key drawn from a fresh code
 * and stores the result in `pairing_codes`. On the new PC, `recupererMotDePasse` normalises the
 * typed code and calls `recuperer`, which opens the restricted account's connection, finds the row
 * by the code's hash, decrypts the password and marks the row used. Both sides must derive the
 * hash and the key in the same way, or no row is found or decrypted.
 */
#include "services/reseau_tablette/pairing_service.h"

#include "core/tablette/chiffrement_tablette.h"
#include "core/utils/horloge.h"
#include "core/utils/installation.h"
#include "models/lecture_ligne.h"
#include "services/base/aides_donnees.h"
#include "services/base/auth_service.h"
#include "services/base/credentials_service.h"
#include "services/base/database_service.h"

#include <QCryptographicHash>
#include <QSettings>

namespace {

const char* const source = "PairingService";

// A failure never carries a password: the field stays empty and only the message is filled.
PairingResult echec(const QString& message) { return {false, QString(), message}; }

QString messageConnexionImpossible(const QString& raison)
{
    return QStringLiteral("Connexion impossible : ") + raison;
}

// Closes the restricted connection on every path; a failure to close is ignored.
struct FermetureConnexion {
    // The destructor swallows exceptions because it may run while another one is unwinding the
    // stack, where a second one would end the program.
    ConnexionMariaDb* connexion = nullptr;
    ~FermetureConnexion()
    {
        if (!connexion) return;
        try {
            connexion->close();
        } catch (...) {
        }
    }
};

} // namespace

PairingService::PairingService(DatabaseService& db) : db_(db) {}

PairingService::~PairingService() = default;

QString PairingService::hashCode(const QString& code)
{
    return QString::fromLatin1(QCryptographicHash::hash(code.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QByteArray PairingService::cleDepuisCode(const QString& code)
{
    return QCryptographicHash::hash(code.toUtf8(), QCryptographicHash::Sha256);
}

QString PairingService::genererCodeAleatoire()
{
    // 32 characters: the low five bits of a random byte pick each one with equal chances.
    const QByteArray tirage = ChiffrementTablette::octetsAleatoires(longueurCode);
    QString code;
    code.reserve(longueurCode);
    // The cast matters where `char` is signed: a byte above 127 would give a negative index. For
    // example, byte 200 gives 200 % 32 = 8, which is 'A'.
    for (const char octet : tirage) code.append(alphabet.at(quint8(octet) % alphabet.size()));
    return code;
}

QString PairingService::formatDateTime(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool PairingService::connexionRefusee(const std::exception& e)
{
    // The cast gives null for an exception of another type, which then counts as no refusal. The
    // nature is tested as well as the number, so code 1045 alone is not enough.
    const auto* erreur = dynamic_cast<const ErreurBd*>(&e);
    return erreur && erreur->nature() == ErreurBd::Nature::Inaccessible && erreur->code() == erreurConnexionRefusee;
}

QString PairingService::motDePasseCompteJumelage()
{
    // The settings object is built on each call, so an edited file counts from the next use. A
    // missing key gives an empty string, which `recuperer` turns into a message of its own.
    const QSettings reglages(AuthService::fichierReglagesInstallation(), QSettings::IniFormat);
    return reglages.value(cleReglageJumelage).toString();
}

QString PairingService::genererCode(const SessionAuth& session, CredentialsService& credentials)
{
    // Shared by the two checks of the right, so that both log the same line and show the same
    // text. It only builds the exception; the caller throws it.
    const auto refuser = [] {
        AidesDonnees::journaliser(source, "genererCode", QStringLiteral("accès refusé (droit %1)").arg(droitJumelage));
        return Erreur(QStringLiteral("Vous n'avez pas le droit de jumeler un poste."));
    };
    if (!AidesDonnees::autorise(session, droitJumelage)) throw refuser();
    // A missing password and an empty one are treated alike: no code is made for either.
    const QString motDePasse = credentials.userPwd().value_or(QString());
    if (motDePasse.isEmpty()) throw Erreur(QStringLiteral("Mot de passe local introuvable sur ce poste"));

    const QString code = genererCodeAleatoire();
    // CBC needs a 16-byte initialisation vector. A fresh one is drawn for each code and stored
    // beside the encrypted password, since the redeeming PC needs it to decrypt.
    const QByteArray iv = ChiffrementTablette::octetsAleatoires(16);
    const QByteArray chiffre = ChiffrementTablette::chiffrerCbc(cleDepuisCode(code), iv, motDePasse.toUtf8());
    db_.transaction([&](ConnexionSql& c) {
        // The right on the acting account's row, before the code that hands out the password.
        if (!AidesDonnees::autoriseEnBase(c, session, droitJumelage)) throw refuser();
        // Old rows are removed only when a new code is made, so a redemption can still meet an
        // expired row; `recuperer` therefore tests `expire_at` itself.
        c.execute(QStringLiteral("DELETE FROM pairing_codes WHERE expire_at < NOW()"));
        // With a validity of 600 seconds, a code made at 10:55:00 is stored with an expiry of
        // 11:05:00.
        c.execute(QStringLiteral("INSERT INTO pairing_codes (code_hash, mdp_chiffre, iv, expire_at) "
                                 "VALUES (:hash, :mdp, :iv, :exp)"),
                  {{QStringLiteral("hash"), hashCode(code)},
                   {QStringLiteral("mdp"), QString::fromLatin1(chiffre.toBase64())},
                   {QStringLiteral("iv"), QString::fromLatin1(iv.toBase64())},
                   {QStringLiteral("exp"), formatDateTime(Horloge::maintenant().addSecs(dureeValiditeSecondes))}});
    });
    // Reached only when the transaction has not thrown, so no code is shown whose row failed to be
    // stored.
    return code;
}

ParametresConnexion PairingService::parametresCompteJumelage(const QString& hote, unsigned int port,
                                                             int delaiConnexion, int delaiRequete)
{
    ParametresConnexion p;
    p.hote = hote;
    p.port = port;
    p.utilisateur = compteJumelage;
    p.motDePasse = motDePasseCompteJumelage();
    p.base = QStringLiteral("tarmelon");
    Installation::completerSecurite(p.fichierAutorite, p.fichierServeursConnus);
    p.delaiConnexionSecondes = delaiConnexion;
    p.delaiRequeteSecondes = delaiRequete;
    return p;
}

ParametresConnexion PairingService::parametresJumelage(const QString& hote) const
{
    // Only the login delay is shortened here; the delay per statement is the default, read from a
    // fresh `ParametresConnexion`.
    return parametresCompteJumelage(hote, db_.port(), delaiConnexionSecondes, ParametresConnexion{}.delaiRequeteSecondes);
}

PairingResult PairingService::recupererMotDePasse(const QString& hote, const QString& code)
{
    // The hash depends on case and spaces, and codes are made in upper case: " ab2c3d4e " must
    // become "AB2C3D4E" to find its row. The length is tested before any connection is opened.
    const QString normalise = code.trimmed().toUpper();
    if (normalise.size() != longueurCode) return echec(QStringLiteral("Code invalide — 8 caractères attendus"));
    try {
        return recuperer(hote.trimmed(), normalise);
    } catch (const std::exception& e) {
        const QString raison = messageErreur(e);
        AidesDonnees::journaliser(source, "recupererMotDePasse", raison);
        // Tested before the general message, because this refusal has its own advice for the user:
        // wait, or restart the server.
        if (connexionRefusee(e)) return echec(messageCompteChange);
        return echec(messageConnexionImpossible(raison));
    } catch (...) {
        AidesDonnees::journaliser(source, "recupererMotDePasse", QStringLiteral("erreur inattendue"));
        return echec(messageConnexionImpossible(QStringLiteral("erreur inattendue")));
    }
}

// Problems of setting or connection are thrown, for the caller to log and word; a code that is
// unknown, used or expired is an ordinary answer, returned without a log line.
PairingResult PairingService::recuperer(const QString& hote, const QString& code)
{
    if (hote.isEmpty()) throw Erreur(QStringLiteral("adresse du serveur absente"));
    const ParametresConnexion p = parametresJumelage(hote);
    // Stopping here names the missing setting. Going on would end in a refused login and the
    // misleading message that the account has changed.
    if (p.motDePasse.isEmpty())
        throw Erreur(QStringLiteral("réglage %1 absent de config/installation.ini").arg(cleReglageJumelage));

    const std::unique_ptr<ConnexionMariaDb> connexion = ConnexionMariaDb::ouvrir(p);
    // Declared after `connexion`, so destroyed before it: the close still finds a live object on
    // each return or exception below.
    const FermetureConnexion fermeture{connexion.get()};

    const ResultatSql lu = connexion->execute(
        QStringLiteral("SELECT id, mdp_chiffre, iv, expire_at, utilise FROM pairing_codes WHERE code_hash = :hash"),
        {{QStringLiteral("hash"), hashCode(code)}});
    if (lu.rows.isEmpty()) return echec(QStringLiteral("Code introuvable ou déjà expiré"));
    const LectureLigne ligne(lu.rows.first());
    if (ligne.texte(QStringLiteral("utilise")) != QLatin1String("0"))
        return echec(QStringLiteral("Ce code a déjà été utilisé"));
    // A date that cannot be parsed is refused as expired. A code is still accepted at the exact
    // second of its expiry.
    const QDateTime expiration =
        QDateTime::fromString(ligne.texte(QStringLiteral("expire_at")), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!expiration.isValid() || expiration < Horloge::maintenant()) return echec(QStringLiteral("Ce code a expiré"));

    const QByteArray iv = QByteArray::fromBase64(ligne.texte(QStringLiteral("iv")).toLatin1());
    const QByteArray chiffre = QByteArray::fromBase64(ligne.texte(QStringLiteral("mdp_chiffre")).toLatin1());
    // Decrypted before the code is marked used: if this throws, the code is not spent and can be
    // tried again.
    const QString motDePasse = QString::fromUtf8(ChiffrementTablette::dechiffrerCbc(cleDepuisCode(code), iv, chiffre));

    // The code is taken by one conditional update: of two PCs redeeming it at once, only
    // the one whose update changes the row gets the password.
    const ResultatSql pris =
        connexion->execute(QStringLiteral("UPDATE pairing_codes SET utilise = 1 WHERE id = :id AND utilise = 0"),
                           {{QStringLiteral("id"), ligne.entier(QStringLiteral("id"))}});
    // Zero rows changed means that another PC took the code after the SELECT above; the password
    // already decrypted is then dropped.
    if (pris.affectedRows != 1) return echec(QStringLiteral("Ce code a déjà été utilisé"));
    return {true, motDePasse, QString()};
}
