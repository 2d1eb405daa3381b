/*
 * Builds the stock screen's dialogs: correcting a quantity, editing a scale code, choosing a date
 * or a packaging, showing or hiding columns, and managing lists of names. They store nothing
 * themselves: the caller's functions receive the result, and the ones that write a correction, an
 * addition or a deletion also get a continuation to call with the outcome. Until that answer
 * comes, the form's entries or the button concerned are disabled, and a QPointer covers the case
 * where the widget has gone in the meantime. The dialogs created here delete themselves on
 * closing, so their handlers copy the outside values they need later.
 */
#include "screens/stock/onglets/dialogues_stock.h"

#include "screens/shared/app_theme.h"
#include "core/utils/borne_quantite.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "core/utils/montant_formatter.h"
#include "screens/shared/responsive.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/dialogue_confirmation.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/texte_brut.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Tags the label through the dynamic property "role" instead of styling it here.
QLabel* titreDialogue(const QString& texte, QWidget* parent)
{
    auto* l = new QLabel(texte, parent);
    l->setProperty("role", "titre");
    return l;
}

QFrame* separateur(QWidget* parent)
{
    auto* f = new QFrame(parent);
    f->setFrameShape(QFrame::HLine);
    return f;
}

// The button closes with reject(), even in dialogs whose changes were already passed on at each
// click; rejection undoes nothing there. The caller still has to add the box to a layout.
QDialogButtonBox* boutonFermer(QDialog* d)
{
    auto* b = new QDialogButtonBox(d);
    auto* fermer = b->addButton(QStringLiteral("Fermer"), QDialogButtonBox::RejectRole);
    fermer->setObjectName(QStringLiteral("boutonFermer"));
    QObject::connect(b, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return b;
}

} // namespace

// --- stock correction ------------------------------------------------------------------

FormCorrectionStock::FormCorrectionStock(const StockProduit& produit, const QString& stock, double quantiteActuelle,
                                         std::function<void(double, const QString&, Suite<bool>)> valider,
                                         QWidget* parent)
    : QDialog(parent), valider_(std::move(valider))
{
    setObjectName(QStringLiteral("formCorrectionStock"));
    // The form frees itself when closed, so it must be created with new, and code that runs after
    // a wait must not assume that it still exists.
    setAttribute(Qt::WA_DeleteOnClose);
    // A stock key other than "magasin" is shown as Boutique.
    const QString lieu = stock == QLatin1String("magasin") ? QStringLiteral("Magasin") : QStringLiteral("Boutique");
    setWindowTitle(QStringLiteral("Corriger le stock (") + lieu + QLatin1Char(')'));
    // 40 pixels are added to the helper's answer: 340 gives a fixed width of 380.
    setFixedWidth(int(responsiveDialogWidth(parent, 340)) + 40);
    auto* v = new QVBoxLayout(this);
    auto* titre = titreDialogue(QStringLiteral("✎ Corriger le stock (") + lieu + QLatin1Char(')'), this);
    titre->setObjectName(QStringLiteral("titreCorrection"));
    v->addWidget(titre);
    auto* boite = new QFrame(this);
    boite->setProperty("carte", true);
    auto* hb = new QHBoxLayout(boite);
    // The label is rich text for the sake of the bold, so the name is escaped; one such as "A < B"
    // could otherwise be read as markup.
    auto* nom = new QLabel(QStringLiteral("<b>") + produit.nom.toHtmlEscaped() + QStringLiteral("</b>"), boite);
    nom->setTextFormat(Qt::RichText);
    hb->addWidget(nom, 1);
    auto* actuel = libelleBrut(new QLabel(
        QStringLiteral("Actuel : ") + Formatters::quantiteUneDecimale(quantiteActuelle) + QLatin1Char(' ') + produit.unite, boite));
    actuel->setObjectName(QStringLiteral("quantiteActuelle"));
    hb->addWidget(actuel);
    v->addWidget(boite);
    quantite_ = new QLineEdit(Formatters::quantiteUneDecimale(quantiteActuelle), this);
    quantite_->setObjectName(QStringLiteral("champQuantite"));
    quantite_->setPlaceholderText(QStringLiteral("Nouvelle quantité *"));
    v->addWidget(quantite_);
    motif_ = new QLineEdit(this);
    motif_->setObjectName(QStringLiteral("champMotif"));
    motif_->setPlaceholderText(QStringLiteral("Motif de la correction *"));
    v->addWidget(motif_);
    erreur_ = new QLabel(this);
    erreur_->setObjectName(QStringLiteral("erreurCorrection"));
    erreur_->setProperty("role", "erreurChamp");
    erreur_->hide();
    v->addWidget(erreur_);
    auto* boutons = new QDialogButtonBox(this);
    auto* annuler = boutons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    annuler->setObjectName(QStringLiteral("boutonAnnuler"));
    // ActionRole does not make the box emit accepted, so a click leaves the form open: soumettre
    // checks the entries first, and the answer to the write closes it.
    enregistrer_ = boutons->addButton(QStringLiteral("Enregistrer"), QDialogButtonBox::ActionRole);
    enregistrer_->setObjectName(QStringLiteral("boutonEnregistrer"));
    enregistrer_->setDefault(true);
    connect(boutons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The lambda drops the checked flag that clicked carries; a direct connection would pass it as
    // grandeQuantiteConfirmee.
    connect(enregistrer_, &QPushButton::clicked, this, [this] { soumettre(); });
    v->addWidget(boutons);
    quantite_->setFocus();
}

// isHidden() reads the label's own state, so the message is returned even while the form itself is
// not on screen. A hidden label keeps its old text, hence the empty string.
QString FormCorrectionStock::erreur() const { return erreur_->isHidden() ? QString() : erreur_->text(); }

// Checks run in order: number, column limit, motif, then the confirmation, which needs a reply.
// Each refusal returns before anything is locked, so the user can correct the entry and submit
// again. grandeQuantiteConfirmee is true on the second pass, after a yes.
void FormCorrectionStock::soumettre(bool grandeQuantiteConfirmee)
{
    // A second submission while the answer is pending would call valider_ twice for one
    // correction.
    if (enCours_) return;
    const MontantLu lu = lireMontant(quantite_->text());
    // Zero passes, so a stock can be corrected down to nothing; a negative number or a text that
    // is not a number stops here.
    if (!lu.estNombre() || lu.valeur < 0) {
        erreur_->setText(QStringLiteral("Quantité invalide"));
        erreur_->show();
        return;
    }
    // horsColonne refuses the quantity outright, while aConfirmer waits until the motif has been
    // checked.
    const BorneQuantite::Verdict verdict = BorneQuantite::juger(lu.valeur);
    if (verdict == BorneQuantite::Verdict::horsColonne) {
        erreur_->setText(BorneQuantite::messageHorsColonne());
        erreur_->show();
        return;
    }
    // Trimmed before the test, so a motif made of spaces counts as missing.
    const QString motif = motif_->text().trimmed();
    if (motif.isEmpty()) {
        erreur_->setText(QStringLiteral("Le motif est obligatoire"));
        erreur_->show();
        return;
    }
    // Asked last, so the question appears for an entry that is otherwise valid. A yes runs the
    // whole method again with the flag set, rereading the fields and repeating the checks; a no
    // leaves the form as it was.
    if (verdict == BorneQuantite::Verdict::aConfirmer && !grandeQuantiteConfirmee) {
        demanderConfirmation(this, QStringLiteral("Grande quantité"), BorneQuantite::questionConfirmation(lu.valeur),
                             QStringLiteral("Enregistrer"), [this](bool oui) {
                                 if (oui) soumettre(true);
                             });
        return;
    }
    enCours_ = true;
    erreur_->hide();
    // The entries stay as sent until the screen's answer closes the form (after a lost answer,
    // once retried or given up).
    quantite_->setEnabled(false);
    motif_->setEnabled(false);
    enregistrer_->setEnabled(false);
    enregistrer_->setText(QStringLiteral("…"));
    // Annuler stays usable during the wait and closing deletes the form, so the answer may arrive
    // after it has gone; the QPointer is then null. The bool is not looked at: either answer
    // closes the form as accepted.
    QPointer<FormCorrectionStock> moi(this);
    valider_(lu.valeur, motif, [moi](bool) {
        if (moi) moi->accept();
    });
}

// --- code balance, date, packaging -----------------------------------------------------

void editerCodeBalance(QWidget* parent, const QString& actuel, std::function<void(const QString&)> suite)
{
    auto* d = new QDialog(parent);
    d->setObjectName(QStringLiteral("dialogueCodeBalance"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowTitle(QStringLiteral("Code balance"));
    auto* v = new QVBoxLayout(d);
    v->addWidget(titreDialogue(QStringLiteral("Code balance"), d));
    auto* explication = new QLabel(QStringLiteral("Code article (5 chiffres) encodé par la balance à étiquettes pour ce "
                                                  "produit — sert à le retrouver au scan."),
                                   d);
    explication->setWordWrap(true);
    v->addWidget(explication);
    auto* libelle = new QLabel(QStringLiteral("Code balance"), d);
    libelle->setProperty("role", "secondaire");
    v->addWidget(libelle);
    auto* champ = new QLineEdit(actuel, d);
    champ->setObjectName(QStringLiteral("champCodeBalance"));
    // This limit and the "/10" of the counter below go together and have to change together.
    champ->setMaxLength(10);
    // A hint for on-screen keyboards, not a filter on the characters typed.
    champ->setInputMethodHints(Qt::ImhDigitsOnly);
    auto* compteur = new QLabel(d);
    compteur->setAlignment(Qt::AlignRight);
    // Called once by hand because the text given to the constructor was set before the connection:
    // "12345" starts at 5/10.
    auto majCompteur = [compteur, champ] { compteur->setText(QStringLiteral("%1/10").arg(champ->text().size())); };
    majCompteur();
    QObject::connect(champ, &QLineEdit::textChanged, compteur, majCompteur);
    v->addWidget(champ);
    v->addWidget(compteur);
    auto* boutons = new QDialogButtonBox(d);
    boutons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("boutonAnnuler"));
    auto* ok = boutons->addButton(QStringLiteral("Enregistrer"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("boutonEnregistrer"));
    QObject::connect(boutons, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(boutons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    v->addWidget(boutons);
    // finished covers both buttons and the Escape key, and suite runs for Accepted alone. The
    // field is a child of the dialog and still exists here, as deletion on close is deferred. An
    // emptied field is passed on as an empty string.
    QObject::connect(d, &QDialog::finished, d, [champ, suite = std::move(suite)](int r) {
        if (r == QDialog::Accepted) suite(champ->text().trimmed());
    });
    // open() shows the dialog and returns at once, so what depends on the reply has to live in the
    // finished handler.
    d->open();
    champ->setFocus();
}

void choisirDatePeremption(QWidget* parent, const QDate& affichee, std::function<void(const QDate&)> suite)
{
    // choix carries the settings of the picker; choisirJour receives it along with suite.
    ChoixJour choix;
    choix.titre = QStringLiteral("Date de péremption");
    choix.nomDialogue = QStringLiteral("dialogueDatePeremption");
    choix.nomCalendrier = QStringLiteral("calendrier");
    // 157680000 seconds are 1825 days of 86400, that is 5 × 365. Leap days are not added: from 10
    // March 2025 at noon, the last day is 9 March 2030.
    choix.dernier = Horloge::maintenant().addSecs(157680000).date();
    choix.jour = affichee;
    choisirJour(parent, choix, std::move(suite));
}

void choisirConditionnement(QWidget* parent, std::function<void(const QString&)> suite)
{
    auto* d = new QDialog(parent);
    d->setObjectName(QStringLiteral("dialogueConditionnement"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowTitle(QStringLiteral("Assigner un conditionnement"));
    auto* v = new QVBoxLayout(d);
    v->addWidget(titreDialogue(QStringLiteral("Assigner un conditionnement"), d));
    // Shared by the button handlers, which write it, and the finished handler, which reads it
    // after this function has returned; a plain local variable would be gone by then.
    auto choix = std::make_shared<QString>();
    for (const QString& c : conditionnementsStock()) {
        auto* b = new QPushButton(c, d);
        b->setObjectName(QStringLiteral("choix_") + c);
        b->setFlat(true);
        // The value is stored before accept(), because accept() emits finished at once and the
        // handler reads it there. c is copied, as the loop variable ends with its iteration.
        QObject::connect(b, &QPushButton::clicked, d, [d, choix, c] {
            *choix = c;
            d->accept();
        });
        v->addWidget(b);
    }
    // Closing without a choice leaves the dialog rejected, and suite is then not called.
    QObject::connect(d, &QDialog::finished, d, [choix, suite = std::move(suite)](int r) {
        if (r == QDialog::Accepted && !choix->isEmpty()) suite(*choix);
    });
    d->open();
}

// --- columns ---------------------------------------------------------------------------

ColonnesDialog::ColonnesDialog(const QStringList& masquees, const QList<ColonneOfferte>& offertes,
                               std::function<void(const QString&, bool)> basculer, QWidget* parent)
    : QDialog(parent), masquees_(masquees)
{
    // Each tick takes effect at once: masquees_ is this dialog's own list of hidden keys, and
    // basculer passes the change to the caller, so there is nothing left to save on closing.
    setObjectName(QStringLiteral("dialogueColonnes"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Colonnes"));
    setFixedWidth(int(responsiveDialogWidth(parent, 340)) + 40);
    auto* v = new QVBoxLayout(this);
    v->addWidget(titreDialogue(QStringLiteral("▥ Colonnes"), this));
    auto* texte = new QLabel(QStringLiteral("Décochez les colonnes à masquer — utile sur un petit écran pour que le tableau "
                                            "tienne à l'affichage."),
                             this);
    texte->setWordWrap(true);
    v->addWidget(texte);
    v->addWidget(separateur(this));
    for (const ColonneOfferte& o : offertes) {
        auto* c = new QCheckBox(o.libelle, this);
        c->setObjectName(QStringLiteral("colonne_") + o.cle);
        // The list names hidden columns while a tick means visible, hence the negation: a key
        // found in masquees_ starts unticked.
        c->setChecked(!masquees_.contains(o.cle));
        // Connected after setChecked, so the initial state does not count as a change. The key and
        // basculer are copied into each handler, since the handlers run after the constructor has
        // ended.
        connect(c, &QCheckBox::toggled, this, [this, cle = o.cle, basculer](bool visible) {
            masquees_ = basculerColonne(masquees_, cle, visible);
            basculer(cle, visible);
        });
        v->addWidget(c);
    }
    v->addWidget(boutonFermer(this));
    tenirHauteurPourLargeur(this);
}

// Relies on the "colonne_" prefix given in the constructor, and returns null for a column that was
// not offered.
QCheckBox* ColonnesDialog::caseDe(const QString& cle) const
{
    return findChild<QCheckBox*>(QStringLiteral("colonne_") + cle);
}

ColonnesPdfDialog::ColonnesPdfDialog(const QStringList& masquees, std::function<void(const QString&, bool)> basculer,
                                     QWidget* parent)
    : QDialog(parent), masquees_(masquees)
{
    setObjectName(QStringLiteral("dialogueColonnesPdf"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Colonnes à imprimer"));
    setFixedWidth(int(responsiveDialogWidth(parent, 340)) + 40);
    auto* v = new QVBoxLayout(this);
    v->addWidget(titreDialogue(QStringLiteral("Colonnes à imprimer"), this));
    auto* zone = new QScrollArea(this);
    zone->setWidgetResizable(true);
    zone->setFrameShape(QFrame::NoFrame);
    // The cap is 60 % of the parent window: a height of 800 gives 480, beyond which the boxes
    // scroll. Without a parent, no cap is set.
    if (parent && parent->window()) zone->setMaximumHeight(int(parent->window()->height() * 0.6));
    auto* contenu = new QWidget(zone);
    auto* cv = new QVBoxLayout(contenu);
    auto* texte = new QLabel(QStringLiteral("Décochez les colonnes à exclure du PDF — indépendant de l'affichage à l'écran."),
                             contenu);
    texte->setWordWrap(true);
    cv->addWidget(texte);
    cv->addWidget(separateur(contenu));
    note_ = new QLabel(QStringLiteral("Désignation décochée : le PDF affiche une ligne de totaux par catégorie plutôt "
                                      "qu'une ligne par produit — les colonnes propres à un produit sont indisponibles."),
                       contenu);
    note_->setObjectName(QStringLiteral("noteDesignation"));
    note_->setWordWrap(true);
    note_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(AppTheme::courant().attention.name()));
    cv->addWidget(note_);
    for (const ColonnePdfOfferte& o : colonnesPdfOffertes()) {
        auto* c = new QCheckBox(o.libelle, contenu);
        c->setObjectName(QStringLiteral("colonne_") + o.cle);
        c->setChecked(!masquees_.contains(o.cle));
        // Marks the boxes that _rafraichir disables when "designation" is hidden.
        c->setProperty("propre", o.propreAuProduit);
        // clicked rather than toggled: setChecked does not emit it, so putting the tick back below
        // does not run this handler again.
        connect(c, &QCheckBox::clicked, this, [this, c, cle = o.cle, basculer](bool visible) {
            // The box has already changed when clicked arrives, so a refused change is undone on
            // the box itself; masquees_ and the caller have not been touched yet.
            if (refusPdf(masquees_, cle, visible)) {
                c->setChecked(true);
                SnackBar::afficher(this, QStringLiteral("Désignation ou Catégorie doit rester coché"),
                                   SnackBar::Type::info, 4000);
                return;
            }
            masquees_ = basculerColonne(masquees_, cle, visible);
            basculer(cle, visible);
            // Has to follow the update of masquees_, from which it reads whether "designation" is
            // hidden.
            _rafraichir();
        });
        cv->addWidget(c);
    }
    zone->setWidget(contenu);
    v->addWidget(zone);
    v->addWidget(boutonFermer(this));
    // Brings the note and the boxes in line with the columns already hidden at opening.
    _rafraichir();
}

// Disabled boxes keep their tick and masquees_ keeps their keys, so ticking "designation" again
// gives back the earlier choice.
void ColonnesPdfDialog::_rafraichir()
{
    const bool parCategorie = masquees_.contains(QStringLiteral("designation"));
    note_->setVisible(parCategorie);
    for (QCheckBox* c : findChildren<QCheckBox*>())
        if (c->property("propre").toBool()) c->setEnabled(!parCategorie);
}

QCheckBox* ColonnesPdfDialog::caseDe(const QString& cle) const
{
    return findChild<QCheckBox*>(QStringLiteral("colonne_") + cle);
}

// --- categories and shelves ------------------------------------------------------------

ListeNomsCatalogue::ListeNomsCatalogue(
    QList<EntreeCatalogue> entrees, Textes textes, std::function<void(const QString&, Suite<StockService::ResultatAjout>)> fonctionAjout,
    std::function<void(int, const QString&, Suite<StockService::ResultatSuppression>)> fonctionSuppression,
    QWidget* parent)
    : QWidget(parent), entrees_(std::move(entrees)), textes_(std::move(textes)), ajouter_(std::move(fonctionAjout)),
      supprimer_(std::move(fonctionSuppression))
{
    // Serves categories and shelves alike: the wording and height limit come in textes_, the
    // writes go through ajouter_ and supprimer_. The widget works on its own copy of the entries,
    // updated after each successful write instead of reloaded.
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto* ligne = new QHBoxLayout;
    saisie_ = new QLineEdit(this);
    saisie_->setObjectName(QStringLiteral("champNom"));
    saisie_->setPlaceholderText(textes_.indice);
    connect(saisie_, &QLineEdit::returnPressed, this, [this] { ajouter(); });
    ligne->addWidget(saisie_, 1);
    bouton_ = new QPushButton(QStringLiteral("+"), this);
    bouton_->setObjectName(QStringLiteral("boutonAjouter"));
    bouton_->setToolTip(QStringLiteral("Ajouter"));
    bouton_->setFixedWidth(std::max(36, bouton_->sizeHint().width())); // its padding and its "+" whole
    connect(bouton_, &QPushButton::clicked, this, [this] { ajouter(); });
    ligne->addWidget(bouton_);
    v->addLayout(ligne);
    erreur_ = new QLabel(this);
    erreur_->setObjectName(QStringLiteral("erreurNom"));
    erreur_->setProperty("role", "erreurChamp");
    erreur_->hide();
    v->addWidget(erreur_);
    v->addWidget(separateur(this));
    auto* zone = new QScrollArea(this);
    zone->setWidgetResizable(true);
    zone->setFrameShape(QFrame::NoFrame);
    zone->setMaximumHeight(textes_.hauteurMax);
    auto* contenu = new QWidget(zone);
    liste_ = new QVBoxLayout(contenu);
    liste_->setContentsMargins(0, 0, 0, 0);
    zone->setWidget(contenu);
    v->addWidget(zone);
    _redessiner();
}

// A hidden label counts as no error, whatever text it still holds.
QString ListeNomsCatalogue::erreur() const { return erreur_->isHidden() ? QString() : erreur_->text(); }

// Rebuilds the rows from entrees_ and suppressionsEnCours_, so both must be updated before the
// call.
void ListeNomsCatalogue::_redessiner()
{
    // The trailing stretch has no widget, so widget() returns null for it, and deleting null does
    // nothing. Deleting a row's widget frees its label and button.
    while (QLayoutItem* item = liste_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget* contenu = liste_->parentWidget();
    if (entrees_.isEmpty()) {
        auto* vide = new QLabel(textes_.vide, contenu);
        vide->setObjectName(QStringLiteral("listeVide"));
        vide->setAlignment(Qt::AlignCenter);
        vide->setProperty("role", "secondaire");
        liste_->addWidget(vide);
    }
    for (int i = 0; i < entrees_.size(); ++i) {
        const EntreeCatalogue& e = entrees_.at(i);
        auto* l = new QWidget(contenu);
        l->setObjectName(QStringLiteral("entree_") + e.nom);
        auto* h = new QHBoxLayout(l);
        h->setContentsMargins(4, 2, 4, 2);
        auto* nom = libelleBrut(new QLabel(e.nom, l));
        nom->setObjectName(QStringLiteral("nomEntree"));
        h->addWidget(nom, 1);
        // An entry whose deletion is under way shows "…" on a disabled button until the answer
        // removes its id from the set.
        auto* b = new QPushButton(suppressionsEnCours_.contains(e.id) ? QStringLiteral("…") : QStringLiteral("🗑"), l);
        b->setObjectName(QStringLiteral("boutonSupprimer"));
        b->setToolTip(QStringLiteral("Supprimer"));
        b->setFlat(true);
        b->setStyleSheet(QStringLiteral("color: %1;").arg(AppTheme::courant().erreur.name()));
        b->setEnabled(!suppressionsEnCours_.contains(e.id));
        // The captured index stays right because each change to entrees_ is followed by a redraw,
        // which creates new handlers with new indexes.
        connect(b, &QPushButton::clicked, this, [this, i] { supprimer(i); });
        h->addWidget(b);
        liste_->addWidget(l);
    }
    // Takes up the spare height, so a short list stays at the top.
    liste_->addStretch();
}

void ListeNomsCatalogue::ajouter()
{
    const QString nom = saisie_->text().trimmed();
    // A name made of spaces is ignored without a message.
    if (nom.isEmpty()) return;
    ajoutEnCours_ = true;
    bouton_->setEnabled(false);
    bouton_->setText(QStringLiteral("…"));
    // An earlier error disappears here, so it is not taken for the outcome of this attempt.
    erreur_->hide();
    // The dialog can be closed before the answer comes; a captured this would then point to a
    // deleted widget.
    QPointer<ListeNomsCatalogue> moi(this);
    ajouter_(nom, [moi, nom](const StockService::ResultatAjout& r) {
        if (!moi) return;
        if (r.ok) {
            // No id is read from the answer, so the new entry gets -1. supprimer does nothing for
            // a negative id, so no deletion is sent with a made-up one.
            moi->entrees_.append({-1, nom, {}});
            // The new name was appended last; sorting puts it in its place. Names are compared in
            // QString's own order, not by a locale's rules.
            std::stable_sort(moi->entrees_.begin(), moi->entrees_.end(),
                             [](const EntreeCatalogue& a, const EntreeCatalogue& b) { return a.nom < b.nom; });
            // Cleared on success only: after a failure the name stays in the field to be
            // corrected.
            moi->saisie_->clear();
            moi->_redessiner();
        } else {
            // A name already there, or the write's own failure (a lost connection…).
            moi->erreur_->setText(r.existe || r.erreur.isEmpty() ? moi->textes_.existe : r.erreur);
            moi->erreur_->show();
        }
        // Runs for both outcomes, so a failed addition can be tried again.
        moi->ajoutEnCours_ = false;
        moi->bouton_->setEnabled(true);
        moi->bouton_->setText(QStringLiteral("+"));
    });
}

void ListeNomsCatalogue::supprimer(int index)
{
    if (index < 0 || index >= entrees_.size()) return;
    // Copied, because entrees_ can change before the answer and a reference into it would no
    // longer hold.
    const EntreeCatalogue e = entrees_.at(index);
    if (e.id < 0 || suppressionsEnCours_.contains(e.id)) return;
    // Recorded before the redraw, which reads this set to disable the button.
    suppressionsEnCours_.insert(e.id);
    _redessiner();
    QPointer<ListeNomsCatalogue> moi(this);
    supprimer_(e.id, e.nom, [moi, e](StockService::ResultatSuppression r) {
        if (!moi) return;
        // Released whatever the outcome, so a deletion that was refused or failed can be asked for
        // again after the redraw below.
        moi->suppressionsEnCours_.remove(e.id);
        if (r.ok) {
            // Found by id and not by index: an addition answered in the meantime may have
            // re-sorted the list.
            moi->entrees_.removeIf([&](const EntreeCatalogue& x) { return x.id == e.id; });
        } else if (r.enUsage) {
            // The enUsage texts start with a space and have no subject, since the quoted name goes
            // in front of them: "Boissons" est utilisée par des produits…
            SnackBar::afficher(moi, QLatin1Char('"') + e.nom + QLatin1Char('"') + moi->textes_.enUsage,
                               SnackBar::Type::info);
        } else if (!r.erreur.isEmpty()) {
            SnackBar::afficher(moi, r.erreur, SnackBar::Type::erreur);
        }
        // Needed after a refusal too: it turns the "…" back into an active delete button.
        moi->_redessiner();
    });
}

// The dialog comes back already open and deletes itself on closing, so the caller must not use the
// pointer after that.
QDialog* ouvrirCategoriesDialog(QWidget* parent, const QList<EntreeCatalogue>& categories,
                                std::function<void(const QString&, Suite<StockService::ResultatAjout>)> ajouter,
                                std::function<void(int, const QString&, Suite<StockService::ResultatSuppression>)> supprimer)
{
    auto* d = new QDialog(parent);
    d->setObjectName(QStringLiteral("dialogueCategories"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowTitle(QStringLiteral("Catégories"));
    d->setFixedWidth(int(responsiveDialogWidth(parent, 340)) + 40);
    auto* v = new QVBoxLayout(d);
    v->addWidget(titreDialogue(QStringLiteral("🏷 Catégories"), d));
    // The texts are given by position: field hint, empty list, name already there, name in use,
    // then the maximum height of the list.
    auto* liste = new ListeNomsCatalogue(categories,
                                         {QStringLiteral("Nouvelle catégorie…"), QStringLiteral("Aucune catégorie"),
                                          QStringLiteral("Cette catégorie existe déjà."),
                                          QStringLiteral(" est utilisée par des produits — impossible de supprimer."), 300},
                                         std::move(ajouter), std::move(supprimer), d);
    liste->setObjectName(QStringLiteral("listeCategories"));
    v->addWidget(liste);
    v->addWidget(boutonFermer(d));
    d->open();
    return d;
}

QDialog* ouvrirEtagesDialog(QWidget* parent, const QList<EntreeCatalogue>& etages, bool boutique, bool magasin,
                            std::function<void(const QString&, const QString&, Suite<StockService::ResultatAjout>)> ajouter,
                            std::function<void(int, const QString&, Suite<StockService::ResultatSuppression>)> supprimer)
{
    auto* d = new QDialog(parent);
    d->setObjectName(QStringLiteral("dialogueEtages"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowTitle(QStringLiteral("Étages"));
    d->setFixedWidth(int(responsiveDialogWidth(parent, 340)) + 40);
    auto* v = new QVBoxLayout(d);
    v->addWidget(titreDialogue(QStringLiteral("☰ Étages"), d));
    auto* zone = new QScrollArea(d);
    zone->setWidgetResizable(true);
    zone->setFrameShape(QFrame::NoFrame);
    // The cap is 70 % of the parent window: a height of 800 gives 560. This outer area scrolls the
    // sections together, while each list also scrolls on its own beyond 220.
    if (parent && parent->window()) zone->setMaximumHeight(int(parent->window()->height() * 0.7));
    auto* contenu = new QWidget(zone);
    auto* cv = new QVBoxLayout(contenu);
    const bool deux = boutique && magasin;
    // Called at once, so capturing the locals by reference works. The function handed to the list
    // runs later and therefore copies ajouter and type.
    auto section = [&](const QString& type, const QString& titre) {
        // The heading and the separator appear when both places are shown; a single list stands
        // without them.
        if (deux) {
            auto* t = new QLabel(QStringLiteral("<b>") + titre + QStringLiteral("</b>"), contenu);
            cv->addWidget(t);
        }
        // Each list receives the entries of its own type, and its additions are sent with that
        // type. An entry of some other type appears in neither list.
        QList<EntreeCatalogue> duType;
        for (const EntreeCatalogue& e : etages)
            if (e.type == type) duType.append(e);
        auto* l = new ListeNomsCatalogue(
            duType,
            {QStringLiteral("Nouvel étage…"), QStringLiteral("Aucun étage"), QStringLiteral("Cet étage existe déjà."),
             QStringLiteral(" est utilisé par des produits — impossible de supprimer."), 220},
            [ajouter, type](const QString& nom, Suite<StockService::ResultatAjout> suite) { ajouter(nom, type, std::move(suite)); }, supprimer,
            contenu);
        l->setObjectName(QStringLiteral("section_") + type);
        cv->addWidget(l);
    };
    // With neither flag set, the dialog opens without a list.
    if (boutique) section(QStringLiteral("boutique"), QStringLiteral("Boutique"));
    if (deux) cv->addWidget(separateur(contenu));
    if (magasin) section(QStringLiteral("magasin"), QStringLiteral("Magasin"));
    zone->setWidget(contenu);
    v->addWidget(zone);
    v->addWidget(boutonFermer(d));
    d->open();
    return d;
}
