/*
 * Drives AuthService against a real test database and checks login, lockout, password changes,
 * session resume and logout. A test typically writes an account row with `creer`, calls the
 * service, then compares the returned message, the session in memory, the database row and the
 * saved preferences, because these have to agree. The preferences link one start to the next: a
 * login writes them, and `chargerSession` starts from the saved user id but takes role and rights
 * from the database. Tests of a resumed session must therefore fill the preferences before calling
 * `chargerSession`. The failure cases cover an unreachable database, an unwritable preferences
 * file, two simultaneous logins and a reader on another thread.
 */
#include "services/base/auth_service.h"

#include "core/utils/mot_de_passe.h"
#include "core/utils/preferences.h"
#include "support/base_test.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Unknown login, disabled account and wrong password must all give this one text, so the reply
// does not tell which of them it was.
const QString motIncorrect = QStringLiteral("Identifiants incorrects");
const QString motTropDeTentatives = QStringLiteral("Trop de tentatives échouées — compte verrouillé 15 min.");

// Takes the minutes already rounded; the rounding itself is what the lock test checks through this
// text.
QString messageVerrou(int minutes)
{
    return QStringLiteral("Compte temporairement verrouillé après plusieurs échecs — réessayez dans %1 min.")
        .arg(minutes);
}

const QString& motDePasse()
{
    // The accents and the space make each login with this password go through text encoding as
    // well, which a plain ASCII word would not show.
    static const QString mdp = QStringLiteral("Bière-Fraîche 42");
    return mdp;
}

// Hashed on the first call and then kept: bcrypt is slow by design, and most accounts created here
// share this hash.
const QString& empreinte()
{
    static const QString hash = MotDePasse::hacher(motDePasse());
    return hash;
}

// Each test has its own installation root (empty preferences), its own connection to the
// test server, and the accounts it creates (logins "essai_auth_…", removed before and after).
class AuthServiceBd : public ::testing::Test {
protected:
    // Cleaning here as well as in TearDown removes rows left by a run that was interrupted. If the
    // connection assertion fails, GoogleTest skips the test body but still calls TearDown.
    void SetUp() override
    {
        db.init(ServeurTest::actuel().motDePasseUtilisateur);
        ASSERT_TRUE(db.connecte());
        nettoyer();
    }

    void TearDown() override { nettoyer(); }

    void nettoyer()
    {
        // The escaped underscores match only a literal "_"; a bare one in LIKE matches any
        // character and could delete other accounts.
        db.query(QStringLiteral("DELETE FROM utilisateurs WHERE login LIKE 'essai\\_auth\\_%'"));
        db.query(QStringLiteral("DELETE FROM caisses WHERE nom LIKE 'Caisse essai auth%'"));
    }

    // The defaults describe an active cashier with a known password, so a test names only what
    // differs. Designated initialisers must follow the order of these fields. The columns typed
    // QVariant can be given an empty QVariant() to store NULL.
    struct Compte {
        QString login;
        QVariant motDePasse = empreinte(); // stored text (a hash, the marker, NULL…)
        QVariant role = QStringLiteral("caissier");
        QVariant permissions = QStringLiteral("[]");
        QVariant caisse = QVariant();
        int actif = 1;
        QVariant nom = QStringLiteral("Diallo");
        QVariant prenom = QStringLiteral("Awa");
    };

    // Adds the login prefix itself, so callers pass only the suffix; returns the id the database
    // gave the new row.
    int creer(const Compte& c)
    {
        return int(db.query(QStringLiteral("INSERT INTO utilisateurs (nom, prenom, login, mot_de_passe, role, caisse_id, "
                                           "permissions, actif) VALUES (:nom, :prenom, :login, :mdp, :role, :caisse, "
                                           ":perms, :actif)"),
                            {{"nom", c.nom},
                             {"prenom", c.prenom},
                             {"login", QStringLiteral("essai_auth_") + c.login},
                             {"mdp", c.motDePasse},
                             {"role", c.role},
                             {"caisse", c.caisse},
                             {"perms", c.permissions},
                             {"actif", c.actif}})
                       .lastInsertID);
    }

    int creerCaisse(const QString& nom)
    {
        return int(db.query(QStringLiteral("INSERT INTO caisses (nom) VALUES (:nom)"), {{"nom", nom}}).lastInsertID);
    }

    // Reads the row afresh at each call, so a check sees what the service has just written. With
    // no matching row, value(0) gives a default-constructed row where rows[0] would be out of
    // range.
    LigneSql compte(int id)
    {
        return db
            .query(QStringLiteral("SELECT tentatives_echouees, verrouille_jusqu_a, mot_de_passe FROM utilisateurs WHERE id = :id"),
                   {{"id", id}})
            .rows.value(0);
    }

    int tentatives(int id) { return compte(id).texte("tentatives_echouees").toInt(); }

    // Counts from the server's NOW(), so the clock of the machine running the tests plays no part
    // in the stored value. A negative number of seconds gives a lock that has already expired. The
    // counter goes to 0, the state a real lock leaves behind.
    void verrouillerPour(int id, int secondes)
    {
        db.query(QStringLiteral("UPDATE utilisateurs SET tentatives_echouees = 0, "
                                "verrouille_jusqu_a = DATE_ADD(NOW(), INTERVAL :s SECOND) WHERE id = :id"),
                 {{"s", secondes}, {"id", id}});
    }

    // The expected shop name is read from the database rather than written in the tests: the first
    // shop by id, with a fallback when its name is NULL.
    QString boutique()
    {
        return db.query(QStringLiteral("SELECT COALESCE(nom, 'TARMELON') AS nom FROM boutiques ORDER BY id LIMIT 1"))
            .rows.value(0)
            .texte("nom");
    }

    // Must keep the same prefix as `creer` and the pattern in `nettoyer`; otherwise logins would
    // not find their account or rows would survive the cleaning.
    static QString login(const QString& suffixe) { return QStringLiteral("essai_auth_") + suffixe; }

    // Declared before `db` on purpose of order: members are built in this order and destroyed in
    // reverse, so the installation root exists for the whole life of the connection.
    RacineTest racine;
    DatabaseServiceTest db;
};

TEST_F(AuthServiceBd, ConnexionRemplitLaSessionEtLesPreferences)
{
    const int caisse = creerCaisse(QStringLiteral("Caisse essai auth 1"));
    // The permissions mix good and bad entries: 1 is kept, the text "101" is read as a number,
    // while -3, "x" and true are dropped. The session must end up with {1, 101}.
    const int id = creer({.login = "gerant", .role = "gerant", .permissions = R"([1, "101", -3, "x", true])",
                          .caisse = caisse});
    AuthService auth(db);
    QSignalSpy signal(&auth, &AuthService::changed);

    const ResultatAuth r = auth.connecter(login("gerant"), motDePasse());
    ASSERT_TRUE(r.success) << r.message.toStdString();
    EXPECT_TRUE(r.message.isEmpty());
    // One login gives one signal, however many fields of the session it fills.
    EXPECT_EQ(signal.count(), 1);

    const SessionAuth s = auth.session();
    EXPECT_EQ(s.userId, id);
    EXPECT_EQ(s.boutiqueNom, boutique());
    EXPECT_EQ(s.role, QStringLiteral("gerant"));
    EXPECT_EQ(s.nom, QStringLiteral("Diallo"));
    EXPECT_EQ(s.prenom, QStringLiteral("Awa"));
    EXPECT_EQ(s.caisseId, caisse);
    EXPECT_EQ(s.caisseNom, QStringLiteral("Caisse essai auth 1"));
    EXPECT_EQ(s.permissions, (QList<int>{1, 101}));
    EXPECT_FALSE(s.doitChangerMdp);
    EXPECT_EQ(auth.userNomComplet(), QStringLiteral("Awa Diallo"));
    EXPECT_EQ(auth.roleLabel(), QStringLiteral("Gérant"));
    // The own list decides: group 1 and code 101 only.
    EXPECT_TRUE(auth.hasAccess(1));
    EXPECT_FALSE(auth.hasAccess(2));
    EXPECT_TRUE(auth.hasSousAccess(101));
    EXPECT_FALSE(auth.hasSousAccess(102));

    // The same values must reach the preferences, since the next start finds the user through
    // them.
    EXPECT_EQ(Preferences::valeur("user_id").toInt(), id);
    EXPECT_EQ(Preferences::texte("boutique_nom"), boutique());
    EXPECT_EQ(Preferences::texte("user_role"), QStringLiteral("gerant"));
    EXPECT_EQ(Preferences::texte("user_nom"), QStringLiteral("Diallo"));
    EXPECT_EQ(Preferences::texte("user_prenom"), QStringLiteral("Awa"));
    EXPECT_EQ(Preferences::valeur("caisse_id").toInt(), caisse);
    EXPECT_EQ(Preferences::texte("caisse_nom"), QStringLiteral("Caisse essai auth 1"));
    // What is saved is the filtered list, not the raw text of the column.
    EXPECT_EQ(Preferences::texte("permissions"), QStringLiteral("[1,101]"));

    // Logout: the session ends, the shop's and the user's names stay.
    auth.deconnecter();
    EXPECT_EQ(signal.count(), 2);
    const SessionAuth apres = auth.session();
    // userId and role are optionals, so this checks that no value is present; an id of 0 would
    // fail here.
    EXPECT_FALSE(apres.userId);
    EXPECT_FALSE(apres.role);
    EXPECT_FALSE(apres.caisseId);
    EXPECT_FALSE(apres.caisseNom);
    EXPECT_TRUE(apres.permissions.isEmpty());
    EXPECT_EQ(apres.boutiqueNom, boutique());
    EXPECT_EQ(apres.nom, QStringLiteral("Diallo"));
    // The keys have to be removed, not emptied: `chargerSession` on a later start must find no
    // user at all.
    for (const char* cle : {"user_id", "user_role", "permissions", "caisse_id", "caisse_nom"})
        EXPECT_FALSE(Preferences::contient(cle)) << cle;
    for (const char* cle : {"boutique_nom", "user_nom", "user_prenom"}) EXPECT_TRUE(Preferences::contient(cle)) << cle;
}

TEST_F(AuthServiceBd, ConnexionSansCaisseNiRoleNiPermissionsLisibles)
{
    // Three unusable columns at once: a NULL role falls back to "caissier", permissions that are
    // not JSON become an empty list, and a NULL first name leaves the surname alone without a
    // stray space.
    creer({.login = "sans_role", .role = QVariant(), .permissions = "pas du json", .caisse = 999999,
           .nom = "Koné", .prenom = QVariant()});
    // Leftovers of an earlier session. The login must overwrite the id and remove the old name, or
    // the new user would appear at someone else's cash desk.
    Preferences::ecrire("caisse_id", 12);
    Preferences::ecrire("caisse_nom", "ancienne");
    AuthService auth(db);

    ASSERT_TRUE(auth.connecter(login("sans_role"), motDePasse()).success);
    const SessionAuth s = auth.session();
    EXPECT_EQ(s.role, QStringLiteral("caissier"));
    EXPECT_TRUE(s.permissions.isEmpty());
    EXPECT_TRUE(auth.hasSousAccess(1102)); // the cashier's defaults
    EXPECT_EQ(s.caisseId, 999999);         // a cash desk that does not exist: no name
    EXPECT_FALSE(s.caisseNom);
    EXPECT_FALSE(Preferences::contient("caisse_nom"));
    EXPECT_EQ(auth.userNomComplet(), QStringLiteral("Koné"));
    EXPECT_EQ(Preferences::texte("permissions"), QStringLiteral("[]"));

    // Without any cash desk both keys go.
    db.query(QStringLiteral("UPDATE utilisateurs SET caisse_id = NULL WHERE login = :l"), {{"l", login("sans_role")}});
    ASSERT_TRUE(auth.connecter(login("sans_role"), motDePasse()).success);
    EXPECT_FALSE(auth.caisseId());
    EXPECT_FALSE(Preferences::contient("caisse_id"));
    EXPECT_FALSE(Preferences::contient("caisse_nom"));
}

TEST_F(AuthServiceBd, RefusSansCompterNiToucherLaSession)
{
    const int inactif = creer({.login = "inactif", .actif = 0});
    creer({.login = "sans_mdp", .motDePasse = QVariant()});
    creer({.login = "pas_bcrypt", .motDePasse = "texte en clair"});
    AuthService auth(db);
    QSignalSpy signal(&auth, &AuthService::changed);

    EXPECT_EQ(auth.connecter(login("inconnu"), motDePasse()).message, motIncorrect);
    EXPECT_EQ(auth.connecter(login("inactif"), motDePasse()).message, motIncorrect);
    // A disabled account is refused before any counting, although its password was right.
    EXPECT_EQ(tentatives(inactif), 0);
    // A NULL or non-bcrypt stored password is a wrong password, and counted.
    EXPECT_EQ(auth.connecter(login("sans_mdp"), QString()).message, motIncorrect);
    EXPECT_EQ(auth.connecter(login("pas_bcrypt"), "texte en clair").message, motIncorrect);
    // One attempt was made on each of the two accounts, so the counters add up to 2.
    EXPECT_EQ(db.query("SELECT SUM(tentatives_echouees) AS n FROM utilisateurs WHERE login IN (:a, :b)",
                       {{"a", login("sans_mdp")}, {"b", login("pas_bcrypt")}})
                  .rows[0]
                  .texte("n"),
              "2");
    EXPECT_EQ(signal.count(), 0);
    EXPECT_FALSE(auth.userId());
    EXPECT_FALSE(Preferences::contient("user_id"));
}

TEST_F(AuthServiceBd, CinquiemeEchecVerrouilleQuinzeMinutes)
{
    const int id = creer({.login = "verrou"});
    AuthService auth(db);

    // Four wrong passwords, then the right one: the counter is back to 0.
    for (int i = 1; i <= 4; ++i) {
        // After attempt i the stored counter is i, and the text stays the ordinary one: nothing
        // announces the coming lock.
        EXPECT_EQ(auth.connecter(login("verrou"), "faux").message, motIncorrect);
        EXPECT_EQ(tentatives(id), i);
    }
    ASSERT_TRUE(auth.connecter(login("verrou"), motDePasse()).success);
    EXPECT_EQ(tentatives(id), 0);
    // A successful login leaves no lock either, not just a counter at 0.
    EXPECT_TRUE(compte(id).estNul("verrouille_jusqu_a"));
    auth.deconnecter();

    // Five in a row lock the account for 900 s of the server's clock, and restart the count:
    // 900 s after a moment between the server's time read before and after the fifth.
    for (int i = 1; i <= 4; ++i) auth.connecter(login("verrou"), "faux");
    const QString avant = db.query(QStringLiteral("SELECT NOW() AS t")).rows[0].texte("t");
    EXPECT_EQ(auth.connecter(login("verrou"), "faux").message, motTropDeTentatives);
    const QString apres = db.query(QStringLiteral("SELECT NOW() AS t")).rows[0].texte("t");
    // The fifth failure sets the counter to 0 rather than 5, so that once the lock has run out the
    // user has five tries again.
    EXPECT_EQ(tentatives(id), 0);
    // Brackets the lock without knowing its exact second. If the time before is 10:00:00 and the
    // lock is set at 10:00:01, it ends at 10:15:01: 901 s after the first reading, and 900 s after
    // a second reading at 10:00:01. Hence at least 900 for the first and at most 900 for the
    // second.
    const LigneSql verrou = db.query(QStringLiteral("SELECT TIMESTAMPDIFF(SECOND, :avant, verrouille_jusqu_a) AS depuisAvant, "
                                                    "TIMESTAMPDIFF(SECOND, :apres, verrouille_jusqu_a) AS depuisApres "
                                                    "FROM utilisateurs WHERE id = :id"),
                                     {{"avant", avant}, {"apres", apres}, {"id", id}})
                                .rows.value(0);
    EXPECT_GE(verrou.texte("depuisAvant").toInt(), 900);
    EXPECT_LE(verrou.texte("depuisApres").toInt(), 900);

    // While locked, even the right password is refused and nothing is counted.
    QSignalSpy signal(&auth, &AuthService::changed);
    EXPECT_EQ(auth.connecter(login("verrou"), motDePasse()).message, messageVerrou(15));
    EXPECT_EQ(auth.connecter(login("verrou"), "faux").message, messageVerrou(15));
    EXPECT_EQ(tentatives(id), 0);
    EXPECT_EQ(signal.count(), 0);
    EXPECT_FALSE(auth.userId());

    // Remaining minutes: whole minutes left, plus one.
    const QList<QPair<int, int>> cas{{870, 15}, {600, 10}, {59, 1}, {20, 1}};
    for (const auto& [secondes, minutes] : cas) {
        // The lock is written again for each case, and attempts on a locked account change
        // nothing, so the cases do not affect one another.
        verrouillerPour(id, secondes);
        EXPECT_EQ(auth.connecter(login("verrou"), motDePasse()).message, messageVerrou(minutes)) << secondes << " s";
    }

    // A lock in the past is ignored: the next wrong password is the first of five.
    verrouillerPour(id, -1);
    EXPECT_EQ(auth.connecter(login("verrou"), "faux").message, motIncorrect);
    EXPECT_EQ(tentatives(id), 1);
    ASSERT_TRUE(auth.connecter(login("verrou"), motDePasse()).success);
    EXPECT_EQ(tentatives(id), 0);
}

// A connection whose statements may wait a minute on a lock (58 s on the server's side),
// so that a busy machine has all the time it needs to bring two of them to the lock.
class BasePatiente : public DatabaseServiceTest {
protected:
    ParametresConnexion parametresConnexion() const override
    {
        // Starts from the usual parameters and changes only the delay, so the connection still
        // goes to the same test server.
        ParametresConnexion p = DatabaseServiceTest::parametresConnexion();
        // Must stay longer than the 30 s the test may spend holding the row; with less, the
        // waiting updates could give up before the row is released.
        p.delaiRequeteSecondes = 60;
        return p;
    }
};

// Wrong passwords sent at the same moment from two PCs. A third connection holds the
// account's row, so both attempts wait at their update and run it one after the other.
TEST_F(AuthServiceBd, EchecsSimultanesComptentChacun)
{
    // One starting counter and the outcome after two simultaneous failures: final counter, both
    // messages and whether the account ends up locked.
    struct Cas {
        int depart;
        int attendu;
        QStringList messages; // sorted
        bool verrouille;
    };
    const QList<Cas> cas{
        {0, 2, {motIncorrect, motIncorrect}, false},
        {3, 0, {motIncorrect, motTropDeTentatives}, true},
        {4, 0, {messageVerrou(15), motTropDeTentatives}, true},
    };
    const ServeurTest& serveur = ServeurTest::actuel();
    // Each station needs its own connection: two separate sessions on the server are what makes
    // the updates compete for the row.
    BasePatiente dbA, dbB;
    dbA.init(serveur.motDePasseUtilisateur);
    dbB.init(serveur.motDePasseUtilisateur);
    AuthService posteA(dbA), posteB(dbB);

    for (const Cas& c : cas) {
        SCOPED_TRACE(c.depart);
        // Deletes the account of the previous case, so the same login can be created again with no
        // lock on it.
        nettoyer();
        const int id = creer({.login = "simultane"});
        db.query("UPDATE utilisateurs SET tentatives_echouees = :n WHERE id = :id", {{"n", c.depart}, {"id", id}});

        auto root = serveur.connexionRoot();
        // While this transaction holds the row, both attempts come to their update with the stored
        // counter still at its start value. A counter worked out from an earlier read would then
        // be written twice as the same number: from 0, the result would be 1 instead of 2.
        root->execute("START TRANSACTION");
        root->execute("SELECT id FROM utilisateurs WHERE id = :id FOR UPDATE", {{"id", id}});

        ResultatAuth ra, rb;
        // The threads write ra and rb by reference, so these may be read only after both joins.
        std::thread a([&] { ra = posteA.connecter(login("simultane"), "faux A"); });
        std::thread b([&] { rb = posteB.connecter(login("simultane"), "faux B"); });
        QElapsedTimer attente;
        attente.start();
        qint64 enAttente = 0;
        while (attente.elapsed() < 30'000) {
            // Counts the connections now running the failure update. The pattern must match the
            // beginning of the statement AuthService sends; if that text changes, the count stays
            // at 0 and the loop runs its full 30 s. Statements still being prepared are left out,
            // and this query does not count itself since it starts with SELECT.
            enAttente = root->execute("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                      "WHERE COMMAND <> 'Prepare' AND INFO LIKE 'UPDATE utilisateurs SET verrouille_jusqu_a%'")
                            .rows[0]
                            .valeur(0)
                            ->toLongLong();
            if (enAttente >= 2) break;
            QThread::msleep(20);
        }
        // EXPECT and not ASSERT: an early return here would skip the joins, and destroying a
        // thread that is still joinable ends the program.
        EXPECT_EQ(enAttente, 2);
        // Releases the row; this transaction changed nothing, so only the two attempts affect the
        // counter. It has to come before the joins, as the threads are waiting for this row.
        root->execute("ROLLBACK");
        a.join();
        b.join();

        QStringList messages{ra.message, rb.message};
        // Which thread gets the row first is not fixed, so the pair is compared in sorted order.
        messages.sort();
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(tentatives(id), c.attendu);
        EXPECT_EQ(!compte(id).estNul("verrouille_jusqu_a"), c.verrouille);
    }
}

TEST_F(AuthServiceBd, MarqueurInitialNAccepteQueLeMotDePasseInitial)
{
    const int id = creer({.login = "premier", .motDePasse = AuthService::sentinelle(), .role = "super_admin"});
    AuthService auth(db);

    // Wrong case, a trailing space, nothing, and the stored marker itself: knowing the content of
    // the column must not open the account. These are four attempts; a fifth would lock the
    // account and make the correct login below fail.
    for (const QString& faux : QStringList{"VWQTZ", "vwqtz ", "", AuthService::sentinelle()})
        EXPECT_EQ(auth.connecter(login("premier"), faux).message, motIncorrect) << faux.toStdString();
    EXPECT_EQ(tentatives(id), 4);

    // The super-administrator logs in with the installation's initial password, and must
    // choose a password before going on.
    QSignalSpy signal(&auth, &AuthService::changed);
    ASSERT_TRUE(auth.connecter(login("premier"), "vwqtz").success);
    EXPECT_TRUE(auth.doitChangerMdp());
    EXPECT_EQ(auth.role(), QStringLiteral("super_admin"));
    EXPECT_EQ(auth.roleLabel(), QStringLiteral("Administrateur"));
    EXPECT_TRUE(auth.hasSousAccess(1204));
    EXPECT_EQ(tentatives(id), 0);
    EXPECT_EQ(signal.count(), 1);

    // The forced change stores a hash, lifts the flag and tells the listeners.
    const ResultatAuth r = auth.forcerChangementMdp("Mon-Vrai-Secret");
    ASSERT_TRUE(r.success) << r.message.toStdString();
    EXPECT_FALSE(auth.doitChangerMdp());
    EXPECT_EQ(signal.count(), 2);
    const QString stocke = compte(id).texte("mot_de_passe");
    // The bcrypt prefix: format 2a, cost 10, that is 2^10 rounds.
    EXPECT_TRUE(stocke.startsWith("$2a$10$"));
    EXPECT_TRUE(MotDePasse::verifier("Mon-Vrai-Secret", stocke));

    auth.deconnecter();
    // The hash has replaced the marker, so the initial password must stop working for this
    // account.
    EXPECT_EQ(auth.connecter(login("premier"), "vwqtz").message, motIncorrect);
    ASSERT_TRUE(auth.connecter(login("premier"), "Mon-Vrai-Secret").success);
    EXPECT_FALSE(auth.doitChangerMdp());
}

TEST_F(AuthServiceBd, MotDePasseInitialReglableParLInstallation)
{
    EXPECT_EQ(AuthService::motDePasseAdminInitial(), QStringLiteral("vwqtz"));
    {
        // The enclosing block matters: QSettings may delay its writing until it is destroyed, and
        // the value must be in the file before it is read back below.
        QSettings reglages(AuthService::fichierReglagesInstallation(), QSettings::IniFormat);
        reglages.setValue("mot_de_passe_admin_initial", "Départ-2024");
    }
    EXPECT_EQ(AuthService::motDePasseAdminInitial(), QStringLiteral("Départ-2024"));
    creer({.login = "premier", .motDePasse = AuthService::sentinelle(), .role = "super_admin"});
    AuthService auth(db);
    // The installation's setting replaces the built-in initial password; it does not add a second
    // valid one.
    EXPECT_EQ(auth.connecter(login("premier"), "vwqtz").message, motIncorrect);
    ASSERT_TRUE(auth.connecter(login("premier"), "Départ-2024").success);
    EXPECT_TRUE(auth.doitChangerMdp());

    // The ordinary change accepts the initial password as the current one, and leaves the
    // forced-change flag to the forced change.
    const ResultatAuth r = auth.changerMotDePasse("Départ-2024", "Nouveau-123");
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.message, QStringLiteral("Mot de passe modifié"));
    EXPECT_TRUE(auth.doitChangerMdp());
}

TEST_F(AuthServiceBd, ChangementDeMotDePasse)
{
    const int id = creer({.login = "change"});
    AuthService auth(db);
    // Without a session both changes are refused, even when the current password given is a real
    // one.
    EXPECT_EQ(auth.changerMotDePasse(motDePasse(), "x").message, QStringLiteral("Non connecté"));
    EXPECT_EQ(auth.forcerChangementMdp("x").message, QStringLiteral("Non connecté"));

    ASSERT_TRUE(auth.connecter(login("change"), motDePasse()).success);
    QSignalSpy signal(&auth, &AuthService::changed);
    // Wrong current passwords are neither counted nor locking.
    for (int i = 0; i < 6; ++i) {
        const ResultatAuth r = auth.changerMotDePasse("faux", "Nouveau-123");
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.message, QStringLiteral("Mot de passe actuel incorrect"));
    }
    EXPECT_EQ(tentatives(id), 0);
    EXPECT_TRUE(compte(id).estNul("verrouille_jusqu_a"));

    // A password that bcrypt cannot take is refused without being quoted.
    const QString tropLong = QString(70, QLatin1Char('a')) + QStringLiteral("éé");
    const ResultatAuth long_ = auth.changerMotDePasse(motDePasse(), tropLong);
    EXPECT_FALSE(long_.success);
    EXPECT_TRUE(long_.message.startsWith("Erreur : ")) << long_.message.toStdString();
    // Looks for a run of twenty "a", so even a shortened quotation of the password in the message
    // is caught.
    EXPECT_FALSE(long_.message.contains(QString(20, QLatin1Char('a'))));
    // The refused change must leave the old hash in place.
    EXPECT_TRUE(MotDePasse::verifier(motDePasse(), compte(id).texte("mot_de_passe")));

    const ResultatAuth ok = auth.changerMotDePasse(motDePasse(), "Nouveau-123");
    EXPECT_TRUE(ok.success);
    EXPECT_EQ(ok.message, QStringLiteral("Mot de passe modifié"));
    EXPECT_TRUE(MotDePasse::verifier("Nouveau-123", compte(id).texte("mot_de_passe")));
    // Nothing in the session changes with an ordinary password change, so listeners are not told,
    // unlike after the forced one.
    EXPECT_EQ(signal.count(), 0);

    // The account deleted meanwhile: a failure, never a success.
    db.query("DELETE FROM utilisateurs WHERE id = :id", {{"id", id}});
    EXPECT_EQ(auth.changerMotDePasse("Nouveau-123", "Autre-456").message, QStringLiteral("Utilisateur introuvable"));
}

TEST_F(AuthServiceBd, ChangementForceEchoueLaisseLeDrapeau)
{
    const int id = creer({.login = "force", .motDePasse = AuthService::sentinelle(), .role = "admin"});
    AuthService auth(db);
    ASSERT_TRUE(auth.connecter(login("force"), "vwqtz").success);
    QSignalSpy signal(&auth, &AuthService::changed);

    // 73 one-byte characters, one more than bcrypt takes.
    const ResultatAuth long_ = auth.forcerChangementMdp(QString(73, QLatin1Char('z')));
    EXPECT_FALSE(long_.success);
    EXPECT_TRUE(long_.message.startsWith("Erreur : "));
    EXPECT_TRUE(auth.doitChangerMdp());

    // The session is still open in memory while its account is gone, so the failure can only come
    // from the database.
    db.query("DELETE FROM utilisateurs WHERE id = :id", {{"id", id}});
    const ResultatAuth r = auth.forcerChangementMdp("Nouveau-123");
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, QStringLiteral("Utilisateur introuvable"));
    // After either failure the user must still choose a password; lifting the flag early would let
    // them go on with the initial one.
    EXPECT_TRUE(auth.doitChangerMdp());
    EXPECT_EQ(signal.count(), 0);
}

// A session saved in the preferences, as a previous login left it.
void sauverSession(int id, const QString& role, const QString& permissions = "[]")
{
    // The names written here differ from those `creer` stores by default, so a test can tell
    // whether a value came from the preferences or from the database.
    Preferences::ecrire("user_id", id);
    Preferences::ecrire("boutique_nom", "Cave du Port");
    Preferences::ecrire("user_role", role);
    Preferences::ecrire("user_nom", "Ancien");
    Preferences::ecrire("user_prenom", "Nom");
    Preferences::ecrire("caisse_id", 77);
    Preferences::ecrire("caisse_nom", "Caisse disparue");
    Preferences::ecrire("permissions", permissions);
}

TEST_F(AuthServiceBd, SessionRepriseDepuisLaBase)
{
    const int caisse = creerCaisse(QStringLiteral("Caisse essai auth 2"));
    const int id = creer({.login = "reprise", .role = "vendeur", .permissions = "[]", .caisse = caisse});
    // The stored role and rights were edited on this PC: the database decides.
    sauverSession(id, "super_admin", "[9, 903, 914]");
    AuthService auth(db);
    QSignalSpy signal(&auth, &AuthService::changed);

    auth.chargerSession();
    EXPECT_EQ(signal.count(), 1);
    const SessionAuth s = auth.session();
    EXPECT_EQ(s.userId, id);
    EXPECT_EQ(s.role, QStringLiteral("vendeur"));
    EXPECT_TRUE(s.permissions.isEmpty());
    EXPECT_FALSE(auth.hasAccess(9));
    EXPECT_FALSE(auth.hasSousAccess(914));
    // An empty list in the database means the defaults of the role apply, not that everything is
    // refused.
    EXPECT_TRUE(auth.hasSousAccess(113));
    EXPECT_EQ(s.caisseId, caisse);
    EXPECT_EQ(s.caisseNom, QStringLiteral("Caisse essai auth 2"));
    EXPECT_EQ(auth.userNomComplet(), QStringLiteral("Awa Diallo"));
    EXPECT_FALSE(s.doitChangerMdp);
    // The preferences follow the database again.
    EXPECT_EQ(Preferences::texte("user_role"), QStringLiteral("vendeur"));
    EXPECT_EQ(Preferences::texte("permissions"), QStringLiteral("[]"));
    // The made-up 77 has been overwritten by the account's real cash desk.
    EXPECT_EQ(Preferences::valeur("caisse_id").toInt(), caisse);

    // An account that still holds the initial marker must still choose its password.
    db.query("UPDATE utilisateurs SET mot_de_passe = :m WHERE id = :id", {{"m", AuthService::sentinelle()}, {"id", id}});
    // A new service has nothing in memory, so the flag it shows can only come from the marker read
    // in the database.
    AuthService autre(db);
    autre.chargerSession();
    EXPECT_EQ(autre.userId(), id);
    EXPECT_TRUE(autre.doitChangerMdp());
}

TEST_F(AuthServiceBd, SessionRepriseRefuseeSansCompteActif)
{
    const int desactive = creer({.login = "desactive", .actif = 0});
    const int supprime = creer({.login = "supprime"});
    db.query("DELETE FROM utilisateurs WHERE id = :id", {{"id", supprime}});

    // A disabled account, an id that did exist and one that cannot: all three must end the same
    // way.
    for (const int id : {desactive, supprime, -5}) {
        SCOPED_TRACE(id);
        // Written again on each turn, because the refusal before it removed the keys.
        sauverSession(id, "admin");
        AuthService auth(db);
        QSignalSpy signal(&auth, &AuthService::changed);
        auth.chargerSession();
        // The signal comes even when the session is refused, so listeners also learn that nobody
        // is logged in.
        EXPECT_EQ(signal.count(), 1);
        EXPECT_FALSE(auth.userId());
        EXPECT_FALSE(auth.role());
        EXPECT_FALSE(auth.hasAccess(1));
        for (const char* cle : {"user_id", "user_role", "permissions", "caisse_id", "caisse_nom"})
            EXPECT_FALSE(Preferences::contient(cle)) << cle;
        EXPECT_EQ(auth.boutiqueNom(), QStringLiteral("Cave du Port"));
        EXPECT_EQ(Preferences::texte("boutique_nom"), QStringLiteral("Cave du Port"));
    }

    // A user id that is not a number ends the session too.
    Preferences::ecrire("user_id", "douze");
    AuthService auth(db);
    auth.chargerSession();
    EXPECT_FALSE(auth.userId());
    EXPECT_FALSE(Preferences::contient("user_id"));
}

TEST_F(AuthServiceBd, SansSessionEnregistreeRienNeChange)
{
    AuthService auth(db);
    QSignalSpy signal(&auth, &AuthService::changed);
    auth.chargerSession();
    // Here too the signal is sent once although there was nothing to resume: a listener can wait
    // for it in every outcome tested.
    EXPECT_EQ(signal.count(), 1);
    EXPECT_EQ(auth.session(), SessionAuth());
}

TEST_F(AuthServiceBd, BaseInjoignableAuDemarrage)
{
    const int id = creer({.login = "hors_ligne"});
    sauverSession(id, "caissier");

    // A loopback port where nothing listens.
    quint16 portFerme = 0;
    {
        // Port 0 lets the system pick a free port. The server closes at the end of this block, so
        // a connection to that number is then refused at once instead of waiting for a timeout.
        QTcpServer serveur;
        ASSERT_TRUE(serveur.listen(QHostAddress::LocalHost, 0));
        portFerme = serveur.serverPort();
    }
    // Has to be set before the connection below is initialised, or that one would reach the real
    // test server.
    qputenv("TARMELON_BD_PORT", QByteArray::number(portFerme));
    DatabaseServiceTest horsLigne;
    horsLigne.init(ServeurTest::actuel().motDePasseUtilisateur);
    ASSERT_FALSE(horsLigne.connecte());

    AuthService auth(horsLigne);
    QSignalSpy signal(&auth, &AuthService::changed);
    auth.chargerSession();
    EXPECT_EQ(signal.count(), 1);
    EXPECT_FALSE(auth.userId());
    EXPECT_FALSE(auth.role());
    EXPECT_EQ(auth.boutiqueNom(), QStringLiteral("Cave du Port"));
    // The saved session stays for the next start; it grants nothing by itself.
    EXPECT_EQ(Preferences::valeur("user_id").toInt(), id);

    const ResultatAuth r = auth.connecter(login("hors_ligne"), motDePasse());
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, QStringLiteral("Base de données inaccessible"));
    // Still the one signal from the start: the failed login adds none.
    EXPECT_EQ(signal.count(), 1);
}

// The preferences file cannot be written (here a folder stands in its place, which stops
// root as well): a login is refused rather than kept only in memory, and a logout says that
// it was not stored.
TEST_F(AuthServiceBd, PreferencesNonEnregistrables)
{
    creer({.login = "prefs"});
    AuthService auth(db);
    QSignalSpy signal(&auth, &AuthService::changed);
    const QString fichier = Preferences::fichier();
    // The file has to go first, since a folder cannot be created where a file of the same name
    // exists.
    QFile::remove(fichier);
    ASSERT_TRUE(QDir().mkpath(fichier));

    // Login and password are right and the database answers, so the refusal comes from the
    // preferences alone, yet carries the text of an unreachable database.
    const ResultatAuth refus = auth.connecter(login("prefs"), motDePasse());
    EXPECT_FALSE(refus.success);
    EXPECT_EQ(refus.message, QStringLiteral("Base de données inaccessible"));
    EXPECT_FALSE(auth.userId());
    EXPECT_EQ(signal.count(), 0);

    ASSERT_TRUE(QDir(fichier).removeRecursively());
    ASSERT_TRUE(auth.connecter(login("prefs"), motDePasse()).success);
    // Asserting the removal also shows that the successful login did write the file.
    ASSERT_TRUE(QFile::remove(fichier));
    ASSERT_TRUE(QDir().mkpath(fichier));
    EXPECT_FALSE(auth.deconnecter());
    EXPECT_FALSE(auth.userId()); // the session in memory ends all the same
    // One signal for the login and one for the logout, even though the logout could not be stored.
    EXPECT_EQ(signal.count(), 2);

    ASSERT_TRUE(QDir(fichier).removeRecursively());
    // With the path free again, a second logout succeeds although no session is open any more.
    EXPECT_TRUE(auth.deconnecter());
}

TEST_F(AuthServiceBd, LectureDeLaSessionDepuisPlusieursFils)
{
    creer({.login = "fils", .role = "comptable"});
    AuthService auth(db);
    std::atomic<bool> fin = false;
    std::atomic<int> incoherences = 0;
    std::thread lecteur([&] {
        while (!fin) {
            // Takes the whole session in one call. Reading userId() and role() separately could
            // fall on either side of a logout and report a mismatch that is not one.
            const SessionAuth s = auth.session();
            // Logged in and logged out are the only states a reader may see.
            if (s.userId.has_value() != s.role.has_value()) ++incoherences;
        }
    });
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(auth.connecter(login("fils"), motDePasse()).success);
        auth.deconnecter();
    }
    // Must come before the join: the reader leaves its loop only when it sees this flag.
    fin = true;
    lecteur.join();
    EXPECT_EQ(incoherences, 0);
}

} // namespace
