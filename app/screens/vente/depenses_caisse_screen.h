#pragma once

#include "models/depense.h"
#include "services/caisse/depenses_service.h"

#include <QDate>
#include <QList>
#include <QWidget>

struct ServicesApplication;
class ChampDate;
class ModeleDepenses;
class PageListe;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableView;

// "Gestion des dépenses": the expenses of a period, of both types or one, with the total of
// each type; new expenses through the expense dialog for users holding 106 (with a cash
// desk) or 107; deletion where the rights module allows it; the printed A4/A5 list. Below
// 700 px the filters and the footer wrap and the table keeps its width and scrolls sideways.
class DepensesCaisseScreen : public QWidget {
    Q_OBJECT

public:
    explicit DepensesCaisseScreen(ServicesApplication& services, QWidget* parent = nullptr);
    ~DepensesCaisseScreen() override;

    void charger();
    void supprimer(const Depense& depense);
    void ouvrirDialog();
    void imprimerListe();

    // State read by the tests.
    const QList<Depense>& depenses() const { return depenses_; }
    bool chargement() const;
    bool etroit() const { return etroit_; }
    // Whether the row shows the delete icon.
    bool iconeSuppression(int ligne) const;

protected:
    void resizeEvent(QResizeEvent* evenement) override;

private:
    QWidget* construireFiltres();
    QWidget* construireFooter();
    void appliquerDisposition();
    void majVue();

    ServicesApplication& services_;
    DepensesService service_;

    QList<Depense> depenses_;
    bool etroit_ = false;

    ChampDate* du_ = nullptr;
    ChampDate* au_ = nullptr;
    QComboBox* type_ = nullptr;
    QPushButton* imprimer_ = nullptr;
    QPushButton* nouvelle_ = nullptr;
    QGridLayout* grilleFiltres_ = nullptr;
    QHBoxLayout* filtresDates_ = nullptr;
    QHBoxLayout* filtresSuite_ = nullptr;
    ModeleDepenses* modele_ = nullptr;
    PageListe* page_ = nullptr;
    QTableView* table_ = nullptr;
    QGridLayout* grilleFooter_ = nullptr;
    QWidget* infosFooter_ = nullptr;
    QWidget* totauxBloc_ = nullptr;
    QLabel* nombre_ = nullptr;
    QLabel* periode_ = nullptr;
    QLabel* totalCaisse_ = nullptr;
    QLabel* totalComptable_ = nullptr;
    QLabel* total_ = nullptr;
};
