#pragma once

#include <QList>
#include <QString>

// One entry of the navigation: it opens page `tabIndex` of group `groupIndex`.
// `icon` names the glyph; the screens map the name to an icon.
struct NavSousItem {
    QString label;
    QString icon;
    int groupIndex = 0;
    int tabIndex = 0;

    bool operator==(const NavSousItem&) const = default;
};

// One navigation group with the entries that the user may use, in display order.
struct NavGroup {
    int index = 0; // 1, 2, 8, 9, 10, 11, 12 or 13
    QString label;
    QString icon;
    QList<NavSousItem> items;

    bool operator==(const NavGroup&) const = default;
};

// What the navigation reads of the session: the user's role and own permission list (as
// the session service hands them out) and the shop's cash-desk mode, as the main screen read
// it at its start.
struct ProfilNavigation {
    QString role;           // empty without role
    QList<int> permissions; // own list; empty: the role's defaults
    bool modeVenteCaisse = false;

    bool operator==(const ProfilNavigation&) const = default;
};

// The eight groups of the main screen for the profile, always in the order 1, 2, 10, 11, 8,
// 12, 9, 13, none dropped (a group may come with no entry: the bars decide what to show).
// An entry is included when the user holds one of its codes; "Vendre" only when the shop
// does not sell through sale stations (`modeVenteCaisse`), "Poste de vente" and
// "Encaissement" only when it does. Statistics and help entries are always included.
QList<NavGroup> buildNavGroups(const ProfilNavigation& profil);

// The glyph name of navigation group `groupe` (1, 2, 8…: the module codes of the permissions
// too), as the side bar draws it; empty for a number that is no group.
QString iconeGroupe(int groupe);
