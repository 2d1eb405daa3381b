/*
 * Runs the station's SQL client against a test tablet whose API is answered from a real MariaDB
 * server, and checks the outcome through a second path. A statement goes from `client` to
 * `tablette`, which passes it to `base`; `root` talks to the server directly, to prepare rows and
 * to see what was really stored. The device must be accepted by `base` and the API handler
 * installed before the first request, which `SetUp` does. `TearDown` then requires that the tablet
 * noted no anomaly and that no transaction stayed open. The last two tests add tablets of their
 * own on the same `base`, to cover unknown, paired and refused devices.
 */
#include "support/base_test.h"
#include "support/tablette_sur_base.h"

#include "core/tablette/appareil_refuse_exception.h"
#include "core/tablette/chiffrement_tablette.h"
#include "services/lien_tablette/client_tablette.h"
#include "services/reseau_tablette/demande_acces_service.h"
#include "services/lien_tablette/demande_tablette.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Tablet and client are built with the same identifier and key. Tests about refusal change the
// identifier and keep the key, so that only the identity can explain the refusal.
const QString appareilEssai = QStringLiteral("fedcba9876543210fedcba9876543210");
const QByteArray cleEssai = QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
const QString table = QStringLiteral("essai_tablette_sur_base");

// A station paired with a tablet that serves the test program's database as the shop account.
class TabletteSurBaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = ServeurTest::actuel().connexionRoot();
        // A run stopped before `TearDown` leaves the table behind, and the CREATE below would then
        // fail.
        root->execute(QStringLiteral("DROP TABLE IF EXISTS ") + table);
        // UNIQUE on `nom` is what makes the duplicate insert fail in the transaction test. The
        // nullable columns and the default on `quantite` let inserts give only `nom`, `prix` and
        // `actif`.
        root->execute(QStringLiteral("CREATE TABLE ") + table
                      + QStringLiteral(" (id INT AUTO_INCREMENT PRIMARY KEY, nom VARCHAR(40) NOT NULL UNIQUE, prix DECIMAL(12,2) NOT NULL,"
                                       " actif TINYINT(1) NOT NULL, note VARCHAR(40) NULL, quantite INT NOT NULL DEFAULT 0,"
                                       " cree_le DATETIME NULL)"));
        // The shop account's rights on it, as a start gives them on each of the shop's tables.
        root->execute(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ") + table
                      + QStringLiteral(" TO 'tarmelon_user'@'%'"));
        base.accepter(appareilEssai, cleEssai);
        tablette.repondreApi(base.api());
    }
    void TearDown() override
    {
        // EXPECT rather than ASSERT, so that a failure here still lets the table be dropped below.
        EXPECT_TRUE(tablette.anomalies().isEmpty()) << tablette.anomalies().join(u", ").toStdString();
        // Checked before the DROP, which would wait on the metadata lock of a transaction still
        // open on this table.
        EXPECT_EQ(base.transactionsOuvertes(), 0);
        root->execute(QStringLiteral("DROP TABLE IF EXISTS ") + table);
    }

    // Counts through `root`, outside the link, so it sees committed rows only and adds nothing to
    // the tablet's list of operations. The default condition `1` keeps every row. COUNT gives a
    // row even on an empty table, so `first()` is valid. The condition is pasted into the SQL as
    // it is.
    int nombre(const QString& condition = QStringLiteral("1"))
    {
        return root->execute(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table + QStringLiteral(" WHERE ") + condition)
            .rows.first()
            .texte(QStringLiteral("n"))
            .toInt();
    }

    std::unique_ptr<ConnexionMariaDb> root;
    TabletteSurBase base{ServeurTest::actuel().parametres()};
    TabletteFactice tablette{appareilEssai, cleEssai}; // after `base`, which it calls
    // Declared last because it needs the port of `tablette`; it is also destroyed first, before
    // the tablet it talks to.
    ClientTablette client{QStringLiteral("127.0.0.1"), appareilEssai, cleEssai, tablette.port()};
};

// Every value reads through the link exactly as the same statement gives it on MariaDB:
// the flag "1", the DECIMAL with its scale, NULL, a DATETIME, a negative integer.
TEST_F(TabletteSurBaseTest, LesValeursSeLisentCommeSurMariaDb)
{
    root->execute(QStringLiteral("INSERT INTO ") + table
                  + QStringLiteral(" (nom, prix, actif, note, quantite, cree_le) VALUES"
                                   " ('Eau', 1500, 1, NULL, -3, '2026-05-04 07:08:09'), ('Soda', 0.5, 0, 'frais', 12, NULL)"));
    // Both prices, 1500 and 0.5, pass the 0.25 minimum, and the ORDER BY lets the two results be
    // compared row by row.
    const QString sql = QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE prix >= :min ORDER BY id");
    const ParametresSql p{{QStringLiteral("min"), 0.25}};
    const ResultatSql lu = client.query(sql, p);
    const ResultatSql attendu = root->execute(sql, p);
    // ASSERT, since the rows are indexed below.
    ASSERT_EQ(lu.rows.size(), 2);
    EXPECT_EQ(lu.rows[0].texte(QStringLiteral("actif")), QStringLiteral("1"));
    EXPECT_EQ(lu.rows[0].texte(QStringLiteral("prix")), QStringLiteral("1500.00"));
    EXPECT_TRUE(lu.rows[0].estNul(QStringLiteral("note")));
    for (int i = 0; i < attendu.rows.size(); ++i)
        for (const auto& [colonne, valeur] : attendu.rows[i].assoc())
            EXPECT_EQ(lu.rows[i].valeur(colonne), valeur) << colonne.toStdString();

    // A null parameter is bound as NULL, a text as a text.
    const ResultatSql nuls = client.query(QStringLiteral("SELECT nom FROM ") + table + QStringLiteral(" WHERE note <=> :note OR nom = :nom"),
                                          {{QStringLiteral("note"), QVariant()}, {QStringLiteral("nom"), QStringLiteral("Soda")}});
    // `<=>` is true for NULL against NULL, so 'Eau' comes by its null note and 'Soda' by its name.
    // A null sent as an empty text would leave only 'Soda'.
    EXPECT_EQ(nuls.rows.size(), 2);
}

// `aff` counts matched rows, not changed ones, and `id` is the insert's id.
TEST_F(TabletteSurBaseTest, AffCompteLesLignesTrouveesEtIdLInsertion)
{
    const ResultatSql insere = client.query(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (nom, prix, actif) VALUES (:n, 1500, 1)"),
                                            {{QStringLiteral("n"), QStringLiteral("Eau")}});
    EXPECT_EQ(insere.affectedRows, 1u);
    EXPECT_EQ(QString::number(insere.lastInsertID), root->execute(QStringLiteral("SELECT id FROM ") + table).rows.first().texte(QStringLiteral("id")));

    // The price is already 1500, so no row changes; a count of changed rows would give 0 here
    // instead of 1.
    const ResultatSql meme = client.query(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET prix = 1500 WHERE nom = 'Eau'"));
    EXPECT_EQ(meme.affectedRows, 1u);
    const ResultatSql aucun = client.query(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET prix = 1 WHERE nom = 'Vin'"));
    EXPECT_EQ(aucun.affectedRows, 0u);
}

TEST_F(TabletteSurBaseTest, TransactionValideeOuAnnuleeSurUneInstructionEnEchec)
{
    const QString inserer = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (nom, prix, actif) VALUES (:n, 10, 1)");
    // The callback's return value comes back from `transaction` once the COMMIT is done, here the
    // id of 'Soda'.
    const quint64 id = client.transaction([&](ConnexionSql& c) {
        c.execute(inserer, {{QStringLiteral("n"), QStringLiteral("Eau")}});
        const quint64 dernier = c.execute(inserer, {{QStringLiteral("n"), QStringLiteral("Soda")}}).lastInsertID;
        // `root` is another connection, so it finds 0 rows while the transaction's own count below
        // finds 2.
        EXPECT_EQ(nombre(), 0) << "visible avant le COMMIT";
        EXPECT_EQ(c.execute(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table).rows.first().texte(QStringLiteral("n")), QStringLiteral("2"))
            << "la transaction ne voit pas ses propres lignes";
        return dernier;
    });
    EXPECT_EQ(nombre(), 2);
    EXPECT_EQ(nombre(QStringLiteral("nom = 'Soda' AND id = ") + QString::number(id)), 1);

    // The duplicate fails with the server's message, and the row written before it goes.
    try {
        // 'Vin' goes in, then 'Eau' breaks the UNIQUE key. The exception leaves the callback,
        // causes the rollback and still reaches the catch below.
        client.transaction([&](ConnexionSql& c) {
            c.execute(inserer, {{QStringLiteral("n"), QStringLiteral("Vin")}});
            c.execute(inserer, {{QStringLiteral("n"), QStringLiteral("Eau")}});
        });
        ADD_FAILURE() << "aucune erreur";
    } catch (const ErreurBd& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Duplicate entry 'Eau'"))) << e.message().toStdString();
    }
    EXPECT_EQ(nombre(), 2);
    EXPECT_EQ(nombre(QStringLiteral("nom = 'Vin'")), 0);
    // The last four operations belong to the failed transaction: both inserts were sent, then a
    // rollback and no commit.
    EXPECT_EQ(tablette.operations().mid(tablette.operations().size() - 4),
              (QStringList{QStringLiteral("begin"), QStringLiteral("exec"), QStringLiteral("exec"), QStringLiteral("rollback")}));
}

// A device that the tablet has not accepted is refused on every operation, ping included.
TEST_F(TabletteSurBaseTest, AppareilInconnuRefuse403)
{
    const QString inconnu = ChiffrementTablette::identifiantAleatoire();
    TabletteFactice autre(inconnu, cleEssai);
    autre.repondreApi(base.api());
    ClientTablette etranger(QStringLiteral("127.0.0.1"), inconnu, cleEssai, autre.port());
    EXPECT_FALSE(etranger.ping());
    try {
        etranger.query(QStringLiteral("SELECT 1"));
        ADD_FAILURE() << "aucun refus";
    } catch (const AppareilRefuseException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Appareil inconnu"));
    }
    // The callback is empty, so the refusal comes from the transaction itself and not from a
    // statement inside it.
    EXPECT_THROW(etranger.transaction([](ConnexionSql&) {}), AppareilRefuseException);
    EXPECT_TRUE(client.ping());
}

// A pairing waits for its decision, then gives the station a key that opens /api; a refused
// one is told so and its device refused.
TEST_F(TabletteSurBaseTest, JumelageAccepteOuvreLApi)
{
    // The pairing callback uses these by reference, hence the atomic and the mutex; they are
    // declared before `accueil` so that they outlive it.
    std::atomic<TabletteSurBase::Decision> decision = TabletteSurBase::Decision::EnAttente;
    QList<TabletteSurBase::DemandeJumelage> vues;
    QMutex verrouVues;
    TabletteFactice accueil(appareilEssai, cleEssai);
    accueil.repondreJumelage(base.jumelage([&](const TabletteSurBase::DemandeJumelage& d) {
        QMutexLocker v(&verrouVues);
        vues.append(d);
        return decision.load();
    }));

    const DemandeTablette demande = DemandeTablette::preparer(QStringLiteral("127.0.0.1"), QStringLiteral("Caisse 2")).result();
    ClientTablette::demander(demande, accueil.port());
    const EtatJumelage attente = ClientTablette::suivre(demande, accueil.port());
    EXPECT_FALSE(attente.accepte());
    EXPECT_FALSE(attente.refuse());
    {
        // Held for this block only: the callback takes the same mutex, and a later `suivre` could
        // block on it.
        QMutexLocker v(&verrouVues);
        ASSERT_FALSE(vues.isEmpty());
        EXPECT_EQ(vues.first().id, demande.identifiant());
        EXPECT_EQ(vues.first().nom, QStringLiteral("Caisse 2"));
        EXPECT_EQ(vues.first().plateforme, QStringLiteral("windows"));
        // The code computed from the key the tablet received equals the station's own, so the
        // public key arrived unchanged.
        EXPECT_EQ(ChiffrementTablette::codeVerification(vues.first().clePublique), demande.code());
    }

    decision = TabletteSurBase::Decision::Accepter;
    const EtatJumelage etat = ClientTablette::suivre(demande, accueil.port());
    // ASSERT, because `etat.cle` is dereferenced from here on.
    ASSERT_TRUE(etat.accepte());
    EXPECT_EQ(*etat.cle, base.cle(demande.identifiant()));
    decision = TabletteSurBase::Decision::Refuser; // a decision taken stays
    EXPECT_TRUE(ClientTablette::suivre(demande, accueil.port()).accepte());

    root->execute(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (nom, prix, actif) VALUES ('Eau', 2, 1)"));
    // `accepter` is not called for this device in the test; its access to `base.api()` comes from
    // the pairing alone.
    TabletteFactice jumelee(demande.identifiant(), *etat.cle);
    jumelee.repondreApi(base.api());
    ClientTablette station(QStringLiteral("127.0.0.1"), demande.identifiant(), *etat.cle, jumelee.port());
    EXPECT_TRUE(station.ping());
    EXPECT_EQ(station.query(QStringLiteral("SELECT nom FROM ") + table).rows.first().texte(QStringLiteral("nom")), QStringLiteral("Eau"));

    // `decision` is still `Refuser`, so this request is refused at its first follow-up.
    const DemandeTablette refusee = DemandeTablette::preparer(QStringLiteral("127.0.0.1"), QStringLiteral("Caisse 3")).result();
    ClientTablette::demander(refusee, accueil.port());
    EXPECT_TRUE(ClientTablette::suivre(refusee, accueil.port()).refuse());
    // A refused request brings no key, so both ends share the test key and the refusal rests on
    // the identifier.
    TabletteFactice pourRefusee(refusee.identifiant(), cleEssai);
    pourRefusee.repondreApi(base.api());
    ClientTablette refuse(QStringLiteral("127.0.0.1"), refusee.identifiant(), cleEssai, pourRefusee.port());
    EXPECT_THROW(refuse.query(QStringLiteral("SELECT 1")), AppareilRefuseException);
    // `TearDown` looks only at the fixture's own tablet, so this one is checked here.
    EXPECT_TRUE(accueil.anomalies().isEmpty());
}

} // namespace
