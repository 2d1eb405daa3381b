#pragma once

#include "models/stock_produit.h"
#include "screens/shared/produits_panier.h"
#include "services/stock/stock_service.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The carts of the warehouse-to-shop transfer and of the defective withdrawal, without a
// window: what each entry adds, merges or refuses, and the lines handed to StockService.
// An operation that refuses answers the French message to show; none when it went through.

// A typed quantity, read by `lireMontant` without a sign ("1 000", "1,5"); a text that is empty
// or not such a number gives 0.
double lireQuantiteSaisie(const QString& texte);
struct LigneTransfertPanier {
    StockProduit produit;
    double quantite = 0;
    std::optional<QDate> datePeremption;
};

class PanierTransfert {
public:
    QList<LigneTransfertPanier> lignes;

    int indexDe(int produitId) const;
    // The quick entry: merged into the product's line (a date given replaces the line's).
    std::optional<QString> ajouter(const StockProduit& produit, const QString& texteQuantite,
                                   std::optional<QDate> datePeremption);
    // A direct scan: one unit, while the warehouse keeps at least one after the cart.
    std::optional<QString> ajouterDirect(const StockProduit& produit);
    // "+", "−" and a left field: bounded to the warehouse stock; 0 or below ignored.
    void setQuantite(int index, double quantite);
    // Typing in a line's field: a value above 0 is taken at once, unbounded.
    void saisirQuantite(int index, const QString& texte);
    void supprimer(int index);

    double totalUnites() const;
    int nbArticles() const { return int(lignes.size()); }
    // "<total> unité(s) au total".
    QString libelleUnites() const;
    QList<StockService::LigneTransfert> versService() const;
};

struct LigneRetraitPanier {
    StockProduit produit;
    double quantite = 0;
    QString motif;
    bool depuisMagasin = false;
};

class PanierRetrait {
public:
    QList<LigneRetraitPanier> lignes;

    static const QStringList& motifs(); // "Périmé" … "Autre"
    // The motif a line takes: the trimmed free text for "Autre", else the choice.
    static QString motifEffectif(const QString& choix, const QString& texteLibre);

    // "Ajouter": always a new line.
    std::optional<QString> ajouter(const StockProduit& produit, const QString& texteQuantite, const QString& motifChoix,
                                   const QString& texteLibre, bool depuisMagasin);
    // A direct scan: one more unit on the line of the same product, motif and origin.
    std::optional<QString> ajouterDirect(const StockProduit& produit, const QString& motifChoix, const QString& texteLibre,
                                         bool depuisMagasin);
    void supprimer(int index);

    double valeurTotale() const;
    int nbArticles() const { return int(lignes.size()); }
    QList<StockService::LigneRetrait> versService() const;
};
