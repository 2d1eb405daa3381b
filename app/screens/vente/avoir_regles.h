#pragma once

#include "models/avoir.h"

#include <QList>
#include <QString>

#include <optional>

// The rules of the credit notes screen that are not pixels: which view is shown, what the
// search and the expiry filter keep, the texts of the tool bar and of an empty list, who
// may declass, and what the amount fields of its dialogs accept.
namespace AvoirRegles {

enum class Vue { nonSoldes, soldes, declasses };
// The declassed view wins over the settled one.
Vue vue(bool soldes, bool declasses);

// "tous", "valides" or "expires".
inline const QString expirationTous = QStringLiteral("tous");
inline const QString expirationValides = QStringLiteral("valides");
inline const QString expirationExpires = QStringLiteral("expires");

// The loaded list in its order, keeping what the search (trimmed, any case, in the client's
// name or the ticket number) and the expiry filter let through.
QList<Avoir> filtrer(const QList<Avoir>& avoirs, const QString& recherche, const QString& expiration);

double reste(const Avoir& avoir);

// "3 avoir(s) non soldé(s)", "… soldé(s)", "… déclassé(s)".
QString texteCompte(int nombre, Vue vue);
// What an empty filtered list says; a search that holds anything (spaces too) wins.
QString texteVide(const QString& recherche, Vue vue);

// The role of the session ("admin", "administrateur", "super_admin", any case).
bool estAdministrateur(const std::optional<QString>& role);

// The amount typed in "Montant" of a new credit note, at the centime (`Montant`): a number
// above 0 once rounded, else none.
std::optional<double> montantCreation(const QString& texte);
// The amount typed in "Montant à régler", at the centime: above 0 and at most the rest plus
// one centime, else none.
std::optional<double> montantPaiement(const QString& texte, double reste);
// What the pay-out field says under it: a number above the rest plus one centime is refused with a
// message; anything else says nothing (an empty text).
QString erreurPaiement(const QString& texte, double reste);
// What the pay-out field starts with: the rest down to the centime, never above it, without
// grouping, its centimes after a comma when it has any ("2500,60", "2000"), so that the field
// reads back that very amount.
QString montantInitialPaiement(double reste);

} // namespace AvoirRegles
