#pragma once

#include "services/caisse/versement_bancaire_service.h"

#include <QList>
#include <QWidget>

#include <optional>

struct ServicesApplication;
class ChampDate;
class FormulaireVersement;
class ModeleVersements;
class PageListe;
class QComboBox;
class QGridLayout;
class QLabel;
class QListView;
class QPushButton;
class QTableView;

// The bank deposits of a period, filtered by bank and account: recorded, corrected and
// deleted through a form, and printed as a landscape list. The banks are read once when
// the screen opens; the period and the filters count at the next reload. From 1000 px the
// list is a table with its total under the amounts; below, cards with the count and the
// total in the footer. The filters stand on one line from 800 px of bar.
class VersementBancaireScreen : public QWidget {
    Q_OBJECT

public:
    explicit VersementBancaireScreen(ServicesApplication& services, QWidget* parent = nullptr);
    ~VersementBancaireScreen() override;

    void charger();
    // The form for a new deposit, or the "no bank" message; the form opened, if any.
    FormulaireVersement* ouvrirFormulaire();
    FormulaireVersement* ouvrirModifier(const VersementBancaire& versement);
    void confirmerSupprimer(const VersementBancaire& versement);
    void imprimerListe();

    // State read by the tests.
    const QList<VersementBancaire>& versements() const { return versements_; }
    const QList<VersementBancaireService::Banque>& banques() const { return banques_; }
    bool chargement() const;
    int lectures() const { return lectures_; } // the reads whose answer the list shows
    double totalMontant() const;
    bool tableauLarge() const { return large_; }
    bool filtresSurUneLigne() const { return filtresUneLigne_; }
    std::optional<int> banqueFiltre() const;
    std::optional<int> compteFiltre() const;

protected:
    void resizeEvent(QResizeEvent* evenement) override;
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    void chargerBanques();
    QWidget* construireFiltres();
    void disposerFiltres();
    void appliquerDisposition();
    void majListe();
    void majFooter();
    void choisirBanqueFiltre();
    void actionLigne(int ligne, bool supprimer);

    ServicesApplication& services_;
    VersementBancaireService service_;

    QList<VersementBancaire> versements_;
    QList<VersementBancaireService::Banque> banques_;
    int lectures_ = 0;
    bool banquesLues_ = false;
    bool large_ = true;
    bool filtresUneLigne_ = true;

    QWidget* barre_ = nullptr;
    QGridLayout* grille_ = nullptr;
    ChampDate* du_ = nullptr;
    ChampDate* au_ = nullptr;
    QLabel* libelleBanque_ = nullptr;
    QComboBox* banque_ = nullptr;
    QLabel* libelleCompte_ = nullptr;
    QComboBox* compte_ = nullptr;
    QPushButton* actualiser_ = nullptr;
    QPushButton* imprimer_ = nullptr;
    QPushButton* nouveau_ = nullptr;
    QWidget* du2_ = nullptr;
    QWidget* au2_ = nullptr;
    PageListe* pile_ = nullptr;
    QTableView* table_ = nullptr;
    QListView* cartes_ = nullptr;
    ModeleVersements* modele_ = nullptr;
    QWidget* footer_ = nullptr;
    QLabel* totalLarge_ = nullptr;
    QLabel* nombreEtroit_ = nullptr;
    QLabel* totalEtroit_ = nullptr;
};
