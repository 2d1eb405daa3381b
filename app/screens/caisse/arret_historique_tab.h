#pragma once

#include "models/arret_historique.h"
#include "models/caisse.h"
#include "services/caisse/caisse_service.h"

#include <QDate>
#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

struct ServicesApplication;
class EchecChargement;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;

// The past closings over a period, by agent and till, with their totals; a closing opens
// its detail, from which it is reprinted or corrected. The list holds at most the newest
// closings the service returns; the footer says so when the limit is reached.
class HistoriqueTab : public QWidget {
    Q_OBJECT

public:
    explicit HistoriqueTab(ServicesApplication& services, QWidget* parent = nullptr);

    void charger();
    void ouvrirDetail(const ArretHistorique& arret);
    void imprimerListe();

    // State read by the tests.
    const QList<ArretHistorique>& arrets() const { return historique_.arrets; }
    bool limiteAtteinte() const { return historique_.limiteAtteinte; }
    bool chargement() const { return chargement_; }
    bool compact() const { return compact_; }
    QDate debut() const { return debut_; }
    QDate fin() const { return fin_; }
    void definirPeriode(const QDate& debut, const QDate& fin);
    // "<n> arret(s)", or "100 derniers arrêts" at the limit.
    QString texteNombre() const;
    // Opens the day picker of "Du" (debut) or "Au"; a picked day replaces that bound and
    // reloads nothing.
    void choisirJour(bool debut);

signals:
    void chargementTermine();

protected:
    void resizeEvent(QResizeEvent* evenement) override;
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    QWidget* _construireFiltres();
    void _construireBlocDate(bool debut);
    QStackedWidget* _construirePile();
    QTableWidget* _construireTable();
    QFrame* _construirePied();
    void _chargerCaisses();
    void majListe();
    void majFiltres();
    void majDates();
    void alignerTotaux();
    void remplacer(const ArretHistorique& arret);

    ServicesApplication& services_;
    std::shared_ptr<CaisseService> service_;
    CaisseService::Historique historique_;
    QList<Caisse> caisses_;
    std::optional<int> caisse_;
    QDate debut_;
    QDate fin_;
    bool chargement_ = false;
    bool compact_ = false;
    int lectures_ = 0;

    QWidget* filtres_ = nullptr;
    QWidget* du_ = nullptr; // "Du" above its date button
    QWidget* au_ = nullptr;
    QToolButton* boutonDu_ = nullptr;
    QToolButton* boutonAu_ = nullptr;
    QLineEdit* agent_ = nullptr;
    QComboBox* choixCaisse_ = nullptr;
    EchecChargement* echecCaisses_ = nullptr; // over the tills' filter
    QPushButton* imprimer_ = nullptr;
    QTimer* minuterie_ = nullptr;
    QStackedWidget* pile_ = nullptr;
    EchecChargement* echec_ = nullptr;
    QTableWidget* table_ = nullptr;
    QWidget* cartes_ = nullptr;
    QVBoxLayout* colonneCartes_ = nullptr;
    QLabel* nombre_ = nullptr;
    QLabel* totaux_ = nullptr;            // compact: the labelled totals
    QWidget* totauxLarges_ = nullptr;     // wide: one total under each of columns 2 to 7
    QList<QLabel*> totauxColonnes_;
};
