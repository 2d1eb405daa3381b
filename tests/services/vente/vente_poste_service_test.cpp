/*
 * Checks against a database how a sale sent from a station lives until it is collected: sent,
 * taken back, corrected and sent again, or cancelled. The tests create products with a known
 * stock, call the service, then read folios, lines, stock movements and stock back through the
 * base fixture's helpers. The folio's status drives the order of calls: reprendreVente moves
 * en_attente to renvoyee, which modifierEtRenvoyer needs before it puts the folio back to
 * en_attente. Delivered lines take stock when sent; a correction or a cancellation gives it back
 * through entree movements, so stock and journal must agree.
 */
#include "services/vente/ventes_support.h"

#include "services/vente/vente_poste_service.h"

namespace {

// Gives each test its own service and one station row, whose id envoi() puts in every sale it
// builds.
class VentePosteServiceBd : public VentesBd {
protected:
    void SetUp() override
    {
        VentesBd::SetUp();
        service = std::make_unique<VentePosteService>(*db);
        posteId = poste("Poste 1");
    }
    void TearDown() override
    {
        // The service was built on *db, so it goes before the base fixture tears down.
        service.reset();
        VentesBd::TearDown();
    }

    VentePosteService::DonneesVenteEnAttente envoi(const QList<LigneVente>& lignesVente,
                                                   const QString& livraison = QStringLiteral("livre"))
    {
        // Client, user and target till stay unset; a test that needs them fills them in on the
        // returned value. The default "livre" makes the sale take stock, while "non_livre" leaves
        // stock alone.
        VentePosteService::DonneesVenteEnAttente v;
        v.lignes = lignesVente;
        v.posteId = posteId;
        v.statutLivraison = livraison;
        return v;
    }
    VentePosteService::DonneesRenvoi renvoi(int folioId, const QList<LigneVente>& lignesVente,
                                            const QString& livraison = QStringLiteral("livre"))
    {
        // Names a folio but no station, till or seller: a resend keeps those of the first send,
        // which RenvoiApresCorrection checks.
        VentePosteService::DonneesRenvoi r;
        r.folioId = folioId;
        r.lignes = lignesVente;
        r.statutLivraison = livraison;
        return r;
    }
    QStringList mouvements()
    {
        // Ordered by id, so the expected lists also fix the order in which the movements were
        // written.
        return lignes("SELECT boisson_id, type_mouvement, quantite, motif, reference FROM mouvements_stock ORDER BY id");
    }

    std::unique_ptr<VentePosteService> service;
    int posteId = 0;
};

TEST_F(VentePosteServiceBd, EnvoiDUnPanierLivreEtNonLivre)
{
    const int biere = produit("Bière", 20);
    const int eau = produit("Eau", 1);
    const int caisseId = caisse("Caisse 1");
    const int vendeur = utilisateur("vendeur", "Traoré");

    // 6 × 650 = 3900 plus 1 × 300 gives the 4200.00 expected on the folio. The last argument of
    // the first line comes back as vente_en_lot = 1.
    VentePosteService::DonneesVenteEnAttente v = envoi({ligne(biere, 6, 650, true), ligne(eau, 1, 300)});
    v.caisseCibleId = caisseId;
    v.clientNom = QStringLiteral("Moussa");
    v.utilisateurId = vendeur;
    const auto id = service->creerVenteEnAttente(v);
    ASSERT_TRUE(id.has_value());
    // ∅ is how a NULL column reads here. Nothing is collected yet, so caisse_id, mode_paiement and
    // date_fermeture stay NULL and montant_paye is 0; the till asked for goes to caisse_cible_id
    // alone.
    EXPECT_EQ(lignes("SELECT client_id, client_nom_cache, client_tel_cache, cree_par, poste_id, caisse_cible_id, "
                     "caisse_id, statut, montant_total, mode_paiement, montant_paye, statut_livraison, date_fermeture "
                     "FROM folios"),
              QStringList{QStringLiteral("∅|Moussa|∅|%1|%2|%3|∅|en_attente|4200.00|∅|0.00|livre|∅")
                              .arg(vendeur).arg(posteId).arg(caisseId)});
    EXPECT_EQ(lignes("SELECT description, quantite, qte_livree, montant, vente_en_lot FROM folio_lignes ORDER BY id"),
              (QStringList{"ESSAI VENTE Bière|6.0000|6.0000|3900.00|1", "ESSAI VENTE Eau|1.0000|1.0000|300.00|0"}));
    // 20 − 6 = 14, and the single Eau is sold down to exactly 0: a quantity equal to the stock is
    // accepted.
    EXPECT_DOUBLE_EQ(stock(biere), 14);
    EXPECT_DOUBLE_EQ(stock(eau), 0);
    EXPECT_EQ(mouvements(), (QStringList{QStringLiteral("%1|sortie|6.0000|Vente (poste, en attente)|F#%2").arg(biere).arg(*id),
                                         QStringLiteral("%1|sortie|1.0000|Vente (poste, en attente)|F#%2").arg(eau).arg(*id)}));

    // Not delivered: lines without delivered quantity, no stock effect even without stock.
    const auto id2 = service->creerVenteEnAttente(envoi({ligne(eau, 5, 300)}, "non_livre"));
    ASSERT_TRUE(id2.has_value());
    EXPECT_EQ(lignes("SELECT quantite, qte_livree FROM folio_lignes WHERE folio_id = :id", {{"id", *id2}}),
              QStringList{"5.0000|0.0000"});
    EXPECT_DOUBLE_EQ(stock(eau), 0);
    // Still the two movements of the first send.
    EXPECT_EQ(compter("mouvements_stock"), 2);
}

TEST_F(VentePosteServiceBd, EnvoiRefuseSansRienLaisser)
{
    const int a = produit("Alpha", 10);
    const int b = produit("Bravo", 1);
    try {
        // Alpha has enough (2 of 10) but Bravo does not (2 of 1), so the refusal comes from the
        // second line and must also undo whatever was done for the first.
        service->creerVenteEnAttente(envoi({ligne(a, 2, 100), ligne(b, 2, 100)}));
        FAIL() << "StockInsuffisantException attendue";
    } catch (const StockInsuffisantException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Stock insuffisant pour \"ESSAI VENTE Bravo\" — un autre poste vient "
                                              "peut-être de vendre le reste. Veuillez réessayer."));
    }
    // An empty cart or a quantity of 0 or less gives nullopt, not an exception. The −1 line is
    // sent as non_livre, so its refusal does not hang on the stock check.
    EXPECT_EQ(service->creerVenteEnAttente(envoi({})), std::nullopt);
    EXPECT_EQ(service->creerVenteEnAttente(envoi({ligne(a, 0, 100)})), std::nullopt);
    EXPECT_EQ(service->creerVenteEnAttente(envoi({ligne(a, -1, 100)}, "non_livre")), std::nullopt);
    rienEcrit();
    EXPECT_DOUBLE_EQ(stock(a), 10);
}

TEST_F(VentePosteServiceBd, ListeDuPosteEtDetail)
{
    const int a = produit("Alpha", 100);
    const int cli = client("Awa");
    const int autrePoste = poste("Poste 2");
    const int autreVendeur = utilisateur("autre", "Zongo");

    // The same product on two lines stays two lines: the list must show 2 lines and 100 + 200 =
    // 300.
    VentePosteService::DonneesVenteEnAttente avecCompte = envoi({ligne(a, 1, 100), ligne(a, 2, 100)});
    avecCompte.clientId = cli;
    // Typed along with an account: the list shows the account's name (Awa), while the detail
    // returns this text as it was stored.
    avecCompte.clientNom = QStringLiteral("ignoré");
    avecCompte.clientTel = QStringLiteral("70 00 00 00");
    const int f1 = *service->creerVenteEnAttente(avecCompte);
    VentePosteService::DonneesVenteEnAttente parNom = envoi({ligne(a, 1, 100)}, "non_livre");
    parNom.clientNom = QStringLiteral("Moussa");
    parNom.utilisateurId = autreVendeur; // same station, another seller
    const int f2 = *service->creerVenteEnAttente(parNom);
    const int f3 = *service->creerVenteEnAttente(envoi({ligne(a, 1, 250)}));
    VentePosteService::DonneesVenteEnAttente ailleurs = envoi({ligne(a, 1, 100)});
    ailleurs.posteId = autrePoste;
    service->creerVenteEnAttente(ailleurs);
    const int ferme = *service->creerVenteEnAttente(envoi({ligne(a, 1, 100)}));
    const int annule = *service->creerVenteEnAttente(envoi({ligne(a, 1, 100)}));
    // Status changed by SQL, not through the service, so the stock these two folios took is not
    // given back; the sum further down counts on it.
    sql("UPDATE folios SET statut = 'ferme' WHERE id = :id", {{"id", ferme}});
    sql("UPDATE folios SET statut = 'annule' WHERE id = :id", {{"id", annule}});
    ASSERT_TRUE(service->reprendreVente(f2));
    // Spreads the creation times, since folios made within the same second could not be told apart
    // by date. f3 keeps its own time and is the newest, then f2, then f1.
    sql("UPDATE folios SET created_at = NOW() - INTERVAL 3 MINUTE WHERE id = :id", {{"id", f1}});
    sql("UPDATE folios SET created_at = NOW() - INTERVAL 2 MINUTE WHERE id = :id", {{"id", f2}});

    const QList<VenteEnAttente> liste = service->getVentesEnAttentePoste(posteId);
    QStringList vues;
    for (const VenteEnAttente& v : liste)
        vues << QStringLiteral("%1|%2|%3|%4|%5|%6").arg(v.id).arg(v.client_nom).arg(v.montant_total)
                    .arg(v.statut, v.statut_livraison).arg(v.nb_lignes);
    // Newest first. The folio taken back stays listed as renvoyee, the closed, cancelled and other
    // station's ones are left out, and a sale without any client name reads "Client de passage".
    EXPECT_EQ(vues, (QStringList{QStringLiteral("%1|Client de passage|250|en_attente|livre|1").arg(f3),
                                 QStringLiteral("%1|Moussa|100|renvoyee|non_livre|1").arg(f2),
                                 QStringLiteral("%1|ESSAI VENTE Awa|300|en_attente|livre|2").arg(f1)}));

    const auto detail = service->getDetailVente(f1);
    ASSERT_TRUE(detail.has_value());
    EXPECT_EQ(detail->client_id, cli);
    EXPECT_EQ(detail->client_nom_cache, "ignoré");
    EXPECT_EQ(detail->client_tel_cache, "70 00 00 00");
    EXPECT_EQ(detail->statut_livraison, "livre");
    ASSERT_EQ(detail->lignes.size(), 2);
    EXPECT_EQ(detail->lignes[1].produit.nom, "ESSAI VENTE Alpha");
    // 3 for f1, then 1 each for f3, the other station's folio, the closed one and the cancelled
    // one: 93 left. f2 was not delivered and takes nothing.
    EXPECT_DOUBLE_EQ(detail->lignes[1].produit.stock_actuel, 100 - 3 - 1 - 1 - 1 - 1); // today's row
    EXPECT_DOUBLE_EQ(detail->lignes[1].quantite, 2);
    EXPECT_DOUBLE_EQ(detail->lignes[1].prixUnitaire, 100);
    EXPECT_EQ(service->getDetailVente(999999), std::nullopt);
    EXPECT_TRUE(service->getVentesEnAttentePoste(999999).isEmpty());
}

TEST_F(VentePosteServiceBd, RenvoiApresCorrection)
{
    const int a = produit("Alpha", 10);
    const int b = produit("Bravo", 10);
    const int c = produit("Charlie", 10);
    const int cible = caisse("Caisse 1");
    const int vendeur = utilisateur("vendeur", "Traoré");
    VentePosteService::DonneesVenteEnAttente v = envoi({ligne(a, 4, 100, true), ligne(b, 2, 100)});
    v.caisseCibleId = cible;
    v.utilisateurId = vendeur;
    const int id = *service->creerVenteEnAttente(v);

    // Only a returned folio can be resent.
    EXPECT_EQ(service->modifierEtRenvoyer(renvoi(id, {ligne(c, 1, 100)})), std::nullopt);
    // The refused resend must not have taken the new line's stock.
    EXPECT_DOUBLE_EQ(stock(c), 10);

    ASSERT_TRUE(service->reprendreVente(id));
    EXPECT_TRUE(service->reprendreVente(id)); // found taken back: done
    EXPECT_EQ(statut(id), "renvoyee");

    // Alpha drops from 4 to 1, Bravo disappears and Charlie is new, so one resend covers a
    // changed, a removed and an added line.
    VentePosteService::DonneesRenvoi r = renvoi(id, {ligne(a, 1, 100), ligne(c, 3, 200)});
    r.clientNom = QStringLiteral("Awa");
    r.clientTel = QStringLiteral("76 00 00 00");
    ASSERT_EQ(service->modifierEtRenvoyer(r), id);

    // The stock is as if only the new lines had been sold, and the journal adds up to it.
    EXPECT_DOUBLE_EQ(stock(a), 9);
    // Alpha goes 10 − 4 + 4 − 1 = 9, Bravo 10 − 2 + 2 = 10 and Charlie 10 − 3 = 7.
    EXPECT_DOUBLE_EQ(stock(b), 10);
    EXPECT_DOUBLE_EQ(stock(c), 7);
    const QString ref = QStringLiteral("F#%1").arg(id);
    // The old lines are given back in full before the new ones go out. Alpha therefore shows 4 in
    // and 1 out, not a net return of 3.
    EXPECT_EQ(mouvements(), (QStringList{QStringLiteral("%1|sortie|4.0000|Vente (poste, en attente)|%2").arg(a).arg(ref),
                                         QStringLiteral("%1|sortie|2.0000|Vente (poste, en attente)|%2").arg(b).arg(ref),
                                         QStringLiteral("%1|entree|4.0000|Modification vente (poste)|%2").arg(a).arg(ref),
                                         QStringLiteral("%1|entree|2.0000|Modification vente (poste)|%2").arg(b).arg(ref),
                                         QStringLiteral("%1|sortie|1.0000|Vente (poste, en attente)|%2").arg(a).arg(ref),
                                         QStringLiteral("%1|sortie|3.0000|Vente (poste, en attente)|%2").arg(c).arg(ref)}));
    // Replays the journal from the opening stock of 10. For Alpha: −4 + 4 − 1 = −1, so 9.
    for (const int p : {a, b, c})
        EXPECT_DOUBLE_EQ(10 + nombre("SELECT COALESCE(SUM(CASE type_mouvement WHEN 'entree' THEN quantite "
                                     "ELSE -quantite END), 0) FROM mouvements_stock WHERE boisson_id = :p",
                                     {{"p", p}}),
                         stock(p));
    // 1 × 100 + 3 × 200 = 700. The client is replaced by the one in the resend, while station,
    // target till and seller survive from the first send.
    EXPECT_EQ(lignes("SELECT statut, client_nom_cache, client_tel_cache, montant_total, poste_id, caisse_cible_id, "
                     "cree_par FROM folios"),
              QStringList{QStringLiteral("en_attente|Awa|76 00 00 00|700.00|%1|%2|%3").arg(posteId).arg(cible).arg(vendeur)});
    // The new lines replace the old ones; none of the first send's lines may remain.
    EXPECT_EQ(lignes("SELECT boisson_id, quantite, qte_livree FROM folio_lignes ORDER BY id"),
              (QStringList{QStringLiteral("%1|1.0000|1.0000").arg(a), QStringLiteral("%1|3.0000|3.0000").arg(c)}));
}

TEST_F(VentePosteServiceBd, RenvoiSansAssezDeStockLaisseLeFolioRenvoye)
{
    const int a = produit("Alpha", 5);
    const int id = *service->creerVenteEnAttente(envoi({ligne(a, 3, 100)}));
    ASSERT_TRUE(service->reprendreVente(id));
    // 2 left + 3 given back = 5: 6 does not fit, 5 would.
    EXPECT_THROW(service->modifierEtRenvoyer(renvoi(id, {ligne(a, 6, 100)})), StockInsuffisantException);
    // The return of the 3 old units is undone with the rest: stock stays at 2, the old line is
    // intact and the journal holds just the first sale.
    EXPECT_EQ(statut(id), "renvoyee");
    EXPECT_DOUBLE_EQ(stock(a), 2);
    EXPECT_EQ(lignes("SELECT quantite, qte_livree FROM folio_lignes"), QStringList{"3.0000|3.0000"});
    EXPECT_EQ(compter("mouvements_stock"), 1);
    // Refused without an exception, and the folio stays renvoyee, so it can still be corrected and
    // sent.
    EXPECT_EQ(service->modifierEtRenvoyer(renvoi(id, {ligne(a, 0, 100)})), std::nullopt);
    EXPECT_EQ(service->modifierEtRenvoyer(renvoi(id, {})), std::nullopt);
    EXPECT_EQ(statut(id), "renvoyee");

    // Exactly the 5 available once the old line is given back, which leaves 0.
    ASSERT_EQ(service->modifierEtRenvoyer(renvoi(id, {ligne(a, 5, 100)})), id);
    EXPECT_DOUBLE_EQ(stock(a), 0);
}

// A line whose product row was deleted is still read (with its own description), so a
// correction keeps it.
TEST_F(VentePosteServiceBd, LigneDUnProduitSupprimeConservee)
{
    const int a = produit("Alpha", 10);
    const int b = produit("Bravo", 10);
    const int id = *service->creerVenteEnAttente(envoi({ligne(a, 1, 100), ligne(b, 2, 300)}, "non_livre"));
    // The folio line keeps its boisson_id and description, the two things the reading below has to
    // rely on.
    sql("DELETE FROM tarifs WHERE id = :id", {{"id", b}});

    const QList<LigneVente> lus = service->getLignesVente(id);
    ASSERT_EQ(lus.size(), 2);
    EXPECT_EQ(lus[1].produit.id, b);
    EXPECT_EQ(lus[1].produit.nom, "ESSAI VENTE Bravo");
    EXPECT_DOUBLE_EQ(lus[1].quantite, 2);
    EXPECT_DOUBLE_EQ(lus[1].prixUnitaire, 300);

    ASSERT_TRUE(service->reprendreVente(id));
    const auto detail = service->getDetailVente(id);
    ASSERT_TRUE(detail.has_value());
    // The lines go back just as they were read. Sent as non_livre, they need no stock, which the
    // deleted product could not supply.
    ASSERT_EQ(service->modifierEtRenvoyer(renvoi(id, detail->lignes, "non_livre")), id);
    EXPECT_EQ(lignes("SELECT boisson_id, description, quantite FROM folio_lignes ORDER BY id"),
              (QStringList{QStringLiteral("%1|ESSAI VENTE Alpha|1.0000").arg(a),
                           QStringLiteral("%1|ESSAI VENTE Bravo|2.0000").arg(b)}));
}

TEST_F(VentePosteServiceBd, AnnulationRendLeStockUneSeuleFois)
{
    const int a = produit("Alpha", 10);
    const int b = produit("Bravo", 10);
    // A fractional quantity checks that the return gives back 0.5, not a rounded unit.
    const int id = *service->creerVenteEnAttente(envoi({ligne(a, 2, 100), ligne(b, 0.5, 100)}));
    ASSERT_TRUE(service->reprendreVente(id));

    ASSERT_TRUE(service->annulerVenteEnAttente(id));
    EXPECT_EQ(statut(id), "annule");
    EXPECT_DOUBLE_EQ(stock(a), 10);
    EXPECT_DOUBLE_EQ(stock(b), 10);
    // Cancellation movements carry their own prefix, which sets them apart from the F# reference
    // of sales and corrections.
    const QString ref = QStringLiteral("ANNUL-F#%1").arg(id);
    EXPECT_EQ(lignes("SELECT boisson_id, type_mouvement, quantite, motif, reference FROM mouvements_stock "
                     "WHERE type_mouvement = 'entree' ORDER BY id"),
              (QStringList{QStringLiteral("%1|entree|2.0000|Annulation vente (poste)|%2").arg(a).arg(ref),
                           QStringLiteral("%1|entree|0.5000|Annulation vente (poste)|%2").arg(b).arg(ref)}));
    // The lines keep their delivered quantities after the cancellation, so the status and the
    // entree movements are what tell that the goods came back.
    EXPECT_EQ(lignes("SELECT qte_livree FROM folio_lignes ORDER BY id"), (QStringList{"2.0000", "0.5000"}));

    EXPECT_TRUE(service->annulerVenteEnAttente(id)); // found cancelled: done, nothing given back twice
    EXPECT_FALSE(service->annulerVenteEnAttente(999999));
    // Cancelled is final: the folio cannot be taken back for correction.
    EXPECT_FALSE(service->reprendreVente(id));
    EXPECT_DOUBLE_EQ(stock(a), 10);
    // Two out at the sale and two in at the cancellation; the repeated call added none.
    EXPECT_EQ(compter("mouvements_stock"), 4);

    // A collected folio cannot be cancelled from the station.
    const int ferme = *service->creerVenteEnAttente(envoi({ligne(a, 1, 100)}));
    sql("UPDATE folios SET statut = 'ferme' WHERE id = :id", {{"id", ferme}});
    EXPECT_FALSE(service->annulerVenteEnAttente(ferme));
    // 10 − 1: the refused cancellation gives nothing back.
    EXPECT_DOUBLE_EQ(stock(a), 9);
}

} // namespace
