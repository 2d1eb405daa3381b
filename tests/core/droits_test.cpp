/*
 * Checks the access rules against tables written out by hand here, so a change to the rights has
 * to be made in both places. casRoles() gives the expected groups and codes of each role text;
 * session() builds a SessionAuth in memory, whose answers are compared with those tables over a
 * wide range of numbers. An empty permission list leaves the decision to the role, and a filled
 * one replaces it. The other tests cover the labels, the permission editor's catalogue in both
 * modes, and the conversion of stored role names.
 */
#include "core/data/droits.h"
#include "core/data/role_utilisateur.h"
#include "services/base/auth_service.h"
#include "support/base_test.h"

#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Both ends are included, so intervalle(201, 214) gives 14 codes.
QList<int> intervalle(int premier, int dernier)
{
    QList<int> l;
    for (int i = premier; i <= dernier; ++i) l.append(i);
    return l;
}

QList<int> trie(QList<int> l)
{
    std::sort(l.begin(), l.end());
    return l;
}

// With no permissions given, the list stays empty and the role's tables decide.
SessionAuth session(const std::optional<QString>& role, const QList<int>& permissions = {})
{
    SessionAuth s;
    s.userId = 7;
    s.role = role;
    s.permissions = permissions;
    return s;
}

const QList<int> codesS{101, 102, 103, 104, 106, 107, 108, 109, 110, 111, 112, 113, 116};
const QList<int> codesF = intervalle(201, 214);
// 909 to 913 are not codes: 8 + 17 makes the 25 expected for group 9.
const QList<int> codesP = intervalle(901, 908) + intervalle(914, 930);
const QList<int> codesT = intervalle(1001, 1014);
const QList<int> codesC{1101, 1102, 1103, 1104, 1106};
const QList<int> codesD = intervalle(1201, 1206);
const QList<int> codesDSans1204{1201, 1202, 1203, 1205, 1206};

struct CasRole {
    QString role;
    QList<int> groupes; // without 0 and 13, which are always open
    QList<int> codes;
};

// "Admin" and "GERANT" repeat the rows of "admin" and "gerant", because the case of a role text
// does not change its rights.
const QList<CasRole>& casRoles()
{
    static const QList<CasRole> cas{
        {"super_admin", {1, 2, 8, 9, 10, 11, 12}, codesS + codesF + codesP + codesT + codesC + codesD},
        {"admin", {1, 2, 8, 9, 10, 11, 12}, codesS + codesF + codesP + codesT + codesC + codesDSans1204},
        {"Admin", {1, 2, 8, 9, 10, 11, 12}, codesS + codesF + codesP + codesT + codesC + codesDSans1204},
        {"gerant", {1, 2, 8, 10, 11, 12}, codesS + codesF + codesT + codesC + codesDSans1204},
        {"GERANT", {1, 2, 8, 10, 11, 12}, codesS + codesF + codesT + codesC + codesDSans1204},
        {"caissier", {1, 11}, {101, 102, 104, 106, 111, 112, 116, 1101, 1102, 1106}},
        {"comptable", {8, 11, 12}, {103, 107, 109, 110, 111, 112, 116, 1101, 1103, 1104, 1201, 1202, 1203, 1205, 1206}},
        {"vendeur", {1}, {113}},
        // Unknown texts, a trailing space, an empty role: nothing from the tables.
        {"admin ", {}, {}},
        {"patron", {}, {}},
        {"", {}, {}},
    };
    return cas;
}

// Every number worth asking about: all the codes, the holes between them and the groups.
QList<int> codesATester()
{
    // Each range goes one past its family on both sides, so a table reaching too far is caught.
    // The group numbers are asked too: none may pass for a code, even when the role opens that
    // group.
    QList<int> l = intervalle(0, 14) + intervalle(100, 117) + intervalle(200, 215) + intervalle(900, 931)
                   + intervalle(1000, 1015) + intervalle(1100, 1107) + intervalle(1200, 1207);
    l.append(-1);
    return l;
}

TEST(Droits, FamillesDeCodesCommeLeurTable)
{
    EXPECT_EQ(Droits::codesDuGroupe(1).size(), 13);
    EXPECT_EQ(Droits::codesDuGroupe(2).size(), 14);
    EXPECT_EQ(Droits::codesDuGroupe(9).size(), 25);
    EXPECT_EQ(Droits::codesDuGroupe(10).size(), 14);
    EXPECT_EQ(Droits::codesDuGroupe(11).size(), 5);
    EXPECT_EQ(Droits::codesDuGroupe(12).size(), 6);
    EXPECT_TRUE(Droits::codesDuGroupe(8).isEmpty());
    EXPECT_TRUE(Droits::codesDuGroupe(13).isEmpty());
    // Sorting both sides leaves the order free but still catches a missing, extra or repeated
    // code.
    EXPECT_EQ(trie(Droits::tousLesCodes()), trie(codesS + codesF + codesP + codesT + codesC + codesD));

    // Counts of the role tables.
    EXPECT_EQ(Droits::codesParDefaut("super_admin").size(), 77);
    // One less than super_admin, for 1204; gerant also drops the 25 codes of group 9, which leaves
    // 51.
    EXPECT_EQ(Droits::codesParDefaut("admin").size(), 76);
    EXPECT_EQ(Droits::codesParDefaut("gerant").size(), 51);
    EXPECT_EQ(Droits::codesParDefaut("caissier").size(), 10);
    EXPECT_EQ(Droits::codesParDefaut("comptable").size(), 15);
    EXPECT_EQ(Droits::codesParDefaut("vendeur").size(), 1);
}

TEST(Droits, RolesSansListePropre)
{
    for (const CasRole& c : casRoles()) {
        // Names the role in each failure message, as the checks below print only the number.
        SCOPED_TRACE(c.role.toStdString());
        const SessionAuth s = session(c.role);
        const QSet<int> groupes(c.groupes.begin(), c.groupes.end());
        const QSet<int> codes(c.codes.begin(), c.codes.end());
        // -1 and 14 lie just outside the groups and must be refused.
        for (int g = -1; g <= 14; ++g)
            EXPECT_EQ(s.hasAccess(g), g == 0 || g == 13 || groupes.contains(g)) << "groupe " << g;
        for (int code : codesATester()) EXPECT_EQ(s.hasSousAccess(code), codes.contains(code)) << "code " << code;
    }
    // 1204 belongs to super_admin alone; 103 to super_admin, admin, gerant and comptable.
    for (const QString role : {"super_admin", "admin", "gerant", "caissier", "comptable", "vendeur"}) {
        EXPECT_EQ(session(role).hasSousAccess(1204), role == "super_admin") << role.toStdString();
        EXPECT_EQ(session(role).hasSousAccess(103), role != "caissier" && role != "vendeur") << role.toStdString();
    }
}

// A missing role gives the same result as an empty or unknown text: only groups 0 and 13 open.
TEST(Droits, SansRoleRienQueLesGroupesOuverts)
{
    const SessionAuth s = session(std::nullopt);
    for (int g = 1; g <= 12; ++g) EXPECT_FALSE(s.hasAccess(g)) << g;
    EXPECT_TRUE(s.hasAccess(0));
    EXPECT_TRUE(s.hasAccess(13));
    EXPECT_FALSE(s.hasSousAccess(101));
    EXPECT_EQ(s.roleLabel(), QString());
}

TEST(Droits, UneListePropreRemplaceLesTablesDuRole)
{
    // Only 101: the code, but not its group.
    const SessionAuth vente = session(QStringLiteral("super_admin"), {101});
    EXPECT_TRUE(vente.hasSousAccess(101));
    EXPECT_FALSE(vente.hasSousAccess(102));
    EXPECT_FALSE(vente.hasAccess(1));
    // Group 9 is in super_admin's tables, so this refusal shows that they are not merged with the
    // list.
    EXPECT_FALSE(vente.hasAccess(9));
    EXPECT_TRUE(vente.hasAccess(0));
    EXPECT_TRUE(vente.hasAccess(13));

    // Groups and codes in one list, whatever the role says.
    const SessionAuth propre = session(QStringLiteral("vendeur"), {1, 11, 1102, 202});
    EXPECT_TRUE(propre.hasAccess(1));
    EXPECT_TRUE(propre.hasAccess(11));
    EXPECT_FALSE(propre.hasAccess(2));
    EXPECT_TRUE(propre.hasSousAccess(1102));
    // 202 passes although its group 2 was refused above: codes and groups are tested
    // independently.
    EXPECT_TRUE(propre.hasSousAccess(202));
    EXPECT_FALSE(propre.hasSousAccess(113)); // the role's default is no longer consulted
}

TEST(Droits, LibellesDesRoles)
{
    // Known roles ignore case; any other text comes back unchanged, with its capital or trailing
    // space.
    const QList<QPair<QString, QString>> cas{
        {"super_admin", "Administrateur"}, {"admin", "Administrateur"}, {"ADMIN", "Administrateur"},
        {"gerant", "Gérant"},              {"Gerant", "Gérant"},         {"caissier", "Caissier"},
        {"comptable", "Comptable"},        {"vendeur", "Vendeur"},       {"admin ", "admin "},
        {"Patron", "Patron"},              {"", ""},
    };
    for (const auto& [role, libelle] : cas) {
        EXPECT_EQ(Droits::libelleRole(role), libelle) << role.toStdString();
        EXPECT_EQ(session(role).roleLabel(), libelle) << role.toStdString();
    }
}

TEST(Droits, LibellesDesCodesPourLEditeur)
{
    const auto& liste = Droits::libellesPermissions();
    // Filled as the loop goes, this set catches a code listed twice and tells the parent check
    // what has been met so far.
    QSet<int> vus;
    const QList<int> tous = Droits::tousLesCodes();
    for (const auto& p : liste) {
        EXPECT_FALSE(vus.contains(p.code)) << p.code;
        vus.insert(p.code);
        EXPECT_TRUE(tous.contains(p.code)) << p.code;
        EXPECT_FALSE(p.libelle.isEmpty()) << p.code;
        if (p.parent != 0) {
            EXPECT_TRUE(vus.contains(p.parent)) << p.code << " listé avant son parent";
        }
    }
    // Every code but 103 and 1204 has a label.
    EXPECT_EQ(vus.size(), tous.size() - 2);
    EXPECT_FALSE(vus.contains(103));
    EXPECT_FALSE(vus.contains(1204));
    EXPECT_EQ(Droits::libellePermission(1106), QStringLiteral("Encaisser les ventes en attente (Mode Vente-Caisse)"));
    EXPECT_EQ(Droits::libellePermission(930), QStringLiteral("Boutique — Comptes bancaires"));
    EXPECT_TRUE(Droits::libellePermission(103).isEmpty());

    // The iterator is dereferenced without a test against end(), so ask only for codes present in
    // liste.
    const auto offre = [&](int code) {
        return std::find_if(liste.begin(), liste.end(), [code](const auto& p) { return p.code == code; })->offre;
    };
    // The offer says in which mode the editor proposes a code: 101 without Vente-Caisse, 113 and
    // 1106 with it, 1104 in both. The catalogue test below relies on the same split.
    EXPECT_EQ(offre(101), Droits::Offre::sansModeVenteCaisse);
    EXPECT_EQ(offre(113), Droits::Offre::avecModeVenteCaisse);
    EXPECT_EQ(offre(1106), Droits::Offre::avecModeVenteCaisse);
    EXPECT_EQ(offre(1104), Droits::Offre::toujours);
    const auto parent = [&](int code) {
        return std::find_if(liste.begin(), liste.end(), [code](const auto& p) { return p.code == code; })->parent;
    };
    EXPECT_EQ(parent(214), 203);
    EXPECT_EQ(parent(213), 204);
    EXPECT_EQ(parent(1014), 1001);
    EXPECT_EQ(parent(1002), 0);
}

TEST(Droits, CatalogueDeLEditeurSelonLeMode)
{
    for (const bool mode : {false, true}) {
        const QList<Droits::ModulePermissions> modules = Droits::modulesPermissions(mode);
        QList<int> codesModules;
        QList<int> tous;
        int prerequis = 0;
        for (const auto& m : modules) {
            codesModules << m.code;
            // The flat list puts each module's code before its own codes; the admin defaults are
            // compared with it below, order included.
            tous << m.code;
            for (const auto& p : m.sousCodes) {
                tous << p.code;
                if (p.parent == 0) continue;
                ++prerequis;
                // A prerequisite lies in the same module, listed before the code.
                const bool avant = std::any_of(m.sousCodes.begin(), m.sousCodes.end(),
                                               [&](const auto& q) { return q.code == p.parent; });
                EXPECT_TRUE(avant) << p.code;
            }
        }
        EXPECT_EQ(codesModules, (QList<int>{1, 2, 8, 9, 10, 11, 12}));
        EXPECT_EQ(modules.value(2).libelle, QStringLiteral("Statistiques"));
        EXPECT_TRUE(modules.value(2).sousCodes.isEmpty());
        // 7 modules and the 75 labelled codes make 82; the mode hides 101, and its absence hides
        // 113 and 1106, hence 81 and 80.
        EXPECT_EQ(tous.size(), mode ? 81 : 80) << mode;
        // A set drops repeats, so equal sizes mean that no number appears twice, modules and codes
        // together.
        EXPECT_EQ(QSet<int>(tous.begin(), tous.end()).size(), tous.size());
        EXPECT_EQ(prerequis, 34);
        EXPECT_EQ(tous.contains(101), !mode);
        EXPECT_EQ(tous.contains(113), mode);
        EXPECT_EQ(tous.contains(1106), mode);
        EXPECT_EQ(modules.value(5).sousCodes.size(), mode ? 5 : 4);

        // Role defaults: admin takes the whole catalogue in its order, gérant all but the settings.
        using R = RoleUtilisateur;
        EXPECT_EQ(Droits::permissionsDefautRole(R::admin, mode), tous);
        QList<int> sansParametres = tous;
        // Group 9 and its 25 codes go: 81 - 26 = 55 with the mode, 80 - 26 = 54 without.
        sansParametres.removeIf([](int c) { return c == 9 || (c >= 900 && c < 1000); });
        EXPECT_EQ(Droits::permissionsDefautRole(R::gerant, mode), sansParametres);
        EXPECT_EQ(sansParametres.size(), mode ? 55 : 54);
        // The editor's defaults are a list apart from the tables behind hasAccess() and
        // hasSousAccess(): here comptable gets group 1 but not 112, 1205 or 1206, and the tables
        // do the opposite. Neither can be derived from the other.
        EXPECT_EQ(Droits::permissionsDefautRole(R::comptable, mode),
                  (QList<int>{1, 107, 109, 110, 111, 116, 8, 11, 1101, 1103, 1104, 12, 1201, 1202, 1203}));
        // vendeur keeps 113 in both modes, although the catalogue lists it only with the mode.
        EXPECT_EQ(Droits::permissionsDefautRole(R::vendeur, mode), (QList<int>{1, 113}));
    }
    // The mode takes 101 away from caissier and adds 1106 at the end, within group 11.
    EXPECT_EQ(Droits::permissionsDefautRole(RoleUtilisateur::caissier, false),
              (QList<int>{1, 101, 102, 104, 106, 111, 116, 11, 1101, 1102}));
    EXPECT_EQ(Droits::permissionsDefautRole(RoleUtilisateur::caissier, true),
              (QList<int>{1, 102, 104, 106, 111, 116, 11, 1101, 1102, 1106}));
}

TEST(Droits, NomCompletDeLUtilisateur)
{
    SessionAuth s;
    EXPECT_EQ(s.userNomComplet(), QString());
    // The space appears only when both parts are there, and the first name then leads.
    s.nom = QStringLiteral("Diallo");
    EXPECT_EQ(s.userNomComplet(), QStringLiteral("Diallo"));
    s.prenom = QStringLiteral("Awa");
    EXPECT_EQ(s.userNomComplet(), QStringLiteral("Awa Diallo"));
    s.nom.clear();
    EXPECT_EQ(s.userNomComplet(), QStringLiteral("Awa"));
}

// The roles: their stored names, their labels and their order.
TEST(RoleUtilisateurTest, NomsLibellesEtOrdre)
{
    // The order counts: noms and libelles below are read with the same index.
    const QList<RoleUtilisateur> attendus = {RoleUtilisateur::admin, RoleUtilisateur::gerant,
                                             RoleUtilisateur::caissier, RoleUtilisateur::comptable,
                                             RoleUtilisateur::vendeur};
    EXPECT_EQ(tousLesRoles(), attendus);
    const QStringList noms = {"admin", "gerant", "caissier", "comptable", "vendeur"};
    const QStringList libelles = {"Administrateur", "Gérant", "Caissier", "Comptable", "Vendeur"};
    for (int i = 0; i < attendus.size(); ++i) {
        EXPECT_EQ(nomRole(attendus[i]), noms[i]);
        EXPECT_EQ(libelleRole(attendus[i]), libelles[i]);
        EXPECT_EQ(roleDepuisNom(noms[i]), attendus[i]);
    }
    // Stored names are matched exactly, unlike a session's role text: "Admin" is unknown here but
    // has admin's rights in casRoles(). The fallback turns each of these into caissier,
    // super_admin included.
    for (const QString autre : {"super_admin", "Admin", "GERANT", " vendeur", ""}) {
        EXPECT_EQ(roleDepuisNom(autre), std::nullopt) << autre.toStdString();
        EXPECT_EQ(roleDepuisNomOuCaissier(autre), RoleUtilisateur::caissier);
    }
}

} // namespace
