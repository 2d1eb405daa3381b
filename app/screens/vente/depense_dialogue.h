#pragma once

#include "services/depenses_service.h"

#include <QDialog>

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
// Closed only by its buttons, never while it records.
class DialogueDepense : public QDialog {
    Q_OBJECT

public:
    DialogueDepense(DepensesService service, const ContexteDepense& contexte, QWidget* parent);

    void sauvegarder();
    bool enregistrement() const { return enregistrement_; }
    QString type() const;
    QString mode() const;

Q_SIGNALS:
    void enregistree();

public Q_SLOTS:
    void reject() override;

private:
    void majBoutons();

    DepensesService service_;
    ContexteDepense contexte_;
    bool enregistrement_ = false;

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
