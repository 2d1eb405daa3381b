/*
 * Checks that a session's role, permissions and till decide who may write off a credit note and
 * who may record or delete an expense. The tests build sessions with sessionDe, run the service
 * call through refus to turn a refusal into text, then read the tables back to see what was really
 * written. The write-off receives its session as an argument, whereas DepensesService asks a
 * callback for it, so those tests switch user by reassigning one local variable.
 */
#include "services/vente/ventes_ii_support.h"

#include "core/data/droits.h"
#include "services/vente/avoirs_service.h"
#include "services/caisse/depenses_service.h"

namespace {

using DroitsApresVenteBd = VentesIIBd;

// User and role are optional so that a test can build an incomplete session, such as an admin role
// with no user behind it.
SessionAuth sessionDe(std::optional<int> userId, std::optional<QString> role, QList<int> permissions = {},
                      std::optional<int> caisseId = {})
{
    SessionAuth s;
    s.userId = userId;
    s.role = std::move(role);
    s.permissions = std::move(permissions);
    s.caisseId = caisseId;
    return s;
}

// The message of the Erreur thrown by `f`, empty when it throws nothing.
template <typename F> QString refus(F&& f)
{
    try {
        f();
    } catch (const CaisseVerrouilleeException&) {
        // Handlers are tried in order, so a till lock leaves here as an exception and never as
        // text; the closing-lock check below catches it by type.
        throw;
    } catch (const Erreur& e) {
        return e.message();
    }
    // The result of `f` is dropped, so empty text proves only that nothing was thrown; callers
    // also count rows.
    return {};
}

TEST_F(DroitsApresVenteBd, DeclassementReserveAuxAdministrateurs)
{
    const int agent = utilisateur("agent", "Zongo");
    AvoirsService service(*db);
    const std::optional<Avoir> avoir = service.creerAvoir(std::nullopt, "Client", agent, "Casse", 5000);
    ASSERT_TRUE(avoir);
    // A wrong role, an admin role without a user and an empty session must all get the same
    // message.
    for (const SessionAuth& refuse : {sessionDe(agent, QStringLiteral("gerant")),
                                      sessionDe(std::nullopt, QStringLiteral("admin")), SessionAuth{}}) {
        EXPECT_EQ(refus([&] { service.declasserAvoir(refuse, avoir->id, "Zongo", agent, "Perdu"); }),
                  AvoirsService::messageDeclassementRefuse());
    }
    EXPECT_EQ(valeur("SELECT declasse_at FROM avoirs WHERE id = :id", {{"id", avoir->id}}), std::nullopt);

    // Same user as the refused gerant, now with the role in capitals: the role makes the
    // difference and its case does not matter.
    const SessionAuth admin = sessionDe(agent, QStringLiteral("ADMIN"));
    alignerCompte(admin);
    EXPECT_TRUE(service.declasserAvoir(admin, avoir->id, "Zongo", agent, "Perdu"));
    // A second write-off returns false instead of throwing, and the first reason stays: the row
    // still reads "Perdu", not "Encore".
    EXPECT_FALSE(service.declasserAvoir(admin, avoir->id, "Zongo", agent, "Encore"));
    EXPECT_EQ(lignes("SELECT declasse_motif, declasse_par FROM avoirs WHERE id = :id", {{"id", avoir->id}}),
              QStringList{QStringLiteral("Perdu|%1").arg(agent)});

    EXPECT_TRUE(Droits::estAdministrateur("Administrateur"));
    EXPECT_TRUE(Droits::estAdministrateur("Super_Admin"));
    EXPECT_FALSE(Droits::estAdministrateur("gerant"));
    EXPECT_FALSE(Droits::estAdministrateur(""));
}

TEST_F(DroitsApresVenteBd, EnregistrementDeDepenseSelonLesDroits)
{
    const int caisseId = caisse("Caisse 1");
    const int autreCaisse = caisse("Caisse 2");
    const int user = utilisateur("agent", "Zongo");
    SessionAuth session;
    // The callback captures `session` by reference, so each assignment below takes effect at the
    // next call; the variable is declared first so that it outlives the service.
    DepensesService service(*db, [&session] { return session; });
    auto enregistrer = [&](const char* type, std::optional<int> caisse) {
        return refus([&] {
            service.saveDepense("", caisse, user, QDate(2026, 3, 10), type, 100, "especes", "", "", type, {});
        });
    };
    struct Cas {
        const char* nom;
        SessionAuth session;
        const char* type;
        std::optional<int> caisse;
        QString message; // empty: recorded
    };
    const QString sansDroitCaisse = QStringLiteral("Vous n'avez pas le droit d'enregistrer une dépense caisse.");
    const QString sansCaisse = QStringLiteral("Vous devez être rattaché à une caisse pour ajouter une dépense caisse.");
    const QString sansDroitComptable = QStringLiteral("Vous n'avez pas le droit d'enregistrer une dépense comptable.");
    // Right 106 opens till expenses, and only on the session's own till; holding 107 does not
    // replace it, nor the reverse. The last row lists no permission, yet the comptable role is
    // accepted without a till.
    const QList<Cas> cas{
        {"caisse sans 106", sessionDe(user, "caissier", {107}, caisseId), "caisse", caisseId, sansDroitCaisse},
        {"caisse sans caisse", sessionDe(user, "caissier", {106}), "caisse", std::nullopt, sansCaisse},
        {"caisse d'un autre poste", sessionDe(user, "caissier", {106}, caisseId), "caisse", autreCaisse,
         QStringLiteral("Une dépense caisse s'enregistre sur votre propre caisse.")},
        {"comptable sans 107", sessionDe(user, "caissier", {106}, caisseId), "comptable", caisseId, sansDroitComptable},
        {"personne", SessionAuth{}, "comptable", std::nullopt, sansDroitComptable},
        {"caisse avec 106", sessionDe(user, "caissier", {106}, caisseId), "caisse", caisseId, {}},
        {"comptable avec 107 sans caisse", sessionDe(user, "comptable"), "comptable", std::nullopt, {}},
    };
    int attendues = 0;
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        session = c.session;
        alignerCompte(session);
        EXPECT_EQ(enregistrer(c.type, c.caisse), c.message);
        // Rows pile up from case to case, so this is a running total: it stays at 0 through the
        // five refusals, then reaches 1 and 2.
        if (c.message.isEmpty()) ++attendues;
        EXPECT_EQ(compter("depenses"), attendues);
    }
    EXPECT_EQ(lignes("SELECT type, IFNULL(caisse_id, 'nul') FROM depenses ORDER BY id"),
              (QStringList{QStringLiteral("caisse|%1").arg(caisseId), QStringLiteral("comptable|nul")}));

    // The rights pass, the till's closing lock still refuses, with its own text.
    session = sessionDe(user, "caissier", {106}, caisseId);
    alignerCompte(session);
    // The session matches the accepted "caisse avec 106" case, so only the lock can refuse, even
    // though this same user holds it.
    verrouillerCaisse(caisseId, user);
    try {
        enregistrer("caisse", caisseId);
        // Reached if the expense is recorded, but also if an ordinary refusal comes back as text.
        ADD_FAILURE() << "enregistrée";
    } catch (const CaisseVerrouilleeException& e) {
        EXPECT_EQ(e.message(), "Cette caisse est en cours de clôture par Zongo, veuillez patienter.");
    }
    EXPECT_EQ(compter("depenses"), 2);
}

TEST_F(DroitsApresVenteBd, SuppressionDeDepenseMemeRegleIconeEtService)
{
    const int auteur = utilisateur("auteur", "Auteur");
    const int autre = utilisateur("autre", "Autre");
    SessionAuth session;
    DepensesService service(*db, [&session] { return session; });
    struct Cas {
        const char* nom;
        SessionAuth session;
        std::optional<int> creePar;
        bool permis;
    };
    // super_admin counts as an administrator for write-offs, yet here may delete only its own
    // expenses. An expense without a creator can be deleted by a plain caissier.
    const QList<Cas> cas{
        {"admin", sessionDe(autre, "admin"), auteur, true},
        {"Administrateur", sessionDe(autre, "Administrateur"), auteur, true},
        {"super_admin d'une autre", sessionDe(autre, "super_admin"), auteur, false},
        {"super_admin de la sienne", sessionDe(auteur, "super_admin"), auteur, true},
        {"son auteur", sessionDe(auteur, "caissier"), auteur, true},
        {"sans créateur", sessionDe(autre, "caissier"), std::nullopt, true},
        {"un autre", sessionDe(autre, "gerant"), auteur, false},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // Inserted directly to choose the creator freely; an empty QVariant stores NULL for the
        // case without one.
        const int id = inserer("INSERT INTO depenses (date, description, type, montant, cree_par) "
                               "VALUES ('2026-03-10', 'd', 'comptable', 100, :u)",
                               {{"u", c.creePar ? QVariant(*c.creePar) : QVariant()}});
        session = c.session;
        alignerCompte(session);
        // The rule is asked directly first, then through the service, so the two cannot drift
        // apart unnoticed.
        EXPECT_EQ(Droits::peutSupprimerDepense(c.session.role.value_or(QString()), c.session.userId, c.creePar),
                  c.permis);
        EXPECT_EQ(refus([&] { service.supprimerDepense(id); }),
                  c.permis ? QString() : DepensesService::messageSuppressionRefusee());
        EXPECT_EQ(nombre("SELECT COUNT(*) FROM depenses WHERE id = :id", {{"id", id}}), c.permis ? 0 : 1);
    }
}

} // namespace
