-- =====================================================================
-- Tarmelon: schema version 2
--
-- Two tables that databases installed at version 1 lack: the refunds of a
-- sale cancelled after its till's closing, and the balances typed on the
-- client form. Safe to run again (every start of scripts/serveur_bd.sh and
-- every restore run it): only what is missing is added, the version is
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

-- A client's balance typed on the client form: the opening balance of a new client
-- ("Solde d'ouverture") and each change of an account's balance ("Solde modifié sur la
-- fiche"), with what it moved the balance by (montant = nouveau_solde - ancien_solde), who
-- typed it and why (motif). With the sales, payments and returns, these rows add up to the
-- balance. They go with the account when it is deleted.
CREATE TABLE IF NOT EXISTS editions_solde_client (
    id             INT            NOT NULL AUTO_INCREMENT,
    client_id      INT            NOT NULL,
    ancien_solde   DECIMAL(12,2)  NOT NULL DEFAULT 0,
    nouveau_solde  DECIMAL(12,2)  NOT NULL DEFAULT 0,
    montant        DECIMAL(13,2)  NOT NULL DEFAULT 0,
    motif          VARCHAR(100)   NOT NULL,
    cree_par       INT            NULL DEFAULT NULL,
    created_at     DATETIME       NULL DEFAULT CURRENT_TIMESTAMP,
    PRIMARY KEY (id),
    KEY idx_editions_solde_client_client (client_id, created_at)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;


-- Money given back by the cancellation of a sale whose till period was already closed:
-- the closed period keeps the sale's payments, and this refund leaves the till's open
-- period (counted by its next closing as a cash refund, or against the mode's sales for
-- mobile money and card). One row per mode (especes, mobile, carte) of a cancelled sale;
-- created_at, the server's time of the cancellation, dates it for the till.
CREATE TABLE IF NOT EXISTS remboursements_annulation (
    id             INT            NOT NULL AUTO_INCREMENT,
    folio_id       INT            NOT NULL,
    caisse_id      INT            NOT NULL,
    mode_paiement  VARCHAR(15)    NOT NULL,
    montant        DECIMAL(12,2)  NOT NULL DEFAULT 0,
    created_at     DATETIME       NOT NULL DEFAULT CURRENT_TIMESTAMP,
    PRIMARY KEY (id),
    UNIQUE KEY uq_remboursements_annulation (folio_id, mode_paiement),
    KEY idx_remboursements_annulation_caisse (caisse_id, created_at)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- One row: any other than the highest goes first, so that raising the version never meets
-- a row already there.
DELETE FROM db_version WHERE version < (SELECT MAX(version) FROM db_version);
UPDATE db_version SET version = 2 WHERE version < 2;
