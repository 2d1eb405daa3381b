/*
 * Builds and runs the account sheet of one client: a header, two tabs of rows and a footer button,
 * fed by reads on worker tasks. The constructor completes the dependencies, builds the widgets,
 * draws empty lists and calls charger, which reads sales and repayments together and passes them
 * to afficherFolios and afficherVersements. A repayment goes through nouveauVersement, its dialog
 * and apresVersement, which reads the client again, refreshes the header and reloads the lists.
 * client_ is both what the header shows and what the next dialog receives. generation_ numbers the
 * loads, so that a late answer to an older one is dropped.
 */
#include "screens/clients/fiche_client.h"

#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/tache.h"
#include "core/utils/telephone_input_formatter.h"
#include "screens/clients/versement_regles.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/nom_coupe.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/echec_chargement.h"
#include "screens/vente/peripheriques_reels.h"
#include "services/base/auth_service.h"
#include "services/clients/clients_service.h"
#include "services/base/parametres_service.h"
#include "services/base/services_application.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPolygonF>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace VersementRegles;

namespace {

// Gives one complete declaration, closing semicolon included, so that a caller can append more
// rules: the amount still owed on a sale adds its bold weight that way.
QString couleurStyle(const QColor& c) { return QStringLiteral("color: %1;").arg(c.name()); }

// The label has a fixed 32 by 32 box with the pixmap centred in it, so that the titles line up
// from row to row whatever the size of the symbol.
QLabel* icone(QWidget* parent, const QPixmap& pixmap)
{
    auto* l = new QLabel(parent);
    l->setFixedSize(32, 32);
    l->setAlignment(Qt::AlignCenter);
    l->setPixmap(pixmap);
    return l;
}

// One row of a list: icon, title over its detail line, and an optional figure at the right.
QWidget* ligne(QWidget* parent, QLabel* symbole, const QString& titre, const QString& detail, QLabel* droite,
               const QString& styleTitre = {})
{
    // The caller builds the icon and the figure, and the row adopts both. It then owns everything
    // it shows, and vider gets rid of a row by deleting a single widget. `droite` may be null, in
    // which case nothing is added at the right.
    auto* rangee = new QWidget(parent);
    auto* h = new QHBoxLayout(rangee);
    h->setContentsMargins(4, 6, 4, 6);
    symbole->setParent(rangee);
    h->addWidget(symbole);
    auto* textes = new QVBoxLayout;
    textes->setSpacing(2);
    auto* t = libelleBrut(new QLabel(titre, rangee));
    t->setObjectName(QStringLiteral("titreLigne"));
    QFont gras = t->font();
    gras.setBold(true);
    t->setFont(gras);
    if (!styleTitre.isEmpty()) t->setStyleSheet(styleTitre);
    auto* d = libelleBrut(new QLabel(detail, rangee));
    d->setObjectName(QStringLiteral("detailLigne"));
    d->setWordWrap(true);
    d->setStyleSheet(couleurStyle(AppTheme::courant().texteSecondaire));
    textes->addWidget(t);
    textes->addWidget(d);
    // The texts take the stretch: the figure stays against the right edge at its own width, and a
    // long detail wraps in what is left.
    h->addLayout(textes, 1);
    if (droite) {
        droite->setParent(rangee);
        h->addWidget(droite);
    }
    return rangee;
}

// An hourglass: two triangles point to point between two bars.
QPixmap sablier(const QColor& couleur)
{
    // The shape is drawn in fixed coordinates for this 20 by 20 image. The two triangles share the
    // point (10, 10), and the bars lie one unit beyond their outer sides (2.5 and 17.5 against 3.5
    // and 16.5), so another size means changing the points as well.
    QPixmap image(20, 20);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(couleur, 1.6));
    p.drawLine(QPointF(4, 2.5), QPointF(16, 2.5));
    p.drawLine(QPointF(4, 17.5), QPointF(16, 17.5));
    // The brush is set for the upper triangle and removed before the lower one: the top is filled,
    // the bottom only outlined.
    p.setBrush(couleur);
    p.drawPolygon(QPolygonF{QPointF(5.5, 3.5), QPointF(14.5, 3.5), QPointF(10, 10)});
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(QPolygonF{QPointF(10, 10), QPointF(14.5, 16.5), QPointF(5.5, 16.5)});
    return image;
}

// Empties a list before it is drawn again. The closing stretch goes too, since it is a layout item
// like the rows, so whoever refills the list must add it back.
void vider(QVBoxLayout* disposition)
{
    // takeAt hands the item over to the caller, and deleting the item leaves its widget alive.
    // Hence the two deletions; the widget's own waits for the event loop. A stretch has no widget
    // and loses only its item.
    while (QLayoutItem* item = disposition->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
}

} // namespace

void ouvrirFicheClient(QWidget* contexte, ServicesApplication& services, const Client& client,
                       std::function<void()> apresChangement)
{
    // An empty `modifier` is passed on, and the constructor then builds no pencil.
    ouvrirFicheClient(contexte, services, client, std::move(apresChangement), {});
}

void ouvrirFicheClient(QWidget* contexte, ServicesApplication& services, const Client& client,
                       std::function<void()> apresChangement, std::function<void(const Client&)> modifier)
{
    DependancesFiche dep;
    dep.modifier = std::move(modifier);
    // `apresChangement` is copied here, not moved, because the connection below needs it too: the
    // sheet calls it after a repayment, the connection when the sheet closes.
    auto* fiche = new FicheClient(services, client, apresChangement, std::move(dep), contexte);
    fiche->setAttribute(Qt::WA_DeleteOnClose);
    // However the sheet closes (its button, Escape, a click outside, the pencil), the caller
    // reads its list again: another station may have moved a balance meanwhile.
    if (apresChangement)
        QObject::connect(fiche, &QDialog::finished, contexte, [apresChangement] { apresChangement(); });
    // open() returns at once, and the sheet deletes itself when it closes: the pointer must not be
    // kept after this call.
    fiche->open();
}

// The order of construction matters. The first afficherFolios writes to the tabs and to the footer
// label, so both must exist before it, and charger comes last because its answer touches every
// part of the sheet.
FicheClient::FicheClient(ServicesApplication& services, const Client& client, std::function<void()> apresChangement,
                         DependancesFiche dependances, QWidget* parent)
    : DialogueVoile(parent, true), services_(services), client_(client), apresChangement_(std::move(apresChangement)),
      dep_(std::move(dependances))
{
    if (!dep_.tiroir) dep_.tiroir = peripheriquesReels().tiroir;
    // The default functions below capture this pointer and not the sheet, because the reads run on
    // a worker and may still be running when the sheet is gone. The services must therefore
    // outlive these tasks.
    DatabaseService* db = &services_.db;
    if (!dep_.ecriture)
        dep_.ecriture = [db](const SessionAuth& session, int clientId, const QString& mode, const QString& notes,
                             double montant, const QString& jeton) {
            return ClientsService(*db).saveVersement(session, clientId, mode, notes, montant, jeton);
        };
    if (!dep_.lireFolios) dep_.lireFolios = [db](int id) { return ClientsService(*db).getFoliosClient(id); };
    if (!dep_.lireVersements) dep_.lireVersements = [db](int id) { return ClientsService(*db).getVersementsClient(id); };

    setObjectName(QStringLiteral("ficheClient"));
    setWindowTitle(QStringLiteral("Fiche client"));
    setWindowModality(Qt::WindowModal);
    const AppTheme& theme = AppTheme::courant();
    QFrame* boite = this->boite();
    boite->setObjectName(QStringLiteral("boiteFicheClient"));
    boite->setProperty("carte", true);
    const QWidget* fenetre = parent ? parent->window() : nullptr;
    boite->setFixedWidth(std::min(620, std::max(280, (fenetre ? fenetre->width() : 668) - 48)));
    boite->setFixedHeight(std::min(580, std::max(320, (fenetre ? fenetre->height() : 612) - 32)));

    auto* colonne = new QVBoxLayout(boite);
    colonne->setContentsMargins(16, 14, 16, 12);
    colonne->setSpacing(8);

    // Header band.
    auto* entete = new QHBoxLayout;
    badge_ = new QLabel(boite);
    badge_->setObjectName(QStringLiteral("initialesClient"));
    // A radius of 22 on a side of 44 makes the badge a circle: the two numbers change together.
    badge_->setFixedSize(44, 44);
    badge_->setAlignment(Qt::AlignCenter);
    badge_->setTextFormat(Qt::PlainText);
    badge_->setStyleSheet(QStringLiteral("background: %1; color: palette(highlighted-text); border-radius: 22px; font-weight: bold;")
                              .arg(theme.primaire.name()));
    entete->addWidget(badge_);
    auto* identite = new QVBoxLayout;
    identite->setSpacing(2);
    // A long name is cut with its whole text as tooltip: the balance and the pen stay in view.
    nom_ = new NomCoupe(QString(), boite);
    nom_->setObjectName(QStringLiteral("nomClient"));
    QFont gras = nom_->font();
    gras.setBold(true);
    // The enlarged bold font is shared by the name and the balance, so the two main texts of the
    // header keep the same size.
    QFont grand = gras;
    grand.setPointSizeF(gras.pointSizeF() * 1.15);
    nom_->setFont(grand);
    telephone_ = libelleBrut(new QLabel(boite));
    telephone_->setObjectName(QStringLiteral("telephoneClient"));
    telephone_->setStyleSheet(couleurStyle(theme.texteSecondaire));
    identite->addWidget(nom_);
    identite->addWidget(telephone_);
    entete->addLayout(identite, 1);
    auto* compte = new QVBoxLayout;
    compte->setSpacing(2);
    statut_ = new QLabel(boite);
    statut_->setObjectName(QStringLiteral("statutSolde"));
    statut_->setAlignment(Qt::AlignRight);
    solde_ = new QLabel(boite);
    solde_->setObjectName(QStringLiteral("soldeClient"));
    solde_->setAlignment(Qt::AlignRight);
    solde_->setFont(grand);
    compte->addWidget(statut_);
    compte->addWidget(solde_);
    entete->addLayout(compte);
    if (dep_.modifier) {
        auto* crayon = new QPushButton(QStringLiteral("✎"), boite);
        crayon->setObjectName(QStringLiteral("modifierClient"));
        crayon->setFlat(true);
        crayon->setToolTip(QStringLiteral("Modifier"));
        connect(crayon, &QPushButton::clicked, this, [this] {
            // The client and the callback are copied to locals before the sheet closes, so the
            // last call no longer reads the members of a sheet that is on its way out. Closing
            // comes first, which keeps the form from opening on top of the sheet.
            const Client c = client_;
            const auto modifier = dep_.modifier;
            DialogueVoile::reject();
            modifier(c);
        });
        entete->addWidget(crayon, 0, Qt::AlignTop);
    }
    auto* fermer = new QPushButton(QStringLiteral("✕"), boite);
    fermer->setObjectName(QStringLiteral("fermerFiche"));
    fermer->setFlat(true);
    fermer->setToolTip(QStringLiteral("Fermer"));
    connect(fermer, &QPushButton::clicked, this, &FicheClient::reject);
    entete->addWidget(fermer, 0, Qt::AlignTop);
    colonne->addLayout(entete);

    // The two lists, or the progress while the first load runs.
    pile_ = new QStackedWidget(boite);
    // The waiting page is added first and has index 0, the tabs have index 1; charger switches
    // between them by these numbers.
    auto* attente = new QWidget(pile_);
    auto* centre = new QVBoxLayout(attente);
    auto* anneau = new AnneauProgression(32, theme.primaire, attente);
    anneau->setObjectName(QStringLiteral("chargementFiche"));
    centre->addStretch();
    centre->addWidget(anneau, 0, Qt::AlignCenter);
    centre->addStretch();
    pile_->addWidget(attente);
    onglets_ = new QTabWidget(pile_);
    onglets_->setObjectName(QStringLiteral("ongletsFiche"));
    // The tabs get no title here because theirs carries a count, written by afficherFolios and
    // afficherVersements. Those two address the tabs by position, sales at 0 and repayments at 1,
    // so the order of the two addTab calls must stay.
    onglets_->addTab(pageListe(achats_, QStringLiteral("listeAchats"), QStringLiteral("Aucun achat enregistré")),
                     QString());
    onglets_->addTab(pageListe(versements_, QStringLiteral("listeVersements"),
                               QStringLiteral("Aucun versement enregistré")),
                     QString());
    pile_->addWidget(onglets_);
    colonne->addWidget(pile_, 1);

    // Footer.
    auto* pied = new QHBoxLayout;
    pied_ = new QLabel(boite);
    pied_->setObjectName(QStringLiteral("nombreAchats"));
    pied_->setStyleSheet(couleurStyle(theme.texteSecondaire));
    pied->addWidget(pied_, 1);
    versement_ = new QPushButton(pixmapGlyphe(Glyphe::caisse, 18, theme.surface), QStringLiteral("Enregistrer un versement"),
                                 boite);
    versement_->setObjectName(QStringLiteral("enregistrerVersement"));
    versement_->setProperty("plein", true);
    connect(versement_, &QPushButton::clicked, this, &FicheClient::nouveauVersement);
    pied->addWidget(versement_);
    colonne->addLayout(pied);

    // The header and the two empty lists are drawn before anything is read, so the titles already
    // show (0) when the tabs appear, even if the first read of a list fails.
    majEntete();
    afficherFolios({});
    afficherVersements({});
    charger();
}

// Builds the page of one tab and fills `liste` with the widgets that later calls need. The empty
// text and the scroll area share the same layout, and the display methods show one or the other.
// The page is created without a parent, and addTab takes it over.
QWidget* FicheClient::pageListe(Liste& liste, const QString& nom, const QString& vide)
{
    auto* page = new QWidget;
    page->setObjectName(nom);
    auto* c = new QVBoxLayout(page);
    c->setContentsMargins(0, 4, 0, 0);
    liste.vide = new QLabel(vide, page);
    liste.vide->setObjectName(QStringLiteral("listeVide"));
    liste.vide->setAlignment(Qt::AlignCenter);
    liste.vide->setStyleSheet(couleurStyle(AppTheme::courant().texteSecondaire));
    c->addWidget(liste.vide, 1);
    auto* defilement = new QScrollArea(page);
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    defilement->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    liste.lignes = new QWidget(defilement);
    liste.disposition = new QVBoxLayout(liste.lignes);
    liste.disposition->setContentsMargins(0, 0, 0, 0);
    liste.disposition->setSpacing(0);
    defilement->setWidget(liste.lignes);
    c->addWidget(defilement, 1);
    // The retry offered over one list calls charger, which reads both lists again, not just the
    // one that failed.
    liste.erreur = EchecChargement::sur(page, [this] { charger(); });
    liste.erreur->setObjectName(QStringLiteral("erreurListe"));
    return page;
}

// Writes client_ into the header, so it must run again each time client_ is replaced.
void FicheClient::majEntete()
{
    const AppTheme& theme = AppTheme::courant();
    badge_->setText(client_.initiales());
    nom_->setNom(client_.nomComplet());
    const QString tel = formatTelephoneAffichage(client_.telephone);
    telephone_->setText(tel);
    telephone_->setVisible(!tel.isEmpty());
    // Only a balance above zero takes the error colour; zero and a credit take the success one.
    // The amount is shown without its sign, which the status text expresses instead: -500 appears
    // as 500 in the success colour.
    const QString couleur = couleurStyle(client_.solde > 0 ? theme.erreur : theme.succes);
    statut_->setText(statutSolde(client_.solde));
    solde_->setText(Formatters::solde(std::abs(client_.solde)));
    statut_->setStyleSheet(couleur);
    solde_->setStyleSheet(couleur);
}

// Starts a read of both lists. It may be called while another is running: if load 2 starts before
// load 1 has answered, the answer of 1 finds generation_ at 2 and is ignored, and chargement_
// stays true until 2 ends.
void FicheClient::charger()
{
    const int generation = ++generation_;
    chargement_ = true;
    // The first load shows its progress; a reload keeps the lists in place.
    if (generation == 1) pile_->setCurrentIndex(0);
    // An empty optional means that the read failed, an empty list that the client has nothing. The
    // two cases are displayed differently, so they must stay distinct.
    struct Lu {
        std::optional<QList<FolioResume>> folios;
        std::optional<QList<VersementClient>> versements;
    };
    const int id = client_.id;
    lancerTache(
        this,
        [lireF = dep_.lireFolios, lireV = dep_.lireVersements, id] {
            // Each read has its own try block, so the failure of one still lets the other list be
            // shown. The task works on copies of the functions and of the id, without touching the
            // sheet from the worker.
            Lu lu;
            try {
                lu.folios = lireF(id);
            } catch (...) {
            }
            try {
                lu.versements = lireV(id);
            } catch (...) {
            }
            return lu;
        },
        [this, generation](const Lu& lu) {
            if (generation != generation_) return; // a newer load follows
            chargement_ = false;
            const auto echec = [](Liste& liste, bool lue) {
                if (lue) liste.erreur->cacher();
                else liste.erreur->montrer(QString());
            };
            echec(achats_, lu.folios.has_value());
            echec(versements_, lu.versements.has_value());
            if (lu.folios) afficherFolios(*lu.folios);
            else achats_.vide->hide(); // unknown is not "none"
            if (lu.versements) afficherVersements(*lu.versements);
            else versements_.vide->hide();
            pile_->setCurrentIndex(1);
        },
        [this, generation](const QString& message) {
            if (generation != generation_) return;
            chargement_ = false;
            // Exceptions of the two reads are already caught inside the task. This branch takes a
            // failure raised outside them and marks both lists as unread, leaving their rows in
            // place.
            for (Liste* l : {&achats_, &versements_}) {
                l->erreur->montrer(message);
                l->vide->hide();
            }
            pile_->setCurrentIndex(1);
        });
}

// Redraws the whole tab from `folios`: old rows out, new rows in, then the count in the tab title
// and in the footer. The rows keep the order of the list received.
void FicheClient::afficherFolios(const QList<FolioResume>& folios)
{
    const AppTheme& theme = AppTheme::courant();
    vider(achats_.disposition);
    nbFolios_ = int(folios.size());
    for (qsizetype i = 0; i < folios.size(); ++i) {
        const FolioResume& f = folios.at(i);
        // This one figure decides the symbol, the extra detail, the amount at the right and the
        // object name. Zero or less counts as paid.
        const double reste = f.resteAPayer();
        if (i > 0) {
            auto* trait = new QFrame(achats_.lignes);
            trait->setFrameShape(QFrame::HLine);
            trait->setStyleSheet(QStringLiteral("color: %1;").arg(theme.bordure.name()));
            achats_.disposition->addWidget(trait);
        }
        // A check-mark when paid in full, a red hourglass while a rest is owed.
        const QPixmap symbole = reste > 0 ? sablier(theme.erreur) : style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(20, 20);
        QString detail = Formatters::dateHeure(f.created_at) + QStringLiteral("  •  Payé : ") +
                         Formatters::montant(f.montant_paye);
        QLabel* droite = nullptr;
        if (reste > 0) {
            detail += QStringLiteral("  •  Reste : ") + Formatters::montant(reste);
            droite = new QLabel(Formatters::montant(reste));
            droite->setObjectName(QStringLiteral("resteFolio"));
            droite->setStyleSheet(couleurStyle(theme.erreur) + QStringLiteral(" font-weight: bold;"));
        }
        QLabel* rond = icone(achats_.lignes, symbole);
        rond->setObjectName(reste > 0 ? QStringLiteral("folioDu") : QStringLiteral("folioPaye"));
        QWidget* rangee = ligne(achats_.lignes, rond,
                                QStringLiteral("Folio N°") + QString::number(f.id) + QStringLiteral("  —  ") +
                                    Formatters::montant(f.montant_total),
                                detail, droite);
        rangee->setObjectName(QStringLiteral("ligneAchat"));
        achats_.disposition->addWidget(rangee);
    }
    // The stretch pushes a short list to the top. It has to be added at every redraw, since vider
    // removed the previous one.
    achats_.disposition->addStretch();
    achats_.vide->setVisible(folios.isEmpty());
    // setWidget placed `lignes` inside the viewport of the scroll area, so the second parent is
    // the scroll area itself. Hiding it leaves the full height to the empty text.
    achats_.lignes->parentWidget()->parentWidget()->setVisible(!folios.isEmpty());
    onglets_->setTabText(0, QStringLiteral("Achats (%1)").arg(nbFolios_));
    pied_->setText(QString::number(nbFolios_) + QStringLiteral(" achat(s)"));
}

// Same course as afficherFolios, for the repayments: no amount at the right, titles in the success
// colour, and the notes added to the detail only when there are some. The footer counts sales and
// is left alone.
void FicheClient::afficherVersements(const QList<VersementClient>& versements)
{
    const AppTheme& theme = AppTheme::courant();
    vider(versements_.disposition);
    nbVersements_ = int(versements.size());
    for (qsizetype i = 0; i < versements.size(); ++i) {
        const VersementClient& v = versements.at(i);
        if (i > 0) {
            auto* trait = new QFrame(versements_.lignes);
            trait->setFrameShape(QFrame::HLine);
            trait->setStyleSheet(QStringLiteral("color: %1;").arg(theme.bordure.name()));
            versements_.disposition->addWidget(trait);
        }
        QString detail = Formatters::dateHeure(v.created_at) + QStringLiteral("  •  ") + libelleMode(v.mode_paiement);
        if (!v.notes.isEmpty()) detail += QStringLiteral("  •  ") + v.notes;
        QWidget* rangee = ligne(versements_.lignes, icone(versements_.lignes, pixmapGlyphe(Glyphe::caisse, 20, theme.succes)),
                                Formatters::montant(v.montant), detail, nullptr, couleurStyle(theme.succes));
        rangee->setObjectName(QStringLiteral("ligneVersement"));
        versements_.disposition->addWidget(rangee);
    }
    versements_.disposition->addStretch();
    versements_.vide->setVisible(versements.isEmpty());
    versements_.lignes->parentWidget()->parentWidget()->setVisible(!versements.isEmpty());
    onglets_->setTabText(1, QStringLiteral("Versements (%1)").arg(nbVersements_));
}

void FicheClient::nouveauVersement()
{
    // The button stays off while the settings are read, so a second click cannot open a second
    // dialog. Both outcomes switch it on again.
    versement_->setEnabled(false);
    ParametresService* parametres = &services_.parametres;
    lancerTache(
        this, [parametres] { return parametres->getConfig(); },
        [this](const ConfigCave& config) {
            versement_->setEnabled(true);
            // The sheet may have been closed during the read, and the dialog must not open over a
            // hidden parent.
            if (!isVisible()) return;
            // The dialog receives the client and balance as they stand now, which after an earlier
            // repayment are the ones apresVersement stored.
            DialogueVersement::Contexte c{client_, client_.solde, config.mobileMoneyActif, config.carteActif};
            auto* d = new DialogueVersement(services_.auth, dep_.ecriture, dep_.tiroir, c, this);
            d->setAttribute(Qt::WA_DeleteOnClose);
            connect(d, &DialogueVersement::enregistre, this, &FicheClient::apresVersement);
            d->open();
        },
        [this](const QString& message) {
            versement_->setEnabled(true);
            SnackBar::afficher(this, message, SnackBar::Type::erreur);
        });
}

void FicheClient::apresVersement()
{
    // The caller is told first, without waiting for the reads below: its list refreshes even if
    // they fail.
    if (apresChangement_) apresChangement_();
    // The client as now stored (a client deleted meanwhile elsewhere: the header keeps its
    // figures).
    DatabaseService* db = &services_.db;
    const int id = client_.id;
    lancerTache(
        this,
        [db, id]() -> std::optional<Client> {
            // The client is looked for by id in the full list. No match gives an empty optional,
            // and client_ is then left as it is.
            for (const Client& c : ClientsService(*db).getClients(false))
                if (c.id == id) return c;
            return std::nullopt;
        },
        [this](const std::optional<Client>& c) {
            if (c) {
                client_ = *c;
                majEntete();
            }
            // The lists are reloaded whether or not the client was found, since the new repayment
            // has to appear in them.
            charger();
        },
        // Fallback: the header keeps the client as opened; the lists below load and tell their own failure.
        [this](const QString&) { charger(); });
}
