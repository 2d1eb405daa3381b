/*
 * Builds the shop settings page: a tab bar over a stack, with an editable form for the shop's
 * record and a list of its bank accounts, each present only if the access check grants it. File
 * choice, logo upload and deletion, and saving go through the functions in operations_, whose
 * later answers come back through _garde. Edits go through _marquerModifie, which turns on the
 * save button and the dot; saving validates the fields, builds a full ConfigCave and clears the
 * mark on success. Logo changes are kept in members that the next save puts into that ConfigCave.
 */
#include "screens/parametres/onglets/boutique_tab.h"

#include "core/data/pays_afrique.h"
#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/image_bornee.h"
#include "core/utils/tache.h"
#include "models/bornes_champs.h"
#include "screens/auth/logo_boutique.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/dialogue_fichier.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/refus_formulaire.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/vues_partagees.h"
#include "services/base/parametres_service.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

const QString champRequis = QStringLiteral("Champ requis");

// A chosen logo file as the worker found it.
struct LogoLu {
    // `illisible` is the starting value, so an early return that sets no issue reports an
    // unreadable file; octets and apercu are filled only for `pret`.
    enum class Issue { illisible, tropGrand, tropDePixels, formatInconnu, pret };
    Issue issue = Issue::illisible;
    QByteArray octets;
    QImage apercu; // decoded and fitted to the preview box
};

// Runs on a worker, so it touches no widget. The checks go from cheap to costly: size on disk,
// bytes read, pixel count from the header, then the full decoding; the first that fails decides
// the message the user sees.
LogoLu lireLogo(const QString& chemin)
{
    LogoLu lu;
    const QFileInfo info(chemin);
    if (info.isFile() && info.size() > ParametresService::tailleMaxLogo) {
        lu.issue = LogoLu::Issue::tropGrand;
        return lu;
    }
    const std::optional<QByteArray> octets = ImageBornee::lireFichier(chemin);
    if (!octets || octets->isEmpty()) return lu; // unreadable, or grown past the bound meanwhile
    if (octets->size() > ParametresService::tailleMaxLogo) {
        lu.issue = LogoLu::Issue::tropGrand;
        return lu;
    }
    // The size from the header: a picture over the bound is refused as such, never decoded.
    if (const std::optional<QSize> taille = ImageBornee::taille(*octets); taille && ImageBornee::tropDePixels(*taille)) {
        lu.issue = LogoLu::Issue::tropDePixels;
        return lu;
    }
    // When the header gives no size, the pixel check is skipped and the decoder decides: a null
    // image means the format is not recognised.
    const QImage image = ImageBornee::decoder(*octets);
    if (image.isNull()) {
        lu.issue = LogoLu::Issue::formatInconnu;
        return lu;
    }
    lu.issue = LogoLu::Issue::pret;
    // The file's own bytes are what gets uploaded; the scaled copy serves the preview only and
    // keeps its proportions, so it may be narrower or lower than the box.
    lu.octets = *octets;
    lu.apercu = image.scaled(QSize(BoutiqueTab::largeurApercu, BoutiqueTab::hauteurApercu), Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    return lu;
}

// The mark of a sub-tab: the warning dot (something to fill in), or the number of banks in the
// brand's colour.
QLabel* pastille(const QString& texte, bool orange, const QString& nom)
{
    // Made without a parent: the tab bar takes it over in setTabButton, and _majMarques deletes it
    // when the mark has not changed.
    auto* l = new QLabel(texte);
    l->setObjectName(nom);
    suivreTheme(l, [l, orange](const AppTheme& t) {
        const TeinteRole& r = roleCouleur(t, orange ? RoleCouleur::attention : RoleCouleur::marque);
        l->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; font-weight: bold; border-radius: 8px; "
                                        "padding: 0px 6px; }")
                             .arg(r.plein.name(), r.surPlein.name()));
    });
    return l;
}

} // namespace

// Wraps a callback so that it does nothing once the tab is destroyed, since an answer can come
// after the page was closed. type_identity_t stops deduction from the argument, so the types are
// written at the call, as in _garde<bool>, and a plain lambda converts.
template <class... A>
std::function<void(A...)> BoutiqueTab::_garde(std::type_identity_t<std::function<void(A...)>> suite)
{
    QPointer<BoutiqueTab> garde(this);
    return [garde, suite = std::move(suite)](A... a) {
        if (garde) suite(a...);
    };
}

// Tabs not granted are never built. Without "infos" the form's widgets are not created, which is
// why _disposer, choisirPays, _majBoutonSave and _majLogo test a pointer first; with no tab at
// all, the constructor stops at a notice and barre_ is not created either.
BoutiqueTab::BoutiqueTab(const ConfigCave& config, OperationsBoutique operations, QWidget* parent)
    : QWidget(parent), operations_(std::move(operations))
{
    setObjectName(QStringLiteral("boutiqueTab"));
    if (!operations_.choisirFichier) operations_.choisirFichier = &BoutiqueTab::choisirFichierImage;
    // The order of clesVisibles_ is the order of the tabs and pages, and _majMarques uses its
    // positions as tab indexes. With only the second right, "comptes" is at 0 in all three.
    if (operations_.acces(929)) clesVisibles_ << QStringLiteral("infos");
    if (operations_.acces(930)) clesVisibles_ << QStringLiteral("comptes");

    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    racine->setSpacing(0);
    if (clesVisibles_.isEmpty()) {
        racine->addWidget(libelleAccesRestreint(this), 1);
        return;
    }

    barre_ = nouvelleBarreOnglets(this, QStringLiteral("ongletsBoutique"));
    racine->addWidget(barre_);
    pages_ = new QStackedWidget(this);
    racine->addWidget(pages_, 1);

    // Identity fields and the logo, from the record.
    const std::optional<PaysInfo> pays = trouverPays(config.pays);
    // A known country decides the currency, even over the one in the record; the recorded currency
    // is kept only when the country is not found.
    devise_ = pays ? pays->devise : config.devise;
    logoUrl_ = config.logoUrl;
    logoData_ = config.logoData;

    for (const QString& cle : clesVisibles_) {
        if (cle == QLatin1String("infos")) {
            barre_->addTab(QStringLiteral("Informations"));
            infos_ = _pageInfos();
            // The twelve texts of the record.
            const std::pair<const char*, const QString*> textes[] = {
                {"nom", &config.nom},       {"adresse", &config.adresse}, {"ville", &config.ville},
                {"telephone", &config.telephone}, {"mobile1", &config.mobile1}, {"mobile2", &config.mobile2},
                {"mobile3", &config.mobile3}, {"email", &config.email},   {"siteWeb", &config.siteWeb},
                {"rccm", &config.rccm},     {"ifu", &config.ifu},         {"numAutorisation", &config.numAutorisation},
            };
            for (const auto& [cle, valeur] : textes) {
                QLineEdit* champ = champs_.value(QString::fromLatin1(cle));
                // setText emits textChanged, which is wired to _marquerModifie; unblocked, filling
                // the form would already count as a change by the user.
                const QSignalBlocker bloque(champ);
                champ->setText(*valeur);
            }
            {
                const QSignalBlocker bloque(pays_);
                pays_->setCurrentIndex(pays ? pays_->findText(pays->nom) : -1);
            }
            {
                const QSignalBlocker a(logoTickets_), b(logoPdf_);
                logoTickets_->setChecked(config.logoSurTickets);
                logoPdf_->setChecked(config.logoSurPdf);
            }
            libelleDevise_->setText(devise_);
            pages_->addWidget(infos_);
            apercu_->definir(logoUrl_, logoData_);
            _majLogo();
            _majBoutonSave();
        } else {
            barre_->addTab(QStringLiteral("Comptes Bancaires"));
            comptes_ = new ComptesBancairesTab(operations_.banques, pages_);
            connect(comptes_, &ComptesBancairesTab::banquesChargees, this, &BoutiqueTab::_majMarques);
            pages_->addWidget(comptes_);
        }
    }
    // Bar and stack were filled in step, so index i of one is page i of the other. The connection
    // comes after the filling, when both already stand at their first entry.
    connect(barre_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
    _majMarques();
}

BoutiqueTab::~BoutiqueTab() = default;

// --- "Informations" ----------------------------------------------------------------------

QFrame* BoutiqueTab::_section(const QString& titre, QWidget* parent)
{
    auto* carte = new QFrame(parent);
    carte->setProperty("carte", true);
    auto* l = new QVBoxLayout(carte);
    auto* t = new QLabel(titre, carte);
    QFont gras = t->font();
    gras.setBold(true);
    gras.setPointSizeF(gras.pointSizeF() * 1.15);
    t->setFont(gras);
    suivreTheme(t, [t](const AppTheme& theme) {
        t->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(theme.primaireTexte.name()));
    });
    l->addWidget(t);
    sections_ << carte;
    return carte;
}

// Builds a label, an input and its error line, and registers the input in the containers that
// _valider and _buildConfig read. The key must be the one _buildConfig asks for. bornes_ keeps the
// address of `colonne`, so the caller must pass an object that outlives the tab, not a temporary.
QLineEdit* BoutiqueTab::_champ(QBoxLayout* dans, const QString& cle, const ChampColonne& colonne, bool requis,
                               Qt::InputMethodHints clavier)
{
    auto* bloc = new QVBoxLayout;
    bloc->setSpacing(2);
    auto* titre = new QLabel(colonne.nom());
    bloc->addWidget(titre);
    auto* champ = new QLineEdit;
    champ->setObjectName(QStringLiteral("champ_") + cle);
    champ->setInputMethodHints(clavier);
    titre->setBuddy(champ);
    bloc->addWidget(champ);
    QLabel* erreur = libelleErreurChamp(nullptr, ("erreur_" + cle.toLatin1()).constData());
    bloc->addWidget(erreur);
    bloc->addStretch(); // a field beside one showing its red line stays level with it
    erreurs_.insert(champ, erreur);
    bornes_.insert(champ, &colonne);
    if (requis) requis_ << champ;
    // textEdited comes only from typing and clears the red line; textChanged also comes from
    // setText, hence the signal blockers in the constructor.
    connect(champ, &QLineEdit::textEdited, erreur, [erreur] { montrerErreurChamp(erreur, QString()); });
    connect(champ, &QLineEdit::textChanged, this, &BoutiqueTab::_marquerModifie);
    dans->addLayout(bloc);
    champs_.insert(cle, champ);
    return champ;
}

QWidget* BoutiqueTab::_pageInfos()
{
    auto* defilement = new QScrollArea;
    defilement->setObjectName(QStringLiteral("pageInfos"));
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    auto* fond = new QWidget;
    auto* centre = new QHBoxLayout(fond);
    centre->setContentsMargins(20, 20, 20, 20);
    auto* corps = new QWidget(fond);
    corps->setObjectName(QStringLiteral("corpsInfos"));
    centre->addStretch(0);
    centre->addWidget(corps, 1, Qt::AlignTop);
    centre->addStretch(0);
    auto* pile = new QVBoxLayout(corps);
    pile->setContentsMargins(0, 0, 0, 0);
    colonnes_ = new QHBoxLayout;
    gauche_ = new QVBoxLayout;
    droite_ = new QVBoxLayout;
    // The closing stretch of each column holds the cards at the top; _disposer inserts before it,
    // counting on it being the last item.
    gauche_->addStretch();
    droite_->addStretch();
    colonnes_->addLayout(gauche_, 1);
    colonnes_->addLayout(droite_, 1);
    pile->addLayout(colonnes_);

    // Identity.
    QFrame* identite = _section(QStringLiteral("Identité de l'établissement"), corps);
    auto* li = static_cast<QVBoxLayout*>(identite->layout());
    _champ(li, QStringLiteral("nom"), ChampsBoutique::nom, true);
    li->addWidget(new QLabel(QStringLiteral("Devise"), identite));
    auto* ligneDevise = new QHBoxLayout;
    libelleDevise_ = new QLabel(identite);
    libelleDevise_->setObjectName(QStringLiteral("devise"));
    libelleDevise_->setTextFormat(Qt::PlainText);
    QFont gras = libelleDevise_->font();
    gras.setBold(true);
    libelleDevise_->setFont(gras);
    ligneDevise->addWidget(libelleDevise_);
    auto* aideDevise = new QLabel(QStringLiteral("déterminée automatiquement selon le pays sélectionné"), identite);
    aideDevise->setProperty("role", "secondaire");
    aideDevise->setWordWrap(true);
    ligneDevise->addWidget(aideDevise, 1);
    li->addLayout(ligneDevise);

    _sectionLogo(corps);
    _sectionLocalisation(corps);

    // Contact.
    QFrame* contact = _section(QStringLiteral("Contact"), corps);
    auto* lct = static_cast<QVBoxLayout*>(contact->layout());
    auto* fixes = new QHBoxLayout;
    _champ(fixes, QStringLiteral("telephone"), ChampsBoutique::telephone, false, Qt::ImhDialableCharactersOnly);
    _champ(fixes, QStringLiteral("mobile1"), ChampsBoutique::mobile1, false, Qt::ImhDialableCharactersOnly);
    lct->addLayout(fixes);
    auto* mobiles = new QHBoxLayout;
    _champ(mobiles, QStringLiteral("mobile2"), ChampsBoutique::mobile2, false, Qt::ImhDialableCharactersOnly);
    _champ(mobiles, QStringLiteral("mobile3"), ChampsBoutique::mobile3, false, Qt::ImhDialableCharactersOnly);
    lct->addLayout(mobiles);
    _champ(lct, QStringLiteral("email"), ChampsBoutique::email, false, Qt::ImhEmailCharactersOnly);
    _champ(lct, QStringLiteral("siteWeb"), ChampsBoutique::siteWeb, false, Qt::ImhUrlCharactersOnly);

    // Legal numbers.
    QFrame* legal = _section(QStringLiteral("Informations légales"), corps);
    auto* lg = static_cast<QVBoxLayout*>(legal->layout());
    _champ(lg, QStringLiteral("rccm"), ChampsBoutique::rccm, false);
    _champ(lg, QStringLiteral("ifu"), ChampsBoutique::ifu, false);
    _champ(lg, QStringLiteral("numAutorisation"), ChampsBoutique::numAutorisation, false);

    // Save button, at the right under the sections.
    auto* ligneSave = new QHBoxLayout;
    ligneSave->addStretch();
    anneauSave_ = new AnneauProgression(18, AppTheme::courant().primaire, corps);
    anneauSave_->hide();
    ligneSave->addWidget(anneauSave_);
    save_ = new QPushButton(corps);
    save_->setObjectName(QStringLiteral("enregistrerInfos"));
    save_->setProperty("plein", true);
    connect(save_, &QPushButton::clicked, this, &BoutiqueTab::_sauvegarderInfo);
    ligneSave->addWidget(save_);
    pile->addLayout(ligneSave);

    defilement->setWidget(fond);
    // The cards are in no column until this call, which must come after all five sections exist.
    // resizeEvent corrects the choice when the real width falls on the other side of 700.
    _disposer(width() < 700);
    return defilement;
}

// "Logo de la Boutique": the preview with its ring, the choose and delete buttons, and where
// the logo is printed.
void BoutiqueTab::_sectionLogo(QWidget* corps)
{
    QFrame* logo = _section(QStringLiteral("Logo de la Boutique"), corps);
    auto* ll = static_cast<QVBoxLayout*>(logo->layout());
    auto* aideLogo = new QLabel(QStringLiteral("Apparaît en haut de chaque facture. (PNG, JPG, WebP — max 2 Mo)"), logo);
    aideLogo->setProperty("role", "secondaire");
    aideLogo->setWordWrap(true);
    ll->addWidget(aideLogo);
    auto* ligneLogo = new QHBoxLayout;
    auto* cadre = new QFrame(logo);
    cadre->setObjectName(QStringLiteral("cadreLogo"));
    cadre->setFrameShape(QFrame::StyledPanel);
    cadre->setFixedSize(largeurApercu + 2, hauteurApercu + 2);
    auto* lc = new QGridLayout(cadre);
    lc->setContentsMargins(1, 1, 1, 1);
    apercu_ = new LogoBoutique(QSize(largeurApercu, hauteurApercu), {}, cadre);
    suivreTheme(apercu_, [apercu = apercu_](const AppTheme& t) {
        apercu->setImageParDefaut(pixmapGlyphe(Glyphe::imageVide, 56, t.texteSecondaire));
    });
    apercu_->setObjectName(QStringLiteral("apercuLogo"));
    // The preview and the ring share cell (0, 0), so swapping them moves nothing else; _majLogo
    // shows one at a time.
    lc->addWidget(apercu_, 0, 0);
    anneauLogo_ = new AnneauProgression(28, AppTheme::courant().primaire, cadre);
    anneauLogo_->hide();
    lc->addWidget(anneauLogo_, 0, 0, Qt::AlignCenter);
    ligneLogo->addWidget(cadre);
    auto* boutons = new QVBoxLayout;
    boutonLogo_ = new QPushButton(logo);
    boutonLogo_->setObjectName(QStringLiteral("choisirLogo"));
    connect(boutonLogo_, &QPushButton::clicked, this, &BoutiqueTab::_choisirLogo);
    boutons->addWidget(boutonLogo_);
    supprimerLogo_ = new QPushButton(QStringLiteral("Supprimer"), logo);
    supprimerLogo_->setObjectName(QStringLiteral("supprimerLogo"));
    supprimerLogo_->setProperty("danger", true);
    connect(supprimerLogo_, &QPushButton::clicked, this, &BoutiqueTab::_supprimerLogo);
    boutons->addWidget(supprimerLogo_);
    boutons->addStretch();
    ligneLogo->addLayout(boutons);
    ligneLogo->addStretch();
    ll->addLayout(ligneLogo);
    logoTickets_ = new QCheckBox(QStringLiteral("Inclure le logo sur les tickets de caisse"), logo);
    logoTickets_->setObjectName(QStringLiteral("logoSurTickets"));
    logoPdf_ = new QCheckBox(QStringLiteral("Inclure le logo sur les documents PDF (A4/A5)"), logo);
    logoPdf_->setObjectName(QStringLiteral("logoSurPdf"));
    connect(logoTickets_, &QCheckBox::toggled, this, &BoutiqueTab::_marquerModifie);
    connect(logoPdf_, &QCheckBox::toggled, this, &BoutiqueTab::_marquerModifie);
    ll->addWidget(logoTickets_);
    ll->addWidget(logoPdf_);
}

// "Localisation": address, town and the country, which decides the currency.
void BoutiqueTab::_sectionLocalisation(QWidget* corps)
{
    QFrame* lieu = _section(QStringLiteral("Localisation"), corps);
    auto* lo = static_cast<QVBoxLayout*>(lieu->layout());
    _champ(lo, QStringLiteral("adresse"), ChampsBoutique::adresse, true);
    auto* villePays = new QHBoxLayout;
    _champ(villePays, QStringLiteral("ville"), ChampsBoutique::ville, true);
    auto* blocPays = new QVBoxLayout;
    blocPays->setSpacing(2);
    blocPays->addWidget(new QLabel(QStringLiteral("Pays"), lieu));
    pays_ = new QComboBox(lieu);
    pays_->setObjectName(QStringLiteral("listePays"));
    pays_->setPlaceholderText(QStringLiteral("Choisir un pays"));
    for (const PaysInfo& p : paysAfrique()) pays_->addItem(p.nom);
    // activated comes only from a choice by the user, not from setCurrentIndex, so choisirPays can
    // set the list itself without being called again.
    connect(pays_, &QComboBox::activated, this, [this](int i) { choisirPays(pays_->itemText(i)); });
    blocPays->addWidget(pays_);
    // The country is not a QLineEdit made by _champ, so it has its own error line, shown by
    // _valider and hidden by choisirPays.
    erreurPays_ = new QLabel(champRequis, lieu);
    erreurPays_->setObjectName(QStringLiteral("erreur_pays"));
    erreurPays_->setProperty("role", "erreurChamp");
    erreurPays_->hide();
    blocPays->addWidget(erreurPays_);
    villePays->addLayout(blocPays);
    lo->addLayout(villePays);
}

// Puts the cards in one or two columns. Each is first taken out of both, since removeWidget
// ignores a widget the layout does not hold, so the method can run again from either arrangement.
void BoutiqueTab::_disposer(bool unique)
{
    if (!gauche_) return;
    colonneUnique_ = unique;
    for (QFrame* s : std::as_const(sections_)) {
        gauche_->removeWidget(s);
        droite_->removeWidget(s);
    }
    // Identity, logo and location on the left; contact and legal numbers on the right, or
    // under them in one column.
    for (int i = 0; i < sections_.size(); ++i) {
        // With two columns, cards 0 to 2 go left and 3 and 4 go right; with one, all five go left
        // in the same order.
        QBoxLayout* colonne = unique || i < 3 ? gauche_ : droite_;
        // A column with only its stretch has count 1, so the first card goes in at 0, the next at
        // 1, and the stretch stays last.
        colonne->insertWidget(colonne->count() - 1, sections_.at(i)); // before the closing stretch
    }
    colonnes_->setStretch(1, unique ? 0 : 1);
    if (QWidget* corps = sections_.first()->parentWidget()) corps->setMaximumWidth(unique ? 600 : QWIDGETSIZE_MAX);
}

void BoutiqueTab::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    // 699 pixels gives one column, 700 gives two. The cards are moved only when the width crosses
    // that limit, not at each resize.
    const bool unique = width() < 700;
    if (gauche_ && unique != colonneUnique_) _disposer(unique);
}

// Sets country and currency together, for a choice in the list or a call from code. An unknown
// name, or a page without the form, changes nothing.
void BoutiqueTab::choisirPays(const QString& nom)
{
    const std::optional<PaysInfo> pays = trouverPays(nom);
    if (!pays || !pays_) return;
    {
        const QSignalBlocker bloque(pays_);
        pays_->setCurrentIndex(pays_->findText(pays->nom));
    }
    erreurPays_->hide();
    devise_ = pays->devise;
    libelleDevise_->setText(devise_);
    _marquerModifie();
}

// The mark is a plain flag, not a comparison with the record: typing a letter and erasing it still
// leaves the form modified until a save succeeds.
void BoutiqueTab::_marquerModifie()
{
    modifie_ = true;
    _majBoutonSave();
    _majMarques();
}

// Three states: saving (ring, disabled), modified (enabled), unchanged (disabled). It must be
// called after each change of enregistrement_ or modifie_, since the button does not follow these
// flags by itself.
void BoutiqueTab::_majBoutonSave()
{
    if (!save_) return;
    anneauSave_->setVisible(enregistrement_);
    save_->setEnabled(!enregistrement_ && modifie_);
    save_->setText(enregistrement_ ? QStringLiteral("Enregistrement…")
                   : modifie_      ? QStringLiteral("Enregistrer les modifications")
                                   : QStringLiteral("Aucune modification"));
}

// The orange dot of a modified "Informations" and the number of banks on "Comptes Bancaires".
void BoutiqueTab::_majMarques()
{
    if (!barre_) return;
    for (int i = 0; i < clesVisibles_.size(); ++i) {
        QLabel* marque = nullptr;
        if (clesVisibles_.at(i) == QLatin1String("infos") && modifie_)
            marque = pastille(QStringLiteral("●"), true, QStringLiteral("pointModifie"));
        else if (clesVisibles_.at(i) == QLatin1String("comptes") && comptes_ && !comptes_->banques().isEmpty())
            marque = pastille(QString::number(comptes_->banques().size()), false, QStringLiteral("nombreBanquesBadge"));
        auto* avant = qobject_cast<QLabel*>(barre_->tabButton(i, QTabBar::RightSide));
        if (!marque && !avant) continue;
        // Each tab has one kind of mark, so equal text means an equal mark: with 3 banks before
        // and after, the new label is thrown away and the shown one stays.
        if (marque && avant && marque->text() == avant->text()) {
            delete marque;
            continue;
        }
        // A null mark clears that side of the tab. setTabButton hides the former label without
        // deleting it, hence the deleteLater.
        barre_->setTabButton(i, QTabBar::RightSide, marque);
        if (avant) avant->deleteLater();
    }
}

// Checks every field rather than stopping at the first refusal, so all the red lines are brought
// up to date at once. `message` gets text only for a length refusal: with an empty name and an
// e-mail too long, both lines show and the message speaks of the e-mail.
bool BoutiqueTab::_valider(QString* message)
{
    bool valide = true;
    for (auto it = erreurs_.cbegin(); it != erreurs_.cend(); ++it) {
        const QString texte = it.key()->text().trimmed(); // what the save stores
        QString erreur;
        if (requis_.contains(it.key()) && texte.isEmpty()) erreur = champRequis;
        else if (const ChampColonne* colonne = bornes_.value(it.key())) erreur = BornesChamps::erreurLongueur(*colonne, texte);
        montrerErreurChamp(it.value(), erreur);
        valide = valide && erreur.isEmpty();
    }
    // The message names the first field too long, in the order of the record.
    for (const ChampColonne& colonne : ChampsBoutique::tous) {
        // bornes_ is keyed by widget pointer, so its order says nothing about the form; the outer
        // loop over the record's columns gives the order. Once *message is filled the condition
        // stops further searching, and a null `message` skips it altogether.
        for (auto it = bornes_.cbegin(); message && message->isEmpty() && it != bornes_.cend(); ++it) {
            if (qstrcmp(it.value()->colonne, colonne.colonne) != 0) continue;
            const QString erreur = BornesChamps::erreurLongueur(colonne, it.key()->text().trimmed());
            if (!erreur.isEmpty()) *message = BornesChamps::messageChamp(colonne, erreur);
        }
    }
    const bool sansPays = pays_->currentIndex() < 0;
    erreurPays_->setVisible(sansPays);
    return valide && !sansPays;
}

// Starts from the current configuration, or an empty one when there is none, and overwrites what
// this page edits. It checks nothing itself: _sauvegarderInfo calls it after _valider has accepted
// the form.
ConfigCave BoutiqueTab::_buildConfig() const
{
    // Every field this page does not edit, as the screen holds it now.
    ConfigCave c = operations_.config ? operations_.config().value_or(ConfigCave{}) : ConfigCave{};
    // Trimmed as in _valider, so the length checked is the length stored. The key must have been
    // registered by _champ, since the widget found is used directly.
    auto texte = [this](const char* cle) { return champs_.value(QString::fromLatin1(cle))->text().trimmed(); };
    c.nom = texte("nom");
    c.adresse = texte("adresse");
    c.ville = texte("ville");
    c.telephone = texte("telephone");
    c.email = texte("email");
    c.siteWeb = texte("siteWeb");
    c.mobile1 = texte("mobile1");
    c.mobile2 = texte("mobile2");
    c.mobile3 = texte("mobile3");
    c.rccm = texte("rccm");
    c.ifu = texte("ifu");
    c.numAutorisation = texte("numAutorisation");
    c.pays = pays_->currentIndex() >= 0 ? pays_->currentText() : QString();
    c.devise = devise_;
    c.logoUrl = logoUrl_;
    c.logoData = logoData_;
    c.logoSurTickets = logoTickets_->isChecked();
    c.logoSurPdf = logoPdf_->isChecked();
    return c;
}

void BoutiqueTab::_sauvegarderInfo()
{
    if (!save_ || enregistrement_) return;
    QString refus;
    if (!_valider(&refus)) {
        montrerPremierRefus(this);
        if (!refus.isEmpty()) SnackBar::afficher(this, refus, SnackBar::Type::erreur);
        return;
    }
    // Raised before the call, so that an answer given at once, inside sauvegarder, finds the flag
    // set and clears it; raised afterwards, it would stay on.
    enregistrement_ = true;
    _majBoutonSave();
    operations_.sauvegarder(_buildConfig(), _garde<const ReponseSauvegarde&>([this](const ReponseSauvegarde& reponse) {
        // The flag falls on either outcome. After a failure modifie_ is untouched, so the button
        // is enabled again for another try.
        enregistrement_ = false;
        if (reponse.reussi) {
            modifie_ = false;
            _majMarques();
        }
        _majBoutonSave();
        if (reponse.reussi)
            SnackBar::afficher(this, QStringLiteral("Informations enregistrées"), SnackBar::Type::succes);
        else
            SnackBar::afficher(this,
                               reponse.message.isEmpty() ? QStringLiteral("Erreur lors de l'enregistrement") : reponse.message,
                               SnackBar::Type::erreur);
    }));
}

// --- logo --------------------------------------------------------------------------------

void BoutiqueTab::_majLogo()
{
    if (!apercu_) return;
    const bool existe = !logoUrl_.isEmpty() || !logoData_.isEmpty();
    apercu_->setVisible(!operationLogo_);
    anneauLogo_->setVisible(operationLogo_);
    boutonLogo_->setText(existe ? QStringLiteral("Changer") : QStringLiteral("Choisir un logo"));
    supprimerLogo_->setVisible(existe);
    boutonLogo_->setEnabled(!operationLogo_);
    supprimerLogo_->setEnabled(!operationLogo_);
}

// Opens the dialog without blocking and passes the result to `suite` later: the chosen path, or an
// empty string on cancel. finished comes for both, so `suite` is called in each case.
void BoutiqueTab::choisirFichierImage(QWidget* parent, std::function<void(const QString&)> suite)
{
    auto* dialogue = new QFileDialog(parent ? parent->window() : nullptr, QStringLiteral("Choisir un logo"));
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    preparerDialogueFichier(dialogue);
    dialogue->setFileMode(QFileDialog::ExistingFile);
    dialogue->setNameFilter(QStringLiteral("Images (*.jpg *.jpeg *.png *.webp)"));
    // The choice is read inside the finished handler, while the dialog still exists;
    // WA_DeleteOnClose frees it afterwards. value(0) turns an empty selection into an empty path.
    QObject::connect(dialogue, &QDialog::finished, dialogue, [dialogue, suite = std::move(suite)](int resultat) {
        suite(resultat == QDialog::Accepted ? dialogue->selectedFiles().value(0) : QString());
    });
    dialogue->open();
}

void BoutiqueTab::_choisirLogo()
{
    if (operationLogo_) return;
    operations_.choisirFichier(this, _garde<const QString&>([this](const QString& chemin) {
        if (!chemin.isEmpty()) _envoyerFichierLogo(chemin);
    }));
}

// Two asynchronous steps: lireLogo checks and decodes the file on a worker, then envoyerLogo takes
// the bytes. Each way out must call fin(), or the ring would stay and the logo buttons remain
// disabled.
void BoutiqueTab::_envoyerFichierLogo(const QString& chemin)
{
    if (operationLogo_) return;
    operationLogo_ = true;
    _majLogo();
    auto fin = [this] {
        operationLogo_ = false;
        _majLogo();
        emit logoTermine();
    };
    lancerTache(
        this, [chemin] { return lireLogo(chemin); },
        [this, chemin, fin](const LogoLu& lu) {
            switch (lu.issue) {
            case LogoLu::Issue::illisible: // ends silently, like a cancelled choice
                fin();
                return;
            case LogoLu::Issue::tropGrand:
                SnackBar::afficher(this, QStringLiteral("Fichier trop volumineux (max 2 Mo)"), SnackBar::Type::erreur, 4000);
                fin();
                return;
            case LogoLu::Issue::tropDePixels:
                SnackBar::afficher(this,
                                   QStringLiteral("Image trop grande : %1 pixels au plus")
                                       .arg(Formatters::nombre(double(ImageBornee::pixelsMax))),
                                   SnackBar::Type::erreur, 4000);
                fin();
                return;
            case LogoLu::Issue::formatInconnu:
                SnackBar::afficher(this, QStringLiteral("Format d'image non reconnu"), SnackBar::Type::erreur);
                fin();
                return;
            case LogoLu::Issue::pret:
                break;
            }
            // `lu` belongs to this callback, while the upload may answer later; the picture is
            // copied for it, cheaply, as QImage shares its pixels.
            const QImage apercu = lu.apercu;
            operations_.envoyerLogo(lu.octets, QFileInfo(chemin).fileName(),
                                    _garde<const std::optional<QString>&>(
                                        [this, apercu, fin](const std::optional<QString>& texte) {
                                            if (texte) {
                                                // The text returned becomes the logo and the URL is
                                                // emptied, so only one source remains; the next save
                                                // puts both members into the configuration.
                                                logoData_ = *texte;
                                                logoUrl_.clear();
                                                apercu_->montrerImage(apercu);
                                                _marquerModifie();
                                                SnackBar::afficher(this, QStringLiteral("Logo mis à jour"),
                                                                   SnackBar::Type::succes);
                                            } else {
                                                SnackBar::afficher(this, QStringLiteral("Échec de l'upload"),
                                                                   SnackBar::Type::erreur);
                                            }
                                            fin();
                                        }));
        },
        // Fallback: an image file that cannot be read ends like a cancelled choice, as an unreadable one does.
        [fin](const QString&) { fin(); });
}

void BoutiqueTab::_supprimerLogo()
{
    if (operationLogo_) return;
    demanderConfirmation(
        this, QStringLiteral("Supprimer le logo ?"), QStringLiteral("Cette action est irréversible."),
        QStringLiteral("Supprimer"),
        [this](bool oui) {
            // The answer comes through a callback, and another logo operation may have begun since
            // the question was asked; hence the second test.
            if (!oui || operationLogo_) return;
            operationLogo_ = true;
            _majLogo();
            operations_.supprimerLogo(_garde<bool>([this](bool reussi) {
                operationLogo_ = false;
                if (reussi) {
                    // Both sources are emptied only after success; a failure leaves the logo and
                    // its preview as they were. The form is then marked modified because the
                    // configuration to save no longer has a logo.
                    logoData_.clear();
                    logoUrl_.clear();
                    apercu_->definir({}, {});
                    _marquerModifie();
                    SnackBar::afficher(this, QStringLiteral("Logo supprimé"), SnackBar::Type::succes);
                } else {
                    SnackBar::afficher(this, QStringLiteral("Erreur lors de la suppression"), SnackBar::Type::erreur);
                }
                _majLogo();
                emit logoTermine();
            }));
        },
        true);
}
