/*
 * Keeps panier_ as the one record of what is returned and makes the row widgets follow it, through
 * maps from product id to row, quantity field and price field. The public edits and valider start
 * by refusing while tentative_ holds the entry locked, then change the basket and refresh the row,
 * the total and the catalogue as needed. A row is built once per product and then only updated, so
 * an edit under way in another row survives. valider copies the whole return into values, derives
 * a signature from them and hands lancerEcriture the callbacks that lead back to verrouiller,
 * reset and charger.
 */
#include "screens/vente/retour_produit_screen.h"

#include "screens/shared/app_theme.h"
#include "core/utils/borne_quantite.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "core/utils/montant_formatter.h"
#include "screens/shared/formateur_saisie.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/ecriture_ecran.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/texte_brut.h"
#include "screens/vente/historique_vente_regles.h"
#include "screens/vente/retour_produit_interne.h"
#include "services/base/auth_service.h"
#include "services/base/services_application.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

// The basket of a return (its rows, quantities and prices), the client's suggestions, and the
// return's validation under its token.

using HistoriqueVenteRegles::couleur;
using HistoriqueVenteRegles::Teinte;
using namespace RetourProduitInterne;

// Whether the product is new must be read before ajouter, since afterwards it is in the basket
// either way. A new product gets its row first because majLigne uses that row without testing it;
// a product already there keeps its row and only has its figures refreshed.
void RetourProduitScreen::ajouterAuPanier(const StockProduit& produit)
{
    if (tentative_->saisieVerrouillee()) return;
    const bool nouvelle = !panier_.contient(produit.id);
    panier_.ajouter(produit);
    if (nouvelle) reconstruirePanier();
    majLigne(produit.id);
    majTotal();
    modeleCatalogue_->teintes();
    appliquerDisposition();
}

void RetourProduitScreen::setPanierQte(int produitId, double quantite)
{
    if (tentative_->saisieVerrouillee()) return;
    if (!panier_.contient(produitId)) return;
    // Written as a negation so that NaN is caught along with zero and negative values. Pressing
    // "-" at quantity 1 gives 0, and at 0.5 gives -0.5: both remove the line.
    if (!(quantite > 0)) {
        retirerDuPanier(produitId);
        return;
    }
    panier_.setQuantite(produitId, quantite);
    majLigne(produitId);
    majTotal();
}

void RetourProduitScreen::retirerDuPanier(int produitId)
{
    if (tentative_->saisieVerrouillee()) return;
    panier_.retirer(produitId);
    // Hiding a field that has the focus can make it emit editingFinished; its signals are cut
    // first so a row on its way out cannot send a quantity back.
    if (QLineEdit* champ = champsQte_.take(produitId)) champ->blockSignals(true);
    champsPrix_.remove(produitId);
    if (QWidget* l = lignes_.take(produitId)) {
        l->hide();
        l->setParent(nullptr);
        // Deletion is deferred because this can run inside a click on the row's own remove or "-"
        // button, which must outlive its signal. Detached from its parent, the old row is also out
        // of reach if the same product is added again under the same object names.
        l->deleteLater();
    }
    reconstruirePanier();
    majTotal();
    modeleCatalogue_->teintes();
    appliquerDisposition();
}

// One row of the basket: the product's name, its quantity (-, field, +), its price, its
// amount and the remove button; the fields are kept by product for the updates.
QWidget* RetourProduitScreen::construireLignePanier(const LigneRetour& l, QWidget* contenu)
{
    // The handlers below capture this id and look the line up again when they run, because the
    // reference l is only good during construction. The quantity and amount are left blank here;
    // majLigne fills them once the row is registered.
    const int id = l.produit.id;
    auto* rangee = new QWidget(contenu);
    rangee->setObjectName(QStringLiteral("ligne_%1").arg(id));
    // Needed for the row to paint the shading that reconstruirePanier puts in its palette.
    rangee->setAutoFillBackground(true);
    auto* h = new QHBoxLayout(rangee);
    h->setContentsMargins(4, 2, 4, 2);
    auto* nom = libelleBrut(new QLabel(rangee));
    nom->setText(l.produit.nom);
    nom->setToolTip(infobulleBrute(l.produit.nom));
    nom->setMinimumWidth(60);
    // The name takes whatever width the fixed columns leave, so a long one cannot push them out of
    // line; the tooltip gives it in full.
    nom->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(nom, 1);

    auto* qte = new QWidget(rangee);
    qte->setFixedWidth(colonneQte);
    auto* hq = new QHBoxLayout(qte);
    hq->setContentsMargins(0, 0, 0, 0);
    hq->setSpacing(2);
    auto* moins = new QPushButton(QStringLiteral("-"), qte);
    moins->setObjectName(QStringLiteral("moins_%1").arg(id));
    auto* plus = new QPushButton(QStringLiteral("+"), qte);
    plus->setObjectName(QStringLiteral("plus_%1").arg(id));
    for (QPushButton* b : {moins, plus}) {
        b->setFixedSize(28, 28);
        b->setStyleSheet(QStringLiteral("padding: 0px; font-weight: bold;"));
        // Without focus, these buttons do not take it from a quantity field, so a click does not
        // end an edit there.
        b->setFocusPolicy(Qt::NoFocus);
    }
    auto* champQte = new QLineEdit(qte);
    champQte->setObjectName(QStringLiteral("qte_%1").arg(id));
    champQte->setAlignment(Qt::AlignCenter);
    // Filters characters only: "1,2,3" or an empty field passes. As such text is acceptable to the
    // validator, editingFinished still fires for it and the handler below does the real check.
    champQte->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9.,\\x{00A0} ]*")), champQte));
    champQte->installEventFilter(this);
    connect(moins, &QPushButton::clicked, this, [this, id] {
        if (const auto l = panier_.ligne(id)) setPanierQte(id, l->quantite - 1);
    });
    connect(plus, &QPushButton::clicked, this, [this, id] {
        if (const auto l = panier_.ligne(id)) setPanierQte(id, l->quantite + 1);
    });
    connect(champQte, &QLineEdit::editingFinished, this, [this, id, champQte] {
        if (!panier_.contient(id)) return;
        const double q = PanierRetour::lireQuantite(champQte->text());
        // A refused quantity leaves the basket untouched and the field goes back to the basket's
        // value, so the two never stay apart after an edit.
        if (BorneQuantite::juger(q) != BorneQuantite::Verdict::admise) {
            if (const auto l = panier_.ligne(id)) champQte->setText(PanierRetour::texteQuantite(l->quantite));
            SnackBar::afficher(this, BorneQuantite::messageRefusSaisie(), SnackBar::Type::erreur);
            return;
        }
        setPanierQte(id, q);
    });
    hq->addWidget(moins);
    hq->addWidget(champQte, 1);
    hq->addWidget(plus);
    h->addWidget(qte);

    auto* prix = new QLineEdit(rangee);
    prix->setObjectName(QStringLiteral("prix_%1").arg(id));
    prix->setFixedWidth(colonnePrix);
    prix->setAlignment(Qt::AlignRight);
    attacherFormateur(prix, std::make_shared<MontantFormatter>());
    // Set before textChanged is connected, so displaying the rounded price does not write it to
    // the basket: 1250.6 shows as 1251 while the line keeps 1250.6 until the field is edited.
    prix->setText(QString::number(qRound64(l.prixUnitaire)));
    connect(prix, &QLineEdit::textChanged, this, [this, id](const QString& t) {
        // A field with no digit leaves the price as it was.
        if (chiffresSeuls(t).isEmpty()) return;
        panier_.setPrix(id, MontantFormatter::parse(t));
        majLigne(id);
        majTotal();
    });
    h->addWidget(prix);

    auto* montant = new QLabel(rangee);
    montant->setObjectName(QStringLiteral("montant_%1").arg(id));
    montant->setFixedWidth(colonneMontant);
    montant->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(montant);

    auto* retirer = new QToolButton(rangee);
    retirer->setObjectName(QStringLiteral("retirer_%1").arg(id));
    retirer->setText(QStringLiteral("✕"));
    retirer->setFixedWidth(colonneRetirer);
    retirer->setAutoRaise(true);
    retirer->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(couleur(Teinte::rouge).name()));
    connect(retirer, &QToolButton::clicked, this, [this, id] { retirerDuPanier(id); });
    h->addWidget(retirer);

    lignes_.insert(id, rangee);
    champsQte_.insert(id, champQte);
    champsPrix_.insert(id, prix);
    return rangee;
}

// Only layout items are deleted on each pass, not the row widgets, which are then added again in
// basket order. Rows whose product has left the basket must already be out of lignes_;
// retirerDuPanier sees to that.
void RetourProduitScreen::reconstruirePanier()
{
    QWidget* contenu = panierBloc_->widget();
    // Rows already built stay as they are (their fields may be being edited).
    for (const LigneRetour& l : panier_.lignes())
        if (!lignes_.contains(l.produit.id)) construireLignePanier(l, contenu);
    // In basket order, shaded every other row.
    while (lignesPanier_->count()) delete lignesPanier_->takeAt(0);
    int i = 0;
    for (const LigneRetour& l : panier_.lignes()) {
        QWidget* rangee = lignes_.value(l.produit.id);
        QPalette pal = rangee->palette();
        QColor ombre = AppTheme::courant().texte;
        // Rows 0, 2, 4 get alpha 0 and rows 1, 3, 5 get 12. All are shaded again because a removal
        // shifts the parity of those that follow.
        ombre.setAlpha(i++ % 2 ? 12 : 0);
        pal.setColor(QPalette::Window, ombre);
        rangee->setPalette(pal);
        lignesPanier_->addWidget(rangee);
    }
    panierVide_->setVisible(panier_.estVide());
}

// A product in the basket must already have its row, which is used untested below. The price field
// is left alone, since its own textChanged calls this method and rewriting it would disturb the
// typing.
void RetourProduitScreen::majLigne(int produitId)
{
    const auto l = panier_.ligne(produitId);
    if (!l) return;
    if (QLineEdit* champ = champsQte_.value(produitId)) {
        const QString texte = PanierRetour::texteQuantite(l->quantite);
        // setText moves the cursor and drops the selection, so an unchanged text is not set again.
        if (champ->text() != texte) champ->setText(texte);
    }
    if (auto* montant = lignes_.value(produitId)->findChild<QLabel*>(QStringLiteral("montant_%1").arg(produitId)))
        montant->setText(Formatters::montant(l->quantite * l->prixUnitaire));
}

void RetourProduitScreen::majTotal() { total_->setText(Formatters::montant(panier_.total())); }

// Events are observed and still passed on. The selection is posted with a zero timer so it comes
// after the field's own handling of the focus or click, which would otherwise undo it; with the
// field as context, the call is dropped if the row is deleted meanwhile.
bool RetourProduitScreen::eventFilter(QObject* objet, QEvent* evenement)
{
    if (objet == clientChamp_ && (evenement->type() == QEvent::Move || evenement->type() == QEvent::Resize)) {
        if (suggestions_ && suggestions_->isVisible()) suggestions_->placer();
    } else if (evenement->type() == QEvent::FocusIn || evenement->type() == QEvent::MouseButtonRelease) {
        // A tap on a quantity selects its whole text.
        if (auto* champ = qobject_cast<QLineEdit*>(objet); champ && champ != clientChamp_)
            QTimer::singleShot(0, champ, [champ] { champ->selectAll(); });
    }
    return QWidget::eventFilter(objet, evenement);
}

void RetourProduitScreen::clientEdite(const QString& texte)
{
    // A chosen client holds only while the text is exactly their full name; changing one letter
    // drops the choice, so the return cannot go to someone the field no longer names.
    if (client_ && texte != client_->nomComplet()) {
        client_.reset();
        effacerClient_->hide();
    }
    if (!texte.trimmed().isEmpty()) montrerSuggestions();
    else cacherSuggestions();
}

void RetourProduitScreen::montrerSuggestions()
{
    suggestions_->clear();
    for (const Client& c : PanierRetour::clientsFiltres(clients_, clientChamp_->text()))
        suggestions_->ajouter(c.telephone.isEmpty() ? c.nomComplet() : c.nomComplet() + QLatin1Char('\n') + c.telephone,
                              c.id);
    suggestions_->montrer(this);
}

void RetourProduitScreen::cacherSuggestions() { suggestions_->cacher(); }

void RetourProduitScreen::choisirClient(const Client& client)
{
    if (tentative_->saisieVerrouillee()) return;
    // Set before the text, so that clientEdite, if called with the new text, finds it equal to the
    // name and keeps the choice. The suggestions are hidden last because such a call would show
    // them.
    client_ = client;
    clientChamp_->setText(client.nomComplet());
    effacerClient_->show();
    cacherSuggestions();
}

void RetourProduitScreen::valider()
{
    if (tentative_->saisieVerrouillee()) return;
    if (panier_.estVide()) {
        SnackBar::afficher(this, QStringLiteral("Ajoutez au moins un produit"), SnackBar::Type::erreur);
        return;
    }
    if (mode_ == QStringLiteral("compte") && !client_) {
        SnackBar::afficher(this, QStringLiteral("Sélectionnez un client pour créditer un compte"), SnackBar::Type::erreur);
        return;
    }
    const std::optional<int> caisseId = services_.auth.caisseId();
    const std::optional<int> clientId = client_ ? std::optional(client_->id) : std::nullopt;
    const QDateTime moment = dateRetour_;
    const QList<LigneRetour> lignes = panier_.lignes();
    const QString mode = mode_, notes = notes_;
    // The same basket, client, day, refund and notes: the same return.
    QStringList signature{QString::number(clientId.value_or(0)), moment.toString(Qt::ISODate), mode, notes};
    // Seventeen significant digits tell any two different doubles apart, so the slightest change
    // of quantity or price changes the signature. Product 7, quantity 2 at 1500 gives "7:2:1500".
    for (const LigneRetour& l : lignes)
        signature << QStringLiteral("%1:%2:%3")
                         .arg(l.produit.id)
                         .arg(l.quantite, 0, 'g', 17)
                         .arg(l.prixUnitaire, 0, 'g', 17);

    auto e = std::make_shared<EcritureEcran<bool>>();
    e->signature = signature.join(QLatin1Char('|')).toUtf8();
    // Captures copies and not the screen, because the recording runs off the GUI thread.
    e->ecrire = [f = enregistrement_, caisseId, clientId, moment, lignes, mode, notes](const QString& jeton) {
        return f(caisseId, clientId, moment, lignes, mode, notes, jeton);
    };
    e->enregistre = [](bool ok) { return ok; };
    e->verrouiller = [this](bool v) { verrouiller(v); };
    e->reussite = [this](bool) {
        SnackBar::afficher(this, QStringLiteral("Retour enregistré"), SnackBar::Type::succes);
        reset();
        // The products went back into the stock: the tiles show it, read again.
        charger();
    };
    e->echec = [this](const QString& message) {
        if (message.isEmpty())
            SnackBar::afficher(this, QStringLiteral("Erreur lors de l'enregistrement"), SnackBar::Type::erreur);
        else SnackBar::afficher(this, message, SnackBar::Type::erreur, 6000);
    };
    e->titreIssueInconnue = QStringLiteral("Retour peut-être enregistré");
    // Given up: the basket goes with its token.
    e->abandon = [this] { reset(); };
    lancerEcriture<bool>(this, tentative_, e);
}

// While a return is being recorded, and after its outcome is unknown, nothing of it changes.
void RetourProduitScreen::verrouiller(bool verrouille)
{
    enTete_->setEnabled(!verrouille);
    zone_->setEnabled(!verrouille);
    if (verrouille) cacherSuggestions();
    // Locked and recording are different states: when the outcome is unknown the form stays
    // locked, but the ring is hidden and the icon returns.
    const bool enCours = tentative_->etat() == TentativeEcriture::Etat::Enregistrement;
    valider_->setIcon(enCours ? QIcon() : style()->standardIcon(QStyle::SP_DialogApplyButton));
    valider_->findChild<AnneauProgression*>()->setVisible(enCours);
}

// Must run with the entry unlocked: retirerDuPanier does nothing while it is locked, and the rows
// would then outlive the emptied basket.
void RetourProduitScreen::reset()
{
    cacherSuggestions();
    QList<int> ids;
    // The ids are copied first because each removal changes the list being walked.
    for (const LigneRetour& l : panier_.lignes()) ids.append(l.produit.id);
    for (const int id : ids) retirerDuPanier(id);
    panier_.vider();
    client_.reset();
    effacerClient_->hide();
    clientChamp_->clear();
    mode_ = QStringLiteral("especes");
    notesChamp_->clear();
    notes_.clear();
    dateRetour_ = Horloge::maintenant();
    {
        // Blocked so that showing the day does not come back as a date picked by the cashier;
        // dateRetour_ keeps the current time as well as the day.
        const QSignalBlocker bloque(dateChamp_);
        dateChamp_->setDate(dateRetour_.date());
    }
    majTotal();
    modeleCatalogue_->teintes();
    appliquerDisposition();
}
