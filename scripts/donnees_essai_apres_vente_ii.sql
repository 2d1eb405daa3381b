-- Trial expenses, credit notes, banks and bank deposits for the local shop database, run by
-- scripts/donnees_essai_apres_vente.sh after its sales. Rows are recognised by "(essai)":
-- running it again adds nothing.
START TRANSACTION;
SET @caisse = (SELECT id FROM caisses WHERE nom = 'Caisse d''essai' ORDER BY id LIMIT 1);
SET @admin = (SELECT id FROM utilisateurs WHERE login = 'admin' ORDER BY id LIMIT 1);
SET @deja = (SELECT COUNT(*) FROM depenses WHERE description LIKE '% (essai)');

-- Expenses of both types, one without a recorded creator.
INSERT INTO depenses (date, description, categorie, beneficiaire, type, montant, mode_reglement, piece_ref, cree_par, caisse_id, created_at)
SELECT * FROM (
  SELECT CURDATE() - INTERVAL 6 DAY AS d, 'Glace pour les frigos (essai)' AS de, 'Fournitures' AS ca, 'Dépôt de glace' AS be, 'caisse' AS ty, 3500 AS mo, 'especes' AS mr, '' AS pr, @admin AS cp, @caisse AS ci, NOW() - INTERVAL 6 DAY AS cr
  UNION ALL SELECT CURDATE() - INTERVAL 3 DAY, 'Transport livraison (essai)', 'Transport', 'Taxi moto', 'caisse', 2000, 'especes', 'T-12', @admin, @caisse, NOW() - INTERVAL 3 DAY
  UNION ALL SELECT CURDATE() - INTERVAL 10 DAY, 'Facture d''électricité (essai)', 'Énergie', 'Société d''électricité', 'comptable', 48250, 'virement', 'FAC-2231', @admin, NULL, NOW() - INTERVAL 10 DAY
  UNION ALL SELECT CURDATE() - INTERVAL 1 DAY, 'Loyer du dépôt (essai)', 'Loyer', 'Propriétaire', 'comptable', 150000, 'virement', '', NULL, NULL, NOW() - INTERVAL 1 DAY
) d WHERE @deja = 0;

-- Credit notes: open (one expired, one partly paid), settled, declassed.
INSERT INTO avoirs (client_nom, montant, motif, created_at, date_expiration, cree_par, caisse_id, declasse_at, declasse_par, declasse_agent_nom_cache, declasse_motif)
SELECT * FROM (
  SELECT 'Awa Traoré (essai)' AS cn, 7500 AS mo, 'Casiers rendus' AS mf, NOW() - INTERVAL 2 DAY AS cr, CURDATE() + INTERVAL 28 DAY AS ex, @admin AS cp, @caisse AS ci, NULL AS da, NULL AS dp, NULL AS dn, NULL AS dm
  UNION ALL SELECT 'Moussa Diallo (essai)', 12000, 'Produit abîmé', NOW() - INTERVAL 40 DAY, CURDATE() - INTERVAL 10 DAY, @admin, @caisse, NULL, NULL, NULL, NULL
  UNION ALL SELECT 'Bar Le Baobab (essai)', 20000, 'Trop-perçu', NOW() - INTERVAL 8 DAY, NULL, @admin, @caisse, NULL, NULL, NULL, NULL
  UNION ALL SELECT 'Fatou Ndiaye (essai)', 5000, 'Erreur de caisse', NOW() - INTERVAL 15 DAY, CURDATE() + INTERVAL 15 DAY, @admin, @caisse, NULL, NULL, NULL, NULL
  UNION ALL SELECT 'Client parti (essai)', 3000, 'Retour', NOW() - INTERVAL 90 DAY, CURDATE() - INTERVAL 60 DAY, @admin, @caisse, NOW() - INTERVAL 5 DAY, @admin, 'Administrateur', 'Expiré, client injoignable'
) a WHERE @deja = 0;
INSERT INTO avoirs_paiements (avoir_id, montant, mode_paiement, notes, cree_par, caisse_id, created_at)
SELECT id, 8000, 'especes', '', @admin, @caisse, NOW() - INTERVAL 6 DAY FROM avoirs WHERE client_nom = 'Bar Le Baobab (essai)' AND @deja = 0
UNION ALL SELECT id, 5000, 'mobile', 'Solde', @admin, @caisse, NOW() - INTERVAL 10 DAY FROM avoirs WHERE client_nom = 'Fatou Ndiaye (essai)' AND @deja = 0;

-- Banks: one with accounts (one of them inactive), one without account, one inactive.
INSERT INTO banques (nom, actif) SELECT * FROM (
  SELECT 'Banque Atlantique (essai)' AS nom, 1 AS actif UNION ALL SELECT 'Caisse Populaire (essai)', 1 UNION ALL SELECT 'Ancienne Banque (essai)', 0
) b WHERE NOT EXISTS (SELECT 1 FROM banques WHERE nom LIKE '% (essai)');
SET @atlantique = (SELECT id FROM banques WHERE nom = 'Banque Atlantique (essai)' ORDER BY id LIMIT 1);
SET @populaire = (SELECT id FROM banques WHERE nom = 'Caisse Populaire (essai)' ORDER BY id LIMIT 1);
SET @ancienne = (SELECT id FROM banques WHERE nom = 'Ancienne Banque (essai)' ORDER BY id LIMIT 1);
INSERT INTO comptes_bancaires (banque_id, intitule, numero_compte, actif)
SELECT * FROM (
  SELECT @atlantique AS b, 'Compte courant' AS i, 'BA-001-22871' AS n, 1 AS a
  UNION ALL SELECT @atlantique, 'Épargne', 'BA-002-55310', 0
  UNION ALL SELECT @ancienne, 'Compte clos', 'AB-900-00001', 1
) c WHERE NOT EXISTS (SELECT 1 FROM comptes_bancaires WHERE banque_id = @atlantique);

-- Deposits, one of them at the inactive bank.
INSERT INTO versements_bancaires (date, banque_id, compte_bancaire_id, montant, mode, reference, notes, cree_par)
SELECT * FROM (
  SELECT CURDATE() - INTERVAL 20 DAY AS d, @ancienne AS b, (SELECT id FROM comptes_bancaires WHERE banque_id = @ancienne LIMIT 1) AS c, 250000 AS m, 'especes' AS mo, 'R-1180' AS r, 'Avant fermeture du compte' AS n, @admin AS u
  UNION ALL SELECT CURDATE() - INTERVAL 7 DAY, @atlantique, (SELECT id FROM comptes_bancaires WHERE numero_compte = 'BA-001-22871' LIMIT 1), 400000, 'especes', 'R-2291', 'Recette de la semaine', @admin
  UNION ALL SELECT CURDATE() - INTERVAL 7 DAY, @populaire, NULL, 85000, 'mobile', 'MM-77812', '', @admin
  UNION ALL SELECT CURDATE() - INTERVAL 2 DAY, @atlantique, (SELECT id FROM comptes_bancaires WHERE numero_compte = 'BA-001-22871' LIMIT 1), 120000, 'cheque', 'CHQ-0045', '', @admin
) v WHERE @deja = 0;
COMMIT;
