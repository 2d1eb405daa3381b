#pragma once

#include "core/sql/connexion_sql.h"
#include "core/utils/erreur.h"

#include <QString>

#include <array>
#include <optional>
#include <span>

// What the columns of the forms' tables can hold, in one table per form: each field's column,
// its label as the form shows it, and the longest text the column takes (characters, as
// VARCHAR counts them; bytes of UTF-8 for a TEXT column, where an accented letter takes two)
// or the range of a number. The forms check their input against it before
// they save, and a statement the server refused for one of these columns is told by the
// field's label. The lengths are those of `sql/migrations/migration_v1.sql`.
struct ChampColonne {
    const char* colonne;
    const char* libelle; // UTF-8
    int longueurMax = 0; // characters; 0 for a number
    double minimum = 0;  // the range of a number
    double maximum = 0;
    bool enOctets = false; // `longueurMax` counts bytes (a TEXT column)

    QString nom() const { return QString::fromUtf8(libelle); }
};

using ChampsFormulaire = std::span<const ChampColonne>;

namespace BornesChamps {

// The widest values of DECIMAL(12,2) (amounts) and DECIMAL(14,4) (quantities), kept to
// whole numbers.
inline constexpr double montantMax = 9'999'999'999.0;
inline constexpr double quantiteMax = 9'999'999'999.0;
inline constexpr double entierMax = 2'147'483'647.0; // INT
inline constexpr int texteOctetsMax = 65'535;         // TEXT, in bytes

// A free text kept in a TEXT column.
constexpr ChampColonne texteLibre(const char* colonne, const char* libelle)
{
    return ChampColonne{colonne, libelle, texteOctetsMax, 0, 0, true};
}

// Characters of a text as the server counts them (code points, not UTF-16 units).
qsizetype nombreCaracteres(const QString& texte);

// "30 caractères au plus" when `texte` is longer than the field's column, else empty; for a
// column counted in bytes, "65 535 octets au plus".
QString erreurLongueur(const ChampColonne& champ, const QString& texte);
// "0 au moins" or "100 au plus" when `valeur` is outside the field's range, else empty.
QString erreurPlage(const ChampColonne& champ, double valeur);
// The message that names a field with what is wrong with it: « Tél. Fixe » : 30 caractères au plus.
QString messageChamp(const ChampColonne& champ, const QString& erreur);

// The message of a statement the server refused for a value of one of `champs`' columns (too
// long 1406, out of range 1264, incorrect 1366: a text field's is a text cut in its bytes, so
// too long: "« Notes » est trop long (65 535 octets au plus)" for a column counted in bytes),
// naming the field; none for any other failure or another column.
std::optional<QString> messageRefusColonne(ChampsFormulaire champs, unsigned int code, const QString& colonne);
inline std::optional<QString> messageRefus(ChampsFormulaire champs, unsigned int code, const QString& texteServeur)
{
    return messageRefusColonne(champs, code, colonneRefusee(texteServeur));
}
inline std::optional<QString> messageRefus(ChampsFormulaire champs, const ErreurBd& e)
{
    return messageRefusColonne(champs, e.code(), e.colonne());
}

} // namespace BornesChamps

// The shop's settings (`boutiques`): the shop page, then the sale and stock settings.
namespace ChampsBoutique {
inline constexpr ChampColonne nom{"nom", "Nom de la Boutique", 150};
inline constexpr ChampColonne adresse{"adresse", "Adresse complète", 255};
inline constexpr ChampColonne ville{"ville", "Ville", 100};
inline constexpr ChampColonne pays{"pays", "Pays", 100};
inline constexpr ChampColonne telephone{"telephone", "Tél. Fixe", 30};
inline constexpr ChampColonne mobile1{"mobile1", "Mobile 1", 30};
inline constexpr ChampColonne mobile2{"mobile2", "Mobile 2 (facultatif)", 30};
inline constexpr ChampColonne mobile3{"mobile3", "Mobile 3 (facultatif)", 30};
inline constexpr ChampColonne email{"email", "E-mail", 150};
inline constexpr ChampColonne siteWeb{"site_web", "Site web (facultatif)", 150};
inline constexpr ChampColonne devise{"devise", "Devise", 10};
inline constexpr ChampColonne rccm{"rccm", "RCCM", 100};
inline constexpr ChampColonne ifu{"ifu", "IFU", 100};
inline constexpr ChampColonne numAutorisation{"num_autorisation", "N° d'autorisation", 100};
inline constexpr ChampColonne remiseDefautPct{"remise_defaut_pct", "Remise par défaut (%)", 0, 0, 100};
inline constexpr ChampColonne avoirMonnaieValidite{"avoir_monnaie_validite_valeur", "Durée de validité des avoirs", 0, 0,
                                                   BornesChamps::entierMax};
inline constexpr ChampColonne seuilPeremptionJours{
    "seuil_peremption_jours", "Nombre de jours avant péremption déclenchant l'alerte", 0, 0, BornesChamps::entierMax};
inline constexpr ChampColonne seuilStockMinimum{"seuil_stock_minimum_defaut", "Stock minimum par défaut", 0,
                                                0, BornesChamps::quantiteMax};
inline constexpr std::array tous{nom,     adresse, ville,   pays,   telephone, mobile1,
                                 mobile2, mobile3, email,   siteWeb, devise,   rccm,
                                 ifu,     numAutorisation, remiseDefautPct, avoirMonnaieValidite,
                                 seuilPeremptionJours, seuilStockMinimum};
} // namespace ChampsBoutique

// The client form (`clients`).
namespace ChampsClient {
inline constexpr ChampColonne nom{"nom", "Client", 150};
inline constexpr ChampColonne telephone{"telephone", "Téléphone", 30};
inline constexpr ChampColonne adresse{"adresse", "Adresse / Secteur", 255};
inline constexpr ChampColonne typeClient{"type_client", "Type de client", 50};
inline constexpr ChampColonne solde{"solde", "Créance (FCFA)", 0, -BornesChamps::montantMax, BornesChamps::montantMax};
inline constexpr std::array tous{nom, telephone, adresse, typeClient, solde};
} // namespace ChampsClient

// The supplier form (`fournisseurs`).
namespace ChampsFournisseur {
inline constexpr ChampColonne nom{"nom", "Nom", 150};
inline constexpr ChampColonne contact{"contact", "Contact", 150};
inline constexpr ChampColonne telephone{"telephone", "Téléphone", 30};
inline constexpr ChampColonne email{"email", "Email", 150};
inline constexpr ChampColonne adresse{"adresse", "Adresse", 255};
inline constexpr ChampColonne solde{"solde_credit", "Crédit (FCFA)", 0, -BornesChamps::montantMax,
                                    BornesChamps::montantMax};
inline constexpr std::array tous{nom, contact, telephone, email, adresse, solde};
} // namespace ChampsFournisseur

// A client's repayment (`versements_client`).
namespace ChampsVersementClient {
inline constexpr ChampColonne notes = BornesChamps::texteLibre("notes", "Notes (facultatif)");
inline constexpr ChampColonne montant{"montant", "Montant", 0, -BornesChamps::montantMax, BornesChamps::montantMax};
inline constexpr std::array tous{notes, montant};
} // namespace ChampsVersementClient

// The product form (`tarifs`). Its numbers keep their sign as typed: only what the columns
// cannot hold is refused.
namespace ChampsProduit {
inline constexpr double q = BornesChamps::quantiteMax;
inline constexpr double m = BornesChamps::montantMax;
inline constexpr ChampColonne codeBarre{"code_barre", "Code barre", 100};
inline constexpr ChampColonne nom{"nom", "Désignation", 150};
inline constexpr ChampColonne categorie{"categorie", "Catégorie", 100};
inline constexpr ChampColonne conditionnement{"conditionnement", "Conditionnement", 100};
inline constexpr ChampColonne etage{"etage", "Étage (Boutique)", 100};
inline constexpr ChampColonne etageMagasin{"etage_magasin", "Étage (Magasin)", 100};
inline constexpr ChampColonne qteParColis{"qte_par_colis", "Qté par colis", 0, -q, q};
inline constexpr ChampColonne stockMinimum{"stock_minimum", "Stock minimum", 0, -q, q};
inline constexpr ChampColonne stockInitialBoutique{"stock_actuel", "Qté initiale (Boutique)", 0, -q, q};
inline constexpr ChampColonne stockInitialMagasin{"stock_magasin", "Qté initiale (Magasin)", 0, -q, q};
inline constexpr ChampColonne prixAchat{"prix_achat", "Prix achat", 0, -m, m};
inline constexpr ChampColonne pvStandard{"pv_standard", "Prix vente standard", 0, -m, m};
inline constexpr ChampColonne pvGrossiste{"pv_special2", "Prix vente grossiste", 0, -m, m};
inline constexpr std::array tous{codeBarre,    nom,          categorie,    conditionnement,      etage,
                                 etageMagasin, qteParColis,  stockMinimum, stockInitialBoutique, stockInitialMagasin,
                                 prixAchat,    pvStandard,   pvGrossiste};
} // namespace ChampsProduit
