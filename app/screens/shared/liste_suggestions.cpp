/*
 * Drops a list of suggestions under a text field and lets the field keep the keyboard while the
 * list is used. Rows are added with their whole text and a value; montrer then moves the list onto
 * a surface, cuts the texts to its width, places it and puts an event filter on the application.
 * Through that filter the field's keys mark or choose a row, an outside press closes the list and
 * a resized surface places it again. Hiding takes the filter off, and a choice hides the list
 * before its value is emitted.
 */
#include "screens/shared/liste_suggestions.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTouchEvent>
#include <QWindow>

#include <algorithm>

namespace {

// The text an item displays is overwritten by its cut form, so the whole text is kept in a role of
// its own and each new cut starts from it.
constexpr int roleTexteComplet = Qt::UserRole + 40;
constexpr int roleValeur = Qt::UserRole + 41;
// The rows' padding, the item's own margins on either side of its text, and a little more.
constexpr int margeTexte = 24;

} // namespace

ListeSuggestions::ListeSuggestions(QLineEdit* champ, int largeur, QWidget* proprietaire)
    : QListWidget(proprietaire), champ_(champ), proprietaire_(proprietaire)
{
    // A click on a row must not take the focus from the field; the keys reach the list through
    // eventFilter instead.
    setFocusPolicy(Qt::NoFocus);
    setFixedWidth(largeur);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows apart from each other: a name and its second line read as one client.
    setStyleSheet(QStringLiteral("QListWidget::item { padding: 4px 6px; border-bottom: 1px solid palette(midlight); }"
                                 "QListWidget::item:selected { background: palette(highlight); color: palette(highlighted-text); }"
                                 "QListWidget::item:hover:!selected { background: palette(alternate-base); }"));
    hide();
    connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { choisirLigne(row(item)); });
    // Drawn over another surface, the list goes with the widget that made it.
    if (proprietaire)
        connect(proprietaire, &QObject::destroyed, this, [this] {
            // While the owner is still the parent, Qt deletes the list along with its other
            // children. Only a list moved to another surface has to be deleted here; the owner's
            // pointer is merely compared, never followed, since its object is going away.
            if (parent() != proprietaire_) delete this;
        });
}

ListeSuggestions::~ListeSuggestions()
{
    // A list deleted while shown does not pass through hideEvent below: once this destructor has
    // run, the base class no longer reaches the override.
    if (filtre_) qApp->removeEventFilter(this);
}

QListWidgetItem* ListeSuggestions::ajouter(const QString& texte, const QVariant& valeur)
{
    // Giving the list as parent appends the item to it. The text is cut only by the next montrer,
    // so rows are added before that call.
    auto* item = new QListWidgetItem(texte, this);
    item->setData(roleTexteComplet, texte);
    item->setData(roleValeur, valeur);
    item->setToolTip(texte);
    return item;
}

QString ListeSuggestions::texteComplet(const QListWidgetItem* item)
{
    return item ? item->data(roleTexteComplet).toString() : QString();
}

void ListeSuggestions::montrer(QWidget* surface)
{
    // An empty result also closes a list left open by an earlier search.
    if (!champ_ || count() == 0) {
        cacher();
        return;
    }
    QWidget* cible = surface ? surface : champ_->window();
    // setParent hides a visible widget, which runs hideEvent and drops the filter; this is why
    // show and the filter's installation come later. The move also precedes the measuring, because
    // font and style can come from the new parent.
    if (parentWidget() != cible) setParent(cible);
    surface_ = cible;
    ajusterHauteur();
    placer();
    show();
    raise();
    // The filter sits on the application because a press anywhere must be seen. The flag keeps a
    // second montrer on an open list from installing it again.
    if (!filtre_) {
        qApp->installEventFilter(this);
        filtre_ = true;
    }
}

void ListeSuggestions::cacher()
{
    hide();
}

void ListeSuggestions::hideEvent(QHideEvent* evenement)
{
    // Both cacher and the change of parent in montrer end up here, so the filter is removed here
    // and not in cacher.
    if (filtre_) {
        qApp->removeEventFilter(this);
        filtre_ = false;
    }
    QListWidget::hideEvent(evenement);
}

void ListeSuggestions::placer()
{
    if (!champ_ || !surface_) return;
    const int hauteurChamp = champ_->height() > 0 ? champ_->height() : champ_->sizeHint().height();
    // mapTo needs the surface to be an ancestor of the field. For a list 300 wide on a surface of
    // 900, a field at x = 700 gives min(700, 600) = 600; on a surface only 250 wide the limit is
    // -50 and x becomes 0, which keeps the start of the rows in view.
    QPoint coin = champ_->mapTo(surface_, QPoint(0, hauteurChamp + 2));
    // Kept inside the surface when it can be: near the right or bottom edge it moves in.
    coin.setX(std::max(0, std::min(coin.x(), surface_->width() - width())));
    move(coin);
}

// The rows' own height, each line cut at the list's width; a scroll bar only beyond the most.
void ListeSuggestions::ajusterHauteur()
{
    ensurePolished(); // the font and frame of the surface's style, as the rows will be drawn
    int lignes = 0;
    for (int i = 0; i < count(); ++i) lignes += std::max(1, sizeHintForRow(i));
    const int cadre = 2 * frameWidth();
    // Five rows of 50 with a frame of 2 need 252, over 220: the list stays at 220 and the scroll
    // bar's width is taken from the text. Three such rows need 152 and no bar.
    const bool defile = lignes + cadre > hauteurMax;
    const int barre = defile ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) : 0;
    const int utile = std::max(1, width() - cadre - barre - margeTexte);
    const QFontMetrics fm(font());
    for (int i = 0; i < count(); ++i) {
        QListWidgetItem* it = item(i);
        // Each line is cut by itself, so a long name does not swallow the second line. The number
        // of lines does not change, and the height summed above still holds.
        QStringList parties = it->data(roleTexteComplet).toString().split(QLatin1Char('\n'));
        for (QString& partie : parties) partie = fm.elidedText(partie, Qt::ElideRight, utile);
        const QString texte = parties.join(QLatin1Char('\n'));
        if (it->text() != texte) it->setText(texte);
    }
    setFixedHeight(std::min(hauteurMax, lignes + cadre));
    if (currentRow() < 0) scrollToTop();
}

bool ListeSuggestions::surListeOuChamp(const QPoint& global) const
{
    if (QRect(mapToGlobal(QPoint(0, 0)), size()).contains(global)) return true;
    return champ_ && QRect(champ_->mapToGlobal(QPoint(0, 0)), champ_->size()).contains(global);
}

void ListeSuggestions::choisirLigne(int ligne)
{
    if (ligne < 0 || ligne >= count()) return;
    // The value is copied and the list closed before the signal goes out, so a slot may clear,
    // refill or show the list again without a later cacher undoing it.
    const QVariant valeur = item(ligne)->data(roleValeur);
    cacher();
    emit choisi(valeur);
}

// True means the key is used up; false lets it go on to the field.
bool ListeSuggestions::toucheChamp(int touche)
{
    switch (touche) {
    case Qt::Key_Down:
    case Qt::Key_Tab:
        // No wrap-around: with three rows, Down goes from -1 (none marked) to 0, 1, 2 and stays at
        // 2. Up from -1 marks row 0.
        setCurrentRow(std::min(count() - 1, currentRow() + 1));
        return true;
    case Qt::Key_Up:
    case Qt::Key_Backtab:
        setCurrentRow(std::max(0, currentRow() - 1));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (currentRow() >= 0) choisirLigne(currentRow());
        else if (count() == 1) choisirLigne(0);
        else return false;
        return true;
    case Qt::Key_Escape:
        cacher();
        return true;
    default:
        return false;
    }
}

bool ListeSuggestions::eventFilter(QObject* objet, QEvent* evenement)
{
    if (!isVisible()) return QListWidget::eventFilter(objet, evenement);
    switch (evenement->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // Whoever is handed the press (the top-level window first, then the widget under it),
        // where it lands decides.
        const auto* souris = static_cast<QMouseEvent*>(evenement);
        // The press is not consumed: it closes the list and still reaches the widget under it.
        if ((objet->isWidgetType() || objet->isWindowType())
            && !surListeOuChamp(souris->globalPosition().toPoint()))
            cacher();
        break;
    }
    case QEvent::TouchBegin: {
        const auto* toucher = static_cast<QTouchEvent*>(evenement);
        if (!toucher->points().isEmpty() && !surListeOuChamp(toucher->points().constFirst().globalPosition().toPoint()))
            cacher();
        break;
    }
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        if (objet == champ_) {
            const auto* touche = static_cast<QKeyEvent*>(evenement);
            // Enter on the keypad carries the keypad modifier and Shift+Tab carries Shift, so both
            // are ignored here. With Ctrl, Alt or Meta the key is left to the field and the
            // shortcuts.
            const Qt::KeyboardModifiers mods = touche->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
            if (mods != Qt::NoModifier) break;
            if (evenement->type() == QEvent::ShortcutOverride) {
                // The field takes these keys before any shortcut of the screen.
                switch (touche->key()) {
                case Qt::Key_Down:
                case Qt::Key_Up:
                case Qt::Key_Tab:
                case Qt::Key_Backtab:
                case Qt::Key_Return:
                case Qt::Key_Enter:
                case Qt::Key_Escape:
                    // Once accepted, the key comes back as an ordinary KeyPress, and toucheChamp
                    // acts on that one.
                    evenement->accept();
                    return true;
                default:
                    break;
                }
                break;
            }
            // A used key stops here, so Tab does not move the focus and Return does not reach the
            // field.
            if (toucheChamp(touche->key())) return true;
        }
        break;
    case QEvent::Resize:
        // The surface's new width changes the limit that placer holds the list to.
        if (objet == surface_) placer();
        break;
    default:
        break;
    }
    return QListWidget::eventFilter(objet, evenement);
}
