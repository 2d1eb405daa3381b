/*
 * Runs the closing of a till against a real database: lock, read the figures, record the closing,
 * unlock, then the history, the corrections and the cancellations that follow. Tests lay down rows
 * by SQL with chosen timestamps, or go through the sale, return and cancellation services, and
 * compare the answers of the closing service with amounts worked out by hand. The fixture holds
 * what they share: one till, two users and a service on the common connection. A closing is
 * recorded only while its user holds the lock and with figures read since the last closing, so the
 * calls follow that order.
 */
#include "services/caisse/caisse_support.h"

#include "services/vente/historique_vente_service.h"
#include "services/base/jeton_operation.h"
#include "services/vente/retour_produit_service.h"
#include "services/vente/vente_service.h"

#include <cmath>

namespace {

// GoogleTest builds a new fixture object for each test, so the ids and the service below are set
// afresh every time.
class CaisseServiceBd : public CaisseBd {
protected:
    void SetUp() override
    {
        CaisseBd::SetUp();
        // A fatal failure in the base SetUp only returns from that function. Without this check
        // the lines below would go on with a database that may not be there.
        if (HasFatalFailure()) return;
        caisseId = caisse("Caisse 1");
        awa = utilisateur("awa", "Awa");
        binta = utilisateur("binta", "Binta");
        service = std::make_unique<CaisseService>(*db);
    }

    void TearDown() override
    {
        // The service was built on *db, so it goes before the base class takes the connection
        // down.
        service.reset();
        CaisseBd::TearDown();
    }

    // A folio of the till with one payment per (mode, amount), at `moment` (server time when empty).
    int folioPaye(const QList<QPair<QVariant, double>>& paiements, const QString& moment = {},
                  const QString& statut = QStringLiteral("ferme"), double versCompte = 0)
    {
        ParametresSql colonnes{{"caisse_id", caisseId}, {"statut", statut}, {"vers_compte", versCompte}};
        if (!moment.isEmpty()) colonnes.insert("created_at", moment);
        const int id = folio(colonnes);
        // The same amount is stored as due and as paid. A mode given as QVariant() is stored as
        // NULL, which the tests of cash figures rely on.
        for (const auto& [mode, montant] : paiements)
            sql("INSERT INTO paiements (folio_id, montant, montant_paye, mode_reglement) VALUES (:f, :m, :m, :mode)",
                {{"f", id}, {"m", montant}, {"mode", mode}});
        return id;
    }
    // Lays down a bare closing without the service, so no lock is needed. Start, end and creation
    // share one moment; what matters to the tests is that the next period starts there.
    void arretA(const QString& moment)
    {
        sql("INSERT INTO caisses_arrets (periode_debut, periode_fin, caisse_id, created_at) VALUES (:m, :m, :c, :m)",
            {{"m", moment}, {"c", caisseId}});
    }
    // The start is pasted in as SQL, not bound, so that NOW() is worked out by the server whose
    // clock judges the lock's age. A bound value would arrive as plain text. It must therefore be
    // a SQL expression, such as the literals used here.
    void verrouillerDepuis(int utilisateurId, const char* depuis)
    {
        sql(QStringLiteral("UPDATE caisses SET verrouillee_par = :u, verrouillee_depuis = %1 WHERE id = :id").arg(QLatin1String(depuis)),
            {{"u", utilisateurId}, {"id", caisseId}});
    }
    // Closes the fixture's till with nothing counted in card or mobile. The user must already hold
    // the lock and the figures must be fresh, or the result is a refusal, which several tests look
    // for.
    CaisseService::ResultatArret fermer(const CaisseArretData& d, int utilisateurId, double especes = 0)
    {
        return service->fermerCaisseArret(d, 0, especes, 0, QStringLiteral("  RAS  "), utilisateurId, caisseId,
                                          QStringLiteral("Awa Diallo"), QStringLiteral("Caisse 1"));
    }

    int caisseId = 0;
    int awa = 0;
    int binta = 0;
    std::unique_ptr<CaisseService> service;
};

// Who may take the lock, by the state of the till's row and the server's clock.
TEST_F(CaisseServiceBd, VerrouSelonSonEtat)
{
    struct Cas {
        const char* nom;
        std::optional<const char*> depuis; // none: the till is free
        // Names the holder when a lock is laid: true puts it in Binta's name, false in Awa's.
        // Binta is the one who asks in every case.
        bool parAwa;
        bool pris;
        QString message;
    };
    // The 29 and 31 minute cases stand on either side of the age at which a lock may be taken
    // over. A holder without a start time counts as no lock, and holding the till does not let the
    // same user lock it again.
    const QList<Cas> cas = {
        {"libre", std::nullopt, false, true, {}},
        {"29 minutes", "NOW() - INTERVAL 29 MINUTE", false, false,
         "Cette caisse est en cours de clôture par Awa, veuillez patienter."},
        {"31 minutes", "NOW() - INTERVAL 31 MINUTE", false, true, {}},
        {"début NULL", "NULL", false, true, {}},
        {"détenteur qui bloque de nouveau", "NOW() - INTERVAL 5 MINUTE", true, false,
         "Cette caisse est en cours de clôture par Binta, veuillez patienter."},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // The case before may have left Binta holding the till, so each starts from a free one.
        sql("UPDATE caisses SET verrouillee_par = NULL, verrouillee_depuis = NULL WHERE id = :id", {{"id", caisseId}});
        if (c.depuis) verrouillerDepuis(c.parAwa ? binta : awa, *c.depuis);
        const CaisseService::Resultat r = service->bloquerCaisse(caisseId, binta);
        EXPECT_EQ(r.success, c.pris);
        EXPECT_EQ(r.message, c.message);
        if (c.pris) {
            EXPECT_EQ(valeur("SELECT verrouillee_par FROM caisses WHERE id = :id", {{"id", caisseId}}), QString::number(binta));
            // Stamped now: a second boundary may fall between the stamp and this read.
            const auto age = nombre("SELECT TIMESTAMPDIFF(SECOND, verrouillee_depuis, NOW()) FROM caisses WHERE id = :id",
                                    {{"id", caisseId}});
            EXPECT_GE(age, 0);
            EXPECT_LE(age, 1);
            EXPECT_EQ(service->caisseVerrouilleeMessage(caisseId),
                      QStringLiteral("Cette caisse est en cours de clôture par Binta, veuillez patienter."));
        }
    }
    // No such till exists, so nobody can be named as its holder and the message differs from that
    // of a till already locked.
    const CaisseService::Resultat inconnue = service->bloquerCaisse(caisseId + 1000, binta);
    EXPECT_FALSE(inconnue.success);
    EXPECT_EQ(inconnue.message, "Impossible de bloquer cette caisse.");
}

// Only the holder releases the till.
TEST_F(CaisseServiceBd, SeulLeDetenteurDebloque)
{
    ASSERT_TRUE(service->bloquerCaisse(caisseId, awa).success);
    // A release by someone else must both return false and leave the lock in place, which the next
    // line checks.
    EXPECT_FALSE(service->debloquerCaisse(caisseId, binta));
    EXPECT_TRUE(service->caisseVerrouilleeMessage(caisseId).has_value());
    EXPECT_TRUE(service->debloquerCaisse(caisseId, awa));
    // Both columns must go back to NULL, shown as ∅ with | between columns: a start left without a
    // holder, or the reverse, would be a half-released lock.
    EXPECT_EQ(lignes("SELECT verrouillee_par, verrouillee_depuis FROM caisses WHERE id = :id", {{"id", caisseId}}),
              QStringList{"∅|∅"});
    EXPECT_FALSE(service->caisseVerrouilleeMessage(caisseId).has_value());
}

// Amounts are filed by their stored mode; other modes count in no amount but client
// payments of any mode count as transactions.
TEST_F(CaisseServiceBd, ChiffresParMode)
{
    // All three count as cash: cash, especes and a missing mode, so 100 + 1000 + 10 = 1110.
    folioPaye({{"cash", 100}, {"especes", 1000}, {QVariant(), 10}});
    folioPaye({{"mobile_money", 200}, {"mobile", 2000}});
    // The transfer of 50000 enters no sales figure, though its folio is one transaction like the
    // others.
    folioPaye({{"carte", 3000}, {"virement", 50000}});
    const int client = this->client("Moussa");
    // Cash takes the missing mode again, 5 + 500 = 505. The transfer stays out of the amounts but
    // is one of the five client transactions.
    for (const auto& [mode, montant] : QList<QPair<QVariant, double>>{
             {QVariant(), 5}, {"especes", 500}, {"mobile_money", 600}, {"carte", 700}, {"virement", 90000}})
        sql("INSERT INTO versements_client (client_id, montant, mode_paiement, caisse_id) VALUES (:cl, :m, :mode, :c)",
            {{"cl", client}, {"m", montant}, {"mode", mode}, {"c", caisseId}});
    // A credit note created at the till raises the cash expected in it by its amount, here 4000.
    const int avoir = inserer("INSERT INTO avoirs (client_nom, montant, caisse_id) VALUES ('X', 4000, :c)", {{"c", caisseId}});
    // Credit notes paid out are kept apart by means: 40 + 1 = 41 in cash, 60 mobile, 70 card, and
    // the transfer nowhere.
    for (const auto& [mode, montant] : QList<QPair<QVariant, double>>{
             {"cash", 40}, {QVariant(), 1}, {"mobile_money", 60}, {"carte", 70}, {"virement", 80}})
        sql("INSERT INTO avoirs_paiements (avoir_id, montant, mode_paiement, caisse_id) VALUES (:a, :m, :mode, :c)",
            {{"a", avoir}, {"m", montant}, {"mode", mode}, {"c", caisseId}});
    // Only the expense of type caisse leaves the drawer; the comptable one must not show.
    sql("INSERT INTO depenses (date, type, montant, caisse_id) VALUES (CURDATE(), 'caisse', 300, :c), "
        "(CURDATE(), 'comptable', 999, :c)", {{"c", caisseId}});
    // The refund made in cash counts, the one put on an account does not.
    sql("INSERT INTO retour_produit (montant, mode_remboursement, caisse_id) VALUES (250, 'especes', :c), "
        "(777, 'compte', :c)", {{"c", caisseId}});
    // Another till's rows count nowhere here.
    const int autre = caisse("Caisse 2");
    folio({{"caisse_id", autre}, {"statut", "ferme"}});
    sql("INSERT INTO depenses (date, type, montant, caisse_id) VALUES (CURDATE(), 'caisse', 123, :c)", {{"c", autre}});

    const std::optional<CaisseArretData> d = service->getCaisseArret(caisseId);
    ASSERT_TRUE(d.has_value());
    EXPECT_FALSE(d->dernierArret.has_value());
    // Three folios and five client payments. Several payments on one folio do not multiply it, and
    // credit notes, expenses and refunds are not transactions.
    EXPECT_EQ(d->nbTransactions, 3 + 5);
    EXPECT_DOUBLE_EQ(d->ventesEspeces, 1110);
    EXPECT_DOUBLE_EQ(d->totalVentes, 1110 + 2200 + 3000);
    EXPECT_DOUBLE_EQ(d->versementsEspeces, 505);
    EXPECT_DOUBLE_EQ(d->totalVersements, 505 + 600 + 700);
    // Sales and client payments together. The 60 paid out on the credit note is reported in its
    // own field and not taken off here, unlike in the cash figure below.
    EXPECT_DOUBLE_EQ(d->totalMobile, 2200 + 600);
    EXPECT_DOUBLE_EQ(d->totalCarte, 3000 + 700);
    EXPECT_DOUBLE_EQ(d->avoirsCrees, 4000);
    EXPECT_DOUBLE_EQ(d->avoirsPayesEspeces, 41);
    EXPECT_DOUBLE_EQ(d->avoirsPayesMobile, 60);
    EXPECT_DOUBLE_EQ(d->avoirsPayesCarte, 70);
    EXPECT_DOUBLE_EQ(d->depensesCaisse, 300);
    EXPECT_DOUBLE_EQ(d->retoursProduitsEspeces, 250);
    // What the drawer should hold: 5615 in, 591 out, so 5024.
    EXPECT_DOUBLE_EQ(d->netEspeces(), 1110 + 505 + 4000 - 300 - 41 - 250);
}

// Periods are half-open: a row stamped in a closing's own second belongs to the next
// period, and a folio counts by its collection time.
TEST_F(CaisseServiceBd, PeriodesSemiOuvertes)
{
    const QString arret = "2026-03-05 09:07:03";
    arretA(arret);
    folioPaye({{"especes", 1}}, "2026-03-05 09:07:02");  // previous period
    folioPaye({{"especes", 10}}, arret);                  // this closing's second: the new period
    // Created before the closing but collected after it, at 09:10, so it belongs to the open
    // period.
    const int encaisse = folioPaye({{"especes", 100}}, "2026-03-05 08:00:00");
    sql("UPDATE folios SET date_encaissement = '2026-03-05 09:10:00' WHERE id = :id", {{"id", encaisse}});
    // The reverse: created after the closing but collected at 09:00, before it, so its 1000 must
    // not appear.
    const int versePlusTot = folioPaye({{"especes", 1000}}, "2026-03-05 09:30:00");
    sql("UPDATE folios SET date_encaissement = '2026-03-05 09:00:00' WHERE id = :id", {{"id", versePlusTot}});
    // Expenses follow the same bounds: the 7 stamped in the closing's second counts, the 70 one
    // second earlier does not.
    sql("INSERT INTO depenses (date, type, montant, caisse_id, created_at) VALUES "
        "('2026-03-05', 'caisse', 7, :c, '2026-03-05 09:07:03'), ('2026-03-05', 'caisse', 70, :c, '2026-03-05 09:07:02')",
        {{"c", caisseId}});

    const std::optional<CaisseArretData> d = service->getCaisseArret(caisseId);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->periodeDebut, QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3)));
    // When a closing exists, its moment is also where the open period starts.
    EXPECT_EQ(d->dernierArret, d->periodeDebut);
    EXPECT_EQ(d->nbTransactions, 2);
    // 10 from the closing's own second and 100 collected later; the 1 and the 1000 fall in the
    // period before.
    EXPECT_DOUBLE_EQ(d->ventesEspeces, 110);
    EXPECT_DOUBLE_EQ(d->depensesCaisse, 7);
}

// A cash refund counts in the closing after the moment it was recorded, whatever date its
// screen gave it; that date stays the one the lists show.
TEST_F(CaisseServiceBd, RetourCompteParSonEnregistrement)
{
    // Offsets are taken from the server's clock, since recording is stamped there; a machine with
    // another time would shift the cases across the closing.
    const QDateTime serveur = QDateTime::fromString(maintenantServeur(), "yyyy-MM-dd HH:mm:ss");
    // The closing lies one hour back, so a return dated two hours or a day ago falls before it by
    // its chosen date, yet after it by its recording.
    arretA(serveur.addSecs(-3600).toString("yyyy-MM-dd HH:mm:ss"));
    struct Cas {
        const char* nom;
        qint64 decalage; // of the chosen date, in seconds from now
        double montant;
    };
    const QList<Cas> cas{{"daté avant le dernier arrêt", -7200, 1500}, {"daté d'hier", -86400, 200},
                         {"daté de maintenant", 0, 30}};
    const int p = produit("Bière", 10);
    RetourProduitService retours(*db);
    double total = 0;
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        LigneRetour l;
        l.produit.id = p;
        l.produit.nom = "Bière";
        l.quantite = 1;
        l.prixUnitaire = c.montant;
        const QDateTime choisi = serveur.addSecs(c.decalage);
        // The chosen date goes in here; the period is settled by the time of this call.
        ASSERT_TRUE(retours.saveRetour(caisseId, std::nullopt, choisi, {l}, "especes", {}));
        total += c.montant;
        EXPECT_EQ(valeur("SELECT created_at FROM retour_produit ORDER BY id DESC LIMIT 1"),
                  choisi.toString("yyyy-MM-dd HH:mm:ss"));
        const std::optional<CaisseArretData> d = service->getCaisseArret(caisseId);
        ASSERT_TRUE(d.has_value());
        // The sum grows with each case, 1500, then 1700, then 1730. A return filed by its chosen
        // date would leave the first two out.
        EXPECT_DOUBLE_EQ(d->retoursProduitsEspeces, total);
    }
}

// A closing recorded through the service: one period after another, nothing counted twice.
TEST_F(CaisseServiceBd, ArretEnregistreEtPeriodeSuivante)
{
    // One folio with two payments, so the closing below stores a single transaction and 7000 of
    // sales in all.
    const int premier = folioPaye({{"especes", 5000}, {"mobile", 2000}});
    const QString premierMouvement = *valeur("SELECT created_at FROM folios WHERE id = :id", {{"id", premier}});
    ASSERT_TRUE(service->bloquerCaisse(caisseId, awa).success);
    const std::optional<CaisseArretData> d = service->getCaisseArret(caisseId);
    ASSERT_TRUE(d.has_value());
    // Counted amounts come in the order card, cash, mobile. The gap is counted minus expected:
    // cash 4500 - 5000 = -500, mobile 2000 - 2000 = 0, card 100 - 0 = 100. The spaces around the
    // note are there to be trimmed.
    const CaisseService::ResultatArret r = service->fermerCaisseArret(*d, 100, 4500, 2000, "  RAS  ", awa, caisseId,
                                                                      "Awa Diallo", "Caisse 1");
    ASSERT_TRUE(r.success) << r.message.toStdString();
    EXPECT_GT(r.id, 0);
    // One stamp serves as the end of the period and as the creation time of the row; the next
    // period starts from it.
    const QString moment = r.moment.toString("yyyy-MM-dd HH:mm:ss");
    // The first closing's period starts at the desk's first movement; the sales and client
    // payments of all means are kept with it.
    EXPECT_EQ(lignes("SELECT periode_debut, periode_fin, created_at, nb_transactions, sys_especes + 0, "
                     "cnt_especes + 0, ecart_especes + 0, sys_mobile + 0, ecart_mobile + 0, cnt_carte + 0, "
                     "ecart_carte + 0, notes, cree_par, caisse_id, agent_texte, caisse_texte, ventes_tous_moyens, "
                     "versements_tous_moyens FROM caisses_arrets"),
              QStringList{QStringLiteral("%4|%1|%1|1|5000.00|4500.00|-500.00|2000.00|0.00|100.00|100.00|"
                                         "RAS|%2|%3|Awa Diallo|Caisse 1|7000.00|0.00")
                              .arg(moment)
                              .arg(awa)
                              .arg(caisseId)
                              .arg(premierMouvement)});
    // Stamped after the lock's second.
    EXPECT_EQ(nombre("SELECT created_at > verrouillee_depuis FROM caisses_arrets, caisses WHERE caisses.id = :c",
                     {{"c", caisseId}}),
              1);
    // Recording does not unlock.
    EXPECT_TRUE(service->caisseVerrouilleeMessage(caisseId).has_value());
    ASSERT_TRUE(service->debloquerCaisse(caisseId, awa));

    // A sale in the closing's very second falls in the next period only.
    folioPaye({{"especes", 300}}, moment);
    // Read after a sale stamped exactly at the closing's moment: the 300 must be here and the 5000
    // before it must not.
    const std::optional<CaisseArretData> suite = service->getCaisseArret(caisseId);
    ASSERT_TRUE(suite.has_value());
    EXPECT_EQ(suite->periodeDebut, r.moment);
    EXPECT_EQ(suite->nbTransactions, 1);
    EXPECT_DOUBLE_EQ(suite->ventesEspeces, 300);
    // The closed period recounted up to the same stamp still holds one folio, as its upper bound
    // is excluded.
    EXPECT_EQ(recompter(caisseId, "2000-01-01 00:00:00", moment).folios, 1);

    // The same figures cannot be recorded twice.
    ASSERT_TRUE(service->bloquerCaisse(caisseId, awa).success);
    // The lock is held, so only the age of the figures can refuse this: they were read before the
    // first closing, and accepting them would count the 5000 again.
    const CaisseService::ResultatArret double_ = fermer(*d, awa);
    EXPECT_FALSE(double_.success);
    EXPECT_EQ(double_.message, CaisseService::messageChiffresPerimes());
    EXPECT_EQ(compter("caisses_arrets"), 1);
    // Fresh figures close the next period, stamped strictly later.
    const CaisseService::ResultatArret second = fermer(*service->getCaisseArret(caisseId), awa, 300);
    ASSERT_TRUE(second.success) << second.message.toStdString();
    // Stamps hold whole seconds, and this closing may run within the same second as the first. An
    // equal stamp would make an empty period and leave its sales outside it.
    EXPECT_GT(second.moment, r.moment);
    EXPECT_EQ(valeur("SELECT periode_debut FROM caisses_arrets WHERE id = :id", {{"id", second.id}}), moment);
}

// A desk's first closing starts at the first row its figures count (a folio by its
// collection time; another desk's rows and what no figure counts left out), and reads back
// so; a desk that never moved has no known start, stored as the placeholder that reads none.
// The sales and client payments of all means read back as recorded; a closing stored
// without them reads none.
TEST_F(CaisseServiceBd, PremierArretDepuisLePremierMouvement)
{
    const int autre = caisse("Caisse 2");
    // The earliest row of all, but on the other till: if tills were mixed, the first period would
    // start here.
    folio({{"caisse_id", autre}, {"statut", "ferme"}, {"created_at", "2026-01-01 08:00:00"}});
    // An expense of this type enters no figure, so its date of 2 January must not open the period.
    sql("INSERT INTO depenses (date, type, montant, caisse_id, created_at) VALUES "
        "('2026-01-02', 'comptable', 50, :c, '2026-01-02 08:00:00')",
        {{"c", caisseId}});
    // The refund to an account on 3 January counts nowhere; the cash one of 6 January does, but is
    // not the earliest.
    sql("INSERT INTO retour_produit (montant, mode_remboursement, caisse_id, enregistre_le) VALUES "
        "(70, 'compte', :c, '2026-01-03 08:00:00'), (80, 'especes', :c, '2026-01-06 08:00:00')",
        {{"c", caisseId}});
    const int encaisse = folioPaye({{"mobile", 2000}}, "2026-01-04 08:00:00");
    // Created on 4 January, the folio is moved to the 9th by its collection, so its creation time
    // must not open the period.
    sql("UPDATE folios SET date_encaissement = '2026-01-09 08:00:00' WHERE id = :id", {{"id", encaisse}});
    // The first row that a figure counts: 5 January at 10:30 is the start expected below.
    sql("INSERT INTO versements_client (client_id, montant, mode_paiement, caisse_id, created_at) VALUES "
        "(:cl, 300, 'especes', :c, '2026-01-05 10:30:00')",
        {{"cl", client("Moussa")}, {"c", caisseId}});

    const std::optional<CaisseArretData> d = service->getCaisseArret(caisseId);
    ASSERT_TRUE(d.has_value());
    EXPECT_FALSE(d->dernierArret.has_value());
    EXPECT_EQ(d->periodeDebut, QDateTime(QDate(2026, 1, 5), QTime(10, 30)));
    ASSERT_TRUE(service->bloquerCaisse(caisseId, awa).success);
    const CaisseService::ResultatArret r = fermer(*d, awa);
    ASSERT_TRUE(r.success) << r.message.toStdString();
    EXPECT_EQ(valeur("SELECT periode_debut FROM caisses_arrets WHERE id = :id", {{"id", r.id}}),
              QStringLiteral("2026-01-05 10:30:00"));
    const std::optional<ArretHistorique> lu = service->getArretHistoriqueParId(r.id);
    ASSERT_TRUE(lu.has_value());
    EXPECT_EQ(lu->periode_debut, d->periodeDebut);
    // Each figure is kept whatever the means: the sale of 2000 was mobile and the client payment
    // of 300 was cash, and neither is mixed into the other.
    EXPECT_EQ(lu->ventes_tous_moyens, 2000);
    EXPECT_EQ(lu->versements_tous_moyens, 300);
    ASSERT_TRUE(service->debloquerCaisse(caisseId, awa));

    // A desk that never moved.
    const std::optional<CaisseArretData> vide = service->getCaisseArret(autre);
    ASSERT_TRUE(vide.has_value());
    sql("DELETE FROM folios WHERE caisse_id = :c", {{"c", autre}});
    const std::optional<CaisseArretData> immobile = service->getCaisseArret(autre);
    ASSERT_TRUE(immobile.has_value());
    EXPECT_EQ(vide->periodeDebut, QDateTime(QDate(2026, 1, 1), QTime(8, 0)));
    EXPECT_FALSE(immobile->periodeDebut.has_value());
    ASSERT_TRUE(service->bloquerCaisse(autre, awa).success);
    // A period with no start and no movement can still be closed.
    const CaisseService::ResultatArret sansMouvement = service->fermerCaisseArret(
        *immobile, 0, 0, 0, {}, awa, autre, QStringLiteral("Awa Diallo"), QStringLiteral("Caisse 2"));
    ASSERT_TRUE(sansMouvement.success) << sansMouvement.message.toStdString();
    EXPECT_EQ(valeur("SELECT periode_debut FROM caisses_arrets WHERE id = :id", {{"id", sansMouvement.id}}),
              QStringLiteral("2000-01-01 00:00:00"));
    // The placeholder date is a storage matter: readers get no start rather than a false one.
    EXPECT_FALSE(service->getArretHistoriqueParId(sansMouvement.id)->periode_debut.has_value());
    ASSERT_TRUE(service->debloquerCaisse(autre, awa));

    // A closing stored without the figures of all means (recorded before they were kept).
    const int ancien = inserer("INSERT INTO caisses_arrets (periode_debut, periode_fin, caisse_id, created_at, sys_especes) "
                               "VALUES ('2000-01-01 00:00:00', '2025-06-01 20:00:00', :c, '2025-06-01 20:00:00', 37000)",
                               {{"c", caisseId}});
    // Figures that were not stored must read as unknown. A zero would claim that nothing was sold,
    // although the row carries 37000 in cash.
    const std::optional<ArretHistorique> vieux = service->getArretHistoriqueParId(ancien);
    ASSERT_TRUE(vieux.has_value());
    EXPECT_FALSE(vieux->periode_debut.has_value());
    EXPECT_FALSE(vieux->ventes_tous_moyens.has_value());
    EXPECT_FALSE(vieux->versements_tous_moyens.has_value());
}

// A closing is refused unless its user still holds a lock in force.
TEST_F(CaisseServiceBd, ArretRefuseSansVerrouEnVigueur)
{
    struct Cas {
        const char* nom;
        // A SQL expression, as for the lock helper; a null pointer leaves the till free.
        const char* depuis; // none: free
        bool parAwa;
    };
    // Awa closes in every case. The lock is absent, too old, fresh but Binta's, or hers without a
    // start time; that last one, which anybody may take over, gives no right to close either.
    for (const Cas& c : {Cas{"libre", nullptr, true}, Cas{"expiré", "NOW() - INTERVAL 31 MINUTE", true},
                         Cas{"repris par une autre", "NOW()", false}, Cas{"début NULL", "NULL", true}}) {
        SCOPED_TRACE(c.nom);
        sql("UPDATE caisses SET verrouillee_par = NULL, verrouillee_depuis = NULL WHERE id = :id", {{"id", caisseId}});
        if (c.depuis) verrouillerDepuis(c.parAwa ? awa : binta, c.depuis);
        // Reading the figures needs no lock, so each case has fresh ones and the refusal can only
        // come from the lock.
        const CaisseService::ResultatArret r = fermer(*service->getCaisseArret(caisseId), awa);
        EXPECT_FALSE(r.success);
        EXPECT_EQ(r.message, "Le verrouillage de cette caisse a expiré : bloquez-la de nouveau.");
        EXPECT_EQ(compter("caisses_arrets"), 0);
    }
    ASSERT_TRUE(service->bloquerCaisse(caisseId, awa).success);
    // With a valid lock and fresh figures, a count that is not a number is still refused, and
    // nothing is written.
    const CaisseService::ResultatArret infini = fermer(*service->getCaisseArret(caisseId), awa, std::nan(""));
    EXPECT_FALSE(infini.success);
    EXPECT_EQ(compter("caisses_arrets"), 0);
}

// Account deposits leave out cancelled folios; a walk-in's overpayment counts only the
// cash kept once the change is given back.
TEST_F(CaisseServiceBd, DepotsSurCompteEtMonnaie)
{
    // The 2000 put on the account is kept beside the payments: cash sales take 5000 from this
    // folio, not 7000.
    folioPaye({{"especes", 5000}}, {}, "ferme", 2000);
    folioPaye({}, {}, "annule", 3000);
    const int p = produit("Bière", 100);
    VenteService ventes(*db);
    VenteService::DonneesVente v;
    v.caisseId = caisseId;
    v.lignes = {ligne(p, 10, 1000)};
    // Ten at 1000 make 10000, paid with 12000 and no client or credit note to keep the rest: 2000
    // goes back as change and 10000 is counted.
    v.montantEspeces = 12000;
    v.montantRecu = 12000;
    ASSERT_TRUE(ventes.saveVente(v).has_value());

    const std::optional<CaisseArretData> d = service->getCaisseArret(caisseId);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->nbTransactions, 3); // the cancelled folio still counts as a transaction
    EXPECT_DOUBLE_EQ(d->versCompteClient, 2000);
    EXPECT_DOUBLE_EQ(d->ventesEspeces, 5000 + 10000);
    // Expected cash includes the account deposits: 15000 of sales and 2000 deposited, so 17000.
    EXPECT_DOUBLE_EQ(d->especesSysteme(), 5000 + 10000 + 2000);
}

// History: the newest 100 with the limit flagged, live names first, stored texts after.
TEST_F(CaisseServiceBd, HistoriqueLimiteEtNoms)
{
    // Row i is stamped i minutes after 08:00 and counts i in cash, so the amount tells which row
    // came back. Of 0 to 100, the oldest, 0, is the one to fall off.
    for (int i = 0; i < 101; ++i)
        sql("INSERT INTO caisses_arrets (periode_debut, periode_fin, caisse_id, cree_par, agent_texte, caisse_texte, "
            "created_at, cnt_especes) VALUES ('2026-01-01', '2026-01-01', :c, :u, 'Ancien nom', 'Ancienne caisse', "
            "'2026-01-10 08:00:00' + INTERVAL :i MINUTE, :i)",
            {{"c", caisseId}, {"u", awa}, {"i", i}});
    // The same day as both bounds must return that whole day, so the end date is included.
    const CaisseService::Historique tout = service->getHistorique({}, std::nullopt, QDate(2026, 1, 10), QDate(2026, 1, 10));
    ASSERT_EQ(tout.arrets.size(), 100);
    EXPECT_TRUE(tout.limiteAtteinte);
    // Newest first: the row of minute 100 leads and that of minute 1 ends the list.
    EXPECT_DOUBLE_EQ(tout.arrets.first().cntEspeces, 100);
    EXPECT_DOUBLE_EQ(tout.arrets.last().cntEspeces, 1);
    // The row also stores an older name; while the user exists, the current one wins.
    EXPECT_EQ(tout.arrets.first().agent_nom, "Awa");
    EXPECT_EQ(tout.arrets.first().caisse_nom, "ESSAI VENTE Caisse 1");

    // A range whose end precedes its start gives an empty list, not an error.
    EXPECT_TRUE(service->getHistorique({}, std::nullopt, QDate(2026, 1, 11), QDate(2026, 1, 10)).arrets.isEmpty());
    EXPECT_TRUE(service->getHistorique({}, std::nullopt, QDate(2026, 1, 11), QDate(2026, 1, 12)).arrets.isEmpty());
    EXPECT_TRUE(service->getHistorique("Binta", std::nullopt, QDate(2026, 1, 1), QDate(2026, 1, 31)).arrets.isEmpty());
    EXPECT_TRUE(service->getHistorique({}, caisseId + 1000, QDate(2026, 1, 1), QDate(2026, 1, 31)).arrets.isEmpty());

    // Deleted user and till: the stored texts; an imported closing without till: "-".
    sql("DELETE FROM caisses_arrets WHERE cnt_especes > 0");
    // Names no user, no till and no till text: only the agent's text is left to show and to
    // search.
    sql("INSERT INTO caisses_arrets (periode_debut, periode_fin, created_at, agent_texte) VALUES "
        "('2026-01-01', '2026-01-01', '2026-01-09 10:00:00', 'Importé')");
    sql("DELETE FROM utilisateurs WHERE id = :u", {{"u", awa}});
    sql("DELETE FROM caisses WHERE id = :c", {{"c", caisseId}});
    // With user and till deleted, the search still finds the row by part of the stored agent name.
    const CaisseService::Historique reste =
        service->getHistorique("Ancien", std::nullopt, QDate(2026, 1, 1), QDate(2026, 1, 31));
    ASSERT_EQ(reste.arrets.size(), 1);
    // One row is below the limit, so the flag must not stay raised.
    EXPECT_FALSE(reste.limiteAtteinte);
    EXPECT_EQ(reste.arrets.first().agent_nom, "Ancien nom");
    EXPECT_EQ(reste.arrets.first().caisse_nom, "Ancienne caisse");
    const CaisseService::Historique importe =
        service->getHistorique("Import", std::nullopt, QDate(2026, 1, 1), QDate(2026, 1, 31));
    ASSERT_EQ(importe.arrets.size(), 1);
    EXPECT_EQ(importe.arrets.first().caisse_nom, "-");
    const std::optional<ArretHistorique> parId = service->getArretHistoriqueParId(importe.arrets.first().id);
    ASSERT_TRUE(parId.has_value());
    EXPECT_EQ(parId->created_at, QDateTime(QDate(2026, 1, 9), QTime(10, 0)));
    // An unknown id gives no value, so callers must test before reading.
    EXPECT_FALSE(service->getArretHistoriqueParId(importe.arrets.first().id + 1000).has_value());
}

// Only a super_admin session corrects a closing, and only its counts, gaps and notes.
TEST_F(CaisseServiceBd, CorrectionReserveeAuSuperAdmin)
{
    // The counts, gaps and notes are left out, so a refused correction can be told by their
    // untouched values.
    const int id = inserer("INSERT INTO caisses_arrets (periode_debut, periode_fin, sys_especes, caisse_id, created_at) "
                           "VALUES ('2026-01-01', '2026-01-02', 5000, :c, '2026-01-02')",
                           {{"c", caisseId}});
    struct Cas {
        const char* nom;
        std::optional<int> userId;
        std::optional<QString> role;
        bool accepte;
    };
    // The refusals come first, while the row still has its initial values; the accepted case is
    // last. A super_admin role without a user id is refused, and the role is matched whatever its
    // letter case.
    for (const Cas& c : {Cas{"caissier", awa, "caissier", false}, Cas{"admin", awa, "admin", false},
                         Cas{"sans rôle", awa, std::nullopt, false}, Cas{"déconnecté", std::nullopt, "super_admin", false},
                         Cas{"Super_Admin", awa, "Super_Admin", true}}) {
        SCOPED_TRACE(c.nom);
        SessionAuth session;
        session.userId = c.userId;
        session.role = c.role;
        alignerCompte(session);
        // Three counts then three gaps, cash second in each: 4900 counted against 5000 expected
        // gives the -100 passed here.
        const CaisseService::Resultat r = service->modifierArretCaisse(session, id, "corrigé", 1, 4900, 3, 1, -100, 3);
        EXPECT_EQ(r.success, c.accepte);
        if (!c.accepte) {
            EXPECT_EQ(r.message, CaisseService::messageCorrectionRefusee());
        }
        EXPECT_EQ(lignes("SELECT cnt_especes + 0, ecart_especes + 0, notes FROM caisses_arrets"),
                  QStringList{c.accepte ? "4900.00|-100.00|corrigé" : "0.00|0.00|∅"});
    }
    SessionAuth superAdmin;
    superAdmin.userId = awa;
    superAdmin.role = "super_admin";
    alignerCompte(superAdmin);
    // The right role does not lift the other checks: a count that is not a number and an unknown
    // closing are both refused.
    EXPECT_FALSE(service->modifierArretCaisse(superAdmin, id, "x", 0, std::nan(""), 0, 0, 0, 0).success);
    EXPECT_FALSE(service->modifierArretCaisse(superAdmin, id + 1000, "x", 0, 0, 0, 0, 0, 0).success);
    // The last accepted correction stands, and the system's 5000 has not moved through any of the
    // attempts.
    EXPECT_EQ(lignes("SELECT sys_especes + 0, cnt_especes + 0, notes FROM caisses_arrets"), QStringList{"5000.00|4900.00|corrigé"});
}

// A cashier closes the till while another station of it tries a sale: refused with the
// closing message, then recorded with the same token after the unlock, in the next period.
TEST_F(CaisseServiceBd, VentePendantUnArretPuisApresLeDeblocage)
{
    const int p = produit("Bière", 100);
    // The sale runs on a connection of its own, so it can learn of the lock only through the
    // database.
    auto autrePoste = nouvelleBase();
    VenteService ventes(*autrePoste);
    VenteService::DonneesVente v;
    v.caisseId = caisseId;
    v.lignes = {ligne(p, 2, 1000)};
    v.montantEspeces = 2000;
    v.montantRecu = 2000;
    // Set once and kept for both attempts, as a station would do when it tries the same sale
    // again.
    v.jeton = JetonOperation::nouveau();
    ASSERT_TRUE(service->bloquerCaisse(caisseId, awa).success);
    try {
        ventes.saveVente(v);
        // Reached only when the call returns: whatever it returns, it should have thrown while the
        // till is locked.
        ADD_FAILURE() << "vente acceptée pendant l'arrêt";
    } catch (const CaisseVerrouilleeException& e) {
        EXPECT_EQ(e.message(), "Cette caisse est en cours de clôture par Awa, veuillez patienter.");
    }
    const std::optional<CaisseArretData> d = service->getCaisseArret(caisseId);
    ASSERT_TRUE(d.has_value());
    // The refused attempt left no folio behind, so the closing that follows covers an empty
    // period.
    EXPECT_EQ(d->nbTransactions, 0);
    ASSERT_TRUE(fermer(*d, awa).success);
    ASSERT_TRUE(service->debloquerCaisse(caisseId, awa));
    // The refusal did not use up the token: the same data now gives a sale.
    ASSERT_TRUE(ventes.saveVente(v).has_value());
    const std::optional<CaisseArretData> suite = service->getCaisseArret(caisseId);
    ASSERT_TRUE(suite.has_value());
    EXPECT_EQ(suite->nbTransactions, 1);
    EXPECT_DOUBLE_EQ(suite->ventesEspeces, 2000);
}

// A sale cancelled after its till's closing: the closed period keeps its figures and its
// payments, and the money given back leaves the open period of that till, counted by its
// next closing and by no other. Desk A, never closed, sees none of it.
TEST_F(CaisseServiceBd, AnnulationApresArretSortDeLaPeriodeOuverte)
{
    const int caisseB = caisse("Caisse B");
    const int p = produit("Bière", 100);
    const int moussa = client("Moussa", 0);
    HistoriqueVenteService historique(*db);
    VenteService ventes(*db);
    CaisseService& caisses = *service;
    // Works on a copy, so one basket can be sold several times, each time with a new token. It
    // returns a value, which rules out ASSERT macros here; a failed sale is reported and gives 0.
    const auto vendre = [&](VenteService::DonneesVente v) {
        v.caisseId = caisseB;
        v.jeton = JetonOperation::nouveau();
        const std::optional<int> id = ventes.saveVente(v);
        EXPECT_TRUE(id.has_value());
        return id.value_or(0);
    };
    // Closes desk B with the expected amounts counted; its figures and the stored row.
    const auto arreterB = [&]() {
        EXPECT_TRUE(caisses.bloquerCaisse(caisseB, awa).success);
        const std::optional<CaisseArretData> d = caisses.getCaisseArret(caisseB);
        EXPECT_TRUE(d.has_value());
        // Credit notes paid by card or mobile are taken off here because those totals do not
        // deduct them; the cash figure already does.
        const CaisseService::ResultatArret r = caisses.fermerCaisseArret(
            *d, d->totalCarte - d->avoirsPayesCarte, d->netEspeces(), d->totalMobile - d->avoirsPayesMobile, {}, awa,
            caisseB, "Awa", "Caisse B");
        EXPECT_TRUE(r.success) << r.message.toStdString();
        EXPECT_TRUE(caisses.debloquerCaisse(caisseB, awa));
        return std::pair(*d, r);
    };
    // Reads every column, so a change anywhere in the closed row shows when the two readings are
    // compared.
    const auto stocke = [&](int arret) {
        return lignes("SELECT * FROM caisses_arrets WHERE id = :id", {{"id", arret}});
    };
    sql("INSERT INTO paiements (folio_id, montant, montant_paye, mode_reglement) VALUES "
        "(:f, 3000, 3000, 'especes')",
        {{"f", folio({{"caisse_id", caisseId}, {"statut", "ferme"}})}});
    // The figure of till A before anything happens on till B; it must be the same after each case.
    const double attenduA = caisses.getCaisseArret(caisseId)->netEspeces();

    struct Cas {
        const char* nom;
        VenteService::DonneesVente vente;
        double paiements; // the payments the closing counted
        double especes; // given back in cash
        double mobile;  // given back by mobile money
        double solde;   // Moussa's balance once the sale is cancelled
    };
    VenteService::DonneesVente especes;
    especes.lignes = {ligne(p, 9, 1000)};
    especes.montantEspeces = especes.montantRecu = 9000;
    // The closing sees 10000 of payments and a credit note of 2000, but 12000 came in, and 12000
    // has to go back.
    VenteService::DonneesVente tropPercu; // 10 000 paid 12 000, 2 000 kept as a credit note
    tropPercu.lignes = {ligne(p, 10, 1000)};
    tropPercu.montantEspeces = tropPercu.montantRecu = 12000;
    tropPercu.avoirTropPercu = 2000;
    tropPercu.avoirClientNom = "Moussa";
    VenteService::DonneesVente mixte;
    mixte.lignes = {ligne(p, 9, 1000)};
    mixte.montantEspeces = 4000;
    mixte.montantMobile = 5000;
    mixte.montantRecu = 9000;
    VenteService::DonneesVente credit; // 10 000 on credit, 4 000 paid ahead, 500 on account
    credit.clientId = moussa;
    credit.modeEcran = "credit";
    credit.lignes = {ligne(p, 10, 1000)};
    credit.montantEspeces = credit.montantRecu = 4000;
    VenteService::DonneesVente compte; // 9 000 paid 9 500, 500 put on Moussa's account
    // Here too the payments are less than the cash taken: 9000 for the sale, with the 500 apart as
    // a deposit. Cancelling returns all 9500 and brings the balance back to 0.
    compte.clientId = moussa;
    compte.lignes = {ligne(p, 9, 1000)};
    compte.montantEspeces = compte.montantRecu = 9500;
    compte.versCompte = 500;
    // The cases run one after another on the same till, product and client, so each must leave the
    // stock and the balance as it found them.
    for (const Cas& c : {Cas{"espèces", especes, 9000, 9000, 0, 0},
                         Cas{"trop perçu en avoir", tropPercu, 10000, 12000, 0, 0},
                         Cas{"espèces et mobile", mixte, 9000, 4000, 5000, 0},
                         Cas{"crédit avec avance", credit, 4000, 4000, 0, 0},
                         Cas{"versement sur compte", compte, 9000, 9500, 0, 0}}) {
        SCOPED_TRACE(c.nom);
        const double stockAvant = stock(p);
        const int f = vendre(c.vente);
        const auto [chiffres, arret] = arreterB();
        const QStringList arreteAvant = stocke(arret.id);
        const QString debut = *valeur("SELECT periode_debut FROM caisses_arrets WHERE id = :id", {{"id", arret.id}});
        const QString fin = arret.moment.toString("yyyy-MM-dd HH:mm:ss");
        // The period holds this case's sale alone, since the case before ended with a closing. The
        // sum covers payments only, which is why a deposit or a credit note is missing from it.
        const Recompte recompte = recompter(caisseB, debut, fin);
        EXPECT_DOUBLE_EQ(recompte.especes + recompte.mobile, c.paiements);

        const ResultatAnnulation r = historique.annulerVente(f);
        ASSERT_TRUE(r.success) << r.message.value_or(QString()).toStdString();
        EXPECT_EQ(statut(f), "annule");
        EXPECT_DOUBLE_EQ(stock(p), stockAvant);
        EXPECT_DOUBLE_EQ(solde(moussa), c.solde);
        // The closed period as it was closed: its row and its payments.
        EXPECT_EQ(stocke(arret.id), arreteAvant);
        // Recounted with the same bounds: the cancelled folio and its payments must still be
        // there, or the closed figures could no longer be checked.
        const Recompte apres = recompter(caisseB, debut, fin);
        EXPECT_EQ(apres.folios, recompte.folios);
        EXPECT_DOUBLE_EQ(apres.especes, recompte.especes);
        EXPECT_DOUBLE_EQ(apres.mobile, recompte.mobile);

        // The next period gives the money back, and a second cancellation adds nothing.
        EXPECT_TRUE(historique.annulerVente(f).dejaAnnulee);
        const std::optional<CaisseArretData> suite = caisses.getCaisseArret(caisseB);
        ASSERT_TRUE(suite.has_value());
        EXPECT_EQ(suite->periodeDebut, arret.moment);
        // Money given back for a cancelled sale appears with the cash refunds of products.
        EXPECT_DOUBLE_EQ(suite->retoursProduitsEspeces, c.especes);
        // Nothing has been sold since the closing, so the open period is negative by what was
        // returned. For the mixed sale: -4000 in cash and -5000 in mobile.
        EXPECT_DOUBLE_EQ(suite->netEspeces(), -c.especes);
        EXPECT_DOUBLE_EQ(suite->totalMobile, -c.mobile);
        // The next 9 000 in cash leaves the drawer where it was before the cancelled sale.
        vendre(especes);
        const auto [compteSuivant, arretSuivant] = arreterB();
        // The mixed sale leaves 9000 - 4000 = 5000. The one with a credit note gives 9000 - 12000
        // = -3000, and a closing accepts that negative amount.
        EXPECT_DOUBLE_EQ(compteSuivant.netEspeces(), 9000 - c.especes);
        EXPECT_EQ(valeur("SELECT retours_produits_especes FROM caisses_arrets WHERE id = :id", {{"id", arretSuivant.id}}),
                  QString::number(c.especes, 'f', 2));
        // Counted once: the period after that closing owes nothing of it.
        const std::optional<CaisseArretData> ensuite = caisses.getCaisseArret(caisseB);
        ASSERT_TRUE(ensuite.has_value());
        // The refund belongs to the period just closed; without a bound on its date it would be
        // taken off again at each closing.
        EXPECT_DOUBLE_EQ(ensuite->retoursProduitsEspeces, 0);
        EXPECT_DOUBLE_EQ(ensuite->totalMobile, 0);
        EXPECT_DOUBLE_EQ(caisses.getCaisseArret(caisseId)->netEspeces(), attenduA);
    }
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM remboursements_annulation WHERE caisse_id <> :b", {{"b", caisseB}}), 0);
}

// A sale still in its till's open period is cancelled as before: its payments deleted, the
// open period lower by them, nothing else recorded. The period is told by the collection
// time, else the creation, from the last closing's second included.
TEST_F(CaisseServiceBd, AnnulationDansLaPeriodeOuverte)
{
    const QString arret = "2026-03-05 09:07:03";
    arretA(arret);
    HistoriqueVenteService historique(*db);
    // The last field is the expected answer: whether the sale lies in the open period when it is
    // cancelled.
    struct Cas {
        const char* nom;
        const char* cree;
        std::optional<const char*> encaisse;
        bool ouverte;
    };
    // The collection time decides when there is one, so the third case is open at 09:10 although
    // created at 08:00, and the last is closed at 09:00 although created at 09:30.
    for (const Cas& c : {Cas{"vendue après l'arrêt", "2026-03-05 09:30:00", std::nullopt, true},
                         Cas{"dans la seconde de l'arrêt", "2026-03-05 09:07:03", std::nullopt, true},
                         Cas{"créée avant, encaissée après", "2026-03-05 08:00:00", "2026-03-05 09:10:00", true},
                         Cas{"une seconde avant l'arrêt", "2026-03-05 09:07:02", std::nullopt, false},
                         Cas{"créée après, encaissée avant", "2026-03-05 09:30:00", "2026-03-05 09:00:00", false}}) {
        SCOPED_TRACE(c.nom);
        const int f = folioPaye({{"especes", 700}, {"mobile", 300}}, c.cree);
        if (c.encaisse) sql("UPDATE folios SET date_encaissement = :d WHERE id = :id", {{"d", *c.encaisse}, {"id", f}});
        // Read after the sale is laid down. The cases add up on one till, so the checks compare
        // before and after, not fixed amounts.
        const CaisseArretData avant = *service->getCaisseArret(caisseId);
        ASSERT_TRUE(historique.annulerVente(f).success);
        const CaisseArretData apres = *service->getCaisseArret(caisseId);
        // Either way the net falls by 700, by two paths. In the open period the payments are
        // deleted and no refund is recorded; in a closed one they stay and a refund of 700 is
        // added.
        const double sortie = c.ouverte ? 0 : 700;
        EXPECT_DOUBLE_EQ(apres.netEspeces(), avant.netEspeces() - 700);
        EXPECT_DOUBLE_EQ(apres.totalMobile, avant.totalMobile - 300);
        EXPECT_DOUBLE_EQ(apres.retoursProduitsEspeces, avant.retoursProduitsEspeces + sortie);
        EXPECT_EQ(nombre("SELECT COUNT(*) FROM paiements WHERE folio_id = :f", {{"f", f}}), c.ouverte ? 0 : 2);
        // Listed by mode name, as the query sorts them: especes comes before mobile.
        const QStringList rendus = c.ouverte ? QStringList() : QStringList{"especes|700.00", "mobile|300.00"};
        EXPECT_EQ(lignes("SELECT mode_paiement, montant FROM remboursements_annulation WHERE folio_id = :f "
                         "ORDER BY mode_paiement",
                         {{"f", f}}),
                  rendus);
    }
    // A till never closed: every sale of it is in its open period.
    const int autre = caisse("Caisse 2");
    // Years old, yet without a closing no earlier bound exists, so the date does not matter.
    const int f = folio({{"caisse_id", autre}, {"statut", "ferme"}, {"created_at", "2020-01-01 00:00:00"}});
    sql("INSERT INTO paiements (folio_id, montant, montant_paye, mode_reglement) VALUES (:f, 1, 50, 'especes')",
        {{"f", f}});
    ASSERT_TRUE(historique.annulerVente(f).success);
    // Handled as in an open period: the payment is gone and no refund row takes its place.
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM paiements WHERE folio_id = :f", {{"f", f}}), 0);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM remboursements_annulation WHERE folio_id = :f", {{"f", f}}), 0);
}

} // namespace
