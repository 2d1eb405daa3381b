/*
 * Keeps the input of a reception as the text typed, one entry per order line, and converts it to
 * numbers each time a value is needed. The amounts on screen and the check before sending use the
 * same two readers, `quantite` and `prix`, so they interpret a field alike. `verifier()` fills the
 * records to send only when no line is refused.
 */
#include "screens/fournisseur/onglets/form_reception_regles.h"

#include "core/utils/horloge.h"
#include "core/utils/montant.h"
#include "core/utils/montant_formatter.h"

#include <cmath>

namespace {

// A field's reading as a number: empty is 0, not a number is none.
std::optional<double> lu(const MontantLu& lecture)
{
    if (lecture.estInvalide()) return std::nullopt;
    return lecture.valeur;
}

} // namespace

ReglesReception::ReglesReception(const StockAppro& appro, bool peremptionActivee)
    : dateReception(Horloge::aujourdhui()), appro_(appro), peremptionActivee_(peremptionActivee)
{
    for (const StockApproLigne& l : appro_.lignes)
        lignes_.append({l, texteQuantiteCommandee(l.quantite), textePrixInitial(l.prix_unitaire), std::nullopt});
}

QString ReglesReception::texteQuantiteCommandee(double quantite)
{
    if (!std::isfinite(quantite)) return QStringLiteral("0.0");
    // The test against 0 turns a negative zero into a plain one, which avoids "-0". The shortest
    // form of 12 is "12" and becomes "12.0"; 2.5 stays "2.5".
    QString t = QString::number(quantite == 0 ? 0.0 : quantite, 'f', QLocale::FloatingPointShortest);
    if (!t.contains(QLatin1Char('.'))) t += QStringLiteral(".0");
    return t;
}

QString ReglesReception::textePrixInitial(double prix)
{
    // Written as a negation so that NaN is caught too. Such a price, like zero, leaves the field
    // empty; 1250.75 keeps 1250.
    if (!(prix > 0) || !std::isfinite(prix)) return {};
    const QString chiffres = QString::number(qint64(std::trunc(prix)));
    // The field's own grouping, as if the digits had been typed.
    return MontantFormatter().formater({}, {chiffres, int(chiffres.size())}).texte;
}

QString ReglesReception::texteCommande(const StockApproLigne& ligne)
{
    return QStringLiteral("Cmd : ") + texteQuantiteCommandee(ligne.quantite) + QLatin1Char(' ') + ligne.produit_unite;
}

void ReglesReception::setQuantite(int index, const QString& texte)
{
    if (index >= 0 && index < lignes_.size()) lignes_[index].quantite = texte;
}

void ReglesReception::setPrix(int index, const QString& texte)
{
    if (index >= 0 && index < lignes_.size()) lignes_[index].prix = texte;
}

void ReglesReception::setPeremption(int index, const std::optional<QDate>& jour)
{
    if (peremptionActivee_ && index >= 0 && index < lignes_.size()) lignes_[index].peremption = jour;
}

// The sign is read so that a negative quantity gets its own message (verifier).
std::optional<double> ReglesReception::quantite(int index) const
{
    return lu(lireQuantiteStockee(lignes_.value(index).quantite, SigneSaisi::permis));
}

std::optional<double> ReglesReception::prix(int index) const { return lu(lirePrixStocke(lignes_.value(index).prix)); }

double ReglesReception::montant(int index) const
{
    const std::optional<double> q = quantite(index);
    const std::optional<double> p = prix(index);
    return q && p ? Montant(*q * *p).valeur() : 0;
}

double ReglesReception::total() const
{
    Montant t;
    // Adds the line amounts after each has gone through `Montant`, not the raw products, so the
    // total matches the lines displayed.
    for (int i = 0; i < lignes_.size(); ++i) t += Montant(montant(i));
    return t.valeur();
}

ReglesReception::Verification ReglesReception::verifier() const
{
    Verification v;
    bool negative = false;
    for (int i = 0; i < lignes_.size(); ++i) {
        const std::optional<double> q = quantite(i);
        const std::optional<double> p = prix(i);
        if (!q) v.erreursQuantite.insert(i, erreurQuantite);
        if (!p || *p < 0) v.erreursPrix.insert(i, erreurPrix);
        if (q && *q < 0) negative = true;
    }
    // Field errors win: a negative quantity is reported once the rest can be read.
    if (!v.erreursQuantite.isEmpty() || !v.erreursPrix.isEmpty()) return v;
    if (negative) {
        v.message = messageNegatif;
        return v;
    }
    for (int i = 0; i < lignes_.size(); ++i) {
        StockService::LigneReception r;
        r.ligneId = lignes_[i].commande.id;
        // Can be dereferenced because the first loop returned on any unreadable quantity or price.
        r.qteRecue = *quantite(i);
        r.prixUnitaire = *prix(i);
        if (peremptionActivee_ && lignes_[i].peremption)
            r.datePeremption = lignes_[i].peremption->toString(QStringLiteral("yyyy-MM-dd"));
        v.lignes.append(r);
    }
    return v;
}
