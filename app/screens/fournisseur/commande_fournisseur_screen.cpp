// CommandeFournisseurScreen: the direct-order screen over the suppliers' loader.

#include "screens/fournisseur/commande_fournisseur_screen.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/suivi_theme.h"
#include "services/base/auth_service.h"
#include "services/base/services_application.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

// Lays out the title strip and the stack, then starts the first load. No form is made here:
// `_suivreChargement` builds one when the loader reports lists without an error.
CommandeFournisseurScreen::CommandeFournisseurScreen(ServicesApplication& services,
                                                     DependancesCommandeFournisseur dependances, QWidget* parent)
    : QWidget(parent), services_(services), dependances_(std::move(dependances))
{
    setObjectName(QStringLiteral("commandeFournisseurScreen"));
    // Filled in only when empty, so a replacement passed by the opener stays. The lambda holds the
    // database service's address rather than the screen, because it runs off the GUI thread and
    // may still be running when the screen is gone.
    if (!dependances_.enregistrerDirect) {
        DatabaseService* db = &services_.db;
        dependances_.enregistrerDirect = [db](const SessionAuth& session, const CommandeDirecte& c, const QString& jeton) {
            return StockService(*db).enregistrerCommandeDirecte(session, c.date, c.fournisseurId, c.lignes, c.modePaiement,
                                                                c.montantPaye, c.notes, c.magasin, jeton);
        };
    }
    // Made after the default above and before the pages: the error view below is built by the
    // loader itself.
    chargeur_ = new FournisseurChargementMixin(services_, this, dependances_.chargement);

    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    racine->setSpacing(0);
    // The form's width decides its layout: its wide minimum never widens the window.
    racine->setSizeConstraint(QLayout::SetNoConstraint);
    auto* titre = titreEcranFournisseurs(this, QStringLiteral("Enregistrer une commande"), QStringLiteral("titreCommandeFournisseur"));
    racine->addWidget(titre);

    pile_ = new QStackedWidget(this);
    racine->addWidget(pile_, 1);
    attente_ = vueAttenteFournisseurs(pile_, QStringLiteral("attenteCommandeFournisseur"));
    pile_->addWidget(attente_);
    erreur_ = chargeur_->buildErreurChargement(pile_);
    pile_->addWidget(erreur_);

    // Drives which page is shown, while the two signals below refresh one list inside a form
    // already open, without rebuilding it. The test on `formulaire_` covers a refresh that comes
    // while no form exists.
    connect(chargeur_, &FournisseurChargementMixin::changed, this, [this] { _suivreChargement(); });
    connect(chargeur_, &FournisseurChargementMixin::produitsRecharges, this, [this] {
        if (formulaire_) formulaire_->setProduits(chargeur_->produits());
    });
    connect(chargeur_, &FournisseurChargementMixin::categoriesRechargees, this, [this] {
        if (formulaire_) formulaire_->setCategories(chargeur_->categories());
    });
    // Last, so that the pages and the connections are in place for whatever the loader signals
    // during the call.
    chargeur_->charger();
}

CommandeFournisseurScreen::~CommandeFournisseurScreen() = default;

void CommandeFournisseurScreen::_suivreChargement()
{
    if (chargeur_->chargement() || chargeur_->erreurChargement()) {
        // The form goes with the load: a new, empty one is built when it ends. It may be the
        // sender of the signal that started this load, hence later.
        if (formulaire_) {
            pile_->removeWidget(formulaire_);
            formulaire_->hide();
            formulaire_->deleteLater();
            // Cleared at once: the QPointer would empty itself only at the real deletion, and a
            // load ending before that would make `_construireFormulaire` show the form already
            // taken out of the stack.
            formulaire_ = nullptr;
        }
        pile_->setCurrentWidget(chargeur_->chargement() ? attente_ : erreur_);
        return;
    }
    _construireFormulaire();
}

std::function<std::optional<int>(const CommandeDirecte&, const QString&)>
CommandeFournisseurScreen::_enregistrerCommandeDirecte() const
{
    // The session is read at each call, not when the form is built, so an order is recorded under
    // the session in force at that moment. The operation is copied into the lambda.
    return [auth = &services_.auth, enregistrer = dependances_.enregistrerDirect](const CommandeDirecte& c,
                                                                                  const QString& jeton) {
        return enregistrer(auth->session(), c, jeton);
    };
}

void CommandeFournisseurScreen::_construireFormulaire()
{
    // A change signalled outside a load finds the form in place and keeps it, with what has been
    // typed.
    if (formulaire_) {
        pile_->setCurrentWidget(formulaire_);
        return;
    }
    BonCommandeForm::Options o = chargeur_->optionsFormulaire();
    o.modeDirect = true;
    o.onEnregistrerDirect = _enregistrerCommandeDirecte();
    formulaire_ = new BonCommandeForm(std::move(o), pile_);
    formulaire_->setObjectName(QStringLiteral("formulaireCommandeDirecte"));
    // The id is not needed. The reload comes back through `_suivreChargement`, which discards this
    // form while it is still emitting, hence the deferred deletion there.
    connect(formulaire_, &BonCommandeForm::commandeDirecteEnregistree, this, [this](int) { chargeur_->charger(); });
    pile_->addWidget(formulaire_);
    pile_->setCurrentWidget(formulaire_);
}
