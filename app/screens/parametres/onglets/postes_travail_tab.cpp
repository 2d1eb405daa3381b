/*
 * Shows the work stations in two lists, one per type, and runs the actions of their rows. The page
 * hands the whole list and the same operations to both lists, and each keeps the stations of its
 * own type. Adding, editing and deleting go out through the operations, and the rows follow when
 * setPostes brings a new list. Assigning this PC goes through lancerTache: on success the list
 * moves its own chip, then tells the other list through assignationChangee. The answers to edits,
 * deletions and assignments hold a QPointer, because the list may be destroyed before they arrive.
 */
#include "screens/parametres/onglets/postes_travail_tab.h"

#include "screens/shared/app_theme.h"
#include "core/utils/tache.h"
#include "screens/parametres/onglets/formulaire_nom_actif.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/suivi_theme.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Compared letter for letter with PosteTravail::type, so changing one of these values would drop
// the stations already stored under it from the page.
const QString typeVente = QStringLiteral("vente");
const QString typeCaisse = QStringLiteral("caisse");

// Keeps the order of the given list. A station whose type is neither of the two above appears in
// neither list.
QList<PosteTravail> duType(const QList<PosteTravail>& postes, const QString& type)
{
    QList<PosteTravail> liste;
    for (const PosteTravail& p : postes)
        if (p.type == type) liste.append(p);
    return liste;
}

// Any type other than typeVente gets the cash-desk wording; _prefixe and the glyph in _ligne split
// the types the same way.
QString libelleType(const QString& type)
{
    return type == typeVente ? QStringLiteral("poste de vente") : QStringLiteral("poste de caisse");
}

// The button shows an icon and no text, so the tooltip is also its accessible name; without it a
// screen reader would have nothing to read.
QToolButton* boutonIcone(QWidget* parent, const QString& nom, const QIcon& icone, const QString& infobulle)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(nom);
    b->setIcon(icone);
    b->setToolTip(infobulle);
    b->setAccessibleName(infobulle);
    return b;
}

} // namespace

// --- one type's list -----------------------------------------------------------------------

ListePostes::ListePostes(const QString& type, const QList<PosteTravail>& postes, const OperationsPostes& operations,
                         QWidget* parent)
    : ListeNomsActifs(
          {type == typeVente ? QStringLiteral("Identité de l'ordinateur utilisé par un vendeur — choisie librement "
                                              "à chaque session.")
                             : QStringLiteral("Identité de l'ordinateur utilisé par un caissier — choisie "
                                              "librement à chaque session."),
           operations.droit && operations.droit(919) ? QStringLiteral("boutonAjouterPoste") : QString(),
           QStringLiteral("Aucun ") + libelleType(type) + QStringLiteral(" créé"), QStringLiteral("aucunPoste"),
           QStringLiteral("lignePoste"), "posteId", QStringLiteral("nomPoste"), QStringLiteral("Actif")},
          operations.toggleActif, parent),
      type_(type), postes_(duType(postes, type)), operations_(operations)
{
    setObjectName(QStringLiteral("listePostes_") + type);
    // Without code 919 the base class is given an empty button name, so the pointer is tested
    // before it is connected.
    if (ajouter_) connect(ajouter_, &QPushButton::clicked, this, &ListePostes::_ajouterAutomatique);
    // The rows need postes_ and operations_, which are initialised after the base class; that is
    // why they are built in this body. The base initialiser reads the constructor's parameters for
    // the same reason.
    _construireLignes();
    // The rows are first drawn without a chip; the answer redraws them if it names a station.
    _chargerAssignationLocale();
}

QString ListePostes::_libelle() const { return libelleType(type_); }

QString ListePostes::_prefixe() const
{
    return type_ == typeVente ? QStringLiteral("Poste V") : QStringLiteral("Poste C");
}

// assigne_ is not touched here, so the chip follows the station's id through a renaming or a new
// order.
void ListePostes::setPostes(const QList<PosteTravail>& postes)
{
    postes_ = duType(postes, type_);
    _construireLignes();
}

void ListePostes::setPosteAssigne(std::optional<int> id)
{
    // An id of 0 means no station. An empty optional does not compare equal to 0, so it passes
    // through unchanged.
    if (id == 0) id.reset();
    // Rebuilding replaces the rows, so it is skipped when nothing changes. This method does not
    // call assignationChangee, which lets the two lists update each other without looping.
    if (assigne_ == id) return;
    assigne_ = id;
    _construireLignes();
}

// The prefix, then digits only: "Poste V2" and "Poste V10" give "Poste V11"; the other type's
// names, "Comptoir", "poste v3" and "Poste V3 " never count.
QString ListePostes::_prochainNom() const
{
    // The prefix is escaped so that it is matched as plain text, whatever characters it may come
    // to hold.
    const QRegularExpression motif(QStringLiteral("^") + QRegularExpression::escape(_prefixe()) +
                                   QStringLiteral("([0-9]+)\\z")); // not "$", which would let a final newline through
    // Starting from 0 makes the first name end in 1 when no name matches. Gaps are not filled:
    // "Poste V1" and "Poste V3" give "Poste V4".
    qint64 plusHaut = 0;
    for (const PosteTravail& p : postes_) {
        const QRegularExpressionMatch m = motif.match(p.nom);
        if (!m.hasMatch()) continue;
        bool ok = false;
        // Digits too long for a qint64 leave ok false and the name is passed over. Leading zeros
        // are read as a number: "Poste V007" counts as 7.
        const qint64 n = m.captured(1).toLongLong(&ok);
        if (ok && n > plusHaut) plusHaut = n;
    }
    // The addition is done unsigned because adding 1 to the largest qint64 would overflow a signed
    // value.
    return _prefixe() + QString::number(quint64(plusHaut) + 1);
}

void ListePostes::_chargerAssignationLocale()
{
    if (!operations_.posteAssigne) return;
    QPointer<ListePostes> moi(this);
    // The task gets its own copy of the function, so the read does not touch the widget; the
    // result reaches the list through the QPointer.
    lancerTache(
        this, [lire = operations_.posteAssigne] { return lire(); },
        [moi](std::optional<int> id) {
            if (moi) moi->setPosteAssigne(id);
        },
        // Fallback: this PC's own setting unread, no station is marked as this PC's.
        [](const QString&) {});
}

// Hands the base class a row count and a function that makes the row at a given index, so postes_
// must already hold the new list when this is called.
void ListePostes::_construireLignes()
{
    ListeNomsActifs::_construireLignes(int(postes_.size()), [this](int i) { return _ligne(postes_.at(i)); });
}

QWidget* ListePostes::_ligne(const PosteTravail& poste)
{
    // _nouvelleLigne hands the row's layout back through this pointer; the widgets below are added
    // to it from left to right.
    QHBoxLayout* h = nullptr;
    QFrame* ligne = _nouvelleLigne(poste.id, poste.nom, type_ == typeVente ? Glyphe::caisse : Glyphe::maison, &h);

    const QIcon ordinateur = style()->standardIcon(QStyle::SP_ComputerIcon);
    // The chip takes the place of the assign button, so a row offers either removal or assignment,
    // both under code 922. Ids are compared without the type, since a PC has a single assignment
    // for both lists.
    if (assigne_ && *assigne_ == poste.id) {
        auto* puce = new QFrame(ligne);
        puce->setObjectName(QStringLiteral("puceCetOrdinateur"));
        // The border colour comes from the theme, so the style is set inside suivreTheme and not
        // once at creation.
        suivreTheme(puce, [puce](const AppTheme& t) {
            puce->setStyleSheet(
                QStringLiteral("QFrame#puceCetOrdinateur { border: 1px solid %1; border-radius: 11px; }")
                    .arg(t.succes.name()));
        });
        auto* hp = new QHBoxLayout(puce);
        hp->setContentsMargins(6, 1, 4, 1);
        hp->setSpacing(4);
        auto* ic = new QLabel(puce);
        ic->setPixmap(ordinateur.pixmap(14, 14));
        hp->addWidget(ic);
        hp->addWidget(new QLabel(QStringLiteral("Cet ordinateur"), puce));
        if (_droit(922)) {
            auto* retirer = boutonIcone(puce, QStringLiteral("boutonRetirerAssignation"),
                                        style()->standardIcon(QStyle::SP_TitleBarCloseButton),
                                        QStringLiteral("Retirer l'assignation"));
            retirer->setAutoRaise(true);
            retirer->setIconSize(QSize(12, 12));
            connect(retirer, &QToolButton::clicked, this, &ListePostes::_retirerAssignation);
            hp->addWidget(retirer);
        }
        h->addWidget(puce);
    } else if (_droit(922)) {
        auto* assigner = boutonIcone(ligne, QStringLiteral("boutonAssigner"), ordinateur,
                                     QStringLiteral("Assigner cet ordinateur à ce poste"));
        // The station is captured by value, here and in the two buttons below: setPostes replaces
        // postes_, and a reference into it would dangle.
        connect(assigner, &QToolButton::clicked, this, [this, poste] { _assignerOrdinateur(poste); });
        h->addWidget(assigner);
    }
    if (_droit(920)) {
        auto* modifier = boutonIcone(ligne, QStringLiteral("boutonModifier"),
                                     style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                     QStringLiteral("Modifier"));
        connect(modifier, &QToolButton::clicked, this, [this, poste] { _ouvrirFormulaire(poste); });
        h->addWidget(modifier);
    }
    if (_droit(921)) {
        auto* supprimer = boutonIcone(ligne, QStringLiteral("boutonSupprimer"),
                                      style()->standardIcon(QStyle::SP_TrashIcon), QStringLiteral("Supprimer"));
        supprimer->setProperty("danger", true);
        connect(supprimer, &QToolButton::clicked, this, [this, poste] { _confirmerSuppression(poste); });
        h->addWidget(supprimer);
    }
    // No code is tested here, unlike for the buttons above; the right to use the switch is
    // answered by _modifiable, with code 920.
    _ajouterInterrupteur(ligne, h, poste.id, poste.actif);
    return ligne;
}

void ListePostes::_ajouterAutomatique()
{
    if (!operations_.sauvegarder) return;
    // Until the answer (and the list read again), a second click would name a second station alike.
    const QString nom = _prochainNom();
    _ajouterEnAttente(
        [this, nom](SuiteSauvegarde suite) {
            // Id 0 marks a station that has no row in the store yet. It is created active and with
            // this list's type.
            operations_.sauvegarder(PosteTravail{0, nom, type_, true}, std::move(suite));
        },
        QLatin1Char('"') + nom + QStringLiteral("\" créé"));
}

// The form offers the name and the active switch; id and type are copied beforehand and sent back
// unchanged, so an edit cannot move a station to the other list.
QDialog* ListePostes::_ouvrirFormulaire(const PosteTravail& poste)
{
    QPointer<ListePostes> moi(this);
    const int id = poste.id;
    const QString type = type_;
    return ouvrirFormulaireNomActif(
        this, {QStringLiteral("Modifier le ") + _libelle(), QStringLiteral("Nom"), QString(), QStringLiteral("Actif"),
               poste.nom, poste.actif},
        [moi, id, type](const QString& nom, bool actif) {
            if (!moi || !moi->operations_.sauvegarder) return;
            // The answer shows a message and leaves postes_ alone: the new name appears once
            // setPostes is called.
            moi->operations_.sauvegarder(PosteTravail{id, nom, type, actif}, [moi](const ReponseSauvegarde& reponse) {
                if (!moi) return;
                if (reponse.reussi)
                    SnackBar::afficher(moi, QStringLiteral("Poste enregistré"), SnackBar::Type::succes);
                else
                    SnackBar::afficher(moi, reponse.texte(QStringLiteral("Erreur lors de l'enregistrement")),
                                       SnackBar::Type::erreur);
            });
        });
}

void ListePostes::_confirmerSuppression(const PosteTravail& poste)
{
    QPointer<ListePostes> moi(this);
    const int id = poste.id;
    demanderConfirmation(
        this, QStringLiteral("Supprimer \"") + poste.nom + QStringLiteral("\" ?"),
        QStringLiteral("Cette action est irréversible."), QStringLiteral("Supprimer"),
        [moi, id](bool confirme) {
            // The list is tested again after the question, because it may have gone while the
            // dialog was open.
            if (!confirme || !moi || !moi->operations_.supprimer) return;
            // The assignment of this PC is left as it is, even when it names this station.
            moi->operations_.supprimer(id, [moi](const ReponseSauvegarde& reponse) {
                if (!moi) return;
                if (reponse.reussi)
                    SnackBar::afficher(moi, QStringLiteral("Poste supprimé"), SnackBar::Type::succes);
                else
                    SnackBar::afficher(moi, reponse.texte(QStringLiteral("Erreur lors de la suppression")),
                                       SnackBar::Type::erreur);
            });
        },
        true);
}

// The station's type and switch are not tested: any station may be this PC's.
void ListePostes::_assignerOrdinateur(const PosteTravail& poste)
{
    if (!operations_.assigner) return;
    QPointer<ListePostes> moi(this);
    const int id = poste.id;
    const QString nom = poste.nom;
    // The worker receives copies of the function and the id, and the widget is used again in the
    // callbacks alone. A false result and a failed task are told apart: the first shows a general
    // message, the second its own.
    lancerTache(
        this, [ecrire = operations_.assigner, id] { return ecrire(id); },
        [moi, id, nom](bool reussi) {
            if (!moi) return;
            if (!reussi) {
                SnackBar::afficher(moi, QStringLiteral("Erreur lors de l'enregistrement"), SnackBar::Type::erreur);
                return;
            }
            // The chip moves after the write has succeeded; on failure the earlier assignment
            // stays on screen. This list is updated first, then the other one through the
            // callback.
            moi->setPosteAssigne(id);
            if (moi->assignationChangee) moi->assignationChangee(id);
            SnackBar::afficher(moi, QStringLiteral("Cet ordinateur est maintenant \"") + nom + QLatin1Char('"'),
                               SnackBar::Type::succes);
        },
        [moi](const QString& message) {
            if (moi) SnackBar::afficher(moi, message, SnackBar::Type::erreur);
        });
}

void ListePostes::_retirerAssignation()
{
    if (!operations_.retirerAssignation) return;
    QPointer<ListePostes> moi(this);
    lancerTache(
        this, [retirer = operations_.retirerAssignation] { return retirer(); },
        [moi](bool reussi) {
            if (!moi) return;
            if (!reussi) {
                SnackBar::afficher(moi, QStringLiteral("Erreur lors de l'enregistrement"), SnackBar::Type::erreur);
                return;
            }
            // An empty optional clears the chip here, and the callback passes the same value to
            // the other list.
            moi->setPosteAssigne(std::nullopt);
            if (moi->assignationChangee) moi->assignationChangee(std::nullopt);
            SnackBar::afficher(moi, QStringLiteral("Assignation retirée pour cet ordinateur"), SnackBar::Type::succes);
        },
        [moi](const QString& message) {
            if (moi) SnackBar::afficher(moi, message, SnackBar::Type::erreur);
        });
}

// --- the page -------------------------------------------------------------------------------

PostesTravailTab::PostesTravailTab(const QList<PosteTravail>& postes, OperationsPostes operations, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("postesTravailTab"));
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    sousOnglets_ = new QTabBar(this);
    sousOnglets_->setObjectName(QStringLiteral("sousOngletsPostes"));
    sousOnglets_->setExpanding(false);
    sousOnglets_->setDrawBase(false);
    // The tabs must be added in the order of the pages in pile_, since currentChanged passes its
    // index straight to setCurrentIndex: 0 is sale, 1 is cash desk.
    sousOnglets_->addTab(QStringLiteral("Poste de vente"));
    sousOnglets_->addTab(QStringLiteral("Poste de caisse"));
    racine->addWidget(sousOnglets_, 0, Qt::AlignHCenter);

    pile_ = new QStackedWidget(this);
    // Both lists receive the unfiltered stations and read this PC's assignment on their own.
    ventes_ = new ListePostes(typeVente, postes, operations, pile_);
    caisses_ = new ListePostes(typeCaisse, postes, operations, pile_);
    pile_->addWidget(ventes_);
    pile_->addWidget(caisses_);
    racine->addWidget(pile_, 1);
    connect(sousOnglets_, &QTabBar::currentChanged, pile_, &QStackedWidget::setCurrentIndex);

    // One assignment per PC: the other type's list drops its chip.
    ventes_->assignationChangee = [this](std::optional<int> id) { caisses_->setPosteAssigne(id); };
    // If cash-desk station 7 is assigned, the sale list receives 7, finds no row with that id and
    // redraws without a chip.
    caisses_->assignationChangee = [this](std::optional<int> id) { ventes_->setPosteAssigne(id); };
}

void PostesTravailTab::setPostes(const QList<PosteTravail>& postes)
{
    // Both lists are refreshed from the same data, so a station whose type has changed leaves one
    // and enters the other.
    ventes_->setPostes(postes);
    caisses_->setPostes(postes);
}

ListePostes* PostesTravailTab::liste(const QString& type) const
{
    // Gives null for an unknown type, so the caller has to test the result.
    return type == typeVente ? ventes_ : type == typeCaisse ? caisses_ : nullptr;
}
