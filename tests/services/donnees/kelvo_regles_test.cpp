// What the Kelvo import's phases share, without a server: the value readers, the name
// look-ups and their caches, and a row under its savepoint, over a connection that records
// the statements it gets.

#include "services/base/auth_service.h"
#include "services/donnees/kelvo_import_service.h"

#include "support/base_test.h"

#include <gtest/gtest.h>

#include <QHash>

#include <algorithm>
#include <functional>

// The private helpers of the service, for these tests.
class AccesKelvoImport {
public:
    explicit AccesKelvoImport(KelvoImportService& s) : s_(s) {}
    using Phase = KelvoImportService::Phase;
    using Issue = KelvoImportService::Issue;
    void ligne(ConnexionSql& c, Phase& phase, const QString& id, const std::function<Issue()>& travail)
    {
        s_._ligne(c, phase, id, travail);
    }
    std::optional<int> produit(ConnexionSql& c, const QString& nom) { return s_._produitIdParNom(c, nom); }
    std::optional<int> clientExistant(ConnexionSql& c, const QString& nom) { return s_._clientIdSiExiste(c, nom); }
    int fournisseur(ConnexionSql& c, const QString& nom) { return s_._obtenirOuCreerFournisseur(c, nom); }
    int client(ConnexionSql& c, const QString& nom) { return s_._obtenirOuCreerClient(c, nom); }

private:
    KelvoImportService& s_;
};

namespace {

// Records each statement; a SELECT finds an id only for the names in `existants`, an INSERT
// answers the next id; `echec` (when set) raises its error for the statement it names.
class ConnexionEnregistreuse : public ConnexionSql {
public:
    ResultatSql execute(const QString& sql, const ParametresSql& params = {}) override
    {
        instructions << sql;
        if (echec && sql.startsWith(echec->first)) throw echec->second;
        ResultatSql r;
        const QString nom = params.value(QStringLiteral("nom")).toString();
        if (sql.startsWith(QStringLiteral("SELECT id FROM")) && existants.contains(nom))
            r.rows << LigneSql::depuis({{QStringLiteral("id"), QString::number(existants.value(nom))}});
        if (sql.startsWith(QStringLiteral("INSERT"))) r.lastInsertID = ++dernierId;
        return r;
    }
    void close() override {}

    qsizetype compter(const QString& debut) const
    {
        return std::count_if(instructions.cbegin(), instructions.cend(), [&](const QString& s) { return s.startsWith(debut); });
    }

    QStringList instructions;
    QHash<QString, int> existants;
    quint64 dernierId = 100;
    std::optional<std::pair<QString, ErreurBd>> echec;
};

ValeurAccess v(const char* texte) { return QString::fromUtf8(texte); }

TEST(KelvoRegles, LecteursDeValeurs)
{
    const struct {
        ValeurAccess valeur;
        double nombre;
        const char* texte;
    } valeurs[] = {
        {std::nullopt, 0, ""},      {v("1234,50"), 1234.5, "1234,50"}, {v("1 234,50"), 0, "1 234,50"},
        {v(" 12.5 "), 12.5, "12.5"}, {v("abc"), 0, "abc"},               {v(""), 0, ""},
        {v("-3,25"), -3.25, "-3,25"}, {v("\t7\n"), 7, "7"},
    };
    for (const auto& cas : valeurs) {
        SCOPED_TRACE(cas.valeur.value_or(QStringLiteral("(nul)")).toStdString());
        EXPECT_DOUBLE_EQ(KelvoImportService::_dbl(cas.valeur), cas.nombre);
        EXPECT_EQ(KelvoImportService::_str(cas.valeur), QString::fromUtf8(cas.texte));
    }

    // A text of the form that is no day of the calendar (mdbtools' "01/00/1900" for a date it
    // could not read) throws.
    const char* illisible = "illisible";
    const struct {
        const char* texte;
        const char* date; // nullptr: none
    } dates[] = {
        {"1/2/2024 00:00:00", "2024-01-02"}, {"2024-01-02", nullptr},      {"2/29/2024", "2024-02-29"},
        {"", nullptr},                       {"12/31/2023", "2023-12-31"}, {"1/2", nullptr},
        {"a/2/2024", nullptr},               {"1/2/2024/5", nullptr},      {" 1/2/2024", nullptr},
        {"01/00/1900 00:00:00", illisible},  {"00/01/1900", illisible},    {"13/45/99", illisible},
        {"2/29/2023", illisible},
    };
    for (const auto& cas : dates) {
        SCOPED_TRACE(cas.texte);
        const QString texte = QString::fromUtf8(cas.texte);
        if (cas.date == illisible) {
            try {
                KelvoImportService::_parseDateUS(texte);
                ADD_FAILURE() << "lue";
            } catch (const Erreur& e) {
                EXPECT_EQ(e.message(), QStringLiteral("date illisible « %1 »").arg(texte));
            }
            continue;
        }
        const std::optional<QString> lu = KelvoImportService::_parseDateUS(texte);
        if (cas.date) EXPECT_EQ(lu, std::optional<QString>(QString::fromUtf8(cas.date)));
        else EXPECT_FALSE(lu.has_value()) << lu->toStdString();
    }

    const struct {
        const char* date;
        const char* heure;
        const char* attendu; // nullptr: none
    } moments[] = {
        {"1/2/2024 00:00:00", "12/30/1899 14:35:00", "2024-01-02 14:35:00"},
        {"1/2/2024 00:00:00", "", "2024-01-02 00:00:00"},
        {"1/2/2024 00:00:00", "14:35:00", "2024-01-02 00:00:00"},
        {"1/2/2024", "12/30/1899 2:05:00 PM", "2024-01-02 2:05:00 PM"},
        {"2024-01-02", "12/30/1899 14:35:00", nullptr},
    };
    for (const auto& cas : moments) {
        SCOPED_TRACE(std::string(cas.date) + " | " + cas.heure);
        const std::optional<QString> lu =
            KelvoImportService::_parseDateHeureUS(QString::fromUtf8(cas.date), QString::fromUtf8(cas.heure));
        if (cas.attendu) EXPECT_EQ(lu, std::optional<QString>(QString::fromUtf8(cas.attendu)));
        else EXPECT_FALSE(lu.has_value());
    }
}

class KelvoLignes : public ::testing::Test {
protected:
    DatabaseServiceTest db;
    KelvoImportService service{db};
    AccesKelvoImport acces{service};
    ConnexionEnregistreuse c;
    AccesKelvoImport::Phase phase{QStringLiteral("Essai"), 3};
};

// A name looked up twice costs one query, found or not; the name is compared exactly.
TEST_F(KelvoLignes, RecherchesMisesEnCache)
{
    c.existants.insert(QStringLiteral("Flag 65 cl"), 7);
    c.existants.insert(QStringLiteral("Awa"), 9);
    for (int fois = 0; fois < 2; ++fois) {
        EXPECT_EQ(acces.produit(c, QStringLiteral("Flag 65 cl")), std::optional<int>(7));
        EXPECT_EQ(acces.produit(c, QStringLiteral("Inconnu")), std::nullopt);
        EXPECT_EQ(acces.clientExistant(c, QStringLiteral("Awa")), std::optional<int>(9));
        EXPECT_EQ(acces.clientExistant(c, QStringLiteral("Personne")), std::nullopt);
    }
    EXPECT_EQ(c.compter(QStringLiteral("SELECT id FROM tarifs")), 2);
    EXPECT_EQ(c.compter(QStringLiteral("SELECT id FROM clients")), 2);
    EXPECT_EQ(c.compter(QStringLiteral("INSERT")), 0) << "a look-up never creates";

    // Looked up once more in another case: a query of its own.
    acces.produit(c, QStringLiteral("FLAG 65 CL"));
    EXPECT_EQ(c.compter(QStringLiteral("SELECT id FROM tarifs")), 3);

    // Created once, then found in the cache.
    EXPECT_EQ(acces.fournisseur(c, QStringLiteral("Brakina")), 101);
    EXPECT_EQ(acces.fournisseur(c, QStringLiteral("Brakina")), 101);
    EXPECT_EQ(acces.client(c, QStringLiteral("Awa")), 9);
    EXPECT_EQ(acces.client(c, QStringLiteral("Awa")), 9);
    EXPECT_EQ(c.compter(QStringLiteral("INSERT INTO fournisseurs")), 1);
    EXPECT_EQ(c.compter(QStringLiteral("INSERT INTO clients")), 0);
}

// A failed row goes back to its savepoint, its cached ids leave the caches and it is counted
// as an error line alone; a row that succeeds keeps what it cached.
TEST_F(KelvoLignes, LigneEnEchecDefaiteAvecSesCaches)
{
    acces.ligne(c, phase, QStringLiteral("Gardé"), [&] {
        acces.fournisseur(c, QStringLiteral("Sodibo"));
        return AccesKelvoImport::Issue::insere;
    });
    acces.ligne(c, phase, QStringLiteral("Ignoré"), [&] { return AccesKelvoImport::Issue::ignore; });
    acces.ligne(c, phase, QStringLiteral("Brakina"), [&]() -> AccesKelvoImport::Issue {
        acces.fournisseur(c, QStringLiteral("Brakina"));
        acces.produit(c, QStringLiteral("Castel"));
        throw ErreurBd(QStringLiteral("Data too long for column 'nom'"), ErreurBd::Nature::Serveur, 1406);
    });
    EXPECT_EQ(phase.resultat.inseres, 1);
    EXPECT_EQ(phase.resultat.ignores, 1);
    EXPECT_EQ(phase.resultat.erreurs, QStringList{QStringLiteral("Brakina : Data too long for column 'nom'")});
    EXPECT_EQ(c.instructions.filter(QStringLiteral("SAVEPOINT")),
              (QStringList{"SAVEPOINT ligne_kelvo", "SAVEPOINT ligne_kelvo", "SAVEPOINT ligne_kelvo",
                           "ROLLBACK TO SAVEPOINT ligne_kelvo"}));

    c.instructions.clear();
    EXPECT_EQ(acces.fournisseur(c, QStringLiteral("Sodibo")), 101);
    EXPECT_EQ(acces.fournisseur(c, QStringLiteral("Brakina")), 103) << "the rolled-back id stayed cached";
    acces.produit(c, QStringLiteral("Castel"));
    EXPECT_EQ(c.compter(QStringLiteral("SELECT id FROM tarifs")), 1);
    EXPECT_EQ(c.compter(QStringLiteral("SELECT id FROM fournisseurs")), 1);

    // An error that is no ErreurBd of the server (a rule of the phase) fails the row too.
    acces.ligne(c, phase, QStringLiteral("12/30/1899"), []() -> AccesKelvoImport::Issue {
        throw Erreur(QStringLiteral("date illisible"));
    });
    EXPECT_EQ(phase.resultat.erreurs.last(), QStringLiteral("12/30/1899 : date illisible"));
}

// After a deadlock or a lost connection the server holds no transaction: the error goes on
// to the driver (no ROLLBACK TO, no error line) and the row's cached ids are gone; a
// savepoint that the server lost fails the ROLLBACK TO, which goes on the same way.
TEST_F(KelvoLignes, TransactionPerdueTransmise)
{
    const ErreurBd pertes[] = {
        ErreurBd(QStringLiteral("Deadlock found"), ErreurBd::Nature::Serveur, 1213),
        ErreurBd(QStringLiteral("Lost connection"), ErreurBd::Nature::ConnexionPendant, 2013),
        ErreurBd(QStringLiteral("Server has gone away"), ErreurBd::Nature::ConnexionAvant, 2006),
    };
    for (const ErreurBd& perte : pertes) {
        SCOPED_TRACE(perte.message().toStdString());
        c.instructions.clear();
        const QString nouveau = QStringLiteral("Nouveau %1").arg(perte.code());
        try {
            acces.ligne(c, phase, QStringLiteral("Castel"), [&]() -> AccesKelvoImport::Issue {
                acces.client(c, nouveau);
                throw perte;
            });
            ADD_FAILURE() << "not passed on";
        } catch (const ErreurBd& e) {
            EXPECT_EQ(e.code(), perte.code());
        }
        EXPECT_EQ(c.compter(QStringLiteral("ROLLBACK TO")), 0);
        EXPECT_TRUE(phase.resultat.erreurs.isEmpty());
        c.instructions.clear();
        acces.client(c, nouveau);
        EXPECT_EQ(c.compter(QStringLiteral("SELECT id FROM clients")), 1) << "the lost row's id stayed cached";
    }

    c.echec.emplace(QStringLiteral("ROLLBACK TO"),
                    ErreurBd(QStringLiteral("SAVEPOINT ligne_kelvo does not exist"), ErreurBd::Nature::Serveur, 1305));
    EXPECT_THROW(acces.ligne(c, phase, QStringLiteral("Castel"),
                             []() -> AccesKelvoImport::Issue {
                                 throw ErreurBd(QStringLiteral("Lock wait timeout"), ErreurBd::Nature::Serveur, 1205);
                             }),
                 ErreurBd);
    EXPECT_TRUE(phase.resultat.erreurs.isEmpty());
}

// Refused before anything: without code 1206, or with a token that is no UUID. No connection
// is opened (this service has no password: opening one would throw).
TEST_F(KelvoLignes, RefusAvantToutTravail)
{
    SessionAuth session;
    session.userId = 4;
    session.role = QStringLiteral("gerant");
    session.permissions = {1201, 1203};
    KelvoAnalyse analyse;
    int rendus = 0;
    const auto compter = [&](const QString&, int, int) { ++rendus; };
    const KelvoImportResult sansDroit = service.importer(session, analyse, {}, {}, compter);
    EXPECT_EQ(sansDroit.messageErreur, std::optional<QString>(QStringLiteral("Import KELVO SHOP non autorisé pour cet utilisateur.")));
    EXPECT_TRUE(sansDroit.resultats.isEmpty());
    EXPECT_FALSE(sansDroit.annule);

    session.permissions << 1206;
    const KelvoImportResult jetonFaux = service.importer(session, analyse, {}, QStringLiteral("pas-un-jeton"), compter);
    EXPECT_EQ(jetonFaux.messageErreur, std::optional<QString>(QStringLiteral("Jeton d'import invalide.")));
    session.userId.reset(); // logged out
    session.permissions = {1206};
    EXPECT_TRUE(service.importer(session, analyse, {}, {}, compter).messageErreur.has_value());
    EXPECT_EQ(rendus, 0);
    EXPECT_FALSE(service.enAttenteDecision());
}

} // namespace
