// Three stations drain one queue of tickets, each with its own connection, automatic
// printing and loopback printer: every ticket prints once, whatever the faults.

#include "services/peripheriques/file_impression_support.h"

#include "documents/tickets_escpos.h"
#include "services/base/auth_service.h"
#include "services/peripheriques/file_impression_service.h"
#include "services/peripheriques/impression_auto_service.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <atomic>
#include <iostream>

namespace {

// A ticket printer on loopback that counts the receipt numbers it reads.
class ImprimanteTcp : public QObject {
public:
    ImprimanteTcp()
    {
        serveur_.listen(QHostAddress::LocalHost);
        connect(&serveur_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = serveur_.nextPendingConnection()) {
                auto* recu = new QByteArray;
                connect(s, &QTcpSocket::readyRead, s, [s, recu] { recu->append(s->readAll()); });
                connect(s, &QTcpSocket::disconnected, this, [this, s, recu] {
                    recu->append(s->readAll());
                    const QRegularExpressionMatch m =
                        QRegularExpression(QStringLiteral("Recu N\\. : (\\d+)")).match(QString::fromLatin1(*recu));
                    if (m.hasMatch()) ++(*compteurs)[m.captured(1).toInt()];
                    delete recu;
                    s->deleteLater();
                });
            }
        });
    }
    int port() const { return serveur_.serverPort(); }
    std::shared_ptr<QMap<int, int>> compteurs = std::make_shared<QMap<int, int>>();

private:
    QTcpServer serveur_;
};

struct Station {
    std::unique_ptr<DatabaseServiceTest> db;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<ImpressionAutoService> service;
    std::shared_ptr<std::atomic<int>> envois = std::make_shared<std::atomic<int>>(0);
};

class StationsBd : public FileImpressionBd {
protected:
    // `refusA`: the station's printer refuses from that ticket on (0: never).
    Station station(const QString& nom, int refusA = 0)
    {
        Station s;
        s.db = nouvelleBase();
        s.auth = std::make_unique<AuthService>(*s.db);
        s.service = std::make_unique<ImpressionAutoService>(*s.auth, *s.db);
        s.service->definirIntervalle(30);
        s.service->definirBail(3);
        s.service->definirDetenteur(nom);
        ImprimantesFileImpression i;
        i.reglages = [] { return std::make_shared<const TicketPrinterConfig>(); };
        const int port = imprimante.port();
        i.ticketVente = [port, refusA, envois = s.envois,
                         c = chevauchement](const RecuVenteData& recu) -> std::optional<QString> {
            const int rang = ++*envois;
            if (refusA > 0 && rang >= refusA) return QStringLiteral("Imprimante ticket hors ligne");
            const int ensemble = ++c->enCours;
            for (int vu = c->plus; ensemble > vu && !c->plus.compare_exchange_weak(vu, ensemble);) {
            }
            QThread::msleep(20); // the printer's time per ticket
            const auto resultat = envoyerReseau(TicketsEscPos::vente(recu, TicketPrinterConfig()),
                                                QStringLiteral("127.0.0.1"), port, DelaisImpression{});
            --c->enCours;
            return resultat;
        };
        s.service->composer(i);
        return s;
    }

    QList<int> remplir(int nombre)
    {
        sql("DELETE FROM file_impression");
        imprimante.compteurs->clear();
        QList<int> folios;
        for (int i = 0; i < nombre; ++i) {
            const int f = folio({{"statut", "ferme"}, {"montant_total", 1000 + i}, {"montant_paye", 1000 + i}});
            folios << f;
            job(TypesImpression::ticketVente, f, std::nullopt, nombre - i);
        }
        return folios;
    }

    // Runs the stations until the queue is empty; the time it took, in ms.
    qint64 vider(QList<Station*> stations)
    {
        QElapsedTimer chrono;
        chrono.start();
        for (Station* s : stations) s->service->init();
        const bool vide = QTest::qWaitFor(
            [&] { return nombre("SELECT COUNT(*) FROM file_impression WHERE imprime_at IS NULL") == 0; }, 90'000);
        const qint64 duree = chrono.elapsed();
        for (Station* s : stations) s->service->arreter();
        for (Station* s : stations) EXPECT_TRUE(QTest::qWaitFor([s] { return !s->service->busy(); }, 20000));
        QTest::qWait(200); // the printer reads the last tickets
        EXPECT_TRUE(vide);
        return duree;
    }

    void chacunUneFois(const QList<int>& folios)
    {
        // The printer counts a ticket once its connection has closed: it may still be at it.
        (void)QTest::qWaitFor([&] { return imprimante.compteurs->size() >= folios.size(); }, 10000);
        QList<int> manquants, doubles;
        for (int f : folios) {
            const int n = imprimante.compteurs->value(f);
            if (n == 0) manquants << f;
            if (n > 1) doubles << f;
        }
        EXPECT_TRUE(manquants.isEmpty()) << manquants.size() << " tickets jamais imprimés";
        EXPECT_TRUE(doubles.isEmpty()) << doubles.size() << " tickets imprimés deux fois";
        EXPECT_EQ(imprimante.compteurs->size(), folios.size());
    }

    ImprimanteTcp imprimante;
    // The tickets being printed at once, all stations together, and the most seen.
    struct Chevauchement {
        std::atomic<int> enCours{0};
        std::atomic<int> plus{0};
    };
    std::shared_ptr<Chevauchement> chevauchement = std::make_shared<Chevauchement>();
};

TEST_F(StationsBd, TroisPostesVidentLaFileChaqueTicketUneFois)
{
    const int nombreJobs = 200;
    Station seul = station(QStringLiteral("SEUL"));
    QList<int> folios = remplir(nombreJobs);
    const qint64 unPoste = vider({&seul});
    chacunUneFois(folios);
    EXPECT_EQ(chevauchement->plus, 1);

    Station a = station(QStringLiteral("A")), b = station(QStringLiteral("B")), c = station(QStringLiteral("C"));
    folios = remplir(nombreJobs);
    chevauchement->plus = 0;
    const qint64 troisPostes = vider({&a, &b, &c});
    chacunUneFois(folios);
    // The stations print side by side, never in turn (which a shared lock would make of
    // them); how much faster that drains the queue depends on the machine, so it is only shown.
    std::cout << "[ mesure  ] 1 poste : " << unPoste << " ms, 3 postes : " << troisPostes << " ms ("
              << double(troisPostes) / double(unPoste) << ")" << std::endl;
    EXPECT_GE(chevauchement->plus, 2);
    EXPECT_GT(*a.envois, 0);
    EXPECT_GT(*b.envois, 0);
    EXPECT_GT(*c.envois, 0);
}

TEST_F(StationsBd, ImprimanteQuiRefuseEtPosteArreteNePerdentRien)
{
    const QList<int> folios = remplir(200);
    // A station stopped between its claims and its prints: its jobs wait for the lease.
    const QList<int> jobsPris = [&] {
        QList<int> ids;
        for (const QString& id : lignes("SELECT id FROM file_impression ORDER BY id LIMIT 2")) ids << id.toInt();
        return ids;
    }();
    FileImpressionService file(*db);
    for (int id : jobsPris) ASSERT_EQ(file.prendre(id, QStringLiteral("ARRETE"), 1.5), FileImpressionService::Prise::prise);

    Station a = station(QStringLiteral("A"), 30), b = station(QStringLiteral("B")), c = station(QStringLiteral("C"));
    vider({&a, &b, &c});
    chacunUneFois(folios);
    EXPECT_GE(*a.envois, 30); // it did refuse
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM file_impression WHERE erreur IS NOT NULL OR pris_par IS NOT NULL"), 0);
}

} // namespace
