/*
 * Supplies the shared pieces of list documents: cell styles, the first page's head, the title
 * line, the period text and a final check of the bytes. The layout functions return blocks for the
 * caller to place in its own document; nothing is painted here.
 */
#include "documents/liste_pdf.h"

#include "core/utils/erreur.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "documents/entete_page.h"

using namespace MiseEnPage;

namespace DocumentsPdf {

StylesCellule::StylesCellule(qreal taille, bool retour)
    : base{.taille = taille, .retour = retour}, gras{.taille = taille, .gras = true, .retour = retour}
{
}

Ptr enteteListe(const ConfigCave& config, const StyleTexte& nom, const StyleTexte& ligne, qreal ecart, qreal avant,
                qreal epaisseur)
{
    return colonne({entetePage(config, nom, ligne, ecart), ecartV(avant), regle(1.5, epaisseur), ecartV(5)});
}

Ptr ligneTitreListe(const QString& titre, const StyleTexte& styleTitre, const QString& periode,
                    const StyleTexte& stylePeriode)
{
    return ligne({etendu(texte(titre, styleTitre)), texte(periode, stylePeriode)}, Alignement::Centre);
}

QString periodeListe(const QDate& du, const QDate& au, bool imprime)
{
    const QString periode = QStringLiteral("Du %1 au %2").arg(Formatters::date(du), Formatters::date(au));
    if (!imprime) return periode;
    // The clock is read at each call, so the same list built twice may carry two different times.
    return periode + QStringLiteral("  |  Imprimé le %1").arg(Formatters::dateHeure(Horloge::maintenant()));
}

QByteArray pdfFait(QByteArray pdf)
{
    // Emptiness is the one sign of failure tested; other content passes through unchanged.
    if (pdf.isEmpty()) throw Erreur(QStringLiteral("le document PDF n'a pas pu être créé"));
    return pdf;
}

} // namespace DocumentsPdf
