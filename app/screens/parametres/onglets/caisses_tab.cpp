/*
 * Fills the shared list of named, switchable entries with cash desks and sends creations and
 * renames to the operations it was given. caisses_ is the sole source of the rows: setCaisses()
 * replaces it and rebuilds them, while a write only reports its outcome, the new list coming from
 * outside through setCaisses(). Permission codes decide whether desks can be added (917) or edited
 * (918).
 */
#include "screens/parametres/onglets/caisses_tab.h"

#include "screens/parametres/onglets/formulaire_nom_actif.h"
#include "screens/shared/snack_bar.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

// The base is initialised before operations_, so the permission test and toggleActif are read from
// the argument before std::move empties it. A missing droit function counts as a refusal, and an
// empty button name is then passed to the base.
CaissesTab::CaissesTab(const QList<Caisse>& caisses, OperationsCaisses operations, QWidget* parent)
    : ListeNomsActifs({QStringLiteral("Chaque caissier est rattaché à une caisse — l'arrêt de caisse se fait "
                                      "alors indépendamment pour chacune."),
                       operations.droit && operations.droit(917) ? QStringLiteral("boutonAjouterCaisse") : QString(),
                       QStringLiteral("Aucune caisse créée"), QStringLiteral("aucuneCaisse"),
                       QStringLiteral("ligneCaisse"), "caisseId", QStringLiteral("nomCaisse"),
                       QStringLiteral("Active")},
                      operations.toggleActif, parent),
      caisses_(caisses), operations_(std::move(operations))
{
    setObjectName(QStringLiteral("caissesTab"));
    // ajouter_ may be null, so it is tested before connecting.
    if (ajouter_) connect(ajouter_, &QPushButton::clicked, this, &CaissesTab::_creerCaisse);
    // Built here, once caisses_ and operations_ exist: during the base constructor a call to
    // _modifiable() would not reach this class's override.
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
    ListeNomsActifs::_construireLignes(int(caisses_.size()), [this](int i) { return _ligne(caisses_.at(i)); });
}

QWidget* CaissesTab::_ligne(const Caisse& caisse)
{
    QHBoxLayout* h = nullptr;
    QFrame* ligne = _nouvelleLigne(caisse.id, caisse.nom, Glyphe::caisse, &h);
    auto* modifier = new QToolButton(ligne);
    modifier->setObjectName(QStringLiteral("boutonModifier"));
    modifier->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    modifier->setToolTip(QStringLiteral("Modifier"));
    modifier->setAccessibleName(QStringLiteral("Modifier"));
    modifier->setEnabled(_modifiable());
    // The desk is captured by value because setCaisses() replaces the list that the reference
    // points into.
    connect(modifier, &QToolButton::clicked, this, [this, caisse] { _ouvrirFormulaire(caisse); });
    h->addWidget(modifier);
    _ajouterInterrupteur(ligne, h, caisse.id, caisse.actif);
    return ligne;
}

void CaissesTab::_creerCaisse()
{
    // With three desks the new one is sent as id 0, named "Caisse 4" and active.
    if (!operations_.sauvegarder) return;
    // Until the answer (and the list read again), a second click would name a second desk alike.
    _ajouterEnAttente(
        [this](SuiteSauvegarde suite) {
            operations_.sauvegarder(Caisse{0, _prochainNom(), true}, std::move(suite));
        },
        QStringLiteral("Caisse créée"));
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
            // The form may be confirmed after the tab has gone, and the write may answer later
            // still, so moi is tested at both moments.
            if (!moi || !moi->operations_.sauvegarder) return;
            moi->operations_.sauvegarder(Caisse{id, nom, actif}, [moi](const ReponseSauvegarde& reponse) {
                if (!moi) return;
                if (reponse.reussi)
                    SnackBar::afficher(moi, QStringLiteral("Caisse enregistrée"), SnackBar::Type::succes);
                else
                    SnackBar::afficher(moi, reponse.texte(QStringLiteral("Erreur lors de l'enregistrement")),
                                       SnackBar::Type::erreur);
            });
        });
}
