#pragma once

#include "core/pdf/mise_en_page.h"
#include "core/utils/montant.h"
#include "models/config_cave.h"
#include "models/fournisseur.h"
#include "models/fournisseur_transaction.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

// What the supplier transactions list prints: the entries the tab retains, in its order
// (newest first), its four filters (a null day or no supplier or an empty type: unset) and
// the suppliers it knows, to name the chosen one.
struct ListeVersementsImprimee {
    QList<FournisseurTransaction> versements;
    QDate du;
    QDate au;
    std::optional<int> fournisseurId;
    QString type; // "debit", "paiement" or empty
    QList<Fournisseur> fournisseurs;
    QDate jour; // the printing day
};

// The sums of the list: the "debit", "paiement" and "annulation" entries and the balance they
// leave (`solde`), and "Solde restant dû", what the shop owes the suppliers that every
// suppliers' total counts (soldeFournisseurs: the active ones, the chosen one alone under the
// supplier filter), the figure of the supplier list and the states tab. Every change of a
// supplier's balance made here is an entry (orders received and cancelled, payments and debts
// typed in, the opening balance typed on the form and its later changes), so with no filter
// the two agree, unless the list holds entries of a deactivated or unknown supplier, or an
// import brought a balance without its entries (and payments as history that move none); a
// period or type filter narrows the entries only. When they differ both are shown, each with
// its label.
struct TotauxVersements {
    double debits = 0;
    double paiements = 0;
    double annulations = 0;
    double restantDu = 0;
    double solde() const { return (Montant(debits) - Montant(paiements) - Montant(annulations)).valeur(); }
    // The entries' balance is not "Solde restant dû" at the centime: both are shown.
    bool deuxSoldes() const { return Montant(solde()) != Montant(restantDu); }
};
TotauxVersements totauxVersements(const QList<FournisseurTransaction>& versements,
                                  const QList<Fournisseur>& fournisseurs, std::optional<int> fournisseurId);
// The labels of the two balances.
inline QString libelleRestantDu() { return QStringLiteral("Solde restant dû"); }
inline QString libelleSoldeEcritures() { return QStringLiteral("Solde des écritures affichées"); }

// The margin of the list's pages: 30 pt on A4, 20 pt on A5.
inline qreal margeVersementsFournisseurs(bool a4) { return a4 ? 30 : 20; }

// "VERSEMENTS FOURNISSEURS", portrait on `format` (its margins already in it: see
// `margeVersementsFournisseurs`), `a4` picking the sizes. Every page carries the shop's
// identity, the title with the printing day, the filter line (only when a filter is set) and
// the column titles at its top, and at its bottom the totals of the whole list, the balance
// owed and "Page n / N". An "annulation" entry prints as "Annulation". The
// shape of a `DocumentListe`: printed by `imprimerListe` under the name
// "versements_fournisseurs" (no period). Throws an Erreur when the PDF cannot be made.
QByteArray construireVersementsFournisseursPdf(const ConfigCave& config, const MiseEnPage::Polices& polices,
                                               const MiseEnPage::FormatPage& format, bool a4,
                                               const ListeVersementsImprimee& liste);
