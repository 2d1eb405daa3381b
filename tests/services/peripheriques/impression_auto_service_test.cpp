/*
 * Runs the automatic printing service on the test database with fake printers. A pass reads the
 * pending jobs, claims each one, prints it, then marks it printed, failed or abandoned; a print by
 * hand goes through the same claims. The tests compare the queue rows with the prints recorded by
 * the fakes, so a job lost, printed twice or printed wrongly shows in one of the two. A failure
 * that can pass leaves the job pending, while a document proved missing ends it. The last tests
 * replace the fake printers by the document layer and examine the resulting PDFs.
 */
#include "services/peripheriques/file_impression_support.h"
#include "services/peripheriques/impression_auto_support.h"

#include "core/utils/preferences.h"
#include "services/peripheriques/ticket_printer_service.h"
#include "main/impression_documents.h"
#include "services/base/auth_service.h"
#include "services/peripheriques/file_impression_service.h"
#include "services/base/parametres_service.h"
#include "support/pdf_outils.h"
#include "support/proxy_tcp.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Each test gets a new service and new fakes. The fakes are held by shared pointers because the
// printers given to the service and the test both use them: the test sets failures in them and
// reads what was printed.
class ImpressionAutoBd : public FileImpressionBd {
protected:
    void SetUp() override
    {
        FileImpressionBd::SetUp();
        // A fatal failure in the base SetUp returns from that function only, so this one has to
        // stop by itself before it uses the database.
        if (HasFatalFailure()) return;
        sql("DELETE FROM caisses_arrets WHERE notes = 'ESSAI IMPRESSION'"); // left by a stopped run
        auth = std::make_unique<AuthService>(*db);
        service = std::make_unique<ImpressionAutoService>(*auth, *db);
        service->composer(imprimantesFausses(faux, pont));
    }

    void TearDown() override
    {
        // The service goes first: it is built on auth and on the database and may still have work
        // running in the background.
        service.reset();
        auth.reset();
        // TearDown also runs after a SetUp that failed, when root may not be set.
        if (root) sql("DELETE FROM caisses_arrets WHERE notes = 'ESSAI IMPRESSION'");
        FileImpressionBd::TearDown();
    }

    // One pass, after any pass already running.
    void passe()
    {
        // Waiting for the idle state first makes the pass below one that starts after the test
        // wrote its rows.
        ATTENDRE_FILE(!service->busy());
        service->verifierMaintenant().waitForFinished();
    }

    int vente(double montant = 1000)
    {
        const int f = folio({{"statut", "ferme"}, {"montant_total", montant}, {"montant_paye", montant}});
        // The line agrees with the default amount: 1.25 × 800 = 1000.
        ligneFolio(f, std::nullopt, 1.25, 1.25, 800, QStringLiteral("Bière"));
        return f;
    }
    int arret()
    {
        // The note is the mark by which SetUp and TearDown find these rows; a closing written with
        // another note would stay in the table.
        return inserer("INSERT INTO caisses_arrets (periode_debut, periode_fin, notes, cnt_especes) "
                       "VALUES (NOW() - INTERVAL 1 DAY, NOW(), 'ESSAI IMPRESSION', 15000)",
                       {});
    }
    int avoir() { return inserer("INSERT INTO avoirs (client_nom, montant) VALUES ('Awa', 700)", {}); }

    FileImpressionJob lire(int jobId)
    {
        // The two cached columns are renamed to the names that fromJson reads. An unknown id gives
        // a default job, not an error.
        const ResultatSql r = sql("SELECT id, type_document, folio_id, poste_origine, created_at, imprime_at, "
                                  "abandonne_at, erreur, client_nom_cache AS client_nom, montant_cache AS montant_total "
                                  "FROM file_impression WHERE id = :id",
                                  {{"id", jobId}});
        return r.rows.isEmpty() ? FileImpressionJob{} : FileImpressionJob::fromJson(r.rows.first());
    }

    // What the passes may write on a row: "error|abandoned|claim|printed".
    QString etat(int jobId)
    {
        // value(0) gives an empty string if the row no longer exists.
        return lignes("SELECT erreur, abandonne_at IS NOT NULL, pris_par, imprime_at IS NOT NULL "
                      "FROM file_impression WHERE id = :id",
                      {{"id", jobId}})
            .value(0);
    }

    std::shared_ptr<ImprimantesFausses> faux = std::make_shared<ImprimantesFausses>();
    std::shared_ptr<PontFaux> pont = std::make_shared<PontFaux>();
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<ImpressionAutoService> service;
};

// A table renamed away while it lives, so that every read of it fails on the server.
class TableIllisible {
public:
    TableIllisible(ConnexionMariaDb& root, const QString& table) : root_(root), table_(table)
    {
        root_.execute(QStringLiteral("RENAME TABLE %1 TO %1_illisible").arg(table_), {});
    }
    // Runs at the end of the scope, even when an assertion leaves it early, so the table always
    // gets its name back for the next tests.
    ~TableIllisible() { root_.execute(QStringLiteral("RENAME TABLE %1_illisible TO %1").arg(table_), {}); }
    // A copy would rename the table back a second time.
    TableIllisible(const TableIllisible&) = delete;
    TableIllisible& operator=(const TableIllisible&) = delete;

private:
    ConnexionMariaDb& root_;
    QString table_;
};

TEST_F(ImpressionAutoBd, ChaqueGroupeSuitSonInterrupteur)
{
    const int f = vente();
    const int ticket = job(TypesImpression::ticketVente, f);
    const int facture = job(TypesImpression::factureA4A5, f);

    service->setAutoTickets(false);
    passe();
    EXPECT_FALSE(imprime(ticket));
    EXPECT_TRUE(imprime(facture));
    EXPECT_EQ(faux->liste(), QStringList{QStringLiteral("facture_a4a5 %1").arg(f)});

    const int facture2 = job(TypesImpression::factureA4A5, f);
    // Invoices go off before tickets come on: setAutoTickets(true) starts a pass at once, and that
    // pass would otherwise print facture2.
    service->setAutoFactures(false);
    service->setAutoTickets(true); // starts a pass at once
    ATTENDRE_FILE(imprime(ticket));
    passe();
    EXPECT_FALSE(imprime(facture2));
    // The default given here is true, so the check holds only if false was really saved.
    EXPECT_FALSE(Preferences::valeur(QStringLiteral("tarmelon_auto_factures"), true).toBool());

    // Both off: the pass prints nothing.
    service->setAutoTickets(false);
    job(TypesImpression::ticketVente, f);
    passe();
    // The invoice and the ticket printed above, and nothing since.
    EXPECT_EQ(faux->liste().size(), 2);
}

TEST_F(ImpressionAutoBd, DocumentDisparuPasseEtEchecRetientSonGroupe)
{
    const int f1 = vente(), f2 = vente(), f3 = vente();
    // The ages, from 40 s down to 10 s, set the order of the pass: two documents that do not
    // exist, a good sale, the sale whose print fails, and one waiting behind it.
    const int disparu = job(TypesImpression::ticketVente, 999999, std::nullopt, 40);
    const int avoirDisparu = job(TypesImpression::avoir, 999998, std::nullopt, 35);
    const int a = job(TypesImpression::ticketVente, f1, std::nullopt, 30);
    const int enPanne = job(TypesImpression::ticketVente, f2, std::nullopt, 20);
    const int apres = job(TypesImpression::ticketVente, f3, std::nullopt, 10);
    faux->ventesEnPanne.insert(f2);

    for (int i = 0; i < 2; ++i) {
        passe();
        // Abandoned at the first pass, left alone by the second.
        EXPECT_EQ(etat(disparu), QStringLiteral("Vente introuvable (folio N°999999)|1|∅|0"));
        EXPECT_EQ(etat(avoirDisparu), QStringLiteral("Avoir introuvable (N°999998)|1|∅|0"));
        EXPECT_TRUE(imprime(a));
        // The failure leaves its message and gives the claim back, so that the next pass can try
        // again. The job behind it stays unprinted: a failure holds back the rest of its group,
        // whereas the two missing documents did not.
        EXPECT_EQ(colonne(enPanne, "erreur"), QStringLiteral("Imprimante ticket hors ligne"));
        EXPECT_EQ(colonne(enPanne, "pris_par"), QStringLiteral("∅"));
        EXPECT_FALSE(imprime(apres));
    }
    {
        // The fake is also used by the thread that prints. The block ends the lock before passe(),
        // which waits for prints that go through the same fake.
        QMutexLocker l(&faux->verrou);
        faux->ventesEnPanne.clear();
    }
    passe();
    EXPECT_TRUE(imprime(enPanne));
    EXPECT_EQ(colonne(enPanne, "erreur"), QStringLiteral("∅"));
    EXPECT_TRUE(imprime(apres));
    // f1 appears once: the later passes did not print it again. f2 comes before f3, so the order
    // of creation survived the failure.
    EXPECT_EQ(faux->liste(), (QStringList{QStringLiteral("ticket_vente %1").arg(f1),
                                          QStringLiteral("ticket_vente %1").arg(f2),
                                          QStringLiteral("ticket_vente %1").arg(f3)}));
}

TEST_F(ImpressionAutoBd, AvoirSupprimeAbandonneUneFoisParDeuxPostes)
{
    const int a = avoir();
    const int j = job(TypesImpression::avoir, a);
    sql("DELETE FROM avoirs WHERE id = :id", {{"id", a}});
    // The second PC has its own connection and session but shares the fakes, so a print from
    // either one would show in the same list.
    auto base2 = nouvelleBase();
    AuthService auth2(*base2);
    ImpressionAutoService poste2(auth2, *base2);
    poste2.composer(imprimantesFausses(faux, pont));
    // Both services run in one process; distinct holder names are what lets the claims tell them
    // apart.
    service->definirDetenteur(QStringLiteral("POSTE-1"));
    poste2.definirDetenteur(QStringLiteral("POSTE-2"));

    // One pass on each PC, at the same time.
    QFuture<void> p1 = service->verifierMaintenant();
    QFuture<void> p2 = poste2.verifierMaintenant();
    p1.waitForFinished();
    p2.waitForFinished();
    const QString message = QStringLiteral("Avoir introuvable (N°%1)").arg(a);
    EXPECT_EQ(etat(j), message + QStringLiteral("|1|∅|0"));

    // A witness in place of the message: any later claim or write would show.
    sql("UPDATE file_impression SET erreur = 'témoin' WHERE id = :id", {{"id", j}});
    // An unchanged date shows that no later pass abandoned the job again, which the state alone,
    // reduced to 1 or 0, could not tell.
    const QString abandon = colonne(j, "abandonne_at");
    for (int i = 0; i < 3; ++i) {
        passe();
        poste2.verifierMaintenant().waitForFinished();
    }
    EXPECT_EQ(etat(j), QStringLiteral("témoin|1|∅|0"));
    EXPECT_EQ(colonne(j, "abandonne_at"), abandon);
    EXPECT_TRUE(faux->liste().isEmpty());
}

TEST_F(ImpressionAutoBd, DocumentAbsentAbandonneLectureEchoueeLaisseEnAttente)
{
    struct Cas {
        QString type;
        const char* table;
        QString introuvable;
        // The name used in the read failure message. For the PDF closing it is shorter than
        // libelleType(), which gives "Arrêt de caisse (A4/A5)".
        QString libelle;
    };
    const Cas cas[] = {
        {TypesImpression::ticketVente, "folios", "Vente introuvable (folio N°999991)", "Ticket"},
        {TypesImpression::avoir, "avoirs", "Avoir introuvable (N°999991)", "Avoir"},
        {TypesImpression::arretCaissePdf, "caisses_arrets", "Arrêt de caisse introuvable (N°999991)",
         "Arrêt de caisse"},
        {TypesImpression::bonCommande, "approvisionnements", "Bon de commande introuvable (N°999991)",
         "Bon de commande"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.table);
        sql("DELETE FROM file_impression");
        const int j = job(c.type, 999991);
        {
            // The read fails: nothing proves the document gone, the job waits for the next pass.
            const TableIllisible illisible(*root, QString::fromLatin1(c.table));
            passe();
            EXPECT_EQ(etat(j),
                      QStringLiteral("Erreur impression %1 : lecture du document impossible|0|∅|0").arg(c.libelle));
        }
        passe(); // the read answers without it
        EXPECT_EQ(etat(j), c.introuvable + QStringLiteral("|1|∅|0"));
        // Out of the pending list as well, so the next passes will not meet it.
        EXPECT_TRUE(FileImpressionService(*db).getAImprimer({c.type}).isEmpty());
    }
    EXPECT_TRUE(faux->liste().isEmpty());
}

TEST_F(ImpressionAutoBd, ImpressionALaMainDUnTravailAbandonneRefuseeAvecSonMessage)
{
    const int j = job(TypesImpression::avoir, 999992);
    // A copy read before the job is abandoned, like a list on screen that has not been refreshed.
    const FileImpressionJob vuEnAttente = lire(j);
    const QString message = QStringLiteral("Avoir introuvable (N°999992)");
    // The print by hand finds the document missing and abandons the job itself, exactly as a pass
    // would.
    EXPECT_EQ(service->imprimerJobFileImpression(vuEnAttente, true), message);
    EXPECT_EQ(etat(j), message + QStringLiteral("|1|∅|0"));

    // Refused with its message, from the row as listed or from a list read before it was
    // abandoned, and nothing is written.
    sql("UPDATE file_impression SET erreur = 'Avoir introuvable (N°999992) — supprimé' WHERE id = :id", {{"id", j}});
    // The altered text shows where the refusal comes from: it is the message now in the row, not
    // one made again from the document number, nor the content of the caller's copy.
    const QString reecrit = QStringLiteral("Avoir introuvable (N°999992) — supprimé");
    EXPECT_EQ(service->imprimerJobFileImpression(lire(j), true), reecrit);
    EXPECT_EQ(service->imprimerJobFileImpression(vuEnAttente, true), reecrit);
    EXPECT_EQ(etat(j), reecrit + QStringLiteral("|1|∅|0"));
}

TEST_F(ImpressionAutoBd, InterrupteurCoupeEnCoursDePasse)
{
    // Starts with no permit, so the fake printer waits on it and the first job stays in progress
    // until the release below.
    QSemaphore retenue;
    faux->retenue = &retenue;
    const int f = vente();
    const int premier = job(TypesImpression::ticketVente, f, std::nullopt, 30);
    const int second = job(TypesImpression::ticketVente, f, std::nullopt, 20);
    QFuture<void> enCours = service->verifierMaintenant();
    EXPECT_TRUE(service->busy());
    // The claim in the table proves that the pass has started on the first job. Switching off
    // earlier could keep that one from printing as well.
    ATTENDRE_FILE(colonne(premier, "pris_par") == service->detenteur()); // printing the first one
    service->setAutoTickets(false);
    // Ten permits at once, so the second job, printed at the end of the test, does not wait
    // either.
    retenue.release(10);
    enCours.waitForFinished();
    EXPECT_TRUE(imprime(premier));
    // The switch counts between two jobs: the one in progress is finished, the next one is not
    // begun.
    EXPECT_FALSE(imprime(second));
    ATTENDRE_FILE(!service->busy());

    service->setAutoTickets(true);
    ATTENDRE_FILE(imprime(second));
}

// A print by hand of a job that this PC holds says so: its automatic pass printing it, or an
// earlier claim of its own still in force; neither prints it a second time.
TEST_F(ImpressionAutoBd, ImpressionALaMainDUnTravailPrisParCePoste)
{
    QSemaphore retenue;
    faux->retenue = &retenue;
    const int f = vente();
    const int enPasse = job(TypesImpression::ticketVente, f, std::nullopt, 30);
    QFuture<void> enCours = service->verifierMaintenant();
    ATTENDRE_FILE(colonne(enPasse, "pris_par") == service->detenteur());
    // The claim carries this PC's own holder name, and a pass is running: the message can
    // therefore say that automatic printing has the job.
    EXPECT_EQ(service->imprimerJobFileImpression(lire(enPasse), true),
              QStringLiteral("Ce document est en cours d'impression sur ce poste par l'impression automatique."));
    retenue.release(10);
    enCours.waitForFinished();
    ATTENDRE_FILE(!service->busy());
    EXPECT_TRUE(imprime(enPasse));
    EXPECT_EQ(faux->liste().size(), 1);

    const int retenu = job(TypesImpression::ticketVente, f, std::nullopt, 10);
    // The same holder name, but taken outside any pass: the answer no longer speaks of automatic
    // printing, and the job still is not printed.
    ASSERT_EQ(FileImpressionService(*db).prendre(retenu, service->detenteur()), FileImpressionService::Prise::prise);
    EXPECT_EQ(service->imprimerJobFileImpression(lire(retenu), true),
              QStringLiteral("Ce document est déjà en cours d'impression sur ce poste."));
    EXPECT_FALSE(imprime(retenu));
    EXPECT_EQ(faux->liste().size(), 1);
}

TEST_F(ImpressionAutoBd, ImpressionALaMainReserveEtReimpressionGardeLHeure)
{
    const int f = vente();
    const int ailleurs = job(TypesImpression::ticketVente, f, std::nullopt, 20);
    const int suivant = job(TypesImpression::ticketVente, f, std::nullopt, 10);
    // Claimed under a name that is not this PC's, as another station would do; the claim stays in
    // force for the rest of the test.
    FileImpressionService(*db).prendre(ailleurs, QStringLiteral("AUTRE-PC"));

    EXPECT_EQ(service->imprimerJobFileImpression(lire(ailleurs), true),
              QStringLiteral("Ce document est en cours d'impression sur un autre poste."));
    passe(); // skips it, prints the next one
    EXPECT_FALSE(imprime(ailleurs));
    // A job held elsewhere is not a failure: no error is written, and the jobs behind it go on,
    // unlike after a printer fault.
    EXPECT_EQ(colonne(ailleurs, "erreur"), QStringLiteral("∅"));
    EXPECT_TRUE(imprime(suivant));
    EXPECT_EQ(faux->liste().size(), 1);

    // A reprint writes no new printing time, and claims nothing.
    sql("UPDATE file_impression SET imprime_at = '2026-01-02 03:04:05' WHERE id = :id", {{"id", suivant}});
    EXPECT_EQ(service->imprimerJobFileImpression(lire(suivant), false), std::nullopt);
    // The date set by hand is far from now, so any rewrite would show. The nullopt returned above
    // means that the print succeeded.
    EXPECT_EQ(colonne(suivant, "imprime_at"), QStringLiteral("2026-01-02 03:04:05"));
    EXPECT_EQ(faux->liste().size(), 2);
    // Printed meanwhile elsewhere: a print by hand of the pending row it was says so.
    FileImpressionJob vieux = lire(suivant);
    // Removing the date gives back the copy that a list would hold from before the print, while
    // the row itself says printed.
    vieux.imprime_at.reset();
    EXPECT_EQ(service->imprimerJobFileImpression(vieux, true),
              QStringLiteral("Ce document vient d'être imprimé sur un autre poste."));
}

TEST_F(ImpressionAutoBd, DeconnexionArreteLesPassesEtLaReconnexionRelitLesInterrupteurs)
{
    service->definirIntervalle(40);
    QSignalSpy changements(service.get(), &ImpressionAutoService::changed);
    service->init();
    EXPECT_TRUE(service->demarre());
    ATTENDRE_FILE(changements.count() >= 7); // init, then the start and end of 3 passes
    service->setAutoTickets(false);
    service->arreter();
    EXPECT_FALSE(service->demarre());
    // Stopping does not cut a pass already running, so the test waits for its end, then 50 ms more
    // for late signals, before it takes the count.
    ATTENDRE_FILE(!service->busy());
    QTest::qWait(50);
    const qsizetype apres = changements.count();
    // 300 ms is more than seven intervals of 40 ms: a timer still running would have raised the
    // count.
    QTest::qWait(300);
    EXPECT_EQ(changements.count(), apres);

    ImpressionAutoService autre(*auth, *db);
    // A new service has both switches on until init() reads the saved choices: tickets off, as set
    // above, and invoices on, as this test never changed them.
    EXPECT_TRUE(autre.autoTickets());
    autre.init();
    EXPECT_FALSE(autre.autoTickets());
    EXPECT_TRUE(autre.autoFactures());
    autre.arreter();
    ATTENDRE_FILE(!autre.busy());
}

// A print PC that lost the server prints the queue again, without a hand on it, once the
// server answers: the loss starts the data layer's retries, and the next pass after the
// reconnection picks the job up.
TEST_F(ImpressionAutoBd, ReprendSeuleApresUnePerteDeConnexion)
{
    class BaseRelayee : public DatabaseServiceTest {
    public:
        using DatabaseService::definirIntervalleReconnexion;
    };
    ProxyTcp relais(static_cast<unsigned short>(ServeurTest::actuel().port));
    const QByteArray port = qgetenv("TARMELON_BD_PORT");
    // The variable points to the relay only while parRelais is built, then gets its value back.
    // Other connections keep going straight to the server.
    qputenv("TARMELON_BD_PORT", QByteArray::number(relais.port()));
    BaseRelayee parRelais;
    qputenv("TARMELON_BD_PORT", port);
    parRelais.definirIntervalleReconnexion(300);
    parRelais.init(ServeurTest::actuel().motDePasseUtilisateur);
    ASSERT_TRUE(parRelais.connecte());
    AuthService authRelais(parRelais);
    ImpressionAutoService poste(authRelais, parRelais);
    poste.composer(imprimantesFausses(faux, pont));
    poste.definirIntervalle(100);
    poste.init();

    relais.suspendre();
    // The loss is seen by a write that was on its way.
    EXPECT_THROW(parRelais.query(QStringLiteral("UPDATE file_impression SET erreur = erreur WHERE id = 0")), ErreurBd);
    EXPECT_FALSE(parRelais.connecte());
    // Written through the fixture's own connection, which does not pass by the suspended relay.
    const int f = vente();
    const int ticket = job(TypesImpression::ticketVente, f);
    // Long enough for about seven passes at 100 ms and two reconnection attempts at 300 ms, none
    // of which may print while the relay is suspended.
    QTest::qWait(700);
    EXPECT_FALSE(imprime(ticket));

    relais.reprendre();
    ASSERT_TRUE(QTest::qWaitFor([&] { return imprime(ticket); }, 3000));
    EXPECT_TRUE(parRelais.connecte());
    EXPECT_EQ(faux->liste(), QStringList{QStringLiteral("ticket_vente %1").arg(f)});
    poste.arreter();
    ATTENDRE_FILE(!poste.busy());
}

// The A4/A5 documents through the document layer, on a fake system printer.
class ImpressionDocumentsBd : public ImpressionAutoBd {
protected:
    void SetUp() override
    {
        ImpressionAutoBd::SetUp();
        // The composition is reached by static calls and outlives the test, so the present one is
        // kept for TearDown. Only its bridge is replaced.
        ancienne = TicketPrinterService::composition();
        CompositionImpression c = ancienne;
        c.pont = pont;
        TicketPrinterService::composer(c);
        reglerSecondaire(QStringLiteral("Bureau"), QStringLiteral("A5"));
        // Takes the place of the fakes composed by the base SetUp: jobs now go through the
        // document layer and end at the fake bridge, which keeps their PDFs.
        service->composer(imprimantesFileImpressionSysteme());
    }
    void TearDown() override
    {
        TicketPrinterService::composer(ancienne);
        TicketPrinterService::viderCache();
        ImpressionAutoBd::TearDown();
    }
    static void reglerSecondaire(const QString& imprimante, const QString& format)
    {
        Preferences::ecrire(QStringLiteral("tp_facture_secondaire"), imprimante);
        Preferences::ecrire(QStringLiteral("tp_facture_secondaire_format"), format);
        // The printer settings are cached; without this the next print could still use the former
        // printer or format.
        TicketPrinterService::viderCache();
    }
    pdf_outils::Infos page(int rang, const QString& nom)
    {
        // The bridge is filled by the printing thread, hence the lock. A rank without a job gives
        // an empty PDF.
        QMutexLocker l(&pont->verrou);
        return pdf_outils::infos(pdf_outils::sauver(pont->travaux.value(rang).pdf, nom));
    }

    CompositionImpression ancienne;
};

TEST_F(ImpressionDocumentsBd, FactureA5EtArretAuFormatDeLaBoutique)
{
    // If the shop's format were A5 too, an A5 invoice would prove nothing about the secondary
    // printer's setting.
    ASSERT_NE(ParametresService(*db).getConfig().formatFacture, QStringLiteral("A5"));
    const int f = vente(12500);
    const int facture = job(TypesImpression::factureA4A5, f, std::nullopt, 20);
    const int arretPdf = job(TypesImpression::arretCaissePdf, arret(), std::nullopt, 10);
    passe();
    EXPECT_TRUE(imprime(facture)) << colonne(facture, "erreur").toStdString();
    EXPECT_TRUE(imprime(arretPdf)) << colonne(arretPdf, "erreur").toStdString();
    // The invoice was queued 20 s back and the closing 10 s back, so they are jobs 0 and 1. The
    // count is a fatal check because both are read by index below.
    ASSERT_EQ(pont->travaux.size(), 2);
    EXPECT_EQ(pont->travaux[0].imprimante, QStringLiteral("Bureau"));
    EXPECT_EQ(pont->travaux[0].titre, QStringLiteral("TARMELON - Facture"));

    // The invoice in the secondary printer's A5, the closing in the shop's A4.
    const pdf_outils::Infos a5 = page(0, QStringLiteral("file_impression_facture_a5"));
    // Sizes are in PDF points, 72 to the inch. A5 is 148 × 210 mm: 148 / 25.4 × 72 = 419.5 and 210
    // / 25.4 × 72 = 595.3. The margin of 1.5 points is about half a millimetre.
    EXPECT_NEAR(a5.largeur, 419.5, 1.5);
    EXPECT_NEAR(a5.hauteur, 595.3, 1.5);
    const pdf_outils::Infos a4 = page(1, QStringLiteral("file_impression_arret_a4"));
    EXPECT_NEAR(a4.largeur, 595.3, 1.5);
    EXPECT_NEAR(a4.hauteur, 841.9, 1.5);
}

TEST_F(ImpressionDocumentsBd, ImprimantesAbsentesOuRefusLaissentLeTravailEnAttente)
{
    const int f = vente();
    // An empty `attendu` means that the print must succeed, and `choisie` then names the printer
    // that must receive it. A chosen printer that is missing is an error, with no fallback to
    // another one; with no choice made, the first in the list is taken.
    struct Cas {
        const char* nom;
        QStringList imprimantes;
        QString secondaire;
        bool refuse;
        QString attendu;
        QString choisie;
    };
    const Cas cas[] = {
        {"absente", {"Bureau"}, "Salle", false, "Imprimante « Salle » introuvable", {}},
        {"aucune", {}, "", false, "Aucune imprimante détectée sur ce poste", {}},
        {"refus", {"Bureau"}, "Bureau", true,
         "Erreur impression Facture : le service d'impression a refusé le document", {}},
        {"premiere sans défaut", {"Comptoir", "Bureau"}, "", false, {}, "Comptoir"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        sql("DELETE FROM file_impression");
        {
            // The bridge outlives each case, so its printers, recorded jobs and refusal are all
            // set again, including the reset of a refusal left by the case before.
            QMutexLocker l(&pont->verrou);
            pont->liste = c.imprimantes;
            pont->travaux.clear();
            if (c.refuse)
                pont->refus = EchecTravailSysteme{EchecTravailSysteme::Nature::Refus,
                                                  QStringLiteral("le service d'impression a refusé le document")};
            else
                pont->refus.reset();
        }
        reglerSecondaire(c.secondaire, QStringLiteral("A4"));
        const int j = job(TypesImpression::factureA4A5, f);
        const std::optional<QString> message = service->imprimerJobFileImpression(lire(j), true);
        if (c.attendu.isEmpty()) {
            EXPECT_EQ(message, std::nullopt);
            EXPECT_TRUE(imprime(j));
            ASSERT_EQ(pont->travaux.size(), 1);
            EXPECT_EQ(pont->travaux[0].imprimante, c.choisie);
        } else {
            // The caller and the row get the same text. The job keeps no claim and no printing
            // time, so it can be tried again as soon as the printer is back.
            EXPECT_EQ(message, c.attendu);
            EXPECT_EQ(colonne(j, "erreur"), c.attendu);
            EXPECT_FALSE(imprime(j));
            EXPECT_EQ(colonne(j, "pris_par"), QStringLiteral("∅"));
        }
    }
}

} // namespace
