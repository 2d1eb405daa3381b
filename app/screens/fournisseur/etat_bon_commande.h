#pragma once

#include "models/fournisseur.h"
#include "models/stock_appro.h"
#include "models/stock_produit.h"
#include "services/stock/stock_service.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The purchase-order form without a window: its modes, the supplier, the quick entry, the
// lines with the texts their boxes show, the payment, the totals and what validation checks
// and hands over. The form's widgets read it and call it; every rule of the order lives here.
//
// Three modes, chosen by the opener: a plain order (quantities only, every price 0), a direct
// order (goods received at once: prices, expiry dates, payment, destination) and the
// modification of a received order (its lines, with prices and expiry dates).

// One line of the order; lines are unique per product id, but those of a modified order that
// already held a product twice.
struct LigneBonCommande {
    StockProduit produit; // as it was when the line was made
    double qte = 0;       // above 0, but a line received at 0 that is modified
    double prixUnitaire = 0;
    std::optional<QDate> datePeremption;
    QString texteQte;  // what the line's quantity box shows
    QString textePrix; // what the line's price box shows (priced display)
};

class EtatBonCommande {
public:
    enum class Mode { simple, direct, modification };

    struct Parametres {
        QList<StockProduit> produits;
        QList<Fournisseur> fournisseurs;
        std::optional<int> fournisseurIdFixe; // locks the supplier
        bool magasinActif = false;
        bool modeDirect = false;        // priced display (the modification is opened with it)
        bool peremptionActivee = true;  // expiry dates, in priced display only
        std::optional<StockAppro> commandeAModifier; // set: modification mode
    };

    explicit EtatBonCommande(Parametres parametres);

    // --- modes ---------------------------------------------------------------------------
    Mode mode() const;
    bool affichagePrix() const { return p_.modeDirect; }
    bool saisiePeremption() const { return p_.modeDirect && p_.peremptionActivee; }
    bool magasinActif() const { return p_.magasinActif; }
    bool fournisseurVerrouille() const;
    // The locked supplier, found in the list by id; none when not locked or not listed.
    std::optional<Fournisseur> fournisseurVerrouilleInfo() const;

    // --- catalogue -----------------------------------------------------------------------
    const QList<StockProduit>& produits() const { return p_.produits; }
    const QList<Fournisseur>& fournisseurs() const { return p_.fournisseurs; }
    // A new list from the opener (a product was created): the list and the barcode lookup
    // use it at once; the lines keep the records they were made with.
    void setProduits(QList<StockProduit> produits);
    const QString& recherche() const { return recherche_; }
    void setRecherche(const QString& texte) { recherche_ = texte; }
    // The products whose lower-cased name holds the trimmed, lower-cased search, in order.
    QList<StockProduit> produitsFiltres() const;

    // --- quick entry ---------------------------------------------------------------------
    const std::optional<StockProduit>& produitSelectionne() const { return produitSelectionne_; }
    // Chooses the product: quantity "1", and in priced display its purchase price written
    // with one decimal (2.74 proposed as "2.7"); the expiry date stays.
    void selectionnerProduit(const StockProduit& produit);
    QString texteQteSaisie = QStringLiteral("1");
    QString textePrixSaisie = QStringLiteral("0");
    std::optional<QDate> peremptionSaisie;

    // "Ajouter": merges the quick entry into the product's line or appends one, then clears
    // the quick entry. Answers the refusal to show ("Quantité invalide", "Prix invalide"),
    // none when added or when no product is chosen (`produitSelectionne` tells which).
    std::optional<QString> ajouterLigne();
    // The quick entry's quantity when it is above BorneQuantite::saisieMax (bulk is normal
    // here, but so is a code read into the wrong field): the form asks before adding it. What
    // the stock columns cannot hold is refused by ajouterLigne and never taken by a line.
    std::optional<double> quantiteAConfirmer() const;
    // A recognised scan in direct scan mode: one more unit, or a new line of 1 at the exact
    // purchase price (priced display); the quick entry is not touched.
    void ajouterProduitDirect(const StockProduit& produit);

    struct IssueCodeBarre {
        enum class Nature { vide, inconnu, ajoute, selectionne };
        Nature nature = Nature::vide;
        QString message; // `Code barre "x" non reconnu` when unknown
    };
    // Enter in the barcode field (the caller empties the field in every case): adds one unit
    // at once when `scanDirect`, else chooses the product.
    IssueCodeBarre rechercherParCodeBarre(const QString& texte);
    bool scanDirect = false;

    // --- lines ---------------------------------------------------------------------------
    const QList<LigneBonCommande>& lignes() const { return lignes_; }
    int indexDe(int produitId) const;
    // Quantities are taken at the four decimals the stock columns keep (a typed 1.23456 is
    // 1.2346), and one that is 0 there is none.
    // A quantity above 0 becomes the line's, its box shows it again; anything else: nothing.
    void setPanierQte(int index, double qte);
    void plus(int index);
    void moins(int index); // never below 1
    // Typing in a line's quantity box: the text stays as typed; a value above 0 is taken.
    void saisirQte(int index, const QString& texte);
    // The quantity box left: its value when above 0, else the line's quantity shown again.
    void quitterQte(int index);
    // Typing in a line's price box: a number (0 included) is taken; the text stays as typed.
    void saisirPrix(int index, const QString& texte);
    // The price box left: the line's price shown again (a text that was not a number).
    void quitterPrix(int index);
    void setPeremption(int index, std::optional<QDate> date);
    void supprimerLigne(int index);

    // --- header and payment ---------------------------------------------------------------
    const std::optional<int>& fournisseurId() const { return fournisseurId_; }
    void setFournisseurId(std::optional<int> id);
    QDateTime dateCommande;           // now at start
    QString modePaiement = QStringLiteral("cash"); // "cash" | "credit"
    QString stockage = QStringLiteral("boutique"); // "boutique" | "magasin"
    QString textePaye;                // the paid amount as typed
    int ongletMobile = 0;             // 0 "Produits", 1 "Panier"
    bool colBtq = false, colMag = false, colPA = false, colPV = false;
    bool enregistrement = false;      // a validation runs

    // --- totals --------------------------------------------------------------------------
    double montantTotal() const;      // Σ qte × prix, each line at the centime, as the order is stored
    // The paid amount at the centime: 0 when empty, none when the text is not a number.
    std::optional<double> montantPaye() const;
    double reste() const;             // total − paid (an invalid text counting 0), never below 0
    double totalUnites() const;
    QString libelleArticles() const;  // "<n> article(s) à commander"
    QString libelleUnites() const;    // "<u> unité(s) au total" (u with one decimal at most)

    // --- validation ----------------------------------------------------------------------
    // A modified order holds a product that left the catalogue: it cannot be modified.
    bool produitRetire() const { return produitRetire_; }
    static QString messageProduitRetire();
    // The validation button: not saving, at least one line, a supplier, nothing retired.
    bool peutValider() const;
    // What stops validation, in order: no line, no supplier, a retired product, a paid amount
    // that is not a number ("Montant invalide"), a paid amount above the total (both in priced
    // display). None: the order may be handed over.
    std::optional<QString> erreurValidation() const;
    // The lines as the opener's callback takes them: plain (price 0, no date) for a plain
    // order, priced for a direct order and a modification.
    QList<StockService::LigneCommande> lignesCommande() const;
    // What identifies a direct order's input for its token: supplier, date, lines, payment and
    // destination.
    QByteArray signature() const;
    // After a success that keeps the form open: no lines, the supplier unless locked, now as
    // date; `paiement` also empties the paid amount and goes back to "cash".
    void reinitialiser(bool paiement);

private:
    Parametres p_;
    QString recherche_;
    std::optional<StockProduit> produitSelectionne_;
    std::optional<int> fournisseurId_;
    QList<LigneBonCommande> lignes_;
    bool produitRetire_ = false;
};
