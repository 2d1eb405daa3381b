// The wait before a restore's swap and the restore's own lock: the stations' statements, open
// transactions and table locks waited for with the stations writing on, read-only only for the
// swap; a lock that no station's grant can take.
#include "services/donnees/restauration_support.h"
#include "services/donnees/sauvegarde_service_interne.h"
#include "support/attente.h"

#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

using namespace restauration_test;

// A station that writes all along (one row a few milliseconds apart), each write accepted or
// refused by read-only (1290), the refusals timed on the test's clock.
class VentesContinues {
public:
    VentesContinues(QThreadPool& fils, const QElapsedTimer& chrono, std::function<std::unique_ptr<ConnexionMariaDb>()> poste)
        : chrono_(chrono)
    {
        tache_ = QtConcurrent::run(&fils, [this, poste] {
            auto station = poste();
            for (int id = 1000; !fin_; ++id) {
                try {
                    station->execute(QStringLiteral("INSERT INTO temoin VALUES (%1, 'vente')").arg(id));
                    ++acceptees_;
                } catch (const ErreurBd& e) {
                    if (e.code() == 1290) {
                        std::lock_guard verrou(mutex_);
                        refus_ << chrono_.elapsed();
                    } else {
                        ++autres_;
                    }
                }
                QThread::msleep(5);
            }
        });
    }
    ~VentesContinues() { arreter(); }
    void arreter()
    {
        fin_ = true;
        tache_.waitForFinished();
    }
    int acceptees() const { return acceptees_; }
    int autres() const { return autres_; }
    QList<qint64> refus() const
    {
        std::lock_guard verrou(mutex_);
        return refus_;
    }

private:
    const QElapsedTimer& chrono_;
    std::atomic<bool> fin_{false};
    std::atomic<int> acceptees_{0};
    std::atomic<int> autres_{0};
    mutable std::mutex mutex_;
    QList<qint64> refus_;
    QFuture<void> tache_;
};

class RestaurationAttenteBd : public RestaurationBd {
protected:
    void SetUp() override
    {
        RestaurationBd::SetUp();
        // As on the shop's database, where the stations may lock tables (TearDown takes it back).
        root_->execute(QStringLiteral("GRANT LOCK TABLES ON `%1`.* TO 'tarmelon_user'@'%'").arg(base_));
        // The shop's clients beside the test's table, in the data and in the baseline.
        root_->execute(QStringLiteral("CREATE TABLE `%1`.clients (id INT PRIMARY KEY)").arg(base_));
        root_->execute(QStringLiteral("INSERT INTO `%1`.clients VALUES (1), (2)").arg(base_));
        ecrire(QStringLiteral("sql/migrations/migration_v1.sql"),
               socleTest + QStringLiteral("CREATE TABLE IF NOT EXISTS clients (id INT PRIMARY KEY);\n"));
    }
    QString dumpClients() const
    {
        return dump(dumpVersion(QStringLiteral("1"))
                    + QStringLiteral("DROP TABLE IF EXISTS clients;\nCREATE TABLE clients (id INT PRIMARY KEY);\n"
                                     "INSERT INTO clients VALUES (7);\n"));
    }
    // A restore whose swap waits `secondes` at most.
    void attendreAuPlus(int secondes)
    {
        service_ = std::make_unique<SauvegardeService>(
            coffre_, SauvegardeService::Cible{base_, ServeurTest::actuel().port, secondes});
    }
    // The statement `motif` (SQL LIKE) is running on the server.
    bool enCours(const QString& motif) const
    {
        return !root_->execute(QStringLiteral("SELECT id FROM information_schema.processlist WHERE info LIKE :m"),
                               {{QStringLiteral("m"), motif}})
                    .rows.isEmpty();
    }
};

// A station's LOCK TABLES (let go by the test during the wait) and another station's 25-s
// report (which ends by itself) hold the shop's clients: the restore waits for both with the
// stations writing on, naming them in the log, and sets read-only only once they are gone.
// The stations are refused only from then to the end of the restore (the swap), a window
// measured here.
TEST_F(RestaurationAttenteBd, LesDetenteursAttendusSansLectureSeule)
{
    attendreAuPlus(60);
    QThreadPool fils;
    fils.setMaxThreadCount(4);
    QElapsedTimer chrono;
    chrono.start();

    auto verrou = poste();
    verrou->execute(QStringLiteral("LOCK TABLES clients READ"));
    // The report ends on the server 25 s at least after this.
    const qint64 finLecture = chrono.elapsed() + 25'000;
    QFuture<void> rapport = QtConcurrent::run(&fils, [&] {
        // A report's connection, whose statements may run that long.
        ParametresConnexion p = ServeurTest::actuel().parametres();
        p.base = base_;
        p.delaiRequeteSecondes = 60;
        auto station = ConnexionMariaDb::ouvrir(p);
        station->execute(QStringLiteral("SELECT COUNT(*), SLEEP(25) FROM clients"));
    });
    ATTENDRE(enCours(QStringLiteral("SELECT COUNT(*), SLEEP(25)%")));

    std::atomic<qint64> lectureSeule{-1};
    service_->observerEtapes([&](const QString& etape) {
        if (etape == QStringLiteral("lecture_seule")) lectureSeule = chrono.elapsed();
    });
    VentesContinues ventes(fils, chrono, [this] { return poste(); });
    const QString chemin = dumpClients();
    QFuture<bool> restauration =
        QtConcurrent::run(&fils, [&] { return service_->restaurer(sessionRestauration(true), chemin); });
    ATTENDRE_MS(!journal().filter(QStringLiteral("Restauration : attente de")).isEmpty(), 60'000);
    QThread::msleep(2000);
    EXPECT_EQ(lectureSeule.load(), -1); // still waiting
    verrou->execute(QStringLiteral("UNLOCK TABLES"));
    ATTENDRE_MS(restauration.isFinished(), 90'000);
    const qint64 finRestauration = chrono.elapsed();
    ventes.arreter();
    rapport.waitForFinished();

    ASSERT_TRUE(restauration.result()) << service_->derniereErreur().value_or("").toStdString();
    EXPECT_EQ(colonne(QStringLiteral("SELECT id FROM `%1`.clients")), QStringList{"7"});
    const QString attente = journal().filter(QStringLiteral("Restauration : attente de")).value(0);
    EXPECT_TRUE(attente.contains(
        QStringLiteral("un verrou LOCK TABLES sur « clients » tenu par le compte tarmelon_user (poste 127.0.0.1)")))
        << attente.toStdString();
    EXPECT_TRUE(attente.contains(QStringLiteral("une instruction SELECT en cours depuis ")))
        << attente.toStdString();
    EXPECT_TRUE(attente.contains(QStringLiteral("s sur « clients » par le compte tarmelon_user (poste 127.0.0.1)")))
        << attente.toStdString();
    // Read-only came after the report's end: no station was refused while the holders held.
    ASSERT_GE(lectureSeule.load(), 0);
    EXPECT_GE(lectureSeule.load(), finLecture);
    const QList<qint64> refus = ventes.refus();
    for (const qint64 t : refus) {
        EXPECT_GE(t, finLecture);
        EXPECT_LE(t, finRestauration);
    }
    EXPECT_GT(ventes.acceptees(), 0);
    EXPECT_EQ(ventes.autres(), 0);
    std::printf("[mesure] lecture seule de %lld à %lld ms (%lld ms) ; %d écriture(s) acceptée(s), %lld refusée(s)%s\n",
                qint64(lectureSeule), finRestauration, finRestauration - qint64(lectureSeule), ventes.acceptees(),
                qint64(refus.size()),
                refus.isEmpty() ? ""
                                : QStringLiteral(", de %1 à %2 ms").arg(refus.first()).arg(refus.last()).toUtf8().constData());
    sansReste();
}

// A hold that outlasts the wait stops the restore, nothing changed, read-only never set, and
// the message names the station's account, address and what it runs: a LOCK TABLES, a long
// statement that ends by itself.
TEST_F(RestaurationAttenteBd, AbandonNommeLeDetenteur)
{
    const struct {
        const char* nom;
        QString instruction;
        bool enFond; // a statement that runs past the wait, else a lock left in place
        QString qui;
    } cas[]{
        {"LOCK TABLES", QStringLiteral("LOCK TABLES clients WRITE"), false,
         QStringLiteral("un verrou LOCK TABLES sur « clients » tenu par le compte tarmelon_user (poste 127.0.0.1)")},
        {"lecture longue", QStringLiteral("SELECT COUNT(*), SLEEP(6) FROM clients"), true,
         QStringLiteral("une instruction SELECT en cours depuis ")},
    };
    QThreadPool fils;
    fils.setMaxThreadCount(2);
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        auto station = poste();
        QFuture<void> fond;
        if (c.enFond) {
            fond = QtConcurrent::run(&fils, [&] { station->execute(c.instruction); });
            ATTENDRE(enCours(c.instruction));
        } else {
            station->execute(c.instruction);
        }
        const QString somme = sommeTemoin();
        EXPECT_FALSE(service_->restaurer(sessionRestauration(true), dumpClients()));
        const QString erreur = service_->derniereErreur().value_or(QString());
        EXPECT_TRUE(erreur.startsWith(QStringLiteral("Restauration abandonnée : des tables de la boutique restent "
                                                     "occupées depuis plus de 3 s par ")
                                      + c.qui))
            << erreur.toStdString();
        EXPECT_FALSE(erreur.contains(QStringLiteral("une autre session du serveur"))) << erreur.toStdString();
        EXPECT_TRUE(erreur.endsWith(QStringLiteral("Les données n'ont pas changé."))) << erreur.toStdString();
        EXPECT_EQ(sommeTemoin(), somme);
        EXPECT_EQ(journal().filter(QStringLiteral("Restauration : tables reprises")).size(), 0);
        if (c.enFond) fond.waitForFinished();
        else station->execute(QStringLiteral("UNLOCK TABLES"));
        EXPECT_EQ(colonne(QStringLiteral("SELECT id FROM `%1`.clients ORDER BY id")), (QStringList{"1", "2"}));
        sansReste();
    }
}

// The server's named locks are open to every account: a station that takes the name the
// restore's lock once had, again and again, stops neither the start's recovery nor a restore,
// and is not ended. The restore's own lock is out of the stations' reach.
TEST_F(RestaurationAttenteBd, VerrouNommePrisParUnPosteNeBloqueRien)
{
    QThreadPool fils;
    fils.setMaxThreadCount(1);
    std::atomic<bool> fin{false};
    std::atomic<int> prises{0};
    std::atomic<int> echecs{0};
    QFuture<void> boucle = QtConcurrent::run(&fils, [&] {
        auto station = poste();
        while (!fin) {
            try {
                station->execute(QStringLiteral("DO RELEASE_LOCK('tarmelon_restauration')"));
                station->execute(QStringLiteral("DO GET_LOCK('tarmelon_restauration', 0)"));
                ++prises;
            } catch (const ErreurBd&) {
                ++echecs;
                return;
            }
            QThread::msleep(2);
        }
    });
    ATTENDRE(prises > 0);

    root_->execute(QStringLiteral("SET GLOBAL read_only = ON"));
    EXPECT_TRUE(service_->reprendreRestaurationInterrompue());
    EXPECT_FALSE(lectureSeule());
    EXPECT_TRUE(service_->restaurer(sessionRestauration(true), dumpClients()))
        << service_->derniereErreur().value_or("").toStdString();
    EXPECT_EQ(colonne(QStringLiteral("SELECT id FROM `%1`.clients")), QStringList{"7"});
    fin = true;
    boucle.waitForFinished();
    EXPECT_EQ(echecs.load(), 0); // never ended by the restore
    sansReste();

    // Neither the stations' account nor the pairing one reaches the restore's lock.
    auto station = poste();
    const QString prise =
        QStringLiteral("SELECT id FROM `%1`.restauration WHERE id = 1 FOR UPDATE").arg(SauvegardeService::baseVerrous);
    try {
        station->execute(prise);
        ADD_FAILURE() << "verrou de la restauration pris par un poste";
    } catch (const ErreurBd& e) {
        EXPECT_EQ(e.code(), 1142u) << e.message().toStdString();
    }
}

} // namespace
