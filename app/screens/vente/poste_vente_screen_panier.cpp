/*
 * Puts products in the cart of the sale desk and sends the finished cart to a cash desk.
 * Selection, scanning and edits test saisieRefusee() before they change etat_, then refresh the
 * display. Sending checks the sale, then stores a copy with its token in encaissement_; envoyer()
 * works from that copy alone, on a task, so a retry repeats the first attempt exactly. The answer
 * moves encaissement_ on: a recorded sale empties the cart, a failure leaves it as it was, and an
 * unknown outcome offers a retry or abandonment.
 */
#include "screens/vente/poste_vente_screen.h"

#include "core/utils/erreur.h"
#include "core/utils/tache.h"
#include "screens/shared/tentative_ecriture.h"
#include "screens/vente/champ_code_barre.h"
#include "screens/vente/entete_vente.h"
#include "screens/vente/modele_produits_vente.h"
#include "screens/vente/saisie_rapide.h"
#include "services/stock/stock_insuffisant_exception.h"

#include <QPointer>

#include <type_traits>
#include <variant>

// Adding products to the cart, and sending it to a cash desk under its token.

namespace {

const QString messageEchecEnvoi = QStringLiteral("Erreur lors de l'envoi à la caisse");

} // namespace

// ---------------------------------------------------------------------------------------
// Adding

void PosteVenteScreen::_selectionnerProduit(const StockProduit& p)
{
    if (saisieRefusee()) return;
    produitSelectionne_ = p;
    choisirProduitSaisie(etat_, *saisie_, *modeleProduits_, reglages_, p);
}

void PosteVenteScreen::_ajouterLigne()
{
    // After a successful add produitSelectionne_ is empty, so a second press does nothing until
    // another product is chosen.
    if (!produitSelectionne_ || saisieRefusee()) return;
    // A copy is taken because the answer about an expired product can come later, when the
    // selection may have changed.
    const StockProduit p = *produitSelectionne_;
    if (!etat_.estPerime(p)) {
        ajouterConfirme(p);
        return;
    }
    // The screen may be destroyed before the seller answers; the guard is then null and the answer
    // is dropped.
    QPointer<PosteVenteScreen> garde(this);
    dependances_.demandePeremption(this, p, [garde, p](bool oui) {
        if (oui && garde) garde->ajouterConfirme(p);
    });
}

void PosteVenteScreen::ajouterConfirme(const StockProduit& p)
{
    // Tested again, since entry may have been locked while the expiry question was open.
    if (saisieRefusee()) return;
    const std::optional<int> index =
        ajouterSaisieAuPanier(etat_, *saisie_, *modeleProduits_, p, [this](const QString& m) { erreur(m); });
    // The reason has gone out through the error callback. The product stays selected, so the entry
    // can be corrected and added again.
    if (!index) return;
    produitSelectionne_.reset();
    afficher(etat_.afficheurSaisie(*index, etat_.configImpression().afficheurLargeur));
    focusPremierChamp();
}

void PosteVenteScreen::ajouterDirect(const StockProduit& p)
{
    if (saisieRefusee()) return;
    // A product sold by weight needs a quantity, so ajouterUnite is not called for it and the cart
    // stays unchanged here.
    const ResultatAjout r = p.vendu_au_poids ? ResultatAjout{} : etat_.ajouterUnite(p);
    if (!r.ok()) erreur(r.message);
    else afficher(etat_.afficheurTotal());
    focusPremierChamp();
}

void PosteVenteScreen::_rechercherParCodeBarre(const QString& code)
{
    // Cleared before the refusal test: a code scanned while entry is locked would otherwise stay
    // in the field and run into the next one.
    entete_->champCodeBarre()->clear();
    if (saisieRefusee()) return;
    // traiterCodeScanne works out what the code stands for and answers through one of these
    // callbacks; the cart is changed there, not here.
    traiterCodeScanne(etat_, code, reglages_.codeBarreDirect, this, dependances_.demandePeremption,
                      {.erreur =
                           [this](const QString& message) {
                               erreur(message);
                               focusPremierChamp();
                           },
                       .etiquette =
                           [this](const StockProduit& p, qint64 valeur) {
                               // This callback writes to the cart directly, so it makes its own
                               // test; the two below rely on the test inside the methods they
                               // call.
                               if (saisieRefusee()) return;
                               const ResultatAjout a = etat_.ajouterEtiquette(p, valeur);
                               if (!a.ok()) erreur(a.message);
                               else afficher(etat_.afficheurTotal());
                               focusPremierChamp();
                           },
                       .selectionner = [this](const StockProduit& p) { _selectionnerProduit(p); },
                       .ajouter = [this](const StockProduit& p) { ajouterDirect(p); }});
}

void PosteVenteScreen::setPanierQte(int index, double quantite)
{
    if (saisieRefusee()) return;
    // A refused quantity leaves the display as it was.
    if (!etat_.panier().definirQuantite(index, quantite)) return;
    afficher(etat_.afficheurQuantite(index));
}

void PosteVenteScreen::supprimerLigne(int index)
{
    if (saisieRefusee()) return;
    // With three lines, only 0 to 2 pass; any other index is ignored.
    if (index < 0 || index >= etat_.panier().taille()) return;
    etat_.panier().supprimer(index);
    if (etat_.panier().estVide()) accueil();
    else afficher(etat_.afficheurTotal());
}

void PosteVenteScreen::_viderPanier()
{
    // No refusal test is made here: the calls below come once the sending has been closed by
    // terminer() or abandonner().
    etat_.panier().vider();
    etat_.setStatutLivraison(QStringLiteral("livre"));
    caisseChoisie_.reset();
    // Left set, it would make the next sale go out as a resend of the old folio.
    folioCorrection_.reset();
    // Back to "Standard" with "Client de passage"; the lot box follows the mode as a switch does.
    etat_.switchMode(true);
    etat_.setNomPassage(nomPassageDefaut);
    entete_->synchroniser();
    majTitre();
    suivreLot();
    majPied();
    accueil();
}

// ---------------------------------------------------------------------------------------
// Sending

void PosteVenteScreen::_envoyerALaCaisse()
{
    // A second press while a send is running or unresolved stops here, before a new token or
    // snapshot can replace the first.
    if (!encaissement_.enSaisie()) return;
    // The client's id is read without another test further down, which relies on this refusal.
    if (etat_.modeCompte() && !etat_.client()) {
        erreur(QStringLiteral("Veuillez sélectionner un client"));
        return;
    }
    if (etat_.panier().estVide()) {
        erreur(QStringLiteral("Aucun produit dans le panier"));
        return;
    }
    if (config_.routageCaisse == QStringLiteral("choisie") && !caisseChoisie_) {
        erreur(QStringLiteral("Choisissez une caisse"));
        return;
    }
    // Comes after the checks, so a refused sale starts no attempt, and before the snapshot, which
    // copies the token.
    encaissement_.commencer();
    std::optional<int> clientId;
    QString nom, tel;
    if (etat_.modeCompte()) {
        clientId = etat_.client()->id;
    } else {
        nom = etat_.nomPassage().trimmed();
        // A name made only of spaces is empty once trimmed, and takes the default name too.
        if (nom.isEmpty()) nom = nomPassageDefaut;
        tel = etat_.contactPassage().trimmed();
    }
    const QList<LigneVente> lignes = etat_.panier().lignes();
    if (folioCorrection_) {
        // A corrected sale keeps its folio, so this form carries no cash desk, post or user.
        encaissement_.instantane() = VentePosteService::DonneesRenvoi{.clientId = clientId,
                                                                      .clientNom = nom,
                                                                      .clientTel = tel,
                                                                      .folioId = *folioCorrection_,
                                                                      .lignes = lignes,
                                                                      .statutLivraison = etat_.statutLivraison(),
                                                                      .jeton = encaissement_.jeton()};
    } else {
        // A desk picked earlier is sent only under the "choisie" routing; otherwise the target
        // stays empty.
        encaissement_.instantane() = VentePosteService::DonneesVenteEnAttente{
            .caisseCibleId = config_.routageCaisse == QStringLiteral("choisie") ? caisseChoisie_ : std::nullopt,
            .clientId = clientId,
            .clientNom = nom,
            .clientTel = tel,
            .lignes = lignes,
            .posteId = poste_->id,
            .statutLivraison = etat_.statutLivraison(),
            .utilisateurId = dependances_.utilisateurId ? dependances_.utilisateurId() : std::nullopt,
            .jeton = encaissement_.jeton()};
    }
    majPied();
    envoyer();
}

// Sends what was taken, with its token: the first attempt and every retry after an unknown
// outcome, so that the folio is recorded once.
void PosteVenteScreen::envoyer()
{
    // The task works on its own copy and never reads the cart or the screen from its thread.
    const EnvoiPoste envoi = *encaissement_.instantane();
    lancerTache(
        this,
        [envoi, creer = dependances_.envoyer, renvoyer = dependances_.renvoyer]() -> IssueEnvoiPoste {
            try {
                const std::optional<int> id = std::visit(
                    [&](const auto& d) -> std::optional<int> {
                        // The type of the snapshot picks the function. One that was not supplied
                        // gives no id, which ends as an ordinary failure.
                        if constexpr (std::is_same_v<std::decay_t<decltype(d)>, VentePosteService::DonneesRenvoi>)
                            return renvoyer ? renvoyer(d) : std::nullopt;
                        else
                            return creer ? creer(d) : std::nullopt;
                    },
                    envoi);
                if (id) return {IssueEnvoiPoste::Etat::envoyee, *id, {}};
                return {IssueEnvoiPoste::Etat::echec, 0, messageEchecEnvoi};
            } catch (const StockInsuffisantException& e) {
                return {IssueEnvoiPoste::Etat::stockRefuse, 0, e.message()};
            } catch (const ErreurBd& e) {
                // Kept apart from a failure: the sale may be recorded, and sending it under a new
                // token could record it twice.
                if (e.issueInconnue()) return {IssueEnvoiPoste::Etat::inconnue, 0, e.message()};
                return {IssueEnvoiPoste::Etat::echec, 0, e.messagePourUtilisateur() ? e.message() : messageEchecEnvoi};
            } catch (const std::exception&) {
                return {IssueEnvoiPoste::Etat::echec, 0, messageEchecEnvoi};
            }
        },
        [this](const IssueEnvoiPoste& issue) {
            switch (issue.etat) {
            case IssueEnvoiPoste::Etat::envoyee:
                encaissement_.enregistree();
                encaissement_.terminer();
                information(QStringLiteral("Vente envoyée à la caisse"));
                afficher({QStringLiteral("** ENVOYÉ **"), QStringLiteral("A la caisse"), true, 0});
                _viderPanier();
                // After the reload, the pending list with the new folio at the top.
                ongletApresChargement_ = 1;
                _chargerDonnees(true);
                break;
            case IssueEnvoiPoste::Etat::inconnue:
                encaissement_.inconnue();
                erreur(issue.message);
                proposerIssueInconnue();
                break;
            case IssueEnvoiPoste::Etat::stockRefuse:
                // The stock is checked after the token's row: nothing was recorded.
                encaissement_.refusee();
                erreur(issue.message);
                break;
            case IssueEnvoiPoste::Etat::echec:
                encaissement_.echouee();
                erreur(issue.message);
                // A retry that fails says nothing about the first attempt, so the state can still
                // be unknown after echouee() and the choice is offered again.
                if (encaissement_.issueInconnue()) proposerIssueInconnue();
                break;
            }
            majPied();
            // Emitted for each outcome once the state and footer are up to date; it means that the
            // attempt ended, not that the sale was recorded.
            Q_EMIT envoiTermine();
        },
        [this](const QString& message) {
            // Reached when the task itself reports an error; an empty message is replaced by the
            // general one.
            encaissement_.echouee();
            erreur(message.isEmpty() ? messageEchecEnvoi : message);
            if (encaissement_.issueInconnue()) proposerIssueInconnue();
            majPied();
            Q_EMIT envoiTermine();
        });
}

// The send may be recorded: the cart stays locked until a retry with its token tells, or
// the seller abandons it.
void PosteVenteScreen::proposerIssueInconnue()
{
    ::proposerIssueInconnue(
        this, QStringLiteral("Vente peut-être envoyée"), ReglesEncaissement::messageIssueInconnue,
        [this] {
            // The snapshot is left untouched, so envoyer() repeats the same data under the same
            // token.
            if (!encaissement_.reessayer()) return;
            majPied();
            envoyer();
        },
        [this] {
            // The abandoned sale may still have been recorded, hence the reload after the cart is
            // emptied.
            if (!encaissement_.abandonner()) return;
            _viderPanier();
            _chargerDonnees(true);
        },
        ReglesEncaissement::libelleAbandonPanier, ReglesEncaissement::questionAbandonPanier);
}
