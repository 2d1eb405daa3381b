#pragma once

#include "models/config_cave.h"

#include <QWidget>

#include <functional>

class BoutonSave;
class PageParametres;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QVBoxLayout;

// The sale rules of the shop settings row: the sale-station mode and its routing, the
// credit notes' validity, discounts, the payment means, lot sale and the reserved stock.
// Nothing is written while the controls change; the save writes the screen's current record
// with this tab's fields replaced, so that what another tab or the single-cashier switch saved
// since the tab opened is kept.
class ParametresVenteTab : public QWidget {
public:
    // `configCourante` gives the screen's record as it is now; `sauvegarder` writes a record
    // and calls back with true once it is stored (never after the tab is gone).
    using ConfigCourante = std::function<ConfigCave()>;
    using Sauvegarder = std::function<void(const ConfigCave&, std::function<void(bool)>)>;

    ParametresVenteTab(ConfigCourante configCourante, Sauvegarder sauvegarder, QWidget* parent = nullptr);

    // The record the save writes.
    ConfigCave _buildConfig() const;
    void _sauvegarder();

    bool modifie() const { return modifie_; }
    bool enregistrement() const { return enregistrement_; }
    bool deuxColonnes() const;

private:
    QWidget* _buildModeVenteCaisseSection();
    QWidget* _buildAvoirMonnaieSection();
    QWidget* _buildRemisesSection();
    QWidget* _buildMoyensPaiementSection();
    QWidget* _buildVenteEnLotSection();
    QWidget* _buildStockReserveSection();
    QCheckBox* _interrupteur(QVBoxLayout* lignes, const QString& titre, const QString& aide, const QString& nom,
                             bool& valeur);
    QComboBox* _choix(QVBoxLayout* lignes, const QString& libelle, const QString& nom,
                      const QList<std::pair<QString, QString>>& items, QString& valeur);
    void _modifier();
    void _majVisibilite();

    ConfigCourante configCourante_;
    Sauvegarder sauvegarder_;

    bool modeVenteCaisseActif_;
    QString routageCaisse_;
    bool avoirMonnaieIllimite_;
    QString avoirMonnaieUnite_;
    bool remiseActivee_;
    bool mobileMoneyActif_;
    bool carteActif_;
    bool venteEnLotActivee_;
    QString venteEnLotVisiblePour_;
    bool venteEnLotCocheParDefaut_;
    QString venteEnLotProduitsSansColis_;
    QString affichageStockType_;
    bool autoriserVenteStockReserve_;
    QString affichageStockReserve_;
    bool modifie_ = false;
    bool enregistrement_ = false;

    PageParametres* page_ = nullptr;
    QWidget* routage_ = nullptr;
    QButtonGroup* segments_ = nullptr;
    QWidget* duree_ = nullptr;
    QLineEdit* avoirMonnaieValeurCtrl_ = nullptr;
    QWidget* remisePct_ = nullptr;
    QLineEdit* remisePctCtrl_ = nullptr;
    QWidget* lotDetails_ = nullptr;
    QWidget* reserveDetails_ = nullptr;
    BoutonSave* bouton_ = nullptr;
};
