/*
 * Holds the state of one sale and the rules that change it: the product list and its lookups, the
 * buyer, the cart and its prices. Scanned or typed input is resolved to a position in the product
 * list, then one of the add methods checks quantity, price and stock before touching the cart.
 * Changes of mode or client run through the same price rule, so the cart follows the buyer. The
 * last methods turn the cart into lines for the customer display.
 */
#include "screens/vente/etat_vente.h"

#include "core/utils/borne_quantite.h"
#include "core/utils/formatters.h"
#include "core/utils/montant_formatter.h"
#include "services/stock/ecriture_stock.h"
#include "services/peripheriques/etiquette_pesee.h"

#include <cmath>

// Only the two unrecognised natures have a text; the others give an empty string.
QString ResultatCode::message() const
{
    switch (nature) {
    case Nature::etiquetteInconnue:
        return QStringLiteral("Étiquette de pesée : code produit \"%1\" non reconnu").arg(codeProduit);
    case Nature::inconnu:
        return QStringLiteral("Code barre \"%1\" non reconnu").arg(code);
    default:
        return {};
    }
}

// The lowercase names run parallel to the product list and both maps hold positions in it, so all
// are rebuilt together. Positions obtained before this call no longer mean anything.
void EtatVente::setProduits(QList<StockProduit> produits)
{
    produits_ = std::move(produits);
    nomsMinuscules_.clear();
    nomsMinuscules_.reserve(produits_.size());
    parCodeBarre_.clear();
    parCodeBalance_.clear();
    for (int i = 0; i < produits_.size(); ++i) {
        const StockProduit& p = produits_.at(i);
        nomsMinuscules_.append(p.nom.toLower());
        // On a duplicate barcode the first product wins: if positions 2 and 5 share one, a scan
        // gives 2.
        if (!p.code_barre.isEmpty() && !parCodeBarre_.contains(p.code_barre)) parCodeBarre_.insert(p.code_barre, i);
        if (p.vendu_au_poids && !parCodeBalance_.contains(p.code_balance)) parCodeBalance_.insert(p.code_balance, i);
    }
}

// The special price needs account mode, a "grossiste" client and a value above zero. With a
// standard price of 1000 and a special one of 900, that client pays 900; if the special price is
// 0, it pays 1000.
double EtatVente::prixPourType(const StockProduit& p) const
{
    if (modeCompte_ && client_ && client_->type_client == QStringLiteral("grossiste") && p.pv_special2 > 0)
        return p.pv_special2;
    return p.pv_standard;
}

bool EtatVente::venteEnLotVisible() const
{
    if (!reglages_.venteEnLotActivee) return false;
    const QString& pour = reglages_.venteEnLotVisiblePour;
    if (pour == QStringLiteral("compte")) return modeCompte_;
    if (pour == QStringLiteral("grossiste"))
        return modeCompte_ && client_ && client_->type_client == QStringLiteral("grossiste");
    // Any other setting value shows the option for every sale.
    return true;
}

void EtatVente::switchMode(bool standard)
{
    // Mode and client are set first because venteEnLotVisible() and reprixer() read them. When the
    // option is reserved for "grossiste", the lot flag therefore ends up off until a client is
    // selected.
    modeCompte_ = !standard;
    client_.reset();
    venteEnLot_ = venteEnLotVisible() && reglages_.venteEnLotCocheParDefaut;
    nomPassage_ = nomPassageDefaut_;
    contactPassage_.clear();
    rechercheClient_.clear();
    reprixer();
}

void EtatVente::selectionnerClient(const Client& client)
{
    client_ = client;
    venteEnLot_ = venteEnLotVisible() && reglages_.venteEnLotCocheParDefaut;
    // Stores the exact full name, the text setRechercheClient() compares against, so the field
    // echoing it back does not drop the client.
    rechercheClient_ = client.nomComplet();
    reprixer();
}

// Returns true only when a selected client was dropped and the cart re-priced.
bool EtatVente::setRechercheClient(const QString& texte)
{
    rechercheClient_ = texte;
    // The client is the one the field names: any other text (emptied, overwritten, one
    // letter taken off) leaves the sale without one until a client is chosen again.
    if (!client_ || texte == client_->nomComplet()) return false;
    client_.reset();
    reprixer();
    return true;
}

void EtatVente::effacerRechercheClient()
{
    rechercheClient_.clear();
    client_.reset();
    reprixer();
}

void EtatVente::reprixer()
{
    // Overwrites the price of each line, using the product carried by the line rather than the
    // current product list.
    for (int i = 0; i < panier_.taille(); ++i) panier_.definirPrix(i, prixPourType(panier_.ligne(i).produit));
}

// Unlike switchMode(), keeps the mode and the lot flag and does not re-price the cart.
void EtatVente::reinitialiserClient()
{
    client_.reset();
    statutLivraison_ = QStringLiteral("livre");
    if (modeCompte_) {
        rechercheClient_.clear();
    } else {
        nomPassage_ = nomPassageDefaut_;
        contactPassage_.clear();
    }
}

void EtatVente::validerNomPassage()
{
    if (nomPassage_.trimmed().isEmpty()) nomPassage_ = nomPassageDefaut_;
}

QList<Client> EtatVente::clientsFiltres(const QList<Client>& clients, const QString& recherche)
{
    const QString q = recherche.toLower().trimmed();
    QList<Client> offerts;
    for (const Client& c : clients) {
        if (offerts.size() >= maxClientsProposes) break;
        // An empty search offers the first clients up to the limit. The phone is matched as typed,
        // so a space inside the search must also be in the stored number.
        if (q.isEmpty() || c.nomComplet().toLower().contains(q) || c.telephone.contains(q)) offerts.append(c);
    }
    return offerts;
}

double EtatVente::stockVendable(const StockProduit& p) const
{
    if (reglages_.autoriserVenteStockReserve) return p.stock_actuel;
    return p.stock_actuel - reserve(p.id);
}

// Tries the sellable stock first, then the full stock, to tell a reserved rest from a real
// shortage. With 10 in stock, 3 reserved and 5 in the cart, asking 2 passes, asking 4 is refused
// as reserved, and asking 6 is refused as insufficient with 2 available.
std::optional<QString> EtatVente::refusStock(const StockProduit& p, double quantite) const
{
    if (p.vente_a_decouvert) return std::nullopt;
    const double dejaAuPanier = panier_.quantiteProduit(p.id);
    // Quantities are stored with four decimals: a rest of a few billionths is zero.
    if (stockVendable(p) - dejaAuPanier - quantite >= -toleranceStock) return std::nullopt;
    if (p.stock_actuel - dejaAuPanier - quantite >= -toleranceStock) return QStringLiteral("Le stock restant est réservé");
    return QStringLiteral("Stock insuffisant : disponible %1, demandé %2")
        .arg(Formatters::quantite(stockVendable(p) - dejaAuPanier), Formatters::quantite(quantite));
}

CouleurPeremption EtatVente::couleurPeremption(const StockProduit& p) const
{
    return ReglesVente::couleurPeremption(p, reglages_.peremptionActivee, reglages_.seuilPeremptionJours);
}

bool EtatVente::grise(const StockProduit& p) const
{
    // A zero or negative pack size counts as no pack.
    return venteEnLot_ && !(p.qte_par_colis > 0) && reglages_.venteEnLotProduitsSansColis == QStringLiteral("griser");
}

// Returns positions in the product list, in list order; a blank search returns them all.
QList<int> EtatVente::filtrer(const QString& recherche) const
{
    const QString texte = recherche.trimmed().toLower();
    QList<int> indexes;
    indexes.reserve(produits_.size());
    if (texte.isEmpty()) {
        for (int i = 0; i < produits_.size(); ++i) indexes.append(i);
        return indexes;
    }
    for (int i = 0; i < nomsMinuscules_.size(); ++i)
        if (nomsMinuscules_.at(i).contains(texte)) indexes.append(i);
    return indexes;
}

// Narrows an earlier result, so it matches filtrer() only if the new search could not match
// products outside that result. The bounds test drops positions beyond the end of a list that has
// since shrunk.
QList<int> EtatVente::filtrerParmi(const QList<int>& parmi, const QString& recherche) const
{
    const QString texte = recherche.trimmed().toLower();
    QList<int> indexes;
    indexes.reserve(parmi.size());
    for (const int i : parmi)
        if (i >= 0 && i < nomsMinuscules_.size() && nomsMinuscules_.at(i).contains(texte)) indexes.append(i);
    return indexes;
}

ResultatAjout EtatVente::ajouterSaisie(const StockProduit& p, const QString& texteQuantite, const QString& textePrix)
{
    // Both as the line will store them (four decimals, the centime), so that the amount
    // charged is the one computed from the stored line.
    double quantite = ReglesVente::lireQuantite(texteQuantite);
    const MontantLu prix = lirePrixStocke(textePrix);
    if (BorneQuantite::juger(quantite) != BorneQuantite::Verdict::admise)
        return {ResultatAjout::Statut::quantiteTropGrande, BorneQuantite::messageRefusSaisie()};
    const bool lot = parColis(p);
    // From here the quantity is in units, as the stock check expects: 3 packs of 12 become 36.
    if (lot) quantite = EcritureStock::quantiteStockee(quantite * p.qte_par_colis);
    // Tested after the conversion, so a quantity stored as zero is refused too; the negated form
    // also catches NaN.
    if (!(quantite > 0)) return {ResultatAjout::Statut::quantiteInvalide, QStringLiteral("Quantité invalide")};
    // An empty or unreadable price is not a price of 0: the cashier corrects it.
    if (!prix.estNombre())
        return {ResultatAjout::Statut::prixInvalide, QStringLiteral("Prix invalide")};
    if (auto refus = refusStock(p, quantite)) return {ResultatAjout::Statut::stockRefuse, *refus};
    const int index = panier_.ajouter(p, quantite, prix.valeur, lot, true);
    return {ResultatAjout::Statut::ajoute, {}, index};
}

// Adds a single unit at the buyer's price, even when the lot flag is on.
ResultatAjout EtatVente::ajouterUnite(const StockProduit& p)
{
    if (auto refus = refusStock(p, 1)) return {ResultatAjout::Statut::stockRefuse, *refus};
    const int index = panier_.ajouter(p, 1, prixPourType(p), false, false);
    return {ResultatAjout::Statut::ajoute, {}, index};
}

ResultatAjout EtatVente::ajouterEtiquette(const StockProduit& p, qint64 valeur)
{
    const double prix = prixPourType(p);
    const bool montant = configImpression_.etiquettePeseeType == QStringLiteral("montant");
    double quantite = 0;
    if (montant) {
        // The quantity worth the label's amount, kept to the four decimals a line stores,
        // for the stock; the line is charged the label's amount itself.
        if (!(prix > 0))
            return {ResultatAjout::Statut::sansPrix, QStringLiteral("Étiquette refusée : ce produit n'a pas de prix.")};
        // An amount of 2500 at a price of 1500 gives 1.666..., which cut to four decimals no
        // longer multiplies back to exactly 2500. That is why the amount itself is handed to the
        // cart below.
        quantite = EcritureStock::quantiteStockee(double(valeur) / prix);
    } else {
        // The label counts thousandths here: 1250 gives 1.25.
        quantite = double(valeur) / 1000.0;
    }
    if (!(quantite > 0)) return {ResultatAjout::Statut::quantiteInvalide, QStringLiteral("Quantité invalide")};
    if (auto refus = refusStock(p, quantite)) return {ResultatAjout::Statut::stockRefuse, *refus};
    const int index = montant ? panier_.ajouterEtiquette(p, quantite, prix, double(valeur))
                              : panier_.ajouter(p, quantite, prix, false, false);
    return {ResultatAjout::Statut::ajoute, {}, index};
}

ResultatCode EtatVente::rechercherCode(const QString& brut) const
{
    ResultatCode r;
    r.code = brut.trimmed();
    if (r.code.isEmpty()) return r;
    // Labels are tried before barcodes: a code that decodes as a label is not looked up as a
    // barcode, even when its product is unknown. A blank code has already returned with the
    // default result.
    if (const auto etiquette = decoderEtiquettePesee(r.code, configImpression_)) {
        r.codeProduit = etiquette->codeProduit;
        r.valeur = etiquette->valeur;
        r.indexProduit = parCodeBalance_.value(etiquette->codeProduit, -1);
        r.nature = r.indexProduit >= 0 ? ResultatCode::Nature::etiquette : ResultatCode::Nature::etiquetteInconnue;
        return r;
    }
    r.indexProduit = parCodeBarre_.value(r.code, -1);
    r.nature = r.indexProduit >= 0 ? ResultatCode::Nature::produit : ResultatCode::Nature::inconnu;
    return r;
}

LignesAfficheur EtatVente::accueil(const QString& nomBoutique)
{
    return {nomBoutique, QStringLiteral("BIENVENUE"), true, 0};
}

LignesAfficheur EtatVente::afficheurTotal() const
{
    const double total = panier_.total();
    return {QStringLiteral("TOTAL"), Formatters::nombre(total) + QStringLiteral(" F"), false, total};
}

LignesAfficheur EtatVente::afficheurSaisie(int index, int largeur) const
{
    // The index must be that of a line in the cart, such as the one an add method returns.
    const LigneVente& l = panier_.ligne(index);
    const QString suffixe = QStringLiteral(" x") + Formatters::quantite(l.quantite) + QStringLiteral(" = ") +
                            Formatters::nombre(l.montant());
    const double total = panier_.total();
    return {ReglesVente::ligneAfficheur(l.produit.nom, suffixe, largeur),
            QStringLiteral("TOTAL  ") + Formatters::nombre(total) + QStringLiteral(" F"), false, total};
}

// Shows the product's short name over the new cart total; the quantity itself is not displayed.
LignesAfficheur EtatVente::afficheurQuantite(int index) const
{
    const double total = panier_.total();
    return {ReglesVente::nomAfficheurCourt(panier_.ligne(index).produit.nom),
            QStringLiteral("TOTAL  ") + Formatters::nombre(total) + QStringLiteral(" F"), false, total};
}
