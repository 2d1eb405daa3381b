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
-- Safe to run again (every start of scripts/serveur_bd.sh and every
-- restore run it): only the missing columns are added; the version is
-- raised last.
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

UPDATE db_version SET version = 4 WHERE version < 4;
