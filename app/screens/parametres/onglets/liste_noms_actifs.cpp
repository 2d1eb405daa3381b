/*
 * Shows a scrolling column of named rows with an on/off switch each, and writes a switch change
 * through a function supplied by the caller. _construireLignes empties the column and asks a
 * builder for each row; _nouvelleLigne and _ajouterInterrupteur supply the parts. A toggle locks
 * its id in basculesEnCours_ until the write answers, and the answer finds its switch again by the
 * id stored on the row, since the rows may have been replaced.
 */
#include "screens/parametres/onglets/liste_noms_actifs.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/clic_unique.h"
#include "screens/shared/nom_coupe.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/suivi_theme.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

ListeNomsActifs::ListeNomsActifs(Textes textes, EcritureActif ecrireActif, QWidget* parent)
    : QWidget(parent), textes_(std::move(textes)), ecrireActif_(std::move(ecrireActif))
{
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    auto* colonne = new QWidget(this);
    colonne->setMaximumWidth(600);
    auto* l = new QVBoxLayout(colonne);
    l->setContentsMargins(0, 8, 0, 0);

    auto* bandeau = new QHBoxLayout;
    auto* intro = new QLabel(textes_.intro, colonne);
    intro->setWordWrap(true);
    intro->setProperty("role", "secondaire");
    bandeau->addWidget(intro, 1);
    // An empty button name means a list without adding. clicAjouter_ is then not created here,
    // which is why _ajouterEnAttente tests it.
    if (!textes_.nomBoutonAjouter.isEmpty()) {
        ajouter_ = new QPushButton(iconeGlyphe(Glyphe::plus, AppTheme::courant().surPlein), QStringLiteral("Ajouter"), colonne);
        ajouter_->setObjectName(textes_.nomBoutonAjouter);
        ajouter_->setProperty("plein", true);
        clicAjouter_ = new ClicUnique(ajouter_);
        bandeau->addWidget(ajouter_, 0, Qt::AlignTop);
    }
    l->addLayout(bandeau);

    auto* defilement = new QScrollArea(colonne);
    // Makes the scroll area size corps_ to its viewport, so the rows follow the available width.
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    corps_ = new QWidget;
    lignes_ = new QVBoxLayout(corps_);
    lignes_->setContentsMargins(0, 0, 0, 0);
    lignes_->setSpacing(8);
    defilement->setWidget(corps_);
    l->addWidget(defilement, 1);

    // The column fills the width up to its 600 px, centred.
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    centre->addWidget(colonne, 10);
    centre->addStretch(1);
    racine->addLayout(centre, 1);
}

void ListeNomsActifs::_construireLignes(int nombre, const std::function<QWidget*(int)>& ligne)
{
    // Deleting a layout item does not delete its widget, so both are deleted. The deletion is
    // immediate, so the child search below finds only the new rows; for the same reason this must
    // not run inside a signal of one of the rows' own widgets.
    while (QLayoutItem* item = lignes_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (nombre == 0) {
        auto* vide = new QLabel(textes_.vide, corps_);
        vide->setObjectName(textes_.nomVide);
        vide->setAlignment(Qt::AlignCenter);
        vide->setProperty("role", "secondaire");
        lignes_->addWidget(vide);
    }
    for (int i = 0; i < nombre; ++i) lignes_->addWidget(ligne(i));
    lignes_->addStretch();
    // Rows made while the tab is shown appear now, laid out, not at the next pass of the loop.
    for (QFrame* l : corps_->findChildren<QFrame*>(Qt::FindDirectChildrenOnly)) l->show();
    // QLabel derives from QFrame, so the loop above shows the empty-list text as well as the rows.
    // Activating the layout then gives them their positions right away.
    lignes_->activate();
}

QFrame* ListeNomsActifs::_nouvelleLigne(int id, const QString& nom, Glyphe glyphe, QHBoxLayout** disposition)
{
    auto* ligne = new QFrame(corps_);
    ligne->setObjectName(textes_.nomLigne);
    ligne->setProperty("carte", true);
    // The id travels on the row itself, and _toggleActif reads this property to find the row a
    // late answer belongs to.
    ligne->setProperty(textes_.proprieteId, id);
    auto* h = new QHBoxLayout(ligne);
    auto* icone = new QLabel(ligne);
    suivreTheme(icone, [icone, glyphe](const AppTheme& t) { icone->setPixmap(pixmapGlyphe(glyphe, 22, t.primaire)); });
    h->addWidget(icone);
    // A long name is cut with its whole text as tooltip, so that the row's buttons stay in view.
    auto* libelle = new NomCoupe(nom, ligne);
    libelle->setObjectName(textes_.nomLibelle);
    h->addWidget(libelle, 1);
    *disposition = h;
    return ligne;
}

void ListeNomsActifs::_ajouterInterrupteur(QFrame* ligne, QHBoxLayout* disposition, int id, bool actif)
{
    auto* interrupteur = new QCheckBox(ligne);
    interrupteur->setObjectName(QStringLiteral("interrupteurActif"));
    interrupteur->setAccessibleName(textes_.libelleActif);
    interrupteur->setChecked(actif);
    // A row rebuilt while its write is pending starts disabled, so a rebuild does not lift the
    // lock. The checked state is set before the connection below, so building a row triggers no
    // write.
    interrupteur->setEnabled(_modifiable() && !basculesEnCours_.contains(id));
    connect(interrupteur, &QCheckBox::toggled, this, [this, id](bool coche) { _toggleActif(id, coche); });
    disposition->addWidget(interrupteur);
}

// The switch waits for its write; a refused one goes back to what is stored, and says why.
void ListeNomsActifs::_toggleActif(int id, bool actif)
{
    // The lock is per id: a second change to the same row is ignored until the first is answered,
    // while other rows stay usable.
    if (!ecrireActif_ || basculesEnCours_.contains(id)) return;
    basculesEnCours_.insert(id);
    // sender() is the checkbox when its signal led here. On a direct call the cast gives null and
    // only the id lock applies.
    if (auto* interrupteur = qobject_cast<QCheckBox*>(sender())) interrupteur->setEnabled(false);
    QPointer<ListeNomsActifs> moi(this);
    ecrireActif_(id, actif, [moi, id, actif](const ReponseSauvegarde& reponse) {
        if (!moi) return;
        const bool reussi = reponse.reussi;
        // Released on success and failure alike, or the row would ignore later toggles.
        moi->basculesEnCours_.remove(id);
        if (!reussi)
            SnackBar::afficher(moi, reponse.texte(QStringLiteral("Erreur lors de l'enregistrement")),
                               SnackBar::Type::erreur);
        const std::optional<bool> stocke = moi->_retenirActif(id, actif, reussi);
        // The rows may have been rebuilt meanwhile: the switch of this row, whichever it is.
        for (QCheckBox* b : moi->corps_->findChildren<QCheckBox*>(QStringLiteral("interrupteurActif"))) {
            if (b->parentWidget()->property(moi->textes_.proprieteId).toInt() != id) continue;
            // setChecked emits toggled. If switching row 7 off is refused and its stored state is
            // on, restoring it unblocked would call _toggleActif(7, true) and start another write.
            const QSignalBlocker bloque(b);
            if (stocke) b->setChecked(*stocke);
            b->setEnabled(moi->_modifiable());
        }
    });
}

void ListeNomsActifs::_ajouterEnAttente(const std::function<void(SuiteSauvegarde)>& ecrire,
                                        const QString& reussite)
{
    // accepter() is tested last, so a click is taken only when a write will follow; the answer
    // then releases it, whether the write succeeded or not.
    if (!ecrire || !clicAjouter_ || !clicAjouter_->accepter()) return;
    QPointer<ListeNomsActifs> moi(this);
    ecrire([moi, reussite](const ReponseSauvegarde& reponse) {
        if (!moi) return;
        moi->clicAjouter_->liberer();
        if (reponse.reussi)
            SnackBar::afficher(moi, reussite, SnackBar::Type::succes);
        else
            SnackBar::afficher(moi, reponse.texte(QStringLiteral("Erreur lors de la création")),
                               SnackBar::Type::erreur);
    });
}
