/*
 * Draws one stock count as a card whose content is fixed at construction from the entry it is
 * given. An open count gets a progress bar and its action buttons, which call the functions
 * supplied by the caller; a closed one with a closing date gets that date and buttons for its
 * detail and its PDF, handled by the `feuilles_inventaire` functions. The actions of an open count
 * are built twice, as a wide row and a narrow row, and `setEtroit` switches between them without
 * rebuilding anything.
 */
#include "screens/stock/onglets/cartes_inventaire.h"

#include "documents/inventaire_textes.h"
#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "screens/stock/onglets/feuilles_inventaire.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A role's text colour (a chip, an outline) and its fill (a filled button), as style sheets take them.
QString texteRole(RoleCouleur r) { return roleCouleur(r).texte.name(); }

// The brand colour of a text or an outline on the card, readable in either theme.
QString primaireTexte() { return AppTheme::courant().primaireTexte.name(); }

// A one-line text cut with an ellipsis when its room lacks.
class LibelleCoupe : public QLabel {
public:
    // Plain text keeps notes typed by a user from being read as markup. The `Ignored` policy makes
    // the layout disregard the text's full width, so a long note shrinks to the room there is
    // instead of widening the card.
    explicit LibelleCoupe(const QString& texte) : QLabel(texte)
    {
        setTextFormat(Qt::PlainText);
        setMinimumWidth(20);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

protected:
    // Replaces the label's own drawing. The cut is worked out at each paint from the current
    // width, so it follows a resize, and `text()` still returns the whole text.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(foregroundRole()));
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

// `%1` appears twice in the style and one `arg` fills both, so the outline always has the colour
// of the text.
QLabel* chip(const QString& texte, const QString& couleur)
{
    auto* l = new QLabel(texte);
    l->setStyleSheet(QStringLiteral("QLabel { color: %1; border: 1px solid %1; border-radius: 9px; padding: 1px 8px; "
                                    "font-weight: 600; }")
                         .arg(couleur));
    return l;
}

// Created without a parent: the layout it is added to gives it one. An empty style leaves the
// button to the application's own look.
QPushButton* nouveauBouton(const QString& texte, const QString& style, const QString& nom)
{
    auto* b = new QPushButton(texte);
    b->setObjectName(nom);
    if (!style.isEmpty()) b->setStyleSheet(style);
    return b;
}

// The disabled colours are spelled out because the rule for the normal state would otherwise apply
// to a disabled button too, and it would look clickable.
QString contour(const QString& couleur)
{
    return QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 4px; padding: 5px 10px; }"
                          "QPushButton:disabled { color: %2; border-color: %3; }")
        .arg(couleur, AppTheme::courant().texteInactif.name(), AppTheme::courant().bordure.name());
}

// The numbers do not follow the order of the text: `%2`, the disabled background, is the second
// argument although it comes last in the style, and `%3` is the colour of the text on the fill.
QString plein(RoleCouleur role)
{
    const TeinteRole& r = roleCouleur(role);
    return QStringLiteral("QPushButton { background: %1; color: %3; border: none; border-radius: 4px; padding: 6px 12px; }"
                          "QPushButton:disabled { background: %2; }")
        .arg(r.plein.name(), AppTheme::courant().bordure.name(), r.surPlein.name());
}

} // namespace

// Builds the whole card from its own copy of the entry. The handlers keep copies as well, so
// neither `entree` nor `actions` has to outlive this call.
CarteInventaire::CarteInventaire(const EntreeInventaire& entree, const ActionsInventaire& actions, QWidget* parent)
    : QFrame(parent), entree_(entree)
{
    setObjectName(QStringLiteral("carteInventaire"));
    const StockInventaire& inv = entree_.inventaire;
    const bool enCours = entree_.enCours();
    // The selector names the card's object name because QLabel is itself a QFrame: a bare `QFrame`
    // rule would draw the border around the labels inside as well.
    setStyleSheet(QStringLiteral("QFrame#carteInventaire { border: 1px solid %1; border-radius: 10px; }")
                      .arg(enCours ? texteRole(RoleCouleur::attention) : AppTheme::courant().bordure.name()));
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(12, 10, 12, 10);
    racine->setSpacing(6);

    auto* haut = new QHBoxLayout;
    haut->setSpacing(6);
    haut->addWidget(chip(enCours ? QStringLiteral("En cours") : QStringLiteral("Clôturé"), texteRole(enCours ? RoleCouleur::attention : RoleCouleur::succes)));
    // The combined case is tested first, since such an entry also has an `origine_stock` and would
    // otherwise be shown as a single place.
    if (entree_.combine())
        haut->addWidget(chip(QStringLiteral("Boutique + Magasin"), texteRole(RoleCouleur::cheque)));
    else if (inv.origine_stock == QLatin1String("magasin"))
        haut->addWidget(chip(QStringLiteral("▦ Magasin"), texteRole(RoleCouleur::accent)));
    else
        haut->addWidget(chip(QStringLiteral("⌂ Boutique"), primaireTexte()));
    haut->addWidget(new LibelleCoupe(TextesInventaire::date(inv.date_debut)), 1);
    const int saisies = entree_.nbSaisies();
    const int total = entree_.nbLignes();
    // Counted lines over all lines, for example "3/12 articles".
    compteur_ = new QLabel(QStringLiteral("%1/%2 articles").arg(saisies).arg(total));
    compteur_->setObjectName(QStringLiteral("compteurCarte"));
    haut->addWidget(compteur_);
    racine->addLayout(haut);
    if (!inv.notes.isEmpty()) racine->addWidget(new LibelleCoupe(inv.notes));

    const StockInventaire cible = inv; // the shop member of a combined count
    if (enCours) {
        // No bar for a count without lines: a QProgressBar whose range is 0 to 0 shows a busy
        // animation instead of a progress.
        if (total > 0) {
            progression_ = new QProgressBar;
            progression_->setRange(0, total);
            progression_->setValue(saisies);
            progression_->setTextVisible(false);
            progression_->setFixedHeight(5);
            progression_->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: %2; border-radius: 2px; }"
                                                       "QProgressBar::chunk { background: %1; border-radius: 2px; }")
                                            .arg(texteRole(RoleCouleur::attention), roleCouleur(RoleCouleur::attention).pale.name()));
            racine->addWidget(progression_);
        }
        // Connects a button to one of the caller's functions. The function and the target are
        // copied into the handler, because `actions` is only a reference and the click comes long
        // after the constructor has returned. An empty function makes the click do nothing.
        const auto relier = [&](QPushButton* b, const std::function<void(const StockInventaire&)>& f) {
            connect(b, &QPushButton::clicked, this, [f, cible] {
                if (f) f(cible);
            });
        };
        actionsLarges_ = new QWidget;
        auto* large = new QHBoxLayout(actionsLarges_);
        large->setContentsMargins(0, 0, 0, 0);
        auto* annuler = nouveauBouton(QStringLiteral("Annuler"), contour(texteRole(RoleCouleur::danger)), QStringLiteral("boutonAnnuler"));
        auto* saisir = nouveauBouton(QStringLiteral("Saisir les quantités"), contour(primaireTexte()),
                              QStringLiteral("boutonSaisir"));
        auto* cloturer = nouveauBouton(QStringLiteral("Clôturer"), plein(RoleCouleur::succes), QStringLiteral("boutonCloturer"));
        large->addWidget(annuler);
        large->addStretch();
        large->addWidget(saisir);
        large->addWidget(cloturer);
        // Same three actions with a shorter text for the second one. The object names are the same
        // in both rows, so a search by name alone can find the button of the hidden row.
        actionsEtroites_ = new QWidget;
        auto* etroit = new QHBoxLayout(actionsEtroites_);
        etroit->setContentsMargins(0, 0, 0, 0);
        auto* annulerE = nouveauBouton(QStringLiteral("Annuler"), contour(texteRole(RoleCouleur::danger)), QStringLiteral("boutonAnnuler"));
        auto* saisirE = nouveauBouton(QStringLiteral("Saisir"), contour(primaireTexte()), QStringLiteral("boutonSaisir"));
        auto* cloturerE = nouveauBouton(QStringLiteral("Clôturer"), plein(RoleCouleur::succes), QStringLiteral("boutonCloturer"));
        for (QPushButton* b : {annulerE, saisirE, cloturerE}) etroit->addWidget(b, 1);
        // Closing needs at least one counted line: disabled at 0/12, enabled from 1/12.
        for (QPushButton* b : {cloturer, cloturerE}) b->setEnabled(saisies > 0);
        relier(annuler, actions.annuler);
        relier(annulerE, actions.annuler);
        relier(saisir, actions.saisir);
        relier(saisirE, actions.saisir);
        relier(cloturer, actions.cloturer);
        relier(cloturerE, actions.cloturer);
        racine->addWidget(actionsLarges_);
        racine->addWidget(actionsEtroites_);
        // The card starts with the wide row; the narrow one waits for `setEtroit(true)`.
        actionsEtroites_->hide();
    } else if (inv.cloture_at) {
        // This branch is entered only when the closing date is set, which makes the dereference
        // valid.
        racine->addWidget(new QLabel(QStringLiteral("Clôturé le ") + TextesInventaire::date(*inv.cloture_at)));
        auto* rangee = new QHBoxLayout;
        auto* detail = nouveauBouton(QStringLiteral("Détail"), contour(primaireTexte()), QStringLiteral("boutonDetail"));
        auto* pdf = nouveauBouton(QStringLiteral("PDF"), plein(RoleCouleur::marque), QStringLiteral("boutonPdf"));
        rangee->addWidget(detail, 1);
        rangee->addWidget(pdf, 1);
        racine->addLayout(rangee);
        const EntreeInventaire e = entree_;
        const auto lireConfig = actions.lireConfig;
        // A combined count has a second inventory in `magasin`, and the detail then takes both.
        // The same test picks the PDF function below.
        connect(detail, &QPushButton::clicked, this, [this, e] {
            if (e.magasin)
                feuilles_inventaire::voirDetailCombine(this, e.inventaire, *e.magasin);
            else
                feuilles_inventaire::voirDetail(this, e.inventaire);
        });
        // `lireConfig` is handed on as a function, not called here, so nothing is read while the
        // card is being built.
        connect(pdf, &QPushButton::clicked, this, [this, e, lireConfig] {
            if (e.magasin)
                feuilles_inventaire::exporterPdfCombine(this, e.inventaire, *e.magasin, lireConfig);
            else
                feuilles_inventaire::exporterPdf(this, e.inventaire, lireConfig);
        });
    }
}

// Does nothing on a card that is not in progress, since its two rows were never created.
void CarteInventaire::setEtroit(bool etroit)
{
    if (!actionsLarges_) return;
    actionsLarges_->setVisible(!etroit);
    actionsEtroites_->setVisible(etroit);
}

// Finds the button with this text in the row currently in use, or returns null. "Annuler" and
// "Clôturer" exist in both rows, while "Saisir les quantités" is found in the wide one and
// "Saisir" in the narrow one.
QPushButton* CarteInventaire::bouton(const QString& texte) const
{
    // `isHidden` tells whether the widget itself was hidden, not whether its row was. The parent
    // is therefore tested too, or a button of the row put aside could be returned.
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->text() == texte && !b->isHidden() && (!b->parentWidget() || !b->parentWidget()->isHidden())) return b;
    return nullptr;
}
