/*
 * Logs users in and out, resumes a saved session at start and changes passwords, keeping one
 * SessionAuth in memory and a copy of it in the preferences file. A login reads the account,
 * checks the lock and the password, writes the preferences, then replaces the session in memory
 * and emits changed(). A resumed session is built again from the account's row, not from the
 * stored copy. The session in memory is shared under verrou_: readers take copies or decide under
 * the read lock, writers go through appliquer or modifier, and signals are emitted after the lock
 * is released.
 */
#include "services/base/auth_service.h"

#include "core/data/droits.h"
#include "core/utils/erreur.h"
#include "core/utils/installation.h"
#include "core/utils/mot_de_passe.h"
#include "core/utils/preferences.h"
#include "models/lecture_ligne.h"
#include "models/utilisateur.h"
#include "services/base/database_service.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

#include <utility>

namespace {

// Keys of the stored session. The presence of user_id is what makes chargerSession try to resume,
// so it must go whenever a session must not come back.
const QString cleUserId = QStringLiteral("user_id");
const QString cleBoutiqueNom = QStringLiteral("boutique_nom");
const QString cleUserRole = QStringLiteral("user_role");
const QString cleUserNom = QStringLiteral("user_nom");
const QString cleUserPrenom = QStringLiteral("user_prenom");
const QString cleCaisseId = QStringLiteral("caisse_id");
const QString cleCaisseNom = QStringLiteral("caisse_nom");
const QString clePermissions = QStringLiteral("permissions");

const QString cleMotDePasseInitial = QStringLiteral("mot_de_passe_admin_initial");
const QString motDePasseInitialLivre = QStringLiteral("vwqtz");

const QString boutiqueParDefaut = QStringLiteral("TARMELON");
const QString roleParDefaut = QStringLiteral("caissier");

// One text for an unknown login and for a wrong password, so the message does not tell which of
// the two it was.
QString identifiantsIncorrects() { return QStringLiteral("Identifiants incorrects"); }

// The account with its cash desk and the shop's name; the lock still running, in
// microseconds by the server's clock (NULL when none).
QString selectionCompte(const QString& condition)
{
    // The condition goes into the SQL as text: callers pass a fixed one with a placeholder and
    // bind the value apart. A switched-off account gives no row, like an unknown one. The cross
    // join needs a row in boutiques, without which no account is found.
    return QStringLiteral(
               "SELECT u.id, u.nom, u.prenom, u.role, u.mot_de_passe, u.permissions, u.caisse_id, "
               "ca.nom AS caisse_nom, c.nom AS boutique_nom, u.tentatives_echouees, u.verrouille_jusqu_a, "
               "IF(u.verrouille_jusqu_a > NOW(6), TIMESTAMPDIFF(MICROSECOND, NOW(6), u.verrouille_jusqu_a), NULL) "
               "AS verrou_restant_us "
               "FROM utilisateurs u LEFT JOIN caisses ca ON ca.id = u.caisse_id CROSS JOIN boutiques c "
               "WHERE %1 AND u.actif = 1 LIMIT 1")
        .arg(condition);
}

// Remaining lock time of a row, when the lock still runs.
std::optional<qint64> verrouRestant(const LigneSql& ligne)
{
    // Read as a decimal: a count of microseconds may pass the range of an int.
    const std::optional<double> micro = LectureLigne(ligne).decimalOptionnel(QStringLiteral("verrou_restant_us"));
    // Less than one microsecond left counts as no lock, as does the NULL of a lock that is absent
    // or over.
    if (!micro || *micro < 1) return std::nullopt;
    return qint64(*micro);
}

QString messageVerrou(qint64 resteMicrosecondes)
{
    // Whole minutes plus one, so the message never says 0: 30 s left gives 0 + 1 = 1 min, and 125
    // s gives 2 + 1 = 3 min.
    const qint64 minutes = resteMicrosecondes / 60'000'000 + 1;
    return QStringLiteral("Compte temporairement verrouillé après plusieurs échecs — réessayez dans %1 min.")
        .arg(minutes);
}

// The session of an account row read by selectionCompte.
SessionAuth sessionDepuisLigne(const LigneSql& ligne, const QString& sentinelle)
{
    const LectureLigne l(ligne);
    SessionAuth s;
    s.userId = l.entier(QStringLiteral("id"));
    s.boutiqueNom = l.texte(QStringLiteral("boutique_nom"), boutiqueParDefaut);
    s.lireDroits(ligne);
    s.nom = l.texte(QStringLiteral("nom"));
    s.prenom = l.texte(QStringLiteral("prenom"));
    s.caisseId = l.entierOptionnel(QStringLiteral("caisse_id"));
    s.caisseNom = ligne.valeur(QStringLiteral("caisse_nom"));
    // True as long as the stored password is still the marker and not a hash.
    s.doitChangerMdp = ligne.valeur(QStringLiteral("mot_de_passe")) == sentinelle;
    return s;
}

// The codes as a compact array: 3 and 7 give "[3,7]", an empty list gives "[]".
QString permissionsJson(const QList<int>& permissions)
{
    QJsonArray liste;
    for (int code : permissions) liste.append(code);
    return QString::fromUtf8(QJsonDocument(liste).toJson(QJsonDocument::Compact));
}

// The preferences file could not be changed: the session stored on this PC is not the
// one in memory.
Erreur erreurPreferences()
{
    return Erreur(QStringLiteral("les préférences de ce poste (%1) ne peuvent pas être enregistrées")
                      .arg(Preferences::fichier()));
}

// Turns a failed write into an exception, so that ecrirePreferences stops at the first key it
// cannot store and its caller decides what becomes of the rest.
void ecrireCle(const QString& cle, const QVariant& valeur)
{
    if (!Preferences::ecrire(cle, valeur)) throw erreurPreferences();
}

void supprimerCle(const QString& cle)
{
    if (!Preferences::supprimer(cle)) throw erreurPreferences();
}

void ecrirePreferences(const SessionAuth& s)
{
    // The session must name a user, since the id is read without a test; sessionDepuisLigne sets
    // it. This key goes first, so a failure further on leaves a file that looks resumable, and
    // connecter has to clean it up.
    ecrireCle(cleUserId, *s.userId);
    ecrireCle(cleBoutiqueNom, s.boutiqueNom.value_or(boutiqueParDefaut));
    ecrireCle(cleUserRole, s.role.value_or(QString()));
    ecrireCle(cleUserNom, s.nom);
    ecrireCle(cleUserPrenom, s.prenom);
    // An absent cash desk removes its keys instead of skipping them; otherwise the desk of the
    // previous user would stay in the file beside the new user's id.
    if (s.caisseId) ecrireCle(cleCaisseId, *s.caisseId);
    else supprimerCle(cleCaisseId);
    if (s.caisseNom) ecrireCle(cleCaisseNom, *s.caisseNom);
    else supprimerCle(cleCaisseNom);
    ecrireCle(clePermissions, permissionsJson(s.permissions));
}

// Removes every session key it can; false when one of them stays in the file.
bool supprimerPreferencesSession()
{
    bool toutes = true;
    for (const QString& cle : {cleUserId, cleUserRole, clePermissions, cleCaisseId, cleCaisseNom})
        toutes = Preferences::supprimer(cle) && toutes;
    return toutes;
}

// Nobody logged in; the shop's name and the last user's names as the preferences keep them.
SessionAuth sessionDeconnecteeDepuisPreferences()
{
    SessionAuth s;
    s.boutiqueNom = Preferences::texte(cleBoutiqueNom, boutiqueParDefaut);
    s.nom = Preferences::texte(cleUserNom);
    s.prenom = Preferences::texte(cleUserPrenom);
    return s;
}

// A bcrypt hash of a new password, or an error that does not quote it.
QString hacher(const QString& motDePasse)
{
    // An empty hash is the sign of failure; the length is measured only then, to choose the
    // message. The limit counts UTF-8 bytes, not characters, so an accented letter such as é takes
    // two.
    const QString empreinte = MotDePasse::hacher(motDePasse);
    if (!empreinte.isEmpty()) return empreinte;
    if (motDePasse.toUtf8().size() > MotDePasse::longueurMaxOctets)
        throw Erreur(QStringLiteral("le mot de passe dépasse %1 octets").arg(MotDePasse::longueurMaxOctets));
    throw Erreur(QStringLiteral("le mot de passe ne peut pas être chiffré"));
}

} // namespace

// ---------------------------------------------------------------------------------------
// SessionAuth

bool SessionAuth::hasAccess(int groupe) const
{
    // A session without a role is judged with an empty role text, here and in the two other
    // methods that pass the role on.
    return Droits::accesGroupe(role.value_or(QString()), permissions, groupe);
}

bool SessionAuth::hasSousAccess(int code) const
{
    return Droits::accesCode(role.value_or(QString()), permissions, code);
}

QString SessionAuth::roleLabel() const
{
    return role ? Droits::libelleRole(*role) : QString();
}

QString SessionAuth::userNomComplet() const
{
    QStringList parties;
    // Only the parts that are filled in are joined, so a missing first or last name leaves no
    // stray space.
    if (!prenom.isEmpty()) parties.append(prenom);
    if (!nom.isEmpty()) parties.append(nom);
    return parties.join(QLatin1Char(' '));
}

ProfilNavigation SessionAuth::profilNavigation(bool modeVenteCaisse) const
{
    return {role.value_or(QString()), permissions, modeVenteCaisse};
}

// Sets the role and the permissions and nothing else. Both the login and acteurEnBase read rights
// through here, so a change of the rule reaches the session and the checks made for a write alike.
void SessionAuth::lireDroits(const LigneSql& ligne)
{
    role = LectureLigne(ligne).texte(QStringLiteral("role"), roleParDefaut);
    permissions = Utilisateur::lirePermissions(ligne.valeur(QStringLiteral("permissions")));
}

// ---------------------------------------------------------------------------------------
// AuthService

AuthService::AuthService(DatabaseService& db, QObject* parent) : QObject(parent), db_(db) {}

AuthService::AuthService() : AuthService(DatabaseService::instance()) {}

AuthService::~AuthService() = default;

// Replaces the whole session in one step, so a reader sees the old user or the new one, not a mix.
// It emits nothing: callers emit changed() afterwards.
void AuthService::appliquer(const SessionAuth& session)
{
    QWriteLocker garde(&verrou_);
    session_ = session;
}

// Runs the change on the session while the write lock is held. The function passed in must stay
// short and must not call the accessors of this class: they wait for the same lock, and the thread
// would block on itself.
template <class Modification>
void AuthService::modifier(Modification&& modification)
{
    QWriteLocker garde(&verrou_);
    std::forward<Modification>(modification)(session_);
}

QString AuthService::fichierReglagesInstallation()
{
    return Installation::dossierConfig() + QStringLiteral("/installation.ini");
}

QString AuthService::motDePasseAdminInitial()
{
    const QSettings reglages(fichierReglagesInstallation(), QSettings::IniFormat);
    const QString valeur = reglages.value(cleMotDePasseInitial).toString();
    return valeur.isEmpty() ? motDePasseInitialLivre : valeur;
}

// The marker is not a hash, so it cannot go through MotDePasse::verifier. Login and
// changerMotDePasse both come here and so accept the same password for an account.
bool AuthService::_verifierMdp(const QString& motDePasse, const QString& stocke) const
{
    if (stocke == sentinelle()) {
        qInfo().noquote() << "[AUTH] Le mot de passe enregistré est le marqueur initial : "
                             "définissez un vrai mot de passe administrateur.";
        return motDePasse == motDePasseAdminInitial();
    }
    return MotDePasse::verifier(motDePasse, stocke);
}

// Answers {true, {}} or false with the text to show. The running lock is looked at before the
// password, a right password clears the count and opens the session, and a wrong one is counted in
// a transaction. Exceptions raised on the way are logged and answered as a failure.
ResultatAuth AuthService::connecter(const QString& login, const QString& motDePasse)
{
    try {
        const ResultatSql compte =
            db_.query(selectionCompte(QStringLiteral("u.login = :login")), {{QStringLiteral("login"), login}});
        if (compte.rows.isEmpty()) return {false, identifiantsIncorrects()};
        const LigneSql& ligne = compte.rows.first();
        const LectureLigne lecture(ligne);
        const int id = lecture.entier(QStringLiteral("id"));

        // A running lock refuses every attempt, right or wrong, without counting it.
        if (const auto reste = verrouRestant(ligne)) return {false, messageVerrou(*reste)};

        if (_verifierMdp(motDePasse, lecture.texte(QStringLiteral("mot_de_passe")))) {
            // The count is written back only when there is something to clear, which spares a
            // write at an ordinary login.
            if (lecture.entier(QStringLiteral("tentatives_echouees")) > 0)
                db_.query(QStringLiteral("UPDATE utilisateurs SET tentatives_echouees = 0, verrouille_jusqu_a = NULL "
                                         "WHERE id = :id"),
                          {{QStringLiteral("id"), id}});
            const SessionAuth s = sessionDepuisLigne(ligne, sentinelle());
            // The file is written before the session in memory changes: if that fails, the
            // previous session stays as it was and changed() is not emitted.
            try {
                ecrirePreferences(s);
            } catch (...) {
                // Nothing of a half-written session may resume at the next start.
                supprimerPreferencesSession();
                throw;
            }
            appliquer(s);
            qInfo().noquote() << "[AUTH] Connexion de l'utilisateur" << id;
            // Emitted once appliquer has released the lock, so slots may call the accessors.
            Q_EMIT changed();
            return {true, {}};
        }

        // Wrong password: one relative update counts it, and the fifth in a row sets the lock
        // (by the server's clock) and starts the count again. Concurrent attempts each count.
        // The statement changes nothing while a lock runs (set meanwhile by another attempt).
        struct Issue {
            bool compte = false;              // this attempt was counted
            std::optional<qint64> resteVerrou; // the lock now running
        };
        const Issue issue = db_.transaction([&](ConnexionSql& c) {
            const ParametresSql params{{QStringLiteral("id"), id}};
            Issue i;
            // The order of the two assignments matters: MySQL evaluates them from left to right,
            // and the lock must be decided on the old count. With a limit of 5 and a count of 4, 4
            // + 1 >= 5 sets the lock, then the count goes to 0. The other way round, the lock
            // would be tested on 0 + 1 and not be set.
            i.compte = c.execute(QStringLiteral(
                                     "UPDATE utilisateurs SET "
                                     "verrouille_jusqu_a = IF(tentatives_echouees + 1 >= %1, "
                                     "DATE_ADD(NOW(), INTERVAL %2 SECOND), verrouille_jusqu_a), "
                                     "tentatives_echouees = IF(tentatives_echouees + 1 >= %1, 0, tentatives_echouees + 1) "
                                     "WHERE id = :id AND (verrouille_jusqu_a IS NULL OR verrouille_jusqu_a <= NOW(6))")
                                     .arg(tentativesAvantVerrou)
                                     .arg(dureeVerrouSecondes),
                                 params)
                           .affectedRows
                       > 0;
            // Read in the same transaction, so it sees the lock this attempt may just have set, or
            // the one that kept the update from matching.
            const ResultatSql etat = c.execute(
                QStringLiteral("SELECT IF(verrouille_jusqu_a > NOW(6), "
                               "TIMESTAMPDIFF(MICROSECOND, NOW(6), verrouille_jusqu_a), NULL) AS verrou_restant_us "
                               "FROM utilisateurs WHERE id = :id"),
                params);
            if (!etat.rows.isEmpty()) i.resteVerrou = verrouRestant(etat.rows.first());
            return i;
        });
        if (!issue.resteVerrou) return {false, identifiantsIncorrects()};
        // The update matches only when no lock is running. An attempt that was counted and now
        // finds a lock therefore set it itself; one that was not counted met the lock of another
        // attempt.
        if (issue.compte) {
            qInfo().noquote() << "[AUTH] Compte" << id << "verrouillé après" << tentativesAvantVerrou << "échecs";
            return {false, QStringLiteral("Trop de tentatives échouées — compte verrouillé 15 min.")};
        }
        return {false, messageVerrou(*issue.resteVerrou)};
    } catch (const std::exception& e) {
        qWarning().noquote() << "[AUTH] Erreur connexion :" << messageErreur(e);
    } catch (...) {
        qWarning().noquote() << "[AUTH] Erreur connexion : erreur inattendue";
    }
    return {false, messageBaseInaccessible()};
}

// Has three outcomes when a user is stored: the account is found and the session resumes, it is
// missing or switched off and the stored keys are removed, or the read fails and the keys stay for
// a later start. With no stored user the session is left as it is. changed() is emitted in each of
// these cases.
void AuthService::chargerSession()
{
    if (Preferences::contient(cleUserId)) {
        // An id that cannot be read as a number skips the query and ends like a missing account.
        const std::optional<int> id = LectureLigne::lireEntier(Preferences::texte(cleUserId));
        try {
            std::optional<LigneSql> ligne;
            if (id) {
                const ResultatSql compte =
                    db_.query(selectionCompte(QStringLiteral("u.id = :id")), {{QStringLiteral("id"), *id}});
                if (!compte.rows.isEmpty()) ligne = compte.rows.first();
            }
            if (ligne) {
                const SessionAuth s = sessionDepuisLigne(*ligne, sentinelle());
                // The stored copy is refreshed; when the file is read-only it keeps the
                // same user, so the session resumes all the same.
                try {
                    ecrirePreferences(s);
                } catch (const Erreur& e) {
                    qWarning().noquote() << "[AUTH] Session reprise mais non mise à jour :" << e.message();
                }
                appliquer(s);
                qInfo().noquote() << "[AUTH] Session reprise pour l'utilisateur" << *s.userId;
            } else {
                qInfo().noquote() << "[AUTH] Session enregistrée refusée : compte absent ou désactivé";
                const SessionAuth s = sessionDeconnecteeDepuisPreferences();
                supprimerPreferencesSession();
                appliquer(s);
            }
        } catch (const std::exception& e) {
            // The session stays saved and may resume at the next start; nobody is logged in now.
            qWarning().noquote() << "[AUTH] Session non reprise, base inaccessible :" << messageErreur(e);
            appliquer(sessionDeconnecteeDepuisPreferences());
        }
    }
    Q_EMIT changed();
}

// The session in memory is closed even if the file cannot be changed; the result tells the caller
// whether the stored copy is gone too. The shop's name and the user's names stay, as they do in
// the preferences.
bool AuthService::deconnecter()
{
    const bool enregistre = supprimerPreferencesSession();
    if (!enregistre) qWarning().noquote() << "[AUTH] Déconnexion non enregistrée dans les préférences";
    modifier([](SessionAuth& s) {
        s.userId.reset();
        s.role.reset();
        s.caisseId.reset();
        s.caisseNom.reset();
        s.permissions.clear();
        s.doitChangerMdp = false;
    });
    Q_EMIT changed();
    return enregistre;
}

void AuthService::majBoutiqueNom(const QString& nom)
{
    // An empty name falls back to the default one, so the session does not hold an empty shop name
    // after this call.
    const QString texte = nom.isEmpty() ? boutiqueParDefaut : nom;
    bool change = false;
    modifier([&](SessionAuth& s) {
        // Compared and replaced under the same lock, so no other writer can come between. An
        // unchanged name then causes neither a file write nor a signal; a failed file write is
        // only logged, and the new name still holds in memory.
        change = s.boutiqueNom != texte;
        s.boutiqueNom = texte;
    });
    if (!change) return;
    if (!Preferences::ecrire(cleBoutiqueNom, texte))
        qWarning().noquote() << "[AUTH] Nom de la boutique non enregistré dans" << Preferences::fichier();
    Q_EMIT changed();
}

ResultatAuth AuthService::changerMotDePasse(const QString& actuel, const QString& nouveau)
{
    const std::optional<int> id = userId();
    if (!id) return {false, QStringLiteral("Non connecté")};
    const QString introuvable = QStringLiteral("Utilisateur introuvable");
    try {
        const ParametresSql params{{QStringLiteral("id"), *id}};
        const ResultatSql compte =
            db_.query(QStringLiteral("SELECT mot_de_passe FROM utilisateurs WHERE id = :id"), params);
        if (compte.rows.isEmpty()) return {false, introuvable};
        if (!_verifierMdp(actuel, compte.rows.first().texte(QStringLiteral("mot_de_passe"))))
            return {false, QStringLiteral("Mot de passe actuel incorrect")};
        ParametresSql maj = params;
        // hacher throws on a password it cannot hash, before the update is sent, so the stored one
        // stays; the handler below turns its message into the answer.
        maj.insert(QStringLiteral("hash"), hacher(nouveau));
        // No affected row means the account vanished after the read above.
        if (db_.query(QStringLiteral("UPDATE utilisateurs SET mot_de_passe = :hash WHERE id = :id"), maj).affectedRows
            == 0)
            return {false, introuvable};
        qInfo().noquote() << "[AUTH] Mot de passe modifié pour l'utilisateur" << *id;
        return {true, QStringLiteral("Mot de passe modifié")};
    } catch (const std::exception& e) {
        return {false, QStringLiteral("Erreur : ") + messageErreur(e)};
    }
}

// Stores the new password for the logged-in user and lifts the obligation to change it. The flag
// in memory falls only after the database has taken the hash, so a failure leaves the obligation
// in place.
ResultatAuth AuthService::forcerChangementMdp(const QString& nouveau)
{
    const std::optional<int> id = userId();
    if (!id) return {false, QStringLiteral("Non connecté")};
    try {
        const ParametresSql maj{{QStringLiteral("id"), *id}, {QStringLiteral("hash"), hacher(nouveau)}};
        if (db_.query(QStringLiteral("UPDATE utilisateurs SET mot_de_passe = :hash WHERE id = :id"), maj).affectedRows
            == 0)
            return {false, QStringLiteral("Utilisateur introuvable")};
    } catch (const std::exception& e) {
        return {false, QStringLiteral("Erreur : ") + messageErreur(e)};
    }
    modifier([id](SessionAuth& s) {
        // The session may have passed to another user while the database was working; that user's
        // flag must not be cleared.
        if (s.userId == id) s.doitChangerMdp = false;
    });
    qInfo().noquote() << "[AUTH] Mot de passe initial remplacé pour l'utilisateur" << *id;
    Q_EMIT changed();
    return {true, {}};
}

// ---------------------------------------------------------------------------------------
// State

SessionAuth AuthService::session() const
{
    // The copy is made under the lock and belongs to the caller. Code that needs several fields of
    // the same user should take it once: separate accessors lock separately, and a login may fall
    // between two calls.
    QReadLocker garde(&verrou_);
    return session_;
}

std::optional<int> AuthService::userId() const
{
    QReadLocker garde(&verrou_);
    return session_.userId;
}

std::optional<QString> AuthService::boutiqueNom() const
{
    QReadLocker garde(&verrou_);
    return session_.boutiqueNom;
}

std::optional<QString> AuthService::role() const
{
    QReadLocker garde(&verrou_);
    return session_.role;
}

QString AuthService::nom() const
{
    QReadLocker garde(&verrou_);
    return session_.nom;
}

QString AuthService::prenom() const
{
    QReadLocker garde(&verrou_);
    return session_.prenom;
}

std::optional<int> AuthService::caisseId() const
{
    QReadLocker garde(&verrou_);
    return session_.caisseId;
}

std::optional<QString> AuthService::caisseNom() const
{
    QReadLocker garde(&verrou_);
    return session_.caisseNom;
}

// Returns a copy, so a caller can go through the list while a logout clears the session's own.
QList<int> AuthService::permissions() const
{
    QReadLocker garde(&verrou_);
    return session_.permissions;
}

bool AuthService::doitChangerMdp() const
{
    QReadLocker garde(&verrou_);
    return session_.doitChangerMdp;
}

QString AuthService::userNomComplet() const
{
    QReadLocker garde(&verrou_);
    return session_.userNomComplet();
}

// The decision is made while the lock is held, so the role and the permissions it weighs belong to
// the same user. hasSousAccess and profilNavigation work the same way.
bool AuthService::hasAccess(int groupe) const
{
    QReadLocker garde(&verrou_);
    return session_.hasAccess(groupe);
}

bool AuthService::hasSousAccess(int code) const
{
    QReadLocker garde(&verrou_);
    return session_.hasSousAccess(code);
}

QString AuthService::roleLabel() const
{
    QReadLocker garde(&verrou_);
    return session_.roleLabel();
}

ProfilNavigation AuthService::profilNavigation(bool modeVenteCaisse) const
{
    QReadLocker garde(&verrou_);
    return session_.profilNavigation(modeVenteCaisse);
}
