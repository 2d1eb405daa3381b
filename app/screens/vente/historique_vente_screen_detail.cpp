/*
 * Rebuilds the detail pane from the screen's current state: a hint, a busy bar, a read error or
 * the selected sale. A sale is laid out from top to bottom as title, client, product lines,
 * totals, payments and buttons. Nothing is updated in place, so code that changes the selection,
 * the loaded detail or the cancellation state has to call majDetail afterwards. The buttons lead
 * back to the reprint and cancellation methods.
 */
#include "screens/vente/historique_vente_screen.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/echec_chargement.h"
#include "core/utils/formatters.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/vider_disposition.h"
#include "screens/vente/historique_vente_screen_interne.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// The detail pane of the selected sale: its lines, totals, payments and buttons.

using namespace HistoriqueVenteRegles;
using HistoriqueVenteInterne::couleurCss;
using HistoriqueVenteInterne::etiquette;

// The order of the tests matters. Without a selection nothing else is meaningful, and a read in
// progress hides an earlier error or older lines until its answer arrives.
void HistoriqueVenteScreen::majDetail()
{
    // The previous content is removed first, so do not keep pointers to widgets of this pane
    // between two calls; find them by object name.
    viderDisposition(contenuDetail_);
    QWidget* parent = contenuDetail_->parentWidget();
    if (!selection_) {
        auto* icone = new QLabel(parent);
        icone->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(40, 40));
        icone->setAlignment(Qt::AlignCenter);
        auto* texte = etiquette(QStringLiteral("Cliquez sur une vente"), parent);
        texte->setObjectName(QStringLiteral("cliquezVente"));
        texte->setAlignment(Qt::AlignCenter);
        contenuDetail_->addStretch();
        contenuDetail_->addWidget(icone);
        contenuDetail_->addWidget(texte);
        contenuDetail_->addStretch();
        return;
    }
    if (chargementDetail_) {
        auto* attente = new QProgressBar(parent);
        // An equal minimum and maximum of 0 makes Qt show a moving busy bar, as the progress of
        // the read is not known.
        attente->setRange(0, 0);
        contenuDetail_->addStretch();
        contenuDetail_->addWidget(attente);
        contenuDetail_->addStretch();
        return;
    }
    if (echecDetail_) {
        // A detail that could not be read is never shown as a sale without lines.
        EchecChargement::dansDetail(contenuDetail_, parent, *echecDetail_, [this] {
            // The selection may have been cleared since the error was drawn, so it is tested again
            // before the retry.
            if (selection_) chargerDetail(*selection_);
        });
        return;
    }
    const LigneHistorique& v = *selection_;
    auto* titre = new QHBoxLayout;
    auto* nom = etiquette(QStringLiteral("Vente %1").arg(v.folioId), parent, true);
    nom->setObjectName(QStringLiteral("titreVente"));
    titre->addWidget(nom);
    titre->addStretch();
    titre->addWidget(new QLabel(Formatters::dateHeure(v.createdAt), parent));
    contenuDetail_->addLayout(titre);
    // A sale under this default name has no client line at all. For other clients the telephone is
    // added after two spaces, when there is one.
    if (v.clientNom != QStringLiteral("Client de passage")) {
        QString client = v.clientNom;
        if (!v.clientTel.isEmpty()) client += QStringLiteral("  ") + v.clientTel;
        auto* ligneClient = libelleBrut(new QLabel(client, parent));
        ligneClient->setObjectName(QStringLiteral("clientVente"));
        contenuDetail_->addWidget(ligneClient);
    }

    ajouterLignesDetail(parent);

    auto* totaux = new QGridLayout;
    totaux->setColumnStretch(0, 1);
    // lignesTotaux decides which totals appear, with their order, weight and tint; this loop only
    // places them, label on the left and value on the right.
    const QList<LigneTotal> lignesT = lignesTotaux(v);
    for (int i = 0; i < lignesT.size(); ++i) {
        const LigneTotal& t = lignesT.at(i);
        auto* libelle = etiquette(t.libelle, parent, t.gras);
        auto* valeur = etiquette(t.valeur, parent, t.gras);
        // The object name is built from the displayed label, so rewording a label also changes the
        // name by which its value can be found.
        valeur->setObjectName(QStringLiteral("total_") + t.libelle);
        valeur->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // A neutral value gets no style sheet and keeps the normal text colour of the theme.
        if (t.teinte != Teinte::neutre)
            valeur->setStyleSheet(QStringLiteral("color: %1;").arg(couleurCss(t.teinte)));
        totaux->addWidget(libelle, i, 0);
        totaux->addWidget(valeur, i, 1);
    }
    auto* regle = new QFrame(parent);
    regle->setFrameShape(QFrame::HLine);
    contenuDetail_->addWidget(regle);
    contenuDetail_->addLayout(totaux);
    // An empty text means there is no payment to describe, and the label is left out rather than
    // shown blank.
    const QString regleTexte = regleParTexte(paiements_);
    if (!regleTexte.isEmpty()) {
        auto* regle = libelleBrut(new QLabel(regleTexte, parent));
        regle->setObjectName(QStringLiteral("reglePar"));
        contenuDetail_->addWidget(regle);
    }
    // Takes up the free height, which keeps the buttons at the bottom of the pane for a short
    // sale.
    contenuDetail_->addStretch();

    ajouterBoutonsDetail(v, parent);
}

// Lays out the products in five columns, with the headings in grid row 0 and line i of detail_ in
// row i + 1. An empty detail_ gives a single message across the five columns. majDetail calls this
// only after ruling out a running or failed read, so empty really means no lines.
void HistoriqueVenteScreen::ajouterLignesDetail(QWidget* parent)
{
    auto* grille = new QGridLayout;
    grille->setHorizontalSpacing(8);
    grille->setColumnStretch(0, 1);
    const char* entetes[] = {"Produit", "Cond.", "Qté", "P.U.", "Montant"};
    for (int c = 0; c < 5; ++c) {
        auto* e = etiquette(QString::fromUtf8(entetes[c]), parent, true);
        // Quantity, unit price and amount, columns 2 to 4, are aligned right like the figures
        // below them.
        if (c >= 2) e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grille->addWidget(e, 0, c);
    }
    if (detail_.isEmpty()) grille->addWidget(new QLabel(QStringLiteral("Aucune ligne"), parent), 1, 0, 1, 5);
    for (int i = 0; i < detail_.size(); ++i) {
        const LigneDetail& l = detail_.at(i);
        const AffichageLigne a = affichageLigne(l);
        auto* produit = libelleBrut(new QLabel(parent));
        // The name is cut to 150 pixels so that a long product does not widen the pane; the
        // tooltip keeps it whole.
        produit->setText(produit->fontMetrics().elidedText(l.description, Qt::ElideRight, 150));
        produit->setToolTip(infobulleBrute(l.description));
        // Four values for five columns, because the product label already fills column 0. Value c
        // goes to column c + 1, so the test c >= 1 below aligns the same columns as c >= 2 does
        // for the headings.
        const QStringList valeurs{a.conditionnement, a.quantite, a.prixUnitaire, Formatters::nombre(l.montant)};
        grille->addWidget(produit, i + 1, 0);
        for (int c = 0; c < 4; ++c) {
            auto* cellule = libelleBrut(new QLabel(valeurs.at(c), parent));
            if (c >= 1) cellule->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grille->addWidget(cellule, i + 1, c + 1);
        }
        // Shades every second line: i = 1, 3, 5, which are grid rows 2, 4, 6. The five cells were
        // added just above, so each position holds an item.
        if (i % 2) {
            for (int c = 0; c < 5; ++c)
                if (QWidget* w = grille->itemAtPosition(i + 1, c)->widget()) {
                    // A label does not paint its palette background unless this is on, and the
                    // tint would not show.
                    w->setAutoFillBackground(true);
                    QPalette pal = w->palette();
                    // The theme's text colour at 12 out of 255, about 5 %, gives a faint band on
                    // both light and dark themes.
                    QColor ombre = AppTheme::courant().texte;
                    ombre.setAlpha(12);
                    pal.setColor(QPalette::Window, ombre);
                    w->setPalette(pal);
                }
        }
    }
    contenuDetail_->addLayout(grille);
}

// Adds the buttons according to the state of the sale. A cancelled sale loses the cancel button
// and keeps the two reprint buttons, but disabled.
void HistoriqueVenteScreen::ajouterBoutonsDetail(const LigneHistorique& v, QWidget* parent)
{
    auto* boutons = new QHBoxLayout;
    boutons->addStretch();
    if (!v.estAnnule()) {
        auto* annuler = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Annuler"),
                                        parent);
        // lancerAnnulation finds the button by this name to disable it, so both places must change
        // together.
        annuler->setObjectName(QStringLiteral("annulerVente"));
        annuler->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 4px; "
                                              "padding: 4px 10px; }")
                                   .arg(couleurCss(Teinte::rouge)));
        // Read again at each rebuild, so a redraw during an unresolved cancellation does not bring
        // back a usable button.
        annuler->setEnabled(!tentative_.saisieVerrouillee());
        connect(annuler, &QPushButton::clicked, this, [this] { annulerVente(); });
        boutons->addWidget(annuler);
    }
    auto* ticket = new QPushButton(style()->standardIcon(QStyle::SP_FileIcon), QStringLiteral("Ticket"), parent);
    ticket->setObjectName(QStringLiteral("ticket"));
    auto* facture = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                    QStringLiteral("Facture A4/A5"), parent);
    facture->setObjectName(QStringLiteral("facture"));
    ticket->setEnabled(!v.estAnnule());
    facture->setEnabled(!v.estAnnule());
    connect(ticket, &QPushButton::clicked, this, [this] { reimprimerTicket(); });
    connect(facture, &QPushButton::clicked, this, [this] { reimprimerFacture(); });
    boutons->addWidget(ticket);
    boutons->addWidget(facture);
    contenuDetail_->addLayout(boutons);
}
