#pragma once

#include <QFrame>
#include <QString>

#include <functional>
#include <optional>

class AnneauProgression;
class ChoixIntervalles;
class GoogleDriveBackupService;
class QCheckBox;
class QLabel;
class QPushButton;

// The online-copy card of the backup tab: connects the Google account that receives the
// uploads, designates this PC as the station that uploads, sets the frequency and the upload
// after each till closing, and uploads on demand. Every service call runs on a worker
// (`lancerTache`); the card follows the service's changes and rebuilds its state from it.
// The master station's name is read when the card is built and after a connection, a
// disconnection or a designation, not when another station takes the role meanwhile; a read
// that fails shows none designated.
class SectionGoogleDrive : public QFrame {
    Q_OBJECT

public:
    // `baseLocale`: the station works on its local base; no master line then.
    explicit SectionGoogleDrive(GoogleDriveBackupService& service, bool baseLocale = false, QWidget* parent = nullptr);

    // The service's state moved: everything shown follows.
    void majEtat();

    // The card's operations.
    void _rafraichirPosteMaitre();
    void _connecter();
    void _deconnecter();
    void _designerPosteMaitre();
    void _sauvegarderMaintenant();

    // State read by the tests.
    bool connexionEnCours() const { return connexion_; }
    bool designationEnCours() const { return designation_; }
    bool envoiEnCours() const { return envoi_; }
    const std::optional<QString>& posteMaitre() const { return maitre_; }
    bool posteMaitreLu() const { return maitreLu_; }

private:
    QWidget* _blocConnecte();
    // A setting written on a worker; a refusal puts the card back and says why in red.
    void _reglage(std::function<bool(GoogleDriveBackupService&)> ecrire);
    void _echec(const QString& message, const QString& defaut, int dureeMs);

    GoogleDriveBackupService& service_;
    bool baseLocale_;
    bool connexion_ = false;   // the consent flow started here is running
    bool designation_ = false; // the designation is being written
    bool envoi_ = false;       // this card's upload is on its way
    std::optional<QString> maitre_;
    bool maitreLu_ = false;
    int lectureMaitre_ = 0;

    QWidget* deconnecte_ = nullptr;
    QPushButton* connecter_ = nullptr;
    AnneauProgression* anneauConnexion_ = nullptr;
    QWidget* connecte_ = nullptr;
    QLabel* iconeCompte_ = nullptr;
    QLabel* email_ = nullptr;
    QWidget* expiree_ = nullptr;
    QPushButton* reconnecter_ = nullptr;
    QWidget* ligneMaitre_ = nullptr;
    QLabel* maitreTexte_ = nullptr;
    QPushButton* designer_ = nullptr;
    ChoixIntervalles* puces_ = nullptr;
    QCheckBox* apresArret_ = nullptr;
    QLabel* derniere_ = nullptr;
    QPushButton* envoyer_ = nullptr;
    AnneauProgression* anneauEnvoi_ = nullptr;
    QPushButton* annulerEnvoi_ = nullptr;
};
