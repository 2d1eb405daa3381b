#include "services/stock/commandes_support.h"

#include "services/clients/edition_solde.h"
#include "services/base/jeton_operation.h"

namespace {

using FournisseurReprisesBd = CommandesBd;
using Reception = StockService::LigneReception;

// A debt or a payment sent again with its token is recorded once and answers as recorded,
// even when the balance no longer allows it; a refused one keeps no token, so the same token
// records it once it is allowed; a token of another kind records nothing.
TEST_F(FournisseurReprisesBd, EntreeRejoueeAvecSonJetonEnregistreeUneFois)
{
    const int f = fournisseur("Brasserie");
    ASSERT_TRUE(fournisseurs->saveTransaction(gerant, f, QStringLiteral("Facture"), QStringLiteral("debit"), 10000));
    struct Cas {
        const char* type;
        double montant;
        double soldeApres;
    };
    for (const Cas& c : {Cas{"debit", 2500, 12500}, Cas{"paiement", 12500, 0}}) {
        SCOPED_TRACE(c.type);
        const QString jeton = JetonOperation::nouveau();
        const QString type = QString::fromUtf8(c.type);
        ASSERT_TRUE(fournisseurs->saveTransaction(gerant, f, QStringLiteral("x"), type, c.montant, jeton));
        EXPECT_TRUE(fournisseurs->saveTransaction(gerant, f, QStringLiteral("x"), type, c.montant, jeton));
        EXPECT_EQ(solde(f), c.soldeApres);
        EXPECT_EQ(nombre("SELECT resultat_id FROM jetons_operation WHERE jeton = :j AND "
                         "type_operation = 'transaction_fournisseur'", {{"j", jeton}}),
                  nombre("SELECT MAX(id) FROM fournisseur_transactions WHERE fournisseur_id = :f", {{"f", f}}));
    }
    EXPECT_EQ(entrees(f).size(), 3);

    // Above the balance: refused, its token not kept; the debt recorded, the same token pays.
    const QString jeton = JetonOperation::nouveau();
    EXPECT_FALSE(fournisseurs->saveTransaction(gerant, f, QStringLiteral("Trop"), QStringLiteral("paiement"), 500, jeton));
    ASSERT_TRUE(fournisseurs->saveTransaction(gerant, f, QStringLiteral("Facture"), QStringLiteral("debit"), 500));
    EXPECT_TRUE(fournisseurs->saveTransaction(gerant, f, QStringLiteral("Trop"), QStringLiteral("paiement"), 500, jeton));
    EXPECT_EQ(solde(f), 0);
    // A token of another kind, or not one at all.
    const QString autre = JetonOperation::nouveau();
    const int a = produit("Bière");
    ASSERT_TRUE(service->enregistrerCommandeDirecte(gerant, QStringLiteral("2026-03-05"), f, {ligne(a, 1, 100)},
                                                    QStringLiteral("credit"), 0, QString(), false, autre));
    EXPECT_FALSE(fournisseurs->saveTransaction(gerant, f, QStringLiteral("x"), QStringLiteral("debit"), 10, autre));
    EXPECT_FALSE(fournisseurs->saveTransaction(gerant, f, QStringLiteral("x"), QStringLiteral("debit"), 10,
                                               QStringLiteral("pas-un-jeton")));
    EXPECT_EQ(solde(f), 100);
    EXPECT_EQ(entrees(f).size(), 6);
}

// The supplier form: an edit names the balance it loaded; an unchanged one keeps the exact
// stored balance and what moved it meanwhile; a creation or a balance change sent again with
// its token is recorded once; an empty contact is stored NULL.
TEST_F(FournisseurReprisesBd, FicheSoldeChargeEtJeton)
{
    FournisseurService::FournisseurSaisi s;
    s.nom = QStringLiteral("ESSAI FOUR Cave");
    s.contact = QStringLiteral("Moussa");
    s.solde = 150.6;
    s.jeton = JetonOperation::nouveau();
    const std::optional<int> id = fournisseurs->saveFournisseur(gerant, s);
    ASSERT_TRUE(id);
    EXPECT_EQ(fournisseurs->saveFournisseur(gerant, s), id);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM fournisseurs WHERE nom = 'ESSAI FOUR Cave'"), 1);
    EXPECT_EQ(solde(*id), 150.6);

    // Loaded at 150.6; a debt recorded elsewhere meanwhile; the unchanged form saved.
    s.id = id;
    s.soldeCharge = 150.6;
    s.jeton = JetonOperation::nouveau();
    ASSERT_TRUE(fournisseurs->saveTransaction(gerant, *id, QStringLiteral("Facture"), QStringLiteral("debit"), 1000));
    s.telephone = QStringLiteral("70 11 22 33");
    ASSERT_EQ(fournisseurs->saveFournisseur(gerant, s), id);
    EXPECT_EQ(lignes("SELECT CAST(solde_credit AS DOUBLE), COALESCE(contact, '∅'), telephone FROM fournisseurs "
                     "WHERE id = :id", {{"id", *id}}),
              QStringList{"1150.6|Moussa|70 11 22 33"});

    // Without the loaded balance an edit cannot tell a changed balance: refused with its
    // message, nothing saved.
    FournisseurService::FournisseurSaisi sansCharge = s;
    sansCharge.soldeCharge.reset();
    sansCharge.solde = 0;
    sansCharge.telephone = QStringLiteral("11");
    try {
        fournisseurs->saveFournisseur(gerant, sansCharge);
        ADD_FAILURE() << "modification sans solde chargé acceptée";
    } catch (const Erreur& e) {
        EXPECT_EQ(e.message(), EditionSolde::messageSansSoldeCharge());
    }
    EXPECT_EQ(lignes("SELECT CAST(solde_credit AS DOUBLE), telephone FROM fournisseurs WHERE id = :id", {{"id", *id}}),
              QStringList{"1150.6|70 11 22 33"});

    // A changed balance sent twice with its token: the second answers the supplier and
    // writes nothing, though a debt moved the balance in between.
    s.soldeCharge = 1150.6;
    s.solde = 0;
    s.contact = QStringLiteral("   ");
    ASSERT_EQ(fournisseurs->saveFournisseur(gerant, s), id);
    ASSERT_TRUE(fournisseurs->saveTransaction(gerant, *id, QStringLiteral("Facture"), QStringLiteral("debit"), 300));
    EXPECT_EQ(fournisseurs->saveFournisseur(gerant, s), id);
    EXPECT_EQ(lignes("SELECT CAST(solde_credit AS DOUBLE), COALESCE(contact, '∅') FROM fournisseurs WHERE id = :id",
                     {{"id", *id}}),
              QStringList{"300|∅"});
    // The balance's entry written once: the opening one, then the change of the form.
    EXPECT_EQ(lignes("SELECT type, CAST(montant AS DOUBLE), motif FROM fournisseur_transactions "
                     "WHERE fournisseur_id = :id AND ref_source = '' AND motif LIKE 'Solde %' ORDER BY id",
                     {{"id", *id}}),
              (QStringList{"debit|150.6|Solde d'ouverture", "annulation|1150.6|Solde modifié sur la fiche"}));
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM jetons_operation WHERE type_operation = 'fiche_fournisseur' AND "
                     "resultat_id = :id", {{"id", *id}}),
              2);
}

// Receive, cancel, delete a product, resume, receive: the deleted product's line keeps nothing
// of the first reception (0 received, amount 0, its unit price), and the order's total is its
// lines'. The writes guarded by the order's status, sent again, answer what they find.
TEST_F(FournisseurReprisesBd, ReceptionsAnnulationsEtReprises)
{
    const int f = fournisseur("Brasserie");
    const int a = produit("Bière");
    const int b = produit("Disparu");
    const std::optional<int> id = service->saveAppro(gerant, f, {ligne(a, 4), ligne(b, 2)}, QString());
    ASSERT_TRUE(id);
    const QList<int> l = lignesCommande(*id);
    const QList<Reception> tout{Reception{l[0], 4, 100, {}}, Reception{l[1], 2, 1000, {}}};
    ASSERT_TRUE(service->recevoirAppro(gerant, *id, QStringLiteral("2026-03-05"), tout, false).success);

    // Sent again: not a success, but found received; nothing moves.
    const StockService::ResultatReception encore =
        service->recevoirAppro(gerant, *id, QStringLiteral("2026-03-05"), tout, false);
    EXPECT_FALSE(encore.success);
    EXPECT_TRUE(encore.dejaRecue);
    EXPECT_EQ(boutique(a), 4);
    EXPECT_EQ(solde(f), 2400);

    ASSERT_EQ(service->annulerCommandeRecueSuivie(gerant, *id), StockService::AnnulationCommande::annulee);
    EXPECT_EQ(service->annulerCommandeRecueSuivie(gerant, *id), StockService::AnnulationCommande::dejaAnnulee);
    EXPECT_FALSE(service->annulerCommandeRecue(gerant, *id));
    EXPECT_EQ(boutique(a), 0);
    EXPECT_EQ(solde(f), 0);

    sql("DELETE FROM tarifs WHERE id = :id", {{"id", b}});
    ASSERT_TRUE(service->reprendreAppro(gerant, *id));
    const StockService::ResultatReception r =
        service->recevoirAppro(gerant, *id, QStringLiteral("2026-03-06"), {Reception{l[0], 3, 100, {}}}, false);
    ASSERT_TRUE(r.success);
    EXPECT_FALSE(r.dejaRecue);
    EXPECT_EQ(lignes("SELECT CAST(qte_recue AS DOUBLE), CAST(prix_unitaire AS DOUBLE), CAST(montant AS DOUBLE), "
                     "COALESCE(pa_precedent, '∅') FROM lignes_approvisionnement WHERE appro_id = :id ORDER BY id",
                     {{"id", *id}}),
              (QStringList{"3|100|300|∅", "0|1000|0|∅"}));
    EXPECT_EQ(nombre("SELECT montant_total - (SELECT SUM(montant) FROM lignes_approvisionnement WHERE appro_id = :id) "
                     "FROM approvisionnements WHERE id = :id", {{"id", *id}}),
              0);
    EXPECT_EQ(solde(f), 300);
    EXPECT_EQ(dette(*id), 300);

    // A pending order, never received, is no "received order" to cancel; nor one absent.
    const std::optional<int> attente = service->saveAppro(gerant, f, {ligne(a, 1)}, QString());
    ASSERT_TRUE(attente);
    EXPECT_EQ(service->annulerCommandeRecueSuivie(gerant, *attente), StockService::AnnulationCommande::echec);
    EXPECT_EQ(service->annulerCommandeRecueSuivie(gerant, *attente + 1000), StockService::AnnulationCommande::echec);
    EXPECT_FALSE(service->recevoirAppro(gerant, *attente + 1000, QStringLiteral("2026-03-06"), {}, false).dejaRecue);
    EXPECT_EQ(service->annulerCommandeRecueSuivie(session(QStringLiteral("caissier")), *id),
              StockService::AnnulationCommande::echec);
}

// A modification sent twice leaves what the first one did: lines, stock, journal, prices,
// entries and balance.
TEST_F(FournisseurReprisesBd, ModificationRepeteeRecritLesMemesLignes)
{
    const int f = fournisseur("Brasserie");
    const int a = produit("Bière");
    const int b = produit("Vin");
    const std::optional<int> id = service->saveAppro(gerant, f, {ligne(a, 10)}, QString());
    ASSERT_TRUE(id);
    ASSERT_TRUE(service->recevoirAppro(gerant, *id, QStringLiteral("2026-03-05"),
                                       {Reception{lignesCommande(*id)[0], 10, 400, {}}}, false)
                    .success);
    const QList<StockService::LigneCommande> nouvelles{ligne(a, 6, 450), ligne(b, 2, 900)};
    const auto etat = [&] {
        return QStringList{lignes("SELECT boisson_id, CAST(qte_recue AS DOUBLE), CAST(montant AS DOUBLE), "
                                  "COALESCE(pa_precedent, '∅') FROM lignes_approvisionnement WHERE appro_id = :id "
                                  "ORDER BY id", {{"id", *id}}).join(QLatin1Char(';')),
                           QStringLiteral("%1 %2 %3 %4").arg(boutique(a)).arg(boutique(b)).arg(prixAchat(a)).arg(prixAchat(b)),
                           journal(a).join(QLatin1Char(';')) + journal(b).join(QLatin1Char(';')),
                           entrees(f).join(QLatin1Char(';')), QString::number(solde(f))};
    };
    ASSERT_TRUE(service->modifierCommandeRecue(gerant, *id, nouvelles));
    const QStringList apres = etat();
    EXPECT_EQ(apres[1], QStringLiteral("6 2 450 900"));
    EXPECT_EQ(apres[4], QStringLiteral("4500"));
    ASSERT_TRUE(service->modifierCommandeRecue(gerant, *id, nouvelles));
    EXPECT_EQ(etat(), apres);
}

} // namespace
