#pragma once

#include "models/config_cave.h"
#include "models/stock_produit.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The printed stock list: the products shown by the current-stock table with their stock and
// its value at purchase and sale price, grouped by category or not, and the stock's total
// value. Laid out by arithmetic: fixed rows of 22 pt, a head row of 26, so that each page's
// lines are known before any page is painted.

// What the document is built from; copied into the worker that builds it.
struct StockPdfArgs {
    ConfigCave config;
    QList<StockProduit> produits; // filtered and sorted as shown
    bool magasinActif = false;
    QString libelleFiltre;
    QStringList colonnesMasquees; // keys of the "Colonnes à imprimer" dialog left out
};

// The PDF's bytes; empty when it cannot be built.
QByteArray genererStockPdfBytesV2(const StockPdfArgs& args);

// --- the layout, for the document and its tests -------------------------------------------

// A line's "Taux de marge": the margin over the base (purchase price, or the category's total
// at purchase price) as `Formatters::pourcentageFixe` writes it, then " %"; "—" when the base
// is not above 0.
QString tauxMargeStock(double marge, double base);

enum class ModeStockPdf { parCategorie, groupe, aplati };
ModeStockPdf modeStockPdf(const QStringList& masquees);

struct ColonneStockPdf {
    QString cle;
    QString entete;
    double poids;
};
// The printed columns, left to right.
QList<ColonneStockPdf> colonnesStockPdf(const QStringList& masquees, bool magasinActif);

// Which page and row each line takes, and where the summary goes.
struct PlanStockPdf {
    int lignesPremierePage = 0;
    int lignesPageSuivante = 0;
    QList<int> pageDeLigne; // 0-based
    QList<int> rangDeLigne; // row within its page
    int pages = 1;          // the summary's page is the last
    int lignesPageResume = 0; // lines on the summary's page
};
// `lignesIdentite`: how many of the header text, address line and phone line are printed.
PlanStockPdf planStockPdf(bool a5, int lignesIdentite, int nombreLignes);
