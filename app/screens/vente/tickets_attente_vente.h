#pragma once

#include "models/ligne_vente.h"
#include "models/stock_produit.h"
#include "services/vente/tickets_attente_service.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class PanierVente;
class QDialog;
class QPushButton;

// The rules of parked carts that need no window.
namespace ReglesTicketsAttente {

// "Ticket 09:05 — Awa", or "Ticket 09:05" when the walk-in name names nobody
// (`Client::nomPassageAnonyme`).
QString libelle(const QTime& heure, const QString& nomPassage);
// The parked form of a cart: its id is the instant in microseconds since 1970.
TicketEnAttente ticket(const PanierVente& panier, const QString& modePaiement, const QString& nomPassage,
                       const QDateTime& maintenant);

// A parked cart taken back: its lines at their parked prices, less those whose product is
// no longer active (counted), and its payment mode (empty when none was kept).
struct Reprise {
    QList<LigneVente> lignes;
    int ignores = 0;
    QString modePaiement;
};
Reprise reprendre(const TicketEnAttente& ticket, const QList<StockProduit>& produits);
// "Ticket repris", or with the count of dropped products.
QString messageReprise(int ignores);

} // namespace ReglesTicketsAttente

// The bar of parked carts under the quick entry: "Mettre en attente" (while the cart has a
// line) and "En attente (n)" (while there is one). It follows the store.
class BarreTicketsAttente : public QWidget {
    Q_OBJECT

public:
    BarreTicketsAttente(TicketsAttenteService& store, std::function<void()> mettreEnAttente,
                        std::function<void()> ouvrirListe, QWidget* parent = nullptr);

    void setPanierVide(bool vide);
    void setVerrouille(bool verrouille);

    QPushButton* boutonMettreEnAttente() const { return mettre_; }
    QPushButton* boutonEnAttente() const { return liste_; }

private:
    void maj();

    TicketsAttenteService& store_;
    bool panierVide_ = true;
    bool verrouille_ = false;
    QPushButton* mettre_;
    QPushButton* liste_;
};

// "Tickets en attente": the parked carts of the store, each with its label, its number of
// lines and a delete button (at once, no confirmation; the store writes off the GUI thread and
// the list follows it). A tap on an entry closes the dialog with that cart; "Fermer" closes
// it with none.
QDialog* dialogueTicketsAttente(QWidget* parent, TicketsAttenteService& store,
                                std::function<void(std::optional<TicketEnAttente>)> fini);
