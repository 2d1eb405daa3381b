#pragma once

#include "models/client.h"
#include "screens/shared/dialogue_voile.h"

#include <functional>
#include <memory>

class AuthService;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TentativeEcriture;
class TiroirVente;
struct SessionAuth;

// The write of a payment or refund: (session, client, mode, notes, signed amount, token) →
// recorded. Runs on a worker; the sheet gives `ClientsService::saveVersement`.
using EcritureVersement = std::function<bool(const SessionAuth& session, int clientId, const QString& mode,
                                             const QString& notes, double montant, const QString& jeton)>;

// "Versement client" (balance at 0 or above) or "Remboursement client" (below 0): the amount,
// the mode and the notes of one move of cash against a client's account, recorded under one
// token at the cash desk of the session read when "Enregistrer" is pressed. A refusal or a
// failure shows in a red snack bar and keeps the input; after a lost answer the input stays
// locked, with only "Réessayer" (the same token) or giving up after confirmation. A cash
// move opens the drawer once recorded, not waited for. `enregistre` tells the sheet.
// A click outside does not close it, nor anything while a write runs or its outcome is unknown.
class DialogueVersement : public DialogueVoile {
    Q_OBJECT

public:
    struct Contexte {
        Client client;
        double solde = 0; // as the sheet shows it
        bool mobileMoney = true;
        bool carte = true;
    };
    DialogueVersement(AuthService& auth, EcritureVersement ecriture, std::shared_ptr<TiroirVente> tiroir,
                      const Contexte& contexte, QWidget* parent);
    ~DialogueVersement() override;

    void enregistrer();
    const TentativeEcriture& tentative() const { return *tentative_; }

Q_SIGNALS:
    void enregistre();

public Q_SLOTS:
    void reject() override;

private:
    void majSoldeApres();
    void verrouiller(bool verrouille);

    AuthService& auth_;
    EcritureVersement ecriture_;
    std::shared_ptr<TiroirVente> tiroir_;
    Contexte contexte_;
    std::shared_ptr<TentativeEcriture> tentative_;
    bool verrouille_ = false;

    QLineEdit* montant_ = nullptr;
    QComboBox* mode_ = nullptr;
    QLineEdit* notes_ = nullptr;
    QLabel* soldeApres_ = nullptr;
    QWidget* ligneSoldeApres_ = nullptr;
    QPushButton* annuler_ = nullptr;
    QPushButton* fermer_ = nullptr;
    QPushButton* valider_ = nullptr;
};
