// ApprosTab: the selected order's detail panel, built once and filled for each order.

#include "screens/fournisseur/onglets/appros_tab.h"
#include "screens/fournisseur/onglets/appros_tab_interne.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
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
#include <limits>

#include <limits>

using namespace ApprosTabInterne;

namespace {

// A name of the detail on one line, cut at the room the panel leaves it, whole in its tooltip.
QLabel* nomCoupe(const QString& nom, QWidget* parent) { return new NomCoupe(nom, parent, NomCoupe::Infobulle::oui, 40); }

// The label is fixed to the pixmap's own size, so a row layout can neither stretch nor squeeze it.
// The colour is painted into the pixmap at creation: another colour takes another pixmap.
QLabel* icone(Glyphe glyphe, const QColor& couleur, QWidget* parent, int taille = 18)
{
    auto* l = new QLabel(parent);
    l->setPixmap(pixmapGlyphe(glyphe, taille, couleur));
    l->setFixedSize(taille, taille);
    return l;
}

// The status as a badge: its text in its colour, 10 pt demi-bold, on the colour at 12 %.
QLabel* badgeStatut(const QString& statut, QWidget* parent)
{
    const QColor c = ApprosRegles::couleurStatut(statut);
    auto* l = new QLabel(ApprosRegles::libelleStatut(statut), parent);
    l->setObjectName(QStringLiteral("badgeStatut"));
    QFont f = l->font();
    f.setPointSize(10);
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 4px; padding: 2px 8px; }")
                         .arg(c.name(), rgba(c, 0.12)));
    return l;
}

// A wrap whose lines stand against its right edge.
class FluxAFin : public DispositionFlux {
public:
    using DispositionFlux::DispositionFlux;

    // Works in two passes: the base class places and wraps the items from the left, then each
    // finished line is shifted as a block until its last item touches the right edge. Items keep
    // the spacing and the vertical position the base gave them.
    void setGeometry(const QRect& zone) override
    {
        DispositionFlux::setGeometry(zone);
        const int droite = zone.right() - contentsMargins().right();
        QList<QLayoutItem*> ligne;
        const auto pousser = [&] {
            if (ligne.isEmpty()) return;
            // Both edges are QRect::right() values, so they subtract with no correction. With a
            // zone from 0 to 299, no right margin and a last item ending at 219, d is 80 and each
            // item of the line moves by 80.
            const int d = droite - ligne.last()->geometry().right();
            for (QLayoutItem* element : ligne) element->setGeometry(element->geometry().translated(d, 0));
            ligne.clear();
        };
        // A line starts where an item comes back to the left of the one before it.
        int x = std::numeric_limits<int>::min();
        for (int i = 0; i < count(); ++i) {
            QLayoutItem* element = itemAt(i);
            // An item with a hidden widget is empty: its geometry says nothing of the current wrap
            // and could be taken for the start of a line.
            if (element->isEmpty()) continue;
            // Equality counts too: two lines holding one item each start at the same left. Only
            // items already in the line are moved by this call, so the comparison stays between
            // positions given by the base class.
            if (element->geometry().left() <= x) pousser();
            x = element->geometry().left();
            ligne.append(element);
        }
        // The last line has no item after it to close it, so it is pushed here; with no item at
        // all this does nothing.
        pousser();
    }
};

} // namespace

// Builds the fixed frame: a header bar over a scroll area. It sets contenuDetail_, the layout that
// majDetail empties and refills, so it has to run before the first majDetail.
QWidget* ApprosTab::construireDetail()
{
    auto* panneau = new QFrame(this);
    panneau->setObjectName(QStringLiteral("detailCommande"));
    auto* c = new QVBoxLayout(panneau);
    // The one pixel on the left leaves the panel's border visible beside the header and the
    // content.
    c->setContentsMargins(1, 0, 0, 0);
    c->setSpacing(0);
    auto* entete = new QWidget(panneau);
    entete->setObjectName(QStringLiteral("enteteDetailCommande"));
    entete->setAttribute(Qt::WA_StyledBackground);
    auto* le = new QHBoxLayout(entete);
    le->setContentsMargins(10, 6, 10, 6);
    auto* retour = new QPushButton(QStringLiteral("←"), entete);
    retour->setObjectName(QStringLiteral("retourListe"));
    retour->setFlat(true);
    // Going back to the list is the same as selecting nothing.
    connect(retour, &QPushButton::clicked, this, [this] { selectionner(std::nullopt); });
    retour_ = retour;
    le->addWidget(retour);
    auto* recu = new QLabel(entete);
    recu->setObjectName(QStringLiteral("iconeDetailCommande"));
    recu->setFixedSize(18, 18);
    iconeDetail_ = recu;
    le->addWidget(recu);
    le->addWidget(libelle(QStringLiteral("DÉTAIL DE LA COMMANDE"), entete, true));
    le->addStretch();
    c->addWidget(entete);
    // A border on its left; the header bar tinted with the screens' accent.
    suivreTheme(panneau, [panneau, entete, recu](const AppTheme& t) {
        // The rule names the panel's object name, so the border does not spread to the widgets
        // inside it.
        panneau->setStyleSheet(QStringLiteral("#detailCommande { border: none; border-left: 1px solid %1; }")
                                   .arg(t.bordure.name()));
        entete->setStyleSheet(QStringLiteral("#enteteDetailCommande { background: %1; }").arg(rgba(t.accentFournisseur, 0.08)));
        // A style sheet cannot recolour a pixmap, so the icon is drawn again for each theme.
        recu->setPixmap(pixmapGlyphe(Glyphe::recu, 18, t.accentFournisseur));
    });
    auto* defilement = new QScrollArea(panneau);
    // The content follows the width of the viewport, which is what makes long names get cut to the
    // panel instead of widening it.
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    auto* contenu = new QWidget(defilement);
    contenuDetail_ = new QVBoxLayout(contenu);
    contenuDetail_->setContentsMargins(12, 10, 12, 10);
    // The content already has its layout at this point; a scroll area expects it before it is
    // handed the widget.
    defilement->setWidget(contenu);
    c->addWidget(defilement, 1);
    return panneau;
}

// Rebuilds the whole content from selection_ at each call, so nothing of the previous order can
// remain. The colours of the rows and icons are those of the theme at the time of the call.
void ApprosTab::majDetail()
{
    while (QLayoutItem* item = contenuDetail_->takeAt(0)) {
        // The layout item does not own its widget, so both are released. The widget goes through
        // deleteLater because a click on one of these buttons may lead back here while the button
        // is still emitting its signal. Spacings and stretches have no widget.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const AppTheme& t = AppTheme::courant();
    QWidget* parent = contenuDetail_->parentWidget();
    if (!selection_) {
        auto* vide = new QWidget(parent);
        auto* col = new QVBoxLayout(vide);
        col->addStretch();
        col->addWidget(icone(Glyphe::doigt, t.texteSecondaire, vide, 40), 0, Qt::AlignHCenter);
        auto* l = libelle(QStringLiteral("Cliquez sur une commande"), vide);
        l->setProperty("role", QStringLiteral("secondaire"));
        l->setAlignment(Qt::AlignCenter);
        col->addWidget(l);
        col->addStretch();
        contenuDetail_->addWidget(vide, 1);
        return;
    }
    const StockAppro& a = *selection_;
    // A row of the panel: the widgets on the left, then an optional one on the right, null when
    // there is none. The row takes over as parent, so deleting it deletes them all.
    const auto rang = [&](std::initializer_list<QWidget*> gauche, QWidget* droite) {
        auto* w = new QWidget(parent);
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        for (QWidget* g : gauche) {
            g->setParent(w);
            // A label carrying a pixmap is an icon and keeps its size; the others share the
            // remaining width.
            h->addWidget(g, qobject_cast<QLabel*>(g) && !qobject_cast<QLabel*>(g)->pixmap().isNull() ? 0 : 1);
        }
        if (droite) {
            droite->setParent(w);
            h->addWidget(droite);
        }
        contenuDetail_->addWidget(w);
    };
    rang({libelle(ApprosRegles::numeroCourt(a.id), parent, true)}, libelle(ApprosRegles::dateDetail(a.date_commande), parent));
    // Names take what the badge and the icons leave them, so that nothing is pushed out of
    // the panel: a long one is cut, whole in its tooltip.
    auto* nomFournisseur = nomCoupe(a.fournisseur_nom.isEmpty() ? QStringLiteral("Sans fournisseur") : a.fournisseur_nom, parent);
    nomFournisseur->setObjectName(QStringLiteral("fournisseurDetailCommande"));
    rang({icone(Glyphe::immeuble, t.texteSecondaire, parent), nomFournisseur}, badgeStatut(a.statut, parent));
    if (!a.cree_par_nom.trimmed().isEmpty())
        rang({icone(Glyphe::personne, t.texteSecondaire, parent),
              nomCoupe(QStringLiteral("Enregistré par ") + a.cree_par_nom.trimmed(), parent)},
             nullptr);
    // The lines: product (the rest), quantity 45, unit price 70, amount 80; 36 px each, two
    // shades in turn.
    int rangLigne = 0;
    const auto ligneDetail = [&](const QStringList& textes, bool gras) {
        auto* w = new QWidget(parent);
        w->setObjectName(gras ? QStringLiteral("enteteLignesCommande") : QStringLiteral("ligneCommande"));
        w->setFixedHeight(gras ? 28 : 36);
        w->setAttribute(Qt::WA_StyledBackground);
        // QColor::darker lightens below 100: in a dark theme 80 raises the brightness by a
        // quarter, while 108 lowers it slightly in a light one. rangLigne advances only for
        // product lines, so the first one is always plain and the second shaded.
        const QColor fond = gras ? t.surface.darker(t.sombre ? 80 : 108)
                                 : (rangLigne++ % 2 ? t.surface.darker(t.sombre ? 90 : 104) : t.surface);
        w->setStyleSheet(QStringLiteral("#%1 { background: %2; }").arg(w->objectName(), fond.name()));
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(6, 0, 6, 0);
        auto* nom = gras ? libelle(textes.at(0), w, gras) : nomCoupe(textes.at(0), w);
        nom->setObjectName(gras ? QString() : QStringLiteral("produitLigneCommande"));
        h->addWidget(nom, 1);
        const int largeurs[] = {45, 70, 80};
        const Qt::Alignment alignements[] = {Qt::AlignCenter, Qt::AlignRight | Qt::AlignVCenter,
                                             Qt::AlignRight | Qt::AlignVCenter};
        for (int i = 0; i < 3; ++i) {
            // Text 0 is the product, hence the shift by one: the caller must give four texts. The
            // fixed widths line the columns up between the heading and the lines.
            auto* l = libelle(textes.at(i + 1), w, gras);
            l->setFixedWidth(largeurs[i]);
            l->setAlignment(alignements[i]);
            h->addWidget(l);
        }
        contenuDetail_->addWidget(w);
    };
    contenuDetail_->addSpacing(6);
    ligneDetail({QStringLiteral("Produit"), QStringLiteral("Qté"), QStringLiteral("P.U."), QStringLiteral("Montant")}, true);
    if (a.lignes.isEmpty()) contenuDetail_->addWidget(libelle(QStringLiteral("Aucune ligne"), parent));
    // The amount is worked out here, 2.5 at 400 giving 1000, whereas the total below is the
    // order's own montant_total and not a sum of these lines.
    for (const StockApproLigne& l : a.lignes)
        ligneDetail({l.produit_nom, Formatters::quantiteUneDecimale(l.quantite), Formatters::nombre(l.prix_unitaire),
                     Formatters::nombre(l.quantite * l.prix_unitaire)},
                    false);
    rang({libelle(QStringLiteral("Total"), parent, true)}, libelle(Formatters::nombre(a.montant_total), parent, true));

    // The actions, against the right edge, wrapping when the panel is too narrow for them.
    const BoutonsAppro b = ApprosRegles::boutons(a, [this](int code) { return services_.auth.hasSousAccess(code); });
    auto* boutons = new QWidget(parent);
    boutons->setObjectName(QStringLiteral("boutonsCommande"));
    auto* flux = new FluxAFin(boutons, 8, 8);
    flux->setContentsMargins(0, 8, 0, 0);
    // Each action in what it does: outlined in its role's text, or filled with its role.
    const auto bouton = [&](bool montre, const QString& texte, const char* nom, const Action& action, RoleCouleur role,
                            bool plein, Glyphe glyphe) {
        // An action not allowed gets no button at all, so the wrap keeps no gap for it.
        if (!montre) return;
        auto* p = new QPushButton(texte, boutons);
        p->setObjectName(QLatin1String(nom));
        // Captured by value, since the function is kept for later theme changes, after this call
        // has returned.
        suivreTheme(p, [p, role, plein, glyphe](const AppTheme& th) {
            const TeinteRole& r = roleCouleur(th, role);
            colorerBouton(p, plein ? r.plein : r.texte, plein, glyphe, th);
        });
        // The button keeps its own copies of the action and the order: it acts on the order it was
        // shown for, even if selection_ changes meanwhile.
        connect(p, &QPushButton::clicked, this, [action, a] {
            // An action left unset in Actions is an empty std::function, and calling it would
            // throw.
            if (action) action(a);
        });
        flux->addWidget(p);
    };
    bouton(b.imprimer, QStringLiteral("Imprimer BC"), "boutonImprimerBC", actions_.onImprimer, RoleCouleur::attention,
           false, Glyphe::imprimante);
    bouton(b.reprendre, QStringLiteral("Reprendre"), "boutonReprendre", actions_.onReprendre, RoleCouleur::information,
           true, Glyphe::rejouer);
    bouton(b.modifier, QStringLiteral("Modifier"), "boutonModifier", actions_.onModifier, RoleCouleur::marque, false,
           Glyphe::crayon);
    bouton(b.annuler, QStringLiteral("Annuler"), "boutonAnnuler", actions_.onAnnuler, RoleCouleur::danger, false,
           Glyphe::annuler);
    bouton(b.receptionner, QStringLiteral("Réceptionner"), "boutonReceptionner", actions_.onReceptionner,
           RoleCouleur::succes, true, Glyphe::coche);
    contenuDetail_->addWidget(boutons);
    // Takes the height left over, so a short order stays at the top of the panel.
    contenuDetail_->addStretch();
}
