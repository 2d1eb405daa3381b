/*
 * Shows the suppliers as a searchable list beside a detail panel, and opens the dialogs that edit
 * a supplier, record a payment or a debit, prepare an order or confirm a deactivation. The
 * selection is held as an id and looked up again in the loaded suppliers when it is needed;
 * selectionner stores it, then redoes the list, the panel and the visibility. Below largeurLarge
 * one side shows at a time, with a back bar over the detail. A recorded write does not edit the
 * loaded suppliers: it ends in the modifie signal. The form, entry and order dialogs are children
 * of the screen, because a reload may replace this tab while they are open.
 */
#include "screens/fournisseur/onglets/fournisseurs_tab.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/montant.h"
#include "screens/fournisseur/bon_commande_screen.h"
#include "screens/fournisseur/compte_fournisseur_regles.h"
#include "screens/fournisseur/onglets/fournisseur_chargement_mixin.h"
#include "screens/shared/nom_coupe.h"
#include "screens/fournisseur/onglets/style_suivi.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/dialogue_voile.h"
#include "screens/shared/ecriture_ecran.h"
#include "screens/shared/disposition_flux.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/glyphes_navigation.h"
#include "screens/shared/texte_brut.h"
#include "core/utils/tache.h"
#include "services/base/auth_service.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using namespace CompteFournisseurRegles;

namespace {

// The radius is half the side, which makes the square a disc: 18 for the 36 px badge of a row, 24
// for the 48 px badge of the panel. The first arg fills %1, then the two-string arg fills %2 and
// %3 in one pass.
QLabel* badge(const QString& nom, int taille, QWidget* parent)
{
    auto* b = libelleBrut(new QLabel(initiale(nom), parent));
    b->setObjectName(QStringLiteral("badgeFournisseur"));
    b->setFixedSize(taille, taille);
    b->setAlignment(Qt::AlignCenter);
    styleSuivi(b, [taille](const AppTheme& t) {
        return QStringLiteral("border-radius: %1px; background: %2; color: %3; font-weight: bold;")
            .arg(taille / 2)
            .arg(t.accentFournisseur.name(), t.texteSurPlein(t.accentFournisseur).name());
    });
    return b;
}

// Only a balance above zero takes the error colour; zero and a negative balance both take the
// success colour.
QColor couleurSolde(double solde, const AppTheme& t)
{
    return solde > 0 ? t.erreur : t.succes;
}

// A small icon and a text, in the secondary colour.
QWidget* puce(QWidget* parent, std::function<QPixmap(const AppTheme&)> dessin, const QString& texte, const char* nom)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(nom));
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    auto* i = new QLabel(w);
    i->setFixedSize(16, 16);
    h->addWidget(i);
    auto* l = libelleBrut(new QLabel(texte, w));
    h->addWidget(l);
    // The icon gets its pixmap and the text its colour only in this callback. It is tied to the
    // container that owns both labels, so the captured pointers belong to the same widget tree as
    // the subscription.
    suivreTheme(w, [i, l, dessin = std::move(dessin)](const AppTheme& t) {
        i->setPixmap(dessin(t));
        l->setStyleSheet(QStringLiteral("color: %1;").arg(t.texteSecondaire.name()));
    });
    return w;
}

// The plain order's panel: 1150 × 750 at most, 24 from the window's edges.
class DialogueBonCommande : public DialogueVoile {
public:
    explicit DialogueBonCommande(QWidget* parent) : DialogueVoile(parent, false, 24)
    {
        setObjectName(QStringLiteral("dialogueBonCommande"));
        // Closing destroys the panel together with the form inside it, so whoever keeps a
        // reference to it needs a guarded pointer, as ouvrirBonCommande does.
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowModality(Qt::WindowModal);
        boite()->setProperty("carte", true);
    }

protected:
    // Each side is capped separately, then the box is centred in the zone. A zone of 1920 × 1080
    // at the origin has its centre at (959, 539), so the 1150 × 750 box starts at (384, 164); a
    // zone only 600 high gives a box 600 high.
    QRect cadreBoite(const QRect& zone) const override
    {
        const QSize taille(std::min(1150, zone.width()), std::min(750, zone.height()));
        return QRect(zone.center() - QPoint(taille.width() / 2, taille.height() / 2), taille);
    }
};

} // namespace

// Builds the fixed skeleton once: search field, counters, scrolling list, divider, back bar. What
// depends on the search, the selection or the width is left to the three calls at the end, which
// the later events reuse.
FournisseursTab::FournisseursTab(AuthService& auth, OperationsFournisseurs operations, FournisseurChargementMixin& chargeur,
                                 QWidget* ecran, QWidget* parent)
    : QWidget(parent), auth_(auth), operations_(std::move(operations)), chargeur_(chargeur), ecran_(ecran),
      fournisseurs_(chargeur.fournisseurs())
{
    setObjectName(QStringLiteral("fournisseursTab"));
    auto* racine = new QHBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    racine->setSpacing(0);

    panneauListe_ = new QWidget(this);
    panneauListe_->setObjectName(QStringLiteral("panneauListe"));
    auto* colonne = new QVBoxLayout(panneauListe_);
    colonne->setContentsMargins(12, 12, 12, 12);
    champRecherche_ = new QLineEdit(panneauListe_);
    champRecherche_->setObjectName(QStringLiteral("rechercheFournisseur"));
    champRecherche_->setPlaceholderText(QStringLiteral("Rechercher…"));
    champRecherche_->setClearButtonEnabled(true);
    QAction* loupe = champRecherche_->addAction(QIcon(), QLineEdit::LeadingPosition);
    loupe->setObjectName(QStringLiteral("iconeRecherche"));
    suivreTheme(champRecherche_, [loupe](const AppTheme& t) { loupe->setIcon(iconeGlypheNav(GlypheNav::loupe, t.texteSecondaire)); });
    // Typing redoes the rows only. The selection and the detail panel stay, even when the selected
    // supplier no longer matches the search.
    connect(champRecherche_, &QLineEdit::textChanged, this, [this](const QString& t) {
        recherche_ = t;
        _remplirListe();
    });
    colonne->addWidget(champRecherche_);
    // Without the right the button is not created at all, rather than shown disabled.
    if (auth_.hasSousAccess(FournisseurService::droitNouveau)) {
        auto* nouveau = new QPushButton(QStringLiteral("Nouveau fournisseur"), panneauListe_);
        nouveau->setObjectName(QStringLiteral("nouveauFournisseur"));
        nouveau->setProperty("plein", true);
        connect(nouveau, &QPushButton::clicked, this, [this] { ouvrirFormulaire(std::nullopt); });
        colonne->addWidget(nouveau);
    }
    auto* compteurs = new QHBoxLayout;
    // Both counters are computed here, once, over the whole loaded list; neither a search nor a
    // selection changes them.
    auto* nombre = new QLabel(compteur(int(fournisseurs_.size())), panneauListe_);
    nombre->setObjectName(QStringLiteral("compteurFournisseurs"));
    compteurs->addWidget(nombre);
    if (const int k = nombreEnDebit(fournisseurs_); k > 0) {
        auto* debit = new QLabel(QStringLiteral("%1 en débit").arg(k), panneauListe_);
        debit->setObjectName(QStringLiteral("compteurEnDebit"));
        styleSuivi(debit, [](const AppTheme& t) { return QStringLiteral("color: %1; font-weight: bold;").arg(roleCouleur(t, RoleCouleur::danger).texte.name()); });
        compteurs->addWidget(debit);
    }
    compteurs->addStretch();
    colonne->addLayout(compteurs);
    auto* defile = new QScrollArea(panneauListe_);
    defile->setWidgetResizable(true);
    defile->setFrameShape(QFrame::NoFrame);
    auto* contenu = new QWidget(defile);
    liste_ = new QVBoxLayout(contenu);
    liste_->setContentsMargins(0, 0, 0, 0);
    liste_->setSpacing(4);
    defile->setWidget(contenu);
    colonne->addWidget(defile, 1);
    racine->addWidget(panneauListe_);

    diviseur_ = new QFrame(this);
    static_cast<QFrame*>(diviseur_)->setFrameShape(QFrame::VLine);
    // This pixel and the 280 of the list make up the 281 that resizeEvent and _construirePanneau
    // subtract to get the width of the side panel; the three places must change together.
    diviseur_->setFixedWidth(1);
    racine->addWidget(diviseur_);

    cote_ = new QWidget(this);
    cote_->setObjectName(QStringLiteral("coteDetail"));
    coteLayout_ = new QVBoxLayout(cote_);
    coteLayout_->setContentsMargins(0, 0, 0, 0);
    coteLayout_->setSpacing(0);
    barreRetour_ = new QWidget(cote_);
    barreRetour_->setObjectName(QStringLiteral("barreRetour"));
    auto* barre = new QHBoxLayout(barreRetour_);
    auto* retour = new QPushButton(QStringLiteral("←"), barreRetour_);
    retour->setObjectName(QStringLiteral("retour"));
    retour->setFlat(true);
    retour->setToolTip(QStringLiteral("Retour"));
    connect(retour, &QPushButton::clicked, this, [this] { selectionner(std::nullopt); });
    barre->addWidget(retour);
    nomRetour_ = new NomCoupe(QString(), barreRetour_);
    nomRetour_->setObjectName(QStringLiteral("nomRetour"));
    barre->addWidget(nomRetour_, 1);
    coteLayout_->addWidget(barreRetour_);
    traitRetour_ = new QFrame(cote_);
    traitRetour_->setObjectName(QStringLiteral("traitRetour"));
    traitRetour_->setFixedHeight(1);
    styleSuivi(traitRetour_, [](const AppTheme& t) { return QStringLiteral("background: %1; border: none;").arg(t.bordure.name()); });
    coteLayout_->addWidget(traitRetour_);
    racine->addWidget(cote_, 1);

    // These come last because they use the members created above: the list layout, the side layout
    // and the name in the back bar, then the widgets whose visibility _disposer sets.
    _remplirListe();
    _construirePanneau();
    _disposer();
}

// Answers a copy of the record, or nothing when no id is selected or when the id is not among the
// loaded suppliers. The second case occurs just after a creation, whose new id is selected before
// the list can contain it; the panel then shows its empty state.
std::optional<Fournisseur> FournisseursTab::_selected() const
{
    if (!selection_) return std::nullopt;
    for (const Fournisseur& f : fournisseurs_)
        if (f.id == *selection_) return f;
    return std::nullopt;
}

// Goes through the field so that the text shown and the filter stay equal: textChanged does the
// filtering. Setting the text already there emits nothing and leaves the rows as they are.
void FournisseursTab::setRecherche(const QString& texte)
{
    champRecherche_->setText(texte);
}

// An empty value clears the selection, which in the narrow layout also brings the list back; the
// back button relies on this. The id is stored first because the three calls that follow read it.
void FournisseursTab::selectionner(std::optional<int> fournisseurId)
{
    selection_ = fournisseurId;
    _remplirListe();
    _construirePanneau();
    _disposer();
}

// The panel is rebuilt only when its own width crosses largeurBoutonsPanneau, since that decides
// where its buttons go; other resizes only need _disposer. At the first event the old size is
// invalid (-1), which counts as narrow.
void FournisseursTab::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    const bool large = evenement->size().width() >= largeurLarge;
    const bool avant = evenement->oldSize().width() >= largeurLarge;
    // The old and the new widths are each reduced according to their own layout. Growing by one
    // pixel to reach largeurLarge makes the side 280 px narrower, as the list and the divider
    // appear, so the threshold can be crossed downwards while the window grows.
    const int coteLarge = large ? evenement->size().width() - 281 : evenement->size().width();
    const int coteAvant = avant ? evenement->oldSize().width() - 281 : evenement->oldSize().width();
    if ((coteLarge >= largeurBoutonsPanneau) != (coteAvant >= largeurBoutonsPanneau)) _construirePanneau();
    _disposer();
}

// Wide: list, divider and side are all shown, without the back bar. Narrow: the list shows until a
// supplier is found for the selection, then the side with its back bar replaces it.
void FournisseursTab::_disposer()
{
    const bool large = width() >= largeurLarge;
    const bool detail = _selected().has_value();
    // setFixedWidth sets the minimum as well as the maximum. In the narrow layout the maximum is
    // lifted this way, and the minimum must then be put back to 0, or the list would demand the
    // largest width Qt allows.
    panneauListe_->setFixedWidth(large ? 280 : QWIDGETSIZE_MAX);
    if (!large) panneauListe_->setMinimumWidth(0);
    panneauListe_->setVisible(large || !detail);
    diviseur_->setVisible(large);
    cote_->setVisible(large || detail);
    barreRetour_->setVisible(!large && detail);
    traitRetour_->setVisible(!large && detail);
}

void FournisseursTab::_remplirListe()
{
    // takeAt hands over the layout item but not its widget, so the two are released separately.
    // The closing stretch is an item without a widget and is simply deleted.
    while (QLayoutItem* item = liste_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide(); // it may be the row that was just clicked: gone later
            w->deleteLater();
        }
        delete item;
    }
    const QList<Fournisseur> filtres = filtrer(fournisseurs_, recherche_);
    QWidget* contenu = liste_->parentWidget();
    if (filtres.isEmpty()) {
        auto* vide = new QLabel(QStringLiteral("Aucun fournisseur"), contenu);
        vide->setObjectName(QStringLiteral("aucunFournisseur"));
        vide->setAlignment(Qt::AlignCenter);
        liste_->addWidget(vide);
    }
    for (const Fournisseur& f : filtres) {
        auto* ligne = new QPushButton(contenu);
        ligne->setObjectName(QStringLiteral("ligneFournisseur"));
        ligne->setProperty("fournisseurId", f.id);
        ligne->setFlat(true);
        ligne->setMinimumHeight(56);
        // Comparing an empty optional with an id gives false, so no row is marked when nothing is
        // selected.
        const bool choisi = selection_ == f.id;
        if (choisi)
            styleSuivi(ligne, [](const AppTheme& t) {
                QColor teinte = t.accentFournisseur;
                teinte.setAlpha(30);
                // The alpha of 30 out of 255 (about 12 %) survives only in the HexArgb form; the
                // default colour name would drop it and paint the row in the full accent.
                return QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 8px; }")
                    .arg(teinte.name(QColor::HexArgb), t.accentFournisseur.name());
            });
        auto* h = new QHBoxLayout(ligne);
        h->setContentsMargins(8, 4, 8, 4);
        h->addWidget(badge(f.nom, 36, ligne));
        auto* textes = new QVBoxLayout;
        auto* nom = new NomCoupe(f.nom, ligne);
        nom->setObjectName(QStringLiteral("nomLigne"));
        textes->addWidget(nom);
        // The second line shows the balance when it is positive, or the telephone when the balance
        // is exactly 0. With 5000 the row shows the amount in the error colour; with 0 and a
        // telephone, the number; with -200, or 0 and no telephone, there is no second line.
        QString sous;
        if (f.solde_credit > 0)
            sous = Formatters::solde(f.solde_credit);
        else if (f.solde_credit == 0 && !f.telephone.isEmpty())
            sous = f.telephone;
        if (!sous.isEmpty()) {
            auto* s = libelleBrut(new QLabel(sous, ligne));
            s->setObjectName(QStringLiteral("sousLigne"));
            if (f.solde_credit > 0) styleSuivi(s, [](const AppTheme& t) { return QStringLiteral("color: %1;").arg(t.erreur.name()); });
            textes->addWidget(s);
        }
        h->addLayout(textes, 1);
        auto* fleche = new QLabel(QStringLiteral("›"), ligne);
        fleche->setObjectName(QStringLiteral("flecheLigne"));
        styleSuivi(fleche, [](const AppTheme& t) { return QStringLiteral("color: %1;").arg(t.texte.name()); });
        h->addWidget(fleche);
        // The labels cover most of the button, so they let the mouse through for a click on the
        // text to reach it. This runs after the last label is added, because findChildren sees
        // only those that exist.
        for (QLabel* l : ligne->findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The id is copied because f refers to an element of the local filtered list, which is
        // gone by the time of the click.
        const int id = f.id;
        connect(ligne, &QPushButton::clicked, this, [this, id] { selectionner(id); });
        liste_->addWidget(ligne);
    }
    liste_->addStretch();
}

// Replaces the whole panel instead of updating it. The old one leaves the layout and is hidden at
// once, while its destruction waits for the event loop, so the two do not show together.
void FournisseursTab::_construirePanneau()
{
    if (panneau_) {
        coteLayout_->removeWidget(panneau_);
        panneau_->hide();
        panneau_->deleteLater();
        panneau_ = nullptr;
    }
    const std::optional<Fournisseur> choisi = _selected();
    nomRetour_->setNom(choisi ? choisi->nom : QString());
    if (!choisi) {
        panneau_ = _panneauVide();
        coteLayout_->addWidget(panneau_, 1);
        return;
    }
    // Historique, Informations and Modifier act on a copy of this record taken when the panel is
    // built. The other buttons look the selection up again when clicked.
    const Fournisseur f = *choisi;
    auto* defile = new QScrollArea(cote_);
    defile->setObjectName(QStringLiteral("panneauDetail"));
    defile->setProperty("fournisseurId", f.id);
    defile->setWidgetResizable(true);
    defile->setFrameShape(QFrame::NoFrame);
    // Without a horizontal bar, content wider than the panel could not be reached; this is why the
    // buttons wrap and the name is cut when room is short.
    defile->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* contenu = new QWidget(defile);
    auto* colonne = new QVBoxLayout(contenu);
    colonne->setContentsMargins(20, 20, 20, 20);
    colonne->setSpacing(14);

    // Must give the same result as the calculation in resizeEvent, which decides when this method
    // runs again. In the wide layout a tab of 1000 px leaves 719 for the side.
    const int largeurCote = width() >= largeurLarge ? width() - 281 : width();
    const bool enColonnes = largeurCote >= largeurBoutonsPanneau;
    // The order of the two calls is the order on screen, and the second needs the font the first
    // answers.
    const QFont gras = _identitePanneau(f, contenu, colonne, enColonnes);
    _comptePanneau(f, contenu, colonne, enColonnes, gras);
    colonne->addStretch();
    defile->setWidget(contenu);
    panneau_ = defile;
    coteLayout_->addWidget(panneau_, 1);
}

// The side panel while no supplier is selected.
QWidget* FournisseursTab::_panneauVide()
{
    auto* panneau = new QWidget(cote_);
    panneau->setObjectName(QStringLiteral("aucuneSelection"));
    auto* l = new QVBoxLayout(panneau);
    l->addStretch();
    QLabel* camion = iconeSuivie(Glyphe::camion, 64, &AppTheme::texteSecondaire, panneau);
    camion->setObjectName(QStringLiteral("iconeAucuneSelection"));
    l->addWidget(camion, 0, Qt::AlignHCenter);
    auto* t = new QLabel(QStringLiteral("Sélectionnez un fournisseur"), panneau);
    t->setAlignment(Qt::AlignCenter);
    l->addWidget(t);
    l->addStretch();
    return panneau;
}

// A button of the panel; in columns, narrower, so that the buttons hold from 480 px.
QPushButton* FournisseursTab::_boutonPanneau(QWidget* contenu, bool enColonnes, const QString& texte, const char* nom,
                                             std::function<void()> action, StylePanneau style)
{
    auto* b = new QPushButton(texte, contenu);
    b->setObjectName(QString::fromLatin1(nom));
    connect(b, &QPushButton::clicked, this, std::move(action));
    // With neither a style nor columns, no style sheet is set and the button keeps the look it
    // inherits. Otherwise the padding rule is appended to the style, which may be an empty
    // function and is tested before the call.
    if (style || enColonnes)
        styleSuivi(b, [style, enColonnes](const AppTheme& t) {
            return (style ? style(t) : QString()) +
                   (enColonnes ? QStringLiteral(" QPushButton { padding: 7px 8px; }") : QString());
        });
    return b;
}

// The supplier's badge, name and telephone, the buttons the user's codes allow (beside them in
// columns, else wrapped below), then the e-mail and address chips. Answers the bold font of
// the name, which the account's title takes.
QFont FournisseursTab::_identitePanneau(const Fournisseur& f, QWidget* contenu, QVBoxLayout* colonne, bool enColonnes)
{
    // This helper captures by reference because it is used only during this call. The actions
    // given to it outlive the call in the connections, so they must capture by value.
    const auto bouton = [&](const QString& texte, const char* nom, std::function<void()> action,
                            StylePanneau style = {}) {
        return _boutonPanneau(contenu, enColonnes, texte, nom, std::move(action), std::move(style));
    };
    QPushButton* historique = bouton(QStringLiteral("Historique"), "boutonHistorique", [this, f] {
        ouvrirHistoriqueFournisseur(f, operations_.lireHistorique, ecran_);
    });
    QPushButton* informations = bouton(QStringLiteral("Informations"), "boutonInformations",
                                       [this, f] { ouvrirInformationsFournisseur(f, ecran_); });
    // The rights decide which buttons exist; Historique and Informations are created for any user
    // who sees the panel.
    const bool d206 = auth_.hasSousAccess(FournisseurService::droitModifier);
    const bool d207 = auth_.hasSousAccess(FournisseurService::droitSupprimer);
    const bool d208 = auth_.hasSousAccess(208);
    QList<QPushButton*> droite;
    if (d206) droite << bouton(QStringLiteral("Modifier"), "boutonModifier", [this, f] { ouvrirFormulaire(f); });
    if (d207) {
        droite << bouton(QStringLiteral("Supprimer"), "boutonSupprimer", [this] { confirmerSuppression(); },
                         [](const AppTheme& t) { return QStringLiteral("QPushButton:enabled { color: %1; }").arg(t.erreur.name()); });
        // The lock is read from the tab, not from the previous button, so a panel rebuilt while
        // the outcome is unknown, after a resize for example, keeps the button disabled.
        droite.last()->setEnabled(!suppressionVerrouillee_); // a deactivation's outcome unknown
    }
    if (d208)
        droite << bouton(QStringLiteral("Faire un bon de commande"), "boutonBonCommande", [this] { ouvrirBonCommande(); });

    auto* identite = new QHBoxLayout;
    identite->addWidget(badge(f.nom, 48, contenu), 0, Qt::AlignTop);
    auto* textes = new QVBoxLayout;
    // The name gives way to the buttons: cut with an ellipsis at the width it gets.
    auto* nom = new NomCoupe(f.nom, contenu);
    nom->setObjectName(QStringLiteral("nomDetail"));
    QFont gras = nom->font();
    gras.setBold(true);
    gras.setPointSize(gras.pointSize() + 3);
    nom->setFont(gras);
    textes->addWidget(nom);
    if (!f.telephone.isEmpty()) textes->addWidget(libelleBrut(new QLabel(f.telephone, contenu)));
    textes->setAlignment(Qt::AlignTop);
    identite->addLayout(textes, 1);
    // In columns the two fixed buttons are stacked in one column and the permitted ones in a
    // second, beside the name. Otherwise the same buttons, in the same order, go below in a layout
    // that wraps them.
    if (enColonnes) {
        identite->setSpacing(4);
        auto* c1 = new QVBoxLayout;
        c1->addWidget(historique);
        c1->addWidget(informations);
        c1->setAlignment(Qt::AlignTop);
        identite->addLayout(c1);
        auto* c2 = new QVBoxLayout;
        for (QPushButton* b : droite) c2->addWidget(b);
        c2->setAlignment(Qt::AlignTop);
        identite->addLayout(c2);
        colonne->addLayout(identite);
    } else {
        colonne->addLayout(identite);
        auto* flux = new QWidget(contenu);
        auto* disposition = new DispositionFlux(flux, 8, 8);
        disposition->addWidget(historique);
        disposition->addWidget(informations);
        for (QPushButton* b : droite) disposition->addWidget(b);
        colonne->addWidget(flux);
    }

    // The row exists only when there is something to put in it, otherwise an empty layout would
    // still cost the column its spacing. The stretch keeps the chips on the left.
    if (!f.email.isEmpty() || !f.adresse.isEmpty()) {
        auto* puces = new QHBoxLayout;
        puces->setSpacing(12);
        if (!f.email.isEmpty())
            puces->addWidget(puce(contenu, [](const AppTheme& t) { return pixmapGlypheNav(GlypheNav::enveloppe, 16, t.texteSecondaire); },
                                  f.email, "puceEmail"));
        if (!f.adresse.isEmpty())
            puces->addWidget(puce(contenu, [](const AppTheme& t) { return pixmapGlyphe(Glyphe::lieu, 16, t.texteSecondaire); },
                                  f.adresse, "puceAdresse"));
        puces->addStretch();
        colonne->addLayout(puces);
    }
    return gras;
}

// "Compte financier": the balance owed, and the payment and debit buttons under code 206.
void FournisseursTab::_comptePanneau(const Fournisseur& f, QWidget* contenu, QVBoxLayout* colonne, bool enColonnes,
                                     const QFont& gras)
{
    const auto bouton = [&](const QString& texte, const char* nom, std::function<void()> action,
                            StylePanneau style = {}) {
        return _boutonPanneau(contenu, enColonnes, texte, nom, std::move(action), std::move(style));
    };
    const bool d206 = auth_.hasSousAccess(FournisseurService::droitModifier);
    auto* entete = new QHBoxLayout;
    entete->setSpacing(6);
    QLabel* portefeuille = iconeSuivie(Glyphe::portefeuille, 20, &AppTheme::accentFournisseur, contenu);
    portefeuille->setObjectName(QStringLiteral("iconeCompteFinancier"));
    entete->addWidget(portefeuille);
    auto* section = new QLabel(QStringLiteral("Compte financier"), contenu);
    section->setFont(gras);
    entete->addWidget(section, 1);
    colonne->addLayout(entete);
    auto* compte = new QFrame(contenu);
    compte->setObjectName(QStringLiteral("boiteSolde"));
    // Copied out of the record because the style callbacks keep it after this call, when the
    // reference f may no longer be valid.
    const double soldeDu = f.solde_credit;
    styleSuivi(compte, [soldeDu](const AppTheme& t) {
        // The #boiteSolde selector limits the border to the frame; a bare rule would also be
        // inherited by the labels inside. The border is in the error colour above zero and in the
        // normal border colour otherwise, while the amount itself turns to the success colour.
        return QStringLiteral("#boiteSolde { border: 1px solid %1; border-radius: 10px; }")
            .arg(soldeDu > 0 ? t.erreur.name() : t.bordure.name());
    });
    auto* colCompte = new QVBoxLayout(compte);
    colCompte->addWidget(new QLabel(QStringLiteral("Solde dû"), compte));
    auto* solde = new QLabel(Formatters::solde(f.solde_credit), compte);
    solde->setObjectName(QStringLiteral("soldeDu"));
    QFont grand = solde->font();
    grand.setBold(true);
    grand.setPointSize(grand.pointSize() + 8);
    solde->setFont(grand);
    styleSuivi(solde, [soldeDu](const AppTheme& t) { return QStringLiteral("color: %1;").arg(couleurSolde(soldeDu, t).name()); });
    colCompte->addWidget(solde);
    if (d206) {
        auto* boutons = new QHBoxLayout;
        QPushButton* paiement = bouton(QStringLiteral("Paiement"), "boutonPaiement", [this] { ouvrirTransaction(true); },
                                       [](const AppTheme& t) {
                                           return QStringLiteral("QPushButton:enabled { background: %1; color: palette(highlighted-text); }").arg(t.succes.name());
                                       });
        QPushButton* debit = bouton(QStringLiteral("Débit"), "boutonDebit", [this] { ouvrirTransaction(false); },
                                    [](const AppTheme& t) {
                                        // One arg fills both occurrences of %1. The :enabled state
                                        // leaves the disabled button its usual look.
                                        return QStringLiteral("QPushButton:enabled { border: 1px solid %1; color: %1; }").arg(t.erreur.name());
                                    });
        boutons->addWidget(paiement, 1);
        boutons->addWidget(debit, 1);
        colCompte->addLayout(boutons);
    }
    colonne->addWidget(compte);
}

// An empty value opens the form for a creation, a record opens it for an edit.
void FournisseursTab::ouvrirFormulaire(const std::optional<Fournisseur>& fournisseur)
{
    if (!ecran_) return;
    auto* d = new DialogueFournisseur(auth_, operations_, fournisseur, ecran_);
    d->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<FournisseursTab> moi(this);
    // With this tab as the context, the connection ends with the tab, even though the dialog
    // belongs to the screen and may stay open. The saved id is selected before modifie is emitted,
    // so a receiver finds it already in place.
    connect(d, &DialogueFournisseur::enregistre, this, [moi](int id) {
        if (!moi) return;
        moi->selectionner(id);
        Q_EMIT moi->modifie();
    });
    d->show();
}

// True records a payment, false a debit. The dialog receives a copy of the supplier as loaded, and
// so the balance known at that moment. The selection does not change afterwards; modifie is the
// only consequence here.
void FournisseursTab::ouvrirTransaction(bool paiement)
{
    const std::optional<Fournisseur> f = _selected();
    if (!f || !ecran_) return;
    auto* d = new DialogueTransactionFournisseur(auth_, operations_, *f, paiement, ecran_);
    d->setAttribute(Qt::WA_DeleteOnClose);
    connect(d, &DialogueTransactionFournisseur::enregistre, this, &FournisseursTab::modifie);
    d->show();
}

void FournisseursTab::ouvrirBonCommande()
{
    const std::optional<Fournisseur> f = _selected();
    if (!f || !ecran_) return;
    auto* d = new DialogueBonCommande(ecran_);
    // Starts from the options of the loader in a local object, then overrides some of them. The
    // overrides must come after this line and before the object is moved into the form.
    BonCommandeForm::Options o = chargeur_.optionsFormulaire();
    // Ties the order to the supplier selected when the dialog opens; a later selection in the tab
    // does not change it.
    o.fournisseurIdFixe = f->id;
    o.modeDirect = false;
    o.peremptionActivee = true;
    o.categories.clear();
    o.etages.clear();
    o.seuilStockMinimumDefaut = 5;
    o.etageBoutiqueActif = o.etageMagasinActif = o.conditionnementActif = o.qteColisActif = true;
    // The two callbacks are emptied, so that what the loader set for them does not reach this
    // form.
    o.onSaveProduit = {};
    o.onCreerCategorie = {};
    // The form is a child of the dialog and keeps this callback, while closing deletes the dialog.
    // The guarded pointer makes a call after that deletion do nothing.
    QPointer<DialogueBonCommande> garde(d);
    o.onFermer = [garde] {
        if (garde) garde->close();
    };
    auto* colonne = new QVBoxLayout(d->boite());
    colonne->setContentsMargins(0, 0, 0, 0);
    auto* form = new BonCommandeForm(std::move(o), d->boite());
    form->setObjectName(QStringLiteral("formulaireBonCommande"));
    colonne->addWidget(form);
    d->show();
}

void FournisseursTab::confirmerSuppression()
{
    const std::optional<Fournisseur> f = _selected();
    // While an earlier deactivation has an unknown outcome, a new confirmation is refused here
    // too, so the rule does not depend on the button being disabled.
    if (!f || suppressionVerrouillee_) return;
    QPointer<FournisseursTab> moi(this);
    // The id and the balance are fixed before the question is asked. The answer comes later, and
    // must apply to the supplier named in the text even if the selection has changed meanwhile. A
    // balance of 12500 is passed on as such, a nil one as an empty optional.
    const int id = f->id;
    // The balance the confirmation names is the one the service must still find.
    const std::optional<double> solde =
        Montant(f->solde_credit).estNul() ? std::nullopt : std::optional<double>(f->solde_credit);
    demanderConfirmation(
        this, QStringLiteral("Supprimer ce fournisseur ?"), texteDesactivation(*f), QStringLiteral("Supprimer"),
        [moi, id, solde](bool oui) {
            if (!oui || !moi) return;
            moi->desactiver(id, solde);
        },
        true);
}

// The confirmed deactivation, under its token: after "outcome unknown" only a retry of this
// same confirmation (recorded once) or giving up remains.
void FournisseursTab::desactiver(int id, std::optional<double> solde)
{
    QPointer<FournisseursTab> moi(this);
    // The screen holds the answers and the retry: a reload may replace this tab meanwhile.
    QWidget* contexte = ecran_ ? ecran_.data() : this;
    // The session is copied here, and the write below captures only copies, not the tab: it runs
    // off the GUI thread and may finish after the tab is gone.
    const SessionAuth session = auth_.session();
    auto e = std::make_shared<EcritureEcran<bool>>();
    // Identifies what was confirmed. Seventeen significant digits reproduce a double exactly, so
    // two different balances give different signatures. The separator keeps the parts apart:
    // without it, id 1 with 23 and id 12 with 3 would both read 123. Without a balance the second
    // part is empty.
    e->signature = QStringList{QString::number(id), solde ? QString::number(*solde, 'g', 17) : QString()}
                       .join(QChar(0x1F))
                       .toUtf8();
    e->ecrire = [supprimer = operations_.supprimer, session, id, solde](const QString& jeton) {
        return supprimer(session, id, solde, jeton);
    };
    // The write answers a plain success flag, so false counts as not recorded even though nothing
    // was thrown.
    e->enregistre = [](bool ok) { return ok; };
    e->verrouiller = [moi](bool verrouille) {
        if (!moi) return;
        // The flag serves the panels built later, the lookup serves the one on screen. The button
        // may be missing, when nothing is selected or the right is absent, hence the test.
        moi->suppressionVerrouillee_ = verrouille;
        if (auto* bouton = moi->findChild<QPushButton*>(QStringLiteral("boutonSupprimer")))
            bouton->setEnabled(!verrouille);
    };
    e->reussite = [moi](bool) {
        if (!moi) return;
        // The deactivated supplier is deselected before modifie is emitted, so the panel no longer
        // offers actions on it while the list is read again.
        moi->selectionner(std::nullopt);
        Q_EMIT moi->modifie();
    };
    // A refusal (the balance moved since it was shown) or a failure worded for the user, as it
    // stands, and the screen reloads to show the balance to confirm.
    e->echec = [moi, contexte = QPointer<QWidget>(contexte)](const QString& message) {
        // The screen and the tab are tested separately: if only the tab has been replaced, the
        // message is still shown, but there is no tab left to emit modifie.
        if (!contexte) return;
        SnackBar::afficher(contexte, message.isEmpty() ? QStringLiteral("Erreur lors de la suppression du fournisseur.")
                                                       : message,
                           SnackBar::Type::erreur, 4000);
        if (moi) Q_EMIT moi->modifie();
    };
    e->titreIssueInconnue = QStringLiteral("Fournisseur peut-être désactivé");
    // Giving up does not tell whether the deactivation was recorded, so modifie is emitted as
    // after a success, to have the real state read again.
    e->abandon = [moi] {
        if (moi) Q_EMIT moi->modifie();
    };
    // The attempt is a member of the tab rather than a local, so a second confirmation goes
    // through the same one. The description of the write is shared because its callbacks run after
    // this method has returned.
    lancerEcriture<bool>(contexte, tentativeSuppression_, e);
}
