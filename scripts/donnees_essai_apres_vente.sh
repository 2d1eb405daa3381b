#!/usr/bin/env bash
# Adds past sales to the local shop database for trying the sales history and the
# undelivered products screens, after scripts/donnees_essai.sh put the products in place:
# folios of every status ("ferme", "annule", "en_attente") and every stored payment mode
# ("especes", the older "cash", "mobile", "carte", "virement", "mixte", "credit" and none),
# sales of clients paid partly from their account, a discount, a pack line, and undelivered
# sales, one more than a year old and one already partly handed over. Also one walk-in sale
# of 10 000 sent by the trial sale station and waiting at the cash desks, written as a
# station sends it (its lines, its stock already taken, its operation token): it is
# collected on the "Encaissement" screen, shown once the shop works with sale stations
# (donnees_essai.sh --poste-vente). And the client accounts: a wholesaler and an occasional
# client owing sales on credit, their repayments, a refund and a return on account.
#
#   donnees_essai_apres_vente.sh [--racine DIR]
#
# Same connection as donnees_essai.sh (local socket, the system user, no password). Running
# it again changes nothing: the sales are recognised by their clients "… (essai)", the sale
# waiting at the cash desks by its operation token (once collected, it is not sent again).
set -euo pipefail

RACINE="${TARMELON_RACINE:-${XDG_DATA_HOME:-$HOME/.local/share}/tarmelon}"
while [ $# -gt 0 ]; do
  case "$1" in
    --racine) RACINE="$2"; shift 2 ;;
    *) echo "Option inconnue : $1" >&2; exit 2 ;;
  esac
done

SOCKET="$RACINE/mysql/run/mysqld.sock"
if [ ! -S "$SOCKET" ]; then
  echo "Le serveur local n'est pas démarré (racine $RACINE) : lancez d'abord scripts/serveur_bd.sh demarrer." >&2
  exit 1
fi
client() { mariadb --no-defaults --protocol=socket --socket="$SOCKET" -u "$(id -un)" tarmelon "$@"; }

if [ "$(client -N -e "SELECT COUNT(*) FROM tarifs WHERE code_barre IN ('6001000000011','6001000000097','6001000000158')")" != 3 ]; then
  echo "Produits d'essai absents : lancez d'abord scripts/donnees_essai.sh." >&2
  exit 1
fi
# The walk-in sale of 10 000 that the trial sale station sends to the cash desks: ten Coca-Cola
# and twelve 1.5 L waters, delivered, so their stock leaves now with "sortie" movements.
# Its fixed operation token is reserved first, as a station's send does: when it is already
# there, nothing is written.
vente_en_attente() {
  local issue
  issue="$(client -N <<'SQL'
START TRANSACTION;
SET @jeton = 'c0115ec7-e55a-4000-8000-000000010000';
INSERT IGNORE INTO jetons_operation (jeton, type_operation) VALUES (@jeton, 'envoi_poste');
SET @envoi = ROW_COUNT() = 1;

INSERT INTO postes_travail (nom, type, actif)
SELECT 'Poste de vente d''essai', 'vente', 1 FROM DUAL
WHERE @envoi AND NOT EXISTS (SELECT 1 FROM postes_travail WHERE nom = 'Poste de vente d''essai');
SET @poste = (SELECT id FROM postes_travail WHERE nom = 'Poste de vente d''essai' ORDER BY id LIMIT 1);
SET @admin = (SELECT id FROM utilisateurs WHERE login = 'admin' ORDER BY id LIMIT 1);

-- product, quantity, unit price
CREATE TEMPORARY TABLE essai_envoi (produit INT, quantite DECIMAL(14,4), prix DECIMAL(12,2));
INSERT INTO essai_envoi
SELECT id, 10, 400 FROM tarifs WHERE code_barre = '6001000000097' UNION ALL
SELECT id, 12, 500 FROM tarifs WHERE code_barre = '6001000000158';
-- The products' rows locked in id order, then the station's stock guard.
SELECT COUNT(*) INTO @verrouilles FROM (
  SELECT id FROM tarifs WHERE code_barre IN ('6001000000097', '6001000000158') ORDER BY id FOR UPDATE) v;
SET @lignes = (SELECT COUNT(*) FROM essai_envoi);
SET @couvertes = (SELECT COUNT(*) FROM essai_envoi e JOIN tarifs t ON t.id = e.produit
                  WHERE t.vente_a_decouvert = 1 OR t.stock_actuel >= e.quantite);
SET @ok = @envoi AND @lignes = 2 AND @couvertes = 2;

INSERT INTO folios (client_id, client_nom_cache, client_tel_cache, cree_par, poste_id, caisse_cible_id,
                    statut, montant_total, statut_livraison)
SELECT NULL, 'Koffi Mensah (essai)', '70 00 10 00', @admin, @poste, NULL, 'en_attente', 10000, 'livre'
FROM DUAL WHERE @ok;
SET @folio = IF(@ok, LAST_INSERT_ID(), NULL);

INSERT INTO folio_lignes (folio_id, boisson_id, type, description, quantite, qte_livree, prix_unitaire, montant, vente_en_lot)
SELECT @folio, e.produit, 'boisson', t.nom, e.quantite, e.quantite, e.prix, ROUND(e.quantite * e.prix, 2), 0
FROM essai_envoi e JOIN tarifs t ON t.id = e.produit WHERE @ok ORDER BY t.id;
UPDATE tarifs t JOIN essai_envoi e ON e.produit = t.id SET t.stock_actuel = t.stock_actuel - e.quantite WHERE @ok;
INSERT INTO mouvements_stock (boisson_id, type_mouvement, quantite, motif, reference)
SELECT e.produit, 'sortie', e.quantite, 'Vente (poste, en attente)', CONCAT('F#', @folio)
FROM essai_envoi e WHERE @ok ORDER BY e.produit;
UPDATE jetons_operation SET resultat_id = @folio WHERE jeton = @jeton AND @ok;
-- Not sent (too little stock): the token goes, so that a later run can send it.
DELETE FROM jetons_operation WHERE jeton = @jeton AND resultat_id IS NULL;

DROP TEMPORARY TABLE essai_envoi;
COMMIT;
SELECT CASE WHEN NOT @envoi THEN 'deja' WHEN @ok THEN CONCAT('folio ', @folio) ELSE 'stock' END;
SQL
)"
  case "$issue" in
    deja) echo "Vente en attente d'encaissement déjà envoyée." ;;
    stock) echo "Vente en attente non envoyée : stock insuffisant de Coca-Cola 33cl ou d'Eau minérale 1,5L." >&2 ;;
    *) echo "Vente en attente d'encaissement envoyée par le « Poste de vente d'essai » : vente N°${issue#folio } de 10 000 FCFA, Koffi Mensah (essai)." ;;
  esac
}

# The client accounts: a wholesaler and an occasional client buying on credit, their
# repayments, a refund to a client the shop owed, and a return put on the wholesaler's
# account (its stock back with its "entree" movement). Each balance is the sum of what its
# rows say. Recognised by the wholesaler's name: when it is there, nothing is written.
comptes_clients() {
  local issue
  issue="$(client -N <<'SQL'
START TRANSACTION;
SET @deja = (SELECT COUNT(*) FROM clients WHERE nom = 'Dépôt Sankara & Fils (essai)');
SET @caisse = (SELECT id FROM caisses WHERE nom = 'Caisse d''essai' ORDER BY id LIMIT 1);
SET @admin = (SELECT id FROM utilisateurs WHERE login = 'admin' ORDER BY id LIMIT 1);
SET @coca = (SELECT id FROM tarifs WHERE code_barre = '6001000000097');
SET @moussa = (SELECT id FROM clients WHERE nom = 'Moussa Traoré (essai)' ORDER BY id LIMIT 1);

INSERT INTO clients (nom, telephone, adresse, type_client, solde)
SELECT * FROM (
  SELECT 'Dépôt Sankara & Fils (essai)' AS n, '70 55 66 77' AS t, 'Zone du marché, lot 14' AS a, 'grossiste' AS ty, 0 AS s
  UNION ALL SELECT 'Issa Ouédraogo (essai)', '76 12 34 56', '', 'ordinaire', 0) c
WHERE @deja = 0;
SET @depot = (SELECT id FROM clients WHERE nom = 'Dépôt Sankara & Fils (essai)' ORDER BY id LIMIT 1);
SET @issa = (SELECT id FROM clients WHERE nom = 'Issa Ouédraogo (essai)' ORDER BY id LIMIT 1);

-- Two sales on credit: 20 000 (5 000 paid) to the wholesaler, 4 000 (1 000 paid) to Issa.
INSERT INTO folios (created_at, client_id, cree_par, caisse_id, statut, montant_total, montant_paye, mode_paiement,
                    statut_livraison, date_fermeture)
SELECT * FROM (
  SELECT NOW() - INTERVAL 12 DAY AS c, @depot AS cl, @admin AS u, @caisse AS ca, 'ferme' AS st, 20000 AS t, 5000 AS p,
         'credit' AS m, 'livre' AS l, NOW() - INTERVAL 12 DAY AS f
  UNION ALL SELECT NOW() - INTERVAL 7 DAY, @issa, @admin, @caisse, 'ferme', 4000, 1000, 'credit', 'livre', NOW() - INTERVAL 7 DAY) v
WHERE @deja = 0;
-- 50 Coca-Colas of 400 for the wholesaler, 8 waters of 500 for Issa, delivered.
INSERT INTO folio_lignes (folio_id, boisson_id, description, quantite, qte_livree, prix_unitaire, montant, vente_en_lot)
SELECT f.id, t.id, t.nom, f.montant_total / t.pv_standard, f.montant_total / t.pv_standard, t.pv_standard, f.montant_total, 0
FROM folios f JOIN tarifs t ON t.code_barre = IF(f.client_id = @depot, '6001000000097', '6001000000158')
WHERE @deja = 0 AND f.client_id IN (@depot, @issa);
INSERT INTO paiements (folio_id, montant, montant_paye, mode_reglement)
SELECT id, montant_total, montant_paye, 'especes' FROM folios WHERE @deja = 0 AND client_id IN (@depot, @issa);
UPDATE tarifs t JOIN (
  SELECT fl.boisson_id, SUM(fl.qte_livree) AS sortie FROM folio_lignes fl JOIN folios f ON f.id = fl.folio_id
  WHERE f.client_id IN (@depot, @issa) GROUP BY fl.boisson_id) s ON s.boisson_id = t.id
SET t.stock_actuel = t.stock_actuel - s.sortie WHERE @deja = 0;

-- Repayments (cash and mobile money) and a refund of 1 000 to Moussa, whom the shop owed 6 000.
INSERT INTO versements_client (client_id, montant, mode_paiement, notes, cree_par, caisse_id, created_at)
SELECT * FROM (
  SELECT @depot AS c, 5000 AS m, 'especes' AS mo, 'Premier versement' AS n, @admin AS u, @caisse AS ca, NOW() - INTERVAL 9 DAY AS d
  UNION ALL SELECT @depot, 3000, 'mobile_money', '', @admin, @caisse, NOW() - INTERVAL 4 DAY
  UNION ALL SELECT @issa, 1000, 'especes', '', @admin, @caisse, NOW() - INTERVAL 2 DAY
  UNION ALL SELECT @moussa, -1000, 'especes', 'Remboursement', @admin, @caisse, NOW() - INTERVAL 1 DAY) v
WHERE @deja = 0 AND v.c IS NOT NULL;

-- Two Coca-Colas brought back by the wholesaler, put on his account.
INSERT INTO retour_produit (client_id, boisson_id, quantite, prix_unitaire, montant, mode_remboursement, notes, caisse_id, created_at)
SELECT @depot, @coca, 2, 400, 800, 'compte', 'Bouteilles cassées au déchargement', @caisse, NOW() - INTERVAL 3 DAY
FROM DUAL WHERE @deja = 0;
SET @retour = IF(@deja = 0, LAST_INSERT_ID(), NULL);
UPDATE tarifs SET stock_actuel = stock_actuel + 2 WHERE id = @coca AND @deja = 0;
INSERT INTO mouvements_stock (boisson_id, type_mouvement, quantite, motif, reference)
SELECT @coca, 'entree', 2, 'Retour client', CONCAT('RET-', @retour) FROM DUAL WHERE @deja = 0;

-- Balances: 20 000 − 5 000 − 5 000 − 3 000 − 800 = 6 200; 4 000 − 1 000 − 1 000 = 2 000;
-- Moussa −6 000 + 1 000 = −5 000.
UPDATE clients SET solde = 6200 WHERE id = @depot AND @deja = 0;
UPDATE clients SET solde = 2000 WHERE id = @issa AND @deja = 0;
UPDATE clients SET solde = solde + 1000 WHERE id = @moussa AND @deja = 0;
COMMIT;
SELECT IF(@deja = 0, 'ajoutes', 'deja');
SQL
)"
  case "$issue" in
    deja) echo "Comptes clients d'essai déjà en place." ;;
    *) echo "Comptes clients d'essai en place : Dépôt Sankara & Fils (grossiste, doit 6 200 FCFA), Issa Ouédraogo (ordinaire, doit 2 000 FCFA)." ;;
  esac
}

if [ "$(client -N -e "SELECT COUNT(*) FROM folios f JOIN clients c ON c.id = f.client_id WHERE c.nom LIKE '% (essai)'")" != 0 ]; then
  echo "Ventes d'essai déjà en place."
  SUITE="$(dirname "$0")/donnees_essai_apres_vente_ii.sql"
  if [ -f "$SUITE" ]; then client < "$SUITE"; fi
  vente_en_attente
  comptes_clients
  exit 0
fi

client <<'SQL'
START TRANSACTION;

INSERT INTO clients (nom, telephone, solde)
SELECT n.nom, n.tel, n.solde FROM (
  SELECT 'Awa Diallo (essai)' AS nom, '70 11 22 33' AS tel, 2000 AS solde UNION ALL
  SELECT 'Moussa Traoré (essai)', '76 44 55 66', -6000 UNION ALL
  SELECT 'Fatou Kaboré (essai)', '78 90 12 34', 0) n
WHERE NOT EXISTS (SELECT 1 FROM clients c WHERE c.nom = n.nom);

SET @awa = (SELECT id FROM clients WHERE nom = 'Awa Diallo (essai)' ORDER BY id LIMIT 1);
SET @moussa = (SELECT id FROM clients WHERE nom = 'Moussa Traoré (essai)' ORDER BY id LIMIT 1);
SET @fatou = (SELECT id FROM clients WHERE nom = 'Fatou Kaboré (essai)' ORDER BY id LIMIT 1);
SET @caisse = (SELECT id FROM caisses WHERE nom = 'Caisse d''essai' ORDER BY id LIMIT 1);
SET @admin = (SELECT id FROM utilisateurs WHERE login = 'admin' ORDER BY id LIMIT 1);
SET @biere = (SELECT id FROM tarifs WHERE code_barre = '6001000000011');
SET @coca = (SELECT id FROM tarifs WHERE code_barre = '6001000000097');
SET @eau = (SELECT id FROM tarifs WHERE code_barre = '6001000000158');

-- key, days ago, hour, client, status, mode, total, discount, paid, account used, to account, delivery
CREATE TEMPORARY TABLE essai_ventes (
  cle INT, jours INT, heure TIME, client_id INT NULL, statut VARCHAR(12), mode VARCHAR(15) NULL,
  total DECIMAL(12,2), remise DECIMAL(12,2), paye DECIMAL(12,2), solde DECIMAL(12,2), vers DECIMAL(12,2),
  livraison VARCHAR(10), folio_id INT NULL);
INSERT INTO essai_ventes VALUES
  ( 1,   0, '09:15', NULL,    'ferme',      'especes',  4200,    0,  5000,    0,   0, 'livre',     NULL),
  ( 2,   0, '10:40', @awa,    'ferme',      'especes', 12000,    0, 10000, 3000,   0, 'livre',     NULL),
  ( 3,   1, '18:05', NULL,    'ferme',      'cash',     2600,    0,  2600,    0,   0, 'livre',     NULL),
  ( 4,   1, '19:30', @fatou,  'ferme',      'mobile',   7800,    0,  7800,    0,   0, 'livre',     NULL),
  ( 5,   2, '11:00', NULL,    'ferme',      'carte',    9000, 1000,  9000,    0,   0, 'livre',     NULL),
  ( 6,   2, '12:20', @moussa, 'ferme',      'credit',  10000,    0,  4000,    0,   0, 'livre',     NULL),
  ( 7,   3, '15:45', @awa,    'ferme',      'mixte',    5000,    0,  5000,    0,   0, 'livre',     NULL),
  ( 8,   3, '16:10', NULL,    'ferme',      'virement', 15600,   0, 15600,    0,   0, 'livre',     NULL),
  ( 9,   4, '08:30', NULL,    'annule',     'especes',  5000,    0,  5000,    0,   0, 'livre',     NULL),
  (10,   4, '09:00', NULL,    'en_attente', NULL,       3900,    0,     0,    0,   0, 'livre',     NULL),
  (11,   5, '17:00', NULL,    'ferme',      'especes',  4500,    0,  5000,    0, 500, 'livre',     NULL),
  (12,   6, '10:00', @moussa, 'ferme',      'especes',  6500,    0,  6500,    0,   0, 'non_livre', NULL),
  (13,   8, '14:00', @fatou,  'ferme',      'mobile',   7800,    0,  7800,    0,   0, 'non_livre', NULL),
  (14, 400, '11:30', @awa,    'ferme',      'especes', 13000,    0, 13000,    0,   0, 'non_livre', NULL),
  (15,   9, '16:00', NULL,    'ferme',      'especes',  2600,    0,  2600,    0,   0, 'non_livre', NULL);

-- key, product, quantity, delivered, unit price, by the pack
CREATE TEMPORARY TABLE essai_lignes (cle INT, produit INT, quantite DECIMAL(14,4), livree DECIMAL(14,4),
                                     prix DECIMAL(12,2), lot TINYINT(1));
INSERT INTO essai_lignes VALUES
  ( 1, @biere, 4, 4, 650, 0), ( 1, @coca, 4, 4, 400, 0),
  ( 2, @biere, 12, 12, 650, 1), ( 2, @eau, 8, 8, 525, 0),
  ( 3, @coca, 4, 4, 400, 0), ( 3, @biere, 1.5385, 1.5385, 650, 0),
  ( 4, @biere, 12, 12, 650, 1),
  ( 5, @eau, 20, 20, 500, 0),
  ( 6, @biere, 10, 10, 650, 0), ( 6, @coca, 8.75, 8.75, 400, 0),
  ( 7, @coca, 12.5, 12.5, 400, 0),
  ( 8, @biere, 24, 24, 650, 1),
  ( 9, @eau, 10, 10, 500, 0),
  (10, @biere, 6, 6, 650, 0),
  (11, @eau, 9, 9, 500, 0),
  (12, @biere, 10, 4, 650, 0),
  (13, @biere, 12, 0, 650, 1),
  (14, @eau, 26, 0, 500, 0),
  (15, @coca, 4, 0, 400, 0), (15, @eau, 2, 0, 500, 0);

-- One folio per row; the row's key rides in client_tel_cache until the folio's id is known.
INSERT INTO folios (created_at, client_id, client_tel_cache, cree_par, caisse_id, statut, montant_total, remise,
                    montant_paye, mode_paiement, statut_livraison, vers_compte, solde_utilise, date_fermeture)
SELECT TIMESTAMP(CURDATE() - INTERVAL v.jours DAY, v.heure), v.client_id, CONCAT('essai#', v.cle), @admin, @caisse,
       v.statut, v.total, v.remise, v.paye, v.mode, v.livraison, v.vers, v.solde,
       IF(v.statut = 'en_attente', NULL, TIMESTAMP(CURDATE() - INTERVAL v.jours DAY, v.heure))
FROM essai_ventes v ORDER BY v.cle;
UPDATE essai_ventes v JOIN folios f ON f.client_tel_cache = CONCAT('essai#', v.cle) SET v.folio_id = f.id;
UPDATE folios f JOIN essai_ventes v ON v.folio_id = f.id SET f.client_tel_cache = NULL;

INSERT INTO folio_lignes (folio_id, boisson_id, description, quantite, qte_livree, prix_unitaire, montant, vente_en_lot)
SELECT v.folio_id, l.produit, t.nom, l.quantite, l.livree, l.prix, ROUND(l.quantite * l.prix, 2), l.lot
FROM essai_lignes l JOIN essai_ventes v ON v.cle = l.cle JOIN tarifs t ON t.id = l.produit;

-- Money kept per mode ("mixte": cash and mobile money; credit: the advance).
INSERT INTO paiements (folio_id, montant, montant_paye, mode_reglement)
SELECT v.folio_id, v.total, v.paye - v.vers - GREATEST(0, v.paye - (v.total - v.solde) - v.vers),
       IF(v.mode IN ('mobile', 'carte'), v.mode, 'especes')
FROM essai_ventes v WHERE v.statut = 'ferme' AND v.paye > 0 AND v.mode <> 'mixte';
INSERT INTO paiements (folio_id, montant, montant_paye, mode_reglement)
SELECT v.folio_id, v.total, 3000, 'especes' FROM essai_ventes v WHERE v.mode = 'mixte'
UNION ALL
SELECT v.folio_id, v.total, 2000, 'mobile' FROM essai_ventes v WHERE v.mode = 'mixte';

-- What the delivered lines took out of the shop stock.
UPDATE tarifs t JOIN (
  SELECT l.produit, SUM(l.livree) AS sortie FROM essai_lignes l JOIN essai_ventes v ON v.cle = l.cle
  WHERE v.statut = 'ferme' GROUP BY l.produit) s ON s.produit = t.id
SET t.stock_actuel = t.stock_actuel - s.sortie;

-- The first part of sale 12 was handed over three days after it.
INSERT INTO livraisons (folio_id, cree_par, agent_texte, created_at)
SELECT folio_id, @admin, 'Administrateur', TIMESTAMP(CURDATE() - INTERVAL 3 DAY, '09:00') FROM essai_ventes WHERE cle = 12;
INSERT INTO livraison_lignes (livraison_id, folio_ligne_id, quantite)
SELECT LAST_INSERT_ID(), fl.id, 4 FROM folio_lignes fl JOIN essai_ventes v ON v.folio_id = fl.folio_id WHERE v.cle = 12;

DROP TEMPORARY TABLE essai_lignes;
DROP TEMPORARY TABLE essai_ventes;
COMMIT;
SQL

# Expenses, credit notes, banks and bank deposits, when their file is there.
SUITE="$(dirname "$0")/donnees_essai_apres_vente_ii.sql"
if [ -f "$SUITE" ]; then client < "$SUITE"; fi

vente_en_attente
comptes_clients
echo "Ventes d'essai en place : $(client -N -e "SELECT COUNT(*) FROM folios f JOIN clients c ON c.id = f.client_id WHERE c.nom LIKE '% (essai)'") ventes de clients d'essai, $(client -N -e "SELECT COUNT(*) FROM folios WHERE statut_livraison = 'non_livre' AND statut <> 'annule'") ventes non livrées."
