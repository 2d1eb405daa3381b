#include "services/base/jetons_support.h"

#include "services/base/auth_service.h"
#include "services/donnees/import_service.h"
#include "services/base/jeton_operation.h"
#include "support/classeur_xlsx.h"

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <thread>

namespace {

class ImportBd : public JetonsOperationBd {
protected:
    void SetUp() override
    {
        JetonsOperationBd::SetUp();
        sql("DELETE FROM fournisseurs WHERE nom LIKE 'ESSAI VENTE %'");
        session.userId = gerant;
        session.role = QStringLiteral("gerant");
        session.permissions = {1201, 1202, 1203};
        alignerCompte(session);
    }
    void TearDown() override
    {
        if (root) sql("DELETE FROM fournisseurs WHERE nom LIKE 'ESSAI VENTE %'");
        JetonsOperationBd::TearDown();
    }

    QString fichier(const QByteArray& contenu, const QString& nom = QStringLiteral("import.csv"))
    {
        const QString chemin = dossier.filePath(nom);
        QFile f(chemin);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(contenu);
        return chemin;
    }

    QTemporaryDir dossier;
    SessionAuth session;
};

QString resume(const ImportResult& r)
{
    return QStringLiteral("%1 insérées, %2 ignorées%3").arg(r.inseres).arg(r.ignores).arg(r.issueInconnue ? ", issue inconnue" : "")
           + (r.erreurs.isEmpty() ? QString() : QStringLiteral(" | ") + r.erreurs.join(QStringLiteral(" | ")));
}

TEST_F(ImportBd, ClientsDepuisUnFichier)
{
    ImportService service(*db);
    // Lines: 2 new with id, 3 id left blank, 4 id abc (an error), 5 short (no phone column
    // value), 6 long, 7 no name, 8 separators alone, 9 formula-looking values written behind
    // "'"; blank lines are skipped.
    const QByteArray contenu = "\xEF\xBB\xBF" " ID ;Nom;Prénom;Téléphone;Adresse;Type\r\n"
                               "900001;ESSAI VENTE Ouédraogo;Awa;'+226 70 00 00 00;Koulouba;grossiste\r\n"
                               " ;ESSAI VENTE Zéro;'Jo;;;\r\n"
                               "abc;ESSAI VENTE Abc\r\n"
                               "\r\n"
                               "  \r\n"
                               ";ESSAI VENTE Court;Ali\r\n"
                               ";ESSAI VENTE Long;Bo;1;2;ordinaire;trop;encore\r\n"
                               ";  ;sans nom\r\n"
                               ";;;;;\r\n"
                               ";ESSAI VENTE Formule;'=SOMME(A1);'+226 1;\"rue 1;\r\nporte 2\";'@type\r\n";
    const QString chemin = fichier(contenu);
    const QString abc = QStringLiteral("Ligne 4 : Identifiant illisible « abc » : un nombre entier à partir de 1 est "
                                       "attendu, ou une cellule vide pour un nouvel enregistrement. Rien n'a été "
                                       "enregistré.");
    EXPECT_EQ(resume(service.importerClients(session, chemin)), "5 insérées, 2 ignorées | " + abc);
    const auto id = [&](const char* nom) {
        return QString::number(nombre("SELECT id FROM clients WHERE nom = :n", {{"n", QString::fromUtf8(nom)}}));
    };
    EXPECT_EQ(lignes("SELECT id, nom, prenom, telephone, adresse, type_client FROM clients "
                     "WHERE nom LIKE 'ESSAI VENTE %' ORDER BY nom"),
              (QStringList{id("ESSAI VENTE Court") + "|ESSAI VENTE Court|Ali|||normal",
                           id("ESSAI VENTE Formule") + "|ESSAI VENTE Formule|=SOMME(A1)|+226 1|rue 1;\r\nporte 2|@type",
                           id("ESSAI VENTE Long") + "|ESSAI VENTE Long|Bo|1|2|ordinaire",
                           QStringLiteral("900001|ESSAI VENTE Ouédraogo|Awa|+226 70 00 00 00|Koulouba|grossiste"),
                           id("ESSAI VENTE Zéro") + "|ESSAI VENTE Zéro|'Jo|||normal"}));
    EXPECT_GT(nombre("SELECT id FROM clients WHERE nom = 'ESSAI VENTE Zéro'"), 0);

    // Imported again: the row with an id is skipped and keeps its values, the others come again.
    sql("UPDATE clients SET prenom = 'Gardé' WHERE id = 900001");
    EXPECT_EQ(resume(service.importerClients(session, chemin)), "4 insérées, 3 ignorées | " + abc);
    EXPECT_EQ(valeur("SELECT prenom FROM clients WHERE id = 900001"), QStringLiteral("Gardé"));

    // "NOM" in capitals is no name column: every row skipped.
    EXPECT_EQ(resume(service.importerClients(session, fichier("NOM;Prenom\nESSAI VENTE X;Y\n"))), "0 insérées, 1 ignorées");
}

TEST_F(ImportBd, FournisseursEtFichiersIllisibles)
{
    ImportService service(*db);
    const QString chemin = fichier("ID;Nom;Contact;Téléphone;Email;Adresse;Notes;Solde crédit\n"
                                   "900010;ESSAI VENTE Brakina;M. Ky;'+226 1;a@b.bf;Ouaga;\"livre le lundi\nappeler avant\";5000\n");
    EXPECT_EQ(resume(service.importerFournisseurs(session, chemin)), "1 insérées, 0 ignorées");
    EXPECT_EQ(lignes("SELECT nom, contact, telephone, email, adresse, notes, solde_credit FROM fournisseurs WHERE id = 900010"),
              QStringList{"ESSAI VENTE Brakina|M. Ky|+226 1|a@b.bf|Ouaga|livre le lundi\nappeler avant|0.00"});

    const QList<std::pair<const char*, QString>> cas{
        {"code page à un octet", fichier("Nom;Notes\nESSAI VENTE Caf\xE9;x\n", QStringLiteral("cp.csv"))},
        {"guillemet ouvert", fichier("Nom;Notes\nESSAI VENTE Q;\"x\n", QStringLiteral("q.csv"))},
        {"fichier absent", dossier.filePath(QStringLiteral("absent.csv"))},
    };
    for (const auto& [nom, fichierLu] : cas) {
        SCOPED_TRACE(nom);
        const ImportResult r = service.importerFournisseurs(session, fichierLu);
        EXPECT_EQ(r.inseres + r.ignores, 0);
        ASSERT_EQ(r.erreurs.size(), 1);
        EXPECT_TRUE(r.erreurs.first().startsWith(QStringLiteral("Impossible de lire le fichier : "))) << r.erreurs.first().toStdString();
    }
    EXPECT_EQ(resume(service.importerFournisseurs(session, fichier("Nom;Notes\n"))), "0 insérées, 0 ignorées");
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM fournisseurs WHERE nom LIKE 'ESSAI VENTE %'"), 1);
}

// A workbook, its name ending in ".XLSX": only the first sheet of the workbook's list is read
// (here the second part of the archive), its header from the first row, an all-empty row
// skipped, a whole number without ".0", a number cell read as a number.
TEST_F(ImportBd, FournisseursDepuisUnClasseur)
{
    using namespace classeur_xlsx;
    ImportService service(*db);
    const QByteArray premiere = feuilleXml(
        R"(<row r="1"><c r="A1" t="inlineStr"><is><t>ID</t></is></c><c r="B1" t="s"><v>0</v></c>)"
        R"(<c r="C1" t="inlineStr"><is><t>Téléphone</t></is></c></row>)"
        R"(<row r="2"><c r="A2"><v>900020</v></c><c r="B2" t="s"><v>1</v></c><c r="C2"><v>70000000</v></c></row>)"
        R"(<row r="3"><c r="A3" t="inlineStr"><is><t>  </t></is></c></row>)"
        R"(<row r="5"><c r="B5" t="inlineStr"><is><t>ESSAI VENTE Sans id</t></is></c></row>)");
    const QByteArray autre = feuilleXml(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Nom</t></is></c></row>)"
                                        R"(<row r="2"><c r="A2" t="inlineStr"><is><t>ESSAI VENTE Autre feuille</t></is></c></row>)");
    const QByteArray classeur = archive({
        {QStringLiteral("[Content_Types].xml"), QByteArray("<Types/>")},
        {QStringLiteral("xl/workbook.xml"), classeurXml({QStringLiteral("rId2"), QStringLiteral("rId1")})},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         relationsXml({{QStringLiteral("rId1"), QStringLiteral("worksheets/sheet1.xml")},
                       {QStringLiteral("rId2"), QStringLiteral("worksheets/sheet2.xml")}})},
        {QStringLiteral("xl/sharedStrings.xml"), chainesXml("<si><t>Nom</t></si><si><t>ESSAI VENTE Classeur</t></si>")},
        {QStringLiteral("xl/worksheets/sheet1.xml"), autre},
        {QStringLiteral("xl/worksheets/sheet2.xml"), premiere},
    });
    const QString chemin = fichier(classeur, QStringLiteral("fournisseurs.XLSX"));
    EXPECT_EQ(resume(service.importerFournisseurs(session, chemin)), "2 insérées, 0 ignorées");
    EXPECT_EQ(lignes("SELECT nom, telephone FROM fournisseurs WHERE nom LIKE 'ESSAI VENTE %' ORDER BY nom"),
              (QStringList{"ESSAI VENTE Classeur|70000000", "ESSAI VENTE Sans id|"}));
    EXPECT_EQ(valeur("SELECT nom FROM fournisseurs WHERE id = 900020"), QStringLiteral("ESSAI VENTE Classeur"));

    // A damaged workbook: one line, nothing written.
    const ImportResult r = service.importerFournisseurs(session, fichier(classeur.left(classeur.size() / 2), QStringLiteral("abime.xlsx")));
    ASSERT_EQ(r.erreurs.size(), 1);
    EXPECT_TRUE(r.erreurs.first().startsWith(QStringLiteral("Impossible de lire le fichier : ")));
    EXPECT_EQ(r.inseres + r.ignores, 0);
}

// A value that its column cannot hold as it is fails its line, with an id as without one:
// nothing of that row is stored, cut or otherwise, and the valid rows around it are written.
TEST_F(ImportBd, ValeurHorsColonneRefuseeAvecOuSansId)
{
    ImportService service(*db);
    const QByteArray nomLong = "ESSAI VENTE " + QByteArray(188, 'x'); // 200 characters, the column holds 150
    const QString chemin = fichier("ID;Nom;Prix achat\n"
                                   "900050;ESSAI VENTE Valide;10\n"
                                   "900070;" + nomLong + ";10\n"
                                   ";" + nomLong + ";10\n"
                                   "900052;ESSAI VENTE Prix démesuré;99999999999\n"
                                   ";ESSAI VENTE Sans id;10\n");
    struct Cas {
        const char* table;
        std::function<ImportResult()> importer;
        QStringList lignesEnErreur;
        QStringList ecrits;
    };
    const QList<Cas> cas{
        {"clients", [&] { return service.importerClients(session, chemin); }, {"3", "4"},
         {"900050|ESSAI VENTE Valide", "900052|ESSAI VENTE Prix démesuré", "nouveau|ESSAI VENTE Sans id"}},
        {"fournisseurs", [&] { return service.importerFournisseurs(session, chemin); }, {"3", "4"},
         {"900050|ESSAI VENTE Valide", "900052|ESSAI VENTE Prix démesuré", "nouveau|ESSAI VENTE Sans id"}},
        // The price above what DECIMAL(12,2) holds fails too.
        {"tarifs", [&] { return service.importerProduits(session, chemin, JetonOperation::nouveau()); }, {"3", "4", "5"},
         {"900050|ESSAI VENTE Valide", "nouveau|ESSAI VENTE Sans id"}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.table);
        const ImportResult r = c.importer();
        EXPECT_EQ(r.inseres, c.ecrits.size());
        EXPECT_EQ(r.ignores, 0);
        QStringList lignesLues;
        for (const QString& erreur : r.erreurs) lignesLues << erreur.section(QLatin1Char(' '), 1, 1);
        EXPECT_EQ(lignesLues, c.lignesEnErreur) << r.erreurs.join(QLatin1Char('|')).toStdString();
        // The row without an id is a row of its own (the others keep theirs); the id it gets
        // is the table's next, which may be one the file named but did not write (900052 of
        // the products, once a run before has taken 900051).
        EXPECT_EQ(lignes(QStringLiteral("SELECT IF(nom = 'ESSAI VENTE Sans id', 'nouveau', id), nom FROM %1 "
                                        "WHERE nom LIKE 'ESSAI VENTE %' ORDER BY id")
                             .arg(QLatin1String(c.table))
                             .toUtf8()
                             .constData()),
                  c.ecrits);
        const QByteArray refusee = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id = 900070").arg(QLatin1String(c.table)).toUtf8();
        EXPECT_EQ(nombre(refusee.constData()), 0);
    }
}

// The id cell: empty is a new row, digits from 1 to the INT column's top are the id, and
// anything else is its line's error, never read as no id.
TEST(ImportId, CelluleLueOuRefusee)
{
    const QString illisible = QStringLiteral("Identifiant illisible « %1 » : un nombre entier à partir de 1 est attendu, "
                                             "ou une cellule vide pour un nouvel enregistrement. Rien n'a été enregistré.");
    const QString tropGrand =
        QStringLiteral("Identifiant trop grand « %1 » : la base de données ne peut pas l'enregistrer. Rien n'a été enregistré.");
    struct Cas {
        ImportService::Ligne ligne;
        QString lu; // the id, or the error's text
    };
    const QList<Cas> cas{
        {{}, "0"},
        {{{"ID", "  "}}, "0"},
        {{{"ID", " 42 "}}, "42"},
        {{{"id", "007"}}, "7"},
        {{{"ID", ""}, {"id", "5"}}, "5"},
        {{{"ID", "2147483647"}}, "2147483647"},
        {{{"ID", "2147483648"}}, tropGrand.arg("2147483648")},
        {{{"ID", "3000000000"}}, tropGrand.arg("3000000000")},
        {{{"ID", "99999999999999999999999"}}, tropGrand.arg("99999999999999999999999")},
        {{{"ID", "0"}}, illisible.arg("0")},
        {{{"ID", "-5"}}, illisible.arg("-5")},
        {{{"ID", "+5"}}, illisible.arg("+5")},
        {{{"ID", "abc"}}, illisible.arg("abc")},
        {{{"ID", "12.0"}}, illisible.arg("12.0")},
        {{{"ID", "12,5"}}, illisible.arg("12,5")},
        {{{"ID", "1 200"}}, illisible.arg("1 200")},
        {{{"ID", "1e3"}}, illisible.arg("1e3")},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.ligne.value("ID", c.ligne.value("id")).toStdString());
        QString lu;
        try {
            lu = QString::number(ImportService::_parseId(c.ligne));
        } catch (const Erreur& e) {
            lu = e.message();
        }
        EXPECT_EQ(lu, c.lu);
    }
}

// An unreadable id fails its line in the three imports: nothing is written for it, each
// import again gives the same errors and adds no row, while the readable rows behave as
// before (an id already there skipped, a row without id new each time, a product's once per
// token).
TEST_F(ImportBd, IdIllisibleEstUneErreurDeLigne)
{
    ImportService service(*db);
    const QString chemin = fichier("ID;Nom\n"
                                   "3000000000;ESSAI VENTE Trop grand\n"
                                   "-5;ESSAI VENTE Négatif\n"
                                   "abc;ESSAI VENTE Lettres\n"
                                   "12.0;ESSAI VENTE Décimal\n"
                                   "0;ESSAI VENTE Zéro\n"
                                   "900060;ESSAI VENTE Bon\n"
                                   ";ESSAI VENTE Sans id\n");
    const QString jeton = JetonOperation::nouveau();
    struct Cas {
        const char* table;
        std::function<ImportResult()> importer;
        QString premier;
        QString second;
        int sansId; // rows "Sans id" after the two imports
    };
    const QList<Cas> cas{
        {"clients", [&] { return service.importerClients(session, chemin); }, "2 insérées, 0 ignorées",
         "1 insérées, 1 ignorées", 2},
        {"fournisseurs", [&] { return service.importerFournisseurs(session, chemin); }, "2 insérées, 0 ignorées",
         "1 insérées, 1 ignorées", 2},
        {"tarifs", [&] { return service.importerProduits(session, chemin, jeton); }, "2 insérées, 0 ignorées",
         "0 insérées, 2 ignorées", 1},
    };
    const QString illisible = QStringLiteral("Ligne %1 : Identifiant illisible « %2 » : un nombre entier à partir de 1 "
                                             "est attendu, ou une cellule vide pour un nouvel enregistrement. Rien n'a "
                                             "été enregistré.");
    const QStringList erreurs{QStringLiteral("Ligne 2 : Identifiant trop grand « 3000000000 » : la base de données ne peut "
                                             "pas l'enregistrer. Rien n'a été enregistré."),
                              illisible.arg(3).arg("-5"), illisible.arg(4).arg("abc"), illisible.arg(5).arg("12.0"),
                              illisible.arg(6).arg("0")};
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.table);
        const ImportResult premier = c.importer();
        const ImportResult second = c.importer();
        EXPECT_EQ(resume(premier), c.premier + QStringLiteral(" | ") + erreurs.join(QStringLiteral(" | ")));
        EXPECT_EQ(resume(second), c.second + QStringLiteral(" | ") + erreurs.join(QStringLiteral(" | ")));
        EXPECT_EQ(lignes(QStringLiteral("SELECT IF(id = 900060, id, 'nouveau'), nom, COUNT(*) FROM %1 "
                                        "WHERE nom LIKE 'ESSAI VENTE %' GROUP BY nom, id = 900060 ORDER BY nom")
                             .arg(QLatin1String(c.table))
                             .toUtf8()
                             .constData()),
                  (QStringList{"900060|ESSAI VENTE Bon|1", QStringLiteral("nouveau|ESSAI VENTE Sans id|%1").arg(c.sansId)}));
    }
}

// A cell of 16 MB (a whole text pasted into it) would pass what the server takes in one
// statement and cut the connection: its row is refused before anything is sent, naming the
// cell, and the next row is written on the same connection. A long cell of a column the import
// does not read (a "Remarque" of 70 000 characters) is never sent and refuses nothing.
TEST_F(ImportBd, CelluleDemesureeRefuseeAvantEnvoi)
{
    ImportService service(*db);
    QByteArray contenu = "Nom;Adresse;Remarque\n" "ESSAI VENTE Énorme;";
    contenu += QByteArray(16 * 1024 * 1024, 'a');
    contenu += ";\nESSAI VENTE Remarque;Gounghin;" + QByteArray(70'000, 'r');
    contenu += "\nESSAI VENTE Après;Koulouba;\n";
    const ImportResult r = service.importerClients(session, fichier(contenu));
    EXPECT_EQ(resume(r), QStringLiteral("2 insérées, 0 ignorées | Ligne 2 : la cellule « Adresse » est trop longue "
                                        "(16\u00A0777\u00A0216 caractères, 65\u00A0535 au plus) : la ligne n'a pas été "
                                        "envoyée."));
    EXPECT_EQ(lignes("SELECT nom, adresse FROM clients WHERE nom LIKE 'ESSAI VENTE %' ORDER BY id"),
              (QStringList{"ESSAI VENTE Remarque|Gounghin", "ESSAI VENTE Après|Koulouba"}));
    EXPECT_TRUE(db->connecte());
}

// A value its column cannot hold fails its row naming the file's header, not the table's
// column; a supplier's notes (a TEXT column) are counted in bytes.
TEST_F(ImportBd, ValeurTropLongueNommeeParSonEntete)
{
    ImportService service(*db);
    const QByteArray type(51, 't');
    const QByteArray reference(101, 'r');
    const QByteArray notes = QString(32'768, u'é').toUtf8(); // 65 536 bytes
    const struct {
        const char* table;
        std::function<ImportResult(const QString&)> importer;
        QByteArray contenu;
        QString erreur;
    } cas[]{
        {"clients", [&](const QString& f) { return service.importerClients(session, f); },
         "Nom;Type\nESSAI VENTE Long;" + type + "\n", QStringLiteral("« Type » : 50 caractères au plus")},
        {"tarifs", [&](const QString& f) { return service.importerProduits(session, f, JetonOperation::nouveau()); },
         "Nom;Référence\nESSAI VENTE Long;" + reference + "\n", QStringLiteral("« Référence » : 100 caractères au plus")},
        {"fournisseurs", [&](const QString& f) { return service.importerFournisseurs(session, f); },
         "Nom;Notes\nESSAI VENTE Long;" + notes + "\n", QStringLiteral("« Notes » est trop long (65 535 octets au plus)")},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.table);
        QString r = resume(c.importer(fichier(c.contenu)));
        EXPECT_EQ(r.replace(QChar(0x202F), u' ').replace(QChar(0x00A0), u' '),
                  QStringLiteral("0 insérées, 0 ignorées | Ligne 2 : ") + c.erreur);
        EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE nom LIKE 'ESSAI VENTE %'")
                             .arg(QLatin1String(c.table))
                             .toUtf8()
                             .constData()),
                  0);
    }
}

TEST_F(ImportBd, SansLeDroitRienNEstEcrit)
{
    ImportService service(*db);
    SessionAuth sansDroit = session;
    sansDroit.permissions = {1201, 1202};
    const QString chemin = fichier("Nom\nESSAI VENTE Refus\n");
    for (const ImportResult& r : {service.importerClients(sansDroit, chemin), service.importerFournisseurs(sansDroit, chemin),
                                  service.importerProduits(sansDroit, chemin, JetonOperation::nouveau()),
                                  service.importerClients(SessionAuth{}, chemin)})
        EXPECT_EQ(resume(r), "0 insérées, 0 ignorées | Import non autorisé pour cet utilisateur.");
    EXPECT_EQ(nombre("SELECT (SELECT COUNT(*) FROM clients WHERE nom LIKE 'ESSAI VENTE %') "
                     "+ (SELECT COUNT(*) FROM fournisseurs WHERE nom LIKE 'ESSAI VENTE %') "
                     "+ (SELECT COUNT(*) FROM tarifs WHERE nom LIKE 'ESSAI VENTE %')"),
              0);
}

TEST_F(ImportBd, ProduitsNombresEtStockInitial)
{
    ImportService service(*db);
    const QString chemin = fichier("ID;Nom;Référence;Catégorie;Unité;Prix achat;Stock actuel;Stock minimum;PV standard;"
                                   "PV spécial 2;PV spécial 3;Stock\n"
                                   "900020;ESSAI VENTE Flag;F1;Bières;casier;1 500;24;6;1500,50;1400;;99\n"
                                   ";ESSAI VENTE Sucrerie;;;;;;;750;;;\n"
                                   ";ESSAI VENTE Mauvais;;;;1.500,50;5;;;;;\n"
                                   ";ESSAI VENTE Rien;;;;;abc;;;;;\n"
                                   ";ESSAI VENTE Négatif;;;;;-2;;;;;\n");
    const ImportResult r = service.importerProduits(session, chemin, JetonOperation::nouveau());
    EXPECT_EQ(resume(r), "3 insérées, 0 ignorées | Ligne 4 : nombre illisible « 1.500,50 » | "
                         "Ligne 5 : nombre illisible « abc »");
    EXPECT_EQ(lignes("SELECT nom, reference, categorie, unite, prix_achat, stock_actuel, stock_minimum, pv_standard, "
                     "pv_special2, pv_special3 FROM tarifs WHERE nom LIKE 'ESSAI VENTE %' ORDER BY nom"),
              (QStringList{"ESSAI VENTE Flag|F1|Bières|casier|1500.00|24.0000|6.0000|1500.50|1400.00|0.00",
                           "ESSAI VENTE Négatif||||0.00|-2.0000|0.0000|0.00|0.00|0.00",
                           "ESSAI VENTE Sucrerie||||0.00|0.0000|0.0000|750.00|0.00|0.00"}));
    // The opening stocks are in the journal, as the product form records them.
    EXPECT_EQ(lignes("SELECT t.nom, m.type_mouvement, m.quantite, m.stock_avant, m.stock_apres, m.motif, m.created_by "
                     "FROM mouvements_stock m JOIN tarifs t ON t.id = m.boisson_id ORDER BY t.nom"),
              (QStringList{QStringLiteral("ESSAI VENTE Flag|correction_manuelle|24.0000|0.0000|24.0000|Stock initial|%1").arg(gerant),
                           QStringLiteral("ESSAI VENTE Négatif|correction_manuelle|2.0000|0.0000|-2.0000|Stock initial|%1").arg(gerant)}));
    EXPECT_EQ(compter("jetons_operation"), 2);
}

// The server goes away while the second row waits on a lock: that row and every later one
// get their error line, the first stays written.
TEST_F(ImportBd, ServeurArreteEnCoursDImport)
{
    ImportService service(*parProxy);
    const QString chemin = fichier("ID;Nom\n;ESSAI VENTE Avant\n900030;ESSAI VENTE Bloqué\n;ESSAI VENTE Après\n");
    auto verrou = ServeurTest::actuel().connexionRoot();
    verrou->execute(QStringLiteral("START TRANSACTION"));
    verrou->execute(QStringLiteral("INSERT INTO clients (id, nom) VALUES (900030, 'ESSAI VENTE Verrou')"));
    ImportResult r;
    std::thread fil([&] { r = service.importerClients(session, chemin); });
    const bool attendu = attendre([&] {
        return nombre("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE COMMAND <> 'Prepare' AND INFO LIKE 'INSERT INTO clients (id,%'") > 0;
    });
    proxy->suspendre();
    fil.join();
    verrou->execute(QStringLiteral("ROLLBACK"));
    proxy->reprendre();
    ASSERT_TRUE(attendu);
    EXPECT_EQ(r.inseres, 1);
    EXPECT_EQ(r.ignores, 0);
    EXPECT_FALSE(r.issueInconnue);
    ASSERT_EQ(r.erreurs.size(), 2);
    EXPECT_TRUE(r.erreurs.at(0).startsWith(QStringLiteral("Ligne 3 : ")));
    EXPECT_TRUE(r.erreurs.at(1).startsWith(QStringLiteral("Ligne 4 : ")));
    // The cut row's statement was on the server, which may finish it; the next never left.
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM clients WHERE nom = 'ESSAI VENTE Avant'"), 1);
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM clients WHERE nom = 'ESSAI VENTE Après'"), 0);
}

// The second product's COMMIT gets no answer: the import stops there and says so; the same
// import retried with its token records every line once, rows and stock.
TEST_F(ImportBd, ProduitsCommitSansReponsePuisReessai)
{
    ImportService service(*parProxy);
    const QString chemin = fichier("ID;Nom;Stock actuel\n;ESSAI VENTE Un;1\n;ESSAI VENTE Deux;2\n900040;ESSAI VENTE Trois;3\n"
                                   ";ESSAI VENTE Quatre;4\n");
    const QString jeton = JetonOperation::nouveau();
    // The second line waits on its token's row, held by another transaction, while the first
    // commits; then the commits are held, the row let go, and the connection cut under the
    // second line's COMMIT.
    auto verrou = ServeurTest::actuel().connexionRoot();
    verrou->execute(QStringLiteral("START TRANSACTION"));
    verrou->execute(QStringLiteral("INSERT INTO jetons_operation (jeton, type_operation) VALUES (:j, 'import_produit')"),
                    {{QStringLiteral("j"), ImportService::jetonLigne(jeton, 3)}});
    std::optional<ImportResult> premier;
    std::thread fil([&] { premier = service.importerProduits(session, chemin, jeton); });
    const bool enAttente = attendre([&] {
        return nombre("SELECT COUNT(*) FROM tarifs WHERE nom = 'ESSAI VENTE Un'") > 0
               && nombre("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                         "WHERE USER = 'tarmelon_user' AND COMMAND <> 'Prepare' AND INFO LIKE 'INSERT IGNORE INTO jetons_operation%'") > 0;
    });
    retenirLesCommits();
    verrou->execute(QStringLiteral("ROLLBACK"));
    const bool retenu = attendreCommitRetenu();
    proxy->couper();
    fil.join();
    libererLesCommits();
    ASSERT_TRUE(enAttente);
    ASSERT_TRUE(retenu);
    ASSERT_TRUE(premier.has_value());
    EXPECT_TRUE(premier->issueInconnue);
    EXPECT_EQ(premier->inseres, 1);
    ASSERT_EQ(premier->erreurs.size(), 1);
    EXPECT_TRUE(premier->erreurs.first().startsWith(QStringLiteral("Ligne 3 : "))) << premier->erreurs.first().toStdString();
    EXPECT_EQ(nombre("SELECT COUNT(*) FROM tarifs WHERE nom = 'ESSAI VENTE Trois'"), 0) << "importé après l'issue inconnue";

    ASSERT_TRUE(attendre([&] { return nombre("SELECT COUNT(*) FROM tarifs WHERE nom LIKE 'ESSAI VENTE %'") >= 2; }));
    const ImportResult reprise = service.importerProduits(session, chemin, jeton);
    EXPECT_FALSE(reprise.issueInconnue);
    EXPECT_TRUE(reprise.erreurs.isEmpty()) << reprise.erreurs.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(resume(reprise), "2 insérées, 2 ignorées");
    EXPECT_EQ(lignes("SELECT t.nom, t.stock_actuel, COUNT(m.id) FROM tarifs t LEFT JOIN mouvements_stock m ON m.boisson_id = t.id "
                     "WHERE t.nom LIKE 'ESSAI VENTE %' GROUP BY t.id ORDER BY t.stock_actuel"),
              (QStringList{"ESSAI VENTE Un|1.0000|1", "ESSAI VENTE Deux|2.0000|1", "ESSAI VENTE Trois|3.0000|1",
                           "ESSAI VENTE Quatre|4.0000|1"}));
    EXPECT_EQ(compter("jetons_operation"), 3);
}

} // namespace
