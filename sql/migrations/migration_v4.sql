-- =====================================================================
-- Tarmelon: schema version 4
--
-- A folio's version: a counter raised by every write that changes a
-- pending folio (its take-back, its resend, a delivery), read by the cash
-- desk with the folio and compared by its collection under the folio's
-- lock, so a desk never collects a folio other than the one it shows.
-- Safe to run again (every start of scripts/serveur_bd.sh and every
-- restore run it): the column is added only when missing; the version is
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

UPDATE db_version SET version = 4 WHERE version < 4;
