#pragma once

#include "models/stock_inventaire.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QSet>

#include <functional>
#include <optional>

// Reading and showing a typed count.
namespace compte_inventaire {
// The field's text when the dialog opens: empty when not counted, "12" for a whole
// quantity, one decimal otherwise (2.25 -> "2.3").
QString texteInitial(const std::optional<double>& compte);
// A typed count, read by `lireMontant` without a sign ("1 000", "12,5"); none for anything
// else (empty included).
std::optional<double> lire(const QString& texte);
// The gap shown beside a field: "+0", "+1.5", "-2"; "—" when the text is no number.
QString texteEcart(const QString& texte, double theorique);
// The gap's colour: green when none, orange over, red under, grey when the text is no number.
QColor couleurEcart(const QString& texte, double theorique);
} // namespace compte_inventaire

// What the count entry models share: the three filters and the sort order of the rows shown,
// the text typed for each line id and the lines whose save is running.
class ModeleSaisieBase : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    void setFiltres(const QString& recherche, const QString& categorie, const QString& etage);
    void setTri(const QString& tri); // "alpha", "categorie" or "etage"
    QString tri() const { return tri_; }

    QString texte(int ligneId) const { return textes_.value(ligneId); }
    bool enregistrement(int ligneId) const { return enCours_.contains(ligneId); }
    void setEnregistrement(int ligneId, bool actif);
    // A save succeeded: the line is counted with that quantity.
    virtual void setCompte(int ligneId, double quantite) = 0;

protected:
    // Whether a value passes a filter (kept in lower case; an empty filter lets all pass).
    static bool correspond(const QString& valeur, const QString& filtre);
    // Sorts the rows shown by their key, code unit by code unit (upper case before lower
    // case, accents after "z"), rows of one key keeping their order.
    static void trier(QList<int>& rangees, const std::function<const QString&(int)>& cle);
    virtual void _recalculer() = 0;
    virtual void _changerLigne(int ligneId) = 0;

    QHash<int, QString> textes_;
    QSet<int> enCours_;
    QString recherche_, categorie_, etage_;
    QString tri_ = QStringLiteral("alpha");
};

// The lines of one inventory for the count entry dialog: one row per line, holding the text
// typed for each line id (confirmed or not) and the lines whose save is running. The rows
// shown follow the three filters and the sort order.
class ModeleSaisieInventaire : public ModeleSaisieBase {
    Q_OBJECT

public:
    // Carte: the whole line, as the narrow layout shows it (hidden in the wide table).
    enum Colonne { Produit, Systeme, Compte, Ecart, Carte, NbColonnes };
    // ChampRole: true on a cell holding a count field (the delegate gives it a SaisieChamp).
    // SystemeCarteRole: the card's system line, "Système (boutique) : 10".
    enum Role { LigneIdRole = Qt::UserRole + 1, EnregistrementRole, CompteRole, ChampRole, SystemeCarteRole };

    explicit ModeleSaisieInventaire(const StockInventaire& inventaire, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& valeur, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const StockInventaire& inventaire() const { return inventaire_; }
    bool estMagasin() const;
    QString etageLigne(const StockInventaireLigne& ligne) const;

    // The line of a shown row, and the row of a line (-1 when filtered out).
    const StockInventaireLigne& ligneAffichee(int rangee) const { return inventaire_.lignes.at(affichees_.at(rangee)); }
    int rangeeDe(int ligneId) const;

    void setTexte(int ligneId, const QString& texte);
    void setCompte(int ligneId, double quantite) override;

    int nbSaisies() const { return inventaire_.nbLignesSaisies(); }
    int nbLignes() const { return int(inventaire_.lignes.size()); }

private:
    void _recalculer() override;
    void _changerLigne(int ligneId) override;

    StockInventaire inventaire_;
    QHash<int, int> indexParId_;
    QList<int> affichees_;
};
