#pragma once

#include <QLayout>
#include <QList>

// Lays its widgets out left to right at their preferred widths and starts a new line when
// the next one no longer fits, as many lines as needed; each line is as tall as its tallest
// widget, which the others are centred on, and lines given more height than they need stay
// together in the middle. Hidden widgets take no room. Its height follows its width
// (`heightForWidth`), so a box layout above it gives it the lines it needs. With wrapping
// off it keeps one line and is never narrower than that line. Lines start at the left, or
// stand in the middle of the width with `setLignesCentrees`.
class DispositionFlux : public QLayout {
public:
    explicit DispositionFlux(QWidget* parent = nullptr, int espaceHorizontal = 6, int espaceVertical = 6);
    ~DispositionFlux() override;

    void setEnroulement(bool enroulement);
    bool enroulement() const { return enroulement_; }
    void setLignesCentrees(bool centrees);
    bool lignesCentrees() const { return centrees_; }

    void addItem(QLayoutItem* element) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int largeur) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in `zone` (margins included) when `appliquer`; gives the height used.
    int disposer(const QRect& zone, bool appliquer) const;

    QList<QLayoutItem*> elements_;
    int espaceHorizontal_;
    int espaceVertical_;
    bool enroulement_ = true;
    bool centrees_ = false;
};
