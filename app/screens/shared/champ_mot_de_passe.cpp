/*
 * Builds a password line edit whose echo mode alone says whether the text shows: a press on the
 * eye and a call from the program both go through setTexteAffiche, which brings the eye into line.
 */
#include "screens/shared/champ_mot_de_passe.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/glyphe.h"

#include <QAction>
#include <QSignalBlocker>

ChampMotDePasse::ChampMotDePasse(const QString& nom, const QString& indication, QWidget* parent, OptionsMotDePasse options)
    : QLineEdit(parent)
{
    setObjectName(nom);
    setEchoMode(QLineEdit::Password);
    setPlaceholderText(indication);
    const QColor gris = AppTheme::courant().texteSecondaire;
    if (options.cadenas) addAction(iconeGlyphe(Glyphe::cadenas, gris), QLineEdit::LeadingPosition);
    if (!options.oeil) return;
    oeil_ = addAction(QIcon(), QLineEdit::TrailingPosition);
    oeil_->setObjectName(nom + QStringLiteral("Oeil"));
    oeil_->setCheckable(true);
    connect(oeil_, &QAction::triggered, this, [this] {
        // The new state comes from the echo mode, since the press has already flipped the action's
        // own check.
        setTexteAffiche(!texteAffiche());
        Q_EMIT affichageBascule(texteAffiche());
    });
    setTexteAffiche(false);
}

void ChampMotDePasse::setTexteAffiche(bool affiche)
{
    setEchoMode(affiche ? QLineEdit::Normal : QLineEdit::Password);
    // Null when the options left the eye out; the echo mode is set all the same.
    if (!oeil_) return;
    const QSignalBlocker bloque(oeil_);
    oeil_->setChecked(affiche);
    // The eye says what a press does: an open eye shows the text, a struck one hides it.
    oeil_->setIcon(iconeGlyphe(affiche ? Glyphe::oeilBarre : Glyphe::oeil, AppTheme::courant().texteSecondaire));
    oeil_->setToolTip(affiche ? QStringLiteral("Masquer le mot de passe") : QStringLiteral("Afficher le mot de passe"));
}
