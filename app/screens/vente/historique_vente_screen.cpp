/*
 * Shows the sales of a period page by page, with filters above, a footer of totals below and a
 * detail pane beside the list. A change of filter goes through charger(), a change of page
 * straight to chargerPage(); both end in lancerLecture(), whose answer refills the model, the
 * footer and the layout. A click goes to chargerDetail(), which fetches the lines and payments of
 * one sale. Reads answer later, so numeroPage_ and numeroDetail_ number the requests and an
 * outdated answer is dropped. appliquerDisposition() derives what is visible from the width and
 * the selection, so it must run after either changes.
 */
#include "screens/vente/historique_vente_screen.h"

#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/tache.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/champ_recherche.h"
#include "screens/shared/page_liste.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/vues_partagees.h"
#include "screens/vente/historique_vente_screen_interne.h"
#include "services/vente/historique_vente_service.h"
#include "services/base/services_application.h"

#include <QAbstractTableModel>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

// The screen's life and layout, the list's pages and the selection; the detail pane is in
// historique_vente_screen_detail.cpp, reprints and the cancellation in
// historique_vente_screen_actions.cpp.

using namespace HistoriqueVenteRegles;
using HistoriqueVenteInterne::etiquette;

// The rows of the page shown, for the table (seven columns) and the cards (column 0).
class ModeleHistoriqueVentes : public QAbstractTableModel {
public:
    // The order is the column order on screen, and headerData() indexes its titles by it: a new
    // column needs its place here, a title and a case in data(). nbColonnes must stay last, as it
    // is the count.
    enum Colonne { numero, date, heure, client, montant, mode, statut, nbColonnes };
    static constexpr int roleLigne = Qt::UserRole + 1;

    explicit ModeleHistoriqueVentes(QObject* parent) : QAbstractTableModel(parent) {}

    // The selection is kept across the reset, since it is a folio number and not a row;
    // chargerPage() clears it separately when a new page is asked for.
    void remplacer(const QList<LigneHistorique>& lignes)
    {
        beginResetModel();
        lignes_ = lignes;
        endResetModel();
    }
    void selectionner(std::optional<int> folio)
    {
        selection_ = folio;
        // Every cell is announced as changed, because both the row that loses the highlight and
        // the one that gains it must be repainted. With no rows there is no valid index to send.
        if (!lignes_.isEmpty()) Q_EMIT dataChanged(index(0, 0), index(int(lignes_.size()) - 1, nbColonnes - 1));
    }
    const LigneHistorique& ligne(int i) const { return lignes_.at(i); }
    bool selectionnee(int i) const { return selection_ && lignes_.at(i).folioId == *selection_; }

    // A valid parent means a cell, and cells of a flat table have no children, hence 0.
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
            case statut: return badgeStatut(v).texte;
            }
            return {};
        case Qt::TextAlignmentRole:
            if (index.column() == montant) return int(Qt::AlignRight | Qt::AlignVCenter);
            if (index.column() == numero) return int(Qt::AlignCenter);
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::FontRole: {
            // Only the weight is set on this font; the standard delegate takes the family and size
            // from the view.
            QFont f;
            if (index.column() == montant) f.setWeight(QFont::DemiBold);
            if (index.column() == numero && selectionnee(index.row())) f.setBold(true);
            return f;
        }
        case Qt::ForegroundRole:
            if (v.estAnnule()) return couleur(Teinte::gris);
            return {};
        case Qt::ToolTipRole: {
            // What a sale owes, in full, where its badge only says "Dû".
            const QString reste = infoResteDu(v);
            // An invalid value, not an empty text, means no tooltip for sales that owe nothing.
            return reste.isEmpty() ? QVariant() : QVariant(reste);
        }
        case Qt::BackgroundRole: {
            // The selection wins over the other tints. Otherwise a cancelled sale gets alpha 30 of
            // 255, odd rows 10 and even rows 0, so the tints lie lightly over the table in any
            // theme.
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
    // The badge text is 85% of the painter's current font, so 10 pt becomes 8.5. The font must
    // therefore be set on the painter before the call.
    f.setPointSizeF(f.pointSizeF() * 0.85);
    f.setWeight(QFont::DemiBold);
    peindrePastille(p, zone, badge.texte, roleCouleur(roleDe(badge.teinte)), f, alignement, {.marge = 12});
}

// The mode and status columns: a rounded badge in the table's row.
class DelegueBadges : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The cast is unchecked: the view must hold this model directly. A sort or filter proxy
        // placed between them would make it invalid.
        const auto* m = static_cast<const ModeleHistoriqueVentes*>(index.model());
        if (index.column() != ModeleHistoriqueVentes::mode && index.column() != ModeleHistoriqueVentes::statut) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        p->save();
        // These two columns bypass the standard painting, so the row's tint is filled by hand;
        // without it the selection and the stripes would stop at the badges.
        p->fillRect(option.rect, index.data(Qt::BackgroundRole).value<QColor>());
        const LigneHistorique& v = m->ligne(index.row());
        // The status badge is asked for without the amount, so a debt reads just "Dû" in this
        // narrow column; the tooltip gives the sum.
        peindreBadge(p, option.rect,
                     index.column() == ModeleHistoriqueVentes::mode ? badgeMode(v.modePaiement) : badgeStatut(v),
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
        // Matches paint(): three lines of font height plus 4, 12 px of inner margin and 8 px of
        // outer margin, so 3h + 32. With h = 16 a card is 80 px high. Changing a margin in paint()
        // means changing this sum too.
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
        // Cancelled cards differ by their background and text colour. A selected card has no mark,
        // since selecting a sale in the narrow layout hides the list.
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
        // A card has room for the amount, so the badge reads "Dû" followed by what is owed.
        peindreBadge(p, l1, badgeStatut(v, true), Qt::AlignRight);
        p->setFont(option.font);
        p->setPen(texte);
        p->drawText(l2, Qt::AlignLeft | Qt::AlignVCenter,
                    option.fontMetrics.elidedText(v.clientNom, Qt::ElideRight, l2.width()));
        peindreBadge(p, l3, badgeMode(v.modePaiement), Qt::AlignLeft);
        // Font and pen are set again after each badge, so the text that follows does not depend on
        // what the badge left on the painter.
        p->setFont(gras);
        p->setPen(texte);
        p->drawText(l3, Qt::AlignRight | Qt::AlignVCenter, Formatters::montant(v.total));
        p->restore();
    }
};

} // namespace

HistoriqueVenteScreen::HistoriqueVenteScreen(ServicesApplication& services, QWidget* parent)
    : QWidget(parent), services_(services), service_(services.db)
{
    setObjectName(QStringLiteral("historiqueVenteScreen"));
    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(12, 8, 12, 8);
    colonne->setSpacing(8);
    // The width decides the layout, not the other way round.
    colonne->setSizeConstraint(QLayout::SetNoConstraint);

    auto* titre = etiquette(QStringLiteral("Historique de vente"), this, true);
    titre->setProperty("role", QStringLiteral("titre"));
    // The refresh action goes through charger(), so it returns to the first page and reads the
    // totals again.
    colonne->addLayout(barreTitreListe(this, titre, QStringLiteral("actualiser"), [this] { charger(); }));
    // The order of building matters: the filters come first because the footer reads their dates
    // and the print button, and the list comes before the footer, which asks it whether a read is
    // running.
    colonne->addWidget(construireFiltres());

    auto* corps = new QHBoxLayout;
    corps->setSpacing(0);
    corpsListe_ = new QWidget(this);
    auto* colonneListe = new QVBoxLayout(corpsListe_);
    colonneListe->setContentsMargins(0, 0, 0, 0);
    // One model feeds both the table and the cards, so the two layouts show the same rows and
    // selection without any copying.
    modele_ = new ModeleHistoriqueVentes(this);
    liste_ = new PageListe(corpsListe_);
    table_ = new QTableView(liste_);
    table_->setObjectName(QStringLiteral("tableVentes"));
    table_->setModel(modele_);
    table_->setItemDelegate(new DelegueBadges(table_));
    preparerTableListe(table_, 34);
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    // The client column takes the width left over; appliquerDisposition() sets the others.
    table_->horizontalHeader()->setSectionResizeMode(ModeleHistoriqueVentes::client, QHeaderView::Stretch);
    connect(table_, &QTableView::clicked, this, [this](const QModelIndex& i) { selectionnerIndex(i.row()); });
    cartes_ = new QListView(liste_);
    cartes_->setObjectName(QStringLiteral("cartesVentes"));
    cartes_->setModel(modele_);
    cartes_->setItemDelegate(new DelegueCartes(cartes_));
    // Holds because a card's height depends on the font alone, never on the sale.
    cartes_->setUniformItemSizes(true);
    // The views' own selection is not used for the cards: the selected sale is kept by the screen
    // and the model, and clicks still arrive.
    cartes_->setSelectionMode(QAbstractItemView::NoSelection);
    cartes_->setFrameShape(QFrame::NoFrame);
    connect(cartes_, &QListView::clicked, this, [this](const QModelIndex& i) { selectionnerIndex(i.row()); });
    liste_->setTable(table_);
    liste_->setCartes(cartes_);
    liste_->setTexteVide(QStringLiteral("Aucune vente sur cette période"), QStringLiteral("aucuneVente"));
    // The callback is chargerPage(), not charger(), so the current page is kept. A failed read
    // leaves totauxAFaire_ true, so running it again also fetches the totals.
    liste_->setRelance([this] { chargerPage(); });
    colonneListe->addWidget(liste_);
    corps->addWidget(corpsListe_, 1);
    corps->addWidget(construireDetail());
    colonne->addLayout(corps, 1);
    colonne->addWidget(construireFooter());

    // Needs every widget built above. charger() comes last and only queues the first read, which
    // starts once control is back in the event loop.
    appliquerDisposition();
    majDetail();
    charger();
}

HistoriqueVenteScreen::~HistoriqueVenteScreen() = default;

// The waiting state is held by the list alone, so liste_ must exist before anything calls this,
// majFooter() included.
bool HistoriqueVenteScreen::chargement() const { return liste_->chargement(); }

QWidget* HistoriqueVenteScreen::construireFiltres()
{
    auto* barre = new QWidget(this);
    auto* grille = new QGridLayout(barre);
    grille->setContentsMargins(0, 0, 0, 0);
    const ChampsPeriode periode = ChampsPeriode::duMois(barre);
    du_ = periode.du;
    au_ = periode.au;
    // A new date shows in the footer at once and counts at the next reload.
    for (ChampDate* champ : {du_, au_}) connect(champ, &QDateEdit::dateChanged, this, [this] { majFooter(); });
    recherche_ = new ChampRecherche(barre, 400);
    recherche_->setObjectName(QStringLiteral("recherche"));
    recherche_->setPlaceholderText(QStringLiteral("Rechercher un client…"));
    recherche_->setFixedWidth(200);
    connect(recherche_, &ChampRecherche::rechercheDemandee, this, [this] { charger(); });
    statut_ = new QComboBox(barre);
    statut_->setObjectName(QStringLiteral("statut"));
    // The second argument is the value sent to the service and to the printed title; the first is
    // only what the user sees. Changing a value changes the filter itself.
    statut_->addItem(QStringLiteral("Tous"), QStringLiteral("tous"));
    statut_->addItem(QStringLiteral("Réglé"), QStringLiteral("ferme"));
    statut_->addItem(QStringLiteral("Annulé"), QStringLiteral("annule"));
    mode_ = new QComboBox(barre);
    mode_->setObjectName(QStringLiteral("mode"));
    for (const auto& [texte, valeur] : std::initializer_list<std::pair<const char*, const char*>>{
             {"Tous", "tous"}, {"Espèces", "cash"}, {"Mobile", "mobile"}, {"Carte", "carte"},
             {"Virement", "virement"}, {"Crédit", "credit"}})
        mode_->addItem(QString::fromUtf8(texte), QString::fromLatin1(valeur));
    // Connected only after the items are added: the first addItem() moves the current index from
    // -1 to 0, and the signal would run charger() while liste_ does not exist yet.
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
    QHBoxLayout* dates = periode.ligne();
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
    // The grid and the second half are kept because appliquerDisposition() moves that half between
    // the two rows.
    grilleFiltres_ = grille;
    filtresSuite_ = reste;
    return barre;
}

// Builds only the frame of the pane: a header that stays in place and a scrolling area below it.
// contenuDetail_ starts empty and is the column the sale's content goes into.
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
    // Going back drops the selection, and that is what brings the list back in the narrow layout.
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
    auto* libelleMontant = new QLabel(QStringLiteral("Montant Total : "), footer_);
    ligne->addWidget(libelleMontant);
    ligne->addWidget(montantTexte_);
    // The labels that depend on the read are handed to the list together. periode_ is not among
    // them, as it follows the date fields and not the answer.
    liste_->setChiffres({nbVentes_, pageTexte_, libelleMontant, montantTexte_});
    // Must come after all the labels and buttons are created, since it writes to each of them.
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
    // Called on every resize, selection change and page received, so it must give the same result
    // when run twice. At 1500 px the factor is 1.1: the mode column gets int(93.5) = 93 px and the
    // detail pane 506.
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
    // The half's present row is looked up first, so it is moved only when the width crosses the
    // narrow limit and not at each resize.
    grilleFiltres_->getItemPosition(grilleFiltres_->indexOf(filtresSuite_), &r, &c, &rs, &cs);
    if (r != rangee) {
        // Taken out before it is added again, as a layout can have only one place in the grid.
        grilleFiltres_->removeItem(filtresSuite_);
        grilleFiltres_->addLayout(filtresSuite_, rangee, etroit_ ? 0 : 1);
    }
    retourDetail_->setVisible(etroit_);
    if (etroit_) {
        // The wide layout's setFixedWidth() sets both the minimum and the maximum, so both must be
        // released for the pane to fill the width.
        panneauDetail_->setMinimumWidth(0);
        panneauDetail_->setMaximumWidth(QWIDGETSIZE_MAX);
        // Narrow shows one thing at a time: the list with its footer, or the detail of the
        // selected sale.
        corpsListe_->setVisible(!selection);
        panneauDetail_->setVisible(selection);
        footer_->setVisible(!selection);
    } else {
        panneauDetail_->setFixedWidth(int(460 * k));
        corpsListe_->setVisible(true);
        panneauDetail_->setVisible(true);
        footer_->setVisible(true);
    }
    liste_->setEtroit(etroit_);
    // The empty state is taken from lignes_, so code that replaces the rows has to call this
    // function afterwards, as lancerLecture() does.
    liste_->setVide(lignes_.isEmpty());
}

void HistoriqueVenteScreen::majFooter()
{
    nbVentes_->setText(QStringLiteral("%1 vente(s)").arg(total_));
    // Read from the date fields, so it may run ahead of the rows shown until the next reload.
    periode_->setText(QStringLiteral("Période : %1 → %2").arg(Formatters::date(du_->date()), Formatters::date(au_->date())));
    const int pages = nombrePages(total_);
    pageTexte_->setText(QStringLiteral("Page %1 / %2").arg(page_).arg(pages));
    // Both buttons are off during a read, so the list's waiting state has to be updated before
    // this function is called; chargerPage() and lancerLecture() keep that order.
    precedente_->setEnabled(!chargement() && page_ > 1);
    suivante_->setEnabled(!chargement() && page_ < pages);
    QFont f = montantTexte_->font();
    f.setBold(true);
    montantTexte_->setFont(f);
    montantTexte_->setText(Formatters::montant(montant_));
    // Depends on the rows of the page last received, so it stays off after a failed read, which
    // empties them.
    boutonImprimerListe_->setEnabled(!lignes_.isEmpty());
}

void HistoriqueVenteScreen::charger()
{
    // New filters may give fewer pages, so the list restarts at the first one, and the former
    // count and sum no longer hold.
    page_ = 1;
    totauxAFaire_ = true;
    chargerPage();
}

void HistoriqueVenteScreen::chargerPage()
{
    // Taken before the selection is cleared below. It spares rebuilding the pane and the layout on
    // each page change when nothing was selected.
    const bool avaitSelection = selection_.has_value() || chargementDetail_;
    liste_->setChargement(true); // the wait
    selection_.reset();
    detail_.clear();
    paiements_ = {};
    ++numeroDetail_; // a detail still on its way belongs to the former list
    chargementDetail_ = false;
    // Makes any read already running outdated; its answer will see the difference and start a new
    // read.
    ++numeroPage_;
    if (avaitSelection) {
        modele_->selectionner(std::nullopt);
        majDetail();
        appliquerDisposition();
    }
    majFooter();
    // Requests made in one burst (page after page, keys) become one read, started once the
    // burst is over; while a read runs, only the newest request waits for it.
    if (!lectureEnCours_ && !lecturePrevue_) {
        // Set until the queued call runs, so further requests in the meantime add no second call.
        // When a read is running nothing is queued at all: its answer starts the next one.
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
    // The request number, filters and page are taken here, when the read starts, and not when it
    // was asked for, so one read covers the latest of several requests.
    const quint64 numero = numeroPage_;
    const QString recherche = recherche_->text();
    const QDate du = du_->date(), au = au_->date();
    const QString mode = mode_->currentData().toString(), statut = statut_->currentData().toString();
    const int page = page_;
    // The count and sum cover every page: a change of page alone keeps them.
    const bool avecTotaux = totauxAFaire_;
    // The task works on a copy of the service and on copied values, and touches no widget or
    // member of the screen.
    HistoriqueVenteService service = service_;
    const auto suite = [this, numero, avecTotaux](const std::optional<Page>& p, const QString& erreur = {}) {
        // Cleared first, on success and failure alike; lancerLecture() sets it again if a newer
        // request is waiting.
        lectureEnCours_ = false;
        if (numero != numeroPage_) { // asked again meanwhile: read the newest request only
            // The outdated answer is dropped whole, errors included. totauxAFaire_ has not been
            // cleared at this point, so totals asked for by the dropped read are asked for again
            // by this one.
            lancerLecture();
            return;
        }
        lignes_ = p ? p->lignes : QList<LigneHistorique>();
        // A read for a change of page alone leaves the count and the sum untouched. A failure sets
        // both to zero and marks the totals as still to do, so old figures never stand beside an
        // empty list.
        if (avecTotaux || !p) {
            total_ = p && p->resume ? p->resume->total : 0;
            montant_ = p && p->resume ? p->resume->montant : 0;
            totauxAFaire_ = !p;
        }
        // Must precede majFooter(), or the page buttons would stay disabled after the answer.
        liste_->setChargement(false);
        if (p) liste_->effacerEchec();
        else liste_->setEchec(erreur);
        // The model and lignes_ receive the same rows together; selectionnerIndex() relies on this
        // when it uses a row of the view as an index in lignes_.
        modele_->remplacer(lignes_);
        majFooter();
        appliquerDisposition();
    };
    lancerTache(
        this,
        [=]() mutable {
            Page p;
            p.lignes = service.getVentes(recherche, du, au, mode, taillePage, statut, page);
            // Uses the same filters as the rows but no page, since the count and the sum cover the
            // whole period.
            if (avecTotaux) p.resume = service.getVentesResume(recherche, du, au, mode, statut);
            return p;
        },
        [suite](const Page& p) { suite(p); }, [suite](const QString& m) { suite(std::nullopt, m); });
}

void HistoriqueVenteScreen::pageSuivante()
{
    // The limit comes from the last count: with 250 sales there are 3 pages, and on page 3 the
    // call does nothing. totauxAFaire_ is left alone, so the totals are not read again.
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
    // The row is checked because an invalid index has row -1.
    if (ligne >= 0 && ligne < lignes_.size()) chargerDetail(lignes_.at(ligne));
}

void HistoriqueVenteScreen::chargerDetail(const LigneHistorique& vente)
{
    struct Detail {
        QList<LigneDetail> lignes;
        PaiementDetail paiements;
    };
    // Keeps the sale itself and not its row, so the pane does not depend on lignes_ staying the
    // same.
    selection_ = vente;
    chargementDetail_ = true;
    echecDetail_.reset();
    // The former sale's lines and payments go before the new ones are asked for, so the pane never
    // shows them under the new selection.
    detail_.clear();
    paiements_ = {};
    modele_->selectionner(vente.folioId);
    const quint64 numero = ++numeroDetail_;
    HistoriqueVenteService service = service_;
    const int id = vente.folioId;
    // Drawn once now, while waiting, and again when the answer comes; the narrow layout thus
    // switches to the pane right at the click.
    majDetail();
    appliquerDisposition();
    lancerTache(
        this,
        [service, id]() mutable { return Detail{service.getDetail(id), service.getPaiementDetail(id)}; },
        [this, numero](const Detail& d) {
            // Clicking one sale and then another gives requests 1 and 2: answer 1 is ignored and
            // chargementDetail_ stays true, because answer 2 is still awaited.
            if (numero != numeroDetail_) return; // the answer of an earlier selection
            detail_ = d.lignes;
            paiements_ = d.paiements;
            chargementDetail_ = false;
            majDetail();
        },
        [this, numero](const QString& message) {
            // A late failure is ignored in the same way, so it cannot show an error over the sale
            // selected since.
            if (numero != numeroDetail_) return;
            chargementDetail_ = false;
            echecDetail_ = message;
            majDetail();
        });
}

void HistoriqueVenteScreen::effacerSelection()
{
    selection_.reset();
    // An answer still on its way would otherwise fill the pane again after it was closed.
    ++numeroDetail_;
    chargementDetail_ = false;
    detail_.clear();
    paiements_ = {};
    modele_->selectionner(std::nullopt);
    majDetail();
    // Comes after the selection is reset, since it shows the list and the footer again according
    // to selection_. The rows are not read again, so the user returns to the same page.
    appliquerDisposition();
}

