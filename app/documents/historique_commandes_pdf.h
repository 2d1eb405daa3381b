#pragma once

#include "core/pdf/mise_en_page.h"
#include "models/config_cave.h"
#include "models/stock_appro.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

// The order history loads at most this many orders, the newest.
constexpr int plafondHistoriqueCommandes = 100;

// Whether a load of `chargees` orders reached the cap, so that older orders may be missing.
inline bool plafondCommandesAtteint(qsizetype chargees) { return chargees >= plafondHistoriqueCommandes; }
// "<n> commande(s)", followed by " (100 dernières commandes)" when the load reached the cap.
QString compteCommandes(qsizetype nombre, bool plafondAtteint);

// What the orders list prints: the orders the tab lists, in its order, and its filters.
struct ListeCommandesImprimee {
    QList<StockAppro> commandes;
    QDate du;            // the period, both ends included
    QDate au;
    QString statut = QStringLiteral("tous"); // "tous", "en_cours", "receptionne" or "annule"
    bool plafondAtteint = false;             // the load reached `plafondHistoriqueCommandes`
    QDate jour;                              // the printing day
};

// "HISTORIQUE DES COMMANDES", portrait on `format` (its margins already in it), `a4` picking
// the sizes: the shop's header, the title over the filter line ("Du …  •  Au …", and the
// status unless "tous"; the supplier is not named) with the printing day at the right, then
// one table (N° BC-000012, date, supplier, lines, total, status) whose head row is printed once
// and a totals row with the count and the sum of all totals, cancelled orders included. No
// page header, foot nor number. The shape of a `DocumentListe`: printed by `imprimerListe`
// under the name "historique_commandes" (no period). Throws an Erreur when the PDF cannot be
// made.
QByteArray construireHistoriqueCommandesPdf(const ConfigCave& config, const MiseEnPage::Polices& polices,
                                            const MiseEnPage::FormatPage& format, bool a4,
                                            const ListeCommandesImprimee& liste);

// The status as the list prints it: "Reçu", "Partiel", "Annulé", "Commandé" for any other.
QString libelleStatutCommande(const QString& statut);
