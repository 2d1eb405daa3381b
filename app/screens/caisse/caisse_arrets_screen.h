#pragma once

#include <QWidget>

struct ServicesApplication;
class EnCoursTab;
class HistoriqueTab;
class QTabWidget;

// The till screen: the current closing of a till ("En cours") and, for holders of the
// closings-history right, the past closings ("Historique"). The history tab comes and goes
// with that right while the screen is open; a closing recorded in the first shows at once in
// the second.
class CaisseArretsScreen : public QWidget {
    Q_OBJECT

public:
    explicit CaisseArretsScreen(ServicesApplication& services, QWidget* parent = nullptr);

    QTabWidget* onglets() const { return onglets_; }
    EnCoursTab* enCours() const { return enCours_; }
    HistoriqueTab* historique() const { return historique_; }

private:
    void majOnglets();
    void ongletChange(int index);

    ServicesApplication& services_;
    QTabWidget* onglets_ = nullptr;
    EnCoursTab* enCours_ = nullptr;
    HistoriqueTab* historique_ = nullptr;
    int ongletPrecedent_ = 0;
};
