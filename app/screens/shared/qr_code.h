#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// A QR code drawn for a screen: dark modules on white whatever the theme (phones read it
// best so), with the quiet zone of four modules, each module a whole number of pixels, the
// whole centred in a square of `cote` pixels. A text that cannot be encoded gives a white
// square.
QImage imageQr(const QString& texte, int cote);

// The QR code of a text on a white rounded frame, `cote` pixels square.
class CodeQr : public QWidget {
public:
    CodeQr(const QString& texte, int cote, QWidget* parent = nullptr);

    QString texte() const { return texte_; }
    void setTexte(const QString& texte);

protected:
    void paintEvent(QPaintEvent* evenement) override;

private:
    QString texte_;
    QImage image_;
};
