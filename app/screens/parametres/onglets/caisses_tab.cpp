#include "screens/parametres/onglets/caisses_tab.h"

#include "core/theme/app_theme.h"
#include "screens/parametres/onglets/formulaire_nom_actif.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"

#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

CaissesTab::CaissesTab(const QList<Caisse>& caisses, OperationsCaisses operations, QWidget* parent)
    : QWidget(parent), caisses_(caisses), operations_(std::move(operations))
{
    setObjectName(QStringLiteral("caissesTab"));
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);

    auto* colonne = new QWidget(this);
    colonne->setMaximumWidth(600);
    auto* l = new QVBoxLayout(colonne);
    l->setContentsMargins(0, 8, 0, 0);

    auto* bandeau = new QHBoxLayout;
    auto* intro = new QLabel(QStringLiteral("Chaque caissier est rattaché à une caisse — l'arrêt de caisse se fait "
                                            "alors indépendamment pour chacune."),
                             colonne);
    intro->setWordWrap(true);
    intro->setProperty("role", "secondaire");
    bandeau->addWidget(intro, 1);
    if (operations_.droit && operations_.droit(917)) {
        ajouter_ = new QPushButton(iconeGlyphe(Glyphe::plus, Qt::white), QStringLiteral("Ajouter"),
                                   colonne);
        ajouter_->setObjectName(QStringLiteral("boutonAjouterCaisse"));
        ajouter_->setProperty("plein", true);
        connect(ajouter_, &QPushButton::clicked, this, &CaissesTab::_creerCaisse);
        bandeau->addWidget(ajouter_, 0, Qt::AlignTop);
    }
    l->addLayout(bandeau);

    auto* defilement = new QScrollArea(colonne);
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
    _construireLignes();
}

void CaissesTab::setCaisses(const QList<Caisse>& caisses)
{
    caisses_ = caisses;
    _construireLignes();
}

QString CaissesTab::_prochainNom() const { return QStringLiteral("Caisse %1").arg(caisses_.size() + 1); }

void CaissesTab::_construireLignes()
{
    // Called from a write's answer, never from inside a row's own handler: the rows go at once.
    while (QLayoutItem* item = lignes_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (caisses_.isEmpty()) {
        auto* vide = new QLabel(QStringLiteral("Aucune caisse créée"), corps_);
        vide->setObjectName(QStringLiteral("aucuneCaisse"));
        vide->setAlignment(Qt::AlignCenter);
        vide->setProperty("role", "secondaire");
        lignes_->addWidget(vide);
    }
    for (const Caisse& c : caisses_) lignes_->addWidget(_ligne(c));
    lignes_->addStretch();
    // Rows made while the tab is shown appear now, laid out, not at the next pass of the loop.
    for (QFrame* ligne : corps_->findChildren<QFrame*>(Qt::FindDirectChildrenOnly)) ligne->show();
    lignes_->activate();
}

QWidget* CaissesTab::_ligne(const Caisse& caisse)
{
    const bool modifiable = operations_.droit && operations_.droit(918);
    auto* ligne = new QFrame(corps_);
    ligne->setObjectName(QStringLiteral("ligneCaisse"));
    ligne->setProperty("carte", true);
    ligne->setProperty("caisseId", caisse.id);
    auto* h = new QHBoxLayout(ligne);
    auto* icone = new QLabel(ligne);
    suivreTheme(icone, [icone](const AppTheme& t) { icone->setPixmap(pixmapGlyphe(Glyphe::caisse, 22, t.primaire)); });
    h->addWidget(icone);
    auto* nom = libelleBrut(new QLabel(caisse.nom, ligne));
    nom->setObjectName(QStringLiteral("nomCaisse"));
    h->addWidget(nom, 1);

    auto* modifier = new QToolButton(ligne);
    modifier->setObjectName(QStringLiteral("boutonModifier"));
    modifier->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    modifier->setToolTip(QStringLiteral("Modifier"));
    modifier->setAccessibleName(QStringLiteral("Modifier"));
    modifier->setEnabled(modifiable);
    connect(modifier, &QToolButton::clicked, this, [this, caisse] { _ouvrirFormulaire(caisse); });
    h->addWidget(modifier);

    auto* interrupteur = new QCheckBox(ligne);
    interrupteur->setObjectName(QStringLiteral("interrupteurActif"));
    interrupteur->setAccessibleName(QStringLiteral("Active"));
    interrupteur->setChecked(caisse.actif);
    interrupteur->setEnabled(modifiable && !basculesEnCours_.contains(caisse.id));
    const int id = caisse.id;
    connect(interrupteur, &QCheckBox::toggled, this, [this, id](bool actif) { _toggleActif(id, actif); });
    h->addWidget(interrupteur);
    return ligne;
}

// The switch waits for its write; a refused one goes back to what is stored.
void CaissesTab::_toggleActif(int id, bool actif)
{
    if (!operations_.toggleActif || basculesEnCours_.contains(id)) return;
    basculesEnCours_.insert(id);
    if (auto* interrupteur = qobject_cast<QCheckBox*>(sender())) interrupteur->setEnabled(false);
    QPointer<CaissesTab> moi(this);
    operations_.toggleActif(id, actif, [moi, id, actif](bool reussi) {
        if (!moi) return;
        moi->basculesEnCours_.remove(id);
        std::optional<bool> stocke;
        for (Caisse& c : moi->caisses_)
            if (c.id == id) {
                if (reussi) c.actif = actif;
                stocke = c.actif;
            }
        // The rows may have been rebuilt meanwhile: the switch of this desk, whichever it is.
        for (QCheckBox* b : moi->corps_->findChildren<QCheckBox*>(QStringLiteral("interrupteurActif"))) {
            if (b->parentWidget()->property("caisseId").toInt() != id) continue;
            const QSignalBlocker bloque(b);
            if (stocke) b->setChecked(*stocke);
            b->setEnabled(moi->operations_.droit && moi->operations_.droit(918));
        }
    });
}

void CaissesTab::_creerCaisse()
{
    if (!operations_.sauvegarder || !ajouter_ || !ajouter_->isEnabled()) return;
    // Until the answer (and the list read again), a second click would name a second desk alike.
    ajouter_->setEnabled(false);
    QPointer<CaissesTab> moi(this);
    operations_.sauvegarder(Caisse{0, _prochainNom(), true}, [moi](bool reussi) {
        if (!moi) return;
        moi->ajouter_->setEnabled(true);
        if (reussi)
            SnackBar::afficher(moi, QStringLiteral("Caisse créée"), SnackBar::Type::succes);
        else
            SnackBar::afficher(moi, QStringLiteral("Erreur lors de la création"), SnackBar::Type::erreur);
    });
}

QDialog* CaissesTab::_ouvrirFormulaire(const Caisse& caisse)
{
    QPointer<CaissesTab> moi(this);
    const int id = caisse.id;
    return ouvrirFormulaireNomActif(
        this,
        {QStringLiteral("Modifier la caisse"), QStringLiteral("Nom de la caisse"), QStringLiteral("ex. Caisse 1"),
         QStringLiteral("Active"), caisse.nom, caisse.actif},
        [moi, id](const QString& nom, bool actif) {
            if (!moi || !moi->operations_.sauvegarder) return;
            moi->operations_.sauvegarder(Caisse{id, nom, actif}, [moi](bool reussi) {
                if (!moi) return;
                if (reussi)
                    SnackBar::afficher(moi, QStringLiteral("Caisse enregistrée"), SnackBar::Type::succes);
                else
                    SnackBar::afficher(moi, QStringLiteral("Erreur lors de l'enregistrement"),
                                       SnackBar::Type::erreur);
            });
        });
}
