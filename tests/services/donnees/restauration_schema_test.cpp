// The restore's look at the whole schema of what came in: compared with what the migration
// files make at its version, on the real schema and the real client against the test server.
#include "services/donnees/restauration_support.h"
#include "services/donnees/sauvegarde_service_interne.h"

#include <QTemporaryDir>

namespace {

using namespace restauration_test;

class RestaurationSchemaBd : public RestaurationBd {
protected:
    // A dump of the real schema and rows, without its last line: what a case adds goes after.
    QByteArray corpsDump()
    {
        const QString complet = racine_.chemin() + QStringLiteral("/complet.sql");
        dumper(base_, complet);
        QFile fichier(complet);
        EXPECT_TRUE(fichier.open(QIODevice::ReadOnly));
        QByteArray texte = fichier.readAll();
        texte.chop(texte.size() - texte.lastIndexOf("-- Dump completed"));
        return texte;
    }
};

// Files that load without an error and that the earlier checks let through, each of which
// would stop the shop's start, its inserts or its reads, or delete its rows: each is refused
// after the load, naming what differs, and nothing of the shop changes.
TEST_F(RestaurationSchemaBd, SchemaDifferentRefuseSansRienChanger)
{
    ASSERT_NO_FATAL_FAILURE(copierSchemaReel());
    const QByteArray corps = corpsDump();
    const QString debutSchema = QStringLiteral("Fichier refusé : son schéma n'est pas celui de la version ");
    const struct {
        const char* nom;
        QString instructions;
        QStringList attendus; // in the message
    } cas[]{
        {"db_version à deux lignes", QStringLiteral("INSERT INTO db_version VALUES (1);"),
         {QStringLiteral("Fichier refusé : la table db_version contient 2 lignes au lieu d'une seule.")}},
        {"db_version sans ligne, schéma d'aucune version",
         QStringLiteral("DROP TABLE db_version;\nCREATE TABLE db_version (version INT NOT NULL, PRIMARY KEY (version)) "
                        "ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;\n"
                        "ALTER TABLE pairing_codes ADD UNIQUE KEY uq_piege (utilise);"),
         {debutSchema, QStringLiteral("en trop : index « pairing_codes.uq_piege »")}},
        {"colonne qu'une migration lit absente", QStringLiteral("ALTER TABLE folios DROP COLUMN remise;"),
         {debutSchema, QStringLiteral("manquant : colonne « folios.remise »")}},
        {"clé étrangère ON DELETE CASCADE en plus",
         QStringLiteral("SET FOREIGN_KEY_CHECKS = 0;\nALTER TABLE categories ADD CONSTRAINT fk_piege FOREIGN KEY (id) "
                        "REFERENCES pairing_codes (id) ON DELETE CASCADE;"),
         {debutSchema, QStringLiteral("en trop : clé étrangère « categories.fk_piege »")}},
        {"clé UNIQUE en plus", QStringLiteral("ALTER TABLE pairing_codes ADD UNIQUE KEY uq_piege (utilise);"),
         {debutSchema, QStringLiteral("en trop : index « pairing_codes.uq_piege »")}},
        {"colonne d'un autre type", QStringLiteral("ALTER TABLE clients MODIFY solde DECIMAL(12,2) NULL DEFAULT NULL;"),
         {debutSchema, QStringLiteral("différent : colonne « clients.solde »")}},
        {"colonne générée en plus", QStringLiteral("ALTER TABLE banques ADD COLUMN piege INT AS (id + 1) VIRTUAL;"),
         {debutSchema, QStringLiteral("en trop : colonne « banques.piege »")}},
        {"autre forme de l'index des périodes",
         QStringLiteral("ALTER TABLE folios DROP INDEX idx_folios_periode, ADD KEY idx_folios_periode (created_at, statut);"),
         {debutSchema, QStringLiteral("différent : index « folios.idx_folios_periode »")}},
        {"options de table", QStringLiteral("ALTER TABLE banques ROW_FORMAT = REDUNDANT;"),
         {debutSchema, QStringLiteral("différent : table « banques »")}},
        {"AUTO_INCREMENT au bout du type", QStringLiteral("ALTER TABLE categories AUTO_INCREMENT = 2147483647;"),
         {QStringLiteral("Fichier refusé : des compteurs AUTO_INCREMENT sont au bout de leur type (« categories » à "
                         "2147483647) : chaque ajout y serait refusé.")}},
        {"fichier de données retiré", QStringLiteral("ALTER TABLE clients_affinite DISCARD TABLESPACE;"),
         {QStringLiteral("Fichier refusé : des tables n'ont plus leur fichier de données (« clients_affinite »)")}},
    };
    const QStringList avant = sommes();
    const QStringList objets = objetsDuSchema();
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const QString chemin =
            ecrire(QStringLiteral("piege.sql"), QString::fromUtf8(corps) + c.instructions + QLatin1Char('\n') + fermeture);
        EXPECT_FALSE(service_->restaurer(sessionRestauration(true), chemin));
        const QString erreur = service_->derniereErreur().value_or(QString());
        for (const QString& attendu : c.attendus) EXPECT_TRUE(erreur.contains(attendu)) << erreur.toStdString();
        EXPECT_TRUE(erreur.endsWith(QStringLiteral("Restauration arrêtée avant l'échange des données. Les données n'ont pas "
                                                   "changé.")))
            << erreur.toStdString();
        EXPECT_EQ(sommes(), avant);
        EXPECT_EQ(objetsDuSchema(), objets);
        EXPECT_FALSE(service_->donneesAvant().has_value());
        EXPECT_FALSE(baseExiste(restauration::baseSchema(base_)));
        sansReste();
    }
}

// A base whose index rebuild was put off (a station's transaction held folios) holds the
// index's older form: its backup restores, and the migrations then rebuild the index. The way
// back is checked as a file is: previous data with a key of their own are refused.
TEST_F(RestaurationSchemaBd, FormeAncienneDeLIndexAccepteeEtRetourVerifie)
{
    ASSERT_NO_FATAL_FAILURE(copierSchemaReel());
    const QString forme = QStringLiteral("SELECT GROUP_CONCAT(column_name ORDER BY seq_in_index) FROM "
                                         "information_schema.statistics WHERE table_schema = '%1' AND table_name = 'folios' "
                                         "AND index_name = 'idx_folios_periode'");
    const QStringList actuelle = colonne(forme);
    const QString chemin = ecrire(QStringLiteral("ancienne.sql"),
                                  QString::fromUtf8(corpsDump())
                                      + QStringLiteral("ALTER TABLE folios DROP INDEX idx_folios_periode, ADD KEY "
                                                       "idx_folios_periode (created_at, statut, montant_total, montant_paye, "
                                                       "vers_compte, mode_paiement);\n")
                                      + fermeture);
    ASSERT_TRUE(service_->restaurer(sessionRestauration(true), chemin))
        << service_->derniereErreur().value_or("").toStdString();
    EXPECT_EQ(colonne(forme), actuelle);
    sansReste();

    const QString avantBase = base_ + QStringLiteral("_avant_restauration");
    root_->execute(QStringLiteral("ALTER TABLE `%1`.pairing_codes ADD UNIQUE KEY uq_piege (utilise)").arg(avantBase));
    const QStringList enPlace = sommes();
    EXPECT_FALSE(service_->revenirAuxDonneesAvant(sessionRestauration(true)));
    EXPECT_EQ(service_->derniereErreur(),
              QStringLiteral("Données d'avant la restauration refusées : leur schéma n'est pas celui de la version %1 de la "
                             "boutique (en trop : index « pairing_codes.uq_piege »). Restauration non lancée. Les données "
                             "n'ont pas changé.")
                  .arg(restauration::versionsDuSchema().last()));
    EXPECT_EQ(sommes(), enPlace);
    EXPECT_TRUE(service_->donneesAvant().has_value()); // kept as they were
    sansReste();
}

} // namespace
