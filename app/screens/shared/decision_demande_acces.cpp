/*
 * Runs the dialog in which a user accepts or refuses one access request, and gives the label and
 * icon of a platform. afficherDecisionDemandeAcces creates the dialog and opens it without
 * blocking; a click on a decision button goes to decider, which does the database work in a task
 * and comes back to handlers on the dialog. The flags occupe_, accepterBloque_ and refuserBloque_
 * decide together which buttons are usable, and majOccupe must run after a change to them for the
 * buttons to follow. A recorded decision closes the dialog, whose finished signal is what tells
 * the caller.
 */
#include "screens/shared/vues_partagees.h"
#include "screens/shared/decision_demande_acces.h"

#include "screens/shared/app_theme.h"
#include "core/tablette/chiffrement_tablette.h"
#include "core/utils/formatters.h"
#include "screens/shared/responsive.h"
#include "core/utils/tache.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/dialogue_voile.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"
#include "services/base/auth_service.h"
#include "services/base/credentials_service.h"
#include "services/base/database_service.h"
#include "services/reseau_tablette/demande_acces_service.h"
#include "services/base/services_application.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// What the worker of a decision hands back: recorded, or that the statement went out and
// no answer came (the decision may be recorded).
struct IssueDecision {
    // False by default, so that a plain IssueDecision{} means the decision was recorded; true
    // comes with the message to show.
    bool inconnue = false;
    QString message;
};

// A scrolling area that asks for the whole height of its content (at its fixed width), so
// that it scrolls only when the window is too low.
class DefilementAjuste : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // The width is settled first, because the height of the wrapped labels depends on it. A
    // content with a fixed width of 380 gives a hint of 380 by the height its text needs at 380,
    // plus the frame; without a content the base class answers.
    QSize sizeHint() const override
    {
        QWidget* contenu = widget();
        if (!contenu) return QScrollArea::sizeHint();
        QSize taille = contenu->sizeHint();
        if (contenu->maximumWidth() < QWIDGETSIZE_MAX) taille.setWidth(contenu->maximumWidth());
        if (contenu->hasHeightForWidth()) taille.setHeight(contenu->heightForWidth(taille.width()));
        const int cadre = 2 * frameWidth();
        return taille + QSize(cadre, cadre);
    }

    // Asks the box again for room once the content has settled (styles polished, a line
    // shown or hidden): the area does not follow its content's preferred size by itself.
    void suivreContenu()
    {
        // The zero delay lets the events already queued run first, and the area as context drops
        // the call if it is destroyed meanwhile. The content's layout keeps its computed sizes, so
        // it is invalidated before updateGeometry makes the parent layout ask for sizeHint again.
        QTimer::singleShot(0, this, [this] {
            if (QWidget* contenu = widget(); contenu && contenu->layout()) contenu->layout()->invalidate();
            updateGeometry();
        });
    }
};

// The dialog behind afficherDecisionDemandeAcces.
class DialogDecision : public DialogueVoile {
public:
    DialogDecision(QWidget* contexte, ServicesApplication& services, const DemandeAcces& demande, bool depuisAlerte,
                   std::function<void(bool)> fini);

protected:
    void keyPressEvent(QKeyEvent* evenement) override;
    void showEvent(QShowEvent* evenement) override
    {
        DialogueVoile::showEvent(evenement);
        defilement_->suivreContenu();
    }

private:
    void decider(bool accepter);
    QString decideur() const;
    void montrerErreur(const QString& message);
    void majOccupe();

    // Becomes null by itself when the caller's widget is destroyed; it is tested before the caller
    // is told and before the snack bar is shown.
    QPointer<QWidget> contexte_;
    // Held by reference, and the running task keeps pointers to its members: it must outlive both
    // the dialog and the task.
    ServicesApplication& services_;
    // A copy, because the caller's request may be gone once the dialog is open: the watcher passes
    // an element of a list that lives only as long as its handler.
    DemandeAcces demande_;
    // True from an accepted click until one of the task's handlers runs; meanwhile it holds back
    // the three buttons, Escape and a second decision.
    bool occupe_ = false;
    // A decision whose outcome is unknown: its button stays disabled until the dialog closes.
    bool accepterBloque_ = false;
    bool refuserBloque_ = false;
    // The widgets below are made in the constructor as descendants of the box, and Qt deletes them
    // with it.
    DefilementAjuste* defilement_;
    QLabel* erreur_;
    QPushButton* fermer_;
    QPushButton* refuser_;
    QPushButton* accepter_;
    // A child of the "Accepter" button that no layout places: majOccupe moves it by hand each time
    // it is shown.
    AnneauProgression* anneau_;
};

// The parent is the whole window of contexte rather than contexte itself. A null contexte gives a
// dialog without parent, and then neither fini nor the snack bar runs, since both depend on
// contexte_.
DialogDecision::DialogDecision(QWidget* contexte, ServicesApplication& services, const DemandeAcces& demande,
                               bool depuisAlerte, std::function<void(bool)> fini)
    : DialogueVoile(contexte ? contexte->window() : nullptr, false, 16), contexte_(contexte), services_(services),
      demande_(demande)
{
    setObjectName(QStringLiteral("dialogDecisionDemandeAcces"));
    // Nobody keeps a pointer to the dialog after it is opened, so closing it has to free it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Demande d'accès"));
    const int largeur = int(responsiveDialogWidth(contexte, 380));

    QFrame* carte = boite();
    carte->setObjectName(QStringLiteral("carteDialogue"));
    carte->setProperty("carte", true);
    auto* c = new QVBoxLayout(carte);
    c->setContentsMargins(24, 20, 24, 16);
    c->setSpacing(10);

    const EnteteDialogue entete = enteteDialogue(carte, iconePlateforme(demande.plateforme), QStringLiteral("Demande d'accès"));
    entete.icone->setObjectName(QStringLiteral("iconePlateforme"));
    c->addLayout(entete.disposition);

    // The content scrolls when the window is too low for it.
    auto* defilement = new DefilementAjuste(carte);
    defilement_ = defilement;
    defilement->setFrameShape(QFrame::NoFrame);
    // The area stretches the content to its viewport, so the error line finds room when it appears
    // and the final stretch of the layout takes what is left.
    defilement->setWidgetResizable(true);
    defilement->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    defilement->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    defilement->viewport()->setAutoFillBackground(false);
    auto* contenu = new QWidget(defilement);
    contenu->setObjectName(QStringLiteral("contenuDecision"));
    // The id selector keeps the rule on this widget; a property without a selector would also
    // apply to the labels inside it.
    contenu->setStyleSheet(QStringLiteral("QWidget#contenuDecision { background: transparent; }"));
    contenu->setFixedWidth(largeur);
    auto* v = new QVBoxLayout(contenu);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    // Adds one centred, wrapping label at the bottom of the column, so the order of the calls is
    // the order on screen.
    const auto ligne = [&](const QString& texte, const char* nom) {
        auto* l = libelleBrut(new QLabel(texte, contenu));
        l->setObjectName(QString::fromLatin1(nom));
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignHCenter);
        v->addWidget(l);
        return l;
    };

    auto* question = ligne(QStringLiteral("« %1 » demande à se connecter à la base de données.").arg(demande.nomPoste),
                           "question");
    question->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 600;"));

    // A part that is missing leaves no stray separator: a "windows" request with no source and no
    // valid date reads just "PC Windows".
    QStringList details{libellePlateforme(demande.plateforme)};
    if (!demande.ipSource.isEmpty()) details << demande.ipSource;
    if (demande.createdAt && demande.createdAt->isValid())
        details << QStringLiteral("demandé à %1").arg(Formatters::heure(*demande.createdAt));
    auto* origine = ligne(details.join(QStringLiteral(" · ")), "origine");
    auto* libelleCode = ligne(QStringLiteral("Code de vérification"), "libelleCode");
    v->addSpacing(4);

    // Computed here from the key the request carries; this is the text the user compares with the
    // one shown on the asking machine.
    auto* code = ligne(ChiffrementTablette::codeVerification(demande.clePublique), "codeVerification");
    QFont chiffres = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    chiffres.setPointSize(24);
    chiffres.setBold(true);
    code->setFont(chiffres);
    code->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* avis = new QFrame(contenu);
    avis->setObjectName(QStringLiteral("avisDecision"));
    auto* a = new QVBoxLayout(avis);
    a->setContentsMargins(12, 10, 12, 10);
    auto* texteAvis = libelleBrut(new QLabel(
        QStringLiteral("N'acceptez que si le même code s'affiche sur le poste qui demande l'accès. Accepter donne à ce "
                       "poste l'accès complet aux données (ventes, stock, comptes)."),
        avis));
    texteAvis->setObjectName(QStringLiteral("texteAvis"));
    texteAvis->setWordWrap(true);
    a->addWidget(texteAvis);
    v->addWidget(avis);

    erreur_ = libelleBrut(new QLabel(contenu));
    erreur_->setObjectName(QStringLiteral("erreurDecision"));
    erreur_->setWordWrap(true);
    erreur_->setAlignment(Qt::AlignHCenter);
    // Hidden until montrerErreur gets a text, so that an empty line takes no room.
    erreur_->hide();
    v->addWidget(erreur_);
    v->addStretch();
    defilement->setWidget(contenu);
    // Room for the vertical bar is added beside the content, whose width is fixed: with a content
    // of 380 and a bar of 15 the area asks for at least 395. Without it the bar would cut the
    // text, as horizontal scrolling is off.
    defilement->setMinimumWidth(largeur + defilement->verticalScrollBar()->sizeHint().width());
    c->addWidget(defilement, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    fermer_ = new QPushButton(depuisAlerte ? QStringLiteral("Plus tard") : QStringLiteral("Fermer"), carte);
    fermer_->setObjectName(QStringLiteral("boutonFermer"));
    fermer_->setFlat(true);
    refuser_ = new QPushButton(QStringLiteral("Refuser"), carte);
    refuser_->setObjectName(QStringLiteral("boutonRefuser"));
    refuser_->setFlat(true);
    accepter_ = new QPushButton(QStringLiteral("Accepter"), carte);
    accepter_->setObjectName(QStringLiteral("boutonAccepter"));
    accepter_->setMinimumWidth(120);
    // Qt makes the push buttons of a dialog auto-default, so Enter could press this one; access
    // must not be granted by a stray Enter.
    accepter_->setAutoDefault(false);
    anneau_ = new AnneauProgression(16, AppTheme::courant().surPlein, accepter_);
    anneau_->setAttribute(Qt::WA_TransparentForMouseEvents);
    anneau_->hide();
    actions->addWidget(fermer_);
    actions->addWidget(refuser_);
    actions->addWidget(accepter_);
    c->addLayout(actions);

    // The lambda copies the pointers of the local labels, which stay valid as long as carte
    // because they are its descendants.
    suivreTheme(carte, [=, this](const AppTheme& th) {
        const QString secondaire = QStringLiteral("color: %1;").arg(th.texteSecondaire.name());
        origine->setStyleSheet(secondaire + QStringLiteral(" font-size: 12px;"));
        libelleCode->setStyleSheet(secondaire);
        QColor teinte = th.attention;
        // The tint is the warning colour at about 20 % on the dark theme (50 of 255) and 12 % on
        // the light one (30 of 255). It has to be written as HexArgb below, since the plain colour
        // name drops the alpha.
        teinte.setAlpha(th.sombre ? 50 : 30);
        avis->setStyleSheet(QStringLiteral("QFrame#avisDecision { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                .arg(teinte.name(QColor::HexArgb), th.attention.name()));
        texteAvis->setStyleSheet(QStringLiteral("color: %1;").arg(th.texte.name()));
        erreur_->setStyleSheet(QStringLiteral("color: %1;").arg(th.erreur.name()));
        fermer_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        refuser_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; font-weight: 600; }"
                                               "QPushButton:disabled { color: %2; }")
                                    .arg(th.erreur.name(), th.texteSecondaire.name()));
        // White on the light theme's green; on the dark theme's lighter green, the ink that reads.
        accepter_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %3; border: none; border-radius: 6px; "
                                                "font-weight: 600; padding: 6px 14px; }"
                                                "QPushButton:disabled { background: %2; }")
                                     .arg(th.succes.name(), th.succes.lighter(140).name(), th.texteSurPlein(th.succes).name()));
        // The check icon is painted in a theme colour, so it is drawn again with the styles; the
        // flags themselves do not change.
        majOccupe();
    });

    // Closing without a decision goes through reject, so finished carries Rejected and the caller
    // gets fini(false).
    connect(fermer_, &QPushButton::clicked, this, &QDialog::reject);
    connect(refuser_, &QPushButton::clicked, this, [this] { decider(false); });
    connect(accepter_, &QPushButton::clicked, this, [this] { decider(true); });
    // Told once, when it closes, unless the caller is gone.
    connect(this, &QDialog::finished, this, [this, fini = std::move(fini)](int resultat) {
        if (fini && contexte_) fini(resultat == QDialog::Accepted);
    });
}

void DialogDecision::keyPressEvent(QKeyEvent* evenement)
{
    // Escape waits for the decision that runs.
    if (evenement->key() == Qt::Key_Escape && occupe_) return;
    DialogueVoile::keyPressEvent(evenement);
}

// The name recorded with the decision. Without a full name it falls back on the account number,
// such as "Utilisateur N° 7", and on "?" when no user is logged in, so it is never empty.
QString DialogDecision::decideur() const
{
    const QString nom = services_.auth.userNomComplet();
    if (!nom.isEmpty()) return nom;
    const std::optional<int> id = services_.auth.userId();
    return QStringLiteral("Utilisateur N° %1").arg(id ? QString::number(*id) : QStringLiteral("?"));
}

// Drops one leading "Exception: " and shows the rest: "Exception: refus" reads "refus". An empty
// text hides the line, which is how decider clears the previous failure. The area is then asked to
// follow the content's new height.
void DialogDecision::montrerErreur(const QString& message)
{
    static const QString prefixe = QStringLiteral("Exception: ");
    QString texte = message;
    if (texte.startsWith(prefixe)) texte.remove(0, prefixe.size());
    erreur_->setText(texte);
    erreur_->setVisible(!texte.isEmpty());
    defilement_->suivreContenu();
}

// Applies the flags to the buttons, the icon and the ring; it reads them only when called, so set
// a flag first and call it afterwards.
void DialogDecision::majOccupe()
{
    fermer_->setEnabled(!occupe_);
    refuser_->setEnabled(!occupe_ && !refuserBloque_);
    accepter_->setEnabled(!occupe_ && !accepterBloque_);
    // While busy, the progress ring stands where the check icon was (a blank icon keeps its room).
    constexpr int taille = 16;
    if (occupe_) {
        QPixmap vide(taille, taille);
        vide.fill(Qt::transparent);
        accepter_->setIcon(QIcon(vide));
    } else {
        accepter_->setIcon(iconeGlyphe(Glyphe::coche, AppTheme::courant().surPlein));
    }
    accepter_->setIconSize(QSize(taille, taille));
    anneau_->setVisible(occupe_);
    if (occupe_) {
        // Centres icon and text as one block and puts the ring at its left end: in a button 120
        // wide with a text of 60, the block is 16 + 4 + 60 = 80 and the ring starts at 20. The
        // lower bound of 0 keeps it inside when the text is wider than the button.
        const int texte = QFontMetrics(accepter_->font()).horizontalAdvance(accepter_->text());
        const int ensemble = taille + 4 + texte;
        anneau_->move(std::max(0, (accepter_->width() - ensemble) / 2), (accepter_->height() - anneau_->height()) / 2);
    }
}

// Starts the decision and ends in one of three ways: recorded, the dialog closes; outcome unknown,
// the message is shown and the button used stays disabled; failed, the message is shown and the
// button can be used again.
void DialogDecision::decider(bool accepter)
{
    if (occupe_) return;
    occupe_ = true;
    montrerErreur(QString());
    majOccupe();
    // What the task needs is gathered here, on the GUI thread, and captured by value without
    // `this`, since the dialog may be closed while the task runs. Session and name are thus those
    // of the moment of the click, even if the user logs out meanwhile.
    DatabaseService* db = &services_.db;
    CredentialsService* coffre = &services_.coffre;
    const SessionAuth session = services_.auth.session();
    const QString par = decideur();
    const DemandeAcces demande = demande_;
    // Closed meanwhile: the dialog is gone and neither handler runs.
    lancerTache(
        this,
        [db, coffre, session, par, demande, accepter] {
            try {
                DemandeAccesService service(db);
                if (accepter) service.accepter(session, demande, par, *coffre);
                else service.refuser(session, demande, par);
                return IssueDecision{};
            } catch (const ErreurBd& e) {
                // Sent, and no answer came: the decision may be recorded.
                if (!e.issueInconnue() && e.nature() != ErreurBd::Nature::ConnexionPendant) throw;
                // Returned rather than thrown, so that it reaches the result handler, which can
                // lock the button; a rethrown error reaches the message handler, which locks
                // nothing.
                return IssueDecision{true, ErreurBd::messageIssueInconnue()};
            }
        },
        [this, accepter](const IssueDecision& issue) {
            occupe_ = false;
            if (issue.inconnue) {
                (accepter ? accepterBloque_ : refuserBloque_) = true;
                // The lock was set just before, so this call brings back "Fermer" and the other
                // decision, unless that one is locked too, but not the button just used.
                majOccupe();
                montrerErreur(issue.message);
                return;
            }
            majOccupe();
            // Name and widget are copied out before accept, which closes the dialog and runs
            // fini(true) on the way. What fini does may destroy the caller's widget, hence the
            // guarded pointer and the test after it.
            const QString nom = demande_.nomPoste;
            const QPointer<QWidget> dessous = contexte_;
            accept();
            if (dessous)
                SnackBar::afficher(dessous,
                                   accepter ? QStringLiteral("« %1 » est maintenant autorisé.").arg(nom)
                                            : QStringLiteral("Demande de « %1 » refusée.").arg(nom),
                                   SnackBar::Type::succes);
        },
        [this](const QString& message) {
            // No lock is set on this path, so the same decision can be tried again at once.
            occupe_ = false;
            majOccupe();
            montrerErreur(message);
        });
}

} // namespace

void afficherDecisionDemandeAcces(QWidget* contexte, ServicesApplication& services, const DemandeAcces& demande,
                                  bool depuisAlerte, std::function<void(bool)> fini)
{
    auto* dialogue = new DialogDecision(contexte, services, demande, depuisAlerte, std::move(fini));
    // The screen that opened it goes (the session ended): the dialog goes with it, untold.
    if (contexte) QObject::connect(contexte, &QObject::destroyed, dialogue, &QObject::deleteLater);
    // Returns immediately, with the dialog still open; the outcome reaches the caller only through
    // fini.
    dialogue->open();
}

// The comparison is exact and case-sensitive: "android" is translated, while "Android" would come
// out as stored.
QString libellePlateforme(const QString& plateforme)
{
    if (plateforme == QStringLiteral("android")) return QStringLiteral("Téléphone Android");
    if (plateforme == QStringLiteral("windows")) return QStringLiteral("PC Windows");
    if (plateforme.isEmpty()) return QStringLiteral("Appareil");
    return plateforme;
}

Glyphe iconePlateforme(const QString& plateforme)
{
    // The same exact test, so an empty platform, labelled "Appareil", gets the computer.
    return plateforme == QStringLiteral("android") ? Glyphe::telephone : Glyphe::ordinateur;
}
