-- =====================================================================
-- Tarmelon: schema version 3
--
-- The folios' period index also carries the sale's discount, so that the
-- statistics' profit reads it from the index as the other figures do,
-- without going back to each folio's row. Safe to run again (every start
-- of scripts/serveur_bd.sh and every restore run it): the index is made
-- again only while it lacks the column; the version is raised last.
--
-- The index is made in place without a lock (ALGORITHM=INPLACE,
-- LOCK=NONE), so that sales go on while it is built. The table's metadata
-- lock it takes at its start and its end waits a few seconds at most
-- (lock_wait_timeout): behind an open transaction on folios, the sales
-- that come after it would wait as long as it does. When that wait ends
-- the index is left as it was, the file goes on and says so; the next run
-- (the next start) makes it, since it still lacks its column. The
-- version is raised all the same: the statistics read the same figures
-- through the older index, only more slowly.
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
SET @attente_verrou := @@SESSION.lock_wait_timeout;
SET SESSION lock_wait_timeout = 3;
DELIMITER //
BEGIN NOT ATOMIC
    DECLARE CONTINUE HANDLER FOR 1205 -- the lock's wait ended: made at a later start
        SELECT CONCAT('Base ', DATABASE(), ' : l''index idx_folios_periode de folios sera refait ',
                      'à un prochain démarrage (une transaction ouverte sur folios le retenait ; ',
                      'les ventes continuent).') AS avis;
    IF @periode_sans_remise THEN
        ALTER TABLE folios
            DROP INDEX IF EXISTS idx_folios_periode,
            ADD KEY idx_folios_periode (created_at, statut, montant_total, montant_paye, vers_compte, mode_paiement, remise),
            ALGORITHM=INPLACE, LOCK=NONE;
    END IF;
END //
DELIMITER ;
SET SESSION lock_wait_timeout = @attente_verrou;

-- One row: any other than the highest goes first, so that raising the version never meets
-- a row already there.
DELETE FROM db_version WHERE version < (SELECT MAX(version) FROM db_version);
UPDATE db_version SET version = 3 WHERE version < 3;
