#pragma once

// What the files of BonCommandeForm share: the widgets of the form and the small builders
// several of them use. Private to screens/fournisseur/bon_commande_screen*.cpp.

#include "screens/fournisseur/bon_commande_screen.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

class AnneauProgression;
class ChampDate;
class ModeleProduitsPanier;
class QAction;
class QCheckBox;
class QColor;
class QComboBox;
class QDate;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QTableView;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace BonCommandeInterne {

// Digits, "." and "," only: quantities, prices and the paid amount.
void filtreNombre(QLineEdit* champ);
// A divider line, in the border colour of the theme in force.
QFrame* separateur(QWidget* parent, bool vertical = false);

// The expiry chip: a date field showing `vide` until a day is chosen, and a cross that
// clears it.
struct PuceDate {
    QWidget* puce = nullptr;
    ChampDate* champ = nullptr;
    QToolButton* effacer = nullptr;
};

PuceDate puceDate(QWidget* parent, const QString& vide);
// The chip shows `jour` (bold, in `accent`) or its empty text.
void montrerDate(const PuceDate& p, const std::optional<QDate>& jour, const QColor& accent);

// The widgets of one cart line.
struct VueLigne {
    int produitId = 0;
    QLineEdit* qte = nullptr;
    QLineEdit* prix = nullptr;
    QLabel* montant = nullptr;
    PuceDate peremption;
};

} // namespace BonCommandeInterne

struct BonCommandeForm::Vues {
    using PuceDate = BonCommandeInterne::PuceDate;
    using VueLigne = BonCommandeInterne::VueLigne;
    bool construit = false;
    QWidget* barre = nullptr;
    QVBoxLayout* racine = nullptr;
    QWidget* entete = nullptr;
    QWidget* corps = nullptr;
    // header
    QWidget* blocFournisseur = nullptr;
    QWidget* blocCode = nullptr;
    QWidget* blocPaiement = nullptr;
    QWidget* blocDate = nullptr;
    QWidget* blocStockage = nullptr;
    QComboBox* fournisseur = nullptr;
    QLabel* fournisseurFixe = nullptr;
    QLineEdit* codeBarre = nullptr;
    QAction* iconeCodeBarre = nullptr;
    QComboBox* paiement = nullptr;
    ChampDate* date = nullptr;
    QComboBox* stockage = nullptr;
    QPushButton* nouveauProduit = nullptr;
    // product list
    QWidget* liste = nullptr;
    std::array<QCheckBox*, 4> colonnes{};
    QLineEdit* recherche = nullptr;
    QAction* loupe = nullptr;
    QTableView* table = nullptr;
    QLabel* aucunProduit = nullptr;
    ModeleProduitsPanier* modele = nullptr;
    // quick entry
    QWidget* saisie = nullptr;
    QLabel* choisi = nullptr;
    QLineEdit* qte = nullptr;
    QLineEdit* prix = nullptr;
    PuceDate peremption;
    QPushButton* ajouter = nullptr;
    // cart
    QWidget* panier = nullptr;
    QWidget* tete = nullptr;
    QScrollArea* defile = nullptr;
    QWidget* lignes = nullptr;
    QVBoxLayout* lignesLayout = nullptr;
    QList<VueLigne> vuesLignes;
    QList<int> idsAffiches;
    // Counts the rebuilds and removals of the lines: a line's controls act only on the line
    // they were built for (two lines of a modified order may hold one product).
    int generationLignes = 0;
    bool lignesLarges = true;
    bool lignesFaites = false;
    QScrollArea* pageMobile = nullptr;
    // footer
    QWidget* pied = nullptr;
    QWidget* totaux = nullptr;
    QWidget* blocTotal = nullptr;
    QLabel* total = nullptr;
    QWidget* blocPaye = nullptr;
    QLabel* libellePaye = nullptr;
    QLineEdit* paye = nullptr;
    QWidget* blocReste = nullptr;
    QLabel* libelleReste = nullptr;
    QLabel* reste = nullptr;
    QFrame* separateurTotaux = nullptr;
    QLabel* retire = nullptr;
    QLabel* articles = nullptr;
    QLabel* unites = nullptr;
    QToolButton* valider = nullptr;
    AnneauProgression* anneau = nullptr;
    // narrow window
    QTabBar* onglets = nullptr;
    QLabel* pastille = nullptr;
    QStackedWidget* pile = nullptr;
};
