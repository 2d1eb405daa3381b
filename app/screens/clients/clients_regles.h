#pragma once

#include "models/client.h"
#include "screens/shared/roles_theme.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// What the clients screen shows of its loaded clients: the filters, the totals, the colours
// of a balance and of a type, and what the client form makes of its balance field. Plain
// functions, no widgets.
namespace ClientsRegles {

struct Filtres {
    QString recherche;                       // as typed
    QString type = QStringLiteral("tous");   // "tous", "ordinaire", "standard", "grossiste"
    bool avecSolde = false;                  // only balances that are not zero
};

// The clients kept by the filters, in the loaded order: the exact stored type; with
// `avecSolde`, debts and credits alike; the search, trimmed and lower-cased, found in the
// lower-cased full name, the phone as stored (not regrouped) or the lower-cased address. An
// occasional ("ordinaire") client whose balance is 0 is kept only by a search or the type
// "ordinaire": such accounts stay on file for their history.
QList<Client> filtrer(const QList<Client>& clients, const Filtres& filtres);

// The signed sum of the balances (debts less credits).
double totalSoldes(const QList<Client>& clients);

// A balance's colour as text in the theme in force: the danger role below zero, the success
// role above, `neutre` at zero.
QColor couleurSolde(double solde, const QColor& neutre);
// The role of a balance: danger below zero, success above, none at zero.
std::optional<RoleCouleur> roleSolde(double solde);

// The badge role of a stored type; any other type takes the role of "standard".
RoleCouleur roleType(const QString& typeClient);

// "Créance (FCFA)" of the form when it opens: the stored balance exactly (decimals kept, a
// point as the mark, no grouping), empty at 0.
QString texteSolde(double solde);
// The balance typed in the form: empty reads 0; none for a text that is not a number.
std::optional<double> lireSolde(const QString& texte);

} // namespace ClientsRegles
