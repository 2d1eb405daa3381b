/*
 * Shows a PDF preview in a dialog made of a header, with icon, title and close button, above an
 * ApercuPdf that receives the document's builder and options. The ouvrirApercuPdf functions fill
 * in the viewer's form, open the dialog without blocking and return it. It deletes itself on
 * closing, so a caller that keeps the pointer must guard it.
 */
#include "screens/shared/dialogue_apercu.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/texte_brut.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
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
        // The text's own width is ignored by the layout, so a long title cannot widen the dialog;
        // it can shrink down to the 40 pixels set above.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setTextFormat(Qt::PlainText);
        setToolTip(infobulleBrute(texte));
        setText(texte);
    }

protected:
    void resizeEvent(QResizeEvent* evenement) override
    {
        QLabel::resizeEvent(evenement);
        // Cut from complet_ and not from the text shown, which may already be shortened; the title
        // thus grows back when the room does.
        setText(fontMetrics().elidedText(complet_, Qt::ElideRight, width()));
    }

private:
    QString complet_;
};
} // namespace

// The base is initialised before the members, so it reads forme before forme_ takes it over by
// move; the body must use forme_.
DialogueApercu::DialogueApercu(QWidget* parent, const QString& titre, ConstructeurPdf constructeur,
                               OptionsApercu options, Forme forme)
    : DialogueVoile(parent, forme.fermeParClicExterieur, forme.margeExterieure), titre_(titre), forme_(std::move(forme))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(titre);
    setWindowModality(Qt::WindowModal);

    const AppTheme& theme = AppTheme::courant();
    QFrame* boiteApercu = boite();
    boiteApercu->setObjectName(QStringLiteral("boiteApercu"));
    boiteApercu->setAutoFillBackground(true);
    boiteApercu->setFrameShape(QFrame::StyledPanel);

    auto* entete = new QWidget(boiteApercu);
    auto* ligne = new QHBoxLayout(entete);
    ligne->setContentsMargins(12, 8, 8, 8);
    auto* marque = new QLabel(entete);
    const bool bandeau = forme_.entete == Entete::Bandeau;
    const QColor couleurTexte = bandeau ? AppTheme::courant().surPlein : theme.texte;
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
        // Without it the header would not paint the palette's Window colour set below.
        entete->setAutoFillBackground(true);
        QPalette fond = entete->palette();
        fond.setColor(QPalette::Window, theme.primaire);
        entete->setPalette(fond);
    }

    apercu_ = new ApercuPdf(std::move(constructeur), std::move(options), boiteApercu);

    auto* colonne = new QVBoxLayout(boiteApercu);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(0);
    colonne->addWidget(entete);
    if (!bandeau) {
        auto* regle = new QFrame(boiteApercu);
        regle->setFrameShape(QFrame::HLine);
        regle->setFixedHeight(1);
        regle->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(theme.bordure.name()));
        colonne->addWidget(regle);
    }
    colonne->addWidget(apercu_, 1);

    // The size set below counts only when the dialog does not cover a window. It adds the margin
    // on both sides of the box: a largeurMax of 720 with margins of 16 gives 752 by 720.
    if (couvreUneFenetre()) return;
    if (forme_.boite.isValid())
        resize(forme_.boite + QSize(2 * forme_.margeExterieure, 2 * forme_.margeExterieure));
    else
        resize(forme_.largeurMax + 2 * forme_.margeExterieure, 720);
}

// Centres the box in the zone, cut to its size: without a set box, a largeurMax of 720 in a zone
// of 1000 by 600 gives 720 by 600. The minimum of 120 is applied last, so it wins in a smaller
// zone and the box then overflows it.
QRect DialogueApercu::cadreBoite(const QRect& zone) const
{
    QSize taille = forme_.boite.isValid() ? forme_.boite : QSize(forme_.largeurMax, zone.height());
    taille = taille.boundedTo(zone.size()).expandedTo(QSize(120, 120));
    QRect cadre(QPoint(0, 0), taille);
    cadre.moveCenter(zone.center());
    return cadre;
}

DialogueApercu* ouvrirApercuPdf(QWidget* contexte, ConstructeurPdf constructeur, const QString& nomFichier,
                                const QString& titre)
{
    OptionsApercu options;
    // Only the last extension is dropped: "facture.12.pdf" gives the job name "facture.12".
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
    // For a builder that takes no page layout: the wrapper receives the layout and drops it, so
    // the layout chosen in the preview does not reach the builder.
    return ouvrirApercuPdf(
        contexte, ConstructeurPdf([c = std::move(constructeur)](const QPageLayout&) { return c(); }), nomFichier,
        titre);
}
