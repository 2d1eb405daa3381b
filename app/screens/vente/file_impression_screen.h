#pragma once

#include "models/file_impression.h"

#include <QList>
#include <QWidget>

#include <optional>

struct ServicesApplication;
class EchecChargement;
class ImpressionAutoService;
class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;

// "Impression": this PC's view of the shared print queue. One tab per group (tickets; A4/A5
// documents) lists the pending jobs, the jobs abandoned because their document is gone (with
// that message; printing them is refused with it) and the 50 most recently printed ones, with
// the group's automatic-printing switch and "Vérifier" (a pass now, disabled while one runs).
// A click on a job opens its detail; its print button asks whether to print it here or
// preview it. Opening the screen deletes the jobs printed or abandoned more than 7 days ago.
// The lists reload at each notification of automatic printing, and on "Actualiser" or F5: one
// load in flight, one more queued at most.
class FileImpressionScreen : public QWidget {
    Q_OBJECT

public:
    explicit FileImpressionScreen(ServicesApplication& services, QWidget* parent = nullptr);

    bool enChargement() const { return chargementInitial_; }
    const QList<FileImpressionJob>& enAttente(bool documents) const { return documents ? attenteDocs_ : attenteTickets_; }
    const QList<FileImpressionJob>& imprimees(bool documents) const { return documents ? faitsDocs_ : faitsTickets_; }
    const QList<FileImpressionJob>& abandonnees(bool documents) const
    {
        return documents ? abandonDocs_ : abandonTickets_;
    }

    // The dialogs, opened as a click would (tests drive them).
    void _voirDetail(const FileImpressionJob& job);
    void _dialogueImpression(const FileImpressionJob& job);

Q_SIGNALS:
    void charge(); // a load was applied
    void imprimeFini(); // a print by hand ended (after its snack bar)

private:
    struct Onglet {
        QLabel* compte = nullptr;
        QCheckBox* interrupteur = nullptr;
        QPushButton* verifier = nullptr;
        QTableWidget* table = nullptr;
    };
    QWidget* construireOnglet(bool documents);
    void _charger();
    void appliquer();
    void remplir(bool documents);
    void suivreAuto();
    void imprimer(const FileImpressionJob& job);
    void apercu(const FileImpressionJob& job);
    void _snack(const QString& texte, bool erreur);


    ServicesApplication& services_;
    ImpressionAutoService& auto_;
    QTabWidget* tabs_ = nullptr;
    QPushButton* actualiser_ = nullptr;
    QStackedWidget* pile_ = nullptr;
    EchecChargement* echec_ = nullptr;
    Onglet onglets_[2];
    bool chargementInitial_ = true;
    bool chargeEnCours_ = false;
    bool rechargeDemandee_ = false;
    QList<FileImpressionJob> attenteTickets_, faitsTickets_, attenteDocs_, faitsDocs_, abandonTickets_, abandonDocs_;
    QList<std::optional<FileImpressionJob>> lignes_[2]; // per tab: the job of each table row, or none
};
