#pragma once

#include "models/config_cave.h"
#include "models/produit_sorti_categorie.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QSizeF>
#include <QString>

#include <optional>

// The printed product-flow report: receptions, sales and defective withdrawals per category
// and product over a period, with the category subtotals in merged cells and a grand total.
// Rows are 22 pt high and every text is clipped to its cell, so the pages are planned by
// arithmetic before any is painted.

// What the document is built from; copied into the worker that builds it.
struct FluxPdfArgs {
    ConfigCave config;
    QList<ProduitSortiCategorie> categories; // as shown by the tab, in order
    bool ventes = true;
    bool defectueux = false;
    bool entrees = false;
    QDate debut;
    QDate fin;
    QSet<QString> colonnesMasquees; // "produit", "categorie", "marge", "taux_marge"
    QDateTime edition;              // invalid: the shop's clock at the build
};

// The PDF's bytes; empty when it cannot be built.
QByteArray genererFluxPdfBytesV2(const FluxPdfArgs& args);

// --- the layout, for the document and its tests -------------------------------------------

// The optional column keys, in the order of the column dialog, with their labels.
struct ColonneOptionnelleFlux {
    QString cle;
    QString libelle;
};
const QList<ColonneOptionnelleFlux>& colonnesOptionnellesFlux();

enum class GroupeColonneFlux { nom, entrees, ventes, defectueux, rentabilite };

struct ColonneFluxPdf {
    QString cle;   // categorie, produit, pa, qe, me, mec, pv, qv, mv, mvc, qd, md, mdc, marge, taux
    QString titre; // may hold a line break
    qreal largeurBase = 0;
    GroupeColonneFlux groupe = GroupeColonneFlux::nom;
};

struct MiseEnPageFlux {
    QList<ColonneFluxPdf> colonnes;
    bool a5 = false;
    bool paysage = false;
    qreal taille = 11;  // base text size
    QSizeF page;        // turned for landscape
    bool modeProduit = true;
    bool categorie = true;
    bool marge = false;
    bool taux = false;
    int capacitePremiere = 0;
    int capaciteSuivante = 0;
};
MiseEnPageFlux miseEnPageFlux(const FluxPdfArgs& args);

// Which page and row position each row takes, and where the grand total goes.
struct PlanFlux {
    QList<int> page; // 0-based
    QList<int> rang; // position within its page
    int pages = 1;
    int pageTotal = 0;
    int rangTotal = 0; // the total's row position on its page
};
PlanFlux planFlux(int capacitePremiere, int capaciteSuivante, int nombreLignes);

// Average purchase price of the period's receptions, else the current purchase price.
double paMoyenProduit(const ProduitSortiProduit& produit);
// "12.5 %": the margin over the sales amount as `Formatters::pourcentageFixe` writes it; none
// when the base is not above 0.
std::optional<QString> tauxMargeFlux(double marge, double base);
