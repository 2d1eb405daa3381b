#pragma once

#include "models/caisse.h"
#include "models/caisse_arret_data.h"
#include "services/peripheriques/ticket_printer_config.h"

#include <QList>
#include <QMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

struct ServicesApplication;
class CaisseService;
class QVBoxLayout;
class VerrouCaisseTenu;

// The current closing of a till: what the till should hold since its last closing, split
// into money in and out and by means of payment; the lock that stops the till's cash
// writes while it is counted, the closing dialog, and the drawer. A user attached to a till
// works on it alone; any other user first sees every active till and picks one.
//
// The lock this tab took is kept with its till and the user who took it: changing till,
// leaving the tab, closing the dialog or whatever ends the screen (a logout, the window
// closed) releases it in that user's name, also when the session is already cleared and
// when the lock is granted after the tab went.
class EnCoursTab : public QWidget {
    Q_OBJECT

public:
    explicit EnCoursTab(ServicesApplication& services, QWidget* parent = nullptr);
    ~EnCoursTab() override;

    // The till acted on: the user's own, else the one picked; none shows every till.
    std::optional<int> cible() const { return caisseUtilisateur_ ? caisseUtilisateur_ : selection_; }

    // Reads the target till's figures (or every till's without one); `apres` runs once
    // the answer is applied.
    void charger(std::function<void()> apres = {});
    void chargerCaissesActives();
    void chargerVueGlobale();
    void selectionnerCaisse(std::optional<int> caisseId);
    void bloquerCaisse();
    void debloquerCaisse();
    void faireLArret();
    void ouvrirTiroirManuel();
    QString nomCaisseAffichee() const;

    // State read by the tests.
    const std::optional<CaisseArretData>& figures() const { return figures_; }
    const QMap<int, std::optional<CaisseArretData>>& figuresParCaisse() const { return figuresParCaisse_; }
    const QList<Caisse>& caisses() const { return caisses_; }
    std::optional<int> verrouilleeParMoi() const;
    bool chargement() const { return chargement_; }
    bool chargementGlobal() const { return chargementGlobal_; }
    bool blocage() const { return blocage_; }
    bool tiroirLu() const { return tiroir_.has_value(); }
    // The read of one till's figures in the all-tills view (the service's by default); the
    // tests put a failing read in front of one till.
    using LectureFigures = std::function<std::optional<CaisseArretData>(CaisseService& service, int caisseId)>;
    void definirLectureFigures(LectureFigures lecture) { lectureFigures_ = std::move(lecture); }

signals:
    // A closing was recorded from this tab.
    void arretEnregistre(int arretId);

protected:
    void resizeEvent(QResizeEvent* evenement) override;

private:
    void majVue();
    QWidget* construireVueGlobale();
    QWidget* construireVueCaisse();
    QWidget* construireErreur(const QString& message, std::function<void()> relance);
    QWidget* construireAttente();
    QWidget* construireStatut();
    QWidget* construirePanneau();
    int disposition() const;

    ServicesApplication& services_;
    std::shared_ptr<CaisseService> service_;
    LectureFigures lectureFigures_;
    std::optional<int> caisseUtilisateur_;
    std::optional<int> selection_;
    std::optional<CaisseArretData> figures_;
    QString erreur_;                     // why the desk's figures could not be read
    std::optional<QString> echecCaisses_; // the desks of the overall view could not be read
    bool chargement_ = false;
    QList<Caisse> caisses_;
    QMap<int, std::optional<CaisseArretData>> figuresParCaisse_;
    bool chargementGlobal_ = false;
    std::shared_ptr<const VerrouCaisseTenu> verrou_; // the lock this tab took and has not released
    bool blocage_ = false;
    std::optional<TicketPrinterConfig> tiroir_;
    bool ouvertureTiroir_ = false;
    int lectures_ = 0;       // number of the newest figures read
    int lecturesGlobal_ = 0; // number of the newest all-tills read
    int disposition_ = -1;

    QVBoxLayout* racine_ = nullptr;
    QWidget* vue_ = nullptr;
};
