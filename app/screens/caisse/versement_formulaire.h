#pragma once

#include "services/versement_bancaire_service.h"

#include <QDialog>

#include <optional>

class ChampDate;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// The form that records a new bank deposit or corrects one: day, bank (the active ones),
// account of that bank, mode, whole amount, reference and notes. "Enregistrer" is offered
// only with a bank and an amount above 0; a failed save keeps the input and tells the
// service's message. `enregistre` follows a save that succeeded, just before the form closes.
class FormulaireVersement : public QDialog {
    Q_OBJECT

public:
    FormulaireVersement(const QList<VersementBancaireService::Banque>& banques, VersementBancaireService service,
                        int creePar, std::optional<VersementBancaire> versement, QWidget* parent = nullptr);

    // A bank is chosen and the amount is above 0.
    bool valide() const;
    void sauvegarder();

    // State read by the tests.
    std::optional<int> banqueChoisie() const;
    std::optional<int> compteChoisi() const;
    QString mode() const;
    bool enregistrement() const { return enregistrement_; }

Q_SIGNALS:
    void enregistre(bool nouveau);

private:
    void choisirBanque(int index);
    void majBouton();

    QList<VersementBancaireService::Banque> banques_;
    VersementBancaireService service_;
    int creePar_ = 0;
    std::optional<VersementBancaire> versement_;
    bool enregistrement_ = false;

    ChampDate* jour_ = nullptr;
    QComboBox* banque_ = nullptr;
    QLabel* libelleCompte_ = nullptr;
    QComboBox* compte_ = nullptr;
    QComboBox* mode_ = nullptr;
    QLineEdit* montant_ = nullptr;
    QLineEdit* reference_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QPushButton* annuler_ = nullptr;
    QPushButton* enregistrer_ = nullptr;
};
