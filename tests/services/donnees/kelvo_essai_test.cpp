#include "services/donnees/kelvo_support.h"
#include "support/base_test.h"

#include "services/donnees/kelvo_import_service.h"
#include "services/donnees/lecteur_mdbtools.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The trial file that scripts/essai_kelvo.sh writes, analysed as the tab analyses it: the
// stand-in tools first on PATH, the real reader over them.
class KelvoEssaiTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(essai.ecrire()); }

    kelvo_support::FichierEssai essai;
    DatabaseServiceTest db;
};

// Every table and column the import needs is there, each list holds what the script wrote
// (the balance at 0 left out), and the rows that a trial is meant to show come through as
// written: accents, a memo over two lines, a sale on credit, an order with its lines.
TEST_F(KelvoEssaiTest, LAnalyseLitToutLeFichier)
{
    KelvoImportService service(db, std::make_unique<LecteurMdbtools>());
    const KelvoAnalyseResultat r = service.analyser(essai.chemin());
    ASSERT_FALSE(r.erreur) << r.erreur->toStdString();
    ASSERT_TRUE(r.analyse);
    const KelvoAnalyse& a = *r.analyse;
    const QList<std::pair<const char*, int>> comptes{
        {"familles", a.nbFamilles}, {"produits", a.nbTarifs}, {"clients", a.nbClients},
        {"fournisseurs", a.nbFournisseurs}, {"crédits clients", a.nbCreditsClients},
        {"dettes fournisseurs", a.nbCreditsFournisseurs}, {"avoirs", a.nbAvoirs}, {"dépenses", a.nbDepenses},
        {"retraits", a.nbRetraitsDef}, {"commandes", a.nbCommandesFournisseur}, {"corrections", a.nbCorrections},
        {"ventes", a.nbOperations}, {"remboursements clients", a.nbRemboursementsClients},
        {"remboursements fournisseurs", a.nbRemboursementsFournisseurs}, {"arrêts", a.nbArrets}};
    const QList<int> attendus{6, 30, 30, 12, 13, 5, 21, 21, 12, 12, 30, 120, 20, 12, 10};
    for (qsizetype i = 0; i < comptes.size(); ++i) EXPECT_EQ(comptes[i].second, attendus[i]) << comptes[i].first;

    const KelvoDonnees& d = *a.donnees;
    EXPECT_EQ(d.familles.first(), QStringLiteral("Bières"));
    EXPECT_EQ(d.tarifs.valeur(14, u"désignation"), QStringLiteral("Vin rouge Côtes 75cl"));
    EXPECT_EQ(d.tarifs.valeur(19, u"Désignation"), QStringLiteral("Gin « London » 70cl"));
    EXPECT_EQ(d.clients.valeur(3, u"NomClient"), QStringLiteral("Restaurant L'Étoile"));
    EXPECT_EQ(d.clients.valeur(3, u"Responsable"), std::nullopt);
    const std::size_t memo = d.depensesComptables.lignes.size() - 1;
    EXPECT_EQ(d.depensesComptables.valeur(memo, u"Designation"), QStringLiteral("Achat de seaux\net de torchons pour le bar"));
    EXPECT_EQ(d.depensesComptables.valeur(memo, u"N°Piece"), std::nullopt);

    int credits = 0;
    for (std::size_t i = 0; i < d.operations.lignes.size(); ++i)
        if (d.operations.valeur(i, u"ModePayement") == QStringLiteral("Crédit")) {
            ++credits;
            EXPECT_EQ(d.operations.valeur(i, u"NomClient"), QStringLiteral("Bar Le Baobab"));
            EXPECT_EQ(d.operations.valeur(i, u"MontantPaye"), QStringLiteral("0"));
        }
    EXPECT_EQ(credits, 1);
    EXPECT_EQ(d.operations.valeur(0, u"HeureOperation"), QStringLiteral("12/30/1899 09:00:00"));
    EXPECT_EQ(d.ventes.lignes.size(), 160u);
    EXPECT_EQ(d.achats.lignes.size(), 36u);
    EXPECT_EQ(d.commandesFournisseur.valeur(0, u"DateOperation"), QStringLiteral("03/11/2025 00:00:00"));
}

} // namespace
