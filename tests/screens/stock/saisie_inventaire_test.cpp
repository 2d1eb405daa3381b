/*
 * Checks the entry of stock counts at three levels: reading and formatting the typed text, the
 * models that sort, filter and track lines, and the dialog that saves them. A typed text is kept
 * in the model, saveLigne() parses it and hands it to a save function, and the line stays marked
 * as saving until the answer comes back. Only an accepted answer replaces the line's count; a
 * refusal or an exception leaves the earlier count and the text. The dialog tests use
 * SauvegardeLente, whose saves wait until the test releases them, so the order of the answers is
 * under control.
 */
#include "screens/stock/onglets/saisie_inventaire.h"
#include "screens/shared/roles_theme.h"
#include "screens/stock/onglets/saisie_inventaire_combine.h"
#include "screens/stock/onglets/saisie_inventaire_modele.h"
#include "screens/ecrans_support.h"
#include "screens/stock/sauvegarde_lente.h"
#include "core/utils/erreur.h"
#include "screens/shared/snack_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMutex>
#include <QPointer>
#include <QSemaphore>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include "support/attente.h"

namespace {

// Uses one number for the line id and the product id. The combined tests later shift only the line
// id, which leaves the product id common to both stocks.
StockInventaireLigne ligne(int id, const QString& nom, double theorique, std::optional<double> compte = {},
                           const QString& categorie = {}, const QString& etage = {}, const QString& etageMagasin = {})
{
    StockInventaireLigne l;
    l.id = id;
    l.produit_id = id;
    l.produit_nom = nom;
    l.stock_theorique = theorique;
    l.stock_reel = compte;
    l.categorie = categorie;
    l.etage = etage;
    l.etage_magasin = etageMagasin;
    return l;
}

StockInventaire inventaire(const QString& origine = QStringLiteral("boutique"))
{
    StockInventaire i;
    i.id = 7;
    i.origine_stock = origine;
    i.lignes = {ligne(1, QStringLiteral("bière"), 10, {}, QStringLiteral("Boissons"), QStringLiteral("B2"), QStringLiteral("M9")),
                ligne(2, QStringLiteral("Jus"), 4, 2.25, QStringLiteral("Jus"), QStringLiteral("A1"), QStringLiteral("M1")),
                ligne(3, QStringLiteral("Eau"), 5, 12, QStringLiteral("Eaux"), QStringLiteral("C3"), QStringLiteral("M5"))};
    return i;
}

// Reads the names through the displayed rows, so the result reflects the current sort and filters
// and not the order of the inventory's lines.
QStringList noms(const ModeleSaisieInventaire& m)
{
    QStringList r;
    for (int i = 0; i < m.rowCount(); ++i) r << m.ligneAffichee(i).produit_nom;
    return r;
}

} // namespace

// Comma and dot both work as the decimal sign, but only one may appear. Spaces around or inside
// the number are ignored. An empty text gives no value, which differs from "0", a valid count of
// zero; a negative number is refused.
TEST(CompteInventaire, LectureDesComptesTapes)
{
    const struct {
        const char* texte;
        std::optional<double> attendu;
    } cas[] = {{"12,5", 12.5}, {"12.5", 12.5}, {"1.2.3", std::nullopt}, {"1,2.3", std::nullopt}, {"", std::nullopt},
               {"abc", std::nullopt}, {"-1", std::nullopt}, {"0", 0.0}, {" 7 ", 7.0}, {".", std::nullopt},
               {"1 000", 1000.0}, {"1 000,5", 1000.5}};
    for (const auto& c : cas) EXPECT_EQ(compte_inventaire::lire(QString::fromUtf8(c.texte)), c.attendu) << c.texte;
}

TEST(CompteInventaire, TexteInitialEtEcart)
{
    EXPECT_EQ(compte_inventaire::texteInitial(std::nullopt), QString());
    EXPECT_EQ(compte_inventaire::texteInitial(12.0), QStringLiteral("12"));
    EXPECT_EQ(compte_inventaire::texteInitial(2.5), QStringLiteral("2.5"));
    // One decimal at most, with a tie rounded away from zero: 2.25 becomes 2.3, and below a gap of
    // 9.75 - 10 = -0.25 becomes -0.3.
    EXPECT_EQ(compte_inventaire::texteInitial(2.25), QStringLiteral("2.3"));
    // A null gap keeps its plus sign, so it cannot be confused with the dash given for a text that
    // is not a number.
    EXPECT_EQ(compte_inventaire::texteEcart(QStringLiteral("10"), 10), QStringLiteral("+0"));
    EXPECT_EQ(compte_inventaire::texteEcart(QStringLiteral("12,5"), 10), QStringLiteral("+2.5"));
    EXPECT_EQ(compte_inventaire::texteEcart(QStringLiteral("9.75"), 10), QStringLiteral("-0.3"));
    EXPECT_EQ(compte_inventaire::texteEcart(QStringLiteral("x"), 10), QStringLiteral("—"));
}

// Against a system quantity of 5, an equal count is green, a higher one orange and a lower one
// red. The comparison is on the number, so "5,0" equals 5. Empty or unreadable text is grey, not
// red, as there is no count to compare.
TEST(CompteInventaire, CouleurDeLEcartDansLesDeuxSaisies)
{
    const QColor vert = roleCouleur(RoleCouleur::succes).texte, orange = roleCouleur(RoleCouleur::attention).texte,
                 rouge = roleCouleur(RoleCouleur::danger).texte, gris = roleCouleur(RoleCouleur::neutre).texte;
    const struct {
        const char* texte;
        QColor attendue;
    } cas[] = {{"5", vert}, {"5,0", vert}, {"7.5", orange}, {"4", rouge}, {"", gris}, {"x", gris}};
    for (const auto& c : cas)
        EXPECT_EQ(compte_inventaire::couleurEcart(QString::fromUtf8(c.texte), 5), c.attendue) << c.texte;

    // Both dialogs colour their gap cells with it, the combined one on either side.
    StockInventaire boutique = inventaire();
    StockInventaire magasin = inventaire(QStringLiteral("magasin"));
    for (StockInventaireLigne& l : magasin.lignes) l.id += 10;
    ModeleSaisieInventaire simple(boutique);
    ModeleSaisieCombine combine(boutique, magasin);
    simple.setTexte(3, QStringLiteral("4"));
    combine.setTexte(3, QStringLiteral("7"));
    combine.setTexte(13, QStringLiteral("x"));
    const int eau = simple.rangeeDe(3);
    EXPECT_EQ(simple.index(eau, ModeleSaisieInventaire::Ecart).data(Qt::ForegroundRole).value<QColor>(), rouge);
    EXPECT_EQ(combine.index(0, ModeleSaisieCombine::EcartB).data(Qt::ForegroundRole).value<QColor>(), orange);
    EXPECT_EQ(combine.index(0, ModeleSaisieCombine::EcartM).data(Qt::ForegroundRole).value<QColor>(), gris);
}

// The shelf filter accepts a match on either stock, while the shelf sort looks at the shop alone.
// Filters ignore case and outer spaces, match part of a text, and must all hold together: "eau"
// with category "jus" leaves nothing.
TEST(ModeleSaisieCombine, EtageDeLUnOuLAutreStockEtTriSurLaBoutique)
{
    StockInventaire boutique = inventaire();
    StockInventaire magasin = inventaire(QStringLiteral("magasin"));
    for (StockInventaireLigne& l : magasin.lignes) l.id += 10;
    ModeleSaisieCombine m(boutique, magasin);
    const auto noms = [&m] {
        QStringList r;
        for (int i = 0; i < m.rowCount(); ++i) r << m.ligneB(i).produit_nom;
        return r;
    };
    EXPECT_EQ(noms(), (QStringList{"Eau", "Jus", "bière"}));
    m.setTri(QStringLiteral("etage")); // the shop's shelves: A1, B2, C3
    EXPECT_EQ(noms(), (QStringList{"Jus", "bière", "Eau"}));
    const struct {
        const char *recherche, *categorie, *etage;
        QStringList attendus;
    } cas[] = {
        {"", "", " m9 ", {"bière"}},  // the warehouse's shelf
        {"", "", "c3", {"Eau"}},      // the shop's shelf
        {"", "", "m", {"Jus", "bière", "Eau"}},
        {"", "", "zz", {}},
        {"", "jus", "", {"Jus"}},
        {"EA", "", "m5", {"Eau"}},
        {"eau", "jus", "", {}},
    };
    for (const auto& c : cas) {
        m.setFiltres(QString::fromUtf8(c.recherche), QString::fromUtf8(c.categorie), QString::fromUtf8(c.etage));
        EXPECT_EQ(noms(), c.attendus) << c.recherche << "|" << c.categorie << "|" << c.etage;
    }
    EXPECT_EQ(m.nbSaisiesBoutique(), 2); // filters do not change the progress
}

TEST(ModeleSaisieInventaire, FiltresEtTrisSuiventLeStockDeLInventaire)
{
    ModeleSaisieInventaire boutique(inventaire());
    // Code unit order: upper case first, so "bière" comes last.
    EXPECT_EQ(noms(boutique), (QStringList{"Eau", "Jus", "bière"}));
    boutique.setTri(QStringLiteral("etage"));
    EXPECT_EQ(noms(boutique), (QStringList{"Jus", "bière", "Eau"}));
    // Trimmed and compared without case, " b " finds shelf B2 and so only bière.
    boutique.setFiltres(QString(), QString(), QStringLiteral(" b "));
    EXPECT_EQ(noms(boutique), QStringList{"bière"});
    boutique.setFiltres(QStringLiteral("zzz"), QString(), QString());
    EXPECT_EQ(boutique.rowCount(), 0);
    EXPECT_EQ(boutique.nbSaisies(), 2); // filters do not change the progress

    // The same lines as warehouse stock: sort and filter now use M1, M5 and M9 instead of the
    // shop's shelves, and the column title changes with them.
    ModeleSaisieInventaire magasin(inventaire(QStringLiteral("magasin")));
    magasin.setTri(QStringLiteral("etage"));
    EXPECT_EQ(noms(magasin), (QStringList{"Jus", "Eau", "bière"}));
    magasin.setFiltres(QString(), QString(), QStringLiteral("m9"));
    EXPECT_EQ(noms(magasin), QStringList{"bière"});
    EXPECT_EQ(magasin.headerData(ModeleSaisieInventaire::Systeme, Qt::Horizontal).toString(), QStringLiteral("Sys. Mag."));
}


// Three saves run at once and are released in the order 3, 1, 2, the last one after closing. An
// answer must reach its own line whatever the order, and the close callback must run once only.
TEST(SaisieInventaireDialogue, EnregistrementsQuiSeCroisentEchouentOuFinissentApresFermeture)
{
    QWidget fenetre;
    fenetre.resize(1000, 800);
    fenetre.show();
    SauvegardeLente lente;
    // An empty optional as the answer means the save was refused, without an exception.
    lente.reponses[3] = std::nullopt; // this line's save is refused
    int fermetures = 0;
    auto* dialogue = new SaisieInventaire(inventaire(), lente.fonction(), [&] { ++fermetures; }, &fenetre);
    QPointer<SaisieInventaire> garde(dialogue);
    dialogue->show();
    ModeleSaisieInventaire* m = dialogue->modele();
    EXPECT_FALSE(dialogue->estEtroit());
    EXPECT_EQ(dialogue->progression()->text(), QStringLiteral("2/3 produit(s) saisi(s)"));
    EXPECT_EQ(m->texte(2), QStringLiteral("2.3"));

    m->setTexte(1, QStringLiteral("12,5"));
    m->setTexte(3, QStringLiteral("4"));
    dialogue->saveLigne(1);
    dialogue->saveLigne(2); // unchanged 2.25 is saved as shown: 2.3
    dialogue->saveLigne(3);
    // The text changes while 12.5 is being saved. The running save keeps the value it was given,
    // as the count of 12.5 checked below shows.
    m->setTexte(1, QStringLiteral("99"));
    dialogue->saveLigne(1); // its save is still running: not started again
    EXPECT_TRUE(m->enregistrement(1) && m->enregistrement(2) && m->enregistrement(3));
    capturer(dialogue, QStringLiteral("saisie_inventaire_enregistrements"));

    lente.feu(3)->release(); // fails first
    ATTENDRE(!m->enregistrement(3));
    EXPECT_EQ(m->texte(3), QStringLiteral("4"));
    // The refusal leaves both values side by side: the stored count is still 12 and the field
    // still shows the refused 4.
    EXPECT_EQ(m->inventaire().lignes.at(2).stock_reel, 12.0);
    lente.feu(1)->release(); // then line 1, before line 2
    ATTENDRE(!m->enregistrement(1));
    EXPECT_EQ(m->inventaire().lignes.at(0).stock_reel, 12.5);
    EXPECT_TRUE(m->enregistrement(2));
    EXPECT_EQ(dialogue->progression()->text(), QStringLiteral("3/3 produit(s) saisi(s)"));
    capturer(dialogue, QStringLiteral("saisie_inventaire_compte"));

    dialogue->reject();
    EXPECT_EQ(fermetures, 1);
    lente.feu(2)->release(); // ends after the dialog was closed: nothing changes
    QTest::qWait(100);
    // The dialog is closed but not yet deleted, so its model can still be read. The flag staying
    // set shows that the late answer was not applied.
    EXPECT_TRUE(m->enregistrement(2));
    {
        QMutexLocker l(&lente.verrou);
        EXPECT_EQ(lente.appels.size(), 3);
        for (const auto& [id, q] : lente.appels) {
            if (id == 2) {
                EXPECT_DOUBLE_EQ(q, 2.3);
            }
        }
    }
    // Closing a second time must not call the callback again.
    dialogue->reject();
    EXPECT_EQ(fermetures, 1);
    delete dialogue;
}

// A count whose save fails (the base out of reach): the dialog says so with the error; the
// line stays uncounted, its text kept for another try.
TEST(SaisieInventaireDialogue, CompteNonEnregistreLeDit)
{
    QWidget fenetre;
    fenetre.resize(1000, 800);
    fenetre.show();
    const SaisieInventaire::Enregistrement enPanne = [](int, double) -> std::optional<double> {
        throw Erreur(QStringLiteral("Connexion au serveur perdue."));
    };
    auto* dialogue = new SaisieInventaire(inventaire(), enPanne, [] {}, &fenetre);
    dialogue->show();
    ModeleSaisieInventaire* m = dialogue->modele();
    m->setTexte(1, QStringLiteral("12,5"));
    dialogue->saveLigne(1);
    ATTENDRE(!m->enregistrement(1));
    // The message is looked up under the window, not under the dialog. It gets a wait of its own,
    // since the end of the saving mark does not prove that the message is already there.
    ATTENDRE(!fenetre.findChildren<SnackBar*>().isEmpty());
    EXPECT_EQ(fenetre.findChildren<SnackBar*>().last()->texte(),
              QStringLiteral("Compte non enregistré : Connexion au serveur perdue."));
    EXPECT_EQ(m->texte(1), QStringLiteral("12,5"));
    EXPECT_FALSE(m->inventaire().lignes.at(0).stock_reel.has_value());
    EXPECT_EQ(dialogue->progression()->text(), QStringLiteral("2/3 produit(s) saisi(s)"));
    capturer(dialogue, QStringLiteral("saisie_inventaire_compte_non_enregistre"));
    delete dialogue;
}

TEST(SaisieInventaireDialogue, SeuilDeLargeurEtChampsDeCompte)
{
    // The window less 24 px on each side: 699 px available gives the cards, 700 the table.
    const struct {
        int fenetre;
        bool etroit;
        const char* origine;
        // A null text means the table is expected, so the card is not checked for that case.
        const char* systeme;
    } cas[] = {{747, true, "boutique", "Système (boutique) : 10"},
               {748, false, "boutique", nullptr},
               {747, true, "magasin", "Système (magasin) : 10"}};
    for (const auto& c : cas) {
        QWidget fenetre;
        fenetre.resize(c.fenetre, 700);
        SaisieInventaire dialogue(inventaire(QString::fromLatin1(c.origine)),
                                  [](int, double) { return std::optional<double>(0.0); }, [] {}, &fenetre);
        dialogue.show();
        EXPECT_EQ(dialogue.estEtroit(), c.etroit) << c.fenetre;
        EXPECT_EQ(dialogue.cartes()->isVisible(), c.etroit) << c.fenetre;
        EXPECT_EQ(dialogue.vue()->isVisible(), !c.etroit) << c.fenetre;
        if (c.systeme) {
            const QModelIndex carte = dialogue.modele()->index(dialogue.modele()->rangeeDe(1), ModeleSaisieInventaire::Carte);
            EXPECT_EQ(carte.data().toString(), QStringLiteral("bière"));
            EXPECT_EQ(carte.data(ModeleSaisieInventaire::SystemeCarteRole).toString(), QString::fromUtf8(c.systeme));
        }
        // Subtracting the two margins of 24 names the capture after the dialog's width: 747 gives
        // 699.
        capturer(&dialogue, QStringLiteral("saisie_inventaire_%1_%2").arg(c.fenetre - 48).arg(QString::fromLatin1(c.origine)));
    }
    SaisieChamp champ(false, 100);
    // The field drops letters and the minus sign as they are typed and keeps digits and the comma,
    // so "1a2-,5x" ends as "12,5".
    QTest::keyClicks(champ.champ(), QStringLiteral("1a2-,5x"));
    EXPECT_EQ(champ.champ()->text(), QStringLiteral("12,5"));

    QWidget fenetre;
    fenetre.resize(1000, 800);
    SaisieInventaire dialogue(inventaire(), [](int, double) { return std::optional<double>(0.0); }, [] {}, &fenetre);
    dialogue.filtreRecherche()->setText(QStringLiteral("introuvable"));
    // The dialog has not been shown here, so isVisible() would be false in any case. isVisibleTo()
    // tells whether the message would show along with it.
    EXPECT_TRUE(dialogue.vide()->isVisibleTo(&dialogue));
    EXPECT_EQ(dialogue.progression()->text(), QStringLiteral("2/3 produit(s) saisi(s)"));
}

// A card saves its line as a row of the table does: its field opened by a click, or its
// painted check pressed without opening it; the card turns green once the count is saved.
TEST(SaisieInventaireDialogue, CartesEtroitesEnregistrentCommeLesRangees)
{
    QWidget fenetre;
    fenetre.resize(747, 900);
    fenetre.show();
    SauvegardeLente lente;
    lente.reponses[3] = std::nullopt; // this line's save is refused
    // A stack object with a parent: declared after fenetre, it is destroyed first and leaves the
    // parent's list, so the window does not delete it a second time.
    SaisieInventaire d(inventaire(), lente.fonction(), [] {}, &fenetre);
    d.show();
    ASSERT_TRUE(d.estEtroit());
    ModeleSaisieInventaire* m = d.modele();
    QListView* cartes = d.cartes();
    QWidget* zone = cartes->viewport();
    // A plain QModelIndex holds only while the rows stay in place. This test changes no sort or
    // filter, so it can be used again after the saves.
    const QModelIndex biere = m->index(m->rangeeDe(1), ModeleSaisieInventaire::Carte);
    cartes->scrollTo(biere);
    const QRect r = cartes->visualRect(biere);
    ASSERT_TRUE(r.isValid());
    EXPECT_GT(r.height(), 90); // name, system quantity, then the field row

    // The point lies on the name at the top of the card, away from the check, so the click opens
    // the field without saving.
    QTest::mouseClick(zone, Qt::LeftButton, {}, r.topLeft() + QPoint(30, 12));
    auto* champ = zone->findChild<QLineEdit*>(QStringLiteral("champCompte"));
    auto* valider = zone->findChild<QToolButton*>(QStringLiteral("boutonValider"));
    ASSERT_TRUE(champ && valider);
    EXPECT_EQ(d.focusWidget(), champ);
    EXPECT_GT(champ->geometry().top(), 40); // under the name and the system line
    QTest::keyClicks(champ, QStringLiteral("1a2-,5"));
    EXPECT_EQ(champ->text(), QStringLiteral("12,5"));
    // The check's position relative to its card, measured while the editor is open. The next card
    // is laid out the same way, so this offset finds its painted check.
    const QPoint check = valider->mapTo(zone, valider->rect().center()) - r.topLeft();
    valider->click();
    ATTENDRE_EGAL(lente.appels.size(), 1);
    EXPECT_EQ(lente.appels.first(), qMakePair(1, 12.5));
    EXPECT_TRUE(m->enregistrement(1));
    EXPECT_FALSE(m->flags(biere) & Qt::ItemIsEditable); // no field while the line saves
    capturer(&d, QStringLiteral("saisie_inventaire_cartes_enregistrement"));

    // The painted check of another card: its kept text is saved, no field opens.
    const QModelIndex eau = m->index(m->rangeeDe(3), ModeleSaisieInventaire::Carte);
    m->setTexte(3, QStringLiteral("11"));
    QTest::mouseClick(zone, Qt::LeftButton, {}, cartes->visualRect(eau).topLeft() + check);
    ATTENDRE_EGAL(lente.appels.size(), 2);
    EXPECT_EQ(lente.appels.last(), qMakePair(3, 11.0));
    EXPECT_FALSE(cartes->indexWidget(eau));

    lente.feu(1)->release();
    ATTENDRE(!m->enregistrement(1));
    EXPECT_EQ(m->inventaire().lignes.at(0).stock_reel, 12.5);
    EXPECT_TRUE(biere.data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(d.progression()->text(), QStringLiteral("3/3 produit(s) saisi(s)"));
    lente.feu(3)->release(); // refused: the earlier count stays, the text too
    ATTENDRE(!m->enregistrement(3));
    EXPECT_EQ(m->inventaire().lignes.at(2).stock_reel, 12.0);
    EXPECT_EQ(m->texte(3), QStringLiteral("11"));
    capturer(&d, QStringLiteral("saisie_inventaire_cartes_comptees"));
}
