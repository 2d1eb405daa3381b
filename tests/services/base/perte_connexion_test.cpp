#include "services/base/jetons_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <thread>

namespace {

// A data connection through the fixture's relay, with a short retry period.
class BaseRelayee : public DatabaseServiceTest {
public:
    using DatabaseService::definirIntervalleReconnexion;
};

constexpr int periodeMs = 400;
// The waits below end as soon as their condition holds: only a retry that never comes
// reaches this.
constexpr int attenteMaxMs = 20'000;

bool attendreAvecBoucle(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer chrono;
    chrono.start();
    while (!condition() && chrono.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

class PerteConnexionBd : public JetonsOperationBd {
protected:
    std::unique_ptr<BaseRelayee> baseRelayee()
    {
        const QByteArray port = qgetenv("TARMELON_BD_PORT");
        qputenv("TARMELON_BD_PORT", QByteArray::number(proxy->port()));
        auto base = std::make_unique<BaseRelayee>();
        qputenv("TARMELON_BD_PORT", port);
        base->definirIntervalleReconnexion(periodeMs);
        base->init(ServeurTest::actuel().motDePasseUtilisateur);
        return base;
    }

    // Waits until a statement like `motif` runs on the server: while it is only being prepared
    // it has not been sent yet, and a cut then would find nothing to have been applied.
    bool attendreEnCours(const char* motif)
    {
        return attendre([&] {
            return nombre("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE USER = 'tarmelon_user' "
                          "AND COMMAND <> 'Prepare' AND INFO LIKE :m",
                          {{"m", QString::fromUtf8(motif)}})
                   > 0;
        });
    }
};

// Wherever the loss is seen first, the station starts its retries, tells the screens, and
// is back at the first try once the server answers again.
TEST_F(PerteConnexionBd, ChaqueCheminRelanceLaReconnexion)
{
    struct Cas {
        const char* chemin;
        std::function<void(BaseRelayee&)> perdre;
    };
    const std::vector<Cas> cas = {
        {"lecture",
         [this](BaseRelayee& db) {
             proxy->suspendre();
             EXPECT_THROW(db.query(QStringLiteral("SELECT 1")), ErreurBd);
         }},
        {"écriture",
         [this](BaseRelayee& db) {
             // Cut while the write runs: it is not sent again, and it may have been applied.
             std::optional<ErreurBd> erreur;
             bool aRepondu = false;
             std::thread ecriture([&] {
                 try {
                     db.query(QStringLiteral("UPDATE caisses SET nom = nom WHERE id = :id AND SLEEP(1) = 0"),
                              {{"id", caisseId}});
                     aRepondu = true;
                 } catch (const ErreurBd& e) {
                     erreur = e;
                 }
             });
             EXPECT_TRUE(attendreEnCours("UPDATE caisses%SLEEP%"));
             proxy->suspendre();
             ecriture.join();
             EXPECT_FALSE(aRepondu) << "écriture coupée annoncée réussie";
             ASSERT_TRUE(erreur.has_value());
             EXPECT_EQ(erreur->message(), ErreurBd::messageIssueInconnue());
             EXPECT_EQ(erreur->nature(), ErreurBd::Nature::IssueInconnue);
         }},
        {"transaction",
         [this](BaseRelayee& db) {
             try {
                 db.transaction([&](ConnexionSql& c) {
                     c.execute(QStringLiteral("SELECT 1"));
                     proxy->suspendre();
                     c.execute(QStringLiteral("UPDATE caisses SET nom = nom WHERE id = :id"), {{"id", caisseId}});
                 });
                 ADD_FAILURE() << "transaction coupée annoncée réussie";
             } catch (const ErreurBd& e) {
                 EXPECT_EQ(e.message(), DatabaseService::messageConnexionPerdue());
             }
         }},
        {"COMMIT",
         [this](BaseRelayee& db) {
             retenirLesCommits();
             std::optional<ErreurBd> erreur;
             std::thread fil([&] {
                 try {
                     db.transaction([&](ConnexionSql& c) {
                         c.execute(QStringLiteral("UPDATE caisses SET nom = 'ESSAI VENTE Caisse au commit' WHERE id = :id"), {{"id", caisseId}});
                     });
                 } catch (const ErreurBd& e) {
                     erreur = e;
                 }
             });
             EXPECT_TRUE(attendreCommitRetenu());
             proxy->suspendre();
             fil.join();
             libererLesCommits();
             ASSERT_TRUE(erreur.has_value());
             EXPECT_TRUE(erreur->issueInconnue());
         }},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.chemin);
        proxy->reprendre();
        auto db = baseRelayee();
        ASSERT_TRUE(db->connecte());
        std::atomic<int> annonces = 0;
        // A try tells its start and its end: the tick count at the start of the last one, and
        // at the end of the last one that left the link down.
        std::atomic<int> essaiCommence = 0;
        std::atomic<int> essaiEchoue = 0;
        QObject::connect(db.get(), &DatabaseService::changed, [&, base = db.get()] {
            ++annonces;
            const int tick = base->nombreTicksReconnexion();
            if (base->reconnexionEnCours()) essaiCommence = std::max(essaiCommence.load(), tick);
            else if (!base->connecte()) essaiEchoue = std::max(essaiEchoue.load(), tick);
        });

        c.perdre(*db);
        EXPECT_FALSE(db->connecte());
        EXPECT_GT(annonces.load(), 0);
        EXPECT_EQ(db->echec(), DbEchecType::serveurInjoignable);
        EXPECT_TRUE(attendreAvecBoucle([&] { return db->minuterieReconnexionActive(); }, attenteMaxMs));
        // The timer keeps trying while the server is away.
        EXPECT_TRUE(attendreAvecBoucle([&] { return essaiEchoue.load() >= 2; }, attenteMaxMs));
        EXPECT_FALSE(db->connecte());

        // Back at the first try after the server's return (that of the tick counted by then
        // when it has not ended yet, or the next one), however late a busy machine runs it.
        const int ticksAuRetour = db->nombreTicksReconnexion();
        proxy->reprendre();
        EXPECT_TRUE(attendreAvecBoucle([&] { return db->connecte(); }, attenteMaxMs));
        EXPECT_LE(essaiCommence.load(), ticksAuRetour + 1);
        EXPECT_TRUE(attendreAvecBoucle([&] { return !db->minuterieReconnexionActive(); }, attenteMaxMs));
        EXPECT_EQ(db->nombreTicksReconnexion(), 0);
        EXPECT_EQ(db->query(QStringLiteral("SELECT 5 AS n")).rows[0].texte(QStringLiteral("n")), QStringLiteral("5"));
        attendreFinTaches();
    }
}

// A connection that died while idle does not fail the next transaction: its first
// statement finds the connection gone, and the transaction starts again on a new one.
TEST_F(PerteConnexionBd, TransactionApresUneCoupureAuRepos)
{
    auto db = baseRelayee();
    ASSERT_TRUE(db->connecte());
    const auto idConnexion = [&] {
        return db->query(QStringLiteral("SELECT CONNECTION_ID() AS id")).rows[0].texte(QStringLiteral("id"));
    };
    const QString avant = idConnexion();
    proxy->couper();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    db->transaction([&](ConnexionSql& c) {
        c.execute(QStringLiteral("UPDATE caisses SET nom = 'ESSAI VENTE Caisse reprise' WHERE id = :id"), {{"id", caisseId}});
    });
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM caisses WHERE nom = 'ESSAI VENTE Caisse reprise'"), 1);
    EXPECT_NE(idConnexion(), avant);
    EXPECT_TRUE(db->connecte());
    attendreFinTaches();
}


// A server back before the next tick is found by the first statement sent to it: the screens
// that showed the link lost are told it is up, without waiting for a tick.
TEST_F(PerteConnexionBd, RetourParUneRequetePrevientLesEcrans)
{
    auto db = baseRelayee();
    ASSERT_TRUE(db->connecte());
    db->definirIntervalleReconnexion(3'600'000);
    proxy->suspendre();
    EXPECT_THROW(db->query(QStringLiteral("SELECT 1")), ErreurBd);
    ASSERT_FALSE(db->connecte());
    ASSERT_TRUE(attendreAvecBoucle([&] { return db->minuterieReconnexionActive(); }, attenteMaxMs));

    std::atomic<int> annoncesConnecte = 0;
    QObject::connect(db.get(), &DatabaseService::changed, [&, base = db.get()] {
        if (base->connecte()) ++annoncesConnecte;
    });
    proxy->reprendre();
    EXPECT_EQ(db->query(QStringLiteral("SELECT 5 AS n")).rows[0].texte(QStringLiteral("n")), QStringLiteral("5"));
    EXPECT_TRUE(db->connecte());
    EXPECT_FALSE(db->minuterieReconnexionActive());
    EXPECT_EQ(db->nombreTicksReconnexion(), 0);
    EXPECT_GE(annoncesConnecte.load(), 1);
    attendreFinTaches();
}

} // namespace
