#include "screens/stock/stock_screen.h"

#include "core/data/droits.h"
#include "screens/shared/app_theme.h"
#include "core/utils/tache.h"
#include "services/ticket_printer_service.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/ecriture_ecran.h"
#include "screens/shared/issue_ecriture.h"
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
#include "services/auth_service.h"
#include "services/parametres_service.h"
#include "services/services_application.h"
#include "screens/shared/texte_brut.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace {

struct DefinitionOnglet {
    const char* cle;
    const char* libelle;
    int code;
};

const DefinitionOnglet definitions[] = {
    {"stock", "Stock", 1001},        {"defectueux", "Retrait défectueux", 1002}, {"inventaire", "Inventaire", 1003},
    {"flux", "Flux produits", 1005}, {"corrections", "Corrections", 1006},       {"mouvements", "Mouvements", 1004},
    {"perimes", "Produits bientôt périmés", 1007},
};

const DefinitionOnglet& definition(const QString& cle)
{
    for (const DefinitionOnglet& d : definitions)
        if (cle == QLatin1String(d.cle)) return d;
    throw std::invalid_argument((QStringLiteral("Onglet Stock inconnu : ") + cle).toStdString());
}

QLabel* badge(int nombre, const QColor& couleur)
{
    auto* l = new QLabel(QString::number(nombre));
    l->setObjectName(QStringLiteral("badge"));
    l->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; font-weight: bold; border-radius: 9px; "
                                    "padding: 1px 6px; }")
                         .arg(couleur.name()));
    return l;
}

} // namespace

// The seven reads of one load.
struct StockScreen::Charge {
    quint64 generation = 0;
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
    std::shared_ptr<const IndexStock> index;
};

const QStringList& StockScreen::clesOnglets()
{
    static const QStringList cles = [] {
        QStringList l;
        for (const DefinitionOnglet& d : definitions) l << QString::fromLatin1(d.cle);
        return l;
    }();
    return cles;
}

int StockScreen::indexCle(const QString& cle) { return int(clesOnglets().indexOf(cle)); }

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
    restreint_ = libelleAccesRestreint(this);
    racine_->addWidget(restreint_, 1);
    spinner_ = new QLabel(QStringLiteral("Chargement…"), this);
    spinner_->setObjectName(QStringLiteral("chargementStock"));
    static_cast<QLabel*>(spinner_)->setAlignment(Qt::AlignCenter);
    pile_->addWidget(spinner_);

    surcouche_ = new QWidget(this);
    surcouche_->setObjectName(QStringLiteral("surcoucheAnnulation"));

    clesVisibles_ = _calculerClesVisibles();
    const int index = _indexPour(ongletInitial);
    if (!clesVisibles_.isEmpty()) ongletsVisites_.insert(clesVisibles_.value(index));
    _reconstruireOnglets(clesVisibles_.value(index));
    connect(barre_, &QTabBar::currentChanged, this, [this](int i) {
        const QString cle = clesVisibles_.value(i);
        if (cle.isEmpty()) return;
        if (!ongletsVisites_.contains(cle)) {
            ongletsVisites_.insert(cle);
            _majContenus();
        }
        if (!chargement_ && contenus_.contains(cle)) pile_->setCurrentWidget(contenus_.value(cle));
    });
    for (const StockService::SuppressionEntry& e : StockService::historiqueSuppressions())
        if (e.masquee) masquees_.insert(e.numero);
    _majPile();
    charger(false);
}

StockScreen::~StockScreen() = default;

SessionAuth StockScreen::_session() const { return services_.auth.session(); }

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

int StockScreen::_indexPour(int index) const
{
    if (index < 0 || index > 6) return 0;
    return std::max<int>(0, int(clesVisibles_.indexOf(clesOnglets().at(index))));
}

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
    const QSignalBlocker bloque(barre_);
    while (barre_->count() > 0) barre_->removeTab(0);
    for (const QString& cle : clesVisibles_) barre_->addTab(QString::fromUtf8(definition(cle).libelle));
    int index = int(clesVisibles_.indexOf(cleGardee));
    if (index < 0) index = 0;
    if (!clesVisibles_.isEmpty()) barre_->setCurrentIndex(index);
    const bool vide = clesVisibles_.isEmpty();
    barre_->setVisible(!vide);
    pile_->setVisible(!vide);
    restreint_->setVisible(vide);
}

void StockScreen::charger(bool silencieux)
{
    if (!silencieux) {
        chargement_ = true;
        pile_->setCurrentWidget(spinner_);
        _majBadges();
    }
    const quint64 generation = ++generation_;
    std::shared_ptr<StockService> service = service_;
    ParametresService* parametres = &services_.parametres;
    lancerTache(
        this,
        [service, parametres, generation, lecture = lectureCatalogue_] {
            Charge c;
            c.generation = generation;
            c.donnees = lecture ? lecture(*service) : service->getData();
            c.categories = service->getCategories();
            c.magasinActif = service->getMagasinActif();
            try {
                const auto config = TicketPrinterService::config();
                c.venteAuPoids = config && (config->balanceActive || config->etiquettePeseeActive);
            } catch (...) {
                c.venteAuPoids = false;
            }
            c.defectueux = service->getMouvements(QStringLiteral("defectueux"));
            c.config = parametres->getConfig();
            c.etages = service->getEtages();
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
        [this, generation](const QString&) {
            // An older load that fails leaves a newer one's wait as it is.
            if (generation != generation_) return;
            chargement_ = false;
            _majContenus();
        });
}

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
        const QString gardee = cleCourante();
        clesVisibles_ = nouvelles;
        _reconstruireOnglets(gardee);
        if (!clesVisibles_.isEmpty()) ongletsVisites_.insert(cleCourante());
    }
    if (c.donnees) {
        produits_ = c.produits;
        inventaires_ = c.inventaires;
        index_ = c.index;
    }
    chargement_ = false;
    ++chargementsAppliques_;
    _majContenus();
    Q_EMIT charge();
}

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
            ancien->deleteLater();
        }
        contenus_.insert(cle, nouveau);
        pile_->addWidget(nouveau);
    }
    for (auto it = contenus_.begin(); it != contenus_.end();) {
        if (!clesVisibles_.contains(it.key())) {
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

QWidget* StockScreen::_contenuPour(const QString& cle)
{
    const DefinitionOnglet& d = definition(cle);
    if (cle == QLatin1String("stock")) {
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
    if (cle == QLatin1String("perimes"))
        return new ProduitsPerimesTab(produitsPerimesListe(), magasinActif_, seuilPeremptionJours_);
    if (cle == QLatin1String("flux") && ongletsVisites_.contains(cle)) {
        // Built once the tab is first opened; keeps its period and choices across loads.
        if (auto* flux = qobject_cast<FluxProduitsTab*>(contenus_.value(cle))) return flux;
        ParametresService* parametres = &services_.parametres;
        return new FluxProduitsTab(service_, [parametres] { return parametres->getConfig(); });
    }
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

QList<StockProduit> StockScreen::produitsPerimesListe() const { return produitsPerimes(produits_, seuilPeremptionJours_); }

void StockScreen::_majBadges()
{
    const AppTheme& t = AppTheme::courant();
    for (int i = 0; i < clesVisibles_.size(); ++i) {
        const QString& cle = clesVisibles_.at(i);
        int n = 0;
        QColor couleur;
        if (!chargement_) {
            if (cle == QLatin1String("stock")) n = nbAlertes(), couleur = t.erreur;
            else if (cle == QLatin1String("inventaire")) n = nbEnCours(), couleur = QColor(0xF5, 0x9E, 0x0B);
            else if (cle == QLatin1String("perimes")) n = int(produitsPerimesListe().size()), couleur = QColor(0xE6, 0x4A, 0x19);
        }
        barre_->setTabButton(i, QTabBar::RightSide, n > 0 ? badge(n, couleur) : nullptr);
    }
}

// --- messages and operations -----------------------------------------------------------

void StockScreen::_snack(const QString& texte, bool erreur)
{
    SnackBar::afficher(this, texte, erreur ? SnackBar::Type::erreur : SnackBar::Type::succes);
}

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
    const std::optional<QString> role = services_.auth.role();
    if (role && Droits::estSuperAdmin(*role)) {
        r.corrigerStock = [moi](int id, const QString& stock, double q, const QString& motif, Suite<bool> fin) {
            if (moi) moi->corrigerStock(id, stock, q, motif, std::move(fin));
        };
    }
    r.addCategorie = [moi](const QString& nom, Suite<bool> fin) {
        if (moi) moi->addCategorie(nom, std::move(fin));
    };
    r.creerCategorie = [moi](const QString& nom, Suite<QList<EntreeCatalogue>> fin) {
        if (moi) moi->creerCategorie(nom, std::move(fin));
    };
    r.deleteCategorie = [moi](int id, const QString& nom, Suite<StockService::ResultatSuppression> fin) {
        if (moi) moi->deleteCategorie(id, nom, std::move(fin));
    };
    r.addEtage = [moi](const QString& nom, const QString& type, Suite<bool> fin) {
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
    r.lireConfig = [parametres] { return parametres->getConfig(); };
    return r;
}

namespace {
template <class T>
void appeler(const Suite<T>& fin, T valeur)
{
    if (fin) fin(std::move(valeur));
}
} // namespace

void StockScreen::saveProduit(const SaisieProduit& s, Suite<IssueSaveProduit> fin)
{
    std::shared_ptr<StockService> service = service_;
    const SessionAuth session = _session();
    struct Issue {
        std::optional<int> id;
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
                if (!(quantite > 0)) return;
                const IssueEcriture<std::optional<double>> r = essayerEcriture([&] {
                    return corriger(session, stock, QStringLiteral("Stock initial"), *issue.id, quantite, QString());
                });
                issue.correctionInconnue |= r.inconnue;
                issue.correctionsOk &= r.reponse.has_value();
            };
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

void StockScreen::_corrigerStock(std::shared_ptr<TentativeEcriture> tentative, int produitId, const QString& stock,
                                 double quantite, const QString& motif, Suite<bool> fin)
{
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
            if (issue.inconnue) tentative->issueInconnue();
            else if (issue.reponse) tentative->reussir();
            else tentative->echouer();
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
            tentative->echouer();
            if (tentative->saisieVerrouillee()) {
                proposer();
                return;
            }
            _snack(QStringLiteral("Erreur lors de la correction"), true);
            appeler(fin, false);
        });
}

void StockScreen::setDatePeremption(int produitId, const QString& stock, std::optional<QDate> date)
{
    std::shared_ptr<StockService> service = service_;
    lancerTache(
        this, [=] { return service->setDatePeremption(produitId, stock, date); },
        [this](bool ok) {
            if (ok) charger(true);
            else _snack(QStringLiteral("Erreur lors de l'enregistrement"), true);
        },
        [this](const QString&) { _snack(QStringLiteral("Erreur lors de l'enregistrement"), true); });
}

void StockScreen::setCodeBalance(int produitId, const QString& code)
{
    std::shared_ptr<StockService> service = service_;
    lancerTache(
        this, [=] { return service->setCodeBalance(produitId, code); },
        [this](bool ok) {
            if (ok) charger(true);
            else _snack(QStringLiteral("Erreur lors de l'enregistrement"), true);
        },
        [this](const QString&) { _snack(QStringLiteral("Erreur lors de l'enregistrement"), true); });
}

void StockScreen::toggleVenduAuPoids(int produitId, bool valeur)
{
    std::shared_ptr<StockService> service = service_;
    lancerTache(
        this, [=] { return service->setVenduAuPoids(produitId, valeur); }, [this](bool) { charger(true); },
        [this](const QString&) { charger(true); });
}

void StockScreen::toggleDecouvert(int produitId, bool valeur)
{
    std::shared_ptr<StockService> service = service_;
    lancerTache(
        this, [=] { return service->setVenteADecouvert(produitId, valeur); }, [this](bool) { charger(true); },
        [this](const QString&) { charger(true); });
}

void StockScreen::tousDecouvert(bool valeur)
{
    std::shared_ptr<StockService> service = service_;
    lancerTache(
        this, [=] { return service->setTousVenteADecouvert(valeur); }, [this](bool) { charger(true); },
        [this](const QString&) { charger(true); });
}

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
    for (const StockProduit& p : produits) ids << p.id;
    demanderConfirmation(
        this, QStringLiteral("Supprimer la sélection ?"),
        QStringLiteral("%1 produit(s) seront supprimés du stock.\n").arg(produits.size())
            + QStringLiteral("Vous pourrez annuler cette suppression juste après."),
        QStringLiteral("Supprimer"),
        [moi, ids, fin](bool oui) {
            if (!moi) return;
            if (!oui) {
                appeler(fin, false);
                return;
            }
            moi->_supprimer(ids, fin);
        },
        true);
}

void StockScreen::_supprimer(const QList<int>& ids, Suite<bool> fin)
{
    QList<int> tries = ids;
    std::sort(tries.begin(), tries.end());
    tries.erase(std::unique(tries.begin(), tries.end()), tries.end());
    QByteArray signature;
    for (const int id : tries) signature += QByteArray::number(id) + ',';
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
    e->enregistre = [](const Reponse& entree) { return entree.has_value(); };
    e->verrouiller = [](bool) {}; // the selection's button waits for `fin`
    QPointer<StockScreen> moi(this);
    e->reussite = [moi, fin](const Reponse& entree) {
        if (!moi) return;
        moi->charger(true);
        moi->_ajouterSuppression(*entree);
        appeler(fin, true);
    };
    e->echec = [moi, fin](const QString&) {
        if (!moi) return;
        moi->_snack(QStringLiteral("Erreur lors de la suppression"), true);
        appeler(fin, false);
    };
    e->titreIssueInconnue = QStringLiteral("Suppression de produits");
    e->abandon = [moi, fin] {
        if (!moi) return;
        moi->charger(true); // it may be recorded
        appeler(fin, false);
    };
    lancerEcriture<Reponse>(this, tentativeSuppression_, e);
}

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

void StockScreen::addCategorie(const QString& nom, Suite<bool> fin)
{
    std::shared_ptr<StockService> service = service_;
    lancerTache(
        this, [=] { return service->addCategorie(nom); },
        [this, fin](bool ok) {
            if (ok) charger(true);
            appeler(fin, ok);
        },
        [fin](const QString&) { appeler(fin, false); });
}

void StockScreen::creerCategorie(const QString& nom, Suite<QList<EntreeCatalogue>> fin)
{
    std::shared_ptr<StockService> service = service_;
    lancerTache(
        this,
        [=] {
            service->addCategorie(nom);
            return EntreeCatalogue::depuis(service->getCategories());
        },
        [this, fin](const QList<EntreeCatalogue>& liste) {
            categories_ = liste;
            if (ongletStock_) {
                DonneesStockActuel d = ongletStock_->donnees();
                d.categories = liste;
                ongletStock_->setDonnees(std::move(d), index_);
            }
            appeler(fin, liste);
        },
        [this, fin](const QString&) { appeler(fin, categories_); });
}

void StockScreen::deleteCategorie(int id, const QString& nom, Suite<StockService::ResultatSuppression> fin)
{
    std::shared_ptr<StockService> service = service_;
    lancerTache(
        this, [=] { return service->deleteCategorie(id, nom); },
        [this, fin](const StockService::ResultatSuppression& r) {
            if (r.ok) charger(true);
            appeler(fin, r);
        },
        [fin](const QString&) { appeler(fin, StockService::ResultatSuppression{}); });
}

void StockScreen::addEtage(const QString& nom, const QString& type, Suite<bool> fin)
{
    std::shared_ptr<StockService> service = service_;
    lancerTache(
        this, [=] { return service->addEtage(nom, type); },
        [this, fin](bool ok) {
            if (ok) charger(true);
            appeler(fin, ok);
        },
        [fin](const QString&) { appeler(fin, false); });
}

void StockScreen::deleteEtage(int id, const QString& nom, Suite<StockService::ResultatSuppression> fin)
{
    std::shared_ptr<StockService> service = service_;
    lancerTache(
        this, [=] { return service->deleteEtage(id, nom); },
        [this, fin](const StockService::ResultatSuppression& r) {
            if (r.ok) charger(true);
            appeler(fin, r);
        },
        [fin](const QString&) { appeler(fin, StockService::ResultatSuppression{}); });
}

// --- undo ------------------------------------------------------------------------------

void StockScreen::_ajouterSuppression(const StockService::SuppressionEntry& entree)
{
    StockService::ajouterSuppression(entree);
    pileOuverte_ = true;
    _majPile();
}

void StockScreen::togglePile()
{
    pileOuverte_ = !pileOuverte_;
    // Unfolding shows every banner again, the closed ones included.
    if (pileOuverte_) masquees_.clear();
    _majPile();
}

void StockScreen::masquerEntree(quint64 numero)
{
    StockService::masquerSuppression(numero);
    masquees_.insert(numero);
    _majPile();
}

void StockScreen::restaurerEntree(quint64 numero)
{
    const QList<StockService::SuppressionEntry> liste = StockService::historiqueSuppressions();
    const auto it = std::find_if(liste.cbegin(), liste.cend(),
                                 [numero](const StockService::SuppressionEntry& e) { return e.numero == numero; });
    if (it == liste.cend() || restaurations_.contains(numero)) return;
    std::shared_ptr<TentativeEcriture>& tentative = tentativesRestauration_[numero];
    if (!tentative) tentative = std::make_shared<TentativeEcriture>();

    auto e = std::make_shared<EcritureEcran<bool>>();
    e->signature = QByteArray::number(numero);
    e->ecrire = [restaurer = ecritures_.restaurer, entree = *it](const QString& jeton) { return restaurer(entree, jeton); };
    e->enregistre = [](bool ok) { return ok; };
    QPointer<StockScreen> moi(this);
    // Its "ANNULER" stays disabled while the restore runs and while its outcome is unknown,
    // also when the pile is rebuilt; the banner stays until the restore is known recorded.
    e->verrouiller = [moi, numero](bool verrouille) {
        if (!moi) return;
        if (verrouille) moi->restaurations_.insert(numero);
        else moi->restaurations_.remove(numero);
        for (QPushButton* b : moi->surcouche_->findChildren<QPushButton*>(QStringLiteral("boutonAnnulerSuppression")))
            if (b->property("numero").toULongLong() == numero) b->setEnabled(!verrouille);
    };
    e->reussite = [moi, numero](bool) {
        if (!moi) return;
        moi->tentativesRestauration_.remove(numero);
        StockService::retirerSuppression(numero);
        moi->_majPile();
        moi->charger(true);
        moi->_snack(QStringLiteral("Suppression annulée"));
    };
    e->echec = [moi](const QString&) {
        if (!moi) return;
        moi->_majPile();
        moi->_snack(QStringLiteral("Erreur lors de l'annulation"), true);
    };
    e->titreIssueInconnue = QStringLiteral("Annulation de la suppression");
    e->abandon = [moi] {
        if (!moi) return;
        moi->_majPile();
        moi->charger(true); // the products may be back
    };
    lancerEcriture<bool>(this, tentative, e);
}

void StockScreen::_majPile()
{
    // Hidden while rebuilt, so that the new banners show with it.
    surcouche_->hide();
    delete surcouche_->layout();
    for (QWidget* w : surcouche_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete w;
    const QList<StockService::SuppressionEntry> liste = StockService::historiqueSuppressions();
    if (liste.isEmpty()) {
        surcouche_->hide();
        return;
    }
    const AppTheme& t = AppTheme::courant();
    auto* v = new QVBoxLayout(surcouche_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    if (pileOuverte_) {
        for (const StockService::SuppressionEntry& e : liste) {
            if (masquees_.contains(e.numero)) continue;
            auto* bande = new QFrame(surcouche_);
            bande->setObjectName(QStringLiteral("bandeSuppression"));
            bande->setMaximumWidth(480);
            bande->setStyleSheet(QStringLiteral("QFrame#bandeSuppression { background: %1; border-radius: 8px; } "
                                                "QLabel { color: white; }")
                                     .arg(t.succes.name()));
            auto* h = new QHBoxLayout(bande);
            auto* textes = new QVBoxLayout;
            auto* titre = new QLabel(e.produits.size() == 1 ? QStringLiteral("Produit supprimé")
                                                            : QStringLiteral("%1 produits supprimés").arg(e.produits.size()),
                                     bande);
            titre->setObjectName(QStringLiteral("titreBande"));
            titre->setStyleSheet(QStringLiteral("font-weight: bold;"));
            textes->addWidget(titre);
            const QString apercu = apercuSuppression(e.produits);
            if (!apercu.isEmpty()) {
                auto* l = libelleBrut(new QLabel(bande));
                l->setObjectName(QStringLiteral("apercuBande"));
                l->setText(l->fontMetrics().elidedText(apercu, Qt::ElideRight, 300));
                l->setToolTip(infobulleBrute(apercu));
                textes->addWidget(l);
            }
            h->addLayout(textes, 1);
            auto* annuler = new QPushButton(QStringLiteral("ANNULER"), bande);
            annuler->setObjectName(QStringLiteral("boutonAnnulerSuppression"));
            annuler->setFlat(true);
            annuler->setProperty("numero", e.numero);
            annuler->setEnabled(!restaurations_.contains(e.numero));
            annuler->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: white; "
                                                  "font-weight: bold; padding: 4px 8px; }"));
            connect(annuler, &QPushButton::clicked, this, [this, n = e.numero] { restaurerEntree(n); });
            h->addWidget(annuler);
            auto* fermer = new QPushButton(QStringLiteral("✕"), bande);
            fermer->setObjectName(QStringLiteral("boutonMasquerBande"));
            fermer->setFlat(true);
            fermer->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: white; }"));
            connect(fermer, &QPushButton::clicked, this, [this, n = e.numero] { masquerEntree(n); });
            h->addWidget(fermer);
            v->addWidget(bande, 0, Qt::AlignRight);
        }
    }
    auto* rond = new QPushButton(QStringLiteral("♻"), surcouche_);
    rond->setObjectName(QStringLiteral("boutonRestaurer"));
    rond->setFixedSize(52, 52);
    rond->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 26px; font-size: 22px; }")
                            .arg(t.succes.name()));
    connect(rond, &QPushButton::clicked, this, [this] { togglePile(); });
    auto* b = badge(int(liste.size()), t.erreur);
    b->setParent(rond);
    b->setObjectName(QStringLiteral("badgeRestaurer"));
    b->adjustSize();
    b->move(rond->width() - b->width(), 0);
    v->addWidget(rond, 0, Qt::AlignRight);
    v->activate();
    surcouche_->resize(v->totalSizeHint());
    surcouche_->show();
    surcouche_->raise();
    surcouche_->move(width() - surcouche_->width() - 16, height() - surcouche_->height() - 16);
}

void StockScreen::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    if (surcouche_->isVisible())
        surcouche_->move(width() - surcouche_->width() - 16, height() - surcouche_->height() - 16);
}
