/*
 * Checks how CredentialsService keeps the user and root passwords in two copies, a main store and
 * a back-up, and how init() imports them from the installer's db_creds.json. A read prefers the
 * store, falls back on the back-up and brings the other copy level; a write succeeds as long as
 * one copy takes it. In-memory copies with failure switches cover the error cases, and real files
 * under a temporary root cover paths, rights and encoding. The log is captured too, for the
 * expected messages and to make sure no password reaches it.
 */
#include "services/base/credentials_support.h"
#include "support/base_test.h"

#include "core/utils/installation.h"
#include "core/secrets/coffre_windows.h"
#include "services/base/credentials_service.h"
#include "core/secrets/stockage_secrets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Spelled out here and not taken from CredentialsService: a renamed key would no longer find
// passwords already stored, and these tests then fail. The keys are also the file names of the
// copies on disk.
const QString cleUser = QStringLiteral("tarmelon_user_pwd");
const QString cleRoot = QStringLiteral("tarmelon_root_pwd");
// Read and write for the owner alone, 0600 on Unix. With a read right for the group or others
// added, init() refuses the file.
constexpr QFile::Permissions prive = QFile::ReadOwner | QFile::WriteOwner;

using Texte = std::optional<QString>;

QString fichierInstallation() { return Installation::fichierIdentifiantsInstallation(); }

// Replaces any file left by an earlier call. The rights are set explicitly because those given at
// creation depend on the process's umask. A failed assertion leaves only this helper, not the test
// that called it.
void ecrireFichierInstallation(const QByteArray& contenu, QFile::Permissions droits = prive)
{
    QDir().mkpath(Installation::dossierConfig());
    QFile f(fichierInstallation());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(contenu);
    f.close();
    ASSERT_TRUE(f.setPermissions(droits));
}

// A file that is missing or cannot be opened gives an empty array, so comparing it with a password
// simply fails.
QByteArray lireOctets(const QString& chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// --- reading: which copy answers and how the other is brought level ------------------------

struct CasLecture {
    const char* nom;
    // std::nullopt means no entry at all, while QString() is an entry that exists but holds no
    // text. Reads treat both as having no password.
    Texte principal;
    // The entry is there, but reading it fails.
    bool principalIllisible;
    Texte secours;
    Texte attendu;
    // What each copy must hold after a single read, which is also what repairs them.
    Texte principalApres;
    Texte secoursApres;
    QString journal; // a line that must appear (empty: no "[Credentials]" line at all)
};

TEST(CredentialsLecture, UneCopieRestaureLAutre)
{
    const QString restaure = QStringLiteral("[Credentials] \"tarmelon_user_pwd\" restauré depuis la copie de secours");
    const QString illisible = QStringLiteral("[Credentials] Entrée \"tarmelon_user_pwd\" illisible : trousseau verrouillé");
    // In the second case the store has "p1" and the back-up "ancien": the read answers "p1" and
    // the back-up becomes "p1". In the third only the back-up has "s1": the read answers "s1" and
    // writes it to the store.
    const QList<CasLecture> cas = {
        {"store seul", QStringLiteral("p1"), false, std::nullopt, QStringLiteral("p1"), QStringLiteral("p1"),
         QStringLiteral("p1"), {}},
        {"copies différentes : le store gagne", QStringLiteral("p1"), false, QStringLiteral("ancien"),
         QStringLiteral("p1"), QStringLiteral("p1"), QStringLiteral("p1"), {}},
        {"secours seul", std::nullopt, false, QStringLiteral("s1"), QStringLiteral("s1"), QStringLiteral("s1"),
         QStringLiteral("s1"), restaure},
        {"texte vide dans le store", QString(), false, QStringLiteral("s1"), QStringLiteral("s1"),
         QStringLiteral("s1"), QStringLiteral("s1"), restaure},
        {"store illisible", QStringLiteral("p1"), true, QStringLiteral("s1"), QStringLiteral("s1"),
         QStringLiteral("s1"), QStringLiteral("s1"), illisible},
        {"rien nulle part", std::nullopt, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}},
        {"vide partout", QString(), false, QString(), std::nullopt, QString(), QString(), {}},
    };
    for (const CasLecture& c : cas) {
        SCOPED_TRACE(c.nom);
        StockageMemoire stockage;
        SecoursMemoire secours;
        // An entry is created only if the case has one, to keep a missing entry apart from an
        // empty one.
        if (c.principal) stockage.entrees[cleUser] = *c.principal;
        if (c.secours) secours.entrees[cleUser] = *c.secours;
        stockage.lectureEnEchec = c.principalIllisible;
        CaptureJournal journal;

        EXPECT_EQ(CredentialsService(stockage, secours).userPwd(), c.attendu);

        // valeur() shows the stored entry even while lectureEnEchec makes the service's own reads
        // fail.
        EXPECT_EQ(stockage.valeur(cleUser), c.principalApres);
        EXPECT_EQ(secours.valeur(cleUser), c.secoursApres);
        // Rewriting the back-up from the store is silent; a failed read of the store or a restore
        // from the back-up is logged.
        if (c.journal.isEmpty()) {
            EXPECT_FALSE(journal.contient(QStringLiteral("[Credentials]")));
        } else {
            EXPECT_TRUE(journal.contient(c.journal)) << journal.lignes().join('\n').toStdString();
        }
        // An unreadable store gives two lines, the failure and then the restore. The table holds
        // only the first, so the second is checked here.
        if (c.journal == illisible) {
            EXPECT_TRUE(journal.contient(restaure));
        }
    }
}

TEST(CredentialsLecture, RootPwdLitSaPropreCle)
{
    StockageMemoire stockage;
    SecoursMemoire secours;
    stockage.entrees[cleRoot] = QStringLiteral("racine");
    stockage.entrees[cleUser] = QStringLiteral("compte");
    CredentialsService service(stockage, secours);
    EXPECT_EQ(service.rootPwd(), QStringLiteral("racine"));
    EXPECT_EQ(secours.valeur(cleRoot), QStringLiteral("racine"));
    // Reading one password brings only its own key level; the other waits until it is read.
    EXPECT_FALSE(secours.valeur(cleUser).has_value());
}

TEST(CredentialsLecture, CopieDeSecoursIndisponibleReecriteALaLectureSuivante)
{
    StockageMemoire stockage;
    SecoursMemoire secours;
    secours.enEchec = true;
    CredentialsService service(stockage, secours);
    // Does not throw although the back-up fails, since the store took the password.
    service.setUserPwd(QStringLiteral("m1"));
    EXPECT_EQ(stockage.valeur(cleUser), QStringLiteral("m1"));
    EXPECT_EQ(service.userPwd(), QStringLiteral("m1"));
    EXPECT_TRUE(secours.entrees.empty());

    // The same service object is used on purpose: the back-up is tried again at the next read,
    // with no restart or new write needed.
    secours.enEchec = false;
    EXPECT_EQ(service.userPwd(), QStringLiteral("m1"));
    EXPECT_EQ(secours.valeur(cleUser), QStringLiteral("m1"));
}

// --- writing: one copy is enough, the store gets one delete-and-retry ----------------------

struct CasEcriture {
    const char* nom;
    // Number of store writes that fail: 0 for none, 1 for the first only, -1 for every one.
    int echecsPrincipal;
    bool secoursEnEchec;
    bool echoue;
    // Whether the copy holds an entry afterwards.
    bool principalTient;
    bool secoursTient;
    // Deletions made in the store: one before the second attempt, none if the first write
    // succeeds.
    int suppressions;
    bool journalNouvelEssai;
    bool journalImpossible;
};

TEST(CredentialsEcriture, UneCopieSuffitEtLeStoreEstReessayeUneFois)
{
    // With one failure, the first write fails, the entry is deleted and the second write succeeds,
    // so both copies hold the password. With -1 the second write fails as well, "impossible" is
    // logged and the back-up alone carries the password; setUserPwd() throws only if that fails
    // too.
    const QList<CasEcriture> cas = {
        {"tout va bien", 0, false, false, true, true, 0, false, false},
        {"store en échec une fois", 1, false, false, true, true, 1, true, false},
        {"store en échec", -1, false, false, false, true, 1, true, true},
        {"secours en échec", 0, true, false, true, false, 0, false, false},
        {"les deux en échec", -1, true, true, false, false, 1, true, true},
    };
    for (const CasEcriture& c : cas) {
        SCOPED_TRACE(c.nom);
        StockageMemoire stockage;
        SecoursMemoire secours;
        stockage.ecrituresEnEchec = c.echecsPrincipal;
        secours.enEchec = c.secoursEnEchec;
        CaptureJournal journal;
        CredentialsService service(stockage, secours);

        if (c.echoue) {
            // Caught by hand because the message shown to the user is checked as well as the type.
            try {
                service.setUserPwd(QStringLiteral("neuf"));
                ADD_FAILURE() << "setUserPwd aurait dû échouer";
            } catch (const Erreur& e) {
                EXPECT_EQ(e.message(), QStringLiteral("Impossible d'enregistrer le mot de passe sur ce poste"));
            }
        } else {
            EXPECT_NO_THROW(service.setUserPwd(QStringLiteral("neuf")));
        }
        EXPECT_EQ(stockage.valeur(cleUser).has_value(), c.principalTient);
        EXPECT_EQ(secours.valeur(cleUser).has_value(), c.secoursTient);
        EXPECT_EQ(stockage.suppressions, c.suppressions);
        // Compared with the expected flag and not just looked for, so a message that appears
        // without cause fails too.
        EXPECT_EQ(journal.contient(
                      QStringLiteral("[Credentials] Écriture \"tarmelon_user_pwd\" échouée, nouvel essai : trousseau plein")),
                  c.journalNouvelEssai);
        EXPECT_EQ(journal.contient(QStringLiteral("[Credentials] Écriture \"tarmelon_user_pwd\" impossible : trousseau plein")),
                  c.journalImpossible);
        if (!c.echoue) {
            // When the store keeps failing, this answer comes from the back-up: the read cannot
            // restore the store but still returns the password.
            EXPECT_EQ(service.userPwd(), QStringLiteral("neuf"));
        }
    }
}

// --- the installer's one-time file ---------------------------------------------------------

struct CasFichier {
    const char* nom;
    QByteArray contenu;
    QFile::Permissions droits;
    bool importe; // imported and deleted; otherwise left in place and nothing stored
    // Expected in both copies after init(); std::nullopt means the key must be absent.
    Texte user;
    Texte root;
    QString erreur; // what follows "[Credentials] Erreur init: "
};

TEST(CredentialsInit, ImporteLeFichierDeLInstallationOuLeLaisseEnPlace)
{
    // Stored in both copies before each import, to show that a missing or empty member, or a
    // refused file, leaves the existing password alone.
    const Texte rootExistant = QStringLiteral("racine-existante");
    // Two cases are easy to get wrong. With empty members nothing is stored, yet the file counts
    // as imported and is deleted. With "user_pwd": 12 the valid root_pwd is not stored either, so
    // both members must be checked before the first write.
    const QList<CasFichier> cas = {
        {"complet", R"({"root_pwd": "R00t!", "user_pwd": "Bière-42"})", prive, true, QStringLiteral("Bière-42"),
         QStringLiteral("R00t!"), {}},
        {"user_pwd seul", R"({"user_pwd": "Us3r!"})", prive, true, QStringLiteral("Us3r!"), rootExistant, {}},
        {"membres vides", R"({"root_pwd": "", "user_pwd": ""})", prive, true, std::nullopt, rootExistant, {}},
        {"JSON invalide", R"({"user_pwd": "Us3r!")", prive, false, std::nullopt, rootExistant,
         QStringLiteral("db_creds.json n'est pas un JSON valide")},
        {"pas un objet", R"(["Us3r!"])", prive, false, std::nullopt, rootExistant,
         QStringLiteral("db_creds.json ne contient pas un objet JSON")},
        {"membre non texte", R"({"root_pwd": "R00t!", "user_pwd": 12})", prive, false, std::nullopt, rootExistant,
         QStringLiteral("le membre « user_pwd » n'est pas un texte")},
        {"lisible par tous", R"({"user_pwd": "Us3r!"})", prive | QFile::ReadGroup | QFile::ReadOther, false,
         std::nullopt, rootExistant, QStringLiteral("db_creds.json refusé")},
        {"lisible par le groupe", R"({"user_pwd": "Us3r!"})", prive | QFile::ReadGroup, false, std::nullopt,
         rootExistant, QStringLiteral("db_creds.json refusé")},
    };
    for (const CasFichier& c : cas) {
        SCOPED_TRACE(c.nom);
        // A new root for each case, so that a file left in place by a refusal cannot reach the
        // next one.
        RacineTemporaire racine;
        ecrireFichierInstallation(c.contenu, c.droits);
        StockageMemoire stockage;
        SecoursMemoire secours;
        stockage.entrees[cleRoot] = *rootExistant;
        secours.entrees[cleRoot] = *rootExistant;
        CaptureJournal journal;

        CredentialsService service(stockage, secours);
        // A bad file does not make init() throw: the error goes to the log and the start
        // continues.
        service.init();

        EXPECT_EQ(QFileInfo::exists(fichierInstallation()), !c.importe);
        EXPECT_EQ(stockage.valeur(cleUser), c.user);
        EXPECT_EQ(secours.valeur(cleUser), c.user);
        EXPECT_EQ(stockage.valeur(cleRoot), c.root);
        EXPECT_EQ(secours.valeur(cleRoot), c.root);
        EXPECT_EQ(journal.contient(QStringLiteral("[Credentials] Initialisé depuis db_creds.json")), c.importe);
        if (c.importe) {
            EXPECT_FALSE(journal.contient(QStringLiteral("[Credentials] Erreur init: ")));
        } else {
            // For refused files the table gives only the beginning of the message, which is enough
            // because contient() looks for a part of a line.
            EXPECT_TRUE(journal.contient(QStringLiteral("[Credentials] Erreur init: ") + c.erreur))
                << journal.lignes().join('\n').toStdString();
        }
    }
}

TEST(CredentialsInit, AucuneCopieEnregistrableLaisseLeFichier)
{
    RacineTemporaire racine;
    ecrireFichierInstallation(R"({"root_pwd": "R00t!", "user_pwd": "Us3r!"})");
    StockageMemoire stockage;
    SecoursMemoire secours;
    // No copy can be written, so deleting the file now would lose the only place where the
    // passwords still are.
    stockage.ecrituresEnEchec = -1;
    secours.enEchec = true;
    CaptureJournal journal;

    CredentialsService(stockage, secours).init();

    EXPECT_TRUE(QFileInfo::exists(fichierInstallation()));
    EXPECT_TRUE(journal.contient(
        QStringLiteral("[Credentials] Erreur init: Impossible d'enregistrer le mot de passe sur ce poste")));
    EXPECT_FALSE(journal.contient(QStringLiteral("[Credentials] Initialisé")));

    // The next start, with a store that works again, takes the file.
    stockage.ecrituresEnEchec = 0;
    // The back-up is still failing here: one copy that holds the passwords is enough for the file
    // to be deleted.
    CredentialsService(stockage, secours).init();
    EXPECT_FALSE(QFileInfo::exists(fichierInstallation()));
    EXPECT_EQ(stockage.valeur(cleUser), QStringLiteral("Us3r!"));
}

TEST(CredentialsInit, SansFichierRienNeSePasse)
{
    RacineTemporaire racine;
    StockageMemoire stockage;
    SecoursMemoire secours;
    CaptureJournal journal;
    // Having no file is the normal state of every start after the import, so it is not even
    // logged.
    CredentialsService(stockage, secours).init();
    EXPECT_TRUE(stockage.entrees.empty());
    EXPECT_TRUE(secours.entrees.empty());
    EXPECT_FALSE(journal.contient(QStringLiteral("[Credentials]")));
}

TEST(CredentialsInit, FichierDUnAutreUtilisateurRefuse)
{
    // On Unix an ordinary user cannot give a file to someone else, so the case can only be set up
    // as root.
    if (::geteuid() != 0) GTEST_SKIP() << "changer le propriétaire d'un fichier demande les droits root";
    RacineTemporaire racine;
    ecrireFichierInstallation(R"({"user_pwd": "Us3r!"})");
    // The rights stay owner-only, so the refusal can come only from the owner, who is no longer
    // the user running the test.
    ASSERT_EQ(::chown(QFile::encodeName(fichierInstallation()).constData(), 65534, 65534), 0);
    StockageMemoire stockage;
    SecoursMemoire secours;
    CaptureJournal journal;

    CredentialsService(stockage, secours).init();

    EXPECT_TRUE(QFileInfo::exists(fichierInstallation()));
    EXPECT_TRUE(stockage.entrees.empty());
    EXPECT_TRUE(journal.contient(QStringLiteral("[Credentials] Erreur init: db_creds.json refusé")));
}

// --- the two copies on disk ------------------------------------------------------------------

TEST(CredentialsFichiers, DeuxCopiesSepareesPrivesEtChacuneRestaureLAutre)
{
    RacineTemporaire racine;
    StockageFichierSecrets stockage;
    CredentialsService service(stockage, CopieSecours::coffreWindows());
    // The accents and the space would reveal a copy written in another encoding or trimmed.
    const QString motDePasse = QStringLiteral("Bière-42 été");

    service.setUserPwd(motDePasse);

    const QString principal = racine.chemin(QStringLiteral("config/coffre/tarmelon_user_pwd"));
    const QString secours = racine.chemin(QStringLiteral("config/secours/tarmelon_user_pwd"));
    for (const QString& fichier : {principal, secours}) {
        SCOPED_TRACE(fichier.toStdString());
        // The file holds the bare UTF-8 bytes, with no line end or wrapping. The folder is checked
        // as well as the file: 0700 keeps other users from even listing it.
        EXPECT_EQ(lireOctets(fichier), motDePasse.toUtf8());
        EXPECT_EQ(droitsUnix(fichier), 0600);
        EXPECT_EQ(droitsUnix(QFileInfo(fichier).path()), 0700);
    }
    EXPECT_EQ(CoffreWindows::cible(cleUser), QStringLiteral("TARMELON/secours/tarmelon_user_pwd"));

    // The main copy lost: the back-up answers and the main copy is written again.
    {
        // Captured in a block of its own, so that this message is not mixed with those of the
        // later steps.
        CaptureJournal journal;
        ASSERT_TRUE(QFile::remove(principal));
        EXPECT_EQ(service.userPwd(), motDePasse);
        EXPECT_EQ(lireOctets(principal), motDePasse.toUtf8());
        EXPECT_TRUE(journal.contient(QStringLiteral("[Credentials] \"tarmelon_user_pwd\" restauré depuis la copie de secours")));
    }
    // The back-up lost, or no longer valid UTF-8: the main copy writes it again.
    ASSERT_TRUE(QFile::remove(secours));
    EXPECT_EQ(service.userPwd(), motDePasse);
    EXPECT_EQ(lireOctets(secours), motDePasse.toUtf8());
    {
        QFile f(secours);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // C3 opens a two-byte UTF-8 sequence, but 28 is not a continuation byte, so the content
        // cannot be decoded.
        f.write("\xC3\x28");
    }
    CaptureJournal journal;
    EXPECT_EQ(service.userPwd(), motDePasse);
    EXPECT_EQ(lireOctets(secours), motDePasse.toUtf8());
    // The damaged back-up is reported, then treated like a missing one and written again from the
    // main copy.
    EXPECT_TRUE(journal.contient(QStringLiteral("[Coffre] lecture \"tarmelon_user_pwd\" : ")));
}

// --- no password in the log -------------------------------------------------------------------

TEST(CredentialsJournal, AucunMotDePasseDansLeJournal)
{
    // One distinct secret for each path, so the line that fails tells which path leaked it.
    const QStringList secrets = {QStringLiteral("Secret-Racine-731"), QStringLiteral("Secret-Compte-582"),
                                 QStringLiteral("Secret-Nouveau-905"), QStringLiteral("Secret-Json-118"),
                                 QStringLiteral("Secret-Tableau-440"), QStringLiteral("Secret-Ouvert-276")};
    RacineTemporaire racine;
    // Declared outside the blocks, so that it gathers the lines of all three.
    CaptureJournal journal;
    {
        // Import with a store that fails once, then reads through every path.
        StockageMemoire stockage;
        SecoursMemoire secours;
        // The first write of the import fails and is retried, which logs a message while a
        // password is being handled.
        stockage.ecrituresEnEchec = 1;
        ecrireFichierInstallation(QStringLiteral(R"({"root_pwd": "%1", "user_pwd": "%2"})")
                                      .arg(secrets[0], secrets[1])
                                      .toUtf8());
        CredentialsService service(stockage, secours);
        service.init();
        // Forces both reads through the failure message and the restore from the back-up.
        stockage.lectureEnEchec = true;
        EXPECT_EQ(service.userPwd(), secrets[1]);
        EXPECT_EQ(service.rootPwd(), secrets[0]);
        stockage.lectureEnEchec = false;
        stockage.ecrituresEnEchec = -1;
        // The store now fails for good, so this write rests on the back-up alone; the next one has
        // neither copy and throws.
        service.setUserPwd(secrets[2]);
        secours.enEchec = true;
        EXPECT_THROW(service.setUserPwd(secrets[2]), Erreur);
    }
    {
        // Files refused or unreadable, with passwords inside.
        StockageMemoire stockage;
        SecoursMemoire secours;
        CredentialsService service(stockage, secours);
        // Cut off in the middle of the object. Parser errors often quote their input, which must
        // not happen here.
        ecrireFichierInstallation(QStringLiteral(R"({"user_pwd": "%1", )").arg(secrets[3]).toUtf8());
        service.init();
        // Valid JSON, but with an array where a text is expected. The refused file before it is
        // still in place and is overwritten.
        ecrireFichierInstallation(QStringLiteral(R"({"root_pwd": ["%1"]})").arg(secrets[4]).toUtf8());
        service.init();
        ecrireFichierInstallation(QStringLiteral(R"({"user_pwd": "%1"})").arg(secrets[5]).toUtf8(),
                                  prive | QFile::ReadOther);
        service.init();
    }
    {
        // The copies on disk.
        StockageFichierSecrets stockage;
        CredentialsService service(stockage, CopieSecours::coffreWindows());
        service.setUserPwd(secrets[1]);
        // Without the main copy, the read has to restore it from the back-up and logs that it did.
        QFile::remove(racine.chemin(QStringLiteral("config/coffre/tarmelon_user_pwd")));
        EXPECT_EQ(service.userPwd(), secrets[1]);
    }

    const QStringList lignes = journal.lignes();
    // The loop below would pass on an empty log without checking anything; this makes sure the
    // paths above really wrote to it.
    EXPECT_GE(lignes.size(), 10) << lignes.join('\n').toStdString();
    for (const QString& ligne : lignes)
        for (const QString& secret : secrets)
            EXPECT_FALSE(ligne.contains(secret)) << ligne.toStdString();
}

} // namespace
