/*
 * Builds and drives the order history: a filter bar, the list of orders, the detail of the
 * selected one and a footer with count, period and total. The filter controls and setFiltres write
 * filtres_ and end in appliquer, which recomputes positions_, resets the model and refreshes the
 * footer and the buttons; definir brings new lists and goes the same way. The model and the
 * delegate read the tab's own lists and selection, so a change to those that skips appliquer or
 * selectionner leaves the view stale. The bar, the body and the footer each switch between a wide
 * and a narrow form by moving or hiding the same widgets, each by its own width.
 */
#include "screens/fournisseur/onglets/appros_tab.h"
#include "screens/fournisseur/onglets/appros_tab_interne.h"
#include "screens/fournisseur/onglets/impression_onglets.h"

#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "documents/historique_commandes_pdf.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/disposition_flux.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/impression_liste.h"
#include "screens/shared/nom_coupe.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"
#include "services/base/auth_service.h"
#include "services/base/parametres_service.h"
#include "services/base/services_application.h"
#include "services/stock/stock_service.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

// The orders retained, read from the tab's lists.
class ModeleAppros : public QAbstractListModel {
public:
    // Keeps references, not copies: both lists must outlive the model, and each position must be
    // valid in `appros` whenever the view asks for a row.
    ModeleAppros(const QList<StockAppro>& appros, const QList<int>& positions, QObject* parent)
        : QAbstractListModel(parent), appros_(appros), positions_(positions)
    {
    }
    // The lists have already changed when this is called. The reset makes the view drop its
    // indexes and sizes and ask for the row count again, with no need to say which rows came or
    // went.
    void recharger()
    {
        beginResetModel();
        endResetModel();
    }
    const StockAppro& appro(int ligne) const { return appros_.at(positions_.at(ligne)); }
    // A flat list: a valid parent is a row, and rows have no children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(positions_.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= positions_.size()) return {};
        // The delegate draws from the order itself; this text is the row's form for assistive
        // tools and for whatever else reads the model.
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
            const StockAppro& a = appro(index.row());
            return QStringLiteral("%1 — %2 — %3")
                .arg(ApprosRegles::numeroCourt(a.id), ApprosRegles::nomListe(a.fournisseur_nom),
                     Formatters::montant(a.montant_total));
        }
        return {};
    }

private:
    const QList<StockAppro>& appros_;
    const QList<int>& positions_;
};

namespace {

constexpr int hauteurLigne = 44;
// The card as drawn. sizeHint asks for 8 px more, 94 in all, and paint takes them back as 4 above
// and 4 below.
constexpr int hauteurCarte = 86;

// The wide list's columns within `r`: N°, date, supplier, (gap), lines, amount, (gap), status.
// Narrower than they need, the fixed columns shrink in proportion with the supplier's.
QList<QRect> colonnes(const QRect& r)
{
    // The -1 marks the supplier's column, which takes what the others leave. The two 16s are gaps
    // that hold a place in the result, so the columns with text are 0, 1, 2, 4, 5 and 7 for the
    // header and the rows alike.
    const QList<int> fixes{130, 105, -1, 16, 70, 90, 16, 90};
    // 517 px; it has to follow any change to the widths above.
    const int somme = 130 + 105 + 16 + 70 + 90 + 16 + 90;
    const int dispo = std::max(0, r.width() - 16);
    // The supplier needs at least 80 px, so shrinking starts below 517 + 80 = 597. A width of 800
    // leaves 784 and gives the supplier 267. A width of 400 leaves 384, a factor of about 0.64:
    // the number gets 83 px and the supplier 51. Rounding down keeps the sum within the space.
    const qreal facteur = dispo < somme + 80 ? qreal(dispo) / (somme + 80) : 1.0;
    const int nom = dispo < somme + 80 ? int(80 * facteur) : dispo - somme;
    QList<QRect> rects;
    int x = r.left() + 8;
    for (int l : fixes) {
        const int largeur = l < 0 ? nom : int(l * facteur);
        rects.append(QRect(x, r.top(), largeur, r.height()));
        x += largeur;
    }
    return rects;
}

// The wide list's header row.
class EnteteListe : public QWidget {
public:
    explicit EnteteListe(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("enteteCommandes"));
        setFixedHeight(32);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const AppTheme& theme = AppTheme::courant();
        p.fillRect(rect(), theme.surface.darker(108));
        QFont f = font();
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(theme.texte);
        const QList<QRect> c = colonnes(rect());
        const QList<QPair<int, QString>> titres{{0, QStringLiteral("N°")},       {1, QStringLiteral("Date")},
                                                {2, QStringLiteral("Fournisseur")}, {4, QStringLiteral("Nb art.")},
                                                {5, QStringLiteral("Montant")},  {7, QStringLiteral("Statut")}};
        // Indexed by column like the result of colonnes, hence the zeros at 3 and 6, the gaps,
        // which have no title.
        const int alignements[] = {Qt::AlignHCenter, Qt::AlignLeft, Qt::AlignLeft, 0, Qt::AlignHCenter, Qt::AlignRight, 0, Qt::AlignHCenter};
        for (const auto& [i, t] : titres)
            p.drawText(c.at(i), alignements[i] | Qt::AlignVCenter, QFontMetrics(f).elidedText(t, Qt::ElideRight, c.at(i).width()));
    }
};

void peindreBadge(QPainter* p, const QRect& r, const QString& statut, const QFont& base)
{
    const QColor c = ApprosRegles::couleurStatut(statut);
    // The fill is the text's colour at 12 % opacity, so a row's stripe or highlight still shows
    // through the badge.
    QColor fond = c;
    fond.setAlphaF(0.12);
    QFont f = base;
    f.setPointSize(10);
    f.setWeight(QFont::DemiBold);
    const QString texte = ApprosRegles::libelleStatut(statut);
    // The box follows its text, with 7 px at each side; `r` only gives the centre and does not
    // limit the width.
    const int l = QFontMetrics(f).horizontalAdvance(texte) + 14;
    const QRect boite(r.center().x() - l / 2, r.center().y() - 11, l, 22);
    p->setPen(Qt::NoPen);
    p->setBrush(fond);
    p->drawRoundedRect(boite, 4, 4);
    p->setFont(f);
    p->setPen(c);
    p->drawText(boite, Qt::AlignCenter, texte);
}

// One order: a table row on a wide tab, a card on a narrow one.
class DelegueAppro : public QStyledItemDelegate {
public:
    // Both pointers are read at each paint, so the model and the tab must outlive the delegate,
    // which belongs to the list inside that tab.
    DelegueAppro(const ModeleAppros* modele, const ApprosTab* onglet, QObject* parent)
        : QStyledItemDelegate(parent), modele_(modele), onglet_(onglet)
    {
    }

    // No width of its own: a row takes the view's.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return QSize(0, onglet_->large() ? hauteurLigne : hauteurCarte + 8);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const StockAppro& a = modele_->appro(index.row());
        const AppTheme& theme = AppTheme::courant();
        // Compared by id because the selection is a copy of the order, not a position: the
        // highlight stays on the right row when the filters move it.
        const bool choisie = onglet_->selection() && onglet_->selection()->id == a.id;
        const QString date = ApprosRegles::dateListe(a.date_commande, Horloge::aujourdhui());
        QFont gras = option.font;
        gras.setWeight(QFont::Bold);
        QFont demi = option.font;
        demi.setWeight(QFont::DemiBold);
        // The view hands the same painter to the next row, so the state changed here has to be put
        // back by the restore at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (onglet_->large()) {
            const QRect r = option.rect;
            QColor fond = index.row() % 2 ? theme.surface.darker(104) : theme.surface;
            // The highlight replaces the stripe instead of being laid over it, so a selected row
            // looks the same at odd and even positions.
            if (choisie) {
                fond = theme.primaire;
                fond.setAlphaF(0.15);
            }
            p->fillRect(r, fond);
            const QList<QRect> c = colonnes(r);
            // Each text is elided with the metrics of the font that draws it: the selected order's
            // number is bold and wider than in the plain font.
            const auto cellule = [&](int i, int align, const QString& texte, const QFont& f) {
                p->setFont(f);
                p->setPen(theme.texte);
                p->drawText(c.at(i), align | Qt::AlignVCenter, QFontMetrics(f).elidedText(texte, Qt::ElideRight, c.at(i).width()));
            };
            cellule(0, Qt::AlignHCenter, ApprosRegles::numeroCourt(a.id), choisie ? gras : option.font);
            cellule(1, Qt::AlignLeft, date, option.font);
            cellule(2, Qt::AlignLeft, ApprosRegles::nomListe(a.fournisseur_nom), option.font);
            cellule(4, Qt::AlignHCenter, QString::number(a.lignes.size()), option.font);
            cellule(5, Qt::AlignRight, Formatters::montant(a.montant_total), demi);
            peindreBadge(p, c.at(7), a.statut, option.font);
        } else {
            const QRect carte = option.rect.adjusted(10, 4, -10, -4);
            p->setPen(choisie ? theme.primaire : theme.bordure);
            p->setBrush(theme.surface);
            // Moved in by half a pixel so that the one-pixel outline falls on pixel centres; on
            // whole coordinates antialiasing would spread it over two.
            p->drawRoundedRect(QRectF(carte).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            const QRect z = carte.adjusted(12, 8, -12, -8);
            // Three equal lines: the 86 px card less 8 px at top and bottom leaves 70, so 23 px
            // each.
            const int h = z.height() / 3;
            const QRect l1(z.left(), z.top(), z.width(), h), l2(z.left(), z.top() + h, z.width(), h),
                l3(z.left(), z.top() + 2 * h, z.width(), h);
            p->setFont(gras);
            p->setPen(theme.texte);
            const QString num = ApprosRegles::numeroCourt(a.id);
            p->drawText(l1, Qt::AlignLeft | Qt::AlignVCenter, num);
            p->setFont(option.font);
            p->setPen(theme.texteSecondaire);
            // The date starts 12 px after the number, measured in the bold font that drew it, so a
            // longer number pushes it right.
            p->drawText(l1.adjusted(QFontMetrics(gras).horizontalAdvance(num) + 12, 0, 0, 0),
                        Qt::AlignLeft | Qt::AlignVCenter, date);
            peindreBadge(p, QRect(l1.right() - 90, l1.top(), 90, l1.height()), a.statut, option.font);
            p->setPen(theme.texte);
            p->drawText(l2, Qt::AlignLeft | Qt::AlignVCenter,
                        option.fontMetrics.elidedText(ApprosRegles::nomListe(a.fournisseur_nom), Qt::ElideRight, l2.width()));
            p->setPen(theme.texteSecondaire);
            p->drawText(l3, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("%1 article(s)").arg(a.lignes.size()));
            p->setFont(gras);
            p->setPen(theme.texte);
            p->drawText(l3, Qt::AlignRight | Qt::AlignVCenter, Formatters::montant(a.montant_total));
        }
        p->restore();
    }

private:
    const ModeleAppros* modele_;
    const ApprosTab* onglet_;
};

} // namespace

namespace ApprosTabInterne {

// Every label of the tab is plain text: the order's names and dates come from the database.
QLabel* libelle(const QString& texte, QWidget* parent, bool gras)
{
    auto* l = libelleBrut(new QLabel(texte, parent));
    if (gras) {
        QFont f = l->font();
        f.setWeight(QFont::Bold);
        l->setFont(f);
    }
    return l;
}

QString rgba(const QColor& c, qreal opacite)
{
    return AppTheme::rgba(c, opacite);
}

// An outlined button in `couleur`, or a filled one in it with the text that reads on it (white,
// or dark on a light fill: the dark theme's light brown).
void colorerBouton(QPushButton* b, const QColor& couleur, bool plein, Glyphe glyphe, const AppTheme& t)
{
    const QColor surFond = t.texteSurPlein(couleur);
    b->setIcon(iconeGlyphe(glyphe, plein ? surFond : couleur));
    // %1 is the button's colour, %2 the border colour used for the disabled state and %3 the text
    // on the fill, which the outlined sheet does without.
    b->setStyleSheet(plein ? QStringLiteral("QPushButton { color: %3; background: %1; border: 1px solid %1; "
                                            "border-radius: 4px; padding: 6px 12px; font-weight: 600; } "
                                            "QPushButton:disabled { background: %2; border-color: %2; }")
                                 .arg(couleur.name(), t.bordure.name(), surFond.name())
                           : QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %1; "
                                            "border-radius: 4px; padding: 6px 12px; } "
                                            "QPushButton:disabled { color: %2; border-color: %2; }")
                                 .arg(couleur.name(), t.bordure.name()));
}

} // namespace ApprosTabInterne

using namespace ApprosTabInterne;

// filtres_ is set in the initializer list because construireBarre already reads its dates for the
// two fields. The first disposerPied, disposer and appliquer come after all four sections are
// built: they touch widgets of the bar, the list, the detail and the footer, and would meet some
// not yet created if moved up.
ApprosTab::ApprosTab(ServicesApplication& services, Actions actions, QWidget* parent)
    : QWidget(parent), services_(services), actions_(std::move(actions)),
      filtres_(ApprosRegles::filtresInitiaux(Horloge::aujourdhui()))
{
    setObjectName(QStringLiteral("approsTab"));
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(12, 8, 12, 8);
    // Keeps the layout from setting a minimum size on the tab, which has to be able to shrink to
    // its narrow form.
    racine->setSizeConstraint(QLayout::SetNoConstraint);
    auto* titre = libelle(QStringLiteral("Historique des commandes"), this, true);
    titre->setObjectName(QStringLiteral("titreHistoriqueCommandes"));
    titre->setAlignment(Qt::AlignCenter);
    racine->addWidget(titre);
    racine->addWidget(construireBarre());

    pileListe_ = new QStackedWidget(this);
    modele_ = new ModeleAppros(appros_, positions_, this);
    liste_ = new QListView(pileListe_);
    liste_->setObjectName(QStringLiteral("listeCommandes"));
    liste_->setModel(modele_);
    // All rows have one height within a form, so the view can measure one instead of the whole
    // list.
    liste_->setUniformItemSizes(true);
    // The selection is the tab's own selection_, which the delegate draws. The view's would be
    // lost at each reset of the model, that is at each filter change.
    liste_->setSelectionMode(QAbstractItemView::NoSelection);
    liste_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    liste_->setFrameShape(QFrame::NoFrame);
    liste_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    liste_->setItemDelegate(new DelegueAppro(modele_, this, liste_));
    connect(liste_, &QListView::clicked, this, [this](const QModelIndex& i) {
        // The order is copied into the optional that selectionner receives, so the selection holds
        // no reference into appros_, which the next load replaces.
        if (i.isValid()) selectionner(modele_->appro(i.row()));
    });
    vide_ = new QLabel(QStringLiteral("Aucune commande sur cette période"), pileListe_);
    vide_->setObjectName(QStringLiteral("aucuneCommande"));
    vide_->setAlignment(Qt::AlignCenter);
    auto* pageListe = new QWidget(pileListe_);
    auto* colListe = new QVBoxLayout(pageListe);
    colListe->setContentsMargins(0, 0, 0, 0);
    colListe->setSpacing(0);
    entete_ = new EnteteListe(pageListe);
    colListe->addWidget(entete_);
    liste_->setParent(pageListe);
    colListe->addWidget(liste_, 1);
    // The order of these two pages matters: appliquer shows index 0 for the header with its list
    // and index 1 for the message.
    pileListe_->addWidget(pageListe);
    pileListe_->addWidget(vide_);

    // Wide: list and detail side by side; narrow: one or the other.
    corps_ = new QWidget(this);
    auto* ligne = new QHBoxLayout(corps_);
    ligne->setContentsMargins(0, 0, 0, 0);
    ligne->setSpacing(0);
    corpsEtroit_ = new QStackedWidget(corps_);
    corpsEtroit_->addWidget(pileListe_);
    ligne->addWidget(corpsEtroit_, 1);
    detail_ = construireDetail();
    ligne->addWidget(detail_);
    racine->addWidget(corps_, 1);

    // The footer: one line from 700 px of its width (count and period at the left, 20 px
    // apart, the total at the right end), else a wrap; the three texts move between the two.
    pied_ = new QWidget(this);
    pied_->setObjectName(QStringLiteral("piedHistoriqueCommandes"));
    pied_->installEventFilter(this);
    auto* colPied = new QVBoxLayout(pied_);
    colPied->setContentsMargins(0, 6, 0, 0);
    colPied->setSpacing(0);
    piedLigne_ = new QWidget(pied_);
    ligneLarge_ = new QHBoxLayout(piedLigne_);
    ligneLarge_->setContentsMargins(0, 0, 0, 0);
    ligneLarge_->setSpacing(0);
    // These two items stay in the line for good; disposerPied places the texts around them by
    // index.
    ligneLarge_->addSpacing(20);
    ligneLarge_->addStretch();
    piedFlux_ = new QWidget(pied_);
    fluxPied_ = new DispositionFlux(piedFlux_, 16, 6);
    fluxPied_->setContentsMargins(0, 0, 0, 0);
    colPied->addWidget(piedLigne_);
    colPied->addWidget(piedFlux_);
    // The three texts start in neither layout: the first disposerPied places them and makes them
    // visible.
    compte_ = libelle(QString(), pied_);
    compte_->setObjectName(QStringLiteral("compteCommandes"));
    periode_ = libelle(QString(), pied_);
    periode_->setObjectName(QStringLiteral("periodeCommandes"));
    total_ = libelle(QString(), pied_, true);
    total_->setObjectName(QStringLiteral("totalCommandes"));
    racine->addWidget(pied_);

    // Queued, so that majDroits redraws the detail once the event loop is back in control and not
    // from inside the call that changed the session. With `this` as context, the call is dropped
    // if the tab is gone by then.
    connect(&services_.auth, &AuthService::changed, this, [this] { majDroits(); }, Qt::QueuedConnection);
    disposerPied();
    disposer();
    appliquer();
    // The detail's colours come from the theme when it is drawn: a new theme draws it again,
    // the selection and the filters kept.
    suivreTheme(this, [this](const AppTheme&) { majDetail(); });
}

ApprosTab::~ApprosTab() = default;

// Each filter control writes its own field of filtres_, then calls appliquer. The buttons start in
// the wrapping layout with the filters, and disposerBarre moves them out when one line is wide
// enough.
QWidget* ApprosTab::construireBarre()
{
    // From 700 px of its width, one line with a flexible space before the two buttons; below,
    // a wrap (12 px between items, 10 px between lines) that takes the buttons in.
    barre_ = new QWidget(this);
    barre_->setObjectName(QStringLiteral("barreCommandes"));
    barre_->installEventFilter(this);
    ligneBarre_ = new QHBoxLayout(barre_);
    ligneBarre_->setContentsMargins(0, 4, 0, 4);
    ligneBarre_->setSpacing(12);
    filtresBarre_ = new QWidget(barre_);
    filtresBarre_->setObjectName(QStringLiteral("filtresCommandes"));
    fluxBarre_ = new DispositionFlux(filtresBarre_, 12, 10);
    fluxBarre_->setContentsMargins(0, 0, 0, 0);
    ligneBarre_->addWidget(filtresBarre_);
    espaceBarre_ = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    ligneBarre_->addSpacerItem(espaceBarre_);

    // A control under its label.
    const auto sousLibelle = [](const QString& texte, QWidget* parent, QWidget* controle) {
        auto* g = new QWidget(parent);
        auto* col = new QVBoxLayout(g);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(2);
        auto* l = libelle(texte, g);
        l->setProperty("role", QStringLiteral("secondaire"));
        col->addWidget(l);
        // The controls are created without a parent; from here their group owns them.
        controle->setParent(g);
        col->addWidget(controle);
        return g;
    };
    const QDate aujourdhui = Horloge::aujourdhui();
    // The two dates share one widget, hence one item of the wrap: a line break cannot come between
    // them.
    auto* dates = new QWidget(filtresBarre_);
    auto* ligneDates = new QHBoxLayout(dates);
    ligneDates->setContentsMargins(0, 0, 0, 0);
    ligneDates->setSpacing(12);
    const auto champ = [&](const QString& texte, const QDate& jour, const char* nom) {
        auto* boite = new QWidget;
        auto* ligne = new QHBoxLayout(boite);
        ligne->setContentsMargins(0, 0, 0, 0);
        ligne->setSpacing(4);
        auto* calendrier = new QLabel(boite);
        calendrier->setFixedSize(18, 18);
        suivreTheme(calendrier, [calendrier](const AppTheme& t) {
            calendrier->setPixmap(pixmapGlyphe(Glyphe::calendrier, 18, t.accentFournisseur));
        });
        ligne->addWidget(calendrier);
        auto* c = new ChampDate(jour, boite);
        c->setObjectName(QLatin1String(nom));
        c->setPlage(ChampDate::premierJourSelecteur(), aujourdhui);
        ligne->addWidget(c);
        ligneDates->addWidget(sousLibelle(texte, dates, boite));
        return c;
    };
    du_ = champ(QStringLiteral("Du"), filtres_.du, "filtreDu");
    au_ = champ(QStringLiteral("Au"), filtres_.au, "filtreAu");
    fluxBarre_->addWidget(dates);
    connect(du_, &ChampDate::jourChoisi, this, [this] {
        // A field without a day leaves the former bound in place.
        if (du_->jour()) filtres_.du = *du_->jour();
        appliquer();
    });
    connect(au_, &ChampDate::jourChoisi, this, [this] {
        if (au_->jour()) filtres_.au = *au_->jour();
        appliquer();
    });
    statut_ = new QComboBox;
    statut_->setObjectName(QStringLiteral("filtreStatut"));
    // The second text of each entry is the key that ApprosRegles::retenue compares; the first is
    // only shown, so rewording it does not touch the filter.
    statut_->addItem(QStringLiteral("Tous"), QStringLiteral("tous"));
    statut_->addItem(QStringLiteral("En cours"), QStringLiteral("en_cours"));
    statut_->addItem(QStringLiteral("Réceptionné"), QStringLiteral("receptionne"));
    statut_->addItem(QStringLiteral("Annulé"), QStringLiteral("annule"));
    // activated answers a choice by the user and not setCurrentIndex, so setFiltres can move this
    // box and the supplier's without coming back through their handlers.
    connect(statut_, &QComboBox::activated, this, [this] {
        filtres_.statut = statut_->currentData().toString();
        // A box without a current entry gives an empty text, taken as no status filter.
        if (filtres_.statut.isEmpty()) filtres_.statut = QStringLiteral("tous");
        appliquer();
    });
    fluxBarre_->addWidget(sousLibelle(QStringLiteral("État"), filtresBarre_, statut_));
    fournisseur_ = new QComboBox;
    fournisseur_->setObjectName(QStringLiteral("filtreFournisseur"));
    fournisseur_->setMaximumWidth(200);
    // Sized by a number of characters and not by its longest entry: a long supplier name cannot
    // stretch the bar, and the box stays between 12 characters and 200 px.
    fournisseur_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    fournisseur_->setMinimumContentsLength(12);
    connect(fournisseur_, &QComboBox::activated, this, [this] {
        const QVariant v = fournisseur_->currentData();
        // The entry for all suppliers carries no data, so an invalid value means no filter.
        filtres_.fournisseurId = v.isValid() ? std::optional<int>(v.toInt()) : std::nullopt;
        appliquer();
    });
    fluxBarre_->addWidget(sousLibelle(QStringLiteral("Fournisseur"), filtresBarre_, fournisseur_));

    boutonsBarre_ = new QWidget(barre_);
    auto* boutons = new QHBoxLayout(boutonsBarre_);
    boutons->setContentsMargins(0, 0, 0, 0);
    boutons->setSpacing(12);
    imprimer_ = new QPushButton(QStringLiteral("Imprimer liste"), boutonsBarre_);
    imprimer_->setObjectName(QStringLiteral("imprimerListeCommandes"));
    connect(imprimer_, &QPushButton::clicked, this, [this] { imprimerListe(); });
    boutons->addWidget(imprimer_);
    nouvelle_ = new QPushButton(QStringLiteral("Nouvelle commande"), boutonsBarre_);
    nouvelle_->setObjectName(QStringLiteral("nouvelleCommande"));
    connect(nouvelle_, &QPushButton::clicked, this, [this] {
        // The callback may be empty; the button then does nothing.
        if (actions_.onNouvelleCommande) actions_.onNouvelleCommande();
    });
    boutons->addWidget(nouvelle_);
    suivreTheme(boutonsBarre_, [this](const AppTheme& t) {
        colorerBouton(imprimer_, t.accentFournisseur, false, Glyphe::imprimante, t);
        colorerBouton(nouvelle_, t.accentFournisseur, true, Glyphe::plus, t);
    });
    fluxBarre_->addWidget(boutonsBarre_);
    return barre_;
}

// Takes a fresh load: replaces both lists, drops the selection and returns to the initial filters.
// positions_ still belongs to the former list until setFiltres reaches appliquer, so nothing in
// between may read a row through the model. The supplier box is filled before setFiltres, which
// looks ids up in it.
void ApprosTab::definir(const QList<StockAppro>& appros, const QList<Fournisseur>& fournisseurs)
{
    appros_ = appros;
    fournisseurs_ = fournisseurs;
    fournisseur_->clear();
    // Has to stay first and without data: setFiltres selects index 0 when no supplier is chosen.
    fournisseur_->addItem(QStringLiteral("Tous les fournisseurs"));
    for (const Fournisseur& f : fournisseurs_) fournisseur_->addItem(f.nom, f.id);
    // The selection is a copy from the former load, and its order may have another status in the
    // new one or be absent from it.
    selection_.reset();
    // A narrow tab goes back from the detail to the cards.
    disposer();
    setFiltres(ApprosRegles::filtresInitiaux(Horloge::aujourdhui()));
}

// Sets filtres_ first, then brings the controls in line with it; appliquer reads filtres_ and not
// the controls.
void ApprosTab::setFiltres(const FiltresAppros& filtres)
{
    filtres_ = filtres;
    du_->setJour(filtres_.du);
    au_->setJour(filtres_.au);
    // findData gives -1 for a value the box does not hold, which would leave it blank; max turns
    // that into the first entry. The supplier's box does the same.
    statut_->setCurrentIndex(std::max(0, statut_->findData(filtres_.statut)));
    fournisseur_->setCurrentIndex(filtres_.fournisseurId ? std::max(0, fournisseur_->findData(*filtres_.fournisseurId)) : 0);
    appliquer();
}

// An empty value clears the selection. In the narrow form this is also the way between cards and
// detail, since disposer shows one or the other by whether something is selected.
void ApprosTab::selectionner(const std::optional<StockAppro>& appro)
{
    selection_ = appro;
    disposer();
    majDetail();
    // The model has not changed, so nothing else tells the view to draw the highlight again.
    liste_->viewport()->update();
}

QList<StockAppro> ApprosTab::retenues() const { return ApprosRegles::extraire(appros_, positions_); }

// Put together from the labels themselves, so it matches the footer in either of its forms.
QString ApprosTab::textePied() const
{
    return compte_->text() + QStringLiteral(" | ") + periode_->text() + QStringLiteral(" | ") + total_->text();
}

// The path from filters to screen. positions_ comes first because the model, the count, the total
// and the print button all read it.
void ApprosTab::appliquer()
{
    positions_ = ApprosRegles::filtrer(appros_, filtres_);
    modele_->recharger();
    pileListe_->setCurrentIndex(positions_.isEmpty() ? 1 : 0);
    // The ceiling is tested on the orders loaded, not on those retained: with 3 orders kept out of
    // a full load, the count is still told that it was reached.
    compte_->setText(compteCommandes(positions_.size(), plafondCommandesAtteint(appros_.size())));
    periode_->setText(QStringLiteral("Période : %1 → %2").arg(Formatters::date(filtres_.du), Formatters::date(filtres_.au)));
    total_->setText(QStringLiteral("Montant total : ") + Formatters::montant(ApprosRegles::total(appros_, positions_)));
    majDroits();
}

// Runs after each filter change as well as after a session change, since the print button depends
// on both: its right decides whether it shows, a non-empty list whether it can be clicked.
void ApprosTab::majDroits()
{
    const AuthService& auth = services_.auth;
    imprimer_->setVisible(auth.hasSousAccess(ApprosRegles::droitImprimer));
    imprimer_->setEnabled(!positions_.isEmpty());
    nouvelle_->setVisible(auth.hasSousAccess(ApprosRegles::droitNouvelleCommande));
    // Showing or hiding a button changes the room the bar needs but not the bar's own width.
    // Clearing the flag keeps disposerBarre from returning early when the form stays the same.
    barreDisposee_ = false;
    disposerBarre();
    majDetail();
}

// Acts only when the width crosses largeurLarge, so dragging a window edge within one form
// rebuilds nothing.
void ApprosTab::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    const bool large = evenement->size().width() >= largeurLarge;
    if (large != large_) {
        large_ = large;
        disposer();
        majDetail();
        // The rows go from 44 to 94 px or back, and the reset makes the view measure them again.
        modele_->recharger();
    }
}

// The bar and the footer choose their form by their own widths, which the layout sets, so their
// resizes are watched and not the tab's. The event is passed on, so the widgets still handle it.
bool ApprosTab::eventFilter(QObject* objet, QEvent* evenement)
{
    if (evenement->type() == QEvent::Resize) {
        if (objet == barre_) disposerBarre();
        if (objet == pied_) disposerPied();
    }
    return QWidget::eventFilter(objet, evenement);
}

void ApprosTab::disposerBarre()
{
    // One line needs the filters' line, and the buttons after the flexible space; when even
    // 700 px hold less than that, the bar wraps.
    const bool boutonsDansFlux = fluxBarre_->indexOf(boutonsBarre_) >= 0;
    // The wrap's hint already takes the buttons in while they are there; otherwise their width and
    // one spacing are added. With filters of 560 px and buttons of 280, the line needs 560 + 12 +
    // 280 = 852: a bar of 800 wraps, one of 900 does not.
    int uneLigne = fluxBarre_->sizeHint().width();
    if (!boutonsDansFlux) uneLigne += ligneBarre_->spacing() + boutonsBarre_->sizeHint().width();
    const int largeur = barre_->width();
    const bool large = largeur >= largeurLarge && uneLigne <= largeur;
    // Moving widgets can bring further resize events back here; stopping when the form is
    // unchanged ends that loop.
    if (barreDisposee_ && large == barreLarge_) return;
    barreDisposee_ = true;
    barreLarge_ = large;
    if (large && boutonsDansFlux) {
        fluxBarre_->removeWidget(boutonsBarre_);
        // Aligned at the bottom, level with the controls and not with the small labels above them.
        ligneBarre_->addWidget(boutonsBarre_, 0, Qt::AlignBottom);
    } else if (!large && !boutonsDansFlux) {
        ligneBarre_->removeWidget(boutonsBarre_);
        fluxBarre_->addWidget(boutonsBarre_);
    }
    // The two layouts belong to different widgets, so the move changes the parent of the buttons,
    // and Qt hides a widget whose parent changes.
    boutonsBarre_->show();
    fluxBarre_->setEnroulement(!large);
    // On one line the spacer takes the free width and pushes the buttons to the right end. When
    // wrapping it gives that up, and the stretch factor hands the full width to the filters.
    espaceBarre_->changeSize(0, 0, large ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Minimum);
    ligneBarre_->setStretchFactor(filtresBarre_, large ? 0 : 1);
    // A spacer resized after it was added to a layout takes effect only once that layout is
    // invalidated.
    ligneBarre_->invalidate();
}

void ApprosTab::disposerPied()
{
    const bool large = pied_->width() >= largeurLarge;
    // As for the bar, an unchanged form returns early; the flag lets the first call through
    // whatever the width.
    if (piedDispose_ && large == piedLarge_) return;
    piedDispose_ = true;
    piedLarge_ = large;
    // Removing a widget from a layout that does not hold it does nothing, so both are cleared
    // without asking which form came before, the first call included.
    for (QWidget* w : {compte_, periode_, total_}) {
        ligneLarge_->removeWidget(w);
        fluxPied_->removeWidget(w);
    }
    if (large) {
        // Around the 20 px and the stretch that the line keeps.
        ligneLarge_->insertWidget(0, compte_);
        // With the count at 0, the 20 px gap is at 1 and the stretch at 2, so inserting at 2 puts
        // the period between them.
        ligneLarge_->insertWidget(2, periode_);
        ligneLarge_->addWidget(total_);
    } else {
        for (QWidget* w : {compte_, periode_, total_}) fluxPied_->addWidget(w);
    }
    // Their parent changes between the two containers, which hides them.
    for (QWidget* w : {compte_, periode_, total_}) w->show();
    piedLigne_->setVisible(large);
    piedFlux_->setVisible(!large);
}

// Depends on large_ and selection_, so it has to run after a change to either. Wide, the detail
// stays beside the list even with nothing selected; narrow, the selection decides which of the two
// is visible.
void ApprosTab::disposer()
{
    retour_->setVisible(!large_);
    iconeDetail_->setVisible(large_);
    entete_->setVisible(large_);
    if (large_) {
        detail_->setFixedWidth(400);
        detail_->show();
        corpsEtroit_->show();
    } else {
        // Undoes setFixedWidth, which had set both limits to 400 px; otherwise the detail would
        // not fill a narrow tab.
        detail_->setMinimumWidth(0);
        detail_->setMaximumWidth(QWIDGETSIZE_MAX);
        detail_->setVisible(selection_.has_value());
        corpsEtroit_->setVisible(!selection_.has_value());
    }
}

// Checks the right again because the button is updated through a queued call and may still show
// just after the right was withdrawn. An empty list prints nothing.
void ApprosTab::imprimerListe()
{
    if (positions_.isEmpty() || !services_.auth.hasSousAccess(ApprosRegles::droitImprimer)) return;
    ListeCommandesImprimee liste;
    // Copies of the orders and filters as they are now, so the printed list is the one on screen
    // at the click.
    liste.commandes = retenues();
    liste.du = filtres_.du;
    liste.au = filtres_.au;
    liste.statut = filtres_.statut;
    liste.plafondAtteint = plafondCommandesAtteint(appros_.size());
    liste.jour = Horloge::aujourdhui();
    ImpressionListe impression = impressionListeOnglet(services_.parametres);
    impression.contenuChoix = ApprosRegles::texteChoixImpression(liste.commandes.size());
    impression.prefixe = QStringLiteral("historique_commandes");
    impression.titreApercu = QStringLiteral("Historique des commandes");
    // Captures the list by value: the document can be built after this method has returned, and a
    // reload or a new filter meanwhile does not alter it.
    impression.document = [liste](const ConfigCave& config, const MiseEnPage::Polices& polices,
                                  const MiseEnPage::FormatPage& format, bool a4) {
        return construireHistoriqueCommandesPdf(config, polices, format, a4, liste);
    };
    ::imprimerListe(this, std::move(impression));
}
