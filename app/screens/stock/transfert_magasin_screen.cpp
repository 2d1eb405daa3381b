/*
 * Lets the user fill a basket of products to move from the warehouse stock to the shop stock, then
 * sends it as one operation. A scanned product goes straight into the basket in direct mode;
 * otherwise it becomes the current selection, and its quantity and expiry date are set in the
 * entry row before it is added. The basket itself accepts or refuses each addition, and the rows
 * and footer are refreshed after a change. Row handlers find their line by index, so the rows must
 * follow each change in the basket's order. A finished transfer closes the dialog with acceptance,
 * after a list of warnings if it was partial.
 */
#include "screens/stock/transfert_magasin_screen.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/texte_brut.h"
#include "screens/stock/dialogue_panier_stock_operation.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolButton>

namespace {

// Makes the field for the entry row and for the basket rows. The validator only limits the
// characters: no minus sign can be typed, but an empty text or "1.,2" passes, so whoever reads the
// text has to check the number.
QLineEdit* nouveauChampQuantite(QWidget* parent, int largeur)
{
    auto* e = new QLineEdit(parent);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), e));
    e->setAlignment(Qt::AlignCenter);
    e->setFixedWidth(largeur);
    return e;
}

// A field of an expiry date, empty until a day is chosen: five years either side of today.
ChampDate* nouveauChampPeremption(QWidget* parent, const QString& texteVide, const std::optional<QDate>& jour)
{
    const QDate aujourdhui = Horloge::aujourdhui();
    auto* champ = new ChampDate(aujourdhui, parent);
    // 1825 is 5 × 365, which ignores leap days: from 10 March 2025 the range ends on 9 March 2030,
    // a day short of five calendar years.
    champ->setPlage(aujourdhui.addDays(-1825), aujourdhui.addDays(1825));
    champ->setTexteVide(texteVide);
    champ->setJourInitial(aujourdhui);
    champ->setJour(jour);
    return champ;
}

} // namespace

// Hands the base dialog its column headings and a function that fills the cells. The two must
// agree on the number of columns, which depends on the expiry option.
TransfertMagasinScreen::TransfertMagasinScreen(QList<StockProduit> produits, Operation operation, bool peremptionActivee,
                                               QWidget* parent, LireModeCodeBarre lireMode)
    : DialoguePanierStock(std::move(produits), QStringLiteral("Transfert Magasin → Boutique"), QStringLiteral("⇄"),
                          QStringLiteral("Date de transfert"), parent),
      operation_(std::move(operation)), peremptionActivee_(peremptionActivee)
{
    setObjectName(QStringLiteral("transfertMagasin"));
    QStringList entetes{QStringLiteral("Désignation")};
    if (peremptionActivee_) entetes << QStringLiteral("Périme (mag.)");
    entetes << QStringLiteral("Magasin") << QStringLiteral("Boutique");
    // Copied into a local so that the cell function holds the value itself and not a pointer to
    // the dialog.
    const bool per = peremptionActivee_;
    construire(entetes,
               [per](const StockProduit& p, int c, int role) -> QVariant {
                   // Without the expiry column, the later columns move up by one in the code's
                   // numbering: shown column 1 becomes 2 (warehouse) and 2 becomes 3 (shop), while
                   // 0 stays the name. The tests below use the shifted number, so they hold in
                   // both layouts.
                   if (!per && c >= 1) ++c;
                   if (role == Qt::DisplayRole) {
                       switch (c) {
                       case 0: return p.nom;
                       case 1: return p.date_peremption_magasin ? Formatters::date(p.date_peremption_magasin->date()) : QStringLiteral("—");
                       case 2: return Formatters::quantiteUneDecimale(p.stock_magasin);
                       case 3: return Formatters::quantiteUneDecimale(p.stock_actuel);
                       default: return {};
                       }
                   }
                   // Only the shop stock is coloured: above zero as a success, exactly zero as a
                   // warning, below zero as a danger.
                   if (role == Qt::ForegroundRole && c == 3)
                       return roleCouleur(p.stock_actuel > 0 ? RoleCouleur::succes : p.stock_actuel == 0 ? RoleCouleur::attention : RoleCouleur::danger).texte;
                   if (role == Qt::TextAlignmentRole && c >= 1) return int(Qt::AlignCenter);
                   return {};
               },
               QStringLiteral("⇄  Valider le transfert"));
    lireModeCodeBarre(std::move(lireMode));
}

QList<StockProduit> TransfertMagasinScreen::produitsFiltres(const QString& recherche) const
{
    return filtrerProduitsPanier(produits_, recherche, true);
}

// Builds the entry row. The product box and the add button must both exist before _majSaisie() is
// called at the end, as it uses them without a check; only the date field may be missing.
QWidget* TransfertMagasinScreen::creerSaisie()
{
    auto* w = new QWidget(this);
    w->setObjectName(QStringLiteral("saisieRapide"));
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    boiteProduit_ = nouvelleBoiteProduit(w, 160);
    h->addWidget(boiteProduit_, 1);
    qte_ = nouveauChampQuantite(w, 100);
    qte_->setObjectName(QStringLiteral("champQuantite"));
    qte_->setPlaceholderText(QStringLiteral("Quantité"));
    qte_->setText(QStringLiteral("1"));
    // Enter in the quantity field does the same as the button, so a line can be added from the
    // keyboard.
    connect(qte_, &QLineEdit::returnPressed, this, &TransfertMagasinScreen::_ajouterLigne);
    h->addWidget(qte_);
    if (peremptionActivee_) {
        peremption_ = nouveauChampPeremption(w, QStringLiteral("Péremption"), datePeremptionSaisie_);
        peremption_->setObjectName(QStringLiteral("peremptionSaisie"));
        peremption_->setFixedWidth(130);
        // Tab passes over the date and goes from the quantity to the button; the date takes the
        // focus only on a click.
        peremption_->setFocusPolicy(Qt::ClickFocus);
        connect(peremption_, &ChampDate::jourChoisi, this, [this] {
            // Emptying the field keeps the day chosen before.
            if (const std::optional<QDate> d = peremption_->jour()) datePeremptionSaisie_ = d;
            // Writes the kept day back into the field, so an emptied field shows it again.
            _majSaisie();
        });
        h->addWidget(peremption_);
    }
    ajouter_ = new QPushButton(QStringLiteral("Ajouter"), w);
    ajouter_->setObjectName(QStringLiteral("boutonAjouter"));
    connect(ajouter_, &QPushButton::clicked, this, &TransfertMagasinScreen::_ajouterLigne);
    h->addWidget(ajouter_);
    _majSaisie();
    return w;
}

// Copies the selection and the kept expiry date into the widgets. It leaves the quantity alone, so
// callers that change the selection reset that field themselves.
void TransfertMagasinScreen::_majSaisie()
{
    const AppTheme& t = AppTheme::courant();
    if (selection_) {
        boiteProduit_->setText(QStringLiteral("<b>%1</b>  Dispo : %2").arg(selection_->nom.toHtmlEscaped(), Formatters::quantiteUneDecimale(selection_->stock_magasin)));
        // The theme's primary colour at an opacity of 40 out of 255, about 16 %. HexArgb writes
        // the alpha first (40 gives #28…); the default format would drop it and paint the full
        // colour.
        boiteProduit_->setStyleSheet(QStringLiteral("background: %1; padding: 6px; border-radius: 6px;")
                                         .arg(QColor(t.primaire.red(), t.primaire.green(), t.primaire.blue(), 40).name(QColor::HexArgb)));
    } else {
        boiteProduit_->setText(QStringLiteral("<i>← Cliquer sur un produit</i>"));
        boiteProduit_->setStyleSheet(QStringLiteral("padding: 6px;"));
    }
    if (peremption_) peremption_->setJour(datePeremptionSaisie_);
    // Nothing can be added without a product, and _ajouterLigne() checks it again because Enter
    // does not go through the button.
    ajouter_->setEnabled(selection_.has_value());
}

// One scan fills the basket in direct mode; in the other mode it only prepares the entry row, and
// the line still has to be added.
void TransfertMagasinScreen::produitScanne(const StockProduit& produit)
{
    if (modeDirect_) _ajouterProduitDirect(produit);
    else _selectionnerProduit(produit);
}

void TransfertMagasinScreen::_selectionnerProduit(const StockProduit& produit)
{
    // A copy of the product, so the entry row does not depend on the object that the caller
    // passed.
    selection_ = produit;
    qte_->setText(QStringLiteral("1"));
    // Cleared first, so that a product without a warehouse date does not inherit the day of the
    // one selected before it.
    datePeremptionSaisie_.reset();
    if (produit.date_peremption_magasin) datePeremptionSaisie_ = produit.date_peremption_magasin->date();
    setSelectionne(produit.id);
    _majSaisie();
    qte_->setFocus(Qt::OtherFocusReason);
    // With the "1" selected, the first digit typed replaces it: typing 5 gives 5 and not 15.
    qte_->selectAll();
}

void TransfertMagasinScreen::_ajouterProduitDirect(const StockProduit& produit)
{
    // An empty result means that the basket took the product; a text is the reason for the
    // refusal, and the basket view is then left as it is.
    if (const std::optional<QString> refus = panier_.ajouterDirect(produit)) snack(*refus, true);
    else majCartPied();
    // Done after a refusal too, so the next scan lands in the barcode field in either case.
    focusCodeBarre();
}

void TransfertMagasinScreen::_ajouterLigne()
{
    if (!selection_) return;
    // The quantity is put to the check first, and the line is added only from the callback.
    confirmerQuantite(qte_->text(), [this] { _ajouterLigneConfirmee(); });
}

void TransfertMagasinScreen::_ajouterLigneConfirmee()
{
    // Checked again because the callback may come after a question to the user, when the selection
    // could have changed.
    if (!selection_) return;
    // On refusal the method stops before any reset: the product, quantity and date stay in place
    // to be corrected.
    if (const std::optional<QString> refus = panier_.ajouter(*selection_, qte_->text(), datePeremptionSaisie_)) {
        snack(*refus, true);
        return;
    }
    selection_.reset();
    datePeremptionSaisie_.reset();
    qte_->setText(QStringLiteral("1"));
    // A product id is passed here when one is selected; -1 goes with the selection just emptied.
    setSelectionne(-1);
    _majSaisie();
    majCartPied();
    focusCodeBarre();
}

// Common path of the plus and minus buttons and of a finished entry. The view is refreshed from
// the basket, so the field shows the quantity that the basket kept.
void TransfertMagasinScreen::_setPanierQte(int index, double quantite)
{
    panier_.setQuantite(index, quantite);
    majCartPied();
}

void TransfertMagasinScreen::_supprimerLigne(int index)
{
    panier_.supprimer(index);
    majCartPied();
}

// Builds one row for each basket line. The handlers keep the index `i`, not a reference, so they
// are right only as long as the basket's order matches the rows; this is why a removal refreshes
// the view at once.
void TransfertMagasinScreen::majPanier(QVBoxLayout* lignes, bool large)
{
    QWidget* parent = lignes->parentWidget();
    if (panierVide(lignes, panier_.lignes.isEmpty())) return;
    // The headings follow the order of the wide layout below, where the date comes between the
    // name and the remaining stock. The two have to be changed together.
    QStringList titres{QStringLiteral("Désignation")};
    if (peremptionActivee_) titres << QStringLiteral("Péremption");
    titres << QStringLiteral("Restant Magasin") << QStringLiteral("Quantité");
    teteColonnes(lignes, large, titres);
    for (int i = 0; i < panier_.lignes.size(); ++i) {
        const LigneTransfertPanier& l = panier_.lignes.at(i);
        QWidget* rang = nouveauRang(parent, i);
        auto* nom = libelleBrut(new QLabel(l.produit.nom, rang));
        nom->setWordWrap(!large);
        auto* restant = new QLabel(rang);
        restant->setObjectName(QStringLiteral("restant"));
        auto majRestant = [restant, this, i, large] {
            // The line is read anew at each call, because typing changes its quantity while the
            // row stays in place.
            const LigneTransfertPanier& ligne = panier_.lignes.at(i);
            const double r = ligne.produit.stock_magasin - ligne.quantite;
            restant->setText((large ? QString() : QStringLiteral("Restant magasin : ")) + Formatters::quantiteUneDecimale(r));
            const AppTheme& t = AppTheme::courant();
            // Only a remainder above zero has the normal colour. With 5 in the warehouse, a
            // quantity of 2 leaves 3 in the info colour; a quantity of 5 leaves 0, already in the
            // error colour.
            restant->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg((r > 0 ? t.info : t.erreur).name()));
        };
        majRestant();
        auto* moins = new QToolButton(rang);
        moins->setText(QStringLiteral("−"));
        moins->setObjectName(QStringLiteral("moins"));
        auto* champ = nouveauChampQuantite(rang, 40);
        champ->setObjectName(QStringLiteral("quantiteLigne"));
        champ->setText(Formatters::quantiteUneDecimale(l.quantite));
        auto* plus = new QToolButton(rang);
        plus->setText(QStringLiteral("+"));
        plus->setObjectName(QStringLiteral("plus"));
        auto* retirer = new QToolButton(rang);
        retirer->setObjectName(QStringLiteral("retirer"));
        retirer->setText(QStringLiteral("✕"));
        retirer->setStyleSheet(QStringLiteral("color: ") + roleCouleur(RoleCouleur::danger).texte.name() + QStringLiteral(";"));
        connect(plus, &QToolButton::clicked, this, [this, i] { _setPanierQte(i, panier_.lignes.at(i).quantite + 1); });
        connect(moins, &QToolButton::clicked, this, [this, i] {
            // Stops at 1 or below: 2 becomes 1, 1.5 becomes 0.5, and 1 stays 1. The button never
            // removes a line; that is left to ✕.
            if (panier_.lignes.at(i).quantite > 1) _setPanierQte(i, panier_.lignes.at(i).quantite - 1);
        });
        connect(retirer, &QToolButton::clicked, this, [this, i] { _supprimerLigne(i); });
        // Sent for the user's typing but not for setText(), so the restoring done below does not
        // come back here. Only this row's remainder and the footer are refreshed: rebuilding the
        // rows would destroy the field in use.
        connect(champ, &QLineEdit::textEdited, this, [this, i, majRestant](const QString& texte) {
            panier_.saisirQuantite(i, texte);
            majRestant();
            majPied();
        });
        connect(champ, &QLineEdit::editingFinished, this, [this, i, champ] {
            // The signal also comes when the field loses the focus, by which time the line may
            // have been removed.
            if (i >= panier_.lignes.size()) return;
            const double q = lireQuantiteSaisie(champ->text());
            if (q > 0) {
                // Rows are rebuilt after the field has finished its own signal.
                QTimer::singleShot(0, this, [this, i, q] {
                    // Checked a second time, as the basket can shrink between the signal and this
                    // delayed call.
                    if (i < panier_.lignes.size()) _setPanierQte(i, q);
                });
            } else {
                // An empty text or a zero puts the line's stored quantity back in the field.
                champ->setText(Formatters::quantiteUneDecimale(panier_.lignes.at(i).quantite));
            }
        });
        // Stays null when expiry dates are off; both layouts below test it before adding it.
        ChampDate* date = nullptr;
        if (peremptionActivee_) {
            date = nouveauChampPeremption(rang, large ? QStringLiteral("Optionnel") : QStringLiteral("Péremption"),
                                          l.datePeremption);
            date->setObjectName(QStringLiteral("peremptionLigne"));
            date->setFocusPolicy(Qt::ClickFocus);
            connect(date, &ChampDate::jourChoisi, this, [this, i, date] {
                const std::optional<QDate> d = date->jour();
                if (!d) {
                    // An emptied date is refused and the line's own day is shown again. value()
                    // gives a default line for an index past the end, where at() would fail.
                    date->setJour(panier_.lignes.value(i).datePeremption);
                    return;
                }
                // Rows are rebuilt after the field has finished its own signal.
                QTimer::singleShot(0, this, [this, i, d] {
                    if (i >= panier_.lignes.size()) return;
                    panier_.lignes[i].datePeremption = d;
                    majCartPied();
                });
            });
        }
        auto* quantite = new QHBoxLayout;
        quantite->setSpacing(2);
        quantite->addWidget(moins);
        quantite->addWidget(champ);
        quantite->addWidget(plus);
        // The same widgets are arranged in two ways: one line under the headings when wide, two
        // lines when narrow, with the name and ✕ above and the quantity, remainder and date below.
        if (large) {
            auto* h = new QHBoxLayout(rang);
            h->setContentsMargins(8, 4, 8, 4);
            h->addWidget(nom, 1);
            if (date) h->addWidget(date);
            h->addWidget(restant);
            h->addLayout(quantite);
            h->addWidget(retirer);
        } else {
            auto* v = new QVBoxLayout(rang);
            v->setContentsMargins(8, 4, 8, 4);
            auto* haut = new QHBoxLayout;
            haut->addWidget(nom, 1);
            haut->addWidget(retirer);
            v->addLayout(haut);
            auto* bas = new QHBoxLayout;
            bas->addLayout(quantite);
            bas->addWidget(restant);
            if (date) bas->addWidget(date);
            bas->addStretch();
            v->addLayout(bas);
        }
        lignes->addWidget(rang);
    }
}

QString TransfertMagasinScreen::texteFooter() const
{
    return libelleArticles(panier_.nbArticles(), QStringLiteral(" à transférer"));
}

QString TransfertMagasinScreen::texteFooterSecond() const { return panier_.libelleUnites(); }

// Sends the whole basket as one operation. Everything the task needs is copied into locals first,
// so later changes in the dialog do not affect what is being sent.
void TransfertMagasinScreen::_valider()
{
    if (panier_.lignes.isEmpty()) {
        snack(QStringLiteral("Aucun produit dans la liste"), true);
        return;
    }
    const Operation operation = operation_;
    // Written in a fixed form, such as 2025-03-10, whatever the language settings.
    const QString date = date_.toString(QStringLiteral("yyyy-MM-dd"));
    const QList<StockService::LigneTransfert> lignes = panier_.versService();
    // The signature covers everything that is sent. On 10 March 2025, 2.5 of product 7 without an
    // expiry date gives `2025-03-10|7:2.5:`. A change of date, product, quantity, expiry date or
    // line order gives another text, while an unchanged basket gives the same one.
    QByteArray signature = date.toUtf8();
    for (const StockService::LigneTransfert& l : lignes)
        signature += QStringLiteral("|%1:%2:%3")
                         .arg(l.produitId)
                         .arg(l.quantite, 0, 'g', 17)
                         .arg(l.datePeremption.value_or(QString()))
                         .toUtf8();
    using Resultat = StockService::ResultatTransfert;
    lancerOperation<Resultat>(
        signature, [operation, date, lignes](const QString& jeton) { return operation(jeton, date, lignes); },
        [](const Resultat& r) { return r.success; }, QStringLiteral("Erreur lors du transfert"),
        [this](const Resultat& r) {
            // A transfer with warnings still counts as successful, but the plain success message
            // would be misleading, so the warnings are shown instead and their dialog takes over
            // the closing.
            if (!r.avertissements.isEmpty()) {
                _afficherAvertissements(r.avertissements);
                return;
            }
            snack(QStringLiteral("Transfert effectué avec succès"));
            // Leaves the message on view for half a second before closing. With `this` as its
            // context, the timer does nothing if the dialog has been destroyed in the meantime.
            QTimer::singleShot(500, this, [this] { accept(); });
        });
}

// Shows the warnings in a dialog of its own, one line for each, on top of the transfer dialog,
// which stays open beneath until this one is closed.
void TransfertMagasinScreen::_afficherAvertissements(const QStringList& avertissements)
{
    auto* d = new QDialog(this);
    d->setObjectName(QStringLiteral("avertissementsTransfert"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowTitle(QStringLiteral("Transfert partiel"));
    d->setMinimumWidth(420);
    auto* v = new QVBoxLayout(d);
    auto* titre = new QLabel(QStringLiteral("⚠ Transfert partiel"), d);
    titre->setProperty("role", QStringLiteral("titre"));
    titre->setStyleSheet(QStringLiteral("color: ") + roleCouleur(RoleCouleur::attention).texte.name() + QStringLiteral(";"));
    v->addWidget(titre);
    auto* corps = new QLabel(QStringLiteral("Le stock magasin a changé entre-temps pour certains produits — les autres ont bien été transférés."), d);
    corps->setWordWrap(true);
    v->addWidget(corps);
    for (const QString& a : avertissements) {
        auto* l = libelleBrut(new QLabel(QStringLiteral("• ") + a, d));
        l->setObjectName(QStringLiteral("avertissement"));
        l->setWordWrap(true);
        v->addWidget(l);
    }
    auto* compris = new QPushButton(QStringLiteral("Compris"), d);
    compris->setObjectName(QStringLiteral("boutonCompris"));
    connect(compris, &QPushButton::clicked, d, &QDialog::accept);
    v->addWidget(compris, 0, Qt::AlignRight);
    // `finished` follows the button, Escape and the window's close box alike, so the transfer
    // dialog is accepted however the warnings are dismissed. That acceptance is what makes the
    // stock screen reload.
    connect(d, &QDialog::finished, this, [this] { QTimer::singleShot(500, this, [this] { accept(); }); });
    d->open();
}
