/*
 * Builds the header of the sale screen and keeps it in step with an EtatVente. What the user
 * changes is written to that state first, then announced through a callback; in the other
 * direction synchroniser() copies the state into the widgets, with synchro_ raised so that their
 * signals do not write it back. majVisibilite() decides which parts show, and disposer() moves the
 * same widgets between a wide, a medium and a narrow arrangement. The widgets must all exist
 * before either of these runs, hence the order in the constructor.
 */
#include "screens/vente/entete_vente.h"

#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "screens/shared/formateur_saisie.h"
#include "screens/shared/liste_suggestions.h"
#include "core/utils/horloge.h"
#include "core/utils/telephone_input_formatter.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/disposition_flux.h"
#include "screens/shared/echec_chargement.h"
#include "screens/shared/suivi_theme.h"
#include "screens/vente/champ_code_barre.h"
#include "screens/vente/etat_vente.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Shared by the mode buttons and the client fields, so that they line up on one row.
constexpr int hauteurChamp = 32;
constexpr int largeurListe = 280;

QString texteType(const Client& c)
{
    return c.labelType();
}

} // namespace

EnteteVente::EnteteVente(EtatVente& etat, std::function<QList<Client>()> clients, OptionsEntete options,
                         RappelsEntete rappels, QWidget* parent)
    : QWidget(parent), etat_(etat), clients_(std::move(clients)), options_(options), rappels_(std::move(rappels))
{
    setObjectName(QStringLiteral("enteteVente"));
    construire();
    synchroniser();
    disposer();
}

void EnteteVente::construire()
{
    racine_ = new QVBoxLayout(this);
    racine_->setContentsMargins(12, 6, 12, 6);
    racine_->setSpacing(6);
    // The holder decides the width; the arrangement follows it.
    racine_->setSizeConstraint(QLayout::SetNoConstraint);

    construireActions();
    construireClient();
    construirePaiementDate();
}

// "Plus d'options", the actions ("Nouvel avoir", "Vente en lot", delivery), the barcode field
// and the separator before the client.
void EnteteVente::construireActions()
{
    lienOptions_ = new QToolButton(this);
    lienOptions_->setObjectName(QStringLiteral("lienOptions"));
    lienOptions_->setText(QStringLiteral("Plus d'options"));
    lienOptions_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    lienOptions_->setArrowType(Qt::DownArrow);
    lienOptions_->setAutoRaise(true);
    // Matters only in the narrow arrangement, the one where the link shows; majVisibilite() reads
    // optionsDepliees_ to show or hide the folded parts.
    connect(lienOptions_, &QToolButton::clicked, this, [this] {
        optionsDepliees_ = !optionsDepliees_;
        lienOptions_->setArrowType(optionsDepliees_ ? Qt::UpArrow : Qt::DownArrow);
        majVisibilite();
    });

    // Actions: "Nouvel avoir", "Vente en lot", delivery; on as many lines as the width needs
    // below 900 px.
    actions_ = new QWidget(this);
    actions_->setObjectName(QStringLiteral("actionsEntete"));
    fluxActions_ = new DispositionFlux(actions_);
    nouvelAvoir_ = new QPushButton(QStringLiteral("Nouvel avoir"), actions_);
    nouvelAvoir_->setObjectName(QStringLiteral("boutonNouvelAvoir"));
    // Created even when the option is off, so setVerrouille() can reach it without a test. It must
    // then be hidden, because it is left out of the layout below.
    nouvelAvoir_->setVisible(options_.avecNouvelAvoir);
    connect(nouvelAvoir_, &QPushButton::clicked, this, [this] {
        if (rappels_.nouvelAvoir) rappels_.nouvelAvoir();
    });
    caseLot_ = new QCheckBox(QStringLiteral("Vente en lot"), actions_);
    caseLot_->setObjectName(QStringLiteral("caseVenteEnLot"));
    connect(caseLot_, &QCheckBox::toggled, this, [this](bool coche) {
        // toggled also fires when synchroniser() sets the box; without this test, copying the
        // state would count as a user's change.
        if (synchro_) return;
        etat_.setVenteEnLot(coche);
        changement();
    });
    livraison_ = new QComboBox(actions_);
    livraison_->setObjectName(QStringLiteral("choixLivraison"));
    // synchroniser() selects by position, so "livre" must stay at index 0 and "non_livre" at index
    // 1.
    livraison_->addItem(QStringLiteral("Livré"), QStringLiteral("livre"));
    livraison_->addItem(QStringLiteral("Non livré"), QStringLiteral("non_livre"));
    connect(livraison_, &QComboBox::currentIndexChanged, this, [this] {
        if (synchro_) return;
        etat_.setStatutLivraison(livraison_->currentData().toString());
        changement();
    });
    if (options_.avecNouvelAvoir) fluxActions_->addWidget(nouvelAvoir_);
    fluxActions_->addWidget(caseLot_);
    fluxActions_->addWidget(livraison_);

    // Barcode.
    ligneCodeBarre_ = new QWidget(this);
    auto* cb = new QHBoxLayout(ligneCodeBarre_);
    cb->setContentsMargins(0, 0, 0, 0);
    cb->addWidget(new QLabel(QStringLiteral("Code barre"), ligneCodeBarre_));
    codeBarre_ = new ChampCodeBarre(ligneCodeBarre_);
    codeBarre_->setPlaceholderText(QStringLiteral("Scanner…"));
    cb->addWidget(codeBarre_, 1);
    connect(codeBarre_, &ChampCodeBarre::codeSoumis, this, [this](const QString& code) {
        if (rappels_.codeSoumis) rappels_.codeSoumis(code);
    });

    separateur_ = new QFrame(this);
    separateur_->setFixedWidth(1);
    suivreTheme(separateur_, [s = separateur_](const AppTheme& t) {
        s->setStyleSheet(QStringLiteral("background: %1;").arg(t.bordure.name()));
    });
}

// The client section: the mode toggle, then the walk-in fields or the search, and the list of
// the clients found.
void EnteteVente::construireClient()
{
    sectionClient_ = new QWidget(this);
    // disposer() turns this layout from a row into a column, and casts it back to QBoxLayout to do
    // so.
    auto* sc = new QBoxLayout(QBoxLayout::LeftToRight, sectionClient_);
    sc->setContentsMargins(0, 0, 0, 0);
    auto* bascule = new QWidget(sectionClient_);
    auto* b = new QHBoxLayout(bascule);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(0);
    boutonStandard_ = new QPushButton(QStringLiteral("Standard"), bascule);
    boutonStandard_->setObjectName(QStringLiteral("boutonModeStandard"));
    boutonStandard_->setMinimumWidth(95);
    boutonCompte_ = new QPushButton(QStringLiteral("Client à compte"), bascule);
    boutonCompte_->setObjectName(QStringLiteral("boutonModeCompte"));
    boutonCompte_->setMinimumWidth(120);
    // No button group makes the two exclusive: a click on the checked one unchecks it by itself,
    // and the synchroniser() call in _switchMode() then sets both again from the state.
    for (QPushButton* bouton : {boutonStandard_, boutonCompte_}) {
        bouton->setCheckable(true);
        bouton->setFixedHeight(hauteurChamp);
        suivreTheme(bouton, [bouton](const AppTheme& theme) {
            bouton->setStyleSheet(
                QStringLiteral("QPushButton { padding: 0 10px; border: 1px solid %1; border-radius: 0; }"
                               "QPushButton:checked { background: %2; color: palette(highlighted-text); font-weight: 600; }")
                    .arg(theme.bordure.name(), theme.primaire.name()));
        });
        // Keeps the 95 or 120 px set above unless the label needs more: a hint of 130 gives 138.
        bouton->setMinimumWidth(std::max(bouton->minimumWidth(), bouton->sizeHint().width() + 8));
        b->addWidget(bouton);
    }
    connect(boutonStandard_, &QPushButton::clicked, this, [this] { _switchMode(true); });
    connect(boutonCompte_, &QPushButton::clicked, this, [this] { _switchMode(false); });
    sc->addWidget(bascule, 0, Qt::AlignTop | Qt::AlignLeft);

    // Both blocks take their place in the layout; majVisibilite() shows one of them at a time,
    // according to the client mode.
    sc->addWidget(construirePassage(), 1);
    sc->addWidget(construireCompte(), 1);

    // Needs recherche_, which construireCompte() has just created.
    liste_ = new ListeSuggestions(recherche_, largeurListe, this);
    liste_->setObjectName(QStringLiteral("listeClients"));
    connect(liste_, &ListeSuggestions::choisi, this, [this](const QVariant& valeur) {
        // The list hands back a row number, not a client. The same filter as in majListe() is
        // applied again to find the client at that row, so the two calls must stay identical; the
        // bounds test covers a list that has become shorter.
        const int i = valeur.toInt();
        const QList<Client> offerts = EtatVente::clientsFiltres(clients_ ? clients_() : QList<Client>{},
                                                                etat_.rechercheClient());
        if (i >= 0 && i < offerts.size()) _selectionnerClient(offerts.at(i));
    });
}

// The walk-in client's name and contact.
QWidget* EnteteVente::construirePassage()
{
    blocPassage_ = new QWidget(sectionClient_);
    auto* bp = new QHBoxLayout(blocPassage_);
    bp->setContentsMargins(0, 0, 0, 0);
    nomPassage_ = new QLineEdit(blocPassage_);
    nomPassage_->setObjectName(QStringLiteral("champNomClient"));
    nomPassage_->setPlaceholderText(QStringLiteral("Nom client"));
    nomPassage_->setToolTip(QStringLiteral("Nom client"));
    nomPassage_->setFixedHeight(hauteurChamp);
    nomPassage_->installEventFilter(this);
    // textEdited fires for typing only, not for setText(), so no synchro_ test is needed here.
    connect(nomPassage_, &QLineEdit::textEdited, this, [this](const QString& t) {
        etat_.setNomPassage(t);
        changement();
    });
    // Enter lets the state settle the name, then shows what it kept. The field is rewritten only
    // if the text differs, which leaves the cursor alone otherwise.
    connect(nomPassage_, &QLineEdit::returnPressed, this, [this] {
        etat_.setNomPassage(nomPassage_->text());
        etat_.validerNomPassage();
        if (nomPassage_->text() != etat_.nomPassage()) nomPassage_->setText(etat_.nomPassage());
        changement();
    });
    contact_ = new QLineEdit(blocPassage_);
    contact_->setObjectName(QStringLiteral("champContact"));
    contact_->setPlaceholderText(QStringLiteral("Contact"));
    contact_->setToolTip(QStringLiteral("Contact"));
    contact_->setFixedHeight(hauteurChamp);
    contact_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    attacherFormateur(contact_, std::make_shared<TelephoneInputFormatter>());
    // Unlike the name field, this one listens to textChanged, which also fires when the text is
    // set by code; hence the synchro_ test.
    connect(contact_, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (synchro_) return;
        etat_.setContactPassage(t);
        changement();
    });
    bp->addWidget(nomPassage_, 1);
    bp->addWidget(contact_, 1);
    return blocPassage_;
}

// The search of a client with an account, and the type of the one chosen.
QWidget* EnteteVente::construireCompte()
{
    blocCompte_ = new QWidget(sectionClient_);
    auto* bc = new QVBoxLayout(blocCompte_);
    bc->setContentsMargins(0, 0, 0, 0);
    bc->setSpacing(2);
    recherche_ = new QLineEdit(blocCompte_);
    recherche_->setObjectName(QStringLiteral("champRechercheClient"));
    recherche_->setPlaceholderText(QStringLiteral("Rechercher un client..."));
    recherche_->setFixedHeight(hauteurChamp);
    // The built-in button would only empty the text. The action added below also clears the search
    // in the state, closes the list and reports the change of client.
    recherche_->setClearButtonEnabled(false);
    recherche_->installEventFilter(this);
    auto* effacer = recherche_->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton),
                                          QLineEdit::TrailingPosition);
    effacer->setObjectName(QStringLiteral("effacerRechercheClient"));
    effacer->setVisible(false);
    connect(effacer, &QAction::triggered, this, [this] {
        // The state is cleared first; synchroniser() then empties the field with synchro_ raised,
        // so the textChanged handler does not open the list again.
        etat_.effacerRechercheClient();
        _hideClientDropdown();
        synchroniser();
        clientChange();
    });
    connect(recherche_, &QLineEdit::textChanged, this, [this, effacer](const QString& t) {
        // Placed before the synchro_ test so that the icon also follows text set by
        // synchroniser().
        effacer->setVisible(!t.isEmpty());
        if (synchro_) return;
        // A true result means that the chosen client no longer holds: the type label is refreshed
        // and the caller told before the list opens. Otherwise typing in the search announces
        // nothing.
        const bool clientParti = etat_.setRechercheClient(t);
        if (clientParti) {
            synchroniser();
            clientChange();
        }
        _showClientDropdown();
    });
    typeClient_ = new QLabel(blocCompte_);
    typeClient_->setObjectName(QStringLiteral("typeClient"));
    typeClient_->setProperty("role", "secondaire");
    // Keeps a label that contains markup characters from being rendered as rich text.
    typeClient_->setTextFormat(Qt::PlainText);
    bc->addWidget(recherche_);
    bc->addWidget(typeClient_);
    return blocCompte_;
}

// The notice is created at the first message, so an empty message before that does nothing. Later
// calls reuse it: the retry action is replaced each time, and an empty message hides the notice.
void EnteteVente::setEchecClients(const QString& message, std::function<void()> relance)
{
    if (!echecClients_) {
        if (message.isEmpty()) return;
        echecClients_ = EchecChargement::sur(recherche_, {});
        echecClients_->setObjectName(QStringLiteral("echecClients"));
    }
    echecClients_->setRelance(std::move(relance));
    if (message.isEmpty()) echecClients_->cacher();
    else echecClients_->montrer(message);
}

// The payment mode and the operation date.
void EnteteVente::construirePaiementDate()
{
    paiementDate_ = new QWidget(this);
    auto* pd = new QHBoxLayout(paiementDate_);
    pd->setContentsMargins(0, 0, 0, 0);
    auto* colMode = new QVBoxLayout;
    libelleModePaiement_ = new QLabel(QStringLiteral("Mode de paiement"), paiementDate_);
    modePaiement_ = new QComboBox(paiementDate_);
    modePaiement_->setObjectName(QStringLiteral("choixModePaiement"));
    // As with delivery, synchroniser() relies on the order: index 0 is "cash", index 1 is
    // "credit".
    modePaiement_->addItem(QStringLiteral("Comptant"), QStringLiteral("cash"));
    modePaiement_->addItem(QStringLiteral("Crédit"), QStringLiteral("credit"));
    connect(modePaiement_, &QComboBox::currentIndexChanged, this, [this] {
        if (synchro_) return;
        etat_.setModePaiement(modePaiement_->currentData().toString());
        // In the folded narrow arrangement, credit makes the client section appear.
        majVisibilite();
        changement();
    });
    colMode->addWidget(libelleModePaiement_);
    colMode->addWidget(modePaiement_);
    auto* colDate = new QVBoxLayout;
    libelleDate_ = new QLabel(QStringLiteral("Date opération"), paiementDate_);
    date_ = new QPushButton(paiementDate_);
    date_->setObjectName(QStringLiteral("boutonDateOperation"));
    connect(date_, &QPushButton::clicked, this, &EnteteVente::choisirDate);
    colDate->addWidget(libelleDate_);
    colDate->addWidget(date_);
    pd->addLayout(colMode);
    pd->addLayout(colDate);
    paiementDate_->setVisible(options_.avecPaiementEtDate);
}

void EnteteVente::setPays(std::optional<PaysInfo> pays)
{
    pays_ = std::move(pays);
    // Replaces the formatter set at construction, which knew no country. It reads pays_ because
    // the argument has already been moved from.
    attacherFormateur(contact_, std::make_shared<TelephoneInputFormatter>(pays_));
}

void EnteteVente::setCodeBarreActif(bool actif)
{
    codeBarreActif_ = actif;
    majVisibilite();
}

// Shares the width beyond 1150 px between two fields, half to each. At 1350 the extra is 100, so
// the barcode field takes 300 px and the account block at most 420; at 1150 or less they keep 200
// and 320.
void EnteteVente::setLargeurEcran(int largeur)
{
    largeurEcran_ = largeur;
    const int excedent = std::max(0, largeur - 1150) / 2;
    if (disposition_ == Disposition::large) {
        codeBarre_->setFixedWidth(200 + excedent);
        blocCompte_->setMaximumWidth(320 + excedent);
    } else {
        // setFixedWidth() set both the minimum and the maximum, so both have to be released on
        // leaving the wide arrangement.
        codeBarre_->setMinimumWidth(0);
        codeBarre_->setMaximumWidth(QWIDGETSIZE_MAX);
        blocCompte_->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

void EnteteVente::setReplie(bool replie)
{
    // Avoids a useless pass; disposer() takes replie_ into account only when options_.repliable is
    // set.
    if (replie == replie_) return;
    replie_ = replie;
    disposer();
}

// Copies the state into the widgets and can be called at any time outside a widget's own update.
// No callback runs from here: code that changes the state calls this first, then announces the
// change itself.
void EnteteVente::synchroniser()
{
    synchro_ = true;
    const bool compte = etat_.modeCompte();
    boutonStandard_->setChecked(!compte);
    boutonCompte_->setChecked(compte);
    // Setting identical text would still move the cursor to the end, which would disturb someone
    // typing in the field.
    if (nomPassage_->text() != etat_.nomPassage()) nomPassage_->setText(etat_.nomPassage());
    if (contact_->text() != etat_.contactPassage()) contact_->setText(etat_.contactPassage());
    if (recherche_->text() != etat_.rechercheClient()) recherche_->setText(etat_.rechercheClient());
    const auto& client = etat_.client();
    typeClient_->setText(client ? QStringLiteral("Type : ") + client->labelType() : QString());
    caseLot_->setChecked(etat_.venteEnLot());
    livraison_->setCurrentIndex(etat_.statutLivraison() == QStringLiteral("non_livre") ? 1 : 0);
    modePaiement_->setCurrentIndex(etat_.modeCredit() ? 1 : 0);
    // Without a chosen day the button shows the current date, while the state keeps no day.
    const QDateTime quand = etat_.jourOperation() ? QDateTime(*etat_.jourOperation(), QTime(0, 0)) : Horloge::maintenant();
    date_->setText(Formatters::date(quand));
    // Lowered before the visibility pass, so that user changes are heard again as soon as the
    // widgets match the state.
    synchro_ = false;
    majVisibilite();
}

// Besides disabling the widgets, the flag is read by eventFilter() and _showClientDropdown(): an
// event filter sees a mouse press before the disabled widget ignores it.
void EnteteVente::setVerrouille(bool verrouille)
{
    verrouille_ = verrouille;
    for (QWidget* w : std::initializer_list<QWidget*>{nouvelAvoir_, caseLot_, livraison_, boutonStandard_,
                                                      boutonCompte_, nomPassage_, contact_, recherche_,
                                                      modePaiement_, date_})
        w->setEnabled(!verrouille);
    // A list left open would still let a client be chosen during the lock.
    if (verrouille) _hideClientDropdown();
}

EnteteVente::~EnteteVente() = default;

QListWidget* EnteteVente::listeClients() const
{
    return liste_;
}

bool EnteteVente::listeClientsVisible() const
{
    return liste_ && liste_->isVisible();
}

// Works out each part's visibility from the state, the options and the arrangement, without
// relying on what was shown before. Call it after a change to any of these; it writes nothing to
// the state.
void EnteteVente::majVisibilite()
{
    const bool compte = etat_.modeCompte();
    const bool etroite = disposition_ == Disposition::etroite;
    // Folding exists in the narrow arrangement only; elsewhere the optional parts are not hidden
    // by it.
    const bool optionsVisibles = !etroite || optionsDepliees_;
    lienOptions_->setVisible(etroite);
    actions_->setVisible(optionsVisibles);
    caseLot_->setVisible(etat_.venteEnLotVisible());
    paiementDate_->setVisible(options_.avecPaiementEtDate && optionsVisibles);
    ligneCodeBarre_->setVisible(codeBarreActif_);
    // Stays visible on credit even when folded, because a sale on credit needs a client or a name.
    sectionClient_->setVisible(!etroite || optionsDepliees_ || etat_.modeCredit());
    blocPassage_->setVisible(!compte);
    blocCompte_->setVisible(compte);
    typeClient_->setVisible(compte && etat_.client().has_value());
    separateur_->setVisible(disposition_ == Disposition::large);
}

void EnteteVente::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    // Runs at every change of size, but disposer() returns early as long as the arrangement stays
    // the same.
    disposer();
}

void EnteteVente::disposer()
{
    const int w = width();
    // Tested from the strongest rule to the weakest: a folded header that may fold is narrow
    // whatever its width; then the width decides. A header that may not fold stops at medium,
    // however small it gets.
    const Disposition d = replie_ && options_.repliable ? Disposition::etroite
                          : w >= largeurLarge          ? Disposition::large
                          : w >= largeurMoyenne || !options_.repliable ? Disposition::moyenne
                                                                       : Disposition::etroite;
    // The first call goes through even if the computed value equals the initial one, since nothing
    // has been laid out yet.
    if (d == disposition_ && !premiereDisposition_) return;
    premiereDisposition_ = false;
    disposition_ = d;

    // The parts stay; only their arrangement is made again.
    while (QLayoutItem* item = racine_->takeAt(0)) {
        // Only the wide arrangement wraps the parts in a row widget of its own. They are given
        // back to the header before that row is deleted, or they would be destroyed with it.
        // setParent() also hides them, which the majVisibilite() call at the end makes good.
        if (QWidget* ancien = item->widget(); ancien && ancien->objectName() == QStringLiteral("rangeeEntete")) {
            for (QWidget* part : std::initializer_list<QWidget*>{actions_, ligneCodeBarre_, separateur_, sectionClient_,
                                                                 paiementDate_, lienOptions_})
                part->setParent(this);
            ancien->deleteLater();
        }
        // Deletes the layout item only; the widget it pointed to lives on.
        delete item;
    }
    auto* sc = static_cast<QBoxLayout*>(sectionClient_->layout());
    // On the single row the actions keep one line; in the column they wrap.
    fluxActions_->setEnroulement(d != Disposition::large);
    const int marges = d == Disposition::large ? 8 : 6;
    paiementDate_->layout()->setContentsMargins(0, 0, 0, 0);
    for (QLabel* l : {libelleModePaiement_, libelleDate_}) {
        // Starts again from the header's own font at each pass, so the 0.9 factor does not build
        // up over repeated changes of arrangement.
        QFont f = font();
        if (d != Disposition::large) f.setPointSizeF(f.pointSizeF() * 0.9);
        l->setFont(f);
    }
    date_->setStyleSheet(QStringLiteral("padding: %1px;").arg(marges));

    if (d == Disposition::large) {
        auto* rangee = new QWidget(this);
        rangee->setObjectName(QStringLiteral("rangeeEntete"));
        auto* h = new QHBoxLayout(rangee);
        h->setContentsMargins(0, 0, 0, 0);
        // The actions sit above the barcode field, to the left of the separator.
        auto* gauche = new QVBoxLayout;
        gauche->addWidget(actions_);
        gauche->addWidget(ligneCodeBarre_);
        h->addLayout(gauche);
        h->addWidget(separateur_);
        sc->setDirection(QBoxLayout::LeftToRight);
        h->addWidget(sectionClient_, 1);
        h->addWidget(paiementDate_);
        racine_->addWidget(rangee);
    } else {
        sc->setDirection(QBoxLayout::TopToBottom);
        // In the narrow column the payment block comes right under the actions, since the link
        // unfolds both together; in the medium one it closes the column.
        if (d == Disposition::etroite) racine_->addWidget(lienOptions_);
        racine_->addWidget(actions_);
        if (d == Disposition::etroite) racine_->addWidget(paiementDate_);
        racine_->addWidget(ligneCodeBarre_);
        racine_->addWidget(sectionClient_);
        if (d == Disposition::moyenne) racine_->addWidget(paiementDate_);
    }
    // The field widths depend on disposition_, so they are applied again once it has changed.
    setLargeurEcran(largeurEcran_);
    majVisibilite();
}

void EnteteVente::_switchMode(bool standard)
{
    // The list goes first, as it belongs to the mode being left. The state and the fields then
    // change before the callback, so the caller finds them in agreement.
    _hideClientDropdown();
    etat_.switchMode(standard);
    synchroniser();
    clientChange();
}

void EnteteVente::_selectionnerClient(const Client& client)
{
    _hideClientDropdown();
    etat_.selectionnerClient(client);
    // Writes the search text from the state with synchro_ raised; without that the textChanged
    // handler would take it for typing and open the list again.
    synchroniser();
    clientChange();
}

// Refills the list for the current search text. Each entry carries its row number, which the
// `choisi` handler turns back into a client.
void EnteteVente::majListe()
{
    liste_->clear();
    const QList<Client> offerts =
        EtatVente::clientsFiltres(clients_ ? clients_() : QList<Client>{}, etat_.rechercheClient());
    for (int i = 0; i < offerts.size(); ++i) {
        const Client& c = offerts.at(i);
        // The second line of an entry joins the phone and the client type; without a phone it
        // holds the type alone, with no separator.
        QStringList sous;
        if (!c.telephone.isEmpty()) sous << c.telephone;
        sous << texteType(c);
        liste_->ajouter(c.nomComplet() + QLatin1Char('\n') + sous.join(QStringLiteral("  •  ")), i);
    }
}

void EnteteVente::_showClientDropdown()
{
    // Hidden before the tests, so a list that may no longer be shown disappears as well: none
    // opens while locked or in standard mode.
    _hideClientDropdown();
    if (!liste_ || verrouille_ || !etat_.modeCompte()) return;
    majListe();
    liste_->montrer(window());
}

void EnteteVente::_hideClientDropdown()
{
    if (liste_) liste_->cacher();
}

// Watches mouse presses on the name and search fields, then passes the event on, so the press
// still places the cursor.
bool EnteteVente::eventFilter(QObject* objet, QEvent* evenement)
{
    if (evenement->type() == QEvent::MouseButtonPress) {
        // Only the default name is wiped by a click; a name that was typed stays.
        if (objet == nomPassage_ && !verrouille_ && nomPassage_->text() == etat_.nomPassageDefaut()) {
            nomPassage_->clear();
            // clear() does not fire textEdited, so the state has to be updated by hand.
            etat_.setNomPassage({});
            changement();
        }
        // Brings the list back on a click, without any typing; one already open is left as it is.
        if (objet == recherche_ && !verrouille_ && !listeClientsVisible()) _showClientDropdown();
    }
    return QWidget::eventFilter(objet, evenement);
}

void EnteteVente::choisirDate()
{
    ChoixJour choix;
    choix.titre = QStringLiteral("Date opération");
    choix.nomDialogue = QStringLiteral("dialogueDateOperation");
    choix.nomCalendrier = QStringLiteral("calendrierOperation");
    // The last day passed to the picker is tomorrow: on 10 March, 11 March.
    choix.dernier = Horloge::aujourdhui().addDays(1);
    // Opens on the day already chosen, or today if there is none.
    choix.jour = etat_.jourOperation().value_or(Horloge::aujourdhui());
    choisirJour(this, choix, [this](const QDate& jour) {
        etat_.setJourOperation(jour);
        // Refreshes the button's date before the caller hears of the change.
        synchroniser();
        changement();
    });
}

// Announces a change of client or client mode; the other edits go through changement(). The user
// actions here call one or the other, not both.
void EnteteVente::clientChange()
{
    if (rappels_.clientChange) rappels_.clientChange();
}

void EnteteVente::changement()
{
    // The callback is optional; calling an empty std::function would throw.
    if (rappels_.changement) rappels_.changement();
}
