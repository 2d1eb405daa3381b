#include "screens/shared/nom_coupe.h"

#include "screens/shared/texte_brut.h"

#include <QEvent>
#include <QResizeEvent>

NomCoupe::NomCoupe(const QString& nom, QWidget* parent, Infobulle infobulle, int largeurMinimale)
    : QLabel(parent), infobulle_(infobulle == Infobulle::oui), largeurMinimale_(largeurMinimale)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(largeurMinimale);
    setNom(nom);
}

void NomCoupe::setNom(const QString& nom)
{
    nom_ = nom;
    if (infobulle_)
        setToolTip(nom.isEmpty() ? QString() : infobulleBrute(nom));
    couper();
}

QSize NomCoupe::minimumSizeHint() const { return {largeurMinimale_, QLabel::minimumSizeHint().height()}; }

void NomCoupe::resizeEvent(QResizeEvent* evenement)
{
    QLabel::resizeEvent(evenement);
    couper();
}

void NomCoupe::changeEvent(QEvent* evenement)
{
    QLabel::changeEvent(evenement);
    if (evenement->type() == QEvent::FontChange)
        couper();
}

void NomCoupe::couper()
{
    const int largeur = contentsRect().width();
    setText(testAttribute(Qt::WA_Resized) && largeur > 0 ? fontMetrics().elidedText(nom_, Qt::ElideRight, largeur) : nom_);
}
