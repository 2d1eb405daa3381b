/*
 * Paints two short test documents with QPainter onto a QPdfWriter that writes into a memory
 * buffer. Each one builds a list of styled lines, which a shared helper stacks down the page: from
 * the top for the ticket, from a measured offset for the A4 or A5 page so that the stack is
 * centred vertically. Both set the resolution to 72 before painting, so one painter unit is one
 * point. The painter and the writer live in an inner block, because their destructors finish the
 * PDF before its bytes are used.
 */
#include "documents/pages_test_impression.h"

#include "core/pdf/mise_en_page.h"
#include "core/utils/horloge.h"
#include "core/utils/formatters.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <vector>

namespace {
// `espaceAvant` is a gap in points above the line, and it counts for the first line too.
struct Ligne {
    QString texte;
    qreal points;
    bool gras = false;
    qreal espaceAvant = 0;
};

// Lines centred across the page, from `haut`, in points (the writer's resolution is 72).
void dessiner(QPainter& p, const std::vector<Ligne>& lignes, qreal largeur, qreal haut)
{
    qreal y = haut;
    for (const Ligne& l : lignes) {
        QFont police;
        police.setPointSizeF(l.points);
        police.setBold(l.gras);
        p.setFont(police);
        // Metrics taken for the PDF device, so the step down the page matches the font as drawn
        // there.
        const QFontMetricsF m(police, p.device());
        y += l.espaceAvant;
        p.drawText(QRectF(0, y, largeur, m.height()), Qt::AlignHCenter | Qt::AlignTop, l.texte);
        y += m.height();
    }
}

// Must add up the same gaps and font heights as `dessiner`, or the vertical centring drifts.
qreal hauteur(QPainter& p, const std::vector<Ligne>& lignes)
{
    qreal h = 0;
    for (const Ligne& l : lignes) {
        QFont police;
        police.setPointSizeF(l.points);
        police.setBold(l.gras);
        h += l.espaceAvant + QFontMetricsF(police, p.device()).height();
    }
    return h;
}

QString maintenant()
{
    const QDateTime moment = Horloge::maintenant();
    return Formatters::date(moment) + QStringLiteral("  ") + Formatters::heure(moment);
}
} // namespace

QByteArray PagesTestImpression::ticket(const QString& nomBoutique, const TicketPrinterConfig& reglages)
{
    const bool papier58 = reglages.papier58();
    const QString& piedTicket = reglages.piedTicket;
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&tampon);
        pdf.setResolution(72);
        pdf.setCreator(QStringLiteral("Tarmelon"));
        // Millimetres to points: 58 mm gives about 164.4 pt, 80 mm about 226.8 pt.
        const qreal largeurPt = (papier58 ? 58.0 : 80.0) / 25.4 * 72;
        // ExactMatch keeps the custom roll size from being swapped for a nearby standard one.
        pdf.setPageLayout(QPageLayout(QPageSize(QSizeF(largeurPt, 200), QPageSize::Point, QString(),
                                                QPageSize::ExactMatch),
                                      QPageLayout::Portrait, QMarginsF(4, 4, 4, 4), QPageLayout::Point));
        QPainter p(&pdf);
        const QString regle(32, QLatin1Char('-'));
        std::vector<Ligne> lignes = {{nomBoutique, 11, true}, {maintenant(), 8},
                                     {regle, 7},               {QStringLiteral("TEST IMPRESSION"), 10, true},
                                     {regle, 7},               {QStringLiteral("Imprimante operationnelle"), 8}};
        if (!piedTicket.isEmpty()) lignes.push_back({piedTicket, 8, false, 4});
        dessiner(p, lignes, pdf.pageLayout().paintRectPoints().width(), 0);
    }
    // Comes after the block, on the finished bytes, with the same width and height as the page
    // layout.
    MiseEnPage::boiteExacte(octets, (papier58 ? 58.0 : 80.0) / 25.4 * 72, 200);
    return octets;
}

QByteArray PagesTestImpression::pageSecondaire(const QString& nomBoutique, const QString& format)
{
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&tampon);
        pdf.setResolution(72);
        pdf.setCreator(QStringLiteral("Tarmelon"));
        const bool a5 = format == QStringLiteral("A5");
        pdf.setPageLayout(QPageLayout(QPageSize(a5 ? QPageSize::A5 : QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter));
        QPainter p(&pdf);
        const std::vector<Ligne> lignes = {
            {nomBoutique, 16, true},
            {maintenant(), 10, false, 8},
            {QStringLiteral("TEST IMPRESSION FACTURE (") + format + QLatin1Char(')'), 13, true, 16},
            {QStringLiteral("Imprimante secondaire operationnelle"), 10, false, 8}};
        const QRectF zone = pdf.pageLayout().paintRectPoints();
        // Half of the free height goes above the lines: 700 pt of zone and 100 pt of lines start
        // at 300.
        dessiner(p, lignes, zone.width(), (zone.height() - hauteur(p, lignes)) / 2);
    }
    return octets;
}
