#pragma once

#include "screens/shared/dialogue_voile.h"
#include "services/lien_tablette/client_tablette.h"
#include "services/lien_tablette/demande_tablette.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

class AnneauProgression;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTimer;
class QWidget;
struct ServicesApplication;

// The tablet's port, each exchange's time limit and the poll's period of the pairing dialog;
// tests shorten them.
struct ReglagesConnexionTablette {
    quint16 port = ClientTablette::portParDefaut;
    int delaiMs = ClientTablette::delaiParDefautMs;
    int intervalleMs = 3000;
};

// "Se connecter à une tablette TARMELON": links this station to a tablet that holds the
// shop's data. It looks for tablets on the PC's private networks, lets the user pick one or
// type its address and name this station, sends a pairing request with a fresh key pair,
// shows the request's verification code and polls the tablet until it decides. On
// acceptance the station enters tablet mode, then the dialog closes with true; "Annuler"
// closes it with false. A click outside does not close it.
//
// Nothing here waits on the GUI thread: the search, the request, each poll and the switch to
// tablet mode run on workers, the key pair on its own worker. A closed dialog is never called
// back; a request whose key pair was still being made is sent all the same, and nothing
// polls it.
class ConnexionTabletteDialog : public DialogueVoile {
    Q_OBJECT

public:
    enum class Etape { recherche, choix, preparation, attente, refusee };

    using Reglages = ReglagesConnexionTablette;

    // Opens the dialog over the window of `contexte` and returns at once; `resultat` runs
    // once when it closes: true after an acceptance was applied, false otherwise. The
    // dialog goes with `contexte`.
    static ConnexionTabletteDialog* ouvrir(QWidget* contexte, ServicesApplication& services,
                                           std::function<void(bool)> resultat, Reglages reglages = {});

    Etape etape() const { return etape_; }
    const QStringList& adressesTrouvees() const { return adresses_; }
    QString erreur() const;
    // The request sent and polled, once there is one.
    const std::optional<DemandeTablette>& demande() const { return demande_; }

    // The text shown for a failure to prepare or send a request to `hote`.
    static QString _expliquer(const QString& hote, quint16 port, const std::exception_ptr& erreur);

    void _rechercher();
    void _envoyer();
    void _verifier();

Q_SIGNALS:
    void etapeChangee(ConnexionTabletteDialog::Etape etape);

private:
    ConnexionTabletteDialog(QWidget* fenetre, ServicesApplication& services, Reglages reglages);
    void _allerA(Etape etape);
    void _majPuces();
    void _montrerErreur(const QString& texte);

    ServicesApplication& services_;
    const Reglages reglages_;
    Etape etape_ = Etape::recherche;
    QStringList adresses_;
    std::optional<DemandeTablette> demande_;
    int generation_ = 0; // the current request; an older one's answers are dropped
    bool verificationEnCours_ = false;
    bool termine_ = false; // an acceptance is being applied: no later poll acts on it
    bool ferme_ = false;

    QStackedWidget* pages_;
    QWidget* pageRecherche_;
    QWidget* pageChoix_;
    QWidget* pagePreparation_;
    QWidget* pageAttente_;
    QWidget* pageRefusee_;
    QLabel* aucune_;
    QWidget* puces_;
    QLineEdit* adresse_;
    QLineEdit* nom_;
    QLabel* erreur_;
    QLabel* code_;
    QPushButton* annuler_;
    QPushButton* envoyer_;
    QPushButton* recommencer_;
    QTimer* minuterie_;
};
