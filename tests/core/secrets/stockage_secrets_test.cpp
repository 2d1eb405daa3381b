#include "services/base/credentials_support.h"
#include "support/base_test.h"

#include "core/secrets/dossier_secret.h"
#include "core/secrets/coffre_windows.h"
#include "core/secrets/stockage_secrets.h"
#include "core/secrets/stockage_trousseau.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// No session bus for the time of a test: no keyring can be found.
class SansBusDeSession {
public:
    SansBusDeSession()
        : adresse_(qgetenv("DBUS_SESSION_BUS_ADDRESS")), runtime_(qgetenv("XDG_RUNTIME_DIR"))
    {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", vide_.path().toUtf8());
    }
    ~SansBusDeSession()
    {
        restaurer("DBUS_SESSION_BUS_ADDRESS", adresse_);
        restaurer("XDG_RUNTIME_DIR", runtime_);
    }

private:
    static void restaurer(const char* nom, const QByteArray& valeur)
    {
        if (valeur.isNull()) qunsetenv(nom);
        else qputenv(nom, valeur);
    }
    QTemporaryDir vide_;
    QByteArray adresse_;
    QByteArray runtime_;
};

void ecrireOctets(const QString& chemin, const QByteArray& octets)
{
    QDir().mkpath(QFileInfo(chemin).path());
    QFile f(chemin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(octets);
}

TEST(DossierSecret, DossierEtFichiersReservesALUtilisateur)
{
    RacineTemporaire racine;
    // A folder and a file left too open are closed again by the next write.
    ASSERT_TRUE(QDir().mkpath(racine.chemin(QStringLiteral("config/essai"))));
    QFile::setPermissions(racine.chemin(QStringLiteral("config/essai")), QFile::Permissions(0x7755));
    ecrireOctets(racine.chemin(QStringLiteral("config/essai/cle")), "ancien");
    QFile::setPermissions(racine.chemin(QStringLiteral("config/essai/cle")), QFile::Permissions(0x6644));

    DossierSecret dossier(QStringLiteral("config/essai"));
    dossier.ecrire(QStringLiteral("cle"), "neuf");

    EXPECT_EQ(droitsUnix(racine.chemin(QStringLiteral("config/essai"))), 0700);
    EXPECT_EQ(droitsUnix(racine.chemin(QStringLiteral("config/essai/cle"))), 0600);
    EXPECT_EQ(dossier.lire(QStringLiteral("cle")), QByteArray("neuf"));
    EXPECT_EQ(QDir(dossier.chemin()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("cle")});

    dossier.supprimer(QStringLiteral("cle"));
    EXPECT_FALSE(dossier.lire(QStringLiteral("cle")).has_value());
    EXPECT_NO_THROW(dossier.supprimer(QStringLiteral("cle")));
}

TEST(DossierSecret, CleQuiSortiraitDuDossierRefusee)
{
    RacineTemporaire racine;
    DossierSecret dossier(QStringLiteral("config/essai"));
    for (const QString& cle : {QString(), QStringLiteral("../preferences.ini"), QStringLiteral("a/b"),
                               QStringLiteral(".."), QStringLiteral(".cache")}) {
        SCOPED_TRACE(cle.toStdString());
        EXPECT_FALSE(DossierSecret::cleValide(cle));
        EXPECT_THROW(dossier.ecrire(cle, "x"), Erreur);
        EXPECT_THROW(dossier.lire(cle), Erreur);
    }
    EXPECT_FALSE(QFileInfo::exists(racine.chemin(QStringLiteral("config/preferences.ini"))));
    EXPECT_TRUE(DossierSecret::cleValide(QStringLiteral("tarmelon_user_pwd")));
}

TEST(StockageFichierSecrets, LitEcritSupprimeEtRefuseUnContenuNonUtf8)
{
    RacineTemporaire racine;
    StockageFichierSecrets stockage;
    EXPECT_FALSE(stockage.lire(QStringLiteral("k")).has_value());
    stockage.ecrire(QStringLiteral("k"), QStringLiteral("Bière 1"));
    stockage.ecrire(QStringLiteral("k"), QStringLiteral("Bière 2"));
    EXPECT_EQ(stockage.lire(QStringLiteral("k")), QStringLiteral("Bière 2"));
    // A value starting with U+FEFF comes back whole.
    const QString avecMarque = QChar(0xFEFF) + QStringLiteral("mdp");
    stockage.ecrire(QStringLiteral("k"), avecMarque);
    EXPECT_EQ(stockage.lire(QStringLiteral("k")), avecMarque);
    EXPECT_EQ(stockage.dossier().chemin(), racine.chemin(QStringLiteral("config/coffre")));
    stockage.supprimer(QStringLiteral("k"));
    EXPECT_FALSE(stockage.lire(QStringLiteral("k")).has_value());

    ecrireOctets(racine.chemin(QStringLiteral("config/coffre/k")), "\xff\xfe");
    EXPECT_THROW(stockage.lire(QStringLiteral("k")), Erreur);
}

TEST(CoffreWindows, CopieAPartEtEchecsJournalises)
{
    RacineTemporaire racine;
    EXPECT_FALSE(CoffreWindows::lire(QStringLiteral("k")).has_value());

    EXPECT_TRUE(CoffreWindows::ecrire(QStringLiteral("k"), QStringLiteral("été")));
    EXPECT_EQ(CoffreWindows::lire(QStringLiteral("k")), QStringLiteral("été"));
    const QString avecMarque = QChar(0xFEFF) + QStringLiteral("mdp");
    EXPECT_TRUE(CoffreWindows::ecrire(QStringLiteral("m"), avecMarque));
    EXPECT_EQ(CoffreWindows::lire(QStringLiteral("m")), avecMarque);
    EXPECT_EQ(CoffreWindows::dossier(), racine.chemin(QStringLiteral("config/secours")));
    EXPECT_FALSE(StockageFichierSecrets().lire(QStringLiteral("k")).has_value());

    CaptureJournal journal;
    // Bytes that are not UTF-8: none, and a "[Coffre] lecture" line.
    ecrireOctets(racine.chemin(QStringLiteral("config/secours/k")), "ok\xC3\x28");
    EXPECT_FALSE(CoffreWindows::lire(QStringLiteral("k")).has_value());
    EXPECT_TRUE(journal.contient(QStringLiteral("[Coffre] lecture \"k\" : ")));

    // A folder that cannot be made: false and a "[Coffre] écriture" line.
    RacineTemporaire autre;
    ecrireOctets(autre.chemin(QStringLiteral("config/secours")), "pas un dossier");
    EXPECT_FALSE(CoffreWindows::ecrire(QStringLiteral("k"), QStringLiteral("x")));
    EXPECT_TRUE(journal.contient(QStringLiteral("[Coffre] écriture \"k\" : ")));
    EXPECT_EQ(journal.compter(QStringLiteral("[Coffre]")), 2);
}

TEST(StockageTrousseau, SansBusDeSessionIndisponibleAussitot)
{
    SansBusDeSession sansBus;
    QElapsedTimer chrono;
    chrono.start();
    QString raison;
    // The test read is given a minute: only a check that went on to it and waited comes near
    // the bound.
    EXPECT_FALSE(StockageTrousseau::disponible(&raison, 60'000));
    EXPECT_LT(chrono.elapsed(), 20'000);
    EXPECT_EQ(raison, QStringLiteral("pas de bus D-Bus de session"));
}

// QtKeychain's job queue is not thread-safe: calls from many worker threads at once must all
// end, with an answer or an error, and none may hang.
TEST(StockageTrousseau, AppelsDePlusieursFilsSansBlocage)
{
    std::atomic<int> termines = 0;
    QList<QFuture<void>> appels;
    QElapsedTimer chrono;
    chrono.start();
    for (int i = 0; i < 8; ++i)
        appels << QtConcurrent::run([&termines, i] {
            StockageTrousseau trousseau(QStringLiteral("tarmelon-essais"), 10'000);
            try {
                EXPECT_FALSE(trousseau.lire(QStringLiteral("absent_%1").arg(i)).has_value());
            } catch (const Erreur&) {
                // no keyring on this PC: an error, not a hang
            }
            ++termines;
        });
    for (QFuture<void>& appel : appels) appel.waitForFinished();
    EXPECT_EQ(termines, 8);
    // Each call has 10 s, and a job that never ends marks the keyring unusable for the next
    // ones: only a call left waiting past its own limit comes near this.
    EXPECT_LT(chrono.elapsed(), 30'000);
}

TEST(StockageSecrets, ChoixFaitUneFoisEtJournalise)
{
    SansBusDeSession sansBus;
    RacineTemporaire racine;
    CaptureJournal journal;
    QList<QFuture<StockageSecrets*>> appels;
    for (int i = 0; i < 4; ++i) appels << QtConcurrent::run([] { return &StockageSecrets::systeme(); });
    StockageSecrets* premier = appels[0].result();
    for (auto& appel : appels) EXPECT_EQ(appel.result(), premier);
    EXPECT_NE(dynamic_cast<StockageFichierSecrets*>(premier), nullptr);
    EXPECT_EQ(journal.compter(QStringLiteral("[Credentials] Pas de trousseau utilisable (pas de bus D-Bus de session)")), 1)
        << journal.lignes().join('\n').toStdString();
    EXPECT_EQ(journal.compter(QStringLiteral("[Credentials]")), 1);
}

} // namespace
