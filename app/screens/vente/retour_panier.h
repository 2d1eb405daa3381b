#pragma once

#include "models/client.h"
#include "models/stock_produit.h"
#include "services/vente/retour_produit_service.h"

#include <QList>
#include <QString>

#include <optional>

// The basket of a product return: one line per product, in the order they were added. A
// quantity of 0 or less removes its line; there is no upper bound and no stock test.
class PanierRetour {
public:
    const QList<LigneRetour>& lignes() const { return lignes_; }
    bool estVide() const { return lignes_.isEmpty(); }
    bool contient(int produitId) const { return indice(produitId) >= 0; }
    std::optional<LigneRetour> ligne(int produitId) const;

    // One more unit of the product: a new line at its standard price, or + 1.
    void ajouter(const StockProduit& produit);
    // Sets the line's quantity; 0 or less removes the line. Answers whether the line stays.
    bool setQuantite(int produitId, double quantite);
    void setPrix(int produitId, double prix);
    void retirer(int produitId);
    void vider() { lignes_.clear(); }

    double total() const;

    // What a quantity field reads as: `lireQuantiteStockee` (blanks dropped, a comma or a
    // point as the decimal mark, kept to the four decimals the columns store), 0 for a text
    // that is not a number.
    static double lireQuantite(const QString& texte);
    // A quantity as the field shows it: "#,##0.####" of fr_FR, so that the field shown again
    // reads back the same quantity.
    static QString texteQuantite(double quantite);

    // The catalogue after a search: every product for an empty query, else those whose
    // name holds it (case ignored), in catalogue order.
    static QList<StockProduit> produitsFiltres(const QList<StockProduit>& catalogue, const QString& recherche);
    // The clients whose full name (case ignored) or phone holds the query; all for an empty one.
    static QList<Client> clientsFiltres(const QList<Client>& clients, const QString& recherche);
    // The catalogue column's width for a screen that wide: 340, widened past 1380 px.
    static double largeurCatalogue(double largeurEcran);

private:
    int indice(int produitId) const;

    QList<LigneRetour> lignes_;
};
