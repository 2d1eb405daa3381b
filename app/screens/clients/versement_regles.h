#pragma once

#include <QList>
#include <QString>

#include <utility>

// The figures of the repayment dialog and of the account sheet, without a window. A balance
// above 0 is owed by the client, below 0 owed to the client.
namespace VersementRegles {

// Below 0 the shop pays the client back; at 0 or above the client pays.
bool estRemboursement(double solde);
// The amount typed, read by `lireMontant` without a sign ("1 500,5" → 1500.5, "1.500" → 1.5)
// and taken to the centime as the service records it ("100,005" → 100.01); empty, negative or
// not a number reads 0, which is refused.
double montantSaisi(const QString& texte);
// Both directions move the balance toward zero.
double soldeFinal(double solde, double montant);
// What the service stores: the amount for a payment, minus it for a refund.
double montantSigne(double solde, double montant);

// The row "Solde après versement": the final balance without its sign, then " (dû)",
// " (avoir)" or " ✓"; red when the client still owes.
struct LigneSoldeApres {
    QString texte;
    bool rouge = false;
};
LigneSoldeApres ligneSoldeApres(double soldeFinal);

// The status word of a balance: "Doit", "Avoir" or "Soldé".
QString statutSolde(double solde);

// The payment modes offered, (label, stored value), cash first.
QList<std::pair<QString, QString>> modesProposes(bool mobileMoney, bool carte);
// The label of a stored mode: "Mobile Money", "Carte", else "Espèces".
QString libelleMode(const QString& valeur);

} // namespace VersementRegles
