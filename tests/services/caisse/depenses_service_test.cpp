/*
 * Checks the expense service against the test database, inserting rows directly or through the
 * service, then reading them back by raw SQL or through its list. The service asks for the acting
 * session through a callback, so changing the fixture's `session` changes who acts without
 * rebuilding the service. The tests cover the list by period and type, saving under a till lock,
 * the right to delete, and deletion while the till is being closed.
 */
#include "services/vente/ventes_ii_support.h"

#include "services/base/aides_donnees.h"
#include "services/caisse/depenses_service.h"

#include <limits>

namespace {

class DepensesBd : public VentesIIBd {
protected:
    SessionAuth session;
    // The lambda returns `session` as it stands when called, which lets QuiPeutSupprimer build one
    // service and switch users under it. It captures the fixture, so the service must not outlive
    // the test.
    DepensesService service() { return DepensesService(*db, [this] { return session; }); }
    // Writes the row without the service, so no right or lock applies, and returns its id. An
    // absent author or till is bound as a null QVariant, stored as NULL. Rows left on the default
    // `creeLe` share the same creation time, so a test of the order within one day passes its own
    // times.
    int depense(const char* jour, const char* description, const QVariant& type, std::optional<int> creePar = {},
                std::optional<int> caisseId = {}, const char* creeLe = "2026-03-10 08:00:00")
    {
        return inserer("INSERT INTO depenses (date, description, type, montant, cree_par, caisse_id, created_at) "
                       "VALUES (:d, :desc, :t, 1000, :u, :c, :cree)",
                       {{"d", jour}, {"desc", description}, {"t", type},
                        {"u", creePar ? QVariant(*creePar) : QVariant()},
                        {"c", caisseId ? QVariant(*caisseId) : QVariant()},
                        {"cree", creeLe}});
    }
    QStringList descriptions(const QList<Depense>& liste)
    {
        QStringList resultat;
        for (const Depense& d : liste) resultat << d.description;
        return resultat;
    }
};

TEST_F(DepensesBd, ListeParPeriodeEtType)
{
    // The three rows of the day go in at 08:00, 09:00 and 07:00 and are expected as 09:00, 08:00,
    // 07:00, an order that neither ascending nor descending ids would give.
    depense("2026-03-10", "ancienne", "caisse", {}, {}, "2026-03-10 08:00:00");
    depense("2026-03-10", "récente", "comptable", {}, {}, "2026-03-10 09:00:00");
    depense("2026-03-10", "sans type", QVariant(), {}, {}, "2026-03-10 07:00:00");
    depense("2026-03-09", "veille", "caisse");
    depense("2026-03-11", "lendemain", "caisse");
    DepensesService s = service();
    const QDate jour(2026, 3, 10);
    const QList<Depense> tous = s.getDepenses(jour, jour, "tous");
    EXPECT_EQ(descriptions(tous), (QStringList{"récente", "ancienne", "sans type"}));
    EXPECT_TRUE(tous[2].estCaisse()); // NULL type reads as a cash expense
    // The type filter works on the stored value: the NULL-type row stays out, although estCaisse()
    // is true for it.
    EXPECT_EQ(descriptions(s.getDepenses(jour, jour, "caisse")), QStringList{"ancienne"});
    EXPECT_EQ(descriptions(s.getDepenses(jour.addDays(-1), jour, "caisse")), (QStringList{"ancienne", "veille"}));
}

TEST_F(DepensesBd, EnregistrementEtVerrouDeCaisse)
{
    const int caisseId = caisse("Caisse 1");
    const int gerant = utilisateur("gerant", "Ouédraogo");
    session.userId = gerant;
    session.role = QStringLiteral("admin");
    session.caisseId = caisseId;
    alignerCompte(session);
    DepensesService s = service();
    // The quotes, apostrophe and backslash must reach the table and come back unchanged.
    s.saveDepense("O'Brien \\ fils", caisseId, gerant, QDate(2026, 3, 10), "Achat \"glace\"", 2500, "especes",
                  "Glace", "PC-1", "caisse", {});
    EXPECT_EQ(lignes("SELECT date, description, categorie, beneficiaire, type, montant, mode_reglement, piece_ref, "
                     "cree_par, caisse_id FROM depenses"),
              QStringList{QStringLiteral("2026-03-10|Achat \"glace\"|Glace|O'Brien \\ fils|caisse|2500.00|especes|PC-1|%1|%2")
                              .arg(gerant).arg(caisseId)});
    EXPECT_EQ(s.getDepenses(QDate(2026, 3, 10), QDate(2026, 3, 10), "tous").first().beneficiaire, "O'Brien \\ fils");
    // NaN makes a test such as `montant <= 0` false, so it needs a refusal of its own.
    EXPECT_THROW(s.saveDepense("", caisseId, gerant, QDate(2026, 3, 10), "NaN", std::numeric_limits<double>::quiet_NaN(),
                               "especes", "", "", "caisse", {}),
                 Erreur);

    // The lock belongs to the very user who is saving, and the save is refused all the same. The
    // message gives the name "Ouédraogo", not the login.
    verrouillerCaisse(caisseId, gerant);
    for (const char* type : {"caisse", "comptable"}) {
        try {
            s.saveDepense("", caisseId, gerant, QDate(2026, 3, 10), "Refusée", 100, "especes", "", "", type, {});
            ADD_FAILURE() << type;
        } catch (const CaisseVerrouilleeException& e) {
            EXPECT_EQ(e.message(), "Cette caisse est en cours de clôture par Ouédraogo, veuillez patienter.");
        }
    }
    // Only the first save counts: the NaN and the two attempts under the lock wrote nothing.
    EXPECT_EQ(compter("depenses"), 1);
    // Without a till the lock does not apply, even though the same user still holds it.
    s.saveDepense("", std::nullopt, gerant, QDate(2026, 3, 10), "Sans caisse", 100, "virement", "", "", "comptable",
                  {});
    EXPECT_EQ(compter("depenses"), 2);
}

TEST_F(DepensesBd, QuiPeutSupprimer)
{
    const int caisseId = caisse("Caisse 1");
    const int auteur = utilisateur("auteur", "Auteur");
    const int autre = utilisateur("autre", "Autre");
    const int admin = utilisateur("admin", "Admin");
    // `role` and `userId` describe the session, `creePar` the author stored on the expense.
    struct Cas {
        const char* nom;
        std::optional<QString> role;
        std::optional<int> userId;
        std::optional<int> creePar;
        bool permis;
    };
    // Admin roles match in any case, an expense without author can be deleted by another cashier,
    // and super_admin gives no right beyond authorship.
    const QList<Cas> cas{
        {"administrateur", QStringLiteral("Administrateur"), autre, auteur, true},
        {"admin", QStringLiteral("ADMIN"), admin, auteur, true},
        {"sans créateur", QStringLiteral("caissier"), autre, std::nullopt, true},
        {"son auteur", QStringLiteral("caissier"), auteur, auteur, true},
        {"un autre caissier", QStringLiteral("caissier"), autre, auteur, false},
        {"un super_admin qui n'en est pas l'auteur", QStringLiteral("super_admin"), autre, auteur, false},
        {"personne", std::nullopt, std::nullopt, auteur, false},
    };
    DepensesService s = service();
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const int id = depense("2026-03-10", c.nom, "comptable", c.creePar, caisseId);
        session = SessionAuth{};
        session.role = c.role;
        session.userId = c.userId;
        alignerCompte(session);
        // The static rule and the real deletion are held to the same expected answer, so they
        // cannot drift apart.
        EXPECT_EQ(DepensesService::peutSupprimer(session, c.creePar), c.permis);
        if (c.permis) {
            s.supprimerDepense(id);
        } else {
            try {
                s.supprimerDepense(id);
                ADD_FAILURE() << "supprimée";
            } catch (const Erreur& e) {
                EXPECT_EQ(e.message(), DepensesService::messageSuppressionRefusee());
            }
        }
        // Counted by id, because the refused cases leave their rows in the table.
        EXPECT_EQ(nombre("SELECT COUNT(*) FROM depenses WHERE id = :id", {{"id", id}}), c.permis ? 0 : 1);
    }
    // An expense deleted meanwhile: nothing to delete, and the deletion says so.
    try {
        // The session is still that of the last case, which was refused just above, yet the answer
        // here is the vanished row and not the missing right.
        s.supprimerDepense(999999);
        ADD_FAILURE() << "suppression d'une dépense absente annoncée faite";
    } catch (const AidesDonnees::LigneDisparue& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Cette dépense n'existe plus."));
    }
}

TEST_F(DepensesBd, SuppressionDUneDepenseDeCaissePendantLaCloture)
{
    const int caisseId = caisse("Caisse 1");
    const int gerant = utilisateur("gerant", "Ouédraogo");
    // Both expenses share till and author and differ only in type. The session is their author, so
    // the right to delete is met and the lock alone can refuse.
    const int enCaisse = depense("2026-03-10", "en caisse", "caisse", gerant, caisseId);
    const int comptable = depense("2026-03-10", "comptable", "comptable", gerant, caisseId);
    session.userId = gerant;
    session.role = QStringLiteral("gerant");
    verrouillerCaisse(caisseId, gerant);
    DepensesService s = service();
    EXPECT_THROW(s.supprimerDepense(enCaisse), CaisseVerrouilleeException);
    s.supprimerDepense(comptable); // an accounting expense leaves the till's figures alone
    EXPECT_EQ(descriptions(s.getDepenses(QDate(2026, 3, 10), QDate(2026, 3, 10), "tous")), QStringList{"en caisse"});
}

} // namespace
