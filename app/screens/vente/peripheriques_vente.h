#pragma once

#include "services/peripheriques/balance_service.h"
#include "services/peripheriques/tpe_service.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The customer display as the sale screens see it. The default sends nothing; the real
// display is plugged in where the screen is built.
class AfficheurVente {
public:
    virtual ~AfficheurVente() = default;
    // Two lines, centred or not, and the amount for digits-only displays. Answers none on
    // success, else the message (which the screens ignore). Never throws.
    virtual std::optional<QString> envoyerAfficheur(const QString& ligne1, const QString& ligne2, bool centrer,
                                                     std::optional<double> montant)
    {
        (void)ligne1, (void)ligne2, (void)centrer, (void)montant;
        return std::nullopt;
    }
};

// The scale as the sale screens see it. `lireBalance` is slow (it listens to the port):
// the screens call it through lancerTache. The default answers that the scale is off.
class BalanceVente {
public:
    virtual ~BalanceVente() = default;
    virtual PeseeBalance lireBalance() { return {QStringLiteral("Balance désactivée"), false, std::nullopt}; }
};

// The cash drawer as the screens see it. Answers none when the pulse went out (or nothing
// was to be done), else the French message. The default does nothing.
class TiroirVente {
public:
    virtual ~TiroirVente() = default;
    virtual std::optional<QString> ouvrirTiroir() { return std::nullopt; }
};

// The payment terminal as the screens see it. `envoyerMontantTpe` waits for the terminal's
// reply: the screens call it through lancerTache. The default answers that it is off.
class TpeVente {
public:
    virtual ~TpeVente() = default;
    virtual ResultatTpe envoyerMontantTpe(double montant)
    {
        (void)montant;
        return {false, QStringLiteral("TPE désactivé"), false};
    }
};

class QWidget;
struct StockProduit;

// Asks whether an expired product is to be sold anyway and calls `reponse` once with the
// answer (later, from the event loop). The default is the "Produit périmé" dialog.
using DemandePeremption =
    std::function<void(QWidget* parent, const StockProduit& produit, std::function<void(bool)> reponse)>;
