#include "support/base_test.h"

#include "services/donnees/kelvo_import_service.h"
#include "services/donnees/kelvo_lecteur_memoire.h"
#include "services/donnees/lecteur_access.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace {

ValeurAccess v(const char* texte)
{
    return QString::fromUtf8(texte);
}
const ValeurAccess nul;

// An Access file in memory. Every table starts with a column of its own ("Cle") before the
// needed ones and without rows; `echec` makes every call throw.
class LecteurFactice : public LecteurAccess {
public:
    LecteurFactice()
    {
        // The tables and columns written out in the tests' own list, so that the service's is
        // checked against them.
        for (const auto& [nom, colonnes] : kelvo_support::structure())
            tables_.append(TableAccess{nom, QStringList{QStringLiteral("Cle")} + colonnes, {}});
    }

    QStringList tables(const QString&) const override
    {
        ++appels;
        if (echec) throw *echec;
        QStringList noms;
        for (const TableAccess& t : tables_) noms << t.nom;
        return noms;
    }
    TableAccess exporter(const QString&, const QString& nom) const override
    {
        ++appels;
        exportees << nom;
        for (const TableAccess& t : tables_)
            if (t.nom == nom) return t;
        throw ErreurLecteurAccess(ErreurLecteurAccess::Nature::EchecOutil,
                                  QStringLiteral("Error: Table %1 does not exist in this database.").arg(nom));
    }

    TableAccess& table(const QString& nom)
    {
        for (TableAccess& t : tables_)
            if (t.nom == nom) return t;
        throw std::logic_error("table absente");
    }
    void retirer(const QString& nom)
    {
        tables_.removeIf([&](const TableAccess& t) { return t.nom == nom; });
    }
    // A row whose needed columns all hold `valeur` (its own column the row's place).
    void remplir(const QString& nom, int lignes, const char* valeur = "1")
    {
        TableAccess& t = table(nom);
        for (int i = 0; i < lignes; ++i) {
            LigneAccess ligne{QString::number(i)};
            for (qsizetype c = 1; c < t.colonnes.size(); ++c) ligne.push_back(v(valeur));
            t.lignes.push_back(std::move(ligne));
        }
    }
    QList<TableAccess>& toutes() { return tables_; }

    std::optional<ErreurLecteurAccess> echec;
    mutable int appels = 0;
    mutable QStringList exportees;

private:
    QList<TableAccess> tables_;
};

class KelvoAnalyseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dossier.isValid());
        QFile f(fichier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Standard Jet DB");
    }

    KelvoAnalyseResultat analyser(const QString& chemin = {})
    {
        return service.analyser(chemin.isEmpty() ? fichier : chemin);
    }
    // The message of an analysis that must fail.
    QString erreur()
    {
        const KelvoAnalyseResultat r = analyser();
        EXPECT_FALSE(r.analyse.has_value());
        return r.erreur.value_or(QStringLiteral("(analysé)"));
    }

    QTemporaryDir dossier;
    const QString fichier = dossier.filePath(QStringLiteral("kelvo.mdb"));
    DatabaseServiceTest db;
    LecteurFactice* lecteur = new LecteurFactice;
    KelvoImportService service{db, std::unique_ptr<LecteurAccess>(lecteur)};
};

// Each table a different number of rows, so that a list counted or filled from the wrong
// table shows: the fifteen counts, the four lists that no count shows, the columns kept.
TEST_F(KelvoAnalyseTest, ComptesParListe)
{
    for (qsizetype i = 0; i < kelvo_support::structure().size(); ++i)
        lecteur->remplir(kelvo_support::structure().at(i).first, static_cast<int>(i) + 1);

    const KelvoAnalyseResultat r = analyser();
    ASSERT_TRUE(r.analyse.has_value()) << r.erreur.value_or(QString()).toStdString();
    EXPECT_FALSE(r.erreur.has_value());
    const KelvoAnalyse& a = *r.analyse;
    EXPECT_EQ(a.nbFamilles, 1);
    EXPECT_EQ(a.nbTarifs, 2);
    EXPECT_EQ(a.nbClients, 3);
    EXPECT_EQ(a.nbFournisseurs, 4);
    EXPECT_EQ(a.nbCreditsClients, 5);
    EXPECT_EQ(a.nbCreditsFournisseurs, 6);
    EXPECT_EQ(a.nbAvoirs, 7);
    EXPECT_EQ(a.nbDepenses, 8 + 9);
    EXPECT_EQ(a.nbRetraitsDef, 10);
    EXPECT_EQ(a.nbCommandesFournisseur, 12);
    EXPECT_EQ(a.nbCorrections, 15);
    EXPECT_EQ(a.nbOperations, 16);
    EXPECT_EQ(a.nbArrets, 18);
    EXPECT_EQ(a.nbRemboursementsClients, 19);
    EXPECT_EQ(a.nbRemboursementsFournisseurs, 20);

    ASSERT_TRUE(a.donnees);
    const KelvoDonnees& d = *a.donnees;
    EXPECT_EQ(d.defectueux.lignes.size(), 11u);
    EXPECT_EQ(d.achats.lignes.size(), 13u);
    EXPECT_EQ(d.corrections.lignes.size(), 14u);
    EXPECT_EQ(d.ventes.lignes.size(), 17u);
    // Only the needed columns, in their order and under their names; the file's own left out.
    EXPECT_EQ(d.tarifs.colonnes, kelvo_support::structure().at(1).second);
    EXPECT_EQ(d.tarifs.lignes.front().size(), 8u);
    EXPECT_EQ(d.operations.colonnes, kelvo_support::structure().at(15).second);
    EXPECT_EQ(d.familles, QStringList{"1"});
    // Every table read once, in the order of the list.
    QStringList ordre;
    for (const auto& [nom, colonnes] : kelvo_support::structure()) ordre << nom;
    EXPECT_EQ(lecteur->exportees, ordre);
}

// Balances and credit notes keep the rows above 0 (0, negative, NULL and text dropped); other
// lists keep every row, NULLs as they are; a NULL family is an empty text; a table of one
// row counts 1.
TEST_F(KelvoAnalyseTest, LignesGardees)
{
    TableAccess& credits = lecteur->table("T_OperationCredit");
    for (const ValeurAccess& reste : {v("1500"), v("0"), v("-5"), nul, v("abc"), v("0.01"), v("-0.0")})
        credits.lignes.push_back({v("9"), v("Awa"), reste});
    TableAccess& avoirs = lecteur->table("T_Avoir");
    for (const ValeurAccess& montant : {v("0"), v("250.5"), v("-5")})
        avoirs.lignes.push_back({v("9"), v("Awa"), montant, v("17")});
    lecteur->table("T_OperationFCredit").lignes.push_back({v("1"), v("Sobra"), v(" 3 ")});
    lecteur->table("T_Famille").lignes = {{v("1"), v("Bières")}, {v("2"), nul}};
    lecteur->table("tblClient").lignes.push_back({v("1"), v("Awa"), nul, v("Lomé"), nul});

    const KelvoAnalyseResultat r = analyser();
    ASSERT_TRUE(r.analyse.has_value()) << r.erreur.value_or(QString()).toStdString();
    const KelvoAnalyse& a = *r.analyse;
    EXPECT_EQ(a.nbCreditsClients, 2);
    EXPECT_EQ(a.nbCreditsFournisseurs, 1);
    EXPECT_EQ(a.nbAvoirs, 1);
    EXPECT_EQ(a.nbClients, 1);
    EXPECT_EQ(a.nbFamilles, 2);
    const KelvoDonnees& d = *a.donnees;
    EXPECT_EQ(d.creditsClients.valeur(0, u"Reste"), v("1500"));
    EXPECT_EQ(d.creditsClients.valeur(1, u"Reste"), v("0.01"));
    EXPECT_EQ(d.avoirs.lignes.front(), (LigneAccess{v("Awa"), v("250.5"), v("17")}));
    EXPECT_EQ(d.clients.lignes.front(), (LigneAccess{v("Awa"), nul, v("Lomé"), nul}));
    EXPECT_EQ(d.familles, (QStringList{"Bières", ""}));
}

// The supplier orders: "T_OperationF" first, "T_OperationFournisseurs" when it is the only one.
TEST_F(KelvoAnalyseTest, CommandesDeLaTableQuiExiste)
{
    lecteur->table("T_OperationF").nom = QStringLiteral("T_OperationFournisseurs");
    lecteur->remplir("T_OperationFournisseurs", 2);
    KelvoAnalyseResultat r = analyser();
    ASSERT_TRUE(r.analyse.has_value()) << r.erreur.value_or(QString()).toStdString();
    EXPECT_EQ(r.analyse->nbCommandesFournisseur, 2);
    EXPECT_EQ(r.analyse->donnees->commandesFournisseur.nom, QStringLiteral("T_OperationFournisseurs"));

    // Both there: the first is read, the other never.
    lecteur->toutes().append(TableAccess{QStringLiteral("T_OperationF"), kelvo_support::structure().at(11).second, {}});
    lecteur->exportees.clear();
    r = analyser();
    ASSERT_TRUE(r.analyse.has_value());
    EXPECT_EQ(r.analyse->nbCommandesFournisseur, 0);
    EXPECT_TRUE(lecteur->exportees.contains(QStringLiteral("T_OperationF")));
    EXPECT_FALSE(lecteur->exportees.contains(QStringLiteral("T_OperationFournisseurs")));
}

// Names stored in any case are found; the data keeps the names the import asks for.
TEST_F(KelvoAnalyseTest, NomsEnMinuscules)
{
    for (TableAccess& t : lecteur->toutes()) {
        t.nom = t.nom.toLower();
        for (QString& c : t.colonnes) c = c.toLower();
    }
    lecteur->remplir("t_tarif", 1);
    lecteur->table("t_tarif").lignes.front()[2] = v("Castel 65 cl");

    const KelvoAnalyseResultat r = analyser();
    ASSERT_TRUE(r.analyse.has_value()) << r.erreur.value_or(QString()).toStdString();
    const TableAccess& tarifs = r.analyse->donnees->tarifs;
    EXPECT_EQ(tarifs.nom, QStringLiteral("t_tarif"));
    EXPECT_EQ(tarifs.colonnes, kelvo_support::structure().at(1).second);
    EXPECT_EQ(tarifs.valeur(0, u"Désignation"), v("Castel 65 cl"));
    EXPECT_EQ(tarifs.valeur(0, u"DÉSIGNATION"), v("Castel 65 cl"));
    EXPECT_EQ(tarifs.colonne(u"Inconnue"), -1);
}

// Structure problems, in the order of the list, each table's columns checked only when the
// table is there, the whole file's problems in one message.
TEST_F(KelvoAnalyseTest, FichierIncompatible)
{
    struct Cas {
        const char* nom;
        std::function<void(LecteurFactice&)> abimer;
        QStringList problemes;
    };
    const QList<Cas> cas{
        {"aucune table de commandes",
         [](LecteurFactice& l) { l.retirer("T_OperationF"); },
         {"Aucune des tables suivantes n'existe : T_OperationF / T_OperationFournisseurs"}},
        {"une colonne et une table",
         [](LecteurFactice& l) {
             l.table("tblDepensesHC").colonnes.removeAll(QStringLiteral("N°Piece"));
             l.retirer("T_Arret");
         },
         {"Table \"tblDepensesHC\" : colonne \"N°Piece\" introuvable.", "Table \"T_Arret\" introuvable."}},
        {"commandes de la seconde table sans une colonne",
         [](LecteurFactice& l) {
             TableAccess& t = l.table("T_OperationF");
             t.nom = QStringLiteral("T_OperationFournisseurs");
             t.colonnes.removeAll(QStringLiteral("ModePaiement"));
             t.colonnes.removeAll(QStringLiteral("TotalPaiement"));
         },
         {"Table \"T_OperationFournisseurs\" : colonne \"ModePaiement\" introuvable.",
          "Table \"T_OperationFournisseurs\" : colonne \"TotalPaiement\" introuvable."}},
        // A value the server would not take in one statement: found here, before any import.
        {"une valeur démesurée",
         [](LecteurFactice& l) {
             l.remplir("tblClient", 2);
             l.table("tblClient").lignes[1][2] = QString(70000, QLatin1Char('a'));
         },
         {"Table \"tblClient\", ligne 2 : la valeur de \"Adresse\" est trop longue (70\u00A0000 caractères, "
          "65\u00A0535 au plus)."}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        *lecteur = LecteurFactice();
        c.abimer(*lecteur);
        QStringList lignes;
        for (const QString& p : c.problemes) lignes << QStringLiteral("• ") + p;
        EXPECT_EQ(erreur(), QStringLiteral("Fichier incompatible — %1 problème(s) détecté(s) :\n").arg(c.problemes.size())
                                + lignes.join(QLatin1Char('\n'))
                                + QStringLiteral("\n\nCorrigez le fichier source puis relancez l'analyse."));
    }
}

// An Access file's start: its format's name at byte 4, the format flag at byte 20 (1: pages of
// 4 KB), over `pages` pages.
QByteArray enTeteAccess(const char* format = "Standard ACE DB", int pages = 2, int octetsEnMoins = 0)
{
    QByteArray contenu(pages * 4096 - octetsEnMoins, '\0');
    contenu[1] = 1;
    contenu.replace(4, 15, format);
    contenu[20] = 1;
    return contenu;
}

// What the user reads for each failure of the reader, by what the file holds, and for a file
// that is not there (told before the reader is asked anything). The tools' own words are never
// shown.
TEST_F(KelvoAnalyseTest, MessagesDesEchecs)
{
    using N = ErreurLecteurAccess::Nature;
    const QString endommage = QStringLiteral("Erreur lecture :\nLe fichier est endommagé : sa lecture a échoué.\n"
                                             "Copiez-le à nouveau depuis le poste KELVO SHOP, puis analysez-le.");
    const QString pasAccess = QStringLiteral("Erreur lecture :\nCe fichier n'est pas une base Access (.accdb ou .mdb).\n"
                                             "Choisissez le fichier .accdb de KELVO SHOP.");
    const QString vide = QStringLiteral("Erreur lecture :\nLe fichier est vide (0 octet) : ce n'est pas une base KELVO "
                                        "SHOP.\nChoisissez le fichier .accdb de KELVO SHOP.");
    const QString incomplet =
        QStringLiteral("Erreur lecture :\nLe fichier est incomplet ou endommagé (une copie interrompue ?).\n"
                       "Copiez-le à nouveau depuis le poste KELVO SHOP, puis analysez-le.");
    const ErreurLecteurAccess ouverture(N::EchecOutil, "Couldn't open database.");
    struct Cas {
        const char* nom;
        QByteArray contenu;
        std::optional<ErreurLecteurAccess> echec;
        QString attendu;
    };
    const QList<Cas> cas{
        {"outils absents", enTeteAccess(), ErreurLecteurAccess(N::OutilsAbsents, "« mdb-tables » introuvable dans le PATH."),
         "Outils de lecture Access (mdbtools) non installés.\nInstallez le paquet \"mdbtools\"."},
        {"base chiffrée", enTeteAccess(), ouverture,
         "Erreur lecture :\nLa base n'a pas pu être ouverte : elle est protégée par un mot de passe.\n"
         "Enregistrez une copie sans mot de passe de cette base, puis analysez-la."},
        {"ancien format chiffré", enTeteAccess("Standard Jet DB"), ouverture,
         "Erreur lecture :\nLa base n'a pas pu être ouverte : elle est protégée par un mot de passe.\n"
         "Enregistrez une copie sans mot de passe de cette base, puis analysez-la."},
        {"un texte", "Nom;Prix\nCastel;650\n", ouverture, pasAccess},
        {"un texte, l'outil dit autre chose", "Nom;Prix\n", ErreurLecteurAccess(N::EchecOutil, "Unknown Jet version."),
         pasAccess},
        {"fichier vide", {}, ErreurLecteurAccess(N::EchecOutil, "mdb_read_pag: Unable to read page 0"), vide},
        {"fichier coupé", enTeteAccess("Standard ACE DB", 3, 1000), ouverture, incomplet},
        {"fichier coupé dans sa première page", enTeteAccess().left(100),
         ErreurLecteurAccess(N::Illisible, "Table « T_Tarif » illisible : en-tête absent."), incomplet},
        {"autre échec de l'outil", enTeteAccess(), ErreurLecteurAccess(N::EchecOutil, "Unknown Jet version."), endommage},
        {"l'ancien mot de passe ne compte plus", enTeteAccess(), ErreurLecteurAccess(N::EchecOutil, "Bad password"),
         endommage},
        {"sortie illisible", enTeteAccess(),
         ErreurLecteurAccess(N::Illisible, "Lecture arrêtée : « mdb-export » n'a pas fini en 120 s."),
         "Erreur lecture :\nLecture arrêtée : « mdb-export » n'a pas fini en 120 s."},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        QFile f(fichier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.contenu);
        f.close();
        lecteur->echec = c.echec;
        EXPECT_EQ(erreur(), c.attendu);
    }

    // A reader that lists no table: an empty file says so rather than every table missing.
    lecteur->echec.reset();
    const QList<TableAccess> tables = lecteur->toutes();
    lecteur->toutes().clear();
    ASSERT_TRUE(QFile::resize(fichier, 0));
    EXPECT_EQ(erreur(), vide);
    lecteur->toutes() = tables;

    lecteur->appels = 0;
    for (const QString& chemin : {dossier.filePath("absent.accdb"), dossier.path()}) {
        const KelvoAnalyseResultat r = analyser(chemin);
        EXPECT_FALSE(r.analyse.has_value());
        EXPECT_EQ(r.erreur, QStringLiteral("Fichier .accdb introuvable.\nVérifiez le chemin : ") + chemin);
    }
    EXPECT_EQ(lecteur->appels, 0);
}

} // namespace
