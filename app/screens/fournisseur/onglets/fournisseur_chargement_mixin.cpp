// FournisseurChargementMixin: the supplier screens' loading, their plain order and its
// printing offer, and the new product and category of their order form.

#include "screens/fournisseur/onglets/fournisseur_chargement_mixin.h"

#include "screens/shared/app_theme.h"
#include "core/utils/tache.h"
#include "documents/bon_commande_pdf.h"
#include "screens/shared/dialogue_apercu.h"
#include "screens/shared/dialogue_choix.h"
#include "screens/shared/echec_chargement.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/issue_ecriture.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/suivi_theme.h"
#include "services/base/parametres_service.h"
#include "services/base/services_application.h"
#include "services/peripheriques/transports_impression.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

// The trailing space joins the title to the order's number: with "BC-000042" it reads "Bon de
// commande BC-000042". The choice dialog and the preview window both build their title this way.
const QString titreImpression = QStringLiteral("Bon de commande ");

} // namespace

// What one load brings back from the worker thread. The job fills it without touching the loader's
// members; `_appliquer` then copies it into them on the GUI thread. Without `fournisseurs` the
// load counts as failed and only `erreur` is used.
struct FournisseurChargementMixin::Charge {
    // Copied from `generation_` when the load starts. Real loads count from 1, so 0 marks a result
    // that belongs to none.
    quint64 generation = 0;
    std::optional<FournisseurService::Donnees> fournisseurs;
    std::optional<QList<StockProduit>> produits; // none: the stock data could not be read
    bool magasinActif = false;
    QList<EntreeCatalogue> categories;
    QList<EntreeCatalogue> etages;
    ConfigCave config;
    QString erreur; // why the suppliers could not be read
};

FournisseurChargementMixin::FournisseurChargementMixin(ServicesApplication& services, QWidget* ecran,
                                                       DependancesChargement dependances)
    : QObject(ecran), services_(services), ecran_(ecran), dependances_(std::move(dependances))
{
    // The default readers capture this pointer and not the loader, because they run on worker
    // threads. Each call builds its own service over the database, so the database must outlive
    // any job still running.
    DatabaseService* db = &services_.db;
    if (!dependances_.lireFournisseurs)
        dependances_.lireFournisseurs = [db] { return FournisseurService(*db).getData(); };
    // A function given by the caller is kept; only an empty one is replaced. After the constructor
    // the three functions can be called without a test.
    if (!dependances_.saveAppro)
        dependances_.saveAppro = [db](const SessionAuth& s, int f, const QList<StockService::LigneCommande>& l,
                                      const QString& notes, const QString& jeton) {
            return StockService(*db).saveAppro(s, f, l, notes, jeton);
        };
    if (!dependances_.genererBonCommande) dependances_.genererBonCommande = &BonCommandePdf::generer;
}

FournisseurChargementMixin::~FournisseurChargementMixin() = default;

// Callbacks wait in `enAttente_` and are not tied to the load that brought them. If a second call
// comes while load 1 runs, `generation_` goes from 1 to 2, the result of load 1 is dropped, and
// both callbacks run once load 2 is over.
void FournisseurChargementMixin::charger(std::function<void()> fini)
{
    chargement_ = true;
    erreurChargement_ = false;
    messageErreur_.clear();
    if (fini) enAttente_.append(std::move(fini));
    const quint64 generation = ++generation_;
    // Sent before the job starts, with the old error already cleared, so that listeners show the
    // loading state at once and an error view loses its previous detail.
    Q_EMIT changed();
    DatabaseService* db = &services_.db;
    ParametresService* parametres = &services_.parametres;
    // The job captures copies and service pointers, not `this`: the members belong to the GUI
    // thread and may change while it reads.
    lancerTache(
        this,
        [lire = dependances_.lireFournisseurs, db, parametres, generation] {
            Charge c;
            c.generation = generation;
            StockService stock(*db);
            c.fournisseurs = lire();
            // A stock read without an answer leaves `produits` empty but does not fail the load:
            // suppliers, categories and settings are still applied.
            if (const std::optional<StockService::DonneesStock> d = stock.getData()) {
                QList<StockProduit> produits;
                produits.reserve(d->produits.size());
                for (const LigneSql& l : d->produits) produits.append(StockProduit::fromJson(l));
                c.produits = std::move(produits);
            }
            c.magasinActif = stock.getMagasinActif();
            c.categories = EntreeCatalogue::depuis(stock.getCategories());
            c.etages = EntreeCatalogue::depuis(stock.getEtages());
            c.config = parametres->getConfig();
            return c;
        },
        [this](const Charge& c) {
            if (c.generation != generation_) return; // a newer load runs
            _appliquer(c);
        },
        [this, generation](const QString& message) {
            // An overtaken load that fails must neither show its error nor release the waiting
            // callbacks; the newer load does both.
            if (generation != generation_) return;
            // No suppliers in it, so `_appliquer` takes its failure branch with this message.
            Charge vide;
            vide.erreur = message;
            _appliquer(vide);
        });
}

// Ends a load, in a fixed order: the members, then `changed()`, then the waiting callbacks, which
// can therefore read the new lists. A load fails in two ways: the reader returns no suppliers, and
// the error text is empty, or the job itself fails, and the text is its message.
void FournisseurChargementMixin::_appliquer(const Charge& c)
{
    chargement_ = false;
    if (!c.fournisseurs) {
        // The lists keep what they held, behind the failure view.
        erreurChargement_ = true;
        messageErreur_ = c.erreur;
    } else {
        fournisseurs_ = c.fournisseurs->fournisseurs;
        appros_ = c.fournisseurs->appros;
        // Keeps the products of the previous load when the stock data could not be read, rather
        // than showing an empty list.
        if (c.produits) produits_ = *c.produits;
        magasinActif_ = c.magasinActif;
        peremptionActivee_ = c.config.peremptionActivee;
        seuilStockMinimumDefaut_ = c.config.seuilStockMinimumDefaut;
        etageBoutiqueActif_ = c.config.etageBoutiqueActif;
        etageMagasinActif_ = c.config.etageMagasinActif;
        conditionnementActif_ = c.config.conditionnementActif;
        qteColisActif_ = c.config.qteColisActif;
        categories_ = c.categories;
        etages_ = c.etages;
    }
    // Emptied before the first callback runs: a callback may call `charger` with a new one, which
    // must wait for that new load and not join the list being walked.
    const QList<std::function<void()>> suites = std::exchange(enAttente_, {});
    Q_EMIT changed();
    // A callback may destroy this loader, for instance by closing its screen. The loop then stops,
    // and until then it uses only local variables.
    QPointer<FournisseurChargementMixin> moi(this);
    for (const std::function<void()>& suite : suites) {
        if (!moi) return;
        suite();
    }
}

EchecChargement* vueErreurChargementFournisseurs(QWidget* parent, std::function<void()> relancer)
{
    auto* vue = new EchecChargement(parent);
    vue->setObjectName(QStringLiteral("erreurChargement"));
    vue->setRelance(std::move(relancer));
    return vue;
}

QWidget* vueAttenteFournisseurs(QWidget* parent, const QString& nomObjet)
{
    auto* attente = new QWidget(parent);
    attente->setObjectName(nomObjet);
    auto* l = new QVBoxLayout(attente);
    // This stretch and the one after the ring share the free height equally, which keeps the ring
    // in the middle.
    l->addStretch();
    auto* anneau = new AnneauProgression(36, AppTheme::courant().primaire, attente);
    suivreTheme(anneau, [anneau](const AppTheme& t) { anneau->setCouleur(t.primaire); });
    l->addWidget(anneau, 0, Qt::AlignCenter);
    l->addStretch();
    return attente;
}

QLabel* titreEcranFournisseurs(QWidget* parent, const QString& texte, const QString& nomObjet)
{
    auto* titre = new QLabel(texte, parent);
    titre->setObjectName(nomObjet);
    titre->setAlignment(Qt::AlignCenter);
    QFont f = titre->font();
    f.setPointSize(13);
    f.setWeight(QFont::DemiBold);
    titre->setFont(f);
    titre->setContentsMargins(0, 10, 0, 10);
    // Takes the full width but only its own height, so the space left goes to the content under
    // the title.
    titre->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return titre;
}

QWidget* FournisseurChargementMixin::buildErreurChargement(QWidget* parent)
{
    // The view belongs to `parent` and may outlive the loader; a press on the retry button then
    // does nothing.
    QPointer<FournisseurChargementMixin> moi(this);
    EchecChargement* vue = vueErreurChargementFournisseurs(parent, [moi] {
        if (moi) moi->charger();
    });
    // The detail is set on each `changed()`, not when the view is built. With the view as context,
    // the connection ends when either object goes.
    connect(this, &FournisseurChargementMixin::changed, vue, [this, vue] { vue->setDetail(messageErreur_); });
    return vue;
}

// Three outcomes reach `suite`: an unknown one (third field true), a refusal or failure, or a
// success once the lists are read again. The session is copied here, on the GUI thread, before the
// job starts.
void FournisseurChargementMixin::passerCommande(const CommandeSimple& commande, SuiteBonCommande suite)
{
    const SessionAuth session = services_.auth.session();
    lancerTache(
        this,
        [save = dependances_.saveAppro, session, commande] {
            return essayerEcriture(
                [&] { return save(session, commande.fournisseurId, commande.lignes, commande.notes, commande.jeton); });
        },
        [this, suite](const IssueEcriture<std::optional<int>>& issue) {
            // Tested before the id: here a missing id does not mean that the order was refused,
            // since it may well be stored.
            if (issue.inconnue) {
                suite({false, ErreurBd::messageIssueInconnue(), true});
                return;
            }
            const std::optional<int>& id = issue.reponse;
            if (!id) {
                suite({false, {}});
                return;
            }
            const int approId = *id;
            // The form hears of the success only after the reload, so the lists already hold the
            // new order. `charger` also runs this callback when the reload fails: the success is
            // still told, but the order is not in the old list and no printing is offered.
            charger([this, suite, approId] {
                suite({true, {}});
                for (const StockAppro& a : appros_) {
                    if (a.id != approId) continue;
                    QPointer<FournisseurChargementMixin> moi(this);
                    // Opened from the event loop, once the callbacks in progress have returned and
                    // the form has had its answer. The order is copied, because `appros_` may be
                    // replaced before the timer fires.
                    QTimer::singleShot(0, this, [moi, a] {
                        if (moi) moi->proposerImpressionBC(a);
                    });
                    return;
                }
            });
        },
        [suite](const QString& message) { suite({false, message}); });
}

// The dialog returns the label of the pressed button, so the labels in the list, the comparisons
// below and the icon loop must keep the same spelling. "Ignorer" matches no branch and simply
// closes. Each step that follows a wait checks again that the loader and its screen still exist.
void FournisseurChargementMixin::proposerImpressionBC(const StockAppro& appro)
{
    if (!ecran_) return;
    const QString numero = BonCommandePdf::numero(appro.id);
    QPointer<FournisseurChargementMixin> moi(this);
    QDialog* dialogue = dialogueChoix(
        ecran_, QStringLiteral("dialogueImpressionBC"), titreImpression + numero,
        QStringLiteral("La commande a été enregistrée. Voulez-vous imprimer le bon de commande ?"),
        {QStringLiteral("Ignorer"), QStringLiteral("Aperçu"), QStringLiteral("Imprimer")},
        [moi, appro, numero](const QString& choix) {
            if (!moi || !moi->ecran_) return;
            ParametresService* parametres = &moi->services_.parametres;
            const auto generer = moi->dependances_.genererBonCommande;
            if (choix == QStringLiteral("Aperçu")) {
                // The settings are read off the GUI thread first; the preview then gets a function
                // that makes the document, not its bytes.
                lancerTache(
                    moi, [parametres] { return parametres->getConfig(); },
                    [moi, appro, numero, generer](const ConfigCave& config) {
                        if (!moi || !moi->ecran_) return;
                        ouvrirApercuPdf(
                            moi->ecran_, [generer, appro, config] { return generer(appro, config); },
                            numero + QStringLiteral(".pdf"), titreImpression + numero);
                    },
                    [moi](const QString& message) {
                        if (moi && moi->ecran_) SnackBar::afficher(moi->ecran_, message, SnackBar::Type::erreur);
                    });
            } else if (choix == QStringLiteral("Imprimer")) {
                // For printing, settings and document are made in one job, and only the finished
                // bytes come back to the GUI thread.
                lancerTache(
                    moi, [generer, parametres, appro] { return generer(appro, parametres->getConfig()); },
                    [moi, numero](const QByteArray& pdf) {
                        if (!moi || !moi->ecran_) return;
                        // The printing answer may come after the loader is gone, so it holds its
                        // own guarded pointer to the screen. No error means success, which shows
                        // nothing.
                        QPointer<QWidget> ecran = moi->ecran_;
                        dialoguesDocument()->imprimer(ecran, pdf, numero, [ecran](std::optional<QString> erreur) {
                            if (ecran && erreur) SnackBar::afficher(ecran, *erreur, SnackBar::Type::erreur);
                        });
                    },
                    [moi](const QString& message) {
                        if (moi && moi->ecran_) SnackBar::afficher(moi->ecran_, message, SnackBar::Type::erreur);
                    });
            }
        },
        false);
    // The dialog gives no direct access to its buttons, so the two that get an icon are found by
    // their text; "Ignorer" stays without one.
    for (QPushButton* b : dialogue->findChildren<QPushButton*>()) {
        const bool apercu = b->text() == QStringLiteral("Aperçu");
        if (apercu || b->text() == QStringLiteral("Imprimer"))
            suivreTheme(b, [b, apercu](const AppTheme& t) {
                b->setIcon(iconeGlyphe(apercu ? Glyphe::oeil : Glyphe::imprimante, t.primaire));
            });
    }
    dialogue->adjustSize(); // the buttons grew with their icons
}

// The new category is written and the whole list read back in one job, so `fin` receives what the
// database holds and not a list completed by hand. `categories_` is replaced and the signal sent
// before `fin` runs.
void FournisseurChargementMixin::creerCategorie(const QString& nom, Suite<QList<EntreeCatalogue>> fin)
{
    DatabaseService* db = &services_.db;
    lancerTache(
        this,
        [db, nom] {
            StockService stock(*db);
            stock.addCategorie(nom);
            return EntreeCatalogue::depuis(stock.getCategories());
        },
        [this, fin](const QList<EntreeCatalogue>& liste) {
            categories_ = liste;
            Q_EMIT categoriesRechargees();
            if (fin) fin(liste);
        },
        // Fallback: the categories read before; the form says the new one is missing from them.
        [this, fin](const QString&) {
            if (fin) fin(categories_);
        });
}

// A save without an id answers with a default `IssueSaveProduit`. With an id, the products are
// read again before `fin` hears of the success, so that the form can find the new product in
// `produits()`.
void FournisseurChargementMixin::saveProduit(const SaisieProduit& saisie, Suite<IssueSaveProduit> fin)
{
    DatabaseService* db = &services_.db;
    // The initial quantities of the stock screen's form are not used here: the order brings
    // the stock.
    lancerTache(
        this, [db, s = saisie.versService()] { return StockService(*db).saveProduit(s); },
        [this, fin](const std::optional<int>& id) {
            if (!id) {
                if (fin) fin(IssueSaveProduit{});
                return;
            }
            // `rechargerProduits` calls back even when its read fails, so a saved product is
            // always reported as saved.
            rechargerProduits([fin] {
                if (fin) fin(IssueSaveProduit{true, {}});
            });
        },
        // The save refused for a field's value: the form names it.
        [fin](const QString& refus) {
            if (fin) fin(IssueSaveProduit{false, refus});
        });
}

// Reads the products alone, without the loading state or a new generation. `fin` runs whether the
// read brings products, brings none or fails; the list and `produitsRecharges()` change only in
// the first case.
void FournisseurChargementMixin::rechargerProduits(std::function<void()> fin)
{
    DatabaseService* db = &services_.db;
    lancerTache(
        this,
        [db]() -> std::optional<QList<StockProduit>> {
            const std::optional<StockService::DonneesStock> d = StockService(*db).getData();
            if (!d) return std::nullopt;
            QList<StockProduit> produits;
            produits.reserve(d->produits.size());
            for (const LigneSql& l : d->produits) produits.append(StockProduit::fromJson(l));
            return produits;
        },
        [this, fin](const std::optional<QList<StockProduit>>& produits) {
            if (produits) {
                produits_ = *produits;
                Q_EMIT produitsRecharges();
            }
            if (fin) fin();
        },
        // Fallback: the product is saved; the products read before stay until the next load.
        [fin](const QString&) {
            if (fin) fin();
        });
}

// The lists are copied as they stand at this call; a later reload does not reach options already
// handed out.
BonCommandeForm::Options FournisseurChargementMixin::optionsFormulaire()
{
    BonCommandeForm::Options o;
    o.produits = produits_;
    o.fournisseurs = fournisseurs_;
    o.magasinActif = magasinActif_;
    o.peremptionActivee = peremptionActivee_;
    o.categories = categories_;
    o.etages = etages_;
    o.seuilStockMinimumDefaut = seuilStockMinimumDefaut_;
    o.etageBoutiqueActif = etageBoutiqueActif_;
    o.etageMagasinActif = etageMagasinActif_;
    o.conditionnementActif = conditionnementActif_;
    o.qteColisActif = qteColisActif_;
    // The form may outlive the loader. Its callbacks then do nothing, and the `suite` or `fin` it
    // passed is not called.
    QPointer<FournisseurChargementMixin> moi(this);
    o.onCommander = [moi](const CommandeSimple& c, SuiteBonCommande suite) {
        if (moi) moi->passerCommande(c, std::move(suite));
    };
    o.onSaveProduit = [moi](const SaisieProduit& s, Suite<IssueSaveProduit> fin) {
        if (moi) moi->saveProduit(s, std::move(fin));
    };
    o.onCreerCategorie = [moi](const QString& nom, Suite<QList<EntreeCatalogue>> fin) {
        if (moi) moi->creerCategorie(nom, std::move(fin));
    };
    return o;
}
