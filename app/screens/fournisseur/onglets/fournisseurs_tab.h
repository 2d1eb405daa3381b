#pragma once

#include "models/fournisseur.h"
#include "screens/fournisseur/onglets/fournisseur_dialogues.h"

#include <QFont>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AuthService;
class FournisseurChargementMixin;
class NomCoupe;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
struct AppTheme;
class QStackedWidget;
class QVBoxLayout;

// "Fournisseurs": the searchable list beside the selected supplier's panel (one of them below
// 500 px, with a back bar over the panel). The list's search and counters are
// CompteFournisseurRegles; the panel shows the supplier, its balance and the actions its codes
// allow (206 edit, debt and payment; 207 deactivation; 208 a plain order in a dialog that an
// outside click does not close). Every stored change tells `modifie()`: the screen reloads and
// builds a new tab. Dialogs belong to `ecran`, so that they outlive the tab. Its colours follow
// a change of theme in place: the selection and the search stay.
class FournisseursTab : public QWidget {
    Q_OBJECT

public:
    FournisseursTab(AuthService& auth, OperationsFournisseurs operations, FournisseurChargementMixin& chargeur,
                    QWidget* ecran, QWidget* parent = nullptr);

    void setRecherche(const QString& texte);
    void selectionner(std::optional<int> fournisseurId);
    std::optional<int> selection() const { return selection_; }

    static constexpr int largeurLarge = 500;
    static constexpr int largeurBoutonsPanneau = 480;

    // The panel's actions, for the tests and the buttons.
    void ouvrirFormulaire(const std::optional<Fournisseur>& fournisseur);
    void ouvrirTransaction(bool paiement);
    void ouvrirBonCommande();
    void confirmerSuppression();
    // The deactivation's write, kept for a retry after an unknown outcome.
    const TentativeEcriture& tentativeSuppression() const { return *tentativeSuppression_; }

Q_SIGNALS:
    void modifie();

protected:
    void resizeEvent(QResizeEvent* evenement) override;

private:
    std::optional<Fournisseur> _selected() const;
    void _remplirListe();
    void _construirePanneau();
    // The parts of the side panel.
    using StylePanneau = std::function<QString(const AppTheme&)>;
    QWidget* _panneauVide();
    QPushButton* _boutonPanneau(QWidget* contenu, bool enColonnes, const QString& texte, const char* nom,
                                std::function<void()> action, StylePanneau style);
    QFont _identitePanneau(const Fournisseur& f, QWidget* contenu, QVBoxLayout* colonne, bool enColonnes);
    void _comptePanneau(const Fournisseur& f, QWidget* contenu, QVBoxLayout* colonne, bool enColonnes,
                        const QFont& gras);
    void _disposer();
    void desactiver(int fournisseurId, std::optional<double> soldeConfirme);

    AuthService& auth_;
    OperationsFournisseurs operations_;
    FournisseurChargementMixin& chargeur_;
    QPointer<QWidget> ecran_;
    QList<Fournisseur> fournisseurs_;
    std::optional<int> selection_;
    QString recherche_;

    QWidget* panneauListe_ = nullptr;
    QLineEdit* champRecherche_ = nullptr;
    QVBoxLayout* liste_ = nullptr;
    QWidget* barreRetour_ = nullptr;
    NomCoupe* nomRetour_ = nullptr;
    QFrame* traitRetour_ = nullptr; // 1 px under the back bar
    QWidget* cote_ = nullptr; // the detail side
    QVBoxLayout* coteLayout_ = nullptr;
    QWidget* panneau_ = nullptr;
    QWidget* diviseur_ = nullptr;
    std::shared_ptr<TentativeEcriture> tentativeSuppression_ = std::make_shared<TentativeEcriture>();
    bool suppressionVerrouillee_ = false;
};
