/*
 * Decides, without a window, which orders the history keeps, which actions an order offers and how
 * its texts read. filtrer asks retenue about each order and returns positions rather than copies;
 * total and extraire must then be given those positions with the same unchanged list. Days are
 * read by jourCommande, which gives no value for an unreadable text and leaves the fallback to its
 * caller.
 */
#include "screens/fournisseur/onglets/appros_regles.h"

#include "core/utils/formatters.h"
#include "documents/bon_commande_pdf.h"
#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"

namespace {

// Only the first ten characters count, so "2024-03-05T14:20:00" is 5 March and the time never
// weighs in a comparison. An impossible day such as "2024-02-30" gives no value.
std::optional<QDate> jourCommande(const QString& texte)
{
    const QDate jour = QDate::fromString(texte.left(10), Qt::ISODate);
    if (texte.isEmpty() || !jour.isValid()) return std::nullopt;
    return jour;
}

} // namespace

namespace ApprosRegles {

FiltresAppros filtresInitiaux(const QDate& aujourdhui)
{
    FiltresAppros f;
    f.du = QDate(aujourdhui.year(), aujourdhui.month(), 1);
    f.au = aujourdhui;
    return f;
}

bool retenue(const StockAppro& appro, const FiltresAppros& filtres)
{
    // Tests whether a supplier was chosen, not whether its id is nonzero.
    if (filtres.fournisseurId && appro.fournisseur_id != filtres.fournisseurId) return false;
    // Any other text, "tous" included, enters no branch and lets the order through.
    if (filtres.statut == QLatin1String("en_cours")) {
        if (appro.estAnnule() || appro.estReceptionne()) return false;
    } else if (filtres.statut == QLatin1String("receptionne")) {
        if (!appro.estReceptionne()) return false;
    } else if (filtres.statut == QLatin1String("annule")) {
        if (!appro.estAnnule()) return false;
    }
    const std::optional<QDate> jour = jourCommande(appro.date_commande);
    if (!jour) return true;
    // An invalid bound leaves its side of the period open. The comparisons are strict, so an order
    // dated on a bound is kept.
    if (filtres.du.isValid() && *jour < filtres.du) return false;
    if (filtres.au.isValid() && *jour > filtres.au) return false;
    return true;
}

QList<int> filtrer(const QList<StockAppro>& appros, const FiltresAppros& filtres)
{
    QList<int> positions;
    for (int i = 0; i < appros.size(); ++i)
        if (retenue(appros.at(i), filtres)) positions.append(i);
    return positions;
}

double total(const QList<StockAppro>& appros, const QList<int>& positions)
{
    double somme = 0;
    for (int i : positions) somme += appros.at(i).montant_total;
    return somme;
}

QList<StockAppro> extraire(const QList<StockAppro>& appros, const QList<int>& positions)
{
    QList<StockAppro> liste;
    liste.reserve(positions.size());
    for (int i : positions) liste.append(appros.at(i));
    return liste;
}

// Apart from printing, a cancelled order offers only resume, a received one modify and cancel, and
// a pending one cancel and receive. `droit` is asked only once the status allows the action, so it
// must not rely on being called for each code.
BoutonsAppro boutons(const StockAppro& appro, const std::function<bool(int code)>& droit)
{
    const bool annule = appro.estAnnule();
    const bool recu = appro.estReceptionne();
    BoutonsAppro b;
    b.imprimer = droit(droitImprimer);
    b.reprendre = annule && droit(droitReprendre);
    b.modifier = !annule && recu && droit(droitModifier);
    b.annuler = !annule && droit(droitAnnuler);
    b.receptionner = !annule && !recu && droit(droitReceptionner);
    return b;
}

QString numeroCourt(int id) { return QStringLiteral("BC-%1").arg(id); }

QString libelleStatut(const QString& statut)
{
    if (statut == QLatin1String("recu")) return QStringLiteral("Reçu");
    if (statut == QLatin1String("partiel")) return QStringLiteral("Partiel");
    if (statut == QLatin1String("annule")) return QStringLiteral("Annulé");
    return QStringLiteral("Commandé");
}

// Names the same three statuses as libelleStatut, with the same catch-all: a status added to one
// needs adding to the other, or a badge's text and colour disagree.
QColor couleurStatut(const QString& statut)
{
    if (statut == QLatin1String("recu")) return roleCouleur(RoleCouleur::succes).texte;
    if (statut == QLatin1String("partiel")) return roleCouleur(RoleCouleur::attention).texte;
    if (statut == QLatin1String("annule")) return roleCouleur(RoleCouleur::danger).texte;
    return roleCouleur(RoleCouleur::information).texte;
}

QString dateListe(const QString& texte, const QDate& aujourdhui)
{
    // Tested first because jourCommande answers alike for an empty and an unreadable text;
    // otherwise an empty date would show as today's.
    if (texte.isEmpty()) return QStringLiteral("—");
    return Formatters::date(jourCommande(texte).value_or(aujourdhui));
}

QString dateDetail(const QString& texte)
{
    const std::optional<QDate> jour = jourCommande(texte);
    return jour ? Formatters::date(*jour) : texte;
}

QString nomListe(const QString& nom) { return nom.isEmpty() ? QStringLiteral("—") : nom; }

QString texteAnnulation(const StockAppro& appro, bool recue)
{
    const QString fin = QStringLiteral("Confirmer l'annulation de %1 ?").arg(BonCommandePdf::numero(appro.id));
    if (!recue) return fin;
    return QStringLiteral("Cette commande a déjà été reçue en stock. L'annuler va retirer les quantités du stock "
                          "(même si une partie a déjà été revendue) et annuler la dette fournisseur "
                          "correspondante. ") +
           fin;
}

QString texteLignesSansProduit(qsizetype n)
{
    return QStringLiteral("%1 ligne(s) sans produit au catalogue non reçue(s).").arg(n);
}

QString texteChoixImpression(qsizetype n) { return QStringLiteral("%1 bon(s) de commande").arg(n); }

} // namespace ApprosRegles
