// BonCommandeForm: the widgets following the state (list, quick entry, cart, footer values)
// and the actions of the form (add, barcode, new product).

#include "screens/fournisseur/bon_commande_screen_interne.h"

#include "screens/shared/app_theme.h"
#include "core/utils/borne_quantite.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/dialogue_voile.h"
#include "screens/shared/disposition_flux.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/produits_panier.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"
#include "screens/stock/nouveau_produit_screen.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <tuple>

using namespace BonCommandeInterne;

namespace {

// One line of a name cut with an ellipsis when the room is short; the name stays plain text.
class NomElide : public QWidget {
public:
    NomElide(const QString& texte, QWidget* parent) : QWidget(parent), texte_(texte)
    {
        // The name's own width is ignored by the layout, so a long name can't widen the row: it
        // gets what the fixed columns leave and is cut to fit.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumHeight(fontMetrics().height());
        setToolTip(infobulleBrute(texte));
    }
    const QString& texte() const { return texte_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        // The cut is worked out at each paint from the current width, so it follows a resize
        // without any stored text to update. The tooltip keeps the full name.
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(texte_, Qt::ElideRight, width()));
    }

private:
    QString texte_;
};

// The new-product dialog: 640 × 560 (760 wide with category creation) from 700 px of room,
// the whole room below; a click outside does not close it.
class VoileNouveauProduit : public DialogueVoile {
public:
    VoileNouveauProduit(QWidget* parent, int largeur) : DialogueVoile(parent, false, 24), largeur_(largeur) {}

protected:
    QRect cadreBoite(const QRect& zone) const override
    {
        if (zone.width() < BonCommandeForm::largeurLarge) return zone;
        // The wanted size is capped by the room. For a 640 wide dialog in a zone of 1000 × 500,
        // the box is 640 × 500, centred.
        QRect r(0, 0, std::min(largeur_, zone.width()), std::min(560, zone.height()));
        r.moveCenter(zone.center());
        return r;
    }

private:
    int largeur_;
};

// A cart line's widgets in one row (wide) or in two (narrow: the name over the boxes).
void disposerLigne(QWidget* rang, const QString& nomProduit, const VueLigne& vl, QWidget* qteBloc,
                   QToolButton* supprimer, bool large)
{
    auto* nom = new NomElide(nomProduit, rang);
    nom->setObjectName(QStringLiteral("nomLigne"));
    if (large) {
        rang->setFixedHeight(46);
        auto* h = new QHBoxLayout(rang);
        h->setContentsMargins(10, 0, 10, 0);
        h->setSpacing(8);
        h->addWidget(nom, 1);
        if (vl.prix) h->addWidget(vl.prix);
        h->addWidget(qteBloc);
        if (vl.montant) h->addWidget(vl.montant);
        if (vl.peremption.puce) h->addWidget(vl.peremption.puce);
        h->addWidget(supprimer);
    } else {
        // The one-line name is not used in this form: it stays hidden, outside the layout, and a
        // label that can wrap takes its place.
        nom->hide();
        auto* c = new QVBoxLayout(rang);
        c->setContentsMargins(10, 6, 6, 6);
        c->setSpacing(4);
        auto* r1 = new QHBoxLayout;
        auto* nomMobile = libelleBrut(new QLabel(nomProduit, rang));
        nomMobile->setObjectName(QStringLiteral("nomLigne"));
        nomMobile->setWordWrap(true);
        // Two lines of text at most: with a line spacing of 16 px the limit is 34 px.
        nomMobile->setMaximumHeight(nomMobile->fontMetrics().lineSpacing() * 2 + 2);
        nomMobile->setStyleSheet(QStringLiteral("font-weight: bold;"));
        r1->addWidget(nomMobile, 1);
        r1->addWidget(supprimer, 0, Qt::AlignTop);
        c->addLayout(r1);
        auto* r2 = new QWidget(rang);
        auto* flux = new DispositionFlux(r2, 8, 6);
        flux->setContentsMargins(0, 0, 0, 0);
        // The price, amount and expiry widgets are null when the form doesn't show them, hence the
        // test in the loop. The others move from the row to the flow's own widget.
        for (QWidget* w : {static_cast<QWidget*>(vl.prix), qteBloc, static_cast<QWidget*>(vl.montant), vl.peremption.puce})
            if (w) {
                w->setParent(r2);
                flux->addWidget(w);
            }
        c->addWidget(r2);
    }
}

} // namespace

// --- following the state ----------------------------------------------------------------------

void BonCommandeForm::_rafraichir()
{
    // Nothing can be refreshed before the widgets exist, so an early call simply returns.
    if (!vues_ || !vues_->construit) return;
    Vues& v = *vues_;
    if (v.fournisseur) {
        // Without a supplier the index is -1, which leaves the combo box with no choice shown.
        // Payment and storage differ: a value that findData doesn't find gives -1, raised to 0, so
        // their first entry is shown.
        const int i = etat_.fournisseurId() ? v.fournisseur->findData(*etat_.fournisseurId()) : -1;
        v.fournisseur->setCurrentIndex(i);
    }
    v.paiement->setCurrentIndex(std::max(0, v.paiement->findData(etat_.modePaiement)));
    v.stockage->setCurrentIndex(std::max(0, v.stockage->findData(etat_.stockage)));
    // The last day allowed is 365 days ahead; the product is 31,536,000 seconds, well within an
    // int.
    v.date->setPlage(ChampDate::premierJourSelecteur(), Horloge::maintenant().addSecs(365 * 24 * 3600).date());
    v.date->setJour(etat_.dateCommande.date());
    // setText moves the caret to the end, so the field is written only when its text differs from
    // the state's. The same test guards the quick entry and the line boxes.
    if (v.paye->text() != etat_.textePaye) v.paye->setText(etat_.textePaye);
    _majListe();
    _majSaisie();
    _majPanier();
}

void BonCommandeForm::_majListe()
{
    Vues& v = *vues_;
    // The state's filter (`produitsFiltres`) as places in the catalogue: a key typed over
    // 20,000 products copies none of them.
    QList<int> lignes = indicesProduitsPanier(etat_.produits(), etat_.recherche(), false);
    // Read before the list is moved into the model, since its content can't be relied on
    // afterwards.
    const bool vide = lignes.isEmpty();
    // The id -1 tells the model that no product is selected.
    v.modele->setProduitsFiltres(etat_.produits(), std::move(lignes),
                                 etat_.produitSelectionne() ? etat_.produitSelectionne()->id : -1);
    v.table->setVisible(!vide);
    v.aucunProduit->setVisible(vide);
}

void BonCommandeForm::_majSaisie()
{
    Vues& v = *vues_;
    const AppTheme& t = AppTheme::courant();
    if (const std::optional<StockProduit>& p = etat_.produitSelectionne()) {
        v.choisi->setText(p->nom);
        v.choisi->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(t.accentFournisseur.name()));
    } else {
        v.choisi->setText(QStringLiteral("← Cliquer sur un produit"));
        v.choisi->setStyleSheet(QStringLiteral("color: %1; font-style: italic;").arg(t.texteSecondaire.name()));
    }
    if (v.qte->text() != etat_.texteQteSaisie) v.qte->setText(etat_.texteQteSaisie);
    if (v.prix->text() != etat_.textePrixSaisie) v.prix->setText(etat_.textePrixSaisie);
    montrerDate(v.peremption, etat_.peremptionSaisie, t.accentFournisseur);
    // The button needs both a chosen product and an unlocked form. _verrouillerSaisie applies the
    // same rule, so the two must change together.
    v.ajouter->setEnabled(etat_.produitSelectionne().has_value() && !saisieVerrouillee_);
}

int BonCommandeForm::_indexLigne(int index, int generation) const
{
    // Turns the index a control was built with into a usable one, or -1. A box built at generation
    // 5 gets -1 as soon as the counter reaches 6, even if its index is still in range. Callers
    // that read a list with the result must test for -1 first.
    if (!vues_ || generation != vues_->generationLignes || index < 0 || index >= etat_.lignes().size()) return -1;
    return index;
}

void BonCommandeForm::_majPanier()
{
    Vues& v = *vues_;
    QList<int> ids;
    for (const LigneBonCommande& l : etat_.lignes()) ids.append(l.produit.id);
    // The lines are rebuilt only if the product ids, their order or the form changed. With ids 4
    // and 9 on both sides, a new quantity or price goes through _majValeurs alone.
    if (v.lignesFaites && ids == v.idsAffiches && v.lignesLarges == large_) return _majValeurs();

    // The lines changed (an add, a removal, a reset) or took the other form: rebuilt. Typing
    // in a line's box never comes here, so the box keeps its focus and caret.
    v.lignesFaites = true;
    v.idsAffiches = ids;
    // The counter goes up before the new lines are built and they all receive the new value, so
    // every control of the old lines is cut off at once.
    ++v.generationLignes;
    const int gen = v.generationLignes;
    v.lignesLarges = large_;
    v.vuesLignes.clear();
    // takeAt gives up the item, which is deleted here, but not its widget, which has to be
    // dismissed separately. The stretch at the end of the layout comes out too and has no widget.
    while (QLayoutItem* item = v.lignesLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Until it goes, an old line answers to no name and its controls to nothing.
            w->setObjectName(QString());
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const bool prix = etat_.affichagePrix();
    const bool peremption = etat_.saisiePeremption();

    _majTetePanier(ids.isEmpty(), prix, peremption);
    if (ids.isEmpty()) {
        auto* vide = new QLabel(QStringLiteral("<i>Aucun produit — cliquer sur un produit pour commencer</i>"), v.lignes);
        vide->setObjectName(QStringLiteral("panierVide"));
        vide->setAlignment(Qt::AlignCenter);
        vide->setMinimumHeight(80);
        vide->setProperty("role", QStringLiteral("secondaire"));
        v.lignesLayout->addWidget(vide);
    }

    for (int i = 0; i < etat_.lignes().size(); ++i) _ajouterLignePanier(i, gen, prix, peremption);
    v.lignesLayout->addStretch(1);
    // The amounts have no text when a line is built; this call fills them, along with the footer.
    _majValeurs();
}

// The cart's head row for the form's width (hidden while the cart is empty).
void BonCommandeForm::_majTetePanier(bool vide, bool prix, bool peremption)
{
    Vues& v = *vues_;
    // The titles are children of the head widget and not of its layout, so deleting the layout
    // leaves them behind and the loop below removes them.
    delete v.tete->layout();
    for (QWidget* w : v.tete->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        w->hide();
        w->deleteLater();
    }
    auto* ht = new QHBoxLayout(v.tete);
    ht->setContentsMargins(10, 0, 10, 0);
    ht->setSpacing(8);
    // A width of 0 means the title takes the remaining room; any other value fixes the column.
    auto titre = [&](const QString& s, int largeur, Qt::Alignment a = Qt::AlignCenter) {
        auto* l = new QLabel(s, v.tete);
        l->setStyleSheet(QStringLiteral("font-weight: bold;"));
        l->setAlignment(a | Qt::AlignVCenter);
        if (largeur > 0) l->setFixedWidth(largeur);
        ht->addWidget(l, largeur > 0 ? 0 : 1);
    };
    if (large_) {
        v.tete->setFixedHeight(32);
        titre(QStringLiteral("Désignation"), 0, Qt::AlignLeft);
        // The titles have to line up with the rows: 90 for the price, 100 for the quantity block,
        // 90 for the amount and 36 for the remove button are repeated in _ajouterLignePanier, and
        // the margins and spacing in disposerLigne. Change them together.
        if (prix) titre(QStringLiteral("Prix achat"), 90);
        titre(QStringLiteral("Quantité"), 100);
        if (prix) titre(QStringLiteral("Montant"), 90, Qt::AlignRight);
        if (peremption) titre(QStringLiteral("Péremption"), 130);
        ht->addSpacing(36);
    } else {
        v.tete->setFixedHeight(28);
        titre(QStringLiteral("Produit"), 0, Qt::AlignLeft);
    }
    v.tete->setVisible(!vide);
}

// Line `i` of the cart, built for the lines' generation `gen`.
void BonCommandeForm::_ajouterLignePanier(int i, int gen, bool prix, bool peremption)
{
    Vues& v = *vues_;
    // This reference serves only while the line is being built. The handlers below capture the
    // index and the generation instead, because the state's list may change before they run.
    const LigneBonCommande& l = etat_.lignes().at(i);
    const int id = l.produit.id;
    VueLigne vl;
    vl.produitId = id;
    auto* rang = new QWidget(v.lignes);
    rang->setObjectName(QStringLiteral("lignePanier%1").arg(i));
    // Without this the row wouldn't paint its palette's Window colour, and the shading of every
    // other line would not show.
    rang->setAutoFillBackground(true);

    auto* moins = new QToolButton(rang);
    auto* plus = new QToolButton(rang);
    for (auto [b, texte, nom] : {std::tuple{moins, QStringLiteral("−"), "boutonMoins"}, std::tuple{plus, QStringLiteral("+"), "boutonPlus"}}) {
        b->setObjectName(QString::fromLatin1(nom));
        b->setText(texte);
        b->setFixedSize(22, 22);
    }
    // The index is checked at the time of the click, not when the line is built. The state then
    // changes first and _majValeurs copies the result to the boxes and the footer; the other
    // controls follow the same path.
    connect(moins, &QToolButton::clicked, this, [this, i, gen] {
        etat_.moins(_indexLigne(i, gen));
        _majValeurs();
    });
    connect(plus, &QToolButton::clicked, this, [this, i, gen] {
        etat_.plus(_indexLigne(i, gen));
        _majValeurs();
    });
    vl.qte = new QLineEdit(l.texteQte, rang);
    vl.qte->setObjectName(QStringLiteral("qteLigne"));
    vl.qte->setAlignment(Qt::AlignCenter);
    vl.qte->setMinimumWidth(40);
    filtreNombre(vl.qte);
    vl.qte->setProperty("toutSelectionner", true);
    vl.qte->installEventFilter(this);
    // textEdited fires for the user's typing only. When _majValeurs puts a text back with setText,
    // this handler isn't called again, so there is no loop.
    connect(vl.qte, &QLineEdit::textEdited, this, [this, i, gen](const QString& s) {
        etat_.saisirQte(_indexLigne(i, gen), s);
        _majValeurs();
    });
    // Enter settles the quantity just as leaving the box does in eventFilter.
    connect(vl.qte, &QLineEdit::returnPressed, this, [this, i, gen] {
        etat_.quitterQte(_indexLigne(i, gen));
        _majValeurs();
    });
    // eventFilter has no captured values to work from, so it reads the line's index and generation
    // from these properties when the box loses focus.
    vl.qte->setProperty("ligneIndex", i);
    vl.qte->setProperty("ligneGeneration", gen);
    auto* qteBloc = new QWidget(rang);
    // Two buttons of 22 and two gaps of 3 use 50 of the 100, which leaves 50 for the box, above
    // its minimum of 40.
    qteBloc->setFixedWidth(100);
    auto* hq = new QHBoxLayout(qteBloc);
    hq->setContentsMargins(0, 0, 0, 0);
    hq->setSpacing(3);
    hq->addWidget(moins);
    hq->addWidget(vl.qte, 1);
    hq->addWidget(plus);

    // Without prices both pointers stay null, and the code that lays out or updates a line tests
    // them before use.
    if (prix) {
        vl.prix = new QLineEdit(l.textePrix, rang);
        vl.prix->setObjectName(QStringLiteral("prixLigne"));
        vl.prix->setAlignment(Qt::AlignCenter);
        vl.prix->setFixedWidth(large_ ? 90 : 80);
        filtreNombre(vl.prix);
        connect(vl.prix, &QLineEdit::textEdited, this, [this, i, gen](const QString& s) {
            etat_.saisirPrix(_indexLigne(i, gen), s);
            _majValeurs();
        });
        connect(vl.prix, &QLineEdit::returnPressed, this, [this, i, gen] {
            etat_.quitterPrix(_indexLigne(i, gen));
            _majValeurs();
        });
        vl.prix->setProperty("ligneIndex", i);
        vl.prix->setProperty("ligneGeneration", gen);
        vl.prix->setProperty("boitePrix", true);
        vl.prix->installEventFilter(this);
        vl.montant = new QLabel(rang);
        vl.montant->setObjectName(QStringLiteral("montantLigne"));
        vl.montant->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        vl.montant->setFixedWidth(90);
    }
    if (peremption) {
        vl.peremption = puceDate(rang, large_ ? QStringLiteral("Optionnel") : QStringLiteral("Péremption"));
        vl.peremption.champ->setJour(l.datePeremption);
        connect(vl.peremption.champ, &ChampDate::jourChoisi, this, [this, i, gen] {
            const int k = _indexLigne(i, gen);
            // The view is read by index just below, so a stale line (-1) has to stop here. The
            // upper bound covers the moment when the list of views and the state's lines differ in
            // length.
            if (k < 0 || k >= vues_->vuesLignes.size()) return;
            etat_.setPeremption(k, vues_->vuesLignes.at(k).peremption.champ->jour());
            _majValeurs();
        });
        connect(vl.peremption.effacer, &QToolButton::clicked, this, [this, i, gen] {
            // Only the state is cleared here; _majValeurs then brings the chip back to its empty
            // text.
            etat_.setPeremption(_indexLigne(i, gen), std::nullopt);
            _majValeurs();
        });
    }
    auto* supprimer = new QToolButton(rang);
    supprimer->setObjectName(QStringLiteral("boutonSupprimerLigne"));
    supprimer->setText(QStringLiteral("✕"));
    supprimer->setToolTip(QStringLiteral("Retirer"));
    supprimer->setAutoRaise(true);
    supprimer->setFixedWidth(36);
    // The parity is fixed when the line is built: index 1 is shaded, index 2 is not. A removal
    // rebuilds all the lines with new indexes, so the shading keeps alternating.
    suivreTheme(rang, [rang, moins, plus, supprimer, impair = i % 2 != 0](const AppTheme& t) {
        if (impair) {
            QPalette p = rang->palette();
            p.setColor(QPalette::Window, t.fond);
            rang->setPalette(p);
        }
        for (QToolButton* b : {moins, plus})
            b->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: palette(highlighted-text); border-radius: 4px; font-weight: bold; }")
                                 .arg(t.accentFournisseur.name()));
        supprimer->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; font-size: 15px;").arg(t.erreur.name()));
    });
    connect(supprimer, &QToolButton::clicked, this, [this, i, gen] {
        const int k = _indexLigne(i, gen);
        if (k < 0) return;
        etat_.supprimerLigne(k);
        ++vues_->generationLignes;
        // Leaving a box of the removed line must not reach a line that took its place.
        QTimer::singleShot(0, this, [this] { _majPanier(); });
    });

    disposerLigne(rang, l.produit.nom, vl, qteBloc, supprimer, large_);
    v.lignesLayout->addWidget(rang);
    // Views are added in the order of the state's lines, so one index serves both lists;
    // _majValeurs and the expiry handler rely on it.
    v.vuesLignes.append(vl);
}

void BonCommandeForm::_majValeurs()
{
    Vues& v = *vues_;
    const AppTheme& t = AppTheme::courant();
    // Lines: values in place; a box keeps its text while it is what the state holds.
    for (int i = 0; i < v.vuesLignes.size() && i < etat_.lignes().size(); ++i) {
        const VueLigne& vl = v.vuesLignes.at(i);
        const LigneBonCommande& l = etat_.lignes().at(i);
        if (vl.produitId != l.produit.id) break;
        if (vl.qte->text() != l.texteQte) vl.qte->setText(l.texteQte);
        if (vl.prix && vl.prix->text() != l.textePrix) vl.prix->setText(l.textePrix);
        // The amount is computed from the state's numbers and not from the texts in the boxes: 3
        // units at 2.5 give 7.5.
        if (vl.montant) vl.montant->setText(Formatters::quantiteUneDecimale(l.qte * l.prixUnitaire));
        if (vl.peremption.puce) montrerDate(vl.peremption, l.datePeremption, t.primaire);
    }
    // Footer.
    v.total->setText(Formatters::montant(etat_.montantTotal()));
    v.libellePaye->setText(etat_.modePaiement == QLatin1String("credit") ? QStringLiteral("Avance versée")
                                                                       : QStringLiteral("Montant payé"));
    const double reste = etat_.reste();
    v.reste->setText(Formatters::montant(reste));
    // Anything still owed takes the error colour; zero or a negative rest takes the success
    // colour.
    const QString couleurReste = (reste > 0 ? t.erreur : t.succes).name();
    v.reste->setStyleSheet(QStringLiteral("color: %1;").arg(couleurReste));
    v.libelleReste->setStyleSheet(QStringLiteral("color: %1;").arg(couleurReste));
    v.paiement->setCurrentIndex(std::max(0, v.paiement->findData(etat_.modePaiement)));
    v.retire->setVisible(etat_.produitRetire());
    v.articles->setText(etat_.libelleArticles());
    v.unites->setText(etat_.libelleUnites());
    v.unites->setVisible(!etat_.lignes().isEmpty());
    const int n = int(etat_.lignes().size());
    v.pastille->setText(QString::number(n));
    v.pastille->setVisible(n > 0);
    // The button: its icon (narrow) or its icon and label (wide) give way to the spinner.
    const bool enCours = etat_.enregistrement;
    v.valider->setEnabled(etat_.peutValider() && !saisieVerrouillee_);
    const QString libelle = etat_.mode() == EtatBonCommande::Mode::modification ? QStringLiteral("Enregistrer les modifications")
                            : etat_.mode() == EtatBonCommande::Mode::direct     ? QStringLiteral("Valider la commande")
                                                                                : QStringLiteral("Valider le bon de commande");
    // While saving, the wide button loses its label and the spinner is centred in it. The narrow
    // one keeps its label, and the spinner stands where the icon was.
    v.valider->setText(enCours && piedLarge_ ? QString() : libelle);
    v.valider->setIcon(enCours ? QIcon() : iconeGlyphe(Glyphe::panier, AppTheme::courant().surPlein));
    v.anneau->setVisible(enCours);
    if (enCours) {
        // In the wide form, a 240 px button with a 20 px spinner puts it at 110. In the narrow
        // form it stays 18 px from the left edge.
        const int x = piedLarge_ ? (v.valider->width() - v.anneau->width()) / 2 : 18;
        v.anneau->move(x, (v.valider->height() - v.anneau->height()) / 2);
    }
}

void BonCommandeForm::_verrouillerSaisie(bool verrouille)
{
    if (!vues_ || !vues_->construit) return;
    Vues& v = *vues_;
    // While a direct order runs, and after its outcome was lost, the order stays as it was sent.
    for (QWidget* w : {static_cast<QWidget*>(v.fournisseur), static_cast<QWidget*>(v.date), static_cast<QWidget*>(v.paiement),
                       static_cast<QWidget*>(v.stockage), static_cast<QWidget*>(v.paye), v.lignes, v.saisie,
                       static_cast<QWidget*>(v.codeBarre), v.liste, static_cast<QWidget*>(v.nouveauProduit)})
        if (w) w->setEnabled(!verrouille);
    // Unlocking must not enable the button by itself: it also needs a chosen product.
    v.ajouter->setEnabled(!verrouille && etat_.produitSelectionne().has_value());
}

// --- actions ----------------------------------------------------------------------------------

void BonCommandeForm::_ajouter()
{
    if (saisieVerrouillee_) return;
    if (const std::optional<double> grande = etat_.quantiteAConfirmer()) {
        // The answer comes through the callback, so this function stops here and adds nothing
        // until the user agrees.
        demanderConfirmation(this, QStringLiteral("Grande quantité"), BorneQuantite::questionConfirmation(*grande),
                             QStringLiteral("Ajouter"), [this](bool oui) {
                                 if (oui) _ajouterConfirme();
                             });
        return;
    }
    _ajouterConfirme();
}

void BonCommandeForm::_ajouterConfirme()
{
    // Tested again because the form may have been locked while the question was open.
    if (saisieVerrouillee_) return;
    // A refusal only shows its message: the entry, the list and the cart are left as they are.
    if (const std::optional<QString> refus = etat_.ajouterLigne()) return _snack(*refus, true);
    if (etat_.produitSelectionne()) return; // no product chosen: nothing happened
    _majListe();
    _majSaisie();
    _majPanier();
    // The focus goes back to the barcode field, ready for the next product.
    vues_->codeBarre->setFocus(Qt::OtherFocusReason);
}

void BonCommandeForm::_rechercherCodeBarre()
{
    Vues& v = *vues_;
    // The text is copied before the field is cleared. Clearing comes ahead of the lock test, so a
    // code read while the form is locked is dropped and can't run into the next one.
    const QString texte = v.codeBarre->text();
    v.codeBarre->clear();
    if (saisieVerrouillee_) return;
    const EtatBonCommande::IssueCodeBarre issue = etat_.rechercherParCodeBarre(texte);
    switch (issue.nature) {
    case EtatBonCommande::IssueCodeBarre::Nature::vide:
        return;
    case EtatBonCommande::IssueCodeBarre::Nature::inconnu:
        _snack(issue.message, true);
        v.codeBarre->setFocus(Qt::OtherFocusReason);
        return;
    case EtatBonCommande::IssueCodeBarre::Nature::ajoute:
        // Only the cart changed. If the scan left the product ids as they were, _majPanier updates
        // the values without rebuilding the lines.
        _majPanier();
        v.codeBarre->setFocus(Qt::OtherFocusReason);
        return;
    case EtatBonCommande::IssueCodeBarre::Nature::selectionne:
        _majListe();
        _majSaisie();
        v.qte->setFocus(Qt::OtherFocusReason);
        // With the whole quantity selected, the first digit typed replaces it.
        v.qte->selectAll();
        return;
    }
}

void BonCommandeForm::_ouvrirNouveauProduit()
{
    if (!options_.onSaveProduit) return;
    // The dialog is wider when it also has to offer category creation. These widths are upper
    // limits, reduced by cadreBoite to the room there is.
    auto* d = new VoileNouveauProduit(this, options_.onCreerCategorie ? 760 : 640);
    d->setObjectName(QStringLiteral("dialogueNouveauProduit"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowTitle(QStringLiteral("Nouveau produit"));
    d->boite()->setProperty("carte", true);
    auto* v = new QVBoxLayout(d->boite());
    v->setContentsMargins(0, 0, 0, 0);
    NouveauProduitScreen::Options o;
    o.categories = options_.categories;
    o.etages = options_.etages;
    o.magasinActif = options_.magasinActif;
    o.seuilStockMinimumDefaut = options_.seuilStockMinimumDefaut;
    o.etageBoutiqueActif = options_.etageBoutiqueActif;
    o.etageMagasinActif = options_.etageMagasinActif;
    o.conditionnementActif = options_.conditionnementActif;
    o.qteColisActif = options_.qteColisActif;
    // Unlike the options around it, this one is not taken from the form's own: a product created
    // from here never gets an initial stock.
    o.stockInitialAutorise = false;
    o.creerCategorie = options_.onCreerCategorie;
    auto* form = new NouveauProduitScreen(std::move(o), options_.onSaveProduit, d->boite());
    v->addWidget(form);
    // The new product reaches the list when the opener passes its new catalogue.
    connect(form, &NouveauProduitScreen::ferme, d, [d](bool ok) { ok ? d->accept() : d->reject(); });
    // open() returns at once while the dialog stays up, so it can't be a local object; it lives on
    // the heap and WA_DeleteOnClose frees it.
    d->open();
}
