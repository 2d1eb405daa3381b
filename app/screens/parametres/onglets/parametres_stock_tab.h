#pragma once

#include "screens/parametres/onglets/section_parametres.h"

class QLabel;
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
    // The default minimum stock (0 or more) and, while expiry is tracked, its number of days
    // (a whole number, 0 or more).
    QString _valider() override;

    bool magasinActif_;
    bool etageBoutiqueActif_;
    bool etageMagasinActif_;
    bool conditionnementActif_;
    bool qteColisActif_;
    bool peremptionActivee_;

    QLineEdit* seuilStockMinimumCtrl_ = nullptr;
    QWidget* seuilPeremption_ = nullptr;
    QLineEdit* seuilPeremptionCtrl_ = nullptr;
    QLabel* erreurSeuilStock_ = nullptr;
    QLabel* erreurSeuilPeremption_ = nullptr;
};
