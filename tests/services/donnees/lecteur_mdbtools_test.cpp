#include "support/base_test.h"

#include "services/donnees/kelvo_import_service.h"
#include "services/donnees/lecteur_mdbtools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace std::chrono_literals;

ValeurAccess v(const char* texte)
{
    return QString::fromUtf8(texte);
}
const ValeurAccess nul;

const QString formatDate = QStringLiteral("%m/%d/%Y %H:%M:%S");

// Stand-ins for mdbtools in bin/ of a temporary folder, put first on PATH while the test
// runs. Each appends its arguments, one a line, then "LC_ALL=…" and "---" to
// appels_<outil>.txt. mdb-tables prints tables.txt, or tables.err on its error output with
// code 1; mdb-export prints tables/<table>.csv, or export.err with code 1, or waits for ever
// when the file "bloquer" exists.
class LecteurMdbtoolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dossier.isValid());
        QDir(dossier.path()).mkpath(QStringLiteral("bin"));
        QDir(dossier.path()).mkpath(QStringLiteral("tables"));
        QDir(dossier.path()).mkpath(QStringLiteral("vide"));
        const QByteArray journal = "D=$(dirname \"$0\")/..\n"
                                   "{ printf '%s\\n' \"$@\"; echo \"LC_ALL=$LC_ALL\"; echo ---; } >> \"$D/appels_$(basename "
                                   "\"$0\").txt\"\n";
        script(QStringLiteral("mdb-tables"),
               journal + "if [ -f \"$D/tables.err\" ]; then cat \"$D/tables.err\" >&2; exit 1; fi\n"
                         "exec cat \"$D/tables.txt\"\n");
        script(QStringLiteral("mdb-export"),
               journal + "for table; do :; done\n"
                         "if [ -f \"$D/bloquer\" ]; then exec sleep 30; fi\n"
                         "if [ -f \"$D/export.err\" ]; then cat \"$D/export.err\" >&2; exit 1; fi\n"
                         "exec cat \"$D/tables/$table.csv\"\n");
        // The first two pages of an Access file: its format's name at byte 4, 4 KB pages (byte 20).
        QByteArray enTete(8192, '\0');
        enTete[1] = 1;
        enTete.replace(4, 15, "Standard Jet DB");
        enTete[20] = 1;
        ecrire(QStringLiteral("kelvo.mdb"), enTete);
        ancienPath_ = qgetenv("PATH");
        qputenv("PATH", dossier.filePath(QStringLiteral("bin")).toLocal8Bit() + ':' + ancienPath_);
    }
    void TearDown() override { qputenv("PATH", ancienPath_); }

    void script(const QString& nom, const QByteArray& corps)
    {
        const QString chemin = dossier.filePath(QStringLiteral("bin/") + nom);
        ecrire(QStringLiteral("bin/") + nom, "#!/bin/sh\n" + corps);
        QFile::setPermissions(chemin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void ecrire(const QString& nom, const QByteArray& octets)
    {
        QFile f(dossier.filePath(nom));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(octets);
    }
    // Each call of `outil`: its arguments and the locale it got.
    QList<QStringList> appels(const QString& outil) const
    {
        QFile f(dossier.filePath(QStringLiteral("appels_%1.txt").arg(outil)));
        if (!f.open(QIODevice::ReadOnly)) return {};
        QList<QStringList> resultat;
        QStringList courant;
        for (const QString& ligne : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
            if (ligne == QLatin1String("---")) {
                resultat << courant;
                courant.clear();
            } else if (!ligne.isEmpty() || !courant.isEmpty()) {
                courant << ligne;
            }
        }
        return resultat;
    }
    // An Access file whose twenty tables hold their needed columns and no rows.
    void baseComplete()
    {
        const QList<QPair<QString, QByteArray>> tables{
            {"T_Famille", "Famille"},
            {"T_tarif", "CodeProduit,Désignation,Famille,Prix_Achat,Prix_unitaire,Prix_Revendeur,Qté_Boutique,Qté_Magasin"},
            {"tblClient", "NomClient,Adresse,Responsable,ContactResponsable"},
            {"tblFournisseurs", "NomFournisseurs,Adresse,Responsable,ContactResponsable"},
            {"T_OperationCredit", "NomClient,Reste"},
            {"T_OperationFCredit", "NomFournisseurs,Reste"},
            {"T_Avoir", "NomClient,MontantAvoir,IdOperation"},
            {"tblDepenses", "Date,Categorie,Designation,Montant,N°Piece"},
            {"tblDepensesHC", "Date,Categorie,Designation,Montant,N°Piece"},
            {"T_Def", "Operateur,IdRetrait,MontantRetrait,DateRetrait"},
            {"T_Defectueux", "IdRetrait,Operateur,Désignation,DateRetrait,Prix_unitaire,Quantité,Prix_total"},
            {"T_OperationFournisseurs", "IdOperation,DateOperation,HeureOperation,NomFournisseurs,ModePaiement,TotalPaiement"},
            {"tblAchat", "IdCommande,Désignation,Prix_unitaire,Quantité,Prix_total"},
            {"T_Correction", "IdCorrection,DateCorrection,HeureCorrection,NatureCorrection,Caissier,Vendeur"},
            {"tblCorrection", "IdOperation,Désignation,QteAv"},
            {"T_Operation", "IdCaisse,IdOperation,DateOperation,HeureOperation,NomClient,TotalPaiement,MontantPaye,ModePayement"},
            {"tblVente", "IdOperation,Date_vente,Désignation,Prix_unitaire,Quantité,Prix_total"},
            {"T_Arret", "Date_Arret,Vendeur,Administrateur,Mt_Final,Mt_Caisse,Mt_Depenses,Mt_AvoirsPayes"},
            {"T_CreditPayes", "IdPaiement,DateOperation,HeureOperation,NomClient,MontantPaye"},
            {"T_FCreditPayes", "IdPaiement,DateOperation,HeureOperation,NomFournisseurs,MontantPaye"},
        };
        QByteArray liste;
        for (const auto& [nom, entete] : tables) {
            liste += nom.toUtf8() + '\n';
            ecrire(QStringLiteral("tables/") + nom + QStringLiteral(".csv"), entete + '\n');
        }
        ecrire(QStringLiteral("tables.txt"), liste);
    }

    QTemporaryDir dossier;
    const QString fichier = dossier.filePath(QStringLiteral("kelvo.mdb"));
    // A time limit that no stand-in reaches, however loaded the machine (an output too long is
    // stopped by its cap alone); OutilBloqueArrete gives a short one.
    const LecteurMdbtools::Bornes bornes{30s, 64 * 1024};
    DatabaseServiceTest db;

private:
    QByteArray ancienPath_;
};

// The table list and a table as mdbtools prints them: the exact arguments, the locale, a
// relative path made absolute, quotes doubled inside a value, a memo over two lines, a
// header with "°", empty fields as NULL.
TEST_F(LecteurMdbtoolsTest, TablesEtExport)
{
    const LecteurMdbtools lecteur(bornes);
    ecrire(QStringLiteral("tables.txt"), "T_Famille\nTable avec espaces\n");
    const QString ancienDossier = QDir::currentPath();
    QDir::setCurrent(dossier.path());
    const QStringList noms = lecteur.tables(QStringLiteral("kelvo.mdb"));
    QDir::setCurrent(ancienDossier);
    EXPECT_EQ(noms, (QStringList{"T_Famille", "Table avec espaces"}));
    EXPECT_EQ(appels("mdb-tables"), (QList<QStringList>{{"-1", fichier, "LC_ALL=C.UTF-8"}}));

    ecrire(QStringLiteral("tables/tblDepenses.csv"),
           "Date,Categorie,Designation,Montant,N°Piece\n"
           "\"01/02/2024 00:00:00\",\"Transport\",\"Il a dit \"\"oui\"\"\",1500.5,\"F-12\"\n"
           "\"12/30/2024 14:35:00\",\"Note\",\"ligne 1\nligne 2\",,\n");
    const TableAccess table = lecteur.exporter(fichier, QStringLiteral("tblDepenses"));
    EXPECT_EQ(table.nom, QStringLiteral("tblDepenses"));
    EXPECT_EQ(table.colonnes, (QStringList{"Date", "Categorie", "Designation", "Montant", "N°Piece"}));
    ASSERT_EQ(table.lignes.size(), 2u);
    EXPECT_EQ(table.lignes[0], (LigneAccess{v("01/02/2024 00:00:00"), v("Transport"), v("Il a dit \"oui\""),
                                            v("1500.5"), v("F-12")}));
    EXPECT_EQ(table.lignes[1], (LigneAccess{v("12/30/2024 14:35:00"), v("Note"), v("ligne 1\nligne 2"), nul, nul}));
    EXPECT_EQ(table.valeur(1, u"n°piece"), nul);
    EXPECT_EQ(appels("mdb-export"), (QList<QStringList>{{"-b", "strip", "-D", formatDate, "-T", formatDate, fichier,
                                                         "tblDepenses", "LC_ALL=C.UTF-8"}}));
}

// A whole analysis through the stand-ins: the list once, each table once by its stored name.
TEST_F(LecteurMdbtoolsTest, AnalyseComplete)
{
    baseComplete();
    ecrire(QStringLiteral("tables/T_Famille.csv"), "Famille\n\"Bières\"\n\n\"Vins\"\n");
    KelvoImportService service(db, std::make_unique<LecteurMdbtools>(bornes));
    const KelvoAnalyseResultat r = service.analyser(fichier);
    ASSERT_TRUE(r.analyse.has_value()) << r.erreur.value_or(QString()).toStdString();
    EXPECT_EQ(r.analyse->donnees->familles, (QStringList{"Bières", "", "Vins"}));
    EXPECT_EQ(r.analyse->nbCommandesFournisseur, 0);
    EXPECT_EQ(appels("mdb-tables").size(), 1);
    const QList<QStringList> exports = appels("mdb-export");
    ASSERT_EQ(exports.size(), 20);
    EXPECT_EQ(exports[11].at(7), QStringLiteral("T_OperationFournisseurs"));
}

// Every way the tools can fail, as the user reads it; a file that is not there and tools
// that are not installed run nothing.
TEST_F(LecteurMdbtoolsTest, EchecsDesOutils)
{
    struct Cas {
        const char* nom;
        std::function<void()> preparer;
        QString attendu;
        int appelsExport;
    };
    const QByteArray grande(100 * 1024, 'a');
    const QList<Cas> cas{
        {"UTF-8 invalide", [&] { ecrire("tables/T_Famille.csv", "Famille\n\"Bi\xe8res\"\n"); },
         "Erreur lecture :\nTable « T_Famille » illisible : le fichier n'est pas encodé en UTF-8.", 1},
        {"guillemet ouvert", [&] { ecrire("tables/T_tarif.csv", "CodeProduit\n\"A12\n"); },
         "Erreur lecture :\nTable « T_tarif » illisible : guillemet non refermé en fin de fichier.", 2},
        {"base chiffrée", [&] { ecrire("tables.err", "Couldn't open database.\n"); },
         "Erreur lecture :\nLa base n'a pas pu être ouverte : elle est protégée par un mot de passe.\n"
         "Enregistrez une copie sans mot de passe de cette base, puis analysez-la.",
         0},
        // The tool's own words stay in the log.
        {"table refusée", [&] { ecrire("export.err", "  Error: Table T_Famille does not exist in this database.\n"); },
         "Erreur lecture :\nLe fichier est endommagé : sa lecture a échoué.\n"
         "Copiez-le à nouveau depuis le poste KELVO SHOP, puis analysez-le.",
         1},
        {"sortie trop longue", [&] { ecrire("tables/T_Famille.csv", "Famille\n" + grande); },
         "Erreur lecture :\nLecture arrêtée : « mdb-export » a écrit plus de 65536 octets.", 1},
        {"outils absents", [&] { qputenv("PATH", dossier.filePath(QStringLiteral("vide")).toLocal8Bit()); },
         "Outils de lecture Access (mdbtools) non installés.\nInstallez le paquet \"mdbtools\".", 0},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const QByteArray path = qgetenv("PATH");
        for (const char* nom : {"tables.err", "export.err", "appels_mdb-tables.txt", "appels_mdb-export.txt"})
            QFile::remove(dossier.filePath(QString::fromLatin1(nom)));
        baseComplete();
        c.preparer();
        KelvoImportService service(db, std::make_unique<LecteurMdbtools>(bornes));
        const KelvoAnalyseResultat r = service.analyser(fichier);
        qputenv("PATH", path);
        EXPECT_FALSE(r.analyse.has_value());
        EXPECT_EQ(r.erreur, c.attendu);
        EXPECT_EQ(appels("mdb-export").size(), c.appelsExport);
    }

    // Not there: told before any tool runs.
    QFile::remove(dossier.filePath(QStringLiteral("appels_mdb-tables.txt")));
    const QString absent = dossier.filePath(QStringLiteral("absent.accdb"));
    KelvoImportService service(db, std::make_unique<LecteurMdbtools>(bornes));
    EXPECT_EQ(service.analyser(absent).erreur,
              QStringLiteral("Fichier .accdb introuvable.\nVérifiez le chemin : ") + absent);
    EXPECT_TRUE(appels("mdb-tables").isEmpty());
}

// A tool that never ends is killed at its time bound of 2 s, not waited for (the stand-in
// sleeps 30 s: the bound below tells the two apart with room for a loaded machine).
TEST_F(LecteurMdbtoolsTest, OutilBloqueArrete)
{
    baseComplete();
    ecrire(QStringLiteral("bloquer"), "");
    KelvoImportService service(db, std::make_unique<LecteurMdbtools>(LecteurMdbtools::Bornes{2s, 64 * 1024}));
    QElapsedTimer chrono;
    chrono.start();
    const KelvoAnalyseResultat r = service.analyser(fichier);
    const qint64 duree = chrono.elapsed();
    EXPECT_LT(duree, 20'000) << "waited for the tool's end";
    EXPECT_GE(duree, 2'000);
    EXPECT_EQ(r.erreur, QStringLiteral("Erreur lecture :\nLecture arrêtée : « mdb-export » n'a pas fini en 2 s."));
    EXPECT_EQ(appels("mdb-export").size(), 1);
}

} // namespace
