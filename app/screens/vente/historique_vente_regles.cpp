/*
 * Turns stored sales values into what the sales history shows: page counts, the width factor,
 * badges, list labels and the lines of the totals block. The functions keep no state: they work
 * from their arguments, plus the current theme for colours. Labels and badges carry a Teinte,
 * which couleur() turns into a text colour and roleDe() into a badge role. The private helper
 * resteDu() decides whether a closed sale still owes money, and the badge, the tooltip text and
 * the printed status all go through it, so they agree.
 */
#include "screens/vente/historique_vente_regles.h"

#include "screens/shared/app_theme.h"
#include "screens/shared/roles_theme.h"
#include "core/utils/formatters.h"

#include <optional>

namespace HistoriqueVenteRegles {

// Integer division rounded up: 100 sales give 199 / 100 = 1 page, 101 give 200 / 100 = 2. Zero or
// a negative total still gives 1, so "Page 1 / 1" stays valid on an empty list.
int nombrePages(int total) { return total <= 0 ? 1 : (total + taillePage - 1) / taillePage; }

double facteurLargeur(int largeur)
{
    // The gap to 1200 px in percent. At 1800 px it is 50, less the 15 of tolerance leaves 35, so
    // the factor is 1.35; at 900 px it is -25, then -10, so 0.9.
    double p = (largeur - 1200.0) / 1200.0 * 100.0;
    // Taking the 15 off, rather than only testing it, keeps the factor continuous: at exactly 1380
    // or 1020 px it is still 1, with no jump in the column widths.
    if (p >= 15) p -= 15;
    else if (p <= -15) p += 15;
    else p = 0;
    return 1 + p / 100.0;
}

QColor couleur(Teinte teinte)
{
    const AppTheme& t = AppTheme::courant();
    switch (teinte) {
    case Teinte::vert: return roleCouleur(t, RoleCouleur::succes).texte;
    case Teinte::rouge: return roleCouleur(t, RoleCouleur::danger).texte;
    case Teinte::orange: return roleCouleur(t, RoleCouleur::attention).texte;
    case Teinte::bleu: return roleCouleur(t, RoleCouleur::information).texte;
    case Teinte::violet: return roleCouleur(t, RoleCouleur::accent).texte;
    case Teinte::sarcelle: return roleCouleur(t, RoleCouleur::cheque).texte;
    case Teinte::gris: return t.texteSecondaire;
    case Teinte::neutre: break;
    }
    // Reached by the plain tint only; grey has its own secondary text colour here, while roleDe()
    // puts both in the neutral role.
    return t.texte;
}

RoleCouleur roleDe(Teinte teinte)
{
    switch (teinte) {
    case Teinte::vert: return RoleCouleur::succes;
    case Teinte::rouge: return RoleCouleur::danger;
    case Teinte::orange: return RoleCouleur::attention;
    case Teinte::bleu: return RoleCouleur::information;
    case Teinte::violet: return RoleCouleur::accent;
    case Teinte::sarcelle: return RoleCouleur::cheque;
    case Teinte::gris:
    case Teinte::neutre: break;
    }
    return RoleCouleur::neutre;
}

Badge badgeStatut(const QString& statut)
{
    if (statut == QStringLiteral("annule")) return {QStringLiteral("Annulé"), Teinte::rouge};
    if (statut == QStringLiteral("ferme") || statut == QStringLiteral("fermé"))
        return {QStringLiteral("Réglé"), Teinte::vert};
    // Any status other than cancelled or closed reads as credit, an empty one included.
    // libelleStatutListe() differs: it returns an unknown status as it stands.
    return {QStringLiteral("Crédit"), Teinte::orange};
}

namespace {

// What a closed sale left owing; none when it owes nothing (or is not closed).
std::optional<double> resteDu(const LigneHistorique& v)
{
    // Both spellings count as closed. A sale in another status gives none even if money is owed on
    // it, so its badge keeps its own status.
    if (v.statut != QStringLiteral("ferme") && v.statut != QStringLiteral("fermé")) return std::nullopt;
    const double reste = v.monnaie().resteDu;
    return reste > 0 ? std::optional(reste) : std::nullopt;
}

// "Dû 19 200", its centimes kept so that a few never read as nothing.
QString texteDu(double reste)
{
    return QStringLiteral("Dû ") + Formatters::nombre(reste, Formatters::Centimes::siPresents);
}

} // namespace

Badge badgeStatut(const LigneHistorique& v, bool avecReste)
{
    // The debt is tested before the status, because the overload on the status alone would call
    // this same closed sale "Réglé".
    if (const std::optional<double> reste = resteDu(v))
        return {avecReste ? texteDu(*reste) : QStringLiteral("Dû"), Teinte::orange};
    return badgeStatut(v.statut);
}

QString infoResteDu(const LigneHistorique& v)
{
    const std::optional<double> reste = resteDu(v);
    return reste ? QStringLiteral("Reste dû : ")
                       + Formatters::avecDevise(Formatters::nombre(*reste, Formatters::Centimes::siPresents),
                                                Formatters::deviseFixe(), QChar(0x00A0))
                 : QString();
}

Badge badgeMode(const QString& mode)
{
    if (mode == QStringLiteral("cash") || mode == QStringLiteral("especes"))
        return {QStringLiteral("Espèces"), Teinte::vert};
    if (mode == QStringLiteral("mobile")) return {QStringLiteral("Mobile"), Teinte::bleu};
    if (mode == QStringLiteral("carte")) return {QStringLiteral("Carte"), Teinte::violet};
    if (mode == QStringLiteral("virement")) return {QStringLiteral("Virement"), Teinte::sarcelle};
    if (mode == QStringLiteral("credit")) return {QStringLiteral("Crédit"), Teinte::orange};
    // An unknown mode shows its stored text in grey; an empty one gives an empty badge, which the
    // screen's painter skips.
    return {mode, Teinte::gris};
}

QString libelleModeListe(const QString& mode)
{
    if (mode == QStringLiteral("tous")) return QStringLiteral("Tous");
    if (mode == QStringLiteral("cash") || mode == QStringLiteral("especes")) return QStringLiteral("Espèces");
    if (mode == QStringLiteral("mobile")) return QStringLiteral("Mobile");
    if (mode == QStringLiteral("carte")) return QStringLiteral("Carte");
    if (mode == QStringLiteral("virement")) return QStringLiteral("Virement");
    if (mode == QStringLiteral("credit")) return QStringLiteral("Crédit");
    return mode;
}

QString libelleStatutListe(const QString& statut)
{
    if (statut == QStringLiteral("ferme") || statut == QStringLiteral("fermé")) return QStringLiteral("Réglé");
    if (statut == QStringLiteral("annule")) return QStringLiteral("Annulé");
    return statut;
}

QString libelleStatutListe(const LigneHistorique& v)
{
    const std::optional<double> reste = resteDu(v);
    return reste ? texteDu(*reste) : libelleStatutListe(v.statut);
}

QString titreListe(const QString& statut, const QString& mode)
{
    QString titre = QStringLiteral("HISTORIQUE DES VENTES");
    // Only the unaccented "ferme" is tested, the value the screen's status filter holds. "ferme"
    // with "cash" gives "HISTORIQUE DES VENTES — RÉGLÉES — ESPÈCES"; "tous" adds nothing.
    if (statut == QStringLiteral("ferme")) titre += QStringLiteral(" — RÉGLÉES");
    else if (statut == QStringLiteral("annule")) titre += QStringLiteral(" — ANNULÉES");
    if (mode != QStringLiteral("tous")) titre += QStringLiteral(" — ") + libelleModeListe(mode).toUpper();
    return titre;
}

QString periodeListe(const QDate& du, const QDate& au, const QString& recherche)
{
    QString texte = QStringLiteral("Du %1 au %2").arg(Formatters::date(du), Formatters::date(au));
    const QString r = recherche.trimmed();
    // The search is added after the dates are filled in, so a "%1" typed by the user is never
    // taken for a placeholder.
    if (!r.isEmpty()) texte += QStringLiteral("  |  \"%1\"").arg(r);
    return texte;
}

QList<LigneTotal> lignesTotaux(const LigneHistorique& v)
{
    QList<LigneTotal> lignes;
    const auto n = [](double x) { return Formatters::nombre(x); };
    // The stored total is already net of the discount, so the gross is rebuilt by adding it back:
    // 9 000 with a discount of 1 000 shows 10 000, then -1 000, then the total 9 000.
    if (v.remise > 0) {
        lignes.append({QStringLiteral("Total produits"), n(v.total + v.remise)});
        lignes.append({QStringLiteral("Remise (%1%)").arg(Formatters::pourcentage(v.remisePct())),
                       QStringLiteral("-") + n(v.remise), Teinte::rouge});
    }
    lignes.append({QStringLiteral("Total"), n(v.total), Teinte::neutre, true});
    if (v.soldeUtilise > 0)
        lignes.append({QStringLiteral("Solde compte"), QStringLiteral("-") + n(v.soldeUtilise), Teinte::bleu});
    // The change and the amount kept as the reprint gives them.
    const MonnaieVente monnaie = v.monnaie();
    // What the client still owed once the account credit was used: always on credit, and on
    // any other sale that was not paid in full.
    const auto reste = [&] {
        lignes.append({QStringLiteral("Reste à Payer"), n(monnaie.resteDu),
                       monnaie.resteDu > 0 ? Teinte::rouge : Teinte::vert, true});
    };
    // On credit the remainder is listed even at zero, then in green; for other modes it appears
    // only when something is still owed, so a fully paid sale gets no such line.
    if (v.modePaiement == QStringLiteral("credit")) {
        lignes.append({QStringLiteral("Mt Avance"), n(v.montantRecu), Teinte::vert});
        reste();
    } else {
        lignes.append({QStringLiteral("Mt Payé"), n(v.montantRecu), Teinte::vert});
        if (monnaie.rendu > 0) lignes.append({QStringLiteral("Mt Rendu"), n(monnaie.rendu)});
        if (monnaie.resteDu > 0) reste();
    }
    if (monnaie.misDeCote > 0) {
        // With neither a client nor an affinity client on the sale there is no account to name, so
        // the amount set aside is labelled "Avoir".
        const bool passage = !v.clientId && !v.clientAffiniteId;
        lignes.append({passage ? QStringLiteral("Avoir") : QStringLiteral("Vers compte"), n(monnaie.misDeCote),
                       Teinte::bleu});
    }
    return lignes;
}

QString regleParTexte(const PaiementDetail& parts)
{
    QStringList morceaux;
    // Parts at zero or below are left out, so the " + " only joins amounts really paid.
    if (parts.especes > 0) morceaux << QStringLiteral("Espèces ") + Formatters::nombre(parts.especes);
    if (parts.mobile > 0) morceaux << QStringLiteral("Mobile ") + Formatters::nombre(parts.mobile);
    if (parts.carte > 0) morceaux << QStringLiteral("Carte ") + Formatters::nombre(parts.carte);
    return morceaux.isEmpty() ? QString() : QStringLiteral("Réglé par : ") + morceaux.join(QStringLiteral(" + "));
}

AffichageLigne affichageLigne(const LigneDetail& l)
{
    if (l.venteEnLot) {
        // The stored quantity and price are per unit: 24 units in lots of 6 at 500 show as 4 lots
        // at 3 000. A lot size of zero gives a quantity of 0 instead of a division by zero.
        const double qte = l.qteParColis > 0 ? l.quantite / l.qteParColis : 0;
        return {QStringLiteral("Lot ") + Formatters::quantite(l.qteParColis), Formatters::quantite(qte),
                Formatters::nombre(l.prixUnitaire * l.qteParColis)};
    }
    return {QStringLiteral("Unité"), Formatters::quantite(l.quantite), Formatters::nombre(l.prixUnitaire)};
}

} // namespace HistoriqueVenteRegles
