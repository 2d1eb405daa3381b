#pragma once

#include <QString>

#include <optional>

// What the payment fields of a pending folio hold, as typed, and the choices beside them.
struct SaisieEncaissement {
    QString montantRecu;
    QString mobile = QStringLiteral("0");
    QString carte = QStringLiteral("0");
    QString versCompte = QStringLiteral("0");
    QString remiseFcfa = QStringLiteral("0");
    QString modePaiement = QStringLiteral("cash"); // "cash" or "credit"
    bool utiliserSolde = false;
};

// The amounts of a collection, all derived from the folio's total, the client's balance and
// the typed fields; nothing is rounded. Amounts in FCFA.
struct MontantsEncaissement {
    double total = 0;
    double remise = 0;           // the FCFA discount, within [0, total]
    double totalApresRemise = 0;
    double soldeDisponible = 0;  // the client's credit on account
    double soldeUtilise = 0;     // that credit when used, within [0, totalApresRemise]
    double netARegler = 0;
    double montantPaye = 0;
    double mobileVal = 0;
    double carteVal = 0;
    double versCompteVal = 0;
    double resteAPayer = 0;
    double vousLuiDevez = 0;
    double montantRendu = 0;
    double especesVal = 0;

    // `soldeClient`: the balance of the folio's client account (below 0: credit the shop
    // owes), none without an account. A field that is not a valid amount counts as 0; the
    // amount put aside counts only in mode "cash".
    static MontantsEncaissement calculer(double total, std::optional<double> soldeClient,
                                         const SaisieEncaissement& saisie);
};

// The rules of the payment row that need no window.
namespace EncaissementRegles {

// A payment field read: empty counts as 0; blanks (space, U+00A0, U+202F) are dropped and a
// comma is the decimal mark. None for a negative value or a text that is not a number.
std::optional<double> lireChamp(const QString& texte);
// The error shown under a field whose text is not a valid amount; none when it is.
std::optional<QString> erreurChamp(const QString& texte);

// The percent field's text for an FCFA discount typed on `total`: two decimals when it has
// a fractional part, none when whole, empty when not above 0.
QString pourcentDepuisFcfa(const QString& fcfa, double total);
// The FCFA field's text for a typed percentage: the amount within [0, total] as a whole
// number without separator, "0" when not above 0.
QString fcfaDepuisPourcent(const QString& pourcent, double total);

// The mode to switch to once the amount received was left, or none: "credit" when a cash
// payment falls short (with messageModeCredit), "cash" when a credit advance covers the net.
std::optional<QString> modeApresSaisie(const MontantsEncaissement& m, const QString& modePaiement);
inline const QString messageModeCredit = QStringLiteral("Montant insuffisant — mode Crédit activé automatiquement.");

// The checks before a collection, in order: a field that is not a valid amount, the amount
// received against the net in each mode, the split of Mobile Money and card, the amount put
// aside against the overpayment, and the client's name of a credit sale without account.
// The first failed check's message, or none.
std::optional<QString> verifier(const SaisieEncaissement& saisie, const MontantsEncaissement& m, bool avecClient,
                                const QString& nomClient);

// True for a walk-in name that names nobody: empty or "client de passage" in any case.
bool nomAnonyme(const QString& nom);

} // namespace EncaissementRegles
