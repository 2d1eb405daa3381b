#pragma once

#include "screens/vente/montants_paiement.h"

#include <QString>

#include <optional>

// The checks of the cash collection that need no window; its amounts and fields follow the
// payment rules (ReglesPaiement, preset encaissementCaisse).
namespace ReglesCaisseEncaissement {

// The checks before a collection, in order: a field that is not a valid amount, the amount
// received against the net in each mode, the split of Mobile Money and card, the amount put
// aside against the overpayment, and the client's name of a credit sale without account.
// The first failed check's message, or none.
std::optional<QString> verifier(const SaisiePaiement& saisie, const MontantsPaiement& m, bool credit, bool avecClient,
                                const QString& nomClient);

} // namespace ReglesCaisseEncaissement
