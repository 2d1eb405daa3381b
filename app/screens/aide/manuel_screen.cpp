/*
 * Cuts the Markdown manual into sections, shows each as a folding card and filters the cards by a
 * query. The text is read once by sections(), and the constructor builds one card per section;
 * later queries only show, hide, open or close those cards. Typing runs appliquerRequete, which
 * asks _sectionsFiltrees for the matches and finds their cards again by title, so titles act as
 * keys and should be distinct. A card remembers whether the user toggled it, and the filter then
 * leaves its open state alone.
 */
#include "screens/aide/manuel_screen.h"

#include "screens/shared/app_theme.h"
#include "screens/aide/barre_titre.h"
#include "screens/shared/glyphes_navigation.h"
#include "screens/shared/suivi_theme.h"

#include <QAction>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

// Starts a section at each line beginning with "## " and gives it the lines up to the next one.
// "## Jumelage" opens a section titled "Jumelage"; a "### " line does not match, because its third
// character is not a space, and stays in the body as a subheading. Text before the first section
// is dropped.
QList<ManuelSection> lireManuel()
{
    QFile fichier(QStringLiteral(":/aide/manuel_utilisation.md"));
    // Without the resource the manual is simply empty, and no card is built.
    if (!fichier.open(QIODevice::ReadOnly)) return {};
    QList<ManuelSection> sections;
    const QStringList lignes = QString::fromUtf8(fichier.readAll()).split(QLatin1Char('\n'));
    for (const QString& ligne : lignes) {
        if (ligne.startsWith(QLatin1String("## "))) {
            sections.append({ligne.mid(3).trimmed(), {}});
        } else if (!sections.isEmpty()) {
            // split() removed the line break; Markdown needs it back to tell lines and paragraphs
            // apart.
            sections.last().corps += ligne + QLatin1Char('\n');
        }
    }
    for (ManuelSection& s : sections) s.corps = s.corps.trimmed();
    return sections;
}

// A section's card: the title, which opens and closes it, and the rendered text.
class CarteSection : public QFrame {
public:
    CarteSection(const ManuelSection& section, QWidget* parent) : QFrame(parent), titre_(section.titre)
    {
        setProperty("carte", true);
        setObjectName(QStringLiteral("carteSection"));
        auto* d = new QVBoxLayout(this);
        d->setContentsMargins(16, 6, 16, 6);
        d->setSpacing(4);
        tete_ = new QWidget(this);
        tete_->setCursor(Qt::PointingHandCursor);
        auto* h = new QHBoxLayout(tete_);
        h->setContentsMargins(0, 6, 0, 6);
        auto* titre = new QLabel(section.titre, tete_);
        titre->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 700; border: none;"));
        fleche_ = new QLabel(tete_);
        fleche_->setStyleSheet(QStringLiteral("border: none;"));
        h->addWidget(titre, 1);
        h->addWidget(fleche_);
        corps_ = new QLabel(this);
        corps_->setObjectName(QStringLiteral("corpsSection"));
        corps_->setTextFormat(Qt::RichText);
        corps_->setWordWrap(true);
        corps_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        corps_->setStyleSheet(QStringLiteral("border: none;"));
        // Rendered again for a new theme when it is next shown: a closed card waits.
        suivreTheme(corps_, [corps = corps_, markdown = section.corps](const AppTheme& t) {
            corps->setText(ManuelScreen::rendreCorps(markdown, t.sombre));
        });
        d->addWidget(tete_);
        d->addWidget(corps_);
        // The header is a plain widget without a click signal, so the card watches its mouse
        // releases. A release on the title or the arrow reaches the header too, since these labels
        // ignore it. The body lies outside the header, so selecting its text does not fold the
        // card.
        tete_->installEventFilter(this);
        // Needs corps_ and fleche_ to exist already, as it hides the one and draws the other.
        setOuverte(false);
        suivreTheme(fleche_, [this](const AppTheme&) { majFleche(); });
    }
    QString titre() const { return titre_; }
    bool ouverte() const { return ouverte_; }
    bool touchee() const { return touchee_; }
    // The user's way to change the state. It sets touchee_, whereas setOuverte, which the filter
    // calls directly, does not; that difference is what lets appliquerRequete respect a user's
    // choice.
    void basculer()
    {
        touchee_ = true;
        setOuverte(!ouverte_);
    }
    void setOuverte(bool ouverte)
    {
        ouverte_ = ouverte;
        corps_->setVisible(ouverte);
        majFleche();
    }

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override
    {
        if (objet == tete_ && evenement->type() == QEvent::MouseButtonRelease) {
            basculer();
            return true;
        }
        return QFrame::eventFilter(objet, evenement);
    }

private:
    void majFleche()
    {
        // One glyph serves both states: the down arrow is turned by 180 degrees to point up while
        // the card is open.
        const QPixmap fleche = pixmapGlypheNav(GlypheNav::flecheBas, 14, AppTheme::courant().texteSecondaire);
        fleche_->setPixmap(ouverte_ ? fleche.transformed(QTransform().rotate(180)) : fleche);
    }

    QString titre_;
    bool ouverte_ = false;
    bool touchee_ = false; // opened or closed by the user: keeps that state
    QWidget* tete_;
    QLabel* fleche_;
    QLabel* corps_;
};

} // namespace

const QList<ManuelSection>& ManuelScreen::sections()
{
    // Read on the first call and kept, an empty result included. The reference stays valid for the
    // whole run.
    static const QList<ManuelSection> manuel = lireManuel();
    return manuel;
}

QList<ManuelSection> ManuelScreen::_sectionsFiltrees(const QList<ManuelSection>& sections, const QString& requete)
{
    if (requete.trimmed().isEmpty()) return sections;
    // The blank test trims but the search does not: "ticket " with its final space finds only
    // places where a space follows the word.
    const QString q = requete.toLower();
    QList<ManuelSection> retenues;
    for (const ManuelSection& s : sections)
        if (s.titre.toLower().contains(q) || s.corps.toLower().contains(q)) retenues.append(s);
    return retenues;
}

// Parses the Markdown into a document, restyles it block by block and returns HTML for a rich-text
// label. The palette is chosen by sombre and not by the current theme, so the result depends on
// the arguments alone.
QString ManuelScreen::rendreCorps(const QString& markdown, bool sombre)
{
    QTextDocument document;
    document.setMarkdown(markdown);
    const AppTheme& theme = sombre ? AppTheme::dark() : AppTheme::light();
    const QColor couleurTitre = theme.primaireTexte;
    for (QTextBlock bloc = document.begin(); bloc.isValid(); bloc = bloc.next()) {
        QTextCursor curseur(bloc);
        // Starts from the block's own format because setBlockFormat replaces the whole format: a
        // fresh one would lose the heading level, which is tested again below.
        QTextBlockFormat format = bloc.blockFormat();
        format.setLineHeight(155, QTextBlockFormat::ProportionalHeight);
        if (format.headingLevel() == 3) {
            format.setTopMargin(8);
            format.setBottomMargin(2);
        }
        curseur.setBlockFormat(format);
        curseur.select(QTextCursor::BlockUnderCursor);
        // Merged into the text, so only the properties set here change; bold or italic words in a
        // paragraph keep their look.
        QTextCharFormat caracteres;
        if (bloc.blockFormat().headingLevel() == 3) {
            caracteres.setFontWeight(QFont::Bold);
            // A pixel is 1/96 inch and a point 1/72, hence the factor 0.75: 13.5 px becomes 10.125
            // pt, and the body's 13 px becomes 9.75 pt.
            caracteres.setFontPointSize(13.5 * 0.75); // 13.5 px
            caracteres.setForeground(couleurTitre);
        } else {
            caracteres.setFontPointSize(13 * 0.75); // 13 px
        }
        curseur.mergeCharFormat(caracteres);
    }
    return document.toHtml();
}

ManuelScreen::ManuelScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("manuelScreen"));
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    racine->setSpacing(0);
    racine->addWidget(creerBarreTitre(GlypheNav::livre, QStringLiteral("Manuel d'utilisation"), this));

    auto* zone = new QWidget(this);
    auto* centre = new QHBoxLayout(zone);
    centre->setContentsMargins(16, 16, 16, 0);
    auto* colonne = new QWidget(zone);
    colonne->setMaximumWidth(760);
    centre->addWidget(colonne);
    auto* c = new QVBoxLayout(colonne);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(10);
    recherche_ = new QLineEdit(colonne);
    recherche_->setObjectName(QStringLiteral("champRechercheManuel"));
    recherche_->setPlaceholderText(QStringLiteral("Rechercher dans le manuel (ex. \"jumelage\", \"ticket\"...)"));
    QAction* loupe = recherche_->addAction(QIcon(), QLineEdit::LeadingPosition);
    effacer_ = recherche_->addAction(QIcon(), QLineEdit::TrailingPosition);
    suivreTheme(recherche_, [loupe, effacer = effacer_](const AppTheme& t) {
        loupe->setIcon(iconeGlypheNav(GlypheNav::loupe, t.texteSecondaire));
        effacer->setIcon(iconeGlypheNav(GlypheNav::croix, t.texteSecondaire));
    });
    effacer_->setObjectName(QStringLiteral("effacerRecherche"));
    effacer_->setVisible(false);
    connect(effacer_, &QAction::triggered, recherche_, &QLineEdit::clear);
    c->addWidget(recherche_);
    aucunResultat_ = new QLabel(colonne);
    aucunResultat_->setObjectName(QStringLiteral("aucunResultat"));
    // The message quotes what was typed; as plain text, a query such as "<b>" is shown and not
    // read as markup.
    aucunResultat_->setTextFormat(Qt::PlainText);
    aucunResultat_->setAlignment(Qt::AlignCenter);
    aucunResultat_->setProperty("role", "secondaire");
    aucunResultat_->setWordWrap(true);
    aucunResultat_->hide();
    c->addWidget(aucunResultat_);

    auto* defilement = new QScrollArea(colonne);
    defilement->setWidgetResizable(true);
    defilement->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    defilement->setFrameShape(QFrame::NoFrame);
    auto* liste = new QWidget;
    auto* l = new QVBoxLayout(liste);
    l->setContentsMargins(0, 0, 4, 16);
    l->setSpacing(8);
    for (const ManuelSection& section : sections()) {
        auto* carte = new CarteSection(section, liste);
        cartes_.append(carte);
        l->addWidget(carte);
    }
    l->addStretch();
    defilement->setWidget(liste);
    c->addWidget(defilement, 1);
    racine->addWidget(zone, 1);
    connect(recherche_, &QLineEdit::textChanged, this, &ManuelScreen::appliquerRequete);
}

// Shows the matching cards and adjusts the open state of those the user has not toggled. With a
// query that matches only card A, A opens and B is hidden as it stood; once the field is cleared,
// both are shown and A closes again, unless the user had toggled it.
void ManuelScreen::appliquerRequete(const QString& requete)
{
    const bool active = !requete.trimmed().isEmpty();
    effacer_->setVisible(active);
    QStringList retenus;
    for (const ManuelSection& s : _sectionsFiltrees(sections(), requete)) retenus.append(s.titre);
    for (QWidget* w : cartes_) {
        // The cast holds because the constructor puts nothing but CarteSection objects in cartes_.
        auto* carte = static_cast<CarteSection*>(w);
        const bool montree = retenus.contains(carte->titre());
        // Open under a query, closed without one, unless the user opened or closed it.
        if (montree && !carte->touchee()) carte->setOuverte(active);
        carte->setVisible(montree);
    }
    aucunResultat_->setVisible(retenus.isEmpty());
    aucunResultat_->setText(QStringLiteral("Aucun résultat pour \"") + requete + QStringLiteral("\"."));
}

QStringList ManuelScreen::titresAffiches() const
{
    // isHidden() looks at the card's own flag, so the answer is right even while the screen itself
    // is not on display, when isVisible() would be false for each card.
    QStringList titres;
    for (QWidget* w : cartes_)
        if (!w->isHidden()) titres.append(static_cast<CarteSection*>(w)->titre());
    return titres;
}

// An unknown title gives false, the same answer as a closed card.
bool ManuelScreen::carteOuverte(const QString& titre) const
{
    for (QWidget* w : cartes_)
        if (static_cast<CarteSection*>(w)->titre() == titre) return static_cast<CarteSection*>(w)->ouverte();
    return false;
}

// Goes through basculer(), so it counts as a choice of the user and later queries keep it.
void ManuelScreen::basculerCarte(const QString& titre)
{
    for (QWidget* w : cartes_)
        if (auto* carte = static_cast<CarteSection*>(w); carte->titre() == titre) carte->basculer();
}
