-- =====================================================================
-- Tarmelon: the figures of all means kept with a till closing
--
-- A till closing keeps the sales and the client payments of all means
-- that it printed when it was recorded, so that its reprint and its
-- detail show them as they were. Closings recorded before have NULL
-- there (their documents say "n/d"). Safe to run again (every start of
-- scripts/serveur_bd.sh and every restore run it): only the missing
-- columns are added, the version is raised last.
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

ALTER TABLE caisses_arrets
    ADD COLUMN IF NOT EXISTS ventes_tous_moyens      DECIMAL(12,2)  NULL DEFAULT NULL,
    ADD COLUMN IF NOT EXISTS versements_tous_moyens  DECIMAL(12,2)  NULL DEFAULT NULL;

UPDATE db_version SET version = 4 WHERE version < 4;
