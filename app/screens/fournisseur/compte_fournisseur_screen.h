#pragma once

#include "screens/fournisseur/onglets/fournisseur_chargement_mixin.h"
#include "screens/fournisseur/onglets/etats_fournisseur_tab.h"
#include "screens/fournisseur/onglets/fournisseurs_tab.h"

#include <QPointer>
#include <QWidget>

struct ServicesApplication;
class QStackedWidget;
class QTabWidget;

// What the supplier account screen reads and writes, each replaceable (tests); empty means the
// real call over the screen's data layer.
struct DependancesCompteFournisseur {
    DependancesChargement chargement;
    OperationsFournisseurs operations;
};

// "Compte Fournisseur": the tabs "Fournisseurs" (list, panel, form and account dialogs) and
// "États" over the suppliers' loader. Each stored change reloads; while the loader loads the
// tabs give way to the progress ring, then new tabs are built on the tab shown before. A change
// of theme builds nothing: the tabs recolour themselves.
class CompteFournisseurScreen : public QWidget {
    Q_OBJECT

public:
    explicit CompteFournisseurScreen(ServicesApplication& services, DependancesCompteFournisseur dependances = {},
                                     QWidget* parent = nullptr);
    ~CompteFournisseurScreen() override;

    FournisseurChargementMixin& chargeur() { return *chargeur_; }
    QTabWidget* onglets() const { return onglets_; }
    FournisseursTab* fournisseursTab() const { return fournisseursTab_; }
    EtatsFournisseurTab* etatsTab() const { return etatsTab_; }

private:
    void _suivreChargement();

    ServicesApplication& services_;
    DependancesCompteFournisseur dependances_;
    FournisseurChargementMixin* chargeur_;
    QStackedWidget* pile_;
    QWidget* attente_;
    QWidget* erreur_;
    QTabWidget* onglets_;
    QPointer<FournisseursTab> fournisseursTab_;
    QPointer<EtatsFournisseurTab> etatsTab_;
};
