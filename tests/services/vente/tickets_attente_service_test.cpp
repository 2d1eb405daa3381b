/*
 * Exercises the list of parked carts, which lives in memory and is saved as JSON text under one
 * preference key. A service loads that text once, on request or at its first change, and then each
 * change updates the list, saves it and emits changed. Entries that cannot be read go to a second
 * key with the time they were set aside. The tests look at both sides, the list in memory and the
 * raw stored text, and use a second service on the same store to play a restart. The last ones
 * cover a store that cannot be written, simultaneous changes and the shared instance.
 */
#include "support/base_test.h"

#include "core/utils/horloge.h"
#include "core/utils/preferences.h"
#include "services/vente/tickets_attente_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

const QString cle = QStringLiteral("tickets_attente_vente");
const QString cleIllisible = QStringLiteral("tickets_attente_vente_illisible");

// The preferences of a throwaway installation root, and a frozen clock.
class TicketsAttenteServiceTest : public ::testing::Test {
protected:
    // The root must be redirected before a test touches Preferences, otherwise it would work on
    // the real store. GoogleTest builds a new fixture for each test, so each one starts with its
    // own empty folder.
    void SetUp() override
    {
        ASSERT_TRUE(dossier.isValid());
        ancienneRacine = qgetenv("TARMELON_RACINE");
        qputenv("TARMELON_RACINE", dossier.path().toUtf8());
        Horloge::fixer(maintenant);
    }
    void TearDown() override
    {
        Horloge::reinitialiser();
        qputenv("TARMELON_RACINE", ancienneRacine);
    }

    // Builds a cart with known contents. The creation time carries 345 ms to show that they
    // survive storage, and venteEnLot alternates from true on the first line so that both values
    // are written once there are two lines.
    static TicketEnAttente ticket(const QString& id, const QString& libelle, int nbLignes = 1)
    {
        TicketEnAttente t;
        t.id = id;
        t.libelle = libelle;
        t.creeLe = QDateTime(QDate(2026, 3, 5), QTime(9, 5, 12, 345));
        for (int i = 0; i < nbLignes; ++i) {
            LigneVente ligne;
            ligne.produit.id = 10 + i;
            ligne.quantite = 24;
            ligne.prixUnitaire = 1250.5;
            ligne.venteEnLot = i % 2 == 0;
            t.lignes.append(TicketEnAttente::ligneJson(ligne));
        }
        t.meta = QJsonObject{{QStringLiteral("modePaiement"), QStringLiteral("credit")}};
        return t;
    }

    // Reads the raw stored text without going through the service. Text that is missing,
    // unparsable or not a list gives an empty array, so a size of 0 does not tell these apart.
    static QJsonArray stocke(const QString& laCle = cle)
    {
        return QJsonDocument::fromJson(Preferences::texte(laCle).toUtf8()).array();
    }

    QTemporaryDir dossier;
    QByteArray ancienneRacine;
    // The frozen time, which is both the creation time given to a cart without a valid date and
    // the stamp on entries set aside.
    const QDateTime maintenant{QDate(2026, 3, 5), QTime(10, 0, 0)};
};

TEST_F(TicketsAttenteServiceTest, ParquerPuisRelireDansUnNouveauProcessus)
{
    TicketsAttenteService service;
    QSignalSpy notifications(&service, &TicketsAttenteService::changed);
    service.charger();
    EXPECT_TRUE(service.estCharge());
    EXPECT_TRUE(service.tickets().isEmpty());
    EXPECT_EQ(notifications.count(), 1);

    // Two carts parked in the same minute: same label, different ids, both kept in order.
    service.ajouter(ticket(QStringLiteral("1741165512345001"), QStringLiteral("Ticket 09:05 — Awa"), 2));
    const QList<TicketEnAttente> avant = service.tickets();
    service.ajouter(ticket(QStringLiteral("1741165512345002"), QStringLiteral("Ticket 09:05 — Awa")));
    // One signal for the load and one for each of the two carts added.
    EXPECT_EQ(notifications.count(), 3);
    EXPECT_EQ(avant.size(), 1); // a list already handed out does not change

    // Looks at the JSON itself: these key names and the date format are what a later run has to
    // read, so renaming one would lose carts already stored.
    const QJsonArray brut = stocke();
    ASSERT_EQ(brut.size(), 2);
    const QJsonObject premier = brut.at(0).toObject();
    EXPECT_EQ(premier.value("id").toString(), QStringLiteral("1741165512345001"));
    EXPECT_EQ(premier.value("creeLe").toString(), QStringLiteral("2026-03-05T09:05:12.345"));
    const QJsonObject ligne = premier.value("lignes").toArray().at(0).toObject();
    EXPECT_EQ(ligne.value("produitId").toInteger(), 10);
    EXPECT_DOUBLE_EQ(ligne.value("quantite").toDouble(), 24);
    EXPECT_DOUBLE_EQ(ligne.value("prixUnitaire").toDouble(), 1250.5);
    EXPECT_EQ(ligne.value("venteEnLot"), QJsonValue(true));
    EXPECT_EQ(premier.value("meta").toObject().value("modePaiement").toString(), QStringLiteral("credit"));

    // This second service shares no memory with the first, so whatever it holds came from the
    // stored text.
    TicketsAttenteService relu;
    relu.charger();
    const QList<TicketEnAttente> tickets = relu.tickets();
    ASSERT_EQ(tickets.size(), 2);
    EXPECT_EQ(tickets[0].id, QStringLiteral("1741165512345001"));
    EXPECT_EQ(tickets[1].id, QStringLiteral("1741165512345002"));
    EXPECT_EQ(tickets[0].libelle, tickets[1].libelle);
    EXPECT_EQ(tickets[0].libelle, QStringLiteral("Ticket 09:05 — Awa"));
    EXPECT_EQ(tickets[0].creeLe, QDateTime(QDate(2026, 3, 5), QTime(9, 5, 12, 345)));
    EXPECT_EQ(tickets[0].lignes.size(), 2);
    EXPECT_EQ(tickets[0].lignes, avant[0].lignes);
    EXPECT_EQ(tickets[0].meta, avant[0].meta);
}

TEST_F(TicketsAttenteServiceTest, SupprimerEtChargementUnique)
{
    TicketsAttenteService service;
    service.charger();
    service.ajouter(ticket("a", "A"));
    service.ajouter(ticket("b", "B"));
    // The same id a second time: adding does not replace the earlier cart, so the list holds a, b,
    // a.
    service.ajouter(ticket("a", "A bis"));

    // Created after the additions, so that it counts only the signals of what follows.
    QSignalSpy notifications(&service, &TicketsAttenteService::changed);
    EXPECT_TRUE(service.supprimer("a")); // every cart with that id
    ASSERT_EQ(service.tickets().size(), 1);
    EXPECT_EQ(service.tickets()[0].id, QStringLiteral("b"));

    // An unknown id still notifies and saves.
    Preferences::ecrire(cle, QStringLiteral("rien"));
    service.supprimer("zzz");
    EXPECT_EQ(notifications.count(), 2);
    EXPECT_EQ(stocke().size(), 1);

    // Loaded once: a second charger() neither rereads the store nor notifies.
    Preferences::ecrire(cle, QStringLiteral("[]"));
    service.charger();
    EXPECT_EQ(service.tickets().size(), 1);
    EXPECT_EQ(notifications.count(), 2);

    service.supprimer("b");
    EXPECT_EQ(Preferences::texte(cle), QStringLiteral("[]"));
    // The unreadable text written above was overwritten without being read, so nothing was set
    // aside.
    EXPECT_FALSE(Preferences::contient(cleIllisible));
}

TEST_F(TicketsAttenteServiceTest, LectureDesChampsAbsentsOuIrreguliers)
{
    struct Cas {
        const char* json;
        QString id;
        QString libelle;
        QDateTime creeLe;
        qsizetype lignes;
        QString mode;
    };
    const QDateTime local(QDate(2026, 3, 4), QTime(18, 30, 0, 123));
    // A missing or invalid date falls back to the frozen clock, and digits beyond the millisecond
    // are cut: .123456 reads as .123. The id 1741165512345001 is written as a number in one case
    // and must become text with no digit lost. Null for lignes or meta counts as empty.
    const Cas cas[] = {
        {R"({"id":"7","libelle":"Ticket 18:30"})", "7", "Ticket 18:30", maintenant, 0, ""},
        {R"({"creeLe":"pas une date","lignes":[{"produitId":3}],"meta":{"modePaiement":"cash"}})", "", "",
         maintenant, 1, "cash"},
        {R"({"id":1741165512345001,"creeLe":"2026-03-04T18:30:00.123456"})", "1741165512345001", "", local, 0, ""},
        {R"({"creeLe":"2026-03-04T18:30:00.123","lignes":null,"meta":null})", "", "", local, 0, ""},
        {R"({"creeLe":"2026-03-04T18:30:00"})", "", "", QDateTime(QDate(2026, 3, 4), QTime(18, 30)), 0, ""},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.json);
        const TicketEnAttente t = TicketEnAttente::fromJson(QJsonDocument::fromJson(c.json).object());
        EXPECT_EQ(t.id, c.id);
        EXPECT_EQ(t.libelle, c.libelle);
        EXPECT_EQ(t.creeLe, c.creeLe);
        EXPECT_EQ(t.lignes.size(), c.lignes);
        EXPECT_EQ(t.meta.value("modePaiement").toString(), c.mode);
    }

    // A zone, when written, is honoured.
    const QDateTime utc(QDate(2026, 3, 4), QTime(18, 30), Qt::UTC);
    // QDateTime equality compares instants, so this holds whatever the machine's own zone is.
    EXPECT_EQ(TicketEnAttente::fromJson(QJsonObject{{"creeLe", "2026-03-04T18:30:00Z"}}).creeLe, utc);

    // Nothing stored or an empty text: an empty list, loaded, nothing set aside.
    for (const QString& texte : {QString(), QStringLiteral("")}) {
        if (!texte.isNull()) Preferences::ecrire(cle, texte);
        TicketsAttenteService service;
        QSignalSpy notifications(&service, &TicketsAttenteService::changed);
        service.charger();
        EXPECT_TRUE(service.estCharge());
        EXPECT_TRUE(service.tickets().isEmpty());
        EXPECT_EQ(notifications.count(), 1);
        EXPECT_FALSE(Preferences::contient(cleIllisible));
    }
}

// An unreadable stored list is set aside before anything is written; readable carts stay.
TEST_F(TicketsAttenteServiceTest, TexteIllisibleMisDeCote)
{
    const QString bon = QString::fromUtf8(
        QJsonDocument(ticket("bon", "Ticket 09:05").toJson()).toJson(QJsonDocument::Compact));
    struct Cas {
        QString stocke;
        QStringList gardes;
        QString misDeCote;
    };
    // The first two texts are unusable as a whole, one cut short and one an object instead of a
    // list, and are set aside word for word. In the other two only the bad entries leave,
    // regrouped in a list of their own: a bare number, lignes given as text, lignes holding a
    // number, meta given as a list.
    const QList<Cas> cas = {
        {QStringLiteral("[{\"id\":\"x\""), {}, QStringLiteral("[{\"id\":\"x\"")},
        {QStringLiteral("{\"id\":\"x\"}"), {}, QStringLiteral("{\"id\":\"x\"}")},
        {"[" + bon + ",42]", {"bon"}, QStringLiteral("[42]")},
        {"[" + bon + R"(,{"id":"l","lignes":"abc"},{"id":"m","lignes":[1]},{"id":"n","meta":[]}])",
         {"bon"},
         R"([{"id":"l","lignes":"abc"},{"id":"m","lignes":[1]},{"id":"n","meta":[]}])"},
    };
    // Counts the entries expected under the set-aside key, which is not cleared between cases and
    // so grows by one each time.
    int rang = 0;
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.stocke.toStdString());
        Preferences::ecrire(cle, c.stocke);
        TicketsAttenteService service;
        QSignalSpy notifications(&service, &TicketsAttenteService::changed);
        service.charger();
        EXPECT_TRUE(service.estCharge());
        EXPECT_EQ(notifications.count(), 1);
        QStringList gardes;
        for (const TicketEnAttente& t : service.tickets()) gardes << t.id;
        EXPECT_EQ(gardes, c.gardes);

        // Appended to what earlier loads set aside.
        ++rang;
        const QJsonArray archive = stocke(cleIllisible);
        ASSERT_EQ(archive.size(), rang);
        EXPECT_EQ(archive.last().toObject().value("texte").toString(), c.misDeCote);
        EXPECT_EQ(archive.last().toObject().value("misDeCoteLe").toString(), QStringLiteral("2026-03-05T10:00:00.000"));

        // The stored text is left alone until a change, which then writes the readable list.
        EXPECT_EQ(Preferences::texte(cle), c.stocke);
        service.ajouter(ticket("nouveau", "Ticket 10:00"));
        // The carts that were readable plus the new one. The unreadable entries are gone from the
        // main key by now, and the next check shows that saving did not set them aside a second
        // time.
        EXPECT_EQ(stocke().size(), c.gardes.size() + 1);
        EXPECT_EQ(stocke(cleIllisible).size(), rang);
    }

    // A set-aside value that is not a list itself is kept as the first entry.
    Preferences::ecrire(cleIllisible, QStringLiteral("notes"));
    Preferences::ecrire(cle, QStringLiteral("illisible"));
    TicketsAttenteService service;
    service.charger();
    const QJsonArray archive = stocke(cleIllisible);
    ASSERT_EQ(archive.size(), 2);
    EXPECT_EQ(archive[0].toObject().value("texte").toString(), QStringLiteral("notes"));
    EXPECT_EQ(archive[1].toObject().value("texte").toString(), QStringLiteral("illisible"));
}

// A change made before the list was loaded keeps the carts parked earlier.
TEST_F(TicketsAttenteServiceTest, ChangementAvantChargementGardeLesTicketsEnregistres)
{
    {
        // Closed off in its own block so that only the stored text outlives this service.
        TicketsAttenteService avant;
        avant.ajouter(ticket("ancien", "Ticket 08:00"));
    }
    TicketsAttenteService service;
    // No charger() before this call: the change has to load the list itself, or saving would
    // replace the stored cart with the new one alone.
    service.ajouter(ticket("nouveau", "Ticket 10:00"));
    EXPECT_TRUE(service.estCharge());
    ASSERT_EQ(stocke().size(), 2);
    EXPECT_EQ(stocke()[0].toObject().value("id").toString(), QStringLiteral("ancien"));

    TicketsAttenteService autre;
    // Removing follows the same rule: even with an id that matches nothing, the two stored carts
    // are loaded first and kept.
    autre.supprimer("rien");
    EXPECT_EQ(autre.tickets().size(), 2);
}

// The store cannot be written: the change stays in memory and each change answers that it was
// not written; nothing is thrown.
TEST_F(TicketsAttenteServiceTest, PreferencesNonEnregistrables)
{
    ASSERT_TRUE(QDir().mkpath(Preferences::fichier())); // a folder where the file should be
    TicketsAttenteService service;
    service.charger();
    // False means not saved, not refused: the checks below find the list as if the three changes
    // had been accepted.
    EXPECT_FALSE(service.ajouter(ticket("a", "A")));
    EXPECT_FALSE(service.ajouter(ticket("b", "B")));
    EXPECT_FALSE(service.supprimer("a"));
    ASSERT_EQ(service.tickets().size(), 1);
    EXPECT_EQ(service.tickets()[0].id, QStringLiteral("b"));
}

// Tickets parked and taken from several threads at once: none is lost in memory or in the store.
TEST_F(TicketsAttenteServiceTest, ChangementsSimultanes)
{
    TicketsAttenteService service;
    std::atomic<int> notifications = 0;
    // The slot must run in the thread that emits. With the default connection, signals from the
    // workers would be queued for this thread, which runs no event loop during the test, and the
    // count would stay at 0. Running in several threads at once is also why the counter is atomic.
    QObject::connect(&service, &TicketsAttenteService::changed, &service, [&] { ++notifications; },
                     Qt::DirectConnection);
    constexpr int fils = 6;
    constexpr int parFil = 15;
    std::vector<std::thread> travail;
    for (int f = 0; f < fils; ++f) {
        // f is captured by value because the loop changes it while the thread is already running.
        // It is part of each id, so a thread only ever removes a cart that it added itself.
        travail.emplace_back([&, f] {
            for (int i = 0; i < parFil; ++i) {
                service.ajouter(ticket(QStringLiteral("%1-%2").arg(f).arg(i), QStringLiteral("T")));
                if (i % 3 == 0) service.supprimer(QStringLiteral("%1-%2").arg(f).arg(i));
                (void)service.tickets();
            }
        });
    }
    for (std::thread& t : travail) t.join();

    // Each thread removes its carts 0, 3, 6, 9 and 12, and (15 + 2) / 3 gives those 5 in integer
    // division. That leaves 90 − 30 = 60 carts, and 6 × (15 + 5) = 120 signals, one for each
    // addition or removal.
    const int attendus = fils * parFil - fils * ((parFil + 2) / 3);
    EXPECT_EQ(service.tickets().size(), attendus);
    EXPECT_EQ(notifications.load(), fils * (parFil + (parFil + 2) / 3));
    // Rereading shows that the last text saved was the final list; an older copy written late
    // would hold a different set of carts.
    TicketsAttenteService relu;
    relu.charger();
    EXPECT_EQ(relu.tickets().size(), attendus);
    EXPECT_FALSE(Preferences::contient(cleIllisible));
}

// The shared store of the sale screen belongs to the event loop, even when a worker asks first.
TEST_F(TicketsAttenteServiceTest, InstancePartagee)
{
    TicketsAttenteService* depuisTravail = QtConcurrent::run([] { return TicketsAttenteService::vente(); }).result();
    ASSERT_NE(depuisTravail, nullptr);
    EXPECT_EQ(depuisTravail, TicketsAttenteService::vente());
    // A QObject belongs by default to the thread that creates it. One left on a pool thread would
    // have no event loop to deliver its queued calls.
    EXPECT_EQ(depuisTravail->thread(), QCoreApplication::instance()->thread());
    EXPECT_EQ(depuisTravail->cle(), cle);
}

} // namespace
