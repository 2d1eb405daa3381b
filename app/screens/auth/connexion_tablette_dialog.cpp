/*
 * Pairs this device with a tablet through five steps: search, choice, preparation, waiting and,
 * when declined, refusal. _allerA is the single place that changes step, page and buttons.
 * _rechercher fills the choice page, _envoyer prepares and sends a request, and the timer then
 * calls _verifier until the tablet has decided; an acceptance switches the database service to
 * tablet mode and closes the dialog. Answers arrive late, so they are checked against ferme_,
 * etape_ and generation_ before they change anything. The timer runs only while waiting.
 */
#include "screens/auth/connexion_tablette_dialog.h"

#include "screens/shared/app_theme.h"
#include "core/utils/erreur.h"
#include "core/utils/pool_attente.h"
#include "screens/shared/responsive.h"
#include "core/utils/tache.h"
#include "screens/shared/vues_partagees.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/disposition_flux.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/vider_disposition.h"
#include "services/base/database_service.h"
#include "services/lien_tablette/transport_tablette.h"
#include "services/base/services_application.h"

#include <QAction>
#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

// What sending a request gave: the request, or the text of its failure.
struct EnvoiDemande {
    // Set only after the request has been sent, so an empty value means failure and erreur then
    // holds the text to show.
    std::optional<DemandeTablette> demande;
    QString erreur;
};

// Plain text matters because some callers show messages that include a typed address or an error's
// detail. The object name is optional; without one the label stays unnamed.
QLabel* texte(const QString& contenu, QWidget* parent, const QColor& couleur, const char* nom = nullptr)
{
    auto* l = new QLabel(contenu, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(couleur.name()));
    if (nom) l->setObjectName(QString::fromLatin1(nom));
    return l;
}

// A progress ring beside its text, centred.
QWidget* pageAttente(const QString& contenu, QWidget* parent, const char* nom)
{
    const AppTheme& t = AppTheme::courant();
    auto* page = new QWidget(parent);
    page->setObjectName(QString::fromLatin1(nom));
    auto* v = new QVBoxLayout(page);
    v->addStretch();
    v->addWidget(new AnneauProgression(32, t.primaire, page), 0, Qt::AlignHCenter);
    auto* l = texte(contenu, page, t.texte);
    l->setAlignment(Qt::AlignCenter);
    v->addWidget(l);
    v->addStretch();
    return page;
}

} // namespace

ConnexionTabletteDialog* ConnexionTabletteDialog::ouvrir(QWidget* contexte, ServicesApplication& services,
                                                         std::function<void(bool)> resultat, Reglages reglages)
{
    // The dialog belongs to the whole window and not to contexte, so that its veil can cover the
    // window. With no contexte it has no parent.
    QWidget* fenetre = contexte ? contexte->window() : nullptr;
    auto* dialogue = new ConnexionTabletteDialog(fenetre, services, reglages);
    // As the window is the parent, the end of contexte alone would leave the dialog open, so it is
    // deleted explicitly. Deleting a QDialog does not emit finished, so resultat is not called in
    // that case.
    if (contexte) connect(contexte, &QObject::destroyed, dialogue, &QObject::deleteLater);
    // Once: a dialog closed by "Annuler" is not closed again by an acceptance applied late.
    connect(dialogue, &QDialog::finished, dialogue, [resultat = std::move(resultat)](int code) mutable {
        // The function is taken out before it is called, so a second finished, even one raised
        // from inside it, finds nothing left to call. Any code other than Accepted is reported as
        // false.
        if (resultat) std::exchange(resultat, nullptr)(code == QDialog::Accepted);
    });
    dialogue->open();
    // The constructor only shows the search page; the search itself starts here, once the dialog
    // is open.
    dialogue->_rechercher();
    return dialogue;
}

ConnexionTabletteDialog::ConnexionTabletteDialog(QWidget* fenetre, ServicesApplication& services, Reglages reglages)
    : DialogueVoile(fenetre, false, 0), services_(services), reglages_(reglages)
{
    setObjectName(QStringLiteral("connexionTabletteDialog"));
    // The dialog deletes itself once closed, so a caller must not use the pointer returned by
    // ouvrir after that.
    setAttribute(Qt::WA_DeleteOnClose);
    const QString titreTexte = QStringLiteral("Se connecter à une tablette TARMELON");
    setWindowTitle(titreTexte);
    const AppTheme& t = AppTheme::courant();

    QFrame* carte = boite();
    carte->setObjectName(QStringLiteral("carteDialogue"));
    carte->setProperty("carte", true);
    carte->setFixedWidth(int(responsiveDialogWidth(fenetre, 420)));
    auto* c = new QVBoxLayout(carte);
    c->setContentsMargins(24, 20, 24, 16);
    c->setSpacing(8);
    const EnteteDialogue entete = enteteDialogue(carte, Glyphe::tablette, titreTexte);
    entete.titre->setWordWrap(true);
    c->addLayout(entete.disposition);

    // The pages scroll inside the card, so a low window still gives access to the fields while the
    // title and the buttons stay in place.
    auto* defilement = new QScrollArea(carte);
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    defilement->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // No parent is given because setWidget makes the scroll area its owner.
    pages_ = new QStackedWidget;
    defilement->setWidget(pages_);
    c->addWidget(defilement, 1);

    pageRecherche_ = pageAttente(QStringLiteral("Recherche de la tablette sur le Wi-Fi…"), pages_, "pageRecherche");
    pages_->addWidget(pageRecherche_);

    // --- choosing ---
    pageChoix_ = new QWidget(pages_);
    pageChoix_->setObjectName(QStringLiteral("pageChoix"));
    auto* ch = new QVBoxLayout(pageChoix_);
    ch->setContentsMargins(0, 0, 0, 0);
    ch->addWidget(texte(QStringLiteral("Cet appareil travaillera sur la base de la tablette, avec les comptes et les "
                                       "droits qui y sont réglés."),
                        pageChoix_, t.texteSecondaire));
    aucune_ = texte(QStringLiteral("Aucune tablette trouvée automatiquement. Saisissez son adresse, affichée sur la "
                                   "tablette dans Paramètres → Jumelage."),
                    pageChoix_, t.attention, "aucuneTablette");
    ch->addWidget(aucune_);
    puces_ = new QWidget(pageChoix_);
    puces_->setObjectName(QStringLiteral("pucesTablettes"));
    auto* flux = new DispositionFlux(puces_);
    flux->setContentsMargins(0, 0, 0, 0);
    ch->addWidget(puces_);
    ch->addWidget(new QLabel(QStringLiteral("Adresse de la tablette"), pageChoix_));
    adresse_ = new QLineEdit(pageChoix_);
    adresse_->setObjectName(QStringLiteral("champAdresseTablette"));
    adresse_->setPlaceholderText(QStringLiteral("192.168.1.20"));
    adresse_->setInputMethodHints(Qt::ImhPreferNumbers);
    QAction* chercher = adresse_->addAction(iconeGlyphe(Glyphe::actualiser, t.primaire), QLineEdit::TrailingPosition);
    chercher->setObjectName(QStringLiteral("actionChercher"));
    chercher->setToolTip(QStringLiteral("Chercher à nouveau"));
    ch->addWidget(adresse_);
    ch->addWidget(new QLabel(QStringLiteral("Nom de cet appareil"), pageChoix_));
    nom_ = new QLineEdit(pageChoix_);
    nom_->setObjectName(QStringLiteral("champNomAppareil"));
    nom_->setPlaceholderText(QStringLiteral("Téléphone caissière"));
    // _envoyer refuses an empty device name, so the field starts with the computer's name, or with
    // "PC" when the system gives none.
    const QString hote = QHostInfo::localHostName().trimmed();
    nom_->setText(hote.isEmpty() ? QStringLiteral("PC") : hote);
    ch->addWidget(nom_);
    // Hidden rather than merely empty, so it takes no room in the page; _montrerErreur shows it
    // when there is a text.
    erreur_ = texte(QString(), pageChoix_, t.erreur, "erreurTablette");
    erreur_->hide();
    ch->addWidget(erreur_);
    ch->addStretch();
    pages_->addWidget(pageChoix_);

    pagePreparation_ =
        pageAttente(QStringLiteral("Préparation de la demande (clés de sécurité)…"), pages_, "pagePreparation");
    pages_->addWidget(pagePreparation_);

    // --- waiting for the tablet ---
    pageAttente_ = new QWidget(pages_);
    pageAttente_->setObjectName(QStringLiteral("pageAttente"));
    auto* at = new QVBoxLayout(pageAttente_);
    auto* consigne = texte(QStringLiteral("Demande envoyée. Sur la tablette, un administrateur l'accepte dans "
                                          "Paramètres → Jumelage, après avoir vérifié ce code :"),
                           pageAttente_, t.texteSecondaire);
    consigne->setAlignment(Qt::AlignCenter);
    at->addWidget(consigne);
    code_ = new QLabel(pageAttente_);
    code_->setObjectName(QStringLiteral("codeVerification"));
    code_->setTextFormat(Qt::PlainText);
    code_->setAlignment(Qt::AlignCenter);
    QFont policeCode = code_->font();
    policeCode.setPointSizeF(policeCode.pointSizeF() * 2.4);
    policeCode.setWeight(QFont::Black);
    policeCode.setLetterSpacing(QFont::AbsoluteSpacing, 8);
    code_->setFont(policeCode);
    at->addWidget(code_);
    auto* ligne = new QHBoxLayout;
    ligne->addStretch();
    ligne->addWidget(new AnneauProgression(16, t.primaire, pageAttente_));
    QLabel* enAttente = texte(QStringLiteral("En attente de la tablette…"), pageAttente_, t.texteSecondaire);
    enAttente->setWordWrap(false);
    ligne->addWidget(enAttente);
    ligne->addStretch();
    at->addLayout(ligne);
    at->addStretch();
    pages_->addWidget(pageAttente_);

    pageRefusee_ = new QWidget(pages_);
    pageRefusee_->setObjectName(QStringLiteral("pageRefusee"));
    auto* rf = new QVBoxLayout(pageRefusee_);
    rf->addWidget(texte(QStringLiteral("La demande a été refusée sur la tablette."), pageRefusee_, t.erreur));
    rf->addStretch();
    pages_->addWidget(pageRefusee_);

    // --- buttons ---
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    annuler_ = new QPushButton(QStringLiteral("Annuler"), carte);
    annuler_->setObjectName(QStringLiteral("boutonAnnuler"));
    recommencer_ = new QPushButton(QStringLiteral("Recommencer"), carte);
    recommencer_->setObjectName(QStringLiteral("boutonRecommencer"));
    envoyer_ = new QPushButton(QStringLiteral("Envoyer la demande"), carte);
    envoyer_->setObjectName(QStringLiteral("boutonEnvoyer"));
    envoyer_->setProperty("plein", true);
    // Without this, Enter in a field could press an auto-default button as well as emit
    // returnPressed, which already sends the request.
    for (QPushButton* b : {annuler_, recommencer_, envoyer_}) {
        b->setAutoDefault(false);
        actions->addWidget(b);
    }
    c->addLayout(actions);

    minuterie_ = new QTimer(this);
    // The timer repeats at this interval once started; creating it here starts nothing, as
    // _envoyer does that when a request has been sent.
    minuterie_->setInterval(reglages_.intervalleMs);

    connect(annuler_, &QPushButton::clicked, this, &QDialog::reject);
    connect(envoyer_, &QPushButton::clicked, this, &ConnexionTabletteDialog::_envoyer);
    connect(recommencer_, &QPushButton::clicked, this, &ConnexionTabletteDialog::_rechercher);
    connect(chercher, &QAction::triggered, this, &ConnexionTabletteDialog::_rechercher);
    // A chip shows as chosen while the field holds exactly its address.
    connect(adresse_, &QLineEdit::textChanged, this, [this](const QString& texte) {
        for (auto* puce : puces_->findChildren<QPushButton*>(QStringLiteral("puceTablette")))
            puce->setChecked(puce->property("adresse").toString() == texte);
    });
    connect(adresse_, &QLineEdit::returnPressed, this, &ConnexionTabletteDialog::_envoyer);
    connect(nom_, &QLineEdit::returnPressed, this, &ConnexionTabletteDialog::_envoyer);
    connect(minuterie_, &QTimer::timeout, this, &ConnexionTabletteDialog::_verifier);
    // Closed in any way: nothing polls any more, and no late answer changes it.
    connect(this, &QDialog::finished, this, [this] {
        ferme_ = true;
        minuterie_->stop();
    });

    _allerA(Etape::recherche);
}

// isVisibleTo asks whether the label would show if its page did, so the answer does not depend on
// the page in front or on the dialog being on screen. A hidden label counts as no error.
QString ConnexionTabletteDialog::erreur() const
{
    return erreur_->isVisibleTo(pageChoix_) ? erreur_->text() : QString();
}

// Stores the step first and emits the signal last, so a slot that looks at the dialog finds the
// page and the buttons already in their new state. The cancel button is not touched and stays
// available in each step. The timer is not handled here either: whoever leaves the waiting step
// stops it.
void ConnexionTabletteDialog::_allerA(Etape etape)
{
    etape_ = etape;
    switch (etape) {
    case Etape::recherche: pages_->setCurrentWidget(pageRecherche_); break;
    case Etape::choix: pages_->setCurrentWidget(pageChoix_); break;
    case Etape::preparation: pages_->setCurrentWidget(pagePreparation_); break;
    case Etape::attente: pages_->setCurrentWidget(pageAttente_); break;
    case Etape::refusee: pages_->setCurrentWidget(pageRefusee_); break;
    }
    envoyer_->setVisible(etape == Etape::choix);
    recommencer_->setVisible(etape == Etape::refusee);
    if (etape == Etape::choix) adresse_->setFocus();
    Q_EMIT etapeChangee(etape);
}

void ConnexionTabletteDialog::_montrerErreur(const QString& texte)
{
    erreur_->setText(texte);
    erreur_->setVisible(!texte.isEmpty());
}

// Rebuilds the chips from adresses_ and shows either them or the hint that no tablet was found.
// The choice is read from the field, so the text must be set before this call: the textChanged
// handler can only mark chips that exist already.
void ConnexionTabletteDialog::_majPuces()
{
    auto* flux = puces_->layout();
    viderDisposition(flux);
    const QString choisie = adresse_->text();
    for (const QString& adresse : adresses_) {
        auto* puce = new QPushButton(adresse, puces_);
        puce->setObjectName(QStringLiteral("puceTablette"));
        puce->setProperty("adresse", adresse);
        puce->setCheckable(true);
        puce->setChecked(adresse == choisie);
        puce->setAutoDefault(false);
        puce->setIcon(iconeGlyphe(Glyphe::tablette, AppTheme::courant().primaire));
        connect(puce, &QPushButton::clicked, this, [this, adresse, puce] {
            // When the field already holds this address, setText emits no textChanged, and the
            // click has just unchecked the chip; the next line is then the only thing that checks
            // it again.
            adresse_->setText(adresse);
            puce->setChecked(true); // a second click does not unchoose it
        });
        flux->addWidget(puce);
    }
    aucune_->setVisible(adresses_.isEmpty());
    puces_->setVisible(!adresses_.isEmpty());
}

// Used for the first search, for the search action in the address field and for starting over
// after a refusal. An old error is removed first, since the choice page will be shown again.
void ConnexionTabletteDialog::_rechercher()
{
    _montrerErreur({});
    _allerA(Etape::recherche);
    DatabaseService* db = &services_.db;
    // Shared by success and failure, so either outcome ends on the choice page. It is captured by
    // copy in the failure callback, which calls it with an empty list.
    const auto trouvees = [this](const QStringList& adresses) {
        if (ferme_) return;
        adresses_ = adresses;
        // Only an empty field is filled. With two tablets found, the first is proposed; an address
        // typed before a new search is kept, even if that search did not find it.
        if (!adresses_.isEmpty() && adresse_->text().isEmpty()) adresse_->setText(adresses_.first());
        _majPuces();
        _allerA(Etape::choix);
    };
    lancerTache(this, [db] { return db->tablettesSurLeReseau(); }, trouvees,
                // Fallback: a failed search finds no tablet; its address can still be typed.
                [trouvees](const QString&) { trouvees({}); });
}

// Turns a failure into advice, by rethrowing it so that its type can be tested. It uses no dialog
// state, which it could not do anyway: _envoyer calls it from the worker chain, where the dialog
// may already be gone. Anything that is not an ErreurEchangeTablette, or has a cause not listed,
// gets the general sentence at the end.
QString ConnexionTabletteDialog::_expliquer(const QString& hote, quint16 port, const std::exception_ptr& erreur)
{
    const QString adresse = hote + QLatin1Char(':') + QString::number(port);
    try {
        std::rethrow_exception(erreur);
    } catch (const ErreurEchangeTablette& e) {
        // Prefers the exchange's own detail and falls back to the general message, so the
        // parentheses below are not left empty just because no detail was given.
        const QString detail = e.detail().isEmpty() ? messageErreur(e) : e.detail();
        switch (e.cause()) {
        case ErreurEchangeTablette::Cause::delai:
            return QStringLiteral("La tablette (") + adresse
                   + QStringLiteral(") ne répond pas : pas de réponse en 15 secondes. Vérifiez qu'elle est allumée, "
                                    "sur le même Wi-Fi, et que ce Wi-Fi laisse les appareils communiquer entre eux "
                                    "(pas un réseau « invités »).");
        case ErreurEchangeTablette::Cause::refus:
            // Names the device without its port: it did answer, so the advice is about sharing and
            // not about the address.
            return QStringLiteral("L'appareil ") + hote
                   + QStringLiteral(" répond, mais le partage n'y est pas actif. Sur la tablette : Paramètres → "
                                    "Jumelage → activer « Partager la base ».\n(Détail : ")
                   + detail + QLatin1Char(')');
        case ErreurEchangeTablette::Cause::reseau:
            return QStringLiteral("Impossible de joindre ") + adresse
                   + QStringLiteral(". Vérifiez l'adresse, le Wi-Fi et que le partage est actif sur la tablette.\n"
                                    "(Détail : ")
                   + detail + QLatin1Char(')');
        }
    } catch (...) {
    }
    return QStringLiteral("Échec de la demande auprès de ") + adresse + QStringLiteral(" : ")
           + messageErreur(erreur);
}

// Starts one request and drops whatever an earlier one may still bring back. The keys and the
// network exchange run in a future chain, and the result returns to the dialog through a watcher.
void ConnexionTabletteDialog::_envoyer()
{
    // Enter in either field also leads here, so the step is tested and not just the button's
    // visibility. It also stops a second Enter from sending twice, since the step changes below
    // before the work starts.
    if (etape_ != Etape::choix) return;
    // Keeps what stands before the first colon, so "tablette:8080" becomes "tablette"; the port
    // comes from reglages_ and not from the field. The second trim handles a space typed before
    // the colon.
    const QString hote = adresse_->text().trimmed().section(QLatin1Char(':'), 0, 0).trimmed();
    const QString nom = nom_->text().trimmed();
    if (hote.isEmpty() || nom.isEmpty()) {
        _montrerErreur(QStringLiteral("Indiquez l'adresse de la tablette et le nom de cet appareil."));
        return;
    }
    _montrerErreur({});
    _allerA(Etape::preparation);
    minuterie_->stop();
    // With no request held, _verifier returns at once until the new one has been sent.
    demande_.reset();
    // Numbers the attempt. Answers carry the number they started with, and one that differs from
    // generation_ belongs to an older request and is ignored.
    const int generation = ++generation_;
    const quint16 port = reglages_.port;
    const int delai = reglages_.delaiMs;

    // The key pair on its worker, then the request on the waiting pool. The chain goes on
    // when the dialog is closed: the request is sent all the same.
    QFuture<EnvoiDemande> envoi =
        DemandeTablette::preparer(hote, nom)
            .then(&poolAttente(),
                  [hote, port, delai](QFuture<DemandeTablette> preparee) {
                      // The continuation takes the future and not its value, so it runs even when
                      // the preparation failed; result() then rethrows inside the try, and both
                      // kinds of failure end as text. Only copies of the host, port and delay are
                      // captured, because the dialog may be deleted before this runs.
                      EnvoiDemande r;
                      try {
                          DemandeTablette demande = preparee.result();
                          ClientTablette::demander(demande, port, delai);
                          // Moved only after sending has succeeded, so a filled demande means that
                          // the tablet has received the request.
                          r.demande = std::move(demande);
                      } catch (...) {
                          r.erreur = _expliquer(hote, port, std::current_exception());
                      }
                      return r;
                  });
    // Owned by the dialog, so it disappears with it and its slot cannot run on a deleted object.
    // The signal is connected before setFuture, so a future that has already finished is not
    // missed.
    auto* veilleur = new QFutureWatcher<EnvoiDemande>(this);
    connect(veilleur, &QFutureWatcherBase::finished, this, [this, veilleur, generation] {
        veilleur->deleteLater();
        // Finished: taking the result does not wait.
        const EnvoiDemande r = veilleur->future().takeResult();
        if (ferme_ || generation != generation_ || etape_ != Etape::preparation) return;
        // A failure goes back to the choice page with the address and the name still in their
        // fields, ready for another try.
        if (!r.demande) {
            _allerA(Etape::choix);
            _montrerErreur(r.erreur);
            return;
        }
        demande_ = r.demande;
        // Clears the mark of an earlier acceptance; left set, it would make _verifier ignore this
        // request.
        termine_ = false;
        code_->setText(demande_->code());
        _allerA(Etape::attente);
        // Started once the request is held and the page shown; the first check comes one full
        // interval later.
        minuterie_->start();
    });
    veilleur->setFuture(envoi);
}

// Asks the tablet once whether the request was decided. An answer that is neither an acceptance
// nor a refusal changes nothing, and the timer simply asks again at its next tick.
void ConnexionTabletteDialog::_verifier()
{
    // One check at a time: if the interval were 2 seconds and an answer took 5, the ticks in
    // between would return here and not pile up requests.
    if (ferme_ || !demande_ || termine_ || verificationEnCours_) return;
    verificationEnCours_ = true;
    // A copy, since _envoyer may reset demande_ while the check is still running.
    const DemandeTablette demande = *demande_;
    const int generation = generation_;
    const quint16 port = reglages_.port;
    const int delai = reglages_.delaiMs;
    lancerTache(
        this, [demande, port, delai] { return ClientTablette::suivre(demande, port, delai); },
        [this, generation](const EtatJumelage& etat) {
            // Cleared before the answer is judged: an answer that is then ignored must still let
            // the next tick ask again.
            verificationEnCours_ = false;
            // The step is tested as well as the generation, so an answer that arrives after the
            // waiting page was left cannot bring the dialog back to it.
            if (ferme_ || termine_ || generation != generation_ || etape_ != Etape::attente) return;
            if (etat.accepte()) {
                // Set before the switch is launched, so that no further check or late answer can
                // launch it a second time while it runs.
                termine_ = true;
                minuterie_->stop();
                DatabaseService* db = &services_.db;
                // The values are copied here because the work must not read the dialog. demande_
                // is still the request this answer belongs to, as the generation has just been
                // compared. Reading the key relies on accepte() being true only when cle holds a
                // value.
                const QString appareil = demande_->identifiant();
                const QByteArray cle = *etat.cle;
                const QString hote = demande_->hote();
                lancerTache(
                    this, [db, appareil, cle, hote] { db->activerModeClientTablette(appareil, cle, hote); },
                    [this] {
                        // Reached after the switch has been applied, so an accepted result means
                        // that the database service is already in tablet mode.
                        if (!ferme_) accept();
                    },
                    // Fallback: not applied, the dialog stays waiting until "Annuler".
                    [](const QString&) {});
            } else if (etat.refuse()) {
                // A refusal is final for this request, so polling stops; the page then offers the
                // button that begins a new search.
                minuterie_->stop();
                _allerA(Etape::refusee);
            }
        },
        // Fallback: the next tick polls again.
        [this](const QString&) { verificationEnCours_ = false; });
}
