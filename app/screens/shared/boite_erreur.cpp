/*
 * Builds a form's error box, which starts hidden and is then driven by its message alone: setting
 * a text shows it, setting an empty one hides it.
 */
#include "screens/shared/boite_erreur.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/glyphe.h"

#include <QHBoxLayout>
#include <QLabel>

BoiteErreur::BoiteErreur(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("boiteErreur"));
    // The application style sheet selects on this property to give the frame and its labels their
    // error colours.
    setProperty("role", "boiteErreur");
    auto* boite = new QHBoxLayout(this);
    auto* icone = new QLabel(this);
    icone->setPixmap(pixmapGlyphe(Glyphe::chantier, 18, AppTheme::courant().erreur));
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("messageErreur"));
    // Plain text keeps characters such as "<" in a message from being read as markup.
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    boite->addWidget(icone);
    boite->addWidget(message_, 1);
    hide();
}

void BoiteErreur::afficher(const QString& message)
{
    message_->setText(message);
    setVisible(!message.isEmpty());
}

QString BoiteErreur::message() const { return message_->text(); }
