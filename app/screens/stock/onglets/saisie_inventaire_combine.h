#pragma once

#include "screens/stock/onglets/saisie_inventaire.h"
#include "screens/stock/onglets/saisie_inventaire_modele.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>

class QBoxLayout;
class QLineEdit;
class QListView;
class QTableView;
class QWidget;

// The products of a combined count, one row per product with its shop line and its
// warehouse line side by side: the text typed for each line id and the lines being saved.
// A shop line without a warehouse line of the same product (or the reverse) is not shown
// but counts in its stock's progress.
class ModeleSaisieCombine : public ModeleSaisieBase {
    Q_OBJECT

public:
    // Carte: the whole pair, as the narrow layout shows it (hidden in the wide table).
    enum Colonne { Produit, SysB, CompteB, EcartB, Espace, SysM, CompteM, EcartM, Carte, NbColonnes };

    ModeleSaisieCombine(const StockInventaire& boutique, const StockInventaire& magasin, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& valeur, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The shop and warehouse lines of a shown row.
    const StockInventaireLigne& ligneB(int rangee) const;
    const StockInventaireLigne& ligneM(int rangee) const;
    int nbPaires() const { return int(paires_.size()); }

    void setTexte(int ligneId, const QString& texte);
    void setCompte(int ligneId, double quantite) override;

    int nbSaisiesBoutique() const { return boutique_.nbLignesSaisies(); }
    int nbLignesBoutique() const { return int(boutique_.lignes.size()); }
    int nbSaisiesMagasin() const { return magasin_.nbLignesSaisies(); }
    int nbLignesMagasin() const { return int(magasin_.lignes.size()); }

private:
    struct Paire {
        int b; // index in the shop member's lines
        int m; // index in the warehouse member's lines
    };
    const StockInventaireLigne* _ligne(int ligneId) const;
    StockInventaireLigne* _ligne(int ligneId);
    void _changerLigne(int ligneId) override;
    void _recalculer() override;

    StockInventaire boutique_;
    StockInventaire magasin_;
    QList<Paire> paires_;
    QHash<int, int> rangeeParLigne_; // line id -> index in paires_
    QList<int> affichees_; // indexes in paires_
};

// Count entry of a combined count: each product once, its shop and warehouse lines side by
// side, each line saved alone when confirmed.
class SaisieInventaireCombine : public QDialog {
    Q_OBJECT

public:
    SaisieInventaireCombine(const StockInventaire& boutique, const StockInventaire& magasin, bool etageBoutiqueActif,
                            bool etageMagasinActif, SaisieInventaire::Enregistrement enregistrer,
                            std::function<void()> fermer, QWidget* parent = nullptr);

    void saveLigne(int ligneId);
    // Narrow below 760 px available (the window less 24 px on every side).
    bool estEtroit() const { return etroit_; }

    ModeleSaisieCombine* modele() const { return modele_; }
    QTableView* vue() const { return vue_; }
    QListView* cartes() const { return cartes_; } // the narrow layout's cards
    QLabel* progressionBoutique() const { return progressionB_; }
    QLabel* progressionMagasin() const { return progressionM_; }
    QLabel* vide() const { return vide_; }
    QLineEdit* filtreRecherche() const { return recherche_; }
    QLineEdit* filtreCategorie() const { return categorie_; }
    QLineEdit* filtreEtage() const { return etage_; } // null when both shelf switches are off
    QButtonGroup* chips() const { return chips_; }

    void reject() override;

protected:
    void showEvent(QShowEvent* evenement) override;

private:
    void _appliquerDisposition();
    void _majFiltres();
    void _majProgression();

    SaisieInventaire::Enregistrement enregistrer_;
    std::function<void()> fermer_;
    bool ferme_ = false;
    bool etroit_ = false;
    ModeleSaisieCombine* modele_;
    QTableView* vue_;
    QListView* cartes_;
    QWidget* entetesGroupes_;
    QLabel* progressionB_;
    QLabel* progressionM_;
    QLabel* vide_;
    QBoxLayout* filtres_;
    QLineEdit* recherche_;
    QLineEdit* categorie_;
    QLineEdit* etage_ = nullptr;
    QButtonGroup* chips_;
};
