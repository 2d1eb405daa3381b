#pragma once

#include "services/donnees/nettoyage_service.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;
struct ServicesApplication;

// The "Nettoyage" tab of the data screen, for the support account alone (anyone else sees
// "Accès réservé"): one card per clean-up table with its duplicates (remove them, or empty
// the whole table once its box is ticked), then every table of the database, of which a
// selection can be emptied. Each emptying is preceded by a manual backup; when that backup
// gives no file, nothing is emptied.
//
// Every call runs through lancerTache; a card, the analysis, the list and the selection each
// wait on their own. The confirmations are window-modal and run no nested loop.
class NettoyageTab : public QWidget {
    Q_OBJECT

public:
    NettoyageTab(ServicesApplication& services, NettoyageService& nettoyage, QWidget* parent = nullptr);

    // The state, for the tests.
    bool analyseEnCours() const { return analyseEnCours_; }
    bool chargementTables() const { return chargementTables_; }
    bool videSelectionEnCours() const { return videSelectionEnCours_; }
    const QSet<QString>& tablesOccupees() const { return occupees_; }
    const QSet<QString>& selection() const { return selection_; }
    const QList<DoublonRapport>& rapports() const { return rapports_; }
    const QList<TableInfo>& tables() const { return tables_; }

    // The name part of a backup's path (after its last separator).
    static QString nomFichier(const QString& chemin);

private:
    void _construireAccesReserve();
    void _construire();
    // The loads; `ensuite` runs once this load's answer (or failure) is in.
    void _analyser(std::function<void()> ensuite = {});
    void _chargerTables(std::function<void()> ensuite = {});
    void _nettoyerDoublons(const DoublonRapport& rapport);
    void _viderTable(const DoublonRapport& rapport);
    // Emptying a table, in steps: the backup, then the emptying, then the analysis again.
    void _sauvegarderPuisVider(const DoublonRapport& rapport);
    void _viderApresSauvegarde(const DoublonRapport& rapport, const QString& fichier);
    void _viderSelection();
    // The selection's emptying, in the same steps; the last one gives its button back.
    void _sauvegarderPuisViderSelection(const QStringList& noms);
    void _viderSelectionApresSauvegarde(const QStringList& noms, const QString& fichier);
    void _finirVidageSelection();
    void _snack(const QString& message, bool erreur = false);

    void _afficherCartes();
    void _afficherTables();
    void _majBoutonsTables();
    QWidget* _carte(const DoublonRapport& rapport);
    void _liberer(const QString& table);
    bool _support() const;

    ServicesApplication& services_;
    NettoyageService& nettoyage_;

    QList<DoublonRapport> rapports_;
    bool analyseEnCours_ = true;
    std::optional<QString> erreurAnalyse_;
    QSet<QString> coches_;
    QSet<QString> occupees_;
    QList<TableInfo> tables_;
    bool chargementTables_ = true;
    std::optional<QString> erreurTables_;
    QSet<QString> selection_;
    bool videSelectionEnCours_ = false;
    int numeroAnalyse_ = 0;
    int numeroTables_ = 0;

    QPushButton* reanalyser_ = nullptr;
    QPushButton* reactualiser_ = nullptr;
    QVBoxLayout* zoneCartes_ = nullptr;
    QVBoxLayout* zoneTables_ = nullptr;
    QPushButton* viderSelection_ = nullptr;
};
