/*
 * Lists the sales with products still to hand over, shows the lines of the chosen one, records
 * deliveries and prints the products outstanding. Reads and writes run on tasks that work on
 * copies; their answers update ventes_, selection_ and lignes_, from which majListe() and
 * majDetail() redraw the widgets. The list goes through appliquerListe(), which drops a selection
 * no longer in it. A delivery is kept in demande_ and sent under the token of tentative_, so that
 * an attempt with an unknown outcome can be repeated or abandoned. Printing reads its own data and
 * settings before choosing an output.
 */
#include "screens/vente/produits_non_livres_screen.h"

#include "core/sql/connexion_sql.h"
#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "core/utils/tache.h"
#include "services/peripheriques/ticket_printer_service.h"
#include "screens/shared/apercus_documents.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/champ_recherche.h"
#include "screens/shared/echec_chargement.h"
#include "screens/shared/impression_liste.h"
#include "screens/shared/impression_relais.h"
#include "screens/shared/page_liste.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/vider_disposition.h"
#include "screens/vente/historique_vente_liste_pdf.h"
#include "screens/vente/livraison_dialogues.h"
#include "screens/vente/livraison_regles.h"
#include "services/base/auth_service.h"
#include "services/base/parametres_service.h"
#include "services/base/services_application.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/vues_partagees.h"

#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLabel* etiquette(const QString& texte, QWidget* parent, QFont::Weight poids = QFont::Normal)
{
    auto* l = libelleBrut(new QLabel(texte, parent));
    // With the normal weight the label gets no font of its own and keeps the inherited one.
    if (poids != QFont::Normal) {
        QFont f = l->font();
        f.setWeight(poids);
        l->setFont(f);
    }
    return l;
}

QLabel* badge(const QString& texte, const QColor& couleur, QWidget* parent)
{
    auto* l = new QLabel(texte, parent);
    // 35 / 255 is about 0.14, so the background is a faint tint of the colour used for the text.
    l->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 6px; "
                                    "padding: 2px 8px; font-weight: 600; }")
                         .arg(couleur.name(), AppTheme::rgba(couleur, 35 / 255.0)));
    return l;
}

// A sale as a card of the narrow layout: its number and day with the amount in bold at the
// right, the client under them, then the orange badge of the products still to hand over.
class DelegueCartesNonLivrees : public QStyledItemDelegate {
public:
    DelegueCartesNonLivrees(const QList<VenteNonLivree>& ventes, QObject* parent)
        : QStyledItemDelegate(parent), ventes_(ventes)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // Room for three text rows and the margins that paint() takes: 4 + 4 around the card, 6 +
        // 6 inside it and 4 more per row, 32 in all. A font 16 pixels high gives 80.
        return {option.rect.width(), option.fontMetrics.height() * 3 + 32};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // ventes_ is replaced before the cards are rebuilt, so a row may for a moment have no sale
        // behind it.
        if (index.row() < 0 || index.row() >= ventes_.size()) return;
        const VenteNonLivree& v = ventes_.at(index.row());
        const AppTheme& t = AppTheme::courant();
        // The view uses the same painter for the other cards, so pen, brush and font are put back
        // at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect carte = option.rect.adjusted(8, 4, -8, -4);
        // The card under the pointer or chosen by the keyboard: edged in the brand's colour.
        const bool marquee = option.state & (QStyle::State_MouseOver | QStyle::State_Selected);
        p->setPen(QPen(marquee ? t.primaireTexte : t.bordure, marquee ? 2 : 1));
        p->setBrush(t.surface);
        p->drawRoundedRect(carte, 8, 8);
        const int h = option.fontMetrics.height();
        const QRect interieur = carte.adjusted(12, 6, -12, -6);
        const QRect l1(interieur.left(), interieur.top(), interieur.width(), h + 4);
        const QRect l2 = l1.translated(0, h + 4);
        const QRect l3 = l2.translated(0, h + 4);
        QFont gras = option.font;
        gras.setBold(true);
        const QString montant = Formatters::montant(v.total);
        // Measured in bold, as it is drawn. The left text gets what remains less a gap of 12: a
        // row of 300 with an amount of 80 leaves 208, and longer text is cut with an ellipsis.
        const int largeurMontant = QFontMetrics(gras).horizontalAdvance(montant);
        p->setPen(t.texte);
        p->setFont(gras);
        p->drawText(l1, Qt::AlignRight | Qt::AlignVCenter, montant);
        p->setFont(option.font);
        const QRect gauche = l1.adjusted(0, 0, -(largeurMontant + 12), 0);
        p->drawText(gauche, Qt::AlignLeft | Qt::AlignVCenter,
                    option.fontMetrics.elidedText(
                        QStringLiteral("N°%1   %2").arg(v.folioId).arg(Formatters::date(v.createdAt)), Qt::ElideRight,
                        gauche.width()));
        p->drawText(l2, Qt::AlignLeft | Qt::AlignVCenter,
                    option.fontMetrics.elidedText(v.clientNom, Qt::ElideRight, l2.width()));
        QFont badge = option.font;
        // A font of 10 points gives a badge of 8.5.
        badge.setPointSizeF(badge.pointSizeF() * 0.85);
        badge.setWeight(QFont::DemiBold);
        peindrePastille(p, l3, QStringLiteral("%1 produit(s) restant(s)").arg(v.nbRestantes), t.attention, badge,
                        Qt::AlignLeft, {.marge = 12});
        p->restore();
    }

private:
    // A reference to the screen's list, not a copy: the cards follow each new list without being
    // told, and the list must outlive any painting.
    const QList<VenteNonLivree>& ventes_;
};

// The choice of the products' printing: "Ignorer", "Facture A4/A5", "Aperçu", "Imprimer".
using ChoixProduits = ProduitsNonLivresScreen::ChoixProduits;

// Returns at once; the answer reaches suite when the dialog closes, provided the parent still
// exists.
void demanderChoixProduits(QWidget* parent, const QString& contenu, std::function<void(ChoixProduits)> suite)
{
    auto* dialogue = new QDialog(parent);
    dialogue->setObjectName(QStringLiteral("choixProduits"));
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->setWindowTitle(QStringLiteral("Impression"));
    dialogue->setWindowModality(Qt::WindowModal);
    auto* colonne = new QVBoxLayout(dialogue);
    colonne->addWidget(etiquette(QStringLiteral("Impression"), dialogue, QFont::Bold));
    colonne->addWidget(libelleBrut(new QLabel(contenu, dialogue)));
    auto* boutons = new QHBoxLayout;
    boutons->addStretch();
    // Shared by the buttons and the closing handler. It starts on "Ignorer", so closing the window
    // or pressing Escape counts as that choice.
    auto choix = std::make_shared<ChoixProduits>(ChoixProduits::ignorer);
    const std::pair<const char*, ChoixProduits> liste[] = {{"Ignorer", ChoixProduits::ignorer},
                                                           {"Facture A4/A5", ChoixProduits::facture},
                                                           {"Aperçu", ChoixProduits::apercu},
                                                           {"Imprimer", ChoixProduits::imprimer}};
    for (const auto& [texte, valeur] : liste) {
        // The labels are plain char strings, and "Aperçu" is not ASCII, so they are read as UTF-8.
        auto* b = new QPushButton(QString::fromUtf8(texte), dialogue);
        b->setObjectName(QStringLiteral("choix_") + QString::fromUtf8(texte));
        // The value is copied into the handler because liste is gone by the time a button is
        // pressed.
        QObject::connect(b, &QPushButton::clicked, dialogue, [dialogue, choix, v = valeur] {
            *choix = v;
            // Closing emits finished, which reads the choice, so the choice has to be written
            // first.
            dialogue->accept();
        });
        boutons->addWidget(b);
    }
    colonne->addLayout(boutons);
    QPointer<QWidget> garde(parent);
    // finished comes for acceptance and rejection alike, so this one handler covers each way out.
    QObject::connect(dialogue, &QDialog::finished, dialogue, [garde, choix, suite = std::move(suite)] {
        if (garde) suite(*choix);
    });
    dialogue->open();
}

// What an attempt of a delivery answered.
enum class IssueLivraison { enregistree, echec, inconnue };

} // namespace

// Builds the widgets, draws them empty, then starts the first read. The dates are set first
// because the filter fields are created from them, and the drawing waits until the list, detail
// panel and footer exist, since it touches them all.
ProduitsNonLivresScreen::ProduitsNonLivresScreen(ServicesApplication& services, QWidget* parent)
    : QWidget(parent), services_(services), service_(services.db)
{
    setObjectName(QStringLiteral("produitsNonLivresScreen"));
    fin_ = Horloge::aujourdhui();
    // A provisional start: the first successful read moves it to the oldest sale, if there is one.
    debut_ = LivraisonRegles::ilYAUnAn(fin_);

    auto* colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(12, 8, 12, 8);
    // The width decides the layout, not the other way round.
    colonne->setSizeConstraint(QLayout::SetNoConstraint);
    auto* titre = etiquette(QStringLiteral("PRODUITS NON LIVRÉS"), this, QFont::Bold);
    titre->setAlignment(Qt::AlignCenter);
    titre->setFixedHeight(40);
    titre->setProperty("role", QStringLiteral("titre"));
    colonne->addWidget(titre);
    colonne->addWidget(construireFiltres());

    auto* corps = new QHBoxLayout;
    corpsListe_ = new QWidget(this);
    auto* colListe = new QVBoxLayout(corpsListe_);
    colListe->setContentsMargins(0, 0, 0, 0);
    liste_ = new PageListe(corpsListe_);
    table_ = new QTableWidget(0, 5, liste_);
    table_->setObjectName(QStringLiteral("tableNonLivres"));
    table_->setHorizontalHeaderLabels({QStringLiteral("N°"), QStringLiteral("Date"), QStringLiteral("Client"),
                                       QStringLiteral("Montant"), QStringLiteral("Articles restants")});
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(42);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setAlternatingRowColors(true);
    table_->setWordWrap(false);
    table_->setColumnWidth(0, 90);
    table_->setColumnWidth(1, 110);
    table_->setColumnWidth(2, 180);
    table_->setColumnWidth(3, 120);
    table_->horizontalHeader()->setStretchLastSection(true);
    // Rows are filled in the order of ventes_ and sorting is not turned on, so the row number is
    // the index in the list.
    connect(table_, &QTableWidget::cellClicked, this, [this](int r) {
        if (r >= 0 && r < ventes_.size()) selectionner(ventes_.at(r));
    });
    cartes_ = new QListWidget(liste_);
    cartes_->setObjectName(QStringLiteral("cartesNonLivres"));
    cartes_->setSpacing(4);
    cartes_->setFrameShape(QFrame::NoFrame);
    // Receives ventes_ by reference, so the cards are painted from the same data as the table.
    cartes_->setItemDelegate(new DelegueCartesNonLivrees(ventes_, cartes_));
    connect(cartes_, &QListWidget::itemClicked, this, [this](QListWidgetItem* i) {
        const int r = cartes_->row(i);
        if (r >= 0 && r < ventes_.size()) selectionner(ventes_.at(r));
    });
    liste_->setTable(table_);
    liste_->setCartes(cartes_);
    liste_->setTexteVide(QStringLiteral("Aucune vente non livrée sur cette période"), QStringLiteral("aucuneVenteNonLivree"));
    // A first read that failed is made again whole: "Du" still to start on the oldest sale.
    liste_->setRelance([this] {
        if (debutFixe_) charger();
        else chargerInitial();
    });
    colListe->addWidget(liste_);
    corps->addWidget(corpsListe_, 1);
    // Without a stretch factor of its own: in the wide layout the list takes the spare width and
    // the panel keeps its fixed one.
    corps->addWidget(construireDetail());
    colonne->addLayout(corps, 1);
    footer_ = new QLabel(this);
    footer_->setObjectName(QStringLiteral("footerNonLivres"));
    colonne->addWidget(footer_);
    liste_->setChiffres({footer_});

    // A first drawing without sales or selection, so the page is complete while the read is
    // running.
    majListe();
    majDetail();
    chargerInitial();
}

ProduitsNonLivresScreen::~ProduitsNonLivresScreen() = default;

// Lays the filters out in two cells of one grid, the dates and then the search with the buttons,
// so that appliquerDisposition() can move the second cell under the first.
QWidget* ProduitsNonLivresScreen::construireFiltres()
{
    auto* barre = new QWidget(this);
    grilleFiltres_ = new QGridLayout(barre);
    grilleFiltres_->setContentsMargins(0, 0, 0, 0);
    auto* ligne = new QHBoxLayout;
    filtresSuite_ = new QHBoxLayout;
    const ChampsPeriode periode = ChampsPeriode::creer(debut_, fin_, fin_, barre);
    du_ = periode.du;
    au_ = periode.au;
    for (ChampDate* champ : {du_, au_}) {
        champ->setFixedWidth(120);
        // One handler serves both fields: it stores the new day in the bound that belongs to the
        // field, then reads the list again.
        connect(champ, &QDateEdit::dateChanged, this, [this, champ](const QDate& jour) {
            (champ == du_ ? debut_ : fin_) = jour;
            charger();
        });
    }
    auto* dates = new QHBoxLayout;
    for (auto [libelle, champ] : {std::pair{periode.libelleDu, du_}, std::pair{periode.libelleAu, au_}}) {
        auto* c = new QVBoxLayout;
        c->addWidget(libelle);
        c->addWidget(champ);
        dates->addLayout(c);
    }
    ligne->addLayout(dates);
    recherche_ = new ChampRecherche(barre, 400);
    recherche_->setObjectName(QStringLiteral("recherche"));
    recherche_->setPlaceholderText(QStringLiteral("Rechercher un client…"));
    recherche_->setFixedWidth(220);
    connect(recherche_, &ChampRecherche::rechercheDemandee, this, [this] { charger(); });
    // Enter reloads at once, the search text unchanged too; a changed text has already
    // started its load through the field, which answers Enter first.
    connect(recherche_, &QLineEdit::returnPressed, this, [this] {
        if (!liste_->chargement()) charger();
    });
    filtresSuite_->addWidget(recherche_, 0, Qt::AlignBottom);
    auto* actualiser = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("Actualiser"), barre);
    actualiser->setObjectName(QStringLiteral("actualiser"));
    connect(actualiser, &QPushButton::clicked, this, [this] { charger(); });
    auto* historique = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                       QStringLiteral("Historique des livraisons"), barre);
    historique->setObjectName(QStringLiteral("historiqueLivraisons"));
    connect(historique, &QPushButton::clicked, this, [this] { ouvrirHistorique(); });
    imprimer_ = new QPushButton(style()->standardIcon(QStyle::SP_FileIcon), QStringLiteral("Imprimer la liste"), barre);
    imprimer_->setObjectName(QStringLiteral("imprimerListe"));
    connect(imprimer_, &QPushButton::clicked, this, [this] { imprimerListeProduits(); });
    for (QPushButton* b : {actualiser, historique, imprimer_}) filtresSuite_->addWidget(b, 0, Qt::AlignBottom);
    filtresSuite_->addStretch();
    grilleFiltres_->addLayout(ligne, 0, 0);
    grilleFiltres_->addLayout(filtresSuite_, 0, 1);
    return barre;
}

// Builds only the frame of the panel: a back bar and a scrolling area. majDetail() fills
// contenuDetail_ and empties it again at each change.
QWidget* ProduitsNonLivresScreen::construireDetail()
{
    panneauDetail_ = new QFrame(this);
    panneauDetail_->setObjectName(QStringLiteral("detailNonLivre"));
    panneauDetail_->setProperty("carte", true);
    auto* colonne = new QVBoxLayout(panneauDetail_);
    barreRetour_ = new QWidget(panneauDetail_);
    auto* retour = new QHBoxLayout(barreRetour_);
    retour->setContentsMargins(0, 0, 0, 0);
    auto* fleche = new QPushButton(style()->standardIcon(QStyle::SP_ArrowBack), QString(), barreRetour_);
    fleche->setObjectName(QStringLiteral("retourDetail"));
    fleche->setFlat(true);
    // In the narrow layout the detail hides the list, and clearing the selection is what brings
    // the list back.
    connect(fleche, &QPushButton::clicked, this, [this] { effacerSelection(); });
    retour->addWidget(fleche);
    retour->addWidget(etiquette(QStringLiteral("DÉTAIL"), barreRetour_, QFont::Bold));
    retour->addStretch();
    colonne->addWidget(barreRetour_);
    auto* defilement = new QScrollArea(panneauDetail_);
    // Lets the content follow the width of the panel instead of keeping its own size.
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    auto* contenu = new QWidget(defilement);
    contenuDetail_ = new QVBoxLayout(contenu);
    defilement->setWidget(contenu);
    colonne->addWidget(defilement, 1);
    return panneauDetail_;
}

bool ProduitsNonLivresScreen::chargement() const { return liste_->chargement(); }

// Reads up to the end date with no start date and no search text, so that the oldest undelivered
// sale can set the start.
void ProduitsNonLivresScreen::chargerInitial()
{
    ++lecturesListe_;
    // The task calls its own copy of the service, which is why its lambda is mutable.
    LivraisonService service = service_;
    const QDate fin = fin_;
    liste_->charger(
        [service, fin]() mutable { return service.getVentesNonLivrees(fin); },
        [this](const QList<VenteNonLivree>& ventes) {
            // Set only on success: from then on "Réessayer" reads the period shown, whereas before
            // it repeats this first read.
            debutFixe_ = true;
            debuterSurPlusAncienne(ventes);
            appliquerListe(ventes);
        },
        // The page shows the failure and "Réessayer"; the rows of the former filter go.
        [this](const QString&) { appliquerListe({}); });
    majListe();
}

// "Du" starts on the oldest undelivered sale, whenever it was.
void ProduitsNonLivresScreen::debuterSurPlusAncienne(const QList<VenteNonLivree>& ventes)
{
    // With no sale to start from, "Du" keeps the day set by the constructor.
    if (ventes.isEmpty()) return;
    QDate plusAncien = ventes.first().createdAt.date();
    // The whole list is searched, so its order does not matter: 12 March, 3 March and 20 March
    // give 3 March.
    for (const VenteNonLivree& v : ventes) plusAncien = std::min(plusAncien, v.createdAt.date());
    debut_ = plusAncien;
    // Without this, moving the field would emit dateChanged and start a second read for the list
    // just received.
    const QSignalBlocker bloque(du_);
    // Lowered before the date is set, because a date edit does not accept a day below its minimum.
    du_->setMinimumDate(ChampDate::premierJourSelecteur(debut_));
    du_->setDate(debut_);
}

// Reads the list with the dates and search text of the moment. apres runs only after a success,
// once the new list is in place; a failure empties the list and skips it.
void ProduitsNonLivresScreen::charger(std::function<void()> apres)
{
    ++lecturesListe_;
    LivraisonService service = service_;
    // Copied here, so a field changed during the read does not alter the request under way.
    const QDate debut = debut_, fin = fin_;
    const QString texte = recherche_->text();
    liste_->charger(
        [=]() mutable { return service.getVentesNonLivrees(fin, debut, texte); },
        [this, apres](const QList<VenteNonLivree>& ventes) {
            appliquerListe(ventes);
            if (apres) apres();
        },
        // The page shows the failure and "Réessayer"; the rows of the former filter go.
        [this](const QString&) { appliquerListe({}); });
    majListe();
}

// Replaces the list and keeps the selection only if its folio is still there. A kept selection_
// remains the copy taken at the click; callers that need fresh lines select it again.
void ProduitsNonLivresScreen::appliquerListe(const QList<VenteNonLivree>& ventes)
{
    ventes_ = ventes;
    if (selection_ && std::none_of(ventes_.begin(), ventes_.end(), [this](const VenteNonLivree& v) {
            return v.folioId == selection_->folioId;
        }))
        effacerSelection();
    majListe();
}

// Rebuilds table and cards from ventes_, then the footer, the print button and the layout. Both
// views are always filled, so a change of width only has to switch between them.
void ProduitsNonLivresScreen::majListe()
{
    // Rows that stay are overwritten: setItem deletes the item it replaces.
    table_->setRowCount(int(ventes_.size()));
    cartes_->clear();
    const QColor orange = AppTheme::courant().attention;
    for (int r = 0; r < ventes_.size(); ++r) {
        const VenteNonLivree& v = ventes_.at(r);
        // In column order; the tests on c below rely on it, 3 being the amount in semi-bold and 4
        // the remaining products in orange.
        const QStringList cellules{QString::number(v.folioId), Formatters::date(v.createdAt), v.clientNom,
                                   Formatters::montant(v.total), QStringLiteral("%1 produit(s)").arg(v.nbRestantes)};
        for (int c = 0; c < cellules.size(); ++c) {
            auto* item = new QTableWidgetItem(cellules.at(c));
            if (c == 3) {
                QFont f = item->font();
                f.setWeight(QFont::DemiBold);
                item->setFont(f);
            }
            if (c == 4) item->setForeground(orange);
            table_->setItem(r, c, item);
        }
        // Found again by folio, as the row may have moved. Selecting by code emits no cellClicked,
        // so the lines are not read again.
        if (selection_ && selection_->folioId == v.folioId) table_->selectRow(r);
        // The delegate paints from ventes_ and not from this text, so a change to the wording must
        // be made in both places.
        cartes_->addItem(QStringLiteral("N°%1   %2   %3\n%4\n%5 produit(s) restant(s)")
                             .arg(v.folioId)
                             .arg(Formatters::date(v.createdAt), Formatters::montant(v.total), v.clientNom)
                             .arg(v.nbRestantes));
    }
    footer_->setText(QStringLiteral("%1 vente(s) non livrée(s)").arg(ventes_.size()));
    imprimer_->setEnabled(!ventes_.isEmpty());
    // The layout depends on the list being empty and on the selection, both of which may just have
    // changed.
    appliquerDisposition();
}

// Shows the sale as loading, then reads its lines. Also called with *selection_ itself to read the
// same sale again, in which case the assignment changes nothing.
void ProduitsNonLivresScreen::selectionner(const VenteNonLivree& vente)
{
    selection_ = vente;
    chargementDetail_ = true;
    echecDetail_.reset();
    lignes_.clear();
    // Marks this read as the latest. If sale A takes 1 and sale B then takes 2, the late answer
    // for A finds 2 and is ignored.
    const quint64 numero = ++numeroLignes_;
    majDetail();
    appliquerDisposition();
    LivraisonService service = service_;
    const int id = vente.folioId;
    lancerTache(
        this, [service, id]() mutable { return service.getLignes(id); },
        [this, numero](const QList<LigneLivraison>& lignes) {
            if (numero != numeroLignes_) return; // the lines of an earlier selection
            lignes_ = lignes;
            chargementDetail_ = false;
            majDetail();
        },
        [this, numero](const QString& message) {
            // An outdated failure is dropped too, or its message would appear under another sale.
            if (numero != numeroLignes_) return;
            chargementDetail_ = false;
            echecDetail_ = message;
            majDetail();
        });
}

void ProduitsNonLivresScreen::effacerSelection()
{
    selection_.reset();
    // Makes a read still running outdated, so its lines cannot come back into an emptied panel.
    ++numeroLignes_;
    lignes_.clear();
    chargementDetail_ = false;
    echecDetail_.reset();
    table_->clearSelection();
    majDetail();
    appliquerDisposition();
}

// Redraws the panel from the state alone. The order of the tests matters: no selection, then
// loading, then a failed read, and the lines only when none of these holds.
void ProduitsNonLivresScreen::majDetail()
{
    // Each call starts from an empty panel, which lets the cases below return as soon as they have
    // added their own widgets.
    viderDisposition(contenuDetail_);
    QWidget* parent = contenuDetail_->parentWidget();
    if (!selection_) {
        auto* t = new QLabel(QStringLiteral("Sélectionnez une vente"), parent);
        t->setObjectName(QStringLiteral("selectionnezVente"));
        t->setAlignment(Qt::AlignCenter);
        contenuDetail_->addWidget(t);
        return;
    }
    if (chargementDetail_) {
        auto* attente = new QProgressBar(parent);
        // A range of 0 to 0 makes the bar show activity without a percentage.
        attente->setRange(0, 0);
        contenuDetail_->addWidget(attente);
        return;
    }
    if (echecDetail_) {
        // Lines that could not be read are never shown as a sale without lines.
        EchecChargement::dansDetail(contenuDetail_, parent, *echecDetail_, [this] {
            // The button stays on screen after this call, so the selection is tested when it is
            // pressed.
            if (selection_) selectionner(*selection_);
        });
        return;
    }
    const VenteNonLivree& v = *selection_;
    contenuDetail_->addWidget(etiquette(QStringLiteral("Vente %1").arg(v.folioId), parent, QFont::Bold));
    contenuDetail_->addWidget(new QLabel(Formatters::dateHeure(v.createdAt), parent));
    contenuDetail_->addWidget(libelleBrut(new QLabel(v.clientNom, parent)));
    auto* regle = new QFrame(parent);
    regle->setFrameShape(QFrame::HLine);
    contenuDetail_->addWidget(regle);
    // Counts lines, not units: two products short of 3 and 4 units give "Livrer (2 produit(s)
    // restant(s))".
    int courtes = 0;
    for (const LigneLivraison& l : lignes_) {
        auto* rangee = new QHBoxLayout;
        auto* gauche = new QVBoxLayout;
        gauche->addWidget(etiquette(l.produitNom, parent, QFont::DemiBold));
        gauche->addWidget(new QLabel(QStringLiteral("Vendu : %1  •  Livré : %2")
                                         .arg(Formatters::quantite(l.quantite), Formatters::quantite(l.qteLivree)),
                                     parent));
        rangee->addLayout(gauche, 1);
        if (l.estComplete()) {
            rangee->addWidget(badge(QStringLiteral("Complet"), AppTheme::courant().succes, parent));
        } else {
            ++courtes;
            auto* b = badge(QStringLiteral("Reste ") + Formatters::quantite(l.reste()), AppTheme::courant().attention,
                            parent);
            b->setObjectName(QStringLiteral("reste_%1").arg(l.id));
            rangee->addWidget(b);
        }
        contenuDetail_->addLayout(rangee);
    }
    auto* regle2 = new QFrame(parent);
    regle2->setFrameShape(QFrame::HLine);
    contenuDetail_->addWidget(regle2);
    auto* livrer = new QPushButton(parent);
    livrer->setObjectName(QStringLiteral("livrer"));
    livrer->setProperty("plein", true);
    if (courtes > 0) {
        livrer->setText(QStringLiteral("Livrer (%1 produit(s) restant(s))").arg(courtes));
        // Stays disabled while an attempt locks the entry; enregistrerLivraison() calls
        // majDetail() after a change of state to bring the button up to date.
        livrer->setEnabled(!tentative_.saisieVerrouillee());
        connect(livrer, &QPushButton::clicked, this, [this] { ouvrirLivraison(); });
    } else {
        livrer->setText(QStringLiteral("Entièrement livré"));
        livrer->setEnabled(false);
    }
    contenuDetail_->addWidget(livrer);
    contenuDetail_->addStretch();
}

void ProduitsNonLivresScreen::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    appliquerDisposition();
}

// Applies the layout for the current width, list and selection. It runs at each resize and may be
// called again at no cost when nothing has changed.
void ProduitsNonLivresScreen::appliquerDisposition()
{
    // 699 pixels is narrow, 700 is wide.
    etroit_ = width() < 700;
    // Narrow: the search and buttons go under the two dates.
    int r = 0, c = 0, rs = 0, cs = 0;
    // The present row of the filters is asked of the grid itself, so they move only when the
    // layout really changes.
    grilleFiltres_->getItemPosition(grilleFiltres_->indexOf(filtresSuite_), &r, &c, &rs, &cs);
    if (r != (etroit_ ? 1 : 0)) {
        // removeItem detaches the layout without deleting it, so the same fields and buttons can
        // go into the other cell.
        grilleFiltres_->removeItem(filtresSuite_);
        grilleFiltres_->addLayout(filtresSuite_, etroit_ ? 1 : 0, etroit_ ? 0 : 1);
    }
    liste_->setEtroit(etroit_);
    liste_->setVide(ventes_.isEmpty());
    barreRetour_->setVisible(etroit_);
    if (etroit_) {
        // setFixedWidth(460) sets both minimum and maximum; both must be undone for the panel to
        // take the full width.
        panneauDetail_->setMinimumWidth(0);
        panneauDetail_->setMaximumWidth(QWIDGETSIZE_MAX);
        // One at a time in the narrow layout: the list until a sale is chosen, then its detail.
        corpsListe_->setVisible(!selection_);
        panneauDetail_->setVisible(selection_.has_value());
    } else {
        panneauDetail_->setFixedWidth(460);
        corpsListe_->setVisible(true);
        panneauDetail_->setVisible(true);
    }
}

// Opens the entry of quantities for the chosen sale, unless nothing has been read, nothing remains
// to deliver or an attempt holds the lock.
void ProduitsNonLivresScreen::ouvrirLivraison()
{
    if (!selection_ || lignes_.isEmpty() || tentative_.saisieVerrouillee()) return;
    if (std::all_of(lignes_.begin(), lignes_.end(), [](const LigneLivraison& l) { return l.estComplete(); })) return;
    auto* dialogue = new DialogueLivraison(selection_->folioId, lignes_, this);
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->setWindowModality(Qt::WindowModal);
    connect(dialogue, &QDialog::finished, this, [this, dialogue](int resultat) {
        // Deletion on close is deferred, so the entries can still be read here; a cancelled dialog
        // is not read at all.
        if (resultat == QDialog::Accepted) livrer(dialogue->saisies());
    });
    dialogue->open();
}

// Turns the typed quantities into a request and sends it. The conditions are tested again, as the
// selection or the lock may have changed while the dialog was open.
void ProduitsNonLivresScreen::livrer(const QMap<int, QString>& saisies)
{
    if (!selection_ || tentative_.saisieVerrouillee()) return;
    DemandeLivraison demande{selection_->folioId, {}};
    // Only incomplete lines enter the request, keyed by line id, each quantity worked out from the
    // typed text and what remains.
    for (const LigneLivraison& l : lignes_)
        if (!l.estComplete())
            demande.quantites.insert(l.id, LivraisonRegles::quantiteALivrer(saisies.value(l.id), l.reste()));
    // Kept until a success or an abandonment: a retry sends this request, not what the panel shows
    // by then.
    demande_ = demande;
    enregistrerLivraison();
}

// Sends demande_ on a task; used for the first attempt and for each retry. A success clears the
// request, an unknown outcome offers the retry, and a failure leaves the request in place.
void ProduitsNonLivresScreen::enregistrerLivraison()
{
    if (!demande_) return;
    const DemandeLivraison demande = *demande_;
    // The same sale and quantities keep the token of the attempt before.
    QByteArray signature = QByteArray::number(demande.folioId);
    for (auto it = demande.quantites.cbegin(); it != demande.quantites.cend(); ++it)
        signature += ';' + QByteArray::number(it.key()) + '=' + QByteArray::number(it.value(), 'g', 17);
    const QString jeton = tentative_.commencer(signature);
    // Redrawn after commencer(), so the delivery button reflects the lock while the task runs.
    majDetail();
    LivraisonService service = service_;
    // The agent and user are read before the task starts, which then works on these copies only.
    const QString agent = services_.auth.userNomComplet();
    const std::optional<int> createur = services_.auth.userId();
    const EcritureLivraison ecriture = ecriture_;
    struct Reponse {
        IssueLivraison issue = IssueLivraison::echec;
        QString message;
    };
    // A refusal worded for the user (a restore in progress, a lost connection) is shown as it
    // stands; any other failure with the delivery's general message.
    const auto echec = [this](const QString& message) {
        // The state is changed before the panel is redrawn, because the button depends on it; the
        // test further down also reads the state that echouer() leaves.
        tentative_.echouer();
        majDetail();
        SnackBar::afficher(this, message.isEmpty() ? QStringLiteral("Erreur lors de l'enregistrement de la livraison")
                                                   : message,
                           SnackBar::Type::erreur);
        // A retry that failed outright leaves the first attempt's outcome unknown.
        if (tentative_.etat() == TentativeEcriture::Etat::IssueInconnue)
            proposerReprise(ErreurBd::messageIssueInconnue());
    };
    lancerTache(
        this,
        [=]() mutable {
            // Refers to the task's own copies, so ecriture must call it before returning and not
            // keep it.
            const std::function<bool()> livrer = [&] {
                return service.livrer(agent, createur, demande.folioId, demande.quantites, jeton);
            };
            try {
                // When ecriture_ is set it wraps the write and receives the token; otherwise the
                // service is called directly.
                const bool enregistre = ecriture ? ecriture(jeton, livrer) : livrer();
                return Reponse{enregistre ? IssueLivraison::enregistree : IssueLivraison::echec, {}};
            } catch (const ErreurBd& e) {
                // Tested before the wording: a write that may have gone through must not be
                // reported as a failure.
                if (e.issueInconnue()) return Reponse{IssueLivraison::inconnue, e.message()};
                if (e.messagePourUtilisateur()) return Reponse{IssueLivraison::echec, e.message()};
            } catch (const std::exception&) {
            }
            // Reached after an exception without wording for the user: the default answer is a
            // failure with an empty message, which echec() replaces by the general one.
            return Reponse{};
        },
        [this, echec](const Reponse& r) {
            // demande_ is not cleared here, since the retry offered next sends it again.
            if (r.issue == IssueLivraison::inconnue) {
                tentative_.issueInconnue();
                majDetail();
                proposerReprise(r.message);
                return;
            }
            if (r.issue == IssueLivraison::echec) {
                echec(r.message);
                return;
            }
            tentative_.reussir();
            demande_.reset();
            SnackBar::afficher(this, QStringLiteral("Livraison enregistrée"), SnackBar::Type::succes);
            // The list comes first: a sale now fully delivered should be gone from it, and its
            // selection with it. One that remains has its lines read again, to show the new
            // quantities.
            charger([this] {
                if (selection_) selectionner(*selection_);
            });
        },
        [echec](const QString&) { echec({}); });
}

// Offers two ways out of an unknown outcome: sending the stored request again, whose unchanged
// content keeps its token, or giving it up.
void ProduitsNonLivresScreen::proposerReprise(const QString& message)
{
    proposerIssueInconnue(
        this, QStringLiteral("Livraison peut-être enregistrée"), message, [this] { enregistrerLivraison(); },
        [this] {
            // The delivery may have been recorded all the same, so the list and the lines are read
            // again to show what the database holds.
            tentative_.abandonner();
            demande_.reset();
            charger([this] {
                if (selection_) selectionner(*selection_);
            });
        });
}

void ProduitsNonLivresScreen::ouvrirHistorique()
{
    auto* dialogue = new DialogueHistoriqueLivraisons(service_, this);
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->setWindowModality(Qt::WindowModal);
    dialogue->open();
}

// The two sets of settings that printing needs, read together on one task and handed to
// sortirProduits().
struct ProduitsNonLivresScreen::ReglagesImpression {
    ConfigCave config;
    std::shared_ptr<const TicketPrinterConfig> imprimante;
};

// Starts the printing chain: read the products for the current filters, ask for the output, read
// the settings, then print or preview. The products and their period are passed along from step to
// step, so later changes to the fields have no effect on them.
void ProduitsNonLivresScreen::imprimerListeProduits()
{
    LivraisonService service = service_;
    const QDate du = debut_, au = fin_;
    const QString texte = recherche_->text();
    lancerTache(
        this, [=]() mutable { return service.getProduitsNonLivresAgreges(texte, du, au); },
        [this, du, au](const QList<ProduitNonLivre>& produits) { proposerImpressionProduits(produits, du, au); },
        [this](const QString& m) {
            SnackBar::afficher(this, QStringLiteral("Impression impossible : %1").arg(m), SnackBar::Type::erreur);
        });
}

void ProduitsNonLivresScreen::proposerImpressionProduits(const QList<ProduitNonLivre>& produits, const QDate& du,
                                                         const QDate& au)
{
    // Nothing to print ends here with a message, so the choice is not asked for.
    if (produits.isEmpty()) {
        SnackBar::afficher(this, QStringLiteral("Aucun produit non livré sur cette période"), SnackBar::Type::erreur);
        return;
    }
    const QString contenu =
        QStringLiteral("%1 produit(s) — %2 → %3").arg(produits.size()).arg(Formatters::date(du), Formatters::date(au));
    // Captured by value, as the dialog answers after this method has returned.
    demanderChoixProduits(this, contenu, [this, produits, du, au](ChoixProduits choix) {
        if (choix != ChoixProduits::ignorer) imprimerProduits(produits, du, au, choix);
    });
}

// Reads the settings once an output has been chosen; "Ignorer" stops before this and costs no
// read.
void ProduitsNonLivresScreen::imprimerProduits(const QList<ProduitNonLivre>& produits, const QDate& du, const QDate& au,
                                               ChoixProduits choix)
{
    // The task uses this service by reference, not a copy, so it must outlive the task.
    ParametresService& parametres = services_.parametres;
    lancerTache(
        this, [&parametres] { return ReglagesImpression{parametres.getConfig(), TicketPrinterService::config()}; },
        [this, produits, du, au, choix](const ReglagesImpression& r) { sortirProduits(produits, du, au, choix, r); },
        [this](const QString& m) { SnackBar::afficher(this, m, SnackBar::Type::erreur); });
}

// Sends the products to the chosen output. The preview and the A4/A5 path return early; what is
// left is the ticket.
void ProduitsNonLivresScreen::sortirProduits(const QList<ProduitNonLivre>& produits, const QDate& du, const QDate& au,
                                             ChoixProduits choix, const ReglagesImpression& r)
{
    if (choix == ChoixProduits::apercu) {
        apercuProduitsNonLivresTicket(this, produits, du, au, r.config, *r.imprimante);
        return;
    }
    if (choix == ChoixProduits::facture) {
        imprimerA4A5(produits, du, au, r.config);
        return;
    }
    // Always on this PC's ticket printer, never passed on to the queue.
    const ConfigCave config = r.config;
    // The closure owns its copies, because r belongs to the answer of the settings task.
    imprimerIci(this, [produits, du, au, config] {
        return TicketPrinterService::imprimerProduitsNonLivres(produits, du, au, config);
    });
}

void ProduitsNonLivresScreen::imprimerA4A5(const QList<ProduitNonLivre>& produits, const QDate& du, const QDate& au,
                                           const ConfigCave& config)
{
    // The period the products were read over, whatever the fields say since.
    ImpressionListe impression;
    impression.titreChoix = QStringLiteral("Facture A4/A5");
    impression.prefixe = QStringLiteral("ProduitsNonLivres");
    impression.titreApercu = QStringLiteral("Produits non livrés");
    impression.du = du;
    impression.au = au;
    impression.paysage = true;
    impression.margePt = 20;
    impression.tailleApercu = QSize(700, 720);
    impression.config = config;
    // Called back with the fonts and page format to use, so one builder serves both A4 and A5; it
    // holds its own copy of the products.
    impression.document = [produits, du, au](const ConfigCave& c, const MiseEnPage::Polices& polices,
                                             const MiseEnPage::FormatPage& format, bool a4) {
        return construireProduitsNonLivresPdf(c, polices, format, a4, du, au, produits);
    };
    // Handed over by move; impression must not be used after this.
    imprimerListe(this, std::move(impression));
}
