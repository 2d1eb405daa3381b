#include "screens/vente/vente_screen.h"

#include "core/theme/app_theme.h"
#include "core/utils/erreur.h"
#include "core/utils/formatters.h"
#include "core/utils/montant_formatter.h"
#include "core/utils/tache.h"
#include "documents/ticket_printer_service.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/vues_partagees.h"
#include "screens/vente/champ_code_barre.h"
#include "screens/vente/dialogue_peremption.h"
#include "screens/vente/liste_produits_vente.h"
#include "screens/vente/modele_panier.h"
#include "screens/vente/modele_produits_vente.h"
#include "screens/vente/panneau_panier.h"
#include "screens/vente/saisie_rapide.h"
#include "services/auth_service.h"
#include "services/clients_service.h"
#include "services/database_service.h"
#include "services/livraison_service.h"
#include "services/parametres_service.h"
#include "services/services_application.h"
#include "services/vente_service.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int dureeMessage = 3000;

QFrame* regle(QWidget* parent, bool verticale = false)
{
    auto* r = new QFrame(parent);
    if (verticale) r->setFixedWidth(1);
    else r->setFixedHeight(1);
    r->setStyleSheet(QStringLiteral("background: %1;").arg(AppTheme::courant().bordure.name()));
    return r;
}

// A weight for the quantity field: at most two decimals, a decimal comma and no digit
// groups, so that the field reads it back.
QString quantiteSaisie(double valeur)
{
    QString texte = QString::number(std::round(valeur * 100.0) / 100.0, 'f', 2);
    while (texte.endsWith(u'0')) texte.chop(1);
    if (texte.endsWith(u'.')) texte.chop(1);
    return texte.replace(u'.', u',');
}

} // namespace

SourceVente SourceVente::services(DatabaseService& db)
{
    auto vente = std::make_shared<VenteService>(db);
    auto clients = std::make_shared<ClientsService>(db);
    auto livraison = std::make_shared<LivraisonService>(db);
    DatabaseService* base = &db;
    return SourceVente{
        .produits = [vente] { return vente->getProduits(); },
        .clients = [clients] { return clients->getClients(); },
        .config = [base] { return ParametresService(*base).getConfig(); },
        .configImpression =
            [] {
                try {
                    return *TicketPrinterService::config();
                } catch (const std::exception& e) {
                    qDebug().noquote() << "TicketPrinterService.config error:" << messageErreur(e);
                    return TicketPrinterConfig{};
                }
            },
        .reservations = [livraison] { return livraison->getReservations(); },
    };
}

DependancesVente DependancesVente::depuis(ServicesApplication& services)
{
    DependancesVente d;
    d.source = SourceVente::services(services.db);
    AuthService* auth = &services.auth;
    d.caisseId = [auth] { return auth->caisseId(); };
    return d;
}

struct VenteScreen::Chargement {
    QList<StockProduit> produits;
    QList<Client> clients;
    ConfigCave config = ConfigCave::vide();
    TicketPrinterConfig impression;
    QMap<int, double> reservations;
    int restants = 5;
};

VenteScreen::VenteScreen(ServicesApplication& services, QWidget* parent)
    : VenteScreen(DependancesVente::depuis(services), parent)
{
}

VenteScreen::VenteScreen(DependancesVente dependances, QWidget* parent)
    : QWidget(parent), dependances_(std::move(dependances))
{
    setObjectName(QStringLiteral("venteScreen"));
    if (!dependances_.afficheur) dependances_.afficheur = std::make_shared<AfficheurVente>();
    if (!dependances_.balance) dependances_.balance = std::make_shared<BalanceVente>();
    if (!dependances_.demandePeremption) dependances_.demandePeremption = demanderVenteProduitPerime;
    construire();
    _charger();
}

VenteScreen::~VenteScreen()
{
    // The widgets go before the models they read, and the models before the state they follow.
    delete pages_;
    delete modelePanier_;
    delete modeleProduits_;
}

bool VenteScreen::sansCaisse() const
{
    return !dependances_.caisseId || !dependances_.caisseId().has_value();
}

// ---------------------------------------------------------------------------------------
// Building

void VenteScreen::construire()
{
    modeleProduits_ = new ModeleProduitsVente(etat_, true, this);
    modelePanier_ = new ModelePanier(etat_, this);

    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    racine->addWidget(pages_);

    auto* pageChargement = new QWidget(pages_);
    auto* c = new QVBoxLayout(pageChargement);
    auto* indicateur = new QProgressBar(pageChargement);
    indicateur->setObjectName(QStringLiteral("indicateurChargement"));
    indicateur->setRange(0, 0);
    indicateur->setTextVisible(false);
    indicateur->setFixedSize(160, 6);
    c->addStretch();
    c->addWidget(indicateur, 0, Qt::AlignCenter);
    c->addStretch();
    pages_->addWidget(pageChargement);

    caisseRequise_ = new CaisseRequiseView(pages_);
    pages_->addWidget(caisseRequise_);

    pageVente_ = new QWidget(pages_);
    pageVente_->setObjectName(QStringLiteral("pageVente"));
    auto* colonne = new QVBoxLayout(pageVente_);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(0);
    titre_ = new QLabel(QStringLiteral("Vente — Standard"), pageVente_);
    titre_->setObjectName(QStringLiteral("titreVente"));
    titre_->setProperty("role", "titre");
    titre_->setAlignment(Qt::AlignCenter);
    titre_->setContentsMargins(0, 6, 0, 6);
    colonne->addWidget(titre_);

    ligneCodeBarre_ = new QWidget(pageVente_);
    auto* tete = new QHBoxLayout(ligneCodeBarre_);
    tete->setContentsMargins(12, 4, 12, 8);
    auto* libelleCode = new QLabel(QStringLiteral("Code barre"), ligneCodeBarre_);
    codeBarre_ = new ChampCodeBarre(ligneCodeBarre_);
    codeBarre_->setFixedWidth(200);
    tete->addWidget(libelleCode);
    tete->addWidget(codeBarre_);
    tete->addStretch();
    colonne->addWidget(ligneCodeBarre_);
    colonne->addWidget(regle(pageVente_));
    connect(codeBarre_, &ChampCodeBarre::codeSoumis, this, &VenteScreen::_rechercherParCodeBarre);

    // The parts, placed by majDisposition.
    liste_ = new ListeProduitsVente(*modeleProduits_, {.produitChoisi = [this](int i) {
                                        if (i >= 0 && i < etat_.produits().size())
                                            _selectionnerProduit(etat_.produits().at(i));
                                    }},
                                    pageVente_);
    saisie_ = new SaisieRapide({.ajouter = [this] { _ajouterLigne(); },
                                .peser = [this] { _peserProduit(); },
                                .totalLigne = [this](const QString& q, const QString& p) { return totalSaisie(q, p); }},
                               pageVente_);
    panier_ = new PanneauPanier(*modelePanier_,
                                {.saisieQuantite = [this](int i, double q) { etat_.panier().definirQuantite(i, q); },
                                 .definirQuantite = [this](int i, double q) { _setPanierQte(i, q); },
                                 .supprimer = [this](int i) { _supprimerLigne(i); }},
                                pageVente_);
    paiement_ = new QWidget(pageVente_);
    paiement_->setObjectName(QStringLiteral("panneauPaiement"));
    auto* p = new QHBoxLayout(paiement_);
    p->setContentsMargins(12, 10, 12, 10);
    auto* libelleTotal = new QLabel(QStringLiteral("Total"), paiement_);
    QFont gras = libelleTotal->font();
    gras.setBold(true);
    gras.setPointSizeF(gras.pointSizeF() * 1.3);
    libelleTotal->setFont(gras);
    total_ = new QLabel(paiement_);
    total_->setObjectName(QStringLiteral("totalPanier"));
    total_->setFont(gras);
    p->addWidget(libelleTotal);
    p->addStretch();
    p->addWidget(total_);

    pages_->addWidget(pageVente_);

    corps_ = new QWidget(pageVente_);
    corps_->setObjectName(QStringLiteral("corpsVente"));
    auto* corps = new QVBoxLayout(corps_);
    corps->setContentsMargins(0, 0, 0, 0);
    colonne->addWidget(corps_, 1);

    // Wide: the list, a rule, and the column of the sale.
    conteneurLarge_ = new QWidget(corps_);
    ligneLarge_ = new QHBoxLayout(conteneurLarge_);
    ligneLarge_->setContentsMargins(0, 0, 0, 0);
    ligneLarge_->setSpacing(0);
    auto* droite = new QWidget(conteneurLarge_);
    colonneDroite_ = new QVBoxLayout(droite);
    colonneDroite_->setContentsMargins(0, 0, 0, 0);
    colonneDroite_->setSpacing(0);
    regleDroite_ = regle(droite);
    ligneLarge_->addWidget(regle(conteneurLarge_, true));
    ligneLarge_->addWidget(droite, 1);
    corps->addWidget(conteneurLarge_);

    // Narrow: two tabs.
    etroit_ = new QWidget(corps_);
    auto* e = new QVBoxLayout(etroit_);
    e->setContentsMargins(0, 0, 0, 0);
    e->setSpacing(0);
    onglets_ = new QTabBar(etroit_);
    onglets_->setObjectName(QStringLiteral("ongletsVente"));
    onglets_->setExpanding(true);
    onglets_->setDrawBase(true);
    onglets_->addTab(QStringLiteral("Produits"));
    onglets_->addTab(QStringLiteral("Panier"));
    badge_ = new QLabel(onglets_);
    badge_->setObjectName(QStringLiteral("badgePanier"));
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setMinimumWidth(18);
    badge_->setStyleSheet(QStringLiteral("background: %1; color: white; border-radius: 9px; padding: 0 5px;")
                              .arg(AppTheme::courant().erreur.name()));
    onglets_->setTabButton(1, QTabBar::RightSide, badge_);
    badge_->hide();
    e->addWidget(onglets_);
    pagesEtroit_ = new QStackedWidget(etroit_);
    pageProduits_ = new QWidget(pagesEtroit_);
    colonneProduits_ = new QVBoxLayout(pageProduits_);
    colonneProduits_->setContentsMargins(0, 0, 0, 0);
    defilementPanier_ = new QScrollArea(pagesEtroit_);
    defilementPanier_->setObjectName(QStringLiteral("defilementPanier"));
    defilementPanier_->setWidgetResizable(true);
    defilementPanier_->setFrameShape(QFrame::NoFrame);
    auto* colonnePanier = new QWidget;
    colonnePanier_ = new QVBoxLayout(colonnePanier);
    colonnePanier_->setContentsMargins(0, 0, 0, 0);
    colonnePanier_->setSpacing(0);
    regleSaisie_ = regle(colonnePanier);
    reglePaiement_ = regle(colonnePanier);
    colonnePanier_->addStretch();
    defilementPanier_->setWidget(colonnePanier);
    pagesEtroit_->addWidget(pageProduits_);
    pagesEtroit_->addWidget(defilementPanier_);
    e->addWidget(pagesEtroit_, 1);
    corps->addWidget(etroit_);
    connect(onglets_, &QTabBar::currentChanged, this, &VenteScreen::_selectionnerOnglet);

    auto suivrePanier = [this] {
        majTotal();
        majBadge();
    };
    connect(modelePanier_, &QAbstractItemModel::rowsInserted, this, suivrePanier);
    connect(modelePanier_, &QAbstractItemModel::rowsRemoved, this, suivrePanier);
    connect(modelePanier_, &QAbstractItemModel::modelReset, this, suivrePanier);
    connect(modelePanier_, &QAbstractItemModel::dataChanged, this, suivrePanier);

    large_ = false; // forces the first arrangement
    majDisposition();
    majTotal();
    majBadge();
    majPage();
}

void VenteScreen::majPage()
{
    if (chargement_) pages_->setCurrentIndex(0);
    else if (sansCaisse()) pages_->setCurrentWidget(caisseRequise_);
    else pages_->setCurrentWidget(pageVente_);
}

void VenteScreen::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    majDisposition();
}

void VenteScreen::majDisposition()
{
    const int w = width();
    const bool large = w >= largeurCorpsLarge;
    const double excedent = std::max(0, w - 1150);
    codeBarre_->setFixedWidth(200 + int(excedent / 2));
    if (large) liste_->setFixedWidth(int(std::round(ReglesVente::largeurListeProduits(w))));

    const bool premiere = colonneDroite_->indexOf(panier_) < 0 && colonnePanier_->indexOf(panier_) < 0;
    if (large == large_ && !premiere) return;
    large_ = large;

    for (QWidget* part : {static_cast<QWidget*>(liste_), static_cast<QWidget*>(saisie_), regleDroite_,
                          static_cast<QWidget*>(panier_), paiement_, regleSaisie_, reglePaiement_}) {
        ligneLarge_->removeWidget(part);
        colonneDroite_->removeWidget(part);
        colonneProduits_->removeWidget(part);
        colonnePanier_->removeWidget(part);
    }
    if (large) {
        liste_->setFixedWidth(int(std::round(ReglesVente::largeurListeProduits(w))));
        ligneLarge_->insertWidget(0, liste_);
        colonneDroite_->addWidget(saisie_);
        colonneDroite_->addWidget(regleDroite_);
        colonneDroite_->addWidget(panier_, 1);
        colonneDroite_->addWidget(paiement_);
        panier_->setDefilant(true);
        for (QWidget* part : {static_cast<QWidget*>(saisie_), regleDroite_}) part->show();
        etroit_->hide();
        conteneurLarge_->show();
    } else {
        liste_->setMinimumWidth(0);
        liste_->setMaximumWidth(QWIDGETSIZE_MAX);
        colonneProduits_->addWidget(liste_);
        colonnePanier_->insertWidget(0, saisie_);
        colonnePanier_->insertWidget(1, regleSaisie_);
        colonnePanier_->insertWidget(2, panier_);
        colonnePanier_->insertWidget(3, reglePaiement_);
        colonnePanier_->insertWidget(4, paiement_);
        panier_->setDefilant(false);
        saisie_->setVisible(produitSelectionne_.has_value());
        regleSaisie_->setVisible(produitSelectionne_.has_value());
        conteneurLarge_->hide();
        etroit_->show();
        _selectionnerOnglet(ongletMobile_);
    }
    liste_->show();
    panier_->show();
    paiement_->show();
}

void VenteScreen::_selectionnerOnglet(int onglet)
{
    ongletMobile_ = onglet;
    if (onglets_->currentIndex() != onglet) onglets_->setCurrentIndex(onglet);
    pagesEtroit_->setCurrentIndex(onglet);
}

void VenteScreen::majTotal()
{
    total_->setText(Formatters::montant(etat_.panier().total()));
}

void VenteScreen::majBadge()
{
    const int n = etat_.panier().taille();
    badge_->setText(QString::number(n));
    badge_->adjustSize();
    onglets_->setTabButton(1, QTabBar::RightSide, nullptr);
    onglets_->setTabButton(1, QTabBar::RightSide, badge_); // lays the tab out for the new width
    badge_->setVisible(n > 0);
}

QString VenteScreen::totalSaisie(const QString& quantite, const QString& prix) const
{
    if (!produitSelectionne_) return QStringLiteral("—");
    double q = ReglesVente::lireQuantite(quantite);
    if (etat_.parColis(*produitSelectionne_)) q *= produitSelectionne_->qte_par_colis;
    const MontantLu p = lireMontant(prix);
    return Formatters::montant(q * (p.estNombre() ? p.valeur : 0.0));
}

// ---------------------------------------------------------------------------------------
// Loading

void VenteScreen::_charger()
{
    chargement_ = true;
    majPage();
    auto c = std::make_shared<Chargement>();
    auto fin = [this, c] {
        if (--c->restants == 0) appliquerChargement(*c);
    };
    auto echec = [fin](const QString& message) {
        qDebug().noquote() << "VenteScreen._charger error:" << message;
        fin();
    };
    const SourceVente& s = dependances_.source;
    lancerTache(
        this, [f = s.produits] { return f ? f() : QList<StockProduit>{}; },
        [c, fin](QList<StockProduit> v) {
            c->produits = std::move(v);
            fin();
        },
        echec);
    lancerTache(
        this, [f = s.clients] { return f ? f() : QList<Client>{}; },
        [c, fin](QList<Client> v) {
            c->clients = std::move(v);
            fin();
        },
        echec);
    lancerTache(
        this, [f = s.config] { return f ? f() : ConfigCave::vide(); },
        [c, fin](ConfigCave v) {
            c->config = std::move(v);
            fin();
        },
        echec);
    lancerTache(
        this, [f = s.configImpression] { return f ? f() : TicketPrinterConfig{}; },
        [c, fin](TicketPrinterConfig v) {
            c->impression = std::move(v);
            fin();
        },
        echec);
    lancerTache(
        this, [f = s.reservations] { return f ? f() : QMap<int, double>{}; },
        [c, fin](QMap<int, double> v) {
            c->reservations = std::move(v);
            fin();
        },
        echec);
}

void VenteScreen::appliquerChargement(const Chargement& c)
{
    etat_.setProduits(c.produits);
    clients_ = c.clients;
    etat_.setReservations(c.reservations);
    etat_.setReglages(ReglagesVente::depuis(c.config));
    etat_.setConfigImpression(c.impression);
    nomBoutique_ = c.config.nom;
    paysBoutique_ = trouverPays(c.config.pays);
    codeBarreActif_ = c.impression.codebarreActif;
    codeBarreDirect_ = c.impression.codebarreMode == QStringLiteral("direct");
    balanceActive_ = c.impression.balanceActive;
    chargement_ = false;

    ligneCodeBarre_->setVisible(codeBarreActif_);
    modeleProduits_->rafraichir();
    modelePanier_->rafraichir();
    liste_->majColonnes();
    majPage();

    _initRemise();
    _afficheur(EtatVente::accueil(nomBoutique_));
    QTimer::singleShot(0, this, [this] {
        if (isVisible()) _focusPremierChamp();
    });
    Q_EMIT chargementTermine();
}

void VenteScreen::_initRemise()
{
    remisePourcent_ = ReglesVente::texteRemiseDefaut(etat_.reglages().remiseDefautPct);
}

void VenteScreen::_focusPremierChamp()
{
    if (codeBarreActif_) codeBarre_->setFocus();
    else liste_->champRecherche()->setFocus();
}

void VenteScreen::_rafraichirStock()
{
    lancerTache(
        this, [f = dependances_.source.produits] { return f ? f() : QList<StockProduit>{}; },
        [this](QList<StockProduit> produits) {
            etat_.setProduits(std::move(produits));
            modeleProduits_->rafraichir();
        },
        [](const QString& message) { qDebug().noquote() << "VenteScreen._rafraichirStock error:" << message; });
}

void VenteScreen::_rafraichirReservations()
{
    lancerTache(
        this, [f = dependances_.source.reservations] { return f ? f() : QMap<int, double>{}; },
        [this](QMap<int, double> reservations) {
            etat_.setReservations(std::move(reservations));
            modeleProduits_->rafraichir();
        },
        [](const QString& message) { qDebug().noquote() << "VenteScreen._rafraichirReservations error:" << message; });
}

void VenteScreen::_afficheur(const LignesAfficheur& l)
{
    try {
        (void)dependances_.afficheur->envoyerAfficheur(l.ligne1, l.ligne2, l.centrer, l.montant);
    } catch (...) {
        // The display's failures never reach the sale.
    }
}

void VenteScreen::erreur(const QString& message)
{
    SnackBar::afficher(this, message, SnackBar::Type::erreur, dureeMessage);
}

// ---------------------------------------------------------------------------------------
// Adding

void VenteScreen::_selectionnerProduit(const StockProduit& p)
{
    produitSelectionne_ = p;
    saisie_->afficherProduit(p.nom, QString::number(std::llround(etat_.prixPourType(p))), etat_.parColis(p),
                             balanceActive_ && p.vendu_au_poids);
    modeleProduits_->setSelection(p.id);
    if (!large_) {
        saisie_->show();
        regleSaisie_->show();
    }
    saisie_->champQuantite()->setFocus();
    saisie_->champQuantite()->selectAll();
}

void VenteScreen::_confirmerVenteProduitPerime(const StockProduit& produit, std::function<void()> suite)
{
    QPointer<VenteScreen> garde(this);
    dependances_.demandePeremption(this, produit, [garde, suite = std::move(suite)](bool oui) {
        if (oui && garde) suite();
    });
}

void VenteScreen::_ajouterLigne()
{
    if (!produitSelectionne_) return;
    const StockProduit p = *produitSelectionne_;
    if (etat_.estPerime(p)) _confirmerVenteProduitPerime(p, [this, p] { _ajouterLigneConfirmee(p); });
    else _ajouterLigneConfirmee(p);
}

void VenteScreen::_ajouterLigneConfirmee(const StockProduit& p)
{
    const ResultatAjout r = etat_.ajouterSaisie(p, saisie_->champQuantite()->text(), saisie_->champPrix()->text());
    if (r.statut == ResultatAjout::Statut::prixInvalide) {
        saisie_->setErreurPrix(r.message);
        saisie_->champPrix()->setFocus();
        return;
    }
    if (!r.ok()) {
        erreur(r.message);
        return;
    }
    produitSelectionne_.reset();
    saisie_->effacer();
    modeleProduits_->setSelection(std::nullopt);
    if (!large_) {
        saisie_->hide();
        regleSaisie_->hide();
    }
    _afficheur(etat_.afficheurSaisie(r.index, etat_.configImpression().afficheurLargeur));
    if (codeBarreActif_) codeBarre_->setFocus();
    else _focusPremierChamp();
}

bool VenteScreen::_ajouterProduitDirect(const StockProduit& p, bool resterSurProduits)
{
    const ResultatAjout r = etat_.ajouterUnite(p);
    if (!r.ok()) {
        erreur(r.message);
        _focusPremierChamp();
        return false;
    }
    _afficheur(etat_.afficheurTotal());
    if (!resterSurProduits) {
        if (codeBarreActif_) codeBarre_->setFocus();
        else _focusPremierChamp();
    }
    return true;
}

void VenteScreen::_rechercherParCodeBarre(const QString& code)
{
    codeBarre_->clear();
    const ResultatCode r = etat_.rechercherCode(code);
    switch (r.nature) {
    case ResultatCode::Nature::vide: return;
    case ResultatCode::Nature::etiquetteInconnue:
    case ResultatCode::Nature::inconnu:
        erreur(r.message());
        _focusPremierChamp();
        return;
    case ResultatCode::Nature::etiquette:
        _ajouterEtiquettePesee(etat_.produits().at(r.indexProduit), r.valeur);
        return;
    case ResultatCode::Nature::produit: {
        const StockProduit p = etat_.produits().at(r.indexProduit);
        if (!codeBarreDirect_) {
            _selectionnerProduit(p);
            return;
        }
        if (etat_.estPerime(p)) _confirmerVenteProduitPerime(p, [this, p] { _ajouterProduitDirect(p); });
        else _ajouterProduitDirect(p);
        return;
    }
    }
}

bool VenteScreen::_ajouterEtiquettePesee(const StockProduit& p, qint64 valeur)
{
    const ResultatAjout r = etat_.ajouterEtiquette(p, valeur);
    if (!r.ok()) {
        erreur(r.message);
        _focusPremierChamp();
        return false;
    }
    _afficheur(etat_.afficheurTotal());
    _focusPremierChamp();
    return true;
}

void VenteScreen::_peserProduit()
{
    if (pesageEnCours_) return;
    pesageEnCours_ = true;
    saisie_->setPesageEnCours(true);
    lancerTache(
        this, [balance = dependances_.balance] { return balance->lireBalance(); },
        [this](const LectureBalance& lecture) {
            pesageEnCours_ = false;
            saisie_->setPesageEnCours(false);
            if (!lecture.ok || !lecture.poids) erreur(lecture.message);
            else saisie_->champQuantite()->setText(quantiteSaisie(*lecture.poids));
            Q_EMIT pesageTermine();
        },
        [this](const QString& message) {
            pesageEnCours_ = false;
            saisie_->setPesageEnCours(false);
            erreur(QStringLiteral("Erreur balance : ") + message);
            Q_EMIT pesageTermine();
        });
}

// ---------------------------------------------------------------------------------------
// Cart panel

void VenteScreen::_setPanierQte(int index, double quantite)
{
    if (!etat_.panier().definirQuantite(index, quantite)) return;
    _afficheur(etat_.afficheurQuantite(index));
}

void VenteScreen::_supprimerLigne(int index)
{
    if (index < 0 || index >= etat_.panier().taille()) return;
    etat_.panier().supprimer(index);
    _afficheur(etat_.panier().estVide() ? EtatVente::accueil(nomBoutique_) : etat_.afficheurTotal());
}

void VenteScreen::_viderPanier()
{
    etat_.panier().vider();
}
