#pragma once

#include "core/data/pays_afrique.h"
#include "models/client.h"
#include "screens/shared/dialogue_voile.h"
#include "screens/shared/tentative_ecriture.h"
#include "services/clients/clients_service.h"

#include <functional>
#include <memory>
#include <optional>

struct ServicesApplication;
struct SessionAuth;
class BoiteErreur;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// "Nouveau client" or "Modifier le client" over the screen's window: name, phone (grouped by
// two, cut to the country's length), address, balance "Créance (FCFA)" and type. The balance
// starts at the stored one exactly (empty at 0) and a text that is not a number shows
// "Montant invalide" and saves nothing; a text longer than its column, or a balance the column
// cannot hold, marks its field and saves nothing, the red box naming the field. Each save runs under the form's operation token,
// kept while the input is unchanged; a refusal shows in the red box and keeps the input;
// after "outcome unknown" the input is locked and only "Réessayer" (same token) or giving up
// after confirmation remain. Closed only by its buttons, never while it saves.
class DialogueClient : public DialogueVoile {
    Q_OBJECT

public:
    DialogueClient(ServicesApplication& services, const std::optional<Client>& client,
                   const std::optional<PaysInfo>& pays, QWidget* parent);

    bool modification() const { return client_.has_value(); }
    const TentativeEcriture& tentative() const { return *tentative_; }
    void enregistrer();

    // The service's write, run on a worker; the tests put one whose answer is lost in front.
    using Ecriture = std::function<Client(const SessionAuth& session, const ClientsService::ClientSaisi& saisie)>;
    void definirEcriture(Ecriture ecriture) { ecriture_ = std::move(ecriture); }

Q_SIGNALS:
    void enregistre(const Client& client);

public Q_SLOTS:
    void reject() override;

private:
    void verrouiller(bool verrouille);

    ServicesApplication& services_;
    std::optional<Client> client_;
    QString soldeInitial_; // the balance field as it opened
    std::shared_ptr<TentativeEcriture> tentative_ = std::make_shared<TentativeEcriture>();
    Ecriture ecriture_;
    bool verrouille_ = false;

    QLineEdit* nom_ = nullptr;
    QLineEdit* telephone_ = nullptr;
    QLineEdit* adresse_ = nullptr;
    QLineEdit* solde_ = nullptr;
    QLabel* erreurNom_ = nullptr; // a text too long for its column, under its field
    QLabel* erreurTelephone_ = nullptr;
    QLabel* erreurAdresse_ = nullptr;
    QLabel* erreurSolde_ = nullptr;
    QComboBox* type_ = nullptr;
    BoiteErreur* erreur_ = nullptr;
    QPushButton* annuler_ = nullptr;
    QPushButton* valider_ = nullptr;
};
