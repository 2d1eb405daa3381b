#pragma once

#include <QLabel>
#include <QString>

class QEvent;
class QResizeEvent;

// A text on one line, cut with an ellipsis at the width the layout gives it (again on every
// resize and change of font); until it has a width it shows the whole text. It is plain text,
// takes the width its layout offers and never asks for more than `largeurMinimale`. With
// `Infobulle::oui` the whole text is its tooltip.
class NomCoupe : public QLabel {
public:
    enum class Infobulle { oui, non };

    NomCoupe(const QString& nom, QWidget* parent, Infobulle infobulle = Infobulle::oui, int largeurMinimale = 0);

    void setNom(const QString& nom);
    const QString& nom() const { return nom_; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* evenement) override;
    void changeEvent(QEvent* evenement) override;

private:
    void couper();

    QString nom_;
    bool infobulle_;
    int largeurMinimale_;
};
