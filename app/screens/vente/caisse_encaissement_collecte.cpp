#include "screens/vente/caisse_encaissement_screen.h"

#include "core/utils/formatters.h"
#include "core/utils/tache.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/tentative_ecriture.h"
#include "screens/vente/caisse_encaissement_interne.h"
#include "screens/vente/encaissement_vente.h"
#include "services/vente/caisse_encaissement_service.h"

#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QtConcurrent/QtConcurrentRun>

// Cancelling and sending back a folio, and its collection with the token that makes a retry
// record it once.

using namespace EncaissementCaisse;

struct CaisseEncaissementScreen::IssueEncaissement {
    std::optional<CaisseEncaissementService::ResultatEncaissement> resultat;
    QString erreur; // the message shown when nothing came back
    bool inconnue = false; // the commit got no answer
    bool refusee = false;  // refused after the token's row: nothing recorded
    bool creditEpuise = false; // refused: the client's credit is less than the collection used
    bool folioModifie = false; // refused: the seller changed the folio since it was read
};

// --- cancelling, sending back ------------------------------------------------------------

void CaisseEncaissementScreen::annuler(const VenteAEncaisser& vente)
{
    if (occupe()) return;
    const int id = vente.id;
    QDialog* question = demanderConfirmation(
        this, QStringLiteral("Annuler cette vente ?"),
        QStringLiteral("Le stock déjà décrémenté (part livrée) sera restitué. Cette action est irréversible."),
        QStringLiteral("Annuler la vente"),
        [this, id](bool oui) {
            if (oui) annulerConfirme(id);
        },
        true, QStringLiteral("Retour"));
    question->setObjectName(QStringLiteral("confirmationAnnulation"));
}

void CaisseEncaissementScreen::annulerConfirme(int id)
{
    if (occupe()) return;
    DatabaseService* db = dep_.db;
    actionEnCours_ = true;
    majOccupation();
    lancerTache(
        this, [db, id] { return CaisseEncaissementService(*db).annuler(id); },
        [this, id](bool ok) {
            actionEnCours_ = false;
            majOccupation();
            if (!ok) {
                snack(QStringLiteral("Erreur lors de l'annulation"), true);
                return;
            }
            folioSorti(id, QStringLiteral("Vente annulée, stock restitué"));
        },
        [this](const QString&) {
            actionEnCours_ = false;
            majOccupation();
            snack(QStringLiteral("Erreur lors de l'annulation"), true);
        });
}

void CaisseEncaissementScreen::renvoyer(const VenteAEncaisser& vente)
{
    if (occupe()) return;
    DatabaseService* db = dep_.db;
    const int id = vente.id;
    actionEnCours_ = true;
    majOccupation();
    lancerTache(
        this, [db, id] { return CaisseEncaissementService(*db).renvoyerAuVendeur(id); },
        [this, id](bool ok) {
            actionEnCours_ = false;
            majOccupation();
            if (!ok) {
                snack(QStringLiteral("Erreur"), true);
                return;
            }
            folioSorti(id, QStringLiteral("Vente renvoyée au poste de vente pour correction"));
        },
        [this](const QString&) {
            actionEnCours_ = false;
            majOccupation();
            snack(QStringLiteral("Erreur"), true);
        });
}

void CaisseEncaissementScreen::folioSorti(int id, const QString& message, bool erreur)
{
    snack(message, erreur);
    if (selection_ && selection_->id == id) {
        selection_.reset();
        lignes_.clear();
        majDetail();
    }
    charger(true);
}

// --- collection --------------------------------------------------------------------------

void CaisseEncaissementScreen::encaisser()
{
    // The folio is collected as shown, once read as it is now.
    if (!selection_ || occupe() || chargementDetail_) return;
    const std::optional<int> caisse = dep_.caisseId ? dep_.caisseId() : std::nullopt;
    if (!caisse) {
        alerterCaisseRequise(this, QStringLiteral("Vous devez être rattaché à une caisse pour encaisser une vente."));
        return;
    }
    const SaisiePaiement s = saisie();
    const MontantsPaiement m = montants();
    const QString nomSaisi = nomClient_->text().trimmed();
    if (const std::optional<QString> refus = ReglesCaisseEncaissement::verifier(s, m, modePaiement_ == credit,
                                                                                     client_.has_value(), nomSaisi)) {
        snack(*refus, true);
        return;
    }

    const VenteAEncaisser& vente = *selection_;
    Collecte c;
    c.montants = m;
    c.avecClient = client_.has_value();
    c.clientNom = nomSaisi.isEmpty() ? vente.client_nom : nomSaisi;
    c.nomSaisi = nomSaisi;
    c.telephone = vente.client_tel;
    c.creerClient = modePaiement_ == credit && !c.avecClient;
    CaisseEncaissementService::DonneesEncaissement& e = c.donnees;
    e.caisseId = caisse;
    e.folioId = vente.id;
    e.version = vente.version; // the lines, total and client shown are of this version
    e.modeEcran = modePaiement_;
    if (statutLivraisonCorrige_ != vente.statut_livraison) e.statutLivraisonCorrige = statutLivraisonCorrige_;
    e.montantCarte = m.carteVal;
    e.montantEspeces = m.especesVal;
    e.montantMobile = m.mobileVal;
    e.montantRecu = m.montantPaye;
    e.remise = m.remise;
    e.soldeUtilise = m.soldeUtilise;
    e.versCompte = modePaiement_ == credit ? 0.0 : m.versCompteVal;
    e.clientNom = c.clientNom;
    e.createurId = userId_;
    encaissement_.commencer(c);
    encaissement_.instantane()->donnees.jeton = encaissement_.jeton();
    lancerEncaissement();
}

// Runs the collection taken, with its token: the first attempt and every retry after an
// unknown outcome.
void CaisseEncaissementScreen::lancerEncaissement()
{
    majMontants();
    const Collecte c = *encaissement_.instantane();
    lancerTache(
        this,
        [c, f = dep_.encaisser]() mutable {
            IssueEncaissement issue;
            CaisseEncaissementService::DonneesEncaissement e = c.donnees;
            // Found or created with the collection, never without it.
            if (c.creerClient)
                e.clientPassage = VenteService::DonneesVente::ClientPassage{c.nomSaisi, c.telephone};
            try {
                issue.resultat = f ? f(e) : std::nullopt;
                if (!issue.resultat) issue.erreur = QStringLiteral("Erreur lors de l'encaissement");
            } catch (const CaisseEncaissementService::FolioModifie& ex) {
                // Checked under the folio's lock after the token's row: nothing recorded.
                issue.refusee = true;
                issue.folioModifie = true;
                issue.erreur = ex.message();
            } catch (const CreditInsuffisantException& ex) {
                // Checked after the token's row: nothing of this collection, nor of an
                // earlier attempt, was recorded.
                issue.refusee = true;
                issue.creditEpuise = true;
                issue.erreur = ex.message();
            } catch (const ErreurBd& ex) {
                issue.inconnue = ex.issueInconnue();
                issue.erreur = ex.issueInconnue()
                                   ? QStringLiteral("La connexion a été perdue pendant l'encaissement : il a peut-être "
                                                    "été enregistré. Réessayez : il ne sera pas encaissé deux fois.")
                                   // A refusal worded for the cashier is shown as it stands.
                                   : ex.messagePourUtilisateur() ? ex.message()
                                                                 : QStringLiteral("Erreur lors de l'encaissement");
            } catch (const Erreur& ex) {
                // The till being closed, too little stock to deliver: their own text.
                issue.refusee = true;
                issue.erreur = ex.message();
            }
            return issue;
        },
        [this](const IssueEncaissement& issue) {
            if (!issue.resultat) {
                if (issue.inconnue) encaissement_.inconnue();
                else if (issue.refusee) encaissement_.refusee();
                else encaissement_.echouee();
                if (issue.creditEpuise && client_) {
                    // The cashier decides again on the credit the account holds now.
                    const QSignalBlocker bloque(utiliserSolde_);
                    utiliserSolde_->setChecked(false);
                    rafraichirClient(client_->id);
                }
                majMontants();
                snack(issue.erreur, true);
                if (encaissement_.issueInconnue()) proposerIssueInconnue();
                // The folio as its seller left it, for the cashier to check before collecting.
                if (issue.folioModifie && encaissement_.enSaisie()) chargerLignes();
                Q_EMIT encaissementTermine();
                return;
            }
            // Recorded now or by an earlier attempt (found by its token): the same ending.
            const Collecte c = *encaissement_.instantane();
            const MontantsPaiement& m = c.montants;
            encaissement_.enregistree();
            encaissement_.terminer();
            const int folioId = issue.resultat->folioId;
            if (m.especesVal > 0 && dep_.tiroir) {
                // Not waited for; the drawer bounds its own time and its answer is ignored.
                std::shared_ptr<TiroirVente> tiroir = dep_.tiroir;
                (void)QtConcurrent::run(&poolAttente(), [tiroir] { (void)tiroir->ouvrirTiroir(); });
            }
            if (!c.avecClient && m.versCompteVal > 0 && issue.resultat->avoirId) {
                snack(QStringLiteral("Vente encaissée. Avoir de %1 enregistré.").arg(Formatters::montant(m.versCompteVal)));
                if (issue.resultat->avoir) imprimerAvoir(*issue.resultat->avoir);
            } else {
                snack(QStringLiteral("Vente encaissée"));
            }
            selection_.reset();
            lignes_.clear();
            majOccupation();
            majFile();
            majDetail();
            charger(true);
            Q_EMIT encaissementTermine();
            imprimerTicketCaisse(dep_.userNomComplet ? dep_.userNomComplet() : QString(), c.clientNom, folioId,
                                 m.totalApresRemise);
        },
        [this](const QString& message) {
            encaissement_.echouee();
            majMontants();
            snack(message, true);
            if (encaissement_.issueInconnue()) proposerIssueInconnue();
            Q_EMIT encaissementTermine();
        });
}

// The collection may be recorded: the folio stays shown and locked until a retry with its
// token tells, or the cashier gives it up (its lock released; a reload shows whether it is
// still pending).
void CaisseEncaissementScreen::proposerIssueInconnue()
{
    ::proposerIssueInconnue(
        this, QStringLiteral("Encaissement peut-être enregistré"), ReglesEncaissement::messageIssueInconnue,
        [this] {
            if (encaissement_.reessayer()) lancerEncaissement();
        },
        [this] {
            if (!encaissement_.abandonner()) return;
            if (selection_) lacherFolio(selection_->id);
            selection_.reset();
            lignes_.clear();
            majFile();
            majDetail();
            majOccupation();
            charger(true);
        },
        ReglesEncaissement::libelleAbandonPanier, ReglesEncaissement::questionAbandonPanier);
}
