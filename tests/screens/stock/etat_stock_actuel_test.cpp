/*
 * Checks the stock list's calculations (counts, filters, order, column widths, expiry, labels),
 * then the forms that create, edit and correct products and the list of category names. The
 * calculations are plain functions over products built in memory. The forms get lambdas in place
 * of the saves, and these answer at once through their `fin` callback, so results are read right
 * after the submitting call. A value left empty by such a lambda means that the form refused the
 * input and called nothing.
 */
#include "screens/stock/nouveau_produit_screen.h"
#include "screens/stock/onglets/etat_stock_actuel.h"
#include "screens/stock/onglets/dialogues_stock.h"
#include "core/utils/horloge.h"
#include "screens/shared/snack_bar.h"
#include "screens/ecrans_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Takes the shop stock before the warehouse stock. A minimum left at 0 means no threshold of its
// own, so the catalogue's default applies.
StockProduit produit(const QString& nom, double boutique, double magasin = 0, double minimum = 0,
                     const QString& categorie = QStringLiteral("Bières"), const QString& code = {})
{
    StockProduit p;
    // Grows across the whole run, so ids are distinct but depend on which tests ran before; no
    // test should expect a given id.
    static int id = 0;
    p.id = ++id;
    p.nom = nom;
    p.stock_actuel = boutique;
    p.stock_magasin = magasin;
    p.stock_minimum = minimum;
    p.categorie = categorie;
    p.code_barre = code;
    return p;
}

// filtrer returns positions in index.produits(), already in display order, so the names come out
// in the order the table would show.
QStringList noms(const IndexStock& index, const FiltresStock& f)
{
    QStringList n;
    for (const int i : index.filtrer(f)) n << index.produits().at(i).nom;
    return n;
}

// Default threshold 5 throughout.
IndexStock catalogue()
{
    return IndexStock({produit("Youki", 5),                                        // at the default threshold: alert
                       produit("castel", 5.5),                                     // 0.5 above: in stock
                       produit("Flag", -2),                                        // negative: alert and out of stock
                       produit("Entrepôt", 0, 50),                                 // warehouse only: alert, out of stock
                       produit("Awooyo", 4, 0, 3, QStringLiteral("Sodas")),        // own threshold 3: in stock
                       produit("Élan", 9, 0, 0, QStringLiteral("Sodas"), "ABC123"), // accented: sorts last
                       produit("Beaufort ", 20, 0, 0, {})},                         // trailing space, no category
                      5);
}

// Alerts and in stock split the catalogue, 3 + 4 = 7 products, while the out-of-stock ones are
// counted among the alerts too.
TEST(EtatStockActuel, ComptesDesPucesSurToutLeCatalogue)
{
    const IndexStock index = catalogue();
    // Youki (5 is not above 5), Flag and Entrepôt. Only the shop stock counts: the 50 in the
    // warehouse do not lift Entrepôt out of the alerts.
    EXPECT_EQ(index.comptes().alertes, 3);
    EXPECT_EQ(index.comptes().ruptures, 2);
    EXPECT_EQ(index.comptes().enStock, 4);
    // The product without a category adds no empty entry.
    EXPECT_EQ(index.categories(), (QStringList{"Bières", "Sodas"}));
    EXPECT_EQ(IndexStock({}, 5).comptes().alertes, 0);
    EXPECT_FALSE(IndexStock({}, 5).tousDecouvert());
}

TEST(EtatStockActuel, FiltresEtOrdre)
{
    const IndexStock index = catalogue();
    struct Cas {
        const char* nom;
        FiltresStock filtres;
        QStringList attendu;
    };
    // Filters combine with "and", so alert with in stock gives nothing. Order goes by code unit:
    // capitals, then lower case, then "É", hence "castel" after "Youki". The search ignores case
    // and looks in names and barcodes, but it is not trimmed: "castel " does not find "castel".
    const std::vector<Cas> cas = {
        {"tout, ordre par unité de code", {}, {"Awooyo", "Beaufort ", "Entrepôt", "Flag", "Youki", "castel", "Élan"}},
        {"alertes", {.alerte = true}, {"Entrepôt", "Flag", "Youki"}},
        {"ruptures", {.rupture = true}, {"Entrepôt", "Flag"}},
        {"en stock", {.enStock = true}, {"Awooyo", "Beaufort ", "castel", "Élan"}},
        {"alerte et en stock", {.alerte = true, .enStock = true}, {}},
        {"catégorie puis en stock", {.enStock = true, .categorie = QStringLiteral("Sodas")}, {"Awooyo", "Élan"}},
        {"majuscules", {.recherche = QStringLiteral("CAST")}, {"castel"}},
        {"code barre", {.recherche = QStringLiteral("abc1")}, {"Élan"}},
        {"espace final absent du nom", {.recherche = QStringLiteral("castel ")}, {}},
        {"espace final présent", {.recherche = QStringLiteral("beaufort ")}, {"Beaufort "}},
    };
    for (const Cas& c : cas) EXPECT_EQ(noms(index, c.filtres), c.attendu) << c.nom;
}

// Most widths are checked as differences from the full table, so each figure is what hiding one
// key removes.
TEST(EtatStockActuel, LargeurDeLaTable)
{
    const OptionsColonnes tout{.magasinActif = true, .venteAuPoidsActive = true};
    const OptionsColonnes sansMagasin{.magasinActif = false};
    const int large = largeurTableStock(tout, {});
    EXPECT_EQ(largeurTableStock(tout, {"stock_total"}), large - 80);
    // This one key covers two columns, shop and warehouse: 2 × 110 = 220. Without a warehouse only
    // the shop's 110 goes, as the next check shows.
    EXPECT_EQ(largeurTableStock(tout, {"peremption"}), large - 220);
    EXPECT_EQ(largeurTableStock(sansMagasin, {"peremption"}), largeurTableStock(sansMagasin, {}) - 110);
    // The always-shown columns: designation, shop stock, standard price, actions.
    const QStringList toutCacher{"code_barre", "categorie", "pa", "grossiste", "decouvert", "conditionnement",
                                 "qte_colis", "etage", "peremption"};
    EXPECT_EQ(largeurTableStock(sansMagasin, toutCacher), 533);
    // 613 - 533 = 80, the width that the warehouse stock still adds once everything that can be
    // hidden is hidden.
    EXPECT_EQ(largeurTableStock({.magasinActif = true, .etageMagasinActif = false}, toutCacher + QStringList{"stock_total"}),
              613);
    // Without a warehouse: no warehouse columns and the shop column reads "Stock".
    QStringList entetes;
    // The headers are compared whole, line breaks included, so "Étage" and "Étage\n(Magasin)" are
    // different entries.
    for (const ColonneStock& c : colonnesStock(sansMagasin, {})) entetes << c.entete;
    EXPECT_TRUE(entetes.contains("Stock"));
    for (const char* absent : {"Magasin", "Stock T.", "Étage\n(Magasin)", "Périme\n(magasin)"})
        EXPECT_FALSE(entetes.contains(QString::fromUtf8(absent))) << absent;
    EXPECT_TRUE(entetes.contains("Étage"));
}

TEST(EtatStockActuel, ColonnesOffertesEtBascule)
{
    QStringList cles;
    // With warehouse and expiry off, their keys are not offered at all. The order is checked too.
    for (const ColonneOfferte& o : colonnesOffertes({.magasinActif = false, .peremptionActivee = false})) cles << o.cle;
    EXPECT_EQ(cles, (QStringList{"code_barre", "conditionnement", "qte_colis", "categorie", "etage", "pa", "grossiste",
                                 "decouvert"}));
    // The list holds the hidden columns: false adds a key and true removes it. Hiding "pa" and
    // "code_barre", then showing "pa" again, leaves "code_barre".
    QStringList m = basculerColonne({}, "pa", false);
    m = basculerColonne(m, "code_barre", false);
    m = basculerColonne(m, "pa", true);
    EXPECT_EQ(m, QStringList{"code_barre"});
    // The PDF must keep the designation or the category: hiding one is refused when the other is
    // already hidden, whichever went first. Showing a column is never the cause of a refusal here.
    EXPECT_TRUE(refusPdf({"categorie"}, "designation", false));
    EXPECT_TRUE(refusPdf({"designation"}, "categorie", false));
    EXPECT_FALSE(refusPdf({"designation"}, "categorie", true));
    EXPECT_FALSE(refusPdf({}, "designation", false));
}

TEST(EtatStockActuel, ProduitsBientotPerimesSurUneHorlogeFigee)
{
    // Replaces the clock for the whole program, so it has to be reset at the end or later tests
    // would run at this date.
    Horloge::fixer(QDateTime(QDate(2026, 3, 10), QTime(10, 0)));
    // Midnight of the day that many days from 10 March, while the clock stands at 10:00.
    auto jour = [](int decalage) { return QDateTime(QDate(2026, 3, 10).addDays(decalage), QTime(0, 0)); };
    auto avec = [](const QString& nom, std::optional<QDateTime> boutique, std::optional<QDateTime> magasin = {}) {
        StockProduit p = produit(nom, 0);
        p.date_peremption_boutique = boutique;
        p.date_peremption_magasin = magasin;
        return p;
    };
    // "magasin proche" has 30 days in the shop but 2 in the warehouse. The nearer date decides,
    // both to list it and to place it between "demain" and "huit jours". A product without dates
    // is never listed.
    const QList<StockProduit> produits = {
        avec("hier", jour(-1)),        avec("aujourdhui", jour(0)), avec("demain", jour(1)),
        avec("huit jours", jour(8)),   avec("neuf jours", jour(9)), avec("magasin proche", jour(30), jour(2)),
        avec("sans date", {}),
    };
    QStringList listes;
    for (const StockProduit& p : produitsPerimes(produits, 7)) listes << p.nom;
    // At 10:00, a date 8 calendar days ahead counts 7 days; 9 days ahead counts 8.
    EXPECT_EQ(listes, (QStringList{"hier", "aujourdhui", "demain", "magasin proche", "huit jours"}));
    // Whole days are cut towards zero: yesterday's midnight is 34 hours back and gives -1, today's
    // is 10 hours back and gives 0, tomorrow's is 14 hours ahead and also gives 0.
    EXPECT_EQ(produits.at(0).joursAvantPeremptionBoutique(), -1);
    EXPECT_EQ(produits.at(1).joursAvantPeremptionBoutique(), 0);
    EXPECT_EQ(produits.at(2).joursAvantPeremptionBoutique(), 0);
    Horloge::reinitialiser();
}

TEST(EtatStockActuel, ApercuDesSuppressionsEtLibelleDuFiltre)
{
    QList<StockProduit> p;
    for (const char* n : {"A", "B", "C", "D", "E", "F"}) p << produit(n, 0);
    // Three names at most are spelled out, then the number left over: 4 products give "+1 autre",
    // 6 give "+3 autres" in the plural.
    EXPECT_EQ(apercuSuppression(p.mid(0, 1)), "A");
    EXPECT_EQ(apercuSuppression(p.mid(0, 3)), "A, B, C");
    EXPECT_EQ(apercuSuppression(p.mid(0, 4)), "A, B, C +1 autre");
    EXPECT_EQ(apercuSuppression(p), "A, B, C +3 autres");
    EXPECT_EQ(libelleFiltreStock({}), "Tous les produits");
    // The parts come in a fixed order, category, search, alerts, whatever the order in which the
    // filters were set.
    EXPECT_EQ(libelleFiltreStock({.recherche = "cas", .alerte = true, .categorie = QStringLiteral("Bières")}),
              "Catégorie : Bières | Recherche : \"cas\" | Alertes seules");
}

// The product form's numbers go through the amount reader: grouped and decimal-comma
// numbers read as typed, empty is 0, and text that is not a number, or a number the column
// cannot hold, saves nothing.
TEST(FormulaireProduit, LectureDesNombres)
{
    struct Cas {
        QString saisie;
        std::optional<double> attendu; // none: nothing saved
    };
    // 9 999 999 999 is the largest price accepted and one more saves nothing. A negative price is
    // read as typed, and U+202F, the narrow no-break space, groups thousands like an ordinary
    // space.
    const std::vector<Cas> cas = {{"1 500", 1500}, {"2,5", 2.5},   {"-3", -3},
                                  {"", 0},         {"abc", {}},    {QString::fromUtf8("12\u202f000"), 12000},
                                  {"9 999 999 999", 9999999999.0}, {"10 000 000 000", {}}};
    for (const Cas& c : cas) {
        std::optional<SaisieProduit> recu;
        // recu is set only if the form calls the save, which is how a refusal is told from a price
        // of 0.
        NouveauProduitScreen form({}, [&](const SaisieProduit& s, Suite<IssueSaveProduit> fin) {
            recu = s;
            fin({true, {}});
        });
        // A name is required, so one is given to leave the price as the only reason for a refusal.
        form.findChild<QLineEdit*>("champNom")->setText("Essai");
        form.findChild<QLineEdit*>("champPrixAchat")->setText(c.saisie);
        form.valider();
        // Asserted before the value is read: an accepted number that should have been refused
        // stops the test here.
        ASSERT_EQ(recu.has_value(), c.attendu.has_value()) << c.saisie.toStdString();
        if (recu) {
            EXPECT_DOUBLE_EQ(recu->prixAchat, *c.attendu) << c.saisie.toStdString();
        }
    }
}

// A name or a barcode longer than its column marks its field and saves nothing; the text
// stays whole.
TEST(FormulaireProduit, TextesTropLongs)
{
    struct Cas {
        const char* champ;
        int longueur;
        const char* erreur;
    };
    // Each length is one over its limit.
    for (const Cas& c : {Cas{"champNom", 151, "150 caractères au plus"}, Cas{"champCodeBarre", 101, "100 caractères au plus"}}) {
        SCOPED_TRACE(c.champ);
        int appels = 0;
        NouveauProduitScreen form({}, [&](const SaisieProduit&, Suite<IssueSaveProduit> fin) {
            ++appels;
            fin({true, {}});
        });
        // Set first so that the barcode case has a valid name; in the name case the long text
        // replaces it.
        form.findChild<QLineEdit*>("champNom")->setText("Essai");
        const QString texte(c.longueur, QLatin1Char('x'));
        form.findChild<QLineEdit*>(c.champ)->setText(texte);
        form.valider();
        EXPECT_EQ(appels, 0);
        // A field's error label carries the field's object name followed by "_erreur".
        auto* ligne = form.findChild<QLabel*>(QString::fromLatin1(c.champ) + "_erreur");
        ASSERT_TRUE(ligne);
        EXPECT_EQ(ligne->text(), QString::fromUtf8(c.erreur));
        // The field does not cut the text, so the user can shorten it knowingly.
        EXPECT_EQ(form.findChild<QLineEdit*>(c.champ)->text(), texte);
        // One character less is exactly the limit and is accepted, which also shows that an
        // earlier error does not block the next attempt.
        form.findChild<QLineEdit*>(c.champ)->setText(texte.left(c.longueur - 1));
        form.valider();
        EXPECT_EQ(appels, 1);
    }
}

// A save that its caller did not write leaves the form open with what was typed, and tells
// the refusal's own message (a field the server refused) or else the form's.
TEST(FormulaireProduit, EnregistrementRefuseGardeLaSaisie)
{
    struct Cas {
        QString refus;
        QString message;
    };
    const QString designation = QStringLiteral("« Désignation » : 150 caractères au plus");
    // A refusal with a text shows that text; an empty one falls back to the form's own message.
    for (const Cas& c : {Cas{designation, designation}, Cas{{}, QStringLiteral("Erreur lors de la création")}}) {
        SCOPED_TRACE(c.message.toStdString());
        int appels = 0;
        NouveauProduitScreen form({}, [&](const SaisieProduit&, Suite<IssueSaveProduit> fin) {
            ++appels;
            fin({false, c.refus});
        });
        // ferme is the form's closing signal, so an empty spy means that the form stayed open.
        QSignalSpy ferme(&form, &NouveauProduitScreen::ferme);
        form.findChild<QLineEdit*>("champNom")->setText("Youki");
        form.findChild<QLineEdit*>("champPrixAchat")->setText("350");
        form.valider();
        EXPECT_EQ(appels, 1);
        EXPECT_TRUE(ferme.isEmpty());
        const QList<SnackBar*> barres = form.findChildren<SnackBar*>();
        ASSERT_FALSE(barres.isEmpty());
        EXPECT_EQ(barres.last()->texte(), c.message);
        EXPECT_EQ(form.findChild<QLineEdit*>("champNom")->text(), "Youki");
        EXPECT_EQ(form.findChild<QLineEdit*>("champPrixAchat")->text(), "350");
        auto* bouton = form.findChild<QPushButton*>("boutonValider");
        // The button is usable again and has its usual label back, or the user could not retry.
        EXPECT_TRUE(bouton->isEnabled());
        EXPECT_EQ(bouton->text(), "Créer");
        form.valider(); // and it may be sent again
        EXPECT_EQ(appels, 2);
    }
}

// Goes through an edit and then a creation. Giving a product in the options is what makes the form
// an edit, with "Enregistrer" on its button rather than "Créer".
TEST(FormulaireProduit, PreRemplissageEtChoix)
{
    StockProduit p = produit("Castel", 3);
    p.prix_achat = 3.14;
    p.qte_par_colis = 0.5;
    p.conditionnement = "Casier de 20";
    // In none of the categories offered below, as when a category was removed after the product
    // was saved.
    p.categorie = "Disparue";
    NouveauProduitScreen::Options o;
    o.categories = {{1, "Bières", {}}, {2, "Soda", {}}};
    o.produit = p;
    std::optional<SaisieProduit> recu;
    NouveauProduitScreen form(o, [&](const SaisieProduit& s, Suite<IssueSaveProduit> fin) {
        recu = s;
        fin({true, {}});
    });
    EXPECT_EQ(form.findChild<QLineEdit*>("champPrixAchat")->text(), "3.14");
    EXPECT_EQ(form.findChild<QLineEdit*>("champQteColis")->text(), "0.5");
    // A price that was never set shows as an empty field, not as 0.
    EXPECT_EQ(form.findChild<QLineEdit*>("champPvStandard")->text(), "");
    EXPECT_EQ(form.findChild<QPushButton*>("boutonValider")->text(), "Enregistrer");
    // Stored values outside the lists are extra choices, shown and saved as they are.
    auto* conditionnement = form.findChild<QComboBox*>("choixConditionnement");
    auto* categorie = form.findChild<QComboBox*>("choixCategorie");
    EXPECT_EQ(conditionnement->currentText(), "Casier de 20");
    EXPECT_EQ(categorie->currentText(), "Disparue");
    // The two categories given plus the product's own.
    EXPECT_EQ(categorie->count(), 3);
    // Stored values are shown with a point, yet a comma is accepted when typing.
    form.findChild<QLineEdit*>("champPrixAchat")->setText("3,5");
    form.valider();
    ASSERT_TRUE(recu);
    EXPECT_DOUBLE_EQ(recu->prixAchat, 3.5);
    EXPECT_EQ(recu->conditionnement, "Casier de 20");
    EXPECT_EQ(recu->categorie, "Disparue");
    // The product holds 3 in the shop, but an edit sends no initial stock.
    EXPECT_EQ(recu->stockInitialBoutique, 0);
    // Another choice of either list still replaces them.
    conditionnement->activated(conditionnement->findData(QString()));
    categorie->activated(categorie->findText("Soda"));
    // Emptied so that the next check cannot pass on the previous save's values.
    recu.reset();
    form.valider();
    ASSERT_TRUE(recu);
    EXPECT_EQ(recu->conditionnement, "");
    EXPECT_EQ(recu->categorie, "Soda");

    // Creation: the default threshold pre-filled, "soda" typed finds "Soda" without creating.
    NouveauProduitScreen::Options c;
    c.seuilStockMinimumDefaut = 2.5;
    c.categories = o.categories;
    int creations = 0;
    // Only counts its calls: any call would mean that an existing name was about to be created
    // again.
    c.creerCategorie = [&](const QString&, Suite<QList<EntreeCatalogue>> fin) {
        ++creations;
        fin({});
    };
    NouveauProduitScreen creation(c, [&](const SaisieProduit& s, Suite<IssueSaveProduit> fin) {
        recu = s;
        fin({});
    });
    // The default threshold is shown with two decimals.
    EXPECT_EQ(creation.findChild<QLineEdit*>("champStockMinimum")->text(), "2.50");
    // Trimmed and compared without case, the name matches "Soda", which becomes the chosen
    // category; the last check of this test relies on it.
    creation.creerCategorie("  soda ");
    EXPECT_EQ(creations, 0);
    // A name made of spaces counts as no name.
    creation.findChild<QLineEdit*>("champNom")->setText("  ");
    recu.reset();
    creation.valider();
    EXPECT_FALSE(recu); // no name: nothing called
    creation.findChild<QLineEdit*>("champNom")->setText(" Youki ");
    creation.valider();
    ASSERT_TRUE(recu);
    // The name is trimmed on saving.
    EXPECT_EQ(recu->nom, "Youki");
    EXPECT_EQ(recu->categorie, "Soda");
}

// Zero is a valid corrected quantity, but an empty field is refused here, whereas an empty price
// in the product form reads as 0.
TEST(FormulaireCorrection, SaisieDeLaQuantite)
{
    struct Cas {
        QString quantite;
        QString motif;
        std::optional<double> attendu;
        QString erreur;
    };
    // "abc" with no motif reports the quantity, so the quantity error comes first when both are
    // wrong.
    const std::vector<Cas> cas = {
        {"12,5", "Comptage", 12.5, {}},       {" 7 ", "Comptage", 7, {}},
        {"-1", "Comptage", {}, "Quantité invalide"}, {"abc", "", {}, "Quantité invalide"},
        {"", "Comptage", {}, "Quantité invalide"},   {"3", "   ", {}, "Le motif est obligatoire"},
        {"0", "Casse", 0, {}},
    };
    StockProduit p = produit("Castel", 3.14);
    for (const Cas& c : cas) {
        std::optional<double> recu;
        // Owns the form, which is deleted with it at the end of each round.
        QWidget parent;
        auto* form = new FormCorrectionStock(p, "boutique", p.stock_actuel, [&](double q, const QString&, Suite<bool> fin) {
            recu = q;
            fin(true);
        }, &parent);
        // The current stock of 3.14 is pre-filled with one decimal.
        EXPECT_EQ(form->findChild<QLineEdit*>("champQuantite")->text(), "3.1");
        form->findChild<QLineEdit*>("champQuantite")->setText(c.quantite);
        form->findChild<QLineEdit*>("champMotif")->setText(c.motif);
        form->soumettre();
        // Compares the optionals themselves, so a refusal matches only if the save was never
        // called.
        EXPECT_EQ(recu, c.attendu) << c.quantite.toStdString();
        if (!c.attendu) {
            EXPECT_EQ(form->erreur(), c.erreur) << c.quantite.toStdString();
        }
    }
}

// The category list of its dialog: a name already there, a failed add (its own text, never
// "existe déjà") and a failed deletion (its text in a snack bar, the entry kept).
TEST(ListeNomsCatalogue, DoublonEtEchecDEcritureDistincts)
{
    // Both answers are captured by reference, so the test changes them between steps and the same
    // list meets a duplicate, a lost connection and then a success.
    StockService::ResultatAjout reponseAjout;
    StockService::ResultatSuppression reponseSuppression;
    QWidget fenetre;
    fenetre.resize(380, 300);
    auto* liste = new ListeNomsCatalogue(
        {{4, QStringLiteral("Bières"), {}}},
        {QStringLiteral("Nouvelle catégorie…"), QStringLiteral("Aucune catégorie"), QStringLiteral("Cette catégorie existe déjà."),
         QStringLiteral(" est utilisée par des produits — impossible de supprimer."), 300},
        [&](const QString&, Suite<StockService::ResultatAjout> fin) { fin(reponseAjout); },
        [&](int, const QString&, Suite<StockService::ResultatSuppression> fin) { fin(reponseSuppression); }, &fenetre);
    liste->resize(360, 280);
    fenetre.show();
    auto* saisie = liste->findChild<QLineEdit*>(QStringLiteral("champNom"));
    const QString perdue = QStringLiteral("Connexion au serveur perdue.");
    struct Cas {
        const char* nom;
        StockService::ResultatAjout reponse;
        QString erreur;
    };
    // The three members are written, already there, and the failure's text. The second one decides
    // which message the list shows.
    for (const Cas& c : {Cas{"doublon", {false, true, {}}, QStringLiteral("Cette catégorie existe déjà.")},
                         Cas{"connexion perdue", {false, false, perdue}, perdue}}) {
        SCOPED_TRACE(c.nom);
        reponseAjout = c.reponse;
        saisie->setText(QStringLiteral("Sodas"));
        liste->ajouter();
        EXPECT_EQ(liste->erreur(), c.erreur);
        EXPECT_EQ(saisie->text(), QStringLiteral("Sodas")); // kept as typed
        EXPECT_EQ(liste->entrees().size(), 1);
    }

    reponseSuppression = {false, false, perdue};
    // 0 is the position in the list; the entry's id is 4.
    liste->supprimer(0);
    EXPECT_EQ(liste->entrees().size(), 1);
    // Looked for under the window, where a deletion's failure is shown, unlike a failed add, which
    // is told by the list's own error text.
    auto* message = fenetre.findChild<SnackBar*>();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->texte(), perdue);
    QCoreApplication::processEvents(); // the list laid out before its picture
    capturer(&fenetre, QStringLiteral("categories_echec_ecriture"));

    // The field still holds "Sodas" from the failed attempts, so this retry adds it without typing
    // and clears the old error.
    reponseAjout = {true, false, {}};
    liste->ajouter();
    EXPECT_EQ(liste->erreur(), QString());
    EXPECT_EQ(liste->entrees().size(), 2);
}

} // namespace
