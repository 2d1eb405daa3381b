-- =====================================================================
-- Tarmelon: baseline schema of the shop database (schema version 1)
--
-- Run against the database `tarmelon` (utf8mb4 / utf8mb4_general_ci):
--     mariadb tarmelon < migration_v1.sql
-- Safe to run again: tables are created only when missing and the initial
-- rows (settings row, schema version, first administrator) are written
-- only when absent; the triggers and the event are made anew in their
-- current form (CREATE OR REPLACE). Nothing else existing is altered.
-- Every start of scripts/serveur_bd.sh runs it, then every later file.
-- A table or column added after a release goes into a later file
-- (migration_vN.sql), never here: a database installed before would
-- not get it.
--
-- Conventions
--   * money in FCFA: DECIMAL(12,2); quantities (weighed goods): DECIMAL(14,4)
--   * flags: TINYINT(1), written 1/0
--   * dates: DATETIME in shop local time (server time zone = shop time)
--   * references to users, tills, stations, clients and products carry no
--     foreign key: those rows can be deleted while history keeps the id.
--     Foreign keys exist only from detail lines to their own header.
-- =====================================================================

SET NAMES utf8mb4;


-- ---------------------------------------------------------------------
-- Settings, accounts and schema version
-- ---------------------------------------------------------------------

-- The shop settings: one row, id 1, read by every station.
-- Column defaults equal the values the application assumes for a NULL.
CREATE TABLE IF NOT EXISTS boutiques (
    id                              INT           NOT NULL,
    nom                             VARCHAR(150)  NULL DEFAULT '',
    adresse                         VARCHAR(255)  NULL DEFAULT '',
    ville                           VARCHAR(100)  NULL DEFAULT '',
    pays                            VARCHAR(100)  NULL DEFAULT '',
    telephone                       VARCHAR(30)   NULL DEFAULT '',
    mobile1                         VARCHAR(30)   NULL DEFAULT '',
    mobile2                         VARCHAR(30)   NULL DEFAULT '',
    mobile3                         VARCHAR(30)   NULL DEFAULT '',
    email                           VARCHAR(150)  NULL DEFAULT '',
    site_web                        VARCHAR(150)  NULL DEFAULT '',
    devise                          VARCHAR(10)   NULL DEFAULT 'FCFA',
    rccm                            VARCHAR(100)  NULL DEFAULT '',
    ifu                             VARCHAR(100)  NULL DEFAULT '',
    num_autorisation                VARCHAR(100)  NULL DEFAULT '',
    taux_tva                        DECIMAL(5,2)  NOT NULL DEFAULT 0,
    mentions_legales                TEXT          NULL DEFAULT '',
    entete_facture                  VARCHAR(255)  NULL DEFAULT '',
    regime_fiscal                   VARCHAR(100)  NULL DEFAULT '',
    format_facture                  VARCHAR(5)    NULL DEFAULT 'A4',
    -- logo: old file path / URL, or the image as base64 (up to 2 MB of image)
    logo_url                        VARCHAR(500)  NULL DEFAULT NULL,
    logo_data                       MEDIUMTEXT    NULL DEFAULT NULL,
    logo_sur_tickets                TINYINT(1)    NOT NULL DEFAULT 1,
    logo_sur_pdf                    TINYINT(1)    NOT NULL DEFAULT 1,
    signataire                      VARCHAR(150)  NULL DEFAULT '',
    remise_activee                  TINYINT(1)    NOT NULL DEFAULT 0,
    remise_defaut_pct               DECIMAL(5,2)  NOT NULL DEFAULT 0,
    magasin_actif                   TINYINT(1)    NOT NULL DEFAULT 0,
    mode_vente_caisse_actif         TINYINT(1)    NOT NULL DEFAULT 0,
    routage_caisse                  VARCHAR(10)   NULL DEFAULT 'toutes',        -- toutes | choisie
    vente_lot_activee               TINYINT(1)    NOT NULL DEFAULT 1,
    vente_lot_visible_pour          VARCHAR(10)   NULL DEFAULT 'grossiste',     -- tous | compte | grossiste
    vente_lot_coche_defaut          TINYINT(1)    NOT NULL DEFAULT 0,
    vente_lot_produits_sans_colis   VARCHAR(10)   NULL DEFAULT 'unite',         -- unite | griser
    affichage_stock_reserve         VARCHAR(10)   NULL DEFAULT 'colonne',       -- colonne | exposant | indice | point
    autoriser_vente_stock_reserve   TINYINT(1)    NOT NULL DEFAULT 0,
    affichage_stock_type            VARCHAR(10)   NULL DEFAULT 'vendable',      -- physique | vendable
    peremption_activee              TINYINT(1)    NOT NULL DEFAULT 1,
    seuil_peremption_jours          INT           NOT NULL DEFAULT 7,
    seuil_stock_minimum_defaut      DECIMAL(14,4) NOT NULL DEFAULT 5,
    mobile_money_actif              TINYINT(1)    NOT NULL DEFAULT 1,
    carte_actif                     TINYINT(1)    NOT NULL DEFAULT 1,
    etage_boutique_actif            TINYINT(1)    NOT NULL DEFAULT 1,
    etage_magasin_actif             TINYINT(1)    NOT NULL DEFAULT 1,
    conditionnement_actif           TINYINT(1)    NOT NULL DEFAULT 1,
    qte_colis_actif                 TINYINT(1)    NOT NULL DEFAULT 1,
    caissier_unique_actif           TINYINT(1)    NOT NULL DEFAULT 0,
    avoir_monnaie_validite_valeur   INT           NOT NULL DEFAULT 0,           -- <= 0: credit notes never expire
    avoir_monnaie_validite_unite    VARCHAR(10)   NULL DEFAULT 'jours',         -- jours | mois
    -- host name of the PC allowed to run the off-site backups
    sauvegarde_poste_maitre         VARCHAR(255)  NULL DEFAULT NULL,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Cash desks (tills). Never deleted, only switched off.
-- verrouillee_par / verrouillee_depuis: lock taken while a till is being closed.
CREATE TABLE IF NOT EXISTS caisses (
    id                  INT           NOT NULL AUTO_INCREMENT,
    nom                 VARCHAR(100)  NULL DEFAULT NULL,
    actif               TINYINT(1)    NOT NULL DEFAULT 1,
    verrouillee_par     INT           NULL DEFAULT NULL,
    verrouillee_depuis  DATETIME      NULL DEFAULT NULL,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Work stations: 'vente' (sale station) or 'caisse' (cash station).
CREATE TABLE IF NOT EXISTS postes_travail (
    id      INT           NOT NULL AUTO_INCREMENT,
    nom     VARCHAR(100)  NULL DEFAULT NULL,
    type    VARCHAR(10)   NULL DEFAULT 'vente',
    actif   TINYINT(1)    NOT NULL DEFAULT 1,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- User accounts. mot_de_passe holds a bcrypt hash (or the initial-password
-- marker of the first administrator); permissions is a JSON list of codes,
-- empty = the role's defaults. Lock-out: tentatives_echouees / verrouille_jusqu_a.
CREATE TABLE IF NOT EXISTS utilisateurs (
    id                   INT           NOT NULL AUTO_INCREMENT,
    nom                  VARCHAR(100)  NULL DEFAULT '',
    prenom               VARCHAR(100)  NULL DEFAULT '',
    login                VARCHAR(100)  NOT NULL,
    mot_de_passe         VARCHAR(255)  NULL DEFAULT NULL,
    role                 VARCHAR(20)   NULL DEFAULT NULL,   -- super_admin, admin, gerant, caissier, comptable, vendeur
    caisse_id            INT           NULL DEFAULT NULL,
    permissions          TEXT          NULL DEFAULT NULL,
    actif                TINYINT(1)    NOT NULL DEFAULT 1,
    derniere_connexion   DATETIME      NULL DEFAULT NULL,
    tentatives_echouees  INT           NOT NULL DEFAULT 0,
    verrouille_jusqu_a   DATETIME      NULL DEFAULT NULL,
    PRIMARY KEY (id),
    UNIQUE KEY uq_utilisateurs_login (login),
    KEY idx_utilisateurs_nom (nom, prenom)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Banks and their accounts (used by bank deposits).
CREATE TABLE IF NOT EXISTS banques (
    id     INT           NOT NULL AUTO_INCREMENT,
    nom    VARCHAR(150)  NULL DEFAULT NULL,
    actif  TINYINT(1)    NOT NULL DEFAULT 1,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

CREATE TABLE IF NOT EXISTS comptes_bancaires (
    id             INT           NOT NULL AUTO_INCREMENT,
    banque_id      INT           NOT NULL,
    intitule       VARCHAR(150)  NULL DEFAULT NULL,
    numero_compte  VARCHAR(100)  NULL DEFAULT NULL,
    actif          TINYINT(1)    NOT NULL DEFAULT 1,
    PRIMARY KEY (id),
    KEY idx_comptes_bancaires_banque (banque_id, intitule),
    CONSTRAINT fk_comptes_bancaires_banque FOREIGN KEY (banque_id)
        REFERENCES banques (id) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Schema version, one row. Written only by the migration files.
CREATE TABLE IF NOT EXISTS db_version (
    version  INT  NOT NULL,
    PRIMARY KEY (version)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;


-- ---------------------------------------------------------------------
-- Catalogue: products, categories, shelves
-- ---------------------------------------------------------------------

-- Categories; products hold the category by name (tarifs.categorie).
CREATE TABLE IF NOT EXISTS categories (
    id   INT           NOT NULL AUTO_INCREMENT,
    nom  VARCHAR(100)  NOT NULL,
    PRIMARY KEY (id),
    UNIQUE KEY uq_categories_nom (nom)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Shelves of the shop ('boutique') or of the warehouse ('magasin');
-- products hold them by name (tarifs.etage / tarifs.etage_magasin).
CREATE TABLE IF NOT EXISTS etages (
    id    INT           NOT NULL AUTO_INCREMENT,
    nom   VARCHAR(100)  NOT NULL,
    type  VARCHAR(10)   NOT NULL,
    PRIMARY KEY (id),
    UNIQUE KEY uq_etages_nom_type (nom, type)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Products. Other tables name a product boisson_id.
-- A product inserted without stock, flags or actif must come out active,
-- with both stocks at 0 and no expiry date.
CREATE TABLE IF NOT EXISTS tarifs (
    id                        INT            NOT NULL AUTO_INCREMENT,
    nom                       VARCHAR(150)   NOT NULL,
    reference                 VARCHAR(100)   NULL DEFAULT NULL,
    categorie                 VARCHAR(100)   NULL DEFAULT NULL,
    unite                     VARCHAR(100)   NULL DEFAULT NULL,
    code_barre                VARCHAR(100)   NULL DEFAULT NULL,
    conditionnement           VARCHAR(100)   NULL DEFAULT NULL,
    qte_par_colis             DECIMAL(14,4)  NOT NULL DEFAULT 0,
    stock_minimum             DECIMAL(14,4)  NOT NULL DEFAULT 0,   -- 0 = shop default threshold
    prix_achat                DECIMAL(12,2)  NOT NULL DEFAULT 0,
    pv_standard               DECIMAL(12,2)  NOT NULL DEFAULT 0,
    pv_special2               DECIMAL(12,2)  NOT NULL DEFAULT 0,
    pv_special3               DECIMAL(12,2)  NOT NULL DEFAULT 0,
    stock_actuel              DECIMAL(14,4)  NOT NULL DEFAULT 0,   -- shop stock, may go below 0
    stock_magasin             DECIMAL(14,4)  NOT NULL DEFAULT 0,   -- warehouse stock
    fournisseur_id            INT            NULL DEFAULT NULL,
    origine                   VARCHAR(100)   NULL DEFAULT NULL,
    vente_a_decouvert         TINYINT(1)     NOT NULL DEFAULT 0,
    vendu_au_poids            TINYINT(1)     NOT NULL DEFAULT 0,
    code_balance              VARCHAR(20)    NULL DEFAULT NULL,
    date_peremption_boutique  DATE           NULL DEFAULT NULL,
    date_peremption_magasin   DATE           NULL DEFAULT NULL,
    etage                     VARCHAR(100)   NULL DEFAULT NULL,
    etage_magasin             VARCHAR(100)   NULL DEFAULT NULL,
    actif                     TINYINT(1)     NOT NULL DEFAULT 1,
    PRIMARY KEY (id),
    KEY idx_tarifs_liste (actif, categorie, nom),
    KEY idx_tarifs_nom (nom),
    KEY idx_tarifs_categorie (categorie),
    KEY idx_tarifs_etage (etage),
    KEY idx_tarifs_code_barre (code_barre)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;


-- ---------------------------------------------------------------------
-- Stock: movement journal, defective withdrawals, inventories
-- ---------------------------------------------------------------------

-- Header of a withdrawal of defective goods; its lines are
-- mouvements_stock rows of type 'defectueux' pointing here by retrait_id.
CREATE TABLE IF NOT EXISTS retraits_defectueux (
    id           INT           NOT NULL AUTO_INCREMENT,
    created_by   INT           NULL DEFAULT NULL,
    created_at   DATETIME      NOT NULL DEFAULT CURRENT_TIMESTAMP,
    agent_texte  VARCHAR(150)  NULL DEFAULT NULL,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Stock journal, one row per stock change. quantite is never negative:
-- the direction comes from type_mouvement (entree, entree_magasin, sortie,
-- defectueux, inventaire, correction_manuelle, transfert_magasin).
-- reference: F#<folio>, ANNUL-F#<folio>, RET-<id>, INV-<id>, APPRO-<id>, ...
-- created_at may be NULL for imported rows whose date could not be read.
CREATE TABLE IF NOT EXISTS mouvements_stock (
    id                     INT            NOT NULL AUTO_INCREMENT,
    boisson_id             INT            NULL DEFAULT NULL,
    type_mouvement         VARCHAR(20)    NOT NULL,
    quantite               DECIMAL(14,4)  NOT NULL DEFAULT 0,
    stock_avant            DECIMAL(14,4)  NULL DEFAULT NULL,
    stock_apres            DECIMAL(14,4)  NULL DEFAULT NULL,
    motif                  VARCHAR(255)   NULL DEFAULT NULL,
    origine_stock          VARCHAR(10)    NULL DEFAULT NULL,   -- boutique | magasin, NULL = boutique
    reference              VARCHAR(255)   NULL DEFAULT NULL,
    retrait_id             INT            NULL DEFAULT NULL,
    prix_unitaire_retrait  DECIMAL(12,2)  NULL DEFAULT NULL,
    created_by             INT            NULL DEFAULT NULL,
    created_at             DATETIME       NULL DEFAULT CURRENT_TIMESTAMP,
    PRIMARY KEY (id),
    KEY idx_mouvements_created (created_at),
    KEY idx_mouvements_produit (boisson_id, created_at),
    KEY idx_mouvements_type (type_mouvement, created_at, boisson_id, quantite), -- covers the flow's withdrawals
    KEY idx_mouvements_reference (reference),
    KEY idx_mouvements_retrait (retrait_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Stock counts. A combined count (shop + warehouse) is two rows sharing
-- groupe_id = id of the shop member.
CREATE TABLE IF NOT EXISTS inventaires (
    id             INT          NOT NULL AUTO_INCREMENT,
    statut         VARCHAR(10)  NOT NULL DEFAULT 'en_cours',  -- en_cours | cloture
    origine_stock  VARCHAR(10)  NULL DEFAULT 'boutique',      -- boutique | magasin
    notes          TEXT         NULL DEFAULT NULL,
    cree_par       INT          NULL DEFAULT NULL,
    created_at     DATETIME     NOT NULL DEFAULT CURRENT_TIMESTAMP,
    cloture_at     DATETIME     NULL DEFAULT NULL,
    groupe_id      INT          NULL DEFAULT NULL,
    PRIMARY KEY (id),
    KEY idx_inventaires_created (created_at),
    KEY idx_inventaires_groupe (groupe_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- One line per product and count; stock_reel NULL = not counted yet.
CREATE TABLE IF NOT EXISTS lignes_inventaire (
    id               INT            NOT NULL AUTO_INCREMENT,
    inventaire_id    INT            NOT NULL,
    boisson_id       INT            NULL DEFAULT NULL,
    stock_theorique  DECIMAL(14,4)  NOT NULL DEFAULT 0,
    stock_reel       DECIMAL(14,4)  NULL DEFAULT NULL,
    ecart            DECIMAL(14,4)  NULL DEFAULT NULL,
    PRIMARY KEY (id),
    KEY idx_lignes_inventaire_inventaire (inventaire_id),
    CONSTRAINT fk_lignes_inventaire_inventaire FOREIGN KEY (inventaire_id)
        REFERENCES inventaires (id) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;


-- ---------------------------------------------------------------------
-- Clients: accounts, payments, secondary records
-- ---------------------------------------------------------------------

-- Client accounts. solde > 0: the client owes the shop; < 0: credit on account.
-- A row is deleted only when settled and named by nothing (no sale, payment,
-- return or credit note). No foreign key into this table: imported and older
-- rows may name accounts deleted before that rule, and credit notes name
-- clients by name.
CREATE TABLE IF NOT EXISTS clients (
    id                      INT            NOT NULL AUTO_INCREMENT,
    nom                     VARCHAR(150)   NOT NULL,
    prenom                  VARCHAR(100)   NULL DEFAULT '',
    telephone               VARCHAR(30)    NULL DEFAULT NULL,
    adresse                 VARCHAR(255)   NULL DEFAULT NULL,
    type_client             VARCHAR(50)    NULL DEFAULT 'standard',  -- ordinaire, standard, grossiste (imports may store others)
    solde                   DECIMAL(12,2)  NOT NULL DEFAULT 0,
    actif                   TINYINT(1)     NOT NULL DEFAULT 1,
    updated_at              DATETIME       NULL DEFAULT NULL,
    credit_import_applique  TINYINT(1)     NOT NULL DEFAULT 0,
    PRIMARY KEY (id),
    KEY idx_clients_nom (nom),
    KEY idx_clients_actif_nom (actif, nom)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Secondary client records a folio can name (folios.client_affinite_id).
CREATE TABLE IF NOT EXISTS clients_affinite (
    id         INT            NOT NULL AUTO_INCREMENT,
    nom        VARCHAR(150)   NULL DEFAULT NULL,
    telephone  VARCHAR(30)    NULL DEFAULT NULL,
    solde      DECIMAL(12,2)  NOT NULL DEFAULT 0,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Client payments (montant > 0) and refunds (montant < 0).
CREATE TABLE IF NOT EXISTS versements_client (
    id             INT            NOT NULL AUTO_INCREMENT,
    client_id      INT            NOT NULL,
    montant        DECIMAL(12,2)  NOT NULL DEFAULT 0,
    mode_paiement  VARCHAR(15)    NULL DEFAULT NULL,   -- especes, mobile_money, carte
    notes          TEXT           NULL DEFAULT NULL,
    cree_par       INT            NULL DEFAULT NULL,
    caisse_id      INT            NULL DEFAULT NULL,
    created_at     DATETIME       NULL DEFAULT CURRENT_TIMESTAMP,
    PRIMARY KEY (id),
    KEY idx_versements_client_client (client_id, created_at),
    KEY idx_versements_client_caisse (caisse_id, created_at),
    KEY idx_versements_client_created (created_at),
    KEY idx_versements_client_periode (created_at, mode_paiement, montant)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;


-- ---------------------------------------------------------------------
-- Sales: folios, their lines and payments, deliveries, returns
-- ---------------------------------------------------------------------

-- Sale documents. statut: ferme, en_attente, renvoyee, annule.
-- mode_paiement: especes, mobile, carte, mixte, credit (NULL while pending).
-- created_at may be NULL for imported sales that have no date.
-- numero_import: on a sale the import of the older shop program wrote, its number in
-- that program's file, by which a later import of the file finds it (NULL otherwise).
CREATE TABLE IF NOT EXISTS folios (
    id                  INT            NOT NULL AUTO_INCREMENT,
    created_at          DATETIME       NULL DEFAULT CURRENT_TIMESTAMP,
    client_id           INT            NULL DEFAULT NULL,
    client_affinite_id  INT            NULL DEFAULT NULL,
    client_nom_cache    VARCHAR(150)   NULL DEFAULT NULL,
    client_tel_cache    VARCHAR(30)    NULL DEFAULT NULL,
    cree_par            INT            NULL DEFAULT NULL,
    caisse_id           INT            NULL DEFAULT NULL,
    poste_id            INT            NULL DEFAULT NULL,
    caisse_cible_id     INT            NULL DEFAULT NULL,
    statut              VARCHAR(12)    NOT NULL,
    montant_total       DECIMAL(12,2)  NOT NULL DEFAULT 0,
    remise              DECIMAL(12,2)  NOT NULL DEFAULT 0,
    montant_paye        DECIMAL(12,2)  NOT NULL DEFAULT 0,
    mode_paiement       VARCHAR(15)    NULL DEFAULT NULL,
    statut_livraison    VARCHAR(10)    NULL DEFAULT 'livre',   -- livre | non_livre
    vers_compte         DECIMAL(12,2)  NOT NULL DEFAULT 0,
    solde_utilise       DECIMAL(12,2)  NOT NULL DEFAULT 0,
    date_fermeture      DATETIME       NULL DEFAULT NULL,
    date_encaissement   DATETIME       NULL DEFAULT NULL,
    -- soft lock of a pending folio taken by a cash desk
    verrouillee_par     INT            NULL DEFAULT NULL,
    verrouillee_depuis  DATETIME       NULL DEFAULT NULL,
    numero_import       VARCHAR(100)   NULL DEFAULT NULL,
    PRIMARY KEY (id),
    UNIQUE KEY uq_folios_numero_import (numero_import),
    KEY idx_folios_statut (statut, created_at),
    KEY idx_folios_poste (poste_id, statut),
    KEY idx_folios_caisse (caisse_id, created_at),
    KEY idx_folios_client (client_id, created_at),
    KEY idx_folios_livraison (statut_livraison),
    KEY idx_folios_created (created_at),
    -- covers the statistics' period sums
    KEY idx_folios_periode (created_at, statut, montant_total, montant_paye, vers_compte, mode_paiement)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Lines of a folio, in cart order. montant = quantite x prix_unitaire.
CREATE TABLE IF NOT EXISTS folio_lignes (
    id             INT            NOT NULL AUTO_INCREMENT,
    folio_id       INT            NOT NULL,
    boisson_id     INT            NULL DEFAULT NULL,
    type           VARCHAR(20)    NULL DEFAULT 'boisson',
    description    VARCHAR(255)   NULL DEFAULT NULL,
    quantite       DECIMAL(14,4)  NULL DEFAULT NULL,
    qte_livree     DECIMAL(14,4)  NOT NULL DEFAULT 0,
    prix_unitaire  DECIMAL(12,2)  NOT NULL DEFAULT 0,
    montant        DECIMAL(12,2)  NOT NULL DEFAULT 0,
    vente_en_lot   TINYINT(1)     NOT NULL DEFAULT 0,
    PRIMARY KEY (id),
    KEY idx_folio_lignes_folio (folio_id),
    -- covers the product-flow read of the sales
    KEY idx_folio_lignes_flux (folio_id, boisson_id, prix_unitaire, quantite, montant),
    KEY idx_folio_lignes_produit (boisson_id),
    CONSTRAINT fk_folio_lignes_folio FOREIGN KEY (folio_id)
        REFERENCES folios (id) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Money taken per payment mode (especes, mobile, carte); montant repeats
-- the folio's net total, montant_paye is this mode's share.
CREATE TABLE IF NOT EXISTS paiements (
    id              INT            NOT NULL AUTO_INCREMENT,
    folio_id        INT            NOT NULL,
    montant         DECIMAL(12,2)  NOT NULL DEFAULT 0,
    montant_paye    DECIMAL(12,2)  NOT NULL DEFAULT 0,
    mode_reglement  VARCHAR(15)    NULL DEFAULT NULL,
    PRIMARY KEY (id),
    KEY idx_paiements_folio (folio_id),
    KEY idx_paiements_modes (folio_id, mode_reglement, montant_paye), -- covers the money per mode
    CONSTRAINT fk_paiements_folio FOREIGN KEY (folio_id)
        REFERENCES folios (id) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Operation tokens: one row per operation that moves money, stock or a balance,
-- written in the operation's own transaction, keyed by the token its screen made
-- for it. A retry with the same token finds the row and records nothing twice.
-- type_operation: vente, encaissement, envoi_poste, renvoi_poste, versement_client,
-- retour_produit, creation_avoir, paiement_avoir, livraison, depense,
-- versement_bancaire, correction_stock, retrait_rapide, retrait_defectueux,
-- transfert_magasin. resultat_id: what the operation recorded (the folio, the
-- payment, the return, the credit note, the delivery, the expense, the deposit, the
-- stock movement, the withdrawal or the transfer), read back by a retry.
CREATE TABLE IF NOT EXISTS jetons_operation (
    jeton           CHAR(36)       NOT NULL,
    type_operation  VARCHAR(40)    NOT NULL,
    resultat_id     INT            NULL DEFAULT NULL,
    created_at      DATETIME       NOT NULL DEFAULT CURRENT_TIMESTAMP,
    PRIMARY KEY (jeton),
    KEY idx_jetons_operation_resultat (type_operation, resultat_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Deliveries of sales recorded as not delivered.
CREATE TABLE IF NOT EXISTS livraisons (
    id           INT           NOT NULL AUTO_INCREMENT,
    folio_id     INT           NOT NULL,
    cree_par     INT           NULL DEFAULT NULL,
    agent_texte  VARCHAR(150)  NULL DEFAULT NULL,
    created_at   DATETIME      NOT NULL DEFAULT CURRENT_TIMESTAMP,
    PRIMARY KEY (id),
    KEY idx_livraisons_created (created_at),
    KEY idx_livraisons_folio (folio_id),
    CONSTRAINT fk_livraisons_folio FOREIGN KEY (folio_id)
        REFERENCES folios (id) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Lines of a delivery. folio_ligne_id has no foreign key: the lines of a
-- sent-back station folio are rewritten.
CREATE TABLE IF NOT EXISTS livraison_lignes (
    id              INT            NOT NULL AUTO_INCREMENT,
    livraison_id    INT            NOT NULL,
    folio_ligne_id  INT            NULL DEFAULT NULL,
    quantite        DECIMAL(14,4)  NOT NULL DEFAULT 0,
    PRIMARY KEY (id),
    KEY idx_livraison_lignes_livraison (livraison_id),
    CONSTRAINT fk_livraison_lignes_livraison FOREIGN KEY (livraison_id)
        REFERENCES livraisons (id) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Product returns, one row per returned line; refunded in cash ('especes')
-- or on the client's account ('compte'). created_at is the date chosen on the screen
-- (lists, documents); enregistre_le, the server's time of the write, dates it for the till.
CREATE TABLE IF NOT EXISTS retour_produit (
    id                  INT            NOT NULL AUTO_INCREMENT,
    client_id           INT            NULL DEFAULT NULL,
    boisson_id          INT            NULL DEFAULT NULL,
    quantite            DECIMAL(14,4)  NOT NULL DEFAULT 0,
    prix_unitaire       DECIMAL(12,2)  NOT NULL DEFAULT 0,
    montant             DECIMAL(12,2)  NOT NULL DEFAULT 0,
    mode_remboursement  VARCHAR(10)    NULL DEFAULT NULL,
    notes               TEXT           NULL DEFAULT NULL,
    caisse_id           INT            NULL DEFAULT NULL,
    created_at          DATETIME       NOT NULL DEFAULT CURRENT_TIMESTAMP,
    enregistre_le       DATETIME       NOT NULL DEFAULT CURRENT_TIMESTAMP,
    PRIMARY KEY (id),
    KEY idx_retour_produit_caisse (caisse_id, enregistre_le),
    KEY idx_retour_produit_client (client_id, created_at),
    KEY idx_retour_produit_created (created_at),
    KEY idx_retour_produit_periode (created_at, montant)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;


-- ---------------------------------------------------------------------
-- Credit notes and expenses
-- ---------------------------------------------------------------------

-- Credit notes (avoirs). declasse_*: written once when a note is written off, or closed
-- by the cancellation of its sale. folio_id: the sale or collection whose walk-in
-- overpayment it holds (NULL for a note made by hand).
CREATE TABLE IF NOT EXISTS avoirs (
    id                        INT            NOT NULL AUTO_INCREMENT,
    client_nom                VARCHAR(150)   NOT NULL,
    montant                   DECIMAL(12,2)  NOT NULL DEFAULT 0,
    motif                     VARCHAR(255)   NULL DEFAULT NULL,
    notes                     TEXT           NULL DEFAULT NULL,
    numero_ticket             VARCHAR(50)    NULL DEFAULT NULL,
    created_at                DATETIME       NOT NULL DEFAULT CURRENT_TIMESTAMP,
    date_expiration           DATE           NULL DEFAULT NULL,   -- NULL = never expires
    cree_par                  INT            NULL DEFAULT NULL,
    caisse_id                 INT            NULL DEFAULT NULL,
    declasse_at               DATETIME       NULL DEFAULT NULL,
    declasse_par              INT            NULL DEFAULT NULL,
    declasse_agent_nom_cache  VARCHAR(150)   NULL DEFAULT NULL,
    declasse_motif            VARCHAR(255)   NULL DEFAULT NULL,
    folio_id                  INT            NULL DEFAULT NULL,   -- the sale whose overpayment it holds
    PRIMARY KEY (id),
    KEY idx_avoirs_caisse (caisse_id, created_at),
    KEY idx_avoirs_folio (folio_id),
    KEY idx_avoirs_declasse (declasse_at),
    KEY idx_avoirs_motif (motif),
    KEY idx_avoirs_created (created_at, montant)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Pay-outs of a credit note (partial or full).
CREATE TABLE IF NOT EXISTS avoirs_paiements (
    id             INT            NOT NULL AUTO_INCREMENT,
    avoir_id       INT            NOT NULL,
    montant        DECIMAL(12,2)  NOT NULL DEFAULT 0,
    mode_paiement  VARCHAR(15)    NULL DEFAULT NULL,   -- especes, mobile, carte
    notes          TEXT           NULL DEFAULT NULL,
    cree_par       INT            NULL DEFAULT NULL,
    caisse_id      INT            NULL DEFAULT NULL,
    created_at     DATETIME       NOT NULL DEFAULT CURRENT_TIMESTAMP,
    PRIMARY KEY (id),
    KEY idx_avoirs_paiements_avoir (avoir_id),
    KEY idx_avoirs_paiements_caisse (caisse_id, created_at),
    KEY idx_avoirs_paiements_created (created_at, montant),
    CONSTRAINT fk_avoirs_paiements_avoir FOREIGN KEY (avoir_id)
        REFERENCES avoirs (id) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Expenses: 'caisse' (paid out of the till) or 'comptable'.
-- date is the expense's day (lists); created_at dates it for the till.
CREATE TABLE IF NOT EXISTS depenses (
    id              INT            NOT NULL AUTO_INCREMENT,
    date            DATE           NOT NULL,
    description     VARCHAR(255)   NULL DEFAULT NULL,
    categorie       VARCHAR(100)   NULL DEFAULT NULL,
    beneficiaire    VARCHAR(150)   NULL DEFAULT NULL,
    type            VARCHAR(10)    NULL DEFAULT 'caisse',
    montant         DECIMAL(12,2)  NOT NULL DEFAULT 0,
    mode_reglement  VARCHAR(20)    NULL DEFAULT NULL,   -- especes, mobile, carte, virement
    piece_ref       VARCHAR(100)   NULL DEFAULT NULL,
    cree_par        INT            NULL DEFAULT NULL,
    caisse_id       INT            NULL DEFAULT NULL,
    created_at      DATETIME       NOT NULL DEFAULT CURRENT_TIMESTAMP,
    PRIMARY KEY (id),
    KEY idx_depenses_date (date),
    KEY idx_depenses_caisse (caisse_id, created_at),
    KEY idx_depenses_created (created_at, type, montant)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;


-- ---------------------------------------------------------------------
-- Till closings and bank deposits
-- ---------------------------------------------------------------------

-- One row per till closing. sys_* = system figures, cnt_* = counted,
-- ecart_* = gaps. agent_texte / caisse_texte keep the names readable after
-- the user or the till is gone. retours_especes, sys_credit, sys_virement
-- come from imported closings only.
CREATE TABLE IF NOT EXISTS caisses_arrets (
    id                        INT            NOT NULL AUTO_INCREMENT,
    periode_debut             DATETIME       NOT NULL,
    periode_fin               DATETIME       NOT NULL,
    nb_transactions           INT            NOT NULL DEFAULT 0,
    sys_especes               DECIMAL(12,2)  NOT NULL DEFAULT 0,
    avoirs_crees              DECIMAL(12,2)  NOT NULL DEFAULT 0,
    vers_compte_client        DECIMAL(12,2)  NOT NULL DEFAULT 0,
    avoirs_payes_especes      DECIMAL(12,2)  NOT NULL DEFAULT 0,
    retours_produits_especes  DECIMAL(12,2)  NOT NULL DEFAULT 0,
    depenses_caisse           DECIMAL(12,2)  NOT NULL DEFAULT 0,
    cnt_especes               DECIMAL(12,2)  NOT NULL DEFAULT 0,
    ecart_especes             DECIMAL(12,2)  NOT NULL DEFAULT 0,
    sys_mobile                DECIMAL(12,2)  NOT NULL DEFAULT 0,
    cnt_mobile                DECIMAL(12,2)  NOT NULL DEFAULT 0,
    ecart_mobile              DECIMAL(12,2)  NOT NULL DEFAULT 0,
    avoirs_payes_mobile       DECIMAL(12,2)  NOT NULL DEFAULT 0,
    sys_carte                 DECIMAL(12,2)  NOT NULL DEFAULT 0,
    cnt_carte                 DECIMAL(12,2)  NOT NULL DEFAULT 0,
    ecart_carte               DECIMAL(12,2)  NOT NULL DEFAULT 0,
    avoirs_payes_carte        DECIMAL(12,2)  NOT NULL DEFAULT 0,
    notes                     TEXT           NULL DEFAULT NULL,
    cree_par                  INT            NULL DEFAULT NULL,
    caisse_id                 INT            NULL DEFAULT NULL,
    agent_texte               VARCHAR(150)   NULL DEFAULT NULL,
    caisse_texte              VARCHAR(100)   NULL DEFAULT NULL,
    created_at                DATETIME       NOT NULL DEFAULT CURRENT_TIMESTAMP,
    retours_especes           DECIMAL(12,2)  NOT NULL DEFAULT 0,
    sys_credit                DECIMAL(12,2)  NOT NULL DEFAULT 0,
    sys_virement              DECIMAL(12,2)  NOT NULL DEFAULT 0,
    PRIMARY KEY (id),
    KEY idx_caisses_arrets_caisse (caisse_id, created_at),
    KEY idx_caisses_arrets_created (created_at),
    KEY idx_caisses_arrets_periode (periode_debut)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Bank deposits. No foreign keys: a deposit still lists after its bank,
-- account or user has been deleted.
CREATE TABLE IF NOT EXISTS versements_bancaires (
    id                  INT            NOT NULL AUTO_INCREMENT,
    date                DATE           NOT NULL,
    banque_id           INT            NOT NULL,
    compte_bancaire_id  INT            NULL DEFAULT NULL,
    montant             DECIMAL(12,2)  NOT NULL DEFAULT 0,
    mode                VARCHAR(10)    NULL DEFAULT 'especes',   -- especes, mobile, cheque, virement
    reference           VARCHAR(100)   NULL DEFAULT NULL,
    notes               TEXT           NULL DEFAULT NULL,
    cree_par            INT            NULL DEFAULT NULL,
    PRIMARY KEY (id),
    KEY idx_versements_bancaires_date (date, id),
    KEY idx_versements_bancaires_banque (banque_id),
    KEY idx_versements_bancaires_compte (compte_bancaire_id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;


-- ---------------------------------------------------------------------
-- Suppliers and purchase orders
-- ---------------------------------------------------------------------

-- Suppliers; actif = 0 is a deleted supplier. solde_credit: what the shop owes.
CREATE TABLE IF NOT EXISTS fournisseurs (
    id                      INT            NOT NULL AUTO_INCREMENT,
    nom                     VARCHAR(150)   NOT NULL,
    contact                 VARCHAR(150)   NULL DEFAULT NULL,
    telephone               VARCHAR(30)    NULL DEFAULT NULL,
    email                   VARCHAR(150)   NULL DEFAULT NULL,
    adresse                 VARCHAR(255)   NULL DEFAULT NULL,
    notes                   TEXT           NULL DEFAULT NULL,
    solde_credit            DECIMAL(12,2)  NOT NULL DEFAULT 0,
    actif                   TINYINT(1)     NOT NULL DEFAULT 1,
    credit_import_applique  TINYINT(1)     NOT NULL DEFAULT 0,
    PRIMARY KEY (id),
    KEY idx_fournisseurs_nom (nom),
    KEY idx_fournisseurs_actif_nom (actif, nom)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Supplier account entries: debit (+), paiement (-), annulation (-); every
-- change of fournisseurs.solde_credit made by the application is one of them.
-- ref_source: '' (typed in, the supplier form's balance too), APPRO-<id>,
-- ANNUL-APPRO-<id>, ...
CREATE TABLE IF NOT EXISTS fournisseur_transactions (
    id              INT            NOT NULL AUTO_INCREMENT,
    fournisseur_id  INT            NOT NULL,
    type            VARCHAR(12)    NULL DEFAULT 'debit',
    montant         DECIMAL(12,2)  NOT NULL DEFAULT 0,
    motif           VARCHAR(255)   NULL DEFAULT NULL,
    ref_source      VARCHAR(100)   NULL DEFAULT '',
    cree_par        INT            NULL DEFAULT NULL,
    created_at      DATETIME       NULL DEFAULT CURRENT_TIMESTAMP,
    PRIMARY KEY (id),
    KEY idx_fournisseur_transactions_ref (ref_source, type),
    KEY idx_fournisseur_transactions_fournisseur (fournisseur_id, created_at),
    KEY idx_fournisseur_transactions_created (created_at)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Purchase orders. statut: en_attente, recu, partiel, annule.
CREATE TABLE IF NOT EXISTS approvisionnements (
    id              INT            NOT NULL AUTO_INCREMENT,
    fournisseur_id  INT            NULL DEFAULT NULL,
    statut          VARCHAR(12)    NOT NULL DEFAULT 'en_attente',
    notes           VARCHAR(500)   NULL DEFAULT NULL,
    montant_total   DECIMAL(12,2)  NOT NULL DEFAULT 0,
    date_livraison  DATE           NULL DEFAULT NULL,
    cree_par        INT            NULL DEFAULT NULL,
    created_at      DATETIME       NULL DEFAULT CURRENT_TIMESTAMP,
    PRIMARY KEY (id),
    KEY idx_approvisionnements_created (created_at),
    KEY idx_approvisionnements_fournisseur (fournisseur_id, montant_total, date_livraison)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Lines of a purchase order. pa_precedent: the product's purchase price
-- before this line changed it (direct orders and their corrections).
CREATE TABLE IF NOT EXISTS lignes_approvisionnement (
    id             INT            NOT NULL AUTO_INCREMENT,
    appro_id       INT            NOT NULL,
    boisson_id     INT            NULL DEFAULT NULL,
    quantite       DECIMAL(14,4)  NOT NULL DEFAULT 0,
    qte_recue      DECIMAL(14,4)  NOT NULL DEFAULT 0,
    prix_unitaire  DECIMAL(12,2)  NOT NULL DEFAULT 0,
    montant        DECIMAL(12,2)  NOT NULL DEFAULT 0,
    pa_precedent   DECIMAL(12,2)  NULL DEFAULT NULL,
    PRIMARY KEY (id),
    KEY idx_lignes_approvisionnement_appro (appro_id),
    KEY idx_lignes_approvisionnement_produit (boisson_id),
    CONSTRAINT fk_lignes_approvisionnement_appro FOREIGN KEY (appro_id)
        REFERENCES approvisionnements (id) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;


-- ---------------------------------------------------------------------
-- Print queue shared by the stations
-- ---------------------------------------------------------------------

-- Pending while both imprime_at and abandonne_at are NULL. folio_id names a row of folios,
-- avoirs, caisses_arrets or approvisionnements depending on type_document.
-- A PC claims a pending row before printing it, so that no document prints twice.
-- abandonne_at: when a PC found the document gone (its read answered without a row); the
-- row keeps that message in erreur and is never printed.
CREATE TABLE IF NOT EXISTS file_impression (
    id                INT            NOT NULL AUTO_INCREMENT,
    type_document     VARCHAR(30)    NULL DEFAULT NULL,
    folio_id          INT            NULL DEFAULT NULL,
    client_nom_cache  VARCHAR(150)   NULL DEFAULT NULL,
    montant_cache     DECIMAL(12,2)  NULL DEFAULT NULL,
    poste_origine     VARCHAR(150)   NULL DEFAULT NULL,
    cree_par          INT            NULL DEFAULT NULL,
    created_at        DATETIME       NOT NULL DEFAULT CURRENT_TIMESTAMP,
    imprime_at        DATETIME       NULL DEFAULT NULL,
    abandonne_at      DATETIME       NULL DEFAULT NULL,
    erreur            VARCHAR(255)   NULL DEFAULT NULL,
    -- The PC printing the row now (its process id) and until when that claim holds.
    pris_par          VARCHAR(64)    NULL DEFAULT NULL,
    pris_jusqu_a      DATETIME(3)    NULL DEFAULT NULL,
    PRIMARY KEY (id),
    KEY idx_file_impression_etat (imprime_at, abandonne_at, type_document, created_at)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;


-- ---------------------------------------------------------------------
-- Joining new stations: pairing codes and access requests
-- ---------------------------------------------------------------------

-- One-time pairing codes: the database password encrypted with a key
-- derived from the code; valid 10 minutes, used once.
CREATE TABLE IF NOT EXISTS pairing_codes (
    id           INT           NOT NULL AUTO_INCREMENT,
    code_hash    CHAR(64)      NOT NULL,
    mdp_chiffre  VARCHAR(512)  NULL DEFAULT NULL,
    iv           VARCHAR(32)   NULL DEFAULT NULL,
    expire_at    DATETIME      NULL DEFAULT NULL,
    utilise      TINYINT(1)    NOT NULL DEFAULT 0,
    PRIMARY KEY (id),
    KEY idx_pairing_codes_hash (code_hash),
    KEY idx_pairing_codes_expire (expire_at)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Access requests of new stations. poste_id is the requester's own id:
-- a second request with the same id is refused (duplicate key).
-- statut: en_attente -> acceptee | refusee.
CREATE TABLE IF NOT EXISTS demandes_acces (
    id            INT            NOT NULL AUTO_INCREMENT,
    poste_id      CHAR(32)       NOT NULL,
    nom_poste     VARCHAR(100)   NULL DEFAULT NULL,
    plateforme    VARCHAR(20)    NULL DEFAULT NULL,
    cle_publique  VARCHAR(1100)  NULL DEFAULT NULL,
    ip_source     VARCHAR(45)    NULL DEFAULT NULL,
    statut        VARCHAR(12)    NOT NULL DEFAULT 'en_attente',
    mdp_chiffre   VARCHAR(512)   NULL DEFAULT NULL,
    decide_par    VARCHAR(150)   NULL DEFAULT NULL,
    decide_at     DATETIME       NULL DEFAULT NULL,
    created_at    DATETIME       NOT NULL DEFAULT CURRENT_TIMESTAMP,
    PRIMARY KEY (id),
    UNIQUE KEY uq_demandes_acces_poste (poste_id),
    KEY idx_demandes_acces_statut (statut, created_at)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- What the restricted account `tarmelon_pairing` (scripts/serveur_bd.sh) may do to these two
-- tables is bounded here as well as by its grants: older stations redeem a code with a plain
-- SELECT then `UPDATE pairing_codes SET utilise = 1 WHERE id = :id`, and insert their request
-- with a plain INSERT, so the bounds hold whichever version writes.
-- Triggers and events are defined by whoever runs this file (the server's administrator or
-- root); a dump made as the shop's account does not carry them (--skip-triggers), and a
-- restore runs this file again to put them back.

-- A used code never becomes usable again, and its encrypted password goes when it is used.
-- NULL counts as "not used": a session without strict mode would store it as 0.
DELIMITER //
CREATE OR REPLACE TRIGGER pairing_codes_avant_maj
BEFORE UPDATE ON pairing_codes
FOR EACH ROW
BEGIN
    IF IFNULL(OLD.utilise, 0) <> 0 AND IFNULL(NEW.utilise, 0) = 0 THEN
        SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Ce code de jumelage a déjà été utilisé.';
    END IF;
    IF NEW.utilise <> 0 THEN
        SET NEW.mdp_chiffre = NULL;
    END IF;
END//
DELIMITER ;

-- The server's clock, below, is its system clock read in the server's own time zone:
-- CONVERT_TZ(SYSDATE(), @@session.time_zone, @@global.time_zone). A session moves neither
-- (NOW() follows `SET timestamp`, and both NOW() and SYSDATE() follow `SET time_zone`), so
-- the dates stored and compared here are those the stations' statements read with NOW().

-- Used and expired codes leave the table within a minute, by the server's clock (the server
-- runs its events: event_scheduler in the configuration of scripts/serveur_bd.sh).
CREATE OR REPLACE EVENT pairing_codes_purge
    ON SCHEDULE EVERY 1 MINUTE
    DO DELETE FROM pairing_codes WHERE utilise <> 0 OR expire_at IS NULL
        OR expire_at < CONVERT_TZ(SYSDATE(), @@session.time_zone, @@global.time_zone);

-- A request inserted by the restricted account records the address it came from and is
-- dated by the server's clock, whatever its session's clock says; one that its session dates
-- later than the server's clock (`SET timestamp` ahead) is refused. It is refused as well
-- while 3 requests of that address, or 20 in all, are pending (less than 30 minutes old and
-- undecided): one PC can neither fill the table nor keep the others from asking. A request
-- already there (its first answer lost) is left to the unique key, which refuses it as a
-- duplicate, as its sender expects.
DELIMITER //
CREATE OR REPLACE TRIGGER demandes_acces_avant_ajout
BEFORE INSERT ON demandes_acces
FOR EACH ROW
BEGIN
    DECLARE maintenant DATETIME;
    IF SUBSTRING_INDEX(USER(), '@', 1) = 'tarmelon_pairing' THEN
        -- The session's date of the row (its default, NOW()) against the system clock, both
        -- in the session's time zone.
        IF NEW.created_at IS NULL OR NEW.created_at > SYSDATE() THEN
            SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT =
                'Demande d''accès refusée : sa date est postérieure à l''heure du serveur.';
        END IF;
        SET maintenant = CONVERT_TZ(SYSDATE(), @@session.time_zone, @@global.time_zone);
        SET NEW.created_at = maintenant;
        SET NEW.ip_source = LEFT(SUBSTRING_INDEX(USER(), '@', -1), 45);
        IF NOT EXISTS (SELECT 1 FROM demandes_acces WHERE poste_id = NEW.poste_id) THEN
            IF (SELECT COUNT(*) FROM demandes_acces
                WHERE statut = 'en_attente' AND created_at >= maintenant - INTERVAL 30 MINUTE
                  AND ip_source = NEW.ip_source) >= 3 THEN
                SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT =
                    'Trop de demandes d''accès en attente depuis ce poste : attendez qu''un responsable les traite ou qu''elles expirent.';
            END IF;
            IF (SELECT COUNT(*) FROM demandes_acces
                WHERE statut = 'en_attente' AND created_at >= maintenant - INTERVAL 30 MINUTE) >= 20 THEN
                SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT =
                    'Trop de demandes d''accès en attente sur le serveur : réessayez plus tard.';
            END IF;
        END IF;
    END IF;
END//
DELIMITER ;


-- =====================================================================
-- Seed rows (each written only when missing)
-- =====================================================================

-- The settings row, id 1. Every column not named takes its default.
INSERT INTO boutiques (id, nom, devise, format_facture, peremption_activee)
SELECT 1, 'TARMELON', 'FCFA', 'A4', 1
FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM boutiques WHERE id = 1);

-- Schema version: set on a fresh database only, never lowered.
INSERT INTO db_version (version)
SELECT 1
FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM db_version);

-- First administrator (installation account), created on an empty user
-- table only. Its password is the initial-password marker: the delivered
-- initial password opens it once and a personal password must then be
-- chosen. Empty permission list = the role's default rights.
INSERT INTO utilisateurs
    (nom, prenom, login, mot_de_passe, role, caisse_id, permissions,
     actif, tentatives_echouees, verrouille_jusqu_a)
SELECT 'Administrateur', '', 'admin', '$2y$10$kwofrandzel', 'super_admin', NULL, '[]',
       1, 0, NULL
FROM DUAL
WHERE NOT EXISTS (SELECT 1 FROM utilisateurs);
