/*
 * Turns files on disk into plain records and shows each one as a row for either the backup or the
 * restore tab. The mode given at construction decides which controls exist and which signals the
 * row can send. The row does not change its own selection: it emits basculer, and the owner
 * answers with setSelectionne, which updates the check box and the background together. The banner
 * at the end is a fixed message that follows the theme.
 */
#include "screens/donnees/fichier_tile.h"

#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "screens/shared/glyphes_navigation.h"
#include "screens/shared/suivi_theme.h"
#include "screens/shared/texte_brut.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace Donnees {

QList<FichierSauvegarde> lireFichiers(const QFileInfoList& fichiers)
{
    QList<FichierSauvegarde> liste;
    liste.reserve(fichiers.size());
    for (const QFileInfo& f : fichiers) liste.append({f.absoluteFilePath(), f.lastModified(), f.size()});
    return liste;
}

QString _formatTaille(qint64 octets)
{
    if (octets < 1024) return QString::number(octets) + QStringLiteral(" o");
    if (octets < 1024 * 1024) return QString::number(double(octets) / 1024.0, 'f', 1) + QStringLiteral(" Ko");
    return QString::number(double(octets) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" Mo");
}

// Takes the later of the two separators, since a path may mix them: in "C:\a/b.sql" they stand at
// 2 and 4, so the name starts at 5, "b.sql". With neither, both searches give -1 and the text is
// returned whole; a path that ends with a separator gives an empty name.
QString _nomFichier(const QString& chemin)
{
    const qsizetype barre = std::max(chemin.lastIndexOf(QLatin1Char('/')), chemin.lastIndexOf(QLatin1Char('\\')));
    return barre < 0 ? chemin : chemin.mid(barre + 1);
}

} // namespace Donnees

FichierTile::FichierTile(const Donnees::FichierSauvegarde& fichier, bool modeRestauration, bool selectionne,
                         QWidget* parent)
    : QFrame(parent), fichier_(fichier), modeRestauration_(modeRestauration), selectionne_(selectionne)
{
    setObjectName(QStringLiteral("fichierTile"));
    auto* ligne = new QHBoxLayout(this);
    ligne->setContentsMargins(8, 6, 8, 6);

    // In restore mode case_ stays null, which setSelectionne checks, and a small space takes the
    // place of the box.
    if (!modeRestauration_) {
        case_ = new QCheckBox(this);
        case_->setObjectName(QStringLiteral("selection"));
        case_->setChecked(selectionne_);
        connect(case_, &QCheckBox::clicked, this, [this] {
            // The box has already toggled when clicked arrives, so it is set back to the known
            // state. setChecked does not emit clicked, so this does not call itself again.
            case_->setChecked(selectionne_); // the tab decides, then sets it
            Q_EMIT basculer();
        });
        ligne->addWidget(case_);
    } else {
        ligne->addSpacing(8);
    }

    auto* icone = new QLabel(this);
    icone->setObjectName(automatique() ? QStringLiteral("iconeHorloge") : QStringLiteral("iconeDocument"));
    // Copied so that the theme callback does not need the row itself.
    const bool horloge = automatique();
    // Only the clock is drawn in the theme's colour; the document icon comes from the widget
    // style.
    suivreTheme(icone, [icone, horloge](const AppTheme& t) {
        icone->setPixmap(horloge ? pixmapGlypheNav(GlypheNav::horloge, 22, t.primaire)
                                 : icone->style()->standardIcon(QStyle::SP_FileIcon).pixmap(22, 22));
    });
    ligne->addWidget(icone);

    auto* textes = new QVBoxLayout;
    textes->setSpacing(2);
    auto* nom = libelleBrut(new QLabel(Donnees::_nomFichier(fichier_.chemin), this));
    nom->setObjectName(QStringLiteral("nomFichier"));
    QFont gras = nom->font();
    gras.setBold(true);
    nom->setFont(gras);
    textes->addWidget(nom);
    auto* details = new QLabel(Formatters::dateHeure(fichier_.modifie) + QStringLiteral("  •  ")
                                   + Donnees::_formatTaille(fichier_.taille),
                               this);
    details->setObjectName(QStringLiteral("detailsFichier"));
    details->setTextFormat(Qt::PlainText);
    details->setProperty("role", "secondaire");
    textes->addWidget(details);
    // The stretch gives the spare width to the texts, which keeps the button at the right edge.
    ligne->addLayout(textes, 1);

    auto* bouton = new QToolButton(this);
    bouton->setAutoRaise(true);
    // One button whose role depends on the mode: it is connected to restaurer or to supprimer,
    // never to both.
    if (modeRestauration_) {
        bouton->setObjectName(QStringLiteral("restaurer"));
        bouton->setToolTip(QStringLiteral("Restaurer depuis ce fichier"));
        suivreTheme(bouton, [bouton](const AppTheme& t) { bouton->setIcon(iconeGlypheNav(GlypheNav::actualiser, t.primaire)); });
        connect(bouton, &QToolButton::clicked, this, &FichierTile::restaurer);
    } else {
        bouton->setObjectName(QStringLiteral("supprimer"));
        bouton->setToolTip(QStringLiteral("Supprimer ce fichier"));
        bouton->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
        connect(bouton, &QToolButton::clicked, this, &FichierTile::supprimer);
    }
    ligne->addWidget(bouton);

    // Without this the frame would not paint the Window colour that _majFond puts in its palette.
    setAutoFillBackground(true);
    suivreTheme(this, [this](const AppTheme&) { _majFond(); });
}

// Looks at the name only, so a folder with "_auto" in its own name does not count. The search is
// case-sensitive.
bool FichierTile::automatique() const { return Donnees::_nomFichier(fichier_.chemin).contains(QStringLiteral("_auto")); }

// The way the owner changes the selection: it emits nothing, so calling it in answer to basculer
// cannot loop.
void FichierTile::setSelectionne(bool selectionne)
{
    selectionne_ = selectionne;
    if (case_) case_->setChecked(selectionne);
    _majFond();
}

// Recomputes the background from the current theme and the selection; it therefore runs after a
// change of either.
void FichierTile::_majFond()
{
    QPalette p = palette();
    QColor fond = AppTheme::courant().surface;
    if (selectionne_) {
        QColor teinte = AppTheme::courant().primaire;
        // 28 of 255 is a weight of about 0.11. A surface channel of 1.0 with a brand channel of
        // 0.2 gives 0.89 + 0.02, about 0.91. The mix is computed here so that the colour stored is
        // opaque.
        teinte.setAlpha(28);
        // A light wash of the brand colour over the card.
        fond = QColor::fromRgbF(fond.redF() * (1 - teinte.alphaF()) + teinte.redF() * teinte.alphaF(),
                                fond.greenF() * (1 - teinte.alphaF()) + teinte.greenF() * teinte.alphaF(),
                                fond.blueF() * (1 - teinte.alphaF()) + teinte.blueF() * teinte.alphaF());
    }
    p.setColor(QPalette::Window, fond);
    setPalette(p);
}

void FichierTile::mousePressEvent(QMouseEvent* evenement)
{
    // In the backup tab a left press on the row counts as a tap on its box. A press that the box
    // or the button takes for itself does not arrive here, so one tap sends basculer once.
    if (!modeRestauration_ && evenement->button() == Qt::LeftButton) {
        Q_EMIT basculer();
        evenement->accept();
        return;
    }
    QFrame::mousePressEvent(evenement);
}

BanniereServeurRequis::BanniereServeurRequis(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("banniereServeurRequis"));
    auto* ligne = new QHBoxLayout(this);
    ligne->setContentsMargins(12, 10, 12, 10);
    auto* icone = new QLabel(this);
    icone->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(24, 24));
    ligne->addWidget(icone);
    auto* texte = new QLabel(QStringLiteral("Disponible uniquement sur le poste serveur (MariaDB installé)."), this);
    texte->setObjectName(QStringLiteral("texteBanniere"));
    texte->setWordWrap(true);
    ligne->addWidget(texte, 1);
    // The selector on the object name keeps the border and background off the child labels, so the
    // text gets its colour separately.
    suivreTheme(this, [this, texte](const AppTheme& t) {
        setStyleSheet(QStringLiteral("#banniereServeurRequis { background: %1; border: 1px solid %2; border-radius: 8px; }")
                          .arg(t.fondErreur.name(), t.attention.name()));
        texte->setStyleSheet(QStringLiteral("color: %1;").arg(t.texte.name()));
    });
}
