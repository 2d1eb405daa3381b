/*
 * Checks the print queue service against the test database: storing jobs, listing them, claiming
 * them for a limited time, closing them and purging them. A pending job is claimed by a named
 * holder, then becomes printed, returns to pending with an error, or is abandoned for good. The
 * tests mostly write rows directly, call the service and read the columns back, so they judge a
 * call by what it leaves in the table. The last test needs no database and covers how a row is
 * turned into a job.
 */
#include "services/peripheriques/file_impression_support.h"

#include "services/peripheriques/file_impression_service.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

namespace {

using Prise = FileImpressionService::Prise;

class FileImpressionServiceBd : public FileImpressionBd {
protected:
    // Keeps the order of the list, so one comparison checks both which jobs came back and in what
    // order.
    QList<int> ids(const QList<FileImpressionJob>& jobs)
    {
        QList<int> liste;
        for (const FileImpressionJob& j : jobs) liste << j.id;
        return liste;
    }
};

TEST_F(FileImpressionServiceBd, EnfilerStockeNulPourLesNomsVidesEtRelitLesDefauts)
{
    FileImpressionService file(*db);
    const std::optional<int> vide = file.enfiler(TypesImpression::ticketVente, 12, QString(), 2500.5, QString(), {});
    const std::optional<int> nomme =
        file.enfiler(TypesImpression::avoir, 7, QStringLiteral("Awa"), 900, QStringLiteral("Issa Kone"), 3);
    ASSERT_TRUE(vide && nomme);
    // The empty client and station of the first job show as ∅, the mark for NULL, and amounts come
    // back with two decimals: 2500.5 as 2500.50.
    EXPECT_EQ(lignes("SELECT type_document, folio_id, client_nom_cache, montant_cache, poste_origine, cree_par, "
                     "imprime_at, erreur FROM file_impression ORDER BY id"),
              (QStringList{"ticket_vente|12|∅|2500.50|∅|∅|∅|∅", "avoir|7|Awa|900.00|Issa Kone|3|∅|∅"}));

    const QList<FileImpressionJob> jobs = file.getAImprimer(TypesImpression::groupeTickets());
    ASSERT_EQ(jobs.size(), 2);
    EXPECT_EQ(jobs[0].id, *vide);
    // The default name belongs to the reading side: the row itself still holds NULL, as checked
    // above.
    EXPECT_EQ(jobs[0].client_nom, QStringLiteral("Client de passage"));
    EXPECT_EQ(jobs[0].poste_origine, QString());
    EXPECT_DOUBLE_EQ(jobs[0].montant_total, 2500.5);
    EXPECT_FALSE(jobs[0].estImprime());
    EXPECT_EQ(jobs[1].poste_origine, QStringLiteral("Issa Kone"));
    EXPECT_TRUE(file.getAImprimer(TypesImpression::groupeDocuments()).isEmpty());
}

TEST_F(FileImpressionServiceBd, LecteursParGroupeOrdreEtLimite)
{
    // Pending: oldest first, rows of one creation time by id; printed: newest first, 50 at most.
    const int recent = job(TypesImpression::ticketVente, 1, std::nullopt, 10);
    // Both rows are dated 100 s back. If the server's clock ticks between the two inserts, ancienA
    // is still the older one, so the expected order holds either way.
    const int ancienA = job(TypesImpression::arretCaisseTicket, 2, std::nullopt, 100);
    const int ancienB = job(TypesImpression::avoir, 3, std::nullopt, 100);
    const int facture = job(TypesImpression::factureA4A5, 4);
    QList<int> imprimes;
    // Printing ages fall from 1000 s to 946 s, so the last row written is the newest print. Of
    // these 55 the list keeps 50, indexes 54 down to 5, which is why it must end on
    // imprimes.at(5).
    for (int i = 0; i < 55; ++i) imprimes << job(TypesImpression::ticketVente, 100 + i, 1000 - i);
    // Printed 5 s ago, after all the tickets: it would head the ticket list if the groups were
    // mixed.
    job(TypesImpression::bonCommande, 9, 5);

    FileImpressionService file(*db);
    EXPECT_EQ(ids(file.getAImprimer(TypesImpression::groupeTickets())), (QList<int>{ancienA, ancienB, recent}));
    EXPECT_EQ(ids(file.getAImprimer(TypesImpression::groupeDocuments())), QList<int>{facture});

    const QList<FileImpressionJob> faits = file.getImprimees(TypesImpression::groupeTickets());
    ASSERT_EQ(faits.size(), 50);
    EXPECT_EQ(faits.first().id, imprimes.last());
    EXPECT_EQ(faits.last().id, imprimes.at(5));
    EXPECT_TRUE(faits.first().estImprime());
    EXPECT_EQ(file.getImprimees(TypesImpression::groupeDocuments()).size(), 1);
}

TEST_F(FileImpressionServiceBd, ListeDeTypesVideNeLitRien)
{
    // A data layer never connected: any statement would fail and say so.
    DatabaseServiceTest horsLigne;
    FileImpressionService file(horsLigne);
    // Static because a Qt message handler is a plain function pointer: the lambda converts to one
    // only if it captures nothing, and a static local can be used without capture.
    static QStringList messages;
    messages.clear();
    const QtMessageHandler ancien = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& m) { messages << m; });
    EXPECT_TRUE(file.getAImprimer({}).isEmpty());
    EXPECT_TRUE(file.getImprimees({}).isEmpty());
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    // The counterpart of the silence above: with types in the list the statement is tried, fails,
    // and is logged. This shows that the handler does hear errors and that the empty lists came
    // without a query.
    EXPECT_THROW(file.getAImprimer(TypesImpression::groupeTickets()), ErreurBd);
    // Put back before the fatal assertion, which leaves the test at once and would let the handler
    // stay in place for the tests that follow.
    qInstallMessageHandler(ancien);
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_TRUE(messages.last().contains(QStringLiteral("FileImpressionService.getAImprimer error: ")));
}

TEST_F(FileImpressionServiceBd, ErreurCoupeeA250EtPurgeParLHorlogeDuServeur)
{
    const int a = job(TypesImpression::ticketVente, 1);
    const int b = job(TypesImpression::ticketVente, 2);
    FileImpressionService file(*db);
    // 249 é, then "xyz" and 48 dots: 300 characters, but 549 bytes in UTF-8. The limit counts
    // characters, so the 250 kept are all the é and the x. The second job gets a text of exactly
    // 250, which must go in whole.
    const QString longue = QString(249, QChar(u'é')) + QStringLiteral("xyz") + QString(48, QLatin1Char('.'));
    ASSERT_EQ(longue.size(), 300);
    file.marquerErreur(a, longue);
    file.marquerErreur(b, longue.left(250));
    EXPECT_EQ(colonne(a, "erreur"), longue.left(250));
    EXPECT_EQ(colonne(b, "erreur"), longue.left(250));
    EXPECT_FALSE(imprime(a));

    // Ages on both sides of the 7-day limit: the print of 8 days ago goes, the one of 6 days
    // stays. The pending row created 90 days ago stays as well, because age since creation does
    // not count for the purge.
    const int huitJours = job(TypesImpression::ticketVente, 3, 8 * 86400);
    const int sixJours = job(TypesImpression::factureA4A5, 4, 6 * 86400);
    const int vieuxEnAttente = job(TypesImpression::avoir, 5, std::nullopt, 90 * 86400);
    file.purgerAnciens();
    EXPECT_EQ(lignes("SELECT id FROM file_impression ORDER BY id"),
              (QStringList{QString::number(a), QString::number(b), QString::number(sixJours),
                           QString::number(vieuxEnAttente)}));
    (void)huitJours;
}

TEST_F(FileImpressionServiceBd, PriseMarquageEtBailEchu)
{
    const int j = job(TypesImpression::ticketVente, 1);
    FileImpressionService file(*db);
    // The lease is in seconds. It has to be still running during the next three calls, which all
    // meet a held job.
    EXPECT_EQ(file.prendre(j, QStringLiteral("A"), 0.4), Prise::prise);
    EXPECT_EQ(file.prendre(j, QStringLiteral("B")), Prise::priseAilleurs);
    EXPECT_EQ(file.prendre(j, QStringLiteral("A")), Prise::priseIci); // its own live claim is not taken again
    EXPECT_FALSE(file.marquerImprime(j, QStringLiteral("B")));

    // A failure releases the claim; B takes it, A's lease lapses under B's.
    file.marquerErreur(j, QStringLiteral("Hors ligne"), QStringLiteral("A"));
    EXPECT_EQ(colonne(j, "pris_par"), QStringLiteral("∅"));
    EXPECT_EQ(file.prendre(j, QStringLiteral("B"), 0.4), Prise::prise);
    // Longer than the 400 ms lease that B has just taken. A lapsed lease needs no cleaning step:
    // prendre hands the job straight to A, and B, the former holder, can no longer mark it
    // printed.
    QThread::msleep(600);
    EXPECT_EQ(file.prendre(j, QStringLiteral("A")), Prise::prise); // B's lease lapsed
    EXPECT_FALSE(file.marquerImprime(j, QStringLiteral("B")));
    EXPECT_TRUE(file.marquerImprime(j, QStringLiteral("A")));
    // Once printed, the row keeps no holder, no lease end and no trace of the earlier "Hors
    // ligne".
    EXPECT_EQ(lignes("SELECT erreur, pris_par, pris_jusqu_a, imprime_at IS NOT NULL FROM file_impression"),
              QStringList{"∅|∅|∅|1"});

    EXPECT_EQ(file.prendre(j, QStringLiteral("B")), Prise::dejaImprime);
    // The table holds the single row j, so j + 1000 matches nothing.
    EXPECT_EQ(file.prendre(j + 1000, QStringLiteral("B")), Prise::introuvable);

    // A failed reprint writes on the printed row and leaves its printing time.
    const QString avant = colonne(j, "imprime_at");
    file.marquerErreur(j, QStringLiteral("Papier"));
    EXPECT_EQ(colonne(j, "imprime_at"), avant);
    EXPECT_EQ(colonne(j, "erreur"), QStringLiteral("Papier"));
}

TEST_F(FileImpressionServiceBd, AbandonUneSeuleFoisHorsDesPassesEtPurge)
{
    const int j = job(TypesImpression::avoir, 9);
    const int suivant = job(TypesImpression::avoir, 10);
    const int imprime = job(TypesImpression::ticketVente, 11, 60);
    FileImpressionService file(*db);
    ASSERT_EQ(file.prendre(j, QStringLiteral("A")), Prise::prise);

    // Once: the claim goes, the message stays; a second call changes nothing.
    EXPECT_TRUE(file.abandonner(j, QStringLiteral("Avoir introuvable (N°9)")));
    EXPECT_FALSE(file.abandonner(j, QStringLiteral("autre message")));
    // A printed job cannot be abandoned: the call returns false and the row keeps no abandonment
    // date.
    EXPECT_FALSE(file.abandonner(imprime, QStringLiteral("Vente introuvable (folio N°11)")));
    EXPECT_EQ(lignes("SELECT erreur, pris_par, pris_jusqu_a, abandonne_at IS NOT NULL, imprime_at "
                     "FROM file_impression WHERE id = :id",
                     {{"id", j}}),
              QStringList{"Avoir introuvable (N°9)|∅|∅|1|∅"});
    EXPECT_EQ(colonne(imprime, "abandonne_at"), QStringLiteral("∅"));

    // Out of the pending rows, listed apart, never claimed, marked or overwritten again.
    EXPECT_EQ(ids(file.getAImprimer(TypesImpression::groupeTickets())), QList<int>{suivant});
    const QList<FileImpressionJob> abandons = file.getAbandonnees(TypesImpression::groupeTickets());
    ASSERT_EQ(ids(abandons), QList<int>{j});
    EXPECT_TRUE(abandons[0].estAbandonne());
    // An abandoned job carries an error text, yet does not count as failed: the two states exclude
    // each other although both use `erreur`.
    EXPECT_FALSE(abandons[0].estEnEchec());
    EXPECT_EQ(abandons[0].erreur, QStringLiteral("Avoir introuvable (N°9)"));
    EXPECT_TRUE(file.getAbandonnees(TypesImpression::groupeDocuments()).isEmpty());
    QString message;
    // The reason for the abandonment comes back through the last argument, so a refused caller can
    // show it without reading the row again.
    EXPECT_EQ(file.prendre(j, QStringLiteral("B"), 120, &message), Prise::abandonne);
    EXPECT_EQ(message, QStringLiteral("Avoir introuvable (N°9)"));
    file.marquerErreur(j, QStringLiteral("Papier"), QStringLiteral("B"));
    // A held the claim when the job was abandoned; its late report of a print must be refused too.
    EXPECT_FALSE(file.marquerImprime(j, QStringLiteral("A")));
    EXPECT_EQ(lignes("SELECT erreur, pris_par, imprime_at FROM file_impression WHERE id = :id", {{"id", j}}),
              QStringList{"Avoir introuvable (N°9)|∅|∅"});

    // The purge takes the abandoned rows after 7 days too.
    sql("UPDATE file_impression SET abandonne_at = NOW() - INTERVAL 8 DAY WHERE id = :id", {{"id", j}});
    // abandonner sets the date itself, so the test moves it back afterwards: 6 days is inside the
    // limit and the row stays, while j at 8 days goes.
    ASSERT_TRUE(file.abandonner(suivant, QStringLiteral("Avoir introuvable (N°10)")));
    sql("UPDATE file_impression SET abandonne_at = NOW() - INTERVAL 6 DAY WHERE id = :id", {{"id", suivant}});
    file.purgerAnciens();
    EXPECT_EQ(lignes("SELECT id FROM file_impression ORDER BY id"),
              (QStringList{QString::number(suivant), QString::number(imprime)}));
}

TEST_F(FileImpressionServiceBd, DeuxConnexionsSeDisputentChaqueJob)
{
    QList<int> jobs;
    for (int i = 0; i < 40; ++i) jobs << job(TypesImpression::ticketVente, i + 1);
    // The race needs a second connection, so that the server, and not a shared connection, decides
    // who gets each job.
    auto autre = nouvelleBase();
    ASSERT_TRUE(autre->connecte());

    std::atomic<int> depart = 0;
    auto course = [&](DatabaseService& base, const QString& nom) {
        FileImpressionService file(base);
        // Each thread counts itself in and spins until both have arrived. Without this gate one
        // could claim all 40 jobs before the other began, and nothing would be disputed.
        ++depart;
        while (depart < 2) QThread::yieldCurrentThread();
        QList<int> gagnes;
        for (int id : jobs)
            if (file.prendre(id, nom) == Prise::prise) gagnes << id;
        return gagnes;
    };
    // QtConcurrent::run copies its arguments; std::ref makes each thread work on the connection
    // itself.
    QFuture<QList<int>> a = QtConcurrent::run(course, std::ref(static_cast<DatabaseService&>(*db)), QStringLiteral("A"));
    QFuture<QList<int>> b =
        QtConcurrent::run(course, std::ref(static_cast<DatabaseService&>(*autre)), QStringLiteral("B"));
    QList<int> tous = a.result() + b.result();
    // The wins of both threads, once sorted, must equal the 40 ids, which were created in rising
    // order. A job won twice would appear twice, and one won by neither would be missing.
    std::sort(tous.begin(), tous.end());
    EXPECT_EQ(tous, jobs);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM file_impression WHERE pris_par IS NULL"), 0);
}

TEST(FileImpressionJobLecture, ValeursNullesEtLibelles)
{
    // Each field falls back instead of failing: a null type becomes a ticket, a null folio 0, the
    // amount "abc" 0, and an unreadable creation date still gives a valid one. An empty error text
    // counts as no error, so the job is not shown as failed.
    const LigneSql nulle = LigneSql::depuis({{"id", QStringLiteral("5")},
                                             {"type_document", std::nullopt},
                                             {"folio_id", std::nullopt},
                                             {"poste_origine", std::nullopt},
                                             {"created_at", QStringLiteral("pas une date")},
                                             {"imprime_at", QStringLiteral("2026-03-05 14:07:00")},
                                             {"erreur", QStringLiteral("")},
                                             {"client_nom", std::nullopt},
                                             {"montant_total", QStringLiteral("abc")}});
    const FileImpressionJob j = FileImpressionJob::fromJson(nulle);
    EXPECT_EQ(j.id, 5);
    EXPECT_EQ(j.type_document, QStringLiteral("ticket_vente"));
    EXPECT_EQ(j.folio_id, 0);
    EXPECT_EQ(j.poste_origine, QString());
    EXPECT_TRUE(j.created_at.isValid());
    // The expected value is built in local time, so the stored text is read as local time, with no
    // shift of hours.
    EXPECT_EQ(j.imprime_at, QDateTime(QDate(2026, 3, 5), QTime(14, 7)));
    EXPECT_FALSE(j.erreur.has_value());
    EXPECT_FALSE(j.estEnEchec());
    EXPECT_EQ(j.client_nom, QStringLiteral("Client de passage"));
    EXPECT_EQ(j.montant_total, 0);

    struct Cas {
        const char* type;
        const char* libelle;
        bool document, sansLignes, arret;
    };
    // The flags are separate: arret_caisse_pdf has all three, bon_commande only the first two. An
    // unknown type behaves as a ticket in every column.
    for (const Cas& c : {Cas{"ticket_vente", "Ticket", false, false, false},
                         Cas{"avoir", "Avoir", false, true, false},
                         Cas{"arret_caisse_ticket", "Arrêt de caisse", false, true, true},
                         Cas{"facture_a4a5", "Facture", true, false, false},
                         Cas{"bon_commande", "Bon de commande", true, true, false},
                         Cas{"arret_caisse_pdf", "Arrêt de caisse (A4/A5)", true, true, true},
                         Cas{"inconnu", "Ticket", false, false, false}}) {
        FileImpressionJob t;
        t.type_document = QString::fromUtf8(c.type);
        EXPECT_EQ(t.libelleType(), QString::fromUtf8(c.libelle)) << c.type;
        EXPECT_EQ(t.estDocument(), c.document) << c.type;
        EXPECT_EQ(t.sansLignes(), c.sansLignes) << c.type;
        EXPECT_EQ(t.estArret(), c.arret) << c.type;
    }
}

} // namespace
