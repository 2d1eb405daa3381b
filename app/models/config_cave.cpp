/*
 * Builds the shop settings, either from the settings row or from built-in defaults when there is
 * no usable row. Four small helpers read a column as text, switch, decimal or whole number, and
 * each takes the value to use when the column holds none. The mapping passes that value column by
 * column, so a fallback given there replaces the member initialiser of the struct and has to be
 * kept in step with it by hand.
 */
#include "models/config_cave.h"

#include "models/lecture_ligne.h"

namespace {

// Settings columns read with the shared row rules, each with its own default for NULL.
QString texte(const LigneSql& ligne, const char* colonne, const QString& defaut = {})
{
    return LectureLigne(ligne).texte(QString::fromLatin1(colonne), defaut);
}

// True exactly for "1"; a NULL (or absent) column gives `siNul`.
bool drapeau(const LigneSql& ligne, const char* colonne, bool siNul)
{
    // Presence is tested before the flag is read, so that NULL and "0" stay distinct. With siNul
    // true, NULL gives true, "0" gives false and "1" gives true.
    const ValeurTexte valeur = ligne.valeur(QString::fromLatin1(colonne));
    return valeur ? LectureLigne(ligne).drapeau(QString::fromLatin1(colonne)) : siNul;
}

double reel(const LigneSql& ligne, const char* colonne, double defaut)
{
    // The fallback replaces only a missing result, so a stored 0 stays 0: a minimum stock
    // threshold of 0 does not become 5.
    return LectureLigne(ligne).decimalOptionnel(QString::fromLatin1(colonne)).value_or(defaut);
}

int entier(const LigneSql& ligne, const char* colonne, int defaut)
{
    return LectureLigne(ligne).entierOptionnel(QString::fromLatin1(colonne)).value_or(defaut);
}

} // namespace

ConfigCave ConfigCave::vide()
{
    // Members not set here keep their initialisers. Expiry tracking is therefore on in this value,
    // whereas a row with a NULL peremption_activee turns it off.
    ConfigCave config;
    config.nom = QStringLiteral("TARMELON");
    config.devise = QStringLiteral("FCFA");
    return config;
}

ConfigCave ConfigCave::fromJson(const LigneSql& l)
{
    ConfigCave c;
    c.nom = texte(l, "nom");
    c.adresse = texte(l, "adresse");
    c.ville = texte(l, "ville");
    c.pays = texte(l, "pays");
    c.telephone = texte(l, "telephone");
    c.mobile1 = texte(l, "mobile1");
    c.mobile2 = texte(l, "mobile2");
    c.mobile3 = texte(l, "mobile3");
    c.email = texte(l, "email");
    c.siteWeb = texte(l, "site_web");
    c.devise = texte(l, "devise", QStringLiteral("FCFA"));
    c.rccm = texte(l, "rccm");
    c.ifu = texte(l, "ifu");
    c.numAutorisation = texte(l, "num_autorisation");
    c.tva = reel(l, "taux_tva", 0);
    c.mentionsLegales = texte(l, "mentions_legales");
    c.enteteFacture = texte(l, "entete_facture");
    c.regimeFiscal = texte(l, "regime_fiscal");
    c.formatFacture = texte(l, "format_facture", QStringLiteral("A4"));
    c.logoUrl = texte(l, "logo_url");
    c.logoData = texte(l, "logo_data");
    c.logoSurTickets = drapeau(l, "logo_sur_tickets", true);
    c.logoSurPdf = drapeau(l, "logo_sur_pdf", true);
    c.signataire = texte(l, "signataire");
    c.remiseActivee = drapeau(l, "remise_activee", false);
    c.remiseDefautPct = reel(l, "remise_defaut_pct", 0);
    c.magasinActif = drapeau(l, "magasin_actif", false);
    c.modeVenteCaisseActif = drapeau(l, "mode_vente_caisse_actif", false);
    c.routageCaisse = texte(l, "routage_caisse", QStringLiteral("toutes"));
    c.venteEnLotActivee = drapeau(l, "vente_lot_activee", true);
    c.venteEnLotVisiblePour = texte(l, "vente_lot_visible_pour", QStringLiteral("grossiste"));
    c.venteEnLotCocheParDefaut = drapeau(l, "vente_lot_coche_defaut", false);
    c.venteEnLotProduitsSansColis = texte(l, "vente_lot_produits_sans_colis", QStringLiteral("unite"));
    // Read without a fallback, because the list check below already sends a NULL to "colonne".
    const QString reserve = texte(l, "affichage_stock_reserve");
    static const QStringList affichagesReserve = {QStringLiteral("colonne"), QStringLiteral("exposant"),
                                                  QStringLiteral("indice"), QStringLiteral("point")};
    // Only the four listed display modes are accepted. "indice" is kept, while an unlisted text
    // becomes "colonne"; a new mode must be added to the list or it is lost on reading.
    c.affichageStockReserve = affichagesReserve.contains(reserve) ? reserve : QStringLiteral("colonne");
    c.autoriserVenteStockReserve = drapeau(l, "autoriser_vente_stock_reserve", false);
    c.affichageStockType = texte(l, "affichage_stock_type", QStringLiteral("vendable"));
    c.peremptionActivee = drapeau(l, "peremption_activee", false);
    c.seuilPeremptionJours = entier(l, "seuil_peremption_jours", 7);
    c.seuilStockMinimumDefaut = reel(l, "seuil_stock_minimum_defaut", 5);
    c.mobileMoneyActif = drapeau(l, "mobile_money_actif", true);
    c.carteActif = drapeau(l, "carte_actif", true);
    c.etageBoutiqueActif = drapeau(l, "etage_boutique_actif", true);
    c.etageMagasinActif = drapeau(l, "etage_magasin_actif", true);
    c.conditionnementActif = drapeau(l, "conditionnement_actif", true);
    c.qteColisActif = drapeau(l, "qte_colis_actif", true);
    c.caissierUniqueActif = drapeau(l, "caissier_unique_actif", false);
    // The fallback of 0 means credit notes do not expire, whatever unit the next column gives.
    c.avoirMonnaieValiditeValeur = entier(l, "avoir_monnaie_validite_valeur", 0);
    c.avoirMonnaieValiditeUnite = texte(l, "avoir_monnaie_validite_unite", QStringLiteral("jours"));
    return c;
}
