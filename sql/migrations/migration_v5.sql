-- =====================================================================
-- Tarmelon: schema version 5
--
-- The schema's state as every PC may read it: the view etat_schema gives
-- the version that db_version holds (its highest row) and how many rows
-- it holds. The stations' account reads the view alone (the server script
-- grants it), never db_version itself, which only the migrations write;
-- the view runs with its maker's rights (SQL SECURITY DEFINER), so that
-- the stations need no right on the table. A program whose files make
-- another version, or that finds the view missing (a database older than
-- this file, or this file failed), refuses its writes, naming why.
--
-- The view is made anew at every run (every start of
-- scripts/serveur_bd.sh and every restore run this file), by the account
-- that runs it: a database moved to another PC's server gets a maker that
-- exists there. The view never travels in a backup (the program's dumps
-- leave it out, and a restore refuses a file that holds one): the shop's
-- own stays where it is through a restore, since it names db_version.
-- Safe to run again; the version is raised last.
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

CREATE OR REPLACE SQL SECURITY DEFINER VIEW etat_schema AS
    SELECT MAX(version) AS version, COUNT(*) AS lignes FROM db_version;

-- One row: any other than the highest goes first, so that raising the version never meets
-- a row already there.
DELETE FROM db_version WHERE version < (SELECT MAX(version) FROM db_version);
UPDATE db_version SET version = 5 WHERE version < 5;
