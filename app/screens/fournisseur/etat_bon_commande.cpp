/*
 * Keeps a purchase order while it is being typed, pairing each line's numbers with the texts its
 * boxes show. The constructor loads the catalogue and, for a modification, rebuilds the lines from
 * the stored order. New goods then arrive through the quick entry or a scan, both of which look
 * for an existing line of the product before appending one. Editing a line has two stages: the
 * saisir methods take readable values while the text stays as typed, and the quitter methods
 * settle what the box shows. Before lignesCommande is handed over, erreurValidation has to answer
 * none, since lignesCommande itself checks nothing.
 */
#include "screens/fournisseur/etat_bon_commande.h"

#include "core/utils/borne_quantite.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "core/utils/montant.h"
#include "core/utils/montant_formatter.h"
#include "screens/shared/produits_panier.h"
#include "services/stock/ecriture_stock.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QIODevice>

#include <cmath>

namespace {

// A typed number as read: the number, or none when empty or not a number.
std::optional<double> nombreLu(const MontantLu& lu)
{
    // Empty and unreadable texts give the same answer here. montantPaye needs to tell them apart,
    // so it reads its MontantLu itself.
    if (!lu.estNombre()) return std::nullopt;
    return lu.valeur;
}

// A typed price, read to the centime the line keeps: "333,335" is 333.34, the price the
// line's amount is computed from.
std::optional<double> prixSaisi(const QString& texte) { return nombreLu(lirePrixStocke(texte)); }

// Quantities are taken at the four decimals the stock columns keep, so that a line shows what
// is stored: a typed 1.23456 is 1.2346, 0.00001 is no quantity, and 2.2 + 1 is 3.2 (in binary
// 3.2000000000000002, which the quantity box would show as it is).
std::optional<double> qteSaisie(const QString& texte)
{
    const std::optional<double> q = nombreLu(lireQuantiteStockee(texte));
    // Written as a negated comparison so that a NaN is refused too. A quantity that only needs
    // confirming passes: asking about it is left to quantiteAConfirmer.
    if (!q || !(*q > 0) || BorneQuantite::juger(*q) == BorneQuantite::Verdict::horsColonne) return std::nullopt;
    return q;
}

// Also used to subtract, with -1 from moins. Rounding at each step keeps binary residues from
// piling up over repeated clicks.
double sommeQte(double a, double b) { return EcritureStock::quantiteStockee(a + b); }

} // namespace

EtatBonCommande::EtatBonCommande(Parametres parametres) : dateCommande(Horloge::maintenant()), p_(std::move(parametres))
{
    // From here on p_ must be read, the parameter having been moved from. When both are given, the
    // modified order's own supplier wins over the fixed one.
    fournisseurId_ = p_.commandeAModifier ? p_.commandeAModifier->fournisseur_id : p_.fournisseurIdFixe;
    if (!p_.commandeAModifier) return;
    for (const StockApproLigne& l : p_.commandeAModifier->lignes) {
        // Points into p_.produits for this turn of the loop only; the line takes a copy, so a
        // later setProduits cannot leave it dangling.
        const StockProduit* produit = nullptr;
        for (const StockProduit& p : p_.produits)
            if (p.id == l.produit_id) {
                produit = &p;
                break;
            }
        // A line whose product left the catalogue cannot be sent again: dropping it would
        // erase its stock and its debt, so the whole order stays unmodifiable.
        if (!produit) {
            // Nothing clears this flag afterwards, neither removing lines nor setting a new
            // catalogue, so peutValider stays false for this object.
            produitRetire_ = true;
            continue;
        }
        // A line received at 0 stays at 0: taking the ordered quantity would add stock that
        // never came, and its debt, when another line is corrected. Two stored lines of one
        // product stay two lines: merged, they would take one price and change the debt.
        LigneBonCommande ligne;
        ligne.produit = *produit;
        ligne.qte = l.qte_recue > 0 ? l.qte_recue : 0;
        ligne.prixUnitaire = l.prix_unitaire;
        // The exact form matters because quitterQte reads this text back: a rounded one would
        // change the quantity when the box is merely entered and left.
        ligne.texteQte = Formatters::nombreExact(ligne.qte);
        ligne.textePrix = Formatters::nombreExact(ligne.prixUnitaire);
        lignes_.append(ligne);
    }
}

EtatBonCommande::Mode EtatBonCommande::mode() const
{
    // A modification is recognised by its order, whatever modeDirect says. Whether prices are
    // shown is a separate question, answered by modeDirect alone.
    if (p_.commandeAModifier) return Mode::modification;
    return p_.modeDirect ? Mode::direct : Mode::simple;
}

bool EtatBonCommande::fournisseurVerrouille() const
{
    return p_.fournisseurIdFixe.has_value() || p_.commandeAModifier.has_value();
}

std::optional<Fournisseur> EtatBonCommande::fournisseurVerrouilleInfo() const
{
    // A locked supplier can still lack an id, so both are tested before the list is searched.
    if (!fournisseurVerrouille() || !fournisseurId_) return std::nullopt;
    for (const Fournisseur& f : p_.fournisseurs)
        if (f.id == *fournisseurId_) return f;
    return std::nullopt;
}

void EtatBonCommande::setProduits(QList<StockProduit> produits) { p_.produits = std::move(produits); }

QList<StockProduit> EtatBonCommande::produitsFiltres() const
{
    return filtrerProduitsPanier(p_.produits, recherche_, false);
}

void EtatBonCommande::selectionnerProduit(const StockProduit& produit)
{
    produitSelectionne_ = produit;
    texteQteSaisie = QStringLiteral("1");
    if (affichagePrix()) textePrixSaisie = Formatters::quantiteUneDecimale(produit.prix_achat);
}

int EtatBonCommande::indexDe(int produitId) const
{
    // Answers the first match. In a modified order holding a product twice, further units
    // therefore go to the first of its lines.
    for (int i = 0; i < lignes_.size(); ++i)
        if (lignes_.at(i).produit.id == produitId) return i;
    return -1;
}

std::optional<double> EtatBonCommande::quantiteAConfirmer() const
{
    if (!produitSelectionne_) return std::nullopt;
    const std::optional<double> qte = qteSaisie(texteQteSaisie);
    // None covers an ordinary quantity as well as an invalid one, so the caller goes on to
    // ajouterLigne, which gives the refusal if there is one.
    if (!qte || BorneQuantite::juger(*qte) != BorneQuantite::Verdict::aConfirmer) return std::nullopt;
    return qte;
}

std::optional<QString> EtatBonCommande::ajouterLigne()
{
    if (!produitSelectionne_) return std::nullopt;
    // qteSaisie answers none both for an unreadable text and for a quantity too large to store.
    // Judging the raw number first gives the second case its own message.
    if (const std::optional<double> brute = nombreLu(lireQuantiteStockee(texteQteSaisie));
        brute && BorneQuantite::juger(*brute) == BorneQuantite::Verdict::horsColonne)
        return BorneQuantite::messageHorsColonne();
    const std::optional<double> qte = qteSaisie(texteQteSaisie);
    if (!qte) return QStringLiteral("Quantité invalide");
    double prix = 0;
    if (affichagePrix()) {
        // An empty or unreadable price is refused rather than read as 0: the goods would be
        // recorded without their debt.
        const std::optional<double> p = prixSaisi(textePrixSaisie);
        if (!p) return QStringLiteral("Prix invalide");
        prix = *p;
    }
    const int i = indexDe(produitSelectionne_->id);
    // The typed quantity and the line's may each fit the column while their sum does not. The
    // check comes before any change, so a refusal leaves the line and the quick entry as they
    // were.
    if (i >= 0 && BorneQuantite::juger(sommeQte(lignes_.at(i).qte, *qte)) == BorneQuantite::Verdict::horsColonne)
        return BorneQuantite::messageHorsColonne();
    if (i >= 0) {
        LigneBonCommande& l = lignes_[i];
        l.qte = sommeQte(l.qte, *qte);
        if (affichagePrix()) {
            // The latest price applies to the whole merged line: 10 units at 2 joined by 5 at 3
            // become 15 at 3, an amount of 45.
            l.prixUnitaire = prix;
            l.textePrix = Formatters::nombreExact(prix);
        }
        // No date typed means the line keeps the one it has; only setPeremption can remove it.
        if (peremptionSaisie) l.datePeremption = peremptionSaisie;
        l.texteQte = Formatters::nombreExact(l.qte);
    } else {
        LigneBonCommande l;
        l.produit = *produitSelectionne_;
        l.qte = *qte;
        l.prixUnitaire = prix;
        l.datePeremption = peremptionSaisie;
        l.texteQte = Formatters::nombreExact(l.qte);
        l.textePrix = Formatters::nombreExact(prix);
        lignes_.append(l);
    }
    // Reached only after an addition. Every refusal returns earlier, which keeps the typed texts
    // in place for correction.
    produitSelectionne_.reset();
    texteQteSaisie = QStringLiteral("1");
    textePrixSaisie = QStringLiteral("0");
    peremptionSaisie.reset();
    return std::nullopt;
}

void EtatBonCommande::ajouterProduitDirect(const StockProduit& produit)
{
    const int i = indexDe(produit.id);
    // An existing line gains a unit but keeps its price and expiry date, unlike a merge through
    // ajouterLigne.
    if (i >= 0) {
        lignes_[i].qte = sommeQte(lignes_[i].qte, 1);
        lignes_[i].texteQte = Formatters::nombreExact(lignes_[i].qte);
        return;
    }
    LigneBonCommande l;
    l.produit = produit;
    l.qte = 1;
    l.prixUnitaire = affichagePrix() ? produit.prix_achat : 0;
    l.texteQte = QStringLiteral("1");
    l.textePrix = Formatters::nombreExact(l.prixUnitaire);
    lignes_.append(l);
}

EtatBonCommande::IssueCodeBarre EtatBonCommande::rechercherParCodeBarre(const QString& texte)
{
    // Starts as "vide", which is the answer to a blank code: no message, nothing changed.
    IssueCodeBarre issue;
    const QString code = texte.trimmed();
    if (code.isEmpty()) return issue;
    const std::optional<StockProduit> produit = produitParCodeBarre(p_.produits, code);
    if (!produit) {
        issue.nature = IssueCodeBarre::Nature::inconnu;
        issue.message = messageCodeInconnu(code);
        return issue;
    }
    if (scanDirect) {
        ajouterProduitDirect(*produit);
        issue.nature = IssueCodeBarre::Nature::ajoute;
    } else {
        selectionnerProduit(*produit);
        issue.nature = IssueCodeBarre::Nature::selectionne;
    }
    return issue;
}

void EtatBonCommande::setPanierQte(int index, double qte)
{
    if (index < 0 || index >= lignes_.size() || !std::isfinite(qte)) return;
    const double gardee = EcritureStock::quantiteStockee(qte);
    // Tested on the rounded value: 0.00001 is above 0 as given but would be stored as 0.
    if (!(gardee > 0) || BorneQuantite::juger(gardee) == BorneQuantite::Verdict::horsColonne) return;
    lignes_[index].qte = gardee;
    lignes_[index].texteQte = Formatters::nombreExact(gardee);
}

void EtatBonCommande::plus(int index)
{
    if (index < 0 || index >= lignes_.size()) return;
    setPanierQte(index, sommeQte(lignes_.at(index).qte, 1));
}

void EtatBonCommande::moins(int index)
{
    if (index < 0 || index >= lignes_.size() || !(lignes_.at(index).qte > 1)) return;
    setPanierQte(index, sommeQte(lignes_.at(index).qte, -1));
}

void EtatBonCommande::saisirQte(int index, const QString& texte)
{
    if (index < 0 || index >= lignes_.size()) return;
    lignes_[index].texteQte = texte;
    // While the text is unreadable the last good quantity stands: going from "1" to an empty box
    // to "12", the totals use 1 until the 12 is read.
    if (const std::optional<double> q = qteSaisie(texte)) lignes_[index].qte = *q;
}

void EtatBonCommande::quitterQte(int index)
{
    if (index < 0 || index >= lignes_.size()) return;
    if (const std::optional<double> q = qteSaisie(lignes_.at(index).texteQte)) setPanierQte(index, *q);
    else lignes_[index].texteQte = Formatters::nombreExact(lignes_.at(index).qte);
}

void EtatBonCommande::saisirPrix(int index, const QString& texte)
{
    if (index < 0 || index >= lignes_.size()) return;
    lignes_[index].textePrix = texte;
    if (const std::optional<double> p = prixSaisi(texte)) lignes_[index].prixUnitaire = *p;
}

void EtatBonCommande::quitterPrix(int index)
{
    if (index < 0 || index >= lignes_.size()) return;
    // No second reading is needed, because saisirPrix already took each readable price as it was
    // typed.
    lignes_[index].textePrix = Formatters::nombreExact(lignes_.at(index).prixUnitaire);
}

void EtatBonCommande::setPeremption(int index, std::optional<QDate> date)
{
    if (index < 0 || index >= lignes_.size()) return;
    lignes_[index].datePeremption = date;
}

void EtatBonCommande::supprimerLigne(int index)
{
    if (index < 0 || index >= lignes_.size()) return;
    // The lines after this one move down by one, so an index kept from before the removal no
    // longer names the same line.
    lignes_.removeAt(index);
}

void EtatBonCommande::setFournisseurId(std::optional<int> id)
{
    if (fournisseurVerrouille()) return;
    fournisseurId_ = id;
}

double EtatBonCommande::montantTotal() const
{
    // As the order is stored: each line's amount at the centime, then their sum.
    Montant total;
    // Two lines of 1.25 at 3.33 are 4.1625 each, kept as 4.16, so the total is 8.32 where the
    // unrounded sum would be 8.325.
    for (const LigneBonCommande& l : lignes_) total += Montant(l.qte * auCentime(l.prixUnitaire));
    return total.valeur();
}

std::optional<double> EtatBonCommande::montantPaye() const
{
    const MontantLu lu = lireMontant(textePaye);
    if (lu.estVide()) return 0.0;
    // A negative amount is treated like an unreadable one, so erreurValidation reports both as
    // "Montant invalide".
    if (!lu.estNombre() || lu.valeur < 0) return std::nullopt;
    return auCentime(lu.valeur);
}

double EtatBonCommande::reste() const { return std::max(0.0, montantTotal() - montantPaye().value_or(0)); }

double EtatBonCommande::totalUnites() const
{
    double total = 0;
    for (const LigneBonCommande& l : lignes_) total += l.qte;
    return total;
}

QString EtatBonCommande::libelleArticles() const
{
    // The leading :: reaches the free function; without it the name would find this member, which
    // takes no arguments.
    return ::libelleArticles(int(lignes_.size()), QStringLiteral(" à commander"));
}

QString EtatBonCommande::libelleUnites() const
{
    const double u = totalUnites();
    // The plural starts above 1, so 0, 0.5 and 1 stay singular while 1.5 takes the "s".
    return Formatters::quantiteUneDecimale(u) + QStringLiteral(" unité") + (u > 1 ? QStringLiteral("s") : QString()) +
           QStringLiteral(" au total");
}

QString EtatBonCommande::messageProduitRetire()
{
    return QStringLiteral("Cette commande contient un produit retiré du catalogue : elle ne peut pas être modifiée.");
}

bool EtatBonCommande::peutValider() const
{
    // A wrong paid amount does not disable the button; erreurValidation explains it once
    // validation is asked for.
    return !enregistrement && !lignes_.isEmpty() && fournisseurId_.has_value() && !produitRetire_;
}

std::optional<QString> EtatBonCommande::erreurValidation() const
{
    if (lignes_.isEmpty()) return QStringLiteral("Aucun produit dans la liste");
    if (!fournisseurId_) return QStringLiteral("Veuillez sélectionner un fournisseur");
    if (produitRetire_) return messageProduitRetire();
    if (affichagePrix()) {
        const std::optional<double> paye = montantPaye();
        if (!paye) return QStringLiteral("Montant invalide");
        const double total = montantTotal();
        // Paying exactly the total passes. Comparing as Montant settles it on amounts of money
        // instead of raw doubles.
        if (Montant(*paye) > Montant(total))
            return QStringLiteral("Le montant payé (%1) dépasse le montant de la commande (%2).")
                .arg(Formatters::montant(*paye), Formatters::montant(total));
    }
    return std::nullopt;
}

QList<StockService::LigneCommande> EtatBonCommande::lignesCommande() const
{
    QList<StockService::LigneCommande> resultat;
    for (const LigneBonCommande& l : lignes_) {
        StockService::LigneCommande c;
        c.produitId = l.produit.id;
        c.qteCommandee = l.qte;
        // A modification always sends its prices: sent at 0, the received goods would lose
        // their price and their debt, whether the prices are shown or not.
        if (mode() != Mode::simple) {
            c.prixUnitaire = l.prixUnitaire;
            if (l.datePeremption) c.datePeremption = l.datePeremption->toString(QStringLiteral("yyyy-MM-dd"));
        }
        resultat.append(c);
    }
    return resultat;
}

QByteArray EtatBonCommande::signature() const
{
    QByteArray donnees;
    QDataStream s(&donnees, QIODevice::WriteOnly);
    // -1 stands for no supplier and for an unreadable payment; montantPaye never answers a
    // negative, so it cannot be mistaken for a real amount. Only the day of the date enters, so a
    // retry some minutes later signs the same. QDataStream writes string lengths, which keeps
    // neighbouring fields from running together.
    s << fournisseurId_.value_or(-1) << dateCommande.date().toString(Qt::ISODate) << modePaiement << stockage
      << montantPaye().value_or(-1);
    for (const LigneBonCommande& l : lignes_)
        s << l.produit.id << l.qte << l.prixUnitaire
          << (l.datePeremption ? l.datePeremption->toString(Qt::ISODate) : QString());
    return QCryptographicHash::hash(donnees, QCryptographicHash::Sha256);
}

void EtatBonCommande::reinitialiser(bool paiement)
{
    lignes_.clear();
    // A locked supplier must survive, as setFournisseurId would refuse to put it back. The
    // destination, the search and the quick entry are left as they are.
    if (!fournisseurVerrouille()) fournisseurId_.reset();
    dateCommande = Horloge::maintenant();
    if (paiement) {
        textePaye.clear();
        modePaiement = QStringLiteral("cash");
    }
}
