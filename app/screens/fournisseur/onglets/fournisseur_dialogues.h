#pragma once

#include "models/fournisseur.h"
#include "screens/shared/dialogue_voile.h"
#include "screens/shared/tentative_ecriture.h"
#include "services/fournisseurs/fournisseur_service.h"

#include <QMap>

#include <functional>
#include <memory>
#include <optional>

class AnneauProgression;
class AuthService;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The writes and the read of the supplier account screen, each run off the GUI thread; tests
// replace them (an empty one is the real call, see CompteFournisseurScreen).
struct OperationsFournisseurs {
    std::function<std::optional<int>(const SessionAuth&, const FournisseurService::FournisseurSaisi&)> enregistrer;
    std::function<bool(const SessionAuth&, int fournisseurId, const QString& motif, const QString& type, double montant,
                       const QString& jeton)>
        transaction;
    // The deactivation, with the balance its confirmation named and the confirmation's token
    // (FournisseurService::supprimerFournisseur).
    std::function<bool(const SessionAuth&, int fournisseurId, std::optional<double> soldeConfirme, const QString& jeton)>
        supprimer;
    // A failed read throws.
    std::function<QList<LigneSql>(int fournisseurId)> lireHistorique;
};

// "Nouveau fournisseur" or "Modifier le fournisseur": name, phone, e-mail, address, balance
// "Crédit (FCFA)" and notes (two lines). While it saves, its button shows a turning ring. The balance opens on the stored one exactly (empty at 0); a text
// that is not a number shows "Montant invalide" and saves nothing; so does a text longer than its
// column or a balance the column cannot hold, its field marked and named in a snack bar. An edit hands the service
// the balance and the contact it loaded, so that an unchanged balance is never written over a
// debt recorded meanwhile. Saved under the form's operation token (kept while the input is
// unchanged); after "outcome unknown" the input stays locked until "Réessayer" or giving up.
class DialogueFournisseur : public DialogueVoile {
    Q_OBJECT

public:
    DialogueFournisseur(AuthService& auth, OperationsFournisseurs operations, const std::optional<Fournisseur>& fournisseur,
                        QWidget* parent);

    void enregistrer();
    const TentativeEcriture& tentative() const { return *tentative_; }

Q_SIGNALS:
    void enregistre(int fournisseurId);

public Q_SLOTS:
    void reject() override;

private:
    void verrouiller(bool verrouille);

    AuthService& auth_;
    OperationsFournisseurs operations_;
    std::optional<Fournisseur> fournisseur_;
    QString soldeInitial_;
    std::shared_ptr<TentativeEcriture> tentative_ = std::make_shared<TentativeEcriture>();
    bool verrouille_ = false;

    QLineEdit* nom_ = nullptr;
    QLineEdit* telephone_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* adresse_ = nullptr;
    QLineEdit* solde_ = nullptr;
    QPlainTextEdit* notes_ = nullptr; // two lines, read trimmed
    QLabel* erreurSolde_ = nullptr;
    QMap<QLineEdit*, QLabel*> erreursTextes_; // the red line under each text field
    QPushButton* annuler_ = nullptr;
    QPushButton* valider_ = nullptr;
    AnneauProgression* anneau_ = nullptr; // in `valider_` while the save runs
};

// "Enregistrer un paiement" (digits only, refused above the balance it opened with) or
// "Ajouter une dette" (a number with a point, as typed): one entry of the supplier's account,
// recorded under the dialog's operation token. A refusal keeps the input with a red message;
// after "outcome unknown" only "Réessayer" (same token) or giving up remain.
class DialogueTransactionFournisseur : public DialogueVoile {
    Q_OBJECT

public:
    DialogueTransactionFournisseur(AuthService& auth, OperationsFournisseurs operations, const Fournisseur& fournisseur,
                                   bool paiement, QWidget* parent);

    void enregistrer();
    const TentativeEcriture& tentative() const { return *tentative_; }

Q_SIGNALS:
    void enregistre();

public Q_SLOTS:
    void reject() override;

private:
    void verrouiller(bool verrouille);

    AuthService& auth_;
    OperationsFournisseurs operations_;
    Fournisseur fournisseur_;
    bool paiement_;
    std::shared_ptr<TentativeEcriture> tentative_ = std::make_shared<TentativeEcriture>();
    bool verrouille_ = false;

    QLineEdit* montant_ = nullptr;
    QLineEdit* motif_ = nullptr;
    QPushButton* annuler_ = nullptr;
    QPushButton* valider_ = nullptr;
    AnneauProgression* anneau_ = nullptr; // in `valider_` while the entry is recorded
};

// "Informations — <nom>" (an information icon): contact, phone, e-mail, address ("–" when empty), the notes when
// there are some, and the balance. A click outside closes it.
void ouvrirInformationsFournisseur(const Fournisseur& fournisseur, QWidget* parent);
// "Historique — <nom>" (a history icon): the account's entries and orders, read once off the
// GUI thread behind a turning ring; "Aucun mouvement" when there is none, the shared failure
// state with its message and "Réessayer" when the read failed.
void ouvrirHistoriqueFournisseur(const Fournisseur& fournisseur,
                                 std::function<QList<LigneSql>(int)> lire, QWidget* parent);
