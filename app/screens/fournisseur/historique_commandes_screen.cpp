// HistoriqueCommandesScreen: the order history over the suppliers' loader.

#include "screens/fournisseur/historique_commandes_screen.h"

#include "screens/shared/app_theme.h"
#include "core/utils/tache.h"
#include "documents/bon_commande_pdf.h"
#include "services/peripheriques/ticket_printer_service.h"
#include "screens/fournisseur/onglets/appros_tab.h"
#include "screens/fournisseur/onglets/form_reception.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/dialogue_apercu.h"
#include "screens/shared/dialogue_choix.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/dialogue_voile.h"
#include "screens/shared/ecriture_ecran.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/impression_liste.h"
#include "screens/shared/impression_relais.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/suivi_theme.h"
#include "services/base/auth_service.h"
#include "services/base/parametres_service.h"
#include "services/base/services_application.h"

#include <QFrame>
#include <QHash>
#include <QPushButton>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>

namespace {

// Ends with a space because the order's number is appended to it, in the preview's title and in
// the print choice's.
const QString titreBC = QStringLiteral("Bon de commande ");

// Runs `appel`, noting in `inconnue` that its outcome was lost (the error goes on).
template <class Appel>
auto suivreIssue(std::atomic<bool>& inconnue, Appel&& appel) -> decltype(appel())
{
    // The flag is raised but never lowered here, so once an outcome has been lost every later run
    // sharing the flag knows it. Errors other than ErreurBd pass through without touching it.
    try {
        return appel();
    } catch (const ErreurBd& e) {
        if (e.issueInconnue()) inconnue = true;
        throw;
    }
}

// The modification panel: 1100 × 750 at most, 24 from the window's edges.
class DialogueModification : public DialogueVoile {
public:
    explicit DialogueModification(QWidget* parent) : DialogueVoile(parent, false, 24)
    {
        setObjectName(QStringLiteral("dialogueModificationCommande"));
        // Closing destroys the dialog, which is why _ouvrirModification holds it through a
        // QPointer and not a plain pointer.
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowModality(Qt::WindowModal);
        boite()->setProperty("carte", true);
    }

protected:
    QRect cadreBoite(const QRect& zone) const override
    {
        // A large zone of 1400 × 900 gives the full 1100 × 750, centred; in one of 800 × 600 the
        // panel fills the zone.
        const QSize taille(std::min(1100, zone.width()), std::min(750, zone.height()));
        return QRect(zone.center() - QPoint(taille.width() / 2, taille.height() / 2), taille);
    }
};

// What a modification sends (the order, then each line's product, quantity, price and expiry):
// the same lines sent again are the same operation.
QByteArray signatureModification(int approId, const QList<StockService::LigneCommande>& lignes)
{
    // Order 12 with 3 units of product 7 at 2.5 and no expiry signs as "12;7:3:2.5:". Seventeen
    // significant digits are enough to tell any two doubles apart, so even a tiny change of
    // quantity or price makes a different operation. The order of the lines counts as well.
    QByteArray signature = QByteArray::number(approId);
    for (const StockService::LigneCommande& l : lignes)
        signature += ';' + QByteArray::number(l.produitId) + ':' + QByteArray::number(l.qteCommandee, 'g', 17) + ':'
                     + QByteArray::number(l.prixUnitaire, 'g', 17) + ':' + l.datePeremption.value_or(QString()).toUtf8();
    return signature;
}

} // namespace

HistoriqueCommandesScreen::HistoriqueCommandesScreen(ServicesApplication& services,
                                                     std::function<void()> onNouvelleCommande,
                                                     DependancesHistorique dependances, QWidget* parent)
    : QWidget(parent), services_(services), onNouvelleCommande_(std::move(onNouvelleCommande)),
      dependances_(std::move(dependances))
{
    setObjectName(QStringLiteral("historiqueCommandesScreen"));
    // The default calls capture this pointer and not the screen, so they can run without touching
    // a screen that has been closed. The services must outlive them.
    DatabaseService* db = &services_.db;
    // Only the calls left empty are filled in, so a test can replace one and keep the others real.
    // Each default builds its StockService at the moment of the call.
    if (!dependances_.recevoir)
        dependances_.recevoir = [db](const SessionAuth& s, int id, const QString& date,
                                     const QList<StockService::LigneReception>& lignes, bool magasin) {
            return StockService(*db).recevoirAppro(s, id, date, lignes, magasin);
        };
    if (!dependances_.annulerRecue)
        dependances_.annulerRecue = [db](const SessionAuth& s, int id) {
            return StockService(*db).annulerCommandeRecueSuivie(s, id);
        };
    if (!dependances_.annulerAppro)
        dependances_.annulerAppro = [db](const SessionAuth& s, int id) { return StockService(*db).annulerAppro(s, id); };
    if (!dependances_.reprendre)
        dependances_.reprendre = [db](const SessionAuth& s, int id) { return StockService(*db).reprendreAppro(s, id); };
    if (!dependances_.modifier)
        dependances_.modifier = [db](const SessionAuth& s, int id, const QList<StockService::LigneCommande>& lignes) {
            return StockService(*db).modifierCommandeRecue(s, id, lignes);
        };
    chargeur_ = new FournisseurChargementMixin(services_, this, dependances_.chargement);

    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    // Keeps the layout from imposing its contents' minimum size on this widget, so the screen can
    // be made smaller than its largest page asks for.
    racine->setSizeConstraint(QLayout::SetNoConstraint);
    pile_ = new QStackedWidget(this);
    racine->addWidget(pile_, 1);
    attente_ = vueAttenteFournisseurs(pile_, QStringLiteral("attenteHistoriqueCommandes"));
    pile_->addWidget(attente_);
    erreur_ = chargeur_->buildErreurChargement(pile_);
    pile_->addWidget(erreur_);
    // These callbacks capture the screen without a guard: the tab that holds them sits under
    // pile_, itself a child of the screen, and so is destroyed with it.
    ApprosTab::Actions actions;
    actions.onNouvelleCommande = [this] {
        // An empty std::function throws when called, hence the test for an opener that gave no
        // callback.
        if (onNouvelleCommande_) onNouvelleCommande_();
    };
    actions.onReceptionner = [this](const StockAppro& a) { receptionner(a); };
    actions.onImprimer = [this](const StockAppro& a) { imprimerBC(a); };
    actions.onAnnuler = [this](const StockAppro& a) { annuler(a); };
    actions.onReprendre = [this](const StockAppro& a) { reprendre(a); };
    actions.onModifier = [this](const StockAppro& a) { modifier(a); };
    onglet_ = new ApprosTab(services_, std::move(actions), pile_);
    pile_->addWidget(onglet_);

    // Connected before the first load starts, so that none of its changes is missed. The direct
    // call after it sets the page for the loader's present state without waiting for a signal.
    connect(chargeur_, &FournisseurChargementMixin::changed, this, [this] { _suivreChargement(); });
    _suivreChargement();
    chargeur_->charger();
}

HistoriqueCommandesScreen::~HistoriqueCommandesScreen() = default;

void HistoriqueCommandesScreen::_suivreChargement()
{
    // Loading is tested before the error, so a reload shows the waiting page whatever error the
    // loader still reports.
    if (chargeur_->chargement()) {
        pile_->setCurrentWidget(attente_);
        return;
    }
    if (chargeur_->erreurChargement()) {
        pile_->setCurrentWidget(erreur_);
        return;
    }
    // Each load puts the tab back to its first filters, with no order selected.
    onglet_->definir(chargeur_->appros(), chargeur_->fournisseurs());
    pile_->setCurrentWidget(onglet_);
}

void HistoriqueCommandesScreen::_apresImage(std::function<void()> suite)
{
    QPointer<HistoriqueCommandesScreen> moi(this);
    // A zero delay runs the action on a later turn of the event loop, after the click's handler
    // has returned. The timer is dropped if the screen is destroyed, and the visibility test drops
    // the action if the user has moved to another screen in between.
    QTimer::singleShot(0, this, [moi, suite = std::move(suite)] {
        if (moi && moi->isVisible()) suite();
    });
}

void HistoriqueCommandesScreen::receptionner(const StockAppro& appro)
{
    // The order is captured by value: the reference comes from the tab, whose list may be replaced
    // by a reload before this runs.
    _apresImage([this, appro] {
        QPointer<HistoriqueCommandesScreen> moi(this);
        // One attempt and one flag for each opened form, created outside the callback so that all
        // the form's sendings share them. That is how a second confirmation after a lost reply is
        // recognised as a retry.
        auto tentative = std::make_shared<TentativeEcriture>();
        auto inconnue = std::make_shared<std::atomic<bool>>(false);
        auto confirmer = [moi, tentative, inconnue, appro](const QString& date,
                                                         const QList<StockService::LigneReception>& lignes,
                                                         SuiteBonCommande suite) {
            if (moi) moi->_envoyerReception(appro, date, lignes, std::move(suite), tentative, inconnue);
        };
        auto* form = new FormReception(appro, chargeur_->peremptionActivee(), std::move(confirmer), this);
        form->show();
    });
}

void HistoriqueCommandesScreen::annuler(const StockAppro& appro)
{
    // Read once, then used both for the text shown and for the call made, so what is carried out
    // is what the user agreed to.
    const bool recue = appro.estReceptionne();
    _apresImage([this, appro, recue] {
        QPointer<HistoriqueCommandesScreen> moi(this);
        demanderConfirmation(
            this, QStringLiteral("Annuler la commande"), ApprosRegles::texteAnnulation(appro, recue),
            QStringLiteral("Annuler la commande"),
            [moi, appro, recue](bool oui) {
                // Checked again because the answer can come long after the question, when the
                // screen may be gone or hidden.
                if (oui && moi && moi->isVisible()) moi->_envoyerAnnulation(appro, recue);
            },
            true, QStringLiteral("Non"));
    });
}

// The cancellation confirmed: a received order's stock taken back, a pending one closed.
void HistoriqueCommandesScreen::_envoyerAnnulation(const StockAppro& appro, bool recue)
{
    QPointer<HistoriqueCommandesScreen> moi(this);
    auto e = std::make_shared<EcritureEcran<bool>>();
    e->signature = QByteArray::number(appro.id);
    const SessionAuth session = services_.auth.session();
    // Shared by the successive runs of this one cancellation. After a lost reply, the next run
    // finding the order already cancelled counts as success; a new confirmation starts again at
    // false, and the same finding is then a failure.
    auto inconnue = std::make_shared<std::atomic<bool>>(false);
    e->ecrire = [d = dependances_, session, appro, recue, inconnue](const QString&) {
        // A pending order answers with a plain bool, so an order found already closed gets no
        // special reading here.
        if (!recue) return suivreIssue(*inconnue, [&] { return d.annulerAppro(session, appro.id); });
        const StockService::AnnulationCommande r =
            suivreIssue(*inconnue, [&] { return d.annulerRecue(session, appro.id); });
        // Found cancelled: by the lost attempt after an unknown outcome, else by
        // someone else, which is this cancellation's failure.
        return r == StockService::AnnulationCommande::annulee ||
               (*inconnue && r == StockService::AnnulationCommande::dejaAnnulee);
    };
    // A refusal comes back as false and not as an exception, so the result itself has to be
    // examined before the write counts as done.
    e->enregistre = [](bool ok) { return ok; };
    // Left empty because the screen disables no control of its own during the write.
    e->verrouiller = [](bool) {};
    e->reussite = [moi](bool) {
        if (moi) moi->chargeur_->charger();
    };
    // The message received is dropped in favour of one fixed sentence.
    e->echec = [moi](const QString&) {
        if (moi)
            SnackBar::afficher(moi, QStringLiteral("Erreur lors de l'annulation."), SnackBar::Type::erreur);
    };
    e->titreIssueInconnue = QStringLiteral("Annuler la commande");
    // The attempt is new for each confirmation, since no form stays open from which the same
    // cancellation could be sent again.
    lancerEcriture<bool>(moi, std::make_shared<TentativeEcriture>(), e);
}

// The reception confirmed in its form, sent under the form's token: `suite` answers the form.
void HistoriqueCommandesScreen::_envoyerReception(const StockAppro& appro, const QString& date,
                                                  const QList<StockService::LigneReception>& lignes,
                                                  SuiteBonCommande suite, std::shared_ptr<TentativeEcriture> tentative,
                                                  std::shared_ptr<std::atomic<bool>> inconnue)
{
    QPointer<HistoriqueCommandesScreen> moi(this);
    auto e = std::make_shared<EcritureEcran<StockService::ResultatReception>>();
    // The date, then each line's id, quantity, price and expiry. The order's id is not needed: the
    // attempt belongs to one form, and so to one order. Correcting a quantity changes the
    // signature, while confirming the same input again does not.
    QByteArray signature = date.toUtf8();
    for (const StockService::LigneReception& l : lignes)
        signature += QByteArray::number(l.ligneId) + ':' + QByteArray::number(l.qteRecue, 'g', 17) + ':' +
                     QByteArray::number(l.prixUnitaire, 'g', 17) + ':' + l.datePeremption.value_or(QString()).toUtf8() +
                     ';';
    e->signature = signature;
    // The session and the destination are read now and copied into the write, which then needs
    // nothing from the screen.
    const SessionAuth session = services_.auth.session();
    const bool magasin = chargeur_->magasinActif();
    e->ecrire = [recevoir = dependances_.recevoir, session, appro, date, lignes, magasin,
                 inconnue](const QString&) {
        StockService::ResultatReception r =
            suivreIssue(*inconnue, [&] { return recevoir(session, appro.id, date, lignes, magasin); });
        // A retry after an unknown outcome that finds the order received: the lost
        // attempt did it.
        if (*inconnue && r.dejaRecue) r.success = true;
        return r;
    };
    e->enregistre = [](const StockService::ResultatReception& r) { return r.success; };
    e->verrouiller = [](bool) {};
    e->reussite = [moi, suite](const StockService::ResultatReception& r) {
        // The form is answered before the screen is tested: the reception is stored whether or not
        // the screen still exists.
        suite({true, QString()});
        if (!moi) return;
        // The reception has succeeded even so. The message only reports the lines without a
        // product, and the reload follows in either case.
        if (!r.lignesSansProduit.isEmpty())
            SnackBar::afficher(moi, ApprosRegles::texteLignesSansProduit(r.lignesSansProduit.size()),
                               SnackBar::Type::erreur);
        moi->chargeur_->charger();
    };
    e->echec = [suite](const QString& message) { suite({false, message}); };
    e->titreIssueInconnue = QStringLiteral("Réception");
    // Giving up answers the form with a failure and an empty text, so it gets its reply with no
    // error message to show.
    e->abandon = [suite] { suite({false, QString()}); };
    lancerEcriture<StockService::ResultatReception>(moi, tentative, e);
}

void HistoriqueCommandesScreen::reprendre(const StockAppro& appro)
{
    _apresImage([this, appro] {
        QPointer<HistoriqueCommandesScreen> moi(this);
        const SessionAuth session = services_.auth.session();
        // One message serves both ways of failing, a false from the service and an exception in
        // the task.
        const auto erreur = [moi] {
            if (moi) SnackBar::afficher(moi, QStringLiteral("Erreur lors de la reprise."), SnackBar::Type::erreur);
        };
        // A plain task, without the attempt and signature the other writes use. It copies the
        // call, the session and the id, so the work does not depend on the screen; only the two
        // answers look at it.
        lancerTache(
            this, [f = dependances_.reprendre, session, id = appro.id] { return f(session, id); },
            [moi, erreur](bool ok) {
                if (!moi) return;
                if (ok) moi->chargeur_->charger();
                else erreur();
            },
            [erreur](const QString&) { erreur(); });
    });
}

void HistoriqueCommandesScreen::modifier(const StockAppro& appro)
{
    _apresImage([this, appro] { _ouvrirModification(appro); });
}

// The order form on the order's lines, in direct mode with nothing created from it (no
// product, category or new order); its sendings share one operation token.
void HistoriqueCommandesScreen::_ouvrirModification(const StockAppro& appro)
{
    auto* d = new DialogueModification(this);
    // Starts from the loader's options so that the form gets the current catalogue and suppliers,
    // then overrides what a modification must not inherit.
    BonCommandeForm::Options o = chargeur_->optionsFormulaire();
    // Prices are displayed on this flag alone; the order to modify would not be enough to show
    // them.
    o.modeDirect = true;
    o.onCommander = [](const CommandeSimple&, SuiteBonCommande) {};
    o.categories.clear();
    o.etages.clear();
    o.seuilStockMinimumDefaut = 5;
    o.etageBoutiqueActif = o.etageMagasinActif = o.conditionnementActif = o.qteColisActif = true;
    // The lock comes from the order itself: EtatBonCommande takes its supplier and refuses to
    // change it.
    o.fournisseurIdFixe.reset();
    o.onEnregistrerDirect = {};
    o.onSaveProduit = {};
    o.onCreerCategorie = {};
    o.commandeAModifier = appro;
    // The form may ask to close after the dialog has already been closed and destroyed; the guard
    // turns that request into nothing.
    QPointer<DialogueModification> garde(d);
    o.onFermer = [garde] {
        if (garde) garde->close();
    };
    QPointer<HistoriqueCommandesScreen> moi(this);
    // Created once per dialog and held by the callback, so pressing the button again with the same
    // lines continues the same operation.
    auto tentative = std::make_shared<TentativeEcriture>();
    o.onModifier = [moi, tentative](int approId, const QList<StockService::LigneCommande>& lignes,
                                    SuiteBonCommande suite) {
        if (moi) moi->_envoyerModification(approId, lignes, std::move(suite), tentative);
    };
    auto* colonne = new QVBoxLayout(d->boite());
    colonne->setContentsMargins(0, 0, 0, 0);
    // The options are moved into the form, so everything in them must be set before this line. The
    // dialog's box owns the form and destroys it with itself.
    auto* form = new BonCommandeForm(std::move(o), d->boite());
    form->setObjectName(QStringLiteral("formulaireModification"));
    colonne->addWidget(form);
    d->show();
}

// The modified lines written under the dialog's token; the same lines sent again leave what
// the first sending did.
void HistoriqueCommandesScreen::_envoyerModification(int approId, const QList<StockService::LigneCommande>& lignes,
                                                     SuiteBonCommande suite,
                                                     std::shared_ptr<TentativeEcriture> tentative)
{
    QPointer<HistoriqueCommandesScreen> moi(this);
    auto e = std::make_shared<EcritureEcran<bool>>();
    // The order's id is part of this signature, unlike the reception's.
    e->signature = signatureModification(approId, lignes);
    e->ecrire = [f = dependances_.modifier, session = services_.auth.session(), approId, lignes](const QString&) {
        return f(session, approId, lignes);
    };
    e->enregistre = [](bool ok) { return ok; };
    e->verrouiller = [](bool) {};
    e->reussite = [moi, suite](bool) {
        if (!moi) return;
        // The form is answered only once the reload has finished, so the list behind it is up to
        // date by then. The reception does the reverse, answering first and reloading after.
        moi->chargeur_->charger([suite] { suite({true, QString()}); });
    };
    e->echec = [suite](const QString& message) { suite({false, message}); };
    e->titreIssueInconnue = QStringLiteral("Modifier la commande");
    e->abandon = [suite] { suite({false, QString()}); };
    lancerEcriture<bool>(moi, std::move(tentative), e);
}

void HistoriqueCommandesScreen::imprimerBC(const StockAppro& appro)
{
    QPointer<HistoriqueCommandesScreen> moi(this);
    // Taken out of the services here so that the task reads the settings without going through the
    // screen.
    ParametresService* parametres = &services_.parametres;
    lancerTache(
        this, [parametres] { return parametres->getConfig(); },
        [moi, appro](const ConfigCave& config) {
            // Reading the settings takes time; if the user has left the screen meanwhile, no
            // window opens over another one.
            if (!moi || !moi->isVisible()) return;
            const QString numero = BonCommandePdf::numero(appro.id);
            // Holds copies of the order and the settings because it may run much later, from the
            // answer to the print choice.
            const auto apercu = [moi, appro, config, numero] {
                if (!moi) return;
                ouvrirApercuPdf(
                    moi, [appro, config] { return BonCommandePdf::generer(appro, config); },
                    numero + QStringLiteral(".pdf"), titreBC + numero);
            };
            const std::shared_ptr<const TicketPrinterConfig> imprimante = TicketPrinterService::config();
            // With no printer settings, or with sending to the PC turned off, there is nothing to
            // choose and the preview opens at once.
            if (!imprimante || !imprimante->reporterFacturesSurPc) {
                apercu();
                return;
            }
            // The labels double as keys: the choice comes back as its label and the buttons are
            // found by theirs. The three texts must therefore stay different from one another.
            const QString annuler = QStringLiteral("Annuler"), voir = QStringLiteral("Aperçu"),
                          envoyer = QStringLiteral("Envoyer au PC");
            QDialog* dialogue = dialogueChoix(
                moi, QStringLiteral("dialogueRelaisBC"), titreBC + numero, QString(), {annuler, voir, envoyer},
                [moi, appro, apercu, voir, envoyer](const QString& choix) {
                    if (!moi || !moi->isVisible()) return;
                    // "Annuler" matches neither branch, so it does nothing beyond closing the
                    // choice.
                    if (choix == voir) apercu();
                    else if (choix == envoyer)
                        enfilerImpressionRelais(moi, moi->services_, appro.id, QStringLiteral("bon_commande"),
                                                appro.montant_total, {.clientNom = appro.fournisseur_nom});
                },
                true);
            // The buttons of the print choice: plain "Annuler", outlined preview, filled sending.
            QHash<QString, QPushButton*> boutons;
            // The dialog hands out no pointers to its buttons, so they are indexed by the text
            // they carry; a label that is not found gives a null pointer.
            for (QPushButton* b : dialogue->findChildren<QPushButton*>()) boutons.insert(b->text(), b);
            styliserBoutonsChoix(boutons.value(annuler), boutons.value(voir), boutons.value(envoyer),
                                 iconeGlyphe(Glyphe::envoi, AppTheme::courant().surPlein));
            // Shown before its buttons took their icons: sized again for them.
            dialogue->adjustSize();
        },
        [moi](const QString& message) {
            // Reached when the settings cannot be read: neither the choice nor the preview opens.
            if (moi) SnackBar::afficher(moi, message, SnackBar::Type::erreur);
        });
}
