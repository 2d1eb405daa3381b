#include "screens/fournisseur/onglets/form_reception.h"

#include "screens/shared/app_theme.h"
#include "core/utils/formatters.h"
#include "core/utils/horloge.h"
#include "screens/ecrans_support.h"
#include "screens/shared/champ_date.h"
#include "screens/shared/snack_bar.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <optional>

#include <gtest/gtest.h>
#include "support/attente.h"

namespace {

const QString nbsp(Formatters::separateur);

StockApproLigne ligneCommande(int id, const QString& nom, double quantite, double prix,
                              const QString& unite = QStringLiteral("unité"))
{
    StockApproLigne l;
    l.id = id;
    l.produit_id = id * 10;
    l.produit_nom = nom;
    l.produit_unite = unite;
    l.quantite = quantite;
    l.prix_unitaire = prix;
    return l;
}

// Three lines: 10 Castel at 1500, 2.5 kg of ice at 1500.75, 12 Coca of no known price.
StockAppro commande()
{
    StockAppro a;
    a.id = 12;
    a.fournisseur_nom = QStringLiteral("Brasseries <b>du</b> Centre");
    a.lignes = {ligneCommande(101, QStringLiteral("Castel 65cl"), 10, 1500),
                ligneCommande(102, QStringLiteral("Glace pilée en sacs de cinq kilogrammes livrés"), 2.5, 1500.75,
                              QStringLiteral("kg")),
                ligneCommande(103, QStringLiteral("Coca 33cl"), 12, 0)};
    return a;
}

class ReglesReceptionTest : public ::testing::Test {
protected:
    void SetUp() override { Horloge::fixer(QDateTime(QDate(2026, 6, 15), QTime(10, 0))); }
    void TearDown() override { Horloge::reinitialiser(); }
};

} // namespace

// What each line starts with: the ordered quantity with its point, the price's whole part
// grouped, an empty price for 0; amounts and the total in FCFA; today's date.
TEST_F(ReglesReceptionTest, Ouverture)
{
    const ReglesReception r(commande(), true);
    ASSERT_EQ(r.lignes().size(), 3);
    EXPECT_EQ(r.lignes()[0].quantite, "10.0");
    EXPECT_EQ(r.lignes()[0].prix, "1 500");
    EXPECT_EQ(Formatters::montant(r.montant(0)), "15" + nbsp + "000" + nbsp + "FCFA");
    EXPECT_EQ(r.lignes()[1].quantite, "2.5");
    EXPECT_EQ(r.lignes()[1].prix, "1 500"); // cut, not rounded
    EXPECT_EQ(r.montant(1), 3750);
    EXPECT_EQ(r.lignes()[2].prix, "");
    EXPECT_EQ(Formatters::montant(r.montant(2)), "0" + nbsp + "FCFA");
    EXPECT_EQ(r.total(), 15000 + 3750);
    EXPECT_EQ(ReglesReception::texteCommande(r.lignes()[2].commande), "Cmd : 12.0 unité");
    EXPECT_EQ(r.dateReceptionTexte(), "2026-06-15");
    for (const auto& [quantite, texte] : std::initializer_list<std::pair<double, const char*>>{
             {0, "0.0"}, {1500, "1500.0"}, {0.1, "0.1"}, {1.3333, "1.3333"}})
        EXPECT_EQ(ReglesReception::texteQuantiteCommandee(quantite), QString::fromUtf8(texte)) << quantite;
}

// A typed quantity as it reads and what is sent: "," is a point, empty is 0, 15 for 10 goes
// as typed, and text that is not a number is an error of its field with nothing sent.
TEST_F(ReglesReceptionTest, QuantitesSaisies)
{
    struct Cas {
        const char* texte;
        std::optional<double> lue; // none: refused
    };
    const Cas cas[] = {{"2,5", 2.5}, {"", 0}, {"15", 15}, {"0", 0}, {"1.2.3", std::nullopt}, {"1,2,3", std::nullopt},
                       {".", std::nullopt}};
    for (const Cas& c : cas) {
        ReglesReception r(commande(), false);
        r.setQuantite(0, QString::fromUtf8(c.texte));
        const ReglesReception::Verification v = r.verifier();
        EXPECT_EQ(r.quantite(0), c.lue) << c.texte;
        if (!c.lue) {
            EXPECT_FALSE(v.valide()) << c.texte;
            EXPECT_EQ(v.erreursQuantite.value(0), ReglesReception::erreurQuantite) << c.texte;
            EXPECT_TRUE(v.lignes.isEmpty()) << c.texte;
            EXPECT_EQ(r.montant(0), 0) << c.texte;
            continue;
        }
        ASSERT_TRUE(v.valide()) << c.texte;
        ASSERT_EQ(v.lignes.size(), 3) << c.texte; // every line, whatever its quantity
        EXPECT_EQ(v.lignes[0].qteRecue, *c.lue) << c.texte;
        EXPECT_EQ(r.montant(0), *c.lue * 1500) << c.texte;
    }
}

// The records: one per line in the order's order; an empty price goes as 0 (the product keeps
// its purchase price); an expiry date only for a line given one, and only when the shop keeps
// them; a chosen reception date; a negative quantity refused with the message.
TEST_F(ReglesReceptionTest, Enregistrements)
{
    ReglesReception r(commande(), true);
    r.setPrix(0, QStringLiteral("1 750"));
    r.setPeremption(1, QDate(2027, 1, 31));
    r.setPeremption(2, QDate(2027, 2, 1));
    r.setPeremption(2, std::nullopt); // the cross
    r.dateReception = QDate(2024, 3, 3);
    ReglesReception::Verification v = r.verifier();
    ASSERT_TRUE(v.valide());
    ASSERT_EQ(v.lignes.size(), 3);
    EXPECT_EQ(r.dateReceptionTexte(), "2024-03-03");
    EXPECT_EQ(v.lignes[0].ligneId, 101);
    EXPECT_EQ(v.lignes[0].prixUnitaire, 1750);
    EXPECT_FALSE(v.lignes[0].datePeremption);
    EXPECT_EQ(v.lignes[1].ligneId, 102);
    EXPECT_EQ(v.lignes[1].qteRecue, 2.5);
    EXPECT_EQ(v.lignes[1].datePeremption, QStringLiteral("2027-01-31"));
    EXPECT_EQ(v.lignes[2].ligneId, 103);
    EXPECT_EQ(v.lignes[2].prixUnitaire, 0);
    EXPECT_FALSE(v.lignes[2].datePeremption);

    ReglesReception sans(commande(), false);
    sans.setPeremption(1, QDate(2027, 1, 31));
    for (const StockService::LigneReception& l : sans.verifier().lignes) EXPECT_FALSE(l.datePeremption);

    r.setQuantite(2, QStringLiteral("-1"));
    v = r.verifier();
    EXPECT_EQ(v.message, ReglesReception::messageNegatif);
    EXPECT_TRUE(v.lignes.isEmpty());
    r.setQuantite(2, QStringLiteral("3"));
    r.setPrix(1, QStringLiteral("12a"));
    v = r.verifier();
    EXPECT_EQ(v.erreursPrix.keys(), QList<int>{1});
    EXPECT_TRUE(v.lignes.isEmpty());
}

namespace {

// The form over a window, its callback a fake that keeps what it got and its continuation.
class FormReceptionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppTheme::appliquer(false);
        Horloge::fixer(QDateTime(QDate(2026, 6, 15), QTime(10, 0)));
    }
    void TearDown() override
    {
        if (form) form->close();
        fenetre.reset();
        QApplication::processEvents();
        Horloge::reinitialiser();
    }

    FormReception* ouvrir(bool peremption, QSize taille = {1000, 720})
    {
        fenetre = std::make_unique<QWidget>();
        fenetre->resize(taille);
        fenetre->show();
        form = new FormReception(
            commande(), peremption,
            [this](const QString& date, const QList<StockService::LigneReception>& lignes, SuiteBonCommande s) {
                ++appels;
                dateRecue = date;
                lignesRecues = lignes;
                suite = std::move(s);
            },
            fenetre.get());
        form->open();
        QApplication::processEvents();
        return form;
    }
    template <class T>
    T* vue(const QString& nom) const
    {
        return form->findChild<T*>(nom);
    }
    void saisir(const QString& nom, const QString& texte) const
    {
        QLineEdit* c = vue<QLineEdit>(nom);
        c->selectAll();
        c->insert(texte);
    }
    static void capturerStable(QWidget* w, const QString& nom)
    {
        QTest::qWait(60);
        capturer(w, nom);
    }

    std::unique_ptr<QWidget> fenetre;
    QPointer<FormReception> form;
    int appels = 0;
    QString dateRecue;
    QList<StockService::LigneReception> lignesRecues;
    SuiteBonCommande suite;
};

} // namespace

// Wide with expiry dates and narrow without: prefills, amounts, total; typing 2,5 and
// emptying a field redraw at once; the input filter keeps letters and "-" out.
TEST_F(FormReceptionTest, LargeEtEtroit)
{
    ouvrir(true);
    EXPECT_TRUE(form->disposeeLarge());
    EXPECT_LE(form->boite()->width(), FormReception::largeurMax);
    EXPECT_LE(form->boite()->height(), FormReception::hauteurMax);
    EXPECT_TRUE(vue<QLabel>("titreReception")->text().startsWith("Réceptionner : Brasseries <b>du")); // shown as typed
    EXPECT_EQ(vue<QLabel>("titreReception")->textFormat(), Qt::PlainText);
    EXPECT_EQ(vue<QLineEdit>("quantite_101")->text(), "10.0");
    EXPECT_EQ(vue<QLineEdit>("prix_101")->text(), "1 500");
    EXPECT_EQ(vue<QLabel>("montant_101")->text(), "15" + nbsp + "000" + nbsp + "FCFA");
    EXPECT_EQ(vue<QLabel>("commande_102")->text(), "Cmd : 2.5 kg");
    EXPECT_EQ(vue<QLineEdit>("prix_103")->text(), "");
    EXPECT_EQ(vue<QLabel>("totalFacture")->text(), "Total facturé : 18" + nbsp + "750" + nbsp + "FCFA");
    EXPECT_EQ(vue<ChampDate>("dateReception")->text(), "15/06/2026");
    ASSERT_TRUE(vue<ChampDate>("peremption_101"));
    EXPECT_TRUE(vue<ChampDate>("peremption_101")->estVide());
    EXPECT_FALSE(vue<QToolButton>("effacerPeremption_101")->isVisible());
    capturerStable(form, QStringLiteral("reception_large"));

    QLineEdit* q = vue<QLineEdit>("quantite_101");
    q->selectAll();
    QTest::keyClicks(q, QStringLiteral("2a-,5"));
    EXPECT_EQ(q->text(), "2,5");
    EXPECT_EQ(vue<QLabel>("montant_101")->text(), "3" + nbsp + "750" + nbsp + "FCFA");
    saisir("quantite_101", QString());
    EXPECT_EQ(vue<QLabel>("montant_101")->text(), "0" + nbsp + "FCFA");
    EXPECT_EQ(vue<QLabel>("totalFacture")->text(), "Total facturé : 3" + nbsp + "750" + nbsp + "FCFA");

    form->close();
    ouvrir(false, {480, 600});
    EXPECT_FALSE(form->disposeeLarge());
    EXPECT_FALSE(vue<ChampDate>("peremption_101"));
    EXPECT_LE(form->boite()->width(), 480);
    capturerStable(form, QStringLiteral("reception_etroit"));
}

// "1.2.3" is an error under its field and nothing is sent; once corrected, the callback gets
// today's date and every line; while it runs only the confirm button is blocked (a second
// click sends nothing). A failure keeps every input and says so; the same records go again.
// Then a recorded answer closes the form, and a late second answer is ignored.
TEST_F(FormReceptionTest, ConfirmationEtReponses)
{
    ouvrir(true);
    saisir("quantite_101", QStringLiteral("1.2.3"));
    form->boutonConfirmer()->click();
    EXPECT_EQ(appels, 0);
    EXPECT_EQ(vue<QLabel>("erreurQuantite_101")->text(), ReglesReception::erreurQuantite);
    EXPECT_FALSE(vue<QLabel>("erreurQuantite_101")->isHidden());
    capturerStable(form, QStringLiteral("reception_erreur_quantite"));

    saisir("quantite_101", QStringLiteral("15"));
    EXPECT_TRUE(vue<QLabel>("erreurQuantite_101")->isHidden());
    saisir("prix_103", QStringLiteral("300"));
    form->boutonConfirmer()->click();
    ASSERT_EQ(appels, 1);
    EXPECT_EQ(dateRecue, "2026-06-15");
    ASSERT_EQ(lignesRecues.size(), 3);
    EXPECT_EQ(lignesRecues[0].qteRecue, 15);
    EXPECT_EQ(lignesRecues[0].prixUnitaire, 1500);
    EXPECT_EQ(lignesRecues[2].prixUnitaire, 300);
    EXPECT_TRUE(form->enCours());
    EXPECT_FALSE(form->boutonConfirmer()->isEnabled());
    EXPECT_TRUE(form->boutonConfirmer()->text().isEmpty());
    EXPECT_TRUE(vue<QPushButton>("annuler")->isEnabled());
    EXPECT_TRUE(vue<QPushButton>("fermer")->isEnabled());
    capturerStable(form, QStringLiteral("reception_en_cours"));
    form->confirmer();
    EXPECT_EQ(appels, 1);

    const QList<StockService::LigneReception> premiers = lignesRecues;
    suite({false, {}});
    EXPECT_FALSE(form->enCours());
    EXPECT_TRUE(form->boutonConfirmer()->isEnabled());
    EXPECT_EQ(form->boutonConfirmer()->text(), "Confirmer la réception");
    EXPECT_EQ(form->dernierMessage(), ReglesReception::messageEchec);
    EXPECT_EQ(vue<QLineEdit>("quantite_101")->text(), "15");
    EXPECT_EQ(vue<QLineEdit>("prix_103")->text(), "300");
    EXPECT_TRUE(form->isVisible());
    capturerStable(form, QStringLiteral("reception_echec"));

    form->confirmer();
    ASSERT_EQ(appels, 2);
    ASSERT_EQ(lignesRecues.size(), premiers.size());
    for (int i = 0; i < premiers.size(); ++i) {
        EXPECT_EQ(lignesRecues[i].ligneId, premiers[i].ligneId);
        EXPECT_EQ(lignesRecues[i].qteRecue, premiers[i].qteRecue);
        EXPECT_EQ(lignesRecues[i].prixUnitaire, premiers[i].prixUnitaire);
    }
    // Whatever the refusal says, the form shows its own failure text.
    suite({false, QStringLiteral("Connexion perdue")});
    EXPECT_EQ(form->dernierMessage(), ReglesReception::messageEchec);

    form->confirmer();
    const SuiteBonCommande derniere = suite;
    derniere({true, {}});
    ATTENDRE(form.isNull());
    derniere({false, {}}); // a second answer, after the close: nothing
}

// The expiry date of a line: chosen, shown with its cross, cleared by the cross; the reception
// date chosen; the records follow.
TEST_F(FormReceptionTest, Dates)
{
    ouvrir(true);
    auto* peremption = vue<ChampDate>("peremption_102");
    peremption->setJour(QDate(2027, 1, 31));
    Q_EMIT peremption->jourChoisi();
    auto* croix = vue<QToolButton>("effacerPeremption_102");
    EXPECT_TRUE(croix->isVisible());
    EXPECT_EQ(peremption->text(), "31/01/2027");
    auto* autre = vue<ChampDate>("peremption_103");
    autre->setJour(QDate(2027, 2, 1));
    Q_EMIT autre->jourChoisi();
    capturerStable(form, QStringLiteral("reception_peremption"));
    vue<QToolButton>("effacerPeremption_103")->click();
    EXPECT_TRUE(autre->estVide());
    auto* date = vue<ChampDate>("dateReception");
    date->setJour(QDate(2024, 3, 3));
    Q_EMIT date->jourChoisi();
    EXPECT_EQ(date->text(), "03/03/2024");

    form->confirmer();
    ASSERT_EQ(appels, 1);
    EXPECT_EQ(dateRecue, "2024-03-03");
    EXPECT_FALSE(lignesRecues[0].datePeremption);
    EXPECT_EQ(lignesRecues[1].datePeremption, QStringLiteral("2027-01-31"));
    EXPECT_FALSE(lignesRecues[2].datePeremption);
}

// Closed by "Annuler" while the callback runs: the answer that comes later shows nothing.
TEST_F(FormReceptionTest, FermeePendantLaReception)
{
    ouvrir(false);
    form->confirmer();
    ASSERT_EQ(appels, 1);
    vue<QPushButton>("annuler")->click();
    ATTENDRE(form.isNull());
    suite({false, {}});
    QApplication::processEvents();
    EXPECT_TRUE(fenetre->findChildren<SnackBar*>().isEmpty());
}
