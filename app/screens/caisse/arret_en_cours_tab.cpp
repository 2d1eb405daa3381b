/*
 * Shows what a till has taken since its last closing, and lets a user lock the till and close it.
 * A user tied to a till goes straight to it; others first get a tile per till, filled by
 * chargerCaissesActives and then chargerVueGlobale. Reads and locking run as background tasks
 * whose answers update the members, then call majVue, which rebuilds the view from that state.
 * Counters let an answer be dropped when a newer request has overtaken it. A closing needs this
 * order: bloquerCaisse, a fresh reading under the lock, then faireLArret, which gives the lock
 * back when its dialog ends.
 */
#include "screens/caisse/arret_en_cours_tab.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/tache.h"
#include "services/peripheriques/peripheriques_caisse.h"
#include "screens/caisse/arret_dialogue.h"
#include "screens/caisse/arret_impression.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/snack_bar.h"
#include "services/base/auth_service.h"
#include "services/caisse/caisse_service.h"
#include "services/base/parametres_service.h"
#include "services/base/services_application.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/echec_chargement.h"

#include <QDebug>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The right construireStatut asks for: without it, neither the locking button nor the closing
// buttons are built.
constexpr int codeArret = 1102;

// A scale of 1.0 leaves the inherited point size alone. The object name is set only when one is
// given.
QLabel* texte(const QString& valeur, QWidget* parent, qreal echelle = 1.0, bool gras = false,
              const QString& nom = QString())
{
    auto* l = libelleBrut(new QLabel(valeur, parent));
    if (!nom.isEmpty())
        l->setObjectName(nom);
    QFont f = l->font();
    f.setBold(gras);
    if (echelle != 1.0)
        f.setPointSizeF(f.pointSizeF() * echelle);
    l->setFont(f);
    return l;
}

// A label and an amount: above each other on a large card, side by side otherwise; a bold
// card is tinted in its colour.
QFrame* carteKpi(QWidget* parent, const QString& libelle, double montant, RoleCouleur role, bool grande,
                 bool gras, const QString& nom)
{
    const TeinteRole& r = roleCouleur(role);
    auto* carte = new QFrame(parent);
    carte->setProperty("carte", true);
    if (gras)
        carte->setStyleSheet(QStringLiteral("QFrame { background: %1; border-radius: 8px; }").arg(r.pale.name()));
    // The object name goes on the amount's label, not on the card, so a lookup by that name yields
    // the label to read or restyle, as construirePanneau does for the net.
    auto* valeur = texte(Formatters::montant(montant), carte, grande ? 1.5 : 1.0, true, nom);
    valeur->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(r.texte.name()));
    auto* etiquette = texte(libelle, carte, 1.0, gras);
    // QLabel derives from QFrame, so the card's "QFrame" style rule reaches its labels too. A
    // transparent background keeps them from painting a rounded box of their own over the card.
    etiquette->setStyleSheet(QStringLiteral("background: transparent;"));
    if (grande) {
        auto* colonne = new QVBoxLayout(carte);
        colonne->addWidget(etiquette);
        colonne->addWidget(valeur);
    } else {
        auto* rang = new QHBoxLayout(carte);
        rang->setContentsMargins(10, 4, 10, 4);
        rang->addWidget(etiquette, 1);
        valeur->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        rang->addWidget(valeur);
    }
    return carte;
}

// A till's name on its tile: up to two lines at word boundaries, the rest ended with an
// ellipsis; the whole name in the tooltip.
class NomTuile : public QLabel {
public:
    NomTuile(const QString& nom, QWidget* parent) : QLabel(parent), nom_(nom)
    {
        setObjectName(QStringLiteral("nomCaisse"));
        QFont f = font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 1.05);
        setFont(f);
        // Without this, Qt guesses the format, and a name containing tags would be rendered as
        // rich text.
        setTextFormat(Qt::PlainText);
        setToolTip(infobulleBrute(nom));
        // The width ignores the text and the height is fixed at two lines. The text set again in
        // resizeEvent therefore cannot change the label's size and set off another resize.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(2 * fontMetrics().lineSpacing());
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setText(nom);
    }

    // The first line as many whole words as fit (or as many letters, for one long word),
    // the second the rest, elided.
    static QString deuxLignes(const QString& nom, const QFontMetrics& m, int largeur)
    {
        if (largeur <= 0 || m.horizontalAdvance(nom) <= largeur)
            return nom;
        int coupe = 0;
        // Keeps the last blank that still fits. For "Caisse du fond", if "Caisse du f" fits but
        // "Caisse du fo" does not, the cut moves to 6, then 9, and the result is "Caisse du" above
        // "fond".
        for (int i = 1; i <= nom.size(); ++i) {
            if (m.horizontalAdvance(nom.left(i)) > largeur)
                break;
            // The end of the name is tested first, so that at(i) is not read past the last
            // character.
            if (i == nom.size() || nom.at(i).isSpace())
                coupe = i;
        }
        if (coupe == 0) // no blank within the first line: cut the word
            while (coupe < nom.size() && m.horizontalAdvance(nom.left(coupe + 1)) <= largeur)
                ++coupe;
        const QString reste = nom.mid(coupe).trimmed();
        return nom.left(coupe).trimmed() + QLatin1Char('\n') + m.elidedText(reste, Qt::ElideRight, largeur);
    }

protected:
    void resizeEvent(QResizeEvent* evenement) override
    {
        QLabel::resizeEvent(evenement);
        // Cuts again from nom_ and not from the text on show, which may already hold a line break
        // and an ellipsis from a narrower size.
        setText(deuxLignes(nom_, fontMetrics(), contentsRect().width() - 2));
    }

private:
    QString nom_;
};

// Passes no object names to its cards, unlike the named totals and large cards of the panel.
QWidget* groupe(QWidget* parent, const QString& titre, const QList<QPair<QString, double>>& lignes,
                RoleCouleur role)
{
    auto* boite = new QFrame(parent);
    boite->setProperty("carte", true);
    auto* colonne = new QVBoxLayout(boite);
    auto* t = texte(titre, boite, 1.0, true);
    t->setStyleSheet(QStringLiteral("color: %1;").arg(roleCouleur(role).texte.name()));
    colonne->addWidget(t);
    for (const auto& [libelle, montant] : lignes)
        colonne->addWidget(carteKpi(boite, libelle, montant, role, false, false, QString()));
    return boite;
}

} // namespace

// A till's lock held by the closing tab: the till and the user it was granted to, read when
// it was taken. The last copy going releases it on the waiting pool in that user's name,
// whoever is logged in by then (the release matches only the holder); the service and the
// connection outlive the tab, and at exit the pool waits for the release.
class VerrouCaisseTenu {
public:
    VerrouCaisseTenu(std::shared_ptr<CaisseService> service, int caisse, int utilisateur)
        : service_(std::move(service)), caisse_(caisse), utilisateur_(utilisateur)
    {
    }
    // The task copies the members instead of using `this`, since the object is gone by the time
    // the pool runs it. A release without effect is only logged: no widget is left to report to.
    ~VerrouCaisseTenu()
    {
        (void)QtConcurrent::run(&poolAttente(), [service = service_, caisse = caisse_, utilisateur = utilisateur_] {
            if (!service->debloquerCaisse(caisse, utilisateur))
                qDebug() << "[Caisse] déverrouillage sans effet, caisse" << caisse;
        });
    }
    // A copy would send a second release when destroyed. The handle is shared through a shared_ptr
    // instead, and the release goes out once, with the last holder.
    VerrouCaisseTenu(const VerrouCaisseTenu&) = delete;
    VerrouCaisseTenu& operator=(const VerrouCaisseTenu&) = delete;

    int caisse() const { return caisse_; }

private:
    std::shared_ptr<CaisseService> service_;
    int caisse_;
    int utilisateur_;
};

// A user with a till loads its figures at once. Without one, the list of tills must come first,
// because the global view reads figures by the ids in that list.
EnCoursTab::EnCoursTab(ServicesApplication& services, QWidget* parent)
    : QWidget(parent), services_(services), service_(std::make_shared<CaisseService>(services.db)),
      caisseUtilisateur_(services.auth.caisseId())
{
    racine_ = new QVBoxLayout(this);
    racine_->setContentsMargins(16, 12, 16, 12);
    if (caisseUtilisateur_)
        charger();
    else
        chargerCaissesActives();

    // The drawer settings are read apart from the figures, so neither waits for the other. Until
    // they arrive, or if they cannot be read, tiroir_ stays empty and no drawer button is shown.
    lancerTache(
        this, [] { return TicketPrinterConfig::charger(); },
        [this](const TicketPrinterConfig& config) {
            tiroir_ = config;
            majVue();
        },
        [](const QString& message) { qDebug() << "[Caisse] réglages du tiroir illisibles :" << message; });
    majVue();
}

// The lock held, if any, goes with the tab (`VerrouCaisseTenu`).
EnCoursTab::~EnCoursTab() = default;

// Gives the till of the held lock, to be compared with cible(). The screen may show a till that
// this tab has not locked.
std::optional<int> EnCoursTab::verrouilleeParMoi() const
{
    return verrou_ ? std::optional<int>(verrou_->caisse()) : std::nullopt;
}

// Reads the figures of the current till, or refreshes the global view when there is none. `apres`
// is run on success, on failure and also when the answer is out of date: bloquerCaisse counts on
// it to end its waiting state. Figures already on screen stay there during a refresh.
void EnCoursTab::charger(std::function<void()> apres)
{
    const std::optional<int> caisse = cible();
    if (!caisse) {
        chargerVueGlobale();
        if (apres)
            apres();
        return;
    }
    chargement_ = true;
    // Numbers this reading. If two refreshes follow each other as 1 and 2, lectures_ is 2 when
    // answer 1 arrives, so that answer changes nothing.
    const int numero = ++lectures_;
    majVue();
    lancerTache(
        this, [service = service_, id = *caisse] { return service->getCaisseArret(id); },
        [this, numero, apres](const std::optional<CaisseArretData>& donnees) {
            if (numero == lectures_) {
                // A reading can succeed and still bring no figures; majVue then shows the error
                // page with an empty detail, since erreur_ is cleared here.
                figures_ = donnees;
                erreur_.clear();
                chargement_ = false;
                majVue();
            }
            if (apres)
                apres();
        },
        [this, numero, apres](const QString& message) {
            if (numero == lectures_) {
                // The old figures are dropped on failure, so that nobody closes a till on amounts
                // that could not be refreshed. The error page takes their place.
                figures_.reset();
                erreur_ = message;
                chargement_ = false;
                majVue();
            }
            if (apres)
                apres();
        });
}

void EnCoursTab::chargerCaissesActives()
{
    // The task captures the service's address rather than `this`, so it does not touch the tab
    // from another thread.
    ParametresService* parametres = &services_.parametres;
    chargementGlobal_ = true;
    echecCaisses_.reset();
    majVue();
    lancerTache(
        this, [parametres] { return parametres->getCaisses(true); },
        [this](const QList<Caisse>& caisses) {
            caisses_ = caisses;
            // A locale-aware comparison sorts accented names where a reader expects them;
            // comparing code points would put "Épicerie" after "Zone".
            std::sort(caisses_.begin(), caisses_.end(),
                      [](const Caisse& a, const Caisse& b) { return a.nom.localeAwareCompare(b.nom) < 0; });
            chargementGlobal_ = false;
            // With no till chosen, this goes on to chargerVueGlobale, which raises
            // chargementGlobal_ again if there are figures to read.
            charger();
        },
        [this](const QString& message) {
            chargementGlobal_ = false;
            echecCaisses_ = message;
            majVue();
        });
}

// Reads the figures of the listed tills, one after the other, in a single task, and shows them
// together once the last is in. With an empty list there is nothing to read and the view is just
// redrawn.
void EnCoursTab::chargerVueGlobale()
{
    if (caisses_.isEmpty()) {
        majVue();
        return;
    }
    chargementGlobal_ = true;
    const int numero = ++lecturesGlobal_;
    majVue();
    // The ids are copied out, so the task does not read caisses_ while the interface may be
    // replacing it.
    QList<int> ids;
    for (const Caisse& c : caisses_)
        ids << c.id;
    lancerTache(
        this,
        [service = service_, ids, lecture = lectureFigures_] {
            // Each till read gets an entry, even without figures: an empty entry makes its tile
            // say "Indisponible", while a missing one means not read yet.
            QMap<int, std::optional<CaisseArretData>> resultats;
            // When lectureFigures_ is set, it is used in place of getCaisseArret; it is copied
            // into the task and runs off the interface thread.
            for (int id : ids)
                resultats.insert(id, lecture ? lecture(*service, id) : service->getCaisseArret(id));
            return resultats;
        },
        [this, numero](const QMap<int, std::optional<CaisseArretData>>& resultats) {
            // A newer global reading has started and will clear chargementGlobal_ itself, so this
            // answer leaves the state alone.
            if (numero != lecturesGlobal_)
                return;
            figuresParCaisse_ = resultats;
            chargementGlobal_ = false;
            majVue();
        },
        [this, numero](const QString& message) {
            if (numero != lecturesGlobal_)
                return;
            figuresParCaisse_.clear();
            for (const Caisse& c : caisses_)
                figuresParCaisse_.insert(c.id, std::nullopt);
            chargementGlobal_ = false;
            // Sends majVue to the error page, whose retry starts again from the list of tills and
            // not just from the figures.
            echecCaisses_ = message;
            majVue();
        });
}

// Moves to a till, or back to the global view when given no id. The lock on the till being left is
// released before selection_ changes, and the old figures are cleared so that they cannot appear
// under the new till's name.
void EnCoursTab::selectionnerCaisse(std::optional<int> caisseId)
{
    // A lock is never carried over to another till's view.
    if (verrou_ && verrou_->caisse() != caisseId)
        debloquerCaisse();
    selection_ = caisseId;
    figures_.reset();
    // Makes any reading still under way for the previous till out of date. Its answer will then no
    // longer reset chargement_, which is why the next line does so by hand.
    ++lectures_;
    chargement_ = false;
    charger();
}

// A user's own till is named from the session, a chosen one from the loaded list. The default
// covers a missing or empty session name and an id that is not in the list.
QString EnCoursTab::nomCaisseAffichee() const
{
    const QString defaut = QStringLiteral("actuelle");
    if (caisseUtilisateur_) {
        const std::optional<QString> nom = services_.auth.caisseNom();
        return nom && !nom->isEmpty() ? *nom : defaut;
    }
    for (const Caisse& c : caisses_)
        if (selection_ && c.id == *selection_)
            return c.nom;
    return defaut;
}

// Takes the lock, then reads the figures again before a closing is allowed. blocage_ stays set
// across both steps, which blocks a second request and keeps "Faire l'arret" disabled until the
// reading has ended.
void EnCoursTab::bloquerCaisse()
{
    const std::optional<int> caisse = cible();
    if (!caisse || blocage_)
        return;
    blocage_ = true;
    majVue();
    // The lock comes back held by its handle, so that a tab gone before the answer still
    // releases it when the answer is dropped.
    using Blocage = std::pair<CaisseService::Resultat, std::shared_ptr<const VerrouCaisseTenu>>;
    lancerTache(
        this,
        [service = service_, id = *caisse, utilisateur = services_.auth.userId().value_or(0)] {
            // The handle is made only once the lock is granted. Its destruction sends a release,
            // so a refused request must not create one.
            Blocage blocage{service->bloquerCaisse(id, utilisateur), nullptr};
            if (blocage.first.success)
                blocage.second = std::make_shared<const VerrouCaisseTenu>(service, id, utilisateur);
            return blocage;
        },
        [this, caisse](const Blocage& blocage) {
            const CaisseService::Resultat& resultat = blocage.first;
            if (!resultat.success) {
                blocage_ = false;
                majVue();
                SnackBar::afficher(this,
                                   resultat.message.isEmpty() ? QStringLiteral("Impossible de bloquer cette caisse.")
                                                              : resultat.message,
                                   SnackBar::Type::erreur);
                return;
            }
            // Returning without storing the handle is what releases the lock: the last copy of
            // `blocage` goes and its destructor does the rest.
            if (cible() != caisse) {
                // Another till was chosen meanwhile: this lock is let go at once.
                blocage_ = false;
                majVue();
                return;
            }
            verrou_ = blocage.second;
            // The figures are read again under the lock, so that they cover every write
            // made before it.
            charger([this] {
                // Cleared here and not when the lock is granted, so the closing button does not
                // open on figures read before the lock.
                blocage_ = false;
                majVue();
            });
        },
        [this](const QString& message) {
            blocage_ = false;
            majVue();
            SnackBar::afficher(this, message, SnackBar::Type::erreur);
        });
}

// Does nothing when no lock is held, so it can be called when the dialog ends, however it ended.
void EnCoursTab::debloquerCaisse()
{
    if (!verrou_)
        return;
    verrou_.reset(); // the release goes out in the holder's name
    majVue();
}

// Opens the closing dialog on the figures on screen. It returns at once; the outcome comes back
// through the dialog's signals.
void EnCoursTab::faireLArret()
{
    const std::optional<int> caisse = cible();
    // The lock must be on the till displayed, not merely on some till. Comparing the two optionals
    // covers both no lock and a lock held elsewhere.
    if (!caisse || !figures_ || verrouilleeParMoi() != caisse)
        return;
    // The dialog keeps its own copy of the figures, so a refresh of the tab while it is open does
    // not change what gets recorded.
    auto* dialogue = new DialogueArret(*figures_, service_, *caisse, nomCaisseAffichee(), services_, this);
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialogue, &DialogueArret::enregistre, this, [this](const ArretAImprimer& arret) {
        charger();
        SnackBar::afficher(this, QStringLiteral("Arret de caisse enregistre"), SnackBar::Type::succes, 4000);
        emit arretEnregistre(arret.id);
        QPointer<EnCoursTab> garde(this);
        // Printing waits for the next turn of the event loop, because the dialog is still open
        // while it emits this signal. Nothing is printed if the tab has been hidden or destroyed
        // by then.
        QTimer::singleShot(0, this, [garde, arret] {
            if (garde && garde->isVisible())
                imprimerArret(garde, garde->services_, arret);
        });
    });
    // `finished` comes after a recording and after a cancel alike, so giving up in the dialog also
    // unlocks the till, and a new attempt starts again from the lock.
    connect(dialogue, &QDialog::finished, this, [this] { debloquerCaisse(); });
    dialogue->open();
}

// ouvertureTiroir_ disables the button and turns repeated clicks away until the drawer has
// answered.
void EnCoursTab::ouvrirTiroirManuel()
{
    if (ouvertureTiroir_)
        return;
    ouvertureTiroir_ = true;
    majVue();
    lancerTache(
        this, [] { return PeripheriquesCaisse::ouvrirTiroir(); },
        [this](const std::optional<QString>& message) {
            ouvertureTiroir_ = false;
            majVue();
            // A returned text is the reason of a failure; no text means that the drawer opened.
            if (message)
                SnackBar::afficher(this, *message, SnackBar::Type::erreur, 5000);
            else
                SnackBar::afficher(this, QStringLiteral("Tiroir ouvert ✓"), SnackBar::Type::succes, 3000);
        },
        [this](const QString& message) {
            ouvertureTiroir_ = false;
            majVue();
            SnackBar::afficher(this, message, SnackBar::Type::erreur, 5000);
        });
}

// Sums up the usable width, less the two side margins of 16, as one number: 0 below 400, 1 from
// 400, 3 from 500, 7 from 700. The views can then test >= 1, >= 2 or >= 4. A tab 600 wide has 568
// to use and gives 3.
int EnCoursTab::disposition() const
{
    const int w = width() - 32;
    return (w >= 700 ? 4 : 0) + (w >= 500 ? 2 : 0) + (w >= 400 ? 1 : 0);
}

void EnCoursTab::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    // Rebuilding replaces the whole view, so it is done only when a threshold is crossed and not
    // for each pixel. The view built in the constructor, before the tab had its final size, is
    // corrected here too.
    if (disposition() != disposition_)
        majVue();
}

// Replaces the view by one built from the current members. The order of the tests matters:
// construireVueCaisse and its parts dereference figures_, so they are reached only once the cases
// without figures are ruled out.
void EnCoursTab::majVue()
{
    // Stored before building, since the construire methods read disposition_ to choose their
    // layout.
    disposition_ = disposition();
    QWidget* nouvelle = nullptr;
    if (!cible() && echecCaisses_)
        nouvelle = construireErreur(*echecCaisses_, [this] { chargerCaissesActives(); });
    else if (!cible())
        nouvelle = construireVueGlobale();
    else if (chargement_ && !figures_)
        nouvelle = construireAttente();
    else if (!figures_)
        nouvelle = construireErreur(erreur_, [this] { charger(); });
    else
        nouvelle = construireVueCaisse();
    if (vue_) {
        racine_->removeWidget(vue_);
        vue_->hide();
        // Deletion is put off because majVue often runs inside a click on a button of the old
        // view, such as "Annuler le blocage". Deleting it at once would destroy the button while
        // it is still emitting.
        vue_->deleteLater();
    }
    vue_ = nouvelle;
    racine_->addWidget(vue_);
    vue_->show();
}

QWidget* EnCoursTab::construireAttente()
{
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("vueAttente"));
    auto* colonne = new QVBoxLayout(page);
    colonne->addStretch();
    colonne->addWidget(new AnneauProgression(36, AppTheme::courant().primaire, page), 0, Qt::AlignCenter);
    colonne->addStretch();
    return page;
}

// `relance` is the read that failed, chosen by majVue: the list of tills for the global view, the
// figures for a single till.
QWidget* EnCoursTab::construireErreur(const QString& message, std::function<void()> relance)
{
    auto* page = new EchecChargement(this);
    page->setDetail(message);
    page->setRelance(std::move(relance));
    return page;
}

// Shows a ring, a message or the tiles, according to chargementGlobal_ and caisses_. The refresh
// button is added before those early returns, so it stays at hand in the three cases.
QWidget* EnCoursTab::construireVueGlobale()
{
    const AppTheme& theme = AppTheme::courant();
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("vueGlobale"));
    auto* colonne = new QVBoxLayout(page);
    colonne->setContentsMargins(0, 0, 0, 0);
    auto* barre = new QHBoxLayout;
    auto* titre = texte(QStringLiteral("Vue globale — choisissez une caisse pour la consulter ou l'arrêter"), page,
                        1.0, true);
    titre->setWordWrap(true);
    barre->addWidget(titre, 1);
    auto* actualiser = new QToolButton(page);
    actualiser->setObjectName(QStringLiteral("actualiser"));
    actualiser->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    actualiser->setToolTip(QStringLiteral("Actualiser"));
    connect(actualiser, &QToolButton::clicked, this, &EnCoursTab::chargerCaissesActives);
    barre->addWidget(actualiser);
    colonne->addLayout(barre);

    if (chargementGlobal_) {
        colonne->addStretch();
        colonne->addWidget(new AnneauProgression(36, theme.primaire, page), 0, Qt::AlignCenter);
        colonne->addStretch();
        return page;
    }
    if (caisses_.isEmpty()) {
        colonne->addStretch();
        auto* vide = texte(QStringLiteral("Aucune caisse active — créez-en une dans Paramètres > Caisses"), page, 1.0,
                           false, QStringLiteral("aucuneCaisse"));
        vide->setAlignment(Qt::AlignCenter);
        vide->setWordWrap(true);
        colonne->addWidget(vide);
        colonne->addStretch();
        return page;
    }

    auto* defilement = new QScrollArea(page);
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    auto* grilleHote = new QWidget(defilement);
    auto* grille = new QGridLayout(grilleHote);
    grille->setSpacing(12);
    grille->setContentsMargins(0, 8, 0, 0);
    // Tiles are 280 wide with gaps of 12. n tiles need one gap fewer than tiles, hence the 12
    // added to the width: a tab of 1000 gives 980 / 292, so 3 columns. A narrow tab still gets
    // one.
    const int colonnes = std::max(1, (width() - 32 + 12) / (280 + 12));
    int n = 0;
    for (const Caisse& caisse : caisses_) {
        auto* tuile = new QPushButton(grilleHote);
        tuile->setObjectName(QStringLiteral("tuile_%1").arg(caisse.id));
        tuile->setMaximumSize(280, 150);
        // On a tab narrower than one full tile the minimum width shrinks with it, down to 160: a
        // tab of 250 gives 218.
        tuile->setMinimumSize(std::clamp(width() - 32, 160, 280), 130);
        tuile->setCursor(Qt::PointingHandCursor);
        auto* c = new QVBoxLayout(tuile);
        auto* tete = new QHBoxLayout;
        auto* icone = new QLabel(tuile);
        icone->setPixmap(pixmapGlyphe(Glyphe::caisse, 20, theme.primaire));
        tete->addWidget(icone);
        tete->addWidget(new NomTuile(caisse.nom, tuile), 1);
        c->addLayout(tete);
        const auto it = figuresParCaisse_.constFind(caisse.id);
        // Three cases: an empty entry reads "Indisponible", an entry with figures shows them, and
        // no entry at all leaves only the till's name.
        if (it != figuresParCaisse_.constEnd() && !it->has_value()) {
            auto* indisponible = texte(QStringLiteral("Indisponible"), tuile);
            indisponible->setStyleSheet(QStringLiteral("color: %1;").arg(theme.erreur.name()));
            c->addWidget(indisponible);
        } else if (it != figuresParCaisse_.constEnd()) {
            const CaisseArretData& d = **it;
            auto* legende = texte(QStringLiteral("Net espèces attendu"), tuile);
            legende->setProperty("role", QStringLiteral("secondaire"));
            c->addWidget(legende);
            c->addWidget(texte(Formatters::montant(d.netEspeces()), tuile, 1.5, true));
            c->addWidget(texte(QStringLiteral("%1 transaction(s)").arg(d.nbTransactions), tuile));
        }
        c->addStretch();
        // The id is copied for the click handler, because caisses_ may be replaced by a reload and
        // a reference into it would then dangle.
        const int id = caisse.id;
        connect(tuile, &QPushButton::clicked, this, [this, id] { selectionnerCaisse(id); });
        grille->addWidget(tuile, n / colonnes, n % colonnes);
        ++n;
    }
    // The row and column after the tiles take up the spare room, so the tiles stay grouped at the
    // top left. With 4 tiles in 3 columns the last row is 1 and row 2 stretches.
    grille->setRowStretch(n / colonnes + 1, 1);
    grille->setColumnStretch(colonnes, 1);
    defilement->setWidget(grilleHote);
    colonne->addWidget(defilement, 1);
    return page;
}

// Builds the bar with the period, the number of pending transactions and the actions. It needs
// figures_ to be set, which majVue ensures. The buttons offered depend on the user's right, on
// whether this tab holds the lock of the displayed till, and on the drawer settings.
QWidget* EnCoursTab::construireStatut()
{
    const bool droitArret = services_.auth.hasSousAccess(codeArret);
    const bool large = disposition_ >= 4;
    const CaisseArretData& d = *figures_;

    auto* barre = new QFrame(this);
    barre->setObjectName(QStringLiteral("barreStatut"));
    barre->setProperty("carte", true);
    auto* statut = new QHBoxLayout;
    auto* horloge = new QLabel(barre);
    horloge->setPixmap(style()->standardIcon(QStyle::SP_FileDialogInfoView).pixmap(22, 22));
    statut->addWidget(horloge);
    auto* textes = new QVBoxLayout;
    // A desk never closed counts from its first movement.
    const QString depuis = (d.dernierArret ? QStringLiteral("Depuis ") : QStringLiteral("Aucun arrêt précédent — depuis "))
                           + (d.periodeDebut ? QStringLiteral("le ") + Formatters::dateHeure(*d.periodeDebut)
                                             : QStringLiteral("l'ouverture"));
    // The two parts vary independently: a till with no earlier closing and no known start reads
    // "Aucun arrêt précédent — depuis l'ouverture".
    textes->addWidget(texte(depuis, barre, 1.0, true, QStringLiteral("depuis")));
    textes->addWidget(texte(QStringLiteral("%1 transaction(s) en attente").arg(d.nbTransactions), barre, 1.0, false,
                            QStringLiteral("enAttente")));
    statut->addLayout(textes, 1);

    QList<QWidget*> boutons;
    // Besides creating the button, this adds it to `boutons`, whose order is the order on screen;
    // the layout is decided at the end, once the list is complete.
    const auto bouton = [&](const QString& libelle, const QString& nom, QStyle::StandardPixmap icone) {
        auto* b = new QPushButton(style()->standardIcon(icone), libelle, barre);
        b->setObjectName(nom);
        boutons << b;
        return b;
    };
    // Compares with the till on display, so that a lock held on another till would not bring up
    // the closing buttons here.
    const bool verrouilleeIci = verrou_ && verrou_->caisse() == cible();
    if (droitArret && !verrouilleeIci) {
        auto* b = bouton(blocage_ ? QStringLiteral("Blocage...")
                                  : QStringLiteral("Bloquer %1").arg(texteBoutonBrut(nomCaisseAffichee())),
                         QStringLiteral("bloquer"), QStyle::SP_DialogApplyButton);
        b->setIcon(iconeGlyphe(Glyphe::cadenas, AppTheme::courant().surPlein));
        b->setEnabled(!blocage_);
        b->setProperty("plein", true);
        connect(b, &QPushButton::clicked, this, &EnCoursTab::bloquerCaisse);
    }
    if (droitArret && verrouilleeIci) {
        auto* annuler = bouton(QStringLiteral("Annuler le blocage"), QStringLiteral("annulerBlocage"),
                               QStyle::SP_DialogCancelButton);
        annuler->setProperty("danger", true);
        annuler->setEnabled(!blocage_);
        connect(annuler, &QPushButton::clicked, this, &EnCoursTab::debloquerCaisse);
        auto* arret = bouton(QStringLiteral("Faire l'arret"), QStringLiteral("faireArret"), QStyle::SP_DialogApplyButton);
        arret->setIcon(iconeGlyphe(Glyphe::cadenas, AppTheme::courant().surPlein));
        arret->setProperty("plein", true);
        // Closed off while the figures are being read again under the lock, and when there is no
        // transaction to close.
        arret->setEnabled(!blocage_ && d.nbTransactions != 0);
        connect(arret, &QPushButton::clicked, this, &EnCoursTab::faireLArret);
    }
    if (tiroir_ && tiroir_->tiroirActif) {
        auto* b = bouton(ouvertureTiroir_ ? QStringLiteral("Ouverture…") : QStringLiteral("Ouvrir le tiroir"),
                         QStringLiteral("ouvrirTiroir"), QStyle::SP_DriveHDIcon);
        b->setEnabled(!ouvertureTiroir_);
        connect(b, &QPushButton::clicked, this, &EnCoursTab::ouvrirTiroirManuel);
    }
    auto* actualiser = new QToolButton(barre);
    actualiser->setObjectName(QStringLiteral("actualiser"));
    actualiser->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    actualiser->setToolTip(QStringLiteral("Actualiser"));
    // `clicked` carries a bool, which charger's callback parameter cannot take, hence the lambda.
    connect(actualiser, &QToolButton::clicked, this, [this] { charger(); });

    auto* colonne = new QVBoxLayout(barre);
    // From 700 of usable width the buttons share the status row; below that they get a row of
    // their own, while the refresh button stays beside the text.
    if (large) {
        for (QWidget* b : boutons)
            statut->addWidget(b);
        statut->addWidget(actualiser);
        colonne->addLayout(statut);
    } else {
        statut->addWidget(actualiser);
        colonne->addLayout(statut);
        auto* ligneBoutons = new QHBoxLayout;
        for (QWidget* b : boutons)
            ligneBoutons->addWidget(b);
        ligneBoutons->addStretch();
        if (!boutons.isEmpty())
            colonne->addLayout(ligneBoutons);
    }
    return barre;
}

// Lays out the figures from the means of payment down to the net. Like the status bar, it needs
// figures_ to be set.
QWidget* EnCoursTab::construirePanneau()
{
    const CaisseArretData& d = *figures_;
    auto* panneau = new QWidget(this);
    panneau->setObjectName(QStringLiteral("panneauKpi"));
    panneau->setMaximumWidth(720);
    auto* colonne = new QVBoxLayout(panneau);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(12);

    auto* grandes = new QHBoxLayout;
    grandes->addWidget(carteKpi(panneau, QStringLiteral("Especes"), d.especesSysteme(), RoleCouleur::especes, true, true,
                                QStringLiteral("kpiEspeces")));
    grandes->addWidget(carteKpi(panneau, QStringLiteral("Mobile"), d.totalMobile, RoleCouleur::mobile, true, true,
                                QStringLiteral("kpiMobile")));
    grandes->addWidget(carteKpi(panneau, QStringLiteral("Carte"), d.totalCarte, RoleCouleur::carte, true, true,
                                QStringLiteral("kpiCarte")));
    colonne->addLayout(grandes);

    // Unlike the closing dialog, which takes credit notes paid off each means of payment, the
    // panel shows them as one sum: 3 000 in cash and 1 000 by card read 4 000.
    const double avoirsPayes = d.avoirsPayesEspeces + d.avoirsPayesMobile + d.avoirsPayesCarte;
    auto* entrees = groupe(panneau, QStringLiteral("ENTREES"),
                           {{QStringLiteral("Ventes"), d.totalVentes},
                            {QStringLiteral("Versements"), d.totalVersements},
                            {QStringLiteral("Avoirs créés"), d.avoirsCrees},
                            {QStringLiteral("Versement compte"), d.versCompteClient}},
                           RoleCouleur::succes);
    auto* sorties = groupe(panneau, QStringLiteral("SORTIES"),
                           {{QStringLiteral("Avoirs payés"), avoirsPayes},
                            {QStringLiteral("Retours produits"), d.retoursProduitsEspeces},
                            {QStringLiteral("Dep. caisse"), d.depensesCaisse}},
                           RoleCouleur::danger);
    // The two groups go side by side from 500 of usable width, the shorter totals below already
    // from 400.
    auto* groupes = new QBoxLayout(disposition_ >= 2 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    groupes->addWidget(entrees, 1, Qt::AlignTop);
    groupes->addWidget(sorties, 1, Qt::AlignTop);
    colonne->addLayout(groupes);

    auto* ligne = new QFrame(panneau);
    ligne->setFrameShape(QFrame::HLine);
    colonne->addWidget(ligne);
    // Each total adds up the lines of its group above, so a line added to one must be added to the
    // other. 100 000 of sales, 20 000 of payments, 5 000 of credit notes created and 10 000 paid
    // to accounts give 135 000.
    const double totalEntree = d.totalVentes + d.totalVersements + d.avoirsCrees + d.versCompteClient;
    const double totalSortie = avoirsPayes + d.retoursProduitsEspeces + d.depensesCaisse;
    auto* totaux = new QBoxLayout(disposition_ >= 1 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    totaux->addWidget(carteKpi(panneau, QStringLiteral("Total Entree"), totalEntree, RoleCouleur::succes, false, true,
                               QStringLiteral("totalEntree")));
    totaux->addWidget(carteKpi(panneau, QStringLiteral("Total Sortie"), totalSortie, RoleCouleur::danger, false, true,
                               QStringLiteral("totalSortie")));
    colonne->addLayout(totaux);

    // The net comes from netSystemeGlobal(), the figure the closing dialog also shows, and is not
    // derived from the two totals above.
    auto* net = carteKpi(panneau, QStringLiteral("NET SYSTEME"), d.netSystemeGlobal(), RoleCouleur::marque, true, true,
                         QStringLiteral("netSysteme"));
    // Enlarges a value that carteKpi has already scaled by 1.5, so the net ends up at 1.95 times
    // the base size.
    if (auto* valeur = net->findChild<QLabel*>(QStringLiteral("netSysteme"))) {
        QFont f = valeur->font();
        f.setPointSizeF(f.pointSizeF() * 1.3);
        valeur->setFont(f);
    }
    colonne->addWidget(net);
    return panneau;
}

QWidget* EnCoursTab::construireVueCaisse()
{
    auto* defilement = new QScrollArea(this);
    defilement->setObjectName(QStringLiteral("vueCaisse"));
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    auto* contenu = new QWidget(defilement);
    auto* colonne = new QVBoxLayout(contenu);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(12);

    // Only a user without a till of their own has a global view to go back to. Going back runs
    // selectionnerCaisse without an id, which also releases a lock held on this till.
    if (!caisseUtilisateur_) {
        auto* retour = new QHBoxLayout;
        auto* globale = new QPushButton(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Vue globale"),
                                        contenu);
        globale->setObjectName(QStringLiteral("vueGlobaleRetour"));
        globale->setFlat(true);
        connect(globale, &QPushButton::clicked, this, [this] { selectionnerCaisse(std::nullopt); });
        retour->addWidget(globale);
        QString nom = QStringLiteral("Caisse");
        for (const Caisse& c : caisses_)
            if (selection_ && c.id == *selection_)
                nom = c.nom;
        retour->addWidget(texte(QStringLiteral("— ") + nom, contenu, 1.0, true, QStringLiteral("caisseChoisie")));
        retour->addStretch();
        colonne->addLayout(retour);
    }
    colonne->addWidget(construireStatut());
    // The panel has a maximum width, so it is centred on a wide tab while the status bar above
    // takes the full width.
    colonne->addWidget(construirePanneau(), 0, Qt::AlignHCenter);
    colonne->addStretch();
    defilement->setWidget(contenu);
    return defilement;
}
