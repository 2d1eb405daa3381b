#pragma once

#include "models/fournisseur.h"
#include "models/fournisseur_transaction.h"
#include "screens/fournisseur/onglets/versements_regles.h"

#include <QList>
#include <QSet>
#include <QWidget>

struct ServicesApplication;
class ChampDate;
class DispositionFlux;
class ModeleVersementsFournisseurs;
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTableView;
class QToolButton;

// The supplier account entries the screen loaded, narrowed by period, supplier and type: the
// filter bar, the entries as cards (painted over a model, one row height closed and one per
// number of detail lines opened, so tens of thousands of rows cost no layout), the totals of
// the entries retained with "Solde restant dû" of the suppliers counted (and the entries' own
// balance beside it when it differs: TotauxVersements) and their printing (code 213). Writes
// nothing.
class VersementsTab : public QWidget {
    Q_OBJECT

public:
    explicit VersementsTab(ServicesApplication& services, QWidget* parent = nullptr);
    ~VersementsTab() override;

    // The screen's data: every entry (newest first) and the active suppliers; while
    // `chargement` the tab shows only its progress ring.
    void definir(const QList<FournisseurTransaction>& transactions, const QList<Fournisseur>& fournisseurs,
                 bool chargement);
    // Sets the four filters at once (the bar follows).
    void setFiltres(const FiltresVersements& filtres);
    // Unsets the four filters.
    void reinitialiser();
    // The print choice, then the list of the entries retained.
    void imprimerListe();
    // Opens or closes the card of the retained row `ligne`.
    void basculerCarte(int ligne);

    // State read by the tests.
    const FiltresVersements& filtres() const { return filtres_; }
    QList<FournisseurTransaction> retenues() const;
    qsizetype nombreRetenues() const { return positions_.size(); }
    TotauxVersements totaux() const { return totaux_; }
    bool carteOuverte(int ligne) const;

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    QWidget* construireBarre(QWidget* parent);
    QWidget* construirePied(QWidget* parent);
    void appliquerFiltres();
    void majBarre();
    void majDroits();
    void disposerBarre(bool changerDisposition);
    void disposerPied();
    void majHauteurs();
    int hauteurCarte(int position) const;

    ServicesApplication& services_;
    QList<FournisseurTransaction> transactions_;
    QList<Fournisseur> fournisseurs_;
    bool chargement_ = true;
    FiltresVersements filtres_;
    QList<int> positions_;
    TotauxVersements totaux_;
    QSet<int> ouvertes_; // positions in `transactions_` of the opened cards

    QStackedWidget* pile_ = nullptr;
    QWidget* colonne_ = nullptr;
    QWidget* barre_ = nullptr;
    QHBoxLayout* ligneBarre_ = nullptr;
    QScrollArea* defilement_ = nullptr;
    QWidget* controles_ = nullptr;
    DispositionFlux* flux_ = nullptr;
    ChampDate* du_ = nullptr;
    ChampDate* au_ = nullptr;
    QComboBox* choixFournisseur_ = nullptr;
    QComboBox* choixType_ = nullptr;
    QWidget* groupeReset_ = nullptr;
    QLabel* compteur_ = nullptr;
    QPushButton* imprimer_ = nullptr;
    QStackedWidget* pileListe_ = nullptr;
    ModeleVersementsFournisseurs* modele_ = nullptr;
    QTableView* cartes_ = nullptr;
    QLabel* texteVide_ = nullptr;
    QWidget* pied_ = nullptr;
    QGridLayout* grillePied_ = nullptr;
    QWidget* puceDebits_ = nullptr;
    QWidget* pucePaiements_ = nullptr;
    QWidget* puceAnnulations_ = nullptr;
    QWidget* blocSolde_ = nullptr;
    QLabel* totalDebits_ = nullptr;
    QLabel* totalPaiements_ = nullptr;
    QLabel* totalAnnulations_ = nullptr;
    QLabel* solde_ = nullptr;         // "Solde restant dû"
    QLabel* soldeEcritures_ = nullptr; // the entries' balance, when it differs
    bool barreLarge_ = false;
    bool barreDisposee_ = false;
};
