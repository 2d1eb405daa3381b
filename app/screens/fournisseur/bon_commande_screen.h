#pragma once

#include "models/fournisseur.h"
#include "models/stock_appro.h"
#include "models/stock_produit.h"
#include "screens/fournisseur/etat_bon_commande.h"
#include "screens/shared/tentative_ecriture.h"
#include "screens/stock/rappels_stock.h"
#include "services/stock/stock_service.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

struct AppTheme;
class QEvent;
class QResizeEvent;

// What an opener's callback answers the form: recorded, not recorded, or the text of the
// error it met (shown "Erreur : <text>"); `issueInconnue` when the commit got no answer (the
// order may be recorded: the form locks and offers a retry with the same token).
struct ReponseBonCommande {
    ReponseBonCommande(bool enregistre_ = false, QString erreur_ = {}, bool issueInconnue_ = false)
        : enregistre(enregistre_), erreur(std::move(erreur_)), issueInconnue(issueInconnue_) {}

    bool enregistre = false;
    QString erreur;
    bool issueInconnue = false;
};
using SuiteBonCommande = std::function<void(ReponseBonCommande)>;

// A plain order as the form hands it over: the date "yyyy-MM-dd", notes always empty, every
// line priced 0, and the operation token it runs under (empty: a new one).
struct CommandeSimple {
    int fournisseurId = 0;
    QString date;
    QString notes;
    QList<StockService::LigneCommande> lignes;
    QString jeton;
};

// A direct order: priced lines with their expiry dates, the payment, the destination.
struct CommandeDirecte {
    int fournisseurId = 0;
    QString date;
    QString notes;
    QList<StockService::LigneCommande> lignes;
    QString modePaiement; // "cash" | "credit"
    double montantPaye = 0;
    bool magasin = false;
};

// The one purchase-order form: a plain order handed to `onCommander`, a direct order recorded
// through `onEnregistrerDirect`, or the modification of a received order handed to
// `onModifier`. It stores nothing itself. Its rules are `EtatBonCommande`; this class lays
// them out: side by side from 700 px of width, as the tabs "Produits" and "Panier" below;
// the footer stacks below 500 px.
//
// A plain or a direct order runs under the form's operation token, kept while the supplier,
// the date, the lines, the payment and the destination are unchanged; after "outcome
// unknown" the input is locked and only "Réessayer" (the same token) or giving up remains.
class BonCommandeForm : public QWidget {
    Q_OBJECT

public:
    struct Options {
        QList<StockProduit> produits;
        QList<Fournisseur> fournisseurs;
        std::optional<int> fournisseurIdFixe;
        bool magasinActif = false;
        // A plain order, under the token the order carries; answers on the GUI thread.
        std::function<void(const CommandeSimple&, SuiteBonCommande)> onCommander;
        bool modeDirect = false;
        // A direct order, run off the GUI thread under `jeton`: the order's id, none when
        // nothing was recorded; throws ErreurBd (outcome unknown) when the commit got no
        // answer. Empty: validation fails as a callback that threw.
        std::function<std::optional<int>(const CommandeDirecte&, const QString& jeton)> onEnregistrerDirect;
        std::function<void()> onFermer; // given: a title bar with a close button
        bool peremptionActivee = true;
        QList<EntreeCatalogue> categories;
        QList<EntreeCatalogue> etages;
        double seuilStockMinimumDefaut = 5;
        bool etageBoutiqueActif = true;
        bool etageMagasinActif = true;
        bool conditionnementActif = true;
        bool qteColisActif = true;
        FonctionSaveProduit onSaveProduit; // empty: no "Nouveau produit"
        std::optional<StockAppro> commandeAModifier;
        std::function<void(int approId, const QList<StockService::LigneCommande>&, SuiteBonCommande)> onModifier;
        FonctionCreerCategorie onCreerCategorie;
        // Whether a scan adds the product at once (the station's barcode mode "direct"); read
        // off the GUI thread when the form opens. Empty: the station's printer settings.
        std::function<bool()> lireScanDirect;
    };

    explicit BonCommandeForm(Options options, QWidget* parent = nullptr);
    ~BonCommandeForm() override;

    EtatBonCommande& etat() { return etat_; }
    const EtatBonCommande& etat() const { return etat_; }
    const TentativeEcriture& tentative() const { return *tentative_; }

    // A new catalogue from the opener (a product was created): used at once.
    void setProduits(QList<StockProduit> produits);
    // The categories again (one was created from the new-product form): the next new-product
    // form offers it.
    void setCategories(QList<EntreeCatalogue> categories) { options_.categories = std::move(categories); }

    // The validation button: checks, then hands the order to the callback of its mode.
    void valider();

    // Widths at which the layout changes.
    static constexpr int largeurLarge = 700;
    static constexpr int largeurPiedLarge = 500;
    // The product list's width beside the cart for a form W wide (400 up to about 1322).
    static int largeurListe(int W);

Q_SIGNALS:
    // A direct order was recorded (or found recorded by a retry): the opener reloads.
    void commandeDirecteEnregistree(int approId);

private:
    // What the rules take of the options (for the constructor).
    static EtatBonCommande::Parametres _parametres(const Options& options);
    // The widgets follow the state again (after any change the state did not get from them).
    void _rafraichir();
    // The input locked while a direct order runs or after its unknown outcome, or free again.
    void _verrouillerSaisie(bool verrouille);
    void _snack(const QString& message, bool erreur = false);
    void _chargerConfig();
    void _validerDirect();
    // A plain order sent under the form's token (again by "Réessayer"), and its answer.
    void _commanderSimple();
    void _reponseSimple(const ReponseBonCommande& r);
    void _suivreTentative(); // the state and the input follow the token's attempt
    void _terminer(const ReponseBonCommande& r, bool modification);

    // The widgets, built part by part (bon_commande_screen.cpp).
    void _construire();
    void _construireBarre();
    void _construireEntete();
    void _construireListe();
    void _construireSaisie();
    void _construirePanier();
    void _construirePied();
    void _construireOnglets();
    void _appliquerTheme(const AppTheme& t); // the colours that the widgets take from the theme
    // Their layouts (bon_commande_screen_disposition.cpp).
    void resizeEvent(QResizeEvent* evenement) override;
    bool eventFilter(QObject* objet, QEvent* evenement) override;
    void _disposer(bool large);       // the header and the body for the form's width
    void _disposerEntete(bool large);
    void _disposerCorps(bool large);
    void _disposerSaisie(bool large); // the quick entry, one row or two
    void _disposerPied(bool large);   // the footer for its own width
    // Following the state, and the actions (bon_commande_screen_panier.cpp).
    void _majListe();                 // the product list (search, catalogue, chosen product)
    void _majSaisie();                // the quick entry from the state
    void _majPanier();                // the lines rebuilt when they changed, else their values
    void _majTetePanier(bool vide, bool prix, bool peremption);
    void _ajouterLignePanier(int i, int gen, bool prix, bool peremption);
    // The line a control was built for, or -1 once the lines were rebuilt or one removed.
    int _indexLigne(int index, int generation) const;
    void _majValeurs();               // line values, totals, counts, button and tab pill
    void _ajouter();
    void _ajouterConfirme(); // the quick entry added, its quantity accepted
    void _rechercherCodeBarre();
    void _ouvrirNouveauProduit();
    bool large_ = true;
    bool piedLarge_ = true;

    Options options_;
    EtatBonCommande etat_;
    std::shared_ptr<TentativeEcriture> tentative_;
    bool saisieVerrouillee_ = false;

    struct Vues;
    std::unique_ptr<Vues> vues_; // the widgets (bon_commande_screen_interne.h)
};
