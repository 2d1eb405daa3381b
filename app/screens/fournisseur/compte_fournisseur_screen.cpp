// CompteFournisseurScreen: the supplier account screen over the suppliers' loader.

#include "screens/fournisseur/compte_fournisseur_screen.h"

#include "screens/shared/app_theme.h"
#include "screens/fournisseur/onglets/etats_fournisseur_tab.h"
#include "screens/fournisseur/onglets/fournisseurs_tab.h"
#include "screens/shared/anneau_progression.h"
#include "services/base/auth_service.h"
#include "services/base/services_application.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

CompteFournisseurScreen::CompteFournisseurScreen(ServicesApplication& services, DependancesCompteFournisseur dependances,
                                                 QWidget* parent)
    : QWidget(parent), services_(services), dependances_(std::move(dependances))
{
    setObjectName(QStringLiteral("compteFournisseurScreen"));
    DatabaseService* db = &services_.db;
    // A reference, so the defaults land in `dependances_`, from which `_suivreChargement` hands
    // them to every new suppliers' tab. Each operation is tested alone: a caller may replace one
    // and keep the real call for the others.
    OperationsFournisseurs& o = dependances_.operations;
    if (!o.enregistrer)
        o.enregistrer = [db](const SessionAuth& s, const FournisseurService::FournisseurSaisi& saisie) {
            return FournisseurService(*db).saveFournisseur(s, saisie);
        };
    if (!o.transaction)
        o.transaction = [db](const SessionAuth& s, int id, const QString& motif, const QString& type, double montant,
                             const QString& jeton) {
            return FournisseurService(*db).saveTransaction(s, id, motif, type, montant, jeton);
        };
    if (!o.supprimer)
        o.supprimer = [db](const SessionAuth& s, int id, std::optional<double> soldeConfirme, const QString& jeton) {
            return FournisseurService(*db).supprimerFournisseur(s, id, soldeConfirme, jeton);
        };
    if (!o.lireHistorique)
        o.lireHistorique = [db](int id) { return FournisseurService(*db).getHistoriqueComplet(id); };
    // The error view below comes from the loader, so it must exist before the pages.
    chargeur_ = new FournisseurChargementMixin(services_, this, dependances_.chargement);

    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    racine->setSpacing(0);
    auto* titre = titreEcranFournisseurs(this, QStringLiteral("Compte Fournisseur"), QStringLiteral("titreCompteFournisseur"));
    racine->addWidget(titre);

    pile_ = new QStackedWidget(this);
    racine->addWidget(pile_, 1);
    attente_ = vueAttenteFournisseurs(pile_, QStringLiteral("attenteCompteFournisseur"));
    pile_->addWidget(attente_);
    erreur_ = chargeur_->buildErreurChargement(pile_);
    pile_->addWidget(erreur_);
    // The tab widget stays for the screen's life, so the tab shown survives every reload.
    onglets_ = new QTabWidget(pile_);
    onglets_->setObjectName(QStringLiteral("ongletsCompteFournisseur"));
    // Empty pages hold the two places until the first successful load, which replaces them like
    // any older tabs.
    onglets_->addTab(new QWidget(onglets_), QStringLiteral("Fournisseurs"));
    onglets_->addTab(new QWidget(onglets_), QStringLiteral("États"));
    pile_->addWidget(onglets_);

    connect(chargeur_, &FournisseurChargementMixin::changed, this, [this] { _suivreChargement(); });
    // Started once the pages and the connection exist, since `_suivreChargement` uses all of them.
    chargeur_->charger();
}

CompteFournisseurScreen::~CompteFournisseurScreen() = default;

void CompteFournisseurScreen::_suivreChargement()
{
    // The tabs are only hidden behind the ring or the error view here; they are replaced when a
    // load succeeds.
    if (chargeur_->chargement() || chargeur_->erreurChargement()) {
        pile_->setCurrentWidget(chargeur_->chargement() ? attente_ : erreur_);
        return;
    }
    // Read before the removals, which move the current index.
    const int index = onglets_->currentIndex();
    // Emptying and refilling the widget changes the current tab several times; its signals stay
    // blocked until the function returns, so no listener sees these passing states.
    const QSignalBlocker bloque(onglets_);
    // From the last to the first, so a removal does not shift the indexes still to visit.
    for (int i = onglets_->count() - 1; i >= 0; --i) {
        QWidget* ancien = onglets_->widget(i);
        // `removeTab` takes the page out without deleting it, so the old page is hidden and
        // deleted explicitly.
        onglets_->removeTab(i);
        ancien->hide();
        ancien->deleteLater(); // it may be the sender of the change that reloads
    }
    // Both tabs are built anew from the lists just loaded, so nothing has to be refreshed inside
    // an old one.
    fournisseursTab_ = new FournisseursTab(services_.auth, dependances_.operations, *chargeur_, this, onglets_);
    // A change made in the tab reloads everything and ends here again, with this tab replaced in
    // its turn. The connection disappears with the tab.
    connect(fournisseursTab_, &FournisseursTab::modifie, this, [this] { chargeur_->charger(); });
    etatsTab_ = new EtatsFournisseurTab(chargeur_->fournisseurs(), onglets_);
    onglets_->addTab(fournisseursTab_, QStringLiteral("Fournisseurs"));
    onglets_->addTab(etatsTab_, QStringLiteral("États"));
    // Puts back the tab that was shown: 1 stays on "États". An index of -1, which Qt gives when
    // there is no current tab, becomes 0.
    onglets_->setCurrentIndex(std::max(0, index));
    pile_->setCurrentWidget(onglets_);
}
