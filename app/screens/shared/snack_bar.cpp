/*
 * Shows a short message as a child widget laid over the bottom of a window. Showing one retires
 * the bars already there, then builds a bar that styles itself, starts its timer and takes its
 * place, which it takes again whenever the window is resized. The timer, a click and the action
 * buttons all end in a deferred deletion, so callers should not hold on to the returned pointer.
 */
#include "screens/shared/snack_bar.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

SnackBar* SnackBar::afficher(QWidget* contexte, const QString& texte, Type type, int dureeMs,
                             const QList<Action>& actions)
{
    QWidget* fenetre = contexte ? contexte->window() : nullptr;
    if (!fenetre) return nullptr;
    // Runs before the new bar exists, or it would be deleted with the others. The old ones last
    // until the event loop runs again, hence the `raise` below.
    for (SnackBar* ancienne : fenetre->findChildren<SnackBar*>(QString(), Qt::FindDirectChildrenOnly))
        ancienne->deleteLater();
    auto* barre = new SnackBar(fenetre, texte, type, dureeMs, actions);
    barre->show();
    barre->raise();
    return barre;
}

SnackBar::SnackBar(QWidget* fenetre, const QString& texte, Type type, int dureeMs, const QList<Action>& actions)
    : QFrame(fenetre), type_(type), libelle_(new QLabel(texte, this)), minuterie_(new QTimer(this))
{
    setObjectName(QStringLiteral("snackBar"));
    const AppTheme& t = AppTheme::courant();
    const TeinteRole& role = roleCouleur(t, type == Type::erreur       ? RoleCouleur::danger
                                          : type == Type::succes     ? RoleCouleur::succes
                                          : type == Type::infoMarque ? RoleCouleur::marque
                                                                     : RoleCouleur::snack);
    setStyleSheet(QStringLiteral("#snackBar { background: %1; border-radius: 8px; } #snackBar QLabel { color: %2; } "
                                 "#snackBar QPushButton { color: %2; background: transparent; border: none; "
                                 "font-weight: bold; padding: 2px 6px; }")
                      .arg(role.plein.name(), role.surPlein.name()));
    // A message holding markup characters is shown as written.
    libelle_->setTextFormat(Qt::PlainText);
    libelle_->setWordWrap(true);
    auto* disposition = new QHBoxLayout(this);
    disposition->setContentsMargins(16, 10, 16, 10);
    disposition->addWidget(libelle_, 1);
    for (const Action& action : actions) {
        auto* bouton = new QPushButton(action.libelle, this);
        bouton->setCursor(Qt::PointingHandCursor);
        // Clicking an action leaves the keyboard focus where it was.
        bouton->setFocusPolicy(Qt::NoFocus);
        // `faire` is copied because the caller's list may be gone by the time of the click. The
        // bar is hidden before it runs.
        connect(bouton, &QPushButton::clicked, this, [this, faire = action.faire] {
            hide();
            deleteLater();
            if (faire) faire();
        });
        disposition->addWidget(bouton);
        // Summed before `placer` runs, which takes this width from the label's.
        largeurActions_ += bouton->sizeHint().width() + disposition->spacing();
    }
    minuterie_->setSingleShot(true);
    connect(minuterie_, &QTimer::timeout, this, &QObject::deleteLater);
    minuterie_->start(dureeMs);
    fenetre->installEventFilter(this);
    placer();
}

QString SnackBar::texte() const { return libelle_->text(); }

void SnackBar::placer()
{
    QWidget* fenetre = parentWidget();
    const int largeur = qMin(560, fenetre->width() - 32);
    // In a window 800 wide the bar is 560; less the 32 of side margins and, say, 120 of buttons,
    // the label gets 408. Its width is fixed first because the wrapped text's height, and so the
    // bar's position, depends on it.
    libelle_->setFixedWidth(qMax(80, largeur - 32 - largeurActions_));
    adjustSize();
    setFixedWidth(largeur);
    move((fenetre->width() - largeur) / 2, fenetre->height() - height() - 16);
}

bool SnackBar::eventFilter(QObject* objet, QEvent* evenement)
{
    if (objet == parentWidget() && evenement->type() == QEvent::Resize) placer();
    return QFrame::eventFilter(objet, evenement);
}

// Presses on the action buttons are taken by the buttons and do not arrive here.
void SnackBar::mousePressEvent(QMouseEvent*) { deleteLater(); }
