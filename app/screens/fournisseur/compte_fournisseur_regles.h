#pragma once

#include "models/fournisseur.h"

#include <QList>
#include <QString>

#include <optional>

// What the supplier account screen makes of its loaded suppliers and of what is typed in its
// forms: the list's search and counters, the states' debts and shares, the badge, the form's
// balance and the debt dialog's amount. Plain functions, no widgets.
namespace CompteFournisseurRegles {

// The suppliers whose name or phone contains `recherche` (lower case, as typed: no trimming),
// in the loaded order; all of them for an empty search.
QList<Fournisseur> filtrer(const QList<Fournisseur>& fournisseurs, const QString& recherche);

// "<n> fournisseur", with "s" from 2.
QString compteur(int n);
// The suppliers owed something (balance above 0).
int nombreEnDebit(const QList<Fournisseur>& fournisseurs);

// The first character of the name in upper case; "?" for an empty name.
QString initiale(const QString& nom);

struct Dette {
    Fournisseur fournisseur;
    double part = 0; // the balance over the total; 0 when the total is not above 0
};
struct Etats {
    double total = 0;    // every balance, those at 0 or below included (soldeFournisseurs)
    QList<Dette> dettes; // balances above 0, highest first, equal ones in the loaded order
};
Etats etats(const QList<Fournisseur>& fournisseurs);
// A share as a percentage with one decimal and a point: 0.375 gives "37.5%".
QString pourcentage(double part);

// The deactivation's confirmation: the supplier named, and when its balance is not 0 what the
// shop still owes it (or it owes the shop), that this amount leaves the suppliers' totals, and
// the action being final.
QString texteDesactivation(const Fournisseur& fournisseur);

// "Crédit (FCFA)" of the form when it opens: the stored balance exactly, empty at 0.
QString texteSolde(double solde);
// The balance typed in the form, read by `lireMontant` with its sign ("-1 500,5"); empty is 0;
// none for a text that is not a number (a lone "-" included).
std::optional<double> lireSolde(const QString& texte);

// The debt dialog's amount, read by `lireMontant` without a sign ("1 000", "12,5"); 0 when it
// is empty or not such a number.
double lireDebit(const QString& texte);

// The payment dialog's refusal of an amount above the balance it opened with; empty when the
// amount may be sent.
QString refusPaiement(double montant, double solde);

} // namespace CompteFournisseurRegles
