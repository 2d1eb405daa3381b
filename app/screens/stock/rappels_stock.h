#pragma once

#include "core/sql/resultat_sql.h"
#include "models/config_cave.h"
#include "models/stock_produit.h"
#include "services/stock/stock_service.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// What the stock screen hands to its tabs and forms: the catalogue lists and the callbacks
// through which every change goes back to the screen. A callback that answers takes a
// continuation, called on the GUI thread once the screen's operation is over.

template <class T>
using Suite = std::function<void(T)>;

// A category ({id, nom}) or a shelf ({id, nom, type "boutique" | "magasin"}); id -1 when the
// stored id does not read as a number (or for a name added in an open dialog).
struct EntreeCatalogue {
    int id = -1;
    QString nom;
    QString type;

    static EntreeCatalogue depuis(const LigneSql& ligne);
    static QList<EntreeCatalogue> depuis(const QList<LigneSql>& lignes);
};

// The values of the product form, as its save function receives them.
struct SaisieProduit {
    std::optional<int> id; // none: a new product
    QString nom;
    QString categorie;
    QString codeBarre;
    QString conditionnement;
    double qteParColis = 0;
    double stockMinimum = 0;
    double prixAchat = 0;
    double pvStandard = 0;
    double pvSpecial2 = 0;
    QString etage;
    QString etageMagasin;
    double stockInitialBoutique = 0;
    double stockInitialMagasin = 0;

    StockService::ProduitSaisi versService() const;
};

// How a product save ended: written, or not with the message to show when the save was
// refused for a reason of its own (a field its column cannot hold); empty: the form's own.
struct IssueSaveProduit {
    bool enregistre = false;
    QString refus;
};

using FonctionSaveProduit = std::function<void(const SaisieProduit&, Suite<IssueSaveProduit>)>;
using FonctionCreerCategorie = std::function<void(const QString&, Suite<QList<EntreeCatalogue>>)>;

struct RappelsStock {
    FonctionSaveProduit saveProduit;
    std::function<void(const StockProduit&)> supprimerProduit;
    std::function<void(int, bool)> toggleDecouvert;
    std::function<void(bool)> tousDecouvert;
    std::function<void(int, bool)> toggleVenduAuPoids;
    std::function<void(int, const QString&)> setCodeBalance;
    std::function<void(int, const QString&, std::optional<QDate>)> setDatePeremption;
    // Empty but for super_admin: (id, stock, new quantity, reason, done).
    std::function<void(int, const QString&, double, const QString&, Suite<bool>)> corrigerStock;
    std::function<void(const QString&, Suite<StockService::ResultatAjout>)> addCategorie;
    FonctionCreerCategorie creerCategorie;
    std::function<void(int, const QString&, Suite<StockService::ResultatSuppression>)> deleteCategorie;
    std::function<void(const QString&, const QString&, Suite<StockService::ResultatAjout>)> addEtage;
    std::function<void(int, const QString&, Suite<StockService::ResultatSuppression>)> deleteEtage;
    std::function<void(const QList<int>&, const QString&, Suite<bool>)> assignerConditionnementLot;
    std::function<void(const QList<StockProduit>&, Suite<bool>)> supprimerProduitsLot;
    std::function<void()> transfert; // empty without a warehouse
    std::function<void(const StockProduit&)> retraitDefectueux; // the quick withdrawal form; empty without 1002
    // Reads the shop settings afresh (on a worker thread); the empty settings on failure.
    std::function<ConfigCave()> lireConfig;
};

// The packaging choices, in the order offered (the empty text shows "—").
QStringList conditionnementsStock();
