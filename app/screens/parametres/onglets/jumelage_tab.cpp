/*
 * Builds a settings page from four cards and rebuilds the contents of three of them whenever their
 * data changes. The constructor draws the waiting state, then the first show event starts two
 * background tasks: one finds the address, the other cleans up, makes the first load and starts
 * the refresh timer. Worker results come back through callbacks, which store them in members and
 * call afficherListes or afficherAdresse to redraw from those members. The timer, the refresh
 * button, a retry and a closed decision all go through _charger. Code generation runs separately,
 * with generation_ and erreurGeneration_ as its state and majGeneration to show it.
 */
#include "screens/parametres/onglets/jumelage_tab.h"

#include "core/sql/reseau_local.h"
#include "core/tablette/chiffrement_tablette.h"
#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "screens/shared/responsive.h"
#include "core/utils/tache.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/decision_demande_acces.h"
#include "screens/shared/dialogue_voile.h"
#include "screens/shared/qr_code.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/vider_disposition.h"
#include "screens/shared/vues_partagees.h"
#include "screens/shared/echec_chargement.h"
#include "services/base/auth_service.h"
#include "services/base/database_service.h"
#include "services/reseau_tablette/pairing_service.h"
#include "services/base/services_application.h"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int largeurMax = 560;
constexpr unsigned int tableAbsente = 1146; // ER_NO_SUCH_TABLE

// Besides being shown, this text serves as a marker: the worker throws it, _charger compares the
// failure message with it, and afficherListes picks its branch by equality. All of them must keep
// using this one constant.
const QString messageTableAbsente = QStringLiteral(
    "La base de données n'est pas encore à jour pour les demandes d'accès : installez la dernière version sur le serveur.");

// Carries both lists from the worker in one piece. If the second query throws, neither list
// reaches the tab, so the pending and decided requests on screen come from the same load.
struct Listes {
    QList<DemandeAcces> enAttente;
    QList<DemandeAcces> historique;
};

QLabel* texteGris(const QString& texte, QWidget* parent, bool centre = false)
{
    auto* l = new QLabel(texte, parent);
    l->setWordWrap(true);
    l->setProperty("role", "secondaire");
    // Plain text is forced because some callers pass data such as a source address or the name of
    // the person who decided. Qt would otherwise guess the format and could render such a value as
    // markup.
    l->setTextFormat(Qt::PlainText);
    if (centre) l->setAlignment(Qt::AlignHCenter);
    return l;
}

// Used for values that come from data, such as station names and the server's address, where
// texteGris serves mainly the page's own sentences.
QLabel* texteDonnee(const QString& texte, QWidget* parent)
{
    return libelleBrut(new QLabel(texte, parent));
}

// The platform's glyph in a round badge.
QLabel* pastillePlateforme(const QString& plateforme, int diametre, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setFixedSize(diametre, diametre);
    l->setAlignment(Qt::AlignCenter);
    // The callback holds its own copies of the platform and diameter, so it can still run after
    // this function has returned. Background and glyph are set together because both take the
    // theme's primary colour.
    suivreTheme(l, [l, plateforme, diametre](const AppTheme& t) {
        QColor fond = t.primaire;
        fond.setAlpha(30);
        // Half the diameter as radius turns the square label into a disc: 36 gives 18. HexArgb is
        // needed because the default colour name drops the alpha set above, which would make the
        // background opaque.
        l->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: %2px; }")
                             .arg(fond.name(QColor::HexArgb))
                             .arg(diametre / 2));
        // The multiplication comes first because this is integer arithmetic: 36 * 11 / 20 gives
        // 19, while 11 / 20 on its own would give 0.
        l->setPixmap(pixmapGlyphe(iconePlateforme(plateforme), diametre * 11 / 20, t.primaire));
    });
    return l;
}

// The badge of a decided or expired request: text and colour.
std::pair<QString, QColor> badge(const DemandeAcces& d, const AppTheme& t)
{
    // A recorded decision wins over the expiry flag, so an accepted request whose expiree is also
    // set still reads "Acceptée". Any other status falls through to the two neutral badges.
    if (d.statut == QLatin1String("acceptee")) return {QStringLiteral("Acceptée"), t.succes};
    if (d.statut == QLatin1String("refusee")) return {QStringLiteral("Refusée"), t.erreur};
    if (d.expiree) return {QStringLiteral("Expirée"), t.texteSecondaire};
    return {QStringLiteral("En attente"), t.texteSecondaire};
}

} // namespace

JumelageTab::JumelageTab(ServicesApplication& services, QWidget* parent) : QWidget(parent), services_(services)
{
    setObjectName(QStringLiteral("jumelageTab"));
    QWidget* colonne = colonneDefilante(this, largeurMax);
    auto* c = new QVBoxLayout(colonne);
    c->setContentsMargins(16, 16, 16, 24);
    c->setSpacing(14);

    const AppTheme& t = AppTheme::courant();
    auto* icone = new QLabel(colonne);
    icone->setPixmap(pixmapGlyphe(Glyphe::qrCode, 40, t.primaire));
    icone->setAlignment(Qt::AlignHCenter);
    c->addWidget(icone);
    auto* titre = new QLabel(QStringLiteral("Jumelage des postes"), colonne);
    titre->setAlignment(Qt::AlignHCenter);
    titre->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 18px;"));
    c->addWidget(titre);
    c->addWidget(texteGris(QStringLiteral("Pour connecter un PC Windows client ou un téléphone Android, ouvrez TARMELON sur "
                                          "ce poste et appuyez sur \"Jumeler ce poste\" : sa demande d'accès apparaît "
                                          "ici, à accepter ou refuser."),
                           colonne, true));

    auto* actualiser = new QToolButton(colonne);
    actualiser->setObjectName(QStringLiteral("boutonActualiser"));
    actualiser->setToolTip(QStringLiteral("Actualiser"));
    actualiser->setAutoRaise(true);
    suivreTheme(actualiser, [actualiser](const AppTheme& th) {
        actualiser->setIcon(iconeGlyphe(Glyphe::actualiser, th.texteSecondaire));
    });
    // A manual refresh takes the same numbered path as the timer, so the two can overlap without
    // an older answer replacing a newer one.
    connect(actualiser, &QToolButton::clicked, this, [this] { _charger(); });
    // carte fills corpsAttente_ through its reference parameter. The three body layouts must exist
    // before the two drawing calls at the end of the constructor, which empty and refill them.
    QWidget* attente = carte(Glyphe::personneCoche, QStringLiteral("Demandes en attente"), corpsAttente_, actualiser);
    attente->setObjectName(QStringLiteral("carteAttente"));
    c->addWidget(attente);
    QWidget* adresse = carte(Glyphe::serveur, QStringLiteral("Adresse de ce serveur"), corpsAdresse_);
    adresse->setObjectName(QStringLiteral("carteAdresse"));
    c->addWidget(adresse);
    QWidget* historique = carte(Glyphe::historique, QStringLiteral("Historique"), corpsHistorique_);
    historique->setObjectName(QStringLiteral("carteHistorique"));
    c->addWidget(historique);
    c->addWidget(_carteAncienneMethode());
    c->addStretch();

    // At this point chargement_ is true and adresse_ is empty, so both calls draw a progress ring.
    // No query has been started yet; that waits for the first show.
    afficherListes();
    afficherAdresse();
}

// Makes a framed card with a header row and an empty body, and hands the body's layout back
// through corps. The frame starts without a parent and gets one when the caller adds it to a
// layout. Because the body is nested in the frame's layout, corps->parentWidget() later returns
// the frame, which is how the drawing methods find the parent for new widgets.
QWidget* JumelageTab::carte(Glyphe glyphe, const QString& titre, QVBoxLayout*& corps, QWidget* action)
{
    auto* cadre = new QFrame;
    cadre->setProperty("carte", true);
    auto* v = new QVBoxLayout(cadre);
    v->setContentsMargins(16, 12, 16, 14);
    v->setSpacing(10);
    auto* entete = new QHBoxLayout;
    auto* icone = new QLabel(cadre);
    suivreTheme(icone, [icone, glyphe](const AppTheme& t) { icone->setPixmap(pixmapGlyphe(glyphe, 20, t.primaire)); });
    auto* libelle = new QLabel(titre, cadre);
    libelle->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px;"));
    entete->addWidget(icone);
    // The stretch gives the title the spare width, which pushes an optional action widget to the
    // right edge.
    entete->addWidget(libelle, 1);
    if (action) {
        action->setParent(cadre);
        entete->addWidget(action);
    }
    v->addLayout(entete);
    corps = new QVBoxLayout;
    corps->setSpacing(8);
    v->addLayout(corps);
    return cadre;
}

QWidget* JumelageTab::_carteAncienneMethode()
{
    // A local pointer is enough here, because this card's body is filled once. Later changes go
    // through the button, ring and error label kept as members, which majGeneration updates.
    QVBoxLayout* corps = nullptr;
    QWidget* cadre = carte(Glyphe::epingle, QStringLiteral("Ancienne méthode (code de jumelage)"), corps);
    cadre->setObjectName(QStringLiteral("carteAncienneMethode"));
    corps->addWidget(texteGris(QStringLiteral("Uniquement pour un poste équipé d'une ancienne version de TARMELON, qui ne "
                                              "propose pas encore la demande d'accès."),
                               cadre));
    generer_ = new QPushButton(QStringLiteral("Générer un code de jumelage"), cadre);
    generer_->setObjectName(QStringLiteral("boutonGenererCode"));
    // The button pointer is copied into the callback under its own name, since a member cannot be
    // captured directly without capturing this.
    suivreTheme(generer_, [b = generer_](const AppTheme& t) {
        b->setIcon(iconeGlyphe(Glyphe::qrCode, t.primaireTexte));
        b->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; color: %1; background: transparent; "
                                        "border-radius: 8px; padding: 7px 14px 7px 32px; }")
                             .arg(t.primaireTexte.name()));
    });
    anneauGeneration_ = new AnneauProgression(16, AppTheme::courant().primaire, generer_);
    // The ring is a child of the button but in no layout, so it is placed by hand. Starting at x =
    // 10 with a size of 16 it ends at 26, inside the 32 px left padding set in the style above,
    // and so stays clear of the text.
    anneauGeneration_->move(10, 9);
    anneauGeneration_->hide();
    corps->addWidget(generer_, 0, Qt::AlignLeft);
    erreurGenerationLibelle_ = libelleBrut(libelleErreurChamp(cadre, "erreurGeneration")); // the server's text too
    erreurGenerationLibelle_->setWordWrap(true);
    corps->addWidget(erreurGenerationLibelle_);
    connect(generer_, &QPushButton::clicked, this, [this] { _genererEtAfficher(); });
    return cadre;
}

void JumelageTab::definirIntervalle(int ms)
{
    // The value is kept even when there is no timer yet: ouvrir reads it when it creates the
    // timer. Calling this before the first show therefore works too.
    intervalleMs_ = ms;
    if (minuterie_) minuterie_->setInterval(ms);
}

void JumelageTab::showEvent(QShowEvent* evenement)
{
    QWidget::showEvent(evenement);
    // Qt sends a show event each time the tab comes back, but the opening work must run once, or a
    // second timer would be created. On a later return the lists are refreshed by the next timer
    // tick, not by this event.
    if (ouvert_) return;
    ouvert_ = true;
    // After the first paint, so that the tab shows at once.
    QTimer::singleShot(0, this, [this] { ouvrir(); });
}

void JumelageTab::ouvrir()
{
    DatabaseService* db = &services_.db;
    // The host is read here and copied into the callbacks, so the worker resolving the address
    // needs neither the tab nor the database service. The same copy serves as the fallback.
    const QString hote = db->hote();
    lancerTache(
        this, [hote] { return ReseauLocal::adresseServeurPourReseau(hote); },
        [this](const QString& adresse) {
            adresse_ = adresse;
            afficherAdresse();
        },
        // Fallback: the address this station reaches the server at is the one shown.
        [this, hote](const QString&) {
            adresse_ = hote;
            afficherAdresse();
        });
    // Fallback: the stale pending requests go first; a failure of that clean-up is not the user's concern.
    lancerTache(
        this,
        [db] {
            // Swallowing the exception keeps the task on its success path. The first load and the
            // timer are started from the success callback, so an exception let through here would
            // leave the tab without either.
            try {
                DemandeAccesService(db).nettoyer();
            } catch (...) {
            }
        },
        [this] {
            // Loading after the clean-up keeps the deleted requests out of the first list. If the
            // tab has been hidden in the meantime this call does nothing, and a timer tick after
            // its return makes the first load.
            _charger();
            minuterie_ = new QTimer(this);
            minuterie_->setInterval(intervalleMs_);
            connect(minuterie_, &QTimer::timeout, this, [this] { _charger(); });
            minuterie_->start();
        },
        [](const QString&) {});
}

void JumelageTab::_charger()
{
    // The timer keeps ticking while the tab is hidden; this test is what spares the database. It
    // comes before the numbering, so a skipped call uses no number.
    if (!isVisible()) return;
    // Numbers follow the order of launch, not of arrival. If load 2 answers first,
    // chargeAppliquee_ becomes 2, and load 1 arriving afterwards fails the test 1 < 2 and is
    // dropped.
    const quint64 numero = ++chargesLancees_;
    DatabaseService* db = &services_.db;
    lancerTache(
        this,
        [db] {
            // The service is built inside the worker from the captured pointer, and results go
            // into a local value. The tab's members are touched only in the callbacks.
            DemandeAccesService service(db);
            Listes l;
            try {
                l.enAttente = service.demandesEnAttente();
                l.historique = service.historique();
            } catch (const ErreurBd& e) {
                // A server whose database predates the access requests.
                if (e.code() == tableAbsente) throw Erreur(messageTableAbsente);
                // Other database errors keep their own text and reach the failure callback, where
                // they lead to the retry display.
                throw;
            }
            return l;
        },
        [this, numero](const Listes& l) {
            if (numero < chargeAppliquee_) return; // a later load already answered
            chargeAppliquee_ = numero;
            enAttente_ = l.enAttente;
            historique_ = l.historique;
            chargement_ = false;
            // A success wipes the error of an earlier load, so the retry display disappears by
            // itself once a timed reload works.
            erreur_.clear();
            afficherListes();
        },
        [this, numero](const QString& message) {
            // Failures obey the same numbering as successes, so an old load that fails late cannot
            // cover newer lists with its error.
            if (numero < chargeAppliquee_) return;
            chargeAppliquee_ = numero;
            chargement_ = false;
            // Both ways of recognising the missing table, the worker's own message and the number
            // 1146 inside another text, end in the same string, leaving afficherListes one value
            // to test. The lists already read are kept on failure, so the history stays on screen.
            erreur_ = message == messageTableAbsente || message.contains(QString::number(tableAbsente))
                          ? messageTableAbsente
                          : message;
            afficherListes();
        });
}

// Redraws both cards entirely from the members. For the pending card the order of the tests sets
// the priority: loading, then error, then empty, then rows. As chargement_ is never set back to
// true, the ring shows only until the first answer, and timed reloads leave the current rows in
// place while they run.
void JumelageTab::afficherListes()
{
    const AppTheme& t = AppTheme::courant();
    viderDisposition(corpsAttente_);
    QWidget* carteAttente = corpsAttente_->parentWidget();
    if (chargement_) {
        auto* anneau = new AnneauProgression(24, t.primaire, carteAttente);
        corpsAttente_->addWidget(anneau, 0, Qt::AlignHCenter);
    } else if (!erreur_.isEmpty() && erreur_ != messageTableAbsente) {
        // A general failure offers a retry, while the missing table gets a plain message in the
        // next branch, because trying again does not create the table.
        auto* echec = new EchecChargement(carteAttente);
        echec->setDetail(erreur_);
        echec->setRelance([this] { _charger(); });
        corpsAttente_->addWidget(echec);
    } else if (!erreur_.isEmpty()) {
        auto* l = texteDonnee(erreur_, carteAttente);
        l->setObjectName(QStringLiteral("erreurChargement"));
        l->setWordWrap(true);
        l->setStyleSheet(QStringLiteral("color: %1;").arg(t.erreur.name()));
        corpsAttente_->addWidget(l);
    } else if (enAttente_.isEmpty()) {
        auto* l = texteGris(QStringLiteral("Aucune demande en attente."), carteAttente);
        l->setObjectName(QStringLiteral("aucuneDemande"));
        corpsAttente_->addWidget(l);
    } else {
        for (const DemandeAcces& d : enAttente_) {
            auto* ligne = new QWidget(carteAttente);
            ligne->setObjectName(QStringLiteral("ligneAttente"));
            auto* h = new QHBoxLayout(ligne);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(10);
            h->addWidget(pastillePlateforme(d.plateforme, 36, ligne));
            auto* textes = new QVBoxLayout;
            textes->setSpacing(1);
            auto* nom = texteDonnee(d.nomPoste, ligne);
            nom->setObjectName(QStringLiteral("nomPoste"));
            nom->setStyleSheet(QStringLiteral("font-weight: 600;"));
            textes->addWidget(nom);
            QStringList details{libellePlateforme(d.plateforme)};
            if (!d.ipSource.isEmpty()) details << d.ipSource;
            // The code is computed from the request's public key, so it is tied to that key and
            // not to the name the station gave itself.
            details << QStringLiteral("code ") + ChiffrementTablette::codeVerification(d.clePublique);
            auto* detail = texteGris(details.join(QStringLiteral(" · ")), ligne);
            detail->setObjectName(QStringLiteral("detailDemande"));
            textes->addWidget(detail);
            h->addLayout(textes, 1);
            auto* examiner = new QPushButton(QStringLiteral("Examiner"), ligne);
            examiner->setObjectName(QStringLiteral("boutonExaminer"));
            examiner->setProperty("plein", true);
            // The button keeps its own copy of the request. The loop's d refers into enAttente_,
            // which the next applied load replaces.
            connect(examiner, &QPushButton::clicked, this, [this, d] { _examiner(d); });
            h->addWidget(examiner);
            corpsAttente_->addWidget(ligne);
        }
    }

    viderDisposition(corpsHistorique_);
    QWidget* carteHistorique = corpsHistorique_->parentWidget();
    if (historique_.isEmpty()) {
        // During the first load the history stays blank, since the ring in the card above stands
        // for both lists and "no request handled" would be premature.
        if (!chargement_) {
            auto* l = texteGris(QStringLiteral("Aucune demande traitée pour le moment."), carteHistorique);
            l->setObjectName(QStringLiteral("aucunHistorique"));
            corpsHistorique_->addWidget(l);
        }
        return;
    }
    for (const DemandeAcces& d : historique_) {
        auto* ligne = new QWidget(carteHistorique);
        ligne->setObjectName(QStringLiteral("ligneHistorique"));
        auto* h = new QHBoxLayout(ligne);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        auto* icone = new QLabel(ligne);
        icone->setPixmap(pixmapGlyphe(iconePlateforme(d.plateforme), 18, t.texteSecondaire));
        h->addWidget(icone);
        auto* textes = new QVBoxLayout;
        textes->setSpacing(0);
        auto* nom = texteDonnee(d.nomPoste, ligne);
        nom->setObjectName(QStringLiteral("nomPoste"));
        textes->addWidget(nom);
        QStringList details;
        if (!d.ipSource.isEmpty()) details << d.ipSource;
        if (d.decidePar) details << QStringLiteral("par ") + *d.decidePar;
        // A request that expired without a decision has no decision date, so its creation date
        // stands in. With neither, the line shows no date.
        const std::optional<QDateTime> moment = d.decideAt ? d.decideAt : d.createdAt;
        if (moment) details << Formatters::dateHeure(*moment);
        // An empty date text would leave a separator with nothing after it once the parts are
        // joined, so empty parts go first.
        details.removeAll(QString());
        auto* detail = texteGris(details.join(QStringLiteral(" · ")), ligne);
        detail->setObjectName(QStringLiteral("detailDemande"));
        textes->addWidget(detail);
        h->addLayout(textes, 1);
        const auto [texte, couleur] = badge(d, t);
        auto* etat = new QLabel(texte, ligne);
        etat->setObjectName(QStringLiteral("badgeStatut"));
        QColor fond = couleur;
        // The badge background is its text colour at 36 of 255, about 14 percent opacity, so one
        // colour from badge() serves both.
        fond.setAlpha(36);
        etat->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 9px; padding: 2px 9px; "
                                           "font-size: 12px; font-weight: 600; }")
                                .arg(couleur.name(), fond.name(QColor::HexArgb)));
        h->addWidget(etat);
        corpsHistorique_->addWidget(ligne);
    }
}

void JumelageTab::afficherAdresse()
{
    viderDisposition(corpsAdresse_);
    QWidget* cadre = corpsAdresse_->parentWidget();
    // An empty address means that it has not been resolved yet. ouvrir calls this again with
    // either the resolved address or the host.
    if (adresse_.isEmpty()) {
        corpsAdresse_->addWidget(new AnneauProgression(24, AppTheme::courant().primaire, cadre), 0, Qt::AlignHCenter);
        return;
    }
    corpsAdresse_->addWidget(texteGris(QStringLiteral("Le nouveau poste trouve normalement le serveur tout seul. Sinon, "
                                                      "saisissez cette adresse — ou, sur un téléphone, scannez ce QR dans "
                                                      "la fenêtre \"Demander l'accès\"."),
                                       cadre));
    // This QR holds only a prefix and the address. The one in the pairing dialog has a different
    // prefix and also carries a code.
    auto* qr = new CodeQr(prefixeQrServeur + adresse_, 140, cadre);
    qr->setObjectName(QStringLiteral("qrServeur"));
    corpsAdresse_->addWidget(qr, 0, Qt::AlignHCenter);
    auto* adresse = texteDonnee(adresse_, cadre);
    adresse->setObjectName(QStringLiteral("adresseServeur"));
    adresse->setAlignment(Qt::AlignHCenter);
    adresse->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont fixe = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Scales from the system's size instead of fixing one: a 10 point font becomes 16 points.
    fixe.setPointSizeF(fixe.pointSizeF() * 1.6);
    fixe.setBold(true);
    adresse->setFont(fixe);
    corpsAdresse_->addWidget(adresse);
}

void JumelageTab::_examiner(const DemandeAcces& demande)
{
    // The decision may finish after the tab has been destroyed, and the guarded pointer then reads
    // null. The boolean outcome is ignored, because the lists are read again whatever was decided.
    QPointer<JumelageTab> garde(this);
    afficherDecisionDemandeAcces(this, services_, demande, false, [garde](bool) {
        if (garde) garde->_charger();
    });
}

// Copies generation_ and erreurGeneration_ onto the button, ring and error label. Each change of
// those two fields must be followed by this call, or the button could stay disabled.
void JumelageTab::majGeneration()
{
    generer_->setEnabled(!generation_);
    generer_->setText(generation_ ? QStringLiteral("Génération…") : QStringLiteral("Générer un code de jumelage"));
    anneauGeneration_->setVisible(generation_);
    montrerErreurChamp(erreurGenerationLibelle_, erreurGeneration_);
}

void JumelageTab::_genererEtAfficher()
{
    // The disabled button already stops a second click, but this method is public and can be
    // called directly, so the flag is tested as well.
    if (generation_) return;
    generation_ = true;
    erreurGeneration_.clear();
    majGeneration();
    DatabaseService* db = &services_.db;
    CredentialsService* coffre = &services_.coffre;
    // The worker gets a copy of the session as it was at the click, so the code is requested in
    // that user's name even if the session changes meanwhile.
    const SessionAuth session = services_.auth.session();
    // The address the tab resolved, else one resolved now from the station's host.
    const QString adresse = adresse_;
    const QString hote = db->hote();
    lancerTache(
        this,
        [db, coffre, session, adresse, hote] {
            // The service's own refusals read "Exception: …"; a failure of the database
            // (the purge or the insert) is shown as its own text.
            struct Issue {
                // One result type carries both outcomes: a code with its address, or a database
                // error text. The callback tells them apart by whether erreurBase is empty, and
                // takes its argument as auto because this type is local to the worker.
                QString code, adresse, erreurBase;
            };
            try {
                const QString code = PairingService(*db).genererCode(session, *coffre);
                return Issue{code, adresse.isEmpty() ? ReseauLocal::adresseServeurPourReseau(hote) : adresse, {}};
            } catch (const ErreurBd& e) {
                return Issue{{}, {}, e.message()};
            }
        },
        [this](const auto& r) {
            generation_ = false;
            if (!r.erreurBase.isEmpty()) {
                erreurGeneration_ = r.erreurBase;
                majGeneration();
                return;
            }
            // The button is restored before the dialog opens, so it does not stay in its busy
            // state behind it.
            majGeneration();
            _afficherDialogCode(r.code, r.adresse);
        },
        [this](const QString& message) {
            generation_ = false;
            erreurGeneration_ = QStringLiteral("Exception: ") + message;
            majGeneration();
        });
}

QString JumelageTab::_formaterCode(const QString& code)
{
    // For display only; the QR receives the code without the blank. A code of four characters or
    // fewer comes out with a trailing blank, as mid(4) is then empty.
    return code.left(4) + QLatin1Char(' ') + code.mid(4);
}

QDialog* JumelageTab::_afficherDialogCode(const QString& code, const QString& adresse)
{
    const AppTheme& t = AppTheme::courant();
    auto* dialogue = new DialogueVoile(window(), true);
    dialogue->setObjectName(QStringLiteral("dialogueCodeJumelage"));
    // The dialog frees itself when closed, so the pointer returned below is valid only until then.
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->setWindowTitle(QStringLiteral("Jumeler un nouveau poste"));
    // The dialog is built on the window, not on the tab, so destroying the tab would not take it
    // along. This connection does.
    connect(this, &QObject::destroyed, dialogue, &QObject::deleteLater);
    QFrame* boite = dialogue->boite();
    boite->setProperty("carte", true);
    boite->setFixedWidth(int(responsiveDialogWidth(this, 340)));
    auto* c = new QVBoxLayout(boite);
    c->setContentsMargins(22, 20, 22, 14);
    c->setSpacing(10);
    auto* titre = new QLabel(QStringLiteral("Jumeler un nouveau poste"), boite);
    titre->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 16px;"));
    c->addWidget(titre);
    c->addWidget(texteGris(QStringLiteral("Sur le nouveau poste (écran \"Identifiants introuvables\"), choisissez \"J'ai un "
                                          "code de jumelage\", puis scannez ce QR ou saisissez le code — valable 10 "
                                          "minutes, usage unique."),
                           boite, true));
    // The content is the prefix, the address, a slash and the raw code: a code shown as "ABCD
    // EFGH" in the label below is "ABCDEFGH" here.
    auto* qr = new CodeQr(prefixeQrCode + adresse + QLatin1Char('/') + code, 200, boite);
    qr->setObjectName(QStringLiteral("qrCodeJumelage"));
    c->addWidget(qr, 0, Qt::AlignHCenter);
    auto* libelleCode = new QLabel(_formaterCode(code), boite);
    libelleCode->setObjectName(QStringLiteral("codeJumelage"));
    libelleCode->setTextFormat(Qt::PlainText);
    libelleCode->setAlignment(Qt::AlignHCenter);
    libelleCode->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont fixe = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixe.setPointSizeF(fixe.pointSizeF() * 2.2);
    fixe.setWeight(QFont::Black);
    fixe.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    libelleCode->setFont(fixe);
    libelleCode->setStyleSheet(QStringLiteral("color: %1;").arg(t.texte.name()));
    c->addWidget(libelleCode);
    auto* libelleAdresse = texteGris(QStringLiteral("Adresse de ce serveur : ") + adresse, boite, true);
    libelleAdresse->setObjectName(QStringLiteral("adresseDialogue"));
    c->addWidget(libelleAdresse);
    auto* fermer = new QPushButton(QStringLiteral("Fermer"), boite);
    fermer->setObjectName(QStringLiteral("boutonFermer"));
    fermer->setFlat(true);
    connect(fermer, &QPushButton::clicked, dialogue, &QDialog::accept);
    c->addWidget(fermer, 0, Qt::AlignRight);
    // open() returns at once instead of waiting for the dialog to close, which lets the method
    // hand the visible dialog to its caller.
    dialogue->open();
    return dialogue;
}
