/*
 * Shows the shop's accounts as cards under a band of counters and a search field, and runs the
 * add, edit, switch and delete actions through functions handed in by the owner. Searches, new
 * lists and finished actions end in _reconstruire, which throws the counters and cards away and
 * draws them again from utilisateurs_, recherche_, the rights and the writes still pending. State
 * must therefore be changed before that call. Replies to writes come back later through callbacks
 * that hold a QPointer, so one that arrives after the tab is destroyed is dropped.
 */
#include "screens/parametres/onglets/utilisateurs_tab.h"

#include "screens/shared/app_theme.h"
#include "core/utils/horloge.h"
#include "screens/parametres/onglets/utilisateur_dialogue.h"
#include "screens/shared/champ_recherche.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/vues_partagees.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr qint64 msParMinute = 60'000;
constexpr qint64 msParHeure = 3'600'000;
constexpr int largeurMax = 600;

// Gives a translucent colour in a form that a style sheet accepts: name() alone would drop the
// alpha, while HexArgb writes it first, as #AARRGGBB. The colour is taken by value, so the
// caller's keeps its own alpha.
QString rgba(QColor c, double alpha)
{
    c.setAlphaF(alpha);
    return c.name(QColor::HexArgb);
}

// A counter: the text and a small mark in its colour, on a 10 % tint.
QLabel* pastille(const QString& nom, const QString& texte, const QColor& couleur)
{
    auto* l = new QLabel(QStringLiteral("● ") + texte);
    l->setObjectName(nom);
    l->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 12px; "
                                    "padding: 3px 10px; font-weight: bold; }")
                         .arg(AppTheme::courant().lisible(couleur).name(), rgba(couleur, 0.10), rgba(couleur, 0.30)));
    return l;
}

// The history mark of a last login: a small clock.
QPixmap horlogeMarque(const QColor& couleur)
{
    QPixmap p(14, 14);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(couleur, 1.4));
    g.drawEllipse(QRectF(1.5, 1.5, 11, 11));
    g.drawLine(QPointF(7, 7), QPointF(7, 3.8));
    g.drawLine(QPointF(7, 7), QPointF(9.5, 8.5));
    return p;
}

// The online mark has the same 14 px frame as horlogeMarque, so the text beside it does not shift
// when one replaces the other. The 8-unit disc, from 3 to 11, is centred in it.
QPixmap pointVert(const QColor& vert)
{
    QPixmap p(14, 14);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(vert);
    g.drawEllipse(QRectF(3, 3, 8, 8));
    return p;
}

} // namespace

// Each role has its own case and there is no default, which lets a compiler warn when a role is
// added. The last return covers a value outside the enumeration.
RoleCouleur UtilisateursTab::couleurRole(RoleUtilisateur role)
{
    switch (role) {
    case RoleUtilisateur::admin: return RoleCouleur::accent;
    case RoleUtilisateur::gerant: return RoleCouleur::information;
    case RoleUtilisateur::caissier: return RoleCouleur::marque;
    case RoleUtilisateur::comptable: return RoleCouleur::cheque;
    case RoleUtilisateur::vendeur: return RoleCouleur::attention;
    }
    return RoleCouleur::marque;
}

// An account that has never connected is offline. The division drops the remainder, so the limit
// is exactly two minutes: 119 s counts as online, 120 s does not. A login time ahead of the clock
// gives a negative delay and also counts as online. libelleConnexion uses the same limit and the
// two must change together, or the mark and the text would disagree.
bool UtilisateursTab::enLigne(const std::optional<QDateTime>& derniere)
{
    return derniere && (Horloge::maintenant().toMSecsSinceEpoch() - derniere->toMSecsSinceEpoch()) / msParMinute < 2;
}

// The tests run from the shortest delay to the longest, each relying on the ones before it. A
// login 59 min 59 s ago gives "Il y a 59 min", 90 minutes give "Il y a 1h", 23 h 59 min give "Il y
// a 23h", and from 24 hours on the day and the short French month are shown, without the year.
QString UtilisateursTab::libelleConnexion(const std::optional<QDateTime>& derniere)
{
    if (!derniere) return QStringLiteral("Jamais connecté");
    const qint64 ecoule = Horloge::maintenant().toMSecsSinceEpoch() - derniere->toMSecsSinceEpoch();
    const qint64 minutes = ecoule / msParMinute; // toward zero
    if (minutes < 2) return QStringLiteral("En ligne");
    if (minutes < 60) return QStringLiteral("Il y a %1 min").arg(minutes);
    const qint64 heures = ecoule / msParHeure;
    if (heures < 24) return QStringLiteral("Il y a %1h").arg(heures);
    return QLocale(QLocale::French, QLocale::France).toString(derniere->date(), QStringLiteral("d MMM"));
}

UtilisateursTab::UtilisateursTab(QList<Utilisateur> utilisateurs, QList<Caisse> caisses, bool modeVenteCaisse,
                                 std::function<bool(int)> droit, Operations operations, QWidget* parent)
    : QWidget(parent),
      utilisateurs_(std::move(utilisateurs)),
      caisses_(std::move(caisses)),
      modeVenteCaisse_(modeVenteCaisse),
      droit_(std::move(droit)),
      operations_(std::move(operations))
{
    setObjectName(QStringLiteral("utilisateursTab"));
    auto* colonne = colonneDefilante(this, largeurMax);
    auto* c = new QVBoxLayout(colonne);
    c->setSpacing(10);

    // The counters scroll sideways when the column is narrow.
    auto* bande = new QScrollArea(colonne);
    bande->setObjectName(QStringLiteral("bandeCompteurs"));
    bande->setFrameShape(QFrame::NoFrame);
    bande->setWidgetResizable(true);
    bande->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bande->setFixedHeight(44);
    auto* contenuBande = new QWidget;
    pastilles_ = new QHBoxLayout(contenuBande);
    pastilles_->setContentsMargins(0, 4, 0, 4);
    // The content widget has its layout before it is handed over, as QScrollArea needs for the
    // content to be sized and shown.
    bande->setWidget(contenuBande);
    c->addWidget(bande);

    barreOutils_ = new QHBoxLayout;
    champRecherche_ = new ChampRecherche(colonne);
    champRecherche_->setObjectName(QStringLiteral("rechercheUtilisateur"));
    champRecherche_->setPlaceholderText(QStringLiteral("Rechercher un utilisateur…"));
    champRecherche_->setClearButtonEnabled(true);
    // Local filter: each change of the text, as typed (a leading space counts).
    connect(champRecherche_, &QLineEdit::textChanged, this, &UtilisateursTab::setRecherche);
    barreOutils_->addWidget(champRecherche_, 1);
    c->addLayout(barreOutils_);

    cartes_ = new QVBoxLayout;
    cartes_->setSpacing(8);
    c->addLayout(cartes_);
    c->addStretch();

    // Colours are written into style sheets and pixmaps when the widgets are built, so a theme
    // change needs a rebuild. This comes last because _reconstruire uses pastilles_, barreOutils_
    // and cartes_ without testing them.
    suivreTheme(this, [this](const AppTheme&) { _reconstruire(); });
}

// Replaces the list but leaves recherche_ and basculesEnCours_ alone: the filter still applies,
// and a switch whose write is pending stays locked on its new card.
void UtilisateursTab::setUtilisateurs(QList<Utilisateur> utilisateurs)
{
    utilisateurs_ = std::move(utilisateurs);
    _reconstruire();
}

void UtilisateursTab::setRecherche(const QString& texte)
{
    recherche_ = texte;
    _reconstruire();
}

// Matches the text anywhere in the full name or the login. Both sides are put in lower case, so
// "DUP" finds "Dupont". An empty search returns the whole list.
QList<Utilisateur> UtilisateursTab::filtres() const
{
    if (recherche_.isEmpty()) return utilisateurs_;
    const QString cle = recherche_.toLower();
    QList<Utilisateur> liste;
    for (const Utilisateur& u : utilisateurs_)
        if (u.nomComplet().toLower().contains(cle) || u.login.toLower().contains(cle)) liste.append(u);
    return liste;
}

// Draws the tab from its current state. The counters and cards are made anew, while the search
// field stays, so the user can go on typing during the rebuilds that each character causes.
void UtilisateursTab::_reconstruire()
{
    const AppTheme& t = AppTheme::courant();
    // Items and widgets are freed separately: deleting a layout item does not delete its widget,
    // and the stretch has no widget at all. Widgets go through deleteLater because a rebuild can
    // be started by a signal of one of them, such as a card's switch, which must outlive its own
    // handler.
    while (QLayoutItem* item = pastilles_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    int actifs = 0;
    int admins = 0;
    // The counters cover the whole list, whatever the search, so they do not move while the user
    // types.
    for (const Utilisateur& u : utilisateurs_) {
        actifs += u.actif ? 1 : 0;
        admins += u.role == RoleUtilisateur::admin ? 1 : 0;
    }
    pastilles_->addWidget(pastille(QStringLiteral("pastilleTotal"),
                                   QStringLiteral("%1 utilisateurs").arg(utilisateurs_.size()),
                                   AppTheme::courant().primaireTexte));
    pastilles_->addWidget(pastille(QStringLiteral("pastilleActifs"), QStringLiteral("%1 actifs").arg(actifs),
                                   roleCouleur(RoleCouleur::succes).texte));
    pastilles_->addWidget(pastille(QStringLiteral("pastilleAdmins"),
                                   QStringLiteral("%1 admin%2").arg(admins).arg(admins >= 2 ? QStringLiteral("s") : QString()),
                                   roleCouleur(RoleCouleur::accent).texte));
    pastilles_->addStretch();

    // "Ajouter" follows the right at each build.
    const bool peutAjouter = droit_ && droit_(914);
    // The button outlives rebuilds and is made or removed only when the right has changed. Without
    // a droit_ function the right counts as refused.
    if (peutAjouter && !ajouter_) {
        ajouter_ = new QPushButton(iconeGlyphe(Glyphe::personne, AppTheme::courant().surPlein), QStringLiteral("Ajouter"), this);
        ajouter_->setObjectName(QStringLiteral("ajouterUtilisateur"));
        ajouter_->setProperty("plein", true);
        connect(ajouter_, &QPushButton::clicked, this, [this] { ouvrirFormulaire(); });
        barreOutils_->addWidget(ajouter_);
    } else if (!peutAjouter && ajouter_) {
        delete ajouter_;
        ajouter_ = nullptr;
    }

    while (QLayoutItem* item = cartes_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const QList<Utilisateur> liste = filtres();
    if (liste.isEmpty()) {
        auto* vide = new QLabel(QStringLiteral("Aucun utilisateur trouvé"), this);
        vide->setObjectName(QStringLiteral("aucunUtilisateur"));
        vide->setAlignment(Qt::AlignCenter);
        vide->setStyleSheet(QStringLiteral("color: %1; padding: 24px;").arg(t.texteSecondaire.name()));
        cartes_->addWidget(vide);
        return;
    }
    for (const Utilisateur& u : liste) cartes_->addWidget(_carte(u));
}

// The reference u is used only during the call: the handlers keep copies, since the list can be
// replaced before a click. The avatar turns grey for an inactive account, while the role badge
// keeps its colour.
QWidget* UtilisateursTab::_carte(const Utilisateur& u)
{
    const AppTheme& t = AppTheme::courant();
    const TeinteRole& couleur = roleCouleur(couleurRole(u.role));
    const TeinteRole& gris = roleCouleur(RoleCouleur::neutre); // an account switched off
    auto* carte = new QFrame(this);
    carte->setObjectName(QStringLiteral("carteUtilisateur"));
    carte->setProperty("utilisateurId", u.id);
    carte->setProperty("carte", true);
    if (!u.actif)
        carte->setStyleSheet(QStringLiteral("QFrame#carteUtilisateur { border: 1px solid %1; }").arg(rgba(gris.texte, 0.4)));
    auto* h = new QHBoxLayout(carte);
    h->setContentsMargins(12, 10, 12, 10);

    auto* avatar = new QLabel(u.initiales(), carte);
    avatar->setObjectName(QStringLiteral("avatar"));
    avatar->setFixedSize(44, 44);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setTextFormat(Qt::PlainText);
    avatar->setStyleSheet(QStringLiteral("QLabel { border-radius: 22px; background: %1; color: %2; font-weight: bold; }")
                              .arg(u.actif ? couleur.pale.name() : gris.pale.name(),
                                   u.actif ? couleur.texte.name() : gris.texte.name()));
    h->addWidget(avatar);

    auto* textes = new QVBoxLayout;
    textes->setSpacing(2);
    auto* nom = libelleBrut(new QLabel(carte));
    nom->setObjectName(QStringLiteral("nomUtilisateur"));
    nom->setStyleSheet(QStringLiteral("font-weight: bold;"));
    // The name is cut with an ellipsis beyond 300 px, so that a long one does not widen the card;
    // the tooltip gives it in full.
    nom->setText(nom->fontMetrics().elidedText(u.nomComplet(), Qt::ElideRight, 300));
    nom->setToolTip(infobulleBrute(u.nomComplet()));
    textes->addWidget(nom);
    auto* ligneRole = new QHBoxLayout;
    auto* badgeRole = new QLabel(libelleRole(u.role), carte);
    badgeRole->setObjectName(QStringLiteral("badgeRole"));
    badgeRole->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 6px; padding: 1px 6px; "
                                            "font-size: 11px; }")
                                 .arg(couleur.plein.name(), couleur.surPlein.name()));
    ligneRole->addWidget(badgeRole);
    if (!u.permissions.isEmpty()) {
        const int n = int(u.permissions.size());
        auto* nombre = new QLabel(QStringLiteral("%1 permission%2").arg(n).arg(n >= 2 ? QStringLiteral("s") : QString()), carte);
        nombre->setObjectName(QStringLiteral("nombrePermissions"));
        nombre->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(t.texteSecondaire.name()));
        ligneRole->addWidget(nombre);
    }
    ligneRole->addStretch();
    textes->addLayout(ligneRole);
    auto* login = libelleBrut(new QLabel(u.login, carte));
    login->setObjectName(QStringLiteral("loginUtilisateur"));
    login->setStyleSheet(QStringLiteral("color: %1;").arg(t.texteSecondaire.name()));
    textes->addWidget(login);
    auto* ligneConnexion = new QHBoxLayout;
    auto* marque = new QLabel(carte);
    marque->setObjectName(enLigne(u.derniereConnexion) ? QStringLiteral("pointEnLigne") : QStringLiteral("marqueHistorique"));
    marque->setPixmap(enLigne(u.derniereConnexion) ? pointVert(roleCouleur(RoleCouleur::succes).texte) : horlogeMarque(t.texteSecondaire));
    ligneConnexion->addWidget(marque);
    auto* connexion = new QLabel(libelleConnexion(u.derniereConnexion), carte);
    connexion->setObjectName(QStringLiteral("derniereConnexion"));
    connexion->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(t.texteSecondaire.name()));
    ligneConnexion->addWidget(connexion);
    ligneConnexion->addStretch();
    textes->addLayout(ligneConnexion);
    h->addLayout(textes, 1);

    const bool peutModifier = droit_ && droit_(915);
    const bool peutSupprimer = droit_ && droit_(916);
    const int id = u.id;

    auto* interrupteur = new QCheckBox(carte);
    interrupteur->setObjectName(QStringLiteral("interrupteurActif"));
    interrupteur->setAccessibleName(QStringLiteral("Actif"));
    // The state is set before the signal is connected, so drawing a card does not start a write.
    interrupteur->setChecked(u.actif);
    // While a write is pending the rebuilt switch is disabled, which prevents a second change
    // before the first is answered.
    interrupteur->setEnabled(peutModifier && !basculesEnCours_.contains(id));
    connect(interrupteur, &QCheckBox::toggled, this, [this, id](bool actif) { basculerActif(id, actif); });
    h->addWidget(interrupteur);

    auto* modifier = new QToolButton(carte);
    modifier->setObjectName(QStringLiteral("modifierUtilisateur"));
    modifier->setText(QStringLiteral("✎"));
    modifier->setToolTip(QStringLiteral("Modifier"));
    modifier->setAutoRaise(true);
    modifier->setEnabled(peutModifier);
    connect(modifier, &QToolButton::clicked, this, [this, u] { ouvrirFormulaire(u); });
    h->addWidget(modifier);

    const bool estAdmin = u.role == RoleUtilisateur::admin;
    auto* supprimer = new QToolButton(carte);
    supprimer->setObjectName(QStringLiteral("supprimerUtilisateur"));
    supprimer->setText(QStringLiteral("✕"));
    supprimer->setAutoRaise(true);
    supprimer->setToolTip(estAdmin ? QStringLiteral("Impossible de supprimer un admin") : QStringLiteral("Supprimer"));
    // An administrator's button is off whatever the right, and the tooltip says why.
    // confirmerSuppression tests the role again for calls that do not come from this button.
    supprimer->setEnabled(!estAdmin && peutSupprimer);
    supprimer->setProperty("danger", true);
    connect(supprimer, &QToolButton::clicked, this, [this, u] { confirmerSuppression(u); });
    h->addWidget(supprimer);
    return carte;
}

void UtilisateursTab::ouvrirFormulaire(const std::optional<Utilisateur>& utilisateur)
{
    // Without a save function the form does not open. Otherwise the form's callback holds its own
    // copy of that function, so starting a save does not reach through the tab; the tab is tested
    // only when the reply comes.
    if (!operations_.sauvegarder) return;
    QPointer<UtilisateursTab> garde(this);
    auto sauvegarder = operations_.sauvegarder;
    DialogueUtilisateur::ouvrir(
        this, utilisateur, caisses_, modeVenteCaisse_,
        [garde, sauvegarder](const Utilisateur& u, const std::optional<QString>& motDePasse, Suite suite) {
            // The list follows what the screen reads again after a stored account.
            sauvegarder(u, motDePasse, [garde, suite](const ReponseSauvegarde& reponse) {
                if (garde && suite) suite(reponse);
            });
        });
}

// Works in three steps: the question, the write, then the removal of the card. The tab is tested
// again after each wait, since it can be destroyed while the question is open or the write runs.
// Only the id is kept for the write and the removal.
void UtilisateursTab::confirmerSuppression(const Utilisateur& utilisateur)
{
    if (!operations_.supprimer || utilisateur.role == RoleUtilisateur::admin) return;
    QPointer<UtilisateursTab> garde(this);
    const int id = utilisateur.id;
    auto supprimer = operations_.supprimer;
    demanderConfirmation(
        this, QStringLiteral("Supprimer l'utilisateur ?"),
        QStringLiteral("Le compte de ") + utilisateur.nomComplet() + QStringLiteral(" sera définitivement supprimé."),
        QStringLiteral("Supprimer"),
        [garde, id, supprimer](bool oui) {
            if (!oui || !garde) return;
            supprimer(id, [garde, id](const ReponseSauvegarde& reponse) {
                if (!garde) return;
                if (!reponse.reussi) {
                    // The row is still there: its card stays.
                    SnackBar::afficher(garde, reponse.texte(QStringLiteral("Erreur lors de la suppression")),
                                       SnackBar::Type::erreur);
                    return;
                }
                // The owner may already have handed in a list without this account before
                // answering; removeIf then finds nothing to remove.
                garde->utilisateurs_.removeIf([id](const Utilisateur& u) { return u.id == id; });
                garde->_reconstruire();
            });
        },
        true);
}

// Shows the new state at once and has it confirmed afterwards. The id is put in basculesEnCours_
// before the rebuild so that the new card has its switch locked, and a second call for the same
// account is ignored until the reply.
void UtilisateursTab::basculerActif(int id, bool actif)
{
    if (!operations_.basculerActif || basculesEnCours_.contains(id)) return;
    basculesEnCours_.insert(id);
    for (Utilisateur& u : utilisateurs_)
        if (u.id == id) u.actif = actif;
    _reconstruire();
    QPointer<UtilisateursTab> garde(this);
    operations_.basculerActif(id, actif, [garde, id, actif](const ReponseSauvegarde& reponse) {
        if (!garde) return;
        // The id leaves the set on success and on failure alike, before the final rebuild, or the
        // switch would stay locked.
        garde->basculesEnCours_.remove(id);
        // A refused write puts the switch back: the account is as stored, and the refusal said.
        if (!reponse.reussi) {
            // The value before the change is the opposite of the one asked for. If a list read
            // meanwhile no longer has the account, the loop changes nothing.
            for (Utilisateur& u : garde->utilisateurs_)
                if (u.id == id) u.actif = !actif;
            SnackBar::afficher(garde, reponse.texte(QStringLiteral("Erreur lors de l'enregistrement")),
                               SnackBar::Type::erreur);
        }
        garde->_reconstruire();
    });
}
