#include "services/stock/commandes_support.h"

#include "services/clients/edition_solde.h"

namespace {

using FournisseurServiceBd = CommandesBd;

// Payments are checked against the balance owed; debits raise it; bad entries are refused
// and write nothing.
TEST_F(FournisseurServiceBd, DettesEtPaiements)
{
    const int f = fournisseur("Brasserie");
    ASSERT_TRUE(fournisseurs->saveTransaction(gerant, f, QStringLiteral("Facture 12"), QStringLiteral("debit"), 100000));
    EXPECT_EQ(solde(f), 100000);
    EXPECT_FALSE(fournisseurs->saveTransaction(gerant, f, QStringLiteral("Trop"), QStringLiteral("paiement"), 150000));
    EXPECT_EQ(solde(f), 100000);
    ASSERT_TRUE(fournisseurs->saveTransaction(gerant, f, QStringLiteral("Solde"), QStringLiteral("paiement"), 100000));
    EXPECT_EQ(solde(f), 0);
    ASSERT_TRUE(fournisseurs->saveTransaction(gerant, f, QStringLiteral("Livraison"), QStringLiteral("debit"), 20000));
    EXPECT_EQ(solde(f), 20000);
    EXPECT_EQ(entrees(f), (QStringList{QStringLiteral("debit|100000|Facture 12||%1").arg(adminId),
                                       QStringLiteral("paiement|100000|Solde||%1").arg(adminId),
                                       QStringLiteral("debit|20000|Livraison||%1").arg(adminId)}));

    struct Cas {
        const char* nom;
        SessionAuth qui;
        int fournisseurId;
        QString type;
        double montant;
    };
    const QList<Cas> refus{
        {"fournisseur absent", gerant, f + 100000, QStringLiteral("paiement"), 10},
        {"dette à un fournisseur absent", gerant, f + 100000, QStringLiteral("debit"), 10},
        {"montant nul", gerant, f, QStringLiteral("debit"), 0},
        {"montant négatif", gerant, f, QStringLiteral("debit"), -5},
        {"montant infini", gerant, f, QStringLiteral("debit"), std::numeric_limits<double>::infinity()},
        {"montant NaN", gerant, f, QStringLiteral("paiement"), std::numeric_limits<double>::quiet_NaN()},
        {"autre type", gerant, f, QStringLiteral("annulation"), 10},
        {"sans le droit", session(QStringLiteral("caissier")), f, QStringLiteral("debit"), 10},
        {"sans utilisateur", SessionAuth{}, f, QStringLiteral("debit"), 10},
    };
    for (const Cas& c : refus) {
        SCOPED_TRACE(c.nom);
        EXPECT_FALSE(fournisseurs->saveTransaction(c.qui, c.fournisseurId, QStringLiteral("x"), c.type, c.montant));
    }
    EXPECT_EQ(solde(f), 20000);
    EXPECT_EQ(entrees(f).size(), 3);
}

// Amounts with more decimals than the columns keep: every entry and order line records its
// amount at the centime and the balance moves by exactly that (the fixture checks at its end
// that every balance equals its entries added up).
TEST_F(FournisseurServiceBd, MontantsAuCentimeEgauxAuSolde)
{
    const int f = fournisseur("Centimes");
    ASSERT_TRUE(fournisseurs->saveTransaction(gerant, f, QStringLiteral("Facture"), QStringLiteral("debit"), 100.005));
    // 100.005 is 100.01 once rounded: it pays the debt off exactly, not above it.
    ASSERT_TRUE(fournisseurs->saveTransaction(gerant, f, QStringLiteral("Solde"), QStringLiteral("paiement"), 100.005));
    EXPECT_FALSE(fournisseurs->saveTransaction(gerant, f, QStringLiteral("Presque rien"), QStringLiteral("debit"), 0.004));
    const int p = produit("Tiers", 0);
    const std::optional<int> id = service->enregistrerCommandeDirecte(
        gerant, QStringLiteral("2026-03-02"), f, {ligne(p, 0.3333, 1001), ligne(p, 0.3333, 1001), ligne(p, 0.3333, 1001)},
        QStringLiteral("cash"), 500.005, QString(), false, QString());
    ASSERT_TRUE(id);
    EXPECT_EQ(lignes("SELECT montant FROM lignes_approvisionnement WHERE appro_id = :id", {{"id", *id}}),
              (QStringList{"333.63", "333.63", "333.63"}));
    EXPECT_EQ(lignes("SELECT montant_total FROM approvisionnements WHERE id = :id", {{"id", *id}}),
              QStringList{"1000.89"});
    EXPECT_EQ(lignes("SELECT type, montant FROM fournisseur_transactions WHERE fournisseur_id = :f ORDER BY id",
                     {{"f", f}}),
              (QStringList{"debit|100.01", "paiement|100.01", "debit|1000.89", "paiement|500.01"}));
    EXPECT_EQ(lignes("SELECT solde_credit FROM fournisseurs WHERE id = :f", {{"f", f}}), QStringList{"500.88"});
    EXPECT_TRUE(ecartsSoldes().isEmpty());
}

// Creation, edit and deactivation: an edit names the balance its form loaded, replaces the
// balance only when the user changed it and nobody moved it since, and every balance typed is
// an entry of the account (the fixture checks that the entries add up to each balance).
TEST_F(FournisseurServiceBd, FicheEtSolde)
{
    // The message of the Erreur a save throws, empty when it throws nothing.
    const auto refus = [&](const FournisseurService::FournisseurSaisi& saisie) {
        try {
            fournisseurs->saveFournisseur(gerant, saisie);
        } catch (const Erreur& e) {
            return e.message();
        }
        return QString();
    };
    FournisseurService::FournisseurSaisi s;
    s.nom = QStringLiteral("ESSAI FOUR Cave");
    s.contact = QStringLiteral("Moussa");
    s.solde = 5000;
    const std::optional<int> id = fournisseurs->saveFournisseur(gerant, s);
    ASSERT_TRUE(id);
    EXPECT_EQ(solde(*id), 5000);
    EXPECT_EQ(lignes("SELECT actif, contact FROM fournisseurs WHERE id = :id", {{"id", *id}}), QStringList{"1|Moussa"});

    // The form loaded 5 000; a debt is recorded meanwhile; an edit that leaves the balance
    // as loaded keeps that debt.
    ASSERT_TRUE(fournisseurs->saveTransaction(gerant, *id, QStringLiteral("Facture"), QStringLiteral("debit"), 1000));
    s.id = id;
    s.telephone = QStringLiteral("77 000 00 00");
    s.soldeCharge = 5000;
    ASSERT_EQ(fournisseurs->saveFournisseur(gerant, s), id);
    EXPECT_EQ(solde(*id), 6000);
    const QString fiche = QStringLiteral("6000|77 000 00 00");
    const auto stocke = [&] {
        return lignes("SELECT CAST(solde_credit AS DOUBLE), telephone FROM fournisseurs WHERE id = :id", {{"id", *id}});
    };
    // Refused with the message to show, the other fields too: a changed balance on a stale
    // form, and an edit without the balance it loaded (even one leaving the balance alone).
    struct Refus {
        const char* nom;
        std::optional<double> charge;
        double solde;
        QString message;
    };
    for (const Refus& r : {Refus{"formulaire périmé", 5000, 0, EditionSolde::messageSoldeChange()},
                           Refus{"sans solde chargé", std::nullopt, 0, EditionSolde::messageSansSoldeCharge()},
                           Refus{"sans solde chargé, solde inchangé", std::nullopt, 6000,
                                 EditionSolde::messageSansSoldeCharge()}}) {
        SCOPED_TRACE(r.nom);
        FournisseurService::FournisseurSaisi refuse = s;
        refuse.soldeCharge = r.charge;
        refuse.solde = r.solde;
        refuse.telephone = QStringLiteral("11");
        EXPECT_EQ(refus(refuse), r.message);
        EXPECT_EQ(stocke(), QStringList{fiche});
    }
    // On a fresh form it replaces the balance, through one entry of the difference.
    s.soldeCharge = 6000;
    s.solde = 250.5;
    ASSERT_EQ(fournisseurs->saveFournisseur(gerant, s), id);
    EXPECT_EQ(solde(*id), 250.5);
    s.soldeCharge = 250.5;
    s.solde = 1000;
    ASSERT_EQ(fournisseurs->saveFournisseur(gerant, s), id);
    EXPECT_EQ(solde(*id), 1000);
    EXPECT_EQ(entrees(*id), (QStringList{QStringLiteral("debit|5000|Solde d'ouverture||%1").arg(adminId),
                                         QStringLiteral("debit|1000|Facture||%1").arg(adminId),
                                         QStringLiteral("annulation|5749.5|Solde modifié sur la fiche||%1").arg(adminId),
                                         QStringLiteral("debit|749.5|Solde modifié sur la fiche||%1").arg(adminId)}));

    EXPECT_FALSE(fournisseurs->saveFournisseur(session(QStringLiteral("caissier")), s));
    s.id = *id + 100000;
    EXPECT_FALSE(fournisseurs->saveFournisseur(gerant, s));
    s.id.reset();
    s.nom = QStringLiteral("  ");
    EXPECT_FALSE(fournisseurs->saveFournisseur(gerant, s));

    // Deactivated: out of the list, its entries and orders kept.
    const int a = produit("Bière");
    ASSERT_TRUE(service->saveAppro(gerant, *id, {ligne(a, 1)}, QString()));
    EXPECT_FALSE(fournisseurs->supprimerFournisseur(session(QStringLiteral("caissier")), *id, 1000));
    ASSERT_TRUE(fournisseurs->supprimerFournisseur(gerant, *id, 1000));
    const std::optional<FournisseurService::Donnees> d = fournisseurs->getData();
    ASSERT_TRUE(d);
    for (const Fournisseur& x : d->fournisseurs) EXPECT_NE(x.id, *id);
    ASSERT_EQ(d->appros.size(), 1);
    EXPECT_EQ(d->appros.first().fournisseur_nom, QStringLiteral("ESSAI FOUR Cave"));
    ASSERT_EQ(d->appros.first().lignes.size(), 1);
    EXPECT_EQ(d->appros.first().lignes.first().produit_nom, QStringLiteral("ESSAI STOCK Bière"));
    const std::optional<QList<FournisseurTransaction>> t = fournisseurs->getTransactions();
    ASSERT_TRUE(t);
    ASSERT_EQ(t->size(), 4);
    EXPECT_EQ(t->first().fournisseur_nom, QStringLiteral("ESSAI FOUR Cave"));
    EXPECT_EQ(t->first().agent_nom, QStringLiteral("Admin"));
}

// A supplier whose balance is not 0, owed or owing, is deactivated only with its balance
// confirmed at the centime; one at 0 needs nothing. A confirmation made before a debt or a
// payment recorded meanwhile is refused with the new balance, and nothing else moves.
TEST_F(FournisseurServiceBd, DesactivationDUnSoldeConfirme)
{
    const int owed = fournisseur("Brakina");
    ASSERT_TRUE(fournisseurs->saveTransaction(gerant, owed, QStringLiteral("Facture"), QStringLiteral("debit"), 16737.07));
    FournisseurService::FournisseurSaisi avance;
    avance.nom = QStringLiteral("ESSAI FOUR Avance");
    avance.solde = -500; // the supplier owes the shop
    const std::optional<int> owing = fournisseurs->saveFournisseur(gerant, avance);
    ASSERT_TRUE(owing);
    const int nul = fournisseur("Réglé");
    const auto actif = [&](int f) { return nombre("SELECT actif FROM fournisseurs WHERE id = :id", {{"id", f}}); };
    // The refusal's message, empty when deactivated.
    const auto desactiver = [&](int f, std::optional<double> confirme) -> std::optional<QString> {
        try {
            if (fournisseurs->supprimerFournisseur(gerant, f, confirme)) return QString();
            return std::nullopt;
        } catch (const Erreur& e) {
            return e.message();
        }
    };
    struct Cas {
        const char* nom;
        int fournisseur;
        std::optional<double> confirme;
        std::optional<QString> attendu; // empty: deactivated
    };
    const QString aConfirmer = FournisseurService::messageSoldeAConfirmer(16737.07, std::nullopt);
    EXPECT_TRUE(aConfirmer.contains(QStringLiteral("16\u00A0737\u00A0FCFA"))) << aConfirmer.toStdString();
    const Cas cas[] = {
        {"dû, sans confirmation", owed, std::nullopt, aConfirmer},
        {"dû, confirmé à 0", owed, 0, aConfirmer},
        {"dû, un centime de moins", owed, 16737.06, FournisseurService::messageSoldeAConfirmer(16737.07, 16737.06)},
        {"dû, confirmé non fini", owed, std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {"avance, sans confirmation", *owing, std::nullopt, FournisseurService::messageSoldeAConfirmer(-500, std::nullopt)},
        {"avance, confirmée", *owing, -500, QString()},
        {"soldé, sans confirmation", nul, std::nullopt, QString()},
        {"absent", owed + 100000, 0, std::nullopt},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(desactiver(c.fournisseur, c.confirme), c.attendu);
    }
    EXPECT_EQ(actif(owed), 1);
    EXPECT_EQ(actif(*owing), 0);
    EXPECT_EQ(actif(nul), 0);

    // Confirmed at 16 737,07, then 737,07 paid elsewhere before the deactivation is sent.
    ASSERT_TRUE(fournisseurs->saveTransaction(gerant, owed, QStringLiteral("Acompte"), QStringLiteral("paiement"), 737.07));
    EXPECT_EQ(desactiver(owed, 16737.07), FournisseurService::messageSoldeAConfirmer(16000, 16737.07));
    EXPECT_TRUE(FournisseurService::messageSoldeAConfirmer(16000, 16737.07).contains(QStringLiteral("maintenant")));
    EXPECT_EQ(actif(owed), 1);
    EXPECT_EQ(desactiver(owed, 16000), QString());
    EXPECT_EQ(actif(owed), 0);
    EXPECT_EQ(solde(owed), 16000); // the balance and its entries stay
    EXPECT_EQ(ecartsSoldes(), QStringList());
    const std::optional<FournisseurService::Donnees> d = fournisseurs->getData();
    ASSERT_TRUE(d);
    for (const Fournisseur& f : d->fournisseurs) EXPECT_TRUE(f.id != owed && f.id != *owing && f.id != nul);
}

// Values the columns cannot hold, sent past the form's own checks: the server's refusal names
// the field by the form's label, and nothing is written, for a creation as for an edit.
TEST_F(FournisseurServiceBd, ValeurRefuseeParSaColonneNommeLeChamp)
{
    const auto refus = [&](const FournisseurService::FournisseurSaisi& saisie) {
        try {
            fournisseurs->saveFournisseur(gerant, saisie);
        } catch (const Erreur& e) {
            return e.message();
        }
        return QString();
    };
    const int f = fournisseur(QStringLiteral("Sibra"));
    struct Cas {
        const char* nom;
        std::function<void(FournisseurService::FournisseurSaisi&)> changer;
        QString message;
    };
    const Cas cas[] = {
        {"nom", [](FournisseurService::FournisseurSaisi& s) { s.nom = QString(151, QLatin1Char('n')); },
         QStringLiteral("« Nom » : 150 caractères au plus")},
        {"téléphone", [](FournisseurService::FournisseurSaisi& s) { s.telephone = QString(31, QLatin1Char('7')); },
         QStringLiteral("« Téléphone » : 30 caractères au plus")},
        {"e-mail", [](FournisseurService::FournisseurSaisi& s) { s.email = QString(151, QLatin1Char('e')); },
         QStringLiteral("« Email » : 150 caractères au plus")},
    };
    const QStringList avant = lignes("SELECT id, nom, COALESCE(telephone, ''), COALESCE(email, '') FROM fournisseurs");
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        FournisseurService::FournisseurSaisi creation;
        creation.nom = QStringLiteral("ESSAI FOUR Refus");
        creation.solde = 100;
        c.changer(creation);
        EXPECT_EQ(refus(creation), c.message);
        FournisseurService::FournisseurSaisi edition;
        edition.id = f;
        edition.nom = QStringLiteral("ESSAI FOUR Sibra");
        edition.solde = solde(f);
        edition.soldeCharge = solde(f);
        c.changer(edition);
        EXPECT_EQ(refus(edition), c.message);
    }
    EXPECT_EQ(lignes("SELECT id, nom, COALESCE(telephone, ''), COALESCE(email, '') FROM fournisseurs"), avant);
}

// Reads: the orders with their lines, one order for printing, and one supplier's history of
// entries and orders, newest first.
TEST_F(FournisseurServiceBd, LecturesEtHistorique)
{
    const int f = fournisseur("Brasserie");
    std::optional<FournisseurService::Donnees> vide = fournisseurs->getData();
    ASSERT_TRUE(vide);
    EXPECT_TRUE(vide->appros.isEmpty());

    const int a = produit("Bière");
    const std::optional<int> commande = service->saveAppro(gerant, f, {ligne(a, 3), ligne(a, 2)}, QString());
    ASSERT_TRUE(commande);
    sql("UPDATE approvisionnements SET created_at = '2026-01-01 10:00:00' WHERE id = :id", {{"id", *commande}});
    const std::optional<int> directe = service->enregistrerCommandeDirecte(
        gerant, QStringLiteral("2026-02-01"), f, {ligne(a, 1, 900)}, QStringLiteral("cash"), 0,
        QStringLiteral("Livraison du matin"), false, QString());
    ASSERT_TRUE(directe);
    sql("UPDATE approvisionnements SET created_at = '2026-02-01 10:00:00' WHERE id = :id", {{"id", *directe}});
    sql("UPDATE fournisseur_transactions SET created_at = '2026-02-01 10:00:00' WHERE fournisseur_id = :f", {{"f", f}});

    const std::optional<StockAppro> lu = fournisseurs->getStockApproById(*commande);
    ASSERT_TRUE(lu);
    EXPECT_EQ(lu->lignes.size(), 2);
    EXPECT_EQ(lu->date_commande, QStringLiteral("2026-01-01"));
    EXPECT_FALSE(fournisseurs->getStockApproById(*directe + 1000));

    QStringList historique;
    for (const LigneSql& l : fournisseurs->getHistoriqueComplet(f)) {
        QStringList v;
        for (int i = 0; i < l.taille(); ++i) v << l.valeur(i).value_or(QStringLiteral("∅"));
        historique << v.join(QLatin1Char('|'));
    }
    EXPECT_EQ(historique,
              (QStringList{"2026-02-01 10:00:00|commande|900.00|Livraison du matin||Awa Admin",
                           "2026-02-01 10:00:00|debit|900.00|Commande directe (marchandise reçue)|APPRO-"
                               + QString::number(*directe) + "|Admin",
                           "2026-01-01 10:00:00|commande|0.00|Commande #" + QString::number(*commande) + "||–"}));
}

} // namespace
