/*
 * Answers whether a role text plus a user's own list opens a navigation group or a permission
 * code, and builds the lists shown by the user editor. An access test reads the own list first and
 * turns to the role table, through droitsDuRole, only when that list is empty. The editor's path
 * is separate: the labelled codes are filtered by cash-desk mode and grouped into modules, from
 * which the lists proposed for administrators and managers are drawn. Group numbers (up to 13) and
 * codes (from 101) can share one list because their ranges never meet. The tables are built at
 * first use and stay constant.
 */
#include "core/data/droits.h"

#include "core/data/role_utilisateur.h"

#include <QHash>

namespace {

// Both ends are included: 201 to 214 gives 14 codes. A last value below the first gives an empty
// list.
QList<int> intervalle(int premier, int dernier)
{
    QList<int> codes;
    for (int c = premier; c <= dernier; ++c) codes.append(c);
    return codes;
}

// The list is taken by value, so the removal works on a copy and the shared static list passed in
// keeps all its codes.
QList<int> sauf(QList<int> codes, int retire)
{
    codes.removeAll(retire);
    return codes;
}

// Codes by group.
const QList<int>& codesVente()
{
    // Written out because the numbering has gaps (105, 114 and 115 are absent). Keep it
    // increasing: codesDuGroupe hands it out as it stands.
    static const QList<int> codes{101, 102, 103, 104, 106, 107, 108, 109, 110, 111, 112, 113, 116};
    return codes;
}
const QList<int>& codesFournisseur()
{
    static const QList<int> codes = intervalle(201, 214);
    return codes;
}
const QList<int>& codesParametres()
{
    // The numbers 909 to 913 belong to no code here, hence two ranges: 8 + 17 = 25 codes.
    static const QList<int> codes = intervalle(901, 908) + intervalle(914, 930);
    return codes;
}
const QList<int>& codesStock()
{
    static const QList<int> codes = intervalle(1001, 1014);
    return codes;
}
const QList<int>& codesCaisse()
{
    static const QList<int> codes{1101, 1102, 1103, 1104, 1106};
    return codes;
}
const QList<int>& codesDonnees()
{
    static const QList<int> codes = intervalle(1201, 1206);
    return codes;
}

// Groups and codes are held apart because accesGroupe and accesCode each search only one of them:
// granting a code here does not open its group.
struct DroitsRole {
    QList<int> groupes;
    QList<int> codes;
};

// The default rights of each role, keyed by the role's name in lower case.
const QHash<QString, DroitsRole>& tableRoles()
{
    // Filled once, at the first call, and never changed afterwards, which keeps the pointers
    // returned by droitsDuRole valid. Keys must be lower case, since the lookup lowers the text it
    // receives.
    static const QHash<QString, DroitsRole> table = [] {
        const int code1204 = 1204;
        QHash<QString, DroitsRole> t;
        // The one role whose defaults hold 1204; the administrator and manager rows take it out
        // with sauf.
        t.insert(Droits::roleSuperAdmin(),
                 {{0, 1, 2, 8, 9, 10, 11, 12},
                  codesVente() + codesFournisseur() + codesParametres() + codesStock() + codesCaisse()
                      + codesDonnees()});
        t.insert(nomRole(RoleUtilisateur::admin),
                 {{0, 1, 2, 8, 9, 10, 11, 12},
                  codesVente() + codesFournisseur() + codesParametres() + codesStock() + codesCaisse()
                      + sauf(codesDonnees(), code1204)});
        // Settings are withheld twice, as group 9 and as codes; changing one without the other
        // would open a group with no codes, or the reverse.
        t.insert(nomRole(RoleUtilisateur::gerant),
                 {{0, 1, 2, 8, 10, 11, 12},
                  codesVente() + codesFournisseur() + codesStock() + codesCaisse()
                      + sauf(codesDonnees(), code1204)});
        // The table knows nothing of the cash-desk mode, so 101 and 1106 are both here; the
        // navigation drops the entry that does not suit the mode.
        t.insert(nomRole(RoleUtilisateur::caissier),
                 {{0, 1, 11}, {101, 102, 104, 106, 111, 112, 116, 1101, 1102, 1106}});
        // Group 8 has no codes of its own, so its number in the first list is the whole right to
        // it.
        t.insert(nomRole(RoleUtilisateur::comptable),
                 {{0, 8, 11, 12},
                  {103, 107, 109, 110, 111, 112, 116, 1101, 1103, 1104, 1201, 1202, 1203, 1205, 1206}});
        t.insert(nomRole(RoleUtilisateur::vendeur), {{0, 1}, {113}});
        return t;
    }();
    return table;
}

// Gives a pointer into the static table, which callers must not free, or null for a text that is
// no key. Every caller tests for null and then grants nothing.
const DroitsRole* droitsDuRole(const QString& role)
{
    const auto& table = tableRoles();
    const auto it = table.constFind(role.toLower());
    return it == table.constEnd() ? nullptr : &it.value();
}

} // namespace

bool Droits::accesGroupe(const QString& role, const QList<int>& permissions, int groupe)
{
    // Tested before the own list, so that a list without 0 or 13 cannot close these two.
    if (groupe == groupeAucun || groupe == groupeAide) return true;
    // The group's own number must be in the list: {101} allows code 101 but leaves group 1 closed,
    // while {1, 101} opens both.
    if (!permissions.isEmpty()) return permissions.contains(groupe);
    const DroitsRole* droits = droitsDuRole(role);
    return droits && droits->groupes.contains(groupe);
}

bool Droits::accesCode(const QString& role, const QList<int>& permissions, int code)
{
    // One stored code is enough to switch the role's defaults off: a manager with {102} loses 101,
    // although the role has it by default.
    if (!permissions.isEmpty()) return permissions.contains(code);
    const DroitsRole* droits = droitsDuRole(role);
    return droits && droits->codes.contains(code);
}

QList<int> Droits::groupesParDefaut(const QString& role)
{
    const DroitsRole* droits = droitsDuRole(role);
    return droits ? droits->groupes : QList<int>();
}

QList<int> Droits::codesParDefaut(const QString& role)
{
    const DroitsRole* droits = droitsDuRole(role);
    return droits ? droits->codes : QList<int>();
}

QString Droits::libelleRole(const QString& role)
{
    // Lowered first because roleDepuisNom compares exactly. The untouched text is kept for the
    // last return, so an unknown role is displayed as it was written.
    const QString cle = role.toLower();
    // This role has no enum value, so it borrows the administrator's label. The leading :: is
    // needed: inside the class, the member of the same name hides the free function.
    if (cle == roleSuperAdmin()) return ::libelleRole(RoleUtilisateur::admin);
    if (const auto valeur = roleDepuisNom(cle)) return ::libelleRole(*valeur);
    return role;
}

QList<int> Droits::codesDuGroupe(int groupe)
{
    switch (groupe) {
    case groupeVente: return codesVente();
    case groupeFournisseur: return codesFournisseur();
    case groupeParametres: return codesParametres();
    case groupeStock: return codesStock();
    case groupeCaisse: return codesCaisse();
    case groupeDonnees: return codesDonnees();
    default: return {};
    }
}

QList<int> Droits::tousLesCodes()
{
    // 13 + 14 + 25 + 14 + 5 + 6 = 77 codes, two more than the labelled list, which lacks 103 and
    // 1204.
    return codesVente() + codesFournisseur() + codesParametres() + codesStock() + codesCaisse() + codesDonnees();
}

const QList<Droits::LibellePermission>& Droits::libellesPermissions()
{
    static const QList<LibellePermission> liste = [] {
        QList<LibellePermission> l;
        // Adds a code that stands alone or heads finer rights: parent 0, offered in both modes
        // unless told otherwise.
        auto code = [&l](int c, const char* libelle, Offre offre = Offre::toujours) {
            l.append({c, QString::fromUtf8(libelle), 0, offre});
        };
        // Adds a finer right under its parent. Such rights follow their parent directly, as the
        // display order is simply the order of these calls, not that of the numbers.
        auto fin = [&l](int c, const char* libelle, int parent) {
            l.append({c, QString::fromUtf8(libelle), parent, Offre::toujours});
        };
        // Sales
        code(101, "Créer / encaisser une vente", Offre::sansModeVenteCaisse);
        code(113, "Vendre à un poste (Mode Vente-Caisse)", Offre::avecModeVenteCaisse);
        code(102, "Historique des ventes");
        code(104, "Retour produit");
        code(106, "Dépenses caisse");
        code(107, "Dépenses comptables");
        code(108, "Historique des mouvements client");
        code(109, "Performance des clients");
        code(110, "Comptes clients");
        code(111, "Avoirs clients");
        code(112, "Produits non livrés");
        code(116, "Impression (file d'attente PC)");
        // Suppliers
        code(201, "Compte fournisseur (consulter)");
        fin(205, "Nouveau fournisseur", 201);
        fin(206, "Modifier fournisseur", 201);
        fin(207, "Supprimer fournisseur", 201);
        fin(208, "Bon de commande", 201);
        code(202, "Enregistrer une commande");
        code(203, "Historique commandes (consulter)");
        fin(209, "Réceptionner commande", 203);
        fin(210, "Annuler commande", 203);
        fin(214, "Modifier commande", 203);
        fin(211, "Reprendre commande", 203);
        fin(212, "Imprimer (commandes)", 203);
        code(204, "Versements fournisseur (consulter)");
        fin(213, "Imprimer (versements)", 204);
        // Settings
        code(901, "Boutique (consulter)");
        fin(929, "Boutique — Informations", 901);
        fin(930, "Boutique — Comptes bancaires", 901);
        code(907, "Jumelage");
        code(902, "Paramètres de vente");
        code(908, "Paramètres de stock");
        code(903, "Utilisateurs (consulter)");
        fin(914, "Nouvel utilisateur", 903);
        fin(915, "Modifier utilisateur", 903);
        fin(916, "Supprimer utilisateur", 903);
        code(905, "Caisse de vente (consulter)");
        fin(917, "Nouvelle caisse", 905);
        fin(918, "Modifier caisse", 905);
        code(906, "Poste de travail (consulter)");
        fin(919, "Nouveau poste", 906);
        fin(920, "Modifier poste", 906);
        fin(921, "Supprimer poste", 906);
        fin(922, "Assigner un ordinateur", 906);
        code(904, "Périphériques (consulter)");
        fin(923, "Périphériques — Imprimante", 904);
        fin(924, "Périphériques — Tiroir de caisse", 904);
        fin(925, "Périphériques — Afficheur de prix", 904);
        fin(926, "Périphériques — Lecteur code-barres", 904);
        fin(927, "Périphériques — Balance", 904);
        fin(928, "Périphériques — TPE", 904);
        // Stock
        code(1001, "Stock actuel (consulter)");
        fin(1008, "Nouveau produit", 1001);
        fin(1009, "Modifier produit", 1001);
        fin(1010, "Supprimer produit", 1001);
        fin(1011, "Transfert vers magasin", 1001);
        fin(1012, "Gestion des catégories", 1001);
        fin(1013, "Imprimer la liste", 1001);
        fin(1014, "Sélection multiple", 1001);
        code(1002, "Retrait défectueux");
        code(1003, "Inventaire");
        code(1004, "Mouvements");
        code(1005, "Flux produits");
        code(1006, "Corrections");
        code(1007, "Produits bientôt périmés");
        // Cash desk
        code(1101, "Voir la caisse (KPIs)");
        code(1102, "Faire l'arrêt de caisse");
        code(1103, "Historique des arrêts");
        code(1104, "Versement bancaire");
        code(1106, "Encaisser les ventes en attente (Mode Vente-Caisse)", Offre::avecModeVenteCaisse);
        // Data
        code(1201, "Sauvegarde");
        code(1205, "Restauration");
        code(1202, "Export");
        code(1203, "Import CSV");
        code(1206, "Import KELVO SHOP");
        return l;
    }();
    return liste;
}

QString Droits::libellePermission(int code)
{
    // Only codes are searched, so a group number such as 1 gives an empty text; module labels live
    // in modulesPermissions.
    for (const LibellePermission& p : libellesPermissions())
        if (p.code == code) return p.libelle;
    return {};
}

QList<Droits::ModulePermissions> Droits::modulesPermissions(bool modeVenteCaisse)
{
    // This order, by increasing group number, is the editor's and differs from that of the
    // navigation bar.
    static const struct {
        int code;
        const char* libelle;
    } modules[] = {
        {groupeVente, "Gestion de Vente"}, {groupeFournisseur, "Gestion Fournisseur"},
        {groupeStatistiques, "Statistiques"}, {groupeParametres, "Paramètres"},
        {groupeStock, "Stock"},           {groupeCaisse, "Caisse"},
        {groupeDonnees, "Données"},
    };
    QList<ModulePermissions> liste;
    for (const auto& m : modules) {
        ModulePermissions module{m.code, QString::fromUtf8(m.libelle), {}};
        // A code's module is its hundreds: 1xx sales, 2xx suppliers, 9xx settings, 10xx stock…
        for (const LibellePermission& p : libellesPermissions()) {
            // Integer division: 113 / 100 = 1 and 1106 / 100 = 11. A new code must therefore be
            // numbered within its group's hundreds, or it lands in another module or in none.
            if (p.code / 100 != m.code) continue;
            // Of the 75 labelled codes, the mode removes 101 when on (74 left) and 113 and 1106
            // when off (73 left); the seven module numbers bring these to 81 and 80.
            if (p.offre == Offre::sansModeVenteCaisse && modeVenteCaisse) continue;
            if (p.offre == Offre::avecModeVenteCaisse && !modeVenteCaisse) continue;
            module.sousCodes.append(p);
        }
        // Added even without codes: statistics has none, yet its number must be there to be
        // ticked.
        liste.append(module);
    }
    return liste;
}

QList<int> Droits::permissionsDefautRole(RoleUtilisateur role, bool modeVenteCaisse)
{
    // Flattens the modules into one list. Each module's number goes in before its codes, because
    // accesGroupe looks for that number once the own list is not empty.
    auto catalogue = [modeVenteCaisse](bool avecParametres) {
        QList<int> codes;
        for (const ModulePermissions& m : modulesPermissions(modeVenteCaisse)) {
            if (!avecParametres && m.code == groupeParametres) continue;
            codes.append(m.code);
            for (const LibellePermission& p : m.sousCodes) codes.append(p.code);
        }
        return codes;
    };
    switch (role) {
    case RoleUtilisateur::admin:
        return catalogue(true);
    case RoleUtilisateur::gerant:
        return catalogue(false);
    case RoleUtilisateur::caissier: {
        QList<int> codes{groupeVente};
        // The mode swaps one right for another: without it the cashier gets 101, with it 1106, so
        // the list has ten numbers either way.
        if (!modeVenteCaisse) codes << 101;
        codes << 102 << 104 << 106 << 111 << 116 << groupeCaisse << 1101 << 1102;
        if (modeVenteCaisse) codes << 1106;
        return codes;
    }
    case RoleUtilisateur::comptable:
        return {groupeVente, 107, 109, 110, 111, 116, groupeStatistiques, groupeCaisse, 1101, 1103, 1104,
                groupeDonnees, 1201, 1202, 1203};
    case RoleUtilisateur::vendeur:
        return {groupeVente, 113};
    }
    // Reached only by a value outside the enum. Stored as an own list, an empty result would mean
    // the role's defaults, not an absence of rights.
    return {};
}

bool Droits::estSuperAdmin(const QString& role) { return role.compare(roleSuperAdmin(), Qt::CaseInsensitive) == 0; }

bool Droits::estAdministrateur(const QString& role)
{
    const QString cle = role.toLower();
    return cle == QStringLiteral("admin") || cle == QStringLiteral("administrateur") || estSuperAdmin(role);
}

bool Droits::peutSupprimerDepense(const QString& role, std::optional<int> userId, std::optional<int> creePar)
{
    const QString cle = role.toLower();
    if (cle == QStringLiteral("administrateur") || cle == QStringLiteral("admin")) return true;
    if (!creePar) return true;
    // With a recorded creator, an unknown user is refused: creator 7 accepts user 7, but neither
    // user 9 nor a missing one.
    return userId && *userId == *creePar;
}
