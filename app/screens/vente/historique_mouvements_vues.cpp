/*
 * Feeds the client list and the movement lists of the history: the two models answer Qt's role
 * queries for text, alignment, colour and font, while the two delegates paint a client row and a
 * movement card themselves. The delegates bypass data(): they keep a plain pointer to their model
 * and fetch the whole record by row number, so the model must still exist, and hold that row, when
 * they paint. Movement type colours come from one helper used by both table and cards, so a type
 * looks the same in either layout.
 */
#include "screens/vente/historique_mouvements_vues.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "core/utils/formatters.h"
#include "screens/shared/texte_brut.h"
#include "screens/vente/historique_mouvements_regles.h"

#include <QFont>
#include <QPainter>
#include <QStyledItemDelegate>

#include <utility>

namespace VuesMouvements {

// Zero counts as settled: 0 and a negative balance give green, 0.5 gives red.
QColor couleurSolde(double solde) { return solde > 0 ? AppTheme::courant().erreur : AppTheme::courant().succes; }

} // namespace VuesMouvements

using VuesMouvements::couleurSolde;

namespace {

// The match is exact and case-sensitive; a type outside the three named here, "retour" included,
// falls through to the attention colour.
QColor couleurType(const QString& type)
{
    if (type == QStringLiteral("vente")) return roleCouleur(RoleCouleur::information).texte;
    if (type == QStringLiteral("versement")) return AppTheme::courant().succes;
    if (type == QStringLiteral("solde")) return AppTheme::courant().texteSecondaire;
    return AppTheme::courant().attention;
}

// A client row: the name (bold when selected), the phone as stored under it when there is
// one, the balance at the right in red when owed, else green; rows shaded alternately.
class DelegueClient : public QStyledItemDelegate {
public:
    // The selection is a callback rather than a stored id, so each paint reads the current choice
    // and the delegate needs no update when it changes. It is called unconditionally, so it must
    // not be an empty function.
    DelegueClient(const ModeleClientsSoldes* modele, std::function<int()> selection, QObject* parent)
        : QStyledItemDelegate(parent), modele_(modele), selection_(std::move(selection))
    {
    }
    // The height is the same with or without a phone: 46 less the 4 px margins leaves 38 px for
    // the two lines.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {100, 46}; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const ClientSolde& c = modele_->client(index.row());
        const AppTheme& theme = AppTheme::courant();
        const bool choisi = selection_() == c.id;
        p->save();
        QColor fond = choisi ? theme.primaire : (index.row() % 2 ? theme.fond : theme.surface);
        // An alpha of 45 out of 255 leaves a light tint, about 18 %, over which the name keeps its
        // normal text colour.
        if (choisi) fond.setAlpha(45);
        p->fillRect(option.rect, fond);
        const QRect zone = option.rect.adjusted(10, 4, -10, -4);
        QFont fMontant = option.font;
        fMontant.setWeight(QFont::DemiBold);
        const QString montant = Formatters::montant(c.solde);
        // The amount is measured first, in the semi-bold font it is drawn with, and the name and
        // phone get what remains. In a row 300 px wide the zone is 280; an amount of 72 px
        // reserves 80 and leaves 200 for the text, which is elided beyond that.
        const int largeurMontant = QFontMetrics(fMontant).horizontalAdvance(montant) + 8;
        const QRect texte = zone.adjusted(0, 0, -largeurMontant, 0);
        QFont fNom = option.font;
        if (choisi) fNom.setWeight(QFont::Bold);
        p->setFont(fNom);
        p->setPen(theme.texte);
        const QFontMetrics mNom(fNom);
        // Without a phone the name's rectangle takes the full height, which centres it vertically;
        // with one it shrinks to a single text line and the phone fills the space below.
        const QRect ligneNom(texte.left(), texte.top(), texte.width(), c.telephone.isEmpty() ? texte.height() : mNom.height());
        p->drawText(ligneNom, Qt::AlignLeft | Qt::AlignVCenter, mNom.elidedText(c.nom, Qt::ElideRight, texte.width()));
        if (!c.telephone.isEmpty()) {
            QFont fTel = option.font;
            fTel.setPointSizeF(fTel.pointSizeF() * 0.85);
            p->setFont(fTel);
            p->setPen(theme.texteSecondaire);
            p->drawText(QRect(texte.left(), ligneNom.bottom() + 2, texte.width(), texte.bottom() - ligneNom.bottom() - 2),
                        Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(fTel).elidedText(c.telephone, Qt::ElideRight, texte.width()));
        }
        p->setFont(fMontant);
        p->setPen(couleurSolde(c.solde));
        p->drawText(zone, Qt::AlignRight | Qt::AlignVCenter, montant);
        p->restore();
    }

private:
    const ModeleClientsSoldes* modele_;
    std::function<int()> selection_;
};

// A movement as a card of the narrow layout: the date with the type badge at its right, the
// description, then "Débit : …" and "Créance : …" when they are not 0.
class DelegueCarte : public QStyledItemDelegate {
public:
    DelegueCarte(const ModeleMouvementsClient* modele, QObject* parent) : QStyledItemDelegate(parent), modele_(modele) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // Three text lines plus fixed gaps, to be kept in step with the offsets in paint(). With a
        // line height of 16 the card is 74 px high and its last line runs from 46 to 62.
        return {200, QFontMetrics(option.font).height() * 3 + 26};
    }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const MouvementClient& m = modele_->ligne(index.row());
        const AppTheme& theme = AppTheme::courant();
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the one-pixel border on the pixel grid, so antialiasing
        // does not blur it or push it outside the row.
        const QRectF carte = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        p->setPen(theme.bordure);
        p->setBrush(theme.surface);
        p->drawRoundedRect(carte, 8, 8);
        const QRect zone = option.rect.adjusted(12, 6, -12, -6);
        const QFontMetrics fm(option.font);
        const int h = fm.height();
        // Badge
        const QString badge = HistoriqueMouvementsRegles::libelleBadge(m.type);
        QFont fBadge = option.font;
        fBadge.setWeight(QFont::DemiBold);
        const QFontMetrics mb(fBadge);
        // The badge is placed from the right edge, with 8 px on each side of its text; its left
        // edge then limits the width given to the date.
        const QRect rBadge(zone.right() - mb.horizontalAdvance(badge) - 16, zone.top(), mb.horizontalAdvance(badge) + 16, h + 4);
        QColor teinte = couleurType(m.type);
        QColor fond = teinte;
        fond.setAlpha(35);
        p->setPen(teinte);
        p->setBrush(fond);
        p->drawRoundedRect(QRectF(rBadge).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p->setFont(fBadge);
        p->drawText(rBadge, Qt::AlignCenter, badge);
        p->setFont(option.font);
        p->setPen(theme.texteSecondaire);
        p->drawText(QRect(zone.left(), zone.top(), rBadge.left() - zone.left() - 6, h + 4), Qt::AlignLeft | Qt::AlignVCenter,
                    Formatters::dateHeure(m.date));
        p->setPen(theme.texte);
        p->drawText(QRect(zone.left(), zone.top() + h + 6, zone.width(), h), Qt::AlignLeft | Qt::AlignVCenter,
                    fm.elidedText(m.description, Qt::ElideRight, zone.width()));
        int x = zone.left();
        const int y = zone.top() + 2 * h + 8;
        QFont fGras = option.font;
        fGras.setWeight(QFont::Bold);
        // Draws a label and its value, then moves the shared `x` past both plus 16 px. With a
        // label of 45 px and a value of 60, the next pair starts 121 px further on; when the debit
        // is skipped, the créance starts at the left edge.
        const auto montant = [&](const QString& libelle, double valeur, const QColor& couleur) {
            p->setFont(option.font);
            p->setPen(theme.texte);
            p->drawText(QRect(x, y, zone.right() - x, h), Qt::AlignLeft | Qt::AlignVCenter, libelle);
            x += fm.horizontalAdvance(libelle);
            const QString t = Formatters::montant(valeur);
            p->setFont(fGras);
            p->setPen(couleur);
            p->drawText(QRect(x, y, zone.right() - x, h), Qt::AlignLeft | Qt::AlignVCenter, t);
            x += QFontMetrics(fGras).horizontalAdvance(t) + 16;
        };
        if (m.debit > 0) montant(QStringLiteral("Débit : "), m.debit, theme.erreur);
        // A negative créance is still shown, in green; only zero is left out.
        if (m.creance != 0) montant(QStringLiteral("Créance : "), m.creance, m.creance > 0 ? theme.erreur : theme.succes);
        p->restore();
    }

private:
    const ModeleMouvementsClient* modele_;
};

} // namespace

QVariant ModeleClientsSoldes::data(const QModelIndex& index, int role) const
{
    // isValid() already rules out negative rows, so only the upper bound needs a test.
    if (!index.isValid() || index.row() >= clients_.size()) return {};
    const ClientSolde& c = clients_.at(index.row());
    if (role == Qt::DisplayRole) return c.nom;
    if (role == Qt::ToolTipRole) return infobulleBrute(c.nom);
    return {};
}

QVariant ModeleMouvementsClient::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers get an empty variant, so the rows carry no numbers.
    if (orientation != Qt::Horizontal) return {};
    static const char* const titres[] = {"Date", "Type", "Description", "Débit", "Créance"};
    if (role == Qt::DisplayRole && section >= 0 && section < 5) return QString::fromUtf8(titres[section]);
    // Same alignment per column as in data(), so that titles stand above their values; a change to
    // one must be made in the other.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(section >= 3 ? Qt::AlignRight | Qt::AlignVCenter
                                                : section == 1 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

QVariant ModeleMouvementsClient::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= lignes_.size()) return {};
    const MouvementClient& m = lignes_.at(index.row());
    const int c = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (c == 0) return Formatters::dateHeure(m.date);
        if (c == 1) return HistoriqueMouvementsRegles::libelleBadge(m.type);
        if (c == 2) return m.description;
        // A zero amount gives an empty cell rather than "0"; the créance column, reached last,
        // also shows negative values.
        if (c == 3) return m.debit > 0 ? Formatters::montant(m.debit) : QString();
        return m.creance != 0 ? Formatters::montant(m.creance) : QString();
    case Qt::ToolTipRole:
        return c == 2 ? infobulleBrute(m.description) : QVariant();
    case Qt::TextAlignmentRole:
        if (c >= 3) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        if (c == 1) return QVariant::fromValue(Qt::AlignCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        if (c == 1) return couleurType(m.type);
        if (c == 3) return AppTheme::courant().erreur;
        if (c == 4) return m.creance > 0 ? AppTheme::courant().erreur : AppTheme::courant().succes;
        return {};
    case Qt::FontRole:
        // Type, Débit and Créance are semi-bold. Only the weight is set on the font, and Qt's item
        // delegate takes the rest from the view's font.
        if (c >= 1 && c != 2) {
            QFont f;
            f.setWeight(QFont::DemiBold);
            return f;
        }
        return {};
    default:
        return {};
    }
}

namespace VuesMouvements {

// The delegate belongs to `parent`: a Qt view does not take ownership of the delegate it is given.
QStyledItemDelegate* delegueClient(const ModeleClientsSoldes* modele, std::function<int()> selection, QObject* parent)
{
    return new DelegueClient(modele, std::move(selection), parent);
}

QStyledItemDelegate* delegueCarte(const ModeleMouvementsClient* modele, QObject* parent)
{
    return new DelegueCarte(modele, parent);
}

} // namespace VuesMouvements
