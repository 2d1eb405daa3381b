#pragma once

#include "models/stock_produit.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The rules of the current-stock table that need no window: stock states, the filters and
// chip counts over one snapshot, and the columns shown with the table's width.

struct FiltresStock {
    QString recherche {}; // as typed: lower-cased, never trimmed
    bool alerte = false;
    bool rupture = false;
    bool enStock = false;
    std::optional<QString> categorie {}; // none: every category
};

struct ComptesPuces {
    int alertes = 0;
    int ruptures = 0; // shop stock at or below 0
    int enStock = 0;  // not in alert
};

// One snapshot prepared once: names and barcodes lower-cased, the name order, the chip
// counts and the categories. Filtering then only walks the prepared rows.
class IndexStock {
public:
    IndexStock() = default;
    IndexStock(QList<StockProduit> produits, double seuilDefaut);

    const QList<StockProduit>& produits() const { return produits_; }
    const ComptesPuces& comptes() const { return comptes_; }
    // The distinct non-empty categories, in code-unit order.
    const QStringList& categories() const { return categories_; }
    // Positions in produits() of the filtered products, by name in code-unit order.
    std::vector<int> filtrer(const FiltresStock& filtres) const;
    // Every product has "vente à découvert"; false for an empty list.
    bool tousDecouvert() const;

private:
    QList<StockProduit> produits_;
    std::vector<QString> noms_;
    std::vector<QString> codes_;
    std::vector<char> alerte_;
    std::vector<int> ordre_; // positions sorted by name
    ComptesPuces comptes_;
    QStringList categories_;
};

// The switches that decide which columns exist.
struct OptionsColonnes {
    bool magasinActif = false;
    bool peremptionActivee = true;
    bool etageBoutiqueActif = true;
    bool etageMagasinActif = true;
    bool conditionnementActif = true;
    bool qteColisActif = true;
    bool venteAuPoidsActive = false;
};

// One column of the on-screen table.
struct ColonneStock {
    enum class Genre {
        codeBarre, designation, conditionnement, qteColis, categorie, etage, etageMagasin, stockBoutique,
        stockMagasin, stockTotal, pa, standard, grossiste, peremptionBoutique, peremptionMagasin, decouvert,
        poids, actions
    };
    Genre genre;
    QString cle;    // the key under which the user may hide it; empty: always shown
    QString entete; // "\n" breaks the label
    int largeur;
    bool fcfa = false;     // "(FCFA)" under the label
    bool aGauche = false;  // left-aligned header
};

// The columns shown, left to right, for these switches and hidden keys.
QList<ColonneStock> colonnesStock(const OptionsColonnes& options, const QStringList& masquees);
// The table's width: the sum of the widths of the columns shown.
int largeurTableStock(const OptionsColonnes& options, const QStringList& masquees);

// The on-screen columns that the user may hide, in the dialog's order: key and label.
struct ColonneOfferte {
    QString cle;
    QString libelle;
};
QList<ColonneOfferte> colonnesOffertes(const OptionsColonnes& options);

// The PDF column keys of the print dialog, in order, with their labels; the product-specific
// ones are disabled while "designation" is left out.
struct ColonnePdfOfferte {
    QString cle;
    QString libelle;
    bool propreAuProduit;
};
QList<ColonnePdfOfferte> colonnesPdfOffertes();

// The hidden set after one tick: a key shown again leaves the list, a key hidden goes to
// its end (once).
QStringList basculerColonne(QStringList masquees, const QString& cle, bool visible);
// Whether unticking `cle` in the PDF dialog is refused: "designation" and "categorie" may
// not both be left out.
bool refusPdf(const QStringList& masquees, const QString& cle, bool visible);

// The products near expiry: a shop or warehouse date at most `seuilJours` days away
// (expired ones included), nearest first.
QList<StockProduit> produitsPerimes(const QList<StockProduit>& produits, int seuilJours);

// The label of the undo banner: the first three names joined by ", ", then " +k autre(s)".
QString apercuSuppression(const QList<StockProduit>& produits);

// The summary line of the print filter: "Catégorie : …", "Recherche : \"…\"", the chips, joined
// by " | "; "Tous les produits" without any.
QString libelleFiltreStock(const FiltresStock& filtres);
