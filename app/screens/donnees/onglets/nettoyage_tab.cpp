/*
 * Lets the support account remove duplicate rows or empty whole tables. Two loads feed the page,
 * the duplicate analysis and the list of tables, and each redraws its own zone from the tab's
 * fields, so a change is made in the fields first and then drawn. Every deletion goes through a
 * confirmation. Emptying also needs a backup, started and finished before the delete is launched.
 * A table or selection stays marked busy until its work has ended, and after a delete until the
 * data has been read again.
 */
#include "screens/donnees/onglets/nettoyage_tab.h"

#include "core/data/droits.h"
#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/tache.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/issue_ecriture.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/vues_partagees.h"
#include "screens/shared/echec_chargement.h"
#include "services/base/auth_service.h"
#include "services/donnees/sauvegarde_service.h"
#include "services/base/services_application.h"

#include <QCheckBox>
#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString messageSauvegardeEnCours = QStringLiteral("Sauvegarde de sécurité en cours…");
const QString messageSauvegardeImpossible =
    QStringLiteral("Sauvegarde de sécurité impossible — vidage annulé par prudence.");

// The formatter is given a double, which holds whole numbers exactly up to 2^53, far above a usual
// row count.
QString nombre(qint64 n) { return Formatters::nombre(double(n)); }

QFont policeFixe() { return QFontDatabase::systemFont(QFontDatabase::FixedFont); }

// Removes every widget of a zone: out of the tab at once, deleted later (one of them may be
// the sender whose signal is being handled).
void viderZone(QVBoxLayout* zone)
{
    // A layout item does not own its widget, so the two are disposed of separately. An item that
    // holds a nested layout would lose only the item and leave its widgets behind, so the zones
    // must receive widgets only, as they do here.
    while (QLayoutItem* item = zone->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            // Once detached, the old widget can no longer be found in the tab by name, which
            // matters because its replacement often has the same object name.
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

QFrame* separateur(QWidget* parent)
{
    auto* ligne = new QFrame(parent);
    ligne->setFrameShape(QFrame::HLine);
    // A plain frame line is drawn in the foreground colour, which is why the style sheet sets
    // `color` and no border.
    ligne->setFrameShadow(QFrame::Plain);
    suivreTheme(ligne, [ligne](const AppTheme& t) { ligne->setStyleSheet(QStringLiteral("color: %1;").arg(t.bordure.name())); });
    return ligne;
}

void rendreRouge(QPushButton* bouton)
{
    // The disabled state needs its own rule, otherwise the red background would also cover a
    // button that cannot be pressed.
    suivreTheme(bouton, [bouton](const AppTheme& t) {
        bouton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: palette(highlighted-text); padding: 4px 12px; }"
                                             "QPushButton:disabled { background: %2; color: %3; }")
                                  .arg(t.erreur.name(), t.bordure.name(), t.texteSecondaire.name()));
    });
}

void caseRouge(QCheckBox* boite)
{
    suivreTheme(boite, [boite](const AppTheme& t) { boite->setStyleSheet(QStringLiteral("color: %1;").arg(t.erreur.name())); });
}

// A button's icon, or a small turning ring in its place while its work runs.
void montrerAttente(QPushButton* bouton, const QIcon& icone, bool enCours, const QColor& couleur)
{
    bouton->setIcon(enCours ? QIcon() : icone);
    // The ring is looked up among the button's children, so repeated calls reuse one ring and only
    // show or hide it. `couleur` therefore counts only on the call that creates it.
    auto* anneau = bouton->findChild<AnneauProgression*>();
    if (enCours && !anneau) {
        anneau = new AnneauProgression(14, couleur, bouton);
        // Centres the 14-pixel ring in the height: a button 30 high places it at (30 - 14) / 2 =
        // 8. The size hint is used because a button that has not been laid out yet has no final
        // height.
        anneau->move(8, (bouton->sizeHint().height() - 14) / 2);
    }
    if (anneau) anneau->setVisible(enCours);
}

QWidget* attente(QWidget* parent)
{
    auto* boite = new QWidget(parent);
    auto* l = new QHBoxLayout(boite);
    l->addWidget(new AnneauProgression(32, AppTheme::courant().primaire, boite), 0, Qt::AlignCenter);
    return boite;
}

// A title line of a confirmation: the warning icon and the title in bold.
QWidget* titreAvertissement(const QString& titre, QWidget* parent)
{
    auto* ligne = new QWidget(parent);
    auto* l = new QHBoxLayout(ligne);
    l->setContentsMargins(0, 0, 0, 0);
    auto* icone = new QLabel(ligne);
    icone->setPixmap(ligne->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(28, 28));
    l->addWidget(icone);
    auto* texte = new QLabel(titre, ligne);
    texte->setObjectName(QStringLiteral("titreConfirmation"));
    QFont f = texte->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.15);
    texte->setFont(f);
    l->addWidget(texte, 1);
    return ligne;
}

// A confirmation window-modal to `parent`, without a nested loop: `suite` gets true on the
// confirming button, false on "Annuler" or when it is closed, never once `parent` is gone.
QDialog* dialogueConfirmation(QWidget* parent, const QString& nom, const QString& titre, QVBoxLayout*& corps,
                              QPushButton*& confirmer, const QString& libelleConfirmer, std::function<void(bool)> suite)
{
    // The caller gets a window that is built but not shown: it fills `corps`, connects whatever
    // enables `confirmer`, then calls open(). Both are output parameters, set here, and their
    // incoming values are ignored.
    auto* d = new QDialog(parent);
    d->setObjectName(nom);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowModality(Qt::WindowModal);
    d->setWindowTitle(titre);
    d->setMinimumWidth(460);
    auto* racine = new QVBoxLayout(d);
    racine->addWidget(titreAvertissement(titre, d));
    corps = new QVBoxLayout;
    racine->addLayout(corps);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch(1);
    auto* annuler = new QPushButton(QStringLiteral("Annuler"), d);
    annuler->setObjectName(QStringLiteral("annulerConfirmation"));
    // In a dialog, push buttons are auto-default unless told otherwise, and Enter in a text field
    // would press one of them. Turning this off for both makes the answer a deliberate click.
    annuler->setAutoDefault(false);
    confirmer = new QPushButton(libelleConfirmer, d);
    confirmer->setObjectName(QStringLiteral("confirmer"));
    confirmer->setAutoDefault(false);
    // Starts disabled, so a caller that connects nothing to it gets a window that can only be
    // cancelled.
    confirmer->setEnabled(false);
    rendreRouge(confirmer);
    boutons->addWidget(annuler);
    boutons->addWidget(confirmer);
    racine->addLayout(boutons);
    QObject::connect(annuler, &QPushButton::clicked, d, &QDialog::reject);
    QObject::connect(confirmer, &QPushButton::clicked, d, &QDialog::accept);
    // The signal's context is the dialog itself, so it is this guarded pointer that detects a
    // destroyed parent. An empty `suite` is accepted too.
    QPointer<QWidget> garde(parent);
    // Cancel, Escape and the window's close button all end in reject(), so each of them reaches
    // `suite` as false.
    QObject::connect(d, &QDialog::finished, d, [garde, suite = std::move(suite)](int resultat) {
        if (garde && suite) suite(resultat == QDialog::Accepted);
    });
    return d;
}

QLabel* texteConfirmation(const QString& texte, QWidget* parent)
{
    auto* l = libelleBrut(new QLabel(texte, parent));
    l->setWordWrap(true);
    return l;
}

// The typed confirmation of a whole table's emptying: the exact name (blanks at both ends
// left out, letter case kept) enables the button.
void demanderNomTable(QWidget* parent, const DoublonRapport& rapport, std::function<void(bool)> suite)
{
    QVBoxLayout* corps = nullptr;
    QPushButton* confirmer = nullptr;
    QDialog* d = dialogueConfirmation(parent, QStringLiteral("dialogueViderTable"),
                                      QStringLiteral("Vider entièrement la table ?"), corps, confirmer,
                                      QStringLiteral("Vider la table"), std::move(suite));
    corps->addWidget(texteConfirmation(
        QStringLiteral("Cette action supprime DÉFINITIVEMENT toutes les données de \"%1\" (table `%2`), pas "
                       "seulement les doublons. Une sauvegarde de sécurité sera prise automatiquement avant la "
                       "suppression.")
            .arg(rapport.libelle, rapport.table),
        d));
    corps->addWidget(new QLabel(QStringLiteral("Tape le nom exact de la table pour confirmer :"), d));
    auto* champ = new QLineEdit(d);
    champ->setObjectName(QStringLiteral("saisieNomTable"));
    champ->setPlaceholderText(rapport.table);
    corps->addWidget(champ);
    // The name is copied into the lambda because `rapport` may be gone once this function has
    // returned. The check runs at every edit and works both ways: for a table "abc", " abc "
    // enables the button, "Abc" does not, and one more letter disables it again.
    QObject::connect(champ, &QLineEdit::textChanged, confirmer,
                     [confirmer, table = rapport.table](const QString& texte) { confirmer->setEnabled(texte.trimmed() == table); });
    // open() shows the window and returns at once; the answer arrives later through `suite`.
    d->open();
    champ->setFocus();
}

// The confirmation of a selection's emptying: the names, and a box to tick before the button
// is enabled.
void demanderViderSelection(QWidget* parent, const QStringList& noms, std::function<void(bool)> suite)
{
    QVBoxLayout* corps = nullptr;
    QPushButton* confirmer = nullptr;
    const QString n = QString::number(noms.size());
    QDialog* d = dialogueConfirmation(parent, QStringLiteral("dialogueViderSelection"),
                                      QStringLiteral("Vider ") + n + QStringLiteral(" table(s) sélectionnée(s) ?"),
                                      corps, confirmer, QStringLiteral("Vider la sélection"), std::move(suite));
    corps->addWidget(texteConfirmation(QStringLiteral("Les ") + n
                                           + QStringLiteral(" table(s) suivante(s) seront vidées DÉFINITIVEMENT. Une "
                                                            "sauvegarde de sécurité sera prise automatiquement avant "
                                                            "la suppression."),
                                       d));
    // The height is capped so that a long selection scrolls here and does not push the box to tick
    // and the buttons off the screen.
    auto* defilement = new QScrollArea(d);
    defilement->setWidgetResizable(true);
    defilement->setMaximumHeight(160);
    auto* liste = new QWidget;
    auto* lignes = new QVBoxLayout(liste);
    lignes->setContentsMargins(6, 4, 6, 4);
    lignes->setSpacing(2);
    for (const QString& nom : noms) {
        auto* l = libelleBrut(new QLabel(QStringLiteral("• ") + nom, liste));
        l->setFont(policeFixe());
        lignes->addWidget(l);
    }
    lignes->addStretch(1);
    defilement->setWidget(liste);
    corps->addWidget(defilement);
    auto* comprendre = new QCheckBox(
        QStringLiteral("Je comprends que toutes les données de ces tables seront supprimées définitivement."), d);
    comprendre->setObjectName(QStringLiteral("caseComprendre"));
    caseRouge(comprendre);
    corps->addWidget(comprendre);
    // The tick drives the button in both directions: clearing the box disables it again.
    QObject::connect(comprendre, &QCheckBox::toggled, confirmer, &QPushButton::setEnabled);
    d->open();
}

} // namespace

NettoyageTab::NettoyageTab(ServicesApplication& services, NettoyageService& nettoyage, QWidget* parent)
    : QWidget(parent), services_(services), nettoyage_(nettoyage)
{
    // Without the support account only the locked page is built. The buttons and zones are not
    // created in that case, so neither loading method may be called.
    if (!_support()) {
        analyseEnCours_ = chargementTables_ = false; // nothing is loaded
        _construireAccesReserve();
        return;
    }
    // The page must exist first: both loads begin by drawing their waiting state into the zones
    // and buttons created here.
    _construire();
    _analyser();
    _chargerTables();
}

QString NettoyageTab::nomFichier(const QString& chemin)
{
    // Both kinds of separator are searched and the later one wins. For "C:\a\b.sql" the slash
    // gives -1 and the last backslash 4, so the name starts at 5: "b.sql". Without any separator
    // the maximum is -1 and the whole text is returned.
    const qsizetype separateur = std::max(chemin.lastIndexOf(QLatin1Char('/')), chemin.lastIndexOf(QLatin1Char('\\')));
    return chemin.mid(separateur + 1);
}

bool NettoyageTab::_support() const
{
    // The session is read afresh at each call, so the checks made before an emptying see the
    // current account and not the one present when the tab was built. The two optionals are tested
    // before the role is read; a session missing either is refused.
    const SessionAuth session = services_.auth.session();
    return session.userId && session.role && Droits::estSuperAdmin(*session.role);
}

void NettoyageTab::_construireAccesReserve()
{
    auto* racine = new QVBoxLayout(this);
    racine->addStretch(1);
    auto* cadenas = new QLabel(this);
    cadenas->setAlignment(Qt::AlignCenter);
    suivreTheme(cadenas, [cadenas](const AppTheme& t) { cadenas->setPixmap(pixmapGlyphe(Glyphe::cadenas, 56, t.texteSecondaire)); });
    racine->addWidget(cadenas);
    auto* titre = new QLabel(QStringLiteral("Accès réservé"), this);
    titre->setObjectName(QStringLiteral("accesReserve"));
    titre->setAlignment(Qt::AlignCenter);
    titre->setProperty("role", QStringLiteral("titre"));
    racine->addWidget(titre);
    auto* ligne = new QLabel(QStringLiteral("Cet onglet est réservé au compte de support TARMELON."), this);
    ligne->setAlignment(Qt::AlignCenter);
    ligne->setProperty("role", QStringLiteral("secondaire"));
    racine->addWidget(ligne);
    racine->addStretch(1);
}

void NettoyageTab::_construire()
{
    QWidget* colonne = colonneDefilante(this, 860);
    auto* l = new QVBoxLayout(colonne);
    l->setSpacing(10);

    // Appends a heading row to the page and returns its reload button, which the caller stores and
    // connects. Like `explication`, it adds to `l` at the moment of the call, so the order of the
    // calls below is the order on the page.
    const auto entete = [&](QStyle::StandardPixmap icone, const QString& titre, const QString& infobulle,
                            const QString& nomBouton) {
        auto* ligne = new QHBoxLayout;
        auto* image = new QLabel(colonne);
        image->setPixmap(style()->standardIcon(icone).pixmap(24, 24));
        ligne->addWidget(image);
        auto* texte = new QLabel(titre, colonne);
        texte->setProperty("role", QStringLiteral("titre"));
        ligne->addWidget(texte, 1);
        auto* bouton = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), QString(), colonne);
        bouton->setObjectName(nomBouton);
        bouton->setToolTip(infobulle);
        ligne->addWidget(bouton);
        l->addLayout(ligne);
        return bouton;
    };
    const auto explication = [&](const QString& texte) {
        auto* e = new QLabel(texte, colonne);
        e->setWordWrap(true);
        e->setProperty("role", QStringLiteral("secondaire"));
        l->addWidget(e);
    };

    reanalyser_ = entete(QStyle::SP_DialogResetButton, QStringLiteral("Nettoyage des données"),
                         QStringLiteral("Réanalyser"), QStringLiteral("reanalyser"));
    connect(reanalyser_, &QPushButton::clicked, this, [this] { _analyser(); });
    explication(QStringLiteral("Détecte les doublons créés par un import rejoué (KELVO SHOP). Le vidage complet "
                               "d'une table déclenche une sauvegarde de sécurité automatique."));
    // The zone's layout is created once and stays; only its contents are replaced. It must be
    // added to the page before it is drawn into, because the drawing code asks it for its parent
    // widget.
    zoneCartes_ = new QVBoxLayout;
    zoneCartes_->setSpacing(10);
    l->addLayout(zoneCartes_);

    l->addWidget(separateur(colonne));
    reactualiser_ = entete(QStyle::SP_FileDialogDetailedView, QStringLiteral("Toutes les tables"),
                           QStringLiteral("Réactualiser"), QStringLiteral("reactualiser"));
    connect(reactualiser_, &QPushButton::clicked, this, [this] { _chargerTables(); });
    explication(QStringLiteral("Sélectionne une ou plusieurs tables à vider entièrement (sauvegarde automatique "
                               "avant suppression). Nombre de lignes approximatif."));
    zoneTables_ = new QVBoxLayout;
    l->addLayout(zoneTables_);
    l->addStretch(1);
}

void NettoyageTab::_snack(const QString& message, bool erreur)
{
    SnackBar::afficher(this, message, erreur ? SnackBar::Type::erreur : SnackBar::Type::succes, 5000);
}

// ---- the duplicates -----------------------------------------------------------------

void NettoyageTab::_analyser(std::function<void()> ensuite)
{
    // Each run takes a number, and only the latest may change the fields. If run 1 answers after
    // run 2 has started, numeroAnalyse_ is 2 and the old reports are dropped. A run can overlap
    // another because the end of a cleaning or an emptying starts one too, whatever the state of
    // the reload button.
    const int numero = ++numeroAnalyse_;
    analyseEnCours_ = true;
    erreurAnalyse_.reset();
    _afficherCartes();
    // The work captures the service and not the tab, so it touches no widget or field; results are
    // applied only in the two functions that follow.
    lancerTache(
        this, [&service = nettoyage_] { return service.analyser(); },
        [this, numero, ensuite](const QList<DoublonRapport>& rapports) {
            if (numero == numeroAnalyse_) {
                rapports_ = rapports;
                analyseEnCours_ = false;
                _afficherCartes();
            }
            // Called even for an outdated answer, and after a failure as well, because `ensuite`
            // is what releases a busy table or the selection button. Skipping it would leave them
            // blocked.
            if (ensuite) ensuite();
        },
        [this, numero, ensuite](const QString& message) {
            if (numero == numeroAnalyse_) {
                analyseEnCours_ = false;
                erreurAnalyse_ = message;
                _afficherCartes();
            }
            if (ensuite) ensuite();
        });
}

void NettoyageTab::_afficherCartes()
{
    // The zone shows exactly one of three things: the waiting ring, the error with its retry, or
    // the cards. Everything is rebuilt each time, so ticks and busy marks live in coches_ and
    // occupees_, keyed by table name, and not in the widgets.
    reanalyser_->setEnabled(!analyseEnCours_);
    viderZone(zoneCartes_);
    QWidget* parent = zoneCartes_->parentWidget();
    if (analyseEnCours_) {
        zoneCartes_->addWidget(attente(parent));
    } else if (erreurAnalyse_) {
        auto* echec = new EchecChargement(parent);
        echec->setObjectName(QStringLiteral("erreurAnalyse"));
        echec->setDetail(*erreurAnalyse_);
        echec->setRelance([this] { _analyser(); });
        zoneCartes_->addWidget(echec);
    } else {
        for (const DoublonRapport& r : rapports_) zoneCartes_->addWidget(_carte(r));
    }
}

QWidget* NettoyageTab::_carte(const DoublonRapport& r)
{
    // The tick changes what the card's button does: unticked it removes duplicates, ticked it
    // empties the whole table. The border, icon, label and colour follow the same flag.
    const bool coche = coches_.contains(r.table);
    const bool occupee = occupees_.contains(r.table);
    auto* carte = new QFrame(zoneCartes_->parentWidget());
    carte->setObjectName(QStringLiteral("carte_") + r.table);
    carte->setProperty("carte", true);
    if (coche)
        suivreTheme(carte, [carte](const AppTheme& t) {
            carte->setStyleSheet(QStringLiteral("QFrame#%1 { border: 2px solid %2; border-radius: 8px; }")
                                     .arg(carte->objectName(), t.erreur.name()));
        });
    auto* l = new QVBoxLayout(carte);

    auto* haut = new QHBoxLayout;
    auto* textes = new QVBoxLayout;
    auto* libelle = new QLabel(r.libelle, carte);
    QFont gras = libelle->font();
    gras.setBold(true);
    libelle->setFont(gras);
    textes->addWidget(libelle);
    auto* table = libelleBrut(new QLabel(QStringLiteral("Table : ") + r.table, carte));
    table->setProperty("role", QStringLiteral("secondaire"));
    textes->addWidget(table);
    auto* etat = new QHBoxLayout;
    if (r.excedent < 1) {
        // This label hides the bool of the same name inside this block only; the code after it
        // uses the bool again.
        auto* coche = new QLabel(carte);
        coche->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(16, 16));
        etat->addWidget(coche);
        auto* aucun = new QLabel(QStringLiteral("Aucun doublon détecté"), carte);
        aucun->setObjectName(QStringLiteral("etat"));
        suivreTheme(aucun, [aucun](const AppTheme& t) { aucun->setStyleSheet(QStringLiteral("color: %1;").arg(t.succes.name())); });
        etat->addWidget(aucun);
    } else {
        auto* doublons = new QLabel(nombre(r.groupes) + QStringLiteral(" groupe(s) dupliqué(s) — ") + nombre(r.excedent)
                                        + QStringLiteral(" ligne(s) en trop"),
                                    carte);
        doublons->setObjectName(QStringLiteral("etat"));
        suivreTheme(doublons,
                    [doublons](const AppTheme& t) { doublons->setStyleSheet(QStringLiteral("color: %1;").arg(t.attention.name())); });
        etat->addWidget(doublons);
    }
    etat->addStretch(1);
    textes->addLayout(etat);
    haut->addLayout(textes, 1);

    const QIcon icone = style()->standardIcon(coche ? QStyle::SP_TrashIcon : QStyle::SP_DialogResetButton);
    auto* bouton = new QPushButton(coche ? QStringLiteral("Vider la table") : QStringLiteral("Nettoyer les doublons"), carte);
    bouton->setObjectName(QStringLiteral("action"));
    bouton->setFixedWidth(150);
    QFont petite = bouton->font(); // the longer label fits the fixed width
    petite.setPointSizeF(petite.pointSizeF() * 0.9);
    bouton->setFont(petite);
    if (coche)
        rendreRouge(bouton);
    else
        bouton->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 6px; }"));
    montrerAttente(bouton, icone, occupee, coche ? AppTheme::courant().surPlein : AppTheme::courant().primaire);
    // A busy table can never be acted on. Otherwise a ticked table is always allowed, while an
    // unticked one needs at least one excess row: with an excess of 0 the button is disabled until
    // the box is ticked.
    bouton->setEnabled(!occupee && (coche || r.excedent >= 1));
    // The report is captured by copy, since a new analysis may replace rapports_ while a
    // confirmation is still open. The choice is read from coches_ at the click.
    connect(bouton, &QPushButton::clicked, this, [this, r] {
        if (coches_.contains(r.table))
            _viderTable(r);
        else
            _nettoyerDoublons(r);
    });
    haut->addWidget(bouton, 0, Qt::AlignTop);
    l->addLayout(haut);

    l->addWidget(separateur(carte));
    auto* tout = new QCheckBox(QStringLiteral("Supprimer TOUTES les données de cette table (pas seulement les doublons)"), carte);
    tout->setObjectName(QStringLiteral("toutSupprimer"));
    // Set before the signal is connected. The other way round, a ticked card would emit toggled()
    // while being built and start a redraw of the zone from within itself.
    tout->setChecked(coche);
    caseRouge(tout);
    connect(tout, &QCheckBox::toggled, this, [this, table = r.table](bool oui) {
        if (oui)
            coches_.insert(table);
        else
            coches_.remove(table);
        // This rebuild also removes the box whose signal is being handled, so nothing after it may
        // use that box.
        _afficherCartes();
    });
    l->addWidget(tout);
    return carte;
}

void NettoyageTab::_liberer(const QString& table)
{
    // Last step of every route that marked a table busy. Removing a name that is absent does
    // nothing, so an extra call only costs a redraw.
    occupees_.remove(table);
    _afficherCartes();
}

void NettoyageTab::_nettoyerDoublons(const DoublonRapport& r)
{
    // Nothing changes until the user agrees. After that the table is marked busy, the rows are
    // deleted, the result is announced and the analysis is run again.
    demanderConfirmation(
        this, QStringLiteral("Supprimer les doublons ?"),
        nombre(r.excedent) + QStringLiteral(" ligne(s) en trop seront supprimées dans \"") + r.libelle
            + QStringLiteral("\", la ligne la plus ancienne de chaque groupe est conservée."),
        QStringLiteral("Supprimer les doublons"), [this, r](bool oui) {
            if (!oui) return;
            occupees_.insert(r.table);
            _afficherCartes();
            // The session is copied when the work is created, so the delete is made in the name of
            // the account that confirmed it, even if the session changes meanwhile.
            lancerTache(
                this,
                [&service = nettoyage_, acteur = services_.auth.session(), table = r.table] {
                    return essayerEcriture([&] { return service.nettoyerDoublons(acteur, table); });
                },
                [this, r](const IssueEcriture<qint64>& issue) {
                    // When the outcome of the write is unknown there is no count to announce, so a
                    // general message takes its place. The analysis runs in both cases, and its
                    // figures show what is really left.
                    if (issue.inconnue)
                        _snack(ErreurBd::messageIssueInconnue(), true);
                    else
                        _snack(nombre(issue.reponse) + QStringLiteral(" ligne(s) supprimée(s) dans \"") + r.libelle
                               + QLatin1Char('"'));
                    // The table is released only once the new analysis has ended, so its button
                    // does not come back beside outdated counts.
                    _analyser([this, table = r.table] { _liberer(table); });
                },
                [this, r](const QString& message) {
                    _snack(QStringLiteral("Erreur lors du nettoyage : ") + message, true);
                    _liberer(r.table);
                });
        });
}

void NettoyageTab::_viderTable(const DoublonRapport& r)
{
    // The right is checked again at the click, before the confirmation opens, as the session may
    // have changed since the tab was built.
    if (!_support()) {
        _snack(QStringLiteral("Le vidage complet d'une table est réservé au compte de support."), true);
        return;
    }
    demanderNomTable(this, r, [this, r](bool oui) {
        if (oui) _sauvegarderPuisVider(r);
    });
}

// A table is emptied only after a backup made just before: no backup, nothing emptied.
void NettoyageTab::_sauvegarderPuisVider(const DoublonRapport& r)
{
    // Marked busy before the backup starts, so the table cannot be launched a second time during
    // the backup or the emptying.
    occupees_.insert(r.table);
    _afficherCartes();
    _snack(messageSauvegardeEnCours);
    // Shared by the two ways a backup can fail: the task reports an error, or it ends without a
    // file. Both announce the cancellation and release the table. The name is copied because the
    // function outlives this call.
    const auto sansSauvegarde = [this, table = r.table] {
        _snack(messageSauvegardeImpossible, true);
        _liberer(table);
    };
    lancerTache(
        this, [&sauvegarde = services_.sauvegarde] { return sauvegarde.sauvegarderMaintenant(); },
        [this, r, sansSauvegarde](const std::optional<QString>& fichier) {
            // This is the only way into the emptying: it needs a backup file name, so the delete
            // cannot start before the backup has finished.
            if (fichier)
                _viderApresSauvegarde(r, *fichier);
            else
                sansSauvegarde();
        },
        [sansSauvegarde](const QString&) { sansSauvegarde(); });
}

void NettoyageTab::_viderApresSauvegarde(const DoublonRapport& r, const QString& fichier)
{
    // Deletes and reports in the same way as the cleaning of duplicates, but adds the backup's
    // file name, without its folders, to the message. Only the analysis is read again here; the
    // list of all tables keeps its counts until it is reloaded.
    lancerTache(
        this,
        [&service = nettoyage_, acteur = services_.auth.session(), table = r.table] {
            return essayerEcriture([&] { return service.viderTable(acteur, table); });
        },
        [this, r, nom = nomFichier(fichier)](const IssueEcriture<qint64>& issue) {
            if (issue.inconnue)
                _snack(ErreurBd::messageIssueInconnue(), true);
            else
                _snack(nombre(issue.reponse) + QStringLiteral(" ligne(s) supprimée(s) dans \"") + r.libelle
                       + QStringLiteral("\". Sauvegarde de sécurité : ") + nom);
            _analyser([this, table = r.table] { _liberer(table); });
        },
        [this, r](const QString& message) {
            _snack(QStringLiteral("Erreur lors du vidage : ") + message, true);
            _liberer(r.table);
        });
}

// ---- every table ----------------------------------------------------------------------

void NettoyageTab::_chargerTables(std::function<void()> ensuite)
{
    // Same numbering as the analysis, with a counter of its own so that the two loads never cancel
    // each other.
    const int numero = ++numeroTables_;
    chargementTables_ = true;
    erreurTables_.reset();
    _afficherTables();
    lancerTache(
        this, [&service = nettoyage_] { return service.listerToutesLesTables(); },
        [this, numero, ensuite](const QList<TableInfo>& tables) {
            if (numero == numeroTables_) {
                tables_ = tables;
                QSet<QString> listees;
                for (const TableInfo& t : tables_) listees.insert(t.nom);
                // Keeps only selected names that are still listed, so a table that has disappeared
                // cannot remain selected without a box to untick: {a, b} against a list of {b, c}
                // leaves {b}. After a failed load the selection is left untouched.
                selection_.intersect(listees);
                chargementTables_ = false;
                _afficherTables();
            }
            if (ensuite) ensuite();
        },
        [this, numero, ensuite](const QString& message) {
            if (numero == numeroTables_) {
                chargementTables_ = false;
                erreurTables_ = message;
                _afficherTables();
            }
            // As for the analysis, this runs on failure too; the end of a selection's emptying
            // depends on it.
            if (ensuite) ensuite();
        });
}

void NettoyageTab::_afficherTables()
{
    reactualiser_->setEnabled(!chargementTables_);
    viderZone(zoneTables_);
    // The old button has just been removed with the zone. The pointer stays null while loading or
    // after an error, and _majBoutonsTables() relies on that to know there is no button to update.
    viderSelection_ = nullptr;
    QWidget* parent = zoneTables_->parentWidget();
    if (chargementTables_) {
        zoneTables_->addWidget(attente(parent));
        return;
    }
    if (erreurTables_) {
        auto* echec = new EchecChargement(parent);
        echec->setObjectName(QStringLiteral("erreurTables"));
        echec->setDetail(*erreurTables_);
        echec->setRelance([this] { _chargerTables(); });
        zoneTables_->addWidget(echec);
        return;
    }

    auto* barre = new QWidget(parent);
    auto* lb = new QHBoxLayout(barre);
    lb->setContentsMargins(0, 0, 0, 0);
    auto* toutCocher = new QPushButton(QStringLiteral("Tout cocher"), barre);
    toutCocher->setObjectName(QStringLiteral("toutCocher"));
    // Changes the selection first and then redraws the list, so that the boxes take their state
    // from selection_.
    connect(toutCocher, &QPushButton::clicked, this, [this] {
        for (const TableInfo& t : tables_) selection_.insert(t.nom);
        _afficherTables();
    });
    auto* toutDecocher = new QPushButton(QStringLiteral("Tout décocher"), barre);
    toutDecocher->setObjectName(QStringLiteral("toutDecocher"));
    connect(toutDecocher, &QPushButton::clicked, this, [this] {
        selection_.clear();
        _afficherTables();
    });
    lb->addWidget(toutCocher);
    lb->addWidget(toutDecocher);
    lb->addStretch(1);
    viderSelection_ = new QPushButton(barre);
    viderSelection_->setObjectName(QStringLiteral("viderSelection"));
    rendreRouge(viderSelection_);
    connect(viderSelection_, &QPushButton::clicked, this, [this] { _viderSelection(); });
    lb->addWidget(viderSelection_);
    zoneTables_->addWidget(barre);

    auto* liste = new QFrame(parent);
    liste->setObjectName(QStringLiteral("listeTables"));
    liste->setFrameShape(QFrame::StyledPanel);
    auto* ll = new QVBoxLayout(liste);
    ll->setContentsMargins(8, 4, 8, 4);
    ll->setSpacing(0);
    for (const TableInfo& t : tables_) {
        auto* ligne = new QWidget(liste);
        auto* lr = new QHBoxLayout(ligne);
        lr->setContentsMargins(0, 0, 0, 0);
        auto* boite = new QCheckBox(ligne);
        boite->setObjectName(QStringLiteral("table_") + t.nom);
        // Set before connecting, so that showing the current selection does not count as a click
        // by the user.
        boite->setChecked(selection_.contains(t.nom));
        connect(boite, &QCheckBox::toggled, this, [this, nom = t.nom](bool oui) {
            if (oui)
                selection_.insert(nom);
            else
                selection_.remove(nom);
            // Only the button depends on a single tick, so the list is not rebuilt and the user's
            // box stays in place.
            _majBoutonsTables();
        });
        lr->addWidget(boite);
        auto* nom = libelleBrut(new QLabel(t.nom, ligne));
        nom->setFont(policeFixe());
        lr->addWidget(nom, 1);
        auto* lignes = new QLabel(QStringLiteral("~") + nombre(t.lignes) + QStringLiteral(" ligne(s)"), ligne);
        lignes->setProperty("role", QStringLiteral("secondaire"));
        lr->addWidget(lignes);
        ll->addWidget(ligne);
    }
    zoneTables_->addWidget(liste);
    // Comes last because the new button has neither text nor state yet. If an emptying is still
    // running, this also puts its waiting ring back.
    _majBoutonsTables();
}

void NettoyageTab::_majBoutonsTables()
{
    // There is no button while the list loads or after it failed, yet an emptying can end at that
    // moment. The flag is then already changed, and the next drawing of the list takes it into
    // account.
    if (!viderSelection_) return;
    viderSelection_->setText(QStringLiteral("Vider la sélection (") + QString::number(selection_.size()) + QLatin1Char(')'));
    // Hidden with nothing selected, and disabled without being hidden while an emptying runs.
    viderSelection_->setVisible(!selection_.isEmpty());
    viderSelection_->setEnabled(!videSelectionEnCours_);
    montrerAttente(viderSelection_, style()->standardIcon(QStyle::SP_TrashIcon), videSelectionEnCours_, AppTheme::courant().surPlein);
}

void NettoyageTab::_viderSelection()
{
    if (selection_.isEmpty()) return;
    if (!_support()) {
        _snack(QStringLiteral("Le vidage de tables est réservé au compte de support."), true);
        return;
    }
    // A set has no order, so the names are copied and sorted for display. This same list is what
    // is later emptied: ticks changed after this point neither add nor remove a table.
    QStringList noms(selection_.begin(), selection_.end());
    noms.sort();
    demanderViderSelection(this, noms, [this, noms](bool oui) {
        if (oui) _sauvegarderPuisViderSelection(noms);
    });
}

// As for one table: the selection is emptied only after a backup made just before.
void NettoyageTab::_sauvegarderPuisViderSelection(const QStringList& noms)
{
    // Kept in a field and not in the button, because the list and its button are rebuilt before
    // the work is over.
    videSelectionEnCours_ = true;
    _majBoutonsTables();
    _snack(messageSauvegardeEnCours);
    // As for one table, a failed task and a missing file end the same way; here the selection is
    // kept, so the user can try again.
    const auto sansSauvegarde = [this] {
        _snack(messageSauvegardeImpossible, true);
        _finirVidageSelection();
    };
    lancerTache(
        this, [&sauvegarde = services_.sauvegarde] { return sauvegarde.sauvegarderMaintenant(); },
        [this, noms, sansSauvegarde](const std::optional<QString>& fichier) {
            if (fichier)
                _viderSelectionApresSauvegarde(noms, *fichier);
            else
                sansSauvegarde();
        },
        [sansSauvegarde](const QString&) { sansSauvegarde(); });
}

void NettoyageTab::_viderSelectionApresSauvegarde(const QStringList& noms, const QString& fichier)
{
    // All the tables go to the service in one call, under the session held at that moment, so
    // there is one outcome for the whole selection.
    lancerTache(
        this,
        [&service = nettoyage_, acteur = services_.auth.session(), noms] {
            return essayerEcriture([&] { return service.viderTables(acteur, noms); });
        },
        [this, nom = nomFichier(fichier)](const IssueEcriture<TablesVidees>& issue) {
            if (issue.inconnue) {
                _snack(ErreurBd::messageIssueInconnue(), true);
            } else {
                // The answer pairs each table with its number of deleted rows: 120 and 30 are
                // announced as 150 rows over 2 tables.
                qint64 lignes = 0;
                for (const auto& [table, n] : issue.reponse) lignes += n;
                _snack(nombre(lignes) + QStringLiteral(" ligne(s) supprimée(s) sur ")
                       + QString::number(issue.reponse.size()) + QStringLiteral(" table(s). Sauvegarde de sécurité : ")
                       + nom);
                // Cleared only when the outcome is known. After an unknown one the names stay
                // selected, apart from those the reloaded list no longer contains.
                selection_.clear();
            }
            // The list, then the analysis, read again before the button comes back.
            _chargerTables([this] { _analyser([this] { _finirVidageSelection(); }); });
        },
        [this](const QString& message) {
            // After a reported error nothing is read again and the selection stays, so the same
            // tables can be tried once more.
            _snack(QStringLiteral("Erreur lors du vidage : ") + message, true);
            _finirVidageSelection();
        });
}

void NettoyageTab::_finirVidageSelection()
{
    // Each route out of the emptying must end here: no backup, an error, or the two reloads. A
    // route that missed it would leave the button disabled, with its ring turning.
    videSelectionEnCours_ = false;
    _majBoutonsTables();
}
