-- =====================================================================
-- Tarmelon: schema version 4
--
-- A folio's version: a counter raised by every write that changes a
-- pending folio (its take-back, its resend, a delivery), read by the cash
-- desk with the folio and compared by its collection under the folio's
-- lock, so a desk never collects a folio other than the one it shows.
--
-- The figures of all means kept with a till closing: a till closing keeps
-- the sales and the client payments of all means that it printed when it
-- was recorded, so that its reprint and its detail show them as they
-- were. Closings recorded before have NULL there (their documents say
-- "n/d").
--
-- The folios' period index also carries the account credit a sale used,
-- so that the statistics read what a sale took in (its payment up to its
-- total less that credit) and what it left owing from the index, as the
-- other figures are. It is made again only while it lacks the column, in
-- place without a lock (ALGORITHM=INPLACE, LOCK=NONE): sales go on while
-- it is built. Its metadata lock, at its start and its end, waits a few
-- seconds at most (lock_wait_timeout), since the sales that come after it
-- wait as long as it does; when that wait ends (an open transaction on
-- folios) the index stays as it was, the file goes on and says so, and
-- the next start makes it. The version is raised all the same: the
-- statistics read the same figures through the older index, more slowly.
--
-- Safe to run again (every start of scripts/serveur_bd.sh and every
-- restore run it): only the missing columns are added, the index is made
-- again only while it lacks its column; the version is raised last.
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

ALTER TABLE folios ADD COLUMN IF NOT EXISTS version INT NOT NULL DEFAULT 0;

ALTER TABLE caisses_arrets
    ADD COLUMN IF NOT EXISTS ventes_tous_moyens      DECIMAL(12,2)  NULL DEFAULT NULL,
    ADD COLUMN IF NOT EXISTS versements_tous_moyens  DECIMAL(12,2)  NULL DEFAULT NULL;

SET @periode_sans_solde := (
    SELECT COUNT(*) = 0 FROM information_schema.statistics
    WHERE table_schema = DATABASE() AND table_name = 'folios'
      AND index_name = 'idx_folios_periode' AND column_name = 'solde_utilise');
SET @attente_verrou := @@SESSION.lock_wait_timeout;
SET SESSION lock_wait_timeout = 3;
DELIMITER //
BEGIN NOT ATOMIC
    DECLARE CONTINUE HANDLER FOR 1205 -- the lock's wait ended: made at a later start
        SELECT CONCAT('Base ', DATABASE(), ' : l''index idx_folios_periode de folios sera refait ',
                      'à un prochain démarrage (une transaction ouverte sur folios le retenait ; ',
                      'les ventes continuent).') AS avis;
    IF @periode_sans_solde THEN
        ALTER TABLE folios
            DROP INDEX IF EXISTS idx_folios_periode,
            ADD KEY idx_folios_periode (created_at, statut, montant_total, montant_paye, vers_compte, mode_paiement, remise, solde_utilise),
            ALGORITHM=INPLACE, LOCK=NONE;
    END IF;
END //
DELIMITER ;
SET SESSION lock_wait_timeout = @attente_verrou;

-- One row: any other than the highest goes first, so that raising the version never meets
-- a row already there.
DELETE FROM db_version WHERE version < (SELECT MAX(version) FROM db_version);
UPDATE db_version SET version = 4 WHERE version < 4;
