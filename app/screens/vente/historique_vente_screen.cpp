#include "screens/vente/historique_vente_screen.h"

#include "core/pdf/polices_pdf.h"
#include "core/sql/connexion_sql.h"
#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "core/utils/tache.h"
#include "documents/recu_vente_pdf.h"
#include "services/ticket_printer_service.h"
#include "models/file_impression.h"
#include "screens/shared/apercus_documents.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/champ_recherche.h"
#include "screens/shared/impression_liste.h"
#include "screens/shared/impression_relais.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/vues_partagees.h"
#include "screens/vente/historique_vente_liste_pdf.h"
#include "screens/vente/historique_vente_regles.h"
#include "services/auth_service.h"
#include "services/parametres_service.h"
#include "services/services_application.h"
#include "services/transports_impression.h"
#include "screens/shared/texte_brut.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

using namespace HistoriqueVenteRegles;

// The rows of the page shown, for the table (seven columns) and the cards (column 0).
class ModeleHistoriqueVentes : public QAbstractTableModel {
public:
    enum Colonne { numero, date, heure, client, montant, mode, statut, nbColonnes };
    static constexpr int roleLigne = Qt::UserRole + 1;

    explicit ModeleHistoriqueVentes(QObject* parent) : QAbstractTableModel(parent) {}

    void remplacer(const QList<LigneHistorique>& lignes)
    {
        beginResetModel();
        lignes_ = lignes;
        endResetModel();
    }
    void selectionner(std::optional<int> folio)
    {
        selection_ = folio;
        if (!lignes_.isEmpty()) Q_EMIT dataChanged(index(0, 0), index(int(lignes_.size()) - 1, nbColonnes - 1));
    }
    const LigneHistorique& ligne(int i) const { return lignes_.at(i); }
    bool selectionnee(int i) const { return selection_ && lignes_.at(i).folioId == *selection_; }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(lignes_.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : nbColonnes; }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal) return {};
        if (role == Qt::DisplayRole) {
            static const char* titres[] = {"N°", "Date", "Heure", "Client", "Montant", "Mode", "Statut"};
            return QString::fromUtf8(titres[section]);
        }
        if (role == Qt::TextAlignmentRole)
            return int((section == montant ? Qt::AlignRight : section == date || section == heure || section == client
                                                                   ? Qt::AlignLeft
                                                                   : Qt::AlignHCenter)
                       | Qt::AlignVCenter);
        return {};
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid()) return {};
        const LigneHistorique& v = lignes_.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
            case numero: return QString::number(v.folioId);
            case date: return Formatters::date(v.createdAt);
            case heure: return v.heure;
            case client: return v.clientNom;
            case montant: return Formatters::montant(v.total);
            case mode: return badgeMode(v.modePaiement).texte;
            case statut: return badgeStatut(v.statut).texte;
            }
            return {};
        case Qt::TextAlignmentRole:
            if (index.column() == montant) return int(Qt::AlignRight | Qt::AlignVCenter);
            if (index.column() == numero) return int(Qt::AlignCenter);
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::FontRole: {
            QFont f;
            if (index.column() == montant) f.setWeight(QFont::DemiBold);
            if (index.column() == numero && selectionnee(index.row())) f.setBold(true);
            return f;
        }
        case Qt::ForegroundRole:
            if (v.estAnnule()) return couleur(Teinte::gris);
            return {};
        case Qt::BackgroundRole: {
            if (selectionnee(index.row())) {
                QColor c = AppTheme::courant().primaire;
                c.setAlpha(45);
                return c;
            }
            QColor c = AppTheme::courant().texte;
            c.setAlpha(v.estAnnule() ? 30 : index.row() % 2 ? 10 : 0);
            return c;
        }
        case roleLigne: return index.row();
        }
        return {};
    }

private:
    QList<LigneHistorique> lignes_;
    std::optional<int> selection_;
};

namespace {

void peindreBadge(QPainter* p, const QRect& zone, const Badge& badge, Qt::Alignment alignement)
{
    if (badge.texte.isEmpty()) return; // no stored mode: nothing to show
    QFont f = p->font();
    f.setPointSizeF(f.pointSizeF() * 0.85);
    f.setWeight(QFont::DemiBold);
    p->setFont(f);
    const QFontMetrics fm(f);
    const int l = fm.horizontalAdvance(badge.texte) + 12;
    const int h = fm.height() + 4;
    int x = zone.left() + (zone.width() - l) / 2;
    if (alignement & Qt::AlignLeft) x = zone.left();
    if (alignement & Qt::AlignRight) x = zone.right() - l;
    const QRect r(x, zone.center().y() - h / 2, l, h);
    QColor fond = couleur(badge.teinte);
    fond.setAlpha(35);
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(fond);
    p->drawRoundedRect(r, 6, 6);
    p->setPen(couleur(badge.teinte));
    p->drawText(r, Qt::AlignCenter, badge.texte);
}

// The mode and status columns: a rounded badge in the table's row.
class DelegueBadges : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* m = static_cast<const ModeleHistoriqueVentes*>(index.model());
        if (index.column() != ModeleHistoriqueVentes::mode && index.column() != ModeleHistoriqueVentes::statut) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        p->save();
        p->fillRect(option.rect, index.data(Qt::BackgroundRole).value<QColor>());
        const LigneHistorique& v = m->ligne(index.row());
        peindreBadge(p, option.rect,
                     index.column() == ModeleHistoriqueVentes::mode ? badgeMode(v.modePaiement) : badgeStatut(v.statut),
                     Qt::AlignHCenter);
        p->restore();
    }
};

// A sale as a card of the narrow layout.
class DelegueCartes : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), option.fontMetrics.height() * 3 + 32};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* m = static_cast<const ModeleHistoriqueVentes*>(index.model());
        const LigneHistorique& v = m->ligne(index.row());
        const AppTheme& t = AppTheme::courant();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect carte = option.rect.adjusted(8, 4, -8, -4);
        QColor fond = v.estAnnule() ? t.bordure : t.surface;
        p->setPen(t.bordure);
        p->setBrush(fond);
        p->drawRoundedRect(carte, 8, 8);
        const QColor texte = v.estAnnule() ? t.texteSecondaire : t.texte;
        const int h = option.fontMetrics.height();
        const QRect interieur = carte.adjusted(12, 6, -12, -6);
        QRect l1(interieur.left(), interieur.top(), interieur.width(), h + 4);
        QRect l2 = l1.translated(0, h + 4);
        QRect l3 = l2.translated(0, h + 4);
        QFont gras = option.font;
        gras.setBold(true);
        p->setFont(gras);
        p->setPen(texte);
        p->drawText(l1, Qt::AlignLeft | Qt::AlignVCenter,
                    QStringLiteral("N°%1   %2").arg(v.folioId).arg(Formatters::dateHeure(v.createdAt)));
        peindreBadge(p, l1, badgeStatut(v.statut), Qt::AlignRight);
        p->setFont(option.font);
        p->setPen(texte);
        p->drawText(l2, Qt::AlignLeft | Qt::AlignVCenter,
                    option.fontMetrics.elidedText(v.clientNom, Qt::ElideRight, l2.width()));
        peindreBadge(p, l3, badgeMode(v.modePaiement), Qt::AlignLeft);
        p->setFont(gras);
        p->setPen(texte);
        p->drawText(l3, Qt::AlignRight | Qt::AlignVCenter, Formatters::montant(v.total));
        p->restore();
    }
};

QLabel* etiquette(const QString& texte, QWidget* parent, bool gras = false)
{
    auto* l = libelleBrut(new QLabel(texte, parent));
    if (gras) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

void viderDisposition(QLayout* disposition)
{
    while (QLayoutItem* element = disposition->takeAt(0)) {
        if (QWidget* w = element->widget()) {
            // Out of the tree at once, so that no search meets it before it goes.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        if (QLayout* l = element->layout()) viderDisposition(l);
        delete element;
    }
}

QString couleurCss(Teinte t) { return couleur(t).name(); }

} // namespace

struct HistoriqueVenteScreen::DonneesRecu {
    std::optional<RecuVenteData> recu;
    std::shared_ptr<const TicketPrinterConfig> imprimante;
};

HistoriqueVenteScreen::HistoriqueVenteScreen(ServicesApplication& services, QWidget* parent)
    : QWidget(parent), services_(services), service_(services.db)
{
    setObjectName(QStringLiteral("historiqueVenteScreen"));
    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(12, 8, 12, 8);
    colonne->setSpacing(8);
    // The width decides the layout, not the other way round.
    colonne->setSizeConstraint(QLayout::SetNoConstraint);

    auto* titreBar = new QHBoxLayout;
    titreBar->addStretch();
    auto* titre = etiquette(QStringLiteral("Historique de vente"), this, true);
    titre->setProperty("role", QStringLiteral("titre"));
    titreBar->addWidget(titre);
    titreBar->addStretch();
    auto* actualiser = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), QString(), this);
    actualiser->setObjectName(QStringLiteral("actualiser"));
    actualiser->setToolTip(QStringLiteral("Actualiser"));
    actualiser->setFlat(true);
    connect(actualiser, &QPushButton::clicked, this, [this] { charger(); });
    titreBar->addWidget(actualiser);
    colonne->addLayout(titreBar);
    colonne->addWidget(construireFiltres());

    auto* corps = new QHBoxLayout;
    corps->setSpacing(0);
    corpsListe_ = new QWidget(this);
    auto* colonneListe = new QVBoxLayout(corpsListe_);
    colonneListe->setContentsMargins(0, 0, 0, 0);
    modele_ = new ModeleHistoriqueVentes(this);
    pileListe_ = new QStackedWidget(corpsListe_);
    table_ = new QTableView(pileListe_);
    table_->setObjectName(QStringLiteral("tableVentes"));
    table_->setModel(modele_);
    table_->setItemDelegate(new DelegueBadges(table_));
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->verticalHeader()->setDefaultSectionSize(34);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setSectionResizeMode(ModeleHistoriqueVentes::client, QHeaderView::Stretch);
    connect(table_, &QTableView::clicked, this, [this](const QModelIndex& i) { selectionnerIndex(i.row()); });
    cartes_ = new QListView(pileListe_);
    cartes_->setObjectName(QStringLiteral("cartesVentes"));
    cartes_->setModel(modele_);
    cartes_->setItemDelegate(new DelegueCartes(cartes_));
    cartes_->setUniformItemSizes(true);
    cartes_->setSelectionMode(QAbstractItemView::NoSelection);
    cartes_->setFrameShape(QFrame::NoFrame);
    connect(cartes_, &QListView::clicked, this, [this](const QModelIndex& i) { selectionnerIndex(i.row()); });
    auto* attente = new QProgressBar(pileListe_);
    attente->setRange(0, 0);
    attente->setMaximumWidth(200);
    auto* pageAttente = new QWidget(pileListe_);
    auto* centreAttente = new QVBoxLayout(pageAttente);
    centreAttente->addWidget(attente, 0, Qt::AlignCenter);
    auto* vide = etiquette(QStringLiteral("Aucune vente sur cette période"), pileListe_);
    vide->setObjectName(QStringLiteral("aucuneVente"));
    vide->setAlignment(Qt::AlignCenter);
    pileListe_->addWidget(table_);
    pileListe_->addWidget(cartes_);
    pileListe_->addWidget(pageAttente);
    pileListe_->addWidget(vide);
    colonneListe->addWidget(pileListe_);
    corps->addWidget(corpsListe_, 1);
    corps->addWidget(construireDetail());
    colonne->addLayout(corps, 1);
    colonne->addWidget(construireFooter());

    appliquerDisposition();
    majDetail();
    charger();
}

HistoriqueVenteScreen::~HistoriqueVenteScreen() = default;

QWidget* HistoriqueVenteScreen::construireFiltres()
{
    auto* barre = new QWidget(this);
    auto* grille = new QGridLayout(barre);
    grille->setContentsMargins(0, 0, 0, 0);
    const QDate aujourdhui = Horloge::aujourdhui();
    du_ = new ChampDate(QDate(aujourdhui.year(), aujourdhui.month(), 1), barre);
    au_ = new ChampDate(aujourdhui, barre);
    du_->setObjectName(QStringLiteral("du"));
    au_->setObjectName(QStringLiteral("au"));
    for (ChampDate* champ : {du_, au_}) {
        champ->setMinimumDate(std::min(QDate(2020, 1, 1), champ->date()));
        champ->setMaximumDate(aujourdhui);
        // A new date shows in the footer at once and counts at the next reload.
        connect(champ, &QDateEdit::dateChanged, this, [this] { majFooter(); });
    }
    recherche_ = new ChampRecherche(barre, 400);
    recherche_->setObjectName(QStringLiteral("recherche"));
    recherche_->setPlaceholderText(QStringLiteral("Rechercher un client…"));
    recherche_->setFixedWidth(200);
    connect(recherche_, &ChampRecherche::rechercheDemandee, this, [this] { charger(); });
    statut_ = new QComboBox(barre);
    statut_->setObjectName(QStringLiteral("statut"));
    statut_->addItem(QStringLiteral("Tous"), QStringLiteral("tous"));
    statut_->addItem(QStringLiteral("Réglé"), QStringLiteral("ferme"));
    statut_->addItem(QStringLiteral("Annulé"), QStringLiteral("annule"));
    mode_ = new QComboBox(barre);
    mode_->setObjectName(QStringLiteral("mode"));
    for (const auto& [texte, valeur] : std::initializer_list<std::pair<const char*, const char*>>{
             {"Tous", "tous"}, {"Espèces", "cash"}, {"Mobile", "mobile"}, {"Carte", "carte"},
             {"Virement", "virement"}, {"Crédit", "credit"}})
        mode_->addItem(QString::fromUtf8(texte), QString::fromLatin1(valeur));
    connect(statut_, &QComboBox::currentIndexChanged, this, [this] { charger(); });
    connect(mode_, &QComboBox::currentIndexChanged, this, [this] { charger(); });
    auto* rechercher = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                       QStringLiteral("Rechercher"), barre);
    rechercher->setObjectName(QStringLiteral("rechercher"));
    rechercher->setProperty("plein", true);
    connect(rechercher, &QPushButton::clicked, this, [this] { charger(); });
    boutonImprimerListe_ = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                           QStringLiteral("Imprimer liste"), barre);
    boutonImprimerListe_->setObjectName(QStringLiteral("imprimerListe"));
    connect(boutonImprimerListe_, &QPushButton::clicked, this, [this] { imprimerListe(); });

    // One row; the narrow layout moves the second half under the first.
    auto* dates = new QHBoxLayout;
    dates->addWidget(new QLabel(QStringLiteral("Du"), barre));
    dates->addWidget(du_);
    dates->addWidget(new QLabel(QStringLiteral("Au"), barre));
    dates->addWidget(au_);
    dates->addWidget(recherche_);
    auto* reste = new QHBoxLayout;
    reste->addWidget(new QLabel(QStringLiteral("Statut"), barre));
    reste->addWidget(statut_);
    reste->addWidget(new QLabel(QStringLiteral("Mode"), barre));
    reste->addWidget(mode_);
    reste->addWidget(rechercher);
    reste->addWidget(boutonImprimerListe_);
    reste->addStretch();
    grille->addLayout(dates, 0, 0);
    grille->addLayout(reste, 0, 1);
    grilleFiltres_ = grille;
    filtresSuite_ = reste;
    return barre;
}

QWidget* HistoriqueVenteScreen::construireDetail()
{
    panneauDetail_ = new QFrame(this);
    panneauDetail_->setObjectName(QStringLiteral("panneauDetail"));
    panneauDetail_->setProperty("carte", true);
    auto* colonne = new QVBoxLayout(panneauDetail_);
    colonne->setContentsMargins(0, 0, 0, 0);
    auto* entete = new QHBoxLayout;
    entete->setContentsMargins(10, 8, 10, 8);
    auto* retour = new QPushButton(style()->standardIcon(QStyle::SP_ArrowBack), QString(), panneauDetail_);
    retour->setObjectName(QStringLiteral("retourDetail"));
    retour->setFlat(true);
    connect(retour, &QPushButton::clicked, this, [this] { effacerSelection(); });
    retourDetail_ = retour;
    entete->addWidget(retour);
    entete->addWidget(etiquette(QStringLiteral("DÉTAIL DE LA VENTE"), panneauDetail_, true));
    entete->addStretch();
    colonne->addLayout(entete);
    auto* defilement = new QScrollArea(panneauDetail_);
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    auto* contenu = new QWidget(defilement);
    contenuDetail_ = new QVBoxLayout(contenu);
    contenuDetail_->setContentsMargins(12, 4, 12, 12);
    defilement->setWidget(contenu);
    colonne->addWidget(defilement, 1);
    return panneauDetail_;
}

QWidget* HistoriqueVenteScreen::construireFooter()
{
    footer_ = new QWidget(this);
    auto* ligne = new QHBoxLayout(footer_);
    ligne->setContentsMargins(0, 0, 0, 0);
    nbVentes_ = new QLabel(footer_);
    nbVentes_->setObjectName(QStringLiteral("nbVentes"));
    periode_ = new QLabel(footer_);
    periode_->setObjectName(QStringLiteral("periode"));
    precedente_ = new QPushButton(style()->standardIcon(QStyle::SP_ArrowLeft), QString(), footer_);
    precedente_->setObjectName(QStringLiteral("pagePrecedente"));
    precedente_->setToolTip(QStringLiteral("Page précédente"));
    suivante_ = new QPushButton(style()->standardIcon(QStyle::SP_ArrowRight), QString(), footer_);
    suivante_->setObjectName(QStringLiteral("pageSuivante"));
    suivante_->setToolTip(QStringLiteral("Page suivante"));
    connect(precedente_, &QPushButton::clicked, this, [this] { pagePrecedente(); });
    connect(suivante_, &QPushButton::clicked, this, [this] { pageSuivante(); });
    pageTexte_ = new QLabel(footer_);
    pageTexte_->setObjectName(QStringLiteral("pageTexte"));
    montantTexte_ = new QLabel(footer_);
    montantTexte_->setObjectName(QStringLiteral("montantTotal"));
    ligne->addWidget(nbVentes_);
    ligne->addSpacing(16);
    ligne->addWidget(periode_);
    ligne->addSpacing(16);
    ligne->addWidget(precedente_);
    ligne->addWidget(pageTexte_);
    ligne->addWidget(suivante_);
    ligne->addStretch();
    ligne->addWidget(new QLabel(QStringLiteral("Montant Total : "), footer_));
    ligne->addWidget(montantTexte_);
    majFooter();
    return footer_;
}

void HistoriqueVenteScreen::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    appliquerDisposition();
}

void HistoriqueVenteScreen::appliquerDisposition()
{
    const int w = width();
    etroit_ = w < largeurEtroite;
    const double k = facteurLargeur(w);
    table_->setColumnWidth(ModeleHistoriqueVentes::numero, 60);
    table_->setColumnWidth(ModeleHistoriqueVentes::date, 105);
    table_->setColumnWidth(ModeleHistoriqueVentes::heure, 70);
    table_->setColumnWidth(ModeleHistoriqueVentes::montant, int(110 * k));
    table_->setColumnWidth(ModeleHistoriqueVentes::mode, int(85 * k));
    table_->setColumnWidth(ModeleHistoriqueVentes::statut, int(65 * k));
    const bool selection = selection_.has_value();
    // Narrow: the filters go on two rows, the dates kept together on the first.
    const int rangee = etroit_ ? 1 : 0;
    int r = 0, c = 0, rs = 0, cs = 0;
    grilleFiltres_->getItemPosition(grilleFiltres_->indexOf(filtresSuite_), &r, &c, &rs, &cs);
    if (r != rangee) {
        grilleFiltres_->removeItem(filtresSuite_);
        grilleFiltres_->addLayout(filtresSuite_, rangee, etroit_ ? 0 : 1);
    }
    retourDetail_->setVisible(etroit_);
    if (etroit_) {
        panneauDetail_->setMinimumWidth(0);
        panneauDetail_->setMaximumWidth(QWIDGETSIZE_MAX);
        corpsListe_->setVisible(!selection);
        panneauDetail_->setVisible(selection);
        footer_->setVisible(!selection);
    } else {
        panneauDetail_->setFixedWidth(int(460 * k));
        corpsListe_->setVisible(true);
        panneauDetail_->setVisible(true);
        footer_->setVisible(true);
    }
    if (chargement_) pileListe_->setCurrentIndex(2);
    else if (lignes_.isEmpty()) pileListe_->setCurrentIndex(3);
    else pileListe_->setCurrentIndex(etroit_ ? 1 : 0);
}

void HistoriqueVenteScreen::majFooter()
{
    nbVentes_->setText(QStringLiteral("%1 vente(s)").arg(total_));
    periode_->setText(QStringLiteral("Période : %1 → %2").arg(Formatters::date(du_->date()), Formatters::date(au_->date())));
    const int pages = nombrePages(total_);
    pageTexte_->setText(QStringLiteral("Page %1 / %2").arg(page_).arg(pages));
    precedente_->setEnabled(!chargement_ && page_ > 1);
    suivante_->setEnabled(!chargement_ && page_ < pages);
    QFont f = montantTexte_->font();
    f.setBold(true);
    montantTexte_->setFont(f);
    montantTexte_->setText(Formatters::montant(montant_));
    boutonImprimerListe_->setEnabled(!lignes_.isEmpty());
}

void HistoriqueVenteScreen::charger()
{
    page_ = 1;
    totauxAFaire_ = true;
    chargerPage();
}

void HistoriqueVenteScreen::chargerPage()
{
    const bool avaitSelection = selection_.has_value() || chargementDetail_;
    chargement_ = true;
    selection_.reset();
    detail_.clear();
    paiements_ = {};
    ++numeroDetail_; // a detail still on its way belongs to the former list
    chargementDetail_ = false;
    ++numeroPage_;
    if (avaitSelection) {
        modele_->selectionner(std::nullopt);
        majDetail();
        appliquerDisposition();
    } else {
        pileListe_->setCurrentIndex(2); // the wait
    }
    majFooter();
    // Requests made in one burst (page after page, keys) become one read, started once the
    // burst is over; while a read runs, only the newest request waits for it.
    if (!lectureEnCours_ && !lecturePrevue_) {
        lecturePrevue_ = true;
        QMetaObject::invokeMethod(this, &HistoriqueVenteScreen::lancerLecture, Qt::QueuedConnection);
    }
}

void HistoriqueVenteScreen::lancerLecture()
{
    struct Page {
        QList<LigneHistorique> lignes;
        std::optional<ResumeVentes> resume;
    };
    lecturePrevue_ = false;
    lectureEnCours_ = true;
    ++lecturesPages_;
    const quint64 numero = numeroPage_;
    const QString recherche = recherche_->text();
    const QDate du = du_->date(), au = au_->date();
    const QString mode = mode_->currentData().toString(), statut = statut_->currentData().toString();
    const int page = page_;
    // The count and sum cover every page: a change of page alone keeps them.
    const bool avecTotaux = totauxAFaire_;
    HistoriqueVenteService service = service_;
    const auto suite = [this, numero, avecTotaux](const std::optional<Page>& p) {
        lectureEnCours_ = false;
        if (numero != numeroPage_) { // asked again meanwhile: read the newest request only
            lancerLecture();
            return;
        }
        lignes_ = p ? p->lignes : QList<LigneHistorique>();
        if (avecTotaux || !p) {
            total_ = p && p->resume ? p->resume->total : 0;
            montant_ = p && p->resume ? p->resume->montant : 0;
            totauxAFaire_ = !p;
        }
        chargement_ = false;
        modele_->remplacer(lignes_);
        majFooter();
        appliquerDisposition();
    };
    lancerTache(
        this,
        [=]() mutable {
            Page p;
            p.lignes = service.getVentes(recherche, du, au, mode, taillePage, statut, page);
            if (avecTotaux) p.resume = service.getVentesResume(recherche, du, au, mode, statut);
            return p;
        },
        [suite](const Page& p) { suite(p); }, [suite](const QString&) { suite(std::nullopt); });
}

void HistoriqueVenteScreen::pageSuivante()
{
    if (page_ >= nombrePages(total_)) return;
    ++page_;
    chargerPage();
}

void HistoriqueVenteScreen::pagePrecedente()
{
    if (page_ <= 1) return;
    --page_;
    chargerPage();
}

void HistoriqueVenteScreen::selectionnerIndex(int ligne)
{
    if (ligne >= 0 && ligne < lignes_.size()) chargerDetail(lignes_.at(ligne));
}

void HistoriqueVenteScreen::chargerDetail(const LigneHistorique& vente)
{
    struct Detail {
        QList<LigneDetail> lignes;
        PaiementDetail paiements;
    };
    selection_ = vente;
    chargementDetail_ = true;
    detail_.clear();
    paiements_ = {};
    modele_->selectionner(vente.folioId);
    const quint64 numero = ++numeroDetail_;
    HistoriqueVenteService service = service_;
    const int id = vente.folioId;
    majDetail();
    appliquerDisposition();
    lancerTache(
        this,
        [service, id]() mutable { return Detail{service.getDetail(id), service.getPaiementDetail(id)}; },
        [this, numero](const Detail& d) {
            if (numero != numeroDetail_) return; // the answer of an earlier selection
            detail_ = d.lignes;
            paiements_ = d.paiements;
            chargementDetail_ = false;
            majDetail();
        },
        [this, numero](const QString&) {
            if (numero != numeroDetail_) return;
            chargementDetail_ = false;
            majDetail();
        });
}

void HistoriqueVenteScreen::effacerSelection()
{
    selection_.reset();
    ++numeroDetail_;
    chargementDetail_ = false;
    detail_.clear();
    paiements_ = {};
    modele_->selectionner(std::nullopt);
    majDetail();
    appliquerDisposition();
}

void HistoriqueVenteScreen::majDetail()
{
    viderDisposition(contenuDetail_);
    QWidget* parent = contenuDetail_->parentWidget();
    if (!selection_) {
        auto* icone = new QLabel(parent);
        icone->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(40, 40));
        icone->setAlignment(Qt::AlignCenter);
        auto* texte = etiquette(QStringLiteral("Cliquez sur une vente"), parent);
        texte->setObjectName(QStringLiteral("cliquezVente"));
        texte->setAlignment(Qt::AlignCenter);
        contenuDetail_->addStretch();
        contenuDetail_->addWidget(icone);
        contenuDetail_->addWidget(texte);
        contenuDetail_->addStretch();
        return;
    }
    if (chargementDetail_) {
        auto* attente = new QProgressBar(parent);
        attente->setRange(0, 0);
        contenuDetail_->addStretch();
        contenuDetail_->addWidget(attente);
        contenuDetail_->addStretch();
        return;
    }
    const LigneHistorique& v = *selection_;
    auto* titre = new QHBoxLayout;
    auto* nom = etiquette(QStringLiteral("Vente %1").arg(v.folioId), parent, true);
    nom->setObjectName(QStringLiteral("titreVente"));
    titre->addWidget(nom);
    titre->addStretch();
    titre->addWidget(new QLabel(Formatters::dateHeure(v.createdAt), parent));
    contenuDetail_->addLayout(titre);
    if (v.clientNom != QStringLiteral("Client de passage")) {
        QString client = v.clientNom;
        if (!v.clientTel.isEmpty()) client += QStringLiteral("  ") + v.clientTel;
        auto* ligneClient = libelleBrut(new QLabel(client, parent));
        ligneClient->setObjectName(QStringLiteral("clientVente"));
        contenuDetail_->addWidget(ligneClient);
    }

    auto* grille = new QGridLayout;
    grille->setHorizontalSpacing(8);
    grille->setColumnStretch(0, 1);
    const char* entetes[] = {"Produit", "Cond.", "Qté", "P.U.", "Montant"};
    for (int c = 0; c < 5; ++c) {
        auto* e = etiquette(QString::fromUtf8(entetes[c]), parent, true);
        if (c >= 2) e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grille->addWidget(e, 0, c);
    }
    if (detail_.isEmpty()) grille->addWidget(new QLabel(QStringLiteral("Aucune ligne"), parent), 1, 0, 1, 5);
    for (int i = 0; i < detail_.size(); ++i) {
        const LigneDetail& l = detail_.at(i);
        const AffichageLigne a = affichageLigne(l);
        auto* produit = libelleBrut(new QLabel(parent));
        produit->setText(produit->fontMetrics().elidedText(l.description, Qt::ElideRight, 150));
        produit->setToolTip(infobulleBrute(l.description));
        const QStringList valeurs{a.conditionnement, a.quantite, a.prixUnitaire, Formatters::nombre(l.montant)};
        grille->addWidget(produit, i + 1, 0);
        for (int c = 0; c < 4; ++c) {
            auto* cellule = libelleBrut(new QLabel(valeurs.at(c), parent));
            if (c >= 1) cellule->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grille->addWidget(cellule, i + 1, c + 1);
        }
        if (i % 2) {
            for (int c = 0; c < 5; ++c)
                if (QWidget* w = grille->itemAtPosition(i + 1, c)->widget()) {
                    w->setAutoFillBackground(true);
                    QPalette pal = w->palette();
                    QColor ombre = AppTheme::courant().texte;
                    ombre.setAlpha(12);
                    pal.setColor(QPalette::Window, ombre);
                    w->setPalette(pal);
                }
        }
    }
    contenuDetail_->addLayout(grille);

    auto* totaux = new QGridLayout;
    totaux->setColumnStretch(0, 1);
    const QList<LigneTotal> lignesT = lignesTotaux(v);
    for (int i = 0; i < lignesT.size(); ++i) {
        const LigneTotal& t = lignesT.at(i);
        auto* libelle = etiquette(t.libelle, parent, t.gras);
        auto* valeur = etiquette(t.valeur, parent, t.gras);
        valeur->setObjectName(QStringLiteral("total_") + t.libelle);
        valeur->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (t.teinte != Teinte::neutre)
            valeur->setStyleSheet(QStringLiteral("color: %1;").arg(couleurCss(t.teinte)));
        totaux->addWidget(libelle, i, 0);
        totaux->addWidget(valeur, i, 1);
    }
    auto* regle = new QFrame(parent);
    regle->setFrameShape(QFrame::HLine);
    contenuDetail_->addWidget(regle);
    contenuDetail_->addLayout(totaux);
    const QString regleTexte = regleParTexte(paiements_);
    if (!regleTexte.isEmpty()) {
        auto* regle = libelleBrut(new QLabel(regleTexte, parent));
        regle->setObjectName(QStringLiteral("reglePar"));
        contenuDetail_->addWidget(regle);
    }
    contenuDetail_->addStretch();

    auto* boutons = new QHBoxLayout;
    boutons->addStretch();
    if (!v.estAnnule()) {
        auto* annuler = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Annuler"),
                                        parent);
        annuler->setObjectName(QStringLiteral("annulerVente"));
        annuler->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 4px; "
                                              "padding: 4px 10px; }")
                                   .arg(couleurCss(Teinte::rouge)));
        annuler->setEnabled(!tentative_.saisieVerrouillee());
        connect(annuler, &QPushButton::clicked, this, [this] { annulerVente(); });
        boutons->addWidget(annuler);
    }
    auto* ticket = new QPushButton(style()->standardIcon(QStyle::SP_FileIcon), QStringLiteral("Ticket"), parent);
    ticket->setObjectName(QStringLiteral("ticket"));
    auto* facture = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                    QStringLiteral("Facture A4/A5"), parent);
    facture->setObjectName(QStringLiteral("facture"));
    ticket->setEnabled(!v.estAnnule());
    facture->setEnabled(!v.estAnnule());
    connect(ticket, &QPushButton::clicked, this, [this] { reimprimerTicket(); });
    connect(facture, &QPushButton::clicked, this, [this] { reimprimerFacture(); });
    boutons->addWidget(ticket);
    boutons->addWidget(facture);
    contenuDetail_->addLayout(boutons);
}

void HistoriqueVenteScreen::choisirReimpression(const QString& titre, std::function<void(bool apercu)> suite)
{
    const LigneHistorique v = *selection_;
    demanderChoixImpression(this, titre, QStringLiteral("Folio N°%1 — %2").arg(v.folioId).arg(v.clientNom),
                            [suite = std::move(suite)](ChoixImpression choix) {
                                if (choix != ChoixImpression::aucun) suite(choix == ChoixImpression::apercu);
                            });
}

void HistoriqueVenteScreen::lireDonneesRecu(const LigneHistorique& vente,
                                            std::function<void(const DonneesRecu&)> suite)
{
    HistoriqueVenteService service = service_;
    ParametresService& parametres = services_.parametres;
    const QString caissier = services_.auth.userNomComplet();
    const int id = vente.folioId;
    lancerTache(
        this,
        [service, &parametres, caissier, id]() mutable {
            DonneesRecu d;
            d.recu = service.getRecuPourReimpression(id, parametres.getConfig(), caissier);
            if (d.recu) d.imprimante = TicketPrinterService::config();
            return d;
        },
        [this, suite = std::move(suite)](const DonneesRecu& d) {
            if (!d.recu) {
                SnackBar::afficher(this, QStringLiteral("Impossible de charger les données de la vente"),
                                   SnackBar::Type::erreur);
                return;
            }
            suite(d);
        },
        [this](const QString&) {
            SnackBar::afficher(this, QStringLiteral("Impossible de charger les données de la vente"),
                               SnackBar::Type::erreur);
        });
}

void HistoriqueVenteScreen::reimprimerTicket()
{
    if (!selection_) return;
    const LigneHistorique vente = *selection_;
    choisirReimpression(QStringLiteral("Ticket"), [this, vente](bool apercu) {
        lireDonneesRecu(vente, [this, vente, apercu](const DonneesRecu& d) {
            const TicketPrinterConfig& r = *d.imprimante;
            if (apercu) {
                apercuVenteTicket(this, *d.recu, r.formatPapier, r.piedTicket, r.pdfPolice, r.pdfMargeDroiteMm,
                                  r.pdfMargeMm, r.pdfTaille);
                return;
            }
            if (r.reporterTicketsSurPc) {
                enfilerImpressionRelais(this, services_, vente.folioId, TypesImpression::ticketVente, vente.total,
                                        {.clientNom = vente.clientNom});
                return;
            }
            const RecuVenteData recu = *d.recu;
            lancerTache(
                this, [recu] { return TicketPrinterService::imprimerVente(recu); },
                [this](const std::optional<QString>& erreur) {
                    if (erreur) SnackBar::afficher(this, *erreur, SnackBar::Type::erreur);
                },
                [this](const QString& m) { SnackBar::afficher(this, m, SnackBar::Type::erreur); });
        });
    });
}

void HistoriqueVenteScreen::reimprimerFacture()
{
    if (!selection_) return;
    const LigneHistorique vente = *selection_;
    choisirReimpression(QStringLiteral("Facture A4/A5"), [this, vente](bool apercu) {
        lireDonneesRecu(vente, [this, vente, apercu](const DonneesRecu& d) {
            const TicketPrinterConfig& r = *d.imprimante;
            RecuVenteData recu = *d.recu;
            // This PC's invoice format, not the shop's.
            recu.config.formatFacture = r.factureSecondaireFormat;
            if (apercu) {
                apercuRecuVente(this, recu);
                return;
            }
            if (r.reporterFacturesSurPc) {
                enfilerImpressionRelais(this, services_, vente.folioId, TypesImpression::factureA4A5, vente.total,
                                        {.clientNom = vente.clientNom});
                return;
            }
            const QString nomTravail = QStringLiteral("Recu_Folio_%1").arg(vente.folioId);
            const auto echec = [this](const QString& m) {
                SnackBar::afficher(this, QStringLiteral("Erreur impression facture : ") + m, SnackBar::Type::erreur);
            };
            const QString imprimante = r.factureSecondaireImprimante;
            if (!imprimante.isEmpty()) {
                lancerTache(
                    this,
                    [recu, imprimante, nomTravail]() -> std::optional<QString> {
                        const CompositionImpression c = TicketPrinterService::composition();
                        if (!c.pont->imprimantes().contains(imprimante))
                            return QStringLiteral("Imprimante \"%1\" introuvable").arg(imprimante);
                        try {
                            c.pont->imprimerPdf(imprimante, DocumentsPdf::genererRecuPdf(recu), nomTravail, c.delais.travailSysteme);
                        } catch (const EchecTravailSysteme& e) {
                            return QStringLiteral("Erreur impression facture : ") + e.raison;
                        }
                        return std::nullopt;
                    },
                    [this](const std::optional<QString>& erreur) {
                        if (erreur) SnackBar::afficher(this, *erreur, SnackBar::Type::erreur);
                    },
                    echec);
                return;
            }
            lancerTache(
                this, [recu] { return DocumentsPdf::genererRecuPdf(recu); },
                [this, nomTravail, echec](const QByteArray& pdf) {
                    dialoguesDocument()->imprimer(this, pdf, nomTravail, [echec](std::optional<QString> erreur) {
                        if (erreur) echec(*erreur);
                    });
                },
                echec);
        });
    });
}

void HistoriqueVenteScreen::annulerVente()
{
    if (!selection_ || tentative_.saisieVerrouillee()) return;
    const LigneHistorique vente = *selection_;
    if (!services_.auth.caisseId()) {
        alerterCaisseRequise(this, QStringLiteral("Vous devez être rattaché à une caisse pour annuler une vente."));
        return;
    }
    auto* dialogue = new QDialog(this);
    dialogue->setObjectName(QStringLiteral("confirmationAnnulation"));
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->setWindowTitle(QStringLiteral("Annuler la vente"));
    dialogue->setWindowModality(Qt::WindowModal);
    auto* colonne = new QVBoxLayout(dialogue);
    colonne->addWidget(etiquette(QStringLiteral("Annuler la vente"), dialogue, true));
    auto* folio =
        libelleBrut(new QLabel(QStringLiteral("Folio N°%1 — %2").arg(vente.folioId).arg(vente.clientNom), dialogue));
    QFont f = folio->font();
    f.setWeight(QFont::DemiBold);
    folio->setFont(f);
    colonne->addWidget(folio);
    colonne->addWidget(new QLabel(QStringLiteral("Cette action est irréversible."), dialogue));
    colonne->addWidget(new QLabel(QStringLiteral("Elle va restaurer le stock et les soldes clients."), dialogue));
    auto* boutons = new QDialogButtonBox(dialogue);
    boutons->addButton(QStringLiteral("Non, garder"), QDialogButtonBox::RejectRole);
    QPushButton* oui = boutons->addButton(QStringLiteral("Oui, annuler la vente"), QDialogButtonBox::AcceptRole);
    oui->setObjectName(QStringLiteral("ouiAnnuler"));
    oui->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; padding: 4px 10px; }")
                           .arg(couleurCss(Teinte::rouge)));
    connect(boutons, &QDialogButtonBox::accepted, dialogue, &QDialog::accept);
    connect(boutons, &QDialogButtonBox::rejected, dialogue, &QDialog::reject);
    connect(dialogue, &QDialog::finished, this, [this, vente](int resultat) {
        if (resultat == QDialog::Accepted) lancerAnnulation(vente.folioId);
    });
    dialogue->open();
}

namespace {

// What an attempt of a cancellation answered; `inconnue` when its commit got no answer.
struct IssueAnnulation {
    ResultatAnnulation resultat;
    std::optional<QString> inconnue;
};

} // namespace

void HistoriqueVenteScreen::lancerAnnulation(int id)
{
    tentative_.commencer(QByteArray::number(id));
    if (auto* bouton = findChild<QPushButton*>(QStringLiteral("annulerVente"))) bouton->setEnabled(false);
    HistoriqueVenteService service = service_;
    const EcritureAnnulation ecriture = ecriture_;
    const auto echec = [this, id](const QString& message) {
        tentative_.echouer();
        majDetail();
        SnackBar::afficher(this, message, SnackBar::Type::erreur, 6000);
        // A retry that failed outright leaves the first attempt's outcome unknown.
        if (tentative_.etat() == TentativeEcriture::Etat::IssueInconnue)
            proposerReprise(id, ErreurBd::messageIssueInconnue());
    };
    lancerTache(
        this,
        [service, ecriture, id]() mutable {
            const std::function<ResultatAnnulation()> annuler = [&] { return service.annulerVente(id); };
            try {
                return IssueAnnulation{ecriture ? ecriture(annuler) : annuler(), std::nullopt};
            } catch (const ErreurBd& e) {
                if (!e.issueInconnue()) throw;
                return IssueAnnulation{{}, e.message()};
            }
        },
        [this, id, echec](const IssueAnnulation& issue) {
            if (issue.inconnue) {
                tentative_.issueInconnue();
                majDetail();
                proposerReprise(id, *issue.inconnue);
                return;
            }
            const ResultatAnnulation& r = issue.resultat;
            if (!r.success) {
                echec(r.message.value_or(QStringLiteral("Erreur lors de l'annulation")));
                return;
            }
            tentative_.reussir();
            charger();
            // Found cancelled already (the attempt whose answer was lost went through): done.
            SnackBar::afficher(this,
                               r.dejaAnnulee ? r.message.value_or(HistoriqueVenteService::messageDejaAnnulee())
                                             : QStringLiteral("Vente N°%1 annulée avec succès").arg(id),
                               SnackBar::Type::succes);
        },
        [echec](const QString&) { echec(QStringLiteral("Erreur lors de l'annulation")); });
}

void HistoriqueVenteScreen::proposerReprise(int id, const QString& message)
{
    proposerIssueInconnue(
        this, QStringLiteral("Annulation peut-être enregistrée"), message, [this, id] { lancerAnnulation(id); },
        [this] {
            tentative_.abandonner();
            charger();
        });
}

void HistoriqueVenteScreen::imprimerListe()
{
    FiltreListeVentes filtre{du_->date(), au_->date(), recherche_->text(), statut_->currentData().toString(),
                             mode_->currentData().toString()};
    HistoriqueVenteService service = service_;
    ParametresService& parametres = services_.parametres;
    boutonImprimerListe_->setEnabled(false);
    lancerTache(
        this,
        [service, filtre]() mutable {
            return service.getVentesResume(filtre.recherche, filtre.du, filtre.au, filtre.mode, filtre.statut);
        },
        [this, service, filtre, &parametres](const ResumeVentes& resume) {
            boutonImprimerListe_->setEnabled(!lignes_.isEmpty());
            ImpressionListe impression;
            impression.contenuChoix = QStringLiteral("%1 vente(s) — %2 → %3")
                                          .arg(resume.total)
                                          .arg(Formatters::date(filtre.du), Formatters::date(filtre.au));
            impression.prefixe = QStringLiteral("HistoriqueVentes");
            impression.titreApercu = QStringLiteral("Historique des ventes");
            impression.du = filtre.du;
            impression.au = filtre.au;
            impression.paysage = false;
            impression.margePt = 24;
            impression.lireConfig = [&parametres] { return parametres.getConfig(); };
            const double total = resume.montant;
            // Every sale of the filter is read once the user chose, off the GUI thread.
            impression.document = [service, filtre, total](const ConfigCave& config, const MiseEnPage::Polices& polices,
                                                           const MiseEnPage::FormatPage& format, bool a4) mutable {
                const QList<LigneHistorique> ventes =
                    service.getVentes(filtre.recherche, filtre.du, filtre.au, filtre.mode, 0, filtre.statut);
                return construireListeVentesPdf(config, polices, format, a4, filtre, total, ventes);
            };
            ::imprimerListe(this, std::move(impression));
        },
        [this](const QString&) { boutonImprimerListe_->setEnabled(!lignes_.isEmpty()); });
}
