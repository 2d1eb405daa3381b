#pragma once

#include "screens/shared/texte_brut.h"

#include <QEvent>
#include <QLabel>
#include <QResizeEvent>

// A name on one line, cut with an ellipsis at the width the layout gives it (again on every
// resize and change of font); the whole name in its tooltip. Until it has a width it shows
// the whole name.
class NomCoupe : public QLabel {
public:
    NomCoupe(const QString& nom, QWidget* parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(0);
        setNom(nom);
    }

    void setNom(const QString& nom)
    {
        nom_ = nom;
        setToolTip(nom.isEmpty() ? QString() : infobulleBrute(nom));
        _couper();
    }
    const QString& nom() const { return nom_; }

protected:
    void resizeEvent(QResizeEvent* evenement) override
    {
        QLabel::resizeEvent(evenement);
        _couper();
    }
    void changeEvent(QEvent* evenement) override
    {
        QLabel::changeEvent(evenement);
        if (evenement->type() == QEvent::FontChange) _couper();
    }

private:
    void _couper()
    {
        const int largeur = contentsRect().width();
        setText(testAttribute(Qt::WA_Resized) && largeur > 0 ? fontMetrics().elidedText(nom_, Qt::ElideRight, largeur)
                                                              : nom_);
    }

    QString nom_;
};
