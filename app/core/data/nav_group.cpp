/*
 * Turns a session profile into the navigation's groups and entries. A fixed table, built at first
 * use, holds every entry with the codes that open it and the cash-desk mode it needs;
 * buildNavGroups walks it in order and keeps the entries that offerte accepts, asking
 * Droits::accesCode about each code. Rights to a group as a whole are not consulted here, so a
 * group comes out even when its number is not among the user's rights. The icon lookup reads the
 * same table, so both give the same glyph for a group.
 */
#include "core/data/nav_group.h"

#include "core/data/droits.h"

namespace {

// When an entry is offered, whatever the user's codes.
enum class Condition {
    // The cash-desk mode plays no part: the codes alone decide.
    aucune,
    sansModeVenteCaisse,
    avecModeVenteCaisse,
};

// An entry of the fixed table: included when the user holds any of `codes` (no code:
// always included) and its condition holds.
struct Entree {
    // Copied as it is into the result, so it already carries its final label, icon, group and
    // page.
    NavSousItem item;
    QList<int> codes;
    Condition condition = Condition::aucune;
};

// Text stays as plain literals here and becomes QString when a group is built. Labels are UTF-8
// because of their accents; icon names are plain ASCII, read as Latin-1.
struct Groupe {
    int index;
    const char* label;
    const char* icon;
    QList<Entree> entrees;
};

// Builds one row. The group number is repeated in the item because an item, once handed out, must
// tell by itself which group and page it opens.
Entree entree(int groupe, int onglet, const char* label, const char* icon, QList<int> codes,
              Condition condition = Condition::aucune)
{
    return {NavSousItem{QString::fromUtf8(label), QString::fromLatin1(icon), groupe, onglet}, std::move(codes),
            condition};
}

// Every group and entry of the navigation, in display order.
const QList<Groupe>& table()
{
    static const QList<Groupe> groupes = [] {
        using D = Droits;
        // Short names for the group numbers, to keep the rows below readable. Each row must use
        // the letter of its enclosing group, as nothing checks that the two agree.
        const int v = D::groupeVente, f = D::groupeFournisseur, t = D::groupeStock, c = D::groupeCaisse,
                  s = D::groupeStatistiques, d = D::groupeDonnees, p = D::groupeParametres, a = D::groupeAide;
        // The second argument of each row is the page number, not a position: sales goes from 2 to
        // 7 and from 10 to 12. Inserting or moving a row must leave the other numbers alone.
        // Several codes in a row are alternatives: expenses opens with 106 or 107, so cashiers and
        // accountants both get it by default.
        return QList<Groupe>{
            {v, "Gestion de Vente", "shopping_cart",
             {entree(v, 0, "Vendre", "point_of_sale", {101}, Condition::sansModeVenteCaisse),
              entree(v, 1, "Retour de produit", "undo", {104}),
              entree(v, 2, "Compte Client", "account_circle", {110}),
              entree(v, 7, "Gestion des dépenses", "money_off", {106, 107}),
              entree(v, 8, "Historique de vente", "receipt_long", {102}),
              entree(v, 9, "Historique des mouvements client", "swap_horiz", {108}),
              entree(v, 10, "Performance des clients", "trending_up", {109}),
              entree(v, 12, "Avoirs clients", "request_quote", {111}),
              entree(v, 13, "Produits non livrés", "local_shipping", {112}),
              entree(v, 14, "Poste de vente", "desktop_windows", {113}, Condition::avecModeVenteCaisse),
              entree(v, 15, "Encaissement", "point_of_sale", {1106}, Condition::avecModeVenteCaisse),
              entree(v, 16, "Impression", "local_printshop", {116})}},
            {f, "Gestion Fournisseur", "business_center",
             {entree(f, 0, "Compte Fournisseur", "business", {201}),
              entree(f, 1, "Enregistrer une commande", "add_shopping_cart", {202}),
              entree(f, 2, "Historique des commandes", "history", {203}),
              entree(f, 3, "Historique des Versements", "account_balance", {204})}},
            {t, "Stock", "inventory_2",
             {entree(t, 0, "Stock", "inventory_2", {1001}),
              entree(t, 1, "Retrait de produit défectueux", "remove_circle_outline", {1002}),
              entree(t, 2, "Inventaire", "checklist", {1003}),
              entree(t, 3, "Flux produits", "trending_down", {1005}),
              entree(t, 4, "Corrections", "rule", {1006}),
              entree(t, 5, "Mouvements", "swap_horiz", {1004}),
              entree(t, 6, "Produits bientôt périmés", "event_busy", {1007})}},
            {c, "Caisse", "point_of_sale",
             {entree(c, 0, "Arrêt de caisse", "point_of_sale", {1101, 1102, 1103}),
              entree(c, 1, "Versement bancaire", "account_balance", {1104})}},
            {s, "Statistiques", "bar_chart",
             {entree(s, 0, "KPIs", "insights", {}), entree(s, 1, "Rapport", "description", {})}},
            {d, "Données", "storage",
             {entree(d, 0, "Sauvegarde", "backup", {1201}),
              entree(d, 1, "Restauration", "restore", {1205}),
              entree(d, 2, "Export Excel / CSV", "table_chart", {1202}),
              entree(d, 3, "Import CSV", "upload_file", {1203}),
              entree(d, 4, "Import KELVO SHOP", "import_export", {1206}),
              entree(d, 5, "Nettoyage", "cleaning_services", {1204})}},
            {p, "Paramètres", "settings",
             {entree(p, 0, "Boutique", "storefront", {901}),
              entree(p, 1, "Jumelage", "qr_code", {907}),
              entree(p, 2, "Paramètres de vente", "point_of_sale", {902}),
              entree(p, 3, "Paramètres de stock", "inventory_2_outlined", {908}),
              entree(p, 4, "Utilisateurs", "people", {903}),
              entree(p, 5, "Caisse de vente", "point_of_sale_outlined", {905}),
              entree(p, 6, "Poste de travail", "desktop_windows", {906}),
              entree(p, 7, "Périphériques", "print", {904})}},
            {a, "Aide & Contact", "help_outline",
             {entree(a, 0, "Manuel d'utilisation", "menu_book", {}),
              entree(a, 1, "Nous contacter", "support_agent", {}),
              entree(a, 2, "À propos", "info_outline", {})}},
        };
    }();
    return groupes;
}

// Mode first, then codes: with the mode off, "Encaissement" is refused even to a holder of 1106.
bool offerte(const Entree& e, const ProfilNavigation& profil)
{
    if (e.condition == Condition::sansModeVenteCaisse && profil.modeVenteCaisse) return false;
    if (e.condition == Condition::avecModeVenteCaisse && !profil.modeVenteCaisse) return false;
    // Must come before the loop, which would find nothing in an empty list and end in a refusal.
    if (e.codes.isEmpty()) return true;
    // One held code is enough. An empty own list is resolved to the role's defaults inside
    // accesCode, separately for each code.
    for (int code : e.codes)
        if (Droits::accesCode(profil.role, profil.permissions, code)) return true;
    return false;
}

} // namespace

// For an "admin" with an empty own list and the mode off, sales keeps 10 of its 12 entries (pages
// 14 and 15 need the mode) and data 5 of 6, since 1204 is not among that role's defaults.
QList<NavGroup> buildNavGroups(const ProfilNavigation& profil)
{
    QList<NavGroup> groupes;
    for (const Groupe& g : table()) {
        NavGroup groupe{g.index, QString::fromUtf8(g.label), QString::fromLatin1(g.icon), {}};
        for (const Entree& e : g.entrees)
            if (offerte(e, profil)) groupe.items.append(e.item);
        // Appended even when no entry passed, so the caller gets the same eight groups for every
        // profile. The move avoids copying the entries; groupe is not used afterwards.
        groupes.append(std::move(groupe));
    }
    return groupes;
}

QString iconeGroupe(int groupe)
{
    for (const Groupe& g : table())
        if (g.index == groupe) return QString::fromLatin1(g.icon);
    // Also the answer for 0, which is a valid group number for rights but has no row in the table.
    return {};
}
