/*
 * Runs the credit notes through their life against the test database: creation with an expiry
 * date, payment in parts until settled, declassing, refusal while the till is being closed, and
 * insertion inside a caller's transaction. The expiry depends on a validity setting stored with
 * the shop and on the current time, so the tests write the setting and pin the clock before
 * creating a note. Results are checked both through the service's lists and by reading the tables.
 * The fixture puts the setting back at the end, because the tests overwrite a row they did not
 * create.
 */
#include "services/vente/ventes_ii_support.h"

#include "services/vente/avoirs_service.h"
#include "services/caisse/caisse_service.h"

#include <limits>

namespace {

class AvoirsBd : public VentesIIBd {
protected:
    void SetUp() override
    {
        VentesIIBd::SetUp();
        // Read after the base setup, whose helper it uses. The row is kept as one text such as
        // "30|jours", which TearDown splits back into value and unit.
        reglage = lignes("SELECT avoir_monnaie_validite_valeur, COALESCE(avoir_monnaie_validite_unite, '') "
                         "FROM boutiques ORDER BY id LIMIT 1");
    }
    void TearDown() override
    {
        // Nothing to restore when the setup got no connection or found no shop. The write comes
        // before the base teardown because it still goes through the base's helpers.
        if (root && !reglage.isEmpty()) {
            const QStringList r = reglage.first().split(QLatin1Char('|'));
            validite(r[0].toInt(), r[1]);
        }
        VentesIIBd::TearDown();
    }
    // Counts for the notes created afterwards, since the expiry date is stored with the note at
    // its insertion. A value of zero or less means no expiry.
    void validite(int valeur, const QString& unite)
    {
        sql("UPDATE boutiques SET avoir_monnaie_validite_valeur = :v, avoir_monnaie_validite_unite = :u",
            {{"v", valeur}, {"u", unite}});
    }
    // Keeps the order of the list, so comparing ids also checks how the service sorts.
    QList<int> ids(const QList<Avoir>& avoirs)
    {
        QList<int> resultat;
        for (const Avoir& a : avoirs) resultat << a.id;
        return resultat;
    }

    QStringList reglage;
};

TEST(AvoirsExpiration, JoursEtMois)
{
    const auto a = [](int annee, int mois, int jour, int heure = 0) {
        return QDateTime(QDate(annee, mois, jour), QTime(heure, 0));
    };
    struct Cas {
        int valeur;
        QString unite;
        QDateTime creation;
        std::optional<QDate> attendu;
    };
    // 30 days from 15 January: 16 reach the 31st, the other 14 give 14 February. A month added to
    // the 31st stops at the last day of a shorter month: 28 February in 2026, 29 in 2028.
    const QList<Cas> cas{
        {0, "jours", a(2026, 1, 15, 10), std::nullopt},
        {-3, "mois", a(2026, 1, 15, 10), std::nullopt},
        {30, "jours", a(2026, 1, 15, 10), QDate(2026, 2, 14)},
        {1, "mois", a(2026, 1, 31, 10), QDate(2026, 2, 28)},
        {1, "mois", a(2028, 1, 31, 10), QDate(2028, 2, 29)},
        {3, "mois", a(2026, 11, 15, 10), QDate(2027, 2, 15)},
        {1, "mois", a(2026, 12, 31, 10), QDate(2027, 1, 31)},
        {2, "semaines", a(2026, 1, 15, 10), QDate(2026, 1, 17)}, // any other unit counts days
    };
    for (const Cas& c : cas) {
        const std::optional<QDateTime> d = AvoirsService::dateExpiration(c.valeur, c.unite, c.creation);
        EXPECT_EQ(d ? std::optional(d->date()) : std::nullopt, c.attendu) << c.valeur << " " << c.unite.toStdString();
    }
    // Adding months drops the time of day: 10:00 comes back as midnight.
    EXPECT_EQ(AvoirsService::ajouterMois(a(2026, 1, 31, 10), 1).time(), QTime(0, 0));
    EXPECT_EQ(AvoirsService::dSeul(QDate(987, 3, 4)), "0987-03-04");
}

TEST_F(AvoirsBd, CreationPaiementsEtListes)
{
    const int caisseId = caisse("Caisse 1");
    const int agent = utilisateur("agent", "Zongo");
    // From 31 January, one month of validity must end on 28 February.
    Horloge::fixer(QDateTime(QDate(2026, 1, 31), QTime(10, 0)));
    validite(1, QStringLiteral("mois"));
    AvoirsService service(*db);

    // A blank client name becomes "Ordinaire", and the agent's name is looked up from the id.
    const std::optional<Avoir> avoir = service.creerAvoir(caisseId, "   ", agent, "Monnaie", 5000, "note");
    ASSERT_TRUE(avoir.has_value());
    EXPECT_EQ(avoir->client_nom, "Ordinaire");
    EXPECT_EQ(avoir->agent_nom, "Zongo");
    EXPECT_EQ(avoir->date_expiration, QDate(2026, 2, 28));
    EXPECT_DOUBLE_EQ(avoir->montant_regle, 0);
    EXPECT_EQ(lignes("SELECT client_nom, montant, motif, notes, cree_par, caisse_id FROM avoirs"),
              QStringList{QStringLiteral("Ordinaire|5000.00|Monnaie|note|%1|%2").arg(agent).arg(caisseId)});

    validite(0, QStringLiteral("jours"));
    const std::optional<Avoir> sansExpiration = service.creerAvoir(std::nullopt, " Awa ", std::nullopt, "Geste", 800);
    ASSERT_TRUE(sansExpiration.has_value());
    EXPECT_EQ(sansExpiration->client_nom, "Awa");
    EXPECT_FALSE(sansExpiration->date_expiration.has_value());
    // NaN needs its own case: every ordered comparison with it is false, so a plain "zero or less"
    // test would let it through.
    for (const double montant : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(service.creerAvoir(caisseId, "X", agent, "M", montant).has_value());
    EXPECT_EQ(compter("avoirs"), 2);

    // 3 000 then 2 000: pending with 2 000 left, then settled.
    EXPECT_TRUE(service.payerAvoir(avoir->id, caisseId, agent, "especes", "", 3000));
    EXPECT_DOUBLE_EQ(service.getAvoirById(avoir->id)->montant_regle, 3000);
    // The note created last is listed first.
    EXPECT_EQ(ids(service.getAvoirsNonSoldes()), (QList<int>{sansExpiration->id, avoir->id}));
    // With 2 000 left, an excess of 0.01 is tolerated and one of 0.02 refused. The accepted
    // payment is stored as given, 2000.01, not cut down to the rest.
    EXPECT_FALSE(service.payerAvoir(avoir->id, caisseId, agent, "especes", "", 2000.02));
    EXPECT_TRUE(service.payerAvoir(avoir->id, caisseId, agent, "mobile", "fin", 2000.01));
    EXPECT_EQ(ids(service.getAvoirsNonSoldes()), QList<int>{sansExpiration->id});
    EXPECT_EQ(ids(service.getAvoirsSoldes()), QList<int>{avoir->id});
    EXPECT_EQ(lignes("SELECT montant, mode_paiement, notes, cree_par, caisse_id FROM avoirs_paiements ORDER BY id"),
              (QStringList{QStringLiteral("3000.00|especes||%1|%2").arg(agent).arg(caisseId),
                           QStringLiteral("2000.01|mobile|fin|%1|%2").arg(agent).arg(caisseId)}));
    for (const double montant : {0.0, -1.0, std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(service.payerAvoir(sansExpiration->id, caisseId, agent, "especes", "", montant));
    EXPECT_FALSE(service.payerAvoir(999999, caisseId, agent, "especes", "", 1));
    // A refused payment leaves no token behind: only the two recorded ones have theirs.
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM jetons_operation WHERE type_operation = 'paiement_avoir'"), 2);

    // A rest of 0.0005 counts as settled.
    const int presque = inserer("INSERT INTO avoirs (client_nom, montant) VALUES ('P', 10)", {});
    // Both rows bypass the service, so the note can only be listed as settled because its payments
    // are added up, not because payerAvoir marked it.
    sql("INSERT INTO avoirs_paiements (avoir_id, montant) VALUES (:id, 10)", {{"id", presque}});
    EXPECT_TRUE(ids(service.getAvoirsSoldes()).contains(presque));

    SessionAuth admin;
    admin.userId = agent;
    admin.role = QStringLiteral("admin");
    alignerCompte(admin);
    // Declassing: a blank motif is refused; the second declassing and any later payment too.
    EXPECT_FALSE(service.declasserAvoir(admin, sansExpiration->id, "Zongo", agent, "   "));
    // The motif is stored trimmed.
    EXPECT_TRUE(service.declasserAvoir(admin, sansExpiration->id, "", agent, " Perdu "));
    EXPECT_FALSE(service.declasserAvoir(admin, sansExpiration->id, "Zongo", agent, "Encore"));
    EXPECT_FALSE(service.payerAvoir(sansExpiration->id, caisseId, agent, "especes", "", 100));
    const QList<Avoir> declasses = service.getAvoirsDeclasses();
    ASSERT_EQ(ids(declasses), QList<int>{sansExpiration->id});
    EXPECT_EQ(declasses[0].declasse_motif, "Perdu");
    EXPECT_EQ(declasses[0].declasse_agent_nom, "Zongo"); // no name passed: the user's
    // Still unpaid for its 800, yet no longer pending once declassed.
    EXPECT_FALSE(ids(service.getAvoirsNonSoldes()).contains(sansExpiration->id));
}

TEST_F(AvoirsBd, RefusesPendantLaClotureDeLaCaisse)
{
    const int caisseId = caisse("Caisse 1");
    const int gerant = utilisateur("gerant", "Ouédraogo");
    AvoirsService service(*db);
    // Created before the till is locked, because the payment below needs an existing note.
    const std::optional<Avoir> avoir = service.creerAvoir(caisseId, "Awa", gerant, "Monnaie", 1000);
    ASSERT_TRUE(avoir.has_value());
    verrouillerCaisse(caisseId, gerant);
    // A locked till throws, whereas a bad amount just answers an empty result or false.
    EXPECT_THROW(service.creerAvoir(caisseId, "Awa", gerant, "Monnaie", 1000), CaisseVerrouilleeException);
    EXPECT_THROW(service.payerAvoir(avoir->id, caisseId, gerant, "especes", "", 500), CaisseVerrouilleeException);
    EXPECT_EQ(compter("avoirs"), 1);
    EXPECT_EQ(compter("avoirs_paiements"), 0);
}

// The insertion step inside a caller's transaction: numbered and dated like any credit
// note, and gone with the caller's rollback.
TEST_F(AvoirsBd, InsertionDansLaTransactionDeLAppelant)
{
    Horloge::fixer(QDateTime(QDate(2026, 1, 15), QTime(10, 0)));
    validite(30, QStringLiteral("jours"));
    std::optional<int> id;
    // The id is kept outside the lambda so that it outlives the rollback. The exception has to
    // leave the lambda: that is what makes the transaction roll back, and it then reaches the
    // caller.
    EXPECT_THROW(db->transaction([&](ConnexionSql& c) {
        id = AvoirsService::insererAvoir(c, std::nullopt, "Awa", std::nullopt, "Trop-perçu", 1500);
        // Read on the transaction's own connection, which sees the row before any commit.
        EXPECT_EQ(c.execute("SELECT date_expiration FROM avoirs WHERE id = :id", {{"id", *id}}).rows.first().valeur(0),
                  "2026-02-14");
        throw Erreur(QStringLiteral("l'encaissement échoue après l'avoir"));
    }),
                 Erreur);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(compter("avoirs"), 0);

    const std::optional<int> garde = db->transaction([&](ConnexionSql& c) {
        // An amount of 0 answers no id without breaking the transaction: the next insertion still
        // goes through and is committed.
        EXPECT_FALSE(AvoirsService::insererAvoir(c, std::nullopt, "Awa", std::nullopt, "Rien", 0).has_value());
        return AvoirsService::insererAvoir(c, std::nullopt, "Awa", std::nullopt, "Trop-perçu", 1500);
    });
    ASSERT_TRUE(garde.has_value());
    // A rollback does not give back an auto-increment number, so the kept note has a higher id
    // than the lost one.
    EXPECT_GT(*garde, *id);
    const std::optional<Avoir> lu = AvoirsService(*db).getAvoirById(*garde);
    ASSERT_TRUE(lu.has_value());
    EXPECT_EQ(lu->date_expiration, QDate(2026, 2, 14));
    // The id is padded with zeros to six digits: 42 reads "AV-000042".
    EXPECT_EQ(lu->numeroTicket(), QStringLiteral("AV-%1").arg(*garde, 6, 10, QLatin1Char('0')));
}

} // namespace
