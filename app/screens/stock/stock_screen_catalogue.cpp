// The stock screen's catalogue writes: products, stock corrections, flags, deletions,
// categories and shelves.
#include "screens/stock/stock_screen.h"

#include "core/utils/tache.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/ecriture_ecran.h"
#include "screens/shared/issue_ecriture.h"
#include "screens/shared/tentative_ecriture.h"
#include "screens/shared/vues_partagees.h"
#include "screens/stock/onglets/corrections_tab.h"
#include "screens/stock/onglets/flux_produits_tab.h"
#include "screens/stock/onglets/mouvements_tab.h"
#include "screens/stock/onglets/stock_actuel_tab.h"
#include "services/base/auth_service.h"
#include "screens/shared/texte_brut.h"

#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace {
// Hands a result to the caller's continuation if there is one. Several operations accept an empty
// `fin`, for example supprimerProduit, which passes {}.
template <class T>
void appeler(const Suite<T>& fin, T valeur)
{
    if (fin) fin(std::move(valeur));
}
} // namespace

// Saves the product on the worker and, for a creation, sets its initial stocks in the same job, so
// that one Issue tells the screen about both steps. `fin` gets a success as soon as the product
// has an id, even if a stock correction went wrong; the message then says so.
void StockScreen::saveProduit(const SaisieProduit& s, Suite<IssueSaveProduit> fin)
{
    // The job holds its own reference to the service because it may outlive the screen. The
    // session is also read here, before the job starts, and travels by value.
    std::shared_ptr<StockService> service = service_;
    const SessionAuth session = _session();
    struct Issue {
        std::optional<int> id;
        // These defaults mean "nothing went wrong", which is also the right answer for an edit or
        // for a creation without initial stock.
        bool correctionsOk = true;
        bool correctionInconnue = false;
    };
    lancerTache(
        this,
        [corriger = ecritures_.corriger, service, s, session] {
            Issue issue;
            issue.id = service->saveProduit(s.versService());
            // A creation with initial quantities: each one set and journalled "Stock initial".
            auto initial = [&](const QString& stock, double quantite) {
                // Written as a negation so that NaN is skipped along with zero and negative
                // quantities.
                if (!(quantite > 0)) return;
                const IssueEcriture<std::optional<double>> r = essayerEcriture([&] {
                    return corriger(session, stock, QStringLiteral("Stock initial"), *issue.id, quantite, QString());
                });
                // Both flags accumulate over the two stocks: if "boutique" is set and "magasin"
                // refused, correctionsOk ends up false. A failure on the first does not stop the
                // second from being tried.
                issue.correctionInconnue |= r.inconnue;
                issue.correctionsOk &= r.reponse.has_value();
            };
            // Runs only when the save returned an id and the form had none. Editing an existing
            // product therefore never changes its quantities here.
            if (issue.id && !s.id) {
                initial(QStringLiteral("boutique"), s.stockInitialBoutique);
                initial(QStringLiteral("magasin"), s.stockInitialMagasin);
            }
            return issue;
        },
        [this, fin, creation = !s.id](const Issue& issue) {
            if (!issue.id) {
                _snack(QStringLiteral("Erreur lors de l'enregistrement"), true);
                appeler(fin, IssueSaveProduit{});
                return;
            }
            // Reloads even when a correction failed, since the product itself is saved. Of the
            // messages below, the lost connection is tested first: an unknown outcome without a
            // value also clears correctionsOk, and the plain error would hide that the stock may
            // have been set.
            charger(true);
            // The product exists: the form closes, but a stock never set is not reported as done.
            if (issue.correctionInconnue)
                _snack(QStringLiteral("Produit créé, mais la connexion a été perdue pendant la saisie de son stock "
                                      "initial : vérifiez-le avant de le corriger."),
                       true);
            else if (!issue.correctionsOk) _snack(QStringLiteral("Erreur lors de la correction"), true);
            else _snack(creation ? QStringLiteral("Produit créé") : QStringLiteral("Produit modifié"));
            appeler(fin, IssueSaveProduit{true, {}});
        },
        // The save refused for a field's value: the form names it and keeps what was typed.
        [fin](const QString& refus) { appeler(fin, IssueSaveProduit{false, refus}); });
}

void StockScreen::corrigerStock(int produitId, const QString& stock, double quantite, const QString& motif, Suite<bool> fin)
{
    // One token for this correction, kept by its retries after a lost answer.
    _corrigerStock(std::make_shared<TentativeEcriture>(), produitId, stock, quantite, motif, std::move(fin));
}

// Runs one try of a correction. A known outcome ends in `fin`; an unknown one opens a question
// whose retry calls this method again with the same attempt and values, and whose other choice
// gives up. `fin` is not called while that question is pending.
void StockScreen::_corrigerStock(std::shared_ptr<TentativeEcriture> tentative, int produitId, const QString& stock,
                                 double quantite, const QString& motif, Suite<bool> fin)
{
    // The signature is empty because an attempt serves a single correction whose values never
    // change: corrigerStock makes a new attempt for each new one.
    const QString jeton = tentative->commencer(QByteArray());
    const SessionAuth session = _session();
    // After a lost answer (or a retry that failed since), only a retry or giving up remains.
    auto proposer = [this, tentative, produitId, stock, quantite, motif, fin] {
        proposerIssueInconnue(
            this, QStringLiteral("Correction du stock"), ErreurBd::messageIssueInconnue(),
            [this, tentative, produitId, stock, quantite, motif, fin] {
                _corrigerStock(tentative, produitId, stock, quantite, motif, fin);
            },
            [this, tentative, fin] {
                // `fin` gets false although the write may have gone through; the reload is what
                // shows the real quantity.
                tentative->abandonner();
                charger(true); // it may be recorded
                appeler(fin, false);
            });
    };
    lancerTache(
        this,
        [corriger = ecritures_.corriger, session, stock, motif, produitId, quantite, jeton] {
            return essayerEcriture([&] { return corriger(session, stock, motif, produitId, quantite, jeton); });
        },
        [this, tentative, proposer, fin](const IssueEcriture<std::optional<double>>& issue) {
            // The attempt must learn the outcome before saisieVerrouillee is asked. An unknown
            // outcome is tested first so that a lost answer is not counted as a refusal.
            if (issue.inconnue) tentative->issueInconnue();
            else if (issue.reponse) tentative->reussir();
            else tentative->echouer();
            // Tested before the answer is read: after a first try with a lost answer, a retry that
            // fails can leave the attempt locked, and the question then comes back instead of a
            // plain error that would suggest nothing was recorded.
            if (tentative->saisieVerrouillee()) {
                proposer();
                return;
            }
            const std::optional<double>& r = issue.reponse;
            if (r) {
                charger(true);
                _snack(QStringLiteral("Stock corrigé"));
            } else {
                _snack(QStringLiteral("Erreur lors de la correction"), true);
            }
            appeler(fin, r.has_value());
        },
        [this, tentative, proposer, fin](const QString&) {
            // The job itself failed, so there is no issue to read. The same lock test applies,
            // since an earlier try may still be unresolved.
            tentative->echouer();
            if (tentative->saisieVerrouillee()) {
                proposer();
                return;
            }
            _snack(QStringLiteral("Erreur lors de la correction"), true);
            appeler(fin, false);
        });
}

// A product setting that did not reach its row (the product deleted meanwhile, or the write's
// own failure): its text, and the list read again.
void StockScreen::reglageProduitEchoue(const QString& message)
{
    _snack(message, true);
    charger(true);
}

// An absent date is passed to the service as it is. A false answer only shows a message, whereas
// an error goes through reglageProduitEchoue and so also reads the list again.
void StockScreen::setDatePeremption(int produitId, const QString& stock, std::optional<QDate> date)
{
    std::shared_ptr<StockService> service = service_;
    lancerTache(
        this, [=] { return service->setDatePeremption(produitId, stock, date); },
        [this](bool ok) {
            if (ok) charger(true);
            else _snack(QStringLiteral("Erreur lors de l'enregistrement"), true);
        },
        [this](const QString& message) { reglageProduitEchoue(message); });
}

// Has the same three endings as setDatePeremption: silent reload, message alone, or message with
// reload.
void StockScreen::setCodeBalance(int produitId, const QString& code)
{
    std::shared_ptr<StockService> service = service_;
    lancerTache(
        this, [=] { return service->setCodeBalance(produitId, code); },
        [this](bool ok) {
            if (ok) charger(true);
            else _snack(QStringLiteral("Erreur lors de l'enregistrement"), true);
        },
        [this](const QString& message) { reglageProduitEchoue(message); });
}

// Reloads whatever the answer is, so that the row shows the stored value rather than the one just
// clicked.
void StockScreen::toggleVenduAuPoids(int produitId, bool valeur)
{
    std::shared_ptr<StockService> service = service_;
    lancerTache(
        this, [=] { return service->setVenduAuPoids(produitId, valeur); }, [this](bool) { charger(true); },
        [this](const QString& message) { reglageProduitEchoue(message); });
}

// Follows toggleVenduAuPoids: the reload after either answer brings the row back to what is
// stored.
void StockScreen::toggleDecouvert(int produitId, bool valeur)
{
    std::shared_ptr<StockService> service = service_;
    lancerTache(
        this, [=] { return service->setVenteADecouvert(produitId, valeur); }, [this](bool) { charger(true); },
        [this](const QString& message) { reglageProduitEchoue(message); });
}

// Applies the flag through a single service call instead of one per product. The list is read
// again in every ending, failures included, because any row may be showing the wrong state.
void StockScreen::tousDecouvert(bool valeur)
{
    std::shared_ptr<StockService> service = service_;
    lancerTache(
        this, [=] { return service->setTousVenteADecouvert(valeur); },
        [this](bool ok) {
            if (!ok) _snack(QStringLiteral("Erreur lors de l'enregistrement"), true);
            charger(true);
        },
        [this](const QString& message) {
            _snack(message, true);
            charger(true);
        });
}

// Only the id is kept for the answer, because `produit` is a reference that may not last until the
// user replies. The screen may be gone by then too, hence the guarded pointer.
void StockScreen::supprimerProduit(const StockProduit& produit)
{
    QPointer<StockScreen> moi(this);
    demanderConfirmation(
        this, QStringLiteral("Supprimer ce produit ?"),
        QStringLiteral("Le produit \"") + produit.nom + QStringLiteral("\" sera supprimé du stock.\n")
            + QStringLiteral("Vous pourrez annuler cette suppression juste après."),
        QStringLiteral("Supprimer"),
        [moi, id = produit.id](bool oui) {
            if (moi && oui) moi->_supprimer({id}, {});
        },
        true);
}

void StockScreen::supprimerProduitsLot(const QList<StockProduit>& produits, Suite<bool> fin)
{
    QPointer<StockScreen> moi(this);
    QList<int> ids;
    // The ids are taken before the question is asked, so a reload while the dialog is open cannot
    // change which products are deleted.
    for (const StockProduit& p : produits) ids << p.id;
    demanderConfirmation(
        this, QStringLiteral("Supprimer la sélection ?"),
        QStringLiteral("%1 produit(s) seront supprimés du stock.\n").arg(produits.size())
            + QStringLiteral("Vous pourrez annuler cette suppression juste après."),
        QStringLiteral("Supprimer"),
        [moi, ids, fin](bool oui) {
            if (!moi) return;
            // Refusing still calls `fin`, with false, because the caller is waiting for it to
            // release its selection button.
            if (!oui) {
                appeler(fin, false);
                return;
            }
            moi->_supprimer(ids, fin);
        },
        true);
}

// Shared end of both deletion paths, called after the user has confirmed. A recorded deletion
// returns the entry that feeds the undo pile.
void StockScreen::_supprimer(const QList<int>& ids, Suite<bool> fin)
{
    // Sorting and removing duplicates makes the signature depend only on which products are
    // chosen: {7, 3, 7} and {3, 7} both give "3,7,". The comma keeps {1, 23} and {12, 3} apart,
    // which would otherwise both read "123". The service still receives `ids` as given.
    QList<int> tries = ids;
    std::sort(tries.begin(), tries.end());
    tries.erase(std::unique(tries.begin(), tries.end()), tries.end());
    QByteArray signature;
    for (const int id : tries) signature += QByteArray::number(id) + ',';
    // One attempt, made on first use, serves all the deletions of this screen; the lock test below
    // relies on that sharing.
    if (!tentativeSuppression_) tentativeSuppression_ = std::make_shared<TentativeEcriture>();
    // One deletion at a time: another one's token stays with its own products.
    if (tentativeSuppression_->saisieVerrouillee()) {
        _snack(QStringLiteral("Une suppression est déjà en cours"), true);
        appeler(fin, false);
        return;
    }

    using Reponse = std::optional<StockService::SuppressionEntry>;
    auto e = std::make_shared<EcritureEcran<Reponse>>();
    e->signature = signature;
    e->ecrire = [supprimer = ecritures_.supprimer, session = _session(), ids](const QString& jeton) {
        return supprimer(session, ids, jeton);
    };
    // An empty answer counts as not recorded. The success callback dereferences the entry without
    // testing it, so it depends on this rule.
    e->enregistre = [](const Reponse& entree) { return entree.has_value(); };
    e->verrouiller = [](bool) {}; // the selection's button waits for `fin`
    QPointer<StockScreen> moi(this);
    e->reussite = [moi, fin](const Reponse& entree) {
        if (!moi) return;
        moi->charger(true);
        // Adds the entry to the history and unfolds the pile, which offers the undo straight away.
        moi->_ajouterSuppression(*entree);
        appeler(fin, true);
    };
    e->echec = [moi, fin](const QString&) {
        if (!moi) return;
        moi->_snack(QStringLiteral("Erreur lors de la suppression"), true);
        appeler(fin, false);
    };
    e->titreIssueInconnue = QStringLiteral("Suppression de produits");
    // No entry came back, so nothing can be added to the undo pile, even if the deletion turns out
    // to be recorded.
    e->abandon = [moi, fin] {
        if (!moi) return;
        moi->charger(true); // it may be recorded
        appeler(fin, false);
    };
    lancerEcriture<Reponse>(this, tentativeSuppression_, e);
}

// The whole batch gets one answer. A refusal and an error end alike, with the same message, no
// reload and false for `fin`. The count in the success text is the number of ids sent, not a
// number reported by the service.
void StockScreen::assignerConditionnementLot(const QList<int>& ids, const QString& conditionnement, Suite<bool> fin)
{
    std::shared_ptr<StockService> service = service_;
    lancerTache(
        this, [=] { return service->assignerConditionnementLot(ids, conditionnement); },
        [this, fin, n = ids.size()](bool ok) {
            if (ok) {
                charger(true);
                _snack(QStringLiteral("Conditionnement mis à jour pour %1 produit(s)").arg(n));
            } else {
                _snack(QStringLiteral("Erreur lors de l'assignation"), true);
            }
            appeler(fin, ok);
        },
        [this, fin](const QString&) {
            _snack(QStringLiteral("Erreur lors de l'assignation"), true);
            appeler(fin, false);
        });
}

// Shows no message of its own: a refusal or an error text goes to the caller inside the result,
// and only a success reloads the screen.
void StockScreen::addCategorie(const QString& nom, Suite<StockService::ResultatAjout> fin)
{
    std::shared_ptr<StockService> service = service_;
    lancerTache(
        this, [=] { return service->addCategorie(nom); },
        [this, fin](const StockService::ResultatAjout& r) {
            if (r.ok) charger(true);
            appeler(fin, r);
        },
        [fin](const QString& message) { appeler(fin, StockService::ResultatAjout{false, false, message}); });
}

// Adds the category and reads the list again in the same job, so the caller gets a list taken
// after the addition without waiting for a full reload.
void StockScreen::creerCategorie(const QString& nom, Suite<QList<EntreeCatalogue>> fin)
{
    std::shared_ptr<StockService> service = service_;
    lancerTache(
        this,
        [=] {
            // The answer is not kept: the caller learns whether the category exists from the list
            // read just after.
            service->addCategorie(nom);
            return EntreeCatalogue::depuis(service->getCategories());
        },
        [this, fin](const QList<EntreeCatalogue>& liste) {
            // Only the categories changed, so the stock tab gets its own data back with that one
            // list replaced, together with the current index_, which still matches the products.
            // The tab pointer starts null, hence the test.
            categories_ = liste;
            if (ongletStock_) {
                DonneesStockActuel d = ongletStock_->donnees();
                d.categories = liste;
                ongletStock_->setDonnees(std::move(d), index_);
            }
            appeler(fin, liste);
        },
        // Fallback: the categories read before; the form says the new one is missing from them.
        [this, fin](const QString&) { appeler(fin, categories_); });
}

// Works like addCategorie: reload on success only, and the result, refusals included, goes to the
// caller to display.
void StockScreen::deleteCategorie(int id, const QString& nom, Suite<StockService::ResultatSuppression> fin)
{
    std::shared_ptr<StockService> service = service_;
    lancerTache(
        this, [=] { return service->deleteCategorie(id, nom); },
        [this, fin](const StockService::ResultatSuppression& r) {
            if (r.ok) charger(true);
            appeler(fin, r);
        },
        [fin](const QString& message) { appeler(fin, StockService::ResultatSuppression{false, false, message}); });
}

// `type` is passed to the service unchanged. An error becomes a failed ResultatAjout carrying its
// text, so the caller handles one kind of answer.
void StockScreen::addEtage(const QString& nom, const QString& type, Suite<StockService::ResultatAjout> fin)
{
    std::shared_ptr<StockService> service = service_;
    lancerTache(
        this, [=] { return service->addEtage(nom, type); },
        [this, fin](const StockService::ResultatAjout& r) {
            if (r.ok) charger(true);
            appeler(fin, r);
        },
        [fin](const QString& message) { appeler(fin, StockService::ResultatAjout{false, false, message}); });
}

// An error is turned into a failed ResultatSuppression, as in deleteCategorie, so `fin` is called
// whether the service answers or fails.
void StockScreen::deleteEtage(int id, const QString& nom, Suite<StockService::ResultatSuppression> fin)
{
    std::shared_ptr<StockService> service = service_;
    lancerTache(
        this, [=] { return service->deleteEtage(id, nom); },
        [this, fin](const StockService::ResultatSuppression& r) {
            if (r.ok) charger(true);
            appeler(fin, r);
        },
        [fin](const QString& message) { appeler(fin, StockService::ResultatSuppression{false, false, message}); });
}
