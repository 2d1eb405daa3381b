// The stock screen's inventory commands: create, count, close and cancel a count.
#include "core/utils/tache.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/issue_ecriture.h"
#include "screens/shared/tentative_ecriture.h"
#include "screens/stock/onglets/commandes_inventaire.h"
#include "screens/stock/onglets/saisie_inventaire.h"
#include "screens/stock/onglets/saisie_inventaire_combine.h"
#include "screens/stock/stock_screen.h"

#include <QPointer>

// Creates nothing until the dialog is accepted: an empty product list ends here with a message,
// otherwise the dialog opens and this method returns at once. The loaded counts are summed up by
// occupation() and handed to the dialog with the active warehouse.
void StockScreen::creerInventaire()
{
    if (produits_.isEmpty()) {
        _snack(QStringLiteral("Aucun produit en stock pour créer un inventaire"), true);
        return;
    }
    auto* dialogue = new DialogueNouvelInventaire(magasinActif_, commandes_inventaire::occupation(inventaires_), this);
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    // The choice is read here, while the dialog still exists: it deletes itself on close, and the
    // task may run after that.
    connect(dialogue, &QDialog::accepted, this, [this, dialogue] {
        std::shared_ptr<StockService> service = service_;
        const SessionAuth session = _session();
        const QString choix = dialogue->choix();
        // The task copies the service pointer, the session and the choice, so the shared pointer
        // keeps the service alive until the task is over.
        lancerTache(
            this, [=] { return service->creerInventaire(session, choix); },
            [this](const std::optional<int>& id) {
                // An empty id is a failure that the service reported; it shows the same message as
                // the error callback below, and the list is not reloaded.
                if (!id) {
                    _snack(QStringLiteral("Erreur lors de la création"), true);
                    return;
                }
                charger(true);
                _snack(QStringLiteral("Inventaire créé — saisissez les quantités comptées"));
            },
            [this](const QString&) { _snack(QStringLiteral("Erreur lors de la création"), true); });
    });
    dialogue->open();
}

void StockScreen::showSaisieInventaire(const StockInventaire& inventaire)
{
    std::shared_ptr<StockService> service = service_;
    const SessionAuth session = _session();
    // Holds its own copies of the service and of the session read at opening, so a save needs
    // neither the screen nor the dialog.
    SaisieInventaire::Enregistrement enregistrer = [service, session](int ligneId, double quantite) {
        return service->majLigneInventaire(session, ligneId, quantite);
    };
    // Closing removes the dialog, then reloads without waiting; saves still running change nothing.
    auto dialogue = std::make_shared<QPointer<QDialog>>();
    QPointer<StockScreen> ecran(this);
    // The dialog's constructor needs this function before the dialog exists. The shared holder
    // solves that: it is still empty here, is filled below, and the copy held by the function sees
    // the new value. The inner QPointer turns null if the dialog is destroyed by another path.
    const auto fermer = [ecran, dialogue] {
        if (*dialogue) {
            (*dialogue)->hide();
            (*dialogue)->deleteLater();
        }
        if (ecran) ecran->charger(true);
    };
    // A combined count whose two members are loaded is counted side by side.
    if (const std::optional<StockInventaire> autre = commandes_inventaire::partenaire(inventaires_, inventaire)) {
        // Either half can be the one opened, so the origin decides which is which. Opening the
        // shop half gives estMagasin = false: boutique is then `inventaire` and magasin is the
        // partner found.
        const bool estMagasin = inventaire.origine_stock == QLatin1String("magasin");
        const StockInventaire& magasin = estMagasin ? inventaire : *autre;
        const StockInventaire& boutique = estMagasin ? *autre : inventaire;
        *dialogue = new SaisieInventaireCombine(boutique, magasin, etageBoutiqueActif_, etageMagasinActif_, enregistrer,
                                                fermer, this);
    } else {
        *dialogue = new SaisieInventaire(inventaire, enregistrer, fermer, this);
    }
    (*dialogue)->open();
}

void StockScreen::cloturerInventaire(const StockInventaire& inventaire)
{
    // Only the id is kept, because the answer comes later and a reload may have replaced the list
    // that `inventaire` refers to.
    const int id = inventaire.id;
    demanderConfirmation(this, QStringLiteral("Clôturer l'inventaire ?"),
                         commandes_inventaire::texteCloture(inventaire.nbLignesSaisies()), QStringLiteral("Clôturer"),
                         [this, id](bool oui) {
                             if (oui) _cloturerInventaire(id);
                         });
}

// Runs the closing once it is confirmed, and again for each retry after a lost answer; the session
// is read anew each time.
void StockScreen::_cloturerInventaire(int inventaireId)
{
    const SessionAuth session = _session();
    // The inventory's status guards a retry: one that finds it closed answers it as done.
    lancerTache(
        this,
        [cloturer = ecritures_.cloturer, session, inventaireId] {
            return essayerEcriture([&] { return cloturer(session, inventaireId); });
        },
        [this, inventaireId](const IssueEcriture<StockService::Cloture>& issue) {
            // Tested before the answer is read: a lost answer says neither closed nor failed. The
            // user then retries with the same id, or gives up and the list is reloaded to show the
            // real state.
            if (issue.inconnue) {
                proposerIssueInconnue(
                    this, QStringLiteral("Clôture de l'inventaire"), ErreurBd::messageIssueInconnue(),
                    [this, inventaireId] { _cloturerInventaire(inventaireId); }, [this] { charger(true); });
                return;
            }
            switch (issue.reponse) {
            case StockService::Cloture::echec:
                _snack(QStringLiteral("Erreur lors de la clôture"), true);
                return;
            case StockService::Cloture::cloturee:
                charger(true);
                _snack(QStringLiteral("Inventaire clôturé — stock mis à jour"));
                return;
            // Not an error: the count is in the state that was asked for, so the list is reloaded
            // as after a normal closing, with a different message.
            case StockService::Cloture::dejaCloturee:
                charger(true);
                _snack(QStringLiteral("Cet inventaire est déjà clôturé."));
                return;
            }
        },
        [this](const QString&) { _snack(QStringLiteral("Erreur lors de la clôture"), true); });
}

void StockScreen::annulerInventaire(const StockInventaire& inventaire)
{
    // The id is copied for the same reason as in cloturerInventaire(): the answer outlives this
    // call.
    const int id = inventaire.id;
    demanderConfirmation(
        this, QStringLiteral("Annuler l'inventaire ?"),
        QStringLiteral("L'inventaire sera supprimé définitivement.\nAucune modification de stock ne sera appliquée."),
        QStringLiteral("Annuler l'inventaire"),
        [this, id](bool oui) {
            if (!oui) return;
            std::shared_ptr<StockService> service = service_;
            // Read after the user says yes, so the deletion is made under the session in force at
            // that moment.
            const SessionAuth session = _session();
            lancerTache(
                this, [=] { return service->annulerInventaire(session, id); },
                [this](bool ok) {
                    if (!ok) {
                        _snack(QStringLiteral("Erreur lors de l'annulation"), true);
                        return;
                    }
                    charger(true);
                    _snack(QStringLiteral("Inventaire annulé"));
                },
                [this](const QString&) { _snack(QStringLiteral("Erreur lors de l'annulation"), true); });
        },
        true, QStringLiteral("Non"));
}
