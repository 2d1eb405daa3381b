/*
 * Runs the dialog by which a station asks a server for access, from typing a name and address to
 * storing the password it gets back. A user action or a worker's answer changes the state fields
 * on the GUI thread, then one method redraws the widgets from those fields. Searching, preparing
 * the key pair, checking the request and saving the password run as background tasks that work on
 * copies or on service objects. A counter, raised when the follow-up starts or stops, tells a
 * current answer from an outdated one. An accepted request closes the dialog as accepted once the
 * password is stored and a connection has been tried, whatever that connection gave.
 */
#include "screens/auth/dialog_demande_acces.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/responsive.h"
#include "core/utils/tache.h"
#include "screens/shared/vues_partagees.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/dialogue_voile.h"
#include "screens/shared/disposition_flux.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/suivi_theme.h"
#include "services/base/credentials_service.h"
#include "services/base/database_service.h"
#include "services/reseau_tablette/demande_acces_service.h"
#include "services/reseau_tablette/pairing_service.h"
#include "services/base/services_application.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSysInfo>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

// The steps run saisie, preparation, attente, terminee. A failed preparation goes back to saisie,
// and so does "Nouvelle demande" from terminee. An acceptance adds no step: the dialog stays in
// attente while the password is saved, then closes.
enum class EtapeDemande { saisie, preparation, attente, terminee };

// Shown under the form when the pairing account's password is empty. demander() finds this out on
// its worker before any key pair is made.
const QString messageReglageManquant = QStringLiteral(
    "Le réglage mot_de_passe_jumelage manque dans config/installation.ini de ce poste : copiez la ligne "
    "depuis le poste serveur, puis recommencez.");

// The station's name as the form first offers it.
QString nomDuPoste()
{
    // An empty host name or "localhost", in upper or lower case, tells nobody which station is
    // asking, so both become "Poste". A name such as "CAISSE-2" is kept as it is.
    const QString nom = QSysInfo::machineHostName().trimmed();
    return nom.isEmpty() || nom.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Poste")
                                                                                            : nom;
}

// Makes a label owned by `parent`. Plain text matters because some labels show text typed by the
// user or returned by a service: a name like "<b>Caisse</b>" appears literally instead of being
// read as markup. `nom` becomes the object name when given, and `secondaire` sets the property a
// style sheet can select on.
QLabel* libelle(const QString& texte, QWidget* parent, const char* nom = nullptr, bool secondaire = true)
{
    auto* l = new QLabel(texte, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (secondaire) l->setProperty("role", "secondaire");
    if (nom) l->setObjectName(QLatin1String(nom));
    return l;
}

// A scrolling page whose preferred height is its content's at the page's width: the box grows
// with each step up to the window, and scrolls beyond.
class PageDefilante : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    // Only the height is worked out here; the width is the one the page already has. With no
    // frame, a width of 400 and a scroll bar of 12, the content is measured at 388, and the height
    // it needs there is the height asked for.
    QSize sizeHint() const override
    {
        const QWidget* contenu = widget();
        // Until setWidget() has been called there is no content to measure, so the base class
        // answers.
        if (!contenu) return QScrollArea::sizeHint();
        // Measured as if the scroll bar took its room, so that a height just enough at the full
        // width never brings the bar in (which would narrow the text and need more height).
        const int largeur = width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width();
        // At least the content's minimum: below it the page would scroll while the window has room.
        const int hauteur = std::max(contenu->hasHeightForWidth() ? contenu->heightForWidth(largeur) : contenu->sizeHint().height(),
                                     contenu->minimumSizeHint().height());
        // The frame was taken off the width before measuring, so its two edges are added back to
        // the height.
        return {width(), hauteur + 2 * frameWidth()};
    }
};

// The dialog by which a station without a usable password asks for access: the form, the
// key pair being made, the wait with the verification code, the end (refused or expired).
// Every service call runs on the waiting pool; the checks are 3 s apart, one at a time, and
// stop when the dialog closes.
class DialogDemandeAcces : public DialogueVoile {
public:
    // Takes `service` when one is given and makes its own when it is null. construire() must run
    // before afficherEtape(), which dereferences the widgets the first one creates.
    DialogDemandeAcces(QWidget* parent, ServicesApplication& services, std::function<void()> ancienneMethode,
                       std::shared_ptr<DemandeAccesService> service)
        : DialogueVoile(parent, false), services_(services), ancienneMethode_(std::move(ancienneMethode)),
          service_(service ? std::move(service) : std::make_shared<DemandeAccesService>())
    {
        setObjectName(QStringLiteral("dialogDemandeAcces"));
        // Qt deletes the dialog once it is done, so a pointer to it, including the one
        // ouvrirDialogDemandeAcces() returns, must not be used after closing without a guard such
        // as QPointer.
        setAttribute(Qt::WA_DeleteOnClose);
        setWindowTitle(QStringLiteral("Demander l'accès"));
        // Single shot, so a timeout starts one check and nothing more follows until that check's
        // answer starts the timer again. A repeating timer could start a check while a slow one is
        // still running.
        minuterie_.setSingleShot(true);
        connect(&minuterie_, &QTimer::timeout, this, [this] { verifier(); });
        construire();
        afficherEtape();
    }

    // In QDialog both accept() and reject() end here, so stopping the follow-up in this one place
    // covers each way of closing through them.
    void done(int resultat) override
    {
        // The checks stop at once; the request stays pending on the server.
        arreterSuivi();
        DialogueVoile::done(resultat);
    }

protected:
    // A dialog can be shown more than once, and montre_ keeps the automatic search to the first
    // time. It runs only when no server address was filled in, and the zero timer leaves it to the
    // event loop, after this show event has been handled.
    void showEvent(QShowEvent* evenement) override
    {
        DialogueVoile::showEvent(evenement);
        if (montre_) return;
        montre_ = true;
        if (hoteCtrl_->text().isEmpty()) QTimer::singleShot(0, this, [this] { rechercher(); });
    }

private:
    // The box: a scrolling page with the title, one part a step (one shown at a time) and the
    // buttons, each part built with its own connections.
    void construire()
    {
        QWidget* contenu = construirePage();
        auto* c = new QVBoxLayout(contenu);
        c->setContentsMargins(24, 20, 24, 16);
        c->setSpacing(8);
        c->addLayout(enteteDialogue(contenu, Glyphe::personneCoche, QStringLiteral("Demander l'accès")).disposition);
        c->addWidget(construireSaisie(contenu));
        c->addWidget(construirePreparation(contenu));
        c->addWidget(construireAttente(contenu));
        c->addWidget(construireTerminee(contenu));
        // Takes the spare height, so the buttons stay at the bottom when the page is taller than
        // the current step.
        c->addStretch();
        c->addLayout(construireActions(contenu));
    }

    // The card at the dialog's width and its scrolling page; returns the page's content.
    QWidget* construirePage()
    {
        QFrame* carte = boite();
        carte->setObjectName(QStringLiteral("carteDialogue"));
        carte->setProperty("carte", true);
        // The fixed width gives PageDefilante::sizeHint() a stable width to measure at, so that
        // from one step to the next only the height changes.
        carte->setFixedWidth(int(responsiveDialogWidth(parentWidget(), 400)));
        auto* racine = new QVBoxLayout(carte);
        racine->setContentsMargins(0, 0, 0, 0);
        auto* defilement = new PageDefilante(carte);
        defilement_ = defilement;
        defilement->setFrameShape(QFrame::NoFrame);
        // The content follows the viewport's width, which makes the labels wrap. This goes with
        // the horizontal scroll bar being off: wider content could not be scrolled to.
        defilement->setWidgetResizable(true);
        defilement->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        racine->addWidget(defilement);
        auto* contenu = new QWidget(defilement);
        contenu->setAutoFillBackground(false);
        defilement->setWidget(contenu);
        defilement->viewport()->setAutoFillBackground(false);
        return contenu;
    }

    // The form: the station's name, the server's address with its search and the servers
    // found, the error, the way to the pairing code.
    QWidget* construireSaisie(QWidget* contenu)
    {
        // Created before anything else because construireLigneHote(), construireRecherche() and
        // construireAncienneMethode() use saisie_ as the parent of their widgets.
        saisie_ = new QWidget(contenu);
        auto* s = new QVBoxLayout(saisie_);
        s->setContentsMargins(0, 0, 0, 0);
        s->setSpacing(6);
        s->addWidget(libelle(QStringLiteral("Ce poste va demander l'autorisation de se connecter. Un responsable l'acceptera "
                                            "depuis le serveur ou un poste déjà autorisé (Paramètres → Jumelage)."),
                             saisie_));
        s->addSpacing(4);
        s->addWidget(libelle(QStringLiteral("Nom de ce poste"), saisie_));
        nomCtrl_ = new QLineEdit(nomDuPoste(), saisie_);
        nomCtrl_->setObjectName(QStringLiteral("champNom"));
        nomCtrl_->setPlaceholderText(QStringLiteral("Caisse 2"));
        nomCtrl_->setMaxLength(100);
        QAction* iconeNom = nomCtrl_->addAction(QIcon(), QLineEdit::LeadingPosition);
        s->addWidget(nomCtrl_);
        s->addWidget(libelle(QStringLiteral("Adresse du serveur"), saisie_));
        // Filled by construireLigneHote() through its reference parameter, so that the theme
        // callback below can give both fields their icons; the two actions start with an empty
        // one.
        QAction* iconeHote = nullptr;
        s->addLayout(construireLigneHote(iconeHote));
        construireRecherche(s);
        erreur_ = libelle(QString(), saisie_, "erreurDemande", false);
        suivreTheme(erreur_, [this](const AppTheme& th) {
            erreur_->setStyleSheet(QStringLiteral("color: %1;").arg(th.erreur.name()));
        });
        s->addWidget(erreur_);
        s->addLayout(construireAncienneMethode());

        // Glyphs and rings drawn in the theme's colours follow a change of theme.
        suivreTheme(saisie_, [this, iconeNom, iconeHote](const AppTheme& th) {
            iconeNom->setIcon(iconeGlyphe(Glyphe::ordinateur, th.texteSecondaire));
            iconeHote->setIcon(iconeGlyphe(Glyphe::serveur, th.texteSecondaire));
            rechercher_->setIcon(iconeGlyphe(Glyphe::actualiser, th.primaire));
            anneauRecherche_->setCouleur(th.primaire);
        });
        // Enter in either field does what the button does. A second Enter is harmless, since
        // demander() returns at once when the step is no longer saisie.
        connect(nomCtrl_, &QLineEdit::returnPressed, this, [this] { demander(); });
        connect(hoteCtrl_, &QLineEdit::returnPressed, this, [this] { demander(); });
        return saisie_;
    }

    // The address field (the station's own server, 127.0.0.1, left empty) and the search button.
    QHBoxLayout* construireLigneHote(QAction*& iconeHote)
    {
        auto* ligneHote = new QHBoxLayout;
        const QString hote = services_.db.hote().trimmed();
        hoteCtrl_ = new QLineEdit(hote == QLatin1String("127.0.0.1") ? QString() : hote, saisie_);
        hoteCtrl_->setObjectName(QStringLiteral("champHote"));
        hoteCtrl_->setPlaceholderText(QStringLiteral("192.168.1.100"));
        hoteCtrl_->setInputMethodHints(Qt::ImhPreferNumbers | Qt::ImhNoPredictiveText);
        iconeHote = hoteCtrl_->addAction(QIcon(), QLineEdit::LeadingPosition);
        rechercher_ = new QToolButton(saisie_);
        rechercher_->setObjectName(QStringLiteral("boutonRechercher"));
        rechercher_->setToolTip(QStringLiteral("Rechercher le serveur sur le réseau"));

        rechercher_->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid palette(mid); border-radius: 6px; padding: 4px; }"));
        ligneHote->addWidget(hoteCtrl_, 1);
        ligneHote->addWidget(rechercher_);
        connect(rechercher_, &QToolButton::clicked, this, [this] { rechercher(); });
        // Connected after the field got its first text, because majPuces() uses puces_, which
        // construireRecherche() creates only later.
        connect(hoteCtrl_, &QLineEdit::textChanged, this, [this] { majPuces(); });
        return ligneHote;
    }

    // The search's ring and message, then the servers found as chips, added to the form's column.
    void construireRecherche(QVBoxLayout* s)
    {
        auto* ligneRecherche = new QHBoxLayout;
        anneauRecherche_ = new AnneauProgression(14, AppTheme::courant().primaire, saisie_);
        messageRecherche_ = libelle(QString(), saisie_, "messageRecherche");
        ligneRecherche->addWidget(anneauRecherche_);
        ligneRecherche->addWidget(messageRecherche_, 1);
        s->addLayout(ligneRecherche);
        puces_ = new QWidget(saisie_);
        puces_->setObjectName(QStringLiteral("serveursTrouves"));
        // Built with puces_ as its parent, the layout becomes that widget's layout and is owned by
        // it; majPuces() gets it back through puces_->layout().
        new DispositionFlux(puces_);
        s->addWidget(puces_);
    }

    // "J'ai un code de jumelage (ancienne méthode)": closes the dialog, then the opener's
    // callback opens the pairing-code dialog.
    QHBoxLayout* construireAncienneMethode()
    {
        auto* ancienne = new QPushButton(QStringLiteral("J'ai un code de jumelage (ancienne méthode)"), saisie_);
        ancienne->setObjectName(QStringLiteral("boutonAncienneMethode"));
        ancienne->setFlat(true);
        ancienne->setCursor(Qt::PointingHandCursor);
        ancienne->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; font-size: 12px; }"));
        auto* ligneAncienne = new QHBoxLayout;
        ligneAncienne->addWidget(ancienne);
        ligneAncienne->addStretch();
        connect(ancienne, &QPushButton::clicked, this, [this] {
            // The callback is copied to a local before reject(), so calling it does not depend on
            // the dialog's members once the dialog is closed. With an empty callback the button
            // only closes the dialog.
            const std::function<void()> suite = ancienneMethode_;
            reject();
            if (suite) suite();
        });
        return ligneAncienne;
    }

    // The key pair being made.
    QWidget* construirePreparation(QWidget* contenu)
    {
        preparation_ = new QWidget(contenu);
        auto* p = new QVBoxLayout(preparation_);
        p->setContentsMargins(0, 16, 0, 16);
        auto* anneauPrep = new AnneauProgression(28, AppTheme::courant().primaire, preparation_);
        suivreTheme(anneauPrep, [anneauPrep](const AppTheme& th) { anneauPrep->setCouleur(th.primaire); });
        p->addWidget(anneauPrep, 0, Qt::AlignHCenter);
        auto* textePrep = libelle(QStringLiteral("Préparation de la demande…"), preparation_);
        textePrep->setAlignment(Qt::AlignHCenter);
        p->addWidget(textePrep);
        return preparation_;
    }

    // The wait: the verification code, what to do with it, the request's state, the server.
    QWidget* construireAttente(QWidget* contenu)
    {
        attente_ = new QWidget(contenu);
        auto* a = new QVBoxLayout(attente_);
        a->setContentsMargins(0, 8, 0, 0);
        a->setSpacing(8);
        auto* titreCode = libelle(QStringLiteral("Code de vérification"), attente_);
        titreCode->setAlignment(Qt::AlignHCenter);
        a->addWidget(titreCode);
        // Empty until afficherEtape() fills it from the request. Its text can be selected with the
        // mouse, so the code can be copied.
        code_ = libelle(QString(), attente_, "codeVerification", false);
        code_->setAlignment(Qt::AlignHCenter);
        code_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        code_->setStyleSheet(
            QStringLiteral("font-family: monospace; font-weight: 700; font-size: 30px; letter-spacing: 4px;"));
        a->addWidget(code_);
        consigne_ = libelle(QString(), attente_, "consigne");
        consigne_->setAlignment(Qt::AlignHCenter);
        a->addWidget(consigne_);
        auto* ligneEtat = new QHBoxLayout;
        ligneEtat->addStretch();
        anneauAttente_ = new AnneauProgression(14, AppTheme::courant().primaire, attente_);
        etat_ = libelle(QString(), attente_, "etatDemande", false);
        etat_->setWordWrap(true); // "Serveur difficile à joindre — …" is wider than the box
        ligneEtat->addWidget(anneauAttente_);
        ligneEtat->addWidget(etat_);
        ligneEtat->addStretch();
        a->addLayout(ligneEtat);
        serveur_ = libelle(QString(), attente_, "serveurDemande");
        serveur_->setAlignment(Qt::AlignHCenter);
        serveur_->setStyleSheet(QStringLiteral("font-size: 11px;"));
        a->addWidget(serveur_);
        // Shows why the received password could not be stored. It stays hidden while
        // messageAttente_ is empty, and majEtat() sets both its text and its visibility.
        erreurAttente_ = libelle(QString(), attente_, "erreurAttente", false);
        erreurAttente_->setAlignment(Qt::AlignHCenter);
        suivreTheme(erreurAttente_, [this](const AppTheme& th) {
            erreurAttente_->setStyleSheet(QStringLiteral("color: %1;").arg(th.erreur.name()));
        });
        a->addWidget(erreurAttente_);
        // Registered last in this method because majEtat() writes to etat_, erreurAttente_ and
        // anneauAttente_, which must all exist by then.
        suivreTheme(attente_, [this](const AppTheme& th) {
            anneauAttente_->setCouleur(th.primaire);
            majEtat(); // the status line's grey or orange
        });
        return attente_;
    }

    // Refused or expired.
    QWidget* construireTerminee(QWidget* contenu)
    {
        terminee_ = new QWidget(contenu);
        auto* f = new QVBoxLayout(terminee_);
        f->setContentsMargins(0, 12, 0, 12);
        auto* bloque = new QLabel(terminee_);
        // A pixmap's colours are fixed when it is drawn, so it is drawn again for each theme.
        suivreTheme(bloque, [bloque](const AppTheme& th) { bloque->setPixmap(pixmapGlyphe(Glyphe::annuler, 44, th.attention)); });
        f->addWidget(bloque, 0, Qt::AlignHCenter);
        final_ = libelle(QString(), terminee_, "messageFinal", false);
        final_->setAlignment(Qt::AlignHCenter);
        f->addWidget(final_);
        return terminee_;
    }

    // "Annuler", "Fermer", "Demander l'accès", "Nouvelle demande": each step shows its own.
    QHBoxLayout* construireActions(QWidget* contenu)
    {
        auto* actions = new QHBoxLayout;
        actions->addStretch();
        annuler_ = new QPushButton(QStringLiteral("Annuler"), contenu);
        annuler_->setObjectName(QStringLiteral("boutonAnnuler"));
        annuler_->setFlat(true);
        annuler_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        fermer_ = new QPushButton(QStringLiteral("Fermer"), contenu);
        fermer_->setObjectName(QStringLiteral("boutonFermer"));
        fermer_->setFlat(true);
        fermer_->setStyleSheet(annuler_->styleSheet());
        demander_ = new QPushButton(QStringLiteral("Demander l'accès"), contenu);
        demander_->setObjectName(QStringLiteral("boutonDemander"));
        demander_->setProperty("plein", true);
        suivreTheme(demander_, [this](const AppTheme&) { demander_->setIcon(iconeGlyphe(Glyphe::envoi, AppTheme::courant().surPlein)); });
        nouvelle_ = new QPushButton(QStringLiteral("Nouvelle demande"), contenu);
        nouvelle_->setObjectName(QStringLiteral("boutonNouvelleDemande"));
        nouvelle_->setProperty("plein", true);
        for (QPushButton* b : {annuler_, fermer_, demander_, nouvelle_}) {
            // Without this, a push button in a dialog can become the default one when it takes the
            // focus. With it off, Enter in the fields is left to their returnPressed connections
            // as far as these four buttons go.
            b->setAutoDefault(false);
            actions->addWidget(b);
        }
        // Both buttons end the dialog as rejected. The accepted result comes only from
        // enregistrer(), so an opener can tell the two endings apart by the dialog's result.
        connect(annuler_, &QPushButton::clicked, this, &QDialog::reject);
        connect(fermer_, &QPushButton::clicked, this, &QDialog::reject);
        connect(demander_, &QPushButton::clicked, this, [this] { demander(); });
        connect(nouvelle_, &QPushButton::clicked, this, [this] { nouvelleDemande(); });
        return actions;
    }

    // Redraws the whole dialog from the state fields and changes none of them. Callers set etape_,
    // the messages and the request first, then call it. The preparation step shows none of the
    // four buttons.
    void afficherEtape()
    {
        saisie_->setVisible(etape_ == EtapeDemande::saisie);
        preparation_->setVisible(etape_ == EtapeDemande::preparation);
        attente_->setVisible(etape_ == EtapeDemande::attente);
        terminee_->setVisible(etape_ == EtapeDemande::terminee);
        annuler_->setVisible(etape_ == EtapeDemande::saisie || etape_ == EtapeDemande::attente);
        demander_->setVisible(etape_ == EtapeDemande::saisie);
        fermer_->setVisible(etape_ == EtapeDemande::terminee);
        nouvelle_->setVisible(etape_ == EtapeDemande::terminee);

        // A request cannot be sent during a search because the result may still replace the
        // address. demander() tests the same flag, since Enter in a field does not go through the
        // button.
        rechercher_->setEnabled(!recherche_);
        demander_->setEnabled(!recherche_);
        anneauRecherche_->setVisible(recherche_);
        if (recherche_) messageRecherche_->setText(QStringLiteral("Recherche du serveur sur le réseau…"));
        else messageRecherche_->setText(messageTrouves_);
        messageRecherche_->setVisible(recherche_ || !messageTrouves_.isEmpty());
        majPuces();
        erreur_->setText(erreurSaisie_);
        erreur_->setVisible(!erreurSaisie_.isEmpty());

        // There is no request before the first preparation succeeds, nor after "Nouvelle demande".
        // The labels then keep their old text, which is not seen because attente_ is hidden.
        if (demande_) {
            code_->setText(demande_->codeVerification());
            consigne_->setText(QStringLiteral("Un responsable doit accepter « %1 » sur le serveur ou un poste autorisé "
                                              "(Paramètres → Jumelage). Vérifiez avec lui que ce même code s'affiche "
                                              "de son côté.")
                                   .arg(demande_->nom));
            serveur_->setText(QStringLiteral("Serveur : ") + demande_->hote);
        }
        majEtat();
        final_->setText(messageFinal_);
        // Parts were just shown or hidden and texts changed, so the content's layout is recomputed
        // now. updateGeometry() then makes the parent layout ask PageDefilante::sizeHint() again,
        // and it measures the new content.
        defilement_->widget()->layout()->activate();
        defilement_->updateGeometry();
        // The box is placed again once the layouts above have taken the new height.
        QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
    }

    // The status line of the wait: whether the row is stored, whether the last check failed.
    void majEtat()
    {
        // Two facts choose the text: whether the request was sent, and whether the last check
        // failed to reach the server. Before any answer it is "Envoi de la demande…". A failure
        // without a reason gives "Serveur difficile à joindre" if the request was not yet sent and
        // "Connexion difficile" if it was. A reason from the service comes before all of these.
        const bool envoyee = demande_ && demande_->envoyee;
        const bool injoignable = dernier_ && dernier_->etat == EtatDemande::injoignable;
        QString texte;
        if (injoignable && !dernier_->motif.isEmpty())
            texte = dernier_->motif; // the server's refusal, or its account changed: checks go on
        else if (!envoyee)
            texte = injoignable ? QStringLiteral("Serveur difficile à joindre — nouvel essai d'envoi automatique…")
                                : QStringLiteral("Envoi de la demande…");
        else
            texte = injoignable ? QStringLiteral("Connexion difficile — nouvel essai automatique…")
                                : QStringLiteral("En attente d'acceptation…");
        etat_->setText(texte);
        const AppTheme& t = AppTheme::courant();
        etat_->setStyleSheet(
            QStringLiteral("color: %1;").arg((injoignable ? t.attention : t.texteSecondaire).name()));
        // A message here means that storing the password failed and that the checks have stopped,
        // so the ring that stands for work going on is hidden.
        erreurAttente_->setText(messageAttente_);
        erreurAttente_->setVisible(!messageAttente_.isEmpty());
        anneauAttente_->setVisible(messageAttente_.isEmpty());
    }

    // Throws the chips away and builds them again from trouves_, checking the one equal to the
    // address field. It runs from afficherEtape() and on each change of that field, so it must not
    // change the field itself.
    void majPuces()
    {
        auto* disposition = puces_->layout();
        // A chip may be the one whose click changed the address: it goes once its click ends.
        while (QLayoutItem* element = disposition->takeAt(0)) {
            // takeAt() hands over the layout item but not its widget, which still belongs to
            // puces_. The widget is therefore hidden and deleted separately from the item.
            if (QWidget* ancienne = element->widget()) {
                ancienne->hide();
                ancienne->deleteLater();
            }
            delete element;
        }
        // Chips are a choice, so they need at least two servers: with one, finRecherche() has
        // already put its address in the field.
        const bool montrer = !recherche_ && trouves_.size() > 1;
        puces_->setVisible(montrer);
        if (!montrer) return;
        const QString actuel = hoteCtrl_->text();
        for (const QString& adresse : trouves_) {
            auto* puce = new QPushButton(adresse, puces_);
            puce->setObjectName(QStringLiteral("puceServeur"));
            puce->setCheckable(true);
            puce->setChecked(actuel == adresse);
            puce->setAutoDefault(false);
            puce->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid palette(mid); border-radius: 12px; "
                                               "padding: 3px 10px; } QPushButton:checked { font-weight: 700; }"));
            // The address is captured by value because the loop's reference ends with the
            // iteration. Putting a different address in the field triggers textChanged, and
            // majPuces() rebuilds the row with the matching chip checked.
            connect(puce, &QPushButton::clicked, this, [this, adresse] { hoteCtrl_->setText(adresse); });
            disposition->addWidget(puce);
        }
    }

    // Starts one search at a time, and only from the form. The earlier results and messages are
    // cleared first, so the list being replaced is not offered while the search runs.
    void rechercher()
    {
        if (recherche_ || etape_ != EtapeDemande::saisie) return;
        recherche_ = true;
        messageTrouves_.clear();
        trouves_.clear();
        erreurSaisie_.clear();
        afficherEtape();
        // The worker gets this pointer and its own share of the service, not the dialog. The
        // application's services must therefore outlive a search still running after the dialog
        // closes.
        DatabaseService* db = &services_.db;
        lancerTache(
            this, [service = service_, db] { return service->rechercherServeurs(*db); },
            [this](const QStringList& trouves) { finRecherche(trouves); },
            // Fallback: a failed search finds no server; its address can still be typed or scanned.
            [this](const QString&) { finRecherche({}); });
    }

    // Ends a search, whether it succeeded or failed; a failure arrives as an empty list. One
    // server goes straight into the address field and replaces its text, while none or several
    // leave the field as it was.
    void finRecherche(const QStringList& trouves)
    {
        // Reset, with trouves_ set just after, before the field is touched: setText() can call
        // majPuces() at once, and it reads both.
        recherche_ = false;
        trouves_ = trouves;
        if (trouves.size() == 1) {
            hoteCtrl_->setText(trouves.first());
            messageTrouves_ = QStringLiteral("Serveur trouvé : ") + trouves.first();
        } else if (trouves.isEmpty()) {
            messageTrouves_ = QStringLiteral("Aucun serveur trouvé sur le réseau — saisissez son adresse ou scannez le QR "
                                             "affiché sur le serveur (Paramètres → Jumelage).");
        } else {
            messageTrouves_ = QStringLiteral("Plusieurs serveurs trouvés — choisissez le vôtre :");
        }
        afficherEtape();
    }

    void demander()
    {
        if (etape_ != EtapeDemande::saisie || recherche_) return;
        // Both values are trimmed before the test, so a field holding only spaces counts as empty
        // and the request carries no stray spaces.
        const QString nom = nomCtrl_->text().trimmed();
        const QString hote = hoteCtrl_->text().trimmed();
        if (nom.isEmpty() || hote.isEmpty()) {
            erreurSaisie_ = QStringLiteral("Nom du poste et adresse du serveur requis");
            afficherEtape();
            return;
        }
        // The step changes before the task starts, so a second Enter or click finds it different
        // from saisie and cannot prepare a second request.
        etape_ = EtapeDemande::preparation;
        erreurSaisie_.clear();
        afficherEtape();
        // The key pair is made on Qt's global pool; this worker only waits for it. Without the
        // restricted account's setting nothing is made: no request could be sent.
        lancerTache(
            this,
            [hote, nom]() -> std::optional<DemandeEnCours> {
                // An empty result stands for the missing setting and gets its own message below;
                // any other failure reaches the last callback with its text.
                if (PairingService::motDePasseCompteJumelage().isEmpty()) return std::nullopt;
                return DemandeAccesService::preparer(hote, nom).result();
            },
            [this](const std::optional<DemandeEnCours>& demande) {
                if (!demande) {
                    etape_ = EtapeDemande::saisie;
                    erreurSaisie_ = messageReglageManquant;
                    afficherEtape();
                    return;
                }
                // The state left by an earlier request is cleared before the step is shown, so the
                // wait opens with "Envoi de la demande…" and not with an old failure.
                demande_ = *demande;
                dernier_.reset();
                messageAttente_.clear();
                etape_ = EtapeDemande::attente;
                // Raised before verifier() copies it, so the checks of this request carry the new
                // number. The first check then starts at once instead of after a pause.
                ++suivi_;
                afficherEtape();
                verifier();
            },
            [this](const QString& message) {
                etape_ = EtapeDemande::saisie;
                erreurSaisie_ = QStringLiteral("Préparation impossible : ") + message;
                afficherEtape();
            });
    }

    // One check on a worker; the next one 3 s after it ended, never two at once.
    void verifier()
    {
        // Covers a call that comes once the request is gone or the dialog has left the wait.
        if (!demande_ || etape_ != EtapeDemande::attente) return;
        const int suivi = suivi_;
        // The worker changes this copy, so demande_ is touched only on the GUI thread. What the
        // worker learned about the sending comes back as the second half of the pair.
        DemandeEnCours copie = *demande_;
        lancerTache(
            this,
            [service = service_, copie]() mutable {
                // The call stands on its own line because verifier() may change copie.envoyee.
                // Inside make_pair the two arguments could be evaluated in either order, and the
                // flag could be read too early.
                const ResultatSuivi r = service->verifier(copie);
                return std::make_pair(r, copie.envoyee);
            },
            [this, suivi](const std::pair<ResultatSuivi, bool>& r) {
                // Drops the answer if the follow-up was stopped or restarted meanwhile, if the
                // request is gone or if the dialog is no longer visible. A dropped answer does not
                // restart the timer either.
                if (suivi != suivi_ || !demande_ || !isVisible()) return;
                // Once true, the flag stays true for this request, even if a later copy came back
                // with false.
                demande_->envoyee = demande_->envoyee || r.second;
                surSuivi(r.first);
            },
            [this, suivi](const QString&) {
                // Fallback: verifier never throws; should it, the checks go on.
                if (suivi != suivi_ || !isVisible()) return;
                minuterie_.start(DemandeAccesService::pauseSuiviMs);
            });
    }

    // Decides what follows a check. Acceptance, refusal and expiry end the follow-up; the two
    // other states are kept for the status line and start the timer again. Without that restart
    // the checks would end silently.
    void surSuivi(const ResultatSuivi& resultat)
    {
        switch (resultat.etat) {
        case EtatDemande::acceptee:
            // Stopped before saving, so no check runs or acts while the password is being stored.
            arreterSuivi();
            enregistrer(resultat.motDePasse);
            return;
        case EtatDemande::refusee:
            terminer(QStringLiteral("La demande a été refusée."));
            return;
        case EtatDemande::expiree:
            // The 30 minutes are only wording here: the service reports the expiry. If its time
            // limit changes, this text has to change with it.
            terminer(QStringLiteral("La demande a expiré : personne ne l'a acceptée dans les 30 minutes."));
            return;
        case EtatDemande::enAttente:
        case EtatDemande::injoignable:
            dernier_ = resultat;
            majEtat();
            minuterie_.start(DemandeAccesService::pauseSuiviMs);
            return;
        }
    }

    // The password received: stored on this station, then the data layer connects to the
    // request's server and the dialog closes.
    void enregistrer(const QString& motDePasse)
    {
        // The pointers, the password and the host are copied here on the GUI thread, so the two
        // workers below do not read the dialog's members. demande_ is set at this point, because
        // verifier()'s callback tests it before calling surSuivi().
        CredentialsService* coffre = &services_.coffre;
        DatabaseService* db = &services_.db;
        const QString hote = demande_->hote;
        lancerTache(
            this, [coffre, motDePasse] { coffre->setUserPwd(motDePasse); },
            [this, db, motDePasse, hote] {
                // If the dialog was closed during the storing, the password remains stored but no
                // connection is started from here.
                if (!isVisible()) return;
                // Fallback: a connection that fails now is the data layer's to tell: the login screen shows it.
                lancerTache(
                    this,
                    [db, motDePasse, hote] {
                        db->init(motDePasse);
                        db->configurerHote(hote);
                    },
                    [this] { accept(); }, [this](const QString&) { accept(); });
            },
            [this](const QString& message) {
                // Nothing more is checked; the user reads why and closes the dialog.
                messageAttente_ = message;
                // The step is still attente, so refreshing the status part is enough: it shows the
                // message and hides the ring. "Annuler" is the button left to close with.
                majEtat();
            });
    }

    // Ends a request that was refused or has expired. The message and the step are set before
    // afficherEtape(), which reads both.
    void terminer(const QString& message)
    {
        arreterSuivi();
        messageFinal_ = message;
        etape_ = EtapeDemande::terminee;
        afficherEtape();
    }

    // Goes back to the form without the old request or its messages. The name, the address and the
    // servers already found are kept, and no new search starts, so the user can ask again at once.
    void nouvelleDemande()
    {
        arreterSuivi();
        demande_.reset();
        dernier_.reset();
        messageFinal_.clear();
        messageAttente_.clear();
        etape_ = EtapeDemande::saisie;
        afficherEtape();
    }

    // Stopping the timer only prevents the next check; one already on a worker cannot be called
    // back. Raising suivi_ makes verifier()'s callbacks ignore its answer.
    void arreterSuivi()
    {
        ++suivi_; // a check under way is dropped when it answers
        minuterie_.stop();
    }

    // A reference, not a copy: the services must outlive the dialog and the tasks it started.
    ServicesApplication& services_;
    std::function<void()> ancienneMethode_;
    // Shared with the search and check tasks, so the service lives until the last of them ends,
    // even when the dialog is deleted first.
    std::shared_ptr<DemandeAccesService> service_;
    EtapeDemande etape_ = EtapeDemande::saisie;
    bool montre_ = false;
    bool recherche_ = false;
    QStringList trouves_;
    QString messageTrouves_;
    QString erreurSaisie_;
    // Set when a preparation succeeds and emptied by nouvelleDemande(). It is kept through the end
    // step.
    std::optional<DemandeEnCours> demande_;
    // The last answer that left the request open, waiting or unreachable. It is empty until the
    // first such answer, which majEtat() reads as no failure so far.
    std::optional<ResultatSuivi> dernier_;
    QString messageFinal_;
    QString messageAttente_;
    // Number of the current follow-up. A first request checks with 1; its refusal makes it 2,
    // "Nouvelle demande" 3 and the next request 4, so an answer still carrying 1 is ignored.
    int suivi_ = 0;
    QTimer minuterie_;

    // The widget pointers from here on are set once by construire() and own nothing: Qt's parent
    // and child links delete the widgets with the dialog.
    QScrollArea* defilement_ = nullptr;
    QWidget* saisie_ = nullptr;
    QWidget* preparation_ = nullptr;
    QWidget* attente_ = nullptr;
    QWidget* terminee_ = nullptr;
    QLineEdit* nomCtrl_ = nullptr;
    QLineEdit* hoteCtrl_ = nullptr;
    QToolButton* rechercher_ = nullptr;
    AnneauProgression* anneauRecherche_ = nullptr;
    QLabel* messageRecherche_ = nullptr;
    QWidget* puces_ = nullptr;
    QLabel* erreur_ = nullptr;
    QLabel* code_ = nullptr;
    QLabel* consigne_ = nullptr;
    AnneauProgression* anneauAttente_ = nullptr;
    QLabel* etat_ = nullptr;
    QLabel* serveur_ = nullptr;
    QLabel* erreurAttente_ = nullptr;
    QLabel* final_ = nullptr;
    QPushButton* annuler_ = nullptr;
    QPushButton* fermer_ = nullptr;
    QPushButton* demander_ = nullptr;
    QPushButton* nouvelle_ = nullptr;
};

} // namespace

// Shows the dialog with open(), which returns at once, so the caller learns the outcome from the
// dialog's signals. A null `service` makes the dialog create its own, and an empty
// `ancienneMethode` is accepted.
QDialog* ouvrirDialogDemandeAcces(QWidget* parent, ServicesApplication& services, std::function<void()> ancienneMethode,
                                  std::shared_ptr<DemandeAccesService> service)
{
    auto* dialogue = new DialogDemandeAcces(parent, services, std::move(ancienneMethode), std::move(service));
    dialogue->open();
    return dialogue;
}
