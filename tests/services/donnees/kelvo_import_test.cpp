// The Kelvo import's driver against the test server, over its categories and products
// phases: one transaction kept or dropped, a cancel waiting for the decision, errors that end
// the import, a row held by another station, a server gone silent, a commit without answer
// retried with its token, and the cadence of the progress reports.

#include "services/base/jetons_support.h"
#include "services/donnees/kelvo_support.h"

#include "services/base/auth_service.h"
#include "services/base/jeton_operation.h"
#include "services/vente/historique_mouvements_service.h"
#include "services/fournisseurs/fournisseur_service.h"
#include "core/utils/montant.h"
#include "documents/versements_fournisseurs_pdf.h"

#include <QElapsedTimer>

#include <future>
#include <thread>

namespace {

const QStringList colonnesTarifs{"CodeProduit", "Désignation", "Famille",      "Prix_Achat",
                                 "Prix_unitaire", "Prix_Revendeur", "Qté_Boutique", "Qté_Magasin"};

class KelvoImportBd : public JetonsOperationBd {
protected:
    void SetUp() override
    {
        JetonsOperationBd::SetUp();
        effacer();
        session.userId = gerant;
        session.role = QStringLiteral("gerant");
        session.permissions = {1206};
        alignerCompte(session);
    }
    void TearDown() override
    {
        if (root) effacer();
        JetonsOperationBd::TearDown();
    }
    void effacer() { sql("DELETE FROM categories WHERE nom LIKE 'ESSAI KELVO %'"); }

    // `familles` categories and `produits` products, all prefixed so that the fixture clears them.
    static KelvoAnalyse donnees(int familles, int produits, const QString& famille = QStringLiteral("ESSAI KELVO Famille"))
    {
        KelvoDonnees d;
        for (int i = 1; i <= familles; ++i) d.familles << QStringLiteral("%1 %2").arg(famille).arg(i);
        d.tarifs = kelvo_support::table(colonnesTarifs);
        for (int i = 1; i <= produits; ++i)
            d.tarifs.lignes.push_back({QString::number(9000 + i), QStringLiteral("ESSAI VENTE Kelvo %1").arg(i),
                                       QStringLiteral("ESSAI KELVO Famille 1"), QStringLiteral("400"),
                                       QStringLiteral("600,5"), std::nullopt, QStringLiteral("12"), QStringLiteral("0")});
        return kelvo_support::analyse(std::move(d));
    }
    static KelvoImportOptions seulement(bool categories, bool produits)
    {
        KelvoImportOptions o = kelvo_support::aucunePhase();
        o.categories = categories;
        o.produits = produits;
        return o;
    }
    static QStringList libelles(const KelvoImportResult& r)
    {
        QStringList l;
        for (const auto& [libelle, resultat] : r.resultats) l << libelle;
        return l;
    }
    static const ImportResult* resultatDe(const KelvoImportResult& r, const char* libelle)
    {
        for (const auto& [l, resultat] : r.resultats)
            if (l == QString::fromUtf8(libelle)) return &resultat;
        return nullptr;
    }

    // What another connection sees: categories, products, import tokens.
    QString visible()
    {
        return QStringLiteral("%1 catégories, %2 produits, %3 jetons")
            .arg(compter("categories WHERE nom LIKE 'ESSAI KELVO %'"))
            .arg(compter("tarifs WHERE nom LIKE 'ESSAI VENTE Kelvo %'"))
            .arg(compter("jetons_operation WHERE type_operation = 'import_kelvo'"));
    }

    // The id of the import's connection while its statement starting with `debut` runs.
    std::optional<qint64> connexionEnCours(const char* debut)
    {
        std::optional<qint64> id;
        attendre([&] {
            const ValeurTexte v = valeur("SELECT ID FROM information_schema.PROCESSLIST WHERE USER = 'tarmelon_user' "
                                         "AND INFO LIKE CONCAT(:debut, '%') LIMIT 1",
                                         {{"debut", QString::fromUtf8(debut)}});
            if (v) id = v->toLongLong();
            return id.has_value();
        });
        return id;
    }

    SessionAuth session;
    const KelvoImportService::Progression sansSuivi = [](const QString&, int, int) {};
};

// Every phase off: the transaction opens and commits with the token alone.
TEST_F(KelvoImportBd, ToutesOptionsDesactivees)
{
    KelvoImportService service(*db);
    const QString jeton = JetonOperation::nouveau();
    const KelvoImportResult r = service.importer(session, donnees(3, 3), kelvo_support::aucunePhase(), jeton, sansSuivi);
    EXPECT_FALSE(r.messageErreur.has_value()) << r.messageErreur->toStdString();
    EXPECT_TRUE(r.resultats.isEmpty());
    EXPECT_EQ(r.totalInseres(), 0);
    EXPECT_EQ(r.totalIgnores(), 0);
    EXPECT_FALSE(r.annule);
    EXPECT_FALSE(r.issueInconnue);
    EXPECT_FALSE(service.enAttenteDecision());
    EXPECT_EQ(lignes("SELECT type_operation, resultat_id FROM jetons_operation WHERE jeton = :j", {{"j", jeton}}),
              QStringList{"import_kelvo|0"});
    EXPECT_EQ(visible(), "0 catégories, 0 produits, 1 jetons");
    // Nothing waits: keeping or dropping does nothing.
    EXPECT_NO_THROW(service.finaliserGarder());
    EXPECT_NO_THROW(service.finaliserSupprimer());
}

// The progress callback goes with the import: a callback that holds the service (as the tab's
// does) does not keep it alive afterwards.
TEST_F(KelvoImportBd, LeSuiviNeRetientPasLeService)
{
    auto service = std::make_shared<KelvoImportService>(*db);
    const std::weak_ptr<KelvoImportService> suivi = service;
    KelvoImportOptions options = kelvo_support::aucunePhase();
    options.categories = true;
    const KelvoImportResult r = service->importer(session, donnees(2, 0), options, JetonOperation::nouveau(),
                                                  [service](const QString&, int, int) { (void)service; });
    ASSERT_FALSE(r.messageErreur.has_value()) << r.messageErreur->toStdString();
    service.reset();
    EXPECT_TRUE(suivi.expired());
}

// A cancel from the progress of phase 4 at its 20th row: phase 4 stops there, the later
// phases are skipped, and nothing is seen elsewhere until the decision, which keeps or
// drops all of it.
TEST_F(KelvoImportBd, AnnulationEnPhase4GardeeOuSupprimee)
{
    for (const bool garder : {true, false}) {
        SCOPED_TRACE(garder ? "gardé" : "supprimé");
        KelvoImportService service(*db);
        KelvoImportService::Bornes bornes;
        bornes.cadenceProgressionMs = 0; // every row reported
        service.definirBornes(bornes);
        const QString jeton = JetonOperation::nouveau();
        QStringList suivi;
        const KelvoImportResult r = service.importer(session, donnees(5, 40), KelvoImportOptions{}, jeton,
                                                     [&](const QString& phase, int faits, int total) {
                                                         if (phase == QStringLiteral("Produits") && faits == 20) {
                                                             service.demanderAnnulation();
                                                             service.demanderAnnulation();
                                                         }
                                                         if (faits == 0 || faits == total || faits == 20)
                                                             suivi << QStringLiteral("%1 %2/%3").arg(phase).arg(faits).arg(total);
                                                     });
        EXPECT_TRUE(r.annule);
        EXPECT_FALSE(r.messageErreur.has_value()) << r.messageErreur->toStdString();
        EXPECT_EQ(libelles(r), (QStringList{"Catégories", "Fournisseurs", "Clients", "Produits"}));
        ASSERT_NE(resultatDe(r, "Produits"), nullptr);
        EXPECT_EQ(resultatDe(r, "Produits")->inseres, 20);
        EXPECT_EQ(resultatDe(r, "Catégories")->inseres, 5);
        EXPECT_EQ(suivi.filter(QStringLiteral("Produits")), (QStringList{"Produits 0/40", "Produits 20/40"}));
        EXPECT_TRUE(service.enAttenteDecision());
        EXPECT_EQ(visible(), "0 catégories, 0 produits, 0 jetons") << "seen before the decision";

        // A second import while this one waits is refused, and writes nothing.
        const KelvoImportResult second = service.importer(session, donnees(1, 0), KelvoImportOptions{}, {}, sansSuivi);
        EXPECT_TRUE(second.messageErreur.has_value());
        EXPECT_TRUE(service.enAttenteDecision());

        if (garder) {
            service.finaliserGarder();
            EXPECT_EQ(visible(), "5 catégories, 20 produits, 1 jetons");
            EXPECT_EQ(lignes("SELECT resultat_id FROM jetons_operation WHERE jeton = :j", {{"j", jeton}}), QStringList{"25"});
            EXPECT_EQ(lignes("SELECT code_barre, categorie, prix_achat, pv_standard, pv_special2, stock_actuel FROM tarifs "
                             "WHERE nom = 'ESSAI VENTE Kelvo 20'"),
                      QStringList{"9020|ESSAI KELVO Famille 1|400.00|600.50|0.00|12.0000"});
        } else {
            service.finaliserSupprimer();
            EXPECT_EQ(visible(), "0 catégories, 0 produits, 0 jetons");
        }
        EXPECT_FALSE(service.enAttenteDecision());
        EXPECT_NO_THROW(service.finaliserGarder()); // nothing waits any more
        effacer();
        sql("DELETE FROM tarifs WHERE nom LIKE 'ESSAI VENTE %'");
        sql("DELETE FROM jetons_operation");
    }
}

// A drop asked while the import runs (its tab destroyed): the import stops at its next row
// and rolls itself back, and nothing waits for a decision.
TEST_F(KelvoImportBd, SuppressionPendantLImport)
{
    KelvoImportService service(*db);
    KelvoImportService::Bornes bornes;
    bornes.cadenceProgressionMs = 0;
    service.definirBornes(bornes);
    const KelvoImportResult r = service.importer(session, donnees(3, 10), seulement(true, true), {},
                                                 [&](const QString& phase, int faits, int) {
                                                     if (phase == QStringLiteral("Produits") && faits == 4)
                                                         service.finaliserSupprimer();
                                                 });
    EXPECT_FALSE(r.annule);
    EXPECT_EQ(r.messageErreur, std::optional<QString>(QStringLiteral("Import abandonné : rien n'a été enregistré.")));
    EXPECT_EQ(libelles(r), (QStringList{"Catégories", "Produits"}));
    EXPECT_FALSE(service.enAttenteDecision());
    EXPECT_EQ(visible(), "0 catégories, 0 produits, 0 jetons");
}

// The import's connection is killed while phase 4 waits on the products table: the
// transaction is gone, the import ends, and phase 1's categories go with it.
TEST_F(KelvoImportBd, TransactionPerdueEnPhase4)
{
    KelvoImportService service(*db);
    auto verrou = ServeurTest::actuel().connexionRoot();
    verrou->execute(QStringLiteral("LOCK TABLES tarifs WRITE"));
    KelvoImportResult r;
    std::thread fil([&] { r = service.importer(session, donnees(3, 4), seulement(true, true), {}, sansSuivi); });
    const std::optional<qint64> importeur = connexionEnCours("SELECT id FROM tarifs");
    if (importeur) sql(QStringLiteral("KILL CONNECTION %1").arg(*importeur)); // a number read from the server
    fil.join();
    verrou->execute(QStringLiteral("UNLOCK TABLES"));
    ASSERT_TRUE(importeur.has_value());
    EXPECT_EQ(r.messageErreur, std::optional<QString>(DatabaseService::messageConnexionPerdue()));
    EXPECT_FALSE(r.issueInconnue);
    EXPECT_FALSE(r.annule);
    EXPECT_EQ(libelles(r), QStringList{"Catégories"});
    EXPECT_FALSE(service.enAttenteDecision());
    EXPECT_EQ(visible(), "0 catégories, 0 produits, 0 jetons");
}

// A category held by another station's uncommitted insert until the import has ended: that
// row fails alone at the import's 5 s lock wait, the others are written and committed. (Names
// of this run alone: a name deleted by an earlier run, not yet purged, would make its
// neighbour's insert wait too.)
TEST_F(KelvoImportBd, LigneRetenueParUnAutrePosteEchoueSeule)
{
    KelvoImportService service(*db);
    const QString famille = QStringLiteral("ESSAI KELVO ") + JetonOperation::nouveau();
    auto autre = ServeurTest::actuel().connexionRoot();
    autre->execute(QStringLiteral("START TRANSACTION"));
    autre->execute(QStringLiteral("INSERT INTO categories (nom) VALUES (:nom)"), {{QStringLiteral("nom"), famille + " 2"}});
    // The row goes when the import has ended, or after 30 s should the import wait for it: then
    // the row would be written, and the result would say so.
    std::promise<void> importFini;
    std::thread liberation([&, fin = importFini.get_future()] {
        fin.wait_for(std::chrono::seconds(30));
        autre->execute(QStringLiteral("ROLLBACK"));
    });
    QElapsedTimer chrono;
    chrono.start();
    const KelvoImportResult r = service.importer(session, donnees(3, 2, famille), seulement(true, true), {}, sansSuivi);
    const qint64 duree = chrono.elapsed();
    importFini.set_value();
    liberation.join();
    EXPECT_FALSE(r.messageErreur.has_value()) << r.messageErreur->toStdString();
    const ImportResult* categories = resultatDe(r, "Catégories");
    ASSERT_NE(categories, nullptr);
    EXPECT_EQ(categories->inseres, 2);
    ASSERT_EQ(categories->erreurs.size(), 1);
    EXPECT_TRUE(categories->erreurs.first().startsWith(
        famille + QStringLiteral(" 2 : Écriture refusée : un autre poste tient ces données depuis trop longtemps.")))
        << categories->erreurs.first().toStdString();
    EXPECT_EQ(resultatDe(r, "Produits")->inseres, 2);
    EXPECT_GE(duree, 4'500) << "refused before the 5 s lock wait";
    EXPECT_EQ(visible(), "2 catégories, 2 produits, 1 jetons");
}

// The server falls silent mid-import (the relay passes nothing more): the read limit of 2 s
// ends the import, which keeps nothing. (The bound below only tells the import's 2 s limit from
// the default two minutes, which a load does not bridge.)
TEST_F(KelvoImportBd, ServeurMuetEnCoursDImport)
{
    KelvoImportService service(*parProxy);
    KelvoImportService::Bornes bornes;
    bornes.lectureSecondes = 2;
    bornes.cadenceProgressionMs = 0;
    service.definirBornes(bornes);
    QElapsedTimer chrono;
    const KelvoImportResult r = service.importer(session, donnees(2, 10), seulement(true, true), {},
                                                 [&](const QString& phase, int faits, int) {
                                                     if (phase == QStringLiteral("Produits") && faits == 3) {
                                                         proxy->taire();
                                                         chrono.start();
                                                     }
                                                 });
    const qint64 duree = chrono.elapsed();
    proxy->couper();
    proxy->taire(false);
    ASSERT_TRUE(chrono.isValid());
    EXPECT_LT(duree, 30'000) << "not ended by the read limit";
    EXPECT_EQ(r.messageErreur, std::optional<QString>(DatabaseService::messageConnexionPerdue()));
    EXPECT_FALSE(r.issueInconnue);
    EXPECT_FALSE(service.enAttenteDecision());
    EXPECT_EQ(visible(), "0 catégories, 0 produits, 0 jetons");
}

// The final COMMIT is held on the server and the connection cut under it: the outcome is
// unknown. The retry with the same token records the import once.
TEST_F(KelvoImportBd, CommitSansReponsePuisReessai)
{
    KelvoImportService service(*parProxy);
    const QString jeton = JetonOperation::nouveau();
    std::optional<KelvoImportResult> premier;
    retenirLesCommits();
    std::thread fil([&] { premier = service.importer(session, donnees(2, 3), seulement(true, true), jeton, sansSuivi); });
    const bool retenu = attendreCommitRetenu();
    proxy->couper();
    fil.join();
    libererLesCommits();
    ASSERT_TRUE(retenu);
    ASSERT_TRUE(premier.has_value());
    EXPECT_TRUE(premier->issueInconnue);
    EXPECT_EQ(premier->messageErreur, std::optional<QString>(ErreurBd::messageIssueInconnue()));
    EXPECT_FALSE(service.enAttenteDecision());

    const KelvoImportResult reprise = service.importer(session, donnees(2, 3), seulement(true, true), jeton, sansSuivi);
    EXPECT_FALSE(reprise.issueInconnue);
    if (reprise.messageErreur) {
        EXPECT_EQ(*reprise.messageErreur, QStringLiteral("Cet import a déjà été enregistré."));
        EXPECT_TRUE(reprise.resultats.isEmpty());
    }
    EXPECT_EQ(visible(), "2 catégories, 3 produits, 1 jetons");
    EXPECT_EQ(nombre("SELECT COUNT(DISTINCT nom) FROM tarifs WHERE nom LIKE 'ESSAI VENTE Kelvo %'"), 3);
}

// A cancelled import's decision sent on a connection that breaks: a COMMIT without answer
// is an unknown outcome (and was recorded here), a ROLLBACK without answer a drop.
TEST_F(KelvoImportBd, DecisionSansReponse)
{
    KelvoImportService service(*parProxy);
    KelvoImportService::Bornes bornes;
    bornes.cadenceProgressionMs = 0;
    service.definirBornes(bornes);
    const auto annulerALaPremiere = [&](const QString&, int faits, int) {
        if (faits == 1) service.demanderAnnulation();
    };

    ASSERT_TRUE(service.importer(session, donnees(2, 0), seulement(true, true), {}, annulerALaPremiere).annule);
    proxy->couper();
    EXPECT_NO_THROW(service.finaliserSupprimer());
    EXPECT_FALSE(service.enAttenteDecision());
    EXPECT_EQ(visible(), "0 catégories, 0 produits, 0 jetons");

    ASSERT_TRUE(service.importer(session, donnees(2, 0), seulement(true, true), {}, annulerALaPremiere).annule);
    const std::optional<ErreurBd> erreur = couperPendantLeCommit([&] { service.finaliserGarder(); });
    ASSERT_TRUE(erreur.has_value());
    EXPECT_TRUE(erreur->issueInconnue());
    EXPECT_FALSE(service.enAttenteDecision());
    EXPECT_TRUE(attendre([&] { return visible() == QStringLiteral("1 catégories, 0 produits, 1 jetons"); })) << visible().toStdString();
}

// A phase of 5,000 rows: its first and last reports, and in between at most one per 100 ms
// of the import's run (a slow machine only allows more). With a cadence longer than the
// import, only each phase's first and last report go out, the last one not lost.
TEST_F(KelvoImportBd, ProgressionCadencee)
{
    KelvoImportService service(*db);
    QList<std::tuple<QString, int, int>> rendus;
    const KelvoImportService::Progression garder = [&](const QString& phase, int faits, int total) {
        rendus.append({phase, faits, total});
    };
    QElapsedTimer chrono;
    chrono.start();
    const KelvoImportResult r = service.importer(session, donnees(5'000, 0), seulement(true, true), {}, garder);
    const qint64 duree = chrono.elapsed();
    EXPECT_FALSE(r.messageErreur.has_value()) << r.messageErreur->toStdString();
    ASSERT_GE(rendus.size(), 3);
    EXPECT_EQ(rendus.first(), std::make_tuple(QStringLiteral("Catégories"), 0, 5'000));
    EXPECT_EQ(rendus.at(rendus.size() - 2), std::make_tuple(QStringLiteral("Catégories"), 5'000, 5'000));
    EXPECT_EQ(rendus.last(), std::make_tuple(QStringLiteral("Produits"), 0, 0));
    EXPECT_LE(rendus.size(), duree / 100 + 4) << "over " << duree << " ms";
    int precedent = -1;
    for (const auto& [phase, faits, total] : rendus) {
        if (phase != QStringLiteral("Catégories")) continue;
        EXPECT_GT(faits, precedent);
        precedent = faits;
    }

    effacer();
    KelvoImportService::Bornes bornes;
    bornes.cadenceProgressionMs = 3'600'000;
    service.definirBornes(bornes);
    rendus.clear();
    const KelvoImportResult lent = service.importer(session, donnees(300, 0), seulement(true, true), {}, garder);
    EXPECT_FALSE(lent.messageErreur.has_value()) << lent.messageErreur->toStdString();
    EXPECT_EQ(rendus, (QList<std::tuple<QString, int, int>>{
                          {QStringLiteral("Catégories"), 0, 300}, {QStringLiteral("Catégories"), 300, 300},
                          {QStringLiteral("Produits"), 0, 0}}));
}

// The trial file of scripts/essai_kelvo.sh read through the real reader and imported whole.
// The rows it writes (names of a real shop) are taken away after the test by their ids: every
// id above the last one there before it.
class KelvoEssaiBd : public VentesBd {
protected:
    void SetUp() override
    {
        VentesBd::SetUp();
        for (const char* table : tablesEcrites)
            avant_.append(qint64(nombre(QByteArray("SELECT COALESCE(MAX(id), 0) FROM ") + table)));
        session.userId = utilisateur(QStringLiteral("kelvo"), QStringLiteral("Kaboré"));
        session.role = QStringLiteral("gerant");
        session.permissions = {1206};
        alignerCompte(session);
        ASSERT_TRUE(essai.ecrire());
    }
    void TearDown() override
    {
        if (root)
            for (qsizetype t = 0; t < avant_.size(); ++t)
                sql(QStringLiteral("DELETE FROM %1 WHERE id > :avant").arg(QLatin1String(tablesEcrites[t])),
                    {{"avant", avant_[t]}});
        VentesBd::TearDown();
    }

    // Besides the sales and stock movements that VentesBd clears; order lines before their orders.
    static constexpr const char* tablesEcrites[] = {
        "lignes_approvisionnement", "approvisionnements", "categories", "tarifs", "clients", "fournisseurs",
        "avoirs", "depenses", "retraits_defectueux", "versements_client", "fournisseur_transactions", "caisses_arrets",
        "editions_solde_client"};
    // The last id of `table` before the test.
    qint64 avant(const char* table) const
    {
        for (qsizetype t = 0; t < avant_.size(); ++t)
            if (qstrcmp(tablesEcrites[t], table) == 0) return avant_[t];
        return 0;
    }

    QList<qint64> avant_;
    SessionAuth session;
    kelvo_support::FichierEssai essai;
};

// Imported three times, the trial file writes everything once: the later imports add no row
// in any phase, and its balance without a name stays one "Ordinaire" account owing 4,000 once.
TEST_F(KelvoEssaiBd, FichierDEssaiImporteTroisFois)
{
    KelvoImportService service(*db);
    const KelvoAnalyseResultat lu = service.analyser(essai.chemin());
    ASSERT_TRUE(lu.analyse) << lu.erreur.value_or(QString()).toStdString();
    const auto ecrits = [](const KelvoImportResult& r) {
        QStringList phases;
        for (const auto& [libelle, resultat] : r.resultats) {
            if (resultat.inseres > 0) phases << QStringLiteral("%1 : %2").arg(libelle).arg(resultat.inseres);
            for (const QString& erreur : resultat.erreurs) phases << libelle + QStringLiteral(" : ") + erreur;
        }
        return phases;
    };

    const KelvoImportResult premier = service.importer(session, *lu.analyse, KelvoImportOptions{}, {}, {});
    ASSERT_FALSE(premier.messageErreur) << premier.messageErreur->toStdString();
    // Every phase writes rows, none fails.
    EXPECT_EQ(ecrits(premier).size(), 15) << ecrits(premier).join(QLatin1Char('\n')).toStdString();
    for (int fois = 2; fois <= 3; ++fois) {
        SCOPED_TRACE(fois);
        const KelvoImportResult encore = service.importer(session, *lu.analyse, KelvoImportOptions{}, {}, {});
        ASSERT_FALSE(encore.messageErreur) << encore.messageErreur->toStdString();
        EXPECT_EQ(ecrits(encore), QStringList{});
    }
    EXPECT_EQ(lignes("SELECT nom, solde, credit_import_applique FROM clients WHERE nom = 'Ordinaire' AND id > :avant",
                     {{"avant", avant("clients")}}),
              QStringList{"Ordinaire|4000.00|1"});
    EXPECT_EQ(compter("folios"), 120);

    // Every account the file brought, with its sales and repayments: its statement (from the
    // screen's first day) adds up to its balance.
    for (const LigneSql& compte :
         sql("SELECT id, nom, solde FROM clients WHERE id > :avant", {{"avant", avant("clients")}}).rows) {
        Montant releve;
        for (const MouvementClient& m : HistoriqueMouvementsService(*db).getMouvements(
                 compte.texte("id").toInt(), QDate(2000, 1, 1), QDate::currentDate(), "tous"))
            releve += Montant(m.creance);
        EXPECT_EQ(releve.valeur(), compte.texte("solde").toDouble()) << compte.texte("nom").toStdString();
    }
    const QList<FournisseurTransaction> entrees =
        FournisseurService(*db).getTransactions().value_or(QList<FournisseurTransaction>());
    for (const LigneSql& compte :
         sql("SELECT id, nom, solde_credit FROM fournisseurs WHERE id > :avant", {{"avant", avant("fournisseurs")}}).rows) {
        QList<FournisseurTransaction> siennes = entrees;
        siennes.removeIf([&](const FournisseurTransaction& t) { return t.fournisseur_id != compte.texte("id").toInt(); });
        EXPECT_EQ(totauxVersements(siennes, {}, std::nullopt).solde(), compte.texte("solde_credit").toDouble())
            << compte.texte("nom").toStdString();
    }
}

} // namespace
