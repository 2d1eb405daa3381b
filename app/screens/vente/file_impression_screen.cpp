/*
 * Shows the print queue in two tabs, one for tickets and one for A4-A5 documents, and lets the
 * user view, preview, print or reprint each job. Database reads and printing run as background
 * tasks; their callbacks store the results in the screen's lists, and the tables are then rebuilt
 * from those. A table row is tied to its job only by position, through a list filled in step with
 * the rows. Loads never overlap: a request made during one is remembered and served by a single
 * further load. A change signalled by the automatic printing service updates the switches and
 * reloads the lists, as the end of a manual print does.
 */
#include "screens/vente/file_impression_screen.h"

#include "core/pdf/polices_pdf.h"
#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/tache.h"
#include "documents/arret_caisse_document.h"
#include "documents/bon_commande_pdf.h"
#include "services/peripheriques/ticket_printer_service.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/apercus_documents.h"
#include "screens/shared/dialogue_apercu.h"
#include "screens/shared/snack_bar.h"
#include "services/base/auth_service.h"
#include "services/vente/avoirs_service.h"
#include "services/caisse/caisse_service.h"
#include "services/peripheriques/file_impression_service.h"
#include "services/fournisseurs/fournisseur_service.h"
#include "services/vente/historique_vente_service.h"
#include "services/peripheriques/impression_auto_service.h"
#include "services/base/parametres_service.h"
#include "services/base/services_application.h"
#include "services/peripheriques/transports_impression.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/echec_chargement.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Table columns from left to right. The last value is not a column but their number, 4, used to
// create the table and to span the section rows, so a new column goes before it.
enum Colonne { colMarque, colTexte, colMontant, colImprimer, nbColonnes };

// Gives the colour as "#rrggbb" for use in a style sheet; any transparency is lost.
QString couleur(const QColor& c) { return c.name(); }

QString titreJob(const FileImpressionJob& job)
{
    return QStringLiteral("%1 N°%2").arg(job.libelleType()).arg(job.folio_id);
}

// What the six reads of a load give.
struct Listes {
    // All six have the same type and are filled by position in _charger, so the order here must
    // stay that of the reads there: a swap would still compile and show jobs in the wrong section.
    QList<FileImpressionJob> attenteTickets, faitsTickets, attenteDocs, faitsDocs, abandonTickets, abandonDocs;
};

// Wraps long text, so a long client name or error makes the label taller instead of widening the
// dialog. An empty style leaves the label's look to the theme.
QLabel* libelle(const QString& texte, QWidget* parent, const QString& style = {})
{
    auto* l = libelleBrut(new QLabel(texte, parent));
    l->setWordWrap(true);
    if (!style.isEmpty()) l->setStyleSheet(style);
    return l;
}

} // namespace

// Builds the widgets first, since appliquer and suivreAuto write into those made by
// construireOnglet, then connects the service, and only then starts the purge that leads to the
// first load.
FileImpressionScreen::FileImpressionScreen(ServicesApplication& services, QWidget* parent)
    : QWidget(parent), services_(services), auto_(services.impressionAuto)
{
    setObjectName(QStringLiteral("FileImpressionScreen"));
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(16, 12, 16, 12);
    auto* bandeau = new QHBoxLayout;
    auto* titre = new QLabel(QStringLiteral("Impression"), this);
    titre->setProperty("role", QStringLiteral("titre"));
    titre->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700;"));
    bandeau->addWidget(titre, 1);
    actualiser_ = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("Actualiser"), this);
    actualiser_->setObjectName(QStringLiteral("actualiser"));
    actualiser_->setToolTip(QStringLiteral("Actualiser (F5)"));
    bandeau->addWidget(actualiser_);
    racine->addLayout(bandeau);
    const auto recharger = [this] {
        // Disabled until a load started after this press has been applied.
        actualiser_->setEnabled(false);
        _charger();
    };
    connect(actualiser_, &QPushButton::clicked, this, recharger);
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 acts only while the focus is in this screen or one of its children, so it does not fire
    // for the rest of the window.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, recharger);

    // Page 0 is the waiting ring and page 1 the tabs; appliquer selects them by these numbers, so
    // the order of the two addWidget calls matters.
    pile_ = new QStackedWidget(this);
    auto* attente = new QWidget(pile_);
    auto* centre = new QVBoxLayout(attente);
    centre->addStretch();
    centre->addWidget(new AnneauProgression(40, AppTheme::courant().primaire, attente), 0, Qt::AlignCenter);
    centre->addStretch();
    pile_->addWidget(attente);

    tabs_ = new QTabWidget(pile_);
    tabs_->setObjectName(QStringLiteral("onglets"));
    // Tickets must be tab 0 and documents tab 1, the same indexes as in onglets_ and lignes_. The
    // titles are empty here because appliquer writes them with their counts.
    tabs_->addTab(construireOnglet(false), QString());
    tabs_->addTab(construireOnglet(true), QString());
    pile_->addWidget(tabs_);
    racine->addWidget(pile_, 1);
    echec_ = EchecChargement::sur(pile_, [this] { _charger(); });
    // Nothing is loaded yet: this shows the waiting ring and gives the tabs their titles with a
    // count of 0.
    appliquer();

    connect(&auto_, &ImpressionAutoService::changed, this, [this] {
        suivreAuto();
        _charger();
    });
    suivreAuto();

    // The old printed jobs go first, then the first load.
    chargeEnCours_ = true;
    // The load flag is already up during the purge, so F5 or a service change in that time only
    // records a request, and the first load answers it. Both callbacks must lower the flag before
    // calling _charger, which would otherwise return at once and leave the screen waiting. The
    // task captures this pointer rather than the screen.
    DatabaseService* db = &services_.db;
    lancerTache(
        this, [db] { FileImpressionService(*db).purgerAnciens(); },
        [this] {
            chargeEnCours_ = false;
            _charger();
        },
        // Fallback: the purge of old jobs is housekeeping; the queue loads without it.
        [this](const QString&) {
            chargeEnCours_ = false;
            _charger();
        });
}

// Creates one tab's page and stores in onglets_ the widgets that suivreAuto and remplir update
// later. The page has no parent here; the tab widget takes ownership when it is added.
QWidget* FileImpressionScreen::construireOnglet(bool documents)
{
    Onglet& o = onglets_[documents ? 1 : 0];
    auto* page = new QWidget;
    auto* exterieur = new QHBoxLayout(page);
    exterieur->setContentsMargins(0, 8, 0, 0);
    auto* contenu = new QWidget(page);
    // The content gets ten twelfths of the width up to 720 pixels; beyond that, the two outer
    // stretches share the rest and keep it centred.
    contenu->setMaximumWidth(720);
    exterieur->addStretch(1);
    exterieur->addWidget(contenu, 10);
    exterieur->addStretch(1);
    auto* v = new QVBoxLayout(contenu);
    v->setContentsMargins(0, 0, 0, 0);

    auto* barre = new QHBoxLayout;
    o.compte = new QLabel(contenu);
    o.compte->setObjectName(QStringLiteral("compte"));
    o.compte->setStyleSheet(QStringLiteral("font-weight: 600;"));
    barre->addWidget(o.compte, 1);
    o.interrupteur = new QCheckBox(QStringLiteral("Impression automatique"), contenu);
    o.interrupteur->setObjectName(QStringLiteral("interrupteur"));
    // clicked comes from the user's action and not from setChecked, so suivreAuto can move the
    // switch to the service's state without writing that state back to the service.
    connect(o.interrupteur, &QCheckBox::clicked, this, [this, documents](bool actif) {
        if (documents)
            auto_.setAutoFactures(actif);
        else
            auto_.setAutoTickets(actif);
    });
    barre->addWidget(o.interrupteur);
    o.verifier = new QPushButton(QStringLiteral("Vérifier"), contenu);
    o.verifier->setObjectName(QStringLiteral("verifier"));
    connect(o.verifier, &QPushButton::clicked, this, [this] { (void)auto_.verifierMaintenant(); });
    barre->addWidget(o.verifier);
    v->addLayout(barre);

    o.table = new QTableWidget(0, nbColonnes, contenu);
    o.table->setObjectName(QStringLiteral("liste"));
    o.table->horizontalHeader()->hide();
    o.table->verticalHeader()->hide();
    o.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are neither selected nor focused: the mouse click handled below is the only way the
    // table itself acts on a job.
    o.table->setSelectionMode(QAbstractItemView::NoSelection);
    o.table->setShowGrid(false);
    o.table->setWordWrap(true);
    o.table->setFocusPolicy(Qt::NoFocus);
    QHeaderView* h = o.table->horizontalHeader();
    h->setSectionResizeMode(colMarque, QHeaderView::Fixed);
    h->setSectionResizeMode(colTexte, QHeaderView::Stretch);
    h->setSectionResizeMode(colMontant, QHeaderView::Fixed);
    h->setSectionResizeMode(colImprimer, QHeaderView::Fixed);
    o.table->setColumnWidth(colMarque, 32);
    o.table->setColumnWidth(colMontant, 130);
    o.table->setColumnWidth(colImprimer, 100);
    o.table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Tall enough for the two lines of text of a job; section rows set their own smaller height in
    // remplir.
    o.table->verticalHeader()->setDefaultSectionSize(48);
    // The clicked row number indexes lignes_ directly. Titles and "Aucun…" rows hold an empty
    // entry there and are ignored. With one waiting job, row 0 is the title and row 1 the job.
    connect(o.table, &QTableWidget::cellClicked, this, [this, documents](int ligne, int colonne) {
        const auto& lignes = lignes_[documents ? 1 : 0];
        if (ligne < 0 || ligne >= lignes.size() || !lignes.at(ligne)) return;
        // Copied because a reload clears lignes_, and a reference into it would not survive that.
        const FileImpressionJob job = *lignes.at(ligne);
        if (colonne == colImprimer)
            _dialogueImpression(job);
        else
            _voirDetail(job);
    });
    v->addWidget(o.table, 1);
    return page;
}

// Brings both tabs in line with the service: the switches show its two settings, and the check
// buttons are disabled while it is busy. Called once at construction, then at each change it
// signals.
void FileImpressionScreen::suivreAuto()
{
    // Same order as onglets_: tickets at 0, documents at 1.
    const bool etats[2] = {auto_.autoTickets(), auto_.autoFactures()};
    for (int i = 0; i < 2; ++i) {
        // Keeps the switch silent while it is set from code, so the change cannot be taken for a
        // user's choice.
        const QSignalBlocker bloque(onglets_[i].interrupteur);
        onglets_[i].interrupteur->setChecked(etats[i]);
        onglets_[i].verifier->setEnabled(!auto_.busy());
    }
}

// Reads the six lists in the background, then applies them together, so both tabs and their counts
// come from the same load.
void FileImpressionScreen::_charger()
{
    // One load in flight; a notification meanwhile asks for one more after it.
    if (chargeEnCours_) {
        // A flag and not a counter: three notifications during one load lead to one more load,
        // which sees the effect of all three.
        rechargeDemandee_ = true;
        return;
    }
    chargeEnCours_ = true;
    // Lowered before the reads start, so a request that arrives from here on is known to be newer
    // than this load and gets its own.
    rechargeDemandee_ = false;
    DatabaseService* db = &services_.db;
    lancerTache(
        this,
        [db] {
            FileImpressionService file(*db);
            // Values go to the fields of Listes by position: waiting and printed tickets, waiting
            // and printed documents, then abandoned tickets and abandoned documents.
            return Listes{file.getAImprimer(TypesImpression::groupeTickets()),
                          file.getImprimees(TypesImpression::groupeTickets()),
                          file.getAImprimer(TypesImpression::groupeDocuments()),
                          file.getImprimees(TypesImpression::groupeDocuments()),
                          file.getAbandonnees(TypesImpression::groupeTickets()),
                          file.getAbandonnees(TypesImpression::groupeDocuments())};
        },
        [this](const Listes& l) {
            attenteTickets_ = l.attenteTickets;
            faitsTickets_ = l.faitsTickets;
            attenteDocs_ = l.attenteDocs;
            faitsDocs_ = l.faitsDocs;
            abandonTickets_ = l.abandonTickets;
            abandonDocs_ = l.abandonDocs;
            // Must precede appliquer, which chooses the page from it. It is not raised again, so
            // later reloads leave the old lists on screen until the new ones are ready instead of
            // going back to the ring.
            chargementInitial_ = false;
            // Lowered before the possible _charger below, which would otherwise only record
            // another request and start nothing.
            chargeEnCours_ = false;
            echec_->cacher();
            appliquer();
            // Sent after the tables are filled, and also when a further load is about to follow.
            Q_EMIT charge();
            // With a request pending, the refresh button stays disabled until the load that
            // answers it has ended.
            if (rechargeDemandee_)
                _charger();
            else
                actualiser_->setEnabled(true);
        },
        [this](const QString& m) {
            // A failure leaves the lists as they were. If a request is pending, the new load takes
            // the place of the error message; otherwise the failure is shown and the button is
            // given back. When the very first load fails, the page underneath is still the waiting
            // ring.
            chargeEnCours_ = false;
            if (rechargeDemandee_) {
                _charger();
            } else {
                echec_->montrer(m);
                actualiser_->setEnabled(true);
            }
        });
}

// Refreshes everything that depends on the lists: the visible page, the tab titles and both
// tables. It reads nothing from the database, so the lists must be set first.
void FileImpressionScreen::appliquer()
{
    pile_->setCurrentIndex(chargementInitial_ ? 0 : 1);
    // The titles count waiting jobs only; printed and abandoned ones are left out.
    tabs_->setTabText(0, QStringLiteral("Tickets (%1)").arg(attenteTickets_.size()));
    tabs_->setTabText(1, QStringLiteral("Documents A4-A5 (%1)").arg(attenteDocs_.size()));
    remplir(false);
    remplir(true);
}

// Rebuilds one tab's table from nothing, in the order waiting, abandoned, printed. With no waiting
// job, no abandoned job and two printed ones, the rows are title, "Aucun…", title, job, job, and
// lignes_ holds three empty entries followed by the two jobs.
void FileImpressionScreen::remplir(bool documents)
{
    Onglet& o = onglets_[documents ? 1 : 0];
    auto& lignes = lignes_[documents ? 1 : 0];
    const QList<FileImpressionJob>& attente = documents ? attenteDocs_ : attenteTickets_;
    const QList<FileImpressionJob>& faits = documents ? faitsDocs_ : faitsTickets_;
    const QList<FileImpressionJob>& abandons = documents ? abandonDocs_ : abandonTickets_;
    const AppTheme& t = AppTheme::courant();
    o.compte->setText(QStringLiteral("%1 en attente d'impression").arg(attente.size()));

    lignes.clear();
    // Section rows merge their cells. The merges are cleared with the old rows so that none
    // applies to a job that now takes the same position.
    o.table->clearSpans();
    o.table->setRowCount(0);
    // Adds a row across all columns: a bold title when titre is true, otherwise an italic, dimmed
    // note for an empty section.
    const auto section = [&](const QString& texte, bool titre) {
        const int r = o.table->rowCount();
        o.table->insertRow(r);
        o.table->setSpan(r, 0, 1, nbColonnes);
        auto* item = new QTableWidgetItem(texte);
        QFont f = o.table->font();
        f.setBold(titre);
        f.setItalic(!titre);
        item->setFont(f);
        if (!titre) item->setForeground(t.texteSecondaire); // a title follows the palette's text
        o.table->setItem(r, 0, item);
        o.table->setRowHeight(r, titre ? 34 : 30);
        // Every inserted row needs exactly one entry in lignes, empty for a section; a missing one
        // would shift the rows below and a click would open the wrong job.
        lignes.append(std::nullopt);
    };
    const auto ligne = [&](const FileImpressionJob& job) {
        const int r = o.table->rowCount();
        o.table->insertRow(r);
        const bool abandonne = job.estAbandonne();
        auto* marque = new QTableWidgetItem(abandonne ? QStringLiteral("✕") : QStringLiteral("●"));
        marque->setTextAlignment(Qt::AlignCenter);
        // Printed is tested first, so a job that failed once and was printed later shows as a
        // success. An error or abandonment gives the error colour, and the rest are waiting. The
        // tooltip tests abandonment before the error, since an abandoned job may also carry an
        // error text.
        marque->setForeground(job.estImprime() ? t.succes : job.erreur || abandonne ? t.erreur : t.attention);
        marque->setToolTip(job.estImprime() ? QStringLiteral("Imprimé")
                           : abandonne      ? QStringLiteral("Abandonné")
                           : job.erreur     ? QStringLiteral("Échec")
                                            : QStringLiteral("En attente"));
        o.table->setItem(r, colMarque, marque);
        // Second line of the text cell: type and creation time, then the originating station, the
        // failure mark and the reason for abandonment, each only when it applies.
        QString second = job.libelleType() + QStringLiteral(" · ") + Formatters::dateHeure(job.created_at);
        if (!job.poste_origine.isEmpty()) second += QStringLiteral(" · ") + job.poste_origine;
        if (job.estEnEchec()) second += QStringLiteral(" · échec");
        if (abandonne) second += QStringLiteral(" · ") + job.erreur.value_or(QStringLiteral("document introuvable"));
        // The name and the second line are inserted by one call with two arguments, which replaces
        // both markers in one pass: a client name containing "%3" is shown as it is and does not
        // receive the second line.
        auto* texte = new QTableWidgetItem(QStringLiteral("N°%1 — %2\n%3").arg(job.folio_id).arg(job.client_nom, second));
        o.table->setItem(r, colTexte, texte);
        auto* montant = new QTableWidgetItem(Formatters::montant(job.montant_total));
        montant->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        o.table->setItem(r, colMontant, montant);
        auto* imprimer = new QTableWidgetItem(job.estImprime() ? QStringLiteral("Réimprimer") : QStringLiteral("Imprimer"));
        imprimer->setTextAlignment(Qt::AlignCenter);
        // Dimmed for an abandoned job, but the cell still reacts: the click reaches
        // _dialogueImpression, which shows the reason instead of asking.
        imprimer->setForeground(abandonne ? t.texteSecondaire : t.primaire);
        imprimer->setToolTip(job.estImprime() ? QStringLiteral("Réimprimer")
                             : abandonne      ? job.erreur.value_or(QString())
                                              : QStringLiteral("Imprimer maintenant"));
        o.table->setItem(r, colImprimer, imprimer);
        lignes.append(job);
    };

    section(QStringLiteral("En attente d'impression"), true);
    if (attente.isEmpty())
        section(documents ? QStringLiteral("Aucun document en attente") : QStringLiteral("Aucun ticket en attente"), false);
    for (const FileImpressionJob& job : attente) ligne(job);
    // Unlike the two other sections, this one has no note when empty: it is left out altogether,
    // title included.
    if (!abandons.isEmpty()) {
        section(QStringLiteral("Abandonnées (document introuvable)"), true);
        for (const FileImpressionJob& job : abandons) ligne(job);
    }
    section(QStringLiteral("Déjà imprimées (récentes)"), true);
    if (faits.isEmpty())
        section(documents ? QStringLiteral("Aucun document imprimé récemment")
                          : QStringLiteral("Aucun ticket imprimé récemment"),
                false);
    for (const FileImpressionJob& job : faits) ligne(job);
}

// Background tasks may end after the user has gone to another screen; their message is then
// dropped, not kept for later.
void FileImpressionScreen::_snack(const QString& texte, bool erreur)
{
    if (!isVisible()) return;
    SnackBar::afficher(this, texte, erreur ? SnackBar::Type::erreur : SnackBar::Type::succes);
}

// Fetches the job's sale lines in the background, then opens a panel with its state, its lines and
// its total. The panel is built only when the fetch succeeds; an error gives a message and no
// panel.
void FileImpressionScreen::_voirDetail(const FileImpressionJob& job)
{
    DatabaseService* db = &services_.db;
    AuthService* auth = &services_.auth;
    lancerTache(
        this,
        [db, auth, job]() -> std::optional<QList<LigneVente>> {
            // No value means a kind of job that has no lines, so the database is not read. An
            // empty list means the sale gave no receipt or no lines. The panel shows a different
            // note for each.
            if (job.sansLignes()) return std::nullopt;
            const ConfigCave config = ParametresService(*db).getConfig();
            const std::optional<RecuVenteData> recu =
                HistoriqueVenteService(*db).getRecuPourReimpression(job.folio_id, config, auth->userNomComplet());
            return recu ? recu->lignes : QList<LigneVente>{};
        },
        [this, job](const std::optional<QList<LigneVente>>& lignes) {
            const AppTheme& t = AppTheme::courant();
            // As a popup, the panel closes on a click outside it, and it is then destroyed, so
            // nothing keeps a pointer to it for later.
            auto* dialogue = new QDialog(this, Qt::Popup);
            dialogue->setObjectName(QStringLiteral("detailJob"));
            dialogue->setAttribute(Qt::WA_DeleteOnClose);
            dialogue->setStyleSheet(QStringLiteral("#detailJob { background: %1; border: 1px solid %2; }")
                                        .arg(couleur(t.surface), couleur(t.bordure)));
            auto* v = new QVBoxLayout(dialogue);
            v->setContentsMargins(18, 16, 18, 14);
            // The client's name is inserted last, so a "%" followed by a digit in it cannot be
            // taken for a marker still to be filled.
            v->addWidget(libelle(QStringLiteral("%1 N°%2 — %3").arg(job.libelleType()).arg(job.folio_id).arg(job.client_nom),
                                 dialogue, QStringLiteral("font-size: 16px; font-weight: 700;")));
            v->addWidget(libelle(Formatters::dateHeure(job.created_at), dialogue));
            if (!job.poste_origine.isEmpty())
                v->addWidget(libelle(QStringLiteral("Depuis : ") + job.poste_origine, dialogue));
            QString etat;
            QColor teinte;
            // The first state that matches wins: printed, abandoned, failed, then waiting. A
            // reprintable job with an old error is thus shown as printed, as in the table.
            if (job.estImprime()) {
                etat = QStringLiteral("Imprimé");
                teinte = t.succes;
            } else if (job.estAbandonne()) {
                etat = QStringLiteral("Abandonné — ") + job.erreur.value_or(QStringLiteral("document introuvable"));
                teinte = t.erreur;
            } else if (job.erreur) {
                etat = QStringLiteral("Échec — ") + *job.erreur;
                teinte = t.erreur;
            } else {
                etat = QStringLiteral("En attente d'impression");
                teinte = t.attention;
            }
            QLabel* statut = libelle(etat, dialogue, QStringLiteral("color: %1; font-weight: 600;").arg(couleur(teinte)));
            statut->setObjectName(QStringLiteral("statut"));
            v->addWidget(statut);

            auto* defilement = new QScrollArea(dialogue);
            defilement->setObjectName(QStringLiteral("lignes"));
            defilement->setWidgetResizable(true);
            defilement->setMaximumHeight(320);
            defilement->setFrameShape(QFrame::NoFrame);
            defilement->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            auto* corps = new QWidget(defilement);
            auto* g = new QVBoxLayout(corps);
            g->setContentsMargins(0, 6, 14, 6);
            if (!lignes || lignes->isEmpty()) {
                g->addWidget(libelle(job.sansLignes() ? QStringLiteral("Utilisez « Aperçu » pour voir le détail.")
                                                      : QStringLiteral("Détail introuvable"),
                                     corps, QStringLiteral("color: %1;").arg(couleur(t.texteSecondaire))));
            } else {
                for (const LigneVente& l : *lignes) {
                    auto* rangee = new QHBoxLayout;
                    auto* gauche = new QVBoxLayout;
                    gauche->addWidget(libelle(l.produit.nom, corps, QStringLiteral("font-weight: 600;")));
                    QLabel* detail = libelle(QStringLiteral("%1 × %2").arg(Formatters::quantite(l.quantite),
                                                                           Formatters::montant(l.prixUnitaire)),
                                             corps, QStringLiteral("color: %1;").arg(couleur(t.texteSecondaire)));
                    detail->setObjectName(QStringLiteral("quantite"));
                    gauche->addWidget(detail);
                    rangee->addLayout(gauche, 1);
                    rangee->addWidget(new QLabel(Formatters::montant(l.montant()), corps));
                    g->addLayout(rangee);
                }
            }
            g->addStretch();
            defilement->setWidget(corps);
            // The list takes the height of its content plus 16 pixels, up to 320: content of 100
            // gives 116, while content of 500 gives 320 and scrolls.
            defilement->setMinimumHeight(std::min(corps->sizeHint().height() + 16, 320));
            v->addWidget(defilement);

            auto* total = new QHBoxLayout;
            total->addWidget(libelle(QStringLiteral("Total"), dialogue, QStringLiteral("font-weight: 700;")), 1);
            total->addWidget(libelle(Formatters::montant(job.montant_total), dialogue, QStringLiteral("font-weight: 700;")));
            v->addLayout(total);

            auto* boutons = new QHBoxLayout;
            boutons->addStretch();
            auto* fermer = new QPushButton(QStringLiteral("Fermer"), dialogue);
            auto* imprimer =
                new QPushButton(job.estImprime() ? QStringLiteral("Réimprimer") : QStringLiteral("Imprimer"), dialogue);
            imprimer->setObjectName(QStringLiteral("imprimer"));
            connect(fermer, &QPushButton::clicked, dialogue, &QDialog::reject);
            // The panel closes before the print question opens, so the two are not stacked. The
            // job is captured by value and does not depend on the panel that is going away.
            connect(imprimer, &QPushButton::clicked, this, [this, dialogue, job] {
                dialogue->accept();
                _dialogueImpression(job);
            });
            boutons->addWidget(fermer);
            boutons->addWidget(imprimer);
            v->addLayout(boutons);

            dialogue->setMinimumWidth(420);
            dialogue->adjustSize();
            // Centres the panel on the window; its final size is needed, hence adjustSize just
            // before. For a window at (100, 50) of 1000 × 700 and a panel of 420 × 300, the
            // centres are (599, 399) and (209, 149), so it moves to (390, 250).
            const QRect zone = window()->geometry();
            dialogue->move(zone.center() - dialogue->rect().center());
            // Returns at once; the buttons' handlers carry on from there.
            dialogue->open();
        },
        [this](const QString& message) { _snack(message, true); });
}

// Asks what to do with a job: leave it, preview it with apercu or print it with imprimer. It does
// not block, so each handler keeps its own copy of the job, and the reference received may end
// with the call.
void FileImpressionScreen::_dialogueImpression(const FileImpressionJob& job)
{
    // Its document is gone: nothing to print, and the reason says so.
    if (job.estAbandonne()) {
        _snack(job.erreur.value_or(QStringLiteral("Ce document n'existe plus : il ne sera pas imprimé.")), true);
        return;
    }
    auto* dialogue = new QDialog(this);
    dialogue->setObjectName(QStringLiteral("dialogueImpression"));
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->setWindowTitle(titreJob(job));
    auto* v = new QVBoxLayout(dialogue);
    v->addWidget(libelle(titreJob(job), dialogue, QStringLiteral("font-size: 16px; font-weight: 700;")));
    QLabel* question = libelle(job.estDocument() ? QStringLiteral("Imprimer sur l'imprimante document ?")
                                                 : QStringLiteral("Imprimer sur l'imprimante ticket ?"),
                               dialogue);
    question->setObjectName(QStringLiteral("question"));
    v->addWidget(question);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch();
    // Buttons appear from left to right in the order of the calls below.
    const auto bouton = [&](const QString& texte, const char* nom) {
        auto* b = new QPushButton(texte, dialogue);
        b->setObjectName(QLatin1String(nom));
        boutons->addWidget(b);
        return b;
    };
    QPushButton* ignorer = bouton(QStringLiteral("Ignorer"), "ignorer");
    QPushButton* voir = bouton(QStringLiteral("Aperçu"), "apercu");
    QPushButton* imprimerBouton = bouton(QStringLiteral("Imprimer"), "imprimer");
    v->addLayout(boutons);
    connect(ignorer, &QPushButton::clicked, dialogue, &QDialog::reject);
    connect(voir, &QPushButton::clicked, this, [this, dialogue, job] {
        dialogue->accept();
        apercu(job);
    });
    connect(imprimerBouton, &QPushButton::clicked, this, [this, dialogue, job] {
        dialogue->accept();
        imprimer(job);
    });
    dialogue->setWindowModality(Qt::WindowModal);
    dialogue->open();
}

// Prints in the background. An empty result means the job was printed; a text is the reason it was
// not, shown as an error. An exceptional failure of the task comes through the last callback
// instead.
void FileImpressionScreen::imprimer(const FileImpressionJob& job)
{
    // The task captures the service and a copy of the job, not the screen.
    ImpressionAutoService* service = &auto_;
    lancerTache(
        this, [service, job] { return service->imprimerJobFileImpression(job, !job.estImprime()); },
        [this, job](const std::optional<QString>& message) {
            if (message)
                _snack(*message, true);
            else
                _snack(QStringLiteral("%1 N°%2 imprimé(e)").arg(job.libelleType()).arg(job.folio_id), false);
            // The lists are read again whatever the outcome. imprimeFini does not wait for that
            // load, so a receiver may still see the old lists; charge tells when they are up to
            // date.
            _charger();
            Q_EMIT imprimeFini();
        },
        [this](const QString& message) {
            _snack(message, true);
            _charger();
            Q_EMIT imprimeFini();
        });
}

// Works in two steps: the task fetches the data for the job's type, then the GUI callback opens
// the matching preview. Both test the type, so a new type needs a branch in each; otherwise it is
// treated as a sale.
void FileImpressionScreen::apercu(const FileImpressionJob& job)
{
    // What a preview needs, fetched off the GUI thread.
    struct Donnees {
        // Of receipt, credit note, closing and purchase order, only the one matching the job is
        // filled. When it is not found, introuvable carries the message, and the callback must
        // test it before it dereferences any of them.
        ConfigCave config;
        std::shared_ptr<const TicketPrinterConfig> reglages;
        std::optional<RecuVenteData> recu;
        std::optional<Avoir> avoir;
        std::optional<ArretHistorique> arret;
        std::optional<StockAppro> appro;
        QByteArray pagePdf;
        std::optional<QString> introuvable;
    };
    DatabaseService* db = &services_.db;
    AuthService* auth = &services_.auth;
    lancerTache(
        this,
        [db, auth, job] {
            Donnees d;
            d.config = ParametresService(*db).getConfig();
            d.reglages = TicketPrinterService::config();
            const QString id = QString::number(job.folio_id);
            if (job.estBonCommande()) {
                d.appro = FournisseurService(*db).getStockApproById(job.folio_id);
                if (!d.appro) d.introuvable = QStringLiteral("Bon de commande introuvable (N°%1)").arg(id);
            } else if (job.estAvoir()) {
                d.avoir = AvoirsService(*db).getAvoirById(job.folio_id);
                if (!d.avoir) d.introuvable = QStringLiteral("Avoir introuvable (N°%1)").arg(id);
            } else if (job.estArret()) {
                d.arret = CaisseService(*db).getArretHistoriqueParId(job.folio_id);
                // A closing meant for a PDF has its page built here, in the task, so the GUI does
                // not wait for it. The last argument is true for every invoice format other than
                // "A5". A closing meant for a ticket needs only its data.
                if (!d.arret)
                    d.introuvable = QStringLiteral("Arrêt de caisse introuvable (N°%1)").arg(id);
                else if (job.estArretPdf())
                    d.pagePdf = DocumentsPdf::buildArretCaissePdf(
                        *d.arret, d.config, loadPdfFont(QStringLiteral("arial")),
                        loadPdfFont(QStringLiteral("arial"), true), d.config.formatFacture != QStringLiteral("A5"));
            } else {
                d.recu = HistoriqueVenteService(*db).getRecuPourReimpression(job.folio_id, d.config,
                                                                             auth->userNomComplet());
                if (!d.recu) d.introuvable = QStringLiteral("Vente introuvable (folio N°%1)").arg(id);
            }
            return d;
        },
        [this, job](Donnees d) {
            // Leaves before the branches below, which dereference the fetched data without testing
            // it again.
            if (d.introuvable) return _snack(*d.introuvable, true);
            const TicketPrinterConfig& r = *d.reglages;
            if (job.estBonCommande()) {
                const QString numero = BonCommandePdf::numero(d.appro->id);
                // The generating function holds its own copies of the order and the settings, so
                // it can run after d is gone.
                ouvrirApercuPdf(
                    this, [appro = *d.appro, config = d.config] { return BonCommandePdf::generer(appro, config); },
                    numero + QStringLiteral(".pdf"), QStringLiteral("Bon de commande ") + numero);
            } else if (job.estAvoir()) {
                apercuAvoirTicket(this, *d.avoir, d.config, r);
            } else if (job.estArretTicket()) {
                apercuArretCaisseTicket(this, arretCaisseTicketDataFromHistorique(*d.arret), d.config, r);
            } else if (job.estArretPdf()) {
                // The closing page goes straight to the system print dialog.
                dialoguesDocument()->imprimer(this, d.pagePdf, QStringLiteral("ArretCaisse"),
                                              [this](std::optional<QString> erreur) {
                                                  if (erreur) _snack(*erreur, true);
                                              });
            } else if (job.estFacture()) {
                // Puts the secondary invoice format in place of the general one, in this receipt's
                // own copy of the settings only; the saved settings do not change.
                d.recu->config.formatFacture = r.factureSecondaireFormat;
                apercuRecuVente(this, *d.recu);
            } else {
                apercuVenteTicket(this, *d.recu, r);
            }
        },
        [this](const QString& message) { _snack(message, true); });
}
