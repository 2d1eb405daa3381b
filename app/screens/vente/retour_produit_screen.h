#pragma once

#include "models/client.h"
#include "models/stock_produit.h"
#include "screens/shared/liste_suggestions.h"
#include "screens/shared/tentative_ecriture.h"
#include "screens/vente/retour_panier.h"
#include "services/vente/retour_produit_service.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

struct ServicesApplication;
class EchecChargement;
class ChampDate;
class ModeleCatalogueRetour;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// "Retour de produits": the cashier picks the returned products from the catalogue into a
// basket, sets each line's quantity and unit price, may name the client, chooses the day and
// the refund (cash, or credit on the client's account) and records the return, which puts
// the products back into the shop stock; the tiles then show the stock read again. Without a
// cash desk the screen shows CaisseRequiseView. Below 700 px the catalogue and the basket are
// two tabs. A return whose outcome is unknown keeps the form locked until it is retried with
// its token or given up.
class RetourProduitScreen : public QWidget {
    Q_OBJECT

public:
    // The recording of a return, run off the GUI thread: RetourProduitService::saveRetour,
    // throwing as it does.
    using Enregistrement = std::function<bool(std::optional<int> caisseId, std::optional<int> clientId,
                                              const QDateTime& moment, const QList<LigneRetour>& lignes,
                                              const QString& mode, const QString& notes, const QString& jeton)>;

    explicit RetourProduitScreen(ServicesApplication& services, QWidget* parent = nullptr);
    ~RetourProduitScreen() override;

    void ajouterAuPanier(const StockProduit& produit);
    void setPanierQte(int produitId, double quantite);
    void retirerDuPanier(int produitId);
    void choisirClient(const Client& client);
    void choisirOnglet(int onglet);
    void valider();
    // Replaces the recording (tests).
    void setEnregistrement(Enregistrement enregistrement) { enregistrement_ = std::move(enregistrement); }

    // State read by the tests.
    bool chargement() const { return chargement_; }
    bool enregistrement() const { return tentative_->etat() == TentativeEcriture::Etat::Enregistrement; }
    bool saisieVerrouillee() const { return tentative_->saisieVerrouillee(); }
    const PanierRetour& panier() const { return panier_; }
    const QList<StockProduit>& catalogue() const { return catalogue_; }
    const std::optional<Client>& client() const { return client_; }
    const QString& mode() const { return mode_; }
    const QDateTime& dateRetour() const { return dateRetour_; }
    bool etroit() const { return etroit_; }
    int onglet() const { return onglet_; }
    QLineEdit* champQuantite(int produitId) const { return champsQte_.value(produitId); }
    QLineEdit* champPrix(int produitId) const { return champsPrix_.value(produitId); }
    ListeSuggestions* suggestions() const { return suggestions_; }

protected:
    void resizeEvent(QResizeEvent* evenement) override;
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    void charger();
    QWidget* construireEnTete();
    QWidget* construireCatalogue();
    QWidget* construirePanier();
    QWidget* construireFooter();
    QWidget* construireOnglets();
    void appliquerDisposition();
    void majVue();
    void reconstruirePanier();
    QWidget* construireLignePanier(const LigneRetour& ligne, QWidget* contenu);
    void majLigne(int produitId);
    void majTotal();
    void clientEdite(const QString& texte);
    void montrerSuggestions();
    void cacherSuggestions();
    void reset();
    void verrouiller(bool verrouille);

    ServicesApplication& services_;
    RetourProduitService service_;

    QList<StockProduit> catalogue_;
    QList<Client> clients_;
    PanierRetour panier_;
    bool chargement_ = true;
    int lectures_ = 0; // number of the newest read of the products and clients
    Enregistrement enregistrement_;
    std::shared_ptr<TentativeEcriture> tentative_ = std::make_shared<TentativeEcriture>();
    int onglet_ = 0;
    std::optional<Client> client_;
    QDateTime dateRetour_;
    QString mode_ = QStringLiteral("especes");
    QString notes_;
    bool etroit_ = false;
    int dispositionAppliquee_ = -1;

    QStackedWidget* pile_ = nullptr;
    QWidget* zone_ = nullptr;
    QWidget* enTete_ = nullptr;
    QWidget* blocClient_ = nullptr;
    QWidget* blocDate_ = nullptr;
    QLineEdit* clientChamp_ = nullptr;
    QToolButton* effacerClient_ = nullptr;
    ListeSuggestions* suggestions_ = nullptr;
    ChampDate* dateChamp_ = nullptr;
    QWidget* catalogueBloc_ = nullptr;
    QLineEdit* recherche_ = nullptr;
    ModeleCatalogueRetour* modeleCatalogue_ = nullptr;
    QListView* listeCatalogue_ = nullptr;
    EchecChargement* echecCatalogue_ = nullptr; // the products (and clients) could not be read
    QScrollArea* panierBloc_ = nullptr;
    QVBoxLayout* lignesPanier_ = nullptr;
    QWidget* panierVide_ = nullptr;
    QHash<int, QWidget*> lignes_;
    QHash<int, QLineEdit*> champsQte_;
    QHash<int, QLineEdit*> champsPrix_;
    QWidget* footer_ = nullptr;
    QWidget* blocNotes_ = nullptr;
    QLineEdit* notesChamp_ = nullptr;
    QButtonGroup* modes_ = nullptr;
    QLabel* total_ = nullptr;
    QPushButton* valider_ = nullptr;
    QWidget* onglets_ = nullptr;
    QPushButton* ongletProduits_ = nullptr;
    QPushButton* ongletPanier_ = nullptr;
    QLabel* badgePanier_ = nullptr;
};
