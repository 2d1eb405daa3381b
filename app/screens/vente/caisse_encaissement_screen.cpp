#include "screens/vente/caisse_encaissement_screen.h"

#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/tache.h"
#include "services/ticket_printer_service.h"
#include "models/file_impression.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/apercus_documents.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/tentative_ecriture.h"
#include "screens/shared/vues_partagees.h"
#include "screens/vente/couleurs_vente.h"
#include "screens/vente/dialogues_vente.h"
#include "screens/vente/encaissement_vente.h"
#include "screens/vente/peripheriques_reels.h"
#include "services/auth_service.h"
#include "services/caisse_encaissement_service.h"
#include "services/clients_service.h"
#include "services/historique_vente_service.h"
#include "services/parametres_service.h"
#include "services/services_application.h"
#include "screens/shared/texte_brut.h"

#include <QAbstractListModel>
#include <QDebug>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

const QString cash = QStringLiteral("cash");
const QString credit = QStringLiteral("credit");
const QString livre = QStringLiteral("livre");
const QString nonLivre = QStringLiteral("non_livre");

QString dateHeure(const QDateTime& moment) { return moment.toString(QStringLiteral("dd/MM/yyyy HH:mm")); }

QString nomDetenteur(const VenteAEncaisser& v)
{
    const QString nom = v.verrouillee_par_nom.value_or(QString()).trimmed();
    return nom.isEmpty() ? QStringLiteral("un collègue") : nom;
}

QLabel* libelle(const QString& texte, QWidget* parent, bool gras = false, double echelle = 1.0)
{
    auto* l = libelleBrut(new QLabel(texte, parent));
    QFont f = l->font();
    f.setBold(gras);
    if (echelle != 1.0) f.setPointSizeF(f.pointSizeF() * echelle);
    l->setFont(f);
    return l;
}

void colorer(QLabel* l, const QColor& couleur)
{
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, couleur);
    l->setPalette(p);
}

// One row of the payment column: a 120 px label, then its content.
QWidget* rangee(const QString& texte, QWidget* contenu, QWidget* parent, QLabel** etiquette = nullptr)
{
    auto* ligne = new QWidget(parent);
    auto* h = new QHBoxLayout(ligne);
    h->setContentsMargins(0, 0, 0, 0);
    auto* l = new QLabel(texte, ligne);
    l->setFixedWidth(120);
    h->addWidget(l);
    h->addWidget(contenu, 1);
    if (etiquette) *etiquette = l;
    return ligne;
}

QLineEdit* champMontant(QWidget* parent, const QString& suffixe, const QString& texte = QString())
{
    auto* c = new QLineEdit(texte, parent);
    c->setAlignment(Qt::AlignRight);
    c->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    if (!suffixe.isEmpty()) {
        auto* s = new QLabel(suffixe, c);
        colorer(s, CouleursVente::gris());
        c->setTextMargins(0, 0, s->sizeHint().width() + 8, 0);
        s->setObjectName(QStringLiteral("suffixe"));
        s->setAttribute(Qt::WA_TransparentForMouseEvents);
        s->move(0, 0);
    }
    return c;
}

// Keeps a field's suffix at its right edge.
void placerSuffixe(QLineEdit* c)
{
    if (auto* s = c->findChild<QLabel*>(QStringLiteral("suffixe"))) {
        s->adjustSize();
        s->move(c->width() - s->width() - 6, (c->height() - s->height()) / 2);
    }
}

// A two-way choice: the chosen side filled in the brand colour.
void styleChoix(QPushButton* b)
{
    b->setCheckable(true);
    b->setStyleSheet(QStringLiteral("QPushButton { padding: 6px 12px; } "
                                    "QPushButton:checked { background: %1; color: white; border: 1px solid %1; }")
                         .arg(AppTheme::courant().primaire.name()));
}

void marquerErreur(QLineEdit* champ)
{
    const bool faux = ReglesPaiement::erreurChamp(champ->text(), ReglesPaiement::encaissementCaisse).has_value();
    champ->setStyleSheet(faux ? QStringLiteral("QLineEdit { border: 1px solid %1; }").arg(CouleursVente::rouge().name())
                              : QString());
}

} // namespace

// The pending folios, for the list column.
class ModeleVentesEnAttente : public QAbstractListModel {
public:
    static constexpr int roleVerrouillee = Qt::UserRole + 1;
    static constexpr int roleSelectionnee = Qt::UserRole + 2;

    ModeleVentesEnAttente(std::function<bool(const VenteAEncaisser&)> verrouillee, QObject* parent)
        : QAbstractListModel(parent), verrouillee_(std::move(verrouillee))
    {
    }

    void remplacer(const QList<VenteAEncaisser>& ventes, std::optional<int> selection)
    {
        beginResetModel();
        ventes_ = ventes;
        selection_ = selection;
        endResetModel();
    }
    const VenteAEncaisser& vente(int i) const { return ventes_.at(i); }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(ventes_.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid()) return {};
        const VenteAEncaisser& v = ventes_.at(index.row());
        switch (role) {
        case Qt::DisplayRole: return v.client_nom;
        case roleVerrouillee: return verrouillee_(v);
        case roleSelectionnee: return selection_ && *selection_ == v.id;
        }
        return {};
    }

private:
    std::function<bool(const VenteAEncaisser&)> verrouillee_;
    QList<VenteAEncaisser> ventes_;
    std::optional<int> selection_;
};

namespace {

// Paints a pending folio: client, station, lines and time, the holder of another desk's
// lock, the amount and the "Non livré" mark; a folio held elsewhere at 55 % opacity.
class DelegueVente : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int ligne = option.fontMetrics.height();
        const bool verrou = index.data(ModeleVentesEnAttente::roleVerrouillee).toBool();
        return {option.rect.width(), 20 + ligne * (verrou ? 3 : 2) + (verrou ? 10 : 6)};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* modele = static_cast<const ModeleVentesEnAttente*>(index.model());
        const VenteAEncaisser& v = modele->vente(index.row());
        const bool verrou = index.data(ModeleVentesEnAttente::roleVerrouillee).toBool();
        const bool choisie = index.data(ModeleVentesEnAttente::roleSelectionnee).toBool();
        const AppTheme& t = AppTheme::courant();
        p->save();
        if (choisie) p->fillRect(option.rect, CouleursVente::teinteSelection());
        p->setPen(t.bordure);
        p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        if (verrou) p->setOpacity(0.55);

        const QRect zone = option.rect.adjusted(12, 10, -12, -10);
        const QFontMetrics fm = option.fontMetrics;
        const int h = fm.height();
        QFont gras = option.font;
        gras.setBold(true);

        // Right side: the amount and, when not delivered, the mark under it.
        const QString montant = Formatters::montant(v.montant_total);
        p->setFont(gras);
        const int largeurDroite = std::max(QFontMetrics(gras).horizontalAdvance(montant), fm.horizontalAdvance(QStringLiteral("Non livré"))) + 4;
        const QRect droite(zone.right() - largeurDroite, zone.top(), largeurDroite, zone.height());
        p->setPen(t.texte);
        p->drawText(QRect(droite.left(), droite.top(), droite.width(), h), Qt::AlignRight | Qt::AlignVCenter, montant);
        if (v.statut_livraison == nonLivre) {
            p->setFont(option.font);
            p->setPen(CouleursVente::orange());
            p->drawText(QRect(droite.left(), droite.top() + h + 2, droite.width(), h), Qt::AlignRight | Qt::AlignVCenter,
                        QStringLiteral("Non livré"));
        }

        const int largeurTexte = droite.left() - zone.left() - 8;
        p->setFont(gras);
        p->setPen(t.texte);
        p->drawText(QRect(zone.left(), zone.top(), largeurTexte, h), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(gras).elidedText(v.client_nom, Qt::ElideRight, largeurTexte));
        p->setFont(option.font);
        p->setPen(t.texteSecondaire);
        const QString second = QStringLiteral("%1  •  %2 article(s)  •  %3").arg(v.poste_nom).arg(v.nb_lignes).arg(dateHeure(v.created_at));
        p->drawText(QRect(zone.left(), zone.top() + h + 2, largeurTexte, h), Qt::AlignLeft | Qt::AlignVCenter,
                    fm.elidedText(second, Qt::ElideRight, largeurTexte));
        if (verrou) {
            const QRectF icone(zone.left(), zone.top() + 2 * h + 6, h, h);
            peindreGlyphe(*p, Glyphe::cadenas, icone, CouleursVente::orange());
            p->setPen(CouleursVente::orange());
            p->drawText(QRect(zone.left() + h + 4, zone.top() + 2 * h + 6, largeurTexte - h - 4, h),
                        Qt::AlignLeft | Qt::AlignVCenter,
                        fm.elidedText(QStringLiteral("Pris par %1").arg(nomDetenteur(v)), Qt::ElideRight, largeurTexte - h - 4));
        }
        p->restore();
    }
};

} // namespace

struct CaisseEncaissementScreen::Chargement {
    ConfigCave config;
    QList<VenteAEncaisser> ventes;
    QList<Client> clients;
};

struct CaisseEncaissementScreen::IssueEncaissement {
    std::optional<CaisseEncaissementService::ResultatEncaissement> resultat;
    QString erreur; // the message shown when nothing came back
    bool inconnue = false; // the commit got no answer
    bool refusee = false;  // refused after the token's row: nothing recorded
};

DependancesEncaissement DependancesEncaissement::depuis(ServicesApplication& services)
{
    DependancesEncaissement d;
    d.db = &services.db;
    AuthService* auth = &services.auth;
    d.caisseId = [auth] { return auth->caisseId(); };
    d.userId = [auth] { return auth->userId(); };
    d.userNomComplet = [auth] { return auth->userNomComplet(); };
    d.accesCaisses = AccesCaisses::pour(auth->session(), {});
    const PeripheriquesVente reels = peripheriquesReels();
    if (reels.tiroir) d.tiroir = reels.tiroir;
    d.configImpression = [] { return *TicketPrinterService::config(); };
    d.imprimerVente = [](const RecuVenteData& recu) { return TicketPrinterService::imprimerVente(recu); };
    d.imprimerAvoir = [](const Avoir& avoir, const ConfigCave& config) {
        return TicketPrinterService::imprimerAvoir(avoir, config);
    };
    ServicesApplication* s = &services;
    d.relayer = [s](QWidget* contexte, int id, const QString& type, double montant, const OptionsRelais& options) {
        enfilerImpressionRelais(contexte, *s, id, type, montant, options);
    };
    return d;
}

CaisseEncaissementScreen::CaisseEncaissementScreen(ServicesApplication& services, QWidget* parent)
    : CaisseEncaissementScreen(DependancesEncaissement::depuis(services), parent)
{
}

CaisseEncaissementScreen::CaisseEncaissementScreen(DependancesEncaissement dependances, QWidget* parent)
    : QWidget(parent), dep_(std::move(dependances))
{
    if (!dep_.encaisser && dep_.db) {
        DatabaseService* db = dep_.db;
        dep_.encaisser = [db](const CaisseEncaissementService::DonneesEncaissement& e) {
            return CaisseEncaissementService(*db).encaisserAvecAvoir(e);
        };
    }
    userId_ = dep_.userId ? dep_.userId() : std::nullopt;
    sansCaisse_ = !(dep_.caisseId && dep_.caisseId());
    construire();
    if (sansCaisse_) {
        chargement_ = false;
        return;
    }
    charger();
    minuterie_ = new QTimer(this);
    minuterie_->setInterval(intervalleRechargementMs);
    connect(minuterie_, &QTimer::timeout, this, [this] { charger(true); });
    minuterie_->start();
}

CaisseEncaissementScreen::~CaisseEncaissementScreen()
{
    if (minuterie_) minuterie_->stop();
    // The folio held is released even though the screen is going away; nobody waits for it.
    if (selection_ && userId_ && dep_.db) {
        DatabaseService* db = dep_.db;
        const int id = selection_->id, utilisateur = *userId_;
        (void)QtConcurrent::run(&poolAttente(), [db, id, utilisateur] {
            CaisseEncaissementService(*db).deselectionner(id, utilisateur);
        });
    }
}

// --- building ----------------------------------------------------------------------------

void CaisseEncaissementScreen::construire()
{
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    // The width is the one given: below 700 px the panes stack instead.
    racine->setSizeConstraint(QLayout::SetNoConstraint);
    pages_ = new QStackedWidget(this);
    racine->addWidget(pages_);

    auto* attente = new QWidget(pages_);
    auto* va = new QVBoxLayout(attente);
    auto* barre = new QProgressBar(attente);
    barre->setRange(0, 0);
    barre->setMaximumWidth(220);
    va->addStretch();
    va->addWidget(barre, 0, Qt::AlignCenter);
    va->addStretch();
    pages_->addWidget(attente);

    pages_->addWidget(new CaisseRequiseView(pages_, dep_.accesCaisses));

    pageContenu_ = new QWidget(pages_);
    disposition_ = new QBoxLayout(QBoxLayout::LeftToRight, pageContenu_);
    disposition_->setContentsMargins(0, 0, 0, 0);
    disposition_->setSpacing(0);
    colonneFile_ = construireFile();
    separateur_ = new QFrame(pageContenu_);
    separateur_->setFixedWidth(1);
    separateur_->setAutoFillBackground(true);
    suivreTheme(separateur_, [s = separateur_](const AppTheme& t) {
        QPalette ps = s->palette();
        ps.setColor(QPalette::Window, t.bordure);
        s->setPalette(ps);
    });
    disposition_->addWidget(colonneFile_);
    disposition_->addWidget(separateur_);

    pilesDetail_ = new QStackedWidget(pageContenu_);
    auto* rien = new QLabel(QStringLiteral("Sélectionnez une vente à encaisser"), pilesDetail_);
    rien->setAlignment(Qt::AlignCenter);
    colorer(rien, CouleursVente::gris());
    pilesDetail_->addWidget(rien);
    detail_ = construireDetail();
    pilesDetail_->addWidget(detail_);
    disposition_->addWidget(pilesDetail_, 1);
    pages_->addWidget(pageContenu_);

    pages_->setCurrentIndex(sansCaisse_ ? 1 : 0);
}

QWidget* CaisseEncaissementScreen::construireFile()
{
    auto* colonne = new QWidget(pageContenu_);
    colonne->setFixedWidth(380);
    auto* v = new QVBoxLayout(colonne);
    v->setContentsMargins(0, 12, 0, 0);
    titreFile_ = libelle(QStringLiteral("Ventes en attente (0)"), colonne, true, 1.15);
    titreFile_->setObjectName(QStringLiteral("titreFile"));
    titreFile_->setContentsMargins(12, 0, 12, 8);
    v->addWidget(titreFile_);
    fileVide_ = new QLabel(QStringLiteral("Aucune vente en attente"), colonne);
    fileVide_->setAlignment(Qt::AlignCenter);
    colorer(fileVide_, CouleursVente::gris());
    v->addWidget(fileVide_, 1);
    modele_ = new ModeleVentesEnAttente([this](const VenteAEncaisser& x) { return verrouilleeParAutre(x); }, this);
    liste_ = new QListView(colonne);
    liste_->setObjectName(QStringLiteral("listeVentes"));
    liste_->setModel(modele_);
    liste_->setItemDelegate(new DelegueVente(liste_));
    liste_->setFrameShape(QFrame::NoFrame);
    liste_->setSelectionMode(QAbstractItemView::NoSelection);
    liste_->setMouseTracking(true);
    connect(liste_, &QListView::clicked, this, [this](const QModelIndex& i) {
        if (i.isValid()) selectionner(modele_->vente(i.row()));
    });
    v->addWidget(liste_, 1);
    return colonne;
}

QWidget* CaisseEncaissementScreen::construireDetail()
{
    auto* pane = new QWidget(pilesDetail_);
    auto* v = new QVBoxLayout(pane);
    v->setContentsMargins(16, 12, 16, 12);
    v->setSpacing(8);

    // Header: who, from where, the delivery choice and the two actions.
    entete_ = new QBoxLayout(QBoxLayout::LeftToRight);
    auto* entete = entete_;
    auto* qui = new QVBoxLayout;
    nomClientFixe_ = libelle(QString(), pane, true, 1.35);
    nomClientFixe_->setObjectName(QStringLiteral("nomClient"));
    nomClient_ = new QLineEdit(pane);
    nomClient_->setObjectName(QStringLiteral("champNomClient"));
    nomClient_->setPlaceholderText(QStringLiteral("Client de passage"));
    nomClient_->setFixedWidth(260);
    telephone_ = libelleBrut(new QLabel(pane));
    colorer(telephone_, CouleursVente::gris());
    origine_ = libelleBrut(new QLabel(pane));
    origine_->setObjectName(QStringLiteral("origine"));
    colorer(origine_, CouleursVente::gris());
    qui->addWidget(nomClientFixe_);
    qui->addWidget(nomClient_);
    qui->addWidget(telephone_);
    qui->addWidget(origine_);
    entete->addLayout(qui, 1);

    auto* actions = new QHBoxLayout;
    livraison_ = new QButtonGroup(pane);
    livre_ = new QPushButton(QStringLiteral("Livré"), pane);
    nonLivre_ = new QPushButton(QStringLiteral("Non livré"), pane);
    for (QPushButton* b : {livre_, nonLivre_}) {
        styleChoix(b);
        livraison_->addButton(b);
        actions->addWidget(b, 0, Qt::AlignTop);
    }
    connect(livre_, &QPushButton::clicked, this, [this] { choisirLivraison(livre); });
    connect(nonLivre_, &QPushButton::clicked, this, [this] { choisirLivraison(nonLivre); });

    boutonRenvoyer_ = new QPushButton(QStringLiteral("Renvoyer\nau vendeur"), pane);
    boutonRenvoyer_->setObjectName(QStringLiteral("boutonRenvoyer"));
    connect(boutonRenvoyer_, &QPushButton::clicked, this, [this] {
        if (selection_) renvoyer(*selection_);
    });
    boutonAnnuler_ = new QPushButton(QStringLiteral("Annuler"), pane);
    boutonAnnuler_->setObjectName(QStringLiteral("boutonAnnuler"));
    boutonAnnuler_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; padding: 6px 14px; }")
                                     .arg(CouleursVente::rouge().name()));
    connect(boutonAnnuler_, &QPushButton::clicked, this, [this] {
        if (selection_) annuler(*selection_);
    });
    actions->addWidget(boutonRenvoyer_, 0, Qt::AlignTop);
    actions->addWidget(boutonAnnuler_, 0, Qt::AlignTop);
    entete->addLayout(actions);
    v->addLayout(entete);

    avertissement_ = new QLabel(pane);
    avertissement_->setObjectName(QStringLiteral("avertissementLivraison"));
    colorer(avertissement_, CouleursVente::orange());
    v->addWidget(avertissement_);

    // The lines.
    pilePanier_ = new QStackedWidget(pane);
    auto* attente = new QWidget(pilePanier_);
    auto* va = new QVBoxLayout(attente);
    auto* barre = new QProgressBar(attente);
    barre->setRange(0, 0);
    barre->setMaximumWidth(200);
    va->addWidget(barre, 0, Qt::AlignCenter);
    pilePanier_->addWidget(attente);
    panierVide_ = new QLabel(QStringLiteral("Panier vide"), pilePanier_);
    panierVide_->setAlignment(Qt::AlignCenter);
    colorer(panierVide_, CouleursVente::gris());
    pilePanier_->addWidget(panierVide_);
    panier_ = new QTableWidget(0, 5, pilePanier_);
    panier_->setObjectName(QStringLiteral("panier"));
    panier_->setHorizontalHeaderLabels({QStringLiteral("Désignation"), QStringLiteral("Conditionnement"),
                                        QStringLiteral("Prix U."), QStringLiteral("Quantité"), QStringLiteral("Montant")});
    panier_->verticalHeader()->hide();
    panier_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    panier_->setSelectionMode(QAbstractItemView::NoSelection);
    panier_->setAlternatingRowColors(true);
    panier_->setTextElideMode(Qt::ElideRight);
    panier_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 5; ++c) panier_->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Fixed);
    panier_->setColumnWidth(1, 130);
    panier_->setColumnWidth(2, 110);
    panier_->setColumnWidth(3, 80);
    panier_->setColumnWidth(4, 120);
    pilePanier_->addWidget(panier_);
    v->addWidget(pilePanier_, 1);

    v->addWidget(construirePaiement());
    return pane;
}

QWidget* CaisseEncaissementScreen::construirePaiement()
{
    auto* bloc = new QWidget(detail_);
    // The payment row keeps its whole height; the lines table above takes what is left.
    bloc->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    lignePaiement_ = new QBoxLayout(QBoxLayout::LeftToRight, bloc);
    lignePaiement_->setContentsMargins(0, 8, 0, 0);
    lignePaiement_->setSpacing(16);

    // Totals column.
    auto* totaux = new QWidget(bloc);
    totaux->setFixedWidth(260);
    auto* vt = new QVBoxLayout(totaux);
    vt->setContentsMargins(0, 0, 0, 0);
    total_ = libelle(QString(), totaux, true);
    total_->setObjectName(QStringLiteral("total"));
    vt->addWidget(rangee(QStringLiteral("Total à encaisser"), total_, totaux));
    ligneRemise_ = new QWidget(totaux);
    auto* hr = new QHBoxLayout(ligneRemise_);
    hr->setContentsMargins(0, 0, 0, 0);
    hr->addWidget(new QLabel(QStringLiteral("Remise"), ligneRemise_));
    remisePct_ = champMontant(ligneRemise_, QStringLiteral("%"));
    remisePct_->setObjectName(QStringLiteral("remisePct"));
    remiseFcfa_ = champMontant(ligneRemise_, QStringLiteral("FCFA"), QStringLiteral("0"));
    remiseFcfa_->setObjectName(QStringLiteral("remiseFcfa"));
    hr->addWidget(remisePct_);
    hr->addWidget(remiseFcfa_);
    vt->addWidget(ligneRemise_);
    // The tick box and its text, which wraps within the column; a tap on the text ticks too.
    ligneSolde_ = new QWidget(totaux);
    auto* hs = new QHBoxLayout(ligneSolde_);
    hs->setContentsMargins(0, 0, 0, 0);
    utiliserSolde_ = new QCheckBox(ligneSolde_);
    utiliserSolde_->setObjectName(QStringLiteral("utiliserSolde"));
    connect(utiliserSolde_, &QCheckBox::toggled, this, [this] { majMontants(); });
    texteSolde_ = new QLabel(ligneSolde_);
    texteSolde_->setObjectName(QStringLiteral("texteSolde"));
    texteSolde_->setWordWrap(true);
    texteSolde_->installEventFilter(this);
    hs->addWidget(utiliserSolde_, 0, Qt::AlignTop);
    hs->addWidget(texteSolde_, 1);
    vt->addWidget(ligneSolde_);
    auto* regle = new QFrame(totaux);
    regle->setFrameShape(QFrame::HLine);
    vt->addWidget(regle);
    vt->addWidget(new QLabel(QStringLiteral("Net à régler"), totaux));
    net_ = libelle(QString(), totaux, true, 1.6);
    net_->setObjectName(QStringLiteral("net"));
    vt->addWidget(net_);
    vt->addStretch();
    lignePaiement_->addWidget(totaux);

    // Payment column.
    auto* colonne = new QWidget(bloc);
    colonne->setFixedWidth(260);
    auto* vp = new QVBoxLayout(colonne);
    vp->setContentsMargins(0, 0, 0, 0);
    auto* modes = new QHBoxLayout;
    auto* groupe = new QButtonGroup(colonne);
    modeComplet_ = new QPushButton(QStringLiteral("Paiement complet"), colonne);
    modeCredit_ = new QPushButton(QStringLiteral("Crédit"), colonne);
    for (QPushButton* b : {modeComplet_, modeCredit_}) {
        styleChoix(b);
        groupe->addButton(b);
        modes->addWidget(b);
    }
    connect(modeComplet_, &QPushButton::clicked, this, [this] { choisirMode(cash); });
    connect(modeCredit_, &QPushButton::clicked, this, [this] { choisirMode(credit); });
    vp->addLayout(modes);
    montantRecu_ = champMontant(colonne, QStringLiteral("FCFA"));
    montantRecu_->setObjectName(QStringLiteral("montantRecu"));
    vp->addWidget(rangee(QStringLiteral("Montant reçu"), montantRecu_, colonne, &libelleMontant_));

    methodes_ = new QWidget(colonne);
    auto* vm = new QVBoxLayout(methodes_);
    vm->setContentsMargins(0, 0, 0, 0);
    vm->addWidget(libelle(QStringLiteral("Méthode de règlement"), methodes_, true));
    especes_ = new QLabel(methodes_);
    especes_->setObjectName(QStringLiteral("especes"));
    vm->addWidget(rangee(QStringLiteral("Espèces"), especes_, methodes_));
    mobile_ = champMontant(methodes_, QString(), QStringLiteral("0"));
    mobile_->setObjectName(QStringLiteral("mobile"));
    ligneMobile_ = rangee(QStringLiteral("Mobile Money"), mobile_, methodes_);
    vm->addWidget(ligneMobile_);
    carte_ = champMontant(methodes_, QString(), QStringLiteral("0"));
    carte_->setObjectName(QStringLiteral("carte"));
    ligneCarte_ = rangee(QStringLiteral("Carte"), carte_, methodes_);
    vm->addWidget(ligneCarte_);
    vp->addWidget(methodes_);

    blocComptant_ = new QWidget(colonne);
    auto* vc = new QVBoxLayout(blocComptant_);
    vc->setContentsMargins(0, 0, 0, 0);
    vousLuiDevez_ = libelle(QString(), blocComptant_, true);
    vousLuiDevez_->setObjectName(QStringLiteral("vousLuiDevez"));
    suivreTheme(vousLuiDevez_, [l = vousLuiDevez_](const AppTheme& t) { colorer(l, t.primaire); });
    vc->addWidget(rangee(QStringLiteral("Vous lui devez"), vousLuiDevez_, blocComptant_));
    versCompte_ = champMontant(blocComptant_, QStringLiteral("FCFA"), QStringLiteral("0"));
    versCompte_->setObjectName(QStringLiteral("versCompte"));
    vc->addWidget(rangee(QStringLiteral("Avoir"), versCompte_, blocComptant_, &libelleVersCompte_));
    rendu_ = libelle(QString(), blocComptant_, true);
    rendu_->setObjectName(QStringLiteral("rendu"));
    colorer(rendu_, CouleursVente::vert());
    vc->addWidget(rangee(QStringLiteral("Montant rendu"), rendu_, blocComptant_));
    vp->addWidget(blocComptant_);

    blocCredit_ = new QWidget(colonne);
    auto* vr = new QVBoxLayout(blocCredit_);
    vr->setContentsMargins(0, 0, 0, 0);
    resteAPayer_ = libelle(QString(), blocCredit_, true);
    resteAPayer_->setObjectName(QStringLiteral("resteAPayer"));
    colorer(resteAPayer_, CouleursVente::orange());
    vr->addWidget(rangee(QStringLiteral("Reste à payer"), resteAPayer_, blocCredit_));
    vp->addWidget(blocCredit_);

    erreurChamps_ = new QLabel(colonne);
    erreurChamps_->setObjectName(QStringLiteral("erreurChamps"));
    erreurChamps_->setWordWrap(true);
    colorer(erreurChamps_, CouleursVente::rouge());
    vp->addWidget(erreurChamps_);
    vp->addStretch();
    lignePaiement_->addWidget(colonne);

    boutonEncaisser_ = new QPushButton(QStringLiteral("Encaisser"), bloc);
    boutonEncaisser_->setObjectName(QStringLiteral("boutonEncaisser"));
    boutonEncaisser_->setAccessibleName(QStringLiteral("Encaisser"));
    boutonEncaisser_->setProperty("plein", true);
    boutonEncaisser_->setFixedSize(130, 90);
    // Shown in place of the text while a collection runs.
    anneauEncaissement_ = new AnneauProgression(28, AppTheme::courant().surface, boutonEncaisser_);
    anneauEncaissement_->setObjectName(QStringLiteral("anneauEncaissement"));
    anneauEncaissement_->move((boutonEncaisser_->width() - anneauEncaissement_->width()) / 2,
                              (boutonEncaisser_->height() - anneauEncaissement_->height()) / 2);
    anneauEncaissement_->hide();
    connect(boutonEncaisser_, &QPushButton::clicked, this, [this] { encaisser(); });
    lignePaiement_->addStretch();
    lignePaiement_->addWidget(boutonEncaisser_, 0, Qt::AlignBottom);

    for (QLineEdit* c : {montantRecu_, mobile_, carte_, versCompte_, remiseFcfa_, remisePct_}) {
        connect(c, &QLineEdit::textChanged, this, [this] { majMontants(); });
        c->installEventFilter(this);
    }
    // Only typing rewrites the other discount field; a text set by the screen does not.
    connect(remiseFcfa_, &QLineEdit::textEdited, this, [this] { syncRemiseFcfaVersPct(); });
    connect(remisePct_, &QLineEdit::textEdited, this, [this] { syncRemisePctVersFcfa(); });
    return bloc;
}

bool CaisseEncaissementScreen::eventFilter(QObject* objet, QEvent* evenement)
{
    if (objet == texteSolde_ && evenement->type() == QEvent::MouseButtonRelease) utiliserSolde_->toggle();
    auto* champ = qobject_cast<QLineEdit*>(objet);
    if (champ) {
        if (evenement->type() == QEvent::Resize || evenement->type() == QEvent::Show) placerSuffixe(champ);
        // Tapping a field that reads "0" empties it.
        if ((evenement->type() == QEvent::MouseButtonPress || evenement->type() == QEvent::FocusIn)
            && champ != montantRecu_ && champ != remisePct_ && champ->text().trimmed() == QStringLiteral("0"))
            champ->clear();
        if (evenement->type() == QEvent::FocusOut && champ == montantRecu_) evaluerModePaiement();
    }
    return QWidget::eventFilter(objet, evenement);
}

void CaisseEncaissementScreen::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    majDisposition();
}

void CaisseEncaissementScreen::majDisposition()
{
    const bool etroit = width() < largeurEtroite;
    if (etroit == etroit_ && disposition_->direction() == (etroit ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight))
        return;
    etroit_ = etroit;
    // Narrow: the list above the detail, and the payment row stacked.
    disposition_->setDirection(etroit ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    lignePaiement_->setDirection(etroit ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    entete_->setDirection(etroit ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    colonneFile_->setMinimumWidth(etroit ? 0 : 380);
    colonneFile_->setMaximumWidth(etroit ? QWIDGETSIZE_MAX : 380);
    colonneFile_->setMaximumHeight(etroit ? 220 : QWIDGETSIZE_MAX);
    if (etroit) {
        separateur_->setMinimumSize(0, 1);
        separateur_->setMaximumSize(QWIDGETSIZE_MAX, 1);
    } else {
        separateur_->setMinimumSize(1, 0);
        separateur_->setMaximumSize(1, QWIDGETSIZE_MAX);
    }
}

// --- loading -----------------------------------------------------------------------------

void CaisseEncaissementScreen::charger(bool silencieux)
{
    if (sansCaisse_) return;
    if (!silencieux) {
        chargement_ = true;
        pages_->setCurrentIndex(0);
    }
    const quint64 numero = ++numeroChargement_;
    DatabaseService* db = dep_.db;
    const std::optional<int> caisse = dep_.caisseId ? dep_.caisseId() : std::nullopt;
    lancerTache(
        this,
        [db, caisse] {
            Chargement c;
            c.config = ParametresService(*db).getConfig();
            // Both reads at once; each answers empty on failure.
            QFuture<QList<Client>> clients =
                QtConcurrent::run(&poolAttente(), [db] { return ClientsService(*db).getClients(true); });
            c.ventes = CaisseEncaissementService(*db).getVentesEnAttente(caisse, c.config.routageCaisse);
            c.clients = clients.result();
            return c;
        },
        [this, numero](const Chargement& c) {
            if (numero != numeroChargement_) return; // a newer load is under way
            appliquerChargement(c);
        },
        [this, numero](const QString& message) {
            if (numero != numeroChargement_) return;
            qDebug().noquote() << "[ENCAISSEMENT] chargement :" << message;
            appliquerChargement(Chargement{});
        });
}

void CaisseEncaissementScreen::appliquerChargement(const Chargement& c)
{
    config_ = c.config;
    ventes_ = c.ventes;
    clients_ = c.clients;
    chargement_ = false;
    // A folio being collected, or whose collection's outcome is unknown, stays shown as it
    // was taken, listed or not: it is the one its retry resolves.
    if (selection_ && encaissement_.enSaisie()) {
        const bool encoreListee =
            std::any_of(ventes_.cbegin(), ventes_.cend(), [&](const VenteAEncaisser& v) { return v.id == selection_->id; });
        if (!encoreListee) {
            selection_.reset();
            lignes_.clear();
            chargementDetail_ = false;
        } else {
            client_ = trouverClient(selection_->client_id);
        }
    }
    pages_->setCurrentWidget(pageContenu_);
    majFile();
    majDetail();
    ++chargementsAppliques_;
    Q_EMIT chargementApplique();
}

std::optional<Client> CaisseEncaissementScreen::trouverClient(std::optional<int> id) const
{
    if (!id) return std::nullopt;
    for (const Client& c : clients_)
        if (c.id == *id) return c;
    return std::nullopt;
}

bool CaisseEncaissementScreen::verrouilleeParAutre(const VenteAEncaisser& vente) const
{
    const bool caissierUnique = config_ && config_->caissierUniqueActif;
    return !caissierUnique && vente.verrouillee_par && (!userId_ || *vente.verrouillee_par != *userId_);
}

void CaisseEncaissementScreen::majFile()
{
    titreFile_->setText(QStringLiteral("Ventes en attente (%1)").arg(ventes_.size()));
    modele_->remplacer(ventes_, selection_ ? std::optional<int>(selection_->id) : std::nullopt);
    fileVide_->setVisible(ventes_.isEmpty());
    liste_->setVisible(!ventes_.isEmpty());
}

// --- selection ---------------------------------------------------------------------------

void CaisseEncaissementScreen::selectionner(const VenteAEncaisser& vente)
{
    if (!userId_ || occupe()) return;
    if (verrouilleeParAutre(vente)) {
        snack(QStringLiteral("Cette vente est en cours de traitement par %1.").arg(nomDetenteur(vente)), true);
        return;
    }
    const std::optional<int> precedente =
        selection_ && selection_->id != vente.id ? std::optional<int>(selection_->id) : std::nullopt;
    DatabaseService* db = dep_.db;
    const int utilisateur = *userId_;
    const quint64 numero = ++numeroSelection_;
    lancerTache(
        this,
        [db, precedente, vente, utilisateur] {
            CaisseEncaissementService service(*db);
            if (precedente) service.deselectionner(*precedente, utilisateur);
            return service.selectionner(vente.id, utilisateur);
        },
        [this, vente, numero, db, utilisateur](const QVariantMap& reponse) {
            if (numero != numeroSelection_) return;
            if (occupe() && reponse.value(QStringLiteral("success")).toBool()) {
                // A collection began on the folio shown meanwhile: this one is let go.
                const int id = vente.id;
                (void)QtConcurrent::run(&poolAttente(), [db, id, utilisateur] {
                    CaisseEncaissementService(*db).deselectionner(id, utilisateur);
                });
                return;
            }
            if (reponse.value(QStringLiteral("success")).toBool()) {
                ouvrir(vente);
                return;
            }
            const QString message = reponse.value(QStringLiteral("message")).toString();
            snack(message.isEmpty() ? QStringLiteral("Impossible d'ouvrir cette vente") : message, true);
            charger(true);
        },
        [this](const QString& message) { snack(message, true); });
}

void CaisseEncaissementScreen::ouvrir(const VenteAEncaisser& vente)
{
    selection_ = vente;
    client_ = trouverClient(vente.client_id);
    chargementDetail_ = true;
    lignes_.clear();
    modePaiement_ = cash;
    const QSignalBlocker b1(montantRecu_), b2(mobile_), b3(carte_), b4(versCompte_), b5(remiseFcfa_), b6(remisePct_),
        b7(utiliserSolde_);
    montantRecu_->clear();
    mobile_->setText(QStringLiteral("0"));
    carte_->setText(QStringLiteral("0"));
    versCompte_->setText(QStringLiteral("0"));
    remiseFcfa_->setText(QStringLiteral("0"));
    remisePct_->clear();
    nomClient_->setText(!vente.client_id && !ReglesCaisseEncaissement::nomAnonyme(vente.client_nom) ? vente.client_nom.trimmed()
                                                                                            : QString());
    utiliserSolde_->setChecked(false);
    statutLivraisonCorrige_ = vente.statut_livraison;
    encaissement_.abandonner(); // a token of another folio's attempt, never recorded
    majFile();
    majDetail();

    DatabaseService* db = dep_.db;
    const int id = vente.id;
    lancerTache(
        this, [db, id] { return CaisseEncaissementService(*db).getLignesVente(id); },
        [this, id](const QList<LigneVente>& lignes) {
            if (!selection_ || selection_->id != id) return; // lines of a folio no longer shown
            lignes_ = lignes;
            chargementDetail_ = false;
            majPanier();
        },
        [this, id](const QString&) {
            if (!selection_ || selection_->id != id) return;
            chargementDetail_ = false;
            majPanier();
        });
}

void CaisseEncaissementScreen::choisirLivraison(const QString& statut)
{
    if (!encaissement_.saisieAutorisee()) return;
    statutLivraisonCorrige_ = statut;
    majDetail();
}

void CaisseEncaissementScreen::choisirMode(const QString& mode)
{
    if (!encaissement_.saisieAutorisee()) return;
    if (mode == credit && modePaiement_ != credit) {
        // Nothing is put aside on a credit sale.
        const QSignalBlocker b(versCompte_);
        versCompte_->setText(QStringLiteral("0"));
    }
    modePaiement_ = mode;
    majMontants();
}

void CaisseEncaissementScreen::evaluerModePaiement()
{
    if (!selection_ || !encaissement_.saisieAutorisee()) return;
    const std::optional<QString> mode = ReglesPaiement::modeApresSaisie(montantRecu_->text(), montants(), modePaiement_,
                                        ReglesPaiement::encaissementCaisse);
    if (!mode) return;
    choisirMode(*mode);
    if (*mode == credit) snack(ReglesPaiement::messageModeCredit);
}

void CaisseEncaissementScreen::syncRemiseFcfaVersPct()
{
    if (syncRemiseEnCours_ || !selection_) return;
    syncRemiseEnCours_ = true;
    remisePct_->setText(ReglesPaiement::montantVersPourcent(remiseFcfa_->text(), selection_->montant_total,
                                                         ReglesPaiement::encaissementCaisse));
    majMontants();
    syncRemiseEnCours_ = false;
}

void CaisseEncaissementScreen::syncRemisePctVersFcfa()
{
    if (syncRemiseEnCours_ || !selection_) return;
    syncRemiseEnCours_ = true;
    remiseFcfa_->setText(ReglesPaiement::pourcentVersMontant(remisePct_->text(), selection_->montant_total,
                                                          ReglesPaiement::encaissementCaisse));
    majMontants();
    syncRemiseEnCours_ = false;
}

// --- detail ------------------------------------------------------------------------------

void CaisseEncaissementScreen::majDetail()
{
    if (!selection_) {
        pilesDetail_->setCurrentIndex(0);
        return;
    }
    const VenteAEncaisser& v = *selection_;
    pilesDetail_->setCurrentWidget(detail_);
    nomClientFixe_->setVisible(client_.has_value());
    nomClientFixe_->setText(v.client_nom);
    nomClient_->setVisible(!client_.has_value());
    telephone_->setText(v.client_tel);
    telephone_->setVisible(!v.client_tel.isEmpty());
    origine_->setText(QStringLiteral("%1  •  %2").arg(v.poste_nom, dateHeure(v.created_at)));
    livre_->setChecked(statutLivraisonCorrige_ == livre);
    nonLivre_->setChecked(statutLivraisonCorrige_ == nonLivre);
    const bool change = statutLivraisonCorrige_ != v.statut_livraison;
    avertissement_->setVisible(change);
    avertissement_->setText(statutLivraisonCorrige_ == livre
                                ? QStringLiteral("Le stock restant sera décrémenté à l'encaissement.")
                                : QStringLiteral("Le stock déjà décrémenté sera restitué à l'encaissement."));
    majPanier();
    majMontants();
}

void CaisseEncaissementScreen::majPanier()
{
    if (chargementDetail_) {
        pilePanier_->setCurrentIndex(0);
        return;
    }
    if (lignes_.isEmpty()) {
        pilePanier_->setCurrentWidget(panierVide_);
        return;
    }
    pilePanier_->setCurrentWidget(panier_);
    panier_->setRowCount(int(lignes_.size()));
    for (int i = 0; i < lignes_.size(); ++i) {
        const LigneVente& l = lignes_.at(i);
        const double colis = l.produit.qte_par_colis;
        const bool lot = l.venteEnLot;
        const QString textes[] = {
            l.produit.nom,
            lot ? QStringLiteral("Lot %1").arg(Formatters::quantite(colis)) : QStringLiteral("Unité"),
            Formatters::montant(lot ? l.prixUnitaire * colis : l.prixUnitaire),
            Formatters::quantite(lot && colis > 0 ? l.quantite / colis : l.quantite),
            Formatters::montant(l.quantite * l.prixUnitaire),
        };
        for (int c = 0; c < 5; ++c) {
            auto* item = new QTableWidgetItem(textes[c]);
            item->setTextAlignment((c >= 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            panier_->setItem(i, c, item);
        }
    }
}

SaisiePaiement CaisseEncaissementScreen::saisie() const
{
    return {.remisePourcent = remisePct_->text(),
            .remiseMontant = remiseFcfa_->text(),
            .montantPaye = montantRecu_->text(),
            .mobile = mobile_->text(),
            .carte = carte_->text(),
            .versCompte = versCompte_->text()};
}

// Every field counts as typed here, shown or not (ReglesPaiement::encaissementCaisse), so
// the settings that hide the discount, Mobile Money and card change no amount.
MontantsPaiement CaisseEncaissementScreen::montants() const
{
    return MontantsPaiement::calculer(selection_ ? selection_->montant_total : 0.0,
                                      client_ ? std::optional<double>(client_->solde) : std::nullopt, saisie(),
                                      {.credit = modePaiement_ == credit, .utiliserSolde = utiliserSolde_->isChecked()},
                                      ReglesPaiement::encaissementCaisse);
}

void CaisseEncaissementScreen::majMontants()
{
    if (!selection_) return;
    const MontantsPaiement m = montants();
    const bool enCredit = modePaiement_ == credit;
    total_->setText(Formatters::montant(m.total));
    ligneRemise_->setVisible(config_ && config_->remiseActivee);
    ligneSolde_->setVisible(m.soldeDisponible > 0);
    texteSolde_->setText(
        QStringLiteral("Utiliser le solde du compte (%1 disponible)").arg(Formatters::montant(m.soldeDisponible)));
    net_->setText(Formatters::montant(m.netARegler));
    modeComplet_->setChecked(!enCredit);
    modeCredit_->setChecked(enCredit);
    libelleMontant_->setText(enCredit ? QStringLiteral("Avance reçue") : QStringLiteral("Montant reçu"));
    methodes_->setVisible(m.montantPaye > 0);
    especes_->setText(Formatters::montant(m.especesVal));
    ligneMobile_->setVisible(!config_ || config_->mobileMoneyActif);
    ligneCarte_->setVisible(!config_ || config_->carteActif);
    blocComptant_->setVisible(!enCredit && m.montantPaye > 0);
    vousLuiDevez_->setText(Formatters::montant(m.vousLuiDevez));
    libelleVersCompte_->setText(client_ ? QStringLiteral("Vers compte") : QStringLiteral("Avoir"));
    rendu_->setText(Formatters::montant(m.montantRendu));
    blocCredit_->setVisible(enCredit);
    resteAPayer_->setText(Formatters::montant(m.resteAPayer));

    bool faux = false;
    for (QLineEdit* c : {montantRecu_, mobile_, carte_, versCompte_, remiseFcfa_, remisePct_}) {
        marquerErreur(c);
        faux = faux || ReglesPaiement::erreurChamp(c->text(), ReglesPaiement::encaissementCaisse).has_value();
    }
    erreurChamps_->setText(faux ? QStringLiteral("Montant invalide : saisissez un nombre positif.") : QString());
    erreurChamps_->setVisible(faux);
    majOccupation();
}

void CaisseEncaissementScreen::majOccupation()
{
    const bool enCours = encaissement_.enEnregistrement();
    boutonEncaisser_->setText(enCours ? QString() : QStringLiteral("Encaisser"));
    anneauEncaissement_->setVisible(enCours);
    // The folio and its amounts stay as taken until the outcome is known.
    const bool libre = !occupe();
    boutonEncaisser_->setEnabled(libre && erreurChamps_->isHidden());
    for (QWidget* w : std::initializer_list<QWidget*>{montantRecu_, mobile_, carte_, versCompte_, remiseFcfa_,
                                                      remisePct_, nomClient_, utiliserSolde_, livre_, nonLivre_,
                                                      modeComplet_, modeCredit_, boutonAnnuler_, boutonRenvoyer_})
        w->setEnabled(libre);
    liste_->setEnabled(libre);
}

// --- cancelling, sending back ------------------------------------------------------------

void CaisseEncaissementScreen::annuler(const VenteAEncaisser& vente)
{
    if (occupe()) return;
    auto* boite = new QMessageBox(QMessageBox::Warning, QStringLiteral("Annuler cette vente ?"),
                                  QStringLiteral("Le stock déjà décrémenté (part livrée) sera restitué. "
                                                 "Cette action est irréversible."),
                                  QMessageBox::NoButton, this);
    boite->setObjectName(QStringLiteral("confirmationAnnulation"));
    boite->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* retour = boite->addButton(QStringLiteral("Retour"), QMessageBox::RejectRole);
    QPushButton* oui = boite->addButton(QStringLiteral("Annuler la vente"), QMessageBox::AcceptRole);
    oui->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; padding: 4px 12px; }")
                           .arg(CouleursVente::rouge().name()));
    boite->setDefaultButton(retour);
    boite->setEscapeButton(retour);
    const int id = vente.id;
    connect(boite, &QMessageBox::finished, this, [this, boite, oui, id] {
        if (boite->clickedButton() != oui || occupe()) return;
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
    });
    boite->open();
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

void CaisseEncaissementScreen::folioSorti(int id, const QString& message)
{
    snack(message);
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
    if (!selection_ || occupe()) return;
    const std::optional<int> caisse = dep_.caisseId ? dep_.caisseId() : std::nullopt;
    if (!caisse) {
        alerterCaisseRequise(this, QStringLiteral("Un encaissement nécessite une caisse."));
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
            } catch (const ErreurBd& ex) {
                issue.inconnue = ex.issueInconnue();
                issue.erreur = ex.issueInconnue()
                                   ? QStringLiteral("La connexion a été perdue pendant l'encaissement : il a peut-être "
                                                    "été enregistré. Réessayez : il ne sera pas encaissé deux fois.")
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
                majMontants();
                snack(issue.erreur, true);
                if (encaissement_.issueInconnue()) proposerIssueInconnue();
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
            if (selection_ && userId_ && dep_.db) {
                DatabaseService* db = dep_.db;
                const int id = selection_->id, utilisateur = *userId_;
                (void)QtConcurrent::run(&poolAttente(), [db, id, utilisateur] {
                    CaisseEncaissementService(*db).deselectionner(id, utilisateur);
                });
            }
            selection_.reset();
            lignes_.clear();
            majFile();
            majDetail();
            majOccupation();
            charger(true);
        },
        ReglesEncaissement::libelleAbandonPanier, ReglesEncaissement::questionAbandonPanier);
}

void CaisseEncaissementScreen::imprimerAvoir(const Avoir& avoir)
{
    DatabaseService* db = dep_.db;
    const std::optional<ConfigCave> connue = config_;
    auto configImpression = dep_.configImpression;
    lancerTache(
        this,
        [db, connue, configImpression] {
            return std::make_pair(connue ? *connue : ParametresService(*db).getConfig(),
                                  configImpression ? configImpression() : TicketPrinterConfig{});
        },
        [this, avoir](const std::pair<ConfigCave, TicketPrinterConfig>& r) {
            if (r.second.reporterTicketsSurPc) {
                if (dep_.relayer)
                    dep_.relayer(this, avoir.id, TypesImpression::avoir, avoir.montant,
                                 OptionsRelais{.clientNom = avoir.client_nom, .silencieux = true});
                return;
            }
            if (!dep_.imprimerAvoir) return;
            auto imprimer = dep_.imprimerAvoir;
            const ConfigCave config = r.first;
            // Printed without asking; its answer is not shown.
            (void)QtConcurrent::run(&poolAttente(), [imprimer, avoir, config] { (void)imprimer(avoir, config); });
        },
        [](const QString&) {});
}

void CaisseEncaissementScreen::imprimerTicketCaisse(const QString& caissier, const QString& clientNom, int folioId,
                                                    double montant)
{
    auto* dialogue = new QDialog(this);
    dialogue->setObjectName(QStringLiteral("ticketEncaissement"));
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->setWindowModality(Qt::WindowModal);
    const QString titre = QStringLiteral("Encaissement N°%1 enregistré").arg(folioId);
    dialogue->setWindowTitle(titre);
    dialogue->setMinimumWidth(380);
    auto* v = new QVBoxLayout(dialogue);
    v->setContentsMargins(20, 18, 20, 14);
    v->addWidget(libelle(titre, dialogue, true, 1.2));
    v->addWidget(new QLabel(QStringLiteral("Voulez-vous imprimer le ticket de caisse ?"), dialogue));
    auto* boutons = new QHBoxLayout;
    boutons->addStretch();
    auto* ignorer = new QPushButton(QStringLiteral("Ignorer"), dialogue);
    auto* apercu = new QPushButton(QStringLiteral("Aperçu"), dialogue);
    auto* imprimer = new QPushButton(QStringLiteral("Imprimer"), dialogue);
    imprimer->setProperty("plein", true);
    imprimer->setDefault(true);
    for (QPushButton* b : {ignorer, apercu, imprimer}) boutons->addWidget(b);
    v->addLayout(boutons);
    connect(ignorer, &QPushButton::clicked, dialogue, [dialogue] { dialogue->done(0); });
    connect(apercu, &QPushButton::clicked, dialogue, [dialogue] { dialogue->done(1); });
    connect(imprimer, &QPushButton::clicked, dialogue, [dialogue] { dialogue->done(2); });

    connect(dialogue, &QDialog::finished, this, [this, caissier, clientNom, folioId, montant](int choix) {
        if (choix != 1 && choix != 2) return;
        const bool aImprimer = choix == 2;
        DatabaseService* db = dep_.db;
        const std::optional<ConfigCave> connue = config_;
        auto configImpression = dep_.configImpression;
        lancerTache(
            this,
            [db, connue, configImpression] {
                return std::make_pair(connue ? *connue : ParametresService(*db).getConfig(),
                                      configImpression ? configImpression() : TicketPrinterConfig{});
            },
            [this, caissier, clientNom, folioId, montant, aImprimer](const std::pair<ConfigCave, TicketPrinterConfig>& r) {
                const TicketPrinterConfig reglages = r.second;
                if (aImprimer && reglages.reporterTicketsSurPc) {
                    if (dep_.relayer)
                        dep_.relayer(this, folioId, TypesImpression::ticketVente, montant,
                                     OptionsRelais{.clientNom = clientNom, .silencieux = false});
                    return;
                }
                DatabaseService* db = dep_.db;
                const ConfigCave config = r.first;
                lancerTache(
                    this,
                    [db, folioId, config, caissier] {
                        return HistoriqueVenteService(*db).getRecuPourReimpression(folioId, config, caissier);
                    },
                    [this, folioId, aImprimer, reglages](const std::optional<RecuVenteData>& recu) {
                        if (!recu) {
                            snack(QStringLiteral("Impossible de charger le ticket de la vente N°%1").arg(folioId), true);
                            return;
                        }
                        if (!aImprimer) {
                            apercuVenteTicket(this, *recu, reglages.formatPapier, reglages.piedTicket, reglages.pdfPolice,
                                              reglages.pdfMargeDroiteMm, reglages.pdfMargeMm, reglages.pdfTaille);
                            return;
                        }
                        auto imprimerVente = dep_.imprimerVente;
                        const RecuVenteData donnees = *recu;
                        lancerTache(
                            this,
                            [imprimerVente, donnees]() -> std::optional<QString> {
                                return imprimerVente ? imprimerVente(donnees) : std::nullopt;
                            },
                            [this](const std::optional<QString>& erreur) {
                                if (erreur) snack(*erreur, true);
                            },
                            [this](const QString& m) { snack(m, true); });
                    },
                    [this, folioId](const QString&) {
                        snack(QStringLiteral("Impossible de charger le ticket de la vente N°%1").arg(folioId), true);
                    });
            },
            [this](const QString& m) { snack(m, true); });
    });
    dialogue->open();
}

void CaisseEncaissementScreen::snack(const QString& message, bool erreur)
{
    SnackBar::afficher(this, message, erreur ? SnackBar::Type::erreur : SnackBar::Type::succes);
}
