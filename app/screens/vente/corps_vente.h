#pragma once

#include "models/stock_produit.h"
#include "screens/vente/peripheriques_vente.h"
#include "services/peripheriques/ticket_printer_config.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

class EtatVente;
class ListeProduitsVente;
class ModeleProduitsVente;
class QFrame;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;
class SaisieRapide;
struct LignesAfficheur;

// A thin rule in the border colour, vertical when `verticale`.
QFrame* regleVente(QWidget* parent, bool verticale = false);

// A quantity for the quantity field: at most two decimals, a decimal comma and no digit
// groups, so that the field reads it back.
QString quantiteSaisieVente(double valeur);

// The sale screen's centred title, "Vente — Standard" until the screen names its mode.
QLabel* titreVente(QWidget* parent);

// The product list of a sale screen over `etat`: a row picked goes to `choisir`.
ListeProduitsVente* listeProduitsVente(ModeleProduitsVente& modele, const EtatVente& etat,
                                       std::function<void(const StockProduit& produit)> choisir, QWidget* parent);

// What a sale screen does from its quick entry.
struct EtapesSaisieVente {
    std::function<void()> ajouter; // the entry to the cart
    std::function<void()> peser;
    std::function<void(const QString& code)> rechercherCode; // a code as if read in the barcode field
};

// The quick entry of a sale screen over `etat`, the product in it `selectionne` (both living
// as long as the entry): its line total (`totalSaisieVente`) and a code read into its
// quantity (`traiterCodeDansSaisie`) are the sale's, the steps the screen's.
SaisieRapide* saisieRapideVente(const EtatVente& etat, const std::optional<StockProduit>& selectionne,
                                EtapesSaisieVente etapes, QWidget* parent);

// A sale page in a scroll area that shows it whole when it fits: in a smaller window (900 ×
// 600 at least) the page keeps the height its parts need, the quick entry, several cart lines,
// the payment and "Encaisser" with its label, and scrolls.
QScrollArea* defilementPageVente(QWidget* page, QWidget* parent);

// The page shown while a sale screen loads: a busy bar in the middle.
QWidget* pageChargementVente(QWidget* parent);

// The settings of a sale screen's entry, from the shop's printer settings.
struct ReglagesSaisieVente {
    bool codeBarreActif = true;
    bool codeBarreDirect = false; // a scanned product goes straight to the cart
    bool balanceActive = false;

    static ReglagesSaisieVente depuis(const TicketPrinterConfig& config);
};

// Sends two lines to the customer display; the display's failures never reach the sale.
void envoyerAfficheurVente(AfficheurVente& afficheur, const LignesAfficheur& lignes);

// Shows `produit` in the quick entry at its price for the sale, marks it in the list and
// puts the keyboard in the quantity, its text selected.
void choisirProduitSaisie(const EtatVente& etat, SaisieRapide& saisie, ModeleProduitsVente& modele,
                          const ReglagesSaisieVente& reglages, const StockProduit& produit);

// Adds the quick entry's quantity and price of `produit` to the cart. A bad price goes
// under the price field, which takes the keyboard; another refusal goes to `erreur`. Once
// added the entry is emptied and the list's mark removed. Gives the new line's index.
std::optional<int> ajouterSaisieAuPanier(EtatVente& etat, SaisieRapide& saisie, ModeleProduitsVente& modele,
                                         const StockProduit& produit,
                                         const std::function<void(const QString&)>& erreur);

// The quick entry's line total for `produit`: the typed quantity (times the pack's size when
// the sale counts in packs) at the typed price, both read as the line will store them, "—"
// without a product.
QString totalSaisieVente(const EtatVente& etat, const std::optional<StockProduit>& produit, const QString& quantite,
                         const QString& prix);

// Reads the scale on a worker into the quick entry's quantity, the entry showing the reading
// meanwhile; a failed reading goes to `erreur`, then `fin` runs (both while `contexte` lives).
void peserDansSaisie(QObject* contexte, std::shared_ptr<BalanceVente> balance, SaisieRapide& saisie,
                     std::function<void(const QString&)> erreur, std::function<void()> fin = {});

// What a scanned code leads to; the screen gives each step.
struct SuitesCodeScanne {
    std::function<void(const QString& message)> erreur; // an unknown code or label
    std::function<void(const StockProduit& produit, qint64 valeur)> etiquette;
    std::function<void(const StockProduit& produit)> selectionner;
    std::function<void(const StockProduit& produit)> ajouter; // straight to the cart
};

// Looks `code` up in the sale and follows it: an error, a weighed label, the product
// selected for the quick entry or, in direct mode, added at once (an expired product only
// once `demande` confirms it, while `contexte` lives).
void traiterCodeScanne(EtatVente& etat, const QString& code, bool direct, QWidget* contexte,
                       const DemandePeremption& demande, const SuitesCodeScanne& suites);

// A code read by a barcode reader into the quick entry's quantity field, never a quantity.
// When it names the product in the entry (`selectionne`, a plain barcode), the entry's
// quantity grows by one and the entry is added (`ajouter`): two scans of one item give two
// units. Any other code goes to `scanner`, as if read in the barcode field.
void traiterCodeDansSaisie(const EtatVente& etat, SaisieRapide& saisie, const std::optional<StockProduit>& selectionne,
                           const QString& code, const std::function<void()>& ajouter,
                           const std::function<void(const QString& code)>& scanner);

// The body of a sale screen: the product list beside a column from 700 px of width or,
// narrower, a "Produits" / "Panier" tab bar over the list and a scrolling cart column. The
// screen builds its parts and places them in the columns.
class CorpsVente : public QWidget {
public:
    CorpsVente(const QString& nomOnglets, QWidget* parent);

    QTabBar* onglets() const { return onglets_; }
    QStackedWidget* pagesEtroit() const { return pagesEtroit_; }
    QVBoxLayout* colonneDroite() const { return colonneDroite_; }
    QVBoxLayout* colonnePanier() const { return colonnePanier_; }
    QVBoxLayout* colonneEtroite() const { return colonneEtroite_; } // for a bar under the tabs

    // Whether `part` stands in neither column yet.
    bool horsColonnes(QWidget* part) const;
    // Takes the parts out of every column.
    void retirer(std::initializer_list<QWidget*> parts);
    // Puts the list beside the column (sized for a screen `largeurEcran` wide) or in "Produits".
    void placerListe(QWidget* liste, bool large, int largeurEcran);
    // The list's width beside the column on a screen `largeurEcran` wide: the sale's rule
    // (`ReglesVente::largeurListeProduits`), narrowed when the screen is too narrow for both so
    // that the column keeps the width its parts need (the cart's columns), never below
    // `largeurListeMin`; the page scrolls sideways only below that.
    int largeurListe(int largeurEcran) const;
    static constexpr int largeurListeMin = 240;
    // Shows the wide or the narrow layout.
    void montrer(bool large);

private:
    QWidget* conteneurLarge_;
    QHBoxLayout* ligneLarge_;
    QVBoxLayout* colonneDroite_;
    QWidget* etroit_;
    QVBoxLayout* colonneEtroite_;
    QTabBar* onglets_;
    QStackedWidget* pagesEtroit_;
    QVBoxLayout* colonneProduits_;
    QScrollArea* defilementPanier_;
    QVBoxLayout* colonnePanier_;
};
