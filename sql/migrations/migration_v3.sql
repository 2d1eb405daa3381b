-- =====================================================================
-- Tarmelon: schema version 3
--
-- The folios' period index also carries the sale's discount, so that the
-- statistics' profit reads it from the index as the other figures do,
-- without going back to each folio's row. Safe to run again (every start
-- of scripts/serveur_bd.sh and every restore run it): the index is made
-- again only while it lacks the column; the version is raised last.
-- =====================================================================

SET NAMES utf8mb4;

CREATE TABLE IF NOT EXISTS db_version (
    version  INT  NOT NULL,
    PRIMARY KEY (version)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
INSERT INTO db_version (version)
SELECT 1
FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM db_version);

SET @periode_sans_remise := (
    SELECT COUNT(*) = 0 FROM information_schema.statistics
    WHERE table_schema = DATABASE() AND table_name = 'folios'
      AND index_name = 'idx_folios_periode' AND column_name = 'remise');
SET @periode_sql := IF(@periode_sans_remise,
    'ALTER TABLE folios DROP INDEX IF EXISTS idx_folios_periode, ADD KEY idx_folios_periode (created_at, statut, montant_total, montant_paye, vers_compte, mode_paiement, remise)',
    'DO 0');
PREPARE periode_stmt FROM @periode_sql;
EXECUTE periode_stmt;
DEALLOCATE PREPARE periode_stmt;

-- One row: any other than the highest goes first, so that raising the version never meets
-- a row already there.
DELETE FROM db_version WHERE version < (SELECT MAX(version) FROM db_version);
UPDATE db_version SET version = 3 WHERE version < 3;
