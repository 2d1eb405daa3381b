#pragma once

#include "documents/versements_fournisseurs_pdf.h"
#include "models/fournisseur_transaction.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

// The four filters of the supplier transactions list: a null day, no supplier or an empty
// type leave that filter unset.
struct FiltresVersements {
    QDate du;
    QDate au;
    std::optional<int> fournisseurId;
    QString type; // "debit", "paiement" or empty

    bool actif() const { return du.isValid() || au.isValid() || fournisseurId.has_value() || !type.isEmpty(); }
    bool operator==(const FiltresVersements&) const = default;
};

// What the supplier transactions list shows, without a window.
namespace VersementsRegles {

// Whether `entree` passes the filters: the supplier, then the type (an "annulation" passes
// only while no type is chosen), then the start day from its midnight, then the end day up to
// its 23:59:59. A start after the end retains nothing.
bool retenue(const FournisseurTransaction& entree, const FiltresVersements& filtres);
// The positions in `entrees` of the entries retained, in their order.
QList<int> filtrer(const QList<FournisseurTransaction>& entrees, const FiltresVersements& filtres);
// The entries at `positions`, in that order.
QList<FournisseurTransaction> extraire(const QList<FournisseurTransaction>& entrees, const QList<int>& positions);

// "<retained> / <total>", beside the reset button.
QString compteur(qsizetype retenues, qsizetype total);
// "Paiement" for a payment, "Annulation" for a cancellation, "Débit" for every other type.
QString libelleType(const QString& type);
bool estPaiement(const QString& type);
// The supplier's name, "Fournisseur inconnu" when empty.
QString nomAffiche(const QString& nom);
// The reason, "—" when empty.
QString motifAffiche(const QString& motif);
// The empty list's text: no entry at all, or none for the filters set.
QString listeVide(bool filtreActif);
// The print choice's text: "<n> transaction(s)".
QString contenuChoix(qsizetype n);

} // namespace VersementsRegles
