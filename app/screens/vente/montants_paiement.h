#pragma once

#include <QString>

#include <optional>

// What the payment fields of a sale hold, as typed.
struct SaisiePaiement {
    QString remisePourcent{};
    QString remiseMontant{};
    QString montantPaye{};
    QString mobile{};
    QString carte{};
    QString versCompte{}; // the overpayment kept: a credit note (walk-in) or the account
};

// What decides which payment fields count: a share or the kept amount whose field is hidden
// counts as 0, so that a value left from before cannot create money.
struct OptionsMontants {
    bool remiseActivee = false;
    bool mobileActif = true; // the mobile money field is offered
    bool carteActif = true;  // the card field is offered
    bool credit = false;     // payment mode "credit": nothing is kept from an overpayment
};

// The amounts of a sale's payment, all computed from the cart total, the client's balance
// and the typed fields; nothing here is stored. Amounts in FCFA.
struct MontantsPaiement {
    double totalBoisson = 0;           // the products
    double remiseMontant = 0;          // held within [0, totalBoisson]
    double totalRegler = 0;            // after the discount
    double creditCompteDisponible = 0; // the client's credit used, at most totalRegler
    double netARegler = 0;             // what is left to pay after the credit
    double montantPaye = 0;
    double mobileVal = 0;
    double carteVal = 0;
    double especesVal = 0;             // what is left of the amount paid after mobile and card
    double vousLuiDevez = 0;           // the overpayment
    double versCompteVal = 0;
    double montantRendu = 0;           // the change given back
    double resteAPayer = 0;            // left on a credit sale
    bool remiseInvalide = false;       // the discount field is not a number: no discount

    // `soldeClient`: the selected client's balance (below 0: credit on account), none
    // without a client.
    // The mobile and card shares count only while the amount paid is above 0 and their
    // field is offered; the kept amount only in mode "cash" with an amount paid.
    static MontantsPaiement calculer(double totalBoisson, std::optional<double> soldeClient,
                                     const SaisiePaiement& saisie, const OptionsMontants& options);
};

// The rules of the payment fields that need no window.
namespace ReglesPaiement {

// An amount field as the panel reads it: a number, else 0 (empty or not a number).
double lireChamp(const QString& texte);

// A percentage or an amount written for a discount field: no decimals when whole, else two.
QString texteDecimal(double valeur);

// The discount amount that a typed percentage gives on `total`: empty when not above 0.
QString pourcentVersMontant(const QString& pourcent, double total);
// The percentage that a typed discount amount is of `total`: empty when not above 0.
QString montantVersPourcent(const QString& montant, double total);

// The automatic payment mode once the amount paid field was left: the mode to switch to,
// or none. `texteMontantPaye` is the field's text (an empty field never switches).
std::optional<QString> modeApresSaisie(const QString& texteMontantPaye, double montantPaye, double netARegler,
                                       const QString& modePaiement);
inline const QString messageModeCredit =
    QStringLiteral("Montant insuffisant — mode Crédit activé automatiquement.");

} // namespace ReglesPaiement
