/*
 * Draws the rows of a credit note list and turns clicks on their drawn buttons into actions,
 * without a widget per row. Each row is painted either as a wide line with amount columns or, when
 * etroit is set, as a card with amount chips. Sizing and painting both build their text from
 * lignesDetail, so the height follows the lines really drawn. Painting, clicks and tooltips all
 * take the button rectangles from zones, which also decides which actions a note offers. A click
 * found there is passed to the callback as a row and an action.
 */
#include "screens/vente/avoirs_liste.h"

#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "screens/shared/glyphe.h"
#include "screens/vente/avoir_regles.h"

#include <QEvent>
#include <QHelpEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

using namespace AvoirRegles;

namespace ListeAvoirs {

QFont policeGrasse(QFont f)
{
    // The font comes in by value, so the caller's own font is not made bold.
    f.setBold(true);
    return f;
}

} // namespace ListeAvoirs

using namespace ListeAvoirs;

namespace {

const char* infoBulle(int action)
{
    switch (action) {
    case voir: return "Voir le ticket";
    case imprimer: return "Imprimer sur le ticket";
    case declasser: return "Déclasser";
    case payer: return "Payer";
    }
    return "";
}

QFont policeMono(const QFont& base)
{
    QFont f(QStringLiteral("monospace"));
    // The hint lets Qt choose a fixed-pitch font when the system has no family called "monospace".
    f.setStyleHint(QFont::Monospace);
    f.setPointSizeF(base.pointSizeF() * 0.95);
    return f;
}

// The text lines under the client's name: number, motif, creation, expiry, declassing.
struct LigneTexte {
    QString texte;
    enum class Genre { numero, normal, expiration, declassement } genre = Genre::normal;
};

QList<LigneTexte> lignesDetail(const Avoir& a)
{
    // Between two and five lines come out: the number and the creation date are unconditional, the
    // motif, expiry and declassing are optional. sizeHint counts this list and paint walks it, so
    // a line added here makes the row taller by itself.
    QList<LigneTexte> lignes;
    lignes.append({a.numeroTicket(), LigneTexte::Genre::numero});
    if (!a.motif.isEmpty()) lignes.append({a.motif, LigneTexte::Genre::normal});
    QString creation = Formatters::date(a.created_at);
    if (!a.agent_nom.isEmpty()) creation += QStringLiteral(" — ") + a.agent_nom;
    lignes.append({creation, LigneTexte::Genre::normal});
    if (a.date_expiration)
        lignes.append({QStringLiteral("Valable jusqu'au ") + Formatters::date(*a.date_expiration),
                       LigneTexte::Genre::expiration});
    if (a.declasse_at) {
        QString d = QStringLiteral("Déclassé le ") + Formatters::date(*a.declasse_at);
        if (!a.declasse_agent_nom.isEmpty()) d += QStringLiteral(" — ") + a.declasse_agent_nom;
        if (!a.declasse_motif.isEmpty()) d += QStringLiteral(" (") + a.declasse_motif + QLatin1Char(')');
        lignes.append({d, LigneTexte::Genre::declassement});
    }
    return lignes;
}

void peindreLigneTexte(QPainter* p, const QRect& zone, const LigneTexte& l, const Avoir& a, const QFont& base)
{
    const AppTheme& t = AppTheme::courant();
    QFont f = base;
    QColor c = t.texteSecondaire;
    switch (l.genre) {
    case LigneTexte::Genre::numero: f = policeMono(base); break;
    case LigneTexte::Genre::normal: break;
    case LigneTexte::Genre::expiration:
        // An expiry date still to come keeps the ordinary secondary look; once the note has
        // expired the line turns bold and takes the error colour.
        if (a.estExpire()) {
            f.setBold(true);
            c = t.erreur;
        }
        break;
    case LigneTexte::Genre::declassement: c = t.erreur; break;
    }
    p->setFont(f);
    p->setPen(c);
    // The text is measured with the font it is drawn in, since bold and monospace widths differ
    // from the base font. The painter keeps this font and pen afterwards, so callers set their own
    // before drawing more text.
    p->drawText(zone, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(f).elidedText(l.texte, Qt::ElideRight, zone.width()));
}

// A red no-entry sign (declassed) or a green check (settled).
void peindreStatut(QPainter* p, const QRectF& r, bool declasse)
{
    const AppTheme& t = AppTheme::courant();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(declasse ? t.erreur : t.succes);
    p->drawEllipse(r);
    // The stroke and the points below are fractions of the disc, so one drawing serves the 26 px
    // disc of the wide row and the card's smaller one, which follows the text height.
    QPen trait(AppTheme::courant().surPlein, r.width() / 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p->setPen(trait);
    p->setBrush(Qt::NoBrush);
    if (declasse) {
        p->drawLine(QPointF(r.left() + r.width() * 0.28, r.center().y()),
                    QPointF(r.right() - r.width() * 0.28, r.center().y()));
    } else {
        QPolygonF v;
        // The check runs from the left middle, down to its low point at 44 % of the width, then up
        // to the right.
        v << QPointF(r.left() + r.width() * 0.28, r.center().y())
          << QPointF(r.left() + r.width() * 0.44, r.top() + r.height() * 0.68)
          << QPointF(r.right() - r.width() * 0.26, r.top() + r.height() * 0.34);
        p->drawPolyline(v);
    }
    p->restore();
}

// The small icon buttons of a row, drawn in strokes.
void peindreIcone(QPainter* p, const QRect& zone, int action)
{
    const AppTheme& t = AppTheme::courant();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // A 30 px zone leaves a 20 px square for the strokes, inside a tinted background of 28 px.
    const QRectF r = QRectF(zone).adjusted(5, 5, -5, -5);
    QColor fond = action == declasser ? t.attention : t.primaire;
    // 28 out of 255 is about 11 % opacity: a light tint of the colour the strokes use at full
    // strength.
    fond.setAlpha(28);
    p->setPen(Qt::NoPen);
    p->setBrush(fond);
    p->drawRoundedRect(QRectF(zone).adjusted(1, 1, -1, -1), 6, 6);
    const QColor c = action == declasser ? t.attention : t.primaire;
    QPen trait(c, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p->setPen(trait);
    p->setBrush(Qt::NoBrush);
    if (action == voir) {
        // This glyph is given its colour and rectangle directly; the other icons rely on the pen
        // set above.
        peindreGlyphe(*p, Glyphe::oeil, r, c);
    } else if (action == imprimer) {
        const qreal w = r.width(), h = r.height();
        p->drawRect(QRectF(r.left() + w * 0.25, r.top(), w * 0.5, h * 0.3));                  // paper in
        p->drawRoundedRect(QRectF(r.left(), r.top() + h * 0.3, w, h * 0.42), 2, 2);           // body
        p->drawRect(QRectF(r.left() + w * 0.25, r.top() + h * 0.58, w * 0.5, h * 0.42));       // ticket out
    } else if (action == declasser) {
        // An archive box: its lid and a downward arrow.
        const qreal w = r.width(), h = r.height();
        p->drawRect(QRectF(r.left(), r.top(), w, h * 0.25));
        p->drawRect(QRectF(r.left() + w * 0.08, r.top() + h * 0.25, w * 0.84, h * 0.75));
        p->drawLine(QPointF(r.center().x(), r.top() + h * 0.4), QPointF(r.center().x(), r.bottom() - h * 0.12));
        p->drawPolyline(QPolygonF{QPointF(r.center().x() - w * 0.18, r.bottom() - h * 0.3),
                                  QPointF(r.center().x(), r.bottom() - h * 0.12),
                                  QPointF(r.center().x() + w * 0.18, r.bottom() - h * 0.3)});
    }
    p->restore();
}

void peindreBoutonPayer(QPainter* p, const QRect& zone, const QFont& base)
{
    const AppTheme& t = AppTheme::courant();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(t.primaire);
    p->drawRoundedRect(zone, 6, 6);
    p->setPen(AppTheme::courant().surPlein);
    p->setFont(policeGrasse(base));
    p->drawText(zone, Qt::AlignCenter, QStringLiteral("Payer"));
    p->restore();
}

constexpr int tailleIcone = 30;
constexpr int largeurPayer = 70;
constexpr int largeurStatut = 110;
// The amount columns narrow with the row, down to what "Restant :" and a large amount need.
int largeurMontant(const QRect& interieur) { return std::clamp(interieur.width() / 8, 92, 130); }

// The cast is unchecked: the view has to show a ModeleAvoirs directly. With a proxy model in
// between, index.model() would be the proxy and this pointer would be wrong.
const ModeleAvoirs* modele(const QModelIndex& index) { return static_cast<const ModeleAvoirs*>(index.model()); }
// The common step for text lines, used for both measuring and painting: a font 17 px high gives
// lines of 20 px. Changing it in one place only would cut or overlap text.
int hauteurLigne(const QFontMetrics& fm) { return fm.height() + 3; }
QRect zoneStatut(const QRect& interieur)
{
    // QRect::right() is left + width - 1, so the + 1 makes the column end exactly on the last
    // pixel of the interior.
    return QRect(interieur.right() - largeurStatut + 1, interieur.top(), largeurStatut, interieur.height());
}
int largeurGauche(const QRect& interieur)
{
    // What remains for the texts once the three amounts, two icons, the status column and the gaps
    // are taken. An interior of 1000 px has amounts of 125 px, so 1000 - 375 - 60 - 8 - 110 - 16
    // leaves 431. The floor of 80 keeps a positive width for the name on very small rows.
    return std::max(80, interieur.width() - 3 * largeurMontant(interieur) - 2 * tailleIcone - 8 - largeurStatut - 16);
}
QStringList textesChips(const Avoir& a)
{
    const auto chip = [](const QString& titre, double montant) {
        return titre + QStringLiteral(" : ") + Formatters::montant(montant);
    };
    return {chip(QStringLiteral("Total"), a.montant), chip(QStringLiteral("Réglé"), a.montant_regle),
            chip(QStringLiteral("Restant"), reste(a))};
}
bool chipsSurUneLigne(const QFontMetrics& fm, int largeur, const QStringList& chips)
{
    int total = 0;
    // The 22 px are the 16 px of padding paint gives a chip plus the 6 px gap after it. The last
    // chip's gap is counted too, so the test is slightly strict. Keep the three numbers in step.
    for (const QString& c : chips) total += fm.horizontalAdvance(c) + 22;
    return total <= largeur;
}
int hauteurChips(const QFontMetrics& fm, int largeur)
{
    Q_UNUSED(largeur);
    // Three lines at most; the sizes of one row and three rows are kept apart by the
    // widest credit note the card could show.
    const QStringList exemple{QStringLiteral("Total : 9 999 999 FCFA"), QStringLiteral("Réglé : 9 999 999 FCFA"),
                              QStringLiteral("Restant : 9 999 999 FCFA")};
    // Each reserved line is 8 px above the text height step, while paint draws chips h + 2 high
    // and moves down by h + 6 when it stacks them, so the stack fits in the reserved height.
    const int h = hauteurLigne(fm) + 8;
    // The height depends on the font and the width, not on the note's amounts. A note with small
    // amounts may thus show one line of chips in a card that has room for three.
    return chipsSurUneLigne(fm, largeur, exemple) ? h : 3 * h;
}

} // namespace

// The view is also the QObject parent, so it deletes the delegate with itself and vue_ stays valid
// during the delegate's life.
DelegueAvoirs::DelegueAvoirs(QListView* vue, std::function<void(int, int)> action)
    : QStyledItemDelegate(vue), vue_(vue), action_(std::move(action))
{
}

QSize DelegueAvoirs::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Avoir& a = modele(index)->avoir(index.row());
    // The width is read from the viewport, as the option's rectangle need not hold the final row
    // width when sizes are asked for.
    const int largeur = vue_->viewport()->width();
    const int h = hauteurLigne(option.fontMetrics);
    // The extra line is the client's name, which lignesDetail leaves out.
    const int n = int(lignesDetail(a).size()) + 1;
    // The 16 px are the 8 px margins above and below that paint removes. With lines of 20 px and
    // three details, the row is 4 * 20 + 16 = 96 px high; 64 is the minimum.
    if (!etroit) return {largeur, std::max(n * h + 16, 64)};
    // The 40 px are the card's side margins, 8 + 12 on each side, so chips are measured on the
    // width paint gives them. The 34 px hold the top and bottom margins, 4 + 8 each, and 10 px for
    // gaps.
    return {largeur, n * h + hauteurChips(option.fontMetrics, largeur - 40) + tailleIcone + 34};
}

void DelegueAvoirs::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const Avoir& a = modele(index)->avoir(index.row());
    const AppTheme& t = AppTheme::courant();
    p->save();
    const int h = hauteurLigne(option.fontMetrics);
    const QList<LigneTexte> lignes = lignesDetail(a);
    if (!etroit) {
        QColor ombre = t.texte;
        // Odd rows get a faint shade of the text colour; at alpha 0 the fill of even rows changes
        // nothing.
        ombre.setAlpha(index.row() % 2 ? 12 : 0);
        p->fillRect(option.rect, ombre);
        const QRect interieur = option.rect.adjusted(12, 8, -12, -8);
        const QRect gauche(interieur.left(), interieur.top(), largeurGauche(interieur), interieur.height());
        QRect l(gauche.left(), gauche.top(), gauche.width(), h);
        p->setFont(policeGrasse(option.font));
        p->setPen(t.texte);
        p->drawText(l, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(p->font()).elidedText(a.client_nom, Qt::ElideRight, l.width()));
        for (const LigneTexte& lt : lignes) {
            // The move comes before the drawing because the first line already holds the client's
            // name.
            l.translate(0, h);
            peindreLigneTexte(p, l, lt, a, option.font);
        }
        const int lm = largeurMontant(interieur);
        int x = gauche.right() + 8;
        const QString titres[] = {QStringLiteral("Total : "), QStringLiteral("Réglé : "), QStringLiteral("Restant : ")};
        const double valeurs[] = {a.montant, a.montant_regle, reste(a)};
        for (int i = 0; i < 3; ++i) {
            // A block two lines high around the row's middle: the title takes its upper half, the
            // amount its lower half.
            const QRect col(x, interieur.center().y() - h, lm, 2 * h);
            p->setFont(option.font);
            p->setPen(t.texteSecondaire);
            p->drawText(col.adjusted(0, 0, 0, -h), Qt::AlignRight | Qt::AlignVCenter, titres[i]);
            p->setFont(policeGrasse(option.font));
            // Total and settled keep the text colour. The rest calls for attention while it is
            // above zero and takes the success colour at zero or below.
            p->setPen(i < 2 ? t.texte : reste(a) > 0 ? t.attention : t.succes);
            p->drawText(col.adjusted(0, h, 0, 0), Qt::AlignRight | Qt::AlignVCenter,
                        Formatters::montant(valeurs[i]));
            x += lm;
        }
    } else {
        const QRect carte = option.rect.adjusted(8, 4, -8, -4);
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(t.bordure);
        p->setBrush(t.surface);
        p->drawRoundedRect(carte, 8, 8);
        const QRect interieur = carte.adjusted(12, 8, -12, -8);
        QRect l(interieur.left(), interieur.top(), interieur.width(), h);
        const bool marque = a.declasse_at || reste(a) <= 0;
        // A declassed note gets the no-entry sign even when nothing remains to be paid, since the
        // declassing date alone selects the sign.
        if (marque) peindreStatut(p, QRectF(l.right() - h + 2, l.top() + 1, h - 2, h - 2), a.declasse_at.has_value());
        p->setFont(policeGrasse(option.font));
        p->setPen(t.texte);
        p->drawText(l.adjusted(0, 0, marque ? -h - 4 : 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(p->font()).elidedText(a.client_nom, Qt::ElideRight, l.width() - h - 4));
        for (const LigneTexte& lt : lignes) {
            l.translate(0, h);
            peindreLigneTexte(p, l, lt, a, option.font);
        }
        const QStringList chips = textesChips(a);
        // Measured on this note's real chips, unlike the reserved height, which uses the widest
        // example.
        const bool unParLigne = !chipsSurUneLigne(option.fontMetrics, interieur.width(), chips);
        int x = interieur.left();
        int y = l.bottom() + 6;
        for (int i = 0; i < 3; ++i) {
            const int w = option.fontMetrics.horizontalAdvance(chips[i]) + 16;
            const QRect chip(x, y, w, h + 2);
            QColor fond = i == 2 ? (reste(a) > 0 ? t.attention : t.succes) : t.texteSecondaire;
            fond.setAlpha(30);
            p->setPen(Qt::NoPen);
            p->setBrush(fond);
            p->drawRoundedRect(chip, 6, 6);
            p->setFont(option.font);
            p->setPen(i == 2 ? (reste(a) > 0 ? t.attention : t.succes) : t.texte);
            p->drawText(chip, Qt::AlignCenter, chips[i]);
            // Stacked chips all start at the left edge; otherwise each one starts 6 px after the
            // previous one.
            if (unParLigne) y += h + 6;
            else x += w + 6;
        }
    }
    // Drawn from the same rectangles that actionEn searches, so what is seen and what reacts to a
    // click stay together. A new button belongs in zones, not here.
    for (const auto& [action, zone] : zones(option.rect, option.fontMetrics, a)) {
        if (action == payer) peindreBoutonPayer(p, zone, option.font);
        else peindreIcone(p, zone, action);
    }
    if (!etroit) {
        const QRect statut = zoneStatut(option.rect.adjusted(12, 8, -12, -8));
        // The disc uses the column of the "Payer" button. They cannot meet: zones offers payer
        // only for a note that is neither declassed nor settled, the opposite of this test.
        if (a.declasse_at || a.estSolde()) {
            const int d = 26;
            peindreStatut(p, QRectF(statut.right() - d, statut.center().y() - d / 2.0, d, d),
                          a.declasse_at.has_value());
        }
    }
    p->restore();
}

bool DelegueAvoirs::editorEvent(QEvent* evenement, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                const QModelIndex& index)
{
    // Acting on the release alone gives one action per click; presses, moves and other buttons
    // return false and stay with the view.
    if (evenement->type() != QEvent::MouseButtonRelease) return false;
    auto* souris = static_cast<QMouseEvent*>(evenement);
    if (souris->button() != Qt::LeftButton) return false;
    const int action = actionEn(option, index, souris->position().toPoint());
    if (action == aucune) return false;
    // The callback receives the row number, not the note, so it has to look the note up in the
    // model while that row is still current.
    action_(index.row(), action);
    return true;
}

bool DelegueAvoirs::helpEvent(QHelpEvent* evenement, QAbstractItemView* vue, const QStyleOptionViewItem& option,
                              const QModelIndex& index)
{
    const int action = actionEn(option, index, evenement->pos());
    if (action == aucune || action == payer) {
        QToolTip::hideText();
        // "Payer" is already written on its button, so the event is taken without a tip. Outside
        // the buttons, false reports it as not handled.
        return action == payer;
    }
    QToolTip::showText(evenement->globalPos(), QString::fromUtf8(infoBulle(action)), vue);
    return true;
}

QList<std::pair<int, QRect>> DelegueAvoirs::zones(const QRect& rect, const QFontMetrics& fm, const Avoir& a) const
{
    QList<std::pair<int, QRect>> resultat;
    const bool ouvert = !a.declasse_at && !a.estSolde();
    // Declassing needs an administrator and an expired note that is still open. An expired note
    // can still be paid, so both buttons may appear together.
    const bool peutDeclasser = ouvert && administrateur && a.estExpire();
    if (!etroit) {
        const QRect interieur = rect.adjusted(12, 8, -12, -8);
        const int cy = interieur.center().y();
        const QRect statut = zoneStatut(interieur);
        // Takes the two icons and the 8 px gap that largeurGauche sets aside, just left of the
        // status column.
        const int xIcones = statut.left() - 2 * tailleIcone - 8;
        resultat.append({voir, QRect(xIcones, cy - tailleIcone / 2, tailleIcone, tailleIcone)});
        resultat.append({imprimer, QRect(xIcones + tailleIcone, cy - tailleIcone / 2, tailleIcone, tailleIcone)});
        if (ouvert) {
            const QRect bouton(statut.right() - largeurPayer + 1, cy - 14, largeurPayer, 28);
            resultat.append({payer, bouton});
            if (peutDeclasser)
                resultat.append({declasser, QRect(bouton.left() - tailleIcone - 4, cy - tailleIcone / 2,
                                                  tailleIcone, tailleIcone)});
        }
        return resultat;
    }
    (void)fm;
    // The same two insets paint applies, first for the card, then for its interior. If one changes
    // without the other, the buttons leave the card's margins.
    const QRect interieur = rect.adjusted(8, 4, -8, -4).adjusted(12, 8, -12, -8);
    // The buttons sit on the bottom edge, in the icon height sizeHint adds below the chips.
    const int y = interieur.bottom() - tailleIcone + 1;
    resultat.append({voir, QRect(interieur.left(), y, tailleIcone, tailleIcone)});
    resultat.append({imprimer, QRect(interieur.left() + tailleIcone + 4, y, tailleIcone, tailleIcone)});
    if (ouvert) {
        const QRect bouton(interieur.right() - largeurPayer + 1, y + 1, largeurPayer, tailleIcone - 2);
        resultat.append({payer, bouton});
        if (peutDeclasser)
            resultat.append({declasser, QRect(bouton.left() - tailleIcone - 6, y, tailleIcone, tailleIcone)});
    }
    return resultat;
}

int DelegueAvoirs::actionEn(const QStyleOptionViewItem& option, const QModelIndex& index, const QPoint& point) const
{
    const Avoir& a = modele(index)->avoir(index.row());
    // The rectangles are computed again on each call from the current row, so nothing has to be
    // refreshed after a resize or a change of the note.
    for (const auto& [action, zone] : zones(option.rect, option.fontMetrics, a))
        if (zone.contains(point)) return action;
    return aucune;
}
