#pragma once

#include "screens/parametres/onglets/section_parametres.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The sale rules of the shop settings row: the sale-station mode and its routing, the
// credit notes' validity, discounts, the payment means, lot sale and the reserved stock.
// Nothing is written while the controls change; the save writes the screen's current record
// with this tab's fields replaced, so that what another tab or the single-cashier switch saved
// since the tab opened is kept.
class ParametresVenteTab : public OngletConfig {
public:
    ParametresVenteTab(ConfigCourante configCourante, Sauvegarder sauvegarder, QWidget* parent = nullptr);

    ConfigCave _buildConfig() const override;

private:
    QWidget* _buildModeVenteCaisseSection();
    QWidget* _buildAvoirMonnaieSection();
    QWidget* _buildRemisesSection();
    QWidget* _buildMoyensPaiementSection();
    QWidget* _buildVenteEnLotSection();
    QWidget* _buildStockReserveSection();
    QComboBox* _choix(QVBoxLayout* lignes, const QString& libelle, const QString& nom,
                      const QList<std::pair<QString, QString>>& items, QString& valeur);
    void majVisibilite() override;
    // The validity of credit notes (a whole number of days or months) and the default discount
    // (0 to 100 %), each while it is shown.
    QString _valider() override;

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

    QWidget* routage_ = nullptr;
    QButtonGroup* segments_ = nullptr;
    QWidget* duree_ = nullptr;
    QLineEdit* avoirMonnaieValeurCtrl_ = nullptr;
    QWidget* remisePct_ = nullptr;
    QLineEdit* remisePctCtrl_ = nullptr;
    QLabel* erreurAvoirMonnaie_ = nullptr;
    QLabel* erreurRemise_ = nullptr;
    QWidget* lotDetails_ = nullptr;
    QWidget* reserveDetails_ = nullptr;
};
