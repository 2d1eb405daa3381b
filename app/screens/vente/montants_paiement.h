#pragma once

#include <QString>

#include <optional>

// The payment rules of the direct sale (VenteScreen) and of the cash collection
// (CaisseEncaissementScreen): reading the amount fields, the amounts derived from them, the
// discount fields kept in step and the automatic payment mode. The sale station takes no
// payment and uses none of them. Where the two screens read their fields differently, the
// difference is a setting of `ReglesPaiement::Reglages`, one preset per screen.
namespace ReglesPaiement {

struct Reglages {
    // A negative amount is refused like a text that is not a number: it counts as 0 and its
    // field shows an error. Otherwise it is read as typed (the sale's formatted fields hold
    // digits only).
    bool negatifRefuse = false;
    // A discount, share or kept amount whose field is hidden still counts as typed. Otherwise
    // it counts as 0, so that a value left from before cannot create money: the discount
    // while discounts are off, Mobile Money and card while nothing is paid or while their
    // field is not offered, the kept amount while nothing is paid.
    bool partsMasqueesComptees = false;
    // An empty amount paid field switches the mode as 0 does. Otherwise it never switches it,
    // so that a cart can be filled with the field empty.
    bool champVideBascule = false;
    // The discount amount written for a percentage that gives nothing: "0". Otherwise empty.
    bool remiseNulleEcrite = false;
};

// The direct sale (Parts of the sale screen's payment panel).
inline constexpr Reglages venteDirecte{};
// The cash collection of the pending folios.
inline constexpr Reglages encaissementCaisse{
    .negatifRefuse = true, .partsMasqueesComptees = true, .champVideBascule = true, .remiseNulleEcrite = true};

} // namespace ReglesPaiement

// What the payment fields hold, as typed.
struct SaisiePaiement {
    QString remisePourcent{};
    QString remiseMontant{}; // the discount that counts; the percentage only fills it
    QString montantPaye{};
    QString mobile{};
    QString carte{};
    QString versCompte{}; // the overpayment kept: a credit note (walk-in) or the account
};

// The state beside the fields that decides which amounts count.
struct OptionsMontants {
    bool remiseActivee = false;
    bool mobileActif = true;   // the mobile money field is offered
    bool carteActif = true;    // the card field is offered
    bool credit = false;       // payment mode "credit": nothing is kept from an overpayment
    bool utiliserSolde = true; // the client's credit on account is used (the collection asks)
};

// The amounts of a payment, all computed from the total, the client's balance and the typed
// fields; nothing here is stored or rounded. Amounts in FCFA.
struct MontantsPaiement {
    double total = 0;            // the products
    double remise = 0;           // held within [0, total]
    double totalApresRemise = 0;
    double soldeDisponible = 0;  // the client's credit on account
    double soldeUtilise = 0;     // that credit when used, within [0, totalApresRemise]
    double netARegler = 0;       // what is left to pay after the credit
    double montantPaye = 0;
    double mobileVal = 0;
    double carteVal = 0;
    double especesVal = 0;       // what is left of the amount paid after mobile and card
    double vousLuiDevez = 0;     // the overpayment
    double versCompteVal = 0;
    double montantRendu = 0;     // the change given back
    double resteAPayer = 0;      // left on a credit sale
    bool remiseInvalide = false; // the discount field is not a valid amount: no discount

    // `soldeClient`: the selected client's balance (below 0: credit on account), none
    // without a client. `reglages`: the screen's preset, the direct sale's unless told.
    static MontantsPaiement calculer(double total, std::optional<double> soldeClient, const SaisiePaiement& saisie,
                                     const OptionsMontants& options,
                                     const ReglesPaiement::Reglages& reglages = ReglesPaiement::venteDirecte);
};

namespace ReglesPaiement {

// An amount field read: empty counts as 0; blanks (space, U+00A0, U+202F) are dropped and a
// comma or a point is the decimal mark. None for a text that is not a number, and for a
// negative value when the settings refuse it.
std::optional<double> lireChamp(const QString& texte, const Reglages& reglages);
// The field read as it counts in the amounts: 0 when it is not a valid amount.
double valeurChamp(const QString& texte, const Reglages& reglages);
// The error shown under a field whose text is not a valid amount; none when it is.
std::optional<QString> erreurChamp(const QString& texte, const Reglages& reglages);

// A percentage as a discount field shows it: rounded to the hundredth, then no decimals when
// whole, else two after a point; empty when not above 0.
QString textePourcent(double pourcent);

// The discount amount that a typed percentage gives on `total`, within [0, total], as a
// whole number without separator; when not above 0, empty or "0" as the settings say.
QString pourcentVersMontant(const QString& pourcent, double total, const Reglages& reglages);
// The percentage that a typed discount amount is of `total` (textePourcent); the amount is
// used as typed, so a discount above the total gives more than 100.
QString montantVersPourcent(const QString& montant, double total, const Reglages& reglages);

// The automatic payment mode once the amount paid field was left: the mode to switch to, or
// none. "credit" when a cash payment falls short (shown with messageModeCredit), "cash" when
// a credit advance covers the net; nothing while nothing is left to pay. `texteMontantPaye`
// is the field's text, for the settings' rule of an empty field.
std::optional<QString> modeApresSaisie(const QString& texteMontantPaye, const MontantsPaiement& m,
                                       const QString& modePaiement, const Reglages& reglages);
inline const QString messageModeCredit =
    QStringLiteral("Montant insuffisant — mode Crédit activé automatiquement.");

// The split refused by every checkout: Mobile Money and card above the amount paid.
std::optional<QString> refusRepartition(const MontantsPaiement& m);

// What stops every checkout on its amounts, the first that fails in this order: a payment
// short of the net outside credit; a credit advance that covers the net; the split
// (refusRepartition, whose message every screen shows); the overpayment kept above the
// overpayment (one centime over the rest shown rounded is allowed). Each screen words the
// others its own way.
enum class RefusMontants { insuffisant, avanceComplete, repartition, misDeCoteExcessif };
std::optional<RefusMontants> refusMontants(const MontantsPaiement& m, bool credit);

} // namespace ReglesPaiement
