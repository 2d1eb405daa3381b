/*
 * Turns the cart into a recorded sale and keeps the payment panel in step with it. `_encaisser`
 * checks the sale and locks the screen, `_preparerEncaissement` freezes a snapshot and settles the
 * card share, `_enregistrerVente` writes on a worker, and `_apresVente` runs the tickets before
 * `_reset`. They share `encaissement_`, which holds the token, the snapshot, the approved card
 * amount and whether entry is open. Once `commencer()` has run, a path that completes or gives up
 * must reach `finEncaissement`, or the screen stays locked; an unknown outcome waits for a retry
 * or for the cart to be abandoned.
 */
#include "screens/vente/vente_screen.h"

#include "core/utils/erreur.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "core/utils/montant.h"
#include "core/utils/tache.h"
#include "screens/shared/dialogue_choix.h"
#include "screens/shared/refus_formulaire.h"
#include "screens/shared/tentative_ecriture.h"
#include "screens/vente/dialogues_vente.h"
#include "screens/vente/entete_vente.h"
#include "screens/vente/liste_produits_vente.h"
#include "screens/vente/modele_produits_vente.h"
#include "screens/vente/panneau_paiement.h"
#include "screens/vente/panneau_panier.h"
#include "screens/vente/saisie_rapide.h"
#include "screens/vente/tickets_attente_vente.h"
#include "services/caisse/caisse_verrouillee_exception.h"
#include "services/clients/credit_insuffisant_exception.h"
#include "services/stock/stock_insuffisant_exception.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

// The payment panel and the checkout: the refusals, the card terminal, the recording under
// the sale's token, an unknown outcome, and the screen made ready for the next customer.

// ---------------------------------------------------------------------------------------
// Payment panel

MontantsPaiement VenteScreen::montants() const
{
    // Computed afresh from the cart, the client and the typed amounts on each call, so a caller
    // that has changed the state must call again. Without a client `solde` stays unset, which is
    // not the same as a balance of zero.
    const ReglagesVente& r = etat_.reglages();
    std::optional<double> solde;
    if (etat_.client()) solde = etat_.client()->solde;
    return MontantsPaiement::calculer(etat_.panier().total(), solde, paiement_->saisie(),
                                      {.remiseActivee = r.remiseActivee,
                                       .mobileActif = r.mobileMoneyActif,
                                       .carteActif = r.carteActif,
                                       .credit = etat_.modeCredit()},
                                      ReglesPaiement::venteDirecte);
}

void VenteScreen::majMontants()
{
    if (!paiement_ || !barreTickets_) return;
    paiement_->afficher(montants(), etat_.reglages(), etat_.modeCompte(), etat_.modeCredit());
    const bool actif = !etat_.panier().estVide() && encaissement_.enSaisie();
    paiement_->setBoutonActif(actif);
    encaisserEtroit_->setEnabled(actif);
    totalEtroit_->setText(QStringLiteral("Total à régler\n") + Formatters::montant(montants().netARegler));
    barreTickets_->setPanierVide(etat_.panier().estVide());
    if (!large_ && paiement_->champMontantPaye()->hasFocus()) garderRenduEnVue();
}

void VenteScreen::garderRenduEnVue()
{
    // Once the rows the amount brings have their place.
    QTimer::singleShot(0, this, [this] {
        // Tested again because the layout may have changed between the call and this turn of the
        // event loop.
        if (large_) return;
        QWidget* reste = paiement_->valeur(QStringLiteral("montantRendu"));
        // When the change row is hidden, the amount still due is kept in view instead. isVisibleTo
        // looks at the row's state within the panel, so it works even while the panel's own
        // parents are hidden.
        if (!reste->isVisibleTo(paiement_)) reste = paiement_->valeur(QStringLiteral("resteAPayer"));
        montrerDansSesDefilements(paiement_->champMontantPaye(), reste);
    });
}

// Shows the approved card amount for as long as the checkout holds one. It can be cancelled only
// while entry is open, so an approval is not dropped in the middle of a write.
void VenteScreen::majTpe()
{
    const std::optional<double>& carte = encaissement_.carteApprouvee();
    ligneTpe_->setVisible(carte.has_value());
    annulerTpe_->setEnabled(encaissement_.enSaisie());
    if (carte)
        texteTpe_->setText(QStringLiteral("Paiement carte de %1 approuvé par le TPE, vente non enregistrée.")
                               .arg(Formatters::montant(*carte)));
}

// Lets the typed amount change the payment mode. An empty result from `modeApresSaisie` leaves the
// mode alone; a new mode goes to the state first, then to the header. The closing `majMontants`
// computes the amounts again, since `m` was taken under the old mode.
void VenteScreen::_evaluerModePaiement()
{
    if (!encaissement_.enSaisie() || !paiement_) return;
    const MontantsPaiement m = montants();
    const auto mode =
        ReglesPaiement::modeApresSaisie(paiement_->champMontantPaye()->text(), m, etat_.modePaiement(),
                                        ReglesPaiement::venteDirecte);
    if (mode) {
        etat_.setModePaiement(*mode);
        entete_->synchroniser();
        if (*mode == QStringLiteral("credit")) information(ReglesPaiement::messageModeCredit);
    }
    majMontants();
}

// ---------------------------------------------------------------------------------------
// Checkout

namespace {

// How a recording ended.
struct IssueVente {
    // `refusee` means a till, stock or credit rule turned the sale down, `inconnue` that the write
    // may or may not have gone through, and `echec` covers the other failures, including a call
    // that returns no folio.
    enum class Etat { enregistree, refusee, inconnue, echec };
    Etat etat = Etat::echec;
    int folioId = 0;
    QString message;
    bool creditEpuise = false; // refused: the client's credit is less than the sale used
};

const QString messageEchecEnregistrement = QStringLiteral("Erreur lors de l'enregistrement");

// How long a sale's write runs before the screen says that it waits.
constexpr int delaiAttenteEcritureMs = 500;

} // namespace

// Applies the checkout state to the widgets. Locked means not open for entry, which covers the
// client lookup, the card terminal and an unknown outcome as well as the write; `ecritureEnCours_`
// tells the panel when it is the write.
void VenteScreen::majVerrou()
{
    const bool enCours = !encaissement_.enSaisie();
    entete_->setVerrouille(enCours);
    paiement_->setVerrouille(enCours);
    paiement_->setEncaissementEnCours(enCours, ecritureEnCours_);
    panier_->setEnabled(!enCours);
    saisie_->setEnabled(!enCours);
    liste_->setEnabled(!enCours);
    barreTickets_->setVerrouille(enCours);
    encaisserEtroit_->setText(enCours ? QStringLiteral("…") : QStringLiteral("Encaisser"));
    encaisserEtroit_->setIcon(enCours ? QIcon() : PanneauPaiement::iconeEncaisser());
    majTpe();
    majMontants();
}

void VenteScreen::debutEcriture()
{
    ecritureEnCours_ = true;
    if (!attenteEcriture_) {
        attenteEcriture_ = new QTimer(this);
        // The timer repeats. A write done in 300 ms shows no waiting text, while one of 1200 ms
        // has its text refreshed at 500 and 1000 ms, so the note about a report follows the state
        // of the database.
        attenteEcriture_->setInterval(delaiAttenteEcritureMs);
        connect(attenteEcriture_, &QTimer::timeout, this, [this] {
            if (!ecritureEnCours_) return;
            const bool rapport = dependances_.operations.baseOccupee && dependances_.operations.baseOccupee();
            paiement_->setAttenteEcriture(rapport ? QStringLiteral("Enregistrement… (la base est occupée par un rapport)")
                                                  : QStringLiteral("Enregistrement…"));
        });
    }
    attenteEcriture_->start();
    majVerrou();
}

// Counterpart of `debutEcriture`, called first by both callbacks of the write, before any dialog
// opens. The flag must be cleared before `majVerrou`, which passes it to the panel. Entry is not
// reopened here, since `encaissement_` is left as it is.
void VenteScreen::finEcriture()
{
    ecritureEnCours_ = false;
    if (attenteEcriture_) attenteEcriture_->stop();
    paiement_->setAttenteEcriture({});
    majVerrou();
}

// The signal comes last, so that its listeners find the checkout ended and the widgets already
// refreshed.
void VenteScreen::finEncaissement()
{
    encaissement_.terminer();
    majVerrou();
    Q_EMIT encaissementTermine();
}

void VenteScreen::_encaisser()
{
    if (!encaissement_.enSaisie() || chargement_) return;
    const MontantsPaiement m = montants();
    // These refusals come before `commencer()`, so a plain return is enough: nothing has been
    // locked yet.
    if (const auto refus = ReglesEncaissement::verifier(etat_, m)) {
        if (refus->information) information(refus->message);
        else erreur(refus->message);
        return;
    }
    const bool clientRequis = ReglesEncaissement::clientPassageRequis(etat_);
    if (clientRequis) {
        if (const auto refus = ReglesEncaissement::refusNomPassage(etat_)) {
            erreur(*refus);
            return;
        }
    }
    // From here the work may go on in callbacks; locking first keeps the cashier from changing the
    // cart under them.
    encaissement_.commencer();
    majVerrou();
    if (!clientRequis) {
        _preparerEncaissement();
        return;
    }
    const QString nom = etat_.nomPassage().trimmed();
    // Inner spaces go as well: 06 12 34 becomes 061234.
    const QString tel = QString(etat_.contactPassage()).remove(QLatin1Char(' ')).trimmed();
    lancerTache(
        this,
        [f = dependances_.operations.trouverClient, nom] { return f ? f(nom) : std::optional<Client>{}; },
        [this, nom, tel](const std::optional<Client>& trouve) {
            // A customer not there yet is created by the sale itself, in its transaction.
            etat_.setClient(trouve ? *trouve : ReglesEncaissement::clientACreer(nom, tel));
            // The amounts now see the client's credit on account.
            majMontants();
            // The first check ran without this client's balance. The amounts can differ now that
            // it counts, so the sale is checked again, and this time a refusal has to unlock the
            // screen.
            if (const auto refus = ReglesEncaissement::verifier(etat_, montants())) {
                if (refus->information) information(refus->message);
                else erreur(refus->message);
                finEncaissement();
                return;
            }
            _preparerEncaissement();
        },
        [this](const QString& message) {
            erreur(QStringLiteral("Impossible de rechercher le client : la vente n'est pas enregistrée. ") + message);
            finEncaissement();
        });
}

void VenteScreen::_preparerEncaissement()
{
    // Freezes the sale: cart, amounts and token, then till, user and cashier. The card request,
    // the write and the receipt work from this snapshot and not from the live widgets, so they
    // agree on the same figures.
    InstantaneVente s = InstantaneVente::depuis(etat_, montants(), encaissement_.jeton());
    s.caisseId = dependances_.caisseId ? dependances_.caisseId() : std::nullopt;
    s.utilisateurId = dependances_.utilisateurId ? dependances_.utilisateurId() : std::nullopt;
    s.caissier = dependances_.caissierNom ? dependances_.caissierNom() : QString();
    encaissement_.instantane() = s;

    const double carte = s.montants.carteVal;
    if (!(carte > 0) || !etat_.configImpression().tpePiloteActif) {
        _enregistrerVente();
        return;
    }
    if (const std::optional<double>& approuvee = encaissement_.carteApprouvee()) {
        // With 20 approved, a card share of 20 goes straight to the write, while a share of 25 is
        // refused with a message and ends this checkout without a new request to the terminal.
        if (Montant(*approuvee) == Montant(carte)) {
            _enregistrerVente(); // already approved for this cart: the terminal is not asked again
            return;
        }
        erreur(QStringLiteral("Un paiement carte de %1 est déjà approuvé par le TPE : gardez ce montant, ou confirmez "
                              "son annulation sur le TPE avant d'en demander un autre.")
                   .arg(Formatters::montant(*approuvee)));
        finEncaissement();
        return;
    }
    _confirmerPaiementTpe(carte, [this, carte](bool approuve) {
        if (!approuve) {
            finEncaissement();
            return;
        }
        // Kept before the write starts, so that if the write fails the next attempt finds the
        // approval and does not charge the card again.
        encaissement_.approuverCarte(carte);
        majTpe();
        _enregistrerVente();
    });
}

// Calls `suite` once with the terminal's answer. A locked till, a failed lock check and a failed
// terminal call are all passed on as not approved.
void VenteScreen::_confirmerPaiementTpe(double montant, std::function<void(bool)> suite)
{
    // The till lock first: a card must not be charged for a sale that cannot be recorded.
    lancerTache(
        this,
        [f = dependances_.operations.caisseVerrouillee,
         caisse = encaissement_.instantane()->caisseId]() -> std::optional<QString> {
            return f ? f(caisse) : std::nullopt;
        },
        [this, montant, suite](const std::optional<QString>& verrou) {
            if (verrou) {
                erreur(*verrou);
                suite(false);
                return;
            }
            // QPointer turns null if the dialog is destroyed while the terminal is still working,
            // so the callbacks test it before closing it.
            QPointer<QDialog> attente = dialogueAttenteTpe(this, montant);
            lancerTache(
                this, [tpe = dependances_.tpe, montant] { return tpe->envoyerMontantTpe(montant); },
                [this, attente, suite](const ResultatTpe& r) {
                    if (attente) attente->done(QDialog::Accepted);
                    if (r.approuve) information(r.message);
                    else erreur(r.message);
                    suite(r.approuve);
                },
                [this, attente, suite](const QString& message) {
                    if (attente) attente->done(QDialog::Rejected);
                    erreur(message);
                    suite(false);
                });
        },
        [this, suite](const QString& message) {
            erreur(message);
            suite(false);
        });
}

// Writes the snapshot under its token and sorts out the result. The worker turns exceptions into
// an IssueVente, and the success callback moves `encaissement_` to the matching state. A retry
// comes through here again with the same snapshot.
void VenteScreen::_enregistrerVente()
{
    debutEcriture();
    lancerTache(
        this,
        [f = dependances_.operations.enregistrerVente, d = encaissement_.instantane()->donnees()] {
            IssueVente r;
            try {
                const std::optional<int> id = f ? f(d) : std::nullopt;
                if (id) return IssueVente{IssueVente::Etat::enregistree, *id, {}};
                r.message = messageEchecEnregistrement;
            } catch (const CaisseVerrouilleeException& e) {
                r = {IssueVente::Etat::refusee, 0, e.message()};
            } catch (const StockInsuffisantException& e) {
                r = {IssueVente::Etat::refusee, 0, e.message()};
            } catch (const CreditInsuffisantException& e) {
                // Checked after the token's row: this attempt, and none before it, was recorded.
                r = {IssueVente::Etat::refusee, 0, e.message(), true};
            } catch (const ErreurBd& e) {
                // An error that leaves open whether the sale was written must stay apart from a
                // plain failure, since charging the cart again as a new sale could record it
                // twice.
                r.etat = e.issueInconnue() ? IssueVente::Etat::inconnue : IssueVente::Etat::echec;
                // A refusal worded for the cashier (a restore in progress, a value too large, a
                // lost connection) is shown as it stands; the server's own text stays general.
                r.message = e.messagePourUtilisateur() ? e.message() : messageEchecEnregistrement;
            } catch (const std::exception&) {
                r.message = messageEchecEnregistrement;
            }
            return r;
        },
        [this](const IssueVente& r) {
            finEcriture();
            switch (r.etat) {
            case IssueVente::Etat::enregistree: {
                enregistreeLe_ = Horloge::maintenant();
                encaissement_.enregistree();
                majTpe();
                // The account's balance as the sale left it, for the next time it is chosen.
                const std::optional<int> client = encaissement_.instantane()->donnees().clientId;
                if (client) _rafraichirClient(*client);
                Q_EMIT venteEnregistree(r.folioId);
                _apresVente(r.folioId);
                return;
            }
            case IssueVente::Etat::inconnue:
                // No `finEncaissement` here: the screen stays locked until the cashier retries or
                // abandons the cart.
                encaissement_.inconnue();
                _proposerIssueInconnue();
                return;
            case IssueVente::Etat::refusee:
            case IssueVente::Etat::echec:
                // Only a failure is caught here. A refusal on a retry goes on below and ends the
                // checkout, because it settles what became of the sale.
                if (encaissement_.reprise() && r.etat == IssueVente::Etat::echec) {
                    // A retry that failed says nothing of the first attempt: still unknown,
                    // the same token for the next retry.
                    encaissement_.echouee();
                    _proposerIssueInconnue();
                    return;
                }
                erreur(r.message);
                if (r.creditEpuise) _clientARechoisir();
                if (const std::optional<double> carte = encaissement_.carteApprouvee()) {
                    // The button stays disabled until the cashier has read this.
                    dialogueChoix(this, QStringLiteral("dialogueCarteDebitee"), QStringLiteral("Paiement carte"),
                                       QStringLiteral("La carte a été débitée de %1 mais la vente n'a pas été "
                                                      "enregistrée. Le paiement reste attaché à ce panier : "
                                                      "encaissez-le de nouveau sans repasser la carte.")
                                           .arg(Formatters::montant(*carte)),
                                       {QStringLiteral("OK")}, [this, etat = r.etat](const QString&) {
                                           // `etat` was copied because `r` is gone by the time
                                           // this dialog is answered. The state changes only now,
                                           // which is what holds the lock until then.
                                           if (etat == IssueVente::Etat::refusee) encaissement_.refusee();
                                           else encaissement_.echouee();
                                           finEncaissement();
                                       });
                    return;
                }
                if (r.etat == IssueVente::Etat::refusee) encaissement_.refusee();
                else encaissement_.echouee();
                finEncaissement();
                return;
            }
        },
        [this](const QString& message) {
            finEcriture();
            erreur(message);
            encaissement_.echouee();
            // An earlier attempt may still be in doubt; if so, the cashier is asked again instead
            // of the screen being unlocked.
            if (encaissement_.issueInconnue()) _proposerIssueInconnue();
            else finEncaissement();
        });
}

void VenteScreen::_proposerIssueInconnue()
{
    majVerrou();
    erreur(ReglesEncaissement::messageIssueInconnue);
    proposerIssueInconnue(
        this, QStringLiteral("Vente peut-être enregistrée"), ReglesEncaissement::messageIssueInconnue,
        [this] {
            if (encaissement_.reessayer()) _enregistrerVente(); // the same token: recorded once
        },
        [this] { _abandonnerPanier(); },
        ReglesEncaissement::libelleAbandonPanier, ReglesEncaissement::questionAbandonPanier);
}

void VenteScreen::_abandonnerPanier()
{
    // The cart goes with its token and any card share approved for it: the next customer's
    // card is asked of the terminal again.
    if (!encaissement_.abandonner()) return;
    // The cart is emptied while the screen is still locked, so the pay button does not come back
    // for a cart that was given up.
    _reset();
    finEncaissement();
}

// Chains what follows a recorded sale: the credit note's ticket if there is one, thanks on the
// display, the drawer, the receipt dialog, then the reset. The snapshot is copied into `suite`,
// which may run much later, after a dialog.
void VenteScreen::_apresVente(int folioId)
{
    const InstantaneVente s = *encaissement_.instantane();
    auto suite = [this, folioId, s] {
        _afficheur({QStringLiteral("** MERCI **"), QStringLiteral("Bonne journee !"), true, 0});
        if (ReglesEncaissement::ouvrirTiroir(s.montants))
            lancerTache(
                this, [tiroir = dependances_.tiroir] { return tiroir->ouvrirTiroir(); },
                // Fallback: a drawer that does not open changes nothing to the recorded sale.
                [](const std::optional<QString>&) {}, [](const QString&) {});
        // The reset waits for the receipt dialog's continuation, and unlocking comes after the
        // reset, so the next sale cannot start on the old cart.
        _dialogImpression(folioId, [this] {
            _reset();
            _rafraichirReservations();
            _rafraichirStock();
            finEncaissement();
            // The next customer's first code goes to the barcode field, not to the amount typed last.
            if (isVisible()) _focusPremierChamp();
        });
    };
    if (!(s.avoirTropPercu > 0)) {
        suite();
        return;
    }
    // The credit note was written with the sale; it is read back for its ticket.
    information(QStringLiteral("Avoir de %1 enregistré").arg(Formatters::montant(s.avoirTropPercu)));
    struct Lu {
        std::optional<Avoir> avoir;
        ConfigCave config;
    };
    lancerTache(
        this,
        [f = dependances_.operations.avoirDeVente, c = dependances_.source.config, folioId] {
            return Lu{f ? f(folioId) : std::nullopt, c ? c() : ConfigCave::vide()};
        },
        [this, suite](const Lu& lu) {
            // With no credit note read back there is no ticket to offer, but the sale's flow must
            // still go on to its end.
            if (!lu.avoir) {
                suite();
                return;
            }
            Q_EMIT avoirCree(lu.avoir->id);
            _dialogTicketAvoir(*lu.avoir, lu.config, suite);
        },
        // The sale and its credit note are recorded: only their ticket is missing.
        [this, suite](const QString& message) {
            erreur(message);
            suite();
        });
}

// Readies the screen for the next customer. The client is cleared in the state before the header
// is synchronised, so the header does not keep showing the last one. The display gets its welcome
// lines with the amount set to 0.
void VenteScreen::_reset()
{
    _viderPanier();
    etat_.reinitialiserClient();
    produitSelectionne_.reset();
    saisie_->effacer();
    modeleProduits_->setSelection(std::nullopt);
    paiement_->reinitialiser();
    entete_->synchroniser();
    _initRemise(); // the next sale starts with the default discount again
    LignesAfficheur accueil = EtatVente::accueil(nomBoutique_);
    accueil.montant = 0;
    _afficheur(accueil);
}
