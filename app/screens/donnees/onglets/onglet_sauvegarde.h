#pragma once

#include "screens/donnees/fichier_tile.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class AnneauProgression;
class ChoixIntervalles;
class GoogleDriveBackupService;
class BanniereServeurRequis;
class QBoxLayout;
class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SauvegardeService;
class SectionGoogleDrive;

// The "Sauvegarde" tab of the data screen: a manual dump and its cancel, the interval of the
// automatic dump, the time of the last dump, the online copy, and the backup files, deleted one by one, by
// selection or all at once. The service does the work (each call on a worker thread); the
// tab asks, confirms and shows. The data screen hands it the file list and asks it to follow
// the service's state.
class OngletSauvegarde : public QWidget {
    Q_OBJECT

public:
    // `drive`: the off-site backup, whose section shows between the automatic backup and the
    // files where this PC serves the database; none, no section. `baseLocale`: the station
    // works on its local base (the section then shows no master station).
    OngletSauvegarde(SauvegardeService& service, std::function<void()> rafraichir,
                     GoogleDriveBackupService* drive = nullptr, bool baseLocale = false, QWidget* parent = nullptr);

    // A new list from the data screen, and whether this PC serves the database (both read on
    // a worker). Selected paths no longer listed leave the selection.
    void setFichiers(const QList<Donnees::FichierSauvegarde>& fichiers, bool disponible);
    // The service's busy flags, last dump or interval moved.
    void majEtat();

    // The tab's operations.
    void _sauvegarder();
    void _supprimer(const Donnees::FichierSauvegarde& fichier);
    void _supprimerTout();
    void _supprimerSelection();
    void _toggleSelection(const QString& chemin);
    void _toggleTout();
    void _choisirIntervalle(const QString& cle);

    // State read by the tests.
    const QStringList& selection() const { return selection_; }
    const QList<Donnees::FichierSauvegarde>& fichiers() const { return fichiers_; }
    std::optional<bool> disponible() const { return disponible_; }
    bool lancementEnCours() const { return lancement_; }
    SectionGoogleDrive* sectionDrive() const { return drive_; }

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    QWidget* _carteManuelle(QWidget* parent);
    QWidget* _carteAutomatique(QWidget* parent);
    QWidget* _carteFichiers(QWidget* parent);
    void _reconstruireLignes();
    void _majSelection();
    void _majEnteteFichiers();
    void _echecSuppression(const QString& message);

    SauvegardeService& service_;
    std::function<void()> rafraichir_;
    QList<Donnees::FichierSauvegarde> fichiers_;
    QStringList selection_; // full paths, in the order of selection
    std::optional<bool> disponible_; // none until the first list arrives
    bool lancement_ = false;          // this tab's manual dump is on its way

    BanniereServeurRequis* banniere_ = nullptr;
    QPushButton* sauvegarder_ = nullptr;
    AnneauProgression* anneau_ = nullptr;
    QPushButton* annuler_ = nullptr;
    QLabel* derniere_ = nullptr;
    QWidget* ligneDerniere_ = nullptr;
    ChoixIntervalles* puces_ = nullptr;
    SectionGoogleDrive* drive_ = nullptr;
    QWidget* carteFichiers_ = nullptr;
    QBoxLayout* enteteFichiers_ = nullptr;
    QWidget* droiteEntete_ = nullptr;
    QLabel* compte_ = nullptr;
    QWidget* actionsGroupe_ = nullptr;
    QCheckBox* toutSelectionner_ = nullptr;
    QPushButton* supprimerSelection_ = nullptr;
    QVBoxLayout* lignes_ = nullptr;
    QLabel* aucun_ = nullptr;
};
