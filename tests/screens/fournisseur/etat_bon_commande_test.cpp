/*
 * Exercises the state behind a supplier order form without any widget: the quick entry and barcode
 * scans feed a list of lines, the lines give the totals, the validation result and finally the
 * list sent to the stock service. Each test builds its own EtatBonCommande from parametresBc,
 * altering the parameters first when it needs a fixed supplier or an order to modify. Direct mode
 * works with prices, expiry dates and a paid amount, while the plain mode sends quantities only.
 * Text boxes and stored values are held apart, so many checks look at both. One test also sets the
 * global clock, which it puts back.
 */
#include "screens/fournisseur/etat_bon_commande.h"

#include "core/utils/formatters.h"
#include "core/utils/horloge.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

// The barcode is optional: a product built without one keeps an empty code.
StockProduit produitBc(int id, const QString& nom, double prixAchat, const QString& code = {})
{
    StockProduit p;
    p.id = id;
    p.nom = nom;
    p.prix_achat = prixAchat;
    p.code_barre = code;
    return p;
}

Fournisseur fournisseurBc(int id, const QString& nom)
{
    Fournisseur f;
    f.id = id;
    f.nom = nom;
    return f;
}

// Castel and Coca share a barcode; Castel comes first.
QList<StockProduit> catalogueBc()
{
    // Castel's price has two decimals so that the rounded proposal (2.7) and the exact price
    // (2.74) can be told apart. Positions matter as well as ids, since tests take products()[0]
    // style entries from this order.
    return {produitBc(1, QStringLiteral("Castel"), 2.74, QStringLiteral("111")),
            produitBc(2, QStringLiteral("Flag"), 500, QStringLiteral("222")),
            produitBc(3, QStringLiteral("Coca-Cola"), 300, QStringLiteral("111")),
            produitBc(4, QStringLiteral("COCA light"), 350)};
}

// The result describes a new order with a free supplier. A test that needs a fixed supplier or an
// existing order must set it here before building the state, as these are read at construction.
EtatBonCommande::Parametres parametresBc(bool direct)
{
    EtatBonCommande::Parametres p;
    p.produits = catalogueBc();
    p.fournisseurs = {fournisseurBc(7, QStringLiteral("Brasseries")), fournisseurBc(8, QStringLiteral("Sodibo"))};
    p.modeDirect = direct;
    p.magasinActif = true;
    return p;
}

// The quick entry: a product, a quantity, a price (priced display), then "Ajouter".
std::optional<QString> saisir(EtatBonCommande& e, int produitId, const QString& qte, const QString& prix = {},
                              std::optional<QDate> peremption = std::nullopt)
{
    // Searches the whole catalogue, not the filtered one, so a search in force does not hide the
    // product. An id absent from the catalogue selects nothing.
    for (const StockProduit& p : e.produits())
        if (p.id == produitId) e.selectionnerProduit(p);
    // Must come after the selection, which puts the quantity back to 1 and proposes a price: in
    // the other order the typed texts would be overwritten.
    e.texteQteSaisie = qte;
    if (e.affichagePrix()) e.textePrixSaisie = prix;
    // Assigned even when empty, because selecting a product leaves an earlier date in place.
    e.peremptionSaisie = peremption;
    // The returned text is a refusal; nullopt means none was given. It does not prove that a line
    // was added, since adding without a chosen product returns nullopt too.
    return e.ajouterLigne();
}

// Ordered and received quantities are separate, so a test can show which of the two the form
// loads.
StockApproLigne ligneAppro(int produitId, double commandee, double recue, double prix)
{
    StockApproLigne l;
    l.produit_id = produitId;
    l.quantite = commandee;
    l.qte_recue = recue;
    l.prix_unitaire = prix;
    return l;
}

TEST(EtatBonCommande, AjoutsFusionnesALaPlaceDeLaPremiereLigne)
{
    EtatBonCommande e(parametresBc(true));
    // Two distinct dates, so that keeping the first and taking the second give different results.
    const QDate premiere(2027, 1, 10), seconde(2027, 6, 1);
    ASSERT_FALSE(saisir(e, 2, QStringLiteral("2"), QStringLiteral("150"), premiere));
    ASSERT_FALSE(saisir(e, 1, QStringLiteral("1"), QStringLiteral("3")));
    // 2 then 3: one line of 5 where the first was; the later price replaces, even 0; no
    // expiry chosen the second time: the first stays.
    ASSERT_FALSE(saisir(e, 2, QStringLiteral("3"), QStringLiteral("0")));
    // Product 1 was entered between the two entries of product 2, so a merge that moved the line
    // to the end would show at index 0.
    ASSERT_EQ(e.lignes().size(), 2);
    EXPECT_EQ(e.lignes()[0].produit.id, 2);
    EXPECT_DOUBLE_EQ(e.lignes()[0].qte, 5);
    EXPECT_EQ(e.lignes()[0].texteQte, QStringLiteral("5"));
    EXPECT_DOUBLE_EQ(e.lignes()[0].prixUnitaire, 0);
    EXPECT_EQ(e.lignes()[0].textePrix, QStringLiteral("0"));
    EXPECT_EQ(e.lignes()[0].datePeremption, premiere);
    // A date chosen on a later entry does replace the first one; only an empty date leaves it
    // alone.
    ASSERT_FALSE(saisir(e, 2, QStringLiteral("1"), QStringLiteral("160"), seconde));
    EXPECT_EQ(e.lignes()[0].datePeremption, seconde);
    EXPECT_DOUBLE_EQ(e.lignes()[0].prixUnitaire, 160);
    // The quick entry is cleared after each add.
    EXPECT_FALSE(e.produitSelectionne());
    EXPECT_EQ(e.texteQteSaisie, QStringLiteral("1"));
    EXPECT_EQ(e.textePrixSaisie, QStringLiteral("0"));
    EXPECT_FALSE(e.peremptionSaisie);

    // Dates go out as "yyyy-MM-dd", only on the lines that have one.
    const QList<StockService::LigneCommande> envoi = e.lignesCommande();
    // Product 2 is still the first line and carries its latest date; product 1 never had one.
    EXPECT_EQ(envoi[0].datePeremption, QStringLiteral("2027-06-01"));
    EXPECT_FALSE(envoi[1].datePeremption);
}

TEST(EtatBonCommande, QuantitesEtPrixSaisisRefusesOuLus)
{
    // When a refusal is expected, the read values and the text of the row are placeholders and are
    // not compared.
    struct Cas {
        const char* qte;
        const char* prix;
        std::optional<QString> refus;
        double qteLue, prixLu;
        const char* texteQte;
    };
    const QString qteInvalide = QStringLiteral("Quantité invalide"), prixInvalide = QStringLiteral("Prix invalide");
    // Quantities are rounded to four decimals and prices to two before they are judged or stored:
    // 1.23456 becomes 1.2346, 333,335 becomes 333.34, and 0,00001 becomes 0 and is refused. An
    // empty price is refused while a typed 0 is accepted, so a free line has to be entered
    // deliberately.
    const Cas cas[] = {
        {"0", "10", qteInvalide, 0, 0, ""},
        {"", "10", qteInvalide, 0, 0, ""},
        {",", "10", qteInvalide, 0, 0, ""},
        {"-2", "10", qteInvalide, 0, 0, ""},
        {"1.2.3", "10", qteInvalide, 0, 0, ""},
        {"1,5", "10", std::nullopt, 1.5, 10, "1.5"},
        {"1.25", "1,25", std::nullopt, 1.25, 1.25, "1.25"}, // shown as sent, never "1.3"
        {"0,00001", "10", qteInvalide, 0, 0, ""},          // 0 at the columns' four decimals
        {"1.23456", "10", std::nullopt, 1.2346, 10, "1.2346"}, // shown as stored
        {"3", "333,335", std::nullopt, 3, 333.34, "3"},          // the price the line stores
        {"2", "1.2.3", prixInvalide, 0, 0, ""},           // the goods would go without their debt
        {"2", "", prixInvalide, 0, 0, ""},
        {"2", "-5", prixInvalide, 0, 0, ""},
        {"2", "0", std::nullopt, 2, 0, "2"}, // a typed 0 passes
    };
    for (const Cas& c : cas) {
        // A fresh state for each row: a refused entry stays in the boxes and accepted lines would
        // merge, so rows would affect one another.
        EtatBonCommande e(parametresBc(true));
        const auto refus = saisir(e, 2, QString::fromUtf8(c.qte), QString::fromUtf8(c.prix));
        EXPECT_EQ(refus, c.refus) << c.qte << " / " << c.prix;
        if (c.refus) {
            EXPECT_TRUE(e.lignes().isEmpty());
            EXPECT_TRUE(e.produitSelectionne()); // the entry stays for a correction
            continue;
        }
        ASSERT_EQ(e.lignes().size(), 1) << c.qte;
        EXPECT_DOUBLE_EQ(e.lignes()[0].qte, c.qteLue) << c.qte;
        EXPECT_DOUBLE_EQ(e.lignes()[0].prixUnitaire, c.prixLu) << c.prix;
        EXPECT_EQ(e.lignes()[0].texteQte, QString::fromUtf8(c.texteQte));
        // The values sent must be the rounded ones the line shows, not the raw text.
        EXPECT_DOUBLE_EQ(e.lignesCommande()[0].qteCommandee, c.qteLue);
        EXPECT_DOUBLE_EQ(e.lignesCommande()[0].prixUnitaire, c.prixLu);
    }
}

// Bulk is normal in an order: above 9 999 the form asks first (a code read into the quantity
// looks like bulk), and only what the stock columns cannot hold is refused, by the entry and by
// the line boxes alike.
TEST(EtatBonCommande, GrandesQuantitesConfirmeesOuRefusees)
{
    EtatBonCommande e(parametresBc(true));
    const StockProduit flag = catalogueBc().at(1);
    // Done once before the loop, because selecting again would put the quantity back to 1.
    e.selectionnerProduit(flag);
    // The threshold itself, 9 999, passes without a question. Past the column limit no
    // confirmation is asked either, because the entry will be refused outright, and text that is
    // no number is left to the ordinary refusal.
    for (const auto& [texte, aConfirmer] : {std::pair{"9 999", false}, {"10000", true}, {"12345670", true},
                                            {"10000000000", false}, {"abc", false}}) {
        e.texteQteSaisie = QString::fromUtf8(texte);
        EXPECT_EQ(e.quantiteAConfirmer().has_value(), aConfirmer) << texte;
    }
    // The limit is grouped with no-break spaces, so a plain space in the expected text would not
    // match.
    const QString horsColonne = QStringLiteral("Quantité trop grande : 9\u00A0999\u00A0999\u00A0999 au plus.");
    EXPECT_EQ(saisir(e, 2, QStringLiteral("10000000000"), QStringLiteral("10")), horsColonne);
    EXPECT_TRUE(e.lignes().isEmpty());
    // ajouterLigne accepts the quantity without asking: the question belongs to the caller, which
    // has to consult quantiteAConfirmer beforehand.
    EXPECT_EQ(saisir(e, 2, QStringLiteral("12345670"), QStringLiteral("10")), std::nullopt);
    ASSERT_EQ(e.lignes().size(), 1);
    // 9999999999 alone is within the limit, but merged with the 12345670 already on the line it
    // makes 10012345669, so the check has to bear on the sum.
    EXPECT_EQ(saisir(e, 2, QStringLiteral("9999999999"), QStringLiteral("10")), horsColonne); // the sum
    // Setting the value and typing it are both ignored beyond the limit. Leaving the box then
    // restores the text of the last accepted quantity.
    e.setPanierQte(0, 1e10);
    e.saisirQte(0, QStringLiteral("10000000000"));
    e.quitterQte(0);
    EXPECT_EQ(e.lignes().at(0).qte, 12345670);
    EXPECT_EQ(e.lignes().at(0).texteQte, "12345670");
}

TEST(EtatBonCommande, SelectionProposeUnEtLePrixAUneDecimale)
{
    EtatBonCommande e(parametresBc(true));
    // Values left over from before the selection: the quantity is replaced by 1, the expiry date
    // survives.
    e.texteQteSaisie = QStringLiteral("7");
    e.peremptionSaisie = QDate(2027, 2, 2);
    e.selectionnerProduit(e.produits()[0]);
    EXPECT_EQ(e.texteQteSaisie, QStringLiteral("1"));
    EXPECT_EQ(e.textePrixSaisie, QStringLiteral("2.7")); // 2.74 proposed with one decimal
    EXPECT_EQ(e.peremptionSaisie, QDate(2027, 2, 2));
    ASSERT_FALSE(e.ajouterLigne());
    // The line takes the price text as displayed, 2.7, and not the catalogue's 2.74, so what was
    // on screen is what is recorded.
    EXPECT_DOUBLE_EQ(e.lignes()[0].prixUnitaire, 2.7);

    // Plain order: no price proposed or read, every line sent at 0 without a date.
    EtatBonCommande simple(parametresBc(false));
    // A date is given on purpose in a mode that has none; it must not reach the lines sent.
    ASSERT_FALSE(saisir(simple, 2, QStringLiteral("3"), {}, QDate(2027, 2, 2)));
    simple.ajouterProduitDirect(simple.produits()[0]);
    EXPECT_EQ(simple.textePrixSaisie, QStringLiteral("0"));
    for (const StockService::LigneCommande& l : simple.lignesCommande()) {
        EXPECT_DOUBLE_EQ(l.prixUnitaire, 0);
        EXPECT_FALSE(l.datePeremption);
    }
    // No "Ajouter" without a chosen product.
    EXPECT_FALSE(simple.ajouterLigne());
    // Still the two lines from before: the call without a product returned no message and added
    // nothing.
    EXPECT_EQ(simple.lignes().size(), 2);
}

TEST(EtatBonCommande, CodesBarres)
{
    EtatBonCommande e(parametresBc(true));
    using N = EtatBonCommande::IssueCodeBarre::Nature;
    // A code made only of spaces counts as no scan at all, distinct from an unknown code, which
    // carries a message to show.
    EXPECT_EQ(e.rechercherParCodeBarre(QStringLiteral("   ")).nature, N::vide);
    const auto inconnu = e.rechercherParCodeBarre(QStringLiteral(" x "));
    EXPECT_EQ(inconnu.nature, N::inconnu);
    // The message quotes the trimmed code, "x", and not the text as scanned.
    EXPECT_EQ(inconnu.message, QStringLiteral("Code barre \"x\" non reconnu"));

    // Selection mode: trimmed, the first product of a shared code is chosen, nothing added.
    EXPECT_EQ(e.rechercherParCodeBarre(QStringLiteral("  111 ")).nature, N::selectionne);
    // Castel and Coca-Cola both hold code 111; catalogue order decides.
    EXPECT_EQ(e.produitSelectionne()->id, 1);
    EXPECT_EQ(e.textePrixSaisie, QStringLiteral("2.7"));
    EXPECT_TRUE(e.lignes().isEmpty());

    // Direct scan: one unit at the exact purchase price, then one more keeping the price;
    // the quick entry stays as it was.
    e.scanDirect = true;
    e.texteQteSaisie = QStringLiteral("9");
    EXPECT_EQ(e.rechercherParCodeBarre(QStringLiteral("111")).nature, N::ajoute);
    // The price is changed between two scans to show that a repeat scan keeps the line's price,
    // whereas a repeat quick entry replaces it.
    e.saisirPrix(0, QStringLiteral("3"));
    EXPECT_EQ(e.rechercherParCodeBarre(QStringLiteral("111")).nature, N::ajoute);
    EXPECT_EQ(e.rechercherParCodeBarre(QStringLiteral("111")).nature, N::ajoute);
    ASSERT_EQ(e.lignes().size(), 1);
    // Three scans of one unit each, merged on a single line.
    EXPECT_DOUBLE_EQ(e.lignes()[0].qte, 3);
    EXPECT_DOUBLE_EQ(e.lignes()[0].prixUnitaire, 3);
    EXPECT_EQ(e.texteQteSaisie, QStringLiteral("9"));

    // A new state, because the first one's price was edited. A direct add takes 2.74 in full,
    // without passing through the one-decimal proposal.
    EtatBonCommande exact(parametresBc(true));
    exact.ajouterProduitDirect(exact.produits()[0]);
    EXPECT_DOUBLE_EQ(exact.lignes()[0].prixUnitaire, 2.74);
    EXPECT_EQ(exact.lignes()[0].textePrix, QStringLiteral("2.74"));
    EXPECT_EQ(exact.lignes()[0].texteQte, QStringLiteral("1"));
}

TEST(EtatBonCommande, LignesDuPanier)
{
    EtatBonCommande e(parametresBc(true));
    ASSERT_FALSE(saisir(e, 2, QStringLiteral("1"), QStringLiteral("500")));
    // Minus stops at 1; plus adds 1.
    e.moins(0);
    EXPECT_DOUBLE_EQ(e.lignes()[0].qte, 1);
    // From 1, two up and one down give 2, and the text of the box follows each step.
    e.plus(0);
    e.plus(0);
    e.moins(0);
    EXPECT_DOUBLE_EQ(e.lignes()[0].qte, 2);
    EXPECT_EQ(e.lignes()[0].texteQte, QStringLiteral("2"));

    // Typing: the text stays as typed, a value above 0 is taken at once; leaving shows the
    // exact value back.
    e.saisirQte(0, QStringLiteral("1,25"));
    EXPECT_EQ(e.lignes()[0].texteQte, QStringLiteral("1,25"));
    EXPECT_DOUBLE_EQ(e.lignes()[0].qte, 1.25);
    e.quitterQte(0);
    EXPECT_EQ(e.lignes()[0].texteQte, QStringLiteral("1.25"));
    // Cleared, or 0, then left: the previous quantity comes back.
    for (const QString& texte : {QString(), QStringLiteral("0"), QStringLiteral(",")}) {
        // An unusable text changes the box only: the quantity stays at 1.25 while typing goes on,
        // so totals do not jump to 0 when the box is cleared to type a new number.
        e.saisirQte(0, texte);
        EXPECT_DOUBLE_EQ(e.lignes()[0].qte, 1.25) << texte.toStdString();
        e.quitterQte(0);
        EXPECT_EQ(e.lignes()[0].texteQte, QStringLiteral("1.25")) << texte.toStdString();
    }
    // Rounded to four decimals this is 0, so it is ignored like a typed 0.
    e.saisirQte(0, QStringLiteral("0.00004"));
    EXPECT_DOUBLE_EQ(e.lignes()[0].qte, 1.25);
    // The direct setter keeps the same rule as typing: 0 and negative quantities are ignored.
    // Removing a line goes through supprimerLigne.
    e.setPanierQte(0, 0);
    e.setPanierQte(0, -1);
    EXPECT_DOUBLE_EQ(e.lignes()[0].qte, 1.25);

    // Price: a number is taken (0 too); a non-number changes nothing and leaving shows the
    // line's price again.
    e.saisirPrix(0, QStringLiteral("1,25"));
    EXPECT_DOUBLE_EQ(e.lignes()[0].prixUnitaire, 1.25);
    e.quitterPrix(0);
    EXPECT_EQ(e.lignes()[0].textePrix, QStringLiteral("1.25"));
    e.saisirPrix(0, QStringLiteral("1.2.3"));
    // The faulty text stays visible during typing, next to an unchanged price.
    EXPECT_EQ(e.lignes()[0].textePrix, QStringLiteral("1.2.3"));
    EXPECT_DOUBLE_EQ(e.lignes()[0].prixUnitaire, 1.25);
    e.quitterPrix(0);
    EXPECT_EQ(e.lignes()[0].textePrix, QStringLiteral("1.25"));
    e.saisirPrix(0, QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(e.lignes()[0].prixUnitaire, 0);

    // Sums of quantities keep the columns' four decimals, so the box never shows a binary
    // remainder: 2.2 + 1 is 3.2, 0.1 + 0.2 is 0.3.
    e.setPanierQte(0, 2.2);
    e.plus(0);
    EXPECT_EQ(e.lignes()[0].texteQte, QStringLiteral("3.2"));
    // EXPECT_EQ compares exactly here; EXPECT_DOUBLE_EQ tolerates a few last-place units and would
    // let a binary remainder through.
    EXPECT_EQ(e.lignesCommande()[0].qteCommandee, 3.2);
    e.moins(0);
    EXPECT_EQ(e.lignes()[0].texteQte, QStringLiteral("2.2"));
    EXPECT_FALSE(saisir(e, 1, QStringLiteral("0,1"), QStringLiteral("1")));
    EXPECT_FALSE(saisir(e, 1, QStringLiteral("0.2"), QStringLiteral("1")));
    // In binary, 0.1 + 0.2 gives 0.30000000000000004. The merged quantity is rounded after the
    // addition, so the box shows 0.3.
    EXPECT_EQ(e.lignes()[1].texteQte, QStringLiteral("0.3"));
    // Drops the second line so that the checks below deal with index 0 alone and the last removal
    // empties the list.
    e.supprimerLigne(1);

    e.setPeremption(0, QDate(2027, 3, 3));
    EXPECT_EQ(e.lignesCommande()[0].datePeremption, QStringLiteral("2027-03-03"));
    // Here nullopt clears the date, unlike an empty date in a repeated quick entry, which keeps
    // the one present.
    e.setPeremption(0, std::nullopt);
    EXPECT_FALSE(e.lignesCommande()[0].datePeremption);
    e.supprimerLigne(0);
    EXPECT_TRUE(e.lignes().isEmpty());
}

TEST(EtatBonCommande, MontantPayeContreLeTotal)
{
    // The remainder is what stays due: it stops at 0 when too much is paid, and an unreadable or
    // negative payment counts as nothing paid, leaving the full 370.
    struct Cas {
        const char* paye;
        std::optional<QString> erreur;
        double reste;
    };
    const Cas cas[] = {
        {"400", QStringLiteral("Le montant payé (%1) dépasse le montant de la commande (%2).")
                    .arg(Formatters::montant(400), Formatters::montant(370)),
         0},
        {"370", std::nullopt, 0},
        {"", std::nullopt, 370},
        {"100,5", std::nullopt, 269.5},
        {"1.2.3", QStringLiteral("Montant invalide"), 370},
        {"-5", QStringLiteral("Montant invalide"), 370},
    };
    for (const Cas& c : cas) {
        EtatBonCommande e(parametresBc(true));
        // Needed in each case: without a supplier, erreurValidation would report that instead, and
        // the rows expecting no error would fail.
        e.setFournisseurId(7);
        ASSERT_FALSE(saisir(e, 2, QStringLiteral("2"), QStringLiteral("150")));
        ASSERT_FALSE(saisir(e, 1, QStringLiteral("1"), QStringLiteral("70")));
        e.textePaye = QString::fromUtf8(c.paye);
        // 2 x 150 + 1 x 70 = 370, the amount the expected remainders start from, for example 370 -
        // 100.5 = 269.5.
        EXPECT_DOUBLE_EQ(e.montantTotal(), 370);
        EXPECT_EQ(e.erreurValidation(), c.erreur) << c.paye;
        EXPECT_DOUBLE_EQ(e.reste(), c.reste) << c.paye;
    }

    // A plain order makes no paid-amount test.
    EtatBonCommande simple(parametresBc(false));
    simple.setFournisseurId(7);
    ASSERT_FALSE(saisir(simple, 2, QStringLiteral("2")));
    // The same text is an error in a direct order; here it is ignored.
    simple.textePaye = QStringLiteral("1.2.3");
    EXPECT_FALSE(simple.erreurValidation());
}

TEST(EtatBonCommande, FournisseurDateEtRemiseAZero)
{
    const QDateTime ouverture(QDate(2026, 12, 1), QTime(9, 0));
    const QDateTime apres(QDate(2026, 12, 3), QTime(10, 0));
    // Fixed before any state is built, because the order date is taken from this clock at
    // construction.
    Horloge::fixer(ouverture);

    EtatBonCommande::Parametres fixe = parametresBc(true);
    // Belongs to the parameters: a supplier given this way locks the choice, while one picked
    // later with setFournisseurId remains free.
    fixe.fournisseurIdFixe = 8;
    EtatBonCommande e(fixe);
    EXPECT_EQ(e.dateCommande, ouverture);
    EXPECT_TRUE(e.fournisseurVerrouille());
    EXPECT_EQ(e.fournisseurVerrouilleInfo()->nom, QStringLiteral("Sodibo"));
    e.setFournisseurId(7); // locked
    EXPECT_EQ(e.fournisseurId(), 8);

    EtatBonCommande choisi(parametresBc(true));
    EXPECT_FALSE(choisi.fournisseurVerrouille());
    EXPECT_FALSE(choisi.fournisseurVerrouilleInfo());
    choisi.setFournisseurId(7);

    // Both states are filled alike, so the differences after the reset come only from the fixed
    // supplier and from the argument passed.
    for (EtatBonCommande* etat : {&e, &choisi}) {
        ASSERT_FALSE(saisir(*etat, 2, QStringLiteral("2"), QStringLiteral("150")));
        // Moved away from both clock values, so a reset that forgot the date would be seen.
        etat->dateCommande = QDateTime(QDate(2026, 11, 20), QTime(8, 0));
        etat->modePaiement = QStringLiteral("credit");
        etat->textePaye = QStringLiteral("100");
        etat->stockage = QStringLiteral("magasin");
        etat->setRecherche(QStringLiteral("fla"));
    }
    // The clock advances so that the reset can be seen to read the current time again rather than
    // return to the opening date.
    Horloge::fixer(apres);
    // Plain order kept open: the payment stays.
    e.reinitialiser(false);
    EXPECT_TRUE(e.lignes().isEmpty());
    EXPECT_EQ(e.fournisseurId(), 8); // the fixed supplier stays
    EXPECT_EQ(e.dateCommande, apres);
    EXPECT_EQ(e.modePaiement, QStringLiteral("credit"));
    EXPECT_EQ(e.textePaye, QStringLiteral("100"));
    // Direct order: the payment goes too; destination and search stay.
    choisi.reinitialiser(true);
    EXPECT_FALSE(choisi.fournisseurId()); // a chosen supplier is cleared
    EXPECT_EQ(choisi.dateCommande, apres);
    EXPECT_EQ(choisi.modePaiement, QStringLiteral("cash"));
    EXPECT_TRUE(choisi.textePaye.isEmpty());
    EXPECT_EQ(choisi.stockage, QStringLiteral("magasin"));
    EXPECT_EQ(choisi.recherche(), QStringLiteral("fla"));
    // The clock is shared by the whole test program, so it is released for the tests that follow.
    Horloge::reinitialiser();

    // No supplier: no validation.
    ASSERT_FALSE(saisir(choisi, 2, QStringLiteral("1"), QStringLiteral("150")));
    // The reset cleared the supplier, and having a line is not enough on its own.
    EXPECT_FALSE(choisi.peutValider());
    EXPECT_EQ(choisi.erreurValidation(), QStringLiteral("Veuillez sélectionner un fournisseur"));
    choisi.setFournisseurId(7);
    EXPECT_TRUE(choisi.peutValider());
    // While a save is running the order cannot be validated again, which prevents sending it
    // twice.
    choisi.enregistrement = true;
    EXPECT_FALSE(choisi.peutValider());
    EtatBonCommande vide(parametresBc(true));
    // Chosen first, so that the missing products are the only reason left for the refusal.
    vide.setFournisseurId(7);
    EXPECT_FALSE(vide.peutValider());
    EXPECT_EQ(vide.erreurValidation(), QStringLiteral("Aucun produit dans la liste"));
}

TEST(EtatBonCommande, ModificationDUneCommandeRecue)
{
    StockAppro commande;
    commande.id = 12;
    commande.fournisseur_id = 8;
    // With this status the form loads the received quantities, not the ordered ones.
    commande.statut = QStringLiteral("recu");
    // The received figures differ from the ordered ones on both lines, 0 against 10 and 4.5
    // against 5, so loading the wrong column would show.
    commande.lignes = {ligneAppro(1, 10, 0, 500), ligneAppro(2, 5, 4.5, 600)};

    // Run with prices shown and hidden, since the lines sent must be the same in both.
    for (const bool prixAffiches : {true, false}) {
        EtatBonCommande::Parametres p = parametresBc(prixAffiches);
        p.commandeAModifier = commande;
        EtatBonCommande e(p);
        EXPECT_EQ(e.mode(), EtatBonCommande::Mode::modification);
        EXPECT_EQ(e.fournisseurId(), 8);
        // The name is looked up from the id stored in the order; no fixed supplier was passed.
        EXPECT_EQ(e.fournisseurVerrouilleInfo()->nom, QStringLiteral("Sodibo"));
        ASSERT_EQ(e.lignes().size(), 2);
        // Received at 0 stays at 0, not the 10 ordered: correcting the other line must not
        // bring goods that never came.
        EXPECT_DOUBLE_EQ(e.lignes()[0].qte, 0);
        EXPECT_EQ(e.lignes()[0].texteQte, QStringLiteral("0"));
        EXPECT_DOUBLE_EQ(e.lignes()[1].qte, 4.5);
        EXPECT_EQ(e.lignes()[1].textePrix, QStringLiteral("600"));
        e.moins(1);
        // Sets the quantity outright, so 4 is expected whatever the minus above gave.
        e.setPanierQte(1, 4);
        // Sent priced, even when the prices are not shown: at 0 the goods would lose their
        // price and their debt.
        const QList<StockService::LigneCommande> envoi = e.lignesCommande();
        ASSERT_EQ(envoi.size(), 2);
        EXPECT_DOUBLE_EQ(envoi[0].qteCommandee, 0);
        EXPECT_DOUBLE_EQ(envoi[0].prixUnitaire, 500) << prixAffiches;
        EXPECT_DOUBLE_EQ(envoi[1].qteCommandee, 4);
        EXPECT_DOUBLE_EQ(envoi[1].prixUnitaire, 600) << prixAffiches;
        EXPECT_FALSE(e.produitRetire());
        // A line at 0 does not block validation when it was loaded that way, although the quick
        // entry would refuse such a quantity.
        EXPECT_TRUE(e.peutValider());
    }

    // Two stored lines of one product at two prices stay two lines: the total is kept.
    StockAppro double_ = commande;
    // Product 2 appears twice with different prices. Merging, as the quick entry does, would keep
    // a single price: 6 at 700 would be 4200 instead of 3800.
    double_.lignes = {ligneAppro(2, 4, 4, 600), ligneAppro(2, 2, 2, 700)};
    EtatBonCommande::Parametres deux = parametresBc(true);
    deux.commandeAModifier = double_;
    EtatBonCommande d(deux);
    ASSERT_EQ(d.lignes().size(), 2);
    EXPECT_DOUBLE_EQ(d.montantTotal(), 4 * 600 + 2 * 700);

    // A product that left the catalogue: the order cannot be modified.
    StockAppro retire = commande;
    // Id 99 is in no catalogue entry, and this single line blocks the whole order even though the
    // other two are valid.
    retire.lignes.append(ligneAppro(99, 3, 3, 100));
    EtatBonCommande::Parametres r = parametresBc(true);
    r.commandeAModifier = retire;
    EtatBonCommande e(r);
    EXPECT_TRUE(e.produitRetire());
    EXPECT_FALSE(e.peutValider());
    EXPECT_EQ(e.erreurValidation(), EtatBonCommande::messageProduitRetire());
    EXPECT_EQ(EtatBonCommande::messageProduitRetire(),
              QStringLiteral("Cette commande contient un produit retiré du catalogue : elle ne peut pas être modifiée."));

    // An order without a supplier: no validation.
    StockAppro sansFournisseur = commande;
    // The lines remain valid, so the missing supplier alone prevents validation.
    sansFournisseur.fournisseur_id.reset();
    EtatBonCommande::Parametres s = parametresBc(true);
    s.commandeAModifier = sansFournisseur;
    s.fournisseurIdFixe = std::nullopt;
    EtatBonCommande sf(s);
    EXPECT_FALSE(sf.peutValider());
    EXPECT_FALSE(sf.fournisseurVerrouilleInfo());
    sf.setFournisseurId(7); // locked all the same
    // Modification locks the supplier even when there is none, so the choice cannot be filled in
    // from here.
    EXPECT_FALSE(sf.fournisseurId());
}

TEST(EtatBonCommande, LibellesDesComptes)
{
    // Each pair is a product id and the quantity typed for it; an empty list leaves the order
    // without lines.
    struct Cas {
        QList<std::pair<int, const char*>> lignes;
        const char* articles;
        const char* unites;
    };
    // Articles count the lines, units add up the quantities: lines of 1 and 2 give 2 articles and
    // 3 units. The singular holds for 0 and 1, while 1.5 already takes the plural.
    const Cas cas[] = {
        {{}, "0 article à commander", "0 unité au total"},
        {{{2, "1,5"}}, "1 article à commander", "1.5 unités au total"},
        {{{2, "1"}}, "1 article à commander", "1 unité au total"},
        {{{2, "1"}, {1, "2"}}, "2 articles à commander", "3 unités au total"},
    };
    for (const Cas& c : cas) {
        EtatBonCommande e(parametresBc(false));
        for (const auto& [id, qte] : c.lignes) ASSERT_FALSE(saisir(e, id, QString::fromUtf8(qte)));
        EXPECT_EQ(e.libelleArticles(), QString::fromUtf8(c.articles));
        EXPECT_EQ(e.libelleUnites(), QString::fromUtf8(c.unites));
    }
}

TEST(EtatBonCommande, RechercheSansCasseNiEspaces)
{
    EtatBonCommande e(parametresBc(true));
    // Reads the filtered list afresh at each call, so it follows every later change of search or
    // catalogue.
    const auto noms = [&] {
        QStringList n;
        for (const StockProduit& p : e.produitsFiltres()) n << p.nom;
        return n;
    };
    EXPECT_EQ(noms().size(), 4);
    e.setRecherche(QStringLiteral("  coca "));
    EXPECT_EQ(noms(), (QStringList{QStringLiteral("Coca-Cola"), QStringLiteral("COCA light")}));
    e.setRecherche(QStringLiteral("zzz"));
    EXPECT_TRUE(noms().isEmpty());
    // A new catalogue is used at once; the lines keep their records.
    ASSERT_FALSE(saisir(e, 2, QStringLiteral("1"), QStringLiteral("5")));
    // Product 2 returns under another name and price while a line already holds it, and products
    // 1, 3 and 4 disappear.
    e.setProduits({produitBc(2, QStringLiteral("Flag 65cl"), 600), produitBc(9, QStringLiteral("Neuf"), 10, QStringLiteral("999"))});
    // The search is still "zzz" and would hide the new catalogue, so it is cleared first.
    e.setRecherche({});
    EXPECT_EQ(noms(), (QStringList{QStringLiteral("Flag 65cl"), QStringLiteral("Neuf")}));
    // Barcodes are looked up in the new catalogue as well, not in the one given at construction.
    EXPECT_EQ(e.rechercherParCodeBarre(QStringLiteral("999")).nature, EtatBonCommande::IssueCodeBarre::Nature::selectionne);
    EXPECT_EQ(e.lignes()[0].produit.nom, QStringLiteral("Flag"));
}

TEST(EtatBonCommande, SignatureDeLaSaisie)
{
    // Builds the same entry each time. The date is set by hand, otherwise it would follow the
    // clock and the reference could vary.
    const auto base = [] {
        EtatBonCommande e(parametresBc(true));
        e.dateCommande = QDateTime(QDate(2026, 12, 1), QTime(9, 0));
        e.setFournisseurId(7);
        // EXPECT and not ASSERT: the lambda returns a value, and ASSERT macros only compile in
        // functions returning void.
        EXPECT_FALSE(saisir(e, 2, QStringLiteral("2"), QStringLiteral("150"), QDate(2027, 1, 1)));
        e.textePaye = QStringLiteral("100");
        return e;
    };
    const QByteArray reference = base().signature();
    // Two separately built states agree, so the signature depends on the content alone and can be
    // compared to detect a change.
    EXPECT_EQ(base().signature(), reference);
    // Each entry changes one thing that is sent with the order, and each must alter the signature
    // by itself. A new field that goes out with the order belongs in this table.
    const std::pair<const char*, std::function<void(EtatBonCommande&)>> changements[] = {
        {"fournisseur", [](EtatBonCommande& e) { e.setFournisseurId(8); }},
        {"date", [](EtatBonCommande& e) { e.dateCommande = e.dateCommande.addDays(1); }},
        {"quantité", [](EtatBonCommande& e) { e.plus(0); }},
        {"prix", [](EtatBonCommande& e) { e.saisirPrix(0, QStringLiteral("151")); }},
        {"péremption", [](EtatBonCommande& e) { e.setPeremption(0, std::nullopt); }},
        {"ligne", [](EtatBonCommande& e) { e.ajouterProduitDirect(e.produits()[0]); }},
        {"mode", [](EtatBonCommande& e) { e.modePaiement = QStringLiteral("credit"); }},
        {"payé", [](EtatBonCommande& e) { e.textePaye = QStringLiteral("90"); }},
        {"destination", [](EtatBonCommande& e) { e.stockage = QStringLiteral("magasin"); }},
    };
    for (const auto& [nom, changer] : changements) {
        // A fresh copy for each change, so that one change cannot hide that another has no effect.
        EtatBonCommande e = base();
        changer(e);
        EXPECT_NE(e.signature(), reference) << nom;
    }
    // What is not sent leaves it as it is.
    EtatBonCommande e = base();
    e.setRecherche(QStringLiteral("coca"));
    // A product in the quick entry is not part of the order until it is added, so neither the
    // selection nor its quantity counts.
    e.selectionnerProduit(e.produits()[0]);
    e.texteQteSaisie = QStringLiteral("4");
    e.ongletMobile = 1;
    e.colPA = true;
    // 9:00 becomes 10:00: the signature keeps the day and ignores the time.
    e.dateCommande = e.dateCommande.addSecs(3600); // same day
    // The amount is compared as a number: "100" and "100,0" are both 100.
    e.textePaye = QStringLiteral("100,0");          // same amount
    EXPECT_EQ(e.signature(), reference);
}

} // namespace
