#pragma once

#include "screens/parametres/onglets/section_parametres.h"

class QLineEdit;
class QVBoxLayout;

// The stock rules of the shop settings row: the warehouse, which product fields the stock
// screens show, the default minimum stock and expiry tracking. It saves like the sale tab:
// the screen's current record with this tab's fields replaced.
class ParametresStockTab : public OngletConfig {
public:
    ParametresStockTab(ConfigCourante configCourante, Sauvegarder sauvegarder, QWidget* parent = nullptr);

    // A number field that cannot be read keeps the stored value.
    ConfigCave _buildConfig() const override;

private:
    QWidget* _buildMagasinSection();
    QWidget* _buildEtagesSection();
    QWidget* _buildConditionnementSection();
    QWidget* _buildAlertesStockSection();
    void majVisibilite() override;

    bool magasinActif_;
    bool etageBoutiqueActif_;
    bool etageMagasinActif_;
    bool conditionnementActif_;
    bool qteColisActif_;
    bool peremptionActivee_;

    QLineEdit* seuilStockMinimumCtrl_ = nullptr;
    QWidget* seuilPeremption_ = nullptr;
    QLineEdit* seuilPeremptionCtrl_ = nullptr;
};
