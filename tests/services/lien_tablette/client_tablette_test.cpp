#include "services/lien_tablette/client_tablette.h"
#include "services/lien_tablette/demande_tablette.h"

#include "core/tablette/chiffrement_tablette.h"
#include "core/utils/tache.h"
#include "support/attente.h"
#include "support/surveillance_gui.h"
#include "support/tablette_factice.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>

#include <atomic>
#include <thread>

namespace {

// The same id and key go to the fake and to the clients. Changing one side alone would make sealed
// messages unreadable to the other.
const QString appareilEssai = QStringLiteral("0123456789abcdef0123456789abcdef");
const QByteArray cleEssai = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");

// A query result without rows. `aff` and `id` are JSON values rather than integers so that a test
// can choose how the number is written, such as 3.0.
QJsonObject resultatVide(const QJsonValue& aff = 0, const QJsonValue& id = 0)
{
    return {{QStringLiteral("lignes"), QJsonArray()}, {QStringLiteral("aff"), aff}, {QStringLiteral("id"), id}};
}

// A port of 127.0.0.1 on which nothing listens.
quint16 portFerme()
{
    // Port 0 lets the system pick a free port. The server closes when the function returns, so the
    // number handed back has no listener left and a connection to it is refused.
    QTcpServer serveur;
    serveur.listen(QHostAddress::LocalHost, 0);
    return serveur.serverPort();
}

// googletest builds a new fixture for each test, so the recorded requests and the installed
// answers start empty. Within one test both accumulate, which is why many checks look only at the
// last operations.
class ClientTabletteTest : public ::testing::Test {
protected:
    // Whatever the fake noted as an anomaly during the exchanges fails the test here, even when
    // the test's own expectations passed.
    void TearDown() override { EXPECT_TRUE(tablette.anomalies().isEmpty()) << tablette.anomalies().join(u", ").toStdString(); }

    // Answers `op` with `reponse` and every other operation as the fake does by default.
    void repondre(const QString& op, const TabletteFactice::Reponse& reponse)
    {
        // Wraps the fixed answer in a function that ignores the request, then goes through the
        // other overload, so both forms share the same table.
        repondre(op, [reponse](const TabletteFactice::Requete&) { return reponse; });
    }
    void repondre(const QString& op, TabletteFactice::Repondeur repondeur)
    {
        // repondreApi takes one handler for all operations, so those the test leaves alone need an
        // answer here: a text id for begin, "pong" for ping, an empty result for the rest, such as
        // exec or commit.
        auto defaut = [this](const TabletteFactice::Requete& r) {
            if (r.op() == QLatin1String("begin")) return tablette.ok(QStringLiteral("tx-1"));
            if (r.op() == QLatin1String("ping")) return tablette.ok(QStringLiteral("pong"));
            return tablette.ok(resultatVide());
        };
        // A second call for the same operation replaces its answer, and answers set for other
        // operations stay. After query then ping, both are in force until the end of the test.
        reponses_.insert(op, std::move(repondeur));
        // The lookup happens at each request rather than at installation, so the handler follows
        // the current content of the table.
        tablette.repondreApi([this, defaut](const TabletteFactice::Requete& r) {
            const auto trouve = reponses_.constFind(r.op());
            return trouve != reponses_.constEnd() ? (*trouve)(r) : defaut(r);
        });
    }

    TabletteFactice tablette{appareilEssai, cleEssai};

private:
    // Responders by operation name; an operation missing from it gets the default answer.
    QHash<QString, TabletteFactice::Repondeur> reponses_;
};

// The guaranteed copy elision keeps the client where it was built.
#define CLIENT(nom, ...) ClientTablette nom(QStringLiteral("127.0.0.1"), appareilEssai, cleEssai, tablette.port() __VA_OPT__(,) __VA_ARGS__)

// Runs one query per kind of bad answer and compares nature, text and exception type. A 403 counts
// as a refusal when `refus` is absent or a text; with a number in it, the answer is merely
// unreadable, of nature Serveur.
TEST_F(ClientTabletteTest, ChaqueSorteDeReponseDonneSonErreur)
{
    // Same device id but another key of the same length, 16 bytes: what it seals is well formed
    // and still cannot be opened by the client under test.
    TabletteFactice autre(appareilEssai, QByteArray(16, 'k'));
    // `cas` labels the failure messages, and `refus` says whether the error must be an
    // AppareilRefuseException.
    const struct {
        const char* cas;
        TabletteFactice::Reponse reponse;
        ErreurBd::Nature nature;
        QString message;
        bool refus;
    } cas[] = {
        {"403 sans refus", TabletteFactice::brute(403, "{}"), ErreurBd::Nature::Refus, QStringLiteral("Refusé"), true},
        {"403 avec refus", TabletteFactice::brute(403, R"({"refus":"Appareil retiré"})"), ErreurBd::Nature::Refus,
         QStringLiteral("Appareil retiré"), true},
        {"500 sans refus", TabletteFactice::brute(500, "{}"), ErreurBd::Nature::Serveur, QStringLiteral("Tablette : erreur 500"), false},
        {"500 avec refus", TabletteFactice::brute(500, R"({"refus":"disque plein"})"), ErreurBd::Nature::Serveur,
         QStringLiteral("Tablette : disque plein"), false},
        {"page HTML en 502", TabletteFactice::brute(502, "<html>Bad gateway</html>", "text/html"), ErreurBd::Nature::Serveur,
         QStringLiteral("Réponse de la tablette illisible."), false},
        {"page HTML en 200", TabletteFactice::brute(200, "<html></html>", "text/html"), ErreurBd::Nature::Serveur,
         QStringLiteral("Réponse de la tablette illisible."), false},
        {"403 au refus non texte", TabletteFactice::brute(403, R"({"refus":3})"), ErreurBd::Nature::Serveur,
         QStringLiteral("Réponse de la tablette illisible."), false},
        {"erreur avec ok", tablette.scellee({{QStringLiteral("erreur"), QStringLiteral("Table inconnue")}, {QStringLiteral("ok"), resultatVide()}}),
         ErreurBd::Nature::Serveur, QStringLiteral("Table inconnue"), false},
        {"scellée sous une autre clé", autre.ok(resultatVide()), ErreurBd::Nature::Serveur,
         QStringLiteral("Réponse de la tablette illisible."), false},
        {"ok qui n'est pas un résultat", tablette.ok(QStringLiteral("pong")), ErreurBd::Nature::Serveur,
         QStringLiteral("Réponse de la tablette illisible."), false},
    };
    // One client serves all the cases, so an error that left it unusable would show in the ping
    // that follows or in the next case.
    CLIENT(c);
    for (const auto& un : cas) {
        repondre(QStringLiteral("query"), un.reponse);
        try {
            c.query(QStringLiteral("SELECT 1"));
            ADD_FAILURE() << un.cas << " : aucune erreur";
        } catch (const ErreurBd& e) {
            EXPECT_EQ(e.nature(), un.nature) << un.cas;
            EXPECT_EQ(e.message(), un.message) << un.cas;
            EXPECT_FALSE(e.connexionPerdue()) << un.cas;
            // The catch takes a reference to the base class, so the cast still sees the real type.
            // Comparing with `refus` checks both directions: the exception is required for the two
            // plain refusals and forbidden for the other cases.
            EXPECT_EQ(dynamic_cast<const AppareilRefuseException*>(&e) != nullptr, un.refus) << un.cas;
        }
        // A refusal or an error of the tablet is no loss: ping still goes through on the same client.
        EXPECT_TRUE(c.ping()) << un.cas;
    }
}

// ping reports failure by returning false. A refusal, a server error, another text, a null, an
// HTML page and a closed port must all end that way, without an exception reaching the caller.
TEST_F(ClientTabletteTest, PingNeReussitQueSurPong)
{
    CLIENT(c);
    EXPECT_TRUE(c.ping());
    const TabletteFactice::Reponse autres[] = {TabletteFactice::brute(403, R"({"refus":"inconnu"})"), TabletteFactice::brute(500, "{}"),
                                               tablette.ok(QStringLiteral("pang")), tablette.ok(QJsonValue()),
                                               TabletteFactice::brute(200, "<html/>")};
    for (const auto& reponse : autres) {
        repondre(QStringLiteral("ping"), reponse);
        EXPECT_FALSE(c.ping());
    }
    // The port is fixed at construction, so the case with nobody listening needs a client of its
    // own.
    ClientTablette absente(QStringLiteral("127.0.0.1"), appareilEssai, cleEssai, portFerme());
    EXPECT_FALSE(absente.ping());
}

TEST_F(ClientTabletteTest, QueryEnvoieLaRequeteEtLitLeResultat)
{
    CLIENT(c);
    // `aff` is written as a double on purpose: 3.0 must come out as the unsigned count 3, just as
    // the integer 41 becomes the insert id.
    repondre(QStringLiteral("query"), tablette.ok(resultatVide(3.0, 41)));
    const ResultatSql sans = c.query(QStringLiteral("UPDATE produits SET prix = 1"));
    EXPECT_TRUE(sans.rows.isEmpty());
    EXPECT_EQ(sans.affectedRows, 3u);
    EXPECT_EQ(sans.lastInsertID, 41u);

    // One value per JSON type, to pin down the conversion to text: 12.0 must read as "12" without
    // decimals, and the null must stay distinguishable through estNul.
    const QJsonObject ligne{{QStringLiteral("nom"), QStringLiteral("Eau")}, {QStringLiteral("prix"), 12.0},
                            {QStringLiteral("actif"), 1}, {QStringLiteral("note"), QJsonValue()}};
    repondre(QStringLiteral("query"), tablette.ok(QJsonObject{{QStringLiteral("lignes"), QJsonArray{ligne}},
                                                              {QStringLiteral("aff"), 3}, {QStringLiteral("id"), 41}}));
    const ResultatSql avec = c.query(QStringLiteral("SELECT * FROM produits WHERE id = :id AND nom = :nom"),
                                     {{QStringLiteral("id"), 7}, {QStringLiteral("nom"), QStringLiteral("Eau")}});
    ASSERT_EQ(avec.rows.size(), 1);
    EXPECT_EQ(avec.rows[0].texte(QStringLiteral("nom")), QStringLiteral("Eau"));
    EXPECT_EQ(avec.rows[0].texte(QStringLiteral("prix")), QStringLiteral("12"));
    EXPECT_EQ(avec.rows[0].texte(QStringLiteral("actif")), QStringLiteral("1"));
    EXPECT_TRUE(avec.rows[0].estNul(QStringLiteral("note")));
    // With a row present the two counters are ignored: the answer carries 3 and 41, yet both must
    // read 0.
    EXPECT_EQ(avec.affectedRows, 0u);
    EXPECT_EQ(avec.lastInsertID, 0u);

    const QList<TabletteFactice::Requete> requetes = tablette.requetes();
    // Exactly two requests for two queries: building the client sends nothing by itself.
    ASSERT_EQ(requetes.size(), 2);
    EXPECT_EQ(requetes[0].entetes.value("content-type"), QByteArray("application/json"));
    // `p` present and null without parameters; the fields between `op` and `t` in the link's order.
    EXPECT_TRUE(requetes[0].texteCharge.startsWith(R"({"op":"query","sql":"UPDATE produits SET prix = 1","p":null,"t":)"))
        << requetes[0].texteCharge.toStdString();
    // Compared as JSON objects, so the order of the parameters does not matter here, unlike the
    // text comparison above.
    EXPECT_EQ(requetes[1].charge.value(QStringLiteral("p")).toObject(),
              (QJsonObject{{QStringLiteral("id"), 7}, {QStringLiteral("nom"), QStringLiteral("Eau")}}));
}

// Follows one transaction from end to end: the text answered to begin comes back as `tx` in exec
// and commit, and the value returned by the function becomes the value of transaction().
TEST_F(ClientTabletteTest, TransactionReussieEnvoieBeginExecCommit)
{
    repondre(QStringLiteral("begin"), tablette.ok(QStringLiteral("tx-42")));
    repondre(QStringLiteral("exec"), tablette.ok(resultatVide(1, 9)));
    CLIENT(c);
    const quint64 id = c.transaction([](ConnexionSql& cx) {
        const quint64 insere = cx.execute(QStringLiteral("INSERT INTO t VALUES (:v)"), {{QStringLiteral("v"), 5}}).lastInsertID;
        try {
            // close must fail locally. The error is caught inside the function because, if it
            // escaped, the transaction would be rolled back instead of committed.
            cx.close();
            ADD_FAILURE() << "close accepté";
        } catch (const ErreurBd& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Opération indisponible via la tablette : close"));
        }
        return insere;
    });
    EXPECT_EQ(id, 9u);
    EXPECT_EQ(tablette.operations(), (QStringList{"begin", "exec", "commit"})); // close sent nothing
    const QList<TabletteFactice::Requete> requetes = tablette.requetes();
    // The raw string needs its own delimiter `x`: the SQL ends with a parenthesis followed by a
    // quote, which would close a plain raw string too early.
    EXPECT_TRUE(requetes[1].texteCharge.startsWith(R"x({"op":"exec","tx":"tx-42","sql":"INSERT INTO t VALUES (:v)","p":{"v":5},"t":)x"))
        << requetes[1].texteCharge.toStdString();
    EXPECT_TRUE(requetes[2].texteCharge.startsWith(R"({"op":"commit","tx":"tx-42","t":)"));
}

// Goes through the failures in the order of a transaction: the function itself, a statement, the
// commit, then the begin. The caller must get the first error, whatever the rollback does.
TEST_F(ClientTabletteTest, TransactionEchoueeEssaieLeRollbackEtRendLaPremiereErreur)
{
    // Each call builds a client, but the fake keeps recording across calls, so only the tail is
    // compared. After the second call six operations are recorded, and mid(6 - 3) gives the last
    // three.
    const auto echec = [&](const QString& premiereErreur, const QStringList& ops) {
        CLIENT(c);
        try {
            c.transaction([](ConnexionSql& cx) {
                cx.execute(QStringLiteral("UPDATE t SET v = 1"));
                // Thrown after a successful statement, so there is an open transaction to roll
                // back. It is an Erreur of the caller's own, and its message must come out
                // unchanged.
                throw Erreur(QStringLiteral("Stock insuffisant"));
            });
            ADD_FAILURE() << "aucune erreur";
        } catch (const Erreur& e) {
            EXPECT_EQ(e.message(), premiereErreur);
        }
        EXPECT_EQ(tablette.operations().mid(tablette.operations().size() - ops.size()), ops);
    };
    // The function fails: rollback, no commit; the rollback's own failure is not what the caller sees.
    echec(QStringLiteral("Stock insuffisant"), {"begin", "exec", "rollback"});
    // This failing rollback stays installed for the rest of the test, so the later cases also run
    // with a rollback that goes wrong.
    repondre(QStringLiteral("rollback"), TabletteFactice::brute(500, "{}"));
    echec(QStringLiteral("Stock insuffisant"), {"begin", "exec", "rollback"});

    // A statement refused by the tablet, then a commit refused: rollback after each.
    CLIENT(c);
    repondre(QStringLiteral("exec"), tablette.erreur(QStringLiteral("Duplicate entry")));
    EXPECT_THROW(c.transaction([](ConnexionSql& cx) { cx.execute(QStringLiteral("INSERT")); }), ErreurBd);
    EXPECT_EQ(tablette.operations().mid(tablette.operations().size() - 3), (QStringList{"begin", "exec", "rollback"}));
    // exec must succeed again, otherwise the next transaction would stop there and its commit
    // would never be sent.
    repondre(QStringLiteral("exec"), tablette.ok(resultatVide()));
    repondre(QStringLiteral("commit"), tablette.erreur(QStringLiteral("Deadlock found")));
    try {
        c.transaction([](ConnexionSql& cx) { cx.execute(QStringLiteral("INSERT")); });
        ADD_FAILURE() << "commit accepté";
    } catch (const ErreurBd& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Deadlock found"));
        // The tablet's sealed error is a definite answer to the commit, so the outcome is known
        // even though the commit failed.
        EXPECT_FALSE(e.issueInconnue());
    }
    EXPECT_EQ(tablette.operations().mid(tablette.operations().size() - 4), (QStringList{"begin", "exec", "commit", "rollback"}));

    // A refused begin: nothing else is sent, the function never runs.
    const qsizetype avant = tablette.operations().size();
    repondre(QStringLiteral("begin"), TabletteFactice::brute(403, "{}"));
    bool appelee = false;
    EXPECT_THROW(c.transaction([&](ConnexionSql&) { appelee = true; }), AppareilRefuseException);
    EXPECT_FALSE(appelee);
    // Skipping the `avant` operations recorded earlier leaves what this transaction sent: begin
    // alone, without a rollback, since no transaction was opened.
    EXPECT_EQ(tablette.operations().mid(avant), QStringList{"begin"});
    // A begin whose ok is not a text.
    repondre(QStringLiteral("begin"), tablette.ok(QJsonValue(3)));
    // The number 3 cannot serve as a transaction id. `appelee` is still false from the case
    // before, so the check that follows covers this call as well.
    EXPECT_THROW(c.transaction([&](ConnexionSql&) { appelee = true; }), ErreurBd);
    EXPECT_FALSE(appelee);
}

// The commit is sent and its answer held back, so the client cannot tell whether it was applied.
// The rollback then fails with a 500, which must not replace the unknown-outcome error.
TEST_F(ClientTabletteTest, CommitSansReponseDonneIssueInconnuePuisRollback)
{
    repondre(QStringLiteral("commit"), TabletteFactice::retenue());
    repondre(QStringLiteral("rollback"), TabletteFactice::brute(500, "{}"));
    // 300 ms is the time limit of an exchange; it keeps the wait for the held commit short.
    CLIENT(c, 300);
    try {
        c.transaction([](ConnexionSql& cx) { cx.execute(QStringLiteral("INSERT")); });
        ADD_FAILURE() << "aucune erreur";
    } catch (const ErreurBd& e) {
        EXPECT_TRUE(e.issueInconnue());
        EXPECT_TRUE(e.connexionPerdue());
        EXPECT_EQ(e.message(), ErreurBd::messageIssueInconnue());
    }
    EXPECT_EQ(tablette.operations(), (QStringList{"begin", "exec", "commit", "rollback"}));
}

// Once a commit has left, only the tablet's own sealed answer says what became of it: any
// other answer (which whoever sits between could have cut, garbled or made) leaves the outcome
// unknown, and a rollback is still tried.
TEST_F(ClientTabletteTest, CommitReponduAutrementQueParLaTabletteDonneIssueInconnue)
{
    TabletteFactice autre(appareilEssai, QByteArray(16, 'k'));
    // A valid sealed body, kept so that the first case can send just its first half with status
    // 200.
    const QByteArray scelle = tablette.scellee({}).corps;
    const struct {
        const char* cas;
        TabletteFactice::Reponse reponse;
    } cas[] = {
        {"moitié du corps", TabletteFactice::brute(200, scelle.left(scelle.size() / 2))},
        {"texte HTML", TabletteFactice::brute(200, "<html><body>Passerelle</body></html>", "text/html")},
        {"page HTML en 502", TabletteFactice::brute(502, "<html>Bad gateway</html>", "text/html")},
        {"scellée sous une autre clé", autre.scellee({})},
        {"statut 500", TabletteFactice::brute(500, "{}")},
        {"statut 500 avec refus", TabletteFactice::brute(500, R"({"refus":"disque plein"})")},
        {"statut 403", TabletteFactice::brute(403, R"({"refus":"Appareil inconnu"})")},
        {"corps qui n'est pas un objet", TabletteFactice::brute(200, "[]")},
    };
    CLIENT(c);
    // The 403 and 500 answers that give a refusal or a server error for a query must give an
    // unknown outcome here, because a commit had already left.
    for (const auto& un : cas) {
        repondre(QStringLiteral("commit"), un.reponse);
        try {
            c.transaction([](ConnexionSql& cx) { cx.execute(QStringLiteral("INSERT")); });
            ADD_FAILURE() << un.cas << " : aucune erreur";
        } catch (const ErreurBd& e) {
            EXPECT_TRUE(e.issueInconnue()) << un.cas << " : " << e.message().toStdString();
            EXPECT_EQ(e.message(), ErreurBd::messageIssueInconnue()) << un.cas;
        }
        // Looks at the last four operations because earlier cases have left theirs in the record.
        EXPECT_EQ(tablette.operations().mid(tablette.operations().size() - 4), (QStringList{"begin", "exec", "commit", "rollback"}))
            << un.cas;
    }
}

// The same key seals both ways: a request sent back to the station, or an answer naming
// another request, says nothing of what the tablet did.
TEST_F(ClientTabletteTest, UneReponseDoitRepondreACetteDemande)
{
    // Seals the request's own content and sends it back. It opens under the right key, so the key
    // alone cannot reveal that it is not an answer.
    const auto renvoyee = [this](const TabletteFactice::Requete& r) { return tablette.scellee(r.charge); };
    CLIENT(c);
    // The station's own commit reflected with status 200: never a success.
    repondre(QStringLiteral("commit"), renvoyee);
    try {
        c.transaction([](ConnexionSql& cx) { cx.execute(QStringLiteral("INSERT")); });
        ADD_FAILURE() << "commit renvoyé accepté";
    } catch (const ErreurBd& e) {
        EXPECT_TRUE(e.issueInconnue()) << e.message().toStdString();
    }
    // Reflected query and ping: lost connections, no result.
    repondre(QStringLiteral("query"), renvoyee);
    try {
        c.query(QStringLiteral("SELECT 1"));
        ADD_FAILURE() << "requête renvoyée acceptée";
    } catch (const ErreurBd& e) {
        EXPECT_TRUE(e.connexionPerdue());
    }
    repondre(QStringLiteral("ping"), renvoyee);
    EXPECT_FALSE(c.ping());

    // A tablet that echoes the nonce: its own is accepted, another's (an old pong replayed) not.
    QString nonceEcho;
    // Captures `nonceEcho` by reference, so assigning it later changes the answer without
    // installing a new one. While it is empty, the request's own `n` is returned.
    repondre(QStringLiteral("ping"), [&](const TabletteFactice::Requete& r) {
        return tablette.scellee({{QStringLiteral("ok"), QStringLiteral("pong")},
                                 {QStringLiteral("n"), nonceEcho.isEmpty() ? r.charge.value(QStringLiteral("n")) : QJsonValue(nonceEcho)}});
    });
    EXPECT_TRUE(c.ping());
    // The next pong is sealed with the right key and has the right text; only its `n` differs from
    // the request's, and that must be enough to reject it.
    nonceEcho = QStringLiteral("ancien");
    EXPECT_FALSE(c.ping());

    // A commit or rollback answered `{}`: their answer is not read.
    repondre(QStringLiteral("commit"), tablette.scellee({}));
    repondre(QStringLiteral("rollback"), tablette.scellee({}));
    EXPECT_NO_THROW(c.transaction([](ConnexionSql& cx) { cx.execute(QStringLiteral("INSERT")); }));
    EXPECT_EQ(tablette.operations().mid(tablette.operations().size() - 3), (QStringList{"begin", "exec", "commit"}));
}

TEST_F(ClientTabletteTest, PannesReseauEtDelaiSontDesConnexionsPerdues)
{
    ClientTablette absente(QStringLiteral("127.0.0.1"), appareilEssai, cleEssai, portFerme());
    try {
        absente.query(QStringLiteral("SELECT 1"));
        ADD_FAILURE() << "aucune erreur";
    } catch (const ErreurBd& e) {
        EXPECT_TRUE(e.connexionPerdue());
        // ConnexionAvant marks a loss before anything was sent, as opposed to one where the tablet
        // may have acted.
        EXPECT_EQ(e.nature(), ErreurBd::Nature::ConnexionAvant);
    }
    // A refused connection under a commit: nothing was sent, so nothing is unknown.
    try {
        absente.transaction([](ConnexionSql&) {});
        ADD_FAILURE() << "aucune erreur";
    } catch (const ErreurBd& e) {
        EXPECT_FALSE(e.issueInconnue());
    }

    // A held answer: the exchange ends at its bound (not before; after it, only a hang is
    // caught: a busy machine may wake the transport late), run from a worker while the GUI
    // thread is never held.
    constexpr int borne = 1000;
    repondre(QStringLiteral("query"), TabletteFactice::retenue());
    CLIENT(c, borne);
    QObject contexte;
    QElapsedTimer chrono;
    // Both callbacks fill it, so the wait also ends on an unexpected result, and the comparison
    // below then shows "résultat" instead of a bare timeout.
    std::optional<QString> message;
    // Stays at -1 if the failure callback does not run, which makes the lower bound check fail.
    qint64 duree = -1;
    SurveillanceGui surveillance;
    chrono.start();
    lancerTache(&contexte, [&c] { return c.query(QStringLiteral("SELECT 1")); },
                [&](const ResultatSql&) { message = QStringLiteral("résultat"); },
                [&](const QString& m) {
                    duree = chrono.elapsed();
                    message = m;
                });
    // Allows 30 × 1000 = 30 000 ms, more than the 10 000 ms accepted for the duration, so a slow
    // end is reported by the duration check and not by the wait. It also keeps `c` alive while the
    // task uses it by reference.
    ATTENDRE_MS(message.has_value(), 30 * borne);
    surveillance.arreter();
    EXPECT_EQ(*message, QStringLiteral("La tablette n'a pas répondu à temps."));
    EXPECT_GE(duree, borne);
    EXPECT_LT(duree, 10 * borne);
    EXPECT_GUI_LIBRE(surveillance, 100);

    // The same held answer to a ping is only false.
    repondre(QStringLiteral("ping"), TabletteFactice::retenue());
    // Uses the same client, so this ping also waits for the 1000 ms limit before giving false.
    EXPECT_FALSE(c.ping());
}

TEST_F(ClientTabletteTest, FermerArreteLesEchangesEnCours)
{
    // A time limit of 40 s: the close ends the exchange long before it (the message is the
    // close's either way once the client is closed, so the time tells them apart).
    repondre(QStringLiteral("query"), TabletteFactice::retenue());
    CLIENT(c, 40'000);
    // Carries the exception out of the thread, where it could not be left to escape. It is read
    // after join(), so the two threads do not touch it at the same time.
    std::optional<ErreurBd> erreur;
    QElapsedTimer chrono;
    chrono.start();
    std::thread fil([&] {
        try {
            c.query(QStringLiteral("SELECT 1"));
        } catch (const ErreurBd& e) {
            erreur = e;
        }
    });
    // Waits until the fake has recorded the query, so that fermer() meets an exchange in progress
    // and not one yet to start.
    ATTENDRE(tablette.operations().size() == 1);
    c.fermer();
    fil.join();
    // Half of the 40 000 ms limit: an exchange ended by its own timeout could not pass.
    EXPECT_LT(chrono.elapsed(), 20'000);
    ASSERT_TRUE(erreur.has_value());
    EXPECT_TRUE(erreur->connexionPerdue());
    EXPECT_EQ(erreur->message(), QStringLiteral("La liaison avec la tablette est fermée."));
    EXPECT_THROW(c.query(QStringLiteral("SELECT 1")), ErreurBd);
    // Still one operation: the query made after fermer() failed without sending anything.
    EXPECT_EQ(tablette.operations().size(), 1);
}

TEST_F(ClientTabletteTest, LesReponsesSontPlafonnees)
{
    // 256 MiB take a while on a busy machine: the time limit is made far longer than the
    // test may run, so that only the cap can end the exchange.
    repondre(QStringLiteral("query"), TabletteFactice::sansFin());
    // 10 × 60 × 1000 = 600 000 ms, ten minutes.
    CLIENT(c, 10 * 60 * 1000);
    try {
        c.query(QStringLiteral("SELECT 1"));
        ADD_FAILURE() << "aucune erreur";
    } catch (const ErreurBd& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Réponse de la tablette trop volumineuse."));
        EXPECT_FALSE(e.connexionPerdue());
    }
    // A default-built key pair is enough, since these pairing calls test the size of the answer
    // and nothing is decrypted.
    const DemandeTablette demande(QStringLiteral("127.0.0.1"), QStringLiteral("Caisse"), appareilEssai, PaireRsa());
    tablette.repondreJumelage([](const TabletteFactice::Requete&) { return TabletteFactice::sansFin(); });
    EXPECT_THROW(ClientTablette::demander(demande, tablette.port()), ErreurBd);
    // An announced length over the cap, and one right at it.
    QByteArray juste = "{\"x\":\"" + QByteArray(ClientTablette::plafondJumelage - 9, 'a') + "\"}";
    ASSERT_EQ(juste.size(), ClientTablette::plafondJumelage - 1);
    // Trailing spaces are valid JSON, so only the size changes: one space reaches the cap exactly
    // and passes, two exceed it by one byte and must fail.
    for (const auto& [corps, accepte] : {std::pair{juste + " ", true}, std::pair{juste + "  ", false}}) {
        tablette.repondreJumelage([corps](const TabletteFactice::Requete&) { return TabletteFactice::brute(200, corps); });
        if (accepte) EXPECT_NO_THROW(ClientTablette::demander(demande, tablette.port()));
        else EXPECT_THROW(ClientTablette::demander(demande, tablette.port()), ErreurBd);
    }
}

// Adds an RSA pair to the fixture. It is generated once for the suite, not per test, because
// generation is slow; the tests only read it.
class JumelageTest : public ClientTabletteTest {
protected:
    static void SetUpTestSuite()
    {
        QFuture<PaireRsa> futur = ChiffrementTablette::genererPaire();
        // qWaitFor keeps processing events while the pair is generated, for up to 60 s, where
        // blocking on the future would stop the event loop.
        ASSERT_TRUE(QTest::qWaitFor([&] { return futur.isFinished(); }, 60000));
        paire_ = new PaireRsa(futur.result());
    }
    static void TearDownTestSuite()
    {
        delete paire_;
        paire_ = nullptr;
    }
    DemandeTablette demande() const
    {
        // Needs the pair made by SetUpTestSuite. It uses the fixture's device id, which the tests
        // expect to find in the bodies sent.
        return DemandeTablette(QStringLiteral("127.0.0.1"), QStringLiteral("Caisse 2"), appareilEssai, *paire_);
    }
    // Static because the suite's set-up and tear-down run without a fixture object; owned by the
    // suite and deleted in TearDownTestSuite.
    static inline PaireRsa* paire_ = nullptr;
};

TEST_F(JumelageTest, DemanderEnvoieLaDemandeEnClair)
{
    tablette.repondreJumelage([](const TabletteFactice::Requete&) { return TabletteFactice::brute(200, R"({"recu":true})"); });
    EXPECT_EQ(ClientTablette::demander(demande(), tablette.port()).value(QStringLiteral("recu")), QJsonValue(true));
    const QList<TabletteFactice::Requete> requetes = tablette.requetes();
    ASSERT_EQ(requetes.size(), 1);
    EXPECT_EQ(requetes[0].chemin, QStringLiteral("/jumelage/demande"));
    EXPECT_EQ(requetes[0].entetes.value("content-type"), QByteArray("application/json"));
    // Compares the raw bytes, which fixes the order of the fields as well as their values and
    // shows that the request is not sealed.
    EXPECT_EQ(requetes[0].corps, R"({"id":")" + appareilEssai.toUtf8() + R"(","nom":"Caisse 2","plateforme":"windows","cle_publique":")"
                                     + paire_->clePublique().toUtf8() + "\"}");
    // The status is not read; a body that is not an object is a failure.
    tablette.repondreJumelage([](const TabletteFactice::Requete&) { return TabletteFactice::brute(500, "{}"); });
    EXPECT_NO_THROW(ClientTablette::demander(demande(), tablette.port()));
    tablette.repondreJumelage([](const TabletteFactice::Requete&) { return TabletteFactice::brute(200, "[]"); });
    EXPECT_THROW(ClientTablette::demander(demande(), tablette.port()), ErreurBd);
}

// Polls the pairing state. accepte() is true only with the key in hand: the status "accepte" alone
// does not suffice, and a body without a status reads as "inconnu".
TEST_F(JumelageTest, SuivreLitLEtatEtOuvreLaCle)
{
    const QByteArray cleLien = QByteArray(32, '\x5a');
    // Encrypted with the public key of the suite's pair, as the tablet would do, so suivre() must
    // open it with the private key carried by the request.
    const QString cleChiffree = ChiffrementTablette::chiffrerRsa(paire_->clePublique(), cleLien);
    const struct {
        QByteArray corps;
        QString statut;
        std::optional<QByteArray> cle;
        bool accepte;
    } cas[] = {
        {"{}", QStringLiteral("inconnu"), std::nullopt, false},
        {R"({"statut":"en_attente"})", QStringLiteral("en_attente"), std::nullopt, false},
        {R"({"statut":"accepte"})", QStringLiteral("accepte"), std::nullopt, false}, // still waiting
        {R"({"statut":"refuse"})", QStringLiteral("refuse"), std::nullopt, false},
        {R"({"statut":"accepte","cle":")" + cleChiffree.toUtf8() + "\"}", QStringLiteral("accepte"), cleLien, true},
    };
    for (const auto& un : cas) {
        tablette.repondreJumelage([&un](const TabletteFactice::Requete&) { return TabletteFactice::brute(200, un.corps); });
        const EtatJumelage etat = ClientTablette::suivre(demande(), tablette.port());
        // The label is cut to 40 bytes to keep the long encrypted key out of a failure message.
        EXPECT_EQ(etat.statut, un.statut) << un.corps.left(40).toStdString();
        EXPECT_EQ(etat.cle, un.cle) << un.corps.left(40).toStdString();
        EXPECT_EQ(etat.accepte(), un.accepte) << un.corps.left(40).toStdString();
    }
    // The answer of the last case is still installed, so polling again gives the key again.
    EXPECT_TRUE(ClientTablette::suivre(demande(), tablette.port()).accepte());
    EXPECT_EQ(tablette.requetes().last().chemin, QStringLiteral("/jumelage/etat"));
    // The poll sends the device id alone, without the name or the public key of the first request.
    EXPECT_EQ(tablette.requetes().last().corps, R"({"id":")" + appareilEssai.toUtf8() + "\"}");

    // A key that does not open, or that is not a text: the poll fails.
    for (const QByteArray& corps : {QByteArray(R"({"statut":"accepte","cle":"AAAA"})"), QByteArray(R"({"statut":"accepte","cle":5})")}) {
        tablette.repondreJumelage([corps](const TabletteFactice::Requete&) { return TabletteFactice::brute(200, corps); });
        EXPECT_THROW(ClientTablette::suivre(demande(), tablette.port()), ErreurBd);
    }
    // Nobody there.
    EXPECT_THROW(ClientTablette::suivre(demande(), portFerme()), ErreurBd);
}

} // namespace
