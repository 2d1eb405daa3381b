/*
 * Runs a modal dialog where counted quantities are typed and saved one line at a time. One model
 * feeds both a table and a list of cards, and the parent window's width decides which of them is
 * visible. Typed text goes from the open editor through its delegate into the model, and saveLigne
 * reads it back from there, so the text must be written before a save is asked for. A save runs as
 * a task while its line carries a saving mark. Once ferme_ is set, no save starts and late results
 * are dropped.
 */
#include "screens/stock/onglets/saisie_inventaire.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "screens/shared/responsive.h"
#include "screens/shared/snack_bar.h"
#include "core/utils/tache.h"
#include "screens/stock/onglets/saisie_inventaire_interne.h"
#include "screens/stock/onglets/saisie_inventaire_modele.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace saisie_commune {

// The widgets start without a parent; they get one when the caller adds this row to a layout
// installed on the dialog.
QHBoxLayout* ligneTitre(QDialog* dialogue, const QString& titre)
{
    auto* ligne = new QHBoxLayout;
    auto* libelle = new QLabel(titre);
    QFont ft = libelle->font();
    ft.setPointSizeF(ft.pointSizeF() * 1.2);
    ft.setBold(true);
    libelle->setFont(ft);
    ligne->addWidget(libelle, 1);
    auto* croix = new QToolButton;
    croix->setObjectName(QStringLiteral("boutonCroix"));
    croix->setText(QStringLiteral("✕"));
    QObject::connect(croix, &QToolButton::clicked, dialogue, &QDialog::reject);
    ligne->addWidget(croix);
    return ligne;
}

QLineEdit* champFiltre(const QString& indication, int largeur)
{
    auto* champ = new QLineEdit;
    champ->setPlaceholderText(indication);
    champ->setFixedWidth(largeur);
    return champ;
}

// Each chip carries its sort key in the "tri" property, which brancherTri reads back on a click.
// The group is expected to be exclusive, Qt's default, so that checking one chip releases the
// previous one.
QHBoxLayout* ligneTri(QButtonGroup* chips, const QList<QPair<QString, QString>>& ordres, const QString& actuel)
{
    auto* tri = new QHBoxLayout;
    tri->addWidget(new QLabel(QStringLiteral("Trier par :")));
    for (const auto& [texte, cle] : ordres) {
        auto* chip = new QPushButton(texte);
        chip->setCheckable(true);
        chip->setChecked(cle == actuel);
        chip->setProperty("tri", cle);
        chips->addButton(chip);
        tri->addWidget(chip);
    }
    tri->addStretch();
    return tri;
}

void preparerTable(QTableView* vue, const QString& nom, QAbstractItemModel* modele,
                   std::function<void(int ligneId)> enregistrer)
{
    vue->setObjectName(nom);
    vue->setModel(modele);
    // A view does not own its delegate, so the view is passed as parent to have it destroyed along
    // with the table.
    vue->setItemDelegate(new DelegueSaisie(std::move(enregistrer), vue));
    // All triggers include a change of current cell, so one click or a keyboard move is enough to
    // open a field. In return, clearing the current index is how the rest of the code closes it.
    vue->setEditTriggers(QAbstractItemView::AllEditTriggers);
    vue->setSelectionMode(QAbstractItemView::NoSelection);
    vue->setShowGrid(false);
    vue->verticalHeader()->hide();
    vue->verticalHeader()->setDefaultSectionSize(36);
    vue->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void preparerCartes(QListView* cartes, const QString& nom, QAbstractItemModel* modele, int colonne,
                    QAbstractItemDelegate* delegue)
{
    cartes->setObjectName(nom);
    cartes->setModel(modele);
    // The column is checked against the model's column count, so the model has to be set first.
    cartes->setModelColumn(colonne);
    cartes->setItemDelegate(delegue);
    cartes->setEditTriggers(QAbstractItemView::AllEditTriggers);
    cartes->setSelectionMode(QAbstractItemView::NoSelection);
    // The view may then measure one card and reuse the result, which holds because the delegate's
    // height depends on the font and not on the row.
    cartes->setUniformItemSizes(true);
    cartes->setSpacing(4); // 8 px between two cards
    cartes->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    cartes->setFrameShape(QFrame::NoFrame);
    cartes->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

QLabel* libelleVide(bool visible)
{
    auto* vide = new QLabel(QStringLiteral("Aucun produit ne correspond à la recherche"));
    vide->setAlignment(Qt::AlignCenter);
    vide->setVisible(visible);
    return vide;
}

QPushButton* boutonFermer(QDialog* dialogue)
{
    auto* bouton = new QPushButton(QStringLiteral("Fermer"));
    bouton->setObjectName(QStringLiteral("boutonFermer"));
    QObject::connect(bouton, &QPushButton::clicked, dialogue, &QDialog::reject);
    return bouton;
}

// Wraps any change of order or filter. Clearing the current index first makes Qt commit and close
// an open editor while its index still points at the right row; after the change that row may have
// moved or gone. The empty label is updated last, from the new row count.
void apresTri(QAbstractItemView* vue, QAbstractItemView* cartes, QLabel* vide, const QAbstractItemModel& modele,
              const std::function<void()>& changer)
{
    vue->setCurrentIndex({});
    cartes->setCurrentIndex({});
    changer();
    vide->setVisible(modele.rowCount() == 0);
}

void brancherTri(QButtonGroup* chips, QAbstractItemView* vue, QAbstractItemView* cartes, QLabel* vide,
                 ModeleSaisieBase* modele)
{
    // The model is the context object, so the connection ends with it. The views and the label are
    // captured as plain pointers and must live as long as the chips can be clicked.
    QObject::connect(chips, &QButtonGroup::buttonClicked, modele, [vue, cartes, vide, modele](QAbstractButton* b) {
        apresTri(vue, cartes, vide, *modele, [modele, b] { modele->setTri(b->property("tri").toString()); });
    });
}

// Used both for measuring and for painting the name; a different font in one of them would make
// the two lines overflow their rectangle.
QFont policeNomCarte(QFont police)
{
    police.setBold(true);
    return police;
}

// Lays out the top of a card: two lines for the name inside the margins, then the position where
// the next content starts, `ecart` pixels lower.
CadreCarte cadreCarte(const QRect& carte, const QFont& police, int ecart)
{
    CadreCarte c;
    c.nom = QRect(carte.left() + margeCarte, carte.top() + margeCarte, carte.width() - 2 * margeCarte,
                  2 * QFontMetrics(policeNomCarte(police)).lineSpacing());
    c.x = c.nom.left();
    c.largeur = c.nom.width();
    // QRect::bottom() is the last pixel inside, hence the + 1: a name from y = 10 with a height of
    // 40 has bottom() 49, and with a gap of 4 the content starts at 54.
    c.y = c.nom.bottom() + 1 + ecart;
    c.ligne = QFontMetrics(police).lineSpacing();
    return c;
}

// Gives the quantity to save, or nothing when the dialog is closed, when a save of this line is
// still running, or when its text cannot be read as a count. The second test keeps two saves of
// one line from overlapping.
std::optional<double> compteASauver(const ModeleSaisieBase& modele, int ligneId, bool ferme)
{
    if (ferme || modele.enregistrement(ligneId)) return std::nullopt;
    return compte_inventaire::lire(modele.texte(ligneId));
}

// Marks the line as saving, runs the save as a task and applies its result. `ferme` is kept by
// reference so that the handlers see its value when the result arrives, not when the save began;
// the flag and the model must therefore outlive the handlers.
void sauverCompte(QObject* dialogue, ModeleSaisieBase* modele, const SaisieInventaire::Enregistrement& enregistrer,
                  int ligneId, double quantite, const bool& ferme, std::function<void()> apres)
{
    modele->setEnregistrement(ligneId, true);
    // The task gets its own copies of the function, the id and the quantity, and touches neither
    // the dialog nor the model.
    lancerTache(
        dialogue, [f = enregistrer, ligneId, quantite] { return f(ligneId, quantite); },
        [modele, ligneId, quantite, &ferme, apres = std::move(apres)](std::optional<double> ecart) {
            if (ferme) return;
            modele->setEnregistrement(ligneId, false);
            // An empty result releases the line without recording a count, and `apres` still runs.
            // The value stored is the one that was sent, even if the text has changed since.
            if (ecart) modele->setCompte(ligneId, quantite);
            apres();
        },
        [dialogue, modele, ligneId, &ferme](const QString& message) {
            if (ferme) return;
            modele->setEnregistrement(ligneId, false); // the line stays uncounted, its text kept
            if (auto* w = qobject_cast<QWidget*>(dialogue))
                SnackBar::afficher(w, QStringLiteral("Compte non enregistré : %1").arg(message), SnackBar::Type::erreur);
        });
}

} // namespace saisie_commune

namespace {

using namespace saisie_commune;

// Shared by the painted check, its click zone and the real button, so the three stay the same
// size.
constexpr int largeurBouton = 24;

// Both paint and editorEvent use this square, so a click lands on what is drawn. In a cell at the
// origin, 100 wide and 36 high, right() is 99 and the centre is at y = 17, which puts the square
// at x = 73, y = 5.
QRect zoneBouton(const QRect& cellule)
{
    return QRect(cellule.right() - largeurBouton - 2, cellule.center().y() - largeurBouton / 2, largeurBouton,
                 largeurBouton);
}

// A count field as painted when no editor is open on it: its outline and the typed text.
void peindreChamp(QPainter* p, const QRect& champ, const QStyleOptionViewItem& option, const QString& texte)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(AppTheme::courant().bordure);
    p->setBrush(option.palette.base());
    p->drawRoundedRect(champ, 4, 4);
    p->setPen(option.palette.text().color());
    p->drawText(champ.adjusted(4, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, texte);
    p->restore();
}

// The confirm check, or the arc of a running save.
void peindreValidation(QPainter* p, const QRect& bouton, bool enregistrement)
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (enregistrement) {
        p->setPen(QPen(roleCouleur(RoleCouleur::succes).texte, 2));
        p->setBrush(Qt::NoBrush);
        // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock: the
        // arc starts at the top and runs 270 degrees by the left, leaving the upper right quarter
        // open.
        p->drawArc(bouton.adjusted(4, 4, -4, -4), 90 * 16, 270 * 16);
    } else {
        QFont f = p->font();
        f.setBold(true);
        p->setFont(f);
        p->setPen(roleCouleur(RoleCouleur::succes).texte);
        p->drawText(bouton, Qt::AlignCenter, QStringLiteral("✓"));
    }
    p->restore();
}

// The narrow layout's card of a line: the product name on two lines at most, the system
// quantity, then the count field, "Écart" over the gap and the confirm check at the right.
struct GeometrieCarte {
    QRect nom, systeme, champ, libelleEcart, ecart, bouton;
    // The y just below the card's content. It equals the card's height only if the rectangle
    // passed in starts at y = 0, as in sizeHint.
    int bas = 0;
};

constexpr int largeurChampCarte = 90;
constexpr int hauteurChampCarte = 30;
constexpr int largeurEcartCarte = 70;

// The one source of positions for a card: painting, the editor's widgets, the click test and the
// height all come from here and must keep doing so to stay aligned.
GeometrieCarte geometrieCarte(const QRect& carte, const QFont& police)
{
    // The names are bound by position, so the order of CadreCarte's fields matters; its y arrives
    // here as `debut`.
    const auto [nom, x, largeur, debut, ligne] = cadreCarte(carte, police, 4);
    GeometrieCarte g;
    g.nom = nom;
    int y = debut;
    g.systeme = QRect(x, y, largeur, ligne);
    y += ligne + 6;
    // The row is as tall as the larger of the field and the two gap lines, and the smaller one is
    // centred in it. With 16 px lines the row is 32 and the field moves down by 1; with 14 px
    // lines it is 30 and the two lines move down by 1.
    const int rangee = std::max(hauteurChampCarte, 2 * ligne);
    g.champ = QRect(x, y + (rangee - hauteurChampCarte) / 2, largeurChampCarte, hauteurChampCarte);
    g.libelleEcart = QRect(g.champ.right() + 1 + 16, y + (rangee - 2 * ligne) / 2, largeurEcartCarte, ligne);
    g.ecart = g.libelleEcart.translated(0, ligne);
    // The + 1 makes up for right() being the last pixel inside: the button's own last pixel then
    // falls exactly margeCarte before the card's.
    g.bouton = QRect(carte.right() - margeCarte - largeurBouton + 1, y + (rangee - largeurBouton) / 2, largeurBouton,
                     largeurBouton);
    g.bas = y + rangee + margeCarte;
    return g;
}

// Text on two lines at most, the second cut with an ellipsis.
void peindreDeuxLignes(QPainter* p, const QRect& zone, const QString& texte)
{
    const QFontMetrics fm(p->font());
    // The layout serves only to find where the first line breaks; both lines are then painted with
    // drawText.
    QTextLayout disposition(texte, p->font());
    QTextOption o;
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    disposition.setTextOption(o);
    disposition.beginLayout();
    QTextLine premiere = disposition.createLine();
    if (!premiere.isValid()) {
        disposition.endLayout();
        return;
    }
    // Setting the width is what breaks the line, so the text length below is meaningful only after
    // it.
    premiere.setLineWidth(zone.width());
    const int debutSuite = premiere.textStart() + premiere.textLength();
    disposition.endLayout();
    const QRect haut(zone.left(), zone.top(), zone.width(), fm.lineSpacing());
    // Trimming removes the space left at the break, so neither line starts or ends with it.
    p->drawText(haut, Qt::AlignLeft | Qt::AlignVCenter, texte.mid(premiere.textStart(), premiere.textLength()).trimmed());
    const QString suite = texte.mid(debutSuite).trimmed();
    if (!suite.isEmpty())
        p->drawText(haut.translated(0, fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                    fm.elidedText(suite, Qt::ElideRight, zone.width()));
}

// The field and the check of the card being edited, over the painted ones.
class EditeurCarte : public QWidget {
public:
    // Keeps the line's id rather than its row, because sorting or filtering can move the row while
    // the editor exists.
    EditeurCarte(int ligneId, QWidget* parent) : QWidget(parent), ligneId(ligneId)
    {
        champ = SaisieChamp::creerChamp(this);
        bouton = SaisieChamp::creerBouton(this);
    }
    const int ligneId;
    QLineEdit* champ;
    QToolButton* bouton;
    // Set after the first fill. The view can call setEditorData again when data changes, and the
    // focus must not be pulled back each time.
    bool focusDonne = false;
};

// Paints the cards and supplies the editor for the one in use. A card at rest is only a drawing,
// and real widgets exist just for the card being edited, laid over the same places.
class DelegueCarte : public QStyledItemDelegate {
public:
    DelegueCarte(ModeleSaisieInventaire* modele, std::function<void(int)> enregistrer, QObject* parent)
        : QStyledItemDelegate(parent), modele_(modele), enregistrer_(std::move(enregistrer))
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // The width of 300 is arbitrary: `bas` depends on the font and the top edge, which is 0
        // here, so it is directly the height.
        return {200, geometrieCarte(QRect(0, 0, 300, 0), option.font).bas};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        using M = ModeleSaisieInventaire;
        const GeometrieCarte g = geometrieCarte(option.rect, option.font);
        const int r = index.row();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The list is transparent between the cards: they and their field take the theme's surface.
        QStyleOptionViewItem o = option;
        o.palette.setColor(QPalette::Base, AppTheme::courant().surface);
        // The half-pixel inset centres the one-pixel outline on whole pixels, which keeps it sharp
        // and inside the card.
        const QRectF carte = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        p->setPen(AppTheme::courant().bordure);
        p->setBrush(o.palette.base());
        p->drawRoundedRect(carte, 8, 8);
        if (const QVariant vert = index.data(Qt::BackgroundRole); vert.isValid()) { // counted
            p->setPen(Qt::NoPen);
            p->setBrush(vert.value<QColor>());
            p->drawRoundedRect(carte, 8, 8);
        }
        p->setPen(option.palette.text().color());
        p->setFont(policeNomCarte(option.font));
        peindreDeuxLignes(p, g.nom, index.data().toString());
        p->setFont(option.font);
        p->drawText(g.systeme, Qt::AlignLeft | Qt::AlignVCenter, index.data(M::SystemeCarteRole).toString());
        // The card in edition leaves its field and check to the editor's widgets, so nothing is
        // drawn twice. The arc of a running save is painted in either case.
        const bool edite = enEdition_.isValid() && enEdition_ == index;
        // `index` is in the card column, so the count and the gap are fetched from their own
        // columns of the same row.
        if (!edite) peindreChamp(p, g.champ, o, modele_->index(r, M::Compte).data().toString());
        p->setPen(AppTheme::courant().texteSecondaire);
        p->drawText(g.libelleEcart, Qt::AlignCenter, QStringLiteral("Écart"));
        const QModelIndex e = modele_->index(r, M::Ecart);
        QFont gras = option.font;
        gras.setWeight(QFont::DemiBold);
        p->setFont(gras);
        p->setPen(e.data(Qt::ForegroundRole).value<QColor>());
        p->drawText(g.ecart, Qt::AlignCenter, e.data().toString());
        const bool enregistrement = index.data(M::EnregistrementRole).toBool();
        if (!edite || enregistrement) peindreValidation(p, g.bouton, enregistrement);
        p->restore();
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const int ligneId = index.data(ModeleSaisieInventaire::LigneIdRole).toInt();
        auto* editeur = new EditeurCarte(ligneId, parent);
        ModeleSaisieInventaire* modele = modele_;
        const std::function<void(int)> enregistrer = enregistrer_;
        // The editor is the context object, so the connection goes away with it. The text is
        // written to the model first because the save reads it from there, not from the field.
        connect(editeur->bouton, &QToolButton::clicked, editeur, [modele, enregistrer, editeur] {
            modele->setTexte(editeur->ligneId, editeur->champ->text());
            enregistrer(editeur->ligneId);
        });
        // Recorded here so that paint skips the field and the check of this card from now on.
        enEdition_ = index;
        return editeur;
    }

    void destroyEditor(QWidget* editeur, const QModelIndex& index) const override
    {
        // Compared first, because another card may already have opened and taken the mark before
        // this editor is destroyed.
        if (enEdition_ == index) enEdition_ = QPersistentModelIndex();
        QStyledItemDelegate::destroyEditor(editeur, index);
    }

    void setEditorData(QWidget* widget, const QModelIndex& index) const override
    {
        auto* editeur = static_cast<EditeurCarte*>(widget);
        const QString texte = modele_->texte(index.data(ModeleSaisieInventaire::LigneIdRole).toInt());
        // setText moves the cursor to the end and clears the undo history, so it is skipped when
        // the text is already the same, as during typing.
        if (editeur->champ->text() != texte) editeur->champ->setText(texte);
        if (!editeur->focusDonne) {
            editeur->focusDonne = true;
            // The view gives focus to the editor as a whole; the proxy passes it on to the text
            // field.
            editeur->setFocusProxy(editeur->champ);
            editeur->champ->setFocus();
        }
    }

    void setModelData(QWidget* widget, QAbstractItemModel*, const QModelIndex&) const override
    {
        auto* editeur = static_cast<EditeurCarte*>(widget);
        // Writes by line id and ignores the index, so the text reaches its own line even if the
        // rows have moved.
        modele_->setTexte(editeur->ligneId, editeur->champ->text());
    }

    void updateEditorGeometry(QWidget* widget, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        auto* editeur = static_cast<EditeurCarte*>(widget);
        const GeometrieCarte g = geometrieCarte(option.rect, option.font);
        const QPoint origine = option.rect.topLeft();
        editeur->setGeometry(option.rect);
        // The geometry is in the view's coordinates while the children are placed relative to the
        // editor. For a card at y = 200, a field at y = 260 goes to 60.
        editeur->champ->setGeometry(g.champ.translated(-origine));
        editeur->bouton->setGeometry(g.bouton.translated(-origine));
    }

    // A click on the painted check saves the line without opening its field.
    bool editorEvent(QEvent* evenement, QAbstractItemModel* modele, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        const QEvent::Type t = evenement->type();
        // The three mouse events are consumed over the check, so the base class does not act on
        // them, but only the release saves. While a save is running the release is consumed too,
        // without starting another.
        if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::MouseButtonDblClick) {
            const QPoint pos = static_cast<QMouseEvent*>(evenement)->position().toPoint();
            if (geometrieCarte(option.rect, option.font).bouton.contains(pos)) {
                if (t == QEvent::MouseButtonRelease && !index.data(ModeleSaisieInventaire::EnregistrementRole).toBool())
                    enregistrer_(index.data(ModeleSaisieInventaire::LigneIdRole).toInt());
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(evenement, modele, option, index);
    }

private:
    ModeleSaisieInventaire* modele_;
    std::function<void(int)> enregistrer_;
    // Persistent, so it follows its row when the model moves it and turns invalid when the row is
    // removed; mutable, because the editor hooks that set it are const.
    mutable QPersistentModelIndex enEdition_; // the card whose field is open
};

} // namespace

// Used by the table's editor and the card's, so both accept the same characters. The filter works
// on characters alone and lets "1.2.3" through; whether the text is a count is decided by
// compte_inventaire::lire at save time.
QLineEdit* SaisieChamp::creerChamp(QWidget* parent)
{
    auto* champ = new QLineEdit(parent);
    champ->setObjectName(QStringLiteral("champCompte"));
    // Digits and decimal points only: anything else typed or pasted is dropped.
    champ->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), champ));
    champ->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    champ->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid ") + AppTheme::courant().bordure.name() + QStringLiteral("; border-radius: 4px; padding: 1px 3px; }"));
    return champ;
}

QToolButton* SaisieChamp::creerBouton(QWidget* parent)
{
    auto* bouton = new QToolButton(parent);
    bouton->setObjectName(QStringLiteral("boutonValider"));
    bouton->setText(QStringLiteral("✓"));
    bouton->setMinimumSize(largeurBouton, largeurBouton);
    bouton->setStyleSheet(QStringLiteral("QToolButton { color: ") + roleCouleur(RoleCouleur::succes).texte.name() + QStringLiteral("; font-weight: bold; border: none; }"));
    return bouton;
}

SaisieChamp::SaisieChamp(bool enregistrement, int largeur, QWidget* parent) : QWidget(parent)
{
    // The editor lies over a painted cell, and the filled background keeps the drawn field and
    // check from showing through.
    setAutoFillBackground(true);
    setFixedWidth(largeur);
    auto* rangee = new QHBoxLayout(this);
    rangee->setContentsMargins(0, 0, 0, 0);
    rangee->setSpacing(4);
    champ_ = creerChamp();
    rangee->addWidget(champ_, 1);
    bouton_ = creerBouton();
    progression_ = new QProgressBar;
    // Equal bounds turn the bar into a busy indicator with no percentage. Exactly one of the
    // button and the bar is visible, as `enregistrement` says.
    progression_->setRange(0, 0);
    progression_->setFixedSize(20, 20);
    progression_->setTextVisible(false);
    rangee->addWidget(bouton_);
    rangee->addWidget(progression_);
    bouton_->setVisible(!enregistrement);
    progression_->setVisible(enregistrement);
    connect(bouton_, &QToolButton::clicked, this, &SaisieChamp::valider);
}

DelegueSaisie::DelegueSaisie(std::function<void(int)> enregistrer, QObject* parent)
    : QStyledItemDelegate(parent), enregistrer_(std::move(enregistrer))
{
}

QWidget* DelegueSaisie::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.data(ModeleSaisieInventaire::ChampRole).toBool()) return QStyledItemDelegate::createEditor(parent, option, index);
    auto* editeur = new SaisieChamp(false, option.rect.width(), parent);
    const int ligneId = index.data(ModeleSaisieInventaire::LigneIdRole).toInt();
    auto* modele = const_cast<QAbstractItemModel*>(index.model());
    // Sorting or filtering may move the row while the editor is open. The persistent index follows
    // it; if the row is gone, the text is not written and the save works from what the model holds
    // for this id.
    QPersistentModelIndex persistant(index);
    connect(editeur, &SaisieChamp::valider, this, [this, editeur, modele, persistant, ligneId] {
        // Clicking the button does not commit the editor by itself, so the text is pushed to the
        // model before the save reads it.
        if (persistant.isValid()) setModelData(editeur, modele, persistant);
        enregistrer_(ligneId);
    });
    return editeur;
}

void DelegueSaisie::setEditorData(QWidget* editeur, const QModelIndex& index) const
{
    if (auto* s = qobject_cast<SaisieChamp*>(editeur)) {
        s->champ()->setText(index.data(Qt::EditRole).toString());
        // The editor is only a container here, so the focus has to be given to the text field
        // inside it.
        s->champ()->setFocus();
        return;
    }
    QStyledItemDelegate::setEditorData(editeur, index);
}

void DelegueSaisie::setModelData(QWidget* editeur, QAbstractItemModel* modele, const QModelIndex& index) const
{
    if (auto* s = qobject_cast<SaisieChamp*>(editeur)) {
        modele->setData(index, s->champ()->text());
        return;
    }
    QStyledItemDelegate::setModelData(editeur, modele, index);
}

void DelegueSaisie::updateEditorGeometry(QWidget* editeur, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    editeur->setGeometry(option.rect.adjusted(2, 2, -2, -2));
}

void DelegueSaisie::paint(QPainter* peintre, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.data(ModeleSaisieInventaire::ChampRole).toBool()) {
        QStyleOptionViewItem o = option;
        // Dropping the focus state stops the style from drawing a focus frame on cells that have
        // no field.
        o.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(peintre, o, index);
        return;
    }
    const QVariant fond = index.data(Qt::BackgroundRole);
    if (fond.isValid()) peintre->fillRect(option.rect, fond.value<QColor>());
    const QRect bouton = zoneBouton(option.rect);
    // The field starts 2 px into the cell and stops 4 px before the check. In a cell at x = 0 that
    // is 100 wide, the check begins at 73 and the field covers 2 to 68.
    const QRect champ(option.rect.left() + 2, option.rect.top() + 3, bouton.left() - option.rect.left() - 6,
                      option.rect.height() - 6);
    peindreChamp(peintre, champ, option, index.data().toString());
    peindreValidation(peintre, bouton, index.data(ModeleSaisieInventaire::EnregistrementRole).toBool());
}

bool DelegueSaisie::editorEvent(QEvent* evenement, QAbstractItemModel* modele, const QStyleOptionViewItem& option,
                                const QModelIndex& index)
{
    // Acts on the release alone; other mouse events go on to the base class. A release on the mark
    // of a running save is consumed without saving again.
    if (index.data(ModeleSaisieInventaire::ChampRole).toBool() && evenement->type() == QEvent::MouseButtonRelease) {
        const auto* souris = static_cast<QMouseEvent*>(evenement);
        if (zoneBouton(option.rect).contains(souris->position().toPoint())) {
            if (!index.data(ModeleSaisieInventaire::EnregistrementRole).toBool())
                enregistrer_(index.data(ModeleSaisieInventaire::LigneIdRole).toInt());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(evenement, modele, option, index);
}

SaisieInventaire::SaisieInventaire(const StockInventaire& inventaire, Enregistrement enregistrer,
                                   std::function<void()> fermer, QWidget* parent)
    : QDialog(parent), enregistrer_(std::move(enregistrer)), fermer_(std::move(fermer))
{
    setModal(true);
    setObjectName(QStringLiteral("saisieInventaire"));
    // Created before the titles and filters, since the model says which stock is being counted and
    // that name goes into their texts.
    modele_ = new ModeleSaisieInventaire(inventaire, this);
    const QString stock = modele_->estMagasin() ? QStringLiteral("Magasin") : QStringLiteral("Boutique");
    setWindowTitle(QStringLiteral("Saisie inventaire — ") + stock);

    auto* racine = new QVBoxLayout(this);
    racine->addLayout(ligneTitre(this, QStringLiteral("Saisie inventaire — ") + stock));

    auto* filtres = new QBoxLayout(QBoxLayout::LeftToRight);
    filtres_ = filtres;
    recherche_ = champFiltre(QStringLiteral("Rechercher un produit…"), 200);
    categorie_ = champFiltre(QStringLiteral("Catégorie…"), 160);
    etage_ = champFiltre(QStringLiteral("Étage (") + stock + QStringLiteral(")…"), 160);
    // The three fields share one slot, which reads them all again, so the filters combine
    // whichever one was changed.
    for (QLineEdit* f : {recherche_, categorie_, etage_}) {
        filtres->addWidget(f);
        connect(f, &QLineEdit::textChanged, this, &SaisieInventaire::_majFiltres);
    }
    filtres->addStretch();
    racine->addLayout(filtres);

    chips_ = new QButtonGroup(this);
    racine->addLayout(ligneTri(chips_,
                               {{QStringLiteral("Ordre alphabétique"), QStringLiteral("alpha")},
                                {QStringLiteral("Catégorie"), QStringLiteral("categorie")},
                                {QStringLiteral("Étage"), QStringLiteral("etage")}},
                               modele_->tri()));

    vue_ = new QTableView;
    // The value passed is a line id, not a row number, so it stays right after a sort or a filter.
    preparerTable(vue_, QStringLiteral("lignesSaisie"), modele_, [this](int id) { saveLigne(id); });
    QHeaderView* entete = vue_->horizontalHeader();
    // Only the product column stretches; the other three keep 90, 100 and 70 px.
    entete->setSectionResizeMode(ModeleSaisieInventaire::Produit, QHeaderView::Stretch);
    entete->setSectionResizeMode(ModeleSaisieInventaire::Systeme, QHeaderView::Fixed);
    entete->setSectionResizeMode(ModeleSaisieInventaire::Compte, QHeaderView::Fixed);
    entete->setSectionResizeMode(ModeleSaisieInventaire::Ecart, QHeaderView::Fixed);
    entete->resizeSection(ModeleSaisieInventaire::Systeme, 90);
    entete->resizeSection(ModeleSaisieInventaire::Compte, 100);
    entete->resizeSection(ModeleSaisieInventaire::Ecart, 70);
    // This column exists for the card list; shown in the table, it would repeat the line.
    vue_->setColumnHidden(ModeleSaisieInventaire::Carte, true);
    racine->addWidget(vue_, 1);

    // Narrow layout: one card per line, painted; the card being edited gets its field.
    cartes_ = new QListView;
    preparerCartes(cartes_, QStringLiteral("cartesSaisie"), modele_, ModeleSaisieInventaire::Carte,
                   new DelegueCarte(modele_, [this](int id) { saveLigne(id); }, cartes_));
    racine->addWidget(cartes_, 1);
    vide_ = libelleVide(modele_->rowCount() == 0);
    racine->addWidget(vide_);
    // The pointers are copied into the connection, so the two views and the label must exist by
    // now.
    brancherTri(chips_, vue_, cartes_, vide_, modele_);

    auto* pied = new QHBoxLayout;
    progression_ = new QLabel;
    progression_->setObjectName(QStringLiteral("progressionSaisie"));
    pied->addWidget(progression_, 1);
    pied->addWidget(boutonFermer(this));
    racine->addLayout(pied);
    _majProgression();
    _appliquerDisposition();
}

// The parent window may have changed size since the constructor ran, so the layout is chosen again
// before the dialog appears.
void SaisieInventaire::showEvent(QShowEvent* evenement)
{
    _appliquerDisposition();
    QDialog::showEvent(evenement);
}

// Picks the table or the cards from the room the parent window leaves. The view being hidden also
// loses its current index, so that no field stays open in it.
void SaisieInventaire::_appliquerDisposition()
{
    const QWidget* fenetre = parentWidget() ? parentWidget()->window() : nullptr;
    const QSize dispo = fenetre ? fenetre->size() - QSize(48, 48) : QSize(1000, 800);
    // The 48 px margin counts: a window of 748 leaves 700 and gets the table, one of 747 gets the
    // cards. Without a parent the assumed 1000 px give the table.
    etroit_ = dispo.width() < 700;
    // Narrow: the cards in place of the table and its head row.
    vue_->setVisible(!etroit_);
    cartes_->setVisible(etroit_);
    (etroit_ ? vue_ : static_cast<QAbstractItemView*>(cartes_))->setCurrentIndex({});
    // Narrow: the filters one under the other, each full width.
    filtres_->setDirection(etroit_ ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    for (const auto& [f, largeur] : {std::pair{recherche_, 200}, std::pair{categorie_, 160}, std::pair{etage_, 160}}) {
        // setFixedWidth sets both the minimum and the maximum, so both have to be released for the
        // field to fill the width.
        if (etroit_) f->setMinimumWidth(0), f->setMaximumWidth(QWIDGETSIZE_MAX);
        else f->setFixedWidth(largeur);
    }
    if (etroit_)
        resize(dispo);
    else
        resize(int(responsiveDialogWidth(parentWidget(), 600)), 640);
}

void SaisieInventaire::_majFiltres()
{
    apresTri(vue_, cartes_, vide_, *modele_,
             [this] { modele_->setFiltres(recherche_->text(), categorie_->text(), etage_->text()); });
}

void SaisieInventaire::_majProgression()
{
    progression_->setText(QString::number(modele_->nbSaisies()) + QStringLiteral("/") +
                          QString::number(modele_->nbLignes()) + QStringLiteral(" produit(s) saisi(s)"));
}

// The quantity is read before any editor is closed, and an unusable one ends the call with the
// field still open. A negative row means the line is not among the displayed rows, so there is no
// editor to close, but the save still goes ahead.
void SaisieInventaire::saveLigne(int ligneId)
{
    const std::optional<double> quantite = compteASauver(*modele_, ligneId, ferme_);
    if (!quantite) return;
    // The field in edition keeps its own widget: close it so the row shows its saving mark.
    const int rangee = modele_->rangeeDe(ligneId);
    if (rangee >= 0 && vue_->currentIndex().row() == rangee) vue_->setCurrentIndex({});
    if (rangee >= 0 && cartes_->currentIndex().row() == rangee) cartes_->setCurrentIndex({});
    sauverCompte(this, modele_, enregistrer_, ligneId, *quantite, ferme_, [this] { _majProgression(); });
}

// QDialog::reject is not called: taking the dialog off the screen is left to fermer_.
void SaisieInventaire::reject()
{
    // Escape, the cross and "Fermer" all end through the close function.
    if (ferme_) return;
    // Set before the callback, so a second call made from inside it returns at once and a save
    // finishing later leaves the model alone.
    ferme_ = true;
    if (fermer_) fermer_();
}
