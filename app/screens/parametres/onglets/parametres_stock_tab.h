#pragma once

#include "models/config_cave.h"

#include <QWidget>

#include <functional>

class BoutonSave;
class PageParametres;
class QCheckBox;
class QLineEdit;
class QVBoxLayout;

// The stock rules of the shop settings row: the warehouse, which product fields the stock
// screens show, the default minimum stock and expiry tracking. It saves like the sale tab:
// the screen's current record with this tab's fields replaced.
class ParametresStockTab : public QWidget {
public:
    using ConfigCourante = std::function<ConfigCave()>;
    using Sauvegarder = std::function<void(const ConfigCave&, std::function<void(bool)>)>;

    ParametresStockTab(ConfigCourante configCourante, Sauvegarder sauvegarder, QWidget* parent = nullptr);

    // The record the save writes. A number field that cannot be read keeps the stored value.
    ConfigCave _buildConfig() const;
    void _sauvegarder();

    bool modifie() const { return modifie_; }
    bool enregistrement() const { return enregistrement_; }
    bool deuxColonnes() const;

private:
    QWidget* _buildMagasinSection();
    QWidget* _buildEtagesSection();
    QWidget* _buildConditionnementSection();
    QWidget* _buildAlertesStockSection();
    QCheckBox* _interrupteur(QVBoxLayout* lignes, const QString& titre, const QString& aide, const QString& nom,
                             bool& valeur);
    void _modifier();
    void _majVisibilite();

    ConfigCourante configCourante_;
    Sauvegarder sauvegarder_;

    bool magasinActif_;
    bool etageBoutiqueActif_;
    bool etageMagasinActif_;
    bool conditionnementActif_;
    bool qteColisActif_;
    bool peremptionActivee_;
    bool modifie_ = false;
    bool enregistrement_ = false;

    PageParametres* page_ = nullptr;
    QLineEdit* seuilStockMinimumCtrl_ = nullptr;
    QWidget* seuilPeremption_ = nullptr;
    QLineEdit* seuilPeremptionCtrl_ = nullptr;
    BoutonSave* bouton_ = nullptr;
};
