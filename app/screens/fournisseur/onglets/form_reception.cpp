/*
 * Shows a pending order as one editable row per order line, with `regles_` holding the input and
 * `vues_` the widgets. An edit in a row is written to `regles_` under the row's index, and the
 * amounts are then redrawn from there, so both lists must keep the same order and length.
 * Confirming checks `regles_`, then either marks the faulty fields or hands the checked lines to
 * the callback, with `enCours_` barring a second attempt. The answer comes back to `_terminer`,
 * which closes the form or frees the button for another try. Each resize chooses again between
 * side-by-side and stacked rows.
 */
#include "screens/fournisseur/onglets/form_reception.h"

#include "screens/shared/nom_coupe.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/formateur_saisie.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "core/utils/montant_formatter.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/glyphe.h"
#include "screens/shared/refus_formulaire.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"
#include "screens/shared/vues_partagees.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QToolButton>

namespace {

// A field under its label, with the red line of its error below.
QVBoxLayout* blocChamp(const QString& libelle, QWidget* champ, QLabel* erreur, QWidget* parent)
{
    // The layout has no parent yet: the caller's `addLayout` takes it over. `erreur` may be null,
    // as it is for the two kinds of date field, which show no error line.
    auto* bloc = new QVBoxLayout;
    bloc->setSpacing(2);
    auto* l = new QLabel(libelle, parent);
    l->setProperty("role", "secondaire");
    bloc->addWidget(l);
    bloc->addWidget(champ);
    if (erreur) {
        // Within the field's width, so that the columns of the lines stay aligned.
        erreur->setWordWrap(true);
        // Reads the field's limit at this moment, so `setFixedWidth` must come before the call. A
        // quantity field fixed at 80 makes its message wrap at 80.
        erreur->setMaximumWidth(champ->maximumWidth());
        bloc->addWidget(erreur);
    }
    bloc->addStretch(); // fields of one line level at the top
    return bloc;
}

// A bold name cut at the width it gets, never narrower than 60.
NomCoupe* nomGras(const QString& nom, QWidget* parent)
{
    auto* l = new NomCoupe(nom, parent, NomCoupe::Infobulle::oui, 60);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace

FormReception::FormReception(const StockAppro& appro, bool peremptionActivee, Confirmer onConfirmer,
                             QWidget* parent)
    : DialogueVoile(parent, false), regles_(appro, peremptionActivee), onConfirmer_(std::move(onConfirmer))
{
    setObjectName(QStringLiteral("formReception"));
    // Because closing deletes the form, the answer to a confirmation may find it gone;
    // `confirmer()` guards against that with a `QPointer`.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    const QString titre = QStringLiteral("Réceptionner : ") + appro.fournisseur_nom;
    setWindowTitle(titre);

    QFrame* boite = this->boite();
    boite->setProperty("carte", true);
    auto* colonne = new QVBoxLayout(boite);
    colonne->setContentsMargins(20, 16, 20, 14);
    colonne->setSpacing(10);

    // Title row: the icon, the title, the reception date, the close button.
    auto* entete = new QHBoxLayout;
    auto* icone = new QLabel(QStringLiteral("✔"), boite);
    suivreTheme(icone, [icone](const AppTheme& t) {
        icone->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: bold;").arg(t.succes.name()));
    });
    entete->addWidget(icone);
    auto* libelleTitre = nomGras(titre, boite);
    libelleTitre->setObjectName(QStringLiteral("titreReception"));
    libelleTitre->setProperty("role", "titre");
    entete->addWidget(libelleTitre, 1);
    const QDate aujourdhui = Horloge::aujourdhui();
    dateReception_ = new ChampDate(regles_.dateReception, boite);
    dateReception_->setObjectName(QStringLiteral("dateReception"));
    dateReception_->setPlage(ReglesReception::premierJourReception(), aujourdhui);
    // Click focus keeps the date out of the Tab chain, so tabbing does not stop on it.
    dateReception_->setFocusPolicy(Qt::ClickFocus);
    connect(dateReception_, &ChampDate::jourChoisi, this, [this] {
        // An empty field leaves the previous date in `regles_`, so there is still a reception date
        // to send.
        if (const std::optional<QDate> jour = dateReception_->jour()) regles_.dateReception = *jour;
    });
    auto* blocDate = blocChamp(QStringLiteral("Date de réception"), dateReception_, nullptr, boite);
    entete->addLayout(blocDate);
    auto* fermer = new QPushButton(QStringLiteral("✕"), boite);
    fermer->setObjectName(QStringLiteral("fermer"));
    fermer->setFlat(true);
    fermer->setToolTip(QStringLiteral("Fermer"));
    connect(fermer, &QPushButton::clicked, this, &FormReception::reject);
    entete->addWidget(fermer, 0, Qt::AlignTop);
    colonne->addLayout(entete);

    // Section title.
    auto* section = new QHBoxLayout;
    auto* panier = new QLabel(boite);
    suivreTheme(panier, [panier](const AppTheme& t) { panier->setPixmap(pixmapGlyphe(Glyphe::panier, 18, t.accentFournisseur)); });
    section->addWidget(panier);
    auto* libelleSection = new QLabel(QStringLiteral("Produits reçus"), boite);
    libelleSection->setStyleSheet(QStringLiteral("font-weight: bold;"));
    section->addWidget(libelleSection, 1);
    colonne->addLayout(section);

    // The lines, scrolling when the box is too short for them.
    auto* defile = new QScrollArea(boite);
    defile->setObjectName(QStringLiteral("lignesReception"));
    defile->setWidgetResizable(true);
    defile->setFrameShape(QFrame::NoFrame);
    defile->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* contenu = new QWidget(defile);
    auto* lignes = new QVBoxLayout(contenu);
    lignes->setContentsMargins(0, 0, 4, 0);
    lignes->setSpacing(6);
    // `_ligne` appends to `vues_`, so the rows must be built once each and in index order for
    // `vues_.at(i)` to match `regles_.lignes().at(i)`.
    for (int i = 0; i < regles_.lignes().size(); ++i) lignes->addWidget(_ligne(i, contenu));
    lignes->addStretch();
    defile->setWidget(contenu);
    colonne->addWidget(defile, 1);

    total_ = new QLabel(boite);
    total_->setObjectName(QStringLiteral("totalFacture"));
    total_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    total_->setStyleSheet(QStringLiteral("font-weight: bold;"));
    colonne->addWidget(total_);

    auto* boutons = new QHBoxLayout;
    boutons->addStretch();
    annuler_ = new QPushButton(QStringLiteral("Annuler"), boite);
    annuler_->setObjectName(QStringLiteral("annuler"));
    connect(annuler_, &QPushButton::clicked, this, &FormReception::reject);
    confirmer_ = new QPushButton(QStringLiteral("Confirmer la réception"), boite);
    confirmer_->setObjectName(QStringLiteral("confirmer"));
    // The text is removed while an answer is awaited; the minimum width keeps the button from
    // shrinking around the ring.
    confirmer_->setMinimumWidth(190);
    suivreTheme(confirmer_, [b = confirmer_](const AppTheme& t) {
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: palette(highlighted-text); border: none; border-radius: 6px; "
                                        "padding: 7px 14px; } QPushButton:disabled { background: %2; }")
                             .arg(t.succes.name(), t.succes.lighter(130).name()));
    });
    // The ring is a child of the button but sits in no layout: `_majBouton` centres it by hand.
    anneau_ = new AnneauProgression(18, AppTheme::courant().surPlein, confirmer_);
    anneau_->hide();
    connect(confirmer_, &QPushButton::clicked, this, &FormReception::confirmer);
    boutons->addWidget(annuler_);
    boutons->addWidget(confirmer_);
    colonne->addLayout(boutons);

    // Needs all the rows and `total_` to exist. The rows then start side by side, and
    // `resizeEvent` corrects this once a width is known.
    _majMontants();
    _disposer(true);
}

QWidget* FormReception::_ligne(int index, QWidget* parent)
{
    const ReglesReception::Ligne& ligne = regles_.lignes().at(index);
    const QString id = QString::number(ligne.commande.id);
    auto* cadre = new QFrame(parent);
    cadre->setObjectName(QStringLiteral("ligne_") + id);
    cadre->setProperty("carte", true);
    // Filled as the row is built and copied into `vues_` at the end. Without expiry dates,
    // `peremption` and `effacerPeremption` stay null.
    VuesLigne v;
    v.rang = new QBoxLayout(QBoxLayout::LeftToRight, cadre);
    v.rang->setContentsMargins(10, 6, 10, 6);
    v.rang->setSpacing(10);

    auto* nomBloc = new QVBoxLayout;
    nomBloc->setSpacing(1);
    auto* nom = nomGras(ligne.commande.produit_nom, cadre);
    nom->setObjectName(QStringLiteral("nom_") + id);
    nomBloc->addWidget(nom);
    auto* cmd = libelleBrut(new QLabel(ReglesReception::texteCommande(ligne.commande), cadre));
    cmd->setObjectName(QStringLiteral("commande_") + id);
    cmd->setProperty("role", "secondaire");
    nomBloc->addWidget(cmd);
    v.rang->addLayout(nomBloc, 1);

    auto* champs = new QHBoxLayout;
    champs->setSpacing(8);
    if (regles_.peremptionActivee()) {
        auto* puce = new QWidget(cadre);
        auto* h = new QHBoxLayout(puce);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(2);
        const QDate aujourdhui = Horloge::aujourdhui();
        v.peremption = new ChampDate(aujourdhui, puce);
        v.peremption->setObjectName(QStringLiteral("peremption_") + id);
        // Expiry dates run from today to `joursPeremptionMax` days ahead, both taken from the same
        // reading of the clock.
        v.peremption->setPlage(aujourdhui, aujourdhui.addDays(ReglesReception::joursPeremptionMax));
        v.peremption->setTexteVide(QStringLiteral("—"));
        v.peremption->setJourInitial(aujourdhui);
        v.peremption->setFocusPolicy(Qt::ClickFocus);
        v.peremption->setFixedWidth(112);
        h->addWidget(v.peremption);
        auto* effacer = new QToolButton(puce);
        effacer->setObjectName(QStringLiteral("effacerPeremption_") + id);
        effacer->setText(QStringLiteral("✕"));
        effacer->setToolTip(QStringLiteral("Retirer la date"));
        effacer->setAutoRaise(true);
        effacer->setFixedSize(18, 18);
        QSizePolicy place = effacer->sizePolicy();
        // The clear button is hidden while there is no date. Keeping its place stops the fields
        // beside it from shifting each time a date is chosen or removed.
        place.setRetainSizeWhenHidden(true);
        effacer->setSizePolicy(place);
        h->addWidget(effacer);
        v.effacerPeremption = effacer;
        connect(v.peremption, &ChampDate::jourChoisi, this, [this, index] {
            regles_.setPeremption(index, vues_.at(index).peremption->jour());
            _montrerPeremption(index);
        });
        connect(effacer, &QToolButton::clicked, this, [this, index] {
            // Removing the date stores "none" in `regles_` first, because the redraw that follows
            // reads it from there.
            regles_.setPeremption(index, std::nullopt);
            _montrerPeremption(index);
        });
        champs->addLayout(blocChamp(QStringLiteral("Péremption"), puce, nullptr, cadre));
    }

    v.quantite = new QLineEdit(ligne.quantite, cadre);
    v.quantite->setObjectName(QStringLiteral("quantite_") + id);
    v.quantite->setAlignment(Qt::AlignCenter);
    v.quantite->setFixedWidth(80);
    v.quantite->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The validator filters typed characters, not the form of the number: "1.2.3" passes here and
    // is left to `regles_` to judge. It does not filter the initial text either, so a negative
    // ordered quantity appears with its minus sign and is dealt with by `verifier()`.
    v.quantite->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), v.quantite));
    v.erreurQuantite = libelleErreurChamp(cadre, "erreurQuantite");
    v.erreurQuantite->setObjectName(QStringLiteral("erreurQuantite_") + id);
    champs->addLayout(blocChamp(QStringLiteral("Reçu *"), v.quantite, v.erreurQuantite, cadre));

    v.prix = new QLineEdit(cadre);
    v.prix->setObjectName(QStringLiteral("prix_") + id);
    v.prix->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    v.prix->setFixedWidth(100);
    v.prix->setInputMethodHints(Qt::ImhDigitsOnly);
    // Attached before the text is set. The initial price has already been grouped by the same kind
    // of formatter in `textePrixInitial`.
    attacherFormateur(v.prix, std::make_shared<MontantFormatter>());
    v.prix->setText(ligne.prix);
    v.erreurPrix = libelleErreurChamp(cadre, "erreurPrix");
    v.erreurPrix->setObjectName(QStringLiteral("erreurPrix_") + id);
    champs->addLayout(blocChamp(QStringLiteral("Prix unit."), v.prix, v.erreurPrix, cadre));

    v.montant = new QLabel(cadre);
    v.montant->setObjectName(QStringLiteral("montant_") + id);
    v.montant->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    v.montant->setMinimumWidth(100);
    v.montant->setStyleSheet(QStringLiteral("font-weight: bold;"));
    champs->addWidget(v.montant, 0, Qt::AlignVCenter);
    v.rang->addLayout(champs);

    // Connected after the initial texts are set, so filling the fields triggers no write back to
    // `regles_`. An edit clears the error of its own field at once, without checking again; the
    // next confirmation does that.
    connect(v.quantite, &QLineEdit::textChanged, this, [this, index](const QString& texte) {
        regles_.setQuantite(index, texte);
        montrerErreurChamp(vues_.at(index).erreurQuantite, QString());
        _majMontants();
    });
    connect(v.prix, &QLineEdit::textChanged, this, [this, index](const QString& texte) {
        regles_.setPrix(index, texte);
        montrerErreurChamp(vues_.at(index).erreurPrix, QString());
        _majMontants();
    });
    // The callbacks above look up `vues_.at(index)` when they run, so the row has to be in the
    // list before any of their signals can fire.
    vues_.append(v);
    // Tied to the theme because `_montrerPeremption` picks its colours from it. It must follow the
    // append, since that method reads the row from `vues_`.
    if (v.peremption) suivreTheme(v.peremption, [this, index](const AppTheme&) { _montrerPeremption(index); });
    return cadre;
}

void FormReception::_montrerPeremption(int index)
{
    // Redraws from the date held in `regles_`, so choosing a date and removing it share one path.
    // The row must have an expiry field: both of its widgets are used directly.
    const VuesLigne& v = vues_.at(index);
    const std::optional<QDate> jour = regles_.lignes().at(index).peremption;
    v.peremption->setJour(jour);
    v.effacerPeremption->setVisible(jour.has_value());
    const AppTheme& t = AppTheme::courant();
    v.peremption->setStyleSheet(jour ? QStringLiteral("QDateEdit { color: %1; font-weight: bold; }").arg(t.accentFournisseur.name())
                                     : QStringLiteral("QDateEdit { color: %1; }").arg(t.texteSecondaire.name()));
}

void FormReception::_majMontants()
{
    for (int i = 0; i < vues_.size(); ++i) vues_.at(i).montant->setText(Formatters::montant(regles_.montant(i)));
    // `total_` is created after the rows, hence the test for a call made before it exists.
    if (total_) total_->setText(QStringLiteral("Total facturé : ") + Formatters::montant(regles_.total()));
}

void FormReception::_majBouton()
{
    // Puts the button in line with `enCours_`, so it is called after each change of that flag. The
    // ring's position depends on the button's size: with a width of 190 and a ring of 18, it
    // starts at (190 - 18) / 2 = 86.
    confirmer_->setEnabled(!enCours_);
    confirmer_->setText(enCours_ ? QString() : QStringLiteral("Confirmer la réception"));
    anneau_->move((confirmer_->width() - anneau_->width()) / 2, (confirmer_->height() - anneau_->height()) / 2);
    anneau_->setVisible(enCours_);
}

QRect FormReception::cadreBoite(const QRect& zone) const
{
    if (!couvreUneFenetre()) return DialogueVoile::cadreBoite(zone);
    // Takes the larger of the two hints, so the height asked for is not below the minimum that the
    // layout reports.
    const int hauteurVoulue = std::max(boite()->minimumSizeHint().height(), boite()->sizeHint().height());
    // In a zone of 1000 by 500 with a wanted height of 580, the box is 700 by 500: the width stops
    // at `largeurMax`, the height at the zone. The scrolling rows absorb the missing height.
    QRect r(0, 0, std::min(largeurMax, zone.width()), std::min({hauteurMax, hauteurVoulue, zone.height()}));
    r.moveCenter(zone.center());
    return r;
}

void FormReception::resizeEvent(QResizeEvent* evenement)
{
    DialogueVoile::resizeEvent(evenement);
    // Read after the base class has handled the resize. When the dialog covers a window, its own
    // width is that of the veil, so the box is measured instead. At 560 the rows are side by side,
    // at 559 they are stacked.
    const int largeur = couvreUneFenetre() ? boite()->width() : width();
    _disposer(largeur >= largeurLigneUnique);
    // The ring has no layout to move it, so it is centred again here.
    _majBouton();
}

void FormReception::_disposer(bool large)
{
    large_ = large;
    // Turning the existing layout keeps the widgets, and with them the text being typed.
    // `std::as_const` avoids detaching the list during the loop.
    for (const VuesLigne& v : std::as_const(vues_))
        v.rang->setDirection(large ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void FormReception::confirmer()
{
    // The method is public, so the disabled button alone does not stop a second call while an
    // answer is pending.
    if (enCours_) return;
    const ReglesReception::Verification verification = regles_.verifier();
    // Goes over all the rows, not just the faulty ones: `value(i)` is an empty string where there
    // is no error, which wipes a message left by an earlier attempt.
    for (int i = 0; i < vues_.size(); ++i) {
        montrerErreurChamp(vues_.at(i).erreurQuantite, verification.erreursQuantite.value(i));
        montrerErreurChamp(vues_.at(i).erreurPrix, verification.erreursPrix.value(i));
    }
    if (!verification.valide()) {
        montrerPremierRefus(this);
        // Field errors come without a general message, as they are shown in place. The negative
        // quantity is the case that fills it.
        if (!verification.message.isEmpty()) _snack(verification.message);
        return;
    }
    // Set before the callback runs, because it may answer before returning. Set afterwards, it
    // would overwrite the reset made by `_terminer` and leave the button blocked.
    enCours_ = true;
    _majBouton();
    // Answered once, and only while the form exists: the caller may answer after it closed.
    QPointer<FormReception> moi(this);
    // Shared because a `std::function` can be copied: whichever copy of `suite` is called first,
    // the others see the same flag.
    auto repondu = std::make_shared<bool>(false);
    SuiteBonCommande suite = [moi, repondu](ReponseBonCommande reponse) {
        if (*repondu) return;
        *repondu = true;
        if (moi) moi->_terminer(reponse);
    };
    // A local copy: the caller may close (delete) the form before its callback returns.
    const Confirmer confirmerReception = onConfirmer_;
    // With no callback, a default answer is given at once, so that `_terminer` still runs and
    // releases the button.
    if (!confirmerReception) return suite({});
    try {
        // The form may no longer exist after this call, so what follows uses only locals, no
        // member. If the callback answers and then throws, the first answer stands and the one
        // from the handler is dropped.
        confirmerReception(regles_.dateReceptionTexte(), verification.lignes, suite);
    } catch (const std::exception& e) {
        // A callback that throws fails as one that refuses.
        suite({false, QString::fromUtf8(e.what())});
    }
}

void FormReception::_terminer(const ReponseBonCommande& reponse)
{
    // Released whatever the outcome, so a failed reception can be confirmed again with the same
    // input.
    enCours_ = false;
    _majBouton();
    if (reponse.enregistre) {
        accept();
        return;
    }
    _snack(ReglesReception::messageEchec);
}

void FormReception::_snack(const QString& texte)
{
    // Kept so that `dernierMessage()` can still return the text once the bar has gone.
    dernierMessage_ = texte;
    SnackBar::afficher(this, texte, SnackBar::Type::erreur, 4000);
}
