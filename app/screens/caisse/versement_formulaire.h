#pragma once

#include "screens/shared/tentative_ecriture.h"
#include "services/caisse/versement_bancaire_service.h"

#include <QDialog>

#include <functional>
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
// When the answer of a new deposit's save is lost, the input is locked and only "Réessayer"
// (the same deposit under the same token) or giving up after confirmation (which closes the
// form) remain.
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
    bool enregistrement() const { return tentative_.etat() == TentativeEcriture::Etat::Enregistrement; }
    const TentativeEcriture& tentative() const { return tentative_; }

    // Runs each attempt of a new deposit's save: `enregistrer` is the service's write under
    // `jeton`. By default it is just called; the tests put a write whose answer is lost in
    // front of it.
    using EcritureVersement = std::function<VersementBancaireService::Resultat(
        const QString& jeton, const std::function<VersementBancaireService::Resultat()>& enregistrer)>;
    void definirEcriture(EcritureVersement ecriture) { ecriture_ = std::move(ecriture); }

public Q_SLOTS:
    void reject() override;

Q_SIGNALS:
    void enregistre(bool nouveau);
    // The deposit being corrected is gone (deleted from another station): the form closed.
    void disparu();

private:
    void choisirBanque(int index);
    void majBouton();
    void enregistrer();
    void proposerReprise(const QString& message);

    QList<VersementBancaireService::Banque> banques_;
    VersementBancaireService service_;
    int creePar_ = 0;
    std::optional<VersementBancaire> versement_;
    TentativeEcriture tentative_;
    EcritureVersement ecriture_;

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
