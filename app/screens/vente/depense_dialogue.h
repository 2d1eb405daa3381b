#pragma once

#include "screens/shared/tentative_ecriture.h"
#include "services/caisse/depenses_service.h"

#include <QDialog>

#include <functional>
#include <optional>

class ChampDate;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// What the expenses screen hands to the dialog: who records, on which desk, which types
// they may record and which payment modes the shop offers.
struct ContexteDepense {
    std::optional<int> userId;
    std::optional<int> caisseId;
    bool droitCaisse = false;    // code 106 and a cash desk
    bool droitComptable = false; // code 107
    bool mobileMoney = true;
    bool carte = true;
};

// "Nouvelle depense": description, type, amount, day, payment mode, reason, beneficiary and
// receipt reference of one expense, recorded through the screen's service. The field
// messages show when "Enregistrer" is pressed; a refusal or a failure shows in a red snack
// bar and keeps everything typed. `enregistree` tells the screen once the expense is in.
// Closed only by its buttons, never while it records. When the answer of a recording is
// lost, the input is locked and only "Réessayer" (the same expense under the same token) or
// giving up after confirmation (which closes the dialog) remain.
class DialogueDepense : public QDialog {
    Q_OBJECT

public:
    DialogueDepense(DepensesService service, const ContexteDepense& contexte, QWidget* parent);

    void sauvegarder();
    bool enregistrement() const { return tentative_.etat() == TentativeEcriture::Etat::Enregistrement; }
    const TentativeEcriture& tentative() const { return tentative_; }

    // Runs each attempt of the recording: `enregistrer` is the service's write under `jeton`.
    // By default it is just called; the tests put a write whose answer is lost in front of it.
    using EcritureDepense = std::function<void(const QString& jeton, const std::function<void()>& enregistrer)>;
    void definirEcriture(EcritureDepense ecriture) { ecriture_ = std::move(ecriture); }
    QString type() const;
    QString mode() const;

Q_SIGNALS:
    void enregistree();

public Q_SLOTS:
    void reject() override;

private:
    void majBoutons();
    void enregistrer();
    void proposerReprise(const QString& message);

    DepensesService service_;
    ContexteDepense contexte_;
    TentativeEcriture tentative_;
    EcritureDepense ecriture_;

    QLineEdit* description_ = nullptr;
    QLabel* erreurDescription_ = nullptr;
    QComboBox* type_ = nullptr;
    QLineEdit* montant_ = nullptr;
    QLabel* erreurMontant_ = nullptr;
    ChampDate* date_ = nullptr;
    QComboBox* mode_ = nullptr;
    QLineEdit* motif_ = nullptr;
    QLineEdit* beneficiaire_ = nullptr;
    QLineEdit* piece_ = nullptr;
    QPushButton* annuler_ = nullptr;
    QPushButton* enregistrer_ = nullptr;
};
