#pragma once

#include "documents/performance_clients_pdf.h"
#include "services/clients/performance_clients_service.h"

#include <QDate>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

struct ServicesApplication;
class ChampDate;
class DispositionFlux;
class ModelePerformances;
class PageListe;
class QBoxLayout;
class QLabel;
class QListView;
class QPushButton;
class QTableView;

// The clients ranked by what they bought over a period (the walk-in sales as one row), with
// the sums of the list and its printed document. Below 700 px the rows become cards, the
// filters wrap and the footer's sums follow one another. The dates chosen count at the next
// load; the rows keep the period they were read for, which the document prints. Only the
// newest load is applied; a failed one keeps the rows shown and says so in red.
class PerformanceClientsScreen : public QWidget {
    Q_OBJECT

public:
    explicit PerformanceClientsScreen(ServicesApplication& services, QWidget* parent = nullptr);
    ~PerformanceClientsScreen() override;

    void charger();
    void imprimerListe();

    // The ranking's read, a failure thrown; by default the service's. Tests put a slower or
    // failing read in its place.
    using Lecture = std::function<QList<PerformanceClient>(const QDate& du, const QDate& au)>;
    void definirLecture(Lecture lecture) { lecture_ = std::move(lecture); }

    // State read by the tests.
    const QList<PerformanceClient>& lignes() const { return lignes_; }
    // The period of the rows held (none before the first answer).
    QDate lignesDu() const { return lignesDu_; }
    QDate lignesAu() const { return lignesAu_; }
    const TotauxPerformances& totaux() const { return totaux_; }
    bool chargement() const;
    bool etroit() const { return etroit_; }
    int lectures() const { return lectures_; }

protected:
    void resizeEvent(QResizeEvent* evenement) override;

private:
    QWidget* construireFiltres();
    QWidget* construirePied();
    void appliquer(const QList<PerformanceClient>& lignes, const QDate& du, const QDate& au);
    void appliquerDisposition();
    void majPeriode();
    void majPied();
    void colorerPied();
    void placerPied();

    ServicesApplication& services_;
    Lecture lecture_;
    QList<PerformanceClient> lignes_;
    QDate lignesDu_;
    QDate lignesAu_;
    TotauxPerformances totaux_;
    int lectures_ = 0;
    bool etroit_ = false;

    ChampDate* du_ = nullptr;
    ChampDate* au_ = nullptr;
    QPushButton* imprimer_ = nullptr;
    QLabel* periode_ = nullptr;
    QBoxLayout* filtres_ = nullptr;
    ModelePerformances* modele_ = nullptr;
    PageListe* pile_ = nullptr;
    QTableView* table_ = nullptr;
    QListView* cartes_ = nullptr;
    QWidget* pied_ = nullptr;
    DispositionFlux* fluxPied_ = nullptr;
    QWidget* videRang_ = nullptr;
    QLabel* nombre_ = nullptr;
    QLabel* total_ = nullptr;
    QLabel* paye_ = nullptr;
    QLabel* reste_ = nullptr;
    QLabel* solde_ = nullptr;
};
