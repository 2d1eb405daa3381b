#pragma once

#include "models/stock_appro.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The three filters of the order history: a period (both ends included), a status and a
// supplier (none: all of them).
struct FiltresAppros {
    QDate du;
    QDate au;
    QString statut = QStringLiteral("tous"); // "tous", "en_cours", "receptionne" or "annule"
    std::optional<int> fournisseurId;

    bool operator==(const FiltresAppros&) const = default;
};

// The actions an order's detail offers, by its status and the user's codes.
struct BoutonsAppro {
    bool imprimer = false;     // 212, always
    bool reprendre = false;    // 211, cancelled
    bool modifier = false;     // 214, received
    bool annuler = false;      // 210, not cancelled
    bool receptionner = false; // 209, neither cancelled nor received

    bool operator==(const BoutonsAppro&) const = default;
};

// What the order history shows, without a window.
namespace ApprosRegles {

constexpr int droitNouvelleCommande = 202;
constexpr int droitConsulter = 203;
constexpr int droitReceptionner = 209;
constexpr int droitAnnuler = 210;
constexpr int droitReprendre = 211;
constexpr int droitImprimer = 212;
constexpr int droitModifier = 214;

// The filters the tab starts with: the first of the month of `aujourdhui` to that day, every
// status, every supplier.
FiltresAppros filtresInitiaux(const QDate& aujourdhui);
// Whether `appro` passes the supplier, then the status ("en_cours" keeps any status but
// received and cancelled), then the period (a date text that is not a date passes).
bool retenue(const StockAppro& appro, const FiltresAppros& filtres);
// The positions in `appros` of the orders retained, in their order.
QList<int> filtrer(const QList<StockAppro>& appros, const FiltresAppros& filtres);
// The sum of the stored totals of the orders at `positions`, cancelled ones included.
double total(const QList<StockAppro>& appros, const QList<int>& positions);
// The orders at `positions`, in that order.
QList<StockAppro> extraire(const QList<StockAppro>& appros, const QList<int>& positions);

BoutonsAppro boutons(const StockAppro& appro, const std::function<bool(int code)>& droit);

// "BC-12": the tab's own unpadded number.
QString numeroCourt(int id);
// "Reçu", "Partiel", "Annulé", or "Commandé" for any other status.
QString libelleStatut(const QString& statut);
QColor couleurStatut(const QString& statut);
// The order's day in the lists: "—" for an empty text, `aujourdhui` for a text that is not a
// date, else the day, as dd/MM/yyyy.
QString dateListe(const QString& texte, const QDate& aujourdhui);
// The order's day in the detail: the day as dd/MM/yyyy, any other text as it stands.
QString dateDetail(const QString& texte);
// "—" for an empty name.
QString nomListe(const QString& nom);

// The confirmation of a cancellation, with the padded number.
QString texteAnnulation(const StockAppro& appro, bool recue);
// The list print's choice: "<n> bon(s) de commande".
QString texteChoixImpression(qsizetype n);
// "<n> ligne(s) sans produit au catalogue non reçue(s)."
QString texteLignesSansProduit(qsizetype n);

} // namespace ApprosRegles
