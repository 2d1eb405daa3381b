/*
 * Builds and runs the form that creates or edits a user account, together with the ticking rules
 * of its permission list. The list and the set of unfolded modules live in a PermissionsEditees;
 * the check boxes on screen are a picture of it, thrown away and rebuilt by majPermissions() after
 * a change. A click therefore goes to the model first, then to a repaint. Saving validates the
 * fields, builds a fresh account record, hands it to the callback given by the caller and waits
 * for its answer, which either closes the sheet or unlocks the form.
 */
#include "screens/parametres/onglets/utilisateur_dialogue.h"

#include "core/data/nav_group.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/champ_mot_de_passe.h"
#include "screens/shared/feuille_bas.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/glyphes_navigation.h"
#include "screens/shared/refus_formulaire.h"
#include "screens/shared/vues_partagees.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Width from which the "Tout cocher" link ends the header line of the permission box.
constexpr int largeurLienEnLigne = 400;
// The refusal texts in _valider() spell these two minimums out as "3" and "6", so a change here
// needs the same change there.
constexpr int longueurMinLogin = 3;
constexpr int longueurMinMdp = 6;

} // namespace

// --- PermissionsEditees -------------------------------------------------------------------

PermissionsEditees::PermissionsEditees(QList<Droits::ModulePermissions> modules, QList<int> permissions)
    : modules_(std::move(modules)), permissions_(std::move(permissions))
{
    // The modules that hold a ticked code start open.
    for (const auto& m : modules_)
        for (const auto& p : m.sousCodes)
            if (permissions_.contains(p.code)) ouverts_.insert(m.code);
}

// One for the module itself plus one per code under it: two modules with 3 and 0 codes give 4 + 1
// = 5. complet() compares this total with the length of the list.
int PermissionsEditees::nombreCodesCatalogue() const
{
    int n = 0;
    for (const auto& m : modules_) n += 1 + int(m.sousCodes.size());
    return n;
}

// Linear search by module code. The pointer looks into modules_, which no method changes after
// construction, so it stays valid while the lists are edited. An unknown code gives nullptr, which
// each caller tests before going on.
const Droits::ModulePermissions* PermissionsEditees::_module(int code) const
{
    for (const auto& m : modules_)
        if (m.code == code) return &m;
    return nullptr;
}

// For a module with codes under it, the answer comes from those codes alone and the module's own
// code is not looked at: with 51 and 52 under module 5, a list of {51, 52} counts as ticked even
// without 5. An unknown module is not ticked.
bool PermissionsEditees::moduleCoche(int module) const
{
    const auto* m = _module(module);
    if (!m) return false;
    if (m->sousCodes.isEmpty()) return permissions_.contains(module);
    for (const auto& p : m->sousCodes)
        if (!permissions_.contains(p.code)) return false;
    return true;
}

// Both bounds are strict, so a module is never partial and ticked at once: with three codes, 1 or
// 2 present is partial, 0 or 3 is not. A module without codes has no middle state.
bool PermissionsEditees::modulePartiel(int module) const
{
    const auto* m = _module(module);
    if (!m || m->sousCodes.isEmpty()) return false;
    int presents = 0;
    for (const auto& p : m->sousCodes) presents += permissions_.contains(p.code) ? 1 : 0;
    return presents > 0 && presents < m->sousCodes.size();
}

// A partly ticked module is completed by the click, not cleared; a second click then clears it.
// Codes already present keep their place in the list.
void PermissionsEditees::basculerModule(int module)
{
    const auto* m = _module(module);
    if (!m) return;
    if (m->sousCodes.isEmpty()) {
        // removeOne() answers false when the code was absent, which makes this one line a toggle.
        if (!permissions_.removeOne(module)) permissions_.append(module);
        return;
    }
    if (moduleCoche(module)) {
        permissions_.removeOne(module);
        for (const auto& p : m->sousCodes) permissions_.removeOne(p.code);
        return;
    }
    // Each append is guarded by contains() because the partial case arrives here with some codes
    // already in the list, and a duplicate would survive a later removeOne() and upset the count
    // in complet().
    if (!permissions_.contains(module)) permissions_.append(module);
    for (const auto& p : m->sousCodes)
        if (!permissions_.contains(p.code)) permissions_.append(p.code);
}

// Keeps the module's own code in step with the codes under it. For instance, with an empty list,
// ticking code 12 whose parent is 11 in module 1 gives {12, 11, 1}; unticking 12 then leaves {11,
// 1}, and unticking 11 empties the list.
void PermissionsEditees::basculerCode(int module, int code)
{
    const auto* m = _module(module);
    if (!m) return;
    if (permissions_.removeOne(code)) {
        // The code is already gone at this point, so finding another one of the module means the
        // module keeps its own code.
        for (const auto& p : m->sousCodes)
            if (permissions_.contains(p.code)) return;
        permissions_.removeOne(module);
        return;
    }
    permissions_.append(code);
    // A parent of 0 means the code has no prerequisite.
    for (const auto& p : m->sousCodes)
        if (p.code == code && p.parent != 0 && !permissions_.contains(p.parent)) permissions_.append(p.parent);
    if (!permissions_.contains(module)) permissions_.append(module);
}

// Folding is display state: the permission list is not touched, so closing a module keeps its
// ticks.
void PermissionsEditees::basculerOuvert(int module)
{
    if (!ouverts_.remove(module)) ouverts_.insert(module);
}

void PermissionsEditees::toutCocher()
{
    // Rebuilding from empty gives one entry per module and per code, in catalogue order and
    // without duplicates from earlier ticks, so the length matches nombreCodesCatalogue() and
    // complet() becomes true.
    permissions_.clear();
    ouverts_.clear();
    for (const auto& m : modules_) {
        permissions_.append(m.code);
        for (const auto& p : m.sousCodes) permissions_.append(p.code);
        // Modules with nothing under them are left out, since they have no rows to unfold.
        if (!m.sousCodes.isEmpty()) ouverts_.insert(m.code);
    }
}

// Folds the modules as well as emptying the list, so the box shrinks back to one row per module.
void PermissionsEditees::toutDecocher()
{
    permissions_.clear();
    ouverts_.clear();
}

// --- DialogueUtilisateur ------------------------------------------------------------------

DialogueUtilisateur::DialogueUtilisateur(std::optional<Utilisateur> utilisateur, QList<Caisse> caisses,
                                         bool modeVenteCaisse, Sauvegarde sauvegarder, QWidget* parent)
    : QWidget(parent),
      utilisateur_(std::move(utilisateur)),
      caisses_(std::move(caisses)),
      modeVenteCaisse_(modeVenteCaisse),
      sauvegarder_(std::move(sauvegarder)),
      role_(utilisateur_ ? utilisateur_->role : RoleUtilisateur::caissier),
      permissions_(Droits::modulesPermissions(modeVenteCaisse),
                   utilisateur_ && !utilisateur_->permissions.isEmpty()
                       ? utilisateur_->permissions
                       : Droits::permissionsDefautRole(role_, modeVenteCaisse))
{
    // The initialiser list has already settled the permissions: the account's own list, or the
    // defaults of its role when there is no account or its list is empty. That step reads role_,
    // so role_ must stay declared before permissions_ in the class.
    setObjectName(QStringLiteral("dialogueUtilisateur"));
    const bool nouveau = !utilisateur_;
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);

    auto* entete = new QHBoxLayout;
    auto* titre = new QLabel(nouveau ? QStringLiteral("Nouvel utilisateur") : QStringLiteral("Modifier l'utilisateur"), this);
    titre->setObjectName(QStringLiteral("titreDialogueUtilisateur"));
    titre->setProperty("role", "titre");
    entete->addWidget(titre, 1);
    auto* fermer = new QPushButton(QStringLiteral("✕"), this);
    fermer->setObjectName(QStringLiteral("fermerDialogueUtilisateur"));
    fermer->setFlat(true);
    fermer->setToolTip(QStringLiteral("Fermer"));
    connect(fermer, &QPushButton::clicked, this, &DialogueUtilisateur::_fermer);
    entete->addWidget(fermer);
    racine->addLayout(entete);

    // The fields scroll while the title above and the error line and buttons below sit outside
    // this area and stay in view.
    auto* defilement = new QScrollArea(this);
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    racine->addWidget(defilement, 1);
    auto* formulaire = new QWidget;
    defilement->setWidget(formulaire);
    auto* f = new QVBoxLayout(formulaire);
    f->setSpacing(6);

    f->addWidget(new QLabel(QStringLiteral("Nom et Prénom *"), formulaire));
    nom_ = new QLineEdit(formulaire);
    nom_->setObjectName(QStringLiteral("champNom"));
    f->addWidget(nom_);
    erreurNom_ = libelleErreurChamp(formulaire, "erreurNom");
    f->addWidget(erreurNom_);

    auto* ligneLogin = new QHBoxLayout;
    auto* colLogin = new QVBoxLayout;
    colLogin->addWidget(new QLabel(QStringLiteral("Identifiant *"), formulaire));
    login_ = new QLineEdit(formulaire);
    login_->setObjectName(QStringLiteral("champLogin"));
    login_->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    colLogin->addWidget(login_);
    erreurLogin_ = libelleErreurChamp(formulaire, "erreurLogin");
    colLogin->addWidget(erreurLogin_);
    ligneLogin->addLayout(colLogin, 1);
    auto* colRole = new QVBoxLayout;
    colRole->addWidget(new QLabel(QStringLiteral("Fonction principale"), formulaire));
    choixRole_ = new QComboBox(formulaire);
    choixRole_->setObjectName(QStringLiteral("choixRole"));
    for (RoleUtilisateur r : tousLesRoles()) {
        // The vendeur role is offered in cash-desk mode, or when the account already holds it.
        // Without that second case findData() below would find nothing and the drop-down would
        // show no role for such an account.
        if (r == RoleUtilisateur::vendeur && !modeVenteCaisse_ && role_ != RoleUtilisateur::vendeur) continue;
        choixRole_->addItem(libelleRole(r), QVariant::fromValue(int(r)));
    }
    choixRole_->setCurrentIndex(choixRole_->findData(int(role_)));
    // activated is emitted when the user picks an item, not by setCurrentIndex(), so choisirRole()
    // can set the index itself without calling itself again.
    connect(choixRole_, &QComboBox::activated, this,
            [this](int index) { choisirRole(RoleUtilisateur(choixRole_->itemData(index).toInt())); });
    colRole->addWidget(choixRole_);
    colRole->addStretch();
    ligneLogin->addLayout(colRole, 1);
    f->addLayout(ligneLogin);

    // Label, drop-down and error line share one parent widget so that _majCaisse() hides or shows
    // them together.
    blocCaisse_ = new QWidget(formulaire);
    {
        auto* l = new QVBoxLayout(blocCaisse_);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new QLabel(QStringLiteral("Caisse *"), blocCaisse_));
        caisse_ = new QComboBox(blocCaisse_);
        caisse_->setObjectName(QStringLiteral("choixCaisse"));
        caisse_->setPlaceholderText(QStringLiteral("Choisir une caisse"));
        // The desk of the account, kept even when inactive; ids are positive, -1 is none. An
        // item shows its text as it stands (no shortcut to escape, unlike a button).
        const int choisie = utilisateur_ ? utilisateur_->caisseId.value_or(-1) : -1;
        for (const Caisse& c : caisses_)
            if (c.actif || c.id == choisie) caisse_->addItem(c.nom, c.id);
        // With no desk, or one missing from the list, the index is -1 and nothing is selected;
        // _valider() then asks for a choice when the role is caissier.
        caisse_->setCurrentIndex(choisie >= 0 ? caisse_->findData(choisie) : -1);
        l->addWidget(caisse_);
        erreurCaisse_ = libelleErreurChamp(blocCaisse_, "erreurCaisse");
        l->addWidget(erreurCaisse_);
    }
    f->addWidget(blocCaisse_);

    // This creates the link and the row layout that majPermissions() fills, so it must come before
    // the call at the end of the constructor.
    f->addWidget(_boitePermissions());

    auto* ligneMdp = new QHBoxLayout;
    auto* colMdp = new QVBoxLayout;
    colMdp->addWidget(new QLabel(nouveau ? QStringLiteral("Mot de passe *")
                                         : QStringLiteral("Nouveau mot de passe (laisser vide)"),
                                 formulaire));
    mdp_ = new ChampMotDePasse(QStringLiteral("champMdp"), QString(), formulaire);
    colMdp->addWidget(mdp_);
    erreurMdp_ = libelleErreurChamp(formulaire, "erreurMdp");
    colMdp->addWidget(erreurMdp_);
    ligneMdp->addLayout(colMdp, 1);
    auto* colConfirme = new QVBoxLayout;
    colConfirme->addWidget(new QLabel(nouveau ? QStringLiteral("Confirmer mot de passe *")
                                              : QStringLiteral("Confirmer nouveau mot de passe"),
                                      formulaire));
    mdpConfirme_ = new ChampMotDePasse(QStringLiteral("champMdpConfirme"), QString(), formulaire);
    colConfirme->addWidget(mdpConfirme_);
    erreurConfirme_ = libelleErreurChamp(formulaire, "erreurConfirme");
    colConfirme->addWidget(erreurConfirme_);
    ligneMdp->addLayout(colConfirme, 1);
    f->addLayout(ligneMdp);

    actif_ = new QCheckBox(QStringLiteral("Actif"), formulaire);
    actif_->setObjectName(QStringLiteral("interrupteurActifDialogue"));
    actif_->setChecked(utilisateur_ ? utilisateur_->actif : true);
    f->addWidget(actif_, 0, Qt::AlignRight);
    f->addStretch();

    erreurEnregistrement_ = libelleErreurChamp(this, "erreurEnregistrement");
    racine->addWidget(erreurEnregistrement_);
    const BoutonsFormulaire pied =
        boutonsFormulaire(this, {.texte = nouveau ? QStringLiteral("Créer le compte") : QStringLiteral("Enregistrer"),
                                 .nomAnnuler = QStringLiteral("annulerDialogueUtilisateur"),
                                 .nomPrincipal = QStringLiteral("validerDialogueUtilisateur"),
                                 .icone = std::nullopt});
    connect(pied.annuler, &QPushButton::clicked, this, &DialogueUtilisateur::_fermer);
    // The ring between the two buttons (after the stretch and "Annuler").
    anneau_ = new AnneauProgression(18, AppTheme::courant().primaire, this);
    anneau_->hide();
    pied.disposition->insertWidget(2, anneau_);
    valider_ = pied.enregistrer;
    connect(valider_, &QPushButton::clicked, this, &DialogueUtilisateur::sauvegarder);
    racine->addLayout(pied.disposition);

    // First name and surname are edited as one text; trimmed() drops the stray space when either
    // is empty. sauvegarder() writes the whole text back to nom and leaves prenom empty.
    if (utilisateur_) {
        nom_->setText((utilisateur_->prenom + QLatin1Char(' ') + utilisateur_->nom).trimmed());
        login_->setText(utilisateur_->login);
    }
    // First paint of the parts that depend on the role and the list; the widgets they touch must
    // all exist by now.
    _majCaisse();
    majPermissions();
}

// The form is created as a child of the sheet's panel, and _fermer() relies on that parent chain
// to find the sheet again. The sheet is already opened when it is returned.
FeuilleBas* DialogueUtilisateur::ouvrir(QWidget* contexte, std::optional<Utilisateur> utilisateur,
                                        QList<Caisse> caisses, bool modeVenteCaisse, Sauvegarde sauvegarder)
{
    auto* feuille = new FeuilleBas(contexte, 0.92, 0.92, 0.92);
    auto* dialogue = new DialogueUtilisateur(std::move(utilisateur), std::move(caisses), modeVenteCaisse,
                                             std::move(sauvegarder), feuille->panneau());
    feuille->contenu()->addWidget(dialogue);
    feuille->ouvrir();
    return feuille;
}

// Shared by the cross, the cancel button and a successful save. Walks up the parents to the
// nearest FeuilleBas and closes that; a form placed outside a sheet closes itself.
void DialogueUtilisateur::_fermer()
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* feuille = qobject_cast<FeuilleBas*>(w)) {
            feuille->close();
            return;
        }
    close();
}

// Replaces the whole list with the defaults of the new role, so boxes ticked by hand before the
// change are lost. A role that the drop-down does not offer is still taken, with the shown item
// left as it was. The tests call this directly, hence the update of the index.
void DialogueUtilisateur::choisirRole(RoleUtilisateur role)
{
    role_ = role;
    const int index = choixRole_->findData(int(role));
    if (index >= 0) choixRole_->setCurrentIndex(index);
    permissions_.remplacer(Droits::permissionsDefautRole(role, modeVenteCaisse_));
    _majCaisse();
    majPermissions();
}

// Hiding the block keeps the chosen desk, so going back to caissier finds it again; for other
// roles sauvegarder() does not store it.
void DialogueUtilisateur::_majCaisse()
{
    blocCaisse_->setVisible(role_ == RoleUtilisateur::caissier);
}

// Builds the fixed frame of the box: the header, a spare line for the link and an empty layout for
// the modules, filled by majPermissions(). The frame gets its parent when the caller adds it to
// the form's layout.
QWidget* DialogueUtilisateur::_boitePermissions()
{
    boite_ = new QFrame;
    boite_->setObjectName(QStringLiteral("boitePermissions"));
    boite_->setProperty("carte", true);
    auto* l = new QVBoxLayout(boite_);
    enteteBoite_ = new QHBoxLayout;
    auto* cadenas = new QLabel(boite_);
    cadenas->setPixmap(pixmapGlyphe(Glyphe::cadenas, 16, AppTheme::courant().primaire));
    enteteBoite_->addWidget(cadenas);
    auto* titre = new QLabel(QStringLiteral("Modules et permissions accessibles"), boite_);
    titre->setStyleSheet(QStringLiteral("font-weight: bold;"));
    enteteBoite_->addWidget(titre, 1);
    toutCocher_ = new QPushButton(boite_);
    toutCocher_->setObjectName(QStringLiteral("lienToutCocher"));
    toutCocher_->setFlat(true);
    toutCocher_->setCursor(Qt::PointingHandCursor);
    // Uses the same complet() test as the link's text in majPermissions(), so the action matches
    // the words shown.
    connect(toutCocher_, &QPushButton::clicked, this, [this] {
        if (permissions_.complet())
            permissions_.toutDecocher();
        else
            permissions_.toutCocher();
        majPermissions();
    });
    enteteBoite_->addWidget(toutCocher_);
    l->addLayout(enteteBoite_);
    ligneLien_ = new QHBoxLayout;
    ligneLien_->addStretch();
    l->addLayout(ligneLien_);
    lignesModules_ = new QVBoxLayout;
    lignesModules_->setSpacing(2);
    l->addLayout(lignesModules_);
    // Lets eventFilter() see the frame's resizes, from which it decides where the link goes.
    boite_->installEventFilter(this);
    return boite_;
}

// Serves two kinds of watched widgets: the frame, for its width, and the parts of a module's line,
// for the clicks that fold or unfold it.
bool DialogueUtilisateur::eventFilter(QObject* objet, QEvent* evenement)
{
    if (objet == boite_ && evenement->type() == QEvent::Resize) {
        // Narrow, the link takes a line of its own under the header.
        const bool enLigne = boite_->width() >= largeurLienEnLigne;
        QBoxLayout* voulu = enLigne ? enteteBoite_ : ligneLien_;
        // The link is moved when it is not yet in the wanted layout, that is when the width
        // crosses the limit: 399 puts it on its own line, 400 back in the header. Other resizes
        // leave the layouts alone.
        if (voulu->indexOf(toutCocher_) < 0) {
            (enLigne ? ligneLien_ : enteteBoite_)->removeWidget(toutCocher_);
            voulu->addWidget(toutCocher_);
        }
    }
    if (evenement->type() == QEvent::MouseButtonRelease) {
        // The frame is watched too but does not carry this property, so releases that reach it
        // fall through. The module's check box is not watched, which keeps ticking apart from
        // folding.
        const QVariant module = objet->property("moduleOuvrable");
        if (module.isValid()) {
            permissions_.basculerOuvert(module.toInt());
            majPermissions();
            // Ends the event here. Passed on from a label to its parent line, which is watched as
            // well, the same release would toggle the module a second time.
            return true;
        }
    }
    return QWidget::eventFilter(objet, evenement);
}

// Redraws the link and rebuilds every row from permissions_, so no state may be kept in the row
// widgets. Code that changes permissions_, including through the accessor, must call this
// afterwards for the screen to follow.
void DialogueUtilisateur::majPermissions()
{
    toutCocher_->setText(permissions_.complet() ? QStringLiteral("Tout décocher") : QStringLiteral("Tout cocher"));
    // takeAt() gives nullptr once the layout is empty, which ends the loop. Deleting the layout
    // item does not delete its widget, hence the two steps.
    while (QLayoutItem* item = lignesModules_->takeAt(0)) {
        // Deferred because this often runs inside a click or mouse event of one of these very
        // widgets; deleting it at once would destroy an object still in use. Until the event loop
        // runs, old and new rows are both children of the frame under the same names.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const AppTheme& t = AppTheme::courant();
    const QList<int>& codes = permissions_.permissions();
    for (const Droits::ModulePermissions& m : permissions_.modules()) {
        const bool coche = permissions_.moduleCoche(m.code);
        const bool partiel = permissions_.modulePartiel(m.code);
        const QColor couleur = coche || partiel ? t.primaire : t.texteSecondaire;
        auto* ligne = new QWidget(boite_);
        ligne->setObjectName(QStringLiteral("module%1").arg(m.code));
        auto* h = new QHBoxLayout(ligne);
        h->setContentsMargins(0, 0, 0, 0);
        auto* case_ = new QCheckBox(ligne);
        case_->setObjectName(QStringLiteral("caseModule%1").arg(m.code));
        // Needed to show the partial state. The state Qt itself moves to on a click does not
        // matter: the handler asks basculerModule() and the row is rebuilt from the list.
        case_->setTristate(true);
        case_->setCheckState(coche ? Qt::Checked : partiel ? Qt::PartiallyChecked : Qt::Unchecked);
        const int module = m.code;
        // clicked is not emitted by setCheckState(), so drawing the box does not change the list.
        // The code is captured by value because the handler runs long after the loop.
        connect(case_, &QCheckBox::clicked, this, [this, module] {
            permissions_.basculerModule(module);
            majPermissions();
        });
        h->addWidget(case_);
        auto* icone = new QLabel(ligne);
        // A module is its navigation group: the side bar's glyph of that group.
        const QString glyphe = iconeGroupe(m.code);
        icone->setObjectName(QStringLiteral("iconeModule%1").arg(m.code));
        icone->setProperty("glyphe", glyphe);
        icone->setPixmap(iconeNavigation(glyphe, couleur).pixmap(16, 16));
        h->addWidget(icone);
        auto* libelle = new QLabel(m.libelle, ligne);
        libelle->setObjectName(QStringLiteral("libelleModule%1").arg(m.code));
        libelle->setStyleSheet(QStringLiteral("color: %1;%2").arg(couleur.name(), coche || partiel ? QStringLiteral(" font-weight: bold;") : QString()));
        h->addWidget(libelle, 1);
        const bool ouvert = permissions_.ouverts().contains(m.code);
        if (!m.sousCodes.isEmpty()) {
            auto* fleche = new QLabel(ouvert ? QStringLiteral("▴") : QStringLiteral("▾"), ligne);
            h->addWidget(fleche);
            // The rest of the line opens or closes the module.
            for (QWidget* w : {static_cast<QWidget*>(ligne), static_cast<QWidget*>(libelle),
                               static_cast<QWidget*>(icone), static_cast<QWidget*>(fleche)}) {
                // Set on each widget because the filter reads it from the object that received the
                // release, which may be the line or a label in it.
                w->setProperty("moduleOuvrable", m.code);
                w->installEventFilter(this);
            }
            ligne->setCursor(Qt::PointingHandCursor);
        }
        lignesModules_->addWidget(ligne);
        // Codes of a folded module get no widgets at all; their ticks remain in the list.
        if (!ouvert) continue;
        for (const Droits::LibellePermission& p : m.sousCodes) {
            auto* sous = new QCheckBox(p.libelle, boite_);
            sous->setObjectName(QStringLiteral("code%1").arg(p.code));
            sous->setChecked(codes.contains(p.code));
            sous->setStyleSheet(QStringLiteral("margin-left: 28px;%1")
                                    .arg(codes.contains(p.code) ? QStringLiteral(" font-weight: bold;") : QString()));
            const int code = p.code;
            connect(sous, &QCheckBox::clicked, this, [this, module, code] {
                permissions_.basculerCode(module, code);
                majPermissions();
            });
            lignesModules_->addWidget(sous);
        }
    }
}

// Runs all the checks without stopping at the first failure, so every wrong field shows its
// message in one go. A field that is right passes an empty text instead. The result is true when
// none of the checks failed.
bool DialogueUtilisateur::_valider()
{
    const bool nouveau = !utilisateur_;
    const QString nom = nom_->text().trimmed();
    const QString login = login_->text().trimmed();
    montrerErreurChamp(erreurNom_, nom.isEmpty() ? QStringLiteral("Requis") : QString());
    const QString erreurLogin = login.isEmpty()                   ? QStringLiteral("Requis")
                                : login.size() < longueurMinLogin ? QStringLiteral("3 caractères minimum")
                                                                  : QString();
    montrerErreurChamp(erreurLogin_, erreurLogin);
    // The desk matters for a caissier alone; for other roles the block is hidden and an empty
    // choice is accepted.
    const bool caisseManquante = role_ == RoleUtilisateur::caissier && caisse_->currentIndex() < 0;
    montrerErreurChamp(erreurCaisse_, caisseManquante ? QStringLiteral("Caisse requise pour un caissier") : QString());
    const QString mdp = mdp_->text();
    // When editing, an empty field is accepted and means no new password; for a new account it is
    // refused, since 0 is below 6. A typed text of 3 characters is refused in both cases.
    const bool mdpCourt = nouveau ? mdp.size() < longueurMinMdp : (!mdp.isEmpty() && mdp.size() < longueurMinMdp);
    montrerErreurChamp(erreurMdp_, mdpCourt ? QStringLiteral("6 caractères minimum") : QString());
    // On an edit with the password left empty, the confirmation is not compared.
    const bool differe = (nouveau || !mdp.isEmpty()) && mdpConfirme_->text() != mdp;
    montrerErreurChamp(erreurConfirme_, differe ? QStringLiteral("Les mots de passe ne correspondent pas") : QString());
    return !nom.isEmpty() && erreurLogin.isEmpty() && !caisseManquante && !mdpCourt && !differe;
}

// Locks the form, builds the record and passes it to the callback; the answer may come at once or
// later. The form itself stores nothing.
void DialogueUtilisateur::sauvegarder()
{
    // The button is disabled during a save, but this method is public and can be called directly,
    // so the flag is what prevents a second save.
    if (enregistrement_) return;
    if (!_valider()) {
        montrerPremierRefus(this);
        return;
    }
    // Set before the callback is called: an answer given at once resets the flag, and setting it
    // afterwards would leave the form locked for good.
    enregistrement_ = true;
    erreurEnregistrement_->hide();
    valider_->setEnabled(false);
    anneau_->show();

    Utilisateur u;
    // 0 stands for an account that does not exist yet.
    u.id = utilisateur_ ? utilisateur_->id : 0;
    u.nom = nom_->text().trimmed();
    u.prenom = QString();
    u.login = login_->text().trimmed();
    u.role = role_;
    if (role_ == RoleUtilisateur::caissier && caisse_->currentIndex() >= 0) u.caisseId = caisse_->currentData().toInt();
    u.actif = actif_->isChecked();
    // Carried over because the record is built anew, and an edit would otherwise lose it.
    u.derniereConnexion = utilisateur_ ? utilisateur_->derniereConnexion : std::nullopt;
    u.permissions = permissions_.permissions();
    const QString mdp = mdp_->text().trimmed();
    const std::optional<QString> motDePasse = mdp.isEmpty() ? std::nullopt : std::optional<QString>(mdp);

    // The pointer turns null when the form is destroyed, so an answer arriving after that is
    // dropped instead of reaching a dead object.
    QPointer<DialogueUtilisateur> garde(this);
    sauvegarder_(u, motDePasse, [garde](const ReponseSauvegarde& reponse) {
        if (!garde) return;
        if (reponse.reussi) {
            // The saving flag and the disabled button are left as they are, so nothing can be
            // saved again while the sheet closes.
            garde->_fermer();
            return;
        }
        // Nothing was stored: the input stays for another try.
        garde->enregistrement_ = false;
        garde->valider_->setEnabled(true);
        garde->anneau_->hide();
        montrerErreurChamp(garde->erreurEnregistrement_,
                           reponse.texte(QStringLiteral("Erreur lors de l'enregistrement")));
    });
}
