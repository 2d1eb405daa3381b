/*
 * Builds the payment footer, lays it out and turns edits into callbacks; the amounts come from
 * outside. An edit runs the `saisie` callback, the screen reads the raw texts with saisie(), and
 * afficher() takes the computed results, writes the labels and shows or hides rows. The two
 * discount fields mirror each other under the `sync_` flag, and `remiseParPourcent_` remembers
 * which one leads when the total changes. The four amount fields also pass through an event
 * filter, where `modifies_` tells real edits from mere focus changes. disposer() moves the same
 * widgets between a stacked and a side-by-side layout.
 */
#include "screens/vente/panneau_paiement.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "screens/shared/formateur_saisie.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/suivi_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/montant_formatter.h"
#include "screens/vente/corps_vente.h"
#include "screens/vente/couleurs_vente.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStackedWidget>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr int largeurLibelle = 120;

// The name given here is the key valeur() looks up later: "especes" becomes the object name
// "valeur_especes". The label stays blank until afficher() writes its text.
QLabel* valeurNommee(QWidget* parent, const QString& nom, bool grand = false)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QStringLiteral("valeur_") + nom);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont f = l->font();
    f.setBold(true);
    // On a 10 point base font the large variant comes out at 14 points.
    if (grand) f.setPointSizeF(f.pointSizeF() * 1.4);
    l->setFont(f);
    return l;
}

// A row: a label in its column, then the value or the field.
QWidget* rangee(QWidget* parent, QLabel* libelle, QWidget* valeur, bool colonneFixe = true)
{
    // Adding the label and the value to the layout makes this row their parent, whatever parent
    // they were built with. afficher() relies on it to hide a whole row through the field's
    // parentWidget().
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 1, 0, 1);
    // With the fixed column the values of successive rows start at the same place; without it the
    // label keeps its natural width.
    if (colonneFixe) libelle->setFixedWidth(largeurLibelle);
    h->addWidget(libelle);
    h->addWidget(valeur, 1);
    return w;
}

QLineEdit* champMontant(QWidget* parent, const QString& nom, const QString& initial)
{
    auto* c = new QLineEdit(initial, parent);
    c->setObjectName(nom);
    c->setAlignment(Qt::AlignRight);
    // The hint only steers on-screen keyboards; it does not filter what a physical keyboard types.
    c->setInputMethodHints(Qt::ImhDigitsOnly);
    attacherFormateur(c, std::make_shared<MontantFormatter>());
    return c;
}

} // namespace

// The order matters: brancherSaisies() connects fields that the build steps create, and disposer()
// places the blocks, the rule and the button. Connecting after the building also means that the
// fields' initial texts run no callback.
PanneauPaiement::PanneauPaiement(RappelsPaiement rappels, QWidget* parent)
    : QWidget(parent), rappels_(std::move(rappels))
{
    setObjectName(QStringLiteral("panneauPaiement"));
    racine_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
    racine_->setContentsMargins(12, 8, 12, 8);
    construireTotaux();
    construirePaiement();
    // Used in the stacked layout only, between the two blocks; disposer() hides it when they stand
    // side by side.
    regleBlocs_ = regleVente(this);
    construireBoutonEncaisser();
    brancherSaisies();
    disposer();
}

// The totals: products, the discount, the account's balance used, the amount to pay.
void PanneauPaiement::construireTotaux()
{
    totaux_ = new QWidget(this);
    auto* t = new QVBoxLayout(totaux_);
    t->setContentsMargins(0, 0, 0, 0);
    t->setSpacing(4);
    t->addWidget(rangee(totaux_, new QLabel(QStringLiteral("Total produits"), totaux_),
                        valeurNommee(totaux_, QStringLiteral("totalProduits")), false));
    // Kept in a member so that afficher() can hide the rule along with the discount's row; left
    // alone, it would sit directly against the next rule.
    regleRemise_ = regleVente(totaux_);
    t->addWidget(regleRemise_);
    construireLigneRemise();
    t->addWidget(ligneRemise_);
    erreurRemise_ = new QLabel(QStringLiteral("Remise invalide : saisissez un nombre."), totaux_);
    erreurRemise_->setObjectName(QStringLiteral("erreurRemise"));
    erreurRemise_->setProperty("role", "erreurChamp");
    erreurRemise_->setStyleSheet(QStringLiteral("color: %1;").arg(CouleursVente::rouge().name()));
    erreurRemise_->hide();
    t->addWidget(erreurRemise_);
    regleCredit_ = regleVente(totaux_);
    t->addWidget(regleCredit_);
    ligneCredit_ = rangee(totaux_, new QLabel(QStringLiteral("Solde compte utilisé"), totaux_),
                          valeurNommee(totaux_, QStringLiteral("creditCompte")), false);
    t->addWidget(ligneCredit_);
    // No member keeps this rule: it stays in view whichever of the rows above are hidden.
    t->addWidget(regleVente(totaux_));
    t->addWidget(rangee(totaux_, new QLabel(QStringLiteral("Total à régler"), totaux_),
                        valeurNommee(totaux_, QStringLiteral("netARegler"), true), false));
    t->addStretch();
}

// The discount's line: its percentage and its amount, each of which leads the other.
void PanneauPaiement::construireLigneRemise()
{
    ligneRemise_ = new QWidget(totaux_);
    auto* r = new QHBoxLayout(ligneRemise_);
    r->setContentsMargins(0, 0, 0, 0);
    auto* iconeRemise = new QLabel(ligneRemise_);
    iconeRemise->setObjectName(QStringLiteral("iconeRemise"));
    // The colour is baked into the pixmap, so a theme change needs the glyph drawn again, not just
    // restyled.
    suivreTheme(iconeRemise, [iconeRemise](const AppTheme& t) {
        iconeRemise->setPixmap(pixmapGlyphe(Glyphe::remise, 18, t.texteSecondaire));
    });
    r->addWidget(iconeRemise);
    r->addWidget(new QLabel(QStringLiteral("Remise"), ligneRemise_));
    r->addStretch();
    // Neither discount field gets the amount formatter or the event filter: a click does not empty
    // them, and leaving one empty does not put "0" in it.
    remisePct_ = new QLineEdit(ligneRemise_);
    remisePct_->setObjectName(QStringLiteral("champRemisePourcent"));
    remisePct_->setFixedWidth(70);
    remisePct_->setAlignment(Qt::AlignRight);
    remisePct_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    r->addWidget(remisePct_);
    r->addWidget(new QLabel(QStringLiteral("%"), ligneRemise_));
    remiseMontant_ = new QLineEdit(ligneRemise_);
    remiseMontant_->setObjectName(QStringLiteral("champRemiseMontant"));
    remiseMontant_->setFixedWidth(110);
    remiseMontant_->setAlignment(Qt::AlignRight);
    remiseMontant_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    r->addWidget(remiseMontant_);
    r->addWidget(new QLabel(QStringLiteral("FCFA"), ligneRemise_));
}

// The payment: the amount paid, the methods, then the cash or credit rows.
void PanneauPaiement::construirePaiement()
{
    paiement_ = new QWidget(this);
    auto* p = new QVBoxLayout(paiement_);
    p->setContentsMargins(0, 0, 0, 0);
    p->setSpacing(3);
    libelleMontantPaye_ = new QLabel(QStringLiteral("Le client a payé"), paiement_);
    // The amount paid starts empty while the shares start at "0"; reinitialiser() brings back that
    // same state.
    montantPaye_ = champMontant(paiement_, QStringLiteral("champMontantPaye"), {});
    p->addWidget(rangee(paiement_, libelleMontantPaye_, montantPaye_));
    construireMethodes();
    p->addWidget(methodes_);
    construireBlocsReste();
    p->addWidget(blocsReste_);
    p->addStretch();
    // Why a checkout's write takes long (setAttenteEcriture), under the payment fields.
    attente_ = new QLabel(paiement_);
    attente_->setObjectName(QStringLiteral("attenteEnregistrement"));
    // Plain text keeps Qt from reading a message as markup.
    attente_->setTextFormat(Qt::PlainText);
    attente_->setWordWrap(true);
    attente_->hide();
    // Added after the stretch, the message sits at the bottom of the block and takes no room while
    // hidden.
    p->addWidget(attente_);
}

// The methods' rows: cash (computed), mobile money and card (typed).
void PanneauPaiement::construireMethodes()
{
    methodes_ = new QWidget(paiement_);
    auto* m = new QVBoxLayout(methodes_);
    m->setContentsMargins(0, 0, 0, 0);
    m->setSpacing(2);
    auto* titreMethodes = new QLabel(QStringLiteral("Méthode de règlement"), methodes_);
    titreMethodes->setProperty("role", "secondaire");
    m->addWidget(titreMethodes);
    m->addWidget(rangee(methodes_, new QLabel(QStringLiteral("Espèces"), methodes_),
                        valeurNommee(methodes_, QStringLiteral("especes"))));
    mobile_ = champMontant(methodes_, QStringLiteral("champMobile"), QStringLiteral("0"));
    // The row is kept as well as the field, because the settings hide the label and the field
    // together.
    ligneMobile_ = rangee(methodes_, new QLabel(QStringLiteral("Mobile Money"), methodes_), mobile_);
    m->addWidget(ligneMobile_);
    carte_ = champMontant(methodes_, QStringLiteral("champCarte"), QStringLiteral("0"));
    ligneCarte_ = rangee(methodes_, new QLabel(QStringLiteral("Carte"), methodes_), carte_);
    m->addWidget(ligneCarte_);
}

void PanneauPaiement::construireBlocsReste()
{
    // The cash and credit rows share one place; the rows that come with an amount paid take
    // their height from the cart above the panel, and "Encaisser" stands at the panel's
    // bottom: typing an amount never moves it under the pointer.
    blocsReste_ = new QStackedWidget(paiement_);
    blocsReste_->setObjectName(QStringLiteral("blocsReste"));

    blocCash_ = new QWidget(paiement_);
    auto* c = new QVBoxLayout(blocCash_);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(2);
    c->addWidget(rangee(blocCash_, new QLabel(QStringLiteral("Vous lui devez"), blocCash_),
                        valeurNommee(blocCash_, QStringLiteral("vousLuiDevez"))));
    libelleVersCompte_ = new QLabel(QStringLiteral("Avoir"), blocCash_);
    versCompte_ = champMontant(blocCash_, QStringLiteral("champVersCompte"), QStringLiteral("0"));
    c->addWidget(rangee(blocCash_, libelleVersCompte_, versCompte_));
    c->addWidget(rangee(blocCash_, new QLabel(QStringLiteral("Montant rendu"), blocCash_),
                        valeurNommee(blocCash_, QStringLiteral("montantRendu"))));
    // The stack takes over the page as its child and shows one page at a time, so afficher() only
    // has to pick the current one.
    blocsReste_->addWidget(blocCash_);
    blocCredit_ = new QWidget(paiement_);
    auto* cr = new QVBoxLayout(blocCredit_);
    cr->setContentsMargins(0, 0, 0, 0);
    cr->addWidget(rangee(blocCredit_, new QLabel(QStringLiteral("Reste à payer"), blocCredit_),
                         valeurNommee(blocCredit_, QStringLiteral("resteAPayer"))));
    // The stretch holds the single credit row at the top of a page that shares its space with the
    // taller cash page.
    cr->addStretch();
    blocsReste_->addWidget(blocCredit_);
}

void PanneauPaiement::construireBoutonEncaisser()
{
    // The checkout button: the till glyph over "Encaisser", or a small spinner while a
    // checkout's write runs.
    encaisser_ = new BoutonIconeDessus(iconeEncaisser(), QStringLiteral("Encaisser"), this);
    encaisser_->setObjectName(QStringLiteral("boutonEncaisser"));
    encaisser_->setProperty("plein", true);
    // A small padding: the glyph and the text above each other fit the narrow layouts' 48 px.
    const TeinteRole& succes = roleCouleur(RoleCouleur::succes);
    encaisser_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %3; font-weight: bold; "
                                             "border-radius: 6px; padding: 3px 8px; } QPushButton:disabled { background: %2; }")
                                  .arg(succes.plein.name(), CouleursVente::gris().name(), succes.surPlein.name()));
    encaisser_->setMinimumHeight(48);
    encaisser_->setIconSize(QSize(24, 24));
    connect(encaisser_, &QPushButton::clicked, this, [this] {
        // The callback can be empty, since oublierRappels() clears all three, and calling an empty
        // std::function throws.
        if (rappels_.encaisser) rappels_.encaisser();
    });
    // A child of the button outside any layout, so setEncaissementEnCours() has to place it by
    // hand.
    rouet_ = new QProgressBar(encaisser_);
    rouet_->setObjectName(QStringLiteral("rouetEncaissement"));
    // An equal minimum and maximum put a QProgressBar in its busy mode, which moves without
    // showing a value.
    rouet_->setRange(0, 0);
    rouet_->setTextVisible(false);
    rouet_->setFixedSize(40, 6);
    rouet_->hide();
}

// Every amount field tells the screen it changed; the discount's two fields follow each other.
void PanneauPaiement::brancherSaisies()
{
    for (QLineEdit* champ : {montantPaye_, mobile_, carte_, versCompte_}) {
        champ->installEventFilter(this);
        // textEdited fires for the user's typing and not for setText(), so the texts written by
        // reinitialiser() do not count as edits by the cashier.
        connect(champ, &QLineEdit::textEdited, this, [this, champ] { modifies_.insert(champ); });
        // textChanged fires for changes made by code as well, so a field emptied by a click or put
        // back to "0" also reaches the screen.
        connect(champ, &QLineEdit::textChanged, this, [this] {
            if (rappels_.saisie) rappels_.saisie();
        });
    }
    connect(remisePct_, &QLineEdit::textChanged, this, [this] {
        // A change made under `sync_` is an echo of the other field and must not take the lead.
        // Typing 10 in the percentage sets the lead to true and writes the amount; that write
        // enters the amount's handler with `sync_` true, which leaves the lead alone and writes
        // nothing back.
        if (!sync_) remiseParPourcent_ = true;
        syncPourcentVersMontant();
        // This runs under `sync_` too, so an edit that also changes the other field tells the
        // screen twice, both times with the two texts already in place.
        if (rappels_.saisie) rappels_.saisie();
    });
    connect(remiseMontant_, &QLineEdit::textChanged, this, [this] {
        if (!sync_) remiseParPourcent_ = false;
        syncMontantVersPourcent();
        if (rappels_.saisie) rappels_.saisie();
    });
}

// Drawn again at each call, so the glyph takes the colour of the theme current at that moment.
QIcon PanneauPaiement::iconeEncaisser()
{
    return iconeGlyphe(Glyphe::caisse, AppTheme::courant().surPlein);
}

// Searches the whole tree of children and returns null for an unknown name. afficher() uses the
// result unchecked, so its names must match those given to valeurNommee().
QLabel* PanneauPaiement::valeur(const QString& nom) const
{
    return findChild<QLabel*>(QStringLiteral("valeur_") + nom);
}

SaisiePaiement PanneauPaiement::saisie() const
{
    // The members are filled by position, so this order must match their declaration in
    // SaisiePaiement: with six strings, the compiler would not notice a swap. The texts go out as
    // they stand, unparsed.
    return {remisePct_->text(), remiseMontant_->text(), montantPaye_->text(),
            mobile_->text(),    carte_->text(),         versCompte_->text()};
}

void PanneauPaiement::afficher(const MontantsPaiement& m, const ReglagesVente& reglages, bool modeCompte, bool credit)
{
    // The new total is stored before suivreTotal() because this method can be re-entered:
    // rewriting the following discount field runs `saisie`, and an afficher() called from there
    // finds the total unchanged and fills the labels. The outer call then stops, since its `m` was
    // computed from the discount before that rewrite.
    if (m.total != totalBoisson_) {
        totalBoisson_ = m.total;
        // The discount follows the cart: the change it makes is shown by the screen again.
        if (suivreTotal()) return;
    }
    valeur(QStringLiteral("totalProduits"))->setText(Formatters::montant(m.total));
    ligneRemise_->setVisible(reglages.remiseActivee);
    regleRemise_->setVisible(reglages.remiseActivee);
    erreurRemise_->setVisible(reglages.remiseActivee && m.remiseInvalide);
    // The row and its rule appear for a positive amount only, so an unused balance is not shown as
    // a subtraction of zero.
    const bool avecCredit = m.soldeUtilise > 0;
    ligneCredit_->setVisible(avecCredit);
    regleCredit_->setVisible(avecCredit);
    valeur(QStringLiteral("creditCompte"))->setText(QStringLiteral("- ") + Formatters::montant(m.soldeUtilise));
    valeur(QStringLiteral("netARegler"))->setText(Formatters::montant(m.netARegler));

    libelleMontantPaye_->setText(credit ? QStringLiteral("Avance payée") : QStringLiteral("Le client a payé"));
    const bool paye = m.montantPaye > 0;
    // With nothing paid there is nothing to split, so the methods go as one block; the settings
    // then decide which rows exist inside it.
    methodes_->setVisible(paye);
    ligneMobile_->setVisible(reglages.mobileMoneyActif);
    ligneCarte_->setVisible(reglages.carteActif);
    valeur(QStringLiteral("especes"))->setText(Formatters::montant(m.especesVal));
    blocsReste_->setCurrentWidget(credit ? blocCredit_ : blocCash_);
    libelleVersCompte_->setText(modeCompte ? QStringLiteral("Vers compte") : QStringLiteral("Avoir"));
    // The parent is the row made by rangee(), so the label goes with the field. On a cash sale
    // with nothing paid, the amounts due and returned stay in view without it.
    versCompte_->parentWidget()->setVisible(!credit && paye);
    valeur(QStringLiteral("vousLuiDevez"))->setText(Formatters::montant(m.vousLuiDevez));
    valeur(QStringLiteral("montantRendu"))->setText(Formatters::montant(m.montantRendu));
    valeur(QStringLiteral("resteAPayer"))->setText(Formatters::montant(m.resteAPayer));
}

void PanneauPaiement::reinitialiser()
{
    remiseParPourcent_ = true;
    // Without the flag, clearing the percentage would recompute the amount, and clearing the
    // amount would give it the lead. The changes on the way still run `saisie` with the fields
    // half reset; the call at the end reports the finished state, even when no text changed.
    sync_ = true;
    // Edits of the sale just ended are forgotten, so the keyboard leaving a field later is not
    // taken as the end of one of them.
    modifies_.clear();
    montantPaye_->clear();
    for (QLineEdit* champ : {mobile_, carte_, versCompte_}) champ->setText(QStringLiteral("0"));
    remisePct_->clear();
    remiseMontant_->clear();
    sync_ = false;
    if (rappels_.saisie) rappels_.saisie();
}

void PanneauPaiement::initialiserRemise(const QString& pourcent, double total)
{
    // Stored before the text changes, because the percentage's handler computes the amount from
    // it.
    totalBoisson_ = total;
    remiseParPourcent_ = true;
    if (pourcent.isEmpty()) {
        // Under the flag, emptying the amount does not take the lead away from the percentage.
        sync_ = true;
        remisePct_->clear();
        remiseMontant_->clear();
        sync_ = false;
    } else {
        // `sync_` stays down here: the change signal runs the percentage's handler, which fills in
        // the amount and calls `saisie`.
        remisePct_->setText(pourcent);
    }
}

// Returns true only when the following field changed and a `saisie` callback was there to hear it.
// In the other cases afficher() must go on and write the labels itself.
bool PanneauPaiement::suivreTotal()
{
    // The field last typed (or the default percentage) stays; the other one is computed
    // again for the new total.
    QLineEdit* source = remiseParPourcent_ ? remisePct_ : remiseMontant_;
    QLineEdit* cible = remiseParPourcent_ ? remiseMontant_ : remisePct_;
    // An empty leading field means there is no discount to carry over to the new total.
    if (source->text().trimmed().isEmpty()) return false;
    const QString texte =
        remiseParPourcent_
            ? ReglesPaiement::pourcentVersMontant(remisePct_->text(), totalBoisson_, ReglesPaiement::venteDirecte)
            : ReglesPaiement::montantVersPourcent(remiseMontant_->text(), totalBoisson_, ReglesPaiement::venteDirecte);
    // setText() with the same text emits no textChanged, so the screen would not be called;
    // returning true here would leave the labels unwritten.
    if (texte == cible->text()) return false;
    sync_ = true;
    cible->setText(texte); // tells the screen, which shows the amounts again
    sync_ = false;
    return bool(rappels_.saisie);
}

void PanneauPaiement::syncPourcentVersMontant()
{
    // Reached while the other field is writing this one: going on would convert the result back
    // over what the cashier typed.
    if (sync_) return;
    sync_ = true;
    remiseMontant_->setText(ReglesPaiement::pourcentVersMontant(remisePct_->text(), totalBoisson_,
                                                                  ReglesPaiement::venteDirecte));
    sync_ = false;
}

void PanneauPaiement::syncMontantVersPourcent()
{
    if (sync_) return;
    sync_ = true;
    remisePct_->setText(ReglesPaiement::montantVersPourcent(remiseMontant_->text(), totalBoisson_,
                                                                  ReglesPaiement::venteDirecte));
    sync_ = false;
}

void PanneauPaiement::setAvecBouton(bool avec)
{
    // Remembered because disposer() applies the choice again each time it lays the panel out.
    avecBouton_ = avec;
    encaisser_->setVisible(avec);
}

void PanneauPaiement::setBoutonActif(bool actif)
{
    encaisser_->setEnabled(actif);
}

// With both flags true the spinner replaces the text and the icon; with `enCours` alone the button
// reads as usual but is disabled. When `enCours` is false the look comes back, but the button is
// not enabled again: that is left to setBoutonActif().
void PanneauPaiement::setEncaissementEnCours(bool enCours, bool ecriture)
{
    const bool occupe = enCours && ecriture;
    encaisser_->setText(occupe ? QString() : QStringLiteral("Encaisser"));
    encaisser_->setIcon(occupe ? QIcon() : iconeEncaisser());
    // Centred from the button's present size: in a button of 130 by 72, the 40 by 6 spinner goes
    // to (45, 33).
    rouet_->move((encaisser_->width() - rouet_->width()) / 2, (encaisser_->height() - rouet_->height()) / 2);
    rouet_->setVisible(occupe);
    if (enCours) encaisser_->setEnabled(false);
}

void PanneauPaiement::setAttenteEcriture(const QString& texte)
{
    attente_->setText(texte);
    attente_->setVisible(!texte.isEmpty());
}

// Covers the fields only, not the button. The event filter tests the same read-only state, so a
// click does not empty a locked field.
void PanneauPaiement::setVerrouille(bool verrouille)
{
    for (QLineEdit* champ : {remisePct_, remiseMontant_, montantPaye_, mobile_, carte_, versCompte_})
        champ->setReadOnly(verrouille);
}

bool PanneauPaiement::eventFilter(QObject* objet, QEvent* evenement)
{
    auto* champ = qobject_cast<QLineEdit*>(objet);
    if (champ && !champ->isReadOnly()) {
        if (evenement->type() == QEvent::MouseButtonPress) {
            // clear() does not emit textEdited, so the edit is recorded here. A click on an
            // already empty field removes nothing and is not recorded, so leaving it again changes
            // nothing.
            if (!champ->text().isEmpty()) modifies_.insert(champ);
            champ->clear();
        } else if (evenement->type() == QEvent::FocusOut) {
            // Another window taking the keyboard (or this one closing) is not the cashier leaving
            // the field: the field keeps what was typed for when the window comes back.
            const bool fenetreQuittee =
                static_cast<QFocusEvent*>(evenement)->reason() == Qt::ActiveWindowFocusReason;
            // The panel moved between layouts, the window resized, a tab shown: the keyboard
            // leaves a field the cashier did not touch, which keeps its text and the sale's mode.
            if (!fenetreQuittee && modifies_.remove(champ)) {
                // remove() both tests and drops the mark, so one edit is answered once; when the
                // window itself loses the keyboard, the mark stays for the real departure. A field
                // holding 5000 that is clicked and left without typing ends at "0".
                if (champ->text().trimmed().isEmpty()) champ->setText(QStringLiteral("0"));
                if (champ == montantPaye_ && rappels_.montantPayeQuitte) {
                    // After the focus has moved, so that a click on "Encaisser" sees the new mode.
                    rappels_.montantPayeQuitte();
                }
            }
        }
    }
    // The base class does not swallow the event, so the field still handles the click or the focus
    // change itself.
    return QWidget::eventFilter(objet, evenement);
}

void PanneauPaiement::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    disposer();
}

// Runs at each resize but rebuilds only when the width crosses 700 px. `premiere_` forces the
// first pass: `large_` starts false, so a panel that begins narrow would otherwise not be laid
// out.
void PanneauPaiement::disposer()
{
    const bool large = width() >= largeurCoteACote;
    if (large == large_ && !premiere_) return;
    premiere_ = false;
    // Emptying the layout below deletes its items, not the widgets: these remain children of the
    // panel, keep their texts and are placed again.
    large_ = large;
    while (QLayoutItem* item = racine_->takeAt(0)) delete item;
    if (large) {
        racine_->setDirection(QBoxLayout::LeftToRight);
        totaux_->setFixedWidth(320);
        paiement_->setFixedWidth(240);
        encaisser_->setFixedSize(130, 72);
        racine_->addWidget(totaux_);
        racine_->addStretch();
        racine_->addWidget(paiement_);
        racine_->addWidget(encaisser_, 0, Qt::AlignBottom);
        regleBlocs_->hide();
    } else {
        racine_->setDirection(QBoxLayout::TopToBottom);
        // setFixedWidth() sets both bounds, so both must be released here, or the blocks would
        // keep their side-by-side widths.
        totaux_->setMinimumWidth(0);
        totaux_->setMaximumWidth(QWIDGETSIZE_MAX);
        paiement_->setMinimumWidth(0);
        paiement_->setMaximumWidth(QWIDGETSIZE_MAX);
        // The equal height bounds hold the button at 48 px while its width follows the panel.
        encaisser_->setMinimumSize(0, 48);
        encaisser_->setMaximumSize(QWIDGETSIZE_MAX, 48);
        racine_->addWidget(totaux_);
        racine_->addWidget(regleBlocs_);
        racine_->addWidget(paiement_);
        racine_->addWidget(encaisser_);
        regleBlocs_->show();
    }
    // Applied after either layout, so a button turned off with setAvecBouton(false) stays hidden
    // when the panel changes form.
    encaisser_->setVisible(avecBouton_);
}
