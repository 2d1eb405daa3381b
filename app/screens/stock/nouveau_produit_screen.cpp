/*
 * Builds the product form row by row, then reads it back into one record for the caller's save
 * function. The combo boxes copy the user's pick into string members, and those members, not the
 * widgets, are what `valider` saves; the text fields are read from the widgets at that moment.
 * Options hide fields rather than leave them uncreated, so the save can read them without null
 * checks. Saving and creating a category both answer through callbacks that may come after the
 * form is gone, so both hold a guarded pointer to it. A created category comes back as a whole new
 * list, from which the category box is refilled.
 */
#include "screens/stock/nouveau_produit_screen.h"

#include "core/utils/formatters.h"
#include "core/utils/montant_formatter.h"
#include "models/bornes_champs.h"
#include "screens/shared/refus_formulaire.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/vues_partagees.h"

#include <algorithm>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Stacks a caption over an input in a box of their own. Adding the input to the box's layout also
// makes the box its parent, and `_brancherErreurs` relies on that to tell the fields shown on the
// form from those left directly on it.
QWidget* champ(const QString& libelle, QWidget* saisie, QWidget* parent)
{
    auto* boite = new QWidget(parent);
    auto* v = new QVBoxLayout(boite);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    auto* l = new QLabel(libelle, boite);
    l->setProperty("role", "secondaire");
    v->addWidget(l);
    v->addWidget(saisie);
    return boite;
}

// The object name given here also serves as the stem for the name of the field's error line.
QLineEdit* saisie(const QString& nomObjet, const QString& texte, QWidget* parent)
{
    auto* e = new QLineEdit(texte, parent);
    e->setObjectName(nomObjet);
    return e;
}

} // namespace

QString NouveauProduitScreen::texteNombre(double valeur)
{
    // Written as a negation so that NaN, which fails any comparison, gives an empty text as well.
    // `valider` reads an empty field as 0, so a stored 0 shows as blank and is saved as 0 again.
    if (!(valeur > 0)) return {};
    return QString::number(valeur, 'g', QLocale::FloatingPointShortest);
}

// `options_` is declared before `categories_`, so it is already filled when the category list is
// copied from it. The parameter has been moved from by then, hence the body reads `options_`
// throughout.
NouveauProduitScreen::NouveauProduitScreen(Options options, FonctionSaveProduit save, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), save_(std::move(save)), categories_(options_.categories)
{
    setObjectName(QStringLiteral("nouveauProduit"));
    const bool modif = modeModification();
    const StockProduit p = options_.produit.value_or(StockProduit{});

    // Initial choices.
    if (modif) {
        // A stored value outside the lists stays as an extra choice (as the shelves do), so
        // that an edit of another field saves it unchanged.
        categorie_ = p.categorie.isEmpty() && !categories_.isEmpty() ? categories_.first().nom : p.categorie;
        // Keeps the product's own value even when it is empty, while `categorie_` has by then
        // fallen back to the first listed name. An empty value here means that
        // `_remplirCategories` adds no extra choice.
        categorieStockee_ = p.categorie;
        // These three must be set before `_buildChoix` runs, since the combo boxes take their
        // extra choice and their first selection from them.
        conditionnementValeur_ = p.conditionnement;
        etageValeur_ = p.etage;
        etageMagasinValeur_ = p.etage_magasin;
    } else if (!categories_.isEmpty()) {
        categorie_ = categories_.first().nom;
    }

    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(20, 16, 20, 16);
    racine->setSpacing(12);
    racine->addLayout(_buildEntete(modif));
    racine->addLayout(_buildIdentite(p, modif));
    racine->addLayout(_buildChoix());
    _buildQuantites(racine, p, modif);
    racine->addLayout(_buildPrix(p, modif));
    // Has to come after the rows above: it walks the field pointers and looks at the box each
    // field was placed in.
    _brancherErreurs();
    racine->addStretch();
    racine->addLayout(_buildPied(modif));

    // Waits for the event loop, so that the focus is asked for once the constructor has returned.
    // With `nom_` as context, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, nom_, [n = nom_] { n->setFocus(); });
}

// The title and the close button.
QHBoxLayout* NouveauProduitScreen::_buildEntete(bool modif)
{
    auto* entete = new QHBoxLayout;
    auto* titre = new QLabel(modif ? QStringLiteral("Modifier produit") : QStringLiteral("Nouveau produit"), this);
    titre->setObjectName(QStringLiteral("titreFormulaire"));
    titre->setProperty("role", "titre");
    entete->addWidget(titre, 1);
    auto* fermer = new QPushButton(QStringLiteral("✕"), this);
    fermer->setObjectName(QStringLiteral("fermerFormulaire"));
    fermer->setFlat(true);
    // The form does not hide or delete itself; it emits the signal and leaves the rest to whoever
    // listens.
    connect(fermer, &QPushButton::clicked, this, [this] { Q_EMIT ferme(false); });
    entete->addWidget(fermer);
    return entete;
}

// The barcode and the name.
QHBoxLayout* NouveauProduitScreen::_buildIdentite(const StockProduit& p, bool modif)
{
    auto* l1 = new QHBoxLayout;
    codeBarre_ = saisie(QStringLiteral("champCodeBarre"), modif ? p.code_barre : QString(), this);
    nom_ = saisie(QStringLiteral("champNom"), modif ? p.nom : QString(), this);
    l1->addWidget(champ(QStringLiteral("Code barre"), codeBarre_, this), 1);
    l1->addWidget(champ(QStringLiteral("Désignation *"), nom_, this), 2);
    return l1;
}

// The category (with its "+" when categories may be created), packing and shelves.
QHBoxLayout* NouveauProduitScreen::_buildChoix()
{
    auto* l2 = new QHBoxLayout;
    // The box holds both the list and a "—" label in the same place; `_remplirCategories` shows
    // one or the other.
    auto* boiteCategorie = new QWidget(this);
    auto* hc = new QHBoxLayout(boiteCategorie);
    hc->setContentsMargins(0, 0, 0, 0);
    categorieChoix_ = new QComboBox(boiteCategorie);
    categorieChoix_->setObjectName(QStringLiteral("choixCategorie"));
    categorieVide_ = new QLabel(QStringLiteral("—"), boiteCategorie);
    hc->addWidget(categorieChoix_, 1);
    hc->addWidget(categorieVide_, 1);
    if (options_.creerCategorie) {
        plusCategorie_ = new QPushButton(QStringLiteral("+"), boiteCategorie);
        plusCategorie_->setObjectName(QStringLiteral("plusCategorie"));
        // Never narrower than 36 pixels, yet wide enough for the style's own hint: a hint of 24
        // gives 36, a hint of 50 gives 50.
        plusCategorie_->setFixedWidth(std::max(36, plusCategorie_->sizeHint().width()));
        connect(plusCategorie_, &QPushButton::clicked, this, [this] { _creerCategorieDialog(); });
        hc->addWidget(plusCategorie_);
    }
    // `activated` fires for a user's pick and not for `setCurrentIndex`, so refilling the list
    // cannot overwrite `categorie_`. The other combo boxes of the form rely on the same thing.
    connect(categorieChoix_, &QComboBox::activated, this,
            [this](int i) { categorie_ = categorieChoix_->itemText(i); });
    // Needs both the list and its "—" label to exist, since it sets the visibility of both.
    _remplirCategories();
    l2->addWidget(champ(QStringLiteral("Catégorie"), boiteCategorie, this), 1);

    conditionnement_ = new QComboBox(this);
    conditionnement_->setObjectName(QStringLiteral("choixConditionnement"));
    // The dash is what the user sees; the item's data is an empty string, and the data is what
    // gets saved.
    conditionnement_->addItem(QStringLiteral("—"), QString());
    for (const QString& c : conditionnementsStock()) conditionnement_->addItem(c, c);
    // A stored packing that the list lacks is added as a choice. Without it the box would show "—"
    // for a product that has a packing.
    if (!conditionnementValeur_.isEmpty() && conditionnement_->findData(conditionnementValeur_) < 0)
        conditionnement_->addItem(conditionnementValeur_, conditionnementValeur_);
    // `findData` gives -1 when nothing matches, which `max` turns into index 0, the "—" entry.
    conditionnement_->setCurrentIndex(std::max(0, conditionnement_->findData(conditionnementValeur_)));
    connect(conditionnement_, &QComboBox::activated, this,
            [this](int i) { conditionnementValeur_ = conditionnement_->itemData(i).toString(); });
    // When the option is off the box stays a direct child of the form, in no layout, so it must be
    // hidden or it would be drawn over the other widgets. `conditionnementValeur_` keeps the
    // stored value, so an edit still saves it.
    if (options_.conditionnementActif) l2->addWidget(champ(QStringLiteral("Conditionnement"), conditionnement_, this), 1);
    else conditionnement_->hide();

    // True when both shelves can be told apart on the form. It decides whether the second shelf is
    // shown, and whether the first one's caption needs "(Boutique)".
    const bool deuxEtages = options_.magasinActif && options_.etageMagasinActif;
    etage_ = _choixEtage(QStringLiteral("boutique"), etageValeur_);
    etage_->setObjectName(QStringLiteral("choixEtage"));
    connect(etage_, &QComboBox::activated, this, [this](int i) { etageValeur_ = etage_->itemData(i).toString(); });
    if (options_.etageBoutiqueActif)
        l2->addWidget(champ(deuxEtages ? QStringLiteral("Étage (Boutique)") : QStringLiteral("Étage"), etage_, this), 1);
    else etage_->hide();
    etageMagasin_ = _choixEtage(QStringLiteral("magasin"), etageMagasinValeur_);
    etageMagasin_->setObjectName(QStringLiteral("choixEtageMagasin"));
    connect(etageMagasin_, &QComboBox::activated, this,
            [this](int i) { etageMagasinValeur_ = etageMagasin_->itemData(i).toString(); });
    if (deuxEtages) l2->addWidget(champ(QStringLiteral("Étage (Magasin)"), etageMagasin_, this), 1);
    else etageMagasin_->hide();
    return l2;
}

// The carton quantity and threshold; the initial quantities, on a new product only.
void NouveauProduitScreen::_buildQuantites(QVBoxLayout* racine, const StockProduit& p, bool modif)
{
    // Takes the root layout instead of returning a row, because it adds one row or two depending
    // on the options.
    auto* l3 = new QHBoxLayout;
    qteColis_ = saisie(QStringLiteral("champQteColis"), modif ? texteNombre(p.qte_par_colis) : QString(), this);
    QString seuil;
    // An edited product shows its own threshold, blank if it is 0; the default from the options is
    // for a new product and is left out when it is 0 or below.
    if (modif) seuil = texteNombre(p.stock_minimum);
    else if (options_.seuilStockMinimumDefaut > 0) {
        seuil = Formatters::quantiteDeuxDecimales(options_.seuilStockMinimumDefaut);
    }
    stockMinimum_ = saisie(QStringLiteral("champStockMinimum"), seuil, this);
    if (options_.qteColisActif) l3->addWidget(champ(QStringLiteral("Qté par colis"), qteColis_, this), 1);
    else qteColis_->hide();
    l3->addWidget(champ(QStringLiteral("Stock minimum"), stockMinimum_, this), 1);
    racine->addLayout(l3);

    // Initial quantities.
    initialBoutique_ = saisie(QStringLiteral("champInitialBoutique"), {}, this);
    // Both fields are created even when they will not be shown, since `_brancherErreurs` goes
    // through their pointers. `valider` applies the same conditions as the block below before it
    // reads them.
    initialMagasin_ = saisie(QStringLiteral("champInitialMagasin"), {}, this);
    if (options_.stockInitialAutorise && !modif) {
        auto* l4 = new QHBoxLayout;
        l4->addWidget(champ(options_.magasinActif ? QStringLiteral("Qté initiale (Boutique)") : QStringLiteral("Quantité initiale"),
                            initialBoutique_, this), 1);
        if (options_.magasinActif) l4->addWidget(champ(QStringLiteral("Qté initiale (Magasin)"), initialMagasin_, this), 1);
        else initialMagasin_->hide();
        racine->addLayout(l4);
    } else {
        initialBoutique_->hide();
        initialMagasin_->hide();
    }
}

// The three prices.
QHBoxLayout* NouveauProduitScreen::_buildPrix(const StockProduit& p, bool modif)
{
    auto* l5 = new QHBoxLayout;
    prixAchat_ = saisie(QStringLiteral("champPrixAchat"), modif ? texteNombre(p.prix_achat) : QString(), this);
    pvStandard_ = saisie(QStringLiteral("champPvStandard"), modif ? texteNombre(p.pv_standard) : QString(), this);
    // The wholesale price is held in `pv_special2` on the stored product and in `pvSpecial2` on
    // the record that is saved.
    pvGrossiste_ = saisie(QStringLiteral("champPvGrossiste"), modif ? texteNombre(p.pv_special2) : QString(), this);
    l5->addWidget(champ(QStringLiteral("Prix achat"), prixAchat_, this), 1);
    l5->addWidget(champ(QStringLiteral("Prix vente standard"), pvStandard_, this), 1);
    l5->addWidget(champ(QStringLiteral("Prix vente grossiste"), pvGrossiste_, this), 1);
    return l5;
}

// The red line under each field the save checks, in the field's own box.
void NouveauProduitScreen::_brancherErreurs()
{
    for (QLineEdit* e : {codeBarre_, nom_, qteColis_, stockMinimum_, initialBoutique_, initialMagasin_, prixAchat_,
                         pvStandard_, pvGrossiste_}) {
        QWidget* boite = e->parentWidget();
        // A hidden field was never put in a box, so its parent is still the form. It gets no entry
        // in `erreurs_`, and `marquer` copes with the null that the lookup then returns.
        if (boite == this || !boite->layout()) continue; // not shown on this form
        QLabel* erreur = libelleErreurChamp(boite, "");
        // Gives for example "champNom_erreur" for the name field.
        erreur->setObjectName(e->objectName() + QStringLiteral("_erreur"));
        boite->layout()->addWidget(erreur);
        erreurs_.insert(e, erreur);
        // Typing in the field clears its message at once. `textEdited` ignores texts set by code,
        // and the label as context ends the connection if the label goes first.
        connect(e, &QLineEdit::textEdited, erreur, [erreur] { montrerErreurChamp(erreur, QString()); });
    }
}

// "Annuler" and the main button.
QHBoxLayout* NouveauProduitScreen::_buildPied(bool modif)
{
    const BoutonsFormulaire pied =
        boutonsFormulaire(this, {.texte = modif ? QStringLiteral("Enregistrer") : QStringLiteral("Créer"),
                                 .nomAnnuler = QStringLiteral("boutonAnnuler"),
                                 .nomPrincipal = QStringLiteral("boutonValider"),
                                 .icone = std::nullopt,
                                 .parDefaut = true});
    connect(pied.annuler, &QPushButton::clicked, this, [this] { Q_EMIT ferme(false); });
    // Kept because `valider` disables this button and changes its text while a save is running.
    principal_ = pied.enregistrer;
    connect(principal_, &QPushButton::clicked, this, [this] { valider(); });
    return pied.disposition;
}

// Lists the shelves of one type, preceded by "—" with an empty value. A stored shelf outside that
// list is added last: with A1 and A2 in the catalogue and B9 on the product, the choices are —,
// A1, A2, B9, with B9 selected.
QComboBox* NouveauProduitScreen::_choixEtage(const QString& type, const QString& actuel)
{
    auto* c = new QComboBox(this);
    c->addItem(QStringLiteral("—"), QString());
    QStringList noms;
    for (const EntreeCatalogue& e : options_.etages)
        if (e.type == type) noms << e.nom;
    for (const QString& n : noms) c->addItem(n, n);
    if (!actuel.isEmpty() && !noms.contains(actuel)) c->addItem(actuel, actuel);
    // An empty or unmatched value selects the "—" entry at index 0.
    c->setCurrentIndex(std::max(0, c->findData(actuel)));
    return c;
}

// Rebuilds the list from `categories_` and selects `categorie_`, so callers must update those two
// first. It runs once while the form is built and again after a category is created or found.
void NouveauProduitScreen::_remplirCategories()
{
    categorieChoix_->clear();
    for (const EntreeCatalogue& c : categories_) categorieChoix_->addItem(c.nom);
    // The match is case-sensitive: a product stored under "boissons" keeps its own entry beside a
    // listed "Boissons", and an edit does not change its spelling.
    const auto parmi = [this](const QString& nom) {
        return categorieChoix_->findText(nom, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0;
    };
    if (!categorieStockee_.isEmpty() && !parmi(categorieStockee_)) categorieChoix_->addItem(categorieStockee_);
    // If `categorie_` is not among the entries, the index is -1 and the box shows no selection;
    // `categorie_` itself is left as it is.
    categorieChoix_->setCurrentIndex(categorieChoix_->findText(categorie_, Qt::MatchExactly | Qt::MatchCaseSensitive));
    const bool choix = categorieChoix_->count() > 0;
    categorieChoix_->setVisible(choix);
    categorieVide_->setVisible(!choix);
}

void NouveauProduitScreen::_snack(const QString& texte, bool erreur)
{
    SnackBar::afficher(this, texte, erreur ? SnackBar::Type::erreur : SnackBar::Type::succes, 3000);
}

// Reads and marks all the fields before deciding, so that the user sees the faults together rather
// than one per attempt. An empty name is the exception and stops at once. After the checks the
// record goes to `save_`, and its answer either closes the form or makes it usable again.
void NouveauProduitScreen::valider()
{
    // The button is disabled during a save, but this method is public and can be called without
    // it; the flag stops a second save of the same form.
    if (enCours_) return;
    const QString nom = nom_->text().trimmed();
    if (nom.isEmpty()) {
        _snack(QStringLiteral("La désignation est obligatoire"), true);
        return;
    }
    // A field in fault is drawn red with its reason under it; the first one is named.
    QString refus;
    // Sets or clears the fault on one field, so a field corrected since the last attempt loses its
    // red. It keeps the first message it meets in `refus`, which makes the order of the calls
    // below the order in which faults are reported: barcode, name, then the numbers.
    auto marquer = [&](QLineEdit* e, const ChampColonne& colonne, const QString& erreur) {
        e->setProperty("role", erreur.isEmpty() ? QString() : QStringLiteral("erreurChamp"));
        // Changing a dynamic property does not restyle a widget by itself; unpolish and polish
        // make the style sheet look at `role` again.
        e->style()->unpolish(e);
        e->style()->polish(e);
        if (QLabel* ligne = erreurs_.value(e)) montrerErreurChamp(ligne, erreur);
        if (!erreur.isEmpty() && refus.isEmpty()) refus = BornesChamps::messageChamp(colonne, erreur);
    };
    // Numbers: empty is 0, text that is not a number stops the save, and so does a number its
    // column cannot hold.
    bool invalide = false;
    auto lire = [&](QLineEdit* e, const ChampColonne& colonne) -> double {
        const MontantLu lu = lireMontant(e->text());
        if (lu.estInvalide()) invalide = true;
        // The range is checked only for a text that was read as a number; otherwise the field says
        // "Nombre invalide".
        marquer(e, colonne,
                lu.estInvalide() ? QStringLiteral("Nombre invalide") : BornesChamps::erreurPlage(colonne, lu.valeur));
        return lu.valeur;
    };
    // The same condition that showed the initial quantities in `_buildQuantites`.
    const bool initiales = options_.stockInitialAutorise && !modeModification();
    SaisieProduit s;
    // A new product leaves the record's `id` at its default.
    if (options_.produit) s.id = options_.produit->id;
    s.nom = nom;
    s.categorie = categorie_;
    s.codeBarre = codeBarre_->text().trimmed();
    marquer(codeBarre_, ChampsProduit::codeBarre, BornesChamps::erreurLongueur(ChampsProduit::codeBarre, s.codeBarre));
    marquer(nom_, ChampsProduit::nom, BornesChamps::erreurLongueur(ChampsProduit::nom, nom));
    s.conditionnement = conditionnementValeur_;
    // Read even when the option hides the field: its text was filled from the stored product, so
    // an edit does not reset the carton quantity to 0.
    s.qteParColis = lire(qteColis_, ChampsProduit::qteParColis);
    s.stockMinimum = lire(stockMinimum_, ChampsProduit::stockMinimum);
    s.prixAchat = lire(prixAchat_, ChampsProduit::prixAchat);
    s.pvStandard = lire(pvStandard_, ChampsProduit::pvStandard);
    s.pvSpecial2 = lire(pvGrossiste_, ChampsProduit::pvGrossiste);
    s.etage = etageValeur_;
    s.etageMagasin = etageMagasinValeur_;
    // Quantities that are not on the form are sent as 0 without reading their fields.
    s.stockInitialBoutique = initiales ? lire(initialBoutique_, ChampsProduit::stockInitialBoutique) : 0;
    s.stockInitialMagasin =
        initiales && options_.magasinActif ? lire(initialMagasin_, ChampsProduit::stockInitialMagasin) : 0;
    // Tested before `refus`, because an unreadable number fills `refus` as well. The user then
    // gets the general sentence about the red fields instead of the message for a single column.
    if (invalide) {
        montrerPremierRefus(this);
        _snack(QStringLiteral("Nombre invalide : corrigez les champs en rouge"), true);
        return;
    }
    if (!refus.isEmpty()) {
        montrerPremierRefus(this);
        _snack(refus, true);
        return;
    }
    // Set before `save_` is called, so that an answer given during the call itself finds this
    // state in place and can undo it.
    enCours_ = true;
    principal_->setEnabled(false);
    principal_->setText(QStringLiteral("…"));
    if (plusCategorie_) plusCategorie_->setEnabled(false);
    // The form may be closed and destroyed while the save runs; the guarded pointer is then null
    // and the answer is dropped.
    QPointer<NouveauProduitScreen> moi(this);
    save_(s, [moi](const IssueSaveProduit& issue) {
        if (!moi) return;
        moi->enCours_ = false;
        moi->principal_->setEnabled(true);
        moi->principal_->setText(moi->modeModification() ? QStringLiteral("Enregistrer") : QStringLiteral("Créer"));
        if (moi->plusCategorie_) moi->plusCategorie_->setEnabled(true);
        if (issue.enregistre) {
            // Whoever receives this signal may destroy the form, so nothing touches `moi` after
            // it.
            Q_EMIT moi->ferme(true);
            return;
        }
        // The form stays open with what was typed.
        if (!issue.refus.isEmpty()) moi->_snack(issue.refus, true);
        else
            moi->_snack(moi->modeModification() ? QStringLiteral("Erreur lors de la modification")
                                                : QStringLiteral("Erreur lors de la création"),
                        true);
    });
}

// Asks for the name in a small dialog and passes it to `creerCategorie`, which does the checking.
// `open` returns immediately, so the answer arrives through `finished`, and the dialog deletes
// itself once closed.
void NouveauProduitScreen::_creerCategorieDialog()
{
    auto* d = new QDialog(this);
    d->setObjectName(QStringLiteral("dialogueNouvelleCategorie"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowTitle(QStringLiteral("Nouvelle catégorie"));
    auto* v = new QVBoxLayout(d);
    auto* titre = new QLabel(QStringLiteral("Nouvelle catégorie"), d);
    titre->setProperty("role", "titre");
    v->addWidget(titre);
    auto* e = new QLineEdit(d);
    e->setObjectName(QStringLiteral("champNouvelleCategorie"));
    e->setPlaceholderText(QStringLiteral("Nom de la catégorie"));
    v->addWidget(e);
    auto* boutons = new QDialogButtonBox(d);
    boutons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    auto* creer = boutons->addButton(QStringLiteral("Créer"), QDialogButtonBox::AcceptRole);
    creer->setDefault(true);
    v->addWidget(boutons);
    connect(boutons, &QDialogButtonBox::accepted, d, &QDialog::accept);
    connect(boutons, &QDialogButtonBox::rejected, d, &QDialog::reject);
    // Sentence case as typed: the first letter in capitals.
    connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
        if (!t.isEmpty() && t.at(0).isLower()) {
            // `setText` moves the cursor to the end, so its place is put back for someone typing
            // in the middle of the word. It does not emit `textEdited`, so this handler does not
            // call itself again.
            const int pos = e->cursorPosition();
            e->setText(t.at(0).toUpper() + t.mid(1));
            e->setCursorPosition(pos);
        }
    });
    QPointer<NouveauProduitScreen> moi(this);
    connect(d, &QDialog::finished, this, [moi, e](int r) {
        // `finished` is emitted for a cancel too, hence the test on the result.
        if (!moi || r != QDialog::Accepted) return;
        moi->creerCategorie(e->text().trimmed());
    });
    d->open();
    e->setFocus();
}

// Selects the category if the list already has it, whatever its case, and otherwise asks the
// caller to create it. Typing "boissons" when "Boissons" exists selects the existing one and
// creates nothing.
void NouveauProduitScreen::creerCategorie(const QString& saisie)
{
    // Trimmed here as well as in the dialog, since the method is public; a blank name does
    // nothing.
    const QString nom = saisie.trimmed();
    if (nom.isEmpty() || !options_.creerCategorie) return;
    for (const EntreeCatalogue& c : categories_) {
        if (c.nom.compare(nom, Qt::CaseInsensitive) == 0) {
            // Takes the listed spelling, not the typed one, so that `_remplirCategories` finds it
            // with its case-sensitive match.
            categorie_ = c.nom;
            _remplirCategories();
            _snack(QStringLiteral("Catégorie « ") + nom + QStringLiteral(" » déjà existante — sélectionnée"));
            return;
        }
    }
    QPointer<NouveauProduitScreen> moi(this);
    // The answer carries the whole list and no separate result: the creation counts as done if the
    // name is in it. If it is not, the previous `categorie_` is kept and the failure is shown.
    options_.creerCategorie(nom, [moi, nom](QList<EntreeCatalogue> liste) {
        if (!moi) return;
        moi->categories_ = std::move(liste);
        bool trouve = false;
        for (const EntreeCatalogue& c : moi->categories_) {
            if (c.nom.compare(nom, Qt::CaseInsensitive) == 0) {
                moi->categorie_ = c.nom;
                trouve = true;
                break;
            }
        }
        moi->_remplirCategories();
        if (trouve) moi->_snack(QStringLiteral("Catégorie « ") + nom + QStringLiteral(" » créée"));
        else moi->_snack(QStringLiteral("Échec de la création de la catégorie"), true);
    });
}
