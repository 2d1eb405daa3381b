#pragma once

#include "services/donnees/kelvo_import_service.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AnneauProgression;
class BoiteErreur;
struct AppTheme;
class QCheckBox;
class QFont;
class QFrame;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class NomCoupe;
struct ServicesApplication;
struct SessionAuth;

// The "KELVO SHOP" tab of the data screen: the other program's Access file chosen, analysed,
// the phases ticked, the import run with its progress, a cancelled import kept or dropped,
// then the result per phase. Every service call runs through lancerTache; the progress comes
// from the import's worker, queued to this thread.
//
// The tab shares its service with the import's worker, so that leaving the tab mid-import
// cancels it and the worker rolls it back once it stops; an import left waiting for keep or
// drop is rolled back on the waiting pool when the tab goes. The import's token is made at
// "Lancer l'importation": after an unknown outcome the tab keeps it and offers only
// "Réessayer" (the same token) or giving up after a confirmation, every input locked.
class KelvoImportTab : public QWidget {
    Q_OBJECT

public:
    // Asks for the Access file and answers its full path, or empty when the choice was
    // cancelled; never runs a nested loop. The tests give their own.
    using ChoisirFichier = std::function<void(QWidget* parent, std::function<void(const QString& chemin)> suite)>;
    // Runs the import on the import's worker; the service's own `importer` by default (tests wrap it).
    using Importeur = std::function<KelvoImportResult(KelvoImportService& service, const SessionAuth& acteur,
                                                      const KelvoAnalyse& analyse, const KelvoImportOptions& options,
                                                      const QString& jeton, KelvoImportService::Progression progression)>;

    // `service`: a new one over the application's database by default.
    KelvoImportTab(ServicesApplication& services, ChoisirFichier choisir = {},
                   std::shared_ptr<KelvoImportService> service = {}, Importeur importeur = {}, QWidget* parent = nullptr);
    ~KelvoImportTab() override;

    // "DONNEES Kelvo SHOP.accdb" in the user's home folder.
    static QString cheminParDefaut();
    static bool toutCoche(const KelvoImportOptions& options);
    static KelvoImportOptions options(bool valeur); // the fifteen choices set to `valeur`

    // An import stopped on a COMMIT without answer.
    struct Reprise {
        QString jeton;
        KelvoAnalyse analyse;
        KelvoImportOptions options;
    };

    // State, for the tests.
    const QString& chemin() const { return chemin_; }
    bool analyseEnCours() const { return analyseEnCours_; }
    bool importEnCours() const { return importEnCours_; }
    const std::optional<QString>& erreurAnalyse() const { return erreurAnalyse_; }
    const std::optional<KelvoAnalyse>& analyse() const { return analyse_; }
    const KelvoImportOptions& optionsCourantes() const { return options_; }
    const std::optional<Reprise>& reprise() const { return reprise_; }
    QString texteProgression() const { return progression_.phase; }
    int progressionFaits() const { return progression_.faits; }
    int progressionTotal() const { return progression_.total; }
    QDialog* dialogueDecision() const { return decision_; }
    QDialog* dialogueResultat() const { return resultat_; }

    // The tab's actions, as its buttons run them.
    void parcourir();
    void analyser();
    void basculerTout();
    void importer();
    void annulerImport();
    void reessayer();
    void abandonner(); // after a confirmation

private:
    struct Partage; // what the tab shares with the import's worker
    struct EtatProgression {
        QString phase;
        int faits = 0;
        int total = 0;
    };

    // The tab's parts, built once (kelvo_import_tab_construction.cpp); `glyphes` gathers what
    // each draws again at a change of theme.
    using Glyphes = QList<std::function<void(const AppTheme&)>>;
    void _construire();
    QHBoxLayout* _construireEntete(QWidget* colonne, Glyphes& glyphes);
    QFrame* _construireFichier(QWidget* colonne);
    QFrame* _construireReprise(QWidget* colonne);
    QFrame* _construireSelection(QWidget* colonne, Glyphes& glyphes);
    void _construirePhases(QVBoxLayout* s, const QFont& gras, Glyphes& glyphes);
    void _construireProgression(QVBoxLayout* s);
    QFrame* _construireInformations(QWidget* colonne, Glyphes& glyphes);
    void _lancer(const QString& jeton, const KelvoAnalyse& analyse, const KelvoImportOptions& options);
    void _recevoirProgression(const QString& phase, int faits, int total);
    void _apresImport(KelvoImportResult resultat);
    void _demanderGarderOuSupprimer(const KelvoImportResult& resultat, std::function<void(bool garder)> suite);
    void _finaliser(bool garder, KelvoImportResult resultat);
    void _afficherResultat(const KelvoImportResult& resultat);
    void _majTout();
    void _majCases();

    ServicesApplication& services_;
    ChoisirFichier choisir_;
    std::shared_ptr<KelvoImportService> service_;
    Importeur importeur_;
    std::shared_ptr<Partage> partage_;

    QString chemin_;
    bool analyseEnCours_ = false;
    bool importEnCours_ = false;
    bool finalisationEnCours_ = false; // from the cancelled import's end to its keep or drop
    bool finaliserLance_ = false;      // the keep or drop is running
    std::optional<QString> erreurAnalyse_;
    std::optional<KelvoAnalyse> analyse_;
    KelvoImportOptions options_;
    EtatProgression progression_;
    std::optional<Reprise> reprise_;
    int numeroAnalyse_ = 0; // only the newest analysis is applied

    NomCoupe* libelleChemin_ = nullptr;
    QPushButton* parcourir_ = nullptr;
    QPushButton* analyser_ = nullptr;
    AnneauProgression* anneauAnalyse_ = nullptr;
    BoiteErreur* boiteErreur_ = nullptr;
    QFrame* selection_ = nullptr;
    QList<QCheckBox*> cases_; // in the order the lines are shown
    QList<QLabel*> comptes_;
    QCheckBox* caseTout_ = nullptr;
    QLabel* libelleTout_ = nullptr;
    QWidget* blocProgression_ = nullptr;
    QLabel* texteProgression_ = nullptr;
    QLabel* compteProgression_ = nullptr;
    QProgressBar* barre_ = nullptr;
    QPushButton* annuler_ = nullptr;
    QPushButton* lancer_ = nullptr;
    AnneauProgression* anneauImport_ = nullptr;
    QFrame* panneauReprise_ = nullptr;
    QLabel* texteReprise_ = nullptr;
    QPushButton* reessayer_ = nullptr;
    QPushButton* abandonner_ = nullptr;
    QPointer<QDialog> decision_;
    QPointer<QDialog> resultat_;
};
