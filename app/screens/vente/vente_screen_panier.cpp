/*
 * Adds products to the cart from the entry form, one unit at a time or from a weighed label, and
 * edits, parks and resumes that cart. The cart lives in etat_: adding or editing a line first asks
 * saisieRefusee, then has the payment mode evaluated again and a text sent through _afficheur. The
 * expiry question, the weighing and the ticket storage finish in callbacks. Parking copies the
 * cart into a ticket and resets the screen; resuming replaces the cart with the ticket's lines.
 */
#include "screens/vente/vente_screen.h"

#include "core/utils/horloge.h"
#include "core/utils/tache.h"
#include "screens/shared/refus_formulaire.h"
#include "screens/vente/champ_code_barre.h"
#include "screens/vente/entete_vente.h"
#include "screens/vente/modele_produits_vente.h"
#include "screens/vente/saisie_rapide.h"
#include "screens/vente/tickets_attente_vente.h"

#include <QPointer>
#include <QTimer>

// Adding products to the cart, the cart panel and the parked carts.

// ---------------------------------------------------------------------------------------
// Adding

bool VenteScreen::saisieRefusee()
{
    // The refusal has already been shown when this returns true, so callers just leave without a
    // message of their own.
    if (encaissement_.saisieAutorisee()) return false;
    erreur(QStringLiteral("Encaissement en cours : le panier ne peut pas changer avant son issue."));
    return true;
}

// The product is kept in produitSelectionne_ until _ajouterLigneConfirmee clears it. The narrow
// layout shows the form here and hides it again once the line is added.
void VenteScreen::_selectionnerProduit(const StockProduit& p)
{
    if (saisieRefusee()) return;
    produitSelectionne_ = p;
    if (!large_) {
        saisie_->show();
        regleSaisie_->show();
        montrerPanierEtroit(saisie_->champQuantite()); // the quantity the keyboard goes to
    }
    choisirProduitSaisie(etat_, *saisie_, *modeleProduits_, reglages_, p);
}

void VenteScreen::montrerPanierEtroit(QWidget* aMontrer)
{
    if (large_) return;
    _selectionnerOnglet(1);
    if (!aMontrer) return;
    // Waits for the event loop, so the tab change comes first. The widget is also the timer's
    // context: if it is destroyed meanwhile, the call is dropped and the raw pointer is not used.
    QTimer::singleShot(0, aMontrer, [aMontrer] { montrerDansSesDefilements(aMontrer); });
}

void VenteScreen::_confirmerVenteProduitPerime(const StockProduit& produit, std::function<void()> suite)
{
    // The answer may come after the screen is gone, and `suite` can hold a plain `this`, so the
    // guard is tested before it runs.
    QPointer<VenteScreen> garde(this);
    dependances_.demandePeremption(this, produit, [garde, suite = std::move(suite)](bool oui) {
        if (oui && garde) suite();
    });
}

void VenteScreen::_ajouterLigne()
{
    if (!produitSelectionne_ || saisieRefusee()) return;
    // A copy: the selection may change while the expiry question is open, and the answer must add
    // the product the user was asked about.
    const StockProduit p = *produitSelectionne_;
    if (etat_.estPerime(p)) _confirmerVenteProduitPerime(p, [this, p] { _ajouterLigneConfirmee(p); });
    else _ajouterLigneConfirmee(p);
}

void VenteScreen::_ajouterLigneConfirmee(const StockProduit& p)
{
    if (saisieRefusee()) return; // a checkout began while the expiry was asked
    const std::optional<int> index =
        ajouterSaisieAuPanier(etat_, *saisie_, *modeleProduits_, p, [this](const QString& m) { erreur(m); });
    // Without an index the selection and the form stay as they are, so the entry can be corrected.
    if (!index) return;
    produitSelectionne_.reset();
    if (!large_) {
        saisie_->hide();
        regleSaisie_->hide();
    }
    _evaluerModePaiement();
    _afficheur(etat_.afficheurSaisie(*index, etat_.configImpression().afficheurLargeur));
    if (reglages_.codeBarreActif) champCodeBarre()->setFocus();
    else _focusPremierChamp();
}

// Adds one unit without the entry form and tells whether it went in. With resterSurProduits a
// successful add leaves the tab and the focus alone, so several products can follow each other.
bool VenteScreen::_ajouterProduitDirect(const StockProduit& p, bool resterSurProduits)
{
    if (saisieRefusee()) return false;
    const ResultatAjout r = etat_.ajouterUnite(p);
    if (!r.ok()) {
        erreur(r.message);
        _focusPremierChamp();
        return false;
    }
    _evaluerModePaiement();
    _afficheur(etat_.afficheurTotal());
    if (!resterSurProduits) {
        montrerPanierEtroit(); // the line just added shows
        if (reglages_.codeBarreActif) champCodeBarre()->setFocus();
        else _focusPremierChamp();
    }
    return true;
}

void VenteScreen::_rechercherParCodeBarre(const QString& code)
{
    // Cleared before the refusal test, so a code scanned during a checkout does not stay in front
    // of the next one.
    champCodeBarre()->clear();
    if (saisieRefusee()) return;
    traiterCodeScanne(etat_, code, reglages_.codeBarreDirect, this, dependances_.demandePeremption,
                      {.erreur =
                           [this](const QString& message) {
                               erreur(message);
                               _focusPremierChamp();
                           },
                       .etiquette = [this](const StockProduit& p, qint64 valeur) { _ajouterEtiquettePesee(p, valeur); },
                       .selectionner = [this](const StockProduit& p) { _selectionnerProduit(p); },
                       .ajouter = [this](const StockProduit& p) { _ajouterProduitDirect(p); }});
}

bool VenteScreen::_ajouterEtiquettePesee(const StockProduit& p, qint64 valeur)
{
    if (saisieRefusee()) return false;
    const ResultatAjout r = etat_.ajouterEtiquette(p, valeur);
    if (!r.ok()) {
        erreur(r.message);
        _focusPremierChamp();
        return false;
    }
    _evaluerModePaiement();
    _afficheur(etat_.afficheurTotal());
    montrerPanierEtroit();
    _focusPremierChamp();
    return true;
}

void VenteScreen::_peserProduit()
{
    // One weighing at a time. The flag is lowered just before pesageTermine is emitted, so a slot
    // on that signal can already start another.
    if (pesageEnCours_) return;
    pesageEnCours_ = true;
    peserDansSaisie(
        this, dependances_.balance, *saisie_, [this](const QString& message) { erreur(message); },
        [this] {
            pesageEnCours_ = false;
            Q_EMIT pesageTermine();
        });
}

// ---------------------------------------------------------------------------------------
// Cart panel

void VenteScreen::_setPanierQte(int index, double quantite)
{
    if (saisieRefusee()) return;
    if (!etat_.panier().definirQuantite(index, quantite)) return;
    _evaluerModePaiement();
    _afficheur(etat_.afficheurQuantite(index));
}

void VenteScreen::_supprimerLigne(int index)
{
    if (saisieRefusee()) return;
    if (index < 0 || index >= etat_.panier().taille()) return;
    etat_.panier().supprimer(index);
    _evaluerModePaiement();
    // With the last line removed there is no total to show, so the welcome text with the shop's
    // name returns.
    _afficheur(etat_.panier().estVide() ? EtatVente::accueil(nomBoutique_) : etat_.afficheurTotal());
}

void VenteScreen::_viderPanier()
{
    etat_.panier().vider();
}

// ---------------------------------------------------------------------------------------
// Parked carts

void VenteScreen::_mettreEnAttente()
{
    if (etat_.panier().estVide() || !encaissement_.enSaisie()) return;
    if (encaissement_.carteApprouvee()) {
        erreur(QStringLiteral("Un paiement carte approuvé attend son enregistrement : encaissez ce panier avant de le "
                              "mettre en attente."));
        return;
    }
    // The ticket is a separate value built before the task starts, so the storage work does not
    // read the live cart.
    const TicketEnAttente ticket = ReglesTicketsAttente::ticket(etat_.panier(), etat_.modePaiement(),
                                                                etat_.nomPassage(), Horloge::maintenant());
    barreTickets_->setVerrouille(true);
    lancerTache(
        this, [store = tickets_, ticket] { return store->ajouter(ticket); },
        [this](bool ecrit) {
            // The cart is reset whether or not the ticket was written, since it is parked either
            // way; only the message differs. When the work throws, the other callback runs and the
            // cart stays in place.
            barreTickets_->setVerrouille(false);
            _reset();
            if (ecrit) information(QStringLiteral("Panier mis en attente"));
            else
                erreur(QStringLiteral("Panier mis en attente, mais il n'a pas pu être enregistré sur ce poste : il sera "
                                      "perdu à la fermeture du programme."));
            Q_EMIT ticketMisEnAttente();
        },
        [this](const QString& message) {
            barreTickets_->setVerrouille(false);
            erreur(message);
        });
}

void VenteScreen::_ouvrirTicketsEnAttente()
{
    if (const std::optional<QString> refus = encaissement_.refusRemplacement()) {
        erreur(*refus);
        return;
    }
    dialogueTicketsAttente(this, *tickets_, [this](const std::optional<TicketEnAttente>& choix) {
        if (choix) _reprendreTicket(*choix);
    });
}

void VenteScreen::_reprendreTicket(const TicketEnAttente& ticket)
{
    // The cart in place must not be replaced while it is checked out or holds a card share
    // the terminal approved: that share would be recorded for the resumed cart.
    if (const std::optional<QString> refus = encaissement_.refusRemplacement()) {
        erreur(*refus);
        return;
    }
    const ReglesTicketsAttente::Reprise r = ReglesTicketsAttente::reprendre(ticket, etat_.produits());
    // A resumed cart keeps its parked mode: the automatic mode rule waits for the next change.
    etat_.panier().remplacer(r.lignes);
    // A ticket without a mode leaves the current one.
    if (!r.modePaiement.isEmpty()) etat_.setModePaiement(r.modePaiement);
    entete_->synchroniser();
    // Both layouts end on tab 1; the wide one only records the number.
    if (!large_) _selectionnerOnglet(1);
    else ongletMobile_ = 1;
    majMontants();
    information(ReglesTicketsAttente::messageReprise(r.ignores));
    // The cart taken back leaves the parked list; a removal not written is said, since the
    // ticket would come back at the next start.
    lancerTache(
        this, [store = tickets_, id = ticket.id] { return store->supprimer(id); },
        [this](bool ecrit) {
            if (!ecrit) erreur(TicketsAttenteService::messageSuppressionNonEnregistree());
        },
        [this](const QString&) { erreur(TicketsAttenteService::messageSuppressionNonEnregistree()); });
}
