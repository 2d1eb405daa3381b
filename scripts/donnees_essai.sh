#!/usr/bin/env bash
# Adds trial data to the local shop database started by scripts/serveur_bd.sh (or
# scripts/demarrer.sh), so that the sale screen can be tried before the catalogue and
# settings screens exist: a cash desk "Caisse d'essai" given to the administrator (login
# "admin"), and forty products with barcodes, pack sizes, prices and stock, one of them
# expired, a few close to their date, one sold by weight (scale code 01234), one at 0 and
# one below 0; three suppliers owing nothing.
#
#   donnees_essai.sh [--racine DIR] [--poste-vente]
#
# --poste-vente also makes this PC a sale station (donnees_essai_poste_vente.sh).
#
# It talks to the server over its local socket as the system user that runs it, as
# serveur_bd.sh does: no password is used or stored. Running it again changes nothing: the
# rows are recognised by their names and barcodes.
set -euo pipefail

RACINE="${TARMELON_RACINE:-${XDG_DATA_HOME:-$HOME/.local/share}/tarmelon}"
POSTE_VENTE=0
while [ $# -gt 0 ]; do
  case "$1" in
    --racine) RACINE="$2"; shift 2 ;;
    --poste-vente) POSTE_VENTE=1; shift ;;
    *) echo "Option inconnue : $1" >&2; exit 2 ;;
  esac
done

SOCKET="$RACINE/mysql/run/mysqld.sock"
if [ ! -S "$SOCKET" ]; then
  echo "Le serveur local n'est pas démarré (racine $RACINE) : lancez d'abord scripts/serveur_bd.sh demarrer." >&2
  exit 1
fi
client() { mariadb --no-defaults --protocol=socket --socket="$SOCKET" -u "$(id -un)" tarmelon "$@"; }

client <<'SQL'
START TRANSACTION;

INSERT INTO caisses (nom, actif)
SELECT 'Caisse d''essai', 1 FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM caisses WHERE nom = 'Caisse d''essai');
UPDATE utilisateurs
SET caisse_id = (SELECT id FROM caisses WHERE nom = 'Caisse d''essai' ORDER BY id LIMIT 1)
WHERE login = 'admin' AND caisse_id IS NULL;

-- name, barcode, category, units per pack, stock, price, wholesale price, days to expiry
CREATE TEMPORARY TABLE essai_produits (
  nom VARCHAR(150), code_barre VARCHAR(100), categorie VARCHAR(100), colis DECIMAL(14,4),
  stock DECIMAL(14,4), prix DECIMAL(12,2), prix_gros DECIMAL(12,2), jours INT NULL);
INSERT INTO essai_produits VALUES
  ('Castel Beer 65cl',           '6001000000011', 'biere',   12,  96,  650,  600, NULL),
  ('Flag Spéciale 65cl',         '6001000000028', 'biere',   12,  60,  650,  600, NULL),
  ('33 Export 65cl',             '6001000000035', 'biere',   12,  48,  700,  650, NULL),
  ('Beaufort Lager 65cl',        '6001000000042', 'biere',   12,  36,  650,  600, NULL),
  ('Guinness Foreign Extra 33cl','6001000000059', 'biere',   24,  72,  800,  750, NULL),
  ('Heineken 33cl',              '6001000000066', 'biere',   24,  48,  900,  850, NULL),
  ('Desperados 33cl',            '6001000000073', 'biere',   24,  24, 1200, 1100, NULL),
  ('Mützig 65cl',                '6001000000080', 'biere',   12,   0,  700,  650, NULL),
  ('Coca-Cola 33cl',             '6001000000097', 'soda',    24, 120,  400,  350, NULL),
  ('Fanta Orange 33cl',          '6001000000103', 'soda',    24,  96,  400,  350, NULL),
  ('Sprite 33cl',                '6001000000110', 'soda',    24,  48,  400,  350, NULL),
  ('Schweppes Tonic 33cl',       '6001000000127', 'soda',    24,  30,  500,  450, NULL),
  ('Top Ananas 1L',              '6001000000134', 'soda',    12,  20,  900,  850, NULL),
  ('Malta Guinness 33cl',        '6001000000141', 'soda',    24,  -3,  600,  550, NULL),
  ('Eau minérale 1,5L',          '6001000000158', 'eau',      6,  90,  500,  450, NULL),
  ('Eau minérale 0,5L',          '6001000000165', 'eau',     12, 144,  250,  225, NULL),
  ('Eau gazeuse 1L',             '6001000000172', 'eau',      6,  18,  700,  650, NULL),
  ('Jus de bissap 1L',           '6001000000189', 'jus',      6,  12, 1000,  900, 5),
  ('Jus de gingembre 1L',        '6001000000196', 'jus',      6,  10, 1000,  900, 12),
  ('Jus d''orange pressé 1L',    '6001000000202', 'jus',      6,   8, 1500, 1400, -2),
  ('Yaourt à boire 50cl',        '6001000000219', 'laitier', 12,  15,  600,  550, 7),
  ('Lait concentré 410g',        '6001000000226', 'laitier', 48,  40,  800,  750, 90),
  ('Vin rouge de table 75cl',    '6001000000233', 'vin',      6,  30, 3500, 3200, NULL),
  ('Vin blanc sec 75cl',         '6001000000240', 'vin',      6,  18, 4000, 3700, NULL),
  ('Vin rosé 75cl',              '6001000000257', 'vin',      6,  12, 4000, 3700, NULL),
  ('Champagne brut 75cl',        '6001000000264', 'vin',      6,   6,25000,23000, NULL),
  ('Mousseux 75cl',              '6001000000271', 'vin',      6,  10, 6000, 5500, NULL),
  ('Whisky 12 ans 70cl',         '6001000000288', 'spiritueux',6,  8,18000,16500, NULL),
  ('Whisky blend 70cl',          '6001000000295', 'spiritueux',6, 14, 9000, 8300, NULL),
  ('Rhum ambré 70cl',            '6001000000301', 'spiritueux',6, 10, 8000, 7400, NULL),
  ('Gin 70cl',                   '6001000000318', 'spiritueux',6,  9, 9500, 8800, NULL),
  ('Vodka 70cl',                 '6001000000325', 'spiritueux',6, 11, 8500, 7900, NULL),
  ('Liqueur de café 70cl',       '6001000000332', 'spiritueux',6,  4, 9000, 8300, NULL),
  ('Pastis 1L',                  '6001000000349', 'spiritueux',6,  5,11000,10200, NULL),
  ('Glaçons sac 2kg',            '6001000000356', 'divers',   1,  25,  500,  500, 3),
  ('Gobelets x50',               '6001000000363', 'divers',  20,  40, 1000,  900, NULL),
  ('Cacahuètes grillées 100g',   '6001000000370', 'divers',  24,  50,  300,  250, 30),
  ('Chips 45g',                  '6001000000387', 'divers',  30,  60,  400,  350, 45),
  ('Charbon de bois sac',        '6001000000394', 'divers',   0,  15, 2500, 2500, NULL);

INSERT INTO tarifs (nom, code_barre, categorie, unite, conditionnement, qte_par_colis, stock_actuel,
                    pv_standard, pv_special2, date_peremption_boutique, actif)
SELECT e.nom, e.code_barre, e.categorie, 'unité',
       IF(e.colis > 0, CONCAT('Carton de ', CAST(e.colis AS UNSIGNED)), NULL), e.colis, e.stock,
       e.prix, e.prix_gros, IF(e.jours IS NULL, NULL, CURDATE() + INTERVAL e.jours DAY), 1
FROM essai_produits e
WHERE NOT EXISTS (SELECT 1 FROM tarifs t WHERE t.code_barre = e.code_barre);

-- Sold by weight: the scale's labels carry the code 01234 (prefix 2, 5 digits from the 2nd).
INSERT INTO tarifs (nom, categorie, unite, qte_par_colis, stock_actuel, pv_standard, pv_special2,
                    vendu_au_poids, code_balance, actif)
SELECT 'Viande de bœuf (kg)', 'divers', 'kg', 0, 25, 4000, 3800, 1, '01234', 1 FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM tarifs WHERE code_balance = '01234' AND vendu_au_poids = 1);

-- Suppliers, owing nothing at first: their balances move only through orders and payments.
INSERT INTO fournisseurs (nom, contact, telephone, adresse, actif)
SELECT e.nom, e.contact, e.telephone, e.adresse, 1
FROM (SELECT 'Brasseries du Littoral' AS nom, 'Service commercial' AS contact, '+237 690 00 00 01' AS telephone,
             'Zone industrielle, Douala' AS adresse
      UNION ALL SELECT 'Distribution Vins & Spiritueux', 'Mme Ngo Bassa', '+237 690 00 00 02', 'Akwa, Douala'
      UNION ALL SELECT 'Eaux Minérales du Centre', 'M. Atangana', '+237 690 00 00 03', 'Mvan, Yaoundé') e
WHERE NOT EXISTS (SELECT 1 FROM fournisseurs f WHERE f.nom = e.nom);

-- Orders of each status for the first supplier, each once (found again by its notes): one
-- pending, one received (its debt on the account, then a part paid) and one cancelled. The
-- received goods are already counted in the stock figures above.
INSERT INTO approvisionnements (fournisseur_id, statut, notes, montant_total, date_livraison, created_at)
SELECT f.id, e.statut, e.notes, e.total, e.livraison, NOW() - INTERVAL e.jours DAY
FROM fournisseurs f
JOIN (SELECT 'en_attente' AS statut, 'Commande d''essai en attente' AS notes, 0 AS total, NULL AS livraison, 1 AS jours
      UNION ALL SELECT 'recu', 'Commande d''essai reçue', 30000, CURDATE() - INTERVAL 3 DAY, 5
      UNION ALL SELECT 'annule', 'Commande d''essai annulée', 0, NULL, 8) e
WHERE f.nom = 'Brasseries du Littoral'
  AND NOT EXISTS (SELECT 1 FROM approvisionnements a WHERE a.notes = e.notes);

INSERT INTO lignes_approvisionnement (appro_id, boisson_id, quantite, qte_recue, prix_unitaire, montant)
SELECT a.id, t.id, 24, IF(a.statut = 'recu', 24, 0), IF(a.statut = 'recu', 1250, 0), IF(a.statut = 'recu', 30000, 0)
FROM approvisionnements a
JOIN tarifs t ON t.code_barre = '6001000000110'
WHERE a.notes IN ('Commande d''essai en attente', 'Commande d''essai reçue', 'Commande d''essai annulée')
  AND NOT EXISTS (SELECT 1 FROM lignes_approvisionnement l WHERE l.appro_id = a.id);

-- The received order's debt, then a payment of 10 000: the supplier is owed 20 000.
INSERT INTO fournisseur_transactions (fournisseur_id, type, montant, motif, ref_source, created_at)
SELECT a.fournisseur_id, 'debit', a.montant_total, 'Réception commande stock', CONCAT('APPRO-', a.id),
       NOW() - INTERVAL 3 DAY
FROM approvisionnements a
WHERE a.notes = 'Commande d''essai reçue'
  AND NOT EXISTS (SELECT 1 FROM fournisseur_transactions ft WHERE ft.ref_source = CONCAT('APPRO-', a.id));
SET @nouvelle_dette = ROW_COUNT();
UPDATE fournisseurs SET solde_credit = solde_credit + 30000 * @nouvelle_dette WHERE nom = 'Brasseries du Littoral';

INSERT INTO fournisseur_transactions (fournisseur_id, type, montant, motif, ref_source, created_at)
SELECT f.id, 'paiement', 10000, 'Paiement d''essai', '', NOW() - INTERVAL 2 DAY
FROM fournisseurs f
WHERE f.nom = 'Brasseries du Littoral'
  AND NOT EXISTS (SELECT 1 FROM fournisseur_transactions ft WHERE ft.fournisseur_id = f.id AND ft.motif = 'Paiement d''essai');
SET @nouveau_paiement = ROW_COUNT();
UPDATE fournisseurs SET solde_credit = solde_credit - 10000 * @nouveau_paiement WHERE nom = 'Brasseries du Littoral';

DROP TEMPORARY TABLE essai_produits;
COMMIT;
SQL

echo "Données d'essai en place : la caisse « Caisse d'essai » (donnée à admin), $(client -N -e "SELECT COUNT(*) FROM tarifs WHERE actif = 1") produits actifs et $(client -N -e "SELECT COUNT(*) FROM fournisseurs WHERE actif = 1") fournisseurs actifs."
if [ "$POSTE_VENTE" = 1 ]; then "$(dirname "$0")/donnees_essai_poste_vente.sh" --racine "$RACINE"; fi
