/*
 * Provides the frame shared by the settings tabs: cards, a page of one or two columns with a fixed
 * foot, the save button and the rows placed in the cards. OngletConfig ties them together: a
 * derived tab fills the page, then calls terminerPage, which adds the button and sets the first
 * state. A changed control goes through modifier, which marks the tab as changed and refreshes
 * what is shown. A click on the button validates, builds the record and hands it to the save
 * function, whose answer unlocks the button. The free functions at the end build rows and convert
 * numbers to and from text.
 */
#include "screens/parametres/onglets/section_parametres.h"

#include "screens/shared/app_theme.h"
#include "core/utils/montant_formatter.h"
#include "models/bornes_champs.h"
#include "screens/shared/anneau_progression.h"
#include "screens/shared/refus_formulaire.h"
#include "screens/shared/snack_bar.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/vues_partagees.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace {

// The switch has no default, so a compiler can warn when an accent is added without a colour. The
// primary accent leaves the switch and takes the theme's text variant.
QColor couleurAccent(const AppTheme& t, SectionCard::Accent accent)
{
    switch (accent) {
    case SectionCard::Accent::secondaire: return t.secondaire;
    case SectionCard::Accent::succes: return t.succes;
    case SectionCard::Accent::attention: return t.attention;
    case SectionCard::Accent::erreur: return t.erreur;
    case SectionCard::Accent::primaire: break;
    }
    return t.primaireTexte;
}

// A label whose text is cut with an ellipsis when the width does not hold it.
class TitreCoupe : public QLabel {
public:
    using QLabel::QLabel;
    // The whole text is kept apart because text() holds the cut version; cutting that one again
    // would lose letters for good.
    void setTexteComplet(const QString& texte)
    {
        complet_ = texte;
        couper();
    }
    // A plain QLabel asks for the width of its text, so the layout would not make it narrower and
    // the ellipsis would not appear. A minimum of 40 pixels lets it shrink.
    QSize minimumSizeHint() const override { return {40, QLabel::minimumSizeHint().height()}; }

protected:
    // Cuts again from the whole text at each new width, so the letters come back when the card
    // widens.
    void resizeEvent(QResizeEvent* evenement) override
    {
        QLabel::resizeEvent(evenement);
        couper();
    }

private:
    void couper() { setText(fontMetrics().elidedText(complet_, Qt::ElideRight, std::max(0, width()))); }
    QString complet_;
};

constexpr int largeurMaxPage = 1100;
// Compared with the width of the whole page, not of one column.
constexpr int largeurDeuxColonnes = 700;

} // namespace

// --- SectionCard ---------------------------------------------------------------------------

SectionCard::SectionCard(const QString& titre, Glyphe glyphe, Accent accent, QWidget* parent) : QFrame(parent)
{
    setProperty("carte", true);
    auto* l = new QVBoxLayout(this);
    // No margin at the top and sides, so the tinted header reaches the card's edges; the rows get
    // their side margins from lignes_.
    l->setContentsMargins(0, 0, 0, 12);
    l->setSpacing(10);

    auto* entete = new QFrame(this);
    entete->setObjectName(QStringLiteral("enteteSection"));
    auto* h = new QHBoxLayout(entete);
    h->setContentsMargins(14, 10, 14, 10);
    h->setSpacing(8);
    auto* icone = new QLabel(entete);
    auto* libelle = new TitreCoupe(entete);
    libelle->setObjectName(QStringLiteral("titreSection"));
    libelle->setTexteComplet(titre);
    // The tooltip gives the whole title when the label shows it cut.
    libelle->setToolTip(titre);
    QFont gras = libelle->font();
    gras.setBold(true);
    libelle->setFont(gras);
    h->addWidget(icone);
    h->addWidget(libelle, 1);
    l->addWidget(entete);
    suivreTheme(entete, [entete, icone, libelle, glyphe, accent](const AppTheme& t) {
        const QColor c = couleurAccent(t, accent);
        QColor teinte = c;
        // The tint is the accent at 12 % opacity. It has to be written as HexArgb below, because
        // the default name() drops the alpha and would give a solid colour.
        teinte.setAlphaF(0.12);
        entete->setStyleSheet(QStringLiteral("QFrame#enteteSection { background: %1; border: none; "
                                             "border-top-left-radius: 12px; border-top-right-radius: 12px; }")
                                  .arg(teinte.name(QColor::HexArgb)));
        icone->setPixmap(pixmapGlyphe(glyphe, 20, c));
        // The title in its accent where it reads on the card and on its tint (4.5:1), else made to.
        libelle->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(t.lisible(c).name()));
    });

    // Created without a parent; addLayout below makes it part of the card's layout, which then
    // owns it.
    lignes_ = new QVBoxLayout;
    lignes_->setContentsMargins(16, 4, 16, 4);
    lignes_->setSpacing(10);
    l->addLayout(lignes_);
}

// --- BoutonSave ----------------------------------------------------------------------------

BoutonSave::BoutonSave(QWidget* parent) : QPushButton(parent)
{
    setObjectName(QStringLiteral("boutonEnregistrer"));
    setProperty("plein", true);
    setMinimumWidth(240);
    anneau_ = new AnneauProgression(16, AppTheme::courant().surPlein, this);
    anneau_->hide();
    // Starts idle and unchanged, so the button is disabled until a change is reported.
    etat(false, false);
}

// Saving takes precedence over modified in the text. The button is enabled for a change that is
// not being saved, which keeps a second click from sending the record twice.
void BoutonSave::etat(bool enregistrement, bool modifie)
{
    setText(enregistrement ? QStringLiteral("Enregistrement…")
            : modifie      ? QStringLiteral("Enregistrer les modifications")
                           : QStringLiteral("Aucune modification"));
    setEnabled(modifie && !enregistrement);
    anneau_->setVisible(enregistrement);
}

void BoutonSave::resizeEvent(QResizeEvent* evenement)
{
    QPushButton::resizeEvent(evenement);
    // The ring is in no layout, so it is placed again at each resize: 12 pixels from the left and
    // centred in height. In a button 36 high, a ring 16 high sits at y = 10.
    anneau_->move(12, (height() - anneau_->height()) / 2);
}

// --- PageParametres ------------------------------------------------------------------------

PageParametres::PageParametres(QWidget* parent) : QWidget(parent)
{
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    auto* defilement = new QScrollArea(this);
    defilement->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the view, so cards wrap or shrink; without this the page
    // would keep its own size, with no horizontal bar to reach the rest.
    defilement->setWidgetResizable(true);
    defilement->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    racine->addWidget(defilement);

    // Has no parent yet; setWidget below hands it to the scroll area, which owns it from then on.
    auto* fond = new QWidget;
    auto* centre = new QHBoxLayout(fond);
    centre->setContentsMargins(0, 0, 0, 0);
    auto* contenu = new QWidget(fond);
    // On a wider page the content stops at this width and stays centred.
    contenu->setMaximumWidth(largeurMaxPage);
    centre->addWidget(contenu, 1);

    auto* v = new QVBoxLayout(contenu);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(16);
    // A plain QBoxLayout, because its direction is switched later in disposer.
    colonnes_ = new QBoxLayout(QBoxLayout::LeftToRight);
    colonnes_->setSpacing(16);
    gauche_ = new QVBoxLayout;
    droite_ = new QVBoxLayout;
    for (QVBoxLayout* c : {gauche_, droite_}) {
        c->setSpacing(16);
        c->addStretch(); // a shorter column keeps its cards' height, at the top
    }
    colonnes_->addLayout(gauche_, 1);
    colonnes_->addLayout(droite_, 1);
    v->addLayout(colonnes_);
    v->addStretch();
    defilement->setWidget(fond);

    // The foot stays under the scrolling cards, in view however long they grow.
    auto* basFond = new QWidget(this);
    basFond->setObjectName(QStringLiteral("piedPage"));
    auto* centreBas = new QHBoxLayout(basFond);
    centreBas->setContentsMargins(0, 0, 0, 0);
    auto* bas = new QWidget(basFond);
    // The same cap and side margins as the content above, so the button lines up with the cards.
    bas->setMaximumWidth(largeurMaxPage);
    centreBas->addWidget(bas, 1);
    pied_ = new QVBoxLayout(bas);
    pied_->setContentsMargins(16, 8, 16, 12);
    racine->addWidget(basFond);
}

// The last item of a column is its stretch, so a card goes in just before it: with two cards the
// count is 3 and the new one takes index 2. An appended card would land under the stretch.
void PageParametres::ajouterGauche(QWidget* carte) { gauche_->insertWidget(gauche_->count() - 1, carte); }
void PageParametres::ajouterDroite(QWidget* carte) { droite_->insertWidget(droite_->count() - 1, carte); }
void PageParametres::ajouterPied(QWidget* widget) { pied_->addWidget(widget, 0, Qt::AlignRight); }

// The page's own width (capped) decides: a vertical scroll bar coming or going must not
// move the cards from one layout to the other.
void PageParametres::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    disposer();
}

void PageParametres::disposer()
{
    // At 699 pixels the cards are in one column, at 700 in two.
    const bool deux = std::min(width(), largeurMaxPage) >= largeurDeuxColonnes;
    // A resize sends many events; the layout is touched when the number of columns changes and not
    // otherwise.
    if (deux == deuxColonnes_) return;
    deuxColonnes_ = deux;
    colonnes_->setDirection(deux ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // In one column, the left column's closing space would open a gap between the two lists.
    if (QSpacerItem* espace = gauche_->itemAt(gauche_->count() - 1)->spacerItem())
        espace->changeSize(0, 0, QSizePolicy::Minimum, deux ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    // Changing a spacer's size does not tell its layout, which would go on using the cached sizes.
    gauche_->invalidate();
}

// --- OngletConfig -------------------------------------------------------------------------

OngletConfig::OngletConfig(ConfigCourante configCourante, Sauvegarder sauvegarder, QWidget* parent)
    : QWidget(parent), configCourante_(std::move(configCourante)), sauvegarder_(std::move(sauvegarder))
{
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    page_ = new PageParametres(this);
    racine->addWidget(page_);
}

// To be called once the derived tab has built its controls. majVisibilite is virtual and would not
// reach the derived class from the base constructor, and it may use widgets that exist only by
// then.
void OngletConfig::terminerPage()
{
    bouton_ = new BoutonSave(this);
    connect(bouton_, &QPushButton::clicked, this, &OngletConfig::_sauvegarder);
    page_->ajouterPied(bouton_);
    majVisibilite();
    majBouton();
}

QCheckBox* OngletConfig::interrupteur(QVBoxLayout* lignes, const QString& titre, const QString& aide,
                                      const QString& nom, bool& valeur)
{
    QCheckBox* i = ajouterInterrupteur(lignes, titre, aide, nom);
    // Set before the connection is made, so that showing the stored value does not count as a
    // change.
    i->setChecked(valeur);
    // The slot writes straight into the caller's variable, so this must be a field that lives as
    // long as the tab, not a local.
    connect(i, &QCheckBox::toggled, this, [this, &valeur](bool coche) {
        valeur = coche;
        modifier();
    });
    return i;
}

// The flag is raised by the act of changing: putting a control back to its earlier value does not
// lower it here.
void OngletConfig::modifier()
{
    modifie_ = true;
    majVisibilite();
    majBouton();
}

void OngletConfig::majBouton()
{
    // The controls are built before terminerPage creates the button, so it may still be null.
    if (bouton_) bouton_->etat(enregistrement_, modifie_);
}

void OngletConfig::_sauvegarder()
{
    if (!modifie_ || enregistrement_) return;
    // An empty text means the values are accepted. A refusal stops before anything is built or
    // sent and leaves the tab marked as changed.
    if (const QString refus = _valider(); !refus.isEmpty()) {
        montrerPremierRefus(this);
        SnackBar::afficher(this, refus, SnackBar::Type::erreur);
        return;
    }
    // Set before the record is handed over, so that an answer given at once would still be the one
    // that clears it.
    enregistrement_ = true;
    majBouton();
    QPointer<OngletConfig> moi(this);
    sauvegarder_(_buildConfig(), [moi](const ReponseSauvegarde& reponse) {
        // The write may outlast the tab; its answer is then dropped.
        if (!moi) return;
        moi->enregistrement_ = false;
        // After a failure the tab stays marked as changed, so the button is enabled again for
        // another try.
        if (reponse.reussi) moi->modifie_ = false;
        moi->majBouton();
        if (reponse.reussi)
            SnackBar::afficher(moi, QStringLiteral("Paramètres enregistrés"), SnackBar::Type::succes);
        else
            SnackBar::afficher(moi,
                               reponse.message.isEmpty() ? QStringLiteral("Erreur lors de l'enregistrement") : reponse.message,
                               SnackBar::Type::erreur);
    });
}

QLabel* OngletConfig::ligneErreur(QLineEdit* saisie, const char* nom)
{
    QLabel* erreur = libelleErreurChamp(this, nom);
    // textEdited is sent for the user's typing and not for setText, so filling the field from code
    // leaves the error in place.
    connect(saisie, &QLineEdit::textEdited, erreur, [erreur] { montrerErreurChamp(erreur, QString()); });
    return erreur;
}

// Returns an empty text when the number is accepted. Otherwise the label under the field gets the
// short reason, and the caller gets the message made for the field, which _sauvegarder shows in
// the snack bar.
QString OngletConfig::verifierNombre(QLineEdit* saisie, QLabel* erreur, const ChampColonne& champ, double vide,
                                     bool entier)
{
    const MontantLu lu = lireMontant(saisie->text(), SigneSaisi::permis);
    QString texte;
    if (lu.estInvalide()) texte = QStringLiteral("Nombre invalide");
    else if (entier && lu.estNombre() && lu.valeur != std::trunc(lu.valeur)) texte = QStringLiteral("Nombre entier attendu");
    else texte = BornesChamps::erreurPlage(champ, lu.estNombre() ? lu.valeur : vide);
    montrerErreurChamp(erreur, texte);
    return texte.isEmpty() ? QString() : BornesChamps::messageChamp(champ, texte);
}

// --- rows ----------------------------------------------------------------------------------

QCheckBox* ajouterInterrupteur(QVBoxLayout* lignes, const QString& titre, const QString& aide, const QString& nomObjet)
{
    auto* ligne = new QWidget;
    auto* h = new QHBoxLayout(ligne);
    h->setContentsMargins(0, 0, 0, 0);
    auto* textes = new QVBoxLayout;
    textes->setSpacing(2);
    auto* t = new QLabel(titre, ligne);
    QFont f = t->font();
    f.setWeight(QFont::DemiBold);
    t->setFont(f);
    t->setWordWrap(true);
    textes->addWidget(t);
    auto* a = new QLabel(aide, ligne);
    a->setWordWrap(true);
    a->setProperty("role", "secondaire");
    QFont petit = a->font();
    // Relative to the current font, so the help text follows the application's size: 10 points
    // give 9.
    petit.setPointSizeF(petit.pointSizeF() * 0.9);
    a->setFont(petit);
    textes->addWidget(a);
    h->addLayout(textes, 1);
    auto* interrupteur = new QCheckBox(ligne);
    interrupteur->setObjectName(nomObjet);
    // The box has no text of its own, since the title is a separate label; this name links the two
    // for a screen reader.
    interrupteur->setAccessibleName(titre);
    h->addWidget(interrupteur, 0, Qt::AlignVCenter);
    lignes->addWidget(ligne);
    return interrupteur;
}

QComboBox* ajouterChoix(QVBoxLayout* lignes, const QString& libelle, const QString& nomObjet)
{
    auto* bloc = new QWidget;
    auto* v = new QVBoxLayout(bloc);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    if (!libelle.isEmpty()) {
        auto* l = new QLabel(libelle, bloc);
        l->setWordWrap(true);
        v->addWidget(l);
    }
    auto* choix = new QComboBox(bloc);
    choix->setObjectName(nomObjet);
    choix->setAccessibleName(libelle);
    // The width is set from eight characters and not from the longest entry, so a long choice
    // cannot force the card wider than its column.
    choix->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    choix->setMinimumContentsLength(8);
    v->addWidget(choix);
    lignes->addWidget(bloc);
    return choix;
}

QLabel* ajouterAide(QVBoxLayout* lignes, const QString& texte)
{
    auto* a = new QLabel(texte);
    a->setWordWrap(true);
    a->setProperty("role", "secondaire");
    lignes->addWidget(a);
    return a;
}

void ajouterSeparateur(QVBoxLayout* lignes)
{
    auto* trait = new QFrame;
    trait->setFrameShape(QFrame::HLine);
    trait->setFrameShadow(QFrame::Plain);
    suivreTheme(trait, [trait](const AppTheme& t) {
        // A plain line frame is drawn in the widget's text colour, which is why the border colour
        // is set as color.
        trait->setStyleSheet(QStringLiteral("color: %1;").arg(t.bordure.name()));
    });
    lignes->addWidget(trait);
}

// Signals are blocked while filling, because clearing and adding entries move the current index,
// and a connected tab would take that for a change by the user.
void remplirChoix(QComboBox* choix, const QList<std::pair<QString, QString>>& items, const QString& valeur)
{
    const QSignalBlocker bloque(choix);
    choix->clear();
    for (const auto& [texte, v] : items) choix->addItem(texte, v);
    int i = choix->findData(valeur);
    // A value outside the known choices gets an entry of its own, so the box shows what is stored
    // instead of another choice. With two items and the unknown value "x", "x" is added and
    // selected at index 2.
    if (i < 0) {
        choix->addItem(valeur.isEmpty() ? QStringLiteral("(vide)") : valeur, valeur);
        i = choix->count() - 1;
    }
    choix->setCurrentIndex(i);
}

// --- numbers -------------------------------------------------------------------------------

QString texteDecimal(double valeur)
{
    // Whole values are written without decimals, others with two: 12 gives "12" and 12.5 gives
    // "12.50". QString::number writes a point whatever the locale.
    return QString::number(valeur, 'f', valeur == std::floor(valeur) ? 0 : 2);
}

// Empty and unreadable text both give no value; a caller that must tell them apart uses
// verifierNombre.
std::optional<double> lireDecimal(const QString& texte)
{
    const MontantLu lu = lireMontant(texte, SigneSaisi::permis);
    if (!lu.estNombre()) return std::nullopt;
    return lu.valeur;
}

std::optional<int> lireEntier(const QString& texte)
{
    const std::optional<double> v = lireDecimal(texte);
    // The limit is tested before the conversion, because casting a double outside the range of int
    // is undefined. A value of 12.5 is refused, not rounded.
    if (!v || *v != std::trunc(*v) || std::abs(*v) > BornesChamps::entierMax) return std::nullopt;
    return int(*v);
}
