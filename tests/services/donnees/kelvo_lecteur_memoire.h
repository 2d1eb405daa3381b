/*
 * Serves a whole Access file from memory through the LecteurAccess interface, so that an import
 * can be run on rows a test writes itself. The constructor turns the schema of structure() into
 * empty tables, a test fills them with ajouter() or alters them through table(), and the reading
 * side then calls tables() and exporter(). Both ignore their first argument, so the content is the
 * same whatever file is named. Rows belong in place before the reading starts: nothing locks the
 * tables, and exporter() hands out copies that later changes do not reach.
 */
#pragma once

#include "services/donnees/kelvo_import_service.h"
#include "services/donnees/lecteur_access.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <utility>

// The Kelvo program's Access file for the tests, held in memory.
namespace kelvo_support {

// The twenty tables of the file with the columns that the import reads.
inline const QList<std::pair<QString, QStringList>>& structure()
{
    // Built once, on the first call, then shared by every reader. The order of the columns counts,
    // since ajouter() lays out the cells of a row in that order.
    static const QList<std::pair<QString, QStringList>> tables{
        {"T_Famille", {"Famille"}},
        {"T_tarif", {"CodeProduit", "Désignation", "Famille", "Prix_Achat", "Prix_unitaire", "Prix_Revendeur",
                     "Qté_Boutique", "Qté_Magasin"}},
        {"tblClient", {"NomClient", "Adresse", "Responsable", "ContactResponsable"}},
        {"tblFournisseurs", {"NomFournisseurs", "Adresse", "Responsable", "ContactResponsable"}},
        {"T_OperationCredit", {"NomClient", "Reste"}},
        {"T_OperationFCredit", {"NomFournisseurs", "Reste"}},
        {"T_Avoir", {"NomClient", "MontantAvoir", "IdOperation"}},
        {"tblDepenses", {"Date", "Categorie", "Designation", "Montant", "N°Piece"}},
        {"tblDepensesHC", {"Date", "Categorie", "Designation", "Montant", "N°Piece"}},
        {"T_Def", {"Operateur", "IdRetrait", "MontantRetrait", "DateRetrait"}},
        {"T_Defectueux", {"IdRetrait", "Operateur", "Désignation", "DateRetrait", "Prix_unitaire", "Quantité",
                          "Prix_total"}},
        {"T_OperationF", {"IdOperation", "DateOperation", "HeureOperation", "NomFournisseurs", "ModePaiement",
                          "TotalPaiement"}},
        {"tblAchat", {"IdCommande", "Désignation", "Prix_unitaire", "Quantité", "Prix_total"}},
        {"T_Correction", {"IdCorrection", "DateCorrection", "HeureCorrection", "NatureCorrection", "Caissier",
                          "Vendeur"}},
        {"tblCorrection", {"IdOperation", "Désignation", "QteAv"}},
        {"T_Operation", {"IdCaisse", "IdOperation", "DateOperation", "HeureOperation", "NomClient", "TotalPaiement",
                         "MontantPaye", "ModePayement"}},
        {"tblVente", {"IdOperation", "Date_vente", "Désignation", "Prix_unitaire", "Quantité", "Prix_total"}},
        {"T_Arret", {"Date_Arret", "Vendeur", "Administrateur", "Mt_Final", "Mt_Caisse", "Mt_Depenses",
                     "Mt_AvoirsPayes"}},
        {"T_CreditPayes", {"IdPaiement", "DateOperation", "HeureOperation", "NomClient", "MontantPaye"}},
        {"T_FCreditPayes", {"IdPaiement", "DateOperation", "HeureOperation", "NomFournisseurs", "MontantPaye"}},
    };
    return tables;
}

// A whole Kelvo file in memory: the twenty tables, without rows until a test adds some.
// `avantLecture`, when set, runs on the analysing thread before the table list is given
// (a test holds an analysis there).
class LecteurMemoire : public LecteurAccess {
public:
    LecteurMemoire()
    {
        for (const auto& [nom, colonnes] : structure()) tables_.append(TableAccess{nom, colonnes, {}});
    }

    QStringList tables(const QString&) const override
    {
        // Called before tables_ is read, so the list reflects the state at the moment the hook
        // returns. exporter() does not call it.
        if (avantLecture) avantLecture();
        QStringList noms;
        for (const TableAccess& t : tables_) noms << t.nom;
        return noms;
    }
    TableAccess exporter(const QString&, const QString& nom) const override
    {
        for (const TableAccess& t : tables_)
            if (t.nom == nom) return t;
        // The reader's own error type, so a table missing here reaches the caller as a failed read
        // would.
        throw ErreurLecteurAccess(ErreurLecteurAccess::Nature::EchecOutil, QStringLiteral("Table absente : ") + nom);
    }

    // A live reference: a test can also change the columns or the name of a table through it, and
    // tables() and exporter() then show the change.
    TableAccess& table(const QString& nom)
    {
        for (TableAccess& t : tables_)
            if (t.nom == nom) return t;
        // A different type from the one exporter() throws, which keeps a misspelt name in a test
        // apart from a read failure.
        throw std::logic_error("table absente du fichier Kelvo");
    }
    // One row of `table`: the values given by column name, every other column NULL.
    void ajouter(const QString& nom, const QHash<QString, QString>& valeurs)
    {
        TableAccess& t = table(nom);
        LigneAccess ligne;
        // Cells go by position: for T_OperationCredit, giving only Reste = "500" yields {NULL,
        // "500"}. The contains() test keeps an empty string given on purpose distinct from NULL. A
        // key that matches no column is ignored, so names must be exact, accents included.
        for (const QString& colonne : std::as_const(t.colonnes))
            ligne.push_back(valeurs.contains(colonne) ? ValeurAccess(valeurs.value(colonne)) : ValeurAccess());
        t.lignes.push_back(std::move(ligne));
    }

    std::function<void()> avantLecture;

private:
    QList<TableAccess> tables_;
};

} // namespace kelvo_support
