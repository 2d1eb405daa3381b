/*
 * Builds two dialogs: one collects the quantities to deliver for a sale, the other browses past
 * deliveries. The first turns the unfinished lines into text fields and hands the raw text back,
 * leaving conversion to the caller. The second reads the list through its page, keeps it in
 * livraisons_ and draws it both as a table and as cards; choosing an entry starts a second read
 * for its products. State changes come first, then majListe() or majDetail() rebuilds the widgets
 * from that state, and appliquerDisposition() decides which panes are visible. A running number,
 * numeroLignes_, ties each answer about products to the selection that asked for it.
 */
#include "screens/vente/livraison_dialogues.h"

#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "screens/shared/responsive.h"
#include "core/utils/tache.h"
#include "screens/shared/champ_recherche.h"
#include "screens/shared/echec_chargement.h"
#include "screens/shared/page_liste.h"
#include "screens/shared/vider_disposition.h"
#include "screens/vente/livraison_regles.h"
#include "screens/shared/texte_brut.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Fixed titles and product names alike pass through libelleBrut, so names coming from data get the
// same text treatment as the rest.
QLabel* gras(const QString& texte, QWidget* parent, QFont::Weight poids = QFont::Bold)
{
    auto* l = libelleBrut(new QLabel(texte, parent));
    QFont f = l->font();
    f.setWeight(poids);
    l->setFont(f);
    return l;
}

int largeurDialogue(QWidget* parent, int voulue) { return int(responsiveDialogWidth(parent, voulue)); }

} // namespace

// The lines are read only during construction; afterwards the dialog keeps just the fields, by
// line id. Confirming merely accepts the dialog: no quantity is checked here, so the caller reads
// saisies() and converts the text itself.
DialogueLivraison::DialogueLivraison(int folioId, const QList<LigneLivraison>& lignes, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dialogueLivraison"));
    setWindowTitle(QStringLiteral("Livrer — Vente %1").arg(folioId));
    setFixedWidth(largeurDialogue(parent, 420));
    auto* colonne = new QVBoxLayout(this);
    colonne->addWidget(gras(QStringLiteral("Livrer — Vente %1").arg(folioId), this));
    auto* defilement = new QScrollArea(this);
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    auto* contenu = new QWidget(defilement);
    auto* grille = new QVBoxLayout(contenu);
    auto* aide = new QLabel(QStringLiteral("Quantité à livrer maintenant (pré-rempli avec le reste — modifiez pour "
                                           "une livraison partielle) :"),
                            contenu);
    aide->setWordWrap(true);
    grille->addWidget(aide);
    for (const LigneLivraison& l : lignes) {
        // A completed line gets no field, so its id is absent from saisies() and champ() returns
        // null for it.
        if (l.estComplete()) continue;
        auto* rangee = new QHBoxLayout;
        auto* gauche = new QVBoxLayout;
        gauche->addWidget(gras(l.produitNom, contenu, QFont::DemiBold));
        gauche->addWidget(new QLabel(QStringLiteral("Reste : %1 / %2")
                                         .arg(Formatters::quantite(l.reste()), Formatters::quantite(l.quantite)),
                                     contenu));
        rangee->addLayout(gauche, 1);
        // The text must come from texteReste(), because LivraisonRegles::quantiteALivrer()
        // compares against that same text to recognise an untouched field. A rest of one third is
        // then delivered as one third, not as the four decimals on screen. The label beside it
        // uses another format and plays no part in this.
        auto* champ = new QLineEdit(LivraisonRegles::texteReste(l.reste()), contenu);
        champ->setObjectName(QStringLiteral("quantite_%1").arg(l.id));
        champ->setFixedWidth(100);
        champ->setAlignment(Qt::AlignRight);
        champ->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        rangee->addWidget(champ);
        grille->addLayout(rangee);
        // The map only refers to the field; the scroll area's content widget owns it.
        champs_.insert(l.id, champ);
    }
    grille->addStretch();
    defilement->setWidget(contenu);
    colonne->addWidget(defilement, 1);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch();
    auto* annuler = new QPushButton(QStringLiteral("Annuler"), this);
    annuler->setObjectName(QStringLiteral("annulerLivraison"));
    auto* confirmer = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton),
                                      QStringLiteral("Confirmer la livraison"), this);
    confirmer->setObjectName(QStringLiteral("confirmerLivraison"));
    confirmer->setProperty("plein", true);
    connect(annuler, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirmer, &QPushButton::clicked, this, &QDialog::accept);
    boutons->addWidget(annuler);
    boutons->addWidget(confirmer);
    colonne->addLayout(boutons);
}

// Returns the text of every field, including those left as pre-filled, without trimming or
// conversion. The map is ordered by line id, which need not be the order on screen.
QMap<int, QString> DialogueLivraison::saisies() const
{
    QMap<int, QString> textes;
    for (auto it = champs_.cbegin(); it != champs_.cend(); ++it) textes.insert(it.key(), it.value()->text());
    return textes;
}

void DialogueLivraison::keyPressEvent(QKeyEvent* evenement)
{
    // Closed only by its buttons.
    if (evenement->key() == Qt::Key_Escape) return;
    QDialog::keyPressEvent(evenement);
}

DialogueHistoriqueLivraisons::DialogueHistoriqueLivraisons(LivraisonService service, QWidget* parent)
    : QDialog(parent), service_(service)
{
    setObjectName(QStringLiteral("historiqueLivraisons"));
    setWindowTitle(QStringLiteral("Historique des livraisons"));
    // The widget is not shown yet, so Qt holds the resize event back until it is; resizeEvent()
    // therefore does not run before the panes it arranges exist.
    resize(largeurDialogue(parent, 820), 620);
    // The period is fixed at opening, and later refreshes reuse it. Opened on 15 May, it starts on
    // 15 May of the year before, even if the dialog stays open past midnight.
    fin_ = Horloge::aujourdhui();
    debut_ = LivraisonRegles::ilYAUnAn(fin_);

    auto* colonne = new QVBoxLayout(this);
    auto* titre = new QHBoxLayout;
    auto* icone = new QLabel(this);
    icone->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(20, 20));
    titre->addWidget(icone);
    titre->addWidget(gras(QStringLiteral("Historique des livraisons"), this));
    titre->addStretch();
    auto* fermer = new QPushButton(style()->standardIcon(QStyle::SP_TitleBarCloseButton), QString(), this);
    fermer->setObjectName(QStringLiteral("fermerHistorique"));
    fermer->setFlat(true);
    connect(fermer, &QPushButton::clicked, this, &QDialog::accept);
    titre->addWidget(fermer);
    colonne->addLayout(titre);

    auto* filtres = new QHBoxLayout;
    recherche_ = new ChampRecherche(this, 400);
    recherche_->setObjectName(QStringLiteral("rechercheLivraisons"));
    recherche_->setPlaceholderText(QStringLiteral("Rechercher un client…"));
    recherche_->setFixedWidth(220);
    // A search request and the refresh button take the same path; charger() reads the field's text
    // itself.
    connect(recherche_, &ChampRecherche::rechercheDemandee, this, [this] { charger(); });
    auto* actualiser = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("Actualiser"), this);
    connect(actualiser, &QPushButton::clicked, this, [this] { charger(); });
    filtres->addWidget(recherche_);
    filtres->addWidget(actualiser);
    filtres->addStretch();
    colonne->addLayout(filtres);

    auto* corps = new QHBoxLayout;
    liste_ = new QWidget(this);
    auto* colListe = new QVBoxLayout(liste_);
    colListe->setContentsMargins(0, 0, 0, 0);
    pile_ = new PageListe(liste_);
    table_ = new QTableWidget(0, 5, pile_);
    table_->setObjectName(QStringLiteral("tableLivraisons"));
    table_->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Vente"), QStringLiteral("Client"),
                                       QStringLiteral("Produits"), QStringLiteral("Agent")});
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(40);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setAlternatingRowColors(true);
    table_->setColumnWidth(0, 130);
    table_->setColumnWidth(1, 90);
    table_->setColumnWidth(2, 160);
    table_->setColumnWidth(3, 100);
    table_->horizontalHeader()->setStretchLastSection(true);
    // Row r of the table is entry r of livraisons_, because majListe() fills them in the same
    // order and sorting is not enabled. Any change that reorders one of them alone would open the
    // wrong delivery.
    connect(table_, &QTableWidget::cellClicked, this, [this](int r) {
        if (r >= 0 && r < livraisons_.size()) selectionner(livraisons_.at(r));
    });
    cartes_ = new QListWidget(pile_);
    cartes_->setObjectName(QStringLiteral("cartesLivraisons"));
    cartes_->setSpacing(4);
    // Cards follow the order of livraisons_ too, so the card's position serves as the index.
    connect(cartes_, &QListWidget::itemClicked, this, [this](QListWidgetItem* i) {
        const int r = cartes_->row(i);
        if (r >= 0 && r < livraisons_.size()) selectionner(livraisons_.at(r));
    });
    pile_->setTable(table_);
    pile_->setCartes(cartes_);
    pile_->setTexteVide(QStringLiteral("Aucune livraison sur cette période"), QStringLiteral("aucuneLivraison"));
    pile_->setRelance([this] { charger(); });
    colListe->addWidget(pile_);
    corps->addWidget(liste_, 1);

    detail_ = new QFrame(this);
    detail_->setObjectName(QStringLiteral("detailLivraison"));
    auto* colDetail = new QVBoxLayout(detail_);
    barreRetour_ = new QWidget(detail_);
    auto* retour = new QHBoxLayout(barreRetour_);
    retour->setContentsMargins(0, 0, 0, 0);
    auto* fleche = new QPushButton(style()->standardIcon(QStyle::SP_ArrowBack), QString(), barreRetour_);
    fleche->setFlat(true);
    // Raising the number makes an answer still on its way count as outdated; without it, lines
    // could arrive for a delivery that is no longer selected. The layout comes last, since in a
    // narrow window it is the empty selection that brings the list back.
    connect(fleche, &QPushButton::clicked, this, [this] {
        selection_.reset();
        ++numeroLignes_;
        lignes_.clear();
        majDetail();
        appliquerDisposition();
    });
    retour->addWidget(fleche);
    retour->addWidget(gras(QStringLiteral("DÉTAIL"), barreRetour_));
    retour->addStretch();
    colDetail->addWidget(barreRetour_);
    contenuDetail_ = new QVBoxLayout;
    colDetail->addLayout(contenuDetail_, 1);
    corps->addWidget(detail_);
    colonne->addLayout(corps, 1);

    // These calls touch widgets from both panes, so they come after the last one is created. They
    // put the empty state in place before the first read starts.
    majListe();
    majDetail();
    appliquerDisposition();
    charger();
}

// A missing, empty or blank name gives "-". Any other name is returned as stored, outer blanks
// included.
QString DialogueHistoriqueLivraisons::agent(const LivraisonHistorique& l)
{
    return l.agentNom && !l.agentNom->trimmed().isEmpty() ? *l.agentNom : QStringLiteral("-");
}

bool DialogueHistoriqueLivraisons::chargement() const { return pile_->chargement(); }

// Starts a read of the list with the current search text. The work uses copies of the service,
// text and dates taken now, so typing meanwhile does not alter a request already made. livraisons_
// is not emptied at the start; it is replaced on success and cleared on failure.
void DialogueHistoriqueLivraisons::charger()
{
    LivraisonService service = service_;
    const QString texte = recherche_->text();
    const QDate debut = debut_, fin = fin_;
    pile_->charger(
        [=]() mutable { return service.getHistorique(texte, debut, fin); },
        [this](const QList<LivraisonHistorique>& liste) {
            livraisons_ = liste;
            // A selection survives a refresh only if its id is still in the new list. With
            // delivery 7 selected and a list holding 3 and 9, the detail is emptied and any
            // pending answer outdated; if 7 is present, the detail stays as it is and its lines
            // are not read again.
            if (selection_ && std::none_of(liste.begin(), liste.end(), [this](const LivraisonHistorique& l) {
                    return l.id == selection_->id;
                })) {
                selection_.reset();
                ++numeroLignes_;
                lignes_.clear();
                echecDetail_.reset();
                majDetail();
            }
            majListe();
        },
        // The page shows the failure and "Réessayer"; the rows of the former filter go.
        [this](const QString&) {
            livraisons_.clear();
            majListe();
        });
    majListe();
}

// Keeps its own copy of the delivery, so the detail does not depend on livraisons_ being replaced
// later. The lines of the previous delivery stay in lignes_ until an answer comes, hidden behind
// the progress bar, so callers of lignes() should look at chargementDetail() first.
void DialogueHistoriqueLivraisons::selectionner(const LivraisonHistorique& livraison)
{
    selection_ = livraison;
    chargementDetail_ = true;
    echecDetail_.reset();
    // Choosing A and then B quickly gives them numbers 1 and 2. When A's answer arrives, 1 no
    // longer equals numeroLignes_ and it is dropped, whether it is a success or a failure, so B's
    // detail is not overwritten.
    const quint64 numero = ++numeroLignes_;
    majDetail();
    appliquerDisposition();
    LivraisonService service = service_;
    const int id = livraison.id;
    lancerTache(
        this, [service, id]() mutable { return service.getHistoriqueLignes(id); },
        [this, numero](const QList<LivraisonHistoriqueLigne>& lignes) {
            if (numero != numeroLignes_) return;
            lignes_ = lignes;
            chargementDetail_ = false;
            majDetail();
        },
        [this, numero](const QString& message) {
            if (numero != numeroLignes_) return;
            lignes_.clear();
            chargementDetail_ = false;
            echecDetail_ = message;
            majDetail();
        });
}

// Rebuilds both presentations from livraisons_, whichever is visible, so a change of width needs
// no refill. In the table setItem() deletes the item it replaces; the cards are cleared first
// because addItem() only appends.
void DialogueHistoriqueLivraisons::majListe()
{
    table_->setRowCount(int(livraisons_.size()));
    cartes_->clear();
    for (int r = 0; r < livraisons_.size(); ++r) {
        const LivraisonHistorique& l = livraisons_.at(r);
        const QStringList cellules{Formatters::dateHeure(l.createdAt), QString::number(l.folioId), l.clientNom,
                                   QStringLiteral("%1 produit(s)").arg(l.nbLignes), agent(l)};
        for (int c = 0; c < cellules.size(); ++c) table_->setItem(r, c, new QTableWidgetItem(cellules.at(c)));
        cartes_->addItem(QStringLiteral("N°%1    %2\n%3\n%4 produit(s) · %5")
                             .arg(l.folioId)
                             .arg(Formatters::dateHeure(l.createdAt), l.clientNom)
                             .arg(l.nbLignes)
                             .arg(agent(l)));
    }
    // The number of entries may have gone to or from zero, and the page is told so there.
    appliquerDisposition();
}

// Redraws the detail from scratch, so the layout is emptied first or old widgets would pile up.
// The order of the tests matters: no selection comes before loading, loading before failure, and
// the lines are shown only when none of these applies.
void DialogueHistoriqueLivraisons::majDetail()
{
    viderDisposition(contenuDetail_);
    if (!selection_) {
        auto* t = new QLabel(QStringLiteral("Sélectionnez une livraison"), detail_);
        t->setAlignment(Qt::AlignCenter);
        contenuDetail_->addWidget(t);
        return;
    }
    if (chargementDetail_) {
        auto* attente = new QProgressBar(detail_);
        // A range from 0 to 0 makes the bar a busy indicator, as the length of the read is
        // unknown.
        attente->setRange(0, 0);
        contenuDetail_->addWidget(attente);
        return;
    }
    if (echecDetail_) {
        // Lines that could not be read are never shown as a delivery without lines.
        EchecChargement::dansDetail(contenuDetail_, detail_, *echecDetail_, [this] {
            if (selection_) selectionner(*selection_);
        });
        return;
    }
    contenuDetail_->addWidget(gras(QStringLiteral("Vente %1").arg(selection_->folioId), detail_));
    contenuDetail_->addWidget(new QLabel(Formatters::dateHeure(selection_->createdAt), detail_));
    auto* regle = new QFrame(detail_);
    regle->setFrameShape(QFrame::HLine);
    contenuDetail_->addWidget(regle);
    for (const LivraisonHistoriqueLigne& l : lignes_) {
        auto* rangee = new QHBoxLayout;
        rangee->addWidget(gras(l.produitNom, detail_, QFont::DemiBold), 1);
        rangee->addWidget(gras(Formatters::quantite(l.quantite), detail_, QFont::DemiBold));
        contenuDetail_->addLayout(rangee);
    }
    contenuDetail_->addStretch();
}

void DialogueHistoriqueLivraisons::resizeEvent(QResizeEvent* evenement)
{
    QDialog::resizeEvent(evenement);
    appliquerDisposition();
}

// Arranges the panes from the width, the selection and whether the list is empty, so it must run
// after a change to any of them. At 600 pixels or more, list and detail stand side by side; at 599
// only one is shown, the detail if a delivery is selected, else the list, and the back bar
// appears.
void DialogueHistoriqueLivraisons::appliquerDisposition()
{
    const bool large = width() >= 600;
    pile_->setEtroit(!large);
    pile_->setVide(livraisons_.isEmpty());
    barreRetour_->setVisible(!large);
    if (large) {
        detail_->setFixedWidth(300);
        liste_->setVisible(true);
        detail_->setVisible(true);
    } else {
        // setFixedWidth() sets both the minimum and the maximum to 300, so both limits must be
        // lifted for the detail to fill a narrow window.
        detail_->setMinimumWidth(0);
        detail_->setMaximumWidth(QWIDGETSIZE_MAX);
        liste_->setVisible(!selection_);
        detail_->setVisible(selection_.has_value());
    }
}
