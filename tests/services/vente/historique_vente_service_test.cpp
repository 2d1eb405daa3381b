/*
 * Checks the sales history from the filtered list to a folio's lines and payment split, the
 * receipt rebuilt for reprinting, and the cancellation of a sale. The reading tests insert folios
 * directly. The main cancellation test records its sales through VenteService first, so that
 * annulerVente must undo exactly what saveVente did to the stock, the client balance and the
 * payments. Where a cancellation is refused, the folio must keep its status.
 */
#include "services/vente/ventes_ii_support.h"

#include "services/vente/historique_vente_service.h"
#include "services/vente/vente_service.h"

namespace {

class HistoriqueVenteBd : public VentesIIBd {
protected:
    const QDate jour{2026, 3, 10};
    QString a(const char* heure) { return jour.toString(QStringLiteral("yyyy-MM-dd ")) + QLatin1String(heure); }

    // Keeps the order of the list, so comparing ids also checks the sort.
    QList<int> ids(const QList<LigneHistorique>& liste)
    {
        QList<int> resultat;
        for (const LigneHistorique& l : liste) resultat << l.folioId;
        return resultat;
    }
};

// The list: filters, search, paging, and the count and sum of the same filter.
TEST_F(HistoriqueVenteBd, ListeFiltresRechercheEtPages)
{
    const int awa = client("Awa", 0);
    sql("UPDATE clients SET telephone = '70 11 22 33' WHERE id = :id", {{"id", awa}});
    const int aff = inserer("INSERT INTO clients_affinite (nom, telephone) VALUES ('Affinité Moussa', '76')", {});
    // The total is already net of the discount: 1000 off a gross of 9000 + 1000 is the 10 %
    // expected below.
    const int f1 = folio({{"created_at", a("08:05:00")}, {"statut", "ferme"}, {"mode_paiement", "especes"},
                          {"client_id", awa}, {"montant_total", 9000}, {"remise", 1000}});
    const int f2 = folio({{"created_at", a("09:00:00")}, {"statut", "annule"}, {"mode_paiement", "credit"},
                          {"montant_total", 2000}, {"client_nom_cache", "Nom tapé"}});
    const int f3 = folio({{"created_at", a("10:30:00")}, {"statut", "en_attente"}, {"montant_total", 500},
                          {"client_affinite_id", aff}});
    folio({{"created_at", "2026-03-11 00:00:00"}, {"statut", "ferme"}, {"montant_total", 7}}); // next day
    folio({{"created_at", "2026-03-09 23:59:59"}, {"statut", "ferme"}, {"montant_total", 7}}); // day before

    HistoriqueVenteService service(*db);
    const QList<LigneHistorique> tous = service.getVentes({}, jour, jour, "tous", 100, "tous");
    // Newest first, and the folios dated one second before the day and at the midnight after it
    // are left out.
    EXPECT_EQ(ids(tous), (QList<int>{f3, f2, f1}));
    const LigneHistorique& premier = tous[2];
    EXPECT_EQ(premier.heure, "08:05");
    EXPECT_EQ(premier.clientNom, "ESSAI VENTE Awa");
    EXPECT_EQ(premier.clientTel, "70 11 22 33");
    EXPECT_DOUBLE_EQ(premier.remisePct(), 10);
    EXPECT_EQ(premier.clientId, awa);
    EXPECT_TRUE(tous[1].estAnnule());
    EXPECT_EQ(tous[1].clientNom, "Nom tapé");
    EXPECT_EQ(tous[0].clientNom, "Affinité Moussa");
    EXPECT_EQ(tous[0].modePaiement, "");
    EXPECT_EQ(tous[0].clientAffiniteId, aff);

    const ResumeVentes resume = service.getVentesResume({}, jour, jour, "tous", "tous");
    EXPECT_EQ(resume.total, 3);
    EXPECT_DOUBLE_EQ(resume.montant, 11500); // the cancelled folio counts too

    EXPECT_EQ(ids(service.getVentes({}, jour, jour, "credit", 100, "tous")), QList<int>{f2});
    EXPECT_EQ(ids(service.getVentes({}, jour, jour, "tous", 100, "ferme")), QList<int>{f1});
    EXPECT_EQ(service.getVentesResume({}, jour, jour, "tous", "ferme").total, 1);

    // The typed name is listed but not searched; "passage" finds the folios without client.
    EXPECT_TRUE(service.getVentes("Nom tapé", jour, jour, "tous", 100, "tous").isEmpty());
    // The spaces around the word are ignored. f3 is not found although it has no client_id,
    // because it has an affinity client.
    EXPECT_EQ(ids(service.getVentes("  passage ", jour, jour, "tous", 100, "tous")), QList<int>{f2});
    EXPECT_EQ(ids(service.getVentes("11 22", jour, jour, "tous", 100, "tous")), QList<int>{f1});
    // Case does not matter, and the affinity client's name is searched like a client's.
    EXPECT_EQ(ids(service.getVentes("moussa", jour, jour, "tous", 100, "tous")), QList<int>{f3});

    // Pages of 2: page 0 and negative pages give the first; size 0 gives everything.
    EXPECT_EQ(ids(service.getVentes({}, jour, jour, "tous", 2, "tous", 2)), QList<int>{f1});
    for (const int page : {0, -5, 1})
        EXPECT_EQ(ids(service.getVentes({}, jour, jour, "tous", 2, "tous", page)), (QList<int>{f3, f2})) << page;
    // Widening the period by a day on each side brings in both folios of 7, hence 5.
    EXPECT_EQ(service.getVentes({}, jour.addDays(-1), jour.addDays(1), "tous", 0, "tous").size(), 5);
}

TEST_F(HistoriqueVenteBd, LignesEtPaiementsParMode)
{
    const int p = produit("Casier", 0);
    sql("UPDATE tarifs SET qte_par_colis = 24 WHERE id = :id", {{"id", p}});
    const int f = folio({{"statut", "ferme"}, {"montant_total", 10000}});
    // The stored name gives way to the product's current one, and the amount is 24 x 400 = 9600:
    // the quantity counts units, not packs.
    ligneFolio(f, p, 24, 24, 400, "Ancien nom", true);
    // No such product row: the stored description is then the only name left, and the pack size
    // falls to 0.
    ligneFolio(f, 999999, 2, 2, 500, "Produit disparu");
    sql("INSERT INTO folio_lignes (folio_id, description) VALUES (:f, NULL)", {{"f", f}});
    // montant is 1 on each row so that a sum of the wrong column would show. Cash is 1000 + 200 +
    // 300 = 1500 from montant_paye.
    sql("INSERT INTO paiements (folio_id, montant, montant_paye, mode_reglement) VALUES "
        "(:f, 1, 1000, 'especes'), (:f, 1, 200, 'mobile_money'), (:f, 1, 300, NULL), (:f, 1, 4000, 'mobile'), "
        "(:f, 1, 2500, 'carte')",
        {{"f", f}});

    HistoriqueVenteService service(*db);
    const QList<LigneDetail> detail = service.getDetail(f);
    ASSERT_EQ(detail.size(), 3);
    EXPECT_EQ(detail[0].description, "ESSAI VENTE Casier");
    EXPECT_TRUE(detail[0].venteEnLot);
    EXPECT_DOUBLE_EQ(detail[0].qteParColis, 24);
    EXPECT_DOUBLE_EQ(detail[0].montant, 9600);
    EXPECT_EQ(detail[1].description, "Produit disparu");
    EXPECT_FALSE(detail[1].venteEnLot);
    EXPECT_DOUBLE_EQ(detail[1].qteParColis, 0);
    EXPECT_EQ(detail[2].description, "");
    EXPECT_DOUBLE_EQ(detail[2].quantite, 1); // NULL quantity

    const PaiementDetail parts = service.getPaiementDetail(f);
    EXPECT_DOUBLE_EQ(parts.especes, 1500); // mobile_money and NULL count as cash
    EXPECT_DOUBLE_EQ(parts.mobile, 4000);
    EXPECT_DOUBLE_EQ(parts.carte, 2500);
}

TEST_F(HistoriqueVenteBd, RecuDeReimpression)
{
    const int vendeur = utilisateur("vendeur", "Kaboré");
    sql("UPDATE utilisateurs SET prenom = 'Ali' WHERE id = :id", {{"id", vendeur}});
    // The name is empty, so a receipt for a sale created by this user falls back on the name
    // passed by the caller.
    const int anonyme = utilisateur("anonyme", "");
    const int cli = client("Awa");
    ConfigCave config = ConfigCave::vide();
    config.nom = QStringLiteral("Cave");
    HistoriqueVenteService service(*db);

    // Paid 10 000 in cash for 12 000, 3 000 of account credit used: 1 000 given back.
    const int f1 = folio({{"created_at", "2026-03-10 14:20:00"}, {"statut", "ferme"}, {"client_id", cli},
                          {"mode_paiement", "especes"}, {"montant_total", 12000}, {"remise", 500},
                          {"montant_paye", 10000}, {"solde_utilise", 3000}, {"cree_par", vendeur}});
    ligneFolio(f1, produit("Bière", 10), 12, 12, 1000, "Bière", true);
    // The payment row holds 9000, the 10000 received less the 1000 given back. The receipt takes
    // its cash figure from this row and not from the folio's montant_paye.
    sql("INSERT INTO paiements (folio_id, montant, montant_paye, mode_reglement) VALUES (:f, 12000, 9000, 'especes')",
        {{"f", f1}});
    std::optional<RecuVenteData> recu = service.getRecuPourReimpression(f1, config, "Secours");
    ASSERT_TRUE(recu.has_value());
    EXPECT_EQ(recu->folioId, f1);
    EXPECT_EQ(recu->clientNom, "ESSAI VENTE Awa");
    EXPECT_EQ(recu->date, QDateTime(QDate(2026, 3, 10), QTime(14, 20)));
    EXPECT_EQ(recu->modePaiement, "especes");
    // The total is stored after the discount, so the 500 is shown apart and not taken off again.
    EXPECT_DOUBLE_EQ(recu->netAPayer, 12000);
    EXPECT_DOUBLE_EQ(recu->remiseMontant, 500);
    EXPECT_DOUBLE_EQ(recu->soldeUtilise, 3000);
    EXPECT_DOUBLE_EQ(recu->montantRendu, 1000);
    EXPECT_DOUBLE_EQ(recu->especes, 9000);
    EXPECT_FALSE(recu->clientPassage);
    EXPECT_EQ(recu->caissier, "Ali Kaboré");
    EXPECT_EQ(recu->config.nom, "Cave");
    ASSERT_EQ(recu->lignes.size(), 1);
    // The receipt line carries the product's name but no id: 0 even though the product exists.
    EXPECT_EQ(recu->lignes[0].produit.id, 0);
    EXPECT_EQ(recu->lignes[0].produit.nom, "ESSAI VENTE Bière");
    EXPECT_TRUE(recu->lignes[0].venteEnLot);
    EXPECT_DOUBLE_EQ(recu->lignes[0].quantite, 12);

    // NULL mode: "cash", change as for a paid sale; nameless creator: the fallback name.
    const int f2 = folio({{"statut", "ferme"}, {"montant_total", 3000}, {"montant_paye", 5000},
                          {"vers_compte", 500}, {"cree_par", anonyme}, {"client_nom_cache", "Passant"}});
    recu = service.getRecuPourReimpression(f2, config, "Secours");
    ASSERT_TRUE(recu.has_value());
    EXPECT_EQ(recu->modePaiement, "cash");
    // 5000 received - 3000 due - 500 put on the account = 1500.
    EXPECT_DOUBLE_EQ(recu->montantRendu, 1500);
    EXPECT_EQ(recu->caissier, "Secours");
    EXPECT_EQ(recu->clientNom, "Passant");
    EXPECT_TRUE(recu->clientPassage);

    // A credit sale gives no change whatever was paid; a deleted creator gives the fallback.
    const int f3 = folio({{"statut", "ferme"}, {"client_id", cli}, {"mode_paiement", "credit"},
                          {"montant_total", 3000}, {"montant_paye", 5000}, {"cree_par", 999999}});
    recu = service.getRecuPourReimpression(f3, config, "Secours");
    ASSERT_TRUE(recu.has_value());
    EXPECT_DOUBLE_EQ(recu->montantRendu, 0);
    EXPECT_EQ(recu->caissier, "Secours");

    EXPECT_FALSE(service.getRecuPourReimpression(999999, config, "Secours").has_value());
}

// A sale recorded by the sale service, then cancelled: stock, balance and payments are back
// where they were, for every way of paying.
TEST_F(HistoriqueVenteBd, AnnulerUneVenteRemetToutCommeAvant)
{
    struct Cas {
        const char* nom;
        QString mode;
        double especes, mobile, carte, recu, soldeUtilise, versCompte;
    };
    // Every sale is 3 x 2000 = 6000. What goes on the account is the excess of payments plus
    // credit used, as in 5000 + 2000 - 6000 = 1000. When they fall short, a credit sale leaves the
    // rest owed: 3500 for the 2500 paid.
    const QList<Cas> cas{
        {"espèces avec versement au compte", "cash", 6500, 0, 0, 6500, 0, 500},
        {"mobile", "cash", 0, 6000, 0, 6000, 0, 0},
        {"carte et espèces", "cash", 1000, 0, 5000, 6000, 0, 0},
        {"espèces avec solde utilisé", "cash", 4000, 0, 0, 4000, 2000, 0},
        {"crédit partiel", "credit", 2500, 0, 0, 2500, 0, 0},
        {"crédit avec solde utilisé", "credit", 1000, 0, 0, 1000, 2000, 0},
        {"crédit non payé", "credit", 0, 0, 0, 0, 0, 0},
        // Paid beyond what the account credit left due: the surplus went on the account.
        {"crédit, solde utilisé et surplus au compte", "credit", 5000, 0, 0, 5000, 2000, 1000},
        {"avance et solde utilisé au-delà du total", "credit", 4500, 0, 0, 4500, 3000, 1500},
        {"espèces, solde utilisé et surplus au compte", "cash", 5000, 0, 0, 5000, 2000, 1000},
        {"mixte aux centimes", "cash", 1000.25, 2000.5, 3000, 6000.75, 0, 0.75},
    };
    // One product serves all cases, so each cancellation must bring the stock back to 20 or the
    // next sale's check of 17 fails.
    const int p = produit("Bière", 20);
    const int caisseId = caisse("Caisse 1");
    HistoriqueVenteService historique(*db);
    VenteService ventes(*db);
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // A negative balance is money in the client's favour; 3000 covers the largest credit used
        // by a case. A new client per case keeps the balances apart.
        const int cli = client(QStringLiteral("Client ") + QLatin1String(c.nom), -3000);
        // Counted before the sale, so an equal count after the cancellation means the sale's
        // payment rows are gone.
        const qint64 paiementsAvant = compter("paiements");
        VenteService::DonneesVente v;
        v.caisseId = caisseId;
        v.clientId = cli;
        v.lignes = {ligne(p, 3, 2000)};
        v.modeEcran = c.mode;
        v.montantEspeces = c.especes;
        v.montantMobile = c.mobile;
        v.montantCarte = c.carte;
        v.montantRecu = c.recu;
        v.soldeUtilise = c.soldeUtilise;
        v.versCompte = c.versCompte;
        const std::optional<int> id = ventes.saveVente(v);
        ASSERT_TRUE(id.has_value());
        EXPECT_DOUBLE_EQ(stock(p), 17);

        // The first cancellation succeeds without a message; the second one below also succeeds
        // but says so through dejaAnnulee and a text.
        const ResultatAnnulation r = historique.annulerVente(*id);
        EXPECT_TRUE(r.success);
        EXPECT_FALSE(r.message.has_value());
        EXPECT_TRUE(r.details.isEmpty());
        EXPECT_EQ(statut(*id), "annule");
        EXPECT_DOUBLE_EQ(stock(p), 20);
        EXPECT_DOUBLE_EQ(solde(cli), -3000);
        EXPECT_EQ(compter("paiements"), paiementsAvant);
        // The return of stock is traced by exactly one entry movement of 3, found through a
        // reference built from the folio id.
        EXPECT_EQ(lignes("SELECT type_mouvement, CAST(quantite AS DOUBLE), motif FROM mouvements_stock "
                         "WHERE reference = :r",
                         {{"r", QStringLiteral("ANNUL-F#%1").arg(*id)}}),
                  QStringList{"entree|3|Annulation vente"});

        // A second cancellation finds it done and changes nothing.
        const ResultatAnnulation encore = historique.annulerVente(*id);
        EXPECT_TRUE(encore.success);
        EXPECT_TRUE(encore.dejaAnnulee);
        EXPECT_EQ(encore.message, "Cette vente est déjà annulée.");
        // A repeated return would show here as a stock of 23, and a repeated reversal as a balance
        // away from -3000.
        EXPECT_DOUBLE_EQ(stock(p), 20);
        EXPECT_DOUBLE_EQ(solde(cli), -3000);
    }
}

TEST_F(HistoriqueVenteBd, AnnulationDesVentesNonLivreesEtDesClientsAffinite)
{
    const int p = produit("Eau", 10);
    HistoriqueVenteService service(*db);

    // Nothing delivered yet: cancelled, no stock change, no movement.
    const int f1 = folio({{"statut", "ferme"}, {"statut_livraison", "non_livre"}, {"mode_paiement", "especes"},
                          {"montant_total", 3000}, {"montant_paye", 3000}});
    // 3 ordered, 0 delivered: no unit left the stock, so none may come back.
    ligneFolio(f1, p, 3, 0);
    EXPECT_TRUE(service.annulerVente(f1).success);
    EXPECT_DOUBLE_EQ(stock(p), 10);
    EXPECT_EQ(compter("mouvements_stock"), 0);

    // Partly delivered: refused with the message, nothing changed.
    const int f2 = folio({{"statut", "ferme"}, {"statut_livraison", "non_livre"}, {"montant_total", 3000}});
    // 1 of 3 delivered. The refusal covers the whole sale, with no partial return.
    ligneFolio(f2, p, 3, 1);
    const ResultatAnnulation refus = service.annulerVente(f2);
    EXPECT_FALSE(refus.success);
    EXPECT_EQ(refus.message, HistoriqueVenteService::messagePartiellementLivree());
    EXPECT_EQ(statut(f2), "ferme");

    // An affinity client's credit and money put on account are reversed on its own balance.
    const int aff = inserer("INSERT INTO clients_affinite (nom, solde) VALUES ('Affinité', 8000)", {});
    const int f3 = folio({{"statut", "ferme"}, {"client_affinite_id", aff}, {"mode_paiement", "credit"},
                          {"montant_total", 10000}, {"montant_paye", 4000}, {"vers_compte", 500}});
    EXPECT_TRUE(service.annulerVente(f3).success);
    // The claim of 10000 - 4000 = 6000 comes off the balance and the 500 put on account is taken
    // back, which leaves 2500.
    EXPECT_DOUBLE_EQ(soldeAffinite(aff), 8000 - 6000 + 500);

    // A folio that does not exist is reported as a failure and does not throw.
    EXPECT_FALSE(service.annulerVente(999999).success);
}

// The balance change cannot go to an account deleted since the sale: the cancellation is
// refused with the message of a sale on a missing account, and nothing is written. A sale
// that moved no balance needs no account.
TEST_F(HistoriqueVenteBd, AnnulationRefuseeQuandLeCompteAEteSupprime)
{
    const int p = produit("Eau", 10);
    HistoriqueVenteService service(*db);
    struct Cas {
        const char* nom;
        const char* colonne;
        const char* table;
    };
    for (const Cas& c : {Cas{"client", "client_id", "clients"}, Cas{"client affinité", "client_affinite_id",
                                                                    "clients_affinite"}}) {
        SCOPED_TRACE(c.nom);
        const QString table = QLatin1String(c.table);
        // A table name cannot be a bound parameter, so it is put into the text; it comes from the
        // two cases above.
        const int compte = int(sql(QStringLiteral("INSERT INTO %1 (nom, solde) VALUES ('Parti', 0)").arg(table)).lastInsertID);
        // On credit with 1000 paid of 3000, so cancelling must take 2000 off the balance, which
        // needs the account row.
        const int f = folio({{"statut", "ferme"}, {c.colonne, compte}, {"mode_paiement", "credit"},
                             {"montant_total", 3000}, {"montant_paye", 1000}});
        ligneFolio(f, p, 3, 3);
        sql("INSERT INTO paiements (folio_id, montant, montant_paye, mode_reglement) VALUES (:f, 3000, 1000, 'especes')",
            {{"f", f}});
        // Deleted after the folio is written, which leaves the folio pointing to an id without a
        // row.
        sql(QStringLiteral("DELETE FROM %1 WHERE id = :id").arg(table), {{"id", compte}});
        // Includes the payment row inserted just above, so a deletion left in place by the refusal
        // would show.
        const qint64 paiements = compter("paiements");

        const ResultatAnnulation r = service.annulerVente(f);
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.message, QStringLiteral("Client introuvable (%1) : son solde ne peut pas être mis à jour.").arg(compte));
        EXPECT_EQ(statut(f), "ferme");
        EXPECT_DOUBLE_EQ(stock(p), 10);
        EXPECT_EQ(compter("paiements"), paiements);
        EXPECT_EQ(compter("mouvements_stock"), 0);
    }

    // 3000 paid on 3000, no credit used and nothing put on account: the balance change is 0.
    const int f = folio({{"statut", "ferme"}, {"client_id", 999999}, {"mode_paiement", "especes"},
                         {"montant_total", 3000}, {"montant_paye", 3000}});
    EXPECT_TRUE(service.annulerVente(f).success);
    EXPECT_EQ(statut(f), "annule");
}

TEST_F(HistoriqueVenteBd, AnnulationRefuseePendantLaClotureDeLaCaisse)
{
    const int p = produit("Eau", 10);
    const int cli = client("Awa", 0);
    const int caisseId = caisse("Caisse 1");
    const int gerant = utilisateur("gerant", "Ouédraogo");
    // annulerVente receives just the folio id, so the till whose lock matters is the one stored on
    // the folio.
    const int f = folio({{"statut", "ferme"}, {"caisse_id", caisseId}, {"client_id", cli},
                         {"mode_paiement", "credit"}, {"montant_total", 3000}});
    ligneFolio(f, p, 3, 3);
    // A payment of 0 gives the cancellation a row to remove, and the count of 1 below shows that
    // it did not.
    sql("INSERT INTO paiements (folio_id, montant, montant_paye, mode_reglement) VALUES (:f, 3000, 0, 'especes')",
        {{"f", f}});
    verrouillerCaisse(caisseId, gerant);

    const ResultatAnnulation r = HistoriqueVenteService(*db).annulerVente(f);
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.message, "Cette caisse est en cours de clôture par Ouédraogo, veuillez patienter.");
    EXPECT_EQ(statut(f), "ferme");
    EXPECT_DOUBLE_EQ(stock(p), 10);
    // The folio was inserted without touching the balance, so it starts at 0; a reversal of the
    // 3000 due would show as -3000.
    EXPECT_DOUBLE_EQ(solde(cli), 0);
    EXPECT_EQ(compter("paiements"), 1);
    EXPECT_EQ(compter("mouvements_stock"), 0);
}

} // namespace
