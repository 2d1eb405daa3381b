#pragma once

#include "models/client.h"
#include "models/stock_produit.h"
#include "screens/vente/panier_vente.h"
#include "screens/vente/regles_vente.h"
#include "services/peripheriques/ticket_printer_config.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// What an adding path of the cart answers.
struct ResultatAjout {
    enum class Statut { ajoute, quantiteInvalide, quantiteTropGrande, prixInvalide, stockRefuse, sansPrix };
    Statut statut = Statut::ajoute;
    QString message; // the refusal to show; empty when added
    int index = -1;  // the line that received the quantity

    bool ok() const { return statut == Statut::ajoute; }
};

// What a scanned code designates.
struct ResultatCode {
    enum class Nature { vide, etiquette, etiquetteInconnue, produit, inconnu };
    Nature nature = Nature::vide;
    QString code;        // the code, trimmed
    int indexProduit = -1;
    qint64 valeur = 0;   // a label's value
    QString codeProduit; // a label's product code

    // The error to show for an unknown code or label; empty otherwise.
    QString message() const;
};

// Two lines and an amount for the customer display.
struct LignesAfficheur {
    QString ligne1;
    QString ligne2;
    bool centrer = false;
    double montant = 0;

    bool operator==(const LignesAfficheur&) const = default;
};

// The state of a sale that is not pixels: the loaded products and reservations, the copied
// settings, the client mode and lot flag set by the header, and the cart. Every rule of
// pricing, stock guard, expiry, search and adding lives here, so that the direct sale screen
// and the sale-station screen share them.
class EtatVente {
public:
    static constexpr double toleranceStock = 1e-9;

    // --- loaded data ---
    void setProduits(QList<StockProduit> produits);
    const QList<StockProduit>& produits() const { return produits_; }
    void setReservations(QMap<int, double> reservations) { reservations_ = std::move(reservations); }
    const QMap<int, double>& reservations() const { return reservations_; }
    double reserve(int produitId) const { return reservations_.value(produitId, 0.0); }
    void setReglages(const ReglagesVente& reglages) { reglages_ = reglages; }
    const ReglagesVente& reglages() const { return reglages_; }
    void setConfigImpression(const TicketPrinterConfig& config) { configImpression_ = config; }
    const TicketPrinterConfig& configImpression() const { return configImpression_; }

    // --- header state (client mode, client, lot flag, walk-in customer, payment) ---
    static inline const QString nomOrdinaire = QStringLiteral("Ordinaire");
    static constexpr int maxClientsProposes = 8;

    void setModeCompte(bool compte) { modeCompte_ = compte; }
    bool modeCompte() const { return modeCompte_; }
    void setClient(std::optional<Client> client) { client_ = std::move(client); }
    const std::optional<Client>& client() const { return client_; }
    void setVenteEnLot(bool lot) { venteEnLot_ = lot; }
    bool venteEnLot() const { return venteEnLot_; }
    // The walk-in name the fields start from and come back to ("Ordinaire" at the direct sale;
    // the sale station names its walk-in "Client de passage"). The current name follows when
    // it still read the former default.
    void setNomPassageDefaut(const QString& nom)
    {
        if (nomPassage_ == nomPassageDefaut_) nomPassage_ = nom;
        nomPassageDefaut_ = nom;
    }
    const QString& nomPassageDefaut() const { return nomPassageDefaut_; }
    void setNomPassage(const QString& nom) { nomPassage_ = nom; }
    const QString& nomPassage() const { return nomPassage_; }
    void setContactPassage(const QString& contact) { contactPassage_ = contact; }
    const QString& contactPassage() const { return contactPassage_; }
    const QString& rechercheClient() const { return rechercheClient_; }
    void setModePaiement(const QString& mode) { modePaiement_ = mode == QStringLiteral("credit") ? mode : QStringLiteral("cash"); }
    const QString& modePaiement() const { return modePaiement_; }
    bool modeCredit() const { return modePaiement_ == QStringLiteral("credit"); }
    void setStatutLivraison(const QString& s) { statutLivraison_ = s == QStringLiteral("non_livre") ? s : QStringLiteral("livre"); }
    const QString& statutLivraison() const { return statutLivraison_; }
    // A day picked for the receipts; none: the receipts carry the time of recording.
    void setJourOperation(std::optional<QDate> jour) { jourOperation_ = jour; }
    const std::optional<QDate>& jourOperation() const { return jourOperation_; }

    // Whether "Vente en lot" is offered for the current mode and client.
    bool venteEnLotVisible() const;
    // The client mode changes (also to the mode in force): no client, lot flag to its default
    // when offered, walk-in fields and search back to their start, the cart re-priced.
    void switchMode(bool standard);
    // An account client is chosen from the search: lot flag to its default when offered,
    // the search shows the client's name, the cart re-priced.
    void selectionnerClient(const Client& client);
    // The search text typed: once it is no longer the selected client's name (emptied or
    // overwritten), the client goes and the cart is re-priced. Answers whether the client went.
    bool setRechercheClient(const QString& texte);
    // The search's clear button: no text, no client, the cart re-priced.
    void effacerRechercheClient();
    // Every line at the price of its product for the current mode and client.
    void reprixer();
    // After a sale or parking: no client, walk-in fields and search back to their start,
    // delivered. Mode, payment mode, operation day and lot flag stay.
    void reinitialiserClient();
    // The walk-in name validated: only blanks put the default name back.
    void validerNomPassage();

    // The clients the search offers: the whole list for an empty query, else those whose
    // full name (lower-cased) contains the query (lower-cased, trimmed) or whose phone
    // contains it as typed; the first eight in list order.
    static QList<Client> clientsFiltres(const QList<Client>& clients, const QString& recherche);

    PanierVente& panier() { return panier_; }
    const PanierVente& panier() const { return panier_; }

    // --- rules ---
    // pv_standard, or pv_special2 for a selected wholesale client in account mode when above 0.
    double prixPourType(const StockProduit& p) const;
    // Shop stock, less the reserved quantity unless reserved stock may be sold.
    double stockVendable(const StockProduit& p) const;
    // The stock guard for `quantite` more units of p: none when it passes, else the message.
    std::optional<QString> refusStock(const StockProduit& p, double quantite) const;
    CouleurPeremption couleurPeremption(const StockProduit& p) const;
    bool estPerime(const StockProduit& p) const { return couleurPeremption(p) == CouleurPeremption::rouge; }
    // By packs: the lot flag is on and the product has a pack size.
    bool parColis(const StockProduit& p) const { return venteEnLot_ && p.qte_par_colis > 0; }
    // Greyed in the list: lot flag on, no pack size, and such products are to be greyed.
    bool grise(const StockProduit& p) const;

    // Indexes in produits() of the products whose name contains the search text (lower-cased,
    // trimmed); all of them for an empty text.
    QList<int> filtrer(const QString& recherche) const;
    // The same among `parmi` only (a search text that extends the previous one).
    QList<int> filtrerParmi(const QList<int>& parmi, const QString& recherche) const;

    // --- adding ---
    // Quick entry: quantity (packs when by packs) and unit price as typed. A quantity above
    // BorneQuantite::saisieMax is refused (a code scanned into the field, a slip of the finger).
    ResultatAjout ajouterSaisie(const StockProduit& p, const QString& texteQuantite, const QString& textePrix);
    // One unit, at the product's price for a new line.
    ResultatAjout ajouterUnite(const StockProduit& p);
    // A weighed-item label: grams ("poids") or an amount in FCFA ("montant", the quantity
    // worth it at the product's price).
    ResultatAjout ajouterEtiquette(const StockProduit& p, qint64 valeur);
    ResultatCode rechercherCode(const QString& code) const;

    // --- customer display ---
    static LignesAfficheur accueil(const QString& nomBoutique);
    LignesAfficheur afficheurTotal() const;
    // After a quick-entry add to the line at `index`, for a display `largeur` characters wide.
    LignesAfficheur afficheurSaisie(int index, int largeur) const;
    // After a quantity change of the line at `index`.
    LignesAfficheur afficheurQuantite(int index) const;

private:
    QList<StockProduit> produits_;
    QList<QString> nomsMinuscules_;
    QHash<QString, int> parCodeBarre_;   // first product of each barcode
    QHash<QString, int> parCodeBalance_; // first product sold by weight of each scale code
    QMap<int, double> reservations_;
    ReglagesVente reglages_;
    TicketPrinterConfig configImpression_;
    bool modeCompte_ = false;
    std::optional<Client> client_;
    bool venteEnLot_ = false;
    QString nomPassageDefaut_ = nomOrdinaire;
    QString nomPassage_ = nomOrdinaire;
    QString contactPassage_;
    QString rechercheClient_;
    QString modePaiement_ = QStringLiteral("cash");
    QString statutLivraison_ = QStringLiteral("livre");
    std::optional<QDate> jourOperation_;
    PanierVente panier_;
};
