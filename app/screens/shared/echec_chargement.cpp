/*
 * Shows a failed load, either as a plain widget in a layout or as a veil over another widget. sur
 * builds the veil and has it filter the events of the covered widget; after that montrer and
 * cacher record in montre_ whether the veil is wanted, and eventFilter makes it follow the covered
 * widget's moves, resizes, shows and hides. Changes of text and size end in adapter, which chooses
 * between the stacked and the one-line arrangement. Figures given to setChiffres disappear with
 * the failure, and only those hidden here are shown again.
 */
#include "screens/shared/echec_chargement.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/suivi_theme.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

// Below this height the state lays itself out on one line, the error in the tooltip only.
constexpr int hauteurCompacte = 90;

} // namespace

EchecChargement::EchecChargement(QWidget* parent)
    : QWidget(parent),
      disposition_(new QBoxLayout(QBoxLayout::TopToBottom, this)),
      titre_(new QLabel(QStringLiteral("Chargement impossible."), this)),
      detail_(new QLabel(this)),
      bouton_(new QPushButton(QStringLiteral("Réessayer"), this))
{
    setObjectName(QStringLiteral("echecChargement"));
    titre_->setObjectName(QStringLiteral("titreEchec"));
    detail_->setObjectName(QStringLiteral("detailEchec"));
    bouton_->setObjectName(QStringLiteral("reessayer"));
    // Left to itself a QLabel guesses the format, and an error text holding tags would be rendered
    // as rich text.
    titre_->setTextFormat(Qt::PlainText);
    detail_->setTextFormat(Qt::PlainText);
    titre_->setAlignment(Qt::AlignCenter);
    detail_->setAlignment(Qt::AlignCenter);
    detail_->setWordWrap(true);
    detail_->setMaximumWidth(460);
    QFont gras = titre_->font();
    gras.setBold(true);
    titre_->setFont(gras);
    suivreTheme(this, [this](const AppTheme& t) {
        titre_->setStyleSheet(QStringLiteral("color: %1;").arg(t.erreur.name()));
        detail_->setStyleSheet(QStringLiteral("color: %1;").arg(t.texteSecondaire.name()));
    });
    detail_->hide();
    disposition_->addStretch();
    disposition_->addWidget(titre_, 0, Qt::AlignCenter);
    // The error's text takes the width it may (460 at most) before it wraps, centred.
    auto* ligneDetail = new QHBoxLayout;
    ligneDetail->addStretch();
    ligneDetail->addWidget(detail_, 1);
    ligneDetail->addStretch();
    disposition_->addLayout(ligneDetail);
    disposition_->addWidget(bouton_, 0, Qt::AlignCenter);
    disposition_->addStretch();
    connect(bouton_, &QPushButton::clicked, this, [this] {
        // Hidden before the load runs: if that load failed at once and called montrer, hiding
        // afterwards would wipe out the new message.
        if (voile_) cacher();
        if (relance_) relance_();
    });
    adapter();
}

EchecChargement* EchecChargement::dansDetail(QBoxLayout* disposition, QWidget* parent, const QString& detail,
                                             std::function<void()> relance)
{
    auto* echec = new EchecChargement(parent);
    echec->setObjectName(QStringLiteral("echecDetail"));
    echec->setDetail(detail);
    echec->setRelance(std::move(relance));
    disposition->addWidget(echec, 1);
    return echec;
}

EchecChargement* EchecChargement::sur(QWidget* couvert, std::function<void()> relance)
{
    // A sibling over `couvert`, not its child: a page that `couvert` shows (a stacked page
    // raised when it becomes current) never comes above it.
    QWidget* parent = couvert->parentWidget();
    // A covered widget without a parent has no siblings, so the veil becomes its child and placer
    // uses the other coordinates.
    auto* echec = new EchecChargement(parent ? parent : couvert);
    echec->voile_ = true;
    echec->couvert_ = couvert;
    echec->setRelance(std::move(relance));
    couvert->installEventFilter(echec);
    // A sibling does not die with the covered widget as a child would, so its deletion is tied to
    // it here.
    if (parent) connect(couvert, &QObject::destroyed, echec, &QObject::deleteLater);
    echec->hide();
    return echec;
}

void EchecChargement::placer()
{
    if (!couvert_) return;
    // geometry() is in the parent's coordinates, which a sibling shares; a child needs rect(),
    // which starts at 0,0.
    setGeometry(couvert_ == parentWidget() ? couvert_->rect() : couvert_->geometry());
}

void EchecChargement::setRelance(std::function<void()> relance) { relance_ = std::move(relance); }

void EchecChargement::setDetail(const QString& detail)
{
    detail_->setText(detail);
    setToolTip(detail);
    adapter();
}

QString EchecChargement::detail() const { return detail_->text(); }

void EchecChargement::setChiffres(const QList<QWidget*>& chiffres)
{
    // Figures hidden so far come back before the list changes. The new ones are hidden only at the
    // next `masquerChiffres(true)`.
    masquerChiffres(false);
    chiffres_.clear();
    for (QWidget* w : chiffres) chiffres_ << QPointer<QWidget>(w);
}

void EchecChargement::masquerChiffres(bool masquer)
{
    if (!masquer) {
        for (const QPointer<QWidget>& w : std::as_const(chiffresMasques_))
            if (w) w->show();
        chiffresMasques_.clear();
        return;
    }
    for (const QPointer<QWidget>& w : std::as_const(chiffres_)) {
        if (!w || w->isHidden()) continue; // hidden by its screen, or already
        w->hide();
        chiffresMasques_ << w;
    }
}

void EchecChargement::montrer(const QString& detail)
{
    masquerChiffres(true);
    setDetail(detail);
    if (!voile_) {
        show();
        return;
    }
    // Set before the early return below, so that the Show event of the covered widget can bring
    // the veil up later.
    montre_ = true;
    placer();
    // Hidden with what it covers (a page of a stack that another page replaced).
    if (couvert_ && couvert_ != parentWidget() && couvert_->isHidden()) return;
    show();
    raise();
}

void EchecChargement::cacher()
{
    // Cleared as well as hiding, or the next Show event of the covered widget would raise the veil
    // again.
    montre_ = false;
    hide();
    masquerChiffres(false);
}

bool EchecChargement::eventFilter(QObject* objet, QEvent* evenement)
{
    if (voile_ && objet == couvert_) {
        switch (evenement->type()) {
        case QEvent::Move:
        case QEvent::Resize: placer(); break;
        case QEvent::Show:
            if (montre_) {
                placer();
                show();
                raise();
            }
            break;
        case QEvent::Hide:
            // montre_ is left as it is, so the veil returns with the covered widget. A child veil
            // needs no hide of its own: it vanishes with its parent.
            if (couvert_ != parentWidget()) hide();
            break;
        default: break;
        }
    }
    return QWidget::eventFilter(objet, evenement);
}

void EchecChargement::resizeEvent(QResizeEvent* evenement)
{
    QWidget::resizeEvent(evenement);
    adapter();
}

void EchecChargement::adapter()
{
    // A veil 30 high is compact, one of 90 is not; a height of 0, before any placing, counts as
    // not compact.
    const bool compact = voile_ && height() > 0 && height() < hauteurCompacte;
    disposition_->setDirection(compact ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    disposition_->setContentsMargins(compact ? QMargins(4, 0, 4, 0) : QMargins(16, 16, 16, 16));
    detail_->setVisible(!compact && !detail_->text().isEmpty());
    // On a narrow line (a combo) the button alone says it, its tooltip telling the rest.
    titre_->setVisible(!compact || width() >= titre_->sizeHint().width() + bouton_->sizeHint().width() + 20);
    // isVisibleTo ignores that the veil itself may still be hidden; isVisible would then answer
    // false even for a title about to be seen.
    bouton_->setToolTip(titre_->isVisibleTo(this) ? detail_->text() : titre_->text() + QLatin1Char(' ') + detail_->text());
}

void EchecChargement::paintEvent(QPaintEvent*)
{
    // Only the veil paints a background, to cover what lies under it; in a layout the parent shows
    // through.
    if (!voile_) return;
    QPainter p(this);
    p.fillRect(rect(), AppTheme::courant().fond);
}
