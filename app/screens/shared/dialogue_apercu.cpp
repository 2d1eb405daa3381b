#include "screens/shared/dialogue_apercu.h"

#include "core/theme/app_theme.h"

#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// A one-line title that ends with an ellipsis when the room is too short.
class TitreElide : public QLabel {
public:
    TitreElide(const QString& texte, QWidget* parent) : QLabel(parent), complet_(texte)
    {
        setMinimumWidth(40);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(texte);
        setText(texte);
    }

protected:
    void resizeEvent(QResizeEvent* evenement) override
    {
        QLabel::resizeEvent(evenement);
        setText(fontMetrics().elidedText(complet_, Qt::ElideRight, width()));
    }

private:
    QString complet_;
};
} // namespace

DialogueApercu::DialogueApercu(QWidget* parent, const QString& titre, ConstructeurPdf constructeur,
                               OptionsApercu options, Forme forme)
    : QDialog(parent), titre_(titre), forme_(std::move(forme))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(titre);
    setWindowModality(Qt::WindowModal);
    fenetre_ = parent ? parent->window() : nullptr;
    if (fenetre_) {
        setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        fenetre_->installEventFilter(this);
    }

    const AppTheme& theme = AppTheme::courant();
    boite_ = new QFrame(this);
    boite_->setObjectName(QStringLiteral("boiteApercu"));
    boite_->setAutoFillBackground(true);
    boite_->setFrameShape(QFrame::StyledPanel);

    auto* entete = new QWidget(boite_);
    auto* ligne = new QHBoxLayout(entete);
    ligne->setContentsMargins(12, 8, 8, 8);
    auto* marque = new QLabel(entete);
    const bool bandeau = forme_.entete == Entete::Bandeau;
    const QColor couleurTexte = bandeau ? QColor(Qt::white) : theme.texte;
    marque->setPixmap(forme_.marque.isNull() ? style()->standardPixmap(QStyle::SP_FileIcon) : forme_.marque);
    ligne->addWidget(marque);
    libelleTitre_ = new TitreElide(titre, entete);
    QFont police = libelleTitre_->font();
    police.setBold(true);
    police.setPointSizeF(police.pointSizeF() * 1.15);
    libelleTitre_->setFont(police);
    QPalette palette = libelleTitre_->palette();
    palette.setColor(QPalette::WindowText, couleurTexte);
    libelleTitre_->setPalette(palette);
    ligne->addWidget(libelleTitre_, 1);
    fermer_ = new QToolButton(entete);
    fermer_->setAutoRaise(true);
    fermer_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    fermer_->setToolTip(QStringLiteral("Fermer"));
    fermer_->setAccessibleName(QStringLiteral("Fermer"));
    connect(fermer_, &QToolButton::clicked, this, &QDialog::reject);
    ligne->addWidget(fermer_);
    if (bandeau) {
        entete->setAutoFillBackground(true);
        QPalette fond = entete->palette();
        fond.setColor(QPalette::Window, theme.primaire);
        entete->setPalette(fond);
    }

    apercu_ = new ApercuPdf(std::move(constructeur), std::move(options), boite_);

    auto* colonne = new QVBoxLayout(boite_);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(0);
    colonne->addWidget(entete);
    if (!bandeau) {
        auto* regle = new QFrame(boite_);
        regle->setFrameShape(QFrame::HLine);
        regle->setFixedHeight(1);
        regle->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(theme.bordure.name()));
        colonne->addWidget(regle);
    }
    colonne->addWidget(apercu_, 1);

    if (fenetre_)
        couvrirFenetre();
    else if (forme_.boite.isValid())
        resize(forme_.boite + QSize(2 * forme_.margeExterieure, 2 * forme_.margeExterieure));
    else
        resize(forme_.largeurMax + 2 * forme_.margeExterieure, 720);
}

void DialogueApercu::couvrirFenetre()
{
    fond_ = fenetre_->grab();
    setGeometry(QRect(fenetre_->mapToGlobal(QPoint(0, 0)), fenetre_->size()));
    update();
}

void DialogueApercu::placerBoite()
{
    const int m = forme_.margeExterieure;
    const QRect zone = rect().adjusted(m, m, -m, -m);
    QSize taille = forme_.boite.isValid() ? forme_.boite : QSize(forme_.largeurMax, zone.height());
    taille = taille.boundedTo(zone.size()).expandedTo(QSize(120, 120));
    QRect cadre(QPoint(0, 0), taille);
    cadre.moveCenter(rect().center());
    boite_->setGeometry(cadre);
    // The box's content is clipped to its shape.
    boite_->setMask(QRegion(boite_->rect()));
}

bool DialogueApercu::eventFilter(QObject* objet, QEvent* evenement)
{
    if (objet == fenetre_ && (evenement->type() == QEvent::Resize || evenement->type() == QEvent::Move))
        couvrirFenetre();
    return QDialog::eventFilter(objet, evenement);
}

void DialogueApercu::mousePressEvent(QMouseEvent* evenement)
{
    if (forme_.fermeParClicExterieur && !boite_->geometry().contains(evenement->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mousePressEvent(evenement);
}

void DialogueApercu::paintEvent(QPaintEvent*)
{
    QPainter peintre(this);
    if (fond_.isNull()) {
        peintre.fillRect(rect(), AppTheme::courant().fond);
        return;
    }
    peintre.drawPixmap(rect(), fond_);
    peintre.fillRect(rect(), QColor(0, 0, 0, 110));
}

void DialogueApercu::resizeEvent(QResizeEvent* evenement)
{
    QDialog::resizeEvent(evenement);
    placerBoite();
}

void DialogueApercu::showEvent(QShowEvent* evenement)
{
    QDialog::showEvent(evenement);
    placerBoite();
}

DialogueApercu* ouvrirApercuPdf(QWidget* contexte, ConstructeurPdf constructeur, const QString& nomFichier,
                                const QString& titre)
{
    OptionsApercu options;
    options.nomTravail = QFileInfo(nomFichier).completeBaseName();
    options.nomEnregistrement = nomFichier;
    options.orientation = true;
    DialogueApercu::Forme forme;
    forme.entete = DialogueApercu::Entete::Visionneuse;
    forme.margeExterieure = 16;
    forme.largeurMax = 720;
    forme.fermeParClicExterieur = true;
    auto* dialogue = new DialogueApercu(contexte, titre, std::move(constructeur), std::move(options), forme);
    dialogue->open();
    return dialogue;
}

DialogueApercu* ouvrirApercuPdf(QWidget* contexte, std::function<QByteArray()> constructeur,
                                const QString& nomFichier, const QString& titre)
{
    return ouvrirApercuPdf(
        contexte, ConstructeurPdf([c = std::move(constructeur)](const QPageLayout&) { return c(); }), nomFichier,
        titre);
}
