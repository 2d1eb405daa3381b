/*
 * Turns sale, till-closing, credit-note and undelivered-product records, plus a printer check,
 * into the bytes an ESC/POS printer consumes. Each public builder creates a local `Ticket`, which
 * resets the printer, then appends text in print order and ends with `finir`, which adds the
 * footer and hands back the buffer. Since the builder only appends, the order of calls is the
 * order on paper. Amounts come from the records, with little arithmetic here beyond the discount
 * and credit lines of the receipt. Cells of a row are given as shares of twelve, so the shares of
 * each row must add up to 12.
 */
#include "documents/tickets_escpos.h"

#include "core/escpos/escpos_builder.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "documents/entete_boutique.h"

#include <QStringList>

#include <cmath>

// Amounts print as stored (Formatters::Centimes).
using enum Formatters::Centimes;

namespace {
using Style = EscPosBuilder::Style;
using Al = EscPosBuilder::Alignement;

Style style(Al alignement, bool gras, int hauteur, int largeur) { return Style{alignement, gras, hauteur, largeur}; }

// What every ticket of one print shares: the builder and the settings it was asked with.
struct Ticket {
    // `tailleReglee` says whether the large-text setting applies; with false the body stays at
    // size 1 whatever the settings hold.
    Ticket(const TicketPrinterConfig& reglages, bool tailleReglee)
        : r(reglages), b(reglages.papier58()), t(tailleReglee && reglages.texteGrand() ? 2 : 1)
    {
        // The reset comes first because it puts the printer back to its default modes, which would
        // undo a code table selected earlier.
        b.reinitialiser().tableCp1252();
    }

    // Held by reference, so the settings must outlive the `Ticket`; every builder here keeps it as
    // a local and returns before they go.
    const TicketPrinterConfig& r;
    EscPosBuilder b;
    // Either 1 or 2. `gauche` and `centre` apply it to both height and width, while row cells use
    // it for height alone so that large text does not halve the characters per column.
    int t; // body size

    void gauche(const QString& texte, bool gras = false) { b.texte(texte, style(Al::Gauche, gras, t, t)); }
    void centre(const QString& texte, bool gras = false) { b.texte(texte, style(Al::Centre, gras, t, t)); }

    void entete(const ConfigCave& c)
    {
        // Upper-cased before folding, and at double size whatever `t` is.
        b.texte(TicketsEscPos::_ascii(c.nom.toUpper()), style(Al::Centre, true, 2, 2));
        if (!c.adresse.isEmpty()) centre(TicketsEscPos::_ascii(c.adresse));
        QStringList contacts;
        // Empty numbers are skipped before the limit of three counts: with no `telephone`, all
        // three mobiles print; with all four filled in, `mobile3` is left out.
        for (const QString& tel : {c.telephone, c.mobile1, c.mobile2, c.mobile3})
            if (!tel.isEmpty() && contacts.size() < 3) contacts.append(tel);
        if (!contacts.isEmpty()) centre(TicketsEscPos::_ascii(contacts.join(QStringLiteral(" - "))));
    }

    QString devise(const ConfigCave& c) const { return DocumentsPdf::deviseDocument(c, r.devise); }

    // The footer after one fed line, then three fed lines and the cut.
    QByteArray finir(bool pied1Ligne)
    {
        if (!r.piedTicket.isEmpty()) {
            // Nested in the footer test, so a ticket without a footer gets no extra blank line.
            if (pied1Ligne) b.avancer(1);
            centre(TicketsEscPos::_ascii(r.piedTicket));
        }
        // Fed even without automatic cutting, so that the last printed line moves clear of the
        // head before the paper is cut or torn.
        b.avancer(3);
        if (r.coupureAuto) b.couper();
        return b.octets();
    }
};

} // namespace

QString TicketsEscPos::_fmt(double montant)
{
    // The separator is replaced here because many callers print the result without passing it
    // through `_ascii`.
    return Formatters::nombre(montant, siPresents).replace(Formatters::separateur, QLatin1Char(' '));
}

QString TicketsEscPos::_quantite(double quantite)
{
    return Formatters::quantiteExacte(quantite).replace(Formatters::separateur, QLatin1Char(' '));
}

QString TicketsEscPos::_df(const QDateTime& moment)
{
    return Formatters::dateHeure(moment);
}

QString TicketsEscPos::_dNonLivres(const QDate& jour)
{
    return Formatters::date(jour);
}

QString TicketsEscPos::_ascii(const QString& texte)
{
    return EscPosBuilder::sansAccents(texte);
}

// Builds the receipt in three blocks: identity, articles, then totals with the payment breakdown.
// The local `total` and `m` keep the layout and currency of the last block uniform.
QByteArray TicketsEscPos::vente(const RecuVenteData& recu, const TicketPrinterConfig& reglages)
{
    Ticket k(reglages, true);
    const ConfigCave& c = recu.config;
    const QString devise = k.devise(c);
    const bool p58 = reglages.papier58();

    k.entete(c);
    k.centre(QStringLiteral("RECU DE VENTE"), true);
    k.b.regle();
    k.gauche(QStringLiteral("Recu N. : ") + QString::number(recu.folioId));
    k.gauche(QStringLiteral("Date : ") + _df(recu.date));
    k.gauche(_ascii(QStringLiteral("Client : ") + recu.clientNom));
    if (!recu.clientTel.isEmpty()) k.gauche(_ascii(QStringLiteral("Contact : ") + recu.clientTel));
    k.gauche(_ascii(QStringLiteral("Caissier : ") + (recu.caissier.isEmpty() ? QStringLiteral("-") : recu.caissier)));
    k.b.regle();
    // Width stays 1 even in large text, so both headings keep their half of the line.
    k.b.ligne({{QStringLiteral("Article"), 6, style(Al::Gauche, true, k.t, 1)},
               {_ascii(QStringLiteral("Montant (") + devise + QLatin1Char(')')), 6, style(Al::Droite, true, k.t, 1)}});
    k.b.regle();

    for (const LigneVente& l : recu.lignes) {
        // The printed price and quantity come from `imprimee`, with a lot suffix only when
        // `parColis` holds a value: price 500, quantity 3 and lot 12 give "500 x 3 (lot 12)". The
        // right-hand amount is `montant()`, not a product of the printed figures.
        const LigneVente::Imprimee i = l.imprimee();
        const QString suffixe =
            i.parColis ? QStringLiteral(" (lot ") + _quantite(*i.parColis) + QLatin1Char(')') : QString();
        k.b.texte(_ascii(l.produit.nom), style(Al::Gauche, true, k.t, k.t));
        k.b.ligne({{_fmt(i.prix) + QStringLiteral(" x ") + _quantite(i.quantite) + suffixe, 7,
                    style(Al::Gauche, false, k.t, 1)},
                   {QStringLiteral("= ") + _fmt(l.montant()), 5, style(Al::Droite, false, k.t, 1)}});
    }
    k.b.regle();

    // A `hauteur` of 0 means the body height. On 58 mm paper label and value share the line
    // equally; otherwise an empty cell of 3 pushes them to the right. Both texts are folded here,
    // so callers may pass accents or a currency symbol.
    auto total = [&](const QString& label, const QString& valeur, bool gras = false, int hauteur = 0) {
        const int h = hauteur > 0 ? hauteur : k.t;
        const QString l = _ascii(label);
        const QString v = _ascii(valeur);
        if (p58)
            k.b.ligne({{l, 6, style(Al::Gauche, gras, h, 1)}, {v, 6, style(Al::Droite, gras, h, 1)}});
        else
            k.b.ligne({{QString(), 3, style(Al::Gauche, gras, h, 1)},
                       {l, 4, style(Al::Gauche, gras, h, 1)},
                       {v, 5, style(Al::Droite, gras, h, 1)}});
    };
    auto m = [&](double montant) { return Formatters::avecDevise(_fmt(montant), devise); };

    // The total before discount is rebuilt from the net, so the printed lines always add up: a net
    // of 9000 and a discount of 1000 show "10 000", then "-1 000".
    if (recu.remiseMontant > 0) {
        total(QStringLiteral("Total produits :"), m(recu.netAPayer + recu.remiseMontant));
        total(QStringLiteral("Remise (") + Formatters::pourcentage(recu.remisePct()) + QStringLiteral("%) :"), QLatin1Char('-') + m(recu.remiseMontant));
    }
    total(QStringLiteral("Net a payer :"), m(recu.netAPayer), true, 2);
    if (recu.soldeUtilise > 0)
        total(QStringLiteral("Solde compte :"), QLatin1Char('-') + m(recu.soldeUtilise));
    // Only the exact value "credit" prints an advance and a remainder; any other mode prints paid
    // and change. The remainder stops at zero: 5000 due with 2000 paid leaves 3000, and with 6000
    // paid leaves 0.
    if (recu.modePaiement == QStringLiteral("credit")) {
        total(QStringLiteral("Avance payee :"), m(recu.montantPaye));
        total(QStringLiteral("Reste a payer :"), m(std::max(0.0, recu.netAPayer - recu.montantPaye)), true);
    } else {
        total(QStringLiteral("Paye :"), m(recu.montantPaye));
        total(QStringLiteral("Rendu :"), m(recu.montantRendu));
        if (recu.versCompte > 0)
            total(recu.clientPassage ? QStringLiteral("Avoir :") : QStringLiteral("Vers compte :"), m(recu.versCompte));
    }
    // Cash is listed even at zero. Mobile and card appear when the shop has them enabled or when
    // an amount exists, so a payment still shows after its mode is switched off.
    if (recu.montantPaye > 0) {
        total(QStringLiteral("Regle par :"), QString());
        total(QStringLiteral("  Especes :"), m(recu.especes));
        if (c.mobileMoneyActif || recu.mobile > 0) total(QStringLiteral("  Mobile :"), m(recu.mobile));
        if (c.carteActif || recu.carte > 0) total(QStringLiteral("  Carte :"), m(recu.carte));
    }
    k.b.regle();
    // No blank line before the footer, as the rule just drawn already separates it.
    return k.finir(false);
}

// Prints the system figures, then the counted ones with their gaps. Net and totals are taken from
// the record, not recomputed from the lines above them.
QByteArray TicketsEscPos::arretCaisse(const ArretCaisseTicketData& a, const ConfigCave& config,
                                      const TicketPrinterConfig& reglages)
{
    Ticket k(reglages, true);
    k.entete(config);
    k.centre(QStringLiteral("ARRET DE CAISSE"), true);
    k.b.regle();
    k.gauche(QStringLiteral("Date : ") + _df(a.dateArret));
    k.gauche(_ascii(QStringLiteral("Du : ") + texteDebutPeriode(a.periodeDebut)));
    k.gauche(QStringLiteral("Au : ") + _df(a.periodeFin));
    k.gauche(QStringLiteral("Nb transactions : ") + QString::number(a.nbTransactions));
    k.gauche(_ascii(QStringLiteral("Agent : ") + (a.agent.isEmpty() ? QStringLiteral("-") : a.agent)));
    k.b.regle();
    k.gauche(QStringLiteral("RESUME SYSTEME"), true);
    // These two lines vanish when the record holds no value; a stored zero still prints.
    if (a.ventesTousMoyens) k.gauche(QStringLiteral("Ventes (tous moyens) : ") + _fmt(*a.ventesTousMoyens));
    if (a.versementsTousMoyens)
        k.gauche(QStringLiteral("Versements (tous moyens) : ") + _fmt(*a.versementsTousMoyens));
    k.gauche(QStringLiteral("Avoirs crees : ") + _fmt(a.avoirsCrees));
    k.gauche(QStringLiteral("Versement compte : ") + _fmt(a.versCompteClient));
    k.gauche(QStringLiteral("Especes brutes : ") + _fmt(a.sysEspeces));
    // The minus belongs to the label here and in the next two lines, so the amounts are expected
    // as positive: 2500 prints as "-2 500".
    k.gauche(QStringLiteral("Avoirs payes (esp.) : -") + _fmt(a.avoirsPayesEspeces));
    k.gauche(QStringLiteral("Retours produits (esp.) : -") + _fmt(a.retoursProduitsEspeces));
    k.gauche(QStringLiteral("Depenses caisse : -") + _fmt(a.depensesCaisse));
    k.b.texte(_ascii(QStringLiteral("NET ESPECES : ") + Formatters::avecDevise(_fmt(a.netEspeces), k.devise(config))),
              style(Al::Gauche, true, 2, 1));
    k.gauche(QStringLiteral("Mobile : ") + _fmt(a.sysMobile));
    k.gauche(QStringLiteral("Carte : ") + _fmt(a.sysCarte));
    k.b.regle();
    k.gauche(QStringLiteral("COMPTAGE PHYSIQUE"), true);
    // Writes the count, then its gap in brackets. The sign is chosen with the same centimes rule
    // that `_fmt` uses for the digits.
    auto compte = [](const QString& label, double compte, double ecart) {
        return label + _fmt(compte) + QStringLiteral(" (") + Formatters::signeEcart(ecart, siPresents)
               + _fmt(ecart) + QLatin1Char(')');
    };
    k.gauche(compte(QStringLiteral("Especes comptees : "), a.cntEspeces, a.ecartEspeces));
    k.gauche(compte(QStringLiteral("Mobile compte : "), a.cntMobile, a.ecartMobile));
    k.gauche(compte(QStringLiteral("Carte comptee : "), a.cntCarte, a.ecartCarte));
    k.b.regle();
    k.gauche(compte(QStringLiteral("TOTAL (Esp+Mob+Carte) : "), a.cntTotal, a.ecartGlobal), true);
    if (!a.notes.isEmpty()) {
        k.b.regle();
        k.gauche(_ascii(QStringLiteral("Notes : ") + a.notes));
    }
    // The last line may be the total or a note with no rule after it, hence the blank line before
    // the footer.
    return k.finir(true);
}

QByteArray TicketsEscPos::avoir(const Avoir& avoir, const ConfigCave& config, const TicketPrinterConfig& reglages)
{
    Ticket k(reglages, true);
    k.entete(config);
    // Fixed at size 1, unlike the other titles, which follow the large-text setting.
    k.b.texte(QStringLiteral("TICKET D'AVOIR"), style(Al::Centre, true, 1, 1));
    k.b.regle();
    k.gauche(QStringLiteral("N. Ticket : ") + avoir.numeroTicket());
    k.gauche(QStringLiteral("Date : ") + _df(avoir.created_at));
    k.gauche(_ascii(QStringLiteral("Client : ") + avoir.client_nom));
    if (!avoir.motif.isEmpty()) k.gauche(_ascii(QStringLiteral("Motif : ") + avoir.motif));
    k.gauche(_ascii(QStringLiteral("Caissier : ") + (avoir.agent_nom.isEmpty() ? QStringLiteral("-") : avoir.agent_nom)));
    k.b.regle();
    k.b.texte(_ascii(QStringLiteral("Montant avoir : ") + Formatters::avecDevise(_fmt(avoir.montant), k.devise(config))),
              style(Al::Gauche, true, 2, 1));
    k.b.regle();
    k.centre(QStringLiteral("Ce ticket fait foi de l'avoir accorde"));
    return k.finir(true);
}

// `debut` and `fin` are only printed; the list is neither filtered nor sorted here, so the caller
// must pass the products matching that period.
QByteArray TicketsEscPos::produitsNonLivres(const QList<ProduitNonLivre>& produits, const QDate& debut,
                                            const QDate& fin, const ConfigCave& config,
                                            const TicketPrinterConfig& reglages)
{
    Ticket k(reglages, true);
    k.entete(config);
    k.centre(QStringLiteral("PRODUITS NON LIVRES"), true);
    k.b.regle();
    k.gauche(QStringLiteral("Periode : ") + _dNonLivres(debut) + QStringLiteral(" -> ") + _dNonLivres(fin));
    k.gauche(QStringLiteral("Imprime le : ") + _dNonLivres(Horloge::aujourdhui()));
    k.b.regle();
    for (const ProduitNonLivre& p : produits)
        k.b.ligne({{_ascii(p.nom), 8, style(Al::Gauche, false, k.t, 1)},
                   {_ascii(_quantite(p.reste)), 4, style(Al::Droite, false, k.t, 1)}});
    k.b.regle();
    // Counts list entries, not the quantities left: two products with 5 and 3 remaining give 2. An
    // empty list gives 0 under two consecutive rules.
    k.centre(QString::number(produits.size()) + QStringLiteral(" produit(s) different(s) en attente"));
    return k.finir(true);
}

QByteArray TicketsEscPos::test(const QString& nomBoutique, const TicketPrinterConfig& reglages)
{
    // Ignores the large-text setting and skips `entete`, since only the shop's name is available.
    Ticket k(reglages, false);
    k.b.texte(_ascii(nomBoutique), style(Al::Centre, true, 2, 2));
    // Read once, so the date and the time cannot fall on either side of midnight.
    const QDateTime edition = Horloge::maintenant();
    k.centre(Formatters::date(edition) + QStringLiteral("  ") + Formatters::heure(edition));
    k.b.regle();
    k.centre(QStringLiteral("TEST IMPRESSION"), true);
    k.b.regle();
    k.centre(QStringLiteral("Imprimante operationnelle"));
    return k.finir(true);
}
