#pragma once

// What a screen draws in the dark theme: no text in the light theme's primary (#1A3A5C), which
// cannot be read on the dark cards (#1C2B3A), left there by a colour written in the code.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QStringList>
#include <QWidget>
#include <QtCharts/QAbstractAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>

#include <cstdlib>

namespace couleurs_sombres {

// The light theme's primary, within what antialiasing and rounding change.
inline bool primaireClair(const QColor& c)
{
    return c.alpha() > 200 && std::abs(c.red() - 0x1A) <= 6 && std::abs(c.green() - 0x3A) <= 6
           && std::abs(c.blue() - 0x5C) <= 6;
}

// How many pixels of `image` are of that colour.
inline int pixelsPrimaireClair(const QImage& image)
{
    const QImage i = image.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = 0; y < i.height(); ++y) {
        const auto* ligne = reinterpret_cast<const QRgb*>(i.constScanLine(y));
        for (int x = 0; x < i.width(); ++x)
            if (primaireClair(QColor::fromRgba(ligne[x]))) ++n;
    }
    return n;
}

inline QString nommer(const QObject* o, const QString& texte)
{
    return QStringLiteral("%1 %2 « %3 »")
        .arg(QString::fromLatin1(o->metaObject()->className()), o->objectName(), texte.left(40));
}

// The shown widgets under `racine` whose text is of the light theme's primary: labels and
// buttons by their text colour (their style sheet's `color` included, which polishing puts in
// their palette) or a colour in their rich text; the cells of item views by the pixels they
// draw; charts by the colours of their titles, axes and legend.
inline QStringList textesEnPrimaireClair(QWidget* racine)
{
    QStringList fautes;
    for (QLabel* l : racine->findChildren<QLabel*>()) {
        if (!l->isVisible() || l->text().trimmed().isEmpty()) continue;
        l->ensurePolished();
        const bool riche = l->textFormat() != Qt::PlainText && l->text().contains(QStringLiteral("1a3a5c"), Qt::CaseInsensitive);
        if (riche || primaireClair(l->palette().color(l->foregroundRole()))) fautes << nommer(l, l->text());
    }
    for (QAbstractButton* b : racine->findChildren<QAbstractButton*>()) {
        if (!b->isVisible() || b->text().trimmed().isEmpty()) continue;
        b->ensurePolished();
        if (primaireClair(b->palette().color(QPalette::ButtonText))) fautes << nommer(b, b->text());
    }
    for (QAbstractItemView* v : racine->findChildren<QAbstractItemView*>()) {
        if (!v->isVisible() || !v->model() || v->model()->rowCount(v->rootIndex()) == 0) continue;
        if (pixelsPrimaireClair(v->viewport()->grab().toImage()) > 0) fautes << nommer(v, QStringLiteral("cellules"));
    }
    for (QChartView* vue : racine->findChildren<QChartView*>()) {
        if (!vue->isVisible() || !vue->chart()) continue;
        const QChart* graphe = vue->chart();
        if (!graphe->title().isEmpty() && primaireClair(graphe->titleBrush().color()))
            fautes << nommer(vue, graphe->title());
        for (const QAbstractAxis* axe : graphe->axes())
            if (axe->isVisible() && axe->labelsVisible() && primaireClair(axe->labelsColor()))
                fautes << nommer(vue, QStringLiteral("axe"));
        if (graphe->legend() && graphe->legend()->isVisible() && primaireClair(graphe->legend()->labelColor()))
            fautes << nommer(vue, QStringLiteral("légende"));
    }
    return fautes;
}

} // namespace couleurs_sombres
