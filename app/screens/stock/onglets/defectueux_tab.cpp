/*
 * Turns raw stock movements into a browsable history of defective withdrawals, with a filter bar,
 * a list, a detail panel and a footer. Movements pass through two steps, periode (type and day)
 * then operations (grouping, search, sort), and the result lands in operations_, which the list,
 * the count and the total read. A change of data, dates, search or selection stores its new value
 * and then calls _reconstruire, which redraws the tab from that state. The selection is held as a
 * copy of a withdrawal and found again by its key, so it does not depend on row numbers.
 */
#include "screens/stock/onglets/defectueux_tab.h"

#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "documents/mouvements_stock_pdf.h"
#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "screens/shared/suivi_theme.h"
#include "services/stock/stock_service.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/texte_brut.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSet>
#include <QTableWidget>

namespace {

// The defective items' role: a warning.
const TeinteRole& roleRetrait(const AppTheme& t = AppTheme::courant()) { return roleCouleur(t, RoleCouleur::attention); }

} // namespace

// A withdrawal is dated by its first movement. The result is empty when there is no movement or
// when lireDate cannot read created_at; the list then shows a dash and the detail panel the raw
// text.
std::optional<QDateTime> OperationRetrait::date() const
{
    return mouvements.isEmpty() ? std::nullopt : JournalStock::lireDate(mouvements.first().created_at);
}

// The first movement speaks for the whole withdrawal. user_nom wins when it is filled; agent_texte
// is the fallback and may itself be empty, in which case _majDetail leaves the line out.
QString OperationRetrait::agentLabel() const
{
    if (mouvements.isEmpty()) return {};
    const StockMouvement& m = mouvements.first();
    return m.user_nom.isEmpty() ? m.agent_texte : m.user_nom;
}

// The set counts repeated motifs once. An empty motif is a value of its own: lines with "Casse"
// and "" give two entries, hence "Divers", while two empty lines give one entry and end on the
// dash, as does a withdrawal without lines.
QString OperationRetrait::motifLabel() const
{
    QSet<QString> motifs;
    for (const StockMouvement& m : mouvements) motifs.insert(m.motif);
    if (motifs.size() > 1) return QStringLiteral("Divers");
    if (motifs.size() == 1 && !motifs.cbegin()->isEmpty()) return *motifs.cbegin();
    return QStringLiteral("—");
}

// The stored price is tested for presence, not for being non-zero: a stored 0 gives an amount of 0
// and does not fall back to the product. Quantity 3 with a stored 250 gives 750; with no stored
// price and a prix_achat of 200 it gives 600.
double OperationRetrait::montantLigne(const StockMouvement& m, const QList<StockProduit>& produits)
{
    double prix = 0;
    if (m.prix_unitaire_retrait) {
        prix = *m.prix_unitaire_retrait;
    } else {
        for (const StockProduit& p : produits)
            if (p.id == m.produit_id) {
                prix = p.prix_achat;
                break;
            }
    }
    return m.quantite * prix;
}

// Lines without a stored price depend on the product list handed in, so the value can move when a
// purchase price changes.
double OperationRetrait::valeur(const QList<StockProduit>& produits) const
{
    double total = 0;
    for (const StockMouvement& m : mouvements) total += montantLigne(m, produits);
    return total;
}

QList<StockMouvement> RetraitsDefectueux::periode(const QList<StockMouvement>& mouvements, const QDateTime& debut,
                                                  const QDateTime& fin)
{
    // The end is cut back to midnight because movements are compared by their day, also set to
    // midnight. With fin on 15 March at 10:00, a movement of 15 March at 18:00 becomes 15 March
    // 00:00 and stays in.
    const QDateTime finJour(fin.date(), QTime(0, 0));
    QList<StockMouvement> r;
    for (const StockMouvement& m : mouvements) {
        if (m.type != QLatin1String("defectueux")) continue;
        const auto d = JournalStock::lireDate(m.created_at);
        if (d) {
            // debut is compared as it stands: with debut on 13 February at 10:00, a movement of
            // that day becomes 00:00, falls before it and is skipped.
            const QDateTime jour(d->date(), QTime(0, 0));
            if (jour < debut || jour > finJour) continue;
        }
        r << m;
    }
    return r;
}

QList<OperationRetrait> RetraitsDefectueux::operations(const QList<StockMouvement>& periode, const QString& recherche)
{
    QList<OperationRetrait> ops;
    // Holds positions in ops rather than pointers, since an append can move the elements of the
    // list.
    QHash<QString, qsizetype> index;
    for (const StockMouvement& m : periode) {
        // The letter keeps the two kinds of id apart: withdrawal 12 gets "r12" and lone movement
        // 12 gets "m12", so they cannot merge. The tab also uses this key to recognise its
        // selection after a rebuild.
        const QString cle = m.retrait_id ? QStringLiteral("r%1").arg(*m.retrait_id) : QStringLiteral("m%1").arg(m.id);
        auto it = index.find(cle);
        if (it == index.end()) {
            it = index.insert(cle, ops.size());
            // The group starts empty and receives its movement just below, so each operation
            // returned holds at least one. The sort here and the calls to mouvements.first() in
            // the detail panel rely on that.
            ops.append({cle, m.retrait_id, {}});
        }
        ops[*it].mouvements << m;
    }
    if (!recherche.isEmpty()) {
        const QString r = recherche.toLower();
        // One matching line keeps the withdrawal whole, with its other lines still shown in the
        // detail and counted in its value.
        ops.removeIf([&](const OperationRetrait& o) {
            return std::none_of(o.mouvements.cbegin(), o.mouvements.cend(),
                                [&](const StockMouvement& m) { return m.produit_nom.toLower().contains(r); });
        });
    }
    // Sorts on the stored created_at text, not on a parsed date, so unreadable dates take part as
    // well. Stability leaves withdrawals with equal text in the order in which their first
    // movements came.
    std::stable_sort(ops.begin(), ops.end(), [](const OperationRetrait& a, const OperationRetrait& b) {
        return a.mouvements.first().created_at > b.mouvements.first().created_at;
    });
    return ops;
}

// The layouts and lasting widgets are created once here; later changes rewrite their content
// through _reconstruire. The lists are taken by value and moved in, so the tab works on its own
// copies.
DefectueuxTab::DefectueuxTab(QList<StockProduit> produits, QList<StockMouvement> mouvements,
                             std::function<void()> onNouveauRetrait, QWidget* parent)
    : QWidget(parent), produits_(std::move(produits)), mouvements_(std::move(mouvements)),
      onNouveauRetrait_(std::move(onNouveauRetrait))
{
    setObjectName(QStringLiteral("defectueuxTab"));
    // The initial start keeps the time of day: the day 30 days back is left out.
    fin_ = Horloge::maintenant();
    debut_ = fin_.addDays(-30);

    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(12, 12, 12, 12);
    auto* titre = new QLabel(QStringLiteral("Historique des retraits défectueux"), this);
    titre->setAlignment(Qt::AlignCenter);
    titre->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    racine->addWidget(titre);

    // A QBoxLayout, like corps_ and footerLigne_, because _majDisposition switches its direction
    // with the width.
    filtres_ = new QBoxLayout(QBoxLayout::LeftToRight);
    auto* dates = new QHBoxLayout;
    // A picked day is a midnight: its day is included.
    du_ = new ChampDate(debut_.date(), this);
    du_->setObjectName(QStringLiteral("retraitsDu"));
    au_ = new ChampDate(fin_.date(), this);
    au_->setObjectName(QStringLiteral("retraitsAu"));
    for (ChampDate* champ : {du_, au_}) {
        dates->addWidget(new QLabel(champ == du_ ? QStringLiteral("Du") : QStringLiteral("Au"), this));
        dates->addWidget(champ);
        // Both fields share this handler, which picks the bound to write from the captured field.
        // A field without a day leaves its bound unchanged.
        connect(champ, &ChampDate::jourChoisi, this, [this, champ] {
            const std::optional<QDate> jour = champ->jour();
            if (!jour) return;
            (champ == du_ ? debut_ : fin_) = QDateTime(*jour, QTime(0, 0));
            _reconstruire();
        });
    }
    dates->addStretch();
    filtres_->addLayout(dates);
    champRecherche_ = new QLineEdit(this);
    champRecherche_->setObjectName(QStringLiteral("rechercheRetraits"));
    champRecherche_->setFixedWidth(220);
    champRecherche_->setPlaceholderText(QStringLiteral("Rechercher un produit…"));
    champRecherche_->setClearButtonEnabled(true);
    connect(champRecherche_, &QLineEdit::textChanged, this, &DefectueuxTab::setRecherche);
    filtres_->addWidget(champRecherche_);
    filtres_->addStretch();
    nouveau_ = new QPushButton(QStringLiteral("Nouveau retrait"), this);
    nouveau_->setObjectName(QStringLiteral("boutonNouveauRetrait"));
    // The colours come from the theme handed to the lambda rather than from AppTheme::courant(),
    // so the style matches whichever theme it is called with.
    suivreTheme(nouveau_, [b = nouveau_](const AppTheme& t) {
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 6px; padding: 6px 14px; }")
                             .arg(roleRetrait(t).plein.name(), roleRetrait(t).surPlein.name()));
    });
    // Calling an empty std::function throws, so the button is hidden when there is no callback,
    // and the click handler tests it again.
    nouveau_->setVisible(bool(onNouveauRetrait_));
    connect(nouveau_, &QPushButton::clicked, this, [this] {
        if (onNouveauRetrait_) onNouveauRetrait_();
    });
    filtres_->addWidget(nouveau_);
    racine->addLayout(filtres_);

    // Body: the list and the detail panel.
    corps_ = new QBoxLayout(QBoxLayout::LeftToRight);
    auto* colonneListe = new QVBoxLayout;
    liste_ = new QTableWidget(0, 5, this);
    liste_->setObjectName(QStringLiteral("listeRetraits"));
    liste_->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Opération"), QStringLiteral("Nb art."),
                                       QStringLiteral("Motif"), QStringLiteral("Valeur")});
    suivreTheme(liste_->horizontalHeader(), [h = liste_->horizontalHeader()](const AppTheme& t) {
        h->setStyleSheet(QStringLiteral("QHeaderView::section { background: %1; color: %2; font-weight: 600; border: none; padding: 4px; }")
                             .arg(roleRetrait(t).plein.name(), roleRetrait(t).surPlein.name()));
    });
    liste_->verticalHeader()->hide();
    liste_->verticalHeader()->setDefaultSectionSize(44);
    liste_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    liste_->setSelectionBehavior(QAbstractItemView::SelectRows);
    liste_->setSelectionMode(QAbstractItemView::SingleSelection);
    liste_->setAlternatingRowColors(true);
    liste_->setShowGrid(false);
    liste_->setStyleSheet(QStringLiteral("QTableWidget { selection-background-color: %1; selection-color: %2; }")
                              .arg(roleRetrait().pale.name(), AppTheme::courant().texte.name()));
    liste_->setMinimumWidth(200);
    liste_->setColumnWidth(0, 105);
    liste_->setColumnWidth(1, 140);
    liste_->setColumnWidth(2, 60);
    liste_->setColumnWidth(4, 110);
    // The motif column takes what the fixed ones leave: 105 + 140 + 60 + 110 = 415, so a viewport
    // 700 pixels wide gives it 285.
    liste_->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
    liste_->horizontalHeader()->setMinimumSectionSize(60);
    // cellClicked comes from the mouse, not from selectRow, so the highlight restored by
    // _reconstruire does not come back here as a new selection.
    connect(liste_, &QTableWidget::cellClicked, this, [this](int ligne, int) { selectionner(ligne); });
    colonneListe->addWidget(liste_);
    // Shares the column with the list; _reconstruire shows one or the other.
    vide_ = new QLabel(QStringLiteral("Aucun retrait défectueux sur cette période"), this);
    vide_->setObjectName(QStringLiteral("aucunRetrait"));
    vide_->setAlignment(Qt::AlignCenter);
    colonneListe->addWidget(vide_);
    corps_->addLayout(colonneListe, 1);

    detail_ = new QWidget(this);
    detail_->setObjectName(QStringLiteral("detailRetrait"));
    detail_->setMinimumWidth(300);
    auto* vd = new QVBoxLayout(detail_);
    auto* teteDetail = new QLabel(QStringLiteral("DÉTAIL DU RETRAIT"), detail_);
    teteDetail->setStyleSheet(QStringLiteral("font-weight: 700; color: ") + roleRetrait().texte.name() + QStringLiteral(";"));
    vd->addWidget(teteDetail);
    // _majDetail empties and refills the layout of this inner widget, while the heading above it
    // stays in place.
    auto* zone = new QWidget(detail_);
    detailContenu_ = new QVBoxLayout(zone);
    detailContenu_->setContentsMargins(0, 0, 0, 0);
    vd->addWidget(zone, 1);
    corps_->addWidget(detail_);
    racine->addLayout(corps_, 1);

    footerLigne_ = new QBoxLayout(QBoxLayout::LeftToRight);
    nbRetraits_ = new QLabel(this);
    periode_ = new QLabel(this);
    total_ = new QLabel(this);
    total_->setObjectName(QStringLiteral("totalRetraits"));
    total_->setStyleSheet(QStringLiteral("font-weight: 700; color: ") + roleRetrait().texte.name() + QStringLiteral(";"));
    footerLigne_->addWidget(nbRetraits_);
    footerLigne_->addWidget(periode_);
    footerLigne_->addStretch();
    footerLigne_->addWidget(total_);
    racine->addLayout(footerLigne_);

    // Runs last because it writes to the date fields, list, labels and detail panel created above.
    _reconstruire();
}

// selection_ still holds the movements copied at the click. The rebuild matches it to the new rows
// by key, and its lines without a stored price are valued with the new products.
void DefectueuxTab::setDonnees(QList<StockProduit> produits, QList<StockMouvement> mouvements)
{
    produits_ = std::move(produits);
    mouvements_ = std::move(mouvements);
    _reconstruire();
}

// The time of day in debut matters to periode: pass a midnight to take in its whole day. For fin
// the day alone counts.
void DefectueuxTab::setPeriode(const QDateTime& debut, const QDateTime& fin)
{
    debut_ = debut;
    fin_ = fin;
    _reconstruire();
}

// Serves both typing and calls from code. When the field differs, setText emits textChanged and
// re-enters this method with the same text; the comparison is then false, which ends the
// recursion.
void DefectueuxTab::setRecherche(const QString& texte)
{
    recherche_ = texte;
    if (champRecherche_->text() != texte) champRecherche_->setText(texte);
    _reconstruire();
}

// ligne indexes operations_ as last built, which matches the rows on display. The withdrawal is
// copied because the rebuild replaces operations_; the copy also keeps the detail panel filled
// when a later period or search leaves the withdrawal out of the list.
void DefectueuxTab::selectionner(int ligne)
{
    if (ligne < 0 || ligne >= operations_.size()) return;
    selection_ = operations_.at(ligne);
    _reconstruire();
}

QList<StockMouvement> DefectueuxTab::_mouvementsPeriode() const { return RetraitsDefectueux::periode(mouvements_, debut_, fin_); }

// Sums operations_, so a search narrows the total as well as the period does. The list must be up
// to date first, hence the call near the end of _reconstruire.
double DefectueuxTab::_valeurTotalePeriode() const
{
    double total = 0;
    for (const OperationRetrait& o : operations_) total += o.valeur(produits_);
    return total;
}

// Grouping comes first, since the rows, the empty message, the count and the total read
// operations_.
void DefectueuxTab::_reconstruire()
{
    operations_ = RetraitsDefectueux::operations(_mouvementsPeriode(), recherche_);
    // The fields are written back from debut_ and fin_, so a period set through setPeriode appears
    // in them too. The upper limit is read again at each rebuild and so follows the current day.
    for (ChampDate* champ : {du_, au_}) {
        champ->setPlage(ChampDate::premierJourSelecteur(), Horloge::aujourdhui());
        champ->setJour((champ == du_ ? debut_ : fin_).date());
    }

    // Deletes the old items. The table owns those passed to setItem, so nothing else has to free
    // them.
    liste_->clearContents();
    liste_->setRowCount(int(operations_.size()));
    int choisie = -1;
    for (int i = 0; i < operations_.size(); ++i) {
        const OperationRetrait& o = operations_[i];
        const auto d = o.date();
        // Compared by key, since new data or another search can move the same withdrawal to a
        // different row.
        const bool choisi = selection_ && selection_->cle == o.cle;
        if (choisi) choisie = i;
        const QStringList textes{d ? Formatters::date(d->date()) : QStringLiteral("—"), QStringLiteral("Retrait %1").arg(o.id()),
                                 QString::number(o.nbProduits()), o.motifLabel(), Formatters::montant(o.valeur(produits_))};
        const QList<Qt::Alignment> alignements{Qt::AlignCenter, Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignCenter,
                                               Qt::AlignCenter, Qt::AlignRight | Qt::AlignVCenter};
        for (int c = 0; c < 5; ++c) {
            auto* item = new QTableWidgetItem(textes[c]);
            item->setTextAlignment(alignements[c]);
            // The value is semi-bold on each row; the operation number turns bold on the selected
            // one.
            if (c == 4 || (c == 1 && choisi)) {
                QFont f = item->font();
                f.setWeight(c == 4 ? QFont::DemiBold : QFont::Bold);
                item->setFont(f);
            }
            if (choisi) {
                item->setBackground(roleRetrait().pale);
                if (c == 1) item->setForeground(roleRetrait().texte);
            }
            liste_->setItem(i, c, item);
        }
    }
    {
        // The table's signals are held while code restores the highlight, so it is not reported as
        // a user's choice. When the selected withdrawal is not listed, no row is highlighted
        // although the detail panel still shows it.
        const QSignalBlocker bloque(liste_);
        if (choisie >= 0) liste_->selectRow(choisie);
        else liste_->clearSelection();
    }
    liste_->setVisible(!operations_.isEmpty());
    vide_->setVisible(operations_.isEmpty());

    nbRetraits_->setText(QStringLiteral("%1 retrait(s)").arg(operations_.size()));
    periode_->setText(QStringLiteral("Période : ") + Formatters::date(debut_.date()) + QStringLiteral(" → ")
                      + Formatters::date(fin_.date()));
    total_->setText(QStringLiteral("Valeur totale : ") + Formatters::montant(_valeurTotalePeriode()));
    _majDetail();
}

void DefectueuxTab::_majDetail()
{
    // Each fill adds one widget to this layout, so deleting it also frees the labels, layouts and
    // table under it. takeAt hands over the layout item, which has to be deleted separately.
    while (QLayoutItem* item = detailContenu_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto* zone = detailContenu_->parentWidget();
    if (!selection_) {
        auto* invite = new QLabel(QStringLiteral("Cliquez sur un retrait"), zone);
        invite->setObjectName(QStringLiteral("inviteDetail"));
        invite->setAlignment(Qt::AlignCenter);
        detailContenu_->addWidget(invite, 1);
        // A child created under a widget already on screen starts hidden; this shows it at once.
        invite->show();
        return;
    }
    const OperationRetrait& o = *selection_;
    const auto d = o.date();
    auto* tete = new QHBoxLayout;
    auto* numero = new QLabel(QStringLiteral("<b>Retrait %1</b>").arg(o.id()), zone);
    tete->addWidget(numero);
    tete->addStretch();
    // A selected withdrawal has at least one movement, so first() is valid here.
    tete->addWidget(new QLabel(d ? Formatters::date(d->date()) + QLatin1Char(' ') + Formatters::heure(*d)
                                 : o.mouvements.first().created_at,
                               zone));
    auto* hote = new QWidget(zone);
    auto* v = new QVBoxLayout(hote);
    v->setContentsMargins(0, 0, 0, 0);
    v->addLayout(tete);
    if (!o.agentLabel().isEmpty()) v->addWidget(libelleBrut(new QLabel(QStringLiteral("Par ") + o.agentLabel(), hote)));
    auto* table = new QTableWidget(int(o.mouvements.size()), 4, hote);
    table->setObjectName(QStringLiteral("lignesRetrait"));
    table->setHorizontalHeaderLabels({QStringLiteral("Produit"), QStringLiteral("Motif"), QStringLiteral("Qté"),
                                      QStringLiteral("Montant")});
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(36);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table->setColumnWidth(1, 90);
    table->setColumnWidth(2, 40);
    table->setColumnWidth(3, 70);
    for (int i = 0; i < o.mouvements.size(); ++i) {
        const StockMouvement& m = o.mouvements[i];
        // An origine_stock other than "magasin", an empty one included, is labelled [Boutique].
        auto* produit = new QTableWidgetItem((m.origine_stock == QLatin1String("magasin") ? QStringLiteral("[Magasin] ")
                                                                                         : QStringLiteral("[Boutique] "))
                                             + m.produit_nom);
        table->setItem(i, 0, produit);
        table->setItem(i, 1, new QTableWidgetItem(m.motif.isEmpty() ? QStringLiteral("—") : m.motif));
        auto* qte = new QTableWidgetItem(Formatters::quantiteUneDecimale(m.quantite));
        qte->setTextAlignment(Qt::AlignCenter);
        table->setItem(i, 2, qte);
        auto* montant = new QTableWidgetItem(Formatters::nombre(OperationRetrait::montantLigne(m, produits_)));
        montant->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(i, 3, montant);
    }
    v->addWidget(table, 1);
    // Captures hote and v by reference, which works because the lambda does not outlive this call.
    const auto totalLigne = [&](const QString& libelle, const QString& valeur, bool fort) {
        auto* h = new QHBoxLayout;
        auto* l = new QLabel(libelle, hote);
        auto* val = new QLabel(valeur, hote);
        if (fort) {
            l->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 14px;"));
            val->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 14px;"));
        }
        h->addWidget(l);
        h->addStretch();
        h->addWidget(val);
        v->addLayout(h);
    };
    // Counts lines, not distinct products: the same product on two lines counts twice.
    totalLigne(QStringLiteral("Nb produits"), QString::number(o.nbProduits()), false);
    totalLigne(QStringLiteral("Valeur totale"), Formatters::nombre(o.valeur(produits_)), true);
    detailContenu_->addWidget(hote, 1);
    hote->show();
}

// Reads the labels as displayed, so the text reflects the last rebuild: count, period and total,
// in that order.
QString DefectueuxTab::texteFooter() const
{
    return nbRetraits_->text() + QLatin1Char('|') + periode_->text() + QLatin1Char('|') + total_->text();
}

// findChildren descends through the whole panel, so the fixed heading is included. The product
// lines are table items, not labels, and are absent. The withdrawal number keeps its bold markup,
// since text() returns the source.
QString DefectueuxTab::texteDetail() const
{
    QStringList t;
    for (QLabel* l : detail_->findChildren<QLabel*>())
        if (!l->text().isEmpty()) t << l->text();
    return t.join(QLatin1Char('\n'));
}

bool DefectueuxTab::coteACote() const { return corps_->direction() == QBoxLayout::LeftToRight; }

void DefectueuxTab::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    _majDisposition();
}

// Uses two thresholds. At 800 pixels the filters and footer lie in a row while the body is
// stacked; from 900 the panel stands beside the list.
void DefectueuxTab::_majDisposition()
{
    const int largeur = width();
    filtres_->setDirection(largeur >= 700 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    footerLigne_->setDirection(largeur >= 700 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    const bool large = largeur >= 900;
    corps_->setDirection(large ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // setFixedWidth and setFixedHeight pin both the minimum and the maximum, so each branch has to
    // release the dimension the other one pinned. Without that, a panel coming from the stacked
    // layout would stay 400 high beside the list.
    if (large) {
        detail_->setFixedWidth(460);
        detail_->setMinimumHeight(0);
        detail_->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        detail_->setMinimumWidth(0);
        detail_->setMaximumWidth(QWIDGETSIZE_MAX);
        detail_->setFixedHeight(400);
    }
}
