/*
 * Turns a cart into a parked ticket and back, and provides the bar and the dialog that drive it.
 * The functions without a window do the conversion: ticket() freezes the lines as JSON, and
 * reprendre() matches them by product id with the product list it is given. The bar and the dialog
 * keep no list of their own: they read the store and redraw on its changed signal, so a deletion
 * shows once the store has moved. The dialog answers through one callback, with the chosen ticket
 * or an empty optional.
 */
#include "screens/vente/tickets_attente_vente.h"

#include "screens/shared/vues_partagees.h"

#include "core/utils/tache.h"
#include "models/client.h"
#include "screens/vente/couleurs_vente.h"
#include "screens/vente/panier_vente.h"
#include "screens/shared/texte_brut.h"

#include <QDebug>
#include <QDialog>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace ReglesTicketsAttente {

QString libelle(const QTime& heure, const QString& nomPassage)
{
    const QString hhmm = heure.toString(QStringLiteral("HH:mm"));
    // Time and name go into the same arg call, so a typed name that contains "%1" is not itself
    // replaced. The trimming is for display; the test sees the name as it was typed.
    if (!Client::nomPassageAnonyme(nomPassage))
        return QStringLiteral("Ticket %1 — %2").arg(hhmm, nomPassage.trimmed());
    return QStringLiteral("Ticket ") + hhmm;
}

TicketEnAttente ticket(const PanierVente& panier, const QString& modePaiement, const QString& nomPassage,
                       const QDateTime& maintenant)
{
    TicketEnAttente t;
    // The clock gives milliseconds, so the last three digits are zeros: 1700000000123 ms becomes
    // "1700000000123000". The same instant serves the label and the date below, so the three
    // cannot disagree.
    t.id = QString::number(maintenant.toMSecsSinceEpoch() * 1000);
    t.libelle = libelle(maintenant.time(), nomPassage);
    t.creeLe = maintenant;
    // Written out as JSON now, so later changes to the cart do not reach the ticket. The payment
    // mode goes beside the lines in meta, under the key reprendre reads.
    for (const LigneVente& l : panier.lignes()) t.lignes.append(TicketEnAttente::ligneJson(l));
    t.meta.insert(QStringLiteral("modePaiement"), modePaiement);
    return t;
}

// Keeps the parked order. The product comes from the list passed in, so its details are current,
// while quantity, price and lot flag come from the ticket. Three lines, one of them with an id
// absent from the list, give two lines and ignores = 1. The ticket itself is not changed.
Reprise reprendre(const TicketEnAttente& t, const QList<StockProduit>& produits)
{
    Reprise r;
    for (const QJsonObject& ligne : t.lignes) {
        // A missing or non-numeric id reads as 0 and is looked up like the others, so the line is
        // counted as ignored unless a product has that id.
        const int id = ligne.value(QStringLiteral("produitId")).toInt();
        const auto p = std::find_if(produits.cbegin(), produits.cend(), [id](const StockProduit& s) { return s.id == id; });
        if (p == produits.cend()) {
            ++r.ignores;
            continue;
        }
        LigneVente l;
        l.produit = *p;
        // A key that is missing or of another type gives 0 or false, and the line is kept.
        l.quantite = ligne.value(QStringLiteral("quantite")).toDouble(0);
        l.prixUnitaire = ligne.value(QStringLiteral("prixUnitaire")).toDouble(0);
        l.venteEnLot = ligne.value(QStringLiteral("venteEnLot")).toBool(false);
        // Set when the ticket holds a number, 0 included. A missing or null amount leaves
        // montantFixe as a new line has it, which is not the same as an amount fixed at 0.
        if (const QJsonValue montant = ligne.value(QStringLiteral("montant")); montant.isDouble())
            l.montantFixe = montant.toDouble();
        r.lignes.append(l);
    }
    r.modePaiement = t.meta.value(QStringLiteral("modePaiement")).toString();
    return r;
}

QString messageReprise(int ignores)
{
    if (ignores == 0) return QStringLiteral("Ticket repris");
    return QStringLiteral("Ticket repris — %1 produit(s) ignoré(s) (introuvables)").arg(ignores);
}

} // namespace ReglesTicketsAttente

// The bar keeps a reference to the store, which must outlive it. An empty callback leaves its
// button without effect. The closing maj() shows the tickets already in the store, since changed
// tells of later moves.
BarreTicketsAttente::BarreTicketsAttente(TicketsAttenteService& store, std::function<void()> mettreEnAttente,
                                         std::function<void()> ouvrirListe, QWidget* parent)
    : QWidget(parent), store_(store)
{
    setObjectName(QStringLiteral("barreTicketsAttente"));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(12, 4, 12, 4);
    mettre_ = new QPushButton(style()->standardIcon(QStyle::SP_MediaPause), QStringLiteral("Mettre en attente"), this);
    mettre_->setObjectName(QStringLiteral("boutonMettreEnAttente"));
    liste_ = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QString(), this);
    liste_->setObjectName(QStringLiteral("boutonTicketsEnAttente"));
    h->addWidget(mettre_);
    h->addStretch();
    h->addWidget(liste_);
    connect(mettre_, &QPushButton::clicked, this, [f = std::move(mettreEnAttente)] {
        if (f) f();
    });
    connect(liste_, &QPushButton::clicked, this, [f = std::move(ouvrirListe)] {
        if (f) f();
    });
    connect(&store_, &TicketsAttenteService::changed, this, &BarreTicketsAttente::maj);
    maj();
}

void BarreTicketsAttente::setPanierVide(bool vide)
{
    panierVide_ = vide;
    maj();
}

void BarreTicketsAttente::setVerrouille(bool verrouille)
{
    verrouille_ = verrouille;
    maj();
}

// Works out both buttons afresh from the empty-cart flag, the lock and the number of tickets, so
// the setters can be called in whatever order. Two tickets and an empty cart: "Mettre en attente"
// is grey, "En attente (2)" is open. Locked, both are grey and the count still shows.
void BarreTicketsAttente::maj()
{
    const int n = int(store_.tickets().size());
    mettre_->setEnabled(!panierVide_ && !verrouille_);
    liste_->setText(QStringLiteral("En attente (%1)").arg(n));
    liste_->setEnabled(n > 0 && !verrouille_);
}

// Returns with the dialog already open: open() does not block, and the answer comes later through
// fini. The dialog deletes itself on closing, so the caller must not use the pointer after that.
// The store is used by reference and must live as long as the dialog.
QDialog* dialogueTicketsAttente(QWidget* parent, TicketsAttenteService& store,
                                std::function<void(std::optional<TicketEnAttente>)> fini)
{
    auto* dialogue = new QDialog(parent);
    dialogue->setObjectName(QStringLiteral("dialogueTicketsAttente"));
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->setWindowModality(Qt::WindowModal);
    dialogue->setWindowTitle(QStringLiteral("Tickets en attente"));
    dialogue->setFixedWidth(360);
    auto* colonne = new QVBoxLayout(dialogue);
    auto* titre = new QLabel(QStringLiteral("Tickets en attente"), dialogue);
    QFont f = titre->font();
    f.setBold(true);
    titre->setFont(f);
    colonne->addWidget(titre);
    auto* defilement = new QScrollArea(dialogue);
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    colonne->addWidget(defilement, 1);
    // A removal the preferences did not take: said here, the list showing what this PC holds.
    QLabel* erreur = libelleErreurChamp(dialogue, "erreurSuppression");
    erreur->setWordWrap(true);
    colonne->addWidget(erreur);
    auto* fermer = new QPushButton(QStringLiteral("Fermer"), dialogue);
    colonne->addWidget(fermer, 0, Qt::AlignRight);
    QObject::connect(fermer, &QPushButton::clicked, dialogue, &QDialog::reject);

    // Shared by the entries and the finished handler, which run after this function has returned.
    // It stays empty until an entry is tapped, so "Fermer" or the Escape key hands fini an empty
    // optional.
    auto choix = std::make_shared<std::optional<TicketEnAttente>>();
    // Rebuilds the whole content rather than patching entries, so one function serves the first
    // display and the later changes of the store.
    auto remplir = [dialogue, defilement, erreur, &store, choix] {
        auto* contenu = new QWidget;
        auto* v = new QVBoxLayout(contenu);
        v->setContentsMargins(0, 0, 0, 0);
        const QList<TicketEnAttente> tickets = store.tickets();
        if (tickets.isEmpty()) {
            auto* vide = new QLabel(QStringLiteral("Aucun ticket en attente."), contenu);
            vide->setObjectName(QStringLiteral("aucunTicket"));
            v->addWidget(vide);
        }
        for (const TicketEnAttente& t : tickets) {
            auto* entree = new QWidget(contenu);
            entree->setObjectName(QStringLiteral("ticket_") + t.id);
            auto* h = new QHBoxLayout(entree);
            h->setContentsMargins(0, 2, 0, 2);
            auto* choisir = new QPushButton(entree);
            choisir->setObjectName(QStringLiteral("choisirTicket"));
            choisir->setFlat(true);
            choisir->setStyleSheet(QStringLiteral("text-align: left; padding: 4px;"));
            // The label can hold a typed name, and a button reads "&" as a shortcut mark, hence
            // the pass through texteBoutonBrut. The number counts lines, not quantities: one line
            // of 6 units shows "1 article(s)".
            choisir->setText(texteBoutonBrut(t.libelle) + QLatin1Char('\n')
                             + QStringLiteral("%1 article(s)").arg(t.lignes.size()));
            auto* supprimer = new QPushButton(entree);
            supprimer->setObjectName(QStringLiteral("supprimerTicket"));
            supprimer->setIcon(entree->style()->standardIcon(QStyle::SP_TrashIcon));
            supprimer->setToolTip(QStringLiteral("Supprimer"));
            supprimer->setStyleSheet(QStringLiteral("color: %1;").arg(CouleursVente::rouge().name()));
            h->addWidget(choisir, 1);
            h->addWidget(supprimer);
            v->addWidget(entree);
            // The ticket is captured by value because the list it comes from ends with this call.
            // The choice must be written before accept(), which emits finished and so reads it at
            // once.
            QObject::connect(choisir, &QPushButton::clicked, dialogue, [dialogue, choix, t] {
                *choix = t;
                dialogue->accept();
            });
            // The preferences are written off the GUI thread; the list follows the store.
            QObject::connect(supprimer, &QPushButton::clicked, dialogue,
                             [dialogue, supprimer, erreur, store = &store, id = t.id] {
                // Stops a second click from starting the same removal while the first runs. A
                // redraw of the list brings a new button.
                supprimer->setEnabled(false);
                montrerErreurChamp(erreur, {});
                lancerTache(
                    dialogue, [store, id] { return store->supprimer(id); },
                    [erreur](bool ecrit) {
                        // A removal can fail by returning false or by an error; both show the same
                        // message, and the error is logged as well.
                        if (!ecrit) montrerErreurChamp(erreur, TicketsAttenteService::messageSuppressionNonEnregistree());
                    },
                    [erreur](const QString& message) {
                        qDebug().noquote() << "Tickets en attente : suppression :" << message;
                        montrerErreurChamp(erreur, TicketsAttenteService::messageSuppressionNonEnregistree());
                    });
            });
        }
        v->addStretch();
        defilement->setWidget(contenu); // the previous content goes
    };
    remplir();
    // Queued: a delete button must not be destroyed while it emits.
    QObject::connect(&store, &TicketsAttenteService::changed, dialogue, remplir, Qt::QueuedConnection);
    // finished is emitted for accept and reject alike. Its code is ignored because the optional
    // already tells them apart.
    QObject::connect(dialogue, &QDialog::finished, dialogue, [choix, fini = std::move(fini)](int) {
        if (fini) fini(*choix);
    });
    dialogue->setMinimumHeight(240);
    dialogue->open();
    return dialogue;
}
