#pragma once

// What a screen draws: no text in the light theme's primary (#1A3A5C) in the dark theme, which
// cannot be read on the dark cards (#1C2B3A), left there by a colour written in the code; and,
// in either theme, every text standing out from what it is drawn on as its pixels show it
// (4.5:1, 3:1 for large text), pop-up lists included.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStringList>
#include <QWidget>
#include <QtCharts/QAbstractAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <iostream>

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

// Contrast of two colours as the accessibility guidelines measure it: 1 to 21.
inline double luminance(const QColor& c)
{
    const auto canal = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * canal(c.redF()) + 0.7152 * canal(c.greenF()) + 0.0722 * canal(c.blueF());
}
inline double contraste(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The luminance of a pixel, its channels read from a table: a picture's pixels are many.
inline double luminancePixel(QRgb p)
{
    static const std::array<double, 256> lineaire = [] {
        std::array<double, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double v = i / 255.0;
            t[std::size_t(i)] = v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return 0.2126 * lineaire[std::size_t(qRed(p))] + 0.7152 * lineaire[std::size_t(qGreen(p))]
           + 0.0722 * lineaire[std::size_t(qBlue(p))];
}

// The colour most pixels of `zone` have: the background a text stands on.
inline QColor fondDominant(const QImage& image, const QRect& zone)
{
    QHash<QRgb, int> nombres;
    const QRect r = zone.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* ligne = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) ++nombres[ligne[x] | 0xFF000000u];
    }
    QRgb meilleur = 0;
    int n = -1;
    for (auto it = nombres.cbegin(); it != nombres.cend(); ++it)
        if (it.value() > n) meilleur = it.key(), n = it.value();
    return QColor::fromRgb(meilleur);
}

// The pixel of `zone` that stands out most from `fond`: the ink of a text drawn there (the
// core of its glyphs; their antialiased edges stand out less).
inline QColor encreLaPlusMarquee(const QImage& image, const QRect& zone, const QColor& fond)
{
    const QRect r = zone.intersected(image.rect());
    const double lf = luminancePixel(fond.rgb());
    QRgb encre = fond.rgb();
    double meilleur = 1;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* ligne = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            const double l = luminancePixel(ligne[x]);
            const double k = (std::max(l, lf) + 0.05) / (std::min(l, lf) + 0.05);
            if (k > meilleur) meilleur = k, encre = ligne[x];
        }
    }
    return QColor::fromRgb(encre | 0xFF000000u);
}

// Where fills other than `fond` cover a part of `zone` (a badge, an avatar's disc that a
// delegate paints in a cell): for each of the three colours most of the other pixels have,
// when they are many enough to be a fill rather than a text's ink, the box of its pixels less
// the fill's rounded corners. Within a true fill's box the fill is the most common colour;
// within a text's box the background is, so a text taken for a fill is only measured twice.
inline QList<QRect> zonesPastilles(const QImage& image, const QRect& zone, const QColor& fond)
{
    const QRect r = zone.intersected(image.rect());
    QHash<QRgb, int> nombres;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* ligne = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x)
            if ((ligne[x] | 0xFF000000u) != fond.rgb()) ++nombres[ligne[x] | 0xFF000000u];
    }
    QList<std::pair<int, QRgb>> candidates;
    for (auto it = nombres.cbegin(); it != nombres.cend(); ++it) candidates.append({it.value(), it.key()});
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<QRect> boites;
    for (int i = 0; i < std::min<int>(3, int(candidates.size())); ++i) {
        const auto [n, remplissage] = candidates.at(i);
        // Many enough pixels, of a colour one can tell from the background.
        if (n < std::max(60, r.width() * r.height() / 60)) break;
        if (contraste(QColor::fromRgb(remplissage), fond) < 1.08) continue;
        QRect boite;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const auto* ligne = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = r.left(); x <= r.right(); ++x)
                if ((ligne[x] | 0xFF000000u) == remplissage) boite |= QRect(x, y, 1, 1);
        }
        // Inside the fill's rounded corners (a disc's too), where only the fill and its text are.
        const int retrait = std::max(2, std::min(boite.width(), boite.height()) / 5);
        boite.adjust(retrait, retrait, -retrait, -retrait);
        if (boite.width() >= 6 && boite.height() >= 6) boites << boite;
    }
    return boites;
}

// Large text (18 pt, or 14 pt bold) needs 3:1, the rest 4.5:1.
inline double contrasteRequis(const QFont& f)
{
    const double pt = f.pointSizeF() > 0 ? f.pointSizeF() : f.pixelSize() * 0.75;
    return pt >= 18 || (f.bold() && pt >= 14) ? 3.0 : 4.5;
}

// One text as measured: what it is, its ink and its background as drawn, what it needs.
struct Mesure {
    QString quoi;
    QColor encre, fond;
    double requis = 4.5;
    double rapport() const { return contraste(encre, fond); }
    bool lisible() const { return rapport() >= requis; }
    QString texte() const
    {
        return QStringLiteral("%1 : %2 sur %3 = %4:1 (%5 requis)")
            .arg(quoi, encre.name(), fond.name())
            .arg(rapport(), 0, 'f', 2)
            .arg(requis, 0, 'f', 1);
    }
};

inline QString fauteContraste(const QObject* o, const QString& texte, const QColor& encre, const QColor& fond, double requis)
{
    return Mesure{nommer(o, texte), encre, fond, requis}.texte();
}

// Whether `w` is drawn where `racine` shows it (shown, enabled, not outside a scroll area's
// view); `zone` receives the part of it in view, in `racine`'s coordinates: a widget that a
// scroll area's edge cuts is measured on what shows of it.
inline bool montre(QWidget* w, QWidget* racine, QRect& zone)
{
    if (!w->isVisible() || !w->isEnabled() || w->visibleRegion().isEmpty()) return false;
    // A window of its own over `racine` (a dialog it opened) is not in `racine`'s picture.
    if (w->window() != racine->window()) return false;
    zone = w->visibleRegion().boundingRect().translated(w->mapTo(racine, QPoint(0, 0))).intersected(racine->rect());
    return zone.width() > 4 && zone.height() > 4;
}

// The inside of a control's frame and focus mark, when enough of it shows to hold a line of
// text (a sliver at a scroll area's edge holds none, and is measured once scrolled into view).
inline bool interieur(const QRect& zone, QRect& boite)
{
    boite = zone.adjusted(4, 4, -4, -4);
    return boite.width() >= 6 && boite.height() >= 6;
}

// Every text under `racine`, as it shows it now, measured from the picture of it: the pixel
// of the text's box that stands out most from the colour most of the box's pixels have (the
// glyphs' ink against the box's fill). Labels, buttons, fields, the cells of item views, which
// delegates paint (three lines a view at most once one fails), and the sections of their
// heads. Disabled controls and cells are left out (they say they cannot be used).
inline QList<Mesure> mesurerTextes(QWidget* racine)
{
    QList<Mesure> mesures;
    const QImage image = racine->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const qreal echelle = image.width() / qreal(std::max(1, racine->width()));
    const auto aLImage = [echelle](const QRect& r) {
        return QRect(QPoint(qRound(r.x() * echelle), qRound(r.y() * echelle)),
                     QSize(qRound(r.width() * echelle), qRound(r.height() * echelle)));
    };
    const auto mesurer = [&](const QString& quoi, const QRect& r, double requis) {
        // A box with no pixel has no text to read.
        if (r.intersected(image.rect()).isEmpty()) return true;
        const QColor fond = fondDominant(image, r);
        mesures.append(Mesure{quoi, encreLaPlusMarquee(image, r, fond), fond, requis});
        return mesures.last().lisible();
    };
    QRect zone, boite;
    for (QLabel* l : racine->findChildren<QLabel*>()) {
        if (l->text().trimmed().isEmpty() || !montre(l, racine, zone)) continue;
        l->ensurePolished();
        const QRect texte = l->contentsRect().translated(l->mapTo(racine, QPoint(0, 0))).intersected(zone);
        if (texte.width() < 4 || texte.height() < 4) continue;
        mesurer(nommer(l, l->text()), aLImage(texte), contrasteRequis(l->font()));
    }
    for (QAbstractButton* b : racine->findChildren<QAbstractButton*>()) {
        if (b->text().trimmed().isEmpty() || !montre(b, racine, zone) || !interieur(zone, boite)) continue;
        b->ensurePolished();
        mesurer(nommer(b, b->text()), aLImage(boite), contrasteRequis(b->font()));
    }
    for (QLineEdit* e : racine->findChildren<QLineEdit*>()) {
        if (e->text().isEmpty() || e->echoMode() != QLineEdit::Normal || !montre(e, racine, zone) || !interieur(zone, boite))
            continue;
        mesurer(nommer(e, e->text()), aLImage(boite), 4.5);
    }
    for (QAbstractItemView* v : racine->findChildren<QAbstractItemView*>()) {
        QRect zoneVue;
        if (!v->model() || v->model()->rowCount(v->rootIndex()) == 0 || !montre(v->viewport(), racine, zoneVue)) continue;
        const QAbstractItemModel* m = v->model();
        const int lignes = std::min(m->rowCount(v->rootIndex()), 40);
        const int colonnes = std::min(m->columnCount(v->rootIndex()), 30);
        int signalees = 0;
        for (int ligne = 0; ligne < lignes && signalees < 3; ++ligne) {
            for (int colonne = 0; colonne < colonnes && signalees < 3; ++colonne) {
                const QModelIndex i = m->index(ligne, colonne, v->rootIndex());
                const QString texte = i.data(Qt::DisplayRole).toString().trimmed();
                if (texte.isEmpty() || texte == QStringLiteral("—") || texte == QStringLiteral("-")) continue;
                if (!(i.flags() & Qt::ItemIsEnabled)) continue; // a row or a day that cannot be chosen says so
                const QRect cellule = v->visualRect(i).intersected(v->viewport()->rect()).adjusted(1, 1, -1, -1);
                if (cellule.width() < 6 || cellule.height() < 6) continue;
                const QRect vue = QRect(v->viewport()->mapTo(racine, cellule.topLeft()), cellule.size()).intersected(zoneVue);
                if (vue.width() < 6 || vue.height() < 6) continue;
                const QRect r = aLImage(vue);
                const QString quoi = nommer(v, QStringLiteral("cellule %1,%2 « %3 »").arg(ligne).arg(colonne).arg(texte.left(20)));
                const int avant = int(mesures.size());
                if (!mesurer(quoi, r, 4.5)) ++signalees;
                if (mesures.size() == avant) continue;
                // A badge or an avatar the delegate paints in the cell: its text on its own fill.
                for (const QRect& pastille : zonesPastilles(image, r, mesures.last().fond)) {
                    const QColor fill = fondDominant(image, pastille);
                    const QColor encre = encreLaPlusMarquee(image, pastille, fill);
                    if (contraste(encre, fill) < 1.25) continue; // a fill with no text on it (a bar, a frame)
                    mesures.append(Mesure{quoi + QStringLiteral(" pastille"), encre, fill, 4.5});
                    if (!mesures.last().lisible()) ++signalees;
                }
            }
        }
    }
    for (QHeaderView* entete : racine->findChildren<QHeaderView*>()) {
        if (!entete->model() || !montre(entete->viewport(), racine, zone)) continue;
        const bool horizontale = entete->orientation() == Qt::Horizontal;
        for (int s = 0; s < std::min(entete->count(), 30); ++s) {
            const QString texte = entete->model()->headerData(s, entete->orientation(), Qt::DisplayRole).toString().trimmed();
            if (texte.isEmpty() || entete->isSectionHidden(s) || entete->sectionSize(s) < 8) continue;
            const int debut = entete->sectionViewportPosition(s);
            QRect section = horizontale ? QRect(debut, 0, entete->sectionSize(s), entete->height())
                                        : QRect(0, debut, entete->width(), entete->sectionSize(s));
            section = section.intersected(entete->viewport()->rect()).adjusted(2, 2, -2, -2);
            if (section.width() < 6 || section.height() < 6) continue;
            const QRect vue = QRect(entete->viewport()->mapTo(racine, section.topLeft()), section.size()).intersected(zone);
            if (vue.width() < 6 || vue.height() < 6) continue;
            const QRect r = aLImage(vue);
            mesurer(nommer(entete, QStringLiteral("en-tête « %1 »").arg(texte.left(20))), r, 4.5);
        }
    }
    return mesures;
}

// An open menu as drawn: its background (the colour most of its pixels have), then each
// entry's text against the fill it is drawn on, the one under the pointer included.
inline QList<Mesure> mesurerMenu(QMenu* menu)
{
    QList<Mesure> mesures;
    const QImage image = menu->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const qreal echelle = image.width() / qreal(std::max(1, menu->width()));
    const QColor fondMenu = fondDominant(image, image.rect());
    mesures.append(Mesure{nommer(menu, QStringLiteral("fond")), fondMenu, fondMenu, 1.0});
    for (QAction* a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible() || a->text().isEmpty()) continue;
        const QRect g = menu->actionGeometry(a).adjusted(24, 2, -2, -2); // past the icon
        const QRect r(QPoint(qRound(g.x() * echelle), qRound(g.y() * echelle)),
                      QSize(qRound(g.width() * echelle), qRound(g.height() * echelle)));
        const QColor fond = fondDominant(image, r);
        mesures.append(Mesure{nommer(menu, a->text()), encreLaPlusMarquee(image, r, fond), fond, 4.5});
    }
    return mesures;
}

// The list of what a sweep measured, one text a line: printed, and saved as <nom>.txt beside
// the pictures.
inline void ecrireMesures(const QStringList& lignes, const QString& nom)
{
    QDir().mkpath(QStringLiteral(TARMELON_CAPTURES));
    QFile fichier(QStringLiteral(TARMELON_CAPTURES "/%1.txt").arg(nom));
    if (fichier.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        fichier.write(lignes.join(QLatin1Char('\n')).toUtf8() + '\n');
    std::cout << "Textes mesurés (" << lignes.size() << ", " << fichier.fileName().toStdString() << ") :\n";
    for (const QString& l : lignes) std::cout << "  " << l.toStdString() << '\n';
}

// The texts under `racine` that do not stand out enough from what they are drawn on.
inline QStringList textesPeuContrastes(QWidget* racine)
{
    QStringList fautes;
    for (const Mesure& m : mesurerTextes(racine))
        if (!m.lisible()) fautes << m.texte();
    return fautes;
}

// The pop-up list of `combo` opened, its rows and its background read as drawn, then closed:
// its texts that do not stand out enough, and a background far from the theme's surface.
// `vue`, when given, receives the picture of the open list.
inline QStringList popupPeuContraste(QComboBox* combo, const QColor& surfaceTheme, QImage* vue = nullptr)
{
    QStringList fautes;
    if (combo->count() == 0) return fautes;
    combo->showPopup();
    QCoreApplication::processEvents();
    QAbstractItemView* liste = combo->view();
    QWidget* conteneur = liste->window();
    if (!conteneur->isVisible()) {
        combo->hidePopup();
        return fautes;
    }
    const QImage image = conteneur->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    if (vue) *vue = image;
    const qreal echelle = image.width() / qreal(std::max(1, conteneur->width()));
    // The list's background: the colour most of its pixels have outside the highlighted row,
    // where a third of them at least are (a list of one row is its highlighted row and its
    // frame: it is left to the rows' check).
    QRect choisie;
    if (liste->currentIndex().isValid()) {
        const QRect r = liste->visualRect(liste->currentIndex());
        const QPoint o = liste->viewport()->mapTo(conteneur, r.topLeft());
        choisie = QRect(QPoint(qRound(o.x() * echelle), qRound(o.y() * echelle)),
                        QSize(qRound(r.width() * echelle), qRound(r.height() * echelle)));
    }
    QHash<QRgb, int> nombres;
    int comptes = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* ligne = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (!choisie.contains(x, y)) ++nombres[ligne[x] | 0xFF000000u], ++comptes;
    }
    if (comptes * 3 >= image.width() * image.height()) {
        QRgb dominante = 0;
        int n = -1;
        for (auto it = nombres.cbegin(); it != nombres.cend(); ++it)
            if (it.value() > n) dominante = it.key(), n = it.value();
        const QColor fondListe = QColor::fromRgb(dominante);
        if (contraste(fondListe, surfaceTheme) > 1.6)
            fautes << QStringLiteral("%1 : liste déroulante sur %2, le thème est sur %3")
                          .arg(nommer(combo, combo->currentText()), fondListe.name(), surfaceTheme.name());
    }
    for (int ligne = 0; ligne < std::min(combo->count(), 20); ++ligne) {
        const QModelIndex i = liste->model()->index(ligne, combo->modelColumn(), liste->rootIndex());
        if (i.data(Qt::DisplayRole).toString().trimmed().isEmpty()) continue;
        const QRect cellule = liste->visualRect(i).intersected(liste->viewport()->rect()).adjusted(1, 1, -1, -1);
        if (cellule.width() < 6 || cellule.height() < 6) continue;
        const QPoint o = liste->viewport()->mapTo(conteneur, cellule.topLeft());
        const QRect r(QPoint(qRound(o.x() * echelle), qRound(o.y() * echelle)),
                      QSize(qRound(cellule.width() * echelle), qRound(cellule.height() * echelle)));
        const QColor fond = fondDominant(image, r);
        const QColor encre = encreLaPlusMarquee(image, r, fond);
        if (contraste(encre, fond) < 4.5) {
            fautes << fauteContraste(combo, QStringLiteral("ligne %1 « %2 »").arg(ligne).arg(i.data().toString().left(20)), encre,
                                     fond, 4.5);
            break;
        }
    }
    combo->hidePopup();
    QCoreApplication::processEvents();
    return fautes;
}

} // namespace couleurs_sombres
