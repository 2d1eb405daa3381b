#pragma once

#include "screens/fournisseur/onglets/fournisseur_chargement_mixin.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

struct ServicesApplication;
class QStackedWidget;

// What the direct-order screen calls, each replaceable (tests); empty means the real call over
// the screen's data layer.
struct DependancesCommandeFournisseur {
    DependancesChargement chargement;
    // The direct order under `jeton`, off the GUI thread: its id, none when nothing was
    // recorded; throws ErreurBd when the commit got no answer.
    std::function<std::optional<int>(const SessionAuth&, const CommandeDirecte&, const QString& jeton)> enregistrerDirect;
};

// "Enregistrer une commande": goods that arrive with their order. A title strip, then the
// progress ring while the loader loads, its error view, or the purchase-order form in direct
// mode. Each recorded order reloads the lists and puts a new, empty form in place.
class CommandeFournisseurScreen : public QWidget {
    Q_OBJECT

public:
    explicit CommandeFournisseurScreen(ServicesApplication& services, DependancesCommandeFournisseur dependances = {},
                                       QWidget* parent = nullptr);
    ~CommandeFournisseurScreen() override;

    FournisseurChargementMixin& chargeur() { return *chargeur_; }
    // The form shown; none while loading or after a failed load.
    BonCommandeForm* formulaire() const { return formulaire_; }

private:
    void _suivreChargement();
    void _construireFormulaire();
    // The form's direct-order callback: runs off the GUI thread, so it holds no pointer to
    // the screen.
    std::function<std::optional<int>(const CommandeDirecte&, const QString&)> _enregistrerCommandeDirecte() const;

    ServicesApplication& services_;
    DependancesCommandeFournisseur dependances_;
    FournisseurChargementMixin* chargeur_;
    QStackedWidget* pile_;
    QWidget* attente_;
    QWidget* erreur_;
    QPointer<BonCommandeForm> formulaire_;
};
