#pragma once

#include "screens/donnees/fichier_tile.h"
#include "services/donnees/google_drive_backup_service.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class AnneauProgression;
class BanniereServeurRequis;
class DialogueVoile;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SauvegardeService;
struct ServicesApplication;
struct SessionAuth;

// The "Restauration" tab of the data screen: replaces the shop database by a backup file of
// the list, by a .sql file the user picks, by the latest online backup of a registered
// Google account, or by the data that the last restore replaced (kept on the server until the
// next one), and manages those accounts. Every service call runs on a worker thread
// (`lancerTache`), restores and updates on the acting session; the tab asks, confirms and
// shows. The data screen hands it the file list, when the kept data were replaced and whether
// this PC can restore; until it knows, nothing can be restored from here. The accounts can be
// managed on any PC.
class OngletRestauration : public QWidget {
    Q_OBJECT

public:
    // The dialogs that ask the user something; each answers through its continuation and
    // never runs a nested loop. Empty members get the real ones (`dialoguesSysteme`); the
    // tests give their own.
    struct Dialogues {
        // The .sql file to restore, empty when the choice was cancelled.
        std::function<void(QWidget* parent, std::function<void(const QString& chemin)> suite)> choisirFichier;
        // "Nommer ce compte" for the account just consented to: the label, none for "Annuler".
        std::function<void(QWidget* parent, const QString& email, std::function<void(std::optional<QString>)> suite)>
            nommerCompte;
        // "Renommer": the new label (trimmed, maybe empty), none for "Annuler".
        std::function<void(QWidget* parent, const QString& label, std::function<void(std::optional<QString>)> suite)>
            renommerCompte;
    };
    static Dialogues dialoguesSysteme();

    // The values of the source list that are not an account's e-mail.
    static const QString sourceLocale;     // "__local__"
    static const QString sourceChargement; // "__chargement__"
    static const QString sourceNouveau;    // "__nouveau__"

    OngletRestauration(ServicesApplication& services, Dialogues dialogues = {}, QWidget* parent = nullptr);
    // An account consented to and not named yet is dropped from the service.
    ~OngletRestauration() override;

    // A new list from the data screen, whether this PC can restore and when the data kept by
    // the last restore were replaced (none: nothing kept), all read on a worker.
    void setFichiers(const QList<Donnees::FichierSauvegarde>& fichiers, bool disponible,
                     std::optional<QDateTime> donneesAvant = std::nullopt);
    // The services' busy flags moved.
    void majEtat();

    // The tab's operations.
    void _chargerComptes();
    void _restaurer(const QString& chemin);
    // The kept data back in place of the current ones, after a confirmation.
    void _revenirAuxDonneesAvant();
    void _choisirFichier();
    void _confirmer(std::function<void(bool)> suite);
    void _mettreAJourDepuisCompte(const CompteDriveRestauration& compte);
    void _ajouterCompte();
    void _gererComptes();
    void _choisirSource(const QString& valeur);

    // The main button's text while a restore runs, through an update or not.
    static QString texteRestaurationEnCours(bool miseAJour);
    // The previous data's row: "Données d'avant la restauration du dd/MM/yyyy à HH:mm".
    static QString libelleDonneesAvant(const QDateTime& remplacees);
    // A success's message: `debut`, the tables the backup lacked (made empty) when it lacked
    // some, what other stations wrote meanwhile when they did (kept with the previous data),
    // then `fin`.
    static QString texteReussite(const QString& debut, qint64 ecrituresPendant, const QString& fin,
                                 const QStringList& tablesCreees = {});

    // State read by the tests.
    const QString& source() const { return source_; }
    const QList<CompteDriveRestauration>& comptes() const { return comptes_; }
    bool chargementComptes() const { return chargementComptes_; }
    std::optional<bool> disponible() const { return disponible_; }
    const std::optional<QDateTime>& donneesAvant() const { return donneesAvant_; }
    bool operationEnCours() const { return restauration_ || misesAJour_ > 0; }
    bool ajoutEnCours() const { return ajout_; }
    QComboBox* listeSources() const { return sources_; }
    QPushButton* boutonPrincipal() const { return principal_; }
    DialogueVoile* dialogueComptes() const;

signals:
    // A restore, a way back or an update ended, whatever its outcome: the list and the kept
    // data are to be read again.
    void restaurationTerminee();

private:
    QWidget* _carteRestauration(QWidget* parent);
    void _reconstruireSources();
    void _reconstruireLignes();
    void _majDialogueComptes();
    void _lancerRestauration(const QString& chemin);
    // A restore from a file or the way back: `appel` on a worker, the tab busy until it
    // answers; its success says `reussite`.
    void _executerRestauration(std::function<bool(SauvegardeService&, const SessionAuth&)> appel,
                               const QString& reussite);
    void _lancerMiseAJour(const CompteDriveRestauration& compte);
    std::optional<CompteDriveRestauration> _compteSource() const;
    // A restore runs: this tab's own from a file (from its start), or the local service's.
    bool _restaurationEnCours() const;
    // Runs a registry change (none: only the read) on a worker, then reads the accounts again;
    // a refused change says why in red. `nouvelleSource`: the account added, which becomes the
    // source once a list holding it is applied.
    void _modifierRegistre(std::function<bool(GoogleDriveBackupService&)> changement,
                           const std::optional<QString>& nouvelleSource = std::nullopt);

    ServicesApplication& services_;
    Dialogues dialogues_;
    QList<Donnees::FichierSauvegarde> fichiers_;
    std::optional<bool> disponible_; // none until the first list arrives
    std::optional<QDateTime> donneesAvant_;
    QString source_ = sourceLocale;
    QList<CompteDriveRestauration> comptes_;
    bool chargementComptes_ = true;
    int lectureComptes_ = 0;
    bool restauration_ = false; // this tab's restore from a file is on its way
    int misesAJour_ = 0;        // this tab's updates from an account on their way
    bool ajout_ = false;        // an account is being consented to or named
    std::optional<QString> sourceVoulue_; // an account just added, not in the shown list yet
    // Set when the tab goes: a consent answering after that drops its account.
    std::shared_ptr<std::atomic<bool>> ferme_ = std::make_shared<std::atomic<bool>>(false);

    BanniereServeurRequis* banniere_ = nullptr;
    QLabel* iconeSource_ = nullptr;
    QPushButton* gerer_ = nullptr;
    QComboBox* sources_ = nullptr;
    QLabel* aide_ = nullptr;
    AnneauProgression* anneau_ = nullptr;
    QPushButton* principal_ = nullptr;
    QPushButton* annuler_ = nullptr;
    QFrame* carteFichiers_ = nullptr;
    QVBoxLayout* lignes_ = nullptr;
    QPointer<DialogueVoile> dialogueComptes_;
    QVBoxLayout* lignesComptes_ = nullptr;
};
