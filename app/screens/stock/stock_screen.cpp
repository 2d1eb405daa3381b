/*
 * Hosts the stock tabs: loads their data on a worker thread, keeps it in members and hands it to
 * the tab widgets. charger fills a Charge, _appliquer copies it into the members on the GUI
 * thread, and _majContenus then asks _contenuPour for the widget of each visible tab, keeping or
 * replacing the current one. Access rights and the expiry setting decide which tabs are visible,
 * so bar positions index clesVisibles_ and not the full table. chargement_ and generation_ tie
 * these steps together: the first holds back contents and badges, the second discards results of
 * overtaken loads. Tabs call back through functions that check the screen still exists.
 */
#include "screens/stock/stock_screen.h"

#include "core/data/droits.h"
#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "core/utils/tache.h"
#include "services/peripheriques/ticket_printer_service.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/ecriture_ecran.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/tentative_ecriture.h"
#include "screens/shared/vues_partagees.h"
#include "screens/stock/onglets/corrections_tab.h"
#include "screens/stock/onglets/defectueux_tab.h"
#include "screens/stock/onglets/etat_stock_actuel.h"
#include "screens/stock/onglets/flux_produits_tab.h"
#include "screens/stock/onglets/inventaires_tab.h"
#include "screens/stock/onglets/mouvements_tab.h"
#include "screens/stock/onglets/produits_perimes_tab.h"
#include "screens/stock/onglets/stock_actuel_tab.h"
#include "screens/stock/stock_screen_interne.h"
#include "services/base/auth_service.h"
#include "services/base/parametres_service.h"
#include "services/base/services_application.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/echec_chargement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace {

// One tab: the key used throughout the screen, the label in the bar, and the sub-access code the
// user must hold to see it.
struct DefinitionOnglet {
    const char* cle;
    const char* libelle;
    int code;
};

// The order here is the order of the bar and also the meaning of the initial tab number: 0 is
// "stock", 2 is "inventaire", 5 is "mouvements". It does not follow the codes. _indexPour bounds
// that number at 6, so adding or removing an entry means changing that bound too.
const DefinitionOnglet definitions[] = {
    {"stock", "Stock", 1001},        {"defectueux", "Retrait défectueux", 1002}, {"inventaire", "Inventaire", 1003},
    {"flux", "Flux produits", 1005}, {"corrections", "Corrections", 1006},       {"mouvements", "Mouvements", 1004},
    {"perimes", "Produits bientôt périmés", 1007},
};

// Throws on an unknown key. The keys passed here come from the same table, through clesVisibles_,
// so the exception marks a programming error.
const DefinitionOnglet& definition(const QString& cle)
{
    for (const DefinitionOnglet& d : definitions)
        if (cle == QLatin1String(d.cle)) return d;
    throw std::invalid_argument((QStringLiteral("Onglet Stock inconnu : ") + cle).toStdString());
}

} // namespace

QLabel* stock_screen_interne::badge(int nombre, RoleCouleur role)
{
    auto* l = new QLabel(QString::number(nombre));
    l->setObjectName(QStringLiteral("badge"));
    const TeinteRole& teinte = roleCouleur(role);
    l->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; font-weight: bold; border-radius: 9px; "
                                    "padding: 1px 6px; }")
                         .arg(teinte.plein.name(), teinte.surPlein.name()));
    return l;
}

using stock_screen_interne::badge;

// The seven reads of one load.
struct StockScreen::Charge {
    // Number of the load that produced this result, compared with generation_ on arrival.
    quint64 generation = 0;
    // None when the products could not be read; produits, inventaires and index then stay empty
    // and must not be applied.
    std::optional<StockService::DonneesStock> donnees;
    QList<LigneSql> categories;
    bool magasinActif = false;
    bool venteAuPoids = false;
    QList<LigneSql> defectueux;
    ConfigCave config;
    QList<LigneSql> etages;
    // Made on the worker: the products and inventories read from the rows, and the table's
    // index over them (names lower-cased, order, chip counts).
    QList<StockProduit> produits;
    QList<StockInventaire> inventaires;
    // Built once on the worker, then shared as const with the GUI thread, so handing it on copies
    // only the pointer.
    std::shared_ptr<const IndexStock> index;
};

// The keys in table order, built at the first call and kept for the life of the program, which
// makes the returned reference lasting.
const QStringList& StockScreen::clesOnglets()
{
    static const QStringList cles = [] {
        QStringList l;
        for (const DefinitionOnglet& d : definitions) l << QString::fromLatin1(d.cle);
        return l;
    }();
    return cles;
}

// Position in the full table, not in the bar; -1 for an unknown key.
int StockScreen::indexCle(const QString& cle) { return int(clesOnglets().indexOf(cle)); }

// Wraps the service's writes in replaceable functions. Each one holds its own shared_ptr, so the
// service stays alive as long as a copy of the function does, even on a worker thread after the
// screen has gone.
EcrituresStock EcrituresStock::du(std::shared_ptr<StockService> service)
{
    EcrituresStock e;
    e.corriger = [service](const SessionAuth& s, const QString& stock, const QString& motif, int id, double q,
                           const QString& jeton) { return service->corrigerStockManuel(s, stock, motif, id, q, jeton); };
    e.retraitRapide = [service](const SessionAuth& s, const QString& motif, int id, double q, const QString& jeton) {
        return service->saveMouvement(s, motif, id, q, jeton);
    };
    e.retrait = [service](const SessionAuth& s, const QString& date, const QList<StockService::LigneRetrait>& lignes,
                          const QString& jeton) { return service->validerRetraitDefectueux(s, date, lignes, jeton); };
    e.transfert = [service](const SessionAuth& s, const QString& date, const QList<StockService::LigneTransfert>& lignes,
                            const QString& jeton) { return service->transfererVersBoutique(s, date, lignes, jeton); };
    e.cloturer = [service](const SessionAuth& s, int id) { return service->cloturerInventaire(s, id); };
    e.supprimer = [service](const SessionAuth& s, const QList<int>& ids, const QString& jeton) {
        return service->supprimerProduitsLot(s, ids, jeton);
    };
    e.restaurer = [service](const StockService::SuppressionEntry& entree, const QString& jeton) {
        return service->restaurerProduits(entree, jeton);
    };
    return e;
}

StockScreen::StockScreen(ServicesApplication& services, int ongletInitial, QWidget* parent)
    : QWidget(parent), services_(services), service_(std::make_shared<StockService>(services.db)),
      ecritures_(EcrituresStock::du(service_))
{
    setObjectName(QStringLiteral("stockScreen"));
    racine_ = new QVBoxLayout(this);
    racine_->setContentsMargins(0, 0, 0, 0);
    racine_->setSpacing(0);
    barre_ = new QTabBar(this);
    barre_->setObjectName(QStringLiteral("ongletsStock"));
    barre_->setExpanding(false);
    barre_->setUsesScrollButtons(true);
    barre_->setDrawBase(false);
    auto* ligneBarre = new QHBoxLayout;
    ligneBarre->addStretch();
    ligneBarre->addWidget(barre_);
    ligneBarre->addStretch();
    racine_->addLayout(ligneBarre);
    pile_ = new QStackedWidget(this);
    racine_->addWidget(pile_, 1);
    echec_ = EchecChargement::sur(pile_, [this] { charger(false); });
    restreint_ = libelleAccesRestreint(this);
    racine_->addWidget(restreint_, 1);
    spinner_ = new QLabel(QStringLiteral("Chargement…"), this);
    spinner_->setObjectName(QStringLiteral("chargementStock"));
    static_cast<QLabel*>(spinner_)->setAlignment(Qt::AlignCenter);
    pile_->addWidget(spinner_);

    surcouche_ = new QWidget(this);
    surcouche_->setObjectName(QStringLiteral("surcoucheAnnulation"));

    // Worked out before any settings are read, so that the bar is usable at once; _appliquer
    // computes the list again when a load brings the real expiry setting.
    clesVisibles_ = _calculerClesVisibles();
    const int index = _indexPour(ongletInitial);
    // Only the tab shown first counts as visited; "flux" and "corrections" stay placeholders until
    // they are opened.
    if (!clesVisibles_.isEmpty()) ongletsVisites_.insert(clesVisibles_.value(index));
    _reconstruireOnglets(clesVisibles_.value(index));
    connect(barre_, &QTabBar::currentChanged, this, [this](int i) {
        const QString cle = clesVisibles_.value(i);
        if (cle.isEmpty()) return;
        // A first visit goes through _majContenus, which swaps the placeholder of "flux" or
        // "corrections" for the real tab. Later visits only change the page.
        if (!ongletsVisites_.contains(cle)) {
            ongletsVisites_.insert(cle);
            _majContenus();
        }
        // During a visible load the spinner stays in front; _majContenus brings up the chosen tab
        // once the load is over.
        if (!chargement_ && contenus_.contains(cle)) pile_->setCurrentWidget(contenus_.value(cle));
    });
    // The deletion history is read through a static function, not from this screen, so entries
    // already hidden are taken over by number before _majPile first runs.
    for (const StockService::SuppressionEntry& e : StockService::historiqueSuppressions())
        if (e.masquee) masquees_.insert(e.numero);
    _majPile();
    charger(false);
}

StockScreen::~StockScreen() = default;

SessionAuth StockScreen::_session() const { return services_.auth.session(); }

// Keeps the table's order and drops the tabs whose code is not granted, then "perimes" when expiry
// tracking is off.
QStringList StockScreen::_calculerClesVisibles() const
{
    QStringList cles;
    for (const DefinitionOnglet& d : definitions) {
        const QString cle = QString::fromLatin1(d.cle);
        if (!services_.auth.hasSousAccess(d.code)) continue;
        if (cle == QLatin1String("perimes") && !peremptionActivee_) continue;
        cles << cle;
    }
    return cles;
}

// Turns a position in the full table into one in the bar. Without right 1002 the bar starts
// "stock", "inventaire", so 2 becomes 1. A number out of range or a hidden tab gives 0, and so
// does an empty bar: callers must read clesVisibles_ with value(), which then returns an empty
// key.
int StockScreen::_indexPour(int index) const
{
    if (index < 0 || index > 6) return 0;
    return std::max<int>(0, int(clesVisibles_.indexOf(clesOnglets().at(index))));
}

// Empty when the bar has no tab, since value() accepts the index -1.
QString StockScreen::cleCourante() const { return clesVisibles_.value(barre_->currentIndex()); }

void StockScreen::setOngletInitial(int onglet)
{
    const int index = _indexPour(onglet);
    if (clesVisibles_.isEmpty()) return;
    ongletsVisites_.insert(clesVisibles_.value(index));
    barre_->setCurrentIndex(index);
}

void StockScreen::_reconstruireOnglets(const QString& cleGardee)
{
    // Removing and adding tabs moves the current index. Unblocked, currentChanged would mark
    // passing tabs as visited and build contents halfway through the rebuild.
    const QSignalBlocker bloque(barre_);
    while (barre_->count() > 0) barre_->removeTab(0);
    for (const QString& cle : clesVisibles_) barre_->addTab(QString::fromUtf8(definition(cle).libelle));
    int index = int(clesVisibles_.indexOf(cleGardee));
    // The tab to keep may have just disappeared; the first one then takes its place.
    if (index < 0) index = 0;
    if (!clesVisibles_.isEmpty()) barre_->setCurrentIndex(index);
    const bool vide = clesVisibles_.isEmpty();
    barre_->setVisible(!vide);
    pile_->setVisible(!vide);
    restreint_->setVisible(vide);
}

// Starts a load on a worker thread. A silent one leaves the tabs in view until the result arrives;
// otherwise the spinner covers them and the badges are cleared. Loads may overlap, and only the
// latest one counts.
void StockScreen::charger(bool silencieux)
{
    if (!silencieux) {
        chargement_ = true;
        echec_->cacher();
        pile_->setCurrentWidget(spinner_);
        _majBadges();
    }
    // With loads 4 and 5 both running, generation_ is 5: the answer of 4 is dropped whenever it
    // comes, so older rows cannot overwrite newer ones.
    const quint64 generation = ++generation_;
    std::shared_ptr<StockService> service = service_;
    // A plain pointer, unlike the shared service: the application services must outlive the
    // running load.
    ParametresService* parametres = &services_.parametres;
    lancerTache(
        this,
        [service, parametres, generation, lecture = lectureCatalogue_] {
            Charge c;
            c.generation = generation;
            // lectureCatalogue_, when set, stands in for getData; its copy is captured so the
            // worker does not read the member.
            c.donnees = lecture ? lecture(*service) : service->getData();
            c.categories = service->getCategories();
            c.magasinActif = service->getMagasinActif();
            // Failing to read the printer settings only turns sale by weight off; it does not fail
            // the whole load.
            try {
                const auto config = TicketPrinterService::config();
                c.venteAuPoids = config && (config->balanceActive || config->etiquettePeseeActive);
            } catch (...) {
                c.venteAuPoids = false;
            }
            c.defectueux = service->getMouvements(QStringLiteral("defectueux"));
            c.config = parametres->getConfig();
            c.etages = service->getEtages();
            // The conversion is done here to keep it off the GUI thread. The index needs the
            // default minimum threshold, so the settings must be read before this point.
            if (c.donnees) {
                c.produits.reserve(c.donnees->produits.size());
                for (const LigneSql& l : c.donnees->produits) c.produits.append(StockProduit::fromJson(l));
                for (const StockService::LigneGroupee& g : c.donnees->inventaires)
                    c.inventaires.append(StockInventaire::fromJson(g.ligne, g.lignes));
                c.index = std::make_shared<const IndexStock>(c.produits, c.config.seuilStockMinimumDefaut);
            }
            return c;
        },
        [this](const Charge& c) {
            // Only the newest load is applied.
            if (c.generation != generation_) return;
            _appliquer(c);
        },
        [this, generation](const QString& message) {
            // An older load that fails leaves a newer one's wait as it is.
            if (generation != generation_) return;
            // Cleared before _majContenus, which would otherwise show the spinner again. The
            // previous contents come back and the failure message is put up after them.
            chargement_ = false;
            _majContenus();
            echec_->montrer(message);
        });
}

// Copies one load into the members, then refreshes the bar and the tabs. The settings come first
// because _calculerClesVisibles reads peremptionActivee_.
void StockScreen::_appliquer(const Charge& c)
{
    categories_ = EntreeCatalogue::depuis(c.categories);
    etages_ = EntreeCatalogue::depuis(c.etages);
    magasinActif_ = c.magasinActif;
    venteAuPoidsActive_ = c.venteAuPoids;
    mouvementsDefectueux_.clear();
    for (const LigneSql& l : c.defectueux) mouvementsDefectueux_.append(StockMouvement::fromJson(l));
    seuilAlerte_ = c.config.seuilStockMinimumDefaut;
    seuilPeremptionJours_ = c.config.seuilPeremptionJours;
    peremptionActivee_ = c.config.peremptionActivee;
    etageBoutiqueActif_ = c.config.etageBoutiqueActif;
    etageMagasinActif_ = c.config.etageMagasinActif;
    conditionnementActif_ = c.config.conditionnementActif;
    qteColisActif_ = c.config.qteColisActif;

    const QStringList nouvelles = _calculerClesVisibles();
    if (nouvelles != clesVisibles_) {
        // Must be read before clesVisibles_ changes: the bar's index still refers to the old list.
        // If "defectueux" vanished first, index 2 would name another tab.
        const QString gardee = cleCourante();
        clesVisibles_ = nouvelles;
        _reconstruireOnglets(gardee);
        // The rebuild ran with signals blocked, so a tab that became current through it has to be
        // marked as visited here.
        if (!clesVisibles_.isEmpty()) ongletsVisites_.insert(cleCourante());
    }
    // The products and their index are replaced together, as the index was built over exactly this
    // list. When the read failed, both keep their former values.
    if (c.donnees) {
        produits_ = c.produits;
        inventaires_ = c.inventaires;
        index_ = c.index;
    }
    chargement_ = false;
    ++chargementsAppliques_;
    _majContenus();
    // Products that could not be read: the tabs keep what they showed, behind the failure.
    if (c.donnees) echec_->cacher();
    else echec_->montrer(QString());
    Q_EMIT charge();
}

// Brings the page stack in line with clesVisibles_. _contenuPour returns the existing widget to
// keep it or a new one to replace it, and the pointer comparison tells the two apart. While a
// visible load runs, nothing is built and only the spinner is shown.
void StockScreen::_majContenus()
{
    if (chargement_) {
        pile_->setCurrentWidget(spinner_);
        _majBadges();
        return;
    }
    // Contents of the visible tabs; the current-stock tab keeps its state across loads.
    for (const QString& cle : clesVisibles_) {
        QWidget* ancien = contenus_.value(cle);
        QWidget* nouveau = _contenuPour(cle);
        if (ancien == nouveau) continue;
        if (ancien) {
            pile_->removeWidget(ancien);
            // Deferred deletion, because this method can be reached from a callback of the very
            // widget being replaced.
            ancien->deleteLater();
        }
        contenus_.insert(cle, nouveau);
        pile_->addWidget(nouveau);
    }
    for (auto it = contenus_.begin(); it != contenus_.end();) {
        if (!clesVisibles_.contains(it.key())) {
            // The stock tab is also held by its own pointer; left set, it would dangle after the
            // deletion and _contenuPour would return it if the tab came back.
            if (it.value() == ongletStock_) ongletStock_ = nullptr;
            pile_->removeWidget(it.value());
            it.value()->deleteLater();
            it = contenus_.erase(it);
        } else {
            ++it;
        }
    }
    const QString cle = cleCourante();
    if (contenus_.contains(cle)) pile_->setCurrentWidget(contenus_.value(cle));
    _majBadges();
}

// Returns the widget for one tab with the current data in it. Returning the widget already in
// contenus_ preserves what the user set there; returning a new one makes _majContenus delete the
// old. Callers must therefore store the result.
QWidget* StockScreen::_contenuPour(const QString& cle)
{
    const DefinitionOnglet& d = definition(cle);
    if (cle == QLatin1String("stock")) {
        // The callbacks are made once, with the tab, so the rights tested in _rappels are those
        // held at that moment. Later loads only go through setDonnees.
        if (!ongletStock_) ongletStock_ = new StockActuelTab(services_.auth, _rappels());
        DonneesStockActuel donnees;
        donnees.produits = produits_;
        donnees.categories = categories_;
        donnees.etages = etages_;
        donnees.options = {magasinActif_,         peremptionActivee_,    etageBoutiqueActif_, etageMagasinActif_,
                           conditionnementActif_, qteColisActif_,        venteAuPoidsActive_};
        donnees.seuilStockMinimumDefaut = seuilAlerte_;
        ongletStock_->setDonnees(std::move(donnees), index_);
        return ongletStock_;
    }
    if (cle == QLatin1String("defectueux")) {
        // Keeps its period, search and selection across the screen's loads.
        if (auto* retraits = qobject_cast<DefectueuxTab*>(contenus_.value(cle))) {
            retraits->setDonnees(produits_, mouvementsDefectueux_);
            return retraits;
        }
        // The tab's callback holds a guarded pointer, so a call arriving after the screen is
        // destroyed does nothing.
        QPointer<StockScreen> moi(this);
        return new DefectueuxTab(produits_, mouvementsDefectueux_, [moi] {
            if (moi) moi->_ouvrirRetrait();
        });
    }
    if (cle == QLatin1String("mouvements")) {
        // Keeps its filters and rows across the screen's loads; only the product list changes.
        if (auto* mouvements = qobject_cast<MouvementsTab*>(contenus_.value(cle))) {
            mouvements->setProduits(produits_);
            return mouvements;
        }
        ParametresService* parametres = &services_.parametres;
        return new MouvementsTab(service_, produits_, [parametres] { return parametres->getConfig(); });
    }
    if (cle == QLatin1String("inventaire")) {
        // Built again from every load: it shows the counts as stored after each command.
        QPointer<StockScreen> moi(this);
        ParametresService* parametres = &services_.parametres;
        ActionsInventaire actions;
        actions.creer = [moi] {
            if (moi) moi->creerInventaire();
        };
        actions.saisir = [moi](const StockInventaire& i) {
            if (moi) moi->showSaisieInventaire(i);
        };
        actions.cloturer = [moi](const StockInventaire& i) {
            if (moi) moi->cloturerInventaire(i);
        };
        actions.annuler = [moi](const StockInventaire& i) {
            if (moi) moi->annulerInventaire(i);
        };
        actions.lireConfig = [parametres] { return parametres->getConfig(); };
        return new InventairesTab(inventaires_, magasinActif_, std::move(actions));
    }
    // Also built anew at each pass, since its list depends on the products, the warehouse and the
    // threshold of the latest load.
    if (cle == QLatin1String("perimes"))
        return new ProduitsPerimesTab(produitsPerimesListe(), magasinActif_, seuilPeremptionJours_);
    if (cle == QLatin1String("flux") && ongletsVisites_.contains(cle)) {
        // Built once the tab is first opened; keeps its period and choices across loads.
        if (auto* flux = qobject_cast<FluxProduitsTab*>(contenus_.value(cle))) return flux;
        ParametresService* parametres = &services_.parametres;
        return new FluxProduitsTab(service_, [parametres] { return parametres->getConfig(); });
    }
    // An empty widget holds the page until the first visit, and the same one is returned on later
    // passes so that it is not replaced for nothing. Once the key is visited, the casts to the
    // real tab type fail on this placeholder and the tab gets built.
    if ((cle == QLatin1String("flux") || cle == QLatin1String("corrections")) && !ongletsVisites_.contains(cle)) {
        QWidget* existant = contenus_.value(cle);
        return existant ? existant : new QWidget;
    }
    if (cle == QLatin1String("corrections")) {
        // Built at its first visit; keeps its period and list across the screen's loads.
        if (auto* corrections = qobject_cast<CorrectionsTab*>(contenus_.value(cle))) return corrections;
        ParametresService* parametres = &services_.parametres;
        return new CorrectionsTab(service_, [parametres] { return parametres->getConfig(); });
    }
    QWidget* existant = contenus_.value(cle);
    if (existant && qobject_cast<EcranEnConstruction*>(existant)) return existant;
    return new EcranEnConstruction(QString::fromUtf8(d.libelle));
}

// Counts products in alert against the shop's default threshold. A stock that is NaN or infinite
// is left out of the badge.
int StockScreen::nbAlertes() const
{
    int n = 0;
    for (const StockProduit& p : produits_)
        if (std::isfinite(p.stock_actuel) && produitEnAlerte(p, seuilAlerte_)) ++n;
    return n;
}

int StockScreen::nbEnCours() const
{
    return int(std::count_if(inventaires_.cbegin(), inventaires_.cend(), [](const StockInventaire& i) { return i.estEnCours(); }));
}

// Serves both the tab and its badge, so the number shown matches the length of the list.
QList<StockProduit> StockScreen::produitsPerimesListe() const { return produitsPerimes(produits_, seuilPeremptionJours_); }

// Sets the count beside each tab label: low stock, open inventories and products near expiry. With
// 3 alerts "stock" shows 3; at zero, for the other tabs and during a visible load, the null button
// leaves no badge.
void StockScreen::_majBadges()
{
    for (int i = 0; i < clesVisibles_.size(); ++i) {
        const QString& cle = clesVisibles_.at(i);
        int n = 0;
        RoleCouleur role = RoleCouleur::badge;
        if (!chargement_) {
            if (cle == QLatin1String("stock")) n = nbAlertes();
            else if (cle == QLatin1String("inventaire")) n = nbEnCours(), role = RoleCouleur::information;
            else if (cle == QLatin1String("perimes")) n = int(produitsPerimesListe().size()), role = RoleCouleur::attention;
        }
        barre_->setTabButton(i, QTabBar::RightSide, n > 0 ? badge(n, role) : nullptr);
    }
}

// --- messages and operations -----------------------------------------------------------

void StockScreen::_snack(const QString& texte, bool erreur)
{
    SnackBar::afficher(this, texte, erreur ? SnackBar::Type::erreur : SnackBar::Type::succes);
}

// Builds the callbacks given to the stock tab. Each one that acts on the screen goes through a
// QPointer, and if the screen is gone it returns without calling its continuation: a form must not
// count on always getting an answer. An action the user may not perform is left as an empty
// function, which has to be tested before it is called.
RappelsStock StockScreen::_rappels()
{
    QPointer<StockScreen> moi(this);
    RappelsStock r;
    r.saveProduit = [moi](const SaisieProduit& s, Suite<IssueSaveProduit> fin) {
        if (moi) moi->saveProduit(s, std::move(fin));
    };
    r.supprimerProduit = [moi](const StockProduit& p) {
        if (moi) moi->supprimerProduit(p);
    };
    r.toggleDecouvert = [moi](int id, bool v) {
        if (moi) moi->toggleDecouvert(id, v);
    };
    r.tousDecouvert = [moi](bool v) {
        if (moi) moi->tousDecouvert(v);
    };
    r.toggleVenduAuPoids = [moi](int id, bool v) {
        if (moi) moi->toggleVenduAuPoids(id, v);
    };
    r.setCodeBalance = [moi](int id, const QString& code) {
        if (moi) moi->setCodeBalance(id, code);
    };
    r.setDatePeremption = [moi](int id, const QString& stock, std::optional<QDate> date) {
        if (moi) moi->setDatePeremption(id, stock, date);
    };
    // Having no role is treated like having an ordinary one: the correction callback stays empty.
    const std::optional<QString> role = services_.auth.role();
    if (role && Droits::estSuperAdmin(*role)) {
        r.corrigerStock = [moi](int id, const QString& stock, double q, const QString& motif, Suite<bool> fin) {
            if (moi) moi->corrigerStock(id, stock, q, motif, std::move(fin));
        };
    }
    r.addCategorie = [moi](const QString& nom, Suite<StockService::ResultatAjout> fin) {
        if (moi) moi->addCategorie(nom, std::move(fin));
    };
    r.creerCategorie = [moi](const QString& nom, Suite<QList<EntreeCatalogue>> fin) {
        if (moi) moi->creerCategorie(nom, std::move(fin));
    };
    r.deleteCategorie = [moi](int id, const QString& nom, Suite<StockService::ResultatSuppression> fin) {
        if (moi) moi->deleteCategorie(id, nom, std::move(fin));
    };
    r.addEtage = [moi](const QString& nom, const QString& type, Suite<StockService::ResultatAjout> fin) {
        if (moi) moi->addEtage(nom, type, std::move(fin));
    };
    r.deleteEtage = [moi](int id, const QString& nom, Suite<StockService::ResultatSuppression> fin) {
        if (moi) moi->deleteEtage(id, nom, std::move(fin));
    };
    r.assignerConditionnementLot = [moi](const QList<int>& ids, const QString& c, Suite<bool> fin) {
        if (moi) moi->assignerConditionnementLot(ids, c, std::move(fin));
    };
    r.supprimerProduitsLot = [moi](const QList<StockProduit>& p, Suite<bool> fin) {
        if (moi) moi->supprimerProduitsLot(p, std::move(fin));
    };
    r.transfert = [moi] {
        if (moi) moi->_ouvrirTransfert();
    };
    if (_session().hasSousAccess(1002))
        r.retraitDefectueux = [moi](const StockProduit& p) {
            if (moi) moi->_showFormDefectueux(p);
        };
    ParametresService* parametres = &services_.parametres;
    // Captures the settings service and not the screen, because this function is called on a
    // worker thread, where a QPointer to a widget gives no protection.
    r.lireConfig = [parametres] { return parametres->getConfig(); };
    return r;
}

void StockScreen::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    // Keeps the undo overlay 16 pixels from the bottom right corner: in a 1000 by 700 screen, an
    // overlay of 300 by 60 goes to x 684, y 624. A hidden overlay is not moved, so it has to be
    // placed when it is shown.
    if (surcouche_->isVisible())
        surcouche_->move(width() - surcouche_->width() - 16, height() - surcouche_->height() - 16);
}
