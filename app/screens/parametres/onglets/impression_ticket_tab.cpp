#include "screens/parametres/onglets/impression_ticket_tab.h"

#include "screens/shared/app_theme.h"
#include "core/utils/horloge.h"
#include "core/utils/tache.h"
#include "services/peripheriques_caisse.h"
#include "services/ticket_printer_service.h"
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

namespace {

struct SousOnglet {
    const char* cle;
    int code;
    const char* libelle;
};

const SousOnglet sousOnglets[] = {
    {"imprimante", 923, "Imprimante"},        {"tiroir", 924, "Tiroir de caisse"},
    {"afficheur", 925, "Afficheur de prix"}, {"codebarre", 926, "Lecteur code-barres"},
    {"balance", 927, "Balance"},              {"tpe", 928, "TPE"},
};

const QString aucuneImprimante =
    QStringLiteral("Aucune imprimante détectée. Vérifiez que l'imprimante est installée dans le système.");
const QString echecEnregistrement = QStringLiteral("La configuration n'a pas pu être enregistrée sur ce poste.");
constexpr int dureeSucces = 3000;
constexpr int dureeErreur = 5000;

// A page that scrolls vertically and tells the width offered to it.
class PageDefilante : public QScrollArea {
public:
    std::function<void(int)> surLargeur;

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QScrollArea::resizeEvent(e);
        // The page's own width: the viewport's narrows with the scroll bar, which the
        // choice of columns itself brings or removes.
        if (surLargeur) surLargeur(width());
    }
};

// `contenu` centred in a page at most `largeurMax` wide, inside a margin of 16.
PageDefilante* pageCentree(QWidget* contenu, int largeurMax = 640)
{
    auto* page = new PageDefilante;
    page->setWidgetResizable(true);
    page->setFrameShape(QFrame::NoFrame);
    page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* interieur = new QWidget;
    auto* l = new QHBoxLayout(interieur);
    l->setContentsMargins(16, 16, 16, 16);
    l->addStretch(1);
    contenu->setMaximumWidth(largeurMax);
    l->addWidget(contenu, 100, Qt::AlignTop);
    l->addStretch(1);
    page->setWidget(interieur);
    return page;
}

// A whole number read from a text, none when it is not one.
std::optional<int> entier(const QString& texte)
{
    bool ok = false;
    const int v = texte.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// A bordered list as tall as its rows, up to six.
void ajusterHauteur(QListWidget* liste)
{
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

} // namespace

// What a save-then-test answered on the worker.
struct ImpressionTicketTab::Issue {
    bool enregistre = true;
    Reponse reponse;
};

const QStringList& ImpressionTicketTab::clesSousOnglets()
{
    static const QStringList cles = [] {
        QStringList l;
        for (const SousOnglet& s : sousOnglets) l << QString::fromLatin1(s.cle);
        return l;
    }();
    return cles;
}

ImpressionTicketTab::ImpressionTicketTab(TextesBoutique boutique, const Autorisation& autorise, QWidget* parent,
                                         Ouvreur ouvrir)
    : QWidget(parent), boutique_(std::move(boutique)),
      ouvrir_(ouvrir ? std::move(ouvrir) : Ouvreur([](const QUrl& u) { return QDesktopServices::openUrl(u); }))
{
    setObjectName(QStringLiteral("impressionTicketTab"));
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
            if (clesVisibles_.contains(cle)) {
                barre_->addTab(QString::fromUtf8(s.libelle));
                pages_->addWidget(page);
            } else {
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

    _init();
}

ImpressionTicketTab::~ImpressionTicketTab() = default;

QWidget* ImpressionTicketTab::page(const QString& cle) const
{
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
    return _pageTpe();
}

// --- loading ------------------------------------------------------------------------------

void ImpressionTicketTab::_init()
{
    struct Lecture {
        TicketPrinterConfig reglages;
        QStringList imprimantes;
        QStringList ports;
    };
    chargement_ = true;
    erreurLecture_ = false;
    pile_->setCurrentWidget(attente_);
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
            reglages_ = r;
            chargement_ = false;
            pile_->setCurrentWidget(clesVisibles_.isEmpty() ? restreint_ : contenu_);
            _maj();
        },
        [this, numero](const QString&) {
            if (numero != lecture_) return;
            chargement_ = false;
            erreurLecture_ = true;
            pile_->setCurrentWidget(erreur_);
        });
}

// --- saving and the tests ------------------------------------------------------------------

void ImpressionTicketTab::_copierChamps(TicketPrinterConfig& r) const
{
    r.wifiIp = ip_->text().trimmed();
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
    if (!reglages_ || occupe(Operation::sauvegarde)) return;
    _copierChamps(*reglages_);
    _copierBoutique(*reglages_);
    const TicketPrinterConfig r = *reglages_;
    _occuper(Operation::sauvegarde, true);
    lancerTache(
        this,
        [r] {
            r.sauvegarder();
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
    _enregistrerPuisTester(
        Operation::ticket,
        [this](TicketPrinterConfig& r) {
            r.wifiIp = ip_->text().trimmed();
            r.wifiPort = entier(port_->text()).value_or(9100);
            r.piedTicket = pied_->text().trimmed();
        },
        [nom] {
            const std::optional<QString> m = TicketPrinterService::testerImpression(nom);
            return Reponse{!m, m.value_or(QStringLiteral("Ticket test envoyé ✓"))};
        });
}

void ImpressionTicketTab::_testerFacture()
{
    const QString nom = boutique_.nom;
    _enregistrerPuisTester(Operation::facture, {}, [nom] {
        const std::optional<QString> m = TicketPrinterService::testerFactureSecondaire(nom);
        return Reponse{!m, m.value_or(QStringLiteral("Facture test envoyée ✓"))};
    });
}

void ImpressionTicketTab::_testerTiroir()
{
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
    appareils_.clear();
    _occuper(Operation::bluetooth, true);
    lancerTache(
        this, [] { return TicketPrinterService::scannerBluetooth(); },
        [this](const QList<AppareilBluetooth>& appareils) {
            appareils_ = appareils;
            _occuper(Operation::bluetooth, false);
        },
        [this](const QString&) { _occuper(Operation::bluetooth, false); });
}

// One list and one flag for the four port selectors.
void ImpressionTicketTab::_scannerPortsCom()
{
    if (occupe(Operation::portsCom)) return;
    ports_.clear();
    _occuper(Operation::portsCom, true);
    lancerTache(
        this, [] { return PeripheriquesCaisse::listerPortsCom(); },
        [this](const QStringList& ports) {
            ports_ = ports;
            _occuper(Operation::portsCom, false);
        },
        [this](const QString&) { _occuper(Operation::portsCom, false); });
}

// Asks the display on the port and rate as edited, without saving.
void ImpressionTicketTab::_detecterAfficheur()
{
    if (!reglages_ || reglages_->afficheurPort.isEmpty() || occupe(Operation::detectionAfficheur)) return;
    const QString port = reglages_->afficheurPort;
    const int baud = reglages_->afficheurBaud;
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
        [this](const QString&) { _occuper(Operation::detectionAfficheur, false); });
}

void ImpressionTicketTab::_detecterTpe()
{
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
        [this](const QString&) { _occuper(Operation::detectionTpe, false); });
}

void ImpressionTicketTab::_testerCodeBarre()
{
    const QString code = zoneTest_->text().trimmed();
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
    ouvrir_(QUrl(reglages_->tpeSdkLien));
}

// --- the redraw ------------------------------------------------------------------------------

void ImpressionTicketTab::_maj()
{
    for (size_t i = 0; i < boutons_.size(); ++i)
        for (QPushButton* b : boutons_[i]) {
            b->setText(occupe_[i] ? textesOccupes_[i] : textesBoutons_[i]);
            b->setEnabled(!occupe_[i]);
            if (auto* anneau = b->findChild<AnneauProgression*>()) anneau->setVisible(occupe_[i]);
        }
    if (!reglages_) return;
    for (const auto& maj : majs_) maj(*reglages_);
}

void ImpressionTicketTab::_quand(QWidget* w, std::function<bool(const TicketPrinterConfig&)> condition)
{
    _aLaMaj([w, condition = std::move(condition)](const TicketPrinterConfig& r) { w->setVisible(condition(r)); });
}

// --- shared controls ----------------------------------------------------------------------------

QWidget* ImpressionTicketTab::_section(const QString& titre, QVBoxLayout*& contenu)
{
    auto* carte = new QFrame;
    carte->setProperty("carte", true);
    auto* l = new QVBoxLayout(carte);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    auto* entete = new QLabel(titre, carte);
    entete->setObjectName(QStringLiteral("titreSection"));
    entete->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // a long title is cut, not the page widened
    QFont f = entete->font();
    f.setBold(true);
    f.setPointSize(13);
    entete->setFont(f);
    suivreTheme(entete, [entete](const AppTheme& t) {
        QColor teinte = t.primaire;
        teinte.setAlphaF(0.07);
        entete->setStyleSheet(QStringLiteral("QLabel { padding: 10px 14px; border-bottom: 1px solid %1; "
                                             "background: %2; border-top-left-radius: 12px; "
                                             "border-top-right-radius: 12px; }")
                                  .arg(t.bordure.name(), teinte.name(QColor::HexArgb)));
    });
    l->addWidget(entete);
    auto* corps = new QWidget(carte);
    contenu = new QVBoxLayout(corps);
    contenu->setContentsMargins(14, 14, 14, 14);
    l->addWidget(corps);
    return carte;
}

QWidget* ImpressionTicketTab::_interrupteur(const QString& nom, const QString& titre, const QString& sousTitre,
                                            bool TicketPrinterConfig::*champ, bool icone)
{
    auto* ligne = new QWidget;
    auto* l = new QHBoxLayout(ligne);
    l->setContentsMargins(0, 0, 0, 0);
    QLabel* etat = nullptr;
    if (icone) {
        etat = new QLabel(ligne);
        etat->setObjectName(nom + QStringLiteral("Etat"));
        etat->setFixedWidth(22);
        l->addWidget(etat);
    }
    auto* textes = new QVBoxLayout;
    textes->addWidget(titreGras(titre));
    if (!sousTitre.isEmpty()) {
        auto* s = new QLabel(sousTitre, ligne);
        s->setWordWrap(true);
        s->setProperty("role", "secondaire");
        textes->addWidget(s);
    }
    l->addLayout(textes, 1);
    auto* bascule = new QCheckBox(ligne);
    bascule->setObjectName(nom);
    bascule->setAccessibleName(titre);
    l->addWidget(bascule);
    connect(bascule, &QCheckBox::clicked, this, [this, champ](bool v) {
        if (!reglages_) return;
        (*reglages_).*champ = v;
        _maj();
    });
    // A green check when on, a grey crossed circle when off.
    auto colorer = [etat, bascule](const AppTheme& t) {
        etat->setText(bascule->isChecked() ? QStringLiteral("✔") : QStringLiteral("⊘"));
        etat->setStyleSheet(
            QStringLiteral("color: %1;").arg((bascule->isChecked() ? t.succes : t.texteSecondaire).name()));
    };
    if (etat) suivreTheme(etat, colorer);
    _aLaMaj([bascule, etat, champ, colorer](const TicketPrinterConfig& r) {
        const QSignalBlocker b(bascule);
        bascule->setChecked(r.*champ);
        if (etat) colorer(AppTheme::courant());
    });
    return ligne;
}

template <class T>
QWidget* ImpressionTicketTab::_choix(const QString& nom, const QList<std::pair<QString, T>>& choix,
                                     T TicketPrinterConfig::*champ, bool tuiles, bool colonne)
{
    auto* zone = new QWidget;
    zone->setObjectName(nom);
    QLayout* l = nullptr;
    if (colonne) {
        l = new QVBoxLayout(zone);
    } else if (tuiles) {
        l = new QHBoxLayout(zone); // tiles side by side, sharing the width
    } else {
        l = new DispositionFlux(zone, 16, 8);
    }
    l->setContentsMargins(0, 0, 0, 0);
    for (const auto& [libelle, valeur] : choix) {
        QAbstractButton* b = nullptr;
        if (tuiles) {
            auto* tuile = new QPushButton(libelle, zone);
            tuile->setCheckable(true);
            tuile->setMinimumHeight(44);
            // Selected: the accent's border and tint; else a plain border and grey text.
            suivreTheme(tuile, [tuile](const AppTheme& t) {
                QColor teinte = t.primaire;
                teinte.setAlphaF(0.10);
                tuile->setStyleSheet(
                    QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 8px; color: %2; "
                                   "padding: 6px 10px; } QPushButton:checked { border: 2px solid %3; "
                                   "background: %4; color: %5; font-weight: bold; }")
                        .arg(t.bordure.name(), t.texteSecondaire.name(), t.primaire.name(),
                             teinte.name(QColor::HexArgb), t.texte.name()));
            });
            b = tuile;
        } else {
            b = new QRadioButton(libelle, zone);
        }
        b->setAutoExclusive(false); // a stored value outside the choices selects none
        l->addWidget(b);
        const T v = valeur;
        connect(b, &QAbstractButton::clicked, this, [this, champ, v] {
            if (!reglages_) return;
            (*reglages_).*champ = v;
            _maj();
        });
        _aLaMaj([b, champ, v](const TicketPrinterConfig& r) {
            const QSignalBlocker bloque(b);
            b->setChecked(r.*champ == v);
        });
    }
    return zone;
}

// The port names of the last scan; a stored port outside them stays in the record and the
// hint shows.
QWidget* ImpressionTicketTab::_selecteurPort(const QString& nom, QString TicketPrinterConfig::*champ)
{
    auto* ligne = new QWidget;
    auto* l = new QHBoxLayout(ligne);
    l->setContentsMargins(0, 0, 0, 0);
    auto* liste = new QComboBox(ligne);
    liste->setObjectName(nom);
    liste->setPlaceholderText(QStringLiteral("Sélectionner un port COM"));
    l->addWidget(liste, 1);
    QPushButton* scanner =
        _bouton(nom + QStringLiteral("Scanner"), QStringLiteral("Scanner"), Operation::portsCom, QStringLiteral("…"));
    connect(scanner, &QPushButton::clicked, this, [this] { _scannerPortsCom(); });
    l->addWidget(scanner);
    connect(liste, &QComboBox::activated, this, [this, liste, champ](int i) {
        if (!reglages_) return;
        (*reglages_).*champ = i >= 0 ? liste->itemText(i) : QString();
        _maj();
    });
    _aLaMaj([this, liste, champ](const TicketPrinterConfig& r) {
        const QSignalBlocker b(liste);
        QStringList actuels;
        for (int i = 0; i < liste->count(); ++i) actuels << liste->itemText(i);
        if (actuels != ports_) {
            liste->clear();
            liste->addItems(ports_);
        }
        liste->setCurrentIndex(int(ports_.indexOf(r.*champ)));
    });
    return ligne;
}

QWidget* ImpressionTicketTab::_stepper(const QString& nom, const QString& libelle, double TicketPrinterConfig::*champ,
                                       int min, int max)
{
    auto* zone = new QWidget;
    zone->setObjectName(nom);
    auto* l = new QVBoxLayout(zone);
    l->setContentsMargins(0, 0, 0, 0);
    auto* titre = new QLabel(libelle, zone);
    titre->setWordWrap(true);
    l->addWidget(titre);
    auto* boite = new QFrame(zone);
    boite->setFrameShape(QFrame::StyledPanel);
    boite->setFixedHeight(42);
    auto* lb = new QHBoxLayout(boite);
    lb->setContentsMargins(4, 2, 4, 2);
    auto* moins = new QPushButton(QStringLiteral("−"), boite);
    moins->setObjectName(QStringLiteral("moins"));
    auto* valeur = new QLabel(boite);
    valeur->setObjectName(QStringLiteral("valeur"));
    valeur->setAlignment(Qt::AlignCenter);
    auto* plus = new QPushButton(QStringLiteral("+"), boite);
    plus->setObjectName(QStringLiteral("plus"));
    for (QPushButton* b : {moins, plus}) b->setFixedWidth(36);
    lb->addWidget(moins);
    lb->addWidget(valeur, 1);
    lb->addWidget(plus);
    l->addWidget(boite);
    auto pas = [this, champ](double delta) {
        if (!reglages_) return;
        (*reglages_).*champ += delta;
        _maj();
    };
    connect(moins, &QPushButton::clicked, this, [pas] { pas(-1); });
    connect(plus, &QPushButton::clicked, this, [pas] { pas(1); });
    _aLaMaj([=](const TicketPrinterConfig& r) {
        const double v = r.*champ;
        valeur->setText(QString::number(v, 'f', 0));
        moins->setEnabled(v - 1 >= min);
        plus->setEnabled(v + 1 <= max);
    });
    return zone;
}

QLineEdit* ImpressionTicketTab::_champ(const QString& nom, const QString& libelle, const QString& indication,
                                       QVBoxLayout* dans)
{
    auto* champ = new QLineEdit;
    champ->setObjectName(nom);
    champ->setPlaceholderText(indication);
    champ->setAccessibleName(libelle);
    if (dans) {
        if (!libelle.isEmpty()) dans->addWidget(new QLabel(libelle));
        dans->addWidget(champ);
    }
    return champ;
}

QPushButton* ImpressionTicketTab::_bouton(const QString& nom, const QString& texte, Operation op,
                                          const QString& texteOccupe)
{
    auto* b = new QPushButton(texte);
    b->setObjectName(nom);
    b->setMinimumHeight(op == Operation::portsCom ? 0 : 44);
    auto* l = new QHBoxLayout(b);
    l->setContentsMargins(8, 0, 8, 0);
    auto* anneau = new AnneauProgression(14, AppTheme::courant().primaire, b);
    anneau->hide();
    l->addWidget(anneau, 0, Qt::AlignVCenter);
    l->addStretch();
    boutons_[size_t(op)] << b;
    textesBoutons_[size_t(op)] = texte;
    textesOccupes_[size_t(op)] = texteOccupe;
    return b;
}

QLabel* ImpressionTicketTab::_note(const QString& texte)
{
    auto* l = new QLabel(texte);
    l->setWordWrap(true);
    l->setProperty("role", "secondaire");
    return l;
}

QLabel* ImpressionTicketTab::_boiteInfo(const QString& nom, bool verte)
{
    auto* l = new QLabel;
    l->setObjectName(nom);
    l->setWordWrap(true);
    libelleBrut(l);
    suivreTheme(l, [l, verte](const AppTheme& t) {
        const QColor c = verte ? t.succes : t.attention;
        QColor fond = c;
        fond.setAlphaF(0.12);
        l->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %1; "
                                        "border-radius: 8px; padding: 8px; }")
                             .arg(c.name(), fond.name(QColor::HexArgb)));
    });
    return l;
}

// --- "Imprimante" ---------------------------------------------------------------------------------

QWidget* ImpressionTicketTab::_pageImprimante()
{
    auto* gauche = new QWidget;
    auto* lg = new QVBoxLayout(gauche);
    lg->setContentsMargins(0, 0, 0, 0);
    lg->setSpacing(12);
    auto* droite = new QWidget;
    auto* ld = new QVBoxLayout(droite);
    ld->setContentsMargins(0, 0, 0, 0);
    ld->setSpacing(12);
    QVBoxLayout* c = nullptr;

    // 1. Ticket printing.
    lg->addWidget(_section(QStringLiteral("Impression ticket"), c));
    c->addWidget(_interrupteur(QStringLiteral("actif"), QStringLiteral("Activer l'impression ticket"),
                               QStringLiteral("Imprime un ticket après chaque vente"), &TicketPrinterConfig::actif));

    // 2. Connection type.
    lg->addWidget(_section(QStringLiteral("Type de connexion"), c));
    c->addWidget(_choix<QString>(QStringLiteral("typeConnexion"),
                                 {{QStringLiteral("WiFi / Réseau"), QStringLiteral("wifi")},
                                  {QStringLiteral("Bluetooth"), QStringLiteral("bluetooth")},
                                  {QStringLiteral("USB (système)"), QStringLiteral("usb")}},
                                 &TicketPrinterConfig::typeConnexion, true));
    auto* wifi = new QWidget;
    {
        auto* l = new QVBoxLayout(wifi);
        l->setContentsMargins(0, 0, 0, 0);
        ip_ = _champ(QStringLiteral("wifiIp"), QStringLiteral("Adresse IP"), QStringLiteral("192.168.1.100"), l);
        port_ = _champ(QStringLiteral("wifiPort"), QStringLiteral("Port"), QStringLiteral("9100"), l);
        port_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), port_));
        l->addWidget(_note(QStringLiteral("Port par défaut : 9100 (ESC/POS sur TCP)")));
    }
    _quand(wifi, [](const TicketPrinterConfig& r) { return r.typeConnexion == QLatin1String("wifi"); });
    c->addWidget(wifi);

    auto* bluetooth = new QWidget;
    {
        auto* l = new QVBoxLayout(bluetooth);
        l->setContentsMargins(0, 0, 0, 0);
        auto* ligne = new QHBoxLayout;
        auto* choisi = new QFrame(bluetooth);
        choisi->setObjectName(QStringLiteral("appareilSelectionne"));
        auto* lc = new QHBoxLayout(choisi);
        auto* textes = new QLabel(choisi);
        textes->setObjectName(QStringLiteral("appareilTextes"));
        libelleBrut(textes);
        lc->addWidget(textes, 1);
        auto* effacer = new QPushButton(QStringLiteral("✕"), choisi);
        effacer->setObjectName(QStringLiteral("effacerAppareil"));
        effacer->setFixedWidth(32);
        lc->addWidget(effacer);
        connect(effacer, &QPushButton::clicked, this, [this] {
            if (!reglages_) return;
            reglages_->bluetoothAdresse.clear();
            reglages_->bluetoothNom.clear();
            _maj();
        });
        auto* aucun = new QLabel(QStringLiteral("Aucun appareil sélectionné"), bluetooth);
        aucun->setObjectName(QStringLiteral("aucunAppareil"));
        ligne->addWidget(choisi, 1);
        ligne->addWidget(aucun, 1);
        QPushButton* scanner = _bouton(QStringLiteral("scannerBluetooth"), QStringLiteral("Scanner"),
                                       Operation::bluetooth, QStringLiteral("Recherche…"));
        connect(scanner, &QPushButton::clicked, this, [this] { _scannerBluetooth(); });
        ligne->addWidget(scanner);
        l->addLayout(ligne);
        auto* liste = new QListWidget(bluetooth);
        liste->setObjectName(QStringLiteral("appareilsBluetooth"));
        l->addWidget(liste);
        connect(liste, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
            if (!reglages_) return;
            reglages_->bluetoothAdresse = item->data(Qt::UserRole).toString();
            reglages_->bluetoothNom = item->data(Qt::UserRole + 1).toString();
            _maj();
        });
        _aLaMaj([=, this](const TicketPrinterConfig& r) {
            choisi->setVisible(!r.bluetoothNom.isEmpty());
            aucun->setVisible(r.bluetoothNom.isEmpty());
            textes->setText(r.bluetoothNom + QLatin1Char('\n') + r.bluetoothAdresse);
            if (liste->count() != appareils_.size()) {
                liste->clear();
                for (const AppareilBluetooth& a : appareils_) {
                    auto* item = new QListWidgetItem(a.nom + QLatin1Char('\n') + a.adresse, liste);
                    item->setData(Qt::UserRole, a.adresse);
                    item->setData(Qt::UserRole + 1, a.nom);
                }
            }
            for (int i = 0; i < liste->count(); ++i) {
                QListWidgetItem* item = liste->item(i);
                QFont f = item->font();
                f.setBold(item->data(Qt::UserRole).toString() == r.bluetoothAdresse);
                item->setFont(f);
            }
            ajusterHauteur(liste);
            liste->setVisible(!appareils_.isEmpty());
        });
    }
    _quand(bluetooth, [](const TicketPrinterConfig& r) { return r.typeConnexion == QLatin1String("bluetooth"); });
    c->addWidget(bluetooth);

    // A list of the system's printers, the one named by `champ` marked; `aucune` heads the
    // list with the empty choice when given.
    auto listeImprimantes = [this](const QString& nom, QString TicketPrinterConfig::*champ, const QString& aucune) {
        auto* liste = new QListWidget;
        liste->setObjectName(nom);
        connect(liste, &QListWidget::itemClicked, this, [this, champ](QListWidgetItem* item) {
            if (!reglages_) return;
            (*reglages_).*champ = item->data(Qt::UserRole).toString();
            _maj();
        });
        _aLaMaj([this, liste, champ, aucune](const TicketPrinterConfig& r) {
            const int attendus = int(imprimantes_.size()) + (aucune.isEmpty() ? 0 : 1);
            if (liste->count() != attendus) {
                liste->clear();
                if (!aucune.isEmpty()) new QListWidgetItem(aucune, liste);
                for (const QString& imprimante : imprimantes_) {
                    auto* item = new QListWidgetItem(imprimante, liste);
                    item->setData(Qt::UserRole, imprimante);
                }
            }
            for (int i = 0; i < liste->count(); ++i) {
                QListWidgetItem* item = liste->item(i);
                const bool marque = item->data(Qt::UserRole).toString() == r.*champ;
                QFont f = item->font();
                f.setBold(marque);
                item->setFont(f);
                item->setCheckState(marque ? Qt::Checked : Qt::Unchecked);
            }
            ajusterHauteur(liste);
            liste->setVisible(!imprimantes_.isEmpty());
        });
        return liste;
    };

    auto* usb = new QWidget;
    {
        auto* l = new QVBoxLayout(usb);
        l->setContentsMargins(0, 0, 0, 0);
        QLabel* vide = _boiteInfo(QStringLiteral("aucuneImprimanteUsb"));
        vide->setText(aucuneImprimante);
        l->addWidget(vide);
        auto* libelle = new QLabel(QStringLiteral("Sélectionner l'imprimante :"), usb);
        l->addWidget(libelle);
        l->addWidget(listeImprimantes(QStringLiteral("imprimantesUsb"), &TicketPrinterConfig::usbImprimante, {}));
        l->addWidget(_note(QStringLiteral(
            "Conseil : les imprimantes thermiques USB génèrent souvent un ticket PDF via le pilote du système.")));
        _aLaMaj([this, vide, libelle](const TicketPrinterConfig&) {
            vide->setVisible(imprimantes_.isEmpty());
            libelle->setVisible(!imprimantes_.isEmpty());
        });
    }
    _quand(usb, [](const TicketPrinterConfig& r) { return r.typeConnexion == QLatin1String("usb"); });
    c->addWidget(usb);

    // 3. Paper.
    lg->addWidget(_section(QStringLiteral("Format du papier"), c));
    c->addWidget(_choix<QString>(QStringLiteral("formatPapier"),
                                 {{QStringLiteral("58 mm\n32 caractères/ligne"), QStringLiteral("58")},
                                  {QStringLiteral("80 mm\n48 caractères/ligne"), QStringLiteral("80")}},
                                 &TicketPrinterConfig::formatPapier, true));
    c->addWidget(_interrupteur(QStringLiteral("coupureAuto"), QStringLiteral("Coupure automatique (auto-cut)"),
                               QStringLiteral("Coupe le ticket après impression"), &TicketPrinterConfig::coupureAuto,
                               false));
    c->addWidget(titreGras(QStringLiteral("Taille du texte (WiFi/Bluetooth)")));
    c->addWidget(_note(QStringLiteral("Une imprimante thermique n'a pas de police ni de marges réglables — seule la "
                                      "taille du corps du ticket peut être agrandie.")));
    c->addWidget(_choix<QString>(QStringLiteral("tailleTicket"),
                                 {{QStringLiteral("Normal"), QStringLiteral("normal")},
                                  {QStringLiteral("Grande"), QStringLiteral("grande")}},
                                 &TicketPrinterConfig::tailleTicketEscPos));

    // 4. Ticket PDF layout.
    lg->addWidget(_section(QStringLiteral("Mise en page du ticket PDF (USB)"), c));
    c->addWidget(new QLabel(QStringLiteral("Police")));
    auto* police = new QComboBox;
    police->setObjectName(QStringLiteral("pdfPolice"));
    police->setPlaceholderText(QStringLiteral("Police"));
    police->addItem(QStringLiteral("Arial"), QStringLiteral("arial"));
    police->addItem(QStringLiteral("Times New Roman"), QStringLiteral("times"));
    police->addItem(QStringLiteral("Courier New"), QStringLiteral("courier"));
    connect(police, &QComboBox::activated, this, [this, police](int i) {
        if (!reglages_) return;
        reglages_->pdfPolice = i >= 0 ? police->itemData(i).toString() : QStringLiteral("arial");
        _maj();
    });
    _aLaMaj([police](const TicketPrinterConfig& r) {
        const QSignalBlocker b(police);
        police->setCurrentIndex(police->findData(r.pdfPolice)); // a value outside shows none and stays
    });
    c->addWidget(police);
    {
        auto* ligne = new QHBoxLayout;
        ligne->addWidget(_stepper(QStringLiteral("pdfTaille"), QStringLiteral("Taille (pt)"),
                                  &TicketPrinterConfig::pdfTaille, 6, 14));
        ligne->addWidget(_stepper(QStringLiteral("pdfMarge"), QStringLiteral("Marge gauche (mm)"),
                                  &TicketPrinterConfig::pdfMargeMm, 2, 15));
        c->addLayout(ligne);
        auto* ligne2 = new QHBoxLayout;
        ligne2->addWidget(_stepper(QStringLiteral("pdfMargeDroite"), QStringLiteral("Marge droite — ticket vente (mm)"),
                                   &TicketPrinterConfig::pdfMargeDroiteMm, 2, 15),
                          1);
        ligne2->addStretch(1);
        c->addLayout(ligne2);
    }
    c->addWidget(_note(QStringLiteral(
        "Si le contenu du ticket de vente est décalé sur le papier (marge gauche/droite inégales à l'impression), "
        "ajustez cette marge droite séparément — les autres tickets (avoir, arrêt de caisse…) restent sur la marge "
        "gauche ci-dessus, symétrique.")));

    QPushButton* ticket = _bouton(QStringLiteral("ticketTest"), QStringLiteral("Ticket de test"), Operation::ticket,
                                  QStringLiteral("Impression…"));
    connect(ticket, &QPushButton::clicked, this, [this] { _testerImpression(); });
    lg->addWidget(ticket, 0, Qt::AlignRight);
    lg->addStretch();

    // 5. Ticket content.
    ld->addWidget(_section(QStringLiteral("Contenu du ticket"), c));
    c->addWidget(new QLabel(QStringLiteral("Pied de ticket")));
    pied_ = _champ(QStringLiteral("piedTicket"), QStringLiteral("Texte affiché en bas du ticket"),
                   QStringLiteral("Merci de votre visite"), c);
    pied_->setMaxLength(60);
    auto* compteur = new QLabel;
    compteur->setObjectName(QStringLiteral("compteurPied"));
    compteur->setProperty("role", "secondaire");
    compteur->setText(QStringLiteral("0/60"));
    connect(pied_, &QLineEdit::textChanged, compteur,
            [compteur](const QString& t) { compteur->setText(QStringLiteral("%1/60").arg(t.size())); });
    c->addWidget(compteur, 0, Qt::AlignRight);
    c->addWidget(_note(
        QStringLiteral("L'en-tête (nom de la boutique) est repris automatiquement depuis la fiche boutique.")));

    // 6. Secondary printer.
    ld->addWidget(_section(QStringLiteral("Imprimante secondaire (Facture A4/A5)"), c));
    c->addWidget(_note(QStringLiteral("Pour les clients qui ont besoin d'une facture A4/A5 pour leur comptabilité, en "
                                      "plus du ticket de vente habituel.")));
    {
        QLabel* vide = _boiteInfo(QStringLiteral("aucuneImprimanteFacture"));
        vide->setText(aucuneImprimante);
        c->addWidget(vide);
        _aLaMaj([this, vide](const TicketPrinterConfig&) { vide->setVisible(imprimantes_.isEmpty()); });
    }
    c->addWidget(listeImprimantes(QStringLiteral("imprimantesFacture"),
                                  &TicketPrinterConfig::factureSecondaireImprimante,
                                  QStringLiteral("Aucune (facture désactivée)")));
    {
        auto* format = new QLabel(QStringLiteral("Format du papier (indépendant du \"Format Facture\" général)"));
        format->setWordWrap(true);
        c->addWidget(format);
    }
    c->addWidget(_choix<QString>(QStringLiteral("formatFacture"),
                                 {{QStringLiteral("A4\n210 × 297 mm"), QStringLiteral("A4")},
                                  {QStringLiteral("A5\n148 × 210 mm"), QStringLiteral("A5")}},
                                 &TicketPrinterConfig::factureSecondaireFormat, true));
    QPushButton* facture = _bouton(QStringLiteral("factureTest"), QStringLiteral("Facture de test"),
                                   Operation::facture, QStringLiteral("Impression…"));
    connect(facture, &QPushButton::clicked, this, [this] { _testerFacture(); });
    ld->addWidget(facture, 0, Qt::AlignRight);

    // 7. Passing printing on to another PC.
    ld->addWidget(_section(QStringLiteral("Report de l'impression vers un PC"), c));
    c->addWidget(_note(QStringLiteral(
        "Quand ce poste n'a pas d'imprimante utilisable, les documents partent dans une file d'attente au lieu "
        "d'être imprimés ici. Un PC doté d'une imprimante les sort ensuite depuis Gestion de Vente → Impression "
        "(impression automatique possible). L'aperçu reste toujours local.")));
    c->addWidget(_interrupteur(QStringLiteral("reporterTickets"), QStringLiteral("Reporter les tickets de vente"),
                               QStringLiteral("Le PC l'imprime sur son imprimante ticket (même config)."),
                               &TicketPrinterConfig::reporterTicketsSurPc, false));
    c->addWidget(_interrupteur(
        QStringLiteral("reporterFactures"), QStringLiteral("Reporter les factures / bons de commande / arrêts A4-A5"),
        QStringLiteral("Le PC les imprime sur son imprimante document (jamais sur l'imprimante ticket)."),
        &TicketPrinterConfig::reporterFacturesSurPc, false));
    ld->addStretch();

    // Two columns from 700 wide, else one.
    auto* paire = new QWidget;
    paire->setObjectName(QStringLiteral("colonnesImprimante"));
    auto* lp = new QBoxLayout(QBoxLayout::LeftToRight, paire);
    lp->setContentsMargins(0, 0, 0, 0);
    lp->setSpacing(16);
    lp->addWidget(gauche, 1);
    lp->addWidget(droite, 1);
    PageDefilante* page = pageCentree(paire, 1100);
    page->surLargeur = [lp, paire](int largeur) {
        const bool deux = largeur >= 700;
        lp->setDirection(deux ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        lp->setSpacing(deux ? 16 : 12);
        paire->setMaximumWidth(deux ? 1100 : 640);
        paire->setProperty("deuxColonnes", deux);
    };
    return page;
}

// --- the devices ---------------------------------------------------------------------------------

QWidget* ImpressionTicketTab::_pageTiroir()
{
    auto* contenu = new QWidget;
    auto* l = new QVBoxLayout(contenu);
    l->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* c = nullptr;
    l->addWidget(_section(QStringLiteral("Tiroir de caisse"), c));
    c->addWidget(_interrupteur(QStringLiteral("tiroirActif"), QStringLiteral("Activer le tiroir de caisse"),
                               QStringLiteral("Ouvre le tiroir à chaque vente cash"), &TicketPrinterConfig::tiroirActif));
    QWidget* route = _choix<bool>(QStringLiteral("tiroirRoute"),
                                  {{QStringLiteral("Via l'imprimante"), true}, {QStringLiteral("Port COM direct"), false}},
                                  &TicketPrinterConfig::tiroirViaImprimante);
    c->addWidget(route);
    QWidget* port = _selecteurPort(QStringLiteral("tiroirPort"), &TicketPrinterConfig::tiroirPort);
    c->addWidget(port);
    QPushButton* tester = _bouton(QStringLiteral("testerTiroir"), QStringLiteral("Tester l'ouverture"),
                                  Operation::tiroir, QStringLiteral("Test…"));
    connect(tester, &QPushButton::clicked, this, [this] { _testerTiroir(); });
    c->addWidget(tester, 0, Qt::AlignRight);
    _quand(route, [](const TicketPrinterConfig& r) { return r.tiroirActif; });
    _quand(port, [](const TicketPrinterConfig& r) { return r.tiroirActif && !r.tiroirViaImprimante; });
    _quand(tester, [](const TicketPrinterConfig& r) { return r.tiroirActif; });
    l->addStretch();
    return pageCentree(contenu);
}

QWidget* ImpressionTicketTab::_pageAfficheur()
{
    auto* contenu = new QWidget;
    auto* l = new QVBoxLayout(contenu);
    l->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* c = nullptr;
    l->addWidget(_section(QStringLiteral("Afficheur de prix"), c));
    c->addWidget(_interrupteur(QStringLiteral("afficheurActif"), QStringLiteral("Activer l'afficheur de prix"),
                               QStringLiteral("Pôle display — affiche le produit et le total"),
                               &TicketPrinterConfig::afficheurActif));
    auto* actif = new QWidget;
    auto* la = new QVBoxLayout(actif);
    la->setContentsMargins(0, 0, 0, 0);
    c->addWidget(actif);
    _quand(actif, [](const TicketPrinterConfig& r) { return r.afficheurActif; });

    la->addWidget(_selecteurPort(QStringLiteral("afficheurPort"), &TicketPrinterConfig::afficheurPort));
    QPushButton* detecter = _bouton(QStringLiteral("detecterAfficheur"), QStringLiteral("Détecter le modèle"),
                                    Operation::detectionAfficheur, QStringLiteral("Détection…"));
    connect(detecter, &QPushButton::clicked, this, [this] { _detecterAfficheur(); });
    la->addWidget(detecter, 0, Qt::AlignLeft);
    QLabel* resultat = _boiteInfo(QStringLiteral("resultatAfficheur"));
    la->addWidget(resultat);
    _aLaMaj([this, detecter, resultat](const TicketPrinterConfig& r) {
        detecter->setEnabled(!occupe(Operation::detectionAfficheur) && !r.afficheurPort.isEmpty());
        resultat->setVisible(resultatAfficheur_.has_value());
        resultat->setText(resultatAfficheur_.value_or(QString()));
    });
    la->addWidget(_interrupteur(
        QStringLiteral("afficheurNumerique"), QStringLiteral("Afficheur à chiffres seuls"),
        QStringLiteral("Modèle LED sans lettres (ex. \"Price/Total\" à 7 segments) : envoie uniquement le montant, sans "
                       "nom de produit ni remplissage."),
        &TicketPrinterConfig::afficheurNumeriqueSeul, false));
    la->addWidget(new QLabel(QStringLiteral("Vitesse (baud rate) :")));
    la->addWidget(_choix<int>(QStringLiteral("afficheurBaud"),
                              {{QStringLiteral("1200"), 1200},
                               {QStringLiteral("2400"), 2400},
                               {QStringLiteral("4800"), 4800},
                               {QStringLiteral("9600"), 9600},
                               {QStringLiteral("19200"), 19200}},
                              &TicketPrinterConfig::afficheurBaud));

    auto* chiffres = new QWidget;
    {
        auto* lc = new QVBoxLayout(chiffres);
        lc->setContentsMargins(0, 0, 0, 0);
        lc->addWidget(new QLabel(QStringLiteral("Nombre de chiffres de l'afficheur :")));
        QList<std::pair<QString, int>> choix;
        for (int n = 4; n <= 8; ++n) choix.append({QString::number(n), n});
        lc->addWidget(_choix<int>(QStringLiteral("afficheurChiffres"), choix, &TicketPrinterConfig::afficheurNombreChiffres));
    }
    la->addWidget(chiffres);
    _quand(chiffres, [](const TicketPrinterConfig& r) { return r.afficheurNumeriqueSeul; });

    auto* texte = new QWidget;
    {
        auto* lt = new QVBoxLayout(texte);
        lt->setContentsMargins(0, 0, 0, 0);
        lt->addWidget(new QLabel(QStringLiteral("Largeur (colonnes) :")));
        lt->addWidget(_choix<int>(QStringLiteral("afficheurLargeur"),
                                  {{QStringLiteral("16"), 16},
                                   {QStringLiteral("20"), 20},
                                   {QStringLiteral("24"), 24},
                                   {QStringLiteral("40"), 40}},
                                  &TicketPrinterConfig::afficheurLargeur));
        lt->addWidget(new QLabel(QStringLiteral("Police de la ligne 1 :")));
        lt->addWidget(_choix<QString>(QStringLiteral("afficheurProtocole"),
                                      {{QStringLiteral("Générique (taille fixe)"), QStringLiteral("ascii")},
                                       {QStringLiteral("Personnalisé (codes du modèle)"), QStringLiteral("personnalise")}},
                                      &TicketPrinterConfig::afficheurProtocole));
        QLabel* notePolice = _note({});
        lt->addWidget(notePolice);
        auto* codes = new QWidget;
        auto* lcodes = new QVBoxLayout(codes);
        lcodes->setContentsMargins(0, 0, 0, 0);
        cmdL1_ = _champ(QStringLiteral("afficheurCmdL1"), QStringLiteral("Code taille ligne 1 (hex)"),
                        QStringLiteral("ex : 1D 21 11"), lcodes);
        cmdReset_ = _champ(QStringLiteral("afficheurCmdReset"), QStringLiteral("Code retour taille normale (hex)"),
                           QStringLiteral("ex : 1D 21 00"), lcodes);
        lt->addWidget(codes);
        lt->addWidget(new QLabel(QStringLiteral("Passage à la ligne 2 :")));
        lt->addWidget(_choix<bool>(QStringLiteral("afficheurSaut"),
                                   {{QStringLiteral("Retour automatique"), true},
                                    {QStringLiteral("Saut de ligne (\\n)"), false}},
                                   &TicketPrinterConfig::afficheurSautAuto));
        QLabel* noteSaut = _note({});
        lt->addWidget(noteSaut);
        _quand(codes, [](const TicketPrinterConfig& r) { return r.afficheurProtocole == QLatin1String("personnalise"); });
        _aLaMaj([notePolice, noteSaut](const TicketPrinterConfig& r) {
            notePolice->setText(
                r.afficheurProtocole == QLatin1String("ascii")
                    ? QStringLiteral("La plupart des afficheurs bas de gamme n'ont pas de commande logicielle pour "
                                     "changer la taille : elle est fixée par le fabricant.")
                    : QStringLiteral("Reportez ici les codes hexadécimaux du manuel de votre afficheur (ex : \"1D 21 "
                                     "11\"). Laissez vide si inconnu."));
            noteSaut->setText(r.afficheurSautAuto
                                  ? QStringLiteral("La ligne 1 est complétée jusqu'à la largeur ci-dessus : la plupart "
                                                   "des afficheurs bas de gamme (EasyPos…) passent alors seuls à la "
                                                   "ligne 2.")
                                  : QStringLiteral("L'app envoie un saut de ligne explicite entre les 2 lignes : à "
                                                   "utiliser si l'afficheur ne passe pas seul à la ligne 2."));
        });
    }
    la->addWidget(texte);
    _quand(texte, [](const TicketPrinterConfig& r) { return !r.afficheurNumeriqueSeul; });

    QPushButton* tester = _bouton(QStringLiteral("testerAfficheur"), QStringLiteral("Tester l'afficheur"),
                                  Operation::afficheur, QStringLiteral("Test…"));
    connect(tester, &QPushButton::clicked, this, [this] { _testerAfficheur(); });
    la->addWidget(tester, 0, Qt::AlignRight);
    l->addStretch();
    return pageCentree(contenu);
}

QWidget* ImpressionTicketTab::_pageCodeBarre()
{
    auto* contenu = new QWidget;
    auto* l = new QVBoxLayout(contenu);
    l->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* c = nullptr;
    l->addWidget(_section(QStringLiteral("Lecteur code-barres"), c));
    c->addWidget(_interrupteur(
        QStringLiteral("codebarreActif"), QStringLiteral("Activer le lecteur code-barres"),
        QStringLiteral("La plupart des douchettes fonctionnent nativement en mode clavier, sans pilote."),
        &TicketPrinterConfig::codebarreActif));
    auto* actif = new QWidget;
    auto* la = new QVBoxLayout(actif);
    la->setContentsMargins(0, 0, 0, 0);
    c->addWidget(actif);
    _quand(actif, [](const TicketPrinterConfig& r) { return r.codebarreActif; });
    la->addWidget(new QLabel(QStringLiteral("Comportement au scan (formulaire de vente) :")));
    la->addWidget(_choix<QString>(
        QStringLiteral("codebarreMode"),
        {{QStringLiteral("Préparation — j'ajuste Qté/Prix avant d'ajouter"), QStringLiteral("preparation")},
         {QStringLiteral("Ajout direct — 1 unité ajoutée immédiatement au panier"), QStringLiteral("direct")}},
        &TicketPrinterConfig::codebarreMode, false, true));
    la->addWidget(new QLabel(QStringLiteral("Zone de test")));
    zoneTest_ = _champ(QStringLiteral("zoneTestCodeBarre"), {}, QStringLiteral("Scannez un code ici pour vérifier"), la);
    connect(zoneTest_, &QLineEdit::returnPressed, this, [this] { _testerCodeBarre(); });
    QLabel* resultat = _boiteInfo(QStringLiteral("resultatCodeBarre"), true);
    la->addWidget(resultat);
    _aLaMaj([this, resultat](const TicketPrinterConfig&) {
        resultat->setVisible(resultatCodeBarre_.has_value());
        resultat->setText(resultatCodeBarre_.value_or(QString()));
    });
    l->addStretch();
    return pageCentree(contenu);
}

QWidget* ImpressionTicketTab::_pageBalance()
{
    auto* contenu = new QWidget;
    auto* l = new QVBoxLayout(contenu);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    QVBoxLayout* c = nullptr;
    l->addWidget(_section(QStringLiteral("Balance électronique"), c));
    c->addWidget(_interrupteur(QStringLiteral("balanceActive"), QStringLiteral("Activer la balance électronique"),
                               QStringLiteral("Connexion série (port COM), comme l'afficheur de prix."),
                               &TicketPrinterConfig::balanceActive));
    auto* actif = new QWidget;
    auto* la = new QVBoxLayout(actif);
    la->setContentsMargins(0, 0, 0, 0);
    c->addWidget(actif);
    _quand(actif, [](const TicketPrinterConfig& r) { return r.balanceActive; });
    la->addWidget(_selecteurPort(QStringLiteral("balancePort"), &TicketPrinterConfig::balancePort));
    la->addWidget(new QLabel(QStringLiteral("Vitesse (baud rate) :")));
    QList<std::pair<QString, int>> vitesses;
    for (int v : {1200, 2400, 4800, 9600, 19200, 38400}) vitesses.append({QString::number(v), v});
    la->addWidget(_choix<int>(QStringLiteral("balanceBaud"), vitesses, &TicketPrinterConfig::balanceBaud));
    la->addWidget(new QLabel(QStringLiteral("Protocole de trame :")));
    la->addWidget(_choix<QString>(QStringLiteral("balanceProtocole"),
                                  {{QStringLiteral("Générique (1er nombre lu)"), QStringLiteral("generique")},
                                   {QStringLiteral("Toledo / Standard industriel"), QStringLiteral("toledo")},
                                   {QStringLiteral("Personnalisé (regex)"), QStringLiteral("personnalise")}},
                                  &TicketPrinterConfig::balanceProtocole));
    auto* motif = new QWidget;
    auto* lm = new QVBoxLayout(motif);
    lm->setContentsMargins(0, 0, 0, 0);
    pattern_ = _champ(QStringLiteral("balancePattern"), QStringLiteral("Expression régulière"),
                      QStringLiteral("ex : ([+-]?\\d+\\.\\d+)"), lm);
    la->addWidget(motif);
    _quand(motif, [](const TicketPrinterConfig& r) { return r.balanceProtocole == QLatin1String("personnalise"); });
    la->addWidget(new QLabel(QStringLiteral("Unité :")));
    la->addWidget(_choix<QString>(QStringLiteral("balanceUnite"),
                                  {{QStringLiteral("kg"), QStringLiteral("kg")}, {QStringLiteral("g"), QStringLiteral("g")}},
                                  &TicketPrinterConfig::balanceUnite));
    QPushButton* lire = _bouton(QStringLiteral("lirePoids"), QStringLiteral("Lire le poids"), Operation::balance,
                                QStringLiteral("Lecture…"));
    connect(lire, &QPushButton::clicked, this, [this] { _testerBalance(); });
    la->addWidget(lire, 0, Qt::AlignRight);

    // Weighed-item labels.
    l->addWidget(_section(QStringLiteral("Étiquettes de pesée (balance autonome)"), c));
    c->addWidget(_note(QStringLiteral(
        "Pour les balances qui impriment elles-mêmes une étiquette code-barres (poids/prix encodés) — aucune "
        "connexion série requise, l'étiquette est simplement scannée avec le lecteur code-barres.")));
    c->addWidget(_interrupteur(QStringLiteral("etiquettePeseeActive"),
                               QStringLiteral("Activer le décodage des étiquettes de pesée"), {},
                               &TicketPrinterConfig::etiquettePeseeActive));
    auto* champs = new QWidget;
    auto* lc = new QVBoxLayout(champs);
    lc->setContentsMargins(0, 0, 0, 0);
    c->addWidget(champs);
    _quand(champs, [](const TicketPrinterConfig& r) { return r.etiquettePeseeActive; });

    // These fields write the record at each change and start from it each time they appear.
    struct ChampEntier {
        QLineEdit* champ;
        int TicketPrinterConfig::*valeur;
    };
    auto moitie = [](QLineEdit* champ, const QString& libelle) {
        auto* w = new QWidget;
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new QLabel(libelle));
        l->addWidget(champ);
        return w;
    };
    auto* prefixe = _champ(QStringLiteral("etiquettePrefixe"), QStringLiteral("Préfixe"), QStringLiteral("2"), nullptr);
    connect(prefixe, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (reglages_) reglages_->etiquettePeseePrefixe = t.trimmed();
    });
    auto* type = new QComboBox;
    type->setObjectName(QStringLiteral("etiquetteType"));
    type->setPlaceholderText(QStringLiteral("Valeur encodée"));
    type->addItem(QStringLiteral("Poids (g)"), QStringLiteral("poids"));
    type->addItem(QStringLiteral("Montant (FCFA)"), QStringLiteral("montant"));
    connect(type, &QComboBox::activated, this, [this, type](int i) {
        if (!reglages_) return;
        reglages_->etiquettePeseeType = i >= 0 ? type->itemData(i).toString() : QStringLiteral("poids");
        _maj();
    });
    {
        auto* ligne = new QHBoxLayout;
        ligne->addWidget(moitie(prefixe, QStringLiteral("Préfixe")), 1);
        auto* droite = new QWidget;
        auto* ld = new QVBoxLayout(droite);
        ld->setContentsMargins(0, 0, 0, 0);
        ld->addWidget(new QLabel(QStringLiteral("Valeur encodée")));
        ld->addWidget(type);
        ligne->addWidget(droite, 1);
        lc->addLayout(ligne);
    }
    QList<ChampEntier> entiers;
    auto paireEntiers = [&](const QString& nom1, const QString& lib1, const QString& ind1,
                            int TicketPrinterConfig::*v1, const QString& nom2, const QString& ind2,
                            int TicketPrinterConfig::*v2) {
        auto* ligne = new QHBoxLayout;
        for (const auto& [nom, lib, ind, v] : {std::tuple{nom1, lib1, ind1, v1},
                                               std::tuple{nom2, QStringLiteral("Longueur"), ind2, v2}}) {
            QLineEdit* champ = _champ(nom, lib, ind, nullptr);
            champ->setInputMethodHints(Qt::ImhDigitsOnly);
            const auto valeur = v;
            connect(champ, &QLineEdit::textEdited, this, [this, valeur](const QString& t) {
                if (const std::optional<int> n = entier(t); n && reglages_) (*reglages_).*valeur = *n;
            });
            entiers.append({champ, v});
            ligne->addWidget(moitie(champ, lib), 1);
        }
        lc->addLayout(ligne);
    };
    paireEntiers(QStringLiteral("etiquetteCodePos"), QStringLiteral("Position code produit"), QStringLiteral("ex : 2"),
                 &TicketPrinterConfig::etiquettePeseeCodePos, QStringLiteral("etiquetteCodeLongueur"),
                 QStringLiteral("ex : 5"), &TicketPrinterConfig::etiquettePeseeCodeLongueur);
    paireEntiers(QStringLiteral("etiquetteValeurPos"), QStringLiteral("Position valeur"), QStringLiteral("ex : 7"),
                 &TicketPrinterConfig::etiquettePeseeValeurPos, QStringLiteral("etiquetteValeurLongueur"),
                 QStringLiteral("ex : 5"), &TicketPrinterConfig::etiquettePeseeValeurLongueur);
    lc->addWidget(_note(QStringLiteral("Position 1 = premier chiffre du code-barres (13 chiffres au total). Le code "
                                       "produit correspond au \"Code balance\" renseigné sur chaque fiche produit (Stock "
                                       "actuel).")));
    auto visibles = std::make_shared<bool>(false);
    _aLaMaj([prefixe, type, entiers, visibles](const TicketPrinterConfig& r) {
        {
            const QSignalBlocker b(type);
            type->setCurrentIndex(type->findData(r.etiquettePeseeType));
        }
        const bool maintenant = r.etiquettePeseeActive;
        if (maintenant && !*visibles) {
            prefixe->setText(r.etiquettePeseePrefixe);
            for (const ChampEntier& e : entiers) e.champ->setText(QString::number(r.*(e.valeur)));
        }
        *visibles = maintenant;
    });
    l->addStretch();
    return pageCentree(contenu);
}

QWidget* ImpressionTicketTab::_pageTpe()
{
    auto* contenu = new QWidget;
    auto* l = new QVBoxLayout(contenu);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(12);
    QVBoxLayout* c = nullptr;
    l->addWidget(_section(QStringLiteral("TPE (terminal de paiement)"), c));
    c->addWidget(_interrupteur(QStringLiteral("tpeActif"), QStringLiteral("Activer le TPE"),
                               QStringLiteral("Pas d'intégration logicielle directe : le caissier valide le paiement "
                                              "sur le terminal physique."),
                               &TicketPrinterConfig::tpeActif));
    auto* actif = new QWidget;
    auto* la = new QVBoxLayout(actif);
    la->setContentsMargins(0, 0, 0, 0);
    c->addWidget(actif);
    _quand(actif, [](const TicketPrinterConfig& r) { return r.tpeActif; });
    tpeNom_ = _champ(QStringLiteral("tpeNom"), QStringLiteral("Nom de l'appareil (facultatif)"),
                     QStringLiteral("ex : TPE Ingenico agence"), la);
    la->addWidget(_interrupteur(
        QStringLiteral("tpeRappel"), QStringLiteral("Rappel avant validation"),
        QStringLiteral("Affiche un message de confirmation avant d'enregistrer un paiement Carte ou Mobile."),
        &TicketPrinterConfig::tpeConfirmationAvantValidation, false));

    l->addWidget(_section(QStringLiteral("Intégration pilotée (avancé)"), c));
    c->addWidget(_note(QStringLiteral(
        "Envoie le montant directement au TPE au lieu de la confirmation manuelle — ne fonctionne qu'avec les TPE "
        "exposant une interface série/réseau texte configurable. La plupart des terminaux du marché nécessitent leur "
        "propre SDK (voir détection ci-dessous).")));
    c->addWidget(_interrupteur(QStringLiteral("tpePilote"), QStringLiteral("Activer l'intégration pilotée"), {},
                               &TicketPrinterConfig::tpePiloteActif));
    auto* pilote = new QWidget;
    auto* lp = new QVBoxLayout(pilote);
    lp->setContentsMargins(0, 0, 0, 0);
    c->addWidget(pilote);
    _quand(pilote, [](const TicketPrinterConfig& r) { return r.tpePiloteActif; });
    lp->addWidget(_choix<QString>(QStringLiteral("tpeConnexion"),
                                  {{QStringLiteral("Port série (COM)"), QStringLiteral("serie")},
                                   {QStringLiteral("Réseau (IP)"), QStringLiteral("reseau")}},
                                  &TicketPrinterConfig::tpeConnexion));
    auto* serie = new QWidget;
    {
        auto* ls = new QVBoxLayout(serie);
        ls->setContentsMargins(0, 0, 0, 0);
        ls->addWidget(_selecteurPort(QStringLiteral("tpePort"), &TicketPrinterConfig::tpePort));
        ls->addWidget(_choix<int>(QStringLiteral("tpeBaud"),
                                  {{QStringLiteral("9600"), 9600},
                                   {QStringLiteral("19200"), 19200},
                                   {QStringLiteral("38400"), 38400},
                                   {QStringLiteral("115200"), 115200}},
                                  &TicketPrinterConfig::tpeBaud));
    }
    lp->addWidget(serie);
    _quand(serie, [](const TicketPrinterConfig& r) { return r.tpeConnexion == QLatin1String("serie"); });
    auto* reseau = new QWidget;
    {
        auto* lr = new QHBoxLayout(reseau);
        lr->setContentsMargins(0, 0, 0, 0);
        auto* gauche = new QVBoxLayout;
        tpeIp_ = _champ(QStringLiteral("tpeIp"), QStringLiteral("Adresse IP"), QStringLiteral("192.168.1.50"), gauche);
        lr->addLayout(gauche, 1);
        auto* droite = new QVBoxLayout;
        tpePort_ = _champ(QStringLiteral("tpeIpPort"), QStringLiteral("Port"), QStringLiteral("5100"), droite);
        tpePort_->setFixedWidth(100);
        tpePort_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), tpePort_));
        lr->addLayout(droite);
    }
    lp->addWidget(reseau);
    _quand(reseau, [](const TicketPrinterConfig& r) { return r.tpeConnexion != QLatin1String("serie"); });
    gabarit_ = _champ(QStringLiteral("tpeGabarit"), QStringLiteral("Gabarit de commande"),
                      QStringLiteral("MONTANT={montant}\\r\\n"), lp);
    lp->addWidget(_note(QStringLiteral("{montant} est remplacé par le montant à encaisser.")));
    {
        auto* ligne = new QHBoxLayout;
        auto* g = new QVBoxLayout;
        motOk_ = _champ(QStringLiteral("tpeMotOk"), QStringLiteral("Mot-clé \"Approuvé\""), QStringLiteral("OK"), g);
        auto* d = new QVBoxLayout;
        motKo_ = _champ(QStringLiteral("tpeMotKo"), QStringLiteral("Mot-clé \"Refusé\""), QStringLiteral("KO"), d);
        ligne->addLayout(g, 1);
        ligne->addLayout(d, 1);
        lp->addLayout(ligne);
    }
    timeout_ = _champ(QStringLiteral("tpeTimeout"), QStringLiteral("Délai d'attente (secondes)"),
                      QStringLiteral("15"), lp);
    timeout_->setFixedWidth(160);
    timeout_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), timeout_));

    auto* trait = new QFrame;
    trait->setFrameShape(QFrame::HLine);
    c->addWidget(trait);
    c->addWidget(titreGras(QStringLiteral("Détection du TPE branché")));
    c->addWidget(_note(QStringLiteral(
        "Best-effort : recherche une marque connue parmi les périphériques série du système. \"Aucun détecté\" est "
        "un résultat normal pour de nombreux modèles, pas une erreur.")));
    QPushButton* detecter = _bouton(QStringLiteral("detecterTpe"), QStringLiteral("Détecter un TPE"),
                                    Operation::detectionTpe, QStringLiteral("Recherche…"));
    connect(detecter, &QPushButton::clicked, this, [this] { _detecterTpe(); });
    c->addWidget(detecter, 0, Qt::AlignLeft);
    QLabel* resultat = _boiteInfo(QStringLiteral("resultatTpe"));
    c->addWidget(resultat);
    sdk_ = _champ(QStringLiteral("tpeSdkLien"), QStringLiteral("Lien de téléchargement du SDK (facultatif)"),
                  QStringLiteral("https://… (portail de votre fournisseur TPE)"), c);
    c->addWidget(_note(QStringLiteral("À renseigner une fois trouvé sur le site du fournisseur — l'app ne connaît pas "
                                      "ce lien à l'avance et ne peut pas le deviner.")));
    auto* telecharger = new QPushButton(QStringLiteral("Télécharger le SDK"));
    telecharger->setObjectName(QStringLiteral("telechargerSdk"));
    connect(telecharger, &QPushButton::clicked, this, [this] { _ouvrirSdk(); });
    c->addWidget(telecharger, 0, Qt::AlignLeft);
    _aLaMaj([this, resultat, telecharger](const TicketPrinterConfig& r) {
        resultat->setVisible(resultatTpe_.has_value());
        resultat->setText(resultatTpe_.value_or(QString()));
        telecharger->setVisible(!r.tpeSdkLien.isEmpty());
    });
    l->addStretch();
    return pageCentree(contenu);
}
