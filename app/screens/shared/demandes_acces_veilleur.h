#pragma once

#include <QSet>
#include <QWidget>

class QTimer;
struct ServicesApplication;

// Watches, around the main screen's pages, for access requests of new PCs: every 10 s while
// it is shown, for a logged-in user holding the right to decide (907) on a connected station,
// it reads the five newest pending requests and opens the decision dialog on the oldest of
// them it has not opened yet, one dialog at a time. Each request is opened once in the
// watcher's life, whatever the user did with it. A server without the table of requests
// (error 1146) silences it until it is built again. It shows its content unchanged and
// shows nothing on a failure.
class DemandesAccesVeilleur : public QWidget {
    Q_OBJECT

public:
    static constexpr int intervalleParDefautMs = 10000;
    static constexpr int limiteDemandes = 5;

    explicit DemandesAccesVeilleur(ServicesApplication& services, QWidget* parent = nullptr);
    // The content shown, filling the watcher (owned by it).
    void setContenu(QWidget* contenu);
    QWidget* contenu() const { return contenu_; }

    // The time between two checks; applies from the next start of the timer.
    void setIntervalle(int ms);
    // The timer runs (the watcher is shown and was not silenced).
    bool surveille() const;
    // Silenced for good: the server has no table of requests.
    bool silencieux() const { return silencieux_; }
    // The checks that reached the database so far.
    int verificationsLancees() const { return verificationsLancees_; }
    const QSet<qint64>& demandesMontrees() const { return montrees_; }

    // One check (a tick of the timer).
    void _verifier();

protected:
    void showEvent(QShowEvent* evenement) override;
    void hideEvent(QHideEvent* evenement) override;

private:
    ServicesApplication& services_;
    QWidget* contenu_ = nullptr;
    QTimer* minuterie_;
    bool verification_ = false; // a check runs
    bool affichage_ = false;    // a decision dialog opened here is open
    bool silencieux_ = false;
    int verificationsLancees_ = 0;
    QSet<qint64> montrees_;
};
