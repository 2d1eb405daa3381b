/*
 * Pins the rules of a supplier account screen: which suppliers a search keeps, how counts and
 * debts are shown, and how typed amounts are read or refused. The rules are free functions taking
 * plain values, and each test builds its suppliers in memory, so no state passes from one test to
 * the next. Several tests walk a table of cases and attach the input or the case name to a
 * failure, which tells which row broke. Text shown and text read back are tested together, because
 * the form must return the balance it displayed.
 */
#include "screens/fournisseur/compte_fournisseur_regles.h"

#include "core/utils/formatters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace CompteFournisseurRegles;

namespace {

Fournisseur fr(const QString& nom, double solde = 0, const QString& telephone = {})
{
    Fournisseur f;
    // Derived from the name, from 1 to 100000: the same name gives the same id and 0 never comes
    // out. Two names could share an id, so the tests compare names instead.
    f.id = int(qHash(nom) % 100000) + 1;
    f.nom = nom;
    f.solde_credit = solde;
    f.telephone = telephone;
    return f;
}

QStringList noms(const QList<Fournisseur>& liste)
{
    QStringList n;
    for (const Fournisseur& f : liste) n << f.nom;
    return n;
}

} // namespace

TEST(CompteFournisseurRegles, FiltreParNomOuTelephone)
{
    // Each phone is written differently (spaced, international, none), so a match on the number
    // can be told from a match on the name.
    const QList<Fournisseur> tous{fr(QStringLiteral("Brasserie Sud"), 0, QStringLiteral("77 12 34 56")),
                                  fr(QStringLiteral("Solibra"), 0, QStringLiteral("+22501020304")),
                                  fr(QStringLiteral("Castel"), 0, QString())};
    const struct {
        QString recherche;
        QStringList attendus;
    } cas[] = {
        {QString(), {QStringLiteral("Brasserie Sud"), QStringLiteral("Solibra"), QStringLiteral("Castel")}},
        {QStringLiteral("BRASS"), {QStringLiteral("Brasserie Sud")}},
        {QStringLiteral("0203"), {QStringLiteral("Solibra")}},                      // phone digits
        {QStringLiteral(" "), {QStringLiteral("Brasserie Sud")}},                   // a space: name and phone
        {QStringLiteral(" cas"), {}},                                                // not trimmed
        {QStringLiteral("zzz"), {}},
    };
    // The lists are compared in order, so the filter must also keep the order it received.
    for (const auto& c : cas) EXPECT_EQ(noms(filtrer(tous, c.recherche)), c.attendus) << c.recherche.toStdString();
}

TEST(CompteFournisseurRegles, CompteursEtBadge)
{
    // Zero takes the singular, as French does; the plural starts at 2.
    EXPECT_EQ(compteur(0), QStringLiteral("0 fournisseur"));
    EXPECT_EQ(compteur(1), QStringLiteral("1 fournisseur"));
    EXPECT_EQ(compteur(2), QStringLiteral("2 fournisseurs"));
    // Only balances strictly above 0 count: A (10) and D (0.5) make 2, while B at 0 and C at -5
    // are left out.
    EXPECT_EQ(nombreEnDebit({fr(QStringLiteral("A"), 10), fr(QStringLiteral("B"), 0), fr(QStringLiteral("C"), -5),
                             fr(QStringLiteral("D"), 0.5)}),
              2);
    EXPECT_EQ(nombreEnDebit({}), 0);
    // The initial is upper-cased with its accent kept, and an empty name still gives a character
    // to show.
    EXPECT_EQ(initiale(QStringLiteral("élan")), QStringLiteral("É"));
    EXPECT_EQ(initiale(QString()), QStringLiteral("?"));
}

TEST(CompteFournisseurRegles, Etats)
{
    // Flattens the debts to "name=share" texts, so one comparison checks who is listed, in which
    // order and with which share.
    const auto parts = [](const Etats& e) {
        QStringList p;
        for (const Dette& d : e.dettes) p << d.fournisseur.nom + QLatin1Char('=') + pourcentage(d.part);
        return p;
    };
    // The total is the signed sum of all balances, but only balances above 0 become debts, largest
    // first. A share is the debt over that total: 300 with a credit of -100 gives 300 / 200 =
    // 150.0%. When the total is 0 or less the share is 0, which avoids a division by zero or a
    // negative percentage.
    const struct {
        const char* nom;
        QList<Fournisseur> fournisseurs;
        double total;
        QStringList attendus;
    } cas[] = {
        {"aucun", {}, 0, {}},
        {"zéro et négatifs", {fr(QStringLiteral("A"), 0), fr(QStringLiteral("B"), -200)}, -200, {}},
        {"une dette", {fr(QStringLiteral("A"), 500), fr(QStringLiteral("B"), 0)}, 500, {QStringLiteral("A=100.0%")}},
        {"au-delà de 100", {fr(QStringLiteral("A"), 300), fr(QStringLiteral("B"), -100)}, 200, {QStringLiteral("A=150.0%")}},
        {"total négatif", {fr(QStringLiteral("A"), 100), fr(QStringLiteral("B"), -300)}, -200, {QStringLiteral("A=0.0%")}},
        {"total nul", {fr(QStringLiteral("A"), 100), fr(QStringLiteral("B"), -100)}, 0, {QStringLiteral("A=0.0%")}},
        {"300/100", {fr(QStringLiteral("Petit"), 100), fr(QStringLiteral("Grand"), 300)}, 400,
         {QStringLiteral("Grand=75.0%"), QStringLiteral("Petit=25.0%")}},
        // The list comes by name: equal debts keep that order.
        {"égales par nom",
         {fr(QStringLiteral("Awa"), 50), fr(QStringLiteral("Big"), 100), fr(QStringLiteral("Éric"), 50),
          fr(QStringLiteral("Zoé"), 50)},
         250,
         {QStringLiteral("Big=40.0%"), QStringLiteral("Awa=20.0%"), QStringLiteral("Éric=20.0%"), QStringLiteral("Zoé=20.0%")}},
    };
    for (const auto& c : cas) {
        const Etats e = etats(c.fournisseurs);
        EXPECT_DOUBLE_EQ(e.total, c.total) << c.nom;
        EXPECT_EQ(parts(e), c.attendus) << c.nom;
    }
    // A share is a fraction, not a percentage: 0.375 is multiplied by 100 and shown with one
    // decimal.
    EXPECT_EQ(pourcentage(0.375), QStringLiteral("37.5%"));
}

TEST(CompteFournisseurRegles, SoldeDuFormulaire)
{
    EXPECT_EQ(texteSolde(150.6), QStringLiteral("150.6"));
    // A zero balance is shown as an empty box, which lireSolde reads as 0 again.
    EXPECT_EQ(texteSolde(0), QString());
    EXPECT_EQ(texteSolde(-2500), QStringLiteral("-2500"));
    // Blank text is a balance of 0, whereas text that is no number gives nullopt, so a typing
    // error is not taken for zero. Spaces, including the narrow no-break one, are ignored, and a
    // comma counts as the decimal point.
    const struct {
        QString texte;
        std::optional<double> attendu;
    } cas[] = {
        {QString(), 0.0},
        {QStringLiteral("  "), 0.0},
        {QStringLiteral("-"), std::nullopt},
        {QStringLiteral(" 150.6 "), 150.6},
        {QStringLiteral("1,5"), 1.5},
        {QStringLiteral("15 000"), 15000.0},
        {QStringLiteral("1\u202F000,5"), 1000.5},
        {QStringLiteral("-250"), -250.0},
        {QStringLiteral("-1 000"), -1000.0},
        {QStringLiteral("1.2.3"), std::nullopt},
        {QStringLiteral("1,2,3"), std::nullopt},
        {QStringLiteral("--5"), std::nullopt},
    };
    for (const auto& c : cas) EXPECT_EQ(lireSolde(c.texte), c.attendu) << c.texte.toStdString();
    // Read back, the text shown gives the stored balance exactly.
    EXPECT_EQ(lireSolde(texteSolde(150.6)), 150.6);
}

TEST(CompteFournisseurRegles, MontantsDesDialogues)
{
    // Unlike lireSolde, lireDebit has no separate failure value: unreadable, empty and negative
    // texts all give 0, so a caller cannot tell them apart.
    const struct {
        QString texte;
        double attendu;
    } debits[] = {
        {QStringLiteral("12.5"), 12.5}, {QStringLiteral(" 12.5 "), 12.5}, {QStringLiteral("12,5"), 12.5},
        {QStringLiteral("1 000"), 1000}, {QStringLiteral("abc"), 0},      {QStringLiteral("-5"), 0},
        {QString(), 0},
    };
    for (const auto& c : debits) EXPECT_DOUBLE_EQ(lireDebit(c.texte), c.attendu) << c.texte.toStdString();

    // An empty text means the payment is accepted; paying exactly what is due passes.
    EXPECT_EQ(refusPaiement(30000, 30000), QString());
    EXPECT_EQ(refusPaiement(100, 0), QStringLiteral("Le montant payé (%1) dépasse le solde dû (%2).")
                                         .arg(Formatters::montant(100), Formatters::montant(0)));
    EXPECT_EQ(refusPaiement(25000, 20000), QStringLiteral("Le montant payé (%1) dépasse le solde dû (%2).")
                                               .arg(Formatters::montant(25000), Formatters::montant(20000)));
    // Half a unit too much is enough for a refusal. Only its presence is checked here, not the
    // wording.
    EXPECT_EQ(refusPaiement(20000.5, 20000).isEmpty(), false);
}
