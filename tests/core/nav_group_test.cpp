/*
 * Checks the navigation menu that buildNavGroups derives from a profile made of a role, a list of
 * permission codes and the sale-station mode. The tests build profiles by hand, or take one from
 * AuthService with nobody logged in, and reduce the resulting groups to tab numbers or labels to
 * compare them whole. With an empty list of codes the role decides; a filled list takes its place.
 * Groups are always present, and only their entries vary.
 */
#include "core/data/nav_group.h"
#include "services/base/auth_service.h"
#include "support/base_test.h"

#include <QMap>

#include <gtest/gtest.h>

namespace {

using Onglets = QMap<int, QList<int>>; // group → tab numbers of its entries, in order

ProfilNavigation profil(const QString& role, bool mode, const QList<int>& permissions = {})
{
    // The fields of the profile come in another order than the parameters of this helper: the
    // codes stand before the mode.
    return {role, permissions, mode};
}

// Reduces a menu to a map that one comparison can check. A group without entries keeps its key
// with an empty list. The map sorts by group number, so the order of the groups is lost here and
// has its own test; the order of the entries is kept.
Onglets onglets(const QList<NavGroup>& groupes)
{
    Onglets o;
    for (const NavGroup& g : groupes) {
        QList<int> tabs;
        for (const NavSousItem& i : g.items) {
            // Checked here so that every menu passing through this helper is covered: an entry
            // must carry the number of the group that holds it.
            EXPECT_EQ(i.groupIndex, g.index) << i.label.toStdString();
            tabs.append(i.tabIndex);
        }
        o.insert(g.index, tabs);
    }
    return o;
}

QStringList libelles(const NavGroup& g)
{
    QStringList l;
    for (const NavSousItem& i : g.items) l.append(i.label);
    return l;
}

TEST(NavGroup, HuitGroupesToujoursDansLeMemeOrdre)
{
    // An unknown role still gets the eight headings with their icons; a lack of rights empties a
    // group but does not remove it.
    for (const QString role : {"super_admin", "vendeur", "inconnu"}) {
        for (bool mode : {false, true}) {
            const QList<NavGroup> groupes = buildNavGroups(profil(role, mode));
            // ASSERT rather than EXPECT, because the loop below indexes the list up to 7 and must
            // not run on a shorter one.
            ASSERT_EQ(groupes.size(), 8);
            // The order shown is not the numeric one: 10 and 11 come before 8, and 12 before 9.
            const QList<QPair<int, QString>> attendus{
                {1, "Gestion de Vente"}, {2, "Gestion Fournisseur"}, {10, "Stock"},     {11, "Caisse"},
                {8, "Statistiques"},     {12, "Données"},            {9, "Paramètres"}, {13, "Aide & Contact"},
            };
            for (int i = 0; i < 8; ++i) {
                EXPECT_EQ(groupes[i].index, attendus[i].first);
                EXPECT_EQ(groupes[i].label, attendus[i].second);
                EXPECT_FALSE(groupes[i].icon.isEmpty());
            }
        }
    }
}

TEST(NavGroup, EntreesCompletesDansLOrdreAffiche)
{
    // The lists are indexed by position, not by group number: off[3] is the till, whose number is
    // 11. super_admin is used because this role sees every entry that the mode allows.
    const QList<NavGroup> off = buildNavGroups(profil("super_admin", false));
    const QList<NavGroup> on = buildNavGroups(profil("super_admin", true));
    EXPECT_EQ(libelles(off[0]),
              (QStringList{"Vendre", "Retour de produit", "Compte Client", "Gestion des dépenses", "Historique de vente",
                           "Historique des mouvements client", "Performance des clients", "Avoirs clients",
                           "Produits non livrés", "Impression"}));
    // The mode takes "Vendre" away and puts "Poste de vente" and "Encaissement" just before
    // "Impression", so ten entries become eleven.
    EXPECT_EQ(libelles(on[0]),
              (QStringList{"Retour de produit", "Compte Client", "Gestion des dépenses", "Historique de vente",
                           "Historique des mouvements client", "Performance des clients", "Avoirs clients",
                           "Produits non livrés", "Poste de vente", "Encaissement", "Impression"}));
    EXPECT_EQ(libelles(off[1]), (QStringList{"Compte Fournisseur", "Enregistrer une commande",
                                             "Historique des commandes", "Historique des Versements"}));
    EXPECT_EQ(libelles(off[2]), (QStringList{"Stock", "Retrait de produit défectueux", "Inventaire", "Flux produits",
                                             "Corrections", "Mouvements", "Produits bientôt périmés"}));
    EXPECT_EQ(libelles(off[3]), (QStringList{"Arrêt de caisse", "Versement bancaire"}));
    EXPECT_EQ(libelles(off[4]), (QStringList{"KPIs", "Rapport"}));
    EXPECT_EQ(libelles(off[5]), (QStringList{"Sauvegarde", "Restauration", "Export Excel / CSV", "Import CSV",
                                             "Import KELVO SHOP", "Nettoyage"}));
    EXPECT_EQ(libelles(off[6]), (QStringList{"Boutique", "Jumelage", "Paramètres de vente", "Paramètres de stock",
                                             "Utilisateurs", "Caisse de vente", "Poste de travail", "Périphériques"}));
    EXPECT_EQ(libelles(off[7]), (QStringList{"Manuel d'utilisation", "Nous contacter", "À propos"}));
    for (const NavGroup& g : on)
        for (const NavSousItem& i : g.items) EXPECT_FALSE(i.icon.isEmpty()) << i.label.toStdString();
}

TEST(NavGroup, EntreesDeChaqueRoleSelonLeModeVenteCaisse)
{
    const QList<int> tout = {0, 1, 2, 3, 4, 5, 6};
    // Statistics and help are the same for each role and mode below, so they are written once and
    // added to each expected map.
    const Onglets communs{{8, {0, 1}}, {13, {0, 1, 2}}};
    // Takes its map by value, so the shared entries go into a copy and communs stays as it is.
    auto avec = [&](Onglets o) {
        for (auto it = communs.begin(); it != communs.end(); ++it) o.insert(it.key(), it.value());
        return o;
    };
    struct Cas {
        QString role;
        bool mode;
        Onglets attendu;
    };
    // A group without entries is written out with an empty list, since comparing the maps compares
    // their keys too. Tabs 0, 14 and 15 of group 1 are the ones that move with the mode: the
    // cashier trades 0 for 15, the seller gains 14, and the accountant, who has none of them,
    // keeps the same menu. Tab 5 of group 12 is left to super_admin.
    const QList<Cas> cas{
        {"super_admin", false,
         avec({{1, {0, 1, 2, 7, 8, 9, 10, 12, 13, 16}}, {2, {0, 1, 2, 3}}, {10, tout}, {11, {0, 1}},
               {12, {0, 1, 2, 3, 4, 5}}, {9, {0, 1, 2, 3, 4, 5, 6, 7}}})},
        {"super_admin", true,
         avec({{1, {1, 2, 7, 8, 9, 10, 12, 13, 14, 15, 16}}, {2, {0, 1, 2, 3}}, {10, tout}, {11, {0, 1}},
               {12, {0, 1, 2, 3, 4, 5}}, {9, {0, 1, 2, 3, 4, 5, 6, 7}}})},
        {"admin", false,
         avec({{1, {0, 1, 2, 7, 8, 9, 10, 12, 13, 16}}, {2, {0, 1, 2, 3}}, {10, tout}, {11, {0, 1}},
               {12, {0, 1, 2, 3, 4}}, {9, {0, 1, 2, 3, 4, 5, 6, 7}}})},
        {"gerant", true,
         avec({{1, {1, 2, 7, 8, 9, 10, 12, 13, 14, 15, 16}}, {2, {0, 1, 2, 3}}, {10, tout}, {11, {0, 1}},
               {12, {0, 1, 2, 3, 4}}, {9, {}}})},
        {"caissier", false,
         avec({{1, {0, 1, 7, 8, 12, 13, 16}}, {2, {}}, {10, {}}, {11, {0}}, {12, {}}, {9, {}}})},
        {"caissier", true,
         avec({{1, {1, 7, 8, 12, 13, 15, 16}}, {2, {}}, {10, {}}, {11, {0}}, {12, {}}, {9, {}}})},
        {"comptable", false,
         avec({{1, {2, 7, 10, 12, 13, 16}}, {2, {}}, {10, {}}, {11, {0, 1}}, {12, {0, 1, 2, 3, 4}}, {9, {}}})},
        {"comptable", true,
         avec({{1, {2, 7, 10, 12, 13, 16}}, {2, {}}, {10, {}}, {11, {0, 1}}, {12, {0, 1, 2, 3, 4}}, {9, {}}})},
        {"vendeur", false, avec({{1, {}}, {2, {}}, {10, {}}, {11, {}}, {12, {}}, {9, {}}})},
        {"vendeur", true, avec({{1, {14}}, {2, {}}, {10, {}}, {11, {}}, {12, {}}, {9, {}}})},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.role.toStdString() + (c.mode ? " mode vente-caisse" : " mode direct"));
        EXPECT_EQ(onglets(buildNavGroups(profil(c.role, c.mode))), c.attendu);
    }
}

TEST(NavGroup, ListePropreDeLUtilisateur)
{
    struct Cas {
        QList<int> permissions;
        bool mode;
        int groupe;
        QList<int> tabs;
    };
    // A code is not a tab number: 1204 opens tab 5 of group 12, and 113 with 1106 opens tabs 14
    // and 15 of group 1. The mode still applies on top of the list, so the same two codes open
    // nothing there when it is off.
    const QList<Cas> cas{
        {{107}, false, 1, {7}},            // expenses through the accounting code alone
        {{1102}, false, 11, {0}},          // till closing through 1102 alone
        {{1103}, false, 11, {0}},
        {{101}, true, 1, {}},              // no "Vendre" in sale-station mode
        {{101}, false, 1, {0}},
        {{113, 1106}, true, 1, {14, 15}},
        {{113, 1106}, false, 1, {}},
        {{1204}, false, 12, {5}},
        {{9}, false, 9, {}},               // the group without any of its codes
    };
    for (const Cas& c : cas) {
        // The role is super_admin throughout, to show that a user's own list restricts even the
        // widest role: with code 101 alone, group 1 shrinks from ten entries to one.
        const Onglets o = onglets(buildNavGroups(profil("super_admin", c.mode, c.permissions)));
        // first() needs a list that is not empty, and an empty one would bring the role's rights
        // back, so each case holds at least one code.
        EXPECT_EQ(o.value(c.groupe), c.tabs) << "codes " << c.permissions.first() << " groupe " << c.groupe;
        // Statistics and help entries whatever the list holds.
        EXPECT_EQ(o.value(8), (QList<int>{0, 1}));
        EXPECT_EQ(o.value(13), (QList<int>{0, 1, 2}));
    }
}

TEST(NavGroup, DeuxAppelsDonnentLaMemeListe)
{
    // Declared before the service that receives it, so it is also destroyed after it.
    DatabaseServiceTest db; // never reached
    AuthService auth(db);   // nobody logged in
    // Both sides are built anew, so a list that grew or changed order from one call to the next
    // would show.
    EXPECT_EQ(buildNavGroups(auth.profilNavigation(true)), buildNavGroups(auth.profilNavigation(true)));
    EXPECT_EQ(buildNavGroups(profil("caissier", false)), buildNavGroups(profil("caissier", false)));
    // Nobody logged in: only the entries that need no code.
    const Onglets o = onglets(buildNavGroups(auth.profilNavigation(false)));
    EXPECT_EQ(o.value(1), QList<int>());
    EXPECT_EQ(o.value(8), (QList<int>{0, 1}));
}

} // namespace
