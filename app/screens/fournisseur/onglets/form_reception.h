#pragma once

#include "screens/fournisseur/bon_commande_screen.h"
#include "screens/fournisseur/onglets/form_reception_regles.h"
#include "screens/shared/dialogue_voile.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class AnneauProgression;
class ChampDate;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// The reception of a pending order: per line the quantity received, the unit price invoiced
// and, when the shop keeps them, an expiry date; the reception date for the whole delivery.
// It writes nothing: "Confirmer la réception" hands the date ("yyyy-MM-dd") and one record per
// order line to `onConfirmer`, which runs the reception and answers through its continuation
// on the GUI thread. Meanwhile only the confirm button is blocked (its ring turning); a
// recorded answer closes the form, any other keeps every input and says in red "Erreur lors
// de la réception. Vérifiez la connexion MySQL." whatever the refusal's own text. An answer
// that comes after the form was closed, or a second answer, is ignored. The rules are
// `ReglesReception`. A click on the veil does not close it; it deletes itself once closed.
class FormReception : public DialogueVoile {
    Q_OBJECT

public:
    using Confirmer = std::function<void(const QString& dateReception,
                                         const QList<StockService::LigneReception>& lignes, SuiteBonCommande suite)>;

    FormReception(const StockAppro& appro, bool peremptionActivee, Confirmer onConfirmer, QWidget* parent);

    static constexpr int largeurMax = 700;
    static constexpr int hauteurMax = 620;
    // Below this width of its box, each line puts its fields under the product's name.
    static constexpr int largeurLigneUnique = 560;

    const ReglesReception& regles() const { return regles_; }
    bool enCours() const { return enCours_; }
    bool disposeeLarge() const { return large_; }
    QString dernierMessage() const { return dernierMessage_; }
    QPushButton* boutonConfirmer() const { return confirmer_; }

    // "Confirmer la réception".
    void confirmer();

protected:
    QRect cadreBoite(const QRect& zone) const override;
    void resizeEvent(QResizeEvent* evenement) override;

private:
    struct VuesLigne {
        QBoxLayout* rang = nullptr;
        QLineEdit* quantite = nullptr;
        QLineEdit* prix = nullptr;
        QLabel* erreurQuantite = nullptr;
        QLabel* erreurPrix = nullptr;
        QLabel* montant = nullptr;
        ChampDate* peremption = nullptr;
        QWidget* effacerPeremption = nullptr;
    };

    QWidget* _ligne(int index, QWidget* parent);
    void _montrerPeremption(int index);
    void _majMontants();
    void _majBouton();
    void _disposer(bool large);
    void _terminer(const ReponseBonCommande& reponse);
    void _snack(const QString& texte);

    ReglesReception regles_;
    Confirmer onConfirmer_;
    bool enCours_ = false;
    bool large_ = true;
    QString dernierMessage_;

    ChampDate* dateReception_ = nullptr;
    QList<VuesLigne> vues_;
    QLabel* total_ = nullptr;
    QPushButton* annuler_ = nullptr;
    QPushButton* confirmer_ = nullptr;
    AnneauProgression* anneau_ = nullptr;
};
