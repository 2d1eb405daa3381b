#pragma once

#include <QLabel>
#include <QString>

class QAbstractItemView;
class QEvent;
class QModelIndex;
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
    // Where the cut falls: at the end (the default) or in the middle, which keeps the end of a
    // product's name (its size, its pack) in view.
    void setCoupure(Qt::TextElideMode mode);

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* evenement) override;
    void changeEvent(QEvent* evenement) override;

private:
    void couper();

    QString nom_;
    bool infobulle_;
    int largeurMinimale_;
    Qt::TextElideMode coupure_ = Qt::ElideRight;
};

// Every item view of the application (tables, lists) cuts a cell's text with "…" at the cell's
// width (the view's default elide mode); this gives such a cell the whole text as its tooltip,
// as plain text, unless the model has a tooltip of its own. Installed once on the application
// (`AppTheme::appliquer` does it); the later calls do nothing.
void installerInfobullesCellulesCoupees();
// Whether the text of `index` is cut in `vue` (the delegate's width for it over the cell's).
bool celluleCoupee(const QAbstractItemView* vue, const QModelIndex& index);
