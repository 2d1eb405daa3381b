#pragma once

#include "models/config_cave.h"
#include "screens/stock/onglets/etat_stock_actuel.h"
#include "screens/stock/rappels_stock.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>

enum class ChoixImpression;

class AuthService;
class DelegueStock;
class ModeleStockActuel;
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// What the stock screen hands to the current-stock tab at each load.
struct DonneesStockActuel {
    QList<StockProduit> produits;
    QList<EntreeCatalogue> categories;
    QList<EntreeCatalogue> etages;
    OptionsColonnes options;
    double seuilStockMinimumDefaut = 5;
};

// The first tab of the stock screen: the product table with its search, category, chips,
// columns, selection mode and the actions on products. It writes nothing: every change goes
// to the stock screen through the callbacks, which reloads and hands a new list
// (setDonnees), keeping the search, chips, category, selection and scroll.
class StockActuelTab : public QWidget {
    Q_OBJECT

public:
    StockActuelTab(AuthService& auth, RappelsStock rappels, QWidget* parent = nullptr);
    ~StockActuelTab() override;

    // `index`, when given, is the index already made over donnees.produits (off the GUI
    // thread) with the same default threshold.
    void setDonnees(DonneesStockActuel donnees, std::shared_ptr<const IndexStock> index = {});
    const DonneesStockActuel& donnees() const { return donnees_; }

    // State read by the screen and the tests.
    ModeleStockActuel& modele() const { return *modele_; }
    QTableView* table() const { return table_; }
    const QList<int>& selection() const { return selection_; }
    const QStringList& colonnesMasquees() const { return masquees_; }
    const QStringList& colonnesPdfMasquees() const { return masqueesPdf_; }
    bool modeSelection() const { return modeSelection_; }

    void setRecherche(const QString& texte);
    void setCategorie(const std::optional<QString>& categorie);
    void basculerFiltreAlerte();
    void basculerFiltreRupture();
    void basculerFiltreEnStock();
    void basculerModeSelection();
    void toggleSelection(int id);
    void toutSelectionner();
    void deselectionnerTout();

    void ouvrirFormulaireProduit(const std::optional<StockProduit>& produit = {});
    void supprimerSelection();
    void assignerConditionnementSelection();
    void showGestionColonnes();
    void showGestionColonnesPdf();
    void showGestionCategories();
    void showGestionEtages();
    void setColonneVisible(const QString& cle, bool visible);
    void setColonnePdfVisible(const QString& cle, bool visible);
    void imprimerListe();
    void exporterPdf(const QByteArray& octets);
    // The 900 × 650 preview of a built list, with its save action.
    QDialog* ouvrirApercu(const QByteArray& octets);

    // Row actions (the three dots, a right click, the cells).
    void showActionsMenu(const StockProduit& produit, const QPoint& global);
    void editerCodeBalance(const StockProduit& produit);
    void ouvrirCorrectionStock(const StockProduit& produit, const QString& stock, double quantite);

    static constexpr const char* clePreferences = "stock_colonnes_masquees";
    static constexpr const char* clePreferencesPdf = "stock_colonnes_pdf_masquees";

    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    bool _droit(int code) const;
    void _rafraichir();
    void _appliquerFiltres();
    void _placerCaseEntete();
    void _majBoutonSelection();
    void _clicCellule(const QModelIndex& index, const QPoint& position, Qt::MouseButton bouton, const QPoint& global);
    void _chargerColonnes();
    FiltresStock _filtresCourants() const;
    // The printed list: built away from the window behind a waiting dialog, then printed or
    // previewed as chosen.
    void _genererListe(ChoixImpression choix);
    void _livrerListe(ChoixImpression choix, const QByteArray& octets);

    AuthService& auth_;
    RappelsStock rappels_;
    DonneesStockActuel donnees_;
    FiltresStock filtres_;
    bool modeSelection_ = false;
    QList<int> selection_;
    QSet<int> selectionRapide_;
    QStringList masquees_;
    QStringList masqueesPdf_;

    ModeleStockActuel* modele_;
    DelegueStock* delegue_;
    QTableView* table_;
    QLineEdit* recherche_;
    QComboBox* categorie_;
    QPushButton* puceAlerte_;
    QPushButton* puceRupture_;
    QPushButton* puceEnStock_;
    QLabel* compte_;
    QPushButton* nouveau_;
    QPushButton* categories_;
    QPushButton* etages_;
    QPushButton* colonnes_;
    QPushButton* transfert_;
    QPushButton* colonnesPdf_;
    QPushButton* imprimer_;
    QPushButton* selectionBouton_;
    QWidget* barreSelection_;
    QLabel* nbSelection_;
    QPushButton* toutSelectionner_;
    QPushButton* deselectionner_;
    QPushButton* assigner_;
    QPushButton* supprimerSelection_;
    QCheckBox* tousDecouvert_;
};
