/*
 * Edits the printing and device settings of one workstation and tries the devices out. A worker
 * reads the record and the printer and port lists, then the GUI thread fills the fields and shows
 * the pages. Choices live in `reglages_`, while typed texts stay in their fields until a save or a
 * test copies them in. Slow work runs through `lancerTache` on copies, with one busy flag per
 * operation, and its answer ends in `_maj`, which redraws the controls from the shared state.
 * Saving and testing need a first successful load, since both return while `reglages_` is empty.
 */
#include "screens/parametres/onglets/impression_ticket_tab.h"
#include "screens/parametres/onglets/impression_ticket_tab_interne.h"

#include "screens/shared/app_theme.h"
#include "core/utils/horloge.h"
#include "core/utils/tache.h"
#include "services/peripheriques/peripheriques_caisse.h"
#include "services/peripheriques/ticket_printer_service.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/disposition_flux.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>

// ImpressionTicketTab: its life, loading, saving and the device tests, and the redraw. The
// shared controls are in impression_ticket_tab_controles.cpp, the pages in
// impression_ticket_tab_imprimante.cpp and impression_ticket_tab_peripheriques.cpp.

namespace {

// `cle` names the page to build, `code` is the number put to the authorisation function, and
// `libelle` is the text of the tab.
struct SousOnglet {
    const char* cle;
    int code;
    const char* libelle;
};

// The order here is the order of the tabs and of their pages. A new key also needs its own branch
// in `_contenuPour`, which otherwise gives it the TPE page.
const SousOnglet sousOnglets[] = {
    {"imprimante", 923, "Imprimante"},        {"tiroir", 924, "Tiroir de caisse"},
    {"afficheur", 925, "Afficheur de prix"}, {"codebarre", 926, "Lecteur code-barres"},
    {"balance", 927, "Balance"},              {"tpe", 928, "TPE"},
};

const QString echecEnregistrement = QStringLiteral("La configuration n'a pas pu être enregistrée sur ce poste.");
constexpr int dureeSucces = 3000;
constexpr int dureeErreur = 5000;

} // namespace

namespace ImpressionTicketInterne {

QString aucuneImprimante()
{
    return QStringLiteral("Aucune imprimante détectée. Vérifiez que l'imprimante est installée dans le système.");
}

// `contenu` centred in a page at most `largeurMax` wide, inside a margin of 16.
PageDefilante* pageCentree(QWidget* contenu, int largeurMax)
{
    // The page is returned without a parent, so the caller must place it in one; `setWidget` and
    // the layout then take charge of what is inside.
    auto* page = new PageDefilante;
    page->setWidgetResizable(true);
    page->setFrameShape(QFrame::NoFrame);
    page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* interieur = new QWidget;
    auto* l = new QHBoxLayout(interieur);
    l->setContentsMargins(16, 16, 16, 16);
    l->addStretch(1);
    contenu->setMaximumWidth(largeurMax);
    // The weights 1, 100, 1 give the content nearly all the width until it reaches its maximum,
    // and the two sides share the rest. In a page 1000 wide, 968 remain inside the margins;
    // content limited to 640 leaves about 164 on each side. Only a vertical alignment is given, as
    // a horizontal one would shrink the content to its size hint.
    l->addWidget(contenu, 100, Qt::AlignTop);
    l->addStretch(1);
    page->setWidget(interieur);
    return page;
}

// A whole number read from a text, none when it is not one.
std::optional<int> entier(const QString& texte)
{
    // " 9100 " gives 9100; "", "12a" and a number too large for an int give none. The callers
    // choose the fallback, and the range is not checked here.
    bool ok = false;
    const int v = texte.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// A bordered list as tall as its rows, up to six.
void ajusterHauteur(QListWidget* liste)
{
    // The first row's height stands for all of them. Eight rows of 20 with a frame of 1 give 6 *
    // 20 + 2 + 2 = 124, and the others are reached by scrolling; an empty list keeps just its
    // frame and the 2 extra pixels.
    const int lignes = std::min(6, liste->count());
    const int ligne = liste->count() > 0 ? liste->sizeHintForRow(0) : 0;
    liste->setFixedHeight(lignes * ligne + 2 * liste->frameWidth() + 2);
}

QLabel* titreGras(const QString& texte)
{
    auto* l = new QLabel(texte);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace ImpressionTicketInterne

using namespace ImpressionTicketInterne;


// What a save-then-test answered on the worker.
struct ImpressionTicketTab::Issue {
    // Separates a refused write, where the test was not run and `reponse` means nothing, from a
    // test that ran and answered, well or badly.
    bool enregistre = true;
    Reponse reponse;
};

const QStringList& ImpressionTicketTab::clesSousOnglets()
{
    // Built once on the first call, so the reference returned stays valid. It holds the keys of
    // all the sub-tabs, including those the user may not open.
    static const QStringList cles = [] {
        QStringList l;
        for (const SousOnglet& s : sousOnglets) l << QString::fromLatin1(s.cle);
        return l;
    }();
    return cles;
}

// Builds the four states of `pile_` (waiting, read error, restricted, content) before the first
// load starts. Permissions are asked once, here: a right changed later shows only in a new tab
// object. `ouvrir` replaces the system's way of opening a link when one is given.
ImpressionTicketTab::ImpressionTicketTab(TextesBoutique boutique, const Autorisation& autorise, QWidget* parent,
                                         Ouvreur ouvrir)
    : QWidget(parent), boutique_(std::move(boutique)),
      ouvrir_(ouvrir ? std::move(ouvrir) : Ouvreur([](const QUrl& u) { return QDesktopServices::openUrl(u); }))
{
    setObjectName(QStringLiteral("impressionTicketTab"));
    // An empty `autorise` grants nothing. With no visible key, the load ends on the "Accès
    // restreint" page instead of the content.
    for (const SousOnglet& s : sousOnglets)
        if (autorise && autorise(s.code)) clesVisibles_ << QString::fromLatin1(s.cle);

    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    pile_ = new QStackedWidget(this);
    racine->addWidget(pile_);

    attente_ = new QWidget(pile_);
    attente_->setObjectName(QStringLiteral("chargementPeripheriques"));
    {
        auto* l = new QVBoxLayout(attente_);
        l->addStretch();
        l->addWidget(new AnneauProgression(36, AppTheme::courant().primaire, attente_), 0, Qt::AlignCenter);
        l->addStretch();
    }
    pile_->addWidget(attente_);

    erreur_ = new QWidget(pile_);
    erreur_->setObjectName(QStringLiteral("erreurPeripheriques"));
    {
        auto* l = new QVBoxLayout(erreur_);
        l->addStretch();
        auto* texte = new QLabel(QStringLiteral("Impossible de lire la configuration de ce poste."), erreur_);
        texte->setAlignment(Qt::AlignCenter);
        texte->setWordWrap(true);
        l->addWidget(texte);
        auto* reessayer = new QPushButton(QStringLiteral("Réessayer"), erreur_);
        reessayer->setObjectName(QStringLiteral("reessayerPeripheriques"));
        connect(reessayer, &QPushButton::clicked, this, [this] { _init(); });
        l->addWidget(reessayer, 0, Qt::AlignCenter);
        l->addStretch();
    }
    pile_->addWidget(erreur_);

    restreint_ = new QLabel(QStringLiteral("Accès restreint"), pile_);
    restreint_->setObjectName(QStringLiteral("accesRestreintPeripheriques"));
    static_cast<QLabel*>(restreint_)->setAlignment(Qt::AlignCenter);
    restreint_->setProperty("role", "titre");
    pile_->addWidget(restreint_);

    contenu_ = new QWidget(pile_);
    {
        auto* l = new QVBoxLayout(contenu_);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        barre_ = new QTabBar(contenu_);
        barre_->setObjectName(QStringLiteral("sousOngletsPeripheriques"));
        barre_->setExpanding(false);
        barre_->setUsesScrollButtons(true);
        QFont f = barre_->font();
        f.setBold(true);
        barre_->setFont(f);
        auto* ligneBarre = new QHBoxLayout;
        ligneBarre->addStretch();
        ligneBarre->addWidget(barre_);
        ligneBarre->addStretch();
        l->addLayout(ligneBarre);
        auto* trait = new QFrame(contenu_);
        trait->setFrameShape(QFrame::HLine);
        l->addWidget(trait);
        pages_ = new QStackedWidget(contenu_);
        l->addWidget(pages_, 1);
        // Every page is built, so that every field of the record has its control and is
        // saved with the rest; those of the sub-tabs the user may not open stay hidden.
        for (const SousOnglet& s : sousOnglets) {
            const QString cle = QString::fromLatin1(s.cle);
            QWidget* page = _contenuPour(cle);
            // Tab and page are added together, so they share one index, which is also that of the
            // key in `clesVisibles_`. If only "tiroir" and "tpe" are allowed, "tpe" is tab 1 and
            // page 1. Adding one without the other would make the tab bar open the wrong page.
            if (clesVisibles_.contains(cle)) {
                barre_->addTab(QString::fromUtf8(s.libelle));
                pages_->addWidget(page);
            } else {
                // The parent takes ownership of a page that no layout holds. The explicit `hide()`
                // keeps it from appearing when `contenu_` is shown, as Qt shows the children that
                // were not hidden on purpose.
                page->setParent(contenu_);
                page->hide();
            }
        }
        connect(barre_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);

        // The save row: one button for the whole record, whatever sub-tab is shown.
        auto* ligne = new QHBoxLayout;
        ligne->setContentsMargins(16, 8, 16, 16);
        auto* bande = new QWidget(contenu_);
        bande->setMaximumWidth(640);
        auto* lb = new QHBoxLayout(bande);
        lb->setContentsMargins(0, 0, 0, 0);
        lb->addStretch();
        QPushButton* sauver = _bouton(QStringLiteral("sauvegarderPeripheriques"), QStringLiteral("Sauvegarder"),
                                      Operation::sauvegarde, QStringLiteral("Sauvegarde…"));
        sauver->setProperty("plein", true);
        connect(sauver, &QPushButton::clicked, this, [this] { _sauvegarder(); });
        lb->addWidget(sauver);
        ligne->addStretch(1);
        ligne->addWidget(bande, 100);
        ligne->addStretch(1);
        l->addLayout(ligne);
    }
    pile_->addWidget(contenu_);

    // Comes last: `_init` switches `pile_` at once, and its answer writes into fields that the
    // pages above have created.
    _init();
}

ImpressionTicketTab::~ImpressionTicketTab() = default;

QWidget* ImpressionTicketTab::page(const QString& cle) const
{
    // A key that is unknown or not allowed has index -1 and gives null; the hidden page itself is
    // not returned.
    const int i = int(clesVisibles_.indexOf(cle));
    return i >= 0 && i < pages_->count() ? pages_->widget(i) : nullptr;
}

QWidget* ImpressionTicketTab::_contenuPour(const QString& cle)
{
    if (cle == QLatin1String("imprimante")) return _pageImprimante();
    if (cle == QLatin1String("tiroir")) return _pageTiroir();
    if (cle == QLatin1String("afficheur")) return _pageAfficheur();
    if (cle == QLatin1String("codebarre")) return _pageCodeBarre();
    if (cle == QLatin1String("balance")) return _pageBalance();
    // No test for "tpe": whatever matched none of the keys above ends here.
    return _pageTpe();
}

// --- loading ------------------------------------------------------------------------------

void ImpressionTicketTab::_init()
{
    // Carries what the worker read to the GUI thread in one piece, so that the worker touches no
    // widget and the three parts change together.
    struct Lecture {
        TicketPrinterConfig reglages;
        QStringList imprimantes;
        QStringList ports;
    };
    chargement_ = true;
    erreurLecture_ = false;
    pile_->setCurrentWidget(attente_);
    // Each call takes a new number and an answer is applied only if its number is still the
    // current one. If load 2 starts before load 1 answers, the late answer of load 1 is dropped,
    // success or failure, and cannot overwrite the fields.
    const int numero = ++lecture_;
    lancerTache(
        this,
        [] {
            Lecture l;
            l.reglages = TicketPrinterConfig::charger(); // the preferences, not the printing cache
            l.imprimantes = TicketPrinterService::listerImprimantesUsb();
            l.ports = PeripheriquesCaisse::listerPortsCom();
            return l;
        },
        [this, numero](const Lecture& l) {
            if (numero != lecture_) return;
            const TicketPrinterConfig& r = l.reglages;
            ip_->setText(r.wifiIp);
            port_->setText(QString::number(r.wifiPort));
            pied_->setText(r.piedTicket);
            cmdL1_->setText(r.afficheurCmdTailleL1);
            cmdReset_->setText(r.afficheurCmdTailleReset);
            pattern_->setText(r.balancePattern);
            gabarit_->setText(r.tpeGabaritCommande);
            motOk_->setText(r.tpeMotApprouve);
            motKo_->setText(r.tpeMotRefuse);
            tpeIp_->setText(r.tpeIp);
            tpePort_->setText(QString::number(r.tpeIpPort));
            timeout_->setText(QString::number(r.tpeTimeoutSecondes));
            sdk_->setText(r.tpeSdkLien);
            tpeNom_->setText(r.tpeNom);
            imprimantes_ = l.imprimantes;
            ports_ = l.ports;
            // From the first time this is set, saves and tests are possible. It must come before
            // `_maj`, which skips the controls bound to the record while there is none.
            reglages_ = r;
            chargement_ = false;
            // The record is loaded even when no sub-tab is allowed; only the page shown differs.
            pile_->setCurrentWidget(clesVisibles_.isEmpty() ? restreint_ : contenu_);
            _maj();
        },
        [this, numero](const QString&) {
            if (numero != lecture_) return;
            chargement_ = false;
            erreurLecture_ = true;
            // The fields and `reglages_` are left as they were; "Réessayer" calls `_init` again
            // with a new number.
            pile_->setCurrentWidget(erreur_);
        });
}

// --- saving and the tests ------------------------------------------------------------------

void ImpressionTicketTab::_copierChamps(TicketPrinterConfig& r) const
{
    r.wifiIp = ip_->text().trimmed();
    // The two ports fall back differently. With an empty field this one becomes 9100, whereas the
    // TPE port and timeout below keep the value already in the record: a timeout of 60 stays 60 if
    // the field holds "abc".
    r.wifiPort = entier(port_->text()).value_or(9100);
    r.piedTicket = pied_->text().trimmed();
    r.afficheurCmdTailleL1 = cmdL1_->text().trimmed();
    r.afficheurCmdTailleReset = cmdReset_->text().trimmed();
    r.balancePattern = pattern_->text().trimmed();
    r.tpeNom = tpeNom_->text().trimmed();
    r.tpeMotApprouve = motOk_->text().trimmed();
    r.tpeMotRefuse = motKo_->text().trimmed();
    r.tpeIp = tpeIp_->text().trimmed();
    r.tpeSdkLien = sdk_->text().trimmed();
    r.tpeGabaritCommande = gabarit_->text(); // as typed, spaces and all
    r.tpeIpPort = entier(tpePort_->text()).value_or(r.tpeIpPort);
    r.tpeTimeoutSecondes = entier(timeout_->text()).value_or(r.tpeTimeoutSecondes);
}

void ImpressionTicketTab::_copierBoutique(TicketPrinterConfig& r) const
{
    // These four values have no field here: they come from the texts given to the constructor and
    // replace those of the record at each save or test.
    r.boutiqueNom = boutique_.nom;
    r.hotelTelephone = boutique_.telephone;
    r.hotelAdresse = boutique_.adresse;
    r.devise = boutique_.devise;
}

void ImpressionTicketTab::_signalerEchecEnregistrement()
{
    SnackBar::afficher(this, echecEnregistrement, SnackBar::Type::erreur, dureeErreur);
}

// The text fields are copied before the write waits: what is typed meanwhile stays in them
// for the next save. A refused write keeps the record as edited.
void ImpressionTicketTab::_sauvegarder()
{
    // Nothing is written before a first successful load, which would replace the stored settings
    // with incomplete ones, nor while an earlier save is still running.
    if (!reglages_ || occupe(Operation::sauvegarde)) return;
    _copierChamps(*reglages_);
    _copierBoutique(*reglages_);
    // The worker gets its own copy, because the user can go on changing `reglages_` on the GUI
    // thread during the write.
    const TicketPrinterConfig r = *reglages_;
    _occuper(Operation::sauvegarde, true);
    lancerTache(
        this,
        [r] {
            r.sauvegarder();
            // The cache is emptied after the write: emptied before it, it could be filled again
            // with the old settings. If the write throws, this line is not reached and the last
            // function below reports the failure.
            TicketPrinterService::viderCache();
            return true;
        },
        [this](bool) {
            _occuper(Operation::sauvegarde, false);
            SnackBar::afficher(this, QStringLiteral("Configuration sauvegardée"), SnackBar::Type::succes, 4000);
        },
        [this](const QString&) {
            _occuper(Operation::sauvegarde, false);
            _signalerEchecEnregistrement();
        });
}

// Saves the record, then runs `test` on the worker. The tests are given no settings, at most the
// shop's name, hence the write first. `copie` brings in just the text fields its test concerns: an
// IP address typed but not saved stays out of the record when the balance is tested. The busy flag
// is per operation, so one test does not hold back another.
void ImpressionTicketTab::_enregistrerPuisTester(Operation op, const Copie& copie, Test test)
{
    if (!reglages_ || occupe(op)) return;
    if (copie) copie(*reglages_);
    _copierBoutique(*reglages_);
    const TicketPrinterConfig r = *reglages_;
    _occuper(op, true);
    lancerTache(
        this,
        [r, test = std::move(test)] {
            Issue issue;
            // Caught here so that a failed write gets its own message. An exception thrown by
            // `test` is not caught here and reaches the last function below, which shows its text.
            try {
                r.sauvegarder();
            } catch (...) {
                issue.enregistre = false;
                return issue;
            }
            TicketPrinterService::viderCache();
            issue.reponse = test();
            return issue;
        },
        [this, op](const Issue& issue) {
            // Freed first, before the outcome is looked at, so that the button comes back whether
            // the write failed or the test answered.
            _occuper(op, false);
            if (!issue.enregistre) return _signalerEchecEnregistrement();
            SnackBar::afficher(this, issue.reponse.message,
                               issue.reponse.ok ? SnackBar::Type::succes : SnackBar::Type::erreur,
                               issue.reponse.ok ? dureeSucces : dureeErreur);
        },
        [this, op](const QString& message) {
            _occuper(op, false);
            SnackBar::afficher(this, message, SnackBar::Type::erreur, dureeErreur);
        });
}

void ImpressionTicketTab::_testerImpression()
{
    const QString nom = boutique_.nom;
    // Copies the three ticket fields with the same trimming and the same 9100 fallback as
    // `_copierChamps`; the two must stay alike, or a test and a save would store different values.
    _enregistrerPuisTester(
        Operation::ticket,
        [this](TicketPrinterConfig& r) {
            r.wifiIp = ip_->text().trimmed();
            r.wifiPort = entier(port_->text()).value_or(9100);
            r.piedTicket = pied_->text().trimmed();
        },
        [nom] {
            const std::optional<QString> m = TicketPrinterService::testerImpression(nom);
            // The optional holds an error message, so none means success: `!m` becomes `ok`, and
            // the fallback text is the one shown when all went well. The invoice, drawer and
            // display tests read their answers the same way.
            return Reponse{!m, m.value_or(QStringLiteral("Ticket test envoyé ✓"))};
        });
}

void ImpressionTicketTab::_testerFacture()
{
    const QString nom = boutique_.nom;
    // The empty `copie` takes no text field: what is saved is the record as it stands, with the
    // shop's texts.
    _enregistrerPuisTester(Operation::facture, {}, [nom] {
        const std::optional<QString> m = TicketPrinterService::testerFactureSecondaire(nom);
        return Reponse{!m, m.value_or(QStringLiteral("Facture test envoyée ✓"))};
    });
}

void ImpressionTicketTab::_testerTiroir()
{
    // Opens the drawer for real, after the record has been saved; no text field is copied.
    _enregistrerPuisTester(Operation::tiroir, {}, [] {
        const std::optional<QString> m = PeripheriquesCaisse::ouvrirTiroir();
        return Reponse{!m, m.value_or(QStringLiteral("Tiroir ouvert ✓"))};
    });
}

// The display's sender answers through a future: it is awaited on the worker.
void ImpressionTicketTab::_testerAfficheur()
{
    const QString nom = boutique_.nom;
    _enregistrerPuisTester(
        Operation::afficheur,
        [this](TicketPrinterConfig& r) {
            r.afficheurCmdTailleL1 = cmdL1_->text().trimmed();
            r.afficheurCmdTailleReset = cmdReset_->text().trimmed();
        },
        [nom] {
            AfficheurClient::Resultat futur = PeripheriquesCaisse::testerAfficheur(nom);
            // Blocks until the display has answered, which is why it belongs in the worker's
            // function: on the GUI thread it would freeze the window.
            futur.waitForFinished();
            const std::optional<QString> m =
                futur.resultCount() > 0 ? futur.result() : std::optional<QString>(QStringLiteral("Erreur afficheur"));
            return Reponse{!m, m.value_or(QStringLiteral("Afficheur OK ✓"))};
        });
}

void ImpressionTicketTab::_testerBalance()
{
    _enregistrerPuisTester(
        Operation::balance, [this](TicketPrinterConfig& r) { r.balancePattern = pattern_->text().trimmed(); },
        [] {
            const TestBalance t = PeripheriquesCaisse::testerBalance();
            // Unlike the other tests, this one brings its own verdict and message, good or bad, so
            // nothing is derived from an optional.
            return Reponse{t.ok, t.message};
        });
}

void ImpressionTicketTab::_occuper(Operation op, bool occupe)
{
    occupe_[size_t(op)] = occupe;
    // The button that started the operation is about to be disabled: Qt would hand its focus
    // to the next field, and the page would scroll there. The tab keeps the focus instead.
    if (occupe)
        if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f) && qobject_cast<QAbstractButton*>(f))
            setFocus(Qt::OtherFocusReason);
    _maj();
}

void ImpressionTicketTab::_scannerBluetooth()
{
    if (occupe(Operation::bluetooth)) return;
    // Emptied before `_occuper`, whose redraw then shows no device from the previous scan while
    // the new one runs.
    appareils_.clear();
    _occuper(Operation::bluetooth, true);
    lancerTache(
        this, [] { return TicketPrinterService::scannerBluetooth(); },
        [this](const QList<AppareilBluetooth>& appareils) {
            // Stored before the flag is cleared, since `_occuper` does the redraw that shows the
            // new list. The other scans and detections follow the same order.
            appareils_ = appareils;
            _occuper(Operation::bluetooth, false);
        },
        // Fallback: a scan that fails finds no device; the list offered stays as it was.
        [this](const QString&) { _occuper(Operation::bluetooth, false); });
}

// One list and one flag for the four port selectors.
void ImpressionTicketTab::_scannerPortsCom()
{
    // Does not need a loaded record. `ports_` is also filled by `_init`, so this scan serves to
    // refresh it, for instance after a device is plugged in.
    if (occupe(Operation::portsCom)) return;
    ports_.clear();
    _occuper(Operation::portsCom, true);
    lancerTache(
        this, [] { return PeripheriquesCaisse::listerPortsCom(); },
        [this](const QStringList& ports) {
            ports_ = ports;
            _occuper(Operation::portsCom, false);
        },
        // Fallback: a port listing that fails finds no port; the list offered stays as it was.
        [this](const QString&) { _occuper(Operation::portsCom, false); });
}

// Asks the display on the port and rate as edited, without saving.
void ImpressionTicketTab::_detecterAfficheur()
{
    if (!reglages_ || reglages_->afficheurPort.isEmpty() || occupe(Operation::detectionAfficheur)) return;
    // Port and rate are copied out first, so the worker does not read `reglages_` while the user
    // may be changing it.
    const QString port = reglages_->afficheurPort;
    const int baud = reglages_->afficheurBaud;
    // The previous answer goes away as soon as the new question is asked; if the task fails, no
    // result text takes its place.
    resultatAfficheur_.reset();
    _occuper(Operation::detectionAfficheur, true);
    lancerTache(
        this, [port, baud] { return PeripheriquesCaisse::detecterAfficheur(port, baud); },
        [this](const std::optional<QString>& reponse) {
            resultatAfficheur_ =
                reponse && !reponse->isEmpty()
                    ? QStringLiteral("Réponse reçue : \"") + *reponse + QLatin1Char('"')
                    : QStringLiteral("Aucune réponse du périphérique — c'est normal pour la plupart des afficheurs bas "
                                     "de gamme (liaison TX uniquement, sans retour possible). Si votre modèle accepte "
                                     "des codes de taille de police, activez \"Personnalisé\" ci-dessous et "
                                     "reportez-les depuis son manuel.");
            _occuper(Operation::detectionAfficheur, false);
        },
        // Fallback: a display that cannot be asked gives no answer, as most displays do.
        [this](const QString&) { _occuper(Operation::detectionAfficheur, false); });
}

void ImpressionTicketTab::_detecterTpe()
{
    // Passes no port and does not look at `reglages_`, so it can run without a loaded record,
    // unlike the display's detection.
    if (occupe(Operation::detectionTpe)) return;
    resultatTpe_.reset();
    _occuper(Operation::detectionTpe, true);
    lancerTache(
        this, [] { return PeripheriquesCaisse::detecterTpe(); },
        [this](const std::optional<QString>& nom) {
            resultatTpe_ = nom ? QStringLiteral("Détecté : ") + *nom
                               : QStringLiteral("Aucun TPE détecté — résultat normal pour de nombreux modèles "
                                                "(interface série générique sans nom de marque exploitable).");
            _occuper(Operation::detectionTpe, false);
        },
        // Fallback: a terminal that cannot be asked is not detected, as many terminals are not.
        [this](const QString&) { _occuper(Operation::detectionTpe, false); });
}

void ImpressionTicketTab::_testerCodeBarre()
{
    const QString code = zoneTest_->text().trimmed();
    // Cleared before the blank test, so the next scan starts in an empty field and is not appended
    // to this one. Scanning 12345 at five past two shows: Code détecté : "12345" (14:05:00).
    zoneTest_->clear();
    if (code.isEmpty()) return;
    resultatCodeBarre_ = QStringLiteral("Code détecté : \"%1\" (%2)")
                             .arg(code, Horloge::maintenant().time().toString(QStringLiteral("HH:mm:ss")));
    _maj();
}

// The saved link, not the field: a typed link opens once saved.
void ImpressionTicketTab::_ouvrirSdk()
{
    if (!reglages_ || reglages_->tpeSdkLien.isEmpty()) return;
    // Goes through the function chosen in the constructor, so a caller that gave its own receives
    // the link instead of the desktop.
    ouvrir_(QUrl(reglages_->tpeSdkLien));
}

// --- the redraw ------------------------------------------------------------------------------

void ImpressionTicketTab::_maj()
{
    // `boutons_`, `occupe_` and the two text lists share one index, the operation's number. An
    // operation may have several buttons, and all of them change text, lock and show their ring
    // together.
    for (size_t i = 0; i < boutons_.size(); ++i)
        for (QPushButton* b : boutons_[i]) {
            b->setText(occupe_[i] ? textesOccupes_[i] : textesBoutons_[i]);
            b->setEnabled(!occupe_[i]);
            if (auto* anneau = b->findChild<AnneauProgression*>()) anneau->setVisible(occupe_[i]);
        }
    // The buttons are redrawn even without a record, as the scans can run before one is loaded;
    // the functions below need its values and wait for it.
    if (!reglages_) return;
    for (const auto& maj : majs_) maj(*reglages_);
}

void ImpressionTicketTab::_quand(QWidget* w, std::function<bool(const TicketPrinterConfig&)> condition)
{
    // The condition is judged again at each redraw, so a change to the record shows only after the
    // next `_maj`. `w` is kept as a plain pointer and must live as long as the tab's redraws.
    _aLaMaj([w, condition = std::move(condition)](const TicketPrinterConfig& r) { w->setVisible(condition(r)); });
}
