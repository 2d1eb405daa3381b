/*
 * Opens a folio for the cashier and keeps the payment fields, the amounts and the buttons in step
 * with it. A chosen folio is first claimed in the database, then shown from the queue's row, then
 * read again and replaced by what was read; collecting stays disabled during that read. Database
 * work runs in background tasks, whose callbacks compare a selection number or an id with the
 * present state, because the cashier may have moved on. The amounts due are not stored: montants()
 * computes them from the fields at each call. A full redraw goes from majDetail() to majMontants()
 * to majOccupation().
 */
#include "screens/vente/caisse_encaissement_screen.h"

#include "core/utils/formatters.h"
#include "core/utils/tache.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/echec_chargement.h"
#include "screens/vente/caisse_encaissement_interne.h"
#include "screens/vente/couleurs_vente.h"
#include "services/vente/caisse_encaissement_service.h"
#include "services/clients/clients_service.h"

#include <QButtonGroup>
#include <QDebug>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>

// The folio opened, its delivery choice, its lines and the payment fields with their amounts.

using namespace EncaissementCaisse;

namespace {

void marquerErreur(QLineEdit* champ)
{
    // Same test and preset as verifier(). Once the text is valid again, the empty style sheet
    // takes the red border away.
    const bool faux = ReglesPaiement::erreurChamp(champ->text(), ReglesPaiement::encaissementCaisse).has_value();
    champ->setStyleSheet(faux ? QStringLiteral("QLineEdit { border: 1px solid %1; }").arg(CouleursVente::rouge().name())
                              : QString());
}

// The name a walk-in folio offers for the client's field: none for an account's folio or a
// name that names nobody.
QString nomPassage(const VenteAEncaisser& v)
{
    // appliquerFolio() compares the field with this result to tell an offered name from a typed
    // one, so it has to stay trimmed like the text it is compared with.
    return !v.client_id && !Client::nomPassageAnonyme(v.client_nom) ? v.client_nom.trimmed() : QString();
}

} // namespace

// What the background read of chargerLignes() brings back, handed over in one piece so that folio,
// lines and balance change together.
struct CaisseEncaissementScreen::FolioLu {
    std::optional<CaisseEncaissementService::FolioOuvert> folio; // none: no longer pending
    std::optional<Client> client; // the folio's account, read with it (none when unreadable)
};

// --- selection ---------------------------------------------------------------------------

void CaisseEncaissementScreen::selectionner(const VenteAEncaisser& vente)
{
    // The user's id is dereferenced below, so nothing can be claimed without one.
    if (!userId_ || occupe()) return;
    if (verrouilleeParAutre(vente)) {
        snack(QStringLiteral("Cette vente est en cours de traitement par %1.").arg(nomDetenteur(vente)), true);
        return;
    }
    // Filled only when moving to a different folio: choosing 7 while 5 is shown releases 5, but
    // choosing 7 again while it is shown releases nothing.
    const std::optional<int> precedente =
        selection_ && selection_->id != vente.id ? std::optional<int>(selection_->id) : std::nullopt;
    DatabaseService* db = dep_.db;
    const int utilisateur = *userId_;
    // Lets the callback recognise a late answer. If two choices take numbers 1 and 2, the answer
    // to the first finds 2 in numeroSelection_ and cannot replace the folio chosen after it.
    const quint64 numero = ++numeroSelection_;
    lancerTache(
        this,
        [db, precedente, vente, utilisateur] {
            CaisseEncaissementService service(*db);
            // Both calls share one task, so the release comes before the new claim.
            if (precedente) service.deselectionner(*precedente, utilisateur);
            return service.selectionner(vente.id, utilisateur);
        },
        [this, vente, numero](const QVariantMap& reponse) {
            if (numero != numeroSelection_) return;
            if (occupe() && reponse.value(QStringLiteral("success")).toBool()) {
                // A collection began on the folio shown meanwhile: this one is let go.
                lacherFolio(vente.id);
                return;
            }
            if (reponse.value(QStringLiteral("success")).toBool()) {
                ouvrir(vente);
                return;
            }
            const QString message = reponse.value(QStringLiteral("message")).toString();
            snack(message.isEmpty() ? QStringLiteral("Impossible d'ouvrir cette vente") : message, true);
            // The queue on screen may no longer match the database when a claim is refused, so it
            // is read again.
            charger(true);
        },
        [this](const QString& message) { snack(message, true); });
}

// Starts a fresh entry on a folio already claimed by selectionner(). Every payment field goes back
// to its initial value, so no amount, discount or use of credit typed for the previous client
// carries over to this one.
void CaisseEncaissementScreen::ouvrir(const VenteAEncaisser& vente)
{
    selection_ = vente;
    client_ = trouverClient(vente.client_id);
    // Set before majDetail() runs, so that the emptied lines are not taken for an empty sale;
    // encaisser() also returns at once while it is true.
    chargementDetail_ = true;
    lignes_.clear();
    modePaiement_ = cash;
    // The fields are reset one by one. Without the blockers, whatever listens to them would run on
    // a mix of two folios; the amounts are recomputed once instead, through majDetail().
    const QSignalBlocker b1(montantRecu_), b2(mobile_), b3(carte_), b4(versCompte_), b5(remiseFcfa_), b6(remisePct_),
        b7(utiliserSolde_);
    montantRecu_->clear();
    montantRecuSaisi_ = false;
    mobile_->setText(QStringLiteral("0"));
    carte_->setText(QStringLiteral("0"));
    versCompte_->setText(QStringLiteral("0"));
    remiseFcfa_->setText(QStringLiteral("0"));
    remisePct_->clear();
    nomClient_->setText(nomPassage(vente));
    utiliserSolde_->setChecked(false);
    remiseEnPourcent_ = false;
    // Equal to the folio's own status means no correction: encaisser() sends this value only when
    // the two differ.
    statutLivraisonCorrige_ = vente.statut_livraison;
    encaissement_.abandonner(); // a token of another folio's attempt, never recorded
    majFile();
    majDetail();
    // The list may be older than the folio: its row, lines and client as they are now.
    chargerLignes();
}

// Reads the shown folio again, with its lines and its client's balance. It runs on opening, and
// again when a collection is refused because the folio has changed since it was read.
void CaisseEncaissementScreen::chargerLignes()
{
    if (!selection_) return;
    chargementDetail_ = true;
    echecLignes_.reset();
    majPanier();
    majOccupation();
    DatabaseService* db = dep_.db;
    const int id = selection_->id;
    lancerTache(
        this,
        [db, id] {
            FolioLu lu;
            lu.folio = CaisseEncaissementService(*db).ouvrirVente(id);
            if (lu.folio && lu.folio->vente.client_id) {
                // Caught here so that an unreadable account does not lose the folio: lu.client
                // stays empty and the folio is still returned.
                try {
                    lu.client = ClientsService(*db).lireClient(*lu.folio->vente.client_id);
                } catch (const std::exception& e) {
                    // Fallback: the account as the queue read it; a credit spent meanwhile is refused by the write.
                    qDebug().noquote() << "[ENCAISSEMENT] client :" << messageErreur(e);
                }
            }
            return lu;
        },
        [this, id](const FolioLu& lu) {
            if (!selection_ || selection_->id != id) return; // a folio no longer shown
            chargementDetail_ = false;
            if (!lu.folio) {
                // Collected, taken back or cancelled meanwhile.
                folioSorti(id, QStringLiteral("Cette vente vient d'être traitée (encaissée, renvoyée ou annulée)."), true);
                return;
            }
            appliquerFolio(lu);
        },
        [this, id](const QString& message) {
            if (!selection_ || selection_->id != id) return;
            chargementDetail_ = false;
            echecLignes_ = message;
            majPanier();
            majOccupation();
        });
}

// Replaces the folio shown by the one just read, while keeping what the cashier typed. Both
// selection_ and lu.folio are dereferenced without a test: chargerLignes() has checked them before
// calling.
void CaisseEncaissementScreen::appliquerFolio(const FolioLu& lu)
{
    // A copy, because selection_ is overwritten next and the comparisons below need the old
    // values.
    const VenteAEncaisser avant = *selection_;
    const VenteAEncaisser& vente = lu.folio->vente;
    selection_ = vente;
    lignes_ = lu.folio->lignes;
    if (lu.client) {
        // The list gets the same balance, so clients_ and client_ do not disagree about one
        // account.
        for (Client& c : clients_)
            if (c.id == lu.client->id) c.solde = lu.client->solde;
    }
    client_ = lu.client ? lu.client : trouverClient(vente.client_id);

    // What was typed stays where it still applies to the folio as it is now.
    const QSignalBlocker b1(nomClient_), b2(utiliserSolde_), b3(remiseFcfa_), b4(remisePct_);
    // Another client's credit is never spent on the first one's say-so.
    if (avant.client_id != vente.client_id) utiliserSolde_->setChecked(false);
    // A field still equal to the name offered was not edited and follows the folio. If A was
    // offered and the cashier typed B, B stays even when the folio now offers C.
    if (nomClient_->text().trimmed() == nomPassage(avant)) nomClient_->setText(nomPassage(vente));
    // The same rule for delivery: only a choice that differed from the old status is a correction
    // worth keeping.
    if (statutLivraisonCorrige_ == avant.statut_livraison) statutLivraisonCorrige_ = vente.statut_livraison;
    if (avant.montant_total != vente.montant_total) {
        const ReglesPaiement::Reglages& r = ReglesPaiement::encaissementCaisse;
        if (remiseEnPourcent_) {
            // The form typed last is kept and the other derived from it. A discount of 10 % on 20
            // 000 is 2 000, and becomes 1 500 when the total falls to 15 000.
            remiseFcfa_->setText(ReglesPaiement::pourcentVersMontant(remisePct_->text(), vente.montant_total, r));
        } else {
            // A discount above the new total no longer applies: it would give the sale away.
            if (ReglesPaiement::valeurChamp(remiseFcfa_->text(), r) > vente.montant_total)
                remiseFcfa_->setText(QStringLiteral("0"));
            // Here the amount leads: 2 000 stays 2 000, and its percentage goes from 10 to 20 when
            // the total falls from 20 000 to 10 000.
            remisePct_->setText(ReglesPaiement::montantVersPourcent(remiseFcfa_->text(), vente.montant_total, r));
        }
    }
    majFile();
    majDetail();
}

// Reads one account's balance again without touching the folio or its lines, after a collection
// was refused for lack of credit.
void CaisseEncaissementScreen::rafraichirClient(int clientId)
{
    DatabaseService* db = dep_.db;
    lancerTache(
        this, [db, clientId] { return ClientsService(*db).lireClient(clientId); },
        [this, clientId](const std::optional<Client>& lu) {
            if (!lu) return;
            for (Client& c : clients_)
                if (c.id == clientId) c.solde = lu->solde;
            // The answer may come once another folio is shown or a new attempt has started. The
            // list above is updated all the same, but the amounts on screen change only while this
            // client's folio is being entered.
            if (!encaissement_.enSaisie() || !client_ || client_->id != clientId) return;
            client_->solde = lu->solde;
            majMontants();
        },
        [](const QString& message) {
            // Fallback: the balance read with the queue stays; a collection on a credit spent meanwhile is refused by its write.
            qDebug().noquote() << "[ENCAISSEMENT] client :" << message;
        });
}

void CaisseEncaissementScreen::choisirLivraison(const QString& statut)
{
    if (!encaissement_.saisieAutorisee()) return;
    // Only noted here: stock moves with the collection, which carries this correction.
    statutLivraisonCorrige_ = statut;
    majDetail();
}

void CaisseEncaissementScreen::choisirMode(const QString& mode)
{
    if (!encaissement_.saisieAutorisee()) return;
    if (mode == credit && modePaiement_ != credit) {
        // Nothing is put aside on a credit sale.
        const QSignalBlocker b(versCompte_);
        // The blocker's scope ends before the mode changes, so clearing this field does not
        // trigger a computation under the old mode.
        versCompte_->setText(QStringLiteral("0"));
    }
    // Set before majMontants(), which reads it through montants().
    modePaiement_ = mode;
    majMontants();
}

void CaisseEncaissementScreen::evaluerModePaiement()
{
    if (!selection_ || !encaissement_.saisieAutorisee()) return;
    // The rules judge the amount received against the amounts computed in the present mode; no
    // value means the mode stays as it is.
    const std::optional<QString> mode = ReglesPaiement::modeApresSaisie(montantRecu_->text(), montants(), modePaiement_,
                                        ReglesPaiement::encaissementCaisse);
    if (!mode) return;
    choisirMode(*mode);
    if (*mode == credit) snack(ReglesPaiement::messageModeCredit);
}

void CaisseEncaissementScreen::syncRemiseFcfaVersPct()
{
    if (syncRemiseEnCours_ || !selection_) return;
    // Writing the other discount field may call its own handler, which would convert back and
    // overwrite what is being typed. While the flag is up, either method returns at once.
    syncRemiseEnCours_ = true;
    // Tells appliquerFolio() which form to keep if the folio's total changes.
    remiseEnPourcent_ = false;
    remisePct_->setText(ReglesPaiement::montantVersPourcent(remiseFcfa_->text(), selection_->montant_total,
                                                         ReglesPaiement::encaissementCaisse));
    majMontants();
    syncRemiseEnCours_ = false;
}

void CaisseEncaissementScreen::syncRemisePctVersFcfa()
{
    if (syncRemiseEnCours_ || !selection_) return;
    syncRemiseEnCours_ = true;
    remiseEnPourcent_ = true;
    // With a total of 12 000, typing 5 writes 600 in the amount field.
    remiseFcfa_->setText(ReglesPaiement::pourcentVersMontant(remisePct_->text(), selection_->montant_total,
                                                          ReglesPaiement::encaissementCaisse));
    majMontants();
    syncRemiseEnCours_ = false;
}

// --- detail ------------------------------------------------------------------------------

void CaisseEncaissementScreen::majDetail()
{
    if (!selection_) {
        pilesDetail_->setCurrentIndex(0);
        return;
    }
    const VenteAEncaisser& v = *selection_;
    pilesDetail_->setCurrentWidget(detail_);
    // An account's name is shown as fixed text and a walk-in's in an editable field; one of the
    // two is visible at a time.
    nomClientFixe_->setVisible(client_.has_value());
    nomClientFixe_->setText(v.client_nom);
    nomClient_->setVisible(!client_.has_value());
    telephone_->setText(v.client_tel);
    telephone_->setVisible(!v.client_tel.isEmpty());
    origine_->setText(QStringLiteral("%1  •  %2").arg(v.poste_nom, dateHeure(v.created_at)));
    livre_->setChecked(statutLivraisonCorrige_ == livre);
    nonLivre_->setChecked(statutLivraisonCorrige_ == nonLivre);
    const bool change = statutLivraisonCorrige_ != v.statut_livraison;
    avertissement_->setVisible(change);
    // The text is set in both cases but seen only when the choice differs from the folio: going
    // from not delivered to delivered shows the first message, the reverse shows the second.
    avertissement_->setText(statutLivraisonCorrige_ == livre
                                ? QStringLiteral("Le stock restant sera décrémenté à l'encaissement.")
                                : QStringLiteral("Le stock déjà décrémenté sera restitué à l'encaissement."));
    majPanier();
    majMontants();
}

void CaisseEncaissementScreen::majPanier()
{
    // The order matters: loading hides an earlier failure, and a failure hides the empty page, so
    // lines not yet read or not readable are never presented as a sale without articles.
    if (chargementDetail_) {
        pilePanier_->setCurrentIndex(0);
        return;
    }
    if (echecLignes_) {
        echecPanier_->setDetail(*echecLignes_);
        pilePanier_->setCurrentWidget(echecPanier_);
        return;
    }
    if (lignes_.isEmpty()) {
        pilePanier_->setCurrentWidget(panierVide_);
        return;
    }
    pilePanier_->setCurrentWidget(panier_);
    panier_->setRowCount(int(lignes_.size()));
    for (int i = 0; i < lignes_.size(); ++i) {
        const LigneVente& l = lignes_.at(i);
        const double colis = l.produit.qte_par_colis;
        const bool lot = l.venteEnLot;
        // Quantity and price are held per unit and shown per lot: 24 units at 500 in lots of 12
        // read as 2 lots at 6 000. The colis > 0 test avoids dividing by zero and leaves the
        // quantity in units.
        const QString textes[] = {
            l.produit.nom,
            lot ? QStringLiteral("Lot %1").arg(Formatters::quantite(colis)) : QStringLiteral("Unité"),
            Formatters::montant(lot ? l.prixUnitaire * colis : l.prixUnitaire),
            Formatters::quantite(lot && colis > 0 ? l.quantite / colis : l.quantite),
            Formatters::montant(l.montant()),
        };
        for (int c = 0; c < 5; ++c) {
            auto* item = new QTableWidgetItem(textes[c]);
            item->setTextAlignment((c >= 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            // The table takes ownership of the item and deletes the one it replaces, so filling it
            // again leaks nothing.
            panier_->setItem(i, c, item);
        }
    }
}

SaisiePaiement CaisseEncaissementScreen::saisie() const
{
    // Texts are passed on unparsed, so verifier() and the computation start from the same input.
    return {.remisePourcent = remisePct_->text(),
            .remiseMontant = remiseFcfa_->text(),
            .montantPaye = montantRecu_->text(),
            .mobile = mobile_->text(),
            .carte = carte_->text(),
            .versCompte = versCompte_->text()};
}

// Every field counts as typed here, shown or not (ReglesPaiement::encaissementCaisse), so
// the settings that hide the discount, Mobile Money and card change no amount.
MontantsPaiement CaisseEncaissementScreen::montants() const
{
    // Without an account there is no balance at all, which is not the same as a balance of 0.
    return MontantsPaiement::calculer(selection_ ? selection_->montant_total : 0.0,
                                      client_ ? std::optional<double>(client_->solde) : std::nullopt, saisie(),
                                      {.credit = modePaiement_ == credit, .utiliserSolde = utiliserSolde_->isChecked()},
                                      ReglesPaiement::encaissementCaisse);
}

// Recomputes and shows everything that depends on the payment fields. It writes no text into those
// fields, so it can run while the cashier is typing.
void CaisseEncaissementScreen::majMontants()
{
    if (!selection_) return;
    const MontantsPaiement m = montants();
    const bool enCredit = modePaiement_ == credit;
    total_->setText(Formatters::montant(m.total));
    // Until the settings are read the discount stays hidden, whereas the Mobile Money and card
    // rows below are shown.
    ligneRemise_->setVisible(config_ && config_->remiseActivee);
    ligneSolde_->setVisible(m.soldeDisponible > 0);
    texteSolde_->setText(
        QStringLiteral("Utiliser le solde du compte (%1 disponible)").arg(Formatters::montant(m.soldeDisponible)));
    net_->setText(Formatters::montant(m.netARegler));
    modeComplet_->setChecked(!enCredit);
    modeCredit_->setChecked(enCredit);
    libelleMontant_->setText(enCredit ? QStringLiteral("Avance reçue") : QStringLiteral("Montant reçu"));
    methodes_->setVisible(m.montantPaye > 0);
    especes_->setText(Formatters::montant(m.especesVal));
    ligneMobile_->setVisible(!config_ || config_->mobileMoneyActif);
    ligneCarte_->setVisible(!config_ || config_->carteActif);
    blocComptant_->setVisible(!enCredit && m.montantPaye > 0);
    vousLuiDevez_->setText(Formatters::montant(m.vousLuiDevez));
    // An overpayment put aside goes to the client's account or, for a walk-in, becomes a credit
    // note.
    libelleVersCompte_->setText(client_ ? QStringLiteral("Vers compte") : QStringLiteral("Avoir"));
    rendu_->setText(Formatters::montant(m.montantRendu));
    blocCredit_->setVisible(enCredit);
    resteAPayer_->setText(Formatters::montant(m.resteAPayer));

    bool faux = false;
    for (QLineEdit* c : {montantRecu_, mobile_, carte_, versCompte_, remiseFcfa_, remisePct_}) {
        // Run for every field without stopping at the first error, so that all the wrong ones are
        // outlined together.
        marquerErreur(c);
        faux = faux || ReglesPaiement::erreurChamp(c->text(), ReglesPaiement::encaissementCaisse).has_value();
    }
    erreurChamps_->setText(faux ? QStringLiteral("Montant invalide : saisissez un nombre positif.") : QString());
    // Has to come before majOccupation(), which enables collecting only if this label is hidden.
    // It asks isHidden(), since isVisible() would also be false when a parent is not shown.
    erreurChamps_->setVisible(faux);
    majOccupation();
}

void CaisseEncaissementScreen::majOccupation()
{
    // The ring stands for a collection being recorded; the locking below follows occupe() instead.
    const bool enCours = encaissement_.enEnregistrement();
    boutonEncaisser_->setText(enCours ? QString() : QStringLiteral("Encaisser"));
    anneauEncaissement_->setVisible(enCours);
    // The folio and its amounts stay as taken until the outcome is known.
    const bool libre = !occupe();
    // Nothing is collected before the folio shown is read as it is now.
    boutonEncaisser_->setEnabled(libre && erreurChamps_->isHidden() && !chargementDetail_);
    for (QWidget* w : std::initializer_list<QWidget*>{montantRecu_, mobile_, carte_, versCompte_, remiseFcfa_,
                                                      remisePct_, nomClient_, utiliserSolde_, livre_, nonLivre_,
                                                      modeComplet_, modeCredit_, boutonAnnuler_, boutonRenvoyer_})
        w->setEnabled(libre);
    // The queue is locked too, so no other folio can be picked while the outcome is awaited.
    liste_->setEnabled(libre);
}
