/*
 * Checks the bank deposit service against the test database: the banks offered with their
 * accounts, the list by period, bank and account, then saving, correcting and deleting. The
 * fixture's helpers insert rows directly, so the list tests do not depend on the service's own
 * writes, and `table()` reads the stored rows back without its reading code. Write failures are
 * expected as a returned result, not as an exception. The last test covers the mode labels and
 * needs no database.
 */
#include "services/vente/ventes_support.h"

#include "services/caisse/versement_bancaire_service.h"

namespace {

class VersementsBd : public VentesBd {
protected:
    // The base set-up comes first because `vider()` and the service use what it prepares. Emptying
    // here as well as in TearDown removes what an interrupted run left behind.
    void SetUp() override
    {
        VentesBd::SetUp();
        vider();
        service.emplace(*db);
    }
    // GoogleTest runs TearDown even after a failed SetUp, hence the test on `root`. The emptying
    // must come before the base teardown, while SQL can still be run.
    void TearDown() override
    {
        if (root) vider();
        VentesBd::TearDown();
    }
    // All deposits go, since `table()` and an unfiltered list read the whole table. They need
    // their own DELETE because a deposit outlives its bank, as ListeParPeriodeEtFiltres shows.
    // Only banks carrying the test prefix are removed.
    void vider()
    {
        sql("DELETE FROM versements_bancaires");
        sql("DELETE FROM banques WHERE nom LIKE 'ESSAI VENTE %'"); // its accounts go with it
    }

    // The prefix added here is what `vider()` deletes by and what the bank test filters on; a bank
    // inserted without it would stay in the database.
    int banque(const QString& nom, bool actif = true)
    {
        return inserer("INSERT INTO banques (nom, actif) VALUES (:n, :a)",
                       {{"n", QStringLiteral("ESSAI VENTE ") + nom}, {"a", actif ? 1 : 0}});
    }
    int compte(int banqueId, const char* intitule, const char* numero, bool actif = true)
    {
        return inserer("INSERT INTO comptes_bancaires (banque_id, intitule, numero_compte, actif) "
                       "VALUES (:b, :i, :n, :a)",
                       {{"b", banqueId}, {"i", intitule}, {"n", numero}, {"a", actif ? 1 : 0}});
    }
    // An absent `creePar` is stored as NULL, while 0 is stored as user 0. `mode` is a QVariant so
    // that a test can pass a null one and store NULL.
    int versement(const char* jour, int banqueId, std::optional<int> compteId, double montant,
                  std::optional<int> creePar = {}, const QVariant& mode = QStringLiteral("especes"))
    {
        return inserer("INSERT INTO versements_bancaires (date, banque_id, compte_bancaire_id, montant, mode, cree_par) "
                       "VALUES (:d, :b, :c, :m, :mode, :u)",
                       {{"d", jour}, {"b", banqueId}, {"c", compteId ? QVariant(*compteId) : QVariant()},
                        {"m", montant}, {"mode", mode}, {"u", creePar ? QVariant(*creePar) : QVariant()}});
    }
    // The 15:30 is deliberate: if the time counted, a period starting on jour(1) would miss a
    // deposit dated 1 March, which has no time.
    static QDateTime jour(int j, int mois = 3) { return QDateTime(QDate(2026, mois, j), QTime(15, 30)); }
    static QList<int> ids(const QList<VersementBancaire>& liste)
    {
        QList<int> resultat;
        for (const VersementBancaire& v : liste) resultat << v.id;
        return resultat;
    }
    // One string per deposit, columns joined by "|", in order of insertion. A missing account
    // reads "nul", so it cannot be mistaken for an empty text.
    QStringList table()
    {
        return lignes("SELECT date, banque_id, IFNULL(compte_bancaire_id, 'nul'), montant, mode, reference, notes, "
                      "cree_par FROM versements_bancaires ORDER BY id");
    }
    // Optional because the service needs `*db`, which is only ready once the base SetUp has run.
    std::optional<VersementBancaireService> service;
};

TEST_F(VersementsBd, BanquesActivesAvecTousLeursComptes)
{
    const int sansCompte = banque("A sans compte");
    const int avecComptes = banque("B comptes inactifs");
    // "Z courant" is inserted first and expected last, so insertion order would fail the test.
    compte(avecComptes, "Z courant", "002", false);
    compte(avecComptes, "A épargne", "001", false);
    banque("C fermée", false);
    QList<VersementBancaireService::Banque> essai;
    // Other banks may exist in the database; the filter drops them and keeps the service's order
    // for the rest.
    for (const auto& b : service->getBanques())
        if (b.nom.startsWith(QStringLiteral("ESSAI VENTE "))) essai << b;
    // ASSERT and not EXPECT, because the lines below index the list.
    ASSERT_EQ(essai.size(), 2);
    EXPECT_EQ(essai[0].id, sansCompte);
    EXPECT_TRUE(essai[0].comptes.isEmpty());
    EXPECT_EQ(essai[1].id, avecComptes);
    ASSERT_EQ(essai[1].comptes.size(), 2); // inactive accounts offered, in title order
    EXPECT_EQ(essai[1].comptes[0].numeroCompte, "001");
    EXPECT_EQ(essai[1].comptes[1].numeroCompte, "002");
}

TEST_F(VersementsBd, ListeParPeriodeEtFiltres)
{
    const int ouverte = banque("Ouverte");
    const int cpt1 = compte(ouverte, "Courant", "CPT-1");
    const int cpt2 = compte(ouverte, "Epargne", "CPT-2");
    const int fermee = banque("Fermée", false);
    const int supprimee = banque("Supprimée");
    const int cptSupprime = compte(supprimee, "Perdu", "CPT-X");
    const int agent = utilisateur("agent", "Kaboré");
    const int parti = utilisateur("parti", "Parti");

    const int premier = versement("2026-03-01", ouverte, cpt1, 1000, agent);
    // Two deposits on the same day: the one inserted last, `memeJourB`, is expected first.
    const int memeJourA = versement("2026-03-05", ouverte, cpt2, 2000, parti);
    const int memeJourB = versement("2026-03-05", fermee, std::nullopt, 3000, 0, QVariant());
    const int dernier = versement("2026-03-10", supprimee, cptSupprime, 4000, agent);
    versement("2026-03-11", ouverte, cpt1, 5000, agent);
    // Deleted only after the deposits exist, so that their rows keep ids pointing to a bank, an
    // account and a user that are gone. The list must still return them.
    sql("DELETE FROM banques WHERE id = :id", {{"id", supprimee}});
    sql("DELETE FROM utilisateurs WHERE id = :id", {{"id", parti}});

    const QList<VersementBancaire> tous = service->getVersements(std::nullopt, std::nullopt, jour(1), jour(10));
    EXPECT_EQ(ids(tous), (QList<int>{dernier, memeJourB, memeJourA, premier})); // both ends included
    ASSERT_EQ(tous.size(), 4);

    // The stored bank and account ids survive and only the names come back empty.
    const VersementBancaire& sansBanque = tous[0];
    EXPECT_EQ(sansBanque.banqueId, supprimee);
    EXPECT_EQ(sansBanque.banqueNom, "");
    EXPECT_EQ(sansBanque.compteBancaireId, cptSupprime);
    EXPECT_EQ(sansBanque.compteNumero, "");
    EXPECT_EQ(sansBanque.agentNom, "Kaboré");
    EXPECT_EQ(sansBanque.date.date(), QDate(2026, 3, 10));
    EXPECT_DOUBLE_EQ(sansBanque.montant, 4000);

    const VersementBancaire& banqueFermee = tous[1];
    EXPECT_EQ(banqueFermee.banqueNom, "ESSAI VENTE Fermée"); // an inactive bank still names its deposits
    EXPECT_EQ(banqueFermee.compteBancaireId, std::nullopt);
    EXPECT_EQ(banqueFermee.compteNumero, "");
    EXPECT_EQ(banqueFermee.mode, "especes"); // NULL mode
    // A missing agent is nullopt, whereas a missing bank or account name is an empty string.
    EXPECT_EQ(banqueFermee.agentNom, std::nullopt); // recorded by user 0
    EXPECT_EQ(tous[2].agentNom, std::nullopt);      // by a deleted user
    EXPECT_EQ(tous[3].compteNumero, "CPT-1");

    struct Cas {
        const char* nom;
        std::optional<int> banqueId, compteId;
        QDateTime debut, fin;
        QList<int> attendus;
    };
    // A reversed period gives an empty list, not an error. Bank and account filters add up: `cpt1`
    // belongs to `ouverte`, so asking for it under `fermee` finds nothing. The last case starts
    // and ends at the same midnight and still returns the deposit of 10 March.
    const QList<Cas> cas{
        {"premier jour après le dernier", std::nullopt, std::nullopt, jour(6), jour(5), {}},
        {"un seul jour", std::nullopt, std::nullopt, jour(5), jour(5), {memeJourB, memeJourA}},
        {"une banque", ouverte, std::nullopt, jour(1), jour(10), {memeJourA, premier}},
        {"banque et compte", ouverte, cpt1, jour(1), jour(10), {premier}},
        {"compte d'une autre banque", fermee, cpt1, jour(1), jour(10), {}},
        {"heure sans effet", std::nullopt, std::nullopt, QDateTime(QDate(2026, 3, 10), QTime(0, 0)),
         QDateTime(QDate(2026, 3, 10), QTime(0, 0)), {dernier}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(ids(service->getVersements(c.banqueId, c.compteId, c.debut, c.fin)), c.attendus);
    }
}

TEST_F(VersementsBd, LectureDesValeursAbsentes)
{
    // The row is built by hand to reach values that are hard to store, such as the text "x" as a
    // bank id.
    const VersementBancaire v = VersementBancaire::depuisLigne(LigneSql::depuis(
        {{"id", QStringLiteral("7")}, {"date", std::nullopt}, {"banque_id", QStringLiteral("x")},
         {"compte_bancaire_id", std::nullopt}, {"montant", std::nullopt}, {"mode", std::nullopt},
         {"reference", std::nullopt}, {"notes", std::nullopt}, {"banque_nom", std::nullopt},
         {"compte_label", QStringLiteral("")}, {"compte_numero", QStringLiteral("")}, {"agent_nom", std::nullopt}}));
    EXPECT_EQ(v.id, 7);
    // A NULL date still gives a valid one; which date is not checked.
    EXPECT_TRUE(v.date.isValid());
    // Unreadable text falls back to 0, while the NULL account below stays nullopt and is not
    // turned into account 0.
    EXPECT_EQ(v.banqueId, 0);
    EXPECT_EQ(v.compteBancaireId, std::nullopt);
    EXPECT_DOUBLE_EQ(v.montant, 0);
    EXPECT_EQ(v.mode, "especes");
    EXPECT_EQ(v.reference, "");
    EXPECT_EQ(v.agentNom, std::nullopt);
}

TEST_F(VersementsBd, EnregistrementCorrectionSuppression)
{
    const int b = banque("Ouverte");
    const int cpt = compte(b, "Courant", "CPT-1");
    const int autre = banque("Autre");
    const int agent = utilisateur("agent", "Kaboré");

    auto r = service->saveVersement(b, cpt, agent, jour(4), "cheque", 150000, "Note ' \\", "REF-1", {});
    EXPECT_TRUE(r.success);
    const QString creePar = QString::number(agent);
    // The call passes the note before the reference, but `table()` lists the reference first. The
    // 15:30 of `jour(4)` leaves no trace in the stored date.
    EXPECT_EQ(table(), QStringList{QStringLiteral("2026-03-04|%1|%2|150000.00|cheque|REF-1|Note ' \\|%3")
                                       .arg(b).arg(cpt).arg(creePar)});
    // The saved deposit is the only row, as `vider()` emptied the table, so the highest id is its
    // own.
    const int id = int(nombre("SELECT MAX(id) FROM versements_bancaires"));

    // A correction moves the deposit to another bank without account; its recorder stays.
    r = service->updateVersement(id, autre, std::nullopt, jour(6), "virement", 120000, "", "");
    EXPECT_TRUE(r.success);
    // The empty reference and note replace the old ones instead of leaving them in place.
    // `updateVersement` takes no user, and `cree_par` is still the first agent.
    const QStringList corrige{QStringLiteral("2026-03-06|%1|nul|120000.00|virement|||%2").arg(autre).arg(creePar)};
    EXPECT_EQ(table(), corrige);

    // A failed write answers its error and leaves the table as it was.
    const QString tropLong(40, QLatin1Char('m'));
    // The 40-character mode is what makes the write fail; bank, account and date are the ones
    // accepted above.
    r = service->saveVersement(b, cpt, agent, jour(4), tropLong, 1, "", "", {});
    EXPECT_FALSE(r.success);
    EXPECT_FALSE(r.message.isEmpty());
    r = service->updateVersement(id, b, cpt, jour(4), tropLong, 1, "", "");
    EXPECT_FALSE(r.success);
    EXPECT_FALSE(r.message.isEmpty());
    EXPECT_EQ(table(), corrige);

    // A vanished id (deleted from another station): nothing changes, and each write says so.
    for (const VersementBancaireService::Resultat& disparu :
         {service->updateVersement(id + 1000, b, cpt, jour(4), "especes", 1, "", ""), service->supprimerVersement(id + 1000)}) {
        // `id` is the highest in the table, so id + 1000 matches no row. Both writes have already
        // run when the loop starts. `disparu` tells a vanished row from a write that failed.
        EXPECT_FALSE(disparu.success);
        EXPECT_TRUE(disparu.disparu);
        EXPECT_EQ(disparu.message, QStringLiteral("Ce versement n'existe plus."));
    }
    EXPECT_EQ(table(), corrige);
    // A correction that changes nothing still finds its row.
    EXPECT_TRUE(service->updateVersement(id, autre, std::nullopt, jour(6), "virement", 120000, "", "").success);
    // MySQL by default counts the rows changed, not those matched, so the identical correction
    // above can report 0 just like a missing id. Success must not rest on that count alone.
    EXPECT_EQ(table(), corrige);

    EXPECT_TRUE(service->supprimerVersement(id).success);
    EXPECT_TRUE(table().isEmpty());
}

TEST(VersementBancaireModes, LibellesEtCodes)
{
    // The order of the codes is checked too, not just their presence.
    EXPECT_EQ(VersementBancaireService::codesModes(), (QStringList{"especes", "mobile", "cheque", "virement"}));
    QStringList libelles;
    for (const QString& code : VersementBancaireService::codesModes() + QStringList{"crypto"})
        libelles << VersementBancaireService::libelleMode(code);
    // An unknown code comes back as it is, so a stored mode outside the list still shows
    // something.
    EXPECT_EQ(libelles, (QStringList{"Espèces", "Mobile Money", "Chèque", "Virement", "crypto"}));
}

} // namespace
